/*
 * Checks symbolic integration: sympy_integrate takes an expression and a list of arguments, each a
 * variable for an antiderivative or a tuple of variable, lower and upper bound for a definite
 * integral, and applies them in turn. Results and refusals are compared through show as one text.
 * integrate_coeffs, which works on a list of coefficients, is tested apart at the end.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "py/text.h"
#include "symbolic/symmod/integrate.h"
#include "symbolic/symparse.h"
#include "symbolic/symprint.h"
#include "test_values.h"

namespace vq {
namespace symmod_integrate_test {

SymExpr read(const char* text) {
  static const std::vector<std::string> names = {"x", "y", "a", "b"};
  SymTextResult r = parse_expression_text(text, names);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? r.value() : sym_nan();
}
PyValue ex(const char* text) { return sym_expr_value(read(text)); }

using testval::plain::show;

struct Case {
  const char* integrand;
  std::vector<PyValue> args;
  const char* expected;
  const char* label;
};

// No constant of integration is added, so (x + 1)**2 gives x**3/3 + x**2 + x and not (x + 1)**3/3,
// which differs by 1/3. With two variables the second integrates the first result: x*y gives
// x**2*y/2, then x**2*y**2/4.
TEST(SymmodIntegrateTest, Antiderivatives) {
  const Case cases[] = {
      {"3*sin(2*x + 1)", {ex("x")}, "-3*cos(2*x + 1)/2", "sine of a linear argument"},
      {"x**2", {make_str("x")}, "x**3/3", "power"},
      {"a*x + 1", {ex("x")}, "a*x**2/2 + x", "symbolic coefficient"},
      {"exp(-x)", {ex("x")}, "-exp(-x)", "exponential"},
      {"y*cos(x)", {ex("x")}, "y*sin(x)", "constant factor"},
      {"0", {ex("x")}, "0", "zero"},
      {"5", {ex("x")}, "5*x", "constant"},
      {"(x + 1)**2", {ex("x")}, "x**3/3 + x**2 + x", "expanded first"},
      {"sin(x)*2", {ex("x")}, "-2*cos(x)", "numeric factor"},
      {"cos(3*x)", {ex("x")}, "sin(3*x)/3", "cosine"},
      {"sin(x*y)", {ex("x")}, "-cos(x*y)/y", "slope that is a symbol"},
      {"exp(2)", {ex("x")}, "x*exp(2)", "exp of a constant"},
      {"x + cos(x) + x**2", {ex("x")}, "x**3/3 + x**2/2 + sin(x)", "mixed terms"},
      {"x*y", {ex("x"), ex("y")}, "x**2*y**2/4", "two variables in turn"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(sympy_integrate(read(c.integrand), c.args)), c.expected) << c.label;
  // A power of E counts as exp of its exponent.
  SymExpr e_power = sym_pow(sym_e(), read("2*x"));
  EXPECT_EQ(show(sympy_integrate(e_power, std::vector<PyValue>{ex("x")})), "exp(2*x)/2");
}

// The antiderivative is taken at the upper bound minus the lower: x from 0.5 to 1 is 1/2 - 1/8 =
// 3/8, exact since 0.5 is read as 1/2. A later argument works on what is left, so x*y over x from
// 0 to 1 leaves y/2, and y then gives y**2/4.
TEST(SymmodIntegrateTest, DefiniteIntegrals) {
  const Case cases[] = {
      {"x", {make_tuple({ex("x"), make_int(0), make_int(2)})}, "2", "x over 0..2"},
      {"x", {make_tuple({ex("x"), ex("a"), ex("b")})}, "-a**2/2 + b**2/2", "symbolic bounds"},
      {"1", {make_tuple({ex("x"), make_int(0), make_int(1)}), make_tuple({ex("y"), make_int(0), make_int(2)})}, "2",
       "area"},
      {"cos(x)", {make_tuple({ex("x"), make_int(0), ex("pi/2")})}, "1", "cosine over a quarter turn"},
      {"x", {make_tuple({ex("x"), make_float(0.5), make_int(1)})}, "3/8", "float bound by its exact value"},
      {"x*y", {make_tuple({ex("x"), make_int(0), make_int(1)}), ex("y")}, "y**2/4", "definite, then indefinite"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(sympy_integrate(read(c.integrand), c.args)), c.expected) << c.label;
}

// Bounds must come as a tuple of three; a shorter tuple or a list is taken for a variable and
// refused. An unusable bound is reported ahead of an integrand that cannot be integrated, which is
// why log(x) with a str as its lower bound gives the Type error.
TEST(SymmodIntegrateTest, Refusals) {
  const double inf = std::numeric_limits<double>::infinity();
  const char* non_polynomial = "Unsupported(\"integrate of a non-polynomial\")";
  const Case cases[] = {
      {"x**-1", {ex("x")}, non_polynomial, "negative power"},
      {"x*sin(x)", {ex("x")}, non_polynomial, "product with the variable"},
      {"sin(x)**2", {ex("x")}, non_polynomial, "power of a function"},
      {"sin(x**2)", {ex("x")}, non_polynomial, "non-linear argument"},
      {"log(x)", {ex("x")}, non_polynomial, "other function"},
      {"exp(x)*cos(x)", {ex("x")}, non_polynomial, "two functions"},
      {"sqrt(x)", {ex("x")}, non_polynomial, "fractional power"},
      {"x", {}, "Unsupported(\"integrate without a variable\")", "no variable"},
      {"x", {make_tuple({ex("x"), make_int(1)})}, "Type(\"a variable is expected\")", "tuple of two"},
      {"x", {make_int(2)}, "Type(\"a variable is expected\")", "number as a variable"},
      {"x", {make_list({ex("x"), make_int(0), make_int(1)})}, "Type(\"a variable is expected\")", "list of three"},
      {"x", {make_tuple({ex("x"), make_int(0), make_float(inf)})}, "Type(\"cannot use float as an expression\")",
       "infinite bound"},
      {"log(x)", {make_tuple({ex("x"), make_str("0"), make_int(1)})}, "Type(\"cannot use str as an expression\")",
       "bounds read before integrating"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(sympy_integrate(read(c.integrand), c.args)), c.expected) << c.label;
}

// Coefficients run from the constant term up: pi, 0, 3*y stand for pi + 3*y*x**2, whose integral
// is pi*x + y*x**3 because the 3 cancels the division by 3. An empty list is the zero polynomial.
TEST(SymmodIntegrateTest, CoefficientLists) {
  EXPECT_EQ(sym_display(integrate_coeffs({}, "x")), "0");
  EXPECT_EQ(sym_display(integrate_coeffs({read("pi"), read("0"), read("3*y")}, "x")), "y*x**3 + pi*x");
}

}  // namespace symmod_integrate_test
}  // namespace vq
