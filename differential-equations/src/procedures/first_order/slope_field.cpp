// The slope of the direction field of dy/dt = f(t, y) at a point, with the
// angle of its line segment. The typed f becomes a function of t and y
// through the subject's text helper; whatever f cannot do at the point is
// that function's error. An answer's slope is f at the point as typed, with
// f's numbers as written, worked out wide as the exact steps of the one-step
// methods take it (exp(t) - 1 at t = 1e-12 is 1.0000000000005e-12, where
// the doubles keep four digits); the runs behind a figure take the doubles.
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "handwritten/handwritten.h"
#include "handwritten/text_function.h"
#include "procedures.h"
#include "procedures/extended.h"
#include "procedures/numerical/step_rounding.h"
#include "procedures/numerical/wide_integral.h"
#include "procedures/toolkit.h"
#include "py/convert.h"
#include "py/kept.h"
#include "py/methods.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/sym.h"
#include "symbolic/symmod/call.h"

namespace vq {
namespace {

PyResult sympy(std::string_view name, std::initializer_list<PyValue> args) {
  return sympy_call(name, PyArgs(args.begin(), args.size()));
}

// The sum of the magnitudes of the top-level terms of f at the point in
// doubles, or none when f is not a sum or a term has no double value there.
PyResultOf<std::optional<double>> term_spread(const PyValue& expression, double t, double y) {
  if (!expression.is(PyKind::Sym)) return std::optional<double>();
  const SymExpr& e = value_sym(expression);
  if (!e.is(SymTag::Add)) return std::optional<double>();
  const auto lookup = [&](std::string_view name) -> std::optional<double> {
    if (name == "t") return t;
    if (name == "y") return y;
    return std::nullopt;
  };
  double spread = 0.0;
  for (const SymExpr& term : e.args()) {
    const BasicResult<double, SymF64Error> v = sym_to_f64(term, lookup);
    if (!v.ok()) return std::optional<double>();
    spread += std::fabs(*v);
  }
  return std::optional<double>(spread);
}

// f at the exact values of t and y, a symbolic value.
PyResult at_exact_point(const PyValue& expression, const PyValue& t, const PyValue& y) {
  const PyValue point = make_dict({{sym_expr_value(sym_symbol("t")), VQ_TRY(typed_fraction(t).result())},
                                   {sym_expr_value(sym_symbol("y")), VQ_TRY(typed_fraction(y).result())}});
  const PyValue args[] = {point};
  return call_method(expression, "subs", args);
}

// f at the exact values of t and y, evaluated to 30 digits, as a float.
PyResult slope_exactly(const PyValue& expression, const PyValue& t, const PyValue& y) {
  return to_float(VQ_TRY(sympy("N", {VQ_TRY(at_exact_point(expression, t, y)), make_int(30)})));
}

// Whether the function's error is a step that left the doubles (t/y as t
// times 1/y, with 1/y beyond them), where the slope itself may not.
bool overflowed(const Val& v) {
  if (v.ok() || v.error().kind != PyErrorKind::Value) return false;
  const std::string& m = v.error().message;
  return m == "the expression is not finite there" || m.ends_with("(OverflowError)");
}

// f at t and y as typed, settled wide (wide_integral.h) to the double
// nearest it: an infinity beyond the doubles, 0 below them. Nothing where f
// has no program or no value at the exact point (the doubles then answer, or
// give f's own error).
std::optional<double> slope_as_typed(const PyValue& g, const PyValue& t, const PyValue& y) {
  const FloatFunction* compiled = float_function_of(g);
  if (compiled == nullptr) return std::nullopt;
  const std::shared_ptr<const KeptProgram> program = kept_tracked_program(compiled->expr, compiled->names);
  const std::optional<Rational> tq = typed_value(t), yq = typed_value(y);
  if (!program || !tq || !yq) return std::nullopt;
  // The arguments in the order of the names: t, y.
  std::vector<Rational> arguments;
  for (const std::string& name : compiled->names) arguments.push_back(name == "y" ? *yq : *tq);
  const WidePoint point[] = {{&program->program, arguments, Rational(1)}};
  const WideSum slope = settled_wide_sum(point, WideIntegral{}, kMostIntegralWork);
  if (slope.outcome != WideSumOutcome::Settled) return std::nullopt;
  return slope.value;
}

PyResult slope_field(PyValue f, PyValue t, PyValue y) {
  VQ_TRY(require_finite_inputs({t, y}));
  const PyValue g = VQ_TRY(call_handwritten("differential_equations:_fn", {f}));
  if (!g.is(PyKind::Function)) return py_type_error("object is not callable");
  const PyValue point[] = {t, y};
  Val v = call_value(g, point);
  const double tf = VQ_TRY(as_f64(t)), yf = VQ_TRY(as_f64(y));
  if (v.ok() || overflowed(v)) {
    // The double stays the answer whenever the sharper route finds nothing.
    const PyResult expression =
        call_handwritten("differential_equations:parse_text", {f, make_tuple({make_str("t"), make_str("y")})});
    if (!answers_may_be_kept()) {
      // An answer's slope as typed; a step that left the doubles where the
      // slope itself does not (y^2 inside sqrt(1 + y^2) at y = 1e300) is no
      // error of f's at the point.
      if (const std::optional<double> exact = slope_as_typed(g, t, y); exact && std::isfinite(*exact)) v = *exact;
    } else if (expression.ok() && !v.ok()) {
      // The slope at the exact point, where it is a finite number.
      const PyResult exact = slope_exactly(*expression, t, y);
      if (exact.ok() && std::isfinite(exact->as_float())) v = *exact;
    } else if (expression.ok()) {
      const PyResultOf<std::optional<double>> spread = term_spread(*expression, tf, yf);
      if (spread.ok() && *spread && cancels(v, Val(**spread))) {
        const PyResult exact = slope_exactly(*expression, t, y);
        if (exact.ok()) v = *exact;
      }
    }
    // A slope among the subnormals keeps few digits, and its angle, 180/pi
    // times it there, would carry its rounding: the angle is then that of
    // the exact slope.
    if (expression.ok() && v.ok() && !full_precision(v)) {
      const PyResult at = at_exact_point(*expression, t, y);
      const Val degrees = Val(180) / Val(sym_expr_value(sym_pi()));
      const PyResult angle = at.ok() ? sympy("N", {VQ_TRY((Val(*at) * degrees).result()), make_int(30)}) : at;
      if (angle.ok()) {
        return result_dict({{"slope", finite_result(v)}, {"angle_deg", finite_result(float_value(*angle))}});
      }
    }
  }
  // The angle comes from the unrounded slope.
  return result_dict({{"slope", finite_result(v)}, {"angle_deg", finite_result(math_fn("degrees", math_fn("atan", v)))}});
}

}  // namespace

VQ_PROCEDURE_ROW(slope_field){
    .key = "slope_field",
    .inputs = {"f", "t", "y"},
    .run = call_procedure<slope_field>,
};

}  // namespace vq
