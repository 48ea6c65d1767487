/*
 * Turns a formula tree into positioned drawing items and their extents. layout_math picks a rule
 * by the node's tag: texts end in text_box, rows in layout_row, which calls layout_math back for
 * children other than operators, and larger constructions go to the functions of constructions.h.
 * Each box is built around its own baseline at y = 0, with y growing downwards, and place_box
 * shifts a finished child into its parent. MathStyle travels down by value, so a child cannot
 * change its siblings' size. check_formula_layout puts the structural check before this and the
 * extent check after it.
 */
#include "math/layout.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>

#include "base/numtext.h"
#include "base/unicode.h"
#include "math/constructions.h"
#include "math/formula_tree.h"
#include "math/tree_args.h"

namespace vq {
namespace {

namespace args = formula_args;

// Characters that reach the cap height (besides capitals and digits) and those
// that reach below the baseline. Greek small letters not listed here, λ and δ
// among them, count as x-height letters.
constexpr std::u32string_view kTallChars = U"bdfhklt()[]{}|/∑∏∫√‖⌊⌋⌈⌉ℓ∂";
constexpr std::u32string_view kDescendingChars = U"gjpqyβγζημξρφχψ()[]{}|/,;∫⌊⌋";
// Operators that take binary spacing between two operands and none in unary
// position; every other operator text is spaced as a relation.
constexpr std::u32string_view kBinaryOperators = U"+−·×÷±∓∩∪∖∧∨⊕⊗⊙∘∗∙⊔";

bool contains(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

bool is_tall(char32_t c) {
  return uchar_is_uppercase(c) || (c >= U'0' && c <= U'9') || contains(kTallChars, c);
}

// The single character of the text, when it has exactly one.
std::optional<char32_t> only_char(std::string_view text) {
  std::vector<char32_t> cs = utf8_scalars(text);
  if (cs.size() != 1) return std::nullopt;
  return cs[0];
}

// A function name ("ln", "sin", "det"): two or more letters and nothing else.
bool is_function_name(std::string_view text) {
  std::vector<char32_t> cs = utf8_scalars(text);
  if (cs.size() < 2) return false;
  for (char32_t c : cs)
    if (!uchar_is_alphabetic(c)) return false;
  return true;
}

// What a row remembers of its previous child.
struct RowClass {
  // None holds only until the row has set its first node. Open and Close carry no tag, so is() is
  // false for brackets.
  enum Kind { None, Open, Close, Tag } kind = None;
  std::string_view tag;
  bool is(std::string_view t) const { return kind == Tag && tag == t; }
};

// Only an "r" node whose whole text is one bracket counts as Open or Close; a "|" stays a plain
// "r", since its side cannot be told from the text.
RowClass class_of(const JsonValue& node) {
  std::string_view tag = args::tag(node);
  if (tag == "r") {
    std::string_view t = args::text(node, 1);
    if (t == "(" || t == "[" || t == "{") return {RowClass::Open, {}};
    if (t == ")" || t == "]" || t == "}") return {RowClass::Close, {}};
  }
  return {RowClass::Tag, tag};
}

// The tags of the nodes that a function name keeps a thin space from.
bool spaced_from_function_name(std::string_view tag) {
  // "r" is left out, which keeps "sin" tight against a following "(", and so is "o", which brings
  // its own spacing.
  return tag == "^" || tag == "_" || tag == "a" || tag == "d" || tag == "f" || tag == "g" ||
         tag == "i" || tag == "k" || tag == "n" || tag == "q" || tag == "^_";
}

// A number argument as a float; 0 when the value is not a number.
float number_arg(const JsonValue* v) {
  if (v == nullptr || !v->is_number()) return 0.0f;
  return static_cast<float>(parse_decimal_double(v->number_text()).value_or(0.0));
}

// Whether the fraction's third argument removes the bar: a number whose text
// reads as the integer 0 ("0", "-0"); 0.0 does not.
bool removes_bar(const JsonValue* v) {
  if (v == nullptr || !v->is_number()) return false;
  Int64Text n = parse_decimal_int64(v->number_text());
  return n.status == IntTextStatus::Ok && n.value == 0;
}

}  // namespace

// The floor stops nested scripts from shrinking away: at base size 20 the levels run 20, 14.2,
// about 10.08, then 10 from there on.
float script_size(const MathStyle& style) {
  // fmax takes 0.71 s when half the base size is NaN.
  return std::fmax(0.71f * style.size, 0.5f * style.base_size);
}

void place_box(MathBox& parent, MathBox child, float dx, float dy) {
  parent.items.reserve(parent.items.size() + child.items.size());
  for (MathItem& item : child.items) {
    std::visit(
        [&](auto& it) {
          using T = std::decay_t<decltype(it)>;
          // Rectangles and polylines hold absolute corners and points, so each one moves. Any
          // other item type must have x and y, or the last branch does not compile.
          if constexpr (std::is_same_v<T, MathRect>) {
            it.x0 += dx, it.y0 += dy, it.x1 += dx, it.y1 += dy;
          } else if constexpr (std::is_same_v<T, MathPolyline>) {
            for (MathPoint& p : it.points) p.x += dx, p.y += dy;
          } else {
            it.x += dx, it.y += dy;
          }
        },
        item);
    parent.items.push_back(std::move(item));
  }
  // A positive dy lowers the child, taking from its height and adding to its depth: height 7 and
  // depth 2 placed at dy = -5 reach 12 above the baseline and -3 below, so the parent's depth
  // stays if it is larger.
  parent.height = std::fmax(parent.height, child.height - dy);
  parent.depth = std::fmax(parent.depth, child.depth + dy);
}

MathBox text_box(const TextMeasurer& fonts, std::string_view text, std::string_view family,
                 float size, Rgba colour) {
  TextMetrics m = fonts.measure(text, family, size);
  auto run = std::make_shared<TextRun>();
  run->text = std::string(text);
  run->family = std::string(family);
  run->size = size;
  run->colour = colour;
  run->width = m.width;
  // A run without a glyph still needs a baseline for the boxes around it.
  run->baseline = m.baseline.value_or(0.93f * size);

  bool tall = false, descends = false;
  // One character is enough to set either flag for the whole run. At size 10, "x" gets height 5.4
  // and depth 0.2, "xb" height 7.4, and "xg" depth 2.2; an empty text is treated like "x" apart
  // from its width.
  for (char32_t c : utf8_scalars(text)) {
    tall = tall || is_tall(c);
    descends = descends || contains(kDescendingChars, c);
  }
  MathBox box;
  box.width = m.width;
  box.height = (tall ? 0.74f : 0.54f) * size;
  box.depth = (descends ? 0.22f : 0.02f) * size;
  // The item's y is the top of the run, so a baseline 8 below the top gives y = -8. It is computed
  // before the run pointer is moved away on the next line.
  const float y = -run->baseline;
  box.items.push_back(MathText{std::move(run), 0.0f, y});
  return box;
}

MathBox layout_row(const MathContext& context, const JsonArray& children, MathStyle style) {
  const float s = style.size;
  // Display rows keep full operator spacing at any size; others lose it once they fall below the
  // base size, with 1% allowed for rounding.
  const bool full_size = s >= 0.99f * style.base_size || style.display;
  MathBox row;
  float pen = 0;
  RowClass previous;
  for (size_t i = 0; i < children.size(); ++i) {
    const JsonValue& child = children[i];
    // Skipping leaves `previous` alone, so the next operator still sees the last real node to its
    // left.
    if (!args::is_node(child)) continue;
    std::string_view tag = args::tag(child);
    if (tag == "o") {
      std::string_view t = args::text(child, 1);
      std::optional<char32_t> c = only_char(t);
      float sp;
      if (c && contains(kBinaryOperators, *c)) {
        // At the start of a row, or after an opening bracket, operator, punctuation or space, the
        // sign belongs to what follows: "−x" is set tight, while "a − x" gets 0.22 s on both
        // sides. Relations such as "=" keep their 0.28 s even there.
        bool unary = previous.kind == RowClass::None || previous.kind == RowClass::Open ||
                     previous.is("o") || previous.is("p") || previous.is("s");
        sp = unary ? 0.0f : 0.22f * s;
      } else {
        sp = 0.28f * s;
      }
      // A relation at size 7.1 outside display style gets 0.28 × 7.1 × 0.6, about 1.19, on each
      // side.
      if (!full_size) sp *= 0.6f;
      pen += sp;
      MathBox op = text_box(context.fonts, t, "math", s, context.formula_colour);
      float w = op.width;
      place_box(row, std::move(op), pen, 0);
      pen += w;
      pen += sp;
    } else if (tag == "r" && is_function_name(args::text(child, 1))) {
      // Thin spaces keep a function name off its neighbours but not off an
      // opening bracket: "2 sin x", "sin(x)". They keep their size in scripts.
      if (previous.kind == RowClass::Close ||
          (previous.kind == RowClass::Tag && spaced_from_function_name(previous.tag)))
        pen += 0.2f * s;
      MathBox name = layout_math(context, child, style);
      float w = name.width;
      place_box(row, std::move(name), pen, 0);
      pen += w;
      // Only the element directly after the name is looked at. The space is added here because
      // that neighbour's own branch adds none before itself.
      if (i + 1 < children.size() && args::is_node(children[i + 1]) &&
          spaced_from_function_name(args::tag(children[i + 1])))
        pen += 0.2f * s;
    } else {
      MathBox box = layout_math(context, child, style);
      float w = box.width;
      place_box(row, std::move(box), pen, 0);
      pen += w;
      // Punctuation is spaced only on its right, so a comma stays against the term before it.
      if (tag == "p") pen += 0.17f * s;
    }
    // Updated last, because the branches above need the class of the left neighbour and not of
    // this child.
    previous = class_of(child);
  }
  // The pen includes trailing spacing, so a row ending in punctuation is 0.17 s wider than its
  // glyphs.
  row.width = pen;
  return row;
}

MathBox layout_math(const MathContext& context, const JsonValue& node, MathStyle style) {
  if (!args::is_node(node)) return MathBox{};
  const float s = style.size;
  std::string_view tag = args::tag(node);
  if (tag == "i") {
    std::string_view t = args::text(node, 1);
    MathBox box = text_box(context.fonts, t, "math-it", s, context.formula_colour);
    // Counts characters, not bytes, so a single Greek letter qualifies although it takes two bytes
    // in UTF-8.
    box.single_glyph = utf8_count(t) == 1;
    return box;
  }
  if (tag == "k") return text_box(context.fonts, args::text(node, 1), "math-bf", s, context.formula_colour);
  if (tag == "n" || tag == "o" || tag == "p" || tag == "r")
    return text_box(context.fonts, args::text(node, 1), "math", s, context.formula_colour);
  if (tag == "t") return text_box(context.fonts, args::text(node, 1), "prose", 0.94f * s, context.prose_colour);
  if (tag == "s") {
    MathBox space;
    // The width is in units of the current size: 0.5 at size 20 gives 10. A negative number is
    // allowed and pulls the following nodes back to the left.
    space.width = number_arg(args::node(node, 1)) * s;
    return space;
  }
  if (tag == "g") {
    const JsonValue* children = args::node(node, 1);
    static const JsonArray kNoChildren;
    return layout_row(context, children != nullptr && children->is_array() ? children->items() : kNoChildren,
                      style);
  }
  if (tag == "f")
    return layout_fraction(context, args::node(node, 1), args::node(node, 2), !removes_bar(args::node(node, 3)),
                           style);
  // The "_" argument travels in the third parameter and the "^" argument in the fourth, with
  // nullptr for the one that is absent; "^_" fills both, in that order.
  if (tag == "^") return layout_scripts(context, args::node(node, 1), nullptr, args::node(node, 2), style);
  if (tag == "_") return layout_scripts(context, args::node(node, 1), args::node(node, 2), nullptr, style);
  if (tag == "^_")
    return layout_scripts(context, args::node(node, 1), args::node(node, 2), args::node(node, 3), style);
  if (tag == "a") return layout_accent(context, args::text(node, 1), args::node(node, 2), style);
  if (tag == "d") {
    const JsonValue* child = args::node(node, 3);
    // The content is laid out first, so layout_delimited receives a finished box and not a node.
    MathBox inner = child != nullptr ? layout_math(context, *child, style) : MathBox{};
    return layout_delimited(context.fonts, context.formula_colour, args::text(node, 1), args::text(node, 2),
                            std::move(inner), s);
  }
  if (tag == "q") return layout_root(context, args::node(node, 1), args::node(node, 2), style);
  if (tag == "L")
    return layout_big_operator(context, args::text(node, 1), args::node(node, 2), args::node(node, 3), style);
  if (tag == "m") {
    // Five items are the tag and four arguments, so "c" applies only when the fourth is missing;
    // one that is present but not a string reads as the empty text.
    std::string_view alignment = node.items().size() > 4 ? args::text(node, 4) : std::string_view("c");
    return layout_matrix(context, args::node(node, 1), args::text(node, 2), args::text(node, 3), alignment, s,
                         style.base_size);
  }
  return MathBox{};
}

BasicResult<FormulaExtent, std::string> check_formula_layout(const TextMeasurer& fonts, const JsonValue& tree,
                                                             float size) {
  if (std::optional<std::string> failure = check_formula_tree(tree)) return std::move(*failure);
  // The colours have no effect on the result, which carries extents only.
  const Rgba white{255, 255, 255, 255};
  MathContext context{fonts, white, white};
  // The size serves as both current and base size, so the tree is measured as a top-level display
  // formula.
  MathBox box = layout_math(context, tree, MathStyle{size, size, true});
  if (std::optional<std::string> failure = layout_extent_error(box)) return std::move(*failure);
  return FormulaExtent{box.width, box.height, box.depth};
}

std::optional<std::string> layout_extent_error(const MathBox& box) {
  // A well-formed tree can still fail here: an empty row has width 0, and negative spaces can
  // bring the width below 0.
  if (std::isfinite(box.width) && std::isfinite(box.height) && std::isfinite(box.depth) && box.width > 0)
    return std::nullopt;
  return fmt::format("empty or not finite: {} x {}+{}", float_text(box.width), float_text(box.height),
                     float_text(box.depth));
}

std::string float_text(float x) {
  // Handled apart because std::to_chars writes NaN in lower case and may add a sign. The shortest
  // form of any other float fits easily in 32 characters.
  if (std::isnan(x)) return "NaN";
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

}  // namespace vq
