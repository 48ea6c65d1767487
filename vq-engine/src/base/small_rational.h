#pragma once
// Exact rationals in machine words: a gcd or two and 128-bit products. Both
// parts fit in 63 bits and a sign, so that negating either never overflows.
// Rational's operators and the numbers of expressions (SymNum) use these and
// leave every case they refuse, a result that outgrows the words, to GMP.
#include <cstdint>
#include <limits>
#include <numeric>

namespace vq {

// num/den in lowest terms; zero is 0/1.
struct SmallRational {
  int64_t num;  // |num| <= kSmallRationalPartMax (never INT64_MIN)
  int64_t den;  // 1..kSmallRationalPartMax, coprime to num
};

inline constexpr uint64_t kSmallRationalPartMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

namespace small_rational_detail {

inline uint64_t magnitude_of(int64_t x) { return x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x); }

// The result when both parts fit the machine words again.
inline bool fitting(__int128 num, __int128 den, SmallRational& out) {
  constexpr __int128 kMax = static_cast<__int128>(kSmallRationalPartMax);
  if (num > kMax || num < -kMax || den > kMax) return false;
  out = {static_cast<int64_t>(num), static_cast<int64_t>(den)};
  return true;
}

}  // namespace small_rational_detail

// a + b: true with the sum in `out`; false, `out` untouched, when a part of
// the sum needs more than 63 bits. With g the gcd of the denominators, the sum
// over a.den * b.den / g can share a factor with g only, so one more gcd
// against g reduces it.
inline bool small_rational_sum(SmallRational a, SmallRational b, SmallRational& out) {
  const uint64_t g = std::gcd(static_cast<uint64_t>(a.den), static_cast<uint64_t>(b.den));
  const int64_t a_share = a.den / static_cast<int64_t>(g);
  const int64_t b_share = b.den / static_cast<int64_t>(g);
  const __int128 t = static_cast<__int128>(a.num) * b_share + static_cast<__int128>(b.num) * a_share;
  if (g == 1) return small_rational_detail::fitting(t, static_cast<__int128>(a.den) * b.den, out);
  const unsigned __int128 t_magnitude = t < 0 ? -static_cast<unsigned __int128>(t) : static_cast<unsigned __int128>(t);
  const uint64_t g2 = std::gcd(static_cast<uint64_t>(t_magnitude % g), g);
  return small_rational_detail::fitting(t / static_cast<__int128>(g2),
                                        static_cast<__int128>(a_share) * (b.den / static_cast<int64_t>(g2)), out);
}

// a * b, each numerator reduced against the other's denominator first: true
// with the product in `out`; false, `out` untouched, when a part outgrows 63 bits.
inline bool small_rational_product(SmallRational a, SmallRational b, SmallRational& out) {
  using small_rational_detail::magnitude_of;
  if (a.num == 0 || b.num == 0) {
    out = {0, 1};
    return true;
  }
  const auto g1 = static_cast<int64_t>(std::gcd(magnitude_of(a.num), static_cast<uint64_t>(b.den)));
  const auto g2 = static_cast<int64_t>(std::gcd(magnitude_of(b.num), static_cast<uint64_t>(a.den)));
  return small_rational_detail::fitting(static_cast<__int128>(a.num / g1) * (b.num / g2),
                                        static_cast<__int128>(a.den / g2) * (b.den / g1), out);
}

// 1 / b for b not zero.
inline SmallRational small_rational_inverse(SmallRational b) {
  return b.num < 0 ? SmallRational{-b.den, -b.num} : SmallRational{b.den, b.num};
}

}  // namespace vq
