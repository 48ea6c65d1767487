/*
 * Checks the expansion of products and powers, the term-by-term product of two expressions, the
 * reading of an expression as a quotient of two polynomials in one variable, and the structural
 * search for a subexpression. The helpers unwrap a result and turn a failure into a recorded error
 * plus nan, so the tables run to their end. One test changes the shared work limit and has to
 * restore it.
 */
#include "symbolic/symcalc/expand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sym_test_util.h"
#include "symbolic/symparse.h"
#include "symbolic/symprint.h"

namespace vq {
namespace symcalc_expand_test {

using symtest::dump;

SymExpr read(const std::string& text) {
  static const std::vector<std::string> names = {"x", "y", "z"};
  SymTextResult r = parse_expression_text(text, names);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? r.value() : sym_nan();
}

// The expansion of e, which these tests expect to succeed.
SymExpr expanded(const SymExpr& e) {
  PyResultOf<SymExpr> r = sym_expand(e);
  EXPECT_TRUE(r.ok()) << dump(e);
  return r.ok() ? r.value() : sym_nan();
}

// Unwraps sym_distribute the way expanded unwraps sym_expand; nan after a failure keeps the caller
// from reading an absent value.
SymExpr distributed(const SymExpr& a, const SymExpr& b) {
  PyResultOf<SymExpr> r = sym_distribute(a, b);
  EXPECT_TRUE(r.ok());
  return r.ok() ? r.value() : sym_nan();
}

TEST(SymExpandTest, Expansions) {
  const SymExpr x1 = read("x + 1");
  // A row whose two sides match pins down what is left alone: symbolic, fractional and negative
  // exponents, the exponent 65, and the sum inside exp. Expected values are expressions, so the
  // comparison does not depend on how terms are printed.
  struct Case {
    SymExpr e;
    SymExpr expected;
  } cases[] = {
      {read("(x + 1)**2"), read("x**2 + 2*x + 1")},
      {read("(x + y)*(x - y)"), read("x**2 - y**2")},
      {read("2*(x + 1)*x"), read("2*x**2 + 2*x")},
      {read("sin((x + 1)**2)"), read("sin(x**2 + 2*x + 1)")},
      {read("sin(x*(x + 1))"), read("sin(x**2 + x)")},
      {read("exp(x + 1)"), read("exp(x + 1)")},
      {read("(x*y)**2"), read("x**2*y**2")},
      {read("(x + 1)**y"), read("(x + 1)**y")},
      {sym_pow(x1, sym_int(65)), sym_pow(x1, sym_int(65))},
      {read("(x + 1)**(1/2)"), read("(x + 1)**(1/2)")},
      {read("(x + 1)**-2"), read("(x + 1)**-2")},
      {read("(x + 1)**0"), read("1")},
      {read("(x + 1)**1"), read("x + 1")},
      {read("(x + y + 1)**2"), read("x**2 + 2*x*y + 2*x + y**2 + 2*y + 1")},
      {read("((x + 1)**2 + 1)**2"), read("x**4 + 4*x**3 + 8*x**2 + 8*x + 4")},
      {read("(x + 1)*(x - 1)/(x + 2)"), read("x**2/(x + 2) - 1/(x + 2)")},
      {read("3*(x + 1)**2*y"), read("3*x**2*y + 6*x*y + 3*y")},
  };
  for (const Case& c : cases) {
    SymExpr got = expanded(c.e);
    EXPECT_TRUE(sym_eq(got, c.expected)) << dump(c.e) << " gave " << sym_display(got);
  }
  // As the printer writes two results.
  EXPECT_EQ(sym_display(expanded(read("(x + 1)**2"))), "x**2 + 2*x + 1");
  EXPECT_EQ(sym_display(expanded(read("2*(x + 1)*x"))), "2*x**2 + 2*x");
}

// The exponent 64 is still multiplied out, while 65 in the table above stays a power. The powers
// x**0 to x**64 make 65 terms.
TEST(SymExpandTest, SixtyFourthPowerIsMultipliedOut) {
  SymExpr e = expanded(sym_pow(read("x + 1"), sym_int(64)));
  ASSERT_TRUE(e.is(SymTag::Add));
  EXPECT_EQ(e.args().size(), 65u);
  // The middle binomial coefficient C(64, 32) shows that every term was collected.
  EXPECT_TRUE(sym_has_subexpr(e, sym_mul2(sym_int(1832624140942590534), sym_pow(read("x"), sym_int(32)))));
}

TEST(SymExpandTest, DistributeMultipliesTermByTerm) {
  EXPECT_EQ(sym_display(distributed(read("x + 1"), read("x - 1"))), "x**2 - 1");
  EXPECT_EQ(sym_display(distributed(read("2"), read("x + y"))), "2*x + 2*y");
  EXPECT_EQ(sym_display(distributed(read("x"), read("y"))), "x*y");
}

TEST(SymExpandTest, LargeExpansionsAreRefusedOrBudgeted) {
  // (x + y + z + 1)**24 has C(27, 3) = 2925 terms and expands; the
  // (x + y + z + t + 1)**64 readers accept would have about 800,000.
  EXPECT_TRUE(sym_expand(sym_pow(read("x + y + z + 1"), sym_int(24))).ok());
  const SymExpr five = sym_add({read("x + y + z + 1"), sym_symbol("t")});
  PyResultOf<SymExpr> big = sym_expand(sym_pow(five, sym_int(64)));
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().kind, PyErrorKind::Unsupported);
  EXPECT_EQ(big.error().message, "an expansion of more than 20000 terms");
  // Every product formed is a work step: a small budget stops a modest expansion.
  set_work_limit(work_steps_taken() + 50);
  PyResultOf<SymExpr> budgeted = sym_expand(read("(x + y + 1)**6"));
  // The limit stays in force until it is changed, so it is lifted before the assertions: a failing
  // ASSERT_FALSE leaves the test at once and would carry the limit into later tests.
  set_work_limit(kNoWorkLimit);
  take_work_limit_reached();
  ASSERT_FALSE(budgeted.ok());
  EXPECT_EQ(budgeted.error().message, "work limit");
}

// The quotient has integer coefficients, no common factor and a positive leading denominator: x/2
// + 1/3 becomes (3*x + 2)/6, 2/(4*x + 6) loses its factor 2, and 1/(-2*x) moves its sign to the
// numerator. A second symbol, a fractional power, a function or pi gives no quotient.
TEST(RationalFunctionTest, ReducedQuotients) {
  struct Case {
    const char* text;
    const char* expected;  // "numerator | denominator", or "none"
  } cases[] = {
      {"x/2 + 1/3", "3*x + 2 | 6"},
      {"(x**2 - 1)/(x - 1)", "x + 1 | 1"},
      {"1/(-2*x)", "-1 | 2*x"},
      {"0", "0 | 1"},
      {"-3/4", "-3 | 4"},
      {"2/(4*x + 6)", "1 | 2*x + 3"},
      {"x**-8", "1 | x**8"},
      {"(x + 1)/(x**2 + 2*x + 1) + 1/2", "x + 3 | 2*x + 2"},
      {"x + y", "none"},
      {"x**(1/2)", "none"},
      {"sin(x)", "none"},
      {"pi*x", "none"},
  };
  for (const Case& c : cases) {
    auto q = rational_function_of(read(c.text), "x");
    std::string got = q ? sym_display(poly_to_sym(q->first)) + " | " + sym_display(poly_to_sym(q->second)) : "none";
    EXPECT_EQ(got, c.expected) << c.text;
    // Constants carry the variable as well, as in 0 | 1, where neither printed text shows it.
    if (q) {
      EXPECT_EQ(q->first.gen(), "x");
      EXPECT_EQ(q->second.gen(), "x");
    }
  }
}

TEST(RationalFunctionTest, ExponentBound) {
  const SymExpr x = sym_symbol("x");
  auto q = rational_function_of(sym_pow(x, sym_int(-64)), "x");
  ASSERT_TRUE(q);
  EXPECT_EQ(sym_display(poly_to_sym(q->first)), "1");
  EXPECT_EQ(sym_display(poly_to_sym(q->second)), "x**64");
  EXPECT_FALSE(rational_function_of(sym_pow(x, sym_int(-65)), "x"));
  EXPECT_FALSE(rational_function_of(sym_pow(x, sym_int(65)), "x"));
  EXPECT_TRUE(rational_function_of(sym_pow(x, sym_int(64)), "x"));
}

// Unlike rational_function_of, which gives x + 1 over 1 for this same text, the factor x - 1 stays
// in both parts.
TEST(RationalFunctionTest, UnreducedQuotientKeepsCommonFactors) {
  auto q = to_rational_function(read("(x**2 - 1)/(x - 1)"), "x");
  ASSERT_TRUE(q);
  EXPECT_EQ(sym_display(poly_to_sym(q->first)), "x**2 - 1");
  EXPECT_EQ(sym_display(poly_to_sym(q->second)), "x - 1");
  // A negative power of a zero numerator has no quotient.
  EXPECT_FALSE(to_rational_function(sym_pow(sym_symbol("x"), sym_int(-1)), "y"));
}

// A match is a whole node of the stored tree. A sum keeps its terms in one flat list, so x + y is
// not found in x + y + z, and 4*x holds 4 and x but no 2*x.
TEST(SymHasSubexprTest, StructuralSearch) {
  struct Case {
    const char* e;
    const char* t;
    bool expected;
  } cases[] = {
      {"sin(x)**2", "x", true},     {"2*x", "x", true},         {"x + 1", "2", false},
      {"x + y + z", "x + y", false}, {"2*x + 1", "2*x", true},  {"4*x + 2", "2*x", false},
      {"x**y", "y", true},           {"exp(x + 1)", "x + 1", true}, {"x", "x", true},
  };
  for (const Case& c : cases) EXPECT_EQ(sym_has_subexpr(read(c.e), read(c.t)), c.expected) << c.e << " / " << c.t;
}

}  // namespace symcalc_expand_test
}  // namespace vq
