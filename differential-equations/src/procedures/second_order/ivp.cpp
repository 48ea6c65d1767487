// Capabilities of the linear second-order equation without forcing: the
// homogeneous and Cauchy-Euler initial value problems and the parameters of a
// damped oscillator. Discrete cases (the damping case, the presence of a
// damped frequency) are decided on the exact rational values of the inputs;
// the reported values are floats rounded to 12 significant digits.
#include <numbers>

#include "procedures.h"
#include "procedures/second_order/kernel.h"
#include "procedures/second_order/second_order.h"
#include "procedures/toolkit.h"
#include "py/builtins.h"
#include "py/compare.h"

namespace vq {
namespace {

PyResult second_order_homogeneous_ivp(PyValue a_, PyValue b_, PyValue c_, PyValue y0_, PyValue v0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({a_, b_, c_, y0_, v0_, t_}));
  if (py_eq(a_, make_int(0))) return py_value_error("a must not be 0");
  // Only the exact discriminant is wanted: it names the damping case, while
  // y comes from the kernel, which makes no case decision of its own.
  const PyValue D = VQ_TRY(item(quadratic_roots(a_, b_, c_), 2));
  const Val y = VQ_TRY(finite_result(second_order_solution(a_, b_, c_, y0_, v0_, t_)));
  return result_dict({{"y", y}, {"damping", damping_class(a_, b_, c_, D)}});
}

PyResult cauchy_euler_ivp(PyValue a_, PyValue b_, PyValue c_, PyValue y1_, PyValue v1_, PyValue t_) {
  VQ_TRY(require_finite_inputs({a_, b_, c_, y1_, v1_, t_}));
  const Val a = a_, b = b_, t = t_;
  if (py_eq(a_, make_int(0)) || VQ_TRY(is_true(t <= 0))) return py_value_error("needs a != 0 and t > 0");
  // t = e^x turns the equation into a Y'' + (b - a) Y' + c Y = 0, whose
  // initial point x = 0 is t = 1, where Y and Y' equal y and y'.
  const PyValue b_in_x = VQ_TRY(b - a);
  const PyValue roots = VQ_TRY(quadratic_roots(a_, b_in_x, c_));
  const PyValue x = VQ_TRY(math_fn("log", t));
  const Val y = second_order_solution(a_, b_in_x, c_, y1_, v1_, x);
  return result_dict({{"y", finite_result(y)}, {"m1", finite_result(item(roots, 0))}, {"m2", finite_result(item(roots, 1))}});
}

// sqrt(4mk - c^2) / (2m) in floats from the inputs; the difference is never
// negative when c^2 < 4mk exactly, as 4m is exact and rounding keeps order.
Val damped_frequency(const Val& m, const Val& c, const Val& k) {
  return math_fn("sqrt", 4 * m * k - c * c) / (2 * m);
}

PyResult damped_oscillator_parameters(PyValue m_, PyValue c_, PyValue k_) {
  VQ_TRY(require_finite_inputs({m_, c_, k_}));
  const Val m = m_, c = c_, k = k_;
  if (VQ_TRY(is_true(m <= 0)) || VQ_TRY(is_true(c < 0)) || VQ_TRY(is_true(k <= 0)))
    return py_value_error("needs m > 0, c >= 0, k > 0");
  const Val omega0 = math_fn("sqrt", k / m);
  const Val zeta = c / (math_fn("sqrt", m * k) * 2);
  // The case comes from c^2 - 4mk exactly, so that rounding never hides the
  // damped frequency of a barely underdamped system.
  const PyValue D = VQ_TRY(pow(exact_fraction(c), 2) - 4 * exact_fraction(m) * exact_fraction(k));
  PyValue result = VQ_TRY(result_dict(
      {{"omega0", finite_result(omega0)}, {"zeta", finite_result(zeta)}, {"damping", damping_class(m_, c_, k_, D)}}));
  if (!VQ_TRY(is_true(D < 0))) return result;
  VQ_TRY(py_setitem(result, make_str("omega_d"), VQ_TRY(finite_result(damped_frequency(m, c, k)))));
  // The period divides by the frequency computed afresh, not by the rounded
  // omega_d, so that it carries no second rounding.
  VQ_TRY(py_setitem(result, make_str("period_d"), VQ_TRY(finite_result(2 * Val(std::numbers::pi) / damped_frequency(m, c, k)))));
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
