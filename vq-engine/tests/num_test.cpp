/*
 * Checks the number helpers for text and floating-point work: formatting to a count of significant
 * digits, parsing float text, a scaled hypotenuse, two logarithms and the trimming of Unicode
 * space. The functions are called directly and independently, with tables for ordinary inputs and
 * separate checks where == cannot decide, as with NaN and the sign of zero. The logarithms are
 * compared with the platform's own, within one unit in the last place.
 */
#include "base/num.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace num_test {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The decimal exponent after rounding picks the form: below -4 or at least the count gives
// scientific, otherwise plain, and trailing zeros are dropped. At 6 digits 123456 has exponent 5
// and stays plain, while 999999.5 rounds up to exponent 6 and becomes 1e+06.
TEST(FormatSignificant, Table) {
  struct Case {
    double x;
    uint64_t n;
    const char* want;
  };
  const Case cases[] = {
      {1234567, 6, "1.23457e+06"},
      {123456, 6, "123456"},
      {0.5, 6, "0.5"},
      {0.0001, 6, "0.0001"},
      {0.00001, 6, "1e-05"},
      {2.0, 6, "2"},
      {-1.5e-300, 6, "-1.5e-300"},
      {1e100, 6, "1e+100"},
      {3.14159, 4, "3.142"},
      {1000, 4, "1000"},
      {12345, 4, "1.234e+04"},  // exact tie goes to the even digit
      {12355, 4, "1.236e+04"},
      {0.0, 6, "0"},
      {-0.0, 6, "-0"},
      {123, 0, "1e+02"},  // a count of 0 is 1
      {0.0001234, 3, "0.000123"},
      {0.00001234, 3, "1.23e-05"},
      {999999.5, 6, "1e+06"},  // the carry raises the exponent to the count
      {9.9999996, 6, "10"},
      {100, 1, "1e+02"},
      {100, 3, "100"},
      {5e-324, 6, "4.94066e-324"},
      {0.1, 17, "0.10000000000000001"},
      {-2.5e120, 12, "-2.5e+120"},
      {kNan, 6, "nan"},
      {kInf, 6, "inf"},
      {-kInf, 4, "-inf"},
  };
  for (const Case& c : cases) {
    auto r = vq::format_significant(c.x, c.n);
    ASSERT_TRUE(r.ok()) << c.want;
    EXPECT_EQ(*r, c.want) << "x=" << c.x << " n=" << c.n;
  }
}

TEST(FormatSignificant, CountLimit) {
  auto ok = vq::format_significant(1.0 / 3.0, vq::kMaxSignificantDigits);
  ASSERT_TRUE(ok.ok());
  // The 20 characters are "0." and 18 digits. The last two, 14, come from the exact expansion of
  // the double nearest 1/3, so digits past the 17th are neither padded nor made up.
  EXPECT_EQ(ok->substr(0, 20), "0.333333333333333314");
  auto refused = vq::format_significant(1.0, vq::kMaxSignificantDigits + 1);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), vq::py_value_error("Formatting argument out of range"));
}

// An empty want means the text is refused. An underscore must stand between two digits, and the
// whole trimmed text must be a number. Hex and nan(1), which strtod accepts, are refused, while an
// overflow such as 1e400 is infinity.
TEST(ParseFloatText, Table) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  const Case cases[] = {
      {" 3 ", 3.0},
      {"3.0", 3.0},
      {"1_000", 1000.0},
      {"1_000.5", 1000.5},
      {"1_0.5_0", 10.5},
      {"1e1_0", 1e10},
      {" -Infinity ", -kInf},
      {"+inF", kInf},
      {"1.", 1.0},
      {".5", 0.5},
      {"1e5", 1e5},
      {"-1E-2", -0.01},
      {"1e400", kInf},
      {"\xC2\xA0 2 \xE2\x80\x83", 2.0},  // no-break space, em space
      {"1__000", std::nullopt},
      {"_1", std::nullopt},
      {"1_", std::nullopt},
      {"1._5", std::nullopt},
      {"1_.5", std::nullopt},
      {"0x10", std::nullopt},
      {"1e", std::nullopt},
      {"+-1", std::nullopt},
      {"e5", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"1 2", std::nullopt},
      {"abc", std::nullopt},
      {"nan(1)", std::nullopt},
      {"1.5.2", std::nullopt},
      {"\xD9\xA1", std::nullopt},  // an Arabic-Indic digit one
  };
  for (const Case& c : cases) {
    std::optional<double> got = vq::parse_float_text(c.text);
    // Must be an ASSERT_, since *c.want below is valid only when both sides agree on having a
    // value.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << '"' << c.text << '"';
    if (got) {
      EXPECT_EQ(*got, *c.want) << '"' << c.text << '"';
    }
  }
}

TEST(ParseFloatText, SignsOfZeroAndNan) {
  auto z = vq::parse_float_text("-1e-400");
  ASSERT_TRUE(z);
  EXPECT_EQ(*z, 0.0);
  // -0.0 == 0.0 is true, so the comparison above cannot see whether the underflow kept its minus
  // sign.
  EXPECT_TRUE(std::signbit(*z));
  for (const char* t : {"nan", "-NaN", " +nan "}) {
    auto n = vq::parse_float_text(t);
    ASSERT_TRUE(n) << t;
    EXPECT_TRUE(std::isnan(*n) && !std::signbit(*n)) << t;
  }
}

TEST(ScaledHypot, Table) {
  struct Case {
    std::vector<double> v;
    double want;
    const char* label;
  };
  const Case cases[] = {
      {{3, 4}, 5.0, "exact"},
      {{1e300, 1e300}, 1.4142135623730952e300, "no overflow"},
      {{1e-300, 1e-300}, 1.414213562373095e-300, "no underflow"},
      {{5e-324, 5e-324}, 5e-324, "subnormal path"},
      {{1e-310, 3e-310, 2e-311}, 3.16859590355097e-310, "subnormal three"},
      {{1.5, 2.5, 3.5}, 4.55521678957215, "three"},
      {{0.1, 0.2, 0.3, 0.4}, 0.5477225575051661, "four"},
      {{1.7976931348623157e308, 1e308}, kInf, "true overflow"},
      {{0, 0, 0}, 0.0, "zeros"},
      {{}, 0.0, "empty"},
      {{0.30000000000000004}, 0.30000000000000004, "single"},
  };
  for (const Case& c : cases) {
    std::vector<double> v = c.v;
    // The caller supplies the largest magnitude and the NaN flag. The rows hold no negative
    // numbers, so fmax over the plain values is enough, and an empty row leaves 0.0.
    double max = 0.0;
    for (double x : v) max = std::fmax(max, x);
    EXPECT_EQ(vq::scaled_hypot(v, max, false), c.want) << c.label;
  }
  // Infinity wins over NaN; with a finite maximum the NaN flag decides.
  std::vector<double> with_nan{kInf, kNan};
  EXPECT_EQ(vq::scaled_hypot(with_nan, kInf, true), kInf);
  std::vector<double> only_nan{1.0, kNan};
  EXPECT_TRUE(std::isnan(vq::scaled_hypot(only_nan, 1.0, true)));
}

// The kernels must agree with the platform's correctly rounded-in-practice
// functions to the last bit or one unit in the last place.
void expect_within_ulp(double got, double want, double x, const char* what) {
  // Also needed for infinities: if both were infinite, the subtraction below would give NaN and
  // the check would fail.
  if (got == want) return;
  EXPECT_LE(std::fabs(got - want), std::fabs(std::nextafter(want, kInf) - want)) << what << " of " << x;
}

TEST(Log1p, AgreesWithThePlatformAndSpecialValues) {
  const double xs[] = {1e-300, -1e-300, 1e-17, 3e-9, -3e-9, 1e-5, 0.1, -0.1, 0.41, 0.42, -0.29, -0.3, 0.5, -0.5,
                       -0.9999999, 1.0, 2.0, 10.0, 1e10, 1e300, 1.7976931348623157e308};
  for (double x : xs) expect_within_ulp(vq::log1p_f64(x), std::log1p(x), x, "log1p");
  // log1p(x) is about x - x*x/2, and 5e-41 is far too small to move 1e-20, so x itself must
  // return.
  EXPECT_EQ(vq::log1p_f64(1e-20), 1e-20);
  EXPECT_TRUE(std::signbit(vq::log1p_f64(-0.0)));
  EXPECT_EQ(vq::log1p_f64(-1.0), -kInf);
  EXPECT_TRUE(std::isnan(vq::log1p_f64(-1.5)));
  EXPECT_EQ(vq::log1p_f64(kInf), kInf);
  EXPECT_TRUE(std::isnan(vq::log1p_f64(kNan)));
}

TEST(Log10Extended, AgreesWithThePlatformAndSpecialValues) {
  const double xs[] = {1e-320, 1e-300, 0.001, 0.3, 0.5, 1.0, 2.0, 3.0, 7.5, 1000.0, 12345.678, 1e22, 1e300};
  for (double x : xs) expect_within_ulp(vq::log10_extended(x).first, std::log10(x), x, "log10");
  EXPECT_EQ(vq::log10_extended(1.0).first, 0.0);
  // Comparing the pair checks the second part too; the other checks here read only the first.
  EXPECT_EQ(vq::log10_extended(0.0), std::make_pair(-kInf, 0.0));
  EXPECT_EQ(vq::log10_extended(-0.0).first, -kInf);
  EXPECT_TRUE(std::isnan(vq::log10_extended(-2.0).first));
  EXPECT_EQ(vq::log10_extended(kInf).first, kInf);
  EXPECT_TRUE(std::isnan(vq::log10_extended(kNan).first));
}

TEST(TrimUnicodeSpace, KeepsInnerSpaceAndIllFormedBytes) {
  // The three bytes at the end are U+3000, the ideographic space, which is trimmed as a whole.
  EXPECT_EQ(vq::trim_unicode_space("\t a b \n\xE3\x80\x80"), "a b");
  EXPECT_EQ(vq::trim_unicode_space(" \xFF "), "\xFF");
  EXPECT_EQ(vq::trim_unicode_space("   "), "");
}

}  // namespace num_test
