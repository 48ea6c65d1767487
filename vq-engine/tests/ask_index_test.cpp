// The question index: weighted word fields, idf in 32-bit floats, vocabulary,
// documented forms, name words, input symbols, signatures, and the cache.
#include "ask/index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vq {
namespace ask_index_test {

// Checks the index that questions are matched against, both as build_question_index makes it from
// a pack and as question_index caches it for an engine. Most expectations rest on the small
// document below, which load turns into a Pack; the idf test builds its packs by hand to control
// how many capabilities hold a word. Word sets have no fixed order, so they are sorted before they
// are compared. A document that does not load records a failure and gives an empty Pack.
Pack load(const std::string& text) {
  PackResult p = load_pack(text);
  EXPECT_TRUE(p.ok()) << (p.ok() ? "" : p.error());
  return p.ok() ? std::move(p).value() : Pack{};
}

// The tests address the three procedures by position, so their order matters. They cover a full
// entry, one without topic, keywords or method text, and one without required inputs. The form
// "Broken" is SOLVED but names no key; the last form has no key either, but its outcome is
// NEEDS_INPUT.
const char* kDocument = R"j({
  "model": "test", "version": "1",
  "kinds": {"number": {"dim": ["0","0","0","0","0","0","0","0"], "unit": "1"},
            "length": {"dim": ["0","1","0","0","0","0","0","0"], "unit": "m"}},
  "relations": [],
  "procedures": [
    {"key": "amplification_factor", "name": "Amplification factor of a one-step method",
     "topic": "numerical_methods", "method": "R = 1 + z", "primary": "R",
     "keywords": ["stability", "rk4"], "templates": ["Find the amplification factor for z = 2."],
     "questions": ["What is the stability function?"],
     "inputs": [{"symbol": "z", "kind": "number", "meaning": "step times eigenvalue", "type": "number"},
                {"symbol": "Method", "kind": "number", "meaning": "the method", "type": "choice",
                 "choices": ["euler", "rk4"], "required": false}],
     "outputs": [{"symbol": "R", "kind": "number", "meaning": "amplification factor R(z)"}]},
    {"key": "plain_step", "name": "Plain step", "method": "",
     "inputs": [{"symbol": "k_spring", "kind": "number", "meaning": "spring constant", "type": ""},
                {"symbol": "Method", "kind": "number", "meaning": "the method", "type": "choice", "required": false}],
     "outputs": []},
    {"key": "lengths", "name": "Lengths and lengths", "method": "L",
     "inputs": [{"symbol": "L", "kind": "length", "meaning": "a length", "required": false}],
     "outputs": []}
  ],
  "forms": [
    {"q": "Find the amplification factor for z = 2.", "outcome": "SOLVED", "key": "amplification_factor",
     "inputs": {"z": 2}},
    {"q": "Broken", "outcome": "SOLVED", "inputs": {"z": 2}},
    {"q": "Find the plain step.", "outcome": "NEEDS_INPUT"}
  ]
})j";

// Sorts by bytes, so the expected lists must be written in that order too: "one" before "one-step"
// before "step".
std::vector<std::string> sorted(const std::unordered_set<std::string>& words) {
  std::vector<std::string> out(words.begin(), words.end());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(AskIndex, CapabilityEntries) {
  QuestionIndex index = build_question_index(load(kDocument));
  ASSERT_EQ(index.capabilities.size(), 3u);
  const IndexedCapability& amp = index.capabilities[0];
  EXPECT_EQ(amp.key, "amplification_factor");
  // The underscore of the document's topic is turned into a space.
  EXPECT_EQ(amp.topic, "numerical methods");
  EXPECT_EQ(amp.kind, "procedure");
  ASSERT_EQ(amp.word_fields.size(), 7u);
  // The weights are compared exactly, so these must be float literals: 0.7 as a double would not
  // equal 0.7f.
  const float weights[] = {4.0f, 3.5f, 3.0f, 2.0f, 1.5f, 1.0f, 0.7f};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(amp.word_fields[i].weight, weights[i]);
  using Words = std::vector<std::string>;
  // A hyphenated word is kept whole and also split, so "one-step" gives three entries, while "of"
  // and "a" are dropped.
  EXPECT_EQ(sorted(amp.word_fields[0].words), (Words{"amplification", "factor", "method", "one", "one-step", "step"}));
  EXPECT_EQ(sorted(amp.word_fields[1].words), (Words{"amplification", "factor"}));
  EXPECT_EQ(sorted(amp.word_fields[2].words), (Words{"rk4", "stability"}));
  // These come from the symbols and meanings of inputs and outputs together, in lower case; "R(z)"
  // splits into r and z. The choices "euler" and "rk4" are not among them.
  EXPECT_EQ(sorted(amp.word_fields[4].words),
            (Words{"amplification", "eigenvalue", "factor", "method", "r", "step", "times", "z"}));
  EXPECT_EQ(sorted(amp.word_fields[6].words), (Words{"r", "z"}));
  // The order is templates, questions, then the method text.
  EXPECT_EQ(amp.snippets, (Words{"Find the amplification factor for z = 2.", "What is the stability function?", "R = 1 + z"}));
  EXPECT_EQ(amp.formula_text, "R = 1 + z");

  const IndexedCapability& plain = index.capabilities[1];
  // A procedure without a topic falls under "other".
  EXPECT_EQ(plain.topic, "other");
  // A field without words stays in the list, so that a position means the same field in each
  // capability.
  EXPECT_TRUE(plain.word_fields[2].words.empty());
  EXPECT_TRUE(plain.word_fields[3].words.empty());
  // An empty method still adds its snippet, so the list holds one empty string and is not itself
  // empty.
  EXPECT_EQ(plain.snippets, (Words{""}));
  EXPECT_EQ(plain.formula_text, "");

  // Every word of any field is in the vocabulary, once, in byte order.
  EXPECT_TRUE(std::is_sorted(index.vocabulary.begin(), index.vocabulary.end()));
  EXPECT_EQ(index.vocabulary.size(), index.idf.size());
  EXPECT_TRUE(std::binary_search(index.vocabulary.begin(), index.vocabulary.end(), "one-step"));

  // "Lengths and lengths" comes down to one word: the plural is folded, the repeat is counted once
  // and "and" is dropped. The sum below is therefore one idf, not two.
  EXPECT_EQ(index.name_words[2].words, (Words{"length"}));
  EXPECT_EQ(index.name_words[2].idf_sum, index.idf.at("length"));

  // The rejected form is left out; the others keep their order.
  ASSERT_EQ(index.forms.size(), 2u);
  EXPECT_EQ(index.forms[0].key, "amplification_factor");
  EXPECT_EQ(index.forms[1].outcome, "NEEDS_INPUT");

  // Symbols are lowered but not split, so k_spring stays whole, and the Method of two procedures
  // appears once.
  EXPECT_EQ(sorted(index.input_symbols), (Words{"k_spring", "l", "method", "z"}));
}

TEST(AskIndex, Signatures) {
  Pack pack = load(kDocument);
  QuestionIndex index = build_question_index(pack);
  using Keys = std::vector<std::string>;
  using Signature = InputSignature;
  // With false the optional choice is counted too. The empty type of k_spring reads as "number",
  // and the result does not follow the order of declaration, where k_spring comes first.
  EXPECT_EQ(input_signature(pack.procedures[1].inputs, false), (Signature{{"choice", "number"}, {"number", "number"}}));
  // This key holds required inputs only: both procedures require one number, and their optional
  // Method is left out.
  EXPECT_EQ(index.signatures.at(Signature{{"number", "number"}}), (Keys{"amplification_factor", "plain_step"}));
  // The only input of "lengths" is optional, so its required signature is empty, and it is still
  // indexed.
  EXPECT_EQ(index.signatures.at(Signature{}), (Keys{"lengths"}));
  // The extra entry marks a signature over all inputs, which keeps it apart from a required one
  // with the same pairs.
  EXPECT_EQ(index.signatures.at(Signature{{"choice", "number"}, {"number", "number"}, {"*", "all"}}),
            (Keys{"amplification_factor", "plain_step"}));
  // The siblings include the procedure itself.
  EXPECT_EQ(signature_siblings(index, pack.procedures[0].inputs), (Keys{"amplification_factor", "plain_step"}));
  EXPECT_EQ(signature_siblings(index, pack.procedures[2].inputs), (Keys{"lengths"}));
  EXPECT_TRUE(capability_has_word(index.capabilities, 0, "rk4"));
  EXPECT_FALSE(capability_has_word(index.capabilities, 1, "rk4"));
}

// The expected values follow ln(1 + n/df) for n = 77 capabilities. "common" is in all of them,
// giving ln 2; "unique" is in one, giving ln 78 = 4.3567; "pair" is in two, giving ln 39.5 =
// 3.6763. EXPECT_EQ on floats allows no tolerance, so a change in the precision or order of the
// arithmetic can fail here.
TEST(AskIndex, IdfInSinglePrecision) {
  Pack pack;
  for (int i = 0; i < 77; ++i) {
    ProcedureSpec p;
    p.key = "cap" + std::to_string(i);
    p.name = "common";
    if (i == 0) p.keywords = {"unique", "pair"};
    if (i == 1) p.keywords = {"pair"};
    pack.procedures.push_back(p);
  }
  QuestionIndex index = build_question_index(pack);
  EXPECT_EQ(index.idf.at("common"), 0.6931472f);
  EXPECT_EQ(index.idf.at("unique"), 4.356709f);
  EXPECT_EQ(index.idf.at("pair"), 3.6763008f);

  // An empty model must give empty tables, with no idf worked out for a count of zero.
  QuestionIndex empty = build_question_index(Pack{});
  EXPECT_TRUE(empty.capabilities.empty() && empty.vocabulary.empty() && empty.idf.empty() &&
              empty.signatures.empty() && empty.name_words.empty());

  Pack one;
  one.procedures.push_back(ProcedureSpec{});
  one.procedures[0].name = "Solo word";
  // With one capability n/df is 1, so the value is again ln 2.
  EXPECT_EQ(build_question_index(one).idf.at("solo"), 0.6931472f);
}

TEST(AskIndex, CacheSharesOneIndexPerEngineAndModel) {
  Engine engine{load(kDocument), nullptr, nullptr};
  std::shared_ptr<const QuestionIndex> first = question_index(engine);
  // Pointers are compared, as an equal but newly built index would also have the same contents.
  EXPECT_EQ(question_index(engine).get(), first.get());

  // A copy is another engine; a changed model another index.
  Engine copy = engine;
  EXPECT_NE(question_index(copy).get(), first.get());
  Engine changed{load(kDocument), nullptr, nullptr};
  std::shared_ptr<const QuestionIndex> before = question_index(changed);
  // The model is changed in place and nothing tells the cache, so the next lookup has to notice it
  // by itself.
  changed.pack.procedures[0].name = "Renamed";
  std::shared_ptr<const QuestionIndex> after = question_index(changed);
  // While before is still held, its address cannot be reused, so different pointers do mean
  // different indexes.
  EXPECT_NE(after.get(), before.get());
  EXPECT_EQ(after->capabilities[0].name, "Renamed");

  // After 64 other indexes the first one is built anew; its holder goes on
  // reading the old one.
  std::vector<Engine> others(64);
  // These engines all hold the same empty model, yet each takes a place of its own in the cache.
  for (Engine& other : others) (void)question_index(other);
  std::shared_ptr<const QuestionIndex> rebuilt = question_index(engine);
  EXPECT_NE(rebuilt.get(), first.get());
  EXPECT_EQ(first->capabilities.size(), 3u);
}

}  // namespace ask_index_test
}  // namespace vq
