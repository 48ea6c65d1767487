// runge_kutta_4_system: the classical Runge-Kutta method on the pair
// x' = f(t, x, y), y' = g(t, x, y), both texts compiled once into functions
// of (t, x, y). At every stage f is evaluated before g, on the same three
// values; only the current state is held.
#include <cstdint>

#include "handwritten/handwritten.h"
#include "procedures.h"
#include "procedures/numerical/numerical.h"
#include "procedures/toolkit.h"
#include "py/compare.h"

namespace vq {

namespace {

// F(t, x, y) through the runtime's call, or the first operand's error.
Val call_f(const PyValue& F, const Val& t, const Val& x, const Val& y) {
  for (const Val* v : {&t, &x, &y})
    if (!v->ok()) return *v;
  const PyValue args[] = {t.value(), x.value(), y.value()};
  return call_value(F, args);
}

}  // namespace

PyResult runge_kutta_4_system(PyValue f, PyValue g, PyValue t0_in, PyValue x0_in, PyValue y0_in, PyValue h_in,
                              PyValue n_in) {
  VQ_TRY(require_finite_inputs({t0_in, x0_in, y0_in, h_in}));
  const Val n = VQ_TRY(to_int(n_in));
  const Val t0 = t0_in, h = h_in;
  if (VQ_TRY(is_true(h <= 0)) || !(VQ_TRY(is_true(1 <= n)) && VQ_TRY(is_true(n <= 10000))))
    return py_value_error("needs h > 0 and 1 <= n <= 10000");

  const PyValue names = make_tuple({make_str("t"), make_str("x"), make_str("y")});
  const PyValue F = VQ_TRY(call_handwritten("differential_equations:_fn", {f, names}));
  const PyValue G = VQ_TRY(call_handwritten("differential_equations:_fn", {g, names}));

  Val x = x0_in, y = y0_in;
  const int64_t steps = VQ_TRY(py_index(n.value()));
  for (int64_t i = 0; i < steps; ++i) {
    const Val k = i;
    const Val t = t0 + k * h;
    const Val k1x = VQ_TRY(call_f(F, t, x, y));
    const Val k1y = VQ_TRY(call_f(G, t, x, y));
    const Val t_half = t + h / 2;
    const Val x2 = x + (h * k1x) / 2, y2 = y + (h * k1y) / 2;
    const Val k2x = VQ_TRY(call_f(F, t_half, x2, y2));
    const Val k2y = VQ_TRY(call_f(G, t_half, x2, y2));
    const Val x3 = x + (h * k2x) / 2, y3 = y + (h * k2y) / 2;
    const Val k3x = VQ_TRY(call_f(F, t_half, x3, y3));
    const Val k3y = VQ_TRY(call_f(G, t_half, x3, y3));
    // The fourth stage's time from the counter, not t + h.
    const Val t1 = t0 + (k + 1) * h;
    const Val x4 = x + h * k3x, y4 = y + h * k3y;
    const Val k4x = VQ_TRY(call_f(F, t1, x4, y4));
    const Val k4y = VQ_TRY(call_f(G, t1, x4, y4));
    const Val x_new = x + (h * (((k1x + 2 * k2x) + 2 * k3x) + k4x)) / 6;
    const Val y_new = y + (h * (((k1y + 2 * k2y) + 2 * k3y) + k4y)) / 6;
    x = VQ_TRY(x_new);
    y = VQ_TRY(y_new);

    const bool finite = VQ_TRY(is_true(math_fn("isfinite", x))) && VQ_TRY(is_true(math_fn("isfinite", y)));
    if (!finite) return py_value_error("the numerical solution overflows");
    const PyValue sizes[] = {VQ_TRY(abs_value(x)), VQ_TRY(abs_value(y))};
    if (VQ_TRY(is_true(1e100 < Val(py_min_max(sizes, true))))) return py_value_error("the numerical solution overflows");
  }
  return result_dict({
      {"x_n", finite_result(x)},
      {"y_n", finite_result(y)},
      {"t_n", finite_result(t0 + n * h)},
  });
}

VQ_PROCEDURE_ROW(runge_kutta_4_system){
    .key = "runge_kutta_4_system",
    .inputs = {"f", "g", "t0", "x0", "y0", "h", "n"},
    .run = call_procedure<runge_kutta_4_system>,
};

}  // namespace vq
