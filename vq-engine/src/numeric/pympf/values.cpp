/*
 * Turns big integers into runtime integers, builds exact rationals and copies value vectors. The
 * checked conversion takes its argument over and can refuse it by length, while the by-reference
 * one copies only what does not fit 64 bits.
 */
#include "numeric/pympf/values.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>

namespace vq {

PyResult value_from_bigint_checked(BigInt n) {
  // The limit is inclusive: 2**4194304 - 1 passes, while 2**4194304 is one bit too long.
  if (n.bit_length() > kMaxIntegerBits) return py_unsupported("an integer beyond 64 bits");
  return make_integer(std::move(n));
}

PyValue value_from_bigint_ref(const BigInt& n) {
  if (n.fits_i64()) return make_int(n.to_i64());
  return make_integer(BigInt(n));
}

BigInt bigint_add_i64(const BigInt& a, int64_t n) { return a + BigInt(n); }

BigInt bigint_mul_i64(const BigInt& a, int64_t n) {
  BigInt product;
  // Multiplies by the machine integer directly, so no temporary BigInt is built for n.
  mpz_mul_si(product.raw(), a.raw(), static_cast<long>(n));
  return product;
}

Rational make_rational(const BigInt& num, const BigInt& den) {
  if (den.is_zero()) {
    std::fprintf(stderr, "fatal: rational with a zero denominator\n");
    std::abort();
  }
  return Rational(num, den);
}

std::vector<PyValue> clone_value_slice(std::span<const PyValue> values) {
  std::vector<PyValue> out;
  out.reserve(values.size());
  for (const PyValue& v : values) out.push_back(clone_value(v));
  return out;
}

void extend_values_cloned(std::vector<PyValue>& out, std::span<const PyValue> values) {
  // Growing `out` moves its items, so a view of `out` itself (x += x) is
  // copied before anything is appended.
  const PyValue* begin = out.data();
  const PyValue* end = begin + out.size();
  // std::less gives a consistent order even for pointers into unrelated arrays, where the built-in
  // < is unspecified.
  std::less<const PyValue*> before;
  if (!values.empty() && !before(values.data(), begin) && before(values.data(), end)) {
    std::vector<PyValue> copies = clone_value_slice(values);
    out.insert(out.end(), std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()));
    return;
  }
  out.reserve(out.size() + values.size());
  for (const PyValue& v : values) out.push_back(clone_value(v));
}

}  // namespace vq
