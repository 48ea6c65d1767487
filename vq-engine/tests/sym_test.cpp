// Expressions: numbers, the canonical order, equality, free symbols, and the
// canonical sum and product.
#include <gtest/gtest.h>

#include "sym_test_util.h"

namespace vq {
namespace sym_test {

using namespace symtest;

// A SymNum is small while its parts fit a machine word and big otherwise. The steps below cross
// that edge in both directions, since a result has to change form whenever its size calls for it.
TEST(SymNum, SmallAndBigValuesMeetAtTheOverflowEdges) {
  const SymNum max(INT64_MAX);
  SymNum over = max + SymNum(1);
  EXPECT_FALSE(over.is_small());
  EXPECT_EQ(over.to_string(), "9223372036854775808");
  // Coming back into range must also bring back the small form. A big number holding INT64_MAX
  // would be a second representation of the same value.
  SymNum back = over - SymNum(1);
  EXPECT_TRUE(back.is_small());
  EXPECT_EQ(back, max);
  // INT64_MIN is kept big so that negating a small value never overflows.
  SymNum min = SymNum(INT64_MIN);
  EXPECT_FALSE(min.is_small());
  EXPECT_EQ((-min).to_string(), "9223372036854775808");
  // INT64_MIN reached by subtraction must equal the one built directly, so the arithmetic has to
  // follow the same rule as the constructor.
  EXPECT_EQ(SymNum(INT64_MIN + 1) - SymNum(1), min);

  // 2**62 * 4 = 2**64 overflows in the product, and dividing by 8 gives 2**61, which fits again
  // and has to be small.
  SymNum big_prod = SymNum(int64_t{1} << 62) * SymNum(4);
  EXPECT_EQ(big_prod.to_string(), "18446744073709551616");
  EXPECT_EQ(big_prod / SymNum(8), SymNum(int64_t{1} << 61));
  EXPECT_TRUE((big_prod / SymNum(8)).is_small());
  EXPECT_TRUE(SymNum::ratio(1, 3) < SymNum::ratio(1, 2));
  EXPECT_TRUE(big_prod > max);
  // Compares a big negative number with INT64_MIN + 1, the lowest value kept small, so the order
  // has to hold across the two forms.
  EXPECT_TRUE(-big_prod < SymNum(INT64_MIN + 1));
  // Fractions with large coprime denominators overflow the sum's fast path.
  SymNum a = SymNum::ratio(1, 4294967291);  // primes near 2**32
  SymNum b = SymNum::ratio(1, 4294967279);
  // The numerator is 4294967291 + 4294967279 = 8589934570, and the denominator is the product of
  // three primes near 2**32, about 96 bits, so the value cannot be small.
  SymNum s = (a + b) * SymNum::ratio(1, 4294967231);
  EXPECT_EQ(s.to_string(), "8589934570/79228160909397609687688407659");
  // Undoes the steps above: multiplying by the third prime gives a + b again, and taking a away
  // must leave exactly b.
  EXPECT_EQ(s * SymNum(4294967231) - a, b);
  // ratio reduces by the common factor 2 and moves the sign to the numerator, so 6/-4 and -3/2 are
  // one value.
  EXPECT_EQ(SymNum::ratio(6, -4).to_string(), "-3/2");
  EXPECT_EQ(SymNum::ratio(1, 3) + SymNum::ratio(-1, 3), SymNum(0));
  // Zero has the denominator 1, not a 3 left over from the operands; otherwise there would be
  // several zeros.
  EXPECT_EQ((SymNum::ratio(1, 3) + SymNum::ratio(-1, 3)).small_den(), 1);
  // The runtime reads the value as a GMP rational.
  EXPECT_EQ(num(-1, 2).number(), Rational(BigInt(-1), BigInt(2)));
}

// The fast path against GMP on values that straddle the word boundary. The
// reference is GMP's own arithmetic: Rational's operators share the
// machine-word path under test.
TEST(SymNum, AgreesWithGmpRationals) {
  // Takes one of GMP's own functions, such as mpq_add, and applies it to the raw values, which
  // keeps Rational's operators out of the reference.
  auto gmp = [](void (*op)(mpq_ptr, mpq_srcptr, mpq_srcptr), const Rational& a, const Rational& b) {
    Rational r;
    op(r.raw(), a.raw(), b.raw());
    return r;
  };
  // Chosen so that sums and products fall on both sides of 2**63: 2**62 + 2**62 just overflows,
  // while 2**31 * 2**31 = 2**62 still fits.
  const int64_t edge[] = {0, 1, -1, 2, 3, 6, 1000003, int64_t{1} << 31, (int64_t{1} << 32) + 1, int64_t{1} << 62,
                          INT64_MAX, INT64_MAX - 1, INT64_MIN + 1, -(int64_t{1} << 62), 4294967291};
  std::vector<SymNum> vals;
  for (int64_t n : edge)
    for (int64_t d : {int64_t{1}, int64_t{3}, int64_t{4294967279}, INT64_MAX})
      if (n != INT64_MIN) vals.push_back(SymNum::ratio(n, d));
  // These two are big from the start, one through its numerator and one through its denominator,
  // so the loops also mix big and small operands. With 15 numerators over 4 denominators that
  // makes 62 values and 3844 ordered pairs.
  vals.push_back(SymNum(BigInt::pow2(64)));
  vals.push_back(SymNum::ratio(BigInt(1), BigInt::pow2(70)));
  for (const SymNum& a : vals) {
    for (const SymNum& b : vals) {
      Rational ra = a.to_rational(), rb = b.to_rational();
      // ASSERT stops at the first pair that differs, which keeps one broken operation from
      // printing thousands of failures.
      ASSERT_EQ((a + b).to_rational(), gmp(mpq_add, ra, rb)) << a.to_string() << " + " << b.to_string();
      ASSERT_EQ((a - b).to_rational(), gmp(mpq_sub, ra, rb)) << a.to_string() << " - " << b.to_string();
      ASSERT_EQ((a * b).to_rational(), gmp(mpq_mul, ra, rb)) << a.to_string() << " * " << b.to_string();
      // GMP raises a division-by-zero error for mpq_div with a zero divisor, and zero is among the
      // values.
      if (!b.is_zero()) {
        ASSERT_EQ((a / b).to_rational(), gmp(mpq_div, ra, rb)) << a.to_string() << " / " << b.to_string();
      }
      ASSERT_EQ(a <=> b, ra <=> rb) << a.to_string() << " <=> " << b.to_string();
      // Equal values have equal representations.
      ASSERT_EQ((a + b).is_small(), SymNum(gmp(mpq_add, ra, rb)).is_small());
      ASSERT_EQ((a * b).is_small(), SymNum(gmp(mpq_mul, ra, rb)).is_small());
    }
  }
}

TEST(SymOrder, CanonicalOrderAndEquality) {
  SymExpr x = sym("x"), y = sym("y");
  struct Case {
    SymExpr a, b;
    int expected;  // sign of sym_cmp(a, b)
    const char* label;
  };
  // Products compare factor by factor from the front, so 2*y < 3*x is settled by the coefficients
  // before the symbols are seen. Powers look at the base before the exponent, and functions at
  // their kind before the argument. The accented name begins with byte 0xC3 = 195, above 'z' =
  // 122; as a signed char it would be negative and sort first.
  const Case cases[] = {
      {num(1, 2), num(1, 3), 1, "1/2 > 1/3"},
      {num(-1), num(0), -1, "-1 < 0"},
      {sym_num(SymNum(BigInt::pow2(70))), num(INT64_MAX), 1, "big number above small"},
      {mul({num(2), x}), mul({num(2), x, y}), -1, "prefix product is less"},
      {add({num(1), x}), add({x, num(1)}), 0, "sums built separately"},
      {sym_zoo(), sym_zoo(), 0, "zoo = zoo"},
      {sym_nan(), sym_nan(), 0, "nan = nan"},
      {x, sym("x1"), -1, "x < x1"},
      {sym("Z"), sym("a"), -1, "Z < a (bytes)"},
      {sym("\xc3\xa9"), sym("z"), 1, "bytes compare unsigned"},
      {mul({num(2), x}), mul({num(2), y}), -1, "2*x < 2*y"},
      {mul({num(2), y}), mul({num(3), x}), -1, "2*y < 3*x"},
      {mul({num(2), x}), mul({x, y}), -1, "2*x < x*y"},
      {pw(x, num(2)), pw(x, num(3)), -1, "x**2 < x**3"},
      {pw(x, num(3)), pw(y, num(2)), -1, "x**3 < y**2"},
      {ap(SymFunc::Sin, y), ap(SymFunc::Cos, x), -1, "sin(y) < cos(x)"},
  };
  for (const Case& c : cases) {
    auto r = sym_cmp(c.a, c.b);
    // Reduces the comparison result to -1, 0 or 1 so that it can be checked against the table.
    int got = r < 0 ? -1 : r > 0 ? 1 : 0;
    EXPECT_EQ(got, c.expected) << c.label;
    auto back = sym_cmp(c.b, c.a);
    // Swapping the arguments has to flip the sign, without which sorting terms would have no
    // defined result.
    EXPECT_EQ(back < 0 ? -1 : back > 0 ? 1 : 0, -c.expected) << c.label << " (reversed)";
    // sym_eq has to agree with an order of 0, so that terms which sort together are also the ones
    // treated as equal.
    EXPECT_EQ(sym_eq(c.a, c.b), c.expected == 0) << c.label;
  }
  // Each is less than the next: 2, pi, E, x, x + 1, 2*x, x**2, sin(x), zoo, nan.
  const SymExpr chain[] = {num(2),        sym_pi(), sym_e(), x, add({x, num(1)}), mul({num(2), x}), pw(x, num(2)),
                           ap(SymFunc::Sin, x), sym_zoo(), sym_nan()};
  for (size_t i = 0; i + 1 < std::size(chain); ++i)
    EXPECT_TRUE(sym_cmp(chain[i], chain[i + 1]) < 0) << dump(chain[i]) << " < " << dump(chain[i + 1]);
  // x*(y + 1) and x*y + x have the same value, but nothing is expanded for the comparison, so they
  // count as different.
  EXPECT_FALSE(sym_eq(mul({x, add({y, num(1)})}), add({mul({x, y}), x}))) << "equality is structural only";
}

// Two expressions built apart share no node, yet each repeats its own parts
// exponentially often: comparing them walks each distinct pair once.
TEST(SymOrder, SharedPartsCompareOnce) {
  const SymExpr a = shared_tower(sym_e(), 80);
  const SymExpr b = shared_tower(sym_e(), 80);
  // Confirms that the two roots are separate nodes; with one shared root, comparing pointers would
  // already give the answer.
  ASSERT_NE(a.node(), b.node());
  EXPECT_TRUE(sym_cmp(a, b) == 0);
  EXPECT_TRUE(sym_eq(a, b));
  // Different only at the bottom: the order of the leaves decides.
  const SymExpr c = shared_tower(sym_pi(), 80);
  EXPECT_TRUE(sym_cmp(c, a) < 0);
  EXPECT_TRUE(sym_cmp(a, c) > 0);
  EXPECT_FALSE(sym_eq(a, c));
  EXPECT_TRUE(sym_cmp(shared_tower(sym_pi(), 3), shared_tower(sym_e(), 3)) < 0) << "as for small ones";
}

TEST(SymOrder, FreeSymbolsAndPredicates) {
  SymExpr x = sym("x"), y = sym("y"), z = sym("z");
  std::vector<std::string> names;
  sym_free_symbols(add({x, mul({x, y}), ap(SymFunc::Sin, y)}), names);
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
  // Names already in the list are kept and not repeated: starting from y, only x is appended. The
  // caller therefore has to clear the list to start afresh.
  names = {"y"};
  sym_free_symbols(add({x, mul({x, y}), ap(SymFunc::Sin, y)}), names);
  EXPECT_EQ(names, (std::vector<std::string>{"y", "x"}));
  names.clear();
  sym_free_symbols(mul({z, pw(x, y)}), names);
  // Names come in the order of the canonical arguments, not of the alphabet: the symbol z sorts
  // before the power x**y, so it is met first.
  EXPECT_EQ(names, (std::vector<std::string>{"z", "x", "y"}));

  // Constant means free of symbols, not finite: zoo and nan pass as well.
  EXPECT_TRUE(sym_is_constant(add({sym_pi(), sqrt_of(num(2))})));
  EXPECT_TRUE(sym_is_constant(sym_zoo()));
  EXPECT_TRUE(sym_is_constant(sym_nan()));
  EXPECT_FALSE(sym_is_constant(ap(SymFunc::Sin, x)));
  EXPECT_TRUE(sym_is_one(num(1)));
  EXPECT_FALSE(sym_is_one(num(-1)));
  // pw would turn x**0 into 1, so the node is built raw. The predicate looks at the structure and
  // does not evaluate it.
  EXPECT_FALSE(sym_is_one(sym_raw_node(SymTag::Pow, {x, num(0)})));
}

TEST(SymAddMul, WorkedResults) {
  SymExpr x = sym("x"), y = sym("y"), z = sym("z"), e = sym_e();
  struct Case {
    SymExpr got;
    const char* expected;
    const char* label;
  };
  // Equal bases are merged by adding exponents, which explains the less obvious rows: 2**zoo *
  // 2**zoo needs zoo + zoo = nan, so the product is nan. In the last row 8**(1/2) = 2 * 2**(1/2),
  // and 1/2 + 1/3 = 5/6 gives 2 * 2**(5/6). A number is spread over a lone sum, but not over a
  // product of sums.
  const Case cases[] = {
      {add({x, x}), "Mul[2, x]", "x + x"},
      {add({x, sym_neg(x)}), "0", "x - x"},
      {add({mul({x, num(2)}), num(3)}), "Add[3, Mul[2, x]]", "2*x + 3"},
      {add({num(1, 2), num(1, 3)}), "5/6", "1/2 + 1/3"},
      {add({mul({x, y}), mul({num(2), y, x})}), "Mul[3, x, y]", "x*y + 2*y*x"},
      {add({y, x}), "Add[x, y]", "y + x"},
      {add({mul({num(2), x}), y}), "Add[y, Mul[2, x]]", "a symbol sorts before a product"},
      {add({sym_zoo(), num(1)}), "zoo", "zoo + 1"},
      {add({sym_zoo(), sym_zoo()}), "nan", "zoo + zoo"},
      {add({sym_zoo(), sym_nan()}), "nan", "zoo + nan"},
      {add({sym_zoo(), num(0)}), "zoo", "zoo + 0"},
      {add({}), "0", "empty sum"},
      {add({x}), "x", "sum of one"},
      {add({add({x, num(1)}), add({y, num(-1)})}), "Add[x, y]", "constants cancel"},
      {add({num(1), add({x, num(-1)}), sym_neg(x)}), "0", "everything cancels"},
      {mul({x, x}), "Pow[x, 2]", "x*x"},
      {mul({x, pw(x, num(-1))}), "1", "x*x**-1"},
      {mul({num(2), x, num(3)}), "Mul[6, x]", "2*x*3"},
      {mul({x, sqrt_of(x)}), "Pow[x, 3/2]", "x*sqrt(x)"},
      {mul({pw(x, y), pw(x, z)}), "Pow[x, Add[y, z]]", "x**y*x**z"},
      {mul({ap(SymFunc::Exp, x), ap(SymFunc::Exp, y)}), "exp(Add[x, y])", "exp(x)*exp(y)"},
      {mul({e, ap(SymFunc::Exp, x)}), "exp(Add[1, x])", "E*exp(x)"},
      {mul({e, e}), "exp(2)", "E*E"},
      {mul({num(2), add({x, num(1)})}), "Add[2, Mul[2, x]]", "2*(x + 1)"},
      {sym_neg(add({x, num(1)})), "Add[-1, Mul[-1, x]]", "-(x + 1)"},
      {mul({x, add({y, num(1)})}), "Mul[x, Add[1, y]]", "x*(y + 1)"},
      {mul({add({x, num(1)})}), "Add[1, x]", "product of one sum"},
      {mul({sqrt_of(num(2)), sqrt_of(num(2))}), "2", "sqrt(2)*sqrt(2)"},
      {mul({num(2), sqrt_of(num(2))}), "Mul[2, Pow[2, 1/2]]", "2*sqrt(2) is not merged"},
      {mul({sym_zoo(), num(0)}), "nan", "zoo*0"},
      {mul({sym_zoo(), x}), "zoo", "zoo*x"},
      {mul({num(0), x}), "0", "0*x"},
      {mul({sym_nan(), num(0)}), "nan", "nan*0"},
      {mul({}), "1", "empty product"},
      {mul({x}), "x", "product of one"},
      {mul({pw(num(2), sym_zoo()), pw(num(2), sym_zoo())}), "nan", "2**zoo * 2**zoo"},
      {mul({add({x, num(1)}), add({x, num(2)}), num(3)}), "Mul[3, Add[1, x], Add[2, x]]", "sums are not expanded"},
      // A power that comes back as a product may bring a base that is
      // already there: collected again into one power.
      {mul({pw(num(8), num(1, 4)), pw(num(8), num(1, 4)), pw(num(2), num(1, 3))}), "Mul[2, Pow[2, 5/6]]",
       "8**(1/2) beside 2**(1/3)"},
  };
  for (const Case& c : cases) EXPECT_EQ(dump(c.got), c.expected) << c.label;
}

TEST(SymAddMul, LongSumsSortLikeShortOnes) {
  for (int n : {5, 20, 21, 40}) {
    std::vector<SymExpr> fwd, rev;
    // Starting at 100 gives all names three digits, so byte order matches the order of creation;
    // with v9 and v10 it would not.
    for (int i = 0; i < n; ++i) fwd.push_back(sym(("v" + std::to_string(100 + i)).c_str()));
    rev.assign(fwd.rbegin(), fwd.rend());
    SymExpr a = add(fwd), b = add(rev);
    ASSERT_TRUE(sym_eq(a, b)) << n;
    // Checked with ASSERT because the loop below indexes args() up to n.
    ASSERT_EQ(a.args().size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) EXPECT_EQ(a.args()[i].name(), fwd[i].name()) << n;
  }
}

TEST(SymAddMul, SplitAndScale) {
  SymExpr x = sym("x"), y = sym("y");
  auto [c1, t1] = split_coefficient(mul({num(3), x, y}));
  EXPECT_EQ(c1, SymNum(3));
  EXPECT_EQ(dump(t1), "Mul[x, y]");
  // A bare number is all coefficient and leaves the term 1, so coefficient times term gives the
  // input back.
  auto [c2, t2] = split_coefficient(num(-2, 3));
  EXPECT_EQ(c2, SymNum::ratio(-2, 3));
  EXPECT_EQ(dump(t2), "1");
  // With the -1 split off, a single factor is left, and it comes back as plain x rather than as a
  // product of one.
  auto [c3, t3] = split_coefficient(mul({num(-1), x}));
  EXPECT_EQ(c3, SymNum(-1));
  EXPECT_EQ(dump(t3), "x");
  EXPECT_EQ(dump(scale_term(SymNum(0), x)), "0");
  EXPECT_EQ(dump(scale_term(SymNum(5), num(1))), "5");
  EXPECT_EQ(dump(scale_term(SymNum(1), x)), "x");
  // Scaling a sum reaches each term, 2*(x + 1) = 2 + 2*x, whereas a product just takes the number
  // as its leading factor.
  EXPECT_EQ(dump(scale_term(SymNum(2), add({x, num(1)}))), "Add[2, Mul[2, x]]");
  EXPECT_EQ(dump(scale_term(SymNum(-2), mul({x, y}))), "Mul[-2, x, y]");
}

}  // namespace sym_test
}  // namespace vq
