// The damping case of a y'' + b y' + c y = 0, decided by exact comparisons
// with 0 of the coefficients and of the discriminant the caller passes.
#include "procedures/second_order/second_order.h"
#include "py/arith.h"
#include "py/compare.h"

namespace vq {

PyResult damping_class(const PyValue& a, const PyValue& b, const PyValue& c, const PyValue& D) {
  const PyValue zero = make_int(0);
  PyValue pa = a, pb = b, pc = c;
  // Dividing the equation by -1 changes no case; D = b^2 - 4ac stays the same.
  if (VQ_TRY(py_lt(pa, zero))) {
    pa = VQ_TRY(py_neg(pa));
    pb = VQ_TRY(py_neg(pb));
    pc = VQ_TRY(py_neg(pc));
  }
  if (!VQ_TRY(py_lt(zero, pc)) || !VQ_TRY(py_le(zero, pb)))
    return make_str("not a damped oscillator (needs a, c of one sign and b of that sign or 0)");
  if (py_eq(pb, zero)) return make_str("undamped");
  if (VQ_TRY(py_lt(zero, D))) return make_str("overdamped");
  if (py_eq(D, zero)) return make_str("critically damped");
  return make_str("underdamped");
}

}  // namespace vq
