// Every capability's worked example through the figures entry: the subject
// figures that the dispatcher table promises, each document rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <string_view>
#include <vector>

#include "engine/pack.h"
#include "figure_harness.h"
#include "figures/records.h"
#include "figures/theme.h"

namespace vq {
namespace figures_examples_test {

using namespace figharness;

// The request of a structured example "solve('key', a=1, f='t + y', ...)":
// {"key": ..., "inputs": {...}, "clock": false}, numbers as written, texts as
// JSON strings. Empty when the example does not read.
std::string example_request(std::string_view text) {
  const size_t open = text.find("('");
  if (open == std::string_view::npos) return {};
  const size_t close = text.find('\'', open + 2);
  if (close == std::string_view::npos) return {};
  JsonObject inputs;
  size_t i = close + 1;
  for (;;) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) return {};
    if (text[i] == ')') break;
    if (text[i] != ',') return {};
    ++i;
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t eq = text.find('=', i);
    if (eq == std::string_view::npos || eq + 1 >= text.size()) return {};
    const std::string name(text.substr(i, eq - i));
    i = eq + 1;
    if (text[i] == '\'') {
      const size_t end = text.find('\'', i + 1);
      if (end == std::string_view::npos) return {};
      inputs.push_back({name, JsonValue(std::string(text.substr(i + 1, end - i - 1)))});
      i = end + 1;
    } else {
      const size_t end = text.find_first_of(",)", i);
      if (end == std::string_view::npos) return {};
      inputs.push_back({name, JsonValue(JsonNumber{std::string(text.substr(i, end - i))})});
      i = end;
    }
  }
  JsonObject request;
  request.push_back({"key", JsonValue(std::string(text.substr(open + 2, close - open - 2)))});
  request.push_back({"inputs", JsonValue(std::move(inputs))});
  request.push_back({"clock", JsonValue(false)});
  JsonWriteResult written = json_write(JsonValue(std::move(request)));
  return written.ok() ? written.text : std::string();
}

TEST(SubjectFigureExamples, EveryWorkedExampleDrawsItsTable) {
  // Subject records per key: one for each key of the dispatcher table, more
  // where the table lists more builders, none for every other capability.
  std::map<std::string, size_t, std::less<>> expected;
  for (const FigureCall& call : figure_calls()) ++expected[std::string(call.key)];
  ASSERT_EQ(expected.size(), 36u);
  EXPECT_EQ(expected["logistic_map_two_cycle"], 2u);
  EXPECT_EQ(expected["phase_portrait_2x2"], 2u);
  EXPECT_EQ(expected["heat_ftcs_steps"], 3u);

  const std::vector<ProcedureSpec>& procedures = model_engine().pack.procedures;
  ASSERT_EQ(procedures.size(), 77u);
  size_t drawn_keys = 0;
  for (const ProcedureSpec& p : procedures) {
    const std::string request = example_request(p.structured_example);
    ASSERT_FALSE(request.empty()) << p.key << ": " << p.structured_example;
    const std::vector<FigureRecord> records = subject_figures(request);
    const auto found = expected.find(p.key);
    const size_t want = found == expected.end() ? 0 : found->second;
    EXPECT_EQ(records.size(), want) << p.key << ": " << p.structured_example;
    for (const FigureRecord& r : records) {
      EXPECT_EQ(r.slug.rfind(dashed_key(p.key) + "-", 0), 0u) << r.slug;
      EXPECT_FALSE(r.title.empty()) << r.slug;
      EXPECT_NE(r.caption.find(" Your inputs: "), std::string::npos) << r.slug;
    }
    if (!records.empty()) ++drawn_keys;
  }
  EXPECT_EQ(drawn_keys, 36u);
}

// ---- What the figures show, in both themes ----

// One drawn element of a document: its start tag, its text (for a text
// element), the offset of the groups it stands in, and whether it is clipped.
struct Element {
  std::string_view tag;
  std::string_view text;
  double dx = 0, dy = 0;
  bool clipped = false;
};

using testsvg::svg_attribute;

double number(std::string_view tag, std::string_view name) { return std::atof(svg_attribute(tag, name).c_str()); }

// The elements of a document in order, with the offsets of the translated
// groups (stacked panels) around them.
std::vector<Element> elements(std::string_view svg) {
  std::vector<Element> out;
  struct Group {
    double dx, dy;
    bool clips;
  };
  std::vector<Group> groups;
  for (size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
    const size_t end = svg.find('>', at);
    if (end == std::string_view::npos) break;
    const std::string_view tag = svg.substr(at, end + 1 - at);
    if (tag == "</g>") {
      if (!groups.empty()) groups.pop_back();
      continue;
    }
    Element e{tag, {}, 0, 0, false};
    for (const Group& g : groups) {
      e.dx += g.dx;
      e.dy += g.dy;
      e.clipped = e.clipped || g.clips;
    }
    if (tag.starts_with("<g ") && !tag.ends_with("/>")) {
      double dx = 0, dy = 0;
      const std::string transform = svg_attribute(tag, "transform");
      if (transform.starts_with("translate(")) std::sscanf(transform.c_str(), "translate(%lf,%lf)", &dx, &dy);
      groups.push_back({dx, dy, tag.find("clip-path") != std::string_view::npos});
      continue;
    }
    if (tag.starts_with("<text")) e.text = svg.substr(end + 1, svg.find("</text>", end) - end - 1);
    out.push_back(e);
  }
  return out;
}

FigureColour colour_of(const std::array<int, 3>& p) {
  return {static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])};
}

// The document as a theme shows it, on that theme's paper.
testsvg::SvgPixels drawn(const std::string& svg, bool dark, double scale = 1) {
  const FigureColour paper = *parse_figure_colour(theme_colour(kFigurePaper, dark));
  return testsvg::render_pixels(
      dark ? dark_theme_document(svg) : svg,
      static_cast<unsigned>(paper.r) << 16 | static_cast<unsigned>(paper.g) << 8 | static_cast<unsigned>(paper.b), scale);
}

// How a legend key of this paint (its class, fill and dashes as written)
// shows alone on the theme's paper at the scale: a square ('r') filled
// with it, a line ('p') stroked with it, a dot ('c') of it, each seen in
// its middle.
std::array<int, 3> key_on_paper(const std::string& paint, char shape, bool dark, double scale) {
  static std::map<std::tuple<std::string, char, bool, double>, std::array<int, 3>> seen;
  auto [at, fresh] = seen.try_emplace({paint, shape, dark, scale});
  if (fresh) {
    const std::string body = shape == 'r'   ? "<rect" + paint + " x=\"0\" y=\"0\" width=\"520\" height=\"340\"/>"
                             : shape == 'p' ? "<path" + paint + " d=\"M0,170 L520,170\"/>"
                                            : "<circle" + paint + " cx=\"260\" cy=\"170\" r=\"4\"/>";
    at->second = drawn(svg_frame("vqr-ref", "", "", body, 340), dark, scale).at(260, 170);
  }
  return at->second;
}

// A key's paint as written: its class, fill and dashes.
std::string key_paint(std::string_view tag) {
  std::string paint;
  for (const char* name : {"class", "fill", "stroke-dasharray"})
    if (const std::string value = svg_attribute(tag, name); !value.empty())
      paint += " " + std::string(name) + "=\"" + value + "\"";
  return paint;
}

// What is wrong with one figure in one theme; empty when nothing is.
std::vector<std::string> colour_faults(const std::string& svg, bool dark) {
  std::vector<std::string> faults;
  const std::vector<Element> all = elements(svg);
  const bool values_on_cells = svg.find("class=\"vqp-ht\"") != std::string::npos;
  const testsvg::SvgPixels pixels = drawn(svg, dark, values_on_cells ? 3 : 1);
  if (!pixels.ok()) return {"does not draw: " + pixels.error};
  const FigureColour paper = *parse_figure_colour(theme_colour(kFigurePaper, dark));

  for (size_t i = 0; i < all.size(); ++i) {
    const Element& e = all[i];
    const std::string cls = svg_attribute(e.tag, "class");
    const double x = number(e.tag, "x") + e.dx, y = number(e.tag, "y") + e.dy;
    // A legend key shows its colour as its paint shows on the paper: a
    // swatch's fill, a line's stroke, a dot.
    const bool before_legend_text = i + 1 < all.size() && all[i + 1].tag.starts_with("<text class=\"vqp-lt\"");
    std::optional<std::pair<double, double>> key_at;
    char shape = 'r';
    if (e.tag.starts_with("<rect") && !e.clipped && svg_attribute(e.tag, "width") == "12" &&
        svg_attribute(e.tag, "height") == "10") {
      key_at = {x + 6, y + 5};
    } else if (e.tag.starts_with("<path") && before_legend_text) {
      double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      if (std::sscanf(svg_attribute(e.tag, "d").c_str(), "M%lf,%lf L%lf,%lf", &x1, &y1, &x2, &y2) == 4 && y1 == y2 &&
          x2 - x1 <= 16) {
        key_at = {x1 + 3 + e.dx, y1 + e.dy};
        shape = 'p';
      }
    } else if (e.tag.starts_with("<circle") && before_legend_text && cls.starts_with("vqp-d")) {
      key_at = {number(e.tag, "cx") + e.dx, number(e.tag, "cy") + e.dy};
      shape = 'c';
    }
    if (key_at) {
      const std::array<int, 3> got = pixels.at(key_at->first, key_at->second),
                               want = key_on_paper(key_paint(e.tag), shape, dark, pixels.scale);
      for (int c = 0; c < 3; ++c)
        if (std::abs(got[c] - want[c]) > 2) {
          faults.push_back("the key " + std::string(e.tag) + " does not show its colour");
          break;
        }
    }
    // A value on a shaded cell stands out from it by 3:1: its most
    // contrasting pixel in the cell's middle against the cell's corner.
    if (cls == "vqp-ht" && i > 0 && svg_attribute(all[i - 1].tag, "class").starts_with("vqp-h")) {
      const std::string_view cell = all[i - 1].tag;
      const double left = number(cell, "x") + e.dx, top = number(cell, "y") + e.dy;
      const double w = number(cell, "width"), h = number(cell, "height");
      const FigureColour ground = colour_of(pixels.at(left + 1, top + 1));
      double best = 1;
      for (double py = top + h * 0.2; py < top + h * 0.8; py += 1.0 / 3)
        for (double px = left + 2; px < left + w - 2; px += 1.0 / 3)
          best = std::max(best, contrast_ratio(colour_of(pixels.at(px, py)), ground));
      if (best < 3) faults.push_back("the value " + std::string(e.text) + " stands out by " + std::to_string(best));
    }
  }

  // A shading legend "A lo to B hi": its words hold between the faintest and
  // the strongest cell, each seen at the median of a few points (clear of the
  // grid lines over it).
  for (const Element& e : all) {
    const std::string text(e.text);
    char first[16] = {}, second[16] = {};
    if (svg_attribute(e.tag, "class") != "vqp-lt" || text.find(" to ") == std::string::npos ||
        std::sscanf(text.c_str(), "%15s %*s to %15s %*s", first, second) != 2)
      continue;
    const Element* faint = nullptr;
    const Element* strong = nullptr;
    for (const Element& c : all) {
      if (svg_attribute(c.tag, "class") != "vqp-hp" || svg_attribute(c.tag, "fill-opacity").empty()) continue;
      const double o = number(c.tag, "fill-opacity");
      if (faint == nullptr || o < number(faint->tag, "fill-opacity")) faint = &c;
      if (strong == nullptr || o > number(strong->tag, "fill-opacity")) strong = &c;
    }
    if (faint == nullptr) continue;
    auto seen = [&](const Element& c) {
      std::vector<std::pair<double, FigureColour>> samples;
      for (double u : {0.3, 0.4, 0.5, 0.6, 0.7}) {
        const FigureColour p = colour_of(pixels.at(number(c.tag, "x") + u * number(c.tag, "width") + c.dx,
                                                   number(c.tag, "y") + u * number(c.tag, "height") + c.dy));
        samples.push_back({contrast_ratio(p, paper), p});
      }
      std::sort(samples.begin(), samples.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      return samples[2].second;
    };
    const FigureColour lo = seen(*faint), hi = seen(*strong);
    // Lighter is further from black; stronger is further from the paper.
    const FigureColour black{0, 0, 0};
    const std::string words = std::string(first) + " " + second;
    bool holds = false;
    if (words == "light dark") holds = contrast_ratio(lo, black) > contrast_ratio(hi, black);
    if (words == "faint strong") holds = contrast_ratio(lo, paper) < contrast_ratio(hi, paper);
    if (!holds) faults.push_back("the shading legend \"" + text + "\" does not hold");
  }
  return faults;
}

// Cut texts ("...") that stand in one row or one column of one class differ.
std::vector<std::string> label_faults(const std::string& svg) {
  std::map<std::tuple<std::string, char, double>, std::vector<std::string_view>> lines;
  for (const Element& e : elements(svg)) {
    if (!e.tag.starts_with("<text") || e.text.find("...") == std::string_view::npos) continue;
    const std::string cls = svg_attribute(e.tag, "class");
    lines[{cls, 'y', number(e.tag, "y") + e.dy}].push_back(e.text);
    lines[{cls, 'x', number(e.tag, "x") + e.dx}].push_back(e.text);
  }
  std::vector<std::string> faults;
  for (auto& [line, texts] : lines) {
    std::sort(texts.begin(), texts.end());
    for (size_t i = 1; i < texts.size(); ++i)
      if (texts[i] == texts[i - 1]) faults.push_back("two labels read \"" + std::string(texts[i]) + "\"");
  }
  return faults;
}

// Every figure of every worked example, generic and the subject's, as each
// theme shows it on the window's paper: legend keys show their colours,
// values on shaded cells can be read, shading legends say what is drawn, and
// labels cut to their room stay told apart.
TEST(FigureExamples, ColoursAndLabelsHoldInBothThemes) {
  size_t figures = 0;
  for (const ProcedureSpec& p : model_engine().pack.procedures) {
    const std::string request = example_request(p.structured_example);
    JsonParseResult list = json_parse(figures_json(model_engine(), request));
    ASSERT_TRUE(list.ok() && list.value.is_array()) << p.key;
    for (const JsonValue& record : list.value.items()) {
      const JsonValue* svg = record.find("svg");
      const JsonValue* slug = record.find("slug");
      ASSERT_TRUE(svg && svg->is_string() && slug && slug->is_string()) << p.key;
      ++figures;
      for (bool dark : {false, true})
        for (const std::string& fault : colour_faults(svg->as_string(), dark))
          ADD_FAILURE() << slug->as_string() << (dark ? " (dark): " : " (light): ") << fault;
      for (const std::string& fault : label_faults(svg->as_string())) ADD_FAILURE() << slug->as_string() << ": " << fault;
    }
  }
  EXPECT_GE(figures, 200u);
}

}  // namespace figures_examples_test
}  // namespace vq
