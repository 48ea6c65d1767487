// Step and impulse responses of a y'' + b y' + c y = input from rest. Neither
// forms a transform: the step response is the constant 1/c plus the free
// motion from y(0) = -1/c, and the impulse leaves y(0+) = 0, y'(0+) = 1/a.
#include "procedures.h"
#include "procedures/linear/linear.h"
#include "procedures/second_order/kernel.h"
#include "procedures/toolkit.h"
#include "py/builtins.h"
#include "py/compare.h"

namespace vq {

PyResult ode_step_response(PyValue a, PyValue b, PyValue c, PyValue t) {
  VQ_TRY(require_finite_inputs({a, b, c, t}));
  const Val zero = 0;
  if (VQ_TRY(is_true(Val(a) == zero)) || VQ_TRY(is_true(Val(c) == zero)) || VQ_TRY(is_true(Val(t) < zero))) {
    return py_value_error("needs a != 0, c != 0 and t >= 0");
  }
  const Val s = Val(1.0) / c;
  const Val neg_s = -s;
  const Val yh = VQ_TRY(second_order_solution(a, b, c, VQ_TRY(neg_s.result()), make_float(0.0), t));
  Val y = s + yh;
  y = VQ_TRY(cancellation_guard(VQ_TRY(y.result()), make_tuple({s.value(), yh.value()})));
  PyValue result = VQ_TRY(result_dict({{"y", finite_result(y)}}));
  // Both roots of a s^2 + b s + c lie in the left half plane exactly when b/a
  // and c/a are positive.
  if (VQ_TRY(is_true(zero < Val(b) / a)) && VQ_TRY(is_true(zero < Val(c) / a))) {
    VQ_TRY(py_setitem(result, make_str("final_value"), VQ_TRY(finite_result(s).result())));
  }
  return result;
}

PyResult ode_impulse_response(PyValue a, PyValue b, PyValue c, PyValue t) {
  VQ_TRY(require_finite_inputs({a, b, c, t}));
  const Val zero = 0;
  if (VQ_TRY(is_true(Val(a) == zero)) || VQ_TRY(is_true(Val(t) < zero))) {
    return py_value_error("needs a != 0 and t >= 0");
  }
  const Val slope = Val(1.0) / a;
  const Val h = VQ_TRY(second_order_solution(a, b, c, make_float(0.0), VQ_TRY(slope.result()), t));
  return result_dict({{"h", finite_result(h)}});
}

VQ_PROCEDURE_ROW(ode_step_response){
    .key = "ode_step_response",
    .inputs = {"a", "b", "c", "t"},
    .run = call_procedure<ode_step_response>,
};

VQ_PROCEDURE_ROW(ode_impulse_response){
    .key = "ode_impulse_response",
    .inputs = {"a", "b", "c", "t"},
    .run = call_procedure<ode_impulse_response>,
};

}  // namespace vq
