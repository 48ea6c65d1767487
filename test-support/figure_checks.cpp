// The figure checks of figure_checks.h, compiled once for every test that uses them.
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

namespace vq::figcheck {

std::vector<std::vector<std::pair<double, double>>> path_subpaths(const std::string& d, double dx, double dy) {
  std::vector<std::vector<std::pair<double, double>>> out;
  double x = 0, y = 0, sx = 0, sy = 0;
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
  while (true) {
    while (*p == ' ' || *p == ',') ++p;
    if (*p == '\0') return out;
    if (std::isalpha(static_cast<unsigned char>(*p))) {
      command = *p++;
      if (command == 'Z') {
        // Closed: the current point is the subpath's start again.
        if (!out.empty() && !out.back().empty()) out.back().push_back(out.back().front());
        x = sx;
        y = sy;
        continue;
      }
    }
    double a = 0, b = 0;
    if (command == 'M' && number(a) && number(b)) {
      out.push_back({{a + dx, b + dy}});
      x = sx = a;
      y = sy = b;
      command = 'L';
      continue;
    }
    if (out.empty()) return out;
    if (command == 'L' && number(a) && number(b)) {
      x = a;
      y = b;
    } else if (command == 'H' && number(a)) {
      x = a;
    } else if (command == 'V' && number(a)) {
      y = a;
    } else {
      return out;
    }
    out.back().push_back({x + dx, y + dy});
  }
}

void path_segments(const std::string& d, double dx, double dy, int panel, std::vector<Segment>& out) {
  for (const auto& points : path_subpaths(d, dx, dy))
    for (size_t i = 1; i < points.size(); ++i)
      out.push_back({points[i - 1].first, points[i - 1].second, points[i].first, points[i].second, panel});
}

std::string attribute(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  const size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  const size_t start = at + key.size();
  return std::string(tag.substr(start, tag.find('"', start) - start));
}

double number_attribute(std::string_view tag, std::string_view name, double otherwise) {
  const std::string text = attribute(tag, name);
  return text.empty() ? otherwise : std::strtod(text.c_str(), nullptr);
}

std::string decoded_text(std::string_view content) {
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

Transform parse_transform(const std::string& text) {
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

Box text_box(double x, double y, double width, double size, std::string_view anchor, double rotate) {
  const double lead = anchor == "middle" ? width / 2 : anchor == "end" ? width : 0;
  // Along the line: from -lead to width - lead; across it: from -ascent to
  // +descent (down the page when upright).
  const double u0 = -lead, u1 = width - lead, v0 = -kAscent * size, v1 = kDescent * size;
  if (std::fabs(rotate + 90) < 1e-9) return {x + v0, y - u1, x + v1, y - u0};
  if (std::fabs(rotate - 90) < 1e-9) return {x - v1, y + u0, x - v0, y + u1};
  return {x + u0, y + v0, x + u1, y + v1};
}

FigureLayout figure_layout(std::string_view svg) {
  FigureLayout layout;
  layout.svg = std::string(svg);
  TagScope scope;
  const std::string_view root = svg.substr(0, svg.find('>'));
  const double root_size = number_attribute(root, "font-size", 12);
  layout.width = number_attribute(root, "width", 520);
  layout.height = number_attribute(root, "height", 340);
  for (size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
    const size_t close = svg.find('>', at);
    if (close == std::string_view::npos) break;
    const std::string_view tag = svg.substr(at, close - at + 1);
    const TagScope::Group g = scope.group();
    auto content = [&](std::string_view end_tag) {
      const size_t end = svg.find(end_tag, close);
      return svg.substr(close + 1, end == std::string_view::npos ? 0 : end - close - 1);
    };
    layout.elements.push_back({std::string(tag), g.dx, g.dy, g.panel, tag.starts_with("<text") ? decoded_text(content("</text>")) : ""});
    if (scope.follow(tag)) {
      // A group or a clip path.
    } else if (tag.starts_with("<desc")) {
      layout.caption = decoded_text(content("</desc>"));
    } else if (tag.starts_with("<rect") && (scope.in_clip || attribute(tag, "class") == "vqp-f")) {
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
    } else if (tag.starts_with("<path") && !scope.in_clip && attribute(tag, "class") != "vqp-g") {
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

std::vector<std::string> texts_of_class(const FigureLayout& layout, std::string_view cls) {
  std::vector<std::string> out;
  for (const DrawnText& t : layout.texts)
    if (t.cls == cls) out.push_back(t.text);
  return out;
}

bool short_level_line(const std::string& d) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (std::sscanf(d.c_str(), "M%lf,%lf L%lf,%lf", &x1, &y1, &x2, &y2) != 4) return false;
  return y1 == y2 && std::fabs(x2 - x1) <= 16 && d.find(' ', d.find('L')) == std::string::npos;
}

std::vector<PaintedMark> painted_marks(std::string_view svg) {
  std::vector<PaintedMark> marks;
  TagScope scope;
  for (size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
    const size_t close = svg.find('>', at);
    if (close == std::string_view::npos) break;
    const std::string_view tag = svg.substr(at, close - at + 1);
    if (scope.follow(tag) || scope.in_clip) continue;
    const size_t name_end = tag.find_first_of(" />", 1);
    const std::string name(tag.substr(1, name_end - 1));
    if (name != "rect" && name != "path" && name != "line" && name != "circle" && name != "polyline" &&
        name != "polygon")
      continue;
    PaintedMark m;
    m.panel = scope.group().panel;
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

std::vector<std::string> legend_key_faults(std::string_view svg) {
  const std::vector<PaintedMark> marks = painted_marks(svg);
  std::vector<std::string> faults;
  for (const PaintedMark& key : marks) {
    if (!key.key) continue;
    const bool square = key.tag == "rect", dot = key.tag == "circle";
    const bool drawn = std::any_of(marks.begin(), marks.end(), [&](const PaintedMark& m) {
      if (m.key || m.panel != key.panel || m.cls != key.cls) return false;
      // A square's paint may fill a disc too: the request's ring filled
      // with its own category.
      if (square)
        return (m.tag == "rect" || m.tag == "path" || m.tag == "polygon" || m.tag == "circle") &&
               m.fill == key.fill && m.opacity == key.opacity;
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

std::vector<std::string> alike_legend_faults(std::string_view svg) {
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

std::string key_colour(const PaintedMark& key) {
  static constexpr std::string_view kFamilies[] = {"#e0306f", "#18a874", "#7a5cf0", "#8a8794"};
  const std::string& c = key.cls;
  if (c.size() >= 5 && c.starts_with("vqp-") && std::string_view("bscd").find(c[4]) != std::string_view::npos) {
    if (c.size() == 5) return std::string(kFamilies[0]);
    if (c.size() == 6 && c[5] >= '2' && c[5] <= '4') return std::string(kFamilies[c[5] - '1']);
  }
  return key.fill.size() >= 7 ? key.fill.substr(0, 7) : c + key.fill;
}

std::string key_category(const std::string& label) {
  const size_t colon = label.rfind(": ");
  return colon == std::string::npos ? label : label.substr(colon + 2);
}

std::vector<std::string> category_colour_faults(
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

std::vector<std::string> title_cut_faults(const std::string& title, const std::vector<std::string>& words,
                                          bool brackets) {
  for (size_t at = title.find("..."); at != std::string::npos; at = title.find("...", at + 3)) {
    const std::string head = title.substr(0, at);
    if (head.ends_with(", ")) continue;
    int open = 0;
    for (char c : head) open += c == '(' || c == '[' ? 1 : c == ')' || c == ']' ? -1 : 0;
    if (brackets && open > 0) return {"title cut inside brackets: \"" + title + "\""};
    if (ends_in_number(head)) return {"title cut inside a number: \"" + title + "\""};
    size_t start = head.size();
    while (start > 0 && (std::isalnum(static_cast<unsigned char>(head[start - 1])) || head[start - 1] == '_')) --start;
    const std::string last = head.substr(start);
    if (!last.empty() && std::find(words.begin(), words.end(), last) == words.end())
      return {"title cut inside a word: \"" + title + "\""};
  }
  return {};
}

std::vector<std::string> words_of(const std::vector<std::string>& texts) {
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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool ends_in_number(std::string_view head) {
  if (head.empty()) return false;
  const char last = head.back();
  if (is_digit(last)) return true;
  std::string_view rest = head.substr(0, head.size() - 1);
  // A fraction or a decimal point with its digits still to come.
  if ((last == '/' || last == '.') && !rest.empty() && is_digit(rest.back())) return true;
  if (last == 'e' || last == 'E') return !rest.empty() && is_digit(rest.back());
  if (last != '-' && last != '+') return false;
  if (rest.size() >= 2 && (rest.back() == 'e' || rest.back() == 'E') && is_digit(rest[rest.size() - 2])) return true;
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  return rest.empty() || !(std::isalnum(static_cast<unsigned char>(rest.back())) || rest.back() == ')' ||
                           rest.back() == ']');
}

bool starts_in_number(std::string_view tail) {
  return !tail.empty() && (is_digit(tail[0]) || (tail[0] == '.' && tail.size() > 1 && is_digit(tail[1])));
}

std::vector<std::string> cut_number_faults(const FigureLayout& layout) {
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

bool is_number_text(const std::string& text) {
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size();
}

std::vector<std::string> repeated_tick_faults(const FigureLayout& layout) {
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

std::vector<std::string> mark_faults(const FigureLayout& layout) {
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

bool boxes_meet(const Box& a, const Box& b) {
  return std::min(a.right, b.right) - std::max(a.left, b.left) > kOverlapTolerance &&
         std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > kOverlapTolerance;
}

std::vector<std::string> overlap_faults(const FigureLayout& layout) {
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

size_t char_count(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

bool has_ellipsis(std::string_view text) {
  return text.find("...") != std::string_view::npos || text.find("\xE2\x80\xA6") != std::string_view::npos;
}

std::pair<std::string, std::string> cut_parts(const std::string& text) {
  const size_t dots = std::min(text.find("..."), text.find("\xE2\x80\xA6"));
  if (dots == std::string::npos) return {text, ""};
  std::string head = text.substr(0, dots);
  while (!head.empty() && head.back() == ' ') head.pop_back();
  return {head, text.substr(dots + 3)};
}

bool reads_alike(const std::string& cut, const std::string& other) {
  const auto [head, tail] = cut_parts(cut);
  const auto [other_head, other_tail] = cut_parts(other);
  const bool heads = other_head.starts_with(head) || head.starts_with(other_head);
  const bool tails = other_tail.ends_with(tail) || tail.ends_with(other_tail);
  if (has_ellipsis(other)) return heads && tails;
  return other.starts_with(head) && other.ends_with(tail);
}

std::vector<std::string> legend_faults(const FigureLayout& layout) {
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

std::vector<std::string> bar_label_faults(const FigureLayout& layout) {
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

bool segment_crosses(const Segment& s, const Box& box) {
  return segment_meets_box(InkSegment{s.x1, s.y1, s.x2, s.y2},
                           TextExtent{box.left + kOverlapTolerance, box.top + kOverlapTolerance,
                                      box.right - kOverlapTolerance, box.bottom - kOverlapTolerance});
}

bool box_holds(const Box& outer, double x, double y) {
  return x >= outer.left && x <= outer.right && y >= outer.top && y <= outer.bottom;
}

std::vector<std::string> crossed_label_faults(const FigureLayout& layout) {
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

std::vector<std::string> root_label_faults(const FigureLayout& layout) {
  const auto axis = [&](std::string_view name) {
    return std::any_of(layout.texts.begin(), layout.texts.end(),
                       [&](const DrawnText& t) { return t.cls == "vqp-l" && t.text == name; });
  };
  if (!axis("Real part") || !axis("Imaginary part")) return {};
  const size_t roots = layout.marks.size() + layout.dots.size();
  const size_t labels = static_cast<size_t>(std::count_if(layout.texts.begin(), layout.texts.end(), [](const DrawnText& t) {
    return (t.cls == "vqp-mt" || t.cls == "vqp-vt") && !(t.x == 96 && t.y == 20);
  }));
  std::vector<std::string> faults;
  if (labels < roots)
    faults.push_back(std::to_string(roots) + " roots marked in the complex plane, " + std::to_string(labels) +
                     " labelled");
  const auto label = [](const DrawnText& t) { return t.cls == "vqp-mt" || t.cls == "vqp-vt"; };
  for (const DrawnText& entry : layout.texts) {
    if (!label(entry)) continue;
    const size_t colon = entry.text.find(": ");
    if (colon == std::string::npos || colon == 0 || colon > 4) continue;
    const std::string tag = entry.text.substr(0, colon);
    if (!std::all_of(tag.begin(), tag.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
      continue;
    if (std::none_of(layout.texts.begin(), layout.texts.end(),
                     [&](const DrawnText& t) { return label(t) && t.text == tag; }))
      faults.push_back("the key lists " + tag + ", no mark is tagged " + tag);
  }
  // Numbered tags ("p2") beside marks: every number before them drawn too,
  // as a tag or heading a whole label ("r1 = ...").
  for (const DrawnText& t : layout.texts) {
    if (!label(t) || t.text.size() > 4) continue;
    size_t digits = t.text.size();
    while (digits > 0 && is_digit(t.text[digits - 1])) --digits;
    if (digits == 0 || digits == t.text.size() ||
        !std::all_of(t.text.begin(), t.text.begin() + static_cast<std::ptrdiff_t>(digits),
                     [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
      continue;
    const std::string stem = t.text.substr(0, digits);
    for (long k = 1; k < std::atol(t.text.c_str() + digits); ++k) {
      const std::string before = stem + std::to_string(k);
      if (std::none_of(layout.texts.begin(), layout.texts.end(), [&](const DrawnText& o) {
            return label(o) && (o.text == before || o.text.starts_with(before + " = ") || o.text.starts_with(before + ": "));
          })) {
        faults.push_back("a mark is tagged " + t.text + ", none " + before);
        break;
      }
    }
  }
  return faults;
}

PlotInk plot_ink(std::string_view svg) {
  PlotInk ink;
  const std::string_view root = svg.substr(0, svg.find('>'));
  ink.id = attribute(root, "aria-labelledby");
  if (ink.id.ends_with("-t")) ink.id.resize(ink.id.size() - 2);
  TagScope scope;
  struct Label {
    int panel;
    bool x;
    double along;  // x of an x tick's label, y of a y tick's baseline
    double value;
  };
  std::vector<Label> tick_labels;
  for (size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
    const size_t close = svg.find('>', at);
    if (close == std::string_view::npos) break;
    const std::string_view tag = svg.substr(at, close - at + 1);
    const TagScope::Group g = scope.group();
    const std::string cls = attribute(tag, "class");
    if (scope.follow(tag) || scope.in_clip) {
      continue;
    } else if (tag.starts_with("<rect") && cls == "vqp-f") {
      const double x = g.dx + number_attribute(tag, "x"), y = g.dy + number_attribute(tag, "y");
      ink.frames.push_back({g.panel, {x, y, x + number_attribute(tag, "width"), y + number_attribute(tag, "height")}});
    } else if (tag.starts_with("<line") && cls == "vqp-g") {
      const double x1 = g.dx + number_attribute(tag, "x1"), x2 = g.dx + number_attribute(tag, "x2");
      const double y1 = g.dy + number_attribute(tag, "y1");
      const bool x_tick = x1 == x2;
      auto axis = std::find_if(ink.axes.begin(), ink.axes.end(),
                               [&](const PlotAxis& a) { return a.panel == g.panel && a.x == x_tick; });
      if (axis == ink.axes.end()) axis = ink.axes.insert(ink.axes.end(), PlotAxis{g.panel, x_tick, {}, {}});
      axis->ticks.push_back({x_tick ? x1 : y1, std::nullopt});
    } else if (tag.starts_with("<text") && (cls == "vqp-t" || cls == "vqp-l")) {
      const size_t end = svg.find("</text>", close);
      const std::string text = decoded_text(svg.substr(close + 1, end == std::string_view::npos ? 0 : end - close - 1));
      const Transform turn = parse_transform(attribute(tag, "transform"));
      const std::string anchor = attribute(tag, "text-anchor");
      const double x = g.dx + turn.dx + number_attribute(tag, "x"), y = g.dy + turn.dy + number_attribute(tag, "y");
      if (cls == "vqp-l") {
        const bool x_label = turn.rotate == 0;
        auto axis = std::find_if(ink.axes.begin(), ink.axes.end(),
                                 [&](const PlotAxis& a) { return a.panel == g.panel && a.x == x_label; });
        if (axis == ink.axes.end()) axis = ink.axes.insert(ink.axes.end(), PlotAxis{g.panel, x_label, {}, {}});
        // A label wrapped onto two lines reads as one.
        axis->label = axis->label.empty() ? text : axis->label + " " + text;
      } else if (turn.rotate == 0 && is_number_text(text) && (anchor == "middle" || anchor == "end")) {
        tick_labels.push_back({g.panel, anchor == "middle", anchor == "middle" ? x : y - 5, std::strtod(text.c_str(), nullptr)});
      }
    } else if (tag.starts_with("<line") && cls.starts_with("vqp-c")) {
      // A straight line drawn as a line element (the vectors of the points
      // figure) is a path of one segment.
      InkElement e;
      e.tag = "path";
      e.cls = cls;
      e.dashed = !attribute(tag, "stroke-dasharray").empty();
      e.panel = g.panel;
      e.subpaths = {{{g.dx + number_attribute(tag, "x1"), g.dy + number_attribute(tag, "y1")},
                     {g.dx + number_attribute(tag, "x2"), g.dy + number_attribute(tag, "y2")}}};
      ink.elements.push_back(std::move(e));
    } else if (tag.starts_with("<path") || tag.starts_with("<circle") || tag.starts_with("<rect")) {
      InkElement e;
      e.tag = tag.starts_with("<path") ? "path" : tag.starts_with("<circle") ? "circle" : "rect";
      e.cls = cls;
      e.fill = attribute(tag, "fill");
      e.dashed = !attribute(tag, "stroke-dasharray").empty();
      e.panel = g.panel;
      e.key = svg.substr(close + 1).starts_with("<text class=\"vqp-lt\"");
      if (e.tag == "path") {
        e.subpaths = path_subpaths(attribute(tag, "d"), g.dx, g.dy);
        if (cls.starts_with("vqp-d") && !ink.elements.empty() && ink.elements.back().tag == "path" &&
            ink.elements.back().cls.starts_with("vqp-c"))
          ink.elements.back().arrow_shaft = true;
      } else if (e.tag == "circle") {
        e.cx = g.dx + number_attribute(tag, "cx");
        e.cy = g.dy + number_attribute(tag, "cy");
        e.r = number_attribute(tag, "r");
      } else {
        const double x = g.dx + number_attribute(tag, "x"), y = g.dy + number_attribute(tag, "y");
        e.rect = {x, y, x + number_attribute(tag, "width"), y + number_attribute(tag, "height")};
      }
      ink.elements.push_back(std::move(e));
    }
  }
  // Each tick label names the grid line nearest it: a y label stands 5
  // below its line, an x label under it (moved inward at the figure's edge).
  for (PlotAxis& axis : ink.axes) std::sort(axis.ticks.begin(), axis.ticks.end(), [](const AxisTick& a, const AxisTick& b) { return a.px < b.px; });
  for (const Label& l : tick_labels) {
    auto axis = std::find_if(ink.axes.begin(), ink.axes.end(),
                             [&](const PlotAxis& a) { return a.panel == l.panel && a.x == l.x; });
    if (axis == ink.axes.end() || axis->ticks.empty()) continue;
    AxisTick* nearest = &axis->ticks.front();
    for (AxisTick& t : axis->ticks)
      if (std::fabs(t.px - l.along) < std::fabs(nearest->px - l.along)) nearest = &t;
    if (std::fabs(nearest->px - l.along) <= (l.x ? 40 : 1)) nearest->value = l.value;
  }
  return ink;
}

Box grown(const Box& b, double by) { return {b.left - by, b.top - by, b.right + by, b.bottom + by}; }

bool draws_data(const InkElement& e, const Box& frame) {
  const Box inside = grown(frame, 0.5);
  if (e.tag == "path") {
    if (e.dashed || !(e.cls.starts_with("vqp-c") || e.cls.starts_with("vqp-d") || e.cls == "vqp-m")) return false;
    for (const auto& sub : e.subpaths)
      for (size_t i = 1; i < sub.size(); ++i) {
        const InkSegment s{sub[i - 1].first, sub[i - 1].second, sub[i].first, sub[i].second};
        if ((s.x1 != s.x2 || s.y1 != s.y2) &&
            segment_meets_box(s, TextExtent{inside.left, inside.top, inside.right, inside.bottom}))
          return true;
      }
    return false;
  }
  if (e.tag == "circle") {
    if (!(e.cls.starts_with("vqp-d") || e.cls == "vqp-m")) return false;
    return box_holds(grown(inside, e.r), e.cx, e.cy);
  }
  const bool cell = e.cls.starts_with("vqp-b") || e.cls.starts_with("vqp-h") || e.cls.starts_with("vqp-s");
  const double w = e.rect.right - e.rect.left, h = e.rect.bottom - e.rect.top;
  if (!cell || (w == 12 && h == 10)) return false;
  // A bar of a value 0, drawn half a pixel high at most, shows nothing.
  if (w <= 0.5 || h <= 0.5) return false;
  if (e.cls.starts_with("vqp-s") && h >= frame.bottom - frame.top - 1) return false;
  return std::min(e.rect.right, inside.right) > std::max(e.rect.left, inside.left) &&
         std::min(e.rect.bottom, inside.bottom) > std::max(e.rect.top, inside.top);
}

std::string caption_head(const std::string& caption) {
  std::string head = caption.substr(0, caption.find(". "));
  if (char_count(head) > 80) head = head.substr(0, 77) + "...";
  return head;
}

std::vector<std::string> empty_plot_faults(const FigureLayout& layout) {
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& plot : ink.frames) {
    const int panel = plot.first;
    const Box& frame = plot.second;
    const bool drawn = std::any_of(ink.elements.begin(), ink.elements.end(),
                                   [&](const InkElement& e) { return e.panel == panel && draws_data(e, frame); });
    if (!drawn) faults.push_back("a plot with nothing drawn in it: \"" + caption_head(layout.caption) + "\"");
  }
  return faults;
}

std::optional<long> stated_count(const std::string& text, std::string_view before, std::string_view after) {
  static constexpr std::string_view kWords[] = {"no",  "one",   "two",  "three", "four", "five", "six",
                                                "seven", "eight", "nine", "ten",   "eleven", "twelve"};
  for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
    const size_t start = at + before.size();
    size_t end = start;
    while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
    if (end == start || text.compare(end, after.size(), after) != 0) continue;
    std::string word = text.substr(start, end - start);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::all_of(word.begin(), word.end(), [](char c) { return is_digit(c); })) return std::atol(word.c_str());
    for (size_t k = 0; k < std::size(kWords); ++k)
      if (word == kWords[k]) return static_cast<long>(k);
  }
  return std::nullopt;
}

std::vector<const InkElement*> drawn_curves(const PlotInk& ink, int panel, const Box& frame) {
  std::vector<const InkElement*> out;
  for (const InkElement& e : ink.elements)
    if (e.panel == panel && e.tag == "path" && !e.arrow_shaft &&
        (e.cls == "vqp-c" || e.cls == "vqp-c2" || e.cls == "vqp-c3") && draws_data(e, frame))
      out.push_back(&e);
  return out;
}

bool on_frame_edge(const Box& frame, double x, double y) {
  const bool across = x >= frame.left - 0.6 && x <= frame.right + 0.6;
  const bool along = y >= frame.top - 0.6 && y <= frame.bottom + 0.6;
  return (across && (std::fabs(y - frame.top) <= 0.6 || std::fabs(y - frame.bottom) <= 0.6)) ||
         (along && (std::fabs(x - frame.left) <= 0.6 || std::fabs(x - frame.right) <= 0.6));
}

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
  if (ink.frames.size() != 1) return {};
  // Named, not bound as a pair: a lambda below takes the frame.
  const int panel = ink.frames.front().first;
  const Box& frame = ink.frames.front().second;
  const std::string& caption = layout.caption;
  const std::vector<const InkElement*> curves = drawn_curves(ink, panel, frame);
  std::vector<std::string> faults;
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
    const size_t leaving = static_cast<size_t>(
        std::count_if(curves.begin(), curves.end(), [&](const InkElement* e) { return leaves_frame(*e, frame); }));
    const long said = said_run_off(caption);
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
      if (e.cls.starts_with("vqp-s") && h >= frame.bottom - frame.top - 1) continue;
      if (e.cls == "vqp-f" || e.cls == "vqp-k" || e.fill == kPaper || !box_holds(grown(frame, 1), (e.rect.left + e.rect.right) / 2,
                                                              (e.rect.top + e.rect.bottom) / 2))
        continue;
      ++cells;
    }
    if (static_cast<long>(cells) < columns * rows && caption.find("blank") == std::string::npos)
      faults.push_back("the caption counts " + std::to_string(columns * rows) + " cells, the plot fills " +
                       std::to_string(cells) + " and leaves the blank ones unsaid");
  }
  return faults;
}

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
      if (last == nullptr || !edge_gap(ink, e.panel, last->back(), sub.front())) ++pieces;
      last = &sub;
    }
    if (pieces > 1)
      faults.push_back("a profile (" + e.cls + ") drawn in " + std::to_string(pieces) + " pieces: \"" +
                       caption_head(layout.caption) + "\"");
  }
  return faults;
}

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
      if (span > 0 && span < kLeastDataShare * length) {
        char text[160];
        std::snprintf(text, sizeof text, "data spans %.1f of the %.0f pixels of the %s axis: ", span, length, name);
        faults.push_back(text + std::string("\"") + caption_head(layout.caption) + "\"");
      }
    }
  }
  return faults;
}

bool reads_linear(const PlotAxis& axis) {
  std::vector<std::pair<size_t, double>> labelled;
  for (size_t i = 0; i < axis.ticks.size(); ++i)
    if (axis.ticks[i].value) labelled.push_back({i, *axis.ticks[i].value});
  if (labelled.size() < 2) return false;
  const auto [i, a] = labelled.front();
  const auto [j, b] = labelled.back();
  const double step = std::fabs(b - a) / static_cast<double>(j - i);
  if (!(step > 0)) return false;
  const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
  static constexpr double kNiceSteps[] = {1, 2, 5, 10};
  const bool nice = std::any_of(std::begin(kNiceSteps), std::end(kNiceSteps),
                                [&](double m) { return std::fabs(mantissa - m) < 1e-6 * m; });
  return nice && std::fabs(a / step - std::round(a / step)) < 1e-6 * std::max(1.0, std::fabs(a / step));
}

std::vector<std::string> log_tick_faults(const FigureLayout& layout) {
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const PlotAxis& axis : ink.axes) {
    if (axis.ticks.empty()) continue;
    const size_t labelled = static_cast<size_t>(
        std::count_if(axis.ticks.begin(), axis.ticks.end(), [](const AxisTick& t) { return t.value.has_value(); }));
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
      for (const AxisTick& t : axis.ticks) values.push_back(t.value ? *t.value : *labelled.front()->value + (t.px - labelled.front()->px) * per_px);
    } else {
      for (const AxisTick* t : labelled) values.push_back(*t->value);
    }
    for (double v : values) {
      if (std::fabs(v - std::round(v)) <= 0.02 * std::max(1.0, std::fabs(v) * 1e-9)) continue;
      faults.push_back(std::string(axis.x ? "x" : "y") + " axis of counts \"" + axis.label + "\" has a tick at " +
                       sig_text(v, 4));
      break;
    }
  }
  return faults;
}

std::vector<std::string> layout_faults(std::string_view svg) {
  const FigureLayout layout = figure_layout(svg);
  std::vector<std::string> faults = overlap_faults(layout);
  for (std::string& f : mark_faults(layout)) faults.push_back(std::move(f));
  for (std::string& f : mark_and_key_faults(svg)) faults.push_back(std::move(f));
  return faults;
}

std::vector<int> element_texts(const FigureLayout& layout) {
  std::vector<int> out(layout.elements.size(), -1);
  size_t next = 0;
  for (size_t i = 0; i < layout.elements.size() && next < layout.texts.size(); ++i)
    if (layout.elements[i].tag.starts_with("<text") && !layout.elements[i].text.empty())
      out[i] = static_cast<int>(next++);
  return out;
}

std::vector<bool> clipped_elements(const FigureLayout& layout) {
  std::vector<bool> out(layout.elements.size(), false);
  std::vector<bool> groups;
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    const std::string& tag = layout.elements[i].tag;
    const bool inside = std::find(groups.begin(), groups.end(), true) != groups.end();
    out[i] = inside;
    if (tag.starts_with("<g ") || tag == "<g>") groups.push_back(!attribute(tag, "clip-path").empty());
    if (tag.starts_with("</g") && !groups.empty()) groups.pop_back();
  }
  return out;
}

std::vector<Mark> layout_marks(const FigureLayout& layout) {
  std::vector<Mark> marks;
  const std::vector<bool> clipped = clipped_elements(layout);
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    const Element& e = layout.elements[i];
    if (!e.tag.starts_with("<circle")) continue;
    const std::string cls = attribute(e.tag, "class");
    const double r = number_attribute(e.tag, "r");
    if (!(cls.starts_with("vqp-d") || cls == "vqp-m" || cls == "vqp-k") || !(r >= kMarkRadius)) continue;
    const double x = e.dx + number_attribute(e.tag, "cx"), y = e.dy + number_attribute(e.tag, "cy");
    if (clipped[i] && !std::any_of(layout.frames.begin(), layout.frames.end(), [&](const Box& f) {
          return x >= f.left - r && x <= f.right + r && y >= f.top - r && y <= f.bottom + r;
        }))
      continue;
    // A ring round its dot is one mark.
    const auto same = std::find_if(marks.begin(), marks.end(), [&](const Mark& m) {
      return m.panel == e.panel && std::hypot(m.x - x, m.y - y) <= 0.5;
    });
    if (same != marks.end()) {
      same->r = std::max(same->r, r);
      same->ring = same->ring || cls == "vqp-k";
      same->elements.push_back(i);
    } else {
      marks.push_back({x, y, r, e.panel, cls == "vqp-k", {i}});
    }
  }
  // Marks that read as one, each centre within the other (roots a pixel or
  // two apart, a cycle's point under the request's ring), are one mark.
  for (size_t a = 0; a < marks.size(); ++a)
    for (size_t b = a + 1; b < marks.size();) {
      if (marks[a].panel == marks[b].panel &&
          std::hypot(marks[a].x - marks[b].x, marks[a].y - marks[b].y) <= std::min(marks[a].r, marks[b].r)) {
        marks[a].r = std::max(marks[a].r, marks[b].r);
        marks[a].ring = marks[a].ring || marks[b].ring;
        marks[a].elements.insert(marks[a].elements.end(), marks[b].elements.begin(), marks[b].elements.end());
        marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(b));
        b = a + 1;
      } else {
        ++b;
      }
    }
  return marks;
}

double mark_gap(const Mark& m, const Box& b) {
  const double dx = std::max({b.left - m.x, 0.0, m.x - b.right});
  const double dy = std::max({b.top - m.y, 0.0, m.y - b.bottom});
  return std::hypot(dx, dy) - m.r;
}

std::string point_text(double x, double y) {
  char text[48];
  std::snprintf(text, sizeof text, "(%.1f, %.1f)", x, y);
  return text;
}

std::optional<size_t> labelled_mark(const FigureLayout& layout, const std::vector<Mark>& marks, size_t element) {
  const std::string cls = attribute(layout.elements[element].tag, "class");
  if (cls != "vqp-mt" && cls != "vqp-vt") return std::nullopt;
  size_t j = element;
  while (j > 0 && layout.elements[j - 1].tag.starts_with("<path") &&
         attribute(layout.elements[j - 1].tag, "class") == "vqp-f")
    --j;
  if (j == 0) return std::nullopt;
  for (size_t k = 0; k < marks.size(); ++k)
    if (std::find(marks[k].elements.begin(), marks[k].elements.end(), j - 1) != marks[k].elements.end()) return k;
  return std::nullopt;
}

bool node_name(const FigureLayout& layout, size_t element) {
  if (element == 0 || !layout.elements[element - 1].tag.starts_with("<circle")) return false;
  const std::string_view text = layout.elements[element].tag, circle = layout.elements[element - 1].tag;
  return number_attribute(text, "x") == number_attribute(circle, "cx") &&
         std::fabs(number_attribute(text, "y") - number_attribute(circle, "cy")) < number_attribute(circle, "r");
}

std::vector<std::string> mark_label_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  const std::vector<Mark> marks = layout_marks(layout);
  const std::vector<int> texts = element_texts(layout);
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    if (texts[i] < 0) continue;
    const DrawnText& t = layout.texts[static_cast<size_t>(texts[i])];
    // The axes' texts stand by their ticks, the title above the plot.
    const bool axis_text = t.cls == "vqp-t" || t.cls == "vqp-l" || (t.cls == "vqp-mt" && t.x == 96 + layout.elements[i].dx && t.y == 20 + layout.elements[i].dy);
    if (t.rotated || axis_text || node_name(layout, i)) continue;
    const Box inner{t.box.left + kOverlapTolerance, t.box.top + kOverlapTolerance, t.box.right - kOverlapTolerance,
                    t.box.bottom - kOverlapTolerance};
    for (const Mark& m : marks)
      if (m.panel == t.panel && mark_gap(m, inner) < 0)
        faults.push_back("text on a mark: \"" + t.text + "\" over the mark at " + point_text(m.x, m.y));
    const std::optional<size_t> own = labelled_mark(layout, marks, i);
    // A label tied to its mark by a leader may stand further out.
    if (!own || layout.elements[i - 1].tag.starts_with("<path")) continue;
    const double own_gap = mark_gap(marks[*own], t.box);
    for (size_t k = 0; k < marks.size(); ++k)
      if (k != *own && marks[k].panel == t.panel && mark_gap(marks[k], t.box) <= own_gap)
        faults.push_back("label \"" + t.text + "\" of the mark at " + point_text(marks[*own].x, marks[*own].y) +
                         " stands as near the mark at " + point_text(marks[k].x, marks[k].y));
  }
  return faults;
}

double point_segment_distance(double x, double y, const Segment& s) {
  const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
  const double length2 = dx * dx + dy * dy;
  const double t = length2 > 0 ? std::clamp(((x - s.x1) * dx + (y - s.y1) * dy) / length2, 0.0, 1.0) : 0.0;
  return std::hypot(x - (s.x1 + t * dx), y - (s.y1 + t * dy));
}

bool segments_cross(const Segment& a, const Segment& b) {
  auto side = [](const Segment& s, double x, double y) { return (s.x2 - s.x1) * (y - s.y1) - (s.y2 - s.y1) * (x - s.x1); };
  return side(a, b.x1, b.y1) * side(a, b.x2, b.y2) < 0 && side(b, a.x1, a.y1) * side(b, a.x2, a.y2) < 0;
}

std::vector<std::string> leader_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  const std::vector<Mark> marks = layout_marks(layout);
  std::vector<Segment> leaders;
  for (const Element& e : layout.elements)
    if (e.tag.starts_with("<path") && attribute(e.tag, "class") == "vqp-f")
      path_segments(attribute(e.tag, "d"), e.dx, e.dy, e.panel, leaders);
  for (size_t i = 0; i < leaders.size(); ++i) {
    const Segment& s = leaders[i];
    for (const DrawnText& t : layout.texts)
      if (t.panel == s.panel && segment_crosses(s, t.box)) faults.push_back("leader crosses \"" + t.text + "\"");
    for (size_t j = i + 1; j < leaders.size(); ++j)
      if (leaders[j].panel == s.panel && segments_cross(s, leaders[j]))
        faults.push_back("leaders cross at " + point_text(s.x1, s.y1) + " and " + point_text(leaders[j].x1, leaders[j].y1));
    for (const Mark& m : marks)
      if (m.panel == s.panel && std::hypot(m.x - s.x1, m.y - s.y1) > m.r + 3 &&
          point_segment_distance(m.x, m.y, s) < m.r - kOverlapTolerance)
        faults.push_back("leader from " + point_text(s.x1, s.y1) + " crosses the mark at " + point_text(m.x, m.y));
  }
  return faults;
}

std::vector<std::string> ring_faults(const FigureLayout& layout) {
  const std::vector<Mark> marks = layout_marks(layout);
  struct Stem {
    double x = 0;
    size_t mark = 0;
    int panel = 0;
  };
  std::vector<Stem> stems;
  for (const Element& e : layout.elements) {
    if (!e.tag.starts_with("<path") || !attribute(e.tag, "class").starts_with("vqp-c")) continue;
    std::vector<Segment> pieces;
    path_segments(attribute(e.tag, "d"), e.dx, e.dy, e.panel, pieces);
    // A stem of a value next to zero may be a single point.
    if (pieces.size() != 1 || std::fabs(pieces[0].x1 - pieces[0].x2) > 0.05) continue;
    for (size_t k = 0; k < marks.size(); ++k)
      if (marks[k].panel == e.panel && std::fabs(marks[k].x - pieces[0].x2) <= 0.5 &&
          std::fabs(marks[k].y - pieces[0].y2) <= 0.5)
        stems.push_back({pieces[0].x2, k, e.panel});
  }
  std::vector<std::string> faults;
  for (size_t k = 0; k < marks.size(); ++k) {
    const Mark& ring = marks[k];
    if (!ring.ring) continue;
    double lo = INFINITY, hi = -INFINITY;
    size_t count = 0;
    const Stem* nearest = nullptr;
    for (const Stem& s : stems) {
      if (s.panel != ring.panel) continue;
      ++count;
      lo = std::min(lo, s.x);
      hi = std::max(hi, s.x);
      if (s.mark == k) nearest = &s;
    }
    if (count < 2 || ring.x < lo - 1 || ring.x > hi + 1 || (nearest != nullptr && nearest->mark == k)) continue;
    for (const Stem& s : stems)
      if (s.panel == ring.panel &&
          (nearest == nullptr || std::hypot(marks[s.mark].x - ring.x, marks[s.mark].y - ring.y) <
                                     std::hypot(marks[nearest->mark].x - ring.x, marks[nearest->mark].y - ring.y)))
        nearest = &s;
    faults.push_back("the request's ring at " + point_text(ring.x, ring.y) + " sits on no stem; the nearest stem's mark is at " +
                     point_text(marks[nearest->mark].x, marks[nearest->mark].y));
  }
  return faults;
}

std::vector<std::pair<Box, int>> layout_dots(const FigureLayout& layout) {
  std::vector<std::pair<Box, int>> out;
  for (const Element& e : layout.elements) {
    if (!e.tag.starts_with("<circle") || attribute(e.tag, "class").starts_with("vqp-c")) continue;
    const double x = e.dx + number_attribute(e.tag, "cx"), y = e.dy + number_attribute(e.tag, "cy");
    const double r = number_attribute(e.tag, "r");
    out.push_back({{x - r, y - r, x + r, y + r}, e.panel});
  }
  return out;
}

std::vector<std::string> key_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  const std::vector<std::pair<Box, int>> dots = layout_dots(layout);
  auto inside = [](const Box& outer, const Box& b) {
    return b.left >= outer.left - kOverlapTolerance && b.right <= outer.right + kOverlapTolerance &&
           b.top >= outer.top - kOverlapTolerance && b.bottom <= outer.bottom + kOverlapTolerance;
  };
  for (const Box& key : layout.backings) {
    const auto frame = std::find_if(layout.frames.begin(), layout.frames.end(), [&](const Box& f) {
      return box_holds(f, (key.left + key.right) / 2, (key.top + key.bottom) / 2);
    });
    if (frame == layout.frames.end()) continue;
    // What a box covers: lines through it (the key's own keys, short
    // level strokes inside it, aside) and dots.
    auto covered = [&](const Box& box) {
      size_t n = 0;
      for (const Segment& s : layout.lines) {
        const Box piece{std::min(s.x1, s.x2), std::min(s.y1, s.y2), std::max(s.x1, s.x2), std::max(s.y1, s.y2)};
        const bool own_key = s.y1 == s.y2 && piece.right - piece.left <= kKeyStroke && inside(key, piece);
        if (!own_key && segment_crosses(s, box)) ++n;
      }
      for (const auto& [dot, panel] : dots)
        if (!inside(key, dot) && boxes_meet(dot, box)) ++n;
      return n;
    };
    const size_t under = covered(key);
    if (under != 0)
      faults.push_back("key at " + point_text(key.left, key.top) + " covers " + std::to_string(under) +
                       " lines and dots");
  }
  return faults;
}

namespace {

// Whether the frame of a plot runs through a box.
bool struck_by_frame(const Box& b, const std::vector<Box>& frames) {
  return std::any_of(frames.begin(), frames.end(), [&](const Box& f) {
    const bool across = b.right > f.left + kOverlapTolerance && b.left < f.right - kOverlapTolerance;
    const bool along = b.bottom > f.top + kOverlapTolerance && b.top < f.bottom - kOverlapTolerance;
    auto through = [&](double lo, double hi, double edge) {
      return lo < edge - kOverlapTolerance && hi > edge + kOverlapTolerance;
    };
    return (across && (through(b.top, b.bottom, f.top) || through(b.top, b.bottom, f.bottom))) ||
           (along && (through(b.left, b.right, f.left) || through(b.left, b.right, f.right)));
  });
}

}  // namespace

std::vector<std::string> frame_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  for (const DrawnText& t : layout.texts)
    if (!t.rotated && struck_by_frame(t.box, layout.frames))
      faults.push_back("text struck through by the frame: \"" + t.text + "\" (" + t.cls + ")");
  return faults;
}

std::vector<std::string> arrow_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  for (const Element& e : layout.elements) {
    if (!e.tag.starts_with("<path") || !attribute(e.tag, "class").starts_with("vqp-d")) continue;
    std::vector<Segment> pieces;
    path_segments(attribute(e.tag, "d"), e.dx, e.dy, e.panel, pieces);
    if (pieces.size() != 3) continue;
    const double tip_x = pieces[0].x1, tip_y = pieces[0].y1;
    const double base_x = (pieces[1].x1 + pieces[1].x2) / 2, base_y = (pieces[1].y1 + pieces[1].y2) / 2;
    if (!std::any_of(layout.frames.begin(), layout.frames.end(), [&](const Box& f) { return box_holds(f, tip_x, tip_y); }))
      continue;
    const double length = std::hypot(tip_x - base_x, tip_y - base_y);
    if (length < kArrowLength) {
      char text[96];
      std::snprintf(text, sizeof text, "arrow of %.1f px at (%.1f, %.1f)", length, tip_x, tip_y);
      faults.push_back(text);
    }
  }
  return faults;
}

std::vector<std::string> mark_and_key_faults(std::string_view svg) {
  const FigureLayout layout = figure_layout(svg);
  std::vector<std::string> faults;
  for (auto check : {mark_label_faults, leader_faults, ring_faults, key_faults, frame_faults, arrow_faults})
    for (std::string& f : check(layout)) faults.push_back(std::move(f));
  return faults;
}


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

}  // namespace

// The height of a plot area: a band under a chart's lines spans it.
constexpr double kPlotHeightPixels = 234;

namespace {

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
  // The leaders drawn from marks to their labels.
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
          if (over_text || over_leader || over_mark) continue;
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

namespace {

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

std::string gap_text(double gap) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f px", gap);
  return text;
}

}  // namespace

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
    if (label.empty())
      for (const DrawnText& t : layout.texts)
        if (t.panel == mark.panel && headline(layout, t)) label = t.text;
    if (std::any_of(keys.begin(), keys.end(), [&](const PaintedMark* key) {
          std::string name = key_category(key->label);
          // A key that says its series lies hidden names it without the note.
          if (const size_t note = name.find(" (hidden)"); note != std::string::npos) name.erase(note);
          return names_key(label, name);
        }))
      continue;
    // A label naming a series or a category the figure does not draw (a
    // time no profile shows, a type no cell takes) marks what is missing,
    // another fault than its colour.
    if (under.front()->tag == "path" && names_other_series(label, keys)) continue;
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
  // last step's time and value may be labelled with the value alone.
  for (const DrawnText& t : layout.texts) {
    if (t.cls == "vqp-t" || t.cls == "vqp-l") continue;
    for (double n : numbers_in(t.text))
      for (double v : stated)
        if (same(n, v)) return {};
  }
  return {"no text of the figure gives the answer " + sig_text(marked.front(), 4) + " that its mark stands at: \"" +
          caption_head(layout.caption) + "\""};
}

// ---- What a sweep over one input reads as ----

namespace {

// The axis of a panel, across or up; none where the panel has no grid.
const PlotAxis* panel_axis(const PlotInk& ink, int panel, bool x) {
  for (const PlotAxis& a : ink.axes)
    if (a.panel == panel && a.x == x) return &a;
  return nullptr;
}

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

// ---- Paths that follow their system ----

namespace {

// A linear axis read from its first and last labelled ticks.
struct LinearAxis {
  double px0 = 0, v0 = 0, px1 = 1, v1 = 1;
  double pixel(double v) const { return px0 + (v - v0) * (px1 - px0) / (v1 - v0); }
  double value(double px) const { return v0 + (px - px0) * (v1 - v0) / (px1 - px0); }
};

// Whether a curve is dotted at each of its points inside the frame, off its
// edge, by a dot of its series (within half a pixel): a method's states
// joined step by step, not a path.
bool dotted_at_points(const PlotInk& ink, int panel, const Box& frame, const InkElement& curve) {
  const std::string dot_cls = "vqp-d" + curve.cls.substr(5);
  return std::all_of(curve.subpaths.begin(), curve.subpaths.end(), [&](const auto& sub) {
    return std::all_of(sub.begin(), sub.end(), [&](const std::pair<double, double>& p) {
      return !box_holds(frame, p.first, p.second) || on_frame_edge(frame, p.first, p.second) ||
             std::any_of(ink.elements.begin(), ink.elements.end(), [&](const InkElement& e) {
               return e.panel == panel && e.tag == "circle" && e.cls == dot_cls &&
                      std::hypot(e.cx - p.first, e.cy - p.second) <= 0.5;
             });
    });
  });
}

std::optional<LinearAxis> linear_axis(const PlotAxis& axis) {
  std::vector<const AxisTick*> labelled;
  for (const AxisTick& t : axis.ticks)
    if (t.value) labelled.push_back(&t);
  if (labelled.size() < 2 || !evenly_valued(axis)) return std::nullopt;
  const AxisTick& a = *labelled.front();
  const AxisTick& b = *labelled.back();
  if (a.px == b.px || *a.value == *b.value) return std::nullopt;
  return LinearAxis{a.px, *a.value, b.px, *b.value};
}

// The linear axes of a panel, across and up; none for an axis that is not
// linear.
std::pair<std::optional<LinearAxis>, std::optional<LinearAxis>> linear_axes(const PlotInk& ink, int panel) {
  std::optional<LinearAxis> x, y;
  for (const PlotAxis& axis : ink.axes)
    if (axis.panel == panel) (axis.x ? x : y) = linear_axis(axis);
  return {x, y};
}

// The most the system's path moves between two of its points, in pixels.
constexpr double kTruePointGap = 1;

// One point of the system's path in pixels, with how far apart the paths
// from the start's two nudged copies have drifted from it there, and the
// length of the path up to it.
struct TruePoint {
  double x = 0, y = 0, spread = 0, arc = 0;
};

// The system's path from a start, taken step by step as the comparison
// needs it: the start and two copies of it nudged by a fraction of a pixel
// across and up, carried together.
class TruePath {
 public:
  TruePath(const PathSystem& system, const LinearAxis& x, const LinearAxis& y, double px, double py,
           double relative = 0)
      : system_(system), x_(x), y_(y), relative_(relative) {
    state_ = {x.value(px), y.value(py), x.value(px + kNudge), y.value(py), x.value(px), y.value(py + kNudge)};
    points_.push_back(point_of(state_, 0));
    for (double v : state_) ended_ = ended_ || !std::isfinite(v);
    // A first step that moves a tenth of a pixel, whatever the system's
    // time scale.
    State rate{};
    if (!ended_ && rates(0, state_, rate)) {
      const double speed = std::hypot(x_.pixel(state_[0] + rate[0]) - x_.pixel(state_[0]),
                                      y_.pixel(state_[1] + rate[1]) - y_.pixel(state_[1]));
      if (speed > 0 && std::isfinite(speed)) h_ = std::min(h_, 0.1 / speed);
    }
    lost_ = false;
  }
  const std::vector<TruePoint>& points() const { return points_; }
  double time() const { return t_; }
  bool ended() const { return ended_; }
  bool unfinite() const { return unfinite_; }

  // One more step; false once the path has ended.
  bool extend() {
    while (!ended_) {
      if (++tries_ > kMostTries || !(t_ + h_ > t_)) {
        ended_ = true;
        return false;
      }
      State whole, half, halves;
      if (!step(state_, t_, h_, whole) || !step(state_, t_, h_ / 2, half) || !step(half, t_ + h_ / 2, h_ / 2, halves)) {
        // A state with no finite value ahead: nearer steps find where.
        h_ /= 4;
        unfinite_ = true;
        continue;
      }
      const TruePoint a = points_.back();
      const TruePoint b = point_of(halves, 0);
      const TruePoint c = point_of(whole, 0);
      // The error in pixels, or as a share of a coordinate's own size where
      // that is asked for and the larger part of what is allowed.
      double error = std::hypot(b.x - c.x, b.y - c.y);
      if (relative_ > 0)
        for (size_t i = 0; i < 6; ++i)
          if (halves[i] != 0)
            error = std::max(error, kError * std::fabs(whole[i] - halves[i]) / (relative_ * std::fabs(halves[i])));
      const double moved = std::hypot(b.x - a.x, b.y - a.y);
      if (!std::isfinite(error + moved)) {
        h_ /= 4;
        unfinite_ = true;
        continue;
      }
      if (error > kError || moved > kTruePointGap) {
        h_ *= std::clamp(std::min(0.9 * std::pow(kError / std::max(error, 1e-300), 0.2), 0.9 / std::max(moved, 1e-300)),
                         0.1, 0.9);
        continue;
      }
      unfinite_ = false;
      t_ += h_;
      state_ = halves;
      points_.push_back(point_of(state_, a.arc + moved));
      h_ *= std::clamp(std::min(0.9 * std::pow(kError / std::max(error, 1e-300), 0.2), 0.9 / std::max(moved, 1e-300)),
                       0.2, 4.0);
      return true;
    }
    return false;
  }

 private:
  using State = std::array<double, 6>;
  static constexpr double kNudge = 0.06;
  static constexpr double kError = 1e-3;
  static constexpr size_t kMostTries = 50000;

  // The rates of the start and its nudged copies; false where the start's
  // path has no finite value. A copy that has none drifts beyond measure:
  // from there on the spread is endless, and the copies are let go.
  bool rates(double t, const State& s, State& out) {
    if (!system_(t, s[0], s[1], out[0], out[1]) || !std::isfinite(out[0]) || !std::isfinite(out[1])) return false;
    for (size_t k = 2; k < 6; k += 2) {
      if (lost_ || !system_(t, s[k], s[k + 1], out[k], out[k + 1]) || !std::isfinite(out[k]) ||
          !std::isfinite(out[k + 1])) {
        lost_ = true;
        out[k] = out[k + 1] = 0;
      }
    }
    return true;
  }
  bool step(const State& s, double t, double h, State& out) {
    State k1, k2, k3, k4, a;
    if (!rates(t, s, k1)) return false;
    for (size_t i = 0; i < 6; ++i) a[i] = s[i] + h / 2 * k1[i];
    if (!rates(t + h / 2, a, k2)) return false;
    for (size_t i = 0; i < 6; ++i) a[i] = s[i] + h / 2 * k2[i];
    if (!rates(t + h / 2, a, k3)) return false;
    for (size_t i = 0; i < 6; ++i) a[i] = s[i] + h * k3[i];
    if (!rates(t + h, a, k4)) return false;
    for (size_t i = 0; i < 6; ++i) out[i] = s[i] + h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
    for (size_t i = 2; i < 6; ++i) lost_ = lost_ || !std::isfinite(out[i]);
    return std::isfinite(out[0]) && std::isfinite(out[1]);
  }
  TruePoint point_of(const State& s, double arc) const {
    const double px = x_.pixel(s[0]), py = y_.pixel(s[1]);
    if (lost_) return {px, py, std::numeric_limits<double>::infinity(), arc};
    const double spread = std::hypot(x_.pixel(s[2]) - px, y_.pixel(s[3]) - py) +
                          std::hypot(x_.pixel(s[4]) - px, y_.pixel(s[5]) - py) - 2 * kNudge;
    return {px, py, std::max(spread, 0.0), arc};
  }

  const PathSystem& system_;
  LinearAxis x_, y_;
  double relative_ = 0;
  State state_{};
  double t_ = 0;
  double h_ = 1e-3;
  size_t tries_ = 0;
  bool ended_ = false;
  bool unfinite_ = false;
  bool lost_ = false;
  std::vector<TruePoint> points_;
};

}  // namespace

namespace {

// Whether every point of a drawn line lies within `slack` pixels of the
// straight line through the two of its points farthest apart.
bool straight_within(const InkElement& line, double slack) {
  std::vector<std::pair<double, double>> points;
  for (const auto& sub : line.subpaths) points.insert(points.end(), sub.begin(), sub.end());
  if (points.size() < 3) return true;
  auto farthest_from = [&](const std::pair<double, double>& a) {
    return *std::max_element(points.begin(), points.end(), [&](const auto& p, const auto& q) {
      return std::hypot(p.first - a.first, p.second - a.second) < std::hypot(q.first - a.first, q.second - a.second);
    });
  };
  const std::pair<double, double> a = farthest_from(points.front()), b = farthest_from(a);
  const Segment chord{a.first, a.second, b.first, b.second};
  return std::all_of(points.begin(), points.end(),
                     [&](const auto& p) { return point_segment_distance(p.first, p.second, chord) <= slack; });
}

}  // namespace

std::vector<std::string> untrue_path_faults(const FigureLayout& layout, const PathSystem& system,
                                            double relative) {
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& panel_frame : ink.frames) {
    const int panel = panel_frame.first;
    const Box& frame = panel_frame.second;
    const auto [x, y] = linear_axes(ink, panel);
    if (!x || !y) continue;
    for (const InkElement* curve : drawn_curves(ink, panel, frame)) {
      if (curve->subpaths.empty() || curve->subpaths.front().empty()) continue;
      // A method's states joined step by step, which its dots show: no path.
      if (dotted_at_points(ink, panel, frame, *curve)) continue;
      // A loop narrower than a pixel, which the caption says is drawn as a
      // line: the rounding of its start to a tenth of a pixel sets the
      // system's path through it on a loop many times wider.
      if (layout.caption.find(" drawn as a line") != std::string::npos && straight_within(*curve, 1.5)) continue;
      // The drawn line, sampled every pixel along its pieces, and where each
      // piece after the first starts (the line comes back onto the plot).
      std::vector<std::pair<double, double>> drawn;
      std::vector<bool> comes_back;
      for (const auto& sub : curve->subpaths)
        for (size_t i = 0; i < sub.size(); ++i) {
          comes_back.resize(drawn.size(), false);
          if (i == 0 && !drawn.empty()) comes_back.push_back(true);
          if (i > 0) {
            const double length = std::hypot(sub[i].first - sub[i - 1].first, sub[i].second - sub[i - 1].second);
            const int pieces = static_cast<int>(std::ceil(length));
            for (int k = 1; k < pieces; ++k) {
              const double f = static_cast<double>(k) / pieces;
              drawn.push_back({sub[i - 1].first + f * (sub[i].first - sub[i - 1].first),
                               sub[i - 1].second + f * (sub[i].second - sub[i - 1].second)});
            }
          }
          drawn.push_back(sub[i]);
        }
      TruePath path(system, *x, *y, drawn.front().first, drawn.front().second, relative);
      if (path.ended()) continue;
      // Each drawn sample against the system's path near where the one
      // before met it, no further along than the drawn line has gone (and
      // half again, and a few pixels).
      size_t matched = 0;
      std::vector<double> most_spread;
      double drawn_arc = 0, matched_drawn_arc = 0, worst = 0;
      std::pair<double, double> worst_at = drawn.front();
      bool past_end = false;
      for (size_t k = 1; k < drawn.size(); ++k) {
        drawn_arc += std::hypot(drawn[k].first - drawn[k - 1].first, drawn[k].second - drawn[k - 1].second);
        double reach = path.points()[matched].arc + 1.5 * (drawn_arc - matched_drawn_arc) + 10;
        // The earliest of the system's points the sample may be matched to.
        size_t earliest = matched;
        if (k < comes_back.size() && comes_back[k]) {
          // Off the plot between its pieces the path may run any length:
          // it comes back where, once off the plot and away from the next
          // piece's start, it first nears that start. Where it left, the
          // foot of a spike cut at the edge, may lie as near that start as
          // where it comes back.
          reach = path.points()[matched].arc + 1e5;
          size_t i = matched;
          bool left = false, away = false;
          for (;;) {
            for (; i < path.points().size(); ++i) {
              const double d = std::hypot(path.points()[i].x - drawn[k].first, path.points()[i].y - drawn[k].second);
              left = left || !box_holds(frame, path.points()[i].x, path.points()[i].y);
              away = away || (left && d > kPathSlack);
              if (away && d <= kPathSlack) break;
            }
            if (i < path.points().size() || path.points().back().arc > reach || !path.extend()) break;
          }
          if (i < path.points().size()) {
            reach = path.points()[i].arc + 10;
            earliest = i;
          }
        }
        while (path.points().back().arc < reach && path.extend()) {
        }
        double best = std::numeric_limits<double>::infinity();
        size_t best_i = matched;
        // The spread allowed: the largest along the system's path up to as
        // far as the drawn line may have come, for a sample that strays may
        // belong to any time up to there.
        while (most_spread.size() < path.points().size())
          most_spread.push_back(std::max(most_spread.empty() ? 0.0 : most_spread.back(),
                                         path.points()[most_spread.size()].spread));
        double spread = most_spread[matched];
        for (size_t i = matched; i < path.points().size() && path.points()[i].arc <= reach; ++i) {
          spread = most_spread[i];
          const double d = std::hypot(path.points()[i].x - drawn[k].first, path.points()[i].y - drawn[k].second);
          if (d < best) {
            best = d;
            best_i = i;
          }
        }
        const double stray = std::isfinite(spread) ? best - kPathSlack - spread : 0;
        if (path.ended() && (best_i + 1 == path.points().size() || !path.unfinite()) && stray > 0) {
          // The system's path ends here: where it has no finite value ahead
          // the drawn line runs on past it; where the integration could not
          // follow it (a stiff stretch its steps crawl over), the rest is
          // left be.
          past_end = path.unfinite();
          if (past_end && stray > worst) {
            worst = stray;
            worst_at = drawn[k];
          }
          break;
        }
        if (stray > worst) {
          worst = stray;
          worst_at = drawn[k];
        }
        if (best - path.points()[best_i].spread <= kPathSlack) {
          // The system's points stand up to a pixel apart, so a sample on
          // the path may lie half a pixel further from the nearest of them
          // than from the path: among the points that near, the earliest is
          // where the drawn line has come to. A later one may lie on the way
          // back of a loop thinner than that, and matching it would skip
          // the loop's tip, which the line then seems to overshoot. (A
          // sample off the path, let be for the spread of the paths there,
          // is matched where it is nearest.)
          if (best <= kPathSlack) {
            while (earliest < best_i && std::hypot(path.points()[earliest].x - drawn[k].first,
                                                   path.points()[earliest].y - drawn[k].second) > best + kTruePointGap / 2)
              ++earliest;
            matched = earliest;
          } else {
            matched = std::max(earliest, best_i);
          }
          matched_drawn_arc = drawn_arc;
        }
      }
      if (worst > 0)
        faults.push_back("a path drawn " + sig_text(worst + kPathSlack, 3) + " px from the system's own at " +
                         point_text(worst_at.first, worst_at.second) +
                         (past_end ? ", run on past where the system has no finite value" : "") + ": \"" +
                         caption_head(layout.caption) + "\"");
    }
  }
  return faults;
}

namespace {

// The drawn lines of a panel's trajectories, each as its subpaths: solid
// curves of the first three series, not dotted at each point (a method's
// states joined step by step).
std::vector<const InkElement*> trajectory_lines(const PlotInk& ink, int panel, const Box& frame) {
  std::vector<const InkElement*> out;
  for (const InkElement* curve : drawn_curves(ink, panel, frame))
    if (!curve->subpaths.empty() && !curve->subpaths.front().empty() && !dotted_at_points(ink, panel, frame, *curve))
      out.push_back(curve);
  return out;
}

// The first and last points of a line.
std::pair<double, double> first_point(const InkElement& line) { return line.subpaths.front().front(); }
std::pair<double, double> last_point(const InkElement& line) {
  for (auto sub = line.subpaths.rbegin(); sub != line.subpaths.rend(); ++sub)
    if (!sub->empty()) return sub->back();
  return first_point(line);
}

bool says_trajectories(const std::string& caption) {
  // "Trajectories of ...", "two trajectories", "One trajectory ..."
  return caption.find("rajector") != std::string::npos;
}

}  // namespace

long said_count(const std::string& caption, const std::vector<std::string_view>& verbs) {
  long total = 0;
  size_t start = 0;
  while (start < caption.size()) {
    size_t end = caption.find(". ", start);
    if (end == std::string::npos) end = caption.size();
    const std::string sentence = caption.substr(start, end - start);
    start = end + 2;
    if (std::none_of(verbs.begin(), verbs.end(), [&](std::string_view v) { return sentence.find(v) != std::string::npos; }))
      continue;
    std::string head = sentence;
    while (!head.empty() && head.front() == ' ') head.erase(head.begin());
    if (head.starts_with("One ")) {
      total += 1;
    } else if (head.starts_with("Both ")) {
      total += 2;
    } else if (head.starts_with("All ") && head.size() > 4 && is_digit(head[4])) {
      total += std::atol(head.c_str() + 4);
    } else if (!head.empty() && is_digit(head.front())) {
      total += std::atol(head.c_str());
    }
  }
  return total;
}

std::vector<std::string> closed_path_faults(const FigureLayout& layout) {
  const std::string& caption = layout.caption;
  if (!says_trajectories(caption)) return {};
  static const std::vector<std::string_view> kClosing = {" come back to their starts", " comes back to its start"};
  long said = said_count(caption, kClosing);
  // A spiral that moves by less than a pixel a turn is drawn back on its
  // starts, and its caption says that its paths read as closed.
  const bool read_as_closed = caption.find("they read as closed curves round it") != std::string::npos ||
                              caption.find("each turn is drawn over the last") != std::string::npos;
  std::vector<std::string> faults;
  // The kind the caption gives the equilibrium, and the headline's.
  std::string named = caption_head(caption);
  for (const DrawnText& t : layout.texts)
    if (headline(layout, t)) named += " " + t.text;
  for (std::string_view kind : {"spiral", "node", "saddle"})
    if (said > 0 && named.find(kind) != std::string::npos) {
      faults.push_back("the caption says " + std::to_string(said) + " paths close round a " + std::string(kind) + ": \"" +
                       caption_head(caption) + "\"");
      break;
    }
  const PlotInk ink = plot_ink(layout.svg);
  long drawn = 0, lines = 0;
  for (const auto& [panel, frame] : ink.frames)
    for (const InkElement* line : trajectory_lines(ink, panel, frame)) {
      ++lines;
      const auto [x0, y0] = first_point(*line);
      const auto [x1, y1] = last_point(*line);
      size_t points = 0;
      for (const auto& sub : line->subpaths) points += sub.size();
      // A loop cut at the frame is not seen to close, whatever its pieces'
      // ends: it counts with the lines that run off.
      if (points > 2 && std::hypot(x1 - x0, y1 - y0) <= 0.15 && !leaves_frame(*line, frame)) ++drawn;
    }
  if (read_as_closed) said = drawn;
  if (drawn != said)
    faults.push_back(std::to_string(drawn) + " paths drawn back on their starts, the caption says " +
                     std::to_string(said) + ": \"" + caption_head(caption) + "\"");
  // A path either closes in the drawing or is cut at its edge, not both.
  if (said + said_run_off(caption) > lines)
    faults.push_back("the caption says " + std::to_string(said) + " paths close and " +
                     std::to_string(said_run_off(caption)) + " run off, of " + std::to_string(lines) + " drawn: \"" +
                     caption_head(caption) + "\"");
  return faults;
}

std::vector<std::string> unsaid_stop_faults(const FigureLayout& layout, const PathSystem& system,
                                            double relative) {
  const std::string& caption = layout.caption;
  const size_t at = caption.find("from t = 0 to ");
  if (at == std::string::npos || !says_trajectories(caption)) return {};
  const double until = std::strtod(caption.c_str() + at + 14, nullptr);
  if (!(until > 0) || !std::isfinite(until)) return {};
  static const std::vector<std::string_view> kEarly = {" end where", " ends where", " end early", " ends early",
                                                       " stop early", " stops early"};
  const long said = said_count(caption, kEarly);
  const PlotInk ink = plot_ink(layout.svg);
  long stopped = 0;
  std::optional<std::pair<double, double>> example;
  for (const auto& [panel, frame] : ink.frames) {
    const auto [x, y] = linear_axes(ink, panel);
    if (!x || !y) continue;
    for (const InkElement* line : trajectory_lines(ink, panel, frame)) {
      const auto [sx, sy] = first_point(*line);
      const auto [ex, ey] = last_point(*line);
      // Back on its start, or cut where it leaves the plot: no end shows.
      if (std::hypot(ex - sx, ey - sy) <= 0.5 || !box_holds(frame, ex, ey) || on_frame_edge(frame, ex, ey)) continue;
      TruePath path(system, *x, *y, sx, sy, relative);
      while (!path.ended() && path.time() < until && path.extend()) {
      }
      bool early = false;
      if (path.time() < until) {
        // The system has no finite value ahead before the time: the path
        // must stop early; where the check's steps only crawl, no verdict.
        early = path.unfinite();
      } else {
        const TruePoint& end = path.points().back();
        early = std::isfinite(end.spread) && std::hypot(end.x - ex, end.y - ey) > kStopSlack + end.spread;
      }
      if (!early) continue;
      ++stopped;
      if (!example) example = std::pair{ex, ey};
    }
  }
  if (stopped <= said) return {};
  return {std::to_string(stopped) + " paths stop inside the plot before t = " + sig_text(until, 4) + " (one at " +
          point_text(example->first, example->second) + "), the caption counts " + std::to_string(said) + ": \"" +
          caption_head(caption) + "\""};
}

std::vector<std::string> huddled_start_faults(const FigureLayout& layout) {
  if (!says_trajectories(layout.caption)) return {};
  const PlotInk ink = plot_ink(layout.svg);
  const std::vector<Mark> marks = layout_marks(layout);
  std::vector<std::string> faults;
  for (const auto& [panel, frame] : ink.frames) {
    std::vector<std::pair<double, double>> points;
    for (const InkElement& e : ink.elements)
      if (e.panel == panel && e.tag == "circle" && e.cls == "vqp-d4" && std::fabs(e.r - 3) < 0.05 &&
          box_holds(grown(frame, 1), e.cx, e.cy))
        points.emplace_back(e.cx, e.cy);
    if (points.size() < 2) continue;
    for (const Mark& m : marks)
      if (m.ring && m.panel == panel) points.emplace_back(m.x, m.y);
    double x_lo = INFINITY, x_hi = -INFINITY, y_lo = INFINITY, y_hi = -INFINITY;
    for (const auto& [x, y] : points) {
      x_lo = std::min(x_lo, x);
      x_hi = std::max(x_hi, x);
      y_lo = std::min(y_lo, y);
      y_hi = std::max(y_hi, y);
    }
    const double across = (x_hi - x_lo) / (frame.right - frame.left), up = (y_hi - y_lo) / (frame.bottom - frame.top);
    if (std::max(across, up) < kLeastStartShare)
      faults.push_back(std::to_string(points.size()) + " starts and marks span " + sig_text(100 * across, 2) +
                       " % of the plot across and " + sig_text(100 * up, 2) + " % up: \"" +
                       caption_head(layout.caption) + "\"");
  }
  return faults;
}

std::vector<double> whole_dot_values(const FigureLayout& layout) {
  if (!stated_count(layout.caption, "(", " solutions)")) return {};
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<double> values;
  for (const auto& [panel, frame] : ink.frames) {
    const PlotAxis* axis = panel_axis(ink, panel, true);
    const std::optional<LinearAxis> x = axis != nullptr ? linear_axis(*axis) : std::nullopt;
    if (!x || !data_lines(ink, panel, frame).empty()) continue;
    // The dots' values to the tenth of a pixel they are written to.
    const double slack = std::fabs(x->value(0.1) - x->value(0));
    for (const InkElement& e : ink.elements) {
      if (e.panel != panel || e.tag != "circle" || !e.cls.starts_with("vqp-d") || e.key ||
          !box_holds(grown(frame, 1), e.cx, e.cy))
        continue;
      const double v = x->value(e.cx);
      if (!(std::fabs(v - std::round(v)) <= slack)) return {};
      values.push_back(std::round(v));
    }
  }
  // Two or three answers of a real sweep, the rest refused, may fall on
  // whole values by chance.
  if (values.size() < kLeastWholeDots) return {};
  return values;
}

std::vector<std::string> unsaid_dot_faults(const FigureLayout& layout) {
  const std::string& caption = layout.caption;
  if (whole_dot_values(layout).empty()) return {};
  std::vector<std::string> faults;
  if (caption.find("Each dot is the answer at a whole value of ") == std::string::npos)
    faults.push_back("the answers drawn as dots alone at whole values, the caption not saying why: \"" +
                     caption_head(caption) + "\"");
  if (caption.find("share one line") != std::string::npos)
    faults.push_back("the caption says entries share one line where only dots are drawn: \"" + caption_head(caption) +
                     "\"");
  return faults;
}

std::vector<std::string> map_limit_faults(const FigureLayout& layout) {
  const std::string& caption = layout.caption;
  if (caption.find(" cells") == std::string::npos) return {};
  // "(r <= 1/2)": the name and the limit, a number or a fraction.
  const size_t le = caption.find(" <= ");
  if (le == std::string::npos) return {};
  size_t open = caption.rfind('(', le);
  if (open == std::string::npos) return {};
  const std::string name = caption.substr(open + 1, le - open - 1);
  const char* text = caption.c_str() + le + 4;
  char* end = nullptr;
  double limit = std::strtod(text, &end);
  if (end == text || name.empty() || name.find(' ') != std::string::npos) return {};
  if (*end == '/') limit /= std::strtod(end + 1, &end);
  if (*end != ')' || !std::isfinite(limit)) return {};
  if (caption.find("ach cell is one run at its centre") != std::string::npos) return {};
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& [panel, frame] : ink.frames) {
    const PlotAxis* x_axis = panel_axis(ink, panel, true);
    if (x_axis == nullptr || !x_axis->label.ends_with(" " + name)) continue;
    const std::optional<LinearAxis> x = linear_axis(*x_axis);
    if (!x) continue;
    const double at = x->pixel(limit);
    // Where neighbouring cells of one row change colour.
    std::vector<const InkElement*> cells;
    for (const InkElement& e : ink.elements)
      if (e.panel == panel && e.tag == "rect" && !e.key && (e.cls.starts_with("vqp-b") || !e.fill.empty()) &&
          e.rect.left >= frame.left - 1 && e.rect.right <= frame.right + 1)
        cells.push_back(&e);
    for (const InkElement* a : cells)
      for (const InkElement* b : cells) {
        if (std::fabs(a->rect.right - b->rect.left) > 1 || std::fabs(a->rect.top - b->rect.top) > 1 ||
            (a->cls == b->cls && a->fill == b->fill))
          continue;
        if (std::fabs(a->rect.right - at) > 1 && faults.empty())
          faults.push_back("the cells change colour at x = " + sig_text(x->value(a->rect.right), 4) + " where the caption "
                           "puts the limit at " + name + " = " + sig_text(limit, 4) + ": \"" + caption_head(caption) + "\"");
      }
  }
  return faults;
}

std::vector<std::string> title_band_label_faults(const FigureLayout& layout) {
  const std::vector<Mark> marks = layout_marks(layout);
  const std::vector<int> texts = element_texts(layout);
  std::vector<std::string> faults;
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    if (texts[i] < 0) continue;
    const std::optional<size_t> own = labelled_mark(layout, marks, i);
    if (!own || !marks[*own].ring) continue;
    const DrawnText& t = layout.texts[static_cast<size_t>(texts[i])];
    for (const Box& frame : layout.frames)
      if (marks[*own].x >= frame.left && marks[*own].x <= frame.right && marks[*own].y >= frame.top &&
          marks[*own].y <= frame.bottom && (t.box.bottom <= frame.top + 1 || t.box.top >= frame.bottom)) {
        faults.push_back("the request's label \"" + t.text + "\" stands " +
                         (t.box.bottom <= frame.top + 1 ? "above the plot, on the title's band"
                                                        : "under the plot, on the x axis's label's rows"));
        break;
      }
  }
  return faults;
}

// ---- The request's label over curves ----

namespace {

// How much of the lines passes under a box.
double length_under(const std::vector<const InkElement*>& lines, const Box& box) {
  double length = 0;
  for (const InkElement* line : lines)
    for (const auto& sub : line->subpaths)
      for (size_t i = 1; i < sub.size(); ++i) {
        // The stretch of the piece inside the box (Liang and Barsky).
        const double x0 = sub[i - 1].first, y0 = sub[i - 1].second;
        const double dx = sub[i].first - x0, dy = sub[i].second - y0;
        double lo = 0, hi = 1;
        const double p[] = {-dx, dx, -dy, dy};
        const double q[] = {x0 - box.left, box.right - x0, y0 - box.top, box.bottom - y0};
        bool outside = false;
        for (int k = 0; k < 4 && !outside; ++k) {
          if (p[k] == 0) {
            outside = q[k] < 0;
            continue;
          }
          const double r = q[k] / p[k];
          if (p[k] < 0)
            lo = std::max(lo, r);
          else
            hi = std::min(hi, r);
          outside = lo > hi;
        }
        if (!outside) length += (hi - lo) * std::hypot(dx, dy);
      }
  return length;
}

}  // namespace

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

double curve_length_under(const PlotInk& ink, int panel, const Box& frame, const Box& box) {
  return length_under(drawn_curves(ink, panel, frame), box);
}

namespace {

// The box of a text's line as the kit lays labels out: its letters' box
// (an upright text's, from kAscent of its font size over the baseline to
// kDescent under it) raised to kLineAscent.
Box line_box(const Box& letters) {
  const double size = letters.bottom - letters.top;
  return {letters.left, letters.top - (kLineAscent - kAscent) * size, letters.right, letters.bottom};
}

}  // namespace

std::vector<std::string> hidden_curve_faults(const FigureLayout& layout) {
  const PlotInk ink = plot_ink(layout.svg);
  const std::vector<Mark> marks = layout_marks(layout);
  const std::vector<int> texts = element_texts(layout);
  // Every dot drawn, the small ones of a series' points too, which a label
  // would hide as it hides a curve.
  std::vector<Box> dots;
  const std::vector<bool> clipped = clipped_elements(layout);
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    const Element& e = layout.elements[i];
    if (!e.tag.starts_with("<circle")) continue;
    const double r = number_attribute(e.tag, "r");
    const double x = e.dx + number_attribute(e.tag, "cx"), y = e.dy + number_attribute(e.tag, "cy");
    if (clipped[i] && !std::any_of(layout.frames.begin(), layout.frames.end(), [&](const Box& f) {
          return x >= f.left - r && x <= f.right + r && y >= f.top - r && y <= f.bottom + r;
        }))
      continue;
    if (std::none_of(marks.begin(), marks.end(), [&](const Mark& m) {
          return std::find(m.elements.begin(), m.elements.end(), i) != m.elements.end();
        }))
      dots.push_back({x - r, y - r, x + r, y + r});
  }
  // The legends' keys, which a label or its leader would cover as it covers
  // their texts.
  std::vector<Box> keys;
  for (const InkElement& e : ink.elements) {
    if (!e.key) continue;
    Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    auto take = [&](double x, double y) {
      b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
    };
    for (const auto& sub : e.subpaths)
      for (const auto& [x, y] : sub) take(x, y);
    if (e.tag == "circle") {
      take(e.cx - e.r, e.cy - e.r);
      take(e.cx + e.r, e.cy + e.r);
    }
    if (e.tag == "rect") {
      take(e.rect.left, e.rect.top);
      take(e.rect.right, e.rect.bottom);
    }
    if (b.left <= b.right) keys.push_back(grown(b, kStrokeHalfWidth));
  }
  std::vector<std::string> faults;
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    if (texts[i] < 0) continue;
    const std::optional<size_t> own = labelled_mark(layout, marks, i);
    // The request's mark: its ring, or its green dot ("vqp-m") alone.
    if (!own || !(marks[*own].ring || std::any_of(marks[*own].elements.begin(), marks[*own].elements.end(),
                                                   [&](size_t e) {
                                                     return attribute(layout.elements[e].tag, "class") == "vqp-m";
                                                   })))
      continue;
    const DrawnText& t = layout.texts[static_cast<size_t>(texts[i])];
    // The box of its letters, and the pixel of a line's own half width,
    // less the tenth of a pixel each place is written to: a line drawn just
    // that pixel beside the letters was placed clear of them.
    const Box ink_box = grown(t.box, 1 - kWrittenPlace);
    for (const auto& [panel, frame] : ink.frames) {
      if (panel != t.panel) continue;
      const double hidden = curve_length_under(ink, panel, frame, ink_box);
      if (hidden <= kHiddenCurveLength) continue;
      // A spot anywhere in the figure (on a grid of 8 pixels) where the
      // label, standing in its line's box with the room a label led away
      // keeps and kFreeSpotSpare more, would cover no curve, dot, key, text
      // or mark and stand clear of the frame's line: without one, the label
      // has nowhere better to go.
      const double size = t.box.bottom - t.box.top;  // the font's, for an upright text
      const double w = t.box.right - t.box.left;
      const Mark& m = marks[*own];
      // The lines a free spot keeps off: the curves, and the grey lines
      // drawn solid and dashed (a fourth series, guides, a field of
      // directions), which a label would cover too.
      std::vector<const InkElement*> lines = drawn_curves(ink, panel, frame);
      for (const InkElement& e : ink.elements)
        if (e.panel == panel && e.tag == "path" && !e.key && !e.arrow_shaft && e.cls == "vqp-c4") lines.push_back(&e);
      // What a text or key takes, with the spare pixel; the tolerance
      // boxes_meet and segment_crosses allow is taken back.
      auto taken = [&](const Box& box) { return grown(box, kFreeSpotSpare + kOverlapTolerance); };
      // What the label hides of every line, the grey of a fourth series and
      // guides included, as the spots are weighed.
      const double hidden_lines = length_under(lines, ink_box);
      bool clear_spot = false;
      Box spot;
      // Where no spot is clear, the spot inside the plot under which the
      // curves run the shortest way.
      double least = INFINITY;
      Box least_spot;
      for (double y = 16; y <= layout.height - 4 && !clear_spot; y += 8)
        for (double x = 4; x + w <= layout.width - 4 && !clear_spot; x += 8) {
          const Box letters{x, y - kAscent * size, x + w, y + kDescent * size};
          const Box b = line_box(letters);
          if (b.top < 0 || b.bottom > layout.height) continue;
          // Above the plot a label reads as part of the title, under it as
          // part of the x axis's label.
          if (b.top < frame.top || b.bottom > frame.bottom) continue;
          const Box room = grown(b, kLabelRoom + kFreeSpotSpare);
          if (struck_by_frame(letters, layout.frames) ||
              std::any_of(layout.frames.begin(), layout.frames.end(), [&](const Box& f) {
                const std::optional<double> gap = frame_line_gap(letters, f);
                return gap && *gap < kLabelFrameRoom + kFreeSpotSpare;
              }))
            continue;
          const double under = length_under(lines, grown(room, kStrokeHalfWidth));
          if (std::any_of(dots.begin(), dots.end(), [&](const Box& d) { return boxes_meet(taken(d), room); }) ||
              std::any_of(keys.begin(), keys.end(), [&](const Box& k) { return boxes_meet(taken(k), b); }))
            continue;
          if (std::any_of(layout.texts.begin(), layout.texts.end(), [&](const DrawnText& o) {
                return &o != &t && boxes_meet(taken(o.rotated ? o.box : line_box(o.box)), b);
              }))
            continue;
          if (std::any_of(marks.begin(), marks.end(), [&](const Mark& o) {
                return boxes_meet(taken(Box{o.x - o.r, o.y - o.r, o.x + o.r, o.y + o.r}), room);
              }))
            continue;
          // The spot reads as the mark's: nearer it than any other mark,
          // and a leader from it to the mark would cross no text or mark.
          if (std::any_of(marks.begin(), marks.end(),
                          [&](const Mark& o) { return &o != &m && mark_gap(o, b) < mark_gap(m, b); }))
            continue;
          const Segment leader{m.x, m.y, std::clamp(m.x, b.left, b.right), std::clamp(m.y, b.top, b.bottom), panel};
          if (std::any_of(layout.texts.begin(), layout.texts.end(),
                          [&](const DrawnText& o) {
                            return &o != &t && segment_crosses(leader, taken(o.rotated ? o.box : line_box(o.box)));
                          }) ||
              std::any_of(keys.begin(), keys.end(), [&](const Box& k) { return segment_crosses(leader, taken(k)); }) ||
              std::any_of(marks.begin(), marks.end(), [&](const Mark& o) {
                return &o != &m && point_segment_distance(o.x, o.y, leader) < o.r + kFreeSpotSpare;
              }))
            continue;
          if (under > 0) {
            const bool inside = b.left >= frame.left && b.right <= frame.right && b.top >= frame.top &&
                                b.bottom <= frame.bottom;
            const double lines_under = length_under(lines, grown(b, kStrokeHalfWidth));
            if (inside && lines_under < least) {
              least = lines_under;
              least_spot = letters;
            }
            continue;
          }
          clear_spot = true;
          spot = letters;
        }
      if (clear_spot) {
        faults.push_back("the request's label \"" + t.text + "\" hides " + sig_text(hidden, 3) +
                         " px of curves while a spot clear of them is free at " + point_text(spot.left, spot.bottom));
      } else if (hidden_lines > 2 * least + kHiddenCurveSpare) {
        faults.push_back("the request's label \"" + t.text + "\" hides " + sig_text(hidden_lines, 3) +
                         " px of lines while a spot in the plot at " + point_text(least_spot.left, least_spot.bottom) +
                         " hides " + sig_text(least, 3));
      }
    }
  }
  return faults;
}

// ---- What a phase figure's caption says of its drawing ----

namespace {

// Whether a caption's name of an axis ("x", "x2") names the axis of that
// label ("x", "Prey x").
bool names_axis(const std::string& label, const std::string& name) {
  return label == name || (label.size() > name.size() && label.ends_with(" " + name));
}

// The text from `at` up to `end`, or to the text's end.
std::string text_until(const std::string& text, size_t at, std::string_view end) {
  const size_t stop = text.find(end, at);
  return text.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
}

// The number a text writes right after the first `before`, and where it
// ends; none where it writes none there.
std::optional<double> number_after(const std::string& text, std::string_view before, size_t* past = nullptr) {
  const size_t at = text.find(before);
  if (at == std::string::npos) return std::nullopt;
  const char* start = text.c_str() + at + before.size();
  char* end = nullptr;
  const double v = std::strtod(start, &end);
  if (end == start || !std::isfinite(v)) return std::nullopt;
  if (past != nullptr) *past = static_cast<size_t>(end - text.c_str());
  return v;
}

// The length of a drawn line along its pieces, in pixels.
double drawn_length(const InkElement& line) {
  double length = 0;
  for (const auto& sub : line.subpaths)
    for (size_t i = 1; i < sub.size(); ++i)
      length += std::hypot(sub[i].first - sub[i - 1].first, sub[i].second - sub[i - 1].second);
  return length;
}

// How much further than kStopSlack (and the spread of the paths from the
// start's nudged copies) the system's path from the start keeps from the
// pixel (sx, sy) over the times from `lo` to `hi`; 0 where it comes within
// that; none where the path ends before `hi` or its copies drift too far
// apart to tell.
std::optional<double> nearest_within(TruePath& path, double lo, double hi, double sx, double sy) {
  double nearest = std::numeric_limits<double>::infinity();
  while (!path.ended() && path.time() <= hi && path.extend()) {
    const TruePoint& p = path.points().back();
    if (!(p.spread <= kStopSlack)) return std::nullopt;
    if (path.time() >= lo) nearest = std::min(nearest, std::hypot(p.x - sx, p.y - sy) - kStopSlack - p.spread);
  }
  if (path.time() <= hi || !std::isfinite(nearest)) return std::nullopt;
  return std::max(nearest, 0.0);
}

// The value ranges a slope field's caption names after " rows " (or
// " columns "): "from y = -2 to y = -1.5 and y = 2" gives (-2, -1.5) and
// (2, 2).
std::vector<std::pair<double, double>> named_ranges(const std::string& list, const std::string& name) {
  std::vector<std::pair<double, double>> out;
  const std::string is = name + " = ", to = " to " + name + " = ";
  size_t pos = 0;
  while (pos < list.size()) {
    size_t past = 0;
    const std::optional<double> a = number_after(list.substr(pos), is, &past);
    if (!a) break;
    pos += past;
    double b = *a;
    if (list.compare(pos, to.size(), to) == 0)
      if (const std::optional<double> v = number_after(list.substr(pos), to, &past)) {
        b = *v;
        pos += past;
      }
    out.push_back({*a, b});
  }
  return out;
}

}  // namespace

std::vector<std::string> unsaid_scale_faults(const FigureLayout& layout) {
  const std::string& caption = layout.caption;
  if (!says_trajectories(caption)) return {};
  // What the caption says: the axis drawn longer, the ratio, the other.
  static const std::string kSaid = "drawn to different scales: a unit of ";
  static const std::string kOther = " times as long as a unit of ";
  std::optional<std::string> said_longer, said_other;
  std::optional<double> said_ratio;
  if (const size_t at = caption.find(kSaid); at != std::string::npos) {
    said_longer = text_until(caption, at + kSaid.size(), " is ");
    said_ratio = number_after(caption.substr(at), " is ");
    if (const size_t other = caption.find(kOther, at); other != std::string::npos)
      said_other = text_until(caption, other + kOther.size(), ".");
  }
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& panel_frame : ink.frames) {
    const int panel = panel_frame.first;
    const PlotAxis* x = nullptr;
    const PlotAxis* y = nullptr;
    for (const PlotAxis& axis : ink.axes)
      if (axis.panel == panel) (axis.x ? x : y) = &axis;
    if (x == nullptr || y == nullptr) continue;
    const std::optional<double> ux = pixels_per_unit(*x), uy = pixels_per_unit(*y);
    if (!ux || !uy) continue;
    const double ratio = std::max(*ux, *uy) / std::min(*ux, *uy);
    const PlotAxis& longer = *ux > *uy ? *x : *y;
    const PlotAxis& other = *ux > *uy ? *y : *x;
    const std::string measured = "a unit of " + longer.label + " is " + sig_text(ratio, 3) +
                                 " times as long as a unit of " + other.label;
    if (!said_ratio) {
      if (ratio > 1 + kScaleSlack)
        faults.push_back("axes drawn to different scales (" + measured + ") while the caption does not say so: \"" +
                         caption_head(caption) + "\"");
      continue;
    }
    if (ratio <= 1 + kScaleSlack / 3) {
      faults.push_back("the caption says the axes are drawn to different scales, drawn to one (" + measured + "): \"" +
                       caption_head(caption) + "\"");
      continue;
    }
    if (!said_longer || !said_other || !names_axis(longer.label, *said_longer) ||
        !names_axis(other.label, *said_other) || std::fabs(*said_ratio / ratio - 1) > kScaleSlack / 3)
      faults.push_back("the caption says a unit of " + said_longer.value_or("?") + " is " + sig_text(*said_ratio, 3) +
                       " times as long as a unit of " + said_other.value_or("?") + ", drawn: " + measured + ": \"" +
                       caption_head(caption) + "\"");
  }
  return faults;
}

std::vector<std::string> caption_time_faults(const FigureLayout& layout, const PathSystem& system,
                                             double relative) {
  const std::string& caption = layout.caption;
  if (!says_trajectories(caption)) return {};
  // The time the caption says the paths run, where it holds every path that
  // does not come back to its start.
  const std::optional<double> said_until = number_after(caption, "from t = 0 to ");
  const bool runs_until = said_until && caption.find("or until it comes back to its start") == std::string::npos;
  const double until = said_until.value_or(0);
  // The times at which it says paths come back to their starts.
  std::optional<double> back_lo, back_hi;
  for (std::string_view said : {" come back to their starts at t = ", " comes back to its start at t = "}) {
    size_t past = 0;
    if (const std::optional<double> lo = number_after(caption, said, &past)) {
      back_lo = back_hi = lo;
      if (caption.compare(past, 4, " to ") == 0) back_hi = number_after(caption.substr(past), " to ");
    }
  }
  if (!runs_until && !back_lo) return {};
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& [panel, frame] : ink.frames) {
    const auto [x, y] = linear_axes(ink, panel);
    if (!x || !y) continue;
    for (const InkElement* line : trajectory_lines(ink, panel, frame)) {
      if (leaves_frame(*line, frame)) continue;
      const auto [sx, sy] = first_point(*line);
      const auto [ex, ey] = last_point(*line);
      const bool back = std::hypot(ex - sx, ey - sy) <= 0.15;
      TruePath path(system, *x, *y, sx, sy, relative);
      if (!back) {
        if (!runs_until) continue;
        // The system's own path over the time said, against the line drawn.
        while (!path.ended() && path.time() < until && path.extend()) {
        }
        // Where paths from the start's nudged copies have drifted apart, its
        // pixel does not tell which path it is.
        if (path.time() < until || !(path.points().back().spread <= kStopSlack)) continue;
        const double length = drawn_length(*line), own = path.points().back().arc;
        if (length > 1.02 * own + kStopSlack)
          faults.push_back("a path drawn " + sig_text(length, 3) + " px long from " + point_text(sx, sy) +
                           ", the system's own path to t = " + sig_text(until, 4) + " " + sig_text(own, 3) +
                           " px: \"" + caption_head(caption) + "\"");
        continue;
      }
      // Where the system's path stands at the times the caption says it
      // comes back (or at the end of its time, for a path drawn back on its
      // start): within a few pixels of the start at one of them.
      const double from = back_lo ? *back_lo : until, to = back_lo ? back_hi.value_or(*back_lo) : until;
      const std::optional<double> nearest = nearest_within(path, 0.99 * from, 1.01 * to, sx, sy);
      if (nearest && *nearest > 0)
        faults.push_back("a path drawn closed from " + point_text(sx, sy) + " that the system brings no nearer than " +
                         sig_text(*nearest + kStopSlack, 3) + " px to its start at t = " + sig_text(from, 4) +
                         (to != from ? " to " + sig_text(to, 4) : std::string()) +
                         ", where the caption says it comes back: \"" + caption_head(caption) + "\"");
    }
  }
  return faults;
}

std::vector<std::string> stated_turn_faults(const FigureLayout& layout) {
  const std::string& caption = layout.caption;
  if (!says_trajectories(caption) || layout.marks.empty()) return {};
  if (caption.find("integrated for one period,") == std::string::npos &&
      caption.find("integrated for one turn round the origin,") == std::string::npos)
    return {};
  const auto [mx, my] = layout.marks.front();
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& [panel, frame] : ink.frames)
    for (const InkElement* line : trajectory_lines(ink, panel, frame)) {
      if (leaves_frame(*line, frame)) continue;
      double angle = 0, closest = std::numeric_limits<double>::infinity();
      std::optional<std::pair<double, double>> last;
      for (const auto& sub : line->subpaths)
        for (const auto& [px, py] : sub) {
          closest = std::min(closest, std::hypot(px - mx, py - my));
          if (last) {
            const double ax = last->first - mx, ay = last->second - my, bx = px - mx, by = py - my;
            angle += std::atan2(ax * by - ay * bx, ax * bx + ay * by);
          }
          last = std::pair{px, py};
        }
      // A line that passes within a pixel and a half of the mark winds
      // round it by what its rounding makes of it, and so does a loop drawn
      // as a line, all within a pixel and a half of one.
      if (closest < 1.5 || straight_within(*line, 1.5)) continue;
      const double turns = std::fabs(angle) / (2 * std::numbers::pi);
      if (std::fabs(turns - 1) > kTurnSlack)
        faults.push_back("a path from " + point_text(first_point(*line).first, first_point(*line).second) +
                         " drawn " + sig_text(turns, 3) + " turns round the mark, the caption says one: \"" +
                         caption_head(caption) + "\"");
    }
  return faults;
}

std::vector<std::string> blank_row_faults(const FigureLayout& layout) {
  const std::string& caption = layout.caption;
  if (!caption.starts_with("Slope field of") || caption.find("no finite real value") == std::string::npos) return {};
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& [panel, frame] : ink.frames) {
    const auto [t_axis, y_axis] = linear_axes(ink, panel);
    if (!t_axis || !y_axis) continue;
    // The centres of the directions drawn: grey segments of 18 pixels.
    std::vector<std::pair<double, double>> centres;
    for (const InkElement& e : ink.elements) {
      if (e.panel != panel || e.tag != "path" || e.cls != "vqp-c4" || e.dashed || e.subpaths.size() != 1 ||
          e.subpaths.front().size() != 2)
        continue;
      const auto [ax, ay] = e.subpaths.front().front();
      const auto [bx, by] = e.subpaths.front().back();
      if (std::fabs(std::hypot(bx - ax, by - ay) - 18) > 0.5) continue;
      centres.push_back({(ax + bx) / 2, (ay + by) / 2});
    }
    for (const bool rows : {true, false}) {
      const std::string kind = rows ? "row" : "column", name = rows ? "y" : "t";
      const LinearAxis& axis = rows ? *y_axis : *t_axis;
      // The lines of the grid: the places of the directions drawn, evenly
      // spaced from edge to edge of the plot.
      std::vector<double> places;
      for (const auto& c : centres) places.push_back(rows ? c.second : c.first);
      std::sort(places.begin(), places.end());
      std::vector<double> lines;
      for (double p : places)
        if (lines.empty() || p - lines.back() > 0.6) lines.push_back(p);
      if (lines.size() < 2) continue;
      // The step, nearest neighbours apart, taken over the whole span of the
      // lines drawn, so that the rounding of their places to a tenth of a
      // pixel does not add up along the grid.
      double step = std::numeric_limits<double>::infinity();
      for (size_t i = 1; i < lines.size(); ++i) step = std::min(step, lines[i] - lines[i - 1]);
      step = (lines.back() - lines.front()) / std::round((lines.back() - lines.front()) / step);
      const double lo = rows ? frame.top : frame.left, hi = rows ? frame.bottom : frame.right;
      std::vector<double> grid;
      for (long k = -static_cast<long>(std::floor((lines.front() - lo) / step)); lines.front() + k * step <= hi; ++k)
        grid.push_back(lines.front() + k * step);
      auto drawn_on = [&](double p) {
        return std::any_of(lines.begin(), lines.end(), [&](double l) { return std::fabs(l - p) <= 0.6; });
      };
      // The lines the caption names: "the row y = 0", "the 4 rows from y =
      // -2 to y = -1.5 and y = 2".
      const std::string one = ", the " + kind + " " + name + " = ", many = " " + kind + "s ";
      std::vector<std::pair<double, double>> named;
      long count = 0;
      if (const std::optional<double> v = number_after(caption, one)) {
        named.push_back({*v, *v});
        count = 1;
      } else if (const size_t at = caption.find(many); at != std::string::npos) {
        const size_t head = caption.rfind("the ", at);
        count = head != std::string::npos ? std::atol(caption.c_str() + head + 4) : 0;
        named = named_ranges(text_until(caption, at + many.size(), ", where"), name);
      } else {
        continue;
      }
      // Values are said to 4 significant digits: a line lies in a range
      // where its value does to within a hundredth of a step.
      const double tolerance = 0.01 * std::fabs(axis.value(step) - axis.value(0));
      long named_lines = 0;
      for (double p : grid) {
        const double v = axis.value(p);
        const bool in = std::any_of(named.begin(), named.end(), [&](const std::pair<double, double>& r) {
          return v >= std::min(r.first, r.second) - tolerance && v <= std::max(r.first, r.second) + tolerance;
        });
        named_lines += in;
        if (in && drawn_on(p))
          faults.push_back("the caption names the " + kind + " " + name + " = " + sig_text(v, 4) +
                           " as blank, where directions are drawn: \"" + caption_head(caption) + "\"");
        if (!in && !drawn_on(p))
          faults.push_back("the " + kind + " " + name + " = " + sig_text(v, 4) +
                           " holds no direction, and the caption does not name it: \"" + caption_head(caption) + "\"");
      }
      if (named_lines != count)
        faults.push_back("the caption counts " + std::to_string(count) + " blank " + kind + "s and names " +
                         std::to_string(named_lines) + ": \"" + caption_head(caption) + "\"");
    }
  }
  return faults;
}

}  // namespace vq::figcheck
