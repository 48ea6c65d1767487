#include "intent/recognize.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "intent/cleanup.h"

namespace vq {
namespace intent_recognize_test {

JsonValue home_snapshot() {
  return json_parse(R"({"app": {"version": "1.4.0"}, "view": "model", "model": {"id": "differential_equations"}})")
      .value;
}

// The reply, or the plan's canonical texts joined by "; " and its note after " | ".
std::string shown(const IntentResult& r) {
  if (const auto* reply = std::get_if<IntentReply>(&r)) return "reply: " + reply->message;
  const IntentPlan& plan = std::get<IntentPlan>(r);
  std::string out;
  for (const std::string& t : actions_to_texts(plan.actions)) out += (out.empty() ? "" : "; ") + t;
  if (plan.note) out += " | " + *plan.note;
  return out;
}

std::string words_text(const RequestWords& words) {
  std::string out;
  for (const RequestWord& w : words) out += (out.empty() ? "" : " ") + w.typed;
  return out;
}

// Readers for the clause rules: each claims one fixed clause.
struct CannedReaders {
  std::vector<std::string> seen;  // "clause <- later symbols" of every clause read by the first reader
  std::vector<std::string> views;  // the context's view when a clause is read

  std::vector<ClauseReader> readers() {
    return {
        [this](const RequestWords& w, IntentContext& c, std::span<const std::string> later) -> RecogniserResult {
          std::string joined;
          for (const std::string& s : later) joined += " " + s;
          seen.push_back(words_text(w) + " <-" + joined);
          views.push_back(c.view);
          return Declines{};
        },
        [](const RequestWords& w, IntentContext&, std::span<const std::string>) -> RecogniserResult {
          std::string t = words_text(w);
          if (t == "go home") return PlanPiece{{act::Home{}}, std::nullopt};
          if (t == "open the BJT") return PlanPiece{{act::Open{"electronics", "bjt"}}, std::nullopt};
          if (t == "set R1 to 1000 ohm") return PlanPiece{{act::Set{"R1", "1000", "ohm"}}, "Set."};
          if (t == "help") return PlanPiece{{}, "Help."};
          if (t == "quit") return PlanPiece{{act::Quit{}}, std::nullopt};
          if (t == "nothing") return PlanPiece{};
          if (t == "copy") return Reply{"there is no answer to copy (open a capability first)"};
          if (t == "give up") return Reply{std::nullopt};
          return Declines{};
        },
    };
  }
};

IntentResult run(std::string_view text, CannedReaders& canned) {
  return recognize_intent(text, home_snapshot(), IntentBridge{}, canned.readers());
}

TEST(IntentRecognize, EmptyRefusedAndScienceQuestions) {
  CannedReaders canned;
  std::string help(intent_help_text());
  EXPECT_EQ(shown(run("", canned)), "reply: Say what to do. " + help);
  EXPECT_EQ(shown(run(" \u3000 ", canned)), "reply: Say what to do. " + help);
  EXPECT_EQ(shown(run("please", canned)), "reply: Not understood: \"please\". " + help);
  EXPECT_EQ(shown(run("  open the model and print it ", canned)),
            "reply: \"print\" is not something this app does: it computes and shows, offline, and changes nothing "
            "on the computer. " +
                help);
  // Two quantities, a question word and enough words: the question reader, whole.
  EXPECT_EQ(shown(run("  A cart of 2 kg moves at 3 m/s and stops; how far does it go? ", canned)),
            "ask A cart of 2 kg moves at 3 m/s and stops; how far does it go?");
  EXPECT_TRUE(canned.seen.empty());
  // "one half second" is one quantity, counted once.
  EXPECT_EQ(shown(run("how far in one half second at 3 m/s", canned)), "ask how far in one half second at 3 m/s");
  // Percentages are no quantities: the clauses are read.
  EXPECT_EQ(shown(run("what is 5 % and 7 %", canned)), "reply: Not understood: \"what is 5 % and 7 %\". " + help);
}

// An earlier clause that opens a capability is read with the inputs the
// later clauses set: symbols such as R1, and the short names that "set m to
// 4" or "m = 4" give, which would pass for ordinary words elsewhere.
TEST(IntentRecognize, LaterClausesNameTheInputsTheySet) {
  const std::pair<const char*, const char*> cases[] = {
      {"open the damped oscillator and set m to 4", "open the damped oscillator <- m"},
      {"open it, c = 0.5 and then set k to 3 N/m", "open it <- c k"},
      {"open it and set R1 to 5 and set the mass to 2 and set it to 3", "open it <- R1"},
      {"open it and set m to 4 and m = 5", "open it <- m m"},
      {"4 and open it", "4 <-"},
  };
  for (auto [text, seen] : cases) {
    CannedReaders canned;
    run(text, canned);
    ASSERT_FALSE(canned.seen.empty()) << text;
    EXPECT_EQ(canned.seen[0], seen) << text;
  }
}

TEST(IntentRecognize, ClausesAndTheirResults) {
  CannedReaders canned;
  EXPECT_EQ(shown(run("Please open the BJT, then set R1 to 1,000 ohm thanks!", canned)),
            "open electronics/bjt; set R1 1000 ohm | Set.");
  // The first clause is read with the symbols of the later ones; the second
  // sees the capability that the first one opens.
  EXPECT_EQ(canned.seen, (std::vector<std::string>{"open the BJT <- R1", "set R1 to 1000 ohm <-"}));
  EXPECT_EQ(canned.views, (std::vector<std::string>{"model", "capability"}));

  const std::pair<const char*, const char*> cases[] = {
      {"quit, then help", "quit | Help."},
      {"help and help", " | Help. Help."},
      {"go home after that quit", "home; quit"},
      {"and then , ; quit ? and", "quit"},
      {"go home and copy", "reply: there is no answer to copy (open a capability first)"},
      {"copy and go home", "reply: there is no answer to copy (open a capability first)"},
      {"go home and give up", "reply: Not understood: \"go home and give up\". "},
      {"go home and fly", "reply: Not understood: \"go home and fly\". "},
      {"nothing", "reply: Not understood: \"nothing\". "},
      {"nothing and quit", "quit"},
      {"and then", "reply: Not understood: \"and then\". "},
      // A leading "thanks" is no polite phrase: its clause is claimed by nobody.
      {"thanks, go home please", "reply: Not understood: \"thanks, go home please\". "},
      // A request that reads like a question goes to the question reader when no clause is claimed.
      {"what does the damping ratio mean for the decay", "ask what does the damping ratio mean for the decay"},
      {"go home and what does the damping ratio mean?", "ask go home and what does the damping ratio mean?"},
      {"go home and what does the damping ratio mean", "reply: Not understood: \"go home and what does the damping ratio mean\". "},
  };
  std::string help(intent_help_text());
  for (auto [text, expected] : cases) {
    std::string want = expected;
    if (want.rfind("reply: Not understood", 0) == 0) want += help;
    EXPECT_EQ(shown(run(text, canned)), want) << text;
  }
}

TEST(IntentRecognize, ReadsLikeQuestion) {
  const std::pair<const char*, bool> cases[] = {
      {"what is the decay rate", true},
      {"what is rate", false},                    // three letter words
      {"solve y' = 2 y", true},                   // an "=" and three letter words
      {"a mass of 2 kg", true},                   // a quantity and three letter words
      {"the mass is 2 kg", true},
      {"2 kg x", false},                          // two letter words
      {"mass 5 % of x", false},                   // "%" is no unit for this
      {"is the decay fast ?", true},
      {"decay is fast here ?", true},             // "?" and four letter words
      {"decay fast here ?", false},
      {"what is the figure of merit", false},     // a word of the window
      {"how do I change the theme", false},
      {"Ωmega is ½ of β ?", true},                // letters above U+00A9 count
      {"", false},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(reads_like_question(split_request(text)), expected) << text;
}

TEST(IntentRecognize, WordMentionsAndThisThatIt) {
  RequestWords w = split_request("a screenshot of the Figures, please");
  EXPECT_TRUE(mentions_word(w, "figure"));
  EXPECT_TRUE(mentions_word(w, "FIGURES"));
  EXPECT_FALSE(mentions_word(w, "answer"));
  EXPECT_TRUE(has_this_that_it(split_request("close IT")));
  EXPECT_TRUE(has_this_that_it(split_request("show that")));
  EXPECT_FALSE(has_this_that_it(split_request("its figure, thiss")));
}

TEST(IntentRecognize, TheWholeCascade) {
  EXPECT_EQ(intent_cascade().size(), 14u);
  const std::pair<const char*, std::string> cases[] = {
      // The last member reads what every other one declined.
      {"open the BJT", "reply: no capability matches \"BJT\" (try search)"},
      {"fly to the moon", "reply: Not understood: \"fly to the moon\". " + std::string(intent_help_text())},
      {"help and wait 2", "wait 2000 | " + std::string(intent_help_text())},
      {"search for heat, then wait", "search heat; wait idle"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(shown(recognize_intent(text, home_snapshot(), IntentBridge{})), expected) << text;
}

}  // namespace intent_recognize_test
}  // namespace vq
