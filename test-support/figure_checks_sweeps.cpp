// The figure checks of figure_checks.h that measure what a sweep over one input
// reads as: whole numbers as dots, figures of one answer apart, values off the
// plot counted, axes wider than rounding, counts apart from lists, the
// request's dot apart, labels of marks whole, the request's own line readable.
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

// ---- What a sweep over one input reads as ----

namespace {

// Whether an axis's labelled ticks lie unevenly by value, as a log axis's
// do: the value per pixel of its first two steps differs.
bool uneven_axis(const PlotAxis& axis) {
  std::vector<const AxisTick*> labelled;
  for (const AxisTick& t : axis.ticks)
    if (t.value) labelled.push_back(&t);
  if (labelled.size() < 3) return false;
  const AxisTick &a = *labelled[0], &b = *labelled[1], &c = *labelled[2];
  const double step1 = (*b.value - *a.value) / (b.px - a.px), step2 = (*c.value - *b.value) / (c.px - b.px);
  return std::fabs(step1 - step2) > 1e-6 * std::max(std::fabs(step1), std::fabs(step2));
}

// The pixel of the value 0 on a linear axis, from its labelled ticks.
std::optional<double> zero_pixel(const PlotAxis& axis) {
  if (!reads_linear(axis)) return std::nullopt;
  const std::optional<double> per_unit = pixels_per_unit(axis);
  const auto tick = std::find_if(axis.ticks.begin(), axis.ticks.end(), [](const AxisTick& t) { return t.value.has_value(); });
  if (!per_unit || tick == axis.ticks.end()) return std::nullopt;
  return tick->px + *tick->value * *per_unit * (axis.x ? -1 : 1);
}

}  // namespace

// The axis of a panel, across or up; none where the panel has no grid.
const PlotAxis* panel_axis(const PlotInk& ink, int panel, bool x) {
  for (const PlotAxis& a : ink.axes)
    if (a.panel == panel && a.x == x) return &a;
  return nullptr;
}

std::vector<std::string> joined_whole_number_faults(const FigureLayout& layout,
                                                    bool (*whole)(std::string_view axis_label)) {
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& [panel, frame] : ink.frames) {
    const PlotAxis* x_axis = panel_axis(ink, panel, true);
    if (x_axis == nullptr || !whole(x_axis->label)) continue;
    for (size_t i : data_lines(ink, panel, frame)) {
      const InkElement& line = ink.elements[i];
      // A step is level or upright; a piece across both ways joins two
      // whole numbers by the values between them.
      for (const auto& sub : line.subpaths)
        for (size_t j = 1; j < sub.size(); ++j) {
          const auto& [x1, y1] = sub[j - 1];
          const auto& [x2, y2] = sub[j];
          if (std::fabs(x2 - x1) < 0.5 || std::fabs(y2 - y1) < 0.5) continue;
          faults.push_back("a line (" + line.cls + ") along \"" + x_axis->label + "\" runs on a slope from " +
                           point_text(x1, y1) + " to " + point_text(x2, y2) + ": \"" + caption_head(layout.caption) +
                           "\"");
          j = sub.size();
        }
      if (!faults.empty()) break;
    }
  }
  return faults;
}

std::vector<std::string> alike_title_faults(const std::vector<std::pair<std::string, std::string>>& slug_and_title) {
  std::vector<std::string> faults;
  for (size_t i = 0; i < slug_and_title.size(); ++i)
    for (size_t j = i + 1; j < slug_and_title.size(); ++j)
      if (slug_and_title[i].second == slug_and_title[j].second) {
        faults.push_back(slug_and_title[i].first + " and " + slug_and_title[j].first + " share the title \"" +
                         slug_and_title[i].second + "\"");
        break;
      }
  return faults;
}

std::vector<std::string> uncounted_cut_line_faults(const FigureLayout& layout) {
  const PlotInk ink = plot_ink(layout.svg);
  const std::string& caption = layout.caption;
  const bool solutions = stated_count(caption, "(", " solutions)").has_value();
  // The answers of a varied input left off are counted one by one ("For 9
  // of them y lies off the plot, its line cut at the plot's edge");
  // other lines are said to run off.
  bool counted = false;
  if (solutions) {
    for (size_t at = caption.find(" of them "); at != std::string::npos && !counted; at = caption.find(" of them ", at + 1)) {
      const size_t end = caption.find(". ", at);
      const std::string sentence = caption.substr(at, end == std::string::npos ? std::string::npos : end - at);
      counted = sentence.find("off the plot") != std::string::npos && sentence.find("cut") != std::string::npos;
    }
  } else {
    counted = says_off_plot(caption);
  }
  if (counted) return {};
  for (const auto& [panel, frame] : ink.frames) {
    // Orbits and trajectories in a plane of one scale say what runs off
    // them in their own words (caption_count_faults). A log axis spans
    // every value, down to the smallest double, where no margin is left
    // below it: its lines end on its edges where their values do.
    if (equal_scales(ink, panel)) continue;
    if (const PlotAxis* y_axis = panel_axis(ink, panel, false); y_axis != nullptr && uneven_axis(*y_axis)) continue;
    // A line cut at the edge ends on it to the tenth of a pixel it is
    // written to; a sample of the data near the edge, within the margin a
    // range at the end of the doubles cannot keep, does not.
    auto cut_there = [&frame = frame](double x, double y) {
      return x >= frame.left - 0.05 && x <= frame.right + 0.05 &&
             (std::fabs(y - frame.top) <= 0.05 || std::fabs(y - frame.bottom) <= 0.05);
    };
    for (size_t i : data_lines(ink, panel, frame))
      for (const auto& sub : ink.elements[i].subpaths) {
        if (sub.size() < 2) continue;
        for (const auto& end : {sub.front(), sub.back()})
          if (cut_there(end.first, end.second))
            return {"a line (" + ink.elements[i].cls + ") cut at the plot's edge at " +
                    point_text(end.first, end.second) + ", the caption counting nothing off the plot: \"" +
                    caption_head(caption) + "\""};
      }
  }
  return {};
}

std::vector<std::string> rounding_axis_faults(const FigureLayout& layout) {
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const PlotAxis& axis : ink.axes) {
    std::optional<double> lo, hi;
    double size = 0, px_lo = 0, px_hi = 0;
    for (const AxisTick& t : axis.ticks) {
      if (!t.value) continue;
      if (!lo || *t.value < *lo) px_lo = t.px;
      if (!hi || *t.value > *hi) px_hi = t.px;
      lo = lo ? std::min(*lo, *t.value) : *t.value;
      hi = hi ? std::max(*hi, *t.value) : *t.value;
      size = std::max(size, std::fabs(*t.value));
    }
    if (!lo || !(*hi > *lo)) continue;
    // The range the whole axis spans, past its first and last ticks (by
    // their share of its pixels: a value per pixel of values near 1e-308
    // would overflow).
    const auto frame = std::find_if(ink.frames.begin(), ink.frames.end(), [&](const auto& f) { return f.first == axis.panel; });
    const double length = frame == ink.frames.end() ? 0
                          : axis.x ? frame->second.right - frame->second.left
                                   : frame->second.bottom - frame->second.top;
    const double ticks_px = std::fabs(px_hi - px_lo);
    const double range = length > 0 && ticks_px > 0 ? (*hi - *lo) * (length / ticks_px) : *hi - *lo;
    if (!(range < kLeastAxisShare * size)) continue;
    faults.push_back(std::string(axis.x ? "the x" : "the y") + " axis runs from " + sig_text(*lo, 17) + " to " +
                     sig_text(*hi, 17) + ", within a billionth of its values: \"" + caption_head(layout.caption) +
                     "\"");
  }
  return faults;
}

std::vector<std::string> listed_count_faults(const std::string& caption) {
  for (size_t at = caption.find(" step"); at != std::string::npos; at = caption.find(" step", at + 1)) {
    size_t start = at;
    while (start > 0 && is_digit(caption[start - 1])) --start;
    if (start == at || start < 3 || caption.compare(start - 2, 2, ", ") != 0) continue;
    // The entry before it: a number or a list's "...", itself after ", ".
    size_t entry = start - 2;
    while (entry > 0 && (is_digit(caption[entry - 1]) || std::string_view(".-+e").find(caption[entry - 1]) !=
                                                               std::string_view::npos))
      --entry;
    const std::string before = caption.substr(entry, start - 2 - entry);
    const bool number = before == "..." || (!before.empty() && before.find_first_of("0123456789") != std::string::npos);
    if (number && entry >= 2 && caption.compare(entry - 2, 2, ", ") == 0)
      return {"a count runs on from a list: \"..." + caption.substr(start > 24 ? start - 24 : 0, at + 8 - (start > 24 ? start - 24 : 0)) +
              "\""};
  }
  return {};
}

std::vector<std::string> request_dot_colour_faults(const FigureLayout& layout) {
  const std::vector<PaintedMark> painted = painted_marks(layout.svg);
  std::vector<std::string> faults;
  for (const Element& el : layout.elements) {
    if (!el.tag.starts_with("<circle") || attribute(el.tag, "class") != "vqp-m") continue;
    // A map: cells in a category's paint under keys of categories (not the
    // bands behind a chart's lines, as tall as its plot, where the dot
    // stands on a line).
    const std::vector<Element>& all = layout.elements;
    const bool cells = std::any_of(all.begin(), all.end(), [&](const Element& c) {
      if (c.panel != el.panel || !c.tag.starts_with("<rect")) return false;
      const std::string cls = attribute(c.tag, "class"), fill = attribute(c.tag, "fill");
      const bool paint = cls.starts_with("vqp-b") || (cls.empty() && !fill.empty() && fill != kPaper);
      const double w = number_attribute(c.tag, "width"), h = number_attribute(c.tag, "height");
      return paint && !(w == 12 && h == 10) && h < kPlotHeightPixels - 1;
    });
    if (!cells) continue;
    // The dot's own paint: its style, its fill, or its class's green.
    std::string colour = "#18a874";
    const std::string style = attribute(el.tag, "style");
    if (const size_t fill = style.find("fill:#"); fill != std::string::npos) colour = style.substr(fill + 5, 7);
    else if (const std::string own = attribute(el.tag, "fill"); own.size() >= 7) colour = own.substr(0, 7);
    for (const PaintedMark& key : painted)
      if (key.key && key.tag == "rect" && key.panel == el.panel && key_colour(key) == colour) {
        faults.push_back("the request's dot shows " + colour + ", the colour of the key \"" + key.label + "\"");
        break;
      }
  }
  return faults;
}

std::vector<std::string> cut_mark_label_faults(const FigureLayout& layout, const std::vector<std::string>& words) {
  std::vector<std::string> faults;
  for (const DrawnText& t : layout.texts) {
    const bool label = (t.cls == "vqp-mt" && !headline(layout, t)) || t.cls == "vqp-vt";
    if (!label || !has_ellipsis(t.text)) continue;
    for (const std::string& f : title_cut_faults(t.text, words, false)) faults.push_back("mark label: " + f);
  }
  return faults;
}

std::vector<std::string> swamped_own_line_faults(const FigureLayout& layout) {
  if (stated_count(layout.caption, "(", " solutions)")) return {};
  const PlotInk ink = plot_ink(layout.svg);
  // Orbits in a phase plane are trajectories of the state, not lines
  // against an input or a position: their scale is the trajectories'.
  if (ink.id.ends_with("-phase")) return {};
  const std::vector<PaintedMark> painted = painted_marks(layout.svg);
  auto keyed = [&](const InkElement& c) {
    return std::any_of(painted.begin(), painted.end(),
                       [&](const PaintedMark& m) { return m.key && m.panel == c.panel && m.cls == c.cls; });
  };
  std::vector<std::string> faults;
  for (const InkElement& mark : ink.elements) {
    if (mark.tag != "circle" || mark.cls != "vqp-m") continue;
    const auto frame = std::find_if(ink.frames.begin(), ink.frames.end(), [&](const auto& f) { return f.first == mark.panel; });
    const PlotAxis* y_axis = panel_axis(ink, mark.panel, false);
    if (frame == ink.frames.end() || y_axis == nullptr) continue;
    const std::optional<double> zero = zero_pixel(*y_axis);
    if (!zero || std::fabs(mark.cy - *zero) > kReadableLine) continue;
    const double quarter = 0.25 * (frame->second.bottom - frame->second.top);
    // A series by its class: every line keyed so (the stems of one series
    // are one line each).
    struct Series {
      bool here = false, near = true, far = false;
      double off_zero = 0;
    };
    std::map<std::string, Series> series;
    for (size_t k : data_lines(ink, mark.panel, frame->second)) {
      const InkElement& c = ink.elements[k];
      if (!keyed(c)) continue;
      Series& one = series[c.cls];
      for (const auto& sub : c.subpaths)
        for (size_t j = 0; j < sub.size(); ++j) {
          const Segment piece{sub[j > 0 ? j - 1 : 0].first, sub[j > 0 ? j - 1 : 0].second, sub[j].first,
                              sub[j].second, c.panel};
          one.here = one.here || point_segment_distance(mark.cx, mark.cy, piece) <= 2;
          const double gap = std::fabs(sub[j].second - *zero);
          one.near = one.near && gap <= kReadableLine;
          one.far = one.far || gap >= quarter;
          one.off_zero = std::max(one.off_zero, gap);
        }
    }
    bool swamped_own = false, own_reaching = false, reaching = false;
    for (const auto& [cls, one] : series) {
      // A line on the zero line to the pixel is flattened_request_faults'
      // to judge, by the value its mark gives.
      swamped_own = swamped_own || (one.here && one.near && one.off_zero > 0.05);
      own_reaching = own_reaching || (one.here && one.far);
      reaching = reaching || one.far;
    }
    if (swamped_own && !own_reaching && reaching)
      faults.push_back("the request's line stays within " + sig_text(kReadableLine, 4) +
                       " pixels of the zero line beside a line that reaches a quarter of the plot: \"" +
                       caption_head(layout.caption) + "\"");
  }
  return faults;
}

}  // namespace vq::figcheck
