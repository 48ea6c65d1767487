#pragma once
// What a reader of any figure may count on, checked on the document's text:
// no shortened text cuts a number, the tick labels of one axis are distinct,
// the request's mark lies inside the plot area (and a caption that promises
// a mark has one), no text is drawn over another or beyond the figure,
// legend labels are whole (or cut only past 24 characters, and then not
// alike), labels under bars are whole, no line crosses a label inside a plot
// that has no halo of the paper, and every root marked in the complex plane
// has its label.
// Texts are measured with the kit's own widths (text_extent.h), upright or
// turned a quarter, in translated panels, so a check passes or fails the
// same on every machine and is quick enough to run over many random
// requests. Header-only: a test that includes it links the engine, which
// every tree's tests do.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "figures/ink.h"
#include "figures/text_extent.h"

namespace vq::figcheck {

// The ink of DejaVu's glyphs above and below the baseline, in ems: the
// ascender of "l" and the descender of "y".
inline constexpr double kAscent = 0.76;
inline constexpr double kDescent = 0.24;
// How far a mark's centre may stray past the plot area's edge: the kit
// allows a pixel for rounding.
inline constexpr double kMarkSlack = 1;
// How far two texts may meet before one is over the other: less than a
// stroke of a glyph.
inline constexpr double kOverlapTolerance = 0.5;

struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// One text element as the document draws it.
struct DrawnText {
  std::string cls;
  std::string text;    // entities decoded
  std::string anchor;  // "start", "middle" or "end"
  double x = 0, y = 0;  // the anchor point in document pixels
  bool rotated = false;
  int panel = 0;  // the translated group it is drawn in; 0 outside any
  Box box;        // its ink, estimated from the kit's widths
  bool halo = false;  // stroked in the paper's colour under its fill
};

// A straight piece of a drawn line, in document pixels.
struct Segment {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int panel = 0;
};

// The figure's paper, as documents write it (the dark theme swaps it).
inline constexpr std::string_view kPaper = "#f7f5f1";

struct FigureLayout {
  double width = 520, height = 340;  // the document's own size
  std::vector<DrawnText> texts;
  std::vector<Box> frames;  // plot frames and clip rectangles, in document pixels
  std::vector<std::pair<double, double>> marks;  // centres of the request's marks ("vqp-m")
  std::vector<std::pair<double, double>> dots;   // centres of other dots of 6 pixels (marked roots and points)
  std::vector<Segment> lines;  // every path, line and outlined circle but the grid
  std::vector<Box> backings;   // rectangles filled with the paper (a legend's backing)
  std::string caption;
};

// The straight pieces of a path's data: absolute M, L, H, V and Z, as the
// figures write them.
inline void path_segments(const std::string& d, double dx, double dy, int panel, std::vector<Segment>& out) {
  double x = 0, y = 0, sx = 0, sy = 0;
  bool have = false;
  char command = 0;
  const char* p = d.c_str();
  auto number = [&](double& v) {
    while (*p == ' ' || *p == ',') ++p;
    char* end = nullptr;
    v = std::strtod(p, &end);
    if (end == p) return false;
    p = end;
    return true;
  };
  auto to = [&](double nx, double ny) {
    if (have) out.push_back({x + dx, y + dy, nx + dx, ny + dy, panel});
    x = nx;
    y = ny;
    have = true;
  };
  while (true) {
    while (*p == ' ' || *p == ',') ++p;
    if (*p == '\0') return;
    if (std::isalpha(static_cast<unsigned char>(*p))) {
      command = *p++;
      if (command == 'Z') {
        to(sx, sy);
        continue;
      }
    }
    double a = 0, b = 0;
    if (command == 'M' && number(a) && number(b)) {
      x = sx = a;
      y = sy = b;
      have = true;
      command = 'L';
    } else if (command == 'L' && number(a) && number(b)) {
      to(a, b);
    } else if (command == 'H' && number(a)) {
      to(a, y);
    } else if (command == 'V' && number(a)) {
      to(x, a);
    } else {
      return;
    }
  }
}

// The value of attribute `name` in a start tag, as written; empty when absent.
inline std::string attribute(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  const size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  const size_t start = at + key.size();
  return std::string(tag.substr(start, tag.find('"', start) - start));
}

inline double number_attribute(std::string_view tag, std::string_view name, double otherwise = 0) {
  const std::string text = attribute(tag, name);
  return text.empty() ? otherwise : std::strtod(text.c_str(), nullptr);
}

// The character data of an element's content: inner tags dropped, the
// entities the documents write (&amp; &lt; &gt; &quot;) decoded.
inline std::string decoded_text(std::string_view content) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&#39;", '\''}};
  std::string out;
  for (size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '<') {
      i = std::min(content.find('>', i), content.size());
      continue;
    }
    const auto entity = std::find_if(std::begin(kEntities), std::end(kEntities),
                                     [&](const auto& e) { return content.substr(i).starts_with(e.first); });
    if (entity == std::end(kEntities)) {
      out.push_back(content[i]);
    } else {
      out.push_back(entity->second);
      i += entity->first.size() - 1;
    }
  }
  return out;
}

// "translate(a,b)" and "rotate(r)" of a transform attribute.
struct Transform {
  double dx = 0, dy = 0, rotate = 0;
};
inline Transform parse_transform(const std::string& text) {
  Transform t;
  if (const size_t at = text.find("translate("); at != std::string::npos) {
    char* end = nullptr;
    t.dx = std::strtod(text.c_str() + at + 10, &end);
    while (*end == ',' || *end == ' ') ++end;
    t.dy = std::strtod(end, nullptr);
  }
  if (const size_t at = text.find("rotate("); at != std::string::npos) t.rotate = std::strtod(text.c_str() + at + 7, nullptr);
  return t;
}

// The box of a text of `width` pixels drawn from its anchor point, upright
// or turned a quarter (the kit's y-axis label).
inline Box text_box(double x, double y, double width, double size, std::string_view anchor, double rotate) {
  const double lead = anchor == "middle" ? width / 2 : anchor == "end" ? width : 0;
  // Along the line: from -lead to width - lead; across it: from -ascent to
  // +descent (down the page when upright).
  const double u0 = -lead, u1 = width - lead, v0 = -kAscent * size, v1 = kDescent * size;
  if (std::fabs(rotate + 90) < 1e-9) return {x + v0, y - u1, x + v1, y - u0};
  if (std::fabs(rotate - 90) < 1e-9) return {x - v1, y + u0, x - v0, y + u1};
  return {x + u0, y + v0, x + u1, y + v1};
}

// The texts, frames, marks and caption of a figure document.
inline FigureLayout figure_layout(std::string_view svg) {
  FigureLayout layout;
  struct Group {
    double dx = 0, dy = 0;
    int panel = 0;
  };
  std::vector<Group> groups{{}};
  int panels = 0;
  bool in_clip = false;
  const std::string_view root = svg.substr(0, svg.find('>'));
  const double root_size = number_attribute(root, "font-size", 12);
  layout.width = number_attribute(root, "width", 520);
  layout.height = number_attribute(root, "height", 340);
  for (size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
    const size_t close = svg.find('>', at);
    if (close == std::string_view::npos) break;
    const std::string_view tag = svg.substr(at, close - at + 1);
    const Group& g = groups.back();
    auto content = [&](std::string_view end_tag) {
      const size_t end = svg.find(end_tag, close);
      return svg.substr(close + 1, end == std::string_view::npos ? 0 : end - close - 1);
    };
    if (tag.starts_with("<g ") || tag == "<g>") {
      const Transform t = parse_transform(attribute(tag, "transform"));
      const bool moved = t.dx != 0 || t.dy != 0;
      groups.push_back({g.dx + t.dx, g.dy + t.dy, moved ? ++panels : g.panel});
    } else if (tag.starts_with("</g")) {
      if (groups.size() > 1) groups.pop_back();
    } else if (tag.starts_with("<clipPath")) {
      in_clip = true;
    } else if (tag.starts_with("</clipPath")) {
      in_clip = false;
    } else if (tag.starts_with("<desc")) {
      layout.caption = decoded_text(content("</desc>"));
    } else if (tag.starts_with("<rect") && (in_clip || attribute(tag, "class") == "vqp-f")) {
      const double x = g.dx + number_attribute(tag, "x"), y = g.dy + number_attribute(tag, "y");
      layout.frames.push_back({x, y, x + number_attribute(tag, "width"), y + number_attribute(tag, "height")});
    } else if (tag.starts_with("<rect") && attribute(tag, "fill") == kPaper) {
      const double x = g.dx + number_attribute(tag, "x"), y = g.dy + number_attribute(tag, "y");
      layout.backings.push_back({x, y, x + number_attribute(tag, "width"), y + number_attribute(tag, "height")});
    } else if (tag.starts_with("<circle") && attribute(tag, "class") == "vqp-m") {
      layout.marks.push_back({g.dx + number_attribute(tag, "cx"), g.dy + number_attribute(tag, "cy")});
    } else if (tag.starts_with("<circle") && attribute(tag, "class").starts_with("vqp-d") &&
               number_attribute(tag, "r") == 6) {
      layout.dots.push_back({g.dx + number_attribute(tag, "cx"), g.dy + number_attribute(tag, "cy")});
    } else if (tag.starts_with("<circle") && attribute(tag, "class").starts_with("vqp-c")) {
      // An outline, as 32 straight pieces.
      const double cx = g.dx + number_attribute(tag, "cx"), cy = g.dy + number_attribute(tag, "cy");
      const double r = number_attribute(tag, "r");
      for (int k = 0; k < 32; ++k) {
        const double a0 = 2 * M_PI * k / 32, a1 = 2 * M_PI * (k + 1) / 32;
        layout.lines.push_back(
            {cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1), g.panel});
      }
    } else if (tag.starts_with("<path") && !in_clip && attribute(tag, "class") != "vqp-g") {
      path_segments(attribute(tag, "d"), g.dx, g.dy, g.panel, layout.lines);
    } else if (tag.starts_with("<line") && attribute(tag, "class") != "vqp-g") {
      layout.lines.push_back({g.dx + number_attribute(tag, "x1"), g.dy + number_attribute(tag, "y1"),
                              g.dx + number_attribute(tag, "x2"), g.dy + number_attribute(tag, "y2"), g.panel});
    } else if (tag.starts_with("<text")) {
      DrawnText t;
      t.cls = attribute(tag, "class");
      t.text = decoded_text(content("</text>"));
      t.anchor = attribute(tag, "text-anchor");
      if (t.anchor.empty()) t.anchor = "start";
      const Transform turn = parse_transform(attribute(tag, "transform"));
      t.x = g.dx + turn.dx + number_attribute(tag, "x");
      t.y = g.dy + turn.dy + number_attribute(tag, "y");
      t.rotated = turn.rotate != 0;
      t.panel = g.panel;
      t.halo = attribute(tag, "paint-order") == "stroke" && attribute(tag, "stroke") == kPaper &&
               number_attribute(tag, "stroke-width") >= 2;
      const FigureFont font = class_font(t.cls, number_attribute(tag, "font-size", root_size));
      t.box = text_box(t.x, t.y, figure_text_width(t.text, font), font.size, t.anchor, turn.rotate);
      if (!t.text.empty()) layout.texts.push_back(std::move(t));
    }
  }
  return layout;
}

// The texts of one class ("vqp-t" tick labels, "vqp-ht" cell values), in
// document order.
inline std::vector<std::string> texts_of_class(const FigureLayout& layout, std::string_view cls) {
  std::vector<std::string> out;
  for (const DrawnText& t : layout.texts)
    if (t.cls == cls) out.push_back(t.text);
  return out;
}

// ---- Legend keys and the colours of categories ----

// One drawn element that paints: its panel (as figure_layout counts
// panels), its tag name, its paint as written (class, fill, dashes, fill
// opacity) and, for a legend key (a square of 12 by 10, a short level line
// or a small dot written directly before a legend text of class "vqp-lt"),
// the label beside it.
struct PaintedMark {
  int panel = 0;
  std::string tag;  // "rect", "path", "line", "circle", "polyline" or "polygon"
  std::string cls, fill, dash, opacity;
  bool key = false;
  std::string label;  // a key's legend text, entities decoded
};

// Whether a path's data is one level line of at most 16 pixels ("M x,y L x2,y").
inline bool short_level_line(const std::string& d) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (std::sscanf(d.c_str(), "M%lf,%lf L%lf,%lf", &x1, &y1, &x2, &y2) != 4) return false;
  return y1 == y2 && std::fabs(x2 - x1) <= 16 && d.find(' ', d.find('L')) == std::string::npos;
}

// Every painted element of a document outside its clip paths, with the
// legend keys marked. The frame ("vqp-f"), the grid ("vqp-g") and the
// backings of the paper are no marks.
inline std::vector<PaintedMark> painted_marks(std::string_view svg) {
  std::vector<PaintedMark> marks;
  std::vector<int> panels{0};
  int panel_count = 0;
  bool in_clip = false;
  for (size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
    const size_t close = svg.find('>', at);
    if (close == std::string_view::npos) break;
    const std::string_view tag = svg.substr(at, close - at + 1);
    if (tag.starts_with("<g ") || tag == "<g>") {
      const Transform t = parse_transform(attribute(tag, "transform"));
      panels.push_back(t.dx != 0 || t.dy != 0 ? ++panel_count : panels.back());
      continue;
    }
    if (tag.starts_with("</g")) {
      if (panels.size() > 1) panels.pop_back();
      continue;
    }
    if (tag.starts_with("<clipPath")) in_clip = true;
    if (tag.starts_with("</clipPath")) in_clip = false;
    if (in_clip) continue;
    const size_t name_end = tag.find_first_of(" />", 1);
    const std::string name(tag.substr(1, name_end - 1));
    if (name != "rect" && name != "path" && name != "line" && name != "circle" && name != "polyline" &&
        name != "polygon")
      continue;
    PaintedMark m;
    m.panel = panels.back();
    m.tag = name;
    m.cls = attribute(tag, "class");
    m.fill = attribute(tag, "fill");
    m.dash = attribute(tag, "stroke-dasharray");
    m.opacity = attribute(tag, "fill-opacity");
    if (m.cls == "vqp-f" || m.cls == "vqp-g" || m.fill == kPaper) continue;
    // A key is painted as a series or a category is (the request's marker
    // beside a legend text is none).
    const bool series_paint = m.cls.empty() ? !m.fill.empty()
                                            : m.cls.starts_with("vqp-b") || m.cls.starts_with("vqp-s") ||
                                                  m.cls.starts_with("vqp-c") || m.cls.starts_with("vqp-d");
    const std::string_view next = svg.substr(close + 1);
    if (series_paint && next.starts_with("<text class=\"vqp-lt\"")) {
      const bool square = name == "rect" && attribute(tag, "width") == "12" && attribute(tag, "height") == "10";
      const bool line = name == "path" && short_level_line(attribute(tag, "d"));
      const bool dot = name == "circle" && number_attribute(tag, "r") <= 4.5;
      if (square || line || dot) {
        m.key = true;
        const size_t text_close = next.find('>');
        m.label = decoded_text(next.substr(text_close + 1, next.find("</text>") - text_close - 1));
      }
    }
    marks.push_back(std::move(m));
  }
  return marks;
}

// The keys of a legend that look like nothing drawn: a square key whose
// fill (class or colour, and opacity) fills no shape of its panel, a line
// key whose class and dashes draw no line there (a solid key of a dashed
// curve, a square of a curve), a dot key whose class draws no dot.
inline std::vector<std::string> legend_key_faults(std::string_view svg) {
  const std::vector<PaintedMark> marks = painted_marks(svg);
  std::vector<std::string> faults;
  for (const PaintedMark& key : marks) {
    if (!key.key) continue;
    const bool square = key.tag == "rect", dot = key.tag == "circle";
    const bool drawn = std::any_of(marks.begin(), marks.end(), [&](const PaintedMark& m) {
      if (m.key || m.panel != key.panel || m.cls != key.cls) return false;
      if (square) return (m.tag == "rect" || m.tag == "path" || m.tag == "polygon") && m.fill == key.fill &&
                         m.opacity == key.opacity;
      if (dot) return m.tag == "circle";
      return (m.tag == "path" || m.tag == "line" || m.tag == "polyline") && m.dash == key.dash;
    });
    if (drawn) continue;
    const std::string paint = (key.cls.empty() ? std::string() : "class " + key.cls) +
                              (key.fill.empty() ? std::string() : " fill " + key.fill) +
                              (key.dash.empty() ? std::string() : " dashed " + key.dash);
    faults.push_back("the key of \"" + key.label + "\" (" + (square ? "a square" : dot ? "a dot" : "a line") + ", " +
                     paint + ") looks like nothing drawn");
  }
  return faults;
}

// Legend labels of one panel that read the same ("H = 125" twice).
inline std::vector<std::string> alike_legend_faults(std::string_view svg) {
  const std::vector<PaintedMark> marks = painted_marks(svg);
  std::vector<std::string> faults;
  for (size_t i = 0; i < marks.size(); ++i) {
    if (!marks[i].key) continue;
    for (size_t j = i + 1; j < marks.size(); ++j)
      if (marks[j].key && marks[j].panel == marks[i].panel && marks[j].label == marks[i].label) {
        faults.push_back("two legend labels read \"" + marks[i].label + "\"");
        break;
      }
  }
  return faults;
}

// The colour a key shows, whatever its opacity: its family's colour for a
// class of the style sheet's families ("vqp-b2", "vqp-s2", "vqp-c2" and
// "vqp-d2" are one green), else its own fill without alpha.
inline std::string key_colour(const PaintedMark& key) {
  static constexpr std::string_view kFamilies[] = {"#e0306f", "#18a874", "#7a5cf0", "#8a8794"};
  const std::string& c = key.cls;
  if (c.size() >= 5 && c.starts_with("vqp-") && std::string_view("bscd").find(c[4]) != std::string_view::npos) {
    if (c.size() == 5) return std::string(kFamilies[0]);
    if (c.size() == 6 && c[5] >= '2' && c[5] <= '4') return std::string(kFamilies[c[5] - '1']);
  }
  return key.fill.size() >= 7 ? key.fill.substr(0, 7) : c + key.fill;
}

// The category a key names: its label, or what follows the last ": " of a
// band key that says what it answers ("|R| <= 1: yes" names "yes").
inline std::string key_category(const std::string& label) {
  const size_t colon = label.rfind(": ");
  return colon == std::string::npos ? label : label.substr(colon + 2);
}

// One answer's figures (their documents in order, with their slugs): a
// category whose keys show different colours in them, as "yes" would that
// is pink in one figure and green in the next.
inline std::vector<std::string> category_colour_faults(
    const std::vector<std::pair<std::string, std::string>>& slug_and_svg) {
  std::map<std::string, std::map<std::string, std::string>> colours;  // category: colour: first slug
  for (const auto& [slug, svg] : slug_and_svg)
    for (const PaintedMark& m : painted_marks(svg))
      if (m.key) colours[key_category(m.label)].emplace(key_colour(m), slug);
  std::vector<std::string> faults;
  for (const auto& [category, seen] : colours) {
    if (seen.size() < 2) continue;
    std::string where;
    for (const auto& [colour, slug] : seen) where += (where.empty() ? "" : ", ") + colour + " in " + slug;
    faults.push_back("\"" + category + "\" shows " + std::to_string(seen.size()) + " colours: " + where);
  }
  return faults;
}

// A title shortened inside a word or a bracket: the part before an
// ellipsis leaves a bracket open, or ends on letters that are no whole word
// of `words` (the words of the texts the title is made from). A list's own
// ellipsis (", ...") is no cut.
inline std::vector<std::string> title_cut_faults(const std::string& title, const std::vector<std::string>& words) {
  for (size_t at = title.find("..."); at != std::string::npos; at = title.find("...", at + 3)) {
    const std::string head = title.substr(0, at);
    if (head.ends_with(", ")) continue;
    int open = 0;
    for (char c : head) open += c == '(' || c == '[' ? 1 : c == ')' || c == ']' ? -1 : 0;
    if (open > 0) return {"title cut inside brackets: \"" + title + "\""};
    size_t start = head.size();
    while (start > 0 && (std::isalnum(static_cast<unsigned char>(head[start - 1])) || head[start - 1] == '_')) --start;
    const std::string last = head.substr(start);
    if (!last.empty() && std::find(words.begin(), words.end(), last) == words.end())
      return {"title cut inside a word: \"" + title + "\""};
  }
  return {};
}

// The whole words of texts (letters, digits and "_"), for title_cut_faults.
inline std::vector<std::string> words_of(const std::vector<std::string>& texts) {
  std::vector<std::string> words;
  for (const std::string& text : texts) {
    std::string word;
    for (char c : text + " ") {
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
        word.push_back(c);
      } else if (!word.empty()) {
        words.push_back(word);
        word.clear();
      }
    }
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

// ---- The four properties; each fault is one line naming what a reader sees ----

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the text before an ellipsis ends inside a number: on a digit, on
// an exponent's "e", "e-" or "e+" after a digit, or on a sign that is not an
// operator (no operand before it: "= -", "(-").
inline bool ends_in_number(std::string_view head) {
  if (head.empty()) return false;
  const char last = head.back();
  if (is_digit(last)) return true;
  std::string_view rest = head.substr(0, head.size() - 1);
  if (last == 'e' || last == 'E') return !rest.empty() && is_digit(rest.back());
  if (last != '-' && last != '+') return false;
  if (rest.size() >= 2 && (rest.back() == 'e' || rest.back() == 'E') && is_digit(rest[rest.size() - 2])) return true;
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  return rest.empty() || !(std::isalnum(static_cast<unsigned char>(rest.back())) || rest.back() == ')' ||
                           rest.back() == ']');
}

// Whether the text after an ellipsis starts inside a number: on a digit, or
// on a point and a digit.
inline bool starts_in_number(std::string_view tail) {
  return !tail.empty() && (is_digit(tail[0]) || (tail[0] == '.' && tail.size() > 1 && is_digit(tail[1])));
}

// Texts shortened inside a number: an ellipsis ("..." or "…") that a number
// runs into or out of ("2.946...", "b...5541", "-1.5e-...").
inline std::vector<std::string> cut_number_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  for (const DrawnText& t : layout.texts) {
    const std::string_view s = t.text;
    for (size_t at = 0;;) {
      const size_t pos = std::min(s.find("...", at), s.find("\xE2\x80\xA6", at));
      if (pos == std::string_view::npos) break;
      at = pos + 3;  // both spellings take three bytes
      if (ends_in_number(s.substr(0, pos)) || starts_in_number(s.substr(at))) {
        faults.push_back("number cut: \"" + t.text + "\"");
        break;
      }
    }
  }
  return faults;
}

inline bool is_number_text(const std::string& text) {
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size();
}

// Number tick labels (class "vqp-t") of one axis that repeat: an x axis's
// labels share their baseline and are centred, a y axis's share their x and
// end there; each panel has its own axes. Words under the bars of a chart
// ("unstable", "unstable") name their entries and may repeat.
inline std::vector<std::string> repeated_tick_faults(const FigureLayout& layout) {
  std::map<std::tuple<int, std::string, long>, std::vector<std::string>> axes;
  for (const DrawnText& t : layout.texts) {
    if (t.cls != "vqp-t" || t.rotated || !is_number_text(t.text)) continue;
    if (t.anchor == "middle") axes[{t.panel, "x", std::lround(t.y * 10)}].push_back(t.text);
    if (t.anchor == "end") axes[{t.panel, "y", std::lround(t.x * 10)}].push_back(t.text);
  }
  std::vector<std::string> faults;
  for (const auto& [axis, labels] : axes) {
    std::vector<std::string> sorted = labels;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) continue;
    std::string list;
    for (const std::string& l : labels) list += (list.empty() ? "" : ", ") + l;
    faults.push_back(std::get<1>(axis) + " tick labels repeat: " + list);
  }
  return faults;
}

// A mark of the request outside every plot area, or a caption that says the
// request is marked ("Marked: ...", "the ring marks ...") over a figure
// without a mark.
inline std::vector<std::string> mark_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  for (const auto& mark : layout.marks) {
    const double cx = mark.first, cy = mark.second;
    const bool inside = std::any_of(layout.frames.begin(), layout.frames.end(), [&](const Box& f) {
      return cx >= f.left - kMarkSlack && cx <= f.right + kMarkSlack && cy >= f.top - kMarkSlack &&
             cy <= f.bottom + kMarkSlack;
    });
    if (!inside) {
      char text[96];
      std::snprintf(text, sizeof text, "mark at (%.1f, %.1f) outside the plot area", cx, cy);
      faults.push_back(text);
    }
  }
  if (layout.marks.empty()) {
    for (std::string_view promise : {"Marked", "ring marks"}) {
      const size_t at = layout.caption.find(promise);
      if (at == std::string::npos) continue;
      std::string said = layout.caption.substr(at, layout.caption.find(". ", at) - at);
      if (said.ends_with('.')) said.pop_back();
      faults.push_back("no mark drawn, the caption says \"" + said + "\"");
      break;
    }
  }
  return faults;
}

// Whether two boxes overlap by more than kOverlapTolerance both ways.
inline bool boxes_meet(const Box& a, const Box& b) {
  return std::min(a.right, b.right) - std::max(a.left, b.left) > kOverlapTolerance &&
         std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > kOverlapTolerance;
}

// Texts drawn over one another, or reaching beyond the figure's edges by
// more than kOverlapTolerance.
inline std::vector<std::string> overlap_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  const std::vector<DrawnText>& t = layout.texts;
  for (size_t i = 0; i < t.size(); ++i) {
    const Box& b = t[i].box;
    if (b.left < -kOverlapTolerance || b.top < -kOverlapTolerance || b.right > layout.width + kOverlapTolerance ||
        b.bottom > layout.height + kOverlapTolerance) {
      char where[96];
      std::snprintf(where, sizeof where, " (%s) at (%.1f, %.1f)-(%.1f, %.1f)", t[i].cls.c_str(), b.left, b.top,
                    b.right, b.bottom);
      faults.push_back("text beyond the figure: \"" + t[i].text + "\"" + where);
    }
    for (size_t j = i + 1; j < t.size(); ++j)
      if (boxes_meet(b, t[j].box))
        faults.push_back("text over text: \"" + t[i].text + "\" (" + t[i].cls + ") and \"" + t[j].text + "\" (" +
                         t[j].cls + ")");
  }
  return faults;
}

// ---- Legends, labels under bars, labels on lines, labels of roots ----

// Legend labels are whole up to this many characters.
inline constexpr size_t kLegendChars = 24;

inline size_t char_count(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

inline bool has_ellipsis(std::string_view text) {
  return text.find("...") != std::string_view::npos || text.find("\xE2\x80\xA6") != std::string_view::npos;
}

// The text before and after its ellipsis (the head alone for a text cut at
// its end; the whole text and no tail for one not cut).
inline std::pair<std::string, std::string> cut_parts(const std::string& text) {
  const size_t dots = std::min(text.find("..."), text.find("\xE2\x80\xA6"));
  if (dots == std::string::npos) return {text, ""};
  std::string head = text.substr(0, dots);
  while (!head.empty() && head.back() == ' ') head.pop_back();
  return {head, text.substr(dots + 3)};
}

// Whether a cut label reads like another: what it shows of its head and its
// tail could both belong to the other ("unstable..." beside "unstable
// sp...", two labels cut to one text); a middle cut whose tail differs
// ("diri...hlet", "diri...mann") tells them apart.
inline bool reads_alike(const std::string& cut, const std::string& other) {
  const auto [head, tail] = cut_parts(cut);
  const auto [other_head, other_tail] = cut_parts(other);
  const bool heads = other_head.starts_with(head) || head.starts_with(other_head);
  const bool tails = other_tail.ends_with(tail) || tail.ends_with(other_tail);
  if (has_ellipsis(other)) return heads && tails;
  return other.starts_with(head) && other.ends_with(tail);
}

// Legend labels ("vqp-lt") cut at their end though shorter than 24
// characters, and cut labels that read like another label of the same
// panel. (A label cut in the middle is one past that length, cut so that
// what tells it from another shows.)
inline std::vector<std::string> legend_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  const std::vector<DrawnText>& t = layout.texts;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].cls != "vqp-lt" || !has_ellipsis(t[i].text)) continue;
    if (cut_parts(t[i].text).second.empty() && char_count(t[i].text) < kLegendChars)
      faults.push_back("legend label cut short: \"" + t[i].text + "\"");
    for (size_t j = 0; j < t.size(); ++j) {
      if (j == i || t[j].cls != "vqp-lt" || t[j].panel != t[i].panel) continue;
      // A pair of cut labels is named once.
      if (has_ellipsis(t[j].text) && j < i) continue;
      if (reads_alike(t[i].text, t[j].text))
        faults.push_back("legend labels read alike: \"" + t[i].text + "\" and \"" + t[j].text + "\"");
    }
  }
  return faults;
}

// Words under the bars of a chart ("vqp-t" texts below the plot that are no
// numbers) cut short: "back...", "un...".
inline std::vector<std::string> bar_label_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  for (const DrawnText& t : layout.texts) {
    if (t.cls != "vqp-t" || t.rotated || t.anchor != "middle" || is_number_text(t.text)) continue;
    const bool under = std::any_of(layout.frames.begin(), layout.frames.end(), [&](const Box& f) {
      return t.x >= f.left && t.x <= f.right && t.box.top >= f.bottom;
    });
    if (under && has_ellipsis(t.text)) faults.push_back("label under a bar cut: \"" + t.text + "\"");
  }
  return faults;
}

// Whether a piece of a line passes through the box shrunk by the tolerance.
inline bool segment_crosses(const Segment& s, const Box& box) {
  return segment_meets_box(InkSegment{s.x1, s.y1, s.x2, s.y2},
                           TextExtent{box.left + kOverlapTolerance, box.top + kOverlapTolerance,
                                      box.right - kOverlapTolerance, box.bottom - kOverlapTolerance});
}

inline bool box_holds(const Box& outer, double x, double y) {
  return x >= outer.left && x <= outer.right && y >= outer.top && y <= outer.bottom;
}

// Labels inside a plot that a drawn line crosses while they have no halo
// of the paper (nor stand on a backing of it).
inline std::vector<std::string> crossed_label_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  for (const DrawnText& t : layout.texts) {
    if (t.rotated || t.halo) continue;
    const double cx = (t.box.left + t.box.right) / 2, cy = (t.box.top + t.box.bottom) / 2;
    const auto holds = [&](const Box& b) { return box_holds(b, cx, cy); };
    if (!std::any_of(layout.frames.begin(), layout.frames.end(), holds)) continue;
    if (std::any_of(layout.backings.begin(), layout.backings.end(), holds)) continue;
    if (std::any_of(layout.lines.begin(), layout.lines.end(),
                    [&](const Segment& s) { return s.panel == t.panel && segment_crosses(s, t.box); }))
      faults.push_back("label crossed by a line without a halo: \"" + t.text + "\" (" + t.cls + ")");
  }
  return faults;
}

// In a figure of the complex plane (axes "Real part" and "Imaginary
// part"), fewer labels ("vqp-mt" and "vqp-vt" texts other than the title)
// than marked roots (the "vqp-m" marks and the dots of 6 pixels).
inline std::vector<std::string> root_label_faults(const FigureLayout& layout) {
  const auto axis = [&](std::string_view name) {
    return std::any_of(layout.texts.begin(), layout.texts.end(),
                       [&](const DrawnText& t) { return t.cls == "vqp-l" && t.text == name; });
  };
  if (!axis("Real part") || !axis("Imaginary part")) return {};
  const size_t roots = layout.marks.size() + layout.dots.size();
  const size_t labels = static_cast<size_t>(std::count_if(layout.texts.begin(), layout.texts.end(), [](const DrawnText& t) {
    return (t.cls == "vqp-mt" || t.cls == "vqp-vt") && !(t.x == 96 && t.y == 20);
  }));
  if (labels >= roots) return {};
  return {std::to_string(roots) + " roots marked in the complex plane, " + std::to_string(labels) + " labelled"};
}

// What a figure's layout does wrong: texts over one another or beyond the
// figure, marks off the plot and captions that promise a mark not drawn;
// empty for a sound figure. The figure tests' check of every document.
inline std::vector<std::string> layout_faults(std::string_view svg) {
  const FigureLayout layout = figure_layout(svg);
  std::vector<std::string> faults = overlap_faults(layout);
  for (std::string& f : mark_faults(layout)) faults.push_back(std::move(f));
  return faults;
}

}  // namespace vq::figcheck
