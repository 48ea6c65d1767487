#pragma once
// Evaluation of a model document's numeric expression trees over complex
// doubles, the complex kernels and the Lambert W function it rests on, and the
// rounding-error bounds and decimal magnitude estimates that tell a usable
// value from noise or from a value outside the double range.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/expr.h"
#include "py/convert.h"
#include "base/result.h"

namespace vq {

// The values of the names an expression may use; the evaluators only read it.
using NumValues = std::map<std::string, double, std::less<>>;

using NumEvalResult = BasicResult<ComplexPair, std::string>;
using LambertResult = BasicResult<double, std::string>;

// ---- Complex kernels: never fail; infinities and NaNs are values. ----

// a ** b: the real power for a real base and exponent when the base is
// positive or the exponent whole (0 to a fractional power: 0 above zero, +inf
// otherwise); 0 ** complex is 0 or NaN; everything else through the logarithm.
ComplexPair cx_pow(ComplexPair a, ComplexPair b);
// The principal logarithm; the real logarithm for a positive real, (-inf, 0) at zero.
ComplexPair cx_log(ComplexPair z);
// sin, cos, exp: the real function for a real argument.
ComplexPair cx_sin(ComplexPair z);
ComplexPair cx_cos(ComplexPair z);
ComplexPair cx_exp(ComplexPair z);
// arcsine and arccosine: the real function on [-1, 1], else through log(iz + sqrt(1 - z^2)).
ComplexPair cx_asin(ComplexPair z);
ComplexPair cx_acos(ComplexPair z);
// The modulus without intermediate overflow or underflow; an infinite part
// gives +inf even beside a NaN.
double cx_abs(ComplexPair z);

// The real Lambert W function on the principal or the lower branch; fails with
// "LambertW of NaN", "LambertW below -1/e has no real value", "the lower
// branch of LambertW is real only for -1/e <= x < 0" or "LambertW did not converge".
LambertResult lambert_w(double x, bool lower);

// The value of the tree with the names from `values`; fails with the first
// error met: "no value for {name}", "complex atan", "LambertW of a complex
// number", "{function} needs an argument" or a message of lambert_w.
NumEvalResult eval_numexpr(const NumExpr& e, const NumValues& values);

// ---- Error bounds and magnitude estimates. ----

// A value with a non-negative bound of its absolute rounding error.
struct BoundedValue {
  double re = 0.0;
  double im = 0.0;
  double err = 0.0;
};
using BoundedResult = BasicResult<BoundedValue, std::string>;

// The value as eval_numexpr computes it, with a first-order bound of its
// rounding error (+inf where the value may be a pole); fails with eval_numexpr's messages.
BoundedResult eval_numexpr_bounded(const NumExpr& e, const NumValues& values);
// log10 of the modulus when the value computes, finite and not zero; absent otherwise.
std::optional<double> log10_magnitude(const NumExpr& e, const NumValues& values);
// An estimate of log10 |value| that also reaches values beyond the double
// range (sums dominated by one term, products, powers, exp); absent when none is known.
std::optional<double> magnitude_estimate(const NumExpr& e, const NumValues& values);
// True when the value computes finitely and its bound is at most half its modulus (zero only with bound zero).
bool value_is_determined(const NumExpr& e, const NumValues& values);
// True when magnitude_estimate of the tree can be trusted.
bool estimate_is_sound(const NumExpr& e, const NumValues& values);
// +1 or -1: the sign of a value even when it cannot be computed; absent when unknown.
std::optional<int> sign_estimate(const NumExpr& e, const NumValues& values);
// True when a log1p node occurs anywhere in the tree.
bool contains_log1p(const NumExpr& e);

}  // namespace vq
