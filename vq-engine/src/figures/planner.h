#pragma once
// The figure planner: which figures an answer gets. It lets the subject draw
// its own figures through the engine's figure hook (at most four kept), then
// builds at most four generic figures in a fixed order of stages, every
// sample a budgeted re-solve of the capability.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/records.h"
#include "figures/records.h"

namespace vq {

// A solved answer of the very request being drawn, with the work steps that
// solve took.
struct BaseAnswer {
  Outcome answer;
  uint64_t steps = 0;
};

// The most subject figures one answer keeps.
inline constexpr size_t kMaxSubjectFigures = 4;

// The records of one answer: the kept subject records in the hook's order,
// then the generic ones in finishing order. Without a SOLVED base answer
// (given, or solved here once), or with no outputs, the list is empty.
// Never fails.
std::vector<FigureRecord> build_figures(const Engine& engine, std::string_view key, const GivenInputs& inputs,
                                        const std::optional<std::string>& target, std::optional<uint64_t> budget,
                                        std::optional<double> ms, const std::optional<BaseAnswer>& base,
                                        bool clock);

// Whether a drawing writes a number that is not finite: it holds "NaN",
// "inf" directly before a double quote, or '="' directly before "inf".
bool svg_has_non_finite(std::string_view svg);

}  // namespace vq
