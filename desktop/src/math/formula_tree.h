#pragma once
// Formula trees: JSON arrays headed by a node tag ("g" row, "i" identifier,
// "f" fraction, "m" matrix, ...). The structural check runs before any tree
// is typeset, so that layout can read every argument it needs by position.
#include <optional>
#include <string>

#include "base/json.h"

namespace vq {

// Nothing when the tree is well formed; otherwise the message naming the
// first bad node in depth-first, left-to-right order, one of "not a node: {}",
// "unknown node {} with {} arguments", "{}: text", "g: row", "m: rows",
// "m: row", "s: em". Never fails otherwise, for any JSON value.
std::optional<std::string> check_formula_tree(const JsonValue& node);

// "s: em": a space node whose width is missing or not a finite number.
std::string space_width_error();

}  // namespace vq
