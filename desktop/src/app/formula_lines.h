#pragma once
// Fitting typeset formulas into the explanation card: a capability's formula
// broken at its wide spaces into lines, and a condition shrunk to its row.
// GUI-free: the typesetter measures through whatever fonts the context holds.
#include <vector>

#include "base/json.h"
#include "math/box.h"

namespace vq {

// The formula's size in the card, one em of the joins between its parts.
inline constexpr float kFormulaSize = 21;
// A condition's size, and the smallest it may shrink to.
inline constexpr float kConditionSize = 15.5f;
inline constexpr float kConditionMinSize = 11.625f;

// The parts of a formula that its lines may break between: a row's children
// split at each space of at least 0.99 em (the space dropped), each part a row
// of its own; a space before anything else stays in the first part. Any other
// tree is one part.
std::vector<JsonValue> formula_segments(const JsonValue& tree);

// The formula laid out for a card `available` wide (at least 80): one line at
// 21 points in display style when it fits; otherwise its parts packed
// greedily into lines joined by one em, each line that is still too wide
// shrunk to fit, but not below 0.7 of its size (beyond that it is clipped).
std::vector<MathBox> formula_lines(const MathContext& context, const JsonValue& tree, float available);

// A condition at 15.5 points in text style, shrunk to the width (at least
// 80) but not below 11.625 points.
MathBox condition_box(const MathContext& context, const JsonValue& tree, float available);

}  // namespace vq
