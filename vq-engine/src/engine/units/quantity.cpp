// Unit texts as users write them (superscripts, middle dots, "**") cut into
// the tokens of the expression reader, and given quantities split into their
// number and unit.
#include <fmt/format.h>

#include "base/num.h"
#include "base/ascii.h"
#include "base/numtext.h"
#include "base/unicode.h"
#include "engine/units.h"

namespace vq {
namespace {

// A unit text longer than this is refused before it is cut into tokens; no
// real unit comes near it, and it bounds the nesting of parentheses.
constexpr size_t kMaxUnitChars = 60;

// Letters of unit names: ASCII letters, the degree sign, the micro sign, Greek
// small mu and Greek capital omega.
bool is_name_char(char32_t c) {
  return is_ascii_letter(c) || c == U'\u00B0' || c == U'\u00B5' || c == U'\u03BC' || c == U'\u03A9';
}

// Whether c, right after a "1", makes the one part of a number or a name
// ("10", "1.5", "1m", "1_") rather than the unit "1" of "1/s".
bool continues_one(char32_t c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || (c >= 0xAA && uchar_is_alphabetic(c)) ||
         (c >= 0xB2 && uchar_is_numeric(c)) || c == '.' || c == '_';
}

// The end of an exponent token starting with the "^" at cps[i]; absent when
// the exponent does not complete. Forms: ^-?D+(.D+)? and
// ^( ws -?D+ [ws / ws D+] ws ).
std::optional<size_t> exponent_end(const std::vector<char32_t>& cps, size_t i) {
  size_t n = cps.size();
  size_t j = i + 1;
  auto digits = [&](size_t& k) {
    size_t start = k;
    while (k < n && is_ascii_digit(cps[k])) ++k;
    return k > start;
  };
  auto spaces = [&](size_t& k) {
    while (k < n && uchar_is_white_space(cps[k])) ++k;
  };
  if (j < n && cps[j] == '(') {
    ++j;
    spaces(j);
    if (j < n && cps[j] == '-') ++j;
    if (!digits(j)) return std::nullopt;
    spaces(j);
    if (j < n && cps[j] == '/') {
      ++j;
      spaces(j);
      if (!digits(j)) return std::nullopt;
      spaces(j);
    }
    if (j < n && cps[j] == ')') return j + 1;
    return std::nullopt;
  }
  if (j < n && cps[j] == '-') ++j;
  if (!digits(j)) return std::nullopt;
  if (j + 1 < n && cps[j] == '.' && is_ascii_digit(cps[j + 1])) {
    ++j;
    digits(j);
  }
  return j;
}

std::string text_of(const std::vector<char32_t>& cps, size_t from, size_t to) {
  std::string out;
  for (size_t k = from; k < to; ++k) utf8_append(out, cps[k]);
  return out;
}

// The tokens of a normalised unit text; absent when some character belongs
// to no token.
std::optional<std::vector<std::string>> unit_tokens(std::string_view text) {
  std::vector<char32_t> cps = utf8_scalars(text);
  std::vector<std::string> tokens;
  size_t n = cps.size();
  size_t i = 0;
  while (i < n) {
    char32_t c = cps[i];
    if (uchar_is_white_space(c)) {
      ++i;
    } else if (c == '(' || c == ')' || c == '*' || c == '/' || c == '%') {
      tokens.push_back(text_of(cps, i, i + 1));
      ++i;
    } else if (is_name_char(c)) {
      size_t j = i;
      while (j < n && is_name_char(cps[j])) ++j;
      tokens.push_back(text_of(cps, i, j));
      i = j;
    } else if (c == '1') {
      if (i + 1 < n && continues_one(cps[i + 1])) return std::nullopt;
      tokens.emplace_back("1");
      ++i;
    } else if (c == '^') {
      auto end = exponent_end(cps, i);
      if (!end) return std::nullopt;
      tokens.push_back(text_of(cps, i, *end));
      i = *end;
    } else {
      return std::nullopt;
    }
  }
  return tokens;
}

std::string replace_double_star(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      out.push_back('^');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::string normalize_unit_text(char32_t c) {
  switch (c) {
    case U'\u00B2':
      return "^2";
    case U'\u00B3':
      return "^3";
    case U'\u00B7':
    case U'\u22C5':
      return "*";
    case U'\u2212':
      return "-";
    default:
      return utf8_encode(c);
  }
}

UnitResult read_unit(std::string_view text) {
  std::string normalized;
  for (size_t pos = 0; pos < text.size();) {
    auto s = utf8_decode(text, pos);
    if (!s) {
      // An ill-formed byte stays as it is; it belongs to no token.
      normalized.push_back(text[pos]);
      ++pos;
      continue;
    }
    normalized += normalize_unit_text(s->cp);
    pos += s->len;
  }
  std::string replaced = replace_double_star(normalized);
  std::string_view trimmed = trim_unicode_space(replaced);
  if (trimmed.empty() || utf8_count(trimmed) > kMaxUnitChars) return std::string("empty or oversized unit");

  auto tokens = unit_tokens(trimmed);
  if (!tokens) return fmt::format("not a unit: {}", text);
  auto read = VQ_TRY(parse_unit_tokens(*tokens, text));
  if (read.used < tokens->size()) return fmt::format("not a unit: {}", text);
  return read.unit;
}

std::optional<Quantity> split_quantity(const InputValue& value, std::string_view default_unit) {
  switch (input_tag(value)) {
    case InputTag::Int:
      return Quantity{static_cast<double>(std::get<int64_t>(value)), std::string(default_unit)};
    case InputTag::Float:
      return Quantity{std::get<double>(value), std::string(default_unit)};
    case InputTag::Json:
      return std::nullopt;
    case InputTag::Text:
      break;
  }
  const std::string& text = std::get<std::string>(value);
  size_t start = 0;
  while (start < text.size()) {
    auto s = utf8_decode(text, start);
    if (!s || !uchar_is_white_space(s->cp)) break;
    start += s->len;
  }
  if (start == text.size()) return std::nullopt;

  size_t i = start;
  size_t n = text.size();
  if (text[i] == '+' || text[i] == '-') ++i;
  size_t int_start = i;
  while (i < n && is_ascii_digit(text[i])) ++i;
  if (i == int_start) {
    if (!(i + 1 < n && text[i] == '.' && is_ascii_digit(text[i + 1]))) return std::nullopt;
    ++i;
    while (i < n && is_ascii_digit(text[i])) ++i;
  } else if (i < n && text[i] == '.') {
    ++i;
    while (i < n && is_ascii_digit(text[i])) ++i;
  }
  // An incomplete exponent ("3e", "3e+") is no exponent: the "e" is the unit.
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && is_ascii_digit(text[j])) {
      while (j < n && is_ascii_digit(text[j])) ++j;
      i = j;
    }
  }
  auto number = parse_decimal_double(std::string_view(text).substr(start, i - start));
  if (!number) return std::nullopt;
  std::string_view unit = trim_unicode_space(std::string_view(text).substr(i));
  return Quantity{*number, std::string(unit.empty() ? default_unit : unit)};
}

double to_base_units(double number, const UnitValue& unit, bool difference) {
  double scaled = number * unit.scale;
  return difference ? scaled : scaled + unit.offset;
}

}  // namespace vq
