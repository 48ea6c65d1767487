#pragma once
// The sensitivity figure: how the answer moves while one knob runs over a
// range and every other input stays as the user entered it. Every sample is
// a budgeted re-solve; the sample at the user's own value is the answer
// already shown. Values are visited coarse to fine, so an early stop still
// spans the range.
#include <cstddef>
#include <optional>

#include "figures/budget.h"
#include "figures/records.h"
#include "figures/sampling.h"
#include "figures/view.h"

namespace vq {

// The figure of the answer against the knob with about n samples, or none
// when the knob has nothing to plot, too few samples answer, or nothing
// varies over the range. Spends samples of the budget; a `last` figure,
// after which no figure samples, may spend all that are left on placing
// the jumps of a count.
std::optional<BuiltFigure> sensitivity_figure(SampleBudget& budget, const AnswerView& view, const Knob& knob,
                                              size_t n, bool last = false);

}  // namespace vq
