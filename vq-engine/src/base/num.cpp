/*
 * Converts doubles to and from text and evaluates three numeric kernels whose rounding depends on
 * the exact order of operations. Text to be read is trimmed, stripped of its sign and underscores,
 * and only then handed to the decimal parser; text to be written is laid out from a digit string
 * and a decimal exponent. The kernels split or scale their argument by powers of two, work on the
 * reduced value and carry rounding errors in separate small terms. No state is kept between calls,
 * but the norm may overwrite its caller's values. Regrouping an expression here can change the
 * last bits of a result.
 */
#include "base/num.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/ascii.h"
#include "base/numtext.h"
#include "base/unicode.h"

namespace vq {
namespace {

uint32_t high_word(double x) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(x) >> 32); }

// Keeps the low 32 bits of x, so swapping only the exponent bits rescales a normal number by a
// power of two without rounding.
double with_high_word(double x, uint32_t hi) {
  uint64_t bits = std::bit_cast<uint64_t>(x);
  bits = (uint64_t{hi} << 32) | (bits & 0xffffffffu);
  return std::bit_cast<double>(bits);
}

}  // namespace

// Ill-formed bytes are not white space and stop the trimming.
std::string_view trim_unicode_space(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    auto s = utf8_decode(text, start);
    if (!s || !uchar_is_white_space(s->cp)) break;
    start += s->len;
  }
  size_t end = text.size();
  while (end > start) {
    // Step back to the start of the last character.
    size_t lead = end - 1;
    while (lead > start && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    auto s = utf8_decode(text, lead);
    // The length check stops at stray continuation bytes: for a space followed by 0x80, lead lands
    // on the space, which decodes to one byte and does not reach end.
    if (!s || lead + s->len != end || !uchar_is_white_space(s->cp)) break;
    end = lead;
  }
  return text.substr(start, end - start);
}

PyResultOf<std::string> format_significant(double x, uint64_t n) {
  // Checked before the cast to int below, and before NaN and infinity, so an excessive count fails
  // for those too.
  if (n > kMaxSignificantDigits) return py_value_error("Formatting argument out of range");
  if (std::isnan(x)) return std::string("nan");
  if (std::isinf(x)) return std::string(x > 0 ? "inf" : "-inf");
  std::string out;
  if (std::signbit(x)) out.push_back('-');
  if (x == 0.0) {
    out.push_back('0');
    return out;
  }
  const int p = n < 1 ? 1 : static_cast<int>(n);
  DecimalDigits d = double_significant_digits(std::fabs(x), p).value();
  const std::string& digits = d.digits;
  const int e = d.exponent;
  size_t kept = digits.find_last_not_of('0') + 1;  // the first digit is never 0
  // With p = 6, 1234567 has digits 123457 and e = 6, giving 1.23457e+06; 0.0001 has e = -4 and
  // stays plain.
  if (e < -4 || e >= p) {
    out.push_back(digits[0]);
    if (kept > 1) {
      out.push_back('.');
      out.append(digits, 1, kept - 1);
    }
    out.push_back('e');
    out.push_back(e < 0 ? '-' : '+');
    const int mag = e < 0 ? -e : e;
    if (mag < 10) out.push_back('0');
    out += std::to_string(mag);
  } else if (e < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-e - 1), '0');
    out.append(digits, 0, kept);
  } else {
    // Zeros before the point must survive the trimming: 100 has kept = 1 but int_len = 3, so three
    // digits are copied and no point follows.
    const size_t int_len = static_cast<size_t>(e) + 1;
    out.append(digits, 0, int_len);
    if (kept > int_len) {
      out.push_back('.');
      out.append(digits, int_len, kept - int_len);
    }
  }
  return out;
}

std::optional<double> parse_float_text(std::string_view text) {
  std::string_view rest = trim_unicode_space(text);
  if (rest.empty()) return std::nullopt;
  double sign = 1.0;
  if (rest.front() == '+' || rest.front() == '-') {
    if (rest.front() == '-') sign = -1.0;
    rest.remove_prefix(1);
  }
  if (equals_ascii_lower(rest, "inf") || equals_ascii_lower(rest, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  // The sign of a NaN is never shown or tested, so it is always the positive one.
  if (equals_ascii_lower(rest, "nan")) return std::numeric_limits<double>::quiet_NaN();

  std::string plain;
  plain.reserve(rest.size());
  bool any_digit = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '_') {
      // Accepts 1_000, which becomes 1000, and refuses 1__0, _1 and 1_.5.
      if (i == 0 || i + 1 == rest.size() || !is_ascii_digit(rest[i - 1]) || !is_ascii_digit(rest[i + 1])) {
        return std::nullopt;
      }
      continue;
    }
    if (is_ascii_digit(c)) {
      any_digit = true;
    } else if (c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-') {
      return std::nullopt;
    }
    plain.push_back(c);
  }
  // Also guarantees that plain is not empty before front() is called; a lone sign ends here.
  if (!any_digit) return std::nullopt;
  const char first = plain.front();
  // The one allowed sign is already gone, so a second one, as in +-1, is refused here.
  if (first == 'e' || first == 'E' || first == '+' || first == '-') return std::nullopt;
  std::optional<double> value = parse_decimal_double(plain);
  if (!value) return std::nullopt;
  // Multiplying rather than negating conditionally still gives -0.0 for the text -0.
  return sign * *value;
}

double log1p_f64(double x) {
  constexpr double ln2_hi = 6.93147180369123816490e-01;
  constexpr double ln2_lo = 1.90821492927058770002e-10;
  constexpr double two54 = 1.80143985094819840000e+16;
  constexpr double Lp1 = 6.666666666666735130e-01;
  constexpr double Lp2 = 3.999999999940941908e-01;
  constexpr double Lp3 = 2.857142874366239149e-01;
  constexpr double Lp4 = 2.222219843214978396e-01;
  constexpr double Lp5 = 1.818357216161805012e-01;
  constexpr double Lp6 = 1.531383769920937332e-01;
  constexpr double Lp7 = 1.479819860511658591e-01;

  const int32_t hx = static_cast<int32_t>(high_word(x));
  const int32_t ax = hx & 0x7fffffff;
  double f = 0.0;
  double c = 0.0;
  int32_t hu = 0;
  int k = 1;
  // The comparison is signed, so every x with the sign bit set enters this branch as well.
  if (hx < 0x3FDA827A) {  // x < 0.41422
    if (ax >= 0x3ff00000) {  // x <= -1.0, or a NaN with the sign bit
      if (x == -1.0) return -std::numeric_limits<double>::infinity();
      return std::numeric_limits<double>::quiet_NaN();
    }
    if (ax < 0x3e200000) {                     // |x| < 2**-29
      // The sum is positive for every x this small, so the second test decides: below 2**-54 the
      // square term is too small to change x.
      if (two54 + x > 0.0 && ax < 0x3c900000)  // |x| < 2**-54
        return x;
      return x - x * x * 0.5;
    }
    // Among negative doubles the signed high word grows with magnitude, so <= means closer to
    // zero.
    if (hx > 0 || hx <= static_cast<int32_t>(0xbfd2bec3)) {  // -0.2929 < x < 0.41422
      k = 0;
      f = x;
      // Any nonzero value will do; it keeps this case out of the hu == 0 shortcut below.
      hu = 1;
    }
  }
  if (hx >= 0x7ff00000) return x + x;
  if (k != 0) {
    double u;
    if (hx < 0x43400000) {
      u = 1.0 + x;
      hu = static_cast<int32_t>(high_word(u));
      k = (hu >> 20) - 1023;
      // The rounding error of 1 + x, carried into the result.
      c = (k > 0) ? 1.0 - (u - x) : x - (u - 1.0);
      // To first order ln(u + c) is ln(u) + c/u, so the correction can simply be added at the end.
      c /= u;
    } else {
      u = x;
      hu = static_cast<int32_t>(high_word(u));
      k = (hu >> 20) - 1023;
      c = 0.0;
    }
    hu &= 0x000fffff;
    // For x = 2, u = 3 has fraction bits 0x80000, so k becomes 2 and u 0.75; the result is 2 ln 2
    // + ln 0.75. For x = 1, u = 2 reduces to 1 with k = 1 and f = 0.
    if (hu < 0x6a09e) {
      u = with_high_word(u, static_cast<uint32_t>(hu) | 0x3ff00000u);  // u in [1, sqrt 2)
    } else {
      k += 1;
      u = with_high_word(u, static_cast<uint32_t>(hu) | 0x3fe00000u);  // u/2 in [sqrt 2 / 2, 1)
      hu = (0x00100000 - hu) >> 2;
    }
    f = u - 1.0;
  }
  const double hfsq = 0.5 * f * f;
  const double dk = static_cast<double>(k);
  if (hu == 0) {  // |f| < 2**-20
    if (f == 0.0) {
      if (k == 0) return 0.0;
      c += dk * ln2_lo;
      return dk * ln2_hi + c;
    }
    // Uses the series f - f**2/2 + f**3/3, enough for so small an f.
    const double R = hfsq * (1.0 - 0.66666666666666666 * f);
    if (k == 0) return f - R;
    return dk * ln2_hi - ((R - (dk * ln2_lo + c)) - f);
  }
  // With this s, ln(1 + f) equals ln((1 + s) / (1 - s)), whose series has only odd powers of s; R
  // approximates the higher terms in z.
  const double s = f / (2.0 + f);
  const double z = s * s;
  const double R = z * (Lp1 + z * (Lp2 + z * (Lp3 + z * (Lp4 + z * (Lp5 + z * (Lp6 + z * Lp7))))));
  if (k == 0) return f - (hfsq - s * (hfsq + R));
  return dk * ln2_hi - ((hfsq - (s * (hfsq + R) + (dk * ln2_lo + c))) - f);
}

std::pair<double, double> log10_extended(double x) {
  constexpr double log10_2hi = 3.01029995663611771306e-01;
  constexpr double log10_2lo = 3.69423907715893078616e-13;
  constexpr double ivln10 = 4.34294481903251816668e-01;
  if (x == 0.0) return {-std::numeric_limits<double>::infinity(), 0.0};
  if (std::isnan(x) || std::isinf(x)) return {x + x, 0.0};
  if (x < 0.0) return {std::numeric_limits<double>::quiet_NaN(), 0.0};
  // x = f * 2**e with f in [1/2, 1); frexp scales subnormals exactly, as the
  // multiplication by 2**54 would.
  int e = 0;
  const double f = std::frexp(x, &e);
  double m;
  int y;
  // True for x >= 1. For 8, m = 1 and y = 3; for 0.25, m = 0.5 and y = -1. Matching signs avoid
  // cancellation in the sums below.
  if (e - 1 >= 0) {
    m = 2.0 * f;  // [1, 2)
    y = e - 1;
  } else {
    m = f;  // [1/2, 1), so that ln m and y have the same sign
    y = e;
  }
  const double dy = static_cast<double>(y);
  // The small terms are added together first, so main absorbs them in a single rounding.
  const double low = dy * log10_2lo + ivln10 * std::log(m);
  const double main = dy * log10_2hi + low;
  return {main, low};
}

double scaled_hypot(std::span<double> values, double max, bool any_nan) {
  if (std::isinf(max)) return max;
  if (any_nan) return std::numeric_limits<double>::quiet_NaN();
  // A zero max must leave here, since h would be 0 and the Newton step would divide 0 by 0.
  if (max == 0.0 || values.size() <= 1) return max;
  int max_e = 0;
  std::frexp(max, &max_e);
  if (max_e < -1023) {
    // 2**-max_e would overflow: bring the subnormals up into the normal range first.
    constexpr double two_1022 = 0x1p1022;
    for (double& v : values) v *= two_1022;
    // Recurses only once: the scaled max is at least 2**-52, well above the limit. The values stay
    // scaled afterwards.
    return 0x1p-1022 * scaled_hypot(values, max * two_1022, any_nan);
  }
  // Exact: for max_e near 1024 this is a subnormal power of two, still exact.
  const double scale = std::ldexp(1.0, -max_e);
  // Each scaled square is below 1 as long as max is the largest value, so starting at 1 keeps csum
  // >= hi; the 1 is subtracted before the root.
  double csum = 1.0;
  double frac1 = 0.0;
  double frac2 = 0.0;
  for (double v : values) {
    const double y = v * scale;  // lossless: a power of two
    const double hi = y * y;
    // The part of the square that rounding to hi lost, obtained exactly by the fused operation.
    const double lo = std::fma(y, y, -hi);
    const double s = csum + hi;
    const double t = (csum - s) + hi;  // csum >= hi, so this is the exact rounding error
    csum = s;
    frac1 += lo;
    frac2 += t;
  }
  double h = std::sqrt(csum - 1.0 + (frac1 + frac2));
  // One Newton step on the residual of h**2, computed with the same exact pieces.
  const double hi = -h * h;
  const double lo = std::fma(-h, h, -hi);
  const double s = csum + hi;
  const double t = (csum - s) + hi;
  csum = s;
  frac1 += lo;
  frac2 += t;
  const double d = csum - 1.0 + (frac1 + frac2);
  h = h + d / (2.0 * h);
  // For 3 and 4 the scale is 1/8, the squares sum to 0.390625, h is 0.625 and the result 5.
  return h / scale;
}

}  // namespace vq
