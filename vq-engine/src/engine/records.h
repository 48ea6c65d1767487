#pragma once
// The records that travel in and out of a solve: the given inputs of a
// computation request and its cache key, and the answer record with its JSON
// form, which every caller writes the same way.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.h"

namespace vq {

// The kinds of a given input's value as the request carried it: a string, a
// number that reads as a 64-bit integer, any other number, or any other JSON
// value kept whole; in the order of InputValue's alternatives. Coercion and
// the quantity reader take the value in this form.
enum class InputTag : uint8_t { Text, Int, Float, Json };
// A given input's value; the variant index is the InputTag.
using InputValue = std::variant<std::string, int64_t, double, JsonValue>;
// The InputTag of a value. Never fails.
inline InputTag input_tag(const InputValue& v) { return static_cast<InputTag>(v.index()); }

// Given inputs by name, in the order given; a name may appear twice.
using GivenInputs = std::vector<std::pair<std::string, InputValue>>;

// A computation request {"key", "inputs", "target"} as solve takes it.
struct SolveRequest {
  std::string key;                    // empty when "key" is not a string
  GivenInputs inputs;                 // empty when "inputs" is neither object nor array
  std::optional<std::string> target;  // absent unless "target" is a string
};

// One computed output: its name, its value as the procedure produced it, and
// the unit of its kind (empty for plain numbers).
struct AnswerValue {
  std::string name;
  JsonValue value;
  std::string unit;
};

// One input as a solve used it; kept for the caller, never written as JSON.
struct InputUse {
  std::string name;
  std::string unit;
  double value = 0;  // NaN for a text input
  std::string text;  // empty for a number input
};

// The answer of a solve. Absent optionals and empty lists and texts are left
// out of the JSON form, except value and unit, which are written as null.
struct Outcome {
  std::string outcome;  // the outcome code, such as "SOLVED"
  std::string message;
  std::optional<double> value;
  std::optional<std::string> unit;
  std::optional<std::string> solved_for;
  std::vector<std::pair<std::string, double>> si;
  std::vector<AnswerValue> values;
  std::optional<std::string> target;
  std::string phrase;
  std::vector<std::string> assumptions;
  std::string name;
  std::string equation;
  std::vector<InputUse> used_inputs;
};

// The InputValue of one request value: a number whose text reads as a 64-bit
// integer is Int (-0 gives 0), any other number Float (NaN when it does not
// read as a finite double, as 1e400), a string Text, anything else Json.
// Never fails.
InputValue input_value_from_json(const JsonValue& v);
// The key, given inputs and target of a request object; members of other
// forms count as absent, an inputs element that is not a [name, value] pair
// gives the empty name and/or the value null. Never fails.
SolveRequest solve_request_from_json(const JsonValue& request);
// The compact JSON text of [key, inputs, target], each copied as given and
// null where absent, so requests that differ in any member differ in key; the
// empty text when the members cannot be written. Never fails.
std::string request_cache_key(const JsonValue& request);
// An Outcome carrying only the code and the message. Never fails.
Outcome outcome_with_message(std::string code, std::string message);
// The JSON object of an Outcome: "outcome", "message", "value", "unit", then
// the optional members that are present, in their order; doubles as the
// shortest text that reads back ("2.0"), null when not finite. Never fails.
JsonValue outcome_to_json(const Outcome& outcome);

}  // namespace vq
