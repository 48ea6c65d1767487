// characteristic_roots: the roots of a r^2 + b r + c = 0 for a y'' + b y' +
// c y = 0, with the kind of roots, the damping case and the form of the
// general solution. Checked by putting the roots back into the equation and
// by Vieta's relations rather than by a second run of the same code.
#include <algorithm>
#include <cmath>

#include "subject.h"
#include "procedures/toolkit.h"
#include "procedures.h"
#include "procedures/second_order/second_order.h"
#include "numeric/mpmath.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/methods.h"
#include "py/convert.h"

namespace vq {

namespace {

struct RootsCase {
  const char* roots_type;
  const char* solution_form;
};

constexpr RootsCase kDistinct{"two distinct real roots", "y = C1 e^(r1 t) + C2 e^(r2 t)"};
constexpr RootsCase kRepeated{"one repeated real root", "y = (C1 + C2 t) e^(r t)"};
constexpr RootsCase kComplex{"complex conjugate roots",
                             "y = e^(alpha t) (C1 cos(beta t) + C2 sin(beta t)), alpha = Re r1, beta = Im r1"};

PyResult as_complex_value(const PyValue& v) {
  PyValue args[] = {v};
  return make_complex(args);
}

// |a r^2 + b r + c| relative to the sum of the terms' magnitudes (1 when
// every term is zero).
PyResult equation_error(const PyValue& a, const PyValue& b, const PyValue& c, const PyValue& r) {
  PyValue t0 = VQ_TRY(py_mul(VQ_TRY(py_mul(a, r)), r));
  PyValue t1 = VQ_TRY(py_mul(b, r));
  const PyValue num = VQ_TRY(py_abs(VQ_TRY(py_sum(make_list({t0, t1, c})))));
  PyValue den = make_int(0);
  for (const PyValue* t : std::initializer_list<const PyValue*>{&t0, &t1, &c})
    den = VQ_TRY(py_add(den, VQ_TRY(py_abs(*t))));
  if (py_eq(den, make_int(0))) den = make_float(1.0);
  return py_truediv(num, den);
}

// Vieta's sum, |(r1 + r2) - (-b / a)|, measured against the larger of that
// sum's terms and |r1| + |r2|. Real roots of opposite sign nearly cancel in
// the sum, so next to a small -b/a the 12 digits kept of each root would fail
// a comparison relative to the sum alone (3, 0.001, -2; 1, 1, -1e30).
PyResult vieta_sum_error(const PyValue& r1, const PyValue& r2, const PyValue& a, const PyValue& b) {
  const Val sum = Val(r1) + Val(r2);
  const Val target = -Val(b) / Val(a);
  const double d = VQ_TRY(as_f64(VQ_TRY(abs_value(sum - target))));
  if (std::isnan(d)) return make_float(1.0);
  const double size = VQ_TRY(as_f64(VQ_TRY(abs_value(r1) + abs_value(r2))));
  const double scale = std::max({size, VQ_TRY(as_f64(VQ_TRY(abs_value(sum)))), VQ_TRY(as_f64(VQ_TRY(abs_value(target))))});
  if (d <= 1e-15) return make_float(0.0);
  return make_float(d / scale);
}

}  // namespace

PyResult characteristic_roots(PyValue a, PyValue b, PyValue c) {
  VQ_TRY(require_finite_inputs(make_tuple({a, b, c})));
  if (py_eq(a, make_int(0))) return py_value_error("a must not be 0 (the equation would be first order)");
  const PyValue roots = VQ_TRY(quadratic_roots(a, b, c));
  const std::vector<PyValue>& rr = roots.tuple().items;
  const PyValue& D = rr[2];
  const PyValue zero = make_int(0);
  const RootsCase& kind = VQ_TRY(py_lt(zero, D)) ? kDistinct : py_eq(D, zero) ? kRepeated : kComplex;

  std::vector<std::pair<PyValue, PyValue>> out;
  out.reserve(6);
  out.emplace_back(make_str("r1"), VQ_TRY(finite_result(rr[0])));
  out.emplace_back(make_str("r2"), VQ_TRY(finite_result(rr[1])));
  out.emplace_back(make_str("discriminant"), VQ_TRY(finite_result(VQ_TRY(to_float(D)))));
  out.emplace_back(make_str("roots_type"), make_str(kind.roots_type));
  out.emplace_back(make_str("damping"), VQ_TRY(damping_class(a, b, c, D)));
  out.emplace_back(make_str("solution_form"), make_str(kind.solution_form));
  return make_dict(std::move(out));
}

PyResult check_characteristic_roots(const PyValue& inputs, const PyValue& outputs) {
  const PyValue a = VQ_TRY(get_item(inputs, make_str("a")));
  const PyValue b = VQ_TRY(get_item(inputs, make_str("b")));
  const PyValue c = VQ_TRY(get_item(inputs, make_str("c")));

  PyValue worst = make_float(0.0);
  for (const char* name : {"r1", "r2"}) {
    const PyValue r = VQ_TRY(as_complex_value(VQ_TRY(get_item(outputs, make_str(name)))));
    worst = VQ_TRY(max_difference(worst, VQ_TRY(equation_error(a, b, c, r))));
  }

  const PyValue r1 = VQ_TRY(as_complex_value(VQ_TRY(get_item(outputs, make_str("r1")))));
  const PyValue r2 = VQ_TRY(as_complex_value(VQ_TRY(get_item(outputs, make_str("r2")))));
  // Vieta's sum says nothing when b/a is negligible, nor the product when c is 0.
  const bool sum_counts = VQ_TRY(py_lt(make_float(1e-12), VQ_TRY(py_abs(VQ_TRY(py_truediv(b, a))))));
  const PyValue e_sum = VQ_TRY(py_mul(VQ_TRY(vieta_sum_error(r1, r2, a, b)), make_int(sum_counts ? 1 : 0)));
  const PyValue e_prod = VQ_TRY(py_mul(VQ_TRY(value_difference(VQ_TRY(py_mul(r1, r2)), VQ_TRY(py_truediv(c, a)))),
                                       make_int(py_truthy(c) ? 1 : 0)));
  worst = VQ_TRY(max_difference(worst, e_sum));
  worst = VQ_TRY(max_difference(worst, e_prod));

  // The damping text is not implied by the roots, so it is compared with a
  // second run.
  const PyValue second = VQ_TRY(characteristic_roots(a, b, c));
  PyValue get_args[] = {make_str("damping")};
  const PyValue damping = VQ_TRY(call_method(outputs, "get", get_args));
  const PyValue e_damp = VQ_TRY(value_difference(damping, VQ_TRY(get_item(second, make_str("damping")))));
  return max_difference(worst, e_damp);
}

VQ_PROCEDURE_ROW(characteristic_roots){
    .key = "characteristic_roots",
    .inputs = {"a", "b", "c"},
    .run = call_procedure<characteristic_roots>,
    .check = CheckVariant::DirectResidual,
    .direct_check = check_characteristic_roots,
};

}  // namespace vq
