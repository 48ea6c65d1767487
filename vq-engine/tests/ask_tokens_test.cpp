// Question tokens, word normal forms, content words and plain words.
#include "ask/tokens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vq {
namespace ask_tokens_test {

// "W:text", "N:text", "G:text", "S:text"; a "_" before the letter marks a
// token without white space before it.
std::vector<std::string> describe(const QuestionTokens& tokens) {
  std::vector<std::string> out;
  for (const QuestionToken& t : tokens) {
    std::string d = t.after_space ? "" : "_";
    d += "WNGS"[static_cast<int>(t.kind)];
    out.push_back(d + ":" + t.text);
  }
  return out;
}

TEST(AskTokens, SampleQuestion) {
  QuestionTokens t = tokenize_question("Solve y' + a y = b with a = 2, b = 6, y(0) = 1; find y(1).");
  std::vector<std::string> expected = {
      "W:Solve", "W:y",   "_S:'",  "S:+",   "W:a",   "W:y",  "S:=",   "W:b",   "W:with", "W:a",  "S:=",
      "N:2",     "_S:,",  "W:b",   "S:=",   "N:6",   "_S:,", "W:y",   "_S:(",  "_N:0",   "_S:)", "S:=",
      "N:1",     "_S:;",  "W:find", "W:y",  "_S:(",  "_N:1", "_S:)",  "_S:."};
  EXPECT_EQ(describe(t), expected);
  EXPECT_EQ(t[0].lower, "solve");
  EXPECT_EQ(t[11].number, 2.0);
  EXPECT_TRUE(std::isnan(t[0].number));
}

TEST(AskTokens, Table) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"", {}},
      {" \t\u3000 ", {}},
      {"x0 = (1, 2.5)", {"W:x0", "S:=", "G:(1, 2.5)"}},
      {"((1,2))", {"S:(", "_G:(1, 2)", "_S:)"}},
      {"( 1 ,2 )", {"G:(1, 2)"}},
      {"(1, )", {"S:(", "_N:1", "_S:,", "S:)"}},
      {"(a, 1)", {"S:(", "_W:a", "_S:,", "N:1", "_S:)"}},
      {"(1 2, 3)", {"S:(", "_N:1", "N:2", "_S:,", "N:3", "_S:)"}},
      {"A = [[1, 2], [3, 4]]", {"W:A", "S:=", "G:[[1, 2], [3, 4]]"}},
      {"[1, 2", {"S:[", "_N:1", "_S:,", "N:2"}},
      {"x\u2264\u22123", {"W:x", "_S:<", "_S:=", "_N:-3"}},
      {"2e5", {"N:2e5"}},
      {"2e5x", {"N:2", "_W:e5x"}},
      {"2e", {"N:2", "_W:e"}},
      {"2.5e-3 m", {"N:2.5e-3", "W:m"}},
      {"3.14.15", {"N:3.14", "_N:.15"}},
      {"5.", {"N:5", "_S:."}},
      {"5m", {"N:5", "_W:m"}},
      {"5 m", {"N:5", "W:m"}},
      {"2-3", {"N:2", "_S:-", "_N:3"}},
      {"y-1", {"W:y", "_S:-", "_N:1"}},
      {"2*-3", {"N:2", "_S:*", "_S:-", "_N:3"}},
      {"(-1", {"S:(", "_N:-1"}},
      {"x = +.5", {"W:x", "S:=", "N:+.5"}},
      {"second-order Newton's don't x-y", {"W:second-order", "W:Newton's", "W:don't", "W:x-y"}},
      {"x\u00b2 \u00b2", {"W:x\u00b2", "S:\u00b2"}},
      {"a\u00b7b \u201cq\u201d", {"W:a", "_S:*", "_W:b", "S:\"", "_W:q", "_S:\""}},
      {"_tmp1", {"W:_tmp1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(tokenize_question(c.text)), c.tokens) << c.text;
  // The "<" or ">" that stands for a typed "≤" or "≥" says so; one typed "<=" does not.
  const QuestionTokens le = tokenize_question("K \u2264 1000, t \u2265 2, x <= 3");
  EXPECT_EQ(typed_text(le[1]), "\u2264");
  EXPECT_EQ(typed_text(le[2]), "=");
  EXPECT_EQ(typed_text(le[6]), "\u2265");
  EXPECT_EQ(typed_text(le[11]), "<");
}

// Numbers as people write them are read whole: thousands grouped by commas,
// a mantissa times a power of ten. What may be a decimal comma, or a list,
// stays apart for the readers to doubt. Primes typed as such are primes.
TEST(AskTokens, NumbersAsWrittenAndPrimes) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
    double first_number;  // NaN: not checked
  };
  const double kUnchecked = std::nan("");
  const Case cases[] = {
      {"T = 5,730", {"W:T", "S:=", "N:5730"}, 5730},
      {"K = 1,000;", {"W:K", "S:=", "N:1000", "_S:;"}, 1000},
      {"N0 = -1,500", {"W:N0", "S:=", "N:-1500"}, -1500},
      {"1,000,000 and 12,345.5", {"N:1000000", "W:and", "N:12345.5"}, 1000000},
      {"1,234e2", {"N:1234e2"}, 123400},
      {"r = 0,5", {"W:r", "S:=", "N:0", "_S:,", "_N:5"}, 0},
      {"0,500", {"N:0", "_S:,", "_N:500"}, 0},
      {"2,25", {"N:2", "_S:,", "_N:25"}, 2},
      {"1,2,3", {"N:1", "_S:,", "_N:2", "_S:,", "_N:3"}, 1},
      {"1,000,00", {"N:1", "_S:,", "_N:000", "_S:,", "_N:00"}, 1},
      {"1234,567", {"N:1234", "_S:,", "_N:567"}, 1234},
      {"2, 500", {"N:2", "_S:,", "N:500"}, 2},
      {"(5,730)", {"G:(5, 730)"}, kUnchecked},
      {"k = 2.5\u00d710^-3", {"W:k", "S:=", "N:2.5e-3"}, 0.0025},
      {"k = 2.5*10^-3", {"W:k", "S:=", "N:2.5e-3"}, 0.0025},
      {"k = 2.5 x 10^-3 s", {"W:k", "S:=", "N:2.5e-3", "W:s"}, 0.0025},
      {"k = 2.5\u00b710^(-3)", {"W:k", "S:=", "N:2.5e-3"}, 0.0025},
      {"3 X 10^8", {"N:3e8"}, 3e8},
      {"6.02\u22c510^23", {"N:6.02e23"}, 6.02e23},
      {"2.5e-3*10^2", {"N:2.5e-3", "_S:*", "_N:10", "_S:^", "_N:2"}, 0.0025},
      {"2 x 10^3x", {"N:2", "W:x", "N:10", "_S:^", "_N:3", "_W:x"}, 2},
      {"2*10^t", {"N:2", "_S:*", "_N:10", "_S:^", "_W:t"}, 2},
      // A power of ten in any written form, superscripts included.
      {"y0 = 3 \u00d7 10\u2074", {"W:y0", "S:=", "N:3e4"}, 3e4},
      {"k = 5\u00b710\u207b\u00b2", {"W:k", "S:=", "N:5e-2"}, 0.05},
      {"c = 3 x 10 ^ 9 m", {"W:c", "S:=", "N:3e9", "W:m"}, 3e9},
      {"N = 2 * 10**4", {"W:N", "S:=", "N:2e4"}, 2e4},
      {"1.5 X 10 ^ (-2)", {"N:1.5e-2"}, 0.015},
      // A power alone, or of another base, is an expression left to the readers.
      {"k = 10\u207b\u00b3", {"W:k", "S:=", "N:10", "_S:^", "_S:-", "_N:3"}, 10},
      {"2\u00b3 + x\u00b2 + x2\u00b2", {"N:2", "_S:^", "_N:3", "S:+", "W:x\u00b2", "S:+", "W:x2\u00b2"}, 2},
      // Thousands grouped by single spaces; two numbers apart where the groups are not of three.
      {"N0 = 10 000 g", {"W:N0", "S:=", "N:10000", "W:g"}, 10000},
      {"1 500 000.25", {"N:1500000.25"}, 1500000.25},
      {"-12\u202f345", {"N:-12345"}, -12345},
      {"10 50", {"N:10", "N:50"}, 10},
      {"0 500", {"N:0", "N:500"}, 0},
      {"1000 000", {"N:1000", "N:000"}, 1000},
      {"10  000", {"N:10", "N:000"}, 10},
      {"10 0000", {"N:10", "N:0000"}, 10},
      // A multiplier word makes one number with the number before it.
      {"K = 1 thousand;", {"W:K", "S:=", "N:1e3", "_S:;"}, 1000},
      {"y0 = 2 million, T = 4.5 Billion years", {"W:y0", "S:=", "N:2e6", "_S:,", "W:T", "S:=", "N:4.5e9", "W:years"}, 2e6},
      {"3 hundred and 2millions", {"N:3e2", "W:and", "N:2e6"}, 300},
      {"6 trillions", {"N:6e12"}, 6e12},
      {"10 000 thousand", {"N:10000e3"}, 1e7},
      {"2e3 million", {"N:2e3", "W:million"}, 2000},
      {"a million and 5 thousandths", {"W:a", "W:million", "W:and", "N:5", "W:thousandths"}, 5},
      // Multipliers shortened, and amounts written in words, as students write them.
      {"y0 = 2 bn, K = 5mil, P = 3 mn", {"W:y0", "S:=", "N:2e9", "_S:,", "W:K", "S:=", "N:5e6", "_S:,", "W:P", "S:=", "N:3e6"}, 2e9},
      {"P0 = half a million people", {"W:P0", "S:=", "N:0.5e6", "W:people"}, 5e5},
      {"a dozen cells and half a dozen", {"N:12", "W:cells", "W:and", "N:6"}, 12},
      {"half a day, half an hour", {"W:half", "W:a", "W:day", "_S:,", "W:half", "W:an", "W:hour"}, kUnchecked},
      {"half a millions", {"W:half", "W:a", "W:millions"}, kUnchecked},
      // A letter joined to the digits is a word of its own, for the reader to read.
      {"K = 10k, t = 2d", {"W:K", "S:=", "N:10", "_W:k", "_S:,", "W:t", "S:=", "N:2", "_W:d"}, 10},
      {"x\u2032 = A x", {"W:x", "_S:'", "S:=", "W:A", "W:x"}, kUnchecked},
      {"y\u2033 + y\u2032", {"W:y", "_S:'", "_S:'", "S:+", "W:y", "_S:'"}, kUnchecked},
      {"y\u2034", {"W:y", "_S:'", "_S:'", "_S:'"}, kUnchecked},
  };
  for (const Case& c : cases) {
    const QuestionTokens tokens = tokenize_question(c.text);
    EXPECT_EQ(describe(tokens), c.tokens) << c.text;
    if (std::isnan(c.first_number)) continue;
    auto number = std::find_if(tokens.begin(), tokens.end(), [](const QuestionToken& t) { return t.kind == TokenKind::Number; });
    ASSERT_NE(number, tokens.end()) << c.text;
    EXPECT_EQ(number->number, c.first_number) << c.text;
  }
}

TEST(AskTokens, NumbersAndLimits) {
  EXPECT_EQ(tokenize_question("2e5")[0].number, 200000.0);
  EXPECT_TRUE(std::isinf(tokenize_question("1e999")[0].number));
  EXPECT_EQ(tokenize_question("x = -3")[2].number, -3.0);
  EXPECT_EQ(tokenize_question("+.5")[0].number, 0.5);

  // Only the first 2000 characters are read: 1999 letters and a space, then
  // a word that lies beyond the limit.
  std::string long_text(1999, 'a');
  long_text += " bbb";
  QuestionTokens t = tokenize_question(long_text);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].text.size(), 1999u);

  std::string many;
  for (int i = 0; i < 500; ++i) many += "w ";
  EXPECT_EQ(tokenize_question(many).size(), 400u);

  // Two-byte letters count as one character each.
  std::string greek;
  for (int i = 0; i < 2000; ++i) greek += "\u03b1";
  greek += "b";
  t = tokenize_question(greek);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].text.size(), 4000u);
}

TEST(AskTokens, IllFormedBytesReadAsReplacementCharacters) {
  QuestionTokens t = tokenize_question(std::string("a\xff b"));
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1].text, "\ufffd");
  EXPECT_EQ(t[1].kind, TokenKind::Symbol);
}

TEST(AskTokens, NormalizeWord) {
  const std::pair<const char*, const char*> cases[] = {
      {"times", "times"},  {"\u03c0", "pi"},       {"\u00b5", "mu"},         {"\u03bc", "mu"},
      {"\u0394", "delta"}, {"\u03c9", "omega"},    {"\u03c9\u03c9", "\u03c9\u03c9"},
      {"gas", "gas"},      {"has", "has"},         {"does", "doe"},          {"analysis", "analysis"},
      {"bodies", "body"},  {"series", "sery"},     {"equations", "equation"}, {"mass", "mass"},
      {"radius", "radius"}, {"axis", "axis"},      {"ties", "tie"},          {"ies", "ies"},
      {"values", "value"}, {"", ""},
  };
  for (const auto& [word, normal] : cases) EXPECT_EQ(normalize_word(word), normal) << word;
}

TEST(AskTokens, ContentWordsAndPlainWords) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(drop_stop_words(""), Words{});
  EXPECT_EQ(drop_stop_words("Newton's law"), (Words{"newton", "law"}));
  EXPECT_EQ(drop_stop_words("the second-order values"), (Words{"second-order", "second", "order"}));
  EXPECT_EQ(drop_stop_words("flow-values"), (Words{"flow-value", "flow", "value"}));
  EXPECT_EQ(drop_stop_words("What is the value of the answer?"), Words{});
  EXPECT_EQ(drop_stop_words("Damping ratios and damping"), (Words{"damping", "ratio", "damping"}));

  QuestionTokens t = tokenize_question("Don't use second-order x-' 3 equations");
  EXPECT_EQ(question_words(t), (Words{"dont", "use", "second", "order", "x", "equations"}));
}

}  // namespace ask_tokens_test
}  // namespace vq
