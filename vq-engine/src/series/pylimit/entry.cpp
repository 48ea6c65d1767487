// One-sided limits at a point and at plus or minus infinity, read off the
// expansion of the expression in t; at a point, a quotient of functions that
// are analytic there is compared by its leading Taylor terms when the
// expansion gives no answer.
#include "series/pylimit/entry.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "series/pylimit.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/symmod/limit.h"
#include "symbolic/symcalc/diff.h"
#include "symbolic/symread.h"

namespace vq {

namespace {

constexpr int kMaxTaylorOrder = 12;
constexpr double kLeadingTolerance = 1e-12;

// A step is a few tens of nanoseconds of this engine's work, so the
// allowance is about a tenth of a second, and a limit on both sides stays
// well within half a second even on a loaded machine; the expansions that
// need more are rare (a few in ten thousand short random expressions).
constexpr uint64_t kLimitAllowance = kLimitWorkAllowance;

// The number of nodes of e walked as a tree, counting each shared subtree as
// often as it occurs, up to `cap` (then cap + 1): what a derivative or a
// substitution of e costs.
uint64_t tree_nodes(const SymExpr& e, uint64_t cap) {
  std::unordered_map<const SymNode*, uint64_t> known;
  auto walk = [&](auto&& self, const SymExpr& x) -> uint64_t {
    switch (x.tag()) {
      case SymTag::Add:
      case SymTag::Mul:
      case SymTag::Pow:
      case SymTag::Func:
        break;
      default:
        return 1;
    }
    auto found = known.find(x.node());
    if (found != known.end()) return found->second;
    uint64_t n = 1;
    for (const SymExpr& a : x.args()) n = std::min(cap + 1, n + self(self, a));
    known.emplace(x.node(), n);
    return n;
  };
  return walk(walk, e);
}

// A limit whose expansion ran past its allowance: the value at the point
// when the expression is continuous there, else no decision.
LimitOutcome continuity_or_undetermined(const SymExpr& e, std::string_view name, const SymExpr& point, int side) {
  if (std::optional<SymExpr> v = value_by_continuity(e, name, point, side)) return LimitOutcome::finite(*v);
  return LimitOutcome::undetermined();
}

}  // namespace

BasicResult<LimitOutcome, NotModelled> limit_of_series(const SymExpr& e, std::string_view variable,
                                                       const AsymSeries& variable_series) {
  const AsymSeries s = VQ_TRY(asymptotic_series(e, variable, variable_series));
  switch (s.kind) {
    case AsymSeries::Kind::ExpSmall:
      return LimitOutcome::finite(sym_int(0));
    case AsymSeries::Kind::ExpLarge:
      return LimitOutcome::complex_infinity();
    case AsymSeries::Kind::Oscillating:
      return LimitOutcome::undetermined();
    case AsymSeries::Kind::Terms:
      break;
  }
  if (s.terms.empty()) {
    if (!s.order || *s.order > Rational(0)) return LimitOutcome::finite(sym_int(0));
    return NotModelled{"the leading term cancels beyond the kept order"};
  }
  const auto& [exponent, coefficient] = *s.terms.begin();
  if (exponent < Rational(0)) return LimitOutcome::complex_infinity();
  if (exponent.is_zero()) return LimitOutcome::finite(coefficient);
  return LimitOutcome::finite(sym_int(0));
}

BasicResult<LimitOutcome, NotModelled> sym_asymptotic_series(const SymExpr& e, std::string_view name, int side) {
  ExpansionWork work(kLimitAllowance);
  std::map<Rational, SymExpr> x;
  x.emplace(Rational(-1), sym_int(side));
  BasicResult<LimitOutcome, NotModelled> outcome = limit_of_series(e, name, series_from_terms(std::move(x)));
  if (work.exhausted()) return LimitOutcome::undetermined();
  return outcome;
}

std::optional<std::pair<int, SymExpr>> taylor_leading_term(const SymExpr& f, std::string_view variable,
                                                           const SymExpr& point) {
  // Derivatives and substitutions walk their expression as a tree; each is
  // charged that walk before it is made.
  auto affordable = [](const SymExpr& g) { return charge_work(tree_nodes(g, kLimitAllowance)); };
  SymExpr derivative = f;
  if (!affordable(derivative)) return std::nullopt;
  SymExpr v = sym_substitute(derivative, variable, point);
  if (sym_has_zoo_or_nan(v)) return std::nullopt;
  Rational factorial(1);
  int k = 0;
  // Only an exact zero counts as zero here; a value that merely evaluates to
  // 0 ends the search and is refused below.
  while (v.is(SymTag::Number) && v.num().is_zero()) {
    ++k;
    if (k > kMaxTaylorOrder) return std::nullopt;
    if (!affordable(derivative)) return std::nullopt;
    derivative = sym_diff(derivative, variable);
    factorial *= Rational(k);
    if (!affordable(derivative)) return std::nullopt;
    v = sym_substitute(derivative, variable, point);
    if (sym_has_zoo_or_nan(v)) return std::nullopt;
  }
  BasicResult<double, EvalError> value = coefficient_value(v);
  if (!value.ok() || !std::isfinite(value.value()) || std::fabs(value.value()) < kLeadingTolerance) return std::nullopt;
  return std::pair<int, SymExpr>(k, sym_div(v, sym_number(factorial)));
}

PyResultOf<LimitOutcome> limit_at_point(const SymExpr& e, std::string_view name, const SymExpr& point, int side) {
  ExpansionWork work(kLimitAllowance);
  std::map<Rational, SymExpr> x;
  x.emplace(Rational(0), point);
  x.emplace(Rational(1), sym_int(side));
  BasicResult<LimitOutcome, NotModelled> expanded = limit_of_series(e, name, series_from_terms(std::move(x)));
  if (work.exhausted()) return continuity_or_undetermined(e, name, point, side);
  if (expanded.ok()) return expanded.value();
  const NotModelled reason = expanded.error();

  // The quotient fallback: negative rational powers form the denominator.
  const std::vector<SymExpr> alone{e};
  const std::vector<SymExpr>& factors = e.is(SymTag::Mul) ? e.args() : alone;
  std::vector<SymExpr> numerator, denominator;
  for (const SymExpr& factor : factors) {
    if (factor.is(SymTag::Pow) && factor.exponent().is(SymTag::Number) && factor.exponent().num().sign() < 0) {
      denominator.push_back(sym_pow(factor.base(), sym_num(-factor.exponent().num())));
    } else {
      numerator.push_back(factor);
    }
  }
  const std::optional<std::pair<int, SymExpr>> top = taylor_leading_term(sym_mul(std::move(numerator)), name, point);
  const std::optional<std::pair<int, SymExpr>> bottom =
      top ? taylor_leading_term(sym_mul(std::move(denominator)), name, point) : std::nullopt;
  // A fallback past the allowance decides nothing either; a continuous
  // expression still has its value.
  if (work.exhausted()) {
    if (std::optional<SymExpr> v = value_by_continuity(e, name, point, side)) return LimitOutcome::finite(*v);
  }
  // The message names what the expansion could not handle, not the fallback.
  if (!top || !bottom) return py_unsupported("limit at a point: " + reason.debug_text());
  if (top->first < bottom->first) return LimitOutcome::complex_infinity();
  if (top->first > bottom->first) return LimitOutcome::finite(sym_int(0));
  return LimitOutcome::finite(sym_div(top->second, bottom->second));
}

}  // namespace vq
