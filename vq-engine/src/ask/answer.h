#pragma once
// One reading of a question against one capability, and the answer record the
// reader gives back for every question: built from a reading (solved when it
// answers the question) or carrying only an outcome and a message.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ask/qualifiers.h"
#include "base/json.h"
#include "engine/engine.h"
#include "engine/records.h"

namespace vq {

struct QuestionReading {
  std::string capability;              // the key read against
  GivenInputs inputs;                  // placed values, in the capability's input order
  std::vector<std::string> needs;      // required inputs without a value
  std::vector<std::string> doubts;     // what the reader cannot read or does not trust
  std::optional<std::string> target;   // the asked output (or relation symbol)
  uint64_t unread = 0;                 // stated values placed on no input
  float score = 0;                     // the ranking score
  float fit = 0;                       // how well the question fits the capability
  // How many of the doubts only say that the reader cannot tell which of the
  // capability's own results the question asks for.
  uint64_t asked_doubts = 0;
  // How stated values were read where the number alone does not say it, by
  // input in the capability's order: "3 years in months", "a decay".
  ReadNotes read_as;
  // The unit of time the stated times and rates were brought to; the
  // answer's times and rates are in it. Null when the question states none.
  const TimeUnit* time_unit = nullptr;
};

// Whether a reading answers its question, the one test of every road a
// question takes (vq-ask's record, the window's reading and its state): every
// required input has a value, every stated value is placed, and every doubt
// is only about which of the capability's results is asked. A procedure
// computes all its results whatever was asked, so such a doubt leaves the
// answer standing; a doubt about a value, the capability or the meaning
// does not.
bool answers_question(const QuestionReading& reading);

// The name and kind ("procedure" or "formula") of a capability key, relations
// first; two empty texts for a key the model lacks.
std::pair<std::string, std::string> capability_name_and_kind(const Pack& pack, std::string_view key);

// {"capability": key, "name": name} for each key, in order.
JsonArray describe_alternatives(const Pack& pack, const std::vector<std::string>& keys);

// {"outcome", "capability": null, "inputs": {}, "target": null, "message"}.
JsonValue outcome_record(std::string_view code, std::string_view message);

// The record of a reading: one that answers its question is solved and carries
// the Outcome under "answer"; any other becomes NEEDS_INPUT with the reasons
// in its message.
// `reader` is "reader" or "form"; the alternatives are left out when empty.
JsonValue build_answer_record(const Engine& engine, const QuestionReading& reading, std::string_view reader,
                              const JsonArray& alternatives);

// The member of a record, to change in place; nullptr when it is missing.
JsonValue* record_member(JsonValue& record, std::string_view name);
// Removes the member named `name`, if any; the others keep their order.
void remove_record_member(JsonValue& record, std::string_view name);

}  // namespace vq
