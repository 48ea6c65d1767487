/*
 * Turns one reading of a question into the JSON record that is given back. A record starts with
 * what the reading alone tells; then answers_question decides its end. An incomplete reading is
 * not solved and ends as NEEDS_INPUT with its reasons, while a complete one goes through the
 * engine's solver, whose own outcome may still be a failure. Time units are filled into a solved
 * outcome before it is turned into JSON. Where there is no reading to report, a short record with
 * the same basic members is made instead, and two helpers let callers change a finished record.
 */
#include "ask/answer.h"

#include <fmt/format.h>

#include <algorithm>

#include "ask/values.h"

namespace vq {

namespace {

// The inputs as a JSON object; a name given twice keeps its first place and
// takes the later value.
JsonValue inputs_object(const GivenInputs& inputs) {
  JsonObject out;
  for (const auto& input : inputs) {
    JsonValue json = input_value_to_json(input.second);
    // The object is filled as a plain list, so the search is what keeps names unique: t = 3, k =
    // 2, t = 5 gives t = 5 followed by k = 2.
    auto it = std::find_if(out.begin(), out.end(), [&](const JsonMember& m) { return m.name == input.first; });
    if (it != out.end()) {
      it->value = std::move(json);
    } else {
      out.push_back({input.first, std::move(json)});
    }
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The separator goes before each part but the first, so a single part comes out bare and an
    // empty list gives an empty text.
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// The results of a procedure that are times or rates, in the unit of time the
// question's times and rates were brought to: "years", "per year". Results
// that are neither keep their units.
void results_in_time_unit(const Pack& pack, const std::string& key, const TimeUnit& unit, Outcome& outcome) {
  const ProcedureSpec* p = find_capability(pack.procedures, key);
  // A relation's key is not found among the procedures, so the outcome of a formula is left as it
  // is.
  if (p == nullptr) return;
  // Answer values carry only a symbol, while the unit depends on the meaning, so the symbol is
  // looked up among the procedure's outputs first. An unknown symbol gives no unit.
  auto unit_of = [&](const std::string& symbol) -> std::optional<std::string> {
    for (const ProcedureOutput& out : p->outputs)
      if (out.symbol == symbol) return result_time_unit(out.meaning, unit);
    return std::nullopt;
  };
  // Only an empty unit is filled; one that the solver has set stays.
  for (AnswerValue& v : outcome.values)
    if (std::optional<std::string> u = unit_of(v.name); u && v.unit.empty()) v.unit = *u;
  // The solved symbol has a unit field apart from the list of values, so it is filled separately,
  // and here a missing unit counts like an empty one.
  if (outcome.solved_for && (!outcome.unit || outcome.unit->empty()))
    if (std::optional<std::string> u = unit_of(*outcome.solved_for)) outcome.unit = *u;
}

JsonArray string_array(const std::vector<std::string>& texts) {
  JsonArray out;
  for (const std::string& t : texts) out.emplace_back(t);
  return out;
}

}  // namespace

bool answers_question(const QuestionReading& reading) {
  // The asked doubts are counted among all doubts, so the comparison fails as soon as there is one
  // of another kind: 2 doubts with 1 asked doubt do not pass. Code that adds a doubt without
  // raising that count, as ask_question does for negation words, thereby stops the question from
  // being solved.
  return reading.needs.empty() && reading.unread == 0 && reading.doubts.size() <= reading.asked_doubts;
}

std::pair<std::string, std::string> capability_name_and_kind(const Pack& pack, std::string_view key) {
  if (const RelationSpec* r = find_capability(pack.relations, key)) return {r->name, "formula"};
  if (const ProcedureSpec* p = find_capability(pack.procedures, key)) return {p->name, "procedure"};
  return {"", ""};
}

JsonArray describe_alternatives(const Pack& pack, const std::vector<std::string>& keys) {
  JsonArray out;
  // A key the model lacks still gets its entry, with an empty name, so the list matches the keys
  // one for one.
  for (const std::string& key : keys)
    out.push_back(JsonObject{{"capability", key}, {"name", capability_name_and_kind(pack, key).first}});
  return out;
}

JsonValue outcome_record(std::string_view code, std::string_view message) {
  // Capability, inputs and target are present though empty, so code reading a record finds these
  // members here as in a full one.
  return JsonObject{{"outcome", code},
                    {"capability", JsonValue()},
                    {"inputs", JsonObject{}},
                    {"target", JsonValue()},
                    {"message", message}};
}

JsonValue build_answer_record(const Engine& engine, const QuestionReading& reading, std::string_view reader,
                              const JsonArray& alternatives) {
  const auto [name, kind] = capability_name_and_kind(engine.pack, reading.capability);
  const bool formula = kind == "formula";
  // Inputs and target are written twice, at the top level and inside the request.
  JsonValue inputs = inputs_object(reading.inputs);
  JsonValue target = reading.target ? JsonValue(*reading.target) : JsonValue();
  JsonObject record;
  record.push_back({"capability", reading.capability});
  record.push_back({"name", name});
  record.push_back({"kind", kind});
  record.push_back({"inputs", inputs});
  if (!reading.read_as.empty()) {
    JsonObject read_as;
    for (const auto& note : reading.read_as) read_as.push_back({note.first, note.second});
    record.push_back({"read_as", std::move(read_as)});
  }
  // The unit of time of the stated values, which the results that are
  // times or rates are in: the window computes them again and says so too.
  if (reading.time_unit != nullptr) record.push_back({"time_unit", std::string(reading.time_unit->plural)});
  record.push_back({"target", target});
  // Only a relation is solved for an asked symbol; a procedure computes all
  // its outputs whatever the question asked.
  record.push_back({"request", JsonObject{{"key", reading.capability},
                                          {"inputs", inputs},
                                          {"target", formula ? target : JsonValue()}}});
  record.push_back({"reading", reader});
  if (!alternatives.empty()) record.push_back({"alternatives", alternatives});

  if (!answers_question(reading)) {
    std::vector<std::string> reasons;
    if (!reading.needs.empty()) reasons.push_back("it needs: " + join(reading.needs, ", "));
    if (reading.unread > 0) reasons.push_back(fmt::format("{} stated value(s) could not be placed", reading.unread));
    // All doubts are listed, including those that alone would not have stopped the answer. Needs k
    // and t with one unplaced value read "it needs: k, t; 1 stated value(s) could not be placed".
    reasons.insert(reasons.end(), reading.doubts.begin(), reading.doubts.end());
    record.push_back({"outcome", "NEEDS_INPUT"});
    record.push_back({"needs", string_array(reading.needs)});
    record.push_back({"message", fmt::format("This looks like {}, but the question could not be read completely ({}). "
                                             "Check the inputs and solve it from the form.",
                                             name, join(reasons, "; "))});
    return record;
  }
  // The target passed here follows the same rule as the one in the request, so solving from that
  // request asks for the same thing.
  Outcome outcome = solve(engine, reading.capability, reading.inputs,
                          formula ? reading.target : std::optional<std::string>());
  // This must come before the outcome is turned into JSON below, or the filled units would not
  // reach the record.
  if (reading.time_unit != nullptr && outcome.outcome == "SOLVED")
    results_in_time_unit(engine.pack, reading.capability, *reading.time_unit, outcome);
  record.push_back({"outcome", outcome.outcome});
  record.push_back({"message", outcome.outcome == "SOLVED" ? name + "." : outcome.message});
  record.push_back({"answer", outcome_to_json(outcome)});
  return record;
}

// The pointer leads into the record's own storage, so it should not be kept once members are added
// or removed. A value that is not an object has no members and gives nullptr.
JsonValue* record_member(JsonValue& record, std::string_view name) {
  JsonObject* members = record.object_mut();
  if (members == nullptr) return nullptr;
  for (JsonMember& m : *members)
    if (m.name == name) return &m.value;
  return nullptr;
}

void remove_record_member(JsonValue& record, std::string_view name) {
  // A value that is not an object is left unchanged, and a name that occurs more than once is
  // removed everywhere.
  if (JsonObject* members = record.object_mut())
    std::erase_if(*members, [&](const JsonMember& m) { return m.name == name; });
}

}  // namespace vq
