// backward_euler_method: y_{k+1} = y_k + h f(t_{k+1}, y_{k+1}), each step's
// equation solved by Newton's method from the explicit Euler predictor, with
// df/dy differentiated exactly once per call. A step is kept only where
// h |df/dy| < 1, the condition under which its solution is unique.
#include <cstdint>

#include "handwritten/handwritten.h"
#include "procedures.h"
#include "procedures/numerical/numerical.h"
#include "procedures/toolkit.h"
#include "subject.h"
#include "symbolic/symmod/call.h"

namespace vq {

namespace {

constexpr int64_t kMostNewtonIterations = 100;

// F(t, y) through the runtime's call, or the first operand's error.
Val call_f(const PyValue& F, const Val& t, const Val& y) {
  if (!t.ok()) return t;
  if (!y.ok()) return y;
  const PyValue args[] = {t.value(), y.value()};
  return call_value(F, args);
}

// max(a, b): the left one on a tie, as the built-in keeps it.
Val larger(const Val& a, const Val& b) {
  const PyResultOf<bool> less = is_true(a < b);
  if (!less.ok()) return less.error();
  return less.value() ? b : a;
}

}  // namespace

PyResult backward_euler_method(PyValue f, PyValue t0_in, PyValue y0_in, PyValue h_in, PyValue n_in) {
  VQ_TRY(require_finite_inputs({t0_in, y0_in, h_in}));
  const Val n = VQ_TRY(to_int(n_in));
  const Val t0 = t0_in, h = h_in;
  if (VQ_TRY(is_true(h <= 0)) || !(VQ_TRY(is_true(1 <= n)) && VQ_TRY(is_true(n <= 10000))))
    return py_value_error("needs h > 0 and 1 <= n <= 10000");

  // Read, differentiated and compiled once, after the numbers passed.
  const PyValue names = make_tuple({make_str("t"), make_str("y")});
  const PyValue expr = VQ_TRY(call_handwritten("differential_equations:parse_text", {f}));
  const PyValue F = VQ_TRY(call_handwritten("differential_equations:compile_float", {expr, names}));
  const PyValue diff_args[] = {expr, module_symbol_y()};
  const PyValue dexpr = VQ_TRY(sympy_call("diff", diff_args));
  const PyValue DF = VQ_TRY(call_handwritten("differential_equations:compile_float", {dexpr, names}));

  Val y = y0_in;
  const int64_t steps = VQ_TRY(py_index(n.value()));
  for (int64_t i = 0; i < steps; ++i) {
    const Val k = i;
    const Val t_next = VQ_TRY(t0 + (k + 1) * h);
    Val Y = VQ_TRY(y + h * call_f(F, t0 + k * h, y));

    // Newton's method on g(Y) = (Y - y) - h F(t_next, Y).
    bool converged = false;
    for (int64_t iteration = 0; iteration < kMostNewtonIterations && !converged; ++iteration) {
      const Val g = VQ_TRY((Y - y) - h * call_f(F, t_next, Y));
      const Val g_slope = VQ_TRY(1 - h * call_f(DF, t_next, Y));
      if (VQ_TRY(is_true(g_slope == 0))) return py_value_error("Newton's method met a zero derivative");
      const Val d = g / g_slope;
      Y = VQ_TRY(Y - d);
      // An absolute floor for iterates near 0, a relative test elsewhere.
      converged = VQ_TRY(is_true(abs_value(d) <= larger(1e-15, 4e-16 * abs_value(Y))));
    }
    if (!converged) return py_value_error("Newton's method did not converge for the implicit step");
    // Judged at the converged value, after Newton's method.
    if (VQ_TRY(is_true(1 <= h * abs_value(call_f(DF, t_next, Y)))))
      return py_value_error("the step is too large for a unique implicit solution (needs h*|df/dy| < 1)");
    y = Y;
    if (!VQ_TRY(is_true(math_fn("isfinite", y))) || VQ_TRY(is_true(1e100 < abs_value(y))))
      return py_value_error("the numerical solution overflows");
  }
  return result_dict({
      {"y_n", finite_result(y)},
      {"t_n", finite_result(t0 + n * h)},
  });
}

VQ_PROCEDURE_ROW(backward_euler_method){
    .key = "backward_euler_method",
    .inputs = {"f", "t0", "y0", "h", "n"},
    .run = call_procedure<backward_euler_method>,
};

}  // namespace vq
