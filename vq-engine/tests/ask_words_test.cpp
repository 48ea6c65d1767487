// Word classes and word sets, the request clause and the asked noun phrase.
#include "ask/words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vq {
namespace ask_words_test {

using Words = std::vector<std::string>;

// The expected lists below are written in sorted order, so the set is copied and sorted first;
// comparison then does not hang on the order in which the set is walked. Sorting is by bytes,
// which puts "Spring" before "x".
Words sorted(const WordSet& set) {
  Words out(set.begin(), set.end());
  std::sort(out.begin(), out.end());
  return out;
}

// A word cut from a hyphenated one is shown with its whole after "<", as in "spring<spring-mass".
// An empty list gives "", so the "" expected below means that no word was kept.
std::string describe(const std::vector<TextWord>& words) {
  std::string out;
  for (const TextWord& w : words) out += (out.empty() ? "" : " ") + w.word + (w.part_of ? "<" + *w.part_of : "");
  return out;
}

TEST(AskWords, ContentWords) {
  // Length alone does not decide: "ab" is refused for being short, but "data", "which" and "value"
  // are refused though longer than "abc". The Greek word has three letters in six bytes.
  const std::pair<const char*, bool> content[] = {{"abc", true},   {"ab", false},   {"data", false},
                                                  {"which", false}, {"\u03b1\u03b2\u03b3", true}, {"value", false}};
  for (const auto& [word, expected] : content) EXPECT_EQ(is_content_word(word), expected) << word;

  // Words go in by their normal form with case kept, so "Springs" is stored as "Spring". "values"
  // adds nothing, while the single letter "x" goes in although "ab" is no content word above.
  WordSet set;
  add_content_word(set, "values");
  add_content_word(set, "x");
  add_content_word(set, "Springs");
  EXPECT_EQ(sorted(set), (Words{"Spring", "x"}));

  EXPECT_EQ(new_content_words({"ab", "abc", "known", "the", "series", "fresh"}, {"known"}), (Words{"abc", "fresh"}));
  EXPECT_EQ(new_content_words({"abc"}, {}), (Words{"abc"}));
}

TEST(AskWords, TextAndInputWords) {
  EXPECT_EQ(describe(text_words("spring-mass system")), "spring<spring-mass mass<spring-mass system");
  EXPECT_EQ(describe(text_words("the value of these data")), "");
  // "does" is a stop word; its normal form "doe" is not, and it is dropped all the same.
  EXPECT_EQ(describe(text_words("Newton's cooling does rates")), "newton cooling rate");

  // The symbol is split at "_" and joined with the words of the meaning: "k_spring" gives k and
  // spring, and the "spring" of the meaning adds no second entry. Single letters from a symbol
  // stay, as n does below, and a symbol of "_" alone gives no word.
  InputSpec k;
  k.symbol = "k_spring";
  k.meaning = "spring constant";
  EXPECT_EQ(sorted(input_words(k)), (Words{"constant", "k", "spring"}));
  InputSpec omega;
  omega.symbol = "omega_n";
  omega.meaning = "";
  EXPECT_EQ(sorted(input_words(omega)), (Words{"n", "omega"}));
  InputSpec lone;
  lone.symbol = "_";
  lone.meaning = "the rate";
  EXPECT_EQ(sorted(input_words(lone)), (Words{"rate"}));
}

TEST(AskWords, Phrases) {
  // Case, hyphens and underscores make no difference to a phrase. The lone "2" is dropped while
  // the digit in "rk4" stays, and "steps" keeps its plural.
  EXPECT_EQ(phrase_words("Backward-Euler"), (Words{"backward", "euler"}));
  EXPECT_EQ(phrase_words("backward_euler"), (Words{"backward", "euler"}));
  EXPECT_EQ(phrase_words("RK4 (2 steps)"), (Words{"rk4", "steps"}));

  const Words question = {"use", "backward", "euler", "method"};
  // List order decides, not length: "euler" wins although "backward euler" also stands in the
  // question. The phrase comes back as the list spells it, so "methods" is returned when the
  // question says "method". Phrases that leave no words, such as "" and "(2)", must not match, and
  // word order counts.
  EXPECT_EQ(first_phrase_in_words({"euler", "backward euler"}, question), std::optional<std::string>("euler"));
  EXPECT_EQ(first_phrase_in_words({"Backward-Euler"}, question), std::optional<std::string>("Backward-Euler"));
  EXPECT_EQ(first_phrase_in_words({"", "(2)", "euler backward"}, question), std::nullopt);
  EXPECT_EQ(first_phrase_in_words({"methods"}, question), std::optional<std::string>("methods"));

  // A hyphen at either end leaves an empty part, so code that walks the parts has to expect "".
  EXPECT_EQ(hyphen_parts("-x"), (Words{"", "x"}));
  EXPECT_EQ(hyphen_parts("springs"), (Words{"spring"}));
  EXPECT_EQ(hyphen_parts("first-orders-"), (Words{"first", "order", ""}));
}

TEST(AskWords, RequestSpan) {
  struct Case {
    const char* question;
    size_t start, end;
  };
  // Positions are token indices, with the end one past the last token. In "Find k and determine
  // the frequency." the later request word wins: "determine" is token 3 and the full stop is token
  // 6, giving 3 to 6. With no request word the span starts at 0 and stops at the first clause
  // mark, so "mass 2; period" gives 0 to 2.
  const Case cases[] = {
      {"", 0, 0},
      {"Find k and determine the frequency.", 3, 6},
      {"The mass is 2. Find the period? Then more.", 5, 8},
      {"Given x, compute y", 3, 5},
      {"mass 2; period", 0, 2},
      {"What?", 0, 1},
  };
  for (const Case& c : cases) {
    auto [start, end] = request_span(tokenize_question(c.question));
    EXPECT_EQ(start, c.start) << c.question;
    EXPECT_EQ(end, c.end) << c.question;
  }
}

TEST(AskWords, NounPhrases) {
  struct Case {
    const char* text;
    size_t start;
    const char* head;
    const char* of;
  };
  auto join = [](const Words& w) {
    std::string out;
    for (const std::string& s : w) out += (out.empty() ? "" : " ") + s;
    return out;
  };
  // The head holds at most eight words: with b to j before "of", reading stops after i, never
  // reaches "of", and the second part stays empty. The second part holds at most six, p to u. An
  // "of" with no head word before it opens the head instead, as in "3 % of the mass".
  const Case cases[] = {
      {"the total kinetic energy of the moving mass", 0, "kinetic energy", "moving mass"},
      {"x = 3", 0, "x", ""},
      {"3 % of the mass", 0, "of the mass", ""},
      {"a b c d e f g h i of j", 0, "b c d e f g h i", "j"},
      {"b c d e f g h i j of k", 0, "b c d e f g h i", ""},
      {"the body's speed in the each last frame with", 0, "bodys speed", "last frame"},
      {"speed for 2", 0, "speed", ""},
      {"the period of a pendulum given L", 0, "period", "pendulum"},
      {"energy of 1 2 3 4 5 6 7 8", 0, "energy", ""},
      {"energy of p q r s t u v w", 0, "energy", "p q r s t u"},
  };
  for (const Case& c : cases) {
    QuestionTokens t = tokenize_question(c.text);
    NounPhrase p = read_noun_phrase(t, c.start, t.size());
    EXPECT_EQ(join(p.head_words), c.head) << c.text;
    EXPECT_EQ(join(p.of_words), c.of) << c.text;
  }
  // The end position is exclusive: tokens 0 and 1 are "the energy", so the words from "of" on are
  // not read.
  QuestionTokens t = tokenize_question("the energy of the mass");
  EXPECT_EQ(join(read_noun_phrase(t, 0, 2).head_words), "energy");
}

// Where the head words stand: the tokens from the first head word to the
// last, fillers and numbers before it left out.
TEST(AskWords, NounPhraseHeadTokens) {
  struct Case {
    const char* text;
    size_t begin, end;
  };
  const Case cases[] = {
      {"the total kinetic energy of the moving mass", 2, 4},
      {"3 % of the mass", 2, 5},
      {"what is the half-life if the decay constant is 0.05", 3, 4},
      {"x = 3", 0, 1},
      {"the", 0, 0},
  };
  for (const Case& c : cases) {
    QuestionTokens t = tokenize_question(c.text);
    // Reading starts after "what", yet the positions found still count from the first token of the
    // text: "half-life" is one token, at 3, so its range is 3 to 4.
    const size_t start = t[0].lower == "what" ? 1 : 0;
    NounPhrase p = read_noun_phrase(t, start, t.size());
    EXPECT_EQ(p.head_begin, c.begin) << c.text;
    EXPECT_EQ(p.head_end, c.end) << c.text;
  }
  QuestionTokens t = tokenize_question("damping ratio m=1");
  NounPhrase asked = read_asked_phrase(t, 0, t.size());
  EXPECT_EQ(asked.head_begin, 0u);
  EXPECT_EQ(asked.head_end, 2u);
}

// The phrase of an asked quantity ends at the name of a stated value; the
// words after "of" may still be one.
TEST(AskWords, AskedPhrases) {
  struct Case {
    const char* text;
    const char* head;
    const char* of;
  };
  auto join = [](const Words& w) {
    std::string out;
    for (const std::string& s : w) out += (out.empty() ? "" : " ") + s;
    return out;
  };
  const Case cases[] = {
      {"damping ratio m=1 c=0.5 k=16", "damping ratio", ""},
      {"the damping ratio m = 2, c = 1, k = 8", "damping ratio", ""},
      {"doubling time k=0.07", "doubling time", ""},
      // A name stated as about so much: by a mark, or by a word after a symbol.
      {"logistic map r \u2248 3.2 fixed points", "logistic map", ""},
      {"logistic map r ~ 3.2 fixed points", "logistic map", ""},
      {"logistic map r about 3.2 fixed points", "logistic map", ""},
      {"logistic map r ~= 3.2 fixed points", "logistic map r", ""},
      {"carrying capacity about 500", "carrying capacity", ""},
      {"x = 3", "", ""},
      {"Laplace transform of f = sin(t) at s = 1", "laplace transform", "f"},
      {"period of the pendulum given L = 2", "period", "pendulum"},
      {"the total kinetic energy of the moving mass", "kinetic energy", "moving mass"},
      {"long until T1 = 40", "long until", ""},
      {"ratio m==1", "ratio", ""},
  };
  for (const Case& c : cases) {
    QuestionTokens t = tokenize_question(c.text);
    NounPhrase p = read_asked_phrase(t, 0, t.size());
    EXPECT_EQ(join(p.head_words), c.head) << c.text;
    EXPECT_EQ(join(p.of_words), c.of) << c.text;
  }
}

TEST(AskWords, AskedWords) {
  // Only head words of the request are returned, so "pendulum" after "of" is left out. Requests to
  // verify or check, and yes-or-no questions, name no quantity and give an empty list.
  const std::pair<const char*, Words> cases[] = {
      {"Find the period of the pendulum.", {"period"}},
      {"What is the amplitude?", {"amplitude"}},
      {"Find k and determine the frequency.", {"frequency"}},
      {"Find?", {}},
      {"Period of a pendulum with L = 2 m", {"period"}},
      {"Verify that y = 2", {}},
      {"Is the system stable?", {}},
      {"Given a = 2, what is the damping ratio", {"damping", "ratio"}},
      {"", {}},
      {"2 + 2", {}},
      {"Check the result", {}},
  };
  for (const auto& [question, words] : cases) EXPECT_EQ(asked_words(tokenize_question(question)), words) << question;
}

}  // namespace ask_words_test
}  // namespace vq
