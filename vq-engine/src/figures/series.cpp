// The series chart, its path builder and the swatch legend.
#include "figures/series.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <optional>

#include "base/unicode.h"
#include "figures/categories.h"
#include "figures/ink.h"
#include "figures/records.h"
#include "figures/shorten.h"
#include "figures/text_extent.h"
#include "figures/theme.h"

namespace vq {

namespace {

constexpr double kPoleJump = 140.4;  // 60 % of the plot height
constexpr size_t kShortSeries = 12;
constexpr size_t kMaxMarkedDots = 64;
constexpr size_t kBandLegendEntries = 4;
constexpr size_t kSwatchEntries = 4;
constexpr double kSeriesDotRadius = 3;
// The first baseline of a legend under the plot's x label.
constexpr double kUnderPlotBaseline = 350;

std::string f1(double x) { return svg_fixed1(x); }

// The widest half of a range a plot can span: with its margins the span
// stays a finite double, so that every value maps to a pixel.
constexpr double kWidestEnd = std::numeric_limits<double>::max() / 4;

// Widens an empty, inverted or non-finite range by a tenth of |lo| (1 at 0).
// A range of finite ends too wide for a double to span keeps a part of it
// 2 kWidestEnd wide: the part within kWidestEnd of zero, or, where the
// request's value `request` lies further out, the part around that value,
// so that its mark stays on the plot; values past it leave the plot at its
// edge.
void widen_degenerate(double& lo, double& hi, double request = 0) {
  if (std::isfinite(lo) && std::isfinite(hi) && lo < hi && !std::isfinite(hi - lo)) {
    const double centre = std::isfinite(request) && std::fabs(request) > kWidestEnd ? request : 0.0;
    lo = std::max(lo, centre - kWidestEnd);
    hi = std::min(hi, lo + 2 * kWidestEnd);
    lo = std::max(lo, hi - 2 * kWidestEnd);
  }
  if (lo >= hi || !std::isfinite(hi - lo)) {
    const double g = lo == 0 ? 1.0 : 0.1 * std::fabs(lo);
    lo -= g;
    hi += g;
  }
}

// Margins of 6% of the span, the ends kept within the doubles.
void add_margins(double& lo, double& hi) {
  constexpr double kLargest = std::numeric_limits<double>::max();
  const double m = 0.06 * (hi - lo);
  lo = std::max(lo - m, -kLargest);
  hi = std::min(hi + m, kLargest);
}

// Which distinct label a band mark has, in order of first appearance.
size_t label_position(const std::vector<std::string>& labels, const std::string& label) {
  for (size_t i = 0; i < labels.size(); ++i)
    if (labels[i] == label) return i;
  return 0;
}

// The distinct labels of the band marks, in order of first appearance.
std::vector<std::string> band_labels(const std::vector<BandMark>& bands) {
  std::vector<std::string> labels;
  for (const BandMark& b : bands)
    if (b.label && std::find(labels.begin(), labels.end(), *b.label) == labels.end()) labels.push_back(*b.label);
  return labels;
}

// The paint of each distinct band label, in order: its category's colour of
// the answer.
std::vector<CategoryPaint> band_paints(const std::vector<std::string>& labels) {
  std::vector<CategoryPaint> paints;
  for (size_t colour : category_colours(labels)) paints.push_back(category_band_paint(colour));
  return paints;
}

void draw_bands(std::string& out, const std::vector<BandMark>& bands, const AxisScale& x) {
  const double plot_left = x.px_from;
  const std::vector<std::string> labels = band_labels(bands);
  const std::vector<CategoryPaint> paints = band_paints(labels);
  size_t i = 0;
  while (i < bands.size()) {
    if (!bands[i].label) {
      ++i;
      continue;
    }
    size_t last = i;
    while (last + 1 < bands.size() && bands[last + 1].label == bands[i].label) ++last;
    const double left_edge = i == 0 ? bands[0].x : (bands[i - 1].x + bands[i].x) / 2;
    const double right_edge = last + 1 < bands.size() ? (bands[last].x + bands[last + 1].x) / 2 : bands[last].x;
    const double left = std::max(axis_pixel(x, left_edge), plot_left);
    const double right = std::min(axis_pixel(x, right_edge), kPlotRight);
    if (left < right) {
      out += fmt::format(R"(<rect{} x="{}" y="44" width="{}" height="234"/>)",
                         paints[label_position(labels, *bands[i].label)].attributes(), f1(left), f1(right - left));
    }
    i = last + 1;
  }
}

// A rectangle of the drawing, for keeping texts apart.
struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool meets(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};

// The box of a text of `width` whose baseline is at y, of a font of `size`
// pixels: DejaVu's ascent and descent.
Box text_box(double left, double width, double y, double size) {
  return {left, y - 0.93 * size, left + width, y + 0.24 * size};
}

// The band legend: the first four distinct labels (each cut to 40 characters
// and to the plot's width), stacked in rows 16 apart with a swatch beside
// each, the last row's text at `last_y`, 8 pixels inside the plot area's
// left edge.
struct BandLegend {
  std::vector<std::string> labels;
  std::vector<CategoryPaint> paints;  // one per label
  double last_y = 270;
  double swatch_x = kPlotLeft + 8;
  // Drawn as a row of swatches above the plot instead, or in rows under its
  // x label.
  bool above = false;
  bool under = false;
  Box box() const {
    double widest = 0;
    for (const std::string& l : labels) widest = std::max(widest, class_text_width(l, "vqp-lt"));
    const double first_y = last_y - 16 * static_cast<double>(labels.size() - 1);
    return {swatch_x, first_y - 13, swatch_x + 16 + widest, last_y + 3};
  }
  // Its backing: four pixels around the swatches and two around the
  // texts' boxes, inside the plot's frame.
  Box backing() const {
    const Box text = box();
    return {swatch_x - 4, text.top - 2, std::min(text.right + 4, kPlotRight - 1), text.bottom + 2};
  }
  // The legend whose backing starts at the corner (left, top).
  void move_to(double left, double top) {
    swatch_x = left + 4;
    last_y = top + 2 + 13 + 16 * static_cast<double>(labels.size() - 1);
  }
};

BandLegend band_legend(const std::vector<BandMark>& bands, double plot_left) {
  BandLegend legend;
  legend.swatch_x = plot_left + 8;
  std::vector<std::string> labels = band_labels(bands);
  legend.paints = band_paints(labels);
  if (labels.size() > kBandLegendEntries) labels.resize(kBandLegendEntries);
  legend.paints.resize(labels.size());
  // A key says what its band answers where the label alone does not.
  for (std::string& label : labels)
    for (const BandMark& b : bands)
      if (b.label == label && !b.key.empty()) {
        label = b.key;
        break;
      }
  for (const std::string& label : labels)
    legend.labels.push_back(fit_text_width(label, class_font("vqp-lt"), kPlotRight - legend.swatch_x - 16, 40));
  legend.labels = keep_labels_apart(labels, std::move(legend.labels), class_font("vqp-lt"));
  return legend;
}

// The legend stands on a backing of the paper, drawn over the bands and the
// lines: a swatch as translucent as its band then shows the band's colour as
// it is on the figure's own background, not mixed with the band under it,
// and no line runs through it.
void draw_band_legend(std::string& out, const BandLegend& legend, std::string_view title, double plot_left) {
  const size_t shown = legend.labels.size();
  if (shown == 0) return;
  if (legend.under) {
    for (size_t k = 0; k < shown; ++k) {
      const double baseline = kUnderPlotBaseline + 16 * static_cast<double>(k);
      out += fmt::format(R"(<rect{} x="{}" y="{}" width="12" height="10"/><text class="vqp-lt" x="{}" y="{}">{}</text>)",
                         legend.paints[k].attributes(), f1(plot_left), f1(baseline - 9), f1(plot_left + 16),
                         f1(baseline), escape_svg_text(legend.labels[k]));
    }
    return;
  }
  if (legend.above) {
    std::vector<SwatchItem> items;
    for (size_t k = 0; k < shown; ++k)
      items.push_back(SwatchItem{legend.labels[k], legend.paints[k].cls, SwatchShape::Square, legend.paints[k].fill});
    legend_swatch(out, items, title, plot_left);
    return;
  }
  // Four pixels around the swatches and two around the texts' boxes, inside
  // the plot's frame. Across, a whole pixel is written whole.
  auto across = [](double x) { return x == std::round(x) ? svg_plain(x) : f1(x); };
  const Box backing = legend.backing();
  out += fmt::format(R"(<rect x="{}" y="{}" width="{}" height="{}" rx="3" fill="{}"/>)", across(backing.left),
                     f1(backing.top), f1(backing.right - backing.left), f1(backing.bottom - backing.top),
                     kFigurePaper);
  for (size_t k = 0; k < shown; ++k) {
    const double text_y = legend.last_y - 16 * static_cast<double>(shown - 1 - k);
    out += fmt::format(R"(<rect{} x="{}" y="{}" width="12" height="10"/><text class="vqp-lt" x="{}" y="{}">{}</text>)",
                       legend.paints[k].attributes(), across(legend.swatch_x), f1(text_y - 9),
                       across(legend.swatch_x + 16), f1(text_y), escape_svg_text(legend.labels[k]));
  }
}

// The dots of each series in pixels: every valid point of a series of at
// most 64 with mark points, else of a series of at most 12; none for a
// longer one, whose points read as its line (dots on its first 64 alone
// would say the others are missing). Points off a log axis or outside the
// plot area have none.
std::vector<std::vector<std::pair<double, double>>> series_dots(const std::vector<PlotSeries>& series, const AxisScale& x,
                                                                const AxisScale& y, bool mark_points) {
  std::vector<std::vector<std::pair<double, double>>> out(series.size());
  for (size_t k = 0; k < series.size(); ++k) {
    const PlotSeries& s = series[k];
    const size_t valid = static_cast<size_t>(std::count_if(s.points.begin(), s.points.end(), [](const SeriesPoint& p) { return p.valid; }));
    if (valid > (mark_points ? kMaxMarkedDots : kShortSeries)) continue;
    for (const SeriesPoint& p : s.points) {
      if (!p.valid || (y.log && p.y <= 0)) continue;
      const double px = axis_pixel(x, p.x), py = axis_pixel(y, p.y);
      const double r = kSeriesDotRadius;
      if (!(px >= std::min(x.px_from, x.px_to) - r && px <= std::max(x.px_from, x.px_to) + r &&
            py >= std::min(y.px_from, y.px_to) - r && py <= std::max(y.px_from, y.px_to) + r))
        continue;
      out[k].push_back({px, py});
    }
  }
  return out;
}

// How near the zero line a request's value other than 0 may be drawn
// before it reads as 0.
constexpr double kSwampedPixels = 0.5;
// A range around a swamped value holds the values within this many times
// it, so that its mark stands at least a sixteenth of the plot from zero.
constexpr double kRequestRangeFactor = 8;
// Values within that reach whose spread is less than this share of their
// size take a range of their own, without zero.
constexpr double kCloseTogether = 0.1;

// Whether a linear y axis draws the request's value, which is not 0, within
// kSwampedPixels of its zero line: the range is so much wider than the
// value that the mark reads as 0.
bool swamps_the_request(const AxisScale& y, const SeriesPoint& user_point) {
  if (!user_point.valid || !std::isfinite(user_point.y) || user_point.y == 0 || y.log) return false;
  if (!(y.lo <= 0 && 0 <= y.hi)) return false;
  return std::fabs(axis_pixel(y, user_point.y) - axis_pixel(y, 0)) < kSwampedPixels;
}

// Whether the series the request's point lies on (the one whose point
// nearest its x comes nearest its value) itself reaches a quarter of the
// axis's span from zero: the request's own curve swamps its value. Where
// only other series do, the value is as near 0 as it looks beside them,
// and a range around it would leave them off the plot.
bool own_series_swamps(const std::vector<PlotSeries>& series, const SeriesPoint& user_point, const AxisScale& y) {
  const PlotSeries* own = nullptr;
  double nearest = INFINITY;
  for (const PlotSeries& s : series) {
    const SeriesPoint* closest = nullptr;
    for (const SeriesPoint& p : s.points)
      if (p.valid && std::isfinite(p.y) &&
          (closest == nullptr || std::fabs(p.x - user_point.x) < std::fabs(closest->x - user_point.x)))
        closest = &p;
    if (closest != nullptr && std::fabs(closest->y - user_point.y) < nearest) {
      nearest = std::fabs(closest->y - user_point.y);
      own = &s;
    }
  }
  if (own == nullptr) return false;
  return std::any_of(own->points.begin(), own->points.end(), [&](const SeriesPoint& p) {
    return p.valid && std::isfinite(p.y) && std::fabs(p.y) >= 0.25 * (y.hi - y.lo);
  });
}

// Whether every series keeps a point within kRequestRangeFactor times the
// request's value: a range around it would leave no series wholly off the
// plot, its key naming nothing drawn.
bool every_series_near_the_request(const std::vector<PlotSeries>& series, const SeriesPoint& user_point) {
  return std::all_of(series.begin(), series.end(), [&](const PlotSeries& s) {
    return std::any_of(s.points.begin(), s.points.end(), [&](const SeriesPoint& p) {
      return p.valid && std::fabs(p.y) <= kRequestRangeFactor * std::fabs(user_point.y);
    });
  });
}

// The y axis for a request's value that a range of the values swamps: for
// values that are all positive, a log axis over them; else a linear one
// from zero over the values within a few times the request's (the others
// leave the plot at its edge). A log axis would leave a value 0 out
// unsaid.
AxisScale request_range(const std::vector<double>& values, const SeriesPoint& user_point, bool linear_y_only,
                        bool counts) {
  const double u = user_point.y;
  const bool all_positive = std::all_of(values.begin(), values.end(), [](double v) { return v > 0; });
  if (all_positive && u > 0 && !linear_y_only) {
    double lo = u, hi = u;
    for (double v : values)
      if (std::isfinite(v)) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    return y_axis_scale(lo / 1.3, std::min(hi * 1.3, std::numeric_limits<double>::max()), true);
  }
  double lo = u, hi = u;
  for (double v : values)
    if (std::fabs(v) <= kRequestRangeFactor * std::fabs(u)) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  // From zero, so that the mark's height from the zero line tells its value;
  // but values that lie close together on one side, far from zero, would
  // stand in a sliver at one end of such a range: the range is theirs.
  if (!(lo * hi > 0 && lo < hi && hi - lo < kCloseTogether * std::min(std::fabs(lo), std::fabs(hi)))) {
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
  }
  widen_degenerate(lo, hi, u);
  add_margins(lo, hi);
  AxisScale y = y_axis_scale(lo, hi, false);
  y.counts = counts;
  return y;
}

// The user's point and where its label goes.
struct MarkerPlace {
  double px = 0, py = 0;
  std::string label;
  std::string anchor;
  double tx = 0, ty = 0;
  double width = 0;
  // The label stands away from the point, tied to it by a leader.
  bool led = false;
  Box label_box() const {
    const double left = anchor == "start" ? tx : anchor == "end" ? tx - width : tx - width / 2;
    return text_box(left, width, ty, 15);
  }
  Box point_box() const { return {px - 6, py - 6, px + 6, py + 6}; }
};

// The label right of the point, else left of it, else centred, above the
// point or below it near the top. Where a line crosses it there, or it lies
// over a dot of the series, it stands at the first spot clear of both of:
// the other side above or below, then right of the point, left of it,
// centred over it and slid to either edge of the plot while it reaches the
// point, above and below, then right or left of the point or over or under
// it in rows 16 pixels apart up to two above and below, within the plot;
// else further out in rows above and below, with a leader to the point.
MarkerPlace marker_place(double px, double py, std::string_view marker_label, double plot_left,
                         const std::vector<InkSegment>& lines, const std::vector<TextExtent>& dots) {
  MarkerPlace m;
  m.px = px;
  m.py = py;
  m.label = shorten_text(marker_label, 40);
  // A label wider than the plot would run across its frame wherever it
  // stood: it is shortened to the plot's width.
  const auto within_plot = [&](std::string_view text) {
    return class_text_width(text, "vqp-mt") <= kPlotRight - plot_left;
  };
  if (!within_plot(m.label)) m.label = shorten_to_fit(m.label, within_plot).value_or(std::string());
  const double w = class_text_width(m.label, "vqp-mt");
  m.width = w;
  const bool start_fits = px + 10 + w <= kPlotRight, end_fits = px - 10 - w >= plot_left;
  const double centred = std::clamp(300.0, plot_left + w / 2, std::max(plot_left + w / 2, kPlotRight - w / 2));
  if (start_fits) {
    m.anchor = "start";
    m.tx = px + 10;
  } else if (end_fits) {
    m.anchor = "end";
    m.tx = px - 10;
  } else {
    m.anchor = "middle";
    m.tx = centred;
  }
  m.ty = py < 74 ? py + 22 : py - 10;
  auto covers = [&](const MarkerPlace& p) {
    const Box b = p.label_box();
    const TextExtent box{b.left, b.top, b.right, b.bottom};
    return box_crossed(box, lines) || meets_any(box, dots);
  };
  if (m.label.empty() || !covers(m)) return m;
  const double other = m.ty == py - 10 ? py + 22 : py - 10;
  std::vector<std::pair<std::string_view, double>> across{{m.anchor, m.tx}};
  if (start_fits) across.emplace_back("start", px + 10);
  if (end_fits) across.emplace_back("end", px - 10);
  across.emplace_back("middle", std::clamp(px, plot_left + w / 2, std::max(plot_left + w / 2, kPlotRight - w / 2)));
  // Over or under the point, slid as far as it goes to either edge of the
  // plot while it still reaches within 10 pixels of the point.
  if (plot_left + w >= px - 10) across.emplace_back("start", plot_left);
  if (kPlotRight - w <= px + 10) across.emplace_back("end", kPlotRight);
  std::vector<MarkerPlace> spots;
  for (const auto& [anchor, tx] : across)
    for (double ty : {m.ty, other}) {
      MarkerPlace p = m;
      p.anchor = std::string(anchor);
      p.tx = tx;
      p.ty = ty;
      spots.push_back(p);
    }
  // Beside the point in rows, nearest first: the text's middle level with
  // the point's, then 16 pixels at a time above and below.
  const double level = py + (0.93 - 0.24) / 2 * 15;
  for (int row : {0, -1, 1, -2, 2})
    for (const auto& [anchor, tx] : {std::pair<std::string_view, double>{"start", px + 10}, {"end", px - 10},
                                    {"middle", px}}) {
      MarkerPlace p = m;
      p.anchor = std::string(anchor);
      p.tx = tx;
      p.ty = level + 16.0 * row;
      if (anchor == "middle" && p.label_box().meets(p.point_box())) continue;
      spots.push_back(p);
    }
  auto within = [&](const MarkerPlace& p) {
    const Box b = p.label_box();
    return b.top >= kPlotTop && b.bottom <= kPlotBottom && b.left >= plot_left && b.right <= kPlotRight &&
           !b.meets(p.point_box());
  };
  for (const MarkerPlace& p : spots)
    if (within(p) && !covers(p)) return p;
  // Nowhere beside the point is clear: further out, in rows above and below
  // it, where the label covers no line and no dot, tied to the point by a
  // leader that crosses none of the dots.
  for (const LabelSpot& spot : outward_spots(px, py, 10, kPlotBottom)) {
    MarkerPlace p = m;
    p.anchor = std::string(spot.anchor);
    p.tx = spot.x;
    p.ty = spot.y;
    p.led = true;
    if (!within(p) || covers(p)) continue;
    const Box b = p.label_box();
    const std::optional<InkSegment> leader = leader_piece(px, py, 6, TextExtent{b.left, b.top, b.right, b.bottom}, 12);
    if (leader && std::any_of(dots.begin(), dots.end(), [&](const TextExtent& d) {
          return segment_meets_box(*leader, d);
        }))
      continue;
    return p;
  }
  return m;
}

}  // namespace

std::string bar_class(size_t k) {
  static constexpr std::string_view kClasses[] = {"vqp-b", "vqp-b2", "vqp-b3", "vqp-b4"};
  return std::string(kClasses[k % 4]);
}

namespace {

// The points of a series that lie on both axes, each with whether a line
// joins it to the one before.
struct JoinedPoints {
  std::vector<PlotPoint> on_axes;
  std::vector<bool> joined;
};

JoinedPoints joined_points(const std::vector<SeriesPoint>& points, const AxisScale& x, const AxisScale& y,
                           bool at_poles) {
  std::vector<PlotPoint> on_axes;
  std::vector<bool> joined;
  bool lifted = true;
  for (const SeriesPoint& p : points) {
    if (!p.valid || !on_axis(x, p.x) || !on_axis(y, p.y)) {
      lifted = true;
      continue;
    }
    // A line never joins across a sign change with a jump, as at a pole.
    // The jump is measured in the axis's units, where a value far off the
    // plot still has a size.
    const bool pole = at_poles && !on_axes.empty() && on_axes.back().y * p.y < 0 &&
                      std::fabs(static_cast<long double>(p.y) - on_axes.back().y) *
                              std::fabs((y.px_to - y.px_from) / (static_cast<long double>(y.hi) - y.lo)) >
                          kPoleJump;
    joined.push_back(!lifted && !pole);
    on_axes.push_back({p.x, p.y});
    lifted = false;
  }
  return {std::move(on_axes), std::move(joined)};
}

}  // namespace

std::string series_path_data(const std::vector<SeriesPoint>& points, const AxisScale& x, const AxisScale& y,
                             bool at_poles) {
  const JoinedPoints p = joined_points(points, x, y, at_poles);
  // Cut at the plot's edge, so that a value far off the plot draws its line
  // to the edge and no further.
  return pieces_path_data(clip_to_plot(x, y, std::min(x.px_from, x.px_to), p.on_axes, p.joined));
}

size_t points_shown_nowhere(const std::vector<SeriesPoint>& points, const AxisScale& x, const AxisScale& y,
                            bool at_poles) {
  const JoinedPoints p = joined_points(points, x, y, at_poles);
  const double left = std::min(x.px_from, x.px_to), right = std::max(x.px_from, x.px_to);
  const double top = std::min(y.px_from, y.px_to), bottom = std::max(y.px_from, y.px_to);
  size_t nowhere = 0;
  for (size_t i = 0; i < p.on_axes.size(); ++i) {
    const double px = axis_pixel(x, p.on_axes[i].x), py = axis_pixel(y, p.on_axes[i].y);
    const bool inside = px >= left - 0.05 && px <= right + 0.05 && py >= top - 0.05 && py <= bottom + 0.05;
    const bool lined = p.joined[i] || (i + 1 < p.on_axes.size() && p.joined[i + 1]);
    nowhere += !inside && !lined;
  }
  return nowhere;
}

namespace {

// The key of a legend entry whose text's baseline is at y, from x: a square
// of 12 by 10, a line of 12 or a dot centred there, in the item's own paint.
// A square's top is written as `top` gives it (the two legend layouts write
// it differently).
std::string swatch_key(const SwatchItem& item, double x, double baseline, std::string (*top)(double)) {
  const std::string cls = item.cls.empty() ? std::string() : fmt::format(" class=\"{}\"", item.cls);
  switch (item.shape) {
    case SwatchShape::Line:
      return fmt::format(R"(<path{}{} d="M{},{} L{},{}"/>)", cls,
                         item.dash.empty() ? std::string() : fmt::format(" stroke-dasharray=\"{}\"", item.dash), f1(x),
                         f1(baseline - 4), f1(x + 12), f1(baseline - 4));
    case SwatchShape::Dot:
      return fmt::format(R"(<circle{} cx="{}" cy="{}" r="4"/>)", cls, f1(x + 6), f1(baseline - 4));
    case SwatchShape::Square:
      break;
  }
  const std::string fill = item.fill.empty() ? std::string() : fmt::format(" fill=\"{}\"", item.fill);
  return fmt::format(R"(<rect{}{} x="{}" y="{}" width="12" height="10"/>)", cls, fill, f1(x), top(baseline - 9));
}

}  // namespace

void legend_swatch(std::string& out, const std::vector<SwatchItem>& items, std::string_view title, double left,
                   const std::vector<MarkDisc>& marks) {
  // The last four labelled items, newest first: a swatch of 12, a gap of 4
  // before the label and 6 after it.
  std::vector<const SwatchItem*> shown;
  for (size_t i = items.size(); i-- > 0 && shown.size() < kSwatchEntries;)
    if (!items[i].label.empty()) shown.push_back(&items[i]);
  std::vector<std::string> labels, cut;
  std::vector<double> widths;
  for (const SwatchItem* item : shown) {
    labels.push_back(item->label);
    cut.push_back(shorten_text(item->label, kLegendLabelChars));
  }
  cut = keep_labels_apart(labels, std::move(cut), class_font("vqp-lt"));
  for (const std::string& label : cut) widths.push_back(class_text_width(label, "vqp-lt") + 22);
  if (const std::optional<std::vector<LegendSpot>> rows = legend_rows(widths, title, marks)) {
    for (size_t i = 0; i < shown.size(); ++i) {
      const LegendSpot& at = (*rows)[i];
      out += fmt::format(R"({}<text class="vqp-lt" x="{}" y="{}">{}</text>)",
                         swatch_key(*shown[i], at.x, at.baseline, svg_plain), f1(at.x + 16), svg_plain(at.baseline),
                         escape_svg_text(cut[i]));
    }
    return;
  }
  // Stacked in a corner, the oldest on top, on a backing of the paper.
  double widest = 0;
  for (const std::string& label : cut) widest = std::max(widest, class_text_width(label, "vqp-lt"));
  const size_t n = shown.size();
  const double width = 8 + 16 + widest, height = 8 + 16 * static_cast<double>(n) - 2;
  const TextExtent box = clearest_corner(width, height, left, drawn_texts(out), drawn_dots(out), drawn_lines(out));
  out += fmt::format(R"(<rect x="{}" y="{}" width="{}" height="{}" rx="3" fill="{}"/>)", f1(box.left), f1(box.top),
                     f1(width), f1(height), kFigurePaper);
  for (size_t k = 0; k < n; ++k) {
    const double baseline = box.top + 15 + 16 * static_cast<double>(k);
    out += fmt::format(R"({}<text class="vqp-lt" x="{}" y="{}">{}</text>)",
                       swatch_key(*shown[n - 1 - k], box.left + 4, baseline, f1), f1(box.left + 20), f1(baseline),
                       escape_svg_text(cut[n - 1 - k]));
  }
}

std::string output_item_label(const OutputItemRef& item) {
  return item.index ? fmt::format("{}[{}]", item.name, *item.index + 1) : item.name;
}

std::string series_figure(const std::vector<PlotSeries>& series, const std::vector<BandMark>& bands, double x_lo,
                          double x_hi, std::string_view x_label, std::string_view y_label,
                          const SeriesPoint& user_point, std::string_view marker_label, std::string_view title,
                          bool mark_points, bool log_x_allowed, bool linear_y_only, const SeriesAxis& axis,
                          double* height, std::vector<size_t>* nowhere, AxisScale* drawn_y) {
  // 1. The y values.
  std::vector<double> ys;
  for (const PlotSeries& s : series)
    for (const SeriesPoint& p : s.points)
      if (p.valid) ys.push_back(p.y);
  if (user_point.valid) ys.push_back(user_point.y);

  // 2. The x range.
  const bool log_x = log_x_allowed && 0 < x_lo && x_lo < x_hi;
  double xlo = x_lo, xhi = x_hi;
  if (log_x) {
    if (mark_points) {
      xlo /= 1.3;
      xhi *= 1.3;
    }
  } else {
    widen_degenerate(xlo, xhi);
    if (x_lo == x_hi || mark_points) add_margins(xlo, xhi);
  }

  // 3. The y axis.
  std::optional<AxisScale> y;
  if (!ys.empty()) {
    std::vector<double> finite;
    for (double v : ys)
      if (!std::isnan(v)) finite.push_back(v);
    double lo = finite.empty() ? 0 : *std::min_element(finite.begin(), finite.end());
    double hi = finite.empty() ? 0 : *std::max_element(finite.begin(), finite.end());
    if (hi / lo > 1000 && lo > 0 && !linear_y_only) {
      // Past 1.38e308 the end of the axis would be infinite and every point
      // would sit at its bottom.
      y = y_axis_scale(lo / 1.3, std::min(hi * 1.3, std::numeric_limits<double>::max()), true);
    } else {
      const size_t n = finite.size();
      if (n >= 10) {
        std::sort(finite.begin(), finite.end());
        const double q10 = finite[n / 10];
        const double q90 = finite[9 * n / 10];
        if (q10 < q90 && 8 * (q90 - q10) < hi - lo) {
          lo = std::max(lo, q10 - (q90 - q10));
          hi = std::min(hi, q90 + (q90 - q10));
          if (user_point.valid) {
            lo = std::min(lo, user_point.y);
            hi = std::max(hi, user_point.y);
          }
          // A series wholly outside the trimmed range would draw nothing
          // while the legend names it: the range reaches its nearest point.
          for (const PlotSeries& one : series) {
            std::optional<double> nearest;
            for (const SeriesPoint& p : one.points) {
              if (!p.valid || !std::isfinite(p.y)) continue;
              if (p.y >= lo && p.y <= hi) {
                nearest.reset();
                break;
              }
              const double gap = p.y < lo ? lo - p.y : p.y - hi;
              if (!nearest || gap < (*nearest < lo ? lo - *nearest : *nearest - hi)) nearest = p.y;
            }
            if (nearest) {
              lo = std::min(lo, *nearest);
              hi = std::max(hi, *nearest);
            }
          }
        }
      }
      widen_degenerate(lo, hi, user_point.valid ? user_point.y : 0.0);
      add_margins(lo, hi);
      y = y_axis_scale(lo, hi, false);
      y->counts = axis.y_counts;
      if (swamps_the_request(*y, user_point) && own_series_swamps(series, user_point, *y) &&
          every_series_near_the_request(series, user_point))
        y = request_range(finite, user_point, linear_y_only, axis.y_counts);
    }
  }

  if (drawn_y != nullptr && y) *drawn_y = *y;

  // The x axis across the plot area beside the y tick labels.
  const double plot_left = plot_left_edge(y, y_label);
  AxisScale x = x_axis_scale(xlo, xhi, log_x, plot_left);
  x.counts = axis.x_counts;

  // The series' lines, and the user's point and its label, placed now clear
  // of those lines where it can be, so that the band legend can keep clear
  // of them.
  std::vector<std::string> paths;
  std::string drawn;
  if (y)
    for (const PlotSeries& s : series) {
      paths.push_back(series_path_data(s.points, x, *y, !axis.profiles && !axis.x_counts));
      drawn += fmt::format(R"(<path d="{}"/>)", paths.back());
      if (nowhere != nullptr) nowhere->push_back(points_shown_nowhere(s.points, x, *y, !axis.profiles && !axis.x_counts));
    }
  std::optional<MarkerPlace> marker;
  if (y && user_point.valid && (!y->log || user_point.y > 0)) {
    const double px = axis_pixel(x, user_point.x), py = axis_pixel(*y, user_point.y);
    std::vector<TextExtent> series_dot_boxes;
    for (const std::vector<std::pair<double, double>>& one : series_dots(series, x, *y, mark_points))
      for (const auto& [dx, dy] : one)
        if (std::hypot(dx - px, dy - py) > 0.5)
          series_dot_boxes.push_back(
              {dx - kSeriesDotRadius, dy - kSeriesDotRadius, dx + kSeriesDotRadius, dy + kSeriesDotRadius});
    // Only on the plot: a value past the widest range a plot can span has
    // no place on it.
    if (px >= plot_left - 1 && px <= kPlotRight + 1 && py >= kPlotTop - 1 && py <= kPlotBottom + 1)
      marker = marker_place(px, py, marker_label, plot_left, drawn_lines(drawn), series_dot_boxes);
  }

  // 4. Bands under everything else. Their legend stands at the bottom left of
  // the plot, or else at the top left, where it covers nothing drawn (the
  // lines, their dots, the user's point and its label); else in the first
  // corner of the plot where it covers nothing, as clearest_corner tries
  // them; else, without a legend of the series above the plot, in a row of
  // swatches there where it fits; else at the bottom left, or at the top
  // left where the user's point or its label would lie under it there;
  // where they would there too, it stays at the bottom and the label moves
  // right of it.
  std::string out;
  BandLegend legend;
  if (!bands.empty()) {
    draw_bands(out, bands, x);
    legend = band_legend(bands, plot_left);
    if (!legend.labels.empty() && y) {
      const std::vector<InkSegment> lines = drawn_lines(drawn);
      std::vector<TextExtent> dots, texts;
      for (const std::vector<std::pair<double, double>>& one : series_dots(series, x, *y, mark_points))
        for (const auto& [dx, dy] : one)
          dots.push_back({dx - kSeriesDotRadius, dy - kSeriesDotRadius, dx + kSeriesDotRadius, dy + kSeriesDotRadius});
      if (marker) {
        const Box point = marker->point_box(), label = marker->label_box();
        dots.push_back({point.left, point.top, point.right, point.bottom});
        if (!marker->label.empty()) texts.push_back({label.left, label.top, label.right, label.bottom});
      }
      // What lies under a legend: the user's point and its label under its
      // texts, the lines and dots under its backing (a line along its edge
      // aside).
      auto covers = [&](const BandLegend& l) {
        const Box text = l.box(), backing = l.backing();
        const TextExtent words{text.left, text.top, text.right, text.bottom};
        const TextExtent inner{backing.left + 0.5, backing.top + 0.5, backing.right - 0.5, backing.bottom - 0.5};
        return meets_any(words, texts) || (marker && text.meets(marker->point_box())) || meets_any(inner, dots) ||
               std::any_of(lines.begin(), lines.end(), [&](const InkSegment& s) { return segment_meets_box(s, inner); });
      };
      BandLegend top = legend;
      top.last_y = 60 + 16 * static_cast<double>(legend.labels.size() - 1);
      if (!covers(legend) || !covers(top)) {
        if (covers(legend)) legend = top;
      } else {
        const Box backing = legend.backing();
        const TextExtent corner = clearest_corner(backing.right - backing.left, backing.bottom - backing.top, plot_left,
                                                  texts, dots, lines);
        std::vector<double> widths;
        for (size_t i = legend.labels.size(); i-- > 0;)
          widths.push_back(class_text_width(shorten_text(legend.labels[i], kLegendLabelChars), "vqp-lt") + 22);
        BandLegend moved = legend;
        moved.move_to(corner.left, corner.top);
        if (!covers(moved)) {
          legend = moved;
        } else if (series.size() < 2 && legend_rows(widths, title)) {
          legend.above = true;
        } else if (height != nullptr) {
          // Wherever it stood in the plot it would hide some of the data.
          legend.under = true;
          *height = kUnderPlotBaseline + 16 * static_cast<double>(legend.labels.size() - 1) + 8;
        } else if (marker) {
          auto clear_of = [&](const BandLegend& l) {
            return !l.box().meets(marker->label_box()) && !l.box().meets(marker->point_box());
          };
          if (!clear_of(legend)) {
            if (clear_of(top)) {
              legend = top;
            } else if (legend.box().meets(marker->label_box())) {
              marker->anchor = "start";
              marker->tx = legend.box().right + 8;
            }
          }
        }
      }
    }
  }

  // 5. Axes.
  draw_axes(out, x, y, x_label, y_label, title, plot_left);
  if (!y) {
    draw_band_legend(out, legend, title, plot_left);
    return out;
  }

  // 7. The series inside the plot clip.
  out += plot_clip_open(plot_left);
  const std::vector<std::vector<std::pair<double, double>>> dots = series_dots(series, x, *y, mark_points);
  for (size_t k = 0; k < series.size(); ++k) {
    const std::string& d = paths[k];
    if (!d.empty()) out += fmt::format(R"(<path class="{}" d="{}"/>)", line_class(k), d);
    for (const auto& [px, py] : dots[k])
      out += fmt::format(R"(<circle class="{}" cx="{}" cy="{}" r="3"/>)", dot_class(k), f1(px), f1(py));
  }
  out += "</g>";
  draw_band_legend(out, legend, title, plot_left);

  // 8. The series legend.
  if (series.size() >= 2) {
    std::vector<SwatchItem> items;
    for (size_t k = 0; k < series.size(); ++k)
      items.push_back(SwatchItem{series[k].name, std::string(line_class(k)), SwatchShape::Line});
    // The user's point, drawn with its outline over the legend, may stand
    // at the plot's top edge.
    std::vector<MarkDisc> marks;
    if (marker) marks.push_back({marker->px, marker->py, 7});
    legend_swatch(out, items, title, plot_left, marks);
  }

  // 9. The user's point with its label (and the leader to a label further
  // out).
  if (marker) {
    const Box b = marker->label_box();
    const std::string leader =
        marker->led ? leader_line(marker->px, marker->py, 6, TextExtent{b.left, b.top, b.right, b.bottom}, 12) : "";
    out += fmt::format(R"(<circle class="vqp-m" cx="{}" cy="{}" r="6"/>{}<text class="vqp-mt" x="{}" y="{}" text-anchor="{}"{}>{}</text>)",
                       f1(marker->px), f1(marker->py), leader, f1(marker->tx), f1(marker->ty), marker->anchor,
                       label_halo(), escape_svg_text(marker->label));
  }
  return out;
}

}  // namespace vq
