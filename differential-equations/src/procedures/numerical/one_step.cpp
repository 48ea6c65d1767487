// The fixed-step solver of y' = f(t, y) by the explicit Euler, Heun,
// midpoint and classical Runge-Kutta rules, and the four capabilities that
// hand it a typed f. Every time is rebuilt from t0 and the step index, never
// accumulated, and every stage follows its formula's grouping, so the last
// digits of an answer are fixed by the formula alone.
#include <cstdint>

#include "handwritten/handwritten.h"
#include "procedures.h"
#include "procedures/numerical/numerical.h"
#include "procedures/toolkit.h"

namespace vq {

namespace {

// f(a, b) through the runtime's call, or the first operand's error.
Val call_f(const PyValue& f, const Val& a, const Val& b) {
  if (!a.ok()) return a;
  if (!b.ok()) return b;
  const PyValue args[] = {a.value(), b.value()};
  return call_value(f, args);
}

}  // namespace

PyResult one_step_solve(OneStepMethod method, const PyValue& f, const PyValue& t0_in, const PyValue& y0_in,
                        const PyValue& h_in, const PyValue& n_in) {
  VQ_TRY(require_finite_inputs({t0_in, y0_in, h_in}));
  const Val t0 = t0_in, h = h_in, n = n_in;
  if (VQ_TRY(is_true(h <= 0))) return py_value_error("the step h must be positive");
  if (!(VQ_TRY(is_true(1 <= n)) && VQ_TRY(is_true(n <= 10000))))
    return py_value_error("the number of steps n must be between 1 and 10000");
  const int64_t steps = VQ_TRY(py_index(n_in));

  Val y = y0_in;
  for (int64_t i = 0; i < steps; ++i) {
    const Val k = i;
    const Val t = t0 + k * h;
    switch (method) {
      case OneStepMethod::Euler: {
        const Val f1 = call_f(f, t, y);
        y = VQ_TRY(y + h * f1);
        break;
      }
      case OneStepMethod::Heun: {
        const Val k1 = VQ_TRY(call_f(f, t, y));
        const Val k2 = VQ_TRY(call_f(f, t0 + (k + 1) * h, y + h * k1));
        y = VQ_TRY(y + (h * (k1 + k2)) / 2);
        break;
      }
      case OneStepMethod::Midpoint: {
        const Val k1 = VQ_TRY(call_f(f, t, y));
        const Val k2 = VQ_TRY(call_f(f, t + h / 2, y + (h * k1) / 2));
        y = VQ_TRY(y + h * k2);
        break;
      }
      case OneStepMethod::Rk4: {
        const Val k1 = VQ_TRY(call_f(f, t, y));
        const Val k2 = VQ_TRY(call_f(f, t + h / 2, y + (h * k1) / 2));
        const Val k3 = VQ_TRY(call_f(f, t + h / 2, y + (h * k2) / 2));
        const Val k4 = VQ_TRY(call_f(f, t0 + (k + 1) * h, y + h * k3));
        y = VQ_TRY(y + (h * (((k1 + 2 * k2) + 2 * k3) + k4)) / 6);
        break;
      }
    }
    // Only y is watched; a size of exactly 1e100 still passes.
    if (!VQ_TRY(is_true(math_fn("isfinite", y))) || VQ_TRY(is_true(1e100 < abs_value(y))))
      return py_value_error("the numerical solution overflows");
  }
  // The final time formed once from t0, not taken from the last step.
  return result_dict({
      {"y_n", finite_result(y)},
      {"t_n", finite_result(t0 + n * h)},
  });
}

namespace {

// A capability of one rule: f compiled in t and y before any number is
// looked at, then the solver.
PyResult solve_typed(OneStepMethod method, const PyValue& f, const PyValue& t0, const PyValue& y0, const PyValue& h,
                     const PyValue& n) {
  const PyValue F = VQ_TRY(call_handwritten("differential_equations:_fn", {f}));
  const PyValue steps = VQ_TRY(to_int(n));
  return one_step_solve(method, F, t0, y0, h, steps);
}

}  // namespace

PyResult euler_method(PyValue f, PyValue t0, PyValue y0, PyValue h, PyValue n) {
  return solve_typed(OneStepMethod::Euler, f, t0, y0, h, n);
}

PyResult improved_euler_method(PyValue f, PyValue t0, PyValue y0, PyValue h, PyValue n) {
  return solve_typed(OneStepMethod::Heun, f, t0, y0, h, n);
}

PyResult midpoint_method(PyValue f, PyValue t0, PyValue y0, PyValue h, PyValue n) {
  return solve_typed(OneStepMethod::Midpoint, f, t0, y0, h, n);
}

PyResult runge_kutta_4(PyValue f, PyValue t0, PyValue y0, PyValue h, PyValue n) {
  return solve_typed(OneStepMethod::Rk4, f, t0, y0, h, n);
}

VQ_PROCEDURE_ROW(euler_method){
    .key = "euler_method",
    .inputs = {"f", "t0", "y0", "h", "n"},
    .run = call_procedure<euler_method>,
};

VQ_PROCEDURE_ROW(improved_euler_method){
    .key = "improved_euler_method",
    .inputs = {"f", "t0", "y0", "h", "n"},
    .run = call_procedure<improved_euler_method>,
};

VQ_PROCEDURE_ROW(midpoint_method){
    .key = "midpoint_method",
    .inputs = {"f", "t0", "y0", "h", "n"},
    .run = call_procedure<midpoint_method>,
};

VQ_PROCEDURE_ROW(runge_kutta_4){
    .key = "runge_kutta_4",
    .inputs = {"f", "t0", "y0", "h", "n"},
    .run = call_procedure<runge_kutta_4>,
};

}  // namespace vq
