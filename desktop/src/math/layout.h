#pragma once
// The formula typesetter: lays a formula tree out into a MathBox of drawing
// items. All metrics are fixed fractions of the current size; the fonts are
// asked only for the width and baseline of each text run. Layout is a pure
// function of the tree, the style and the fonts; nothing is cached.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "math/box.h"

namespace vq {

// The size one script level down: max(0.71 s, 0.5 b), the first when the
// second is not a number.
float script_size(const MathStyle& style);

// Appends the child's items to the parent, each moved by (dx, dy), and raises
// the parent's height and depth to cover the child (a NaN operand loses to
// the other); the parent's width is the caller's to set.
void place_box(MathBox& parent, MathBox child, float dx, float dy);

// One text run in a family at a size: its baseline on y = 0, its width the
// run's, height and depth by the classes of its characters (tall letters and
// digits, descenders). Never fails; an empty text gives width 0.
MathBox text_box(const TextMeasurer& fonts, std::string_view text, std::string_view family,
                 float size, Rgba colour);

// The box of any formula node; a value that is not a node, or a node of an
// unknown tag, gives an empty box. Expects a tree that passed
// check_formula_tree, but never fails on one that did not: missing arguments
// read as empty texts or absent nodes.
MathBox layout_math(const MathContext& context, const JsonValue& node, MathStyle style);

// A row of nodes set left to right with the spacing of operators,
// punctuation and function names; elements that are not nodes are skipped.
MathBox layout_row(const MathContext& context, const JsonArray& children, MathStyle style);

struct FormulaExtent {
  float width = 0, height = 0, depth = 0;
};

// "empty or not finite: {} x {}+{}" with the box's width, height and depth
// when the width is not above 0 or an extent is not finite; nothing otherwise.
std::optional<std::string> layout_extent_error(const MathBox& box);

// The extents of the tree laid out at {size, size, display}, or the message
// of the structural check, or "empty or not finite: {} x {}+{}" when the
// width is not above 0 or any extent is not finite.
BasicResult<FormulaExtent, std::string> check_formula_layout(const TextMeasurer& fonts,
                                                             const JsonValue& tree, float size);

// The shortest decimal text that reads back as the same 32-bit float ("0",
// "12.5", "1e+20"), with "NaN", "inf" and "-inf" for the values that are not
// finite.
std::string float_text(float x);

}  // namespace vq
