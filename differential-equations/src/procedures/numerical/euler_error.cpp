// euler_error_exponential: Euler's method against the exact solution of
// y' = k y. On a linear equation each Euler step multiplies by 1 + h k, so
// both values come in closed form and no steps are taken.
#include "procedures.h"
#include "procedures/numerical/numerical.h"
#include "procedures/toolkit.h"

namespace vq {

namespace {

// exact - euler, refused when the two agree too closely for their size.
Val guarded_difference(const Val& exact, const Val& euler) {
  const Val d = exact - euler;
  if (!d.ok()) return d;
  return cancellation_guard(d.value(), make_tuple({exact.value(), euler.value()}));
}

}  // namespace

PyResult euler_error_exponential(PyValue k_in, PyValue y0_in, PyValue h_in, PyValue n_in) {
  VQ_TRY(require_finite_inputs({k_in, y0_in, h_in}));
  const Val n = VQ_TRY(to_int(n_in));
  const Val k = k_in, y0 = y0_in, h = h_in;
  if (VQ_TRY(is_true(h <= 0)) || !(VQ_TRY(is_true(1 <= n)) && VQ_TRY(is_true(n <= 10000))))
    return py_value_error("needs h > 0 and 1 <= n <= 10000");

  // One floating power, not n products; its Overflow is the runtime's own
  // and is reported before anything about the exponential.
  const Val y_euler = y0 * pow(1 + h * k, n);
  const Val y_exact = y0 * checked_exp((k * n) * h);
  const Val d = guarded_difference(y_exact, y_euler);
  // Measured against the unrounded exact value; an exact value of 0 (y0 = 0,
  // or e^(k n h) below the double range) has no relative error to give.
  const Val exact_is_zero = y_exact == 0;
  Val relative = exact_is_zero;
  if (exact_is_zero.ok()) relative = exact_is_zero.value().as_bool() ? Val(0.0) : finite_result(d / y_exact);
  return result_dict({
      {"y_euler", finite_result(y_euler)},
      {"y_exact", finite_result(y_exact)},
      {"error", finite_result(d)},
      {"relative_error", relative},
  });
}

VQ_PROCEDURE_ROW(euler_error_exponential){
    .key = "euler_error_exponential",
    .inputs = {"k", "y0", "h", "n"},
    .run = call_procedure<euler_error_exponential>,
};

}  // namespace vq
