// Reading a series term as geometric groups ratio**n * f(n), and the exact
// powers and double quotients that the whole summation engine shares.
#include <gmp.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "series/pysum.h"
#include "symbolic/pysym/bridge.h"

namespace vq {

namespace {

// The largest exact power, numerator and denominator bits together.
constexpr uint64_t kMaxPowerBits = 4000000;
// A ratio this large makes every later power of it hopeless.
constexpr uint64_t kMaxRatioBits = 16384;
// With the index coefficient capped at 64 and the exponent constant at 4096, a 256-bit base gives
// a ratio of at most 256 * 64 = 16384 bits, exactly kMaxRatioBits, and a constant of at most 256 *
// 4096 = 1,048,576 bits, below kMaxPowerBits. Raising one of these limits means checking the
// others.
constexpr uint64_t kMaxBaseBits = 256;
constexpr size_t kMaxSummands = 64;
constexpr int64_t kMaxIndexCoefficient = 64;
constexpr int64_t kMaxExponentConstant = 4096;
// An outer exponent below this is not refused: the factor is handed back as not a power.
constexpr int64_t kLowestIndexPower = -64;
constexpr unsigned kMaxPowerDepth = 8;

// GMP reports one digit for zero, so zero is counted apart as 0 bits.
uint64_t mpz_bits(mpz_srcptr z) { return mpz_sgn(z) == 0 ? 0 : mpz_sizeinbase(z, 2); }

// |z| rounded to a double from its top 64 bits, any lower set bit kept as a
// sticky bit so that the one rounding to 53 bits is to nearest even.
double magnitude_f64(mpz_srcptr z) {
  const uint64_t bits = mpz_bits(z);
  if (bits == 0) return 0.0;
  // More than 1024 bits means at least 2**1024, above the largest finite double.
  if (bits > 1024) return INFINITY;
  if (bits <= 64) {
    uint64_t m = 0;
    mpz_export(&m, nullptr, -1, sizeof m, 0, 0, z);
    return static_cast<double>(m);
  }
  mpz_t top;
  mpz_init(top);
  // For z = 2**65 + 2**12 + 1 the shift is 2 and the top is 2**63 + 2**10, a tie between two
  // doubles. The lost 1 sets the sticky bit, so the result rounds up to 2**65 + 2**13 where the
  // bare tie would fall to 2**65.
  const uint64_t shift = bits - 64;
  mpz_tdiv_q_2exp(top, z, shift);
  uint64_t m = 0;
  mpz_export(&m, nullptr, -1, sizeof m, 0, 0, top);
  mpz_clear(top);
  // The bit below the 64 kept ones lies far under the rounding position of
  // a double, so setting it stands for every lost bit.
  if (mpz_scan1(z, 0) < shift) m |= 1;
  return std::ldexp(static_cast<double>(m), static_cast<int>(shift));
}

PyResultOf<PowerParts> failure(std::string_view reason) { return summation_unsupported(reason); }

PowerParts parts(Rational constant, Rational ratio) {
  return PowerParts{PowerParts::Kind::Parts, std::move(constant), std::move(ratio)};
}

// The integer of a Number when it fits 64 bits.
std::optional<int64_t> small_integer(const Rational& q) {
  if (!q.is_integer()) return std::nullopt;
  const BigInt n = q.num();
  if (!n.fits_i64()) return std::nullopt;
  return n.to_i64();
}

}  // namespace

PyError summation_unsupported(std::string_view reason) { return py_unsupported("summation: " + std::string(reason)); }

uint64_t rational_size_bits(const Rational& q) { return mpz_bits(q.num_raw()) + mpz_bits(q.den_raw()); }

// Each part is rounded to a double before the division rounds once more, so the result need not be
// the double nearest to q.
double quotient_f64(const Rational& q) {
  double num = magnitude_f64(q.num_raw());
  if (q.sign() < 0) num = -num;
  return num / magnitude_f64(q.den_raw());
}

bool all_integers(std::span<const Rational> values) {
  for (const Rational& v : values)
    if (!v.is_integer()) return false;
  return true;
}

// The exponent is tested before the base, so 0**0 is 1.
PyResultOf<Rational> rational_pow_i64(const Rational& base, int64_t k) {
  if (k == 0) return Rational(1);
  if (base.is_zero()) {
    if (k > 0) return Rational(0);
    return summation_unsupported("zero to a negative power");
  }
  // Negating in unsigned arithmetic keeps the lowest int64_t defined: its magnitude is 2**63.
  const uint64_t magnitude = k < 0 ? uint64_t{0} - static_cast<uint64_t>(k) : static_cast<uint64_t>(k);
  // The size is bounded before anything is computed: 3/2 counts 2 + 2 bits, so its power 1,000,000
  // just passes and the next is refused.
  uint64_t total = 0;
  if (__builtin_mul_overflow(rational_size_bits(base), magnitude, &total) || total > kMaxPowerBits)
    return summation_unsupported("a power too large to hold exactly");
  Rational q = k < 0 ? base.inverse() : base;
  // Numerator and denominator stay coprime under powers, so no reduction is
  // needed afterwards.
  Rational out;
  mpz_pow_ui(mpq_numref(out.raw()), q.num_raw(), magnitude);
  mpz_pow_ui(mpq_denref(out.raw()), q.den_raw(), magnitude);
  return out;
}

// Writes a factor as constant * ratio**index. For 2**(3 n - 1) the coefficients are c = -1 and a =
// 3, giving the constant 1/2 and the ratio 8. A factor of another shape is returned as not a
// power, while an index in an exponent that cannot be split this way is an error.
PyResultOf<PowerParts> index_power_parts(const SymExpr& factor, std::string_view index, unsigned depth) {
  if (depth > kMaxPowerDepth || !factor.is(SymTag::Pow)) return PowerParts{};
  const SymExpr& b = factor.base();
  const SymExpr& e = factor.exponent();
  if (sym_has_symbol(e, index)) {
    if (!b.is(SymTag::Number)) return failure("a power of the index with a base that is not rational");
    const Rational base = b.number();
    if (base.is_zero() || rational_size_bits(base) > kMaxBaseBits) return failure("a power of the index with this base");
    BasicResult<Poly, PolyConversionError> p = sym_to_rational_poly(e, poly_generator(index));
    // Two coefficients mean the exponent is linear in the index; a square, or an index that
    // cancels out, is refused here.
    if (!p.ok() || p->coeffs.size() != 2 || !all_integers(p->coeffs))
      return failure("a power of the index whose exponent is not a n + c with integers a, c");
    const std::optional<int64_t> c = small_integer(p->coeffs[0]);
    const std::optional<int64_t> a = small_integer(p->coeffs[1]);
    if (!a || !c || *a < -kMaxIndexCoefficient || *a > kMaxIndexCoefficient || *c < -kMaxExponentConstant ||
        *c > kMaxExponentConstant)
      return failure("an exponent coefficient too large");
    Rational constant = VQ_TRY(rational_pow_i64(base, *c));
    Rational ratio = VQ_TRY(rational_pow_i64(base, *a));
    return parts(std::move(constant), std::move(ratio));
  }
  // (c r**n)**k = c**k (r**k)**n is relied on for integer k only. (2**(n + 1))**3 has inner parts
  // 2 and 2, and becomes 8 * 8**n. For n**-2 the inner call finds no power, and the whole factor
  // stays in the coefficient.
  if (sym_has_symbol(b, index) && e.is(SymTag::Number) && e.num().is_integer() && e.num() >= SymNum(kLowestIndexPower)) {
    const PowerParts inner = VQ_TRY(index_power_parts(b, index, depth + 1));
    if (inner.kind == PowerParts::Kind::NotAPower) return inner;
    // The exponent has a lower limit but no upper one so far, hence the 64-bit check here and the
    // size limit in rational_pow_i64.
    const std::optional<int64_t> k = small_integer(e.number());
    if (!k) return failure("a power too large to hold exactly");
    Rational constant = VQ_TRY(rational_pow_i64(inner.constant, *k));
    Rational ratio = VQ_TRY(rational_pow_i64(inner.ratio, *k));
    return parts(std::move(constant), std::move(ratio));
  }
  return PowerParts{};
}

// Splits each summand into a ratio and a coefficient, then joins equal ratios. 3 n 2**n + 2**(n +
// 1) yields 3 n and 2, both at ratio 2, hence one group with coefficient 3 n + 2. A summand with
// no index power has ratio 1.
PyResultOf<std::vector<GeometricGroup>> geometric_groups(const SymExpr& term, std::string_view index) {
  const std::vector<SymExpr> single{term};
  const std::vector<SymExpr>& summands = term.is(SymTag::Add) ? term.args() : single;
  if (summands.size() > kMaxSummands) return summation_unsupported("too many terms");
  std::vector<GeometricGroup> groups;
  for (const SymExpr& summand : summands) {
    Rational constant(1), ratio(1);
    std::vector<SymExpr> kept;
    const std::vector<SymExpr> alone{summand};
    const std::vector<SymExpr>& factors = summand.is(SymTag::Mul) ? summand.args() : alone;
    for (const SymExpr& factor : factors) {
      PowerParts p = VQ_TRY(index_power_parts(factor, index, 0));
      if (p.kind == PowerParts::Kind::NotAPower) {
        kept.push_back(factor);
        continue;
      }
      constant *= p.constant;
      ratio *= p.ratio;
      // Checked after each factor, so a long product is stopped before its numbers grow far past
      // the limits.
      if (rational_size_bits(ratio) > kMaxRatioBits || rational_size_bits(constant) > kMaxPowerBits)
        return summation_unsupported("a power too large to hold exactly");
    }
    SymExpr coefficient = sym_mul({sym_number(std::move(constant)), sym_mul(std::move(kept))});
    bool merged = false;
    for (GeometricGroup& g : groups) {
      // Ratios are exact, so equality is reliable and each ratio has one group, in order of first
      // appearance. 2**n * 2**(-n) joins the plain terms at ratio 1.
      if (g.ratio == ratio) {
        g.coefficient = sym_add({g.coefficient, std::move(coefficient)});
        merged = true;
        break;
      }
    }
    if (!merged) groups.push_back(GeometricGroup{std::move(ratio), std::move(coefficient)});
  }
  return groups;
}

}  // namespace vq
