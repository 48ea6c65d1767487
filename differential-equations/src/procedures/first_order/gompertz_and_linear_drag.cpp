// Two closed forms: Gompertz growth y = K exp(ln(y0/K) e^(-r t)), and a
// body falling with drag proportional to its speed, v = mg/c + (v0 - mg/c)
// e^(-c t/m).
#include "procedures.h"
#include "procedures/extended.h"
#include "procedures/toolkit.h"
#include "procedures/wide_number.h"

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
  // An exponential below the normal doubles has lost digits that a large K
  // brings back into the answer: the product is then taken in parts.
  if (E2.ok() && !normal_double(E2)) return result_dict({{"y", finite_result(exp_times(K, L * E1))}});
  return result_dict({{"y", finite_result(K * E2)}});
}

PyResult linear_drag_velocity(PyValue m_, PyValue c_, PyValue g_, PyValue v0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({m_, c_, g_, v0_, t_}));
  const Val m = m_, c = c_, g = g_, v0 = v0_, t = t_;
  if (VQ_TRY(is_true(m <= 0)) || VQ_TRY(is_true(c <= 0))) return py_value_error("needs m > 0 and c > 0");
  const Val vt = m * g / c;
  const Val D = v0 - vt;
  const Val E = VQ_TRY(checked_exp(-c * t / m));
  const Val v = vt + D * E;
  // A velocity next to 0 (an upward start slowing down before it turns), v0
  // next to the terminal velocity while e^(-c t/m) grows back in time, or a
  // value that left the normal doubles (m g below them, an e^(-c t/m) below
  // them that a large v0 - vt still weighs, c t below them): v = v0 e^(-x) +
  // vt (1 - e^(-x)) of the exact inputs in 256 bits, which keeps the x =
  // c t/m that e^(-x) rounds away.
  const bool falls = VQ_TRY(is_true(g != 0)), moves = falls || VQ_TRY(is_true(v0 != 0));
  if (cancels(v, abs_value(vt) + abs_value(D * E)) || cancels(D, abs_value(v0) + abs_value(vt)) ||
      (falls && (!normal_double(m * g) || !normal_double(vt))) || !normal_double(E) ||
      (VQ_TRY(is_true(t != 0)) && !normal_double(c * t)) || (moves && !normal_double(v))) {
    using namespace wide;
    const Wide M = *exact_wide(m), C = *exact_wide(c), Vt = M * *exact_wide(g) / C;
    return result_dict({{"v", finite_result(float_result(relaxed(*exact_wide(v0), Vt, C * *exact_wide(t) / M)))},
                        {"v_terminal", finite_result(float_result(Vt))}});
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
