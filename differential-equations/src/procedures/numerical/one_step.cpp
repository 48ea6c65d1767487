// The fixed-step solver of y' = f(t, y) by the explicit Euler, Heun,
// midpoint and classical Runge-Kutta rules, and the four capabilities that
// hand it a typed f. Every time is rebuilt from t0 and the step index, never
// accumulated, and every stage follows its formula's grouping, so the last
// digits of an answer are fixed by the formula alone.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
#include "py/convert.h"
#include "py/kept.h"

namespace vq {

namespace {

// f(a, b) through the runtime's call, or the first operand's error.
Val call_f(const PyValue& f, const Val& a, const Val& b) {
  if (!a.ok()) return a;
  if (!b.ok()) return b;
  const PyValue args[] = {a.value(), b.value()};
  return call_value(f, args);
}

constexpr const char* kOverflow = "the numerical solution overflows";

// Step i of the rule from y through the runtime's operations: the new y, or
// the first error of the step.
Val general_step(OneStepMethod method, const PyValue& f, const Val& t0, const Val& h, int64_t i, const Val& y_in) {
  const Val k = i;
  const Val t = t0 + k * h;
  Val y;
  switch (method) {
    case OneStepMethod::Euler: {
      const Val f1 = call_f(f, t, y_in);
      y = VQ_TRY(y_in + h * f1);
      break;
    }
    case OneStepMethod::Heun: {
      const Val k1 = VQ_TRY(call_f(f, t, y_in));
      const Val k2 = VQ_TRY(call_f(f, t0 + (k + 1) * h, y_in + h * k1));
      y = VQ_TRY(y_in + (h * (k1 + k2)) / 2);
      break;
    }
    case OneStepMethod::Midpoint: {
      const Val k1 = VQ_TRY(call_f(f, t, y_in));
      const Val k2 = VQ_TRY(call_f(f, t + h / 2, y_in + (h * k1) / 2));
      y = VQ_TRY(y_in + h * k2);
      break;
    }
    case OneStepMethod::Rk4: {
      const Val k1 = VQ_TRY(call_f(f, t, y_in));
      const Val k2 = VQ_TRY(call_f(f, t + h / 2, y_in + (h * k1) / 2));
      const Val k3 = VQ_TRY(call_f(f, t + h / 2, y_in + (h * k2) / 2));
      const Val k4 = VQ_TRY(call_f(f, t0 + (k + 1) * h, y_in + h * k3));
      y = VQ_TRY(y_in + (h * (((k1 + 2 * k2) + 2 * k3) + k4)) / 6);
      break;
    }
  }
  // Only y is watched; a size of exactly 1e100 still passes.
  if (!VQ_TRY(is_true(math_fn("isfinite", y))) || VQ_TRY(is_true(1e100 < abs_value(y)))) return py_value_error(kOverflow);
  return y;
}

// The work steps of a step of the rule, as general_step counts them: 2 for
// t, one for each product, quotient and sum of its stages and of the new y
// (k + 1 included), and 1 for the size test.
constexpr uint64_t step_work(OneStepMethod method) {
  switch (method) {
    case OneStepMethod::Euler:
      return 5;
    case OneStepMethod::Heun:
      return 12;
    case OneStepMethod::Midpoint:
      return 10;
    case OneStepMethod::Rk4:
      return 26;
  }
  return 0;
}

// The rule's name in the key of its kept states.
std::string_view method_name(OneStepMethod method) {
  switch (method) {
    case OneStepMethod::Euler:
      return "euler";
    case OneStepMethod::Heun:
      return "heun";
    case OneStepMethod::Midpoint:
      return "midpoint";
    case OneStepMethod::Rk4:
      return "rk4";
  }
  return "";
}

// The increment of step i of the rule from y in doubles, f's first stage in
// k1: false where f fails or is not finite at a stage. Ints of the formula
// are exact doubles here (k <= 10000).
[[gnu::always_inline]] inline bool float_increment(OneStepMethod method, const FloatFunction& f, FloatMemo& memo,
                                                   double t0, double h, int64_t i, double y, double& increment,
                                                   double& k1) {
  auto F = [&](double a, double b, double& out) {
    const double args[] = {a, b};
    return float_function_value(f, args, out, memo);
  };
  const double k = static_cast<double>(i);
  const double t = t0 + k * h;
  switch (method) {
    case OneStepMethod::Euler: {
      if (!F(t, y, k1)) return false;
      increment = h * k1;
      return true;
    }
    case OneStepMethod::Heun: {
      double k2;
      if (!F(t, y, k1) || !F(t0 + (k + 1) * h, y + h * k1, k2)) return false;
      increment = (h * (k1 + k2)) / 2;
      return true;
    }
    case OneStepMethod::Midpoint: {
      double k2;
      if (!F(t, y, k1) || !F(t + h / 2, y + (h * k1) / 2, k2)) return false;
      increment = h * k2;
      return true;
    }
    case OneStepMethod::Rk4: {
      double k2, k3, k4;
      if (!F(t, y, k1) || !F(t + h / 2, y + (h * k1) / 2, k2) || !F(t + h / 2, y + (h * k2) / 2, k3) ||
          !F(t0 + (k + 1) * h, y + h * k3, k4))
        return false;
      increment = (h * (((k1 + 2 * k2) + 2 * k3) + k4)) / 6;
      return true;
    }
  }
  return false;
}

// general_step for float t0, h and y and an f made from text, in doubles:
// the same operations in the same order, so the same roundings, and the
// same count of work steps. False, with nothing counted and y unchanged, for
// a step that is anything but ordinary (f fails or is not finite at a stage,
// the new y leaves the watched range) or that the work budget might not
// allow: general_step then takes it again and meets the same thing at the
// same operation.
bool float_step(OneStepMethod method, const FloatFunction& f, FloatMemo& memo, double t0, double h, int64_t i,
                double& y) {
  double increment, k1;
  if (!float_increment(method, f, memo, t0, h, i, y, increment, k1)) return false;
  const double y_new = y + increment;
  if (!(std::fabs(y_new) <= 1e100) || !count_work_steps(step_work(method))) return false;
  y = y_new;
  return true;
}

using T1 = Tracked<1>;

int stage_count(OneStepMethod method) {
  switch (method) {
    case OneStepMethod::Euler:
      return 1;
    case OneStepMethod::Heun:
    case OneStepMethod::Midpoint:
      return 2;
    case OneStepMethod::Rk4:
      return 4;
  }
  return 1;
}

// f at its first stage with its rounding tracked: its value, its derivative
// J along y, the known part c of its error and the bound b of the rest.
struct FirstStage {
  double value = 0.0, J = 0.0, c = 0.0, b = 0.0;
};

// float_step with the rounding of the step tracked, from step 0 while
// every step goes in doubles: the same doubles, counted the same; the number
// of steps taken. f's first stage is evaluated with its rounding tracked
// (step_rounding.h), the others as float_step evaluates them. The other
// stages' derivatives J are the first's moved by its change over the step
// before (before the first step, by the last stage's own), within three
// times the change of that change; their rounding and known error are the
// first's within three times their change over the step before (a smooth
// solution's stages lie between the states of consecutive steps, and its J
// changes smoothly). The run's error goes into `rounding`; t0 and h carry
// their typed values' distance from their doubles. The first `counted`
// steps were counted by a run before this one, and are not counted again.
int64_t tracked_steps(OneStepMethod method, const TrackedProgram& p, const FloatFunction& f, FloatMemo& f_memo,
                      double t0, double t0_offset, double h, double h_offset, int64_t steps, double& y,
                      ScalarRounding& rounding, int64_t counted) {
  TrackedMemo memo(p);
  TrackedNotes notes;
  std::array<double, 1> reach{};
  // f at a time and a value, tracked: the time carries the typed offset of
  // t0 + k h and a bound on its rounding.
  auto tracked_f = [&](double t, double time_offset, double v, FirstStage& out) {
    T1 time = tracked_number<1>(t, time_offset);
    time.b = 2 * kHalfUnit * std::fabs(t);
    const T1 args[] = {time, tracked_state<1>(v, 0)};
    T1 r;
    if (!tracked_value<1>(p, args, reach, memo, notes, r)) return false;
    out = {r.v, r.g[0], r.c, r.b};
    return true;
  };
  auto F = [&](double a, double b, double& out) {
    const double args[] = {a, b};
    return float_function_value(f, args, out, f_memo);
  };
  // Each operation of f rounds once, to half a unit of a value of the size
  // of its result.
  const double per_value = 4 * static_cast<double>(p.steps.size()) * kHalfUnit;
  const int stages = stage_count(method);
  // The weight of each stage's slope in the increment, and what the slopes
  // of the later stages took of it.
  struct Stage {
    double size = 0.0, argument = 0.0;
  };
  FirstStage previous;
  bool have_previous = false;
  // J's change over the step before.
  double change = 0.0;
  bool have_change = false;
  int64_t i = 0;
  for (; i < steps; ++i) {
    reach[0] = rounding.reach();
    const double k = static_cast<double>(i);
    const double t = t0 + k * h;
    FirstStage first;
    if (!tracked_f(t, t0_offset + k * h_offset, y, first)) return i;
    const double k1 = first.value;
    // The other stages as float_step takes them.
    std::array<Stage, 3> later;
    int count = 0;
    auto stage = [&](double time, double arg, double product, double& value) {
      if (!F(time, arg, value)) return false;
      later[count++] = {std::fabs(value), kHalfUnit * (std::fabs(product) + std::fabs(arg)) + kSmallest};
      return true;
    };
    double increment = 0.0, combination = 0.0;
    double last_time = t, last_arg = y;
    switch (method) {
      case OneStepMethod::Euler:
        increment = h * k1;
        combination = kHalfUnit * std::fabs(increment) + kSmallest;
        break;
      case OneStepMethod::Heun: {
        double k2;
        last_time = t0 + (k + 1) * h;
        last_arg = y + h * k1;
        if (!stage(last_time, last_arg, h * k1, k2)) return i;
        increment = (h * (k1 + k2)) / 2;
        combination = kHalfUnit * (std::fabs(h * (k1 + k2)) / 2 + 2 * std::fabs(increment)) + 2 * kSmallest;
        break;
      }
      case OneStepMethod::Midpoint: {
        double k2;
        last_time = t + h / 2;
        last_arg = y + (h * k1) / 2;
        if (!stage(last_time, last_arg, h * k1, k2)) return i;
        increment = h * k2;
        combination = kHalfUnit * std::fabs(increment) + kSmallest;
        break;
      }
      case OneStepMethod::Rk4: {
        double k2, k3, k4;
        const double half = t + h / 2;
        if (!stage(half, y + (h * k1) / 2, h * k1, k2) ||
            !stage(half, y + (h * k2) / 2, h * k2, k3))
          return i;
        last_time = t0 + (k + 1) * h;
        last_arg = y + h * k3;
        if (!stage(last_time, last_arg, h * k3, k4)) return i;
        const double s1 = k1 + 2 * k2, s2 = s1 + 2 * k3, s3 = s2 + k4;
        increment = (h * s3) / 6;
        combination = kHalfUnit * (std::fabs(h) * (std::fabs(s1) + std::fabs(s2) + std::fabs(s3)) / 6 +
                                   std::fabs(h * s3) / 6 + std::fabs(increment)) +
                      2 * kSmallest;
        break;
      }
    }
    const double y_new = y + increment;
    if (!(std::fabs(y_new) <= 1e100) || (i >= counted && !count_work_steps(step_work(method)))) return i;
    // Before the first step, the last stage's own J, c and b stand for the
    // step before.
    if (!have_previous && stages > 1 && !tracked_f(last_time, t0_offset + (k + 1) * h_offset, last_arg, previous))
      return i;
    // The other stages' J from the first's and its change over a step: the
    // change over the step before, or before the first step the last
    // stage's own; what they may differ from these by, three times the
    // change of that change (the first step: its own change); and what the
    // other stages' c and b may differ from the first's by.
    const double step_change = stages == 1 ? 0.0 : have_previous ? first.J - previous.J : previous.J - first.J;
    const double dJ =
        stages == 1 ? 0.0 : have_change ? 3 * std::fabs(step_change - change) : std::fabs(step_change);
    const double dc = stages > 1 ? 3 * std::fabs(first.c - previous.c) : 0.0;
    const double b_other = 3 * std::max(first.b, previous.b);
    const double J_half = first.J + step_change / 2, J_end = first.J + step_change;
    const double J_most = std::max({std::fabs(first.J), std::fabs(J_half), std::fabs(J_end)}) + dJ;
    // How much of an error in each stage's slope reaches the increment over
    // h: by its weight, and through the later stages' arguments, each
    // taking h J of it (at most a = h J_most).
    const double a = std::fabs(h) * J_most;
    std::array<double, 4> reaches{1.0, 0.0, 0.0, 0.0};
    switch (method) {
      case OneStepMethod::Euler:
        break;
      case OneStepMethod::Heun:
        reaches = {0.5 + a / 2, 0.5, 0.0, 0.0};
        break;
      case OneStepMethod::Midpoint:
        reaches = {a / 2, 1.0, 0.0, 0.0};
        break;
      case OneStepMethod::Rk4:
        reaches = {1.0 / 6 + a * (1.0 / 6 + a * (1.0 / 12 + a / 24)), 1.0 / 3 + a * (1.0 / 6 + a / 12), 1.0 / 3 + a / 6,
                   1.0 / 6};
        break;
    }
    double errors = reaches[0] * first.b + dc * (reaches[0] + reaches[1] + reaches[2] + reaches[3]);
    for (int s = 0; s < count; ++s)
      errors += reaches[s + 1] * (b_other + per_value * later[s].size + J_most * later[s].argument);
    const double step_bound = std::fabs(h) * errors + combination +
                              2 * std::fabs(h) * J_most * std::fabs(increment) * std::fabs(h_offset / h);
    // The factor of the step through its stages.
    double G = 1 + h * first.J;
    switch (method) {
      case OneStepMethod::Euler:
        break;
      case OneStepMethod::Heun:
        G = 1 + h / 2 * (first.J + J_end * (1 + h * first.J));
        break;
      case OneStepMethod::Midpoint:
        G = 1 + h * J_half * (1 + h / 2 * first.J);
        break;
      case OneStepMethod::Rk4: {
        const double K1 = first.J, K2 = J_half * (1 + h / 2 * K1), K3 = J_half * (1 + h / 2 * K2),
                     K4 = J_end * (1 + h * K3);
        G = 1 + h / 6 * (((K1 + 2 * K2) + 2 * K3) + K4);
        break;
      }
    }
    const double G_error = std::fabs(h) * dJ * (reaches[0] + reaches[1] + reaches[2] + reaches[3]);
    const double known = sum_error(y, increment, y_new) + h * first.c + increment * (h_offset / h);
    rounding.step(G, known, step_bound, y_new, G_error);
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
// not settle the answer. With kKnown, the rounding of every sum and product
// of the steps' times, stages and f is known where it is found exactly
// (tracked_add_known, tracked_mul_known): the bound then holds only what is
// not known, the library functions' rounding and the second-order parts.
// The number of steps taken.
template <bool kKnown>
int64_t tracked_steps_throughout(OneStepMethod method, const TrackedProgram& p, double t0, double t0_offset,
                                 double h, double h_offset, int64_t steps, double& y, ScalarRounding& rounding) {
  TrackedMemo memo(p);
  TrackedNotes notes;
  const T1 T0 = tracked_number<1>(t0, t0_offset), H = tracked_number<1>(h, h_offset);
  std::array<double, 1> reach{};
  auto F = [&](const T1& a, const T1& b, T1& out) {
    const T1 args[] = {a, b};
    if constexpr (kKnown)
      return tracked_value_known<1>(p, args, reach, memo, notes, out);
    else
      return tracked_value<1>(p, args, reach, memo, notes, out);
  };
  auto add = [](const T1& a, const T1& b) {
    if constexpr (kKnown)
      return tracked_add_known(a, b);
    else
      return tracked_add(a, b);
  };
  auto mul = [&](const T1& a, const T1& b) {
    if constexpr (kKnown)
      return tracked_mul_known(a, b, reach);
    else
      return tracked_mul(a, b, reach);
  };
  int64_t i = 0;
  for (; i < steps; ++i) {
    reach[0] = rounding.reach();
    const T1 Y = tracked_state<1>(y, 0);
    const double k = static_cast<double>(i);
    const T1 t = add(T0, tracked_scale(H, k));
    T1 increment;
    switch (method) {
      case OneStepMethod::Euler: {
        T1 f1;
        if (!F(t, Y, f1)) return i;
        increment = mul(H, f1);
        break;
      }
      case OneStepMethod::Heun: {
        T1 k1, k2;
        if (!F(t, Y, k1) || !F(add(T0, tracked_scale(H, k + 1)), add(Y, mul(H, k1)), k2)) return i;
        increment = tracked_divide(mul(H, add(k1, k2)), 2);
        break;
      }
      case OneStepMethod::Midpoint: {
        T1 k1, k2;
        if (!F(t, Y, k1) || !F(add(t, tracked_divide(H, 2)), add(Y, tracked_divide(mul(H, k1), 2)), k2)) return i;
        increment = mul(H, k2);
        break;
      }
      case OneStepMethod::Rk4: {
        T1 k1, k2, k3, k4;
        const T1 half = add(t, tracked_divide(H, 2));
        if (!F(t, Y, k1) || !F(half, add(Y, tracked_divide(mul(H, k1), 2)), k2) ||
            !F(half, add(Y, tracked_divide(mul(H, k2), 2)), k3) ||
            !F(add(T0, tracked_scale(H, k + 1)), add(Y, mul(H, k3)), k4))
          return i;
        const T1 sum = add(add(add(k1, tracked_scale(k2, 2)), tracked_scale(k3, 2)), k4);
        increment = tracked_divide(mul(H, sum), 6);
        break;
      }
    }
    const double y_new = y + increment.v;
    if (!(std::fabs(y_new) <= 1e100)) return i;
    rounding.step(1 + increment.g[0], increment.c + sum_error(y, increment.v, y_new), increment.b, y_new);
    y = y_new;
    if (notes.unreliable) rounding.reliable = false;
  }
  return i;
}

// ---- The run's error bounded chunk by chunk ----
//
// An ordinary run (f smooth near its points, its error a tiny part of its
// values) is judged without tracking any evaluation of f. Its steps go in
// chunks; over each chunk one evaluation of f's bounds over a box that holds
// every stage point of the chunk, the run's and the exact steps' (box_bounds.h),
// bounds what each step adds to the error beyond its known part and how it
// carries the error it meets: by the mean value theorem, the exact steps from
// two starts differ by the step's factor at a point between them, and that
// factor lies within the chunk's interval of factors. The rounding of each
// step's last sum, the larger part of its error, is known exactly and carried
// signed as the tracked run carries it. A run whose bounds settle its twelve
// digits as it stands is shown so; any other is tracked step by step
// (tracked_steps).

constexpr int kChunk = 64;

// What the steps of one chunk do to the error: each step's factor G (the
// true one within G_error), the bound on its error beyond its known part,
// and the largest reach of the error at a step's start for which these hold
// (beyond it, the exact steps' stage points may leave the box).
struct ChunkBounds {
  double G = 1.0, G_error = 0.0, step_bound = 0.0, allowed = 0.0;
};

// The bounds of the steps first to last - 1 of the rule, whose start values
// lie within [y_lo, y_hi] and whose first stages are at most slope_most in
// size; nothing where f's bounds over the box fail or are too loose to hold.
std::optional<ChunkBounds> chunk_bounds(OneStepMethod method, const TrackedProgram& p, double t0, double t0_offset,
                                        double h, double h_offset, int64_t first, int64_t last, double y_lo,
                                        double y_hi, double slope_most) {
  constexpr double u = 0x1p-52, tiny = 0x1p-1074;
  const double H = std::fabs(h), Ho = std::fabs(h_offset), Ht = H + Ho;
  const StepTimes times = step_times(t0, t0_offset, h, h_offset, first, last);
  const double y_most = std::max(std::fabs(y_lo), std::fabs(y_hi));
  // The later stages' arguments move from the start value by at most h K
  // with their rounding (K the size of f over the box), and the exact steps'
  // by a small part more: the box is widened by w and a margin beyond it.
  // Euler's rule has no later stages.
  const bool later = method != OneStepMethod::Euler;
  double K = 2 * slope_most + tiny, w = 0.0, margin = 0.0;
  std::optional<BoxBounds> f;
  for (int attempt = 0; attempt < 2 && !f; ++attempt) {
    w = later ? H * K * (1 + 0x1p-20) + u * (y_most + H * K) + 4 * tiny : 0.0;
    margin = 0x1p-24 * (y_most + w) + 0x1p-1000;
    const Span box[] = {times.box, span_of(y_lo - w - margin, y_hi + w + margin)};
    f = box_bounds(p, box);
    if (!f) return std::nullopt;
    const double size = magnitude(f->value) + f->error;
    if (later && !(H * size * (1 + 0x1p-30) + u * (y_most + H * size) + 4 * tiny <= w)) {
      K = 2 * size;
      f.reset();
    }
  }
  if (!f) return std::nullopt;
  K = magnitude(f->value) + f->error;
  const double Ef = f->error, Tm = magnitude(f->slope[0]), Jm = magnitude(f->slope[1]);
  const double Ym = y_most + w;
  // A stage's error from its arguments': f's own, its time's and its value's.
  auto stage = [&](double argument_error) { return Ef + Tm * times.error + Jm * argument_error; };
  // A later stage's argument y + c h k: its rounding, h's offset, and the
  // error of the stage k before it.
  const double rounding = u * (H * K + Ym) + 2 * tiny;
  auto argument = [&](double c, double before) { return rounding + c * (Ho * K + Ht * before); };
  const double e1 = stage(0.0);
  double bound = 0.0, arguments_most = 0.0;
  switch (method) {
    case OneStepMethod::Euler:
      bound = Ht * e1 + u * H * K + 3 * u * Ho * K;
      break;
    case OneStepMethod::Heun: {
      const double a2 = argument(1.0, e1), e2 = stage(a2);
      arguments_most = a2;
      bound = Ht * (e1 + e2) / 2 + 2 * u * H * K + 4 * u * Ho * K;
      break;
    }
    case OneStepMethod::Midpoint: {
      const double a2 = argument(0.5, e1), e2 = stage(a2);
      arguments_most = a2;
      bound = Ht * e2 + u * H * K + 3 * u * Ho * K;
      break;
    }
    case OneStepMethod::Rk4: {
      const double a2 = argument(0.5, e1), e2 = stage(a2);
      const double a3 = argument(0.5, e2), e3 = stage(a3);
      const double a4 = argument(1.0, e3), e4 = stage(a4);
      arguments_most = std::max({a2, a3, a4});
      bound = Ht * (e1 + 2 * e2 + 2 * e3 + e4) / 6 + 5 * u * H * K + 7 * u * Ho * K;
      break;
    }
  }
  // The factor of a step through its stages, each stage's J anywhere in the
  // chunk's interval and h as typed; the run carries its known error by the
  // factor at the middle of that interval.
  const Span J = f->slope[1];
  const Span Hs = span_around(h, Ho + u * H), half = span_scale(Hs, 0.5);
  const Span one{1.0, 1.0};
  const double Jc = 0.5 * (J.lo + J.hi);
  Span G;
  double Gc = 1.0;
  switch (method) {
    case OneStepMethod::Euler:
      G = span_add(one, span_mul(Hs, J));
      Gc = 1 + h * Jc;
      break;
    case OneStepMethod::Heun:
      G = span_add(one, span_mul(half, span_add(J, span_mul(J, span_add(one, span_mul(Hs, J))))));
      Gc = 1 + h / 2 * (Jc + Jc * (1 + h * Jc));
      break;
    case OneStepMethod::Midpoint:
      G = span_add(one, span_mul(span_mul(Hs, J), span_add(one, span_mul(half, J))));
      Gc = 1 + h * Jc * (1 + h / 2 * Jc);
      break;
    case OneStepMethod::Rk4: {
      const Span K1 = J, K2 = span_mul(J, span_add(one, span_mul(half, K1))),
                 K3 = span_mul(J, span_add(one, span_mul(half, K2))), K4 = span_mul(J, span_add(one, span_mul(Hs, K3)));
      const Span sum = span_add(span_add(span_add(K1, span_scale(K2, 2.0)), span_scale(K3, 2.0)), K4);
      G = span_add(one, span_mul(span_scale(Hs, 1.0 / 6), sum));
      const double k1 = Jc, k2 = Jc * (1 + h / 2 * k1), k3 = Jc * (1 + h / 2 * k2), k4 = Jc * (1 + h * k3);
      Gc = 1 + h / 6 * (((k1 + 2 * k2) + 2 * k3) + k4);
      break;
    }
  }
  ChunkBounds b;
  b.G = Gc;
  b.G_error = std::max(G.hi - Gc, Gc - G.lo) * (1 + 0x1p-30) + tiny;
  // The bounds are summed over up to 10,000 steps, each sum rounding.
  b.step_bound = bound * (1 + 0x1p-30) + 8 * tiny;
  // An exact step from within e of the run's start moves its stage
  // arguments by at most (1 + h J)^4 e beyond the run's own error.
  const double grow = (1 + Ht * Jm) * (1 + Ht * Jm), spread = grow * grow * (1 + 0x1p-30);
  b.allowed = (margin - arguments_most) / spread * (1 - 0x1p-20);
  if (!(b.allowed > 0) || !std::isfinite(b.G) || !std::isfinite(b.G_error) || !std::isfinite(b.step_bound))
    return std::nullopt;
  return b;
}

// float_step over the run from step 0, in chunks, with the run's error
// bounded chunk by chunk into `error`: the same doubles, counted the same;
// the number of steps taken, fewer where a step is not ordinary. `holds`
// says whether every chunk's bounds held; the steps stop at the first chunk
// whose bounds fail.
int64_t screened_steps(OneStepMethod method, const TrackedProgram& p, const FloatFunction& f, FloatMemo& memo,
                       double t0, double t0_offset, double h, double h_offset, int64_t steps, double& y,
                       ChunkedError& error, bool& holds) {
  std::array<double, kChunk> known;
  const double h_ratio = h_offset / h;
  const uint64_t work = step_work(method);
  holds = true;
  int64_t i = 0;
  // A chunk's bounds take its largest values for all of its steps: a run
  // that grows fast goes in shorter chunks. The first are short, until the
  // run shows how fast it grows.
  int length = 8;
  while (i < steps) {
    const int64_t first = i;
    double y_lo = y, y_hi = y, slope_most = 0.0;
    int m = 0;
    for (; m < length && i < steps; ++m, ++i) {
      double increment, k1;
      if (!float_increment(method, f, memo, t0, h, i, y, increment, k1)) return i;
      const double y_new = y + increment;
      if (!(std::fabs(y_new) <= 1e100) || !count_work_steps(work)) return i;
      known[m] = sum_error(y, increment, y_new) + increment * h_ratio;
      y_lo = std::min(y_lo, y_new);
      y_hi = std::max(y_hi, y_new);
      slope_most = std::max(slope_most, std::fabs(k1));
      y = y_new;
    }
    const std::optional<ChunkBounds> b =
        chunk_bounds(method, p, t0, t0_offset, h, h_offset, first, i, y_lo, y_hi, slope_most);
    const double y_most = std::max(std::fabs(y_lo), std::fabs(y_hi));
    error.size = std::max(error.size, y_most);
    // The bounds hold while the error at every step's start stays within
    // reach of the box, and the exact values stay within the watched range.
    if (!b) {
      holds = false;
      return i;
    }
    const double reach = error.carry(std::span<const double>(known.data(), static_cast<size_t>(m)), b->G,
                                     b->G_error, b->step_bound);
    if (!(reach <= b->allowed) || !(y_most + reach <= 1e100)) {
      holds = false;
      return i;
    }
    length = error.next_length(length, kChunk);
  }
  return i;
}

// What an answer's run needs for its check: f as a tracked program, the
// inputs as typed, and the key of the verdict.
struct AnswerCheck {
  std::shared_ptr<const KeptProgram> f;
  PyValue t0, y0, h;
  double t0_offset = 0.0, y0_offset = 0.0, h_offset = 0.0;
  // Whether the run in doubles carries those offsets; where it does not,
  // only the exact steps judge the run.
  bool offsets_held = true;
  std::string key;
  const TrackedProgram& program() const { return f->program; }
};

// Whether a number input has a value as typed: an int or a finite float.
bool typed_number(const PyValue& x) {
  return x.is(PyKind::Int) || (x.is(PyKind::Float) && std::isfinite(x.as_float()));
}

// The check of an answer's run, where f was made from text and the numbers
// are ints or floats; nothing for the runs behind a figure, which are drawn,
// not shown to twelve digits (the figures of an answer come only after the
// answer itself has passed).
std::optional<AnswerCheck> answer_check(OneStepMethod method, const PyValue& f, const PyValue& t0,
                                        const PyValue& y0, const PyValue& h, int64_t steps) {
  if (answers_may_be_kept()) return std::nullopt;
  const FloatFunction* compiled = float_function_of(f);
  if (compiled == nullptr) return std::nullopt;
  std::shared_ptr<const KeptProgram> program = kept_tracked_program(compiled->expr, compiled->names);
  if (!program || !typed_number(t0) || !typed_number(y0) || !typed_number(h)) return std::nullopt;
  AnswerCheck check{std::move(program), t0, y0, h, 0.0, 0.0, 0.0, true, {}};
  check.offsets_held = typed_offset_held(t0) && typed_offset_held(y0) && typed_offset_held(h);
  check.t0_offset = typed_offset(t0);
  check.y0_offset = typed_offset(y0);
  check.h_offset = typed_offset(h);
  check.key = step_verdict_key(method_name(method), {check.f.get()}, {t0, y0, h, make_int(steps)});
  return check;
}

}  // namespace

PyResult one_step_solve(OneStepMethod method, const PyValue& f, const PyValue& t0_in, const PyValue& y0_in,
                        const PyValue& h_in, const PyValue& n_in) {
  VQ_TRY(require_finite_inputs({t0_in, y0_in, h_in}));
  const Val t0 = t0_in, h = h_in, n = n_in;
  if (VQ_TRY(is_true(h <= 0))) return py_value_error("the step h must be positive");
  if (!(VQ_TRY(is_true(1 <= n)) && VQ_TRY(is_true(n <= 10000))))
    return py_value_error("the number of steps n must be between 1 and 10000");
  const int64_t steps = VQ_TRY(py_index(n_in));

  // The steps go in doubles while the times and the value are floats and f
  // was made from text; any other step through the runtime's operations.
  const FloatFunction* fast = t0_in.is(PyKind::Float) && h_in.is(PyKind::Float) ? float_function_of(f) : nullptr;
  // An answer's run is checked for rounding that reaches its twelve digits.
  const std::optional<AnswerCheck> check = answer_check(method, f, t0_in, y0_in, h_in, steps);
  // The parts of f in t alone are evaluated once at each time: the stages
  // of a step, and the next step, meet the same times again.
  std::optional<FloatMemo> memo;
  if (fast != nullptr) memo.emplace(fast->program);
  Val y = y0_in;
  bool y_is_float = y0_in.is(PyKind::Float);
  double y_float = y_is_float ? y0_in.as_float() : 0.0;
  int64_t i = 0;
  // The first run of an answer tracks its rounding as it goes; a check's
  // second run of the same request takes the verdict the first one found.
  ScalarRounding rounding;
  rounding.d = check ? check->y0_offset : 0.0;
  rounding.size = std::fabs(y_float);
  bool tracked = false;
  // The run as it stands where its bounds chunk by chunk settle its digits.
  bool settled = false;
  if (check && check->offsets_held && fast != nullptr && y_is_float && !has_kept_step_verdict(check->key)) {
    const double y0 = y_float;
    ChunkedError error;
    error.d = check->y0_offset;
    error.size = std::fabs(y0);
    bool holds = false;
    i = screened_steps(method, check->program(), *fast, *memo, t0_in.as_float(), check->t0_offset, h_in.as_float(),
                       check->h_offset, steps, y_float, error, holds);
    if (holds && i == steps) {
      const std::optional<double> shown = shown_value(y_float, error.d, error.bound);
      settled = shown && *shown == y_float;
    }
    if (holds && i < steps) {
      // A step that is not ordinary: the tracked run stops there too.
    } else if (!settled) {
      y_float = y0;
      i = tracked_steps(method, check->program(), *fast, *memo, t0_in.as_float(), check->t0_offset, h_in.as_float(),
                        check->h_offset, steps, y_float, rounding, i);
    }
    tracked = i == steps;
  }
  // While figures run the model, from the latest state kept of a run of the
  // same rule, f, start and step (and t0, where f reads t).
  thread_local KeptStates<double> kept;
  KeptRun<double> run;
  if (fast != nullptr && y_is_float && i == 0) {
    auto key = [&] {
      return kept_states_key(method_name(method), {&fast->program}, t0_in.as_float(), {y_float}, h_in.as_float());
    };
    run = KeptRun<double>(kept, key, y_float, steps, step_work(method));
    i = run.start();
  }
  for (; i < steps; ++i) {
    if (fast != nullptr && y_is_float && float_step(method, *fast, *memo, t0_in.as_float(), h_in.as_float(), i, y_float)) {
      run.passed(i + 1, y_float);
      continue;
    }
    run.stop();
    if (y_is_float) y = y_float;
    y = VQ_TRY(general_step(method, f, t0, h, i, y));
    y_is_float = y.value().is(PyKind::Float);
    if (y_is_float) y_float = y.value().as_float();
  }
  if (y_is_float) y = y_float;
  Val t_n = t0 + n * h;
  if (check && y_is_float) {
    const double answer[] = {y_float};
    std::optional<StepVerdict> verdict = kept_step_verdict(check->key, answer);
    if (!verdict && settled) {
      verdict = StepVerdict{{y_float}, {}, std::nullopt};
      keep_step_verdict(check->key, *verdict);
    }
    if (!verdict) {
      std::optional<double> shown = tracked ? rounding.shown(y_float) : std::nullopt;
      // The run again from the inputs with every stage tracked (with kKnown,
      // every known rounding known): its rounding where it takes every step
      // to the same double.
      auto throughout = [&]<bool kKnown>() -> std::optional<ScalarRounding> {
        ScalarRounding again;
        again.d = check->y0_offset;
        again.size = std::fabs(y0_in.as_float());
        double y_again = y0_in.as_float();
        const int64_t taken =
            tracked_steps_throughout<kKnown>(method, check->program(), t0_in.as_float(), check->t0_offset,
                                             h_in.as_float(), check->h_offset, steps, y_again, again);
        if (taken != steps || y_again != y_float) return std::nullopt;
        return again;
      };
      if (tracked && !shown && stage_count(method) > 1) {
        // Every stage tracked, before the exact steps are taken again.
        if (const std::optional<ScalarRounding> again = throughout.template operator()<false>()) {
          rounding = *again;
          shown = rounding.shown(y_float);
        }
      }
      // Where the exact steps would be taken to judge a run tracked within
      // first order, the run tracked with every known rounding known may
      // show that its digits are theirs: by a margin beyond the rounding
      // of the exact steps' width and of their last double, so that the
      // exact steps would let the run stand too. Not for an answer far
      // below the values its run met, which that width may not reach.
      if (!shown && tracked && rounding.reliable && std::fabs(y_float) >= 0x1p-40 * rounding.size &&
          rounding.size < 1e99) {
        const std::optional<ScalarRounding> known = throughout.template operator()<true>();
        if (known && known->reliable && known->size < 1e99 && std::fabs(y_float) >= 0x1p-40 * known->size) {
          const std::optional<double> stands =
              shown_value(y_float, known->d, known->bound + 0x1p-40 * known->d_size + 0x1p-46 * std::fabs(y_float));
          if (stands && *stands == y_float) shown = stands;
        }
      }
      if (shown) {
        verdict = StepVerdict{{y_float}, {}, std::nullopt};
        if (*shown != y_float) verdict->shown = {*shown};
      } else {
        const double lost = tracked ? lost_bits(rounding.followed(), y_float) : std::numeric_limits<double>::quiet_NaN();
        verdict = exact_steps_verdict(answer, tracked && rounding.reliable, lost, [&](uint64_t bits, double most_work) {
          return exact_one_step_run(method, check->program(), *typed_value(check->t0), *typed_value(check->y0),
                                    *typed_value(check->h), steps, bits, most_work);
        });
      }
      keep_step_verdict(check->key, *verdict);
    }
    if (verdict->refusal) return py_value_error(*verdict->refusal);
    if (!verdict->shown.empty()) y = verdict->shown[0];
    // The final time of the inputs as typed: t0 + n h in doubles may keep
    // the rounding of n h where t0 nearly cancels it.
    if (const std::optional<double> t = typed_final_time(t0_in, h_in, steps)) t_n = *t;
  }
  // The final time formed once from t0, not taken from the last step.
  return result_dict({
      {"y_n", finite_result(y)},
      {"t_n", finite_result(t_n)},
  });
}

namespace {

// f read and compiled in t and y. The function a text compiles to is kept
// by the thread for its next use, with the work steps of making it counted
// again (py/kept.h): an answer's check runs the same request once more.
PyResult typed_function(const PyValue& f) {
  if (!f.is(PyKind::Str)) return call_handwritten("differential_equations:_fn", {f});
  thread_local KeptResults<std::string, PyValue, 8> kept;
  std::string text(f.as_str());
  if (std::optional<PyValue> F = kept.take(text)) return *std::move(F);
  const uint64_t before = work_steps_taken();
  PyResult F = call_handwritten("differential_equations:_fn", {f});
  if (F.ok()) kept.keep(std::move(text), *F, work_steps_taken() - before);
  return F;
}

// A capability of one rule: f compiled in t and y before any number is
// looked at, then the solver; its check's run takes the answer kept.
PyResult solve_typed(std::string_view key, OneStepMethod method, const PyValue& f, const PyValue& t0,
                     const PyValue& y0, const PyValue& h, const PyValue& n) {
  const PyValue inputs[] = {f, t0, y0, h, n};
  return kept_answer(key, inputs, [&]() -> PyResult {
    const PyValue F = VQ_TRY(typed_function(f));
    const PyValue steps = VQ_TRY(to_int(n));
    return one_step_solve(method, F, t0, y0, h, steps);
  });
}

}  // namespace

PyResult euler_method(PyValue f, PyValue t0, PyValue y0, PyValue h, PyValue n) {
  return solve_typed("euler_method", OneStepMethod::Euler, f, t0, y0, h, n);
}

PyResult improved_euler_method(PyValue f, PyValue t0, PyValue y0, PyValue h, PyValue n) {
  return solve_typed("improved_euler_method", OneStepMethod::Heun, f, t0, y0, h, n);
}

PyResult midpoint_method(PyValue f, PyValue t0, PyValue y0, PyValue h, PyValue n) {
  return solve_typed("midpoint_method", OneStepMethod::Midpoint, f, t0, y0, h, n);
}

PyResult runge_kutta_4(PyValue f, PyValue t0, PyValue y0, PyValue h, PyValue n) {
  return solve_typed("runge_kutta_4", OneStepMethod::Rk4, f, t0, y0, h, n);
}

VQ_PROCEDURE_ROW(euler_method){
    .key = "euler_method",
    .inputs = {"f", "t0", "y0", "h", "n"},
    .run = call_procedure<euler_method>,
};

VQ_PROCEDURE_ROW(improved_euler_method){
    .key = "improved_euler_method",
    .inputs = {"f", "t0", "y0", "h", "n"},
    .run = call_procedure<improved_euler_method>,
};

VQ_PROCEDURE_ROW(midpoint_method){
    .key = "midpoint_method",
    .inputs = {"f", "t0", "y0", "h", "n"},
    .run = call_procedure<midpoint_method>,
};

VQ_PROCEDURE_ROW(runge_kutta_4){
    .key = "runge_kutta_4",
    .inputs = {"f", "t0", "y0", "h", "n"},
    .run = call_procedure<runge_kutta_4>,
};

}  // namespace vq
