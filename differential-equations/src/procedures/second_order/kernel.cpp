// The solution kernel of a y'' + b y' + c y = 0 and the completion of forced
// initial value problems. The kernel never branches on the characteristic
// roots: it factors out e^(alpha t) and solves u'' = q u, whose basis pair it
// takes from a power series when |q t^2| < 1, so that the critically damped
// case and its neighbours need no formula of their own and never divide by a
// vanishing sqrt|q|.
#include "procedures/second_order/kernel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/numtext.h"
#include "engine/typed_numbers.h"
#include "procedures/toolkit.h"
#include "py/compare.h"
#include "py/convert.h"

namespace vq {
namespace {

struct BasisPair {
  Val C;
  Val S;
};

// cosh and sinh leave the double range long before the exponential factor
// could bring the product back, so their overflow is the solution's own.
Val hyperbolic_call(std::string_view name, const Val& x) {
  Val r = math_fn(name, x);
  if (!r.ok() && r.error().kind == PyErrorKind::Overflow) return py_value_error("the solution overflows");
  return r;
}

// (cosh(w t), sinh(w t)/w) with w = sqrt(q); nothing when q is not above 0.
PyResultOf<std::optional<BasisPair>> hyperbolic_basis(const Val& q, const Val& t) {
  if (!VQ_TRY(is_true(0 < q))) return std::optional<BasisPair>{};
  const Val w = math_fn("sqrt", q);
  const Val wt = w * t;
  const Val C = VQ_TRY(hyperbolic_call("cosh", wt));
  const Val S = VQ_TRY(hyperbolic_call("sinh", wt) / w);
  return std::optional<BasisPair>{BasisPair{C, S}};
}

// C = sum x^k/(2k)!, S = t sum x^k/(2k+1)! for |x| < 1, where the terms fall
// below 1e-18 within ten passes.
PyResultOf<BasisPair> series_basis(const Val& x, const Val& t) {
  Val C = 1.0, S = t;
  Val p = 1.0, r = t;
  Val k = 1;
  const Val tiny = 1e-18;
  const Val abs_t = VQ_TRY(abs_value(t));
  const PyValue scale_args[] = {make_float(1.0), abs_t.value()};
  const Val r_limit = VQ_TRY(tiny * py_min_max(scale_args, true));
  for (;;) {
    const Val two_k = 2 * k;
    p = p * (x / ((two_k - 1) * two_k));
    r = r * (x / (two_k * (two_k + 1)));
    C = C + p;
    S = S + r;
    k = k + 1;
    if (VQ_TRY(is_true(abs_value(p) < tiny)) && VQ_TRY(is_true(abs_value(r) < r_limit))) return BasisPair{C, S};
  }
}

// -q = c/a - (b/(2a))^2 from the values of the inputs as typed, for the
// phase of a long oscillation, which reads them to its last digits.
Val exact_frequency_square(const Val& a, const Val& b, const Val& c) {
  const Val half_b_over_a = typed_fraction(b) / (2 * typed_fraction(a));
  return typed_fraction(c) / typed_fraction(a) - half_b_over_a * half_b_over_a;
}

// The pair (C, S) with C(0) = 1, C'(0) = 0, S(0) = 0, S'(0) = 1 of u'' = q u
// at t, q = (b/(2a))^2 - c/a.
PyResultOf<BasisPair> second_order_basis(const Val& q, const Val& t, const Val& a, const Val& b, const Val& c) {
  const Val x = q * t * t;
  if (VQ_TRY(is_true(abs_value(x) < 1))) return series_basis(x, t);
  std::optional<BasisPair> hyperbolic = VQ_TRY(hyperbolic_basis(q, t));
  if (hyperbolic) return std::move(*hyperbolic);
  const Val w = math_fn("sqrt", -q);
  Val wt = w * t;
  if (VQ_TRY(is_true(1024.0 < abs_value(wt)))) wt = oscillation_phase(exact_frequency_square(a, b, c), t, wt);
  const Val C = VQ_TRY(math_fn("cos", wt));
  const Val S = VQ_TRY(math_fn("sin", wt) / w);
  return BasisPair{C, S};
}

// The sizes of E (y0 C + (v0 - alpha y0) S): the terms' sizes, with the
// amplitudes 1 and min(t, 1/w) of an oscillating pair in place of C and S,
// whose own zeros cost digits too; and the phase that the float q moves,
// t (alpha^2 + |c/a|)/w with w = sqrt|q| (at least 1/|t|): q = alpha^2 -
// c/a carries a rounding of alpha^2 + |c/a|, which moves w t by that much
// over w, and the series of a q t^2 below 1 by t^2 as much.
// Whether a double that stands for a nonzero value lost it to the range: 0,
// subnormal, infinite or NaN.
bool left_range(double x) { return !(std::fabs(x) >= 2.2250738585072014e-308 && std::isfinite(x)); }

// Whether x is a nonzero double below the normal ones.
bool below_normal(double x) { return x != 0.0 && std::fabs(x) < 2.2250738585072014e-308; }

PyResultOf<SolutionSizes> solution_sizes(const Val& E, const Val& y0, const Val& v0, const Val& slope,
                                         const BasisPair& basis, const Val& alpha, const Val& q, const Val& c_over_a,
                                         const Val& t) {
  const auto size = [](const Val& v) -> PyResultOf<double> { return std::fabs(VQ_TRY(as_f64(VQ_TRY(v.result())))); };
  const double al = VQ_TRY(as_f64(VQ_TRY(alpha.result())));
  const double qv = VQ_TRY(as_f64(VQ_TRY(q.result())));
  const double tt = VQ_TRY(size(t));
  const bool oscillating = qv * tt * tt <= -1;
  const double w = std::max(std::sqrt(std::fabs(qv)), tt > 0 ? 1 / tt : 0.0);
  const double C = oscillating ? 1.0 : VQ_TRY(size(basis.C));
  const double S = oscillating ? std::min(tt, 1 / w) : VQ_TRY(size(basis.S));
  const double e = VQ_TRY(size(E)), y = VQ_TRY(size(y0)), v = VQ_TRY(size(slope));
  const double terms = e * (y * C + v * S);
  SolutionSizes sizes{terms, w > 0 ? tt * (al * al + VQ_TRY(size(c_over_a))) / w : 0.0};
  // The slope's parts before they cancel carry their rounding through S.
  sizes.at_value = e * C;
  sizes.at_slope = e * S;
  sizes.alpha = std::fabs(al);
  sizes.rounding = terms * (1.0 + sizes.phase) + sizes.at_slope * (VQ_TRY(size(v0)) + sizes.alpha * y);
  // A value below the normal doubles is rounded to a fixed step rather than
  // relative to its size, which C and S may multiply far beyond it: no bound
  // in units of the value's rounding holds.
  if (below_normal(y) || below_normal(VQ_TRY(size(v0))) || below_normal(v) || below_normal(sizes.alpha * y)) {
    sizes.rounding = HUGE_VAL;
  }
  // A coefficient ratio, q, the exponential or a term that is not a normal
  // double although its value is not 0: the doubles hold few of its digits.
  const double ca = VQ_TRY(size(c_over_a));
  const double T1 = y * VQ_TRY(size(basis.C)), T2 = v * VQ_TRY(size(basis.S));
  sizes.range_left = (al != 0.0 && left_range(al)) || (ca != 0.0 && left_range(ca)) ||
                     (qv != 0.0 && left_range(qv)) || !std::isfinite(al * al) || (tt > 0 && left_range(e)) ||
                     (y != 0.0 && left_range(T1)) || (v != 0.0 && tt > 0 && left_range(T2)) ||
                     (T1 + T2 > 0 && left_range(e * (T1 + T2)));
  return sizes;
}

// The double a number stands for exactly (a float, or an int that a double
// holds); nothing for any other number.
std::optional<double> exact_double(const Val& v) {
  if (!v.ok()) return std::nullopt;
  const PyValue& x = v.value();
  if (x.is(PyKind::Float)) return x.as_float();
  if (x.is(PyKind::Bool)) return std::nullopt;
  const PyResultOf<double> d = as_f64(x);
  if (!d.ok() || !std::isfinite(*d) || !py_eq(make_float(*d), x)) return std::nullopt;
  return *d;
}

}  // namespace

PyResult second_order_solution(const Val& a, const Val& b, const Val& c, const Val& y0, const Val& v0,
                               const Val& t, SolutionSizes* sizes) {
  for (const Val* v : {&a, &b, &c, &y0, &v0, &t})
    if (!v->ok()) return v->error();
  const Val alpha = -b / (2 * a);
  const Val q = VQ_TRY(alpha * alpha - c / a);
  // The exponential is tested before the basis so that its overflow is the
  // message a user sees even when the basis would overflow too.
  const Val E = VQ_TRY(checked_exp(alpha * t));
  const BasisPair basis = VQ_TRY(second_order_basis(q, t, a, b, c));
  const Val T1 = y0 * basis.C;
  const Val T2 = (v0 - alpha * y0) * basis.S;
  if (sizes != nullptr) {
    *sizes = VQ_TRY(solution_sizes(E, y0, v0, v0 - alpha * y0, basis, alpha, q, c / a, t));
    // A ratio that underflowed to 0 stands for a b or c that is not 0.
    sizes->range_left = sizes->range_left || (VQ_TRY(is_true(alpha == 0)) && !VQ_TRY(is_true(b == 0))) ||
                        (VQ_TRY(is_true(c / a == 0)) && !VQ_TRY(is_true(c == 0)));
  }
  return (E * cancellation_guard(T1 + T2, {T1, T2})).result();
}

// The margin over the rounding bounds, whose constants (a few roundings of
// each term, of the phase and of the slope's parts) it covers several times.
constexpr double kRoundingMargin = 32.0;

bool digits_settled(double value, double rounding) {
  if (value == 0.0 || !std::isfinite(value) || !(rounding >= 0.0) || !std::isfinite(rounding)) return false;
  const double error = kRoundingMargin * 0x1p-53 * rounding;
  const double low = std::nextafter(value - error, -HUGE_VAL), high = std::nextafter(value + error, HUGE_VAL);
  // Both ends normal doubles of the value's sign: the 12-digit text rounds
  // monotonically, so ends that show the same digits enclose no other.
  if (!(std::fabs(low) >= 2.2250738585072014e-308) || !(std::fabs(high) >= 2.2250738585072014e-308) ||
      !std::isfinite(low) || !std::isfinite(high) || (low < 0.0) != (high < 0.0)) {
    return false;
  }
  const std::optional<std::string> low_text = double_to_scientific(low, 12);
  const std::optional<std::string> high_text = double_to_scientific(high, 12);
  return low_text && high_text && *low_text == *high_text;
}

std::optional<double> typed_double(const Val& v) {
  const std::optional<double> x = exact_double(v);
  if (!x || !v.value().is(PyKind::Float)) return x;
  // A whole number below 2^53 is typed as itself (unless its text said more).
  if (std::fabs(*x) < 0x1p53 && std::trunc(*x) == *x && !typed_reading(v.value())) return x;
  // A double m 2^k (m odd, k < 0) has -k digits after the point, of which
  // those past its leading zeros number more than the 17 any shortest
  // decimal has, except for a few halves, quarters and the like.
  int exponent = 0;
  const double mantissa = std::frexp(*x, &exponent);
  const int k = exponent - 53 + std::countr_zero(static_cast<uint64_t>(std::ldexp(std::fabs(mantissa), 53)));
  if (k < 0 && -k + std::ilogb(*x) * 0.30103 > 20) return std::nullopt;
  const std::optional<Rational> typed = typed_float_value(v.value());
  if (!typed || *typed != Rational::from_double(*x)) return std::nullopt;
  return x;
}

bool may_lose_shown_digits(double value, double terms, double phase) {
  const double scale = std::max(std::fabs(value), std::fabs(terms)) > 0x1p900 ? 0x1p-200 : 1.0;
  return loses_shown_digits(value * scale, terms * scale, phase);
}

bool needs_exact(double value, const SolutionSizes& sizes) {
  // An infinity or NaN of the doubles may stand for a y inside them (a term
  // of the slope beyond them times an S of 0).
  return !std::isfinite(value) || sizes.range_left ||
         (may_lose_shown_digits(value, sizes.terms, sizes.phase) && !digits_settled(value, sizes.rounding));
}

PyResult forced_ivp_solution(const Val& a, const Val& b, const Val& c, const Val& y0, const Val& v0, const Val& t,
                             const Val& yp_t, const Val& yp_0, const Val& dyp_0, SolutionSizes* sizes) {
  for (const Val* v : {&a, &b, &c, &y0, &v0, &t, &yp_t, &yp_0, &dyp_0})
    if (!v->ok()) return v->error();
  const Val d0 = VQ_TRY(y0 - yp_0);
  const Val d1 = VQ_TRY(v0 - dyp_0);
  const Val yh = VQ_TRY(second_order_solution(a, b, c, d0, d1, t, sizes));
  if (sizes != nullptr) {
    const auto size = [](const Val& v) -> PyResultOf<double> { return std::fabs(VQ_TRY(as_f64(v.value()))); };
    sizes->terms += VQ_TRY(size(yp_t));
    // y0 - yp(0) and v0 - yp'(0) carry the rounding of their parts (and of
    // the particular values) through e^(alpha t) C and S.
    sizes->rounding += (sizes->at_value + sizes->alpha * sizes->at_slope) * (VQ_TRY(size(y0)) + VQ_TRY(size(yp_0))) +
                       sizes->at_slope * (VQ_TRY(size(v0)) + VQ_TRY(size(dyp_0))) + VQ_TRY(size(yp_t));
    for (const Val* v : {&y0, &v0, &yp_t, &yp_0, &dyp_0, &d0, &d1}) {
      if (below_normal(VQ_TRY(size(*v)))) sizes->rounding = HUGE_VAL;
    }
  }
  // A sum far below its terms is noise of their rounding, not a value.
  return cancellation_guard(yp_t + yh, {yp_t, yh}).result();
}

}  // namespace vq
