// The logistic equation P' = r P (1 - P/K): the population at a time, the
// inflection point, and the equilibria under constant harvesting.
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "numeric/pymath.h"
#include "procedures.h"
#include "procedures/exact_sign.h"
#include "procedures/extended.h"
#include "procedures/first_order/first_order.h"
#include "procedures/first_order/relaxation.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "procedures/wide_number.h"
#include "py/convert.h"
#include "py/pyfmt.h"

namespace vq {
namespace {

// A solution from above K came down from infinity: before its pole, at t* =
// ln(1 - K/P0)/r, it has no value. The pole is written with the digits that
// tell it from the time t asked for.
PyError before_the_pole(const wide::Wide& P0, const wide::Wide& r, const wide::Wide& K, const PyValue& t) {
  const wide::Wide pole = wide::function(mpfr_log1p, -(K / P0)) / r;
  const std::optional<double> near = wide::nearest_double(pole);
  const std::string text = near && std::isfinite(*near) && *near != 0 ? text_apart_from_input(*near, t)
                                                                      : wide::general_text(pole);
  return py_value_error("the requested time lies before the pole of the solution at t = " + text +
                        ", outside the solution's domain");
}

// numerator / Q from the denominator's sum `make` gives at each width, as
// wide as the terms of Q need to settle it; `sign` is Q's sign at the last
// width. A Q beyond every range gives 0; one at or below 0 (a time at or
// before a pole) is given back for its sign alone.
template <class Make>
std::optional<double> settled_quotient(const Rational& numerator, int& sign, Make make) {
  return wide::settled_sum([&]() -> std::optional<wide::Sum> {
    const std::optional<wide::Sum> q = make();
    if (!q) return q;
    sign = q->value.sign();
    if (sign > 0 && !mpfr_number_p(q->value.raw())) return wide::Sum{};
    if (sign <= 0) return q;
    // The quotient and the sizes of its terms are those of Q times
    // numerator / Q^2 > 0: it settles where Q does.
    const wide::Wide value = wide::Wide(numerator) / q->value;
    return wide::Sum{value, value * (q->terms / q->value)};
  });
}

// P as the answer shows it beside K, which it approaches, and beside P0:
// finite_result's twelve digits where they tell it from both, else the
// digits of K P0 / (P0 + (K - P0) e^(-r t)) of the inputs as typed that do
// (P0 = 999.999999999, K = 1000 is at 999.99999999998 when t = 8, not 1000),
// decided on the doubles first. The errors of `P`.
Val logistic_shown(const Val& P, double transient, const PyValue& P0_, const PyValue& r_, const PyValue& K_,
                   const PyValue& t_) {
  const Val shown = finite_result(P);
  const PyResultOf<double> K_value = as_f64(K_), P0_value = as_f64(P0_);
  if (!K_value || !P0_value) return shown;
  // K - P is K (K - P0) e^(-rt) over the denominator: `transient`, a bound
  // of its share of K, below 1e-45 writes P alike with K.
  // P lies on P0's side of K, and for t > 0 on K's side of P0 (r > 0).
  const PyResultOf<double> t_value = as_f64(t_);
  const int from_start = side_of(*P0_value, *K_value);
  const int moved = !t_value ? 0 : *t_value > 0 ? -from_start : *t_value < 0 ? from_start : 0;
  if (const std::optional<Val> fast =
          told_apart_by_doubles(P, {{*K_value, transient <= 1e-45, from_start}, {*P0_value, false, moved}}))
    return *fast;
  // Then from the typed inputs: K by its digits and P - K = -K (K - P0)
  // e^(-rt) / (P0 + (K - P0) e^(-rt)) as a bounded double, K - P0 exact; or
  // for a P that has barely left P0, P0 by its digits and P - P0 = -P0 (K -
  // P0) expm1(-rt) / (P0 + (K - P0) e^(-rt)).
  {
    const SmallQuotient start = SmallQuotient::of(P0_), capacity = SmallQuotient::of(K_);
    const SmallQuotient rt = SmallQuotient::of(r_) * SmallQuotient::of(t_);
    if (start.ok && capacity.ok && rt.ok) {
      const Bounded gap = difference_of(capacity, start), minus_rt = -rt.bounded();
      const Bounded decay = exp_of(minus_rt);
      const Bounded denominator = start.bounded() + gap * decay;
      if (const std::optional<NearLimit> near =
              NearLimit::beside(start, capacity, -(capacity.bounded() * gap * decay / denominator)))
        if (const std::optional<Val> told = near->value_shown(shown)) return *told;
      if (const std::optional<NearLimit> near =
              NearLimit::beside(capacity, start, -(start.bounded() * gap * expm1_of(minus_rt) / denominator)))
        if (const std::optional<Val> told = near->value_shown(shown)) return *told;
    }
  }
  const PyResultOf<std::array<Rational, 4>> typed = typed_values(P0_, r_, K_, t_);
  if (!typed) return shown;
  const Rational &start = typed.value()[0], &rate = typed.value()[1], &capacity = typed.value()[2],
                 &time = typed.value()[3];
  return told_apart_output(shown, {capacity, start}, [&] {
    return wide::relaxation_digits_of(capacity, start, rate * time, [&](const wide::Wide& q) -> std::optional<wide::Wide> {
      if (q.sign() <= 0) return std::nullopt;
      return wide::Wide(capacity * start) / q;
    });
  });
}

// P = K P0 / (P0 + (K - P0) e^(-r t)). With P0 > K and a negative t the
// denominator passes zero at the pole of the solution; a time at or before
// the pole is refused.
PyResult logistic_value(PyValue P0_, PyValue r_, PyValue K_, PyValue t_) {
  VQ_TRY(require_finite_inputs({P0_, r_, K_, t_}));
  const Val P0 = P0_, r = r_, K = K_, t = t_;
  if (VQ_TRY(is_true(P0 <= 0)) || VQ_TRY(is_true(K <= 0)) || VQ_TRY(is_true(r <= 0))) {
    return py_value_error("needs P0 > 0, K > 0 and r > 0");
  }
  const Val n = K * P0;
  const Val d = K - P0;
  // An e^(-rt) beyond the doubles is no answer yet: P is K for P0 = K, and
  // below every double (0.0) or before the pole where P0 lies below or
  // above K, unless P0 next to K keeps it inside them.
  const Val e = checked_exp(-r * t);
  const Val q = P0 + d * e;
  const Val P = n / q;
  // Next to the pole the two terms of the denominator cancel; a product, the
  // exponential or the quotient that left the normal doubles has lost its
  // digits (K P0 beyond the range, an e^(-rt) beyond it or below it that K
  // far above P0 still weighs). There the denominator K e^(-rt) - P0
  // expm1(-rt), which keeps the rt that e^(-rt) rounds away, and P are
  // formed from the inputs as typed, as wide as the denominator's terms need.
  // So, too, where P0 next to K leaves d the digits the two do not share,
  // whose reading a growing e^(-rt) (a negative t) carries into the
  // denominator, as in the linear equation.
  const bool difference_weighs =
      cancels(d, abs_value(K) + abs_value(P0)) &&
      cancels(q, abs_value(P0) + (abs_value(K) + abs_value(P0)) * abs_value(e));
  const bool lost = !e.ok() ? recomputable_refusal(e.error())
                            : cancels(q, abs_value(P0) + abs_value(d * e)) || !normal_double(n) ||
                                  !normal_double(e) || !normal_double(q) || !normal_double(P) || difference_weighs;
  if (lost) {
    const PyResultOf<Rational> P0q = typed_rational(P0), rq = typed_rational(r),
                                   Kq = typed_rational(K), tq = typed_rational(t);
    if (!P0q || !rq || !Kq || !tq) return not_finite_error();
    // An e^(-rt) beyond the doubles that a K - P0 of a normal size weighs
    // tells the answer at once: a denominator P0 + (K - P0) e^(-rt) far
    // below 0, at a time before the pole of a solution from above K, or P
    // below every double.
    if (!e.ok()) {
      const double dv = VQ_TRY(as_f64(VQ_TRY(d.result()))), y = VQ_TRY(as_f64(VQ_TRY((-r * t).result())));
      const double ln_P0 = std::log(VQ_TRY(as_f64(P0_))), ln_K = std::log(VQ_TRY(as_f64(K_)));
      if (dv < 0 && wide::surely_beyond(dv, y - ln_P0 + 709.8)) {
        return before_the_pole(wide::Wide(*P0q), wide::Wide(*rq), wide::Wide(*Kq), t_);
      }
      if (dv > 0 && wide::surely_beyond(dv, y - ln_K - ln_P0 - 35.8))
        return result_dict({{"P", finite_result(Val(0.0))}});
      // P0 = K is the equilibrium, K at every time.
      if (dv == 0) return result_dict({{"P", finite_result(K)}});
    }
    int sign = 1;
    const Rational x = *rq * *tq;
    const std::optional<double> wide = settled_quotient(
        *Kq * *P0q, sign, [&] { return std::optional<wide::Sum>(wide::relaxation(*Kq, *P0q, x)); });
    // A denominator whose terms cancel beyond every width has no sign to
    // tell the pole by.
    const bool settled = !(wide && std::isnan(*wide));
    if (settled && sign <= 0) return before_the_pole(wide::Wide(*P0q), wide::Wide(*rq), wide::Wide(*Kq), t_);
    const Val shown = logistic_shown(recomputed_answer(wide, e.ok() ? P : e), std::nan(""), P0_, r_, K_, t_);
    return result_dict({{"P", at_start(shown, t_, P0_)}});
  }
  if (VQ_TRY(is_true(q < 0))) {
    return before_the_pole(wide::Wide(*typed_rational(P0)), wide::Wide(*typed_rational(r)),
                           wide::Wide(*typed_rational(K)), t_);
  }
  const double share = transient_bound(d, K, P0, e) / std::fabs(VQ_TRY(as_f64(VQ_TRY(q.result()))));
  return result_dict({{"P", at_start(logistic_shown(P, share, P0_, r_, K_, t_), t_, P0_)}});
}

PyResult logistic_inflection(PyValue P0_, PyValue r_, PyValue K_) {
  VQ_TRY(require_finite_inputs({P0_, r_, K_}));
  const Val P0 = P0_, r = r_, K = K_;
  // 0 < P0 < K/2, the last as typed (K - 2 P0 > 0): P0 = 0.34999999999999999
  // reads as the double 0.35, half of K = 0.7.
  if (!VQ_TRY(is_true(Val(0) < r)) || !VQ_TRY(is_true(Val(0) < K)) || !VQ_TRY(is_true(Val(0) < P0)) ||
      VQ_TRY(typed_sign([](const auto& P0, const auto& K) { return K - 2 * P0; }, P0_, K_))
              .sign <= 0) {
    return py_value_error("needs r > 0, K > 0 and 0 < P0 < K/2 (the inflection lies ahead)");
  }
  // P0 next to K/2 read as a double keeps few digits of K - 2 P0 (P0 =
  // 0.3499999 against K = 0.7 moves the eleventh digit of t*): where what
  // the doubles' reading may move reaches the digits shown, t* is the
  // logarithm of the typed ratio (K - P0)/P0, worked out wide.
  const bool held = reading_holds(
      [](const auto& P0, const auto& r, const auto& K) {
        const Bounded b = K / P0 - 1;
        const bool near_half = b.value >= 0.5 && b.value <= 2.0;
        return (near_half ? log1p_of((K - 2 * P0) / P0) : log_ratio_of(K - P0, P0)) / r;
      },
      P0_, r_, K_);
  Val t_star;
  if (held) {
    const Val a = K / P0;
    const Val b = a - 1;
    // P0 next to K/2 makes b round next to 1, whose logarithm keeps few
    // digits; there ln b is log1p of (K - 2 P0)/P0, whose difference is exact.
    // A P0 so far below K that K/P0 is beyond the doubles (1e-320 against
    // 0.01) leaves ln b = ln((K - P0)/P0), which is far inside them, to the
    // logarithms of the two.
    const bool near_half = VQ_TRY(within_factor_two(b));
    const bool beyond = !std::isfinite(VQ_TRY(as_f64(VQ_TRY(a.result()))));
    const Val ln_b = near_half ? math_fn("log1p", (K - Val(2) * P0) / P0)
                     : beyond  ? log_ratio(K - P0, P0)
                               : math_fn("log", b);
    t_star = ln_b / r;
  } else {
    const auto [start, capacity, rate] = VQ_TRY(typed_values(P0_, K_, r_));
    t_star = wide::float_result(wide::log_ratio(capacity - start, start) / wide::Wide(rate));
  }
  // r K beyond the doubles while its quarter is not: r times K/4, which is
  // the same product wherever neither leaves the normal doubles.
  Val max_rate = r * K / 4;
  if (!std::isfinite(VQ_TRY(as_f64(VQ_TRY(max_rate.result()))))) max_rate = r * (K / 4);
  return result_dict({{"t_inflection", finite_result(t_star)},
                      {"P_inflection", finite_result(K / 2)},
                      {"max_rate", finite_result(max_rate)}});
}

// Roots of r y (1 - y/K) = H below, at and above the maximum sustainable
// yield rK/4.
PyResult logistic_harvesting(PyValue r_, PyValue K_, PyValue H_) {
  VQ_TRY(require_finite_inputs({r_, K_, H_}));
  const Val r = r_, K = K_, H = H_;
  if (VQ_TRY(is_true(r <= 0)) || VQ_TRY(is_true(K <= 0)) || VQ_TRY(is_true(H < 0))) {
    return py_value_error("needs r > 0, K > 0 and H >= 0");
  }
  // 4H - rK of the inputs as typed, exactly: which side of the maximum
  // sustainable yield the harvest lies on is theirs (r = 1.1, K = 50, H = 13.75
  // is at it, whose doubles put rK/4 a unit above H), and the radicand 1 -
  // 4H/(rK) of two nearly equal roots keeps its digits.
  const Val rK = typed_fraction(r) * typed_fraction(K);
  const Val excess = typed_fraction(H) * 4 - rK;
  // r K beyond the doubles while its quarter is not, a quarter below the
  // normal doubles, or one of a subnormal input (whose double is short of the
  // digits typed), is taken from the exact product.
  const bool subnormal = any_subnormal({r_, K_, H_});
  Val Hc = r * K / 4;
  if (!full_precision(Hc) || subnormal) Hc = float_value(rK / 4);
  if (VQ_TRY(is_true(Val(0) < excess))) {
    // Written with the digits that tell it from H, which exceeds it: those
    // of the typed r K/4 itself, which the doubles may round onto H.
    const std::string yield = text_apart_from_input(VQ_TRY(typed_rational(rK / 4)), H_);
    return py_value_error("no equilibrium: the harvest exceeds the maximum sustainable yield rK/4 = " + yield +
                          " (collapse)");
  }
  if (VQ_TRY(is_true(excess == 0))) {
    return result_dict({{"y_high", finite_result(K / 2)},
                        {"y_low", finite_result(K / 2)},
                        {"H_critical", finite_result(Hc)},
                        {"stability_high", make_str("semi-stable")},
                        {"stability_low", make_str("semi-stable")}});
  }
  const Val m = K / 2;
  const Val s = exact_sqrt(-excess / rK);
  Val y_hi = m * (Val(1) + s);
  // Half of a subnormal K has lost its last bit.
  if (!normal_double(y_hi) || subnormal) y_hi = float_value(typed_fraction(K) / 2 * (1 + exact_fraction(s)));
  // The lower root from the product of the roots, H K / r, with the unrounded
  // upper one: a small harvest keeps its digits instead of cancelling in
  // m (1 - s). Where H K or r y_hi left the normal doubles the quotient is
  // taken exactly.
  Val y_lo = H * K / (r * y_hi);
  if ((VQ_TRY(is_true(H != 0)) && !normal_double(H * K)) || !normal_double(r * y_hi) || subnormal) {
    y_lo = float_value(typed_fraction(H) * typed_fraction(K) / (typed_fraction(r) * exact_fraction(y_hi)));
  }
  // Two equilibria close together, and a harvest close to the largest, keep
  // the digits that tell them apart: rK/4 lies above H here, and its digits
  // are those of the typed product's quarter, rounded once.
  const double high = VQ_TRY(as_f64(VQ_TRY(y_hi.result()))), low = VQ_TRY(as_f64(VQ_TRY(y_lo.result())));
  Val largest_shown = finite_result(Hc);
  if (near_any(largest_shown, {VQ_TRY(as_f64(H_))})) {
    const Rational harvest = VQ_TRY(typed_rational(H_)), largest = VQ_TRY(typed_rational(rK / 4));
    largest_shown = told_apart_output(largest_shown, {harvest},
                                      [&] { return std::optional<std::string>(rational_digits(largest)); });
  }
  return result_dict({{"y_high", finite_result_apart(y_hi, {{low, 1}})},
                      {"y_low", finite_result_apart(y_lo, {{high, -1}})},
                      {"H_critical", largest_shown},
                      {"stability_high", make_str("stable")},
                      {"stability_low", make_str("unstable")}});
}

}  // namespace

PyResult check_logistic_value(PyValue P0_, PyValue r_, PyValue K_, PyValue t_) {
  const Val P0 = P0_, r = r_, K = K_, t = t_;
  // K/P0 - 1 as (K - P0)/P0: with P0 next to K the quotient K/P0 rounds
  // next to 1 and the difference keeps few digits, which e^(-rt) then
  // magnifies (P0 = 999.9999999, K = 1000, t = -30 refused a right answer).
  const Val B = (K - P0) / P0;
  const Val E = checked_exp(-r * t);
  const Val S = Val(1) + B * E;
  const Val P = K / S;
  // Where 1 + B e^(-rt) cancels, or a value left the normal doubles (the
  // exponential beyond them too), the denominator is formed from the exact
  // inputs, as wide as its terms need.
  const bool difference_weighs =
      cancels(K - P0, abs_value(K) + abs_value(P0)) &&
      cancels(S, Val(1) + ((abs_value(K) + abs_value(P0)) / abs_value(P0)) * abs_value(E));
  const bool lost = !E.ok() ? recomputable_refusal(E.error())
                            : cancels(S, Val(1) + abs_value(B * E)) || !full_precision(B) || !normal_double(E) ||
                                  !normal_double(S) || !normal_double(P) || difference_weighs;
  if (lost) {
    // For B >= 0 the two terms of 1 + B e^(-rt) add; for B in (-1, 0) the
    // form K/P0 + B expm1(-rt) keeps the rt that e^(-rt) rounds away.
    using namespace wide;
    const PyResultOf<Rational> P0q = typed_rational(P0), Kq = typed_rational(K), rq = typed_rational(r),
                                   tq = typed_rational(t);
    if (!P0q || !Kq || !rq || !tq) return not_finite_error();
    const Rational Bq = (*Kq - *P0q) / *P0q;
    // P0 = K leaves K at every time; an e^(-rt) beyond the doubles that a B
    // of a normal size weighs leaves P below every double.
    if (Bq.is_zero()) return result_dict({{"P", finite_result(K)}});
    if (!E.ok() && Bq.sign() > 0) {
      const double Bv = VQ_TRY(as_f64(VQ_TRY(B.result()))), y = VQ_TRY(as_f64(VQ_TRY((-r * t).result())));
      if (wide::surely_beyond(Bv, y - std::log(VQ_TRY(as_f64(K_))) - 35.8))
        return result_dict({{"P", finite_result(Val(0.0))}});
    }
    int sign = 1;
    const std::optional<double> wide = settled_quotient(*Kq, sign, [&]() -> std::optional<Sum> {
      const Wide x = -Wide(*rq * *tq);
      if (Bq.sign() > 0) return term(Wide(1L)) + term(Wide(Bq) * function(mpfr_exp, x));
      return term(Wide(*Kq / *P0q)) + term(Wide(Bq) * function(mpfr_expm1, x));
    });
    if (sign <= 0 && !(wide && std::isnan(*wide))) return not_finite_error();
    return result_dict({{"P", finite_result(recomputed_answer(wide, E.ok() ? P : E))}});
  }
  return result_dict({{"P", finite_result(P)}});
}

VQ_PROCEDURE_ROW(logistic_value){
    .key = "logistic_value",
    .inputs = {"P0", "r", "K", "t"},
    .run = call_procedure<logistic_value>,
    .check = CheckVariant::CheckDict,
    .check_dict = call_procedure<check_logistic_value>,
};

VQ_PROCEDURE_ROW(logistic_inflection){
    .key = "logistic_inflection",
    .inputs = {"P0", "r", "K"},
    .run = call_procedure<logistic_inflection>,
};

VQ_PROCEDURE_ROW(logistic_harvesting){
    .key = "logistic_harvesting",
    .inputs = {"r", "K", "H"},
    .run = call_procedure<logistic_harvesting>,
};

}  // namespace vq
