// The family's quadratic solver. The case comes from the exact sign of the
// discriminant of the inputs' exact values (a float enters as the exact ratio
// of its double), so it never depends on rounding; the roots are then
// computed in floating point without cancellation.
#include "procedures/second_order/second_order.h"
#include "numeric/mpmath.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "numeric/pymath.h"

namespace vq {

namespace {

PyResult exact(const PyValue& x) {
  PyValue args[] = {x};
  return make_fraction(args);
}

// -Fb / (2*Fa), exact.
PyResult exact_vertex(const PyValue& Fa, const PyValue& Fb) {
  return py_truediv(VQ_TRY(py_neg(Fb)), VQ_TRY(py_mul(make_int(2), Fa)));
}

}  // namespace

PyResult quadratic_roots(const PyValue& a, const PyValue& b, const PyValue& c) {
  const PyValue Fa = VQ_TRY(exact(a));
  const PyValue Fb = VQ_TRY(exact(b));
  const PyValue Fc = VQ_TRY(exact(c));
  const PyValue D = VQ_TRY(py_sub(VQ_TRY(py_mul(Fb, Fb)), VQ_TRY(py_mul(VQ_TRY(py_mul(make_int(4), Fa)), Fc))));
  const PyValue zero = make_int(0);

  if (VQ_TRY(py_lt(zero, D))) {
    // q = -(b + sign(b) sqrt(D)) / 2 adds two numbers of one sign, so neither
    // root is computed as a difference of nearly equal numbers. The sign is
    // the given b's: -0.0 takes the negative root.
    const PyValue s = VQ_TRY(value_copysign(VQ_TRY(math_call("sqrt", D)), b));
    const PyValue q = VQ_TRY(py_truediv(VQ_TRY(py_neg(VQ_TRY(py_add(b, s)))), make_int(2)));
    PyValue x1 = VQ_TRY(py_truediv(q, a));
    PyValue x2 = VQ_TRY(py_truediv(c, q));
    const PyValue sorted = VQ_TRY(py_sorted(make_list({std::move(x1), std::move(x2)}), false));
    std::vector<PyValue> roots = sorted.list().items;
    return make_tuple({roots[0], roots[1], D});
  }
  if (py_eq(D, zero)) {
    const PyValue r = VQ_TRY(to_float(VQ_TRY(exact_vertex(Fa, Fb))));
    return make_tuple({r, r, D});
  }
  // Adding 0.0 turns a real part of -0.0 into +0.0.
  const PyValue alpha = VQ_TRY(py_add(VQ_TRY(to_float(VQ_TRY(exact_vertex(Fa, Fb)))), make_float(0.0)));
  const PyValue beta =
      VQ_TRY(py_truediv(VQ_TRY(math_call("sqrt", VQ_TRY(py_neg(D)))), VQ_TRY(py_mul(make_int(2), VQ_TRY(py_abs(a))))));
  const double re = VQ_TRY(as_f64(alpha));
  const double im = VQ_TRY(as_f64(beta));
  return make_tuple({make_complex(re, im), make_complex(re, -im), D});
}

}  // namespace vq
