// The figure checks of figure_checks.h that measure what a plot keeps from
// sight: data off the plot, the request's line flattened by a comparison, keys
// of lines the plot does not show.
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

// ---- What a plot keeps from sight: data off the plot, the request's line
// flattened by a comparison, keys of lines the plot does not show ----

bool says_off_plot(const std::string& caption) {
  static constexpr std::string_view kPhrases[] = {"off the plot", "cut at its edge", "cut at the plot",
                                                  "past the plot", "beyond the plot", "run off", "runs off"};
  return std::any_of(std::begin(kPhrases), std::end(kPhrases),
                     [&](std::string_view p) { return caption.find(p) != std::string::npos; });
}

namespace {

// Whether a point lies on the top or bottom edge of the frame, where a line
// that left the plot upward or downward was cut.
bool on_level_edge(const Box& frame, double x, double y) {
  return x >= frame.left - 0.6 && x <= frame.right + 0.6 &&
         (std::fabs(y - frame.top) <= 0.6 || std::fabs(y - frame.bottom) <= 0.6);
}

// A legend's key drawn as a line.
bool key_line(const InkElement& e) { return e.tag == "path" && e.key; }

// The counts a caption gives in its sentences "For K of them ..." (or
// "K of them"), with whether each says they lie off the plot.
std::vector<std::pair<long, bool>> them_counts(const std::string& caption) {
  std::vector<std::pair<long, bool>> out;
  for (size_t at = caption.find(" of them "); at != std::string::npos; at = caption.find(" of them ", at + 1)) {
    size_t start = at;
    while (start > 0 && std::isalnum(static_cast<unsigned char>(caption[start - 1]))) --start;
    const std::optional<long> n = stated_count(caption.substr(start), "", " of them ");
    if (!n) continue;
    const size_t end = caption.find(". ", at);
    const std::string sentence = caption.substr(at, end == std::string::npos ? std::string::npos : end - at);
    out.emplace_back(*n, sentence.find("off the plot") != std::string::npos);
  }
  return out;
}

}  // namespace

// The solid lines of data drawn in a panel: curves in a series class that
// put a stretch inside the frame, no arrow shafts and no legend keys.
std::vector<size_t> data_lines(const PlotInk& ink, int panel, const Box& frame) {
  std::vector<size_t> out;
  for (size_t i = 0; i < ink.elements.size(); ++i) {
    const InkElement& e = ink.elements[i];
    if (e.panel != panel || e.tag != "path" || e.dashed || e.arrow_shaft || !e.cls.starts_with("vqp-c") ||
        key_line(e) || !draws_data(e, frame))
      continue;
    out.push_back(i);
  }
  return out;
}

std::vector<std::string> off_plot_data_faults(const FigureLayout& layout) {
  const PlotInk ink = plot_ink(layout.svg);
  const std::string& caption = layout.caption;
  std::vector<std::string> faults;
  // The answers of a varied input: a point of a line inside the plot, but
  // the end of a piece on its top or bottom edge, where a line was cut, is
  // an answer shown.
  if (const std::optional<long> stated = stated_count(caption, "(", " solutions)"); stated && ink.frames.size() == 1) {
    const int panel = ink.frames.front().first;
    const Box& frame = ink.frames.front().second;
    const std::vector<size_t> lines = data_lines(ink, panel, frame);
    // A log axis spans every value: its lines end on the edge where their
    // values do, its margins a sliver of many decades.
    const auto y_axis = std::find_if(ink.axes.begin(), ink.axes.end(),
                                     [&](const PlotAxis& a) { return !a.x && a.panel == panel; });
    bool log_y = false;
    if (y_axis != ink.axes.end()) {
      // Three labelled ticks a step of value apart on a linear axis, a
      // ratio apart on a log one.
      std::vector<const AxisTick*> labelled;
      for (const AxisTick& t : y_axis->ticks)
        if (t.value) labelled.push_back(&t);
      if (labelled.size() >= 3) {
        const AxisTick &a = *labelled[0], &b = *labelled[1], &c = *labelled[2];
        const double step1 = (*b.value - *a.value) / (b.px - a.px), step2 = (*c.value - *b.value) / (c.px - b.px);
        log_y = *a.value > 0 && std::fabs(step1 - step2) > 1e-6 * std::max(std::fabs(step1), std::fabs(step2));
      }
    }
    size_t shown = 0;
    for (size_t i : lines) {
      size_t inside = 0;
      for (const auto& sub : ink.elements[i].subpaths)
        for (size_t j = 0; j < sub.size(); ++j) {
          const auto& [x, y] = sub[j];
          // A piece that starts or ends on the edge was cut there; points
          // along the edge between are data the range ends at.
          const bool cut = !log_y && (j == 0 || j + 1 == sub.size()) && sub.size() > 1 && on_level_edge(frame, x, y);
          inside += box_holds(grown(frame, 0.5), x, y) && !cut;
        }
      shown = std::max(shown, inside);
    }
    long left_out = 0, said_off = 0;
    for (const auto& [n, off] : them_counts(caption)) {
      if (off) said_off = std::max(said_off, n);
      else left_out += n;
    }
    const long answers = *stated - left_out;
    if (!lines.empty() && 2 * static_cast<long>(shown) < answers && 2 * said_off < answers - static_cast<long>(shown))
      faults.push_back("the plot shows " + std::to_string(shown) + " of its " + std::to_string(*stated) +
                       " solutions, the caption says not how many lie off it");
    return faults;
  }
  if (says_off_plot(caption)) return faults;
  // Lines along x: where a line leaves the plot through its top or bottom
  // edge its data lies off the plot until it comes back, or to the plot's
  // end where it does not.
  for (const auto& entry : ink.frames) {
    const int panel = entry.first;
    const Box& frame = entry.second;
    if (equal_scales(ink, panel)) continue;
    double shown = 0, hidden = 0;
    for (size_t i : data_lines(ink, panel, frame)) {
      const auto& subs = ink.elements[i].subpaths;
      const std::vector<std::pair<double, double>>* last = nullptr;
      for (const auto& sub : subs) {
        if (sub.empty()) continue;
        double lo = sub.front().first, hi = lo;
        for (const auto& p : sub) {
          lo = std::min(lo, p.first);
          hi = std::max(hi, p.first);
        }
        // A stroke up and down (a stem) runs along no x.
        if (hi - lo < 1) continue;
        shown += hi - lo;
        const auto& first = sub.front();
        if (on_level_edge(frame, first.first, first.second)) {
          if (last == nullptr) hidden += std::max(0.0, first.first - frame.left);
          else if (on_level_edge(frame, last->back().first, last->back().second))
            hidden += std::fabs(first.first - last->back().first);
        }
        last = &sub;
      }
      if (last != nullptr && on_level_edge(frame, last->back().first, last->back().second))
        hidden += std::max(0.0, frame.right - last->back().first);
    }
    if (hidden > shown) {
      char text[120];
      std::snprintf(text, sizeof text, "lines run off the plot along %.0f pixels and show along %.0f, ", hidden, shown);
      faults.push_back(text + std::string("the caption says nothing of it: \"") + caption_head(caption) + "\"");
    }
  }
  return faults;
}

namespace {

// The pixel of value v on an axis with labelled ticks: linear, or
// logarithmic where the ticks read as no linear scale. None with fewer than
// two labelled ticks, or for a value a log axis has no place for.
std::optional<double> ticks_pixel_of(const PlotAxis& axis, double v) {
  const AxisTick* a = nullptr;
  const AxisTick* b = nullptr;
  for (const AxisTick& t : axis.ticks) {
    if (!t.value) continue;
    if (a == nullptr) a = &t;
    b = &t;
  }
  if (a == nullptr || a == b || *a->value == *b->value) return std::nullopt;
  if (reads_linear(axis)) return a->px + (v - *a->value) / (*b->value - *a->value) * (b->px - a->px);
  if (!(*a->value > 0 && *b->value > 0 && v > 0)) return std::nullopt;
  return a->px + (std::log10(v) - std::log10(*a->value)) / (std::log10(*b->value) - std::log10(*a->value)) *
                     (b->px - a->px);
}

}  // namespace

std::vector<std::string> flattened_request_faults(const FigureLayout& layout) {
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  // The lines of a chart of the answers of a varied input are all the
  // request's own (entries of one answer), none a comparison.
  if (stated_count(layout.caption, "(", " solutions)")) return faults;
  const size_t at = layout.caption.find("Marked");
  const std::string sentence =
      at == std::string::npos ? std::string() : layout.caption.substr(at, layout.caption.find(". ", at) - at);
  const std::vector<Mark> marks = layout_marks(layout);
  const std::vector<int> texts = element_texts(layout);
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    const Element& el = layout.elements[i];
    if (!el.tag.starts_with("<circle") || attribute(el.tag, "class") != "vqp-m") continue;
    const double x = el.dx + number_attribute(el.tag, "cx"), y = el.dy + number_attribute(el.tag, "cy");
    const auto frame = std::find_if(ink.frames.begin(), ink.frames.end(), [&](const auto& f) { return f.first == el.panel; });
    if (frame == ink.frames.end()) continue;
    const auto y_axis = std::find_if(ink.axes.begin(), ink.axes.end(),
                                     [&](const PlotAxis& a) { return !a.x && a.panel == el.panel; });
    const auto x_axis = std::find_if(ink.axes.begin(), ink.axes.end(),
                                     [&](const PlotAxis& a) { return a.x && a.panel == el.panel; });
    if (y_axis == ink.axes.end() || !reads_linear(*y_axis)) continue;
    const std::optional<double> per_unit = pixels_per_unit(*y_axis);
    const auto tick = std::find_if(y_axis->ticks.begin(), y_axis->ticks.end(), [](const AxisTick& t) { return t.value.has_value(); });
    if (!per_unit || tick == y_axis->ticks.end()) continue;
    const double zero = tick->px + *tick->value * *per_unit;
    if (std::fabs(y - zero) > kSwampedPixels) continue;
    // A line through the mark that lies on the zero line all along, and
    // another that reaches a quarter of the plot from it, both keyed: the
    // lines of a chart that has no keys (solutions through a slope field,
    // trajectories) are a field round the request's, no comparisons.
    const std::vector<PaintedMark> painted = painted_marks(layout.svg);
    auto keyed = [&](const InkElement& c) {
      return std::any_of(painted.begin(), painted.end(), [&](const PaintedMark& m) {
        return m.key && m.panel == c.panel && m.cls == c.cls;
      });
    };
    // Where one of the lines through the mark reaches far, the request's
    // own line swamps it (swamped_mark_faults); all of them flat, another
    // flattens it.
    bool flat_own = false, own_reaching = false, reaching = false;
    for (size_t k : data_lines(ink, el.panel, frame->second)) {
      const InkElement& c = ink.elements[k];
      if (!keyed(c)) continue;
      bool here = false, flat = true, far = false;
      for (const auto& sub : c.subpaths)
        for (size_t j = 0; j < sub.size(); ++j) {
          const Segment piece{sub[j > 0 ? j - 1 : 0].first, sub[j > 0 ? j - 1 : 0].second, sub[j].first,
                              sub[j].second, c.panel};
          here = here || point_segment_distance(x, y, piece) <= 2;
          flat = flat && std::fabs(sub[j].second - zero) <= 1;
          far = far || std::fabs(sub[j].second - zero) >= 0.25 * (frame->second.bottom - frame->second.top);
        }
      flat_own = flat_own || (here && flat);
      own_reaching = own_reaching || (here && far);
      reaching = reaching || far;
    }
    if (!flat_own || own_reaching || !reaching) continue;
    // The value the figure gives the mark: in the caption's "Marked"
    // sentence or in the mark's own label, not its x.
    std::vector<double> values = marked_y_values(sentence, y_axis->label);
    // The request's inputs, which a label may name beside the value.
    const size_t given = layout.caption.find("Your inputs: ");
    const std::vector<double> inputs =
        given == std::string::npos ? std::vector<double>{} : numbers_in(layout.caption.substr(given));
    for (size_t t = i + 1; t < layout.elements.size() && t < i + 4; ++t) {
      if (texts[t] < 0) continue;
      const std::optional<size_t> own = labelled_mark(layout, marks, t);
      if (!own || std::hypot(marks[*own].x - x, marks[*own].y - y) > 0.5) continue;
      for (double v : numbers_in(layout.texts[static_cast<size_t>(texts[t])].text)) {
        // A number that the x axis puts at the mark is its x.
        const std::optional<double> at =
            x_axis == ink.axes.end() ? std::nullopt : ticks_pixel_of(*x_axis, v);
        const bool input = std::any_of(inputs.begin(), inputs.end(), [&](double in) {
          return std::fabs(in - v) <= 1e-3 * std::max(std::fabs(in), std::fabs(v));
        });
        if ((!at || std::fabs(*at - x) > 1) && !input) values.push_back(v);
      }
    }
    for (double v : values)
      if (v != 0 && std::isfinite(v) && std::fabs(v) * *per_unit < kSwampedPixels) {
        faults.push_back("the request's line lies flat on the zero line of an axis to " +
                         sig_text(std::max(std::fabs(y_axis->ticks.front().value.value_or(0)),
                                           std::fabs(y_axis->ticks.back().value.value_or(0))), 4) +
                         " beside a line that reaches far from it, its mark giving " + sig_text(v, 4) + ": \"" +
                         caption_head(layout.caption) + "\"");
        break;
      }
  }
  return faults;
}

bool says_hidden(const std::string& label) {
  return label.find("hidden") != std::string::npos || label.find("under") != std::string::npos ||
         label.find("off the plot") != std::string::npos || label.find("off plot") != std::string::npos;
}

std::vector<std::string> hidden_key_faults(const FigureLayout& layout) {
  const PlotInk ink = plot_ink(layout.svg);
  const std::vector<PaintedMark> painted = painted_marks(layout.svg);
  std::vector<std::string> faults;
  for (const PaintedMark& key : painted) {
    if (!key.key || key.tag != "path" || says_hidden(key.label)) continue;
    const auto frame = std::find_if(ink.frames.begin(), ink.frames.end(), [&](const auto& f) { return f.first == key.panel; });
    if (frame == ink.frames.end()) continue;
    const Box within = grown(frame->second, 0.5);
    // The key's lines: paths of its class and dashes in its panel.
    std::vector<size_t> own;
    for (size_t i = 0; i < ink.elements.size(); ++i) {
      const InkElement& e = ink.elements[i];
      if (e.panel == key.panel && e.tag == "path" && e.cls == key.cls && e.dashed == !key.dash.empty() &&
          !e.arrow_shaft && !key_line(e))
        own.push_back(i);
    }
    // A dot of the series that no later dot covers shows it.
    const std::string dots = "vqp-d" + key.cls.substr(5);
    bool dot_seen = false;
    for (size_t i = 0; i < ink.elements.size() && !dot_seen; ++i) {
      const InkElement& d = ink.elements[i];
      if (d.panel != key.panel || d.tag != "circle" || d.cls != dots || d.key || !box_holds(within, d.cx, d.cy))
        continue;
      dot_seen = std::none_of(ink.elements.begin() + static_cast<std::ptrdiff_t>(i) + 1, ink.elements.end(),
                              [&](const InkElement& c) {
                                return c.panel == d.panel && c.tag == "circle" && c.r >= d.r &&
                                       std::hypot(c.cx - d.cx, c.cy - d.cy) <= c.r - d.r + 0.5;
                              });
    }
    if (dot_seen) continue;
    const bool drawn = std::any_of(own.begin(), own.end(), [&](size_t i) {
      const InkElement& e = ink.elements[i];
      for (const auto& sub : e.subpaths)
        for (size_t j = 1; j < sub.size(); ++j) {
          const InkSegment s{sub[j - 1].first, sub[j - 1].second, sub[j].first, sub[j].second};
          if ((s.x1 != s.x2 || s.y1 != s.y2) &&
              segment_meets_box(s, TextExtent{within.left, within.top, within.right, within.bottom}))
            return true;
        }
      return false;
    });
    if (!drawn) {
      faults.push_back("the key of \"" + key.label + "\" names a line the plot does not show, and says not so");
      continue;
    }
    // Every stretch of them inside the plot within a pixel of a solid line
    // drawn after it: the later line covers it.
    auto covered = [&](size_t i, double px, double py) {
      for (size_t k = i + 1; k < ink.elements.size(); ++k) {
        const InkElement& c = ink.elements[k];
        if (c.panel != key.panel || c.tag != "path" || c.dashed || c.arrow_shaft || !c.cls.starts_with("vqp-c") ||
            key_line(c))
          continue;
        for (const auto& sub : c.subpaths)
          for (size_t j = 0; j < sub.size(); ++j) {
            const Segment piece{sub[j > 0 ? j - 1 : 0].first, sub[j > 0 ? j - 1 : 0].second, sub[j].first,
                                sub[j].second, c.panel};
            if (point_segment_distance(px, py, piece) <= 1) return true;
          }
      }
      return false;
    };
    bool under = true;
    for (size_t i : own) {
      for (const auto& sub : ink.elements[i].subpaths)
        for (size_t j = 0; j < sub.size() && under; ++j) {
          const auto& [x1, y1] = sub[j > 0 ? j - 1 : 0];
          const auto& [x2, y2] = sub[j];
          const int steps = std::max(1, static_cast<int>(std::hypot(x2 - x1, y2 - y1) / 2));
          for (int s = 0; s <= steps && under; ++s) {
            const double px = x1 + (x2 - x1) * s / steps, py = y1 + (y2 - y1) * s / steps;
            if (box_holds(within, px, py) && !covered(i, px, py)) under = false;
          }
        }
    }
    if (under) faults.push_back("the key of \"" + key.label + "\" names a line drawn wholly under another, and says not so");
  }
  return faults;
}

}  // namespace vq::figcheck
