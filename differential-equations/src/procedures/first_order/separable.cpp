// Separable equations in closed form: y' = a t^n y, and y' = k y^2 with the
// time at which its solution becomes infinite.
#include <string>

#include "procedures.h"
#include "procedures/toolkit.h"
#include "py/builtins.h"
#include "py/pyfmt.h"

namespace vq {
namespace {

// ln(y/y0) = a t^(n+1)/(n+1).
PyResult separable_power(PyValue a_, PyValue n_, PyValue y0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({a_, n_, y0_, t_}));
  const Val a = a_, n = n_, y0 = y0_, t = t_;
  if (VQ_TRY(is_true(n < 0)) || VQ_TRY(is_true(t < 0))) return py_value_error("needs n >= 0 and t >= 0");
  const Val e = a * pow(t, n + 1) / (n + 1);
  return result_dict({{"y", finite_result(y0 * checked_exp(e))}});
}

// -1/y = k t - 1/y0: y = y0 / (1 - k y0 t), infinite at t = 1/(k y0).
PyResult quadratic_ode_blowup(PyValue k_, PyValue y0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({k_, y0_, t_}));
  const Val k = k_, y0 = y0_, t = t_;
  if (VQ_TRY(is_true(t < 0))) return py_value_error("needs t >= 0");
  // 1 - k y0 t exactly: next to the blow-up the rounding of the product
  // would be as large as the difference itself.
  const Val D = float_value(Val(1) - exact_fraction(k) * exact_fraction(y0) * exact_fraction(t));
  if (VQ_TRY(is_true(D <= 0))) {
    const Val T = Val(1) / (k * y0);
    const std::string when = VQ_TRY(py_format(VQ_TRY(T.result()), "g"));
    return py_value_error("the solution blows up at t = " + when + ", before the requested time");
  }
  const PyValue result = VQ_TRY(result_dict({{"y", finite_result(y0 / D)}}));
  // Only a solution with k y0 > 0 blows up forward in time.
  if (VQ_TRY(is_true(Val(0) < k * y0))) {
    const PyValue blowup = VQ_TRY(finite_result(Val(1) / (k * y0)).result());
    VQ_TRY(py_setitem(result, make_str("blowup_time"), blowup));
  }
  return result;
}

}  // namespace

VQ_PROCEDURE_ROW(separable_power){
    .key = "separable_power",
    .inputs = {"a", "n", "y0", "t"},
    .run = call_procedure<separable_power>,
};

VQ_PROCEDURE_ROW(quadratic_ode_blowup){
    .key = "quadratic_ode_blowup",
    .inputs = {"k", "y0", "t"},
    .run = call_procedure<quadratic_ode_blowup>,
};

}  // namespace vq
