// Numbers written with the digits that tell them apart.
#include "base/told_apart.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/ascii.h"

namespace vq {

std::optional<DecimalDigits> decimal_digits(std::string_view text) {
  DecimalDigits d;
  size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    d.negative = true;
    ++i;
  }
  std::string mantissa;
  long before_point = 0;
  bool point = false;
  for (; i < text.size() && (is_ascii_digit(text[i]) || (text[i] == '.' && !point)); ++i) {
    if (text[i] == '.') {
      point = true;
      continue;
    }
    mantissa.push_back(text[i]);
    if (!point) ++before_point;
  }
  if (mantissa.empty()) return std::nullopt;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    const std::string rest(text.substr(i + 1));
    char* end = nullptr;
    exponent = std::strtol(rest.c_str(), &end, 10);
    if (rest.empty() || *end != '\0' || std::labs(exponent) > 100000) return std::nullopt;
    i = text.size();
  }
  if (i != text.size()) return std::nullopt;
  const size_t first = mantissa.find_first_not_of('0');
  if (first == std::string::npos) {
    d.digits = "0";
    return d;
  }
  const size_t last = mantissa.find_last_not_of('0');
  d.digits = mantissa.substr(first, last - first + 1);
  d.exponent = static_cast<int>(before_point - 1 - static_cast<long>(first) + exponent);
  return d;
}

namespace {

void drop_trailing_zeros(DecimalDigits& d) {
  const size_t last = d.digits.find_last_not_of('0');
  d.digits.resize(last == std::string::npos ? 1 : last + 1);
}

// How many significant digits the number holds: those of its shortest
// decimal, or those typed; 1 for a zero and a value that is no number.
int held_digits(const ShownNumber& x) {
  if (x.kind != ShownNumber::Kind::Double) return static_cast<int>(x.typed.digits.size());
  const std::optional<DecimalDigits> d = shortest_double_digits(x.value);
  return d ? static_cast<int>(d->digits.size()) : 1;
}

// Python's general format of the digits at the precision: exponent form
// below 1e-4 and from 10**precision up.
std::string general_text(const DecimalDigits& d, int precision) {
  std::string out = d.negative ? "-" : "";
  const std::string& D = d.digits;
  if (D == "0") return out + "0";
  const int n = static_cast<int>(D.size());
  const int x = d.exponent;
  if (x < -4 || x >= precision) {
    out += D.substr(0, 1);
    if (n > 1) out += "." + D.substr(1);
    const int size = std::abs(x);
    out += x < 0 ? "e-" : "e+";
    if (size < 10) out += "0";
    out += std::to_string(size);
  } else if (x >= 0) {
    if (n <= x + 1) {
      out += D + std::string(static_cast<size_t>(x + 1 - n), '0');
    } else {
      out += D.substr(0, static_cast<size_t>(x + 1)) + "." + D.substr(static_cast<size_t>(x + 1));
    }
  } else {
    out += "0." + std::string(static_cast<size_t>(-x - 1), '0') + D;
  }
  return out;
}

// The typed digits rounded to n significant digits, ties to the even digit.
DecimalDigits rounded_typed(const DecimalDigits& typed, int n) {
  if (static_cast<int>(typed.digits.size()) <= n) return typed;
  DecimalDigits d = typed;
  const size_t keep = static_cast<size_t>(n);
  const char next = d.digits[keep];
  // The typed digits end in a digit that is not 0: a 5 followed by nothing
  // is a tie.
  const bool tie = next == '5' && d.digits.size() == keep + 1;
  const bool up = next > '5' || (next == '5' && !tie) || (tie && (d.digits[keep - 1] - '0') % 2 == 1);
  d.digits.resize(keep);
  if (up) {
    size_t i = keep;
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    if (i == 0) {
      d.digits.insert(d.digits.begin(), '1');
      d.digits.pop_back();
      ++d.exponent;
    } else {
      ++d.digits[i - 1];
    }
  }
  drop_trailing_zeros(d);
  return d;
}

// The digits of the number rounded to n significant digits; a typed number
// is written with all of its own, but compared at n like the others.
DecimalDigits digits_at(const ShownNumber& x, int n, bool written) {
  if (x.kind == ShownNumber::Kind::Typed) return written ? x.typed : rounded_typed(x.typed, n);
  if (x.kind == ShownNumber::Kind::Exact) return rounded_typed(x.typed, n);
  std::optional<DecimalDigits> d =
      n >= held_digits(x) ? shortest_double_digits(x.value) : double_significant_digits(x.value, n);
  drop_trailing_zeros(*d);
  return *d;
}

std::string text_at(const ShownNumber& x, int n, bool written) {
  if (x.kind == ShownNumber::Kind::Double && !std::isfinite(x.value))
    return std::isnan(x.value) ? "nan" : x.value < 0 ? "-inf" : "inf";
  const DecimalDigits d = digits_at(x, n, written);
  return general_text(d, std::max(n, static_cast<int>(d.digits.size())));
}

}  // namespace

DecimalDigits rounded_digits(const DecimalDigits& digits, int n) { return rounded_typed(digits, std::max(n, 1)); }

int compare_digits(const DecimalDigits& a, const DecimalDigits& b) {
  const bool a_zero = a.digits == "0", b_zero = b.digits == "0";
  const int a_sign = a_zero ? 0 : a.negative ? -1 : 1, b_sign = b_zero ? 0 : b.negative ? -1 : 1;
  if (a_sign != b_sign || a_sign == 0) return a_sign < b_sign ? -1 : a_sign > b_sign ? 1 : 0;
  // Of one sign: the larger exponent, then the first digit that differs, is
  // the larger size.
  int size = a.exponent < b.exponent ? -1 : a.exponent > b.exponent ? 1 : 0;
  for (size_t i = 0; size == 0 && i < std::max(a.digits.size(), b.digits.size()); ++i) {
    const char x = i < a.digits.size() ? a.digits[i] : '0', y = i < b.digits.size() ? b.digits[i] : '0';
    size = x < y ? -1 : x > y ? 1 : 0;
  }
  return a_sign * size;
}

ShownNumber shown_double(double x) {
  ShownNumber s;
  s.value = x;
  return s;
}

std::optional<ShownNumber> shown_typed(std::string_view text) {
  std::optional<DecimalDigits> d = decimal_digits(text);
  if (!d) return std::nullopt;
  ShownNumber s;
  s.kind = ShownNumber::Kind::Typed;
  s.typed = std::move(*d);
  return s;
}

std::optional<ShownNumber> shown_exact(std::string_view text) {
  std::optional<ShownNumber> s = shown_typed(text);
  if (s) s->kind = ShownNumber::Kind::Exact;
  return s;
}

std::string shown_number_text(const ShownNumber& x, int digits) { return text_at(x, std::max(digits, 1), true); }

int digits_telling_apart(std::span<const ShownNumber> numbers, int least) {
  int n = std::max(least, 1);
  int most = n;
  for (const ShownNumber& x : numbers) most = std::max(most, held_digits(x));
  for (; n < most; ++n) {
    // Two texts alike at n where one of their numbers holds more digits may
    // still be two numbers. A typed number is compared at n digits too,
    // though it is written whole: 0.1428571 typed and 0.142857142857 are
    // both 0.142857 at six digits, whose order the typed digits would hide.
    bool apart = true;
    std::vector<std::string> texts;
    for (const ShownNumber& x : numbers) texts.push_back(text_at(x, n, false));
    for (size_t i = 0; i < numbers.size() && apart; ++i)
      for (size_t j = i + 1; j < numbers.size() && apart; ++j)
        apart = texts[i] != texts[j] || n >= std::max(held_digits(numbers[i]), held_digits(numbers[j]));
    if (apart) break;
  }
  return n;
}

std::vector<std::string> texts_told_apart(std::span<const ShownNumber> numbers, int least) {
  const int n = digits_telling_apart(numbers, least);
  std::vector<std::string> texts;
  for (const ShownNumber& x : numbers) texts.push_back(shown_number_text(x, n));
  return texts;
}

std::pair<std::string, std::string> texts_told_apart(double a, double b, int least) {
  const ShownNumber numbers[] = {shown_double(a), shown_double(b)};
  std::vector<std::string> texts = texts_told_apart(numbers, least);
  return {std::move(texts[0]), std::move(texts[1])};
}

int digits_telling_apart(double x, std::span<const double> others, int least) {
  int n = std::max(least, 1);
  for (double other : others) {
    const ShownNumber two[] = {shown_double(x), shown_double(other)};
    n = std::max(n, digits_telling_apart(two, least));
  }
  return n;
}

std::string text_told_apart(double x, std::initializer_list<double> others, int least) {
  return shown_number_text(shown_double(x), digits_telling_apart(x, std::span(others.begin(), others.size()), least));
}

}  // namespace vq
