/*
 * Checks the steps that clean a request before its meaning is looked for: polite and filler words
 * are dropped, and requests to act on the computer are refused with a sentence that ends in the
 * help text. Both work on the words that split_request makes.
 */
#include "intent/cleanup.h"

#include <gtest/gtest.h>

namespace vq {
namespace intent_cleanup_test {

// Joins what is left with single spaces, in the spelling the user typed, so the cases also show
// how the request was split: a comma becomes a word of its own, and 1,000 becomes 1000.
std::string stripped(std::string_view request) {
  RequestWords words = split_request(request);
  strip_politeness(words);
  std::string out;
  for (const RequestWord& w : words) out += (out.empty() ? "" : " ") + w.typed;
  return out;
}

TEST(IntentCleanup, PoliteAndFillerWordsGo) {
  // Whether a word is filler depends on its place: "next" goes before a command but stays alone or
  // before "figure", and "for me" goes only after something else.
  const std::pair<const char*, const char*> cases[] = {
      {"please could you open the model for me", "open the model"},
      {"ok so now set R1 to 5 thanks", "set R1 to 5"},
      {"Please open the BJT, then set R1 to 1,000 ohm thanks!", "open the BJT , then set R1 to 1000 ohm"},
      {"thank you", "thank"},
      {"show me", "show me"},
      {"tell me", "tell me"},
      {"help me", "help me"},
      {"please help me", "help me"},
      {"help me please", "help me"},
      {"do it for you", "do it for you"},
      {"give me the answer for me", "give me the answer"},
      {"next figure", "next figure"},
      {"next", "next"},
      {"next, compute", "compute"},
      {"next set R1 to 5", "set R1 to 5"},
      {"Next Result please", "Next Result"},
      {"please", ""},
      {"please please", ""},
      {", , compute", "compute"},
      {"go ahead and compute now thanks thanks !", "compute now"},
      {"I'd like to see the figures", "see the figures"},
      {"i would like to can you compute", "compute"},
      {"let's compute", "compute"},
      {"compute for me", "compute"},
      {"for me", "for me"},
      {"and then", ""},
      {"ok", ""},
      {"", ""},
  };
  for (auto [request, expected] : cases) EXPECT_EQ(stripped(request), expected) << request;
}

TEST(IntentCleanup, ForeignActionsAreRefused) {
  std::string tail(
      " is not something this app does: it computes and shows, offline, and changes nothing on the computer. ");
  // The word is matched without regard to case but quoted as typed.
  EXPECT_EQ(refuse_foreign_action(split_request("Remove the banner")),
            "\"Remove\"" + tail + std::string(intent_help_text()));
  // With two such words the first one is named.
  EXPECT_EQ(refuse_foreign_action(split_request("open the model and print it, then DELETE it")),
            "\"print\"" + tail + std::string(intent_help_text()));
  EXPECT_EQ(refuse_foreign_action(split_request("send e-mail")), "\"send\"" + tail + std::string(intent_help_text()));
  EXPECT_EQ(refuse_foreign_action(split_request("E-Mail it")), "\"E-Mail\"" + tail + std::string(intent_help_text()));
  // Longer words that merely contain or resemble a refused one do not count.
  EXPECT_EQ(refuse_foreign_action(split_request("open the removal model, formatted")), std::nullopt);
  EXPECT_EQ(refuse_foreign_action({}), std::nullopt);
}

TEST(IntentCleanup, HelpText) {
  std::string_view help = intent_help_text();
  // The length and both ends pin the text, so a change of wording must update these three checks
  // together.
  EXPECT_EQ(help.size(), 612u);
  EXPECT_EQ(help.substr(0, 56), "It understands: open a capability or a model (\"open damp");
  EXPECT_EQ(help.substr(help.size() - 39), "\") and ask a science question in words.");
}

}  // namespace intent_cleanup_test
}  // namespace vq
