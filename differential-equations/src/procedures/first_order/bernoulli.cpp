// The Bernoulli equation y' + p y = q y^n through v = y^(1-n), which obeys
// the linear v' + (1-n) p v = (1-n) q: y^(1-n) = q/p + (y0^(1-n) - q/p)
// e^(-(1-n) p t).
#include "procedures.h"
#include "procedures/toolkit.h"

namespace vq {
namespace {

PyResult bernoulli_equation(PyValue p_, PyValue q_, PyValue n_, PyValue y0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({p_, q_, n_, y0_, t_}));
  const Val p = p_, q = q_, n = n_, y0 = y0_, t = t_;
  if (VQ_TRY(is_true(p == 0)) || VQ_TRY(is_true(n == 1)) || VQ_TRY(is_true(y0 <= 0)) || VQ_TRY(is_true(t < 0))) {
    return py_value_error("needs p != 0, n != 1, y0 > 0 and t >= 0");
  }
  const Val m = Val(1) - n;
  const Val r = q / p;
  const Val E = checked_exp(-m * p * t);
  const Val v = r + (pow(y0, m) - r) * E;
  const Val w = pow(y0, m);
  // v tending to an equilibrium at or below zero counts as reaching it once
  // it has fallen to 1e-12 of its start: y has reached zero (n < 1) or blown
  // up (n > 1) for every purpose of the answer.
  if (VQ_TRY(is_true(v <= 0)) || (VQ_TRY(is_true(r <= 0)) && VQ_TRY(is_true(v <= 1e-12 * w)))) {
    return py_value_error("the solution reaches zero or becomes unbounded before t");
  }
  return result_dict({{"y", finite_result(pow(v, Val(1) / m))}});
}

}  // namespace

VQ_PROCEDURE_ROW(bernoulli_equation){
    .key = "bernoulli_equation",
    .inputs = {"p", "q", "n", "y0", "t"},
    .run = call_procedure<bernoulli_equation>,
};

}  // namespace vq
