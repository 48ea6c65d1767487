// Functions of asymptotic series: rational powers, the logarithm, the
// exponential and the SymFunc kinds of expansions (growing, exponentially
// large and oscillating arguments included), all through compositions of a
// power series with a vanishing expansion; and the expansion of a whole
// expression.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "series/pylimit.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/pysym/bridge.h"
#include "symbolic/symmod/limit.h"
#include "symbolic/symcalc/diff.h"
#include "symbolic/symread.h"

namespace vq {

namespace {

// The composition sums at most this many powers beyond the first.
constexpr int64_t kMaxPowers = 64;
// Taylor expansions take the value and this many derivatives.
constexpr size_t kTaylorCoefficients = 12;
constexpr double kZeroTolerance = 1e-25;
constexpr std::string_view kAuxiliary = "_w";

NotModelled not_modelled(std::string_view reason) { return NotModelled{std::string(reason)}; }

SymExpr number(const Rational& q) { return sym_number(q); }

// c up to an exponentially small remainder of the rate: what a function
// gives for an argument that is exponentially small or large (exp(exp(-1/t))
// is 1 only up to such a term, tanh(1/t) is 1 up to one).
AsymSeries constant_up_to_small(SymExpr c, ExpRate rate) {
  return up_to_small(constant_series(std::move(c)), std::move(rate));
}

// The rate of a large value's reciprocal, which needs the rate to bound the
// value from below.
ExpRate reciprocal_rate(const AsymSeries& large) {
  return large.rate_exact ? scaled_rate(large.rate, Rational(-1)) : nullptr;
}

// A value of the size of exp(z s), for a growing s of sign z, of the given
// sign: exponentially large with the rate of z s, exact when s is known up to
// a bounded remainder.
AsymSeries exp_large_of(const AsymSeries& s, int z, int sign) {
  const bool exact = !s.order || *s.order >= Rational(0);
  return AsymSeries::exp_large(sign, scaled_rate(exp_rate_of(s), Rational(z)), exact);
}

AsymSeries single_term(Rational e, SymExpr c) {
  std::map<Rational, SymExpr> terms;
  terms.emplace(std::move(e), std::move(c));
  return series_from_terms(std::move(terms));
}

// The coefficient at exponent 0 (the number 0 when there is none) and the
// series without it.
std::pair<SymExpr, AsymSeries> split_constant(const AsymSeries& s) {
  AsymSeries u = s;
  SymExpr c0 = sym_int(0);
  auto found = u.terms.find(Rational(0));
  if (found != u.terms.end()) {
    c0 = found->second;
    u.terms.erase(found);
  }
  return {std::move(c0), std::move(u)};
}

// Ok when the leading coefficient is decidably positive; otherwise the
// reason given for a negative one, or the undecidable sign.
BasicResult<Unit, NotModelled> require_positive(const SymExpr& c, std::string_view negative_reason) {
  if (c.is(SymTag::Number)) {
    if (c.num().sign() > 0) return Unit{};
    return not_modelled(negative_reason);
  }
  BasicResult<double, EvalError> v = coefficient_value(c);
  if (!charge_work(0)) return work_exhausted();
  if (v.ok() && v.value() > kZeroTolerance) return Unit{};
  if (v.ok() && v.value() < -kZeroTolerance) return not_modelled(negative_reason);
  return not_modelled("the sign of a coefficient is not decidable");
}

// ceil(8 / v) for v > 0, at most 64.
int64_t powers_to_sum(const Rational& v) {
  const Rational q = Rational(8) / v;
  const BigInt ceiling = -floor_div(-q.num(), q.den());
  if (ceiling > BigInt(kMaxPowers)) return kMaxPowers;
  return ceiling.to_i64();
}

}  // namespace

SymExpr CoefficientGenerator::coefficient(uint64_t n) const {
  switch (kind) {
    case Kind::Alternating:
      return sym_int(n % 2 == 0 ? 1 : -1);
    case Kind::Exp: {
      Rational c(1);
      for (uint64_t i = 1; i <= n; ++i) c *= Rational(BigInt(1), BigInt(static_cast<int64_t>(i)));
      return number(c);
    }
    case Kind::Log:
      if (n == 0) return sym_int(0);
      return number(Rational(BigInt(n % 2 == 1 ? 1 : -1), BigInt(static_cast<int64_t>(n))));
    case Kind::Binomial: {
      Rational c(1);
      for (uint64_t i = 1; i <= n; ++i) {
        const Rational ii(static_cast<int64_t>(i));
        c *= (q - ii + Rational(1)) / ii;
      }
      return number(c);
    }
    case Kind::Listed:
      return n < bound ? (*list)[n] : sym_int(0);
  }
  return sym_int(0);
}

namespace {
CoefficientGenerator generator_of(CoefficientGenerator::Kind kind) {
  CoefficientGenerator g;
  g.kind = kind;
  return g;
}
}  // namespace

CoefficientGenerator alternating_coefficient() { return generator_of(CoefficientGenerator::Kind::Alternating); }
CoefficientGenerator exp_coefficient() { return generator_of(CoefficientGenerator::Kind::Exp); }
CoefficientGenerator log_coefficient() { return generator_of(CoefficientGenerator::Kind::Log); }
CoefficientGenerator binomial_coefficient(const Rational& q) {
  return {CoefficientGenerator::Kind::Binomial, q, nullptr, 0};
}
CoefficientGenerator listed_coefficient(const std::vector<SymExpr>& list, size_t bound) {
  return {CoefficientGenerator::Kind::Listed, Rational(0), &list, bound};
}

SeriesResult compose_power_series(const CoefficientGenerator& f, const AsymSeries& u) {
  AsymSeries sum = constant_series(f.coefficient(0));
  if (u.terms.empty()) {
    sum.order = u.order;
    if (u.small_remainder && !u.order) {
      // f(u) - f(0) is of the size of u**k, k the first power with a
      // coefficient (cos(u) - 1 of u**2); a Taylor series ends at its bound.
      uint64_t k = 1;
      for (SymExpr c = f.coefficient(k); k < kTaylorCoefficients && c.is(SymTag::Number) && c.num().is_zero();)
        c = f.coefficient(++k);
      return up_to_small(std::move(sum), scaled_rate(u.rate, Rational(static_cast<int64_t>(k))));
    }
    return sum;
  }
  const Rational v = u.terms.begin()->first;
  if (v <= Rational(0)) return not_modelled("a composition with a term that does not vanish");
  const int64_t L = powers_to_sum(v);
  AsymSeries power = constant_series(sym_int(1));
  for (int64_t n = 1; n <= L + 1; ++n) {
    // The generators of exp and of powers take n exact products.
    if (!charge_work(4 * static_cast<uint64_t>(n))) return work_exhausted();
    power = VQ_TRY(series_multiply(power, u));
    const SymExpr c = f.coefficient(static_cast<uint64_t>(n));
    if (c.is(SymTag::Number) && c.num().is_zero()) continue;
    const AsymSeries term = VQ_TRY(series_multiply(power, constant_series(c)));
    sum = VQ_TRY(series_add(sum, term));
  }
  // The first power left out, u**(L + 2), is of the size t**((L + 2) v).
  const Rational omitted = Rational(L + 2) * v;
  if (!sum.order || omitted < *sum.order) sum.order = omitted;
  return normalise_series(sum);
}

SeriesResult series_rational_power(const AsymSeries& s, const Rational& q) {
  using Kind = AsymSeries::Kind;
  switch (s.kind) {
    case Kind::ExpSmall:
      if (q > Rational(0)) return AsymSeries::exp_small(scaled_rate(s.rate, q));
      return not_modelled("a negative power of an exponentially small value");
    case Kind::ExpLarge:
      if (q < Rational(0)) return AsymSeries::exp_small(s.rate_exact ? scaled_rate(s.rate, q) : nullptr);
      if (q.is_integer()) return AsymSeries::exp_large(q.num().is_odd() ? s.sign : 1, scaled_rate(s.rate, q), s.rate_exact);
      if (s.sign < 0) return not_modelled("a fractional power of a large negative value");
      return AsymSeries::exp_large(1, scaled_rate(s.rate, q), s.rate_exact);
    case Kind::Oscillating:
      return not_modelled("a power of an oscillating value");
    case Kind::Terms:
      break;
  }
  if (s.terms.empty()) {
    if (q <= Rational(0)) return not_modelled("a negative power of a vanishing series");
    // Exactly zero stays so, and an exponentially small remainder stays one.
    if (!s.order) {
      AsymSeries power = s;
      power.rate = scaled_rate(s.rate, q);
      return power;
    }
    AsymSeries out;
    out.order = *s.order * q;
    return out;
  }
  const LeadingSplit split = VQ_TRY(split_leading_term(s));
  if (!q.is_integer()) VQ_TRY(require_positive(split.c0, "a fractional power of a negative leading coefficient"));
  const CoefficientGenerator binomial = binomial_coefficient(q);
  const AsymSeries B = VQ_TRY(compose_power_series(binomial, split.u));
  return series_multiply(B, single_term(split.e0 * q, sym_pow(split.c0, number(q))));
}

SeriesResult series_log(const AsymSeries& s) {
  using Kind = AsymSeries::Kind;
  if (s.kind == Kind::ExpLarge && s.sign > 0) return not_modelled("a logarithm of an exponentially large value");
  if (!s.is_terms()) return not_modelled("a logarithm of this value");
  const LeadingSplit split = VQ_TRY(split_leading_term(s));
  if (!split.e0.is_zero()) return not_modelled("a logarithm of a power of t");
  VQ_TRY(require_positive(split.c0, "a logarithm of a non-positive value"));
  const AsymSeries L = VQ_TRY(compose_power_series(log_coefficient(), split.u));
  return series_add(L, constant_series(sym_apply(SymFunc::Log, split.c0)));
}

SeriesResult series_exp(const AsymSeries& s) {
  using Kind = AsymSeries::Kind;
  switch (s.kind) {
    case Kind::ExpSmall:
      return constant_up_to_small(sym_int(1), s.rate);
    case Kind::ExpLarge:
      if (s.sign > 0) return not_modelled("an exponential of an exponentially large value");
      return AsymSeries::exp_small();
    case Kind::Oscillating:
      // exp of a bounded oscillation is bounded; of a growing one, it swings
      // between exponentially small and large values.
      if (s.order && *s.order >= Rational(0)) return AsymSeries::oscillating();
      return AsymSeries::oscillating_of_size(std::nullopt);
    case Kind::Terms:
      break;
  }
  if (!s.terms.empty() && s.terms.begin()->first < Rational(0)) {
    // The most negative exponent outgrows every other term of the exponent.
    const int sign = VQ_TRY(coefficient_sign(s.terms.begin()->second));
    return sign > 0 ? exp_large_of(s, 1, 1) : AsymSeries::exp_small(exp_rate_of(s));
  }
  if (s.terms.empty() && s.order && *s.order <= Rational(0))
    return not_modelled("an exponent known only to a non-positive order");
  auto [c0, u] = split_constant(s);
  const AsymSeries E = VQ_TRY(compose_power_series(exp_coefficient(), u));
  return series_multiply(E, constant_series(sym_apply(SymFunc::Exp, std::move(c0))));
}

SeriesResult series_taylor_at(SymFunc kind, const SymExpr& a, const AsymSeries& u) {
  SymExpr f = sym_apply(kind, sym_symbol(kAuxiliary));
  std::vector<SymExpr> coefficients;
  coefficients.reserve(kTaylorCoefficients);
  Rational factorial(1);
  for (size_t k = 0; k < kTaylorCoefficients; ++k) {
    if (!charge_work(1 + coefficient_steps(a))) return work_exhausted();
    if (k > 0) {
      f = sym_diff(f, kAuxiliary);
      factorial *= Rational(static_cast<int64_t>(k));
    }
    SymExpr d = sym_substitute(f, kAuxiliary, a);
    if (sym_has_zoo_or_nan(d)) return not_modelled("a function evaluated where it is not analytic");
    coefficients.push_back(k == 0 ? std::move(d) : sym_mul({number(factorial.inverse()), std::move(d)}));
  }
  const CoefficientGenerator listed = listed_coefficient(coefficients, kTaylorCoefficients);
  return compose_power_series(listed, u);
}

SeriesResult series_reciprocal(const AsymSeries& s) {
  const LeadingSplit split = VQ_TRY(split_leading_term(s));
  const AsymSeries G =
      VQ_TRY(compose_power_series(alternating_coefficient(), split.u));
  return series_multiply(G, single_term(-split.e0, sym_pow(split.c0, sym_int(-1))));
}

SeriesResult series_apply_function(SymFunc kind, const AsymSeries& s) {
  using Kind = AsymSeries::Kind;
  if (kind == SymFunc::Exp) return series_exp(s);
  if (kind == SymFunc::Log) return series_log(s);
  if (s.kind == Kind::Oscillating) {
    if (kind == SymFunc::Abs) return s;
    return not_modelled("a function of an oscillating value");
  }
  if (s.kind == Kind::ExpLarge) {
    switch (kind) {
      case SymFunc::Sin:
      case SymFunc::Cos:
        return AsymSeries::oscillating();
      // Both approach their limits as 1/s does, or faster.
      case SymFunc::Atan:
        return constant_up_to_small(sym_mul({number(Rational(BigInt(s.sign), BigInt(2))), sym_pi()}),
                                    reciprocal_rate(s));
      case SymFunc::Sinh:
        return AsymSeries::exp_large(s.sign);
      case SymFunc::Cosh:
        return AsymSeries::exp_large(1);
      case SymFunc::Abs:
        return AsymSeries::exp_large(1, s.rate, s.rate_exact);
      case SymFunc::Tanh:
        return constant_up_to_small(sym_int(s.sign), reciprocal_rate(s));
      default:
        return not_modelled("this function of an exponentially large argument");
    }
  }
  if (s.kind == Kind::ExpSmall) return series_taylor_at(kind, sym_int(0), constant_up_to_small(sym_int(0), s.rate));

  if (!s.terms.empty() && s.terms.begin()->first < Rational(0)) {
    const int Z = VQ_TRY(coefficient_sign(s.terms.begin()->second));
    switch (kind) {
      case SymFunc::Sin:
      case SymFunc::Cos:
        return AsymSeries::oscillating();
      case SymFunc::Atan: {
        // atan(s) = Z pi/2 - atan(1/s) for a growing s of sign Z.
        const AsymSeries R = VQ_TRY(series_reciprocal(s));
        const AsymSeries A = VQ_TRY(series_taylor_at(SymFunc::Atan, sym_int(0), R));
        const AsymSeries half_turn = constant_series(sym_mul({number(Rational(BigInt(Z), BigInt(2))), sym_pi()}));
        return series_add(half_turn, series_negate(A));
      }
      case SymFunc::Sinh:
        return exp_large_of(s, Z, Z);
      case SymFunc::Cosh:
        return exp_large_of(s, Z, 1);
      case SymFunc::Tanh:
        // 1 - tanh(y) = 2/(exp(2 y) + 1) for the growing y = Z s.
        return constant_up_to_small(sym_int(Z), scaled_rate(exp_rate_of(s), Rational(-2 * Z)));
      case SymFunc::Abs:
        return Z > 0 ? s : series_negate(s);
      default:
        return not_modelled("this function of a growing argument");
    }
  }

  if (s.terms.empty() && s.order && *s.order <= Rational(0))
    return not_modelled("an argument known only to a non-positive order");
  auto [c0, u] = split_constant(s);
  if (kind == SymFunc::Abs) {
    if (s.terms.empty()) return not_modelled("Abs of a vanishing value");
    const int Z = VQ_TRY(coefficient_sign(s.terms.begin()->second));
    return Z > 0 ? s : series_negate(s);
  }
  return series_taylor_at(kind, c0, u);
}

namespace {

// The expansion of one node, its operands expanded by asymptotic_series.
SeriesResult expand_node(const SymExpr& e, std::string_view variable, const AsymSeries& variable_series) {
  if (!charge_work(1)) return work_exhausted();
  if (!sym_has_symbol(e, variable)) return constant_series(e);
  switch (e.tag()) {
    case SymTag::Symbol:
      return variable_series;
    case SymTag::Add: {
      AsymSeries sum = AsymSeries::exactly_zero();
      for (const SymExpr& term : e.args())
        sum = VQ_TRY(series_sum(sum, VQ_TRY(asymptotic_series(term, variable, variable_series))));
      return sum;
    }
    case SymTag::Mul: {
      AsymSeries product = constant_series(sym_int(1));
      for (const SymExpr& factor : e.args())
        product = VQ_TRY(series_product(product, VQ_TRY(asymptotic_series(factor, variable, variable_series))));
      return product;
    }
    case SymTag::Pow: {
      const AsymSeries base = VQ_TRY(asymptotic_series(e.base(), variable, variable_series));
      if (e.exponent().is(SymTag::Number)) return series_rational_power(base, e.exponent().number());
      // b**x = exp(x log b) for an exponent that varies.
      const AsymSeries L = VQ_TRY(series_log(base));
      const AsymSeries E = VQ_TRY(asymptotic_series(e.exponent(), variable, variable_series));
      const AsymSeries P = VQ_TRY(series_product(E, L));
      return series_exp(P);
    }
    case SymTag::Func: {
      const AsymSeries argument = VQ_TRY(asymptotic_series(e.arg(), variable, variable_series));
      return series_apply_function(e.func(), argument);
    }
    default:
      return not_modelled("an undefined value");
  }
}

}  // namespace

SeriesResult asymptotic_series(const SymExpr& e, std::string_view variable, const AsymSeries& variable_series) {
  SeriesResult s = expand_node(e, variable, variable_series);
  // What cancelled down to an exponentially small remainder is that class.
  if (s.ok() && s.value().is_small_remainder_only()) return AsymSeries::exp_small(s.value().rate);
  return s;
}

}  // namespace vq
