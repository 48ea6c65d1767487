// Two closed forms: Gompertz growth y = K exp(ln(y0/K) e^(-r t)), and a
// body falling with drag proportional to its speed, v = mg/c + (v0 - mg/c)
// e^(-c t/m).
#include "procedures.h"
#include "procedures/extended.h"
#include "procedures/toolkit.h"

namespace vq {
namespace {

// The rate and the time are not restricted: a negative rate moves y away
// from K.
PyResult gompertz_growth(PyValue y0_, PyValue r_, PyValue K_, PyValue t_) {
  VQ_TRY(require_finite_inputs({y0_, r_, K_, t_}));
  const Val y0 = y0_, r = r_, K = K_, t = t_;
  if (VQ_TRY(is_true(y0 <= 0)) || VQ_TRY(is_true(K <= 0))) return py_value_error("needs y0 > 0 and K > 0");
  // ln(y0/K) without forming a quotient that may underflow (y0 = 5e-324).
  const Val L = log_ratio(y0, K);
  const Val E1 = checked_exp(-r * t);
  const Val E2 = checked_exp(L * E1);
  return result_dict({{"y", finite_result(K * E2)}});
}

PyResult linear_drag_velocity(PyValue m_, PyValue c_, PyValue g_, PyValue v0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({m_, c_, g_, v0_, t_}));
  const Val m = m_, c = c_, g = g_, v0 = v0_, t = t_;
  if (VQ_TRY(is_true(m <= 0)) || VQ_TRY(is_true(c <= 0))) return py_value_error("needs m > 0 and c > 0");
  const Val vt = m * g / c;
  const Val D = v0 - vt;
  const Val E = checked_exp(-c * t / m);
  Val v = vt + D * E;
  // A velocity next to 0 (an upward start slowing down before it turns), or
  // v0 next to the terminal velocity while e^(-c t/m) grows back in time.
  if (cancels(v, abs_value(vt) + abs_value(D * E)) || cancels(D, abs_value(v0) + abs_value(vt))) {
    v = at_extended_precision([&] {
      const Val M = extended(m), C = extended(c), Vt = M * extended(g) / C;
      return Vt + (extended(v0) - Vt) * extended_fn("exp", -C * extended(t) / M);
    });
  }
  return result_dict({{"v", finite_result(v)}, {"v_terminal", finite_result(vt)}});
}

}  // namespace

VQ_PROCEDURE_ROW(gompertz_growth){
    .key = "gompertz_growth",
    .inputs = {"y0", "r", "K", "t"},
    .run = call_procedure<gompertz_growth>,
};

VQ_PROCEDURE_ROW(linear_drag_velocity){
    .key = "linear_drag_velocity",
    .inputs = {"m", "c", "g", "v0", "t"},
    .run = call_procedure<linear_drag_velocity>,
};

}  // namespace vq
