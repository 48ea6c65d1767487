#include "engine/typed_numbers.h"

#include <bit>
#include <cmath>
#include <string>
#include <utility>

#include "base/num.h"
#include "base/numtext.h"
#include "base/unicode.h"
#include "py/pyfrac.h"

namespace vq {

namespace {

thread_local const TypedNumbers* current_numbers = nullptr;

constexpr std::string_view kMinusSign = "\xE2\x88\x92";  // U+2212

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text without white space, U+2212 as "-", and "_" dropped where it
// stands between two digits; nothing where a "_" stands anywhere else.
std::optional<std::string> plain_number_text(std::string_view given) {
  std::string text;
  text.reserve(given.size());
  for (size_t pos = 0; pos < given.size();) {
    std::optional<Utf8Scalar> s = utf8_decode(given, pos);
    if (!s) return std::nullopt;
    if (!uchar_is_white_space(s->cp)) {
      if (given.substr(pos, s->len) == kMinusSign)
        text += '-';
      else
        text.append(given.substr(pos, s->len));
    }
    pos += s->len;
  }
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '_') {
      out += text[i];
      continue;
    }
    if (i == 0 || i + 1 == text.size() || !is_digit(text[i - 1]) || !is_digit(text[i + 1])) return std::nullopt;
  }
  return out;
}

// A decimal number with an optional sign, and no "/".
std::optional<Rational> decimal_value(std::string_view text) {
  if (text.empty() || text.find('/') != std::string_view::npos) return std::nullopt;
  PyResultOf<Rational> q = fraction_from_text(text);
  if (!q.ok()) return std::nullopt;
  return std::move(q).value();
}

// How many significant digits the mantissa of a number text has: its digits
// from the first nonzero one, before any exponent.
size_t significant_digits(std::string_view text) {
  size_t n = 0;
  bool started = false;
  for (char c : text) {
    if (c == 'e' || c == 'E') break;
    if (!is_digit(c)) continue;
    started = started || c != '0';
    if (started) ++n;
  }
  return n;
}

// Whether a text of no more digits than a double keeps for every decimal
// (15) reads as a double whose shortest decimal has the text's value: any
// two such decimals round to different normal doubles, so the shortest one
// reading back as the double is the text's own. Subnormals keep fewer.
bool within_double_digits(std::string_view text, double x) {
  return text.find('/') == std::string_view::npos && significant_digits(text) <= 15 &&
         (x == 0.0 || std::fabs(x) >= 2.2250738585072014e-308);
}

bool list_separator(char32_t cp) {
  return cp == ',' || cp == ';' || cp == '[' || cp == ']' || uchar_is_white_space(cp);
}

}  // namespace

std::optional<Rational> typed_text_value(std::string_view text, bool quotient) {
  const std::optional<std::string> plain = plain_number_text(text);
  if (!plain) return std::nullopt;
  const size_t slash = plain->find('/');
  if (slash == std::string::npos) return decimal_value(*plain);
  if (!quotient) return std::nullopt;
  const std::optional<Rational> num = decimal_value(std::string_view(*plain).substr(0, slash));
  const std::optional<Rational> den = decimal_value(std::string_view(*plain).substr(slash + 1));
  if (!num || !den || den->is_zero()) return std::nullopt;
  return *num / *den;
}

bool json_number_beyond_double(std::string_view text) {
  const std::optional<double> x = parse_decimal_double(text);
  if (!x || !std::isfinite(*x) || within_double_digits(text, *x)) return false;
  const std::optional<Rational> q = typed_text_value(text);
  if (!q) return false;
  return *q != rational_from_float_repr(*x);
}

void TypedNumbers::note(double x, std::string_view text, bool quotient) {
  if (!std::isfinite(x) || within_double_digits(text, x)) return;
  std::optional<Rational> q = typed_text_value(text, quotient);
  // A text whose value rounds to another double is not what x was read
  // from (a quotient of two rounded decimals).
  if (!q || q->to_double() != x) return;
  if (*q == rational_from_float_repr(x)) return;
  keep(x, std::move(*q));
}

void TypedNumbers::note_items(const InputValue& value) {
  // Each item is noted for the double its text reads as, which is the one
  // the input's reader gives it.
  const auto note_item = [this](std::string_view item) {
    if (item.empty()) return;
    if (const std::optional<Rational> q = typed_text_value(item)) note(q->to_double(), item);
  };
  const auto note_text = [&](std::string_view text) {
    size_t start = 0;
    for (size_t pos = 0; pos < text.size();) {
      std::optional<Utf8Scalar> s = utf8_decode(text, pos);
      const size_t len = s ? s->len : 1;
      if (s && list_separator(s->cp)) {
        note_item(text.substr(start, pos - start));
        start = pos + len;
      }
      pos += len;
    }
    note_item(text.substr(start));
  };
  const auto note_json = [&](const auto& self, const JsonValue& j) -> void {
    if (j.kind() == JsonKind::Number) {
      note_item(j.number_text());
    } else if (j.kind() == JsonKind::String) {
      note_text(j.as_string());
    } else if (j.kind() == JsonKind::Array) {
      for (const JsonValue& e : j.items()) self(self, e);
    }
  };
  if (input_tag(value) == InputTag::Text) note_text(std::get<std::string>(value));
  if (input_tag(value) == InputTag::Json) note_json(note_json, std::get<JsonValue>(value));
}

void TypedNumbers::keep(double x, Rational q) {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  for (Entry& e : entries_) {
    if (e.bits != bits) continue;
    e.clash = e.clash || e.value != q;
    return;
  }
  entries_.push_back(Entry{bits, std::move(q), false});
}

std::optional<Rational> TypedNumbers::find(double x) const {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  for (const Entry& e : entries_) {
    if (e.bits != bits) continue;
    if (e.clash) return std::nullopt;
    return e.value;
  }
  return std::nullopt;
}

TypedNumbersScope::TypedNumbersScope(const TypedNumbers& numbers) : saved_(current_numbers) {
  current_numbers = &numbers;
}

TypedNumbersScope::~TypedNumbersScope() { current_numbers = saved_; }

std::optional<Rational> typed_reading(double x) {
  if (current_numbers == nullptr || current_numbers->empty()) return std::nullopt;
  return current_numbers->find(x);
}

}  // namespace vq
