// The family's quadratic solver. The case comes from the exact sign of the
// discriminant of the inputs' exact values (a float enters as the exact ratio
// of its double), so it never depends on rounding; the roots are then
// computed in floating point without cancellation.
//
// The roots are computed from the coefficients scaled by one power of two,
// chosen so that the largest is near 1: that changes no digit, and the
// discriminant of tiny or huge but representable coefficients (1e-200, 0,
// -1e-200) neither underflows to zero nor overflows.
#include <algorithm>
#include <climits>
#include <cmath>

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

// b*b - 4*a*c, exact.
PyResult exact_discriminant(const PyValue& Fa, const PyValue& Fb, const PyValue& Fc) {
  return py_sub(VQ_TRY(py_mul(Fb, Fb)), VQ_TRY(py_mul(VQ_TRY(py_mul(make_int(4), Fa)), Fc)));
}

// The exponent k for which 2**k times the largest coefficient lies in
// [0.5, 1); 0 when a coefficient has no double, or when the smallest nonzero
// one would leave the normal range (the coefficients are then left as given).
int balancing_exponent(const PyValue& a, const PyValue& b, const PyValue& c) {
  int largest = INT_MIN;
  int smallest = INT_MAX;
  for (const PyValue* v : {&a, &b, &c}) {
    PyResultOf<double> x = as_f64(*v);
    if (!x.ok() || !std::isfinite(*x)) return 0;
    if (*x == 0.0) continue;
    int e = 0;
    std::frexp(*x, &e);
    largest = std::max(largest, e);
    smallest = std::min(smallest, e);
  }
  if (largest == INT_MIN || smallest - largest < -1000) return 0;
  return -largest;
}

}  // namespace

PyResult quadratic_roots(const PyValue& given_a, const PyValue& given_b, const PyValue& given_c) {
  const PyValue Fa = VQ_TRY(exact(given_a));
  const PyValue Fb = VQ_TRY(exact(given_b));
  const PyValue Fc = VQ_TRY(exact(given_c));
  const PyValue D = VQ_TRY(exact_discriminant(Fa, Fb, Fc));
  const PyValue zero = make_int(0);

  PyValue a = given_a;
  PyValue b = given_b;
  PyValue c = given_c;
  PyValue scaled_D = D;
  if (const int k = balancing_exponent(a, b, c); k != 0) {
    const PyValue factor = VQ_TRY(py_pow(VQ_TRY(exact(make_int(2))), make_int(k)));
    a = VQ_TRY(py_mul(a, factor));
    b = VQ_TRY(py_mul(b, factor));
    c = VQ_TRY(py_mul(c, factor));
    scaled_D = VQ_TRY(py_mul(VQ_TRY(py_mul(D, factor)), factor));
  }

  if (VQ_TRY(py_lt(zero, D))) {
    // q = -(b + sign(b) sqrt(D)) / 2 adds two numbers of one sign, so neither
    // root is computed as a difference of nearly equal numbers. The sign is
    // the given b's: -0.0 takes the negative root.
    const PyValue s = VQ_TRY(value_copysign(VQ_TRY(math_call("sqrt", scaled_D)), b));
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
      VQ_TRY(py_truediv(VQ_TRY(math_call("sqrt", VQ_TRY(py_neg(scaled_D)))), VQ_TRY(py_mul(make_int(2), VQ_TRY(py_abs(a))))));
  const double re = VQ_TRY(as_f64(alpha));
  const double im = VQ_TRY(as_f64(beta));
  return make_tuple({make_complex(re, im), make_complex(re, -im), D});
}

}  // namespace vq
