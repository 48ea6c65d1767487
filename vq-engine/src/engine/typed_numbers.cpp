#include "engine/typed_numbers.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <string>
#include <utility>

#include "base/num.h"
#include "base/numtext.h"
#include "base/unicode.h"
#include "py/jsonval.h"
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

namespace {

// Whether a plain decimal text (an optional sign, digits with an optional
// point, an optional exponent) has more significant digits than the 17 of
// any double's shortest decimal, the zeros around them left out: its value
// is then no double's shortest decimal, as the digits tell without a
// rational.
bool longer_than_shortest(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  int count = 0, zeros = 0;
  bool seen_point = false;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    const char c = text[i];
    if (c == '.' && !seen_point) {
      seen_point = true;
      continue;
    }
    if (!is_digit(c)) return false;
    if (c == '0') {
      if (count > 0) ++zeros;
      continue;
    }
    count += zeros + 1;
    zeros = 0;
  }
  if (i < text.size()) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j == text.size()) return false;
    for (; j < text.size(); ++j)
      if (!is_digit(text[j])) return false;
  }
  return count > 17;
}

}  // namespace

bool number_text_beyond_double(std::string_view text, double x, bool quotient) {
  if (!std::isfinite(x) || x == 0.0) return false;
  const bool plain = text.find_first_not_of("0123456789.eE+-") == std::string_view::npos;
  if (plain) {
    if (const std::optional<bool> same = shortest_value(text, x); same && *same) return false;
    if (longer_than_shortest(text)) {
      const std::optional<double> read = parse_decimal_double(text);
      return read && *read == x;
    }
  }
  return beyond_shortest(text, x, quotient).has_value();
}

namespace {

// A table's marks are its serial in the high bits and an entry's index, from
// 1, in the low ones: a typed input's below kDigitsFlag, an output's digits
// with it.
constexpr int kIndexBits = 12;
constexpr uint32_t kDigitsFlag = uint32_t{1} << (kIndexBits - 1);
constexpr uint32_t kEntryMask = kDigitsFlag - 1;

uint32_t next_serial() {
  static std::atomic<uint32_t> serial{0};
  return (serial.fetch_add(1, std::memory_order_relaxed) + 1) & (~uint32_t{0} >> kIndexBits);
}

}  // namespace

TypedNumbers::TypedNumbers() : serial_(next_serial()) {}

void TypedNumbers::note(std::string_view name, size_t position, double x, std::string_view text, bool quotient) {
  std::optional<Rational> q = beyond_shortest(text, x, quotient);
  if (!q || entry(name, position, x) != nullptr) return;
  entries_.push_back(Entry{std::string(name), position, std::bit_cast<uint64_t>(x), std::move(*q)});
}

const TypedNumbers::Entry* TypedNumbers::entry(std::string_view name, size_t position, double x) const {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  for (const Entry& e : entries_)
    if (e.position == position && e.bits == bits && e.name == name) return &e;
  return nullptr;
}

std::optional<Rational> TypedNumbers::find(std::string_view name, size_t position, double x) const {
  if (const Entry* e = entry(name, position, x)) return e->value;
  return std::nullopt;
}

uint32_t TypedNumbers::place_of(std::string_view name, size_t position, double x) const {
  const Entry* e = entry(name, position, x);
  if (e == nullptr) return 0;
  const size_t index = static_cast<size_t>(e - entries_.data()) + 1;
  // Past the marks a table has room for, a number reads as its double.
  if (index > kEntryMask) return 0;
  return serial_ << kIndexBits | static_cast<uint32_t>(index);
}

std::optional<Rational> TypedNumbers::find_place(uint32_t place, double x) const {
  if (place == 0 || place >> kIndexBits != serial_ || (place & kDigitsFlag) != 0) return std::nullopt;
  const size_t index = place & kEntryMask;
  if (index == 0 || index > entries_.size()) return std::nullopt;
  const Entry& e = entries_[index - 1];
  if (e.bits != std::bit_cast<uint64_t>(x)) return std::nullopt;
  return e.value;
}

uint32_t TypedNumbers::keep_digits(double x, std::string digits) const {
  const size_t index = digits_.size() + 1;
  if (index > kEntryMask) return 0;
  digits_.push_back(Digits{std::bit_cast<uint64_t>(x), std::move(digits)});
  return serial_ << kIndexBits | kDigitsFlag | static_cast<uint32_t>(index);
}

std::optional<std::string> TypedNumbers::find_digits(uint32_t place, double x) const {
  if (place == 0 || place >> kIndexBits != serial_ || (place & kDigitsFlag) == 0) return std::nullopt;
  const size_t index = place & kEntryMask;
  if (index == 0 || index > digits_.size()) return std::nullopt;
  const Digits& d = digits_[index - 1];
  if (d.bits != std::bit_cast<uint64_t>(x)) return std::nullopt;
  return d.text;
}

TypedNumbersScope::TypedNumbersScope(const TypedNumbers& numbers) : saved_(current_numbers) {
  current_numbers = &numbers;
}

TypedNumbersScope::~TypedNumbersScope() { current_numbers = saved_; }

PyValue given_input_value(std::string_view name, const CoercedInput& input) {
  PyValue value = value_from_input(input);
  if (current_numbers == nullptr || current_numbers->empty()) return value;
  const TypedNumbers& typed = *current_numbers;
  const auto mark = [&](PyValue& item, size_t position) {
    if (item.is(PyKind::Float)) item.set_given_place(typed.place_of(name, position, item.as_float()));
  };
  if (value.is(PyKind::Float)) {
    mark(value, 0);
    return value;
  }
  if (!value.is(PyKind::List) || coerced_tag(input) == CoercedTag::Edges) return value;
  // A vector's items, or a matrix's row by row.
  size_t position = 0;
  for (PyValue& item : value.list().items) {
    if (item.is(PyKind::List)) {
      for (PyValue& x : item.list().items) mark(x, position++);
    } else {
      mark(item, position++);
    }
  }
  return value;
}

std::optional<Rational> typed_reading(const PyValue& x) {
  if (!x.is(PyKind::Float) || x.given_place() == 0 || current_numbers == nullptr) return std::nullopt;
  return current_numbers->find_place(x.given_place(), x.as_float());
}

PyValue float_with_digits(double x, std::string digits) {
  PyValue value = make_float(x);
  if (current_numbers == nullptr || !json_number_beyond_double(digits, x)) return value;
  value.set_given_place(current_numbers->keep_digits(x, std::move(digits)));
  return value;
}

std::optional<std::string> carried_digits(const PyValue& x) {
  if (!x.is(PyKind::Float) || x.given_place() == 0 || current_numbers == nullptr) return std::nullopt;
  return current_numbers->find_digits(x.given_place(), x.as_float());
}

}  // namespace vq
