// The phase of an oscillation far from its start. A float product w*t keeps
// its digits of whole turns and loses those of the fraction of a turn that a
// sine reads: at w*t = 1.4e10 the last bit is worth 2e-6, and the rounding of
// w itself costs as much again. Here the product is formed from the exact
// radicand of w and reduced by 2*pi with enough bits for its integer part.
#include <cmath>
#include <cstdint>
#include <limits>

#include "numeric/mpelem.h"

namespace vq {

double mp_root_phase(const Rational& radicand, double t) {
  if (radicand.sign() < 0 || !std::isfinite(t)) return std::numeric_limits<double>::quiet_NaN();
  if (radicand.sign() == 0 || t == 0.0) return 0.0;
  // Bits of the integer part of sqrt(r) * t, plus 96 for the fraction that
  // survives the reduction and the roundings before it.
  const int64_t num_bits = static_cast<int64_t>(mpz_sizeinbase(radicand.num_raw(), 2));
  const int64_t den_bits = static_cast<int64_t>(mpz_sizeinbase(radicand.den_raw(), 2));
  const int64_t root_exponent = (num_bits - den_bits) / 2 + 1;
  const int64_t phase_exponent = root_exponent + std::ilogb(t) + 1;
  const uint64_t bits = 128 + static_cast<uint64_t>(phase_exponent > 0 ? phase_exponent : 0);

  MpFloat phase(bits);
  MpFloat two_pi(bits);
  MpFloat reduced(bits);
  MpConstsBorrow borrow;
  mpfr_set_q(phase.raw(), radicand.raw(), MPFR_RNDN);
  mpfr_sqrt(phase.raw(), phase.raw(), MPFR_RNDN);
  mpfr_mul_d(phase.raw(), phase.raw(), t, MPFR_RNDN);
  mpfr_const_pi(two_pi.raw(), MPFR_RNDN);
  mpfr_mul_2ui(two_pi.raw(), two_pi.raw(), 1, MPFR_RNDN);
  mpfr_remainder(reduced.raw(), phase.raw(), two_pi.raw(), MPFR_RNDN);
  return mpfr_get_d(reduced.raw(), MPFR_RNDN);
}

}  // namespace vq
