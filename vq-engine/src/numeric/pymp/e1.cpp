// The exponential integral E1(x) = integral from x to infinity of e**-t / t,
// for real x >= 0: the alternating power series below 20, where its terms
// stay small enough for the extra bits to absorb the cancellation, and the
// continued fraction (modified Lentz) above, where it converges in few steps.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "numeric/mpelem.h"
#include "numeric/mpprec.h"
#include "numeric/pymp.h"
#include "numeric/pympf.h"

namespace vq {
namespace {

// The series and the fraction are tuned for these precisions only.
constexpr uint64_t kMaxBits = 300;
// Below the switch the series' largest term is about e**x / x: 3 bits per
// unit of x cover it.
constexpr double kFractionFrom = 20.0;
constexpr double kSeriesBitsPerUnit = 3.0;
constexpr uint64_t kSeriesExtraBits = 64;
constexpr uint64_t kSeriesStopBits = 4;
constexpr uint64_t kSeriesTermLimit = 100000;
constexpr uint64_t kFractionExtraBits = 32;
constexpr long kFractionStepLimit = 99999;
constexpr double kFractionStartC = 1e300;
// Euler's constant to 100 decimals: enough for every precision up to the
// largest accepted (300 bits plus the series' extra bits).
constexpr std::string_view kEulerGamma =
    "0.5772156649015328606065120900824024310421593359399235988057672348848677267776646709369470632917467495";

MpFloat special(uint64_t bits, int which) {
  MpFloat r(bits);
  if (which == 0) {
    mpfr_set_nan(r.raw());
  } else if (which > 0) {
    mpfr_set_inf(r.raw(), 1);
  } else {
    mpfr_set_zero(r.raw(), 1);
  }
  return r;
}

// -gamma - ln v - sum_{k>=1} (-v)**k / (k * k!) at w bits.
PyResultOf<MpFloat> series(const MpFloat& v, double d, uint64_t w) {
  const double tau = std::ldexp(1.0, -static_cast<int>(w + kSeriesStopBits));
  MpFloat minus_v = v;
  mpfr_neg(minus_v.raw(), minus_v.raw(), MPFR_RNDN);
  MpFloat p(w);
  mpfr_set_ui(p.raw(), 1, MPFR_RNDN);
  MpFloat sum(w);
  mpfr_set_zero(sum.raw(), 1);
  MpFloat term(w);
  bool stopped = false;
  for (uint64_t k = 1; k <= kSeriesTermLimit; ++k) {
    mpfr_mul(p.raw(), p.raw(), minus_v.raw(), MPFR_RNDN);
    mpfr_div_ui(p.raw(), p.raw(), static_cast<unsigned long>(k), MPFR_RNDN);
    mpfr_div_ui(term.raw(), p.raw(), static_cast<unsigned long>(k), MPFR_RNDN);
    mpfr_add(sum.raw(), sum.raw(), term.raw(), MPFR_RNDN);
    // The terms grow until k passes x; only then can a small one mean the end.
    if (static_cast<double>(k) > d &&
        (mpfr_zero_p(term.raw()) || std::fabs(mpf_to_f64(term)) <= tau * std::fabs(mpf_to_f64(sum)))) {
      stopped = true;
      break;
    }
  }
  if (!stopped) return py_unsupported("mpmath.e1 series did not converge");

  MpFloat e = mpfloat_from_decimal(kEulerGamma, w);
  const MpFloat log_v = mp_library_unary(mpfr_log, v, w);
  mpfr_neg(e.raw(), e.raw(), MPFR_RNDN);
  MpFloat r(w);
  mpfr_sub(r.raw(), e.raw(), log_v.raw(), MPFR_RNDN);
  mpfr_sub(r.raw(), r.raw(), sum.raw(), MPFR_RNDN);
  return r;
}

// e**-v / (v + 1 - 1**2 / (v + 3 - 2**2 / (v + 5 - ...))) at q bits.
PyResultOf<MpFloat> continued_fraction(const MpFloat& v, uint64_t q) {
  const double stop = std::ldexp(1.0, -static_cast<int>(q));
  MpFloat b(q);
  mpfr_add_ui(b.raw(), v.raw(), 1, MPFR_RNDN);
  MpFloat c(q);
  mpfr_set_d(c.raw(), kFractionStartC, MPFR_RNDN);
  MpFloat d(q);
  mpfr_ui_div(d.raw(), 1, b.raw(), MPFR_RNDN);
  MpFloat h = d;
  MpFloat t(q);
  MpFloat delta(q);
  bool stopped = false;
  for (long i = 1; i <= kFractionStepLimit; ++i) {
    const long a = -(i * i);
    mpfr_add_ui(b.raw(), b.raw(), 2, MPFR_RNDN);
    mpfr_mul_si(t.raw(), d.raw(), a, MPFR_RNDN);
    mpfr_add(t.raw(), t.raw(), b.raw(), MPFR_RNDN);
    mpfr_ui_div(d.raw(), 1, t.raw(), MPFR_RNDN);
    mpfr_si_div(t.raw(), a, c.raw(), MPFR_RNDN);
    mpfr_add(c.raw(), b.raw(), t.raw(), MPFR_RNDN);
    mpfr_mul(delta.raw(), c.raw(), d.raw(), MPFR_RNDN);
    mpfr_mul(h.raw(), h.raw(), delta.raw(), MPFR_RNDN);
    mpfr_sub_ui(t.raw(), delta.raw(), 1, MPFR_RNDN);
    if (std::fabs(mpf_to_f64(t)) < stop) {
      stopped = true;
      break;
    }
  }
  if (!stopped) return py_unsupported("mpmath.e1 continued fraction did not converge");

  MpFloat minus_v = v;
  mpfr_neg(minus_v.raw(), minus_v.raw(), MPFR_RNDN);
  const MpFloat decay = mp_exp_fixed(minus_v, q);
  MpFloat r(q);
  mpfr_mul(r.raw(), h.raw(), decay.raw(), MPFR_RNDN);
  return r;
}

// x rounded to `bits`; Overflow when a finite x rounds up past the largest exponent.
PyResultOf<MpFloat> round_checked(MpFloat x, uint64_t bits) {
  const bool finite = mpfr_number_p(x.raw()) != 0;
  MpFloat r = mpfloat_round(std::move(x), bits);
  if (finite && mpfr_inf_p(r.raw())) return py_overflow();
  return r;
}

}  // namespace

PyResult mp_e1(const PyValue& x) {
  const uint64_t precision = current_mp_prec();
  const std::optional<MpFloat> given = value_to_mpfloat(x);
  if (!given) return py_type_error("e1 of a non-number");
  const MpFloat& v = *given;
  const uint64_t b = std::max<uint64_t>(precision, 64);
  if (mpfr_nan_p(v.raw())) return mpf_result_value(special(b, 0));
  if (mpfr_zero_p(v.raw())) return mpf_result_value(special(b, 1));
  if (mpfr_inf_p(v.raw()) && !mpfr_signbit(v.raw())) return mpf_result_value(special(b, -1));
  if (mpfr_signbit(v.raw())) return py_unsupported("mpmath.e1 of a negative argument (complex)");
  if (precision > kMaxBits) return py_unsupported("mpmath.e1 above 300 bits");

  const double d = mpf_to_f64(v);
  MpFloat e;
  if (d < kFractionFrom) {
    const uint64_t extra = static_cast<uint64_t>(kSeriesBitsPerUnit * std::min(d, kFractionFrom));
    e = VQ_TRY(series(v, d, b + extra + kSeriesExtraBits));
  } else {
    e = VQ_TRY(continued_fraction(v, b + kFractionExtraBits));
  }
  e = VQ_TRY(round_checked(std::move(e), b));
  if (!mp_extended_mode()) return make_float(mpf_to_f64(e));
  return mpf_result_value(VQ_TRY(round_checked(std::move(e), precision)));
}

}  // namespace vq
