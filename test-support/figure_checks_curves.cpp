// The figure checks of figure_checks.h that measure curves that reach what they
// mark, sampled functions drawn within a pixel, and figures that write the
// answer they mark.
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

std::optional<double> axis_pixel_of(const PlotAxis& axis, double value) {
  std::vector<const AxisTick*> labelled;
  for (const AxisTick& t : axis.ticks)
    if (t.value) labelled.push_back(&t);
  if (labelled.size() < 2 || !std::isfinite(value)) return std::nullopt;
  const AxisTick& a = *labelled.front();
  const AxisTick& b = *labelled.back();
  if (evenly_valued(axis)) {
    if (*b.value == *a.value) return std::nullopt;
    return a.px + (value - *a.value) * (b.px - a.px) / (*b.value - *a.value);
  }
  // A log axis: the logarithms of the labelled ticks lie evenly.
  const bool positive = std::all_of(labelled.begin(), labelled.end(), [](const AxisTick* t) { return *t->value > 0; });
  if (!positive || !(value > 0) || *a.value == *b.value) return std::nullopt;
  const double per_px = (std::log10(*b.value) - std::log10(*a.value)) / (b.px - a.px);
  const double span = std::fabs(std::log10(*b.value) - std::log10(*a.value));
  for (const AxisTick* t : labelled)
    if (std::fabs(std::log10(*a.value) + (t->px - a.px) * per_px - std::log10(*t->value)) > 0.01 * span)
      return std::nullopt;
  return a.px + (std::log10(value) - std::log10(*a.value)) / per_px;
}

namespace {

// The solid lines of a panel that put data inside its frame: curves of
// every series class, not guides, arrows or legend keys.
std::vector<const InkElement*> panel_lines(const PlotInk& ink, int panel, const Box& frame) {
  std::vector<const InkElement*> out;
  for (const InkElement& e : ink.elements)
    if (e.panel == panel && e.tag == "path" && !e.dashed && !e.arrow_shaft && e.cls.starts_with("vqp-c") &&
        draws_data(e, frame))
      out.push_back(&e);
  return out;
}

double line_distance(const InkElement& line, double x, double y) {
  double best = std::numeric_limits<double>::infinity();
  for (const auto& sub : line.subpaths) {
    if (sub.size() == 1) best = std::min(best, std::hypot(sub[0].first - x, sub[0].second - y));
    for (size_t i = 1; i < sub.size(); ++i)
      best = std::min(best, point_segment_distance(x, y, Segment{sub[i - 1].first, sub[i - 1].second, sub[i].first,
                                                                 sub[i].second, line.panel}));
  }
  return best;
}

// The number that follows a word in a text ("peak 1" of "w_r = 10, peak 1").
std::optional<double> number_after_word(const std::string& text, std::string_view word) {
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool starts = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
    const size_t end = at + word.size();
    if (!starts || end + 1 >= text.size() || text[end] != ' ') continue;
    const char next = text[end + 1];
    if (!(is_digit(next) || next == '-' || next == '+' || next == '.')) continue;
    const std::vector<double> n = numbers_in(std::string_view(text).substr(end));
    if (!n.empty()) return n.front();
  }
  return std::nullopt;
}

std::string pixels_text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

}  // namespace

std::vector<std::string> curve_mark_faults(const FigureLayout& layout) {
  const PlotInk ink = plot_ink(layout.svg);
  const bool function_figure = sampled_function_figure(layout);
  std::vector<std::string> faults;
  const std::vector<Mark> marks = layout_marks(layout);
  const std::vector<int> texts = element_texts(layout);
  for (const InkElement& mark : ink.elements) {
    if (mark.tag != "circle" || mark.cls != "vqp-m") continue;
    const auto frame = std::find_if(ink.frames.begin(), ink.frames.end(), [&](const auto& f) {
      return f.first == mark.panel && box_holds(grown(f.second, kMarkSlack), mark.cx, mark.cy);
    });
    if (frame == ink.frames.end()) continue;
    const std::vector<const InkElement*> lines = panel_lines(ink, mark.panel, frame->second);
    const Box inside = grown(frame->second, -0.6);
    // The curves sampled at the mark's x: a point there, not one where the
    // line was cut at the plot's edge.
    std::vector<const InkElement*> sampled;
    for (const InkElement* line : lines) {
      bool here = false;
      for (const auto& sub : line->subpaths)
        for (const auto& [x, y] : sub)
          here = here || (std::fabs(x - mark.cx) <= 0.051 && box_holds(inside, x, y));
      if (here) sampled.push_back(line);
    }
    const bool on_sampled = std::any_of(sampled.begin(), sampled.end(), [&](const InkElement* line) {
      return line_distance(*line, mark.cx, mark.cy) <= kOnCurve;
    });
    // A trajectory of a phase plane passes the mark's x anywhere.
    if (function_figure && !sampled.empty() && !on_sampled)
      faults.push_back("the request's mark at " + point_text(mark.cx, mark.cy) + " lies on none of the " +
                       std::to_string(sampled.size()) + " curves sampled at its x: \"" + caption_head(layout.caption) +
                       "\"");
    // The mark's own label.
    std::string label;
    for (size_t i = 0; i < layout.elements.size(); ++i) {
      if (texts[i] < 0) continue;
      const std::optional<size_t> own = labelled_mark(layout, marks, i);
      if (own && marks[*own].panel == mark.panel && std::hypot(marks[*own].x - mark.cx, marks[*own].y - mark.cy) <= 0.5)
        label = layout.texts[static_cast<size_t>(texts[i])].text;
    }
    std::optional<double> extreme = number_after_word(label, "peak");
    if (!extreme) extreme = number_after_word(label, "largest");
    if (!extreme) continue;
    const auto axis = std::find_if(ink.axes.begin(), ink.axes.end(),
                                   [&](const PlotAxis& a) { return !a.x && a.panel == mark.panel; });
    if (axis != ink.axes.end())
      if (const std::optional<double> py = axis_pixel_of(*axis, *extreme); py && std::fabs(*py - mark.cy) > 1.5)
        faults.push_back("the mark labelled \"" + label + "\" stands " + pixels_text(std::fabs(*py - mark.cy)) +
                         " pixels from " + sig_text(*extreme, 4) + " on its axis");
    double top = std::numeric_limits<double>::infinity();
    double nearest = std::numeric_limits<double>::infinity();
    for (const InkElement* line : lines) {
      nearest = std::min(nearest, line_distance(*line, mark.cx, mark.cy));
      for (const auto& sub : line->subpaths)
        for (const auto& [x, y] : sub)
          if (box_holds(grown(frame->second, 0.5), x, y)) top = std::min(top, y);
    }
    if (nearest > kOnCurve)
      faults.push_back("the mark labelled \"" + label + "\" lies " + pixels_text(nearest) +
                       " pixels from the nearest curve");
    else if (top < mark.cy - 1.5)
      faults.push_back("a curve rises " + pixels_text(mark.cy - top) + " pixels above the mark labelled \"" + label +
                       "\"");
  }
  return faults;
}

bool sampled_function_figure(const FigureLayout& layout) {
  const PlotInk ink = plot_ink(layout.svg);
  const std::string& id = ink.id;
  auto x_label = [&](std::string_view label) {
    return std::any_of(ink.axes.begin(), ink.axes.end(), [&](const PlotAxis& a) { return a.x && a.label == label; });
  };
  if (id.starts_with("vqm-"))
    return id.ends_with("-response") || id.ends_with("-curve-2") || (id.ends_with("-profiles") && x_label("Position x"));
  // The answer against a varied input, without the dots of whole steps.
  const bool varied = layout.caption.find(" runs from ") != std::string::npos &&
                      layout.caption.find("every other input as you entered it") != std::string::npos;
  const bool dotted = std::any_of(ink.elements.begin(), ink.elements.end(), [](const InkElement& e) {
    return e.tag == "circle" && e.cls.starts_with("vqp-d") && e.r < kMarkRadius;
  });
  return varied && !dotted;
}

std::vector<std::string> unresolved_curve_faults(const FigureLayout& layout) {
  if (!sampled_function_figure(layout) || layout.caption.find(kUnresolvedSentence) != std::string::npos) return {};
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& [panel, frame] : ink.frames) {
    const Box inside = grown(frame, -0.6);
    for (const InkElement* line : panel_lines(ink, panel, frame)) {
      // A count drawn as steps (level runs joined upright) jumps where it
      // changes: its corners are the drawing, not a function stepped over.
      bool stepped = true;
      for (const auto& drawn : line->subpaths)
        for (size_t i = 1; i < drawn.size() && stepped; ++i)
          stepped = std::fabs(drawn[i].first - drawn[i - 1].first) < 0.05 ||
                    std::fabs(drawn[i].second - drawn[i - 1].second) < 0.05;
      if (stepped) continue;
      double worst = 0;
      std::pair<double, double> at{0, 0};
      for (const auto& drawn : line->subpaths) {
        // A point written twice is one point of the line.
        std::vector<std::pair<double, double>> sub;
        for (const auto& p : drawn)
          if (sub.empty() || sub.back() != p) sub.push_back(p);
        for (size_t i = 1; i + 1 < sub.size(); ++i) {
          if (!box_holds(inside, sub[i - 1].first, sub[i - 1].second) || !box_holds(inside, sub[i].first, sub[i].second) ||
              !box_holds(inside, sub[i + 1].first, sub[i + 1].second))
            continue;
          const double bend = point_segment_distance(
              sub[i].first, sub[i].second, Segment{sub[i - 1].first, sub[i - 1].second, sub[i + 1].first, sub[i + 1].second, panel});
          if (bend > worst) {
            worst = bend;
            at = sub[i];
          }
        }
      }
      if (worst > kLargestBend)
        faults.push_back("a curve (" + line->cls + ") turns by " + pixels_text(worst) + " pixels at its sample " +
                         point_text(at.first, at.second) + ": \"" + caption_head(layout.caption) + "\"");
    }
  }
  return faults;
}

std::vector<std::string> unwritten_answer_faults(const FigureLayout& layout, const std::vector<double>& answer) {
  const size_t at = layout.caption.find("Marked");
  if (at == std::string::npos) return {};
  const std::string sentence = layout.caption.substr(at, layout.caption.find(". ", at) - at);
  auto same = [](double a, double b) { return std::fabs(a - b) <= 5e-4 * std::fabs(b); };
  // The answer's values the sentence gives.
  std::vector<double> stated;
  for (double n : numbers_in(sentence))
    for (double v : answer)
      if (std::isfinite(v) && same(n, v)) stated.push_back(v);
  // Those a mark of the request stands at, across or up.
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<double> marked;
  for (const InkElement& mark : ink.elements) {
    if (mark.tag != "circle" || mark.cls != "vqp-m") continue;
    // A mark on the cells of a map marks a cell, which its colour tells.
    const bool on_cells = std::any_of(ink.elements.begin(), ink.elements.end(), [&](const InkElement& c) {
      const bool band = c.rect.bottom - c.rect.top >= kPlotHeightPixels - 1;
      return c.tag == "rect" && c.panel == mark.panel && c.cls != "vqp-f" && c.fill != kPaper && !band &&
             box_holds(c.rect, mark.cx, mark.cy);
    });
    if (on_cells) continue;
    // The mark's centre is written to a tenth of a pixel: a value a quarter
    // of a pixel away is another.
    for (const PlotAxis& axis : ink.axes) {
      if (axis.panel != mark.panel) continue;
      // A value that the axis draws within a pixel of 0 stands where 0
      // does, which the mark may mark instead (an equilibrium at 0 beside
      // a count of 1 on an axis to 3000).
      const std::optional<double> zero = axis_pixel_of(axis, 0);
      const double at = axis.x ? mark.cx : mark.cy;
      // The number of the sentence the mark stands nearest to on this axis
      // is the one it marks there (an input, as often as not).
      std::optional<double> nearest;
      double nearest_gap = 0.25;
      for (double n : numbers_in(sentence))
        if (const std::optional<double> px = axis_pixel_of(axis, n); px && std::fabs(*px - at) <= nearest_gap) {
          nearest_gap = std::fabs(*px - at);
          nearest = n;
        }
      for (double v : stated) {
        const std::optional<double> px = axis_pixel_of(axis, v);
        if (nearest && px && same(*nearest, v) && (v == 0 || !zero || std::fabs(*px - *zero) > 1)) marked.push_back(v);
      }
    }
  }
  if (marked.empty()) return {};
  // Any of the answer's values the sentence gives will do: a mark at the
  // last step's time and value may be labelled with the value alone. A
  // label no spot holds clear of the lines is given by the caption, which
  // says it is left out.
  std::vector<std::string> written = said_left_out_labels(layout.caption);
  for (const DrawnText& t : layout.texts)
    if (t.cls != "vqp-t" && t.cls != "vqp-l") written.push_back(t.text);
  for (const std::string& text : written)
    for (double n : numbers_in(text))
      for (double v : stated)
        if (same(n, v)) return {};
  return {"no text of the figure gives the answer " + sig_text(marked.front(), 4) + " that its mark stands at: \"" +
          caption_head(layout.caption) + "\""};
}

}  // namespace vq::figcheck
