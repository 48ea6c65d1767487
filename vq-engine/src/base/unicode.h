#pragma once
// UTF-8 walking and Unicode character data. Text everywhere in the engine is
// UTF-8; positions that users see count scalar values, so the helpers here
// convert between those counts and byte offsets. Character properties and case
// mappings come from ICU, which stays inside unicode.cpp.
//
// Ill-formed input never reads out of bounds: every helper that walks a text
// treats each byte that does not start a well-formed sequence as one
// character, U+FFFD.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

// One decoded scalar value and the number of bytes (1 to 4) it took.
struct Utf8Scalar {
  char32_t cp = 0;
  uint32_t len = 0;
};

namespace unicode_detail {
// The out-of-line halves of the inline helpers below, for what is not ASCII;
// call those helpers instead.
std::optional<Utf8Scalar> utf8_decode_sequence(std::string_view text, size_t pos);
bool non_ascii_white_space(char32_t cp);
bool non_ascii_alphabetic(char32_t cp);
bool non_ascii_uppercase(char32_t cp);
bool non_ascii_lowercase(char32_t cp);
bool non_ascii_decimal(char32_t cp);
bool non_ascii_digit(char32_t cp);
bool non_ascii_numeric(char32_t cp);
}  // namespace unicode_detail

// The scalar starting at byte `pos`; absent when pos is at or past the end or
// the bytes there are not well-formed UTF-8 (overlong forms, surrogates,
// values above U+10FFFF, stray continuation bytes, cut-off sequences). Most
// text is ASCII: a byte under 0x80 is read inline.
inline std::optional<Utf8Scalar> utf8_decode(std::string_view text, size_t pos) {
  if (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) [[likely]]
    return Utf8Scalar{static_cast<unsigned char>(text[pos]), 1};
  return unicode_detail::utf8_decode_sequence(text, pos);
}
// Appends the UTF-8 bytes of cp; a surrogate or a value above U+10FFFF appends U+FFFD.
void utf8_append(std::string& out, char32_t cp);
// The UTF-8 bytes of cp, as utf8_append writes them.
std::string utf8_encode(char32_t cp);
// Whether the whole text is well-formed UTF-8 (the empty text is).
bool utf8_valid(std::string_view text);
// The number of scalar values of the text.
size_t utf8_count(std::string_view text);
// The byte offset where character `index` starts; text.size() when index is
// the count or beyond.
size_t utf8_byte_offset(std::string_view text, size_t index);
// The number of characters that start before byte `offset` (the character
// index of the one starting there); the count when offset is at or past the end.
size_t utf8_char_index(std::string_view text, size_t offset);
// The scalar values of the text, in order.
std::vector<char32_t> utf8_scalars(std::string_view text);
// The text cut into one piece per scalar value (views into `text`).
std::vector<std::string_view> utf8_split_chars(std::string_view text);

// The properties of ASCII characters as bits of a table, for loops that test
// every character of a text: exactly the answers of the uchar_is_* tests
// below for code points under 0x80.
namespace ascii_class {
inline constexpr uint8_t kSpace = 1, kAlpha = 2, kUpper = 4, kLower = 8, kDigit = 16;
inline constexpr std::array<uint8_t, 128> kTable = [] {
  std::array<uint8_t, 128> t{};
  for (int c = 0; c < 128; ++c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) t[c] |= kSpace;
    if (c >= 'A' && c <= 'Z') t[c] |= kAlpha | kUpper;
    if (c >= 'a' && c <= 'z') t[c] |= kAlpha | kLower;
    if (c >= '0' && c <= '9') t[c] |= kDigit;
  }
  return t;
}();
// Whether the ASCII code point cp (below 0x80) has the property `bit`.
inline bool has(char32_t cp, uint8_t bit) { return (kTable[cp] & bit) != 0; }
}  // namespace ascii_class
// Whether every byte of the text is ASCII (the empty text is).
bool all_ascii(std::string_view text);

// Binary properties of a code point (false for values that are not code
// points). ASCII is answered inline from the table, the rest by ICU.
inline bool uchar_is_white_space(char32_t cp) {  // White_Space
  return cp < 0x80 ? ascii_class::has(cp, ascii_class::kSpace) : unicode_detail::non_ascii_white_space(cp);
}
inline bool uchar_is_alphabetic(char32_t cp) {  // Alphabetic
  return cp < 0x80 ? ascii_class::has(cp, ascii_class::kAlpha) : unicode_detail::non_ascii_alphabetic(cp);
}
inline bool uchar_is_uppercase(char32_t cp) {  // Uppercase (derived; U+01C5 is neither)
  return cp < 0x80 ? ascii_class::has(cp, ascii_class::kUpper) : unicode_detail::non_ascii_uppercase(cp);
}
inline bool uchar_is_lowercase(char32_t cp) {  // Lowercase (derived)
  return cp < 0x80 ? ascii_class::has(cp, ascii_class::kLower) : unicode_detail::non_ascii_lowercase(cp);
}
// Numeric classes, each wider than the one before.
inline bool uchar_is_decimal(char32_t cp) {  // general category Nd
  return cp < 0x80 ? ascii_class::has(cp, ascii_class::kDigit) : unicode_detail::non_ascii_decimal(cp);
}
inline bool uchar_is_digit(char32_t cp) {  // Numeric_Type Decimal or Digit
  return cp < 0x80 ? ascii_class::has(cp, ascii_class::kDigit) : unicode_detail::non_ascii_digit(cp);
}
inline bool uchar_is_numeric(char32_t cp) {  // any Numeric_Type
  return cp < 0x80 ? ascii_class::has(cp, ascii_class::kDigit) : unicode_detail::non_ascii_numeric(cp);
}
// The digit value 0 to 9 of a decimal (Nd) character; -1 for any other.
int uchar_decimal_value(char32_t cp);
// The two-letter general category ("Lu", "Nd", "Zs"; "Cn" when unassigned).
std::string_view uchar_general_category(char32_t cp);
// The character of a Unicode name or name alias, matched without regard to
// case ("LATIN SMALL LETTER E WITH ACUTE"); nothing for an unknown name.
std::optional<char32_t> uchar_from_name(std::string_view name);

// Full case mappings of whole texts in the root locale; a character may map to
// several ("ß" upper-cases to "SS"). Lower-casing applies the final-sigma rule.
// Ill-formed bytes are copied unchanged. Never fails.
std::string utf8_upper(std::string_view text);
std::string utf8_lower(std::string_view text);
std::string utf8_casefold(std::string_view text);
// An ASCII text (all_ascii) with its letters made upper or lower case,
// written to the text.size() bytes at `out`: the ASCII part of utf8_upper and
// utf8_lower, for callers that write the result in place.
void ascii_upper_into(std::string_view text, char* out);
void ascii_lower_into(std::string_view text, char* out);
// Full mappings of one character, as UTF-8 (the character itself when it has none).
std::string uchar_upper_full(char32_t cp);
std::string uchar_title_full(char32_t cp);

}  // namespace vq
