#pragma once
// Numbers of 256 bits for answers worked out again from the exact values of
// their inputs, where the doubles keep too few of their digits: arithmetic
// rounded to nearest, MPFR's correctly rounded functions, and sums that
// remember the sizes of their terms, so that terms which cancel exactly give
// 0 rather than the rounding of this width. MPFR comes with this header:
// only the procedures that work answers out again include it.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "base/bignum.h"
#include "numeric/pympf.h"
#include "procedures/toolkit.h"

namespace vq::wide {

inline constexpr uint64_t kWideBits = 256;

// The width of the Wide numbers made on this thread: kWideBits, or more
// inside a WideBitsScope (terms that cancel further than 256 bits leave
// digits are worked out wider).
inline mpfr_prec_t& wide_bits() {
  thread_local mpfr_prec_t bits = static_cast<mpfr_prec_t>(kWideBits);
  return bits;
}
class WideBitsScope {
 public:
  explicit WideBitsScope(mpfr_prec_t bits) : saved_(wide_bits()) { wide_bits() = bits; }
  ~WideBitsScope() { wide_bits() = saved_; }
  WideBitsScope(const WideBitsScope&) = delete;
  WideBitsScope& operator=(const WideBitsScope&) = delete;

 private:
  mpfr_prec_t saved_;
};

// The exact value of an int, a big int, a Fraction or a float
// (exact_fraction's); nothing for any other value or an error.
inline std::optional<Rational> exact_rational(const Val& v) {
  if (!v.ok()) return std::nullopt;
  const Val q = exact_fraction(v);
  if (!q.ok() || !q.value().is(PyKind::Fraction)) return std::nullopt;
  return q.value().as_fraction();
}

// A number of wide_bits() bits; operations round to nearest.
class Wide {
 public:
  Wide() : v_(wide_bits()) { mpfr_set_zero(v_.raw(), 1); }
  explicit Wide(const Rational& q) : v_(wide_bits()) { mpfr_set_q(v_.raw(), q.raw(), MPFR_RNDN); }
  explicit Wide(long i) : v_(wide_bits()) { mpfr_set_si(v_.raw(), i, MPFR_RNDN); }

  mpfr_ptr raw() { return v_.raw(); }
  mpfr_srcptr raw() const { return v_.raw(); }
  int sign() const { return mpfr_sgn(v_.raw()); }

 private:
  MpFloat v_;
};

template <class F>
Wide binary(const Wide& a, const Wide& b, F f) {
  Wide r;
  f(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
  return r;
}
inline Wide operator+(const Wide& a, const Wide& b) { return binary(a, b, mpfr_add); }
inline Wide operator-(const Wide& a, const Wide& b) { return binary(a, b, mpfr_sub); }
inline Wide operator*(const Wide& a, const Wide& b) { return binary(a, b, mpfr_mul); }
inline Wide operator/(const Wide& a, const Wide& b) { return binary(a, b, mpfr_div); }

// An MPFR function of one argument.
using Unary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// f(x) by MPFR, holding the thread's constants for the call.
inline Wide function(Unary f, const Wide& x) {
  Wide r;
  MpConstsBorrow borrow;
  f(r.raw(), x.raw(), MPFR_RNDN);
  return r;
}
inline Wide sqrt_of(const Wide& x) {
  Wide r;
  mpfr_sqrt(r.raw(), x.raw(), MPFR_RNDN);
  return r;
}
inline Wide magnitude(const Wide& x) {
  Wide r;
  mpfr_abs(r.raw(), x.raw(), MPFR_RNDN);
  return r;
}
// pi at this width.
inline Wide pi() {
  Wide r;
  MpConstsBorrow borrow;
  mpfr_const_pi(r.raw(), MPFR_RNDN);
  return r;
}

// A value and the sum of the sizes of the terms it was added from.
struct Sum {
  Wide value, terms;
};
inline Sum operator+(const Sum& a, const Sum& b) { return {a.value + b.value, a.terms + b.terms}; }
inline Sum term(const Wide& x) { return {x, magnitude(x)}; }

// The double nearest x; nothing beyond the doubles or for NaN.
inline std::optional<double> nearest_double(const Wide& x) {
  const double d = mpfr_get_d(x.raw(), MPFR_RNDN);
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}
// The same for a sum, which is 0 where it is below the rounding of its terms
// at this width (terms that cancel exactly leave that much).
inline std::optional<double> nearest_double(const Sum& s) {
  Wide floor = s.terms;
  mpfr_mul_2si(floor.raw(), floor.raw(), -static_cast<long>(wide_bits()) + 16, MPFR_RNDN);
  if (mpfr_cmpabs(s.value.raw(), floor.raw()) <= 0) return 0.0;
  return nearest_double(s.value);
}

}  // namespace vq::wide

namespace vq::wide {

inline Wide operator-(const Wide& x) {
  Wide r;
  mpfr_neg(r.raw(), x.raw(), MPFR_RNDN);
  return r;
}

// The exact value of a number as a Wide; nothing for a value that has none.
inline std::optional<Wide> exact_wide(const Val& v) {
  const std::optional<Rational> q = exact_rational(v);
  if (!q) return std::nullopt;
  return Wide(*q);
}

// start e^-x + limit (1 - e^-x), the value that relaxes from start towards
// limit, formed as start e^-x - limit expm1(-x): where e^-x is within the
// rounding of 1, limit - start has lost the start that the 1 - e^-x it
// multiplies brings back.
inline Wide relaxed(const Wide& start, const Wide& limit, const Wide& x) {
  const Wide minus_x = -x;
  return start * function(mpfr_exp, minus_x) - limit * function(mpfr_expm1, minus_x);
}

// The float nearest x, or finite_result's Value error where x lies beyond
// the doubles (a value below them is 0.0 or a subnormal).
inline Val float_result(const Wide& x) {
  const std::optional<double> d = nearest_double(x);
  if (!d) return not_finite_error();
  return *d;
}

// x as Python's general format with six digits ("g") writes a double, for a
// value that may lie beyond the doubles ("1e-400").
inline std::string general_text(const Wide& x) {
  char text[64];
  mpfr_snprintf(text, sizeof text, "%.6Rg", x.raw());
  return text;
}

}  // namespace vq::wide

namespace vq::wide {

// The widest a sum whose terms cancel is worked out at by settled_sum.
inline constexpr mpfr_prec_t kWidestSumBits = 8192;

// The double nearest the sum make() works out, or nothing where it has none:
// at kWideBits, and where the sum is so far below its terms that the width
// leaves it none of its digits, again at twice as many bits, up to
// kWidestSumBits; NaN where even that width leaves it none, an infinity for
// a sum beyond the doubles. A sum whose terms are all 0 is 0. make() is
// called again at every width, with wide_bits() set to it.
template <class Make>
std::optional<double> settled_sum(Make make) {
  for (mpfr_prec_t bits = static_cast<mpfr_prec_t>(kWideBits);; bits *= 2) {
    const WideBitsScope width(bits);
    const std::optional<Sum> s = make();
    if (!s) return std::nullopt;
    if (!mpfr_number_p(s->value.raw()) || !mpfr_number_p(s->terms.raw()))
      return std::numeric_limits<double>::infinity();
    // 56 bits short of the width: the roundings of a few terms at this
    // width stay below the sum by far more than the 12 digits shown.
    Wide floor = s->terms;
    mpfr_mul_2si(floor.raw(), floor.raw(), -static_cast<long>(bits) + 56, MPFR_RNDN);
    if (s->terms.sign() == 0 || mpfr_cmpabs(s->value.raw(), floor.raw()) > 0) {
      const double d = mpfr_get_d(s->value.raw(), MPFR_RNDN);
      return std::isfinite(d) ? d : std::numeric_limits<double>::infinity();
    }
    if (bits >= kWidestSumBits) return std::numeric_limits<double>::quiet_NaN();
  }
}

}  // namespace vq::wide
