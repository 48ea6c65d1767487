/*
 * Sends function names with Python arguments through mpmath_call and checks what comes back: a
 * float, another kind of value, or an error with its kind and message. The local helper call()
 * forwards each request, and most checks are rows of a table run by one loop. The working
 * precision is the state behind the results: the float rows hold in double mode, while one test
 * raises it to 100 bits and checks which names then answer in multiple precision and which stay
 * floats. The last test calls make_complex itself, without going through a name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "numeric/mpmath.h"
#include "numeric/mpprec.h"
#include "py/text.h"
#include "numeric/pympf.h"
#include "test_values.h"

namespace vq {
namespace mpmath_table_test {

using namespace testval;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// Halving or quartering a double is exact, so asin(1) and atan2(1, 1) can be held to kPi / 2 and
// kPi / 4 bit for bit. kPi * kPi / 6 rounds again, and the zeta(2) row allows 4 units.
const double kPi = 3.141592653589793;

// Reads a[0] without looking at the count, so it must be called with at least one argument. As an
// integrand it is f(x) = x, whose integral from 0 to 1 is 0.5.
PyValue identity_fn() {
  return make_function([](PyArgs a) -> PyResult { return a[0]; });
}

// The vectors are parameters, so the arguments live until mpmath_call has returned. Leaving kwargs
// out sends a call with no keywords.
PyResult call(const char* name, std::vector<PyValue> args, std::vector<KwArg> kwargs = {}) {
  return mpmath_call(name, args, kwargs);
}

// Several rows pin a choice that is easy to break. ln(8, 2) must be about 2.079, not 3, since the
// base is ignored. zeta(61) must be exactly 1.0, because 2**-61 is far below the spacing of
// doubles at 1. T5000(0.5) is cos(5000 pi/3); 5000 leaves 2 modulo 6, so it equals cos(2 pi/3) =
// -0.5. Polynomial values past the double range are NaN, not infinity.
TEST(MpmathTableTest, FloatResults) {
  // Some rows worked by hand: beta(-0.5, 2) is Gamma(-0.5) * Gamma(2) / Gamma(1.5), about -3.545 *
  // 1 / 0.886 = -4, and a result built from log-gamma alone would lose that sign. P3(0.5) is (5 *
  // 0.125 - 3 * 0.5) / 2 = -0.4375, and T3(0.5) is 4 * 0.125 - 3 * 0.5 = -1.
  struct Case {
    const char* name;
    std::vector<PyValue> args;
    double expected;
    int64_t ulps;  // 0: exactly this double
    const char* label;
  } cases[] = {
      {"log", {i(0)}, -kInf, 0, "log(0) is -inf, not a domain error"},
      {"log", {f(-0.0)}, -kInf, 0, "log(-0.0)"},
      {"ln", {i(8), i(2)}, std::log(8.0), 0, "the base is not read"},
      {"log", {f(kNaN)}, kNaN, 0, "log(nan)"},
      {"sqrt", {i(0)}, 0.0, 0, "sqrt(0)"},
      {"asin", {i(1)}, kPi / 2, 0, "asin(1) is a float"},
      {"exp", {i(1)}, std::exp(1.0), 0, "exp(1)"},
      {"sec", {i(0)}, 1.0, 0, "sec(0)"},
      {"cot", {f(kNaN)}, kNaN, 0, "a NaN denominator gives NaN"},
      {"ceil", {f(2.5)}, 3.0, 0, "ceil is a float"},
      {"floor", {f(-2.5)}, -3.0, 0, "floor is a float"},
      {"fabs", {i(-3)}, 3.0, 0, "fabs of an int"},
      {"erf", {i(0)}, 0.0, 0, "erf(0)"},
      {"erfc", {i(0)}, 1.0, 0, "erfc(0)"},
      {"power", {i(2), i(10)}, 1024.0, 0, "power of a float base"},
      {"atan2", {i(1), i(1)}, kPi / 4, 0, "atan2"},
      {"gamma", {i(5)}, 24.0, 0, "gamma(5)"},
      {"factorial", {i(5)}, 120.0, 0, "factorial(5)"},
      {"beta", {f(-0.5), i(2)}, -4.0, 4, "beta signs: Gamma(-0.5) < 0"},
      {"beta", {i(2), i(3)}, 1.0 / 12, 4, "beta(2, 3)"},
      {"zeta", {i(2)}, kPi * kPi / 6, 4, "zeta(2) = pi**2/6"},
      {"zeta", {i(4)}, std::pow(kPi, 4) / 90, 4, "zeta(4) = pi**4/90"},
      {"zeta", {i(61)}, 1 + std::pow(2.0, -61) + std::pow(3.0, -61), 0, "zeta beyond 60"},
      // At the integers the nearest double (1.2020569031595942853997...).
      {"zeta", {i(3)}, 1.2020569031595942, 0, "zeta(3)"},
      {"zeta", {f(5.0)}, 1.03692775514337, 0, "zeta(5.0)"},
      {"zeta", {i(6)}, 1.0173430619844492, 0, "zeta(6)"},
      {"zeta", {f(kNaN)}, kNaN, 0, "zeta(nan)"},
      {"gammainc", {i(1), i(2)}, std::exp(-2.0), 2, "upper gamma(1, 2) = e**-2"},
      {"gammainc", {i(5)}, 24.0, 0, "gammainc(5) from 0 is Gamma(5)"},
      {"besselj", {i(0), i(0)}, 1.0, 0, "J0(0)"},
      {"besselj", {i(1), f(2.5)}, jn(1, 2.5), 0, "J1 by the platform"},
      {"legendre", {i(2), f(0.5)}, -0.125, 0, "P2(0.5)"},
      {"legendre", {i(0), f(1e300)}, 1.0, 0, "degree 0 at any finite point"},
      {"legendre", {i(3), f(0.5)}, -0.4375, 0, "P3(0.5)"},
      {"legendre", {i(5000), i(1)}, 1.0, 0, "P5000(1) exactly 1"},
      {"legendre", {i(400), i(10)}, kNaN, 0, "beyond the double range, known from 10**400"},
      {"chebyt", {i(320), i(10)}, kNaN, 0, "beyond the double range after the exact recurrence"},
      {"chebyt", {i(300), f(-1.0)}, 1.0, 0, "T300(-1)"},
      {"chebyt", {i(3), f(0.5)}, -1.0, 0, "T3(0.5)"},
      {"chebyt", {i(5000), f(0.5)}, -0.5, 0, "T5000(0.5) = cos(5000 pi/3) exactly"},
      {"chebyt", {i(1), f(0.3)}, 0.3, 0, "T1 is v"},
      {"polyval", {list({i(1), i(2), i(3)}), i(2)}, 11.0, 0, "1*4 + 2*2 + 3"},
      {"polyval", {list({}), i(2)}, 0.0, 0, "no coefficients"},
      {"mpf", {s("0.1")}, 0.1, 0, "mpf of a decimal str in double mode"},
      {"mpf", {i(3)}, 3.0, 0, "mpf of an int in double mode"},
      {"e1", {i(1)}, 0.21938393439552029, 0, "e1(1)"},
      {"fsum", {list({f(0.1), f(0.1), f(0.1), f(0.1), f(0.1), f(0.1), f(0.1), f(0.1), f(0.1), f(0.1)})}, 1.0, 0,
       "fsum rounds the exact sum once"},
      {"findroot", {make_function([](PyArgs a) -> PyResult { return make_float(a[0].as_float() - 0.25); }),
                    list({i(0), i(1)})}, 0.25, 0, "findroot routed"},
  };
  // The order of the checks matters: the value can be read only once r.ok() holds, and as_float()
  // only once the kind is Float. The kind check also has a meaning of its own, since ceil(2.5)
  // answering the int 3 would fail here though it equals 3.0. An ASSERT_ ends the whole test at
  // the first such row, while a wrong number lets later rows run.
  for (const Case& c : cases) {
    PyResult r = call(c.name, c.args);
    ASSERT_TRUE(r.ok()) << c.label << ": " << r.error().debug_text();
    ASSERT_TRUE(r->is(PyKind::Float)) << c.label << ": " << py_repr(*r);
    // The rows that expect NaN all have ulps 0 and come here, so same_double has to match NaN with
    // NaN, which == never does.
    if (c.ulps == 0) {
      EXPECT_TRUE(same_double(r->as_float(), c.expected)) << c.label << ": got " << py_repr(*r);
    } else {
      // An expected value such as kPi * kPi / 6 carries rounding errors of its own, from kPi, the
      // product and the quotient, so these rows do not demand the identical double.
      EXPECT_LE(ulps_between(r->as_float(), c.expected), c.ulps) << c.label << ": got " << py_repr(*r);
    }
  }
}

TEST(MpmathTableTest, KeywordsAndOtherKinds) {
  // regularized= is read by truth value; unknown keywords are ignored.
  PyResult reg = call("gammainc", {i(3), i(2)}, {{"regularized", i(1)}, {"other", s("x")}});
  // Upper Gamma(3, 2) is e**-2 * (4 + 4 + 2), about 1.3534, and dividing by Gamma(3) = 2 gives
  // about 0.6767. Doubling the ratio is exact in binary, so the 2 units allowed below are left for
  // rounding inside the two calls.
  PyResult plain = call("gammainc", {i(3), i(2)});
  ASSERT_TRUE(reg.ok() && plain.ok());
  EXPECT_LE(ulps_between(plain->as_float(), 2 * reg->as_float()), 2) << "Gamma(3) = 2 times the ratio";
  // An explicit False must give the very number that leaving the keyword out gives, hence the
  // exact comparison instead of a tolerance.
  PyResult unreg = call("gammainc", {i(3), i(2)}, {{"regularized", make_bool(false)}});
  ASSERT_TRUE(unreg.ok());
  EXPECT_EQ(unreg->as_float(), plain->as_float());

  // Coefficients run from the highest power down: x**2 - 3x + 2 = (x - 1)(x - 2). Comparing the
  // repr fixes the order of the roots and also that they are floats, not complex numbers with a
  // zero imaginary part.
  PyResult roots = call("polyroots", {list({i(1), i(-3), i(2)})});
  ASSERT_TRUE(roots.ok()) << roots.error().debug_text();
  EXPECT_EQ(py_repr(*roots), "[1.0, 2.0]");
  // With error= true the answer changes shape, from the list above to a tuple, so callers must
  // know which form they asked for.
  PyResult with_error = call("polyroots", {list({i(1), i(-3), i(2)})}, {{"error", make_bool(true)}});
  ASSERT_TRUE(with_error.ok());
  EXPECT_TRUE(with_error->is(PyKind::Tuple)) << py_repr(*with_error);

  PyResult q = call("quad", {identity_fn(), list({i(0), i(1)})}, {{"error", make_bool(true)}});
  ASSERT_TRUE(q.ok()) << q.error().debug_text();
  ASSERT_TRUE(q->is(PyKind::Tuple)) << "quad keywords are passed on: " << py_repr(*q);

  // Expected values are kept as repr text because kind and zero signs are part of the answer.
  // mpc(x, y) is x + y * 1j even for complex parts: mpc(1j, 1j) is 1j + 1j * 1j = -1 + 1j.
  struct Case {
    const char* name;
    std::vector<PyValue> args;
    const char* repr;
    const char* label;
  } cases[] = {
      {"log", {i(-1)}, "3.141592653589793j", "log of a negative number is complex"},
      {"sqrt", {i(-4)}, "2j", "sqrt(-4)"},
      {"sqrt", {make_complex(-4.0, 0.0)}, "2j", "a complex argument goes to cmath"},
      {"mpc", {i(1), i(2)}, "(1+2j)", "mpc(1, 2)"},
      {"mpc", {make_complex(0.0, 1.0), make_complex(0.0, 1.0)}, "(-1+1j)", "mpc(1j, 1j)"},
      {"mpc", {f(-0.0), i(1)}, "(-0+1j)", "a real -0.0 keeps its sign"},
      {"mpc", {i(3), s("x"), s("y")}, "(3+0j)", "three arguments read only the first"},
      {"re", {make_complex(1.5, 2.0)}, "1.5", "re"},
      {"im", {i(7)}, "0", "im of an int"},
  };
  // A text comparison tells apart what == would not: im(7) must print as 0, not 0.0, and the real
  // part of sqrt(-4) must be a positive zero, since a negative one is printed, as the -0.0 row
  // shows.
  for (const Case& c : cases) {
    PyResult r = call(c.name, c.args);
    ASSERT_TRUE(r.ok()) << c.label << ": " << r.error().debug_text();
    EXPECT_EQ(py_repr(*r), c.repr) << c.label;
  }
  // Only the kind is checked here. Together with the asin(1) row of FloatResults it puts the
  // change to complex beyond 1, with 1 itself still real.
  PyResult asin2 = call("asin", {i(2)});
  ASSERT_TRUE(asin2.ok());
  EXPECT_TRUE(asin2->is(PyKind::Complex)) << "asin beyond 1 is complex";
}

// Where a call is wrong in two ways, the row fixes which fault is reported, so reordering the
// argument checks shows up here. legendre(-1) has both a bad degree and no point, and the degree
// wins; polyval(5, "a") has bad coefficients and a bad point, and the point wins.
TEST(MpmathTableTest, Errors) {
  // The rows that pass fn expect an error about the other arguments: a missing or unusable point,
  // order or interval.
  const PyValue fn = identity_fn();
  struct Case {
    const char* name;
    std::vector<PyValue> args;
    PyErrorKind kind;
    const char* message;
    const char* label;
  } cases[] = {
      {"acosh", {i(1)}, PyErrorKind::Unsupported, "mpmath.acosh", "a math name the table lacks"},
      {"zeta", {}, PyErrorKind::Type, "zeta() missing an argument", "no positional argument"},
      {"zeta", {i(1)}, PyErrorKind::Value, "zeta(1) is a pole", "zeta(1)"},
      {"zeta", {f(0.5)}, PyErrorKind::Unsupported, "mpmath.zeta for s <= 1", "zeta below 1"},
      {"besselj", {f(2.5), i(1)}, PyErrorKind::Unsupported, "mpmath.besselj of a non-integer order", "order 2.5"},
      {"besselj", {i(2000000), i(1)}, PyErrorKind::Unsupported, "mpmath.besselj of a non-integer order",
       "order too large"},
      {"besselj", {i(1)}, PyErrorKind::Type, "besselj() missing an argument", "besselj count"},
      {"legendre", {i(5001), f(0.5)}, PyErrorKind::Unsupported, "mpmath.orthogonal polynomial of this degree",
       "degree 5001"},
      {"chebyt", {f(2.5), f(0.5)}, PyErrorKind::Unsupported, "mpmath.orthogonal polynomial of this degree",
       "degree 2.5"},
      {"legendre", {i(-1)}, PyErrorKind::Unsupported, "mpmath.orthogonal polynomial of this degree",
       "the degree is tested before the count"},
      {"legendre", {i(2)}, PyErrorKind::Type, "legendre() missing an argument", "legendre count"},
      {"legendre", {i(0), f(kNaN)}, PyErrorKind::Value, "cannot convert NaN to integer ratio",
       "NaN point, whatever the degree"},
      {"chebyt", {i(3), f(kInf)}, PyErrorKind::Overflow, "", "infinite point"},
      {"gamma", {i(0)}, PyErrorKind::Value, "gamma", "gamma pole"},
      {"gamma", {i(-1)}, PyErrorKind::Value, "gamma", "gamma at -1"},
      {"gamma", {i(200)}, PyErrorKind::Value, "gamma", "gamma overflow"},
      {"factorial", {i(-1)}, PyErrorKind::Value, "factorial", "factorial(-1)"},
      {"beta", {i(0), i(1)}, PyErrorKind::Value, "beta", "beta with a log-gamma pole"},
      {"beta", {i(1)}, PyErrorKind::Type, "beta() missing an argument", "beta count"},
      {"beta", {s("a")}, PyErrorKind::Type, "a number is required", "beta converts x before the count"},
      {"gammainc", {i(0), i(1)}, PyErrorKind::Unsupported, "mpmath.gammainc of an order <= 0", "order 0"},
      {"gammainc", {f(kNaN), i(1)}, PyErrorKind::Unsupported, "mpmath.gammainc of an order <= 0", "order NaN"},
      {"gammainc", {i(200), i(1)}, PyErrorKind::Overflow, "", "Gamma(200) overflows"},
      {"cot", {i(0)}, PyErrorKind::ZeroDivision, "", "cot(0)"},
      {"csc", {i(0)}, PyErrorKind::ZeroDivision, "", "csc(0)"},
      {"power", {i(2)}, PyErrorKind::Type, "power() missing an argument", "power count"},
      {"power", {s("a")}, PyErrorKind::Type, "a number is required", "power converts x first"},
      {"power", {i(0), i(-1)}, PyErrorKind::ZeroDivision, "", "0.0 ** -1"},
      {"atan2", {i(1)}, PyErrorKind::Type, "atan2() missing an argument", "atan2 count"},
      {"polyval", {list({i(1)})}, PyErrorKind::Type, "polyval() missing an argument", "polyval count"},
      {"polyval", {list({i(1), s("a")}), i(2)}, PyErrorKind::Type, "a number is required", "a str coefficient"},
      {"polyval", {i(5), s("a")}, PyErrorKind::Type, "a number is required", "the point before the coefficients"},
      {"taylor", {fn}, PyErrorKind::Type, "taylor() needs a point", "taylor of one argument"},
      {"taylor", {fn, i(1)}, PyErrorKind::Type, "taylor() needs an order", "taylor with a point"},
      {"taylor", {fn, s("a")}, PyErrorKind::Type, "a number is required", "taylor converts its point"},
      {"linspace", {i(0)}, PyErrorKind::Type, "linspace() missing an argument", "linspace of one"},
      {"linspace", {i(0), i(1), i(5)}, PyErrorKind::Type, "linspace() missing an argument", "linspace of three"},
      {"linspace", {s("a"), i(1)}, PyErrorKind::Type, "a number is required", "linspace converts x"},
      {"mpc", {s("a"), i(1)}, PyErrorKind::Type, "unsupported operand for complex", "mpc of a str"},
      {"mpc", {i(1), s("a")}, PyErrorKind::Type, "unsupported operand for complex", "mpc with a str second"},
      {"mpf", {s("abc")}, PyErrorKind::Value, "could not convert string to float: 'abc'", "mpf of a bad str"},
      {"e1", {i(-1)}, PyErrorKind::Unsupported, "mpmath.e1 of a negative argument (complex)", "e1(-1)"},
      {"re", {s("a")}, PyErrorKind::Type, "object has no attribute 'real'", "re of a str"},
      {"erf", {make_complex(1.0, 1.0)}, PyErrorKind::Type, "a number is required", "erf of a complex"},
      {"fsum", {i(3)}, PyErrorKind::Type, "object is not iterable", "fsum of a number"},
      {"quad", {fn}, PyErrorKind::Type, "quad() missing an argument", "quad count"},
      {"quad", {fn, list({i(0)})}, PyErrorKind::Type, "quad needs at least two points", "quad of one point"},
      {"findroot", {fn}, PyErrorKind::Type, "findroot() missing an argument", "findroot count"},
      {"diff", {fn}, PyErrorKind::Type, "diff() needs a point", "diff routed"},
  };
  // Kind and message are compared separately with EXPECT_, so a row that differs in both reports
  // both, and the rows after it still run.
  for (const Case& c : cases) {
    PyResult r = call(c.name, c.args);
    // Reading *r in the message is fine: gtest evaluates streamed text only when the assertion
    // fails, which here means that r holds a value.
    ASSERT_FALSE(r.ok()) << c.label << ": got " << py_repr(*r);
    EXPECT_EQ(r.error().kind, c.kind) << c.label << ": " << r.error().debug_text();
    EXPECT_EQ(r.error().message, c.message) << c.label;
  }
}

TEST(MpmathTableTest, ExtendedModeRoutesOnlyTheMultiplePrecisionEntries) {
  // A scope object rather than a set and restore pair, because a failing ASSERT_ returns from the
  // test at once and only destructors still run.
  PrecisionScope at(100);
  PyResult e = call("exp", {i(1)});
  ASSERT_TRUE(e.ok()) << e.error().debug_text();
  EXPECT_TRUE(e->is(PyKind::Mpf)) << "exp answers in multiple precision";
  // 128 is the next multiple of 64 above 100, so the result carries more bits than the working
  // precision asks for.
  EXPECT_EQ(value_mpf(*e).precision(), 128u);

  PyResult m = call("mpf", {s("0.1")});
  ASSERT_TRUE(m.ok()) << m.error().debug_text();
  ASSERT_TRUE(m->is(PyKind::Mpf));
  // The float 0.1 is really 0.1000000000000000055..., and at this precision the difference from
  // the decimal 0.1 is visible. If the str were read through a double first, both values would be
  // equal.
  PyResult from_float = call("mpf", {f(0.1)});
  ASSERT_TRUE(from_float.ok());
  EXPECT_NE(mpfr_cmp(value_mpf(*m).raw(), value_mpf(*from_float).raw()), 0) << "mpf reads the decimal text";

  PyResult sum = call("fsum", {list({f(0.1), f(0.2)})});
  ASSERT_TRUE(sum.ok()) << sum.error().debug_text();
  EXPECT_TRUE(sum->is(PyKind::Mpf)) << "fsum adds in multiple precision";

  // The rows computed in double precision answer floats in every mode.
  for (const char* name : {"zeta", "gamma", "erf", "factorial"}) {
    PyResult r = call(name, {i(2)});
    ASSERT_TRUE(r.ok()) << name << ": " << r.error().debug_text();
    EXPECT_TRUE(r->is(PyKind::Float)) << name;
  }
  // No ok() check is needed before reading z, since the loop above has already asserted the same
  // call.
  PyResult z = call("zeta", {i(2)});
  EXPECT_LE(ulps_between(z->as_float(), kPi * kPi / 6), 4);
  // Two arguments never reach the multiple-precision entry.
  PyResult two = call("log", {i(8), i(2)});
  ASSERT_TRUE(two.ok());
  EXPECT_TRUE(two->is(PyKind::Float));
}

TEST(MpmathTableTest, MakeComplexDirectly) {
  // The result is 1+2j plus 3.0 * 1j, so the second argument adds to the imaginary part of the
  // first instead of replacing it: 2 + 3 = 5.
  const PyValue args[] = {make_complex(1.0, 2.0), f(3.0)};
  PyResult r = make_complex(args);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(py_repr(*r), "(1+5j)");
  // No arguments at all give zero, not a missing-argument error.
  PyResult none = make_complex(PyArgs{});
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(py_repr(*none), "0j");
}

}  // namespace mpmath_table_test
}  // namespace vq
