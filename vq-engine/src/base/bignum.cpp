/*
 * Carries out the arithmetic of BigInt and Rational by handing their GMP values to the library,
 * with results written to a fresh value or in place. The binary Rational operators first try a
 * machine-word path: small_op unpacks both operands and applies a SmallRational helper, and
 * set_small stores a result that fits; otherwise the mpq function does the work. That path does
 * not canonicalise, so it relies on lowest terms and a positive denominator throughout.
 * Conversions of both types to double meet in ratio_to_double, which does its own rounding on
 * integers.
 */
#include "base/bignum.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "base/small_rational.h"

namespace vq {

BigInt::BigInt(int64_t n) {
  mpz_init(v_);
  // mpz_set_si takes a long, which is 64 bits here; keep the path explicit for
  // the most negative value all the same.
  static_assert(sizeof(long) == 8);
  mpz_set_si(v_, static_cast<long>(n));
}

// The digits are checked by hand because mpz_set_str is more lenient, for instance about white
// space. Empty text and a lone sign give nullopt.
std::optional<BigInt> BigInt::from_decimal(std::string_view text) {
  std::string s(text);
  size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  if (i == s.size()) return std::nullopt;
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return std::nullopt;
  BigInt r;
  // mpz_set_str takes a leading '-' but not a '+', so the plus is stepped over: "+12" is passed on
  // as "12".
  if (mpz_set_str(r.v_, s.c_str() + (s[0] == '+' ? 1 : 0), 10) != 0) return std::nullopt;
  return r;
}

BigInt BigInt::pow2(uint64_t k) {
  BigInt r;
  mpz_setbit(r.v_, k);
  return r;
}

BigInt BigInt::pow(const BigInt& base, uint64_t exp) {
  BigInt r;
  mpz_pow_ui(r.v_, base.v_, exp);
  return r;
}

bool BigInt::fits_i64() const { return mpz_fits_slong_p(v_) != 0; }
int64_t BigInt::to_i64() const { return mpz_get_si(v_); }
// Zero is a case of its own because mpz_sizeinbase reports 1 for it.
uint64_t BigInt::bit_length() const { return mpz_sgn(v_) == 0 ? 0 : mpz_sizeinbase(v_, 2); }

std::string BigInt::to_decimal() const {
  // Room for the digits, a minus sign and the terminating NUL. mpz_sizeinbase can be one too high
  // in base 10, so the text is cut back to its real length afterwards.
  std::string s(mpz_sizeinbase(v_, 10) + 2, '\0');
  mpz_get_str(s.data(), 10, v_);
  s.resize(std::char_traits<char>::length(s.c_str()));
  return s;
}

double BigInt::to_double() const { return ratio_to_double(*this, BigInt(1)); }

BigInt BigInt::abs() const {
  BigInt r;
  mpz_abs(r.v_, v_);
  return r;
}

BigInt BigInt::operator-() const {
  BigInt r;
  mpz_neg(r.v_, v_);
  return r;
}
BigInt operator+(const BigInt& a, const BigInt& b) {
  BigInt r;
  mpz_add(r.v_, a.v_, b.v_);
  return r;
}
BigInt operator-(const BigInt& a, const BigInt& b) {
  BigInt r;
  mpz_sub(r.v_, a.v_, b.v_);
  return r;
}
BigInt operator*(const BigInt& a, const BigInt& b) {
  BigInt r;
  mpz_mul(r.v_, a.v_, b.v_);
  return r;
}
BigInt& BigInt::operator+=(const BigInt& b) {
  mpz_add(v_, v_, b.v_);
  return *this;
}
BigInt& BigInt::operator-=(const BigInt& b) {
  mpz_sub(v_, v_, b.v_);
  return *this;
}
BigInt& BigInt::operator*=(const BigInt& b) {
  mpz_mul(v_, v_, b.v_);
  return *this;
}
BigInt BigInt::operator<<(uint64_t k) const {
  BigInt r;
  mpz_mul_2exp(r.v_, v_, k);
  return r;
}
// Rounds toward minus infinity: -5 >> 1 is -3, not -2.
BigInt BigInt::operator>>(uint64_t k) const {
  BigInt r;
  mpz_fdiv_q_2exp(r.v_, v_, k);
  return r;
}

BigInt floor_div(const BigInt& a, const BigInt& b) {
  BigInt r;
  mpz_fdiv_q(r.raw(), a.raw(), b.raw());
  return r;
}
BigInt floor_mod(const BigInt& a, const BigInt& b) {
  BigInt r;
  mpz_fdiv_r(r.raw(), a.raw(), b.raw());
  return r;
}
// Differs from floor_div only when the signs differ and the division is inexact: -7 by 2 gives -3
// here and -4 there.
BigInt trunc_div(const BigInt& a, const BigInt& b) {
  BigInt r;
  mpz_tdiv_q(r.raw(), a.raw(), b.raw());
  return r;
}
BigInt gcd(const BigInt& a, const BigInt& b) {
  BigInt r;
  mpz_gcd(r.raw(), a.raw(), b.raw());
  return r;
}
BigInt lcm(const BigInt& a, const BigInt& b) {
  BigInt r;
  mpz_lcm(r.raw(), a.raw(), b.raw());
  return r;
}

double ratio_to_double(const BigInt& num_in, const BigInt& den_in) {
  // Either operand may be negative: the work below is done on magnitudes and the sign is put back
  // at the end.
  int sign = num_in.sign() * den_in.sign();
  if (sign == 0) return 0.0;
  BigInt num = num_in.abs();
  BigInt den = den_in.abs();
  // Scale so that the integer quotient q has at least 55 bits; the value is
  // then q * 2**-shift plus a remainder that only feeds the sticky bit.
  int64_t nb = static_cast<int64_t>(num.bit_length());
  int64_t db = static_cast<int64_t>(den.bit_length());
  // For 1/3, nb is 1 and db is 2, so shift is 56 and q is floor(2**56 / 3), which has 55 bits;
  // exponent is then -2, and 1/3 does lie in [1/4, 1/2).
  int64_t shift = 55 - (nb - db);
  BigInt q;
  BigInt rem;
  if (shift >= 0) {
    BigInt scaled = num << static_cast<uint64_t>(shift);
    mpz_tdiv_qr(q.raw(), rem.raw(), scaled.raw(), den.raw());
  } else {
    BigInt scaled = den << static_cast<uint64_t>(-shift);
    mpz_tdiv_qr(q.raw(), rem.raw(), num.raw(), scaled.raw());
  }
  bool sticky = !rem.is_zero();
  // value = q * 2**-shift, with q in [2**54, 2**56).
  int64_t qbits = static_cast<int64_t>(q.bit_length());
  int64_t exponent = qbits - 1 - shift;  // value in [2**exponent, 2**(exponent+1))
  if (exponent > 1023) return sign * std::numeric_limits<double>::infinity();
  // Bits kept: 53 for normal numbers, fewer below 2**-1022.
  int64_t keep = exponent >= -1022 ? 53 : 53 - (-1022 - exponent);
  // An exponent below -1075 means less than half of the smallest subnormal, 2**-1074, so the
  // result is a signed zero. At exactly -1075 keep is 0, and the rounding below still decides
  // between zero and 2**-1074.
  if (keep < 0) return sign * 0.0;
  int64_t drop = qbits - keep;  // >= 2
  BigInt kept = q >> static_cast<uint64_t>(drop);
  bool round_bit = mpz_tstbit(q.raw(), drop - 1) != 0;
  // True when anything lies below the round bit, in q itself or in the remainder; without it a
  // value just above a tie would be rounded as the tie.
  bool lower = sticky || mpz_scan1(q.raw(), 0) < static_cast<mp_bitcnt_t>(drop - 1);
  if (round_bit && (lower || kept.is_odd())) kept += BigInt(1);
  // kept has at most 54 bits and converts exactly; ldexp is then exact or
  // overflows to infinity.
  double mant = static_cast<double>(mpz_get_ui(kept.raw()));
  double r = std::ldexp(mant, static_cast<int>(drop - shift));
  return sign < 0 ? -r : r;
}

Rational::Rational(int64_t n) {
  mpq_init(v_);
  // mpq_init sets 0/1, so the denominator is already 1 and nothing needs reducing.
  mpz_set_si(mpq_numref(v_), static_cast<long>(n));
}
Rational::Rational(const BigInt& n) {
  mpq_init(v_);
  mpz_set(mpq_numref(v_), n.raw());
}
Rational::Rational(const BigInt& num, const BigInt& den) {
  mpq_init(v_);
  mpz_set(mpq_numref(v_), num.raw());
  mpz_set(mpq_denref(v_), den.raw());
  // GMP's mpq functions expect lowest terms and a positive denominator: 6/-4 becomes -3/2 here.
  mpq_canonicalize(v_);
}

Rational Rational::from_double(double x) {
  Rational r;
  mpq_set_d(r.v_, x);  // exact for finite doubles
  return r;
}

double Rational::to_double() const { return ratio_to_double(num(), den()); }

std::string Rational::to_string() const {
  std::string s = num().to_decimal();
  if (!is_integer()) s += "/" + den().to_decimal();
  return s;
}

Rational Rational::abs() const {
  Rational r;
  mpq_abs(r.v_, v_);
  return r;
}
Rational Rational::inverse() const {
  Rational r;
  mpq_inv(r.v_, v_);
  return r;
}
Rational Rational::operator-() const {
  Rational r;
  mpq_neg(r.v_, v_);
  return r;
}
namespace {

bool small_parts(mpq_srcptr q, SmallRational& out) {
  mpz_srcptr n = mpq_numref(q);
  mpz_srcptr d = mpq_denref(q);
  if (mpz_size(n) > 1 || mpz_size(d) > 1) return false;
  // A zero numerator has no limbs and reads as 0, so zero passes as 0/1. The limit is tested on
  // the unsigned magnitudes, before the casts to int64_t.
  const mp_limb_t magnitude = mpz_getlimbn(n, 0);
  const mp_limb_t den = mpz_getlimbn(d, 0);
  if (magnitude > kSmallRationalPartMax || den > kSmallRationalPartMax) return false;
  out.num = mpz_sgn(n) < 0 ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  out.den = static_cast<int64_t>(den);
  return true;
}

// Machine-word forms of an operator: true with the result in out when both
// operands and the result fit.
template <class Op>
bool small_op(mpq_srcptr a, mpq_srcptr b, Op op, SmallRational& out) {
  SmallRational x;
  SmallRational y;
  return small_parts(a, x) && small_parts(b, y) && op(x, y, out);
}

bool small_difference(SmallRational a, SmallRational b, SmallRational& out) {
  return small_rational_sum(a, {-b.num, b.den}, out);
}
bool small_quotient(SmallRational a, SmallRational b, SmallRational& out) {
  // A zero divisor is refused before it can be inverted, which leaves the case to mpq_div.
  return b.num != 0 && small_rational_product(a, small_rational_inverse(b), out);
}

// Stores r as it is, so r must already be in lowest terms with a positive denominator.
void set_small(mpq_ptr q, SmallRational r) {
  mpz_set_si(mpq_numref(q), static_cast<long>(r.num));
  mpz_set_ui(mpq_denref(q), static_cast<unsigned long>(r.den));
}

}  // namespace

Rational operator+(const Rational& a, const Rational& b) {
  Rational r;
  if (SmallRational z; small_op(a.v_, b.v_, small_rational_sum, z)) {
    set_small(r.v_, z);
  } else {
    mpq_add(r.v_, a.v_, b.v_);
  }
  return r;
}
Rational operator-(const Rational& a, const Rational& b) {
  Rational r;
  if (SmallRational z; small_op(a.v_, b.v_, small_difference, z)) {
    set_small(r.v_, z);
  } else {
    mpq_sub(r.v_, a.v_, b.v_);
  }
  return r;
}
Rational operator*(const Rational& a, const Rational& b) {
  Rational r;
  if (SmallRational z; small_op(a.v_, b.v_, small_rational_product, z)) {
    set_small(r.v_, z);
  } else {
    mpq_mul(r.v_, a.v_, b.v_);
  }
  return r;
}
Rational operator/(const Rational& a, const Rational& b) {
  Rational r;
  if (SmallRational z; small_op(a.v_, b.v_, small_quotient, z)) {
    set_small(r.v_, z);
  } else {
    mpq_div(r.v_, a.v_, b.v_);
  }
  return r;
}
Rational& Rational::operator+=(const Rational& b) {
  // z is complete before v_ is written, so x += x works on this path too.
  if (SmallRational z; small_op(v_, b.v_, small_rational_sum, z)) {
    set_small(v_, z);
  } else {
    mpq_add(v_, v_, b.v_);
  }
  return *this;
}
Rational& Rational::operator-=(const Rational& b) {
  if (SmallRational z; small_op(v_, b.v_, small_difference, z)) {
    set_small(v_, z);
  } else {
    mpq_sub(v_, v_, b.v_);
  }
  return *this;
}
Rational& Rational::operator*=(const Rational& b) {
  if (SmallRational z; small_op(v_, b.v_, small_rational_product, z)) {
    set_small(v_, z);
  } else {
    mpq_mul(v_, v_, b.v_);
  }
  return *this;
}

}  // namespace vq
