#pragma once
// What the tests of the clause readers share: the words of a clause as the
// entry hands them over, and the results written as one line each.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "automation/action.h"
#include "base/json.h"
#include "intent/cleanup.h"
#include "intent/context.h"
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

// A capability page whose inputs have every type a request may set: R1 in
// ohm, h, an integer n, a choice, a boolean, a text and two inputs whose
// meanings share a word.
constexpr std::string_view kFormSnapshot = R"({
  "app": {"version": "1.5.0"}, "view": "capability", "model": {"id": "differential_equations"},
  "capability": {"name": "Form", "open": "differential_equations/form"},
  "inputs": {"find": null, "fields": [
    {"symbol": "R1", "meaning": "load resistance", "value": "120", "unit": "ohm", "unit_default": "ohm", "type": "number"},
    {"symbol": "h", "meaning": "step size", "value": "0.1", "unit": "", "unit_default": "", "type": "number"},
    {"symbol": "n", "meaning": "number of steps", "value": "100", "unit": "", "unit_default": "", "type": "integer"},
    {"symbol": "method", "meaning": "method", "value": "rk4", "unit": "", "unit_default": "", "type": "choice",
     "choices": ["euler", "backward euler", "rk4"]},
    {"symbol": "flag", "meaning": "use the flag", "value": "true", "type": "boolean", "choices": ["yes", "no"]},
    {"symbol": "f", "meaning": "right-hand side", "value": "sin t", "type": "text"},
    {"symbol": "y0", "meaning": "initial value", "value": "1", "type": "number"},
    {"symbol": "t0", "meaning": "initial time", "value": "0", "type": "number"}]}
})";

inline IntentContext form_context() { return intent_context_from_snapshot(json(kFormSnapshot), nullptr); }

}  // namespace vq::test
