/*
 * Checks how Python-level values mix with symbolic expressions and rational polynomials:
 * operators, conversion to expressions, coefficient extraction and substitution. Operator rows
 * pass through binary, which calls vq::sym_binary_op, and then through show, which flattens a
 * value or an error into one string. Since that string also carries the kind, a row pins down
 * whether a result stayed a polynomial or became an expression, not just its value. The tests
 * share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "py/arith.h"
#include "py/text.h"
#include "symbolic/pysym/subs.h"
#include "symbolic/pysym/bridge.h"
#include "symbolic/symprint.h"
#include "sym_test_util.h"
#include "test_values.h"

namespace pysym_bridge_test {

using namespace vq::symtest;
using vq::PyKind;
using vq::PyResult;
using vq::PyValue;
using vq::SymExpr;
using vq::SymFunc;

using vq::testval::f;
using vq::testval::frac;
using vq::testval::i;
PyValue ex(SymExpr e) { return vq::sym_expr_value(std::move(e)); }

// Coefficients run from the constant term upwards: poly("x", {1, 0, 1}) is x**2 + 1, and {0, 2, 1}
// is x**2 + 2*x.
vq::Poly poly(const char* gen, std::vector<int64_t> coeffs) {
  std::vector<vq::Rational> cs(coeffs.begin(), coeffs.end());
  return vq::poly_from_coeffs(vq::poly_generator(gen), std::move(cs));
}
PyValue pv(const char* gen, std::vector<int64_t> coeffs) { return vq::poly_value(poly(gen, std::move(coeffs))); }

// What a user sees: the value's kind and repr, or the error.
std::string show(const PyResult& r) {
  if (!r.ok()) return r.error().debug_text();
  // The repr of an expression is bare text, so without the prefix the expression 2 and the integer
  // 2 would compare equal here.
  if (r->is(PyKind::Sym)) return "Expr " + vq::py_repr(*r);
  return vq::py_repr(*r);
}

// "nothing" marks a missing list and stays distinct from "[]", an empty one. Entries keep the
// order of the list, constant term first.
std::string show_list(const std::optional<std::vector<SymExpr>>& l) {
  if (!l) return "nothing";
  std::string s = "[";
  for (size_t k = 0; k < l->size(); ++k) s += (k ? ", " : "") + vq::sym_display((*l)[k]);
  return s + "]";
}

// An empty optional means the symbolic rule does not apply at all, as for 1 + 2. It is turned into
// its own "declined" error so that a row can tell it from a TypeError raised by the rule itself.
PyResult binary(const PyValue& a, const char* op, const PyValue& b) {
  std::optional<PyResult> r = vq::sym_binary_op(a, b, op);
  if (!r) return vq::py_other_error("declined");
  return std::move(*r);
}

// The label appears only in failure messages; want is compared with the complete output of show,
// prefix included.
struct OpCase {
  const char* label;
  PyValue a;
  const char* op;
  PyValue b;
  const char* want;
};

void run(const std::vector<OpCase>& cases) {
  for (const OpCase& c : cases) EXPECT_EQ(show(binary(c.a, c.op, c.b)), c.want) << c.label;
}

TEST(PysymBridge, ExpressionOperators) {
  const PyValue x = ex(sym("x"));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Division by zero gives zoo whatever the numerator, 0 / 0 included, and whether the zero is an
  // int, a float or a bool. The denominator expected for 0.1 is 2**55, from the double's binary
  // form; nan has no such fraction and is refused.
  run({
      {"x + 1", x, "+", i(1), "Expr x + 1"},
      {"1 - x", i(1), "-", x, "Expr -x + 1"},
      {"x * x", x, "*", x, "Expr x**2"},
      {"x ** 0.5 is a root", x, "**", f(0.5), "Expr sqrt(x)"},
      {"Fraction times x", frac(2, 3), "*", x, "Expr 2*x/3"},
      {"x / 0", x, "/", i(0), "Expr zoo"},
      {"0 / 0", ex(num(0)), "/", i(0), "Expr zoo"},
      {"x / 0.0", x, "/", f(0.0), "Expr zoo"},
      {"x / False", x, "/", vq::make_bool(false), "Expr zoo"},
      // A float enters by its exact binary value, never its decimal text.
      {"x + 0.1", x, "+", f(0.1), "Expr x + 3602879701896397/36028797018963968"},
      {"x + nan", x, "+", f(nan), "Type(\"unsupported operand for +\")"},
      {"x * str", x, "*", vq::make_str("a"), "Type(\"unsupported operand for *\")"},
      {"x + [1]", x, "+", vq::make_list({i(1)}), "Type(\"unsupported operand for +\")"},
      {"x + complex", x, "+", vq::make_complex(1, 1), "Type(\"unsupported operand for +\")"},
      {"two numbers decline", i(1), "+", i(2), "Other(\"declined\")"},
  });
  // The runtime's own operators reach the same rule.
  EXPECT_EQ(show(vq::py_mul(i(3), x)), "Expr 3*x");
  EXPECT_EQ(show(vq::py_pow(x, i(2))), "Expr x**2");
}

TEST(PysymBridge, PolynomialOperators) {
  const PyValue p = pv("x", {1, 0, 1});
  const PyValue x = ex(sym("x"));
  // The result stays a Poly while the other operand is a rational number or a polynomial in the
  // same variable: p + 0.5 turns the constant 1 into 3/2. Division gives an expression even for p
  // / 2. Powers of x are still expanded at 512 but not at 513, where the power is kept unexpanded
  // as an expression.
  run({
      {"p + 1", p, "+", i(1), "Poly(x**2 + 2, x, domain='QQ')"},
      {"2 * p", i(2), "*", p, "Poly(2*x**2 + 2, x, domain='QQ')"},
      {"p - x", p, "-", x, "Poly(x**2 - x + 1, x, domain='QQ')"},
      {"p * p", p, "*", p, "Poly(x**4 + 2*x**2 + 1, x, domain='QQ')"},
      {"p + 0.5", p, "+", f(0.5), "Poly(x**2 + 3/2, x, domain='QQ')"},
      {"p ** 3", p, "**", i(3), "Poly(x**6 + 3*x**4 + 3*x**2 + 1, x, domain='QQ')"},
      {"p ** 0", p, "**", i(0), "Poly(1, x, domain='QQ')"},
      {"p + y", p, "+", ex(sym("y")), "Expr x**2 + y + 1"},
      {"p * sin(x)", p, "*", ex(ap(SymFunc::Sin, sym("x"))), "Expr (x**2 + 1)*sin(x)"},
      {"p ** 513", p, "**", i(513), "Expr (x**2 + 1)**513"},
      {"x ** 512 stays a polynomial", pv("x", {0, 1}), "**", i(512), "Poly(x**512, x, domain='QQ')"},
      {"x ** 513 does not", pv("x", {0, 1}), "**", i(513), "Expr x**513"},
      {"p ** -1", p, "**", i(-1), "Expr 1/(x**2 + 1)"},
      {"p ** (1/2)", p, "**", frac(1, 2), "Expr sqrt(x**2 + 1)"},
      {"2 ** p", i(2), "**", p, "Expr 2**(x**2 + 1)"},
      {"p / 2", p, "/", i(2), "Expr x**2/2 + 1/2"},
      {"p + [1]", p, "+", vq::make_list({i(1)}), "Type(\"cannot use list as an expression\")"},
      {"p + None", p, "+", vq::make_none(), "Type(\"cannot use NoneType as an expression\")"},
      // Different variables: the coefficient lists do not line up.
      {"Poly(x+1, x) + Poly(y, y)", pv("x", {1, 1}), "+", pv("y", {0, 1}), "Expr x + y + 1"},
      {"Poly(x, x) * Poly(y, y)", pv("x", {0, 1}), "*", pv("y", {0, 1}), "Expr x*y"},
  });
}

TEST(PysymBridge, PolynomialWithSymbolicCoefficientsIsNotZero) {
  // Poly(a*x + 1, x): its rational list is empty, its coefficients symbolic.
  vq::Poly p;
  p.generator = vq::poly_generator("x");
  p.sym_coeffs = vq::make_rc<vq::SymList>();
  // Constant term first here too, so {1, a} stands for a*x + 1. Code that looked only at the empty
  // rational list would take this for zero and answer 1 for the first row instead of a*x + 2.
  p.sym_coeffs->items = {num(1), sym("a")};
  const PyValue v = vq::poly_value(std::move(p));
  run({
      {"+ 1", v, "+", i(1), "Expr a*x + 2"},
      {"* 2", v, "*", i(2), "Expr 2*a*x + 2"},
      {"** 2", v, "**", i(2), "Expr (a*x + 1)**2"},
  });
}

TEST(PysymBridge, ValuesAsExpressions) {
  struct Row {
    const char* label;
    PyValue v;
    const char* want;
  };
  // The big integer is 2**70, which does not fit in 64 bits, so the conversion has to keep
  // arbitrary size. Infinity has no exact fraction and is refused under its type name, float,
  // although finite floats are accepted.
  const std::vector<Row> rows = {
      {"0.1 exactly", f(0.1), "3602879701896397/36028797018963968"},
      {"True", vq::make_bool(true), "1"},
      {"big int", vq::make_integer(vq::BigInt::pow2(70)), "1180591620717411303424"},
      {"Poly", pv("t", {0, 2, 1}), "t**2 + 2*t"},
      {"str", vq::make_str("x"), "Type(\"cannot use str as an expression\")"},
      {"mpf-free complex", vq::make_complex(0, 1), "Type(\"cannot use complex as an expression\")"},
      {"inf", f(std::numeric_limits<double>::infinity()), "Type(\"cannot use float as an expression\")"},
  };
  for (const Row& r : rows) {
    vq::PyResultOf<SymExpr> e = vq::value_to_sym_expr(r.v);
    EXPECT_EQ(e.ok() ? vq::sym_display(*e) : e.error().debug_text(), r.want) << r.label;
  }
  std::vector<PyValue> vs = vq::sym_vec_to_values({sym("a"), num(2)});
  // Fatal on purpose: the next check indexes both elements.
  ASSERT_EQ(vs.size(), 2u);
  EXPECT_EQ(vq::py_repr(vs[0]) + " " + vq::py_repr(vs[1]), "a 2");
}

TEST(PysymBridge, CoefficientLists) {
  const SymExpr x = sym("x");
  const SymExpr y = sym("y");
  struct Row {
    const char* label;
    SymExpr e;
    const char* coeffs;
    const char* rational;
  };
  // The two columns differ in strictness. For x*y + 3 the coefficient list is [3, y], since
  // coefficients may hold other symbols, while the rational conversion reports NotRational.
  // NotPolynomial is for forms with no list at all, x**513 among them.
  const std::vector<Row> rows = {
      {"(x + 1)**2", pw(add({x, num(1)}), num(2)), "[1, 2, 1]", "x**2 + 2*x + 1"},
      {"x*y + 3", add({mul({x, y}), num(3)}), "[3, y]", "NotRational"},
      {"sin(x)", ap(SymFunc::Sin, x), "nothing", "NotPolynomial"},
      {"y", y, "[y]", "NotRational"},
      {"x**513", pw(x, num(513)), "nothing", "NotPolynomial"},
      {"sqrt(x)", sqrt_of(x), "nothing", "NotPolynomial"},
      {"0", num(0), "[0]", "0"},
      {"x**2 - x", add({pw(x, num(2)), mul({num(-1), x})}), "[0, -1, 1]", "x**2 - x"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(show_list(vq::sym_poly_coeffs(r.e, "x")), r.coeffs) << r.label;
    auto p = vq::sym_to_rational_poly(r.e, vq::poly_generator("x"));
    const std::string got = p.ok() ? vq::sym_display(vq::poly_to_sym(*p))
                                   : (p.error() == vq::PolyConversionError::NotRational ? "NotRational" : "NotPolynomial");
    EXPECT_EQ(got, r.rational) << r.label;
  }
  // The display "0" cannot show how zero is stored. As a rational polynomial it has no
  // coefficients, whereas sym_poly_coeffs gives the one-element list [0].
  EXPECT_TRUE(vq::sym_to_rational_poly(num(0), vq::poly_generator("x"))->coeffs.empty());
}

TEST(PysymBridge, SubstitutionRebuildsCanonically) {
  const SymExpr x = sym("x");
  const SymExpr y = sym("y");
  struct Row {
    const char* label;
    SymExpr e;
    vq::SymBindings b;
    const char* want;
  };
  // Replacements are not substituted again: x -> x + 1 in x**2 stops at (x + 1)**2. Likewise the
  // swap turns x**y into y**x; applying the bindings one after the other would give y**y and then
  // x**x.
  const std::vector<Row> rows = {
      {"no bindings", add({x, y}), {}, "x + y"},
      {"x -> y collects", add({x, y}), {{"x", y}}, "2*y"},
      {"x*y with x -> 0", mul({x, y}), {{"x", num(0)}}, "0"},
      {"x**2 with x -> 3", pw(x, num(2)), {{"x", num(3)}}, "9"},
      {"exp(x) with x -> 0", ap(SymFunc::Exp, x), {{"x", num(0)}}, "1"},
      {"inserted once", pw(x, num(2)), {{"x", add({x, num(1)})}}, "(x + 1)**2"},
      {"first binding wins", x, {{"x", num(1)}, {"x", num(2)}}, "1"},
      {"simultaneous swap", pw(x, y), {{"x", y}, {"y", x}}, "y**x"},
  };
  for (const Row& r : rows) EXPECT_EQ(vq::sym_display(vq::sym_subs(r.e, r.b)), r.want) << r.label;

  // Parts that no binding touches keep their stored form, so e - subs(e) cancels
  // even where rebuilding would give another form of the same value.
  const SymExpr third_root = pw(vq::sym_number(vq::Rational(vq::BigInt(1), vq::BigInt(3))),
                                vq::sym_number(vq::Rational(vq::BigInt(1), vq::BigInt(2))));
  const SymExpr e = add({mul({num(90), third_root}), x});
  // y does not occur in e, so a non-empty binding list is walked without a match and the product
  // holding the root must come back as it was.
  const SymExpr kept = vq::sym_subs(e, {{"y", num(1)}});
  EXPECT_EQ(vq::sym_display(vq::sym_add({e, vq::sym_neg(kept)})), "0");
}

TEST(PysymBridge, VariablesAndBindingsFromValues) {
  EXPECT_EQ(*vq::expect_variable_name(vq::make_str("t")), "t");
  EXPECT_EQ(*vq::expect_variable_name(ex(sym("x"))), "x");
  // Being an expression is not enough: x + 1 is refused because it is not a single symbol.
  EXPECT_EQ(vq::expect_variable_name(ex(add({sym("x"), num(1)}))).error().debug_text(),
            "Type(\"a variable is expected\")");
  EXPECT_EQ(vq::expect_variable_name(i(1)).error().debug_text(), "Type(\"a variable is expected\")");

  const std::vector<std::pair<PyValue, PyValue>> pairs = {{vq::make_str("x"), f(0.5)}, {ex(sym("y")), pv("x", {0, 1})}};
  vq::PyResultOf<vq::SymBindings> b = vq::sym_bindings_from_values(pairs);
  ASSERT_TRUE(b.ok());
  // Both values are converted first, 0.5 to 1/2 and the polynomial to x. The x that replaces y is
  // not replaced in turn, otherwise the sum would be 1.
  EXPECT_EQ(vq::sym_display(vq::sym_subs(add({sym("x"), sym("y")}), *b)), "x + 1/2");
  // In the second pair both the key and the value are unusable; the expected text shows that the
  // key's error is the one reported. The valid first pair does not rescue the call.
  const std::vector<std::pair<PyValue, PyValue>> bad = {{vq::make_str("x"), i(1)}, {i(2), vq::make_str("s")}};
  EXPECT_EQ(vq::sym_bindings_from_values(bad).error().debug_text(), "Type(\"a variable is expected\")");
}

}  // namespace pysym_bridge_test
