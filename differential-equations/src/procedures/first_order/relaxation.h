#pragma once
// The value that relaxes from a start towards a limit, start e^-x + limit
// (1 - e^-x), as the first-order closed forms of that shape work it out from
// their inputs as typed where the doubles cannot: Newton's cooling, the linear
// equation with constant forcing, the mixing tank, linear drag and the
// logistic denominator. MPFR comes with it (wide_number.h): only those
// procedures include it.
#include <cmath>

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
