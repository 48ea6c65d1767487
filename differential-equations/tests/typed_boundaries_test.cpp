// Categories decided at a boundary, with the inputs typed as decimals as a
// student types them: each boundary, and its neighbours a unit in the last
// typed digit either side, against the boundary's polynomial worked out in
// exact rationals from the typed text here. On the boundary the answer takes
// the boundary's own values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bignum.h"
#include "base/json.h"
#include "decimal_boundaries.h"
#include "engine/engine.h"
#include "engine/records.h"
#include "py/pyfrac.h"
#include "subject.h"

namespace vq {
namespace typed_boundaries_test {

// The value of a decimal as typed.
Rational typed(std::string_view decimal) {
  PyResultOf<Rational> q = fraction_from_text(decimal);
  EXPECT_TRUE(q.ok()) << decimal;
  return q.ok() ? q.value() : Rational(0);
}

int sign_of(const Rational& q) { return q.sign() > 0 ? 1 : q.sign() < 0 ? -1 : 0; }

// The answer to a request whose inputs are a JSON object: its numbers reach
// the model with their text, as a request's do.
Outcome answer(std::string_view key, const std::string& inputs_json) {
  const JsonParseResult inputs = json_parse(inputs_json);
  EXPECT_TRUE(inputs.ok()) << inputs_json;
  GivenInputs given;
  if (inputs.ok())
    for (const JsonMember& m : inputs.value.members()) given.emplace_back(m.name, input_value_from_json(m.value));
  return solve(model_engine(), key, given, std::nullopt);
}

const JsonValue* value_of(const Outcome& o, std::string_view name) {
  for (const AnswerValue& v : o.values)
    if (v.name == name) return &v.value;
  return nullptr;
}

std::string text_of(const Outcome& o, std::string_view name) {
  const JsonValue* v = value_of(o, name);
  return v == nullptr ? "(absent)" : v->is_string() ? v->as_string() : json_write(*v).text;
}

// A double as the answer shows it: rounded to 12 significant digits.
std::string shown(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.12g", x);
  return json_write(json_number_from_double(std::strtod(text, nullptr))).text;
}

std::string label(std::string_view key, const std::string& inputs) { return std::string(key) + " " + inputs; }

// A rational as a long double, to the long double's last bits: its double
// and the double of what that leaves.
long double long_double_of(const Rational& q) {
  const double high = q.to_double();
  return static_cast<long double>(high) + static_cast<long double>((q - Rational::from_double(high)).to_double());
}

// ln(a/b) of two exact numbers of one sign in long double: log1p of the
// exact distance of the quotient from 1 next to 1, where the quotient's own
// rounding would swamp it.
long double log_of_ratio(const Rational& a, const Rational& b) {
  const Rational ratio = a / b;
  if ((ratio - Rational(1)).abs() * Rational(2) <= Rational(1)) return std::log1p(long_double_of(ratio - Rational(1)));
  return std::log(long_double_of(ratio));
}

// A long double as the answer shows it: rounded to 12 significant digits,
// a zero of either sign as 0.0.
std::string shown_long(long double x) {
  char text[48];
  std::snprintf(text, sizeof text, "%.12Lg", x == 0 ? 0.0L : x);
  return json_write(json_number_from_double(std::strtod(text, nullptr))).text;
}

TEST(TypedBoundaries, CharacteristicRootsAndDampingCase) {
  struct Case {
    const char *a, *b, *c;
  };
  const Case cases[] = {
      {"1", "0.2", "0.01"},    {"1", "0.2", "0.009"},   {"1", "0.2", "0.011"},    // repeated root -0.1
      {"1", "0.6", "0.09"},    {"1", "0.59", "0.09"},   {"1", "0.61", "0.09"},    // -0.3
      {"0.5", "0.3", "0.045"}, {"0.5", "0.3", "0.044"}, {"0.5", "0.3", "0.046"},  // -0.3, a not 1
      {"4", "1.2", "0.09"},    {"4", "1.2", "0.089"},   {"4", "1.2", "0.091"},    // -0.15
      {"1", "-0.4", "0.04"},   {"1", "-0.39", "0.04"},  {"1", "-0.41", "0.04"},   // 0.2, growing
      {"1", "0.5", "0.0625"},  // exact in binary: its answer is the doubles' as before
  };
  for (const Case& c : cases) {
    const std::string inputs = std::string(R"({"a": )") + c.a + R"(, "b": )" + c.b + R"(, "c": )" + c.c + "}";
    const Rational a = typed(c.a), b = typed(c.b), cc = typed(c.c);
    const int d = sign_of(b * b - Rational(4) * a * cc);
    const Outcome o = answer("characteristic_roots", inputs);
    ASSERT_EQ(o.outcome, "SOLVED") << label("characteristic_roots", inputs) << " " << o.message;
    EXPECT_EQ(text_of(o, "roots_type"), d > 0   ? "two distinct real roots"
                                        : d == 0 ? "one repeated real root"
                                                 : "complex conjugate roots")
        << inputs;
    const std::string damping = b.sign() < 0 ? "not a damped oscillator (needs a, c of one sign and b of that sign or 0)"
                                : d > 0      ? "overdamped"
                                : d == 0     ? "critically damped"
                                             : "underdamped";
    EXPECT_EQ(text_of(o, "damping"), damping) << inputs;
    if (d == 0) {
      // The repeated root -b/(2a) once, and the discriminant 0 itself.
      const std::string root = shown((-b / (Rational(2) * a)).to_double());
      EXPECT_EQ(text_of(o, "r1"), root) << inputs;
      EXPECT_EQ(text_of(o, "r2"), root) << inputs;
      EXPECT_EQ(text_of(o, "discriminant"), "0.0") << inputs;
      EXPECT_EQ(text_of(o, "solution_form"), "y = (C1 + C2 t) e^(r t)") << inputs;
    }
    // The initial value problem names the same case.
    const std::string ivp = std::string(R"({"a": )") + c.a + R"(, "b": )" + c.b + R"(, "c": )" + c.c +
                            R"(, "y0": 1, "v0": 0, "t": 2})";
    EXPECT_EQ(text_of(answer("second_order_homogeneous_ivp", ivp), "damping"), damping) << ivp;
  }
}

// On the boundary the solution is (C1 + C2 t) e^(rt) of the typed equation,
// also where a long time magnifies the distance of the doubles from it.
TEST(TypedBoundaries, CriticallyDampedSolutionValues) {
  struct Case {
    const char* inputs;
    double expected;
  };
  // y'' + 0.2 y' + 0.01 y = 0, y(0) = 1, y'(0) = 0: y = (1 + 0.1 t) e^(-0.1 t).
  const Case cases[] = {
      {R"({"a": 1, "b": 0.2, "c": 0.01, "y0": 1, "v0": 0, "t": 30})", static_cast<double>(4 * std::exp(-3.0L))},
      {R"({"a": 1, "b": 0.2, "c": 0.01, "y0": 1, "v0": 0, "t": 1000})", static_cast<double>(101 * std::exp(-100.0L))},
      {R"({"a": 1, "b": 0.6, "c": 0.09, "y0": 2, "v0": -0.6, "t": 12.5})", static_cast<double>(2 * std::exp(-3.75L))},
  };
  for (const Case& c : cases) {
    const Outcome o = answer("second_order_homogeneous_ivp", c.inputs);
    EXPECT_EQ(text_of(o, "y"), shown(c.expected)) << c.inputs;
    EXPECT_EQ(text_of(o, "damping"), "critically damped") << c.inputs;
  }
}

TEST(TypedBoundaries, DampedOscillatorParameters) {
  struct Case {
    const char *m, *c, *k;
  };
  const Case cases[] = {
      {"0.1", "2", "10"},     {"0.1", "1.9", "10"},    {"0.1", "2.1", "10"},
      {"0.1", "2.000000000000001", "10"},  {"0.1", "1.999999999999999", "10"},  // 1e-15 off: on their own sides
      {"0.5", "0.2", "0.02"}, {"0.5", "0.19", "0.02"}, {"0.5", "0.21", "0.02"},
      {"2.5", "1", "0.1"},    {"2.5", "0.99", "0.1"},  {"2.5", "1.01", "0.1"},
      {"0.4", "0.8", "0.4"},  {"0.4", "0.79", "0.4"},  {"0.4", "0.81", "0.4"},
  };
  for (const Case& c : cases) {
    const std::string inputs = std::string(R"({"m": )") + c.m + R"(, "c": )" + c.c + R"(, "k": )" + c.k + "}";
    const Rational m = typed(c.m), cc = typed(c.c), k = typed(c.k);
    const int d = sign_of(cc * cc - Rational(4) * m * k);
    const Outcome o = answer("damped_oscillator_parameters", inputs);
    ASSERT_EQ(o.outcome, "SOLVED") << inputs << " " << o.message;
    EXPECT_EQ(text_of(o, "damping"), d > 0 ? "overdamped" : d == 0 ? "critically damped" : "underdamped") << inputs;
    if (d == 0) {
      EXPECT_EQ(text_of(o, "zeta"), "1.0") << inputs;
    }
    // A damped frequency and period only where there is one: sqrt(4mk - c^2)/(2m).
    if (d < 0) {
      const double w = std::sqrt((Rational(4) * m * k - cc * cc).to_double()) / (2 * m.to_double());
      EXPECT_EQ(text_of(o, "omega_d"), shown(w)) << inputs;
    } else {
      EXPECT_EQ(value_of(o, "omega_d"), nullptr) << inputs;
      EXPECT_EQ(value_of(o, "period_d"), nullptr) << inputs;
    }
  }
}

TEST(TypedBoundaries, CauchyEulerIndicialRoots) {
  // t^2 y'' - 0.4 t y' + 0.49 y = 0: a m^2 + (b - a) m + c has the double
  // root 0.7, and y = t^0.7 (1 - 0.7 ln t) from y(1) = 1, y'(1) = 0; the
  // second equation the double root 0.4.
  struct Case {
    const char *a, *b, *c;
  };
  const Case cases[] = {{"1", "-0.4", "0.49"}, {"1", "-0.4", "0.48"}, {"1", "-0.4", "0.5"},
                        {"2", "0.4", "0.32"},  {"2", "0.4", "0.31"},  {"2", "0.4", "0.33"}};
  for (const Case& c : cases) {
    const std::string inputs = std::string(R"({"a": )") + c.a + R"(, "b": )" + c.b + R"(, "c": )" + c.c +
                               R"(, "y1": 1, "v1": 0, "t": 2})";
    const Rational a = typed(c.a), b = typed(c.b), cc = typed(c.c);
    const Rational bx = b - a;
    const int d = sign_of(bx * bx - Rational(4) * a * cc);
    const Outcome o = answer("cauchy_euler_ivp", inputs);
    ASSERT_EQ(o.outcome, "SOLVED") << inputs << " " << o.message;
    const bool complex_pair = text_of(o, "m1").starts_with("{");
    EXPECT_EQ(complex_pair, d < 0) << inputs;
    EXPECT_EQ(text_of(o, "m1") == text_of(o, "m2"), d == 0) << inputs;
    if (d == 0) {
      const double m = (-bx / (Rational(2) * a)).to_double();
      EXPECT_EQ(text_of(o, "m1"), shown(m)) << inputs;
      EXPECT_EQ(text_of(o, "y"), shown(std::pow(2.0, m) * (1 - m * std::log(2.0)))) << inputs;
    }
  }
}

TEST(TypedBoundaries, ExponentialForcingAtACharacteristicRoot) {
  // y'' - 0.3 y' + 0.02 y = e^(st) has the roots 0.1 and 0.2; y'' - 0.4 y' +
  // 0.04 y the double root 0.2.
  struct Case {
    const char *b, *c, *s;
  };
  const Case cases[] = {{"-0.3", "0.02", "0.1"},  {"-0.3", "0.02", "0.09"}, {"-0.3", "0.02", "0.11"},
                        {"-0.3", "0.02", "0.2"},  {"-0.3", "0.02", "0.19"}, {"-0.3", "0.02", "0.21"},
                        {"-0.4", "0.04", "0.2"},  {"-0.4", "0.04", "0.19"}, {"-0.4", "0.04", "0.21"}};
  for (const Case& c : cases) {
    const std::string inputs = std::string(R"({"a": 1, "b": )") + c.b + R"(, "c": )" + c.c + R"(, "F": 1, "s": )" +
                               c.s + R"(, "y0": 0, "v0": 0, "t": 1})";
    const Rational b = typed(c.b), cc = typed(c.c), s = typed(c.s);
    const Rational P = s * s + b * s + cc, dP = Rational(2) * s + b;
    const int m = !P.is_zero() ? 0 : !dP.is_zero() ? 1 : 2;
    const Outcome o = answer("undetermined_coefficients_exponential", inputs);
    ASSERT_EQ(o.outcome, "SOLVED") << inputs << " " << o.message;
    EXPECT_EQ(text_of(o, "resonance_multiplicity"), std::to_string(m)) << inputs;
    const Rational divisor = m == 0 ? P : m == 1 ? dP : Rational(2);
    EXPECT_EQ(text_of(o, "A"), shown((Rational(1) / divisor).to_double())) << inputs;
  }
}

TEST(TypedBoundaries, ForcingAtTheNaturalFrequency) {
  // 0.3 y'' + 0.147 y = cos(0.7 t): w^2 = c/a exactly, as typed; a c a unit
  // off, or any damping, is not resonant.
  struct Case {
    const char *b, *c;
    bool resonant;
  };
  const Case cases[] = {{"0", "0.147", true},   {"0", "0.146", false},  {"0", "0.148", false},
                        {"0.001", "0.147", false}, {"0", "0.14700000000001", false}};
  for (const Case& c : cases) {
    const std::string inputs = std::string(R"({"a": 0.3, "b": )") + c.b + R"(, "c": )" + c.c +
                               R"(, "F0": 1, "w": 0.7, "y0": 0, "v0": 0, "t": 3})";
    const Outcome o = answer("forced_oscillator_ivp", inputs);
    ASSERT_EQ(o.outcome, "SOLVED") << inputs << " " << o.message;
    EXPECT_EQ(text_of(o, "resonant"), c.resonant ? "true" : "false") << inputs;
  }
  // The resonant response, t sin(wt)/(2aw), and its steady-state lag of
  // exactly a quarter turn once damped.
  EXPECT_EQ(text_of(answer("forced_oscillator_ivp",
                           R"({"a": 0.3, "b": 0, "c": 0.147, "F0": 1, "w": 0.7, "y0": 0, "v0": 0, "t": 3})"),
                    "y"),
            shown(3 * std::sin(2.1) / (2 * 0.3 * 0.7)));
  EXPECT_EQ(text_of(answer("steady_state_amplitude", R"({"a": 0.3, "b": 0.1, "c": 0.147, "F0": 2, "w": 0.7})"),
                    "phase_lag"),
            shown(std::acos(-1.0) / 2));
}

TEST(TypedBoundaries, PracticalResonancePeak) {
  // A peak exactly where c^2 < 2mk, as typed; the last three with c and k
  // the one double 0.3, each read as typed for its own name.
  struct Case {
    const char *m, *c, *k;
  };
  const Case cases[] = {{"0.1", "0.2", "0.2"},
                        {"0.1", "0.19", "0.2"},
                        {"0.1", "0.21", "0.2"},
                        {"0.3", "0.6", "0.6"},
                        {"0.3", "0.59", "0.6"},
                        {"0.3", "0.61", "0.6"},
                        {"0.15", "0.30000000000000000", "0.3"},
                        {"0.15", "0.29999999999999999", "0.3"},
                        {"0.15", "0.30000000000000001", "0.3"}};
  for (const Case& c : cases) {
    const std::string inputs =
        std::string(R"({"m": )") + c.m + R"(, "c": )" + c.c + R"(, "k": )" + c.k + R"(, "F0": 1})";
    const Rational m = typed(c.m), cc = typed(c.c), k = typed(c.k);
    const bool peak = sign_of(Rational(2) * m * k - cc * cc) > 0;
    const Outcome o = answer("practical_resonance", inputs);
    ASSERT_EQ(o.outcome, "SOLVED") << inputs << " " << o.message;
    EXPECT_EQ(text_of(o, "has_peak"), peak ? "true" : "false") << inputs;
    if (!peak) {
      EXPECT_EQ(text_of(o, "omega_r"), "0.0") << inputs;
      EXPECT_EQ(text_of(o, "amplitude_max"), shown(1 / k.to_double())) << inputs;
    } else {
      // sqrt(k/m - c^2/(2 m^2)), 1.15470053838e-8 for c = 0.29999999999999999.
      EXPECT_EQ(text_of(o, "omega_r"), shown_long(std::sqrt(long_double_of(k / m - cc * cc / (Rational(2) * m * m)))))
          << inputs;
    }
  }
}

TEST(TypedBoundaries, PhasePortraitTypes) {
  struct Case {
    const char* A;
    const char* type;
  };
  const Case cases[] = {
      {"[[0.1, 0.2], [-0.05, 0.3]]", "unstable degenerate node"},  // tr^2 = 4 det
      {"[[0.1, 0.2], [-0.04, 0.3]]", "unstable node"},
      {"[[0.1, 0.2], [-0.06, 0.3]]", "unstable spiral"},
      {"[[-0.3, 0.1], [-0.1, -0.1]]", "stable degenerate node"},
      {"[[-0.3, 0.1], [-0.09, -0.1]]", "stable node"},
      {"[[-0.3, 0.1], [-0.11, -0.1]]", "stable spiral"},
      {"[[0.1, 0], [0, 0.1]]", "unstable star (proper node)"},
      {"[[0.3, 0.6], [0.1, 0.2]]", "degenerate (line of equilibria)"},  // det 0
      {"[[0.3, 0.6], [0.1, 0.21]]", "unstable node"},
      {"[[0.3, 0.6], [0.1, 0.19]]", "saddle"},
      {"[[0.3, 0.2], [-0.7, -0.3]]", "center"},  // tr 0
      {"[[0.3, 0.2], [-0.7, -0.29]]", "unstable spiral"},
      {"[[0.3, 0.2], [-0.7, -0.31]]", "stable spiral"},
  };
  for (const Case& c : cases) {
    const std::string inputs = std::string(R"({"A": ")") + c.A + R"("})";
    const Outcome o = answer("phase_portrait_2x2", inputs);
    ASSERT_EQ(o.outcome, "SOLVED") << inputs << " " << o.message;
    EXPECT_EQ(text_of(o, "type"), c.type) << inputs;
    // A repeated eigenvalue is the half trace, real and once.
    if (std::string_view(c.type).find("degenerate node") != std::string_view::npos ||
        std::string_view(c.type).find("star") != std::string_view::npos) {
      EXPECT_EQ(text_of(o, "lambda1"), text_of(o, "lambda2")) << inputs;
      EXPECT_FALSE(text_of(o, "lambda1").starts_with("{")) << inputs;
    }
  }
}

TEST(TypedBoundaries, StabilityOnTheImaginaryAxis) {
  // [[-0.9, 0.1], [-0.27, 0.03]] has the eigenvalues 0 and -0.87, and
  // s^3 + 0.3 s^2 + 0.02 s + 0.006 = (s + 0.3)(s^2 + 0.02) the roots
  // +-0.141i: neither is decided by eigenvalue signs. Their neighbours are.
  const std::string zero_at_end =
      "the Routh array has a zero in its first column: this version decides regular cases only; it is the "
      "characteristic polynomial's constant coefficient, so λ = 0 is an eigenvalue: the system is not "
      "asymptotically stable";
  const std::string zero_inside =
      "the Routh array has a zero in its first column (a root on or symmetric about the imaginary axis): this "
      "version decides regular cases only";
  struct Case {
    const char* key;
    const char* inputs;
    const char* expected;  // "stable", "unstable N" or the end of the refusal
  };
  const Case cases[] = {
      {"linear_system_stability", R"({"A": "[[-0.9, 0.1], [-0.27, 0.03]]"})", "zero at end"},
      {"linear_system_stability", R"({"A": "[[-0.9, 0.1], [-0.26, 0.03]]"})", "unstable 1"},
      {"linear_system_stability", R"({"A": "[[-0.9, 0.1], [-0.28, 0.03]]"})", "stable"},
      {"linear_system_stability", R"({"A": "[[-0.9, 0.1], [-0.09, 0.01]]"})", "zero at end"},
      // A centre beside a decaying mode: (s^2 + 0.05)(s + 0.5).
      {"linear_system_stability", R"({"A": "[[0.3, 0.2, 0], [-0.7, -0.3, 0], [0, 0, -0.5]]"})", "zero inside"},
      {"linear_system_stability", R"({"A": "[[0.3, 0.2, 0], [-0.7, -0.31, 0], [0, 0, -0.5]]"})", "stable"},
      {"linear_system_stability", R"({"A": "[[0.3, 0.2, 0], [-0.7, -0.29, 0], [0, 0, -0.5]]"})", "unstable 2"},
      {"routh_hurwitz", R"({"coeffs": "1, 0.3, 0.02, 0.006"})", "zero inside"},
      {"routh_hurwitz", R"({"coeffs": "1, 0.3, 0.02, 0.005"})", "stable"},
      {"routh_hurwitz", R"({"coeffs": "1, 0.3, 0.02, 0.007"})", "unstable 2"},
      {"routh_hurwitz", R"({"coeffs": [1, 0.3, 0.02, 0.006]})", "zero inside"},
  };
  for (const Case& c : cases) {
    const Outcome o = answer(c.key, c.inputs);
    const std::string expected = c.expected;
    if (expected == "zero at end" || expected == "zero inside") {
      EXPECT_EQ(o.outcome, "INVALID_INPUT") << c.inputs;
      EXPECT_TRUE(o.message.ends_with((expected == "zero at end" ? zero_at_end : zero_inside) + "."))
          << c.inputs << " " << o.message;
      continue;
    }
    ASSERT_EQ(o.outcome, "SOLVED") << c.inputs << " " << o.message;
    const std::string count = text_of(o, c.key == std::string("routh_hurwitz") ? "rhp_roots" : "unstable_eigenvalues");
    EXPECT_EQ(expected == "stable" ? "0" : expected.substr(9), count) << c.inputs;
    EXPECT_EQ(text_of(o, "stable"), expected == "stable" ? "true" : "false") << c.inputs;
  }
}

// Logarithms of ratios of typed values next to 1, whose doubles keep few
// digits of the ratio's distance from 1 (T0 = 20.000001, Ta = 20, T1 =
// 20.0000005 read as doubles showed t = 6.93147184113 for ln 2/0.1), each
// with its neighbours a unit in the last typed digit of the input next to
// another, against the formula of the typed values: the ratio exactly, its
// logarithm in long double. Texts longer than a double read as their digits
// (20.00000000000000002 lies above 20.00000000000000001, both the double 20).
TEST(TypedBoundaries, LogarithmsOfRatiosNextToOne) {
  using boundarytest::Exact;
  using Value = std::function<std::optional<long double>(const Exact&)>;
  // The time or constant of Newton's cooling: none where T1 does not lie
  // between Ta and T0 (T1 = T0 is the time t = 0 when cooling, and no
  // constant).
  const auto cooling = [](const char* time) -> Value {
    const bool to_start = std::string_view(time) == "k";
    return [time, to_start](const Exact& v) -> std::optional<long double> {
      const Rational d0 = v.at("T0") - v.at("Ta"), d1 = v.at("T1") - v.at("Ta");
      const int beyond = (d1 - d0).sign() * d0.sign();
      if (d0.is_zero() || d1.sign() != d0.sign() || beyond > 0 || (beyond == 0 && (!to_start || d0.sign() < 0)))
        return std::nullopt;
      return log_of_ratio(d0, d1) / long_double_of(v.at(time));
    };
  };
  const Value age = [](const Exact& v) -> std::optional<long double> {
    if (v.at("p") > Rational(1)) return std::nullopt;
    return -long_double_of(v.at("T")) * log_of_ratio(v.at("p"), Rational(1)) / std::log(2.0L);
  };
  const Value rate = [](const Exact& v) -> std::optional<long double> {
    return log_of_ratio(v.at("y2"), v.at("y1")) / long_double_of(v.at("t2") - v.at("t1"));
  };
  const Value intercept = [&](const Exact& v) -> std::optional<long double> {
    return long_double_of(v.at("y1")) * std::exp(-*rate(v) * long_double_of(v.at("t1")));
  };
  const Value time_to_reach = [](const Exact& v) -> std::optional<long double> {
    return log_of_ratio(v.at("y1"), v.at("y0")) / long_double_of(v.at("k"));
  };
  const Value inflection = [](const Exact& v) -> std::optional<long double> {
    if ((v.at("K") - Rational(2) * v.at("P0")).sign() <= 0) return std::nullopt;
    return log_of_ratio(v.at("K") - v.at("P0"), v.at("P0")) / long_double_of(v.at("r"));
  };
  const Value gompertz = [](const Exact& v) -> std::optional<long double> {
    const long double e = std::exp(-long_double_of(v.at("r") * v.at("t")));
    return long_double_of(v.at("K")) * std::exp(log_of_ratio(v.at("y0"), v.at("K")) * e);
  };
  struct Case {
    const char* key;
    boundarytest::Boundary request;
    const char* output;
    Value value;
  };
  const Case cases[] = {
      {"newton_cooling_time", {{{"T0", "20.000001"}, {"Ta", "20"}, {"k", "0.1"}, {"T1", "20.0000005"}}, "T1"}, "t",
       cooling("k")},
      {"newton_cooling_time",
       {{{"T0", "37.0000002"}, {"Ta", "37.0000001"}, {"k", "0.05"}, {"T1", "37.00000015"}}, "T1"}, "t", cooling("k")},
      // T1 next to Ta: ln 7e8 carries T1 - Ta's rounding.
      {"newton_cooling_time", {{{"T0", "90"}, {"Ta", "20"}, {"k", "0.1"}, {"T1", "20.0000001"}}, "T1"}, "t",
       cooling("k")},
      // Every temperature the double 20: T1 = Ta is refused, T1 = T0 is t = 0.
      {"newton_cooling_time",
       {{{"T0", "20.00000000000000002"}, {"Ta", "20"}, {"k", "0.1"}, {"T1", "20.00000000000000001"}}, "T1"}, "t",
       cooling("k")},
      {"newton_cooling_constant", {{{"T0", "90"}, {"Ta", "20"}, {"T1", "89.9999999"}, {"t1", "0.3"}}, "T1"}, "k",
       cooling("t1")},
      {"radiometric_age", {{{"T", "10"}, {"p", "0.999999999"}}, "p"}, "t", age},
      {"radiometric_age", {{{"T", "25.31862017589842"}, {"p", "0.999999999999"}}, "p"}, "t", age},
      // p = 0.99999999999999999 reads as the double 1, p = 1.00000000000000000 is 1.
      {"radiometric_age", {{{"T", "10"}, {"p", "0.99999999999999999"}}, "p"}, "t", age},
      {"exponential_from_two_points", {{{"t1", "0"}, {"y1", "100"}, {"t2", "1"}, {"y2", "100.000001"}}, "y2"}, "k",
       rate},
      // y0 = y1 e^(-k t1) with k t1 = 100: k's rounding times 1e8 in the exponent.
      {"exponential_from_two_points",
       {{{"t1", "100000000"}, {"y1", "100"}, {"t2", "100000001"}, {"y2", "100.0001"}}, "y2"}, "y0", intercept},
      {"exponential_time_to_reach", {{{"y0", "100"}, {"y1", "100.000001"}, {"k", "1"}}, "y1"}, "t", time_to_reach},
      {"logistic_inflection", {{{"P0", "0.3499999"}, {"r", "0.3"}, {"K", "0.7"}}, "P0"}, "t_inflection", inflection},
      // P0 = 0.35000000000000000 is K/2 and refused; the doubles refused P0
      // = 0.34999999999999999 too.
      {"logistic_inflection", {{{"P0", "0.34999999999999999"}, {"r", "0.3"}, {"K", "0.7"}}, "P0"}, "t_inflection",
       inflection},
      {"gompertz_growth", {{{"y0", "100.000001"}, {"r", "1"}, {"K", "100"}, {"t", "-20"}}, "y0"}, "y", gompertz},
  };
  for (const Case& c : cases) {
    for (int units = -1; units <= 1; ++units) {
      boundarytest::Typed inputs = c.request.inputs;
      for (auto& [name, text] : inputs)
        if (name == c.request.moved) text = boundarytest::step_last_digit(text, units);
      const std::string json = boundarytest::request_json(inputs);
      const std::optional<long double> expected = c.value(boundarytest::exact_values(inputs));
      const Outcome o = answer(c.key, json);
      if (!expected) {
        EXPECT_EQ(o.outcome, "INVALID_INPUT") << label(c.key, json);
        continue;
      }
      ASSERT_EQ(o.outcome, "SOLVED") << label(c.key, json) << " " << o.message;
      EXPECT_EQ(text_of(o, c.output), shown_long(*expected)) << label(c.key, json);
    }
  }
}

// A request's number text is the number: more digits than a double holds
// still decide the case, and a matrix text's items are read as typed.
TEST(TypedBoundaries, TextsThatSayMoreThanTheirDoubles) {
  struct Case {
    const char* key;
    const char* inputs;
    const char* output;
    const char* expected;
  };
  const Case cases[] = {
      // c reads as the double 2.0 in each, which alone would say critically damped.
      {"damped_oscillator_parameters", R"({"m": 0.1, "c": 2.0000000000000000001, "k": 10})", "damping", "overdamped"},
      {"damped_oscillator_parameters", R"({"m": 0.1, "c": 1.9999999999999999999, "k": 10})", "damping", "underdamped"},
      {"damped_oscillator_parameters", R"({"m": 0.1, "c": 2.0, "k": 10})", "damping", "critically damped"},
      {"damped_oscillator_parameters", R"({"m": "0.1", "c": "2.0000000000000000001", "k": "10"})", "damping",
       "overdamped"},
      // A quotient in a number field is that quotient: 4 (1/3) 3 = 2^2.
      {"damped_oscillator_parameters", R"({"m": "1/3", "c": 2, "k": 3})", "damping", "critically damped"},
      // Rounded once: 0.3/0.1 in doubles is 2.9999999999999996, which would
      // say underdamped; 99.9/100 in doubles is 0.9990000000000001, which
      // would break S0 + I0 <= 1.
      {"damped_oscillator_parameters", R"({"m": 1, "c": "0.3/0.1", "k": 2.25})", "damping", "critically damped"},
      {"sir_epidemic", R"({"beta": 0.5, "gamma": 0.2, "S0": "99.9/100", "I0": "0.1/100"})", "R0", "2.5"},
      // 0.30000000000000001 reads as the double 0.3, but is typed otherwise.
      {"phase_portrait_2x2", R"({"A": "[[0.1, 0.2], [-0.05, 0.30000000000000001]]"})", "type", "unstable node"},
      {"phase_portrait_2x2", R"({"A": [[0.1, 0.2], [-0.05, 0.30000000000000001]]})", "type", "unstable node"},
      {"phase_portrait_2x2", R"({"A": [[0.1, 0.2], [-0.05, 0.3]]})", "type", "unstable degenerate node"},
  };
  for (const Case& c : cases) {
    const Outcome o = answer(c.key, c.inputs);
    ASSERT_EQ(o.outcome, "SOLVED") << c.inputs << " " << o.message;
    EXPECT_EQ(text_of(o, c.output), c.expected) << c.inputs;
  }
}

// A decimal text moved by `units` of its last digit, however many digits it
// has: ("1.00000000000000000000", -1) is "0.99999999999999999999".
std::string step_long(const std::string& text, int units) {
  const bool negative = text[0] == '-';
  const std::string body = negative ? text.substr(1) : text;
  const size_t point = body.find('.');
  const size_t decimals = point == std::string::npos ? 0 : body.size() - point - 1;
  std::string digits = body;
  if (point != std::string::npos) digits.erase(point, 1);
  const Rational moved = Rational(*BigInt::from_decimal(digits)) * Rational(negative ? -1 : 1) + Rational(units);
  std::string out = moved.abs().to_string();
  if (decimals > 0) {
    if (out.size() <= decimals) out.insert(0, decimals + 1 - out.size(), '0');
    out.insert(out.size() - decimals, ".");
  }
  return moved.sign() < 0 ? "-" + out : out;
}

// Texts longer than their doubles, each at a boundary and a unit of its last
// digit either side, where another input reads as the same double while
// typed otherwise (c = 1.00000000000000000001 beside a = 1; a =
// 0.30000000000000001 beside c = 0.3; items of one matrix), or where the
// answer turns on the text alone: each input reads as what was typed for it.
// The expected answer is worked out here from the moved text's exact value.
TEST(TypedBoundaries, InputsTypedApartFromTheirDoubles) {
  struct Case {
    const char* key;
    const char* request;  // the JSON inputs, "@" where the moved number goes
    const char* moved;    // the moved number's text on the boundary
    const char* output;   // the answer's value compared; "" for the outcome alone
    std::function<std::string(const Rational&)> expected;  // its text, or "INVALID_INPUT"
  };
  const Rational one(1), four(4);
  const auto damping = [](const Rational& d) -> std::string {
    return d.sign() > 0 ? "overdamped" : d.sign() == 0 ? "critically damped" : "underdamped";
  };
  const Case cases[] = {
      // b^2 - 4ac with a = 1, b = 2: c = 1.00000000000000000001 is underdamped.
      {"characteristic_roots", R"({"a": 1, "b": 2, "c": @})", "1.00000000000000000000", "damping",
       [&](const Rational& c) { return damping(four - four * c); }},
      // a = 0.30000000000000001 beside c = 0.3: b^2 - 4ac = 0.36 - 1.2 a.
      {"characteristic_roots", R"({"a": @, "b": 0.6, "c": 0.3})", "0.30000000000000000", "roots_type",
       [&](const Rational& a) -> std::string {
         const int d = (Rational(36, 100) - Rational(12, 10) * a).sign();
         return d > 0 ? "two distinct real roots" : d == 0 ? "one repeated real root" : "complex conjugate roots";
       }},
      {"damped_oscillator_parameters", R"({"m": 1.5, "c": @, "k": 0.375})", "1.500000000000000000000", "damping",
       [&](const Rational& c) { return damping(c * c - Rational(9, 4)); }},
      {"second_order_homogeneous_ivp", R"({"a": 8, "b": @, "c": 2.00, "y0": 1, "v0": 0, "t": 1})",
       "8.0000000000000000000000", "damping", [&](const Rational& b) { return damping(b * b - Rational(64)); }},
      {"cfl_condition", R"({"c": 6, "dt": @, "dx": 36})", "6.000000000000000000000", "stable",
       [](const Rational& dt) { return std::string(Rational(6) * dt <= Rational(36) ? "true" : "false"); }},
      // H = rK/4 = 16 at K = 8: semi-stable; a K below it leaves no equilibrium.
      {"logistic_harvesting", R"({"r": 8, "K": @, "H": 16})", "8.0000000000000000000", "stability_high",
       [](const Rational& K) -> std::string {
         const int d = (Rational(64) - Rational(8) * K).sign();
         return d > 0 ? "INVALID_INPUT" : d == 0 ? "semi-stable" : "stable";
       }},
      // -1.5 s^2 + b s + 2.25 at s = 1.5 is 0 for b = 0.75, with the slope -3.75.
      {"undetermined_coefficients_exponential",
       R"({"a": -1.5, "b": @, "c": 2.25, "F": 1, "s": 1.5, "y0": 0, "v0": 0, "t": 1})", "0.75000000000000000",
       "resonance_multiplicity",
       [](const Rational& b) { return std::string(b == Rational(3, 4) ? "1" : "0"); }},
      {"forced_oscillator_ivp", R"({"a": 2, "b": 0, "c": @, "F0": 1, "w": 1, "y0": 0, "v0": 0, "t": 3})",
       "2.0000000000000000000", "resonant", [](const Rational& c) { return std::string(c == Rational(2) ? "true" : "false"); }},
      // (b - a)^2 - 4ac = 4 - 4c: the roots 1 +- sqrt(1 - c), or 1 +- 1e-10 i.
      {"cauchy_euler_ivp", R"({"a": 1, "b": -1, "c": @, "y1": 1, "v1": 0, "t": 2})", "1.00000000000000000000", "m1",
       [&](const Rational& c) -> std::string {
         const int d = (four - four * c).sign();
         if (d > 0) return shown(1 - std::sqrt((one - c).to_double()));
         return d == 0 ? "1.0" : R"({"re":1.0,"im":1e-10})";
       }},
      // Items of one matrix: eigenvalues 0.3 and the typed q, distinct unless equal.
      {"phase_portrait_2x2", R"({"A": "[[0.3, 0], [1, @]]"})", "0.30000000000000000", "type",
       [](const Rational& q) { return std::string(q == Rational(3, 10) ? "unstable degenerate node" : "unstable node"); }},
      {"phase_portrait_2x2", R"({"A": [[0.3, 0], [1, @]]})", "0.30000000000000000", "type",
       [](const Rational& q) { return std::string(q == Rational(3, 10) ? "unstable degenerate node" : "unstable node"); }},
      // s^2 - (1 + m) s + (1 + m): a zero of the Routh array only at m = -1.
      {"linear_system_stability", R"({"A": "[[1, 1], [-1, @]]"})", "-1.00000000000000000000", "unstable_eigenvalues",
       [](const Rational& m) -> std::string {
         const int s = (Rational(1) + m).sign();
         return s == 0 ? "INVALID_INPUT" : s < 0 ? "1" : "2";
       }},
      // 2 s^3 + 2 s^2 + 6 s + m: the first column 2, 2, 6 - m, m.
      {"routh_hurwitz", R"({"coeffs": "2, 2, 6, @"})", "6.000000000000000000000000", "rhp_roots",
       [](const Rational& m) -> std::string {
         const int s = (Rational(6) - m).sign();
         return s == 0 ? "INVALID_INPUT" : s > 0 ? "0" : "2";
       }},
      // y = 1/(1 - t) before the blow-up at t = 1.
      {"quadratic_ode_blowup", R"({"k": 1, "y0": 1, "t": @})", "1.00000000000000000000", "y",
       [](const Rational& t) { return t < Rational(1) ? shown((Rational(1) / (Rational(1) - t)).to_double()) : "INVALID_INPUT"; }},
      // h = (4 - t/4)^2 until the tank is empty at t = 16.
      {"torricelli_draining", R"({"h0": 16, "k": 0.5, "t": @})", "16.0000000000000000000000", "h",
       [](const Rational& t) {
         const Rational root = Rational(4) - t / Rational(4);
         return root.sign() > 0 ? shown((root * root).to_double()) : std::string("0.0");
       }},
      {"heat_ftcs_steps", R"({"u": "0, 50, 100, 50, 0", "r": @, "n": 1})", "0.5000000000000000000000000", "stable_ratio",
       [](const Rational& r) { return std::string(r <= Rational(1, 2) ? "true" : "false"); }},
      {"linear_first_order_exponential_forcing", R"({"a": 10, "b": 1, "c": @, "y0": 0, "t": 2})",
       "-10.0000000000000000000000", "resonant",
       [](const Rational& c) { return std::string(c == Rational(-10) ? "true" : "false"); }},
      // n = 1 is no Bernoulli equation; either side of it, 1 - n = -+1e-19
      // as typed (0 in doubles), y is y0 e^((q - p) t) to every digit shown.
      {"bernoulli_equation", R"({"p": 2, "q": 3, "n": @, "y0": 0.5, "t": 1})", "1.0000000000000000000", "y",
       [](const Rational& n) { return n == Rational(1) ? std::string("INVALID_INPUT") : shown(0.5 * std::exp(1.0)); }},
      {"bernoulli_equation", R"({"p": -1, "q": 3, "n": @, "y0": 2, "t": 5})", "1.0000000000000000000", "y",
       [](const Rational& n) { return n == Rational(1) ? std::string("INVALID_INPUT") : shown(2 * std::exp(20.0)); }},
      // y = sinh(x)/sinh(1) on [0, 1]: a point typed past an end is refused,
      // one at xb or a unit before it gives yb to every digit shown.
      {"boundary_value_problem", R"({"p": 0, "q": -1, "r": 0, "xa": 0, "xb": 1, "ya": 0, "yb": 1, "x": @})",
       "1.0000000000000000000", "y",
       [](const Rational& x) { return x > Rational(1) ? std::string("INVALID_INPUT") : std::string("1.0"); }},
      {"boundary_value_problem", R"({"p": 0, "q": -1, "r": 0, "xa": 0, "xb": 1, "ya": 0, "yb": 1, "x": @})",
       "0.0000000000000000000", "y",
       [](const Rational& x) {
         return x < Rational(0) ? std::string("INVALID_INPUT") : shown(std::sinh(x.to_double()) / std::sinh(1.0));
       }},
      // An interval 1e-19 long as typed, which its doubles do not hold: the
      // straight line from ya = 0 to yb = 1, of slope 1e19.
      {"boundary_value_problem", R"({"p": 0, "q": -1, "r": 0, "xa": 1, "xb": @, "ya": 0, "yb": 1, "x": 1})",
       "1.0000000000000000000", "slope_a",
       [](const Rational& xb) {
         return xb <= Rational(1) ? std::string("INVALID_INPUT") : shown((Rational(1) / (xb - Rational(1))).to_double());
       }},
      // Each step divides by 1 - 0.4 h: 4e-20 a unit below h = 2.5, where
      // the doubles' 1 - 0.4 h is 0.
      {"backward_euler_method", R"({"f": "0.40*y", "t0": 0, "y0": 500, "h": @, "n": 2})", "2.5000000000000000000",
       "y_n", [](const Rational& h) {
         const Rational d = Rational(1) - h * Rational(2, 5);
         return d.is_zero() ? std::string("INVALID_INPUT") : shown((Rational(500) / (d * d)).to_double());
       }},
  };
  for (const Case& c : cases) {
    for (int units = -1; units <= 1; ++units) {
      const std::string moved = step_long(c.moved, units);
      std::string json = c.request;
      json.replace(json.find('@'), 1, moved);
      const std::string expected = c.expected(typed(moved));
      const Outcome o = answer(c.key, json);
      if (expected == "INVALID_INPUT") {
        EXPECT_EQ(o.outcome, "INVALID_INPUT") << label(c.key, json);
        continue;
      }
      ASSERT_EQ(o.outcome, "SOLVED") << label(c.key, json) << " " << o.message;
      EXPECT_EQ(text_of(o, c.output), expected) << label(c.key, json);
    }
  }
}

// A value beside the number it approaches, or beside the boundary its
// category turns on, keeps the digits that tell the two apart, on the side
// its exact value lies (the expected digits from mpmath at 60 digits), and
// the number beside it those that tell it from the value: P approaching K,
// a step response approaching 1/c, a constant forcing's particular
// solution, and a trace, determinant and eigenvalues at the boundary
// between nodes and spirals at the 20th digit.
TEST(TypedBoundaries, ValuesBesideWhatTheyApproach) {
  struct Case {
    const char* key;
    const char* inputs;
    std::vector<std::pair<const char*, const char*>> shown;
  };
  const Case cases[] = {
      // 999.99999999998168..., 1000.0000000000183..., 999.9999999999995794...
      {"logistic_value", R"({"P0": 999.999999999, "r": 0.5, "K": 1000, "t": 8})", {{"P", "999.99999999998"}}},
      {"logistic_value", R"({"P0": 1000.000000001, "r": 0.5, "K": 1000, "t": 8})", {{"P", "1000.00000000002"}}},
      {"logistic_value", R"({"P0": 10, "r": 0.5, "K": 1000, "t": 80})", {{"P", "999.9999999999996"}}},
      // Between P0 and K, both beyond the doubles: 999.99999999999999999994.
      {"logistic_value", R"({"P0": 999.9999999999999999999, "r": 0.5, "K": 1000, "t": 1})",
       {{"P", "999.99999999999999999994"}}},
      {"logistic_value", R"({"P0": 10, "r": 0.5, "K": 1000, "t": 8})", {{"P", "355.460987137"}}},
      // 0.19999999999999987134..., 0.33333333333333328540...
      {"ode_step_response", R"({"a": 1, "b": 2, "c": 5, "t": 35})",
       {{"y", "0.1999999999999999"}, {"final_value", "0.2"}}},
      {"ode_step_response", R"({"a": 1, "b": 2, "c": 3, "t": 35})",
       {{"y", "0.333333333333"}, {"final_value", "0.3333333333333333"}}},
      {"ode_step_response", R"({"a": 1, "b": 2, "c": 5, "t": 1})", {{"y", "0.197167190211"}, {"final_value", "0.2"}}},
      // 0.39999999999999974268...
      {"undetermined_coefficients_polynomial", R"({"a": 1, "b": 2, "c": 5, "p": "2", "y0": 0, "v0": 0, "t": 35})",
       {{"y", "0.3999999999999997"}, {"particular", "[0.4]"}}},
      {"undetermined_coefficients_polynomial", R"({"a": 1, "b": 2, "c": 5, "p": "2, 1", "y0": 0, "v0": 0, "t": 35})",
       {{"particular", "[0.32,0.2]"}}},
      // T = -2.00000000000000000001, D = 1.00000000000000000001 - 1e-40:
      // T^2 - 4D = 5e-40 > 0, eigenvalues -1.0000000000000000000162 and
      // -0.9999999999999999999938.
      {"phase_portrait_2x2", R"({"A": "[[-1, 1e-20], [1e-20, -1.00000000000000000001]]"})",
       {{"type", "stable node"}, {"trace", "-2.00000000000000000001"}, {"det", "1.0"}, {"lambda1", "-1.0"},
        {"lambda2", "-0.99999999999999999999"}}},
      {"phase_portrait_2x2", R"({"A": "[[-1, 0], [0, -1]]"})",
       {{"type", "stable star (proper node)"}, {"trace", "-2.0"}, {"det", "1.0"}, {"lambda1", "-1.0"}}},
      {"phase_portrait_2x2", R"({"A": "[[-1, 0], [0, -1.00000000000000000001]]"})",
       {{"type", "stable node"}, {"trace", "-2.00000000000000000001"}, {"lambda2", "-1.0"},
        {"lambda1", "-1.00000000000000000001"}}},
      {"nonlinear_equilibrium_type", R"({"f": "y", "g": "-x + (-2.00000000000000000001)*y", "x0": 0, "y0": 0})",
       {{"type", "stable node"}, {"trace", "-2.00000000000000000001"}, {"det", "1.0"},
        {"jacobian", "[[0.0,1.0],[-1.0,-2.00000000000000000001]]"}}},
      {"nonlinear_equilibrium_type", R"({"f": "y", "g": "-x + (-1.99999999999999999999)*y", "x0": 0, "y0": 0})",
       {{"type", "stable spiral"}, {"trace", "-1.99999999999999999999"}, {"det", "1.0"}}},
      {"nonlinear_equilibrium_type", R"({"f": "y", "g": "-x - 2*y", "x0": 0, "y0": 0})",
       {{"type", "stable degenerate node"}, {"trace", "-2.0"}, {"jacobian", "[[0.0,1.0],[-1.0,-2.0]]"}}},
  };
  for (const Case& c : cases) {
    const Outcome o = answer(c.key, c.inputs);
    ASSERT_EQ(o.outcome, "SOLVED") << label(c.key, c.inputs) << " " << o.message;
    for (const auto& [name, text] : c.shown) EXPECT_EQ(text_of(o, name), text) << label(c.key, c.inputs) << " " << name;
  }
}

}  // namespace typed_boundaries_test
}  // namespace vq
