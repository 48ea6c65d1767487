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
// How far the request's label keeps from the plot's frame.
constexpr double kLabelFrameGap = 3;

std::string f1(double x) { return svg_fixed1(x); }

// The widest half of a range a plot can span: with its margins the span
// stays a finite double, so that every value maps to a pixel.
constexpr double kWidestEnd = std::numeric_limits<double>::max() / 4;

// A range narrower than this share of its ends' size spans only the
// rounding of one value (the answers carry twelve significant digits): its
// ticks would read the rounding as a change, and the values are drawn level
// at that value instead.
constexpr double kRoundingShare = 1e-9;

// Widens an empty, inverted or non-finite range, or one within the rounding
// of its values, by a tenth of |lo| (1 at 0).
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
  if (lo >= hi || !std::isfinite(hi - lo) || hi - lo < kRoundingShare * std::max(std::fabs(lo), std::fabs(hi))) {
    const bool within = std::isfinite(lo) && std::isfinite(hi);
    const double g = lo == 0 ? 1.0 : 0.1 * std::fabs(lo);
    lo -= g;
    hi += g;
    // Values near the top of the doubles widen to its ends, not past them.
    if (within) {
      lo = std::max(lo, -std::numeric_limits<double>::max());
      hi = std::min(hi, std::numeric_limits<double>::max());
    }
  }
}

// Margins of 6% of the span, the ends kept within the doubles.
void add_margins(double& lo, double& hi) {
  constexpr double kLargest = std::numeric_limits<double>::max();
  const double m = 0.06 * (hi - lo);
  // A span of a few subnormals has a margin that rounds to nothing, which
  // would put its ends on the plot's edges, where lines read as cut: a step
  // of the doubles out instead.
  if (m == 0 && lo < hi) {
    lo = std::nextafter(lo, -kLargest);
    hi = std::nextafter(hi, kLargest);
    return;
  }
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

// The series the request's point lies on: the one whose point nearest its
// x comes nearest its value; none without a finite point.
std::optional<size_t> own_series_index(const std::vector<PlotSeries>& series, const SeriesPoint& user_point) {
  std::optional<size_t> own;
  double nearest = INFINITY;
  for (size_t k = 0; k < series.size(); ++k) {
    const SeriesPoint* closest = nullptr;
    for (const SeriesPoint& p : series[k].points)
      if (p.valid && std::isfinite(p.y) &&
          (closest == nullptr || std::fabs(p.x - user_point.x) < std::fabs(closest->x - user_point.x)))
        closest = &p;
    if (closest != nullptr && std::fabs(closest->y - user_point.y) < nearest) {
      nearest = std::fabs(closest->y - user_point.y);
      own = k;
    }
  }
  return own;
}

// Whether the series the request's point lies on (the one whose point
// nearest its x comes nearest its value) itself reaches a quarter of the
// axis's span from zero: the request's own curve swamps its value. Where
// only other series do, the value is as near 0 as it looks beside them,
// and a range around it would leave them off the plot.
bool own_series_swamps(const std::vector<PlotSeries>& series, const SeriesPoint& user_point, const AxisScale& y) {
  const std::optional<size_t> own = own_series_index(series, user_point);
  if (!own) return false;
  return std::any_of(series[*own].points.begin(), series[*own].points.end(), [&](const SeriesPoint& p) {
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
  // (Signs compared as signs: the product of two values near 1e-200
  // underflows to 0.)
  const bool one_side = (lo > 0 && hi > 0) || (lo < 0 && hi < 0);
  if (!(one_side && lo < hi && hi - lo < kCloseTogether * std::min(std::fabs(lo), std::fabs(hi)))) {
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
  }
  widen_degenerate(lo, hi, u);
  add_margins(lo, hi);
  AxisScale y = y_axis_scale(lo, hi, false);
  y.counts = counts;
  return y;
}

// Whether a value lies inside an axis's range (positive on a log axis).
bool within_range(const AxisScale& y, double v) {
  return std::isfinite(v) && (!y.log || v > 0) && v >= std::min(y.lo, y.hi) && v <= std::max(y.lo, y.hi);
}

// Whether every series keeps at least half of its points with a value
// inside the range: a narrowed range that leaves most of a line off the plot
// hides its shape, which tells more than the mark's height does.
bool keeps_most_points(const std::vector<PlotSeries>& series, const AxisScale& y) {
  return std::all_of(series.begin(), series.end(), [&](const PlotSeries& s) {
    size_t points = 0, inside = 0;
    for (const SeriesPoint& p : s.points) {
      if (!p.valid || std::isnan(p.y)) continue;
      ++points;
      inside += within_range(y, p.y);
    }
    return 2 * inside >= points;
  });
}

// How near the zero line the request's own line may stay all along, beside
// a comparison reaching far from it, before its shape is lost: a 32nd of
// the plot's height, a few pixels.
constexpr double kFlattenedOwnLine = kPlotHeight / 32;

// The y axis of a chart whose request's own line lies flat on the zero line
// beside comparisons: its values and the request's all draw within
// kFlattenedOwnLine pixels of zero while another series reaches a quarter
// of the range from it. The axis then spans zero and the series within
// kRequestRangeFactor times the own line's size, where it stands a 16th of
// the plot or more; `cut` marks the others, which run off the plot. None
// where the own line shows.
std::optional<AxisScale> own_line_range(const std::vector<PlotSeries>& series, const SeriesPoint& user_point,
                                        const AxisScale& y, std::vector<bool>& cut) {
  if (!user_point.valid || !std::isfinite(user_point.y) || y.log || !(y.lo <= 0 && 0 <= y.hi)) return std::nullopt;
  const std::optional<size_t> own = own_series_index(series, user_point);
  if (!own) return std::nullopt;
  auto size_of = [](const PlotSeries& s) {
    double size = 0;
    for (const SeriesPoint& p : s.points)
      if (p.valid && std::isfinite(p.y)) size = std::max(size, std::fabs(p.y));
    return size;
  };
  const double own_size = std::max(size_of(series[*own]), std::fabs(user_point.y));
  if (!(own_size > 0) || !std::isfinite(own_size)) return std::nullopt;
  const double zero = axis_pixel(y, 0);
  if (!(std::fabs(axis_pixel(y, own_size) - zero) < kFlattenedOwnLine)) return std::nullopt;
  const bool reaching = std::any_of(series.begin(), series.end(), [&](const PlotSeries& s) {
    return size_of(s) >= 0.25 * (y.hi - y.lo);
  });
  if (!reaching) return std::nullopt;
  double lo = std::min(user_point.y, 0.0), hi = std::max(user_point.y, 0.0);
  cut.assign(series.size(), false);
  for (size_t k = 0; k < series.size(); ++k) {
    if (size_of(series[k]) > kRequestRangeFactor * own_size) {
      cut[k] = true;
      continue;
    }
    for (const SeriesPoint& p : series[k].points)
      if (p.valid && std::isfinite(p.y)) {
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
      }
  }
  widen_degenerate(lo, hi, user_point.y);
  add_margins(lo, hi);
  AxisScale out = y_axis_scale(lo, hi, false);
  out.counts = y.counts;
  return out;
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

// Whether a line crosses the marker's label or it lies over a dot.
bool marker_covers(const MarkerPlace& p, const std::vector<InkSegment>& lines, const std::vector<TextExtent>& dots) {
  const Box b = p.label_box();
  const TextExtent box{b.left, b.top, b.right, b.bottom};
  return box_crossed(box, lines) || meets_any(box, dots);
}

// Whether a line runs through the marker's label itself, however near it
// passes, or it lies over a dot: where it stands over one, the label says
// less or is left out.
bool marker_over_line(const MarkerPlace& p, const std::vector<InkSegment>& lines,
                      const std::vector<TextExtent>& dots) {
  const Box b = p.label_box();
  const TextExtent box{b.left, b.top, b.right, b.bottom};
  return box_run_through(box, lines) || meets_any(box, dots);
}

// The label right of the point, else left of it, else centred, above the
// point or below it near the top. Where a line crosses it there, or it lies
// over a dot of the series, it stands at the first spot clear of both of:
// the other side above or below, then right of the point, left of it,
// centred over it and slid to either edge of the plot while it reaches the
// point, above and below, then right or left of the point or over or under
// it in rows 16 pixels apart up to two above and below, within the plot;
// else further out in rows above and below, with a leader to the point;
// else at the nearest clear spot within reach of it (led_label_spot), else
// anywhere in the plot, else beside the plot, clear of the `texts` drawn
// there.
MarkerPlace marker_place(double px, double py, std::string_view marker_label, double plot_left,
                         const std::vector<InkSegment>& lines, const std::vector<InkSegment>& data_lines,
                         const std::vector<TextExtent>& dots, const std::vector<TextExtent>& texts) {
  MarkerPlace m;
  m.px = px;
  m.py = py;
  m.label = shorten_text(marker_label, 40);
  // A label wider than the plot would run across its frame wherever it
  // stood: it is shortened to the plot's width.
  const auto within_plot = [&](std::string_view text) {
    return class_text_width(text, "vqp-mt") <= kPlotRight - plot_left - 2 * kLabelFrameGap;
  };
  if (!within_plot(m.label)) m.label = shorten_to_fit(m.label, within_plot).value_or(std::string());
  const double w = class_text_width(m.label, "vqp-mt");
  m.width = w;
  // The label keeps kLabelFrameGap from the frame's sides, where the line
  // would read as its edge.
  const double inner_left = plot_left + kLabelFrameGap, inner_right = kPlotRight - kLabelFrameGap;
  const bool start_fits = px + 10 + w <= inner_right, end_fits = px - 10 - w >= inner_left;
  const double centred = std::clamp(300.0, inner_left + w / 2, std::max(inner_left + w / 2, inner_right - w / 2));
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
  auto covers = [&](const MarkerPlace& p) { return marker_covers(p, lines, dots); };
  if (m.label.empty() || !covers(m)) return m;
  const double other = m.ty == py - 10 ? py + 22 : py - 10;
  std::vector<std::pair<std::string_view, double>> across{{m.anchor, m.tx}};
  if (start_fits) across.emplace_back("start", px + 10);
  if (end_fits) across.emplace_back("end", px - 10);
  across.emplace_back("middle", std::clamp(px, inner_left + w / 2, std::max(inner_left + w / 2, inner_right - w / 2)));
  // Over or under the point, slid as far as it goes to either edge of the
  // plot while it still reaches within 10 pixels of the point.
  if (inner_left + w >= px - 10) across.emplace_back("start", inner_left);
  if (inner_right - w <= px + 10) across.emplace_back("end", inner_right);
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
    return b.top >= kPlotTop + 1 && b.bottom <= kPlotBottom - kLabelFrameGap && b.left >= inner_left &&
           b.right <= inner_right && !b.meets(p.point_box());
  };
  for (const MarkerPlace& p : spots)
    if (within(p) && !covers(p)) return p;
  // Nowhere beside the point is clear: further out, in rows above and below
  // it within a leader's reach, where the label covers no line and no dot,
  // tied to the point by a leader that crosses none of the dots.
  for (const LabelSpot& spot : outward_spots(px, py, 10, kPlotBottom)) {
    MarkerPlace p = m;
    p.anchor = std::string(spot.anchor);
    p.tx = spot.x;
    p.ty = spot.y;
    p.led = true;
    if (!within(p) || covers(p)) continue;
    const Box b = p.label_box();
    // Within a leader's reach of the point, where a reader follows it back.
    const double gx = std::max({b.left - px, 0.0, px - b.right}), gy = std::max({b.top - py, 0.0, py - b.bottom});
    if (std::hypot(gx, gy) > kLeaderReach) continue;
    const std::optional<InkSegment> leader = leader_piece(px, py, 6, TextExtent{b.left, b.top, b.right, b.bottom}, 12);
    if (leader && (std::any_of(dots.begin(), dots.end(), [&](const TextExtent& d) { return segment_meets_box(*leader, d); }) ||
                   leader_crosses(*leader, data_lines)))
      continue;
    return p;
  }
  // Nor in those rows (a label too wide to stand beside the point there):
  // the nearest clear spot within reach of it, a leader away, else anywhere
  // in the plot, else beside it (lines lie all over the plot), so that the
  // label hides no line.
  const MarkDisc own{px, py, 6};
  auto led_to = [&](const LabelSpot& spot) {
    MarkerPlace p = m;
    p.anchor = std::string(spot.anchor);
    p.tx = spot.x;
    p.ty = spot.y;
    p.led = true;
    return p;
  };
  for (const LedReach reach : {LedReach::Near, LedReach::Figure})
    if (const std::optional<LabelSpot> spot =
            led_label_spot(own, m.label, "vqp-mt", plot_left, texts, lines, {}, {own}, dots, data_lines, reach))
      return led_to(*spot);
  // Lines everywhere: where they run the shortest way under the label.
  const Box b = m.label_box();
  const TextExtent current{b.left, b.top, b.right, b.bottom};
  if (const std::optional<LabelSpot> spot =
          least_covering_spot(own, m.label, "vqp-mt", plot_left, texts, lines, {}, {own}, dots, current, data_lines))
    return led_to(*spot);
  return m;
}

}  // namespace

namespace {

// The request's label, naming the band its point stands in ("... (|R| <= 1:
// yes)") where another band is shaded in the request's own green and the
// point's is not, so that the label's green does not read as that band's;
// its value's "at ..." left to the caption (and then its brackets, and then
// its value) where the label would grow past 40 characters; as it is
// otherwise.
std::string banded_label(std::string_view label, const std::vector<BandMark>& bands, double x) {
  if (label.empty() || bands.empty()) return std::string(label);
  const std::vector<std::string> labels = band_labels(bands);
  const std::vector<CategoryPaint> paints = band_paints(labels);
  const std::string green = category_band_paint(1).cls;
  const BandMark* own = nullptr;
  for (const BandMark& b : bands)
    if (own == nullptr || std::fabs(b.x - x) < std::fabs(own->x - x)) own = &b;
  if (own == nullptr || !own->label) return std::string(label);
  const bool other_green = std::any_of(paints.begin(), paints.end(), [&](const CategoryPaint& p) { return p.cls == green; });
  if (!other_green || paints[label_position(labels, *own->label)].cls == green) return std::string(label);
  const std::string band = own->key.empty() ? *own->label : own->key;
  const std::string head(label.substr(0, label.find(" at ")));
  const std::string name(label.substr(0, label.find(" = ")));
  for (const std::string& out : {std::string(label) + " (" + band + ")", head + " (" + band + ")", head + ": " + band,
                                 name + " (" + band + ")"})
    if (utf8_count(out) <= 40) return out;
  return std::string(label);
}

// A count's points as steps: each sample's count runs level half way to the
// next sample (half way in log10 on a log axis), where an upright joins it
// to the next count. A gap lifts the pen as before.
std::vector<SeriesPoint> count_steps(const std::vector<SeriesPoint>& points, bool log_x) {
  std::vector<SeriesPoint> out;
  for (const SeriesPoint& p : points) {
    if (p.valid && !out.empty() && out.back().valid && out.back().y != p.y) {
      const SeriesPoint before = out.back();
      const double mid = log_x && before.x > 0 && p.x > 0 ? std::sqrt(before.x) * std::sqrt(p.x)
                                                          : before.x + (p.x - before.x) / 2;
      out.push_back({true, mid, before.y});
      out.push_back({true, mid, p.y});
    }
    out.push_back(p);
  }
  return out;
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
  std::vector<std::pair<double, double>> at;
  for (const PlotPoint& q : p.on_axes) at.emplace_back(axis_pixel(x, q.x), axis_pixel(y, q.y));
  const auto inside = [&](size_t i) {
    return at[i].first >= left - 0.05 && at[i].first <= right + 0.05 && at[i].second >= top - 0.05 &&
           at[i].second <= bottom + 0.05;
  };
  // Whether the line from point i to point j runs through the plot: the
  // part of it between the plot's left and right, and of that the part
  // between its top and bottom, is not empty.
  const auto crosses = [&](size_t i, size_t j) {
    double from = 0, to = 1;
    const auto keep = [&](double a, double b, double lo, double hi) {
      if (a == b) return a >= lo - 0.05 && a <= hi + 0.05;
      const double t1 = (lo - 0.05 - a) / (b - a), t2 = (hi + 0.05 - a) / (b - a);
      from = std::max(from, std::min(t1, t2));
      to = std::min(to, std::max(t1, t2));
      return from <= to;
    };
    return keep(at[i].first, at[j].first, left, right) && keep(at[i].second, at[j].second, top, bottom);
  };
  // Each stretch of points joined one to the next shows on the plot where
  // one of its points or lines does: a line that runs off the plot is cut
  // at its edge. A stretch wholly off it (one lone point, or several joined
  // past the same edge) is shown nowhere.
  size_t nowhere = 0;
  for (size_t start = 0; start < p.on_axes.size();) {
    size_t end = start + 1;
    while (end < p.on_axes.size() && p.joined[end]) ++end;
    bool shown = false;
    for (size_t i = start; i < end && !shown; ++i) shown = inside(i) || (i > start && crosses(i - 1, i));
    if (!shown) nowhere += end - start;
    start = end;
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

// The entries legend_swatch shows: the last four labelled items, newest
// first, each label cut as it cuts them, and the rows above the plot they
// stand in, where legend_rows finds them room there.
struct SwatchRows {
  std::vector<const SwatchItem*> shown;
  std::vector<std::string> cut;
  std::optional<std::vector<LegendSpot>> rows;
};

SwatchRows swatch_rows(const std::vector<SwatchItem>& items, std::string_view title,
                       const std::vector<MarkDisc>& marks) {
  // A swatch of 12, a gap of 4 before the label and 6 after it.
  SwatchRows out;
  for (size_t i = items.size(); i-- > 0 && out.shown.size() < kSwatchEntries;)
    if (!items[i].label.empty()) out.shown.push_back(&items[i]);
  std::vector<std::string> labels;
  for (const SwatchItem* item : out.shown) {
    labels.push_back(item->label);
    out.cut.push_back(shorten_text(item->label, kLegendLabelChars));
  }
  out.cut = keep_labels_apart(labels, std::move(out.cut), class_font("vqp-lt"));
  std::vector<double> widths;
  for (const std::string& label : out.cut) widths.push_back(class_text_width(label, "vqp-lt") + 22);
  out.rows = legend_rows(widths, title, marks);
  return out;
}

// legend_swatch with the legend's rows worked out.
void draw_swatch_rows(std::string& out, const SwatchRows& legend, double left, const std::vector<MarkDisc>& marks,
                      const std::vector<TextExtent>& texts_to_come) {
  const std::vector<const SwatchItem*>& shown = legend.shown;
  const std::vector<std::string>& cut = legend.cut;
  if (legend.rows) {
    for (size_t i = 0; i < shown.size(); ++i) {
      const LegendSpot& at = (*legend.rows)[i];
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
  std::vector<TextExtent> texts = drawn_texts(out), dots = drawn_dots(out);
  texts.insert(texts.end(), texts_to_come.begin(), texts_to_come.end());
  for (const MarkDisc& m : marks) dots.push_back({m.x - m.r, m.y - m.r, m.x + m.r, m.y + m.r});
  const TextExtent box = clearest_corner(width, height, left, texts, dots, drawn_lines(out));
  out += fmt::format(R"(<rect x="{}" y="{}" width="{}" height="{}" rx="3" fill="{}"/>)", f1(box.left), f1(box.top),
                     f1(width), f1(height), kFigurePaper);
  for (size_t k = 0; k < n; ++k) {
    const double baseline = box.top + 15 + 16 * static_cast<double>(k);
    out += fmt::format(R"({}<text class="vqp-lt" x="{}" y="{}">{}</text>)",
                       swatch_key(*shown[n - 1 - k], box.left + 4, baseline, f1), f1(box.left + 20), f1(baseline),
                       escape_svg_text(cut[n - 1 - k]));
  }
}

}  // namespace

void legend_swatch(std::string& out, const std::vector<SwatchItem>& items, std::string_view title, double left,
                   const std::vector<MarkDisc>& marks, const std::vector<TextExtent>& texts_to_come) {
  draw_swatch_rows(out, swatch_rows(items, title, marks), left, marks, texts_to_come);
}

namespace {

// Pieces of lines looked at, at most, for the lines that hide others: a
// longer chart's lines are left as they are.
constexpr size_t kMostCoverPieces = 4000;

// What the plot shows of each series, drawn from `paths` and `dots` on the
// range `y`, `cut` marking the comparisons that range leaves off the plot.
std::vector<SeriesShown> series_shown(const std::vector<PlotSeries>& series, const std::vector<std::string>& paths,
                                      const AxisScale& y, const std::vector<bool>& cut,
                                      const std::vector<std::vector<std::pair<double, double>>>& dots) {
  std::vector<SeriesShown> out(series.size());
  std::vector<std::vector<InkSegment>> pieces;
  size_t total = 0;
  for (size_t k = 0; k < series.size() && k < paths.size(); ++k) {
    SeriesShown& s = out[k];
    s.cut = k < cut.size() && cut[k];
    double far_gap = -1;
    for (const SeriesPoint& p : series[k].points) {
      if (!p.valid || std::isnan(p.y)) continue;
      ++s.points;
      if (within_range(y, p.y)) continue;
      ++s.off_plot;
      const double gap = p.y > y.hi ? p.y - y.hi : y.lo - p.y;
      if (!(gap <= far_gap)) {
        far_gap = gap;
        s.farthest = p.y;
      }
    }
    pieces.push_back(path_data_pieces(paths[k]));
    total += pieces.back().size();
    // A stretch of line, or a dot: points within one pixel draw no line.
    s.drawn = std::any_of(pieces.back().begin(), pieces.back().end(),
                          [](const InkSegment& p) { return p.x1 != p.x2 || p.y1 != p.y2; }) ||
              (k < dots.size() && !dots[k].empty());
  }
  // A line within a pixel of a later one all along lies under it; one
  // within a pixel of several later ones, each along a stretch of it (a
  // snapshot that meets one later snapshot on the left and another on the
  // right), lies under them together.
  if (total <= kMostCoverPieces)
    for (size_t k = 0; k < pieces.size(); ++k) {
      for (size_t j = pieces.size(); j-- > k + 1;)
        if (line_lies_under(pieces[k], pieces[j])) {
          out[k].under = j;
          break;
        }
      if (out[k].under || k + 2 >= pieces.size()) continue;
      // The topmost line first, as it is drawn last.
      std::vector<const std::vector<InkSegment>*> later;
      for (size_t j = pieces.size(); j-- > k + 1;) later.push_back(&pieces[j]);
      for (size_t taken : lines_covering(pieces[k], later)) out[k].under_together.push_back(pieces.size() - 1 - taken);
      std::sort(out[k].under_together.begin(), out[k].under_together.end());
    }
  return out;
}

// The legend's label of series k: its name, and where the plot does not
// show its line, so ("hidden" under another, which the caption names, or
// "off the plot"); short, so that the legend keeps its place above the
// plot.
std::string key_label(const std::vector<PlotSeries>& series, const std::vector<SeriesShown>& seen, size_t k) {
  const std::string& name = series[k].name;
  // A key would show a line the plot draws nowhere.
  if (!seen[k].drawn) return std::string();
  if (name.empty() || (!seen[k].under && seen[k].under_together.empty())) return name;
  // A name too long for the note keeps its first parts ("r = 0.6" of "r =
  // 0.6, n = 10"), so that the note shows whole; the caption names it in
  // full.
  constexpr std::string_view kNote = " (hidden)";
  std::string head = name;
  while (utf8_count(head) + utf8_count(kNote) > kLegendLabelChars && head.rfind(", ") != std::string::npos)
    head.resize(head.rfind(", "));
  return head + std::string(kNote);
}

// Whether the legend of the items (the last four labelled ones, cut as
// legend_swatch cuts them) finds its rows above the plot.
bool swatch_rows_fit(const std::vector<SwatchItem>& items, std::string_view title, const std::vector<MarkDisc>& marks) {
  return swatch_rows(items, title, marks).rows.has_value();
}

// Where the rows of a legend stand above the plot, each entry's swatch and
// label as one box; none where it goes into a corner of the plot.
std::vector<TextExtent> swatch_row_boxes(const SwatchRows& legend) {
  std::vector<TextExtent> boxes;
  if (!legend.rows) return boxes;
  for (size_t i = 0; i < legend.shown.size(); ++i) {
    const LegendSpot& at = (*legend.rows)[i];
    const TextExtent text = text_extent(legend.cut[i], "vqp-lt", at.x + 16, at.baseline, "start");
    boxes.push_back({at.x, std::min(text.top, at.baseline - 9), text.right, text.bottom});
  }
  return boxes;
}

// "a", "a and b", "a, b and c", each quoted.
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i)
    out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + fmt::format("\"{}\"", names[i]);
  return out;
}

}  // namespace

std::string hidden_series_text(const std::vector<std::string>& names, const ChartShown& chart, bool counts) {
  std::string out;
  const std::vector<SeriesShown>& shown = chart.series;
  // The series have keys to name them by in a chart of two or more.
  const size_t n = names.size() < 2 ? 0 : std::min(names.size(), shown.size());
  // The line on top of each hidden one: the lines under a hidden line lie
  // under what hides it.
  std::vector<std::optional<size_t>> top(n);
  for (size_t k = 0; k < n; ++k)
    for (std::optional<size_t> j = shown[k].under; j && *j < n; j = shown[*j].under) top[k] = j;
  for (size_t j = 0; j < n; ++j) {
    for (bool keyed : {true, false}) {
      std::vector<std::string> below;
      for (size_t k = 0; k < n; ++k)
        if (shown[k].drawn && top[k] == j && shown[k].keyed == keyed) below.push_back(names[k]);
      if (below.empty()) continue;
      out += fmt::format(" The line{} {} {} {} under the one {} \"{}\"{}.", below.size() == 1 ? "" : "s",
                         keyed ? "keyed" : "of", quoted_list(below), below.size() == 1 ? "lies" : "lie",
                         shown[j].keyed ? "keyed" : "of", names[j],
                         keyed                ? ""
                         : below.size() == 1 ? ", and has no key of its own"
                                             : ", and have no key of their own");
    }
  }
  for (size_t k = 0; k < n; ++k) {
    const SeriesShown& one = shown[k];
    std::vector<std::string> over;
    for (size_t j : one.under_together)
      if (j < n) over.push_back(names[j]);
    if (one.drawn && !one.under && over.size() >= 2)
      out += fmt::format(" The line {} \"{}\" lies under the ones keyed {} together{}.", one.keyed ? "keyed" : "of",
                         names[k], quoted_list(over), one.keyed ? "" : ", and has no key of its own");
  }
  for (size_t k = 0; k < n; ++k) {
    const SeriesShown& one = shown[k];
    if (one.cut && one.off_plot > 0 && one.drawn)
      out += fmt::format(" The line keyed \"{}\" reaches {} and runs off the plot at {} of its {} points, cut at its "
                         "edge.",
                         names[k], sig_text(one.farthest, 4), one.off_plot, one.points);
    else if (one.cut && one.off_plot > 0)
      out += fmt::format(" The line of \"{}\" reaches {} and lies wholly off the plot, without a key.", names[k],
                         sig_text(one.farthest, 4));
    else if (!one.drawn && one.off_plot >= one.points)
      out += fmt::format(" The line of \"{}\" lies off the plot, without a key.", names[k]);
    else if (!one.drawn)
      out += fmt::format(" The points of \"{}\" lie within a pixel of one another at this scale and draw no line: "
                         "it has no key.",
                         names[k]);
    else if (counts && one.off_plot > 0 && one.dots)
      out += fmt::format(" The points keyed \"{}\" lie off the plot at {} of {}, which are left out.", names[k],
                         one.off_plot, one.points);
    else if (counts && one.off_plot > 0)
      out += fmt::format(" The line keyed \"{}\" lies off the plot at {} of its {} points, cut at its edge.",
                         names[k], one.off_plot, one.points);
  }
  // A single line has no key to name it by. Every line cut at the plot's
  // edge toward a value off it is counted: drawn to the edge, it would read
  // as data that ends there.
  if (counts && names.size() == 1 && !shown.empty() && shown[0].drawn && shown[0].off_plot > 0)
    out += shown[0].dots ? fmt::format(" The points lie off the plot at {} of {}, which are left out.",
                                       shown[0].off_plot, shown[0].points)
                         : fmt::format(" The line lies off the plot at {} of its {} points, cut at its edge.",
                                       shown[0].off_plot, shown[0].points);
  if (chart.mark_on_zero)
    out += fmt::format(" At this scale the request's value, {}, stands on the zero line.", sig_text(chart.value, 4));
  if (!chart.left_out_label.empty()) out += left_out_labels_text({chart.left_out_label});
  return out;
}

std::string output_item_label(const OutputItemRef& item) {
  return item.index ? fmt::format("{}[{}]", item.name, *item.index + 1) : item.name;
}

std::string series_figure(const std::vector<PlotSeries>& series, const std::vector<BandMark>& bands, double x_lo,
                          double x_hi, std::string_view x_label, std::string_view y_label,
                          const SeriesPoint& user_point, std::string_view marker_label, std::string_view title,
                          bool mark_points, bool log_x_allowed, bool linear_y_only, const SeriesAxis& axis,
                          double* height, std::vector<size_t>* nowhere, ChartShown* shown, AxisScale* drawn_y) {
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

  // 3. The y axis; the comparisons it cuts at the plot's edge.
  std::optional<AxisScale> y;
  std::vector<bool> cut(series.size(), false);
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
          every_series_near_the_request(series, user_point)) {
        const AxisScale narrowed = request_range(finite, user_point, linear_y_only, axis.y_counts);
        if (keeps_most_points(series, narrowed)) y = narrowed;
      } else if (const std::optional<AxisScale> own =
                     axis.comparisons ? own_line_range(series, user_point, *y, cut) : std::nullopt) {
        y = *own;
      }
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
  // Counts up the y axis are drawn as steps, without dots (the steps'
  // corners are no samples). Along an axis of whole numbers (an input that
  // takes whole values, varied over them) the answers are their dots alone:
  // the answer has no value between two whole numbers, and a line from one
  // to the next would read values that are not there. Profiles of grid
  // values are continuous from node to node, and keep their lines.
  std::vector<std::vector<std::pair<double, double>>> every_dot =
      y ? series_dots(series, x, *y, mark_points) : std::vector<std::vector<std::pair<double, double>>>{};
  std::vector<bool> dots_alone(series.size(), false);
  if (y)
    for (size_t k = 0; k < series.size(); ++k) {
      const PlotSeries& s = series[k];
      const bool dotted = std::any_of(s.points.begin(), s.points.end(), [](const SeriesPoint& p) { return p.valid; }) &&
                          !every_dot[k].empty();
      dots_alone[k] = axis.x_counts && !axis.profiles && dotted;
      if (axis.y_counts && !dots_alone[k]) every_dot[k].clear();
      const std::vector<SeriesPoint> line =
          dots_alone[k] ? std::vector<SeriesPoint>{} : axis.y_counts ? count_steps(s.points, x.log) : s.points;
      paths.push_back(series_path_data(line, x, *y, !axis.profiles && !axis.x_counts));
      drawn += fmt::format(R"(<path d="{}"/>)", paths.back());
      // A dot off the plot has no line that runs in to its edge.
      const size_t valid = static_cast<size_t>(
          std::count_if(s.points.begin(), s.points.end(), [](const SeriesPoint& p) { return p.valid; }));
      if (nowhere != nullptr)
        nowhere->push_back(dots_alone[k] ? valid - std::min(valid, every_dot[k].size())
                                         : points_shown_nowhere(s.points, x, *y, !axis.profiles && !axis.x_counts));
    }
  ChartShown chart;
  chart.series = y ? series_shown(series, paths, *y, cut, series_dots(series, x, *y, mark_points))
                   : std::vector<SeriesShown>{};
  for (size_t k = 0; k < chart.series.size() && k < dots_alone.size(); ++k) chart.series[k].dots = dots_alone[k];
  chart.mark_on_zero = y && swamps_the_request(*y, user_point);
  chart.value = user_point.y;
  std::vector<SeriesShown>& seen = chart.series;
  // The user's point, where the plot shows it: only on the plot, as a
  // value past the widest range a plot can span has no place on it.
  std::optional<std::pair<double, double>> point;
  if (y && user_point.valid && (!y->log || user_point.y > 0)) {
    const double px = axis_pixel(x, user_point.x), py = axis_pixel(*y, user_point.y);
    if (px >= plot_left - 1 && px <= kPlotRight + 1 && py >= kPlotTop - 1 && py <= kPlotBottom + 1) point = {{px, py}};
  }
  // The series legend's entries. The user's point, drawn with its outline
  // over the legend, may stand at the plot's top edge.
  std::vector<SwatchItem> items;
  std::vector<MarkDisc> legend_marks;
  if (point) legend_marks.push_back({point->first, point->second, 7});
  if (series.size() >= 2) {
    std::vector<SwatchItem> plain;
    for (size_t k = 0; k < series.size(); ++k) {
      const std::string cls(dots_alone[k] ? dot_class(k) : line_class(k));
      const SwatchShape shape = dots_alone[k] ? SwatchShape::Dot : SwatchShape::Line;
      items.push_back(SwatchItem{k < seen.size() ? key_label(series, seen, k) : series[k].name, cls, shape});
      plain.push_back(SwatchItem{series[k].name, cls, shape});
    }
    // Notes that would push the legend off its rows above the plot into it,
    // over the data, leave the hidden series without a key instead: the
    // others first, then the request's own where it must.
    if (!swatch_rows_fit(items, title, legend_marks) && swatch_rows_fit(plain, title, legend_marks)) {
      const std::optional<size_t> own = user_point.valid ? own_series_index(series, user_point) : std::nullopt;
      for (bool own_too : {false, true}) {
        for (size_t k = 0; k < items.size() && k < seen.size(); ++k)
          if (items[k].label != plain[k].label && (own_too || own != k)) items[k].label.clear();
        if (swatch_rows_fit(items, title, legend_marks)) break;
      }
    }
  }
  // Where that legend's entries stand, for the user's label to keep off and
  // for the legend itself (none without one).
  const SwatchRows swatch = y && series.size() >= 2 ? swatch_rows(items, title, legend_marks) : SwatchRows{};
  std::optional<MarkerPlace> marker;
  if (point) {
    const auto [px, py] = *point;
    std::vector<TextExtent> series_dot_boxes;
    for (const std::vector<std::pair<double, double>>& one : every_dot)
      for (const auto& [dx, dy] : one)
        if (std::hypot(dx - px, dy - py) > 0.5)
          series_dot_boxes.push_back(
              {dx - kSeriesDotRadius, dy - kSeriesDotRadius, dx + kSeriesDotRadius, dy + kSeriesDotRadius});
    // Beside the plot the label keeps off the axes' texts and the series
    // legend's rows; above it off the band legend too, which may stand
    // there.
    std::vector<TextExtent> texts = axes_text_extents(x, y, x_label, y_label, title, plot_left);
    if (series.size() >= 2)
      for (const TextExtent& row : swatch_row_boxes(swatch)) texts.push_back(row);
    if (!bands.empty()) texts.push_back({0, 0, kPlotRight + kPlotLeft / 6, kPlotTop - 1});
    const std::string label = banded_label(marker_label, bands, user_point.x);
    // Every line drawn so far is a series' line of data, which no leader
    // crosses.
    const std::vector<InkSegment> lines = drawn_lines(drawn);
    const std::vector<InkSegment>& data_lines = lines;
    marker = marker_place(px, py, label, plot_left, lines, data_lines, series_dot_boxes, texts);
    // A label with no spot clear of the series' lines and dots says less
    // where a shorter form finds one, and is left out where none does: the
    // caption says it whole.
    // Its shorter forms: the value without where it stands, then the value
    // alone, which the y axis names ("-0.9163 (2-cycle)" of "lyapunov =
    // -0.9163 at r = 3.2 (2-cycle)", "727.6" of "node 3: 727.6"), or each
    // of several values, only those that name a series where some do ("t =
    // 6.5" of "x = -8, t = 6.5" beside keys of times).
    if (!marker->label.empty() && marker_over_line(*marker, lines, series_dot_boxes)) {
      std::vector<std::string> shorter;
      const std::optional<std::string> without_place = label_without_place(label);
      if (without_place) shorter.push_back(*without_place);
      const std::string head = without_place.value_or(label);
      const size_t is = head.find(" = ");
      if (is != std::string::npos && head.find(" = ", is + 3) == std::string::npos && is + 3 < head.size()) {
        shorter.push_back(head.substr(is + 3));
      } else if (const size_t colon = head.find(": ");
                 is == std::string::npos && colon != std::string::npos && colon + 2 < head.size()) {
        shorter.push_back(head.substr(colon + 2));
      } else {
        // Where some of the values name a series ("t = 6.5" beside keys "t
        // = 0", "t = 3"), only those: the label still says which line the
        // mark stands on, and the mark's green is not left unnamed beside a
        // green key.
        const std::vector<std::string> values = label_values(head);
        auto names_series = [&](const std::string& value) {
          const size_t eq = value.find(" = ");
          return eq != std::string::npos && std::any_of(series.begin(), series.end(), [&](const PlotSeries& s) {
                   return s.name.starts_with(value.substr(0, eq + 3));
                 });
        };
        const bool naming = std::any_of(values.begin(), values.end(), names_series);
        for (const std::string& value : values)
          if (names_series(value) == naming) shorter.push_back(value);
      }
      bool placed = false;
      for (const std::string& text : shorter) {
        const MarkerPlace trial = marker_place(px, py, text, plot_left, lines, data_lines, series_dot_boxes, texts);
        if (trial.label.empty() || marker_over_line(trial, lines, series_dot_boxes)) continue;
        marker = trial;
        placed = true;
        break;
      }
      // No spot beside the point, nor one a leader across no line of data
      // reaches, holds it clear (a point between curves on every side): the
      // nearest spot of the plot's free space that holds it, whole or else
      // shorter, without a leader; its green ties it to the point's.
      const MarkDisc own{px, py, 6};
      std::vector<std::string> forms = {marker->label};
      forms.insert(forms.end(), shorter.begin(), shorter.end());
      for (size_t k = 0; k < forms.size() && !placed; ++k) {
        const std::optional<LabelSpot> spot =
            free_label_spot(own, forms[k], "vqp-mt", plot_left, texts, lines, {}, {own}, series_dot_boxes);
        if (!spot) continue;
        MarkerPlace free = *marker;
        free.label = forms[k];
        free.width = class_text_width(forms[k], "vqp-mt");
        free.anchor = std::string(spot->anchor);
        free.tx = spot->x;
        free.ty = spot->y;
        free.led = false;
        if (marker_over_line(free, lines, series_dot_boxes)) continue;
        marker = free;
        placed = true;
      }
      if (!placed) {
        chart.left_out_label = label;
        marker->label.clear();
      }
    }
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
      for (const std::vector<std::pair<double, double>>& one : every_dot)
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

  // 5. Axes, the grid stopping short of the user's label.
  std::vector<TextExtent> labels;
  if (marker && !marker->label.empty()) {
    const Box b = marker->label_box();
    labels.push_back({b.left, b.top, b.right, b.bottom});
  }
  draw_axes(out, x, y, x_label, y_label, title, plot_left, 326, labels);
  if (!y) {
    draw_band_legend(out, legend, title, plot_left);
    if (shown != nullptr) *shown = chart;
    return out;
  }

  // 7. The series inside the plot clip.
  out += plot_clip_open(plot_left);
  const std::vector<std::vector<std::pair<double, double>>>& dots = every_dot;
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
    for (size_t k = 0; k < items.size() && k < seen.size(); ++k) seen[k].keyed = !items[k].label.empty();
    // The user's label, drawn after the legend, is no place for it either.
    std::vector<TextExtent> label_box;
    if (marker && !marker->label.empty()) {
      const Box b = marker->label_box();
      label_box.push_back({b.left, b.top, b.right, b.bottom});
    }
    draw_swatch_rows(out, swatch, plot_left, legend_marks, label_box);
  }

  if (shown != nullptr) *shown = chart;

  // 9. The user's point with its label (and the leader to a label further
  // out).
  if (marker) {
    const Box b = marker->label_box();
    const std::string leader =
        marker->led ? leader_line(marker->px, marker->py, 6, TextExtent{b.left, b.top, b.right, b.bottom}, 12) : "";
    out += fmt::format(R"(<circle class="vqp-m" cx="{}" cy="{}" r="6"/>)", f1(marker->px), f1(marker->py));
    if (!marker->label.empty())
      out += fmt::format(R"({}<text class="vqp-mt" x="{}" y="{}" text-anchor="{}"{}>{}</text>)", leader,
                         f1(marker->tx), f1(marker->ty), marker->anchor, label_halo(), escape_svg_text(marker->label));
  }
  return out;
}

}  // namespace vq
