// The end of a solve: the acceptance rule on the residual, the descriptive
// fields of the answer, and the outcomes that stand in for an answer.
#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "base/ascii.h"
#include "engine/coerce.h"
#include "base/numtext.h"

namespace vq {

namespace {

// A computed value is shown only when its check agrees this closely.
constexpr double kResidualLimit = 1e-9;

// The scan stops at the first output with this symbol, and the pointer refers into the procedure,
// so it holds only as long as that object does. Callers read nullptr as an undeclared output and
// leave its unit empty.
const ProcedureOutput* find_output(const ProcedureSpec& procedure, std::string_view symbol) {
  for (const ProcedureOutput& o : procedure.outputs)
    if (o.symbol == symbol) return &o;
  return nullptr;
}

const InputSpec* find_input(const ProcedureSpec& procedure, std::string_view symbol) {
  for (const InputSpec& i : procedure.inputs)
    if (i.symbol == symbol) return &i;
  return nullptr;
}

}  // namespace

// The kind "number" has no unit and is answered before the lookup, whatever the pack holds under
// that name. A kind the pack lacks gives an empty text rather than an error.
std::string kind_unit(const Engine& engine, std::string_view kind) {
  if (kind == "number") return std::string();
  auto it = engine.pack.kinds.find(std::string(kind));
  return it == engine.pack.kinds.end() ? std::string() : it->second.unit;
}

// The list is taken by value so that its names and values can be moved into the items. Order is
// kept, and an undeclared output stays in the list with an empty unit.
std::vector<AnswerValue> native_outputs_to_items(std::vector<std::pair<std::string, JsonValue>> outputs,
                                                 const ProcedureSpec& procedure, const Engine& engine) {
  std::vector<AnswerValue> items;
  items.reserve(outputs.size());
  for (auto& [name, value] : outputs) {
    // The lookup has to come before the push below, which moves the name away.
    const ProcedureOutput* declared = find_output(procedure, name);
    std::string unit = declared != nullptr ? kind_unit(engine, declared->kind) : std::string();
    items.push_back(AnswerValue{std::move(name), std::move(value), std::move(unit)});
  }
  return items;
}

Outcome finish_solve(const ProcedureSpec& procedure, std::vector<AnswerValue> values, double residual,
                     std::vector<std::pair<std::string, double>> si, const std::vector<std::string>& number_order,
                     const NumberInputs& numbers, const TextInputs& texts, const Engine& engine) {
  const ProcedureOutput* primary = find_output(procedure, procedure.primary);

  // The candidate is read while the values are still in place, because they are moved into the
  // outcome further down. Only the first item bearing the primary name is looked at: if it is not
  // a finite number, the candidate stays absent even when the residual passes.
  std::optional<double> candidate;
  for (const AnswerValue& item : values) {
    if (item.name != procedure.primary) continue;
    if (item.value.is_number()) {
      std::optional<double> x = parse_decimal_double(item.value.number_text());
      if (x && std::isfinite(*x)) candidate = *x;
    }
    break;
  }

  Outcome out;
  // Written so that a NaN residual fails the test.
  const bool solved = residual <= kResidualLimit;
  // The limit itself passes: a residual of 5e-10 or exactly 1e-9 gives SOLVED, 2e-9 gives
  // INTERNAL_ERROR. On failure the value and the value list are withheld, while the unit, the SI
  // values and the inputs used are still filled in.
  out.outcome = solved ? "SOLVED" : "INTERNAL_ERROR";
  if (!solved) out.message = "I computed a value but it did not pass the checks, so I am not showing it.";
  if (solved) out.value = candidate;
  out.unit = kind_unit(engine, primary != nullptr ? std::string_view(primary->kind) : std::string_view());
  out.solved_for = procedure.primary;
  out.target = procedure.primary;
  out.si = std::move(si);
  if (solved) out.values = std::move(values);
  if (!procedure.outputs.empty()) out.phrase = procedure.outputs.front().meaning;
  out.name = procedure.name;
  out.equation = procedure.method;
  out.assumptions = procedure.assumptions;

  // Numbers are listed in the order of number_order, not in that of the map. A symbol with no
  // entry in the map still gets its line, with NaN as its value.
  for (const std::string& symbol : number_order) {
    const InputSpec* declared = find_input(procedure, symbol);
    auto it = numbers.find(symbol);
    double value = it != numbers.end() ? it->second : std::numeric_limits<double>::quiet_NaN();
    out.used_inputs.push_back(
        InputUse{symbol, declared != nullptr ? kind_unit(engine, declared->kind) : std::string(), value, {}});
  }
  // A text input carries NaN in the number field and no unit, so the text is the only content of
  // its entry.
  auto text_use = [](const std::string& symbol, const std::string& text) {
    return InputUse{symbol, {}, std::numeric_limits<double>::quiet_NaN(), text};
  };
  // Texts go in two passes: declared ones first, in the order the procedure declares them, then
  // those that no declaration covers.
  for (const InputSpec& declared : procedure.inputs) {
    auto it = texts.find(declared.symbol);
    if (it != texts.end()) out.used_inputs.push_back(text_use(it->first, it->second));
  }
  for (const auto& [symbol, text] : texts)
    if (find_input(procedure, symbol) == nullptr) out.used_inputs.push_back(text_use(symbol, text));
  return out;
}

// The message must come without its final period, since the format adds one: "x is negative" for a
// procedure named P reads "P: x is negative."
Outcome procedure_input_error(const ProcedureSpec& procedure, const std::vector<std::pair<std::string, double>>& si,
                              std::string_view message) {
  Outcome out = outcome_with_message("INVALID_INPUT", fmt::format("{}: {}.", procedure.name, message));
  out.si = si;
  out.solved_for = procedure.primary;
  return out;
}

Outcome internal_error_outcome() {
  return outcome_with_message("INTERNAL_ERROR",
                              "Internal error: this is a defect in the engine, not a property of your question. "
                              "Please report it with the question.");
}

// Nothing is read here: this builds the refusal for a value that could not be read. The kind's own
// unit serves in the sample, so a unit of m gives "e.g. '3 m'".
Outcome read_number_with_unit(std::string_view name, const InputValue& value, const KindSpec& kind) {
  return outcome_with_message("INVALID_INPUT", fmt::format("cannot read {}={}: give a number and a unit of {} (e.g. '3 {}').",
                                                           name, given_value_repr(value),
                                                           underscores_as_spaces(kind.name), kind.unit));
}

// Sets the symbol's input and hands back the one it replaced; an absent result means the symbol
// was new.
std::optional<CoercedInput> insert_coerced_input(CoercedInputs& inputs, const std::string& symbol,
                                                 CoercedInput value) {
  // When the key exists, try_emplace leaves its argument unmoved, which is why value can still be
  // moved into the slot below. A plain emplace could already have consumed it.
  auto [it, inserted] = inputs.try_emplace(symbol, std::move(value));
  if (inserted) return std::nullopt;
  // The old input has to be moved out before the assignment overwrites it.
  std::optional<CoercedInput> before(std::move(it->second));
  it->second = std::move(value);
  return before;
}

}  // namespace vq
