// Stability conditions of explicit finite-difference schemes, judged from
// the step sizes without running the scheme: the mesh ratio of the explicit
// heat scheme and the Courant number of the upwind advection scheme.
#include <cmath>

#include "procedures.h"
#include "procedures/numerical/numerical.h"
#include "procedures/toolkit.h"

namespace vq {

namespace {

// Whether a product or square kept all its digits: a normal double.
bool normal(const Val& x) {
  if (!x.ok() || !x.value().is(PyKind::Float)) return false;
  const double v = std::fabs(x.value().as_float());
  return v >= 0x1p-1022 && v <= 1.7976931348623157e308;
}

// An exact value rounded once to a float; the Value error of finite_result
// beyond the doubles.
Val rounded(const Val& exact) {
  const Val r = float_value(exact);
  if (!r.ok() && r.error().kind == PyErrorKind::Overflow) return not_finite_error();
  return r;
}

}  // namespace

PyResult explicit_heat_stability(PyValue alpha_in, PyValue dt_in, PyValue dx_in) {
  VQ_TRY(require_finite_inputs({alpha_in, dt_in, dx_in}));
  const Val alpha = alpha_in, dt = dt_in, dx = dx_in;
  if (VQ_TRY(is_true(alpha <= 0)) || VQ_TRY(is_true(dt <= 0)) || VQ_TRY(is_true(dx <= 0)))
    return py_value_error("needs alpha, dt, dx > 0");
  // von Neumann: G = 1 - 4 r sin^2(theta/2), and |G| <= 1 iff r <= 1/2.
  const Val product = alpha * dt, dx2 = pow(dx, 2), square = dx * dx;
  Val r, stable, dt_max;
  if (normal(product) && normal(dx2)) {
    r = product / dx2;
    // On the unrounded ratio, the one the answer shows: next to 1/2 the
    // exact product of the doubles may lie on the other side of it.
    stable = r <= 0.5;
  } else {
    // A product or square outside the normal doubles has lost digits, or
    // its value: the ratio of the exact values, rounded once, and the
    // condition on them.
    const Val a = exact_fraction(alpha), t = exact_fraction(dt), x = exact_fraction(dx);
    r = rounded((a * t) / (x * x));
    stable = 2 * (a * t) <= x * x;
  }
  if (normal(square)) {
    dt_max = (dx * dx) / (2 * alpha);
  } else {
    const Val x = exact_fraction(dx);
    dt_max = rounded((x * x) / (2 * exact_fraction(alpha)));
  }
  return result_dict({
      {"r", finite_result(r)},
      {"stable", stable},
      {"dt_max", finite_result(dt_max)},
  });
}

PyResult cfl_condition(PyValue c_in, PyValue dt_in, PyValue dx_in) {
  VQ_TRY(require_finite_inputs({c_in, dt_in, dx_in}));
  const Val c = c_in, dt = dt_in, dx = dx_in;
  // c == 0 holds for -0.0 too, so a zero speed never reaches dx / |c|.
  if (VQ_TRY(is_true(c == 0)) || VQ_TRY(is_true(dt <= 0)) || VQ_TRY(is_true(dx <= 0)))
    return py_value_error("needs c != 0, dt > 0 and dx > 0");
  const Val product = abs_value(c) * dt;
  Val C, stable;
  if (normal(product)) {
    C = product / dx;
    // On the unrounded Courant number: 1.0000000000000002 is shown as 1.0
    // and is not stable.
    stable = C <= 1;
  } else {
    // |c| dt outside the normal doubles: the exact values, rounded once.
    const Val speed = abs_value(exact_fraction(c)) * exact_fraction(dt), x = exact_fraction(dx);
    C = rounded(speed / x);
    stable = speed <= x;
  }
  return result_dict({
      {"courant", finite_result(C)},
      {"stable", stable},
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
