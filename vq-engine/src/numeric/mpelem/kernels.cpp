// Fixed-point kernels for e**x, sin x and cos x up to 1024 bits. MPFR's
// general functions pay for generality these precisions do not need: here the
// argument is reduced by a multiple of ln 2 (and then by 1024) or of pi/2,
// summed as a Taylor series over integers with guard bits, and rounded once.
//
// Two ways compute the same integers: a 256-bit fixed-width way (four words
// and a sign, no allocation) while the working width stays below 251 bits, and
// GMP integers above. Both shift right toward minus infinity and divide by the
// small divisors truncating the magnitude, so they agree bit for bit.
#include <gmp.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "base/bignum.h"
#include "base/saturate.h"
#include "numeric/mpelem.h"
#include "numeric/pympf.h"

namespace vq {
namespace {

constexpr uint64_t kKernelMaxBits = 1024;

constexpr double kExpArgBound = 1e6;
constexpr uint64_t kExpGuardBits = 48;
constexpr double kLn2 = 0.6931471805599453;
// e**x = (e**(r/1024))**(2**10): the series runs on an argument below
// 2**-10 and ten squarings bring it back.
constexpr uint64_t kExpHalvingBits = 10;
constexpr int kExpSquarings = 10;
// Squaring multiplies the relative error by 2**10 and the result must stay
// far inside MPFR's exponent range.
constexpr int64_t kExpMaxResultExponent = 268435456;

constexpr double kSinCosArgBound = 1e15;
constexpr uint64_t kSinCosGuardBits = 64;
constexpr double kHalfPi = 1.5707963267948966;
// From this multiple on, k*pi/2 loses more than 20 bits of the constant's 32
// guard bits to the product, so the wider constant is used.
constexpr int64_t kBigMultiple = int64_t{1} << 20;
constexpr uint64_t kCancelSmallBits = 24;
constexpr uint64_t kCancelExtraOffset = 72;
constexpr uint64_t kCancelExtraLimit = 2048;

// A series that still has a term of this order is not converging at the
// expected rate: leave it to MPFR.
constexpr unsigned long kLastSeriesTerm = 399;
constexpr uint64_t kFixedWidthLimit = 251;
constexpr size_t kFixedLimbs = 4;

uint64_t bit_length(mpz_srcptr z) { return mpz_sgn(z) == 0 ? 0 : mpz_sizeinbase(z, 2); }

// Integers reused by every kernel call of the thread. The kernels never call
// each other while one of them is running, so one set suffices.
struct KernelScratch {
  BigInt reduced;
  BigInt square;
  BigInt sum;
  BigInt term;
};
KernelScratch& scratch() {
  thread_local KernelScratch s;
  return s;
}

// out = trunc(x * 2**bits) for a finite x.
void to_fixed(mpz_ptr out, const MpFloat& x, uint64_t bits) {
  const mpfr_exp_t e = mpfr_get_z_2exp(out, x.raw());  // x = out * 2**e
  const int64_t shift = static_cast<int64_t>(e) + static_cast<int64_t>(bits);
  if (shift >= 0) {
    mpz_mul_2exp(out, out, static_cast<mp_bitcnt_t>(shift));
  } else {
    mpz_tdiv_q_2exp(out, out, static_cast<mp_bitcnt_t>(-shift));
  }
}

// out = X - (C*k >> guard), the reduced argument with `bits` fractional bits.
// The product is formed in place (GMP's own signed multiply) so the hot path
// allocates nothing beyond the cached constant's copy.
bool reduce_by(mpz_ptr out, const MpFloat& x, int kind, uint64_t guard, int64_t k, uint64_t bits) {
  if (!mpfr_number_p(x.raw())) return false;
  std::optional<BigInt> c = mp_fixed_constant(kind, bits);
  if (!c) return false;
  to_fixed(out, x, bits);
  mpz_mul_si(c->raw(), c->raw(), static_cast<long>(k));
  mpz_fdiv_q_2exp(c->raw(), c->raw(), guard);
  mpz_sub(out, out, c->raw());
  return true;
}

bool reduce_half_pi_into(mpz_ptr out, const MpFloat& x, bool big, int64_t k, uint64_t bits) {
  return big ? reduce_by(out, x, kFixedHalfPiWide, 96, k, bits) : reduce_by(out, x, kFixedHalfPi, 32, k, bits);
}

// z * 2**exp2 rounded once to exactly p bits, ties to even, then widened
// (exactly) to the whole words every MpFloat has.
MpFloat round_scaled(mpz_srcptr z, int64_t exp2, uint64_t p) {
  MpFloat r(p);
  mpfr_set_prec(r.raw(), static_cast<mpfr_prec_t>(p));
  mpfr_set_z_2exp(r.raw(), z, static_cast<mpfr_exp_t>(exp2), MPFR_RNDN);
  mpfr_prec_round(r.raw(), mp_detail::word_bits(p), MPFR_RNDN);
  return r;
}

// ---- 256-bit signed fixed-width integers ---------------------------------

struct Fixed {
  mp_limb_t m[kFixedLimbs] = {0, 0, 0, 0};  // magnitude, least significant word first
  bool negative = false;
};

bool fixed_is_zero(const Fixed& a) { return (a.m[0] | a.m[1] | a.m[2] | a.m[3]) == 0; }

bool fixed_from(Fixed& out, mpz_srcptr z) {
  const size_t n = mpz_size(z);
  if (n > kFixedLimbs) return false;
  const mp_limb_t* limbs = mpz_limbs_read(z);
  for (size_t i = 0; i < kFixedLimbs; ++i) out.m[i] = i < n ? limbs[i] : 0;
  out.negative = mpz_sgn(z) < 0;
  return true;
}

Fixed fixed_pow2(uint64_t bits) {
  Fixed f;
  f.m[bits / 64] = mp_limb_t{1} << (bits % 64);
  return f;
}

// floor(a * b / 2**shift); false when the result needs more than 256 bits.
bool fixed_mul_shift(Fixed& out, const Fixed& a, const Fixed& b, uint64_t shift) {
  mp_limb_t product[2 * kFixedLimbs];
  mpn_mul_n(product, a.m, b.m, kFixedLimbs);
  const size_t words = shift / 64;
  const unsigned bits = static_cast<unsigned>(shift % 64);
  bool dropped = false;
  for (size_t i = 0; i < words; ++i) dropped = dropped || product[i] != 0;
  if (bits != 0) dropped = dropped || (product[words] & ((mp_limb_t{1} << bits) - 1)) != 0;
  const size_t n = 2 * kFixedLimbs - words;
  mp_limb_t shifted[2 * kFixedLimbs] = {};
  if (bits != 0) {
    mpn_rshift(shifted, product + words, static_cast<mp_size_t>(n), bits);
  } else {
    for (size_t i = 0; i < n; ++i) shifted[i] = product[words + i];
  }
  for (size_t i = kFixedLimbs; i < n; ++i) {
    if (shifted[i] != 0) return false;
  }
  const bool negative = a.negative != b.negative;
  // Toward minus infinity: a negative product that lost bits grows in magnitude.
  if (negative && dropped && mpn_add_1(shifted, shifted, kFixedLimbs, 1) != 0) return false;
  for (size_t i = 0; i < kFixedLimbs; ++i) out.m[i] = shifted[i];
  out.negative = negative && !fixed_is_zero(out);
  return true;
}

// a / d with the magnitude truncated; a zero quotient has no sign.
void fixed_div_small(Fixed& a, mp_limb_t d) {
  mpn_divrem_1(a.m, 0, a.m, kFixedLimbs, d);
  if (fixed_is_zero(a)) a.negative = false;
}

void fixed_negate(Fixed& a) {
  if (!fixed_is_zero(a)) a.negative = !a.negative;
}

// s += t; false on overflow of the width.
bool fixed_add(Fixed& s, const Fixed& t) {
  if (s.negative == t.negative) return mpn_add_n(s.m, s.m, t.m, kFixedLimbs) == 0;
  if (mpn_cmp(s.m, t.m, kFixedLimbs) >= 0) {
    mpn_sub_n(s.m, s.m, t.m, kFixedLimbs);
  } else {
    mpn_sub_n(s.m, t.m, s.m, kFixedLimbs);
    s.negative = t.negative;
  }
  if (fixed_is_zero(s)) s.negative = false;
  return true;
}

// A read-only GMP view of a fixed-width integer (GMP normalises the size).
mpz_srcptr fixed_view(mpz_t view, const Fixed& a) {
  const mp_size_t n = static_cast<mp_size_t>(kFixedLimbs);
  return mpz_roinit_n(view, a.m, a.negative ? -n : n);
}

// ---- exponential ---------------------------------------------------------

enum class Series { Done, TooLong, Overflow };

// S = e**(R / 2**w) squared ten times, all with w fractional bits.
Series exp_series_fixed(Fixed& sum, const Fixed& r, uint64_t w) {
  sum = fixed_pow2(w);
  Fixed term = sum;
  for (unsigned long n = 1;; ++n) {
    if (!fixed_mul_shift(term, term, r, w)) return Series::Overflow;
    fixed_div_small(term, n);
    if (fixed_is_zero(term)) break;
    if (n >= kLastSeriesTerm) return Series::TooLong;
    if (!fixed_add(sum, term)) return Series::Overflow;
  }
  for (int i = 0; i < kExpSquarings; ++i) {
    if (!fixed_mul_shift(sum, sum, sum, w)) return Series::Overflow;
  }
  return Series::Done;
}

Series exp_series_big(mpz_ptr sum, mpz_ptr term, mpz_srcptr r, uint64_t w) {
  mpz_set_ui(sum, 0);
  mpz_setbit(sum, w);
  mpz_set(term, sum);
  for (unsigned long n = 1;; ++n) {
    mpz_mul(term, term, r);
    mpz_fdiv_q_2exp(term, term, w);
    mpz_tdiv_q_ui(term, term, n);
    if (mpz_sgn(term) == 0) break;
    if (n >= kLastSeriesTerm) return Series::TooLong;
    mpz_add(sum, sum, term);
  }
  for (int i = 0; i < kExpSquarings; ++i) {
    mpz_mul(sum, sum, sum);
    mpz_fdiv_q_2exp(sum, sum, w);
  }
  return Series::Done;
}

std::optional<MpFloat> exp_kernel(const MpFloat& x, uint64_t p) {
  if (p > kKernelMaxBits) return std::nullopt;
  const double d = mpf_to_f64(x);
  if (!(std::fabs(d) < kExpArgBound) || mpfr_zero_p(x.raw())) return std::nullopt;

  const uint64_t w = p + kExpGuardBits;
  const int64_t k = saturating_trunc_i64(std::round(d / kLn2));
  KernelScratch& s = scratch();
  if (!reduce_by(s.reduced.raw(), x, kFixedLn2, 32, k, w)) return std::nullopt;
  mpz_fdiv_q_2exp(s.reduced.raw(), s.reduced.raw(), kExpHalvingBits);

  Fixed r;
  mpz_srcptr sum = nullptr;
  mpz_t view;
  Fixed fixed_sum;
  if (w < kFixedWidthLimit && fixed_from(r, s.reduced.raw())) {
    if (exp_series_fixed(fixed_sum, r, w) != Series::Done) return std::nullopt;
    sum = fixed_view(view, fixed_sum);
  } else {
    if (exp_series_big(s.sum.raw(), s.term.raw(), s.reduced.raw(), w) != Series::Done) return std::nullopt;
    sum = s.sum.raw();
  }

  MpFloat result = round_scaled(sum, k - static_cast<int64_t>(w), p);
  if (!mpfr_regular_p(result.raw())) return std::nullopt;
  const int64_t e = mpfr_get_exp(result.raw());
  if (e > kExpMaxResultExponent || e < -kExpMaxResultExponent) return std::nullopt;
  return result;
}

MpFloat exp_library(const MpFloat& x, uint64_t p) {
  MpFloat r(p);
  mpfr_srcptr v = x.raw();
  if (mpfr_nan_p(v)) {
    mpfr_set_nan(r.raw());
  } else if (mpfr_inf_p(v)) {
    if (mpfr_signbit(v)) {
      mpfr_set_zero(r.raw(), 1);
    } else {
      mpfr_set_inf(r.raw(), 1);
    }
  } else if (mpfr_zero_p(v)) {
    mpfr_set_ui(r.raw(), 1, MPFR_RNDN);
  } else {
    // MPFR's overflow already gives +inf and its underflow +0 with
    // rounding to nearest.
    MpConstsBorrow borrow;
    mpfr_exp(r.raw(), v, MPFR_RNDN);
  }
  return r;
}

// ---- sine and cosine -----------------------------------------------------

// With R2 = R*R >> L: sine S = R - R*R2/(2*3) + ..., cosine S = 2**L - 2**L*R2/(1*2) + ...
Series sincos_series_fixed(Fixed& sum, const Fixed& r, uint64_t l, bool cosine) {
  Fixed r2;
  if (!fixed_mul_shift(r2, r, r, l)) return Series::Overflow;
  sum = cosine ? fixed_pow2(l) : r;
  Fixed term = sum;
  for (unsigned long n = 1;; ++n) {
    if (!fixed_mul_shift(term, term, r2, l)) return Series::Overflow;
    fixed_div_small(term, cosine ? (2 * n - 1) * (2 * n) : (2 * n) * (2 * n + 1));
    fixed_negate(term);
    if (fixed_is_zero(term)) break;
    if (n >= kLastSeriesTerm) return Series::TooLong;
    if (!fixed_add(sum, term)) return Series::Overflow;
  }
  return Series::Done;
}

Series sincos_series_big(mpz_ptr sum, mpz_ptr term, mpz_ptr r2, mpz_srcptr r, uint64_t l, bool cosine) {
  mpz_mul(r2, r, r);
  mpz_fdiv_q_2exp(r2, r2, l);
  if (cosine) {
    mpz_set_ui(sum, 0);
    mpz_setbit(sum, l);
  } else {
    mpz_set(sum, r);
  }
  mpz_set(term, sum);
  for (unsigned long n = 1;; ++n) {
    mpz_mul(term, term, r2);
    mpz_fdiv_q_2exp(term, term, l);
    mpz_tdiv_q_ui(term, term, cosine ? (2 * n - 1) * (2 * n) : (2 * n) * (2 * n + 1));
    mpz_neg(term, term);
    if (mpz_sgn(term) == 0) break;
    if (n >= kLastSeriesTerm) return Series::TooLong;
    mpz_add(sum, sum, term);
  }
  return Series::Done;
}

}  // namespace

MpFloat mp_exp_fixed(const MpFloat& x, uint64_t p) {
  if (std::optional<MpFloat> r = exp_kernel(x, p)) return std::move(*r);
  return exp_library(x, p);
}

std::optional<BigInt> mp_reduce_half_pi(const MpFloat& x, bool big, int64_t k, uint64_t bits) {
  BigInt out;
  if (!reduce_half_pi_into(out.raw(), x, big, k, bits)) return std::nullopt;
  return out;
}

std::optional<MpFloat> mp_sincos_fixed(const MpFloat& x, uint64_t p, int which) {
  if (p > kKernelMaxBits) return std::nullopt;
  const double d = mpf_to_f64(x);
  if (!(std::fabs(d) < kSinCosArgBound) || mpfr_zero_p(x.raw())) return std::nullopt;

  const int64_t k = saturating_trunc_i64(std::round(d / kHalfPi));
  const bool big = k >= kBigMultiple || k <= -kBigMultiple;
  uint64_t l = p + kSinCosGuardBits;
  KernelScratch& s = scratch();
  mpz_ptr r = s.reduced.raw();
  if (!reduce_half_pi_into(r, x, big, k, l)) return std::nullopt;

  // x close to a multiple of pi/2: the reduced argument lost its leading bits
  // to cancellation, so reduce again with enough fractional bits to keep p
  // significant ones (a whole number of words, as the constant cache likes).
  const uint64_t b = bit_length(r);
  if (b + kCancelSmallBits < l) {
    const uint64_t extra = p + kCancelExtraOffset - b;
    if (extra > kCancelExtraLimit) return std::nullopt;
    const uint64_t l2 = (p + extra + 127) & ~uint64_t{63};
    if (!reduce_half_pi_into(r, x, big, k, l2)) return std::nullopt;
    if (bit_length(r) + kCancelSmallBits < l) return std::nullopt;
    l = l2;
  }

  const int q = static_cast<int>(((static_cast<uint64_t>(k) & 3) + static_cast<uint64_t>(which)) & 3);
  const bool cosine = (q & 1) != 0;

  Fixed fixed_r;
  Fixed fixed_sum;
  mpz_t view;
  mpz_srcptr sum = nullptr;
  if (l < kFixedWidthLimit && fixed_from(fixed_r, r)) {
    if (sincos_series_fixed(fixed_sum, fixed_r, l, cosine) != Series::Done) return std::nullopt;
    sum = fixed_view(view, fixed_sum);
  } else {
    if (sincos_series_big(s.sum.raw(), s.term.raw(), s.square.raw(), r, l, cosine) != Series::Done) {
      return std::nullopt;
    }
    sum = s.sum.raw();
  }
  MpFloat result = round_scaled(sum, -static_cast<int64_t>(l), p);
  if (q >= 2) mpfr_neg(result.raw(), result.raw(), MPFR_RNDN);
  return result;
}

MpFloat mp_sin(const MpFloat& x, uint64_t p) {
  if (std::optional<MpFloat> r = mp_sincos_fixed(x, p, 0)) return std::move(*r);
  return mp_library_unary(mpfr_sin, x, p);
}

MpFloat mp_cos(const MpFloat& x, uint64_t p) {
  if (std::optional<MpFloat> r = mp_sincos_fixed(x, p, 1)) return std::move(*r);
  return mp_library_unary(mpfr_cos, x, p);
}

}  // namespace vq
