#include "compute/answer.h"

#include <chrono>
#include <cmath>

#include "ask/qualifiers.h"
#include "base/ascii.h"
#include "base/json.h"
#include "base/numtext.h"
#include "base/unicode.h"
#include "data/model_store.h"
#include "engine/coerce.h"
#include "engine/engine.h"
#include "engine/explain.h"
#include "engine/records.h"
#include "engine/typed_numbers.h"
#include "figures/entry.h"
#include "py/py.h"
#include "shell/text.h"

namespace vq {
namespace {

std::string compact_text(const JsonValue& value) {
  JsonWriteResult written = json_write(value);
  return written.ok() ? std::move(written.text) : std::string();
}

const std::string* string_member(const JsonValue& object, std::string_view name) {
  const JsonValue* v = object.find(name);
  return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
}

JsonValue typed_explanation_value(const CapabilityInput& input, const std::string& v);

// A vector typed as "1, 0", "[1, 0]" or "1 0" as the list of the entries the
// engine reads, each typed as a number is, so that the explanation writes
// them alike; nothing when there are none.
std::optional<JsonValue> typed_vector(const CapabilityInput& input, std::string_view v) {
  CapabilityInput entry = input;
  entry.type = "number";
  JsonArray items;
  for (const std::string& item : list_text_items(v)) items.push_back(typed_explanation_value(entry, item));
  if (items.empty()) return std::nullopt;
  return JsonValue(std::move(items));
}

// A decimal typed as "+.50e3" in the JSON number grammar, "0.50e3": no "+",
// a digit before the point and after it, no zeros leading the whole part;
// nothing for a text of any other shape.
std::optional<JsonValue> json_decimal(std::string_view v) {
  std::string text;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    if (v[0] == '-') text = "-";
    v.remove_prefix(1);
  }
  const size_t exponent = v.find_first_of("eE");
  const std::string_view mantissa = v.substr(0, exponent);
  const size_t point = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
  while (whole.size() > 1 && whole[0] == '0') whole.remove_prefix(1);
  text += whole.empty() ? std::string("0") : std::string(whole);
  if (!fraction.empty()) text += "." + std::string(fraction);
  if (exponent != std::string_view::npos) text += "e" + std::string(v.substr(exponent + 1));
  return json_number(text);
}

// The value of an input as the explanation shows it: a boolean for a boolean
// input, a list for a vector, an integer keeping its digits, a float in its
// shortest form, or where the typed number says more than its double holds
// (2.0000000000000000001) that number as typed, or the text as typed.
JsonValue typed_explanation_value(const CapabilityInput& input, const std::string& v) {
  if (input.type == "boolean" && (equals_ascii_lower(v, "true") || equals_ascii_lower(v, "false")))
    return JsonValue(equals_ascii_lower(v, "true"));
  if (input.type == "vector")
    if (std::optional<JsonValue> items = typed_vector(input, v)) return *items;
  std::string_view unsigned_part = v;
  bool negative = false;
  if (!unsigned_part.empty() && (unsigned_part[0] == '+' || unsigned_part[0] == '-')) {
    negative = unsigned_part[0] == '-';
    unsigned_part.remove_prefix(1);
  }
  bool all_digits = !unsigned_part.empty();
  for (char c : unsigned_part) all_digits = all_digits && is_ascii_digit(c);
  if (all_digits) {
    size_t first = unsigned_part.find_first_not_of('0');
    std::string digits = first == std::string_view::npos ? std::string("0") : std::string(unsigned_part.substr(first));
    if (std::optional<JsonValue> n = json_number((negative ? "-" : "") + digits)) return *n;
  }
  bool float_shape = !unsigned_part.empty() && (is_ascii_digit(unsigned_part[0]) || unsigned_part[0] == '.');
  for (char c : unsigned_part)
    float_shape = float_shape && (is_ascii_digit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E');
  if (float_shape) {
    std::optional<double> x = parse_decimal_double(v);
    if (x && std::isfinite(*x)) {
      if (json_number_beyond_double(v, *x))
        if (std::optional<JsonValue> typed = json_decimal(v)) return *typed;
      return json_number_from_double(*x);
    }
  }
  return JsonValue(v);
}

// One value of the answer as read from the engine's JSON.
struct AnswerEntry {
  std::string name;
  JsonValue value;
  std::string unit;
};

std::vector<AnswerEntry> answer_entries(const JsonValue& answer, const CapabilityForm& form) {
  std::vector<AnswerEntry> entries;
  const JsonValue* values = answer.find("values");
  if (values != nullptr && values->is_array() && !values->items().empty()) {
    for (const JsonValue& item : values->items()) {
      const JsonArray& parts = item.items();
      AnswerEntry e;
      if (!parts.empty() && parts[0].is_string()) e.name = parts[0].as_string();
      if (parts.size() >= 2) e.value = parts[1];
      if (parts.size() >= 3 && parts[2].is_string()) e.unit = parts[2].as_string();
      entries.push_back(std::move(e));
    }
    return entries;
  }
  const JsonValue* value = answer.find("value");
  if (value == nullptr || value->is_null()) return entries;
  AnswerEntry e;
  if (const std::string* target = string_member(answer, "target"))
    e.name = *target;
  else
    e.name = form.target.value_or("value");
  e.value = *value;
  if (const std::string* unit = string_member(answer, "unit")) e.unit = *unit;
  entries.push_back(std::move(e));
  return entries;
}

// The results that are times or rates, in the unit of time of the values a
// question stated, as the question reader gives them: "minutes", "per
// minute". Results with a unit of their own keep it, and a unit of time
// goes only beside a number: the result that names what a time is ("doubling
// time") is a word.
void results_in_time_unit(const CapData& data, std::string_view time_unit, std::vector<AnswerEntry>& entries) {
  const TimeUnit* unit = time_unit_named(time_unit);
  if (unit == nullptr) return;
  for (AnswerEntry& e : entries) {
    if (!e.unit.empty() || !e.value.is_number()) continue;
    for (const Output& output : data.outputs)
      if (output.symbol == e.name) e.unit = result_time_unit(output.meaning, *unit).value_or("");
  }
}

AnswerRow answer_row(const AnswerEntry& e, const CapabilityForm& form, const CapData* data) {
  AnswerRow row;
  row.name = e.name;
  for (const CapabilityInput& input : form.inputs) {
    if (input.name == e.name) {
      row.label = input.meaning;
      break;
    }
  }
  if (row.label.empty() && data != nullptr) {
    for (const Output& output : data->outputs) {
      if (output.symbol == e.name) {
        row.label = output.meaning;
        break;
      }
    }
  }
  if (e.value.is_null()) {
    row.value_text = "none";
  } else if (e.value.is_bool()) {
    row.value_text = e.value.as_bool() ? "true" : "false";
    row.verdict = true;
  } else if (std::optional<std::string> shown = format_explain_value(e.value)) {
    row.value_text = std::move(*shown);
  } else {
    row.value_text = compact_text(e.value);
  }
  if (e.value.is_number())
    row.exact_text = e.value.number_text();
  else if (e.value.is_string())
    row.exact_text = e.value.as_string();
  else
    row.exact_text = compact_text(e.value);
  row.unit = e.unit == "1" ? std::string() : e.unit;
  return row;
}

// Replaces the member's value, or appends the member.
void put_member(JsonObject& object, const std::string& name, JsonValue value) {
  for (JsonMember& m : object) {
    if (m.name == name) {
      m.value = std::move(value);
      return;
    }
  }
  object.push_back(JsonMember{name, std::move(value)});
}

std::optional<std::string> fill_standard_or_short(const std::optional<std::string>& standard,
                                                  const std::optional<std::string>& short_text,
                                                  const JsonValue& context, const JsonValue& compare) {
  for (const std::optional<std::string>* text : {&standard, &short_text}) {
    if (!*text || (*text)->empty()) continue;
    if (std::optional<std::string> filled = fill_explanation(**text, context, compare)) return filled;
  }
  return std::nullopt;
}

// The templates of the first case that applies to the answer say what holds
// for it alone (warmed rather than cooled, one step); where none applies,
// or its templates do not fill, the capability's own. The numbers they
// compare are written with the digits that tell them apart.
std::optional<std::string> fill_first_template(const Explain& explain, const JsonValue& context) {
  for (const ExplainCase& c : explain.cases) {
    if (!explanation_case_applies(c.when, context)) continue;
    if (std::optional<std::string> filled = fill_standard_or_short(c.standard, c.short_text, context, explain.compare))
      return filled;
    break;
  }
  return fill_standard_or_short(explain.standard, explain.short_text, context, explain.compare);
}

// The number that a stated value starts with: its length in bytes, 0 when
// the text does not start with one.
size_t leading_number_length(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool digit = false;
  while (i < s.size() && (is_ascii_digit(s[i]) || s[i] == '.')) {
    digit = digit || is_ascii_digit(s[i]);
    ++i;
  }
  if (!digit) return 0;
  // An "e" that no exponent digits follow ends the number before it.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t digits = j;
    while (j < s.size() && is_ascii_digit(s[j])) ++j;
    if (j > digits) i = j;
  }
  return i;
}

}  // namespace

std::string answer_request_text(const Engine& engine, std::string_view request_text) {
  JsonParseResult parsed = json_parse(request_text);
  if (!parsed.ok()) {
    return compact_text(JsonObject{{"outcome", "UNRECOGNIZED_FORMAT"}, {"message", "not a JSON request: " + parsed.error()}});
  }
  SolveRequest request = solve_request_from_json(parsed.value);
  // The steps of this one solve: the figures that follow measure their
  // sampling against it.
  const uint64_t before = work_steps_taken();
  Outcome outcome = solve(engine, request.key, request.inputs, request.target);
  const uint64_t steps = work_steps_taken() - before;
  remember_solved_request(parsed.value, outcome, steps);
  return compact_text(outcome_to_json(outcome));
}

ComputeRequest build_compute_request(const CapabilityForm& form) {
  JsonObject sent;
  JsonObject explained;
  for (const CapabilityInput& input : form.inputs) {
    if (form.target && input.name == *form.target) continue;
    std::string value(trim_white_space(input.value));
    if (value.empty()) continue;
    std::string unit(trim_white_space(input.unit));
    bool unitless = input_takes_no_unit(input);
    std::string text = unitless || unit.empty() ? value : value + " " + unit;
    sent.push_back(JsonMember{input.name, JsonValue(std::move(text))});
    explained.push_back(JsonMember{
        input.name, JsonObject{{"value", typed_explanation_value(input, value)}, {"unit", unitless ? std::string() : unit}}});
  }
  JsonObject request{{"key", form.id}, {"inputs", std::move(sent)}};
  request.push_back(JsonMember{"target", form.target ? JsonValue(*form.target) : JsonValue()});
  return {compact_text(request), JsonValue(std::move(explained))};
}

Answer read_answer(std::string_view model_id, const CapabilityForm& form, std::string_view answer_text,
                   const JsonValue& explained_inputs) {
  Answer answer;
  JsonParseResult read = json_parse(answer_text);
  const JsonValue& json = read.value;  // null when it cannot be read
  const std::string* outcome = string_member(json, "outcome");
  answer.outcome = outcome ? *outcome : std::string("INTERNAL_ERROR");
  answer.solved = answer.outcome == "SOLVED";
  if (const std::string* message = string_member(json, "message")) answer.message = *message;
  if (!answer.solved) return answer;

  const CapData* data = find_cap_data(model_id, form.id);
  std::vector<AnswerEntry> entries = answer_entries(json, form);
  if (data != nullptr) results_in_time_unit(*data, form.time_unit, entries);
  for (const AnswerEntry& e : entries) answer.rows.push_back(answer_row(e, form, data));

  const std::string* name = string_member(json, "name");
  const std::string* equation = string_member(json, "equation");
  std::string heading = name ? *name : std::string();
  if (equation && !equation->empty() && *equation != heading) heading += ": " + *equation;
  answer.heading = std::move(heading);

  if (const JsonValue* assumptions = json.find("assumptions"); assumptions && assumptions->is_array())
    for (const JsonValue& a : assumptions->items())
      if (a.is_string()) answer.assumptions.push_back(a.as_string());

  if (const Explain* explain = find_explain(model_id, form.id)) {
    JsonObject outputs;
    for (const AnswerEntry& e : entries) put_member(outputs, e.name, JsonObject{{"value", e.value}, {"unit", e.unit}});
    JsonValue context = JsonObject{{"inputs", explained_inputs}, {"outputs", std::move(outputs)}};
    answer.explanation = fill_first_template(*explain, context);
  }
  return answer;
}

ComputedAnswer compute_request(const ModelEntry& model, const CapabilityForm& form) {
  const Engine& engine = model.engine();
  ComputeRequest request = build_compute_request(form);
  auto start = std::chrono::steady_clock::now();
  std::string answer_text = answer_request_text(engine, request.text);
  std::chrono::nanoseconds took = std::chrono::steady_clock::now() - start;
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(took);
  ComputedAnswer computed;
  computed.answer = read_answer(model.id, form, answer_text, request.explained_inputs);
  computed.answer.elapsed =
      (static_cast<double>(seconds.count()) + static_cast<double>((took - seconds).count()) / 1000000000.0) * 1000.0;
  computed.request = std::move(request.text);
  return computed;
}

Answer stopped_computation_answer() {
  Answer answer;
  answer.outcome = "INTERNAL_ERROR";
  answer.message = "This computation stopped unexpectedly. Try other inputs.";
  return answer;
}

std::string outcome_label(std::string_view code) {
  if (code == "SOLVED") return "Answer";
  if (code == "AMBIGUOUS") return "More than one reading";
  if (code == "NO_SOLUTION") return "No admissible answer";
  if (code == "OUT_OF_SCOPE") return "Outside this model";
  if (code == "MISSING_INPUT") return "A value is missing";
  if (code == "INVALID_INPUT") return "An input cannot be used";
  if (code == "UNRECOGNIZED_FORMAT") return "Not understood";
  return "Not computed";
}

std::string worked_example_caption(std::string_view caption) {
  static constexpr std::pair<std::string_view, std::string_view> kSaid[] = {
      {"you entered", "the worked example gives"},
      {"Your", "The worked example's"},
      {"your", "the worked example's"},
  };
  // Any byte of a longer character counts as part of a word.
  auto word_char = [](char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == '\'' || static_cast<unsigned char>(c) >= 0x80;
  };
  std::string out;
  out.reserve(caption.size() + 40);
  for (size_t i = 0; i < caption.size();) {
    bool replaced = false;
    if (i == 0 || !word_char(caption[i - 1])) {
      for (const auto& [from, to] : kSaid) {
        const size_t end = i + from.size();
        if (caption.substr(i, from.size()) != from || (end < caption.size() && word_char(caption[end]))) continue;
        out += to;
        i = end;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += caption[i++];
  }
  return out;
}

std::string answer_title(const Answer& answer, bool worked_example_for_question) {
  if (!answer.solved) return outcome_label(answer.outcome);
  return worked_example_for_question ? "Worked example, not your question" : "Answer";
}

ValueAndUnit json_value_text_copy(const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::Null: return {};
    case JsonKind::Bool: return {value.as_bool() ? "true" : "false", ""};
    case JsonKind::String: {
      std::string_view s = trim_white_space(value.as_string());
      size_t end = leading_number_length(s);
      if (end > 0 && end < s.size()) {
        std::optional<Utf8Scalar> next = utf8_decode(s, end);
        if (next && uchar_is_white_space(next->cp)) {
          std::string_view unit = trim_white_space(s.substr(end));
          if (!unit.empty()) return {std::string(s.substr(0, end)), std::string(unit)};
        }
      }
      return {std::string(s), ""};
    }
    case JsonKind::Array: {
      std::string joined;
      bool plain = true;
      for (const JsonValue& item : value.items()) {
        if (item.is_array() || item.is_object()) {
          plain = false;
          break;
        }
        if (&item != &value.items().front()) joined += ", ";
        joined += item.is_string() ? item.as_string() : compact_text(item);
      }
      if (plain) return {joined, ""};
      break;
    }
    default: break;
  }
  return {compact_text(value), ""};
}

}  // namespace vq
