// The figure checks of figure_checks.h that measure what the plots draw:
// something in every frame, what the caption counts, profiles whole, data over
// its axes, readable log axes, counts on whole ticks; and the layout check of
// every document.
#include "figure_checks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <numbers>
#include <tuple>

#include "figures/bends.h"
#include "figures/ink.h"
#include "figures/records.h"
#include "figures/text_extent.h"
#include "figure_checks_detail.h"

namespace vq::figcheck {

// Compares what a figure's SVG draws with what its caption, frames and axis ticks lead a reader to
// expect, and words each mismatch as a fault string. The plot checks parse the SVG through
// plot_ink, pick elements by panel, tag and class, and measure them in pixels; an empty list means
// nothing to report. Small helpers read counts out of captions, tell whether a line meets the
// frame's edge, and turn ticks into scales. No check here keeps state between calls, so their
// order is free. layout_faults stands apart: it starts from raw SVG and joins the results of three
// layout checks.
std::vector<std::string> empty_plot_faults(const FigureLayout& layout) {
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& plot : ink.frames) {
    const int panel = plot.first;
    const Box& frame = plot.second;
    // Only elements of the frame's own panel count, so ink in a neighbouring panel cannot hide an
    // empty plot.
    const bool drawn = std::any_of(ink.elements.begin(), ink.elements.end(),
                                   [&](const InkElement& e) { return e.panel == panel && draws_data(e, frame); });
    if (!drawn) faults.push_back("a plot with nothing drawn in it: \"" + caption_head(layout.caption) + "\"");
  }
  return faults;
}

// Finds a count written between two fixed pieces of text, as a number or as a word up to twelve.
// With "from " and " start", the text "from three starts" gives 3, as `after` need only match the
// beginning of what follows. Gives nothing where no such place holds a readable count, which
// callers must keep apart from a stated 0.
std::optional<long> stated_count(const std::string& text, std::string_view before, std::string_view after) {
  static constexpr std::string_view kWords[] = {"no",  "one",   "two",  "three", "four", "five", "six",
                                                "seven", "eight", "nine", "ten",   "eleven", "twelve"};
  for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
    const size_t start = at + before.size();
    size_t end = start;
    while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
    // A place with no word, or with other text after the word, is passed over and the search goes
    // on at the next `before`, so a common opening such as a single space still finds the right
    // spot.
    if (end == start || text.compare(end, after.size(), after) != 0) continue;
    std::string word = text.substr(start, end - start);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::all_of(word.begin(), word.end(), [](char c) { return is_digit(c); })) return std::atol(word.c_str());
    // A word's index in the table is its value, so "no" reads as 0 and the order of kWords must
    // not change. An unlisted word such as "several" falls through to the next match.
    for (size_t k = 0; k < std::size(kWords); ++k)
      if (word == kWords[k]) return static_cast<long>(k);
  }
  return std::nullopt;
}

// Collects the lines that count as solutions or trajectories. The three classes are matched
// exactly, so the slope segments of class vqp-c4 stay out of the count. The pointers go into
// ink.elements: `ink` must outlive the result and stay unchanged.
std::vector<const InkElement*> drawn_curves(const PlotInk& ink, int panel, const Box& frame) {
  std::vector<const InkElement*> out;
  for (const InkElement& e : ink.elements)
    if (e.panel == panel && e.tag == "path" && !e.arrow_shaft &&
        (e.cls == "vqp-c" || e.cls == "vqp-c2" || e.cls == "vqp-c3") && draws_data(e, frame))
      out.push_back(&e);
  return out;
}

// Tells whether a point lies within 0.6 px of one of the frame's four lines, on either side. The
// range tests keep out points that are level with a line but beyond its ends.
bool on_frame_edge(const Box& frame, double x, double y) {
  const bool across = x >= frame.left - 0.6 && x <= frame.right + 0.6;
  const bool along = y >= frame.top - 0.6 && y <= frame.bottom + 0.6;
  return (across && (std::fabs(y - frame.top) <= 0.6 || std::fabs(y - frame.bottom) <= 0.6)) ||
         (along && (std::fabs(x - frame.left) <= 0.6 || std::fabs(x - frame.right) <= 0.6));
}

// A curve leaves the plot if one of its points lies more than 0.5 px outside, or if a piece of two
// or more points starts or ends on the edge. The second case is needed because a clipped line has
// no points outside.
bool leaves_frame(const InkElement& e, const Box& frame) {
  const Box within = grown(frame, 0.5);
  for (const auto& sub : e.subpaths) {
    for (const auto& [x, y] : sub)
      if (!box_holds(within, x, y)) return true;
    // A line cut at the plot's edge ends on it.
    if (sub.size() >= 2 && (on_frame_edge(frame, sub.front().first, sub.front().second) ||
                            on_frame_edge(frame, sub.back().first, sub.back().second)))
      return true;
  }
  return false;
}

// Gives how many curves the caption admits run off the plot, 0 when it says nothing. Later tests
// overwrite earlier ones, so an explicit number replaces the 1 of the singular wording.
long said_run_off(const std::string& caption) {
  long said = 0;
  if (caption.find("One trajectory runs off the plot") != std::string::npos ||
      caption.find("runs off the plot") != std::string::npos)
    said = 1;
  if (const std::optional<long> n = stated_count(caption, " ", " trajectories run off the plot")) said = *n;
  if (caption.find("Both orbits run off the plot") != std::string::npos ||
      caption.find("Both trajectories run off the plot") != std::string::npos)
    said = 2;
  if (const std::optional<long> n = stated_count(caption, "All ", " trajectories run off the plot")) said = *n;
  return said;
}

std::vector<std::string> caption_count_faults(const FigureLayout& layout) {
  const PlotInk ink = plot_ink(layout.svg);
  // The caption speaks of the figure as a whole, so its counts can be set against a plot only when
  // there is exactly one frame.
  if (ink.frames.size() != 1) return {};
  // Named, not bound as a pair: a lambda below takes the frame.
  const int panel = ink.frames.front().first;
  const Box& frame = ink.frames.front().second;
  const std::string& caption = layout.caption;
  const std::vector<const InkElement*> curves = drawn_curves(ink, panel, frame);
  std::vector<std::string> faults;
  // A count the caption does not state is no fault: the comparison is skipped, so each call below
  // can be made without checking first.
  auto compare = [&](std::optional<long> stated, size_t drawn, std::string_view what) {
    if (stated && static_cast<size_t>(*stated) != drawn)
      faults.push_back("the caption counts " + std::to_string(*stated) + " " + std::string(what) + ", the plot draws " +
                       std::to_string(drawn));
  };
  if (const std::optional<long> stated = stated_count(caption, "the direction at ", " grid point")) {
    size_t segments = 0;
    for (const InkElement& e : ink.elements) {
      if (e.panel != panel || e.tag != "path" || e.cls != "vqp-c4" || e.dashed || e.subpaths.size() != 1 ||
          e.subpaths[0].size() != 2)
        continue;
      const auto& [a, b] = std::pair{e.subpaths[0][0], e.subpaths[0][1]};
      // Slope marks are told from other two-point lines by length alone, whatever their direction:
      // 17.5 px counts as one, 16.9 px does not.
      if (std::fabs(std::hypot(b.first - a.first, b.second - a.second) - 18) < 1) ++segments;
    }
    compare(stated, segments, "slope directions");
  }
  compare(stated_count(caption, "with ", " solution"), curves.size(), "solution curves");
  for (const auto& [before, after] : {std::pair{": ", " trajector"}, std::pair{"from ", " start"}})
    compare(stated_count(caption, before, after), curves.size(), "trajectories");
  // Trajectories and orbits that leave the plot, against what the caption
  // says of them.
  const bool phase = caption.find("rajector") != std::string::npos || caption.find(" orbit") != std::string::npos;
  if (phase && caption.find("the direction at ") == std::string::npos) {
    // Counts curves, not crossings: a trajectory that goes out at both sides of the plot adds one.
    const size_t leaving = static_cast<size_t>(
        std::count_if(curves.begin(), curves.end(), [&](const InkElement* e) { return leaves_frame(*e, frame); }));
    const long said = said_run_off(caption);
    // A silent caption gives 0 here, so a single curve that leaves without a word of it is already
    // a fault, and so is a claim that more leave than do.
    if (static_cast<size_t>(said) != leaving)
      faults.push_back(std::to_string(leaving) + " of " + std::to_string(curves.size()) +
                       " trajectories leave the plot, the caption says " + std::to_string(said));
    // A stable equilibrium that every trajectory leaves reads as unstable.
    const bool stable = caption.find("asymptotically stable") != std::string::npos &&
                        caption.find("not asymptotically stable") == std::string::npos;
    if (stable && !curves.empty() && leaving == curves.size() && caption.find(" return") == std::string::npos)
      faults.push_back("every trajectory of an asymptotically stable equilibrium leaves the plot, the caption says "
                       "not that they return");
  }
  // The answers of a varied input: each series draws a point for every
  // one, but those the caption leaves out. Points cut off at the plot's
  // edge are not counted here.
  if (const std::optional<long> stated = stated_count(caption, "(", " solutions)")) {
    bool cut = false;
    size_t most = 0;
    // The longest series stands for the number of answers drawn. Every point is counted, even one
    // outside, but such a point also sets `cut`, which drops the comparison below.
    for (const InkElement* e : curves) {
      size_t inside = 0;
      for (const auto& sub : e->subpaths)
        for (const auto& [x, y] : sub) {
          if (!box_holds(grown(frame, 0.5), x, y) || on_frame_edge(frame, x, y)) cut = true;
          ++inside;
        }
      most = std::max(most, inside);
    }
    const long left_out = stated_count(caption, " ", " of them ").value_or(0);
    // Only too few points are a fault. With 9 solutions stated and 2 of them left out, 7 points
    // pass and 6 are reported; extra points on a line do no harm.
    if (!cut && !curves.empty() && static_cast<long>(most) + left_out < *stated)
      faults.push_back("the caption counts " + std::to_string(*stated) + " solutions, the plot draws " +
                       std::to_string(most) + (left_out > 0 ? " and leaves out " + std::to_string(left_out) : ""));
  }
  // The cells of a map: each cell one answer, a blank one said.
  for (size_t at = caption.find("each of the "); at != std::string::npos; at = std::string::npos) {
    long columns = 0, rows = 0;
    if (std::sscanf(caption.c_str() + at, "each of the %ld x %ld cells", &columns, &rows) != 2) break;
    size_t cells = 0;
    for (const InkElement& e : ink.elements) {
      if (e.panel != panel || e.tag != "rect") continue;
      const double w = e.rect.right - e.rect.left, h = e.rect.bottom - e.rect.top;
      if (w == 12 && h == 10) continue;
      // A shaded rectangle as tall as the plot, to within a pixel, is a band behind the data and
      // not a cell.
      if (e.cls.starts_with("vqp-s") && h >= frame.bottom - frame.top - 1) continue;
      if (e.cls == "vqp-f" || e.cls == "vqp-k" || e.fill == kPaper || !box_holds(grown(frame, 1), (e.rect.left + e.rect.right) / 2,
                                                              (e.rect.top + e.rect.bottom) / 2))
        continue;
      ++cells;
    }
    // For "20 x 10 cells" 200 rectangles are expected; 188 are a fault unless the caption mentions
    // blank cells. More rectangles than cells are let pass.
    if (static_cast<long>(cells) < columns * rows && caption.find("blank") == std::string::npos)
      faults.push_back("the caption counts " + std::to_string(columns * rows) + " cells, the plot fills " +
                       std::to_string(cells) + " and leaves the blank ones unsaid");
  }
  return faults;
}

// Tells whether the gap between two pieces of a line runs from edge to edge of the panel's plot.
// Both ends must lie on the frame, though not on the same side of it; a break with one end inside
// the plot is a real one.
bool edge_gap(const PlotInk& ink, int panel, const std::pair<double, double>& end,
              const std::pair<double, double>& start) {
  return std::any_of(ink.frames.begin(), ink.frames.end(), [&](const auto& f) {
    return f.first == panel && on_frame_edge(f.second, end.first, end.second) &&
           on_frame_edge(f.second, start.first, start.second);
  });
}

bool profile_figure(const PlotInk& ink) {
  return ink.id.ends_with("-profiles") ||
         std::any_of(ink.axes.begin(), ink.axes.end(), [](const PlotAxis& a) { return a.x && a.label == "Entry"; });
}

std::vector<std::string> broken_profile_faults(const FigureLayout& layout) {
  const PlotInk ink = plot_ink(layout.svg);
  if (!profile_figure(ink)) return {};
  std::vector<std::string> faults;
  for (const InkElement& e : ink.elements) {
    if (e.tag != "path" || e.dashed || !e.cls.starts_with("vqp-c")) continue;
    // A line cut where it leaves the plot and where it comes back is one
    // line: the gap between its pieces lies off the plot.
    size_t pieces = 0;
    const std::vector<std::pair<double, double>>* last = nullptr;
    for (const auto& sub : e.subpaths) {
      if (sub.empty()) continue;
      // The first piece that is not empty counts as one, and each later gap that does not lie off
      // the plot adds another. Three pieces with one gap at the edge and one in the middle make
      // two.
      if (last == nullptr || !edge_gap(ink, e.panel, last->back(), sub.front())) ++pieces;
      last = &sub;
    }
    if (pieces > 1)
      faults.push_back("a profile (" + e.cls + ") drawn in " + std::to_string(pieces) + " pieces: \"" +
                       caption_head(layout.caption) + "\"");
  }
  return faults;
}

// Reports lines that break between neighbouring dots on an x axis of counts. The caller's `counts`
// decides from the label which axes those are. A caption that says something is left out explains
// such breaks, so the figure is then not judged.
std::vector<std::string> unjoined_count_faults(const FigureLayout& layout,
                                                      bool (*counts)(std::string_view axis_label)) {
  const PlotInk ink = plot_ink(layout.svg);
  if (layout.caption.find(" are left out") != std::string::npos ||
      layout.caption.find(" is left out") != std::string::npos)
    return {};
  std::vector<std::string> faults;
  for (const PlotAxis& axis : ink.axes) {
    if (!axis.x || axis.label.empty() || !counts(axis.label)) continue;
    std::vector<double> dots;
    // Circles of kMarkRadius or more are kept out, so that a mark is not taken for a data point.
    for (const InkElement& e : ink.elements)
      if (e.panel == axis.panel && e.tag == "circle" && e.cls.starts_with("vqp-d") && e.r < kMarkRadius)
        dots.push_back(e.cx);
    if (dots.empty()) continue;
    for (const InkElement& e : ink.elements) {
      if (e.panel != axis.panel || e.tag != "path" || e.dashed || !e.cls.starts_with("vqp-c")) continue;
      for (size_t i = 1; i < e.subpaths.size(); ++i) {
        if (e.subpaths[i - 1].empty() || e.subpaths[i].empty()) continue;
        if (edge_gap(ink, e.panel, e.subpaths[i - 1].back(), e.subpaths[i].front())) continue;
        const double from = e.subpaths[i - 1].back().first, to = e.subpaths[i].front().first;
        // A dot strictly between the two ends, with half a pixel to spare, means the line passes
        // over a point that is still drawn, so the break shows something. A gap with no dot in it
        // has no such reason and is reported.
        const bool skips = std::any_of(dots.begin(), dots.end(), [&](double x) {
          return x > std::min(from, to) + 0.5 && x < std::max(from, to) - 0.5;
        });
        if (skips) continue;
        char where[64];
        std::snprintf(where, sizeof where, " between x = %.1f and %.1f", from, to);
        faults.push_back("a line (" + e.cls + ") against \"" + axis.label + "\" broken" + where + ": \"" +
                         caption_head(layout.caption) + "\"");
      }
    }
  }
  return faults;
}

// Measures a linear scale from the first and last labelled ticks: 0 at 50 px and 10 at 250 px give
// 20 px per unit. The absolute value lets x and y be compared although pixels grow downwards.
// Gives nothing with fewer than two labels or with equal values.
std::optional<double> pixels_per_unit(const PlotAxis& axis) {
  const AxisTick* first = nullptr;
  const AxisTick* last = nullptr;
  for (const AxisTick& t : axis.ticks) {
    if (!t.value) continue;
    if (first == nullptr) first = &t;
    last = &t;
  }
  if (first == nullptr || first == last || *last->value == *first->value) return std::nullopt;
  return std::fabs((last->px - first->px) / (*last->value - *first->value));
}

// The two scales may differ by 2% of the larger: 20 and 20.3 px per unit pass as equal. An axis
// without a measurable scale makes the answer false.
bool equal_scales(const PlotInk& ink, int panel) {
  std::optional<double> x, y;
  for (const PlotAxis& a : ink.axes)
    if (a.panel == panel) (a.x ? x : y) = pixels_per_unit(a);
  return x && y && std::fabs(*x - *y) <= 0.02 * std::max(*x, *y);
}

std::vector<std::string> narrow_data_faults(const FigureLayout& layout) {
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& entry : ink.frames) {
    // Named apart, not bound, as lambdas below take them.
    const auto& panel = entry.first;
    const auto& frame = entry.second;
    // With equal scales on both axes, one cannot be stretched to fit the data without the other,
    // so a narrow span is no fault there.
    if (equal_scales(ink, panel)) continue;
    std::vector<std::pair<double, double>> points;
    for (const InkElement& e : ink.elements) {
      if (e.panel != panel) continue;
      if (e.tag == "path" && !e.dashed && (e.cls.starts_with("vqp-c") || e.cls == "vqp-m"))
        for (const auto& sub : e.subpaths) points.insert(points.end(), sub.begin(), sub.end());
      if (e.tag == "circle" && (e.cls.starts_with("vqp-d") || e.cls == "vqp-m")) points.push_back({e.cx, e.cy});
    }
    if (points.size() < 2) continue;
    const Box within = grown(frame, 1);
    // One point outside is enough to skip the plot: the span of the visible part would not be the
    // span of the data.
    if (!std::all_of(points.begin(), points.end(), [&](const auto& p) { return box_holds(within, p.first, p.second); }))
      continue;
    // A line cut at the plot's edge goes on beyond it: the data is wider
    // than what the plot shows.
    if (std::any_of(points.begin(), points.end(), [&](const auto& p) { return on_frame_edge(frame, p.first, p.second); }))
      continue;
    const auto [x_lo, x_hi] = std::minmax_element(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto [y_lo, y_hi] = std::minmax_element(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& [name, span, length] : {std::tuple{"x", x_hi->first - x_lo->first, frame.right - frame.left},
                                             std::tuple{"y", y_hi->second - y_lo->second, frame.bottom - frame.top}}) {
      // A span of zero, as of a constant solution, is passed over, since no choice of range could
      // widen it.
      if (span > 0 && span < kLeastDataShare * length) {
        char text[160];
        std::snprintf(text, sizeof text, "data spans %.1f of the %.0f pixels of the %s axis: ", span, length, name);
        faults.push_back(text + std::string("\"") + caption_head(layout.caption) + "\"");
      }
    }
  }
  return faults;
}

// Tells whether the labels fit an evenly stepped axis. Labels 0 and 20 four ticks apart give a
// step of 5, which fits; 1 and 100 two ticks apart give 49.5, whose mantissa 4.95 is no usual
// step. Unlabelled ticks between them count as steps too.
bool reads_linear(const PlotAxis& axis) {
  std::vector<std::pair<size_t, double>> labelled;
  for (size_t i = 0; i < axis.ticks.size(); ++i)
    if (axis.ticks[i].value) labelled.push_back({i, *axis.ticks[i].value});
  if (labelled.size() < 2) return false;
  const auto [i, a] = labelled.front();
  const auto [j, b] = labelled.back();
  // The indices were collected in rising order and there are at least two, so j - i is never zero.
  const double step = std::fabs(b - a) / static_cast<double>(j - i);
  if (!(step > 0)) return false;
  const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
  // 10 stands beside 1 because rounding can put a step just under a power of ten, where its
  // mantissa comes out near 10.
  static constexpr double kNiceSteps[] = {1, 2, 5, 10};
  const bool nice = std::any_of(std::begin(kNiceSteps), std::end(kNiceSteps),
                                [&](double m) { return std::fabs(mantissa - m) < 1e-6 * m; });
  // The first label must also be a whole multiple of the step: a first label of 3 with steps of 5
  // does not read as linear.
  return nice && std::fabs(a / step - std::round(a / step)) < 1e-6 * std::max(1.0, std::fabs(a / step));
}

std::vector<std::string> log_tick_faults(const FigureLayout& layout) {
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const PlotAxis& axis : ink.axes) {
    if (axis.ticks.empty()) continue;
    const size_t labelled = static_cast<size_t>(
        std::count_if(axis.ticks.begin(), axis.ticks.end(), [](const AxisTick& t) { return t.value.has_value(); }));
    // Three labels are enough to read a log axis by. With fewer, the axis passes only if its ticks
    // read as linear, since two labels do fix a linear scale.
    if (labelled >= 3 || reads_linear(axis)) continue;
    std::string values;
    for (const AxisTick& t : axis.ticks)
      if (t.value) values += (values.empty() ? "" : ", ") + sig_text(*t.value, 4);
    faults.push_back(std::string(axis.x ? "x" : "y") + " axis \"" + axis.label + "\" with " +
                     std::to_string(axis.ticks.size()) + " ticks, labelled " + (values.empty() ? "none" : values));
  }
  return faults;
}

std::vector<std::string> integer_tick_faults(const FigureLayout& layout,
                                                    bool (*counts)(std::string_view axis_label)) {
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const PlotAxis& axis : ink.axes) {
    if (axis.label.empty() || !counts(axis.label)) continue;
    std::vector<const AxisTick*> labelled;
    for (const AxisTick& t : axis.ticks)
      if (t.value) labelled.push_back(&t);
    std::vector<double> values;
    if (labelled.size() >= 2) {
      const double per_px = (*labelled.back()->value - *labelled.front()->value) / (labelled.back()->px - labelled.front()->px);
      // Unlabelled ticks get their value from the line through the first and last labels. With 0
      // at 50 px and 1 at 150 px, a bare tick at 100 px stands for 0.5 and is reported.
      for (const AxisTick& t : axis.ticks) values.push_back(t.value ? *t.value : *labelled.front()->value + (t.px - labelled.front()->px) * per_px);
    } else {
      // One label gives no scale, so bare ticks cannot be valued and only the label itself is
      // judged.
      for (const AxisTick* t : labelled) values.push_back(*t->value);
    }
    for (double v : values) {
      // The tolerance is 0.02 of a count, to absorb rounded pixel positions, and grows only for
      // values beyond a billion.
      if (std::fabs(v - std::round(v)) <= 0.02 * std::max(1.0, std::fabs(v) * 1e-9)) continue;
      faults.push_back(std::string(axis.x ? "x" : "y") + " axis of counts \"" + axis.label + "\" has a tick at " +
                       sig_text(v, 4));
      // One fault per axis is enough, as a fractional step would repeat at tick after tick.
      break;
    }
  }
  return faults;
}

std::vector<std::string> layout_faults(std::string_view svg) {
  const FigureLayout layout = figure_layout(svg);
  std::vector<std::string> faults = overlap_faults(layout);
  for (std::string& f : mark_faults(layout)) faults.push_back(std::move(f));
  // This check takes the SVG itself, not the parsed layout, which is why the function is given the
  // text and parses it above.
  for (std::string& f : mark_and_key_faults(svg)) faults.push_back(std::move(f));
  return faults;
}

}  // namespace vq::figcheck
