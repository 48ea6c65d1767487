#include "numeric/polyroots/mpcomplex.h"

#include <mpfr.h>

#include <cstdint>
#include <span>

#include "numeric/pympf.h"

namespace vq {
namespace {

// a * b exactly: the product of an n-bit and an m-bit significand fits n + m bits.
MpFloat exact_product(const MpFloat& a, const MpFloat& b) {
  MpFloat r(a.precision() + b.precision());
  mpfr_mul(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
  return r;
}

MpFloat abs_at(const MpFloat& a, uint64_t bits) {
  MpFloat r(bits);
  mpfr_abs(r.raw(), a.raw(), MPFR_RNDN);
  return r;
}

}  // namespace

MpFloat mp_add_ties_toward_zero(const MpFloat& a, const MpFloat& b, uint64_t bits, bool subtract) {
  MpFloat r(bits);
  const mpfr_prec_t n = mpfr_get_prec(r.raw());
  // The exact sum is halfway between two n-bit numbers exactly when it has
  // n + 1 significant bits and the last of them is set: truncating it to
  // n + 1 bits is then exact and it does not fit n bits.
  MpFloat t(64);
  mpfr_set_prec(t.raw(), n + 1);
  const int inexact =
      subtract ? mpfr_sub(t.raw(), a.raw(), b.raw(), MPFR_RNDZ) : mpfr_add(t.raw(), a.raw(), b.raw(), MPFR_RNDZ);
  if (inexact == 0 && mpfr_regular_p(t.raw()) && mpfr_min_prec(t.raw()) > n) {
    mpfr_set(r.raw(), t.raw(), MPFR_RNDZ);
  } else if (subtract) {
    mpfr_sub(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
  } else {
    mpfr_add(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
  }
  return r;
}

PyResultOf<MpComplex> mp_complex_div(const MpComplex& x, const MpComplex& d, uint64_t p) {
  const MpFloat cc = exact_product(d.re, d.re);
  const MpFloat dd = exact_product(d.im, d.im);
  const MpFloat den = mp_add_ties_toward_zero(cc, dd, p + 10);
  if (mpfr_zero_p(den.raw())) return py_zero_division();
  const MpFloat ac = exact_product(x.re, d.re);
  const MpFloat bd = exact_product(x.im, d.im);
  const MpFloat bc = exact_product(x.im, d.re);
  const MpFloat ad = exact_product(x.re, d.im);
  const MpFloat num_re = mp_add_ties_toward_zero(ac, bd, p + 10);
  const MpFloat num_im = mp_add_ties_toward_zero(bc, ad, p + 10, true);
  MpComplex q{MpFloat(p), MpFloat(p)};
  mpfr_div(q.re.raw(), num_re.raw(), den.raw(), MPFR_RNDN);
  mpfr_div(q.im.raw(), num_im.raw(), den.raw(), MPFR_RNDN);
  return q;
}

MpFloat mp_complex_abs(const MpComplex& z, uint64_t p) {
  if (mpfr_zero_p(z.im.raw())) return abs_at(z.re, p);
  if (mpfr_zero_p(z.re.raw())) return abs_at(z.im, p);
  const MpFloat sum = mp_add_ties_toward_zero(exact_product(z.re, z.re), exact_product(z.im, z.im), p + 4);
  MpFloat r(p);
  mpfr_sqrt(r.raw(), sum.raw(), MPFR_RNDN);  // NaN stays NaN, +inf stays +inf
  return r;
}

const MpFloat& mp_max(std::span<const MpFloat> xs) {
  const MpFloat* best = &xs[0];
  for (size_t i = 1; i < xs.size(); ++i) {
    if (mpfr_greater_p(xs[i].raw(), best->raw())) best = &xs[i];
  }
  return *best;
}

}  // namespace vq
