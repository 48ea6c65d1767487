// The cmath module: complex functions of one argument with the formulas of
// Python's cmath for finite arguments. Infinite and NaN parts are refused
// rather than given the special values of C99 Annex G, and results that
// overflow from a finite argument are errors.
#include <cmath>
#include <array>
#include <optional>
#include <string>

#include "base/num.h"
#include "numeric/pymath.h"

namespace vq {

namespace {

// A quarter of the largest double: beyond it squares and sums of the parts
// would overflow, so the inverse functions and the logarithm scale first.
constexpr double kLarge = 4.4942328371557893e307;
// ln(kLarge): beyond it exp, cosh and sinh split off a factor e.
constexpr double kLogLarge = 708.3964185322641;
// The square root of kLarge. Past it cmath_atanh avoids squaring the parts.
constexpr double kSqrtLarge = 6.703903964971298e153;
// The square root of kTiny: the square of anything smaller is no longer a normal double.
constexpr double kSqrtTiny = 1.4916681462400413e-154;
// The smallest normal double.
constexpr double kTiny = 2.2250738585072014e-308;
constexpr double kE = 2.718281828459045;
constexpr double kLn2 = 0.6931471805599453;
// ln 4. For large |z| the inverse functions approach ln(2|z|), and the code takes the logarithm of
// |z|/2 to stay finite, which leaves a factor of 4 to add back.
constexpr double kTwoLn2 = 1.3862943611198906;
// Undoes the scaling by 2**53 that cmath_log applies to subnormal parts.
constexpr double kFiftyThreeLn2 = 36.7368005696771;
constexpr double kLn10 = 2.302585092994046;
constexpr double kHalfPi = 1.5707963267948966;

using CResult = PyResultOf<ComplexPair>;

bool finite_parts(double re, double im) { return std::isfinite(re) && std::isfinite(im); }

PyError refusal(std::string_view kernel) {
  return py_unsupported("cmath." + std::string(kernel) + " of an infinite or nan argument");
}

// Meant for results from finite arguments, where an infinity can only come from overflow. A NaN
// part is passed on unchanged.
CResult overflow_checked(ComplexPair r) {
  if (std::isinf(r.re) || std::isinf(r.im)) return py_overflow();
  return r;
}

// (u, v) -> (v, -u): multiplication by -i, which turns the hyperbolic
// kernels at i*z back into the circular functions at z.
CResult times_minus_i(CResult r) {
  // An error keeps the wording of the hyperbolic kernel, so sin of an infinite argument is
  // reported under the name sinh.
  if (!r.ok()) return r;
  return ComplexPair{r->im, -r->re};
}

CResult cmath_exp(double a, double b) {
  if (!finite_parts(a, b)) return refusal("exp");
  ComplexPair r;
  if (a > kLogLarge) {
    // The cosine or sine multiplies before the factor e does, so a result that fits is not lost to
    // an intermediate overflow. At a = 710, b = pi/4, exp(a) is about 2.2e308 and overflows, yet
    // both parts are about 1.6e308 and come out finite.
    double l = std::exp(a - 1.0);
    r = {std::cos(b) * l * kE, std::sin(b) * l * kE};
  } else {
    double l = std::exp(a);
    r = {std::cos(b) * l, std::sin(b) * l};
  }
  return overflow_checked(r);
}

enum class CmathFn {
  Exp, Log, Log10, Sqrt, Sin, Cos, Tan, Asin, Acos, Atan,
  Sinh, Cosh, Tanh, Asinh, Acosh, Atanh, Phase, Polar, Isnan, Isfinite,
};
struct CmathName {
  std::string_view name;
  CmathFn fn;
};
constexpr std::array<CmathName, 20> kCmathNames = {{
    {"exp", CmathFn::Exp},     {"log", CmathFn::Log},     {"log10", CmathFn::Log10},
    {"sqrt", CmathFn::Sqrt},   {"sin", CmathFn::Sin},     {"cos", CmathFn::Cos},
    {"tan", CmathFn::Tan},     {"asin", CmathFn::Asin},   {"acos", CmathFn::Acos},
    {"atan", CmathFn::Atan},   {"sinh", CmathFn::Sinh},   {"cosh", CmathFn::Cosh},
    {"tanh", CmathFn::Tanh},   {"asinh", CmathFn::Asinh}, {"acosh", CmathFn::Acosh},
    {"atanh", CmathFn::Atanh}, {"phase", CmathFn::Phase}, {"polar", CmathFn::Polar},
    {"isnan", CmathFn::Isnan}, {"isfinite", CmathFn::Isfinite},
}};

std::optional<CmathFn> find_cmath_fn(std::string_view name) {
  for (const CmathName& c : kCmathNames) {
    if (c.name.size() == name.size() && c.name == name) return c.fn;
  }
  return std::nullopt;
}

// Covers the functions with a complex result. Phase, Polar, Isnan and Isfinite are answered in
// cmath_call before it gets here, and would reach the error at the end.
CResult cmath_dispatch(CmathFn fn, double a, double b) {
  switch (fn) {
    case CmathFn::Exp: return cmath_exp(a, b);
    case CmathFn::Log: return cmath_log(a, b);
    case CmathFn::Log10: {
      ComplexPair r = VQ_TRY(cmath_log(a, b));
      // Dividing by the real number ln 10 scales both parts, the angle included.
      return ComplexPair{r.re / kLn10, r.im / kLn10};
    }
    case CmathFn::Sqrt: return cmath_sqrt(a, b);
    case CmathFn::Sinh: return cmath_sinh(a, b);
    case CmathFn::Cosh: return cmath_cosh(a, b);
    case CmathFn::Tanh: return cmath_tanh(a, b);
    case CmathFn::Asinh: return cmath_asinh(a, b);
    case CmathFn::Acosh: return cmath_acosh(a, b);
    case CmathFn::Atanh: return cmath_atanh(a, b);
    case CmathFn::Acos: return cmath_acos(a, b);
    // cos z = cosh(iz); sin z = -i sinh(iz); the same for tan, asin, atan.
    case CmathFn::Cos: return cmath_cosh(-b, a);
    // The kernel at (-b, a) gives (-sinh b cos a, cosh b sin a), and the turn by -i makes that
    // (cosh b sin a, sinh b cos a), which is sin z.
    case CmathFn::Sin: return times_minus_i(cmath_sinh(-b, a));
    case CmathFn::Tan: return times_minus_i(cmath_tanh(-b, a));
    case CmathFn::Asin: return times_minus_i(cmath_asinh(-b, a));
    case CmathFn::Atan: return times_minus_i(cmath_atanh(-b, a));
    default: break;
  }
  return py_other_error("cmath: not a complex-valued function");
}

}  // namespace

PyResult cmath_call(std::string_view name, const PyValue& x) {
  std::optional<CmathFn> fn = find_cmath_fn(name);
  if (!fn) return py_unsupported("cmath." + std::string(name));
  std::optional<ComplexPair> z = as_complex(x);
  if (!z) return py_type_error("unsupported operand for " + std::string(name));
  double a = z->re;
  double b = z->im;
  // These four accept infinite and NaN parts, so they are handled before the dispatch, whose
  // kernels refuse them.
  switch (*fn) {
    case CmathFn::Phase: return make_float(std::atan2(b, a));
    case CmathFn::Polar: {
      // Only the modulus can fail, by overflow from finite parts. An infinite argument gives an
      // infinite modulus with a defined angle.
      double r = VQ_TRY(cmath_abs(a, b));
      return make_tuple({make_float(r), make_float(std::atan2(b, a))});
    }
    case CmathFn::Isnan: return make_bool(std::isnan(a) || std::isnan(b));
    case CmathFn::Isfinite: return make_bool(finite_parts(a, b));
    default: break;
  }
  ComplexPair r = VQ_TRY(cmath_dispatch(*fn, a, b));
  return make_complex(r.re, r.im);
}

// Computes s = sqrt((|a| + |z|) / 2) and d = |b| / (2s), then places them by the sign of a. For
// 3+4i, s = 2 and d = 1 give 2+1i; for -3+4i the same pair swaps to 1+2i.
PyResultOf<ComplexPair> cmath_sqrt(double a, double b) {
  if (!finite_parts(a, b)) return refusal("sqrt");
  // Zero has to leave early because s would be 0 and d would be 0/0. Returning b keeps the sign of
  // a zero imaginary part.
  if (a == 0.0 && b == 0.0) return ComplexPair{0.0, b};
  double x = std::fabs(a);
  double y = std::fabs(b);
  double s;
  if (x < kTiny && y < kTiny) {
    // Subnormal parts lose bits in the sum: scale up by 2**53 (exact) and the
    // root back by 2**-27 (also exact; 53 is odd, so the root keeps a
    // half-power the hypot absorbs).
    double xs = std::ldexp(x, 53);
    // sqrt(2**53) * 2**-27 is 2**-0.5, which supplies the division by 2 under the root in the
    // formula for s.
    s = std::ldexp(std::sqrt(xs + std::hypot(xs, std::ldexp(y, 53))), -27);
  } else {
    // Dividing by 8 keeps x + hypot(x, y) finite for the largest parts.
    double x8 = x / 8.0;
    // The factor 2 outside turns the 1/8 under the root into the 1/2 of the formula.
    s = 2.0 * std::sqrt(x8 + std::hypot(x8, y / 8.0));
  }
  // Follows from 2sd = |b|. Computing d from |z| - |a| instead would cancel when b is small.
  double d = y / (2.0 * s);
  if (a >= 0.0) return ComplexPair{s, std::copysign(d, b)};
  // For a negative a the imaginary part is the large one and takes the sign of b, even of a zero:
  // -4 with b = -0.0 gives -2i.
  return ComplexPair{d, std::copysign(s, b)};
}

PyResultOf<ComplexPair> cmath_log(double a, double b) {
  if (!finite_parts(a, b)) return refusal("log");
  double x = std::fabs(a);
  double y = std::fabs(b);
  double re;
  if (x > kLarge || y > kLarge) {
    // Halving both parts keeps hypot finite, and ln 2 restores the modulus.
    re = std::log(std::hypot(x / 2.0, y / 2.0)) + kLn2;
  } else if (x < kTiny && y < kTiny) {
    // The test for zero can sit in this branch because two zero parts always land here.
    if (x == 0.0 && y == 0.0) return math_domain_error();
    re = std::log(std::hypot(std::ldexp(x, 53), std::ldexp(y, 53))) - kFiftyThreeLn2;
  } else {
    double h = std::hypot(x, y);
    if (0.71 <= h && h <= 1.73) {
      // Near the unit circle log(h) loses the small difference from 1;
      // log1p of h*h - 1, formed without cancellation, keeps it.
      double m = std::fmax(x, y);
      double n = std::fmin(x, y);
      // h*h - 1 is n*n + (m+1)(m-1), and halving the logarithm undoes the square. For 0.6+0.8i it
      // is 0.36 + 1.8 * -0.2, which is 0 up to rounding, as it should be for modulus 1.
      re = log1p_f64(n * n + (m + 1.0) * (m - 1.0)) / 2.0;
    } else {
      re = std::log(h);
    }
  }
  return ComplexPair{re, std::atan2(b, a)};
}

PyResultOf<ComplexPair> cmath_cosh(double a, double b) {
  if (!finite_parts(a, b)) return refusal("cosh");
  ComplexPair r;
  if (std::fabs(a) > kLogLarge) {
    // Moves a one step toward zero. At this size cosh and sinh grow by a factor e per unit to
    // double precision, so kE makes up for the step after the cosine or sine has shrunk the
    // product.
    double c = a - std::copysign(1.0, a);
    r = {std::cosh(c) * std::cos(b) * kE, std::sinh(c) * std::sin(b) * kE};
  } else {
    r = {std::cosh(a) * std::cos(b), std::sinh(a) * std::sin(b)};
  }
  return overflow_checked(r);
}

PyResultOf<ComplexPair> cmath_sinh(double a, double b) {
  if (!finite_parts(a, b)) return refusal("sinh");
  ComplexPair r;
  if (std::fabs(a) > kLogLarge) {
    // The same step toward zero as in cmath_cosh, with the roles of sinh and cosh exchanged.
    double c = a - std::copysign(1.0, a);
    r = {std::sinh(c) * std::cos(b) * kE, std::cosh(c) * std::sin(b) * kE};
  } else {
    r = {std::sinh(a) * std::cos(b), std::cosh(a) * std::sin(b)};
  }
  return overflow_checked(r);
}

PyResultOf<ComplexPair> cmath_tanh(double a, double b) {
  if (!finite_parts(a, b)) return refusal("tanh");
  if (std::fabs(a) > kLogLarge) {
    // Here the exponential underflows, so the imaginary part is a zero that carries the sign of
    // sin(b) * cos(b). The general formula would need cosh(a), which overflows a little further
    // out.
    return ComplexPair{std::copysign(1.0, a), 4.0 * std::sin(b) * std::cos(b) * std::exp(-2.0 * std::fabs(a))};
  }
  double tx = std::tanh(a);
  double ty = std::tan(b);
  // The square of 1/cosh(a) equals 1 - tanh(a)**2 without the cancellation that the subtraction
  // suffers once tanh(a) is close to 1.
  double cx = 1.0 / std::cosh(a);
  double txty = tx * ty;
  double denom = 1.0 + txty * txty;
  return ComplexPair{tx * (1.0 + ty * ty) / denom, ty / denom * cx * cx};
}

PyResultOf<ComplexPair> cmath_acos(double a, double b) {
  if (!finite_parts(a, b)) return refusal("acos");
  if (std::fabs(a) > kLarge || std::fabs(b) > kLarge) {
    double l = std::log(std::hypot(a / 2.0, b / 2.0)) + kTwoLn2;
    // The imaginary part has the sign opposite to b, and |b| keeps the angle between 0 and pi.
    return ComplexPair{std::atan2(std::fabs(b), a), std::copysign(l, -b)};
  }
  // The roots of 1 - z and 1 + z. Negating b as well as a preserves the sign of a zero imaginary
  // part, which picks the side of the branch cut. At z = 0 both are 1 and the real part is 2 *
  // atan2(1, 1) = pi/2.
  ComplexPair s1 = VQ_TRY(cmath_sqrt(1.0 - a, -b));
  ComplexPair s2 = VQ_TRY(cmath_sqrt(1.0 + a, b));
  return ComplexPair{2.0 * std::atan2(s1.re, s2.re), std::asinh(s2.re * s1.im - s2.im * s1.re)};
}

PyResultOf<ComplexPair> cmath_acosh(double a, double b) {
  if (!finite_parts(a, b)) return refusal("acosh");
  if (std::fabs(a) > kLarge || std::fabs(b) > kLarge) {
    return ComplexPair{std::log(std::hypot(a / 2.0, b / 2.0)) + kTwoLn2, std::atan2(b, a)};
  }
  // The roots of z - 1 and z + 1. For z = 0 with b = +0.0 they are i and 1, giving a real part of
  // 0 and an imaginary part of pi/2; b = -0.0 gives -pi/2.
  ComplexPair s1 = VQ_TRY(cmath_sqrt(a - 1.0, b));
  ComplexPair s2 = VQ_TRY(cmath_sqrt(a + 1.0, b));
  return ComplexPair{std::asinh(s1.re * s2.re + s1.im * s2.im), 2.0 * std::atan2(s1.im, s2.re)};
}

PyResultOf<ComplexPair> cmath_asinh(double a, double b) {
  if (!finite_parts(a, b)) return refusal("asinh");
  if (std::fabs(a) > kLarge || std::fabs(b) > kLarge) {
    double l = std::log(std::hypot(a / 2.0, b / 2.0)) + kTwoLn2;
    // Taking |a| in the angle keeps the imaginary part within pi/2 of zero, while the real part
    // takes the sign of a.
    return ComplexPair{std::copysign(l, a), std::atan2(b, std::fabs(a))};
  }
  // The roots of 1 - iz and 1 + iz. Their product is sqrt(1 + z*z), whose real part serves as the
  // second argument of atan2 below.
  ComplexPair s1 = VQ_TRY(cmath_sqrt(1.0 + b, -a));
  ComplexPair s2 = VQ_TRY(cmath_sqrt(1.0 - b, a));
  return ComplexPair{std::asinh(s1.re * s2.im - s2.re * s1.im), std::atan2(b, s1.re * s2.re - s1.im * s2.im)};
}

PyResultOf<ComplexPair> cmath_atanh(double a, double b) {
  if (!finite_parts(a, b)) return refusal("atanh");
  // The function is odd: work in the right half-plane.
  if (a < 0.0) {
    // The recursion goes one level deep, since -a is positive. Both parts are negated going in and
    // coming out.
    ComplexPair r = VQ_TRY(cmath_atanh(-a, -b));
    return ComplexPair{-r.re, -r.im};
  }
  double y = std::fabs(b);
  if (a > kSqrtLarge || y > kSqrtLarge) {
    double h = std::hypot(a / 2.0, b / 2.0);
    // For large |z| the real part tends to a / |z|**2. With h = |z|/2 this is a/4/h/h, and
    // dividing twice avoids forming the square, which could overflow.
    return ComplexPair{a / 4.0 / h / h, std::copysign(kHalfPi, b)};
  }
  // At a = 1 the general formula divides by y*y, which is subnormal or zero for such a small y.
  // The real part is taken as half of ln(|2 + iy| / y) instead.
  if (a == 1.0 && y < kSqrtTiny) {
    if (b == 0.0) return math_domain_error();
    return ComplexPair{-std::log(std::sqrt(y) / std::sqrt(std::hypot(y, 2.0))),
                       std::copysign(std::fabs(std::atan2(2.0, -y) / 2.0), b)};
  }
  double one_minus = 1.0 - a;
  // For a = 0.5, b = 0 this is log1p(2 / 0.25) / 4 = ln(9) / 4, about 0.549.
  return ComplexPair{log1p_f64(4.0 * a / (one_minus * one_minus + y * y)) / 4.0,
                     -std::atan2(-2.0 * b, one_minus * (1.0 + a) - y * y) / 2.0};
}

PyResultOf<double> cmath_abs(double a, double b) {
  if (std::isinf(a) || std::isinf(b)) return HUGE_VAL;
  if (std::isnan(a) || std::isnan(b)) return std::nan("");
  std::array<double, 2> values = {std::fabs(a), std::fabs(b)};
  double r = scaled_hypot(values, std::fmax(values[0], values[1]), false);
  // Both parts are finite by now, so an infinite modulus can only be an overflow, as for 1e308 and
  // 1.7e308.
  if (std::isinf(r)) return py_overflow();
  return r;
}

}  // namespace vq
