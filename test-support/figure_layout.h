#pragma once
// Test support for figure documents: the box of every text element as the
// figure kit estimates it (its width in the class's font, from the kit's own
// width table; a height of one font size, 0.76 of it above the baseline),
// rotated labels and translated panels included; the texts that cover one
// another or leave the figure; and where the rings of the user's point
// stand. Reading the kit's estimate rather than rendering keeps the checks
// quick enough to run over many random requests.
// Header-only: a test that includes it links the engine, which every tree's
// tests do.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "figures/text_extent.h"

namespace vq::testsvg {

struct TextBox {
  std::string text;  // the content, entities decoded
  std::string cls;
  double left = 0, top = 0, right = 0, bottom = 0;
};

namespace figure_layout_detail {

inline std::string attribute(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  const size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  const size_t start = at + key.size();
  const size_t end = tag.find('"', start);
  return std::string(tag.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

inline double number(const std::string& text, double otherwise = 0) {
  if (text.empty()) return otherwise;
  return std::strtod(text.c_str(), nullptr);
}

inline std::string decoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      static constexpr std::pair<std::string_view, char> kEntities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}};
      bool found = false;
      for (const auto& [entity, c] : kEntities) {
        if (text.substr(i, entity.size()) == entity) {
          out += c;
          i += entity.size() - 1;
          found = true;
          break;
        }
      }
      if (found) continue;
    }
    out += text[i];
  }
  return out;
}

// The offsets of "translate(a,b)" and whether "rotate(-90)" follows.
struct Transform {
  double dx = 0, dy = 0;
  bool turned = false;
};
inline Transform transform_of(const std::string& text) {
  Transform t;
  const size_t at = text.find("translate(");
  if (at != std::string::npos) {
    const char* p = text.c_str() + at + 10;
    char* end = nullptr;
    t.dx = std::strtod(p, &end);
    if (end != nullptr && (*end == ',' || *end == ' ')) t.dy = std::strtod(end + 1, nullptr);
  }
  t.turned = text.find("rotate(-90)") != std::string::npos;
  return t;
}

// Calls `visit(tag, at, dx, dy)` for every start tag of the document other
// than a group's, with the offset of the translated groups around it.
template <class Visit>
void visit_tags(std::string_view svg, Visit visit) {
  std::vector<std::pair<double, double>> groups;  // the offsets of the open groups
  double gx = 0, gy = 0;
  for (size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
    const size_t end = svg.find('>', at);
    if (end == std::string_view::npos) return;
    const std::string_view tag = svg.substr(at, end - at);
    if (tag == "<g" || tag.starts_with("<g ")) {
      const Transform t = transform_of(attribute(tag, "transform"));
      groups.push_back({t.dx, t.dy});
      gx += t.dx;
      gy += t.dy;
    } else if (tag == "</g") {
      if (!groups.empty()) {
        gx -= groups.back().first;
        gy -= groups.back().second;
        groups.pop_back();
      }
    } else {
      visit(tag, at, gx, gy);
    }
  }
}

}  // namespace figure_layout_detail

// The boxes of the document's text elements in document order (the title
// and description of the frame are not drawn and not counted).
inline std::vector<TextBox> text_boxes(std::string_view svg) {
  namespace d = figure_layout_detail;
  std::vector<TextBox> out;
  d::visit_tags(svg, [&](std::string_view tag, size_t at, double gx, double gy) {
    if (!tag.starts_with("<text ")) return;
    const size_t tag_end = at + tag.size();
    const size_t close = svg.find("</text>", tag_end);
    if (close == std::string_view::npos) return;
    TextBox box{d::decoded(svg.substr(tag_end + 1, close - tag_end - 1)), d::attribute(tag, "class")};
    // A class's own size wins over the element's font-size, as in the style sheet.
    const FigureFont font = class_font(box.cls, d::number(d::attribute(tag, "font-size"), 12));
    const double width = figure_text_width(box.text, font);
    const std::string anchor = d::attribute(tag, "text-anchor");
    const double start = anchor == "middle" ? -width / 2 : anchor == "end" ? -width : 0;
    const d::Transform t = d::transform_of(d::attribute(tag, "transform"));
    const double x = gx + t.dx + d::number(d::attribute(tag, "x"));
    const double y = gy + t.dy + d::number(d::attribute(tag, "y"));
    const double ascent = 0.76 * font.size, descent = 0.24 * font.size;
    if (t.turned) {
      // Turned a quarter left about (x, y): the text runs upwards and its
      // ascent points left.
      box.left = x - ascent;
      box.right = x + descent;
      box.top = y - start - width;
      box.bottom = y - start;
    } else {
      box.left = x + start;
      box.right = x + start + width;
      box.top = y - ascent;
      box.bottom = y + descent;
    }
    out.push_back(std::move(box));
  });
  return out;
}

// The centres of the rings that mark the user's point (the kit's ring of
// radius 8), in document order.
inline std::vector<std::pair<double, double>> ring_centres(std::string_view svg) {
  namespace d = figure_layout_detail;
  std::vector<std::pair<double, double>> out;
  d::visit_tags(svg, [&](std::string_view tag, size_t, double gx, double gy) {
    if (tag.starts_with("<circle ") && d::attribute(tag, "class") == "vqp-k" && d::attribute(tag, "r") == "8")
      out.push_back({gx + d::number(d::attribute(tag, "cx")), gy + d::number(d::attribute(tag, "cy"))});
  });
  return out;
}

// Whether two boxes share more than `slack` pixels both across and down.
inline bool boxes_meet(const TextBox& a, const TextBox& b, double slack = 0.5) {
  return std::min(a.right, b.right) - std::max(a.left, b.left) > slack &&
         std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > slack;
}

// The texts of a document that cover an earlier text, or reach beyond the
// figure's width (520) or its height (read from the document), one line
// each; empty for a clean figure.
inline std::vector<std::string> text_box_faults(std::string_view svg) {
  const std::string height_text =
      figure_layout_detail::attribute(svg.substr(0, svg.find('>')), "height");
  const double height = figure_layout_detail::number(height_text, 340);
  const std::vector<TextBox> boxes = text_boxes(svg);
  auto shown = [](const TextBox& b) {
    return "\"" + b.text + "\" (" + std::to_string(static_cast<int>(b.left)) + ", " +
           std::to_string(static_cast<int>(b.top)) + ")-(" + std::to_string(static_cast<int>(b.right)) + ", " +
           std::to_string(static_cast<int>(b.bottom)) + ")";
  };
  std::vector<std::string> faults;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const TextBox& b = boxes[i];
    if (b.left < -0.5 || b.right > 520.5 || b.top < -0.5 || b.bottom > height + 0.5)
      faults.push_back("leaves the figure: " + shown(b));
    for (size_t j = 0; j < i; ++j)
      if (boxes_meet(b, boxes[j])) faults.push_back(shown(b) + " covers " + shown(boxes[j]));
  }
  return faults;
}

// The rings that stand outside the plot area of their panel (x 96 to 504, y
// 44 to 278, a pixel to spare; stacked panels are 340 apart), one line
// each; empty when every ring marks a point on the plot.
inline std::vector<std::string> ring_faults(std::string_view svg) {
  std::vector<std::string> faults;
  for (const auto& [x, y] : ring_centres(svg)) {
    const double panel_y = std::fmod(y, 340);
    if (!(x >= 95 && x <= 505 && panel_y >= 43 && panel_y <= 279))
      faults.push_back("a ring outside the plot area at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
  }
  return faults;
}

}  // namespace vq::testsvg
