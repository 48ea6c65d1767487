#pragma once
// Exact rationals read from text: the Fraction literal ("3/6", "-1.25e2"),
// and the exact rational of a double's shortest decimal form, through which
// the expression readers take float literals (0.1 is 1/10, not the binary
// value nearest to it).
#include <optional>
#include <string_view>

#include "base/bignum.h"
#include "py/py.h"

namespace vq {

// The value of a ratio of digit strings or of a decimal number with optional
// exponent, after Unicode white space is trimmed and one sign taken; fails
// with ZeroDivision for a zero denominator, Unsupported "a decimal exponent
// beyond 100000" when exponent minus fraction digits leaves -100000..100000,
// and Value "Invalid literal for Fraction: {}" (the text's repr) otherwise.
PyResultOf<Rational> fraction_from_text(std::string_view text);

// The exact rational of x's shortest round-trip decimal digits (0.1 gives
// 1/10, 5e-324 gives 1/(2*10**323)); nothing for infinities and NaN.
std::optional<Rational> rational_from_float_repr(double x);

}  // namespace vq
