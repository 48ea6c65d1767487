// The figure context's runs and readers.
#include "figures/context.h"

#include <cmath>

#include "base/numtext.h"
#include "engine/pack.h"
#include "figures/records.h"

namespace vq {

namespace {

// Counts one run while the limit allows it; only a SOLVED answer is kept.
std::optional<Outcome> counted_solve(FigureContext& context, std::string_view key, const GivenInputs& inputs,
                                     const std::optional<std::string>& target) {
  // The limit is tested before the count goes up, so from zero with a limit of 400 the 400th call
  // still runs and the 401st returns none without reaching the engine.
  if (context.runs >= context.limit) return std::nullopt;
  // The run is charged before its outcome is known, so an unsolved one costs as much as a solved
  // one. Callers get the same none for both a spent limit and an unsolved run.
  ++context.runs;
  Outcome outcome = solve(context.engine, key, inputs, target);
  if (outcome.outcome != "SOLVED") return std::nullopt;
  return outcome;
}

// The result points into `values`, so it must not outlive that vector or a change to it. With
// duplicate names the first one wins.
const AnswerValue* find_item(const std::vector<AnswerValue>& values, std::string_view name) {
  for (const AnswerValue& item : values)
    if (item.name == name) return &item;
  return nullptr;
}

}  // namespace

std::optional<double> json_finite_number(const JsonValue& value) {
  if (!value.is_number()) return std::nullopt;
  std::optional<double> x = parse_decimal_double(value.number_text());
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return x;
}

std::optional<Outcome> resolve_with_inputs(FigureContext& context, const GivenInputs& overrides) {
  // Overrides go into a copy, because `context.inputs` refers to the caller's list and the next
  // run must start from the user's own values.
  GivenInputs inputs = context.inputs;
  for (const auto& [name, value] : overrides) {
    bool replaced = false;
    for (auto& entry : inputs) {
      if (entry.first == name) {
        entry.second = value;
        replaced = true;
        // Stopping here leaves a later duplicate of the name unchanged.
        break;
      }
    }
    // An appended entry is seen by the overrides after it: for an input not given, x = 1 followed
    // by x = 2 appends x once and then replaces its value, leaving a single x = 2.
    if (!replaced) inputs.emplace_back(name, value);
  }
  return counted_solve(context, context.key, inputs, context.target);
}

std::optional<Outcome> resolve_with_numbers(FigureContext& context,
                                            const std::vector<std::pair<std::string, double>>& numbers) {
  GivenInputs overrides;
  for (const auto& [name, x] : numbers) {
    // This returns before any run is made, so a NaN or infinite number costs nothing from the
    // limit.
    if (!std::isfinite(x)) return std::nullopt;
    // The alternative is picked by its position in `InputValue`, so reordering that variant's
    // types would change or break this line.
    overrides.emplace_back(name, InputValue(std::in_place_index<2>, x));
  }
  return resolve_with_inputs(context, overrides);
}

std::optional<Outcome> solve_other(FigureContext& context, std::string_view key, const GivenInputs& inputs) {
  // The context's inputs and target are not merged in, but the run still counts against the
  // context's shared limit.
  return counted_solve(context, key, inputs, std::nullopt);
}

std::optional<double> answer_number(const Outcome& outcome, std::string_view name) {
  // Once there are values, they alone decide: a name missing from them gives none, even if it is
  // the solved-for name.
  if (!outcome.values.empty()) {
    const AnswerValue* item = find_item(outcome.values, name);
    return item != nullptr ? json_finite_number(item->value) : std::nullopt;
  }
  const bool named = (outcome.solved_for && *outcome.solved_for == name) || (outcome.target && *outcome.target == name);
  if (named && outcome.value && std::isfinite(*outcome.value)) return outcome.value;
  return std::nullopt;
}

std::optional<std::vector<double>> answer_number_list(const std::vector<AnswerValue>& values, std::string_view name) {
  const AnswerValue* item = find_item(values, name);
  if (item == nullptr || !item->value.is_array() || item->value.items().empty()) return std::nullopt;
  std::vector<double> out;
  for (const JsonValue& element : item->value.items()) {
    std::optional<double> x = json_finite_number(element);
    // One bad element drops the whole list, so [1, null, 3] gives none instead of a shorter list
    // whose positions no longer match.
    if (!x) return std::nullopt;
    out.push_back(*x);
  }
  return out;
}

std::optional<std::string> answer_output_text(const std::vector<AnswerValue>& values, std::string_view name) {
  const AnswerValue* item = find_item(values, name);
  if (item == nullptr) return std::nullopt;
  const JsonValue& v = item->value;
  switch (v.kind()) {
    case JsonKind::Null: return std::nullopt;
    case JsonKind::Bool: return std::string(v.as_bool() ? "yes" : "no");
    case JsonKind::Number: {
      std::optional<double> x = json_finite_number(v);
      if (!x) return std::nullopt;
      return sig_text(*x, 6);
    }
    case JsonKind::String: return v.as_string();
    case JsonKind::Array:
    case JsonKind::Object: {
      JsonWriteResult w = json_write(v);
      if (!w.ok()) return std::nullopt;
      return std::move(w.text);
    }
  }
  // Every kind listed above returns by itself. Leaving out a default case lets the compiler warn
  // when a new `JsonKind` is not handled.
  return std::nullopt;
}

const JsonValue* find_answer_item(const std::vector<AnswerValue>& values, std::string_view name) {
  const AnswerValue* item = find_item(values, name);
  return item != nullptr ? &item->value : nullptr;
}

std::optional<double> has_finite_value(const std::vector<std::pair<std::string, double>>& values,
                                       std::string_view name) {
  // The first pair of that name settles the result: if it is infinite, a later finite pair of the
  // same name is not tried.
  for (const auto& [n, x] : values)
    if (n == name) return std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
  return std::nullopt;
}

std::optional<CoercedInput> context_input(const FigureContext& context, std::string_view name) {
  const ProcedureSpec* procedure = find_capability(context.engine.pack.procedures, context.key);
  if (procedure == nullptr) return std::nullopt;
  const InputSpec* spec = nullptr;
  for (const InputSpec& s : procedure->inputs) {
    if (s.symbol == name) {
      // `s` is a reference, so this is the address of the declaration inside the procedure and
      // stays usable after the loop.
      spec = &s;
      break;
    }
  }
  if (spec == nullptr) return std::nullopt;
  for (const auto& [given, value] : context.inputs) {
    if (given != name) continue;
    CoerceResult coerced = coerce_given_input(context.engine, *spec, value);
    // A first entry that fails to coerce ends the search, so a later duplicate is not tried in its
    // place.
    if (!coerced.ok()) return std::nullopt;
    return std::move(coerced).value();
  }
  return std::nullopt;
}

std::optional<std::vector<double>> context_input_numbers(const FigureContext& context, std::string_view name) {
  std::optional<CoercedInput> input = context_input(context, name);
  if (!input) return std::nullopt;
  // The tag must be checked before each `std::get`, which throws when the variant holds another
  // type.
  switch (coerced_tag(*input)) {
    case CoercedTag::Number: {
      double x = std::get<double>(*input);
      if (!std::isfinite(x)) return std::nullopt;
      return std::vector<double>{x};
    }
    // Integers beyond 2^53 in size may be rounded by the conversion to double.
    case CoercedTag::Integer: return std::vector<double>{static_cast<double>(std::get<int64_t>(*input))};
    case CoercedTag::Vector: {
      const std::vector<double>& v = std::get<std::vector<double>>(*input);
      for (double x : v)
        if (!std::isfinite(x)) return std::nullopt;
      // An empty vector passes the loop and comes back empty, not as none, so callers must check
      // the size before indexing.
      return v;
    }
    default: return std::nullopt;
  }
}

std::optional<std::string> context_input_text(const FigureContext& context, std::string_view name) {
  std::optional<CoercedInput> input = context_input(context, name);
  if (!input || coerced_tag(*input) != CoercedTag::Text) return std::nullopt;
  return std::get<std::string>(*input);
}

std::optional<std::vector<std::vector<double>>> context_matrix_a(const FigureContext& context) {
  std::optional<CoercedInput> input = context_input(context, "A");
  if (!input || coerced_tag(*input) != CoercedTag::Matrix) return std::nullopt;
  auto& rows = std::get<std::vector<std::vector<double>>>(*input);
  // Only the row count and the entries are checked here; equal row lengths are not, so code that
  // indexes by column cannot rely on this function for them.
  if (rows.empty()) return std::nullopt;
  for (const auto& row : rows)
    for (double x : row)
      if (!std::isfinite(x)) return std::nullopt;
  // `rows` is a reference into the local `input`, so without the move the whole matrix would be
  // copied.
  return std::move(rows);
}

}  // namespace vq
