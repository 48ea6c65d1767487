// The figure checks of figure_checks.h that measure what the drawing holds:
// coordinates near the figure, a colour and a key for every category, the
// request's mark at its value, dots on every point, headlines cut between
// words, a map's own category, labels clear of other marks.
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

double farthest_coordinate(const FigureLayout& layout) {
  double farthest = 0;
  auto reach = [&](double x, double y) {
    const double out = std::max({0.0, -x, x - layout.width, -y, y - layout.height});
    // A coordinate that does not read as a number is as far as can be.
    farthest = std::max(farthest, std::isnan(out) ? INFINITY : out);
  };
  bool in_clip = false;
  for (const Element& e : layout.elements) {
    const std::string& tag = e.tag;
    if (tag.starts_with("<clipPath")) in_clip = true;
    if (tag.starts_with("</clipPath")) in_clip = false;
    if (in_clip) continue;
    if (tag.starts_with("<path")) {
      for (const auto& sub : path_subpaths(attribute(tag, "d"), e.dx, e.dy))
        for (const auto& [x, y] : sub) reach(x, y);
    } else if (tag.starts_with("<line")) {
      reach(e.dx + number_attribute(tag, "x1"), e.dy + number_attribute(tag, "y1"));
      reach(e.dx + number_attribute(tag, "x2"), e.dy + number_attribute(tag, "y2"));
    } else if (tag.starts_with("<circle")) {
      reach(e.dx + number_attribute(tag, "cx"), e.dy + number_attribute(tag, "cy"));
    } else if (tag.starts_with("<rect")) {
      const double x = e.dx + number_attribute(tag, "x"), y = e.dy + number_attribute(tag, "y");
      reach(x, y);
      reach(x + number_attribute(tag, "width"), y + number_attribute(tag, "height"));
    }
  }
  return farthest;
}

std::vector<std::string> far_coordinate_faults(const FigureLayout& layout) {
  const double farthest = farthest_coordinate(layout);
  if (farthest <= kFarCoordinate) return {};
  char text[96];
  std::snprintf(text, sizeof text, "a coordinate %.4g pixels beyond the figure", farthest);
  return {text};
}

std::vector<std::string> category_key_faults(std::string_view svg) {
  const std::vector<PaintedMark> marks = painted_marks(svg);
  std::vector<std::string> faults;
  std::map<int, std::map<std::string, std::string>> keys;  // panel: colour: label
  for (const PaintedMark& m : marks) {
    if (!m.key || m.tag != "rect") continue;
    const auto [at, added] = keys[m.panel].emplace(key_colour(m), m.label);
    if (!added && at->second != m.label)
      faults.push_back("the keys of \"" + at->second + "\" and \"" + m.label + "\" show one colour, " + at->first);
  }
  std::map<int, std::map<std::string, size_t>> unkeyed;  // panel: colour: shapes
  for (const PaintedMark& m : marks) {
    if (m.key || m.tag != "rect" || keys.find(m.panel) == keys.end()) continue;
    if (!(m.cls.starts_with("vqp-b") || m.cls.starts_with("vqp-s") || (m.cls.empty() && !m.fill.empty()))) continue;
    const std::string colour = key_colour(m);
    if (keys[m.panel].find(colour) == keys[m.panel].end()) ++unkeyed[m.panel][colour];
  }
  for (const auto& [panel, colours] : unkeyed)
    for (const auto& [colour, n] : colours)
      faults.push_back(std::to_string(n) + " shapes in " + colour + " that no key shows");
  // The kinds a caption counts cells of ("(saddle 60, center 6 cells)",
  // "yes: 12 cells, no: 3 cells"): each drawn with a key of its own.
  const size_t desc = svg.find("<desc");
  if (keys.empty() || desc == std::string_view::npos) return faults;
  const std::string caption = decoded_text(svg.substr(desc, svg.find("</desc>", desc) - desc));
  std::vector<std::string> named;
  if (const size_t end = caption.find(" cells)"); end != std::string::npos) {
    // The list's own bracket, past the brackets of the kinds' names.
    size_t open = end;
    for (int depth = 0; open-- > 0;) {
      if (caption[open] == ')') ++depth;
      if (caption[open] == '(' && depth-- == 0) break;
    }
    std::string item;
    int depth = 0;
    for (size_t i = open + 1; open != std::string::npos && i <= end; ++i) {
      const bool last = i == end;
      if (!last && caption[i] == '(') ++depth;
      if (!last && caption[i] == ')') --depth;
      if (last || (depth == 0 && caption.compare(i, 2, ", ") == 0)) {
        const size_t blank = item.rfind(' ');
        if (blank != std::string::npos && item.find(": ") == std::string::npos && is_number_text(item.substr(blank + 1)))
          named.push_back(item.substr(0, blank));
        item.clear();
        if (!last) ++i;
        continue;
      }
      item.push_back(caption[i]);
    }
  }
  for (size_t at = caption.find(" cells"); at != std::string::npos; at = caption.find(" cells", at + 1)) {
    const size_t colon = caption.rfind(": ", at);
    if (colon == std::string::npos || !is_number_text(caption.substr(colon + 2, at - colon - 2))) continue;
    const size_t start = std::max(caption.rfind(", ", colon) == std::string::npos ? 0 : caption.rfind(", ", colon) + 2,
                                  caption.rfind("(", colon) == std::string::npos ? 0 : caption.rfind("(", colon) + 1);
    named.push_back(caption.substr(start, colon - start));
  }
  std::vector<std::string> labels;
  for (const PaintedMark& m : marks)
    if (m.key && m.tag == "rect") labels.push_back(key_category(m.label));
  size_t missing = 0;
  for (const std::string& kind : named) missing += std::find(labels.begin(), labels.end(), kind) == labels.end();
  if (missing > 0)
    faults.push_back("the caption counts cells of " + std::to_string(named.size()) + " kinds, " +
                     std::to_string(missing) + " of them without a key");
  return faults;
}

std::vector<std::pair<std::string, std::string>> bar_label_colours(std::string_view svg) {
  const FigureLayout layout = figure_layout(svg);
  const std::vector<int> texts = element_texts(layout);
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    if (texts[i] < 0) continue;
    const DrawnText& t = layout.texts[static_cast<size_t>(texts[i])];
    if (t.cls != "vqp-t" || t.rotated || t.anchor != "middle" || is_number_text(t.text)) continue;
    const bool under = std::any_of(layout.frames.begin(), layout.frames.end(), [&](const Box& f) {
      return t.x >= f.left && t.x <= f.right && t.box.top >= f.bottom;
    });
    if (!under) continue;
    for (const Element& e : layout.elements) {
      if (!e.tag.starts_with("<rect") || e.panel != t.panel) continue;
      PaintedMark bar;
      bar.cls = attribute(e.tag, "class");
      bar.fill = attribute(e.tag, "fill");
      if (!(bar.cls.starts_with("vqp-b") || (bar.cls.empty() && !bar.fill.empty() && bar.fill != kPaper))) continue;
      const double centre = e.dx + number_attribute(e.tag, "x") + number_attribute(e.tag, "width") / 2;
      if (std::fabs(centre - t.x) <= 1) {
        out.emplace_back(t.text, key_colour(bar));
        break;
      }
    }
  }
  return out;
}

std::vector<double> numbers_in(std::string_view text) {
  std::vector<double> out;
  const std::string s(text);
  for (size_t i = 0; i < s.size(); ++i) {
    const bool sign = (s[i] == '-' || s[i] == '+') && i + 1 < s.size() &&
                      (is_digit(s[i + 1]) || (s[i + 1] == '.' && i + 2 < s.size() && is_digit(s[i + 2])));
    if (!is_digit(s[i]) && !sign) continue;
    // Not the digits of a name ("y0", "lambda_1") or of a number read
    // already.
    if (i > 0 && (std::isalnum(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '_' || s[i - 1] == '.')) {
      while (i + 1 < s.size() && (std::isalnum(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '.')) ++i;
      continue;
    }
    char* end = nullptr;
    const double v = std::strtod(s.c_str() + i, &end);
    out.push_back(v);
    i = static_cast<size_t>(end - s.c_str()) - 1;
  }
  return out;
}

namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// The values a "Marked" sentence gives the y axis named `label`: after
// "gives NAME = ", and after the label's name ("y" of "y(t)", "phase lag"
// of "Phase lag (rad)") and " = " or a blank.
std::vector<double> marked_y_values(const std::string& sentence, const std::string& label) {
  const std::string text = lower(sentence);
  std::string name = lower(label.substr(0, label.find('(')));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  std::vector<double> out;
  auto number_after = [&](size_t at) {
    // Only a number that follows at once.
    const bool starts = at < text.size() && (is_digit(text[at]) || text[at] == '-' || text[at] == '+');
    const std::vector<double> n = numbers_in(std::string_view(text).substr(at, 40));
    if (starts && !n.empty()) out.push_back(n.front());
  };
  for (size_t at = text.find("gives "); at != std::string::npos; at = text.find("gives ", at + 1)) {
    const size_t equals = text.find(" = ", at);
    if (equals != std::string::npos && text.find(' ', at + 6) == equals) number_after(equals + 3);
  }
  if (name.empty()) return out;
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const bool word = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
    const size_t end = at + name.size();
    if (!word || end >= text.size()) continue;
    if (text.compare(end, 3, " = ") == 0) {
      number_after(end + 3);
    } else if (text[end] == ' ') {
      number_after(end + 1);
    }
  }
  return out;
}

namespace {

// Whether every solid line of the panel has at least half of its points
// within `reach` pixels of the zero line at pixel `zero`: a range a few
// times the marked value would keep most of each on the plot, and with it
// the line's shape. A range that would leave most of a line off the plot
// is no better than the mark's label giving the value.
bool every_line_near(const PlotInk& ink, int panel, double zero, double reach) {
  return std::all_of(ink.elements.begin(), ink.elements.end(), [&](const InkElement& c) {
    if (c.tag != "path" || c.panel != panel || c.dashed || !c.cls.starts_with("vqp-c") || c.arrow_shaft) return true;
    // A legend's key is no line of the plot.
    const bool plotted = std::any_of(ink.frames.begin(), ink.frames.end(), [&](const auto& f) {
      return f.first == panel && draws_data(c, f.second);
    });
    if (!plotted) return true;
    size_t points = 0, near = 0;
    for (const auto& sub : c.subpaths)
      for (const auto& [px, py] : sub) {
        ++points;
        near += std::fabs(py - zero) <= reach + 0.05;
      }
    return 2 * near >= points;
  });
}

}  // namespace

// Whether the labelled ticks of an axis lie as their values lie: equal steps
// of value an equal number of pixels apart (a log axis's decades are not).
bool evenly_valued(const PlotAxis& axis) {
  std::vector<const AxisTick*> labelled;
  for (const AxisTick& t : axis.ticks)
    if (t.value) labelled.push_back(&t);
  if (labelled.size() < 2) return false;
  const AxisTick& a = *labelled.front();
  const AxisTick& b = *labelled.back();
  const double per_px = (*b.value - *a.value) / (b.px - a.px);
  const double span = std::fabs(*b.value - *a.value);
  return std::all_of(labelled.begin(), labelled.end(), [&](const AxisTick* t) {
    return std::fabs(*a.value + (t->px - a.px) * per_px - *t->value) <= 0.01 * span;
  });
}

std::vector<std::string> swamped_mark_faults(const FigureLayout& layout) {
  const size_t at = layout.caption.find("Marked");
  if (at == std::string::npos) return {};
  // A caption that says the value stands on the zero line at this scale
  // tells the reader what the mark cannot.
  if (layout.caption.find("on the zero line at this scale") != std::string::npos ||
      layout.caption.find("stands on the zero line") != std::string::npos)
    return {};
  const std::string sentence = layout.caption.substr(at, layout.caption.find(". ", at) - at);
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const Element& e : layout.elements) {
    if (!e.tag.starts_with("<circle") || attribute(e.tag, "class") != "vqp-m") continue;
    const double x = e.dx + number_attribute(e.tag, "cx"), y = e.dy + number_attribute(e.tag, "cy");
    // A mark on the cells of a map stands in a cell of a grid that the
    // map's own ranges set; it marks no value of a line.
    const bool on_cells = std::any_of(ink.elements.begin(), ink.elements.end(), [&](const InkElement& c) {
      const bool band = c.rect.bottom - c.rect.top >= kPlotHeightPixels - 1;
      return c.tag == "rect" && c.panel == e.panel && c.cls != "vqp-f" && c.fill != kPaper && !band &&
             box_holds(c.rect, x, y);
    });
    if (on_cells) continue;
    for (const PlotAxis& axis : ink.axes) {
      if (axis.x || axis.panel != e.panel || !reads_linear(axis) || !evenly_valued(axis)) continue;
      const std::optional<double> per_unit = pixels_per_unit(axis);
      const auto tick = std::find_if(axis.ticks.begin(), axis.ticks.end(), [](const AxisTick& t) { return t.value.has_value(); });
      if (!per_unit || tick == axis.ticks.end()) continue;
      const double zero = tick->px + *tick->value * *per_unit;
      if (std::fabs(y - zero) > kSwampedPixels) continue;
      // Swamped by its own curve (a line through the mark that reaches a
      // quarter of the plot from zero), or by a plot of no line through it.
      // Where several lines pass through the mark and one of them stays
      // near zero, that may be its own.
      bool through = false, reaches = true;
      for (const InkElement& c : ink.elements) {
        if (c.tag != "path" || c.panel != e.panel || c.dashed || !c.cls.starts_with("vqp-c")) continue;
        bool here = false, far = false;
        for (const auto& sub : c.subpaths)
          for (size_t i = 0; i < sub.size(); ++i) {
            const Segment piece{sub[i > 0 ? i - 1 : 0].first, sub[i > 0 ? i - 1 : 0].second, sub[i].first,
                                sub[i].second, c.panel};
            here = here || point_segment_distance(x, y, piece) <= 2;
            far = far || std::fabs(sub[i].second - zero) >= 0.25 * kPlotHeightPixels;
          }
        through = through || here;
        if (here && !far) reaches = false;
      }
      if (through && !reaches) continue;
      for (double n : marked_y_values(sentence, axis.label))
        if (n != 0 && std::fabs(n) * *per_unit < kSwampedPixels && every_line_near(ink, e.panel, zero, 8 * std::fabs(n) * *per_unit)) {
          faults.push_back("the request's mark stands on the zero line of an axis to " +
                           sig_text(std::max(std::fabs(*axis.ticks.front().value), std::fabs(*axis.ticks.back().value)), 4) +
                           ", the caption marks " + sig_text(n, 4));
          break;
        }
    }
  }
  return faults;
}

std::vector<std::string> partial_dot_faults(const FigureLayout& layout) {
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& entry : ink.frames) {
    // Named apart, not bound, as the lambda below takes them.
    const auto& panel = entry.first;
    const auto& frame = entry.second;
    for (const InkElement& line : ink.elements) {
      if (line.panel != panel || line.tag != "path" || line.dashed || line.arrow_shaft || !line.cls.starts_with("vqp-c"))
        continue;
      const std::string dot_class = "vqp-d" + line.cls.substr(5);
      size_t points = 0, dotted = 0;
      for (const auto& sub : line.subpaths)
        for (const auto& point : sub) {
          const double x = point.first, y = point.second;
          if (!box_holds(frame, x, y) || on_frame_edge(frame, x, y)) continue;
          ++points;
          dotted += std::any_of(ink.elements.begin(), ink.elements.end(), [&](const InkElement& d) {
            return d.panel == panel && d.tag == "circle" && d.cls == dot_class && d.r < kMarkRadius &&
                   std::hypot(d.cx - x, d.cy - y) <= 0.6;
          });
        }
      if (dotted >= 2 && dotted < points)
        faults.push_back("a line (" + line.cls + ") dotted at " + std::to_string(dotted) + " of its " +
                         std::to_string(points) + " points: \"" + caption_head(layout.caption) + "\"");
    }
  }
  return faults;
}

bool headline(const FigureLayout& layout, const DrawnText& text) {
  (void)layout;
  return text.cls == "vqp-mt" && text.x == 96 && std::fmod(text.y - 20, 340) == 0 && text.anchor == "start";
}

std::vector<std::string> cut_headline_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  for (const DrawnText& t : layout.texts) {
    if (!headline(layout, t)) continue;
    bool cut = false;
    for (std::string_view ellipsis : {"...", "\u2026"})
      for (size_t at = t.text.find(ellipsis); at != std::string::npos && !cut; at = t.text.find(ellipsis, at + 1))
        cut = !(at >= 2 && t.text.compare(at - 2, 2, ", ") == 0);
    if (cut) faults.push_back("the headline \"" + t.text + "\" is cut short");
  }
  return faults;
}

std::vector<std::string> cut_word_faults(const FigureLayout& layout, const std::vector<std::string>& words) {
  std::vector<std::string> faults;
  for (const DrawnText& t : layout.texts) {
    const bool head = headline(layout, t);
    if ((!head && t.cls != "vqp-l") || !has_ellipsis(t.text)) continue;
    for (const std::string& f : title_cut_faults(t.text, words, false))
      faults.push_back((head ? "headline: " : "axis label: ") + f);
  }
  return faults;
}

namespace {

// Whether `name` occurs in `text` as whole words: no letter, digit or "_"
// right before or after it.
bool whole_words_at(const std::string& text, const std::string& name, size_t at) {
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  return (at == 0 || !word(text[at - 1])) && (at + name.size() >= text.size() || !word(text[at + name.size()]));
}

}  // namespace

std::vector<std::string> own_category_faults(const FigureLayout& layout) {
  if (layout.caption.find("cell") == std::string::npos) return {};
  // The sentence that says what the request gives: "Marked: ..." or "...
  // the ring marks your inputs, which give ...".
  size_t from = layout.caption.find("Marked");
  if (from == std::string::npos) from = layout.caption.find("the ring marks");
  if (from == std::string::npos) return {};
  const std::string sentence = layout.caption.substr(from, layout.caption.find(". ", from) - from);
  // The keys of categories, panel by panel: their colours by the category
  // each names.
  std::map<int, std::map<std::string, std::string>> keys;  // panel: category: colour
  for (const PaintedMark& m : painted_marks(layout.svg))
    if (m.key && m.tag == "rect") keys[m.panel].emplace(key_category(m.label), key_colour(m));
  std::vector<std::string> faults;
  for (const Element& ring : layout.elements) {
    if (!ring.tag.starts_with("<circle") || attribute(ring.tag, "class") != "vqp-k") continue;
    const auto panel_keys = keys.find(ring.panel);
    if (panel_keys == keys.end()) continue;
    // The category the sentence names: the longest key that it holds as
    // whole words ("unstable spiral", not the "stable spiral" inside it).
    std::string named;
    for (const auto& [category, colour] : panel_keys->second)
      for (size_t at = sentence.find(category); at != std::string::npos; at = sentence.find(category, at + 1))
        if (whole_words_at(sentence, category, at) && category.size() > named.size()) named = category;
    if (named.empty()) continue;
    // What shows at the ring's centre: the last shape drawn there in a
    // category's paint, a cell or the ring's own fill.
    const double x = ring.dx + number_attribute(ring.tag, "cx"), y = ring.dy + number_attribute(ring.tag, "cy");
    std::optional<std::string> shown;
    bool in_clip = false;
    for (size_t i = 0; i < layout.elements.size(); ++i) {
      const Element& e = layout.elements[i];
      if (e.panel != ring.panel) continue;
      if (e.tag.starts_with("<clipPath")) in_clip = true;  // the clip path's rectangle is no cell
      if (e.tag.starts_with("</clipPath")) in_clip = false;
      if (in_clip) continue;
      PaintedMark paint;
      paint.cls = attribute(e.tag, "class");
      paint.fill = attribute(e.tag, "fill");
      const bool category_paint = paint.cls.empty() ? !paint.fill.empty() && paint.fill != kPaper
                                                    : paint.cls.starts_with("vqp-b");
      if (!category_paint) continue;
      bool holds = false;
      if (e.tag.starts_with("<rect")) {
        const double left = e.dx + number_attribute(e.tag, "x"), top = e.dy + number_attribute(e.tag, "y");
        holds = box_holds({left, top, left + number_attribute(e.tag, "width"), top + number_attribute(e.tag, "height")},
                          x, y);
      } else if (e.tag.starts_with("<circle")) {
        holds = std::hypot(e.dx + number_attribute(e.tag, "cx") - x, e.dy + number_attribute(e.tag, "cy") - y) <
                number_attribute(e.tag, "r");
      }
      if (holds) shown = key_colour(paint);
    }
    const std::string& wanted = panel_keys->second.at(named);
    if (shown == wanted) continue;
    std::string what = "no category";
    for (const auto& [category, colour] : panel_keys->second)
      if (shown == colour) what = category;
    faults.push_back("the request's ring at " + point_text(x, y) + " shows " + what + ", the caption marks " + named);
  }
  return faults;
}

namespace {

// A text that labels a mark, with that mark and the text's element.
struct MarkLabel {
  const DrawnText* text = nullptr;
  const Mark* mark = nullptr;
  size_t element = 0;
};

std::vector<MarkLabel> mark_labels(const FigureLayout& layout, const std::vector<Mark>& marks) {
  std::vector<MarkLabel> out;
  const std::vector<int> texts = element_texts(layout);
  for (size_t i = 0; i < layout.elements.size(); ++i)
    if (texts[i] >= 0)
      if (const std::optional<size_t> own = labelled_mark(layout, marks, i))
        out.push_back({&layout.texts[static_cast<size_t>(texts[i])], &marks[*own], i});
  return out;
}

}  // namespace

std::vector<std::string> covered_label_faults(const FigureLayout& layout) {
  std::vector<std::string> out;
  const std::vector<Mark> marks = layout_marks(layout);
  for (const auto& [t, mark, element] : mark_labels(layout, marks)) {
    size_t lines = 0, dots = 0;
    for (const Segment& s : layout.lines) lines += s.panel == t->panel && segment_crosses(s, t->box);
    for (size_t e = 0; e < layout.elements.size(); ++e) {
      const Element& d = layout.elements[e];
      const std::string cls = attribute(d.tag, "class");
      if (d.panel != t->panel || !d.tag.starts_with("<circle") || cls.starts_with("vqp-c") || cls == "vqp-k" ||
          std::find(mark->elements.begin(), mark->elements.end(), e) != mark->elements.end())
        continue;
      const double x = d.dx + number_attribute(d.tag, "cx"), y = d.dy + number_attribute(d.tag, "cy");
      const double r = number_attribute(d.tag, "r");
      dots += boxes_meet({x - r, y - r, x + r, y + r}, t->box);
    }
    if (lines + dots > 0)
      out.push_back("label \"" + t->text + "\" of the mark at " + point_text(mark->x, mark->y) + " lies over " +
                    std::to_string(lines) + " pieces of line and " + std::to_string(dots) + " dots");
  }
  return out;
}

std::vector<std::string> crowded_label_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  const std::vector<Mark> marks = layout_marks(layout);
  const std::vector<int> texts = element_texts(layout);
  // Every dot, with the element that draws it.
  struct Dot {
    Box box;
    int panel = 0;
    size_t element = 0;
  };
  std::vector<Dot> dots;
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    const Element& e = layout.elements[i];
    if (!e.tag.starts_with("<circle") || attribute(e.tag, "class").starts_with("vqp-c") ||
        attribute(e.tag, "class") == "vqp-k")
      continue;
    const double x = e.dx + number_attribute(e.tag, "cx"), y = e.dy + number_attribute(e.tag, "cy");
    const double r = number_attribute(e.tag, "r");
    dots.push_back({{x - r, y - r, x + r, y + r}, e.panel, i});
  }
  // The curves no leader crosses, and the leaders drawn from marks to
  // their labels.
  const std::vector<Segment> curves = data_curve_pieces(plot_ink(layout.svg));
  std::vector<Segment> leaders;
  for (const Element& e : layout.elements)
    if (e.tag.starts_with("<path") && attribute(e.tag, "class") == "vqp-f")
      path_segments(attribute(e.tag, "d"), e.dx, e.dy, e.panel, leaders);
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    if (texts[i] < 0) continue;
    const std::optional<size_t> own = labelled_mark(layout, marks, i);
    if (!own) continue;
    const DrawnText& t = layout.texts[static_cast<size_t>(texts[i])];
    const Mark& mark = marks[*own];
    auto is_own = [&](size_t element) {
      return std::find(mark.elements.begin(), mark.elements.end(), element) != mark.elements.end();
    };
    // What lies under a box: lines through it, dots and marks but its own.
    auto covered = [&](const Box& b) {
      size_t n = 0;
      for (const Segment& s : layout.lines) n += s.panel == t.panel && segment_crosses(s, b);
      for (const Dot& d : dots) n += d.panel == t.panel && !is_own(d.element) && boxes_meet(d.box, b);
      return n;
    };
    const size_t under = covered(t.box);
    if (under == 0) continue;
    const double w = t.box.right - t.box.left, ascent = t.y - t.box.top, descent = t.box.bottom - t.y;
    std::optional<Box> frame;
    for (const Box& f : layout.frames)
      if (box_holds(f, mark.x, mark.y)) frame = f;
    // Whether a label's box there is clear with room to spare (the kit
    // measures a label's box taller than its ink and keeps a pixel from
    // every line): within the figure, inside the plot of a mark inside one,
    // off every line, dot, mark, text and the frame.
    auto clear_there = [&](const Box& b, double margin) {
      if (b.left < 0 || b.top < 0 || b.right > layout.width || b.bottom > layout.height) return false;
      if (frame && !(b.left >= frame->left && b.right <= frame->right && b.top >= frame->top &&
                     b.bottom <= frame->bottom))
        return false;
      const Box room = grown(b, margin);
      if (covered(room) > 0 || struck_by_frame(room, layout.frames)) return false;
      return std::none_of(layout.texts.begin(), layout.texts.end(),
                          [&](const DrawnText& o) { return &o != &t && o.panel == t.panel && boxes_meet(o.box, room); });
    };
    // A spot beside the mark clear of everything, as near it as the kit
    // tries first.
    const double centred = (ascent - descent) / 2;
    std::optional<Box> clear;
    for (int row = -2; row <= 2 && !clear; ++row)
      for (int side = 0; side < 3 && !clear; ++side) {
        const double baseline = mark.y + centred + 16.0 * row;
        const double left = side == 0 ? mark.x + mark.r + 4 : side == 1 ? mark.x - mark.r - 4 - w : mark.x - w / 2;
        const Box b{left, baseline - ascent, left + w, baseline + descent};
        // Over or under its mark a label keeps a little further off it.
        if (mark_gap(mark, b) < (side == 2 ? kClearSpotMargin : 0) || !clear_there(b, kClearSpotMargin)) continue;
        const double own_gap = mark_gap(mark, b);
        if (std::any_of(marks.begin(), marks.end(), [&](const Mark& m) {
              return &m != &mark && m.panel == mark.panel && mark_gap(m, b) <= own_gap;
            }))
          continue;
        clear = b;
      }
    if (clear) {
      faults.push_back("label \"" + t.text + "\" of the mark at " + point_text(mark.x, mark.y) + " lies over " +
                       std::to_string(under) + " lines and dots while the spot at " +
                       point_text(clear->left, clear->top) + " is clear");
      continue;
    }
    // Further out, tied to the mark by a leader, within reach of it: the
    // nearest clear spot on the kit's grid (left ends 8 pixels apart from 4,
    // baselines 8 apart from 16) inside the mark's plot.
    if (!frame) continue;
    double nearest = kLeaderReach;
    for (double baseline = 16; baseline <= layout.height - 4; baseline += 8) {
      if (baseline - ascent < frame->top || baseline + descent > frame->bottom) continue;
      for (double left = 4; left + w <= layout.width - 4; left += 8) {
        const Box b{left, baseline - ascent, left + w, baseline + descent};
        const double nx = std::clamp(mark.x, b.left, b.right), ny = std::clamp(mark.y, b.top, b.bottom);
        const double distance = std::hypot(nx - mark.x, ny - mark.y);
        if (distance > nearest || mark_gap(mark, b) <= 0 || !clear_there(b, kLedSpotMargin)) continue;
        // Nearer its own mark than any other, leader or none: a label under
        // another mark reads as that one's. Its own is measured to its
        // smallest circle (a dot under a ring, or one of two roots that
        // coincide), as the kit places it by its own dot.
        Mark smallest = mark;
        for (size_t e : mark.elements) smallest.r = std::min(smallest.r, number_attribute(layout.elements[e].tag, "r"));
        const double own_gap = mark_gap(smallest, b);
        if (std::any_of(marks.begin(), marks.end(), [&](const Mark& m) {
              return &m != &mark && m.panel == mark.panel && mark_gap(m, b) <= own_gap + 0.5;
            }))
          continue;
        if (distance > mark.r + 6) {
          // The leader, from two pixels outside the mark to two short of
          // the label.
          const double ux = (nx - mark.x) / distance, uy = (ny - mark.y) / distance;
          const Segment leader{mark.x + (mark.r + 2) * ux, mark.y + (mark.r + 2) * uy, mark.x + (distance - 2) * ux,
                               mark.y + (distance - 2) * uy, t.panel};
          const bool over_text = std::any_of(layout.texts.begin(), layout.texts.end(), [&](const DrawnText& o) {
            return &o != &t && o.panel == t.panel && segment_crosses(leader, o.box);
          });
          const bool over_leader = std::any_of(leaders.begin(), leaders.end(), [&](const Segment& l) {
            return l.panel == t.panel && segments_cross(leader, l);
          });
          // A leader keeps off the square round another mark.
          const bool over_mark = std::any_of(marks.begin(), marks.end(), [&](const Mark& m) {
            return &m != &mark && m.panel == t.panel &&
                   segment_crosses(leader, {m.x - m.r - 1, m.y - m.r - 1, m.x + m.r + 1, m.y + m.r + 1});
          });
          const bool over_curve = std::any_of(curves.begin(), curves.end(), [&](const Segment& c) {
            return c.panel == t.panel && segments_cross(leader, c);
          });
          if (over_text || over_leader || over_mark || over_curve) continue;
        }
        nearest = distance;
        clear = b;
      }
    }
    if (clear)
      faults.push_back("label \"" + t.text + "\" of the mark at " + point_text(mark.x, mark.y) + " lies over " +
                       std::to_string(under) + " lines and dots while the spot at " +
                       point_text(clear->left, clear->top) + ", a leader away, is clear");
  }
  return faults;
}

}  // namespace vq::figcheck
