#pragma once
// How the generic figures see an answer and change its inputs: the answer's
// outputs with their units and labels, the quantities a figure plots, short
// texts of values, label casing, and the input lists of single samples.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "engine/engine.h"
#include "engine/records.h"

namespace vq {

// One output of an answer as the figures see it.
struct AnswerOutput {
  std::string name;
  std::string unit;   // empty or "1": no unit to show
  std::string label;  // the declared meaning; may be empty
  JsonValue value;
};

// The answer's outputs in answer order, labelled by the capability's declared
// outputs; for a formula relation the one solved value. Never fails.
std::vector<AnswerOutput> answer_outputs(const Engine& engine, std::string_view key, const Outcome& answer);

}  // namespace vq
