#pragma once
// The figure context: what the subject's own figure builders may ask of the
// engine. They run the model again (the same capability with changed inputs,
// or another one), read numbers, lists and texts out of answers, and read the
// user's inputs coerced by their declared types. Every run counts against one
// limit shared by all the subject's figures of an answer; nothing here fails,
// a refused or unsolved run and an unreadable value are simply absent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/coerce.h"
#include "engine/engine.h"
#include "engine/records.h"

namespace vq {

// One answer's figure context. Borrows the engine, the given inputs and the
// answer; owns only the run counter, which never goes back.
struct FigureContext {
  const Engine& engine;
  std::string key;             // the capability key as requested
  const GivenInputs& inputs;   // the given inputs in request order
  const Outcome& answer;       // the solved answer the figures illustrate
  std::optional<std::string> target;
  uint64_t runs = 0;
  uint64_t limit = 400;
};

// The subject's figures of one answer together make at most this many runs.
inline constexpr uint64_t kSubjectFigureRuns = 400;

// ---- Runs (each counts one run while runs < limit; only SOLVED answers come back) ----

// The same capability and target at the given inputs with `overrides` applied:
// the first input of each override's name takes its value, an unknown name is
// appended.
std::optional<Outcome> resolve_with_inputs(FigureContext& context, const GivenInputs& overrides);
// resolve_with_inputs with one or two numbers as float inputs; none, without
// a run, when one of them is not finite.
std::optional<Outcome> resolve_with_numbers(FigureContext& context,
                                            const std::vector<std::pair<std::string, double>>& numbers);
// Another capability (or the same afresh) with exactly these inputs and no target.
std::optional<Outcome> solve_other(FigureContext& context, std::string_view key, const GivenInputs& inputs);

// ---- Answer readers ----

// The first values item of that name as a finite number; with no values at
// all, the main value when the name is the solved-for name or the target.
std::optional<double> answer_number(const Outcome& outcome, std::string_view name);
// The first item of that name as a non-empty list of finite numbers.
std::optional<std::vector<double>> answer_number_list(const std::vector<AnswerValue>& values, std::string_view name);
// The first item of that name as text: "yes"/"no", a number with 6
// significant digits, a string as it is, a list or object as compact JSON.
std::optional<std::string> answer_output_text(const std::vector<AnswerValue>& values, std::string_view name);
// The JSON value of the first item of that name.
const JsonValue* find_answer_item(const std::vector<AnswerValue>& values, std::string_view name);
// The value of the first pair of that name when it is finite.
std::optional<double> has_finite_value(const std::vector<std::pair<std::string, double>>& values,
                                       std::string_view name);

// ---- Input readers (the context's capability must declare the name, and the user must have given it) ----

// The given input of that name coerced by its declaration; none on any miss.
std::optional<CoercedInput> context_input(const FigureContext& context, std::string_view name);
// A finite number, an integer as a float, or a vector of finite entries.
std::optional<std::vector<double>> context_input_numbers(const FigureContext& context, std::string_view name);
// A text or choice input's text.
std::optional<std::string> context_input_text(const FigureContext& context, std::string_view name);
// The input "A" as a matrix of at least one row with finite entries.
std::optional<std::vector<std::vector<double>>> context_matrix_a(const FigureContext& context);

// ---- Shared value readers ----

// The JSON number as a finite double (its text read as a double).
std::optional<double> json_finite_number(const JsonValue& value);

}  // namespace vq
