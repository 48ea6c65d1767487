#pragma once
// Explanation templates: a capability's plain-language sentence filled with the
// values of one answer, such as "The period is {out:T}." A template fills
// completely or not at all, so a reader never sees half a sentence.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vq {

// One {prefix:name} placeholder: prefix "in", "out", "val" or "unit", and the
// bytes it takes from just after its "{" up to and including its "}".
struct Placeholder {
  std::string_view prefix;
  std::string_view name;
  size_t length = 0;
};

// The template filled from answer["inputs"] and answer["outputs"] (objects of
// symbol -> {"value", "unit"}); nothing when any placeholder cannot be
// filled. A brace that opens no placeholder stays in the text.
std::optional<std::string> fill_explanation(std::string_view template_text, const JsonValue& answer);
// The placeholder that starts at `rest` (the text just after a "{"); nothing
// when the text there is not one.
std::optional<Placeholder> parse_placeholder(std::string_view rest);
// The display text of one answer value: yes/no, integers as written, other
// numbers with 6 significant digits, complex {"re", "im"} as "1 - 2i", lists
// and objects item by item; nothing for null or anything holding a null.
std::optional<std::string> format_explain_value(const JsonValue& value);

}  // namespace vq
