#include "py/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "numeric/pympf.h"
#include "py/pyre.h"
#include "symbolic/symprint.h"
#include "base/merge_sort.h"
#include "base/unicode.h"

namespace vq {
namespace {

PyError digit_limit_error() {
  return py_value_error(
      "Exceeds the limit (4300 digits) for integer string conversion; use sys.set_int_max_str_digits() to increase "
      "the limit");
}

void append_i64(std::string& out, int64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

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
struct ShortDecimal {
  uint64_t digits;
  int exp10;
};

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

constexpr std::array<uint64_t, 20> kPow10 = [] {
  std::array<uint64_t, 20> p{};
  p[0] = 1;
  for (size_t j = 1; j < p.size(); ++j) p[j] = p[j - 1] * 10;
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
ShortDecimal shortest_multiple(const ScaledInterval& v, int j_max) {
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
ShortDecimal shortest_fraction(uint64_t m2, int q, bool lower_closer, int k_min) {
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
  const ShortDecimal d = shortest_multiple(v, k - k_min);
  return {d.digits, d.exp10 - k};
}

// A whole x = m2 * 2**q with q in [1, 10] (2**53 <= x < 2**63): the interval's
// integer bounds are exact (a quarter-unit lower bound only at q = 1, where
// it is 1/2 and leaves x itself the smallest integer inside). 10**18 is the
// largest power below 2**63, so no multiple of a higher one is inside.
ShortDecimal shortest_whole(uint64_t m2, int q, bool lower_closer) {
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
ShortDecimal shortest_by_library(double x) {
  char sci[32];
  auto r = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
  ShortDecimal d{0, 0};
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
  return zeros;  // at most 15, as m < 2**50 has at most 16 digits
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
bool few_fraction_digits(double x, int k, ShortDecimal& out) {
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
bool few_whole_digits(double x, int j, ShortDecimal& out) {
  const double p = kPow10Double[static_cast<size_t>(j)];
  auto m = static_cast<uint64_t>(x / p + 0.5);
  if (static_cast<double>(m) * p != x) return false;
  const int zeros = strip_zeros(m);
  out = {m, zeros + j};
  return true;
}

ShortDecimal shortest_decimal(double x) {
  const auto bits = std::bit_cast<uint64_t>(x);
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased != 0) {
    const uint64_t m2 = fraction | uint64_t{1} << 52;
    const int q = biased - 1075;
    const int e2 = q + 52;  // 2**e2 <= x < 2**(e2 + 1)
    // A power of two has its lower neighbour closer, except the smallest normal.
    const bool lower_closer = fraction == 0 && biased > 1;
    ShortDecimal d;
    if (q >= kMinFractionExponent && q <= -1) {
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

// The number of decimal digits of v > 0.
int digit_count(uint64_t v) {
  // floor(log10(2) * bit length) is the count or one less.
  const int t = (std::bit_width(v) * 1233) >> 12;
  return t + (v >= kPow10[static_cast<size_t>(t)] ? 1 : 0);
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of v < 10**8 ending at end, in 32-bit steps.
char* write_small_backward(char* end, uint32_t v) {
  while (v >= 100) {
    const uint32_t pair = (v % 100) * 2;
    v /= 100;
    end -= 2;
    end[0] = kDigitPairs[pair];
    end[1] = kDigitPairs[pair + 1];
  }
  if (v >= 10) {
    end -= 2;
    end[0] = kDigitPairs[v * 2];
    end[1] = kDigitPairs[v * 2 + 1];
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// Writes the decimal digits of v ending at end: the low eight digits (with
// their zeros) and the rest, each in 32-bit steps.
void write_digits_backward(char* end, uint64_t v) {
  constexpr uint64_t kSplit = 100000000;
  if (v < kSplit) {
    write_small_backward(end, static_cast<uint32_t>(v));
    return;
  }
  uint32_t low = static_cast<uint32_t>(v % kSplit);
  for (int i = 0; i < 4; ++i) {
    const uint32_t pair = (low % 100) * 2;
    low /= 100;
    end -= 2;
    end[0] = kDigitPairs[pair];
    end[1] = kDigitPairs[pair + 1];
  }
  v /= kSplit;
  if (v >= kSplit) {
    // 17 or more digits: eight more, then the rest (at most four).
    uint32_t mid = static_cast<uint32_t>(v % kSplit);
    for (int i = 0; i < 4; ++i) {
      const uint32_t pair = (mid % 100) * 2;
      mid /= 100;
      end -= 2;
      end[0] = kDigitPairs[pair];
      end[1] = kDigitPairs[pair + 1];
    }
    v /= kSplit;
  }
  write_small_backward(end, static_cast<uint32_t>(v));
}

// Writes float_repr of x into buf (at least 32 bytes) and returns the length.
// Going through one stack buffer keeps the common case free of allocations
// beyond the result itself; the digits are written in place.
size_t write_float_repr(char* buf, double x) {
  if (std::isnan(x)) {
    std::memcpy(buf, "nan", 3);
    return 3;
  }
  if (std::isinf(x)) {
    if (x > 0) {
      std::memcpy(buf, "inf", 3);
      return 3;
    }
    std::memcpy(buf, "-inf", 4);
    return 4;
  }
  if (x == 0.0) {
    if (std::signbit(x)) {
      std::memcpy(buf, "-0.0", 4);
      return 4;
    }
    std::memcpy(buf, "0.0", 3);
    return 3;
  }
  char* p = buf;
  if (std::signbit(x)) *p++ = '-';
  const double ax = std::fabs(x);
  // Whole numbers below 2**53 are their own shortest digits: every integer
  // there is a double, so no shorter string lies within half a unit.
  constexpr double kExactIntegers = 9007199254740992.0;
  if (ax < kExactIntegers && ax == std::trunc(ax)) {
    const auto v = static_cast<uint64_t>(ax);
    p += digit_count(v);
    write_digits_backward(p, v);
    p[0] = '.';
    p[1] = '0';
    return static_cast<size_t>(p + 2 - buf);
  }
  const ShortDecimal d = shortest_decimal(ax);
  const int n = digit_count(d.digits);
  const int exp = d.exp10 + n - 1;  // the leading digit's power of ten
  if (exp < -4 || exp > 15) {
    // d.ddde+XX: the digits one place on, then the first moved before the point.
    write_digits_backward(p + 1 + n, d.digits);
    p[0] = p[1];
    if (n > 1) {
      p[1] = '.';
      p += n + 1;
    } else {
      p += 1;
    }
    *p++ = 'e';
    *p++ = exp < 0 ? '-' : '+';
    const int mag = exp < 0 ? -exp : exp;
    if (mag >= 100) *p++ = static_cast<char>('0' + mag / 100);
    *p++ = static_cast<char>('0' + mag / 10 % 10);
    *p++ = static_cast<char>('0' + mag % 10);
  } else if (exp < 0) {
    *p++ = '0';
    *p++ = '.';
    for (int i = 0; i < -exp - 1; ++i) *p++ = '0';
    p += n;
    write_digits_backward(p, d.digits);
  } else if (exp + 1 < n) {
    // The digits one place on, then the whole part moved back over the point.
    const int whole = exp + 1;
    write_digits_backward(p + 1 + n, d.digits);
    for (int i = 0; i < whole; ++i) p[i] = p[i + 1];
    p[whole] = '.';
    p += n + 1;
  } else {
    p += n;
    write_digits_backward(p, d.digits);
    for (int i = n; i < exp + 1; ++i) *p++ = '0';
    *p++ = '.';
    *p++ = '0';
  }
  return static_cast<size_t>(p - buf);
}

void append_complex_part(std::string& out, double x) {
  char buf[32];
  size_t len = write_float_repr(buf, x);
  if (len >= 2 && buf[len - 2] == '.' && buf[len - 1] == '0') len -= 2;
  out.append(buf, len);
}

void append_complex(std::string& out, double re, double im) {
  // Only +0.0 (all bits zero) drops the real part: -0.0 must stay visible.
  const bool pure_imaginary = re == 0.0 && !std::signbit(re);
  if (pure_imaginary) {
    append_complex_part(out, im);
    out += 'j';
    return;
  }
  out += '(';
  append_complex_part(out, re);
  const size_t at = out.size();
  append_complex_part(out, im);
  if (out[at] != '-') out.insert(at, 1, '+');
  out += "j)";
}

void append_str_repr(std::string& out, std::string_view text) {
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  const char quote = has_single && !has_double ? '"' : '\'';
  out.reserve(out.size() + text.size() + 2);
  out += quote;
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c == static_cast<unsigned char>(quote)) {
          out += '\\';
          out += ch;
        } else if (c < 32 || c == 127) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;  // bytes of characters above 127 pass unchanged
        }
    }
  }
  out += quote;
}

// Containers being printed, innermost last. A list that holds itself (through
// append) would otherwise recurse until the stack runs out; it prints as [...]
// the way Python shows it.
thread_local std::vector<const PyBox*> g_printing;

struct PrintingGuard {
  explicit PrintingGuard(const PyBox* box) { g_printing.push_back(box); }
  ~PrintingGuard() { g_printing.pop_back(); }
};

bool already_printing(const PyBox* box) {
  for (const PyBox* b : g_printing) {
    if (b == box) return true;
  }
  return false;
}

void append_repr(std::string& out, const PyValue& v);

void append_items(std::string& out, const std::vector<PyValue>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    append_repr(out, items[i]);
  }
}

void append_repr(std::string& out, const PyValue& v) {
  switch (v.kind()) {
    case PyKind::None: out += "None"; return;
    case PyKind::Bool: out += v.as_bool() ? "True" : "False"; return;
    case PyKind::Int: append_i64(out, v.as_int()); return;
    case PyKind::BigInt: {
      auto text = int_to_decimal(v.as_bigint());
      if (text.ok()) {
        out += text.value();
      } else {
        out += "<int of ";
        out += std::to_string(v.as_bigint().bit_length());
        out += " bits>";
      }
      return;
    }
    case PyKind::Float: append_float_repr(out, v.as_float()); return;
    case PyKind::Complex: append_complex(out, v.re(), v.im()); return;
    case PyKind::Fraction: {
      const Rational& q = v.as_fraction();
      out += "Fraction(";
      out += q.num().to_decimal();
      out += ", ";
      out += q.den().to_decimal();
      out += ')';
      return;
    }
    case PyKind::Str: append_str_repr(out, v.as_str()); return;
    case PyKind::List: {
      ListBox& list = v.list();
      if (already_printing(&list)) {
        out += "[...]";
        return;
      }
      PrintingGuard guard(&list);
      SharedBorrow read(list.borrow);
      out += '[';
      append_items(out, list.items);
      out += ']';
      return;
    }
    case PyKind::Tuple: {
      const TupleBox& tuple = v.tuple();
      out += '(';
      append_items(out, tuple.items);
      if (tuple.items.size() == 1) out += ',';
      out += ')';
      return;
    }
    case PyKind::Dict: {
      DictBox& dict = v.dict();
      if (already_printing(&dict)) {
        out += "{...}";
        return;
      }
      PrintingGuard guard(&dict);
      SharedBorrow read(dict.borrow);
      out += '{';
      for (size_t i = 0; i < dict.items.size(); ++i) {
        if (i > 0) out += ", ";
        append_repr(out, dict.items[i].first);
        out += ": ";
        append_repr(out, dict.items[i].second);
      }
      out += '}';
      return;
    }
    case PyKind::Set: {
      SetBox& set = v.set();
      if (set.items.empty()) {
        out += "set()";
        return;
      }
      if (already_printing(&set)) {
        out += "{...}";
        return;
      }
      PrintingGuard guard(&set);
      SharedBorrow read(set.borrow);
      out += '{';
      append_items(out, set.items);
      out += '}';
      return;
    }
    case PyKind::Function: out += "<function>"; return;
    case PyKind::Mpf:
      out += "mpf('";
      append_float_repr(out, mpf_to_f64(value_mpf(v)));
      out += "')";
      return;
    // Expressions print through the symbolic printer, which is not built in
    // yet; an invented text would reach the user as if it were the value.
    case PyKind::Regex:
      out += "re.compile(";
      append_str_repr(out, value_pattern(v).pattern);
      out += ')';
      return;
    case PyKind::Match: {
      const MatchValue& m = value_match(v);
      const std::string_view subject = m.subject();
      const ReSpan& whole = m.spans[0];
      const auto [start, end] = match_char_span(m, 0);
      out += "<re.Match object; span=(";
      append_i64(out, start);
      out += ", ";
      append_i64(out, end);
      out += "), match=";
      append_str_repr(out, subject.substr(whole.start, whole.end - whole.start));
      out += '>';
      return;
    }
    case PyKind::Sym: out += sym_display(value_sym(v)); return;
    case PyKind::Poly: {
      const Poly& p = value_poly(v);
      out += "Poly(";
      out += sym_display(poly_as_expression(p));
      out += ", ";
      out += p.gen();
      // Symbolic coefficients are not rationals: their domain is the
      // expressions'.
      out += p.sym_coeffs && !p.sym_coeffs->items.empty() ? ", domain='EX')" : ", domain='QQ')";
      return;
    }
  }
}

// A text of the form: optional "-", then only ASCII digits (at least one).
bool is_plain_integer_text(std::string_view text) {
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

using NaturalKey = std::optional<std::pair<bool, std::string>>;

// Less-than of two keys: integers by value before every text, texts by bytes.
bool natural_less(const NaturalKey& ka, std::string_view ta, const NaturalKey& kb, std::string_view tb) {
  if (ka && !kb) return true;
  if (!ka && kb) return false;
  if (!ka) return ta < tb;
  const auto& [neg_a, da] = *ka;
  const auto& [neg_b, db] = *kb;
  if (neg_a != neg_b) return neg_a;
  // Same sign: compare magnitudes by length, then digits.
  int mag = da.size() != db.size() ? (da.size() < db.size() ? -1 : 1) : da.compare(db);
  if (mag > 0) mag = 1;
  if (mag < 0) mag = -1;
  return neg_a ? mag > 0 : mag < 0;
}

struct SortEntry {
  PyValue value;
  std::string text;
  NaturalKey key;
  std::optional<PyError> failure;  // the error of its key
};

// x goes before y. A comparison that meets a failed key answers "not before"
// and keeps that key's error in *kept, the later replacing the earlier.
bool entry_before(const SortEntry& x, const SortEntry& y, std::optional<PyError>* kept) {
  if (x.failure || y.failure) {
    *kept = x.failure ? *x.failure : *y.failure;
    return false;
  }
  return natural_less(x.key, x.text, y.key, y.text);
}

}  // namespace

std::string py_repr(const PyValue& v) {
  if (v.is(PyKind::Float)) return float_repr(v.as_float());
  std::string out;
  append_repr(out, v);
  return out;
}

PyResultOf<std::string> py_repr_checked(const PyValue& v) { return py_repr(v); }

std::string py_str(const PyValue& v) {
  if (v.is(PyKind::Str)) return std::string(v.as_str());
  if (v.is(PyKind::Fraction)) return v.as_fraction().to_string();
  return py_repr(v);
}

PyResultOf<std::string> py_str_checked(const PyValue& v) { return py_str(v); }

PyResultOf<std::string> int_to_decimal(const BigInt& n) {
  const uint64_t bits = n.bit_length();
  if (bits > kIntDigitsAlwaysOverBits) return digit_limit_error();
  std::string text = n.to_decimal();
  if (bits > kIntDigitsNeverOverBits) {
    const size_t digits = text.size() - (n.sign() < 0 ? 1 : 0);
    if (digits > static_cast<size_t>(kIntMaxStrDigits)) return digit_limit_error();
  }
  return text;
}

std::string float_repr(double x) {
  char buf[32];
  return std::string(buf, write_float_repr(buf, x));
}

void append_float_repr(std::string& out, double x) {
  char buf[32];
  out.append(buf, write_float_repr(buf, x));
}

std::string complex_part_repr(double x) {
  std::string out;
  append_complex_part(out, x);
  return out;
}

std::string complex_repr(double re, double im) {
  std::string out;
  append_complex(out, re, im);
  return out;
}

std::string str_repr(std::string_view text) {
  std::string out;
  append_str_repr(out, text);
  return out;
}

std::string i64_to_string(int64_t n) {
  std::string out;
  append_i64(out, n);
  return out;
}

PyResultOf<std::optional<std::pair<bool, std::string>>> _nkey(std::string_view text) {
  using Key = std::optional<std::pair<bool, std::string>>;
  if (text.empty() || text == "-") return Key{};
  if (is_plain_integer_text(text)) {
    const bool minus = text[0] == '-';
    std::string_view digits = text.substr(minus ? 1 : 0);
    const size_t first = digits.find_first_not_of('0');
    digits = first == std::string_view::npos ? std::string_view() : digits.substr(first);
    return Key{std::pair<bool, std::string>(minus && !digits.empty(), std::string(digits))};
  }
  for (size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const auto ch = utf8_decode(text, pos);
    if (!ch) {
      ++pos;
      continue;
    }
    if (uchar_is_numeric(ch->cp)) return py_unsupported("_nkey: non-ASCII digits");
    pos += ch->len;
  }
  return Key{};
}

PyResultOf<bool> natural_cmp(const PyValue& a, const PyValue& b) {
  const std::string ta = py_str(a);
  const std::string tb = py_str(b);
  const NaturalKey ka = VQ_TRY(_nkey(ta));
  const NaturalKey kb = VQ_TRY(_nkey(tb));
  return natural_less(ka, ta, kb, tb);
}

PyStatus sort_values_natural(std::vector<PyValue>& values) {
  // Each value's text and key are made once, not once per comparison.
  std::vector<SortEntry> entries(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    SortEntry& e = entries[i];
    e.value = std::move(values[i]);
    e.text = py_str(e.value);
    auto key = _nkey(e.text);
    if (!key.ok()) {
      e.failure = std::move(key).error();
      continue;
    }
    e.key = std::move(key).value();
  }
  std::optional<PyError> error;
  merge_sort(entries, [&](const SortEntry& a, const SortEntry& b) { return entry_before(a, b, &error); });
  for (size_t i = 0; i < values.size(); ++i) values[i] = std::move(entries[i].value);
  if (error) return *error;
  return Unit{};
}

}  // namespace vq
