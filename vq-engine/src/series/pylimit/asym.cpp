// Asymptotic series in a positive infinitesimal t and their arithmetic: sums
// and products of power series in t with the kept order, and the class rules
// for the expansions that are no power series, with the sizes of
// oscillations and the rates of exponentially small and large values.
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "series/pylimit.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/pysym/subs.h"
#include "symbolic/symmod/limit.h"

namespace vq {

namespace {

// Products keep the exponents below the sum of the leading exponents plus
// this many units of t, so repeated products do not grow without bound.
const Rational kKeptOrder(8);
// Coefficients that are no numbers are judged by their doubles against this.
constexpr double kZeroTolerance = 1e-25;
// The steps of one pair of terms in a product: the sum and comparisons of
// their exact exponents cost a few times a symbolic step.
constexpr uint64_t kPairSteps = 6;

thread_local ExpansionWork* installed_work = nullptr;

NotModelled not_modelled(std::string_view reason) { return NotModelled{std::string(reason)}; }

const Rational& leading_exponent(const AsymSeries& s) { return s.terms.begin()->first; }

AsymSeries vanishing(Rational order) {
  AsymSeries s;
  s.order = std::move(order);
  return s;
}

// The smaller of two optional orders, a missing one counting as no bound.
std::optional<Rational> min_order(const std::optional<Rational>& a, const std::optional<Rational>& b) {
  if (!a) return b;
  if (!b) return a;
  return *a < *b ? a : b;
}

// ---- Sizes of exponentially small and large values ----

// The terms of negative exponent of a Terms series, known to the smaller of
// its order and 0: what grows in an exponent (the rest of it is bounded, a
// bounded factor of the exponential).
AsymSeries growing_part(const AsymSeries& p) {
  AsymSeries g;
  for (const auto& [e, c] : p.terms)
    if (e < Rational(0)) g.terms.emplace(e, c);
  g.order = min_order(p.order, Rational(0));
  return g;
}

ExpRate make_size(AsymSeries growth, Rational power) {
  return std::make_shared<const ExpSize>(ExpSize{std::move(growth), std::move(power)});
}

// The size of a product; none when either is unknown or the growths cannot
// be added.
ExpRate rate_sum(const ExpRate& a, const ExpRate& b) {
  if (!a || !b) return nullptr;
  SeriesResult growth = series_add(a->growth, b->growth);
  if (!growth.ok()) return nullptr;
  return make_size(growing_part(growth.value()), a->power + b->power);
}

// -1 when the growth tends to minus infinity (its leading term is decidably
// negative), +1 when to plus infinity, 0 when that is not known.
int rate_direction(const ExpRate& r) {
  if (!r || r->growth.terms.empty()) return 0;
  BasicResult<int, NotModelled> sign = coefficient_sign(r->growth.terms.begin()->second);
  return sign.ok() ? sign.value() : 0;
}

// A growth that is bounded: the size is a power of t.
bool rate_bounded(const ExpRate& r) { return r && r->growth.terms.empty() && *r->growth.order >= Rational(0); }

// How the growth of a compares with that of b: +1 or -1 when their
// difference tends to plus or minus infinity, 0 when it stays bounded; none
// when that is not decided.
std::optional<int> compare_growth(const ExpRate& a, const ExpRate& b) {
  if (!a || !b) return std::nullopt;
  SeriesResult difference = series_add(a->growth, series_negate(b->growth));
  if (!difference.ok()) return std::nullopt;
  const AsymSeries& d = difference.value();
  if (d.terms.empty()) {
    if (*d.order < Rational(0)) return std::nullopt;
    return 0;
  }
  BasicResult<int, NotModelled> sign = coefficient_sign(d.terms.begin()->second);
  if (!sign.ok()) return std::nullopt;
  return sign.value();
}

// The larger of two sizes (the size of a sum); none when that is not decided.
ExpRate rate_max(const ExpRate& a, const ExpRate& b) {
  const std::optional<int> growth = compare_growth(a, b);
  if (!growth) return nullptr;
  // Growths a bounded amount apart: the larger power of 1/t bounds both.
  if (*growth == 0) return a->power < b->power ? a : b;
  return *growth > 0 ? a : b;
}

// The size of a small remainder left beside another one.
ExpRate remainder_rate(const AsymSeries& a, const AsymSeries& b) {
  if (a.small_remainder && b.small_remainder) return rate_max(a.rate, b.rate);
  return a.small_remainder ? a.rate : b.rate;
}

// Terms that are nothing but an exponentially small remainder are that class.
AsymSeries settle(const AsymSeries& s) {
  if (s.is_small_remainder_only()) return AsymSeries::exp_small(s.rate);
  return s;
}

// ---- Oscillations ----

// The smaller of two oscillation sizes: a missing one (beyond every power)
// is the smaller, with the rates of both when both are missing.
AsymSeries larger_oscillation(const AsymSeries& a, const AsymSeries& b) {
  if (!a.order && !b.order) return AsymSeries::oscillating_of_size(std::nullopt, rate_max(a.rate, b.rate));
  if (!a.order) return a;
  if (!b.order) return b;
  return *a.order < *b.order ? a : b;
}

// An oscillation times a factor of the size t**e: it vanishes when the factor
// vanishes faster than the oscillation grows, and oscillates with the size of
// the product otherwise.
AsymSeries scaled_oscillation(const AsymSeries& oscillation, const Rational& e) {
  if (!oscillation.order) return AsymSeries::oscillating_of_size(std::nullopt, rate_times_power(oscillation.rate, e));
  Rational product = *oscillation.order + e;
  if (product > Rational(0)) return vanishing(std::move(product));
  return AsymSeries::oscillating_of_size(std::move(product));
}

// The power of t that bounds a power series that is not exactly zero (its
// leading exponent, or its order when it has no terms) or an oscillation of
// some power's size.
const Rational& power_size(const AsymSeries& s) {
  if (s.is_terms() && !s.terms.empty()) return leading_exponent(s);
  return *s.order;
}

// The sum of an oscillation and a Terms series.
SeriesResult oscillation_plus(const AsymSeries& oscillation, const AsymSeries& other) {
  const std::optional<Rational>& size = oscillation.order;
  if (!size || other.is_exactly_zero()) return oscillation;
  if (other.terms.empty()) return AsymSeries::oscillating_of_size(min_order(size, other.order));
  const Rational& lead = leading_exponent(other);
  // A term that outgrows the oscillation leads the sum, which is then known
  // only up to the oscillation's size.
  if (lead < *size) {
    AsymSeries sum = other;
    sum.order = min_order(other.order, size);
    return normalise_series(sum);
  }
  return AsymSeries::oscillating_of_size(*size < lead ? *size : lead);
}

// An exponentially small value times one that is large or an oscillation
// beyond every power: exponentially small when the growths of their sizes
// add up to one that tends to minus infinity, vanishing as a power of t when
// they cancel and the powers leave one that vanishes.
SeriesResult small_times_large(const AsymSeries& small, const AsymSeries& large) {
  ExpRate rate = rate_sum(small.rate, large.rate);
  if (rate_direction(rate) < 0) return AsymSeries::exp_small(std::move(rate));
  if (rate_bounded(rate) && rate->power > Rational(0)) return vanishing(rate->power);
  return not_modelled("exponentially large times exponentially small");
}

}  // namespace

ExpansionWork::ExpansionWork(uint64_t allowance)
    : allowance_(allowance), symbolic_start_(sym_work_steps()), outer_(installed_work) {
  installed_work = this;
}

ExpansionWork::~ExpansionWork() { installed_work = outer_; }

uint64_t ExpansionWork::steps() const { return charged_ + (sym_work_steps() - symbolic_start_); }

bool ExpansionWork::charge(uint64_t n) {
  if (exhausted_) return false;
  charged_ += n;
  if (steps() > allowance_) exhausted_ = true;
  return !exhausted_;
}

uint64_t coefficient_steps(const SymExpr& c) {
  return c.is(SymTag::Add) || c.is(SymTag::Mul) ? 1 + c.args().size() : 1;
}

bool charge_work(uint64_t n) { return installed_work == nullptr || installed_work->charge(n); }

NotModelled work_exhausted() { return not_modelled("the expansion ran past its work allowance"); }

BasicResult<double, EvalError> coefficient_value(const SymExpr& c) {
  if (installed_work == nullptr) return sym_eval_f64(c, no_variables);
  SymValueMemo& memo = installed_work->memo();
  const uint64_t before = memo.nodes_evaluated;
  BasicResult<double, EvalError> v = sym_eval_f64(c, memo);
  installed_work->charge(1 + memo.nodes_evaluated - before);
  return v;
}

AsymSeries series_from_terms(std::map<Rational, SymExpr> terms) {
  AsymSeries s;
  for (auto& [e, c] : terms)
    if (!(c.is(SymTag::Number) && c.num().is_zero())) s.terms.emplace(e, std::move(c));
  return s;
}

AsymSeries constant_series(SymExpr c) {
  std::map<Rational, SymExpr> terms;
  terms.emplace(Rational(0), std::move(c));
  return series_from_terms(std::move(terms));
}

ExpRate exp_rate_of(const AsymSeries& p) { return make_size(growing_part(p), Rational(0)); }

ExpRate scaled_rate(const ExpRate& r, const Rational& q) {
  if (!r) return nullptr;
  AsymSeries growth;
  const SymExpr factor = sym_number(q);
  for (const auto& [e, c] : r->growth.terms) growth.terms.emplace(e, sym_mul2(c, factor));
  growth.order = r->growth.order;
  return make_size(std::move(growth), r->power * q);
}

ExpRate rate_times_power(const ExpRate& r, const Rational& e) {
  if (!r) return nullptr;
  return make_size(r->growth, r->power + e);
}

AsymSeries up_to_small(AsymSeries s, ExpRate rate) {
  if (s.order) return s;
  if (s.small_remainder) rate = rate_max(s.rate, rate);
  s.small_remainder = true;
  s.rate = std::move(rate);
  return s;
}

SeriesResult normalise_series(const AsymSeries& s) {
  AsymSeries out;
  out.order = s.order;
  // An order covers every exponentially small term.
  if (s.small_remainder && !s.order) {
    out.small_remainder = true;
    out.rate = s.rate;
  }
  for (const auto& [e, c] : s.terms) {
    if (s.order && e >= *s.order) continue;
    if (c.is(SymTag::Number)) {
      if (!c.num().is_zero()) out.terms.emplace(e, c);
      continue;
    }
    BasicResult<double, EvalError> v = coefficient_value(c);
    if (!charge_work(0)) return work_exhausted();
    if (v.ok() && std::isnan(v.value())) return not_modelled("a coefficient is not a number");
    if (!v.ok() || v.value() == 0.0 || !(std::fabs(v.value()) > kZeroTolerance))
      return not_modelled("a coefficient is not decidably zero or nonzero");
    out.terms.emplace(e, c);
  }
  return out;
}

SeriesResult series_add(const AsymSeries& a, const AsymSeries& b) {
  AsymSeries sum;
  sum.terms = a.terms;
  for (const auto& [e, c] : b.terms) {
    auto found = sum.terms.find(e);
    if (!charge_work(found != sum.terms.end() ? coefficient_steps(found->second) + coefficient_steps(c) : 1))
      return work_exhausted();
    if (found != sum.terms.end()) {
      SymExpr merged = sym_add({found->second, c});
      sum.terms.erase(found);
      sum.terms.emplace(e, std::move(merged));
    } else {
      sum.terms.emplace(e, c);
    }
  }
  sum.order = min_order(a.order, b.order);
  if (!sum.order && (a.small_remainder || b.small_remainder)) {
    sum.small_remainder = true;
    sum.rate = remainder_rate(a, b);
  }
  return normalise_series(sum);
}

SeriesResult series_sum(const AsymSeries& a, const AsymSeries& b) {
  using Kind = AsymSeries::Kind;
  if (a.is_terms() && b.is_terms()) return series_add(a, b);
  if (a.is_small_remainder_only() || b.is_small_remainder_only()) return series_sum(settle(a), settle(b));
  if (a.kind == Kind::ExpLarge || b.kind == Kind::ExpLarge) {
    if (a.kind == Kind::ExpLarge && b.kind == Kind::ExpLarge) {
      if (a.sign != b.sign) return not_modelled("exponentially large terms of opposite sign");
      ExpRate rate = rate_max(a.rate, b.rate);
      const bool exact = a.rate_exact && b.rate_exact && rate != nullptr;
      return AsymSeries::exp_large(a.sign, std::move(rate), exact);
    }
    const AsymSeries& big = a.kind == Kind::ExpLarge ? a : b;
    const AsymSeries& other = a.kind == Kind::ExpLarge ? b : a;
    // An oscillation beyond every power is outweighed only when the large
    // value is decidably larger; otherwise the sum is no larger than the
    // larger of the two.
    if (other.kind == Kind::Oscillating && !other.order) {
      if (big.rate_exact && compare_growth(big.rate, other.rate) == 1) return big;
      return AsymSeries::oscillating_of_size(std::nullopt, rate_max(big.rate, other.rate));
    }
    return big;
  }
  if (a.kind == Kind::Oscillating && b.kind == Kind::Oscillating) return larger_oscillation(a, b);
  if (a.kind == Kind::Oscillating || b.kind == Kind::Oscillating) {
    const AsymSeries& oscillation = a.kind == Kind::Oscillating ? a : b;
    const AsymSeries& other = a.kind == Kind::Oscillating ? b : a;
    if (other.kind == Kind::ExpSmall) return oscillation;
    return oscillation_plus(oscillation, other);
  }
  if (a.kind == Kind::ExpSmall && b.kind == Kind::ExpSmall) return AsymSeries::exp_small(rate_max(a.rate, b.rate));
  // Exponentially small with a power series: the power series, up to it.
  const AsymSeries& small = a.kind == Kind::ExpSmall ? a : b;
  const AsymSeries& other = a.kind == Kind::ExpSmall ? b : a;
  if (other.is_exactly_zero()) return small;
  return up_to_small(other, small.rate);
}

SeriesResult series_multiply(const AsymSeries& a, const AsymSeries& b) {
  if (a.terms.empty() || b.terms.empty()) {
    if (a.is_exactly_zero() || b.is_exactly_zero()) return AsymSeries::exactly_zero();
    // An exponentially small value times a power series stays as small.
    if (a.is_small_remainder_only()) return a;
    if (b.is_small_remainder_only()) return b;
    if (a.terms.empty() && b.terms.empty()) return vanishing(*a.order + *b.order);
    if (a.terms.empty()) return vanishing(*a.order + leading_exponent(b));
    return vanishing(*b.order + leading_exponent(a));
  }
  const Rational& lead_a = leading_exponent(a);
  const Rational& lead_b = leading_exponent(b);
  Rational order = lead_a + lead_b + kKeptOrder;
  if (a.order && *a.order + lead_b < order) order = *a.order + lead_b;
  if (b.order && *b.order + lead_a < order) order = *b.order + lead_a;
  AsymSeries product;
  for (const auto& [ea, ca] : a.terms) {
    for (const auto& [eb, cb] : b.terms) {
      Rational e = ea + eb;
      if (!charge_work(kPairSteps)) return work_exhausted();
      if (!(e < order)) continue;
      if (!charge_work(coefficient_steps(ca) + coefficient_steps(cb))) return work_exhausted();
      SymExpr term = sym_mul2(ca, cb);
      auto found = product.terms.find(e);
      if (found != product.terms.end() && !charge_work(coefficient_steps(found->second) + coefficient_steps(term)))
        return work_exhausted();
      if (found != product.terms.end()) {
        found->second = sym_add({found->second, std::move(term)});
      } else {
        product.terms.emplace(std::move(e), std::move(term));
      }
    }
  }
  product.order = std::move(order);
  return normalise_series(product);
}

SeriesResult series_product(const AsymSeries& a, const AsymSeries& b) {
  using Kind = AsymSeries::Kind;
  if (a.is_terms() && b.is_terms()) return series_multiply(a, b);
  if (a.is_small_remainder_only() || b.is_small_remainder_only()) return series_product(settle(a), settle(b));
  const bool small = a.kind == Kind::ExpSmall || b.kind == Kind::ExpSmall;
  const bool large = a.kind == Kind::ExpLarge || b.kind == Kind::ExpLarge;
  const bool oscillating = a.kind == Kind::Oscillating || b.kind == Kind::Oscillating;
  // An oscillation beyond every power may be as large as an exponential.
  const bool unbounded = (a.kind == Kind::Oscillating && !a.order) || (b.kind == Kind::Oscillating && !b.order);
  // Exactly one operand is a power series here, or none.
  const AsymSeries* series = a.is_terms() ? &a : b.is_terms() ? &b : nullptr;
  if (small && (large || unbounded)) {
    return a.kind == Kind::ExpSmall ? small_times_large(a, b) : small_times_large(b, a);
  }
  if (small) {
    if (series != nullptr && series->is_exactly_zero()) return AsymSeries::exactly_zero();
    if (a.kind == Kind::ExpSmall && b.kind == Kind::ExpSmall) return AsymSeries::exp_small(rate_sum(a.rate, b.rate));
    // Times a power series or an oscillation of some power's size.
    const AsymSeries& tiny = a.kind == Kind::ExpSmall ? a : b;
    const AsymSeries& other = a.kind == Kind::ExpSmall ? b : a;
    return AsymSeries::exp_small(rate_times_power(tiny.rate, power_size(other)));
  }
  if (large && oscillating) {
    const AsymSeries& big = a.kind == Kind::ExpLarge ? a : b;
    const AsymSeries& oscillation = a.kind == Kind::ExpLarge ? b : a;
    ExpRate rate = oscillation.order ? rate_times_power(big.rate, *oscillation.order) : rate_sum(big.rate, oscillation.rate);
    return AsymSeries::oscillating_of_size(std::nullopt, std::move(rate));
  }
  if (large) {
    if (series == nullptr) {
      const bool exact = a.rate_exact && b.rate_exact;
      return AsymSeries::exp_large(a.sign * b.sign, rate_sum(a.rate, b.rate), exact);
    }
    const AsymSeries& big = a.kind == Kind::ExpLarge ? a : b;
    if (series->is_exactly_zero()) return AsymSeries::exactly_zero();
    if (series->terms.empty()) return not_modelled("an exponentially large factor times a vanishing series");
    const int sign = VQ_TRY(coefficient_sign(series->terms.begin()->second));
    return AsymSeries::exp_large(big.sign * sign, rate_times_power(big.rate, leading_exponent(*series)),
                                 big.rate_exact);
  }
  // Oscillating with oscillating, or with a power series.
  if (series == nullptr) {
    if (a.order && b.order) return AsymSeries::oscillating_of_size(*a.order + *b.order);
    if (!a.order && !b.order) return AsymSeries::oscillating_of_size(std::nullopt, rate_sum(a.rate, b.rate));
    const AsymSeries& unbounded_one = a.order ? b : a;
    const AsymSeries& sized = a.order ? a : b;
    return AsymSeries::oscillating_of_size(std::nullopt, rate_times_power(unbounded_one.rate, *sized.order));
  }
  const AsymSeries& oscillation = a.kind == Kind::Oscillating ? a : b;
  if (series->is_exactly_zero()) return AsymSeries::exactly_zero();
  // Times a factor known only by its size: an oscillation no larger than
  // the product.
  if (series->terms.empty()) {
    if (!oscillation.order)
      return AsymSeries::oscillating_of_size(std::nullopt, rate_times_power(oscillation.rate, *series->order));
    return AsymSeries::oscillating_of_size(*oscillation.order + *series->order);
  }
  return scaled_oscillation(oscillation, leading_exponent(*series));
}

AsymSeries series_negate(const AsymSeries& s) {
  AsymSeries out;
  out.order = s.order;
  out.small_remainder = s.small_remainder;
  out.rate = s.rate;
  for (const auto& [e, c] : s.terms) out.terms.emplace(e, sym_neg(c));
  return out;
}

BasicResult<int, NotModelled> coefficient_sign(const SymExpr& c) {
  if (c.is(SymTag::Number)) return c.num().sign();
  BasicResult<double, EvalError> v = coefficient_value(c);
  if (!charge_work(0)) return work_exhausted();
  if (v.ok() && v.value() > kZeroTolerance) return 1;
  if (v.ok() && v.value() < -kZeroTolerance) return -1;
  return not_modelled("the sign of a coefficient is not decidable");
}

BasicResult<LeadingSplit, NotModelled> split_leading_term(const AsymSeries& s) {
  if (s.terms.empty()) return not_modelled("a leading term that cancels beyond the kept order");
  auto it = s.terms.begin();
  LeadingSplit split{it->first, it->second, AsymSeries{}};
  const SymExpr r = sym_pow(split.c0, sym_int(-1));
  for (++it; it != s.terms.end(); ++it) {
    if (!charge_work(coefficient_steps(it->second))) return work_exhausted();
    split.u.terms.emplace(it->first - split.e0, sym_mul2(it->second, r));
  }
  if (s.order) split.u.order = *s.order - split.e0;
  // Relative to a power of t, an exponentially small term is still one.
  if (s.small_remainder && !s.order) split.u = up_to_small(std::move(split.u), rate_times_power(s.rate, -split.e0));
  return split;
}

SymExpr sym_substitute(const SymExpr& e, std::string_view name, const SymExpr& replacement) {
  return sym_subs(e, SymBindings{SymBinding{std::string(name), replacement}});
}

}  // namespace vq
