// The numeric sum of a series in double precision. A term that splits into
// several geometric groups is summed group by group (an alternating group by
// the Cohen-Villegas-Zagier acceleration, a plain one by Euler-Maclaurin, a
// geometric one directly); any other term directly when it shrinks fast
// enough, by acceleration when it alternates, else by Euler-Maclaurin.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/compensated_sum.h"
#include "handwritten/expression_text.h"
#include "handwritten/tharnisk.h"
#include "numeric/pymp.h"
#include "py/convert.h"
#include "series/pysum.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/pysym/compile.h"
#include "symbolic/symmod/limit.h"
#include "series/pylimit/entry.h"

namespace vq {
namespace {

constexpr std::string_view kIndex = "n";

PyError err_diverges() { return py_value_error("the series diverges"); }
PyError err_sum_not_finite() { return py_value_error("the sum is not finite"); }
PyError err_not_defined_there() { return py_value_error("the expression is not defined there"); }

// An alternating group (ratio exactly -1) is summed by acceleration, so a term
// that has one goes group by group even when it is the only group.
bool has_alternating_group(const std::vector<GeometricGroup>& groups) {
  for (const GeometricGroup& g : groups)
    if (g.ratio == Rational(-1)) return true;
  return false;
}

// The term at n = x in double precision.
PyResultOf<double> series_term_at(const SymExpr& f, double x) {
  auto lookup = [x](std::string_view name) -> std::optional<double> {
    return name == kIndex ? std::optional<double>(x) : std::nullopt;
  };
  const BasicResult<double, EvalError> v = sym_eval_f64(f, lookup);
  if (!v.ok()) return err_not_defined_there();
  if (!std::isfinite(*v)) return py_value_error("not finite");
  return *v;
}

// The acceleration only rearranges the terms of a series that converges: a
// coefficient whose limit at infinity the limit engine finds nonzero or
// unbounded makes the series diverge, although the accelerated sum would
// still give a number (0.5 for the sum of (-1)**n). An undecided limit
// leaves the decision to the sum.
bool coefficient_keeps_off_zero(const SymExpr& f) {
  const BasicResult<LimitOutcome, NotModelled> limit = sym_asymptotic_series(f, kIndex, 1);
  if (!limit.ok()) return false;
  switch (limit->kind) {
    case LimitOutcome::Kind::ComplexInfinity:
      return true;
    case LimitOutcome::Kind::Finite: {
      const BasicResult<double, EvalError> v = sym_eval_f64(limit->value, no_variables);
      return v.ok() && *v != 0.0;
    }
    case LimitOutcome::Kind::Undetermined:
      return false;
  }
  return false;
}

// The Cohen-Villegas-Zagier sum with 30 terms of the alternating series
// a_0 - a_1 + a_2 - ..., the a_k from `term`.
template <class Term>
PyResultOf<double> cvz_sum(Term term) {
  // ((3 + sqrt 8)**30 + (3 + sqrt 8)**-30) / 2.
  const double d = 4.629255216278139e22;
  double b = -1.0;
  double c = -d;
  double s = 0.0;
  for (int k = 0; k < 30; ++k) {
    const double a = VQ_TRY(term(k));
    c = b - c;
    s += c * a;
    const double kd = k;
    b = (kd - 30.0) * (kd + 30.0) * b / ((kd + 1.0) * (kd + 0.5));
  }
  return s / d;
}

// The sum over k >= 0 of (-1)**k f(N + k).
PyResultOf<double> alternating_sum_cvz(const SymExpr& f, double start) {
  return cvz_sum([&](int k) { return series_term_at(f, start + k); });
}

// The sum over n >= N of f(n): 30 terms, the integral of the tail from N +
// 30 and the Euler-Maclaurin correction at N + 30 with five derivatives.
PyResultOf<double> euler_maclaurin_sum(const SymExpr& f, double start) {
  const double a = start + 30.0;
  CompensatedSum head;
  for (int i = 0; i < 30; ++i) head.add(VQ_TRY(series_term_at(f, start + i)));
  const PyValue tail_function = VQ_TRY(compile_expression(f, {std::string(kIndex)}, false));
  const QuadEstimate tail = VQ_TRY(quad_interval(tail_function, a, INFINITY));
  const double re = tail.value.re;
  if (!(tail.value.im == 0.0 && std::isfinite(re) && tail.error <= std::max(std::fabs(re), 0.001) * 1e-12)) {
    return py_value_error("the tail integral did not converge");
  }
  double correction = VQ_TRY(series_term_at(f, a)) / 2.0;
  const std::array<double, 6> weights = euler_maclaurin_weights();
  for (int k = 1; k <= 5; ++k) {
    const BasicResult<double, EvalError> d = derivative_at_point(f, kIndex, a, static_cast<uint64_t>(2 * k - 1));
    if (!d.ok()) return err_not_defined_there();
    correction -= weights[static_cast<size_t>(k - 1)] * *d;
  }
  return head.total() + re + correction;
}

// One geometric group r**n f(n) summed from N.
PyResultOf<double> group_sum(const GeometricGroup& group, double start) {
  const SymExpr& f = group.coefficient;
  if (group.ratio == Rational(-1)) {
    if (coefficient_keeps_off_zero(f)) return err_diverges();
    const double s = VQ_TRY(alternating_sum_cvz(f, start));
    return static_cast<int64_t>(start) % 2 != 0 ? -s : s;
  }
  if (group.ratio == Rational(1)) return euler_maclaurin_sum(f, start);
  const double ratio = quotient_f64(group.ratio);
  if (!(std::fabs(ratio) < 1.0)) return err_diverges();
  double sum = 0.0;
  for (int64_t i = 0;; ++i) {
    const double n = start + static_cast<double>(i);
    const double term = std::pow(ratio, n) * VQ_TRY(series_term_at(f, n));
    sum += term;
    if (i >= 71 && (i > 20000 || std::fabs(term) < 1e-18 * std::max(std::fabs(sum), 1e-30))) return sum;
  }
}

// The whole term summed as one expression.
PyResultOf<double> single_expression_sum(const SymExpr& f, double start) {
  double first[4];
  for (int k = 0; k < 4; ++k) first[k] = VQ_TRY(series_term_at(f, start + k));
  const double f60 = VQ_TRY(series_term_at(f, start + 60.0));
  const double f61 = VQ_TRY(series_term_at(f, start + 61.0));
  // A term that shrinks at least geometrically is summed as it stands; a zero
  // among the first terms says the term is no such simple sequence.
  const bool no_zero_first = first[0] != 0.0 && first[1] != 0.0 && first[2] != 0.0 && first[3] != 0.0;
  if (f60 != 0.0 && std::fabs(f61 / f60) < 0.95 && no_zero_first) {
    CompensatedSum total;
    for (int k = 0; k < 20000; ++k) {
      const double t = VQ_TRY(series_term_at(f, start + k));
      total.add(t);
      if (k >= 71 && std::fabs(t) < 1e-18 * std::max(std::fabs(total.total()), 1e-30)) return total.total();
    }
  }
  if (first[0] * first[1] < 0.0 && first[1] * first[2] < 0.0 && first[2] * first[3] < 0.0) {
    if (coefficient_keeps_off_zero(f)) return err_diverges();
    const double s = VQ_TRY(cvz_sum([&](int k) -> PyResultOf<double> {
      return std::fabs(VQ_TRY(series_term_at(f, start + k)));
    }));
    return first[0] < 0.0 ? -s : s;
  }
  return euler_maclaurin_sum(f, start);
}

}  // namespace

PyResult numeric_series_sum(const PyValue& term, const PyValue& start) {
  const HelperArg names = make_tuple({make_str(kIndex)});
  const PyValue read = VQ_TRY(parse_expression_value(term, names));
  if (!read.is(PyKind::Sym)) return py_value_error("the term must be an expression");
  const SymExpr& f = value_sym(read);
  const double given = VQ_TRY(as_f64(start));
  if (!(std::fabs(given) <= 100000.0)) return py_value_error("the starting index is out of range");
  const double n0 = std::trunc(given);

  PyResultOf<std::vector<GeometricGroup>> groups = geometric_groups(f, kIndex);
  const bool by_groups = groups.ok() && (has_alternating_group(*groups) || groups->size() >= 2);
  double total = 0.0;
  if (by_groups) {
    for (const GeometricGroup& g : *groups) total += VQ_TRY(group_sum(g, n0));
  } else {
    total = VQ_TRY(single_expression_sum(f, n0));
  }
  // An overflowing term or a divergence the tests above let through shows
  // here: the compensated total of an overflow is NaN.
  if (!std::isfinite(total)) return err_sum_not_finite();
  return make_float(total);
}

}  // namespace vq
