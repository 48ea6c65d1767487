// The power operator: exact integer and Fraction powers under size guards,
// float powers with Python's special cases, and complex powers. The 64-bit
// squaring loop comes first and builds no big integer unless it overflows.
#include <cmath>
#include <optional>

#include "py/arith.h"
#include "numeric/pympf/arith.h"
#include "numeric/pympf/values.h"
#include "symbolic/pysym/bridge.h"

namespace vq {

using namespace arith_detail;

namespace {

// Exact Fraction powers take integer exponents within this magnitude.
constexpr int64_t kMaxFractionExponent = 100000;

// The power guard: the result of b**n has at least (bits(b) - 1) * n + 1 bits,
// so a request past the limit is refused before any multiplication.
bool power_too_long(uint64_t base_bits, uint64_t n) {
  const unsigned __int128 counted = base_bits == 0 ? 0 : base_bits - 1;
  return counted * n > kMaxIntegerBits;
}

// m**n by squaring in 64 bits; nothing when a needed product overflows.
std::optional<int64_t> i64_pow(int64_t m, uint64_t n) {
  int64_t result = 1;
  int64_t base = m;
  while (true) {
    if ((n & 1) != 0 && __builtin_mul_overflow(result, base, &result)) return std::nullopt;
    n >>= 1;
    if (n == 0) return result;
    // Squaring is only done when a higher bit needs it, so its overflow means
    // the result overflows too.
    if (__builtin_mul_overflow(base, base, &base)) return std::nullopt;
  }
}

PyResult small_int_pow(int64_t m, int64_t n) {
  if (n < 0) {
    if (m == 0) return py_zero_division();
    return float_pow(static_cast<double>(m), static_cast<double>(n));
  }
  if (m == -1) return PyValue::from_int((n & 1) != 0 ? -1 : 1);
  if (m == 0) return PyValue::from_int(n == 0 ? 1 : 0);
  if (m == 1) return PyValue::from_int(1);
  if (n >= (int64_t{1} << 32)) return py_unsupported("an integer beyond 64 bits");
  if (std::optional<int64_t> r = i64_pow(m, static_cast<uint64_t>(n))) return PyValue::from_int(*r);
  return bigint_pow_guarded(BigInt(m), static_cast<uint64_t>(n));
}


// Both operands through as_f64, the left first, then float_pow.
PyResult real_pow(const PyValue& a, const PyValue& b) {
  double x = VQ_TRY(as_f64(a));
  double y = VQ_TRY(as_f64(b));
  return float_pow(x, y);
}

// The rule for a Fraction base or exponent.
PyResult fraction_operand_pow(const PyValue& a, const PyValue& b) {
  std::optional<int64_t> n;
  if (is_small_int(b)) {
    n = small_int(b);
  } else if (b.is(PyKind::Fraction) && b.as_fraction().is_integer()) {
    BigInt whole = b.as_fraction().num();
    if (!whole.fits_i64()) return py_unsupported("an integer beyond 64 bits");
    n = whole.to_i64();
  }
  if (!n) {
    if (is_real_kind(a) || a.is(PyKind::Fraction)) return real_pow(a, b);
    return unsupported_operand("**");
  }
  if (is_integer_like(a)) {
    if (*n < 0) return fraction_pow(Rational(bigint_of(a)), *n);
    return py_pow(a, PyValue::from_int(*n));
  }
  if (a.is(PyKind::Float)) return float_pow(a.as_float(), static_cast<double>(*n));
  if (a.is(PyKind::Fraction)) return fraction_pow(a.as_fraction(), *n);
  return unsupported_operand("**");
}

PyResult bigint_operand_pow(const PyValue& a, const PyValue& b) {
  BigInt base = bigint_of(a);
  BigInt exponent = bigint_of(b);
  if (exponent.sign() < 0) return real_pow(a, b);
  if (base.is_zero()) return PyValue::from_int(0);
  if (base == BigInt(1)) return PyValue::from_int(1);
  if (base == BigInt(-1)) return PyValue::from_int(exponent.is_odd() ? -1 : 1);
  if (exponent.bit_length() > 64) return py_unsupported("an integer beyond 64 bits");
  return bigint_pow_guarded(base, mpz_get_ui(exponent.raw()));
}

ComplexPair complex_mul(ComplexPair x, ComplexPair y) {
  return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}

// base**n by squaring from the lowest bit up.
ComplexPair complex_pow_unsigned(ComplexPair base, uint64_t n) {
  ComplexPair r{1.0, 0.0};
  ComplexPair p = base;
  for (uint64_t mask = 1; mask > 0 && n >= mask; mask <<= 1) {
    if ((n & mask) != 0) r = complex_mul(r, p);
    p = complex_mul(p, p);
  }
  return r;
}

}  // namespace

PyResult py_pow(const PyValue& a, const PyValue& b) {
  if (is_small_int(a) && is_small_int(b)) return small_int_pow(small_int(a), small_int(b));
  if (a.is(PyKind::Mpf) || b.is(PyKind::Mpf)) {
    if (std::optional<PyResult> r = mpf_binary_op(a, b, "**")) return std::move(*r);
  }
  if (std::optional<PyResult> r = sym_binary_op(a, b, "**")) return std::move(*r);

  if (a.is(PyKind::Complex) || b.is(PyKind::Complex)) {
    std::optional<ComplexPair> x = as_complex(a);
    std::optional<ComplexPair> y = as_complex(b);
    if (x && y) {
      ComplexPair r = VQ_TRY(complex_pow(*x, *y));
      return make_complex(r.re, r.im);
    }
  }
  if (a.is(PyKind::Fraction) || b.is(PyKind::Fraction)) return fraction_operand_pow(a, b);
  if (is_integer_like(a) && is_integer_like(b)) return bigint_operand_pow(a, b);
  if (is_real_kind(a) && is_real_kind(b)) return real_pow(a, b);
  return unsupported_operand("**");
}

PyResult float_pow(double x, double y) {
  if (y == 0.0) return make_float(1.0);
  if (std::isnan(x)) return make_float(x);
  if (std::isnan(y)) return make_float(x == 1.0 ? 1.0 : y);
  const bool y_finite = std::isfinite(y);
  if (y_finite && y < 0.0 && x == 0.0) return py_zero_division();
  // An infinite base answers as Python's: +inf (or 0.0) unless y is an odd
  // integer, never a complex number.
  if (y_finite && std::floor(y) != y && x < 0.0 && std::isfinite(x)) {
    ComplexPair r = VQ_TRY(complex_pow({x, 0.0}, {y, 0.0}));
    return make_complex(r.re, r.im);
  }
  const double r = std::pow(x, y);
  if (std::isinf(r) && std::isfinite(x) && y_finite) return py_overflow();
  return make_float(r);
}

PyResultOf<ComplexPair> complex_pow(ComplexPair base, ComplexPair exponent) {
  const double a = base.re, b = base.im, c = exponent.re, d = exponent.im;
  ComplexPair r;
  if (d == 0.0 && std::floor(c) == c && std::fabs(c) <= 100.0) {
    if (c == 0.0) {
      r = {1.0, 0.0};
    } else {
      ComplexPair p = complex_pow_unsigned(base, static_cast<uint64_t>(std::fabs(c)));
      if (c < 0.0) {
        r = VQ_TRY(complex_div({1.0, 0.0}, p));
      } else {
        r = p;
      }
    }
  } else if (c == 0.0 && d == 0.0) {
    r = {1.0, 0.0};
  } else if (a == 0.0 && b == 0.0) {
    // A NaN imaginary part compares unequal to 0 and so counts as non-zero.
    if (d != 0.0 || c < 0.0) return py_zero_division();
    r = {0.0, 0.0};
  } else {
    const double v = std::hypot(a, b);
    double len = std::pow(v, c);
    const double t = std::atan2(b, a);
    double phi = c * t;
    if (d != 0.0) {
      len = len / std::exp(t * d);
      phi = phi + d * std::log(v);
    }
    r = {len * std::cos(phi), len * std::sin(phi)};
  }
  const bool inputs_finite = std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
  if (inputs_finite && !(std::isfinite(r.re) && std::isfinite(r.im))) return py_overflow();
  return r;
}

PyResult bigint_pow_guarded(const BigInt& b, uint64_t n) {
  if (power_too_long(b.bit_length(), n)) return py_unsupported("an integer beyond 64 bits");
  BigInt r;
  mpz_pow_ui(r.raw(), b.raw(), n);
  return make_integer(std::move(r));
}

PyResult fraction_pow(const Rational& q, int64_t n) {
  if (n < -kMaxFractionExponent || n > kMaxFractionExponent) {
    return py_unsupported("an exact power beyond 100000");
  }
  Rational base = q;
  if (n < 0) {
    if (q.is_zero()) return py_zero_division();
    base = q.inverse();
  }
  const uint64_t k = n < 0 ? static_cast<uint64_t>(-n) : static_cast<uint64_t>(n);
  // The same guard as integer powers, on each part: a base of millions of bits
  // raised to a large exponent would otherwise exhaust memory.
  if (power_too_long(mpz_sizeinbase(base.num_raw(), 2), k) || power_too_long(mpz_sizeinbase(base.den_raw(), 2), k)) {
    return py_unsupported("an integer beyond 64 bits");
  }
  // Powers of coprime parts stay coprime, so the result is already in lowest terms.
  Rational r;
  mpz_pow_ui(mpq_numref(r.raw()), base.num_raw(), k);
  mpz_pow_ui(mpq_denref(r.raw()), base.den_raw(), k);
  return make_fraction(std::move(r));
}

}  // namespace vq
