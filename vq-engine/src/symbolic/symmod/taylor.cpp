// Truncated Taylor series of an expression along a line, in double precision,
// by the recurrences of automatic differentiation applied node by node. Every
// sum below runs over j in increasing order and every product is formed left
// to right as written: the coefficients are compared bit for bit.
#include "symbolic/symmod/taylor.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "symbolic/pysym/eval.h"
#include "symbolic/symcalc/diff.h"

namespace vq {
namespace {

using Series = std::vector<double>;
using SeriesResult = BasicResult<Series, EvalError>;

constexpr double kE = 2.718281828459045;

struct Ctx {
  SeriesLookup lookup;
  size_t len;  // n + 1
};

Series series_zeros(size_t len) { return Series(len, 0.0); }

Series series_constant(double v, size_t len) {
  Series s(len, 0.0);
  s[0] = v;
  return s;
}

Series series_cauchy(const Series& a, const Series& b) {
  Series c(a.size(), 0.0);
  for (size_t k = 0; k < a.size(); ++k) {
    double sum = 0.0;
    for (size_t j = 0; j <= k; ++j) sum += a[j] * b[k - j];
    c[k] = sum;
  }
  return c;
}

SeriesResult series_recip(const Series& a) {
  if (a[0] == 0.0) return EvalError::ZeroDivision;
  Series b(a.size(), 0.0);
  b[0] = 1.0 / a[0];
  for (size_t k = 1; k < a.size(); ++k) {
    double sum = 0.0;
    for (size_t j = 1; j <= k; ++j) sum += a[j] * b[k - j];
    b[k] = -sum / a[0];
  }
  return b;
}

SeriesResult series_pow_real(const Series& a, double p) {
  if (a[0] == 0.0) return EvalError::ZeroDivision;
  Series b(a.size(), 0.0);
  b[0] = std::pow(a[0], p);
  for (size_t k = 1; k < a.size(); ++k) {
    const double kd = static_cast<double>(k);
    double sum = 0.0;
    for (size_t j = 1; j <= k; ++j) {
      const double jd = static_cast<double>(j);
      sum += (jd * p - static_cast<double>(k - j)) * a[j] * b[k - j];
    }
    b[k] = sum / (kd * a[0]);
  }
  return b;
}

// The series b with b' = a' * g and b_0 = b0.
Series series_integral(const Series& a, const Series& g, double b0) {
  Series b(a.size(), 0.0);
  b[0] = b0;
  for (size_t k = 1; k < a.size(); ++k) {
    double sum = 0.0;
    for (size_t j = 1; j <= k; ++j) sum += static_cast<double>(j) * a[j] * g[k - j];
    b[k] = sum / static_cast<double>(k);
  }
  return b;
}

// An infinite value of a finite argument has no series: every coefficient
// after it would be inf or NaN (0 * inf), so it is an overflow as it is for
// the value alone.
bool overflowed(double value, double argument) { return std::isinf(value) && std::isfinite(argument); }

SeriesResult series_exp(const Series& a) {
  Series b(a.size(), 0.0);
  b[0] = std::exp(a[0]);
  if (overflowed(b[0], a[0])) return EvalError::Overflow;
  for (size_t k = 1; k < a.size(); ++k) {
    double sum = 0.0;
    for (size_t j = 1; j <= k; ++j) sum += static_cast<double>(j) * a[j] * b[k - j];
    b[k] = sum / static_cast<double>(k);
  }
  return b;
}

using SeriesPair = std::pair<Series, Series>;

// sin and cos (sinh and cosh when hyperbolic) of a, computed together since
// each one's recurrence reads the other.
BasicResult<SeriesPair, EvalError> series_sin_cos(const Series& a, bool hyperbolic) {
  Series s(a.size(), 0.0);
  Series c(a.size(), 0.0);
  s[0] = hyperbolic ? std::sinh(a[0]) : std::sin(a[0]);
  c[0] = hyperbolic ? std::cosh(a[0]) : std::cos(a[0]);
  if (overflowed(c[0], a[0])) return EvalError::Overflow;
  for (size_t k = 1; k < a.size(); ++k) {
    const double kd = static_cast<double>(k);
    double ss = 0.0;
    double cs = 0.0;
    for (size_t j = 1; j <= k; ++j) {
      const double jd = static_cast<double>(j);
      ss += jd * a[j] * c[k - j];
      cs += jd * a[j] * s[k - j];
    }
    s[k] = ss / kd;
    c[k] = hyperbolic ? cs / kd : -cs / kd;
  }
  return SeriesPair{std::move(s), std::move(c)};
}

// tanh a from t' = (1 - t^2) a', as atan is built, starting from the double
// tanh of the value. sinh times the reciprocal of cosh would overflow to
// inf/inf past |a_0| of about 710 and, long before, leave coefficients that are
// the rounding noise of a difference of numbers near 1. Here 1 - t^2 starts
// from sech^2 a_0 = 4e/(1 + e)^2, e = exp(-2|a_0|), which never cancels, and
// its later coefficients are sums of products of the tiny t_k.
Series series_tanh(const Series& a) {
  const size_t len = a.size();
  Series t(len, 0.0);
  Series g(len, 0.0);  // 1 - t^2
  t[0] = std::tanh(a[0]);
  const double e = std::exp(-2.0 * std::fabs(a[0]));
  g[0] = 4.0 * e / ((1.0 + e) * (1.0 + e));
  for (size_t k = 1; k < len; ++k) {
    double sum = 0.0;
    for (size_t j = 1; j <= k; ++j) sum += static_cast<double>(j) * a[j] * g[k - j];
    t[k] = sum / static_cast<double>(k);
    double square = 0.0;
    for (size_t i = 0; i <= k; ++i) square += t[i] * t[k - i];
    g[k] = -square;
  }
  return t;
}

Series series_neg(Series a) {
  for (double& x : a) x = -x;
  return a;
}

Series series_scale(Series a, double v) {
  for (double& x : a) x *= v;
  return a;
}

// 1 + sign * a*a, coefficient by coefficient with the constant series 1.
Series one_plus_square(const Series& a, double sign) {
  Series sq = series_cauchy(a, a);
  Series out(a.size(), 0.0);
  for (size_t k = 0; k < a.size(); ++k) out[k] = (k == 0 ? 1.0 : 0.0) + sign * sq[k];
  return out;
}

SeriesResult series_of(const SymExpr& e, const Ctx& c);

// The work one whole power may take, in multiply-adds of its Cauchy products
// (each product of series of length n + 1 costs (n + 1)(n + 2)/2 of them,
// plus a fixed share for its allocation, counted as kProductOverhead). The
// products are taken one by one, not by repeated squaring, since the
// coefficients are compared bit for bit; so without a bound an exponent such
// as 2**31 would keep a derivative busy for hours. A fraction of a second at
// the most: (1 + x/10**6)**(10**6) still expands at low orders, x**600 at
// order 1000 does not.
constexpr uint64_t kMaxWholePowerWork = uint64_t{1} << 28;
constexpr uint64_t kProductOverhead = 32;

bool whole_power_too_costly(uint64_t k, size_t len) {
  const uint64_t per_product = static_cast<uint64_t>(len) * (len + 1) / 2 + kProductOverhead;
  return k > kMaxWholePowerWork / per_product;
}

// base**n for a whole n, as n Cauchy products.
Series whole_power(const Series& base, uint32_t n) {
  Series r = series_constant(1.0, base.size());
  for (uint32_t i = 0; i < n; ++i) r = series_cauchy(r, base);
  return r;
}

SeriesResult power_series(const SymExpr& e, const Ctx& c) {
  const SymExpr& exponent = e.exponent();
  if (!exponent.is(SymTag::Number)) {
    Series log_base = VQ_TRY(series_of(sym_apply(SymFunc::Log, e.base()), c));
    Series x = VQ_TRY(series_of(exponent, c));
    return series_exp(series_cauchy(x, log_base));
  }
  Series base = VQ_TRY(series_of(e.base(), c));
  const SymNum& q = exponent.num();
  if (q.is_integer()) {
    const BigInt magnitude = q.num().abs();
    if (!magnitude.fits_i64() || magnitude.to_i64() > int64_t{std::numeric_limits<uint32_t>::max()})
      return EvalError::Overflow;
    // Refused like an exponent beyond 32 bits: too large to expand.
    if (whole_power_too_costly(static_cast<uint64_t>(magnitude.to_i64()), c.len)) return EvalError::Overflow;
    Series power = whole_power(base, static_cast<uint32_t>(magnitude.to_i64()));
    if (q.sign() >= 0) return power;
    return series_recip(power);
  }
  if (base[0] < 0.0) return EvalError::NotReal;
  return series_pow_real(base, q.to_double());
}

SeriesResult function_series(const SymExpr& e, const Ctx& c) {
  Series a = VQ_TRY(series_of(e.arg(), c));
  switch (e.func()) {
    case SymFunc::Sin:
      return VQ_TRY(series_sin_cos(a, false)).first;
    case SymFunc::Cos:
      return VQ_TRY(series_sin_cos(a, false)).second;
    case SymFunc::Tan: {
      auto [s, co] = VQ_TRY(series_sin_cos(a, false));
      return series_cauchy(s, VQ_TRY(series_recip(co)));
    }
    case SymFunc::Sec:
      return series_recip(VQ_TRY(series_sin_cos(a, false)).second);
    case SymFunc::Csc:
      return series_recip(VQ_TRY(series_sin_cos(a, false)).first);
    case SymFunc::Cot: {
      auto [s, co] = VQ_TRY(series_sin_cos(a, false));
      return series_cauchy(co, VQ_TRY(series_recip(s)));
    }
    case SymFunc::Sinh:
      return VQ_TRY(series_sin_cos(a, true)).first;
    case SymFunc::Cosh:
      return VQ_TRY(series_sin_cos(a, true)).second;
    case SymFunc::Tanh:
      return series_tanh(a);
    case SymFunc::Asin:
    case SymFunc::Acos: {
      // The ends of [-1, 1] are excluded: the derivative is infinite there.
      if (std::fabs(a[0]) >= 1.0) return EvalError::NotReal;
      Series g = VQ_TRY(series_pow_real(one_plus_square(a, -1.0), -0.5));
      Series r = series_integral(a, g, std::asin(a[0]));
      if (e.func() == SymFunc::Asin) return r;
      r = series_neg(std::move(r));
      r[0] = std::acos(a[0]);
      return r;
    }
    case SymFunc::Atan: {
      Series r = VQ_TRY(series_recip(one_plus_square(a, 1.0)));
      return series_integral(a, r, std::atan(a[0]));
    }
    case SymFunc::Exp:
      return series_exp(a);
    case SymFunc::Log: {
      if (a[0] == 0.0) return EvalError::ZeroDivision;
      if (a[0] < 0.0) return EvalError::NotReal;
      Series r = VQ_TRY(series_recip(a));
      return series_integral(a, r, std::log(a[0]));
    }
    case SymFunc::Abs: {
      if (a[0] == 0.0) return EvalError::Value;
      const double sign = std::isnan(a[0]) ? a[0] : a[0] > 0.0 ? 1.0 : -1.0;
      return series_scale(std::move(a), sign);
    }
  }
  return EvalError::Value;
}

SeriesResult series_of(const SymExpr& e, const Ctx& c) {
  switch (e.tag()) {
    case SymTag::Number:
      return series_constant(e.num().to_double(), c.len);
    case SymTag::Pi:
      return series_constant(std::numbers::pi, c.len);
    case SymTag::E:
      return series_constant(kE, c.len);
    case SymTag::Symbol: {
      std::optional<SeriesSeed> seed = c.lookup(e.name());
      if (!seed) return EvalError::Value;
      Series s = series_constant(seed->value, c.len);
      if (c.len > 1) s[1] = seed->slope;
      return s;
    }
    case SymTag::Add: {
      Series sum = series_zeros(c.len);
      for (const SymExpr& t : e.args()) {
        Series term = VQ_TRY(series_of(t, c));
        for (size_t k = 0; k < c.len; ++k) sum[k] += term[k];
      }
      return sum;
    }
    case SymTag::Mul: {
      Series product = series_constant(1.0, c.len);
      for (const SymExpr& f : e.args()) product = series_cauchy(product, VQ_TRY(series_of(f, c)));
      return product;
    }
    case SymTag::Pow:
      return power_series(e, c);
    case SymTag::Func:
      return function_series(e, c);
    case SymTag::Zoo:
    case SymTag::Nan:
      break;
  }
  return EvalError::Value;
}

}  // namespace

BasicResult<std::vector<double>, EvalError> taylor_coefficients(const SymExpr& e, SeriesLookup lookup, uint64_t n) {
  if (n > kMaxDerivativeOrder) return EvalError::Overflow;
  Ctx c{lookup, static_cast<size_t>(n) + 1};
  return series_of(e, c);
}

}  // namespace vq
