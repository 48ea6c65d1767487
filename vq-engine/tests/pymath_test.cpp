/*
 * Runs the Python-style math functions over tables of inputs and compares each result with a known
 * answer. A row passes a function name and a PyValue to math_call, or two values to math_hypot;
 * the PyResult is tested for success, then for its kind, then for its value. Failing inputs have a
 * table of their own, which compares the returned PyError. The gamma functions are also called
 * directly and measured against MPFR at thirty points.
 */
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "numeric/pymath.h"
#include "test_values.h"

namespace vq {
namespace pymath_test {

using testval::big;
using testval::frac;
using testval::same_double;
using testval::ulps_between;

// Gives rows integers that no finite double can hold: 10**400 lies far above the double limit of
// about 1.8e308. The exponent is unsigned, and its parity decides the sign for a negative base:
// big_pow(-10, 401) is negative.
PyValue big_pow(int64_t base, uint64_t exp) { return make_integer(BigInt::pow(BigInt(base), exp)); }

// The logarithms accept integers beyond the double range: ln(10**400) is 400 * 2.302585 = 921.034,
// although the argument itself has no finite double. Underflow is a result and not an error, so
// exp(-1000) gives 0.0.
TEST(MathCallTest, FloatResults) {
  struct Case {
    const char* name;
    PyValue x;
    double expected;
    int64_t ulps;  // 0: the exact double
    const char* label;
  } cases[] = {
      {"log", big_pow(10, 400), 921.0340371976182, 1, "log of 10**400 by its bit length"},
      {"log10", big_pow(10, 400), 400.0, 1, "log10 of 10**400"},
      {"log2", big_pow(2, 5000), 5000.0, 0, "log2 of 2**5000: u rounds to 1, becomes 1/2"},
      {"log", big("123456789012345678901234567890"), 66.98568871914297, 1, "big int in double range"},
      {"sqrt", make_float(-0.0), -0.0, 0, "sqrt keeps -0.0"},
      {"sqrt", make_float(NAN), NAN, 0, "sqrt of nan"},
      {"exp", make_float(-INFINITY), 0.0, 0, "exp(-inf)"},
      {"exp", make_float(INFINITY), INFINITY, 0, "exp(+inf)"},
      {"exp", make_float(NAN), NAN, 0, "exp(nan) is not a domain error"},
      {"exp", make_int(-1000), 0.0, 0, "exp underflows quietly"},
      {"cosh", make_float(-INFINITY), INFINITY, 0, "cosh(-inf)"},
      {"acosh", make_float(NAN), NAN, 0, "acosh(nan) passes"},
      {"atanh", make_float(NAN), NAN, 0, "atanh(nan) passes"},
      {"log", make_float(NAN), NAN, 0, "log(nan)"},
      {"log1p", make_float(1e-20), 1e-20, 0, "log1p near zero"},
      {"log10", make_int(1000), 3.0, 0, "log10 of an int"},
      {"gamma", make_int(5), 24.0, 0, "gamma(5) from the table"},
      {"gamma", make_int(23), 1.1240007277776077e21, 0, "gamma(23) = 22!"},
      {"gamma", make_float(0.5), 1.7724538509055159, 2, "gamma(1/2) = sqrt(pi)"},
      {"gamma", make_float(-250.5), -0.0, 0, "gamma(-250.5) underflows to -0.0"},
      {"gamma", make_float(-251.5), 0.0, 0, "gamma(-251.5) underflows to +0.0"},
      {"gamma", make_float(1e-300), 9.999999999999999e299, 0, "gamma near zero is 1/x"},
      {"gamma", make_float(INFINITY), INFINITY, 0, "gamma(+inf)"},
      {"lgamma", make_int(1), 0.0, 0, "lgamma(1)"},
      {"lgamma", make_int(2), 0.0, 0, "lgamma(2)"},
      {"lgamma", make_float(-INFINITY), INFINITY, 0, "lgamma(-inf)"},
      {"lgamma", make_float(0.5), 0.5723649429247001, 4, "lgamma(1/2) = ln sqrt(pi)"},
      {"degrees", make_float(3.141592653589793), 180.0, 0, "degrees(pi)"},
      {"radians", make_int(180), 3.141592653589793, 0, "radians(180)"},
      {"fabs", frac(-7, 2), 3.5, 0, "fabs of a Fraction"},
      {"erfc", make_int(0), 1.0, 0, "erfc(0)"},
  };
  for (const Case& c : cases) {
    PyResult r = math_call(c.name, c.x);
    ASSERT_TRUE(r.ok()) << c.label << ": " << r.error().debug_text();
    ASSERT_TRUE(r->is(PyKind::Float)) << c.label;
    // Ordinary == can't serve for the exact rows: it calls -0.0 equal to 0.0 and NaN unequal to
    // itself. The sign of zero matters here, since gamma(-250.5) underflows from the negative side
    // and gamma(-251.5) from the positive.
    if (c.ulps == 0) {
      EXPECT_TRUE(same_double(r->as_float(), c.expected)) << c.label << ": got " << r->as_float();
    } else {
      EXPECT_LE(ulps_between(r->as_float(), c.expected), c.ulps) << c.label << ": got " << r->as_float();
    }
  }
}

// The rows fix the order of checks as well as the limits. A str passed to pow gives the type
// error, so the argument is converted before the name is looked up. The log of (-10)**401 is a
// domain error and not an overflow, so its sign counts before its size. gamma(-1e-310) overflows
// because 1/x is about -1e310, past the double limit. NaN is a domain error for asin and acos,
// though acosh and atanh let it through.
TEST(MathCallTest, Errors) {
  const PyError domain = py_value_error("math domain error");
  struct Case {
    const char* name;
    PyValue x;
    PyError expected;
    const char* label;
  } cases[] = {
      {"gamma", make_int(0), domain, "gamma(0)"},
      {"gamma", make_float(-0.0), domain, "gamma(-0.0)"},
      {"gamma", make_int(-1), domain, "gamma at a negative integer"},
      {"gamma", make_float(-INFINITY), domain, "gamma(-inf)"},
      {"gamma", make_float(171.7), py_overflow(), "gamma(171.7)"},
      {"gamma", make_float(-1e-310), py_overflow(), "gamma of a tiny subnormal"},
      {"lgamma", make_int(0), domain, "lgamma(0)"},
      {"lgamma", make_int(-3), domain, "lgamma at a negative integer"},
      {"lgamma", make_float(1e306), py_overflow(), "lgamma beyond the double range"},
      {"asin", make_float(NAN), domain, "asin(nan)"},
      {"acos", make_float(NAN), domain, "acos(nan)"},
      {"asin", make_float(1.0000000000000002), domain, "asin just above 1"},
      {"acosh", make_float(0.5), domain, "acosh below 1"},
      {"atanh", make_int(-1), domain, "atanh(-1)"},
      {"sin", make_float(INFINITY), domain, "sin(inf)"},
      {"sqrt", make_float(-1e-300), domain, "sqrt of a negative"},
      {"log", make_int(0), domain, "log(0)"},
      {"log2", make_int(-1), domain, "log2(-1)"},
      {"log10", make_float(-0.0), domain, "log10(-0.0)"},
      {"log1p", make_int(-1), domain, "log1p(-1)"},
      {"log", big_pow(-10, 401), domain, "log of a huge negative int"},
      {"exp", make_int(710), py_overflow(), "exp(710)"},
      {"expm1", make_int(710), py_overflow(), "expm1(710)"},
      {"sinh", make_int(-1000), py_overflow(), "sinh(-1000)"},
      {"sqrt", big_pow(10, 400), py_overflow(), "a huge int goes through the float conversion"},
      {"isinf", big_pow(10, 400), py_overflow(), "the conversion comes before isinf"},
      {"ceil", make_float(NAN), py_value_error("cannot convert float NaN to integer"), "ceil(nan)"},
      {"floor", make_float(-INFINITY), py_overflow(), "floor(-inf)"},
      {"pow", make_float(2.0), py_unsupported("math.pow"), "pow is not in the module"},
      {"Sqrt", make_int(4), py_unsupported("math.Sqrt"), "names are case-sensitive"},
      {"pow", make_str("2"), py_type_error("a number is required"), "conversion before the name"},
      {"exp", make_complex(1.0, 0.0), py_type_error("a number is required"), "a complex"},
  };
  for (const Case& c : cases) {
    PyResult r = math_call(c.name, c.x);
    ASSERT_FALSE(r.ok()) << c.label;
    EXPECT_EQ(r.error(), c.expected) << c.label << ": got " << r.error().debug_text();
  }
}

// Results can exceed 64 bits, so the expected values are text and one table serves both integer
// kinds. On -7/2 floor goes down to -4, while ceil and trunc stop at -3. The digits for 1e300
// aren't a 1 followed by zeros because the nearest double isn't exactly 10**300, and floor has to
// give that double's full value.
TEST(MathCallTest, IntegerResults) {
  struct Case {
    const char* name;
    PyValue x;
    const char* expected;  // decimal text
    const char* label;
  } cases[] = {
      {"ceil", make_bool(true), "1", "a bool takes the float way"},
      {"ceil", make_float(2.5), "3", "ceil(2.5)"},
      {"floor", make_float(-2.5), "-3", "floor(-2.5)"},
      {"trunc", make_float(-2.5), "-2", "trunc(-2.5)"},
      {"floor", make_int(INT64_MIN), "-9223372036854775808", "an int is itself"},
      {"floor", frac(7, 2), "3", "floor(7/2)"},
      {"ceil", frac(-7, 2), "-3", "ceil(-7/2)"},
      {"trunc", frac(-7, 2), "-3", "trunc(-7/2)"},
      {"floor", frac(-7, 2), "-4", "floor(-7/2)"},
      {"floor", make_float(1e300),
       "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864"
       "0437044438328838781769425232353604305756447921847867069828483872009265758037378302337947880900593689"
       "53234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160",
       "floor(1e300) is exact"},
      {"ceil", make_float(9.2e18), "9200000000000000000", "just above the 64-bit fast path"},
      {"trunc", big_pow(-3, 99), "-171792506910670443678820376588540424234035840667", "a big int is itself"},
  };
  for (const Case& c : cases) {
    PyResult r = math_call(c.name, c.x);
    ASSERT_TRUE(r.ok()) << c.label << ": " << r.error().debug_text();
    std::string text;
    if (r->is(PyKind::Int)) {
      text = std::to_string(r->as_int());
    } else {
      ASSERT_TRUE(r->is(PyKind::BigInt)) << c.label;
      // One integer has one representation: 9.2e18 is below 2**63 - 1, about 9.223e18, so it has
      // to come back as Int, while (-3)**99, about -1.7e47, needs a BigInt.
      EXPECT_FALSE(r->as_bigint().fits_i64()) << c.label << ": a big int that fits must be an int";
      text = r->as_bigint().to_decimal();
    }
    EXPECT_EQ(text, c.expected) << c.label;
  }
}

TEST(MathCallTest, Predicates) {
  struct Case {
    const char* name;
    PyValue x;
    bool expected;
  } cases[] = {
      {"isnan", make_float(NAN), true},     {"isnan", make_int(3), false},
      {"isinf", make_float(-INFINITY), true}, {"isinf", make_float(1e308), false},
      {"isfinite", make_float(NAN), false}, {"isfinite", frac(1, 3), true},
  };
  for (const Case& c : cases) {
    PyResult r = math_call(c.name, c.x);
    ASSERT_TRUE(r.ok() && r->is(PyKind::Bool)) << c.name;
    EXPECT_EQ(r->as_bool(), c.expected) << c.name;
  }
}

// Squaring the coordinates directly would fail at both ends: 1e308 squared overflows to infinity
// and 3e-320 squared underflows to 0, though both true results fit a double. An infinite
// coordinate decides the result even beside NaN, in either position.
TEST(MathCallTest, Hypot) {
  struct Case {
    PyValue x, y;
    double expected;
    const char* label;
  } cases[] = {
      {make_int(3), make_int(4), 5.0, "3-4-5"},
      {make_float(1e308), make_float(1e308), 1.4142135623730951e308, "no overflow of the squares"},
      {make_float(3e-320), make_float(4e-320), 5e-320, "no underflow of the squares"},
      {make_float(INFINITY), make_float(NAN), INFINITY, "an infinity beats NaN"},
      {make_float(NAN), make_float(-INFINITY), INFINITY, "either order"},
      {make_float(NAN), make_int(1), NAN, "NaN with a finite coordinate"},
      {make_float(-0.0), make_float(0.0), 0.0, "zeros"},
  };
  for (const Case& c : cases) {
    PyResult r = math_hypot(c.x, c.y);
    ASSERT_TRUE(r.ok() && r->is(PyKind::Float)) << c.label;
    EXPECT_TRUE(same_double(r->as_float(), c.expected)) << c.label << ": got " << r->as_float();
  }
  // The first coordinate is valid here, so the error has to come from the second.
  PyResult bad = math_hypot(make_int(1), make_str("x"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), py_type_error("a number is required"));
}

// Gamma(x) and ln|Gamma(x)| rounded from 256-bit MPFR values.
double mpfr_reference(double x, bool log_gamma) {
  mpfr_t t;
  mpfr_init2(t, 256);
  // Exact, as a double's 53 bits fit in 256, so the reference belongs to the very x that the
  // tested function receives.
  mpfr_set_d(t, x, MPFR_RNDN);
  if (log_gamma) {
    int sign;
    // The sign of Gamma comes back through the pointer and is dropped, because the comparison is
    // with ln|Gamma| alone.
    mpfr_lgamma(t, &sign, t, MPFR_RNDN);
  } else {
    mpfr_gamma(t, t, MPFR_RNDN);
  }
  double r = mpfr_get_d(t, MPFR_RNDN);
  mpfr_clear(t);
  return r;
}

TEST(MathGammaTest, AgreesWithMpfr) {
  // The points sit on both sides of 5 and 140 and run up to 171.6, just under the overflow limit
  // near 171.62. The negative ones avoid the integers, where Gamma has poles. At -180.6 and -199.9
  // Gamma is smaller than the smallest subnormal, 4.9e-324, so the reference rounds to zero, while
  // its logarithm stays an ordinary number.
  const double xs[] = {1e-10, 0.001, 0.1,   0.5,    0.999,  1.5,    2.5,    3.7,    4.999,  5.0001,
                       7.3,   10.5,  22.5,  33.3,   60.1,   100.7,  139.9,  140.1,  170.5,  171.6,
                       -0.5,  -1.5,  -2.7,  -10.3,  -50.5,  -100.2, -150.7, -170.3, -180.6, -199.9};
  for (double x : xs) {
    GammaOutcome g = math_gamma(x);
    ASSERT_TRUE(g.ok()) << x;
    EXPECT_LE(ulps_between(g.value(), mpfr_reference(x, false)), 8) << "gamma(" << x << ") = " << g.value();
    // ln|Gamma| loses relative accuracy near its zeros at 1 and 2: measure
    // the error against max(1, |value|) there.
    GammaOutcome l = math_lgamma(x);
    ASSERT_TRUE(l.ok()) << x;
    double ref = mpfr_reference(x, true);
    // The factor 2.22e-16 is 2**-52, the spacing of doubles at 1. At x = 0.999 the reference is
    // about 0.00058, so the max gives 1 and the error may reach 1.8e-15; at 171.6 it is about 710
    // and the bound grows to 1.3e-12.
    EXPECT_LE(std::fabs(l.value() - ref), 8 * 2.220446049250313e-16 * std::fmax(1.0, std::fabs(ref)))
        << "lgamma(" << x << ") = " << l.value() << " vs " << ref;
  }
}

}  // namespace pymath_test
}  // namespace vq
