// Vocabulary word matching, capability scoring and the capability search.
#include "ask/search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vq {
namespace ask_search_test {

std::string describe(const std::vector<WordMatch>& matches) {
  std::string out;
  for (const WordMatch& m : matches) out += (out.empty() ? "" : " ") + m.word + ":" + std::to_string(m.strength).substr(0, 4);
  return out;
}

TEST(AskSearch, ExpandWord) {
  const std::vector<std::string> vocabulary = {"camp", "dam", "damp", "damped", "deep", "ode", "odes",
                                               "oscillator", "osculatxr", "oscillxxxxr", "pi", "pipe", "x", "xi"};
  struct Case {
    const char* word;
    bool boost;
    const char* matches;
  };
  const Case cases[] = {
      {"x", false, "x:1.00"},
      {"x", true, "x:1.00"},
      {"pi", false, "pi:1.00"},
      {"pi", true, "pi:1.00 pipe:0.85"},
      {"ode", false, "ode:1.00 odes:0.70"},
      {"od", false, ""},
      {"damp", false, "damp:1.00 damped:0.70 camp:0.65 dam:0.65"},
      {"damp", true, "damp:1.00 damped:0.85 camp:0.65 dam:0.65"},
      {"oscilator", false, "oscillator:0.65 osculatxr:0.50"},
      {"", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(expand_word(vocabulary, c.word, c.boost)), c.matches) << c.word;

  // Only the first 40 characters are compared.
  std::string a(40, 'a');
  EXPECT_EQ(describe(expand_word({a + "xyz"}, a + "q", false)), a + "xyz:0.65");

  // Equal strengths in byte order; at most 40.
  std::vector<std::string> many;
  for (int i = 0; i < 50; ++i) many.push_back("word" + std::to_string(100 + i));
  std::vector<WordMatch> m = expand_word(many, "word", false);
  ASSERT_EQ(m.size(), 40u);
  EXPECT_EQ(m.front().word, "word100");
  EXPECT_EQ(m.back().word, "word139");
}

Pack load(const std::string& text) {
  PackResult p = load_pack(text);
  EXPECT_TRUE(p.ok()) << (p.ok() ? "" : p.error());
  return p.ok() ? std::move(p).value() : Pack{};
}

const char* kDocument = R"j({
  "model": "search", "kinds": {"number": {"dim": ["0"], "unit": "1"}}, "relations": [],
  "procedures": [
    {"key": "routh_hurwitz", "name": "Routh-Hurwitz criterion", "method": ""},
    {"key": "heat_flow", "name": "Heat flow", "method": "q = -k dT/dx",
     "templates": ["Find the heat flow through a wall of this very long description that keeps going on and on with words about conduction, insulation, temperature gradients and the flux through a slab of thickness L."]},
    {"key": "heat_wave", "name": "Heat wave", "method": "T(t)"},
    {"key": "energy_balance", "name": "Energy balance", "method": "E = sum",
     "templates": ["A question about energy"]}
  ]})j";

TEST(AskSearch, QueryCapabilities) {
  QuestionIndex index = build_question_index(load(kDocument));
  // idf of a word of one capability among four is ln 5; the key bonus of 10
  // comes on top of the word, name-word and name-coverage scores.
  EXPECT_EQ(query_capabilities(index, "routh hurwitz", 1),
            R"j([{"key":"routh_hurwitz","name":"Routh-Hurwitz criterion","kind":"procedure","topic":"other","score":26.901,"snippet":""}])j");
  for (const char* empty : {"", "   ", "the ", "and of ", "zzzz"}) EXPECT_EQ(query_capabilities(index, empty, 5), "[]") << empty;

  // A query of the word being typed matches the beginnings of words.
  std::string heat = query_capabilities(index, "hea", 5);
  EXPECT_NE(heat.find("\"key\":\"heat_flow\""), std::string::npos);
  EXPECT_NE(heat.find("\"key\":\"heat_wave\""), std::string::npos);
  EXPECT_LT(heat.find("heat_flow"), heat.find("heat_wave"));  // equal scores in key order

  // The snippet is the first text that holds a query word, cut at 160 characters.
  std::string flow = query_capabilities(index, "heat flow conduction", 1);
  EXPECT_NE(flow.find("\"snippet\":\"Find the heat flow through a wall of this very long description that keeps going on "
                      "and on with words about conduction, insulation, temperature gradients and th\u2026\""),
            std::string::npos)
      << flow;
  std::string energy = query_capabilities(index, "energy balance", 4);
  EXPECT_EQ(energy.substr(0, 30), R"j([{"key":"energy_balance","name)j");
  EXPECT_NE(energy.find("\"snippet\":\"A question about energy\""), std::string::npos) << energy;
}

TEST(AskSearch, ScoreCapabilities) {
  QuestionIndex index = build_question_index(load(kDocument));
  EXPECT_TRUE(score_capabilities(index, {}).empty());
  // "heat" stands in the names of two capabilities: ln(4/2 + 1) = ln 3.
  std::vector<CapabilityScore> scores = score_capabilities(index, {{{"heat", 1.0f}}, {{"heat", 1.0f}}});
  ASSERT_EQ(scores.size(), 2u);
  EXPECT_EQ(index.capabilities[scores[0].position].key, "heat_flow");
  // Two query words on one index word count twice; then half of the name's idf
  // is covered by exact words: 4 x 1/2.
  const float ln3 = std::log(3.0f);
  const float word = 4.0f * 1.0f * ln3;
  EXPECT_EQ(scores[0].score, word + word + 4.0f * ln3 / (ln3 + std::log(5.0f)));
}

}  // namespace ask_search_test
}  // namespace vq
