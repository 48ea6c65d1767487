// The helpers of the tharnisk model through the dispatcher: every row also
// checks that the working precision is back at 53 bits afterwards, errors
// included.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "handwritten/handwritten.h"
#include "numeric/mpprec.h"
#include "py/builtins.h"
#include "py/convert.h"
#include "test_values.h"

namespace vq {
namespace handwritten_tharnisk_test {

using namespace testval;
using plain::show;

// Serves both as a legal integration bound for quad and as a bad input that real_roots_in,
// continuous_on and improper_integral must refuse.
const double kInf = std::numeric_limits<double>::infinity();

// Goes through call_handwritten and then reads the precision whatever the outcome was, so rows
// that expect an error check it too. The check is not fatal: the result still reaches the caller,
// and one bad row does not hide the others.
PyResult call(std::string_view key, std::vector<HelperArg> args) {
  PyResult r = call_handwritten(key, HelperArgs(args));
  EXPECT_EQ(current_mp_prec(), kDoubleModeBits) << key << " left the working precision changed";
  return r;
}
// Flattens a value or an error into one text, so that a table can hold both kinds: 12.0 for a
// value, Value("...") for an error.
std::string shown(std::string_view key, std::vector<HelperArg> args) { return show(call(key, std::move(args))); }

// Expression values read by the helper itself.
PyValue ex(const char* text, std::vector<PyValue> names = {s("x")}) {
  // The name list defaults to x alone; a text with another variable needs its names passed in. If
  // parsing fails, the failure is recorded here and a none value is returned, so the failed result
  // is not dereferenced.
  PyResult r = call_handwritten("parse_expr", {s(text), list(std::move(names))});
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? *r : none();
}
PyValue poly(const char* text) {
  PyResult r = call_handwritten("poly_of", {s(text)});
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? *r : none();
}
PyValue fx(const char* text) {
  PyResult r = call_handwritten("fx", {s(text)});
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? *r : none();
}

// The arguments are built together with the table, so each ex, poly and fx in it has run before
// the first row is checked.
struct Row {
  const char* key;
  std::vector<HelperArg> args;
  std::string expected;
};

void run_rows(const std::vector<Row>& rows) {
  // The row is const and shown takes its arguments by value, so the helper gets a copy. Key and
  // expected text are streamed because many rows share one key.
  for (const Row& row : rows) EXPECT_EQ(shown(row.key, row.args), row.expected) << row.key << " " << row.expected;
}

TEST(Tharnisk, TextDerivativesValuesRootsAndPrinting) {
  const std::string zero_division = "Value(\"the expression is not defined there (ZeroDivisionError)\")";
  // Without an order _mp_diff takes the first derivative: 3 * 2**2 = 12. Order 3 gives 3! = 6, and
  // a negative or NaN order acts like order 0, which is the plain value 8. For real_roots_in the
  // interval is open: x**2 - 1 on -1 to 1 has both roots at the ends and gives an empty list. A
  // rational root stays exact (1/2), an irrational one comes as a double, and reversed bounds give
  // an empty list, not an error.
  run_rows({
      {"_mp_diff", {s("x**3"), i(2)}, "12.0"},
      {"_mp_diff", {s("x**3"), i(2), i(0)}, "8.0"},
      {"_mp_diff", {s("x**3"), i(2), i(3)}, "6.0"},
      {"_mp_diff", {s("x**3"), i(2), i(-1)}, "8.0"},
      {"_mp_diff", {s("x**3"), i(2), f(std::nan(""))}, "8.0"},
      // Past 170! the factorial is no double; the derivative of a cubic is still 0, not NaN.
      {"_mp_diff", {s("x**3"), i(2), i(200)}, "0.0"},
      {"_mp_diff", {s("x**3"), i(2), i(1001)}, "Unsupported(\"a derivative of an order above 1000\")"},
      {"_mp_diff", {s("x**3"), i(2), f(1e30)}, "Unsupported(\"a derivative of an order above 1000\")"},
      {"_mp_diff", {s("1/x"), i(0)}, zero_division},
      {"_mp_diff", {s("sqrt(x)"), i(-1)}, "Value(\"the expression is not defined there (ValueError)\")"},
      {"_mp_diff", {s("x**3")}, "Type(\"_mp_diff() missing argument a\")"},
      {"_mp_diff", {i(3), i(2)}, "Value(\"the expression must be text\")"},
      {"at", {ex("x*y", {s("x"), s("y")}), list({s("x"), s("y")}), i(2), i(3)}, "6.0"},
      {"at", {ex("x/3"), list({s("x")}), i(1)}, "0.3333333333333333"},
      {"at", {ex("x")}, "Type(\"at() missing names\")"},
      {"at", {}, "Type(\"at() missing argument e\")"},
      {"at", {ex("exp(x)"), list({s("x")}), i(1000)}, "Value(\"the result is not finite\")"},
      {"at", {ex("x + y", {s("x"), s("y")}), list({s("x")}), i(1)}, "Value(\"unexpected variable y\")"},
      {"real_roots_in", {poly("x**2 - 2"), i(-2), i(2)}, "[-1.4142135623730951, 1.4142135623730951]"},
      {"real_roots_in", {poly("x**2 - 1"), i(-1), i(1)}, "[]"},
      {"real_roots_in", {poly("x**2 - 1/4"), i(0), i(1)}, "[1/2]"},
      {"real_roots_in", {poly("x**2 - 1/4"), i(1), i(-1)}, "[]"},
      {"real_roots_in", {poly("3"), i(0), i(1)}, "[]"},
      {"real_roots_in", {poly("0"), i(0), i(1)}, "Value(\"the polynomial is identically zero\")"},
      {"real_roots_in", {poly("x"), i(-1), f(kInf)}, "Value(\"not a finite number\")"},
      {"real_roots_in", {ex("x"), i(-1), i(1)}, "Type(\"a polynomial is expected\")"},
      {"show", {ex("x**2 + 1")}, "'x^2 + 1'"},
      {"show", {i(5)}, "'5'"},
      {"parse_expr", {i(5)}, "Value(\"the expression must be text\")"},
      {"_parse_expr", {s("x + y"), list({s("x"), s("y")})}, "x + y"},
      {"_parse_cached", {s("y")}, "Value(\"unknown name 'y' (this capability uses x)\")"},
      {"parse_expr", {}, "Type(\"parse_expr() missing argument text\")"},
      {"_compile", {ex("x")}, "Type(\"_compile() missing argument names\")"},
  });

  // The factorial of order 180 overflows and the Taylor coefficient 1/180!
  // underflows: the derivative of exp is still 1.
  const PyResult high = call("_mp_diff", {s("exp(x)"), i(0), i(180)});
  // Fatal, because the next line dereferences the result.
  ASSERT_TRUE(high.ok());
  EXPECT_NEAR(*as_f64(*high), 1.0, 1e-13);

  // fx and _compile give function values over their names.
  auto call_value = [](const PyValue& function, std::vector<PyValue> args) { return vq::call_value(function, args); };
  // The list fixes the order of the arguments: 5 goes to x and 3 to y, giving 2.0. Swapped names
  // would give -2.0.
  const PyValue two_names = list({s("x"), s("y")});
  EXPECT_EQ(show(call_value(*call("fx", {s("x - y"), two_names}), {i(5), i(3)})), "2.0");
  // No names are passed here, so fx falls back to x.
  EXPECT_EQ(show(call_value(fx("x**2"), {f(1.5)})), "2.25");
  EXPECT_EQ(show(call_value(*call("_compile", {ex("x/4"), list({s("x")}), b(false)}), {i(1)})), "0.25");
}

TEST(Tharnisk, AtEvaluatesAtThirtyDigitsAndKeepsTheCallersPrecision) {
  // The tests here use call_handwritten directly, because call insists on 53 bits afterwards. At
  // 200 bits a helper that reset the precision to a fixed value, instead of to what it found,
  // would be noticed.
  PrecisionScope wide(200);
  const PyResult r = call_handwritten("at", {ex("x*y", {s("x"), s("y")}), list({s("x"), s("y")}), i(2), i(3)});
  EXPECT_EQ(show(r), "6.0");
  EXPECT_EQ(current_mp_prec(), 200u);
  // The error path must restore the precision as well. exp(1000) is about 2e434, beyond the
  // largest double of about 1.8e308, so the result is refused after the evaluation.
  EXPECT_EQ(show(call_handwritten("at", {ex("exp(x)"), list({s("x")}), i(1000)})),
            "Value(\"the result is not finite\")");
  EXPECT_EQ(current_mp_prec(), 200u);
}

TEST(Tharnisk, NumericSeriesSums) {
  const std::string diverges = "Value(\"the series diverges\")";
  // The range of the start is checked before truncation: 100000.5 is refused although it would
  // truncate to the allowed 100000. The term 1/(n-3) fails on reaching n = 3, and 1e308*(1/2)**n
  // adds up to 2e308, which no double can hold. The two rows with 2**n and 1/n**2 differ in the
  // order of the summands, which must not change the verdict.
  run_rows({
      {"_nsum", {s("(-1)**n/n"), i(1)}, "-0.6931471805599453"},
      // Stops after 72 terms.
      {"_nsum", {s("1/2**n"), i(0)}, "2.0"},
      {"_nsum", {s("2**n/n**2 + 1/n**2"), i(1)}, diverges},
      {"_nsum", {s("1/n**2 + 2**n"), i(1)}, diverges},
      // The acceleration gives a number for these (0.5 and -0.25): the
      // coefficient's limit decides first.
      {"_nsum", {s("(-1)**n"), i(0)}, diverges},
      {"_nsum", {s("(-1)**n*n"), i(1)}, diverges},
      {"_nsum", {s("1/(n-3)"), i(0)}, "Value(\"the expression is not defined there\")"},
      {"_nsum", {s("exp(n**2)"), i(30)}, "Value(\"not finite\")"},
      // Each term is finite; their total is not (the compensated sum was NaN).
      {"_nsum", {s("1e308*(1/2)**n"), i(0)}, "Value(\"the sum is not finite\")"},
      {"_nsum", {s("1/n"), i(1)}, "Value(\"the tail integral did not converge\")"},
      {"_nsum", {s("1/n**2"), f(100000.5)}, "Value(\"the starting index is out of range\")"},
      {"_nsum", {s("1/n**2"), f(std::nan(""))}, "Value(\"the starting index is out of range\")"},
      {"_nsum", {s("1/n**2"), s("1")}, "Type(\"a number is required\")"},
      {"_nsum", {i(5), i(0)}, "Value(\"the expression must be text\")"},
      {"_nsum", {s("x"), i(0)}, "Value(\"unknown name 'x' (this capability uses n)\")"},
      {"_nsum", {s("1/n**2")}, "Type(\"_nsum() missing argument k\")"},
  });
  // Sums known in closed form, compared within an absolute tolerance. The first is pi**2/6. From
  // 100000 on the sum is about 1/N + 1/(2*N**2) = 1.000005e-05, hence the much smaller tolerance
  // there. The term (n-1)*(n-2)/n**4 is zero for n = 1 and n = 2, so zero terms at the start must
  // not end the summation. (1/3)**n from 1 adds exactly 0.5 to the last row.
  const struct {
    const char* term;
    PyValue start;
    double expected;
    double tolerance;
  } near[] = {
      {"1/n**2", i(1), 1.6449340668482264, 1e-14},
      {"1/n**2", i(100000), 1.0000050000166667e-05, 1e-17},
      {"(n-1)*(n-2)/n**4", i(1), 0.20340982479171993, 1e-14},
      {"cos(pi*n)/n", i(1), -0.6931471805599453, 1e-14},
      {"n/2**n", i(1), 2.0, 1e-14},
      {"1/n**2 + (1/3)**n", i(1), 1.6449340668482264 + 0.5, 1e-14},
  };
  for (const auto& c : near) {
    const PyResult r = call("_nsum", {s(c.term), c.start});
    // r.error() is evaluated only when the check fails, so a good result is not asked for an
    // error.
    ASSERT_TRUE(r.ok()) << c.term << " " << r.error().debug_text();
    EXPECT_NEAR(*as_f64(*r), c.expected, c.tolerance) << c.term;
  }
  // The start is truncated toward zero, and both bounds are allowed.
  EXPECT_EQ(shown("_nsum", {s("1/n**2"), f(2.9)}), shown("_nsum", {s("1/n**2"), i(2)}));
  // -2.9 must become -2; rounding down would give -3 and add one more term. The denominator n**2 +
  // 1 is never zero, so the sum can start below zero.
  EXPECT_EQ(shown("_nsum", {s("1/(n**2 + 1)"), f(-2.9)}), shown("_nsum", {s("1/(n**2 + 1)"), i(-2)}));
  EXPECT_TRUE(call("_nsum", {s("1/(n**2 + 1)"), i(-100000)}).ok());
}

TEST(Tharnisk, Quadrature) {
  // Equal bounds give 0.0. On -1 to 1 quad fails for 1/x because it evaluates the centre 0 first,
  // whereas _gl returns 0.0 for the same odd function. A 0.0 from _gl therefore does not show that
  // the integrand is defined everywhere. sqrt(x) on negative x is an error in both, not a NaN.
  run_rows({
      {"quad", {fx("x**2"), i(0), i(0)}, "0.0"},
      {"quad", {fx("exp(-x)"), i(0), f(kInf)}, "1.0"},
      {"quad", {fx("sqrt(x)"), i(-1), i(0)}, "Value(\"the expression is not real there\")"},
      // The centre node of the first degree is evaluated first.
      {"quad", {fx("1/x"), i(-1), i(1)}, "Value(\"the expression is not defined there (ZeroDivisionError)\")"},
      {"quad", {fx("1/x"), i(1), f(kInf)}, "Value(\"the integral did not converge numerically\")"},
      {"quad", {i(5), i(0), i(1)}, "Type(\"object is not callable\")"},
      {"quad", {fx("x"), i(0)}, "Type(\"quad() missing argument b\")"},
      {"quad", {fx("x"), s("0"), i(1)}, "Type(\"a number is required\")"},
      {"_gl", {fx("x**2"), i(0), i(0)}, "0.0"},
      {"_gl", {i(5), i(0), i(1)}, "Type(\"object is not callable\")"},
      {"_gl", {fx("1/x"), i(-1), i(1)}, "0.0"},
      {"_gl", {fx("sqrt(x)"), i(-1), i(0)}, "Value(\"the expression is not real there\")"},
  });
  // Swapped bounds negate the result. Doubles between 1/4 and 1/2 are 2**-54 apart, so near 1/3
  // quad may be off by one step and _gl by two. 1/sqrt(x) is infinite at the bound 0, yet quad
  // must still reach 2, with a looser tolerance.
  const struct {
    const char* key;
    const char* f;
    double a, b, expected, tolerance;
  } near[] = {
      {"quad", "x**2", 0, 1, 1.0 / 3.0, 0x1p-54},
      {"quad", "x**2", 1, 0, -1.0 / 3.0, 0x1p-54},
      {"quad", "exp(-x)", 0, kInf, 1.0, 1e-12},
      {"quad", "1/sqrt(x)", 0, 1, 2.0, 1e-11},
      {"quad", "exp(-x**2)", -kInf, kInf, 1.7724538509055159, 1e-12},
      {"_gl", "x**2", 0, 1, 1.0 / 3.0, 0x1p-53},
      {"_gl", "x**2", 1, 0, -1.0 / 3.0, 0x1p-53},
      {"_gl", "cos(x)", 0, 10, std::sin(10.0), 1e-14},
  };
  for (const auto& c : near) {
    const PyResult r = call(c.key, {fx(c.f), f(c.a), f(c.b)});
    ASSERT_TRUE(r.ok()) << c.key << " " << c.f << " " << r.error().debug_text();
    EXPECT_NEAR(*as_f64(*r), c.expected, c.tolerance) << c.key << " " << c.f;
  }
}

TEST(Tharnisk, ContinuityOnAnInterval) {
  // The bounds go in as floats, yet the message shows whole ones without a fraction, as in [-1,
  // 1].
  auto on = [](const char* text, double a, double b) {
    return shown("continuous_on", {ex(text), s("x"), f(a), f(b)});
  };
  // The ends are expected in ascending order even when the bounds were passed reversed: 1e-7 and
  // -1 are reported as [-1, 1e-07].
  auto broken = [](const char* ends) {
    return "Value(\"the function is not continuous (or not real) on the whole interval " + std::string(ends) + "\")";
  };
  // None means continuous. The interval is closed, so 1/x fails on 0 to 1, while sqrt(x) from 0
  // and asin(x/2) on -2 to 2 pass, being defined at their ends. exp(x) - 2 is zero at about 0.693,
  // inside 0 to 1 but outside 1 to 2; tan(x) has its pole at about 1.571, inside 0 to 2 only.
  // x**(1/3) counts as real for negative x.
  const struct {
    const char* e;
    double a, b;
    std::string expected;
  } rows[] = {
      {"1/x", -1, 1, broken("[-1, 1]")},
      {"1/x", 1, 2, "None"},
      {"1/x", 0, 1, broken("[0, 1]")},
      {"1/x", 2, 1, "None"},
      {"1/x", 1e-7, -1, broken("[-1, 1e-07]")},
      {"sqrt(x)", 0, 4, "None"},
      {"sqrt(x)", -1, 4, broken("[-1, 4]")},
      {"x**(1/3)", -1, 1, "None"},
      {"log(x - 2)", 0, 5, broken("[0, 5]")},
      {"log(x - 2)", 2.5, 5, "None"},
      {"1/(exp(x) - 2)", 0, 1, broken("[0, 1]")},
      {"1/(exp(x) - 2)", 1, 2, "None"},
      {"asin(x/2)", -2, 2, "None"},
      {"asin(x/2)", -3, 2, broken("[-3, 2]")},
      {"tan(x)", 0, 1, "None"},
      {"tan(x)", 0, 2, broken("[0, 2]")},
      {"sqrt(x**2 - 1)", 1, 3, "None"},
      {"sqrt(x**2 - 1)", 0.5, 3, broken("[0.5, 3]")},
      // A denominator with the variable in two places is sampled, not refused.
      {"1/(x - sin(x))", 1, 2, "None"},
      {"1/(x - sin(x))", -1, 1, broken("[-1, 1]")},
      {"1/x", kInf, 1, "Value(\"not a finite number\")"},
      {"1/x", 1, std::nan(""), "Value(\"not a finite number\")"},
  };
  for (const auto& row : rows) EXPECT_EQ(on(row.e, row.a, row.b), row.expected) << row.e << " " << row.a;
  EXPECT_EQ(shown("continuous_on", {ex("x"), i(1), i(0), i(1)}), "Type(\"a variable is expected\")");
  EXPECT_EQ(shown("continuous_on", {ex("x"), s("x"), i(0)}), "Type(\"continuous_on() missing argument b\")");
}

TEST(Tharnisk, RatioTestCheck) {
  // The term goes into the first dictionary under a, the claimed limit and verdict into the
  // second. The result is a miss: 0.0 when the claim holds, 1.0 for a full miss.
  auto verify = [](PyValue term, PyValue limit, PyValue verdict) {
    return shown("_verify_ratio", {dict({{s("a"), term}}), dict({{s("ratio_limit"), limit}, {s("verdict"), verdict}})});
  };
  const std::string zero_term = "Value(\"the expression is not defined there (ZeroDivisionError)\")";
  EXPECT_EQ(verify(s("1/2**n"), f(0.5), s("converges")), "0.0");
  // The limit is off by 0.1 and the miss is 0.1 less an allowance of 1e-10. For the huge ratio of
  // n**n below, the distance is taken relative to the ratio, which keeps the miss just under 1.
  EXPECT_EQ(verify(s("1/2**n"), f(0.6), s("converges")), "0.09999999989999998");
  // The observed ratio is 1 - 1e-12, within the allowance; 1 < 1 is false.
  EXPECT_EQ(verify(s("1/n"), i(1), s("diverges")), "0.0");
  EXPECT_EQ(verify(s("2**n/n"), i(2), s("diverges")), "0.0");
  // The ratio of two zero terms is a division by zero, so this is an error rather than a miss.
  EXPECT_EQ(verify(s("0"), i(2), s("diverges")), zero_term);
  // The verdict is compared exactly, capitals included, and a wrong one is a full miss even when
  // the limit is right. A verdict that is no text counts as wrong too, not as a type error.
  EXPECT_EQ(verify(s("1/2**n"), f(0.5), s("Converges")), "1.0");
  EXPECT_EQ(verify(s("1/2**n"), f(0.5), i(1)), "1.0");
  // A limit that is no number is a full miss, but it cannot be compared with 1.
  EXPECT_EQ(verify(s("1/2**n"), s("0.5"), s("converges")), "Type(\"'<' not supported\")");
  // The logarithms of n**n differ by about 28.6: a finite ratio near e (P + 1).
  EXPECT_EQ(verify(s("n**n"), f(0.5), s("converges")), "0.999999999899816");
  // An infinite observed ratio never matches a claim.
  EXPECT_EQ(verify(s("2**(n**2)"), f(kInf), s("diverges")), "1.0");
  // A missing key is an error that names the key, unlike a wrong value, which only scores.
  EXPECT_EQ(shown("_verify_ratio", {dict({}), dict({})}), "Key(\"'a'\")");
  EXPECT_EQ(shown("_verify_ratio", {dict({{s("a"), s("1/n")}}), dict({{s("ratio_limit"), i(1)}})}),
            "Key(\"'verdict'\")");
  EXPECT_EQ(shown("_verify_ratio", {dict({})}), "Type(\"_verify_ratio() missing argument o\")");
}

TEST(Tharnisk, ImproperIntegrals) {
  const std::string broken = "Value(\"the integrand is not continuous on the whole interval [a, infinity)\")";
  const std::string no_decay =
      "Value(\"convergence cannot be established (the integrand does not decay faster than 1/x^1.01)\")";
  // Continuity is decided before decay: sqrt(x - 1) from 0 also fails to decay, but the message is
  // about continuity. The interval includes a, so 1/x**2 from 0 is refused. 1/x decays too slowly
  // for the required power of 1.01. For 1/(x - sin(x)) the half-line gives Unsupported, although
  // continuous_on can settle the same function on a finite interval.
  run_rows({
      {"improper_integral", {s("1/x**2"), i(1)}, "{'integral': 1.0}"},
      {"improper_integral", {s("exp(-x)"), i(0)}, "{'integral': 1.0}"},
      {"improper_integral", {s("1/x**2"), i(0)}, broken},
      {"improper_integral", {s("sqrt(x - 1)"), i(0)}, broken},
      {"improper_integral", {s("log(x - 2)"), i(1)}, broken},
      {"improper_integral", {s("1/x"), i(1)}, no_decay},
      {"improper_integral", {s("sin(x)"), i(0)}, no_decay},
      {"improper_integral", {s("1/(x - sin(x))"), i(1)},
       "Unsupported(\"continuous_domain on [a, oo) of a condition that is not polynomial\")"},
      {"improper_integral", {s("log(x)"), i(1)}, R"x(Unsupported("limit at infinity: NotModelled("a logarithm of a power of t")"))x"},
      {"improper_integral", {s("1/x**2"), f(kInf)}, "Value(\"not a finite number\")"},
      {"improper_integral", {i(5), i(0)}, "Value(\"the expression must be text\")"},
      {"improper_integral", {s("1/x**2")}, "Type(\"improper_integral() missing argument a\")"},
  });
  const PyResult r = call("improper_integral", {s("1/(x**2 + 1)"), i(0)});
  ASSERT_TRUE(r.ok());
  // The antiderivative is atan(x), so the integral from 0 is pi/2.
  EXPECT_NEAR(*as_f64(*get_item(*r, s("integral"))), 1.5707963267948966, 1e-12);
}

}  // namespace handwritten_tharnisk_test
}  // namespace vq
