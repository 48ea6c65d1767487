/*
 * Checks exact polynomial arithmetic over rationals: ring operations, division, gcd, calculus,
 * square-free splitting and evaluation. Inputs are coefficient lists with the constant term first,
 * turned into polynomials in x, and results are compared as printed lists, so a stray trailing
 * zero fails a case as surely as a wrong value. The zero polynomial is the empty list throughout.
 * Symbolic coefficients and the conversion of factors to runtime values have tests of their own,
 * because the printed list shows neither.
 */
#include "symbolic/poly.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vq {
namespace poly_test {

Rational q(int64_t n, int64_t d = 1) { return Rational(BigInt(n), BigInt(d)); }

// Position is the exponent, so {-2, 0, 2} means 2x^2 - 2. Zeros at the high end are trimmed on the
// way in, and {} gives the zero polynomial.
Poly px(std::vector<Rational> c) { return poly_from_coeffs(poly_generator("x"), std::move(c)); }

// Prints the stored coefficients untouched, for example "[1/2, 1]" for x + 1/2. Nothing is trimmed
// here, so the text reveals whether an operation left its result in trimmed form.
std::string text(const std::vector<Rational>& c) {
  std::string out = "[";
  for (size_t i = 0; i < c.size(); ++i) out += (i ? ", " : "") + c[i].to_string();
  return out + "]";
}
std::string text(const Poly& p) { return text(p.coeffs); }

// Zero operands matter most in this table: 0**0 is 1, gcd(0, 0) is 0, and the monic form of zero
// is zero rather than a division by its missing lead. A gcd comes back monic, so gcd(2x^2 - 2, 4x
// - 4) is x - 1 and not a multiple of it.
TEST(PolyTest, ArithmeticTrimsAndKeepsTheGenerator) {
  const Poly x_plus_1 = px({1, 1});
  const Poly zero = px({});
  struct Case {
    Poly got;
    const char* expected;
    const char* label;
  } cases[] = {
      {px({1, 2, 0, 0}), "[1, 2]", "trailing zeros removed"},
      {poly_constant(poly_generator("x"), 0), "[]", "constant 0 is the zero polynomial"},
      {poly_add_coeffs(x_plus_1, poly_neg(px({0, 1})).coeffs), "[1]", "(x + 1) - x"},
      {poly_add_coeffs(px({1}), {0, 0, 3}), "[1, 0, 3]", "shorter left operand"},
      {poly_mul_coeffs(x_plus_1, {-1, 1}), "[-1, 0, 1]", "(x + 1)(x - 1)"},
      {poly_mul_coeffs(x_plus_1, {}), "[]", "times zero"},
      {poly_mul_coeffs(zero, {1, 2}), "[]", "zero times"},
      {poly_scale(x_plus_1, q(-1, 2)), "[-1/2, -1/2]", "scale"},
      {poly_scale(x_plus_1, 0), "[]", "scale by zero"},
      {poly_pow(x_plus_1, 3), "[1, 3, 3, 1]", "cube"},
      {poly_pow(zero, 0), "[1]", "0**0"},
      {poly_pow(zero, 3), "[]", "0**3"},
      {poly_monic(px({3})), "[1]", "monic constant"},
      {poly_monic(px({1, 2})), "[1/2, 1]", "monic 2x + 1"},
      {poly_monic(zero), "[]", "monic zero"},
      {poly_gcd(px({-2, 0, 2}), px({-4, 4})), "[-1, 1]", "gcd(2x^2 - 2, 4x - 4)"},
      {poly_gcd(zero, zero), "[]", "gcd(0, 0)"},
      {poly_gcd(px({2, 4}), zero), "[1/2, 1]", "gcd(a, 0) is monic a"},
      {poly_gcd(zero, px({3})), "[1]", "gcd(0, b) is monic b"},
      {poly_gcd(px({-1, 0, 1}), px({2, 1})), "[1]", "coprime"},
      {poly_derivative(px({5})), "[]", "derivative of a constant"},
      {poly_derivative(px({1, 1, 1, 1})), "[1, 2, 3]", "derivative"},
      {poly_integrate(zero), "[]", "integral of zero"},
      {poly_integrate(px({1, 1})), "[0, 1, 1/2]", "integral of 1 + x"},
      {poly_sqf_part(px({2, -3, 0, 1})), "[-2, 1, 1]", "(x - 1)^2 (x + 2)"},
      {poly_sqf_part(px({5})), "[1]", "square-free part of a constant"},
      {poly_sqf_part(zero), "[]", "square-free part of zero"},
      {poly_sqf_part(px({0, 0, 0, 4})), "[0, 1]", "4x^3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(c.got), c.expected) << c.label;
    // The text leaves out the generator, so it is checked apart, also for results that are zero.
    EXPECT_EQ(c.got.gen(), "x") << c.label;
  }
}

// Divisors need not be monic, which forces fractions. Dividing 2x^3 + 3x + 1 by 2x + 1 gives x^2 -
// x/2 + 7/4 with remainder -3/4.
TEST(PolyTest, DivisionByAnyDivisorReconstructsTheDividend) {
  struct Case {
    std::vector<Rational> f, g;
    const char* quotient;
    const char* remainder;
  } cases[] = {
      {{-1, 0, 1}, {-1, 1}, "[1, 1]", "[]"},
      {{0, 1}, {0, 0, 1}, "[]", "[0, 1]"},
      {{1, 3, 0, 2}, {1, 2}, "[7/4, -1/2, 1]", "[-3/4]"},
      {{7}, {2}, "[7/2]", "[]"},
      {{1, 2, 3, 4, 5}, {q(1, 3), 0, q(2, 7)}, "[-119/12, 14, 35/2]", "[155/36, -8/3]"},
  };
  for (const auto& c : cases) {
    const Poly f = px(c.f);
    auto [quot, rem] = poly_div_rem(f, c.g);
    EXPECT_EQ(text(quot), c.quotient) << text(c.f);
    EXPECT_EQ(text(rem), c.remainder) << text(c.f);
    // Comparing lengths compares degrees because every divisor in the table ends in a nonzero
    // coefficient.
    EXPECT_LT(rem.coeffs.size(), c.g.size()) << text(c.f);
    // Quotient times divisor plus remainder must give the dividend back, which also guards against
    // a mistyped pair of expected strings.
    EXPECT_EQ(text(poly_add_coeffs(poly_mul_coeffs(quot, c.g), rem.coeffs)), text(f)) << text(c.f);
  }
}

TEST(PolyTest, SymbolicCoefficientsSurviveOnlyWhereAnOperandComesBackUnchanged) {
  // The rational list stays empty while the symbolic list is set, so the printed form is the same
  // as for zero and the tests below must look at sym_coeffs itself.
  Poly irrational = px({});
  irrational.sym_coeffs = make_rc<SymList>();
  irrational.sym_coeffs->items = {sym_pi(), sym_int(1)};

  Poly sum = poly_add_coeffs(irrational, {0, 1});
  EXPECT_EQ(text(sum), "[0, 1]");
  EXPECT_FALSE(sum.sym_coeffs);
  EXPECT_TRUE(poly_monic(irrational).sym_coeffs);
  // The empty rational list is shorter than the divisor, so the dividend itself is the remainder
  // and keeps its symbolic list, while the quotient is a new zero without one.
  EXPECT_TRUE(poly_div_rem(irrational, {1, 1}).second.sym_coeffs);
  EXPECT_FALSE(poly_div_rem(irrational, {1, 1}).first.sym_coeffs);
  EXPECT_TRUE(poly_gcd(irrational, px({})).sym_coeffs);
  EXPECT_FALSE(poly_neg(irrational).sym_coeffs);
}

// The numeric content is split off and the factors are monic, in order of rising multiplicity: 2x
// - 4x^2 + 2x^3 becomes 2 times x times (x - 1)^2. A constant, zero included, has no factors and
// is carried by coeff alone.
TEST(PolyTest, SquareFreeDecomposition) {
  struct Case {
    std::vector<Rational> f;
    const char* coeff;
    const char* factors;
  } cases[] = {
      {{0, 2, -4, 2}, "2", "(x: [0, 1])^1 (x: [-1, 1])^2"},
      {{5}, "5", ""},
      {{}, "0", ""},
      // x(x - 1)^3: multiplicity 2 has a constant factor and is skipped.
      {{0, -1, 3, -3, 1}, "1", "(x: [0, 1])^1 (x: [-1, 1])^3"},
      // -3 (x + 1/3)^2 (x^2 + 1)
      {{q(-1, 3), -2, q(-10, 3), -2, -3}, "-3", "(x: [1, 0, 1])^1 (x: [1/3, 1])^2"},
      {{1, 2}, "2", "(x: [1/2, 1])^1"},
      {{0, 0, 0, 0, 0, 7}, "7", "(x: [0, 1])^5"},
  };
  for (const auto& c : cases) {
    SqfList got = poly_sqf_list(px(c.f));
    std::string factors;
    for (const auto& [factor, m] : got.factors) {
      if (!factors.empty()) factors += " ";
      factors += "(" + factor.gen() + ": " + text(factor) + ")^" + std::to_string(m);
    }
    EXPECT_EQ(got.coeff.to_string(), c.coeff) << text(c.f);
    EXPECT_EQ(factors, c.factors) << text(c.f);
  }
}

// Each factor becomes a (polynomial, multiplicity) tuple inside a list.
TEST(PolyTest, SquareFreeFactorsAsRuntimeValues) {
  SqfList got = poly_sqf_list(px({0, 2, -4, 2}));
  PyValue list = sqf_factors_to_values(got.factors);
  ASSERT_TRUE(list.is(PyKind::List));
  const auto& items = list.list().items;
  ASSERT_EQ(items.size(), 2u);
  const char* expected[] = {"[0, 1]", "[-1, 1]"};
  for (size_t i = 0; i < items.size(); ++i) {
    ASSERT_TRUE(items[i].is(PyKind::Tuple));
    const auto& pair = items[i].tuple().items;
    ASSERT_EQ(pair.size(), 2u);
    ASSERT_TRUE(pair[0].is(PyKind::Poly));
    EXPECT_EQ(text(value_poly(pair[0])), expected[i]);
    ASSERT_TRUE(pair[1].is(PyKind::Int));
    // Index plus one works as the expected multiplicity because this input has one factor of
    // multiplicity 1 followed by one of multiplicity 2.
    EXPECT_EQ(pair[1].as_int(), static_cast<int64_t>(i + 1));
  }
}

// The third case is 1/3 - 2(-3) + (-3)^3 = 1/3 + 6 - 27 = -62/3. Reversing an empty list yields a
// single 0, not an empty list, so a reader of highest-first coefficients still gets a constant
// term.
TEST(PolyTest, EvaluationAndReversedCoefficients) {
  EXPECT_EQ(poly_eval_rational({1, 0, 1}, q(1, 2)).to_string(), "5/4");
  EXPECT_EQ(poly_eval_rational({}, 3).to_string(), "0");
  EXPECT_EQ(poly_eval_rational({q(1, 3), -2, 0, 1}, -3).to_string(), "-62/3");
  EXPECT_EQ(text(coeffs_reversed({})), "[0]");
  EXPECT_EQ(text(coeffs_reversed({1, q(2, 3), 3})), "[3, 2/3, 1]");
}

}  // namespace poly_test
}  // namespace vq
