#pragma once
// What the tests of the clause readers share: the words of a clause as the
// entry hands them over, and the results written as one line each.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "automation/action.h"
#include "base/json.h"
#include "intent/cleanup.h"
#include "intent/recognize.h"
#include "intent/words.h"

namespace vq::test {

inline JsonValue json(std::string_view text) {
  JsonParseResult r = json_parse(text);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.value;
}

// The words of a one-clause request as the entry hands them to a reader:
// split, polite words gone, no "?".
inline RequestWords clause(std::string_view text) {
  RequestWords words = split_request(text);
  std::erase_if(words, [](const RequestWord& w) { return w.lower == "?"; });
  strip_politeness(words);
  return words;
}

// "declines", "gives up", "reply: ...", or the actions' canonical texts
// joined by "; " with the note after " | ".
inline std::string shown(const RecogniserResult& r) {
  if (std::holds_alternative<Declines>(r)) return "declines";
  if (const auto* reply = std::get_if<Reply>(&r)) return reply->sentence ? "reply: " + *reply->sentence : "gives up";
  const PlanPiece& piece = std::get<PlanPiece>(r);
  std::string out;
  for (const std::string& t : actions_to_texts(piece.actions)) out += (out.empty() ? "" : "; ") + t;
  if (piece.note) out += " | " + *piece.note;
  return out;
}

inline std::string shown(const IntentResult& r) {
  if (const auto* reply = std::get_if<IntentReply>(&r)) return "reply: " + reply->message;
  const IntentPlan& plan = std::get<IntentPlan>(r);
  std::string out;
  for (const std::string& t : actions_to_texts(plan.actions)) out += (out.empty() ? "" : "; ") + t;
  if (plan.note) out += " | " + *plan.note;
  return out;
}

}  // namespace vq::test
