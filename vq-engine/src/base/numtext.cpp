#include "base/numtext.h"
#include "base/ascii.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace vq {
namespace {

// Longest shortest-form text: "-2.2250738585072014e-308" and the like.
constexpr size_t kShortestBuffer = 64;
// Digits before the point of the largest double (309), sign, point, exponent.
constexpr size_t kFixedOverhead = 330;

const char* non_finite_word(double x) {
  if (std::isnan(x)) return "nan";
  return x < 0 ? "-inf" : "inf";
}

// Splits to_chars scientific output ("-d.ddde+XX") into sign, digits and exponent.
DecimalDigits split_scientific(std::string_view s) {
  DecimalDigits d;
  size_t i = 0;
  if (i < s.size() && s[i] == '-') {
    d.negative = true;
    ++i;
  }
  d.digits.reserve(s.size());
  for (; i < s.size() && s[i] != 'e'; ++i) {
    if (s[i] != '.') d.digits.push_back(s[i]);
  }
  ++i;  // 'e'
  int exp = 0;
  std::from_chars(s.data() + i + (i < s.size() && s[i] == '+' ? 1 : 0), s.data() + s.size(), exp);
  d.exponent = exp;
  return d;
}

std::string scientific_text(double x, int precision) {
  std::string buf(static_cast<size_t>(precision) + kShortestBuffer, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::scientific, precision);
  buf.resize(static_cast<size_t>(r.ptr - buf.data()));
  return buf;
}

// Whether an out-of-range decimal literal (digits, optional point and
// fraction, optional exponent; already checked by from_chars) overflowed
// rather than underflowed. The two cases lie hundreds of decades apart
// (above 1.7e308 against below 2.5e-324), so the decimal exponent of the first
// non-zero digit decides: positive means overflow.
bool literal_overflows(std::string_view num) {
  size_t i = 0;
  const size_t int_start = i;
  while (i < num.size() && is_ascii_digit(num[i])) ++i;
  const size_t int_end = i;
  int64_t lead = 0;
  bool found = false;
  for (size_t p = int_start; p < int_end; ++p) {
    if (num[p] != '0') {
      lead = static_cast<int64_t>(int_end - p) - 1;
      found = true;
      break;
    }
  }
  if (i < num.size() && num[i] == '.') {
    ++i;
    const size_t frac_start = i;
    while (i < num.size() && is_ascii_digit(num[i])) {
      if (!found && num[i] != '0') {
        lead = -static_cast<int64_t>(i - frac_start) - 1;
        found = true;
      }
      ++i;
    }
  }
  int64_t exp = 0;
  if (i < num.size() && (num[i] == 'e' || num[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < num.size() && (num[i] == '+' || num[i] == '-')) neg = num[i++] == '-';
    // Saturate: any exponent past a trillion is already far outside the range,
    // and the text length bounds the digit offset.
    constexpr int64_t kCap = 1'000'000'000'000;
    for (; i < num.size() && is_ascii_digit(num[i]); ++i) {
      if (exp < kCap) exp = exp * 10 + (num[i] - '0');
    }
    if (neg) exp = -exp;
  }
  return lead + exp > 0;
}

}  // namespace

bool equals_ascii_lower(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

std::string double_to_shortest(double x) {
  char buf[kShortestBuffer];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

std::optional<DecimalDigits> shortest_double_digits(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  char buf[kShortestBuffer];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  return split_scientific(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

std::optional<std::string> double_to_fixed(double x, int digits_after_point) {
  if (digits_after_point < 0 || digits_after_point > kMaxDigitsAfterPoint) return std::nullopt;
  if (!std::isfinite(x)) return std::string(non_finite_word(x));
  std::string buf(static_cast<size_t>(digits_after_point) + kFixedOverhead, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, digits_after_point);
  buf.resize(static_cast<size_t>(r.ptr - buf.data()));
  return buf;
}

std::optional<std::string> double_to_scientific(double x, int significant_digits) {
  if (significant_digits < 1 || significant_digits > kMaxDigitsAfterPoint + 1) return std::nullopt;
  if (!std::isfinite(x)) return std::string(non_finite_word(x));
  return scientific_text(x, significant_digits - 1);
}

std::optional<DecimalDigits> double_significant_digits(double x, int n) {
  if (n < 1 || n > kMaxDigitsAfterPoint + 1 || !std::isfinite(x)) return std::nullopt;
  return split_scientific(scientific_text(x, n - 1));
}

std::optional<double> parse_decimal_double(std::string_view text) {
  bool negative = false;
  std::string_view rest = text;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return std::nullopt;
  const double sign = negative ? -1.0 : 1.0;
  if (!is_ascii_digit(rest.front()) && rest.front() != '.') {
    // from_chars would also take "nan(...)" and a second sign; only the bare
    // words are meant.
    if (equals_ascii_lower(rest, "inf") || equals_ascii_lower(rest, "infinity")) {
      return sign * std::numeric_limits<double>::infinity();
    }
    if (equals_ascii_lower(rest, "nan")) return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
  }
  double value = 0.0;
  const char* end = rest.data() + rest.size();
  auto r = std::from_chars(rest.data(), end, value, std::chars_format::general);
  if (r.ptr != end) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    value = literal_overflows(rest) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (r.ec != std::errc()) {
    return std::nullopt;
  }
  // Multiplying by the sign (rather than negating only non-zero values) keeps
  // "-0" and an underflowing negative literal at -0.0.
  return sign * value;
}

Int64Text parse_decimal_int64(std::string_view text) {
  Int64Text out;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return out;
  // The magnitude may reach 2**63 for a negative number only.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    if (!is_ascii_digit(text[i])) return out;
    if (overflow) continue;  // keep checking that the rest is digits
    uint64_t next = 0;
    if (__builtin_mul_overflow(magnitude, uint64_t{10}, &next) ||
        __builtin_add_overflow(next, static_cast<uint64_t>(text[i] - '0'), &next) || next > limit) {
      overflow = true;
      continue;
    }
    magnitude = next;
  }
  if (overflow) {
    out.status = IntTextStatus::Overflow;
    return out;
  }
  out.status = IntTextStatus::Ok;
  // Negate in unsigned arithmetic: -(2**63) has no positive counterpart.
  out.value = negative ? static_cast<int64_t>(uint64_t{0} - magnitude) : static_cast<int64_t>(magnitude);
  return out;
}

}  // namespace vq
