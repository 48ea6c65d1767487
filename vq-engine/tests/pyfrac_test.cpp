/*
 * Checks two ways of building an exact fraction: from text with fraction_from_text and from a
 * double with rational_from_float_repr. The text cases go through read, which folds a value or an
 * error into one string so that a single table can hold both outcomes. The scale limit is then
 * tested from both sides by comparing rationals directly. The double cases start with fixed values
 * and end by sending each sample through float_repr and fraction_from_text, so the text reader
 * serves as the reference for the direct conversion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "py/pyfrac.h"
#include "py/text.h"

namespace vq {
namespace pyfrac_test {

// The value as "n" or "n/d", or the error as its kind and message.
std::string read(std::string_view text) {
  auto r = fraction_from_text(text);
  if (!r.ok()) {
    const PyError& e = r.error();
    // The message is dropped here, so the table pins only the kind of a zero division.
    if (e.kind == PyErrorKind::ZeroDivision) return "ZeroDivision";
    // A kind the table does not expect becomes "other: " and shows up in the failed comparison
    // together with its message.
    return (e.kind == PyErrorKind::Value ? "Value: " : e.kind == PyErrorKind::Unsupported ? "Unsupported: " : "other: ") +
           e.message;
  }
  return r.value().to_string();
}

// Surrounding whitespace is accepted, but an error quotes the text as it was given: ' 1/x ' keeps
// its spaces. The limit applies to the scale, not the written exponent: "0.5e-100000" has one
// fraction digit, so its scale is -100001 and it is refused. An exponent that does not fit in 64
// signed bits is an invalid literal instead, as with 9223372036854775808.
TEST(FractionFromTextTest, ValuesAndErrors) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"3/6", "1/2"},
      {" -3/6 ", "-1/2"},
      {"\xe2\x80\x83+4/2\n", "2"},
      {"3/0", "ZeroDivision"},
      {"0/0", "ZeroDivision"},
      {"1/-2", "Value: Invalid literal for Fraction: '1/-2'"},
      {"1 / 2", "Value: Invalid literal for Fraction: '1 / 2'"},
      {"1.5/2", "Value: Invalid literal for Fraction: '1.5/2'"},
      {"/2", "Value: Invalid literal for Fraction: '/2'"},
      {"2/", "Value: Invalid literal for Fraction: '2/'"},
      {"1/2/3", "Value: Invalid literal for Fraction: '1/2/3'"},
      {" 1/x ", "Value: Invalid literal for Fraction: ' 1/x '"},
      {"0.1", "1/10"},
      {"-1.25e2", "-125"},
      {"5e-1", "1/2"},
      {"1E5", "100000"},
      {"1.", "1"},
      {".5", "1/2"},
      {"-0", "0"},
      {"-0.0", "0"},
      {"007.50", "15/2"},
      {"1e+0000000000000000000000003", "1000"},
      {".", "Value: Invalid literal for Fraction: '.'"},
      {"+", "Value: Invalid literal for Fraction: '+'"},
      {"", "Value: Invalid literal for Fraction: ''"},
      {"e5", "Value: Invalid literal for Fraction: 'e5'"},
      {"1e", "Value: Invalid literal for Fraction: '1e'"},
      {"1e+", "Value: Invalid literal for Fraction: '1e+'"},
      {"1e5.0", "Value: Invalid literal for Fraction: '1e5.0'"},
      {"1.2.3", "Value: Invalid literal for Fraction: '1.2.3'"},
      {"1_000", "Value: Invalid literal for Fraction: '1_000'"},
      {"0x10", "Value: Invalid literal for Fraction: '0x10'"},
      {"inf", "Value: Invalid literal for Fraction: 'inf'"},
      {"nan", "Value: Invalid literal for Fraction: 'nan'"},
      {"--1", "Value: Invalid literal for Fraction: '--1'"},
      {"it's", "Value: Invalid literal for Fraction: \"it's\""},
      {"1e100001", "Unsupported: a decimal exponent beyond 100000"},
      {"0.5e-100000", "Unsupported: a decimal exponent beyond 100000"},
      {"1e99999999999999999999", "Value: Invalid literal for Fraction: '1e99999999999999999999'"},
      {"1e9223372036854775808", "Value: Invalid literal for Fraction: '1e9223372036854775808'"},
      // The scale is the exponent minus the fraction digits; these would wrap in 64 bits.
      {"0.5e-9223372036854775808", "Unsupported: a decimal exponent beyond 100000"},
      {"0.5e9223372036854775807", "Unsupported: a decimal exponent beyond 100000"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

TEST(FractionFromTextTest, ScaleLimitIsInclusive) {
  auto big = fraction_from_text("1e100000");
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big.value(), Rational(BigInt::pow(BigInt(10), 100000)));
  auto small = fraction_from_text("1e-100000");
  ASSERT_TRUE(small.ok());
  EXPECT_EQ(small.value(), Rational(BigInt(1), BigInt::pow(BigInt(10), 100000)));
  // Nine fraction digits against an exponent of 100009 leave a scale of 100000.
  auto shifted = fraction_from_text("1.000000000e100009");
  ASSERT_TRUE(shifted.ok());
  // The digits 1000000000 times 10**100000 make 10**100009, so a value above 10**100000 is
  // accepted as long as its scale is within the limit.
  EXPECT_EQ(shifted.value(), Rational(BigInt::pow(BigInt(10), 100009)));
}

TEST(RationalFromFloatReprTest, ShortestDecimalValue) {
  struct Case {
    double x;
    const char* expected;
  } cases[] = {
      {0.1, "1/10"},
      {-2.5, "-5/2"},
      {1e22, "10000000000000000000000"},
      {-0.0, "0"},
      {1.0 / 3.0, "3333333333333333/10000000000000000"},
  };
  for (const auto& c : cases) {
    auto q = rational_from_float_repr(c.x);
    ASSERT_TRUE(q.has_value()) << c.expected;
    EXPECT_EQ(q->to_string(), c.expected);
  }
  auto tiny = rational_from_float_repr(5e-324);
  ASSERT_TRUE(tiny.has_value());
  // 5 / 10**324 reduces to 1 / (2 * 10**323).
  EXPECT_EQ(*tiny, Rational(BigInt(1), BigInt(2) * BigInt::pow(BigInt(10), 323)));
  // Infinities and NaN have no fraction, which is reported as an empty optional.
  EXPECT_FALSE(rational_from_float_repr(std::numeric_limits<double>::infinity()).has_value());
  EXPECT_FALSE(rational_from_float_repr(-std::numeric_limits<double>::infinity()).has_value());
  EXPECT_FALSE(rational_from_float_repr(std::nan("")).has_value());
}

// The fraction is built from the shortest digits rather than read back from
// the repr: it must be the repr's value for whole numbers either side of
// 2**53, subnormals, the ends of the range and doubles drawn at random bits.
TEST(RationalFromFloatReprTest, MatchesTheReprReadBack) {
  // 4503599627370495.5 is 2**52 - 0.5, the largest double that still has a fractional part.
  std::vector<double> xs = {9007199254740991.0, 9007199254740992.0, 9007199254740994.0, 123456789012345678.0,
                            4503599627370495.5, 1e15, 1e16, 1e17, 0.30000000000000004, 2.2250738585072014e-308,
                            4.9406564584124654e-324, 1.7976931348623157e308, 1e-5, 123.456, 0.5, 3.0};
  uint64_t bits = 0x9e3779b97f4a7c15u;
  for (int i = 0; i < 4000; ++i) {
    // Unsigned arithmetic wraps modulo 2**64, so the fixed start gives the same samples on every
    // run and a failure can be repeated.
    bits = bits * 6364136223846793005u + 1442695040888963407u;
    double x;
    // Copying the bytes reinterprets the bits without breaking the aliasing rules, and it reaches
    // exponents across the whole range.
    std::memcpy(&x, &bits, sizeof x);
    // Random bits can also form an infinity or a NaN, for which the assertion on q below would
    // fail.
    if (std::isfinite(x)) xs.push_back(x);
  }
  for (double x : xs) {
    for (double v : {x, -x}) {
      const auto q = rational_from_float_repr(v);
      const auto text = fraction_from_text(float_repr(v));
      // Both results must hold a value before the comparison reads them.
      ASSERT_TRUE(q.has_value() && text.ok()) << float_repr(v);
      EXPECT_EQ(*q, text.value()) << float_repr(v);
    }
  }
}

}  // namespace pyfrac_test
}  // namespace vq
