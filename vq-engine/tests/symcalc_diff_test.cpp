/*
 * Checks symbolic differentiation at two levels: sym_diff takes an expression and the name of a
 * variable, while sympy_diff takes a list of Python values in which variables and orders follow
 * the expression. Inputs are parsed from text by read or put together with the symtest builders.
 * Results are compared as printed text, or through dump where the stored order of elements
 * matters. At the Python level a failure is turned into its debug text, so one comparison serves
 * both values and errors.
 */
#include "symbolic/symcalc/diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sym_test_util.h"
#include "symbolic/symparse.h"
#include "symbolic/symprint.h"

namespace vq {
namespace symcalc_diff_test {

using symtest::ap;
using symtest::dump;
using symtest::num;
using symtest::pw;
using symtest::sym;

// A text that does not parse is recorded as a failure and yields nan, so the remaining rows still
// run. EXPECT_TRUE is used because the fatal ASSERT macros need a function that returns void.
SymExpr read(const char* text) {
  static const std::vector<std::string> names = {"x", "y", "x1"};
  SymTextResult r = parse_expression_text(text, names);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? r.value() : sym_nan();
}

// The chain rule and the canonical form work together here: log(2*x) gives 2/(2*x), which must
// come out as 1/x. The printed order of terms is part of what each row fixes.
TEST(SymDiffTest, PrintedDerivatives) {
  struct Case {
    SymExpr e;
    const char* v;
    const char* expected;
  } cases[] = {
      {pw(sym("x"), sym("x")), "x", "(log(x) + 1)*x**x"},
      {pw(num(3), sym("x")), "x", "3**x*log(3)"},
      {read("tan(x)"), "x", "tan(x)**2 + 1"},
      {ap(SymFunc::Abs, sym("x")), "x", "x/Abs(x)"},
      {read("log(2*x)"), "x", "1/x"},
      {read("sin(x**2)"), "x", "2*x*cos(x**2)"},
      {read("x**2"), "x", "2*x"},
      {read("1/x"), "x", "-1/x**2"},
      {read("exp(2*x)"), "x", "2*exp(2*x)"},
      {read("sin(x)"), "x", "cos(x)"},
      {read("cos(x)"), "x", "-sin(x)"},
      {read("log(x)"), "x", "1/x"},
      {ap(SymFunc::Cosh, sym("x")), "x", "sinh(x)"},
      {ap(SymFunc::Sinh, sym("x")), "x", "cosh(x)"},
      {ap(SymFunc::Tanh, sym("x")), "x", "-tanh(x)**2 + 1"},
      {read("asin(x)"), "x", "1/sqrt(-x**2 + 1)"},
      {read("acos(x)"), "x", "-1/sqrt(-x**2 + 1)"},
      {read("atan(x)"), "x", "1/(x**2 + 1)"},
      {ap(SymFunc::Sec, sym("x")), "x", "tan(x)*sec(x)"},
      {ap(SymFunc::Csc, sym("x")), "x", "-csc(x)*cot(x)"},
      {ap(SymFunc::Cot, sym("x")), "x", "-cot(x)**2 - 1"},
      {read("3*x*y"), "x", "3*y"},
      {read("x**3 + 2*x + 7"), "x", "3*x**2 + 2"},
      {read("sin(x)*cos(x)"), "x", "-sin(x)**2 + cos(x)**2"},
      {read("sqrt(x)"), "x", "1/(2*sqrt(x))"},
      {read("x*y**2 + y"), "y", "2*x*y + 1"},
      {pw(sym_e(), sym("x")), "x", "exp(x)"},
  };
  for (const Case& c : cases) EXPECT_EQ(sym_display(sym_diff(c.e, c.v)), c.expected) << dump(c.e);
}

TEST(SymDiffTest, StoredFormOfGeneralPowers) {
  // x**y in x: the symbol sorts before the power in the stored product.
  EXPECT_EQ(dump(sym_diff(pw(sym("x"), sym("y")), "x")), "Mul[y, Pow[x, Add[-1, y]]]");
  // acos is exactly the negation of the asin derivative.
  EXPECT_TRUE(sym_eq(sym_diff(read("acos(x)"), "x"), sym_neg(sym_diff(read("asin(x)"), "x"))));
}

TEST(SymDiffTest, ConstantsAndOtherSymbolsGiveZero) {
  const SymExpr cases[] = {num(7, 3), sym_pi(),          sym_e(),           sym("y"), sym("x1"),
                           read("sin(y)**y + y*pi"), ap(SymFunc::Abs, sym("y")), pw(sym("y"), sym("y"))};
  for (const SymExpr& e : cases) {
    SymExpr d = sym_diff(e, "x");
    EXPECT_TRUE(d.is(SymTag::Number) && d.num().is_zero()) << dump(e) << " -> " << dump(d);
  }
  EXPECT_EQ(dump(sym_diff(sym("x"), "x")), "1");
  EXPECT_EQ(dump(sym_diff(sym("x1"), "x1")), "1");
  // These two contain no x either, yet their derivative is nan and not 0.
  EXPECT_EQ(dump(sym_diff(sym_zoo(), "x")), "nan");
  EXPECT_EQ(dump(sym_diff(sym_nan(), "x")), "nan");
}

TEST(SympyDiffTest, ArgumentErrors) {
  auto text = [](std::vector<PyValue> args) {
    PyResult r = sympy_diff(args);
    return r.ok() ? sym_display(value_sym(*r)) : r.error().debug_text();
  };
  const PyValue cube = sym_expr_value(read("x**3*y"));
  EXPECT_EQ(text({}), "Type(\"sympy.diff() missing an argument\")");
  EXPECT_EQ(text({make_str("x")}), "Type(\"cannot use str as an expression\")");
  EXPECT_EQ(text({make_float(1.5)}), "Type(\"diff() needs a variable\")");
  EXPECT_EQ(text({cube, make_bool(true)}), "Type(\"a variable is expected\")");
  // The order after a variable is consumed only when it is an int or a float.
  EXPECT_EQ(text({cube, make_str("x"), make_int(2), make_str("y")}), "6*x");
  // Naming y twice differentiates twice: x**3*y becomes x**3, then 0.
  EXPECT_EQ(text({cube, make_str("y"), make_str("y")}), "0");
  // True is not taken as order 1: it is read as the next variable and refused.
  EXPECT_EQ(text({cube, make_str("x"), make_bool(true)}), "Type(\"a variable is expected\")");
  EXPECT_EQ(text({make_int(5), make_str("x")}), "0");
}

TEST(SympyDiffTest, OrdersAtAndBeyondTheBound) {
  struct Case {
    const char* e;
    PyValue order;
    const char* expected;
    const char* label;
  };
  // A null expected text asks for success alone: the 1000th derivative of 1/x is 1000!/x**1001,
  // whose coefficient runs to thousands of digits. Past 1000 the answer depends on the derivatives
  // settling: x**3*y is 0 from the fourth on and exp(x) repeats itself at once, but sin(x) comes
  // back after four steps and is refused.
  const Case cases[] = {
      {"1/x", make_int(1000), nullptr, "the largest order of a growing derivative"},
      {"1/x", make_int(1001), "Unsupported(\"sympy.diff of an order above 1000\")", "one round past the bound"},
      {"sin(x)", make_float(1.8446744073709552e19), "Unsupported(\"sympy.diff of an order above 1000\")",
       "a cycle of four is not stationary"},
      {"exp(x)", make_int(5000), "exp(x)", "a fixed point settles"},
      {"x**3*y", make_float(1e300), "0", "a polynomial reaches 0"},
  };
  for (const Case& c : cases) {
    PyResult r = sympy_diff(std::vector<PyValue>{sym_expr_value(read(c.e)), make_str("x"), c.order});
    if (!c.expected) {
      EXPECT_TRUE(r.ok()) << c.label;
      continue;
    }
    EXPECT_EQ(r.ok() ? sym_display(value_sym(*r)) : r.error().debug_text(), c.expected) << c.label;
  }
}

}  // namespace symcalc_diff_test
}  // namespace vq
