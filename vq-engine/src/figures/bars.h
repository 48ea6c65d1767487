#pragma once
// Bar charts: one group of bars per category, one bar per series, on a
// linear value axis that always shows zero or on a logarithmic one for wide
// positive values, with value texts on small charts, category labels under
// the plot and a legend for several series. The generic figures that draw an
// answer's own numbers as bars sit here too: an object of named numbers, and
// the answers that share one unit side by side.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figures/categories.h"
#include "figures/records.h"
#include "figures/view.h"

namespace vq {

// One series of a bar chart: one optional value per category (a shorter
// list leaves the last categories without a bar).
struct BarSeries {
  std::string name;
  std::vector<std::optional<double>> values;
};

// A drawn chart: its body, and the sentence its caption ends with where
// the labels under the bars are short forms (" Under the bars: BE =
// backward euler, T = trapezoidal."), else empty.
struct BarChart {
  std::string body;
  std::string key;
};

// The chart; an empty body when there is no category or no value. With one
// series, the emphasised categories take the first bar colour and the others
// the fourth. The label under a bar is its category whole, on one line where
// it fits beside its neighbours; where two would come too close, the wider
// takes two lines (split at a blank, the x label then moving lower), else a
// short form (every label does where categories repeat): the initials of its
// words ("BE"), or, where initials do not tell the categories apart or fit,
// a letter for every label ("A", "B", ...), explained by the key. With
// `category_paints` (one per category) the bars of one series take their
// category's paint instead: the words under them are categories ("stable",
// "unstable") that keep their colours of the answer. Never fails.
BarChart bar_chart(const std::vector<std::string>& categories, const std::vector<BarSeries>& series,
                   const std::vector<size_t>& emphasised, std::string_view x_label, std::string_view y_label,
                   std::string_view title, const std::vector<CategoryPaint>& category_paints = {});
// bar_chart of one series, the bar at `highlight` emphasised when given.
BarChart single_series_bar_chart(const std::vector<std::string>& categories, const BarSeries& series,
                                 std::optional<size_t> highlight, std::string_view x_label, std::string_view y_label,
                                 std::string_view title);

// The first output whose value is an object of at least `minimum` (and at
// most 30) entries, `minimum` of them finite numbers, as bars; never a
// complex number, nor values that are all 0 (bars of no height show
// nothing).
std::optional<BuiltFigure> named_values_figure(const AnswerView& view, size_t minimum);
// The largest group of numeric answers of one unit (at least `minimum`) as
// bars, at most 12; none when they are all 0.
std::optional<BuiltFigure> side_by_side_figure(const AnswerView& view, size_t minimum);
// Whether every value present is 0: bars of them would show nothing.
// Never fails.
bool all_values_zero(const std::vector<BarSeries>& series);

}  // namespace vq
