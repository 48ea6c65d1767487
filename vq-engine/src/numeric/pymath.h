#pragma once
// The engine's `math` and `cmath` modules in double precision: functions
// called by name on one value with Python's domain rules and messages, the
// gamma functions they share with the mpmath work-alike, the regularized
// incomplete gamma ratios, and the call of a function value at a double.
#include <string_view>

#include "py/py.h"
#include "py/convert.h"

namespace vq {

// math.<name>(x) for the 32 names of the module (ceil, floor, trunc give ints;
// isnan, isinf, isfinite bools; the rest floats). Fails with the conversion's
// error first, then Value "math domain error", Value "cannot convert float NaN
// to integer", Overflow, or Unsupported "math.<name>" for an unknown name.
PyResult math_call(std::string_view name, const PyValue& x);
// math.hypot(x, y) as a float, without intermediate overflow; fails only with
// the first conversion error.
PyResult math_hypot(const PyValue& x, const PyValue& y);

// Value "math domain error".
PyError math_domain_error();
// r as a float for exp, expm1, sinh and cosh: Value "math domain error" for a
// NaN from a finite input, Overflow for an infinity from a finite input.
PyResult math_float_result(double r, bool input_finite);

enum class GammaFailure { Domain, Overflow };
using GammaOutcome = BasicResult<double, GammaFailure>;
// Gamma(x); Domain at 0, the negative integers and -inf, Overflow when the
// value exceeds the double range. NaN and +inf give themselves.
GammaOutcome math_gamma(double x);
// ln|Gamma(x)|; Domain at the integers <= 0, Overflow for an infinite result.
// +-inf give +inf, NaN gives NaN.
GammaOutcome math_lgamma(double x);

// cmath.<name>(x) for the 20 names of the module (complex results; phase a
// float, polar a tuple of two floats, isnan and isfinite bools). Fails with
// Unsupported "cmath.<name>" for an unknown name (checked before the argument),
// Type "unsupported operand for <name>" for a non-number, Unsupported "cmath.<f>
// of an infinite or nan argument", Value "math domain error" or Overflow.
PyResult cmath_call(std::string_view name, const PyValue& x);

// The complex kernels of cmath at (re, im). Each fails with Unsupported
// "cmath.<kernel> of an infinite or nan argument" for a non-finite part.
// sqrt: principal root, the sign of im choosing the side of the cut.
PyResultOf<ComplexPair> cmath_sqrt(double re, double im);
// log: also Value "math domain error" at zero.
PyResultOf<ComplexPair> cmath_log(double re, double im);
// sinh, cosh: also Overflow when a part of the result is infinite.
PyResultOf<ComplexPair> cmath_sinh(double re, double im);
PyResultOf<ComplexPair> cmath_cosh(double re, double im);
// tanh: no overflow is possible.
PyResultOf<ComplexPair> cmath_tanh(double re, double im);
PyResultOf<ComplexPair> cmath_asinh(double re, double im);
PyResultOf<ComplexPair> cmath_acosh(double re, double im);
// atanh: also Value "math domain error" at +-1 exactly.
PyResultOf<ComplexPair> cmath_atanh(double re, double im);
PyResultOf<ComplexPair> cmath_acos(double re, double im);
// The modulus: +inf when a part is infinite (even beside NaN), NaN for a NaN
// part, Overflow when finite parts give an infinite modulus.
PyResultOf<double> cmath_abs(double re, double im);

// The regularized lower and upper incomplete gamma functions, P first.
struct GammaRatios {
  double p = 0.0;
  double q = 1.0;
};
// P(a, x) and Q(a, x) for a > 0: (0, 1) for x <= 0, (1, 0) for x = +inf.
// Never fails; bad arguments show up as NaN or infinite parts.
GammaRatios incomplete_gamma_pq(double a, double x);

// f(x) as a double for a function value f: the callee's own error or the
// error of as_f64 on its result; Type "object is not callable" for any other
// kind, without a call.
PyResultOf<double> call_f64(const PyValue& f, double x);

}  // namespace vq
