// summation(term, (n, start, oo)): the term's geometric groups summed one by
// one into an exact accumulator, then assembled as constant + c pi**k +
// c log(x). A group that diverges makes the sum zoo unless another group is
// undetermined, which makes it nan at once.
#include "series/pysum/entry.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "numeric/mpmath.h"
#include "py/convert.h"
#include "series/pysum.h"
#include "symbolic/symcalc/expand.h"

namespace vq {

namespace {

constexpr int64_t kMaxStart = 100000;

constexpr const char* kNotRationalTimesGeometric = "a term that is not a rational function times a geometric factor";

// Adds the sum over n >= start of c * n**p for a rational non-integer p,
// through the zeta function at -p, unless it diverges.
PyResultOf<SumStatus> zeta_power_sum(const Rational& ratio, const SymExpr& f, std::string_view index, int64_t start,
                                     SumAccumulator& acc) {
  if (!ratio.is_one()) return summation_unsupported(kNotRationalTimesGeometric);
  const std::vector<SymExpr> alone{f};
  const std::vector<SymExpr>& factors = f.is(SymTag::Mul) ? f.args() : alone;
  Rational c(1);
  std::optional<Rational> p;
  for (const SymExpr& factor : factors) {
    if (factor.is(SymTag::Number)) {
      c *= factor.number();
      continue;
    }
    const bool index_power = factor.is(SymTag::Pow) && factor.base().is(SymTag::Symbol) &&
                             factor.base().name() == index && factor.exponent().is(SymTag::Number) &&
                             !factor.exponent().num().is_integer();
    if (!index_power || p) return summation_unsupported(kNotRationalTimesGeometric);
    p = factor.exponent().number();
  }
  if (!p) return summation_unsupported(kNotRationalTimesGeometric);
  const Rational s = -*p;
  if (start <= 0 || s <= Rational(1)) return SumStatus::Divergent;
  const double sd = quotient_f64(s);
  const PyValue arg = make_float(sd);
  double z = VQ_TRY(as_f64(VQ_TRY(mpmath_call("zeta", PyArgs(&arg, 1), {}))));
  for (int64_t k = 1; k < start; ++k) z = z - std::pow(static_cast<double>(k), -sd);
  VQ_TRY(add_numeric_value(acc, NumericSeries::Plain, s, Rational(start), c, z));
  return SumStatus::Converged;
}

SymExpr assemble(const SumAccumulator& acc) {
  std::vector<SymExpr> parts{sym_number(acc.constant)};
  for (const auto& [k, c] : acc.pi_terms)
    if (!c.is_zero()) parts.push_back(sym_mul({sym_number(c), sym_pow(sym_pi(), sym_int(k))}));
  for (const auto& [c, x] : acc.log_terms)
    if (!c.is_zero()) parts.push_back(sym_mul({sym_number(c), sym_apply(SymFunc::Log, sym_number(x))}));
  return sym_add(std::move(parts));
}

}  // namespace

PyResultOf<SymExpr> sympy_summation(const SymExpr& term, std::string_view index, int64_t start) {
  if (start > kMaxStart || start < -kMaxStart) return summation_unsupported("a starting index too large");
  SumAccumulator acc;
  const std::vector<GeometricGroup> groups = VQ_TRY(geometric_groups(term, index));
  bool diverged = false;
  for (const GeometricGroup& g : groups) {
    if (std::optional<std::pair<Poly, Poly>> rf = rational_function_of(g.coefficient, index)) {
      const SumStatus status = VQ_TRY(sum_closed_form(g.ratio, rf->first, rf->second, start, acc));
      if (status == SumStatus::Undetermined) return sym_nan();
      if (status == SumStatus::Divergent) diverged = true;
      continue;
    }
    const SumStatus status = VQ_TRY(zeta_power_sum(g.ratio, g.coefficient, index, start, acc));
    if (status == SumStatus::Divergent) diverged = true;
  }
  if (diverged) return sym_zoo();
  settle_corrections(acc);
  VQ_TRY(refine_numeric_constants(acc));
  return assemble(acc);
}

}  // namespace vq
