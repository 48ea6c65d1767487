/*
 * Runs each forced-equation, oscillator and boundary-value capability through solve with fixed
 * inputs and compares the answer with figures written down beforehand. Small builders turn
 * positional numbers into named inputs, solve takes these with a capability key and the shared
 * model engine, and the returned values are flattened to JSON text so that one string comparison
 * covers their names, order and digits. A table holds the ordinary rows and the refusals. Separate
 * tests take what a table row cannot express: a tolerance against a closed form, one vector
 * written in several ways, and the request for a missing input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "base/json.h"
#include "subject.h"

namespace vq {
namespace second_order_forced_test {

// Feeds the row with an infinite initial value, which must be refused before it can turn into an
// infinite or undefined answer.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The items are appended in the order written, and a repeated name would be appended twice rather
// than replace the first. The value type is InputValue instead of double because a forcing
// polynomial arrives as text or as a JSON list.
GivenInputs given(std::initializer_list<std::pair<const char*, InputValue>> items) {
  GivenInputs in;
  for (const auto& [name, value] : items) in.emplace_back(name, value);
  return in;
}

// The values of an answer as one JSON object: output name -> value.
std::string values_text(const Outcome& o) {
  // Members keep the order of o.values, so an expected text also fixes the order of the outputs.
  // An answer without values gives {}, which is what the refused rows compare with.
  JsonObject members;
  for (const AnswerValue& v : o.values) members.push_back({v.name, v.value});
  return json_write(JsonValue(std::move(members))).text;
}

// Only the value is taken from the parse result, so the text handed in has to be valid JSON.
JsonValue json_of(const char* text) { return json_parse(text).value; }

GivenInputs polynomial(double a, double b, double c, InputValue p, double y0, double v0, double t) {
  return given({{"a", a}, {"b", b}, {"c", c}, {"p", std::move(p)}, {"y0", y0}, {"v0", v0}, {"t", t}});
}
// Inputs for the forcing F e^(st). With P(s) = a s^2 + b s + c, the amplitude A is F/P(s) off the
// roots, F/P'(s) at a simple root and F/(2a) at a double one. For 1, 3, 2 with F = 4 and s = 3,
// P(3) = 9 + 9 + 2 = 20 and A = 0.2. With F = 1 and s = -1, P is 0 and P' = -2 + 3 = 1, so A = 1
// and the multiplicity is 1.
GivenInputs exponential(double a, double b, double c, double F, double s, double y0, double v0, double t) {
  return given({{"a", a}, {"b", b}, {"c", c}, {"F", F}, {"s", s}, {"y0", y0}, {"v0", v0}, {"t", t}});
}
// Inputs for the forcing F0 cos(w t). The resonant flag needs b = 0 and a w^2 equal to c, with no
// tolerance: 1 * 2^2 = 4 is resonant for c = 4, while a = 2 gives 8 and is not. The resonant row
// follows y = F0 t sin(w t) / (2 a w), here 3/4 sin 6 = -0.2096.
GivenInputs forced(double a, double b, double c, double F0, double w, double y0, double v0, double t) {
  return given({{"a", a}, {"b", b}, {"c", c}, {"F0", F0}, {"w", w}, {"y0", y0}, {"v0", v0}, {"t", t}});
}
GivenInputs undamped(double m, double k, double F0, double t) {
  return given({{"m", m}, {"k", k}, {"F0", F0}, {"t", t}});
}
// Neither t nor initial values are passed, since the steady motion no longer depends on them. The
// gain is 1 / sqrt((c - a w^2)^2 + (b w)^2) and the amplitude |F0| times that. For 1, 0.5, 4, 2,
// 1.5 the two terms are 1.75 and 0.75, the root 1.9039, the gain 0.5252 and the amplitude 1.0505.
// The lag is the angle of the point (1.75, 0.75), 0.4049.
GivenInputs steady(double a, double b, double c, double F0, double w) {
  return given({{"a", a}, {"b", b}, {"c", c}, {"F0", F0}, {"w", w}});
}
// The amplitude is sqrt(x0^2 + (v0/omega)^2), which is why a vanishing omega matters. For m = 0.5,
// k = 8, x0 = 0.1 and v0 = 1, omega is 4 and the amplitude sqrt(0.01 + 0.0625) = 0.2693.
GivenInputs harmonic(double m, double k, double x0, double v0, double t) {
  return given({{"m", m}, {"k", k}, {"x0", x0}, {"v0", v0}, {"t", t}});
}
// Damping comes before stiffness here, while undamped and harmonic take m and then k. A peak
// exists where w_r^2 = k/m - c^2/(2 m^2) is positive: for 1, 0.4, 4 it is 4 - 0.08 = 3.92 and
// omega_r is 1.9799. With c = 3 it is 4 - 4.5 = -0.5, so omega_r is reported as 0 and the largest
// amplitude is the static F0/k = 2/4.
GivenInputs peak(double m, double c, double k, double F0) { return given({{"m", m}, {"c", c}, {"k", k}, {"F0", F0}}); }
// Inputs of y'' + p y' + q y = r with y(xa) = ya and y(xb) = yb, evaluated at x. For p = q = 0 and
// r = 2 on [0, 1] with end values 0 and 1, y = x^2, hence 0.25 at x = 0.5 and a slope of 0 at xa.
GivenInputs bvp(double p, double q, double r, double xa, double xb, double ya, double yb, double x) {
  return given({{"p", p}, {"q", q}, {"r", r}, {"xa", xa}, {"xb", xb}, {"ya", ya}, {"yb", yb}, {"x", x}});
}

constexpr const char* kCancelled = "the result is lost to cancellation between large terms (ill-conditioned inputs)";

// One row, filled by position, so reordering the fields would silently shift strings of the same
// type in the whole table.
struct Case {
  // Used twice: as the capability solve is asked for, and to look up the display name that starts
  // a refusal message.
  const char* key;
  GivenInputs in;
  std::optional<double> value;  // the main value of a SOLVED answer
  std::string values;           // SOLVED: the values as JSON; INVALID_INPUT: the message after the name
  const char* label;
  // Stays last so that a solved row can leave it out; a refused row has to spell out its outcome.
  const char* outcome = "SOLVED";
};

// The worked examples, the exact case decisions and the refusals of the
// forced and oscillator capabilities, each through solve on the carried model.
TEST(SecondOrderForced, AnswersThroughSolve) {
  // On [0, 1] with p = 0, sin(pi x) solves the homogeneous equation and vanishes at both ends, so
  // no multiple of it can reach the end value 1. No double equals pi^2, so the row also expects
  // the refusal for a q that is an eigenvalue only up to rounding.
  const double pi_squared = 9.869604401089358;
  // The rows are grouped by capability: solved figures first, then edge cases, and refusals mostly
  // at the end. Where two conditions fail at once, the expected message records which check wins,
  // as for a = -0.0 with other wrong inputs, so reordering checks in a procedure can break a row.
  // Expected values carry 12 significant digits.
  const Case cases[] = {
      // Polynomial forcing.
      {"undetermined_coefficients_polynomial", polynomial(1, 0, 4, std::string("0, 8"), 1, 0, 0.5), 0.69883132106,
       R"({"y":0.69883132106,"particular":[0.0,2.0]})", "worked example, 1 + cos 1 - sin 1"},
      {"undetermined_coefficients_polynomial", polynomial(1, 3, 2, std::string("1.0, 0.0, 4.0"), 0, 0, 1),
       0.392087954312, R"({"y":0.392087954312,"particular":[7.5,-6.0,2.0]})", "quadratic forcing from the top"},
      {"undetermined_coefficients_polynomial", polynomial(1, 3, 2, json_of("[1, 0, 0]"), 0, 0, 1), 0.199788200447,
       R"({"y":0.199788200447,"particular":[0.5,0.0,0.0]})", "trailing zero coefficients keep their entries"},
      {"undetermined_coefficients_polynomial", polynomial(1, 3, 2, std::string("[6]"), 3, 0, 1), 3.0,
       R"({"y":3.0,"particular":[3.0]})", "constant forcing from its own equilibrium"},
      {"undetermined_coefficients_polynomial", polynomial(1, 3, 0, std::string("1, 0, 4"), 0, 0, 1), std::nullopt,
       "c must not be 0 (integrate once: the equation is first order in y')", "c = 0", "INVALID_INPUT"},
      {"undetermined_coefficients_polynomial", polynomial(-0.0, 3, 0, std::string("1"), 0, 0, 1), std::nullopt,
       "a must not be 0", "a = -0.0 is reported before c = 0", "INVALID_INPUT"},
      {"undetermined_coefficients_polynomial", polynomial(1, 3, 2, std::string("1"), kInf, 0, 1), std::nullopt,
       "every input must be a finite number", "infinite initial value", "INVALID_INPUT"},

      // Exponential forcing.
      {"undetermined_coefficients_exponential", exponential(1, 3, 2, 4, 3, 0, 0, 1), 3.75749617006,
       R"({"y":3.75749617006,"A":0.2,"resonance_multiplicity":0})", "s not a root"},
      {"undetermined_coefficients_exponential", exponential(1, 3, 2, 1, -1, 0, 0, 2), 0.153650922125,
       R"({"y":0.153650922125,"A":1.0,"resonance_multiplicity":1})", "simple root"},
      {"undetermined_coefficients_exponential", exponential(1, 2, 1, 1, -1, 0, 0, 1), 0.183939720586,
       R"({"y":0.183939720586,"A":0.5,"resonance_multiplicity":2})", "double root, e^-1 / 2"},
      {"undetermined_coefficients_exponential", exponential(2, -3, 1, 1, 0.5, 0, 0, 1), 0.490399844818,
       R"({"y":0.490399844818,"A":-1.0,"resonance_multiplicity":1})", "root 0.5 held exactly by the floats"},
      {"undetermined_coefficients_exponential", exponential(1, 3, 2, 0, 3, 1, 0, 1), 0.600423599106,
       R"({"y":0.600423599106,"A":0.0,"resonance_multiplicity":0})", "no forcing: the homogeneous solution"},
      {"undetermined_coefficients_exponential", exponential(1, -0.3, 0.02, 1, 0.1, 0, 0, 1), 0.571474827696,
       R"({"y":0.571474827696,"A":-10.0,"resonance_multiplicity":1})",
       "0.1 is a root as typed, though not of the doubles: A = 1/P'(0.1)"},
      {"undetermined_coefficients_exponential", exponential(1, -0.3, 0.02, 1, 0.1000000000000001, 0, 0, 1),
       0.571474827696, R"({"y":0.571474827696,"A":-1e+17,"resonance_multiplicity":0})",
       "1e-16 off the root: a huge A cancels, and the exact recompute keeps the digits"},
      {"undetermined_coefficients_exponential", exponential(1, 3, 2, 1, 1000, 0, 0, 1), std::nullopt,
       "the result overflows (exponent too large)", "e^(st) overflows", "INVALID_INPUT"},
      {"undetermined_coefficients_exponential", exponential(0, 3, 2, 1, 1, 0, 0, 1), std::nullopt, "a must not be 0",
       "a = 0", "INVALID_INPUT"},

      // Sinusoidal forcing.
      // Both phases long: 0.1 t of the forcing and sqrt(2) t of the free motion.
      {"forced_oscillator_ivp", forced(1, 0, 2, 1, 0.1, 0, 0, 1e10), 0.813747861658,
       R"({"y":0.813747861658,"resonant":false})", "long phases, of w = 0.1 as typed"},
      {"forced_oscillator_ivp", forced(1, 0, 4, 1, 2, 0, 0, 3), -0.209561623649,
       R"({"y":-0.209561623649,"resonant":true})", "structured example is resonant, 0.75 sin 6"},
      {"forced_oscillator_ivp", forced(1, 2, 5, 3, 2, 0, 0, 1), 0.329793794974,
       R"({"y":0.329793794974,"resonant":false})", "damped, Z = 3/(1 + 4i)"},
      {"forced_oscillator_ivp", forced(2, 0, 4, 1, 2, 0, 0, 3), -0.353208035986,
       R"({"y":-0.353208035986,"resonant":false})", "undamped off resonance"},
      {"forced_oscillator_ivp", forced(1, 0, 4 * (1 + 5e-14), 1, 2, 0, 0, 3), -0.209561623649,
       R"({"y":-0.209561623649,"resonant":false})",
       "detuning of 5e-14 is not resonant: its y is resonance's to these digits"},
      // Not resonant: the particular and homogeneous parts cancel, beyond the
      // guard in doubles, to the digits the exact recompute keeps.
      {"forced_oscillator_ivp", forced(1, 0, 4 * (1 + 1e-12), 1, 2, 0, 0, 3), -0.209561623648,
       R"({"y":-0.209561623648,"resonant":false})", "detuning 1e-12 is not resonant"},
      {"forced_oscillator_ivp", forced(1, 1e-300, 4, 1, 2, 0, 0, 3), -0.209561623649,
       R"({"y":-0.209561623649,"resonant":false})", "any damping at all is not resonant"},
      {"forced_oscillator_ivp", forced(0, 0, 4, 1, 2, 0, 0, 3), std::nullopt, "needs a != 0 and w > 0", "a = 0",
       "INVALID_INPUT"},
      {"forced_oscillator_ivp", forced(1, 0, 4, 1, 0, 0, 0, 3), std::nullopt, "needs a != 0 and w > 0", "w = 0",
       "INVALID_INPUT"},
      {"forced_oscillator_ivp", forced(0, 0, 4, 1, -2, 0, 0, 3), std::nullopt, "needs a != 0 and w > 0",
       "both wrong", "INVALID_INPUT"},

      // Undamped resonance.
      {"undamped_resonance", undamped(1, 4, 2, 3), -0.419123247298,
       R"({"y":-0.419123247298,"envelope":1.5,"omega0":2.0})", "structured example"},
      {"undamped_resonance", undamped(2, 4, 2, 3), -0.945771853209,
       R"({"y":-0.945771853209,"envelope":1.06066017178,"omega0":1.41421356237})", "irrational w0"},
      {"undamped_resonance", undamped(1, 4, -2, -3), 0.419123247298,
       R"({"y":0.419123247298,"envelope":-1.5,"omega0":2.0})", "envelope follows the sign of t, not of F0"},
      {"undamped_resonance", undamped(1, 2, 2, 1e10), 4411932553.7,
       R"({"y":4411932553.7,"envelope":7071067811.87,"omega0":1.41421356237})", "a long phase"},
      {"undamped_resonance", undamped(1, 4, 2, 0), 0.0, R"({"y":0.0,"envelope":0.0,"omega0":2.0})", "t = 0"},
      {"undamped_resonance", undamped(1, -4, 2, 3), std::nullopt, "needs m > 0 and k > 0", "k < 0", "INVALID_INPUT"},
      {"undamped_resonance", undamped(0, 4, 2, 3), std::nullopt, "needs m > 0 and k > 0", "m = 0", "INVALID_INPUT"},

      // Steady state.
      {"steady_state_amplitude", steady(1, 0.5, 4, 2, 1.5), 1.05045146288,
       R"({"amplitude":1.05045146288,"phase_lag":0.404891786285,"gain":0.525225731439})", "structured example"},
      {"steady_state_amplitude", steady(1, 0.5, 4, 2, 2), 2.0,
       R"({"amplitude":2.0,"phase_lag":1.57079632679,"gain":1.0})", "at the natural frequency the lag is pi/2"},
      {"steady_state_amplitude", steady(1, 0.5, 4, 2, 3), 0.383130514088,
       R"({"amplitude":0.383130514088,"phase_lag":2.85013585911,"gain":0.191565257044})", "above it"},
      {"steady_state_amplitude", steady(1, 0.5, 4, -2, 1.5), 1.05045146288,
       R"({"amplitude":1.05045146288,"phase_lag":0.404891786285,"gain":0.525225731439})", "sign of F0 ignored"},
      {"steady_state_amplitude", steady(1, 0.5, 4, 0, 1.5), 0.0,
       R"({"amplitude":0.0,"phase_lag":0.404891786285,"gain":0.525225731439})", "no forcing"},
      {"steady_state_amplitude", steady(1, 0, 4, 2, 1.5), std::nullopt,
       "needs a, b, c > 0 (damped oscillator) and w > 0", "b = 0", "INVALID_INPUT"},
      {"steady_state_amplitude", steady(1, 0.5, 4, 2, -1), std::nullopt,
       "needs a, b, c > 0 (damped oscillator) and w > 0", "w < 0", "INVALID_INPUT"},

      // Simple harmonic motion.
      {"simple_harmonic_motion", harmonic(0.5, 8, 0.1, 0, 1), -0.0653643620864,
       R"({"x":-0.0653643620864,"amplitude":0.1,"omega":4.0,"period":1.57079632679})", "structured example"},
      {"simple_harmonic_motion", harmonic(0.5, 8, 0.1, 1, 1), -0.254564985913,
       R"({"x":-0.254564985913,"amplitude":0.269258240357,"omega":4.0,"period":1.57079632679})", "with v0"},
      {"simple_harmonic_motion", harmonic(0.5, 8, -0.3, 0, 1), 0.196093086259,
       R"({"x":0.196093086259,"amplitude":0.3,"omega":4.0,"period":1.57079632679})", "amplitude |x0|"},
      // A phase of 1.4e10 rad computed as a float product has lost its fraction
      // of a turn; the 12 digits come from the product of the exact values.
      {"simple_harmonic_motion", harmonic(1, 2, 1, 0, 1e10), -0.781471063336,
       R"({"x":-0.781471063336,"amplitude":1.0,"omega":1.41421356237,"period":4.44288293816})", "t = 1e10"},
      {"simple_harmonic_motion", harmonic(1, 2, 1, 0, 1e17), -0.0698123148886,
       R"({"x":-0.0698123148886,"amplitude":1.0,"omega":1.41421356237,"period":4.44288293816})", "t = 1e17"},
      {"simple_harmonic_motion", harmonic(0.5, 8, 0, 0, 1), 0.0,
       R"({"x":0.0,"amplitude":0.0,"omega":4.0,"period":1.57079632679})", "at rest"},
      // k/m below the doubles: omega from the exact ratio (the float one was
      // 0, and v0/omega an internal error).
      {"simple_harmonic_motion", harmonic(1e300, 1e-300, 0.1, 1, 1), 1.1,
       R"({"x":1.1,"amplitude":1e+300,"omega":1e-300,"period":6.28318530718e+300})", "omega 1e-300"},
      {"simple_harmonic_motion", harmonic(0, 8, 0.1, 0, 1), std::nullopt, "needs m > 0 and k > 0", "m = 0",
       "INVALID_INPUT"},
      {"simple_harmonic_motion", harmonic(0.5, -4, 0.1, 0, 1), std::nullopt, "needs m > 0 and k > 0", "k < 0",
       "INVALID_INPUT"},

      // Practical resonance.
      {"practical_resonance", peak(1, 0.4, 4, 2), 2.51259453815,
       R"({"omega_r":1.97989898732,"amplitude_max":2.51259453815,"has_peak":true})", "structured example"},
      {"practical_resonance", peak(2, 0.4, 4, 2), 3.54440602504,
       R"({"omega_r":1.40712472795,"amplitude_max":3.54440602504,"has_peak":true})", "m = 2"},
      {"practical_resonance", peak(1, 3, 4, 2), 0.5, R"({"omega_r":0.0,"amplitude_max":0.5,"has_peak":false})",
       "heavy damping: no peak, F0/k"},
      {"practical_resonance", peak(1, 2.8284271247461903, 4, 2), 0.5,
       R"({"omega_r":0.0,"amplitude_max":0.5,"has_peak":false})", "border decided by the computed w_r^2"},
      {"practical_resonance", peak(1, 0.4, 4, -2), 2.51259453815,
       R"({"omega_r":1.97989898732,"amplitude_max":2.51259453815,"has_peak":true})", "negative F0"},
      {"practical_resonance", peak(1, 0.4, 4, 0), 0.0,
       R"({"omega_r":1.97989898732,"amplitude_max":0.0,"has_peak":true})", "no forcing"},
      // m^2 below the doubles: the case and the roots from the exact radicands
      // (m^2 = 0.0 divided by zero, an internal error).
      {"practical_resonance", peak(1e-300, 0.4, 4, 2), 0.5, R"({"omega_r":0.0,"amplitude_max":0.5,"has_peak":false})",
       "m = 1e-300: no peak"},
      {"practical_resonance", peak(1e-300, 1e-160, 4, 2), 10000000000.0,
       R"({"omega_r":2e+150,"amplitude_max":10000000000.0,"has_peak":true})", "m = 1e-300 with a peak"},
      {"practical_resonance", peak(1, 0, 4, 2), std::nullopt, "needs m, c, k > 0", "c = 0", "INVALID_INPUT"},
      {"practical_resonance", peak(1, 0.4, 0, 2), std::nullopt, "needs m, c, k > 0", "k = 0", "INVALID_INPUT"},

      // Boundary value problem.
      {"boundary_value_problem", bvp(0, -1, 0, 0, 1, 0, 1, 0.5), 0.443409441985,
       R"({"y":0.443409441985,"slope_a":0.850918128239})", "structured example, sinh 0.5 / sinh 1"},
      {"boundary_value_problem", bvp(1, 0, 1, 0, 1, 0, 1, 0.5), 0.5, R"({"y":0.5,"slope_a":1.0})",
       "q = 0: particular r s / p, solution s"},
      {"boundary_value_problem", bvp(0, 0, 2, 0, 1, 0, 1, 0.5), 0.25, R"({"y":0.25,"slope_a":0.0})",
       "p = q = 0: particular r s^2 / 2, solution s^2"},
      {"boundary_value_problem", bvp(0, -1, 0, 0, 1, 0, 1, 1), 1.0, R"({"y":1.0,"slope_a":0.850918128239})",
       "x = xb gives yb"},
      {"boundary_value_problem", bvp(0, -1, 0, 0, 1, 0, 1, 0), 0.0, R"({"y":0.0,"slope_a":0.850918128239})",
       "x = xa gives ya"},
      {"boundary_value_problem", bvp(0, pi_squared, 0, 0, 1, 0, 1, 0.5), std::nullopt,
       "the boundary value problem has no unique solution (an eigenvalue case)", "q = pi^2", "INVALID_INPUT"},
      {"boundary_value_problem", bvp(0, -1, 0, 1, 1, 0, 1, 1), std::nullopt, "needs xa < xb", "xa = xb",
       "INVALID_INPUT"},
      {"boundary_value_problem", bvp(0, -1, 0, 0, 1, 0, 1, 2), std::nullopt, "x must lie in [xa, xb]", "x > xb",
       "INVALID_INPUT"},
      {"boundary_value_problem", bvp(0, -1, 0, 0, 1, 0, 1, -0.5), std::nullopt, "x must lie in [xa, xb]", "x < xa",
       "INVALID_INPUT"},
      // x > xb is tested after the solution at x is computed: its overflow is what is reported.
      {"boundary_value_problem", bvp(0, -1, 0, 0, 1, 0, 1, 1000), std::nullopt, "the solution overflows",
       "x far past xb", "INVALID_INPUT"},
  };
  const Engine& engine = model_engine();
  for (const Case& c : cases) {
    // Adds the key and label to each failure raised in this pass, as the assertions below do not
    // name the row themselves.
    SCOPED_TRACE(std::string(c.key) + ": " + c.label);
    Outcome o = solve(engine, c.key, c.in, std::nullopt);
    // A wrong outcome leaves the test at once, so later rows are not run; the branch below would
    // otherwise compare a message with an answer or the reverse.
    ASSERT_EQ(o.outcome, c.outcome) << o.message;
    if (o.outcome == "SOLVED") {
      EXPECT_EQ(o.message, "");
      // Exact equality, with no tolerance: the answer must already be rounded to the digits of the
      // literal, so 0.69883132106 passes only if solve returns that very double.
      EXPECT_EQ(o.value, c.value);
      EXPECT_EQ(values_text(o), c.values);
    } else {
      const ProcedureSpec* p = find_capability(engine.pack.procedures, c.key);
      // Must stop the test on null, because the next line reads the name through the pointer.
      ASSERT_NE(p, nullptr);
      // The row holds only the reason; the capability name, the colon and the final period are
      // added here. "a must not be 0" is therefore expected as the name followed by ": a must not
      // be 0."
      EXPECT_EQ(o.message, p->name + ": " + c.values + ".");
      // A refusal must not leak partly computed outputs.
      EXPECT_EQ(values_text(o), "{}");
    }
  }
}

// Near resonance the answer is the difference of two terms near 2.5e4; what
// survives must still agree with the closed form (cos 2t - cos(sqrt(c) t)) / (c - 4).
TEST(SecondOrderForced, NearResonanceAgreesWithTheClosedForm) {
  // c - w^2 is 4e-5, so each of the two terms has the size 1/4e-5 = 2.5e4. The free frequency is
  // sqrt(4.00004), about 2.00001, and at t = 3 the phases are 6 and 6.00003.
  const double c = 4.00004;
  Outcome o = solve(model_engine(), "forced_oscillator_ivp", forced(1, 0, c, 1, 2, 0, 0, 3), std::nullopt);
  ASSERT_EQ(o.outcome, "SOLVED") << o.message;
  // The reference loses digits as well: rounding near 1e-16 in the cosines is multiplied by 2.5e4.
  // That leaves an error of roughly 1e-11, well inside the 1e-9 allowed below, whereas exact
  // equality would fail on the reference alone.
  const double closed = (std::cos(6.0) - std::cos(std::sqrt(c) * 3.0)) / (c - 4.0);
  // The value is optional, and reading it while empty is undefined, so the test has to stop here
  // first.
  ASSERT_TRUE(o.value.has_value());
  EXPECT_NEAR(*o.value, closed, 1e-9);
  // Looks for the flag inside the text because the other members are not compared digit by digit
  // here.
  EXPECT_EQ(values_text(o).find(R"("resonant":false)") != std::string::npos, true);
}

// A vector input reaches the procedure whichever way it was written, and the
// declared lengths refuse too many coefficients before the procedure runs.
TEST(SecondOrderForced, ForcingCoefficientsAsTextOrList) {
  const Engine& engine = model_engine();
  // The same vector as bare text, as bracketed text and as a parsed list; all three must give the
  // identical answer text, not merely close numbers.
  for (InputValue p : {InputValue(std::string("0, 8")), InputValue(std::string("[0, 8]")), InputValue(json_of("[0, 8]"))}) {
    Outcome o = solve(engine, "undetermined_coefficients_polynomial", polynomial(1, 0, 4, p, 1, 0, 0.5), std::nullopt);
    EXPECT_EQ(o.outcome, "SOLVED") << o.message;
    EXPECT_EQ(values_text(o), R"({"y":0.69883132106,"particular":[0.0,2.0]})");
  }
  // Six coefficients exceed the declared length. The equation itself is the solvable one from the
  // loop, so the vector is the only thing that differs.
  Outcome six = solve(engine, "undetermined_coefficients_polynomial",
                      polynomial(1, 0, 4, json_of("[1, 2, 3, 4, 5, 6]"), 1, 0, 0.5), std::nullopt);
  EXPECT_EQ(six.outcome, "INVALID_INPUT");
  // Only the outcome and the absence of values are fixed here; the wording of the message is left
  // free.
  EXPECT_TRUE(six.values.empty());
}

// k/m below the double range: the frequency comes from the exact ratio, where
// the float one was 0 and v0 / omega an internal error.
TEST(SecondOrderForced, VanishingFrequencyFromTheExactRatio) {
  // k/m is 1e-600, far below the smallest positive double, yet its root 1e-300 is an ordinary one.
  // The phase at t = 1 is then so small that x stays at x0 = 0.1. With v0 = 0 the amplitude is x0
  // too, unlike the table row with v0 = 1, where v0/omega makes it 1e300.
  Outcome o = solve(model_engine(), "simple_harmonic_motion", harmonic(1e300, 1e-300, 0.1, 0, 1), std::nullopt);
  EXPECT_EQ(o.outcome, "SOLVED") << o.message;
  EXPECT_EQ(values_text(o), R"({"x":0.1,"amplitude":0.1,"omega":1e-300,"period":6.28318530718e+300})");
}

TEST(SecondOrderForced, MissingInputNamesItsMeaning) {
  // F0 is left out on purpose, and the other three inputs are valid, so the missing one is the
  // only thing to report.
  Outcome o = solve(model_engine(), "practical_resonance", given({{"m", 1.0}, {"c", 0.4}, {"k", 4.0}}), std::nullopt);
  EXPECT_EQ(o.outcome, "NEEDS_INPUT");
  // The whole sentence is compared, so rewording the description of F0 or changing the example
  // call breaks this test.
  EXPECT_EQ(o.message,
            "practical_resonance needs F0 (forcing amplitude). Example: solve('practical_resonance', m=1, c=0.4, k=4, "
            "F0=2).");
}

}  // namespace second_order_forced_test
}  // namespace vq
