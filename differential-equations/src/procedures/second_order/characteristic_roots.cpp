// characteristic_roots: the roots of a r^2 + b r + c = 0 for a y'' + b y' +
// c y = 0, with the kind of roots, the damping case and the form of the
// general solution. Checked by putting the roots back into the equation and
// by Vieta's relations rather than by a second run of the same code.
#include <algorithm>
#include <cmath>

#include "procedures.h"
#include "numeric/mpmath.h"
#include "procedures/second_order/second_order.h"
#include "procedures/toolkit.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/methods.h"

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

Val as_complex(const Val& v) {
  if (!v.ok()) return v;
  const PyValue args[] = {v.value()};
  return make_complex(args);
}

// |a r^2 + b r + c| relative to the sum of the terms' magnitudes (1 when
// every term is zero).
PyResult equation_error(const Val& a, const Val& b, const Val& c, const Val& r) {
  const PyValue t0 = VQ_TRY(a * r * r);
  const PyValue t1 = VQ_TRY(b * r);
  const Val num = abs_value(py_sum(make_list({t0, t1, c.value()})));
  Val den = Val(0) + abs_value(t0) + abs_value(t1) + abs_value(c);
  if (VQ_TRY(is_true(den == 0))) den = 1.0;
  return (num / den).result();
}

// Vieta's sum, |(r1 + r2) - (-b / a)|, measured against the larger of that
// sum's terms and |r1| + |r2|. Real roots of opposite sign nearly cancel in
// the sum, so next to a small -b/a the 12 digits kept of each root would fail
// a comparison relative to the sum alone (3, 0.001, -2; 1, 1, -1e30).
PyResult vieta_sum_error(const Val& r1, const Val& r2, const Val& a, const Val& b) {
  const Val sum = r1 + r2;
  const Val target = -b / a;
  const double d = VQ_TRY(as_f64(VQ_TRY(abs_value(sum - target))));
  if (std::isnan(d)) return make_float(1.0);
  const double size = VQ_TRY(as_f64(VQ_TRY(abs_value(r1) + abs_value(r2))));
  const double scale = std::max({size, VQ_TRY(as_f64(VQ_TRY(abs_value(sum)))), VQ_TRY(as_f64(VQ_TRY(abs_value(target))))});
  if (d <= 1e-15) return make_float(0.0);
  return make_float(d / scale);
}

// Whether a real root of an equation with c != 0, which is never 0, came out
// below the normal doubles: it then keeps few of the digits shown, or none (c
// = 1e-320 gives a root of 3.33e-321 to three digits, c = 5e-324 one of
// -1.6e-324 that rounds to 0), and the roots no longer multiply to c/a.
PyResultOf<bool> lost_below_range(const PyValue& root) {
  const double x = VQ_TRY(as_f64(root));
  return std::fabs(x) < 2.2250738585072014e-308;
}

}  // namespace

PyResult characteristic_roots(PyValue a, PyValue b, PyValue c) {
  VQ_TRY(require_finite_inputs({a, b, c}));
  if (py_eq(a, make_int(0))) return py_value_error("a must not be 0 (the equation would be first order)");
  const PyValue roots = VQ_TRY(quadratic_roots(a, b, c));
  const Val r1 = item(roots, 0), r2 = item(roots, 1), D = item(roots, 2);
  const RootsCase& kind = VQ_TRY(is_true(0 < D)) ? kDistinct : VQ_TRY(is_true(D == 0)) ? kRepeated : kComplex;
  PyValue result = VQ_TRY(result_dict({
      {"r1", finite_result(r1)},
      {"r2", finite_result(r2)},
      {"discriminant", finite_result(float_value(D))},
      {"roots_type", make_str(kind.roots_type)},
      {"damping", damping_class(a, b, c, D.value())},
      {"solution_form", make_str(kind.solution_form)},
  }));
  if (&kind == &kDistinct && !py_eq(c, make_int(0))) {
    for (const Val* r : {&r1, &r2})
      if (VQ_TRY(lost_below_range(VQ_TRY(r->result()))))
        return py_value_error("a root is smaller than the smallest number this program can represent (about 1e-308)");
  }
  return result;
}

PyResult check_characteristic_roots(const PyValue& inputs, const PyValue& outputs) {
  const PyValue a = VQ_TRY(get_item(inputs, make_str("a")));
  const PyValue b = VQ_TRY(get_item(inputs, make_str("b")));
  const PyValue c = VQ_TRY(get_item(inputs, make_str("c")));

  PyValue worst = make_float(0.0);
  for (const char* name : {"r1", "r2"}) {
    const Val r = as_complex(item(outputs, make_str(name)));
    worst = VQ_TRY(max_difference(worst, VQ_TRY(equation_error(a, b, c, VQ_TRY(r.result())))));
  }

  const Val r1 = VQ_TRY(as_complex(item(outputs, make_str("r1"))));
  const Val r2 = VQ_TRY(as_complex(item(outputs, make_str("r2"))));
  // Vieta's sum says nothing when b/a is negligible, nor the product when c is 0.
  const int sum_counts = VQ_TRY(is_true(1e-12 < abs_value(Val(b) / a))) ? 1 : 0;
  const int product_counts = py_truthy(c) ? 1 : 0;
  const Val e_sum = VQ_TRY(vieta_sum_error(r1, r2, a, b)) * sum_counts;
  const Val e_prod = VQ_TRY(value_difference(VQ_TRY(r1 * r2), VQ_TRY(Val(c) / a))) * product_counts;
  worst = VQ_TRY(max_difference(worst, VQ_TRY(e_sum.result())));
  worst = VQ_TRY(max_difference(worst, VQ_TRY(e_prod.result())));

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
