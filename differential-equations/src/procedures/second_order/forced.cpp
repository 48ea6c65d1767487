// Forced equations and oscillators of the second-order family: polynomial
// and exponential forcing by undetermined coefficients, the sinusoidally
// forced initial value problem, undamped and practical resonance, the steady
// state of a damped oscillator, simple harmonic motion and the two-point
// boundary value problem. Every value is computed with the runtime's
// operations in the order the formulas are written, because the reported
// digits depend on it; discrete cases (a characteristic root, a resonance) are
// decided on the exact rational values of the float inputs.
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "procedures.h"
#include "procedures/second_order/kernel.h"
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

// ---- Polynomial forcing ----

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
  // passes. The coefficients are exact, each rounded once: a q_k that is a
  // difference of nearly equal numbers keeps its digits.
  const Val A = exact_fraction(a), B = exact_fraction(b), C = exact_fraction(c);
  std::vector<Val> exact(static_cast<size_t>(d + 3), Val(0));
  std::vector<Val> q(static_cast<size_t>(d + 1));
  // Powers of t are matched from the top, so each q_k needs only the two above it.
  for (int64_t k = d; k >= 0; --k) {
    const size_t i = static_cast<size_t>(k);
    exact[i] = VQ_TRY((exact_fraction(p[i]) - B * (k + 1) * exact[i + 1] - A * (k + 2) * (k + 1) * exact[i + 2]) / C);
    q[i] = VQ_TRY(float_value(exact[i]));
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
    const bool zero = VQ_TRY(is_true(exact[i] == 0));
    range_left = range_left || !kept_value(q[i], zero) || !kept_value(term, zero || (k > 0 && t_zero));
    yp_t = VQ_TRY(yp_t + term);
    yp_terms += std::fabs(VQ_TRY(as_f64(term.value())));
  }
  const Val yp_0 = q[0];
  const Val dyp_0 = d >= 1 ? q[1] : Val(0.0);
  SolutionSizes sizes;
  Val y = range_left ? Val(0.0) : VQ_TRY(forced_ivp_solution(a, b, c, y0, v0, t, yp_t, yp_0, dyp_0, &sizes));
  // The polynomial's own terms may cancel too.
  sizes.terms += yp_terms;
  if (range_left || needs_exact(VQ_TRY(as_f64(y.value())), sizes)) {
    WideForcing forcing{WideForcing::Kind::Polynomial, {}, Val(), Val(), false};
    for (const PyValue& pk : p) forcing.p.push_back(pk);
    if (const std::optional<double> wide = wide_forced(a, b, c, forcing, y0, v0, t)) y = wide_result(*wide);
  }
  y = VQ_TRY(finite_result(y));
  std::vector<PyValue> particular;
  particular.reserve(q.size());
  for (const Val& qk : q) particular.push_back(VQ_TRY(finite_result(qk)));
  return result_dict({{"y", y}, {"particular", make_list(std::move(particular))}});
}

// ---- Exponential forcing ----

PyResult undetermined_coefficients_exponential(PyValue a_, PyValue b_, PyValue c_, PyValue F_, PyValue s_, PyValue y0,
                                               PyValue v0, PyValue t_) {
  VQ_TRY(require_finite_inputs({a_, b_, c_, F_, s_, y0, v0, t_}));
  if (py_eq(a_, make_int(0))) return py_value_error("a must not be 0");
  const Val a = a_, b = b_, c = c_, F = F_, s = s_, t = t_;
  // Whether s is a characteristic root is decided on the exact values of the
  // floats: a tolerance would call near-roots roots and give a wrong A.
  const Val A = VQ_TRY(exact_fraction(a));
  const Val B = VQ_TRY(exact_fraction(b));
  const Val C = VQ_TRY(exact_fraction(c));
  const Val S = VQ_TRY(exact_fraction(s));
  const Val P = A * S * S + B * S + C;
  const Val dP = 2 * A * S + B;
  int64_t m;
  Val divisor;
  if (!VQ_TRY(is_true(P == 0))) {
    m = 0;
    divisor = P;
  } else if (!VQ_TRY(is_true(dP == 0))) {
    m = 1;
    divisor = dP;
  } else {
    m = 2;
    divisor = 2 * A;
  }
  // F over the float of the divisor, or, where that float left the normal
  // doubles (a s^2 beyond them, a divisor below them), F over the exact
  // divisor rounded once.
  const Val float_divisor = float_value(divisor);
  const bool divisor_kept = normal_float(float_divisor);
  const Val coef = VQ_TRY(divisor_kept ? (m == 2 ? F / (2 * a) : F / float_divisor)
                                       : float_value(exact_fraction(F) / divisor));
  const Val E = VQ_TRY(checked_exp(s * t));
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
  SolutionSizes sizes;
  Val y = range_left ? Val(0.0) : VQ_TRY(forced_ivp_solution(a, b, c, y0, v0, t, yp_t, yp_0, dyp_0, &sizes));
  // Next to a characteristic root the particular and homogeneous parts
  // nearly cancel: the answer is worked out again.
  if (range_left || needs_exact(VQ_TRY(as_f64(y.value())), sizes)) {
    const WideForcing forcing{WideForcing::Kind::Exponential, {}, F, s, false};
    if (const std::optional<double> wide = wide_forced(a, b, c, forcing, y0, v0, t)) y = wide_result(*wide);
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
  // Resonance is decided exactly: b must be exactly 0 and c must match a w^2
  // to about 2e-13 relative. Near that border the complex amplitude is huge
  // and the cancellation guard refuses it, so the secular formula takes over
  // exactly where the ordinary one stops being computable.
  const Val A = VQ_TRY(exact_fraction(a));
  const Val B = VQ_TRY(exact_fraction(b));
  const Val C = VQ_TRY(exact_fraction(c));
  const Val W = VQ_TRY(exact_fraction(w));
  bool resonant = false;
  if (VQ_TRY(is_true(B == 0))) {
    const Val aw2 = A * W * W;
    const PyValue ratio[] = {make_int(1), VQ_TRY(pow(10, 13))};
    const Val tolerance = make_fraction(ratio);
    resonant = VQ_TRY(is_true(abs_value(C - aw2) <= tolerance * (abs_value(C) + abs_value(aw2))));
  }
  const Val wt = VQ_TRY(oscillation_phase(W * W, t, w * t));
  Val yp_t, yp_0, dyp_0;
  bool range_left = false;
  if (resonant) {
    const Val amplitude = F0 / (2 * a * w);
    yp_t = amplitude * t * math_fn("sin", wt);
    yp_0 = 0.0;
    dyp_0 = 0.0;
    range_left = !kept_value(amplitude, VQ_TRY(is_true(F0 == 0)));
  } else {
    // c - a w^2 from the exact inputs, rounded once: near resonance its
    // float keeps only the digits c and a w^2 do not share.
    const Val exact_re = C - A * W * W;
    const Val re_value = float_value(exact_re), im_value = b * w;
    const double re = VQ_TRY(as_f64(VQ_TRY(re_value.result())));
    const double im = VQ_TRY(as_f64(VQ_TRY(im_value.result())));
    Val Zr, Zi;
    if (kept_value(re_value, VQ_TRY(is_true(exact_re == 0))) && kept_value(im_value, VQ_TRY(is_true(B == 0)))) {
      const Val Z = VQ_TRY(F0 / make_complex(re, im));
      Zr = real_part(Z);
      Zi = imag_part(Z);
    } else {
      // c - a w^2 or b w beyond or below the doubles: Z = F0/(re + i im)
      // from their exact values, each part rounded once.
      const Val size = exact_re * exact_re + B * W * B * W;
      Zr = VQ_TRY(float_value(exact_fraction(F0) * exact_re / size));
      Zi = VQ_TRY(float_value(-(exact_fraction(F0) * B * W) / size));
    }
    yp_t = Zr * math_fn("cos", wt) - Zi * math_fn("sin", wt);
    yp_0 = Zr;
    dyp_0 = -Zi * w;
    // A part of Z, or of its slope, that left the normal doubles keeps few
    // digits or none.
    range_left = !kept_value(Zr, VQ_TRY(is_true(F0 == 0)) || VQ_TRY(is_true(exact_re == 0))) ||
                 !kept_value(Zi, VQ_TRY(is_true(F0 == 0)) || VQ_TRY(is_true(B == 0))) ||
                 !kept_value(dyp_0, VQ_TRY(is_true(F0 == 0)) || VQ_TRY(is_true(B == 0)));
  }
  SolutionSizes sizes;
  Val y = range_left ? Val(0.0) : VQ_TRY(forced_ivp_solution(a, b, c, y0, v0, t, yp_t, yp_0, dyp_0, &sizes));
  // Near resonance the particular and homogeneous parts nearly cancel, and
  // next to a zero of the motion its phase's rounding moves it: the answer
  // is worked out again.
  const double phase = std::fabs(VQ_TRY(as_f64(wt.value())));
  sizes.phase = std::max(sizes.phase, phase);
  if (range_left || needs_exact(VQ_TRY(as_f64(y.value())), sizes)) {
    const WideForcing forcing{WideForcing::Kind::Cosine, {}, F0, w, resonant};
    if (const std::optional<double> wide = wide_forced(a, b, c, forcing, y0, v0, t)) y = wide_result(*wide);
  }
  y = VQ_TRY(finite_result(y));
  return result_dict({{"y", y}, {"resonant", make_bool(resonant)}});
}

// ---- Undamped resonance ----

PyResult undamped_resonance(PyValue m_, PyValue k_, PyValue F0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({m_, k_, F0_, t_}));
  const Val m = m_, k = k_, F0 = F0_, t = t_;
  if (VQ_TRY(is_true(m <= 0)) || VQ_TRY(is_true(k <= 0))) return py_value_error("needs m > 0 and k > 0");
  // k/m outside the moderate range is rooted from its exact value: its float
  // may have underflowed to 0 (m = 1e100, k = 1e-300), where w0 is 1e-200.
  const Val ratio = k / m;
  const bool moderate = moderate_magnitude(ratio);
  const Val w0 = VQ_TRY(moderate ? math_fn("sqrt", ratio) : exact_sqrt(exact_fraction(k) / exact_fraction(m)));
  const Val two_m_w0 = 2 * m * w0;
  Val y, envelope;
  // A product of sizes far apart leaves the doubles on the way (m w0 below
  // them, F0/(2 m w0) beyond them), and next to a zero of the sine the
  // rounding of w0 t moves it: the answer is then worked out again.
  bool exact = !moderate || !normal_float(two_m_w0);
  if (!exact) {
    const Val phase = VQ_TRY(oscillation_phase(exact_fraction(k) / exact_fraction(m), t, w0 * t));
    y = VQ_TRY(F0 / two_m_w0 * t * math_fn("sin", phase));
    // |F0| only: the envelope keeps the sign of t.
    envelope = VQ_TRY(abs_value(F0) * t / two_m_w0);
    const bool moving = !VQ_TRY(is_true(F0 == 0)) && !VQ_TRY(is_true(t == 0));
    exact = (moving && (!normal_float(F0) || !normal_float(t) || !normal_float(envelope) ||
                        !normal_float(abs_value(F0) * t) || !normal_float(F0 / two_m_w0))) ||
            loses_shown_digits(VQ_TRY(as_f64(y.value())), std::fabs(VQ_TRY(as_f64(envelope.value()))),
                               VQ_TRY(as_f64(VQ_TRY(abs_value(w0 * t).result()))));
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
PyResult steady_state_at_any_size(const Val& F0, const Val& exact_re, const Val& exact_im) {
  const Rational re = VQ_TRY(exact_re.result()).as_fraction(), im = VQ_TRY(exact_im.result()).as_fraction();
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
  const Val square = exact_re * exact_re + exact_im * exact_im;
  return result_dict({
      {"amplitude", finite_result(exact_sqrt(pow(exact_fraction(F0), 2) / square))},
      {"phase_lag", finite_result(std::atan2(scaled(im), scaled(re)))},
      {"gain", finite_result(exact_sqrt(1 / square))},
  });
}

PyResult steady_state_amplitude(PyValue a_, PyValue b_, PyValue c_, PyValue F0_, PyValue w_) {
  VQ_TRY(require_finite_inputs({a_, b_, c_, F0_, w_}));
  const Val a = a_, b = b_, c = c_, F0 = F0_, w = w_;
  for (const Val* v : {&a, &b, &c, &w}) {
    if (VQ_TRY(is_true(*v <= 0))) return py_value_error("needs a, b, c > 0 (damped oscillator) and w > 0");
  }
  // c - a w^2 from the exact inputs, rounded once: near resonance its float
  // keeps only the digits c and a w^2 do not share.
  const Val exact_re = exact_fraction(c) - exact_fraction(a) * exact_fraction(w) * exact_fraction(w);
  const Val re = float_value(exact_re);
  const Val im = b * w;
  const Val D = VQ_TRY(hypot_value(re, im));
  // A part or a modulus that left the doubles (b w below them, a w^2 beyond)
  // keeps none of the digits its exact value has.
  if (!normal_float(im) || !normal_float(D) || !(normal_float(re) || VQ_TRY(is_true(exact_re == 0))))
    return steady_state_at_any_size(F0, exact_re, exact_fraction(b) * exact_fraction(w));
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
  // k/m outside the moderate range is rooted from its exact value: its float
  // may have underflowed to 0 (m = 1e300, k = 1e-300), where omega is 1e-300.
  const Val ratio = k / m;
  const Val omega = VQ_TRY(moderate_magnitude(ratio) ? math_fn("sqrt", ratio)
                                                     : exact_sqrt(exact_fraction(k) / exact_fraction(m)));
  // A frequency below the doubles has a period and amplitude beyond them.
  if (VQ_TRY(is_true(omega == 0))) return not_finite_error();
  const Val wt = VQ_TRY(oscillation_phase(exact_fraction(k) / exact_fraction(m), t, omega * t));
  const Val v_over_w = v0 / omega;
  Val x = VQ_TRY(x0 * math_fn("cos", wt) + v_over_w * math_fn("sin", wt));
  // Next to a zero of the motion the two terms nearly cancel and the
  // rounding of w t moves it: the answer is worked out again.
  const double amplitude = VQ_TRY(as_f64(VQ_TRY((abs_value(x0) + abs_value(v_over_w)).result())));
  const double turned = VQ_TRY(as_f64(VQ_TRY(abs_value(omega * t).result())));
  if (loses_shown_digits(VQ_TRY(as_f64(x.value())), amplitude, turned)) {
    if (const std::optional<double> wide = wide_harmonic(m, k, x0, v0, t)) x = wide_result(*wide);
  }
  return result_dict({
      {"x", finite_result(x)},
      {"amplitude", finite_result(hypot_value(x0, v_over_w))},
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
  const Val no_peak = result_dict(
      {{"omega_r", 0.0}, {"amplitude_max", finite_result(abs_value(F0) / k)}, {"has_peak", make_bool(false)}});
  // With m^2, k/m or c^2 outside the moderate range the float radicands
  // divide by an m^2 that underflowed to 0 or lose their digits, and next to
  // c^2 = 2mk the float k/m - c^2/(2m^2) keeps only the digits its terms do
  // not share, while the peak test may fall on either side: the case and the
  // roots then come from the exact radicands, k/m - c^2/(2m^2) and
  // c^2 (k/m - c^2/(4m^2)), which keep them.
  const Val wr2 = k / m - c * c / (2 * m * m);
  if (!moderate_magnitude(m * m) || !moderate_magnitude(k / m) || !moderate_magnitude(c * c) ||
      VQ_TRY(is_true(abs_value(wr2) < (k / m) / 2))) {
    const Val Fm = exact_fraction(m), Fc = exact_fraction(c), Fk = exact_fraction(k);
    const Val exact_wr2 = Fk / Fm - Fc * Fc / (2 * Fm * Fm);
    if (VQ_TRY(is_true(exact_wr2 <= 0))) return no_peak.result();
    const Val peak_square = Fc * Fc * (Fk / Fm - Fc * Fc / (4 * Fm * Fm));
    const Val peak_scale = exact_sqrt(peak_square);
    // A denominator that is not a normal double keeps few digits or none
    // (a subnormal c): the quotient is then rooted from its exact square.
    const Val amplitude = normal_float(peak_scale) ? abs_value(F0) / peak_scale
                                                   : exact_sqrt(pow(exact_fraction(F0), 2) / peak_square);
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
  if (VQ_TRY(is_true(xb <= xa))) return py_value_error("needs xa < xb");
  const ParticularPair particular = bvp_particular(p_, q_, r_);
  const Val L = xb - xa;
  SolutionSizes s1, s2, sh;
  const Val u1 = VQ_TRY(second_order_solution(1, p, q, 1.0, 0.0, L, &s1));
  const Val u2 = VQ_TRY(second_order_solution(1, p, q, 0.0, 1.0, L, &s2));
  // u2(L) = 0 is the eigenvalue case: the boundary values cannot fix B. u2
  // is measured against |u1| + L and against its own size away from a zero
  // (e^(alpha L) min(L, 1/w), its terms), so that an interval far shorter or
  // longer than 1, where u2 is about L, is not taken for one.
  const double u2_size = std::fabs(VQ_TRY(as_f64(u2.value())));
  if (VQ_TRY(is_true(abs_value(u2) <= 1e-12 * (abs_value(u1) + L))) && std::isfinite(u2_size) &&
      u2_size <= 1e-12 * s2.terms) {
    return py_value_error("the boundary value problem has no unique solution (an eigenvalue case)");
  }
  const Val A = VQ_TRY(ya - call_at(particular.yp, xa));
  const Val far = VQ_TRY(yb - call_at(particular.yp, xb));
  const Val B = VQ_TRY((far - A * u1) / u2);
  if (!VQ_TRY(is_true(xa <= x))) return py_value_error("x must lie in [xa, xb]");
  const Val h = VQ_TRY(second_order_solution(1, p, q, A, B, x - xa, &sh));
  if (VQ_TRY(is_true(xb < x))) return py_value_error("x must lie in [xa, xb]");
  const Val yp_x = call_at(particular.yp, x);
  Val y = VQ_TRY(cancellation_guard(yp_x + h, {yp_x, h}));
  Val slope_a = VQ_TRY(B + call_at(particular.dyp, xa));
  // Next to an eigenvalue u2(L) is a small value its rounding reaches (and
  // that of L = xb - xa, which moves its phase as far as the ends are from
  // 0), and B carries it; the answer is worked out again, as it is where the
  // parts of y or of the slope nearly cancel.
  const auto size = [](const Val& v) -> PyResultOf<double> { return std::fabs(VQ_TRY(as_f64(VQ_TRY(v.result())))); };
  const double length = VQ_TRY(size(L));
  const double stretch = std::max(1.0, std::max(VQ_TRY(size(xa)), VQ_TRY(size(xb))) / length);
  const bool lost =
      s1.range_left || s2.range_left || sh.range_left ||
      loses_shown_digits(VQ_TRY(size(u2)), s2.terms, s2.phase * stretch) ||
      loses_shown_digits(VQ_TRY(size(u1)), s1.terms, s1.phase * stretch) ||
      loses_shown_digits(VQ_TRY(size(far - A * u1)), VQ_TRY(size(far)) + VQ_TRY(size(A * u1)), 0.0) ||
      loses_shown_digits(VQ_TRY(size(y)), VQ_TRY(size(yp_x)) + sh.terms, sh.phase * stretch) ||
      loses_shown_digits(VQ_TRY(size(slope_a)), VQ_TRY(size(B)) + VQ_TRY(size(call_at(particular.dyp, xa))), 0.0);
  if (lost) {
    if (const std::optional<WideBoundaryValue> wide = wide_boundary_value(p, q, r_, xa, xb, ya, yb, x)) {
      y = wide_result(wide->y);
      slope_a = wide_result(wide->slope_a);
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
