// Stability conditions of explicit finite-difference schemes, judged from
// the step sizes without running the scheme: the mesh ratio of the explicit
// heat scheme and the Courant number of the upwind advection scheme.
#include "procedures.h"
#include "procedures/numerical/numerical.h"
#include "procedures/toolkit.h"

namespace vq {

PyResult explicit_heat_stability(PyValue alpha_in, PyValue dt_in, PyValue dx_in) {
  VQ_TRY(require_finite_inputs({alpha_in, dt_in, dx_in}));
  const Val alpha = alpha_in, dt = dt_in, dx = dx_in;
  if (VQ_TRY(is_true(alpha <= 0)) || VQ_TRY(is_true(dt <= 0)) || VQ_TRY(is_true(dx <= 0)))
    return py_value_error("needs alpha, dt, dx > 0");
  // von Neumann: G = 1 - 4 r sin^2(theta/2), and |G| <= 1 iff r <= 1/2.
  const Val dx2 = pow(dx, 2);
  // dx^2 below the doubles puts r beyond them.
  if (VQ_TRY(is_true(dx2 == 0))) return not_finite_error();
  const Val r = (alpha * dt) / dx2;
  return result_dict({
      {"r", finite_result(r)},
      // On the unrounded ratio, the one the answer shows: next to 1/2 the
      // exact product of the doubles may lie on the other side of it.
      {"stable", r <= 0.5},
      {"dt_max", finite_result((dx * dx) / (2 * alpha))},
  });
}

PyResult cfl_condition(PyValue c_in, PyValue dt_in, PyValue dx_in) {
  VQ_TRY(require_finite_inputs({c_in, dt_in, dx_in}));
  const Val c = c_in, dt = dt_in, dx = dx_in;
  // c == 0 holds for -0.0 too, so a zero speed never reaches dx / |c|.
  if (VQ_TRY(is_true(c == 0)) || VQ_TRY(is_true(dt <= 0)) || VQ_TRY(is_true(dx <= 0)))
    return py_value_error("needs c != 0, dt > 0 and dx > 0");
  const Val C = (abs_value(c) * dt) / dx;
  return result_dict({
      {"courant", finite_result(C)},
      // On the unrounded Courant number: 1.0000000000000002 is shown as 1.0
      // and is not stable.
      {"stable", C <= 1},
      {"dt_max", finite_result(dx / abs_value(c))},
  });
}

VQ_PROCEDURE_ROW(explicit_heat_stability){
    .key = "explicit_heat_stability",
    .inputs = {"alpha", "dt", "dx"},
    .run = call_procedure<explicit_heat_stability>,
};

VQ_PROCEDURE_ROW(cfl_condition){
    .key = "cfl_condition",
    .inputs = {"c", "dt", "dx"},
    .run = call_procedure<cfl_condition>,
};

}  // namespace vq
