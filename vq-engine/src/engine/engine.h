#pragma once
// The engine object of a subject and `solve`, the one entry of every
// computation: a capability key with its given inputs becomes an Outcome.
// A procedure key is read by declared type, kind and unit, checked for
// required inputs, whole numbers and conditions, computed by the subject's
// procedure hook (native) or by its own output expressions, and shown only
// when the residual of its check is at most 1e-9.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/coerce.h"
#include "base/json.h"
#include "engine/records.h"
#include "engine/pack.h"

namespace vq {

// The procedure runner's answer: the outputs in the procedure's order with the
// residual of its self-check.
struct NativeAnswered {
  std::vector<std::pair<std::string, JsonValue>> outputs;
  double residual = 0.0;
};
// Inputs outside the procedure's domain: its own sentence, which the user
// sees after the capability's name.
struct NativeInputError {
  std::string message;
};
// A defect or a limit of the runtime; the user sees an internal error.
struct NativeFailure {};

// What the procedure hook returns; the variant index follows the order above.
using NativeResult = std::variant<NativeAnswered, NativeInputError, NativeFailure>;

// The subject's procedure runner: computes the capability `key` from its
// coerced inputs, on the caller's thread. A plain function: it carries no state.
using ProcedureHook = NativeResult (*)(std::string_view key, const CoercedInputs& inputs);

// The subject's figure builder appends its figures for the context's
// capability; the figure planner owns both types. The context is not const:
// every run the builder makes through it is counted there.
struct FigureRecord;
struct FigureContext;
using FigureHook = void (*)(std::vector<FigureRecord>& out, FigureContext& context);

// A number that tells engine objects apart for caches that outlive them (the
// question reader's indexes): drawn afresh whenever an engine is made, copied
// or assigned, so an engine built where a freed one stood is never taken for it.
struct EngineIdentity {
  uint64_t value;
  EngineIdentity();
  EngineIdentity(const EngineIdentity&);
  EngineIdentity& operator=(const EngineIdentity&);
};

// A subject's engine: its loaded model document and the two hooks through
// which the engine calls back into the subject. Built once, read-only after;
// an empty procedure hook makes every native procedure an internal error.
struct Engine {
  Pack pack;
  ProcedureHook procedure_hook = nullptr;
  FigureHook figure_hook = nullptr;
  EngineIdentity identity{};
};

// Number inputs by name: what expressions and conditions are evaluated over
// (the evaluator's NumValues).
using NumberInputs = std::map<std::string, double, std::less<>>;
// Text inputs (texts and choices) by name, in byte order of the names.
using TextInputs = std::map<std::string, std::string>;

// ---- solve ----

// The answer for the capability `key`: a procedure by the procedure path, a
// relation by the formula path, and INVALID_INPUT "unknown capability '{key}'"
// otherwise. Never fails: every failure is an Outcome.
Outcome solve(const Engine& engine, std::string_view key, const GivenInputs& inputs,
              const std::optional<std::string>& target);
// The procedure path of solve; the target is not read. The first fault in the
// order of reading, required inputs, whole numbers, conditions and computing
// decides the answer. Never fails.
Outcome run_procedure(const Engine& engine, std::string_view key, const GivenInputs& inputs);
// The formula path of solve for a relation (solve_formula of formula.h).
// Never fails: every failure is an Outcome.
Outcome run_formula(const Engine& engine, const RelationSpec& relation, const GivenInputs& inputs,
                    const std::optional<std::string>& target);

// ---- Finishing a solve ----

// The unit text of a kind: empty for "number", for a kind the model does not
// declare, and for a model without kinds. Never fails.
std::string kind_unit(const Engine& engine, std::string_view kind);
// The hook's outputs as answer values, in the same order, each with the unit
// of the kind of the declared output of that name (empty when undeclared).
std::vector<AnswerValue> native_outputs_to_items(std::vector<std::pair<std::string, JsonValue>> outputs,
                                                 const ProcedureSpec& procedure, const Engine& engine);
// The answer of a computed procedure: SOLVED when residual <= 1e-9, else (NaN
// too) INTERNAL_ERROR "I computed a value but it did not pass the checks, so
// I am not showing it." without value and values; the descriptive fields,
// si and the inputs as used are filled either way. Never fails.
Outcome finish_solve(const ProcedureSpec& procedure, std::vector<AnswerValue> values, double residual,
                     std::vector<std::pair<std::string, double>> si, const std::vector<std::string>& number_order,
                     const NumberInputs& numbers, const TextInputs& texts, const Engine& engine);
// INVALID_INPUT "{procedure name}: {message}." with si and solved_for set.
Outcome procedure_input_error(const ProcedureSpec& procedure, const std::vector<std::pair<std::string, double>>& si,
                              std::string_view message);
// INTERNAL_ERROR "Internal error: this is a defect in the engine, not a
// property of your question. Please report it with the question."
Outcome internal_error_outcome();
// INVALID_INPUT "cannot read {name}={value}: give a number and a unit of
// {kind} (e.g. '3 {unit}')."
Outcome read_number_with_unit(std::string_view name, const InputValue& value, const KindSpec& kind);
// A given value read as solve reads it for this declared input: a number
// input as a plain number or a quantity in the base units of its kind, any
// other type by coerce_input. Fails with the coercion's failure; for a number
// with the message solve would answer. Pure.
CoerceResult coerce_given_input(const Engine& engine, const InputSpec& spec, const InputValue& value);
// Stores the input under its symbol; the value it replaces, if any.
std::optional<CoercedInput> insert_coerced_input(CoercedInputs& inputs, const std::string& symbol,
                                                 CoercedInput value);

}  // namespace vq
