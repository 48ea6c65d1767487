// The damping case of a y'' + b y' + c y = 0, decided by exact comparisons
// with 0 of the coefficients and of the discriminant the caller passes.
#include "procedures/second_order/second_order.h"
#include "procedures/toolkit.h"
#include "py/compare.h"

namespace vq {

PyResult damping_class(const PyValue& a_, const PyValue& b_, const PyValue& c_, const PyValue& D_) {
  Val a = a_, b = b_, c = c_;
  const Val D = D_;
  // Dividing the equation by -1 changes no case; D = b^2 - 4ac stays the same.
  if (VQ_TRY(is_true(a < 0))) {
    a = VQ_TRY(-a);
    b = VQ_TRY(-b);
    c = VQ_TRY(-c);
  }
  if (!VQ_TRY(is_true(0 < c)) || !VQ_TRY(is_true(0 <= b)))
    return make_str("not a damped oscillator (needs a, c of one sign and b of that sign or 0)");
  if (VQ_TRY(is_true(b == 0))) return make_str("undamped");
  if (VQ_TRY(is_true(0 < D))) return make_str("overdamped");
  if (VQ_TRY(is_true(D == 0))) return make_str("critically damped");
  return make_str("underdamped");
}

}  // namespace vq
