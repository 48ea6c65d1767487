#pragma once
// ASCII character tests, for the readers whose grammar takes only ASCII
// digits and letters (number text, identifiers, format specifications,
// patterns), and the words of an identifier.
#include <algorithm>
#include <string>
#include <string_view>

namespace vq {

// '0' to '9' only; the other decimal digits of Unicode are uchar_is_digit's.
constexpr bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
// 'a' to 'z' and 'A' to 'Z' only.
constexpr bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The text with each '_' made a space: a key or kind name ("heat_flux") as the
// words a message or a search shows ("heat flux").
inline std::string underscores_as_spaces(std::string_view text) {
  std::string words(text);
  std::replace(words.begin(), words.end(), '_', ' ');
  return words;
}

}  // namespace vq
