// The mpmath function table: each name mapped to its row. The large functions
// go to the modules that own them; the rest are computed here in double
// precision, and stay in double precision even in extended mode.
#include <fmt/format.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/bignum.h"
#include "numeric/mpelem.h"
#include "numeric/mpmath.h"
#include "numeric/mpprec.h"
#include "numeric/polyroots.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/convert.h"
#include "numeric/pymath.h"
#include "numeric/pymp.h"
#include "numeric/pympf/arith.h"

namespace vq {

namespace {

using RowFn = PyResult (*)(std::string_view name, PyArgs args, PyKwargs kwargs);

PyError missing_argument(std::string_view name) { return py_type_error(fmt::format("{}() missing an argument", name)); }
PyError refused(std::string_view what) { return py_unsupported(fmt::format("mpmath.{}", what)); }

bool is_complex(const PyValue& v) { return v.is(PyKind::Complex); }

// ln, log: a negative argument has a complex logarithm, and zero of either
// sign is -inf rather than math's domain error. A base is not read.
PyResult row_log(std::string_view, PyArgs args, PyKwargs) {
  if (is_complex(args[0])) return cmath_call("log", args[0]);
  double x = VQ_TRY(as_f64(args[0]));
  if (x < 0) return cmath_call("log", make_float(x));
  if (x == 0) return make_float(-std::numeric_limits<double>::infinity());
  return math_call("log", make_float(x));
}

PyResult row_sqrt(std::string_view, PyArgs args, PyKwargs) {
  if (is_complex(args[0])) return cmath_call("sqrt", args[0]);
  double x = VQ_TRY(as_f64(args[0]));
  if (x < 0) return cmath_call("sqrt", make_float(x));
  return math_call("sqrt", make_float(x));
}

// exp, sin, cos, tan, sinh, cosh, tanh, atan, log10, log1p, expm1.
PyResult row_math(std::string_view name, PyArgs args, PyKwargs) {
  if (is_complex(args[0])) return cmath_call(name, args[0]);
  double x = VQ_TRY(as_f64(args[0]));
  return math_call(name, make_float(x));
}

// asin, acos: beyond [-1, 1] the answer is complex instead of a domain error.
PyResult row_arc(std::string_view name, PyArgs args, PyKwargs) {
  if (is_complex(args[0])) return cmath_call(name, args[0]);
  double x = VQ_TRY(as_f64(args[0]));
  if (std::fabs(x) > 1) return cmath_call(name, make_float(x));
  return math_call(name, make_float(x));
}

// fabs, ceil, floor: floats here, where math's ceil and floor give ints.
PyResult row_rounding(std::string_view name, PyArgs args, PyKwargs) {
  if (is_complex(args[0])) return cmath_call(name, args[0]);
  double x = VQ_TRY(as_f64(args[0]));
  if (name == "fabs") return make_float(std::fabs(x));
  if (name == "ceil") return make_float(std::ceil(x));
  return make_float(std::floor(x));
}

PyResult row_erf(std::string_view name, PyArgs args, PyKwargs) {
  double x = VQ_TRY(as_f64(args[0]));
  return make_float(name == "erf" ? std::erf(x) : std::erfc(x));
}

// sec, csc, cot: only an exact zero denominator is an error; a NaN one gives NaN.
PyResult row_reciprocal_trig(std::string_view name, PyArgs args, PyKwargs) {
  double x = VQ_TRY(as_f64(args[0]));
  double num = name == "cot" ? std::cos(x) : 1.0;
  double den = name == "sec" ? std::cos(x) : std::sin(x);
  if (den == 0) return py_zero_division();
  return make_float(num / den);
}

PyResult row_power(std::string_view name, PyArgs args, PyKwargs) {
  double x = VQ_TRY(as_f64(args[0]));
  if (args.size() < 2) return missing_argument(name);
  return py_pow(make_float(x), args[1]);
}

PyResult row_atan2(std::string_view name, PyArgs args, PyKwargs) {
  if (args.size() < 2) return missing_argument(name);
  return value_atan2(args[0], args[1]);
}

PyResult row_gamma(std::string_view, PyArgs args, PyKwargs) {
  double x = VQ_TRY(as_f64(args[0]));
  GammaOutcome g = math_gamma(x);
  if (!g.ok()) return mp_gamma_error();
  return make_float(g.value());
}

PyResult row_factorial(std::string_view, PyArgs args, PyKwargs) {
  double x = VQ_TRY(as_f64(args[0]));
  GammaOutcome g = math_gamma(x + 1);
  if (!g.ok()) return mp_factorial_error();
  return make_float(g.value());
}

// The sign of Gamma(v) as beta needs it: a failing Gamma counts as positive.
double gamma_sign(double v) {
  GammaOutcome g = math_gamma(v);
  if (!g.ok()) return 1.0;
  if (std::isnan(g.value())) return std::numeric_limits<double>::quiet_NaN();
  return g.value() < 0 ? -1.0 : 1.0;
}

// beta(a, b) through log-gamma, so that large arguments do not overflow on
// the way to a representable result.
PyResult row_beta(std::string_view name, PyArgs args, PyKwargs) {
  double a = VQ_TRY(as_f64(args[0]));
  if (args.size() < 2) return missing_argument(name);
  double b = VQ_TRY(as_f64(args[1]));
  double s = gamma_sign(a) * gamma_sign(b) * gamma_sign(a + b);
  double logs[3];
  const double at[3] = {a, b, a + b};
  for (int i = 0; i < 3; ++i) {
    GammaOutcome l = math_lgamma(at[i]);
    if (!l.ok()) return py_value_error("beta");
    logs[i] = l.value();
  }
  return make_float(s * std::exp(logs[0] + logs[1] - logs[2]));
}

PyResult row_zeta(std::string_view, PyArgs args, PyKwargs) {
  double s = VQ_TRY(as_f64(args[0]));
  return make_float(VQ_TRY(mp_zeta(s)));
}

// gammainc(z, a): the upper incomplete gamma function from a to infinity.
PyResult row_gammainc(std::string_view, PyArgs args, PyKwargs kwargs) {
  double z = VQ_TRY(as_f64(args[0]));
  double a = 0.0;
  if (args.size() >= 2) a = VQ_TRY(as_f64(args[1]));
  if (!(z > 0)) return refused("gammainc of an order <= 0");
  GammaRatios pq = incomplete_gamma_pq(z, a);
  // Whichever ratio is larger carries the accurate digits of the upper one.
  double regularized = pq.p < 0.5 ? 1 - pq.p : pq.q;
  std::optional<PyValue> flag = kwarg_lookup(kwargs, "regularized");
  if (flag && py_truthy(*flag)) return make_float(regularized);
  GammaOutcome g = math_gamma(z);
  if (!g.ok()) return py_overflow();
  return make_float(regularized * g.value());
}

PyResult row_besselj(std::string_view name, PyArgs args, PyKwargs) {
  double n = VQ_TRY(as_f64(args[0]));
  if (args.size() < 2) return missing_argument(name);
  double v = VQ_TRY(as_f64(args[1]));
  if (std::isnan(n) || n != std::trunc(n) || std::fabs(n) > 1000000) {
    return refused("besselj of a non-integer order");
  }
  return make_float(jn(static_cast<int>(n), v));
}

// Legendre P_n and Chebyshev T_n at v = p/q, exactly. The recurrences run on
// integers scaled by a power of the denominator so that no step needs a gcd:
// Z_i = P_i * (2q)**i (an integer, since 2**i P_i has integer coefficients) and
// U_i = T_i * q**i.
PyResult row_orthogonal(std::string_view name, PyArgs args, PyKwargs) {
  double n_f = VQ_TRY(as_f64(args[0]));
  if (!(n_f >= 0 && n_f <= 5000) || n_f != std::trunc(n_f)) return refused("orthogonal polynomial of this degree");
  if (args.size() < 2) return missing_argument(name);
  double v = VQ_TRY(as_f64(args[1]));
  Rational exact = VQ_TRY(float_as_integer_ratio(v));
  const uint64_t n = static_cast<uint64_t>(n_f);
  const BigInt p = exact.num();
  const BigInt q = exact.den();
  if (n == 0) return make_float(1.0);
  if (n == 1) return make_float(v);
  // For |v| > 1 both |P_n(v)| and |T_n(v)| are at least |v|**n, so a value
  // certainly beyond the double range needs no exact digits; the margin covers
  // the rounding of the logarithm.
  if (std::fabs(v) > 1 && static_cast<double>(n) * std::log2(std::fabs(v)) > 1100) {
    return make_float(std::numeric_limits<double>::quiet_NaN());
  }
  const bool legendre = name == "legendre";
  // The denominator of a double is a power of two, so the scale of one degree
  // step (2q for Legendre, q for Chebyshev) is 2**shift and scaling by its
  // square is a shift.
  const uint64_t shift = (q.bit_length() - 1) + (legendre ? 1 : 0);
  BigInt prev = BigInt(1);                    // degree 0
  BigInt cur = legendre ? p * BigInt(2) : p;  // degree 1, times the scale
  BigInt next;
  BigInt t;
  for (uint64_t i = 1; i < n; ++i) {
    mpz_mul(next.raw(), cur.raw(), p.raw());
    mpz_mul_2exp(t.raw(), prev.raw(), 2 * shift);
    if (legendre) {
      // Z_{i+1} = ((2i+1) * 2p * Z_i - i * (2q)**2 * Z_{i-1}) / (i+1), exactly divisible.
      mpz_mul_ui(next.raw(), next.raw(), 2 * (2 * i + 1));
      mpz_mul_ui(t.raw(), t.raw(), i);
      mpz_sub(next.raw(), next.raw(), t.raw());
      mpz_divexact_ui(next.raw(), next.raw(), i + 1);
    } else {
      // U_{i+1} = 2p U_i - q**2 U_{i-1}.
      mpz_mul_2exp(next.raw(), next.raw(), 1);
      mpz_sub(next.raw(), next.raw(), t.raw());
    }
    std::swap(prev, cur);
    std::swap(cur, next);
  }
  double r = ratio_to_double(cur, BigInt::pow2(shift * n));
  // A value beyond the double range has no double to stand for it.
  if (std::isinf(r)) return make_float(std::numeric_limits<double>::quiet_NaN());
  return make_float(r);
}

PyResult row_polyval(std::string_view name, PyArgs args, PyKwargs) {
  if (args.size() < 2) return missing_argument(name);
  double v = VQ_TRY(as_f64(args[1]));
  std::vector<PyValue> coefficients = VQ_TRY(iter_values(args[0]));
  double acc = 0.0;
  for (const PyValue& c : coefficients) acc = acc * v + VQ_TRY(as_f64(c));
  return make_float(acc);
}

PyResult row_taylor(std::string_view, PyArgs args, PyKwargs) {
  if (args.size() < 2) return py_type_error("taylor() needs a point");
  VQ_TRY(as_f64(args[1]));
  return py_type_error("taylor() needs an order");
}

// linspace builds no lists here; its arguments are still checked in order.
PyResult row_linspace(std::string_view name, PyArgs args, PyKwargs) {
  VQ_TRY(as_f64(args[0]));
  if (args.size() >= 2) VQ_TRY(as_f64(args[1]));
  return missing_argument(name);
}

PyResult row_re(std::string_view, PyArgs args, PyKwargs) { return get_real(args[0]); }
PyResult row_im(std::string_view, PyArgs args, PyKwargs) { return get_imag(args[0]); }
PyResult row_mpc(std::string_view, PyArgs args, PyKwargs) { return make_complex(args); }

PyResult row_mpf(std::string_view, PyArgs args, PyKwargs) {
  if (mp_extended_mode()) return make_mpf(args[0]);
  if (args[0].is(PyKind::Str)) return to_float(args[0]);
  return make_float(VQ_TRY(as_f64(args[0])));
}

PyResult row_e1(std::string_view, PyArgs args, PyKwargs) { return mp_e1(args[0]); }

PyResult row_fsum(std::string_view, PyArgs args, PyKwargs) {
  std::vector<PyValue> items = VQ_TRY(iter_values(args[0]));
  if (std::optional<PyResult> r = mp_fsum(items)) return std::move(*r);
  return values_to_floats(args[0]);
}

PyResult row_quad(std::string_view name, PyArgs args, PyKwargs kwargs) {
  if (args.size() < 2) return missing_argument(name);
  return mp_quad(args[0], args[1], kwargs);
}

PyResult row_diff(std::string_view, PyArgs args, PyKwargs kwargs) { return mp_diff(args, kwargs); }

PyResult row_findroot(std::string_view name, PyArgs args, PyKwargs) {
  if (args.size() < 2) return missing_argument(name);
  return mp_findroot(args[0], args[1]);
}

PyResult row_polyroots(std::string_view, PyArgs args, PyKwargs kwargs) { return polyroots(args, kwargs); }

struct Row {
  std::string_view name;
  RowFn fn;
};
constexpr std::array<Row, 47> kRows = {{
    {"ln", row_log},          {"log", row_log},           {"sqrt", row_sqrt},
    {"exp", row_math},        {"sin", row_math},          {"cos", row_math},
    {"tan", row_math},        {"sinh", row_math},         {"cosh", row_math},
    {"tanh", row_math},       {"atan", row_math},         {"log10", row_math},
    {"log1p", row_math},      {"expm1", row_math},        {"asin", row_arc},
    {"acos", row_arc},        {"fabs", row_rounding},     {"ceil", row_rounding},
    {"floor", row_rounding},  {"erf", row_erf},           {"erfc", row_erf},
    {"sec", row_reciprocal_trig}, {"csc", row_reciprocal_trig}, {"cot", row_reciprocal_trig},
    {"power", row_power},     {"atan2", row_atan2},       {"gamma", row_gamma},
    {"factorial", row_factorial}, {"beta", row_beta},     {"zeta", row_zeta},
    {"gammainc", row_gammainc}, {"besselj", row_besselj}, {"legendre", row_orthogonal},
    {"chebyt", row_orthogonal}, {"polyval", row_polyval}, {"taylor", row_taylor},
    {"linspace", row_linspace}, {"re", row_re},           {"im", row_im},
    {"mpc", row_mpc},         {"mpf", row_mpf},           {"e1", row_e1},
    {"fsum", row_fsum},       {"quad", row_quad},         {"diff", row_diff},
    {"findroot", row_findroot}, {"polyroots", row_polyroots},
}};

const Row* find_row(std::string_view name) {
  for (const Row& r : kRows) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

// Euler-Maclaurin with N = 12: B_2k / (2k)! for k = 1..10.
constexpr std::array<double, 10> kZetaCorrections = {
    0.08333333333333333,    -0.001388888888888889,   3.3068783068783064e-05, -8.267195767195768e-07,
    2.08767569878681e-08,   -5.284190138687493e-10,  1.338253653068468e-11,  -3.3896802963225827e-13,
    8.586062056277845e-15,  -2.174868698558062e-16,
};

}  // namespace

PyResultOf<double> mp_zeta(double s) {
  if (s == 1) return py_value_error("zeta(1) is a pole");
  if (s < 1) return refused("zeta for s <= 1");
  if (std::isnan(s)) return s;
  // Beyond 60 every term after 3**-s is below half an ulp of 1.
  if (s > 60) return 1 + std::pow(2.0, -s) + std::pow(3.0, -s);
  // At the integers the sum below ends 1.5 ulp off (zeta(3)), and exact sums
  // of odd zeta values would inherit it: there the value is rounded once from
  // 128 bits.
  if (s == std::floor(s)) {
    MpFloat z(128);
    {
      MpConstsBorrow borrow;
      mpfr_zeta_ui(z.raw(), static_cast<unsigned long>(s), MPFR_RNDN);
    }
    return mpfr_get_d(z.raw(), MPFR_RNDN);
  }
  double head = 0.0;
  for (int n = 11; n >= 1; --n) head += std::pow(static_cast<double>(n), -s);
  const double twelve_1ms = std::pow(12.0, 1 - s);
  double corrections = 0.0;
  double rising = s;  // s(s+1)...(s+2k-2)
  double power = twelve_1ms;
  for (int k = 1; k <= 10; ++k) {
    if (k > 1) rising = ((s + (2 * k - 3)) * (s + (2 * k - 2))) * rising;
    power = power / 144;  // 12**(-s-2k+1)
    corrections += kZetaCorrections[k - 1] * rising * power;
  }
  return head + twelve_1ms / (s - 1) + std::pow(12.0, -s) / 2 + corrections;
}

PyResult make_complex(PyArgs args) {
  if (args.empty()) return make_complex(0.0, 0.0);
  std::optional<ComplexPair> a = as_complex(args[0]);
  if (!a) return py_type_error("unsupported operand for complex");
  if (args.size() != 2) return make_complex(a->re, a->im);
  std::optional<ComplexPair> b = as_complex(args[1]);
  if (!b) return py_type_error("unsupported operand for complex");
  // Only a complex operand contributes the cross terms, so a real -0.0 first
  // argument keeps its sign and a real second one is the imaginary part as given.
  double re = is_complex(args[1]) ? a->re - b->im : a->re;
  double im = is_complex(args[0]) ? a->im + b->re : b->re;
  return make_complex(re, im);
}

PyResult mpmath_call(std::string_view name, PyArgs args, PyKwargs kwargs) {
  if (args.size() == 1) {
    if (std::optional<PyResult> r = mp_elementary(name, args[0])) return std::move(*r);
  }
  const Row* row = find_row(name);
  if (row == nullptr) return refused(name);
  // Every row reads its first argument.
  if (args.empty()) return missing_argument(name);
  return row->fn(name, args, kwargs);
}

}  // namespace vq
