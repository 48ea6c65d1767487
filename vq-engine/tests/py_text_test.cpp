/*
 * Checks how Python values turn into text: repr and str of each kind built here, integer
 * conversion under a digit limit, and the keys that natural sorting compares. Most tests walk a
 * table of inputs and exact expected texts, so a single changed byte shows. Floats get the closest
 * look, first in two tables of chosen edges and then in a random run that holds float_repr against
 * std::to_chars. That run compares digits and exponent, not raw text, because the two sides lay
 * out the same number differently.
 */
#include "py/text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include "symbolic/poly.h"
#include "numeric/pympf.h"
#include "py/pyre.h"
#include "symbolic/sym.h"
#include "test_values.h"

namespace vq {
namespace py_text_test {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using testval::big;
// Has k + 1 decimal digits, and is the smallest number that does. The digit limit test relies on
// this: pow10(4299) sits just inside a limit of 4300 digits and pow10(4300) just outside.
BigInt pow10(uint64_t k) { return BigInt::pow(BigInt(10), k); }

// The layout depends on the power of ten of the leading digit: from -4 to 15 the number is written
// out, beyond that it takes an exponent of at least two digits. So 1e15 and 0.0001 stay plain
// while 1e16 and 1e-05 do not. A nan never shows a sign, but zero and infinity keep theirs.
TEST(PyTextTest, FloatRepr) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {123.0, "123.0"},
      {0.1, "0.1"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-2.5, "-2.5"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {kNan, "nan"},
      {-kNan, "nan"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {1234567890123456.7, "1234567890123456.8"},  // 17 digits, point inside
      {9999999999999998.0, "9999999999999998.0"},  // E = 15, last positional
      {0.00012345, "0.00012345"},
      {1.5e-5, "1.5e-05"},
      {1e100, "1e+100"},
      {-1.25e-310, "-1.25e-310"},
      {2.0 / 3.0, "0.6666666666666666"},
      {-123.0, "-123.0"},
      {9007199254740991.0, "9007199254740991.0"},
      {9007199254740992.0, "9007199254740992.0"},
      {-9007199254740994.0, "-9007199254740994.0"},
      {1e22, "1e+22"},
  };
  // The bare double and the boxed float must give the same text, so a change to one route cannot
  // go unnoticed in the other.
  for (const auto& c : cases) {
    EXPECT_EQ(float_repr(c.x), c.text) << c.text;
    EXPECT_EQ(py_repr(make_float(c.x)), c.text) << c.text;
  }
}

// The real part and the parentheses disappear only when the real part is positive zero: (0, 1)
// prints as 1j, but (-0.0, 1) prints as (-0+1j) so that the sign survives. The imaginary part
// always carries a sign when a real part precedes it, even for nan.
TEST(PyTextTest, ComplexRepr) {
  struct Case {
    double re, im;
    const char* text;
  } cases[] = {
      {1, 2, "(1+2j)"},      {0, 1, "1j"},           {0, -1, "-1j"},         {-0.0, 1, "(-0+1j)"},
      {1, -0.0, "(1-0j)"},   {1, kNan, "(1+nanj)"},  {0, kNan, "nanj"},      {0, 0, "0j"},
      {-1.5, kInf, "(-1.5+infj)"}, {1e16, -1e-5, "(1e+16-1e-05j)"}, {kNan, -kInf, "(nan-infj)"}, {0.0, -0.0, "-0j"},
  };
  for (const auto& c : cases) EXPECT_EQ(py_repr(make_complex(c.re, c.im)), c.text) << c.text;
  // A part of a complex number drops the ".0" that float_repr keeps, so 1.0 is "1" here and "1.0"
  // as a float.
  EXPECT_EQ(complex_part_repr(1.0), "1");
  EXPECT_EQ(complex_part_repr(-0.0), "-0");
  EXPECT_EQ(complex_part_repr(1e16), "1e+16");
}

// Single quotes are the default. Double quotes are used only if the text holds a single quote and
// no double one; with both present, single quotes stay and the inner one gets a backslash. Control
// bytes without a short escape become \x and two hex digits, while valid non-ASCII characters pass
// through unchanged.
TEST(PyTextTest, StrRepr) {
  struct Case {
    const char* text;
    const char* repr;
  } cases[] = {
      {"abc", "'abc'"},
      {"it's", "\"it's\""},
      {"it's \"x\"", "'it\\'s \"x\"'"},
      {"say \"hi\"", "'say \"hi\"'"},
      {"a\x01z", "'a\\x01z'"},
      {"\x1b[0m", "'\\x1b[0m'"},
      {"\x7f", "'\\x7f'"},
      {"tab\tnl\ncr\rbs\\", "'tab\\tnl\\ncr\\rbs\\\\'"},
      {"h\xc3\xa9llo \xe2\x88\x9e", "'h\xc3\xa9llo \xe2\x88\x9e'"},
      {"", "''"},
  };
  for (const auto& c : cases) EXPECT_EQ(str_repr(c.text), c.repr) << c.repr;
}

// In this table str differs from repr only for fractions and for a bare string. Containers show
// their items by repr in both forms, which is why str of a list holding 'a' still has the quotes.
// A tuple of one item needs its trailing comma, and an empty set prints as set() because {} is the
// empty dict.
TEST(PyTextTest, ReprAndStrOfKinds) {
  // Must come out in lowest terms, as 3/2.
  Rational six_fourths(BigInt(6), BigInt(4));
  struct Case {
    PyValue v;
    const char* repr;
    const char* str;
  } cases[] = {
      {make_none(), "None", "None"},
      {make_bool(true), "True", "True"},
      {make_int(INT64_MIN), "-9223372036854775808", "-9223372036854775808"},
      {big(BigInt::pow2(64)), "18446744073709551616", "18446744073709551616"},
      {make_fraction(six_fourths), "Fraction(3, 2)", "3/2"},
      {make_fraction(Rational(BigInt(4), BigInt(2))), "Fraction(2, 1)", "2"},
      {make_fraction(Rational(BigInt(-1), BigInt(3))), "Fraction(-1, 3)", "-1/3"},
      {make_str("a'b"), "\"a'b\"", "a'b"},
      {make_list({make_str("a")}), "['a']", "['a']"},
      {make_list({}), "[]", "[]"},
      {make_tuple({make_int(1)}), "(1,)", "(1,)"},
      {make_tuple({}), "()", "()"},
      {make_tuple({make_int(1), make_float(2.0)}), "(1, 2.0)", "(1, 2.0)"},
      {make_set_raw({}), "set()", "set()"},
      {make_set_raw({make_int(1), make_str("x")}), "{1, 'x'}", "{1, 'x'}"},
      {make_dict({}), "{}", "{}"},
      {make_dict({{make_str("k"), make_list({make_none(), make_complex(0, 1)})}, {make_int(2), make_bool(false)}}),
       "{'k': [None, 1j], 2: False}", "{'k': [None, 1j], 2: False}"},
      {make_function([](PyArgs) -> PyResult { return make_none(); }), "<function>", "<function>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(py_repr(c.v), c.repr) << c.repr;
    EXPECT_EQ(py_str(c.v), c.str) << c.repr;
  }
}

TEST(PyTextTest, ReprOfListHoldingItself) {
  PyValue list = make_list({make_int(1)});
  // Copying a PyValue shares its list, so the list now contains itself. A printer that simply
  // recursed would never return; the inner occurrence has to be cut short as [...].
  list.list().items.push_back(list);
  EXPECT_EQ(py_repr(list), "[1, [...]]");
  list.list().items.clear();  // break the cycle so the list is freed
}

// An mpf may hold more precision than a double, but its repr rounds to a double first. One third
// at 128 bits therefore shows only 16 digits.
TEST(PyTextTest, MpfReprShowsNearestDouble) {
  MpFloat x(128);
  mpfr_set_ui(x.raw(), 1, MPFR_RNDN);
  mpfr_div_ui(x.raw(), x.raw(), 3, MPFR_RNDN);
  PyValue third = PyValue::from_box(PyKind::Mpf, new MpfBox(x));
  EXPECT_EQ(py_repr(third), "mpf('0.3333333333333333')");
  // The sign of a zero is dropped here, unlike the repr of a float, which gives -0.0.
  mpfr_set_zero(x.raw(), -1);
  EXPECT_EQ(py_repr(PyValue::from_box(PyKind::Mpf, new MpfBox(x))), "mpf('0.0')");
  // The value 2**1024 is finite as an mpf but lies just past the largest double, so rounding it
  // for display gives inf.
  mpfr_set_ui_2exp(x.raw(), 1, 1024, MPFR_RNDN);
  EXPECT_EQ(py_repr(PyValue::from_box(PyKind::Mpf, new MpfBox(x))), "mpf('inf')");
}

TEST(PyTextTest, PatternAndMatchRepr) {
  auto* pattern = new CompiledPattern();
  // The pattern holds a single quote, so its repr switches to double quotes, and the backslash is
  // doubled as in any str.
  pattern->pattern = "\\d+'";
  EXPECT_EQ(py_repr(PyValue::from_box(PyKind::Regex, pattern)), "re.compile(\"\\\\d+'\")");
  // The span counts characters: "é" is two bytes but one position.
  auto* match = new MatchValue();
  match->text = make_str("h\xc3\xa9 42!");
  // Byte offsets: h is byte 0, the accented letter bytes 1 and 2, the space byte 3, and "42" bytes
  // 4 and 5. Counted in characters the same span is 3 to 5.
  match->spans = {ReSpan{true, 4, 6}};
  const PyValue m = PyValue::from_box(PyKind::Match, match);
  EXPECT_EQ(py_repr(m), "<re.Match object; span=(3, 5), match='42'>");
  EXPECT_EQ(py_str(m), py_repr(m));
}

// The limit is on decimal digits, not bits, and the two do not line up: 2**14284 and 10**4300 both
// have 14285 bits, yet the first has 4300 digits and the second 4301. Numbers of that length need
// an exact decision, while anything of 14284 bits or fewer always fits.
TEST(PyTextTest, DigitLimitOfIntegers) {
  const std::string limit_message =
      "Exceeds the limit (4300 digits) for integer string conversion; use sys.set_int_max_str_digits() to increase "
      "the limit";
  const BigInt d4300 = pow10(4299);
  const BigInt d4301 = pow10(4300);  // 14285 bits
  // The largest number of 14284 bits, which still has 4300 digits.
  const BigInt all_ones = BigInt::pow2(14284) - BigInt(1);
  ASSERT_EQ(d4301.bit_length(), 14285u);

  auto ok = int_to_decimal(d4300);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value().size(), 4300u);
  // The minus sign is the extra character; it does not count towards the limit.
  EXPECT_EQ(py_repr(big(-d4300)).size(), 4301u);
  ASSERT_TRUE(int_to_decimal(all_ones).ok());
  EXPECT_EQ(int_to_decimal(all_ones).value().size(), 4300u);

  auto refused = int_to_decimal(d4301);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), py_value_error(limit_message));
  // py_repr and py_str return plain text and have no way to report the error, so a refused integer
  // is described by its bit length, without its sign.
  EXPECT_EQ(py_repr(big(d4301)), "<int of 14285 bits>");
  EXPECT_EQ(py_str(big(-d4301)), "<int of 14285 bits>");
  EXPECT_EQ(py_repr(big(BigInt::pow2(100000))), "<int of 100001 bits>");
  // Fractions have no digit limit.
  EXPECT_EQ(py_str(make_fraction(Rational(d4301, BigInt(3)))).size(), 4303u);
}

TEST(PyTextTest, ExpressionsAndPolynomials) {
  const SymExpr x = sym_symbol("x");
  // Coefficients run from the lowest degree up: -1, 0 and 1/2 mean t**2/2 - 1. The zero term is
  // left out of the text.
  Poly p{{Rational(-1), Rational(0), Rational(BigInt(1), BigInt(2))}, make_rc<SharedText>("t"), {}};
  // No coefficients at all is the zero polynomial.
  Poly zero{{}, make_rc<SharedText>("x"), {}};
  // Poly(a*x + 1, x): symbolic coefficients, no rational ones.
  Poly symbolic{{}, make_rc<SharedText>("x"), make_rc<SymList>()};
  // Lowest degree first again, so 1 and then a make a*x + 1. Symbolic coefficients also change the
  // printed domain from QQ to EX.
  symbolic.sym_coeffs->items = {sym_int(1), sym_symbol("a")};
  struct Case {
    PyValue v;
    const char* repr;
  } cases[] = {
      {sym_expr_value(x), "x"},
      {sym_expr_value(sym_pi()), "pi"},
      {poly_value(p), "Poly(t**2/2 - 1, t, domain='QQ')"},
      {poly_value(zero), "Poly(0, x, domain='QQ')"},
      {poly_value(symbolic), "Poly(a*x + 1, x, domain='EX')"},
      {make_list({sym_expr_value(x), make_str("x")}), "[x, 'x']"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(py_repr(c.v), c.repr) << c.repr;
    EXPECT_EQ(py_str(c.v), c.repr) << c.repr;
  }
}

// A key exists only for texts that are an optional minus followed by ASCII digits. It holds
// whether the number is negative and its digits without leading zeros, so "007" becomes "7". Zero
// is the empty digit string and is never negative, which makes "-0" and "000" equal.
TEST(PyTextTest, NaturalKey) {
  using Key = std::optional<std::pair<bool, std::string>>;
  struct Case {
    const char* text;
    Key key;
  } cases[] = {
      {"", std::nullopt},
      {"-", std::nullopt},
      {"007", std::pair<bool, std::string>(false, "7")},
      {"-0", std::pair<bool, std::string>(false, "")},
      {"000", std::pair<bool, std::string>(false, "")},
      {"-12", std::pair<bool, std::string>(true, "12")},
      {"1.5", std::nullopt},
      {"+1", std::nullopt},
      {"--1", std::nullopt},
      {"caf\xc3\xa9", std::nullopt},
  };
  for (const auto& c : cases) {
    auto key = _nkey(c.text);
    ASSERT_TRUE(key.ok()) << c.text;
    EXPECT_EQ(key.value(), c.key) << c.text;
  }
  // A superscript two is reported as an error, whereas the accented letter in the table simply
  // yields no key.
  auto superscript = _nkey("x\xc2\xb2");  // x²
  ASSERT_FALSE(superscript.ok());
  EXPECT_EQ(superscript.error(), py_unsupported("_nkey: non-ASCII digits"));
}

TEST(PyTextTest, NaturalSort) {
  // Ints and numeric strings are ordered together by value, so "007" lands between -3 and 9. Texts
  // without a key follow all the numbers, in alphabetical order.
  std::vector<PyValue> values = {make_int(10), make_str("b"), make_int(9),  make_str("a"),
                                 make_int(-3), make_str("007"), make_int(-20), make_str("ab")};
  ASSERT_TRUE(sort_values_natural(values).ok());
  std::vector<std::string> texts;
  for (const auto& v : values) texts.push_back(py_str(v));
  EXPECT_EQ(texts, (std::vector<std::string>{"-20", "-3", "007", "9", "10", "a", "ab", "b"}));

  auto before = natural_cmp(make_int(2), make_str("10"));
  ASSERT_TRUE(before.ok());
  EXPECT_TRUE(before.value());
  EXPECT_FALSE(natural_cmp(make_str("10"), make_str("010")).value());  // equal keys: neither first

  // A failing key is "not before" both ways; the others still sort and the error comes back.
  std::vector<PyValue> mixed = {make_int(3), make_str("\xc2\xbd"), make_int(1), make_int(2)};
  auto status = sort_values_natural(mixed);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), py_unsupported("_nkey: non-ASCII digits"));
  // Only the size is checked: the failed sort must not lose or duplicate a value.
  EXPECT_EQ(mixed.size(), 4u);
  // One value alone is never compared, so its key's failure never shows.
  std::vector<PyValue> single = {make_str("\xc2\xb2")};
  EXPECT_TRUE(sort_values_natural(single).ok());
}

TEST(PyTextTest, I64ToString) {
  EXPECT_EQ(i64_to_string(0), "0");
  EXPECT_EQ(i64_to_string(-42), "-42");
  EXPECT_EQ(i64_to_string(INT64_MAX), "9223372036854775807");
}

// The edges of the shortest-digit searches: powers of two (a closer lower
// neighbour), the ends of each searched range, ties and 17-digit values.
TEST(PyTextTest, FloatReprSearchEdges) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {0.3, "0.3"},
      {0.30000000000000004, "0.30000000000000004"},
      {0.001, "0.001"},
      {100.5, "100.5"},
      {0.3333333333333333, "0.3333333333333333"},
      {9.5367431640625e-07, "9.5367431640625e-07"},  // 2**-20, every digit needed
      {9.094947017729282e-13, "9.094947017729282e-13"},  // 2**-40
      {1e-12, "1e-12"},
      {1.3642420526593924e-12, "1.3642420526593924e-12"},
      {4503599627370495.5, "4503599627370495.5"},
      {9500000000000000.0, "9500000000000000.0"},
      {9007199254740994.0, "9007199254740994.0"},
      {4.611686018427388e+18, "4.611686018427388e+18"},  // 2**62
      {9.223372036854775e+18, "9.223372036854775e+18"},  // 2**63 - 1024
      {9.223372036854776e+18, "9.223372036854776e+18"},  // 2**63
      {1.8446744073709552e+19, "1.8446744073709552e+19"},
      {1.2345678901234568e+17, "1.2345678901234568e+17"},
      {6.02214076e+23, "6.02214076e+23"},
      {1e+23, "1e+23"},
      {5.316911983139664e+36, "5.316911983139664e+36"},  // 2**122
      {1.0633823966279327e+37, "1.0633823966279327e+37"},  // 2**123
      {1e+37, "1e+37"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {1.5e-323, "1.5e-323"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(float_repr(c.x), c.text) << c.text;
    // The table holds only positive finite values, so a leading minus is all that may change when
    // the input is negated.
    EXPECT_EQ(float_repr(-c.x), std::string("-") + c.text) << c.text;
  }
}

// The digits and the leading digit's power of ten of a repr or of a
// scientific text ("1.5e-05", "0.0025", "123.0").
std::pair<std::string, int> digits_and_exponent(const std::string& text) {
  std::string digits;
  // Stays -1 when the text has no point, as in "1e+16"; all the digits then count as standing
  // before it.
  int point = -1;  // digits before the point
  int exp = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 'e') {
      exp = std::stoi(text.substr(i + 1));
      break;
    }
    if (c == '.') {
      point = static_cast<int>(digits.size());
    } else if (c != '-') {
      digits += c;
    }
  }
  if (point < 0) point = static_cast<int>(digits.size());
  const size_t first = digits.find_first_not_of('0');
  const size_t last = digits.find_last_not_of('0');
  // For "0.0025" the digits are 00025 with one before the point and the first nonzero at index 3,
  // so the exponent is 1 - 1 - 3 = -3, as in 2.5e-03. The text must contain a nonzero digit,
  // otherwise both searches find nothing; the caller leaves zeros out for this reason.
  exp += point - 1 - static_cast<int>(first);
  return {digits.substr(first, last - first + 1), exp};
}

// float_repr finds its digits by searches of its own for most doubles; they
// must agree with the C++ library's shortest round trip everywhere.
TEST(PyTextTest, FloatReprAgreesWithLibraryOnRandomDoubles) {
  // The fixed seed makes a failure repeatable.
  std::mt19937_64 rng(20240607);
  // What the cases reached: both text forms, and short digit strings (the
  // searches' own ground) besides the 16 and 17 digits of random doubles.
  int exponent_form = 0;
  int plain_form = 0;
  int short_digits = 0;
  auto check = [&](double x) {
    if (!std::isfinite(x) || x == 0.0) return;
    char buf[40];
    // Without a precision argument, to_chars writes the shortest digits that read back as the same
    // double. That takes at most 24 characters, well within the buffer.
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const auto want = digits_and_exponent(std::string(buf, r.ptr));
    const std::string text = float_repr(x);
    // A failed ASSERT leaves only this lambda, so the loop below carries on with the next value.
    ASSERT_EQ(digits_and_exponent(text), want) << text;
    // digits_and_exponent discards the minus, so the sign needs a check of its own.
    ASSERT_EQ(text[0] == '-', std::signbit(x)) << text;
    (text.find('e') != std::string::npos ? exponent_form : plain_form) += 1;
    if (want.first.size() <= 7) ++short_digits;
  };
  // Each of these powers is exact as a double. Dividing a whole number below ten million by one of
  // them is thus rounded once and gives the double nearest to a decimal of at most seven digits.
  const double tens[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
  for (int i = 0; i < 40000; ++i) {
    check(std::bit_cast<double>(rng()));
    // Exponents around the searched ranges, with random significands.
    const uint64_t biased = 1023 - 50 + rng() % 180;
    // The biased exponent runs from 973 to 1152, which means 2**-50 up to just under 2**130. The
    // sign bit stays clear.
    check(std::bit_cast<double>(biased << 52 | (rng() & ((uint64_t{1} << 52) - 1))));
    // Short decimals and whole multiples of powers of ten, and their neighbours.
    const double m = static_cast<double>(rng() % 10000000);
    const double d = m / tens[rng() % 17];
    // Adding one keeps this above zero; the values range from 1e6 to 1e29, on both sides of the
    // switch to exponent form.
    const double w = (m + 1) * tens[rng() % 17] * 1e6;
    const double whole = static_cast<double>(rng() >> (11 + rng() % 53));  // below 2**53
    for (const double x : {d, w, whole}) {
      check(x);
      // The neighbours one step away must not print as the same short decimal, which catches a
      // search that stops too early.
      check(std::nextafter(x, 0.0));
      check(std::nextafter(x, INFINITY));
    }
  }
  // These floors keep the loop honest: if the generated values drifted away from one text form or
  // from short decimals, the comparisons would still pass but prove little.
  EXPECT_GT(exponent_form, 50000);
  EXPECT_GT(plain_form, 50000);
  EXPECT_GT(short_digits, 50000);
}

}  // namespace py_text_test
}  // namespace vq
