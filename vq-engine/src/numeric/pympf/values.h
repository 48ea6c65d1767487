#pragma once
// Integer and value-vector helpers shared by the operators, the conversions
// and the fixed-point kernels. Free of MPFR: the runtime's arithmetic
// includes this without the multiple-precision headers.
#include <cstdint>
#include <span>
#include <vector>

#include "base/bignum.h"
#include "py/py.h"

namespace vq {

// The longest integer result the engine makes: 2**22 bits.
inline constexpr uint64_t kMaxIntegerBits = uint64_t{1} << 22;

// An int when n fits in 64 bits, else a big int; Unsupported "an integer beyond
// 64 bits" when its magnitude is longer than 4,194,304 bits.
PyResult value_from_bigint_checked(BigInt n);
// An int when n fits in 64 bits (-2**63 included), else a big int holding a copy. Never fails.
PyValue value_from_bigint_ref(const BigInt& n);
// a + n. Never fails.
BigInt bigint_add_i64(const BigInt& a, int64_t n);
// a * n. Never fails.
BigInt bigint_mul_i64(const BigInt& a, int64_t n);
// num/den in lowest terms with a positive denominator. A zero denominator
// stops the program: callers test for it first.
Rational make_rational(const BigInt& num, const BigInt& den);
// Copies of the values, in order. Never fails.
std::vector<PyValue> clone_value_slice(std::span<const PyValue> values);
// Appends copies of the values to `out`, in order; `values` may be a view of
// `out` itself. Never fails.
void extend_values_cloned(std::vector<PyValue>& out, std::span<const PyValue> values);

}  // namespace vq
