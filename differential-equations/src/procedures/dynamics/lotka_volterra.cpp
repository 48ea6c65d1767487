// lotka_volterra_equilibrium: the predator-prey equilibrium (c/d, a/b) and
// its small oscillations, whose Jacobian has the eigenvalues +-i sqrt(ac).
// Computed with the inputs as they come; nothing is classified.
#include <numbers>

#include "procedures.h"
#include "procedures/dynamics/dynamics.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "procedures/wide_number.h"
#include "py/compare.h"

namespace vq {

PyResult lotka_volterra_equilibrium(PyValue a_in, PyValue b_in, PyValue c_in, PyValue d_in) {
  VQ_TRY(require_finite_inputs({a_in, b_in, c_in, d_in}));
  const PyValue params[] = {a_in, b_in, c_in, d_in};
  const Val smallest = py_min_max(params, false);
  if (VQ_TRY(is_true(smallest <= 0))) return py_value_error("all four parameters must be positive");

  const Val a = a_in, b = b_in, c = c_in, d = d_in;
  // A subnormal input's double is short of the digits typed: the answer is
  // then formed from the typed values.
  const bool subnormal = any_subnormal({a_in, b_in, c_in, d_in});
  const Val x_eq = subnormal ? float_value(typed_fraction(c) / typed_fraction(d)) : c / d;
  const Val y_eq = subnormal ? float_value(typed_fraction(a) / typed_fraction(b)) : a / b;
  const Val ac = a * c;
  // A product a c beyond the normal doubles has lost its digits (or all of
  // its value) where its root need not: omega is then the root of the typed
  // product, and the period, which a root below the normal doubles would
  // carry out of them, 2 pi over it in 256 bits.
  if (!normal_double(ac) || !normal_double(math_fn("sqrt", ac)) || subnormal) {
    using namespace wide;
    const Wide w = sqrt_of(Wide(*typed_rational(a)) * Wide(*typed_rational(c)));
    return result_dict({
        {"x_eq", finite_result(x_eq)},
        {"y_eq", finite_result(y_eq)},
        {"omega", finite_result(float_result(w))},
        {"period", finite_result(float_result(Wide(2) * pi() / w))},
    });
  }
  const Val omega = math_fn("sqrt", ac);
  return result_dict({
      {"x_eq", finite_result(x_eq)},
      {"y_eq", finite_result(y_eq)},
      {"omega", finite_result(omega)},
      // Divided by the unrounded omega, not by the output.
      {"period", finite_result((2 * Val(std::numbers::pi)) / omega)},
  });
}

VQ_PROCEDURE_ROW(lotka_volterra_equilibrium){
    .key = "lotka_volterra_equilibrium",
    .inputs = {"a", "b", "c", "d"},
    .run = call_procedure<lotka_volterra_equilibrium>,
};

}  // namespace vq
