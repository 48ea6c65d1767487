// Figure texts shortened to their room: a number is never cut.
#include "figures/shorten.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "figures/records.h"
#include "figures/text_extent.h"
#include "py/text.h"

namespace vq {
namespace figures_shorten_test {

// The texts of the numbers of a text, each a whole.
std::vector<std::string> numbers_of(const std::string& text) {
  std::vector<std::string> out;
  for (const TextNumber& n : text_numbers(text)) out.push_back(text.substr(n.begin, n.end - n.begin));
  return out;
}

TEST(ShortenedTexts, WhatANumberIs) {
  using Texts = std::vector<std::string>;
  struct Case {
    const char* text;
    Texts numbers;
    const char* what;
  };
  const Case cases[] = {
      {"t_inflection = 12.48;  P_inflection = 2.946e+05", {"12.48", "2.946e+05"}, "exponent"},
      {"discriminant = -2.719e+04", {"-2.719e+04"}, "a sign after a blank"},
      {"y' = (-1.283)*y + (-0.038)*t", {"-1.283", "-0.038"}, "signs after brackets"},
      {"t-1 and 3 - 2", {"1", "3", "2"}, "minus as an operator"},
      {"r1 = -0.1148 + 4505i, 0.5 - 0.0349i", {"1", "-0.1148 + 4505i", "0.5 - 0.0349i"}, "complex values and a name"},
      {"lambda160 = 2.5", {"160", "2.5"}, "the digits of a name"},
      {"phase lag 3.141 rad", {"3.141 rad"}, "a unit ends the item"},
      {"x = 5 m/s;  y = 2 kg", {"5 m/s", "2 kg"}, "units before a separator"},
      {"12.48 at K = 5", {"12.48", "5"}, "a word with more words after it is no unit"},
      {"y = 3 (stable)", {"3", }, "a bracket is no unit"},
      {"1, 2, ...", {"1", "2"}, "dots after a list"},
      {"no numbers here", {}, "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(numbers_of(c.text), c.numbers) << c.what;
}

TEST(ShortenedTexts, FewerSignificantDigits) {
  struct Case {
    const char* numeral;
    int digits;
    const char* want;  // nullptr: none
  };
  const Case cases[] = {
      {"0.0013852928264913881", 3, "0.00139"},
      {"0.0013852928264913881", 1, "0.001"},
      {"1.495e+05", 3, nullptr},  // a half: 1.4949 and 1.4951 both read 1.495
      {"1.495e+05", 2, "1.5e+05"},
      {"-2.719e+04", 2, "-2.7e+04"},
      {"999.96", 3, "1e+03"},
      {"294641.66", 4, "2.946e+05"},
      {"294641.66", 6, "294642"},
      {"5.718i", 2, "5.7i"},
      {"0.25", 1, nullptr},
      {"12", 3, "12"},
      {"0", 1, "0"},
      {"0.00006926", 3, "6.93e-05"},
      {"1500", 1, nullptr},
      {"1600", 1, "2e+03"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> got = numeral_with_digits(c.numeral, c.digits);
    if (c.want == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.numeral << " to " << c.digits << ": " << got.value_or("");
    } else {
      EXPECT_EQ(got.value_or("(none)"), c.want) << c.numeral << " to " << c.digits;
    }
  }
  // From the shortest text of a double, fewer digits read as the double
  // itself written with them, wherever the text is not an exact half.
  std::mt19937_64 random(93);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-8, 8);
  size_t compared = 0;
  for (int i = 0; i < 2000; ++i) {
    const double x = mantissa(random) * std::pow(10.0, exponent(random));
    for (int digits = 1; digits <= 6; ++digits) {
      const std::optional<std::string> fewer = numeral_with_digits(float_repr(x), digits);
      if (!fewer) continue;
      ++compared;
      EXPECT_EQ(*fewer, sig_text(x, digits)) << float_repr(x) << " to " << digits;
    }
  }
  EXPECT_GT(compared, 11000u);
}

// Titles and axis labels read as words: a cut that would fall inside a word
// (or a fraction the number rules do not see) ends after the last whole
// word that fits; the other shortenings stand.
TEST(ShortenedTexts, ByWholeWords) {
  struct Case {
    const char* text;
    size_t n;
    const char* want;
  } cases[] = {
      {"Characteristic polynomial coefficients", 34, "Characteristic polynomial..."},
      {"Equilibria (real roots of f), ascending", 34, "Equilibria (real roots of f), ..."},
      {"stable star (proper node): asymptotically stable", 40, "stable star (proper node): ..."},
      {"F(s) = 1/((s - (-1763/1000))*(s - 2))", 28, "F(s) = 1/((s..."},
      {"y' = 2*t + 3*y - 14", 16, "y' = 2*t..."},
      {"L = 368.1, dirichlet-neumann: lambda93 = 0.6234", 46, "L = 368.1, dirichlet-neumann: lambda93 = 0.623"},
      {"abcdefghijk", 10, "abcdefg..."},
      {"short", 10, "short"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> shown =
        shorten_by_words(c.text, [&](std::string_view t) { return utf8_count(t) <= c.n; });
    EXPECT_EQ(shown.value_or("(none)"), c.want) << c.text;
  }
}

TEST(ShortenedTexts, NeverInsideANumber) {
  struct Case {
    const char* text;
    size_t n;
    const char* want;
    const char* what;
  };
  const Case cases[] = {
      {"abcdefghijk", 10, "abcdefg...", "no number: the plain cut"},
      // A subscript's digits ("lambda_0") cannot be read as a cut number,
      // unlike a name's digits straight after its letters ("lambda721").
      {"also has lambda_0 = 0", 20, "also has lambda_0...", "a subscripted name before the dots"},
      {"also has lambda10 = 0", 20, "also has...", "a whole item before the dots"},
      {"t_inflection = 12.48;  P_inflection = 2.946e+05", 46, "t_inflection = 12.48; ...",
       "a list drops whole items"},
      {"r1 = -0.1148 + 4505i;  discriminant = -2.719e+04", 46, "r1 = -0.1148 + 4505i; ...", "a complex item"},
      {"m = 0.9993, c = 0.01335, k = 3.999, F0 = -0.1234", 46, "m = 0.9993, c = 0.01335, k = 3.999, ...",
       "a list of inputs"},
      {"b = 0.0013852928264913881", 12, "b = 0.001385", "a number label loses digits"},
      {"lambda2 = 1.495e+05", 18, "lambda2 = 1.5e+05", "not to a half"},
      {"phase lag 3.14159 rad", 18, "phase lag 3.14 rad", "the unit stays"},
      {"L = 0.01625, h = 5.959e+06: lambda2 = 1.495e+05", 46, "L = 0.01625, h = 5.959e+06: lambda2 = 1.5e+05",
       "the number label after a heading"},
      // A name without its number says nothing: the item goes whole.
      {"L = 1, dirichlet-dirichlet: lambda2 = 0.0001036", 40, "L = 1, dirichlet-dirichlet: ...",
       "no room for even one digit"},
      {"L = 0.006252, dirichlet-neumann: lambda721 = 1.311e+11", 46, "L = 0.006252, dirichlet-neumann: ...",
       "no digits of a name before the dots"},
      {"0.5 + 5.718i (residue 0.5 - 0.0349i)", 32, "0.5 + 5.718i (residue...", "a complex value whole"},
      {"y' = (-1.283)*y + (-0.038)*t", 24, "y' = (-1.283)*y + (...", "a formula"},
      {"u = [-0.1028, -0.07837, -0.05395]", 30, "u = [-0.1028, -0.07837, ...", "a list in brackets"},
      {"b = 3: r = -0.1148 + 4505i, -0.1148 - 4505i", 40, "b = 3: r = -0.1148 + 4505i, ...",
       "dots apart from the comma"},
      {"x = 12 at K", 10, "x = 12 ...", "dots apart from a whole number"},
      {"lambda160 = 2.5", 10, "lambda...", "the digits of a name are not cut"},
      {"lambda160 = 2.5", 12, "lambda...", "nor left before the dots"},
      {"h = 1.2344", 7, "h =...", "a label alone keeps its name"},
  };
  for (const Case& c : cases) EXPECT_EQ(shorten_text(c.text, c.n), c.want) << c.what;
  // A number of thousands of digits keeps 17 of them where they fit.
  EXPECT_EQ(shorten_text("x = 1" + std::string(5000, '2'), 28), "x = 1.2222222222222222e+5000");

  // By width: the 46.5 characters of a title line.
  const FigureFont title = class_font("vqp-mt");
  EXPECT_EQ(fit_text_width("t_inflection = 12.48;  P_inflection = 2.946e+05", title, 420, SIZE_MAX),
            "t_inflection = 12.48; ...");
  EXPECT_EQ(fit_text_width("lambda_n = 1.495e+05;  sqrt_lambda = 386.7", title, 420, SIZE_MAX),
            "lambda_n = 1.495e+05;  sqrt_lambda = 386.7");
}

}  // namespace figures_shorten_test
}  // namespace vq
