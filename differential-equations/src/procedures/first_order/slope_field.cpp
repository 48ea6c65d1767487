// The slope of the direction field of dy/dt = f(t, y) at a point, with the
// angle of its line segment. The typed f becomes a function of t and y
// through the subject's text helper; whatever f cannot do at the point is
// that function's error. A slope whose terms cancel in doubles (y - 0.3778 t
// next to the line y = 0.3778 t) is taken again at 30 digits from the exact
// values of the point.
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "handwritten/handwritten.h"
#include "procedures.h"
#include "procedures/extended.h"
#include "procedures/toolkit.h"
#include "py/convert.h"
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
    if (expression.ok() && !v.ok()) {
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
