#pragma once
// Reading a formula node's arguments by position, forgivingly: layout never
// fails, so a missing or mistyped argument reads as the empty text or an
// absent node.
#include <string>
#include <string_view>

#include "base/json.h"

namespace vq::formula_args {

// Whether the value is a node: a non-empty array headed by a text.
inline bool is_node(const JsonValue& v) {
  return v.is_array() && !v.items().empty() && v.items()[0].is_string();
}

// The node's tag; empty when the value is not a node.
inline std::string_view tag(const JsonValue& v) {
  return is_node(v) ? std::string_view(v.items()[0].as_string()) : std::string_view();
}

// Argument i (counted from 1 after the tag); nullptr when missing or null.
inline const JsonValue* node(const JsonValue& v, size_t i) {
  if (!v.is_array() || i >= v.items().size() || v.items()[i].is_null()) return nullptr;
  return &v.items()[i];
}

// Text argument i; empty when missing or not a string.
inline std::string_view text(const JsonValue& v, size_t i) {
  if (!v.is_array() || i >= v.items().size() || !v.items()[i].is_string()) return {};
  return v.items()[i].as_string();
}

}  // namespace vq::formula_args
