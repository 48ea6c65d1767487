/*
 * Tests formatting by a Python format spec: py_format on ints, floats, complex numbers and
 * fractions, then the spec parser and the smaller helpers by themselves. Tables of value, spec and
 * expected text go through expect_texts, while failures have tables that compare the whole error.
 * An int whose spec has no integer meaning is formatted as a double, and so is one whose spec does
 * not parse, so many odd specs still yield text instead of an error.
 */
#include "py/pyfmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "symbolic/sym.h"
#include "test_values.h"

namespace vq {
namespace pyfmt_test {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using testval::frac;

// The expected text is a std::string because some rows assemble long runs of digits.
struct Case {
  PyValue value;
  const char* spec;
  std::string text;
};

void expect_texts(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto r = py_format(c.value, c.spec);
    // A refusal ends this function, so later rows of the same table are not tried; a mere
    // difference in text is noted and the loop goes on.
    ASSERT_TRUE(r.ok()) << "spec '" << c.spec << "' expected '" << c.text << "': " << r.error().debug_text();
    EXPECT_EQ(r.value(), c.text) << "spec '" << c.spec << "'";
  }
}

// With a leading 0 in the width, zeros go between the sign or prefix and the digits, and the width
// counts all of it: -255 under "#08x" is -0x000ff, eight characters. Padding comes after grouping,
// so the added zeros get no commas and 1234 under "08,d" is 0001,234. Groups are of three digits
// in decimal and of four in binary and hexadecimal.
TEST(PyFormatTest, Integers) {
  // A bool prints as True only under an empty spec; any width or type makes it 1 or 0. The
  // smallest int64 has a magnitude of 2**63, which int64 cannot hold, so it cannot simply be
  // negated before its digits are written. The last row shows the loss on the way to a double,
  // which cannot represent 2**53 + 1.
  expect_texts({
      {make_int(5), "", "5"},
      {make_int(-5), "+", "-5"},
      {make_int(5), "+", "+5"},
      {make_int(0), " ", " 0"},
      {make_bool(true), "", "True"},
      {make_bool(true), "d", "1"},
      {make_bool(true), ">4", "   1"},
      {make_bool(false), "f", "0.000000"},
      {make_int(255), "#x", "0xff"},
      {make_int(255), "#X", "0XFF"},
      {make_int(255), "#d", "255"},
      {make_int(255), "#o", "0o377"},
      {make_int(5), "#b", "0b101"},
      {make_int(-255), "#08x", "-0x000ff"},
      {make_int(1234567), ",", "1,234,567"},
      {make_int(1234567), "_", "1_234_567"},
      // Leading groups of one and of two digits.
      {make_int(12), ",", "12"},
      {make_int(-12), ",", "-12"},
      {make_int(12345), ",", "12,345"},
      {make_int(12345678), "_", "12_345_678"},
      {make_int(123456), ",", "123,456"},
      {make_int(0x3ffff), "_x", "3_ffff"},
      {make_int(255), "_b", "1111_1111"},
      {make_int(65535), "_x", "ffff"},
      {make_int(1048575), "_x", "f_ffff"},
      {make_int(1234), "n", "1234"},
      {make_int(1234), ",n", "1,234"},
      {make_int(65), "c", "A"},
      {make_int(65), "3c", "A  "},
      {make_int(65), ".2c", "A"},
      {make_int(65), "+c", "A"},
      {make_int(0x1F600), "c", "\xf0\x9f\x98\x80"},
      {make_int(1234), "08,d", "0001,234"},
      {make_int(1234), "<8", "1234    "},
      {make_int(1234), "^7", " 1234  "},
      {make_int(-5), "=5", "-   5"},
      {make_int(-5), "*^7", "**-5***"},
      {make_int(5), "<<5", "5<<<<"},
      {make_int(5), "0<5", "50000"},
      {make_int(5), "\xc3\xa9>4", "\xc3\xa9\xc3\xa9\xc3\xa9" "5"},
      {make_int(INT64_MIN), "x", "-8000000000000000"},
      {make_int(INT64_MIN), ",", "-9,223,372,036,854,775,808"},
      // The extremes of the machine-word ints in every base, and the empty magnitude.
      {make_int(INT64_MIN), "#b", "-0b1" + std::string(63, '0')},
      {make_int(INT64_MAX), "#o", "0o777777777777777777777"},
      {make_int(INT64_MAX), "X", "7FFFFFFFFFFFFFFF"},
      {make_int(INT64_MAX), "_", "9_223_372_036_854_775_807"},
      {make_int(0), "#x", "0x0"},
      {make_int(0), "b", "0"},
      {make_bool(true), "#x", "0x1"},
      // Specs the integer forms refuse go to the double.
      {make_int(5), ".2f", "5.00"},
      {make_int(5), "e", "5.000000e+00"},
      {make_int(5), "%", "500.000000%"},
      {make_int(5), "s", "5.0"},
      {make_int(5), "5.2.1", "5"},  // does not parse: significant digits of the double
      {make_int(9007199254740993), "g", "9.0072e+15"},
  });
}

TEST(PyFormatTest, BigIntegers) {
  // In hexadecimal this is a 4 followed by 17 zeros, since 70 = 4 * 17 + 2. Grouped by four from
  // the right, its 18 digits leave a first group of two.
  const BigInt p70 = BigInt::pow2(70);  // 1180591620717411303424
  expect_texts({
      {make_integer(p70), "", "1180591620717411303424"},
      {make_integer(p70), "d", "1180591620717411303424"},
      {make_integer(-p70), ",", "-1,180,591,620,717,411,303,424"},
      {make_integer(p70), ",d", "1,180,591,620,717,411,303,424"},
      {make_integer(p70), "x", "400000000000000000"},
      {make_integer(p70), "_x", "40_0000_0000_0000_0000"},
      {make_integer(p70), ">25", "   1180591620717411303424"},
      {make_integer(p70), "e", "1.180592e+21"},
  });
}

TEST(PyFormatTest, DigitLimitOfBigIntegers) {
  // The two wordings differ only in the run of spaces after "use". Specs with an alignment or a
  // sign bring this one, while an empty spec, "d" and "," bring the plain one; the text is
  // compared exactly, so the difference matters.
  const std::string spaced =
      "Exceeds the limit (4300 digits) for integer string conversion; use                          "
      "sys.set_int_max_str_digits() to increase the limit";
  const std::string plain =
      "Exceeds the limit (4300 digits) for integer string conversion; use sys.set_int_max_str_digits() to increase "
      "the limit";
  const BigInt under = BigInt::pow2(14284) - BigInt(1);        // 4300 digits
  const BigInt over_counted = BigInt::pow(BigInt(10), 4300);  // 14285 bits, 4301 digits
  // Any number this long has at least 4302 digits, so its bit length alone settles the refusal.
  // The one above has to be judged by its digits.
  const BigInt over_at_once = BigInt::pow2(14288);             // 14289 bits

  auto ok = py_format(make_integer(under), ">4400");
  ASSERT_TRUE(ok.ok());
  // One hundred spaces and 4300 digits: padding does not count towards the limit.
  EXPECT_EQ(ok.value().size(), 4400u);
  struct ErrCase {
    BigInt n;
    const char* spec;
    std::string message;
  } cases[] = {
      {over_counted, ">10", spaced},
      {over_at_once, "+", spaced},
      {over_counted, "", plain},
      {over_counted, "d", plain},
      {over_at_once, ",", plain},
  };
  for (const auto& c : cases) {
    auto r = py_format(make_integer(c.n), c.spec);
    ASSERT_FALSE(r.ok()) << c.spec;
    EXPECT_EQ(r.error(), py_value_error(c.message)) << c.spec;
  }
  // Hexadecimal has no limit.
  auto hex = py_format(make_integer(over_at_once), "x");
  ASSERT_TRUE(hex.ok());
  // 2**14288 is 16**3572, hence a 1 and 3572 zeros.
  EXPECT_EQ(hex.value(), "1" + std::string(3572, '0'));
  // Beyond the double range a float form overflows.
  auto f = py_format(make_integer(BigInt::pow(BigInt(10), 400)), ".2f");
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error(), py_overflow());
}

// Rounding works on the exact binary value. 0.125 is a true tie and goes to the even digit, giving
// 0.12, while 2.675 is stored slightly below its decimal form and gives 2.67. A negative number
// that rounds to zero keeps its minus.
TEST(PyFormatTest, Floats) {
  // An empty spec gives the repr, but a sign or comma without a type gives at most 12 significant
  // digits, so 1/3 under "+" ends after twelve threes. Types that do not suit a float, such as "d"
  // or "abc", also print significant digits and are not refused. An underscore does not group a
  // float, and "E" still writes a small e.
  expect_texts({
      {make_float(2.5), "", "2.5"},
      {make_float(2.5), "g", "2.5"},
      {make_float(1e-5), "g", "1e-05"},
      {make_float(123456789.0), "g", "1.23457e+08"},
      {make_float(123456789.0), "", "123456789.0"},
      {make_float(123456789.0), ",", "123,456,789"},
      {make_float(1.0 / 3.0), "+", "+0.333333333333"},
      {make_float(0.1), ".12g", "0.1"},
      {make_float(0.1), "+", "+0.1"},
      {make_float(1e16), ",", "1e+16"},
      {make_float(0.125), ".2f", "0.12"},
      {make_float(0.375), ".2f", "0.38"},
      {make_float(2.675), ".2f", "2.67"},
      {make_float(-0.0), ".1f", "-0.0"},
      {make_float(-0.0), "g", "-0"},
      {make_float(-0.001), ".2f", "-0.00"},
      {make_float(kNan), "f", "nan"},
      {make_float(kInf), "+e", "+inf"},
      {make_float(-kInf), "%", "-inf%"},
      {make_float(kNan), "+", "+nan"},
      {make_float(0.0), "+f", "+0.000000"},
      {make_float(kNan), "10", "       nan"},
      {make_float(1.5), "E", "1.500000e+00"},
      {make_float(1.5), "G", "1.5"},
      {make_float(1e300), "F", "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160.000000"},
      {make_float(1e-7), ".0e", "1e-07"},
      {make_float(-2.5e120), ".2e", "-2.50e+120"},
      {make_float(1234.5), ",.2f", "1,234.50"},
      {make_float(1234.5), "+,.1f", "+1,234.5"},
      {make_float(1234.5), "_.2f", "1234.50"},
      {make_float(1234.5), "-.2f", "1234.50"},
      {make_float(1234.5), "#.0f", "1234"},
      {make_float(-1234567.5), ",.1f", "-1,234,567.5"},
      {make_float(0.5), ".1%", "50.0%"},
      {make_float(1.5), "010.2f", "0000001.50"},
      {make_float(-1.5), "010.2f", "-000001.50"},
      {make_float(1.5), " .2f", " 1.50"},
      {make_float(-1.5), "^9.1f", "  -1.5   "},
      {make_float(1234.5), "012,.1f", "000001,234.5"},
      {make_float(2.5), "x>8", "xxxxx2.5"},
      {make_float(2.5), "0", "2.5"},
      {make_float(2.5), "d", "2.5"},
      {make_float(2.5), "x", "2.5"},
      {make_float(2.5), "abc", "2.5"},
      {make_float(2.5), ".f", "2.500000"},
      {make_float(2.5), ".+3f", "2.500"},
      {make_float(1234567.0), ".3", "1.23e+06"},
  });
}

// With a spec, each part of a complex number is formatted separately and no parentheses are added.
// The width applies to each part too: under "5" the parts 1 and 2 are padded to five characters
// each, with the joining sign outside the padding. Only an empty spec gives the usual repr.
TEST(PyFormatTest, ComplexAndFractions) {
  // Fractions round ties to even, so 5/2 becomes 2 and 7/2 becomes 4. The row with 100 decimals
  // shows the digits of the double nearest to 1/3, which leave the threes after the sixteenth
  // place.
  expect_texts({
      {make_complex(1, -2), ".1f", "1.0-2.0j"},
      {make_complex(1, 2), ".2f", "1.00+2.00j"},
      {make_complex(1, 2), "+.1f", "+1.0+2.0j"},
      {make_complex(1, -2), "+.1f", "+1.0-2.0j"},
      {make_complex(1, 2), "5", "  1.0+  2.0j"},
      {make_complex(0, 1), "", "1j"},
      {make_complex(-0.0, 1), "", "(-0+1j)"},
      {frac(1, 3), ".2f", "0.33"},
      {frac(5, 2), ".0f", "2"},
      {frac(7, 2), ".0f", "4"},
      {frac(-5, 2), ".0f", "-2"},
      {frac(-1, 1000), ".2f", "-0.00"},
      {frac(1, 8), ".+2f", "0.12"},
      {frac(3, 8), ".2f", "0.38"},
      {frac(1, 3), "", "1/3"},
      {frac(4, 2), "", "2"},
      {frac(1, 3), ".3g", "0.333"},
      {frac(1, 3), "8.2f", "    0.33"},
      {frac(1, 3), ".-2f", "0.333333"},
      {frac(1, 3), ".100f", "0.3333333333333333148296162562473909929394721984863281250000000000000000000000000000000000000000000000"},
  });
  // The exact form keeps every digit of a value far beyond the double range.
  auto huge = py_format(make_fraction(Rational(BigInt::pow(BigInt(10), 400), BigInt(3))), ".2f");
  ASSERT_TRUE(huge.ok());
  // 10**400 / 3 has 400 threes before the point; through a double it would have been infinite.
  EXPECT_EQ(huge.value(), std::string(400, '3').append(".33"));
}

// Code points above 0x10FFFF, negative ones and surrogates such as 0xD800 share one message.
// Commas go with decimal output and not with "x" or "b", and the integer types take no precision.
// Values that are not numbers accept only the empty spec.
TEST(PyFormatTest, Errors) {
  struct ErrCase {
    PyValue value;
    const char* spec;
    PyError error;
  } cases[] = {
      {make_int(255), ",x", py_value_error("Cannot specify ',' with 'x'.")},
      {make_int(255), ",b", py_value_error("Cannot specify ',' with 'b'.")},
      {make_int(-1), "c", py_value_error("%c arg not in range(0x110000)")},
      {make_int(0x110000), "c", py_value_error("%c arg not in range(0x110000)")},
      {make_int(0xD800), "c", py_value_error("%c arg not in range(0x110000)")},
      {make_int(5), ".2", py_value_error("Precision not allowed in integer format specifier")},
      {make_int(5), ".2d", py_value_error("Precision not allowed in integer format specifier")},
      {make_int(5), ".2x", py_value_error("Precision not allowed in integer format specifier")},
      {make_str("abc"), ">5", py_unsupported("format spec >5 for this value")},
      {make_list({}), "s", py_unsupported("format spec s for this value")},
      {make_none(), "d", py_unsupported("format spec d for this value")},
      {sym_expr_value(sym_symbol("x")), "g", py_unsupported("format spec g for this value")},
      {make_float(1.0), ".70000f", py_value_error("Formatting argument out of range")},
      {make_float(1.0), ".70000g", py_value_error("Formatting argument out of range")},
  };
  for (const auto& c : cases) {
    auto r = py_format(c.value, c.spec);
    ASSERT_FALSE(r.ok()) << c.spec;
    EXPECT_EQ(r.error(), c.error) << c.spec;
  }
  // The empty spec gives the same text as str, so the string comes without quotes but the one
  // inside the list has them.
  expect_texts({{make_str("abc"), "", "abc"}, {make_none(), "", "None"}, {make_list({make_str("a")}), "", "['a']"}});
  auto nul = py_format(make_int(0), "c");
  ASSERT_TRUE(nul.ok());
  // Built with an explicit length, because a literal holding just a zero byte would read as empty.
  EXPECT_EQ(nul.value(), std::string(1, '\0'));
}

TEST(PyFormatTest, ParseFormatSpec) {
  // Uses every field in the order the parser expects: fill, alignment, sign, #, 0, width,
  // grouping, precision, type. The explicit fill and alignment win over the 0 flag, which is still
  // recorded.
  auto f = parse_format_spec("*<+#012,.3e");
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->fill, U'*');
  EXPECT_EQ(f->align, '<');
  EXPECT_EQ(f->sign, '+');
  EXPECT_TRUE(f->alternate);
  EXPECT_TRUE(f->zero);
  EXPECT_EQ(f->width, 12u);
  EXPECT_EQ(f->grouping, ',');
  EXPECT_EQ(f->precision, 3u);
  EXPECT_EQ(f->type, "e");

  // Without an explicit alignment the leading 0 supplies both fill and alignment, placing zeros
  // after the sign.
  auto zero = parse_format_spec("08");
  ASSERT_TRUE(zero.has_value());
  EXPECT_EQ(zero->fill, U'0');
  EXPECT_EQ(zero->align, '=');

  // The width may not exceed 1048576, and the precision must have digits and fit in 64 bits. A
  // type is a single character, so two euro signs fail: the first could only be a fill, and no
  // alignment follows it.
  const char* refused[] = {"1048577", ".", ".x", ".18446744073709551616", "dd", "5.2.1", "\xe2\x82\xac\xe2\x82\xac"};
  for (const char* spec : refused) EXPECT_FALSE(parse_format_spec(spec).has_value()) << spec;
  // The largest width and the largest 64-bit precision still parse. One character of any kind
  // passes as a type, even one of several bytes, and the parser leaves it to the formatter to
  // judge it. In "<<" the first sign is the fill.
  const char* accepted[] = {"1048576", ".18446744073709551615", "z", "\xe2\x82\xac", "<", "<<", "\xe2\x82\xac^"};
  for (const char* spec : accepted) EXPECT_TRUE(parse_format_spec(spec).has_value()) << spec;
}

TEST(PyFormatTest, Helpers) {
  struct Round {
    int64_t num, den, nearest;
  } rounds[] = {{5, 2, 2}, {7, 2, 4}, {-5, 2, -2}, {-7, 3, -2}, {-7, 2, -4}, {1, 3, 0}, {2, 3, 1}, {-1, 2, 0}, {9, 1, 9}};
  // Ties go to the even neighbour on both sides of zero: 5/2 gives 2, -7/2 gives -4 and -1/2 gives
  // 0. Other values go to the nearest integer, so -7/3 gives -2.
  for (const auto& r : rounds) {
    EXPECT_EQ(round_half_even_rational(Rational(BigInt(r.num), BigInt(r.den))), BigInt(r.nearest))
        << r.num << "/" << r.den;
  }
  // Only the digits before the point or exponent are grouped; sign, decimals and words such as inf
  // pass through unchanged.
  EXPECT_EQ(insert_thousands_commas("-1234567.5"), "-1,234,567.5");
  EXPECT_EQ(insert_thousands_commas("123"), "123");
  EXPECT_EQ(insert_thousands_commas("-12.5"), "-12.5");
  EXPECT_EQ(insert_thousands_commas("12345.5"), "12,345.5");
  EXPECT_EQ(format_float_spec(0.5, ",%"), "50.000000%");
  // 12345.25 is exact in binary, so this is a real tie and goes to the even digit 2.
  EXPECT_EQ(format_float_spec(12345.25, ",.1f"), "12,345.2");
  EXPECT_EQ(insert_thousands_commas("inf"), "inf");
  EXPECT_EQ(insert_thousands_commas("1234e+05"), "1,234e+05");
  EXPECT_EQ(format_fixed(1234.5, 0, true), "1,234");
  EXPECT_EQ(format_fixed(-kInf, 3, false), "-inf");
  EXPECT_EQ(format_float_spec(0.5, ".12g"), "0.5");
  // One digit, the point and 65535 decimals: this helper cuts the precision down to 65535, whereas
  // py_format reports an error for the same spec.
  EXPECT_EQ(format_float_spec(1.0, ".70000f").size(), 65537u);  // clamped, not failed
}

}  // namespace pyfmt_test
}  // namespace vq
