#include "base/bignum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vq {
namespace bignum_test {

TEST(BigIntTest, ToDoubleRoundsToNearestEven) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"9007199254740993", 9007199254740992.0},    // 2**53 + 1: tie, to even
      {"9007199254740995", 9007199254740996.0},    // 2**53 + 3: tie, to even (up)
      {"18014398509481985", 18014398509481984.0},  // below half an ulp
      {"-9007199254740993", -9007199254740992.0},
      {"0", 0.0},
  };
  for (const auto& c : cases) {
    auto n = BigInt::from_decimal(c.text);
    ASSERT_TRUE(n) << c.text;
    EXPECT_EQ(n->to_double(), c.expected) << c.text;
  }
  EXPECT_TRUE(std::isinf(BigInt::pow2(1024).to_double()));
  EXPECT_EQ(BigInt::pow2(1023).to_double(), std::ldexp(1.0, 1023));
}

TEST(RationalTest, ToDoubleIsCorrectlyRoundedIncludingSubnormals) {
  EXPECT_EQ(Rational(BigInt(1), BigInt(3)).to_double(), 1.0 / 3.0);
  EXPECT_EQ(Rational(BigInt(-2), BigInt(3)).to_double(), -2.0 / 3.0);
  EXPECT_EQ(Rational(BigInt(1), BigInt::pow2(1074)).to_double(), std::numeric_limits<double>::denorm_min());
  // Exactly half the smallest subnormal rounds to even: zero.
  EXPECT_EQ(Rational(BigInt(1), BigInt::pow2(1075)).to_double(), 0.0);
  // Just above half rounds up.
  EXPECT_EQ(Rational(BigInt::pow2(100) + BigInt(1), BigInt::pow2(1175)).to_double(),
            std::numeric_limits<double>::denorm_min());
  for (double x : {0.1, 1e-310, 123456.789, -5e-324, 1.7976931348623157e308})
    EXPECT_EQ(Rational::from_double(x).to_double(), x) << x;
}

TEST(RationalTest, KeepsLowestTerms) {
  Rational r(BigInt(6), BigInt(-4));
  EXPECT_EQ(r.to_string(), "-3/2");
  EXPECT_EQ((r + Rational(BigInt(3), BigInt(2))).to_string(), "0");
  EXPECT_EQ(Rational::from_double(0.1).den(), BigInt::pow2(55));
}

// The operators work small parts in machine words and hand larger ones, and
// results that outgrow the words, to GMP: every pair from a grid of parts
// around the word limits must agree with GMP's own rational arithmetic.
TEST(RationalTest, OperatorsAgreeWithGmpAcrossTheWordLimits) {
  const char* parts[] = {"0", "1", "2", "3", "6", "7", "12", "4294967296", "4294967311",
                         "3037000499", "3037000500", "4611686018427387904", "9223372036854775783",
                         "9223372036854775807", "9223372036854775808", "18446744073709551616"};
  std::vector<Rational> values;
  for (const char* n : parts)
    for (const char* d : {"1", "2", "3", "4294967296", "9223372036854775807", "9223372036854775808"})
      for (int sign : {1, -1}) {
        if (std::string(n) == "0" && sign < 0) continue;
        values.emplace_back(*BigInt::from_decimal(n) * BigInt(sign), *BigInt::from_decimal(d));
      }
  auto gmp = [](void (*op)(mpq_ptr, mpq_srcptr, mpq_srcptr), const Rational& a, const Rational& b) {
    Rational r;
    op(r.raw(), a.raw(), b.raw());
    return r.to_string();
  };
  for (const Rational& a : values) {
    for (const Rational& b : values) {
      const std::string label = a.to_string() + " and " + b.to_string();
      EXPECT_EQ((a + b).to_string(), gmp(mpq_add, a, b)) << label;
      EXPECT_EQ((a - b).to_string(), gmp(mpq_sub, a, b)) << label;
      EXPECT_EQ((a * b).to_string(), gmp(mpq_mul, a, b)) << label;
      if (!b.is_zero()) {
        EXPECT_EQ((a / b).to_string(), gmp(mpq_div, a, b)) << label;
      }
      Rational sum = a;
      sum += b;
      Rational difference = a;
      difference -= b;
      Rational product = a;
      product *= b;
      EXPECT_EQ(sum, a + b) << label;
      EXPECT_EQ(difference, a - b) << label;
      EXPECT_EQ(product, a * b) << label;
    }
  }
}

}  // namespace bignum_test
}  // namespace vq
