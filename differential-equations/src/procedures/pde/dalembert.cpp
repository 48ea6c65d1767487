// d'Alembert's solution of the wave equation on the whole line: the average
// of the displacement at the two feet of the characteristics plus the
// velocity integrated between them, by tanh-sinh quadrature at 20 digits.
#include <cmath>
#include <optional>
#include <vector>

#include "handwritten/handwritten.h"
#include "numeric/mpmath.h"
#include "numeric/pymp.h"
#include "numeric/mpprec.h"
#include "numeric/pympf/context.h"
#include "procedures.h"
#include "procedures/kept_answer.h"
#include "procedures/pde/pde.h"
#include "procedures/toolkit.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/kept.h"
#include "py/methods.h"
#include "subject.h"
#include "symbolic/symmod/call.h"

namespace vq {

namespace {

// The function value the quadrature calls: s as a float, then G at it.
PyValue velocity_integrand(PyValue G) {
  return make_function([G = std::move(G)](PyArgs args) -> PyResult {
    if (args.empty()) return py_type_error("velocity_integrand() missing an argument");
    const PyValue s = VQ_TRY(to_float(args[0]));
    return call_value(G, PyArgs(&s, 1));
  });
}

// The integral of G over [a, b] through the midpoint, with its error
// estimate and the integral of |G| by the same nodes, at 20 significant
// digits: quad(G, [a, m, b], error=True) and the size its sums rounded
// against. The working precision is back to what it was on every way out,
// a failing integrand included.
PyResultOf<QuadEstimate> velocity_integral(const PyValue& G, const PyValue& a, const PyValue& b) {
  const uint64_t saved = VQ_TRY(mp_enter_precision("workdps", make_int(20)));
  PyResultOf<QuadEstimate> estimate = [&]() -> PyResultOf<QuadEstimate> {
    const PyValue integrand = velocity_integrand(G);
    const PyValue m = VQ_TRY(((Val(a) + b) / 2).result());
    return mp_quad_estimate(integrand, make_list({a, m, b}));
  }();
  mp_restore_precision(saved);
  return estimate;
}

// Whether u stands above the rounding the velocity term carries. The
// quadrature sums values of g in doubles, each rounded, and its estimate is
// of how its last levels differ: where g's parts cancel over the interval
// (an odd g about a point inside it, the integral far below the integral of
// |g|) the integral left is the rounding of its samples, some units of
// 2**-53 of the integral of |g|, which the estimate does not show. A u no
// larger than that rounding over 2c (a u of 0 aside, which the samples' own
// cancellation gives) is that rounding, not the solution.
PyResultOf<bool> above_velocity_rounding(double size, const Val& u, const Val& c) {
  const double value = VQ_TRY(as_f64(VQ_TRY(u.result())));
  if (value == 0 || !std::isfinite(value)) return true;
  const double rounding = 16 * 0x1p-53 * std::fabs(size) / (2 * std::fabs(VQ_TRY(as_f64(c.value()))));
  return std::fabs(value) > rounding;
}

Val call_at(const PyValue& F, const Val& at) {
  if (!at.ok()) return at;
  return call_value(F, PyArgs(&at.value(), 1));
}

// f at the exact foot x -/+ c t to 30 digits, rounded once: for feet closer
// than their rounding, where f at the rounded feet, and f's float program
// next to a zero of f, keep few of the digits of a small displacement.
Val exact_foot_value(const PyValue& f, const Val& foot) {
  const PyValue names = make_tuple({make_str("x")});
  const PyValue expr = VQ_TRY(call_handwritten("differential_equations:parse_text", {f, names}));
  const Rational q = VQ_TRY(foot.result()).as_fraction();
  const std::vector<PyValue> rational_args = {make_integer(q.num()), make_integer(q.den())};
  const PyValue point = make_dict({{module_symbol_x(), VQ_TRY(sympy_call("Rational", rational_args))}});
  const PyValue subs_args[] = {point};
  const PyValue at = VQ_TRY(call_method(expr, "subs", subs_args));
  const std::vector<PyValue> n_args = {at, make_int(30)};
  return to_float(VQ_TRY(sympy_call("N", n_args)));
}

PyResult dalembert_value(PyValue f, PyValue g, PyValue c_in, PyValue x_in, PyValue t_in) {
  VQ_TRY(require_finite_inputs({c_in, x_in, t_in}));
  const Val c = c_in, x = x_in, t = t_in;
  if (VQ_TRY(is_true(c <= 0))) return py_value_error("the wave speed c must be positive");
  const PyValue names = make_tuple({make_str("x")});
  const PyValue F = VQ_TRY(call_handwritten("differential_equations:_fn", {f, names}));
  const PyValue G = VQ_TRY(call_handwritten("differential_equations:_fn", {g, names}));

  const Val a = x - c * t;
  const Val b = x + c * t;
  // Feet of the characteristics beyond the doubles (c t = 2e308).
  if (!VQ_TRY(is_true(abs_value(a) <= Val(1.7976931348623157e308))) ||
      !VQ_TRY(is_true(abs_value(b) <= Val(1.7976931348623157e308))))
    return not_finite_error();
  Val I = 0.0, E = 0.0;
  // The integral of |g| the quadrature's sums rounded against, where it ran.
  std::optional<double> size;
  // Feet closer than a thousandth of |x| are rounded by as much as they are
  // apart in their last digits: the integral is then taken over the exact
  // half-width, of g(x + s) for s from -c t to c t, so that feet lost against
  // x (c t = 1e-20, x = 1) still enclose it. The half-width keeps the sign of
  // t: backwards in time the integral runs from the upper foot down to the
  // lower one, as it does between the feet themselves.
  const double half = VQ_TRY(as_f64(VQ_TRY((c * t).result())));
  const double at = std::fabs(VQ_TRY(as_f64(x.value())));
  const bool narrow = std::fabs(half) < 1e-3 * at;
  // Equal feet (t = 0, or c t lost against x) leave nothing else to
  // integrate.
  if ((narrow && half != 0) || !VQ_TRY(is_true(a == b))) {
    const PyValue centre = x.value();
    const PyValue shifted = make_function([G, centre](PyArgs args) -> PyResult {
      if (args.empty()) return py_type_error("shifted velocity missing an argument");
      const PyValue point = VQ_TRY(py_add(centre, args[0]));
      return call_value(G, PyArgs(&point, 1));
    });
    const QuadEstimate integral = narrow ? VQ_TRY(velocity_integral(shifted, make_float(-half), make_float(half)))
                                         : VQ_TRY(velocity_integral(G, a.value(), b.value()));
    // The value as quad gives it: a float, or a complex where the imaginary
    // part is not 0. A quadrature that met values beyond the doubles (c =
    // 1e308) ends in a NaN that is no real number: it did not converge
    // either.
    const PyValue value = integral.value.im == 0.0 ? make_float(integral.value.re)
                                                   : make_complex(integral.value.re, integral.value.im);
    if (!is_real_number(value)) return py_value_error("the velocity integral did not converge");
    I = float_value(value);
    E = make_float(integral.error);
    size = integral.size;
    const PyValue bound_args[] = {make_float(1.0), VQ_TRY(abs_value(I).result())};
    const Val scale = py_min_max(bound_args, true);
    if (VQ_TRY(is_true(1e-13 * scale < E))) return py_value_error("the velocity integral did not converge");
  }
  // Narrow feet take f at their exact places, of x, c and t as typed, as
  // the numbers of the text of f are read.
  const Val foot_distance = typed_fraction(c) * typed_fraction(t);
  const Val p = (narrow ? exact_foot_value(f, typed_fraction(x) - foot_distance) : call_at(F, a)) / 2;
  const Val q = (narrow ? exact_foot_value(f, typed_fraction(x) + foot_distance) : call_at(F, b)) / 2;
  const Val w = I / (2 * c);
  const Val u = p + q + w;
  // An answer made of the velocity term's rounding alone is refused; the
  // runs behind a figure are drawn, not shown to twelve digits.
  if (size && !answers_may_be_kept() && !VQ_TRY(above_velocity_rounding(*size, u, c)))
    return cancellation_error();
  const PyValue terms = make_tuple({VQ_TRY(p.result()), VQ_TRY(q.result()), VQ_TRY(w.result())});
  const Val guarded = cancellation_guard(VQ_TRY(u.result()), terms);
  return result_dict({{"u", finite_result(guarded)}});
}

}  // namespace

PyResult dalembert_solution(PyValue f, PyValue g, PyValue c_in, PyValue x_in, PyValue t_in) {
  // The check's run takes the answer kept.
  const PyValue inputs[] = {f, g, c_in, x_in, t_in};
  return kept_answer("dalembert_solution", inputs, [&] { return dalembert_value(f, g, c_in, x_in, t_in); });
}

VQ_PROCEDURE_ROW(dalembert_solution){
    .key = "dalembert_solution",
    .inputs = {"f", "g", "c", "x", "t"},
    .run = call_procedure<dalembert_solution>,
};

}  // namespace vq
