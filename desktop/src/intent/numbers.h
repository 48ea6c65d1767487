#pragma once
// Numbers in the words of a request: written in digits ("1E3", "-0.5") or in
// words ("two hundred", "half a", "three point one four"), with the unit that
// follows; positions ("the second figure", "#3", "the last one"); and the
// text a number takes in an action.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "intent/words.h"

namespace vq {

// A number read from the words.
struct NumberReading {
  std::string text;                 // as an action carries it
  std::optional<std::string> unit;  // a unit symbol
  double value = 0;
  size_t words = 0;  // the number's words and its unit's together
};

// The value of "zero" to "twenty" and of the tens to "ninety"; none for any
// other word ("a", "hundred", "twenty-one").
std::optional<double> number_word_value(std::string_view lower);
// Whether the word is "a" or "an".
bool is_article(std::string_view lower);

// The number that starts at the position, with its unit; none when the word
// there begins no number.
std::optional<NumberReading> parse_number_words(const RequestWords& words, size_t start);

// The position that the words name ("second", "#3", "figure 2", "last" as
// `last`); none when they name none, or on "last" when `last` is 0. The
// position is as read: 0 is possible.
std::optional<uint64_t> ordinal_reference(const RequestWords& words, uint64_t last);

// Six significant digits without trailing zeros ("3.14159", "123456789",
// "0.001234"), or scientific form below 0.0001 and from 1e9 ("1.23e-5",
// "6.02214e23"); zero and the non-finite values give "0". Never fails.
std::string format_number(double x);

}  // namespace vq
