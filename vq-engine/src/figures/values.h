#pragma once
// Figures drawn from an answer's own values, without running the model
// again: lists of numbers plotted against a rising grid or entry by entry,
// roots in the complex plane, and matrices as cells.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figures/records.h"
#include "figures/series.h"
#include "figures/view.h"

namespace vq {

// Lists of numbers: up to three value lists against the first strictly
// rising list of at least 4 entries that has one, else the entries of the
// first list and up to two similar ones (bars up to 40 entries, lines
// beyond); none without a list of 2 to 400 finite numbers.
std::optional<BuiltFigure> values_figure(const AnswerView& view);

// One root of the user's answer.
struct RootMark {
  std::string name;
  double re = 0;
  double im = 0;
};

// One root's track as a knob varies: (re, im) points in the knob's order.
struct RootTrack {
  std::string name;
  std::vector<std::pair<double, double>> points;
};

// The roots in the complex plane with equal scales, each track a line, each
// root a labelled marker (labels of equal roots one under another), the
// dashed unit circle when asked for. A root whose label ("r1 = -1 + 2i") no
// spot holds clear of the lines is labelled by its name alone where a spot
// holds that clear; given `named_alone`, it receives those names in order.
// Never fails.
std::string complex_roots_figure(const std::vector<RootTrack>& tracks, const std::vector<RootMark>& roots,
                                 bool unit_circle, std::string_view title,
                                 std::vector<std::string>* named_alone = nullptr);

}  // namespace vq
