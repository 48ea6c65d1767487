// The figure-kit panels.
#include "figures/panels.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "figures/cells.h"
#include "figures/ink.h"
#include "figures/records.h"

namespace vq {

namespace {

std::string f1(double x) { return svg_fixed1(x); }

// An axis from its first to its last position with no margin: the field
// fills the plot area. Widened when degenerate.
void field_range(double& lo, double& hi) {
  if (!(hi > lo) || !std::isfinite(hi - lo)) {
    const double w = lo == 0 ? 1.0 : 0.1 * std::fabs(lo);
    lo -= w;
    hi += w;
  }
}

// The edges of the cell around position i: halfway to each neighbour
// (geometrically on a log axis), the outer cells ending at the first and last
// positions.
std::pair<double, double> field_edges(const std::vector<double>& v, size_t i, bool geometric) {
  auto mid = [&](double a, double b) { return geometric ? std::sqrt(a * b) : (a + b) / 2; };
  const double lower = i == 0 ? v[0] : mid(v[i - 1], v[i]);
  const double upper = i + 1 == v.size() ? v[i] : mid(v[i], v[i + 1]);
  return {lower, upper};
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::vector<double> sample_grid(double lo, double hi, size_t n, bool log) {
  std::vector<double> out;
  out.reserve(n);
  const bool geometric = log && lo > 0 && hi > 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
    out.push_back(geometric ? lo * std::pow(hi / lo, t) : lo + t * (hi - lo));
  }
  // The far end exactly, whatever the last step rounded to.
  if (n > 1) out.back() = hi;
  return out;
}

std::vector<std::string> series_names(const std::vector<NamedSeries>& series) {
  std::vector<std::string> names;
  for (const NamedSeries& s : series) names.push_back(s.name);
  return names;
}

std::string series_panel(const std::vector<NamedSeries>& series, std::string_view x_label, std::string_view y_label,
                         std::string_view title, const SeriesPoint& user_point, std::string_view marker_label,
                         bool log_x_allowed, bool linear_y_only, const SeriesAxis& axis, ChartShown* shown,
                         AxisScale* drawn_y) {
  // 1.-2. The chart's series and the extent of every finite x, the user's too.
  std::vector<PlotSeries> plotted;
  double x_lo = NAN, x_hi = NAN;
  auto take_x = [&](double x) {
    if (!std::isfinite(x)) return;
    x_lo = std::isnan(x_lo) ? x : std::min(x_lo, x);
    x_hi = std::isnan(x_hi) ? x : std::max(x_hi, x);
  };
  for (const NamedSeries& s : series) {
    PlotSeries p{s.name, {}};
    for (const PlotPoint& pt : s.points) {
      p.points.push_back(SeriesPoint{std::isfinite(pt.x) && std::isfinite(pt.y), pt.x, pt.y});
      take_x(pt.x);
    }
    plotted.push_back(std::move(p));
  }
  if (user_point.valid) take_x(user_point.x);
  if (std::isnan(x_lo)) return {};

  // 3. The chart, without marked points.
  return series_figure(plotted, {}, x_lo, x_hi, x_label, y_label, user_point, marker_label, title, false,
                       log_x_allowed, linear_y_only, axis, nullptr, nullptr, shown, drawn_y);
}

std::string heat_map_panel(const std::vector<double>& xs, const std::vector<double>& ys,
                           const std::vector<std::vector<std::optional<double>>>& columns, double user_x,
                           double user_y, std::string_view x_label, std::string_view y_label, std::string_view title,
                           bool log_x) {
  // 1. The values present.
  std::vector<double> present;
  for (size_t i = 0; i < columns.size() && i < xs.size(); ++i)
    for (size_t j = 0; j < columns[i].size() && j < ys.size(); ++j)
      if (columns[i][j]) present.push_back(*columns[i][j]);
  if (present.empty() || xs.size() < 2 || ys.size() < 2) return {};

  // 2. The shading range; a faint end within rounding of zero is zero.
  double vmin = NAN, vmax = NAN;
  for (double v : present) {
    if (std::isnan(v)) continue;
    vmin = std::isnan(vmin) ? v : std::min(vmin, v);
    vmax = std::isnan(vmax) ? v : std::max(vmax, v);
  }
  if (std::fabs(vmin) < std::fabs(vmax) * 1e-12) vmin = 0;

  // 3.-4. The axes.
  double x_lo = xs.front(), x_hi = xs.back();
  if (log_x) {
    if (!(x_lo > 0)) x_lo = x_hi / 10;
    if (!(x_lo < x_hi)) x_hi = x_lo * 10;
  } else {
    field_range(x_lo, x_hi);
  }
  double y_lo = ys.front(), y_hi = ys.back();
  field_range(y_lo, y_hi);
  const AxisScale y_axis = y_axis_scale(y_lo, y_hi);
  const double plot_left = plot_left_edge(y_axis, y_label);
  const AxisScale x_axis = x_axis_scale(x_lo, x_hi, log_x, plot_left);

  // 5. The cells, overlapping by 0.6 pixel so no hairline shows between them.
  // On a log axis the cells run between the axis's own ends, which replace a
  // first position that has no logarithm.
  std::vector<double> positions = xs;
  if (log_x) {
    positions.front() = x_lo;
    positions.back() = x_hi;
  }
  std::string out;
  for (size_t i = 0; i < columns.size() && i < xs.size(); ++i) {
    const auto [x_lower, x_upper] = field_edges(positions, i, log_x);
    const double left = axis_pixel(x_axis, x_lower);
    const double right = axis_pixel(x_axis, x_upper);
    for (size_t j = 0; j < columns[i].size() && j < ys.size(); ++j) {
      if (!columns[i][j]) continue;
      const double v = *columns[i][j];
      const auto [y_lower, y_upper] = field_edges(ys, j, false);
      const double top = axis_pixel(y_axis, y_upper);
      const double bottom = axis_pixel(y_axis, y_lower);
      const double opacity = vmin < vmax ? 0.08 + 0.82 * (v - vmin) / (vmax - vmin) : 0.5;
      out += fmt::format(
          "<rect class=\"vqp-hp\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill-opacity=\"{}\"/>", f1(left),
          f1(top), f1(right - left + 0.6), f1(bottom - top + 0.6), svg_fixed2(opacity));
    }
  }

  // 6. Axes over the cells.
  draw_axes(out, x_axis, y_axis, x_label, y_label, title, plot_left);

  // 7. The user's point, only inside the field: a ring off it would mark
  // nothing the reader can see.
  const double ux = axis_pixel(x_axis, user_x);
  const double uy = axis_pixel(y_axis, user_y);
  const bool ringed = std::isfinite(ux) && std::isfinite(uy) && ux >= plot_left - 1 && ux <= 505 && uy >= 43 && uy <= 279;
  if (ringed)
    out += fmt::format(
        "<circle class=\"vqp-k\" cx=\"{0}\" cy=\"{1}\" r=\"8\"/><circle class=\"vqp-m\" cx=\"{0}\" cy=\"{1}\" "
        "r=\"4\"/>",
        f1(ux), f1(uy));

  // 8. The shading legend. One document serves both themes, and the dark
  // theme draws a full cell brighter than an empty one where the light theme
  // draws it darker: the words name how strongly a cell is shaded, which is
  // true in both.
  // It stands at the top right, unless the ring of a point on the plot's
  // top edge would cover it there: then at the end of the title's line, or
  // else ending left of the ring, or starting right of it, or on the x
  // label's line: ending where the plot ends, starting at the figure's left
  // edge or ending at its right edge, the first of them that is clear.
  const std::string legend = fmt::format("faint {} to strong {}", sig_text(vmin, 4), sig_text(vmax, 4));
  double legend_x = kPlotRight, legend_y = 37;
  std::string_view anchor = "end";
  if (ringed) {
    const MarkDisc ring{ux, uy, 8};
    const std::vector<TextExtent> axes = axes_text_extents(x_axis, y_axis, x_label, y_label, title, plot_left);
    auto clear = [&](double x, double y, std::string_view a) {
      const TextExtent box = text_extent(legend, "vqp-lt", x, y, a);
      return box.left >= 4 && box.right <= 516 && mark_gap(ring, box) > 0 && !meets_any(box, axes);
    };
    const double left_of = std::round((ux - 12) * 10) / 10, right_of = std::round((ux + 12) * 10) / 10;
    if (!clear(legend_x, legend_y, anchor)) {
      if (clear(kPlotRight, 20, "end")) {
        legend_y = 20;
      } else if (clear(left_of, 37, "end")) {
        legend_x = left_of;
      } else if (clear(right_of, 37, "start")) {
        legend_x = right_of;
        anchor = "start";
      } else if (clear(kPlotRight, 326, "end")) {
        legend_y = 326;
      } else if (clear(4, 326, "start")) {
        legend_x = 4;
        legend_y = 326;
        anchor = "start";
      } else if (clear(516, 326, "end")) {
        legend_x = 516;
        legend_y = 326;
      }
    }
  }
  out += fmt::format("<text class=\"vqp-lt\" x=\"{}\" y=\"{}\" text-anchor=\"{}\">{}</text>", svg_plain(legend_x),
                     svg_plain(legend_y), anchor, escape_svg_text(legend));
  return out;
}

std::pair<std::string, double> stack_panels(std::string_view top, std::string_view bottom) {
  std::string body;
  const std::string_view panels[] = {top, bottom};
  for (size_t k = 0; k < 2; ++k) {
    std::string panel(panels[k]);
    replace_all(panel, "CLIPID", fmt::format("CLIPID{}", k));
    body += fmt::format("<g transform=\"translate(0,{})\">{}</g>", k == 0 ? 0 : 340, panel);
  }
  return {std::move(body), 680};
}

std::string matrix_cells_panel(const std::vector<std::vector<double>>& rows,
                               const std::vector<std::string>& row_labels,
                               const std::vector<std::string>& column_labels, std::string_view title) {
  if (rows.empty() || rows.front().empty()) return {};
  std::string cells = heat_cells(rows, row_labels, column_labels, title);
  // The empty cells' frames go: a matrix panel shows only the values.
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t at = cells.find("<rect class=\"vqp-f\"", pos);
    if (at == std::string::npos) break;
    const size_t end = cells.find("/>", at);
    out.append(cells, pos, at - pos);
    if (end == std::string::npos) {
      pos = cells.size();
      break;
    }
    pos = end + 2;
  }
  out.append(cells, pos, std::string::npos);
  return out;
}

}  // namespace vq
