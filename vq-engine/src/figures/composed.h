#pragma once
// Figures the planner puts together itself: it finds their data in the
// answer or gathers it by budgeted re-runs, writes their titles and
// captions, and lets a drawing builder draw the body.
#include <optional>
#include <vector>

#include "figures/budget.h"
#include "figures/records.h"
#include "figures/sampling.h"
#include "figures/view.h"

namespace vq {

// The complex outputs in the complex plane, their tracks as the first knob
// runs over its range (when there is a knob); none without a complex output.
std::optional<BuiltFigure> root_locus_figure(SampleBudget& budget, const AnswerView& view,
                                             const std::vector<Knob>& knobs);
// The first matrix output (not an edge list) of at least two cells as
// shaded cells.
std::optional<BuiltFigure> matrix_cells_figure(const AnswerView& view);
// How far each letter of a text input moves along the alphabet in a text
// output of as many letters.
std::optional<BuiltFigure> letter_shifts_figure(const AnswerView& view);

}  // namespace vq
