#include "base/numtext.h"
#include "base/ascii.h"

#include <algorithm>
#include <array>
#include <bit>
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

// Texts of up to this many bytes are written on the stack and copied out at
// their length, so that a short result costs no allocation.
constexpr size_t kStackText = 512;

// to_chars of x in `format` with `precision` into a buffer of `room` bytes.
std::string precise_text(double x, std::chars_format format, int precision, size_t room) {
  if (room <= kStackText) {
    char buf[kStackText];
    const auto r = std::to_chars(buf, buf + room, x, format, precision);
    return std::string(buf, r.ptr);
  }
  std::string buf(room, '\0');
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, format, precision);
  buf.resize(static_cast<size_t>(r.ptr - buf.data()));
  return buf;
}

std::string scientific_text(double x, int precision) {
  return precise_text(x, std::chars_format::scientific, precision, static_cast<size_t>(precision) + kShortestBuffer);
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

using numtext_detail::kPow10;

// Shortest round-trip digits of a double: x = digits * 10**exp10, where
// digits is the shortest decimal integer whose value reads back as x (the
// closest to x when several of that length do, ties to an even last digit),
// without trailing zeros.
//
// Decimals of up to 15 digits or so are found first by double arithmetic
// that is provably exact enough (fractions from 2**-40 to 2**53 and whole
// numbers from 2**53 to 2**123), then an exact integer search covers the
// rest of the doubles a program mostly prints (fractions from 2**-40 to
// 2**53, whole numbers from 2**53 to 2**63), in a few nanoseconds and without
// a general algorithm's tables. Everything else goes to std::to_chars, which
// gives the same digits (the tests check the paths against each other on
// random doubles).
//
// The rounding interval of x = M * 2**q (M the 53-bit significand) reaches
// halfway to each neighbouring double; the lower neighbour is only a quarter
// unit away when M = 2**52 (x a power of two). A decimal inside reads back as
// x; one on the boundary too when M is even (ties go to the even significand).
// Scaled by 10**K so that x * 10**K has 17 digits before the point (or is
// whole), the interval holds a range of integers [c_lo, c_hi]; a decimal of K - j
// digits after the point reads back exactly when that range holds a multiple
// of 10**j. The leading digit's position is the same for every such decimal
// (the interval is far too narrow to hold both 10**p and a decimal with fewer
// digits below it, unless 10**p itself), so the largest such j gives the
// shortest digits, and among its multiples the one nearest x * 10**K.
using u128 = unsigned __int128;

// Fractions need K <= 16 - floor(log10 x), at most 29 from 2**-40 on, and
// the interval's bounds times 5**29 stay below 2**123.
constexpr int kMaxFractionScale = 29;
constexpr int kMinFractionExponent = -92;  // x = M * 2**q >= 2**-40

constexpr std::array<u128, kMaxFractionScale + 1> kPow5 = [] {
  std::array<u128, kMaxFractionScale + 1> p{};
  p[0] = 1;
  for (size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 5;
  return p;
}();


// floor(e * log10(2)) for |e| < 1650.
constexpr int floor_log10_pow2(int e) { return (e * 78913) >> 18; }

// v / 10**j with a constant divisor in each case, which the compiler turns
// into a multiplication.
[[gnu::always_inline]] inline uint64_t div_pow10(uint64_t v, int j) {
  switch (j) {
    case 0: return v;
    case 1: return v / kPow10[1];
    case 2: return v / kPow10[2];
    case 3: return v / kPow10[3];
    case 4: return v / kPow10[4];
    case 5: return v / kPow10[5];
    case 6: return v / kPow10[6];
    case 7: return v / kPow10[7];
    case 8: return v / kPow10[8];
    case 9: return v / kPow10[9];
    case 10: return v / kPow10[10];
    case 11: return v / kPow10[11];
    case 12: return v / kPow10[12];
    case 13: return v / kPow10[13];
    case 14: return v / kPow10[14];
    case 15: return v / kPow10[15];
    case 16: return v / kPow10[16];
    case 17: return v / kPow10[17];
    default: return v / kPow10[18];
  }
}

// The scaled interval: the integers [lo, hi] that read back as x, and x
// itself as whole + frac where frac (in [0, 1)) is known by how it compares
// with 0 and with 1/2.
struct ScaledInterval {
  uint64_t lo, hi;  // lo <= whole + frac <= hi, hi < 10**19
  uint64_t whole;
  bool frac_zero;
  int frac_vs_half;  // -1, 0, 1
};

// The multiple of the largest power 10**j (j <= j_max, the range holding one
// of 10**0 at least) in the range, nearest x and ties to even: digits c with
// x's decimal c * 10**j.
ShortestDecimal shortest_multiple(const ScaledInterval& v, int j_max) {
  auto holds = [&](int j) { return div_pow10(v.hi, j) * kPow10[j] >= v.lo; };
  // Among 10**j consecutive integers one is a multiple of 10**j: start from
  // the largest such j. The digits of a computed value (17 or so) end there
  // or one place on; a short decimal's are found from the top.
  const uint64_t count = v.hi - v.lo + 1;
  int j = 0;
  while (j < j_max && kPow10[j + 1] <= count) ++j;
  if (j < j_max && holds(j + 1)) {
    ++j;
    if (j < j_max && holds(j + 1)) {
      int lo = j + 1, hi = j_max;  // holds(lo) is known
      if (holds(hi)) {
        lo = hi;
      } else if (holds(--hi)) {
        lo = hi;
      }
      while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (holds(mid)) {
          lo = mid;
        } else {
          hi = mid - 1;
        }
      }
      j = lo;
    }
  }
  const uint64_t p = kPow10[j];
  uint64_t c = div_pow10(v.whole, j);
  const uint64_t r = v.whole - c * p;
  // Round up when r + frac passes p / 2; r + frac below p / 2 whenever 2r < p,
  // as p is even (or 1, where r = 0).
  bool up;
  if (j == 0) {
    up = v.frac_vs_half > 0 || (v.frac_vs_half == 0 && (c & 1) != 0);
  } else if (2 * r != p) {
    up = 2 * r > p;
  } else {
    up = !v.frac_zero || (c & 1) != 0;
  }
  if (up) ++c;
  // Only the multiples inside read back as x.
  const uint64_t c_max = div_pow10(v.hi, j);
  const uint64_t c_min = div_pow10(v.lo + p - 1, j);
  return {std::clamp(c, c_min, c_max), j};
}

// A non-integer x = m2 * 2**q with q in [-92, -1], scaled by 10**K: the
// interval is (lo, hi) * 5**K / 2**t in units of 2**(q - 2), t = s + 2 - K,
// s = -q; K <= s keeps t >= 2 (x * 10**s is an integer).
ShortestDecimal shortest_fraction(uint64_t m2, int q, bool lower_closer, int k_min) {
  const int s = -q;
  const bool inclusive = (m2 & 1) == 0;
  const uint64_t mid = 4 * m2;
  const uint64_t lo = mid - (lower_closer ? 1 : 2);
  const uint64_t hi = mid + 2;
  // 17 significant digits always read back, so with x's leading digit at
  // 10**lead, lead >= floor(log10(2**e2)), K = 16 - lead digits after the
  // point suffice.
  const int e2 = q + 52;  // 2**e2 <= x < 2**(e2 + 1)
  const int k = std::min({s, kMaxFractionScale, 16 - floor_log10_pow2(e2)});
  const int t = s + 2 - k;
  const u128 mask = (u128{1} << t) - 1;
  const u128 a = static_cast<u128>(lo) * kPow5[k];
  const u128 b = static_cast<u128>(hi) * kPow5[k];
  const u128 r = static_cast<u128>(mid) * kPow5[k];
  ScaledInterval v;
  v.lo = static_cast<uint64_t>(inclusive ? (a + mask) >> t : (a >> t) + 1);
  v.hi = static_cast<uint64_t>(inclusive ? b >> t : (b - 1) >> t);
  v.whole = static_cast<uint64_t>(r >> t);
  const u128 frac = r & mask;
  const u128 half = u128{1} << (t - 1);
  v.frac_zero = frac == 0;
  v.frac_vs_half = frac < half ? -1 : frac > half;
  const ShortestDecimal d = shortest_multiple(v, k - k_min);
  return {d.digits, d.exp10 - k};
}

// A whole x = m2 * 2**q with q in [1, 10] (2**53 <= x < 2**63): the interval's
// integer bounds are exact (a quarter-unit lower bound only at q = 1, where
// it is 1/2 and leaves x itself the smallest integer inside). 10**18 is the
// largest power below 2**63, so no multiple of a higher one is inside.
ShortestDecimal shortest_whole(uint64_t m2, int q, bool lower_closer) {
  const uint64_t n = m2 << q;
  const bool inclusive = (m2 & 1) == 0;
  const uint64_t up = uint64_t{1} << (q - 1);
  ScaledInterval v;
  if (lower_closer && q == 1) {
    v.lo = n;
  } else {
    const uint64_t down = lower_closer ? uint64_t{1} << (q - 2) : up;
    v.lo = inclusive ? n - down : n - down + 1;
  }
  v.hi = inclusive ? n + up : n + up - 1;
  v.whole = n;
  v.frac_zero = true;
  v.frac_vs_half = -1;
  return shortest_multiple(v, 18);
}

// The digits of a positive finite x by std::to_chars, whose scientific form
// is the shortest round trip with the same choice among equals.
ShortestDecimal shortest_by_library(double x) {
  char sci[32];
  auto r = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
  ShortestDecimal d{0, 0};
  int n = 0;
  const char* p = sci;
  for (; *p != 'e'; ++p) {
    if (*p != '.') {
      d.digits = d.digits * 10 + static_cast<uint64_t>(*p - '0');
      ++n;
    }
  }
  ++p;  // 'e'
  const bool exp_negative = *p == '-';
  ++p;
  int exp = 0;
  for (; p < r.ptr; ++p) exp = exp * 10 + (*p - '0');
  if (exp_negative) exp = -exp;
  d.exp10 = exp - (n - 1);
  return d;
}

constexpr std::array<double, 23> kPow10Double = [] {
  std::array<double, 23> p{};
  p[0] = 1;
  for (size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 10;  // exact up to 1e22
  return p;
}();

// m without its trailing zeros, and their count; m > 0.
int strip_zeros(uint64_t& m) {
  if (m % 10 != 0) return 0;
  int zeros = 0;
  if (m % 100000000 == 0) {
    m /= 100000000;
    zeros += 8;
  }
  if (m % 10000 == 0) {
    m /= 10000;
    zeros += 4;
  }
  if (m % 100 == 0) {
    m /= 100;
    zeros += 2;
  }
  if (m % 10 == 0) {
    m /= 10;
    zeros += 1;
  }
  return zeros;  // at most 15, as m < 2**53 has at most 16 digits
}

// Decimals of up to 15 or so digits by double arithmetic, where it is exact
// enough to be sure. For a non-integer x and y = x * 10**k <= 2**50 with
// k <= 22, the interval scaled by 10**k is narrower than 1/4, so it holds at
// most one integer, and when it holds c, both |x * 10**k - c| and the
// product's rounding error are at most y * 2**-53 <= 1/8: m = round(y) is c.
// The test m / 10**k == x is exact (m and 10**k are doubles, the quotient
// correctly rounded). A decimal with fewer digits after the point that reads
// back is also one with k of them (trailing zeros added), so one test at the
// largest such k decides them all, and m without its trailing zeros is the
// shortest. False when no decimal of k digits after the point reads back.
// Every k from k_min (below which none reads back) to the largest one up to
// 22 with x * 10**k below 2**50 qualifies.
bool few_fraction_digits(double x, int k, ShortestDecimal& out) {
  const double y = x * kPow10Double[static_cast<size_t>(k)];
  auto m = static_cast<uint64_t>(y + 0.5);  // y + 0.5 is exact below 2**52
  if (static_cast<double>(m) / kPow10Double[static_cast<size_t>(k)] != x) return false;
  const int zeros = strip_zeros(m);
  out = {m, zeros - k};
  return true;
}

// The same for a whole x >= 2**53 with 2**e2 <= x < 2**(e2 + 1), and j the
// smallest with 10**j >= 2**(e2 - 49), up to 22 (so x < 2**123): a unit of x
// is 2**(e2 - 52) <= 10**j / 8, so the interval holds at most one multiple
// of 10**j, and one inside, c * 10**j, leaves |x / 10**j - c| <= 1/16 while
// x / 10**j < 2**50 rounds by at most 1/8: m = round(x / 10**j) is c, and
// the product test m * 10**j == x is exact as before. A multiple of a higher
// power of ten is one of 10**j, so m's trailing zeros give the largest.
// False when no multiple of 10**j reads back as x.
bool few_whole_digits(double x, int j, ShortestDecimal& out) {
  const double p = kPow10Double[static_cast<size_t>(j)];
  auto m = static_cast<uint64_t>(x / p + 0.5);
  if (static_cast<double>(m) * p != x) return false;
  const int zeros = strip_zeros(m);
  out = {m, zeros + j};
  return true;
}

}  // namespace

ShortestDecimal shortest_decimal(double x) {
  const auto bits = std::bit_cast<uint64_t>(x);
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased != 0) {
    const uint64_t m2 = fraction | uint64_t{1} << 52;
    const int q = biased - 1075;
    const int e2 = q + 52;  // 2**e2 <= x < 2**(e2 + 1)
    // A power of two has its lower neighbour closer, except the smallest normal.
    const bool lower_closer = fraction == 0 && biased > 1;
    ShortestDecimal d;
    if (q >= kMinFractionExponent && q <= -1) {
      // A whole number (below 2**52 here) is its own shortest digits: every
      // integer there is a double, so no other decimal as short lies within
      // half a unit.
      if (q >= -52 && (m2 & ((uint64_t{1} << -q) - 1)) == 0) {
        uint64_t m = m2 >> -q;
        const int zeros = strip_zeros(m);
        return {m, zeros};
      }
      // No decimal that reads back has its leading digit beyond
      // floor(log10(2**(e2 + 1))), so none has fewer digits after the point than this.
      const int k_min = std::max(1, -floor_log10_pow2(e2 + 1));
      // The most digits after the point that keep x * 10**k below 2**50.
      const int k_double = std::min(22, floor_log10_pow2(49 - e2));
      // One digit after the fewest possible first: it needs no zeros stripped.
      if (k_double >= k_min && (few_fraction_digits(x, k_min, d) || few_fraction_digits(x, k_double, d))) return d;
      return shortest_fraction(m2, q, lower_closer, k_min);
    }
    if (q >= 1 && e2 <= 122) {
      const int j = -floor_log10_pow2(49 - e2);  // ceil((e2 - 49) * log10(2))
      if (few_whole_digits(x, j, d)) return d;
      if (q <= 10) return shortest_whole(m2, q, lower_closer);
    }
  }
  return shortest_by_library(x);
}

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
  DecimalDigits d;
  d.negative = std::signbit(x);
  if (x == 0.0) {
    d.digits = "0";
    return d;
  }
  const ShortestDecimal s = shortest_decimal(std::fabs(x));
  const int n = decimal_digit_count(s.digits);
  d.digits.resize(static_cast<size_t>(n));
  std::to_chars(d.digits.data(), d.digits.data() + n, s.digits);
  d.exponent = s.exp10 + n - 1;
  return d;
}

std::optional<std::string> double_to_fixed(double x, int digits_after_point) {
  if (digits_after_point < 0 || digits_after_point > kMaxDigitsAfterPoint) return std::nullopt;
  if (!std::isfinite(x)) return std::string(non_finite_word(x));
  return precise_text(x, std::chars_format::fixed, digits_after_point,
                      static_cast<size_t>(digits_after_point) + kFixedOverhead);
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
