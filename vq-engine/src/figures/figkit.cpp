// The plot kit: axes, ticks, marks and the finished plot body.
#include "figures/figkit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fmt/format.h>
#include <limits>
#include <tuple>

#include "base/saturate.h"
#include "base/unicode.h"
#include "figures/ink.h"
#include "figures/records.h"
#include "figures/text_extent.h"
#include "figures/theme.h"

namespace vq {

namespace {

// A mark more than this many pixels away is as good as a pole: it breaks the
// curve instead of drawing a line across the plot.
constexpr double kFarPixels = 100000;

// Tick label positions.
constexpr size_t kXLabelChars = 62;
constexpr size_t kYLabelChars = 34;
constexpr size_t kMarkerLabelChars = 34;
constexpr size_t kLegendEntries = 4;
// A legend entry's key of 14 pixels, the gap of 4 before its label and the
// 8 after it.
constexpr double kLegendKeyRoom = 26;
// The lower legend row's baseline, the upper's (the title's), and how far
// the upper row keeps from the title's end.
constexpr double kLegendBaseline = 37;
constexpr double kUpperLegendBaseline = 20;
constexpr double kLegendTitleGap = 12;
// A legend inside the plot: lines 16 apart, 4 pixels of backing around.
constexpr double kLegendLineHeight = 16;
constexpr double kLegendPadding = 4;
constexpr size_t kMaxLinearTicks = 12;

// Text stays this far inside the figure's side edges.
constexpr double kEdgeMargin = 4;
// The request's ring, and the baseline of a label that stands over it,
// above its centre.
constexpr double kRingRadius = 8;
constexpr double kOverRing = 12;
// A label slid to the plot's side keeps this far inside the frame.
constexpr double kLabelFrameGap = 4;
// Labels that stand away from their marks are tried on a grid this fine.
constexpr double kSpotStep = 8;
// A figure of one plot, and the first baseline of a key under its x label.
constexpr double kFigureHeight = 340;
constexpr double kKeyBaseline = 350;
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
constexpr double kYLabelBaseline = 16;
// A y label in two lines has its second this far right; an x label in two
// lines stands at these baselines where one line would stand at 326.
constexpr double kYLabelSecondBaseline = 34;
constexpr double kXLabelBaseline = 326;
constexpr double kXLabelFirstBaseline = 316;
constexpr double kXLabelSecondBaseline = 334;
// The y tick labels end this far left of the plot area, and keep this far
// from the y axis label beside them and from the figure's edge.
constexpr double kYTickGap = 6;
constexpr double kYTickClearance = 2;

std::string f1(double x) { return svg_fixed1(x); }

// A range narrower than this share of its ends' size spans only the
// rounding of one number (the answers carry twelve significant digits, and
// a value as typed differs from the same value the model keeps in its
// last bits): drawn as a range, its ticks would read the rounding as a
// change. Such data are one value, drawn level with an axis round it.
constexpr double kLeastRelativeSpan = 1e-9;

// Where a linear range is widened when it is empty, inverted, not finite or
// no wider than the rounding of its ends.
// The ends stay within the doubles: a range at the top of them widens
// inward, so that its ticks and their labels are finite numbers.
constexpr double kLargest = std::numeric_limits<double>::max();

void widen_degenerate(double& lo, double& hi) {
  if (lo >= hi || !std::isfinite(hi - lo) || hi - lo < kLeastRelativeSpan * std::max(std::fabs(lo), std::fabs(hi))) {
    const double g = lo == 0 ? 1.0 : 0.1 * std::fabs(lo);
    lo = std::max(lo - g, -kLargest);
    hi = std::min(hi + g, kLargest);
  }
}

// A decimal exponent as a 32-bit count, saturating, NaN as 0.
int64_t saturated_exponent(double e) {
  return std::clamp<int64_t>(saturating_trunc_i64(e), std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max());
}

std::vector<double> linear_ticks(const AxisScale& axis);

// A scale is read from three labelled ticks at least: two give no sense of
// whether it runs evenly or by powers.
constexpr size_t kLeastLogTicks = 3;

// 1, 2 and 5 times the powers of ten within a log axis's range.
std::vector<double> one_two_five_ticks(const AxisScale& axis) {
  const int64_t e_lo = saturated_exponent(std::floor(std::log10(axis.lo)));
  const int64_t e_hi = saturated_exponent(std::floor(std::log10(axis.hi)));
  std::vector<double> ticks;
  // Only asked for a range of less than three decades, so few exponents.
  for (int64_t e = e_lo; e <= e_hi && e - e_lo < 4; ++e)
    for (double m : {1.0, 2.0, 5.0}) {
      const double v = m * std::pow(10.0, static_cast<double>(e));
      if (v >= axis.lo && v <= axis.hi) ticks.push_back(v);
    }
  return ticks;
}

std::vector<double> log_ticks(const AxisScale& axis) {
  // Exponents and their count in 64 bits: an infinite end saturates to the
  // 32-bit range and the count must not overflow with it.
  const int64_t e_lo = saturated_exponent(std::ceil(std::log10(axis.lo)));
  const int64_t e_hi = saturated_exponent(std::floor(std::log10(axis.hi)));
  std::vector<double> ticks;
  if (e_hi >= e_lo) {
    const int64_t n = std::max<int64_t>(e_hi - e_lo + 1, 1);
    const int64_t k = std::max<int64_t>(static_cast<int64_t>(std::ceil(static_cast<double>(n) / 6.0)), 1);
    for (int64_t e = e_lo; e <= e_hi && ticks.size() < 6; e += k) ticks.push_back(std::pow(10.0, static_cast<double>(e)));
  }
  if (ticks.size() >= kLeastLogTicks) return ticks;
  // Fewer than three decades: the steps between them, then, over less than
  // a factor of about five, the steps of a linear axis, which such a range
  // draws nearly evenly.
  if (axis.lo > 0 && std::isfinite(axis.lo) && std::isfinite(axis.hi) && axis.lo < axis.hi) {
    if (std::vector<double> finer = one_two_five_ticks(axis); finer.size() >= kLeastLogTicks) return finer;
    AxisScale even = axis;
    even.log = false;
    if (std::vector<double> steps = linear_ticks(even); steps.size() >= kLeastLogTicks) return steps;
  }
  if (ticks.empty()) return {axis.lo * std::sqrt(axis.hi / axis.lo)};
  return ticks;
}

std::vector<double> linear_ticks(const AxisScale& axis) {
  const double span = axis.hi - axis.lo;
  if (!(std::isfinite(span) && span > 0)) return {axis.lo};
  const double raw = span / 5;
  const double m = std::pow(10.0, std::floor(std::log10(raw)));
  const double r = raw / m;
  const double factor = r < 1.5 ? 1 : r < 3 ? 2 : r < 7 ? 5 : 10;
  // Counts go in whole steps: an axis of one to five entries ticks each.
  const double step = axis.counts ? std::max(factor * m, 1.0) : factor * m;
  double v = std::ceil(axis.lo / step) * step;
  const double eps = 1e-9 * step;
  const double end = axis.hi + eps;
  std::vector<double> ticks;
  // Each tick is the previous one plus the step, so a tick near zero comes
  // out as a tiny remainder and is written as 0. Where the range is so
  // narrow beside its values that adding the step no longer moves a tick,
  // the ticks end: two grid lines at one value would carry one label twice.
  // At the top of the doubles a step past the last one ends them too.
  while (v <= end && ticks.size() < kMaxLinearTicks) {
    const double tick = std::fabs(v) < eps ? 0.0 : v;
    if ((!ticks.empty() && !(tick > ticks.back())) || !std::isfinite(tick)) break;
    ticks.push_back(tick);
    v = v + step;
  }
  return ticks;
}

// The labels of one axis's ticks: distinct_number_texts, since the ticks of
// nearly flat data differ only in later digits, all in one notation ("5000",
// "10000", not "5000", "1e+04").
std::vector<std::string> tick_texts(const std::vector<double>& ticks) {
  return one_notation(distinct_number_texts(ticks));
}

// The labels of the y ticks with the pixel of each tick.
struct YTickLabel {
  double py = 0;
  std::string text;
};
std::vector<YTickLabel> y_tick_labels(const AxisScale& axis) {
  const std::vector<double> ticks = nice_ticks(axis);
  const std::vector<std::string> texts = tick_texts(ticks);
  std::vector<YTickLabel> labels;
  for (size_t i = 0; i < ticks.size(); ++i) labels.push_back({axis_pixel(axis, ticks[i]), texts[i]});
  return labels;
}

// The axis labels as drawn: the x label centred at 300 within the figure's
// width, the y label centred at 161 within its height, each shortened by
// whole words.
std::string shown_x_label(std::string_view x_label) {
  return fit_words_width(x_label, class_font("vqp-l"), 2 * (kFigureWidth - kEdgeMargin - 300), kXLabelChars);
}
std::string shown_y_label(std::string_view y_label) {
  return fit_words_width(y_label, class_font("vqp-l"), 2 * (kYLabelCentre - kEdgeMargin), kYLabelChars);
}

// The lines an axis label is drawn in: one where it fits whole, else two,
// split at the blank that leaves the wider line narrowest while both fit
// whole, else at the last blank that leaves the first line whole, the
// second then shortened by whole words. A label that no blank splits so is
// shortened on one line.
std::vector<std::string> axis_label_lines(std::string_view label, bool y_axis) {
  auto shown = [&](std::string_view text) { return y_axis ? shown_y_label(text) : shown_x_label(text); };
  const std::string one = shown(label);
  if (one == label || label.empty()) return {one};
  const FigureFont font = class_font("vqp-l");
  std::optional<std::pair<std::string, std::string>> balanced, greedy;
  double narrowest = 0;
  for (size_t at = 1; at + 1 < label.size(); ++at) {
    if (label[at] != ' ') continue;
    const std::string first(label.substr(0, at));
    std::string second(label.substr(at + 1));
    if (second.empty() || second.front() == ' ' || first.back() == ' ' || shown(first) != first) continue;
    if (shown(second) == second) {
      const double wider = std::max(figure_text_width(first, font), figure_text_width(second, font));
      if (!balanced || wider < narrowest) {
        balanced = std::pair{first, second};
        narrowest = wider;
      }
    }
    greedy = std::pair{first, shown(second)};
  }
  if (balanced) return {balanced->first, balanced->second};
  if (greedy && !greedy->second.empty()) return {greedy->first, greedy->second};
  return {one};
}

// The box of the turned y label, in one or two lines: the text runs
// upwards, its ascent to the left of each line's baseline, the second line
// right of the first.
TextExtent y_label_extent(const std::vector<std::string>& lines) {
  const double size = class_font("vqp-l").size;
  double w = 0;
  for (const std::string& line : lines) w = std::max(w, class_text_width(line, "vqp-l"));
  const double last = lines.size() > 1 ? kYLabelSecondBaseline : kYLabelBaseline;
  return {kYLabelBaseline - kTextAscent * size, kYLabelCentre - w / 2, last + kTextDescent * size,
          kYLabelCentre + w / 2};
}

// The title as plot_title writes it, shortened by whole words; a headline
// of several values ("trace = 3.5;  type = unstable star (proper node)")
// by whole values, where one fits: cut inside a value, the rest reads as
// another ("origin_stability..." without its value, "degenerate (line
// of...").
std::string shown_title(std::string_view title) {
  const FigureFont font = class_font("vqp-mt");
  const double room = kFigureWidth - kEdgeMargin - kTitleLeft;
  if (figure_text_width(title, font) > room)
    for (size_t at = title.rfind(";  "); at != std::string_view::npos && at > 0; at = title.rfind(";  ", at - 1)) {
      const std::string head = std::string(title.substr(0, at)) + "; ...";
      if (figure_text_width(head, font) <= room) return head;
    }
  return fit_words_width(title, font, room, std::numeric_limits<size_t>::max());
}

// The plot area's left edge: the x axis's first pixel where it starts right
// of the usual edge.
double area_left(const Plot& plot) { return std::max(kPlotLeft, plot.x_axis.px_from); }

bool standard_x_axis(const AxisScale& x) { return x.px_from == kPlotLeft && x.px_to == kPlotRight; }
bool standard_y_axis(const AxisScale& y) { return y.px_from == kPlotBottom && y.px_to == kPlotTop; }

// Where plot_label puts its text: the element's x (moved to keep the text
// within the figure's width), its y (kept between 56 and 334) and its box.
struct LabelPlace {
  double x = 0, y = 0;
  TextExtent box;
};
std::optional<LabelPlace> label_place(const Plot& plot, double x, double y, std::string_view anchor,
                                      std::string_view cls, std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto [px, py] = plot_to_px(plot, x, y);
  if (!std::isfinite(px) || !std::isfinite(py)) return std::nullopt;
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
  return LabelPlace{px + shift, ty, text_extent(text, cls, px + shift, ty, anchor)};
}

// One entry of the legend: its key's left end, its text's baseline and its
// label as shown.
struct LegendPlace {
  double x = 0;
  double baseline = kLegendBaseline;
  std::string label;
  uint64_t series_index = 0;
  LegendKey key = LegendKey::Line;
};

// The key of a legend entry from x, 14 pixels long, 4 above the baseline of
// its text: drawn as its series is.
std::string legend_key(const LegendPlace& place, const std::string& x, const std::string& x_end,
                       const std::string& y) {
  if (place.key == LegendKey::Dot)
    return fmt::format("<circle class=\"{}\" cx=\"{}\" cy=\"{}\" r=\"3.5\"/>", dot_class(place.series_index),
                       svg_fixed1(place.x + 7), y);
  return fmt::format("<path class=\"{}\"{} d=\"M{},{} L{},{}\"/>", line_class(place.series_index),
                     place.key == LegendKey::Dashed ? " stroke-dasharray=\"6 4\"" : "", x, y, x_end, y);
}

// The legend: the last four entries, newest first, each label whole up to
// 24 characters (a longer one cut, and labels cut to one text kept apart),
// in the rows legend_rows gives above the plot, or, where they do not fit
// there, inside the plot (placed by plot_finish, which knows the plot's
// lines).
struct LegendLayout {
  std::vector<LegendPlace> keys;
  bool inside = false;
};
LegendLayout legend_layout(const Plot& plot) {
  const size_t n = plot.legend.size();
  const size_t shown = std::min(n, kLegendEntries);
  std::vector<std::string> labels, cut;
  for (size_t i = 0; i < shown; ++i) {
    labels.push_back(plot.legend[n - 1 - i].label);
    cut.push_back(shorten_text(labels.back(), kLegendLabelChars));
  }
  cut = keep_labels_apart(labels, std::move(cut), class_font("vqp-lt"));
  LegendLayout layout;
  std::vector<double> widths;
  for (size_t i = 0; i < shown; ++i) {
    widths.push_back(class_text_width(cut[i], "vqp-lt") + kLegendKeyRoom);
    layout.keys.push_back(
        {0, kLegendBaseline, std::move(cut[i]), plot.legend[n - 1 - i].series_index, plot.legend[n - 1 - i].key});
  }
  const std::optional<std::vector<LegendSpot>> rows = legend_rows(widths, plot.title);
  layout.inside = !rows;
  for (size_t i = 0; rows && i < shown; ++i) {
    layout.keys[i].x = (*rows)[i].x;
    layout.keys[i].baseline = (*rows)[i].baseline;
  }
  return layout;
}

// The texts of the plot's axes and legend and everything in its overlay so
// far.
std::vector<TextExtent> placed_texts(const Plot& plot) {
  std::vector<TextExtent> boxes =
      axes_text_extents(plot.x_axis, plot.y_axis, plot.x_label, plot.y_label, plot.title, area_left(plot));
  if (const LegendLayout legend = legend_layout(plot); !legend.inside)
    for (const LegendPlace& key : legend.keys)
      boxes.push_back(text_extent(key.label, "vqp-lt", key.x + 18, key.baseline, "start"));
  boxes.insert(boxes.end(), plot.overlay_texts.begin(), plot.overlay_texts.end());
  return boxes;
}

// The marks of the plot: those drawn in either layer, and those still to
// come.
std::vector<MarkDisc> plot_marks(const Plot& plot) {
  std::vector<MarkDisc> marks = drawn_marks(plot.plot_layer);
  for (const MarkDisc& m : drawn_marks(plot.overlay_layer)) marks.push_back(m);
  marks.insert(marks.end(), plot.marks_to_come.begin(), plot.marks_to_come.end());
  return marks;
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

// The labels of the x ticks, one a tick: its centre, moved inward where a
// label at the figure's edge would leave it, and its text; where neighbours
// would meet, only every second, third, ... tick (the first kept) has one.
// Grid lines stay at every tick.
struct TickLabel {
  double x = 0;
  std::string text;  // empty: the tick shows no label
};

// Labels the ticks with the texts, thinned where neighbours would meet; the
// count of ticks that keep a label.
size_t place_x_labels(const AxisScale& axis, const std::vector<double>& ticks, std::vector<std::string> texts,
                      std::vector<TickLabel>& labels) {
  labels.clear();
  std::vector<double> widths;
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
  return (labels.size() + step - 1) / step;
}

// Ticks whose values written whole take more significant digits than this
// read as steps from the first of them, where fewer than three of the whole
// values fit under the axis.
constexpr int kMostWholeDigits = 6;

// The significant digits distinct_number_texts gives the values.
int distinct_digits(const std::vector<double>& values) {
  const std::vector<std::string> texts = distinct_number_texts(values);
  int most = 0;
  for (const std::string& t : texts) {
    int digits = 0;
    bool leading = true;
    for (char c : t) {
      if (c == 'e') break;
      if (c < '0' || c > '9') continue;
      if (leading && c == '0') continue;
      leading = false;
      ++digits;
    }
    most = std::max(most, digits);
  }
  return most;
}

// The x ticks' labels. Ticks so close beside their size that their whole
// values are long numbers, of which fewer than three fit under the axis,
// are labelled as steps from the first tick instead (0, 1e-08, 2e-08, ...),
// and `base` holds that first tick's value, which the x label names; else
// `base` is empty.
struct XTickLabels {
  std::vector<TickLabel> labels;
  std::string base;
};
XTickLabels x_tick_labels(const AxisScale& axis, const std::vector<double>& ticks) {
  XTickLabels out;
  const std::vector<std::string> whole = tick_texts(ticks);
  const size_t labelled = place_x_labels(axis, ticks, whole, out.labels);
  if (axis.log || ticks.size() < kLeastLogTicks || labelled >= kLeastLogTicks ||
      distinct_digits(ticks) <= kMostWholeDigits)
    return out;
  // The ticks lie a step of 1, 2 or 5 times a power of ten apart
  // (linear_ticks); the step is taken from their span, the rounding of
  // values so much larger set aside.
  const double raw = (ticks.back() - ticks.front()) / static_cast<double>(ticks.size() - 1);
  if (!(std::isfinite(raw) && raw > 0)) return out;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (double m : {2.0, 5.0, 10.0})
    if (std::fabs(std::log(raw / (m * power))) < std::fabs(std::log(raw / step))) step = m * power;
  std::vector<double> steps;
  for (size_t i = 0; i < ticks.size(); ++i) steps.push_back(static_cast<double>(i) * step);
  std::vector<TickLabel> from_first;
  if (place_x_labels(axis, ticks, tick_texts(steps), from_first) <= labelled) return out;
  out.labels = std::move(from_first);
  out.base = whole.front();
  return out;
}

// The x label as drawn: cut to its line, with the first tick's value it
// counts from where the ticks count on from it ("t - 64575.62368456"), which
// is never cut.
std::string shown_x_label(std::string_view x_label, const std::string& base) {
  if (base.empty()) return shown_x_label(x_label);
  const std::string from = base.starts_with('-') ? " + " + base.substr(1) : " - " + base;
  const double room = 2 * (kFigureWidth - kEdgeMargin - 300) - class_text_width(from, "vqp-l");
  const std::string name = x_label.empty() ? std::string("x")
                                           : fit_words_width(x_label, class_font("vqp-l"), room,
                                                             kXLabelChars - std::min(kXLabelChars, from.size()));
  return (name.empty() ? std::string("x") : name) + from;
}

}  // namespace

std::vector<std::string> distinct_number_texts(const std::vector<double>& values) {
  // Distinct doubles differ within 17 digits, and a finite one reads back
  // finite: 1.7976931348623157e308 is no "1.798e+308", which lies past the
  // doubles.
  std::vector<std::string> texts;
  auto apart = [&] {
    for (size_t i = 0; i < values.size(); ++i) {
      if (std::isfinite(values[i]) && !std::isfinite(std::strtod(texts[i].c_str(), nullptr))) return false;
      for (size_t j = i + 1; j < values.size(); ++j)
        if (values[i] != values[j] && texts[i] == texts[j]) return false;
    }
    return true;
  };
  for (int digits = 4; digits <= 17; ++digits) {
    texts.clear();
    for (double v : values) texts.push_back(sig_text(v, digits));
    if (apart()) break;
  }
  return texts;
}

AxisScale x_axis_scale(double lo, double hi, bool log, double left) {
  return AxisScale{lo, hi, left, kPlotRight, log};
}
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

bool extents_meet(const TextExtent& a, const TextExtent& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool meets_any(const TextExtent& box, const std::vector<TextExtent>& boxes) {
  return std::any_of(boxes.begin(), boxes.end(), [&](const TextExtent& b) { return extents_meet(box, b); });
}

TextExtent text_extent(std::string_view text, std::string_view cls, double x, double y, std::string_view anchor) {
  const FigureFont font = class_font(cls);
  const double w = figure_text_width(text, font);
  const double left = anchor == "middle" ? x - w / 2 : anchor == "end" ? x - w : x;
  return {left, y - kTextAscent * font.size, left + w, y + kTextDescent * font.size};
}

Plot plot_new(const AxisScale& x, const AxisScale& y, std::string_view x_label, std::string_view y_label,
              std::string_view title) {
  Plot plot;
  plot.x_label = std::string(x_label);
  plot.y_label = std::string(y_label);
  plot.title = std::string(title);
  plot.x_axis = x;
  plot.y_axis = y;
  if (standard_x_axis(x) && standard_y_axis(y)) plot.x_axis.px_from = plot_left_edge(y, y_label);
  return plot;
}

Plot plot_with_ranges(double x_lo, double x_hi, double y_lo, double y_hi, std::string_view x_label,
                      std::string_view y_label, std::string_view title) {
  auto padded = [](double& lo, double& hi) {
    widen_degenerate(lo, hi);
    const double p = (hi - lo) * 0.06;
    // A span of a few subnormals has a margin that rounds to nothing, which
    // would put its ends on the plot's edges: a step of the doubles out.
    if (p == 0 && lo < hi) {
      lo = std::nextafter(lo, -kLargest);
      hi = std::nextafter(hi, kLargest);
      return;
    }
    lo = std::max(lo - p, -kLargest);
    hi = std::min(hi + p, kLargest);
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
  // Both axes get 2k / 234 data units per pixel, across the plot area's
  // width beside the y axis's tick labels.
  const double k = span * 0.58;
  const double cy = (*ymax + *ymin) * 0.5;
  double y_lo = cy - k, y_hi = cy + k;
  widen_degenerate(y_lo, y_hi);
  const AxisScale y = y_axis_scale(y_lo, y_hi);
  const double left = plot_left_edge(y, y_label);
  const double half_width = (kPlotRight - left) * k / kPlotHeight;
  const double cx = (*xmax + *xmin) * 0.5;
  double x_lo = cx - half_width, x_hi = cx + half_width;
  widen_degenerate(x_lo, x_hi);
  return plot_new(x_axis_scale(x_lo, x_hi, false, left), y, x_label, y_label, title);
}

std::pair<double, double> plot_to_px(const Plot& plot, double x, double y) {
  return {axis_pixel(plot.x_axis, x), axis_pixel(plot.y_axis, y)};
}

VisibleRange plot_visible_range(const Plot& plot) {
  return VisibleRange{inverse_pixel(plot.x_axis, area_left(plot)), inverse_pixel(plot.x_axis, kPlotRight),
                      inverse_pixel(plot.y_axis, kPlotBottom), inverse_pixel(plot.y_axis, kPlotTop)};
}

std::vector<double> nice_ticks(const AxisScale& axis) { return axis.log ? log_ticks(axis) : linear_ticks(axis); }

std::string shown_axis_label(std::string_view label, bool y_axis) {
  const std::vector<std::string> lines = axis_label_lines(label, y_axis);
  return lines.size() == 1 ? lines.front() : lines.front() + " " + lines.back();
}

bool title_fits(std::string_view title) { return shown_title(title) == title; }

void plot_title(std::string& out, std::string_view title) {
  if (title.empty()) return;
  // A title longer than the line from its start to the figure's edge is cut.
  out += fmt::format("<text class=\"vqp-mt\" x=\"96\" y=\"20\">{}</text>", escape_svg_text(shown_title(title)));
}

double plot_left_edge(const std::optional<AxisScale>& y, std::string_view y_label) {
  if (!y) return kPlotLeft;
  const std::vector<std::string> lines = axis_label_lines(y_label, true);
  const std::optional<TextExtent> label =
      lines.front().empty() ? std::nullopt : std::optional(y_label_extent(lines));
  const double size = class_font("vqp-t").size;
  double left = kPlotLeft;
  for (const YTickLabel& t : y_tick_labels(*y)) {
    const double top = t.py + 5 - kTextAscent * size, bottom = t.py + 5 + kTextDescent * size;
    const bool beside = label && top < label->bottom && label->top < bottom;
    const double start = (beside ? label->right : 0) + kYTickClearance;
    left = std::max(left, start + class_text_width(t.text, "vqp-t") + kYTickGap);
  }
  // A whole pixel, so that the frame and the clip path stay whole numbers.
  return std::min(std::ceil(left), kMostPlotLeft);
}

std::vector<TextExtent> axes_text_extents(const std::optional<AxisScale>& x, const std::optional<AxisScale>& y,
                                          std::string_view x_label, std::string_view y_label, std::string_view title,
                                          double left) {
  std::vector<TextExtent> out;
  const XTickLabels x_ticks = x ? x_tick_labels(*x, nice_ticks(*x)) : XTickLabels{};
  for (const TickLabel& t : x_ticks.labels)
    if (!t.text.empty()) out.push_back(text_extent(t.text, "vqp-t", t.x, 298, "middle"));
  if (y)
    for (const YTickLabel& t : y_tick_labels(*y)) out.push_back(text_extent(t.text, "vqp-t", left - kYTickGap, t.py + 5, "end"));
  if (!x_ticks.base.empty()) {
    out.push_back(text_extent(shown_x_label(x_label, x_ticks.base), "vqp-l", 300, kXLabelBaseline, "middle"));
  } else if (!x_label.empty()) {
    const std::vector<std::string> lines = axis_label_lines(x_label, false);
    for (size_t i = 0; i < lines.size(); ++i)
      out.push_back(text_extent(lines[i], "vqp-l", 300,
                                lines.size() == 1 ? kXLabelBaseline : i == 0 ? kXLabelFirstBaseline : kXLabelSecondBaseline,
                                "middle"));
  }
  if (!y_label.empty()) out.push_back(y_label_extent(axis_label_lines(y_label, true)));
  if (!title.empty()) out.push_back(text_extent(shown_title(title), "vqp-mt", kTitleLeft, 20, "start"));
  return out;
}

std::string plot_clip_open(double left) {
  return fmt::format(
      "<clipPath id=\"CLIPID\"><rect x=\"{}\" y=\"44\" width=\"{}\" height=\"234\"/></clipPath>"
      "<g clip-path=\"url(#CLIPID)\">",
      svg_plain(left), svg_plain(kPlotRight - left));
}

namespace {

// How far a grid line stops short of a label's box.
constexpr double kGridLabelGap = 2;

// The pieces of a grid line from `from` to `to` along it, at `at` across
// it, that pass no box (grown by kGridLabelGap): the whole line where none
// lies across it. Pieces shorter than a pixel are left out.
std::vector<std::pair<double, double>> grid_pieces(double at, double from, double to, bool upright,
                                                   const std::vector<TextExtent>& keep_clear) {
  std::vector<std::pair<double, double>> gaps;
  for (const TextExtent& b : keep_clear) {
    const double across_lo = (upright ? b.left : b.top) - kGridLabelGap;
    const double across_hi = (upright ? b.right : b.bottom) + kGridLabelGap;
    if (!(at > across_lo && at < across_hi)) continue;
    gaps.push_back({(upright ? b.top : b.left) - kGridLabelGap, (upright ? b.bottom : b.right) + kGridLabelGap});
  }
  std::sort(gaps.begin(), gaps.end());
  std::vector<std::pair<double, double>> pieces;
  double start = from;
  for (const auto& [lo, hi] : gaps) {
    if (lo > start && std::min(lo, to) - start >= 1) pieces.push_back({start, std::min(lo, to)});
    start = std::max(start, hi);
  }
  if (to - start >= 1 || (gaps.empty() && to > start)) pieces.push_back({start, to});
  return pieces;
}

}  // namespace

void draw_axes(std::string& out, const std::optional<AxisScale>& x, const std::optional<AxisScale>& y,
               std::string_view x_label, std::string_view y_label, std::string_view title, double left,
               double x_label_baseline, const std::vector<TextExtent>& keep_clear) {
  std::string x_base;
  if (x) {
    const std::vector<double> ticks = nice_ticks(*x);
    XTickLabels x_ticks = x_tick_labels(*x, ticks);
    const std::vector<TickLabel>& labels = x_ticks.labels;
    x_base = std::move(x_ticks.base);
    for (size_t i = 0; i < ticks.size(); ++i) {
      const std::string at = f1(axis_pixel(*x, ticks[i]));
      for (const auto& [from, to] : grid_pieces(axis_pixel(*x, ticks[i]), kPlotTop, kPlotBottom, true, keep_clear))
        out += fmt::format("<line class=\"vqp-g\" x1=\"{0}\" y1=\"{1}\" x2=\"{0}\" y2=\"{2}\"/>", at,
                           from == kPlotTop ? std::string("44") : f1(from),
                           to == kPlotBottom ? std::string("278") : f1(to));
      if (!labels[i].text.empty())
        out += fmt::format("<text class=\"vqp-t\" x=\"{}\" y=\"298\" text-anchor=\"middle\">{}</text>", f1(labels[i].x),
                           escape_svg_text(labels[i].text));
    }
  }
  if (y) {
    // Beside tick labels too wide for the usual room the plot area starts
    // further right (plot_left_edge), and the labels with it.
    const std::string from = svg_plain(left), label_x = svg_plain(left - kYTickGap);
    for (const YTickLabel& t : y_tick_labels(*y)) {
      const std::string p = f1(t.py);
      for (const auto& [start, end] : grid_pieces(t.py, left, kPlotRight, false, keep_clear))
        out += fmt::format("<line class=\"vqp-g\" x1=\"{0}\" y1=\"{1}\" x2=\"{2}\" y2=\"{1}\"/>",
                           start == left ? from : f1(start), p, end == kPlotRight ? std::string("504") : f1(end));
      out += fmt::format("<text class=\"vqp-t\" x=\"{}\" y=\"{}\" text-anchor=\"end\">{}</text>", label_x,
                         f1(t.py + 5), escape_svg_text(t.text));
    }
  }
  out += fmt::format("<rect class=\"vqp-f\" x=\"{}\" y=\"44\" width=\"{}\" height=\"234\"/>", svg_plain(left),
                     svg_plain(kPlotRight - left));
  // Axis labels take a second line where one does not hold them (an x
  // label under bar labels of two lines keeps to one), and are cut only
  // where two do not.
  const std::vector<std::string> x_lines = x_base.empty() && x_label_baseline == kXLabelBaseline
                                               ? axis_label_lines(x_label, false)
                                               : std::vector<std::string>{shown_x_label(x_label, x_base)};
  if (!x_label.empty() || !x_base.empty())
    for (size_t i = 0; i < x_lines.size(); ++i)
      out += fmt::format(
          "<text class=\"vqp-l\" x=\"300.0\" y=\"{}\" text-anchor=\"middle\">{}</text>",
          svg_plain(x_lines.size() == 1 ? x_label_baseline : i == 0 ? kXLabelFirstBaseline : kXLabelSecondBaseline),
          escape_svg_text(x_lines[i]));
  if (!y_label.empty()) {
    const std::vector<std::string> y_lines = axis_label_lines(y_label, true);
    for (size_t i = 0; i < y_lines.size(); ++i)
      out += fmt::format(
          "<text class=\"vqp-l\" transform=\"translate({},161.0) rotate(-90)\" text-anchor=\"middle\">{}</text>",
          svg_plain(i == 0 ? kYLabelBaseline : kYLabelSecondBaseline), escape_svg_text(y_lines[i]));
  }
  plot_title(out, title);
}

namespace {

// An axis in its own units: the value, or its log10 on a log axis, with the
// pixels the units map to. Long doubles keep a segment between two values
// near the double range from overflowing as it is cut.
struct AxisUnits {
  long double lo = 0, hi = 1;  // the units at px_from and px_to
  long double px_from = 0, px_to = 1;
  bool log = false;
  long double of(double v) const { return log ? std::log10(static_cast<long double>(v)) : v; }
  long double pixel(long double u) const { return px_from + (u - lo) / (hi - lo) * (px_to - px_from); }
  long double at_pixel(long double px) const { return lo + (px - px_from) / (px_to - px_from) * (hi - lo); }
};

AxisUnits axis_units(const AxisScale& axis) {
  AxisUnits u;
  u.log = axis.log;
  u.lo = u.of(axis.lo);
  u.hi = u.of(axis.hi);
  u.px_from = axis.px_from;
  u.px_to = axis.px_to;
  return u;
}

// The plot area in both axes' units, low end first: with a twentieth of a
// pixel to spare on every side, so that a point on the frame itself,
// rounded in its last bits, still counts as on the plot, and as it is, for
// the points where a line crosses its edges.
struct AreaUnits {
  long double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  long double edges[4] = {0, 0, 0, 0};  // left, right, bottom, top as they are
};

AreaUnits area_units(const AxisUnits& x, const AxisUnits& y, double left) {
  constexpr double kSpare = 0.05;
  const long double x0 = x.at_pixel(left - kSpare), x1 = x.at_pixel(kPlotRight + kSpare);
  const long double y0 = y.at_pixel(kPlotBottom + kSpare), y1 = y.at_pixel(kPlotTop - kSpare);
  const long double ex0 = x.at_pixel(left), ex1 = x.at_pixel(kPlotRight);
  const long double ey0 = y.at_pixel(kPlotBottom), ey1 = y.at_pixel(kPlotTop);
  return {std::min(x0, x1),
          std::max(x0, x1),
          std::min(y0, y1),
          std::max(y0, y1),
          {std::min(ex0, ex1), std::max(ex0, ex1), std::min(ey0, ey1), std::max(ey0, ey1)}};
}

bool area_holds(const AreaUnits& a, long double u, long double v) {
  return u >= a.x_min && u <= a.x_max && v >= a.y_min && v <= a.y_max;
}

// The part of the segment from (u0, v0) to (u1, v1) inside the area (by the
// parameters of Liang and Barsky): where it enters and where it leaves, each
// an end of the segment itself or a point on the edge it crosses; none when
// it misses the area. A point on an edge takes the edge's value itself and
// the other coordinate measured from the nearer end: from an end far off
// the plot, the parameter of a crossing near the other end rounds to that
// end, and the crossing would be drawn there.
struct AreaPart {
  long double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  bool entered = false;  // the part starts on an edge, not at (u0, v0)
  bool left = false;     // the part ends on an edge, not at (u1, v1)
};

std::optional<AreaPart> segment_in_area(const AreaUnits& a, long double u0, long double v0, long double u1,
                                        long double v1) {
  const long double du = u1 - u0, dv = v1 - v0;
  const long double p[4] = {-du, du, -dv, dv};
  const long double q[4] = {u0 - a.x_min, a.x_max - u0, v0 - a.y_min, a.y_max - v0};
  long double enter = 0, leave = 1;
  int enter_edge = -1, leave_edge = -1;
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return std::nullopt;
      continue;
    }
    const long double r = q[k] / p[k];
    if (p[k] < 0 && r > enter) {
      enter = r;
      enter_edge = k;
    } else if (p[k] > 0 && r < leave) {
      leave = r;
      leave_edge = k;
    }
  }
  if (!(enter <= leave)) return std::nullopt;
  // A segment between two values far off the plot can round to touch it:
  // an end taken as it is must lie in the area.
  if ((enter_edge < 0 && !area_holds(a, u0, v0)) || (leave_edge < 0 && !area_holds(a, u1, v1))) return std::nullopt;
  // The point where the segment crosses edge k, drawn on the edge itself.
  auto crossing = [&](int k) {
    const bool across = k < 2;  // an edge of x
    const long double edge = a.edges[k];
    const long double from_start = across ? (edge - u0) / du : (edge - v0) / dv;
    const long double to_end = across ? (u1 - edge) / du : (v1 - edge) / dv;
    long double other = from_start <= to_end ? (across ? v0 + from_start * dv : u0 + from_start * du)
                                              : (across ? v1 - to_end * dv : u1 - to_end * du);
    other = across ? std::clamp(other, a.edges[2], a.edges[3]) : std::clamp(other, a.edges[0], a.edges[1]);
    return across ? std::pair{edge, other} : std::pair{other, edge};
  };
  AreaPart part{u0, v0, u1, v1, enter_edge >= 0, leave_edge >= 0};
  if (part.entered) std::tie(part.u0, part.v0) = crossing(enter_edge);
  if (part.left) std::tie(part.u1, part.v1) = crossing(leave_edge);
  return part;
}

PixelPoint pixel_of(const AxisUnits& x, const AxisUnits& y, long double u, long double v) {
  return {static_cast<double>(x.pixel(u)), static_cast<double>(y.pixel(v))};
}

bool far_pixel(const AxisUnits& x, const AxisUnits& y, long double u, long double v) {
  return std::fabs(x.pixel(u)) > kFarPixels || std::fabs(y.pixel(v)) > kFarPixels;
}

}  // namespace

bool on_axis(const AxisScale& axis, double v) { return std::isfinite(v) && (!axis.log || v > 0); }

std::vector<std::vector<PixelPoint>> clip_to_plot(const AxisScale& x, const AxisScale& y, double left,
                                                  const std::vector<PlotPoint>& points,
                                                  const std::vector<bool>& joined, bool far_breaks) {
  const AxisUnits xu = axis_units(x), yu = axis_units(y);
  const AreaUnits area = area_units(xu, yu, left);
  // A point of the line itself maps as every mark of the plot maps its
  // point; a point on an edge from its units.
  auto own_pixel = [&](const PlotPoint& p) { return PixelPoint{axis_pixel(x, p.x), axis_pixel(y, p.y)}; };
  std::vector<std::vector<PixelPoint>> pieces;
  // Whether the last piece ends at the point before this one.
  bool open = false;
  for (size_t i = 0; i < points.size(); ++i) {
    const long double u = xu.of(points[i].x), v = yu.of(points[i].y);
    if (i == 0 || !joined[i]) {
      open = area_holds(area, u, v);
      if (open) pieces.push_back({own_pixel(points[i])});
      continue;
    }
    const long double u0 = xu.of(points[i - 1].x), v0 = yu.of(points[i - 1].y);
    if (far_breaks && far_pixel(xu, yu, u0, v0) && far_pixel(xu, yu, u, v)) {
      open = false;
      continue;
    }
    const std::optional<AreaPart> part = segment_in_area(area, u0, v0, u, v);
    if (!part) {
      open = false;
      continue;
    }
    if (!open || part->entered)
      pieces.push_back({part->entered ? pixel_of(xu, yu, part->u0, part->v0) : own_pixel(points[i - 1])});
    pieces.back().push_back(part->left ? pixel_of(xu, yu, part->u1, part->v1) : own_pixel(points[i]));
    open = !part->left;
  }
  return pieces;
}

std::string pieces_path_data(const std::vector<std::vector<PixelPoint>>& pieces) {
  std::string d;
  for (const std::vector<PixelPoint>& piece : pieces)
    for (size_t k = 0; k < piece.size(); ++k) {
      if (!d.empty()) d += ' ';
      d += k == 0 ? 'M' : 'L';
      d += f1(piece[k].first);
      d += ',';
      d += f1(piece[k].second);
    }
  return d;
}

std::string path_data(const Plot& plot, const std::vector<PlotPoint>& points) {
  std::vector<PlotPoint> on_axes;
  std::vector<bool> joined;
  bool lifted = true;
  for (const PlotPoint& p : points) {
    if (!on_axis(plot.x_axis, p.x) || !on_axis(plot.y_axis, p.y)) {
      lifted = true;
      continue;
    }
    on_axes.push_back(p);
    joined.push_back(!lifted);
    lifted = false;
  }
  return pieces_path_data(clip_to_plot(plot.x_axis, plot.y_axis, area_left(plot), on_axes, joined, true));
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

void plot_dotted_curve(Plot& plot, const std::vector<PlotPoint>& points, uint64_t class_index) {
  const std::string d = path_data(plot, points);
  if (d.empty()) return;
  // Dashes of no length, which the round caps draw as dots.
  plot.plot_layer +=
      fmt::format("<path class=\"{}\" stroke-dasharray=\"0.1 5\" d=\"{}\"/>", line_class(class_index), d);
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
  if (!(px >= area_left(plot) - radius && px <= kPlotRight + radius && py >= kPlotTop - radius &&
        py <= kPlotBottom + radius))
    return;
  plot.plot_layer += fmt::format("<circle class=\"{}\" cx=\"{}\" cy=\"{}\" r=\"{}\"/>", dot_class(series_index),
                                 f1(px), f1(py), f1(radius));
}

void plot_arrow(Plot& plot, double x1, double y1, double x2, double y2, uint64_t series_index) {
  const auto [p1x, p1y] = plot_to_px(plot, x1, y1);
  const auto [p2x, p2y] = plot_to_px(plot, x2, y2);
  // A head off the plot shows no direction; the clip would hide it.
  if (!(p2x >= area_left(plot) && p2x <= kPlotRight && p2y >= kPlotTop && p2y <= kPlotBottom)) return;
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
  // The shaft from where it enters the plot.
  const std::vector<std::vector<PixelPoint>> shaft =
      clip_to_plot(plot.x_axis, plot.y_axis, area_left(plot), {{x1, y1}, {x2, y2}}, {false, true});
  const PixelPoint start = shaft.empty() ? PixelPoint{p1x, p1y} : shaft.front().front();
  plot.plot_layer += fmt::format("<path class=\"{}\" d=\"M{},{} L{},{}\"/>", line_class(series_index), f1(start.first),
                                 f1(start.second), f1(bx), f1(by));
  plot.plot_layer += fmt::format("<path class=\"{}\" d=\"M{},{} L{},{} L{},{} Z\"/>", dot_class(series_index),
                                 f1(p2x), f1(p2y), f1(bx + w * nx), f1(by + w * ny), f1(bx - w * nx),
                                 f1(by - w * ny));
}

void plot_filled_region(Plot& plot, const std::array<PlotPoint, 4>& points) {
  // The corners on the axes, of one run: a corner off them between two
  // that are on them leaves no outline.
  std::vector<PlotPoint> run;
  bool ended = false;
  for (const PlotPoint& p : points) {
    const bool on = on_axis(plot.x_axis, p.x) && on_axis(plot.y_axis, p.y);
    if (on && ended) return;
    if (on) run.push_back(p);
    ended = ended || (!on && !run.empty());
  }
  if (run.size() < 2) return;
  // Cut to the area edge by edge (Sutherland and Hodgman) in the axes'
  // units, so that no corner lies beyond the plot.
  const AxisUnits xu = axis_units(plot.x_axis), yu = axis_units(plot.y_axis);
  const AreaUnits area = area_units(xu, yu, area_left(plot));
  using Corner = std::pair<long double, long double>;
  std::vector<Corner> shape;
  for (const PlotPoint& p : run) shape.push_back({xu.of(p.x), yu.of(p.y)});
  // Each edge of the area: which coordinate, its value, and whether the
  // inside lies above it.
  const std::array<std::tuple<bool, long double, bool>, 4> edges = {
      {{true, area.x_min, true}, {true, area.x_max, false}, {false, area.y_min, true}, {false, area.y_max, false}}};
  for (const auto& [along_x, at, above] : edges) {
    std::vector<Corner> cut;
    auto inside = [&, along_x = along_x, at = at, above = above](const Corner& c) {
      const long double v = along_x ? c.first : c.second;
      return above ? v >= at : v <= at;
    };
    for (size_t k = 0; k < shape.size(); ++k) {
      const Corner& a = shape[k];
      const Corner& b = shape[(k + 1) % shape.size()];
      if (inside(a)) cut.push_back(a);
      if (inside(a) != inside(b)) {
        const long double t = along_x ? (at - a.first) / (b.first - a.first) : (at - a.second) / (b.second - a.second);
        cut.push_back({a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)});
      }
    }
    shape = std::move(cut);
    if (shape.empty()) return;
  }
  // Corners of the shape itself map as every mark maps its point.
  std::vector<PixelPoint> outline;
  for (const Corner& c : shape) {
    const auto own = std::find_if(run.begin(), run.end(),
                                  [&](const PlotPoint& p) { return xu.of(p.x) == c.first && yu.of(p.y) == c.second; });
    outline.push_back(own != run.end() ? PixelPoint{axis_pixel(plot.x_axis, own->x), axis_pixel(plot.y_axis, own->y)}
                                       : pixel_of(xu, yu, c.first, c.second));
  }
  plot.plot_layer += fmt::format("<path class=\"vqp-c2\" d=\"{} Z\"/>", pieces_path_data({outline}));
}

bool plot_draws_whole(const Plot& plot, const std::vector<PlotPoint>& points) {
  const AxisUnits xu = axis_units(plot.x_axis), yu = axis_units(plot.y_axis);
  const AreaUnits area = area_units(xu, yu, area_left(plot));
  return std::all_of(points.begin(), points.end(), [&](const PlotPoint& p) {
    return on_axis(plot.x_axis, p.x) && on_axis(plot.y_axis, p.y) && area_holds(area, xu.of(p.x), yu.of(p.y));
  });
}

bool plot_holds(const Plot& plot, double x, double y) {
  const auto [px, py] = plot_to_px(plot, x, y);
  return std::isfinite(px) && std::isfinite(py) && px >= area_left(plot) - 1 && px <= 505 && py >= 43 && py <= 279;
}

std::string plot_outside_text(const Plot& plot, double x, double y) {
  if (plot_holds(plot, x, y)) return {};
  const auto [px, py] = plot_to_px(plot, x, y);
  if (!std::isfinite(px) || !std::isfinite(py)) return "off the plot's scales";
  const std::string_view up_down = py < 43 ? "above" : py > 279 ? "below" : "";
  const std::string_view across =
      px < area_left(plot) - 1 ? "beyond the left edge of" : px > 505 ? "beyond the right edge of" : "";
  if (across.empty()) return fmt::format("{} the plot", up_down);
  if (up_down.empty()) return fmt::format("{} the plot", across);
  return fmt::format("{} and {} the plot", up_down, across);
}

namespace {

// led_label_spot for the label of the mark `own` among the plot's texts,
// lines, leaders, marks and dots so far.
std::optional<LabelSpot> led_clear_spot(const Plot& plot, const MarkDisc& own, std::string_view text,
                                        std::string_view cls, const std::vector<TextExtent>& taken,
                                        const std::vector<InkSegment>& lines, const std::vector<MarkDisc>& marks,
                                        const std::vector<TextExtent>& dots, LedReach reach = LedReach::Near) {
  return led_label_spot(own, text, cls, area_left(plot), taken, lines, drawn_lines(plot.overlay_layer), marks, dots,
                        drawn_data_lines(plot.plot_layer), reach);
}

// Whether a label of the text and class at the spot stands within
// kLeaderReach of the mark `own`, where a reader follows its leader back:
// one beside the plot further off, tied by a leader across the plot,
// reads as the plot's own text.
bool within_leader_reach(const MarkDisc& own, const TextExtent& box) {
  const double dx = std::max({box.left - own.x, 0.0, own.x - box.right});
  const double dy = std::max({box.top - own.y, 0.0, own.y - box.bottom});
  return std::hypot(dx, dy) <= kLeaderReach;
}
bool within_leader_reach(const MarkDisc& own, const LabelSpot& spot, std::string_view text, std::string_view cls) {
  return within_leader_reach(own, text_extent(text, cls, spot.x, spot.y, spot.anchor));
}

// The label of the mark `own` at a spot away from it, with its leader.
void place_led_label(Plot& plot, const MarkDisc& own, const LabelSpot& spot, std::string_view cls,
                     std::string_view text) {
  const TextExtent box = text_extent(text, cls, spot.x, spot.y, spot.anchor);
  plot.overlay_layer += leader_line(own.x, own.y, own.r, box, own.r + 6);
  plot.overlay_texts.push_back(box);
  plot.overlay_layer += fmt::format("<text class=\"{}\" x=\"{}\" y=\"{}\" text-anchor=\"{}\"{}>{}</text>", cls,
                                    f1(spot.x), f1(spot.y), spot.anchor, label_halo(), escape_svg_text(text));
}

}  // namespace

std::string map_request_mark(double px, double py) {
  return fmt::format(
      "<circle class=\"vqp-k\" cx=\"{0}\" cy=\"{1}\" r=\"8\"/><circle class=\"vqp-m\" style=\"fill:{2}\" "
      "cx=\"{0}\" cy=\"{1}\" r=\"4\"/>",
      f1(px), f1(py), kFigureInk);
}

void plot_map_marker(Plot& plot, double x, double y) {
  if (!plot_holds(plot, x, y)) return;
  const auto [px, py] = plot_to_px(plot, x, y);
  plot.overlay_layer += map_request_mark(px, py);
}

namespace {

// The request's marker with its label, placed as plot_user_marker tells.
void place_user_marker(Plot& plot, double x, double y, std::string_view label, bool keep_label) {
  const auto [px, py] = plot_to_px(plot, x, y);
  // The dots drawn before the ring, which its label keeps off.
  std::vector<TextExtent> dots = drawn_dots(plot.plot_layer);
  for (const TextExtent& d : drawn_dots(plot.overlay_layer)) dots.push_back(d);
  plot.overlay_layer += fmt::format(
      "<circle class=\"vqp-k\" cx=\"{0}\" cy=\"{1}\" r=\"8\"/><circle class=\"vqp-m\" cx=\"{0}\" cy=\"{1}\" r=\"4\"/>",
      f1(px), f1(py));
  if (label.empty()) return;
  // Shortened between whole words: a category's name cut inside a word
  // ("line of equi...") reads as another word.
  const std::string text = fit_words_width(label, class_font("vqp-mt"), std::numeric_limits<double>::infinity(),
                                           kMarkerLabelChars);
  const double w = class_text_width(text, "vqp-mt");
  // Across: within the plot area's width (and 8 pixels past its right edge),
  // clear of the y tick labels left of it.
  const double left = area_left(plot);
  // Where the label slides to the plot's sides it keeps clear of the frame's
  // line, which would read as the edge that cuts it.
  const double inner_left = left + kLabelFrameGap, inner_right = kPlotRight - kLabelFrameGap;
  std::string_view anchor = "start";
  double tx = px + 12;
  if (px + 12 + w > 512) {
    anchor = "end";
    tx = px - 12;
    // A long label near the middle fits on neither side of the point: it
    // stands over the point instead, moved only as far as it must to stay
    // within that width (at most 34 characters, which always fit).
    if (tx - w < left) {
      anchor = "middle";
      tx = std::clamp(px, inner_left + w / 2, std::max(inner_left + w / 2, inner_right - w / 2));
    }
  }
  // Down: above the point, or below it near the top; the other side where
  // the first would cover a text placed before; left out where both would.
  const double above = py - 10, below = py + 22;
  const std::array<double, 2> downs = above < 56 ? std::array{below, above} : std::array{above, below};
  std::vector<LabelSpot> spots;
  for (double baseline : downs) spots.push_back({tx, baseline, anchor});
  // Where a line crosses the label there, the same two spots on the
  // point's other side, or over and under it, may be clear of lines.
  if (anchor != "start" && px + 12 + w <= 512)
    for (double baseline : downs) spots.push_back({px + 12, baseline, "start"});
  if (anchor != "end" && px - 12 - w >= left)
    for (double baseline : downs) spots.push_back({px - 12, baseline, "end"});
  // Over or under the point, slid as far as it goes to either side of the
  // plot (short of the frame's line) while it still reaches within 12 pixels
  // of the point.
  if (inner_left + w >= px - 12)
    for (double baseline : downs) spots.push_back({inner_left, baseline, "start"});
  if (inner_right - w <= px + 12)
    for (double baseline : downs) spots.push_back({inner_right, baseline, "end"});
  // Over and under the ring, centred on it; then right or left of it, or
  // over or under it, in rows above and below it too: all inside the plot.
  const size_t inside_from = spots.size();
  spots.push_back({px, above, "middle"});
  spots.push_back({px, below, "middle"});
  for (const LabelAt& spot : spots_beside(plot, x, y, kRingRadius, text, "vqp-mt", 2)) {
    const auto [sx, sy] = plot_to_px(plot, spot.at.x, spot.at.y);
    spots.push_back({sx, sy, spot.anchor});
  }
  const std::vector<TextExtent> taken = placed_texts(plot);
  const std::vector<InkSegment> lines = drawn_lines(plot.plot_layer);
  // Above the point a label over the ring stands higher, clear of it.
  const MarkDisc ring{px, py, kRingRadius};
  for (LabelSpot& spot : spots)
    if (spot.y < py && mark_gap(ring, text_extent(text, "vqp-mt", spot.x, spot.y, spot.anchor)) <= 0)
      spot.y = py - kOverRing;
  // Every spot keeps off the plot's marks, stands nearer the ring than any
  // other mark and out of the frame's way.
  const std::vector<MarkDisc> marks = plot_marks(plot);
  auto beside_ring = [&](const TextExtent& box) {
    return clear_of_marks(box, marks) && nearest_to(box, ring, marks) && !frame_strikes(box, left);
  };
  // The first spot beside the point where no line of `under` crosses it.
  auto first_beside = [&](const std::vector<InkSegment>& under) -> std::optional<LabelSpot> {
    for (size_t i = 0; i < spots.size(); ++i) {
      const TextExtent box = text_extent(text, "vqp-mt", spots[i].x, spots[i].y, spots[i].anchor);
      const bool within = i < downs.size() || (box.top >= kPlotTop && box.bottom <= kPlotBottom &&
                                               (i < inside_from || (box.left >= left && box.right <= kPlotRight)));
      if (within && !meets_any(box, taken) && !box_crossed(box, under) && !meets_any(box, dots) && beside_ring(box))
        return spots[i];
    }
    return std::nullopt;
  };
  std::optional<LabelSpot> chosen = first_beside(lines);
  const bool nothing_under = chosen.has_value();
  bool clear_of_texts = false;
  for (size_t i = 0; i < downs.size() && !chosen; ++i) {
    const TextExtent box = text_extent(text, "vqp-mt", spots[i].x, spots[i].y, spots[i].anchor);
    if (meets_any(box, taken)) continue;
    clear_of_texts = true;
    if (beside_ring(box)) chosen = spots[i];
  }
  if (!chosen) {
    // A label that would stand on a mark, nearer another or across the
    // frame stands further out instead, as one kept whatever it covers.
    if (keep_label || clear_of_texts) plot_mark_label(plot, x, y, kRingRadius, {}, "vqp-mt", text, true, true, true);
    return;
  }
  // Every spot beside the point puts the label on a line or a dot: a
  // clear spot a leader away, where one is near, else anywhere in the plot,
  // else beside the plot in its rows within a leader's reach of the point,
  // so that the label hides no line. Where lines lie everywhere (a field of
  // directions, guides), a spot clear of the curves at least: beside the
  // point, a leader away, or, where none is inside the plot, beside it (a
  // spot plot_user_marker takes only for want of one clear of every line).
  if (!nothing_under) {
    for (const LedReach reach : {LedReach::Near, LedReach::Plot, LedReach::Figure})
      if (const std::optional<LabelSpot> led =
              led_clear_spot(plot, ring, text, "vqp-mt", taken, lines, marks, dots, reach);
          led && (reach != LedReach::Figure || within_leader_reach(ring, *led, text, "vqp-mt"))) {
        place_led_label(plot, ring, *led, "vqp-mt", text);
        return;
      }
    const std::vector<InkSegment> curves = drawn_curves(plot.plot_layer);
    if (const std::optional<LabelSpot> beside = first_beside(curves)) {
      chosen = beside;
    } else {
      for (const LedReach reach : {LedReach::Near, LedReach::Figure})
        if (const std::optional<LabelSpot> led =
                led_clear_spot(plot, ring, text, "vqp-mt", taken, curves, marks, dots, reach)) {
          place_led_label(plot, ring, *led, "vqp-mt", text);
          return;
        }
      // Curves everywhere: where they run the shortest way under the label.
      if (const std::optional<LabelSpot> least = least_covering_spot(
              ring, text, "vqp-mt", left, taken, curves, drawn_lines(plot.overlay_layer), marks, dots,
              text_extent(text, "vqp-mt", chosen->x, chosen->y, chosen->anchor), drawn_data_lines(plot.plot_layer))) {
        place_led_label(plot, ring, *least, "vqp-mt", text);
        return;
      }
    }
  }
  plot.overlay_texts.push_back(text_extent(text, "vqp-mt", chosen->x, chosen->y, chosen->anchor));
  plot.overlay_layer += fmt::format("<text class=\"vqp-mt\" x=\"{}\" y=\"{}\" text-anchor=\"{}\"{}>{}</text>",
                                    f1(chosen->x), f1(chosen->y), chosen->anchor, label_halo(), escape_svg_text(text));
}

// What a label's box hides of the plot: nothing (no line runs through its
// box, not even at a corner, and no dot lies under it); only lines that
// are no curve (a field's directions, guides, leaders); or a curve or a dot
// other than those of the mark at (px, py).
enum class Hidden { Nothing, Lines, Curves };
Hidden hidden_under(const Plot& plot, const TextExtent& box, double px, double py) {
  std::vector<TextExtent> dots;
  for (const std::string* layer : {&plot.plot_layer, &plot.overlay_layer})
    for (const TextExtent& d : drawn_dots(*layer))
      if (std::hypot((d.left + d.right) / 2 - px, (d.top + d.bottom) / 2 - py) > 0.5) dots.push_back(d);
  // A curve within its own half width of the letters' box runs under them
  // as drawn (the places written to a tenth of a pixel).
  const double reach = 1 - 0.05;
  const TextExtent drawn{box.left - reach, box.top - reach, box.right + reach, box.bottom + reach};
  if (label_hides(drawn, drawn_curves(plot.plot_layer), dots)) return Hidden::Curves;
  if (meets_any(box, dots) || box_run_through(box, drawn_lines(plot.plot_layer)) ||
      box_run_through(box, drawn_lines(plot.overlay_layer)))
    return Hidden::Lines;
  return Hidden::Nothing;
}

}  // namespace

std::vector<std::string> label_values(std::string_view label) {
  std::vector<std::string> parts;
  int depth = 0;
  size_t from = 0;
  for (size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] == '(' || label[i] == '[') ++depth;
    if (label[i] == ')' || label[i] == ']') --depth;
    if (depth == 0 && label[i] == ',' && label[i + 1] == ' ') {
      parts.emplace_back(label.substr(from, i - from));
      from = i + 2;
    }
  }
  if (parts.empty()) return {};
  parts.emplace_back(label.substr(from));
  return parts;
}

std::optional<std::string> label_without_place(std::string_view label) {
  const size_t at = label.find(" at ");
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  std::string head(label.substr(0, at));
  // A bracket after the place names the band the value lies in; one that
  // is the place itself ("at (0, 1)") goes with it.
  if (label.back() == ')')
    if (const size_t open = label.rfind(" ("); open != std::string_view::npos && open > at + 3)
      head += label.substr(open);
  return head;
}

void plot_user_marker(Plot& plot, double x, double y, std::string_view label, bool keep_label) {
  if (!plot_holds(plot, x, y)) return;
  if (label.empty()) {
    place_user_marker(plot, x, y, label, keep_label);
    return;
  }
  const auto [px, py] = plot_to_px(plot, x, y);
  // What the label placed on a copy of the plot hides, none where it is
  // left out.
  auto placed = [&, px = px, py = py](std::string_view text) -> std::pair<Plot, std::optional<Hidden>> {
    Plot trial = plot;
    const size_t texts = trial.overlay_texts.size();
    place_user_marker(trial, x, y, text, keep_label);
    std::optional<Hidden> hidden;
    if (trial.overlay_texts.size() > texts) hidden = hidden_under(plot, trial.overlay_texts.back(), px, py);
    return {std::move(trial), hidden};
  };
  auto [best, hidden] = placed(label);
  // A label with no spot clear of the lines and dots in the plot says less
  // where a shorter form finds one, and is left out where none does: the
  // caption says it whole.
  // Its shorter forms: the value without where it stands; what a time or
  // an input gives, then the time or input alone ("t = 2.4: (-0.74,
  // -0.68)" gives "(-0.74, -0.68)", then "t = 2.4"), which names the mark.
  std::vector<std::string> shorter;
  if (std::optional<std::string> head = label_without_place(label)) shorter.push_back(std::move(*head));
  if (const size_t colon = label.find(": "); colon != std::string_view::npos && colon + 2 < label.size()) {
    shorter.emplace_back(label.substr(colon + 2));
    shorter.emplace_back(label.substr(0, colon));
  }
  // One value of several ("w_r = 0.2, peak 3"): each in turn.
  for (std::string& value : label_values(label)) shorter.push_back(std::move(value));
  // A point named with its kind ("(0, 0) unstable node"): the point, whose
  // kind the headline or the caption gives.
  if (label.starts_with("("))
    if (const size_t close = label.find(") "); close != std::string_view::npos && close + 2 < label.size())
      shorter.emplace_back(label.substr(0, close + 1));
  // A value named once ("b12 = 1.47e+04"): the value alone, which its axis
  // names.
  if (const size_t is = label.find(" = ");
      is != std::string_view::npos && label.find(" = ", is + 3) == std::string_view::npos &&
      label.find(", ") == std::string_view::npos && is + 3 < label.size())
    shorter.emplace_back(label.substr(is + 3));
  // A name with another in brackets after it ("unstable star (proper
  // node)", "degenerate (line of equilibria)"): the name before them.
  if (label.ends_with(")"))
    if (const size_t open = label.rfind(" ("); open != std::string_view::npos && open > 0) {
      const std::string_view aside = label.substr(open + 2, label.size() - open - 3);
      if (!aside.empty() && std::all_of(aside.begin(), aside.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ';
          }))
        shorter.emplace_back(label.substr(0, open));
    }
  if (hidden && *hidden == Hidden::Nothing) {
    plot = std::move(best);
    return;
  }
  for (const std::string& text : shorter) {
    auto [trial, less] = placed(text);
    if (less && *less == Hidden::Nothing) {
      plot = std::move(trial);
      return;
    }
  }
  // No spot beside the ring, nor one a leader across no path reaches, holds
  // even a shorter form clear of the lines (a ring inside the paths that
  // wind into it or round it): the label stands at the nearest spot of the
  // plot's free space that holds it, whole or else shorter, without a
  // leader; its green ties it to the ring.
  std::vector<TextExtent> dots = drawn_dots(plot.plot_layer);
  for (const TextExtent& d : drawn_dots(plot.overlay_layer)) dots.push_back(d);
  place_user_marker(plot, x, y, "", keep_label);
  const MarkDisc ring{px, py, kRingRadius};
  std::vector<std::string> forms = {std::string(label)};
  forms.insert(forms.end(), shorter.begin(), shorter.end());
  for (const std::string& form : forms) {
    const std::string text = fit_words_width(form, class_font("vqp-mt"), std::numeric_limits<double>::infinity(),
                                             kMarkerLabelChars);
    if (text.empty()) continue;
    if (const std::optional<LabelSpot> spot =
            free_label_spot(ring, text, "vqp-mt", area_left(plot), placed_texts(plot), drawn_lines(plot.plot_layer),
                            drawn_lines(plot.overlay_layer), plot_marks(plot), dots)) {
      plot.overlay_texts.push_back(text_extent(text, "vqp-mt", spot->x, spot->y, spot->anchor));
      plot.overlay_layer += fmt::format("<text class=\"vqp-mt\" x=\"{}\" y=\"{}\" text-anchor=\"{}\"{}>{}</text>",
                                        f1(spot->x), f1(spot->y), spot->anchor, label_halo(), escape_svg_text(text));
      return;
    }
  }
  // Nowhere in the plot: the ring alone, the label said in the caption.
  plot.left_out_labels.emplace_back(label);
}

std::string left_out_labels_text(const std::vector<std::string>& labels) {
  if (labels.empty()) return {};
  std::string quoted;
  for (size_t i = 0; i < labels.size(); ++i)
    quoted += (i == 0 ? "" : i + 1 == labels.size() ? " and " : ", ") + fmt::format("\"{}\"", labels[i]);
  // A spot clear of the lines may still be reached only by a leader across
  // one, which would read as another line of the plot.
  return labels.size() == 1 ? fmt::format(" The label {} is left out: every spot for it lies over a line of the plot "
                                          "or is reached only across one.",
                                          quoted)
                            : fmt::format(" The labels {} are left out: every spot for them lies over a line of the "
                                          "plot or is reached only across one.",
                                          quoted);
}

void plot_label(Plot& plot, double x, double y, std::string_view anchor, std::string_view cls,
                std::string_view text) {
  const std::optional<LabelPlace> place = label_place(plot, x, y, anchor, cls, text);
  if (!place) return;
  plot.overlay_texts.push_back(place->box);
  plot.overlay_layer += fmt::format("<text class=\"{}\" x=\"{}\" y=\"{}\" text-anchor=\"{}\"{}>{}</text>", cls,
                                    f1(place->x), f1(place->y), anchor, label_halo(), escape_svg_text(text));
}

namespace {

// Where plot_label_clear would put a label among the texts, lines and marks
// of the plot so far: the first spot whose label covers no text and no
// mark, stands out of the frame's way and, for the label of the mark `own`,
// nearer it than any other mark, and that no line crosses and no dot lies
// under; else the first such spot of `extra` (more spots beside the mark).
// Where there is none, `crossed` is the first of the spots that only a line
// or a dot spoils.
struct SpotChoice {
  std::optional<LabelAt> clear;
  std::optional<LabelAt> crossed;
};
SpotChoice label_spot_among(const Plot& plot, const std::vector<LabelAt>& spots, std::string_view cls,
                            std::string_view text, const std::vector<TextExtent>& taken,
                            const std::vector<InkSegment>& lines, const std::vector<MarkDisc>& marks,
                            const std::optional<MarkDisc>& own, const std::vector<TextExtent>& dots = {},
                            const std::vector<LabelAt>& extra = {}) {
  const double left = area_left(plot);
  auto acceptable = [&](const LabelAt& spot) -> std::optional<LabelPlace> {
    const std::optional<LabelPlace> place = label_place(plot, spot.at.x, spot.at.y, spot.anchor, cls, text);
    if (!place || meets_any(place->box, taken) || !clear_of_marks(place->box, marks) ||
        (own && !nearest_to(place->box, *own, marks)) || frame_strikes(place->box, left))
      return std::nullopt;
    return place;
  };
  SpotChoice choice;
  for (const LabelAt& spot : spots) {
    const std::optional<LabelPlace> place = acceptable(spot);
    if (!place) continue;
    if (!box_crossed(place->box, lines) && !meets_any(place->box, dots)) {
      choice.clear = spot;
      return choice;
    }
    if (!choice.crossed) choice.crossed = spot;
  }
  for (const LabelAt& spot : extra) {
    const std::optional<LabelPlace> place = acceptable(spot);
    if (place && !box_crossed(place->box, lines) && !meets_any(place->box, dots)) {
      choice.clear = spot;
      return choice;
    }
  }
  return choice;
}

// plot_label_clear among the texts, lines and marks of the plot so far, as
// label_spot_among chooses: the clear spot, else the one a line crosses.
bool label_clear_among(Plot& plot, const std::vector<LabelAt>& spots, std::string_view cls, std::string_view text,
                       const std::vector<TextExtent>& taken, const std::vector<InkSegment>& lines,
                       const std::vector<MarkDisc>& marks) {
  const SpotChoice choice = label_spot_among(plot, spots, cls, text, taken, lines, marks, std::nullopt);
  const std::optional<LabelAt>& spot = choice.clear ? choice.clear : choice.crossed;
  if (!spot) return false;
  plot_label(plot, spot->at.x, spot->at.y, spot->anchor, cls, text);
  return true;
}

// The dots of both layers but those of the mark `own` (its ring and dot).
std::vector<TextExtent> dots_but(const Plot& plot, const MarkDisc& own) {
  std::vector<TextExtent> dots;
  for (const std::string* layer : {&plot.plot_layer, &plot.overlay_layer})
    for (const TextExtent& d : drawn_dots(*layer))
      if (std::hypot((d.left + d.right) / 2 - own.x, (d.top + d.bottom) / 2 - own.y) > 0.5) dots.push_back(d);
  return dots;
}

}  // namespace

bool plot_label_clear(Plot& plot, const std::vector<PlotPoint>& at, std::string_view anchor, std::string_view cls,
                      std::string_view text) {
  std::vector<LabelAt> spots;
  for (const PlotPoint& p : at) spots.push_back({p, anchor});
  return label_clear_among(plot, spots, cls, text, placed_texts(plot), drawn_lines(plot.plot_layer), plot_marks(plot));
}

bool plot_label_clear(Plot& plot, const std::vector<LabelAt>& spots, std::string_view cls, std::string_view text) {
  return label_clear_among(plot, spots, cls, text, placed_texts(plot), drawn_lines(plot.plot_layer), plot_marks(plot));
}

bool plot_mark_label(Plot& plot, double x, double y, double radius, const std::vector<LabelAt>& beside,
                     std::string_view cls, std::string_view text, bool further_out, bool clear_of_curves,
                     bool clear_of_lines) {
  if (text.empty()) return false;
  const auto [px, py] = plot_to_px(plot, x, y);
  if (!std::isfinite(px) || !std::isfinite(py)) return false;
  // Nothing is drawn where the label finds no place beside the mark, so the
  // texts, lines and marks serve the search further out as well.
  const std::vector<TextExtent> taken = placed_texts(plot);
  const std::vector<InkSegment> lines = drawn_lines(plot.plot_layer);
  std::vector<MarkDisc> marks = plot_marks(plot);
  const MarkDisc own{px, py, radius};
  marks.push_back(own);
  // Beside the mark, in rows above and below it too, where nothing lies
  // under the label; else a leader away where a spot near the mark is that
  // clear; else beside the mark over a line (seen through the label's
  // halo), or further out.
  const std::vector<TextExtent> dots = dots_but(plot, own);
  const SpotChoice choice = label_spot_among(plot, beside, cls, text, taken, lines, marks, own, dots,
                                             spots_beside(plot, x, y, radius, text, cls, 2));
  if (choice.clear) {
    plot_label(plot, choice.clear->at.x, choice.clear->at.y, choice.clear->anchor, cls, text);
    return true;
  }
  if (choice.crossed || further_out)
    if (const std::optional<LabelSpot> led = led_clear_spot(plot, own, text, cls, taken, lines, marks, dots)) {
      place_led_label(plot, own, *led, cls, text);
      return true;
    }
  // Clear of every line or not at all: a leader away anywhere in the plot,
  // else beside it in its rows, else further out where no line crosses it.
  if (clear_of_lines) {
    for (const LedReach reach : {LedReach::Plot, LedReach::Figure})
      if (const std::optional<LabelSpot> led = led_clear_spot(plot, own, text, cls, taken, lines, marks, dots, reach);
          led && (reach != LedReach::Figure || within_leader_reach(own, *led, text, cls))) {
        place_led_label(plot, own, *led, cls, text);
        return true;
      }
    if (!further_out) return false;
  }
  // A label that hides no curve: where no spot near the mark is clear of
  // the lines, the nearest clear one in the plot a leader away; where lines
  // lie everywhere (a field of directions, guides), a spot clear of the
  // curves at least: beside the mark, a leader away, or, where none is
  // inside the plot, beside it.
  if (clear_of_curves && !clear_of_lines && (choice.crossed || further_out)) {
    if (const std::optional<LabelSpot> led =
            led_clear_spot(plot, own, text, cls, taken, lines, marks, dots, LedReach::Plot)) {
      place_led_label(plot, own, *led, cls, text);
      return true;
    }
    const std::vector<InkSegment> curves = drawn_curves(plot.plot_layer);
    const SpotChoice beside_curves = label_spot_among(plot, beside, cls, text, taken, curves, marks, own, dots,
                                                      spots_beside(plot, x, y, radius, text, cls, 2));
    if (beside_curves.clear) {
      plot_label(plot, beside_curves.clear->at.x, beside_curves.clear->at.y, beside_curves.clear->anchor, cls, text);
      return true;
    }
    for (const LedReach reach : {LedReach::Near, LedReach::Figure})
      if (const std::optional<LabelSpot> led = led_clear_spot(plot, own, text, cls, taken, curves, marks, dots, reach)) {
        place_led_label(plot, own, *led, cls, text);
        return true;
      }
    // Curves everywhere: where they run the shortest way under the label,
    // against the spot beside the mark over a line, or any spot further out.
    const std::optional<LabelPlace> crossed =
        choice.crossed
            ? label_place(plot, choice.crossed->at.x, choice.crossed->at.y, choice.crossed->anchor, cls, text)
            : std::nullopt;
    if (const std::optional<LabelSpot> least = least_covering_spot(
            own, text, cls, area_left(plot), taken, curves, drawn_lines(plot.overlay_layer), marks, dots,
            crossed ? std::optional<TextExtent>(crossed->box) : std::nullopt, drawn_data_lines(plot.plot_layer))) {
      place_led_label(plot, own, *least, cls, text);
      return true;
    }
  }
  if (choice.crossed && !clear_of_lines) {
    plot_label(plot, choice.crossed->at.x, choice.crossed->at.y, choice.crossed->anchor, cls, text);
    return true;
  }
  if (!further_out) return false;
  // Further out, at the nearest spot within the figure and clear of every
  // text and mark (a line under it is seen through its halo); the leader
  // then shows whose label it is, and runs over no text, no other mark and
  // no leader drawn before, and none of those runs through the label.
  const std::vector<InkSegment> leaders = drawn_lines(plot.overlay_layer);
  const std::vector<InkSegment> data_lines = drawn_data_lines(plot.plot_layer);
  const double left = area_left(plot);
  auto further = [&, px = px, py = py](bool in_rows) {
    return first_clear_spot(spots_around(px, py, text, cls), text, cls, {}, [&](const TextExtent& box) {
      const bool beyond = box.left < kEdgeMargin || box.right > kFigureWidth - kEdgeMargin || box.top < 0 ||
                          box.bottom > 340;
      if (clear_of_lines && (box_crossed(box, lines) || meets_any(box, dots) || !within_leader_reach(own, box)))
        return false;
      // Inside the plot a label stands within a leader's reach of its mark;
      // beside it, its leader crosses no line.
      const bool inside =
          box.left >= left && box.right <= kPlotRight && box.top >= kPlotTop && box.bottom <= kPlotBottom;
      if (inside && !within_leader_reach(own, box)) return false;
      // A leader across a line of data reads as another line of the plot.
      if (const std::optional<InkSegment> leader = leader_piece(own.x, own.y, radius, box, radius + 6))
        if (leader_crosses(*leader, data_lines) ||
            (!inside &&
             std::any_of(lines.begin(), lines.end(), [&](const InkSegment& s) { return pieces_meet(*leader, s); })))
          return false;
      // The request's label stands in the plot's rows where it can: over
      // the plot it reads as part of the title, under it as part of the x
      // axis's label.
      if (beyond || (in_rows && (box.top < kPlotTop || box.bottom > kPlotBottom)) || meets_any(box, taken) ||
          !clear_of_marks(box, marks) || frame_strikes(box, left) || box_crossed(box, leaders))
        return false;
      const std::optional<InkSegment> leader = leader_piece(own.x, own.y, radius, box, radius + 6);
      return leader ? leader_clear(*leader, own, taken, leaders, marks) : nearest_to(box, own, marks);
    });
  };
  std::optional<LabelSpot> spot = clear_of_curves ? further(true) : std::nullopt;
  // The request's label kept clear of the lines is left out rather than
  // read as part of the title or the x axis's label.
  if (!spot && !(clear_of_curves && clear_of_lines)) spot = further(false);
  if (!spot) return false;
  place_led_label(plot, own, *spot, cls, text);
  return true;
}

std::vector<LabelAt> spots_beside(const Plot& plot, double x, double y, double radius, std::string_view text,
                                  std::string_view cls, int rows) {
  const auto [px, py] = plot_to_px(plot, x, y);
  const double per_px_x = (plot.x_axis.hi - plot.x_axis.lo) / (plot.x_axis.px_to - plot.x_axis.px_from);
  const double per_px_y = (plot.y_axis.hi - plot.y_axis.lo) / (plot.y_axis.px_to - plot.y_axis.px_from);
  const double size = class_font(cls).size;
  // The row through the centre holds the text's middle at the mark's.
  const double centred = (kTextAscent - kTextDescent) / 2 * size;
  std::vector<std::pair<double, LabelAt>> scored;
  for (int row = -rows; row <= rows; ++row) {
    const double baseline = py + centred + kLegendLineHeight * row;
    for (std::string_view anchor : {"start", "end", "middle"}) {
      const double dx = anchor == "start" ? radius + 4 : anchor == "end" ? -(radius + 4) : 0;
      const TextExtent box = text_extent(text, cls, px + dx, baseline, anchor);
      const double gx = std::max({box.left - px, 0.0, px - box.right});
      const double gy = std::max({box.top - py, 0.0, py - box.bottom});
      if (anchor == "middle" && gy <= radius) continue;
      // On a log axis a pixel is no fixed step of the value: the spot is
      // the value at its pixel.
      const double sx = plot.x_axis.log ? inverse_pixel(plot.x_axis, px + dx) : x + dx * per_px_x;
      const double sy = plot.y_axis.log ? inverse_pixel(plot.y_axis, baseline) : y + (baseline - py) * per_px_y;
      scored.push_back({gx * gx + gy * gy, LabelAt{{sx, sy}, anchor}});
    }
  }
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<LabelAt> spots;
  for (const auto& [distance, spot] : scored) spots.push_back(spot);
  return spots;
}

void plot_mark_dot(Plot& plot, double x, double y, uint64_t series_index, double radius) {
  const auto [px, py] = plot_to_px(plot, x, y);
  if (!std::isfinite(px) || !std::isfinite(py)) return;
  plot.overlay_layer += fmt::format("<circle class=\"{}\" cx=\"{}\" cy=\"{}\" r=\"{}\"/>", dot_class(series_index),
                                    f1(px), f1(py), f1(radius));
}

double plot_key(Plot& plot, const std::vector<std::string>& lines, std::string_view cls) {
  if (lines.empty()) return kFigureHeight;
  double widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, class_text_width(line, cls));
  const double width = 2 * kLegendPadding + widest;
  const double height = 2 * kLegendPadding + kLegendLineHeight * static_cast<double>(lines.size()) - 2;
  const double left = area_left(plot);
  const std::vector<TextExtent> taken = placed_texts(plot);
  std::vector<InkSegment> drawn = drawn_lines(plot.plot_layer);
  for (const InkSegment& s : drawn_lines(plot.overlay_layer)) drawn.push_back(s);
  std::vector<TextExtent> dots = drawn_dots(plot.plot_layer);
  for (const TextExtent& d : drawn_dots(plot.overlay_layer)) dots.push_back(d);
  for (const MarkDisc& m : plot.marks_to_come) dots.push_back({m.x - m.r, m.y - m.r, m.x + m.r, m.y + m.r});
  auto clear = [&](const TextExtent& b) { return !meets_any(b, taken) && !meets_any(b, dots) && !box_crossed(b, drawn); };
  // A corner, then every place in the plot area.
  std::optional<TextExtent> box;
  if (const TextExtent corner = clearest_corner(width, height, left, taken, dots, drawn); clear(corner)) box = corner;
  for (double y = kPlotTop + 6; !box && y + height <= kPlotBottom - 6; y += kSpotStep)
    for (double x = left + 6; !box && x + width <= kPlotRight - 6; x += kSpotStep)
      if (const TextExtent b{x, y, x + width, y + height}; clear(b)) box = b;
  // Under the plot the key starts at the plot's left edge, or further left
  // where a wide line needs the room.
  const double x = box ? box->left + kLegendPadding : std::clamp(kFigureWidth - kEdgeMargin - widest, kEdgeMargin, left);
  const double first = box ? box->top + kLegendPadding + 11 : kKeyBaseline;
  if (box)
    plot.overlay_layer += fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"3\" fill=\"{}\"/>",
                                      f1(box->left), f1(box->top), f1(width), f1(height), kFigurePaper);
  for (size_t k = 0; k < lines.size(); ++k) {
    const double baseline = first + kLegendLineHeight * static_cast<double>(k);
    plot.overlay_texts.push_back(text_extent(lines[k], cls, x, baseline, "start"));
    plot.overlay_layer += fmt::format("<text class=\"{}\" x=\"{}\" y=\"{}\">{}</text>", cls, f1(x), f1(baseline),
                                      escape_svg_text(lines[k]));
  }
  return box ? kFigureHeight : kKeyBaseline + kLegendLineHeight * static_cast<double>(lines.size() - 1) + 8;
}

void plot_push_raw(Plot& plot, std::string_view text) { plot.plot_layer += text; }

void plot_legend_entry(Plot& plot, std::string_view label, uint64_t series_index, LegendKey key) {
  plot.legend.push_back(LegendEntry{std::string(label), series_index, key});
}

FinishedPlot plot_finish_sized(const Plot& plot) {
  FinishedPlot finished;
  std::string& out = finished.body;
  const double left = area_left(plot);
  draw_axes(out, plot.x_axis, plot.y_axis, plot.x_label, plot.y_label, plot.title, left, kXLabelBaseline,
            plot.overlay_texts);
  out += plot_clip_open(left);
  out += plot.plot_layer;
  out += "</g>";
  out += plot.overlay_layer;
  const LegendLayout legend = legend_layout(plot);
  if (!legend.inside) {
    for (const LegendPlace& key : legend.keys)
      out += fmt::format("{}<text class=\"vqp-lt\" x=\"{}\" y=\"{}\">{}</text>",
                         legend_key(key, f1(key.x), f1(key.x + 14), svg_plain(key.baseline - 4)), f1(key.x + 18),
                         svg_plain(key.baseline), escape_svg_text(key.label));
    return finished;
  }
  // Stacked in the plot's clearest corner, the oldest entry on top, on a
  // backing of the paper so that no line runs through a label; else at the
  // first place in the plot where it covers nothing; else, where every
  // place would hide some of the data, under the plot's x label in a
  // figure taller by its rows.
  const size_t n = legend.keys.size();
  double widest = 0;
  for (const LegendPlace& key : legend.keys) widest = std::max(widest, class_text_width(key.label, "vqp-lt"));
  const double width = 2 * kLegendPadding + 18 + widest;
  const double height = 2 * kLegendPadding + kLegendLineHeight * static_cast<double>(n) - 2;
  std::vector<InkSegment> lines = drawn_lines(plot.plot_layer);
  for (const InkSegment& s : drawn_lines(plot.overlay_layer)) lines.push_back(s);
  std::vector<TextExtent> dots = drawn_dots(plot.plot_layer);
  for (const TextExtent& d : drawn_dots(plot.overlay_layer)) dots.push_back(d);
  const std::optional<TextExtent> place = clear_place(width, height, left, plot.overlay_texts, dots, lines);
  double x = std::clamp(kFigureWidth - kEdgeMargin - 18 - widest, kEdgeMargin, left), first = kKeyBaseline;
  if (place) {
    out += fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"3\" fill=\"{}\"/>", f1(place->left),
                       f1(place->top), f1(width), f1(height), kFigurePaper);
    x = place->left + kLegendPadding;
    first = place->top + kLegendPadding + 11;
  } else {
    finished.height = kKeyBaseline + kLegendLineHeight * static_cast<double>(n - 1) + 8;
  }
  for (size_t k = 0; k < n; ++k) {
    LegendPlace key = legend.keys[n - 1 - k];
    key.x = x;
    const double baseline = first + kLegendLineHeight * static_cast<double>(k);
    out += fmt::format("{}<text class=\"vqp-lt\" x=\"{}\" y=\"{}\">{}</text>",
                       legend_key(key, f1(x), f1(x + 14), f1(baseline - 4)), f1(x + 18), f1(baseline),
                       escape_svg_text(key.label));
  }
  return finished;
}

std::string plot_finish(const Plot& plot) { return plot_finish_sized(plot).body; }

std::optional<std::vector<LegendSpot>> legend_rows(const std::vector<double>& widths, std::string_view title,
                                                  const std::vector<MarkDisc>& marks) {
  // The lower row's texts reach this far down; a mark at the plot's top
  // edge may stand up into it.
  const double row_bottom = kLegendBaseline + kTextDescent * class_font("vqp-lt").size;
  std::vector<LegendSpot> spots;
  double used = 0, right = kPlotRight;
  size_t i = 0;
  for (; i < widths.size(); ++i) {
    // An entry that would stand on a mark moves left past it, the room it
    // leaves counted as used.
    double skipped = 0;
    for (bool moved = true; moved;) {
      moved = false;
      for (const MarkDisc& m : marks)
        if (m.y - m.r < row_bottom && right - skipped - widths[i] < m.x + m.r && m.x - m.r < right - skipped) {
          skipped = right - (m.x - m.r);
          moved = true;
        }
    }
    if (used + skipped + widths[i] > kPlotRight - kPlotLeft) break;
    used += skipped + widths[i];
    right -= skipped + widths[i];
    spots.push_back({right, kLegendBaseline});
  }
  if (i == widths.size()) return spots;
  if (i == 0) return std::nullopt;
  const double title_end = title.empty() ? kPlotLeft - kLegendTitleGap
                                         : text_extent(shown_title(title), "vqp-mt", kTitleLeft, 20, "start").right;
  right = kPlotRight;
  for (; i < widths.size(); ++i) {
    right -= widths[i];
    spots.push_back({right, kUpperLegendBaseline});
  }
  if (right < title_end + kLegendTitleGap) return std::nullopt;
  return spots;
}

std::vector<LabelSpot> outward_spots(double px, double py, double gap, double figure_height) {
  std::vector<LabelSpot> spots;
  // A label beside its mark has its baseline about 5 pixels below the
  // mark's centre; further rows step 16 pixels at a time.
  for (int k = 2;; ++k) {
    const double up = py + 5 - 16.0 * k, down = py + 5 + 16.0 * k;
    const bool up_in = up > 12, down_in = down < figure_height - 2;
    if (!up_in && !down_in) break;
    for (double y : {up, down}) {
      if ((y == up && !up_in) || (y == down && !down_in)) continue;
      spots.push_back({px + gap, y, "start"});
      spots.push_back({px - gap, y, "end"});
      spots.push_back({px, y, "middle"});
    }
  }
  return spots;
}

}  // namespace vq
