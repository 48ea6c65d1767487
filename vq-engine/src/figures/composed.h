#pragma once
// Figures the planner puts together itself: it finds their data in the
// answer or gathers it by budgeted re-runs, writes their titles and
// captions, and lets a drawing builder draw the body.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "figures/budget.h"
#include "figures/records.h"
#include "figures/sampling.h"
#include "figures/view.h"

namespace vq {

// Bars of the plotted answer for every choice of the first boolean or choice
// input (2 to 12 choices) for which the answer changes.
std::optional<BuiltFigure> choice_bars_figure(SampleBudget& budget, const AnswerView& view);
// The plotted answer for growing prefixes of one word input (a series), or
// over the prefixes of two word inputs (a grid of cells).
std::optional<BuiltFigure> prefix_figure(SampleBudget& budget, const AnswerView& view);
// A categorical answer over a grid of two knobs around the user's inputs;
// none with fewer than 25 samples left, a fifth category, fewer than two
// categories or at most 7 answered cells.
std::optional<BuiltFigure> grid_figure(SampleBudget& budget, const AnswerView& view, const Knob& a, const Knob& b);

// The given text inputs of 3 to 400 characters that are letters and spaces
// only, as (name, text), at most `limit` of them.
std::vector<std::pair<std::string, std::string>> letter_text_inputs(const AnswerView& view, size_t limit);
// Prefix lengths of a text of n characters, at most k of them, spread from 1
// to n.
std::vector<size_t> prefix_lengths(size_t n, size_t k);
// One label per prefix: its text, shown by its last characters past 6.
std::vector<std::string> prefix_labels(const std::vector<size_t>& lengths, std::string_view text);

// The complex outputs in the complex plane, their tracks as the first knob
// that moves a root runs over its range; with knobs that move none, the
// caption says they do not move. None without a complex output.
std::optional<BuiltFigure> root_locus_figure(SampleBudget& budget, const AnswerView& view,
                                             const std::vector<Knob>& knobs);
// The first matrix output (not an edge list) of at least two cells as
// shaded cells.
std::optional<BuiltFigure> matrix_cells_figure(const AnswerView& view);
// How far each letter of a text input moves along the alphabet in a text
// output that is the input with its letters replaced (every other character
// in its place).
std::optional<BuiltFigure> letter_shifts_figure(const AnswerView& view);

}  // namespace vq
