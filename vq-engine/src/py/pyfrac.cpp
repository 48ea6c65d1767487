#include "py/pyfrac.h"

#include <cmath>
#include <string>
#include <utility>

#include "base/num.h"
#include "base/numtext.h"
#include "py/text.h"

namespace vq {

namespace {

// Keeps a short text such as 1e1000000000 from building a huge power of ten.
constexpr __int128 kMaxDecimalScale = 100000;

bool all_ascii_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

PyError invalid_literal(std::string_view text) {
  return py_value_error("Invalid literal for Fraction: " + str_repr(text));
}

// An optional sign and one or more digits whose value fits 64 bits.
std::optional<int64_t> exponent_value(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || !all_ascii_digits(s)) return std::nullopt;
  // Accumulate the magnitude in 128 bits, stopping once it is past any int64.
  unsigned __int128 magnitude = 0;
  constexpr unsigned __int128 kLimit = static_cast<unsigned __int128>(1) << 63;
  for (char c : s) {
    magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    if (magnitude > kLimit) return std::nullopt;
  }
  if (!negative && magnitude == kLimit) return std::nullopt;
  __int128 value = negative ? -static_cast<__int128>(magnitude) : static_cast<__int128>(magnitude);
  return static_cast<int64_t>(value);
}

PyResultOf<Rational> read_ratio(std::string_view rest, bool negative, std::string_view original) {
  size_t slash = rest.find('/');
  std::string_view num = rest.substr(0, slash);
  std::string_view den = rest.substr(slash + 1);
  if (num.empty() || den.empty() || !all_ascii_digits(num) || !all_ascii_digits(den))
    return invalid_literal(original);
  BigInt n = *BigInt::from_decimal(num);
  BigInt d = *BigInt::from_decimal(den);
  if (d.is_zero()) return py_zero_division();
  if (negative) n = -n;
  return Rational(n, d);
}

PyResultOf<Rational> read_decimal(std::string_view rest, bool negative, std::string_view original) {
  size_t e = rest.find_first_of("eE");
  std::string_view mantissa = rest.substr(0, e);
  int64_t exponent = 0;
  if (e != std::string_view::npos) {
    auto value = exponent_value(rest.substr(e + 1));
    if (!value) return invalid_literal(original);
    exponent = *value;
  }
  size_t point = mantissa.find('.');
  std::string_view int_part = mantissa.substr(0, point);
  std::string_view frac_part = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
  if (!all_ascii_digits(int_part) || !all_ascii_digits(frac_part) || (int_part.empty() && frac_part.empty()))
    return invalid_literal(original);
  // In 128 bits: an exponent near the int64 limits minus the digit count
  // would wrap in 64.
  __int128 scale = static_cast<__int128>(exponent) - static_cast<__int128>(frac_part.size());
  if (scale < -kMaxDecimalScale || scale > kMaxDecimalScale)
    return py_unsupported("a decimal exponent beyond 100000");
  BigInt n = *BigInt::from_decimal(std::string(int_part) + std::string(frac_part));
  if (negative) n = -n;
  BigInt power = BigInt::pow(BigInt(10), static_cast<uint64_t>(scale < 0 ? -scale : scale));
  if (scale >= 0) return Rational(n * power);
  return Rational(n, power);
}

}  // namespace

PyResultOf<Rational> fraction_from_text(std::string_view text) {
  std::string_view rest = trim_unicode_space(text);
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.find('/') != std::string_view::npos) return read_ratio(rest, negative, text);
  return read_decimal(rest, negative, text);
}

std::optional<Rational> rational_from_float_repr(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  // The value of the repr's text, built from its digits rather than read
  // back from the text: a whole number below 2**53 as itself, any other as
  // its shortest digits times a power of ten.
  if (x == 0) return Rational(0);
  const double ax = std::fabs(x);
  if (ax < 0x1p53 && std::trunc(ax) == ax) return Rational(static_cast<int64_t>(x));
  const ShortestDecimal d = shortest_decimal(ax);
  Rational q;
  mpz_ptr num = mpq_numref(q.raw());
  mpz_ptr den = mpq_denref(q.raw());
  uint64_t digits = d.digits;
  if (d.exp10 >= 0) {
    mpz_ui_pow_ui(num, 10, static_cast<unsigned long>(d.exp10));
    mpz_mul_ui(num, num, digits);
  } else {
    // digits / 10^n in lowest terms without a gcd: 10^n = 2^n 5^n, so only
    // the factors 2 and 5 that the digits share with it cancel.
    unsigned long twos = static_cast<unsigned long>(-d.exp10), fives = twos;
    while (twos > 0 && digits % 2 == 0) {
      digits /= 2;
      --twos;
    }
    while (fives > 0 && digits % 5 == 0) {
      digits /= 5;
      --fives;
    }
    mpz_set_ui(num, digits);
    mpz_ui_pow_ui(den, 5, fives);
    mpz_mul_2exp(den, den, twos);
  }
  if (x < 0) mpz_neg(num, num);
  return q;
}

}  // namespace vq
