// Second-order answers in 256-bit arithmetic: the exact inputs as rationals,
// every transcendental function correctly rounded by MPFR, the result
// rounded once to a double. 256 bits leave far more than 12 digits of a
// value whose terms cancel to 1e-60 of their size; the guards refuse greater
// cancellations before these are asked.
#include "procedures/second_order/wide.h"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "procedures/toolkit.h"
#include "procedures/wide_number.h"
#include "py/convert.h"

namespace vq {
namespace {

using namespace wide;

// The pair (C, S) of u'' = q u, C(0) = 1, C'(0) = 0, S(0) = 0, S'(0) = 1, at t.
std::pair<Wide, Wide> basis(const Rational& q, const Wide& t) {
  if (q.is_zero()) return {Wide(1), t};
  const Wide w = sqrt_of(Wide(q.abs()));
  const Wide wt = w * t;
  if (q.sign() > 0) return {function(mpfr_cosh, wt), function(mpfr_sinh, wt) / w};
  return {function(mpfr_cos, wt), function(mpfr_sin, wt) / w};
}

// y(t) of a y'' + b y' + c y = 0, y(0) = y0, y'(0) = v0, with q = (b^2 -
// 4ac)/(4a^2) and alpha = -b/(2a) exact, as the sum of its two terms.
Sum homogeneous(const Rational& a, const Rational& b, const Rational& c, const Wide& y0, const Wide& v0,
                const Wide& t) {
  const Rational alpha = -b / (Rational(2) * a);
  const Rational q = (b * b - Rational(4) * a * c) / (Rational(4) * a * a);
  const auto [C, S] = basis(q, t);
  const Wide A(alpha);
  const Wide E = function(mpfr_exp, A * t);
  return term(E * (y0 * C)) + term(E * ((v0 - A * y0) * S));
}

// The time as a wide number: t, or ln t.
std::optional<Wide> wide_time(const Val& t, WideTime time) {
  const std::optional<Rational> T = exact_rational(t);
  if (!T) return std::nullopt;
  if (time == WideTime::Plain) return Wide(*T);
  if (T->sign() <= 0) return std::nullopt;
  return function(mpfr_log, Wide(*T));
}

// A particular solution at t and its initial value and slope.
struct Particular {
  Wide at_t, at_0, slope_0;
};

std::optional<Particular> particular(const Rational& a, const Rational& b, const Rational& c, const WideForcing& f,
                                     const Wide& t) {
  switch (f.kind) {
    case WideForcing::Kind::Polynomial: {
      // q_k = (p_k - b (k+1) q_{k+1} - a (k+2)(k+1) q_{k+2}) / c, from the top.
      if (c.is_zero()) return std::nullopt;
      std::vector<Rational> p;
      for (const Val& v : f.p) {
        const std::optional<Rational> pk = exact_rational(v);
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
      return Particular{at_t, Wide(q[0]), Wide(d >= 1 ? q[1] : Rational(0))};
    }
    case WideForcing::Kind::Exponential: {
      const std::optional<Rational> F = exact_rational(f.amplitude), s = exact_rational(f.rate);
      if (!F || !s) return std::nullopt;
      const Rational P = a * *s * *s + b * *s + c, dP = Rational(2) * a * *s + b;
      const int m = !P.is_zero() ? 0 : !dP.is_zero() ? 1 : 2;
      const Rational A = *F / (m == 0 ? P : m == 1 ? dP : Rational(2) * a);
      Wide power(1);
      for (int i = 0; i < m; ++i) power = power * t;
      const Wide at_t = Wide(A) * power * function(mpfr_exp, Wide(*s) * t);
      const Rational slope = m == 0 ? A * *s : m == 1 ? A : Rational(0);
      return Particular{at_t, Wide(m == 0 ? A : Rational(0)), Wide(slope)};
    }
    case WideForcing::Kind::Cosine: {
      const std::optional<Rational> F0 = exact_rational(f.amplitude), w = exact_rational(f.rate);
      if (!F0 || !w) return std::nullopt;
      const Wide wt = Wide(*w) * t;
      if (f.resonant) {
        const Wide at_t = Wide(*F0 / (Rational(2) * a * *w)) * t * function(mpfr_sin, wt);
        return Particular{at_t, Wide(), Wide()};
      }
      // Z = F0/(c - a w^2 + i b w) exactly; y_p = Re(Z e^(iwt)).
      const Rational re = c - a * *w * *w, im = b * *w;
      const Rational size = re * re + im * im;
      if (size.is_zero()) return std::nullopt;
      const Rational Zr = *F0 * re / size, Zi = -(*F0 * im / size);
      const Wide at_t = Wide(Zr) * function(mpfr_cos, wt) - Wide(Zi) * function(mpfr_sin, wt);
      return Particular{at_t, Wide(Zr), Wide(-(Zi * *w))};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> wide_homogeneous(const Val& a_, const Val& b_, const Val& c_, const Val& y0_, const Val& v0_,
                                       const Val& t_, WideTime time) {
  const std::optional<Rational> a = exact_rational(a_), b = exact_rational(b_), c = exact_rational(c_);
  const std::optional<Rational> y0 = exact_rational(y0_), v0 = exact_rational(v0_);
  const std::optional<Wide> t = wide_time(t_, time);
  if (!a || !b || !c || !y0 || !v0 || !t || a->is_zero()) return std::nullopt;
  return nearest_double(homogeneous(*a, *b, *c, Wide(*y0), Wide(*v0), *t));
}

std::optional<double> wide_forced(const Val& a_, const Val& b_, const Val& c_, const WideForcing& f, const Val& y0_,
                                  const Val& v0_, const Val& t_) {
  const std::optional<Rational> a = exact_rational(a_), b = exact_rational(b_), c = exact_rational(c_);
  const std::optional<Rational> y0 = exact_rational(y0_), v0 = exact_rational(v0_), T = exact_rational(t_);
  if (!a || !b || !c || !y0 || !v0 || !T || a->is_zero()) return std::nullopt;
  const Wide t(*T);
  const std::optional<Particular> yp = particular(*a, *b, *c, f, t);
  if (!yp) return std::nullopt;
  const Sum yh = homogeneous(*a, *b, *c, Wide(*y0) - yp->at_0, Wide(*v0) - yp->slope_0, t);
  return nearest_double(term(yp->at_t) + yh);
}

std::optional<double> wide_harmonic(const Val& m_, const Val& k_, const Val& x0_, const Val& v0_, const Val& t_) {
  const std::optional<Rational> m = exact_rational(m_), k = exact_rational(k_), x0 = exact_rational(x0_);
  const std::optional<Rational> v0 = exact_rational(v0_), t = exact_rational(t_);
  if (!m || !k || !x0 || !v0 || !t || m->sign() <= 0 || k->sign() <= 0) return std::nullopt;
  const Wide w = sqrt_of(Wide(*k / *m));
  const Wide wt = w * Wide(*t);
  return nearest_double(term(Wide(*x0) * function(mpfr_cos, wt)) + term(Wide(*v0) / w * function(mpfr_sin, wt)));
}

std::optional<double> wide_resonance(const Val& m_, const Val& k_, const Val& F0_, const Val& t_) {
  const std::optional<Rational> m = exact_rational(m_), k = exact_rational(k_), F0 = exact_rational(F0_);
  const std::optional<Rational> t = exact_rational(t_);
  if (!m || !k || !F0 || !t || m->sign() <= 0 || k->sign() <= 0) return std::nullopt;
  const Wide w0 = sqrt_of(Wide(*k / *m));
  const Wide T(*t);
  return nearest_double(Wide(*F0) / (Wide(2) * Wide(*m) * w0) * T * function(mpfr_sin, w0 * T));
}

std::optional<WideBoundaryValue> wide_boundary_value(const Val& p_, const Val& q_, const Val& r_, const Val& xa_,
                                                     const Val& xb_, const Val& ya_, const Val& yb_, const Val& x_) {
  const std::optional<Rational> p = exact_rational(p_), q = exact_rational(q_), r = exact_rational(r_);
  const std::optional<Rational> xa = exact_rational(xa_), xb = exact_rational(xb_), ya = exact_rational(ya_);
  const std::optional<Rational> yb = exact_rational(yb_), x = exact_rational(x_);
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
  const Rational one(1), L = *xb - *xa;
  const Wide u1 = homogeneous(one, *p, *q, Wide(1), Wide(), Wide(L)).value;
  const Wide u2 = homogeneous(one, *p, *q, Wide(), Wide(1), Wide(L)).value;
  if (u2.sign() == 0) return std::nullopt;
  const Rational A = *ya - yp(*xa);
  const Sum far = term(Wide(*yb - yp(*xb))) + term(Wide() - Wide(A) * u1);
  const Wide B = far.value / u2;
  const Sum h = homogeneous(one, *p, *q, Wide(A), B, Wide(*x - *xa));
  const std::optional<double> y = nearest_double(term(Wide(yp(*x))) + h);
  const std::optional<double> slope = nearest_double(term(B) + term(Wide(dyp(*xa))));
  if (!y || !slope) return std::nullopt;
  return WideBoundaryValue{*y, *slope};
}

}  // namespace vq
