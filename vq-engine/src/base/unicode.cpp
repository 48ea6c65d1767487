#include "base/unicode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringoptions.h>
#include <unicode/uchar.h>

namespace vq {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool is_cont(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed sequence at pos (the ranges of the Unicode
// well-formed byte sequence table), or 0 when there is none.
uint32_t sequence_length(std::string_view text, size_t pos) {
  const size_t n = text.size();
  if (pos >= n) return 0;
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return 1;
  auto at = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    return (pos + 1 < n && is_cont(at(1))) ? 2 : 0;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (pos + 2 >= n) return 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 == 0xE0) lo = 0xA0;  // overlong below U+0800
    if (b0 == 0xED) hi = 0x9F;  // surrogates
    return (at(1) >= lo && at(1) <= hi && is_cont(at(2))) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (pos + 3 >= n) return 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 == 0xF0) lo = 0x90;  // overlong below U+10000
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
    return (at(1) >= lo && at(1) <= hi && is_cont(at(2)) && is_cont(at(3))) ? 4 : 0;
  }
  return 0;
}

// Bytes taken by the character at pos when walking: an ill-formed byte
// counts as a character of its own.
size_t step(std::string_view text, size_t pos) {
  uint32_t len = sequence_length(text, pos);
  return len == 0 ? 1 : len;
}

// The number of ASCII bytes the text starts with. Each is a character of its
// own, so walks over characters begin after them.
size_t ascii_prefix(std::string_view text) {
  // Eight bytes at a time: a byte at or above 0x80 sets its top bit.
  constexpr uint64_t kHigh = 0x8080808080808080u;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & kHigh) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

bool is_scalar(char32_t cp) { return cp <= kMaxCodePoint && !(cp >= 0xD800 && cp <= 0xDFFF); }

UChar32 to_uchar(char32_t cp) { return static_cast<UChar32>(cp); }

using CaseFn = void (*)(const char*, uint32_t, icu::StringPiece, icu::ByteSink&, icu::Edits*, UErrorCode&);

std::string map_case(std::string_view text, CaseFn fn, uint32_t options) {
  std::string out;
  out.reserve(text.size());
  // ICU takes 32-bit lengths: a longer text goes in pieces cut at character
  // boundaries (only the final-sigma context can differ at a cut).
  constexpr size_t kMaxPiece = size_t{1} << 30;
  while (!text.empty()) {
    size_t len = text.size();
    if (len > kMaxPiece) {
      len = kMaxPiece;
      while (len > 0 && is_cont(static_cast<unsigned char>(text[len]))) --len;
    }
    std::string mapped;
    icu::StringByteSink<std::string> sink(&mapped);
    UErrorCode status = U_ZERO_ERROR;
    // "" names the root locale; no language-specific rules (Turkish dotless i,
    // Lithuanian dots, Greek accent removal) apply.
    fn("", options, icu::StringPiece(text.data(), static_cast<int32_t>(len)), sink, nullptr, status);
    // ICU fails here only when it cannot allocate; keep the piece unchanged
    // rather than drop or half-map it.
    out.append(U_FAILURE(status) ? std::string(text.substr(0, len)) : mapped);
    text.remove_prefix(len);
  }
  return out;
}

void to_upper(const char* loc, uint32_t opt, icu::StringPiece s, icu::ByteSink& k, icu::Edits* e, UErrorCode& st) {
  icu::CaseMap::utf8ToUpper(loc, opt, s, k, e, st);
}
void to_lower(const char* loc, uint32_t opt, icu::StringPiece s, icu::ByteSink& k, icu::Edits* e, UErrorCode& st) {
  icu::CaseMap::utf8ToLower(loc, opt, s, k, e, st);
}
void fold(const char*, uint32_t opt, icu::StringPiece s, icu::ByteSink& k, icu::Edits* e, UErrorCode& st) {
  icu::CaseMap::utf8Fold(opt, s, k, e, st);
}
void to_title(const char* loc, uint32_t opt, icu::StringPiece s, icu::ByteSink& k, icu::Edits* e, UErrorCode& st) {
  icu::CaseMap::utf8ToTitle(loc, opt, nullptr, s, k, e, st);
}

}  // namespace

namespace unicode_detail {

std::optional<Utf8Scalar> utf8_decode_sequence(std::string_view text, size_t pos) {
  uint32_t len = sequence_length(text, pos);
  if (len == 0) return std::nullopt;
  auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i])); };
  char32_t cp = 0;
  switch (len) {
    case 1: cp = b(0); break;
    case 2: cp = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F); break;
    case 3: cp = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F); break;
    default: cp = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F); break;
  }
  return Utf8Scalar{cp, len};
}

}  // namespace unicode_detail

void utf8_append(std::string& out, char32_t cp) {
  if (!is_scalar(cp)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string utf8_encode(char32_t cp) {
  std::string out;
  utf8_append(out, cp);
  return out;
}

bool utf8_valid(std::string_view text) {
  for (size_t pos = ascii_prefix(text); pos < text.size();) {
    uint32_t len = sequence_length(text, pos);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

size_t utf8_count(std::string_view text) {
  size_t count = ascii_prefix(text);
  for (size_t pos = count; pos < text.size(); pos += step(text, pos)) ++count;
  return count;
}

size_t utf8_byte_offset(std::string_view text, size_t index) {
  const size_t ascii = ascii_prefix(text.substr(0, std::min(index, text.size())));
  if (index <= ascii) return index;
  size_t pos = ascii;
  for (size_t i = ascii; i < index && pos < text.size(); ++i) pos += step(text, pos);
  return pos;
}

size_t utf8_char_index(std::string_view text, size_t offset) {
  size_t count = ascii_prefix(text.substr(0, std::min(offset, text.size())));
  for (size_t pos = count; pos < text.size() && pos < offset; pos += step(text, pos)) ++count;
  return count;
}

std::vector<char32_t> utf8_scalars(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    auto s = utf8_decode(text, pos);
    out.push_back(s ? s->cp : kReplacement);
    pos += s ? s->len : 1;
  }
  return out;
}

std::vector<std::string_view> utf8_split_chars(std::string_view text) {
  std::vector<std::string_view> out;
  for (size_t pos = 0; pos < text.size();) {
    size_t len = step(text, pos);
    out.push_back(text.substr(pos, len));
    pos += len;
  }
  return out;
}

bool all_ascii(std::string_view text) { return ascii_prefix(text) == text.size(); }


namespace unicode_detail {

bool non_ascii_white_space(char32_t cp) {
  return cp <= kMaxCodePoint && u_hasBinaryProperty(to_uchar(cp), UCHAR_WHITE_SPACE);
}

bool non_ascii_alphabetic(char32_t cp) {
  return cp <= kMaxCodePoint && u_hasBinaryProperty(to_uchar(cp), UCHAR_ALPHABETIC);
}

bool non_ascii_uppercase(char32_t cp) {
  return cp <= kMaxCodePoint && u_hasBinaryProperty(to_uchar(cp), UCHAR_UPPERCASE);
}

bool non_ascii_lowercase(char32_t cp) {
  return cp <= kMaxCodePoint && u_hasBinaryProperty(to_uchar(cp), UCHAR_LOWERCASE);
}

bool non_ascii_decimal(char32_t cp) {
  return cp <= kMaxCodePoint && u_charType(to_uchar(cp)) == U_DECIMAL_DIGIT_NUMBER;
}

bool non_ascii_digit(char32_t cp) {
  if (cp > kMaxCodePoint) return false;
  int t = u_getIntPropertyValue(to_uchar(cp), UCHAR_NUMERIC_TYPE);
  return t == U_NT_DECIMAL || t == U_NT_DIGIT;
}

bool non_ascii_numeric(char32_t cp) {
  return cp <= kMaxCodePoint && u_getIntPropertyValue(to_uchar(cp), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace unicode_detail

int uchar_decimal_value(char32_t cp) {
  if (!uchar_is_decimal(cp)) return -1;
  return u_charDigitValue(to_uchar(cp));
}

std::string_view uchar_general_category(char32_t cp) {
  if (cp > kMaxCodePoint) return "Cn";
  const char* name = u_getPropertyValueName(UCHAR_GENERAL_CATEGORY, u_charType(to_uchar(cp)), U_SHORT_PROPERTY_NAME);
  return name ? std::string_view(name) : std::string_view("Cn");
}

std::optional<char32_t> uchar_from_name(std::string_view name) {
  // ICU reads a NUL-terminated invariant-character name; anything else
  // cannot name a character.
  for (char c : name)
    if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  const std::string text(name);
  for (UCharNameChoice choice : {U_UNICODE_CHAR_NAME, U_CHAR_NAME_ALIAS}) {
    UErrorCode status = U_ZERO_ERROR;
    const UChar32 cp = u_charFromName(choice, text.c_str(), &status);
    if (U_SUCCESS(status) && cp >= 0) return static_cast<char32_t>(cp);
  }
  return std::nullopt;
}

namespace {

// Copies an ASCII text with the 26 letters from `from` on ('a' or 'A')
// flipped in case. Eight bytes at a time: adding 0x80 - from sets a byte's
// top bit from `from` on, adding 0x80 - (from + 26) from past the last letter
// on; no byte below 0x80 carries into the next. The letters' top bits, moved
// down to 0x20, flip their case.
void ascii_flip_case(std::string_view text, char* out, char from) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
  const uint64_t from_letter = kOnes * static_cast<uint64_t>(0x80 - from);
  const uint64_t past_letters = kOnes * static_cast<uint64_t>(0x80 - (from + 26));
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    const uint64_t letters = (w + from_letter) & ~(w + past_letters) & kTops;
    const uint64_t mapped = w ^ (letters >> 2);
    std::memcpy(out + i, &mapped, 8);
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool letter = static_cast<unsigned char>(c - static_cast<unsigned char>(from)) < 26;
    out[i] = static_cast<char>(c ^ (letter ? 0x20 : 0));
  }
}

// ASCII letters map one to one in the root locale, with no context rules.
std::string ascii_mapped(std::string_view text, void (*map)(std::string_view, char*)) {
  std::string out(text.size(), '\0');
  map(text, out.data());
  return out;
}

}  // namespace

void ascii_upper_into(std::string_view text, char* out) { ascii_flip_case(text, out, 'a'); }
void ascii_lower_into(std::string_view text, char* out) { ascii_flip_case(text, out, 'A'); }

std::string utf8_upper(std::string_view text) {
  if (all_ascii(text)) return ascii_mapped(text, ascii_upper_into);
  return map_case(text, to_upper, 0);
}

std::string utf8_lower(std::string_view text) {
  if (all_ascii(text)) return ascii_mapped(text, ascii_lower_into);
  return map_case(text, to_lower, 0);
}

std::string utf8_casefold(std::string_view text) { return map_case(text, fold, U_FOLD_CASE_DEFAULT); }

std::string uchar_upper_full(char32_t cp) { return map_case(utf8_encode(cp), to_upper, 0); }

std::string uchar_title_full(char32_t cp) {
  // One character as the whole "word": no word-break search, no moving the
  // title position past uncased characters, nothing after it to lower-case.
  return map_case(utf8_encode(cp), to_title,
                  U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT | U_TITLECASE_NO_LOWERCASE);
}

}  // namespace vq
