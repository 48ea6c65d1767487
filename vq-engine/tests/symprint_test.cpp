/*
 * Checks the text in which symbolic expressions and polynomials are shown. Short helpers build the
 * expressions through the same sym_ functions that simplify them, so a row tests the printing of
 * the simplified form and not of the calls as written. One table covers the notation, a long sum
 * covers the order of terms, and the last test turns polynomials into expressions and also looks
 * at how these are stored.
 */
#include "symbolic/symprint.h"

#include "py/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vq {
namespace symprint_test {

// The fraction p/q, or the integer p when q is left out: n(-1, 2) is -1/2.
SymExpr n(int64_t p, int64_t q = 1) { return sym_num(SymNum::ratio(p, q)); }
// The result need not be a power: 2 to the 100 comes back as one integer, and 8 to the -1/2 prints
// as sqrt(2)/4.
SymExpr pw(SymExpr b, SymExpr e) { return sym_pow(std::move(b), std::move(e)); }
// The order of the terms given here does not decide the printed one: y and x print as "x + y".
SymExpr add(std::vector<SymExpr> t) { return sym_add(std::move(t)); }
SymExpr mul(std::vector<SymExpr> f) { return sym_mul(std::move(f)); }
// Known values are worked out when the function is applied, so atan of -1 prints as -pi/4.
SymExpr f(SymFunc k, SymExpr a) { return sym_apply(k, std::move(a)); }

// Brackets appear only where the reading needs them or the notation asks for them. A denominator
// of several factors gets them, as in x/(y*z), and a single one does not, as in x/y. An exponent
// that is a plain name, pi or a non-negative integer stands bare, while x**(-2), x**(1/3) and
// x**(sin(y)) are bracketed.
TEST(SymDisplayTest, PrintedForms) {
  const SymExpr x = sym_symbol("x");
  const SymExpr y = sym_symbol("y");
  const SymExpr z = sym_symbol("z");
  // A sum to place inside other forms: it needs brackets as a factor, base or denominator, but not
  // as the argument of sin or sqrt.
  const SymExpr x1 = add({x, n(1)});
  struct Case {
    SymExpr e;
    const char* expected;
  } cases[] = {
      // Sums: highest degree first, numbers last among equals, signs into the separator.
      {add({mul({x, n(2)}), n(3)}), "2*x + 3"},
      {add({n(3), sym_neg(x)}), "-x + 3"},
      {add({n(-1), x}), "x - 1"},
      {add({n(1), mul({n(2), pw(x, n(2))}), mul({n(3), x})}), "2*x**2 + 3*x + 1"},
      {add({n(1), sym_pi()}), "pi + 1"},
      {add({n(2), f(SymFunc::Sin, x)}), "sin(x) + 2"},
      {add({x, sym_neg(y)}), "x - y"},
      {add({y, x}), "x + y"},
      {add({mul({n(2), x}), y}), "y + 2*x"},
      {add({x, sym_sqrt(x)}), "x + sqrt(x)"},
      {add({n(1), pw(x, n(-1))}), "1 + 1/x"},
      {add({x, pw(x, n(-1))}), "x + 1/x"},
      {sym_neg(add({x, y})), "-x - y"},
      // Products: numerator over denominator.
      {mul({n(2), x}), "2*x"},
      {sym_neg(x), "-x"},
      {mul({n(1, 2), x}), "x/2"},
      {mul({n(-2, 3), x, y}), "-2*x*y/3"},
      {sym_div(x, y), "x/y"},
      {mul({x, pw(y, n(-1)), pw(z, n(-1))}), "x/(y*z)"},
      {mul({pw(x, n(-1)), pw(y, n(-1))}), "1/(x*y)"},
      {pw(mul({x, y}), n(-1)), "1/(x*y)"},
      {sym_neg(pw(x, n(-1))), "-1/x"},
      {mul({n(1, 2), pw(x, n(-1))}), "1/(2*x)"},
      {mul({y, x1}), "y*(x + 1)"},
      {sym_div(y, x1), "y/(x + 1)"},
      {mul({y, pw(x1, n(-2))}), "y/(x + 1)**2"},
      {mul({x, pw(y, n(-1, 2))}), "x/sqrt(y)"},
      {mul({n(2), sym_sqrt(n(2))}), "2*sqrt(2)"},
      {sym_div(sym_pi(), n(2)), "pi/2"},
      {pw(n(8), n(-1, 2)), "sqrt(2)/4"},
      {pw(n(1, 8), n(1, 2)), "1/(2*sqrt(2))"},
      {pw(n(3, 2), n(1, 2)), "sqrt(3)/sqrt(2)"},
      {f(SymFunc::Atan, n(-1)), "-pi/4"},
      // Powers.
      {pw(x, n(2)), "x**2"},
      {pw(x, n(-2)), "x**(-2)"},
      {pw(x, n(1, 3)), "x**(1/3)"},
      {pw(x, n(-1)), "1/x"},
      {pw(x, n(1, 2)), "sqrt(x)"},
      {pw(x, n(-1, 2)), "1/sqrt(x)"},
      {pw(x1, n(-1)), "1/(x + 1)"},
      {pw(x1, n(1, 2)), "sqrt(x + 1)"},
      {pw(x1, n(2)), "(x + 1)**2"},
      {pw(n(2), x), "2**x"},
      {pw(n(-2), x), "(-2)**x"},
      {pw(n(1, 2), x), "(1/2)**x"},
      {pw(f(SymFunc::Sin, x), n(2)), "sin(x)**2"},
      {pw(x, y), "x**y"},
      {pw(x, add({y, n(1)})), "x**(y + 1)"},
      {pw(x, sym_neg(y)), "x**(-y)"},
      {pw(x, sym_pi()), "x**pi"},
      {pw(x, f(SymFunc::Sin, y)), "x**(sin(y))"},
      {pw(pw(x, n(2)), n(1, 3)), "(x**2)**(1/3)"},
      {sym_sqrt(mul({n(2), x})), "sqrt(2*x)"},
      {pw(mul({n(2), x}), n(-1, 2)), "1/sqrt(2*x)"},
      {pw(mul({n(2), x}), n(1, 3)), "(2*x)**(1/3)"},
      {pw(n(2), n(100)), "1267650600228229401496703205376"},
      // Leaves and functions.
      {n(-1, 2), "-1/2"},
      {f(SymFunc::Sin, x1), "sin(x + 1)"},
      {f(SymFunc::Abs, x), "Abs(x)"},
      {f(SymFunc::Exp, x), "exp(x)"},
      {sym_e(), "E"},
      {sym_zoo(), "zoo"},
      {sym_nan(), "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(sym_display(c.e), c.expected) << c.expected;
}

// Builds 25 terms from x**24 down to the constant and the expected text beside them, so both come
// from the same loop.
TEST(SymDisplayTest, LongSumsSortTheSameWay) {
  const SymExpr x = sym_symbol("x");
  std::vector<SymExpr> terms;
  std::string expected;
  for (int k = 24; k >= 0; --k) {
    terms.push_back(pw(x, n(k)));
    expected += k == 24 ? "" : " + ";
    // The two lowest powers have forms of their own: k = 1 prints as x, and k = 0 is the number 1.
    expected += k > 1 ? "x**" + std::to_string(k) : k == 1 ? "x" : "1";
  }
  EXPECT_EQ(sym_display(add(terms)), expected);
}

TEST(SymDisplayTest, PolynomialsAsExpressions) {
  auto gen = poly_generator("x");
  struct Case {
    // Lowest degree first, so {1, 0, 3} is 1 + 3*x**2. Zero coefficients leave no term, and an
    // empty list is the polynomial 0.
    std::vector<Rational> coeffs;
    const char* expected;
  } cases[] = {
      {{1, 0, 1}, "x**2 + 1"},
      {{1, 0, 3}, "3*x**2 + 1"},
      {{}, "0"},
      {{Rational(BigInt(-1), BigInt(2)), 0, -1, 1}, "x**3 - x**2 - 1/2"},
      {{0, Rational(BigInt(2), BigInt(3))}, "2*x/3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sym_display(poly_to_sym(poly_from_coeffs(gen, c.coeffs))), c.expected) << c.expected;

  // Stored as the canonical sum: Add [1, Mul [3, x**2]].
  SymExpr e = poly_to_sym(poly_from_coeffs(gen, {1, 0, 3}));
  // These two checks end the test on failure, because the lines below index args() at 0 and 1.
  ASSERT_TRUE(e.is(SymTag::Add));
  ASSERT_EQ(e.args().size(), 2u);
  // The number is stored first although it is printed last, so the display order comes from the
  // printing and not from the stored sum.
  EXPECT_TRUE(sym_eq(e.args()[0], n(1)));
  EXPECT_TRUE(sym_eq(e.args()[1], mul({n(3), pw(sym_symbol("x"), n(2))})));
  // A single term with coefficient 1 and degree 1 collapses to the bare symbol, with no Add or Mul
  // around it.
  EXPECT_TRUE(poly_to_sym(poly_from_coeffs(poly_generator("t"), {0, 1})).is(SymTag::Symbol));

  // What a user sees of a polynomial value and an expression value.
  EXPECT_EQ(py_repr(poly_value(poly_from_coeffs(gen, {1, 0, 1}))), "Poly(x**2 + 1, x, domain='QQ')");
  EXPECT_EQ(py_repr(sym_expr_value(e)), "3*x**2 + 1");
}

}  // namespace symprint_test
}  // namespace vq
