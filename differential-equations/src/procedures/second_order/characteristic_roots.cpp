// characteristic_roots: the roots of a r^2 + b r + c = 0 for a y'' + b y' +
// c y = 0, with the kind of roots, the damping case and the form of the
// general solution. Checked by putting the roots back into the equation and
// by Vieta's relations rather than by a second run of the same code.
#include <algorithm>
#include <cmath>

#include "procedures.h"
#include "numeric/mpmath.h"
#include "procedures/second_order/second_order.h"
#include "procedures/toolkit.h"
#include "procedures/wide_number.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/methods.h"

namespace vq {

namespace {

struct RootsCase {
  const char* roots_type;
  const char* solution_form;
};

constexpr RootsCase kDistinct{"two distinct real roots", "y = C1 e^(r1 t) + C2 e^(r2 t)"};
constexpr RootsCase kRepeated{"one repeated real root", "y = (C1 + C2 t) e^(r t)"};
constexpr RootsCase kComplex{"complex conjugate roots",
                             "y = e^(alpha t) (C1 cos(beta t) + C2 sin(beta t)), alpha = Re r1, beta = Im r1"};

Val as_complex(const Val& v) {
  if (!v.ok()) return v;
  const PyValue args[] = {v.value()};
  return make_complex(args);
}

// |a r^2 + b r + c| relative to the sum of the terms' magnitudes (1 when
// every term is zero).
PyResult equation_error(const Val& a, const Val& b, const Val& c, const Val& r) {
  const PyValue t0 = VQ_TRY(a * r * r);
  const PyValue t1 = VQ_TRY(b * r);
  const Val num = abs_value(py_sum(make_list({t0, t1, c.value()})));
  Val den = Val(0) + abs_value(t0) + abs_value(t1) + abs_value(c);
  if (VQ_TRY(is_true(den == 0))) den = 1.0;
  return (num / den).result();
}

// Vieta's sum, |(r1 + r2) - (-b / a)|, measured against the larger of that
// sum's terms and |r1| + |r2|. Real roots of opposite sign nearly cancel in
// the sum, so next to a small -b/a the 12 digits kept of each root would fail
// a comparison relative to the sum alone (3, 0.001, -2; 1, 1, -1e30).
PyResult vieta_sum_error(const Val& r1, const Val& r2, const Val& a, const Val& b) {
  const Val sum = r1 + r2;
  const Val target = -b / a;
  const double d = VQ_TRY(as_f64(VQ_TRY(abs_value(sum - target))));
  if (std::isnan(d)) return make_float(1.0);
  const double size = VQ_TRY(as_f64(VQ_TRY(abs_value(r1) + abs_value(r2))));
  const double scale = std::max({size, VQ_TRY(as_f64(VQ_TRY(abs_value(sum)))), VQ_TRY(as_f64(VQ_TRY(abs_value(target))))});
  if (d <= 1e-15) return make_float(0.0);
  return make_float(d / scale);
}

// Whether a root of an equation with c != 0, which is never 0, came out too
// far below the normal doubles to keep the 12 digits shown: a subnormal
// keeps only the digits of its size over 4.94e-324 (c = 1e-320 gives a root
// of 3.33e-321 to three digits, c = 5e-324 one of -1.6e-324 that rounds to
// 0), and from 1e-311 down it keeps fewer than 12 and more than a unit of
// their last. A complex root counts by its modulus.
PyResultOf<bool> lost_below_range(const PyValue& root) {
  const double re = VQ_TRY(as_f64(VQ_TRY(get_real(root))));
  const double im = VQ_TRY(as_f64(VQ_TRY(get_imag(root))));
  return std::hypot(re, im) < 1e-311;
}

// A complex number of wide parts.
struct WideComplex {
  wide::Wide re, im;
};
WideComplex operator+(const WideComplex& x, const WideComplex& y) { return {x.re + y.re, x.im + y.im}; }
WideComplex operator-(const WideComplex& x, const WideComplex& y) { return {x.re - y.re, x.im - y.im}; }
WideComplex operator*(const WideComplex& x, const WideComplex& y) {
  return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}
WideComplex scaled(const wide::Wide& k, const WideComplex& x) { return {k * x.re, k * x.im}; }
wide::Wide modulus(const WideComplex& x) { return wide::sqrt_of(x.re * x.re + x.im * x.im); }
// |x - y| / max(|x|, |y|), 0 for two zeros.
wide::Wide relative_gap(const WideComplex& x, const WideComplex& y) {
  const wide::Wide scale = wide::binary(modulus(x), modulus(y), mpfr_max);
  if (scale.sign() == 0) return wide::Wide();
  return modulus(x - y) / scale;
}

// The damping text is not implied by the roots, so it is compared with a
// second run.
PyResult damping_mismatch(const PyValue& a, const PyValue& b, const PyValue& c, const PyValue& outputs) {
  const PyValue second = VQ_TRY(characteristic_roots(a, b, c));
  PyValue get_args[] = {make_str("damping")};
  const PyValue damping = VQ_TRY(call_method(outputs, "get", get_args));
  return value_difference(damping, VQ_TRY(get_item(second, make_str("damping"))));
}

// Whether the check's doubles hold its products: every input and every part
// of a root is 0 or of a size from 1e-100 to 1e100.
PyResultOf<bool> moderate_sizes(std::initializer_list<PyValue> values) {
  for (const PyValue& v : values) {
    for (const PyValue& part : {VQ_TRY(get_real(v)), VQ_TRY(get_imag(v))}) {
      const double x = std::fabs(VQ_TRY(as_f64(part)));
      if (x != 0.0 && !(x >= 1e-100 && x <= 1e100)) return false;
    }
  }
  return true;
}

// The equation and Vieta parts of the check in wide arithmetic, for roots or
// coefficients whose products leave the doubles: the same relative measures
// without their absolute floors, which say nothing at these sizes.
PyResult wide_roots_mismatch(const PyValue& a_, const PyValue& b_, const PyValue& c_, const PyValue& r1_,
                             const PyValue& r2_) {
  using wide::Wide;
  const auto exact = [](const PyValue& v) -> PyResultOf<Wide> {
    const std::optional<Rational> q = wide::exact_rational(v);
    if (!q) return py_type_error("unsupported operand for complex");
    return Wide(*q);
  };
  const auto complex = [&](const PyValue& v) -> PyResultOf<WideComplex> {
    return WideComplex{VQ_TRY(exact(VQ_TRY(get_real(v)))), VQ_TRY(exact(VQ_TRY(get_imag(v))))};
  };
  // The coefficients as typed, whose roots the procedure gives (5e-324 is
  // typed as itself, not as the double 4.94e-324 nearest it).
  const auto typed = [](const PyValue& v) -> PyResultOf<Wide> { return Wide(VQ_TRY(typed_rational(v))); };
  const Wide a = VQ_TRY(typed(a_)), b = VQ_TRY(typed(b_)), c = VQ_TRY(typed(c_));
  const WideComplex r1 = VQ_TRY(complex(r1_)), r2 = VQ_TRY(complex(r2_));
  Wide worst;
  for (const WideComplex& r : {r1, r2}) {
    const WideComplex t0 = scaled(a, r * r), t1 = scaled(b, r);
    const WideComplex sum{t0.re + t1.re + c, t0.im + t1.im};
    Wide den = modulus(t0) + modulus(t1) + wide::magnitude(c);
    if (den.sign() == 0) den = Wide(1);
    worst = wide::binary(worst, modulus(sum) / den, mpfr_max);
  }
  if (a.sign() != 0) {
    const WideComplex minus_b_over_a{Wide() - b / a, Wide()};
    // Real roots of opposite sign nearly cancel in the sum: it is measured
    // against |r1| + |r2| too.
    const Wide size = modulus(r1) + modulus(r2);
    const Wide sum_scale = wide::binary(size, wide::binary(modulus(r1 + r2), modulus(minus_b_over_a), mpfr_max), mpfr_max);
    if (sum_scale.sign() != 0) worst = wide::binary(worst, modulus(r1 + r2 - minus_b_over_a) / sum_scale, mpfr_max);
    if (c.sign() != 0) worst = wide::binary(worst, relative_gap(r1 * r2, WideComplex{c / a, Wide()}), mpfr_max);
  }
  return make_float(mpfr_get_d(worst.raw(), MPFR_RNDU));
}

}  // namespace

PyResult characteristic_roots(PyValue a, PyValue b, PyValue c) {
  VQ_TRY(require_finite_inputs({a, b, c}));
  if (py_eq(a, make_int(0))) return py_value_error("a must not be 0 (the equation would be first order)");
  const PyValue roots = VQ_TRY(quadratic_roots(a, b, c));
  const Val r1 = item(roots, 0), r2 = item(roots, 1), D = item(roots, 2);
  const RootsCase& kind = VQ_TRY(is_true(0 < D)) ? kDistinct : VQ_TRY(is_true(D == 0)) ? kRepeated : kComplex;
  PyValue result = VQ_TRY(result_dict({
      {"r1", finite_result(r1)},
      {"r2", finite_result(r2)},
      {"discriminant", finite_result(float_value(D))},
      {"roots_type", make_str(kind.roots_type)},
      {"damping", damping_class(a, b, c, D.value())},
      {"solution_form", make_str(kind.solution_form)},
  }));
  // With c = 0 one root is 0 exactly and the other, -b/a, is not.
  if (&kind != &kRepeated) {
    const bool first_lost = VQ_TRY(lost_below_range(VQ_TRY(r1.result())));
    const bool second_lost = VQ_TRY(lost_below_range(VQ_TRY(r2.result())));
    if (py_eq(c, make_int(0)) ? first_lost && second_lost : first_lost || second_lost)
      return py_value_error("a root is smaller than the smallest number this program can represent (about 1e-308)");
  }
  return result;
}

PyResult check_characteristic_roots(const PyValue& inputs, const PyValue& outputs) {
  const PyValue a = VQ_TRY(get_item(inputs, make_str("a")));
  const PyValue b = VQ_TRY(get_item(inputs, make_str("b")));
  const PyValue c = VQ_TRY(get_item(inputs, make_str("c")));

  PyValue worst = make_float(0.0);
  const PyValue root1 = VQ_TRY(as_complex(item(outputs, make_str("r1"))).result());
  const PyValue root2 = VQ_TRY(as_complex(item(outputs, make_str("r2"))).result());
  if (!VQ_TRY(moderate_sizes({a, b, c, root1, root2}))) {
    worst = VQ_TRY(wide_roots_mismatch(a, b, c, root1, root2));
    return max_difference(worst, VQ_TRY(damping_mismatch(a, b, c, outputs)));
  }
  for (const char* name : {"r1", "r2"}) {
    const Val r = as_complex(item(outputs, make_str(name)));
    worst = VQ_TRY(max_difference(worst, VQ_TRY(equation_error(a, b, c, VQ_TRY(r.result())))));
  }

  const Val r1 = VQ_TRY(as_complex(item(outputs, make_str("r1"))));
  const Val r2 = VQ_TRY(as_complex(item(outputs, make_str("r2"))));
  // Vieta's sum says nothing when b/a is negligible, nor the product when c is 0.
  const int sum_counts = VQ_TRY(is_true(1e-12 < abs_value(Val(b) / a))) ? 1 : 0;
  const int product_counts = py_truthy(c) ? 1 : 0;
  const Val e_sum = VQ_TRY(vieta_sum_error(r1, r2, a, b)) * sum_counts;
  const Val e_prod = VQ_TRY(value_difference(VQ_TRY(r1 * r2), VQ_TRY(Val(c) / a))) * product_counts;
  worst = VQ_TRY(max_difference(worst, VQ_TRY(e_sum.result())));
  worst = VQ_TRY(max_difference(worst, VQ_TRY(e_prod.result())));

  return max_difference(worst, VQ_TRY(damping_mismatch(a, b, c, outputs)));
}

VQ_PROCEDURE_ROW(characteristic_roots){
    .key = "characteristic_roots",
    .inputs = {"a", "b", "c"},
    .run = call_procedure<characteristic_roots>,
    .check = CheckVariant::DirectResidual,
    .direct_check = check_characteristic_roots,
};

}  // namespace vq
