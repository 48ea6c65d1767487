/*
 * Runs four clause readers on short requests, each against a hand-made page state, and compares
 * the outcome as text: an action, a reply to the user, or "declines" when the reader leaves the
 * clause alone. The same words often appear with several contexts, since what is on screen decides
 * between acting, replying and declining. The last test sends whole requests with a JSON snapshot
 * through recognize_intent, where the clauses are split, read in turn and joined into one plan.
 */
#include <gtest/gtest.h>

#include "intent/cascade.h"
#include "support/intent_fixture.h"

namespace vq {
namespace intent_page_requests_test {

using test::clause;
using test::form_context;
using test::json;
using test::shown;

// The reader takes only the view's name and covers both computing and resetting. "reset to the
// worked example" resets in "capability" but gets the reply in "home". Words that name something
// narrower, as in "compute the period" or "reset the answer", must decline so that the page as a
// whole is not computed or reset by mistake.
TEST(IntentPageRequests, ComputeAndReset) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"recompute", "capability", "compute"},
      {"go", "capability", "compute"},
      {"calculate the answer", "capability", "compute"},
      {"recompute", "model", "reply: no capability is open (open one first)"},
      {"compute the period", "capability", "declines"},
      {"reset to the worked example", "capability", "reset"},
      {"undo my changes", "capability", "reset"},
      {"reset to the worked example", "home", "reply: no capability is open (open one first)"},
      {"reset the answer", "capability", "declines"},
  };
  for (auto [text, view, expected] : cases) EXPECT_EQ(shown(recognize_reset(clause(text), view)), expected) << text;
}

// "why" opens the explanation tab, and the explanation's text follows after " | " if the context
// holds one. "why not" declines, so one extra word is enough to stop the match.
TEST(IntentPageRequests, Tabs) {
  IntentContext page = form_context();
  page.explanation_text = "E";
  IntentContext no_text = form_context();
  IntentContext empty_text = form_context();
  // Setting the text at all brings the " | " into the expected result; no_text, left as the
  // fixture makes it, expects "tab explanation" alone.
  empty_text.explanation_text = "";
  IntentContext home;
  home.view = "model";
  const std::tuple<const char*, const IntentContext*, const char*> cases[] = {
      {"why", &page, "tab explanation | E"},
      {"what does this mean?", &page, "tab explanation | E"},
      {"why", &no_text, "tab explanation"},
      {"why", &empty_text, "tab explanation | "},
      {"show the graphs", &page, "tab figures"},
      {"show me the inputs", &page, "tab inputs"},
      {"why", &home, "reply: no capability is open (open one first)"},
      {"why not", &page, "declines"},
  };
  for (const auto& [text, c, expected] : cases) {
    // Rows share contexts through const pointers, so each row reads its own copy and nothing done
    // to that copy can reach a later row.
    IntentContext copy = *c;
    EXPECT_EQ(shown(recognize_explain(clause(text), copy)), expected) << text;
  }
}

// Readings and search results are numbered from 1, and a number outside the list gets a reply with
// the real count: with five results, "choose 5" works while 0 and 6 do not. A bare "choose 2"
// means a search result for five but a reading for closest_only. The word "one" is not taken as
// the number 1: "pick one" asks which reading is meant, or declines when there are none.
TEST(IntentPageRequests, ReadingsAndSearchResults) {
  IntentContext three;
  three.other_readings = {"A", "B", "C"};
  IntentContext closest = three;
  // Both lists are filled here, and the closest one wins: "the third suggestion" is answered with
  // a count of 2, although other_readings has three entries.
  closest.closest = {"X", "Y"};
  IntentContext none;
  IntentContext five;
  for (int i = 1; i <= 5; ++i) five.search_results.push_back({"R" + std::to_string(i), "m/k" + std::to_string(i)});
  IntentContext closest_only;
  closest_only.closest = {"X", "Y"};
  const std::tuple<const char*, const IntentContext*, const char*> cases[] = {
      {"the next reading", &three, "reading 1"},
      {"the third reading", &three, "reading 3"},
      {"the last reading", &three, "reading 3"},
      {"reading #2", &three, "reading 2"},
      {"the fifth reading", &three, "reply: there are 3 other readings, not 5"},
      {"reading 0", &three, "reply: there are 3 other readings, not 0"},
      {"the readings", &three, "reply: which reading: A; B; C"},
      {"another reading", &none, "reply: no other reading is on screen (ask a question first)"},
      {"the other interpretation", &closest, "reading 1"},
      {"the second suggestion", &closest, "reading 2"},
      {"the third suggestion", &closest, "reply: there are 2 other readings, not 3"},
      {"choose the second result", &five, "choose 2"},
      {"pick number 4", &five, "choose 4"},
      {"open the last result", &five, "choose 5"},
      {"choose result 7", &five, "reply: there are 5 search results, not 7"},
      {"choose one", &five, "declines"},
      {"choose 2", &five, "choose 2"},
      {"pick 5", &five, "choose 5"},
      {"choose 6", &five, "reply: there are 5 search results, not 6"},
      {"choose 0", &five, "reply: there are 5 search results, not 0"},
      {"choose 2", &closest_only, "reading 2"},
      {"choose 3", &closest_only, "reply: there are 2 other readings, not 3"},
      {"pick one", &none, "declines"},
      {"choose 1", &none, "reply: there are no search results (search first)"},
      {"open the result", &none, "reply: there are no search results (search first)"},
      {"pick one", &closest_only, "reply: which reading: X; Y"},
      {"select the first", &closest_only, "reading 1"},
      {"use backward euler", &five, "declines"},
      {"next figure", &five, "declines"},
  };
  for (const auto& [text, c, expected] : cases) {
    IntentContext copy = *c;
    EXPECT_EQ(shown(recognize_other_reading(clause(text), copy)), expected) << text;
  }
}

// An input can be named by symbol or by meaning, so "find the step size" gives "find h". A value
// after the name, as in "solve for R1 = 3", makes it a different request and declines.
TEST(IntentPageRequests, Target) {
  IntentContext offered = form_context();
  // This flag alone separates the two contexts: "solve for R1" gives "find R1" with it and
  // declines without it.
  offered.find_offered = true;
  IntentContext not_offered = form_context();
  const std::tuple<const char*, const IntentContext*, const char*> cases[] = {
      {"solve for R1", &offered, "find R1"},
      {"find the step size", &offered, "find h"},
      {"work out t0", &offered, "find t0"},
      {"solve for R1 = 3", &offered, "declines"},
      {"solve for 3", &offered, "declines"},
      {"solve for", &offered, "declines"},
      {"find the initial", &offered, "declines"},  // fits two inputs: not shown here
      {"compute the period", &offered, "declines"},
      {"solve for R1", &not_offered, "declines"},
  };
  for (const auto& [text, c, expected] : cases) {
    IntentContext copy = *c;
    EXPECT_EQ(shown(recognize_target(clause(text), copy)), expected) << text;
  }
}

TEST(IntentPageRequests, ThroughTheEntry) {
  // The explanation text in the snapshot must come back in the third row, after the tab action.
  // The field m has no unit, so "set m to 3" expects a bare "set m 3".
  JsonValue snapshot = json(R"({"view": "capability", "model": {"id": "differential_equations"},
    "capability": {"name": "Form", "open": "differential_equations/form"},
    "inputs": {"find": {"symbol": "x", "meaning": "position"},
               "fields": [{"symbol": "m", "meaning": "mass", "value": "2", "type": "number"}]},
    "explanation": {"text": "It oscillates."}})");
  const std::pair<const char*, const char*> cases[] = {
      {"solve for m and recompute", "find m; compute"},
      {"find m", "find m"},
      {"set m to 3, recompute and explain", "set m 3; compute; tab explanation | It oscillates."},
      {"reset", "reset"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(shown(recognize_intent(text, snapshot, IntentBridge{})), expected) << text;
}

}  // namespace intent_page_requests_test
}  // namespace vq
