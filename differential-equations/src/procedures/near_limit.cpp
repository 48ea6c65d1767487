#include "procedures/near_limit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "base/bignum.h"
#include "base/numtext.h"
#include "base/told_apart.h"
#include "engine/typed_numbers.h"
#include "py/convert.h"

namespace vq {
namespace {

using u128 = unsigned __int128;
using i128 = __int128;

constexpr double kUnit = 0x1p-53;
constexpr double kNormal = 0x1p-1022;

constexpr std::array<u128, 39> kPowers = [] {
  std::array<u128, 39> p{};
  p[0] = 1;
  for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

constexpr std::array<double, 23> kTens = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// v 10^n in steps each a power of ten the doubles hold, and the count of
// roundings that took (each within half a unit of the last place).
double times_ten_to(double v, int n, int& roundings) {
  while (n > 0) {
    const int step = std::min(n, 22);
    v *= kTens[static_cast<size_t>(step)];
    n -= step;
    ++roundings;
  }
  while (n < 0) {
    const int step = std::min(-n, 22);
    v /= kTens[static_cast<size_t>(step)];
    n += step;
    ++roundings;
  }
  return v;
}

int digit_count(u128 x) {
  int n = 1;
  while (n < 39 && x >= kPowers[static_cast<size_t>(n)]) ++n;
  return n;
}

std::string decimal_of(u128 x) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(x % 10)));
    x /= 10;
  } while (x != 0);
  return s;
}

// A whole number of 128 bits as a BigInt.
void set_big(BigInt& z, i128 v) {
  const u128 size = v < 0 ? -static_cast<u128>(v) : static_cast<u128>(v);
  mpz_set_ui(z.raw(), static_cast<unsigned long>(size >> 64));
  mpz_mul_2exp(z.raw(), z.raw(), 64);
  mpz_add_ui(z.raw(), z.raw(), static_cast<unsigned long>(size & 0xffffffffffffffffu));
  if (v < 0) mpz_neg(z.raw(), z.raw());
}

// A nonnegative whole number of at most 128 bits.
u128 u128_of(const mpz_t z) {
  u128 x = 0;
  for (int i = static_cast<int>(mpz_size(z)) - 1; i >= 0; --i) x = x << 64 | mpz_getlimbn(z, i);
  return x;
}

// The first 36 digits of sqrt(q) for a positive q: D = floor(sqrt(floor(q
// 10^(2K)))) with 10^35 <= D < 10^36, by the whole square root.
std::optional<LimitDigits> root_digits_of(const SmallQuotient& q, double approx) {
  if (!q.ok || q.num <= 0 || !(approx > 0) || !std::isfinite(approx)) return std::nullopt;
  static_assert(sizeof(mp_limb_t) == 8);
  int exponent = static_cast<int>(std::floor(std::log10(approx)));
  BigInt num, scaled, root, rest, power;
  set_big(num, q.num);
  for (int attempt = 0; attempt < 3; ++attempt) {
    // D = floor(sqrt(floor(q 10^(2K)))), K = 35 - exponent.
    const int j = q.exp10 + 2 * (35 - exponent);
    if (std::abs(j) > 2000) return std::nullopt;
    mpz_ui_pow_ui(power.raw(), 10, static_cast<unsigned long>(std::abs(j)));
    bool whole = true;
    if (j >= 0) {
      mpz_mul(scaled.raw(), num.raw(), power.raw());
      whole = mpz_divisible_ui_p(scaled.raw(), q.den) != 0;
      mpz_fdiv_q_ui(scaled.raw(), scaled.raw(), q.den);
    } else {
      mpz_mul_ui(power.raw(), power.raw(), q.den);
      whole = mpz_divisible_p(num.raw(), power.raw()) != 0;
      mpz_fdiv_q(scaled.raw(), num.raw(), power.raw());
    }
    mpz_sqrtrem(root.raw(), rest.raw(), scaled.raw());
    if (mpz_sizeinbase(root.raw(), 2) > 127) return std::nullopt;
    LimitDigits d;
    d.digits = u128_of(root.raw());
    d.exponent = exponent;
    if (d.digits < kPowers[35]) {
      --exponent;
      continue;
    }
    if (d.digits >= kPowers[36]) {
      ++exponent;
      continue;
    }
    // Beyond D lies sqrt(Y + f) - D = (Y - D^2 + f) / (sqrt(Y + f) + D), Y
    // the whole part of q 10^(2K) and f its fraction: (Y - D^2)/(2D) + f/(2D)
    // to within a part 1e-35 of a unit, far below what the doubles keep.
    d.exact = whole && mpz_sgn(rest.raw()) == 0;
    d.beyond = mpz_get_d(rest.raw()) / (2 * static_cast<double>(d.digits));
    if (!whole) d.beyond += 0.25 / static_cast<double>(d.digits);
    return d;
  }
  return std::nullopt;
}

// The first 36 digits of a nonzero |q|: D = floor(|q| 10^K) with 10^35 <=
// D < 10^36, by long division.
std::optional<LimitDigits> leading_digits_of(const SmallQuotient& q, double approx) {
  if (!q.ok || q.num == 0 || !(std::fabs(approx) > 0) || !std::isfinite(approx)) return std::nullopt;
  const u128 n = q.num < 0 ? -static_cast<u128>(q.num) : static_cast<u128>(q.num);
  int exponent = static_cast<int>(std::floor(std::log10(std::fabs(approx))));
  for (int attempt = 0; attempt < 3; ++attempt) {
    // D = floor(n 10^j / den), and the fraction beyond it rem / div.
    const int j = q.exp10 + 35 - exponent;
    u128 digits = 0, rem = 0, div = q.den;
    if (j >= 0) {
      digits = n / div;
      rem = n % div;
      for (int left = j; left > 0;) {
        const int step = std::min(left, 18);
        if (digits >= kPowers[static_cast<size_t>(38 - step)]) return std::nullopt;
        // rem < den < 2^64 and 10^18 < 2^60: the product holds.
        const u128 scaled = rem * kPowers[static_cast<size_t>(step)];
        digits = digits * kPowers[static_cast<size_t>(step)] + scaled / div;
        rem = scaled % div;
        left -= step;
      }
    } else {
      if (-j > 38) return std::nullopt;
      const u128 power = kPowers[static_cast<size_t>(-j)];
      if (power > std::numeric_limits<u128>::max() / q.den) return std::nullopt;
      div = power * q.den;
      digits = n / div;
      rem = n % div;
    }
    if (digits < kPowers[35]) {
      --exponent;
    } else if (digits >= kPowers[36]) {
      ++exponent;
    } else {
      return LimitDigits{digits, static_cast<double>(rem) / static_cast<double>(div), rem == 0, exponent};
    }
  }
  return std::nullopt;
}

// The sign of a - b where the bounds settle it and the two lie more than a
// few units of their 38th digit apart, so that forty digits tell them apart
// too; nothing otherwise.
std::optional<int> clear_side(double difference, double error, double size) {
  if (!std::isfinite(difference) || !std::isfinite(error)) return std::nullopt;
  if (!(std::fabs(difference) > error * (1 + 0x1p-30) + 1e-37 * size)) return std::nullopt;
  return difference > 0 ? 1 : -1;
}

// The side of the limit the value lies on as forty digits write the two (1
// above, -1 below), or 0 where they write them alike, and the limit is then
// passed over; nothing where the bounds cannot tell.
std::optional<int> side_beside_limit(const NearLimit& r) {
  if (std::optional<int> side = clear_side(r.delta.value, r.delta.error, std::fabs(r.limit.value))) return side;
  // Within 1e-37 of the limit: the two roundings to forty digits, from what
  // lies beyond the limit's 36 (in units of the fortieth) and the value's
  // move from it, each clear of a tie by more than the doubles' errors and
  // the writing of the digits as the callers have them (45 digits of the
  // limit, truncated; the value's digits, which round to its forty).
  // A limit within 1e-32 of a power of ten may have its fortieth digit at
  // another place than the value's.
  if (r.digits.digits < kPowers[35] + 1000 || r.digits.digits > kPowers[36] - 1000) return std::nullopt;
  int roundings = 0;
  const int shift = 39 - r.digits.exponent;
  const double moved = times_ten_to(r.sign * r.delta.value, shift, roundings);
  const double moved_error = times_ten_to(r.delta.error, shift, roundings) * (1 + 0x1p-40) + 1e-9;
  const double limit_at = r.digits.beyond * 1e4 + 0.5, value_at = limit_at + moved;
  const auto clear = [](double y, double margin) {
    const double part = y - std::floor(y);
    return part > margin && 1 - part > margin;
  };
  if (!std::isfinite(moved) || !clear(limit_at, 1e-4) || !clear(value_at, 1e-4 + moved_error)) return std::nullopt;
  const double limit_rounded = std::floor(limit_at), value_rounded = std::floor(value_at);
  if (limit_rounded == value_rounded) return 0;
  return r.sign * (value_rounded > limit_rounded ? 1 : -1);
}

// Whether within_twelve_digits(x, a) holds for every double a within
// `reach` of `center` (truncation and bounds); nothing where it differs.
std::optional<bool> near_over(double x, double center, double reach) {
  const double ulp = 0x1p-52 * std::fabs(center) + 0x1p-1074;
  const bool lo = within_twelve_digits(x, center - reach - ulp), hi = within_twelve_digits(x, center + reach + ulp);
  if (lo != hi) return std::nullopt;
  return lo;
}

// How far the wide digits the callers otherwise work out (forty of them
// right) may lie from the value they write, in units of the last of c
// digits: a decision clear by more than this is theirs too. A billionth of
// a unit up to thirty digits; past them ten times the fortieth digit.
double wide_digits_reach(int c) { return c <= 30 ? 1e-9 : std::pow(10.0, c - 39); }

// The limit and the value at count c: |limit| 10^(c - 1 - e) = whole +
// fraction, and |value| 10^(c - 1 - e) = that + moved, with a bound of the
// doubles' error in fraction + moved.
struct Scaled {
  u128 whole = 0, tail = 0, half = 0;
  double fraction = 0, moved = 0, error = 0;
};

std::optional<Scaled> scaled_at(const NearLimit& r, int c) {
  const LimitDigits& d = r.digits;
  const size_t dropped = static_cast<size_t>(36 - c);
  Scaled s;
  s.whole = d.digits / kPowers[dropped];
  s.tail = d.digits % kPowers[dropped];
  s.half = 5 * kPowers[dropped - 1];
  int roundings = 0;
  const double beyond = d.beyond;
  s.fraction = times_ten_to(static_cast<double>(s.tail) + beyond, -static_cast<int>(dropped), roundings);
  int moved_roundings = 0;
  const int shift = c - 1 - d.exponent;
  s.moved = times_ten_to(r.sign * r.delta.value, shift, moved_roundings);
  const double moved_error = times_ten_to(r.delta.error, shift, moved_roundings);
  if (!std::isfinite(s.moved) || !std::isfinite(moved_error) || std::fabs(s.moved) > 0x1p40) return std::nullopt;
  // The fraction's own roundings (the tail, the quotient, their sum and the
  // scaling) each within a unit of 2^-53 of a number below 1, and the sums
  // the callers form.
  s.error = moved_error * (1 + 0x1p-40) + (moved_roundings + 2) * kUnit * std::fabs(s.moved) +
            (roundings + 4) * kUnit + 4 * kUnit * (std::fabs(s.moved) + 2) + wide_digits_reach(c);
  return s;
}

// The order of the number written with the digits `written` (its last at
// the place of the limit's c-th, of the limit's sign) beside the start:
// exactly, from the digits of the two, for a start that is a decimal; for
// another, where their doubles lie apart beyond its bound.
std::optional<int> order_beside_start(const NearLimit& r, u128 written, int c) {
  const SmallQuotient& s = r.start_exact;
  if (s.num == 0) return r.sign;
  if (s.den != 1) {
    int roundings = 1;
    const double w = r.sign * times_ten_to(static_cast<double>(written), r.digits.exponent - c + 1, roundings);
    const double reach = r.start.error + (roundings + 1) * kUnit * std::fabs(w);
    if (!std::isfinite(w) || !(std::fabs(w - r.start.value) > 2 * reach)) return std::nullopt;
    return w > r.start.value ? 1 : -1;
  }
  const int start_sign = s.num < 0 ? -1 : 1;
  if (start_sign != r.sign) return r.sign;
  u128 a = written, b = s.num < 0 ? -static_cast<u128>(s.num) : static_cast<u128>(s.num);
  const int ea = r.digits.exponent - c + 1, eb = s.exp10;
  const int lead_a = digit_count(a) - 1 + ea, lead_b = digit_count(b) - 1 + eb;
  int order = 0;
  if (lead_a != lead_b) {
    order = lead_a > lead_b ? 1 : -1;
  } else {
    // The same first place: the one with fewer digits takes zeros up to the
    // other's last place, which holds in 38 digits.
    const int shift = ea - eb;
    if (std::abs(shift) > 38) return std::nullopt;
    if (shift > 0) {
      if (a > std::numeric_limits<u128>::max() / kPowers[static_cast<size_t>(shift)]) return std::nullopt;
      a *= kPowers[static_cast<size_t>(shift)];
    } else if (shift < 0) {
      if (b > std::numeric_limits<u128>::max() / kPowers[static_cast<size_t>(-shift)]) return std::nullopt;
      b *= kPowers[static_cast<size_t>(-shift)];
    }
    order = a > b ? 1 : a < b ? -1 : 0;
  }
  return r.sign * order;
}

// The order of the written digits beside the limit, exactly.
int order_beside_limit(const NearLimit& r, const Scaled& s, u128 written) {
  int order = 0;
  if (written > s.whole) {
    order = 1;
  } else if (written < s.whole) {
    order = -1;
  } else {
    order = s.tail == 0 && r.digits.exact ? 0 : -1;
  }
  return r.sign * order;
}

// The float an answer shows for c digits `written`, carrying them where its
// double cannot; nothing where the text has no finite double.
std::optional<Val> written_float(const NearLimit& r, u128 written, int c, int exponent) {
  std::string digits = decimal_of(written);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  ShownNumber number;
  number.kind = ShownNumber::Kind::Exact;
  number.typed = DecimalDigits{r.sign < 0, std::move(digits), exponent};
  std::string text = shown_number_text(number, c);
  const std::optional<double> rounded = parse_decimal_double(text);
  if (!rounded || !std::isfinite(*rounded)) return std::nullopt;
  return Val(float_with_digits(*rounded, std::move(text)));
}

// The counts tried here: the limit's 36 digits and what lies beyond them
// write every digit up to the 35th, and a value a place lower than its
// limit takes them a place further.
constexpr int kFirstCount = 12, kLastCount = 34;

// The value as told_apart_with shows it beside the limit and the start.
std::optional<Val> value_told(const NearLimit& r, const Val& shown) {
  if (!shown.ok() || !shown.value().is(PyKind::Float)) return shown;
  const double x = shown.value().as_float();
  if (!std::isfinite(x)) return shown;
  const std::optional<bool> near_limit = near_over(x, r.limit.value, r.limit.error);
  const std::optional<bool> near_start =
      r.beside_start ? near_over(x, r.start.value, r.start.error) : std::optional<bool>(false);
  if (!near_limit || !near_start) return std::nullopt;
  if (!*near_limit && !*near_start) return shown;
  const std::optional<int> limit_side = side_beside_limit(r);
  const Bounded from_start = r.gap + r.delta;
  const std::optional<int> start_side =
      r.beside_start
          ? clear_side(from_start.value, from_start.error, std::max(std::fabs(r.value.value), std::fabs(r.start.value)))
          : std::optional<int>(0);
  if (!limit_side || !start_side) return std::nullopt;
  // A value just below a limit whose first digits are a power of ten (1 -
  // 1e-17 beside 1) has its first digit a place lower: its digits at c are
  // the limit's at c + 1 moved.
  int lower = 0;
  {
    const std::optional<Scaled> s = scaled_at(r, kFirstCount);
    if (!s) return std::nullopt;
    const double above = static_cast<double>(s->whole - kPowers[kFirstCount - 1]) + s->fraction + s->moved;
    if (!(std::fabs(above) > s->error)) return std::nullopt;
    lower = above < 0 ? 1 : 0;
  }
  for (int c = kFirstCount; c <= kLastCount; ++c) {
    const std::optional<Scaled> s = scaled_at(r, c + lower);
    if (!s) return std::nullopt;
    // The value's digits at c: the nearest whole number to whole + fraction
    // + moved, the same for every value within the bound.
    const double y = s->fraction + s->moved + 0.5;
    const double floor_y = std::floor(y), part = y - floor_y;
    if (!(part > s->error && 1 - part > s->error)) return std::nullopt;
    // c digits, or 10^c where they round up to the next power of ten,
    // whose first digit is then a place higher.
    const i128 written_signed = static_cast<i128>(s->whole) + static_cast<i128>(floor_y);
    if (written_signed < static_cast<i128>(kPowers[static_cast<size_t>(c - 1)]) ||
        written_signed > static_cast<i128>(kPowers[static_cast<size_t>(c)]))
      return std::nullopt;
    const u128 written = static_cast<u128>(written_signed);
    const int carried = written == kPowers[static_cast<size_t>(c)] ? 1 : 0;
    const int by_limit = order_beside_limit(r, *s, written);
    if (*limit_side != 0 && (by_limit == 0 || by_limit != *limit_side)) continue;
    if (r.beside_start) {
      const std::optional<int> by_start = order_beside_start(r, written, c + lower);
      if (!by_start) return std::nullopt;
      if (*by_start == 0 || *by_start != *start_side) continue;
    }
    return written_float(r, written, c, r.digits.exponent - lower + carried);
  }
  return std::nullopt;
}

// The limit as told_apart_with shows it beside the start, and beside the
// value's exact digits where `beside_value`.
std::optional<Val> limit_told(const NearLimit& r, const Val& shown, bool beside_value) {
  if (!shown.ok() || !shown.value().is(PyKind::Float)) return shown;
  const double x = shown.value().as_float();
  if (!std::isfinite(x)) return shown;
  const std::optional<bool> near_start =
      r.beside_start ? near_over(x, r.start.value, r.start.error) : std::optional<bool>(false);
  const std::optional<bool> near_value =
      beside_value ? near_over(x, r.value.value, r.value.error) : std::optional<bool>(false);
  if (!near_start || !near_value) return std::nullopt;
  if (!*near_start && !*near_value) return shown;
  const Bounded& from_start = r.gap;
  const std::optional<int> start_side =
      r.beside_start
          ? clear_side(from_start.value, from_start.error, std::max(std::fabs(r.limit.value), std::fabs(r.start.value)))
          : std::optional<int>(0);
  if (!start_side) return std::nullopt;
  // The side of the value the limit lies on; a value written alike with the
  // limit to forty digits is passed over.
  int value_side = 0;
  if (beside_value) {
    const std::optional<int> side = side_beside_limit(r);
    if (!side) return std::nullopt;
    value_side = -*side;
    beside_value = value_side != 0;
  }
  for (int c = kFirstCount; c <= kLastCount; ++c) {
    const std::optional<Scaled> s = scaled_at(r, c);
    if (!s) return std::nullopt;
    // The limit's own digits at c, rounded from all of them; a tie (or a
    // tie as its first 45 digits write it) is left to the wide digits.
    if (s->tail == s->half) return std::nullopt;
    const u128 up = s->tail > s->half ? 1 : 0;
    const u128 written = s->whole + up;
    if (written >= kPowers[static_cast<size_t>(c)]) return std::nullopt;
    if (r.beside_start) {
      const std::optional<int> by_start = order_beside_start(r, written, c);
      if (!by_start) return std::nullopt;
      if (*by_start == 0 || *by_start != *start_side) continue;
    }
    if (beside_value) {
      // written - value, in units of the last digit: (up - fraction) - moved.
      const double gap = (static_cast<double>(up) - s->fraction) - s->moved;
      if (!(std::fabs(gap) > s->error)) return std::nullopt;
      if (r.sign * (gap > 0 ? 1 : -1) != value_side) continue;
    }
    return written_float(r, written, c, r.digits.exponent);
  }
  return std::nullopt;
}

}  // namespace

SmallQuotient SmallQuotient::of(const PyValue& x) {
  SmallQuotient q;
  if (x.is(PyKind::Int)) {
    q.num = x.as_int();
    q.ok = true;
    return q;
  }
  if (!x.is(PyKind::Float) || typed_reading(x)) return q;
  const double v = x.as_float();
  if (!std::isfinite(v)) return q;
  const double size = std::fabs(v);
  if (size != 0 && size < kNormal) return q;
  // The shortest decimal of the double, as the repr writes it (a whole
  // number below 2^53 as itself).
  if (size == 0) {
    q.num = 0;
  } else if (size < 0x1p53 && std::trunc(size) == size) {
    q.num = static_cast<int64_t>(size);
  } else {
    const ShortestDecimal d = shortest_decimal(size);
    q.num = d.digits;
    q.exp10 = d.exp10;
  }
  if (v < 0) q.num = -q.num;
  q.ok = true;
  return q;
}

Bounded SmallQuotient::bounded() const {
  if (!ok) return {std::nan(""), INFINITY};
  if (num == 0) return {0.0, 0.0};
  // The numerator, the denominator and their quotient each round once.
  int roundings = 3;
  const double v = times_ten_to(static_cast<double>(num) / static_cast<double>(den), exp10, roundings);
  if (!std::isfinite(v) || std::fabs(v) < kNormal) return {v, INFINITY};
  return {v, (roundings + 1) * kUnit * std::fabs(v)};
}

SmallQuotient operator*(const SmallQuotient& a, const SmallQuotient& b) {
  SmallQuotient r;
  if (!a.ok || !b.ok) return r;
  if (__builtin_mul_overflow(a.num, b.num, &r.num) || __builtin_mul_overflow(a.den, b.den, &r.den)) return r;
  r.exp10 = a.exp10 + b.exp10;
  r.ok = std::abs(r.exp10) < 1000;
  return r;
}

SmallQuotient operator/(const SmallQuotient& a, const SmallQuotient& b) {
  SmallQuotient r;
  if (!a.ok || !b.ok || b.num == 0) return r;
  const u128 size = b.num < 0 ? -static_cast<u128>(b.num) : static_cast<u128>(b.num);
  if (size > std::numeric_limits<uint64_t>::max()) return r;
  if (__builtin_mul_overflow(a.num, static_cast<i128>(b.den), &r.num) ||
      __builtin_mul_overflow(a.den, static_cast<uint64_t>(size), &r.den))
    return r;
  if (b.num < 0) r.num = -r.num;
  r.exp10 = a.exp10 - b.exp10;
  r.ok = std::abs(r.exp10) < 1000;
  return r;
}

std::optional<NearLimit> NearLimit::with_digits(const SmallQuotient& start, const Bounded& limit,
                                                 const std::optional<LimitDigits>& digits, int sign,
                                                 const Bounded& gap, const Bounded& delta) {
  if (!start.ok || !digits) return std::nullopt;
  NearLimit r;
  r.limit = limit;
  r.start = start.bounded();
  r.gap = gap;
  r.delta = delta;
  r.value = r.limit + r.delta;
  if (!std::isfinite(r.limit.error) || !std::isfinite(r.start.error) || !std::isfinite(r.gap.error) ||
      !std::isfinite(r.delta.value) || !std::isfinite(r.delta.error) || !std::isfinite(r.value.error))
    return std::nullopt;
  r.digits = *digits;
  r.sign = sign;
  r.start_exact = start;
  return r;
}

std::optional<NearLimit> NearLimit::relaxing(const SmallQuotient& start, const SmallQuotient& limit,
                                             const Bounded& x) {
  if (!start.ok || !limit.ok || limit.num == 0) return std::nullopt;
  const Bounded gap = difference_of(limit, start);
  return beside(start, limit, -gap * exp_of(-x));
}

std::optional<NearLimit> NearLimit::leaving(const SmallQuotient& start, const SmallQuotient& limit,
                                            const Bounded& x) {
  if (!start.ok || !limit.ok || start.num == 0) return std::nullopt;
  // value - start = (limit - start)(1 - e^-x).
  return beside(limit, start, -(difference_of(limit, start) * expm1_of(-x)));
}

std::optional<NearLimit> NearLimit::beside(const SmallQuotient& start, const SmallQuotient& limit,
                                           const Bounded& delta) {
  if (!start.ok || !limit.ok || limit.num == 0) return std::nullopt;
  const Bounded bounded_limit = limit.bounded();
  if (!std::isfinite(bounded_limit.error)) return std::nullopt;
  return with_digits(start, bounded_limit, leading_digits_of(limit, bounded_limit.value), limit.num < 0 ? -1 : 1,
                     difference_of(limit, start), delta);
}

std::optional<NearLimit> NearLimit::beside_root(const SmallQuotient& start, const SmallQuotient& square,
                                                const Bounded& root, const Bounded& gap, const Bounded& delta) {
  if (!square.ok || square.num <= 0 || !std::isfinite(root.error)) return std::nullopt;
  return with_digits(start, root, root_digits_of(square, root.value), 1, gap, delta);
}

std::optional<bool> NearLimit::alike_to_forty() const {
  const std::optional<int> side = side_beside_limit(*this);
  if (!side) return std::nullopt;
  return *side == 0;
}

std::optional<Val> NearLimit::value_shown(const Val& shown) const { return value_told(*this, shown); }

std::optional<Val> NearLimit::limit_shown(const Val& shown, bool beside_value) const {
  return limit_told(*this, shown, beside_value);
}

Bounded exact_difference(const SmallQuotient& a, const SmallQuotient& b) {
  if (!a.ok || !b.ok) return {std::nan(""), INFINITY};
  // (a.num b.den 10^(ea - m) - b.num a.den 10^(eb - m)) / (a.den b.den) 10^m,
  // m the smaller exponent.
  BigInt x, y, power;
  set_big(x, a.num);
  mpz_mul_ui(x.raw(), x.raw(), b.den);
  set_big(y, b.num);
  mpz_mul_ui(y.raw(), y.raw(), a.den);
  const int least = std::min(a.exp10, b.exp10);
  mpz_ui_pow_ui(power.raw(), 10, static_cast<unsigned long>(std::max(a.exp10, b.exp10) - least));
  mpz_mul(a.exp10 > least ? x.raw() : y.raw(), a.exp10 > least ? x.raw() : y.raw(), power.raw());
  mpz_sub(x.raw(), x.raw(), y.raw());
  if (mpz_sgn(x.raw()) == 0) return {0.0, 0.0};
  // The difference's double (truncated: a unit), the denominator's and the
  // quotient each round once more, and so does each scaling.
  int roundings = 4;
  const u128 den = static_cast<u128>(a.den) * b.den;
  const double v = times_ten_to(mpz_get_d(x.raw()) / static_cast<double>(den), least, roundings);
  if (!std::isfinite(v) || std::fabs(v) < kNormal) return {v, INFINITY};
  return {v, (roundings + 1) * kUnit * std::fabs(v)};
}

Bounded difference_of(const SmallQuotient& a, const SmallQuotient& b) {
  const Bounded near = a.bounded() - b.bounded();
  if (near.error <= 0x1p-40 * std::fabs(near.value)) return near;
  return exact_difference(a, b);
}

std::optional<Val> near_limit_value(const Val& value, const SmallQuotient& start, const SmallQuotient& limit,
                                    const Bounded& x) {
  const Val shown = finite_result(value);
  if (const std::optional<NearLimit> r = NearLimit::relaxing(start, limit, x))
    if (std::optional<Val> told = r->value_shown(shown)) return told;
  if (const std::optional<NearLimit> r = NearLimit::leaving(start, limit, x)) return r->value_shown(shown);
  return std::nullopt;
}

std::optional<Val> near_limit_alone(const Val& value, const SmallQuotient& start, const SmallQuotient& limit,
                                    const Bounded& x) {
  std::optional<NearLimit> r = NearLimit::relaxing(start, limit, x);
  if (!r) return std::nullopt;
  r->beside_start = false;
  return r->value_shown(finite_result(value));
}

std::optional<ValueAndLimit> near_limit_shown(const Val& value, const Val& limit_value, const SmallQuotient& start,
                                              const SmallQuotient& limit, const Bounded& x) {
  const std::optional<NearLimit> r = NearLimit::relaxing(start, limit, x);
  if (!r) return std::nullopt;
  const Val shown = finite_result(value);
  std::optional<Val> shown_value = r->value_shown(shown);
  if (!shown_value)
    if (const std::optional<NearLimit> leaving = NearLimit::leaving(start, limit, x))
      shown_value = leaving->value_shown(shown);
  if (!shown_value) return std::nullopt;
  const Val limit_shown = finite_result(limit_value);
  // The limit is told from the value's exact digits too where the two lie
  // within twelve digits of each other.
  const std::optional<Val> shown_limit =
      r->limit_shown(limit_shown, within_twelve_digits_of(*shown_value, limit_shown));
  // Two that their counts still write alike, where forty digits do not,
  // are left to the exact digits.
  if (!shown_limit || (written_alike(*shown_value, *shown_limit) && r->alike_to_forty() != true)) return std::nullopt;
  return ValueAndLimit{*shown_value, *shown_limit};
}

bool within_twelve_digits_of(const Val& a, const Val& b) {
  if (!a.ok() || !b.ok()) return false;
  const PyResultOf<double> x = as_f64(a.value()), y = as_f64(b.value());
  return x.ok() && y.ok() && within_twelve_digits(*x, *y);
}

}  // namespace vq
