// The reader's lexicon: parts of speech of a word in its regular and
// irregular forms, and what a noun names after a number.
#include "ask/lexicon.h"

#include <gtest/gtest.h>

#include <string>

namespace vq {
namespace ask_lexicon_test {

// "noun:kind verb adjective adverb comparative", or "unknown".
std::string describe(const LexicalWord& w) {
  if (!w.known) return "unknown";
  std::string out;
  auto add = [&](bool on, const char* part) {
    if (on) out += (out.empty() ? "" : " ") + std::string(part);
  };
  if (w.noun) {
    static const char* kKinds[] = {"noun", "noun:unit", "noun:counted", "noun:money", "noun:general-unit"};
    out = kKinds[static_cast<int>(w.noun_kind)];
  }
  add(w.verb, "verb");
  add(w.adjective, "adjective");
  add(w.adverb, "adverb");
  add(w.comparative, "comparative");
  return out;
}

TEST(AskLexicon, WordsInTheirForms) {
  const std::pair<const char*, const char*> cases[] = {
      // What is counted: organisms, people, objects, groups; irregular plurals.
      {"deer", "noun:counted"},
      {"trees", "noun:counted verb"},
      {"students", "noun:counted"},
      {"cattle", "noun:counted"},
      {"balloons", "noun:counted verb"},
      {"people", "noun:counted verb"},
      {"mice", "noun:counted"},
      {"critters", "noun:counted"},
      // Units of measurement and spans of time; a unit wins over other senses.
      {"furlongs", "noun:unit"},
      {"hectares", "noun:unit"},
      {"cups", "noun:unit verb"},
      {"moons", "noun:unit verb"},
      {"aeons", "noun:unit"},
      {"decades", "noun:unit"},
      {"feet", "noun:unit"},
      {"stone", "noun:unit verb adjective"},
      {"dollars", "noun:money"},
      {"units", "noun:general-unit"},
      // A word met more often as a verb or an adjective is no thing counted.
      {"plummets", "noun verb"},
      {"hangs", "noun verb"},
      {"upper", "noun adjective"},
      // Verbs, participles, adjectives, adverbs.
      {"driven", "verb adjective"},
      {"averaging", "verb"},
      {"applies", "verb"},
      {"underdamped", "unknown"},
      {"exactly", "adverb"},
      {"later", "adjective adverb"},
      {"largest", "adjective"},
      {"larger", "adjective"},
      {"bigger", "adjective comparative"},
      {"better", "noun verb adjective adverb comparative"},
      // Nouns of another kind, and words no lexicon knows.
      {"gravity", "noun"},
      {"iterations", "noun"},
      {"mintues", "unknown"},
      {"yeras", "unknown"},
      {"hopf", "unknown"},
      {"", "unknown"},
  };
  for (const auto& [word, reading] : cases) EXPECT_EQ(describe(lexical_word(word)), reading) << word;
}

// The carried table is the one built for this program, and every lookup
// stays inside it.
TEST(AskLexicon, TheCarriedTable) {
  const LexiconBytes bytes = lexicon_bytes();
  ASSERT_GT(bytes.size, 8u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data), 4), "VQLX");
  EXPECT_NE(bytes.fingerprint, 0u);
  EXPECT_FALSE(lexical_word("zzzzzzzzzz").known);
  EXPECT_FALSE(lexical_word("\xff\xfe").known);
  EXPECT_TRUE(lexical_word("aardvark").known);
}

}  // namespace ask_lexicon_test
}  // namespace vq
