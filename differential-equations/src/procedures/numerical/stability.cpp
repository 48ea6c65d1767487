// Stability of one-step methods on y' = lambda y: one step multiplies the
// solution by R(z), z = h lambda, and is stable when |R(z)| <= 1. The four
// explicit methods share a table of their stability polynomials; the two
// implicit ones have rational R.
#include <cstdint>
#include <vector>

#include "procedures.h"
#include "procedures/numerical/numerical.h"
#include "procedures/toolkit.h"
#include "py/builtins.h"
#include "py/compare.h"

namespace vq {

namespace {

constexpr int64_t kMostBisectionSteps = 200;

PyValue build_taylor_table() {
  const PyValue one = make_int(1), half = make_float(0.5);
  return make_dict({
      {make_str("euler"), make_list({one, one})},
      {make_str("heun"), make_list({one, one, half})},
      {make_str("midpoint"), make_list({one, one, half})},
      {make_str("rk4"), make_list({one, one, half, make_float(1.0 / 6.0), make_float(1.0 / 24.0)})},
  });
}

// c0 + c1 w + c2 w^2 + ...: each term a power times its coefficient, added
// in list order from the int 0 one addition at a time. Neither Horner's
// scheme nor a compensated sum: both round differently.
Val stability_polynomial(const PyValue& coefficients, const Val& w) {
  const std::vector<PyValue> c = VQ_TRY(iter_values(coefficients));
  Val R = 0;
  for (size_t k = 0; k < c.size(); ++k) R = R + c[k] * pow(w, static_cast<int64_t>(k));
  return R;
}

// |R(-x)| - 1, negative inside the stability interval on the negative real
// axis and positive beyond its end.
Val stability_boundary_gap(const PyValue& coefficients, const Val& x) {
  return abs_value(stability_polynomial(coefficients, -x)) - 1;
}

}  // namespace

PyValue taylor_table() {
  thread_local const PyValue table = build_taylor_table();
  return table;
}

PyResult amplification_factor(PyValue method, PyValue lam_in, PyValue h_in) {
  VQ_TRY(require_finite_inputs({lam_in, h_in}));
  const Val lam = lam_in, h = h_in;
  if (VQ_TRY(is_true(h <= 0))) return py_value_error("the step h must be positive");

  const Val z = lam * h;
  Val R;
  if (py_truthy(VQ_TRY(py_contains(taylor_table(), method)))) {
    R = stability_polynomial(VQ_TRY(get_item(taylor_table(), method)), z);
  } else if (py_eq(method, make_str("backward euler"))) {
    if (VQ_TRY(is_true(z == 1))) return py_value_error("h*lambda = 1 makes the implicit step singular");
    R = 1 / (1 - z);
  } else {
    // The last declared choice, "trapezoidal".
    if (VQ_TRY(is_true(z == 2))) return py_value_error("h*lambda = 2 makes the trapezoidal step singular");
    R = (1 + z / 2) / (1 - z / 2);
  }
  return result_dict({
      {"R", finite_result(R)},
      {"abs_R", finite_result(abs_value(R))},
      // On the unrounded R, with |R| = 1 counted as stable.
      {"stable", abs_value(R) <= 1},
      {"z", finite_result(z)},
  });
}

PyResult explicit_step_limit(PyValue method, PyValue lam_in) {
  VQ_TRY(require_finite_inputs({lam_in}));
  const Val lam = lam_in;
  if (VQ_TRY(is_true(0 <= lam))) return py_value_error("needs lambda < 0 (a decaying mode)");
  const PyValue coefficients = VQ_TRY(get_item(taylor_table(), method));

  // Every polynomial of the table has its gap negative at 1 and positive at
  // 4, so one bracket serves them all. A gap of exactly 0 moves lo, which so
  // stays on the stable side.
  Val lo = 1.0, hi = 4.0;
  for (int64_t step = 0; step < kMostBisectionSteps; ++step) {
    const Val mid = VQ_TRY((lo + hi) / 2);
    if (VQ_TRY(is_true(stability_boundary_gap(coefficients, mid) <= 0)))
      lo = mid;
    else
      hi = mid;
    if (VQ_TRY(is_true(hi - lo <= 4e-16 * hi))) break;
  }
  // Both from lo, the stable end of the last bracket.
  return result_dict({
      {"h_max", finite_result(lo / abs_value(lam))},
      {"z_boundary", finite_result(-lo)},
  });
}

VQ_PROCEDURE_ROW(amplification_factor){
    .key = "amplification_factor",
    .inputs = {"method", "lam", "h"},
    .run = call_procedure<amplification_factor>,
};

VQ_PROCEDURE_ROW(explicit_step_limit){
    .key = "explicit_step_limit",
    .inputs = {"method", "lam"},
    .run = call_procedure<explicit_step_limit>,
};

}  // namespace vq
