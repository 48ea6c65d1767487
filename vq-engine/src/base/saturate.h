#pragma once
// Doubles turned into 64-bit counts without undefined behaviour: a cast of a
// NaN or of a value past the integer range is undefined in C++, so every
// conversion of a computed double to an integer goes through these.
#include <cstdint>
#include <limits>

namespace vq {

// x truncated toward zero and held inside the signed 64-bit range: NaN gives 0,
// 2**63 and beyond INT64_MAX, -2**63 and below INT64_MIN. Never fails.
constexpr int64_t saturating_trunc_i64(double x) {
  if (x != x) return 0;
  if (x >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}

// x truncated toward zero as an unsigned count: NaN and negatives give 0, 2**64
// and beyond UINT64_MAX. Never fails.
constexpr uint64_t saturating_trunc_u64(double x) {
  if (!(x > 0.0)) return 0;
  if (x >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(x);
}

}  // namespace vq
