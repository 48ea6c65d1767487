#pragma once
// The two-dimensional node rules of the formula typesetter: fractions,
// scripts with primes, big operators with limits, accents, roots, delimited
// groups with delimiters that grow with their content, and matrices. Each
// lays out its parts with layout_math and combines them with place_box.
// Optional node arguments are passed as pointers: nullptr means absent.
#include <string_view>

#include "base/json.h"
#include "math/box.h"

namespace vq {

// A fraction, with or without its bar; the parts shrink a level in text style.
MathBox layout_fraction(const MathContext& context, const JsonValue* numerator,
                        const JsonValue* denominator, bool bar, MathStyle style);

// A base with a subscript, a superscript, or both; primes (′ ″ ‴) leading the
// superscript are set beside the base. A big-operator base ("L") takes the
// scripts as its limits.
MathBox layout_scripts(const MathContext& context, const JsonValue* base, const JsonValue* subscript,
                       const JsonValue* superscript, MathStyle style);

// A big operator (∑, ∫, ... or a word such as "max") with optional limits,
// stacked or set as scripts.
MathBox layout_big_operator(const MathContext& context, std::string_view op, const JsonValue* lower,
                            const JsonValue* upper, MathStyle style);

// An accent drawn over the child: "hat", "bar", "vec", "dot", "ddot",
// "ring"; any other name draws a tilde.
MathBox layout_accent(const MathContext& context, std::string_view name, const JsonValue* child,
                      MathStyle style);

// A root sign over the radicand, with an optional index two levels down.
MathBox layout_root(const MathContext& context, const JsonValue* radicand, const JsonValue* index,
                    MathStyle style);

// The laid-out child between two delimiters (an empty text for none), drawn
// as strokes when the child is taller than 1.15 size.
MathBox layout_delimited(const TextMeasurer& fonts, Rgba colour, std::string_view open,
                         std::string_view close, MathBox child, float size);

// One delimiter drawn to reach `up` above and `down` below the baseline; a
// text without a drawn shape is set as a plain glyph instead.
MathBox stretched_delimiter(const TextMeasurer& fonts, Rgba colour, std::string_view text, float up,
                            float down, float size);

// A grid of cells centred on the math axis, between drawn delimiters unless
// both are empty; alignment "l" left-aligns every column, "rl" alternates
// right and left, anything else centres.
MathBox layout_matrix(const MathContext& context, const JsonValue* rows, std::string_view open,
                      std::string_view close, std::string_view alignment, float size, float base_size);

// The row node ["g", nodes].
JsonValue row_node(JsonArray nodes);

}  // namespace vq
