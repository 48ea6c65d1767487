// The math module: one-argument functions by name over the platform's double
// functions, with Python's domain checks, exact integer results for ceil,
// floor and trunc, and logarithms of integers too large for a double.
#include <cmath>
#include <array>
#include <optional>
#include <string>

#include "base/num.h"
#include "numeric/pymath.h"

namespace vq {

namespace {

// Scales the bit count in bigint_log when the name is log10: each factor of 2 in the integer adds
// this much.
constexpr double kLog10Of2 = 0.3010299956639812;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;

// Each enumerator needs a row in kMathNames, which makes it reachable by name, and a case in the
// switch of math_call, which computes it.
enum class MathFn {
  Ceil, Floor, Trunc, Sqrt, Exp, Expm1, Log, Log2, Log10, Log1p,
  Sin, Cos, Tan, Asin, Acos, Atan, Asinh, Tanh, Sinh, Cosh, Acosh, Atanh,
  Fabs, Erf, Erfc, Gamma, Lgamma, Radians, Degrees, Isnan, Isinf, Isfinite,
};

struct MathName {
  std::string_view name;
  MathFn fn;
};
// The size must equal the number of rows. If it were larger, the spare entries would hold an empty
// name and the first enumerator, so an empty name would be found as Ceil.
constexpr std::array<MathName, 32> kMathNames = {{
    {"ceil", MathFn::Ceil},   {"floor", MathFn::Floor},     {"trunc", MathFn::Trunc},
    {"sqrt", MathFn::Sqrt},   {"exp", MathFn::Exp},         {"expm1", MathFn::Expm1},
    {"log", MathFn::Log},     {"log2", MathFn::Log2},       {"log10", MathFn::Log10},
    {"log1p", MathFn::Log1p}, {"sin", MathFn::Sin},         {"cos", MathFn::Cos},
    {"tan", MathFn::Tan},     {"asin", MathFn::Asin},       {"acos", MathFn::Acos},
    {"atan", MathFn::Atan},   {"asinh", MathFn::Asinh},     {"tanh", MathFn::Tanh},
    {"sinh", MathFn::Sinh},   {"cosh", MathFn::Cosh},       {"acosh", MathFn::Acosh},
    {"atanh", MathFn::Atanh}, {"fabs", MathFn::Fabs},       {"erf", MathFn::Erf},
    {"erfc", MathFn::Erfc},   {"gamma", MathFn::Gamma},     {"lgamma", MathFn::Lgamma},
    {"radians", MathFn::Radians}, {"degrees", MathFn::Degrees}, {"isnan", MathFn::Isnan},
    {"isinf", MathFn::Isinf}, {"isfinite", MathFn::Isfinite},
}};

// Byte-for-byte lookup; the length test rejects most names before any compare.
std::optional<MathFn> find_math_fn(std::string_view name) {
  for (const MathName& m : kMathNames) {
    if (m.name.size() == name.size() && m.name == name) return m.fn;
  }
  return std::nullopt;
}

// These two tests work on the name because math_call handles big integers and fractions before it
// looks up the MathFn.
bool is_rounding_fn(std::string_view name) { return name == "ceil" || name == "floor" || name == "trunc"; }
bool is_log_fn(std::string_view name) { return name == "log" || name == "log2" || name == "log10"; }

// The logarithm a name asks for, log10 by the same kernel as for floats.
double log_by_name(std::string_view name, double u) {
  if (name == "log") return std::log(u);
  if (name == "log10") return log10_extended(u).first;
  // Any other name ends up here, so callers pass only names that is_log_fn accepts.
  return std::log2(u);
}

// The logarithm of an integer beyond the double range: x = u * 2**b with u in
// [1/2, 1] correctly rounded, so that only the logarithm of u is inexact.
PyResult bigint_log(std::string_view name, const BigInt& x) {
  if (x.sign() < 0) return math_domain_error();
  uint64_t b = x.bit_length();
  double u = ratio_to_double(x, BigInt::pow2(b));
  // A number just below a power of two rounds up to 1: 2**1100 - 1 has 1100 bits and gives u =
  // 1.0. Halving u and raising b to 1101 keeps the product u * 2**b and puts u back below 1.
  if (u == 1.0) {
    u = 0.5;
    b = b + 1;
  }
  // log(x) = log(u) + b * log(2) in whichever base was asked for, and c is that log(2). For log10
  // of 10**400, b is 1329, u is about 0.853, and -0.0689 + 400.0689 gives 400.
  double c = name == "log" ? std::log(2.0) : name == "log2" ? 1.0 : kLog10Of2;
  return make_float(log_by_name(name, u) + static_cast<double>(b) * c);
}

// Rounds in integer arithmetic, so no digit is lost through a double. The ceiling is the negated
// floor of the negated fraction: for 7/2, floor(-7/2) is -4, which gives 4. A name other than
// floor or ceil truncates.
PyResult fraction_rounding(std::string_view name, const Rational& q) {
  BigInt n = q.num();
  BigInt d = q.den();
  if (name == "floor") return make_integer(floor_div(n, d));
  if (name == "ceil") return make_integer(-floor_div(-n, d));
  return make_integer(trunc_div(n, d));
}

PyResult float_rounding(MathFn fn, double v) {
  // NaN and the infinities have no integer value, so they are turned away before rounding, each
  // with its own error.
  if (std::isnan(v)) return py_value_error("cannot convert float NaN to integer");
  if (std::isinf(v)) return py_overflow();
  double r = fn == MathFn::Ceil ? std::ceil(v) : fn == MathFn::Floor ? std::floor(v) : std::trunc(v);
  return int_from_float(r);
}

PyResult gamma_result(GammaOutcome g) {
  if (g.ok()) return make_float(g.value());
  if (g.error() == GammaFailure::Domain) return math_domain_error();
  return py_overflow();
}

// The caller has already computed r when the test is made; on a domain failure it is simply
// dropped. An infinite r is not checked here, so functions that can overflow go through
// math_float_result instead.
PyResult domain_or(bool domain_failure, double r) {
  if (domain_failure) return math_domain_error();
  return make_float(r);
}

}  // namespace

PyError math_domain_error() { return py_value_error("math domain error"); }

// Judges a result by its input: NaN or infinity from a finite argument is an error, while from a
// non-finite argument it is the answer. So exp(710) overflows, but exp(inf) returns inf.
PyResult math_float_result(double r, bool input_finite) {
  if (std::isnan(r)) {
    if (input_finite) return math_domain_error();
    return make_float(r);
  }
  if (std::isinf(r) && input_finite) return py_overflow();
  return make_float(r);
}

PyResult math_call(std::string_view name, const PyValue& x) {
  // Big integers and fractions are answered exactly before the conversion to double below, which
  // could overflow or round them.
  if (x.is(PyKind::BigInt)) {
    if (is_rounding_fn(name)) return x;
    // A big integer that still fits a double takes the ordinary float path further down.
    if (is_log_fn(name) && std::isinf(x.as_bigint().to_double())) return bigint_log(name, x.as_bigint());
  }
  if (x.is(PyKind::Fraction) && is_rounding_fn(name)) return fraction_rounding(name, x.as_fraction());

  // Conversion comes before the name lookup, so an argument that cannot become a double reports
  // that error even when the name is unknown too.
  double v = VQ_TRY(as_f64(x));
  std::optional<MathFn> fn = find_math_fn(name);
  if (!fn) return py_unsupported("math." + std::string(name));
  bool finite = std::isfinite(v);
  switch (*fn) {
    case MathFn::Ceil:
    case MathFn::Floor:
    case MathFn::Trunc:
      // Returns the integer itself, since v may already be rounded: 2**53 + 1 becomes 2**53 as a
      // double.
      if (x.is(PyKind::Int)) return x;
      return float_rounding(*fn, v);
    case MathFn::Sqrt: return domain_or(v < 0.0, std::sqrt(v));
    case MathFn::Exp: return math_float_result(std::exp(v), finite);
    case MathFn::Expm1: return math_float_result(std::expm1(v), finite);
    // Zero is refused along with negatives, because the library would return -infinity for it. NaN
    // compares false and passes through as NaN.
    case MathFn::Log: return domain_or(v <= 0.0, std::log(v));
    case MathFn::Log2: return domain_or(v <= 0.0, std::log2(v));
    case MathFn::Log10:
      if (v <= 0.0) return math_domain_error();
      return make_float(log10_extended(v).first);
    case MathFn::Log1p:
      if (v <= -1.0) return math_domain_error();
      return make_float(log1p_f64(v));
    // An infinite angle has no sine, cosine or tangent; a NaN argument is not a domain failure and
    // comes back as NaN.
    case MathFn::Sin: return domain_or(std::isinf(v), std::sin(v));
    case MathFn::Cos: return domain_or(std::isinf(v), std::cos(v));
    case MathFn::Tan: return domain_or(std::isinf(v), std::tan(v));
    // Written as "not within" so that NaN fails too.
    case MathFn::Asin: return domain_or(!(std::fabs(v) <= 1.0), std::asin(v));
    case MathFn::Acos: return domain_or(!(std::fabs(v) <= 1.0), std::acos(v));
    case MathFn::Atan: return make_float(std::atan(v));
    case MathFn::Asinh: return make_float(std::asinh(v));
    case MathFn::Tanh: return make_float(std::tanh(v));
    case MathFn::Sinh: return math_float_result(std::sinh(v), finite);
    case MathFn::Cosh: return math_float_result(std::cosh(v), finite);
    case MathFn::Acosh: return domain_or(v < 1.0, std::acosh(v));
    // The ends -1 and 1 are excluded as well, since the function is infinite there.
    case MathFn::Atanh: return domain_or(std::fabs(v) >= 1.0, std::atanh(v));
    case MathFn::Fabs: return make_float(std::fabs(v));
    case MathFn::Erf: return make_float(std::erf(v));
    case MathFn::Erfc: return make_float(std::erfc(v));
    case MathFn::Gamma: return gamma_result(math_gamma(v));
    case MathFn::Lgamma: return gamma_result(math_lgamma(v));
    case MathFn::Radians: return make_float(v * kRadiansPerDegree);
    case MathFn::Degrees: return make_float(v * kDegreesPerRadian);
    case MathFn::Isnan: return make_bool(std::isnan(v));
    case MathFn::Isinf: return make_bool(std::isinf(v));
    case MathFn::Isfinite: return make_bool(finite);
  }
  return py_unsupported("math." + std::string(name));
}

PyResult math_hypot(const PyValue& x, const PyValue& y) {
  double a = VQ_TRY(as_f64(x));
  double b = VQ_TRY(as_f64(y));
  // Magnitudes are taken first because the search for the maximum starts at 0 and would pass over
  // negative values.
  std::array<double, 2> values = {std::fabs(a), std::fabs(b)};
  double max = 0.0;
  bool any_nan = false;
  for (double v : values) {
    // NaN is recorded apart from the maximum, so scaled_hypot gets both facts: for (-3, nan) it
    // receives max = 3 and any_nan = true.
    if (std::isnan(v)) {
      any_nan = true;
    } else if (v > max) {
      max = v;
    }
  }
  return make_float(scaled_hypot(values, max, any_nan));
}

// Calls a Python function with one float and reads its result as a double; mp_findroot samples its
// function this way. An error from the call or from the conversion is passed on to the caller.
PyResultOf<double> call_f64(const PyValue& f, double x) {
  if (!f.is(PyKind::Function)) return py_type_error("object is not callable");
  PyValue arg = make_float(x);
  // The argument span points at the local arg, which stays alive until the call returns.
  PyValue result = VQ_TRY(call_value(f, PyArgs(&arg, 1)));
  return as_f64(result);
}

}  // namespace vq
