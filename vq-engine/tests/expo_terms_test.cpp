/*
 * Checks how a function of t, typed as text, is split into a sum of terms c t^n e^{a t}, and which
 * texts are refused. Lists and errors alike pass through show, so one table can hold both as plain
 * strings. A match is therefore exact, down to the order of the terms and the last digit of a
 * coefficient.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handwritten/handwritten.h"
#include "test_values.h"

namespace vq {
namespace expo_terms_test {

using namespace testval;
using plain::show;

// Size limits end in this text too: both oversized powers in ArgumentsAndLimits expect it, though
// exp(t) + 1 is itself a supported sum.
constexpr const char* kOutside = "Value(\"supported: sums of c t^n e^{a t} sin/cos/sinh/cosh(b t)\")";
// A power with t in the exponent can still miss this message: (-2)^t expects kOutside, while
// e^(t^2) expects this one.
constexpr const char* kNotLinear =
    "Value(\"supported: sums of c t^n e^{a t} sin/cos(b t) (an exponent not linear in t)\")";
// The degree of the whole product counts: (1 + t)^7*(1 + t)^6 reaches t^13 although neither factor
// passes 12.
constexpr const char* kPowerOfT = "Value(\"powers of t up to 12 are supported\")";
// Terms that cancel completely give this error, not an empty list.
constexpr const char* kZero = "Value(\"the function is identically zero\")";

std::string terms(const char* text) { return show(call_handwritten("differential_equations:_expo_terms", {s(text)})); }

TEST(ExponentialTerms, FunctionsAsSumsOfExponentialTerms) {
  // A triple (c, n, a) stands for c t^n e^{a t}, so real functions of an angle come out as
  // conjugate pairs. sin(2t) = (e^{2it} - e^{-2it}) / 2i gives the coefficients -0.5j and 0.5j at
  // the rates 2j and -2j.
  const struct {
    const char* text;
    const char* expected;
  } rows[] = {
      {"3", "[((3+0j), 0, 0j)]"},
      {"t", "[((1+0j), 1, 0j)]"},
      {"t^2*exp(3*t)", "[((1+0j), 2, (3+0j))]"},
      {"t^2 e^(3t)", "[((1+0j), 2, (3+0j))]"},
      {"sin(2t)", "[(-0.5j, 0, 2j), (0.5j, 0, -2j)]"},
      {"cos(2t)", "[((0.5+0j), 0, 2j), ((0.5+0j), 0, -2j)]"},
      {"cosh(2t)", "[((0.5+0j), 0, (2+0j)), ((0.5+0j), 0, (-2+0j))]"},
      {"sinh(2t)", "[((0.5+0j), 0, (2+0j)), ((-0.5+0j), 0, (-2+0j))]"},
      {"e^(2t + 1)", "[((2.718281828459045+0j), 0, (2+0j))]"},
      {"2^t", "[((1+0j), 0, (0.6931471805599453+0j))]"},
      {"sin(t)^2", "[((-0.25+0j), 0, 2j), ((0.5+0j), 0, 0j), ((-0.25+0j), 0, -2j)]"},
      {"(e^t)^(-2)", "[((1+0j), 0, (-2+0j))]"},
      // A power of t is judged by the limit of 12 whether typed at once or
      // made by a product (the reader refused t^9 to t^12 as "only small
      // rational exponents are allowed").
      {"t^6*t^6", "[((1+0j), 12, 0j)]"},
      {"t^12", "[((1+0j), 12, 0j)]"},
      {"pi*t*exp(-t)", "[((3.141592653589793+0j), 1, (-1+0j))]"},
      {"exp(t)*sin(t)", "[(-0.5j, 0, (1+1j)), (0.5j, 0, (1-1j))]"},
      {"cos(t + pi/2)", "[(0.5j, 0, 1j), (-0.5j, 0, -1j)]"},
      {"(t + 1)^2", "[((1+0j), 0, 0j), ((2+0j), 1, 0j), ((1+0j), 2, 0j)]"},
      {"0", kZero},
      {"t - t", kZero},
      {"sin(t)^2 + cos(t)^2 - 1", kZero},
      {"log(t)", kOutside},
      {"tan(t)", kOutside},
      {"1/t", kOutside},
      {"(t + 1)^(-1)", kOutside},
      {"(-2)^t", kOutside},
      {"e^(t^2)", kNotLinear},
      {"e^(sin(t))", kNotLinear},
      {"(1 + t)^7*(1 + t)^6", kPowerOfT},
      {"(t^2 + 1)^7", kPowerOfT},
      {"t^6*t^7", kPowerOfT},
      {"t^13", kPowerOfT},
      {"t^6*(t^7 + 1)", kPowerOfT},
      {"x + t", "Value(\"cannot read the expression 'x + t': unknown name: x\")"},
      {"", "Value(\"the expression is missing\")"},
  };
  for (const auto& row : rows) EXPECT_EQ(terms(row.text), row.expected) << row.text;
}

TEST(ExponentialTerms, ArgumentsAndLimits) {
  const char* key = "differential_equations:_expo_terms";
  // The second argument is refused only when true; false and none give the same list as leaving it
  // out.
  EXPECT_EQ(show(call_handwritten(key, {s("t"), b(true)})), "Unsupported(\"_expo_terms(exact=True)\")");
  EXPECT_EQ(show(call_handwritten(key, {s("t"), b(false)})), "[((1+0j), 1, 0j)]");
  EXPECT_EQ(show(call_handwritten(key, {s("t"), none()})), "[((1+0j), 1, 0j)]");
  // A number in place of the text counts as no text: 3 is not read as the constant function "3".
  EXPECT_EQ(show(call_handwritten(key, {i(3)})), "Value(\"the expression is missing\")");
  EXPECT_EQ(show(call_handwritten(key, std::initializer_list<PyValue>{})), "Value(\"the expression is missing\")");
  // A power of a t-dependent sum beyond 400 factors.
  EXPECT_EQ(terms("(((exp(t) + 1)^8)^8)^8"), kOutside);
  // 8 times 8 makes 64 factors, within the limit of 400, while the nesting above makes 512. The
  // coefficients are binomials: 1, 64, 64*63/2 = 2016.
  const std::string sixty_four = terms("((exp(t) + 1)^8)^8");
  // The cut at 50 characters falls right after the third coefficient, so it depends on how show
  // writes numbers.
  EXPECT_EQ(sixty_four.substr(0, 50), "[((1+0j), 0, 0j), ((64+0j), 0, (1+0j)), ((2016+0j)");
  EXPECT_EQ(terms("(exp(t) + 1)^3"),
            "[((1+0j), 0, 0j), ((3+0j), 0, (1+0j)), ((3+0j), 0, (2+0j)), ((1+0j), 0, (3+0j))]");
  // 165 unlike terms times 165: past 16000 pairs, refused before they are formed.
  EXPECT_EQ(terms("(1 + exp(pi*t) + exp(sqrt(2)*t) + exp(sqrt(3)*t))^8*(1 + exp(sqrt(5)*t) + exp(sqrt(6)*t) + "
                  "exp(sqrt(7)*t))^8"),
            kOutside);
}

}  // namespace expo_terms_test
}  // namespace vq
