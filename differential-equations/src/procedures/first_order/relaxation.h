#pragma once
// The value that relaxes from a start towards a limit, start e^-x + limit
// (1 - e^-x), as the first-order closed forms of that shape work it out from
// their inputs as typed where the doubles cannot: Newton's cooling, the linear
// equation with constant forcing, the mixing tank, linear drag and the
// logistic denominator. MPFR comes with it (wide_number.h): only those
// procedures include it.
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "engine/typed_numbers.h"
#include "procedures/exact_sign.h"
#include "procedures/near_limit.h"
#include "procedures/typed_inputs.h"
#include "procedures/wide_number.h"

namespace vq::wide {

// start e^-x + limit (1 - e^-x) at the width of the Wide numbers, as the sum
// of two terms whose sizes tell settled_sum how far they cancel. For |x| < 1
// it is start e^-x - limit expm1(-x), which keeps the x that e^-x rounds
// away next to 1 (1e-60 of a limit of 1e177 is 1e117, while e^-x is 1 to
// every bit of the width); beyond, it is limit + (start - limit) e^-x with
// the exact difference, whose terms do not both grow with e^-x, so that a
// start next to the limit keeps its digits however far e^-x lies beyond the
// doubles. A term of a factor 0 is 0: a start equal to the limit is the
// limit at every x, also where e^-x lies beyond every range.
inline Sum relaxation(const Rational& start, const Rational& limit, const Rational& x) {
  const auto times = [](const Rational& factor, const Wide& e) {
    return factor.is_zero() ? Sum{} : term(Wide(factor) * e);
  };
  const Wide minus_x = -Wide(x);
  if (x.abs() < Rational(1))
    return times(start, function(mpfr_exp, minus_x)) + times(-limit, function(mpfr_expm1, minus_x));
  // A term (start - limit) e^-x far below the limit needs as many fewer
  // bits of e^-x as it lies below it: the sum keeps the width's digits.
  const Rational gap = start - limit;
  mpfr_prec_t bits = wide_bits();
  if (!limit.is_zero() && !gap.is_zero()) {
    const double below = std::log2(std::fabs(mpq_get_d(limit.raw()))) - std::log2(std::fabs(mpq_get_d(gap.raw()))) +
                         mpq_get_d(x.raw()) * 1.4426950408889634 - 8;
    if (std::isfinite(below) && below > 0)
      bits = std::max<mpfr_prec_t>(64, wide_bits() - static_cast<mpfr_prec_t>(std::min(below, 1e6)));
  }
  Wide decay;
  {
    const WideBitsScope narrower(bits);
    decay = function(mpfr_exp, minus_x);
  }
  return times(limit, Wide(1L)) + times(gap, decay);
}

// The digits (wide_digits) of finish(v), v = start e^-x + limit (1 - e^-x),
// at a width that leaves v's above the rounding of its terms, however far
// those cancel (settled_digits); nothing where even the widest leaves them,
// or finish (a Wide to an optional Wide) gives nothing.
template <class Finish>
std::optional<std::string> relaxation_digits_of(const Rational& start, const Rational& limit, const Rational& x,
                                                const Finish& finish) {
  return settled_digits([&] { return std::optional<Sum>(relaxation(start, limit, x)); }, finish);
}
// The digits of start e^-x + limit (1 - e^-x) itself.
inline std::optional<std::string> relaxation_digits(const Rational& start, const Rational& limit, const Rational& x) {
  return settled_digits([&] { return std::optional<Sum>(relaxation(start, limit, x)); });
}

// Whether limit + d e^y lies beyond the doubles, for an e^y beyond them
// and a limit inside them: |d| e^y is more than twice the largest double
// for a normal d (y as a double, an infinity for one beyond them). An
// answer the doubles tell at once, where the typed inputs would take a wide
// exponential to tell it; false where they cannot tell (d = 0 or
// subnormal, a y next to the edge).
inline bool surely_beyond(double d, double y) {
  return std::isfinite(d) && std::fabs(d) >= 2.2250738585072014e-308 && std::log(std::fabs(d)) + y > 710.5;
}

}  // namespace vq::wide

namespace vq {

// A value that relaxes from `start` towards `limit` (start e^-x + limit (1 -
// e^-x), as typed) and that limit, each as the answer shows it beside the
// other and beside the start: finite_result's twelve digits of
// the procedure's `value` and `limit_value`, or where those would write them
// alike or across, the digits of their exact values that tell them apart
// (told_apart_output): A0 = 19.99999999999 relaxes towards 20 through
// 19.999999999994, not 20. The errors of either.
using RelaxedShown = ValueAndLimit;
inline RelaxedShown relaxed_shown(const Val& value, const Val& limit_value, const Rational& start,
                                  const Rational& limit, const Rational& x) {
  return value_and_limit_shown(finite_result(value), finite_result(limit_value), limit, {start},
                               [&] { return wide::relaxation_digits(start, limit, x); });
}

// relaxed_shown decided on doubles first (told_apart_by_doubles): `start`
// and the unrounded value and limit, with `transient` a bound of the
// doubles' |value - limit|, which below 1e-45 of the limit writes the two
// alike, and `exponent` the x of e^-x. The value lies on its start's side
// of the limit, and for x > 0 on the limit's side of its start, where the
// doubles tell the start from the limit. Where they leave a side or a digit
// open, the exact start, limit and x come from `formula` (a generic lambda
// of the inputs as typed, giving the three as a std::array), first as
// 128-bit quotients beside bounded doubles (near_limit_shown), and where
// those leave them open too, as Rationals worked out wide: nearly every
// answer costs no more than its doubles. The errors of value or
// limit_value, or of the inputs' typed values.
template <class Formula, class... Inputs>
PyResultOf<RelaxedShown> relaxed_shown(const Val& value, const Val& limit_value, double start, double transient,
                                       double exponent, const Formula& formula, const Inputs&... inputs) {
  if (value.ok() && limit_value.ok() && value.value().is(PyKind::Float) && limit_value.value().is(PyKind::Float)) {
    const double x = value.value().as_float(), limit = limit_value.value().as_float();
    const bool alike = transient <= 1e-45 * std::fabs(limit);
    const int from_start = side_of(start, limit);
    const int moved = exponent > 0 ? -from_start : exponent < 0 ? from_start : 0;
    // |value - limit| is at least the doubles' |start - limit| e^-x less
    // their errors: beyond 1e-38 of the limit, forty exact digits tell the
    // two apart.
    const double floor =
        (std::fabs(start - limit) - 0x1p-44 * (std::fabs(start) + std::fabs(limit))) * std::exp(-exponent);
    const bool far = floor * (1 - 0x1p-20) > 1e-38 * std::fabs(limit);
    // The limit is looked at only where the value was decided: the exact
    // values show both or neither. Two that their counts still write alike
    // are left to the exact digits, unless they lie alike beyond forty.
    if (const std::optional<Val> shown_value =
            told_apart_by_doubles(value, {{limit, alike, from_start, false, far}, {start, false, moved}}))
      if (const std::optional<Val> shown_limit =
              told_apart_by_doubles(limit_value, {{start}, {x, alike, -from_start, false, far}}))
        if (alike || !written_alike(*shown_value, *shown_limit)) return RelaxedShown{*shown_value, *shown_limit};
  }
  {
    const auto [start_small, limit_small, x_small] = formula(SmallQuotient::of(inputs)...);
    if (std::optional<RelaxedShown> shown =
            near_limit_shown(value, limit_value, start_small, limit_small, x_small.bounded()))
      return std::move(*shown);
  }
  const auto typed = VQ_TRY(typed_values(inputs...));
  const auto [start_exact, limit_exact, x] = std::apply(formula, typed);
  return relaxed_shown(value, limit_value, start_exact, limit_exact, x);
}

// A bound of |d e| where d is the difference of two values a - b, worked
// out in doubles: their roundings reach d's digits where a and b nearly
// cancel. NaN where one is no number, which bounds nothing.
inline double transient_bound(const Val& d, const Val& a, const Val& b, const Val& e) {
  const auto number = [](const Val& v) {
    const PyResultOf<double> x = v.ok() ? as_f64(v.value()) : PyResultOf<double>(std::nan(""));
    return x.ok() ? *x : std::nan("");
  };
  return (std::fabs(number(d)) + 0x1p-46 * (std::fabs(number(a)) + std::fabs(number(b)))) * std::fabs(number(e));
}

}  // namespace vq
