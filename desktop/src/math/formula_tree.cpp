/*
 * Validates a parsed JSON formula recursively and describes its first fault in a short message.
 * check_formula_tree tests that a value is a node, then applies the rule for its tag to the
 * argument count and types; child nodes come back to it, directly or through check_each. The first
 * failure passes up through the recursion unchanged, so the order of the tests decides which
 * message the caller sees.
 */
#include "math/formula_tree.h"

#include <fmt/format.h>

#include <cmath>
#include <string_view>

#include "base/numtext.h"

namespace vq {
namespace {

using Check = std::optional<std::string>;

std::string not_a_node(const JsonValue& value) {
  JsonWriteResult written = json_write(value, JsonStyle::Compact);
  // Only values built in code with broken UTF-8 cannot be written; name them
  // by their kind rather than not at all.
  return fmt::format("not a node: {}", written.ok() ? written.text : std::string("(unwritable)"));
}

std::string unknown_node(std::string_view tag, size_t arguments) {
  return fmt::format("unknown node {} with {} arguments", tag, arguments);
}

std::string not_text(std::string_view tag) { return fmt::format("{}: text", tag); }

bool is_node(const JsonValue& value) {
  return value.is_array() && !value.items().empty() && value.items()[0].is_string();
}

// Text that does not parse is refused like an infinite value, because layout multiplies this
// number into a width.
bool is_finite_number(const JsonValue& value) {
  if (!value.is_number()) return false;
  std::optional<double> d = parse_decimal_double(value.number_text());
  return d && std::isfinite(*d);
}

// The first failing node of `nodes[from..to)`, in order.
Check check_each(const JsonArray& nodes, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (Check failure = check_formula_tree(nodes[i])) return failure;
  return std::nullopt;
}

}  // namespace

std::string space_width_error() { return "s: em"; }

Check check_formula_tree(const JsonValue& node) {
  if (!is_node(node)) return not_a_node(node);
  const JsonArray& a = node.items();
  const std::string& tag = a[0].as_string();
  // The tag is not counted, so argument i is a[i] and the last is a[n]: an "f" with two children
  // has n = 2.
  const size_t n = a.size() - 1;

  if (tag == "g") {
    if (n == 0 || !a[1].is_array()) return std::string("g: row");
    return check_each(a[1].items(), 0, a[1].items().size());
  }
  if (tag == "i" || tag == "k" || tag == "n" || tag == "o" || tag == "p" || tag == "r" || tag == "t") {
    if (n == 0 || !a[1].is_string()) return not_text(tag);
    return std::nullopt;
  }
  if (tag == "s") {
    if (n == 0 || !is_finite_number(a[1])) return space_width_error();
    return std::nullopt;
  }
  if (tag == "f") {
    if (n < 2) return unknown_node(tag, n);
    // The upper bound is exclusive, so a[1] and a[2] are checked. A third argument passes
    // unchecked; layout reads it to decide on the bar.
    return check_each(a, 1, 3);
  }
  if (tag == "^" || tag == "_") {
    if (n != 2) return unknown_node(tag, n);
    return check_each(a, 1, 3);
  }
  if (tag == "^_") {
    if (n != 3) return unknown_node(tag, n);
    return check_each(a, 1, 4);
  }
  if (tag == "a") {
    if (n != 2) return unknown_node(tag, n);
    if (!a[1].is_string()) return not_text(tag);
    return check_formula_tree(a[2]);
  }
  if (tag == "d") {
    if (n != 3) return unknown_node(tag, n);
    if (!a[1].is_string() || !a[2].is_string()) return not_text(tag);
    return check_formula_tree(a[3]);
  }
  if (tag == "q") {
    if (n == 0) return unknown_node(tag, n);
    // Arguments past the second are accepted but not checked: with n = 4 the range still stops
    // before a[3].
    return check_each(a, 1, n >= 2 ? 3 : 2);
  }
  if (tag == "L") {
    if (n != 3) return unknown_node(tag, n);
    if (!a[1].is_string()) return not_text(tag);
    // A null here means an absent node and passes, which layout reads the same way.
    for (size_t i = 2; i <= 3; ++i)
      if (!a[i].is_null())
        if (Check failure = check_formula_tree(a[i])) return failure;
    return std::nullopt;
  }
  if (tag == "m") {
    if (n < 3) return unknown_node(tag, n);
    if (!a[1].is_array()) return std::string("m: rows");
    // Every row's shape is tested before any cell, then the cells in reading order.
    for (const JsonValue& row : a[1].items())
      if (!row.is_array()) return std::string("m: row");
    for (const JsonValue& row : a[1].items())
      if (Check failure = check_each(row.items(), 0, row.items().size())) return failure;
    // Tested after the cells, so a bad cell is reported ahead of a bad text.
    if (!a[2].is_string() || !a[3].is_string()) return not_text(tag);
    return std::nullopt;
  }
  return unknown_node(tag, n);
}

}  // namespace vq
