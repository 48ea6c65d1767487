// Step and impulse responses of a y'' + b y' + c y = input from rest. Neither
// forms a transform: the step response is the constant 1/c plus the free
// motion from y(0) = -1/c, and the impulse leaves y(0+) = 0, y'(0+) = 1/a.
// A step response whose two parts cancel is computed again wide, until two
// widths agree (extended.h), and a response whose steps leave the normal
// doubles from the exact inputs; both from the inputs as typed (0.1 is
// 1/10), as the equation's other capabilities read them.
#include <cmath>
#include <optional>
#include <string>

#include "procedures.h"
#include "procedures/exact_sign.h"
#include "procedures/extended.h"
#include "procedures/linear/linear.h"
#include "procedures/near_limit.h"
#include "procedures/second_order/kernel.h"
#include "procedures/second_order/refined.h"
#include "procedures/second_order/wide.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"

namespace vq {

namespace {

// The forcing of a step response: the polynomial 1.
WideForcing unit_step() { return WideForcing{WideForcing::Kind::Polynomial, {Val(1)}, Val(), Val(), false}; }

// An input as typed (0.1 is 1/10) at the working precision.
Val typed_extended(const Val& x) { return extended(typed_fraction(x)); }

// y(t) of a y'' + b y' + c y = 0 from y(0) = y0, y'(0) = v0 at the working
// precision, its inputs taken as typed: e^(m t) (y0 C + (v0 - m y0) S) with
// m = -b/(2a) and C, S = cosh, sinh/w or cos, sin/w or 1, t by the sign of
// the discriminant.
Val free_motion_extended(const Val& a, const Val& b, const Val& c, const Val& y0, const Val& v0, const Val& t) {
  const Val A = typed_extended(a), B = typed_extended(b), T = typed_extended(t), Y0 = extended(y0);
  const Val m = -B / (Val(2) * A);
  const Val disc = B * B - Val(4) * A * typed_extended(c);
  Val C = 1, S = T;
  if (!VQ_TRY(is_true(disc == 0))) {
    const bool real_pair = VQ_TRY(is_true(Val(0) < disc));
    const Val w = extended_fn("sqrt", abs_value(disc)) / abs_value(Val(2) * A);
    C = extended_fn(real_pair ? "cosh" : "cos", w * T);
    S = extended_fn(real_pair ? "sinh" : "sin", w * T) / w;
  }
  return extended_fn("exp", m * T) * (Y0 * C + (extended(v0) - m * Y0) * S);
}

// The step response early on, where 1/c and the free motion cancel, from
// its Taylor series in long double: y = sum y_n t^n with y_0 = y_1 = 0,
// y_2 = 1/(2a) and a (n+2)(n+1) y_(n+2) = -(b (n+1) y_(n+1) + c y_n),
// whose terms grow at most for a while where |b/a| t and |c/a| t^2 are
// not large.
// The same recurrence in sizes bounds the rounding of every coefficient.
// The double nearest where the bound settles the shown digits; nothing
// otherwise (a later time, whose terms grow far before they fall).
std::optional<double> step_series(const Val& a, const Val& b, const Val& c, const Val& t) {
  const std::optional<double> A = typed_double(a), B = typed_double(b), C = typed_double(c), T = typed_double(t);
  if (!A || !B || !C || !T || *A == 0.0 || !(*T > 0.0)) return std::nullopt;
  using refined::Real;
  const Real ba = static_cast<Real>(*B) / *A, ca = static_cast<Real>(*C) / *A, time = *T;
  const Real pull = std::fabs(ba) * time + std::fabs(ca) * time * time;
  if (!(pull < 16.0L)) return std::nullopt;
  // The coefficients times t^n, and their sizes.
  Real previous = 0.0L, current = time * time / (2 * static_cast<Real>(*A));
  Real previous_size = 0.0L, current_size = std::fabs(current);
  Real sum = current, terms = current_size;
  if (!std::isfinite(current) || current == 0.0L) return std::nullopt;
  int n = 2;
  // Past the n where each term is at most half the larger of the two
  // before it, the tail after two terms below 2^-80 of the sum's terms is
  // below twice them.
  for (; n < 400; ++n) {
    // The term of t^(n+1) from those of t^n and t^(n-1).
    const Real next = -(ba * n * current * time + ca * previous * time * time) / ((n + 1) * n);
    const Real next_size =
        (std::fabs(ba) * n * current_size * time + std::fabs(ca) * previous_size * time * time) / ((n + 1) * n);
    previous = current;
    previous_size = current_size;
    current = next;
    current_size = next_size;
    sum += next;
    terms += next_size;
    const Real falling = (std::fabs(ba) * time + std::fabs(ca) * time * time / (n + 1)) / (n + 2);
    if (falling <= 0.5L && previous_size < 0x1p-80L * terms && current_size < 0x1p-80L * terms) break;
  }
  if (n >= 400) return std::nullopt;
  // A few roundings of every coefficient per step of the recurrence, and the
  // tail.
  const Real error = (4 * (n + 4)) * refined::unit() * terms + 0x1p-78L * terms;
  return refined::settled(sum, error);
}

// Both roots of a s^2 + b s + c (a != 0) lie in the left half plane exactly
// when b/a and c/a are positive: b and c nonzero with the sign of a, decided
// on the signs (the double quotient of a subnormal c by a large a is 0).
PyResultOf<bool> left_half_plane(const PyValue& a, const PyValue& b, const PyValue& c) {
  const Val zero = 0;
  const bool a_positive = VQ_TRY(is_true(zero < Val(a)));
  for (const PyValue& x : {b, c}) {
    if (VQ_TRY(is_true(Val(x) == zero)) || VQ_TRY(is_true(zero < Val(x))) != a_positive) return false;
  }
  return true;
}

// y and the final value 1/c of a stable step response as the answer shows
// them beside each other (value_and_limit_shown's showing of `y_shown` and
// `final_shown`), from the inputs as typed in 128-bit quotients beside
// bounded doubles: 1/c by its digits, and y - 1/c, the free motion from
// y(0) = -1/c at rest, as a bounded double with b^2 - 4ac exact. The free
// motion is (y0/2w)(-r2 e^(r1 t) + r1 e^(r2 t)) for real roots r1 = c/(a
// r2), r2 = alpha - w (alpha = -b/2a, w^2 = (b^2 - 4ac)/4a^2), y0
// e^(alpha t)(cos wt - (alpha/w) sin wt) for complex ones and y0 e^(alpha
// t)(1 - alpha t) for a double root. Nothing where a quotient outgrows 128
// bits or the bounds leave a digit open.
std::optional<ValueAndLimit> step_beside_final(const PyValue& a, const PyValue& b, const PyValue& c, const PyValue& t,
                                               const Val& y_shown, const Val& final_shown) {
  const SmallQuotient A = SmallQuotient::of(a), B = SmallQuotient::of(b), C = SmallQuotient::of(c);
  const SmallQuotient T = SmallQuotient::of(t);
  SmallQuotient zero, one, four;
  zero.ok = one.ok = four.ok = true;
  one.num = 1;
  four.num = 4;
  const SmallQuotient final_value = one / C;
  if (!A.ok || !B.ok || !T.ok || !final_value.ok) return std::nullopt;
  const Bounded disc = exact_difference(B * B, four * A * C);
  if (!std::isfinite(disc.error)) return std::nullopt;
  const Bounded y0 = -final_value.bounded(), alpha = -(B.bounded() / (2 * A.bounded()));
  const Bounded time = T.bounded(), decay = alpha * time;
  Bounded delta;
  if (disc.value == 0) {
    delta = y0 * exp_of(decay) * (1 - decay);
  } else {
    const Bounded twice_a = 2 * A.bounded();
    const Bounded q = disc / (twice_a * twice_a);
    if (disc.value > 0) {
      const Bounded w = sqrt_of(q);
      const Bounded r2 = alpha - w, r1 = C.bounded() / A.bounded() / r2;
      delta = y0 / (2 * w) * (exp_of(r2 * time) * r1 - exp_of(r1 * time) * r2);
    } else {
      const Bounded w = sqrt_of(-q), turn = w * time;
      delta = y0 * exp_of(decay) * (cos_of(turn) - alpha / w * sin_of(turn));
    }
  }
  std::optional<NearLimit> near = NearLimit::beside(zero, final_value, delta);
  if (!near) return std::nullopt;
  near->beside_start = false;
  const std::optional<Val> y = near->value_shown(y_shown);
  if (!y) return std::nullopt;
  const std::optional<Val> final_told = near->limit_shown(final_shown, within_twelve_digits_of(*y, final_shown));
  if (!final_told || (written_alike(*y, *final_told) && near->alike_to_forty() != true)) return std::nullopt;
  return ValueAndLimit{*y, *final_told};
}

}  // namespace

PyResult ode_step_response(PyValue a, PyValue b, PyValue c, PyValue t) {
  VQ_TRY(require_finite_inputs({a, b, c, t}));
  const Val zero = 0;
  if (VQ_TRY(is_true(Val(a) == zero)) || VQ_TRY(is_true(Val(c) == zero)) || VQ_TRY(is_true(Val(t) < zero))) {
    return py_value_error("needs a != 0, c != 0 and t >= 0");
  }
  const Val s = Val(1.0) / c;
  const Val neg_s = -s;
  // y, and the final value 1/c of a stable system, as the answer shows them
  // beside each other: where twelve digits would write them alike or
  // across, with the digits of their values from the inputs as typed that
  // tell them apart (a = 1, b = 2, c = 5 at t = 35 is at 1.3e-16 below 0.2).
  // `transient` bounds |y - 1/c| in doubles: below 1e-45 of 1/c the two are
  // written alike; `side` is the side of 1/c y lies on where the doubles
  // tell it (the sign of the free motion), else 0.
  const auto shown = [&](const Val& y, double transient, int side) -> PyResult {
    if (!VQ_TRY(left_half_plane(a, b, c))) return result_dict({{"y", finite_result(y)}});
    if (y.ok() && s.ok() && y.value().is(PyKind::Float)) {
      const double steady = VQ_TRY(as_f64(s.value()));
      const bool alike = transient <= 1e-45 * std::fabs(steady);
      const std::optional<Val> y_fast = told_apart_by_doubles(y, {{steady, alike, side}});
      const std::optional<Val> final_fast = told_apart_by_doubles(s, {{VQ_TRY(as_f64(y.value())), alike, -side}});
      if (y_fast && final_fast && (alike || !written_alike(*y_fast, *final_fast)))
        return result_dict({{"y", *y_fast}, {"final_value", *final_fast}});
    }
    const Val y_shown = finite_result(y), final_shown = finite_result(s);
    if (const std::optional<ValueAndLimit> near = step_beside_final(a, b, c, t, y_shown, final_shown))
      return result_dict({{"y", near->value}, {"final_value", near->limit}});
    const ValueAndLimit told = value_and_limit_shown(y_shown, final_shown, Rational(1) / VQ_TRY(typed_rational(c)), {},
                                                     [&] { return wide_forced_digits(a, b, c, unit_step(), 0, 0, t); });
    return result_dict({{"y", told.value}, {"final_value", told.limit}});
  };
  SolutionSizes sizes;
  const Val yh = second_order_solution(a, b, c, VQ_TRY(neg_s.result()), make_float(0.0), t, &sizes);
  if (!yh.ok() && !recomputable_refusal(yh.error())) return yh.result();
  // The response from the exact inputs, as the undetermined coefficients of
  // the forcing 1 from rest, in place of the doubles' value or refusal.
  const auto exact_answer = [&](const Val& doubles) -> PyResult {
    return shown(recomputed_answer(wide_forced(a, b, c, unit_step(), 0, 0, t), doubles), std::nan(""), 0);
  };
  // The response is worked out from the exact inputs where a step of the
  // free motion is beyond the doubles (cosh or e^(alpha t) before what
  // scales it back), which says nothing of y; where one left the normal
  // doubles (1/c or b/a beyond or below them, an exponential below them),
  // which keeps few digits or none; where the phase of a very fast
  // oscillation is beyond 1e15 radians, which the exact inputs reduce
  // better than any double of it; and
  // where the free motion's own digits may be lost to its phase's rounding
  // (next to critical damping over a long time), which the sum with 1/c
  // would keep.
  if (!yh.ok()) return exact_answer(yh);
  if (sizes.range_left || sizes.phase > 1e15 || !VQ_TRY(is_true(abs_value(s) < 1e300)) ||
      !VQ_TRY(is_true(1e-300 < abs_value(s))) || needs_exact(VQ_TRY(as_f64(yh.value())), sizes)) {
    return exact_answer(s + yh);
  }
  Val y = s + yh;
  y = cancellation_guard(VQ_TRY(y.result()), make_tuple({s.value(), yh.value()}));
  // Terms that cancel beyond the guard, or that it takes for the 0 of their
  // rounding, are worked out again from the exact inputs, as wide as they
  // need.
  if (!y.ok()) return recomputable_refusal(y.error()) ? exact_answer(y) : y.result();
  if (VQ_TRY(is_true(y == zero)) && !VQ_TRY(is_true(abs_value(s) + abs_value(yh) == zero))) return exact_answer(y);
  // Early on the free motion nearly cancels the constant (y grows from 0 as
  // t^2/(2a)): unless the guard took the sum for 0, or the bound of the
  // double sum's error (the free motion's rounding, that of 1/c carried
  // through it, and the sum's own) settles its shown digits, the sum is
  // taken again, from the series where its bound settles the digits, wide
  // otherwise.
  const double shown_y = VQ_TRY(as_f64(y.value()));
  const double size_s = std::fabs(VQ_TRY(as_f64(s.value())));
  const double carried = size_s * (1.0 + sizes.at_value + sizes.alpha * sizes.at_slope);
  if (!VQ_TRY(is_true(y == zero)) && cancels(y, abs_value(s) + abs_value(yh)) &&
      !digits_settled(shown_y, sizes.rounding + carried + std::fabs(shown_y))) {
    const Val terms = abs_value(s) + abs_value(yh);
    const std::optional<double> series = step_series(a, b, c, t);
    // (A sum below 1e-30 of its terms is taken for 0, below.)
    if (series && std::fabs(*series) >= 1e-30 * VQ_TRY(as_f64(VQ_TRY(terms.result())))) {
      y = *series;
    } else {
      y = at_extended_precision([&] {
        const Val S = Val(1) / typed_extended(c);
        return S + free_motion_extended(a, b, c, -S, 0, t);
      });
      // A sum below 1e-30 of its terms is taken for 0, as the guard takes
      // a double sum below 1e-13 of its terms for the doubles' rounding.
      if (VQ_TRY(is_true(abs_value(y) < Val(1e-30) * terms))) y = 0.0;
    }
  }
  // y - 1/c is the free motion, within the rounding of its terms.
  const double free_motion = VQ_TRY(as_f64(yh.value())), rounding = 0x1p-46 * sizes.terms;
  const int side = std::fabs(free_motion) > rounding ? (free_motion > 0 ? 1 : -1) : 0;
  return shown(y, std::fabs(free_motion) + rounding, side);
}

PyResult ode_impulse_response(PyValue a, PyValue b, PyValue c, PyValue t) {
  VQ_TRY(require_finite_inputs({a, b, c, t}));
  const Val zero = 0;
  if (VQ_TRY(is_true(Val(a) == zero)) || VQ_TRY(is_true(Val(t) < zero))) {
    return py_value_error("needs a != 0 and t >= 0");
  }
  const Val slope = Val(1.0) / a;
  SolutionSizes sizes;
  Val h = second_order_solution(a, b, c, make_float(0.0), VQ_TRY(slope.result()), t, &sizes);
  if (!h.ok() && !recomputable_refusal(h.error())) return h.result();
  // A step beyond the doubles (cosh or e^(alpha t) before what scales it
  // back) says nothing of h, one that left the normal doubles (1/a beyond
  // them, b/a or c/a beyond or below them) keeps few digits or none, and a
  // phase's rounding may cost shown digits (next to critical damping over a
  // long time): the response is worked out from the exact inputs, with the
  // exact 1/a.
  if (!h.ok() || sizes.range_left || needs_exact(VQ_TRY(as_f64(h.value())), sizes))
    h = recomputed_answer(wide_homogeneous(a, b, c, 0, Val(1) / typed_fraction(a), t), h);
  return result_dict({{"h", finite_result(h)}});
}

VQ_PROCEDURE_ROW(ode_step_response){
    .key = "ode_step_response",
    .inputs = {"a", "b", "c", "t"},
    .run = call_procedure<ode_step_response>,
};

VQ_PROCEDURE_ROW(ode_impulse_response){
    .key = "ode_impulse_response",
    .inputs = {"a", "b", "c", "t"},
    .run = call_procedure<ode_impulse_response>,
};

}  // namespace vq
