/*
 * Checks the methods that can be called on expression and polynomial values, and the helpers that
 * read their arguments and shape their results. Table rows go through run(), which calls a method
 * by name, compares the printed result or error, and makes sure the receiver is unchanged. Small
 * builders make the receivers from expression text or from coefficient lists. The test of huge
 * derivative orders also uses the shared work limit and lifts it again afterwards.
 */
#include "py/methods.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "symbolic/poly.h"
#include "py/text.h"
#include "symbolic/sym.h"
#include "symbolic/symcalc/args.h"
#include "symbolic/symparse.h"
#include "test_values.h"

namespace vq {
namespace py_methods_sym_test {

using testval::plain::show;
using namespace testval;

// Parses with x, y and a as the known names. A text that fails to parse is reported here, and nan
// takes its place so that the rest of the table can still be built and run.
PyValue ex(const char* text) {
  static const std::vector<std::string> names = {"x", "y", "a"};
  SymTextResult r = parse_expression_text(text, names);
  EXPECT_TRUE(r.ok()) << text;
  return sym_expr_value(r.ok() ? r.value() : sym_nan());
}

// Entry k is the coefficient of x**k, so {4, -6, 0, 2} means 2*x**3 - 6*x + 4, and an empty list
// is the zero polynomial.
Poly rational_poly(std::vector<int64_t> ascending) {
  std::vector<Rational> cs(ascending.begin(), ascending.end());
  return poly_from_coeffs(poly_generator("x"), std::move(cs));
}
PyValue poly(std::vector<int64_t> ascending) { return poly_value(rational_poly(std::move(ascending))); }
// The constant polynomial 10**400 in x.
PyValue huge_constant_poly() {
  std::vector<Rational> cs{Rational(BigInt::pow(BigInt(10), 400))};
  return poly_value(poly_from_coeffs(poly_generator("x"), std::move(cs)));
}

// A polynomial in x whose coefficients are not all rational: 1 + a*x.
PyValue symbolic_poly() {
  Poly p;
  p.generator = poly_generator("x");
  // The symbolic list uses the same ascending order as the rational one, so 1 comes before a. The
  // rational list is left empty.
  p.sym_coeffs = make_rc<SymList>();
  p.sym_coeffs->items = {sym_int(1), sym_symbol("a")};
  return poly_value(std::move(p));
}

// One call: the receiver, the method name, the arguments, and the printed result or error
// expected.
struct Case {
  PyValue receiver;
  const char* name;
  std::vector<PyValue> args;
  const char* expected;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The text is taken before the call, because it is the only record of the receiver to compare
    // with afterwards.
    std::string before = py_repr(c.receiver);
    EXPECT_EQ(show(call_method(c.receiver, c.name, c.args)), c.expected) << before << "." << c.name;
    EXPECT_EQ(py_repr(c.receiver), before) << "receiver changed by ." << c.name;
  }
}

// has() is true if one of its arguments occurs, but it wants expressions: the str "x" finds
// nothing. It also looks for whole terms, so x + y is not found inside x + y + 1. In diff() a
// number after a variable is the order, cut to an integer, so 2.9 differentiates twice; zero or a
// negative order changes nothing.
TEST(ExpressionMethods, Table) {
  // subs() turns floats into exact numbers: x + y with 1 and 2.5 gives 7/2, and 0.1 shows its full
  // binary fraction. When x is listed twice, the first pair takes effect and 2*y has no x left for
  // the second. Arguments after the pair are ignored.
  run({
      {ex("x**2 + 1"), "has", {ex("x")}, "True"},
      {ex("x**2 + 1"), "has", {s("x")}, "False"},
      {ex("x**2 + 1"), "has", {i(2), ex("y"), ex("x**2")}, "True"},
      {ex("x**2 + 1"), "has", {ex("y")}, "False"},
      {ex("x**2 + 1"), "has", {}, "False"},
      {ex("x + y + 1"), "has", {ex("x + y")}, "False"},
      {ex("x + y"), "subs", {dict({{ex("x"), i(1)}, {s("y"), f(2.5)}})}, "7/2"},
      {ex("x + y"), "subs", {dict({{ex("x"), ex("y")}, {ex("x"), i(5)}})}, "2*y"},
      {ex("x**2"), "subs", {ex("x"), i(3), i(99)}, "9"},
      {ex("x**2"), "subs", {s("x"), ex("y + 1")}, "(y + 1)**2"},
      {ex("x*y"), "subs", {ex("x"), f(0.5)}, "y/2"},
      {ex("x"), "subs", {ex("x"), f(0.1)}, "3602879701896397/36028797018963968"},
      {ex("x"), "subs", {dict({})}, "x"},
      {ex("x"), "subs", {}, "Type(\".subs() missing an argument\")"},
      {ex("x"), "subs", {s("x")}, "Type(\"subs() arguments\")"},
      {ex("x"), "subs", {dict({{i(1), i(2)}})}, "Type(\"a variable is expected\")"},
      {ex("x"), "subs", {dict({{ex("x"), s("a")}})}, "Type(\"cannot use str as an expression\")"},
      {ex("x"), "subs", {ex("2*x"), i(1)}, "Type(\"a variable is expected\")"},
      {ex("x**3"), "diff", {ex("x")}, "3*x**2"},
      {ex("x**3"), "diff", {ex("x"), i(2)}, "6*x"},
      {ex("x**3"), "diff", {s("x"), f(2.9)}, "6*x"},
      {ex("x**3"), "diff", {ex("x"), i(0)}, "x**3"},
      {ex("x**3"), "diff", {ex("x"), i(-4)}, "x**3"},
      {ex("x**2*y"), "diff", {ex("x"), ex("y")}, "2*x"},
      {ex("x**3*y**2"), "diff", {ex("x"), i(2), ex("y")}, "12*x*y"},
      {ex("x**3"), "diff", {}, "Type(\"diff() needs a variable\")"},
      {ex("x**3"), "diff", {i(2)}, "Type(\"a variable is expected\")"},
      {ex("(x + 1)**2"), "expand", {}, "x**2 + 2*x + 1"},
      {ex("(x + 1)**2"), "as_expr", {}, "(x + 1)**2"},
      {ex("x"), "factor", {}, "Unsupported(\"expression method .factor\")"},
      {ex("x"), "degree", {}, "Unsupported(\"expression method .degree\")"},
  });
}

TEST(ExpressionMethods, HugeDerivativeOrdersEnd) {
  // exp(x) is its own derivative and x**3 reaches 0: neither runs 10**300 rounds.
  run({
      {ex("exp(x)"), "diff", {ex("x"), f(1e300)}, "exp(x)"},
      {ex("x**3"), "diff", {ex("x"), f(1e300)}, "0"},
  });
  // sin(x) cycles; the work budget stops it.
  uint64_t start = work_steps_taken();
  // The limit is a total since counting began, so the steps already taken have to be added to
  // allow 1000 more.
  set_work_limit(start + 1000);
  EXPECT_EQ(show(call_method(ex("sin(x)"), "diff", std::vector<PyValue>{ex("x"), f(1e300)})),
            "Unsupported(\"work limit\")");
  // The limit outlives the call, so it must be lifted or later tests would run on what is left of
  // this budget. The mark that it was reached can still be read afterwards.
  set_work_limit(kNoWorkLimit);
  EXPECT_TRUE(take_work_limit_reached());
}

// all_coeffs lists the highest power first, the reverse of how the polynomials are built here, and
// the zero polynomial gives [0] with degree -inf. eval stays exact at a rational point, so 1/2
// gives 5/4, and turns to floats when the point is a float.
TEST(PolynomialMethods, Table) {
  // In the sqf_list row, 2*x**3 - 6*x + 4 is 2*(x + 2)*(x - 1)**2: the leading 2 is returned
  // apart, and each factor is monic and paired with its multiplicity. sqf_part drops the
  // multiplicities, leaving (x - 1)*(x + 2) = x**2 + x - 2.
  run({
      {poly({1, 0, 1}), "degree", {}, "2"},
      {poly({}), "degree", {}, "-inf"},
      {poly({1, 0, 1}), "all_coeffs", {}, "[1, 0, 1]"},
      {poly({3, -1, 0, 2}), "all_coeffs", {}, "[2, 0, -1, 3]"},
      {poly({}), "all_coeffs", {}, "[0]"},
      {poly({1, 0, 1}), "as_expr", {}, "x**2 + 1"},
      {poly({1, 0, 1}), "diff", {}, "Poly(2*x, x, domain='QQ')"},
      {poly({1, 0, 1}), "integrate", {}, "Poly(x**3/3 + x, x, domain='QQ')"},
      {poly({4, 0, 2}), "monic", {}, "Poly(x**2 + 2, x, domain='QQ')"},
      // (x - 1)**2 * (x + 2) = x**3 - 3*x + 2
      {poly({2, -3, 0, 1}), "sqf_part", {}, "Poly(x**2 + x - 2, x, domain='QQ')"},
      {poly({4, -6, 0, 2}), "sqf_list", {},
       "(2, [(Poly(x + 2, x, domain='QQ'), 1), (Poly(x - 1, x, domain='QQ'), 2)])"},
      {poly({1, 0, 1}), "eval", {i(2)}, "5"},
      {poly({1, 0, 1}), "eval", {frac(1, 2)}, "5/4"},
      {poly({1, 0, 1}), "eval", {ex("3")}, "10"},
      {poly({1, 0, 1}), "eval", {f(2.0)}, "5.0"},
      {poly({1, 0, 1}), "eval", {f(0.1)}, "1.01"},
      {poly({}), "eval", {f(3.0)}, "0.0"},
      // A coefficient beyond the double range has no double value.
      {huge_constant_poly(), "eval", {f(0.0)}, "nan"},
      {poly({1, 0, 1}), "eval", {s("a")}, "Type(\"a number is required\")"},
      {poly({1, 0, 1}), "eval", {ex("y")}, "Type(\"Cannot convert expression to float\")"},
      {poly({1, 0, 1}), "eval", {}, "Type(\"eval() needs a point\")"},
      {poly({1, 0, 1}), "roots", {}, "Unsupported(\"polynomial method .roots\")"},
  });
}

// With a symbol among the coefficients the reading methods still work, while diff and eval are
// refused by name. The unneeded argument of all_coeffs is ignored.
TEST(PolynomialMethods, SymbolicCoefficients) {
  run({
      {symbolic_poly(), "degree", {}, "1"},
      {symbolic_poly(), "as_expr", {}, "a*x + 1"},
      {symbolic_poly(), "all_coeffs", {i(5)}, "[a, 1]"},
      {symbolic_poly(), "diff", {}, "Unsupported(\"method .diff of a polynomial with irrational coefficients\")"},
      {symbolic_poly(), "eval", {i(1)}, "Unsupported(\"method .eval of a polynomial with irrational coefficients\")"},
  });
}

TEST(SymbolicArguments, ReadingAndResults) {
  EXPECT_EQ(show(first_argument("diff", {})), "Type(\"sympy.diff() missing an argument\")");
  EXPECT_EQ(show(first_argument("N", std::vector<PyValue>{i(4), i(5)})), "4");
  // An expression is not converted on the fly, even when it has the form of a polynomial.
  auto refused = expect_poly(ex("x**2"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().debug_text(), "Type(\"a polynomial is expected\")");
  auto p = expect_poly(poly({1, 2}));
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->gen(), "x");
  EXPECT_EQ(p->coeffs.size(), 2u);

  // The default is a symbol of the expression, here x although the text names y first. An
  // expression without symbols falls back to x.
  EXPECT_EQ(default_variable(value_sym(ex("y*x + 1"))), "x");
  EXPECT_EQ(default_variable(value_sym(ex("sin(a) + 2"))), "a");
  EXPECT_EQ(default_variable(sym_int(5)), "x");

  // Texts are taken as they are, even the empty one, and a plain symbol gives its name. The value
  // -x is not a variable and ends the reading, so the last entry is not reached.
  std::vector<PyValue> names = {s(""), ex("y"), ex("-x"), s("never read")};
  size_t cursor = 0;
  std::vector<std::string> read;
  while (auto next = variable_names_next(names, &cursor)) {
    if (!next->ok()) {
      EXPECT_EQ(next->error().debug_text(), "Type(\"a variable is expected\")");
      break;
    }
    read.push_back(next->value());
  }
  EXPECT_EQ(read, (std::vector<std::string>{"", "y"}));
  // The cursor has also moved past the refused entry: two names read plus one refusal make 3.
  EXPECT_EQ(cursor, 3u);

  // The constant factor 2 is held outside the factor list, so the converted list shows just the
  // two monic factors with their multiplicities.
  SqfList sqf = poly_sqf_list(rational_poly({4, -6, 0, 2}));
  EXPECT_EQ(py_repr(sqf_factors_to_expr_values(sqf.factors)), "[(x + 2, 1), (x - 1, 2)]");
  EXPECT_EQ(py_repr(sqf_factors_to_expr_values({})), "[]");
}

}  // namespace py_methods_sym_test
}  // namespace vq
