/*
 * Checks the conversion of doubles and 64-bit integers to and from decimal text, largely with
 * tables of exact expected results. The output side covers shortest, fixed, scientific and
 * significant-digit forms, and the input side covers parsing of doubles and of integers.
 * Conversions that can refuse return an optional, or a status for integers, so the tests check for
 * success before they read the result. A failed ASSERT leaves its test at once, which keeps an
 * empty optional from being dereferenced but also skips the rows after it.
 */
#include "base/numtext.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace vq {
namespace numtext_test {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Same double bit for bit (tells -0.0 from 0.0).
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Runs two functions over one table: the finished text, and the same number split into sign,
// digits and exponent. The text takes whichever of plain and scientific form is shorter, so 1e16
// prints as "1e+16" while 9007199254740992 stays plain, 16 characters against 21.
TEST(ShortestTest, TextAndDigits) {
  struct Case {
    double x;
    const char* text;
    bool negative;
    const char* digits;
    // Power of ten of the first digit, not of the last: 123 is digits "123" with exponent 2, and
    // 0.30000000000000004 starts at 10^-1. Zero has the single digit "0" and exponent 0.
    int exponent;
  } cases[] = {
      {0.1, "0.1", false, "1", -1},
      {0.1 + 0.2, "0.30000000000000004", false, "30000000000000004", -1},
      {1e16, "1e+16", false, "1", 16},
      {1e23, "1e+23", false, "1", 23},  // the double lies below 1e23; "1e+23" still reads back
      {5e-324, "5e-324", false, "5", -324},
      {1.7976931348623157e308, "1.7976931348623157e+308", false, "17976931348623157", 308},
      {2.2250738585072014e-308, "2.2250738585072014e-308", false, "22250738585072014", -308},
      {123.0, "123", false, "123", 2},
      {9007199254740993.0, "9007199254740992", false, "9007199254740992", 15},
      {-2.5, "-2.5", true, "25", 0},
      {0.0001, "1e-04", false, "1", -4},  // to_chars takes the shorter form
      {0.0, "0", false, "0", 0},
      {-0.0, "-0", true, "0", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(double_to_shortest(c.x), c.text) << c.text;
    auto d = shortest_double_digits(c.x);
    ASSERT_TRUE(d) << c.text;
    EXPECT_EQ(d->negative, c.negative) << c.text;
    EXPECT_EQ(d->digits, c.digits) << c.text;
    EXPECT_EQ(d->exponent, c.exponent) << c.text;
  }
}

// The digits come from the runtime's own searches for most doubles; with the
// sign and the leading digit's exponent they must be what the C++ library's
// scientific shortest form says, subnormals and both signs included.
TEST(ShortestTest, DigitsAgreeWithLibraryOnRandomDoubles) {
  // The fixed seed gives the same doubles on each run, so a failure can be repeated.
  std::mt19937_64 rng(20261213);
  // An ASSERT in here leaves only the lambda, so the loop below goes on with the next double.
  auto check = [](double x) {
    // Random bit patterns include infinities and NaNs, which have no digits to compare.
    if (!std::isfinite(x)) return;
    // 40 characters are ample: the longest shortest form has 24, as in "-2.2250738585072014e-308",
    // so the result's error code needs no check.
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    // to_chars writes no terminating zero; r.ptr marks the end of the text.
    const std::string sci(buf, r.ptr);
    const size_t e_at = sci.find('e');
    std::string digits;
    // Keeps just the digits before the 'e': "-1.5e+00" becomes "15", with the sign and exponent
    // checked apart.
    for (char ch : sci.substr(0, e_at))
      if (ch != '.' && ch != '-') digits += ch;
    const auto d = shortest_double_digits(x);
    ASSERT_TRUE(d) << sci;
    // signbit also sees the sign of -0.0, which a comparison with zero would miss.
    EXPECT_EQ(d->negative, std::signbit(x)) << sci;
    EXPECT_EQ(d->digits, digits) << sci;
    EXPECT_EQ(d->exponent, std::stoi(sci.substr(e_at + 1))) << sci;
  };
  for (int i = 0; i < 20000; ++i) {
    // Raw bits spread the values over the whole exponent range and both signs.
    check(std::bit_cast<double>(rng()));
    // Thousandths from 0 to 999.999, numbers with short decimal forms that raw bits would hardly
    // ever hit.
    check(static_cast<double>(rng() % 1000000) / 1000.0);
    // The shift by 12 clears the sign and the 11 exponent bits and leaves the 52 fraction bits, so
    // the result is a positive subnormal or zero.
    check(std::bit_cast<double>(rng() >> 12));  // subnormal
  }
}

// Infinities and NaN have a text but no digits, so the digit function returns an empty optional
// for them.
TEST(ShortestTest, NonFinite) {
  EXPECT_EQ(double_to_shortest(kInf), "inf");
  EXPECT_EQ(double_to_shortest(-kInf), "-inf");
  EXPECT_EQ(double_to_shortest(kNaN), "nan");
  EXPECT_FALSE(shortest_double_digits(kInf));
  EXPECT_FALSE(shortest_double_digits(kNaN));
}

// Rounding works on the exact binary value, not on the decimal literal. 0.125 is exactly 1/8, so
// two places is a real tie and goes to the even 0.12; 2.675 is stored slightly below its literal
// and rounds down without a tie.
TEST(FixedTest, CorrectlyRoundedTiesToEven) {
  struct Case {
    double x;
    int places;
    const char* text;
    // Names the row when a check fails.
    const char* label;
  } cases[] = {
      {0.125, 2, "0.12", "exact tie down to even"},
      {0.375, 2, "0.38", "exact tie up to even"},
      {2.5, 0, "2", "tie to even, no point"},
      {3.5, 0, "4", "tie to even, up"},
      {0.5, 0, "0", "half to zero"},
      {2.675, 2, "2.67", "not a tie: the double is below 2.675"},
      {1.0, 3, "1.000", "padding zeros"},
      {-0.001, 2, "-0.00", "negative rounds to zero, keeps sign"},
      {-0.0, 2, "-0.00", "negative zero"},
      {0.1, 20, "0.10000000000000000555", "exact binary digits"},
      {1e23, 0, "99999999999999991611392", "exact integer digits"},
      {123456.789, 1, "123456.8", "ordinary"},
      {kNaN, 2, "nan", "NaN"},
      {-kInf, 2, "-inf", "negative infinity"},
  };
  for (const auto& c : cases) {
    auto t = double_to_fixed(c.x, c.places);
    ASSERT_TRUE(t) << c.label;
    EXPECT_EQ(*t, c.text) << c.label;
  }
}

// The smallest subnormal is 2^-1074, whose decimal expansion ends exactly at place 1074. That
// makes it the longest fraction a double can need, and cutting one place gives a true tie.
TEST(FixedTest, LargeCounts) {
  // Every digit of the smallest subnormal.
  auto tiny = double_to_fixed(5e-324, 1074);
  ASSERT_TRUE(tiny);
  // "0." and 1074 digits.
  EXPECT_EQ(tiny->size(), 1076u);
  EXPECT_EQ(tiny->substr(0, 6), "0.0000");
  EXPECT_EQ(tiny->substr(tiny->size() - 30), "538682506419718265533447265625");
  // One place fewer: the last digit 5 is an exact tie; the digit before it (2) is even.
  auto tie = double_to_fixed(5e-324, 1073);
  ASSERT_TRUE(tie);
  // The full text ends in 265625; dropping the tied 5 leaves the even 2, so the end is 26562 and
  // not 26563.
  EXPECT_EQ(tie->substr(tie->size() - 5), "26562");

  auto tenth = double_to_fixed(0.1, kMaxDigitsAfterPoint);
  ASSERT_TRUE(tenth);
  EXPECT_EQ(tenth->size(), 2u + kMaxDigitsAfterPoint);
  // 0.1 is stored as a multiple of 2^-55, so its expansion has 55 places; with "0." that is 57
  // characters, and zeros follow.
  EXPECT_EQ(tenth->substr(0, 57), "0.1000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(tenth->find_first_not_of('0', 57), std::string::npos);

  auto huge = double_to_fixed(-1.7976931348623157e308, kMaxDigitsAfterPoint);
  ASSERT_TRUE(huge);
  // Sign, 309 integer digits, point and the places asked for: the longest fixed text a finite
  // double can give.
  EXPECT_EQ(huge->size(), 1u + 309u + 1u + kMaxDigitsAfterPoint);
  EXPECT_EQ(huge->substr(0, 61), "-179769313486231570814527423731704356798070567525844996598917");

  // Counts just outside 0 to kMaxDigitsAfterPoint are refused, not clamped.
  EXPECT_FALSE(double_to_fixed(1.0, kMaxDigitsAfterPoint + 1));
  EXPECT_FALSE(double_to_fixed(1.0, -1));
}

TEST(ScientificTest, CorrectlyRoundedTiesToEven) {
  struct Case {
    double x;
    // Counts the digit before the point too, so 1 gives no point at all. 12345 at 4 digits is a
    // tie between 1.234 and 1.235 and takes the even one.
    int digits;
    const char* text;
    const char* label;
  } cases[] = {
      {1.5, 7, "1.500000e+00", "padding"},
      {1e-7, 1, "1e-07", "one digit: no point, two exponent digits"},
      {-2.5e120, 3, "-2.50e+120", "three exponent digits"},
      {12345.0, 4, "1.234e+04", "tie down to even"},
      {12355.0, 4, "1.236e+04", "tie up to even"},
      {999999.5, 6, "1.00000e+06", "tie carries into a new digit"},
      {2.5, 1, "2e+00", "tie to even, one digit"},
      {5e-324, 6, "4.94066e-324", "smallest subnormal"},
      {0.0, 3, "0.00e+00", "zero"},
      {-0.0, 1, "-0e+00", "negative zero"},
      {kInf, 3, "inf", "infinity"},
  };
  for (const auto& c : cases) {
    auto t = double_to_scientific(c.x, c.digits);
    ASSERT_TRUE(t) << c.label;
    EXPECT_EQ(*t, c.text) << c.label;
  }
  // One more than the fixed limit is allowed here, since the digit before the point is counted as
  // well.
  auto big = double_to_scientific(0.1, kMaxDigitsAfterPoint + 1);
  ASSERT_TRUE(big);
  // "1." takes 2 characters and "e-01" takes 4.
  EXPECT_EQ(big->size(), 2u + kMaxDigitsAfterPoint + 4u);
  EXPECT_EQ(big->substr(0, 56), "1.000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(big->substr(big->size() - 6), "00e-01");
  EXPECT_FALSE(double_to_scientific(0.1, kMaxDigitsAfterPoint + 2));
  EXPECT_FALSE(double_to_scientific(0.1, 0));
}

// Same rounding as the scientific form, but in parts. The digit string has exactly n characters,
// so zero at 3 digits is "000".
TEST(SignificantDigitsTest, DigitsAndExponent) {
  struct Case {
    double x;
    int n;
    bool negative;
    const char* digits;
    // Taken after rounding: 999999.5 at 6 digits carries to 1000000, which raises the exponent
    // from 5 to 6.
    int exponent;
    const char* label;
  } cases[] = {
      {999999.5, 6, false, "100000", 6, "carry raises the exponent"},
      {9.5, 1, false, "1", 1, "tie to even 10"},
      {8.5, 1, false, "8", 0, "tie to even 8"},
      {0.0001234, 3, false, "123", -4, "small"},
      {-1.5e-300, 2, true, "15", -300, "negative"},
      {1234567.0, 6, false, "123457", 6, "rounded up"},
      {0.0, 3, false, "000", 0, "zero"},
      {-0.0, 1, true, "0", 0, "negative zero"},
  };
  for (const auto& c : cases) {
    auto d = double_significant_digits(c.x, c.n);
    ASSERT_TRUE(d) << c.label;
    EXPECT_EQ(d->negative, c.negative) << c.label;
    EXPECT_EQ(d->digits, c.digits) << c.label;
    EXPECT_EQ(d->exponent, c.exponent) << c.label;
  }
  auto most = double_significant_digits(5e-324, kMaxDigitsAfterPoint + 1);
  ASSERT_TRUE(most);
  // Equals kMaxDigitsAfterPoint + 1, so this also pins that constant at 65535.
  EXPECT_EQ(most->digits.size(), 65536u);
  EXPECT_EQ(most->exponent, -324);
  EXPECT_FALSE(double_significant_digits(1.0, 0));
  EXPECT_FALSE(double_significant_digits(1.0, kMaxDigitsAfterPoint + 2));
  EXPECT_FALSE(double_significant_digits(kNaN, 3));
}

// A number out of range is still accepted: too large reads as infinity, too small as zero with the
// sign kept. 123456789e-340 is about 1.2e-332, far below half the smallest subnormal, and gives 0.
TEST(ParseDoubleTest, Accepted) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"1.5", 1.5},
      {"+1.5", 1.5},
      {"-1.5", -1.5},
      {"1.", 1.0},
      {".5", 0.5},
      {"1E5", 1e5},
      {"1e+5", 1e5},
      {"1e-5", 1e-5},
      {"007", 7.0},
      {"-0", -0.0},
      {"0e999999", 0.0},
      {"0.1", 0.1},
      {"1e-310", 1e-310},
      {"2.4703282292062328e-324", 5e-324},  // just above half the smallest subnormal
      {"2.4703282292062327e-324", 0.0},     // just below: underflows
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1.7976931348623159e308", kInf},  // past the rounding boundary of the largest double
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"0.00000000000000000001e330", kInf},   // leading zeros of the fraction counted
      {"100000000000000000000000e300", kInf},  // digits of the integer part counted
      {"123456789e-340", 0.0},
      {"1e99999999999999999999999", kInf},
      {"-1e-99999999999999999999999", -0.0},
      {"inf", kInf},
      {"-Infinity", -kInf},
      {"+INF", kInf},
      {"iNfInItY", kInf},
  };
  for (const auto& c : cases) {
    auto v = parse_decimal_double(c.text);
    ASSERT_TRUE(v) << c.text;
    // Compares bits because == would let 0.0 pass for "-0".
    EXPECT_TRUE(same_bits(*v, c.value)) << c.text << " gave " << *v;
  }
  // NaN equals nothing, itself included, so it needs its own check. A minus sign before it is
  // accepted but dropped.
  for (const char* text : {"nan", "NaN", "-nan", "+NAN"}) {
    auto v = parse_decimal_double(text);
    ASSERT_TRUE(v) << text;
    EXPECT_TRUE(std::isnan(*v)) << text;
    EXPECT_FALSE(std::signbit(*v)) << text;
  }
}

// The whole text must be a number: blanks, hex, separators, a second sign, an exponent without
// digits and a part of "infinity" are each refused.
TEST(ParseDoubleTest, Refused) {
  for (const char* text : {"", " 1", "1 ", "1x", "+", "-", "++1", "+-1", "--1", "0x10", "0x1p3", "1e", "1e+",
                           ".", "e5", ".e5", "nan(1)", "infin", "infinityy", "in f", "1_000", "1,5",
                           "\xEF\xBC\x91" /* fullwidth one */}) {
    EXPECT_FALSE(parse_decimal_double(text)) << "'" << text << "'";
  }
}

// Bad text outranks overflow: twenty nines followed by x is Invalid, so passing the range must not
// end the scan early. INT64_MIN must read although its magnitude, 2^63, does not fit a positive
// int64_t.
TEST(ParseInt64Test, Table) {
  struct Case {
    const char* text;
    IntTextStatus status;
    int64_t value;
  } cases[] = {
      {"0", IntTextStatus::Ok, 0},
      {"-0", IntTextStatus::Ok, 0},
      {"+7", IntTextStatus::Ok, 7},
      {"007", IntTextStatus::Ok, 7},
      {"9223372036854775807", IntTextStatus::Ok, INT64_MAX},
      {"-9223372036854775808", IntTextStatus::Ok, INT64_MIN},
      {"9223372036854775808", IntTextStatus::Overflow, 0},
      {"-9223372036854775809", IntTextStatus::Overflow, 0},
      {"18446744073709551616", IntTextStatus::Overflow, 0},  // wraps an unsigned accumulator to 0
      {"99999999999999999999999", IntTextStatus::Overflow, 0},
      {"99999999999999999999x", IntTextStatus::Invalid, 0},
      {"", IntTextStatus::Invalid, 0},
      {"-", IntTextStatus::Invalid, 0},
      {"+-1", IntTextStatus::Invalid, 0},
      {" 1", IntTextStatus::Invalid, 0},
      {"1 ", IntTextStatus::Invalid, 0},
      {"1_0", IntTextStatus::Invalid, 0},
      {"1.0", IntTextStatus::Invalid, 0},
      {"\xD9\xA3", IntTextStatus::Invalid, 0},  // Arabic-Indic three
  };
  for (const auto& c : cases) {
    auto r = parse_decimal_int64(c.text);
    EXPECT_EQ(r.status, c.status) << c.text;
    // The value is compared only for Ok; the zeros in the other rows are fillers.
    if (c.status == IntTextStatus::Ok) {
      EXPECT_EQ(r.value, c.value) << c.text;
    }
  }
}

}  // namespace numtext_test
}  // namespace vq
