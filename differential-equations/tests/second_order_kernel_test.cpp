#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "procedures/second_order/kernel.h"
#include "procedures/second_order/refined.h"
#include "py/text.h"

namespace vq {
namespace second_order_kernel_test {

PyValue f(double x) { return make_float(x); }

PyResult solution(double a, double b, double c, double y0, double v0, double t) {
  return second_order_solution(f(a), f(b), f(c), f(y0), f(v0), f(t));
}

double value_of(const PyResult& r) {
  EXPECT_TRUE(r.ok()) << r.error().debug_text();
  if (!r.ok()) return NAN;
  EXPECT_TRUE(r->is(PyKind::Float));
  return r->as_float();
}

// Values the kernel must give to the last bit: where its branches meet and
// where the series degenerates.
TEST(SecondOrderSolution, ExactValues) {
  struct Case {
    double a, b, c, y0, v0, t;
    double expected;
    const char* label;
  };
  const Case cases[] = {
      {1, 3, 2, 1.7, -2, 0, 1.7, "t = 0 gives y0"},
      {1, 2, 1, 1, 0, 1, 2 * std::exp(-1.0), "q exactly 0: one series pass, C = 1, S = t"},
      {1, 3, 2, 1, 0, 1, 0.6004235991062719, "series for q t^2 = 0.25"},
      {1, 0, 1, 1, 0, 1, std::cos(1.0), "|q t^2| = 1 takes the circular pair, C = cos 1"},
      {1, 0, 1, 0, 1, 1, std::sin(1.0), "|q t^2| = 1 takes the circular pair, S = sin 1"},
      {1, 0, -4, 1, 0, 1, std::cosh(2.0), "hyperbolic pair"},
  };
  for (const Case& c : cases) {
    double y = value_of(solution(c.a, c.b, c.c, c.y0, c.v0, c.t));
    EXPECT_EQ(py_repr(f(y)), py_repr(f(c.expected))) << c.label;
  }
}

// Against the closed forms of each damping case, in every branch and for
// negative times.
TEST(SecondOrderSolution, AgreesWithClosedForms) {
  struct Case {
    double a, b, c, y0, v0, t;
    double expected;
    const char* label;
  };
  const Case cases[] = {
      {1, 3, 2, 1, 0, 1, 2 / M_E - 1 / (M_E * M_E), "overdamped, series"},
      {1, 3, 2, 1, 0, 3, 2 * std::exp(-3.0) - std::exp(-6.0), "overdamped, hyperbolic"},
      {1, 3, 2, 1, 0, -0.5, 2 * std::exp(0.5) - std::exp(1.0), "overdamped, negative t"},
      {1, 2, 5, 1, 0, 2, std::exp(-2.0) * (std::cos(4.0) + 0.5 * std::sin(4.0)), "underdamped, circular"},
      {1, 2, 5, 0, 1, -0.3, std::exp(0.3) * std::sin(-0.6) / 2, "underdamped, series, negative t"},
      {1, 2, 1, 2, 1, 4, std::exp(-4.0) * (2 + 3 * 4), "critically damped far from 0"},
      {2, 0, 8, 1, 0, 10, std::cos(20.0), "undamped, a = 2"},
      {1, 0, -1, 1, -1, 5, std::exp(-5.0), "e^-t from cosh and sinh"},
  };
  for (const Case& c : cases) {
    double y = value_of(solution(c.a, c.b, c.c, c.y0, c.v0, c.t));
    EXPECT_NEAR(y, c.expected, 1e-13 * std::max(1.0, std::fabs(c.expected))) << c.label;
  }
}

TEST(SecondOrderSolution, IntegerInputsGiveAFloat) {
  PyResult r = second_order_solution(make_int(1), make_int(3), make_int(2), make_int(1), make_int(0), make_int(1));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(py_repr(*r), "0.6004235991062719");
}

TEST(SecondOrderSolution, Failures) {
  const PyError exponent = py_value_error("the result overflows (exponent too large)");
  const PyError basis = py_value_error("the solution overflows");
  const PyError cancelled =
      py_value_error("the result is lost to cancellation between large terms (ill-conditioned inputs)");
  EXPECT_EQ(solution(1, 0, -1e6, 1, 0, 1).error(), basis) << "cosh(1000)";
  EXPECT_EQ(solution(1, 3, 2, 1, 0, 2000).error(), basis) << "e^(alpha t) underflows, cosh overflows";
  EXPECT_EQ(solution(1, -2000, 0, 1, 0, 1).error(), exponent) << "e^1000";
  EXPECT_EQ(solution(1, -2000, -1e7, 1, 0, 1).error(), exponent) << "the exponential is tested first";
  EXPECT_EQ(solution(1, 0, -1, 1, -1, 40).error(), cancelled) << "cosh 40 - sinh 40";
  EXPECT_EQ(solution(0, 3, 2, 1, 0, 1).error(), py_zero_division()) << "a = 0";
}

PyResult forced(double y0, double v0, double yp_t, double yp_0, double dyp_0) {
  // y'' = f: the homogeneous part is d0 + d1 t, at t = 2.
  return forced_ivp_solution(f(1), f(0), f(0), f(y0), f(v0), f(2), f(yp_t), f(yp_0), f(dyp_0));
}

TEST(ForcedIvpSolution, AddsTheHomogeneousCorrection) {
  EXPECT_EQ(value_of(forced(0.3, -0.7, 5.25, 0.3, -0.7)), 5.25) << "initial values of yp: y = yp(t)";
  EXPECT_EQ(value_of(forced(1, 0.5, 5, 0, 0)), 7.0) << "5 + 1 + 0.5 t";
  EXPECT_EQ(value_of(forced(-0.9999999999999999, 0, 1, 0, 0)), 0.0) << "a sum below the terms' rounding is 0";
  EXPECT_EQ(forced(-999999, 0, 1e6, 0, 0).error(),
            py_value_error("the result is lost to cancellation between large terms (ill-conditioned inputs)"));
  PyResult overflow = forced_ivp_solution(f(1), f(-2000), f(0), f(2), f(0), f(1), f(1), f(1), f(0));
  EXPECT_EQ(overflow.error(), py_value_error("the result overflows (exponent too large)"))
      << "a zero homogeneous part still reports the overflow of its exponential";
}

// The double nearest every number within the error of hi + lo, or none
// where a midpoint between doubles is within reach (1 has the spacing 2^-52
// above and 2^-53 below).
TEST(RefinedRounding, RoundsOnlyWhereNoMidpointIsWithinReach) {
  struct Case {
    double hi, lo, error;
    bool settles;
  };
  const Case cases[] = {
      {1.0, 0x1p-60, 0x1p-60, true},
      {1.0, 0x1p-55, 0.0, true},          // an eighth of the spacing above
      {1.0, 0x1p-55, 0x1p-53, false},     // reaches the midpoint above
      {1.0, -0x1p-55, 0x1p-56, true},     // below: half the spacing is 2^-54
      {1.0, -0x1p-54, 0x1p-60, false},    // the midpoint below itself
      {-3.0, 0x1p-53, 0x1p-54, true},     // sign and size do not matter
      {-3.0, 0x1p-53, 0x1p-53, false},
      {0x1p-950, 0.0, 0.0, false},        // too small to trust two parts
      {1.0, NAN, 0.0, false},
  };
  for (const Case& c : cases) {
    const std::optional<double> r = refined::rounded({c.hi, c.lo}, c.error);
    EXPECT_EQ(r.has_value(), c.settles) << c.hi << " + " << c.lo << " within " << c.error;
    if (r && c.settles) {
      EXPECT_EQ(*r, c.hi);
    }
  }
}

// The refined solution lies within its own bound of the closed forms, and
// settled() shows it only where the bound leaves its 12 digits alone.
TEST(RefinedSolution, WithinItsBoundOfClosedForms) {
  struct Case {
    double a, b, c, y0, v0, t;
    long double expected;
  };
  const Case cases[] = {
      {1, 0, 1, 1, 0, 1, 0.540302305868139717400936607442976604L},      // cos 1
      {1, 0, 1, 0, 1, 100, -0.506365641109758793656557610459785432L},   // sin 100
      {1, 2, 1, 1, 0, 2, 0.406005849709838075681998484917453210L},      // 3 e^-2
      {1, 0, -1, 1, 0, 3, 10.0676619957777658419539360351158898L},      // cosh 3
  };
  for (const Case& c : cases) {
    const std::optional<refined::Solution> r =
        refined::solution(c.a, {c.b, 0.0}, c.c, c.y0, c.v0, {c.t, 0.0});
    ASSERT_TRUE(r.has_value());
    EXPECT_LE(std::fabs(r->value - c.expected), r->error) << c.a << " " << c.b << " " << c.c << " t " << c.t;
    EXPECT_LT(r->error, 1e-15L * std::fabs(c.expected));
    const std::optional<double> shown = refined::settled(r->value, r->error);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(*shown, static_cast<double>(r->value));
  }
  // A value next to the midpoint of two 12-digit texts is settled only by
  // a bound that keeps it on one side.
  EXPECT_FALSE(refined::settled(0.50000000000050000001L, 1e-15L).has_value());
  EXPECT_TRUE(refined::settled(0.5000000000005005L, 1e-20L).has_value());
}

}  // namespace second_order_kernel_test
}  // namespace vq
