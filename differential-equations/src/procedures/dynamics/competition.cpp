// competing_species_equilibrium: where the two straight nullclines of the
// competition model meet, and the linearization there. The coordinates and
// the Jacobian stay exact rationals of the inputs as typed, so an equilibrium
// on an axis, parallel nullclines or a repeated eigenvalue that the typed
// decimals make is recognised as such; only the coordinates become floats, at
// the end.
#include "procedures.h"
#include "procedures/dynamics/dynamics.h"
#include "procedures/dynamics/equilibrium.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"

namespace vq {

PyResult competing_species_equilibrium(PyValue a1, PyValue b11, PyValue b12, PyValue a2, PyValue b21, PyValue b22) {
  VQ_TRY(require_finite_inputs({a1, b11, b12, a2, b21, b22}));
  // Each by its own name: a1 = 0.30000000000000001 and a2 = 0.3 read as one
  // double, yet put the equilibrium at x = 1.1e-17 rather than on the axis.
  const Val A1 = typed_fraction(a1), B11 = typed_fraction(b11), B12 = typed_fraction(b12);
  const Val A2 = typed_fraction(a2), B21 = typed_fraction(b21), B22 = typed_fraction(b22);

  const Val det = B11 * B22 - B12 * B21;
  if (VQ_TRY(is_true(det == 0))) return py_value_error("the nullclines are parallel: no isolated coexistence equilibrium");
  const Val x = (A1 * B22 - B12 * A2) / det;
  const Val y = (B11 * A2 - B21 * A1) / det;
  if (VQ_TRY(is_true(x <= 0)) || VQ_TRY(is_true(y <= 0)))
    return py_value_error("there is no coexistence equilibrium with both populations positive");

  // Where both brackets vanish, the partial derivatives reduce to the
  // negated coefficients times the coordinate of their row.
  const Val j00 = -B11 * x, j01 = -B12 * x;
  const Val j10 = -B21 * y, j11 = -B22 * y;
  const PyValue T = VQ_TRY(j00 + j11);
  const PyValue D = VQ_TRY(j00 * j11 - j01 * j10);
  // Two species that do not compete (b12 = b21 = 0) and settle at rates a1 =
  // a2 have the Jacobian -a1 I, a star. The Jacobian is never 0 here: its
  // determinant is x y det(b), and det(b) is not 0.
  const bool scalar =
      VQ_TRY(is_true(j01 == 0)) && VQ_TRY(is_true(j10 == 0)) && VQ_TRY(is_true(j00 == j11));
  const PyValue verdict =
      VQ_TRY(nonlinear_verdict(VQ_TRY(classify_equilibrium(T, D, make_bool(scalar), make_bool(false)))));

  return result_dict({
      {"x_eq", finite_result(float_value(x))},
      {"y_eq", finite_result(float_value(y))},
      {"type", item(verdict, 0)},
      {"stability", item(verdict, 1)},
  });
}

VQ_PROCEDURE_ROW(competing_species_equilibrium){
    .key = "competing_species_equilibrium",
    .inputs = {"a1", "b11", "b12", "a2", "b21", "b22"},
    .run = call_procedure<competing_species_equilibrium>,
};

}  // namespace vq
