/*
 * Drives sympy_call, which picks a function by name and runs it on a list of Python values,
 * through tables of name, arguments and expected text. The show helper turns a result into the
 * repr of its value or the debug form of its error, so successes and refusals share one table.
 * Properties that printed text hides, such as the kind of a value or the layout of polynomial
 * coefficients, are checked directly. The last test skips the call by name and feeds pairs of
 * one-sided limits to combine_limit_sides.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "symbolic/poly.h"
#include "py/text.h"
#include "symbolic/symmod/call.h"
#include "symbolic/symmod/limit.h"
#include "symbolic/symparse.h"
#include "symbolic/symprint.h"
#include "test_values.h"

namespace vq {
namespace symmod_call_test {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Wraps parsed text as a Python value. A parse failure is recorded and nan takes the value's
// place, so the table can still be built.
PyValue ex(const char* text) {
  static const std::vector<std::string> names = {"x", "y", "a", "n"};
  SymTextResult r = parse_expression_text(text, names);
  EXPECT_TRUE(r.ok()) << text;
  return sym_expr_value(r.ok() ? r.value() : sym_nan());
}
PyValue str(const char* text) { return make_str(text); }
// Builds a polynomial in x, which real_roots needs because it refuses a plain expression. It goes
// through sympy_call itself, so rows that use it depend on Poly working; None stands in after a
// failure.
PyValue poly_of(const char* text) {
  PyResult p = sympy_call("Poly", std::vector<PyValue>{ex(text), str("x")});
  EXPECT_TRUE(p.ok()) << text;
  return p.ok() ? p.value() : make_none();
}

// What a user sees: the repr of the value, or the error in its debug form.
using testval::plain::show;

struct Case {
  const char* name;
  std::vector<PyValue> args;
  const char* expected;
  const char* label;
};

// EXPECT_EQ does not stop the loop, so one failing row does not hide the rest.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(show(sympy_call(c.name, c.args)), c.expected) << c.label;
}

// Floats convert by their exact binary value: 0.5 is 1/2, but nsimplify(0.1) is
// 3602879701896397/2**55, not 1/10. Integer instead truncates toward zero and is held to the
// signed 64-bit range, with nan giving 0, yet leaves the Fraction 7/2 as it is. N answers nan for
// x + 1 because x has no value, and it refuses text, which S, sympify and Rational read.
TEST(SymmodCallTest, Conversions) {
  run({
      {"N", {make_int(2)}, "2.0", "int"},
      {"N", {make_bool(true)}, "1.0", "bool through the expression path"},
      {"N", {ex("pi")}, "3.141592653589793", "pi"},
      {"N", {ex("x + 1")}, "nan", "free symbol"},
      {"N", {ex("sqrt(-2 + pi - 2)")}, "(nan+nanj)", "square root of a negative number"},
      {"N", {ex("1/x"), make_int(30)}, "nan", "digits ignored"},
      {"N", {str("x")}, "Type(\"cannot use str as an expression\")", "str"},
      {"S", {str("2x")}, "2*x", "implicit product"},
      {"sympify", {str("t**2 + z")}, "t**2 + z", "allowed names"},
      {"S", {make_float(0.5)}, "1/2", "float exactly"},
      {"Integer", {make_float(-2.7)}, "-2", "truncated"},
      {"Integer", {make_float(1e300)}, "9223372036854775807", "saturated above"},
      {"Integer", {make_float(-1e300)}, "-9223372036854775808", "saturated below"},
      {"Integer", {make_float(kNaN)}, "0", "nan"},
      {"Integer", {make_fraction(Rational(7, 2))}, "7/2", "Fraction unchanged"},
      {"Rational", {str("3/4")}, "3/4", "text"},
      {"Rational", {str(" 0.5\t")}, "1/2", "text trimmed"},
      {"Rational", {make_int(1), make_int(3)}, "1/3", "quotient"},
      {"Rational", {make_int(1), make_int(0)}, "zoo", "zero divisor"},
      {"Rational", {make_float(1.5)}, "3/2", "float exactly"},
      {"Rational", {str(" x ")}, "Value(\"Invalid literal for Fraction: 'x'\")", "reader error on the trimmed text"},
      {"Rational", {ex("x")}, "Type(\"Rational() of this value\")", "symbol"},
      {"Rational", {str("1"), make_int(2)}, "Type(\"Rational() of these values\")", "str of two"},
      {"Rational", {make_int(1), make_float(kInf)}, "Type(\"Rational() of these values\")", "infinite divisor"},
      {"nsimplify", {make_float(0.5)}, "1/2", "half"},
      {"nsimplify", {make_float(0.1)}, "3602879701896397/36028797018963968", "exact double"},
      {"nsimplify", {ex("x/2")}, "x/2", "expression unchanged"},
      {"nsimplify", {make_float(kInf)}, "Value(\"not a finite number\")", "infinity"},
      {"nsimplify", {str("1")}, "Unsupported(\"nsimplify\")", "str"},
  });
  // The name w is not among those S accepts, so reading it is a Value error. The message is
  // searched rather than compared, which ties the test to the list of names alone.
  PyResult s = sympy_call("S", std::vector<PyValue>{str("w")});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, PyErrorKind::Value);
  EXPECT_NE(s.error().message.find("x, y, z, t"), std::string::npos) << s.error().message;
}

// Names are matched exactly, with no case folding or alias. Known functions simplify without
// rounding: sin(pi/6) is 1/2, and sqrt(8) is 2*sqrt(2) with the square factor 4 taken out.
TEST(SymmodCallTest, NamesAndArguments) {
  run({
      {"factor", {ex("x")}, "Unsupported(\"sympy.factor\")", "not a name of the module"},
      {"Sympify", {ex("x")}, "Unsupported(\"sympy.Sympify\")", "case-sensitive"},
      {"ln", {ex("x")}, "Unsupported(\"sympy.ln\")", "no aliases"},
      {"N", {}, "Type(\"sympy.N() missing an argument\")", "N without argument"},
      {"prod", {}, "Type(\"sympy.prod() missing an argument\")", "prod without argument"},
      {"sin", {}, "Type(\"sympy.sin() missing an argument\")", "function without argument"},
      {"sin", {ex("pi/6")}, "1/2", "sin"},
      {"log", {ex("x")}, "log(x)", "log"},
      {"sqrt", {make_int(8)}, "2*sqrt(2)", "sqrt"},
      {"Abs", {str("x")}, "Type(\"cannot use str as an expression\")", "function of a str"},
  });
}

// Here cancel returns its quotient as it stands, whereas fraction brings x/2 + 1/3 to the reduced
// pair (3*x + 2, 6) and pairs x*y or sin(x) with 1. sqf_part keeps a repeated factor once: (x -
// 1)**2*(x + 2) becomes (x - 1)*(x + 2), that is x**2 + x - 2. real_roots gives rational roots
// exactly and irrational ones as floats, ascending and repeated by multiplicity, so (x -
// 1)**2*(2*x + 1) has -1/2, 1, 1.
TEST(SymmodCallTest, Algebra) {
  run({
      {"expand", {ex("(x + 1)**2")}, "x**2 + 2*x + 1", "expand"},
      {"cancel", {ex("(x**2 - 1)/(x - 1)")}, "(x**2 - 1)/(x - 1)", "canonical form only"},
      {"simplify", {ex("x*x**-1")}, "1", "simplify"},
      {"fraction", {ex("x/2 + 1/3")}, "(3*x + 2, 6)", "reduced pair"},
      {"fraction", {ex("-3/4")}, "(-3, 4)", "number"},
      {"fraction", {ex("x*y")}, "(x*y, 1)", "two symbols"},
      {"fraction", {ex("sin(x)")}, "(sin(x), 1)", "function"},
      {"fraction", {}, "Type(\"sympy.fraction() missing an argument\")", "missing"},
      {"sqf_part", {ex("(x - 1)**2*(x + 2)")}, "x**2 + x - 2", "square-free part"},
      {"sqf_part", {ex("sin(x)")}, "Unsupported(\"sqf_part of a non-polynomial\")", "function"},
      {"sqf_part", {ex("x**2*pi")}, "Unsupported(\"sqf_part of a non-polynomial\")", "irrational coefficient"},
      {"sqf_list", {ex("2*(x - 1)**2")}, "(2, [(x - 1, 2)])", "square-free list"},
      {"sqf_list", {ex("1/x")}, "Unsupported(\"sqf_list of a non-polynomial\")", "not a polynomial"},
      {"Poly", {ex("x**2 + 1")}, "Unsupported(\"Poly without a generator\")", "no generator"},
      {"Poly", {ex("sin(x)"), str("x")}, "Other(\"PolynomialError\")", "not a polynomial"},
      {"Poly", {ex("x"), ex("2*x")}, "Type(\"a variable is expected\")", "generator not a variable"},
      {"real_roots", {ex("x**2 - 2")}, "Type(\"a polynomial is expected\")", "expression refused"},
      {"real_roots", {poly_of("x**2 - 2")}, "[-1.4142135623730951, 1.4142135623730951]", "irrational roots"},
      {"real_roots", {poly_of("(x - 1)**2*(2*x + 1)")}, "[-1/2, 1, 1]", "exact roots with multiplicity"},
      {"real_roots", {poly_of("(x - 3)*(x**2 - 2)")}, "[-1.4142135623730951, 1.4142135623730951, 3]", "mixed, sorted"},
      {"real_roots", {poly_of("5")}, "[]", "constant"},
      {"sign", {ex("-3/4")}, "-1", "negative number"},
      {"sign", {make_float(-0.0)}, "0", "negative zero"},
      {"sign", {ex("pi - 3")}, "1", "evaluated"},
      {"sign", {ex("x")}, "Unsupported(\"sign\")", "free symbol"},
      {"sign", {make_float(kNaN)}, "Type(\"sign() of this value\")", "nan float"},
      {"prod", {make_list({})}, "1", "empty"},
      {"prod", {make_list({make_int(2), make_int(3)})}, "6", "ints"},
      {"prod", {make_list({ex("x"), make_int(3), ex("x")})}, "3*x**2", "expressions"},
      {"prod", {make_int(3)}, "Type(\"object is not iterable\")", "not iterable"},
  });
  // The product of ints is an expression, not an int.
  PyResult six = sympy_call("prod", std::vector<PyValue>{make_list({make_int(2), make_int(3)})});
  ASSERT_TRUE(six.ok());
  EXPECT_TRUE(six.value().is(PyKind::Sym));
}

// A Poly stores its coefficients lowest degree first, in coeffs when they are rational and in
// sym_coeffs when one holds a symbol. So a*x + 1 has empty coeffs and the symbolic items 1 and a.
TEST(SymmodCallTest, PolyValues) {
  PyResult p = sympy_call("Poly", std::vector<PyValue>{ex("a*x + 1"), str("x")});
  ASSERT_TRUE(p.ok());
  ASSERT_TRUE(p.value().is(PyKind::Poly));
  const Poly& symbolic = value_poly(p.value());
  EXPECT_TRUE(symbolic.coeffs.empty());
  ASSERT_TRUE(symbolic.sym_coeffs);
  ASSERT_EQ(symbolic.sym_coeffs->items.size(), 2u);
  EXPECT_EQ(sym_display(symbolic.sym_coeffs->items[0]), "1");
  EXPECT_EQ(sym_display(symbolic.sym_coeffs->items[1]), "a");

  // A polynomial keeps its rational coefficients under a new generator, and
  // S and expand give the very same value back.
  PyValue px = poly_of("x**2 - 2");
  // The generator is replaced: x**2 - 2 becomes y**2 - 2 with the same coefficients, rather than a
  // constant polynomial in y.
  PyResult py = sympy_call("Poly", std::vector<PyValue>{px, str("y")});
  ASSERT_TRUE(py.ok());
  EXPECT_EQ(value_poly(py.value()).gen(), "y");
  EXPECT_EQ(value_poly(py.value()).coeffs, value_poly(px).coeffs);
  for (const char* name : {"S", "sympify", "expand"}) {
    PyResult same = sympy_call(name, std::vector<PyValue>{px});
    ASSERT_TRUE(same.ok()) << name;
    // Equal box pointers mean the same boxed object came back, which is stronger than an equal
    // printed text.
    EXPECT_EQ(same.value().box_ptr(), px.box_ptr()) << name;
  }
}

// Arguments after the expression are read left to right: a variable, then an optional number as
// its order. x**3*y**2 with x, 2.9, y uses order 2, giving 6*x*y**2 and then 12*x*y. A second
// number after an order stands where a variable must, so it is refused even when the derivative
// has already reached 0. Order 1000 of sin(x) is 250 full cycles of four, which is sin(x) again.
TEST(SymmodCallTest, Derivatives) {
  run({
      {"diff", {ex("x**3"), str("x"), make_int(2)}, "6*x", "second derivative"},
      {"diff", {ex("x**3"), ex("x"), make_int(0)}, "x**3", "order 0"},
      {"diff", {ex("x**2*y"), ex("x"), ex("y")}, "2*x", "two variables"},
      {"diff", {ex("x**3*y**2"), ex("x"), make_float(2.9), ex("y")}, "12*x*y", "float order truncated"},
      {"diff", {ex("x**3")}, "Type(\"diff() needs a variable\")", "no variable"},
      {"diff", {ex("x**3"), make_int(2)}, "Type(\"a variable is expected\")", "order in place of a variable"},
      {"diff", {}, "Type(\"sympy.diff() missing an argument\")", "missing"},
      {"diff", {ex("sin(x)"), ex("x"), make_int(1000)}, "sin(x)", "the largest order"},
      {"diff", {ex("1/x"), ex("x"), make_int(1001)}, "Unsupported(\"sympy.diff of an order above 1000\")",
       "order above the bound"},
      {"diff", {ex("sin(x)"), ex("x"), make_float(1.8446744073709552e19)},
       "Unsupported(\"sympy.diff of an order above 1000\")", "order 2**64 - 1 of a cycle"},
      {"diff", {ex("x**3*y"), ex("x"), make_float(1e300)}, "0", "huge order of a polynomial"},
      {"diff", {ex("exp(x)"), ex("x"), make_int(5000)}, "exp(x)", "huge order of a fixed point"},
      {"diff", {ex("x**2*y"), ex("x"), make_int(5000), make_int(2)}, "Type(\"a variable is expected\")",
       "variables read in turn"},
      {"diff", {ex("x*y"), ex("y"), ex("x"), make_int(5000), ex("y")}, "0", "several variables"},
      {"diff", {str("x"), ex("x"), make_int(5000)}, "Type(\"cannot use str as an expression\")",
       "expression error first"},
      {"diff", {ex("x**2"), ex("x"), make_int(-3)}, "x**2", "negative order is 0"},
  });
}

// limit reads a variable, a point and an optional direction. At 0 without a direction both sides
// of 1/x are unbounded, which gives zoo; at infinity the text in the direction's place has no
// effect. summation takes its limits as one sequence of a symbol, an int start and an infinite
// end; 1.0 is refused as a start although it is whole.
TEST(SymmodCallTest, IntegralsLimitsAndSums) {
  run({
      {"integrate", {ex("3*sin(2*x + 1)"), ex("x")}, "-3*cos(2*x + 1)/2", "integrate"},
      {"integrate", {str("x"), ex("x")}, "Type(\"cannot use str as an expression\")", "integrand not an expression"},
      {"limit", {ex("1/x")}, "Type(\"limit() needs a variable\")", "no variable"},
      {"limit", {ex("1/x"), make_int(1)}, "Type(\"a variable is expected\")", "bad variable"},
      {"limit", {ex("1/x"), ex("x")}, "Type(\"limit() needs a point\")", "no point"},
      {"limit", {ex("1/x"), ex("x"), make_int(0), make_int(1)}, "Type(\"limit() direction\")", "bad direction"},
      {"limit", {ex("1/x"), ex("x"), make_float(kNaN)}, "Type(\"cannot use float as an expression\")", "nan point"},
      {"limit", {ex("1/x"), ex("x"), make_int(0)}, "zoo", "the engine at a point"},
      {"limit", {ex("1/x"), ex("x"), make_float(kInf), str("ignored")}, "0", "the engine at infinity"},
      {"summation", {ex("1/n**2")}, "Type(\"summation() missing its limits\")", "no limits"},
      {"summation", {ex("1/n**2"), make_tuple({ex("n"), make_int(1), make_int(10)})},
       "Unsupported(\"summation other than up to infinity\")", "finite end"},
      {"summation", {ex("1/n**2"), make_list({ex("n"), make_int(1)})},
       "Unsupported(\"summation other than up to infinity\")", "two items"},
      {"summation", {ex("1/n**2"), make_tuple({ex("n"), make_float(1.0), make_float(kInf)})},
       "Unsupported(\"summation from a start that is not an int\")", "float start"},
      {"summation", {ex("1/n**2"), make_tuple({make_int(2), make_int(1), make_float(kInf)})},
       "Type(\"a variable is expected\")", "bad index"},
      {"summation", {ex("1/n**2"), make_int(3)}, "Type(\"object is not iterable\")", "limits not iterable"},
      {"summation", {ex("1/n**2"), make_tuple({ex("n"), make_int(1), make_float(kInf)})},
       "pi**2/6", "the engine answers"},
      {"summation", {}, "Type(\"summation() missing its limits\")", "nothing at all lacks the limits too"},
  });
}

// An unbounded side wins over a finite or undetermined one, and an undetermined side over a finite
// one. Two finite values must be plainly equal or plainly different: 1 + 1e-14 against 1 is not
// the same number but too close to call different, so it is refused, as are x and y, which have no
// numeric value.
TEST(SymmodCallTest, TwoSidedLimits) {
  const LimitOutcome zoo = LimitOutcome::complex_infinity();
  const LimitOutcome none = LimitOutcome::undetermined();
  auto at = [](const char* text) { return LimitOutcome::finite(value_sym(ex(text))); };
  struct TwoSided {
    // The right side comes first here and in the call, but the message names the left hand limit
    // first, so the pair 1 and -1 prints as left -1 and right 1.
    LimitOutcome right, left;
    const char* expected;
    const char* label;
  } cases[] = {
      {zoo, zoo, "zoo", "both unbounded"},
      {at("1"), zoo, "zoo", "one side unbounded beats a finite one"},
      {none, zoo, "zoo", "unbounded beats undetermined"},
      {at("1"), none, "Value(\"the limit does not exist or could not be determined\")", "undetermined"},
      {at("sqrt(2)/2"), at("sqrt(2)/2"), "sqrt(2)/2", "equal"},
      {at("1"), at("-1"),
       "Value(\"The limit does not exist since left hand limit = -1 and right hand limit = 1\")", "differ"},
      {at("x"), at("y"), "Unsupported(\"limit: one-sided values not decidably equal or different\")",
       "free symbols"},
      {at("100000000000001/100000000000000"), at("1"),
       "Unsupported(\"limit: one-sided values not decidably equal or different\")", "within the tolerance"},
  };
  for (const TwoSided& c : cases) EXPECT_EQ(show(combine_limit_sides(c.right, c.left)), c.expected) << c.label;
  // Quotes, backslashes and the newline are written as escapes, so the debug text stays on one
  // line.
  EXPECT_EQ(NotModelled{"a \"b\"\\\n"}.debug_text(), "NotModelled(\"a \\\"b\\\"\\\\\\n\")");
}

}  // namespace symmod_call_test
}  // namespace vq
