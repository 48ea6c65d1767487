#pragma once
// The planner's reading of an answer, and the knobs it varies. The answer is
// read once into an AnswerView that every generic builder receives; the
// given inputs are searched for quantities worth varying, each candidate is
// tried with a few probe values under the sample budget, and the reacting
// ones are ranked by how strongly the answer moved.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/pack.h"
#include "engine/records.h"
#include "figures/answer.h"
#include "figures/budget.h"
#include "figures/sampling.h"

namespace vq {

// One declared input of the capability as the figures see it.
struct FigureInput {
  std::string symbol;
  std::string kind;
  std::string meaning;
  std::string type;  // "number" when the declaration leaves it empty
  std::vector<std::string> raw_choices;
  std::vector<std::string> choices;  // "true", "false" for a boolean input
  std::optional<double> min, max;
  std::optional<uint64_t> min_length, max_length;
  bool required = true;
  std::string unit;  // of its kind; empty for plain numbers
  InputSpec spec;    // the declaration, for coercing given values
};

// The planner's reading of one answer.
struct AnswerView {
  std::string key;
  std::string primary;
  std::vector<AnswerOutput> outputs;
  std::vector<OutputRef> main_series;
  std::string summary;  // at most 64 characters
  std::vector<FigureInput> inputs;
  std::optional<std::string> first_categorical;
  GivenInputs given;
};

// The view of an answer whose outputs are `outputs`. Never fails.
AnswerView read_answer_view(const Engine& engine, std::string_view key, const Outcome& answer,
                            std::vector<AnswerOutput> outputs, const GivenInputs& given);

// The given value coerced by the figure input's declaration (numbers as
// plain numbers); none when it does not coerce.
std::optional<CoercedInput> coerce_figure_input(const FigureInput& input, const InputValue& value);

// The candidate knobs of the given inputs, at most 10, without node numbers
// of an edges input; the planner keeps max(left / 10, 1) of them.
std::vector<Knob> knob_candidates(const AnswerView& view);
// How many candidates are probed with `left` samples to spend.
size_t knobs_to_probe(uint64_t left);
// Probes the candidates under the budget and returns the reacting ones,
// strongest first (with fewer than 10 samples left, the first candidate
// unprobed). Every probe is a sample of the budget.
std::vector<Knob> rank_knobs(SampleBudget& budget, const AnswerView& view, std::vector<Knob> candidates);
// Finds, probes and ranks the knobs of an answer.
std::vector<Knob> find_knobs(SampleBudget& budget, const AnswerView& view);

// The distinct node names of the first 200 edges of the first given edges
// input that coerces; empty when there is none.
std::vector<std::string> edge_node_names(const AnswerView& view);

}  // namespace vq
