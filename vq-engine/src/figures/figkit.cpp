// The plot kit: axes, ticks, marks and the finished plot body.
#include "figures/figkit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <limits>

#include "base/saturate.h"
#include "base/unicode.h"
#include "figures/records.h"
#include "figures/text_extent.h"

namespace vq {

namespace {

// A mark more than this many pixels away is as good as a pole: it breaks the
// curve instead of drawing a line across the plot.
constexpr double kFarPixels = 100000;

// Tick label positions.
constexpr size_t kXLabelChars = 62;
constexpr size_t kYLabelChars = 34;
constexpr size_t kMarkerLabelChars = 34;
constexpr size_t kLegendLabelChars = 24;
constexpr size_t kLegendEntries = 4;
constexpr size_t kMaxLinearTicks = 12;

// Text stays this far inside the figure's side edges.
constexpr double kEdgeMargin = 4;
// The room of one line across the figure, and of the title from its start.
constexpr double kFigureWidth = 520;
constexpr double kTitleLeft = 96;
// Tick labels along the x axis keep this much space between them, and half
// of it from the figure's edges (their advance widths hold the glyphs' own
// side bearings).
constexpr double kTickGap = 6;
constexpr double kTickEdgeMargin = 2;
// The y axis label turns about (16, 161) and reaches no nearer the top or
// the bottom than the margin.
constexpr double kYLabelCentre = 161;

std::string f1(double x) { return svg_fixed1(x); }

// Where a linear range is widened when it is empty, inverted or not finite.
void widen_degenerate(double& lo, double& hi) {
  if (lo >= hi || !std::isfinite(hi - lo)) {
    const double g = lo == 0 ? 1.0 : 0.1 * std::fabs(lo);
    lo -= g;
    hi += g;
  }
}

// A decimal exponent as a 32-bit count, saturating, NaN as 0.
int64_t saturated_exponent(double e) {
  return std::clamp<int64_t>(saturating_trunc_i64(e), std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max());
}

std::vector<double> log_ticks(const AxisScale& axis) {
  // Exponents and their count in 64 bits: an infinite end saturates to the
  // 32-bit range and the count must not overflow with it.
  const int64_t e_lo = saturated_exponent(std::ceil(std::log10(axis.lo)));
  const int64_t e_hi = saturated_exponent(std::floor(std::log10(axis.hi)));
  if (e_hi < e_lo) return {axis.lo * std::sqrt(axis.hi / axis.lo)};
  const int64_t n = std::max<int64_t>(e_hi - e_lo + 1, 1);
  const int64_t k = std::max<int64_t>(static_cast<int64_t>(std::ceil(static_cast<double>(n) / 6.0)), 1);
  std::vector<double> ticks;
  for (int64_t e = e_lo; e <= e_hi && ticks.size() < 6; e += k) ticks.push_back(std::pow(10.0, static_cast<double>(e)));
  return ticks;
}

std::vector<double> linear_ticks(const AxisScale& axis) {
  const double span = axis.hi - axis.lo;
  if (!(std::isfinite(span) && span > 0)) return {axis.lo};
  const double raw = span / 5;
  const double m = std::pow(10.0, std::floor(std::log10(raw)));
  const double r = raw / m;
  const double factor = r < 1.5 ? 1 : r < 3 ? 2 : r < 7 ? 5 : 10;
  const double step = factor * m;
  double v = std::ceil(axis.lo / step) * step;
  const double eps = 1e-9 * step;
  const double end = axis.hi + eps;
  std::vector<double> ticks;
  // Each tick is the previous one plus the step, so a tick near zero comes
  // out as a tiny remainder and is written as 0. Where the range is so
  // narrow beside its values that adding the step no longer moves a tick,
  // the ticks end: two grid lines at one value would carry one label twice.
  while (v <= end && ticks.size() < kMaxLinearTicks) {
    const double tick = std::fabs(v) < eps ? 0.0 : v;
    if (!ticks.empty() && !(tick > ticks.back())) break;
    ticks.push_back(tick);
    v = v + step;
  }
  return ticks;
}

// The labels of one axis's ticks: 4 significant digits, or the fewest above
// that which tell every tick apart (the ticks of nearly flat data differ
// only in later digits). Distinct doubles differ within 17 digits.
std::vector<std::string> tick_texts(const std::vector<double>& ticks) {
  std::vector<std::string> texts;
  for (int digits = 4; digits <= 17; ++digits) {
    texts.clear();
    for (double v : ticks) texts.push_back(sig_text(v, digits));
    std::vector<std::string> sorted = texts;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) break;
  }
  return texts;
}

double inverse_pixel(const AxisScale& axis, double px) {
  const double t = (px - axis.px_from) / (axis.px_to - axis.px_from);
  if (axis.log) {
    const double a = std::log10(axis.lo);
    const double b = std::log10(axis.hi);
    return std::pow(10.0, a + t * (b - a));
  }
  return axis.lo + t * (axis.hi - axis.lo);
}

bool drawable_pixel(double px, double py) {
  return std::isfinite(px) && std::isfinite(py) && std::fabs(px) <= kFarPixels && std::fabs(py) <= kFarPixels;
}

// The labels of the x ticks, one a tick: its centre, moved inward where a
// label at the figure's edge would leave it, and its text; where neighbours
// would meet, only every second, third, ... tick (the first kept) has one.
// Grid lines stay at every tick.
struct TickLabel {
  double x = 0;
  std::string text;  // empty: the tick shows no label
};
std::vector<TickLabel> x_tick_labels(const AxisScale& axis, const std::vector<double>& ticks) {
  std::vector<TickLabel> labels;
  std::vector<double> widths;
  std::vector<std::string> texts = tick_texts(ticks);
  for (size_t i = 0; i < ticks.size(); ++i) {
    const double w = class_text_width(texts[i], "vqp-t");
    const double lo = kTickEdgeMargin + w / 2, hi = std::max(lo, kFigureWidth - kTickEdgeMargin - w / 2);
    labels.push_back({std::clamp(axis_pixel(axis, ticks[i]), lo, hi), std::move(texts[i])});
    widths.push_back(w);
  }
  size_t step = 1;
  for (; step < labels.size(); ++step) {
    bool clear = true;
    for (size_t i = step; i < labels.size() && clear; i += step)
      clear = labels[i - step].x + widths[i - step] / 2 + kTickGap <= labels[i].x - widths[i] / 2;
    if (clear) break;
  }
  for (size_t i = 0; i < labels.size(); ++i)
    if (i % step != 0) labels[i].text.clear();
  return labels;
}

}  // namespace

AxisScale x_axis_scale(double lo, double hi, bool log) { return AxisScale{lo, hi, kPlotLeft, kPlotRight, log}; }
AxisScale y_axis_scale(double lo, double hi, bool log) { return AxisScale{lo, hi, kPlotBottom, kPlotTop, log}; }

double axis_pixel(const AxisScale& axis, double v) {
  double t;
  if (axis.log) {
    const double a = std::log10(axis.lo);
    t = (std::log10(v) - a) / (std::log10(axis.hi) - a);
  } else {
    t = (v - axis.lo) / (axis.hi - axis.lo);
  }
  return t * (axis.px_to - axis.px_from) + axis.px_from;
}

std::string_view line_class(uint64_t series_index) {
  static constexpr std::string_view kClasses[] = {"vqp-c", "vqp-c2", "vqp-c3", "vqp-c4"};
  return kClasses[series_index % 4];
}

std::string_view dot_class(uint64_t series_index) {
  static constexpr std::string_view kClasses[] = {"vqp-d", "vqp-d2", "vqp-d3", "vqp-d4"};
  return kClasses[series_index % 4];
}

Plot plot_new(const AxisScale& x, const AxisScale& y, std::string_view x_label, std::string_view y_label,
              std::string_view title) {
  Plot plot;
  plot.x_label = std::string(x_label);
  plot.y_label = std::string(y_label);
  plot.title = std::string(title);
  plot.x_axis = x;
  plot.y_axis = y;
  return plot;
}

Plot plot_with_ranges(double x_lo, double x_hi, double y_lo, double y_hi, std::string_view x_label,
                      std::string_view y_label, std::string_view title) {
  auto padded = [](double& lo, double& hi) {
    widen_degenerate(lo, hi);
    const double p = (hi - lo) * 0.06;
    lo -= p;
    hi += p;
  };
  padded(x_lo, x_hi);
  padded(y_lo, y_hi);
  return plot_new(x_axis_scale(x_lo, x_hi), y_axis_scale(y_lo, y_hi), x_label, y_label, title);
}

Plot plot_fitted(const std::vector<double>& xs, const std::vector<double>& ys, std::string_view x_label,
                 std::string_view y_label, std::string_view title) {
  std::vector<double> fx, fy;
  for (double v : xs)
    if (std::isfinite(v)) fx.push_back(v);
  for (double v : ys)
    if (std::isfinite(v)) fy.push_back(v);
  if (fx.empty() || fy.empty()) {
    fx = {-1, 1};
    fy = {-1, 1};
  }
  const auto [xmin, xmax] = std::minmax_element(fx.begin(), fx.end());
  const auto [ymin, ymax] = std::minmax_element(fy.begin(), fy.end());
  const double x_span = *xmax - *xmin;
  const double y_span = *ymax - *ymin;
  double span = std::isnan(y_span) ? x_span : std::max(x_span, y_span);
  span = std::max(span, 1e-300);
  // Both axes get 2k / 234 data units per pixel.
  const double k = span * 0.58;
  const double half_width = kPlotWidth * k / kPlotHeight;
  const double cx = (*xmax + *xmin) * 0.5;
  const double cy = (*ymax + *ymin) * 0.5;
  double x_lo = cx - half_width, x_hi = cx + half_width;
  double y_lo = cy - k, y_hi = cy + k;
  widen_degenerate(x_lo, x_hi);
  widen_degenerate(y_lo, y_hi);
  return plot_new(x_axis_scale(x_lo, x_hi), y_axis_scale(y_lo, y_hi), x_label, y_label, title);
}

std::pair<double, double> plot_to_px(const Plot& plot, double x, double y) {
  return {axis_pixel(plot.x_axis, x), axis_pixel(plot.y_axis, y)};
}

VisibleRange plot_visible_range(const Plot& plot) {
  return VisibleRange{inverse_pixel(plot.x_axis, kPlotLeft), inverse_pixel(plot.x_axis, kPlotRight),
                      inverse_pixel(plot.y_axis, kPlotBottom), inverse_pixel(plot.y_axis, kPlotTop)};
}

std::vector<double> nice_ticks(const AxisScale& axis) { return axis.log ? log_ticks(axis) : linear_ticks(axis); }

void plot_title(std::string& out, std::string_view title) {
  if (title.empty()) return;
  // A title longer than the line from its start to the figure's edge is cut.
  const std::string shown = fit_text_width(title, class_font("vqp-mt"), kFigureWidth - kEdgeMargin - kTitleLeft,
                                           std::numeric_limits<size_t>::max());
  out += fmt::format("<text class=\"vqp-mt\" x=\"96\" y=\"20\">{}</text>", escape_svg_text(shown));
}

void draw_axes(std::string& out, const std::optional<AxisScale>& x, const std::optional<AxisScale>& y,
               std::string_view x_label, std::string_view y_label, std::string_view title) {
  if (x) {
    const std::vector<double> ticks = nice_ticks(*x);
    const std::vector<TickLabel> labels = x_tick_labels(*x, ticks);
    for (size_t i = 0; i < ticks.size(); ++i) {
      out += fmt::format("<line class=\"vqp-g\" x1=\"{0}\" y1=\"44\" x2=\"{0}\" y2=\"278\"/>", f1(axis_pixel(*x, ticks[i])));
      if (!labels[i].text.empty())
        out += fmt::format("<text class=\"vqp-t\" x=\"{}\" y=\"298\" text-anchor=\"middle\">{}</text>", f1(labels[i].x),
                           escape_svg_text(labels[i].text));
    }
  }
  if (y) {
    const std::vector<double> ticks = nice_ticks(*y);
    const std::vector<std::string> texts = tick_texts(ticks);
    for (size_t i = 0; i < ticks.size(); ++i) {
      const double py = axis_pixel(*y, ticks[i]);
      const std::string p = f1(py);
      out += fmt::format(
          "<line class=\"vqp-g\" x1=\"96\" y1=\"{0}\" x2=\"504\" y2=\"{0}\"/>"
          "<text class=\"vqp-t\" x=\"90\" y=\"{1}\" text-anchor=\"end\">{2}</text>",
          p, f1(py + 5), escape_svg_text(texts[i]));
    }
  }
  out += "<rect class=\"vqp-f\" x=\"96\" y=\"44\" width=\"408\" height=\"234\"/>";
  // Axis labels are cut to what their line holds: the x label centred at 300
  // within the figure's width, the y label centred at 161 within its height.
  if (!x_label.empty())
    out += fmt::format("<text class=\"vqp-l\" x=\"300.0\" y=\"326\" text-anchor=\"middle\">{}</text>",
                       escape_svg_text(fit_text_width(x_label, class_font("vqp-l"),
                                                      2 * (kFigureWidth - kEdgeMargin - 300), kXLabelChars)));
  if (!y_label.empty())
    out += fmt::format(
        "<text class=\"vqp-l\" transform=\"translate(16,161.0) rotate(-90)\" text-anchor=\"middle\">{}</text>",
        escape_svg_text(fit_text_width(y_label, class_font("vqp-l"), 2 * (kYLabelCentre - kEdgeMargin), kYLabelChars)));
  plot_title(out, title);
}

std::string path_data(const Plot& plot, const std::vector<PlotPoint>& points) {
  std::string d;
  bool pen_down = false;
  for (const PlotPoint& p : points) {
    const auto [px, py] = plot_to_px(plot, p.x, p.y);
    if (!drawable_pixel(px, py)) {
      pen_down = false;
      continue;
    }
    d += pen_down ? 'L' : 'M';
    d += f1(px);
    d += ',';
    d += f1(py);
    d += ' ';
    pen_down = true;
  }
  while (!d.empty() && d.back() == ' ') d.pop_back();
  return d;
}

void plot_curve(Plot& plot, const std::vector<PlotPoint>& points, uint64_t series_index) {
  const std::string d = path_data(plot, points);
  if (d.empty()) return;
  plot.plot_layer += fmt::format("<path class=\"{}\" d=\"{}\"/>", line_class(series_index), d);
}

void plot_dashed_curve(Plot& plot, const std::vector<PlotPoint>& points, uint64_t class_index) {
  const std::string d = path_data(plot, points);
  if (d.empty()) return;
  plot.plot_layer +=
      fmt::format("<path class=\"{}\" stroke-dasharray=\"6 4\" d=\"{}\"/>", line_class(class_index), d);
}

void plot_zero_line(Plot& plot) {
  const VisibleRange r = plot_visible_range(plot);
  plot_dashed_curve(plot, {{r.x_left, 0}, {r.x_right, 0}}, 3);
}

void plot_vline(Plot& plot, double x) {
  const VisibleRange r = plot_visible_range(plot);
  plot_dashed_curve(plot, {{x, r.y_bottom}, {x, r.y_top}}, 3);
}

void plot_dot(Plot& plot, double x, double y, uint64_t series_index, double radius) {
  const auto [px, py] = plot_to_px(plot, x, y);
  if (!std::isfinite(px) || !std::isfinite(py)) return;
  plot.plot_layer += fmt::format("<circle class=\"{}\" cx=\"{}\" cy=\"{}\" r=\"{}\"/>", dot_class(series_index),
                                 f1(px), f1(py), f1(radius));
}

void plot_arrow(Plot& plot, double x1, double y1, double x2, double y2, uint64_t series_index) {
  const auto [p1x, p1y] = plot_to_px(plot, x1, y1);
  const auto [p2x, p2y] = plot_to_px(plot, x2, y2);
  const double dx = p2x - p1x;
  const double dy = p2y - p1y;
  const double len = std::sqrt(dx * dx + dy * dy);
  if (!std::isfinite(len) || len <= 0.5) return;
  const double ux = dx / len;
  const double uy = dy / len;
  const double head = std::min(0.5 * len, 8.0);
  const double bx = p2x - head * ux;
  const double by = p2y - head * uy;
  const double nx = -uy;
  const double ny = ux;
  const double w = 0.45 * head;
  plot.plot_layer += fmt::format("<path class=\"{}\" d=\"M{},{} L{},{}\"/>", line_class(series_index), f1(p1x),
                                 f1(p1y), f1(bx), f1(by));
  plot.plot_layer += fmt::format("<path class=\"{}\" d=\"M{},{} L{},{} L{},{} Z\"/>", dot_class(series_index),
                                 f1(p2x), f1(p2y), f1(bx + w * nx), f1(by + w * ny), f1(bx - w * nx),
                                 f1(by - w * ny));
}

void plot_filled_region(Plot& plot, const std::array<PlotPoint, 4>& points) {
  const std::string d = path_data(plot, std::vector<PlotPoint>(points.begin(), points.end()));
  if (d.empty() || d.find(" M") != std::string::npos) return;
  plot.plot_layer += fmt::format("<path class=\"vqp-c2\" d=\"{} Z\"/>", d);
}

void plot_user_marker(Plot& plot, double x, double y, std::string_view label) {
  const auto [px, py] = plot_to_px(plot, x, y);
  if (!std::isfinite(px) || !std::isfinite(py)) return;
  if (px < 95 || px > 505 || py < 43 || py > 279) return;
  plot.overlay_layer += fmt::format(
      "<circle class=\"vqp-k\" cx=\"{0}\" cy=\"{1}\" r=\"8\"/><circle class=\"vqp-m\" cx=\"{0}\" cy=\"{1}\" r=\"4\"/>",
      f1(px), f1(py));
  if (label.empty()) return;
  const std::string text = shorten_text(label, kMarkerLabelChars);
  const double w = class_text_width(text, "vqp-mt");
  const double ty = py - 10 < 56 ? py + 22 : py - 10;
  std::string_view anchor = "start";
  double tx = px + 12;
  if (px + 12 + w > 512) {
    anchor = "end";
    tx = px - 12;
    // A long label near the middle fits on neither side of the point: written
    // to its left it would start off the drawing, so it is centred over the
    // point instead (at most 34 characters, so centred it always fits).
    if (tx - w < 8) {
      anchor = "middle";
      tx = px;
    }
  }
  plot.overlay_layer += fmt::format("<text class=\"vqp-mt\" x=\"{}\" y=\"{}\" text-anchor=\"{}\">{}</text>", f1(tx),
                                    f1(ty), anchor, escape_svg_text(text));
}

void plot_label(Plot& plot, double x, double y, std::string_view anchor, std::string_view cls,
                std::string_view text) {
  if (text.empty()) return;
  const auto [px, py] = plot_to_px(plot, x, y);
  if (!std::isfinite(px) || !std::isfinite(py)) return;
  const double w = class_text_width(text, cls);
  double left = px;
  if (anchor == "middle") left = px - w / 2;
  if (anchor == "end") left = px - w;
  double shift = 0;
  if (left < 4) {
    shift = 4 - left;
  } else if (left + w > 516) {
    shift = 516 - (left + w);
  }
  const double ty = std::clamp(py, 56.0, 334.0);
  plot.overlay_layer += fmt::format("<text class=\"{}\" x=\"{}\" y=\"{}\" text-anchor=\"{}\">{}</text>", cls,
                                    f1(px + shift), f1(ty), anchor, escape_svg_text(text));
}

void plot_push_raw(Plot& plot, std::string_view text) { plot.plot_layer += text; }

void plot_legend_entry(Plot& plot, std::string_view label, uint64_t series_index) {
  plot.legend.push_back(LegendEntry{std::string(label), series_index});
}

std::string plot_finish(const Plot& plot) {
  std::string out;
  draw_axes(out, plot.x_axis, plot.y_axis, plot.x_label, plot.y_label, plot.title);
  out += "<clipPath id=\"CLIPID\"><rect x=\"96\" y=\"44\" width=\"408\" height=\"234\"/></clipPath>"
         "<g clip-path=\"url(#CLIPID)\">";
  out += plot.plot_layer;
  out += "</g>";
  out += plot.overlay_layer;
  // The legend: the last four entries in one row that ends at the plot's
  // right edge and starts no further left than its left edge, each a key of
  // 14 and a gap of 4 before the label and 8 after it; labels are cut, the
  // widest first, where the row would not fit.
  const size_t n = plot.legend.size();
  const size_t shown = std::min(n, kLegendEntries);
  std::vector<std::string> labels;
  for (size_t i = 0; i < shown; ++i) labels.push_back(plot.legend[n - 1 - i].label);
  labels = fit_row_labels(labels, class_font("vqp-lt"), kLegendLabelChars, 26, kPlotRight - kPlotLeft);
  double right = kPlotRight;
  for (size_t i = 0; i < shown; ++i) {
    const LegendEntry& entry = plot.legend[n - 1 - i];
    const double x = right - (class_text_width(labels[i], "vqp-lt") + 26);
    out += fmt::format("<path class=\"{}\" d=\"M{},33 L{},33\"/><text class=\"vqp-lt\" x=\"{}\" y=\"37\">{}</text>",
                       line_class(entry.series_index), f1(x), f1(x + 14), f1(x + 18), escape_svg_text(labels[i]));
    right = x;
  }
  return out;
}

}  // namespace vq
