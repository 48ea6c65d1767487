// Solve records: reading a request's given inputs, its cache key, and writing
// an Outcome as JSON.
#include "engine/records.h"

#include <cmath>
#include <limits>

#include "base/numtext.h"

namespace vq {

namespace {

// The value of one element of an "inputs" array: [name, value] pairs, where a
// missing value is null and a name that is not a string is the empty name.
std::pair<std::string, InputValue> input_pair(const JsonValue& element) {
  const JsonArray& entries = element.items();
  std::string name = entries.empty() ? std::string() : entries[0].as_string();
  JsonValue value = entries.size() >= 2 ? entries[1] : JsonValue();
  return {std::move(name), input_value_from_json(value)};
}

JsonValue string_array(const std::vector<std::string>& texts) {
  JsonArray out;
  out.reserve(texts.size());
  for (const std::string& t : texts) out.emplace_back(t);
  return out;
}

}  // namespace

InputValue input_value_from_json(const JsonValue& v) {
  switch (v.kind()) {
    case JsonKind::Number: {
      const std::string& text = v.number_text();
      Int64Text whole = parse_decimal_int64(text);
      if (whole.status == IntTextStatus::Ok) return InputValue(std::in_place_index<1>, whole.value);
      std::optional<double> d = parse_decimal_double(text);
      // An unreadable or out-of-range number is kept as NaN for the later
      // checks to refuse, rather than as an infinity that might pass them.
      double x = (d && std::isfinite(*d)) ? *d : std::numeric_limits<double>::quiet_NaN();
      return InputValue(std::in_place_index<2>, x);
    }
    case JsonKind::String:
      return InputValue(std::in_place_index<0>, v.as_string());
    default:
      return InputValue(std::in_place_index<3>, v);
  }
}

SolveRequest solve_request_from_json(const JsonValue& request) {
  SolveRequest out;
  if (const JsonValue* key = request.find("key")) out.key = key->as_string();
  if (const JsonValue* inputs = request.find("inputs")) {
    if (inputs->is_object()) {
      for (const JsonMember& m : inputs->members())
        out.inputs.emplace_back(m.name, input_value_from_json(m.value));
    } else if (inputs->is_array()) {
      for (const JsonValue& element : inputs->items()) out.inputs.push_back(input_pair(element));
    }
  }
  if (const JsonValue* target = request.find("target"); target != nullptr && target->is_string())
    out.target = target->as_string();
  return out;
}

std::string request_cache_key(const JsonValue& request) {
  auto member = [&](const char* name) {
    const JsonValue* v = request.find(name);
    return v != nullptr ? *v : JsonValue();
  };
  JsonWriteResult w = json_write(JsonArray{member("key"), member("inputs"), member("target")});
  return w.ok() ? std::move(w.text) : std::string();
}

Outcome outcome_with_message(std::string code, std::string message) {
  Outcome out;
  out.outcome = std::move(code);
  out.message = std::move(message);
  return out;
}

JsonValue outcome_to_json(const Outcome& o) {
  JsonObject out;
  out.push_back({"outcome", o.outcome});
  out.push_back({"message", o.message});
  out.push_back({"value", o.value ? json_number_from_double(*o.value) : JsonValue()});
  out.push_back({"unit", o.unit ? JsonValue(*o.unit) : JsonValue()});
  if (o.solved_for) out.push_back({"solved_for", *o.solved_for});
  if (!o.si.empty()) {
    JsonArray si;
    si.reserve(o.si.size());
    for (const auto& [name, value] : o.si) si.emplace_back(JsonArray{name, json_number_from_double(value)});
    out.push_back({"si", std::move(si)});
  }
  if (!o.values.empty()) {
    JsonArray values;
    values.reserve(o.values.size());
    for (const AnswerValue& v : o.values) values.emplace_back(JsonArray{v.name, v.value, v.unit});
    out.push_back({"values", std::move(values)});
  }
  if (o.target) out.push_back({"target", *o.target});
  if (!o.phrase.empty()) out.push_back({"phrase", o.phrase});
  if (!o.assumptions.empty()) out.push_back({"assumptions", string_array(o.assumptions)});
  if (!o.name.empty()) out.push_back({"name", o.name});
  if (!o.equation.empty()) out.push_back({"equation", o.equation});
  return out;
}

}  // namespace vq
