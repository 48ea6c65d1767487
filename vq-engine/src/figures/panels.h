#pragma once
// Ready-made panels of the subject figures: the sample positions they run the
// model at, charts of named series, a shaded field over two axes, matrix
// cells and a stack of two panels. Every panel is the body of one 520 by 340
// figure (the stack: of two) for the subject finisher; none runs the model.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "figures/figkit.h"
#include "figures/series.h"

namespace vq {

// n values from lo to hi, evenly spaced, or geometrically when `log` is set
// and both ends are positive; the first is lo and the last hi. n is at
// least 2. Never fails.
std::vector<double> sample_grid(double lo, double hi, size_t n, bool log);

// A named (x, y) series of a subject figure; a point with a coordinate that
// is not finite is a gap.
struct NamedSeries {
  std::string name;
  std::vector<PlotPoint> points;
};

// The names of the series, in order, as their keys give them.
std::vector<std::string> series_names(const std::vector<NamedSeries>& series);

// A chart of the series over the extent of their finite x (and the user's
// x), without marked points, with a legend when there are several; the
// switches and what the x axis holds pass through to the series chart.
// Given `shown`, it receives what the chart shows (ChartShown), for the
// caption's hidden_series_text, and given `drawn_y`, the y axis it draws.
// Empty text when no x is finite. Never fails.
std::string series_panel(const std::vector<NamedSeries>& series, std::string_view x_label, std::string_view y_label,
                         std::string_view title, const SeriesPoint& user_point, std::string_view marker_label,
                         bool log_x_allowed, bool linear_y_only, const SeriesAxis& axis = {},
                         ChartShown* shown = nullptr, AxisScale* drawn_y = nullptr);

// A shaded field: one cell per present value (columns by x position, values
// by y position), opacity by value from faint to strong, filling the plot
// area; axes over it, the user's point ringed where the field holds it (a
// pixel to spare), and "faint {min} to strong {max}" above. Empty text with
// no value or fewer than two positions on either axis. Never fails.
std::string heat_map_panel(const std::vector<double>& xs, const std::vector<double>& ys,
                           const std::vector<std::vector<std::optional<double>>>& columns, double user_x,
                           double user_y, std::string_view x_label, std::string_view y_label, std::string_view title,
                           bool log_x);

// Two panels one above the other, each keeping its own clip path
// ("CLIPID0", "CLIPID1"); the height of the stack, 680. Never fails.
std::pair<std::string, double> stack_panels(std::string_view top, std::string_view bottom);

// The heat cells of a matrix without their empty-cell frames; empty text for
// no row or an empty first row. Never fails.
std::string matrix_cells_panel(const std::vector<std::vector<double>>& rows,
                               const std::vector<std::string>& row_labels,
                               const std::vector<std::string>& column_labels, std::string_view title);

}  // namespace vq
