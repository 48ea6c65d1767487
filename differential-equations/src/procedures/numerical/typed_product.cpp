#include "procedures/numerical/typed_product.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "base/numtext.h"
#include "engine/typed_numbers.h"

namespace vq {

// A quotient of 55 or 56 bits is one limb.
static_assert(GMP_LIMB_BITS == 64);

namespace {

// A number input as typed: sign, digits and a power of ten.
struct TypedDecimal {
  bool negative = false;
  uint64_t digits = 0;
  int exp10 = 0;
};

// As rational_from_float_repr builds a float's value: a whole float below
// 2**53 as itself, any other by its shortest digits.
std::optional<TypedDecimal> typed_decimal(const PyValue& x) {
  if (x.is(PyKind::Int)) {
    const int64_t v = x.as_int();
    // The size of INT64_MIN is 2**63, which a uint64_t holds.
    const uint64_t size = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    return TypedDecimal{v < 0, size, 0};
  }
  if (!x.is(PyKind::Float) || !std::isfinite(x.as_float())) return std::nullopt;
  const double v = x.as_float(), size = std::fabs(v);
  // A float typed with more digits than its shortest decimal
  // (0.80000000000000001) is left to the runtime's fractions, which read
  // its text.
  if (typed_reading(x)) return std::nullopt;
  if (v == 0) return TypedDecimal{};
  if (size < 0x1p53 && std::trunc(size) == size) return TypedDecimal{v < 0, static_cast<uint64_t>(size), 0};
  const ShortestDecimal d = shortest_decimal(size);
  return TypedDecimal{v < 0, d.digits, d.exp10};
}

}  // namespace

bool typed_product(const PyValue& a, const PyValue& b, BigInt& n, BigInt& d) {
  const std::optional<TypedDecimal> x = typed_decimal(a), y = typed_decimal(b);
  if (!x || !y) return false;
  mpz_set_ui(n.raw(), x->digits);
  mpz_mul_ui(n.raw(), n.raw(), y->digits);
  if (x->negative != y->negative) mpz_neg(n.raw(), n.raw());
  const int exp10 = x->exp10 + y->exp10;
  mpz_ui_pow_ui(d.raw(), 10, static_cast<unsigned long>(exp10 < 0 ? -exp10 : exp10));
  if (exp10 >= 0) {
    mpz_mul(n.raw(), n.raw(), d.raw());
    mpz_set_ui(d.raw(), 1);
  }
  return true;
}

std::optional<double> normal_ratio(mpz_srcptr p, mpz_srcptr q) {
  if (mpz_sgn(p) == 0) return 0.0;
  // Kept by the thread, so that their limbs are not allocated again.
  thread_local BigInt scaled, quotient, rest;
  // Scaled so that the whole quotient has 55 or 56 bits: |p / q| is
  // quotient * 2**-shift and the remainder only decides a tie.
  const int64_t shift =
      55 - (static_cast<int64_t>(mpz_sizeinbase(p, 2)) - static_cast<int64_t>(mpz_sizeinbase(q, 2)));
  if (shift >= 0) {
    mpz_mul_2exp(scaled.raw(), p, static_cast<mp_bitcnt_t>(shift));
    mpz_tdiv_qr(quotient.raw(), rest.raw(), scaled.raw(), q);
  } else {
    mpz_mul_2exp(scaled.raw(), q, static_cast<mp_bitcnt_t>(-shift));
    mpz_tdiv_qr(quotient.raw(), rest.raw(), p, scaled.raw());
  }
  const bool negative = mpz_sgn(quotient.raw()) < 0;
  const uint64_t whole = mpz_getlimbn(quotient.raw(), 0);
  const int bits = std::bit_width(whole);
  int64_t exponent = bits - 1 - shift;  // |p / q| in [2**exponent, 2**(exponent + 1))
  if (exponent < -1022 || exponent > 1023) return std::nullopt;
  const int drop = bits - 53;  // 2 or 3
  uint64_t kept = whole >> drop;
  const bool half = ((whole >> (drop - 1)) & 1) != 0;
  const bool beyond_half = (whole & ((uint64_t{1} << (drop - 1)) - 1)) != 0 || mpz_sgn(rest.raw()) != 0;
  if (half && (beyond_half || (kept & 1) != 0)) ++kept;
  if (kept == uint64_t{1} << 53) {
    kept >>= 1;
    if (++exponent > 1023) return std::nullopt;
  }
  const double size = std::ldexp(static_cast<double>(kept), static_cast<int>(exponent) - 52);
  return negative ? -size : size;
}

}  // namespace vq
