#pragma once
// The value that relaxes from a start towards a limit, start e^-x + limit
// (1 - e^-x), as the first-order closed forms of that shape work it out from
// their inputs as typed where the doubles cannot: Newton's cooling, the linear
// equation with constant forcing, the mixing tank, linear drag and the
// logistic denominator. MPFR comes with it (wide_number.h): only those
// procedures include it.
#include <cmath>
#include <optional>
#include <string>

#include "engine/typed_numbers.h"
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
  return times(limit, Wide(1L)) + times(start - limit, function(mpfr_exp, minus_x));
}

// The digits of start e^-x + limit (1 - e^-x) (wide_digits), at a width
// that leaves them above the rounding of its terms, however far those
// cancel (up to the widest width); nothing where even that leaves them.
inline std::optional<std::string> relaxation_digits(const Rational& start, const Rational& limit, const Rational& x) {
  for (mpfr_prec_t bits = 320; bits <= kWidestWidth; bits *= 2) {
    const WideBitsScope width(bits);
    const Sum s = relaxation(start, limit, x);
    // 45 digits take some 150 bits above the terms' rounding at the width.
    Wide floor = s.terms;
    mpfr_mul_2si(floor.raw(), floor.raw(), -static_cast<long>(bits) + 160, MPFR_RNDN);
    if (s.terms.sign() == 0 || mpfr_cmpabs(s.value.raw(), floor.raw()) > 0) return wide_digits(s.value);
  }
  return std::nullopt;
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
struct RelaxedShown {
  Val value, limit;
};
inline RelaxedShown relaxed_shown(const Val& value, const Val& limit_value, const Rational& start,
                                  const Rational& limit, const Rational& x) {
  std::optional<std::optional<std::string>> digits;
  const auto exact = [&]() -> std::optional<std::string> {
    if (!digits) digits = wide::relaxation_digits(start, limit, x);
    return *digits;
  };
  RelaxedShown out{told_apart_output(finite_result(value), {limit, start}, exact), finite_result(limit_value)};
  // The limit beside the start, and beside the value where the two lie
  // within twelve digits.
  const auto limit_digits = [&] { return std::optional<std::string>(rational_digits(limit)); };
  const PyResultOf<double> v = out.value.ok() ? as_f64(out.value.value()) : PyResultOf<double>(0.0);
  const PyResultOf<double> l = out.limit.ok() ? as_f64(out.limit.value()) : PyResultOf<double>(0.0);
  std::optional<Rational> value_exact;
  if (out.value.ok() && out.limit.ok() && v.ok() && l.ok() && within_twelve_digits(*v, *l))
    if (const std::optional<std::string> d = exact()) value_exact = typed_text_value(*d);
  out.limit = value_exact ? told_apart_output(out.limit, {*value_exact, start}, limit_digits)
                          : told_apart_output(out.limit, {start}, limit_digits);
  return out;
}

}  // namespace vq
