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
      // A noun keeps its class however rarely it is met as a noun; the
      // reader weighs that (below).
      {"plummets", "noun:counted verb"},
      {"hangs", "noun verb"},
      {"upper", "noun:counted adjective"},
      {"seals", "noun:counted verb"},
      {"individuals", "noun:counted"},
      // A span of time is a unit when named by its length, not an occasion
      // that lasts one, nor a sense of a word met mostly otherwise.
      {"heartbeats", "noun"},
      {"turns", "noun verb"},
      {"full", "noun verb adjective adverb"},
      {"moments", "noun:unit"},
      // A span of time is no unit of a word that names a thing counted more
      // often: flowers are plants, not the prime of life.
      {"flowers", "noun:counted verb"},
      {"generations", "noun:counted"},
      {"decades", "noun:unit"},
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
      {"better", "noun:counted verb adjective adverb comparative"},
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

// How a word is formed and how often its noun is met, which the reader
// weighs where a word may be a noun or something else: a plural by a regular
// or an irregular ending, a verb's participle or past, a noun met less often
// than the verb, adjective or adverb spelt the same.
TEST(AskLexicon, FormsAndRarerNouns) {
  auto forms = [](const LexicalWord& w) {
    std::string out;
    if (w.plural) out += " plural";
    if (w.participle) out += " participle";
    if (w.rarer_noun) out += " rarer-noun";
    return out.empty() ? std::string("-") : out.substr(1);
  };
  const std::pair<const char*, const char*> cases[] = {
      {"seals", "plural rarer-noun"},  {"laps", "plural rarer-noun"},     {"moves", "plural rarer-noun"},
      {"individuals", "plural rarer-noun"}, {"mice", "plural"},           {"feet", "plural"},
      {"deer", "-"},                   {"trees", "plural"},               {"starting", "participle rarer-noun"},
      {"averaging", "participle"},     {"measured", "participle"},        {"driven", "participle"},
      {"running", "participle"},       {"grown", "participle"},           {"feed", "rarer-noun"},
      {"now", "rarer-noun"},           {"upper", "rarer-noun"},           {"exactly", "-"},
      {"bed", "-"},
  };
  for (const auto& [word, reading] : cases) EXPECT_EQ(forms(lexical_word(word)), reading) << word;
}

// Which of a noun and a verb spelt the same is met more often, by the counts
// of their senses in tagged text: the verb of "hangs", "holds", "moves", over
// any thing counted the noun may name; an animal or a plant is counted
// whatever its verb ("seals", "bears", "ducks", "plants"), and a thing
// counted met more often than its verb stays one ("laps", "tanks").
TEST(AskLexicon, TheLikelierOfNounAndVerb) {
  const std::pair<const char*, bool> cases[] = {
      {"hangs", true},   {"holds", true},  {"rests", true},  {"swings", true}, {"bounces", true},
      {"moves", true},   {"counts", true}, {"fades", true},  {"wanes", true},  {"bobs", true},
      {"sways", true},   {"steps", true},  {"seals", false}, {"bears", false}, {"ducks", false},
      {"laps", false},   {"plants", false}, {"tanks", false}, {"ships", false}, {"trees", false},
      {"deer", false},   {"gravity", false},
  };
  for (const auto& [word, verb] : cases) EXPECT_EQ(lexical_word(word).likelier_verb, verb) << word;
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
