#pragma once
// The intent entry: one request typed in plain words and the window-state
// snapshot become a plan of actions or a reply sentence. The request is
// cleaned, refused when it asks for something this program never does, sent
// whole to the question reader when it reads as a science question, and
// otherwise split into clauses, each read by the whole-phrase answers and then
// by the cascade of recognisers, the context advancing after each clause.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "automation/action.h"
#include "intent/context.h"
#include "intent/words.h"

namespace vq {

class JsonValue;

// What one recogniser says of one clause.
struct Declines {};
// A sentence that ends the whole request; without one the recogniser gives
// up and the request goes to the fallback.
struct Reply {
  std::optional<std::string> sentence;
};
// Actions, possibly none, and a sentence shown with the plan.
struct PlanPiece {
  std::vector<Action> actions;
  std::optional<std::string> note;
};
using RecogniserResult = std::variant<Declines, Reply, PlanPiece>;

// What a request comes to.
struct IntentReply {
  std::string message;
};
struct IntentPlan {
  std::vector<Action> actions;
  std::optional<std::string> note;  // the clauses' notes joined by single spaces
};
using IntentResult = std::variant<IntentReply, IntentPlan>;

// One reader of a clause: the whole-phrase answers or a recogniser of the
// cascade, given the clause, the context, and the symbol-like words of the
// clauses after it (a view into the request's symbols, valid for the call).
using ClauseReader = std::function<RecogniserResult(const RequestWords& clause, IntentContext& context,
                                                    std::span<const std::string> later_symbols)>;

// The whole-phrase answers followed by the thirteen recognisers, in the
// order they are tried.
std::vector<ClauseReader> intent_cascade();

// The plan or reply for a request, read against the snapshot with the
// bridge's services. Never fails.
IntentResult recognize_intent(std::string_view text, const JsonValue& snapshot, const IntentBridge& bridge);
// The same with the given readers in place of the cascade.
IntentResult recognize_intent(std::string_view text, const JsonValue& snapshot, const IntentBridge& bridge,
                              const std::vector<ClauseReader>& readers);

// Whether the words read as a question for the question reader: no word of
// the window's vocabulary, and a question start or a quantity with enough
// words, or a "?" with at least four words.
bool reads_like_question(const RequestWords& words);
// Whether the stem of some word is the stem of the target.
bool mentions_word(const RequestWords& words, std::string_view target);
// Whether some word is "this", "that" or "it".
bool has_this_that_it(const RequestWords& words);

}  // namespace vq
