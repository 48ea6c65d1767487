// One-sided limits at a point and at plus or minus infinity, read off the
// expansion of the expression in t; at a point, a quotient of functions that
// are analytic there is compared by its leading Taylor terms when the
// expansion gives no answer.
#include "series/pylimit/entry.h"

#include <cmath>
#include <string>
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
  std::map<Rational, SymExpr> x;
  x.emplace(Rational(-1), sym_int(side));
  return limit_of_series(e, name, series_from_terms(std::move(x)));
}

std::optional<std::pair<int, SymExpr>> taylor_leading_term(const SymExpr& f, std::string_view variable,
                                                           const SymExpr& point) {
  SymExpr derivative = f;
  SymExpr v = sym_substitute(derivative, variable, point);
  if (sym_has_zoo_or_nan(v)) return std::nullopt;
  Rational factorial(1);
  int k = 0;
  // Only an exact zero counts as zero here; a value that merely evaluates to
  // 0 ends the search and is refused below.
  while (v.is(SymTag::Number) && v.num().is_zero()) {
    ++k;
    if (k > kMaxTaylorOrder) return std::nullopt;
    derivative = sym_diff(derivative, variable);
    factorial *= Rational(k);
    v = sym_substitute(derivative, variable, point);
    if (sym_has_zoo_or_nan(v)) return std::nullopt;
  }
  BasicResult<double, EvalError> value = sym_eval_f64(v, no_variables);
  if (!value.ok() || !std::isfinite(value.value()) || std::fabs(value.value()) < kLeadingTolerance) return std::nullopt;
  return std::pair<int, SymExpr>(k, sym_div(v, sym_number(factorial)));
}

PyResultOf<LimitOutcome> limit_at_point(const SymExpr& e, std::string_view name, const SymExpr& point, int side) {
  std::map<Rational, SymExpr> x;
  x.emplace(Rational(0), point);
  x.emplace(Rational(1), sym_int(side));
  BasicResult<LimitOutcome, NotModelled> expanded = limit_of_series(e, name, series_from_terms(std::move(x)));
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
  // The message names what the expansion could not handle, not the fallback.
  if (!top || !bottom) return py_unsupported("limit at a point: " + reason.debug_text());
  if (top->first < bottom->first) return LimitOutcome::complex_infinity();
  if (top->first > bottom->first) return LimitOutcome::finite(sym_int(0));
  return LimitOutcome::finite(sym_div(top->second, bottom->second));
}

}  // namespace vq
