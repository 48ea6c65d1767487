#pragma once
// The subject's one wide number, and its one rule for widening. Answers that
// the doubles cannot vouch for are worked out again from the exact values of
// their inputs in numbers of a chosen width (256 bits for closed forms, 128
// for the first run of a method's steps): arithmetic rounded to nearest,
// MPFR's correctly rounded functions, and sums that remember the sizes of
// their terms, so that terms which cancel exactly give 0 rather than the
// rounding of this width. Where a width leaves a value unsettled it is worked
// out again wider, by one rule (widen, below). MPFR comes with this header:
// only the procedures that work answers out again include it, never a header.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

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

// A width in bits other than the thread's, for a number made at it.
struct Width {
  mpfr_prec_t bits;
};

// A number of wide_bits() bits (or of a Width given); operations round to
// nearest, at the width of their result.
class Wide {
 public:
  Wide() : v_(wide_bits()) { mpfr_set_zero(v_.raw(), 1); }
  explicit Wide(const Rational& q) : v_(wide_bits()) { mpfr_set_q(v_.raw(), q.raw(), MPFR_RNDN); }
  explicit Wide(long i) : v_(wide_bits()) { mpfr_set_si(v_.raw(), i, MPFR_RNDN); }
  explicit Wide(Width w) : v_(static_cast<uint64_t>(w.bits)) { mpfr_set_zero(v_.raw(), 1); }
  // The engine's number as it is, at its own width.
  explicit Wide(MpFloat x) : v_(std::move(x)) {}

  mpfr_ptr raw() { return v_.raw(); }
  mpfr_srcptr raw() const { return v_.raw(); }
  int sign() const { return mpfr_sgn(v_.raw()); }
  mpfr_prec_t bits() const { return mpfr_get_prec(v_.raw()); }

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

// ln(a/b) of two exact numbers of one sign: for a quotient within a factor
// two of 1, log1p of its exact distance from 1, of which the quotient
// rounded to the width would keep only the digits the width leaves; else
// the logarithm of the quotient, whose distance from 1 rounded to the width
// would lose a quotient next to 0.
inline Wide log_ratio(const Rational& a, const Rational& b) {
  const Rational ratio = a / b;
  if (Rational(2) * ratio >= Rational(1) && ratio <= Rational(2)) return function(mpfr_log1p, Wide(ratio - Rational(1)));
  return function(mpfr_log, Wide(ratio));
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

// x's first 45 significant digits as a decimal text
// ("1.00000000000000000001250000000000000000000000e0"), far more than any
// double holds, to tell x from numbers beside it (told_apart_output); "0"
// for 0, nothing for a value that is not finite.
inline std::optional<std::string> wide_digits(const Wide& x) {
  if (!mpfr_number_p(x.raw())) return std::nullopt;
  if (mpfr_zero_p(x.raw())) return "0";
  char text[96];
  mpfr_snprintf(text, sizeof text, "%.44Re", x.raw());
  std::string out = text;
  // The exponent without its "+", as a decimal is typed.
  if (const size_t plus = out.find("e+"); plus != std::string::npos) out.erase(plus + 1, 1);
  return out;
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

// ---- The rule of widening ----
//
// A value worked out again wide is worked out at a first width, and again at
// twice as many bits (or at the width the last one showed it needs), until it
// settles: until its error at the width, known from the rounding of the terms
// a sum is made of (settled_sum) or from its distance to the last width's
// value (settled_between), lies far below its twelfth digit. Every caller
// widens through widen(); what differs is only the first width, the widest
// and, for runs of many steps, the work it may take.

// The widest any value is worked out at.
inline constexpr mpfr_prec_t kWidestWidth = 8192;
// The widest a sum whose terms cancel is worked out at by settled_sum.
inline constexpr mpfr_prec_t kWidestSumBits = kWidestWidth;

// What one width gave: the result, once the value settled (or where the
// widths end for good, a refusal or a failure), or else the width to work it
// out at next: twice this one, or `next` where it asks for a wider one (a
// value of rounding alone, the width it needs) or for 64 bits more (a width
// that should settle the value, to judge it by).
template <class T>
struct Widened {
  std::optional<T> result;
  mpfr_prec_t next = 0;
};

// attempt(bits) at `first` bits, then at the width each asks for next, with
// wide_bits() set to the width, until one gives a result; nothing where the
// next width would pass `widest`.
template <class T, class Attempt>
std::optional<T> widen(mpfr_prec_t first, mpfr_prec_t widest, Attempt attempt) {
  for (mpfr_prec_t bits = first; bits <= widest;) {
    Widened<T> w;
    {
      const WideBitsScope width(bits);
      w = attempt(bits);
    }
    if (w.result) return std::move(w.result);
    bits = w.next > bits ? w.next : 2 * bits;
  }
  return std::nullopt;
}

// The double nearest the sum make() works out, or nothing where it has none:
// at kWideBits, and where the sum is so far below its terms that the width
// leaves it none of its digits, again at twice as many bits, up to
// kWidestSumBits; NaN where even that width leaves it none, an infinity for
// a sum beyond the doubles. A sum whose terms are all 0 is 0. make() is
// called again at every width, with wide_bits() set to it.
template <class Make>
std::optional<double> settled_sum(Make make) {
  using Shown = std::optional<double>;
  // A result, which may itself be nothing (make() found no sum).
  const auto done = [](Shown d) {
    Widened<Shown> w;
    w.result.emplace(d);
    return w;
  };
  const std::optional<Shown> shown =
      widen<Shown>(static_cast<mpfr_prec_t>(kWideBits), kWidestSumBits, [&](mpfr_prec_t bits) -> Widened<Shown> {
        const std::optional<Sum> s = make();
        if (!s) return done(std::nullopt);
        if (!mpfr_number_p(s->value.raw()) || !mpfr_number_p(s->terms.raw()))
          return done(std::numeric_limits<double>::infinity());
        // 56 bits short of the width: the roundings of a few terms at this
        // width stay below the sum by far more than the 12 digits shown.
        Wide floor = s->terms;
        mpfr_mul_2si(floor.raw(), floor.raw(), -static_cast<long>(bits) + 56, MPFR_RNDN);
        if (s->terms.sign() == 0 || mpfr_cmpabs(s->value.raw(), floor.raw()) > 0) {
          const double d = mpfr_get_d(s->value.raw(), MPFR_RNDN);
          return done(std::isfinite(d) ? d : std::numeric_limits<double>::infinity());
        }
        if (bits >= kWidestSumBits) return done(std::numeric_limits<double>::quiet_NaN());
        return {};
      });
  return shown ? *shown : Shown();
}

// What two widths make of a value (settled_between): its double once they
// settle it; or, for a value left open that is no more than the rounding of
// both widths (a value far below the sizes its run met, or 0), the width
// whose error would lie below the smallest double by 64 bits, which settles
// it either way (0 where nothing but twice the wider would).
struct Settled {
  std::optional<double> value;
  mpfr_prec_t needs_bits = 0;
};

// A value at two widths p < q settles where the wider's error, judged by the
// narrower's, lies far below its twelfth digit. The two differ by about the
// narrower's error, and while that error is a small part of the value, or of
// `size` (the largest the value's computation met: a run's sizes, a sum's
// terms, or the value itself), each bit more of width halves it: the wider's
// error is that difference times 2**(p - q). The value is then the wider's
// nearest double, or 0 where the value and that error together lie below the
// smallest double (the exact value is 0, or too small to show). A narrower
// value whose error has grown as large as the sizes it met says nothing of
// the wider's. Two widths that give the same value, 0 included, settle it.
// `narrow_floor`, where given, is the least error the narrower value has
// (a value summed directly from its terms errs by at least their rounding at
// its width, however near the wider it came).
inline Settled settled_between(const Wide& narrow, mpfr_prec_t narrow_bits, const Wide& wide, const Wide& size,
                               mpfr_prec_t wide_bits, const Wide* narrow_floor = nullptr) {
  const Width small_width{64};
  Wide gap(small_width), small(small_width), error(small_width), reach(small_width), smallest(small_width);
  const double wide_double = mpfr_get_d(wide.raw(), MPFR_RNDN);
  mpfr_sub(gap.raw(), narrow.raw(), wide.raw(), MPFR_RNDU);
  mpfr_abs(gap.raw(), gap.raw(), MPFR_RNDU);
  if (narrow_floor != nullptr && mpfr_cmp(gap.raw(), narrow_floor->raw()) < 0)
    mpfr_set(gap.raw(), narrow_floor->raw(), MPFR_RNDU);
  // Two widths that give the same value agree where it stands above the
  // narrower's rounding of the sizes met; below it (a 0 of both) they may
  // have lost the same small part alike (1 + 1e-300 is 1 at both), and the
  // narrower's error is taken as that rounding.
  mpfr_mul_2si(reach.raw(), size.raw(), 24 - static_cast<long>(narrow_bits), MPFR_RNDU);
  if (mpfr_equal_p(narrow.raw(), wide.raw())) {
    if (mpfr_zero_p(size.raw()) || mpfr_cmpabs(wide.raw(), reach.raw()) > 0) return {wide_double};
    mpfr_set(gap.raw(), reach.raw(), MPFR_RNDU);
  }
  mpfr_mul_2si(small.raw(), wide.raw(), -32, MPFR_RNDN);
  mpfr_mul_2si(reach.raw(), size.raw(), -static_cast<long>(narrow_bits / 2), MPFR_RNDN);
  if (mpfr_cmpabs(gap.raw(), small.raw()) > 0 && mpfr_cmpabs(gap.raw(), reach.raw()) > 0) return {};
  mpfr_mul_2si(error.raw(), gap.raw(), static_cast<long>(narrow_bits) - static_cast<long>(wide_bits), MPFR_RNDU);
  mpfr_mul_2si(reach.raw(), wide.raw(), -64, MPFR_RNDN);
  if (!mpfr_zero_p(wide.raw()) && mpfr_cmpabs(error.raw(), reach.raw()) <= 0) return {wide_double};
  mpfr_set_ui_2exp(smallest.raw(), 1, -1075, MPFR_RNDN);
  mpfr_abs(reach.raw(), wide.raw(), MPFR_RNDU);
  mpfr_add(reach.raw(), reach.raw(), error.raw(), MPFR_RNDU);
  if (mpfr_cmp(reach.raw(), smallest.raw()) < 0) return {0.0};
  // Rounding alone: the wider value within 256 times its error.
  mpfr_mul_2si(reach.raw(), error.raw(), 8, MPFR_RNDU);
  if (mpfr_zero_p(gap.raw()) || mpfr_cmpabs(wide.raw(), reach.raw()) > 0) return {};
  const long gap_exponent = static_cast<long>(mpfr_get_exp(gap.raw()));
  const long needs = static_cast<long>(narrow_bits) + gap_exponent + 1075 + 64;
  return {std::nullopt, needs > 0 ? static_cast<mpfr_prec_t>(needs) : 0};
}

// The digits (wide_digits) of finish(v), v the sum make() works out, at a
// width that leaves 45 of v's digits above the rounding of its terms however
// far those cancel: 192 bits, then twice as many, up to the widest. Nothing
// where even that width leaves them, or make() finds no sum, or finish
// (a Wide to an optional Wide) gives nothing. make() is called again at every
// width, with wide_bits() set to it.
template <class Make, class Finish>
std::optional<std::string> settled_digits(Make make, const Finish& finish) {
  for (mpfr_prec_t bits = 192; bits <= kWidestWidth; bits *= 2) {
    const WideBitsScope width(bits);
    const std::optional<Sum> s = make();
    if (!s) return std::nullopt;
    // 45 digits take some 150 bits above the terms' rounding at the width.
    Wide floor = s->terms;
    mpfr_mul_2si(floor.raw(), floor.raw(), -static_cast<long>(bits) + 160, MPFR_RNDN);
    if (s->terms.sign() == 0 || mpfr_cmpabs(s->value.raw(), floor.raw()) > 0) {
      const std::optional<Wide> value = finish(s->value);
      if (!value) return std::nullopt;
      return wide_digits(*value);
    }
  }
  return std::nullopt;
}
template <class Make>
std::optional<std::string> settled_digits(Make make) {
  return settled_digits(make, [](const Wide& v) { return std::optional<Wide>(v); });
}

}  // namespace vq::wide
