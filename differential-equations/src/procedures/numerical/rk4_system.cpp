// runge_kutta_4_system: the classical Runge-Kutta method on the pair
// x' = f(t, x, y), y' = g(t, x, y), both texts compiled once into functions
// of (t, x, y). At every stage f is evaluated before g, on the same three
// values; only the current state is held.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "handwritten/handwritten.h"
#include "handwritten/text_function.h"
#include "procedures.h"
#include "procedures/kept_answer.h"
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
bool float_step(const FloatFunction& F, FloatMemo& f_memo, const FloatFunction& G, FloatMemo& g_memo, double t0,
                double h, int64_t i, double& x, double& y) {
  // F then G at one point, as the stages call them.
  auto FG = [&](double t, double a, double b, double& fa, double& gb) {
    const double args[] = {t, a, b};
    return float_function_value(F, args, fa, f_memo) && float_function_value(G, args, gb, g_memo);
  };
  const double k = static_cast<double>(i);
  const double t = t0 + k * h;
  double k1x, k1y, k2x, k2y, k3x, k3y, k4x, k4y;
  if (!FG(t, x, y, k1x, k1y)) return false;
  const double t_half = t + h / 2;
  if (!FG(t_half, x + (h * k1x) / 2, y + (h * k1y) / 2, k2x, k2y)) return false;
  if (!FG(t_half, x + (h * k2x) / 2, y + (h * k2y) / 2, k3x, k3y)) return false;
  if (!FG(t0 + (k + 1) * h, x + h * k3x, y + h * k3y, k4x, k4y)) return false;
  const double x_new = x + (h * (((k1x + 2 * k2x) + 2 * k3x) + k4x)) / 6;
  const double y_new = y + (h * (((k1y + 2 * k2y) + 2 * k3y) + k4y)) / 6;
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
// their typed values' distance from their doubles.
int64_t tracked_steps(const TrackedProgram& Fp, const TrackedProgram& Gp, const FloatFunction& F, FloatMemo& f_memo,
                      const FloatFunction& G, FloatMemo& g_memo, double t0, double t0_offset, double h, double h_offset,
                      int64_t steps, double& x, double& y, PairRounding& rounding) {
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
    if (!(std::fabs(x_new) <= 1e100) || !(std::fabs(y_new) <= 1e100) || !count_work_steps(kStepWork)) return i;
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
    // The factor of the step through its stages: K1 = J1, K2 = J2 (I + h/2
    // K1), K3 = J3 (I + h/2 K2), K4 = J4 (I + h K3), I + h/6 (K1 + 2 K2 +
    // 2 K3 + K4).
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
  for (; i < steps; ++i) {
    reach = rounding.reach();
    const T2 X = tracked_state<2>(x, 0), Y = tracked_state<2>(y, 1);
    const double k = static_cast<double>(i);
    const T2 t = tracked_add(T0, tracked_scale(H, k));
    T2 k1x, k1y, k2x, k2y, k3x, k3y, k4x, k4y;
    if (!FG(t, X, Y, k1x, k1y)) return i;
    const T2 t_half = tracked_add(t, tracked_divide(H, 2));
    if (!FG(t_half, half_stage(X, k1x), half_stage(Y, k1y), k2x, k2y)) return i;
    if (!FG(t_half, half_stage(X, k2x), half_stage(Y, k2y), k3x, k3y)) return i;
    if (!FG(tracked_add(T0, tracked_scale(H, k + 1)), full_stage(X, k3x), full_stage(Y, k3y), k4x, k4y)) return i;
    const T2 dx = increment(k1x, k2x, k3x, k4x), dy = increment(k1y, k2y, k3y, k4y);
    const double x_new = x + dx.v, y_new = y + dy.v;
    if (!(std::fabs(x_new) <= 1e100) || !(std::fabs(y_new) <= 1e100)) return i;
    rounding.step({1 + dx.g[0], dx.g[1], dy.g[0], 1 + dy.g[1]},
                  {dx.c + sum_error(x, dx.v, x_new), dy.c + sum_error(y, dy.v, y_new)}, {dx.b, dy.b}, x_new, y_new);
    x = x_new;
    y = y_new;
    if (notes.unreliable) rounding.reliable = false;
  }
  return i;
}

// What an answer's run needs for its check: f and g as tracked programs,
// the inputs as typed, and the key of the verdict.
struct AnswerCheck {
  TrackedProgram f, g;
  PyValue t0, x0, y0, h;
  double t0_offset = 0.0, x0_offset = 0.0, y0_offset = 0.0, h_offset = 0.0;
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
  std::optional<TrackedProgram> fp = tracked_program(f->expr, f->names), gp = tracked_program(g->expr, g->names);
  auto typed_number = [](const PyValue& x) {
    return x.is(PyKind::Int) || (x.is(PyKind::Float) && std::isfinite(x.as_float()));
  };
  if (!fp || !gp || !typed_number(t0) || !typed_number(x0) || !typed_number(y0) || !typed_number(h))
    return std::nullopt;
  AnswerCheck check{std::move(*fp), std::move(*gp), t0, x0, y0, h, 0.0, 0.0, 0.0, 0.0, {}};
  check.t0_offset = typed_offset(t0);
  check.x0_offset = typed_offset(x0);
  check.y0_offset = typed_offset(y0);
  check.h_offset = typed_offset(h);
  auto number = [](const PyValue& v) {
    const PyResultOf<double> r = as_f64(v);
    return r.ok() ? r.value() : 0.0;
  };
  check.key = step_verdict_key("rk4_system", {&check.f, &check.g},
                               {number(t0), number(x0), number(y0), number(h), static_cast<double>(steps)});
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
  if (check && fast_f != nullptr && fast_g != nullptr && floats && !has_kept_step_verdict(check->key)) {
    rounding.steps.reserve(static_cast<size_t>(steps));
    i = tracked_steps(check->f, check->g, *fast_f, *f_memo, *fast_g, *g_memo, t0_in.as_float(), check->t0_offset,
                      h_in.as_float(), check->h_offset, steps, xf, yf, rounding);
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
    if (!verdict) {
      // The values the answer shows, as a tracked run's rounding vouches
      // for them.
      auto shown_by = [&](const PairRounding& r, std::optional<double>& x_shown, std::optional<double>& y_shown) {
        if (!r.reliable) return;
        const std::array<double, 2> bounds = r.bounds();
        x_shown = shown_value(xf, r.d[0], bounds[0], r.size[0]);
        y_shown = shown_value(yf, r.d[1], bounds[1], r.size[1]);
      };
      std::optional<double> x_shown, y_shown;
      if (tracked) shown_by(rounding, x_shown, y_shown);
      if (tracked && !(x_shown && y_shown)) {
        // Every stage tracked, before the exact steps are taken again.
        PairRounding again;
        again.steps.reserve(static_cast<size_t>(steps));
        again.d = {check->x0_offset, check->y0_offset};
        again.size = {std::fabs(x0_in.as_float()), std::fabs(y0_in.as_float())};
        double x_again = x0_in.as_float(), y_again = y0_in.as_float();
        const int64_t taken = tracked_steps_throughout(check->f, check->g, t0_in.as_float(), check->t0_offset,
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
        verdict = exact_steps_verdict(answer, tracked && rounding.reliable, [&](uint64_t bits) {
          return exact_pair_run(check->f, check->g, *typed_value(check->t0), *typed_value(check->x0),
                                *typed_value(check->y0), *typed_value(check->h), steps, bits);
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
