#include "base/told_apart.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vq {
namespace told_apart_test {

ShownNumber typed(const char* text) {
  std::optional<ShownNumber> x = shown_typed(text);
  EXPECT_TRUE(x) << text;
  return x.value_or(ShownNumber{});
}

// Two numbers a sentence compares: each with the digits that tell it from
// the other, both alike where they are equal, the usual count elsewhere.
TEST(ToldApart, PairsOfNumbers) {
  struct Case {
    ShownNumber a, b;
    int least;
    const char* a_text;
    const char* b_text;
  } cases[] = {
      // A blow-up time after the time typed, and the neighbours of its digits.
      {shown_double(0.142857142857), typed("0.142857"), 6, "0.1428571", "0.142857"},
      {shown_double(0.142857142857), typed("0.1428571"), 6, "0.14285714", "0.1428571"},
      {shown_double(0.142857142857), typed("0.142857142857"), 6, "0.142857142857", "0.142857142857"},
      {shown_double(33.3333333333), typed("33.33333"), 6, "33.333333", "33.33333"},
      {shown_double(3.33333333333), typed("3.33333333"), 6, "3.333333333", "3.33333333"},
      // A terminal velocity beside the start typed.
      {shown_double(56.0285641437), typed("56.02857"), 6, "56.02856", "56.02857"},
      {shown_double(1.41421356237), typed("1.41421356"), 6, "1.414213562", "1.41421356"},
      // A harvest beside the largest one sustained.
      {shown_double(0.525007497), typed("0.5250073"), 6, "0.5250075", "0.5250073"},
      {shown_double(0.525007497), typed("0.525007497"), 6, "0.525007497", "0.525007497"},
      // Far apart: the usual six digits; a typed number keeps every digit.
      {shown_double(3.14159265358979), shown_double(2.718281828), 6, "3.14159", "2.71828"},
      {shown_double(2.5), typed("2.000000000002"), 6, "2.5", "2.000000000002"},
      // A factor beside 1, and numbers that 6 digits round onto a threshold.
      {shown_double(1.0000000062831853), shown_double(1), 6, "1.00000001", "1"},
      {shown_double(0.9999995), shown_double(1), 6, "0.9999995", "1"},
      {shown_double(1), shown_double(1), 6, "1", "1"},
      // Figures start from four digits and round as format_significant
      // does: 1.8575's double lies below the tie.
      {shown_double(1.8575), shown_double(1.857476), 4, "1.8575", "1.85748"},
      {shown_double(1.9), shown_double(1.857476), 4, "1.9", "1.857"},
      // The exponent form follows the count of digits written.
      {shown_double(1e6), shown_double(1000000.5), 6, "1000000", "1000000.5"},
      {shown_double(1e6), shown_double(2e6), 6, "1e+06", "2e+06"},
      {shown_double(1e-300), shown_double(0), 6, "1e-300", "0"},
      {shown_double(-1.000000000002), shown_double(-1), 6, "-1.000000000002", "-1"},
      {typed("1e-7"), shown_double(1.00000001e-7), 6, "1e-07", "1.00000001e-07"},
  };
  for (const Case& c : cases) {
    const ShownNumber numbers[] = {c.a, c.b};
    const std::vector<std::string> texts = texts_told_apart(numbers, c.least);
    EXPECT_EQ(texts[0], c.a_text) << c.a_text << " against " << c.b_text;
    EXPECT_EQ(texts[1], c.b_text) << c.a_text << " against " << c.b_text;
  }
  const std::pair<std::string, std::string> pair{"1.8575", "1.85748"};
  EXPECT_EQ(texts_told_apart(1.8575, 1.857476, 4), pair);
}

// A list is told apart as a whole: one count for every item.
TEST(ToldApart, Lists) {
  const ShownNumber roots[] = {shown_double(1.0000001), shown_double(1.0000002), shown_double(-3)};
  EXPECT_EQ(texts_told_apart(roots, 6), (std::vector<std::string>{"1.0000001", "1.0000002", "-3"}));
  const ShownNumber one[] = {shown_double(0.1 + 0.2)};
  EXPECT_EQ(texts_told_apart(one, 6), std::vector<std::string>{"0.3"});
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const ShownNumber odd[] = {shown_double(nan), shown_double(-inf), shown_double(-0.0)};
  EXPECT_EQ(texts_told_apart(odd, 6), (std::vector<std::string>{"nan", "-inf", "-0"}));
}

TEST(ToldApart, TypedTexts) {
  for (const char* refused : {"", "+1", "1e", "1/2", "1_0", "abc", "1e200000", ".", "-"})
    EXPECT_FALSE(shown_typed(refused)) << refused;
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {{"0.001250", "0.00125"}, {"2.", "2"}, {".5", "0.5"}, {"-1.5e3", "-1500"},
               {"0.0", "0"},          {"123456789", "123456789"}, {"1e-05", "1e-05"}};
  for (const Case& c : cases) EXPECT_EQ(shown_number_text(typed(c.text), 6), c.shown) << c.text;
}

// Digits rounded to a count, ties to the even digit and carried; decimals
// ordered by sign, size and digit.
TEST(ToldApart, RoundedAndOrderedDigits) {
  const auto digits = [](const char* text) { return decimal_digits(text).value(); };
  const auto text = [](const DecimalDigits& d) {
    return std::string(d.negative ? "-" : "") + d.digits + "e" + std::to_string(d.exponent);
  };
  struct Rounded {
    const char* from;
    int count;
    const char* to;
  };
  const Rounded rounded[] = {
      {"0.123456", 3, "123e-1"},  {"0.1235", 3, "124e-1"},   {"0.1245", 3, "124e-1"},
      {"0.12451", 3, "125e-1"},   {"9.9996", 4, "1e1"},      {"-2.5", 1, "-2e0"},
      {"19.99999999999999999994", 12, "2e1"}, {"42", 5, "42e1"},
  };
  for (const Rounded& r : rounded) EXPECT_EQ(text(rounded_digits(digits(r.from), r.count)), r.to) << r.from;
  struct Ordered {
    const char* a;
    const char* b;
    int order;
  };
  const Ordered ordered[] = {
      {"1", "2", -1},          {"2", "1", 1},         {"1.5", "1.50", 0},  {"0", "-0.1", 1},
      {"-1", "-2", 1},         {"-0.001", "0", -1},   {"1e3", "999.9", 1}, {"0.12", "0.1200000001", -1},
      {"-1e-5", "-1e-6", -1},  {"0", "0.0", 0},
  };
  for (const Ordered& o : ordered) EXPECT_EQ(compare_digits(digits(o.a), digits(o.b)), o.order) << o.a << " " << o.b;
}

}  // namespace told_apart_test
}  // namespace vq
