// Capabilities of the linear second-order equation without forcing: the
// homogeneous and Cauchy-Euler initial value problems and the parameters of a
// damped oscillator. Discrete cases (the damping case, the presence of a
// damped frequency) are decided on the exact rational values of the inputs;
// the reported values are floats rounded to 12 significant digits.
#include <string_view>
#include <utility>
#include <vector>

#include "subject.h"
#include "procedures/toolkit.h"
#include "procedures.h"
#include "procedures/second_order/second_order.h"
#include "procedures/second_order/kernel.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "numeric/pymath.h"

namespace vq {
namespace {

PyValue int_value(int64_t i) { return PyValue::from_int(i); }

PyValue result_dict(std::vector<std::pair<std::string_view, PyValue>> entries) {
  std::vector<std::pair<PyValue, PyValue>> items;
  items.reserve(entries.size());
  for (auto& [key, value] : entries) items.emplace_back(make_str(key), std::move(value));
  return make_dict(std::move(items));
}

PyResult fraction_of(const PyValue& x) {
  const PyValue args[] = {x};
  return make_fraction(args);
}

PyResult second_order_homogeneous_ivp(PyValue a, PyValue b, PyValue c, PyValue y0, PyValue v0, PyValue t) {
  VQ_TRY(require_finite_inputs(make_tuple({a, b, c, y0, v0, t})));
  if (py_eq(a, int_value(0))) return py_value_error("a must not be 0");
  // Only the exact discriminant is wanted: it names the damping case, while
  // y comes from the kernel, which makes no case decision of its own.
  PyValue roots = VQ_TRY(quadratic_roots(a, b, c));
  PyValue D = VQ_TRY(get_item(roots, int_value(2)));
  PyValue y = VQ_TRY(second_order_solution(a, b, c, y0, v0, t));
  y = VQ_TRY(finite_result(y));
  PyValue damping = VQ_TRY(damping_class(a, b, c, D));
  return result_dict({{"y", std::move(y)}, {"damping", std::move(damping)}});
}

PyResult cauchy_euler_ivp(PyValue a, PyValue b, PyValue c, PyValue y1, PyValue v1, PyValue t) {
  VQ_TRY(require_finite_inputs(make_tuple({a, b, c, y1, v1, t})));
  bool refused = py_eq(a, int_value(0));
  if (!refused) refused = VQ_TRY(py_le(t, int_value(0)));
  if (refused) return py_value_error("needs a != 0 and t > 0");
  // t = e^x turns the equation into a Y'' + (b - a) Y' + c Y = 0, whose
  // initial point x = 0 is t = 1, where Y and Y' equal y and y'.
  PyValue shifted = VQ_TRY(py_sub(b, a));
  PyValue roots = VQ_TRY(quadratic_roots(a, shifted, c));
  PyValue x = VQ_TRY(math_call("log", t));
  PyValue shifted_again = VQ_TRY(py_sub(b, a));
  PyValue y = VQ_TRY(second_order_solution(a, shifted_again, c, y1, v1, x));
  y = VQ_TRY(finite_result(y));
  PyValue m1 = VQ_TRY(get_item(roots, int_value(0)));
  m1 = VQ_TRY(finite_result(m1));
  PyValue m2 = VQ_TRY(get_item(roots, int_value(1)));
  m2 = VQ_TRY(finite_result(m2));
  return result_dict({{"y", std::move(y)}, {"m1", std::move(m1)}, {"m2", std::move(m2)}});
}

// sqrt(4mk - c^2) / (2m) in floats from the inputs; the difference is never
// negative when c^2 < 4mk exactly, as 4m is exact and rounding keeps order.
PyResult damped_frequency(const PyValue& m, const PyValue& c, const PyValue& k) {
  PyValue four_m = VQ_TRY(py_mul(int_value(4), m));
  PyValue four_mk = VQ_TRY(py_mul(four_m, k));
  PyValue c_sq = VQ_TRY(py_mul(c, c));
  PyValue diff = VQ_TRY(py_sub(four_mk, c_sq));
  PyValue root = VQ_TRY(math_call("sqrt", diff));
  PyValue two_m = VQ_TRY(py_mul(int_value(2), m));
  return py_truediv(root, two_m);
}

PyResult damped_oscillator_parameters(PyValue m, PyValue c, PyValue k) {
  VQ_TRY(require_finite_inputs(make_tuple({m, c, k})));
  const PyValue zero = int_value(0);
  bool refused = VQ_TRY(py_le(m, zero));
  if (!refused) refused = VQ_TRY(py_lt(c, zero));
  if (!refused) refused = VQ_TRY(py_le(k, zero));
  if (refused) return py_value_error("needs m > 0, c >= 0, k > 0");
  PyValue k_over_m = VQ_TRY(py_truediv(k, m));
  PyValue omega0 = VQ_TRY(math_call("sqrt", k_over_m));
  PyValue mk = VQ_TRY(py_mul(m, k));
  PyValue root_mk = VQ_TRY(math_call("sqrt", mk));
  PyValue zeta_den = VQ_TRY(py_mul(root_mk, int_value(2)));
  PyValue zeta = VQ_TRY(py_truediv(c, zeta_den));
  // The case comes from c^2 - 4mk exactly, so that rounding never hides the
  // damped frequency of a barely underdamped system.
  PyValue fc = VQ_TRY(fraction_of(c));
  PyValue fm = VQ_TRY(fraction_of(m));
  PyValue fk = VQ_TRY(fraction_of(k));
  PyValue c_sq = VQ_TRY(py_pow(fc, int_value(2)));
  PyValue four_m = VQ_TRY(py_mul(int_value(4), fm));
  PyValue four_mk = VQ_TRY(py_mul(four_m, fk));
  PyValue D = VQ_TRY(py_sub(c_sq, four_mk));
  omega0 = VQ_TRY(finite_result(omega0));
  zeta = VQ_TRY(finite_result(zeta));
  PyValue damping = VQ_TRY(damping_class(m, c, k, D));
  PyValue result =
      result_dict({{"omega0", std::move(omega0)}, {"zeta", std::move(zeta)}, {"damping", std::move(damping)}});
  if (!VQ_TRY(py_lt(D, zero))) return result;
  PyValue omega_d = VQ_TRY(damped_frequency(m, c, k));
  omega_d = VQ_TRY(finite_result(omega_d));
  VQ_TRY(py_setitem(result, make_str("omega_d"), std::move(omega_d)));
  // The period divides by the frequency computed afresh, not by the rounded
  // omega_d, so that it carries no second rounding.
  PyValue two_pi = VQ_TRY(py_mul(int_value(2), PyValue::from_float(3.141592653589793)));
  PyValue frequency = VQ_TRY(damped_frequency(m, c, k));
  PyValue period = VQ_TRY(py_truediv(two_pi, frequency));
  period = VQ_TRY(finite_result(period));
  VQ_TRY(py_setitem(result, make_str("period_d"), std::move(period)));
  return result;
}

}  // namespace

VQ_PROCEDURE_ROW(second_order_homogeneous_ivp){
    "second_order_homogeneous_ivp",
    {{{"a"}, {"b"}, {"c"}, {"y0"}, {"v0"}, {"t"}}},
    call_procedure<second_order_homogeneous_ivp>,
};

VQ_PROCEDURE_ROW(cauchy_euler_ivp){
    "cauchy_euler_ivp",
    {{{"a"}, {"b"}, {"c"}, {"y1"}, {"v1"}, {"t"}}},
    call_procedure<cauchy_euler_ivp>,
};

VQ_PROCEDURE_ROW(damped_oscillator_parameters){
    "damped_oscillator_parameters",
    {{{"m"}, {"c"}, {"k"}}},
    call_procedure<damped_oscillator_parameters>,
};

}  // namespace vq
