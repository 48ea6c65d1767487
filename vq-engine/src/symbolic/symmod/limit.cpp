// The front of "limit": reads the point and the direction, asks the limit
// engine for one or two one-sided limits and decides whether a two-sided
// limit exists. The asymptotic work itself is the engine's.
#include "symbolic/symmod/limit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "base/debug_text.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/pysym/bridge.h"
#include "series/pylimit/entry.h"
#include "symbolic/symprint.h"

namespace vq {

std::string NotModelled::debug_text() const {
  std::string out = "NotModelled(\"";
  append_debug_escaped(out, reason);
  return out + "\")";
}

PyError err_limit_undetermined() { return py_value_error("the limit does not exist or could not be determined"); }

PyResult limit_result_to_value(const LimitOutcome& outcome) {
  switch (outcome.kind) {
    case LimitOutcome::Kind::Finite:
      return sym_expr_value(outcome.value);
    case LimitOutcome::Kind::ComplexInfinity:
      return sym_expr_value(sym_zoo());
    case LimitOutcome::Kind::Undetermined:
      break;
  }
  return err_limit_undetermined();
}

bool limits_differ(const SymExpr& l, const SymExpr& r) {
  BasicResult<double, EvalError> lv = sym_eval_f64(l, no_variables);
  BasicResult<double, EvalError> rv = sym_eval_f64(r, no_variables);
  if (!lv.ok() || !rv.ok()) return false;
  const double a = lv.value();
  const double b = rv.value();
  return std::fabs(a - b) > 1e-12 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

PyResult combine_limit_sides(const LimitOutcome& right, const LimitOutcome& left) {
  using Kind = LimitOutcome::Kind;
  if (right.kind == Kind::ComplexInfinity || left.kind == Kind::ComplexInfinity) return sym_expr_value(sym_zoo());
  if (right.kind == Kind::Undetermined || left.kind == Kind::Undetermined) return err_limit_undetermined();
  const SymExpr& r = right.value;
  const SymExpr& l = left.value;
  if (sym_eq(l, r)) return sym_expr_value(r);
  // Two constant forms of one value (sqrt(2)/2 and 1/sqrt(2)) agree only when
  // their difference is exactly zero in doubles; a mere closeness decides
  // nothing either way.
  BasicResult<double, EvalError> d = sym_eval_f64(sym_sub(l, r), no_variables);
  if (d.ok() && d.value() == 0.0 && sym_is_constant(l) && sym_is_constant(r)) return sym_expr_value(r);
  if (limits_differ(l, r))
    return py_value_error("The limit does not exist since left hand limit = " + sym_display(l) +
                          " and right hand limit = " + sym_display(r));
  return py_unsupported("limit: one-sided values not decidably equal or different");
}

PyResult sympy_limit(const SymExpr& e, std::string_view v, const PyValue& point, std::string_view direction) {
  if (point.is(PyKind::Float) && std::isinf(point.as_float())) {
    BasicResult<LimitOutcome, NotModelled> l = sym_asymptotic_series(e, v, point.as_float() > 0 ? 1 : -1);
    if (!l.ok()) return py_unsupported("limit at infinity: " + l.error().debug_text());
    return limit_result_to_value(l.value());
  }
  SymExpr p = VQ_TRY(value_to_sym_expr(point));
  if (direction == "-") return limit_result_to_value(VQ_TRY(limit_at_point(e, v, p, -1)));
  if (direction == "+") return limit_result_to_value(VQ_TRY(limit_at_point(e, v, p, 1)));
  LimitOutcome right = VQ_TRY(limit_at_point(e, v, p, 1));
  LimitOutcome left = VQ_TRY(limit_at_point(e, v, p, -1));
  return combine_limit_sides(right, left);
}

}  // namespace vq
