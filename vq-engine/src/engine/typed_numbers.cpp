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

// A decimal's value as digits times a power of ten, the digits without
// leading or trailing zeros (0 for zero), and how many they are.
struct DecimalValue {
  uint64_t digits = 0;
  int64_t exp10 = 0;
  int count = 0;
};

// The value of a plain decimal text (an optional sign, digits with an
// optional point, an optional exponent) as at most 17 digits; nothing for a
// text of more digits than that, or one that is not such a decimal.
std::optional<DecimalValue> short_decimal(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  DecimalValue v;
  int64_t point_shift = 0, zeros = 0;
  bool seen_point = false, any_digit = false;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    const char c = text[i];
    if (c == '.' && !seen_point) {
      seen_point = true;
      continue;
    }
    if (!is_digit(c)) return std::nullopt;
    any_digit = true;
    if (seen_point) --point_shift;
    if (c == '0') {
      // Zeros are counted once a nonzero digit follows them.
      if (v.count > 0) ++zeros;
      continue;
    }
    for (; zeros > 0; --zeros) {
      v.digits *= 10;
      if (++v.count > 17) return std::nullopt;
    }
    v.digits = v.digits * 10 + static_cast<uint64_t>(c - '0');
    if (++v.count > 17) return std::nullopt;
  }
  if (!any_digit) return std::nullopt;
  int64_t exponent = 0;
  if (i < text.size()) {
    size_t j = i + 1;
    bool negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
    if (j == text.size()) return std::nullopt;
    for (; j < text.size(); ++j) {
      if (!is_digit(text[j]) || exponent > 100000000) return std::nullopt;
      exponent = exponent * 10 + (text[j] - '0');
    }
    if (negative) exponent = -exponent;
  }
  if (v.count == 0) return DecimalValue{};
  v.exp10 = exponent + point_shift + zeros;
  return v;
}

// Whether a plain decimal text's value is that of x's shortest decimal,
// decided on the digits; nothing where they leave it open (a text of more
// than 17 digits, which no shortest decimal has, says more than x: false).
std::optional<bool> shortest_value(std::string_view text, double x) {
  if (!std::isfinite(x)) return std::nullopt;
  const std::optional<DecimalValue> typed = short_decimal(text);
  if (!typed) return std::nullopt;
  if (x == 0.0) return typed->digits == 0;
  // Any two decimals of 15 digits or fewer read as two normal doubles, so
  // the shortest one that reads as x is then the text's own value.
  if (typed->count <= 15 && std::fabs(x) >= 2.2250738585072014e-308) return true;
  ShortestDecimal d = shortest_decimal(std::fabs(x));
  while (d.digits != 0 && d.digits % 10 == 0) {
    d.digits /= 10;
    ++d.exp10;
  }
  return typed->digits == d.digits && typed->exp10 == d.exp10;
}

// The value of `text` where it rounds to x but is not the value of x's
// shortest decimal (2.0000000000000000001 for 2.0); nothing for any other
// text, and for an x that is not finite or is 0 (a text that reads as 0,
// 1e-400, stays 0, as every check of the doubles takes it). `quotient` lets
// the text be a quotient.
std::optional<Rational> beyond_shortest(std::string_view text, double x, bool quotient) {
  if (!std::isfinite(x) || x == 0.0) return std::nullopt;
  // Most texts are a double's shortest decimal, or as short: their digits
  // say so without a rational.
  if (text.find_first_not_of("0123456789.eE+-") == std::string_view::npos) {
    if (const std::optional<bool> same = shortest_value(text, x); same && *same) return std::nullopt;
  }
  std::optional<Rational> q = typed_text_value(text, quotient);
  // A text whose value rounds to another double is not what x was read
  // from (a quotient of two rounded decimals).
  if (!q || q->to_double() != x) return std::nullopt;
  if (*q == rational_from_float_repr(x)) return std::nullopt;
  return q;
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

bool json_number_beyond_double(std::string_view text, double x) { return number_text_beyond_double(text, x, false); }

bool number_text_beyond_double(std::string_view text, double x, bool quotient) {
  return beyond_shortest(text, x, quotient).has_value();
}

void TypedNumbers::note(double x, std::string_view text, bool quotient) {
  if (std::optional<Rational> q = beyond_shortest(text, x, quotient)) keep(x, std::move(*q));
}

void TypedNumbers::note_items(const InputValue& value) {
  // Each item is noted for the double its text reads as, which is the one
  // the input's reader gives it.
  const auto note_item = [this](std::string_view item) {
    if (item.empty()) return;
    // Most items are plain decimals, read as a double straight away; any
    // other is read as the double its value rounds to.
    if (item.find_first_not_of("0123456789.eE+-") == std::string_view::npos) {
      if (const std::optional<double> x = parse_decimal_double(item)) note(*x, item);
      return;
    }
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

void TypedNumbers::note_input(std::string_view name, double x, std::string_view text, bool quotient) {
  if (!std::isfinite(x)) return;
  std::optional<Rational> q = text.empty() ? std::nullopt : beyond_shortest(text, x, quotient);
  if (q) keep(x, *q);
  if (!q) q = x == 0.0 ? std::optional<Rational>(Rational(0)) : rational_from_float_repr(x);
  if (!q) return;
  // A double kept for one number's text and given by another typed
  // otherwise (or as itself) has no one typed value.
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  for (Entry& e : entries_)
    if (e.bits == bits && e.value != *q) e.clash = true;
  inputs_.push_back(Input{std::string(name), bits, std::move(*q)});
}

std::optional<Rational> TypedNumbers::find_input(std::string_view name, double x) const {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  for (const Input& i : inputs_)
    if (i.name == name && i.bits == bits) return i.value;
  return std::nullopt;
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

std::optional<Rational> typed_input_reading(std::string_view name, double x) {
  if (current_numbers == nullptr || current_numbers->empty()) return std::nullopt;
  return current_numbers->find_input(name, x);
}

}  // namespace vq
