/*
 * Checks numeric evaluation of expression trees together with what is known about the result: an
 * error bound, a base-10 magnitude, a sign, and whether these can be relied on. The trees are
 * written as JSON text, joined by small builders and parsed by tree, then evaluated with an empty
 * NumValues, so a named symbol has no value. Bounds come first, since the later tests of
 * determined values and sound estimates rest on them. Magnitude and sign are also asked of trees
 * whose value overflows a double.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "engine/expr/eval.h"
#include "base/json.h"

namespace expr_bounds_test {

using vq::NumExpr;
using vq::NumValues;

constexpr double kInf = std::numeric_limits<double>::infinity();
// The unit u of the expected bounds, the spacing of doubles just above 1. A number's own rounding
// counts as its modulus times u, so 3 has the bound 3u and 0 has none.
constexpr double kU = 0x1p-52;

// A failure is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. The caller then goes on with an empty NumExpr, so its own failures may only follow from
// the one reported here.
NumExpr tree(const std::string& json) {
  auto parsed = vq::json_parse(json);
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  auto e = vq::numexpr_from_json(parsed.value);
  EXPECT_TRUE(e.ok()) << json << ": " << (e.ok() ? "" : e.error());
  return e.ok() ? std::move(e).value() : NumExpr{};
}

// Building blocks of the cases, as the document writes them.
const std::string kExp1000 = R"({"f": "exp", "a": [{"n": 1000}]})";
// The bound adds up as 0.5u + 0.5u from the two numbers and (0.5 + 0.5)u for rounding the sum. The
// terms cancel, their bounds do not.
const std::string kNoisyZero = R"({"+": [{"n": 0.5}, {"n": -0.5}]})";  // 0, bound 2u
// The product would be 1e600, beyond the largest double of about 1.8e308, so the sum has no finite
// value although its size is plain from the factors.
const std::string kHugeMinusOne =
    R"({"+": [{"*": [{"n": 1e300}, {"n": 1e300}]}, {"n": -1}]})";  // overflows

// The builders paste text without checking it: an argument must be one complete JSON node, or tree
// reports the failure.
std::string exp_of(const std::string& arg) { return R"({"f": "exp", "a": [)" + arg + "]}"; }
std::string sum_of(const std::string& a, const std::string& b) {
  return R"({"+": [)" + a + ", " + b + "]}";
}
std::string neg(const std::string& a) { return R"({"*": [{"n": -1}, )" + a + "]}"; }
std::string pow_of(const std::string& a, const std::string& b) {
  return R"({"^": [)" + a + ", " + b + "]}";
}

TEST(EvalNumexprBounded, ExactBounds) {
  struct Case {
    std::string json;
    double re;
    double err;
    const char* label;
  };
  // Worked bounds: 1 + 2 has 1u + 2u from its terms and 3u for rounding, 6u in all. 2 * 3 has one
  // relative u from each factor and one for the product, so 6 * 3u = 18u. Squaring a zero known to
  // 2u gives (2u)^2 = 4u^2, and a negative power of it may divide by zero, hence the infinite
  // bound.
  const Case cases[] = {
      {R"({"n": 3})", 3, 3 * kU, "a number carries one rounding"},
      {R"({"+": [{"n": 1}, {"n": 2}]})", 3, 6 * kU, "terms' bounds plus one rounding of the moduli"},
      {R"({"*": [{"n": 2}, {"n": 3}]})", 6, 18 * kU, "relative bounds add"},
      {kNoisyZero, 0, 2 * kU, "cancellation leaves the bound"},
      {R"({"*": [)" + kNoisyZero + R"(, {"n": 3}]})", 0, 6 * kU, "a zero factor scales its bound by the others"},
      {pow_of(kNoisyZero, R"({"n": 2})"), 0, 4 * kU * kU, "power of a base that may be zero"},
      {pow_of(kNoisyZero, R"({"n": -1})"), kInf, kInf, "negative power of a base that may be zero"},
      {pow_of(R"({"n": 0})", R"({"n": -1})"), kInf, kInf, "negative power of an exact zero"},
  };
  for (const Case& c : cases) {
    auto v = vq::eval_numexpr_bounded(tree(c.json), NumValues{});
    ASSERT_TRUE(v.ok()) << c.label << ": " << v.error();
    EXPECT_EQ(v->re, c.re) << c.label;
    EXPECT_EQ(v->im, 0.0) << c.label;
    // Compared exactly, so a change in how many roundings are charged, or in what order, can break
    // a row.
    EXPECT_EQ(v->err, c.err) << c.label;
  }
}

TEST(EvalNumexprBounded, FunctionsAtTheirPolesStayFinite) {
  // At asin(1) and W(-1/e) the slope is infinite; the square-root growth of
  // the function bounds the error instead, of the order of sqrt(u).
  const char* cases[] = {
      R"({"f": "asin", "a": [{"n": 1}]})",
      R"({"f": "acos", "a": [{"n": -1}]})",
      R"({"f": "LambertW", "a": [{"n": -0.36787944117144233}]})",
      R"({"f": "LambertW", "a": [{"n": -0.36787944117144233}, {"n": -1}]})",
  };
  for (const char* json : cases) {
    auto v = vq::eval_numexpr_bounded(tree(json), NumValues{});
    ASSERT_TRUE(v.ok()) << json;
    // The square root of u = 2^-52 is 2^-26, about 1.5e-8. The lower limit catches a bound that
    // counts only the rounding of the result, near 1e-16, and the upper one catches an infinite
    // slope let through.
    EXPECT_GT(v->err, 1e-8) << json;
    EXPECT_LT(v->err, 1e-7) << json;
  }
  // Away from the pole the slope wins: asin(0) has the bound of its argument (none) and one rounding.
  auto flat = vq::eval_numexpr_bounded(tree(R"({"f": "asin", "a": [{"n": 0}]})"), NumValues{});
  ASSERT_TRUE(flat.ok());
  // The rounding is relative to the result, and the result is 0, so it adds nothing and the bound
  // is exactly zero.
  EXPECT_EQ(flat->err, 0.0);
  // The evaluator's errors come through.
  auto missing = vq::eval_numexpr_bounded(tree(R"({"f": "tan", "a": [{"s": "z"}]})"), NumValues{});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "no value for z");
  // The argument is the number i, written as its real and imaginary parts.
  auto atan = vq::eval_numexpr_bounded(tree(R"({"f": "atan", "a": [{"c": [0, 1]}]})"), NumValues{});
  ASSERT_FALSE(atan.ok());
  EXPECT_EQ(atan.error(), "complex atan");
}

TEST(MagnitudeEstimate, BeyondTheDoubleRange) {
  struct Case {
    std::string json;
    std::optional<double> want;
    const char* label;
  };
  // Estimates are base-10 logarithms of the modulus. A sum takes over the estimate of its dominant
  // term unchanged: a term 17 decades lower shifts it by about one part in 1e17, less than a
  // double can show. The gap for exp(1000) and exp(959.7) is 40.3 / ln 10 = 17.5 decades, for 962
  // it is 16.5. Closer terms might cancel, so they give no estimate.
  const Case cases[] = {
      {kExp1000, 434.2944819032518, "exp(1000) is 1000 / ln 10"},
      {pow_of(kExp1000, R"({"n": 2})"), 868.5889638065036, "power scales the base's estimate"},
      {R"({"*": [)" + kExp1000 + ", " + exp_of(R"({"n": -1000})") + "]}", 0.0, "product adds estimates"},
      {sum_of(exp_of(R"({"n": 800})"), exp_of(R"({"n": 10})")), 347.43558552260146,
       "one term 17 decades above the rest"},
      // The rule's edge: 17.5 decades apart dominates, 16.5 does not.
      {sum_of(kExp1000, exp_of(R"({"n": 959.7})")), 434.2944819032518, "17.5 decades apart"},
      {sum_of(kExp1000, exp_of(R"({"n": 962.0})")), std::nullopt, "16.5 decades apart"},
      {sum_of(kExp1000, kExp1000), std::nullopt, "two terms with equal estimates"},
      {sum_of(kExp1000, neg(exp_of(R"({"n": 999})"))), std::nullopt, "terms too close: may cancel"},
      {sum_of(kExp1000, R"({"n": 0})"), std::nullopt, "a term without an estimate"},
      {R"({"n": 0})", std::nullopt, "zero"},
      {R"({"*": [{"n": 1e308}, {"n": 10}, {"n": 0}]})", std::nullopt, "NaN"},
      {pow_of(kExp1000, R"({"c": [2, 1]})"), std::nullopt, "complex exponent"},
      {exp_of(R"({"c": [1000, 1]})"), std::nullopt, "exp of a complex argument"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vq::magnitude_estimate(tree(c.json), NumValues{}), c.want) << c.label;
  }
  // 1e300*1e300 - 1 has no value, but the product dominates: about 300 + 300.
  const NumExpr huge = tree(kHugeMinusOne);
  // log10_magnitude needs a computed value, so overflow leaves it empty where magnitude_estimate
  // still answers.
  EXPECT_FALSE(vq::log10_magnitude(huge, NumValues{}).has_value());
  auto est = vq::magnitude_estimate(huge, NumValues{});
  ASSERT_TRUE(est.has_value());
  EXPECT_NEAR(*est, 600.0, 1e-9);
}

TEST(Log10Magnitude, SubnormalAndOrdinaryValues) {
  auto tiny = vq::log10_magnitude(tree(R"({"n": 1e-320})"), NumValues{});
  ASSERT_TRUE(tiny.has_value());
  // Not -320: so far below the normal range doubles are about 4.9e-324 apart, and the nearest one
  // to 1e-320 is about 9.99989e-321.
  EXPECT_NEAR(*tiny, -320.000004834948, 1e-9);
  auto thousand = vq::log10_magnitude(tree(R"({"c": [-600, 800]})"), NumValues{});
  ASSERT_TRUE(thousand.has_value());
  // The modulus counts, not the parts: the root of 600^2 + 800^2 is 1000, whose logarithm is 3.
  EXPECT_EQ(*thousand, 3.0);
  EXPECT_FALSE(vq::log10_magnitude(tree(R"({"s": "nope"})"), NumValues{}).has_value());
}

TEST(ValueIsDetermined, BoundAgainstModulus) {
  struct Case {
    std::string json;
    bool want;
    const char* label;
  };
  // A value counts as determined when it is finite and stands clear of its bound, or is zero with
  // no bound at all. 1 - 0.9999999999999999 leaves about 1.1e-16, while its bound is about 4u, or
  // 8.9e-16, so not even its sign is known.
  const Case cases[] = {
      {R"({"n": 0})", true, "zero with bound zero"},
      {kNoisyZero, false, "zero with a positive bound"},
      {R"({"+": [{"n": 1}, {"n": 2}]})", true, "ordinary sum"},
      {R"({"+": [{"n": 1}, {"n": -0.9999999999999999}]})", false, "difference below its bound"},
      {kExp1000, false, "overflow"},
      {R"({"s": "nope"})", false, "evaluation error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vq::value_is_determined(tree(c.json), NumValues{}), c.want) << c.label;
  }
}

TEST(EstimateIsSound, ExponentsMustBeKnown) {
  // Evaluates to 1000, but the two large terms leave their bounds behind: 2e17 * u from the
  // numbers and as much again for rounding, about 89 in all. As an exponent of e that is a doubt
  // of some 39 decades.
  const std::string noisy_1000 = R"({"+": [{"n": 1e17}, {"n": -1e17}, {"n": 1000}]})";
  struct Case {
    std::string json;
    bool want;
    const char* label;
  };
  // One doubtful part is enough to spoil the whole: a product needs every factor sound, a power
  // needs a sound base and a real, well-known exponent.
  const Case cases[] = {
      {kExp1000, true, "exp of an exact argument"},
      {exp_of(noisy_1000), false, "exp of an argument known to +-90"},
      {pow_of(kExp1000, R"({"n": 2})"), true, "power of a sound base"},
      {pow_of(R"({"n": 10})", noisy_1000), false, "power with an uncertain exponent"},
      {pow_of(R"({"n": 10})", R"({"c": [2, 1]})"), false, "complex exponent"},
      {kHugeMinusOne, true, "dominated sum of sound terms"},
      {sum_of(kExp1000, kExp1000), false, "sum without an estimate"},
      {R"({"*": [)" + kExp1000 + ", " + exp_of(noisy_1000) + "]}", false, "product with an unsound factor"},
      {kNoisyZero, false, "noise"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vq::estimate_is_sound(tree(c.json), NumValues{}), c.want) << c.label;
  }
}

TEST(EstimateIsSound, ExponentialsUpToHalfADecadeOfDoubt) {
  // exp(c * noisy) is sound while the argument's bound, in decades, stays at
  // most 0.5: the scale c puts it just below and just above that.
  const std::string noisy_1000 = R"({"+": [{"n": 1e17}, {"n": -1e17}, {"n": 1000}]})";
  auto bound = vq::eval_numexpr_bounded(tree(noisy_1000), NumValues{});
  ASSERT_TRUE(bound.ok());
  ASSERT_GT(bound->err, 1.0);
  // An argument known to within c * err leaves exp uncertain by c * err / ln 10 decades, so c is
  // solved from the wanted doubt. For 0.45 decades and a bound near 89, c is about 0.0117.
  auto scaled = [&](double decades) {
    const double c = decades * std::log(10.0) / bound->err;
    // std::to_string keeps six decimals, which moves c by less than one part in ten thousand here,
    // far less than the distance of 0.45 and 0.55 from the limit.
    return exp_of(R"({"*": [{"n": )" + std::to_string(c) + "}, " + noisy_1000 + "]}");
  };
  EXPECT_TRUE(vq::estimate_is_sound(tree(scaled(0.45)), NumValues{}));
  EXPECT_FALSE(vq::estimate_is_sound(tree(scaled(0.55)), NumValues{}));
}

TEST(SignEstimate, SignsOfValuesTooLargeToCompute) {
  struct Case {
    std::string json;
    std::optional<int> want;
    const char* label;
  };
  // An empty result means undecided, and covers zero and values that are not real as well. Signs
  // follow from the structure: exp of a symbol without a value is still 1, and 1 - exp(1000) takes
  // the sign of its dominant term.
  const Case cases[] = {
      {R"({"^": [{"n": -2}, {"n": 3}]})", -1, "odd power of a negative base"},
      {R"({"^": [{"n": -2}, {"n": 2}]})", 1, "even power of a negative base"},
      {R"({"^": [{"n": -2}, {"n": 0.5}]})", std::nullopt, "fractional power of a negative base"},
      {pow_of(neg(kExp1000), R"({"n": 3})"), -1, "odd power of an overflowing negative base"},
      {sum_of(R"({"n": 1})", neg(kExp1000)), -1, "the dominant term decides"},
      {kHugeMinusOne, 1, "overflowing product minus one"},
      {sum_of(kExp1000, neg(kExp1000)), std::nullopt, "equal terms of opposite sign"},
      {exp_of(R"({"s": "nope"})"), 1, "exp is positive"},
      {R"({"*": [{"n": -3}, {"n": 0}]})", std::nullopt, "a zero factor"},
      {R"({"n": -0.5})", -1, "a number"},
      {R"({"c": [1, 1]})", std::nullopt, "not real"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vq::sign_estimate(tree(c.json), NumValues{}), c.want) << c.label;
  }
}

TEST(ContainsLog1p, AnywhereInTheTree) {
  const std::string log1p = R"({"f": "log1p", "a": [{"s": "x"}]})";
  struct Case {
    std::string json;
    bool want;
  };
  // The search looks at the tree alone, so x needs no value. log and expm1 are there to show that
  // only the exact function name counts, and the nested rows place log1p inside an exponent, a
  // sum, a product and another function's argument.
  const Case cases[] = {
      {log1p, true},
      {pow_of(R"({"n": 2})", sum_of(R"({"n": 1})", log1p)), true},
      {R"({"*": [{"n": 2}, )" + exp_of(log1p) + "]}", true},
      {R"({"f": "log", "a": [{"s": "x"}]})", false},
      {pow_of(R"({"n": 2})", R"({"f": "expm1", "a": [{"s": "x"}]})"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(vq::contains_log1p(tree(c.json)), c.want) << c.json;
}

}  // namespace expr_bounds_test
