/*
 * Pins down how a typed request is cut into words and how those words are then matched.
 * split_request feeds the phrase and symbol searches through words_of, and typed_of flattens a
 * split into one string so that a table row can state the whole result. The stem functions are
 * checked on plain text, and the title searches compare such stems with lists of titles.
 */
#include "intent/words.h"

#include <gtest/gtest.h>

namespace vq {
namespace intent_words_test {

// The typed forms joined by "|".
std::string typed_of(const RequestWords& words) {
  std::string out;
  for (const RequestWord& w : words) out += (out.empty() ? "" : "|") + w.typed;
  return out;
}

RequestWords words_of(std::string_view text) { return split_request(text); }

TEST(IntentWords, SplittingARequest) {
  // A comma is dropped only before a group of exactly three digits: "1,000,000" becomes 1000000,
  // but "12,3456" stays three words. An x separates two sizes only between whole numbers, so
  // "x1000" and "16x10y" are left alone. An e belongs to a number only with digits after it, hence
  // "1e5kg" gives 1e5 and kg, but "5e" gives 5 and e.
  const std::pair<const char*, const char*> cases[] = {
      {"Please open the BJT, then set R1 to 1,000 ohm thanks!",
       "Please|open|the|BJT|,|then|set|R1|to|1000|ohm|thanks|!"},
      {"set x to 1,5", "set|x|to|1|,|5"},
      {"1,000,000 and 12,3456 and ,100 and 1,000x", "1000000|and|12|,|3456|and|,|100|and|1000|x"},
      {"resize to 1600x1000", "resize|to|1600|x|1000"},
      {"resize to 1600X1000", "resize|to|1600|x|1000"},
      {"1600×1000", "1600|x|1000"},
      {"x1000 1600x 16x10y", "x1000|1600|x|16x10y"},
      {"120ohm 5kg 10% 2.2kΩ 4.7µF 25°C", "120|ohm|5|kg|10|%|2.2|kΩ|4.7|µF|25|°C"},
      {"1e5kg -3V +2s 5e .5s 1.s", "1e5|kg|-3|V|+2|s|5|e|.5|s|1.s"},
      // A unit may not hold "^"; "2nd" splits like a quantity.
      {"9.81m/s^2 R1 2nd", "9.81m/s^2|R1|2|nd"},
      {"'quoted' ''twice'' it's", "quoted|twice|it's"},
      {"end. . 'x.' ... a", "end|x.|..|a"},
      {"what is y?", "what|is|y|?"},
      {"f(x)=y; done", "f|(|x|)|=|y|;|done"},
      {"“open” ‘it’ a–b c—d", "\"|open|\"|it|a|b|c|d"},
      {"“next figure” \"next figure\"", "\"|next|figure|\"|\"|next|figure|\""},
      {"  \u00a0 ", ""},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(typed_of(words_of(text)), expected) << text;
}

TEST(IntentWords, LowerCaseFormsAreFullUnicode) {
  RequestWords w = words_of("BJT Résumé İx ΣΑΣ");
  // Stops the test here on a wrong count, since the lines below index up to w[3].
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0].lower, "bjt");
  EXPECT_EQ(w[1].lower, "résumé");
  EXPECT_EQ(w[2].lower, "i\u0307x");  // two code points for the capital dotted I
  // The same capital gives σ at the start and ς at the end, so lowering letter by letter would
  // fail here.
  EXPECT_EQ(w[3].lower, "σας");       // final sigma
  EXPECT_EQ(w[3].typed, "ΣΑΣ");
}

TEST(IntentWords, Stems) {
  // The rows fit these rules: outer punctuation goes, a final s goes from words over three letters
  // unless they end in ss, and six characters are kept. "temperatures" gives "temper"; "résumé"
  // keeps all six though it takes eight bytes.
  const std::pair<const char*, const char*> cases[] = {
      {"Figures,", "figure"}, {"temperatures", "temper"}, {"Class", "class"}, {"gas", "gas"},
      {"glass", "glass"},     {"buses", "buse"},          {"Résumés", "résumé"}, {"R1", "r1"},
      {"--", ""},             {"...", ""},                {"", ""},              {"(x)", "x"},
      {"it's", "it'"},       {"ohms", "ohm"},            {"ΩMEGAS", "ωmega"},   {"½s", "½s"},
  };
  for (auto [text, stem] : cases) EXPECT_EQ(word_stem(text), stem) << text;
  EXPECT_EQ(text_stems("Phase portrait (x, y)"), (std::vector<std::string>{"phase", "portra", "x", "y"}));
  EXPECT_EQ(text_stems(" -- "), std::vector<std::string>{});
  // The empty piece between two hyphens is kept, unlike in text_stems, which drops words without a
  // stem.
  EXPECT_EQ(hyphen_stems("root-locus--plots"), (std::vector<std::string>{"root", "locu", "", "plot"}));
}

TEST(IntentWords, Phrases) {
  // The result is the index of the phrase's first word, so 0 is a match.
  EXPECT_EQ(find_phrase(words_of("page up please"), "page up"), 0u);
  EXPECT_EQ(find_phrase(words_of("scroll Page Up"), "page up"), 1u);
  EXPECT_EQ(find_phrase(words_of("page"), "page up"), std::nullopt);
  EXPECT_EQ(find_phrase(words_of("up page"), "page up"), std::nullopt);
}

TEST(IntentWords, NumericWords) {
  for (const char* yes : {"12", "-0.5", ".5", "1e6", "+3", "1.5e-3", "0"}) EXPECT_TRUE(looks_numeric(yes)) << yes;
  // Several of these, such as "inf", "nan", "0x10" and "1.", would pass strtod, so the check has
  // to be stricter than a plain conversion.
  for (const char* no : {"1.", "inf", "-", "e5", "1,000", "", "--5", "+-5", "nan", "0x10", "1e", "."})
    EXPECT_FALSE(looks_numeric(no)) << no;
}

TEST(IntentWords, SymbolLikeWords) {
  std::vector<RequestWords> clauses = {words_of("open the BJT and x"), words_of("set R1 VCC T2 x0 kV mA Vout MW"),
                                       words_of("Ab1_ A_B Rload7 R1.5")};
  // Words of all clauses come in one list in order of appearance. "MW" counts as all capitals,
  // while "kV" and "Vout" mix cases without a digit or underscore; the dot rules out "R1.5".
  EXPECT_EQ(symbol_like_words(clauses),
            (std::vector<std::string>{"BJT", "R1", "VCC", "T2", "x0", "MW", "Ab1_", "A_B", "Rload7"}));
  EXPECT_TRUE(is_request_stop_word("parameter"));
  EXPECT_FALSE(is_request_stop_word("figure"));
  EXPECT_EQ(kStopWords.front(), "the");
  EXPECT_EQ(kStopWords.back(), "one");
}

TEST(IntentWords, ItemsByTheStemsOfTheirTitles) {
  std::vector<std::string> titles = {"Phase portrait (x, y)", "Slope field", "Phase line", "Slope fields"};
  // "Slope fields" has the same stems, but the first title wins. The stems must be the whole title
  // in order.
  EXPECT_EQ(find_item_by_stems(titles, {"slope", "field"}), 1u);
  EXPECT_EQ(find_item_by_stems(titles, {"field", "slope"}), std::nullopt);
  EXPECT_EQ(find_item_by_stems(titles, {"phase"}), std::nullopt);
  EXPECT_EQ(find_item_with_stems(titles, {"phase"}), 0u);
  // Here order is free and extra title words are allowed.
  EXPECT_EQ(find_item_with_stems(titles, {"line", "phase"}), 2u);
  // No stems match nothing, rather than every title.
  EXPECT_EQ(find_item_with_stems(titles, {}), std::nullopt);
  EXPECT_EQ(find_item_with_stems(titles, {"bode"}), std::nullopt);
}

}  // namespace intent_words_test
}  // namespace vq
