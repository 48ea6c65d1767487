// Forced equations and oscillators of the second-order family: polynomial
// and exponential forcing by undetermined coefficients, the sinusoidally
// forced initial value problem, undamped and practical resonance, the steady
// state of a damped oscillator, simple harmonic motion and the two-point
// boundary value problem. Every value is computed with the runtime's
// operations in the order the formulas are written, because the reported
// digits depend on it; discrete cases (a characteristic root, a resonance) are
// decided on the exact rational values of the float inputs.
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "subject.h"
#include "procedures/toolkit.h"
#include "procedures.h"
#include "procedures/second_order/kernel.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "numeric/pymath.h"

namespace vq {
namespace {

PyValue int_value(int64_t n) { return PyValue::from_int(n); }
PyValue float_value(double x) { return PyValue::from_float(x); }

// Fraction(x) of one number: a float by the exact ratio of its double.
PyResult exact_fraction(const PyValue& x) {
  PyValue args[1] = {x};
  return make_fraction(PyArgs(args, 1));
}

// A procedure's result dict with str keys, in the order given.
PyValue result_dict(std::vector<std::pair<std::string_view, PyValue>> entries) {
  std::vector<std::pair<PyValue, PyValue>> items;
  items.reserve(entries.size());
  for (auto& [name, value] : entries) items.emplace_back(make_str(name), std::move(value));
  return make_dict(std::move(items));
}

// ---- Polynomial forcing ----

PyResult undetermined_coefficients_polynomial(PyValue a, PyValue b, PyValue c, PyValue p, PyValue y0, PyValue v0,
                                              PyValue t) {
  VQ_TRY(require_finite_inputs(make_tuple({a, b, c, y0, v0, t})));
  if (py_eq(a, int_value(0))) return py_value_error("a must not be 0");
  if (py_eq(c, int_value(0))) return py_value_error("c must not be 0 (integrate once: the equation is first order in y')");
  std::vector<PyValue> coeffs = VQ_TRY(iter_values(p));
  const int64_t n = static_cast<int64_t>(coeffs.size());
  if (!(1 <= n && n <= 5)) {
    return py_value_error("the forcing polynomial has degree at most 4 (1 to 5 coefficients p0, p1, ...)");
  }
  const int64_t d = n - 1;
  // Two zero entries past q_d stand for q_{d+1} = q_{d+2} = 0 in the first passes.
  std::vector<PyValue> q(static_cast<size_t>(d + 3), float_value(0.0));
  // Powers of t are matched from the top, so each q_k needs only the two above it.
  for (int64_t k = d; k >= 0; --k) {
    const size_t i = static_cast<size_t>(k);
    PyValue b_term = VQ_TRY(py_mul(VQ_TRY(py_mul(b, int_value(k + 1))), q[i + 1]));
    PyValue left = VQ_TRY(py_sub(coeffs[i], b_term));
    PyValue a_factor = VQ_TRY(py_mul(VQ_TRY(py_mul(a, int_value(k + 2))), int_value(k + 1)));
    PyValue a_term = VQ_TRY(py_mul(a_factor, q[i + 2]));
    PyValue numerator = VQ_TRY(py_sub(left, a_term));
    q[i] = VQ_TRY(py_truediv(numerator, c));
  }
  q.resize(static_cast<size_t>(d + 1));
  PyValue yp_t = int_value(0);
  for (int64_t k = 0; k <= d; ++k) {
    PyValue term = VQ_TRY(py_mul(q[static_cast<size_t>(k)], VQ_TRY(py_pow(t, int_value(k)))));
    yp_t = VQ_TRY(py_add(yp_t, term));
  }
  PyValue yp_0 = q[0];
  PyValue dyp_0 = d >= 1 ? q[1] : float_value(0.0);
  PyValue y = VQ_TRY(forced_ivp_solution(a, b, c, y0, v0, t, yp_t, yp_0, dyp_0));
  y = VQ_TRY(finite_result(y));
  std::vector<PyValue> particular;
  particular.reserve(q.size());
  for (const PyValue& qk : q) particular.push_back(VQ_TRY(finite_result(qk)));
  return result_dict({{"y", std::move(y)}, {"particular", make_list(std::move(particular))}});
}

// ---- Exponential forcing ----

PyResult undetermined_coefficients_exponential(PyValue a, PyValue b, PyValue c, PyValue F, PyValue s, PyValue y0,
                                               PyValue v0, PyValue t) {
  VQ_TRY(require_finite_inputs(make_tuple({a, b, c, F, s, y0, v0, t})));
  if (py_eq(a, int_value(0))) return py_value_error("a must not be 0");
  // Whether s is a characteristic root is decided on the exact values of the
  // floats: a tolerance would call near-roots roots and give a wrong A.
  PyValue A_ = VQ_TRY(exact_fraction(a));
  PyValue B_ = VQ_TRY(exact_fraction(b));
  PyValue C_ = VQ_TRY(exact_fraction(c));
  PyValue S_ = VQ_TRY(exact_fraction(s));
  PyValue P = VQ_TRY(py_add(VQ_TRY(py_add(VQ_TRY(py_mul(VQ_TRY(py_mul(A_, S_)), S_)), VQ_TRY(py_mul(B_, S_)))), C_));
  PyValue dP = VQ_TRY(py_add(VQ_TRY(py_mul(VQ_TRY(py_mul(int_value(2), A_)), S_)), B_));
  int64_t m;
  PyValue coef;
  if (!py_eq(P, int_value(0))) {
    m = 0;
    coef = VQ_TRY(py_truediv(F, VQ_TRY(to_float(P))));
  } else if (!py_eq(dP, int_value(0))) {
    m = 1;
    coef = VQ_TRY(py_truediv(F, VQ_TRY(to_float(dP))));
  } else {
    m = 2;
    coef = VQ_TRY(py_truediv(F, VQ_TRY(py_mul(int_value(2), a))));
  }
  PyValue E = VQ_TRY(checked_exp(VQ_TRY(py_mul(s, t))));
  PyValue yp_t = VQ_TRY(py_mul(VQ_TRY(py_mul(coef, VQ_TRY(py_pow(t, int_value(m))))), E));
  PyValue yp_0, dyp_0;
  if (m == 0) {
    yp_0 = coef;
    dyp_0 = VQ_TRY(py_mul(coef, s));
  } else if (m == 1) {
    yp_0 = float_value(0.0);
    dyp_0 = coef;
  } else {
    yp_0 = float_value(0.0);
    dyp_0 = float_value(0.0);
  }
  PyValue y = VQ_TRY(forced_ivp_solution(a, b, c, y0, v0, t, yp_t, yp_0, dyp_0));
  y = VQ_TRY(finite_result(y));
  coef = VQ_TRY(finite_result(coef));
  return result_dict({{"y", std::move(y)}, {"A", std::move(coef)}, {"resonance_multiplicity", int_value(m)}});
}

// ---- Sinusoidal forcing ----

PyResult forced_oscillator_ivp(PyValue a, PyValue b, PyValue c, PyValue F0, PyValue w, PyValue y0, PyValue v0,
                               PyValue t) {
  VQ_TRY(require_finite_inputs(make_tuple({a, b, c, F0, w, y0, v0, t})));
  if (py_eq(a, int_value(0)) || VQ_TRY(py_le(w, int_value(0)))) return py_value_error("needs a != 0 and w > 0");
  // Resonance is decided exactly: b must be exactly 0 and c must match a w^2
  // to about 2e-13 relative. Near that border the complex amplitude is huge
  // and the cancellation guard refuses it, so the secular formula takes over
  // exactly where the ordinary one stops being computable.
  PyValue A_ = VQ_TRY(exact_fraction(a));
  PyValue B_ = VQ_TRY(exact_fraction(b));
  PyValue C_ = VQ_TRY(exact_fraction(c));
  PyValue W_ = VQ_TRY(exact_fraction(w));
  bool resonant = false;
  if (py_eq(B_, int_value(0))) {
    PyValue aw2 = VQ_TRY(py_mul(VQ_TRY(py_mul(A_, W_)), W_));
    PyValue detuning = VQ_TRY(py_abs(VQ_TRY(py_sub(C_, aw2))));
    PyValue args[2] = {int_value(1), VQ_TRY(py_pow(int_value(10), int_value(13)))};
    PyValue factor = VQ_TRY(make_fraction(PyArgs(args, 2)));
    PyValue scale = VQ_TRY(py_add(VQ_TRY(py_abs(C_)), VQ_TRY(py_abs(aw2))));
    resonant = VQ_TRY(py_le(detuning, VQ_TRY(py_mul(factor, scale))));
  }
  PyValue wt = VQ_TRY(oscillation_phase(Val(W_) * Val(W_), t, py_mul(w, t)));
  PyValue yp_t, yp_0, dyp_0;
  if (resonant) {
    PyValue amplitude = VQ_TRY(py_truediv(F0, VQ_TRY(py_mul(VQ_TRY(py_mul(int_value(2), a)), w))));
    yp_t = VQ_TRY(py_mul(VQ_TRY(py_mul(amplitude, t)), VQ_TRY(math_call("sin", wt))));
    yp_0 = float_value(0.0);
    dyp_0 = float_value(0.0);
  } else {
    // The divisor is built from the float inputs, not their fractions.
    PyValue re = VQ_TRY(py_sub(c, VQ_TRY(py_mul(VQ_TRY(py_mul(a, w)), w))));
    PyValue im = VQ_TRY(py_mul(b, w));
    PyValue divisor = make_complex(VQ_TRY(as_f64(re)), VQ_TRY(as_f64(im)));
    PyValue Z = VQ_TRY(py_truediv(F0, divisor));
    PyValue Zr = VQ_TRY(get_real(Z));
    PyValue Zi = VQ_TRY(get_imag(Z));
    PyValue cos_part = VQ_TRY(py_mul(Zr, VQ_TRY(math_call("cos", wt))));
    PyValue sin_part = VQ_TRY(py_mul(Zi, VQ_TRY(math_call("sin", wt))));
    yp_t = VQ_TRY(py_sub(cos_part, sin_part));
    yp_0 = Zr;
    dyp_0 = VQ_TRY(py_mul(VQ_TRY(py_neg(Zi)), w));
  }
  PyValue y = VQ_TRY(forced_ivp_solution(a, b, c, y0, v0, t, yp_t, yp_0, dyp_0));
  y = VQ_TRY(finite_result(y));
  return result_dict({{"y", std::move(y)}, {"resonant", make_bool(resonant)}});
}

// ---- Undamped resonance ----

PyResult undamped_resonance(PyValue m, PyValue k, PyValue F0, PyValue t) {
  VQ_TRY(require_finite_inputs(make_tuple({m, k, F0, t})));
  if (VQ_TRY(py_le(m, int_value(0))) || VQ_TRY(py_le(k, int_value(0)))) {
    return py_value_error("needs m > 0 and k > 0");
  }
  PyValue w0 = VQ_TRY(math_call("sqrt", VQ_TRY(py_truediv(k, m))));
  PyValue two_m_w0 = VQ_TRY(py_mul(VQ_TRY(py_mul(int_value(2), m)), w0));
  PyValue phase = VQ_TRY(oscillation_phase(Val(VQ_TRY(exact_fraction(k))) / Val(VQ_TRY(exact_fraction(m))), t, py_mul(w0, t)));
  PyValue y = VQ_TRY(py_mul(VQ_TRY(py_mul(VQ_TRY(py_truediv(F0, two_m_w0)), t)), VQ_TRY(math_call("sin", phase))));
  y = VQ_TRY(finite_result(y));
  // |F0| only: the envelope keeps the sign of t.
  PyValue envelope = VQ_TRY(py_truediv(VQ_TRY(py_mul(VQ_TRY(py_abs(F0)), t)), two_m_w0));
  envelope = VQ_TRY(finite_result(envelope));
  PyValue omega0 = VQ_TRY(finite_result(w0));
  return result_dict({{"y", std::move(y)}, {"envelope", std::move(envelope)}, {"omega0", std::move(omega0)}});
}

// ---- Steady state ----

PyResult steady_state_amplitude(PyValue a, PyValue b, PyValue c, PyValue F0, PyValue w) {
  VQ_TRY(require_finite_inputs(make_tuple({a, b, c, F0, w})));
  for (const PyValue* v : {&a, &b, &c, &w}) {
    if (VQ_TRY(py_le(*v, int_value(0)))) return py_value_error("needs a, b, c > 0 (damped oscillator) and w > 0");
  }
  PyValue re = VQ_TRY(py_sub(c, VQ_TRY(py_mul(VQ_TRY(py_mul(a, w)), w))));
  PyValue im = VQ_TRY(py_mul(b, w));
  PyValue D = VQ_TRY(math_hypot(re, im));
  PyValue amplitude = VQ_TRY(finite_result(VQ_TRY(py_truediv(VQ_TRY(py_abs(F0)), D))));
  PyValue phase_lag = VQ_TRY(finite_result(VQ_TRY(value_atan2(im, re))));
  PyValue gain = VQ_TRY(finite_result(VQ_TRY(py_truediv(int_value(1), D))));
  return result_dict({{"amplitude", std::move(amplitude)}, {"phase_lag", std::move(phase_lag)}, {"gain", std::move(gain)}});
}

// ---- Simple harmonic motion ----

PyResult simple_harmonic_motion(PyValue m, PyValue k, PyValue x0, PyValue v0, PyValue t) {
  VQ_TRY(require_finite_inputs(make_tuple({m, k, x0, v0, t})));
  if (VQ_TRY(py_le(m, int_value(0))) || VQ_TRY(py_le(k, int_value(0)))) {
    return py_value_error("needs m > 0 and k > 0");
  }
  PyValue omega = VQ_TRY(math_call("sqrt", VQ_TRY(py_truediv(k, m))));
  PyValue wt = VQ_TRY(oscillation_phase(Val(VQ_TRY(exact_fraction(k))) / Val(VQ_TRY(exact_fraction(m))), t, py_mul(omega, t)));
  PyValue cos_part = VQ_TRY(py_mul(x0, VQ_TRY(math_call("cos", wt))));
  PyValue v_over_w = VQ_TRY(py_truediv(v0, omega));
  PyValue sin_part = VQ_TRY(py_mul(v_over_w, VQ_TRY(math_call("sin", wt))));
  PyValue x = VQ_TRY(finite_result(VQ_TRY(py_add(cos_part, sin_part))));
  PyValue amplitude = VQ_TRY(finite_result(VQ_TRY(math_hypot(x0, v_over_w))));
  PyValue omega_out = VQ_TRY(finite_result(omega));
  PyValue two_pi = VQ_TRY(py_mul(int_value(2), float_value(3.141592653589793)));
  PyValue period = VQ_TRY(finite_result(VQ_TRY(py_truediv(two_pi, omega))));
  return result_dict({{"x", std::move(x)},
                      {"amplitude", std::move(amplitude)},
                      {"omega", std::move(omega_out)},
                      {"period", std::move(period)}});
}

// ---- Practical resonance ----

PyResult practical_resonance(PyValue m, PyValue c, PyValue k, PyValue F0) {
  VQ_TRY(require_finite_inputs(make_tuple({m, c, k, F0})));
  for (const PyValue* v : {&m, &c, &k}) {
    if (VQ_TRY(py_le(*v, int_value(0)))) return py_value_error("needs m, c, k > 0");
  }
  PyValue k_over_m = VQ_TRY(py_truediv(k, m));
  PyValue c2 = VQ_TRY(py_mul(c, c));
  PyValue two_m2 = VQ_TRY(py_mul(VQ_TRY(py_mul(int_value(2), m)), m));
  PyValue wr2 = VQ_TRY(py_sub(k_over_m, VQ_TRY(py_truediv(c2, two_m2))));
  // The peak test uses the computed w_r^2: at w_r^2 = 0 both branches give
  // |F0|/k, so the border case cannot jump.
  if (VQ_TRY(py_le(wr2, int_value(0)))) {
    PyValue amplitude = VQ_TRY(finite_result(VQ_TRY(py_truediv(VQ_TRY(py_abs(F0)), k))));
    return result_dict({{"omega_r", float_value(0.0)}, {"amplitude_max", std::move(amplitude)}, {"has_peak", make_bool(false)}});
  }
  PyValue omega_r = VQ_TRY(finite_result(VQ_TRY(math_call("sqrt", wr2))));
  PyValue abs_f0 = VQ_TRY(py_abs(F0));
  PyValue k_over_m2 = VQ_TRY(py_truediv(k, m));
  PyValue c2b = VQ_TRY(py_mul(c, c));
  PyValue four_m2 = VQ_TRY(py_mul(VQ_TRY(py_mul(int_value(4), m)), m));
  PyValue radicand = VQ_TRY(py_sub(k_over_m2, VQ_TRY(py_truediv(c2b, four_m2))));
  PyValue denominator = VQ_TRY(py_mul(c, VQ_TRY(math_call("sqrt", radicand))));
  PyValue amplitude = VQ_TRY(finite_result(VQ_TRY(py_truediv(abs_f0, denominator))));
  return result_dict({{"omega_r", std::move(omega_r)}, {"amplitude_max", std::move(amplitude)}, {"has_peak", make_bool(true)}});
}

// ---- Boundary value problem ----

// A particular solution of y'' + p y' + q y = r and its derivative, as two
// function values of the point s, chosen by which coefficients vanish.
struct ParticularPair {
  PyValue yp;
  PyValue dyp;
};

ParticularPair bvp_particular(const PyValue& p, const PyValue& q, const PyValue& r) {
  // held[0] / held[1], not reading s: yp of a constant solution r/q and dyp of r s / p.
  auto quotient = [](PyValue num, PyValue den) {
    return make_function([num, den](PyArgs) -> PyResult { return py_truediv(num, den); });
  };
  if (!py_eq(q, int_value(0))) {
    return {quotient(r, q), make_function([](PyArgs) -> PyResult { return make_float(0.0); })};
  }
  if (!py_eq(p, int_value(0))) {
    PyValue yp = make_function([r, p](PyArgs args) -> PyResult {
      if (args.empty()) return py_type_error("missing argument s");
      return py_truediv(VQ_TRY(py_mul(r, args[0])), p);
    });
    return {std::move(yp), quotient(r, p)};
  }
  PyValue yp = make_function([r](PyArgs args) -> PyResult {
    if (args.empty()) return py_type_error("missing argument s");
    return py_truediv(VQ_TRY(py_mul(VQ_TRY(py_mul(r, args[0])), args[0])), make_int(2));
  });
  PyValue dyp = make_function([r](PyArgs args) -> PyResult {
    if (args.empty()) return py_type_error("missing argument s");
    return py_mul(r, args[0]);
  });
  return {std::move(yp), std::move(dyp)};
}

PyResult call_at(const PyValue& f, const PyValue& s) {
  PyValue args[1] = {s};
  return call_value(f, PyArgs(args, 1));
}

PyResult boundary_value_problem(PyValue p, PyValue q, PyValue r, PyValue xa, PyValue xb, PyValue ya, PyValue yb,
                                PyValue x) {
  VQ_TRY(require_finite_inputs(make_tuple({p, q, r, xa, xb, ya, yb, x})));
  if (VQ_TRY(py_le(xb, xa))) return py_value_error("needs xa < xb");
  ParticularPair particular = bvp_particular(p, q, r);
  PyValue L = VQ_TRY(py_sub(xb, xa));
  PyValue u1 = VQ_TRY(second_order_solution(int_value(1), p, q, float_value(1.0), float_value(0.0), L));
  PyValue u2 = VQ_TRY(second_order_solution(int_value(1), p, q, float_value(0.0), float_value(1.0), L));
  // u2(L) = 0 is the eigenvalue case: the boundary values cannot fix B.
  PyValue abs_u2 = VQ_TRY(py_abs(u2));
  PyValue scale = VQ_TRY(py_add(VQ_TRY(py_abs(u1)), L));
  if (VQ_TRY(py_le(abs_u2, VQ_TRY(py_mul(float_value(1e-12), scale))))) {
    return py_value_error("the boundary value problem has no unique solution (an eigenvalue case)");
  }
  PyValue A = VQ_TRY(py_sub(ya, VQ_TRY(call_at(particular.yp, xa))));
  PyValue right = VQ_TRY(py_sub(yb, VQ_TRY(call_at(particular.yp, xb))));
  PyValue B = VQ_TRY(py_truediv(VQ_TRY(py_sub(right, VQ_TRY(py_mul(A, u1)))), u2));
  if (!VQ_TRY(py_le(xa, x))) return py_value_error("x must lie in [xa, xb]");
  PyValue h = VQ_TRY(second_order_solution(int_value(1), p, q, A, B, VQ_TRY(py_sub(x, xa))));
  if (VQ_TRY(py_lt(xb, x))) return py_value_error("x must lie in [xa, xb]");
  PyValue y = VQ_TRY(py_add(VQ_TRY(call_at(particular.yp, x)), h));
  PyValue terms = make_tuple({VQ_TRY(call_at(particular.yp, x)), h});
  y = VQ_TRY(finite_result(VQ_TRY(cancellation_guard(y, terms))));
  PyValue slope_a = VQ_TRY(finite_result(VQ_TRY(py_add(B, VQ_TRY(call_at(particular.dyp, xa))))));
  return result_dict({{"y", std::move(y)}, {"slope_a", std::move(slope_a)}});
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
