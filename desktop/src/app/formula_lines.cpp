/*
 * Turns a formula tree into typeset boxes that fit a given width. formula_lines tries the whole
 * tree on one line first; if that is too wide, it takes the parts from formula_segments, measures
 * each, packs them into lines and lays each line out again as a single row. condition_box does not
 * break its tree and only lowers the size. A row is an array of "g" and its children, a space an
 * array of "s" and its width.
 */
#include "app/formula_lines.h"

#include <algorithm>

#include "base/numtext.h"
#include "math/layout.h"
#include "math/tree_args.h"

namespace vq {
namespace {

namespace args = formula_args;

constexpr float kMinWidth = 80;
constexpr float kSmallestLineScale = 0.7f;

MathStyle display(float size) { return MathStyle{size, size, true}; }

JsonValue row_of(JsonArray children) { return JsonValue(JsonArray{JsonValue("g"), JsonValue(std::move(children))}); }

// A space node at least this wide (in em) separates parts of a formula.
bool is_wide_space(const JsonValue& node) {
  if (args::tag(node) != "s") return false;
  const JsonValue* width = args::node(node, 1);
  if (width == nullptr || !width->is_number()) return false;
  std::optional<double> em = parse_decimal_double(width->number_text());
  return em && *em >= 0.99;
}

}  // namespace

std::vector<JsonValue> formula_segments(const JsonValue& tree) {
  const JsonValue* children = args::tag(tree) == "g" ? args::node(tree, 1) : nullptr;
  if (children == nullptr || !children->is_array()) return {tree};
  std::vector<JsonValue> segments;
  JsonArray current;
  for (const JsonValue& child : children->items()) {
    // A wide space met while current is empty is kept as an ordinary child, so the second of two
    // in a row opens the next part.
    if (is_wide_space(child) && !current.empty()) {
      segments.push_back(row_of(std::move(current)));
      current.clear();
      continue;
    }
    current.push_back(child);
  }
  if (!current.empty()) segments.push_back(row_of(std::move(current)));
  return segments;
}

std::vector<MathBox> formula_lines(const MathContext& context, const JsonValue& tree, float available) {
  const float W = std::max(available, kMinWidth);
  MathBox whole = layout_math(context, tree, display(kFormulaSize));
  if (whole.width <= W) return {std::move(whole)};

  // Greedy packing of the parts, one em between neighbours on a line.
  std::vector<JsonArray> lines;
  JsonArray line;
  float line_width = 0;
  for (JsonValue& segment : formula_segments(tree)) {
    float w = layout_math(context, segment, display(kFormulaSize)).width;
    // With W at 200, a line of 100 and a part of 80 need 21 + 100 + 80 = 201 points, so the part
    // starts a new line.
    if (!line.empty() && kFormulaSize + line_width + w > W) {
      lines.push_back(std::move(line));
      line.clear();
      line_width = 0;
    }
    if (!line.empty()) {
      line.push_back(JsonValue(JsonArray{JsonValue("s"), *json_number("1.0")}));
      line_width += kFormulaSize;
    }
    line.push_back(std::move(segment));
    line_width += w;
  }
  if (!line.empty()) lines.push_back(std::move(line));

  std::vector<MathBox> boxes;
  for (JsonArray& nodes : lines) {
    JsonValue row = row_of(std::move(nodes));
    MathBox box = layout_math(context, row, display(kFormulaSize));
    if (box.width > W) {
      // With W at 200, a box of 250 gives 0.8 and 16.8 points; a box of 400 would give 0.5 and is
      // held at 0.7, or 14.7 points.
      float size = std::max(W / box.width, kSmallestLineScale) * kFormulaSize;
      box = layout_math(context, row, display(size));
    }
    boxes.push_back(std::move(box));
  }
  return boxes;
}

MathBox condition_box(const MathContext& context, const JsonValue& tree, float available) {
  const float W = std::max(available, kMinWidth);
  MathStyle style{kConditionSize, kConditionSize, false};
  MathBox box = layout_math(context, tree, style);
  if (box.width > W) {
    // With W at 300, a box of 375 gives 12.4 points; one of 500 would give 9.3 and stays at
    // 11.625.
    float size = std::max(W * kConditionSize / box.width, kConditionMinSize);
    box = layout_math(context, tree, MathStyle{size, size, false});
  }
  return box;
}

}  // namespace vq
