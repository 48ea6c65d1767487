/*
 * Checks the unforced second-order capabilities (constant coefficients, Cauchy-Euler and the
 * damped oscillator) by sending named inputs through solve and comparing the complete answer. Each
 * table row carries the expected outcome, main value, values as JSON text and full message, so
 * solved and refused rows pass through the same four comparisons. The expected refusals are
 * assembled from a capability title and a reason. Two further tests cover the request for a
 * missing input and the descriptive fields that accompany a solved answer.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "engine/engine.h"
#include "base/json.h"
#include "subject.h"

namespace vq {
namespace second_order_ivp_test {

// Stands in the row where y0 is infinite and the refusal has to name non-finite input.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Takes plain doubles, so an integer literal such as 1 in a row has become 1.0 before it is
// wrapped as an InputValue. Order is kept and repeated names are not merged.
GivenInputs given(std::initializer_list<std::pair<const char*, double>> values) {
  GivenInputs in;
  for (const auto& [name, value] : values) in.emplace_back(name, InputValue(value));
  return in;
}

// The values of an answer as one JSON object: output name -> value.
std::string values_text(const Outcome& o) {
  // The text follows the order of o.values, and outputs that do not apply are expected to be
  // absent: an overdamped oscillator lists no omega_d or period_d.
  JsonObject members;
  for (const AnswerValue& v : o.values) members.push_back({v.name, v.value});
  return json_write(JsonValue(std::move(members))).text;
}

// Rows are filled by position. Unlike a row that gives only the reason, a refused row here holds
// the finished message, and its values must be the text {} and its value empty.
struct Case {
  const char* key;
  GivenInputs in;
  const char* outcome;
  std::optional<double> value;
  std::string values;   // SOLVED: the answer's values
  std::string message;  // otherwise: the whole message a user sees
  const char* label;
};

// These titles open the expected refusals and already end in a colon and a space. They repeat the
// capability names as a user sees them, so renaming a capability means changing them too.
const char* const kHomogeneous = "Second-order homogeneous linear ODE: initial value problem: ";
const char* const kCauchyEuler = "Cauchy-Euler (equidimensional) equation: initial value problem: ";
const char* const kOscillator = "Mass-spring-damper: natural frequency, damping ratio, damped frequency: ";
// A std::string, not a character pointer, so that rows can splice it between two raw literals with
// +. It is the damping text expected for a saddle such as y'' + y' - 2y = 0 and for y'' - y = 0.
const std::string kNotDamped = "not a damped oscillator (needs a, c of one sign and b of that sign or 0)";

// The first operand is made a std::string because two character pointers cannot be added.
// msg(kCauchyEuler, "needs a != 0 and t > 0") yields the title, the reason and a closing period.
std::string msg(const char* name, const char* text) { return std::string(name) + text + "."; }

TEST(SecondOrderIvp, AnswersThroughSolve) {
  // Three worked rows show where the figures come from. For 1, 3, 2 the roots are -1 and -2, so y
  // = 2e^-t - e^-2t, which is 0.6004 at t = 1. For Cauchy-Euler 1, 2, -6 the indicial equation is
  // m^2 + m - 6 = 0 with roots -3 and 2, so y = 0.6 t^2 + 0.4 t^-3 and y(2) = 2.4 + 0.05 = 2.45.
  // For m = 2, c = 1, k = 8, zeta = 1 / (2 sqrt(16)) = 0.125.
  const Case cases[] = {
      // a y'' + b y' + c y = 0, y(0) = y0, y'(0) = v0
      {"second_order_homogeneous_ivp", given({{"a", 1}, {"b", 3}, {"c", 2}, {"y0", 1}, {"v0", 0}, {"t", 1}}),
       "SOLVED", 0.600423599106, R"({"y":0.600423599106,"damping":"overdamped"})", "", "worked example, 2/e - 1/e^2"},
      {"second_order_homogeneous_ivp", given({{"a", -1}, {"b", -3}, {"c", -2}, {"y0", 1}, {"v0", 0}, {"t", 1}}),
       "SOLVED", 0.600423599106, R"({"y":0.600423599106,"damping":"overdamped"})", "", "negated equation"},
      {"second_order_homogeneous_ivp", given({{"a", 1}, {"b", 0}, {"c", 4}, {"y0", 1}, {"v0", 0}, {"t", 1}}),
       "SOLVED", -0.416146836547, R"({"y":-0.416146836547,"damping":"undamped"})", "", "cos 2"},
      {"second_order_homogeneous_ivp", given({{"a", 1}, {"b", 0}, {"c", 2}, {"y0", 1}, {"v0", 0}, {"t", 1e10}}),
       "SOLVED", -0.781471063336, R"({"y":-0.781471063336,"damping":"undamped"})", "", "cos(sqrt(2) 1e10)"},
      {"second_order_homogeneous_ivp", given({{"a", 1}, {"b", 2}, {"c", 5}, {"y0", 1}, {"v0", 0}, {"t", 2}}),
       "SOLVED", -0.139672084594, R"({"y":-0.139672084594,"damping":"underdamped"})", "", "underdamped"},
      {"second_order_homogeneous_ivp", given({{"a", 1}, {"b", 2}, {"c", 1}, {"y0", 1}, {"v0", 0}, {"t", 1}}),
       "SOLVED", 0.735758882343, R"({"y":0.735758882343,"damping":"critically damped"})", "", "2/e, D exactly 0"},
      {"second_order_homogeneous_ivp", given({{"a", 1}, {"b", 3}, {"c", 2}, {"y0", 1}, {"v0", 0}, {"t", -1}}),
       "SOLVED", -1.95249244201, R"({"y":-1.95249244201,"damping":"overdamped"})", "", "backwards in time"},
      {"second_order_homogeneous_ivp", given({{"a", 1}, {"b", 1}, {"c", -2}, {"y0", 1}, {"v0", 0}, {"t", 1}}),
       "SOLVED", 1.85729964672, R"({"y":1.85729964672,"damping":")" + kNotDamped + R"("})", "", "saddle"},
      {"second_order_homogeneous_ivp", given({{"a", 1}, {"b", 0}, {"c", -1}, {"y0", 1}, {"v0", -1}, {"t", 5}}),
       "SOLVED", 0.00673794699909, R"({"y":0.00673794699909,"damping":")" + kNotDamped + R"("})", "", "e^-5 to its last digit"},
      {"second_order_homogeneous_ivp", given({{"a", 0}, {"b", 3}, {"c", 2}, {"y0", 1}, {"v0", 0}, {"t", 1}}),
       "INVALID_INPUT", std::nullopt, "{}", msg(kHomogeneous, "a must not be 0"), "a = 0"},
      {"second_order_homogeneous_ivp", given({{"a", 1}, {"b", 3}, {"c", 2}, {"y0", kInf}, {"v0", 0}, {"t", 1}}),
       "INVALID_INPUT", std::nullopt, "{}", msg(kHomogeneous, "every input must be a finite number"), "infinite y0"},
      {"second_order_homogeneous_ivp", given({{"a", 1}, {"b", 0}, {"c", -1e6}, {"y0", 1}, {"v0", 0}, {"t", 1}}),
       "INVALID_INPUT", std::nullopt, "{}", msg(kHomogeneous, "the solution overflows"), "cosh(1000)"},
      // A step of the doubles beyond them, or terms that cancel beyond the
      // guard, name no cause of their own: the exact recompute answers, and
      // an overflow is named only where y itself is beyond the doubles.
      {"second_order_homogeneous_ivp", given({{"a", 1}, {"b", 3}, {"c", 2}, {"y0", 1}, {"v0", 0}, {"t", 2000}}),
       "SOLVED", 0.0, R"({"y":0.0,"damping":"overdamped"})", "",
       "the basis overflows although e^(alpha t) underflows: y is below the doubles"},
      {"second_order_homogeneous_ivp", given({{"a", 1}, {"b", -2000}, {"c", 0}, {"y0", 1}, {"v0", 0}, {"t", 1}}),
       "SOLVED", 1.0, R"({"y":1.0,"damping":")" + kNotDamped + R"("})", "", "e^1000 where y stays y0"},
      {"second_order_homogeneous_ivp", given({{"a", 1}, {"b", -2000}, {"c", 0}, {"y0", 1}, {"v0", 1}, {"t", 1}}),
       "INVALID_INPUT", std::nullopt, "{}", msg(kHomogeneous, "the result overflows (exponent too large)"),
       "e^2000 where y grows as it does"},
      {"second_order_homogeneous_ivp", given({{"a", 1}, {"b", 0}, {"c", -1}, {"y0", 1}, {"v0", -1}, {"t", 40}}),
       "SOLVED", 4.24835425529e-18, R"({"y":4.24835425529e-18,"damping":")" + kNotDamped + R"("})", "",
       "cosh 40 - sinh 40 is e^-40"},

      // a t^2 y'' + b t y' + c y = 0, y(1) = y1, y'(1) = v1
      {"cauchy_euler_ivp", given({{"a", 1}, {"b", 2}, {"c", -6}, {"y1", 1}, {"v1", 0}, {"t", 2}}), "SOLVED", 2.45,
       R"({"y":2.45,"m1":-3.0,"m2":2.0})", "", "worked example"},
      {"cauchy_euler_ivp", given({{"a", 1}, {"b", 2}, {"c", -6}, {"y1", 1}, {"v1", 0}, {"t", 0.5}}), "SOLVED", 3.35,
       R"({"y":3.35,"m1":-3.0,"m2":2.0})", "", "0 < t < 1"},
      {"cauchy_euler_ivp", given({{"a", 1}, {"b", 2}, {"c", -6}, {"y1", 3}, {"v1", 2}, {"t", 1}}), "SOLVED", 3.0,
       R"({"y":3.0,"m1":-3.0,"m2":2.0})", "", "t = 1 gives y1"},
      {"cauchy_euler_ivp", given({{"a", 1}, {"b", 1}, {"c", 1}, {"y1", 1}, {"v1", 0}, {"t", 2}}), "SOLVED",
       0.769238901364, R"({"y":0.769238901364,"m1":{"re":0.0,"im":1.0},"m2":{"re":0.0,"im":-1.0}})", "",
       "complex indicial roots, cos(ln 2)"},
      {"cauchy_euler_ivp", given({{"a", 1}, {"b", 1}, {"c", 0}, {"y1", 1}, {"v1", 1}, {"t", 2}}), "SOLVED",
       1.69314718056, R"({"y":1.69314718056,"m1":0.0,"m2":0.0})", "", "repeated indicial root, 1 + ln 2"},
      {"cauchy_euler_ivp", given({{"a", 1}, {"b", 2}, {"c", -6}, {"y1", 1}, {"v1", 0}, {"t", -2}}),
       "INVALID_INPUT", std::nullopt, "{}", msg(kCauchyEuler, "needs a != 0 and t > 0"), "t < 0"},
      {"cauchy_euler_ivp", given({{"a", 1}, {"b", 2}, {"c", -6}, {"y1", 1}, {"v1", 0}, {"t", 0}}), "INVALID_INPUT",
       std::nullopt, "{}", msg(kCauchyEuler, "needs a != 0 and t > 0"), "t = 0"},
      {"cauchy_euler_ivp", given({{"a", 0}, {"b", 2}, {"c", -6}, {"y1", 1}, {"v1", 0}, {"t", 2}}), "INVALID_INPUT",
       std::nullopt, "{}", msg(kCauchyEuler, "needs a != 0 and t > 0"), "a = 0"},

      // m x'' + c x' + k x = 0
      {"damped_oscillator_parameters", given({{"m", 2}, {"c", 1}, {"k", 8}}), "SOLVED", 0.125,
       R"({"omega0":2.0,"zeta":0.125,"damping":"underdamped","omega_d":1.9843134833,"period_d":3.1664277646})", "",
       "worked example"},
      {"damped_oscillator_parameters", given({{"m", 3}, {"c", 1}, {"k", 8}}), "SOLVED", 0.102062072616,
       R"({"omega0":1.63299316186,"zeta":0.102062072616,"damping":"underdamped","omega_d":1.62446572413,)"
       R"("period_d":3.86784726438})",
       "", "m = 3"},
      {"damped_oscillator_parameters", given({{"m", 2}, {"c", 8}, {"k", 8}}), "SOLVED", 1.0,
       R"({"omega0":2.0,"zeta":1.0,"damping":"critically damped"})", "", "critically damped: no damped frequency"},
      {"damped_oscillator_parameters", given({{"m", 1}, {"c", 3}, {"k", 1}}), "SOLVED", 1.5,
       R"({"omega0":1.0,"zeta":1.5,"damping":"overdamped"})", "", "overdamped"},
      {"damped_oscillator_parameters", given({{"m", 1}, {"c", 0}, {"k", 4}}), "SOLVED", 0.0,
       R"({"omega0":2.0,"zeta":0.0,"damping":"undamped","omega_d":2.0,"period_d":3.14159265359})", "", "undamped"},
      {"damped_oscillator_parameters", given({{"m", 0}, {"c", 1}, {"k", 8}}), "INVALID_INPUT", std::nullopt, "{}",
       msg(kOscillator, "needs m > 0, c >= 0, k > 0"), "m = 0"},
      {"damped_oscillator_parameters", given({{"m", 2}, {"c", -1}, {"k", 8}}), "INVALID_INPUT", std::nullopt, "{}",
       msg(kOscillator, "needs m > 0, c >= 0, k > 0"), "c < 0"},
      {"damped_oscillator_parameters", given({{"m", 2}, {"c", 1}, {"k", 0}}), "INVALID_INPUT", std::nullopt, "{}",
       msg(kOscillator, "needs m > 0, c >= 0, k > 0"), "k = 0"},
      // m k below the float range: 2 sqrt(mk) from the exact product, where
      // the float one divided by zero (an internal error).
      {"damped_oscillator_parameters", given({{"m", 1e-200}, {"c", 1}, {"k", 1e-200}}), "SOLVED", 5e199,
       R"({"omega0":1.0,"zeta":5e+199,"damping":"overdamped"})", "", "m k below the float range"},
      // k/m beyond it: the root of the exact quotient (was "not finite").
      {"damped_oscillator_parameters", given({{"m", 1e-300}, {"c", 0}, {"k", 1e10}}), "SOLVED", 0.0,
       R"({"omega0":1e+155,"zeta":0.0,"damping":"undamped","omega_d":1e+155,"period_d":6.28318530718e-155})", "",
       "k/m beyond the float range"},
      // Next to critical damping omega_d comes from the exact 4mk - c^2 of
      // the inputs as typed: the float difference gave 1.5078506934e-06
      // (period 4166981.07756), and 0.0 with a division by zero (an internal
      // error) for the second; their doubles' exact values 1.50787485344e-6
      // and 1.71965066584e-9.
      {"damped_oscillator_parameters",
       given({{"m", 5.696369977727604}, {"c", 12.147134581991013}, {"k", 6.475741530580801}}), "SOLVED",
       0.999999999999,
       R"({"omega0":1.06621713736,"zeta":0.999999999999,"damping":"underdamped","omega_d":1.50791656078e-6,)"
       R"("period_d":4166799.05944})",
       "", "barely underdamped"},
      // zeta = 0.99999999999999994772..., shown below 1 as its case says.
      {"damped_oscillator_parameters", given({{"m", 3.0}, {"c", 1.8973665961010275}, {"k", 0.3}}), "SOLVED",
       0.9999999999999999,
       R"({"omega0":0.316227766017,"zeta":0.9999999999999999,"damping":"underdamped","omega_d":3.23365553998e-9,)"
       R"("period_d":1943059558.91})",
       "", "underdamped exactly, but 4mk - c^2 is 0.0 in floats"},
  };
  const Engine& engine = model_engine();
  // The checks in this loop do not stop the test, so one run reports every failing row; each
  // prints the label because no trace names the row.
  for (const Case& c : cases) {
    Outcome o = solve(engine, c.key, c.in, std::nullopt);
    // The message is printed as well, since an unexpected refusal explains itself there.
    EXPECT_EQ(o.outcome, c.outcome) << c.label << ": " << o.message;
    // Compares optionals: a refused row expects an empty one, and a solved row the exact double.
    // Zero is a real answer here, as for y at t = 2000, and differs from no value.
    EXPECT_EQ(o.value, c.value) << c.label;
    // Also fixes the form of complex roots, written as objects with re and im, and the order m1
    // before m2.
    EXPECT_EQ(values_text(o), c.values) << c.label;
    // Solved rows expect an empty message, so a note added to a successful answer would fail here.
    EXPECT_EQ(o.message, c.message) << c.label;
  }
}

TEST(SecondOrderIvp, MissingInputsAskWithTheStructuredExample) {
  const Engine& engine = model_engine();
  // Everything but v0 is given. The outcome must be NEEDS_INPUT and not INVALID_INPUT, because
  // nothing supplied is wrong.
  Outcome no_slope = solve(engine, "second_order_homogeneous_ivp",
                           given({{"a", 1}, {"b", 3}, {"c", 2}, {"y0", 1}, {"t", 1}}), std::nullopt);
  EXPECT_EQ(no_slope.outcome, "NEEDS_INPUT");
  // The text names the key, then its description in parentheses, then a complete call that could
  // be run as it stands.
  EXPECT_EQ(no_slope.message,
            "second_order_homogeneous_ivp needs v0 (initial slope y'(0)). Example: "
            "solve('second_order_homogeneous_ivp', a=1, b=3, c=2, y0=1, v0=0, t=1).");
  // The same request from another capability, whose description has parentheses of its own; they
  // must come through unchanged inside the outer pair.
  Outcome no_spring = solve(engine, "damped_oscillator_parameters", given({{"m", 2}, {"c", 1}}), std::nullopt);
  EXPECT_EQ(no_spring.outcome, "NEEDS_INPUT");
  EXPECT_EQ(no_spring.message,
            "damped_oscillator_parameters needs k (spring constant (> 0)). Example: "
            "solve('damped_oscillator_parameters', m=2, c=1, k=8).");
}

// A solved answer names its primary output, its method and its assumptions.
TEST(SecondOrderIvp, DescriptiveFields) {
  const Engine& engine = model_engine();
  // Uses the worked inputs that the table solves to 2.45, so the fields below belong to an answer
  // and not to a refusal.
  Outcome o = solve(engine, "cauchy_euler_ivp", given({{"a", 1}, {"b", 2}, {"c", -6}, {"y1", 1}, {"v1", 0}, {"t", 2}}),
                    std::nullopt);
  // The answer also lists m1 and m2; this fixes y as the primary one, the output that o.value
  // stands for.
  EXPECT_EQ(o.solved_for, "y");
  EXPECT_EQ(o.phrase, "value y(t)");
  // The text stays symbolic and does not take in the inputs. With a = 1, b = 2, c = -6 it stands
  // for Y'' + Y' - 6Y = 0, whose characteristic roots are the indicial roots -3 and 2.
  EXPECT_EQ(o.equation, "t = e^x turns it into a Y'' + (b - a) Y' + c Y = 0; indicial a m(m-1) + b m + c = 0");
  // The outer parentheses are needed: without them the preprocessor would split the macro
  // arguments at the comma inside the braces. Comparing vectors also fixes the number and order of
  // the assumptions.
  EXPECT_EQ(o.assumptions, (std::vector<std::string>{"a != 0", "t > 0"}));
}

}  // namespace second_order_ivp_test
}  // namespace vq
