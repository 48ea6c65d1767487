// Second-order answers in 256-bit arithmetic: the inputs as typed (0.1 is
// 1/10, as the procedures' cases read it) as rationals, every transcendental
// function correctly rounded by MPFR, the result rounded once to a double. 256 bits leave far more than 12 digits of a
// value whose terms cancel to 1e-60 of their size; the guards refuse greater
// cancellations before these are asked.
#include "procedures/second_order/wide.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "procedures/wide_number.h"
#include "py/convert.h"

namespace vq {
namespace {

using namespace wide;

// The widest a value whose terms cancel is worked out at.
constexpr mpfr_prec_t kWidestBits = 8192;

// A time as the functions are given it: the exact t, and the time itself at
// the width (t, or ln t).
struct Time {
  Rational exact;
  WideTime kind = WideTime::Plain;
  Wide value;
};

// log2 |q| to within one, for q != 0.
long log2_size(const Rational& q) {
  return static_cast<long>(mpz_sizeinbase(q.num_raw(), 2)) - static_cast<long>(mpz_sizeinbase(q.den_raw(), 2));
}

// w t, w = sqrt(r) when `root` else r (exact, r >= 0 for a root), reduced by
// whole turns into [-pi, pi] to the full width: the product and the
// reduction are taken at as many more bits as the product has before its
// point, where the width alone would leave none of the fraction of a turn
// that sine and cosine read.
Wide turned(const Rational& r, bool root, const Time& t) {
  if (r.is_zero() || t.exact.is_zero()) return Wide();
  long size = root ? log2_size(r) / 2 + 1 : log2_size(r) + 1;
  if (t.kind == WideTime::Plain) {
    size += log2_size(t.exact) + 1;
  } else {
    // |ln t| < 2^k for t within 2^(2^k - 1) of 1.
    size += std::bit_width(static_cast<unsigned long>(std::labs(log2_size(t.exact))) + 1) + 1;
  }
  const mpfr_prec_t bits = wide_bits() + std::max(0L, size) + 64;
  MpFloat x(bits), time(bits), two_pi(bits);
  MpConstsBorrow borrow;
  mpfr_set_q(x.raw(), r.raw(), MPFR_RNDN);
  if (root) mpfr_sqrt(x.raw(), x.raw(), MPFR_RNDN);
  mpfr_set_q(time.raw(), t.exact.raw(), MPFR_RNDN);
  if (t.kind == WideTime::Logarithm) mpfr_log(time.raw(), time.raw(), MPFR_RNDN);
  mpfr_mul(x.raw(), x.raw(), time.raw(), MPFR_RNDN);
  mpfr_const_pi(two_pi.raw(), MPFR_RNDN);
  mpfr_mul_2ui(two_pi.raw(), two_pi.raw(), 1, MPFR_RNDN);
  mpfr_remainder(x.raw(), x.raw(), two_pi.raw(), MPFR_RNDN);
  Wide reduced;
  mpfr_set(reduced.raw(), x.raw(), MPFR_RNDN);
  return reduced;
}

// The pair (C, S) of u'' = q u, C(0) = 1, C'(0) = 0, S(0) = 0, S'(0) = 1, at t.
std::pair<Wide, Wide> basis(const Rational& q, const Time& t) {
  if (q.is_zero()) return {Wide(1), t.value};
  const Wide w = sqrt_of(Wide(q.abs()));
  if (q.sign() > 0) {
    const Wide wt = w * t.value;
    return {function(mpfr_cosh, wt), function(mpfr_sinh, wt) / w};
  }
  const Wide wt = turned(q.abs(), true, t);
  return {function(mpfr_cos, wt), function(mpfr_sin, wt) / w};
}

// y(t) of a y'' + b y' + c y = 0, y(0) = y0, y'(0) = v0, with q = (b^2 -
// 4ac)/(4a^2) and alpha = -b/(2a) exact, as the sum of its two terms.
Sum homogeneous(const Rational& a, const Rational& b, const Rational& c, const Wide& y0, const Wide& v0,
                const Time& t) {
  const Rational alpha = -b / (Rational(2) * a);
  const Rational q = (b * b - Rational(4) * a * c) / (Rational(4) * a * a);
  const Wide A(alpha);
  // A term whose factor is 0 is 0, however far beyond every range the
  // exponential it multiplies (y0 = v0 = 0 with e^(alpha t) of 1e307).
  const auto times = [](const Wide& factor, const Wide& x) { return factor.sign() == 0 ? Sum{} : term(factor * x); };
  // With c = 0 and v0 = 0, y' stays 0: y is y0 at every t, also where
  // e^(alpha t) and cosh(w t) are beyond every range.
  if (c.is_zero() && v0.sign() == 0) return times(y0, Wide(1));
  if (q.sign() > 0) {
    const Wide w = sqrt_of(Wide(q));
    if (mpfr_cmpabs_ui((w * t.value).raw(), 1) >= 0) {
      // e^(alpha t) cosh(w t) and e^(alpha t) sinh(w t)/w from the
      // exponentials of the two roots themselves: e^(alpha t) and cosh(w t)
      // leave every range long before their product does, where the roots
      // lie far apart (b^2 far above 4ac). The root of larger size is
      // alpha +- w without cancellation, the other c/a over it.
      const int side = alpha.sign() < 0 ? -1 : 1;
      const Wide big = side < 0 ? A - w : A + w;
      const Wide other = Wide(c / a) / big;
      const Wide e_big = function(mpfr_exp, big * t.value), e_other = function(mpfr_exp, other * t.value);
      const Wide cosh_part = (e_big + e_other) / Wide(2);
      const Wide sinh_part = (e_big - e_other) / (Wide(2 * side) * w);
      return times(y0, cosh_part) + times(v0 - A * y0, sinh_part);
    }
  }
  const auto [C, S] = basis(q, t);
  const Wide E = function(mpfr_exp, A * t.value);
  return times(y0, E * C) + times(v0 - A * y0, E * S);
}

// Whether a sum and the size of its terms are numbers: terms beyond every
// range give an infinity or NaN.
bool finite_sum(const Sum& s) { return mpfr_number_p(s.value.raw()) && mpfr_number_p(s.terms.raw()); }

// A fraction n/d (d > 0) left unreduced: sums and products of exact values
// without the greatest common divisors that reducing them would cost.
struct Quotient {
  BigInt n, d;
};
Quotient quotient(const Rational& q) { return {BigInt(q.num_raw()), BigInt(q.den_raw())}; }
// x - y.
Quotient difference(const Rational& x, const Rational& y) {
  const BigInt xn(x.num_raw()), xd(x.den_raw()), yn(y.num_raw()), yd(y.den_raw());
  return {xn * yd - yn * xd, xd * yd};
}

// The root r = v0/y0 of a r^2 + b r + c = 0 that initial values lie on (v0
// = r y0, y0 != 0), exactly: the solution is then y0 e^(r t) alone, with no
// part of the other mode, however far beyond every range that mode's
// exponential lies (y0 = 1, v0 = -7 of y'' = 49 y is e^(-7t): e^(-21000) at
// t = 3000, where cosh and sinh of 21000 cancel beyond any width). Nothing
// where the values lie on no single mode. Y and V are doubles next to y0 and
// v0, which tell at once values far from every mode; only next to one are
// the exact values, which exact() gives as Quotients, compared: a v0^2 + b
// v0 y0 + c y0^2 = 0, over the product of every denominator.
template <class Exact>
std::optional<Rational> mode_of(const Rational& a, const Rational& b, const Rational& c, double Y, double V,
                                Exact exact) {
  const double A = a.to_double(), B = b.to_double(), C = c.to_double(), r = V / Y;
  const double p = (A * r + B) * r + C, size = std::fabs(A * r * r) + std::fabs(B * r) + std::fabs(C);
  if (std::isfinite(p) && std::isfinite(size) && std::fabs(p) > 0x1p-30 * size) return std::nullopt;
  const auto [y, v] = exact();
  if (y.n.is_zero()) return std::nullopt;
  const BigInt an(a.num_raw()), ad(a.den_raw()), bn(b.num_raw()), bd(b.den_raw()), cn(c.num_raw()),
      cd(c.den_raw());
  const BigInt square = an * bd * cd * v.n * v.n * y.d * y.d, cross = bn * ad * cd * v.n * y.n * v.d * y.d,
               constant = cn * ad * bd * y.n * y.n * v.d * v.d;
  if (!(square + cross + constant).is_zero()) return std::nullopt;
  return Rational(v.n * y.d, v.d * y.n);
}

// The homogeneous solution: y0 e^(r t) where the initial values lie on the
// mode of a root r (mode_of's, found once for every width), else the sum of
// its two terms as above.
Sum homogeneous(const Rational& a, const Rational& b, const Rational& c, const Wide& y0, const Wide& v0,
                const std::optional<Rational>& mode, const Time& t) {
  if (mode) return term(y0 * function(mpfr_exp, Wide(*mode) * t.value));
  return homogeneous(a, b, c, y0, v0, t);
}

// The time: t, or ln t; nothing for a t that is not exact, or not above 0
// for its logarithm.
std::optional<Time> wide_time(const Val& t, WideTime time) {
  const PyResultOf<Rational> T = typed_rational(t);
  if (!T) return std::nullopt;
  if (time == WideTime::Plain) return Time{*T, time, Wide(*T)};
  if (T->sign() <= 0) return std::nullopt;
  return Time{*T, time, function(mpfr_log, Wide(*T))};
}

Time plain_time(const Rational& t) { return Time{t, WideTime::Plain, Wide(t)}; }

// The double of a value worked out here: the nearest one, or an infinity
// for a value beyond the doubles (terms beyond even the wide range give
// NaN, and their sum is as far beyond the doubles); NaN where its terms
// cancel beyond 60 digits short of the width, so that the width holds no
// digit of it. A width's 0 from terms that are not 0 is no better than its
// rounding (e^(1e-301) is 1 at 256 bits, and 1/c - e^(1e-301)/c is then 0
// where the value is 1e-301 of its terms); only at the widest, `last`, is a
// sum below the rounding of terms that cancel exactly taken for their 0,
// where that rounding lies below the doubles.
double shown(const Sum& s, bool last = true) {
  if (!mpfr_number_p(s.value.raw()) || !mpfr_number_p(s.terms.raw())) return std::numeric_limits<double>::infinity();
  Wide digits_left = s.terms, exact_floor = s.terms;
  mpfr_mul_2si(digits_left.raw(), digits_left.raw(), -static_cast<long>(wide_bits()) + 56, MPFR_RNDN);
  mpfr_mul_2si(exact_floor.raw(), exact_floor.raw(), -static_cast<long>(wide_bits()) + 16, MPFR_RNDN);
  // (A floor itself inside the doubles says nothing of the value below it.)
  if (mpfr_cmpabs(s.value.raw(), digits_left.raw()) < 0 &&
      (!last || mpfr_cmpabs(s.value.raw(), exact_floor.raw()) > 0 || mpfr_get_exp(exact_floor.raw()) > -1075)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const std::optional<double> d = nearest_double(s);
  return d ? *d : std::numeric_limits<double>::infinity();
}
double shown(const Wide& x) {
  const std::optional<double> d = nearest_double(x);
  return d ? *d : std::numeric_limits<double>::infinity();
}

// Whether the width holds the 60 digits the value needs of its terms: a sum
// far below them is the rounding of terms that cancel.
bool resolved(const Sum& s) {
  if (s.terms.sign() == 0) return true;
  Wide digits_left = s.terms;
  mpfr_mul_2si(digits_left.raw(), digits_left.raw(), -static_cast<long>(wide_bits()) + 56, MPFR_RNDN);
  return mpfr_cmpabs(s.value.raw(), digits_left.raw()) > 0;
}

// The sum `make` works out (nothing where it has none) as shown at 256
// bits, and where its terms cancel into the digits that width leaves
// unsettled (NaN), at twice as many, up to kWidestBits, where a sum below
// the rounding of terms that cancel exactly is their 0.
template <class Make>
std::optional<double> shown_at_width(Make make) {
  for (mpfr_prec_t bits = static_cast<mpfr_prec_t>(kWideBits);; bits *= 2) {
    const WideBitsScope width(bits);
    const std::optional<Sum> s = make();
    if (!s) return std::nullopt;
    const double d = shown(*s, bits >= kWidestBits);
    if (!std::isnan(d) || bits >= kWidestBits) return d;
  }
}

// A particular solution at t and its exact initial value and slope.
struct Particular {
  Wide at_t;
  Rational at_0, slope_0;
};

std::optional<Particular> particular(const Rational& a, const Rational& b, const Rational& c, const WideForcing& f,
                                     const Time& time) {
  const Wide& t = time.value;
  switch (f.kind) {
    case WideForcing::Kind::Polynomial: {
      // q_k = (p_k - b (k+1) q_{k+1} - a (k+2)(k+1) q_{k+2}) / c, from the top.
      if (c.is_zero()) return std::nullopt;
      std::vector<Rational> p;
      for (const Val& v : f.p) {
        const PyResultOf<Rational> pk = typed_rational(v);
        if (!pk) return std::nullopt;
        p.push_back(*pk);
      }
      const int64_t d = static_cast<int64_t>(p.size()) - 1;
      std::vector<Rational> q(p.size() + 2, Rational(0));
      for (int64_t k = d; k >= 0; --k) {
        const size_t i = static_cast<size_t>(k);
        q[i] = (p[i] - b * Rational(k + 1) * q[i + 1] - a * Rational((k + 2) * (k + 1)) * q[i + 2]) / c;
      }
      Wide at_t;
      for (int64_t k = d; k >= 0; --k) at_t = at_t * t + Wide(q[static_cast<size_t>(k)]);
      return Particular{at_t, q[0], d >= 1 ? q[1] : Rational(0)};
    }
    case WideForcing::Kind::Exponential: {
      const PyResultOf<Rational> F = typed_rational(f.amplitude), s = typed_rational(f.rate);
      if (!F || !s) return std::nullopt;
      const Rational P = a * *s * *s + b * *s + c, dP = Rational(2) * a * *s + b;
      const int m = !P.is_zero() ? 0 : !dP.is_zero() ? 1 : 2;
      const Rational A = *F / (m == 0 ? P : m == 1 ? dP : Rational(2) * a);
      Wide power(1);
      for (int i = 0; i < m; ++i) power = power * t;
      // No forcing is no particular part, however far e^(st) lies beyond
      // every range.
      const Wide at_t = A.is_zero() ? Wide() : Wide(A) * power * function(mpfr_exp, Wide(*s) * t);
      const Rational slope = m == 0 ? A * *s : m == 1 ? A : Rational(0);
      return Particular{at_t, m == 0 ? A : Rational(0), slope};
    }
    case WideForcing::Kind::Cosine: {
      const PyResultOf<Rational> F0 = typed_rational(f.amplitude), w = typed_rational(f.rate);
      if (!F0 || !w) return std::nullopt;
      const Wide wt = turned(*w, false, time);
      if (f.resonant) {
        const Wide at_t = Wide(*F0 / (Rational(2) * a * *w)) * t * function(mpfr_sin, wt);
        return Particular{at_t, Rational(0), Rational(0)};
      }
      // Z = F0/(c - a w^2 + i b w) exactly; y_p = Re(Z e^(iwt)).
      const Rational re = c - a * *w * *w, im = b * *w;
      const Rational size = re * re + im * im;
      if (size.is_zero()) return std::nullopt;
      const Rational Zr = *F0 * re / size, Zi = -(*F0 * im / size);
      const Wide at_t = Wide(Zr) * function(mpfr_cos, wt) - Wide(Zi) * function(mpfr_sin, wt);
      return Particular{at_t, Zr, -(Zi * *w)};
    }
  }
  return std::nullopt;
}

}  // namespace

Val wide_result(double x) {
  if (std::isnan(x)) return cancellation_error();
  return x;
}

std::optional<double> wide_homogeneous(const Val& a_, const Val& b_, const Val& c_, const Val& y0_, const Val& v0_,
                                       const Val& t_, WideTime time) {
  const PyResultOf<Rational> a = typed_rational(a_), b = typed_rational(b_), c = typed_rational(c_);
  const PyResultOf<Rational> y0 = typed_rational(y0_), v0 = typed_rational(v0_);
  const std::optional<Time> t = wide_time(t_, time);
  if (!a || !b || !c || !y0 || !v0 || !t || a->is_zero()) return std::nullopt;
  // The mode the initial values may lie on, looked for only where the sum
  // of the first width is unsettled or beyond every range: it is the same
  // at every width.
  std::optional<std::optional<Rational>> mode;
  return shown_at_width([&]() -> std::optional<Sum> {
    // The time again at the width (ln t is rounded to it).
    const std::optional<Time> at_width = wide_time(t_, time);
    if (!mode) {
      const Sum s = homogeneous(*a, *b, *c, Wide(*y0), Wide(*v0), *at_width);
      if (wide_bits() <= static_cast<mpfr_prec_t>(kWideBits) && finite_sum(s)) return s;
      mode = y0->is_zero() ? std::nullopt
                           : mode_of(*a, *b, *c, y0->to_double(), v0->to_double(),
                                     [&] { return std::pair(quotient(*y0), quotient(*v0)); });
      if (!*mode) return s;
    }
    return homogeneous(*a, *b, *c, Wide(*y0), Wide(*v0), *mode, *at_width);
  });
}

namespace {

// The sum of y(t) of a y'' + b y' + c y = f, y(0) = y0, y'(0) = v0, at each
// width it is asked for: the particular solution plus the homogeneous one
// fitted to the initial values, which on a mode (mode_of's, looked for only
// where the first width leaves the sum unsettled: it is the same at every
// width) is that mode alone.
struct ForcedSum {
  Rational a, b, c, y0, v0, T;
  const WideForcing& f;
  std::optional<std::optional<Rational>> mode;

  std::optional<Sum> operator()() {
    const Time t = plain_time(T);
    const std::optional<Particular> yp = particular(a, b, c, f, t);
    if (!yp) return std::nullopt;
    const Wide yh0 = Wide(y0) - Wide(yp->at_0), vh0 = Wide(v0) - Wide(yp->slope_0);
    if (!mode) {
      const Sum s = term(yp->at_t) + homogeneous(a, b, c, yh0, vh0, t);
      if (wide_bits() <= static_cast<mpfr_prec_t>(kWideBits) && finite_sum(s)) return s;
      mode = yh0.sign() == 0 && y0 == yp->at_0
                 ? std::nullopt
                 : mode_of(a, b, c, mpfr_get_d(yh0.raw(), MPFR_RNDN), mpfr_get_d(vh0.raw(), MPFR_RNDN),
                           [&] { return std::pair(difference(y0, yp->at_0), difference(v0, yp->slope_0)); });
      if (!*mode) return s;
    }
    if (!*mode) return term(yp->at_t) + homogeneous(a, b, c, yh0, vh0, t);
    // On a mode, y0 - yp(0) is taken exactly: its rounding at the width
    // would be all that is left of a value whose other mode is absent.
    return term(yp->at_t) + homogeneous(a, b, c, Wide(y0 - yp->at_0), vh0, *mode, t);
  }
};

// The ForcedSum of the inputs as typed; nothing for one that is not an
// exact number, or a = 0.
std::optional<ForcedSum> forced_sum(const Val& a_, const Val& b_, const Val& c_, const WideForcing& f,
                                    const Val& y0_, const Val& v0_, const Val& t_) {
  const PyResultOf<Rational> a = typed_rational(a_), b = typed_rational(b_), c = typed_rational(c_);
  const PyResultOf<Rational> y0 = typed_rational(y0_), v0 = typed_rational(v0_), T = typed_rational(t_);
  if (!a || !b || !c || !y0 || !v0 || !T || a->is_zero()) return std::nullopt;
  return ForcedSum{*a, *b, *c, *y0, *v0, *T, f, std::nullopt};
}

}  // namespace

std::optional<double> wide_forced(const Val& a_, const Val& b_, const Val& c_, const WideForcing& f, const Val& y0_,
                                  const Val& v0_, const Val& t_) {
  std::optional<ForcedSum> sum = forced_sum(a_, b_, c_, f, y0_, v0_, t_);
  if (!sum) return std::nullopt;
  // At t = 0 y is y0, which the particular value and its difference from
  // y0 would give back only to the width's rounding.
  if (sum->T.is_zero()) return nearest_double(Wide(sum->y0));
  return shown_at_width([&] { return (*sum)(); });
}

std::optional<std::string> wide_forced_digits(const Val& a_, const Val& b_, const Val& c_, const WideForcing& f,
                                              const Val& y0_, const Val& v0_, const Val& t_) {
  std::optional<ForcedSum> sum = forced_sum(a_, b_, c_, f, y0_, v0_, t_);
  if (!sum) return std::nullopt;
  if (sum->T.is_zero()) return rational_digits(sum->y0);
  return settled_digits([&] { return (*sum)(); });
}

std::optional<double> wide_harmonic(const Val& m_, const Val& k_, const Val& x0_, const Val& v0_, const Val& t_) {
  const PyResultOf<Rational> m = typed_rational(m_), k = typed_rational(k_), x0 = typed_rational(x0_);
  const PyResultOf<Rational> v0 = typed_rational(v0_), t = typed_rational(t_);
  if (!m || !k || !x0 || !v0 || !t || m->sign() <= 0 || k->sign() <= 0) return std::nullopt;
  return shown_at_width([&]() -> std::optional<Sum> {
    const Wide w = sqrt_of(Wide(*k / *m));
    const Wide wt = turned(*k / *m, true, plain_time(*t));
    return term(Wide(*x0) * function(mpfr_cos, wt)) + term(Wide(*v0) / w * function(mpfr_sin, wt));
  });
}

std::optional<WideResonance> wide_resonance(const Val& m_, const Val& k_, const Val& F0_, const Val& t_) {
  const PyResultOf<Rational> m = typed_rational(m_), k = typed_rational(k_), F0 = typed_rational(F0_);
  const PyResultOf<Rational> t = typed_rational(t_);
  if (!m || !k || !F0 || !t || m->sign() <= 0 || k->sign() <= 0) return std::nullopt;
  const Wide w0 = sqrt_of(Wide(*k / *m));
  const Wide T(*t);
  const Wide per_time = T / (Wide(2) * Wide(*m) * w0);
  const Wide y = Wide(*F0) * per_time * function(mpfr_sin, turned(*k / *m, true, plain_time(*t)));
  return WideResonance{shown(y), shown(Wide(F0->abs()) * per_time)};
}

std::optional<WideBoundaryValue> wide_boundary_value(const Val& p_, const Val& q_, const Val& r_, const Val& xa_,
                                                     const Val& xb_, const Val& ya_, const Val& yb_, const Val& x_) {
  const PyResultOf<Rational> p = typed_rational(p_), q = typed_rational(q_), r = typed_rational(r_);
  const PyResultOf<Rational> xa = typed_rational(xa_), xb = typed_rational(xb_), ya = typed_rational(ya_);
  const PyResultOf<Rational> yb = typed_rational(yb_), x = typed_rational(x_);
  if (!p || !q || !r || !xa || !xb || !ya || !yb || !x) return std::nullopt;
  // The particular solution as the capability chooses it: r/q, r s/p or
  // r s^2/2, with its slope, both exact.
  const auto yp = [&](const Rational& s) {
    if (!q->is_zero()) return *r / *q;
    if (!p->is_zero()) return *r * s / *p;
    return *r * s * s / Rational(2);
  };
  const auto dyp = [&](const Rational& s) {
    if (!q->is_zero()) return Rational(0);
    if (!p->is_zero()) return *r / *p;
    return *r * s;
  };
  // At 256 bits, and where the terms of far, y or the slope cancel beyond
  // what that width resolves (modes far apart over a long interval, where
  // y is 1e-233 of its terms), at twice as many, up to 8192.
  const Rational one(1), L = *xb - *xa;
  const Rational A = *ya - yp(*xa);
  // Two real roots r1 > r2: the solution through (0, A) and (L, F), F = yb
  // - yp(xb), at s = x - xa, as F e^(r1 (s - L)) expm1(-k s)/expm1(-k L) +
  // A e^(r2 s) expm1(-k (L - s))/expm1(-k L), k = r1 - r2, whose factors
  // each stay below 1 where the answer does: u1 and u2 of modes far apart
  // over a long interval grow as e^(r1 L) while y does not (70000 over an
  // interval of 28), and B u2 takes back A u1 to more digits than any width
  // holds. Its slope at xa is A r2 + k (A e^(-k L) - F e^(-r1 L))/expm1(-k L).
  const Rational half_disc = *p * *p / Rational(4) - *q;
  if (half_disc.sign() > 0) {
    const Rational F = *yb - yp(*xb), at = *x - *xa;
    for (mpfr_prec_t bits = static_cast<mpfr_prec_t>(kWideBits);; bits *= 2) {
      const WideBitsScope width(bits);
      const bool widest = bits >= kWidestBits;
      const Wide half_p(*p / Rational(2)), w = sqrt_of(Wide(half_disc)), k = Wide(2) * w;
      // The root of larger size without cancellation, the other q over it.
      const Wide big = half_p.sign() > 0 ? -half_p - w : -half_p + w;
      const Wide other = Wide(*q) / big;
      const bool big_first = mpfr_cmp(big.raw(), other.raw()) > 0;
      const Wide r1 = big_first ? big : other, r2 = big_first ? other : big;
      // s - L = x - xb from the exact ends: x next to xb far from xa
      // (1e300 from it) would leave the difference of the rounded s and L.
      const Wide Lw(L), S(at), to_b(*x - *xb), Aw(A), Fw(F);
      const Wide denominator = function(mpfr_expm1, -(k * Lw));
      const auto times = [](const Wide& factor, const Wide& x) { return factor.sign() == 0 ? Sum{} : term(factor * x); };
      const Sum y = term(Wide(yp(*x))) +
                    times(Fw, function(mpfr_exp, r1 * to_b) * function(mpfr_expm1, -(k * S)) / denominator) +
                    times(Aw, function(mpfr_exp, r2 * S) * function(mpfr_expm1, k * to_b) / denominator);
      const Sum slope = times(Aw, r2) + times(Aw, k * function(mpfr_exp, -(k * Lw)) / denominator) +
                        times(-Fw, k * function(mpfr_exp, -(r1 * Lw)) / denominator) + term(Wide(dyp(*xa)));
      if (!widest && (!resolved(y) || !resolved(slope))) continue;
      return WideBoundaryValue{shown(y), shown(slope)};
    }
  }
  for (mpfr_prec_t bits = static_cast<mpfr_prec_t>(kWideBits);; bits *= 2) {
    const WideBitsScope width(bits);
    const bool widest = bits >= kWidestBits;
    const Wide u1 = homogeneous(one, *p, *q, Wide(1), Wide(), plain_time(L)).value;
    const Wide u2 = homogeneous(one, *p, *q, Wide(), Wide(1), plain_time(L)).value;
    if (u2.sign() == 0) return std::nullopt;
    // With q = 0, u1 is 1 exactly: far is the exact yb - yp(xb) - A, which
    // is 0 where the ends lie on one particular line (B = 0, not a sum too
    // small for the width).
    const Sum far = q->is_zero() ? term(Wide(*yb - yp(*xb) - A)) : term(Wide(*yb - yp(*xb))) + term(Wide() - Wide(A) * u1);
    // B is far over a u2 that may be as small as L: far below the rounding
    // of its terms at this width has no digit left to divide.
    if (!resolved(far)) {
      if (!widest) continue;
      const double lost = std::numeric_limits<double>::quiet_NaN();
      return WideBoundaryValue{lost, lost};
    }
    const Wide B = far.value / u2;
    const Sum h = homogeneous(one, *p, *q, Wide(A), B, plain_time(*x - *xa));
    const Sum y = term(Wide(yp(*x))) + h, slope = term(B) + term(Wide(dyp(*xa)));
    if (!widest && (!resolved(y) || !resolved(slope))) continue;
    return WideBoundaryValue{shown(y), shown(slope)};
  }
}

}  // namespace vq
