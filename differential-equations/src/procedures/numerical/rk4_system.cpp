// runge_kutta_4_system: the classical Runge-Kutta method on the pair
// x' = f(t, x, y), y' = g(t, x, y), both texts compiled once into functions
// of (t, x, y). At every stage f is evaluated before g, on the same three
// values; only the current state is held.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "handwritten/handwritten.h"
#include "handwritten/text_function.h"
#include "procedures.h"
#include "procedures/kept_answer.h"
#include "procedures/numerical/box_bounds.h"
#include "procedures/numerical/exact_steps.h"
#include "procedures/numerical/kept_steps.h"
#include "procedures/numerical/numerical.h"
#include "procedures/numerical/step_rounding.h"
#include "procedures/toolkit.h"
#include "py/compare.h"
#include "py/convert.h"

namespace vq {

namespace {

// F(t, x, y) through the runtime's call, or the first operand's error.
Val call_f(const PyValue& F, const Val& t, const Val& x, const Val& y) {
  for (const Val* v : {&t, &x, &y})
    if (!v->ok()) return *v;
  const PyValue args[] = {t.value(), x.value(), y.value()};
  return call_value(F, args);
}

constexpr const char* kOverflow = "the numerical solution overflows";

// The state of the pair between steps.
struct Pair {
  Val x, y;
};

// Step i from (x, y) through the runtime's operations: the new pair, or the
// first error of the step.
PyResultOf<Pair> general_step(const PyValue& F, const PyValue& G, const Val& t0, const Val& h, int64_t i, const Val& x,
                              const Val& y) {
  const Val k = i;
  const Val t = t0 + k * h;
  const Val k1x = VQ_TRY(call_f(F, t, x, y));
  const Val k1y = VQ_TRY(call_f(G, t, x, y));
  const Val t_half = t + h / 2;
  const Val x2 = x + (h * k1x) / 2, y2 = y + (h * k1y) / 2;
  const Val k2x = VQ_TRY(call_f(F, t_half, x2, y2));
  const Val k2y = VQ_TRY(call_f(G, t_half, x2, y2));
  const Val x3 = x + (h * k2x) / 2, y3 = y + (h * k2y) / 2;
  const Val k3x = VQ_TRY(call_f(F, t_half, x3, y3));
  const Val k3y = VQ_TRY(call_f(G, t_half, x3, y3));
  // The fourth stage's time from the counter, not t + h.
  const Val t1 = t0 + (k + 1) * h;
  const Val x4 = x + h * k3x, y4 = y + h * k3y;
  const Val k4x = VQ_TRY(call_f(F, t1, x4, y4));
  const Val k4y = VQ_TRY(call_f(G, t1, x4, y4));
  const Val x_next = x + (h * (((k1x + 2 * k2x) + 2 * k3x) + k4x)) / 6;
  const Val y_next = y + (h * (((k1y + 2 * k2y) + 2 * k3y) + k4y)) / 6;
  const Val x_new = VQ_TRY(x_next);
  const Val y_new = VQ_TRY(y_next);

  const bool finite = VQ_TRY(is_true(math_fn("isfinite", x_new))) && VQ_TRY(is_true(math_fn("isfinite", y_new)));
  if (!finite) return py_value_error(kOverflow);
  const PyValue sizes[] = {VQ_TRY(abs_value(x_new)), VQ_TRY(abs_value(y_new))};
  if (VQ_TRY(is_true(1e100 < Val(py_min_max(sizes, true))))) return py_value_error(kOverflow);
  return Pair{x_new, y_new};
}

// Work steps of general_step's operations: 2 for t, 2 for the half time, 3
// for each of the six midpoint arguments, 3 for t1, 2 for each fourth-stage
// argument, 8 for each new value, 1 for the larger size and 1 for its test.
constexpr uint64_t kStepWork = 41;

// general_step for float t0, h, x and y and F and G made from text, in
// doubles: the same operations in the same order, so the same roundings, and
// the same count of work steps. False, with nothing counted and x, y
// unchanged, for a step that is anything but ordinary (F or G fails or is not
// finite at a stage, the new pair leaves the watched range) or that the work
// budget might not allow: general_step then takes it again and meets the
// same thing at the same operation.
// The increments dx, dy of step i from (x, y) in doubles, the first stage's
// slopes in k1x, k1y: false where F or G fails or is not finite at a stage.
[[gnu::always_inline]] inline bool float_increments(const FloatFunction& F, FloatMemo& f_memo, const FloatFunction& G,
                                                    FloatMemo& g_memo, double t0, double h, int64_t i, double x,
                                                    double y, double& dx, double& dy, double& k1x, double& k1y) {
  // F then G at one point, as the stages call them.
  auto FG = [&](double t, double a, double b, double& fa, double& gb) {
    const double args[] = {t, a, b};
    return float_function_value(F, args, fa, f_memo) && float_function_value(G, args, gb, g_memo);
  };
  const double k = static_cast<double>(i);
  const double t = t0 + k * h;
  double k2x, k2y, k3x, k3y, k4x, k4y;
  if (!FG(t, x, y, k1x, k1y)) return false;
  const double t_half = t + h / 2;
  if (!FG(t_half, x + (h * k1x) / 2, y + (h * k1y) / 2, k2x, k2y)) return false;
  if (!FG(t_half, x + (h * k2x) / 2, y + (h * k2y) / 2, k3x, k3y)) return false;
  if (!FG(t0 + (k + 1) * h, x + h * k3x, y + h * k3y, k4x, k4y)) return false;
  dx = (h * (((k1x + 2 * k2x) + 2 * k3x) + k4x)) / 6;
  dy = (h * (((k1y + 2 * k2y) + 2 * k3y) + k4y)) / 6;
  return true;
}

bool float_step(const FloatFunction& F, FloatMemo& f_memo, const FloatFunction& G, FloatMemo& g_memo, double t0,
                double h, int64_t i, double& x, double& y) {
  double dx, dy, k1x, k1y;
  if (!float_increments(F, f_memo, G, g_memo, t0, h, i, x, y, dx, dy, k1x, k1y)) return false;
  const double x_new = x + dx;
  const double y_new = y + dy;
  if (!(std::fabs(x_new) <= 1e100) || !(std::fabs(y_new) <= 1e100) || !count_work_steps(kStepWork)) return false;
  x = x_new;
  y = y_new;
  return true;
}

using T2 = Tracked<2>;

// F and G at their first stage with their rounding tracked: the values, the
// Jacobian J (row-major: dF/dx, dF/dy, dG/dx, dG/dy), the known parts c of
// their errors and the bounds b of the rest.
struct FirstStage {
  std::array<double, 2> value{}, c{}, b{};
  std::array<double, 4> J{};
};

// The factor of a step through its stages, from J at its start, middle and
// end: K1 = J1, K2 = J2 (I + h/2 K1), K3 = J2 (I + h/2 K2), K4 = J4 (I + h
// K3), I + h/6 (K1 + 2 K2 + 2 K3 + K4).
std::array<double, 4> step_factor(const std::array<double, 4>& J1, const std::array<double, 4>& J_half,
                                  const std::array<double, 4>& J_end, double h) {
  auto times = [](const std::array<double, 4>& A, const std::array<double, 4>& B) {
    return std::array<double, 4>{A[0] * B[0] + A[1] * B[2], A[0] * B[1] + A[1] * B[3], A[2] * B[0] + A[3] * B[2],
                                 A[2] * B[1] + A[3] * B[3]};
  };
  auto identity_plus = [](const std::array<double, 4>& A, double scale) {
    return std::array<double, 4>{1 + A[0] * scale, A[1] * scale, A[2] * scale, 1 + A[3] * scale};
  };
  const std::array<double, 4> K1 = J1;
  const std::array<double, 4> K2 = times(J_half, identity_plus(K1, h / 2));
  const std::array<double, 4> K3 = times(J_half, identity_plus(K2, h / 2));
  const std::array<double, 4> K4 = times(J_end, identity_plus(K3, h));
  std::array<double, 4> factor{};
  for (int e = 0; e < 4; ++e) factor[e] = h / 6 * (((K1[e] + 2 * K2[e]) + 2 * K3[e]) + K4[e]);
  factor[0] += 1;
  factor[3] += 1;
  return factor;
}

// float_step with the rounding of the step tracked, from step 0 while every
// step goes in doubles: the same doubles, counted the same; the number of
// steps taken. The first stage is evaluated with its rounding tracked
// (step_rounding.h), the others as float_step evaluates them. The other
// stages' derivatives J are the first's moved by its change over the step
// before (before the first step, by the last stage's own), within three
// times the change of that change; their rounding and known error are the
// first's within three times their change over the step before (a smooth
// solution's stages lie between the states of consecutive steps, and its J
// changes smoothly). The run's error goes into `rounding`; t0 and h carry
// their typed values' distance from their doubles. The first `counted`
// steps were counted by a run before this one, and are not counted again.
int64_t tracked_steps(const TrackedProgram& Fp, const TrackedProgram& Gp, const FloatFunction& F, FloatMemo& f_memo,
                      const FloatFunction& G, FloatMemo& g_memo, double t0, double t0_offset, double h, double h_offset,
                      int64_t steps, double& x, double& y, PairRounding& rounding, int64_t counted) {
  TrackedMemo tf_memo(Fp), tg_memo(Gp);
  TrackedNotes notes;
  std::array<double, 2> reach{};
  auto tracked_fg = [&](double t, double time_offset, double a, double b, FirstStage& out) {
    T2 time = tracked_number<2>(t, time_offset);
    time.b = 2 * kHalfUnit * std::fabs(t);
    const T2 args[] = {time, tracked_state<2>(a, 0), tracked_state<2>(b, 1)};
    T2 fa, gb;
    if (!tracked_value<2>(Fp, args, reach, tf_memo, notes, fa) || !tracked_value<2>(Gp, args, reach, tg_memo, notes, gb))
      return false;
    out = {{fa.v, gb.v}, {fa.c, gb.c}, {fa.b, gb.b}, {fa.g[0], fa.g[1], gb.g[0], gb.g[1]}};
    return true;
  };
  auto FG = [&](double t, double a, double b, double& fa, double& gb) {
    const double args[] = {t, a, b};
    return float_function_value(F, args, fa, f_memo) && float_function_value(G, args, gb, g_memo);
  };
  const double per_value = 4 * static_cast<double>(std::max(Fp.steps.size(), Gp.steps.size())) * kHalfUnit;
  const double h_ratio = h_offset / h;
  FirstStage previous;
  bool have_previous = false;
  // J's change over the step before.
  std::array<double, 4> change{};
  bool have_change = false;
  int64_t i = 0;
  for (; i < steps; ++i) {
    if (!rounding.reliable) {
      // A run that has left first order is not judged by this bound: its
      // other steps as float_step takes them, stopping where it would. Its
      // error's growth is still followed, by the factor of a step whose J
      // stays the first stage's, for the width its exact steps will need.
      FirstStage first;
      if (!tracked_fg(t0 + static_cast<double>(i) * h, 0.0, x, y, first)) return i;
      rounding.drift_step(step_factor(first.J, first.J, first.J, h));
      double dx, dy, k1x, k1y;
      if (!float_increments(F, f_memo, G, g_memo, t0, h, i, x, y, dx, dy, k1x, k1y)) return i;
      const double x_new = x + dx, y_new = y + dy;
      if (!(std::fabs(x_new) <= 1e100) || !(std::fabs(y_new) <= 1e100) || (i >= counted && !count_work_steps(kStepWork)))
        return i;
      x = x_new;
      y = y_new;
      continue;
    }
    reach = rounding.reach();
    const double k = static_cast<double>(i);
    const double t = t0 + k * h;
    FirstStage first;
    if (!tracked_fg(t, t0_offset + k * h_offset, x, y, first)) return i;
    const double k1x = first.value[0], k1y = first.value[1];
    // The other stages as float_step takes them, with the sizes their
    // rounding is bounded by.
    double k2x, k2y, k3x, k3y, k4x, k4y;
    const double t_half = t + h / 2;
    const double a2x = x + (h * k1x) / 2, a2y = y + (h * k1y) / 2;
    if (!FG(t_half, a2x, a2y, k2x, k2y)) return i;
    const double a3x = x + (h * k2x) / 2, a3y = y + (h * k2y) / 2;
    if (!FG(t_half, a3x, a3y, k3x, k3y)) return i;
    const double t1 = t0 + (k + 1) * h;
    const double a4x = x + h * k3x, a4y = y + h * k3y;
    if (!FG(t1, a4x, a4y, k4x, k4y)) return i;
    const double s1x = k1x + 2 * k2x, s2x = s1x + 2 * k3x, s3x = s2x + k4x;
    const double s1y = k1y + 2 * k2y, s2y = s1y + 2 * k3y, s3y = s2y + k4y;
    const double dx = (h * s3x) / 6, dy = (h * s3y) / 6;
    const double x_new = x + dx, y_new = y + dy;
    if (!(std::fabs(x_new) <= 1e100) || !(std::fabs(y_new) <= 1e100) || (i >= counted && !count_work_steps(kStepWork)))
      return i;
    if (!have_previous && !tracked_fg(t1, t0_offset + (k + 1) * h_offset, a4x, a4y, previous)) return i;
    // The other stages' J from the first's and its change over a step: the
    // change over the step before, or before the first step the last
    // stage's own; what they may differ from these by, three times the
    // change of that change (the first step: its own change); and what the
    // other stages' c and b may differ from the first's by.
    std::array<double, 4> step_change{};
    double dJ = 0.0;
    for (int e = 0; e < 4; ++e) {
      step_change[e] = have_previous ? first.J[e] - previous.J[e] : previous.J[e] - first.J[e];
      const double moved = have_change ? 3 * std::fabs(step_change[e] - change[e]) : std::fabs(step_change[e]);
      dJ = std::max(dJ, moved);
    }
    const std::array<double, 2> dc = {3 * std::fabs(first.c[0] - previous.c[0]), 3 * std::fabs(first.c[1] - previous.c[1])};
    const std::array<double, 2> b_other = {3 * std::max(first.b[0], previous.b[0]), 3 * std::max(first.b[1], previous.b[1])};
    const std::array<double, 4>& J1 = first.J;
    const std::array<double, 4> J_half = {J1[0] + step_change[0] / 2, J1[1] + step_change[1] / 2,
                                          J1[2] + step_change[2] / 2, J1[3] + step_change[3] / 2};
    const std::array<double, 4> J_end = {J1[0] + step_change[0], J1[1] + step_change[1], J1[2] + step_change[2],
                                         J1[3] + step_change[3]};
    auto row_sum = [](const std::array<double, 4>& M) {
      return std::max(std::fabs(M[0]) + std::fabs(M[1]), std::fabs(M[2]) + std::fabs(M[3]));
    };
    // The largest row sum of |J| at any stage.
    const double J_most = std::max({row_sum(J1), row_sum(J_half), row_sum(J_end)}) + 2 * dJ;
    const double a = std::fabs(h) * J_most;
    // How much of an error in each stage's slopes reaches the increment over
    // h (see the scalar rule's).
    const std::array<double, 4> reaches = {1.0 / 6 + a * (1.0 / 6 + a * (1.0 / 12 + a / 24)), 1.0 / 3 + a * (1.0 / 6 + a / 12),
                                           1.0 / 3 + a / 6, 1.0 / 6};
    const double all = reaches[0] + reaches[1] + reaches[2] + reaches[3];
    // The arguments' rounding of each later stage, both values, through J.
    const std::array<double, 3> arguments = {
        kHalfUnit * (std::fabs(h * k1x) + std::fabs(a2x) + std::fabs(h * k1y) + std::fabs(a2y)) + 2 * kSmallest,
        kHalfUnit * (std::fabs(h * k2x) + std::fabs(a3x) + std::fabs(h * k2y) + std::fabs(a3y)) + 2 * kSmallest,
        kHalfUnit * (std::fabs(h * k3x) + std::fabs(a4x) + std::fabs(h * k3y) + std::fabs(a4y)) + 2 * kSmallest};
    const std::array<double, 3> sizes_x = {std::fabs(k2x), std::fabs(k3x), std::fabs(k4x)};
    const std::array<double, 3> sizes_y = {std::fabs(k2y), std::fabs(k3y), std::fabs(k4y)};
    std::array<double, 2> errors = {reaches[0] * first.b[0] + dc[0] * all, reaches[0] * first.b[1] + dc[1] * all};
    for (int s = 0; s < 3; ++s) {
      errors[0] += reaches[s + 1] * (b_other[0] + per_value * sizes_x[s] + J_most * arguments[s]);
      errors[1] += reaches[s + 1] * (b_other[1] + per_value * sizes_y[s] + J_most * arguments[s]);
    }
    const double combination_x = kHalfUnit * (std::fabs(h) * (std::fabs(s1x) + std::fabs(s2x) + std::fabs(s3x)) / 6 +
                                              std::fabs(h * s3x) / 6 + std::fabs(dx)) + 2 * kSmallest;
    const double combination_y = kHalfUnit * (std::fabs(h) * (std::fabs(s1y) + std::fabs(s2y) + std::fabs(s3y)) / 6 +
                                              std::fabs(h * s3y) / 6 + std::fabs(dy)) + 2 * kSmallest;
    const std::array<double, 2> step_bound = {
        std::fabs(h) * errors[0] + combination_x + 2 * a * std::fabs(dx * h_ratio),
        std::fabs(h) * errors[1] + combination_y + 2 * a * std::fabs(dy * h_ratio)};
    const std::array<double, 4> factor = step_factor(J1, J_half, J_end, h);
    const std::array<double, 2> known = {sum_error(x, dx, x_new) + h * first.c[0] + dx * h_ratio,
                                         sum_error(y, dy, y_new) + h * first.c[1] + dy * h_ratio};
    rounding.step(factor, known, step_bound, x_new, y_new, std::fabs(h) * 2 * dJ * all);
    x = x_new;
    y = y_new;
    change = step_change;
    have_change = true;
    previous = first;
    have_previous = true;
    if (notes.unreliable) rounding.reliable = false;
  }
  return i;
}

// The same steps with every stage's rounding tracked (step_rounding.h): the
// step's factor from the derivatives of every stage, no change from the
// step before assumed. Slower than tracked_steps; taken where its bound did
// not settle the answer. The number of steps taken.
int64_t tracked_steps_throughout(const TrackedProgram& Fp, const TrackedProgram& Gp, double t0, double t0_offset,
                                 double h, double h_offset, int64_t steps, double& x, double& y,
                                 PairRounding& rounding) {
  TrackedMemo f_memo(Fp), g_memo(Gp);
  TrackedNotes notes;
  const T2 T0 = tracked_number<2>(t0, t0_offset), H = tracked_number<2>(h, h_offset);
  std::array<double, 2> reach{};
  auto FG = [&](const T2& t, const T2& a, const T2& b, T2& fa, T2& gb) {
    const T2 args[] = {t, a, b};
    return tracked_value<2>(Fp, args, reach, f_memo, notes, fa) && tracked_value<2>(Gp, args, reach, g_memo, notes, gb);
  };
  // v + (h k) / 2 and v + h k.
  auto half_stage = [&](const T2& v, const T2& k) { return tracked_add(v, tracked_divide(tracked_mul(H, k, reach), 2)); };
  auto full_stage = [&](const T2& v, const T2& k) { return tracked_add(v, tracked_mul(H, k, reach)); };
  auto increment = [&](const T2& k1, const T2& k2, const T2& k3, const T2& k4) {
    const T2 sum = tracked_add(tracked_add(tracked_add(k1, tracked_scale(k2, 2)), tracked_scale(k3, 2)), k4);
    return tracked_divide(tracked_mul(H, sum, reach), 6);
  };
  int64_t i = 0;
  // Each step's time t0 + i h; the last stage's is the next step's.
  T2 t = tracked_add(T0, tracked_scale(H, 0.0));
  const T2 half_h = tracked_divide(H, 2);
  for (; i < steps; ++i) {
    reach = rounding.reach();
    const T2 X = tracked_state<2>(x, 0), Y = tracked_state<2>(y, 1);
    const double k = static_cast<double>(i);
    T2 k1x, k1y, k2x, k2y, k3x, k3y, k4x, k4y;
    if (!FG(t, X, Y, k1x, k1y)) return i;
    const T2 t_half = tracked_add(t, half_h);
    if (!FG(t_half, half_stage(X, k1x), half_stage(Y, k1y), k2x, k2y)) return i;
    if (!FG(t_half, half_stage(X, k2x), half_stage(Y, k2y), k3x, k3y)) return i;
    const T2 t1 = tracked_add(T0, tracked_scale(H, k + 1));
    if (!FG(t1, full_stage(X, k3x), full_stage(Y, k3y), k4x, k4y)) return i;
    const T2 dx = increment(k1x, k2x, k3x, k4x), dy = increment(k1y, k2y, k3y, k4y);
    const double x_new = x + dx.v, y_new = y + dy.v;
    if (!(std::fabs(x_new) <= 1e100) || !(std::fabs(y_new) <= 1e100)) return i;
    rounding.step({1 + dx.g[0], dx.g[1], dy.g[0], 1 + dy.g[1]},
                  {dx.c + sum_error(x, dx.v, x_new), dy.c + sum_error(y, dy.v, y_new)}, {dx.b, dy.b}, x_new, y_new);
    x = x_new;
    y = y_new;
    t = t1;
    if (notes.unreliable) rounding.reliable = false;
  }
  return i;
}

// ---- The run's error bounded chunk by chunk ----
//
// As for the scalar rules (one_step.cpp), an ordinary run is judged without
// tracking any evaluation, its steps in chunks, each chunk's stage points in
// a box over which the bounds of F and G (box_bounds.h) bound what a step
// adds to the error beyond its known part and, through the interval of its
// Jacobian, the step's factor. The rest of the error is bounded chunk by
// chunk and carried to later chunks by the exact products of the chunks'
// factors (a rotation stays a rotation, where bounds carried entry by entry
// or by norms would grow).

constexpr int kChunk = 64;
// A run whose chunks grow past this many is judged otherwise.
constexpr size_t kMostChunks = 400;

// What the steps of one chunk do to the error: each step's factor G (the
// true one within G_error in every entry), the bound on each value's error
// beyond its known part, and the largest reach of the error at a step's
// start for which these hold.
struct PairChunkBounds {
  std::array<double, 4> G{1.0, 0.0, 0.0, 1.0};
  double G_error = 0.0;
  std::array<double, 2> step_bound{};
  double allowed = 0.0;
};

using Matrix = std::array<Span, 4>;  // row-major

Matrix matrix_times(const Matrix& A, const Matrix& B) {
  return {span_add(span_mul(A[0], B[0]), span_mul(A[1], B[2])), span_add(span_mul(A[0], B[1]), span_mul(A[1], B[3])),
          span_add(span_mul(A[2], B[0]), span_mul(A[3], B[2])), span_add(span_mul(A[2], B[1]), span_mul(A[3], B[3]))};
}

// I + c A.
Matrix identity_plus(const Matrix& A, Span c) {
  const Span one{1.0, 1.0};
  return {span_add(one, span_mul(c, A[0])), span_mul(c, A[1]), span_mul(c, A[2]), span_add(one, span_mul(c, A[3]))};
}

// The bounds of the steps first to last - 1, whose start values lie within
// the spans xs and ys and whose first stages are at most f_most and g_most
// in size; nothing where the bounds of F or G over the box fail or are too
// loose to hold.
std::optional<PairChunkBounds> pair_chunk_bounds(const TrackedProgram& Fp, const TrackedProgram& Gp, double t0,
                                                 double t0_offset, double h, double h_offset, int64_t first,
                                                 int64_t last, Span xs, Span ys, double f_most, double g_most) {
  constexpr double u = 0x1p-52, tiny = 0x1p-1074;
  const double H = std::fabs(h), Ho = std::fabs(h_offset), Ht = H + Ho;
  const StepTimes times = step_times(t0, t0_offset, h, h_offset, first, last);
  const double x_most = magnitude(xs), y_most = magnitude(ys);
  // The later stages' arguments move from the start values by at most h K
  // with their rounding; the exact steps' by a small part more.
  double KF = 2 * f_most + tiny, KG = 2 * g_most + tiny;
  double wx = 0.0, wy = 0.0, mx = 0.0, my = 0.0;
  std::optional<BoxBounds> F, G;
  for (int attempt = 0; attempt < 2 && !F; ++attempt) {
    wx = H * KF * (1 + 0x1p-20) + u * (x_most + H * KF) + 4 * tiny;
    wy = H * KG * (1 + 0x1p-20) + u * (y_most + H * KG) + 4 * tiny;
    mx = 0x1p-24 * (x_most + wx) + 0x1p-1000;
    my = 0x1p-24 * (y_most + wy) + 0x1p-1000;
    const Span box[] = {times.box, span_of(xs.lo - wx - mx, xs.hi + wx + mx), span_of(ys.lo - wy - my, ys.hi + wy + my)};
    F = box_bounds(Fp, box);
    G = box_bounds(Gp, box);
    if (!F || !G) return std::nullopt;
    const double sf = magnitude(F->value) + F->error, sg = magnitude(G->value) + G->error;
    if (!(H * sf * (1 + 0x1p-30) + u * (x_most + H * sf) + 4 * tiny <= wx) ||
        !(H * sg * (1 + 0x1p-30) + u * (y_most + H * sg) + 4 * tiny <= wy)) {
      KF = 2 * sf;
      KG = 2 * sg;
      F.reset();
    }
  }
  if (!F) return std::nullopt;
  KF = magnitude(F->value) + F->error;
  KG = magnitude(G->value) + G->error;
  const double Jxx = magnitude(F->slope[1]), Jxy = magnitude(F->slope[2]), Jyx = magnitude(G->slope[1]),
               Jyy = magnitude(G->slope[2]);
  const double TF = magnitude(F->slope[0]), TG = magnitude(G->slope[0]);
  // A stage's errors from its arguments': F's and G's own, the time's and
  // the values'.
  using Pair2 = std::array<double, 2>;
  auto stage = [&](const Pair2& a) {
    return Pair2{F->error + TF * times.error + Jxx * a[0] + Jxy * a[1],
                 G->error + TG * times.error + Jyx * a[0] + Jyy * a[1]};
  };
  // A later stage's arguments x + c h k: their rounding, h's offset and the
  // error of the stage before.
  const Pair2 rounding = {u * (H * KF + x_most + wx) + 2 * tiny, u * (H * KG + y_most + wy) + 2 * tiny};
  auto argument = [&](double c, const Pair2& before) {
    return Pair2{rounding[0] + c * (Ho * KF + Ht * before[0]), rounding[1] + c * (Ho * KG + Ht * before[1])};
  };
  const Pair2 e1 = stage({0.0, 0.0});
  const Pair2 a2 = argument(0.5, e1), e2 = stage(a2);
  const Pair2 a3 = argument(0.5, e2), e3 = stage(a3);
  const Pair2 a4 = argument(1.0, e3), e4 = stage(a4);
  const double arguments_most = std::max({a2[0], a2[1], a3[0], a3[1], a4[0], a4[1]});
  PairChunkBounds b;
  b.step_bound = {(Ht * (e1[0] + 2 * e2[0] + 2 * e3[0] + e4[0]) / 6 + 5 * u * H * KF + 7 * u * Ho * KF) * (1 + 0x1p-30) +
                      8 * tiny,
                  (Ht * (e1[1] + 2 * e2[1] + 2 * e3[1] + e4[1]) / 6 + 5 * u * H * KG + 7 * u * Ho * KG) * (1 + 0x1p-30) +
                      8 * tiny};
  // The factor of a step through its stages, each stage's Jacobian anywhere
  // in the chunk's interval and h as typed: K1 = J, K2 = J (I + h/2 K1),
  // K3 = J (I + h/2 K2), K4 = J (I + h K3), I + h/6 (K1 + 2 K2 + 2 K3 + K4);
  // the run carries its known error by the factor at the middle.
  const Matrix J = {F->slope[1], F->slope[2], G->slope[1], G->slope[2]};
  const Span Hs = span_around(h, Ho + u * H), half = span_scale(Hs, 0.5);
  const Matrix K1 = J, K2 = matrix_times(J, identity_plus(K1, half)), K3 = matrix_times(J, identity_plus(K2, half)),
               K4 = matrix_times(J, identity_plus(K3, Hs));
  Matrix sum;
  for (int e = 0; e < 4; ++e)
    sum[e] = span_add(span_add(span_add(K1[e], span_scale(K2[e], 2.0)), span_scale(K3[e], 2.0)), K4[e]);
  const Matrix Gs = identity_plus(sum, span_scale(Hs, 1.0 / 6));
  using Plain = std::array<double, 4>;
  auto times_plain = [](const Plain& A, const Plain& B) {
    return Plain{A[0] * B[0] + A[1] * B[2], A[0] * B[1] + A[1] * B[3], A[2] * B[0] + A[3] * B[2], A[2] * B[1] + A[3] * B[3]};
  };
  auto plus_plain = [](const Plain& A, double c) { return Plain{1 + c * A[0], c * A[1], c * A[2], 1 + c * A[3]}; };
  const Plain Jc = {0.5 * (J[0].lo + J[0].hi), 0.5 * (J[1].lo + J[1].hi), 0.5 * (J[2].lo + J[2].hi),
                    0.5 * (J[3].lo + J[3].hi)};
  const Plain C1 = Jc, C2 = times_plain(Jc, plus_plain(C1, h / 2)), C3 = times_plain(Jc, plus_plain(C2, h / 2)),
              C4 = times_plain(Jc, plus_plain(C3, h));
  Plain Cs;
  for (int e = 0; e < 4; ++e) Cs[e] = ((C1[e] + 2 * C2[e]) + 2 * C3[e]) + C4[e];
  b.G = plus_plain(Cs, h / 6);
  double G_error = 0.0;
  for (int e = 0; e < 4; ++e) G_error = std::max({G_error, Gs[e].hi - b.G[e], b.G[e] - Gs[e].lo});
  b.G_error = G_error * (1 + 0x1p-30) + tiny;
  // An exact step from within e of the run's start moves its stage
  // arguments by at most (1 + h |J|)^4 e beyond the run's own error.
  const double grow = 1 + Ht * std::max(Jxx + Jxy, Jyx + Jyy);
  const double spread = grow * grow * grow * grow * (1 + 0x1p-30);
  b.allowed = (std::min(mx, my) - arguments_most) / spread * (1 - 0x1p-20);
  bool finite = b.allowed > 0 && std::isfinite(b.G_error) && std::isfinite(b.step_bound[0]) &&
                std::isfinite(b.step_bound[1]);
  for (double g : b.G) finite = finite && std::isfinite(g);
  if (!finite) return std::nullopt;
  return b;
}

// A pair's error carried chunk by chunk: d, its known part, step by step by
// the chunk's factor G; the rest bounded once per chunk. Each finished chunk
// leaves the bound `added` on what its steps add to the rest at its end, and
// `carried`, the exact product of the factors of the chunks after it; the
// rest at a chunk's start is the sum of |carried| added over the chunks
// before it.
struct PairChunkedError {
  std::array<double, 2> d{};
  std::array<double, 2> size{};  // the largest |value| met
  double growth = 1.0;           // how much the last chunk could grow the rest
  struct Finished {
    std::array<double, 4> carried;
    std::array<double, 2> added;
  };
  std::vector<Finished> chunks;

  // The bound on the rest at the end of the last chunk.
  std::array<double, 2> rest() const {
    std::array<double, 2> r{};
    for (const Finished& c : chunks) {
      const std::array<double, 4>& M = c.carried;
      r[0] += std::fabs(M[0]) * c.added[0] + std::fabs(M[1]) * c.added[1];
      r[1] += std::fabs(M[2]) * c.added[0] + std::fabs(M[3]) * c.added[1];
    }
    // The products' and sums' own rounding.
    return {r[0] * (1 + 0x1p-30), r[1] * (1 + 0x1p-30)};
  }

  // Carries d and the rest over the steps whose known errors are `known`
  // (x, y by turns), each step's true factor within G_error of G in every
  // entry and its error beyond its known part within step_bound; the largest
  // reach |d| + rest of either value at any step's start or at the end, or
  // nothing where the rest's bound runs away.
  std::optional<double> carry(std::span<const double> known, const std::array<double, 4>& G, double G_error,
                              const std::array<double, 2>& step_bound) {
    const std::array<double, 2> start = rest();
    const double start_most = std::max(start[0], start[1]);
    // d step by step: its largest size, of one value and of both, and of
    // what its own rounding takes.
    double d_most = std::max(std::fabs(d[0]), std::fabs(d[1])), d_both = std::fabs(d[0]) + std::fabs(d[1]);
    double rounded = 0.0, subnormal = 0.0;
    const size_t m = known.size() / 2;
    for (size_t j = 0; j < m; ++j) {
      const double kx = known[2 * j], ky = known[2 * j + 1];
      subnormal = std::max({subnormal, next_to_subnormal(d[0], kx), next_to_subnormal(d[1], ky)});
      const double x = (G[0] * d[0] + G[1] * d[1]) + kx, y = (G[2] * d[0] + G[3] * d[1]) + ky;
      rounded = std::max(rounded, (std::fabs(G[0] * d[0]) + std::fabs(G[1] * d[1]) + std::fabs(G[2] * d[0]) +
                                   std::fabs(G[3] * d[1])) + std::fabs(kx) + std::fabs(ky));
      d = {x, y};
      d_most = std::max({d_most, std::fabs(x), std::fabs(y)});
      d_both = std::max(d_both, std::fabs(x) + std::fabs(y));
    }
    // The powers of G over the chunk: the sum of their sizes, the largest
    // row sum, and the chunk's product G**m.
    std::array<double, 4> Q = {1.0, 0.0, 0.0, 1.0}, S{};
    double gamma = 1.0;
    for (size_t p = 0; p < m; ++p) {
      for (int e = 0; e < 4; ++e) S[e] += std::fabs(Q[e]);
      gamma = std::max({gamma, std::fabs(Q[0]) + std::fabs(Q[1]), std::fabs(Q[2]) + std::fabs(Q[3])});
      Q = {Q[0] * G[0] + Q[1] * G[2], Q[0] * G[1] + Q[1] * G[3], Q[2] * G[0] + Q[3] * G[2], Q[2] * G[1] + Q[3] * G[3]};
    }
    gamma = std::max({gamma, std::fabs(Q[0]) + std::fabs(Q[1]), std::fabs(Q[2]) + std::fabs(Q[3])}) * (1 + 0x1p-30);
    // Within the chunk the rest r takes each step G r + (the true factor -
    // G)(d + r) + its bound + d's rounding: at most R in either value, by
    // the discrete Gronwall bound.
    const double sigma = std::max(step_bound[0], step_bound[1]) + G_error * d_both + 4 * 0x1p-52 * rounded + subnormal;
    double compound = 1.0;
    for (size_t j = 0; j < m; ++j) compound *= 1 + 2 * gamma * G_error;
    if (!(compound <= 2)) return std::nullopt;
    const double R = gamma * (start_most + static_cast<double>(m) * sigma) * compound * (1 + 0x1p-30);
    // What each step adds beyond G r, at most, and its sum carried to the
    // chunk's end.
    const double moved = G_error * (d_both + 2 * R) + 4 * 0x1p-52 * rounded + subnormal;
    const std::array<double, 2> s = {step_bound[0] + moved, step_bound[1] + moved};
    const std::array<double, 2> added = {(S[0] * s[0] + S[1] * s[1]) * (1 + 0x1p-30),
                                         (S[2] * s[0] + S[3] * s[1]) * (1 + 0x1p-30)};
    for (Finished& c : chunks) {
      const std::array<double, 4>& M = c.carried;
      c.carried = {Q[0] * M[0] + Q[1] * M[2], Q[0] * M[1] + Q[1] * M[3], Q[2] * M[0] + Q[3] * M[2],
                   Q[2] * M[1] + Q[3] * M[3]};
    }
    // The rest at the chunk's start, carried through it.
    chunks.push_back({{1.0, 0.0, 0.0, 1.0}, added});
    growth = gamma;
    const double reach = d_most + R;
    if (!std::isfinite(reach) || !std::isfinite(added[0] + added[1]) || !std::isfinite(Q[0] + Q[1] + Q[2] + Q[3]))
      return std::nullopt;
    return reach;
  }
};

// float_step over the run from step 0, in chunks, with the run's error
// bounded chunk by chunk into `error`: the same doubles, counted the same;
// the number of steps taken, fewer where a step is not ordinary. `holds`
// says whether every chunk's bounds held; the steps stop at the first chunk
// whose bounds fail.
int64_t screened_steps(const TrackedProgram& Fp, const TrackedProgram& Gp, const FloatFunction& F, FloatMemo& f_memo,
                       const FloatFunction& G, FloatMemo& g_memo, double t0, double t0_offset, double h,
                       double h_offset, int64_t steps, double& x, double& y, PairChunkedError& error, bool& holds) {
  std::array<double, 2 * kChunk> known;
  const double h_ratio = h_offset / h;
  holds = true;
  int64_t i = 0;
  // Short chunks first and where the run grows fast (see one_step.cpp); the
  // rest's bound takes a pass over the chunks before for every chunk, so
  // they stay few.
  int length = 8;
  while (i < steps) {
    // A run whose steps left cannot fit in the chunks left, even at the
    // longest, is judged otherwise: it stops here rather than at the last
    // chunk allowed.
    if (error.chunks.size() + static_cast<size_t>((steps - i + kChunk - 1) / kChunk) > kMostChunks) {
      holds = false;
      return i;
    }
    const int64_t first = i;
    Span xs{x, x}, ys{y, y};
    double f_most = 0.0, g_most = 0.0;
    int m = 0;
    for (; m < length && i < steps; ++m, ++i) {
      double dx, dy, k1x, k1y;
      if (!float_increments(F, f_memo, G, g_memo, t0, h, i, x, y, dx, dy, k1x, k1y)) return i;
      const double x_new = x + dx, y_new = y + dy;
      if (!(std::fabs(x_new) <= 1e100) || !(std::fabs(y_new) <= 1e100) || !count_work_steps(kStepWork)) return i;
      known[2 * m] = sum_error(x, dx, x_new) + dx * h_ratio;
      known[2 * m + 1] = sum_error(y, dy, y_new) + dy * h_ratio;
      xs = {std::min(xs.lo, x_new), std::max(xs.hi, x_new)};
      ys = {std::min(ys.lo, y_new), std::max(ys.hi, y_new)};
      f_most = std::max(f_most, std::fabs(k1x));
      g_most = std::max(g_most, std::fabs(k1y));
      x = x_new;
      y = y_new;
    }
    error.size = {std::max(error.size[0], magnitude(xs)), std::max(error.size[1], magnitude(ys))};
    const std::optional<PairChunkBounds> b =
        pair_chunk_bounds(Fp, Gp, t0, t0_offset, h, h_offset, first, i, xs, ys, f_most, g_most);
    if (!b || error.chunks.size() >= kMostChunks) {
      holds = false;
      return i;
    }
    const std::optional<double> reach =
        error.carry(std::span<const double>(known.data(), static_cast<size_t>(2 * m)), b->G, b->G_error, b->step_bound);
    // The bounds hold while the error at every step's start stays within
    // reach of the box, and the exact values stay within the watched range.
    if (!reach || !(*reach <= b->allowed) || !(std::max(magnitude(xs), magnitude(ys)) + *reach <= 1e100)) {
      holds = false;
      return i;
    }
    // The rest feeds back through the factor's uncertainty at the rate
    // 2 G_error a step: a chunk wide enough to make that large is halved.
    const double feedback = 2 * b->G_error * static_cast<double>(m);
    if ((error.growth > 2 || feedback > 0x1p-6) && length > 2)
      length /= 2;
    else if (error.growth < 1.25 && feedback < 0x1p-8 && length < kChunk)
      length *= 2;
  }
  return i;
}

// What an answer's run needs for its check: f and g as tracked programs,
// the inputs as typed, and the key of the verdict.
struct AnswerCheck {
  std::shared_ptr<const KeptProgram> f_kept, g_kept;
  PyValue t0, x0, y0, h;
  double t0_offset = 0.0, x0_offset = 0.0, y0_offset = 0.0, h_offset = 0.0;
  // Whether the run in doubles carries those offsets; where it does not,
  // only the exact steps judge the run.
  bool offsets_held = true;
  std::string key;
};

// The check of an answer's run, where f and g were made from text and the
// numbers are ints or floats; nothing for the runs behind a figure, which
// are drawn, not shown to twelve digits.
std::optional<AnswerCheck> answer_check(const PyValue& F, const PyValue& G, const PyValue& t0, const PyValue& x0,
                                        const PyValue& y0, const PyValue& h, int64_t steps) {
  if (answers_may_be_kept()) return std::nullopt;
  const FloatFunction* f = float_function_of(F);
  const FloatFunction* g = float_function_of(G);
  if (f == nullptr || g == nullptr) return std::nullopt;
  std::shared_ptr<const KeptProgram> fp = kept_tracked_program(f->expr, f->names), gp = kept_tracked_program(g->expr, g->names);
  auto typed_number = [](const PyValue& x) {
    return x.is(PyKind::Int) || (x.is(PyKind::Float) && std::isfinite(x.as_float()));
  };
  if (!fp || !gp || !typed_number(t0) || !typed_number(x0) || !typed_number(y0) || !typed_number(h))
    return std::nullopt;
  AnswerCheck check{std::move(fp), std::move(gp), t0, x0, y0, h, 0.0, 0.0, 0.0, 0.0, true, {}};
  check.offsets_held =
      typed_offset_held(t0) && typed_offset_held(x0) && typed_offset_held(y0) && typed_offset_held(h);
  check.t0_offset = typed_offset(t0);
  check.x0_offset = typed_offset(x0);
  check.y0_offset = typed_offset(y0);
  check.h_offset = typed_offset(h);
  check.key = step_verdict_key("rk4_system", {check.f_kept.get(), check.g_kept.get()},
                               {t0, x0, y0, h, make_int(steps)});
  return check;
}

PyResult rk4_system_steps(PyValue f, PyValue g, PyValue t0_in, PyValue x0_in, PyValue y0_in, PyValue h_in,
                          PyValue n_in) {
  VQ_TRY(require_finite_inputs({t0_in, x0_in, y0_in, h_in}));
  const Val n = VQ_TRY(to_int(n_in));
  const Val t0 = t0_in, h = h_in;
  if (VQ_TRY(is_true(h <= 0)) || !(VQ_TRY(is_true(1 <= n)) && VQ_TRY(is_true(n <= 10000))))
    return py_value_error("needs h > 0 and 1 <= n <= 10000");

  const PyValue names = make_tuple({make_str("t"), make_str("x"), make_str("y")});
  const PyValue F = VQ_TRY(call_handwritten("differential_equations:_fn", {f, names}));
  const PyValue G = VQ_TRY(call_handwritten("differential_equations:_fn", {g, names}));
  const int64_t steps = VQ_TRY(py_index(n.value()));

  // The steps go in doubles while the times and the state are floats and F
  // and G were made from text; any other step through the runtime's
  // operations.
  const bool float_times = t0_in.is(PyKind::Float) && h_in.is(PyKind::Float);
  const FloatFunction* fast_f = float_times ? float_function_of(F) : nullptr;
  const FloatFunction* fast_g = float_times ? float_function_of(G) : nullptr;
  // An answer's run is checked for rounding that reaches its twelve digits.
  const std::optional<AnswerCheck> check = answer_check(F, G, t0_in, x0_in, y0_in, h_in, steps);
  // The parts of F and G in t alone are evaluated once at each time: the
  // middle stages, and the next step, meet the same times again.
  std::optional<FloatMemo> f_memo, g_memo;
  if (fast_f != nullptr && fast_g != nullptr) {
    f_memo.emplace(fast_f->program);
    g_memo.emplace(fast_g->program);
  }
  Val x = x0_in, y = y0_in;
  bool floats = x0_in.is(PyKind::Float) && y0_in.is(PyKind::Float);
  double xf = floats ? x0_in.as_float() : 0.0, yf = floats ? y0_in.as_float() : 0.0;
  int64_t i = 0;
  // The first run of an answer tracks its rounding as it goes; a check's
  // second run of the same request takes the verdict the first one found.
  PairRounding rounding;
  if (check) rounding.d = {check->x0_offset, check->y0_offset};
  rounding.size = {std::fabs(xf), std::fabs(yf)};
  bool tracked = false;
  // The run as it stands where its bounds chunk by chunk settle its digits.
  bool settled = false;
  if (check && check->offsets_held && fast_f != nullptr && fast_g != nullptr && floats &&
      !has_kept_step_verdict(check->key)) {
    const double x0 = xf, y0 = yf;
    PairChunkedError error;
    error.d = {check->x0_offset, check->y0_offset};
    error.size = {std::fabs(xf), std::fabs(yf)};
    bool holds = false;
    i = screened_steps(check->f_kept->program, check->g_kept->program, *fast_f, *f_memo, *fast_g, *g_memo,
                       t0_in.as_float(), check->t0_offset, h_in.as_float(), check->h_offset, steps, xf, yf, error,
                       holds);
    if (holds && i == steps) {
      const std::array<double, 2> rest = error.rest();
      const std::optional<double> x_shown = shown_value(xf, error.d[0], rest[0]);
      const std::optional<double> y_shown = shown_value(yf, error.d[1], rest[1]);
      settled = x_shown && y_shown && *x_shown == xf && *y_shown == yf;
    }
    if (holds && i < steps) {
      // A step that is not ordinary: the tracked run stops there too.
    } else if (!settled) {
      rounding.steps.reserve(static_cast<size_t>(steps));
      xf = x0;
      yf = y0;
      i = tracked_steps(check->f_kept->program, check->g_kept->program, *fast_f, *f_memo, *fast_g, *g_memo,
                        t0_in.as_float(), check->t0_offset, h_in.as_float(), check->h_offset, steps, xf, yf, rounding,
                        i);
    }
    tracked = i == steps;
  }
  // While figures run the model, from the latest state kept of a run of the
  // same pair, start and step (and t0, where f or g reads t).
  thread_local KeptStates<std::array<double, 2>> kept;
  KeptRun<std::array<double, 2>> run;
  if (fast_f != nullptr && fast_g != nullptr && floats && i == 0) {
    auto key = [&] {
      return kept_states_key("rk4_system", {&fast_f->program, &fast_g->program}, t0_in.as_float(), {xf, yf},
                             h_in.as_float());
    };
    std::array<double, 2> state = {xf, yf};
    run = KeptRun<std::array<double, 2>>(kept, key, state, steps, kStepWork);
    xf = state[0];
    yf = state[1];
    i = run.start();
  }
  for (; i < steps; ++i) {
    if (fast_f != nullptr && fast_g != nullptr && floats &&
        float_step(*fast_f, *f_memo, *fast_g, *g_memo, t0_in.as_float(), h_in.as_float(), i, xf, yf)) {
      run.passed(i + 1, {xf, yf});
      continue;
    }
    run.stop();
    if (floats) {
      x = xf;
      y = yf;
    }
    const Pair next = VQ_TRY(general_step(F, G, t0, h, i, x, y));
    x = next.x;
    y = next.y;
    floats = x.value().is(PyKind::Float) && y.value().is(PyKind::Float);
    if (floats) {
      xf = x.value().as_float();
      yf = y.value().as_float();
    }
  }
  if (floats) {
    x = xf;
    y = yf;
  }
  Val t_n = t0 + n * h;
  if (check && floats) {
    const double answer[] = {xf, yf};
    std::optional<StepVerdict> verdict = kept_step_verdict(check->key, answer);
    if (!verdict && settled) {
      verdict = StepVerdict{{xf, yf}, {}, std::nullopt};
      keep_step_verdict(check->key, *verdict);
    }
    if (!verdict) {
      // The values the answer shows, as a tracked run's rounding vouches
      // for them.
      auto shown_by = [&](const PairRounding& r, std::optional<double>& x_shown, std::optional<double>& y_shown) {
        if (!r.reliable) return;
        const std::array<double, 2> bounds = r.bounds();
        x_shown = shown_value(xf, r.d[0], bounds[0]);
        y_shown = shown_value(yf, r.d[1], bounds[1]);
      };
      std::optional<double> x_shown, y_shown;
      if (tracked) shown_by(rounding, x_shown, y_shown);
      // The error as the run followed it, for the exact steps' first width.
      const std::array<double, 2> followed = rounding.followed();
      if (tracked && !(x_shown && y_shown)) {
        // Every stage tracked, before the exact steps are taken again.
        PairRounding again;
        again.steps.reserve(static_cast<size_t>(steps));
        again.d = {check->x0_offset, check->y0_offset};
        again.size = {std::fabs(x0_in.as_float()), std::fabs(y0_in.as_float())};
        double x_again = x0_in.as_float(), y_again = y0_in.as_float();
        const int64_t taken = tracked_steps_throughout(check->f_kept->program, check->g_kept->program, t0_in.as_float(), check->t0_offset,
                                                       h_in.as_float(), check->h_offset, steps, x_again, y_again, again);
        if (taken == steps && x_again == xf && y_again == yf) {
          rounding = std::move(again);
          shown_by(rounding, x_shown, y_shown);
        }
      }
      if (x_shown && y_shown) {
        verdict = StepVerdict{{xf, yf}, {}, std::nullopt};
        if (*x_shown != xf || *y_shown != yf) verdict->shown = {*x_shown, *y_shown};
      } else {
        // The more the run lost of either value; not known where either is not.
        const double lost_x = lost_bits(followed[0], xf), lost_y = lost_bits(followed[1], yf);
        const double lost = tracked && !std::isnan(lost_x) && !std::isnan(lost_y)
                                ? std::max(lost_x, lost_y)
                                : std::numeric_limits<double>::quiet_NaN();
        verdict = exact_steps_verdict(answer, tracked && rounding.reliable, lost, [&](uint64_t bits, double most_work) {
          return exact_pair_run(check->f_kept->program, check->g_kept->program, *typed_value(check->t0), *typed_value(check->x0),
                                *typed_value(check->y0), *typed_value(check->h), steps, bits, most_work);
        });
      }
      keep_step_verdict(check->key, *verdict);
    }
    if (verdict->refusal) return py_value_error(*verdict->refusal);
    if (!verdict->shown.empty()) {
      x = verdict->shown[0];
      y = verdict->shown[1];
    }
    // The final time of the inputs as typed.
    if (const std::optional<double> t = typed_final_time(t0_in, h_in, steps)) t_n = *t;
  }
  return result_dict({
      {"x_n", finite_result(x)},
      {"y_n", finite_result(y)},
      {"t_n", finite_result(t_n)},
  });
}

}  // namespace

PyResult runge_kutta_4_system(PyValue f, PyValue g, PyValue t0_in, PyValue x0_in, PyValue y0_in, PyValue h_in,
                              PyValue n_in) {
  // The check's run takes the answer kept.
  const PyValue inputs[] = {f, g, t0_in, x0_in, y0_in, h_in, n_in};
  return kept_answer("runge_kutta_4_system", inputs,
                     [&] { return rk4_system_steps(f, g, t0_in, x0_in, y0_in, h_in, n_in); });
}

VQ_PROCEDURE_ROW(runge_kutta_4_system){
    .key = "runge_kutta_4_system",
    .inputs = {"f", "g", "t0", "x0", "y0", "h", "n"},
    .run = call_procedure<runge_kutta_4_system>,
};

}  // namespace vq
