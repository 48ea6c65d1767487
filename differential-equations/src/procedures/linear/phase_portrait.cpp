// The phase portrait of x' = A x for a real 2x2 matrix in the
// trace-determinant plane. The type and stability come from the exact trace
// and determinant of the entries as typed (0.1 is 1/10: [[0.1, 0.2], [-0.05,
// 0.3]] has tr^2 = 4 det, a degenerate node), and so do the eigenvalues, the
// roots of the same exact characteristic polynomial.
#include "procedures.h"
#include "procedures/dynamics/equilibrium.h"
#include "procedures/linear/linear.h"
#include "procedures/second_order/second_order.h"
#include "procedures/toolkit.h"
#include "py/builtins.h"
#include "py/compare.h"

namespace vq {

PyResult phase_portrait_2x2(PyValue A) {
  const Val rows = A;
  const bool two_by_two = VQ_TRY(py_len(A)).as_int() == 2 &&
                          VQ_TRY(py_len(VQ_TRY(item(rows, 0).result()))).as_int() == 2;
  if (!two_by_two) return py_value_error("A must be a 2x2 matrix");
  const Val a = typed_fraction(item(item(rows, 0), 0));
  const Val b = typed_fraction(item(item(rows, 0), 1));
  const Val c = typed_fraction(item(item(rows, 1), 0));
  const Val d = typed_fraction(item(item(rows, 1), 1));
  const Val T = a + d;
  const Val D = a * d - b * c;
  VQ_TRY(D.result());
  const Val zero = 0;
  const bool scalar_matrix = VQ_TRY(is_true(b == zero)) && VQ_TRY(is_true(c == zero)) && VQ_TRY(is_true(a == d));
  const bool zero_matrix = VQ_TRY(is_true(a == b)) && VQ_TRY(is_true(b == c)) && VQ_TRY(is_true(c == d)) &&
                           VQ_TRY(is_true(d == zero));
  const PyValue kind =
      VQ_TRY(classify_equilibrium(T.value(), D.value(), make_bool(scalar_matrix), make_bool(zero_matrix)));
  const Val Tf = float_value(T);
  const Val Df = float_value(D);
  // A trace or determinant beyond the double range is an answer that cannot
  // be shown, said before the eigenvalues are formed from it.
  const Val trace = VQ_TRY(finite_result(Tf).result());
  const Val det = VQ_TRY(finite_result(Df).result());
  // The eigenvalues are the roots of r^2 - T r + D with the exact T and D, so
  // that their case is the classification's: a repeated or a real pair is
  // real, where the discriminant of the rounded trace and determinant may have
  // either sign.
  const PyValue roots = VQ_TRY(quadratic_roots(make_float(1.0), VQ_TRY((-T).result()), D.value()));
  const std::vector<PyValue>& r = roots.tuple().items;
  const std::vector<PyValue>& k = kind.tuple().items;
  return result_dict({
      {"type", k[0]},
      {"stability", k[1]},
      {"lambda1", finite_result(Val(r[0]))},
      {"lambda2", finite_result(Val(r[1]))},
      {"trace", trace},
      {"det", det},
  });
}

VQ_PROCEDURE_ROW(phase_portrait_2x2){
    .key = "phase_portrait_2x2",
    .inputs = {"A"},
    .run = call_procedure<phase_portrait_2x2>,
};

}  // namespace vq
