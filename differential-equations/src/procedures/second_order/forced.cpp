// Forced equations and oscillators of the second-order family: polynomial
// and exponential forcing by undetermined coefficients, the sinusoidally
// forced initial value problem, undamped and practical resonance, the steady
// state of a damped oscillator, simple harmonic motion and the two-point
// boundary value problem. Every value is computed with the runtime's
// operations in the order the formulas are written, because the reported
// digits depend on it; discrete cases (a characteristic root, a resonance) are
// decided exactly on the inputs as typed (0.1 is 1/10).
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "procedures.h"
#include "procedures/exact_sign.h"
#include "procedures/second_order/kernel.h"
#include "procedures/second_order/refined.h"
#include "procedures/second_order/wide.h"
#include "procedures/toolkit.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"

namespace vq {
namespace {

// Whether x is a normal double: neither 0 nor below or beyond the range,
// where a product of numbers of far apart sizes loses its digits.
bool normal_float(const Val& x) {
  if (!x.ok()) return false;
  const PyResultOf<double> v = as_f64(x.value());
  return v.ok() && std::isfinite(*v) && std::fabs(*v) >= 2.2250738585072014e-308;
}

// Whether a double kept the value it stands for: a normal double, or 0 for a
// value that is 0 (a product of numbers of far apart sizes keeps few digits
// or none once it leaves the normal doubles).
bool kept_value(const Val& x, bool is_zero) { return is_zero || normal_float(x); }

// The phase w t of an oscillation as oscillation_phase gives it, the exact
// w^2 formed only for a phase beyond 1024 radians, the only one it reads.
template <class Square>
Val long_phase(const Val& phase, const Val& t, Square exact_square) {
  if (!phase.ok()) return phase;
  if (!(std::fabs(VQ_TRY(as_f64(phase.value()))) > 1024.0)) return phase;
  const PyResultOf<Rational> square = exact_square();
  if (!square.ok()) return square.error();
  return oscillation_phase(make_fraction(*square), t, phase);
}

// k/m of the inputs as typed, for the phase of a long oscillation, which
// reads them to its last digits.
PyResultOf<Rational> exact_ratio(const Val& k, const Val& m) {
  return VQ_TRY(typed_rational(k.value())) / VQ_TRY(typed_rational(m.value()));
}

// y(t) of a forced problem from the refined route, given its particular
// part, where its bound settles the shown digits; nothing otherwise.
std::optional<double> refined_forced(const Val& a, const Val& b, const Val& c, const Val& y0, const Val& v0,
                                     const Val& t, const std::optional<refined::Particular>& particular) {
  if (!particular) return std::nullopt;
  const std::optional<double> A = typed_double(a), B = typed_double(b), C = typed_double(c);
  const std::optional<double> Y0 = typed_double(y0), V0 = typed_double(v0), T = typed_double(t);
  if (!A || !B || !C || !Y0 || !V0 || !T) return std::nullopt;
  const std::optional<refined::Solution> r = refined::forced(*A, *B, *C, *Y0, *V0, *T, *particular);
  if (!r) return std::nullopt;
  return refined::settled(r->value, r->error);
}

// ---- Polynomial forcing ----

// The coefficients q_k of the particular polynomial, each the double nearest
// its exact value: q_k = (p_k - b (k+1) q_(k+1) - a (k+2)(k+1) q_(k+2)) / c
// from the top in two doubles, with the same recurrence in sizes bounding
// every step's rounding (a few units of 2^-104 of the sizes per step, its
// terms carried through). Nothing where an input is not a double or the
// bound leaves a q_k's rounding open (terms that cancel, a q_k next to a
// midpoint, sizes out of range).
std::optional<std::vector<double>> rounded_coefficients(const Val& a, const Val& b, const Val& c,
                                                        const std::vector<PyValue>& p) {
  const std::optional<double> A = typed_double(a), B = typed_double(b), C = typed_double(c);
  if (!A || !B || !C || *C == 0.0) return std::nullopt;
  const size_t n = p.size();
  std::vector<refined::Two> q(n + 2);
  std::vector<double> size(n + 2, 0.0), out(n);
  std::vector<bool> none(n + 2, true);
  for (size_t i = n; i-- > 0;) {
    const std::optional<double> P = typed_double(Val(p[i]));
    if (!P) return std::nullopt;
    const double first = static_cast<double>(i + 1), second = static_cast<double>((i + 2) * (i + 1));
    const refined::Two numerator =
        refined::plus(refined::plus({*P, 0.0}, refined::negated(refined::times(refined::two_product(*B, first), q[i + 1]))),
                      refined::negated(refined::times(refined::two_product(*A, second), q[i + 2])));
    q[i] = refined::divided(numerator, {*C, 0.0});
    size[i] = (std::fabs(*P) + std::fabs(*B) * first * size[i + 1] + std::fabs(*A) * second * size[i + 2]) /
              std::fabs(*C);
    if (!std::isfinite(size[i]) || size[i] > 0x1p1000) return std::nullopt;
    none[i] = *P == 0.0 && (*B == 0.0 || none[i + 1]) && (*A == 0.0 || none[i + 2]);
    if (none[i]) {
      // Every term is 0: so is q_k, exactly.
      q[i] = {0.0, 0.0};
      out[i] = 0.0;
      continue;
    }
    // A few steps of two doubles per coefficient, each within about 2^-100
    // of the sizes, the errors of the q above carried as their sizes are.
    const std::optional<double> r = refined::rounded(q[i], 0x1p-96 * static_cast<double>(n + 2) * size[i]);
    if (!r) return std::nullopt;
    out[i] = *r;
  }
  return out;
}

PyResult undetermined_coefficients_polynomial(PyValue a_, PyValue b_, PyValue c_, PyValue p_, PyValue y0, PyValue v0,
                                              PyValue t_) {
  VQ_TRY(require_finite_inputs({a_, b_, c_, y0, v0, t_}));
  if (py_eq(a_, make_int(0))) return py_value_error("a must not be 0");
  if (py_eq(c_, make_int(0))) return py_value_error("c must not be 0 (integrate once: the equation is first order in y')");
  const std::vector<PyValue> p = VQ_TRY(iter_values(p_));
  const int64_t n = static_cast<int64_t>(p.size());
  if (!(1 <= n && n <= 5)) {
    return py_value_error("the forcing polynomial has degree at most 4 (1 to 5 coefficients p0, p1, ...)");
  }
  const Val a = a_, b = b_, c = c_, t = t_;
  const int64_t d = n - 1;
  // Two zero entries past q_d stand for q_{d+1} = q_{d+2} = 0 in the first
  // passes. The coefficients are exact, of the inputs as typed, each rounded
  // once: a q_k that is a difference of nearly equal numbers keeps its
  // digits, those of the equation the user typed.
  // Powers of t are matched from the top, so each q_k needs only the two
  // above it. The rounded q_k come from the recurrence in two doubles where
  // its bound settles their rounding, from the exact values otherwise (and
  // the exact values, where the answer is worked out again, from those).
  std::vector<Rational> exact;
  const auto exact_coefficients = [&]() -> PyResultOf<bool> {
    if (!exact.empty()) return true;
    const Rational A = VQ_TRY(typed_rational(a_)), B = VQ_TRY(typed_rational(b_)), C = VQ_TRY(typed_rational(c_));
    exact.assign(static_cast<size_t>(d + 3), Rational(0));
    for (int64_t k = d; k >= 0; --k) {
      const size_t i = static_cast<size_t>(k);
      exact[i] = (VQ_TRY(typed_rational(p[i])) - B * Rational(k + 1) * exact[i + 1] -
                  A * Rational((k + 2) * (k + 1)) * exact[i + 2]) /
                 C;
    }
    return true;
  };
  std::vector<Val> q(static_cast<size_t>(d + 1));
  std::vector<bool> zero(static_cast<size_t>(d + 1));
  if (const std::optional<std::vector<double>> rounded = rounded_coefficients(a, b, c, p)) {
    for (size_t i = 0; i < q.size(); ++i) {
      q[i] = (*rounded)[i];
      zero[i] = (*rounded)[i] == 0.0;
    }
  } else {
    VQ_TRY(exact_coefficients());
    for (size_t i = 0; i < q.size(); ++i) {
      q[i] = exact[i].to_double();
      zero[i] = exact[i].is_zero();
    }
  }
  Val yp_t = 0;
  double yp_terms = 0.0;
  // A coefficient or a term of the particular polynomial that left the
  // normal doubles keeps few of its digits, or none.
  bool range_left = false;
  const bool t_zero = VQ_TRY(is_true(t == 0));
  for (int64_t k = 0; k <= d; ++k) {
    const size_t i = static_cast<size_t>(k);
    // A power of t beyond the doubles (the runtime's overflow) is a term
    // that left them too.
    const Val power = pow(t, k);
    if (!power.ok() && power.error().kind == PyErrorKind::Overflow) {
      range_left = true;
      continue;
    }
    const Val term = VQ_TRY(q[i] * power);
    range_left = range_left || !kept_value(q[i], zero[i]) || !kept_value(term, zero[i] || (k > 0 && t_zero));
    yp_t = VQ_TRY(yp_t + term);
    yp_terms += std::fabs(VQ_TRY(as_f64(term.value())));
  }
  const Val yp_0 = q[0];
  const Val dyp_0 = d >= 1 ? q[1] : Val(0.0);
  SolutionSizes sizes;
  // A step of the doubles beyond them, or terms that cancel beyond the
  // guard, leave y to the exact recompute; any other error ends the answer.
  const PyResult solved =
      range_left ? PyResult(make_float(0.0)) : forced_ivp_solution(a, b, c, y0, v0, t, yp_t, yp_0, dyp_0, &sizes);
  if (!solved.ok() && !recomputable_refusal(solved.error())) return solved.error();
  const bool refused = !solved.ok();
  Val y = solved;
  // The polynomial's own terms may cancel too, each rounded a few times.
  sizes.terms += yp_terms;
  sizes.rounding += static_cast<double>(d + 2) * yp_terms;
  if (range_left || refused || needs_exact(VQ_TRY(as_f64(y.value())), sizes)) {
    // The exact coefficients in long double, each within a unit, and the
    // terms within a few more.
    std::optional<refined::Particular> particular;
    if (const std::optional<double> T = typed_double(t); !range_left && T) {
      VQ_TRY(exact_coefficients());
      refined::Real at_t = 0.0L, terms = 0.0L, power = 1.0L;
      for (int64_t k = 0; k <= d; ++k) {
        const refined::Real term = refined::real_of(exact[static_cast<size_t>(k)]) * power;
        at_t += term;
        terms += std::fabs(term);
        power *= *T;
      }
      const refined::Real u = refined::unit();
      const refined::Real at_0 = refined::real_of(exact[0]);
      const refined::Real slope_0 = d >= 1 ? refined::real_of(exact[1]) : 0.0L;
      particular = refined::Particular{at_t,  at_0, slope_0, (2 * d + 4) * u * terms, u * std::fabs(at_0),
                                       u * std::fabs(slope_0)};
    }
    if (const std::optional<double> refined = refined_forced(a, b, c, y0, v0, t, particular)) {
      y = *refined;
    } else {
      WideForcing forcing{WideForcing::Kind::Polynomial, {}, Val(), Val(), false};
      for (const PyValue& pk : p) forcing.p.push_back(pk);
      y = recomputed_answer(wide_forced(a, b, c, forcing, y0, v0, t), y);
    }
  }
  Val y_shown = VQ_TRY(finite_result(y));
  std::vector<PyValue> particular;
  particular.reserve(q.size());
  for (const Val& qk : q) particular.push_back(VQ_TRY(finite_result(qk)));
  // A constant forcing's particular solution is the constant p0/c, which y
  // approaches where the system is stable: beside it, y and that constant
  // keep the digits that tell them apart (y'' + 2y' + 5y = 2 is at 0.4 -
  // 2.6e-16 at t = 35, not 0.4).
  bool constant = true;
  for (size_t k = 1; k < p.size(); ++k) constant = constant && VQ_TRY(is_true(Val(p[k]) == 0));
  if (constant && near_any(y_shown, {VQ_TRY(as_f64(particular[0]))})) {
    VQ_TRY(exact_coefficients());
    WideForcing forcing{WideForcing::Kind::Polynomial, {}, Val(), Val(), false};
    for (const PyValue& pk : p) forcing.p.push_back(pk);
    const ValueAndLimit told = value_and_limit_shown(y_shown, particular[0], exact[0], {},
                                                     [&] { return wide_forced_digits(a, b, c, forcing, y0, v0, t); });
    y_shown = VQ_TRY(told.value.result());
    particular[0] = VQ_TRY(told.limit.result());
  }
  return result_dict({{"y", y_shown}, {"particular", make_list(std::move(particular))}});
}

// ---- Exponential forcing ----

PyResult undetermined_coefficients_exponential(PyValue a_, PyValue b_, PyValue c_, PyValue F_, PyValue s_, PyValue y0,
                                               PyValue v0, PyValue t_) {
  VQ_TRY(require_finite_inputs({a_, b_, c_, F_, s_, y0, v0, t_}));
  if (py_eq(a_, make_int(0))) return py_value_error("a must not be 0");
  const Val a = a_, b = b_, c = c_, F = F_, s = s_, t = t_;
  // Whether s is a characteristic root is decided exactly, on the inputs as
  // typed where P(s) lies next to 0 (s = 0.1 is a root of a = 1, b = -0.3,
  // c = 0.02), so that a tolerance never calls near-roots roots and the
  // rounding of 0.1 never hides one; away from a root P(s) is the doubles'.
  const bool held = reading_settled(bounded_value(
      [](const auto& a, const auto& b, const auto& c, const auto& s) { return a * s * s + b * s + c; }, a_, b_, c_,
      s_)) && normal_inputs({a_, b_, c_, s_, F_});
  const Rational A = VQ_TRY(held_or_typed(held, a)), B = VQ_TRY(held_or_typed(held, b));
  const Rational C = VQ_TRY(held_or_typed(held, c));
  const Rational S = VQ_TRY(held_or_typed(held, s));
  const Rational P = A * S * S + B * S + C;
  const Rational dP = Rational(2) * A * S + B;
  int64_t m;
  Rational divisor;
  if (!P.is_zero()) {
    m = 0;
    divisor = P;
  } else if (!dP.is_zero()) {
    m = 1;
    divisor = dP;
  } else {
    m = 2;
    divisor = Rational(2) * A;
  }
  // F over the float of the divisor, or, where that float left the normal
  // doubles (a s^2 beyond them, a divisor below them), F over the exact
  // divisor rounded once.
  const Val float_divisor = divisor.to_double();
  const bool divisor_kept = normal_float(float_divisor);
  const Val coef = VQ_TRY(divisor_kept ? (m == 2 ? F / (2 * a) : F / float_divisor)
                                       : Val((VQ_TRY(held_or_typed(held, F)) / divisor).to_double()));
  // e^(st) beyond the doubles says nothing of y where A t^m is small
  // enough to bring the particular part back, or where the homogeneous part
  // cancels it: the exact recompute decides, and keeps the overflow's
  // message where y is beyond the doubles too.
  const Val E = checked_exp(s * t);
  if (!E.ok() && !recomputable_refusal(E.error())) return E.error();
  const Val yp_t = coef * pow(t, m) * E;
  const Val yp_0 = m == 0 ? coef : Val(0.0);
  const Val dyp_0 = m == 0 ? coef * s : m == 1 ? coef : Val(0.0);
  // A particular part that left the normal doubles keeps few digits or
  // none: A, A s, or A t^m e^(st) where A t^m is not below 1 (an e^(st)
  // below the doubles under a smaller A leaves a part below them too).
  bool range_left = false;
  if (!VQ_TRY(is_true(F == 0))) {
    const bool t_zero = VQ_TRY(is_true(t == 0));
    const bool small = VQ_TRY(is_true(abs_value(coef * pow(t, m)) <= 1));
    range_left = !normal_float(coef) || (m == 0 && !kept_value(dyp_0, VQ_TRY(is_true(s == 0)))) ||
                 (!small && !kept_value(yp_t, m > 0 && t_zero));
  }
  range_left = range_left || !E.ok();
  SolutionSizes sizes;
  // A step of the doubles beyond them, or terms that cancel beyond the
  // guard, leave y to the exact recompute; any other error ends the answer.
  const PyResult solved =
      range_left ? PyResult(make_float(0.0)) : forced_ivp_solution(a, b, c, y0, v0, t, yp_t, yp_0, dyp_0, &sizes);
  if (!solved.ok() && !recomputable_refusal(solved.error())) return solved.error();
  const bool refused = !solved.ok();
  Val y = E.ok() ? Val(solved) : E;
  // A t^m e^(st) carries the rounding of s t, times its size.
  if (!range_left && !refused) {
    sizes.rounding += std::fabs(VQ_TRY(as_f64(yp_t.value()))) *
                      (4.0 + std::fabs(VQ_TRY(as_f64(s_))) * std::fabs(VQ_TRY(as_f64(t_))));
  }
  // Next to a characteristic root the particular and homogeneous parts
  // nearly cancel: the answer is worked out again.
  if (range_left || refused || needs_exact(VQ_TRY(as_f64(y.value())), sizes)) {
    // A t^m e^(st) in long double with s t in two parts: A = F over the
    // exact divisor within two units, the exponential within five and the
    // square of its phase's last place.
    std::optional<refined::Particular> particular;
    const std::optional<double> F_value = typed_double(F), S_value = typed_double(s), T_value = typed_double(t);
    if (!range_left && F_value && S_value && T_value) {
      const refined::Two st = refined::two_product(*S_value, *T_value);
      const refined::Real growth = refined::exp_of(st);
      const refined::Real A_long = *F_value / refined::real_of(divisor);
      const refined::Real power = m == 0 ? 1.0L : m == 1 ? *T_value : static_cast<refined::Real>(*T_value) * *T_value;
      const refined::Real at_t = A_long * power * growth;
      const refined::Real at_0 = m == 0 ? A_long : 0.0L;
      const refined::Real slope_0 = m == 0 ? A_long * *S_value : m == 1 ? A_long : 0.0L;
      const refined::Real u = refined::unit();
      if (std::isfinite(at_t) && growth != 0.0L && std::fabs(growth) >= 0x1p-960L) {
        particular = refined::Particular{at_t,
                                         at_0,
                                         slope_0,
                                         (12 * u + 0x1p-106L * st.hi * st.hi) * std::fabs(at_t),
                                         3 * u * std::fabs(at_0),
                                         4 * u * std::fabs(slope_0)};
      }
    }
    if (const std::optional<double> refined = refined_forced(a, b, c, y0, v0, t, particular)) {
      y = *refined;
    } else {
      const WideForcing forcing{WideForcing::Kind::Exponential, {}, F, s, false};
      y = recomputed_answer(wide_forced(a, b, c, forcing, y0, v0, t), y);
    }
  }
  y = VQ_TRY(finite_result(y));
  return result_dict({{"y", y}, {"A", finite_result(coef)}, {"resonance_multiplicity", m}});
}

// ---- Sinusoidal forcing ----

PyResult forced_oscillator_ivp(PyValue a_, PyValue b_, PyValue c_, PyValue F0_, PyValue w_, PyValue y0, PyValue v0,
                               PyValue t_) {
  VQ_TRY(require_finite_inputs({a_, b_, c_, F0_, w_, y0, v0, t_}));
  const Val a = a_, b = b_, c = c_, F0 = F0_, w = w_, t = t_;
  if (py_eq(a_, make_int(0)) || VQ_TRY(is_true(w <= 0))) return py_value_error("needs a != 0 and w > 0");
  // Resonance is decided exactly, on the inputs as typed where c - a w^2 lies
  // next to 0: b is 0 and c is a w^2 (a = 0.3, c = 0.147, w = 0.7), without
  // a tolerance, so that forcing 1e-14 off the natural frequency is not
  // resonant. Next to resonance the complex amplitude is huge and its terms
  // cancel; the answer is then worked out again.
  const bool held = reading_settled(bounded_value(
      [](const auto& a, const auto& c, const auto& w) { return c - a * w * w; }, a_, c_, w_)) &&
                    normal_inputs({a_, b_, c_, w_, F0_});
  const Rational A = VQ_TRY(held_or_typed(held, a)), B = VQ_TRY(held_or_typed(held, b));
  const Rational C = VQ_TRY(held_or_typed(held, c));
  const Rational W = VQ_TRY(held_or_typed(held, w));
  const bool resonant = B.is_zero() && C == A * W * W;
  const Val wt = VQ_TRY(long_phase(w * t, t, [&]() -> PyResultOf<Rational> { return W * W; }));
  Val yp_t, yp_0, dyp_0;
  bool range_left = false;
  // The size of the particular part's terms, whose phase w t moves them;
  // and the part with w t in two parts, its Z within six roundings of each
  // part, its cosine and sine within three units of 2^-53.
  Val particular_size = 0.0;
  std::optional<refined::Particular> refined_particular;
  const std::optional<double> w_value = typed_double(w), t_value = typed_double(t);
  const std::optional<double> F0_value = typed_double(F0), a_value = typed_double(a), b_value = typed_double(b);
  const bool turns = w_value && t_value && F0_value && a_value && b_value;
  const refined::CosSin turn = turns ? refined::cos_sin(refined::two_product(*w_value, *t_value)) : refined::CosSin{};
  const refined::Real u = refined::unit();
  const refined::Real turn_error =
      turns ? 6 * u + 0x1p-106L * (*w_value * *t_value) * static_cast<refined::Real>(*w_value * *t_value) : 0.0L;
  if (resonant) {
    const Val amplitude = F0 / (2 * a * w);
    yp_t = amplitude * t * math_fn("sin", wt);
    yp_0 = 0.0;
    dyp_0 = 0.0;
    range_left = !kept_value(amplitude, VQ_TRY(is_true(F0 == 0)));
    particular_size = abs_value(amplitude * t);
    if (turns) {
      const refined::Real amp = *F0_value / (2 * static_cast<refined::Real>(*a_value) * *w_value);
      const refined::Real at_t = amp * *t_value * turn.sin;
      refined_particular =
          refined::Particular{at_t, 0.0L, 0.0L, (6 * u + turn_error) * std::fabs(amp * *t_value), 0.0L, 0.0L};
    }
  } else {
    // c - a w^2 from the exact inputs, rounded once: near resonance its
    // float keeps only the digits c and a w^2 do not share.
    const Rational exact_re = C - A * W * W;
    const Val re_value = exact_re.to_double(), im_value = b * w;
    const double re = VQ_TRY(as_f64(VQ_TRY(re_value.result())));
    const double im = VQ_TRY(as_f64(VQ_TRY(im_value.result())));
    Val Zr, Zi;
    if (kept_value(re_value, exact_re.is_zero()) && kept_value(im_value, B.is_zero())) {
      const Val Z = VQ_TRY(F0 / make_complex(re, im));
      Zr = real_part(Z);
      Zi = imag_part(Z);
    } else {
      // c - a w^2 or b w beyond or below the doubles: Z = F0/(re + i im)
      // from their exact values, each part rounded once.
      const Rational size = exact_re * exact_re + B * W * B * W;
      const Rational exact_F0 = VQ_TRY(held_or_typed(held, F0));
      Zr = (exact_F0 * exact_re / size).to_double();
      Zi = (-(exact_F0 * B * W) / size).to_double();
    }
    yp_t = Zr * math_fn("cos", wt) - Zi * math_fn("sin", wt);
    yp_0 = Zr;
    dyp_0 = -Zi * w;
    particular_size = abs_value(Zr) + abs_value(Zi);
    if (turns) {
      // Z = F0/(re + i im) from the exact re and the product b w, each part
      // within seven units.
      const refined::Real re_long = refined::real_of(exact_re);
      const refined::Real im_long = static_cast<refined::Real>(*b_value) * *w_value;
      const refined::Real size = re_long * re_long + im_long * im_long;
      const refined::Real zr = *F0_value * re_long / size, zi = -(*F0_value * im_long / size);
      const refined::Real at_t = zr * turn.cos - zi * turn.sin;
      const refined::Real slope_0 = -zi * *w_value;
      if (size > 0.0L && std::isfinite(size)) {
        refined_particular = refined::Particular{at_t,
                                                 zr,
                                                 slope_0,
                                                 (9 * u + turn_error) * (std::fabs(zr) + std::fabs(zi)),
                                                 7 * u * std::fabs(zr),
                                                 8 * u * std::fabs(slope_0)};
      }
    }
    // A part of Z, or of its slope, that left the normal doubles keeps few
    // digits or none.
    const bool no_force = VQ_TRY(is_true(F0 == 0));
    range_left = !kept_value(Zr, no_force || exact_re.is_zero()) || !kept_value(Zi, no_force || B.is_zero()) ||
                 !kept_value(dyp_0, no_force || B.is_zero());
  }
  SolutionSizes sizes;
  // A step of the doubles beyond them, or terms that cancel beyond the
  // guard, leave y to the exact recompute; any other error ends the answer.
  const PyResult solved =
      range_left ? PyResult(make_float(0.0)) : forced_ivp_solution(a, b, c, y0, v0, t, yp_t, yp_0, dyp_0, &sizes);
  if (!solved.ok() && !recomputable_refusal(solved.error())) return solved.error();
  const bool refused = !solved.ok();
  Val y = solved;
  // Near resonance the particular and homogeneous parts nearly cancel, and
  // next to a zero of the motion its phase's rounding moves it: the answer
  // is worked out again.
  const double phase = std::fabs(VQ_TRY(as_f64(wt.value())));
  sizes.phase = std::max(sizes.phase, phase);
  if (!range_left && !refused) sizes.rounding += VQ_TRY(as_f64(VQ_TRY(particular_size.result()))) * (4.0 + 2.0 * phase);
  if (range_left || refused || needs_exact(VQ_TRY(as_f64(y.value())), sizes)) {
    const std::optional<double> refined =
        range_left || refused ? std::nullopt : refined_forced(a, b, c, y0, v0, t, refined_particular);
    if (refined) {
      y = *refined;
    } else {
      const WideForcing forcing{WideForcing::Kind::Cosine, {}, F0, w, resonant};
      y = recomputed_answer(wide_forced(a, b, c, forcing, y0, v0, t), y);
    }
  }
  y = VQ_TRY(finite_result(y));
  return result_dict({{"y", y}, {"resonant", make_bool(resonant)}});
}

// ---- Undamped resonance ----

PyResult undamped_resonance(PyValue m_, PyValue k_, PyValue F0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({m_, k_, F0_, t_}));
  const Val m = m_, k = k_, F0 = F0_, t = t_;
  if (VQ_TRY(is_true(m <= 0)) || VQ_TRY(is_true(k <= 0))) return py_value_error("needs m > 0 and k > 0");
  // k/m outside the moderate range is rooted from its value as typed: its float
  // may have underflowed to 0 (m = 1e100, k = 1e-300), where w0 is 1e-200.
  // So is it where m or k is a subnormal double, which keeps few digits of
  // the value typed.
  const Val ratio = k / m;
  const bool moderate = moderate_magnitude(ratio) && normal_inputs({m_, k_});
  const Val w0 = VQ_TRY(moderate ? math_fn("sqrt", ratio) : exact_sqrt(typed_fraction(k) / typed_fraction(m)));
  const Val two_m_w0 = 2 * m * w0;
  Val y, envelope;
  // A product of sizes far apart leaves the doubles on the way (m w0 below
  // them, F0/(2 m w0) beyond them), and next to a zero of the sine the
  // rounding of w0 t moves it: the answer is then worked out again.
  bool exact = !moderate || !normal_float(two_m_w0);
  if (!exact) {
    const Val phase = VQ_TRY(long_phase(w0 * t, t, [&] { return exact_ratio(k, m); }));
    y = VQ_TRY(F0 / two_m_w0 * t * math_fn("sin", phase));
    // |F0| only: the envelope keeps the sign of t.
    envelope = VQ_TRY(abs_value(F0) * t / two_m_w0);
    const bool moving = !VQ_TRY(is_true(F0 == 0)) && !VQ_TRY(is_true(t == 0));
    const double shown_y = VQ_TRY(as_f64(y.value()));
    const double size = std::fabs(VQ_TRY(as_f64(envelope.value())));
    const double turned = VQ_TRY(as_f64(VQ_TRY(abs_value(w0 * t).result())));
    // The envelope carries a few roundings, and the sine that of w0 t.
    const bool range_left = moving && (!normal_float(F0) || !normal_float(t) || !normal_float(envelope) ||
                                       !normal_float(abs_value(F0) * t) || !normal_float(F0 / two_m_w0));
    exact = range_left || (may_lose_shown_digits(shown_y, size, turned) &&
                           !(digits_settled(shown_y, size * (8.0 + 4.0 * turned)) && digits_settled(size, 8.0 * size)));
    // w0 t in two parts and the rest in long double leave the sine within
    // a few units.
    if (exact && !range_left && digits_settled(size, 8.0 * size)) {
      const std::optional<double> M = typed_double(m), K = typed_double(k), F = typed_double(F0), T = typed_double(t);
      const std::optional<refined::Two> w = M && K ? refined::root_of_ratio(*K, *M) : std::nullopt;
      if (w && F && T) {
        const refined::Two wt = refined::times(*w, {*T, 0.0});
        const refined::Real per_time = *F / (2 * static_cast<refined::Real>(*M) * refined::joined(*w));
        const refined::Real y_long = per_time * *T * refined::cos_sin(wt).sin;
        const refined::Real phase = std::fabs(wt.hi);
        const refined::Real envelope = std::fabs(per_time * *T);
        const refined::Real error =
            envelope * (9 * refined::unit() + 0x1p-94L * phase + 0x1p-106L * phase * phase);
        if (const std::optional<double> settled = refined::settled(y_long, error)) {
          y = *settled;
          exact = false;
        }
      }
    }
  }
  if (exact) {
    if (const std::optional<WideResonance> wide = wide_resonance(m, k, F0, t)) {
      y = wide_result(wide->y);
      envelope = wide_result(wide->envelope);
    }
  }
  return result_dict({{"y", finite_result(y)}, {"envelope", finite_result(envelope)}, {"omega0", finite_result(w0)}});
}

// ---- Steady state ----

// The steady state from the exact c - a w^2 and b w where their doubles, or
// the modulus of the two, leave the range: the amplitude and the gain rooted
// from their exact squares, the angle from both parts scaled by one power of
// two that brings the larger near 1 (an exact step that leaves it as it is).
PyResult steady_state_at_any_size(const Rational& exact_F0, const Rational& re, const Rational& im) {
  const auto exponent = [](const Rational& q) {
    return q.is_zero() ? LONG_MIN : static_cast<long>(mpz_sizeinbase(q.num_raw(), 2)) -
                                        static_cast<long>(mpz_sizeinbase(q.den_raw(), 2));
  };
  const long e = std::max(exponent(re), exponent(im));
  const auto scaled = [e](Rational q) {
    if (e >= 0) {
      mpq_div_2exp(q.raw(), q.raw(), static_cast<mp_bitcnt_t>(e));
    } else {
      mpq_mul_2exp(q.raw(), q.raw(), static_cast<mp_bitcnt_t>(-e));
    }
    return q.to_double();
  };
  const Rational square = re * re + im * im;
  return result_dict({
      {"amplitude", finite_result(exact_sqrt(make_fraction(exact_F0 * exact_F0 / square)))},
      {"phase_lag", finite_result(std::atan2(scaled(im), scaled(re)))},
      {"gain", finite_result(exact_sqrt(make_fraction(square.inverse())))},
  });
}

PyResult steady_state_amplitude(PyValue a_, PyValue b_, PyValue c_, PyValue F0_, PyValue w_) {
  VQ_TRY(require_finite_inputs({a_, b_, c_, F0_, w_}));
  const Val a = a_, b = b_, c = c_, F0 = F0_, w = w_;
  for (const Val* v : {&a, &b, &c, &w}) {
    if (VQ_TRY(is_true(*v <= 0))) return py_value_error("needs a, b, c > 0 (damped oscillator) and w > 0");
  }
  // c - a w^2 from the exact inputs, rounded once: near resonance its float
  // keeps only the digits c and a w^2 do not share, and they depend on how
  // 0.1 was read: there the inputs are taken as typed.
  const bool held = reading_settled(bounded_value(
      [](const auto& a, const auto& c, const auto& w) { return c - a * w * w; }, a_, c_, w_)) &&
                    normal_inputs({a_, b_, c_, w_, F0_});
  const Rational W = VQ_TRY(held_or_typed(held, w));
  const Rational exact_re = VQ_TRY(held_or_typed(held, c)) - VQ_TRY(held_or_typed(held, a)) * W * W;
  const Val re = exact_re.to_double();
  const Val im = b * w;
  const Val D = VQ_TRY(hypot_value(re, im));
  // A part or a modulus that left the doubles (b w below them, a w^2 beyond)
  // keeps none of the digits its exact value has, and a subnormal input few
  // of those typed.
  if (!normal_float(im) || !normal_float(D) || !(normal_float(re) || exact_re.is_zero()) || !held)
    return steady_state_at_any_size(VQ_TRY(held_or_typed(held, F0)), exact_re,
                                    VQ_TRY(held_or_typed(held, b)) * W);
  return result_dict({
      {"amplitude", finite_result(abs_value(F0) / D)},
      {"phase_lag", finite_result(atan2_value(im, re))},
      {"gain", finite_result(1 / D)},
  });
}

// ---- Simple harmonic motion ----

PyResult simple_harmonic_motion(PyValue m_, PyValue k_, PyValue x0_, PyValue v0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({m_, k_, x0_, v0_, t_}));
  const Val m = m_, k = k_, x0 = x0_, v0 = v0_, t = t_;
  if (VQ_TRY(is_true(m <= 0)) || VQ_TRY(is_true(k <= 0))) return py_value_error("needs m > 0 and k > 0");
  // k/m outside the moderate range is rooted from its value as typed: its float
  // may have underflowed to 0 (m = 1e300, k = 1e-300), where omega is 1e-300.
  // So is it where m or k is a subnormal double, which keeps few digits of
  // the value typed.
  const Val ratio = k / m;
  const Val omega = VQ_TRY(moderate_magnitude(ratio) && normal_inputs({m_, k_})
                               ? math_fn("sqrt", ratio)
                               : exact_sqrt(typed_fraction(k) / typed_fraction(m)));
  // A frequency below the doubles has a period and amplitude beyond them.
  if (VQ_TRY(is_true(omega == 0))) return not_finite_error();
  const Val wt = VQ_TRY(long_phase(omega * t, t, [&] { return exact_ratio(k, m); }));
  const Val v_over_w = v0 / omega;
  Val x = VQ_TRY(x0 * math_fn("cos", wt) + v_over_w * math_fn("sin", wt));
  // Next to a zero of the motion the two terms nearly cancel and the
  // rounding of w t moves it: the answer is worked out again.
  const double amplitude = VQ_TRY(as_f64(VQ_TRY((abs_value(x0) + abs_value(v_over_w)).result())));
  const double turned = VQ_TRY(as_f64(VQ_TRY(abs_value(omega * t).result())));
  // Both terms carry a few roundings, and their phase that of w t; with w t
  // in two parts, cosine and sine are within three units of 2^-53.
  const double shown_x = VQ_TRY(as_f64(x.value()));
  // A subnormal input keeps few digits of its typed value: the motion is
  // then worked out from the typed ones, and so is its amplitude.
  const bool normal = normal_inputs({m_, k_, x0_, v0_, t_});
  Val motion_amplitude = hypot_value(x0, v_over_w);
  if (!normal) {
    const Val X0 = typed_fraction(x0), V0 = typed_fraction(v0);
    motion_amplitude = exact_sqrt(X0 * X0 + V0 * V0 * typed_fraction(m) / typed_fraction(k));
  }
  if (!normal ||
      (may_lose_shown_digits(shown_x, amplitude, turned) && !digits_settled(shown_x, amplitude * (6.0 + 4.0 * turned)))) {
    std::optional<double> refined_x;
    const std::optional<double> M = typed_double(m), K = typed_double(k), T = typed_double(t);
    const std::optional<double> X0 = typed_double(x0), V0 = typed_double(v0);
    const std::optional<refined::Two> w = M && K ? refined::root_of_ratio(*K, *M) : std::nullopt;
    if (w && T && X0 && V0) {
      const refined::Two wt = refined::times(*w, {*T, 0.0});
      const refined::CosSin cs = refined::cos_sin(wt);
      const refined::Real v_over_w = *V0 / refined::joined(*w);
      const refined::Real value = *X0 * cs.cos + v_over_w * cs.sin;
      const refined::Real phase = std::fabs(wt.hi);
      const refined::Real error = (std::fabs(*X0) + std::fabs(v_over_w)) *
                                      (9 * refined::unit() + 0x1p-94L * phase + 0x1p-106L * phase * phase) +
                                  refined::unit() * std::fabs(value);
      refined_x = refined::settled(value, error);
    }
    if (refined_x) {
      x = *refined_x;
    } else if (const std::optional<double> wide = wide_harmonic(m, k, x0, v0, t)) {
      x = wide_result(*wide);
    }
  }
  return result_dict({
      {"x", finite_result(x)},
      {"amplitude", finite_result(motion_amplitude)},
      {"omega", finite_result(omega)},
      {"period", finite_result(2 * Val(std::numbers::pi) / omega)},
  });
}

// ---- Practical resonance ----

PyResult practical_resonance(PyValue m_, PyValue c_, PyValue k_, PyValue F0_) {
  VQ_TRY(require_finite_inputs({m_, c_, k_, F0_}));
  const Val m = m_, c = c_, k = k_, F0 = F0_;
  for (const Val* v : {&m, &c, &k}) {
    if (VQ_TRY(is_true(*v <= 0))) return py_value_error("needs m, c, k > 0");
  }
  // A subnormal input keeps few digits of its typed value: every value is
  // then worked out from the typed ones.
  const bool normal = normal_inputs({m_, c_, k_, F0_});
  const Val no_peak = result_dict(
      {{"omega_r", 0.0},
       {"amplitude_max", finite_result(normal ? abs_value(F0) / k
                                              : float_value(abs_value(typed_fraction(F0)) / typed_fraction(k)))},
       {"has_peak", make_bool(false)}});
  // With m^2, k/m or c^2 outside the moderate range the float radicands
  // divide by an m^2 that underflowed to 0 or lose their digits, and next to
  // c^2 = 2mk the float k/m - c^2/(2m^2) keeps only the digits its terms do
  // not share, while the peak test may fall on either side: the case and the
  // roots then come from the exact radicands, k/m - c^2/(2m^2) and
  // c^2 (k/m - c^2/(4m^2)), which keep them.
  // Next to c^2 = 2mk, where the peak's existence and its digits depend on
  // how 0.1 was read (m = 0.1, c = 0.2, k = 0.2 has none), the inputs are
  // taken as typed, each by its name (c = 0.29999999999999999 and k = 0.3
  // read as one double).
  const Val wr2 = k / m - c * c / (2 * m * m);
  if (!normal || !moderate_magnitude(m * m) || !moderate_magnitude(k / m) || !moderate_magnitude(c * c) ||
      VQ_TRY(is_true(abs_value(wr2) < (k / m) / 2))) {
    const bool held = reading_settled(bounded_value(
        [](const auto& m, const auto& c, const auto& k) { return 2 * m * k - c * c; }, m_, c_, k_)) && normal;
    const Val Fm = held_or_typed_fraction(held, m), Fc = held_or_typed_fraction(held, c);
    const Val Fk = held_or_typed_fraction(held, k);
    const Val exact_wr2 = Fk / Fm - Fc * Fc / (2 * Fm * Fm);
    if (VQ_TRY(is_true(exact_wr2 <= 0))) return no_peak.result();
    const Val peak_square = Fc * Fc * (Fk / Fm - Fc * Fc / (4 * Fm * Fm));
    const Val peak_scale = exact_sqrt(peak_square);
    // A denominator that is not a normal double keeps few digits or none
    // (a subnormal c): the quotient is then rooted from its exact square.
    const Val amplitude = normal_float(peak_scale) && normal
                              ? abs_value(F0) / peak_scale
                              : exact_sqrt(pow(held_or_typed_fraction(held, F0), 2) / peak_square);
    return result_dict({{"omega_r", finite_result(exact_sqrt(exact_wr2))},
                        {"amplitude_max", finite_result(amplitude)},
                        {"has_peak", make_bool(true)}});
  }
  // Away from the border the computed w_r^2 decides.
  if (VQ_TRY(is_true(wr2 <= 0))) return no_peak.result();
  const Val omega_r = math_fn("sqrt", wr2);
  const Val amplitude = abs_value(F0) / (c * math_fn("sqrt", k / m - c * c / (4 * m * m)));
  return result_dict(
      {{"omega_r", finite_result(omega_r)}, {"amplitude_max", finite_result(amplitude)}, {"has_peak", make_bool(true)}});
}

// ---- Boundary value problem ----

// A particular solution of y'' + p y' + q y = r and its derivative, as two
// function values of the point s, chosen by which coefficients vanish.
struct ParticularPair {
  PyValue yp;
  PyValue dyp;
};

ParticularPair bvp_particular(const PyValue& p_, const PyValue& q_, const PyValue& r_) {
  // s -> f(s) as a function value; a call without s is refused.
  const auto of_s = [](auto f) {
    return make_function([f](PyArgs args) -> PyResult {
      if (args.empty()) return py_type_error("missing argument s");
      return f(Val(args[0])).result();
    });
  };
  // A function that does not read s, computing its value at each call.
  const auto constant = [](auto f) { return make_function([f](PyArgs) -> PyResult { return f().result(); }); };
  const Val p = p_, q = q_, r = r_;
  if (!py_eq(q_, make_int(0))) return {constant([=] { return r / q; }), constant([] { return Val(0.0); })};
  if (!py_eq(p_, make_int(0))) return {of_s([=](const Val& s) { return r * s / p; }), constant([=] { return r / p; })};
  return {of_s([=](const Val& s) { return r * s * s / 2; }), of_s([=](const Val& s) { return r * s; })};
}

Val call_at(const PyValue& f, const Val& s) {
  if (!s.ok()) return s;
  const PyValue args[] = {s.value()};
  return call_value(f, args);
}

PyResult boundary_value_problem(PyValue p_, PyValue q_, PyValue r_, PyValue xa_, PyValue xb_, PyValue ya_, PyValue yb_,
                                PyValue x_) {
  VQ_TRY(require_finite_inputs({p_, q_, r_, xa_, xb_, ya_, yb_, x_}));
  const Val p = p_, q = q_, xa = xa_, xb = xb_, ya = ya_, yb = yb_, x = x_;
  // The ends and the point are ordered as typed: x = 1.0000000000000000001
  // lies past xb = 1, though its double is xb's.
  if (VQ_TRY(typed_order(xb_, xa_)) <= 0) return py_value_error("needs xa < xb");
  const auto x_before_xa = [&]() -> PyResultOf<bool> { return VQ_TRY(typed_order(x_, xa_)) < 0; };
  const auto x_past_xb = [&]() -> PyResultOf<bool> { return VQ_TRY(typed_order(x_, xb_)) > 0; };
  const ParticularPair particular = bvp_particular(p_, q_, r_);
  const Val L = xb - xa;
  const char* const eigenvalue_case = "the boundary value problem has no unique solution (an eigenvalue case)";
  // The answer from the exact inputs alone, in place of the doubles' value or
  // refusal `doubles`: where a step of the doubles left them (an e^(alpha L)
  // below them, a cosh beyond them) or their terms cancel beyond the guard.
  // Only a u2 that is 0 there is the eigenvalue case.
  const auto exact_answer = [&](const Val& doubles) -> PyResult {
    if (VQ_TRY(x_before_xa()) || VQ_TRY(x_past_xb())) return py_value_error("x must lie in [xa, xb]");
    const std::optional<WideBoundaryValue> wide = wide_boundary_value(p, q, r_, xa, xb, ya, yb, x);
    if (!wide) return py_value_error(eigenvalue_case);
    return result_dict({
        {"y", finite_result(recomputed_answer(wide->y, doubles))},
        {"slope_a", finite_result(recomputed_answer(wide->slope_a, doubles))},
    });
  };
  // Ends typed apart whose doubles are one (1 and 1.0000000000000000001)
  // bound an interval the doubles hold no length of.
  if (VQ_TRY(is_true(L == 0))) return exact_answer(py_value_error(eigenvalue_case));
  SolutionSizes s1, s2, sh;
  const Val u1 = second_order_solution(1, p, q, 1.0, 0.0, L, &s1);
  const Val u2 = u1.ok() ? Val(second_order_solution(1, p, q, 0.0, 1.0, L, &s2)) : u1;
  if (!u2.ok()) return recomputable_refusal(u2.error()) ? exact_answer(u2) : u2.result();
  // u2(L) = 0 is the eigenvalue case: the boundary values cannot fix B. u2
  // is measured against |u1| + L and against its own size away from a zero
  // (e^(alpha L) min(L, 1/w), its terms), so that an interval far shorter or
  // longer than 1, where u2 is about L, is not taken for one.
  const double u2_size = std::fabs(VQ_TRY(as_f64(u2.value())));
  if (VQ_TRY(is_true(abs_value(u2) <= 1e-12 * (abs_value(u1) + L))) && std::isfinite(u2_size) &&
      u2_size <= 1e-12 * s2.terms) {
    // A u1 or u2 whose steps left the normal doubles (an e^(alpha L) below
    // them) may be small for that alone: the exact recompute decides.
    if (!s1.range_left && !s2.range_left) return py_value_error(eigenvalue_case);
    return exact_answer(0.0);
  }
  const Val A = VQ_TRY(ya - call_at(particular.yp, xa));
  const Val far = VQ_TRY(yb - call_at(particular.yp, xb));
  const Val B = VQ_TRY((far - A * u1) / u2);
  if (VQ_TRY(x_before_xa())) return py_value_error("x must lie in [xa, xb]");
  const Val h = second_order_solution(1, p, q, A, B, x - xa, &sh);
  // x past xb is tested after the solution at x: its error stands there.
  if (!h.ok()) return recomputable_refusal(h.error()) && !VQ_TRY(x_past_xb()) ? exact_answer(h) : h.result();
  if (VQ_TRY(x_past_xb())) return py_value_error("x must lie in [xa, xb]");
  const Val yp_x = call_at(particular.yp, x);
  Val y = cancellation_guard(yp_x + h, {yp_x, h});
  if (!y.ok()) return recomputable_refusal(y.error()) ? exact_answer(y) : y.result();
  Val slope_a = VQ_TRY(B + call_at(particular.dyp, xa));
  // Next to an eigenvalue u2(L) is a small value its rounding reaches (and
  // that of L = xb - xa, which moves its phase as far as the ends are from
  // 0), and B carries it; the answer is worked out again, as it is where the
  // parts of y or of the slope nearly cancel.
  const auto size = [](const Val& v) -> PyResultOf<double> { return std::fabs(VQ_TRY(as_f64(VQ_TRY(v.result())))); };
  const double length = VQ_TRY(size(L));
  const double stretch = std::max(1.0, std::max(VQ_TRY(size(xa)), VQ_TRY(size(xb))) / length);
  const double dyp_a = VQ_TRY(size(call_at(particular.dyp, xa)));
  const bool range_left = s1.range_left || s2.range_left || sh.range_left;
  const bool digits_lost =
      may_lose_shown_digits(VQ_TRY(size(u2)), s2.terms, s2.phase * stretch) ||
      may_lose_shown_digits(VQ_TRY(size(u1)), s1.terms, s1.phase * stretch) ||
      may_lose_shown_digits(VQ_TRY(size(far - A * u1)), VQ_TRY(size(far)) + VQ_TRY(size(A * u1)), 0.0) ||
      may_lose_shown_digits(VQ_TRY(size(y)), VQ_TRY(size(yp_x)) + sh.terms, sh.phase * stretch) ||
      may_lose_shown_digits(VQ_TRY(size(slope_a)), VQ_TRY(size(B)) + dyp_a, 0.0);
  const auto settled = [&]() -> PyResultOf<bool> {
    // The rounding of y and of the slope, in units of a double's rounding:
    // u1 and u2 with their phases moved by that of L, far - A u1 with its
    // parts before they cancel, B = (far - A u1)/u2 with both, and the
    // solution from xa with its own phase moved by that of x - xa, and A
    // and B with theirs.
    const double u1_size = VQ_TRY(size(u1)), u2_size = VQ_TRY(size(u2));
    const double u1_error = (s1.rounding + s1.terms * s1.phase * stretch) / u1_size;
    const double u2_error = (s2.rounding + s2.terms * s2.phase * stretch) / u2_size;
    const double numerator = VQ_TRY(size(far - A * u1));
    const double ends = VQ_TRY(size(ya)) + 3.0 * VQ_TRY(size(call_at(particular.yp, xa)));
    const double parts = VQ_TRY(size(yb)) + 3.0 * VQ_TRY(size(call_at(particular.yp, xb))) + ends * u1_size +
                         VQ_TRY(size(A * u1)) * (1.0 + u1_error) + numerator;
    const double B_error = parts / numerator + u2_error + 1.0;
    const double from_a = VQ_TRY(size(x - xa));
    const double x_stretch = std::max(1.0, std::max(VQ_TRY(size(x)), VQ_TRY(size(xa))) / from_a);
    const double B_size = VQ_TRY(size(B));
    const double h_error = sh.rounding + (sh.phase > 0.0 ? sh.terms * sh.phase * x_stretch : 0.0) +
                           ends * (sh.at_value + sh.alpha * sh.at_slope) + B_size * B_error * sh.at_slope;
    const double y_error = h_error + 3.0 * VQ_TRY(size(yp_x)) + VQ_TRY(size(y));
    // A step below the normal doubles is rounded to a fixed step, which the
    // division by u2 or the solution may multiply: no bound holds then.
    for (const Val* v : std::initializer_list<const Val*>{&A, &far, &B, &yp_x, &slope_a}) {
      const double v_size = VQ_TRY(size(*v));
      if (v_size != 0.0 && v_size < 2.2250738585072014e-308) return false;
    }
    for (const double v_size : {numerator, VQ_TRY(size(A * u1)), u1_size, u2_size, dyp_a}) {
      if (v_size != 0.0 && v_size < 2.2250738585072014e-308) return false;
    }
    const double slope_error = B_size * (B_error + 1.0) + 3.0 * dyp_a + VQ_TRY(size(slope_a));
    return digits_settled(VQ_TRY(as_f64(y.value())), y_error) &&
           digits_settled(VQ_TRY(as_f64(slope_a.value())), slope_error);
  };
  // The same steps with L and x - xa in two parts and the rest in long
  // double: u1, u2 and the solution from xa refined, the particular values
  // and the sums within a unit or two each.
  const auto refined_pair = [&]() -> std::optional<std::pair<double, double>> {
    using refined::Real;
    const std::optional<double> P = typed_double(p), Q = typed_double(q), R = typed_double(r_);
    const std::optional<double> XA = typed_double(xa), XB = typed_double(xb), X = typed_double(x);
    const std::optional<double> YA = typed_double(ya), YB = typed_double(yb);
    if (!P || !Q || !R || !XA || !XB || !X || !YA || !YB) return std::nullopt;
    const Real u = refined::unit();
    // The particular solution as bvp_particular chooses it, and its slope.
    const auto yp = [&](double s_value) -> Real {
      if (*Q != 0.0) return static_cast<Real>(*R) / *Q;
      if (*P != 0.0) return static_cast<Real>(*R) * s_value / *P;
      return static_cast<Real>(*R) * s_value * s_value / 2;
    };
    const Real dyp_long = *Q != 0.0 ? 0.0L : *P != 0.0 ? static_cast<Real>(*R) / *P : static_cast<Real>(*R) * *XA;
    const Real yp_a = yp(*XA), yp_b = yp(*XB), yp_at_x = yp(*X);
    const refined::Two length = refined::two_sum(*XB, -*XA), from_a = refined::two_sum(*X, -*XA);
    const std::optional<refined::Solution> u1 = refined::solution(1.0, {*P, 0.0}, *Q, 1.0L, 0.0L, length);
    const std::optional<refined::Solution> u2 = refined::solution(1.0, {*P, 0.0}, *Q, 0.0L, 1.0L, length);
    if (!u1 || !u2 || u2->value == 0.0L) return std::nullopt;
    const Real A_long = *YA - yp_a, far_long = *YB - yp_b;
    const Real A_error = u * (std::fabs(A_long) + 3 * std::fabs(yp_a));
    const Real far_error = u * (std::fabs(far_long) + 3 * std::fabs(yp_b));
    const Real numerator = far_long - A_long * u1->value;
    const Real numerator_error = far_error + A_error * std::fabs(u1->value) + std::fabs(A_long) * u1->error +
                                 u * (std::fabs(A_long * u1->value) + std::fabs(numerator));
    const Real B_long = numerator / u2->value;
    const Real B_error =
        std::fabs(B_long) * (numerator_error / std::fabs(numerator) + u2->error / std::fabs(u2->value) + u);
    const std::optional<refined::Solution> h = refined::solution(1.0, {*P, 0.0}, *Q, A_long, B_long, from_a);
    if (!h || numerator == 0.0L || !std::isfinite(B_error)) return std::nullopt;
    const Real y_long = yp_at_x + h->value;
    const Real slope_long = B_long + dyp_long;
    const Real y_error = h->error + (h->at_value + h->alpha * h->at_slope) * A_error + h->at_slope * B_error +
                         3 * u * std::fabs(yp_at_x) + u * std::fabs(y_long);
    const Real slope_error = B_error + 3 * u * std::fabs(dyp_long) + u * std::fabs(slope_long);
    const std::optional<double> y_settled = refined::settled(y_long, y_error);
    const std::optional<double> slope_settled = refined::settled(slope_long, slope_error);
    if (!y_settled || !slope_settled) return std::nullopt;
    return std::pair<double, double>{*y_settled, *slope_settled};
  };
  // An interval, or a distance of x from xa, so short beside its ends that
  // its digits depend on how they were typed (xa = -6, xb =
  // -5.999999999999999 is 1e-15 long as typed, its doubles 8.9e-16 apart) is
  // the typed one's: the answer is worked out from the typed inputs. Ends up
  // to 64 times as far from 0 as they are apart move it by less than the
  // bounds above allow for.
  const auto span_held = [](const PyValue& from, const PyValue& to) {
    if (py_eq(from, to)) return true;
    const std::optional<Bounded> span =
        bounded_value([](const auto& a, const auto& b) { return b - a; }, from, to);
    return (span && std::isfinite(span->value) && span->error < 0x1p-47 * std::fabs(span->value)) ||
           reading_settled(span);
  };
  const bool typed_span = !span_held(xa_, xb_) || !span_held(xa_, x_);
  if (range_left || typed_span || (digits_lost && !VQ_TRY(settled()))) {
    const std::optional<std::pair<double, double>> refined =
        range_left || typed_span ? std::nullopt : refined_pair();
    if (refined) {
      y = refined->first;
      slope_a = refined->second;
    } else if (const std::optional<WideBoundaryValue> wide = wide_boundary_value(p, q, r_, xa, xb, ya, yb, x)) {
      y = recomputed_answer(wide->y, y);
      slope_a = recomputed_answer(wide->slope_a, slope_a);
    }
  }
  return result_dict({
      {"y", finite_result(y)},
      {"slope_a", finite_result(slope_a)},
  });
}

}  // namespace

VQ_PROCEDURE_ROW(undetermined_coefficients_polynomial){
    .key = "undetermined_coefficients_polynomial",
    .inputs = {"a", "b", "c", "p", "y0", "v0", "t"},
    .run = call_procedure<undetermined_coefficients_polynomial>,
};

VQ_PROCEDURE_ROW(undetermined_coefficients_exponential){
    .key = "undetermined_coefficients_exponential",
    .inputs = {"a", "b", "c", "F", "s", "y0", "v0", "t"},
    .run = call_procedure<undetermined_coefficients_exponential>,
};

VQ_PROCEDURE_ROW(forced_oscillator_ivp){
    .key = "forced_oscillator_ivp",
    .inputs = {"a", "b", "c", "F0", "w", "y0", "v0", "t"},
    .run = call_procedure<forced_oscillator_ivp>,
};

VQ_PROCEDURE_ROW(undamped_resonance){
    .key = "undamped_resonance",
    .inputs = {"m", "k", "F0", "t"},
    .run = call_procedure<undamped_resonance>,
};

VQ_PROCEDURE_ROW(steady_state_amplitude){
    .key = "steady_state_amplitude",
    .inputs = {"a", "b", "c", "F0", "w"},
    .run = call_procedure<steady_state_amplitude>,
};

VQ_PROCEDURE_ROW(simple_harmonic_motion){
    .key = "simple_harmonic_motion",
    .inputs = {"m", "k", "x0", "v0", "t"},
    .run = call_procedure<simple_harmonic_motion>,
};

VQ_PROCEDURE_ROW(practical_resonance){
    .key = "practical_resonance",
    .inputs = {"m", "c", "k", "F0"},
    .run = call_procedure<practical_resonance>,
};

VQ_PROCEDURE_ROW(boundary_value_problem){
    .key = "boundary_value_problem",
    .inputs = {"p", "q", "r", "xa", "xb", "ya", "yb", "x"},
    .run = call_procedure<boundary_value_problem>,
};

}  // namespace vq
