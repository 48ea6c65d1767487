/*
 * Pins how the values of an answer become the words of a figure: summaries, labels, titles, legend
 * names, and the numbers, complex values and matrices read back out of JSON. No engine or
 * procedure runs here; outputs are written by hand and passed straight to the functions under
 * test, with the number builders borrowed from the shared test header. Larger groups are tables
 * walked by one loop, which streams the row's label or text so that a failure names its row. An
 * empty optional is the usual way for a reader to refuse a value, so many rows check what must be
 * refused as closely as what is shown.
 */
#include "figures/answer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "figure_test_engine.h"
#include "figures/records.h"

namespace vq {
namespace figures_answer_test {

using namespace figtest;

// Wraps plain doubles as a JSON array, so a list-valued output can be written in one expression.
JsonValue numbers(std::vector<double> xs) {
  JsonArray out;
  for (double x : xs) out.push_back(number(x));
  return out;
}

TEST(FigureAnswer, OutputSummary) {
  // A list of 401 entries gets no summary at all, while one of 7 is cut to its first four and
  // dots.
  std::vector<double> many(401, 1.0);
  struct Case {
    const char* label;
    // The fields are symbol, unit, description and value, in that order. A unit of "1" counts as
    // no unit, so 2.5 reads "x = 2.5".
    AnswerOutput output;
    // Empty when the output has no one-line form: null, an empty list, or text that is too long.
    std::optional<std::string> expected;
  } cases[] = {
      {"number", {"x", "m", "", number(2.5)}, "x = 2.5 m"},
      {"unit 1", {"x", "1", "", number(2.5)}, "x = 2.5"},
      {"bool", {"x", "", "", true}, "x = yes"},
      {"60 chars", {"x", "", "", std::string(60, 'a')}, std::nullopt},
      {"48 chars", {"x", "", "", std::string(48, 'a')}, "x = " + std::string(48, 'a')},
      {"list 7", {"x", "m", "", numbers({1, 2, 3, 4, 5, 6, 7})}, "x = [1, 2, 3, 4, ...] m"},
      {"list 4", {"x", "", "", numbers({1.0 / 3, 2, 3, 4})}, "x = [0.3333, 2, 3, 4]"},
      {"list 401", {"x", "m", "", numbers(many)}, std::nullopt},
      {"empty list", {"x", "m", "", JsonArray{}}, std::nullopt},
      {"complex", {"z", "m", "", JsonObject{{"re", number(1)}, {"im", number(-2)}}}, "z = 1 - 2i"},
      {"big", {"x", "", "", number(12345)}, "x = 1.234e+04"},
      {"null", {"x", "", "", JsonValue()}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(output_summary(c.output), c.expected) << c.label;
}

TEST(FigureAnswer, ReadersOfValues) {
  // The limit is 48 characters inclusive: 48 pass whole and 49 are refused, not shortened.
  EXPECT_EQ(short_text_value(std::string(48, 'b')), std::string(48, 'b'));
  EXPECT_EQ(short_text_value(std::string(49, 'b')), std::nullopt);
  EXPECT_EQ(short_text_value(""), std::nullopt);
  EXPECT_EQ(short_text_value(false), "no");
  EXPECT_EQ(short_text_value(number(3)), std::nullopt);
  // An empty list is a valid list of no numbers, while a single text or null entry below refuses
  // the whole list.
  EXPECT_EQ(json_numbers({}), std::vector<double>{});
  EXPECT_EQ(json_numbers({number(1), "a"}), std::nullopt);
  EXPECT_EQ(json_numbers({number(1), JsonValue()}), std::nullopt);

  std::vector<AnswerOutput> outputs = {{"u", "m/s", "speed", numbers({1, 2, 3})},
                                       {"t", "", "", number(4)},
                                       {"w", "1", std::string(60, 'w'), number(1)}};
  // Entries are counted from 0 in a reference, so entry 2 of {1, 2, 3} is 3. Past the end, or a
  // list without an entry, there is no value.
  EXPECT_EQ(output_ref_value(outputs, {"u", 2}), 3.0);
  EXPECT_EQ(output_ref_value(outputs, {"u", 3}), std::nullopt);
  EXPECT_EQ(output_ref_value(outputs, {"u", std::nullopt}), std::nullopt);
  EXPECT_EQ(output_ref_value(outputs, {"t", std::nullopt}), 4.0);
  // Readers see entries counted from 1, so reference 0 is written "entry 1".
  EXPECT_EQ(output_ref_label(outputs, {"u", 0}), "Speed, entry 1 (m/s)");
  EXPECT_EQ(output_ref_label(outputs, {"t", std::nullopt}), "t");  // a symbol keeps its case
  // The 60 letters are cut to 48 characters: the capital, 44 more and three dots. The unit "1" is
  // not written.
  EXPECT_EQ(output_ref_label(outputs, {"w", std::nullopt}), "W" + std::string(44, 'w') + "...");
  // A symbol that no output has still gets a label, made from the symbol itself.
  EXPECT_EQ(output_ref_label(outputs, {"nope", 1}), "Nope, entry 2");
  EXPECT_EQ(output_ref_short_name({"u", 0}), "u[1]");
  EXPECT_EQ(output_label(outputs, "u"), "speed");
  EXPECT_EQ(output_label(outputs, "t"), "t");
  EXPECT_EQ(output_label(outputs, "zz"), "zz");
  EXPECT_EQ(value_lines({{"a", 2.0}, {"b", std::nullopt}}), (std::vector<std::string>{"a: 2", "b: no answer"}));
  // A number is no category, but a bool is one and reads "yes" or "no".
  EXPECT_EQ(output_category_text({{"x", "", "", number(3)}}, "x"), std::nullopt);
  EXPECT_EQ(output_category_text({{"x", "", "", false}}, "x"), "no");
  EXPECT_EQ(output_category_text({{"x", "", "", false}}, std::nullopt), std::nullopt);
}

TEST(FigureAnswer, LabelCasing) {
  struct Case {
    const char* text;
    const char* capital;
    const char* decapital;
    // Only an aside at the end goes: "(m/s)" in the middle stays, and so does a text that is
    // nothing but an aside.
    const char* stripped;
  } cases[] = {
      {"temperature at the centre", "Temperature at the centre", "temperature at the centre", "temperature at the centre"},
      {"Temperature at x", "Temperature at x", "temperature at x", "Temperature at x"},
      {"RC time constant", "RC time constant", "RC time constant", "RC time constant"},
      {"Y", "Y", "Y", "Y"},
      {"pH", "pH", "pH", "pH"},
      {"X-ray dose", "X-ray dose", "X-ray dose", "X-ray dose"},
      {" Temperature", " Temperature", " Temperature", " Temperature"},
      {"Temperature (K)", "Temperature (K)", "temperature (K)", "Temperature"},
      {"Speed (m/s) at the top", "Speed (m/s) at the top", "speed (m/s) at the top", "Speed (m/s) at the top"},
      {"(K)", "(K)", "(K)", "(K)"},
      {"\xC3\x9F" "e", "SSe", "\xC3\x9F" "e", "\xC3\x9F" "e"},
      {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9"},
      {"", "", "", ""},
  };
  // The split literals in the table are needed: a hex escape takes every hex digit after it, so an
  // "e" written straight after \x9F would become part of the escape.
  for (const Case& c : cases) {
    EXPECT_EQ(capitalize_first(c.text), c.capital) << c.text;
    // Lowering leaves a first word such as "RC", "pH" or "X-ray" alone, since its capitals carry
    // meaning; a leading space also leaves the text as it is.
    EXPECT_EQ(decapitalize_first_word(c.text), c.decapital) << c.text;
    EXPECT_EQ(strip_parenthetical(c.text), c.stripped) << c.text;
  }
}

TEST(FigureAnswer, LabelsKeepTheCaseOfALeadingSymbol) {
  struct Case {
    const char* text;
    const char* label;
  } cases[] = {
      {"damping case", "Damping case"},
      {"right-hand side f(t, y)", "Right-hand side f(t, y)"},
      {"coefficients, in order", "Coefficients, in order"},
      {"the velocity", "The velocity"},
      {"body's mass", "Body's mass"},
      {"Euler value y0 (1 + h k)^n", "Euler value y0 (1 + h k)^n"},
      {"\xC3\xA9t\xC3\xA9 sec", "\xC3\x89t\xC3\xA9 sec"},
      // A leading symbol names its quantity: upper-cased it names another.
      {"r <= 1/2", "r <= 1/2"},
      {"h lambda", "h lambda"},
      {"c^2 < 2 m k", "c^2 < 2 m k"},
      {"u(x, y) from N terms", "u(x, y) from N terms"},
      {"x at coexistence", "x at coexistence"},
      {"b^2 - 4ac", "b^2 - 4ac"},
      {"z of C+- (rho - 1)", "z of C+- (rho - 1)"},
      {"m: 0, or 1/2", "m: 0, or 1/2"},
      {"t-coordinate", "t-coordinate"},
      {"n-th eigenvalue", "n-th eigenvalue"},
      {"x' = f(x, y)", "x' = f(x, y)"},
      {"mu_n", "mu_n"},
      {"lambda (real)", "lambda (real)"},
      {"sqrt(lambda_n)", "sqrt(lambda_n)"},
      {"pH of the sample", "pH of the sample"},
      {"|R| <= 1", "|R| <= 1"},
      {"", ""},
  };
  // Punctuation alone does not mark a symbol: "right-hand" and "body's" are words and get a
  // capital, while "t-coordinate" and "x'" keep their letter.
  for (const Case& c : cases) EXPECT_EQ(capitalize_first(c.text), c.label) << c.text;
  // Upper-casing regardless, for a word the user wrote with a capital.
  EXPECT_EQ(upper_first("t"), "T");
  EXPECT_EQ(upper_first("pH"), "PH");
  // The capital can be longer than the letter it replaces, so upper-casing cannot be done in place
  // byte by byte.
  EXPECT_EQ(upper_first("\xC3\x9F"), "SS");
  EXPECT_EQ(upper_first(""), "");
}

TEST(FigureAnswer, LongCategories) {
  // 72 characters: too long for the short category text, but within what the full text accepts.
  const std::string long_text = "not a damped oscillator (needs a, c of one sign and b of that sign or 0)";
  const std::vector<AnswerOutput> outputs = {{"damping", "", "", JsonValue(long_text)},
                                             {"kind", "", "", JsonValue(std::string(401, 'x'))},
                                             {"short", "", "", JsonValue("underdamped")}};
  EXPECT_EQ(output_category_full_text(outputs, "damping"), long_text);
  EXPECT_EQ(output_category_text(outputs, "damping"), std::nullopt);
  // The full text has a limit too, and 401 characters are past it.
  EXPECT_EQ(output_category_full_text(outputs, "kind"), std::nullopt);
  EXPECT_EQ(output_category_full_text(outputs, "short"), "underdamped");
  EXPECT_EQ(output_category_full_text(outputs, std::nullopt), std::nullopt);
  // Dropping the aside leaves 23 characters, so the legend needs no dots. Without an aside to
  // drop, the name is shortened to 48 instead.
  EXPECT_EQ(category_legend_name(long_text), "not a damped oscillator");
  EXPECT_EQ(category_legend_name("underdamped"), "underdamped");
  const std::string no_parenthetical(60, 'y');
  EXPECT_EQ(category_legend_name(no_parenthetical), shorten_text(no_parenthetical, 48));
}

TEST(FigureAnswer, ComputedTitle) {
  // A label that already starts with "The" takes a suffix, because a prefix would give "The
  // computed the velocity". "Theta" below only begins with the same letters and takes the prefix.
  EXPECT_EQ(computed_title("The velocity"), "The velocity, as computed");
  EXPECT_EQ(computed_title("the velocity"), "The velocity, as computed");
  EXPECT_EQ(computed_title("Temperature at x"), "The computed temperature at x");
  EXPECT_EQ(computed_title("RC time"), "The computed RC time");
  EXPECT_EQ(computed_title("Theta"), "The computed theta");
  // A label longer than a title holds is cut between words.
  EXPECT_EQ(computed_title("coefficients q0, q1, ... of the particular polynomial of the forcing term written out"),
            "The computed coefficients q0, q1, ... of the particular polynomial...");
}

// A title is cut only between words: never inside one, never leaving an
// aside open (the aside goes whole) and never after a separator or a word
// that leaves it hanging.
TEST(FigureAnswer, TitleWords) {
  struct Case {
    const char* text;
    // The most characters the result may have, dots included. With 14, "x' = A x..." takes 11, and
    // adding "for" would make 15. A lone word longer than this has no gap to cut at, so 26 letters
    // become 7 and the dots.
    size_t n;
    const char* want;
  } cases[] = {
      {"Lyapunov exponent", 20, "Lyapunov exponent"},
      {"the 2x2 coefficient matrix of x' = A x, row 1 column 1", 50,
       "the 2x2 coefficient matrix of x' = A x, row 1..."},
      {"first root (real ascending; complex: positive imaginary part first)", 48, "first root"},
      {"Resonance (peak) frequency, 0 when there is no peak", 40, "Resonance (peak) frequency, 0 when..."},
      {"temperature of the rod at the middle of the span", 30, "temperature of the rod..."},
      {"x' = A x for a matrix A and a start", 14, "x' = A x..."},
      {"abcdefghijklmnopqrstuvwxyz", 10, "abcdefg..."},
  };
  for (const Case& k : cases) EXPECT_EQ(title_words(k.text, k.n), k.want) << k.text;

  // An output's label in a title: as the axis writes it, without its unit,
  // where that is whole; else the whole label without its aside, cut
  // between words, with the entry.
  const std::vector<AnswerOutput> outputs = {
      {"v", "m/s", "speed (of the body)", JsonValue()},
      {"r1", "", "first root (real ascending; complex: positive imaginary part first)", JsonValue()},
      {"u", "", "grid values after n steps of the explicit scheme, for every node", JsonValue()}};
  EXPECT_EQ(output_ref_title(outputs, {"v", std::nullopt}, 60), "Speed (of the body)");
  // The label has 67 characters, over the 60 allowed, so its aside goes; what is left fits without
  // dots.
  EXPECT_EQ(output_ref_title(outputs, {"r1", std::nullopt}, 60), "First root");
  // The entry survives the cut: the whole title has 37 characters, within the 40 asked for.
  EXPECT_EQ(output_ref_title(outputs, {"u", 2}, 40), "Grid values after n steps..., entry 3");
}

TEST(FigureAnswer, ComplexAndMatrixValues) {
  using P = std::pair<double, double>;
  // A plain real number reads as a complex one with imaginary part 0.
  EXPECT_EQ(complex_from_json(number(2.5)), P(2.5, 0));
  EXPECT_EQ(complex_from_json(JsonObject{{"re", number(1)}, {"im", number(-3)}}), P(1, -3));
  // Both parts must be present and be numbers; a missing "im" is not taken as 0.
  EXPECT_EQ(complex_from_json(JsonObject{{"re", number(1)}}), std::nullopt);
  EXPECT_EQ(complex_from_json(JsonObject{{"re", number(1)}, {"im", "2"}}), std::nullopt);
  // Valid JSON, but too large for a finite double, so it is refused.
  EXPECT_EQ(complex_from_json(number_text("1e999")), std::nullopt);
  EXPECT_EQ(complex_from_json("2"), std::nullopt);
  EXPECT_EQ(complex_text(2.5, 0), "2.5");
  EXPECT_EQ(complex_text(-1, 2), "-1 + 2i");
  // The sign of the imaginary part becomes the operator, so -2 gives "- 2i" and not "+ -2i".
  EXPECT_EQ(complex_text(1.0 / 3, -2), "0.3333 - 2i");

  // Builds r rows of c entries, each entry the sum of its two indices, so 2 by 2 gives {0, 1}, {1,
  // 2}.
  auto rows = [](size_t r, size_t c) {
    JsonArray m;
    for (size_t i = 0; i < r; ++i) {
      JsonArray row;
      for (size_t j = 0; j < c; ++j) row.push_back(number(static_cast<double>(i + j)));
      m.push_back(row);
    }
    return JsonValue(m);
  };
  EXPECT_EQ(numeric_matrix(rows(2, 2)), (std::vector<std::vector<double>>{{0, 1}, {1, 2}}));
  // 40 is the largest size accepted in either direction; 41 rows or 41 columns are refused below.
  EXPECT_TRUE(numeric_matrix(rows(1, 40)).has_value());
  EXPECT_TRUE(numeric_matrix(rows(40, 1)).has_value());
  JsonValue with_null = rows(2, 2);
  (*with_null.array_mut())[1].array_mut()->at(0) = JsonValue();
  // Losing its last entry leaves the second row with one number against two in the first.
  JsonValue ragged = rows(2, 2);
  (*ragged.array_mut())[1].array_mut()->pop_back();
  // Besides the oversized ones: no rows, one row without entries, a null entry, rows of unequal
  // length, and a value that is no list.
  for (const JsonValue& bad : {rows(41, 1), rows(1, 41), JsonValue(JsonArray{}), JsonValue(JsonArray{JsonArray{}}),
                               with_null, ragged, JsonValue()})
    EXPECT_FALSE(numeric_matrix(bad).has_value());
}

TEST(FigureAnswer, SplitNumberUnit) {
  using R = std::optional<std::pair<double, std::string>>;
  struct Case {
    const char* text;
    // The number and the unit text after it, which is empty for a bare number. Empty as a whole
    // when the text is an expression, has no number, or its number overflows a double.
    R expected;
  } cases[] = {
      {"2.5 m", R{{2.5, "m"}}},
      {"\xE2\x88\x92" "3e-2 kg", R{{-0.03, "kg"}}},
      {"10", R{{10, ""}}},
      {" +4 s ", R{{4, "s"}}},
      {"1.5e", R{{1.5, "e"}}},
      {"1.5E+3m", R{{1500, "m"}}},
      {"2*x", std::nullopt},
      {"3 (m)", std::nullopt},
      {"3 - x", std::nullopt},
      {"abc", std::nullopt},
      {"+", std::nullopt},
      {".", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1e999 m", std::nullopt},
  };
  // An "e" counts as an exponent only with digits after it: "1.5e" is 1.5 with unit "e", while
  // "1.5E+3m" is 1500 with unit "m". The typographic minus works like the ASCII one.
  for (const Case& c : cases) EXPECT_EQ(split_number_unit(c.text), c.expected) << c.text;
}

TEST(FigureAnswer, InputsWithText) {
  // The key "a" stands twice, with different types, to show that both entries are replaced and
  // that the order is kept.
  GivenInputs in = {{"a", in_int(1)}, {"b", in_text("x")}, {"a", in_float(2)}};
  GivenInputs out = inputs_with_text(in, "a", "5 m");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].second, in_text("5 m"));
  EXPECT_EQ(out[1].second, in_text("x"));
  EXPECT_EQ(out[2].second, in_text("5 m"));
  // An unknown key changes no count: nothing is appended for it.
  EXPECT_EQ(inputs_with_text(in, "z", "1").size(), 3u);
  EXPECT_EQ(rounded_integer_text(13.6), "14");
  // Halves round away from zero, so -7.5 gives -8 and 2.5 gives 3, where rounding to even would
  // give 2.
  EXPECT_EQ(rounded_integer_text(-7.5), "-8");
  EXPECT_EQ(rounded_integer_text(2.5), "3");
  // Values beyond the 64-bit range stop at its ends, since converting such a double to an integer
  // is undefined in C++. NaN has no nearest integer and gives 0.
  EXPECT_EQ(rounded_integer_text(1e300), "9223372036854775807");
  EXPECT_EQ(rounded_integer_text(-1e300), "-9223372036854775808");
  EXPECT_EQ(rounded_integer_text(std::nan("")), "0");
}

}  // namespace figures_answer_test
}  // namespace vq
