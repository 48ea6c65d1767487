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

// One {prefix:name} placeholder: prefix "in", "out", "val", "unit" or
// "percent", and the bytes it takes from just after its "{" up to and
// including its "}".
struct Placeholder {
  std::string_view prefix;
  std::string_view name;
  size_t length = 0;
};

// The template filled from answer["inputs"] and answer["outputs"] (objects of
// symbol -> {"value", "unit"}); nothing when any placeholder cannot be
// filled. A brace that opens no placeholder stays in the text. The article
// "a" or "an" just before a placeholder agrees with the text that fills it
// ("a saddle", "an unstable spiral"). Values are written as
// format_explain_value writes them, except that an input's number keeps
// every digit of its text (1.999999 is not echoed as 2), an output's number
// that 6 digits would round onto one of fewer digits keeps its own (0.9999995
// is not written as 1), and so does one of 7 digits that end in a 5 (a tie
// of 6), a list of one value is that value, and a list of
// texts is written as words ("unstable and stable"). {percent:name} writes
// a plain number of an output (else an input) as a percentage, 100 times it
// with 6 significant digits ("4.58155%"), and fails for a number with a unit.
//
// `compared` lists the pairs of numbers the template compares, as
// [left, right]: a side is a placeholder such as "{out:blowup_time}" or a
// number the template writes in words ("above 1"). Both sides of a pair are
// written with the digits that tell them apart (told_apart.h), at least 6,
// and alike where they are equal: "vanishes at t = 0.1428571 ... before
// that, at t = 0.142857". An output's number is rounded from the digits it
// was written with, its exact value rounded, never from its double; where
// fewer would round a tie of those digits (992.704318985 at 11 digits, whose
// exact value may lie either side) the pair takes a digit more, and more
// again where that writes its sides alike. A placeholder of a list is compared item by item;
// a placeholder in several pairs takes the most digits any of them asks; a
// pair whose sides are no numbers of this answer is passed over.
std::optional<std::string> fill_explanation(std::string_view template_text, const JsonValue& answer,
                                            const JsonValue& compared = JsonValue());
// What is wrong with a list of compared pairs, for a model's build to
// report; nothing when it is well formed (null is: no pairs).
std::optional<std::string> compared_pairs_fault(const JsonValue& compared);
// Whether an explanation case applies to the answer: `when` is a list of
// conditions [left, op, right], op one of "<", "<=", "==", "!=", ">=", ">".
// A side is a text that is one placeholder such as "{out:y}" (the value of
// that entry; an entry the answer lacks counts as null), an item of a list
// entry such as "{in:coeffs}[0]" (from 0; undecided past its end), a product
// of placeholders such as "{in:beta} * {in:S0}" (of numbers without units),
// or a number, text, boolean or null written as such. Two numbers compare
// exactly, by the decimal values of their texts, except two entries whose
// units differ; other values only by "==" and "!=", equal when of one kind
// and value. False when any condition fails or cannot be decided, and for a
// `when` that is not such a list.
bool explanation_case_applies(const JsonValue& when, const JsonValue& answer);
// What is wrong with the conditions of an explanation case, for a model's
// build to report; nothing when `when` is a well-formed list.
std::optional<std::string> explanation_case_fault(const JsonValue& when);
// The placeholder that starts at `rest` (the text just after a "{"); nothing
// when the text there is not one.
std::optional<Placeholder> parse_placeholder(std::string_view rest);
// The display text of one answer value: yes/no, integers as written, other
// numbers with 6 significant digits, complex {"re", "im"} as "1 - 2i", lists
// and objects item by item; nothing for null or anything holding a null.
std::optional<std::string> format_explain_value(const JsonValue& value);

}  // namespace vq
