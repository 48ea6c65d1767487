/*
 * Tests the characteristic equation a r^2 + b r + c = 0 at three levels. The root finder and the
 * damping classifier are called directly on Python-style values, then solve() is run on the model
 * engine and its outcome, main value, outputs and message are compared. The verification routine
 * is exercised last, both through the native procedure and directly with wrong outputs. Expected
 * roots are exact texts or doubles, so a change in rounding, root order or the sign of a zero
 * shows up as a failure. The engine is shared by reference between tests and threads, and a last
 * test solves on several threads at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "base/json.h"
#include "subject.h"
#include "procedures/second_order/second_order.h"
#include "py/compare.h"
#include "py/text.h"

namespace vq {
namespace second_order_test {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// A root as text with every bit: floats by repr, complex numbers as (re, im)
// with the sign of zero parts visible.
std::string root_text(const PyValue& v) {
  // Each part goes through make_float and repr separately, so a real part of -0.0 reads "-0.0" and
  // can't pass for the "0.0" that the purely imaginary cases require.
  if (v.is(PyKind::Complex)) return "(" + py_repr(make_float(v.re())) + ", " + py_repr(make_float(v.im())) + ")";
  return py_repr(v);
}

// Pins the order of the result tuple: real roots ascending whatever the sign of a, complex roots
// with the positive imaginary part first, then the discriminant. For 1, 3, 2 the discriminant is 9
// - 8 = 1 and the roots are (-3 - 1)/2 = -2 and (-3 + 1)/2 = -1.
TEST(QuadraticRoots, CasesFromTheExactDiscriminant) {
  struct Case {
    PyValue a, b, c;
    const char* r1;
    const char* r2;
    const char* D;  // str() of the exact discriminant; "+" only its sign
    const char* label;
  };
  // The pair built on b = 0.2 shows how inputs are read. As decimals, 0.2^2 - 4 * 0.01 is exactly
  // 0, a repeated root. With c = 0.010000000000000002 the discriminant is -8e-18, and half its
  // root, about 1.414e-9, becomes the imaginary part. A discriminant computed in floats or with a
  // tolerance could not tell the two apart reliably.
  const Case cases[] = {
      {make_int(1), make_int(3), make_int(2), "-2.0", "-1.0", "1", "distinct"},
      {make_int(1), make_int(-3), make_int(2), "1.0", "2.0", "1", "positive roots"},
      {make_int(-1), make_int(-3), make_int(-2), "-2.0", "-1.0", "1", "negative a"},
      {make_int(1), make_int(4), make_int(2), "-3.414213562373095", "-0.585786437626905", "8", "irrational"},
      {make_int(1), make_float(1e8), make_int(1), "-100000000.0", "-1e-08", "9999999999999996",
       "small root without cancellation"},
      {make_int(1), make_int(0), make_int(-4), "-2.0", "2.0", "16", "b = 0"},
      {make_int(1), make_float(-0.0), make_int(-4), "-2.0", "2.0", "16", "b = -0.0"},
      {make_int(1), make_int(2), make_int(1), "-1.0", "-1.0", "0", "repeated"},
      {make_float(1.0), make_float(0.5), make_float(0.0625), "-0.25", "-0.25", "0", "exactly repeated floats"},
      {make_int(1), make_int(0), make_int(0), "0.0", "0.0", "0", "double zero root"},
      {make_int(1), make_float(0.2), make_float(0.01), "-0.1", "-0.1", "0",
       "0.2 and 0.01 as typed are a repeated root, though their doubles are not"},
      {make_int(1), make_float(0.2), make_float(0.010000000000000002), "(-0.1, 1.4142135623730951e-09)",
       "(-0.1, -1.4142135623730951e-09)", "-", "the next double above 0.01, typed so, is not"},
      {make_int(1), make_int(2), make_int(5), "(-1.0, 2.0)", "(-1.0, -2.0)", "-16", "complex"},
      {make_int(2), make_int(2), make_int(5), "(-0.5, 1.5)", "(-0.5, -1.5)", "-36", "complex, a = 2"},
      {make_int(1), make_int(3), make_int(3), "(-1.5, 0.8660254037844386)", "(-1.5, -0.8660254037844386)", "-3",
       "complex, irrational"},
      {make_int(1), make_int(0), make_int(9), "(0.0, 3.0)", "(0.0, -3.0)", "-36", "real part +0.0"},
      {make_int(-1), make_int(0), make_int(-9), "(0.0, 3.0)", "(0.0, -3.0)", "-36", "real part +0.0, a < 0"},
      // Tiny or huge but representable coefficients: the discriminant's float
      // would underflow to 0 or overflow without the scaling by 2**k.
      {make_float(1e-200), make_int(0), make_float(-1e-200), "-1.0", "1.0", "+", "tiny coefficients"},
      {make_float(1e200), make_int(0), make_float(-1e200), "-1.0", "1.0", "+", "huge coefficients"},
      {make_float(1e-200), make_int(0), make_float(1e-200), "(0.0, 1.0)", "(0.0, -1.0)", "-", "tiny, complex"},
  };
  for (const Case& c : cases) {
    PyResult r = quadratic_roots(c.a, c.b, c.c);
    ASSERT_TRUE(r.ok()) << c.label << ": " << r.error().debug_text();
    const std::vector<PyValue>& t = r->tuple().items;
    // Stops the test here on a wrong size, because the lines below index the tuple up to element
    // 2.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(root_text(t[0]), c.r1) << c.label;
    EXPECT_EQ(root_text(t[1]), c.r2) << c.label;
    // The discriminant has to stay a Fraction: as a float, the -4e-400 of the tiny complex case
    // would become zero and its sign, which picks the real or complex branch, would be lost.
    EXPECT_TRUE(t[2].is(PyKind::Fraction)) << c.label;
    // For coefficients such as 1e-200 the exact fraction has hundreds of digits, so those rows
    // compare only its sign with zero. The other rows compare the full text.
    if (std::string(c.D) == "+") {
      EXPECT_TRUE(*py_lt(make_int(0), t[2])) << c.label;
    } else if (std::string(c.D) == "-") {
      EXPECT_TRUE(*py_lt(t[2], make_int(0))) << c.label;
    } else {
      EXPECT_EQ(py_str(t[2]), c.D) << c.label;
    }
  }
}

// A NaN and an infinity fail with different errors, as they do in Python when a float is turned
// into an integer ratio. A zero leading coefficient is a division error whether or not b is zero;
// at this level there is no sentence about the equation's order, which appears only in the answers
// through solve.
TEST(QuadraticRoots, Failures) {
  EXPECT_EQ(quadratic_roots(make_int(1), make_float(kNan), make_int(1)).error(),
            py_value_error("cannot convert NaN to integer ratio"));
  EXPECT_EQ(quadratic_roots(make_int(1), make_float(kInf), make_int(1)).error(), py_overflow());
  EXPECT_EQ(quadratic_roots(make_int(0), make_int(2), make_int(1)).error(), py_zero_division()) << "a = 0, b != 0";
  EXPECT_EQ(quadratic_roots(make_int(0), make_int(0), make_int(1)).error(), py_zero_division()) << "a = 0, b = 0";
}

// The discriminant is an argument of its own, so the rows can pass one that doesn't belong to a, b
// and c, and thereby show which test decides. With 1, 0, 4 the text is "undamped" for -16 and also
// for 5: b = 0 wins over the sign of D.
TEST(DampingClass, Texts) {
  const std::string not_damped = "not a damped oscillator (needs a, c of one sign and b of that sign or 0)";
  struct Case {
    double a, b, c;
    PyValue D;
    std::string expected;
  };
  // A D of one millionth either side of zero already gives overdamped or underdamped, so critical
  // damping means exactly zero, with no tolerance. The row -1, -3, -2 shows that the common sign
  // of the coefficients may be negative, while c = 0 falls outside the damped cases.
  const Case cases[] = {
      {-1, -3, -2, make_int(1), "overdamped"},
      {1, 3, 2, make_int(1), "overdamped"},
      {1, 0, 4, make_int(-16), "undamped"},
      {1, 0, 4, make_int(5), "undamped"},
      {1, -0.0, 4, make_int(-16), "undamped"},
      {1, 2, 1, make_int(0), "critically damped"},
      {1, 2, 1, make_fraction(Rational(BigInt(1), BigInt(1000000))), "overdamped"},
      {1, 2, 1, make_fraction(Rational(BigInt(-1), BigInt(1000000))), "underdamped"},
      {1, 2, 5, make_int(-16), "underdamped"},
      {1, 1, -2, make_int(9), not_damped},
      {1, -1, 1, make_int(-3), not_damped},
      {1, 1, 0, make_int(1), not_damped},
      {-1, 1, -4, make_int(-15), not_damped},
  };
  for (const Case& c : cases) {
    PyResult r = damping_class(make_float(c.a), make_float(c.b), make_float(c.c), c.D);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->as_str(), c.expected) << c.a << " " << c.b << " " << c.c << " D=" << py_str(c.D);
  }
}

// ---- characteristic_roots through solve ----

GivenInputs given(std::optional<double> a, std::optional<double> b, std::optional<double> c) {
  // An absent value is left out of the inputs altogether instead of being passed as a null, which
  // is how the missing c case arises. The names go in the order a, b, c.
  GivenInputs in;
  if (a) in.emplace_back("a", InputValue(*a));
  if (b) in.emplace_back("b", InputValue(*b));
  if (c) in.emplace_back("c", InputValue(*c));
  return in;
}

// The values of an answer as one JSON object: output name -> value.
std::string values_text(const Outcome& o) {
  // Members are appended in the order of the answer, so the expected strings fix the order of the
  // outputs as well as their values. An outcome without values becomes "{}".
  JsonObject members;
  for (const AnswerValue& v : o.values) members.push_back({v.name, v.value});
  return json_write(JsonValue(std::move(members))).text;
}

// These fragments are JSON members already quoted, without a comma at either end, since join
// supplies the commas between parts.
constexpr const char* kReal = R"("roots_type":"two distinct real roots")";
constexpr const char* kRealForm = R"j("solution_form":"y = C1 e^(r1 t) + C2 e^(r2 t)")j";
constexpr const char* kComplexForm =
    R"j("solution_form":"y = e^(alpha t) (C1 cos(beta t) + C2 sin(beta t)), alpha = Re r1, beta = Im r1")j";
constexpr const char* kNotDamped =
    R"j("damping":"not a damped oscillator (needs a, c of one sign and b of that sign or 0)")j";

std::string join(std::initializer_list<std::string> parts) {
  std::string out = "{";
  // A length above 1 means something already follows the opening brace, so the first part gets no
  // comma. A part may itself hold several members, as the one with r1, r2 and discriminant does.
  for (const std::string& p : parts) out += (out.size() > 1 ? "," : "") + p;
  return out + "}";
}

// Runs the whole path from given inputs to the displayed answer. The main value is r1 when the
// roots are real and absent when they are complex, and numbers are shown to 12 significant digits:
// for 1, 4, 2 the root -2 - sqrt(2) appears as -3.41421356237.
TEST(CharacteristicRoots, AnswersThroughSolve) {
  struct Case {
    GivenInputs in;
    const char* outcome;
    std::optional<double> value;
    std::string values;
    const char* label;
  };
  const std::string name = "Second-order constant-coefficient ODE: characteristic roots: ";
  // Display rounding comes after the exact work. For 1, 1e8, 1 the discriminant 9999999999999996
  // is shown as 1e+16, yet r2 is still -1e-8, where subtracting two nearly equal floats would have
  // lost it. Likewise 1e-200, 0, -1e-200 shows a discriminant of 0.0 but is still reported as two
  // distinct real roots.
  const Case cases[] = {
      {given(1, 3, 2), "SOLVED", -2.0,
       join({R"("r1":-2.0,"r2":-1.0,"discriminant":1.0)", kReal, R"("damping":"overdamped")", kRealForm}),
       "worked example"},
      {given(-1, -3, -2), "SOLVED", -2.0,
       join({R"("r1":-2.0,"r2":-1.0,"discriminant":1.0)", kReal, R"("damping":"overdamped")", kRealForm}),
       "negated equation"},
      {given(1, 2, 5), "SOLVED", std::nullopt,
       join({R"("r1":{"re":-1.0,"im":2.0},"r2":{"re":-1.0,"im":-2.0},"discriminant":-16.0)",
             R"("roots_type":"complex conjugate roots","damping":"underdamped")", kComplexForm}),
       "complex roots give no main value"},
      {given(1, 0, 9), "SOLVED", std::nullopt,
       join({R"("r1":{"re":0.0,"im":3.0},"r2":{"re":0.0,"im":-3.0},"discriminant":-36.0)",
             R"("roots_type":"complex conjugate roots","damping":"undamped")", kComplexForm}),
       "undamped"},
      {given(1, 2, 1), "SOLVED", -1.0,
       join({R"("r1":-1.0,"r2":-1.0,"discriminant":0.0,"roots_type":"one repeated real root")",
             R"j("damping":"critically damped","solution_form":"y = (C1 + C2 t) e^(r t)")j"}),
       "repeated root"},
      {given(1, 4, 2), "SOLVED", -3.41421356237,
       join({R"("r1":-3.41421356237,"r2":-0.585786437627,"discriminant":8.0)", kReal, R"("damping":"overdamped")",
             kRealForm}),
       "12 significant digits"},
      {given(1, 3, 3), "SOLVED", std::nullopt,
       join({R"("r1":{"re":-1.5,"im":0.866025403784},"r2":{"re":-1.5,"im":-0.866025403784},"discriminant":-3.0)",
             R"("roots_type":"complex conjugate roots","damping":"underdamped")", kComplexForm}),
       "irrational imaginary part"},
      {given(1, -3, 2), "SOLVED", 1.0,
       join({R"("r1":1.0,"r2":2.0,"discriminant":1.0)", kReal, kNotDamped, kRealForm}), "not a damped oscillator"},
      {given(1, -2, 5), "SOLVED", std::nullopt,
       join({R"("r1":{"re":1.0,"im":2.0},"r2":{"re":1.0,"im":-2.0},"discriminant":-16.0)",
             R"("roots_type":"complex conjugate roots")", kNotDamped, kComplexForm}),
       "negative damping"},
      {given(1, 0.2, 0.01), "SOLVED", -0.1,
       join({R"("r1":-0.1,"r2":-0.1,"discriminant":0.0,"roots_type":"one repeated real root")",
             R"j("damping":"critically damped","solution_form":"y = (C1 + C2 t) e^(r t)")j"}),
       "exact discriminant of the decimals as typed"},
      {given(1.0, 0.5, 0.0625), "SOLVED", -0.25,
       join({R"("r1":-0.25,"r2":-0.25,"discriminant":0.0,"roots_type":"one repeated real root")",
             R"j("damping":"critically damped","solution_form":"y = (C1 + C2 t) e^(r t)")j"}),
       "exactly repeated"},
      {given(1, 1e8, 1), "SOLVED", -1e8,
       join({R"("r1":-100000000.0,"r2":-1e-8,"discriminant":1e+16)", kReal, R"("damping":"overdamped")",
             kRealForm}),
       "no cancellation"},
      {given(0, 2, 5), "INVALID_INPUT", std::nullopt, "{}", "a = 0"},
      {given(-0.0, 2, 5), "INVALID_INPUT", std::nullopt, "{}", "a = -0.0"},
      {given(1, kInf, 5), "INVALID_INPUT", std::nullopt, "{}", "infinite input"},
      {given(1e-300, 1e300, 1), "INVALID_INPUT", std::nullopt, "{}", "an infinite root"},
      {given(1e-200, 0, -1e-200), "SOLVED", -1.0,
       join({R"("r1":-1.0,"r2":1.0,"discriminant":0.0)", kReal, kNotDamped, kRealForm}),
       "tiny coefficients: the exact discriminant 4e-400 shows as 0.0"},
      // Real roots of opposite sign: Vieta's sum is checked against the
      // roots' size, not against a small -b/a.
      {given(3, 0.001, -2), "SOLVED", -0.816663264605,
       join({R"("r1":-0.816663264605,"r2":0.816329931271,"discriminant":24.000001)", kReal, kNotDamped, kRealForm}),
       "small b/a"},
      {given(1, 1e-6, -100), "SOLVED", -10.0000005,
       join({R"("r1":-10.0000005,"r2":9.9999995,"discriminant":400.0)", kReal, kNotDamped, kRealForm}),
       "roots of size 10, sum 1e-6"},
      {given(1, 1, -1e30), "SOLVED", -1.0e15,
       join({R"("r1":-1000000000000000.0,"r2":1000000000000000.0,"discriminant":4e+30)", kReal, kNotDamped, kRealForm}), "roots of size 1e15"},
      {given(1, 3, std::nullopt), "NEEDS_INPUT", std::nullopt, "{}", "missing c"},
      // A root c/q below the normal doubles keeps few digits or none, and the
      // check refused it ("did not pass the checks"); above them it is shown.
      {given(1, 3, 5e-324), "INVALID_INPUT", std::nullopt, "{}", "r2 of -1.6e-324 rounds to 0"},
      {given(1, 3, 1e-320), "INVALID_INPUT", std::nullopt, "{}", "r2 of 3.3e-321 to three digits"},
      {given(1, 3, 1e-300), "SOLVED", -3.0,
       join({R"("r1":-3.0,"r2":-3.33333333333e-301,"discriminant":9.0)", kReal, R"("damping":"overdamped")",
             kRealForm}),
       "r2 of 3.3e-301"},
  };
  // One sentence for each INVALID_INPUT row above, in the same order. A new invalid row needs its
  // sentence at the matching position here, or the later rows are compared with the wrong text.
  const char* messages[] = {
      "a must not be 0 (the equation would be first order)",
      "a must not be 0 (the equation would be first order)",
      "every input must be a finite number",
      "the result is not finite (it overflows)",
      "a root is smaller than the smallest number this program can represent (about 1e-308)",
      "a root is smaller than the smallest number this program can represent (about 1e-308)",
  };
  const Engine& engine = model_engine();
  size_t invalid = 0;
  for (const Case& c : cases) {
    Outcome o = solve(engine, "characteristic_roots", c.in, std::nullopt);
    EXPECT_EQ(o.outcome, c.outcome) << c.label << ": " << o.message;
    // Compares optionals, so a complex case fails if a main value is present at all, and a real
    // one must match to the last bit after rounding.
    EXPECT_EQ(o.value, c.value) << c.label;
    EXPECT_EQ(values_text(o), c.values) << c.label;
    if (o.outcome == "SOLVED") {
      EXPECT_EQ(o.message, "") << c.label;
    }
    if (std::string(c.outcome) == "INVALID_INPUT") {
      // The counter moves on only in invalid rows. The full message is the capability's title, the
      // sentence from the procedure and a closing full stop.
      EXPECT_EQ(o.message, name + messages[invalid++] + ".") << c.label;
    }
  }
  // The request for a missing input is worded differently: it starts with the key instead of the
  // title, says what the input means and gives an example call, so it is checked apart from the
  // table.
  Outcome missing = solve(engine, "characteristic_roots", given(1, 3, std::nullopt), std::nullopt);
  EXPECT_EQ(missing.message,
            "characteristic_roots needs c (coefficient of y). Example: solve('characteristic_roots', a=1, b=3, c=2).");
}

// The residual is the measure of how well the outputs satisfy the equation. The roots -2 and -1
// are exact in binary and give 0.0, while roots cut to 12 digits must give something small but not
// zero, which shows that the check works on the rounded values a user sees.
TEST(CharacteristicRoots, CheckConfirmsTheRoundedRoots) {
  CoercedInputs exact{{"a", 1.0}, {"b", 3.0}, {"c", 2.0}};
  NativeResult r = run_native_procedure("characteristic_roots", exact);
  ASSERT_TRUE(std::holds_alternative<NativeAnswered>(r));
  EXPECT_EQ(std::get<NativeAnswered>(r).residual, 0.0);

  // Roots kept to 12 digits satisfy the equation only to about 1e-13.
  CoercedInputs irrational{{"a", 1.0}, {"b", 4.0}, {"c", 2.0}};
  r = run_native_procedure("characteristic_roots", irrational);
  ASSERT_TRUE(std::holds_alternative<NativeAnswered>(r));
  const double residual = std::get<NativeAnswered>(r).residual;
  EXPECT_GT(residual, 0.0);
  EXPECT_LT(residual, 1e-11);

  // A wrong root or a wrong damping text is caught.
  auto inputs = make_dict({{make_str("a"), make_float(1.0)}, {make_str("b"), make_float(3.0)},
                           {make_str("c"), make_float(2.0)}});
  // Keeps r2 at the correct -1.0, so each call below varies just r1 or the damping text.
  auto outputs_with = [](PyValue r1, const char* damping) {
    return make_dict({{make_str("r1"), std::move(r1)}, {make_str("r2"), make_float(-1.0)},
                      {make_str("damping"), make_str(damping)}});
  };
  // At r = -2.001 the polynomial is 4.004001 - 6.003 + 2 = 0.001001 instead of 0. The check still
  // returns normally, and the error is visible only in the size of the residual.
  PyResult wrong_root = check_characteristic_roots(inputs, outputs_with(make_float(-2.001), "overdamped"));
  ASSERT_TRUE(wrong_root.ok());
  EXPECT_GT(wrong_root->as_float(), 1e-4);
  // With both roots right, a damping text that disagrees with the inputs yields a residual of
  // exactly 1.0, far above any rounding error.
  PyResult wrong_text = check_characteristic_roots(inputs, outputs_with(make_float(-2.0), "underdamped"));
  ASSERT_TRUE(wrong_text.ok());
  EXPECT_EQ(wrong_text->as_float(), 1.0);
  // An output that is absent is a key error, not a large residual.
  PyResult no_root = check_characteristic_roots(inputs, make_dict({}));
  EXPECT_EQ(no_root.error().kind, PyErrorKind::Key);
}

TEST(CharacteristicRoots, SameAnswersOnManyThreads) {
  const Engine& engine = model_engine();
  const std::string expected = values_text(solve(engine, "characteristic_roots", given(1, 3, 3), std::nullopt));
  // Sized before the threads start, so each thread writes its own element and nothing is
  // reallocated under them. The strings are read only after every join.
  std::vector<std::string> got(6);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < 50; ++k) got[i] = values_text(solve(engine, "characteristic_roots", given(1, 3, 3), std::nullopt));
    });
  for (std::thread& t : threads) t.join();
  for (const std::string& g : got) EXPECT_EQ(g, expected);
}

}  // namespace second_order_test
}  // namespace vq
