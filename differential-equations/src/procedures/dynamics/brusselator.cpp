// brusselator_hopf: the Brusselator's equilibrium (a, b/a), its type from
// the Jacobian [[b - 1, a^2], [-b, -a^2]], and the Hopf value b = 1 + a^2
// where the trace changes sign. The type is decided on the exact values of
// the inputs, so b = 1 + a^2 is a center only when it holds exactly; the
// numeric outputs come from the inputs themselves.
#include "procedures.h"
#include "procedures/dynamics/dynamics.h"
#include "procedures/dynamics/equilibrium.h"
#include "procedures/toolkit.h"

namespace vq {

PyResult brusselator_hopf(PyValue a_in, PyValue b_in) {
  VQ_TRY(require_finite_inputs({a_in, b_in}));
  const Val a = a_in, b = b_in;
  if (VQ_TRY(is_true(a <= 0)) || VQ_TRY(is_true(b <= 0))) return py_value_error("needs a > 0 and b > 0");

  const Val A = exact_fraction(a_in), B = exact_fraction(b_in);
  const PyValue T = VQ_TRY((B - 1) - A * A);
  // (b - 1)(-a^2) + a^2 b reduces to a^2.
  const PyValue D = VQ_TRY(A * A);
  const PyValue verdict = VQ_TRY(classify_equilibrium(T, D, make_bool(false), make_bool(false)));

  return result_dict({
      {"x_eq", finite_result(a)},
      {"y_eq", finite_result(b / a)},
      {"b_critical", finite_result(1 + a * a)},
      {"type", item(verdict, 0)},
      {"stability", item(verdict, 1)},
  });
}

VQ_PROCEDURE_ROW(brusselator_hopf){
    .key = "brusselator_hopf",
    .inputs = {"a", "b"},
    .run = call_procedure<brusselator_hopf>,
};

}  // namespace vq
