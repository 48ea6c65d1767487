#pragma once
// Decimal text of doubles and 64-bit integers, both ways. Every conversion is
// exact: shortest round-trip digits, or a fixed count of digits rounded from
// the exact binary value with ties to the even digit. The C++ library's
// to_chars/from_chars do the digit work; this layer adds the rules that the
// engine's text forms rely on (a leading "+", overflow to infinity, underflow
// to zero, whole-text matching).
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vq {

// The largest count of digits after the point that the fixed-count
// conversions accept; significant-digit counts go one higher.
inline constexpr int kMaxDigitsAfterPoint = 65535;

// The decimal digits of a finite double: |x| = d1.d2...dn times 10**exponent.
struct DecimalDigits {
  bool negative = false;  // the sign bit (set for -0.0)
  std::string digits;     // ASCII digits; the first is not '0' unless x is zero
  int exponent = 0;       // decimal exponent of the first digit (0 for zero)
};

// The shortest round-trip digits of a positive finite x as one integer: x
// reads back from digits * 10**exp10, digits being the shortest decimal
// integer that does (the closest to x when several of that length do, ties to
// an even last digit), without trailing zeros: 0.1 gives 1 and -1, 1e16 gives
// 1 and 16. Never fails; x must be positive and finite.
struct ShortestDecimal {
  uint64_t digits = 0;
  int exp10 = 0;
};
ShortestDecimal shortest_decimal(double x);

namespace numtext_detail {
inline constexpr std::array<uint64_t, 20> kPow10 = [] {
  std::array<uint64_t, 20> p{};
  p[0] = 1;
  for (size_t j = 1; j < p.size(); ++j) p[j] = p[j - 1] * 10;
  return p;
}();
}  // namespace numtext_detail

// The number of decimal digits of v > 0. Never fails.
inline int decimal_digit_count(uint64_t v) {
  // floor(log10(2) * bit length) is the count or one less.
  const int t = (std::bit_width(v) * 1233) >> 12;
  return t + (v >= numtext_detail::kPow10[static_cast<size_t>(t)] ? 1 : 0);
}

// The shortest text that reads back as x, as std::to_chars writes it: "0.1",
// "1e+16", "5e-324", "-0", "inf", "-inf", "nan", "-nan". Never fails.
std::string double_to_shortest(double x);
// The shortest round-trip digits of x (the closest such string when several
// have that length), without trailing zeros: 1e16 gives "1" and 16, zero "0"
// and 0. Absent for NaN and the infinities.
std::optional<DecimalDigits> shortest_double_digits(double x);

// x with exactly `digits_after_point` digits after the point and no point when
// that is 0, rounded from the exact value with ties to even; "-" whenever the
// sign bit is set ("-0.00"). NaN gives "nan", infinities "inf" and "-inf".
// Absent when the count is negative or above kMaxDigitsAfterPoint.
std::optional<std::string> double_to_fixed(double x, int digits_after_point);
// x as a mantissa of `significant_digits` digits (a point after the first when
// there are more), "e", the exponent's sign and at least two exponent digits
// ("1.50e+00", "1e-07"); rounding, sign and non-finite words as
// double_to_fixed. Absent when the count is below 1 or above kMaxDigitsAfterPoint + 1.
std::optional<std::string> double_to_scientific(double x, int significant_digits);
// Exactly n significant digits of x (n from 1 to kMaxDigitsAfterPoint + 1)
// rounded with ties to even, the exponent taken after any carry (9.5 with one
// digit gives "1" and 1); zero gives n zeros and exponent 0. Absent for NaN,
// the infinities and a count out of range.
std::optional<DecimalDigits> double_significant_digits(double x, int n);

// Reads the whole text as a decimal double: an optional "+" or "-", then
// digits with an optional point and an optional exponent ("1.", ".5", "1e5"),
// or "inf", "infinity", "nan" in any letter case. Magnitudes beyond the double
// range give an infinity, those below half the smallest subnormal a zero, both
// with the sign. Absent for anything else: surrounding spaces, hexadecimal,
// "1e", ".", a second sign, "nan(...)".
std::optional<double> parse_decimal_double(std::string_view text);

// Whether the text, its ASCII capitals lowered, is exactly `word` (given in
// lower case): the number words "inf", "nan" in any letter case. Never fails.
bool equals_ascii_lower(std::string_view text, std::string_view word);

// Outcome of reading an integer text.
enum class IntTextStatus { Ok, Invalid, Overflow };
struct Int64Text {
  IntTextStatus status = IntTextStatus::Invalid;
  int64_t value = 0;  // meaningful only when status is Ok
};
// Reads the whole text as an optional "+" or "-" and one or more ASCII
// digits. Overflow when it is well-formed but outside the signed 64-bit range;
// Invalid for anything else (empty, spaces, a lone sign, other characters).
Int64Text parse_decimal_int64(std::string_view text);

}  // namespace vq
