// The figure checks of figure_checks.h that measure what a student checking an
// answer reads: labels clear of the frame, values over bars with headroom, axis
// labels whole, counts as steps or dots, the request's colour named, a
// stability key the caption keeps.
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

namespace {

std::string gap_text(double gap) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f px", gap);
  return text;
}

}  // namespace

// How far a box keeps from the lines of a frame it stands by (its extent
// along an edge overlapping the edge's), where no line runs through it: the
// least gap, negative where it reaches over a line by less than a stroke;
// none where it stands by no edge.
std::optional<double> frame_line_gap(const Box& b, const Box& f) {
  std::optional<double> gap;
  auto edge = [&](double lo, double hi, double line) {
    if (lo < line - kOverlapTolerance && hi > line + kOverlapTolerance) return;  // struck: frame_faults
    const double g = lo >= line - kOverlapTolerance ? lo - line : line - hi;
    if (!gap || g < *gap) gap = g;
  };
  const bool across = b.right > f.left + kOverlapTolerance && b.left < f.right - kOverlapTolerance;
  const bool along = b.bottom > f.top + kOverlapTolerance && b.top < f.bottom - kOverlapTolerance;
  if (across) {
    edge(b.top, b.bottom, f.top);
    edge(b.top, b.bottom, f.bottom);
  }
  if (along) {
    edge(b.left, b.right, f.left);
    edge(b.left, b.right, f.right);
  }
  return gap;
}

std::vector<std::string> frame_touch_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  for (const DrawnText& t : layout.texts) {
    if (t.rotated || t.cls == "vqp-t" || t.cls == "vqp-l" || t.cls == "vqp-bt" || headline(layout, t)) continue;
    for (const Box& f : layout.frames) {
      const std::optional<double> gap = frame_line_gap(t.box, f);
      if (!gap || *gap >= kFrameClearance) continue;
      faults.push_back("label \"" + t.text + "\" (" + t.cls + ") " + gap_text(*gap) + " from the frame's line");
      break;
    }
  }
  return faults;
}

std::vector<std::string> bar_headroom_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  for (const DrawnText& t : layout.texts) {
    if (t.rotated || t.cls != "vqp-bt") continue;
    // A value's digits end on the baseline: no letter hangs below it.
    const bool descends = t.text.find_first_of("gjpqy,;()[]") != std::string::npos;
    const double bottom = descends ? t.box.bottom : t.y;
    for (const Box& f : layout.frames) {
      const bool across = t.box.right > f.left && t.box.left < f.right;
      if (!across) continue;
      auto near = [&](double line) { return t.box.top < line + kFrameClearance && bottom > line - kFrameClearance; };
      if (!near(f.top) && !near(f.bottom)) continue;
      faults.push_back("value \"" + t.text + "\" over a bar on the frame's " + (near(f.top) ? "top" : "bottom") +
                       " line");
      break;
    }
  }
  return faults;
}

namespace {

// Whether the ellipsis at `at` goes on a list after two of its items: ",
// ..." after "q0, q1" (words of letters, digits and "_").
bool list_ellipsis(const std::string& text, size_t at) {
  auto word_before = [&](size_t end) {
    size_t start = end;
    while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '_')) --start;
    return start;
  };
  if (at < 2 || text.compare(at - 2, 2, ", ") != 0) return false;
  const size_t second = word_before(at - 2);
  if (second == at - 2 || second < 2 || text.compare(second - 2, 2, ", ") != 0) return false;
  return word_before(second - 2) < second - 2;
}

}  // namespace

std::vector<std::string> cut_axis_label_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  // An axis label as read, its lines joined.
  for (const PlotAxis& axis : plot_ink(layout.svg).axes) {
    const std::string& label = axis.label;
    // A list's own ellipsis after two of its items ("q0, q1, ...") is no
    // cut.
    bool cut = label.find("\u2026") != std::string::npos;
    for (size_t at = label.find("..."); at != std::string::npos && !cut; at = label.find("...", at + 3))
      cut = !list_ellipsis(label, at);
    if (cut) faults.push_back("axis label cut: \"" + label + "\"");
  }
  return faults;
}

std::vector<std::string> sloped_count_faults(const FigureLayout& layout,
                                             bool (*counts)(std::string_view axis_label)) {
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const PlotAxis& axis : ink.axes) {
    if (axis.x || axis.label.empty() || !counts(axis.label)) continue;
    for (const InkElement& e : ink.elements) {
      if (e.panel != axis.panel || e.tag != "path" || e.arrow_shaft || !e.cls.starts_with("vqp-c")) continue;
      bool sloped = false;
      for (const auto& sub : e.subpaths)
        for (size_t i = 1; i < sub.size() && !sloped; ++i)
          sloped = std::fabs(sub[i].first - sub[i - 1].first) > 0.5 && std::fabs(sub[i].second - sub[i - 1].second) > 0.5;
      if (sloped)
        faults.push_back("a line (" + e.cls + ") up the axis of counts \"" + axis.label + "\" runs on a slope: \"" +
                         caption_head(layout.caption) + "\"");
    }
  }
  return faults;
}

namespace {

// The green of the request's mark and label.
constexpr std::string_view kRequestGreen = "#18a874";

// Whether a label names a key's text as a whole ("y0 = 1" in "y0 = 1, c =
// 2", not "t = 0" in "t = 0.5"): the text with no letter, digit, point or
// underscore on either side.
bool names_key(const std::string& label, const std::string& key) {
  if (key.empty()) return false;
  // A key of several names ("u[2], u[4]", entries that share a line) is
  // named by all of them.
  if (const size_t comma = key.find(", "); comma != std::string::npos && names_key(label, key.substr(0, comma)) &&
                                            names_key(label, key.substr(comma + 2)))
    return true;
  auto joins = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_'; };
  // A key shortened to fit ("degenerate (line of e...") is named by the
  // whole name it was cut from, which goes on where the key stops.
  const bool cut = key.size() > 3 && key.ends_with("...");
  const std::string stem = cut ? key.substr(0, key.size() - 3) : key;
  for (size_t at = label.find(stem); at != std::string::npos; at = label.find(stem, at + 1)) {
    const size_t end = at + stem.size();
    if ((at == 0 || !joins(label[at - 1]) || !joins(stem.front())) &&
        (cut || end == label.size() || !joins(label[end]) || !joins(stem.back())))
      return true;
  }
  return false;
}

// Whether a label names a value of the quantity the keys of series name
// ("t = -1" where the keys read "t = 0", "t = 0.5", ...) that no key has.
bool names_other_series(const std::string& label, const std::vector<const PaintedMark*>& keys) {
  for (const PaintedMark* key : keys) {
    const size_t equals = key->label.find(" = ");
    if (equals == std::string::npos || key->label.find(" = ", equals + 3) != std::string::npos) continue;
    const std::string name = key->label.substr(0, equals + 3);
    for (size_t at = label.find(name); at != std::string::npos; at = label.find(name, at + 1)) {
      if (at > 0 && (std::isalnum(static_cast<unsigned char>(label[at - 1])) || label[at - 1] == '_')) continue;
      size_t end = at + name.size();
      while (end < label.size() && label[end] != ',' && label[end] != ';' && label[end] != ')' && label[end] != ' ')
        ++end;
      const std::string named = label.substr(at, end - at);
      if (std::none_of(keys.begin(), keys.end(), [&](const PaintedMark* k) { return k->label == named; })) return true;
    }
  }
  return false;
}

// The colour a shape's paint shows, as key_colour gives a key's.
std::string paint_colour(const std::string& cls, const std::string& fill) {
  PaintedMark m;
  m.cls = cls;
  m.fill = fill;
  return key_colour(m);
}

}  // namespace

std::vector<std::string> request_colour_faults(const FigureLayout& layout) {
  const std::vector<PaintedMark> painted = painted_marks(layout.svg);
  const PlotInk ink = plot_ink(layout.svg);
  const std::vector<Mark> marks = layout_marks(layout);
  const std::vector<int> texts = element_texts(layout);
  std::vector<std::string> faults;
  for (size_t k = 0; k < marks.size(); ++k) {
    const Mark& mark = marks[k];
    const bool request = std::any_of(mark.elements.begin(), mark.elements.end(), [&](size_t i) {
      return attribute(layout.elements[i].tag, "class") == "vqp-m";
    });
    if (!request) continue;
    std::vector<const PaintedMark*> keys, green;
    for (const PaintedMark& m : painted)
      if (m.key && m.panel == mark.panel) {
        keys.push_back(&m);
        if (key_colour(m) == kRequestGreen) green.push_back(&m);
      }
    if (green.empty()) continue;
    // A caption that gives the request's category as a green key's ("the
    // ring marks your inputs, which give semi-stable") makes the green its
    // own: a ring on a cell of another category is another fault.
    if (std::any_of(green.begin(), green.end(), [&](const PaintedMark* key) {
          const std::string gives = "which give " + key_category(key->label);
          const size_t at = layout.caption.find(gives);
          return at != std::string::npos && (at + gives.size() == layout.caption.size() ||
                                             !std::isalnum(static_cast<unsigned char>(layout.caption[at + gives.size()])));
        }))
      continue;
    // What the mark stands on: the keyed lines through its centre (lines
    // that meet there, as profiles at a held end, are all its own), else the
    // last keyed shape under it.
    std::vector<const PaintedMark*> under;
    for (const InkElement& e : ink.elements) {
      if (e.panel != mark.panel || e.tag != "path" || !e.cls.starts_with("vqp-c") || e.arrow_shaft) continue;
      bool through = false;
      for (const auto& sub : e.subpaths)
        for (size_t i = 0; i < sub.size() && !through; ++i) {
          const Segment s{sub[i == 0 ? 0 : i - 1].first, sub[i == 0 ? 0 : i - 1].second, sub[i].first, sub[i].second};
          through = point_segment_distance(mark.x, mark.y, s) <= 1.5;
        }
      if (!through) continue;
      for (const PaintedMark* key : keys)
        if (key->tag == "path" && key->cls == e.cls && key->dash.empty() == !e.dashed) under.push_back(key);
    }
    if (under.empty()) {
      const PaintedMark* shape = nullptr;
      for (const InkElement& e : ink.elements) {
        if (e.panel != mark.panel || e.tag != "rect" || !box_holds(e.rect, mark.x, mark.y)) continue;
        if (!(e.cls.starts_with("vqp-b") || e.cls.starts_with("vqp-s") || !e.fill.empty())) continue;
        const std::string colour = paint_colour(e.cls, e.fill);
        for (const PaintedMark* key : keys)
          if (key->tag == "rect" && key_colour(*key) == colour) shape = key;
      }
      if (shape != nullptr) under.push_back(shape);
    }
    if (under.empty() || std::any_of(under.begin(), under.end(), [](const PaintedMark* key) {
          return key_colour(*key) == kRequestGreen;
        }))
      continue;
    // The mark's label, or the headline of its panel, names what the mark
    // stands on or the request's own category (a key of the figure).
    std::string label;
    for (size_t i = 0; i < layout.elements.size(); ++i)
      if (texts[i] >= 0 && labelled_mark(layout, marks, i) == k) label = layout.texts[static_cast<size_t>(texts[i])].text;
    // Without a label of its own, the label the caption says is left out
    // (no spot holds it clear of the lines), or the headline.
    std::vector<std::string> names = {label};
    if (label.empty()) {
      names = said_left_out_labels(layout.caption);
      for (const DrawnText& t : layout.texts)
        if (t.panel == mark.panel && headline(layout, t)) label = t.text;
      names.push_back(label);
    }
    if (std::any_of(names.begin(), names.end(), [&](const std::string& name_of) {
          return std::any_of(keys.begin(), keys.end(), [&](const PaintedMark* key) {
            std::string name = key_category(key->label);
            // A key that says its series lies hidden names it without the
            // note.
            if (const size_t note = name.find(" (hidden)"); note != std::string::npos) name.erase(note);
            return names_key(name_of, name);
          });
        }))
      continue;
    // A label naming a series or a category the figure does not draw (a
    // time no profile shows, a type no cell takes) marks what is missing,
    // another fault than its colour.
    if (under.front()->tag == "path" &&
        std::any_of(names.begin(), names.end(), [&](const std::string& n) { return names_other_series(n, keys); }))
      continue;
    if (under.front()->tag == "rect") {
      const std::string head = label.substr(0, label.find(": "));
      if (head != label && head.find('=') == std::string::npos) continue;
    }
    faults.push_back("the request's green mark at " + point_text(mark.x, mark.y) + " stands on \"" +
                     under.front()->label + "\" while green keys \"" + green.front()->label + "\", and \"" + label +
                     "\" does not name it");
  }
  return faults;
}

namespace {

// The value a linear axis puts at a pixel's place, and back, from its
// first and last labelled ticks; none with fewer than two.
std::optional<double> linear_axis_pixel_of(const PlotAxis& axis, double value) {
  const AxisTick* first = nullptr;
  const AxisTick* last = nullptr;
  for (const AxisTick& t : axis.ticks)
    if (t.value) {
      if (first == nullptr) first = &t;
      last = &t;
    }
  if (first == nullptr || first == last || *first->value == *last->value) return std::nullopt;
  return first->px + (value - *first->value) * (last->px - first->px) / (*last->value - *first->value);
}

// The number right after "NAME = " at the last such place before `at`.
std::optional<double> value_before(const std::string& text, size_t at) {
  const size_t equals = text.rfind(" = ", at);
  if (equals == std::string::npos) return std::nullopt;
  const std::vector<double> n = numbers_in(std::string_view(text).substr(equals + 3, 24));
  if (n.empty()) return std::nullopt;
  return n.front();
}

}  // namespace

std::vector<std::string> stability_key_faults(const FigureLayout& layout) {
  const std::string& caption = layout.caption;
  const size_t lose = caption.find(" lose stability");
  const size_t appears = caption.find(" appears at ");
  if (lose == std::string::npos && appears == std::string::npos) return {};
  // The branches: named between "where " and " lose stability", or
  // between "the pair " and " at x" before "appears at".
  std::vector<std::string> names;
  auto add_names = [&](std::string list) {
    for (size_t at = 0; at < list.size();) {
      size_t end = list.find(" and ", at);
      if (end == std::string::npos) end = list.size();
      std::string name = list.substr(at, end - at);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      if (!name.empty()) names.push_back(name);
      at = end + 5;
    }
  };
  if (lose != std::string::npos) {
    const size_t where = caption.rfind("where ", lose);
    if (where != std::string::npos) add_names(caption.substr(where + 6, lose - where - 6));
  }
  const PlotInk ink = plot_ink(layout.svg);
  const std::vector<PaintedMark> painted = painted_marks(layout.svg);
  std::vector<std::string> faults;
  for (const auto& [frame_panel, frame] : ink.frames) {
    const int panel = frame_panel;
    const auto x_axis = std::find_if(ink.axes.begin(), ink.axes.end(),
                                     [&](const PlotAxis& a) { return a.panel == panel && a.x; });
    if (x_axis == ink.axes.end()) continue;
    // The keys of the branches: their classes drawn solid and dashed.
    std::vector<std::string> solid, any;
    for (const PaintedMark& m : painted) {
      if (!m.key || m.panel != panel || m.tag != "path") continue;
      const bool branch = std::any_of(names.begin(), names.end(),
                                      [&](const std::string& n) { return m.label.find(n) != std::string::npos; });
      if (!branch) continue;
      any.push_back(m.cls);
      if (m.dash.empty() && m.label.find("unstable") == std::string::npos) solid.push_back(m.cls);
    }
    if (lose != std::string::npos) {
      const std::optional<double> v = value_before(caption, lose);
      const std::optional<double> px = v ? linear_axis_pixel_of(*x_axis, *v) : std::nullopt;
      if (px && *px > frame.left && *px < frame.right)
        for (const InkElement& e : ink.elements) {
          // A legend's key is no branch, though a legend in a corner of
          // the plot draws it there.
          if (e.panel != panel || e.tag != "path" || e.dashed || e.key ||
              std::find(solid.begin(), solid.end(), e.cls) == solid.end())
            continue;
          // Points in the plot only.
          bool past = false;
          for (const auto& sub : e.subpaths)
            for (const auto& [x, y] : sub) past = past || (x > *px + 1.5 && box_holds(grown(frame, 0.5), x, y));
          if (past)
            faults.push_back("a solid line (" + e.cls + ") of a branch keyed stable runs past " + sig_text(*v, 4) +
                             ", where the caption says it loses stability");
        }
    }
    if (appears != std::string::npos) {
      const std::optional<double> v = numbers_in(std::string_view(caption).substr(appears + 12, 40)).empty()
                                          ? std::nullopt
                                          : std::optional(numbers_in(std::string_view(caption).substr(appears + 12, 40)).front());
      const std::optional<double> px = v ? linear_axis_pixel_of(*x_axis, *v) : std::nullopt;
      if (!px || !(*px > frame.left && *px < frame.right)) continue;
      // The branches of the pair that appears: the keyed classes other than
      // those of the lines through the whole range (the origin's).
      double first = INFINITY;
      for (const InkElement& e : ink.elements)
        if (e.panel == panel && e.tag == "path" && std::find(any.begin(), any.end(), e.cls) != any.end())
          for (const auto& sub : e.subpaths)
            for (const auto& [x, y] : sub)
              if (box_holds(grown(frame, 0.5), x, y)) first = std::min(first, x);
      if (std::isfinite(first) && std::fabs(first - *px) > 1.5)
        faults.push_back("the branches the caption says appear at " + sig_text(*v, 4) + " start " +
                         gap_text(first - *px) + " from it");
    }
  }
  return faults;
}

}  // namespace vq::figcheck
