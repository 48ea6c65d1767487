// The family's quadratic solver. The case comes from the exact sign of the
// discriminant of the inputs as typed (0.1 is 1/10), so it never depends on
// rounding; the roots are then computed in floating point without
// cancellation.
//
// The roots are computed from the coefficients scaled by one power of two,
// chosen so that the largest is near 1: that changes no digit, and the
// discriminant of tiny or huge but representable coefficients (1e-200, 0,
// -1e-200) neither underflows to zero nor overflows. Coefficients that no
// scaling brings into the doubles together (a subnormal one, one beyond the
// range, or sizes further apart than the doubles reach) are solved in wide
// arithmetic from their exact values instead.
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "procedures/exact_sign.h"
#include "procedures/second_order/second_order.h"
#include "procedures/toolkit.h"
#include "procedures/wide_number.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"

namespace vq {

namespace {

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

// Whether the double route holds for the coefficients: each is 0 or a
// normal double, and a power of two brings them near 1 together.
bool doubles_hold(const PyValue& a, const PyValue& b, const PyValue& c) {
  int largest = INT_MIN;
  int smallest = INT_MAX;
  for (const PyValue* v : {&a, &b, &c}) {
    PyResultOf<double> x = as_f64(*v);
    if (!x.ok() || !std::isfinite(*x)) return false;
    if (*x == 0.0) {
      // A nonzero exact value that the double lost.
      if (!v->is(PyKind::Float) && py_truthy(*v)) return false;
      continue;
    }
    if (std::fabs(*x) < 2.2250738585072014e-308) return false;
    int e = 0;
    std::frexp(*x, &e);
    largest = std::max(largest, e);
    smallest = std::min(smallest, e);
  }
  return largest == INT_MIN || smallest - largest >= -1000;
}

// The roots from the exact coefficients in wide arithmetic, each rounded once
// to a double (an infinity or 0 for a root beyond the doubles), with the
// cases and signs of the double route.
PyResult wide_quadratic_roots(const PyValue& given_b, const Val& Fa, const Val& Fb, const Val& Fc, const Val& D) {
  using namespace wide;
  const Rational a = VQ_TRY(Fa.result()).as_fraction(), b = VQ_TRY(Fb.result()).as_fraction();
  const Rational c = VQ_TRY(Fc.result()).as_fraction(), d = VQ_TRY(D.result()).as_fraction();
  if (d.sign() > 0) {
    // q = -(b + sign(b) sqrt(D))/2, the sign the given b's (-0.0 negative).
    const bool negative = given_b.is(PyKind::Float) ? std::signbit(given_b.as_float()) : b.sign() < 0;
    Wide root = sqrt_of(Wide(d));
    if (negative) root = Wide() - root;
    const Wide q = (Wide(b) + root) / Wide(-2);
    const double x1 = mpfr_get_d((q / Wide(a)).raw(), MPFR_RNDN);
    const double x2 = mpfr_get_d((Wide(c) / q).raw(), MPFR_RNDN);
    return make_tuple({make_float(std::min(x1, x2)), make_float(std::max(x1, x2)), D.value()});
  }
  const Val Fre = -Fb / (2 * Fa);
  if (d.is_zero()) {
    const PyValue r = VQ_TRY(float_value(Fre));
    return make_tuple({r, r, D.value()});
  }
  const double re = VQ_TRY(as_f64(VQ_TRY(float_value(Fre) + 0.0)));
  const double im = VQ_TRY(as_f64(VQ_TRY(exact_sqrt(-D / (4 * Fa * Fa)).result())));
  return make_tuple({make_complex(re, im), make_complex(re, -im), D.value()});
}

Val copysign_of(const Val& x, const Val& y) {
  if (!x.ok()) return x;
  if (!y.ok()) return y;
  return value_copysign(x.value(), y.value());
}

}  // namespace

PyResult quadratic_roots(const PyValue& given_a, const PyValue& given_b, const PyValue& given_c) {
  // The coefficients are taken at their doubles' exact values where those
  // show what the typed ones would; next to a repeated root, where the
  // discriminant's sign or digits depend on how 0.1 was read, at their typed
  // values, so that y'' + 0.2 y' + 0.01 y = 0 has its repeated root -0.1.
  const bool held = reading_holds([](const auto& a, const auto& b, const auto& c) { return b * b - 4 * a * c; },
                                  given_a, given_b, given_c);
  const Val Fa = VQ_TRY(held_or_typed_fraction(held, given_a));
  const Val Fb = VQ_TRY(held_or_typed_fraction(held, given_b));
  const Val Fc = VQ_TRY(held_or_typed_fraction(held, given_c));
  const Val D = VQ_TRY(Fb * Fb - 4 * Fa * Fc);
  if (!doubles_hold(given_a, given_b, given_c)) return wide_quadratic_roots(given_b, Fa, Fb, Fc, D);

  Val a = given_a, b = given_b, c = given_c;
  Val scaled_D = D;
  if (const int k = balancing_exponent(given_a, given_b, given_c); k != 0) {
    const Val factor = VQ_TRY(pow(exact_fraction(2), k));
    a = VQ_TRY(a * factor);
    b = VQ_TRY(b * factor);
    c = VQ_TRY(c * factor);
    scaled_D = VQ_TRY(D * factor * factor);
  }
  // A discriminant that the scaled doubles cannot hold (sizes of b^2 and
  // 4ac far apart, or nearly cancelling far below 1) is taken exactly.
  const double d = VQ_TRY(as_f64(scaled_D.value()));
  if ((d != 0.0 && std::fabs(d) < 2.2250738585072014e-308) || (d == 0.0 && !VQ_TRY(is_true(D == 0))))
    return wide_quadratic_roots(given_b, Fa, Fb, Fc, D);

  if (VQ_TRY(is_true(0 < D))) {
    // q = -(b + sign(b) sqrt(D)) / 2 adds two numbers of one sign, so neither
    // root is computed as a difference of nearly equal numbers. The sign is
    // the given b's: -0.0 takes the negative root.
    const Val q = VQ_TRY(-(b + copysign_of(math_fn("sqrt", scaled_D), b)) / 2);
    const PyValue roots = VQ_TRY(py_sorted(make_list({VQ_TRY(q / a), VQ_TRY(c / q)}), false));
    return make_tuple({VQ_TRY(item(roots, 0)), VQ_TRY(item(roots, 1)), D.value()});
  }
  if (VQ_TRY(is_true(D == 0))) {
    const PyValue r = VQ_TRY(float_value(-Fb / (2 * Fa)));
    return make_tuple({r, r, D.value()});
  }
  // Adding 0.0 turns a real part of -0.0 into +0.0.
  const double re = VQ_TRY(as_f64(VQ_TRY(float_value(-Fb / (2 * Fa)) + 0.0)));
  const double im = VQ_TRY(as_f64(VQ_TRY(math_fn("sqrt", -scaled_D) / (2 * abs_value(a)))));
  return make_tuple({make_complex(re, im), make_complex(re, -im), D.value()});
}

}  // namespace vq
