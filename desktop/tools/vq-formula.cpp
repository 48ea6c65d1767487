// vq-formula: lays formula trees out, one JSON tree per line on standard
// input, one line per tree on standard output: the laid-out box
// {"width", "height", "depth", "single_glyph", "items"} or {"error": message}
// (a line that is no JSON, the tree's structural check, then the check of
// the box's extents).
//
//   vq-formula [--size S] [--text] [--metrics fixed|fonts] [--svg FILE]
//   vq-formula --cap KEY | --all [--metrics fixed|fonts] [--svg FILE]
//
// --size is the formula's size in points (20 by default); --text lays out in
// text style instead of display style; --metrics fonts measures with the
// DejaVu Serif fonts instead of the fixed metrics (each character half the
// size wide); --svg also draws every laid-out formula into FILE, one below the
// other, with its box outlined.
//
// --help (or -h) prints this usage on standard output.
//
// --cap and --all read no input: they lay out the formulas of one capability
// of the model data, or of every capability in catalog order, as the
// self-test does: the equation at 21 points and each condition's tree at
// 15.5, in display style. Each line starts with "cap" and "tree" ("math" or
// "condition N", counted from 1); the exit status is 1 when a formula fails
// or the key has no record.
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/numtext.h"
#include "base/tool_help.h"
#include "data/model_store.h"
#include "math/box_json.h"
#include "math/fixed_metrics.h"
#include "math/formula_tree.h"
#include "math/imgui_metrics.h"
#include "math/layout.h"

namespace vq {
namespace {

struct Options {
  float size = 20;
  bool text_style = false;
  bool font_metrics = false;
  std::optional<std::string> svg;
  std::optional<std::string> cap;  // a capability key, or "" for every capability
};

constexpr const char* kUsage =
    "usage: vq-formula [--size S] [--text] [--metrics fixed|fonts] [--svg FILE]\n"
    "       vq-formula --cap KEY | --all [--metrics fixed|fonts] [--svg FILE]\n";

void usage_error(const std::string& message) { fmt::print(stderr, "vq-formula: {}\n{}", message, kUsage); }

std::optional<Options> read_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--size") {
      const char* v = value();
      std::optional<double> size = v ? parse_decimal_double(v) : std::nullopt;
      if (!size || !(*size > 0) || !std::isfinite(static_cast<float>(*size))) {
        usage_error("--size needs a positive number");
        return std::nullopt;
      }
      options.size = static_cast<float>(*size);
    } else if (arg == "--text") {
      options.text_style = true;
    } else if (arg == "--metrics") {
      const char* v = value();
      if (v == nullptr || (std::strcmp(v, "fixed") != 0 && std::strcmp(v, "fonts") != 0)) {
        usage_error("--metrics is fixed or fonts");
        return std::nullopt;
      }
      options.font_metrics = std::strcmp(v, "fonts") == 0;
    } else if (arg == "--cap") {
      const char* v = value();
      if (v == nullptr) {
        usage_error("--cap needs a capability key");
        return std::nullopt;
      }
      options.cap = v;
    } else if (arg == "--all") {
      options.cap = "";
    } else if (arg == "--svg") {
      const char* v = value();
      if (v == nullptr) {
        usage_error("--svg needs a file");
        return std::nullopt;
      }
      options.svg = v;
    } else {
      usage_error("unknown argument " + arg);
      return std::nullopt;
    }
  }
  return options;
}

std::string xml_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// ImGui sizes a font by its line height (ascent plus descent), SVG by its em:
// the faces' line heights in ems turn one into the other.
float em_size(std::string_view family, float size) {
  return family == "prose" ? size / 1.117f : size / 1.164f;
}

std::string font_attributes(std::string_view family) {
  if (family == "prose") return R"(font-family="Liberation Sans")";
  if (family == "math-it") return R"(font-family="DejaVu Serif" font-style="italic")";
  if (family == "math-bf") return R"(font-family="DejaVu Serif" font-weight="bold")";
  return R"(font-family="DejaVu Serif")";
}

// The formula's items as SVG elements with the baseline's left end at (ox, oy).
std::string svg_items(const MathBox& box, float ox, float oy) {
  std::string out;
  auto n = [](float v) { return float_text(v); };
  for (const MathItem& item : box.items) {
    if (const auto* t = std::get_if<MathText>(&item)) {
      if (t->run->text.empty()) continue;
      out += fmt::format("<text x=\"{}\" y=\"{}\" font-size=\"{}\" {} xml:space=\"preserve\">{}</text>\n",
                         n(ox + t->x), n(oy + t->y + t->run->baseline), n(em_size(t->run->family, t->run->size)),
                         font_attributes(t->run->family), xml_escape(t->run->text));
    } else if (const auto* r = std::get_if<MathRect>(&item)) {
      out += fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"/>\n", n(ox + r->x0), n(oy + r->y0),
                         n(r->x1 - r->x0), n(r->y1 - r->y0));
    } else if (const auto* p = std::get_if<MathPolyline>(&item)) {
      std::string points;
      for (const MathPoint& q : p->points) points += fmt::format("{},{} ", n(ox + q.x), n(oy + q.y));
      out += fmt::format("<polyline fill=\"none\" stroke=\"black\" stroke-width=\"{}\" points=\"{}\"/>\n",
                         n(p->stroke), points);
    } else if (const auto* d = std::get_if<MathDot>(&item)) {
      out += fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"{}\"/>\n", n(ox + d->x), n(oy + d->y), n(d->radius));
    } else if (const auto* g = std::get_if<MathRing>(&item)) {
      out += fmt::format("<circle fill=\"none\" stroke=\"black\" cx=\"{}\" cy=\"{}\" r=\"{}\" stroke-width=\"{}\"/>\n",
                         n(ox + g->x), n(oy + g->y), n(g->radius), n(g->stroke));
    }
  }
  return out;
}

std::string svg_document(const std::vector<MathBox>& boxes) {
  const float margin = 10;
  float width = 0, y = margin;
  std::string body;
  for (const MathBox& box : boxes) {
    float top = y, baseline = y + box.height;
    body += fmt::format(
        "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"none\" stroke=\"#9ad\" stroke-width=\"0.5\"/>\n"
        "<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" stroke=\"#e9a\" stroke-width=\"0.5\"/>\n",
        float_text(margin), float_text(top), float_text(box.width), float_text(box.height + box.depth),
        float_text(margin), float_text(baseline), float_text(margin + box.width), float_text(baseline));
    body += svg_items(box, margin, baseline);
    y = baseline + box.depth + margin;
    width = std::fmax(width, box.width);
  }
  return fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\">\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n{2}</svg>\n",
      float_text(width + 2 * margin), float_text(y), body);
}

std::string line_of(const JsonValue& v) {
  JsonWriteResult w = json_write(v);
  return w.ok() ? w.text : std::string(R"({"error":"unwritable layout"})");
}

JsonValue error_json(const std::string& message) { return JsonObject{JsonMember{"error", message}}; }

// The line of one formula of the model data, laid out as the self-test does.
JsonValue model_formula_line(const TextMeasurer& fonts, const std::string& key, const std::string& tree_name,
                             const JsonValue& tree, float size, std::vector<MathBox>& drawn, bool& failed) {
  JsonObject line{{"cap", key}, {"tree", tree_name}};
  auto checked = check_formula_layout(fonts, tree, size);
  if (!checked.ok()) {
    failed = true;
    line.push_back({"error", checked.error()});
    return line;
  }
  const Rgba white{255, 255, 255, 255};
  MathBox box = layout_math(MathContext{fonts, white, white}, tree, MathStyle{size, size, true});
  JsonValue laid = math_box_json(box);
  for (JsonMember& m : *laid.object_mut()) line.push_back(std::move(m));
  drawn.push_back(std::move(box));
  return line;
}

// --cap KEY or --all: the formulas of the model data.
int run_model_formulas(const TextMeasurer& fonts, const std::string& only, std::vector<MathBox>& drawn) {
  constexpr std::string_view kModel = "differential_equations";
  std::vector<std::string> keys;
  if (!only.empty()) {
    keys.push_back(only);
  } else if (const IndexModel* row = find_catalog_model(kModel)) {
    for (const IndexTopic& topic : row->topics)
      for (const IndexCapability& entry : topic.caps) keys.push_back(entry.key);
  }
  bool failed = false;
  for (const std::string& key : keys) {
    const CapData* cap = find_cap_data(kModel, key);
    if (cap == nullptr) {
      failed = true;
      std::cout << line_of(JsonObject{{"cap", key}, {"error", "not in the model's data"}}) << '\n';
      continue;
    }
    if (cap->math) std::cout << line_of(model_formula_line(fonts, key, "math", *cap->math, 21, drawn, failed)) << '\n';
    for (size_t i = 0; i < cap->cond_math.size(); ++i)
      if (cap->cond_math[i])
        std::cout << line_of(model_formula_line(fonts, key, fmt::format("condition {}", i + 1), *cap->cond_math[i],
                                                15.5f, drawn, failed))
                  << '\n';
  }
  return failed ? 1 : 0;
}

// One tree per line of standard input, one line out per tree.
void run_tree_lines(const MathContext& context, MathStyle style, bool keep_drawings, std::vector<MathBox>& drawn) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    JsonParseResult parsed = json_parse(line);
    JsonValue out;
    if (!parsed.ok()) {
      // A formula typed as text ("x = 1") is the likeliest line that is no
      // JSON: the reader's position alone would not say what is wanted.
      out = error_json("the line is not JSON (a formula is a tree such as [\"i\", \"x\"]): " + parsed.error());
    } else if (std::optional<std::string> failure = check_formula_tree(parsed.value)) {
      out = error_json(*failure);
    } else {
      MathBox box = layout_math(context, parsed.value, style);
      if (std::optional<std::string> empty = layout_extent_error(box)) {
        out = error_json(*empty);
      } else {
        out = math_box_json(box);
        if (keep_drawings) drawn.push_back(std::move(box));
      }
    }
    std::cout << line_of(out) << '\n';
  }
}

int run(int argc, char** argv) {
  if (asks_for_help(argc, argv)) {
    fmt::print("{}", kUsage);
    std::fflush(stdout);
    return 0;
  }
  std::optional<Options> options = read_options(argc, argv);
  if (!options) return 2;
  std::unique_ptr<TextMeasurer> fonts;
  if (options->font_metrics) {
    auto loaded = load_formula_fonts();
    if (!loaded) {
      fmt::print(stderr, "vq-formula: {}\n", loaded.error());
      return 2;
    }
    fonts = std::move(loaded.value());
  } else {
    fonts = std::make_unique<FixedTextMeasurer>();
  }

  std::vector<MathBox> drawn;
  int status = 0;
  if (options->cap) {
    status = run_model_formulas(*fonts, *options->cap, drawn);
  } else {
    const Rgba white{255, 255, 255, 255};
    run_tree_lines(MathContext{*fonts, white, white}, MathStyle{options->size, options->size, !options->text_style},
                   options->svg.has_value(), drawn);
  }
  std::cout.flush();
  if (options->svg) {
    std::ofstream file(*options->svg, std::ios::binary);
    file << svg_document(drawn);
    if (!file.flush()) {
      fmt::print(stderr, "vq-formula: cannot write {}\n", *options->svg);
      return 2;
    }
  }
  return status;
}

}  // namespace
}  // namespace vq

int main(int argc, char** argv) { return vq::run(argc, argv); }
