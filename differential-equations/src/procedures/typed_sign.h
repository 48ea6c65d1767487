#pragma once
// Exact sign tests: the side of a boundary that a quantity formed from the
// inputs lies on, judged on the inputs as typed. A user who types 0.1 means
// 1/10, and a boundary such as a Courant number of 1 or a harvest of rK/4 is
// met by inputs like c = 3, dt = 0.1, dx = 0.3 whose doubles miss it by a unit
// in the last place. The quantity is formed in doubles first, with the sum of
// the sizes of its terms; only where its value lies within the rounding those
// terms and the inputs' own rounding can carry is it formed again exactly,
// from the typed values, so that ordinary requests keep their speed and a
// value 1e-15 off a boundary still lies on its own side.
#include <cmath>
#include <initializer_list>
#include <optional>

#include "base/bignum.h"
#include "procedures/toolkit.h"

namespace vq {

// The value of a number input as typed (typed_fraction's: a float as its
// shortest decimal, 0.1 is 1/10; an int, a big int or a Fraction as itself)
// as a Rational; nothing for a value that has none (NaN, an infinity, no
// number) or a failed one.
std::optional<Rational> typed_rational(const PyValue& x);
std::optional<Rational> typed_rational(const Val& x);

// Whether any of the numbers is a float among the subnormals: its double
// keeps fewer digits than were typed (5e-324 is read as 4.94e-324), so that a
// value formed from it in doubles is the double's, not the typed number's,
// and is formed from the typed values instead. Never fails.
bool any_subnormal(std::initializer_list<PyValue> values);

// The largest share of its terms' sizes that the rounding of a quantity
// formed in doubles may reach: every input within half a unit in the last
// place of its typed value, and a few hundred operations each rounding once,
// stay far below it.
inline constexpr double kTypedSignMargin = 0x1p-44;

// Whether a quantity formed in doubles as `value`, from terms whose sizes add
// up to `terms`, has the sign of the same quantity formed exactly from the
// typed inputs: it lies further from 0 than kTypedSignMargin of its terms,
// and both are finite with terms far above the subnormals (where a product
// may have lost its digits). Never fails.
inline bool sign_settled(double value, double terms) {
  return std::isfinite(value) && std::isfinite(terms) && terms >= 0x1p-900 &&
         std::fabs(value) > kTypedSignMargin * terms;
}

// -1, 0 or 1: the sign of a quantity that `value` forms in doubles from terms
// of sizes adding up to `terms`, where sign_settled says the doubles decide
// it, and otherwise the sign exact() gives: the same quantity formed from the
// typed inputs, as an optional<Rational> (nothing where an input has no
// typed value, which leaves the sign of the doubles).
template <class Exact>
int typed_sign(double value, double terms, Exact&& exact) {
  if (!sign_settled(value, terms)) {
    const std::optional<Rational> q = exact();
    if (q) return q->sign();
  }
  return value > 0 ? 1 : value < 0 ? -1 : 0;
}

}  // namespace vq
