// Two applications solved by separation of variables: a body falling with
// drag proportional to the square of its speed, and a tank draining by
// Torricelli's law.
#include "procedures.h"
#include "procedures/extended.h"
#include "procedures/toolkit.h"

namespace vq {
namespace {

// m v' = m g - c v^2: v = v_t tanh(g t / v_t + artanh(v0 / v_t)) below the
// terminal speed v_t, the coth form above it. Each branch divides the smaller
// speed by the larger, so artanh stays within [0, 1).
PyResult quadratic_drag_velocity(PyValue m_, PyValue c_, PyValue g_, PyValue v0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({m_, c_, g_, v0_, t_}));
  const Val m = m_, c = c_, g = g_, v0 = v0_, t = t_;
  if (VQ_TRY(is_true(m <= 0)) || VQ_TRY(is_true(c <= 0)) || VQ_TRY(is_true(g <= 0)) || VQ_TRY(is_true(v0 < 0)) ||
      VQ_TRY(is_true(t < 0))) {
    return py_value_error("needs m, c, g > 0, v0 >= 0 and t >= 0");
  }
  const Val v_t = math_fn("sqrt", m * g / c);
  const Val x = g * t / v_t;
  Val v;
  if (VQ_TRY(is_true(v0 == v_t))) {
    v = v_t;
  } else if (VQ_TRY(is_true(v0 < v_t))) {
    v = v_t * math_fn("tanh", x + math_fn("atanh", v0 / v_t));
  } else {
    v = v_t / math_fn("tanh", x + math_fn("atanh", v_t / v0));
  }
  return result_dict({{"v", finite_result(v)}, {"v_terminal", finite_result(v_t)}});
}

// h' = -k sqrt(h): sqrt(h) = sqrt(h0) - k t / 2 until the tank is empty at
// 2 sqrt(h0) / k, and h = 0 from then on.
PyResult torricelli_draining(PyValue h0_, PyValue k_, PyValue t_) {
  VQ_TRY(require_finite_inputs({h0_, k_, t_}));
  const Val h0 = h0_, k = k_, t = t_;
  if (VQ_TRY(is_true(h0 <= 0)) || VQ_TRY(is_true(k <= 0)) || VQ_TRY(is_true(t < 0))) {
    return py_value_error("needs h0 > 0, k > 0 and t >= 0");
  }
  const Val t_empty = Val(2) * math_fn("sqrt", h0) / k;
  Val h = 0.0;
  const Val root = math_fn("sqrt", h0) - k * t / 2;
  if (VQ_TRY(is_true(t < t_empty))) h = pow(root, 2);
  // Next to the emptying time the two terms of the root cancel, and whether
  // the tank is empty yet is decided by the same digits.
  if (cancels(root, math_fn("sqrt", h0) + abs_value(k * t / 2)) || VQ_TRY(is_true(t_empty <= t * (1 + 1e-9)))) {
    h = at_extended_precision([&]() -> Val {
      const Val R = extended_fn("sqrt", extended(h0)) - extended(k) * extended(t) / 2;
      if (!VQ_TRY(is_true(Val(0) < R))) return Val(0.0);
      return R * R;
    });
  }
  return result_dict({{"h", finite_result(h)}, {"t_empty", finite_result(t_empty)}});
}

}  // namespace

VQ_PROCEDURE_ROW(quadratic_drag_velocity){
    .key = "quadratic_drag_velocity",
    .inputs = {"m", "c", "g", "v0", "t"},
    .run = call_procedure<quadratic_drag_velocity>,
};

VQ_PROCEDURE_ROW(torricelli_draining){
    .key = "torricelli_draining",
    .inputs = {"h0", "k", "t"},
    .run = call_procedure<torricelli_draining>,
};

}  // namespace vq
