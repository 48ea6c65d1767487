#pragma once
// The product of two number inputs as typed (h lambda, h k), exactly, in
// integers, and its rounding to a double: for the stability function and
// Euler's factor, whose values next to their zeros and poles need more
// digits than a product of doubles keeps, without the runtime's fractions.
#include <optional>

#include "base/bignum.h"
#include "py/py.h"

namespace vq {

// a b of the inputs as typed (the values typed_fraction gives: a float as its
// shortest decimal, an int as itself) as n / d, d a positive power of ten;
// false, leaving n and d unspecified, where either is not an int or a finite
// float, or is a float whose typed text said more than its shortest decimal.
bool typed_product(const PyValue& a, const PyValue& b, BigInt& n, BigInt& d);

// The double nearest to p / q (ties to even), q != 0, where that is 0 or a
// normal double, as the runtime's fractions round it; nothing where it is
// subnormal or beyond the doubles. Never fails.
std::optional<double> normal_ratio(mpz_srcptr p, mpz_srcptr q);

}  // namespace vq
