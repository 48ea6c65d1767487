/*
 * Checks how requests to search and to open a capability are recognised, and what an open request
 * does with one hit, several or none. A model's name or id is settled without searching; otherwise
 * the bridge is asked, hits that do not fit the words are dropped, and scores or the input symbols
 * named in later clauses decide among the rest. CannedSearch plays the part of the app's search
 * and records each query, so a test can also prove that none was made. The last test runs whole
 * requests through recognize_intent.
 */
#include "intent/open_search.h"

#include <gtest/gtest.h>

#include <cmath>

#include "intent/cascade.h"
#include "support/intent_fixture.h"

namespace vq {
namespace intent_open_search_test {

using test::clause;
using test::json;
using test::shown;

TEST(IntentOpenSearch, LeadingPhrase) {
  auto claim = [](std::string_view text) -> std::string {
    std::optional<LeadingPhrase> c = leading_phrase(clause(text), {"search", "look up", "search the app for", "search for"});
    if (!c) return "none";
    return std::to_string(c->index) + "/" + std::to_string(c->consumed);
  };
  // The second number counts the words used. The longest phrase that fits decides it: "search"
  // alone would fit here too, but "search the app for" uses four words and leaves just "heat". The
  // words of a phrase must stand together, so "look heat up" is no match.
  EXPECT_EQ(claim("search the app for heat"), "0/4");
  EXPECT_EQ(claim("search for heat"), "0/2");
  EXPECT_EQ(claim("search"), "0/1");
  EXPECT_EQ(claim("look up heat"), "1/2");
  EXPECT_EQ(claim("look heat up"), "none");
  EXPECT_EQ(claim("please search"), "0/1");
}

TEST(IntentOpenSearch, Search) {
  // The query keeps the user's capitals but loses the lead-in, and "something" leaves it empty.
  // "find" alone is not enough to search, unlike "find me" or "find capabilities about", and
  // "research" must not be taken for "search".
  const std::pair<const char*, const char*> cases[] = {
      {"search", "search"},
      {"search for something", "search"},
      {"search for Heat", "search Heat"},
      {"search the app for heat equation", "search heat equation"},
      {"find me heat", "search heat"},
      {"look up heat", "search heat"},
      {"is there anything about the Wave equation?", "search Wave equation"},
      {"find capabilities about Laplace transforms", "search Laplace transforms"},
      {"find heat equation", "declines"},
      {"research heat", "declines"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(shown(recognize_search(clause(text))), expected) << text;
}

// A capability search that answers every query with the same hits.
struct CannedSearch {
  // Read at the time of the search, so a test may replace the hits after the bridge is built.
  std::vector<IntentSearchHit> hits;
  // Each query as "text/limit", in the order asked.
  std::vector<std::string> asked;
  IntentBridge bridge;
  // The search callback captures this, so the object must not be copied or moved: the copy's
  // bridge would still use the hits and the log of the first one. The tests build it in place and
  // pass it by reference.
  CannedSearch() {
    bridge.search = [this](std::string_view text, size_t limit) {
      asked.push_back(std::string(text) + "/" + std::to_string(limit));
      return hits;
    };
    // Only osc_2 and osc_3 have an input, r1 and R2. Any other key gets a form without inputs
    // rather than nullopt.
    bridge.find_capability = [](std::string_view key) -> std::optional<PlannedCapability> {
      PlannedCapability form;
      if (key == "osc_2") form.inputs.push_back({"r1", "load", "1", "", "", "number", {}});
      if (key == "osc_3") form.inputs.push_back({"R2", "load", "1", "", "", "number", {}});
      return form;
    };
  }
};

IntentSearchHit hit(std::string key, std::string name, float score, std::string model = "differential_equations") {
  return IntentSearchHit{std::move(key), std::move(name), "Oscillations", "Differential Equations", std::move(model), score};
}

std::string open(std::string_view text, CannedSearch& canned, std::vector<std::string> later = {}) {
  return shown(recognize_open(clause(text), later, &canned.bridge));
}

TEST(IntentOpenSearch, OpenAModelOrNothing) {
  CannedSearch canned;
  canned.hits = {hit("heat_equation_series", "Heat equation", 1)};
  // A model by its name or id, before any search.
  EXPECT_EQ(open("open differential equations", canned), "open differential_equations");
  // Case, hyphens and underscores make no difference to a model's name.
  EXPECT_EQ(open("go to Differential-Equations", canned), "open differential_equations");
  EXPECT_EQ(open("show me the differential_equations model", canned), "open differential_equations");
  EXPECT_TRUE(canned.asked.empty());
  for (const char* text : {"open", "open the app", "open the capability page", "show me a bigger figure",
                           "find heat equation", "zoom in"})
    EXPECT_EQ(open(text, canned), "declines") << text;
  // Still no query: these requests name no capability, and they are declined without asking the
  // search.
  EXPECT_TRUE(canned.asked.empty());
  EXPECT_EQ(open("open the heat equation", canned), "open differential_equations/heat_equation_series");
  // The query has lost "open" and "the", and at most twelve hits are asked for.
  EXPECT_EQ(canned.asked, std::vector<std::string>{"heat equation/12"});
  // The canned search returns the heat equation for this text as well, so the reply shows that
  // hits are checked against the words and not taken as they come.
  EXPECT_EQ(open("open xyzzy", canned), "reply: no capability matches \"xyzzy\" (try search)");
  // Two of three words are enough; one of two is not.
  EXPECT_EQ(open("open the heat equation thing", canned), "open differential_equations/heat_equation_series");
  EXPECT_EQ(open("open heat waves", canned), "reply: no capability matches \"heat waves\" (try search)");
  // A name written with an apostrophe is found by that word as typed.
  canned.hits = {hit("euler_method", "Euler's method", 1)};
  EXPECT_EQ(open("open euler's method", canned), "open differential_equations/euler_method");
  EXPECT_EQ(open("open Euler’s method", canned), "open differential_equations/euler_method");
  EXPECT_EQ(open("open euler's waves", canned), "reply: no capability matches \"euler's waves\" (try search)");
  canned.hits.clear();
  EXPECT_EQ(open("open heat", canned), "reply: no capability matches \"heat\" (try search)");
  // The bridge may be null; this ends in the same reply as a search without hits.
  EXPECT_EQ(shown(recognize_open(clause("open heat"), {}, nullptr)), "reply: no capability matches \"heat\" (try search)");
}

TEST(IntentOpenSearch, OneCapabilityOrSeveral) {
  const std::string several =
      "search q | Several capabilities match \"q\": A; B. The search shows them; say \"choose 1\" (or another number).";
  const float nan = std::nanf("");
  // A second hit is a rival from 0.8 of the best score upwards, as with 0.8 beside 1 or 0.4 beside
  // 0.5; at 0.79 the first one opens. Comparisons with NaN are false, so a NaN on either side has
  // to be counted as a rival for the user to be asked.
  const std::pair<std::vector<float>, std::string> cases[] = {
      {{1.0f, 0.8f}, several},
      {{1.0f, 0.79f}, "open differential_equations/q_a"},
      {{1.0f}, "open differential_equations/q_a"},
      {{0.5f, 0.4f}, several},
      {{nan, 0.1f}, several},
      {{1.0f, nan}, several},
  };
  for (const auto& [scores, expected] : cases) {
    CannedSearch canned;
    const char* names[] = {"A", "B"};
    // Builds the keys q_a and q_b; the names A and B do not contain the word q.
    for (size_t i = 0; i < scores.size(); ++i)
      canned.hits.push_back(hit(std::string("q_") + static_cast<char>('a' + i), names[i], scores[i]));
    EXPECT_EQ(open("open q", canned), expected) << scores[0];
  }
  // At most four names; hits past twelve are not read.
  CannedSearch many;
  for (int i = 0; i < 14; ++i) many.hits.push_back(hit("q_" + std::to_string(i), "N" + std::to_string(i), 1));
  // Were this fourteenth hit read, its score would put it far ahead and it would open alone. The
  // equal scores of the others leave the request ambiguous.
  many.hits[13].score = 100;
  EXPECT_EQ(open("open q", many), "search q | Several capabilities match \"q\": N0; N1; N2; N3. The search shows "
                                  "them; say \"choose 1\" (or another number).");
}

TEST(IntentOpenSearch, LaterSymbolsChooseTheCapability) {
  CannedSearch canned;
  // Equal scores cannot settle these, so the forms must: R1 fits the r1 of osc_2 in spite of its
  // case. The fourth hit has the same key, and so the same form, but belongs to another model and
  // must not be the one opened.
  canned.hits = {hit("osc_1", "Oscillator one", 1), hit("osc_2", "Oscillator two", 1), hit("osc_3", "Oscillator three", 1),
               hit("osc_2", "Elsewhere", 1, "other_model")};
  EXPECT_EQ(open("open the oscillator", canned, {"R1"}), "open differential_equations/osc_2");
  EXPECT_EQ(open("open the oscillator", canned, {"R2"}), "open differential_equations/osc_3");
  // Both pass: ambiguous as before.
  canned.hits = {hit("osc_2", "Oscillator two", 1), hit("osc_2", "Oscillator two again", 1)};
  EXPECT_EQ(open("open the oscillator", canned, {"R1"}),
            "search oscillator | Several capabilities match \"oscillator\": Oscillator two; Oscillator two again. The "
            "search shows them; say \"choose 1\" (or another number).");
  // None passes: the first survivor, since a later clause names an input.
  canned.hits = {hit("osc_1", "Oscillator one", 1), hit("osc_3", "Oscillator three", 1)};
  EXPECT_EQ(open("open the oscillator", canned, {"VCC"}), "open differential_equations/osc_1");
}

TEST(IntentOpenSearch, ThroughTheEntry) {
  CannedSearch canned;
  canned.hits = {hit("osc_1", "Oscillator one", 1), hit("osc_2", "Oscillator two", 1)};
  // Requests start from a model's page, with no capability open.
  JsonValue home = json(R"({"app": {"version": "1.5.0"}, "view": "model", "model": {"id": "differential_equations"}})");
  // Later clauses depend on the steps before them. R1 picks osc_2 from two equal hits, and the
  // action then uses the form's spelling, r1. A result can be chosen by position after a search.
  // Going back leads home from a model, but from a chosen capability to its model.
  const std::pair<const char*, const char*> cases[] = {
      {"open the oscillator and set R1 to 5", "open differential_equations/osc_2; set r1 5"},
      {"open differential equations and go back", "open differential_equations; home"},
      {"search for oscillators and choose the second one", "search oscillators; choose 2"},
      {"look up the oscillator then pick the first result and go back",
       "search oscillator; choose 1; open differential_equations"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(shown(recognize_intent(text, home, canned.bridge)), expected) << text;
}

}  // namespace intent_open_search_test
}  // namespace vq
