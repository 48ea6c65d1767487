// The second-order solution with its phases in two doubles and the rest in
// long double, and the bound of its error. The bounds take the constants of
// a step generously: the long double functions (exp, cos, sin, cosh, sinh)
// within two of their units in the last place, every operation within one
// unit (half a unit in the last place), and the two-part steps within 2^-96
// of their size.
#include "procedures/second_order/refined.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <mpfr.h>

#include "base/bignum.h"
#include "base/numtext.h"

namespace vq::refined {
namespace {

// The relative error of a two-part step, and the square of the last place of
// a two-part phase's high part over its size squared.
constexpr Real kTwoPart = 0x1p-96L;
constexpr Real kSquare = 0x1p-106L;

// Whether x lies where its two parts hold: 0, or between 2^-960 and 2^960.
bool fine(double x) { return x == 0.0 || (std::fabs(x) >= 0x1p-960 && std::fabs(x) <= 0x1p960); }
bool fine(const Two& x) { return fine(x.hi) && std::isfinite(x.lo); }
bool fine_real(Real x) { return x == 0.0L || (std::fabs(x) >= 0x1p-960L && std::fabs(x) <= 0x1p960L); }

// a + b for |a| >= |b| (or a = 0), exactly.
Two quick_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}


// sqrt(a) for a > 0, corrected by the remainder.
Two root(const Two& a) {
  const double s = std::sqrt(a.hi);
  const double e = std::fma(-s, s, a.hi) + a.lo;
  return quick_sum(s, e / (2.0 * s));
}

}  // namespace

Two plus(const Two& a, const Two& b) {
  const Two s = two_sum(a.hi, b.hi);
  return quick_sum(s.hi, s.lo + a.lo + b.lo);
}

Two negated(const Two& a) { return {-a.hi, -a.lo}; }

// a / b: the quotient of the high parts, corrected by the remainder.
Two divided(const Two& a, const Two& b) {
  const double q = a.hi / b.hi;
  const Two r = plus(a, negated(times(Two{q, 0.0}, b)));
  return quick_sum(q, (r.hi + r.lo) / b.hi);
}

std::optional<double> rounded(const Two& x, double error) {
  const double hi = x.hi;
  if (!std::isfinite(hi) || !std::isfinite(x.lo) || !(std::fabs(hi) >= 0x1p-900) || !(std::fabs(hi) <= 0x1p1000) ||
      !(error >= 0.0)) {
    return std::nullopt;
  }
  // The nearer midpoint lies half the smaller of the two spacings at hi
  // away (at a power of two the one below is half the one above).
  const double below = hi - std::nextafter(hi, 0.0), above = std::nextafter(hi, 2.0 * hi) - hi;
  const double half = 0.5 * std::min(std::fabs(below), std::fabs(above));
  if (!(std::fabs(x.lo) + error < half)) return std::nullopt;
  return hi;
}

Real unit() {
  static const Real u = [] {
    volatile Real one = 1.0L;
    volatile Real step = std::numeric_limits<Real>::epsilon();
    const bool wider = std::numeric_limits<Real>::digits > 53 && one + step != one;
    return wider ? std::numeric_limits<Real>::epsilon() / 2 : Real(0x1p-53);
  }();
  return u;
}

Two two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

Two two_product(double a, double b) {
  const double p = a * b;
  return {p, std::fma(a, b, -p)};
}

Two times(const Two& a, const Two& b) {
  const Two p = two_product(a.hi, b.hi);
  return quick_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

std::optional<Two> root_of_ratio(double k, double m) {
  if (!fine(k) || !fine(m) || !(k > 0.0) || !(m > 0.0)) return std::nullopt;
  const Two ratio = divided(Two{k, 0.0}, Two{m, 0.0});
  if (!fine(ratio) || !(ratio.hi > 0.0)) return std::nullopt;
  const Two w = root(ratio);
  if (!fine(w)) return std::nullopt;
  return w;
}

Real real_of(const Rational& q) {
  mpfr_t x;
  mpfr_init2(x, std::numeric_limits<Real>::digits);
  mpfr_set_q(x, q.raw(), MPFR_RNDN);
  const Real r = mpfr_get_ld(x, MPFR_RNDN);
  mpfr_clear(x);
  return r;
}

Two split(Real x) {
  const double hi = static_cast<double>(x);
  return {hi, static_cast<double>(x - hi)};
}

Real joined(const Two& x) { return static_cast<Real>(x.hi) + x.lo; }

CosSin cos_sin(const Two& x) {
  const Real h = x.hi;
  const Real c = std::cos(h), s = std::sin(h);
  return {c - s * x.lo, s + c * x.lo};
}

Real exp_of(const Two& x) {
  const Real e = std::exp(static_cast<Real>(x.hi));
  return e + e * x.lo;
}

std::optional<Solution> solution(double a, const Two& b, double c, Real y0, Real v0, const Two& t, Real t_error) {
  if (a == 0.0 || !fine(a) || !fine(b) || !fine(c) || !fine_real(y0) || !fine_real(v0) || !fine(t)) {
    return std::nullopt;
  }
  const Real u = unit();
  const Two alpha = negated(divided(b, Two{2.0 * a, 0.0}));
  const Two c_over_a = divided(Two{c, 0.0}, Two{a, 0.0});
  const Two q = plus(times(alpha, alpha), negated(c_over_a));
  const Two alpha_t = times(alpha, t);
  if (!fine(alpha) || !fine(c_over_a) || !fine(q) || !fine(alpha_t)) return std::nullopt;
  const Real time = std::fabs(t.hi);
  const Real al = std::fabs(alpha.hi);
  // The two-part q carries an error of about 2^-96 (alpha^2 + |c/a|).
  const Real spread = al * al + std::fabs(c_over_a.hi);
  const Real E = exp_of(alpha_t);
  if (!fine_real(E) || E == 0.0L) return std::nullopt;
  const Real at = std::fabs(alpha_t.hi);
  const Real E_error = 5 * u + (3 * kTwoPart + t_error * u) * at + kSquare * at * at;

  // C and S, their sizes (an oscillation's amplitudes) and the bounds of
  // their errors.
  Real C, S, C_size, S_size, C_error, S_error;
  const Two qtt = times(q, times(t, t));
  const Real t_value = joined(t);
  if (std::fabs(qtt.hi) < 1.0) {
    // The series of the kernel, to terms below 1e-22.
    const Real x = joined(qtt);
    Real sum_c = 1.0L, sum_s = 1.0L, p = 1.0L, r = 1.0L, size_c = 1.0L, size_s = 1.0L;
    for (int k = 1; k < 40; ++k) {
      p *= x / ((2.0L * k - 1) * (2.0L * k));
      r *= x / ((2.0L * k) * (2.0L * k + 1));
      sum_c += p;
      sum_s += r;
      size_c += std::fabs(p);
      size_s += std::fabs(r);
      if (std::fabs(p) < 1e-22L && std::fabs(r) < 1e-22L) break;
    }
    C = sum_c;
    S = sum_s * t_value;
    C_size = size_c;
    S_size = size_s * time;
    // x carries the two-part q's error and twice t's; its change moves C and
    // S by at most their sizes times it (|x| < 1).
    const Real x_error = (3 * kTwoPart + 2 * t_error * u) * std::fabs(x) + 2 * kTwoPart * time * time * spread;
    C_error = (16 * u + x_error) * C_size;
    S_error = (17 * u + x_error + t_error * u) * S_size;
  } else {
    const bool hyperbolic = q.hi > 0.0;
    const Two w = root(hyperbolic ? q : negated(q));
    const Two wt = times(w, t);
    if (!fine(w) || !fine(wt) || w.hi == 0.0) return std::nullopt;
    const Real w_value = joined(w);
    const Real phase = std::fabs(wt.hi);
    const Real phase_error = 3 * kTwoPart * (time * spread / w_value + phase) + t_error * u * phase +
                             kSquare * phase * phase;
    if (hyperbolic) {
      const Real h = wt.hi;
      const Real ch = std::cosh(h), sh = std::sinh(h);
      C = ch + sh * wt.lo;
      S = (sh + ch * wt.lo) / w_value;
      // |q t^2| >= 1 makes w t >= 1, where cosh/sinh is below 1.32.
      C_size = std::fabs(C);
      S_size = std::fabs(S);
      C_error = (8 * u + 2 * phase_error) * C_size;
      S_error = (10 * u + 2 * phase_error) * S_size;
    } else {
      const CosSin cs = cos_sin(wt);
      C = cs.cos;
      S = cs.sin / w_value;
      C_size = 1.0L;
      S_size = 1.0L / w_value;
      C_error = 4 * u + phase_error;
      S_error = (6 * u + phase_error) * S_size;
    }
  }
  if (!std::isfinite(C) || !std::isfinite(S) || !std::isfinite(C_error) || !std::isfinite(S_error)) {
    return std::nullopt;
  }
  const Real alpha_value = joined(alpha);
  const Real slope = v0 - alpha_value * y0;
  const Real slope_error = u * (std::fabs(v0) + 3 * std::fabs(alpha_value * y0));
  const Real T1 = y0 * C, T2 = slope * S;
  const Real value = E * (T1 + T2);
  if (!fine_real(value) || !fine_real(T1) || !fine_real(T2) || !fine_real(slope)) return std::nullopt;
  const Real y_size = std::fabs(y0), slope_size = std::fabs(slope);
  Solution out;
  out.value = value;
  out.at_value = E * C_size;
  out.at_slope = E * S_size;
  out.alpha = al;
  out.error = E * (y_size * (C_error + u * C_size) + slope_size * (S_error + u * S_size) + slope_error * S_size +
                   u * (std::fabs(T1) + std::fabs(T2))) +
              std::fabs(value) * (E_error + u);
  if (!std::isfinite(out.error)) return std::nullopt;
  return out;
}

std::optional<Solution> forced(double a, double b, double c, double y0, double v0, double t, const Particular& p) {
  if (!fine_real(p.at_t) || !fine_real(p.at_0) || !fine_real(p.slope_0)) return std::nullopt;
  const Real u = unit();
  const Real d0 = y0 - p.at_0, d1 = v0 - p.slope_0;
  const std::optional<Solution> h = solution(a, Two{b, 0.0}, c, d0, d1, Two{t, 0.0});
  if (!h) return std::nullopt;
  Solution out = *h;
  out.value = p.at_t + h->value;
  if (!fine_real(out.value)) return std::nullopt;
  // y0 - yp(0) and v0 - yp'(0) carry their rounding and the particular
  // values' errors through e^(alpha t) C and S.
  out.error = h->error + (h->at_value + h->alpha * h->at_slope) * (u * std::fabs(d0) + p.at_0_error) +
              h->at_slope * (u * std::fabs(d1) + p.slope_0_error) + p.at_t_error + u * std::fabs(out.value);
  if (!std::isfinite(out.error)) return std::nullopt;
  return out;
}

std::optional<double> settled(Real value, Real error) {
  // The margin over the bounds, whose constants it covers several times.
  constexpr Real kMargin = 32;
  if (value == 0.0L || !std::isfinite(value) || !std::isfinite(error) || !(error >= 0.0L)) return std::nullopt;
  const Real reach = kMargin * error + 4 * unit() * std::fabs(value);
  const double low = std::nextafter(static_cast<double>(value - reach), -HUGE_VAL);
  const double high = std::nextafter(static_cast<double>(value + reach), HUGE_VAL);
  if (!(std::fabs(low) >= 2.2250738585072014e-308) || !(std::fabs(high) >= 2.2250738585072014e-308) ||
      !std::isfinite(low) || !std::isfinite(high) || (low < 0.0) != (high < 0.0)) {
    return std::nullopt;
  }
  const std::optional<std::string> low_text = double_to_scientific(low, 12);
  const std::optional<std::string> high_text = double_to_scientific(high, 12);
  if (!low_text || !high_text || *low_text != *high_text) return std::nullopt;
  return static_cast<double>(value);
}

}  // namespace vq::refined
