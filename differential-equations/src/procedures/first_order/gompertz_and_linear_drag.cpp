// Two closed forms: Gompertz growth y = K exp(ln(y0/K) e^(-r t)), and a
// body falling with drag proportional to its speed, v = mg/c + (v0 - mg/c)
// e^(-c t/m).
#include <array>
#include <cmath>
#include <optional>

#include "procedures.h"
#include "procedures/exact_sign.h"
#include "procedures/extended.h"
#include "procedures/first_order/relaxation.h"
#include "procedures/near_limit.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "py/compare.h"
#include "py/convert.h"

namespace vq {
namespace {

// y = K e^(ln(y0/K) e^(-rt)) in doubles, for y0 other than K: the value or
// the refusal of y beyond the doubles.
Val gompertz_in_doubles(const Val& y0, const Val& r, const Val& K, const Val& t, bool below) {
  // ln(y0/K) without forming a quotient that may underflow (y0 = 5e-324).
  const Val L = log_ratio(y0, K);
  const Val E1 = checked_exp(-r * t);
  // An e^(-rt) beyond the doubles drives ln(y/K) = ln(y0/K) e^(-rt) beyond
  // them: y is below every double for y0 < K, and beyond them for y0 > K.
  if (!E1.ok() && recomputable_refusal(E1.error())) return below ? Val(0.0) : E1;
  const Val E2 = checked_exp(L * E1);
  // An exponential below the normal doubles has lost digits that a large K
  // brings back into the answer: the product is then taken in parts.
  if (E2.ok() && !normal_double(E2)) return exp_times(K, L * E1);
  // One beyond them may be scaled back inside by a small K (y0/K beyond the
  // doubles), and a product K e^(L e^(-rt)) beyond them by rounding alone
  // may lie inside them (y0 the largest double): y = y0 e^(L (e^(-rt) - 1))
  // where e^(-rt) lies within a factor two of 1, whose expm1 keeps the r t
  // that e^(-rt) rounds away next to 1, else K e^(L e^(-rt)), each product
  // taken in parts.
  const Val y = K * E2;
  const bool beyond = E2.ok() ? y.ok() && std::isinf(VQ_TRY(as_f64(y.value()))) : recomputable_refusal(E2.error());
  if (beyond) {
    const bool next_to_one = VQ_TRY(within_factor_two(E1));
    return next_to_one ? exp_times(y0, L * math_fn("expm1", -r * t)) : exp_times(K, L * E1);
  }
  return y;
}

// The rate and the time are not restricted: a negative rate moves y away
// from K.
PyResult gompertz_growth(PyValue y0_, PyValue r_, PyValue K_, PyValue t_) {
  VQ_TRY(require_finite_inputs({y0_, r_, K_, t_}));
  const Val y0 = y0_, r = r_, K = K_, t = t_;
  if (VQ_TRY(is_true(y0 <= 0)) || VQ_TRY(is_true(K <= 0))) return py_value_error("needs y0 > 0 and K > 0");
  // y0 = K is the equilibrium: y stays K at every time, also where e^(-rt)
  // lies beyond the doubles. y0 and K are compared as typed: two that read
  // as one double may have been typed apart.
  const int side = VQ_TRY(typed_order(y0_, K_));
  if (side == 0) return result_dict({{"y", at_start(finite_result(K), t_, y0_)}});
  const Val y = gompertz_in_doubles(y0, r, K, t, side < 0);
  // y0 next to K read as doubles keeps few digits of ln(y0/K), which a
  // growing e^(-rt) carries into y (y0 = 100.000001, K = 100, t = -20 moved
  // its seventh digit), as does an input among the subnormals: where what
  // the doubles' reading may move reaches the digits shown, or y left the
  // normal doubles, y is worked out wide from the typed inputs, beyond the
  // doubles refused as the doubles refuse it.
  const bool held = reading_holds(
      [](const auto& y0, const auto& r, const auto& K, const auto& t) {
        return K * exp_of(log_ratio_of(y0, K) * exp_of(-(r * t)));
      },
      y0_, r_, K_, t_);
  // y keeps the digits that tell it from K and from y0, from the inputs as
  // typed: moving away from K beyond y0 (y0 = 1000.000000001 above K = 1000
  // grows to 1000.000000002 by t = 3 with r = -0.3, which 12 digits would
  // write as K, below y0), or towards K so nearly that twelve digits would
  // write it as K.
  // The typed values are formed only where the answer needs them: for y
  // worked out wide, or for y within twelve digits of K or y0.
  if (held) {
    // y/K - 1 is about ln(y0/K) e^(-rt), which below 1e-45 writes y alike
    // with K.
    const double K_value = VQ_TRY(as_f64(K_)), y0_value = VQ_TRY(as_f64(y0_));
    const double r_value = VQ_TRY(as_f64(r_)), t_value = VQ_TRY(as_f64(t_));
    const double drift =
        (std::fabs(std::log(y0_value) - std::log(K_value)) + 1e-15) * std::exp(-(r_value * t_value));
    // y lies on y0's side of K, and for r t > 0 on K's side of y0.
    const int from_start = side_of(y0_value, K_value);
    const double rt = r_value * t_value;
    const int moved = rt > 0 ? -from_start : rt < 0 ? from_start : 0;
    if (const std::optional<Val> shown =
            told_apart_by_doubles(y, {{K_value, drift <= 1e-45, from_start}, {y0_value, false, moved}}))
      return result_dict({{"y", at_start(*shown, t_, y0_)}});
    // Then from the typed inputs: K by its digits and y - K = K
    // expm1(ln(y0/K) e^(-rt)) as a bounded double, ln(y0/K) from the exact
    // y0 - K where the two lie within a factor two; or for a y that has
    // barely left y0, y0 by its digits and y - y0 = y0 expm1(ln(y0/K)
    // expm1(-rt)).
    const SmallQuotient start = SmallQuotient::of(y0_), limit = SmallQuotient::of(K_);
    const SmallQuotient rt_small = SmallQuotient::of(r_) * SmallQuotient::of(t_);
    if (start.ok && limit.ok && rt_small.ok) {
      const Bounded K_near = limit.bounded(), y0_near = start.bounded();
      const Bounded ratio = y0_near / K_near;
      const Bounded log_ratio = ratio.value >= 0.5 && ratio.value <= 2.0
                                    ? log1p_of(difference_of(start, limit) / K_near)
                                    : log_of(ratio);
      const Bounded minus_rt = -rt_small.bounded();
      const Val plain = finite_result(y);
      if (const std::optional<NearLimit> near =
              NearLimit::beside(start, limit, K_near * expm1_of(log_ratio * exp_of(minus_rt))))
        if (const std::optional<Val> shown = near->value_shown(plain))
          return result_dict({{"y", at_start(*shown, t_, y0_)}});
      if (const std::optional<NearLimit> near =
              NearLimit::beside(limit, start, y0_near * expm1_of(log_ratio * expm1_of(minus_rt))))
        if (const std::optional<Val> shown = near->value_shown(plain))
          return result_dict({{"y", at_start(*shown, t_, y0_)}});
    }
  }
  const std::array<Rational, 4> typed = VQ_TRY(typed_values(y0_, K_, r_, t_));
  const Rational &start = typed[0], &limit = typed[1], rt = typed[2] * typed[3];
  const auto exact_y = [&] {
    const wide::Wide exponent = wide::log_ratio(start, limit) * wide::function(mpfr_exp, -wide::Wide(rt));
    return wide::Wide(limit) * wide::function(mpfr_exp, exponent);
  };
  const auto apart = [&](const Val& value) {
    return told_apart_output(finite_result(value), {limit, start}, [&] {
      const wide::WideBitsScope width(320);
      return wide::wide_digits(exact_y());
    });
  };
  if (!held)
    return result_dict({{"y", at_start(apart(recomputed_answer(mpfr_get_d(exact_y().raw(), MPFR_RNDN), y)), t_, y0_)}});
  return result_dict({{"y", at_start(apart(y), t_, y0_)}});
}

PyResult linear_drag_velocity(PyValue m_, PyValue c_, PyValue g_, PyValue v0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({m_, c_, g_, v0_, t_}));
  const Val m = m_, c = c_, g = g_, v0 = v0_, t = t_;
  if (VQ_TRY(is_true(m <= 0)) || VQ_TRY(is_true(c <= 0))) return py_value_error("needs m > 0 and c > 0");
  const Val vt = m * g / c;
  const Val D = v0 - vt;
  // An e^(-ct/m) beyond the doubles is no answer yet: v0 next to (or at) the
  // terminal velocity keeps v inside them.
  const Val E = checked_exp(-c * t / m);
  const Val v = vt + D * E;
  // A velocity next to 0 (an upward start slowing down before it turns), v0
  // next to the terminal velocity while e^(-c t/m) grows back in time, or a
  // value that left the normal doubles (m g below them, an e^(-c t/m) beyond
  // or below them that a large v0 - vt still weighs, c t below them): v = v0
  // e^(-x) + vt (1 - e^(-x)) of the inputs as typed, which keeps the x = c t/m
  // that e^(-x) rounds away, as wide as its terms' cancellation needs.
  const bool falls = VQ_TRY(is_true(g != 0)), moves = falls || VQ_TRY(is_true(v0 != 0));
  const bool lost = !E.ok() ? recomputable_refusal(E.error())
                            : cancels(v, abs_value(vt) + abs_value(D * E)) ||
                                  cancels(D, abs_value(v0) + abs_value(vt)) ||
                                  (falls && (!normal_double(m * g) || !normal_double(vt))) || !normal_double(E) ||
                                  (VQ_TRY(is_true(t != 0)) && !normal_double(c * t)) ||
                                  (moves && !normal_double(v));
  if (lost) {
    // A difference v0 - vt of a normal size that e^(-ct/m) takes beyond the
    // doubles is beyond them whatever vt: the doubles tell it at once.
    const Val y = -c * t / m;
    if (!E.ok() && wide::surely_beyond(VQ_TRY(as_f64(VQ_TRY(D.result()))), VQ_TRY(as_f64(VQ_TRY(y.result())))))
      return E.error();
    const PyResultOf<Rational> M = typed_rational(m), C = typed_rational(c),
                                   G = typed_rational(g), V0 = typed_rational(v0),
                                   T = typed_rational(t);
    if (!M || !C || !G || !V0 || !T) return not_finite_error();
    const Rational terminal = *M * *G / *C, x = *C * *T / *M;
    const std::optional<double> wide =
        wide::settled_sum([&] { return std::optional<wide::Sum>(wide::relaxation(*V0, terminal, x)); });
    const RelaxedShown shown =
        relaxed_shown(recomputed_answer(wide, E.ok() ? v : E), wide::float_result(wide::Wide(terminal)), *V0, terminal, x);
    return result_dict({{"v", at_start(shown.value, t_, v0_)}, {"v_terminal", shown.limit}});
  }
  // v beside the terminal velocity and the start keeps the digits that tell
  // it from them, from the inputs as typed, and so does v_t beside them.
  const RelaxedShown shown =
      VQ_TRY(relaxed_shown(v, vt, VQ_TRY(as_f64(v0_)), transient_bound(D, v0, vt, E),
                           VQ_TRY(as_f64(VQ_TRY((c * t / m).result()))),
                           [](const auto& M, const auto& C, const auto& G, const auto& V0, const auto& T) {
                             return std::array{V0, M * G / C, C * T / M};
                           },
                           m_, c_, g_, v0_, t_));
  return result_dict({{"v", at_start(shown.value, t_, v0_)}, {"v_terminal", shown.limit}});
}

}  // namespace

VQ_PROCEDURE_ROW(gompertz_growth){
    .key = "gompertz_growth",
    .inputs = {"y0", "r", "K", "t"},
    .run = call_procedure<gompertz_growth>,
};

VQ_PROCEDURE_ROW(linear_drag_velocity){
    .key = "linear_drag_velocity",
    .inputs = {"m", "c", "g", "v0", "t"},
    .run = call_procedure<linear_drag_velocity>,
};

}  // namespace vq
