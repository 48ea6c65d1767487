/*
 * Checks incomplete_gamma_pq, which returns the ratios P and Q together, and call_f64, which calls
 * a function value with a double and converts what it returns. Ordinary gamma arguments are
 * compared with a 256-bit MPFR reference, under a tolerance that grows with the terms of the
 * exponent. Limits such as x = 0 or infinity are compared exactly. The call_f64 cases cover
 * converted results and the errors of the callee, of the conversion and of values that cannot be
 * called.
 */
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>

#include "numeric/pymath.h"

namespace vq {
namespace pyincgamma_test {

// 2**-52, the gap between 1 and the next double; the tolerances are multiples of it.
constexpr double kEps = 2.220446049250313e-16;

// Q(a, x) = Gamma(a, x) / Gamma(a) at 256 bits; P as 1 - Q at the same precision.
GammaRatios mpfr_ratios(double a, double x) {
  mpfr_t av, xv, upper, full, q, p;
  // The argument list is variadic and ends at the null pointer, which needs the cast to have the
  // type the callee reads.
  mpfr_inits2(256, av, xv, upper, full, q, p, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(av, a, MPFR_RNDN);
  mpfr_set_d(xv, x, MPFR_RNDN);
  // This is the upper function without normalisation, hence the division by the full gamma below.
  mpfr_gamma_inc(upper, av, xv, MPFR_RNDN);
  mpfr_gamma(full, av, MPFR_RNDN);
  mpfr_div(q, upper, full, MPFR_RNDN);
  // The subtraction cancels leading bits, which the precision can afford: for a = 30, x = 0.5, P
  // is about 2e-42, so some 138 of the 256 bits go and more than a double's 53 remain.
  mpfr_ui_sub(p, 1, q, MPFR_RNDN);
  GammaRatios r{mpfr_get_d(p, MPFR_RNDN), mpfr_get_d(q, MPFR_RNDN)};
  mpfr_clears(av, xv, upper, full, q, p, static_cast<mpfr_ptr>(nullptr));
  return r;
}

TEST(IncompleteGammaTest, AgreesWithMpfr) {
  struct Case {
    double a, x;
    const char* label;
  } cases[] = {
      {1.0, 1.0, "P(1, 1) = 1 - 1/e by the series"},
      {1.0, 5.0, "Q(1, 5) = e^-5 by the continued fraction"},
      {0.5, 0.3, "series, a below 1"},
      {3.0, 2.0, "series"},
      {10.0, 10.9, "series just below a + 1"},
      {10.0, 11.0, "continued fraction at a + 1"},
      {2.5, 7.0, "continued fraction"},
      {0.1, 30.0, "tiny Q"},
      {30.0, 0.5, "tiny P"},
      {1e-3, 1e-3, "small a and x"},
      {100.0, 90.0, "large a, series"},
      {100.0, 120.0, "large a, continued fraction"},
      {7.25, 700.0, "far tail"},
  };
  for (const Case& c : cases) {
    GammaRatios got = incomplete_gamma_pq(c.a, c.x);
    GammaRatios want = mpfr_ratios(c.a, c.x);
    // The prefactor exp(a ln x - x - ln Gamma(a)) carries the rounding of
    // its exponent, which grows with the size of its terms.
    double rel = 64 * kEps * (1.0 + std::fabs(c.a * std::log(c.x)) + c.x);
    // The ratio the branch computes directly keeps its relative accuracy;
    // the complement is only good to the same absolute error.
    bool series = c.x < c.a + 1.0;
    // For a = 10 the switch is at x = 11: 10.9 checks P as the direct ratio, 11.0 checks Q.
    double direct_got = series ? got.p : got.q;
    double direct_want = series ? want.p : want.q;
    // Scaling by the reference matters for tiny ratios: a P of 2e-42 returned as 0 would pass the
    // absolute checks below but fails here.
    EXPECT_NEAR(direct_got, direct_want, rel * std::fabs(direct_want)) << c.label;
    EXPECT_NEAR(got.p, want.p, rel) << c.label;
    EXPECT_NEAR(got.q, want.q, rel) << c.label;
  }
}

TEST(IncompleteGammaTest, EdgeCases) {
  struct Case {
    double a, x, p, q;
    const char* label;
  } cases[] = {
      {2.0, 0.0, 0.0, 1.0, "x = 0"},
      {2.0, -3.0, 0.0, 1.0, "negative x"},
      {2.0, INFINITY, 1.0, 0.0, "x = +inf"},
      {0.5, -INFINITY, 0.0, 1.0, "x = -inf"},
  };
  for (const Case& c : cases) {
    GammaRatios r = incomplete_gamma_pq(c.a, c.x);
    EXPECT_EQ(r.p, c.p) << c.label;
    EXPECT_EQ(r.q, c.q) << c.label;
  }
  GammaRatios n = incomplete_gamma_pq(2.0, NAN);
  // NaN compares unequal even to itself, so this case cannot join the table above.
  EXPECT_TRUE(std::isnan(n.p) && std::isnan(n.q)) << "a NaN x gives NaN ratios";
}

TEST(CallF64Test, CallsFunctionValues) {
  PyValue square = make_function([](PyArgs args) -> PyResult {
    // The callee checks its own arguments, so success also shows that call_f64 passed exactly one
    // float.
    if (args.size() != 1 || !args[0].is(PyKind::Float)) return py_type_error("one float expected");
    return make_float(args[0].as_float() * args[0].as_float());
  });
  PyResultOf<double> r = call_f64(square, 1.5);
  ASSERT_TRUE(r.ok()) << r.error().debug_text();
  // 1.5 and 2.25 are exact in binary, so equality is the right test.
  EXPECT_EQ(r.value(), 2.25);

  PyValue half = make_function([](PyArgs) -> PyResult { return make_fraction(Rational(BigInt(1), BigInt(3))); });
  PyResultOf<double> h = call_f64(half, 0.0);
  ASSERT_TRUE(h.ok());
  // A fraction result is converted to the nearest double, the same one the division gives.
  EXPECT_EQ(h.value(), 1.0 / 3.0);

  struct Case {
    PyValue f;
    PyError expected;
    const char* label;
  } cases[] = {
      {make_function([](PyArgs) -> PyResult { return make_str("1.0"); }), py_type_error("a number is required"),
       "a str result fails in as_f64"},
      {make_function([](PyArgs) -> PyResult { return py_zero_division(); }), py_zero_division(),
       "the callee's error unchanged"},
      {make_function([](PyArgs) -> PyResult { return make_integer(BigInt::pow(BigInt(10), 400)); }), py_overflow(),
       "a result beyond the double range"},
      {make_int(3), py_type_error("object is not callable"), "an int"},
      {make_none(), py_type_error("object is not callable"), "None"},
  };
  for (const Case& c : cases) {
    PyResultOf<double> e = call_f64(c.f, 2.0);
    // Stops before error() is read from a successful result.
    ASSERT_FALSE(e.ok()) << c.label;
    EXPECT_EQ(e.error(), c.expected) << c.label << ": got " << e.error().debug_text();
  }
}

}  // namespace pyincgamma_test
}  // namespace vq
