// Capabilities of the linear second-order equation without forcing: the
// homogeneous and Cauchy-Euler initial value problems and the parameters of a
// damped oscillator. Discrete cases (the damping case, the presence of a
// damped frequency) are decided on the exact values of the inputs as typed
// (0.1 is 1/10); the reported values are floats rounded to 12 significant
// digits.
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "procedures.h"
#include "procedures/exact_sign.h"
#include "procedures/second_order/kernel.h"
#include "procedures/second_order/refined.h"
#include "procedures/second_order/second_order.h"
#include "procedures/second_order/wide.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "procedures/wide_number.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"

namespace vq {
namespace {

// y(t) of the homogeneous problem from the refined double route where its
// bound settles the shown digits; nothing otherwise.
std::optional<double> refined_homogeneous(const Val& a, const Val& b, const Val& c, const Val& y0, const Val& v0,
                                          const Val& t) {
  const std::optional<double> A = typed_double(a), B = typed_double(b), C = typed_double(c);
  const std::optional<double> Y0 = typed_double(y0), V0 = typed_double(v0), T = typed_double(t);
  if (!A || !B || !C || !Y0 || !V0 || !T) return std::nullopt;
  const std::optional<refined::Solution> r = refined::solution(*A, {*B, 0.0}, *C, *Y0, *V0, {*T, 0.0});
  if (!r) return std::nullopt;
  return refined::settled(r->value, r->error);
}

// The same for the Cauchy-Euler problem in x = ln t, taken in long double
// (within two units), with b - a in two parts.
std::optional<double> refined_cauchy_euler(const Val& a, const Val& b, const Val& c, const Val& y1, const Val& v1,
                                           const Val& t) {
  const std::optional<double> A = typed_double(a), B = typed_double(b), C = typed_double(c);
  const std::optional<double> Y1 = typed_double(y1), V1 = typed_double(v1), T = typed_double(t);
  if (!A || !B || !C || !Y1 || !V1 || !T || !(*T > 0.0)) return std::nullopt;
  const refined::Two x = refined::split(std::log(static_cast<refined::Real>(*T)));
  const std::optional<refined::Solution> r =
      refined::solution(*A, refined::two_sum(*B, -*A), *C, *Y1, *V1, x, 3.0L);
  if (!r) return std::nullopt;
  return refined::settled(r->value, r->error);
}

PyResult second_order_homogeneous_ivp(PyValue a_, PyValue b_, PyValue c_, PyValue y0_, PyValue v0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({a_, b_, c_, y0_, v0_, t_}));
  if (py_eq(a_, make_int(0))) return py_value_error("a must not be 0");
  // Only the exact discriminant is wanted: it names the damping case, while
  // y comes from the kernel, which makes no case decision of its own.
  const PyValue D = VQ_TRY(item(quadratic_roots(a_, b_, c_), 2));
  SolutionSizes sizes;
  const PyResult solved = second_order_solution(a_, b_, c_, y0_, v0_, t_, &sizes);
  // A step of the doubles that overflows (cosh of a huge phase whose
  // e^(alpha t) would bring it back, e^(alpha t) itself where y0 C + (v0 -
  // alpha y0) S is small), or terms that cancel beyond the guard, say
  // nothing of y: the exact recompute gives it, down to a y below the
  // doubles, and the overflow stands only where y itself is beyond them.
  if (!solved.ok()) {
    if (!recomputable_refusal(solved.error())) return solved.error();
    const std::optional<double> wide = wide_homogeneous(a_, b_, c_, y0_, v0_, t_);
    return result_dict(
        {{"y", finite_result(recomputed_answer(wide, solved.error()))}, {"damping", damping_class(a_, b_, c_, D)}});
  }
  Val y = *solved;
  // Next to a zero of the solution, and next to critical damping over a long
  // time, the doubles keep too few of its digits: it is worked out again.
  // The phase and the slope in two parts settle most such digits first.
  if (needs_exact(VQ_TRY(as_f64(y.value())), sizes)) {
    const std::optional<double> refined = refined_homogeneous(a_, b_, c_, y0_, v0_, t_);
    y = refined ? Val(*refined) : recomputed_answer(wide_homogeneous(a_, b_, c_, y0_, v0_, t_), y);
  }
  return result_dict({{"y", finite_result(y)}, {"damping", damping_class(a_, b_, c_, D)}});
}

PyResult cauchy_euler_ivp(PyValue a_, PyValue b_, PyValue c_, PyValue y1_, PyValue v1_, PyValue t_) {
  VQ_TRY(require_finite_inputs({a_, b_, c_, y1_, v1_, t_}));
  const Val a = a_, b = b_, t = t_;
  if (py_eq(a_, make_int(0)) || VQ_TRY(is_true(t <= 0))) return py_value_error("needs a != 0 and t > 0");
  // t = e^x turns the equation into a Y'' + (b - a) Y' + c Y = 0, whose
  // initial point x = 0 is t = 1, where Y and Y' equal y and y'. The roots
  // come from b - a as typed: next to a repeated root its float would move
  // them, and so would the difference of the doubles of b and a (a = 1,
  // b = -0.4, c = 0.49 has the double root 0.7).
  const PyValue b_in_x = VQ_TRY(b - a);
  const PyValue exact_b_in_x = VQ_TRY(typed_fraction(b) - typed_fraction(a));
  const PyValue roots = VQ_TRY(quadratic_roots(a_, exact_b_in_x, c_));
  const PyValue x = VQ_TRY(math_fn("log", t));
  SolutionSizes sizes;
  Val y = second_order_solution(a_, b_in_x, c_, y1_, v1_, x, &sizes);
  // An overflow of a step of the doubles, or terms that cancel beyond the
  // guard, are decided by the exact recompute, as above.
  if (!y.ok() && recomputable_refusal(y.error())) {
    const std::optional<double> wide = wide_homogeneous(a_, exact_b_in_x, c_, y1_, v1_, t_, WideTime::Logarithm);
    return result_dict({{"y", finite_result(recomputed_answer(wide, y))},
                        {"m1", finite_result(item(roots, 0))},
                        {"m2", finite_result(item(roots, 1))}});
  }
  // Next to a zero of the solution its digits are worked out again, from ln t
  // and b - a exactly.
  if (y.ok() && needs_exact(VQ_TRY(as_f64(y.value())), sizes)) {
    const std::optional<double> refined = refined_cauchy_euler(a_, b_, c_, y1_, v1_, t_);
    y = refined ? Val(*refined)
                : recomputed_answer(wide_homogeneous(a_, exact_b_in_x, c_, y1_, v1_, t_, WideTime::Logarithm), y);
  }
  return result_dict({{"y", finite_result(y)}, {"m1", finite_result(item(roots, 0))}, {"m2", finite_result(item(roots, 1))}});
}

PyResult damped_oscillator_parameters(PyValue m_, PyValue c_, PyValue k_) {
  VQ_TRY(require_finite_inputs({m_, c_, k_}));
  const Val m = m_, c = c_, k = k_;
  if (VQ_TRY(is_true(m <= 0)) || VQ_TRY(is_true(c < 0)) || VQ_TRY(is_true(k <= 0)))
    return py_value_error("needs m > 0, c >= 0, k > 0");
  // The inputs as typed, for what is worked out from exact values (5e-324 is
  // typed as itself, not as the double 4.94e-324 nearest it).
  const Val Fm = typed_fraction(m), Fc = typed_fraction(c), Fk = typed_fraction(k);
  const Val ratio = k / m;
  // A product or quotient outside the moderate range is rooted from its exact
  // value, which still has every digit; inside it the float root is kept,
  // unless m or k is a subnormal double, which keeps few digits of its own.
  const bool normal = normal_inputs({m_, k_});
  const Val omega0 = moderate_magnitude(ratio) && normal ? math_fn("sqrt", ratio) : exact_sqrt(Fk / Fm);
  const Val product = m * k;
  // c/(2 sqrt(mk)) from its exact square where sqrt(mk) is no normal double
  // (m = 5e-324, k = 1e-318): a subnormal root keeps few digits.
  const Val root = moderate_magnitude(product) && normal ? math_fn("sqrt", product) : exact_sqrt(Fm * Fk);
  // Where 2 sqrt(mk) is beyond the doubles (m and k near the largest double)
  // c/sqrt(mk) is halved instead, which rounds alike.
  // A c below the normal doubles keeps few of its digits: it is taken
  // exactly too.
  const double root_value = VQ_TRY(as_f64(VQ_TRY(root.result())));
  const double c_value = VQ_TRY(as_f64(c_));
  const Val zeta = root_value >= 2.2250738585072014e-308 && normal &&
                           (c_value == 0 || c_value >= 2.2250738585072014e-308)
                       ? (std::isfinite(2 * root_value) ? c / (root * 2) : c / root / 2)
                       : exact_sqrt(Fc * Fc / (4 * Fm * Fk));
  // The case comes from c^2 - 4mk exactly, so that rounding never hides the
  // damped frequency of a barely underdamped system; next to critical
  // damping, where its sign or digits depend on how 0.1 was read, from the
  // inputs as typed (m = 0.1, c = 2, k = 10 is critically damped).
  const bool held =
      reading_holds([](const auto& m, const auto& c, const auto& k) { return c * c - 4 * m * k; }, m_, c_, k_);
  const Val Em = held_or_typed_fraction(held, m), Ec = held_or_typed_fraction(held, c);
  const Val Ek = held_or_typed_fraction(held, k);
  const PyValue D = VQ_TRY(pow(Ec, 2) - 4 * Em * Ek);
  // On the boundary c = 2 sqrt(mk): zeta is 1 itself, not its rounding; off
  // it, zeta keeps the digits that tell it from 1 on the side c^2 - 4mk
  // puts it (c = 2.000000000002 with m = k = 1 is 1.000000000001).
  const bool critical = VQ_TRY(is_true(D == 0));
  // The digits beyond twelve are those of zeta rooted from its exact square,
  // beyond the doubles where they cannot tell it from 1 (c =
  // 8.0000000000000000001 with m = 2, k = 8 has zeta =
  // 1.0000000000000000000125, overdamped).
  const auto exact_zeta = [&]() -> std::optional<std::string> {
    const PyResultOf<Rational> square = typed_rational(Fc * Fc / (4 * Fm * Fk));
    if (!square.ok()) return std::nullopt;
    const wide::WideBitsScope width(320);
    return wide::wide_digits(wide::sqrt_of(wide::Wide(square.value())));
  };
  PyValue result = VQ_TRY(result_dict({{"omega0", finite_result(omega0)},
                                       {"zeta", critical ? Val(1.0) : told_apart_output(finite_result(zeta), {Rational(1)}, exact_zeta)},
                                       {"damping", damping_class(m_, c_, k_, D)}}));
  if (!VQ_TRY(is_true(D < 0))) return result;
  // sqrt(4mk - c^2)/(2m) as the root of the exact (4mk - c^2)/(2m)^2: next to
  // critical damping the float difference 4mk - c^2 keeps only the digits
  // that c^2 and 4mk do not share, and it may leave the double range where
  // the frequency does not.
  const Val omega_d = exact_sqrt(-Val(D) / pow(2 * Em, 2));
  VQ_TRY(py_setitem(result, make_str("omega_d"), VQ_TRY(finite_result(omega_d))));
  // A frequency below the doubles has a period beyond them.
  if (VQ_TRY(is_true(omega_d == 0))) return not_finite_error();
  // The period divides by the unrounded frequency, not by the 12-digit
  // omega_d, so that it carries no second rounding.
  VQ_TRY(py_setitem(result, make_str("period_d"), VQ_TRY(finite_result(2 * Val(std::numbers::pi) / omega_d))));
  return result;
}

}  // namespace

VQ_PROCEDURE_ROW(second_order_homogeneous_ivp){
    "second_order_homogeneous_ivp",
    {{{"a"}, {"b"}, {"c"}, {"y0"}, {"v0"}, {"t"}}},
    call_procedure<second_order_homogeneous_ivp>,
};

VQ_PROCEDURE_ROW(cauchy_euler_ivp){
    "cauchy_euler_ivp",
    {{{"a"}, {"b"}, {"c"}, {"y1"}, {"v1"}, {"t"}}},
    call_procedure<cauchy_euler_ivp>,
};

VQ_PROCEDURE_ROW(damped_oscillator_parameters){
    "damped_oscillator_parameters",
    {{{"m"}, {"c"}, {"k"}}},
    call_procedure<damped_oscillator_parameters>,
};

}  // namespace vq
