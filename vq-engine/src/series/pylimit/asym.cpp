// Asymptotic series in a positive infinitesimal t and their arithmetic: sums
// and products of power series in t with the kept order, and the class rules
// for the expansions that are no power series.
#include <cmath>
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

bool has_terms(const AsymSeries& s) { return s.is_terms() && !s.terms.empty(); }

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

SeriesResult normalise_series(const AsymSeries& s) {
  AsymSeries out;
  out.order = s.order;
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
  return normalise_series(sum);
}

SeriesResult series_sum(const AsymSeries& a, const AsymSeries& b) {
  using Kind = AsymSeries::Kind;
  if (a.is_terms() && b.is_terms()) return series_add(a, b);
  if (a.kind == Kind::ExpLarge || b.kind == Kind::ExpLarge) {
    if (a.kind == Kind::ExpLarge && b.kind == Kind::ExpLarge && a.sign != b.sign)
      return not_modelled("exponentially large terms of opposite sign");
    return a.kind == Kind::ExpLarge ? a : b;
  }
  if (a.kind == Kind::Oscillating || b.kind == Kind::Oscillating) {
    const AsymSeries& other = a.kind == Kind::Oscillating ? b : a;
    // A growing term outweighs a bounded oscillation.
    if (other.is_terms() && has_terms(other) && leading_exponent(other) < Rational(0)) return other;
    return AsymSeries::oscillating();
  }
  // Exponentially small with a power series, or with another such value.
  const AsymSeries& other = a.kind == Kind::ExpSmall ? b : a;
  if (other.is_terms() && !other.is_exactly_zero()) return other;
  return AsymSeries::exp_small();
}

SeriesResult series_multiply(const AsymSeries& a, const AsymSeries& b) {
  if (a.terms.empty() || b.terms.empty()) {
    if (a.is_exactly_zero() || b.is_exactly_zero()) return AsymSeries::exactly_zero();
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
  const bool small = a.kind == Kind::ExpSmall || b.kind == Kind::ExpSmall;
  const bool large = a.kind == Kind::ExpLarge || b.kind == Kind::ExpLarge;
  const bool oscillating = a.kind == Kind::Oscillating || b.kind == Kind::Oscillating;
  // Exactly one operand is a power series here, or none.
  const AsymSeries* series = a.is_terms() ? &a : b.is_terms() ? &b : nullptr;
  if (small && large) return not_modelled("exponentially large times exponentially small");
  if (small) {
    if (series != nullptr && series->is_exactly_zero()) return AsymSeries::exactly_zero();
    return AsymSeries::exp_small();
  }
  if (large && oscillating) return AsymSeries::oscillating();
  if (large) {
    if (series == nullptr) return AsymSeries::exp_large(a.sign * b.sign);
    const AsymSeries& big = a.kind == Kind::ExpLarge ? a : b;
    if (series->is_exactly_zero()) return AsymSeries::exactly_zero();
    if (series->terms.empty()) return not_modelled("an exponentially large factor times a vanishing series");
    const int sign = VQ_TRY(coefficient_sign(series->terms.begin()->second));
    return AsymSeries::exp_large(big.sign * sign);
  }
  // Oscillating with oscillating, or with a power series.
  if (series == nullptr) return AsymSeries::oscillating();
  if (series->is_exactly_zero()) return AsymSeries::exactly_zero();
  if (series->terms.empty()) return AsymSeries::oscillating();
  const Rational& e = leading_exponent(*series);
  // A bounded oscillation times a vanishing factor vanishes as fast.
  if (e > Rational(0)) return vanishing(e);
  return AsymSeries::oscillating();
}

AsymSeries series_negate(const AsymSeries& s) {
  AsymSeries out;
  out.order = s.order;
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
  return split;
}

SymExpr sym_substitute(const SymExpr& e, std::string_view name, const SymExpr& replacement) {
  return sym_subs(e, SymBindings{SymBinding{std::string(name), replacement}});
}

}  // namespace vq
