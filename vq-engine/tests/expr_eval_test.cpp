/*
 * Checks the numeric evaluator against known values: whole expression trees, the real Lambert W
 * function and the complex kernels. Trees are written as JSON, which tree() parses and turns into
 * a NumExpr before eval_numexpr gets it with a table of symbol values, so a reader failure shows
 * up here as well. Exact results are compared through same(); results that pass through rounded
 * sines, cosines or logarithms get a tolerance or are rounded to 15 digits first. Error messages
 * are matched whole, so rewording one breaks a test.
 */
#include "engine/expr/eval.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/json.h"

namespace expr_eval_test {

using vq::ComplexPair;
using vq::NumExpr;
using vq::NumValues;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Both checks are EXPECT because ASSERT cannot be used in a function that returns a value. They
// record a failure without stopping the caller: when the reader refuses the node, an empty NumExpr
// comes back and the test goes on to evaluate that.
NumExpr tree(const std::string& json) {
  auto parsed = vq::json_parse(json);
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  auto e = vq::numexpr_from_json(parsed.value);
  EXPECT_TRUE(e.ok()) << json << ": " << (e.ok() ? "" : e.error());
  return e.ok() ? std::move(e).value() : NumExpr{};
}

// Doubles compared bit for bit, except that any NaN equals any NaN.
bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // == alone holds 0.0 and -0.0 equal, so the sign bit is compared too: a -0.0 where a table says
  // 0.0 fails.
  return a == b && std::signbit(a) == std::signbit(b);
}

// The document's value of x to 15 significant digits, as the decimal reads back.
double to_15_digits(double x) { return std::stod(fmt::format("{:.15g}", x)); }

// Both parts of each result must match through same(). A NaN row therefore still demands an
// imaginary part of exactly +0.0 beside the NaN.
TEST(EvalNumexpr, ExactValues) {
  struct Case {
    const char* json;
    double re;
    double im;
    const char* label;
  };
  // Some rows depend on the order of work. 10^400 is beyond the largest double, about 1.8e308, so
  // its log must come out as 400 * ln 10 = 921.03 without forming the power. In the product, 1e308
  // * 10 overflows to infinity first and infinity * 0 is NaN; taking the 0 earlier would give 0.
  // The sum is 8 + 0.5 + 0.25 = 8.75 with -2 as its imaginary part.
  const Case cases[] = {
      {R"({"^": [{"s": "x"}, {"q": [1, 3]}]})", 2.0, 0.0, "real cube root of 8 is exactly 2"},
      {R"({"^": [{"s": "x"}, {"q": [-1, 3]}]})", 0.5, 0.0, "reciprocal cube root"},
      {R"({"^": [{"s": "w"}, {"q": [1, 3]}]})", 4.0, 0.0, "cube root of 64, where pow gives 3.9999999999999996"},
      {R"({"^": [{"s": "w"}, {"q": [-1, 3]}]})", 0.25, 0.0, "reciprocal cube root of 64"},
      {R"({"^": [{"n": -8}, {"n": 2}]})", 64.0, 0.0, "negative base, whole exponent stays real"},
      {R"({"^": [{"n": 0}, {"n": 0}]})", 1.0, 0.0, "0^0 is the platform's power"},
      {R"({"^": [{"n": 0}, {"n": -1}]})", kInf, 0.0, "0^-1"},
      {R"({"^": [{"n": 0}, {"n": 0.5}]})", 0.0, 0.0, "0 to a positive fraction"},
      {R"({"^": [{"n": 0}, {"n": -0.5}]})", kInf, 0.0, "0 to a negative fraction"},
      {R"({"^": [{"n": 0}, {"c": [1, 1]}]})", 0.0, 0.0, "0 to a complex power, positive real part"},
      {R"({"^": [{"n": 0}, {"c": [-1, 1]}]})", kNan, 0.0, "0 to a complex power, negative real part"},
      {R"({"f": "log", "a": [{"^": [{"n": 10}, {"n": 400}]}]})", 921.0340371976183, 0.0,
       "log of a power does not overflow"},
      {R"({"f": "sinh", "a": [{"c": [1, 1]}]})", std::sinh(1.0), 0.0, "sinh drops the imaginary part"},
      {R"({"f": "Abs", "a": [{"c": [3, -4]}]})", 5.0, 0.0, "modulus"},
      {R"({"*": [{"n": 1e308}, {"n": 10}, {"n": 0}]})", kNan, 0.0, "real infinity times 0 keeps im 0"},
      {R"({"*": [{"c": [1, 2]}, {"c": [3, 4]}]})", -5.0, 10.0, "complex product"},
      {R"({"+": [{"s": "x"}, {"c": [0.5, -2]}, {"q": [1, 4]}]})", 8.75, -2.0, "sum in order"},
      {R"({"*": []})", 1.0, 0.0, "empty product"},
      {R"({"+": []})", 0.0, 0.0, "empty sum"},
      {R"({"f": "expm1", "a": [{"n": 1e-20}]})", 1e-20, 0.0, "real expm1 keeps tiny values"},
      {R"({"f": "log1p", "a": [{"n": 1e-20}]})", 1e-20, 0.0, "log1p of a tiny value"},
      {R"({"f": "log1p", "a": [{"n": -1}]})", -kInf, 0.0, "log1p at -1 through the complex logarithm of 0"},
      {R"({"f": "log", "a": [{"n": 0}]})", -kInf, 0.0, "log of zero"},
      {R"({"f": "log", "a": [{"n": -0.0}]})", -kInf, 0.0, "log of negative zero"},
      {R"({"f": "log", "a": [{"n": -1}]})", 0.0, 3.141592653589793, "log of a negative real"},
  };
  const NumValues values{{"x", 8.0}, {"w", 64.0}};
  for (const Case& c : cases) {
    auto z = vq::eval_numexpr(tree(c.json), values);
    // z-> below needs a value, so a row that fails to evaluate ends the whole test, while a wrong
    // number lets the later rows run.
    ASSERT_TRUE(z.ok()) << c.label << ": " << z.error();
    EXPECT_TRUE(same(z->re, c.re)) << c.label << ": re " << z->re;
    EXPECT_TRUE(same(z->im, c.im)) << c.label << ": im " << z->im;
  }
}

// A negative base with a fractional exponent takes the principal root, not the real one: -8 is 8
// at angle pi, so its cube root is 2 at angle pi/3, or 1 + 1.732i, and not -2.
TEST(EvalNumexpr, PrincipalRootsThroughTheLogarithm) {
  // These go through exp and cos of a logarithm: the documented values are approximate.
  const NumValues values{{"x", -8.0}};
  auto cube = vq::eval_numexpr(tree(R"({"^": [{"s": "x"}, {"q": [1, 3]}]})"), values);
  ASSERT_TRUE(cube.ok());
  EXPECT_NEAR(cube->re, 1.0, 1e-15);
  EXPECT_NEAR(cube->im, 1.7320508075688772, 1e-15);

  auto half = vq::eval_numexpr(tree(R"({"^": [{"s": "x"}, {"n": 0.5}]})"), values);
  ASSERT_TRUE(half.ok());
  EXPECT_NE(half->re, 0.0);  // cos(pi/2) is not exactly zero
  // The cosine of the double nearest pi/2 is about 6.1e-17; times sqrt(8) = 2.83 that is 1.73e-16,
  // inside the window from 1.6e-16 to 1.8e-16.
  EXPECT_NEAR(half->re, 1.7e-16, 0.1e-16);
  EXPECT_NEAR(half->im, 2.8284271247461903, 1e-15);
}

// Only x has a value here, so the other symbols fail by name. With y and z both unknown, the
// message names y, the first in the sum.
TEST(EvalNumexpr, Errors) {
  struct Case {
    const char* json;
    const char* message;
  };
  // A second argument of -1 selects the lower branch. -0.5 is refused because -1/e is about
  // -0.368. The log row makes sure that a power inside a log still reports its unknown symbol.
  const Case cases[] = {
      {R"({"+": [{"n": 1}, {"s": "y"}, {"s": "z"}]})", "no value for y"},
      {R"({"f": "atan", "a": [{"c": [1, 1e-300]}]})", "complex atan"},
      {R"({"f": "LambertW", "a": [{"c": [1, 1e-6]}]})", "LambertW of a complex number"},
      {R"({"f": "LambertW", "a": [{"n": -0.5}]})", "LambertW below -1/e has no real value"},
      {R"({"f": "LambertW", "a": [{"n": 0.5}, {"n": -1}]})",
       "the lower branch of LambertW is real only for -1/e <= x < 0"},
      {R"({"f": "LambertW", "a": [{"*": [{"n": 1e308}, {"n": 10}, {"n": 0}]}]})", "LambertW of NaN"},
      {R"({"f": "sin", "a": []})", "sin needs an argument"},
      {R"({"f": "log", "a": [{"^": [{"s": "y"}, {"n": 2}]}]})", "no value for y"},
      {R"({"^": [{"s": "q"}, {"q": [1, 3]}]})", "no value for q"},
  };
  for (const Case& c : cases) {
    auto z = vq::eval_numexpr(tree(c.json), NumValues{{"x", 1.0}});
    ASSERT_FALSE(z.ok()) << c.json;
    EXPECT_EQ(z.error(), c.message) << c.json;
  }
  // A LambertW argument whose imaginary part is rounding noise counts as real.
  auto w = vq::eval_numexpr(tree(R"({"f": "LambertW", "a": [{"c": [1, 1e-13]}]})"), NumValues{});
  // The allowance for noise is LambertW's own and has a limit: beside a real part of 1, an
  // imaginary part of 1e-13 is dropped and 1e-6 is refused, while atan above refuses even 1e-300.
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(to_15_digits(w->re), 0.567143290409784);
}

TEST(LambertW, DocumentedValues) {
  struct Case {
    double x;
    bool lower;
    double want;
    const char* label;
  };
  // -0.36787944117144233 is -1/e as a double. The two branches meet there at w = -1, since -1 *
  // e^-1 = -1/e, so both rows want the same answer.
  const Case cases[] = {
      {1.0, false, 0.567143290409784, "W(1)"},
      {-0.1, true, -3.57715206395730, "W-1(-0.1)"},
      {2.718281828459045, false, 1.0, "W(e)"},
      {-0.36787944117144233, false, -1.0, "branch point, principal"},
      {-0.36787944117144233, true, -1.0, "branch point, lower"},
  };
  for (const Case& c : cases) {
    auto w = vq::lambert_w(c.x, c.lower);
    ASSERT_TRUE(w.ok()) << c.label << ": " << w.error();
    EXPECT_EQ(to_15_digits(*w), c.want) << c.label << ": " << fmt::format("{:.17g}", *w);
  }
  // The branch point is hit exactly, not by iteration.
  EXPECT_EQ(*vq::lambert_w(-0.36787944117144233, false), -1.0);
  EXPECT_EQ(*vq::lambert_w(-0.36787944117144233, true), -1.0);
  EXPECT_EQ(*vq::lambert_w(0.0, false), 0.0);
  EXPECT_EQ(*vq::lambert_w(kInf, false), kInf);
}

TEST(LambertW, InvertsXExpXOnBothBranches) {
  // Every start (series, logarithm, asymptotic) must land on the right branch
  // with w e^w = x to the iteration's acceptance.
  struct Case {
    double x;
    bool lower;
  };
  // -0.367879441171 lies only about 4.4e-13 above -1/e. Near that point w moves with the square
  // root of the distance, so the answers are roughly -1 + 1.6e-6 and -1 - 1.6e-6, and the two
  // branches are easily confused.
  const Case cases[] = {
      {1e-300, false}, {1e-10, false}, {0.1, false}, {2.9, false}, {3.0, false},
      {10.0, false}, {1e10, false}, {1e300, false}, {-1e-10, false}, {-0.2, false},
      {-0.3678, false}, {-0.367879441171, false}, {-0.367879441171, true}, {-0.3678, true},
      {-0.3, true}, {-0.1, true}, {-1e-5, true}, {-1e-300, true},
  };
  for (const Case& c : cases) {
    auto w = vq::lambert_w(c.x, c.lower);
    ASSERT_TRUE(w.ok()) << c.x << (c.lower ? " lower" : "") << ": " << w.error();
    // The residual below cannot tell the branches apart: for x = -0.1 both -0.112 and -3.577 solve
    // w e^w = x. Only the side of -1 shows which one came back.
    if (c.lower) {
      EXPECT_LE(*w, -1.0) << c.x;
    } else {
      EXPECT_GE(*w, -1.0) << c.x;
    }
    // The bound scales with x. A fixed one such as 1e-13 would accept almost any tiny w for x =
    // 1e-300.
    EXPECT_LE(std::fabs(*w * std::exp(*w) - c.x), std::fabs(c.x) * 1e-13) << c.x << " w=" << *w;
  }
  auto nan = vq::lambert_w(kNan, false);
  ASSERT_FALSE(nan.ok());
  EXPECT_EQ(nan.error(), "LambertW of NaN");
  auto below = vq::lambert_w(-kInf, false);
  ASSERT_FALSE(below.ok());
  EXPECT_EQ(below.error(), "LambertW below -1/e has no real value");
  // Zero belongs to the principal branch alone: the lower branch runs to minus infinity as x rises
  // to 0.
  auto zero_lower = vq::lambert_w(0.0, true);
  ASSERT_FALSE(zero_lower.ok());
  EXPECT_EQ(zero_lower.error(), "the lower branch of LambertW is real only for -1/e <= x < 0");
}

TEST(CxAbs, HypotWithoutOverflow) {
  struct Case {
    double re;
    double im;
    double want;
    const char* label;
  };
  // Squaring the parts directly would overflow for 1e300 and give 0 for 1e-300, hence the scaled
  // rows. An infinite part wins over a NaN in either position; NaN beside a finite part stays NaN.
  const Case cases[] = {
      {3, -4, 5, "plain"},
      {-0.0, 2, 2, "zero part"},
      {1e300, 1e300, 1.4142135623730952e300, "scaled down"},
      {1e-300, 1e-300, 1.414213562373095e-300, "scaled up"},
      {3e-310, 4e-310, 5e-310, "subnormal parts"},
      {1e20, 1, 1e20, "parts far apart"},
      {kInf, kNan, kInf, "infinity beside NaN"},
      {kNan, -kInf, kInf, "NaN beside infinity"},
      {kNan, 1, kNan, "NaN"},
      {5e-324, 0, 5e-324, "smallest subnormal"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same(vq::cx_abs({c.re, c.im}), c.want)) << c.label << ": " << vq::cx_abs({c.re, c.im});
  }
}

TEST(ComplexKernels, BranchesAndCuts) {
  // Values computed through sines, cosines and logarithms: compared to 1e-15.
  struct Case {
    const char* name;
    ComplexPair got;
    double re;
    double im;
  };
  const double pi = 3.141592653589793;
  // 2 lies on the branch cut of asin and acos, so the signs of the imaginary parts fix which side
  // is taken. The pairs agree with asin z + acos z = pi/2: for 2, -1.317i and +1.317i cancel. i^i
  // is exp(i * i pi/2) = e^(-pi/2) = 0.2079.
  const Case cases[] = {
      {"asin(2)", vq::cx_asin({2, 0}), pi / 2, -1.3169578969248166},
      {"acos(2)", vq::cx_acos({2, 0}), 0.0, 1.3169578969248166},
      {"asin(i)", vq::cx_asin({0, 1}), 0.0, 0.881373587019543},
      {"acos(i)", vq::cx_acos({0, 1}), pi / 2, -0.881373587019543},
      {"sin(1+i)", vq::cx_sin({1, 1}), 1.2984575814159773, 0.6349639147847361},
      {"cos(1+i)", vq::cx_cos({1, 1}), 0.8337300251311491, -0.9888977057628651},
      {"exp(i pi)", vq::cx_exp({0, pi}), -1.0, 0.0},
      {"log(-i)", vq::cx_log({0, -1}), 0.0, -pi / 2},
      {"i^i", vq::cx_pow({0, 1}, {0, 1}), 0.20787957635076193, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.got.re, c.re, 1e-15) << c.name;
    EXPECT_NEAR(c.got.im, c.im, 1e-15) << c.name;
  }
  // Real arguments inside the domain stay real, with the platform's value.
  EXPECT_TRUE(same(vq::cx_asin({0.5, 0}).re, std::asin(0.5)));
  EXPECT_TRUE(same(vq::cx_asin({0.5, 0}).im, 0.0));
  EXPECT_TRUE(same(vq::cx_acos({-1, 0}).re, pi));
  auto tan = vq::eval_numexpr(tree(R"({"f": "tan", "a": [{"c": [1, 1]}]})"), NumValues{});
  ASSERT_TRUE(tan.ok());
  EXPECT_NEAR(tan->re, 0.2717525853195118, 1e-15);
  EXPECT_NEAR(tan->im, 1.0839233273386946, 1e-15);
}

}  // namespace expr_eval_test
