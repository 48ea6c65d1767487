#pragma once
// A laid-out formula as JSON, for tools and tests that compare layouts:
// {"width", "height", "depth", "single_glyph", "items"}, each item an object
// with its "kind" and fields, lengths in the shortest text that reads back as
// the same 32-bit float (null for a value that is not finite).
#include "base/json.h"
#include "math/box.h"

namespace vq {

JsonValue math_box_json(const MathBox& box);

// One length as a JSON number, null when not finite.
JsonValue float_json(float x);

}  // namespace vq
