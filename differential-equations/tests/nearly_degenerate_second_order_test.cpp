// The second-order capabilities at their nearly degenerate inputs: nearly
// critical damping and nearly repeated roots, forcing near resonance, a time
// next to a zero of the solution, a boundary value problem near an
// eigenvalue. Every answer is worked out again in multiple precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "answer_text.h"
#include "base/bignum.h"
#include "nearly_degenerate.h"
#include "py/pyfrac.h"

namespace vq {
namespace nearly_degenerate_second_order_test {

using namespace neardeg;
using answertest::expect_answers;

// The value of a double as typed, exactly: the multiple precision holds a
// decimal such as 0.0559375 to its width only, so that a polynomial that is
// exactly 0 at the typed inputs comes out a rounding away from it.
Rational exact_typed(double v) {
  const PyResultOf<Rational> q = fraction_from_text(json_number_from_double(v).number_text());
  return q.ok() ? q.value() : Rational(0);
}
// x, or 0 itself where the polynomial x stands for is exactly 0 at the
// typed inputs.
Mp zero_where(const Mp& x, const Rational& exact) { return exact.is_zero() ? Mp(0) : x; }

// ---- References ----

// The case, due to be refused where an expected number lies beyond the doubles.
Case or_refused(Case c) {
  if (c.unanswerable) return c;
  return answer_or_refusal(std::move(c.inputs), std::move(c.expected));
}

// A request met at the edges: its reference settled at the width it needs,
// due to be refused where an expected number lies beyond the doubles.
Case edge(const std::function<Case()>& make) {
  return settled_case([&] { return or_refused(make()); });
}

// The pair C, S of u'' = q u with C(0) = 1, C'(0) = 0, S(0) = 0, S'(0) = 1.
struct Basis {
  Mp C, S;
};

Basis basis(const Mp& q, const Mp& t) {
  if (q.is_zero()) return {Mp(1), t};
  if (q.sign() > 0) {
    const Mp w = sqrt(q);
    return {cosh(w * t), sinh(w * t) / w};
  }
  const Mp w = sqrt(-q);
  return {cos(w * t), sin(w * t) / w};
}

// y(t) of a y'' + b y' + c y = 0 with y(0) = y0, y'(0) = v0, and the size of
// the two terms it adds.
struct Solution {
  Mp y;
  double scale = 0.0;
};

Solution homogeneous(const Mp& a, const Mp& b, const Mp& c, const Mp& y0, const Mp& v0, const Mp& t) {
  const Mp alpha = -b / (Mp(2) * a);
  const Mp q = (b * b - Mp(4) * a * c) / (Mp(4) * a * a);
  if (q.sign() > 0 && abs(sqrt(q) * t) >= Mp(1)) {
    // Two real roots r = alpha +- w, each with its own exponential: e^(alpha
    // t) and cosh(w t) may each leave the range where their product does not.
    // The root of larger size without cancellation, the other from r1 r2 = c/a.
    const Mp w = sqrt(q);
    const Mp big = alpha.sign() < 0 ? alpha - w : alpha + w;
    const Mp other = c / a / big;
    // y = C1 e^(big t) + C2 e^(other t) with C1 + C2 = y0, big C1 + other C2 = v0.
    const Mp C1 = (v0 - other * y0) / (big - other), C2 = (big * y0 - v0) / (big - other);
    // A mode of no weight is 0, however far its exponential lies beyond the
    // reference's range.
    const Mp T1 = C1.is_zero() ? Mp(0) : C1 * exp(big * t), T2 = C2.is_zero() ? Mp(0) : C2 * exp(other * t);
    return {T1 + T2, (abs(T1) + abs(T2)).to_double()};
  }
  const Basis B = basis(q, t);
  const Mp E = exp(alpha * t);
  const Mp T1 = y0 * B.C, T2 = (v0 - alpha * y0) * B.S;
  return {E * (T1 + T2), (abs(E) * (abs(T1) + abs(T2))).to_double()};
}

// The damping case of a y'' + b y' + c y = 0, from exact comparisons; D is
// b^2 - 4ac exactly.
std::string damping_case(Mp a, Mp b, Mp c, const Rational& exact_D) {
  if (a.sign() < 0) {
    a = -a;
    b = -b;
    c = -c;
  }
  if (!(c.sign() > 0) || b.sign() < 0) return "not a damped oscillator (needs a, c of one sign and b of that sign or 0)";
  if (b.is_zero()) return "undamped";
  const Mp D = zero_where(b * b - Mp(4) * a * c, exact_D);
  if (D.sign() > 0) return "overdamped";
  if (D.is_zero()) return "critically damped";
  return "underdamped";
}

// ---- Drawn coefficients ----

struct Coefficients {
  double a, b, c;
};

// a, b, c with b^2 - 4ac a relative gap from 0 either way, or exactly 0 for
// a tenth of the draws; b of either sign.
Coefficients near_critical(Xorshift& rng) {
  const double a = sign(rng) * size(rng);
  const double b = sign(rng) * size(rng);
  const double critical = b * b / (4 * a);
  double c = chance(rng, 10) ? critical : near(rng, critical);
  // An exactly critical draw needs b^2/(4a) without rounding: b a power of
  // two times a.
  if (chance(rng, 10)) {
    const double k = std::ldexp(1.0, rng.below(7) - 3);
    return {a, sign(rng) * 2 * a * k, a * k * k};
  }
  return {a, b, c};
}

// A time at which |alpha t| stays moderate, so that e^(alpha t) is a double.
double moderate_time(Xorshift& rng, const Coefficients& k) {
  const double alpha = std::fabs(k.b / (2 * k.a));
  const double scale = alpha > 0 ? 1 / alpha : 1.0;
  return typed(rng, 0, 1) < 0.5 ? log_uniform(rng, 1e-3, 30) * scale : log_uniform(rng, 1e-2, 3) * scale;
}

// An underdamped a, b, c (b possibly 0) and the angular frequency beta of
// the solution.
Coefficients underdamped(Xorshift& rng) {
  const double a = sign(rng) * size(rng);
  const double w = size(rng);
  const double b = chance(rng, 30) ? 0.0 : a * w * log_uniform(rng, 1e-3, 1.5) * sign(rng) * (chance(rng, 50) ? 1 : -1);
  const double c = a * w * w;
  return {a, b, c};
}

// The k-th positive time at which y vanishes, for an oscillating solution,
// moved by a relative gap (or not at all).
double near_zero_time(Xorshift& rng, const Coefficients& k, double y0, double v0) {
  const Mp a(k.a), b(k.b), c(k.c);
  const Mp alpha = -b / (Mp(2) * a);
  const Mp beta = sqrt(-(b * b - Mp(4) * a * c)) / (Mp(2) * abs(a));
  // y = e^(alpha t) (y0 cos(beta t) + (v0 - alpha y0)/beta sin(beta t)).
  const Mp phase = atan2(-Mp(y0) * beta, Mp(v0) - alpha * Mp(y0));
  Mp t = phase / beta;
  const int turns = 1 + rng.below(chance(rng, 70) ? 3 : 30);
  t = t + Mp(turns) * Mp::pi() / beta;
  while (t.sign() <= 0) t = t + Mp::pi() / beta;
  const double g = chance(rng, 25) ? 0.0 : log_uniform(rng, 1e-16, 1e-4) * sign(rng);
  return nearest(t * (Mp(1) + Mp(g)));
}

// ---- Generators ----

// b^2 - 4ac of the inputs as typed, exactly.
Rational discriminant(double a, double b, double c) {
  return exact_typed(b) * exact_typed(b) - Rational(4) * exact_typed(a) * exact_typed(c);
}

Case homogeneous_case(const Coefficients& k, double y0, double v0, double t) {
  const Solution s = homogeneous(typed(k.a), typed(k.b), typed(k.c), typed(y0), typed(v0), typed(t));
  Case c{{num("a", k.a), num("b", k.b), num("c", k.c), num("y0", y0), num("v0", v0), num("t", t)},
         {number("y", s.y, s.scale),
          text("damping", damping_case(typed(k.a), typed(k.b), typed(k.c), discriminant(k.a, k.b, k.c)))}};
  c.unanswerable = !representable(s.y);
  return c;
}

Case cauchy_euler_case(const Coefficients& k, double y1, double v1, double t) {
  // t = e^x: a Y'' + (b - a) Y' + c Y = 0 from x = 0.
  const Mp a = typed(k.a), bx = typed(k.b) - typed(k.a), c = typed(k.c);
  const Solution s = homogeneous(a, bx, c, typed(y1), typed(v1), log(typed(t)));
  const Rational exact_bx = exact_typed(k.b) - exact_typed(k.a);
  const Mp D = zero_where(bx * bx - Mp(4) * a * c, exact_bx * exact_bx - Rational(4) * exact_typed(k.a) * exact_typed(k.c));
  Case out{{num("a", k.a), num("b", k.b), num("c", k.c), num("y1", y1), num("v1", v1), num("t", t)},
           {number("y", s.y, s.scale)}};
  if (D.sign() >= 0) {
    // The root of larger size without cancellation, the other from the product.
    const Mp big = (-bx - (bx.sign() < 0 ? -sqrt(D) : sqrt(D))) / (Mp(2) * a);
    Mp m1 = big, m2 = big.is_zero() ? big : c / (a * big);
    if (m2 < m1) std::swap(m1, m2);
    out.expected.push_back(number("m1", m1));
    out.expected.push_back(number("m2", m2));
  } else {
    const Mp re = -bx / (Mp(2) * a), im = sqrt(-D) / (Mp(2) * abs(a));
    out.expected.push_back(complex("m1", re, im));
    out.expected.push_back(complex("m2", re, -im));
  }
  out.unanswerable = !representable(s.y);
  return or_refused(std::move(out));
}

Case roots_case(double a_, double b_, double c_) {
  const Mp a = typed(a_), b = typed(b_), c = typed(c_);
  const Rational exact_D = discriminant(a_, b_, c_);
  const Mp D = zero_where(b * b - Mp(4) * a * c, exact_D);
  Case out{{num("a", a_), num("b", b_), num("c", c_)}, {}};
  if (D.sign() > 0) {
    // The root of larger size without cancellation, the other from the product.
    const Mp big = (-b - (b.sign() < 0 ? -sqrt(D) : sqrt(D))) / (Mp(2) * a);
    Mp r1 = big, r2 = c / (a * big);
    if (r2 < r1) std::swap(r1, r2);
    out.expected = {number("r1", r1), number("r2", r2), number("discriminant", D),
                    text("roots_type", "two distinct real roots")};
  } else if (D.is_zero()) {
    const Mp r = -b / (Mp(2) * a);
    out.expected = {number("r1", r), number("r2", r), number("discriminant", D),
                    text("roots_type", "one repeated real root")};
  } else {
    const Mp re = -b / (Mp(2) * a), im = sqrt(-D) / (Mp(2) * abs(a));
    out.expected = {complex("r1", re, im), complex("r2", re, -im), number("discriminant", D),
                    text("roots_type", "complex conjugate roots")};
  }
  out.expected.push_back(text("damping", damping_case(a, b, c, exact_D)));
  return out;
}

Case damped_parameters_case(double m_, double c_, double k_) {
  const Mp m = typed(m_), c = typed(c_), k = typed(k_);
  const Rational exact_D = discriminant(m_, c_, k_);
  const Mp D = zero_where(c * c - Mp(4) * m * k, exact_D);
  Case out{{num("m", m_), num("c", c_), num("k", k_)},
           {number("omega0", sqrt(k / m)), number("zeta", D.is_zero() ? Mp(1) : c / (Mp(2) * sqrt(m * k))),
            text("damping", damping_case(m, c, k, exact_D))}};
  if (D.sign() < 0) {
    const Mp wd = sqrt(-D) / (Mp(2) * m);
    out.expected.push_back(number("omega_d", wd));
    out.expected.push_back(number("period_d", Mp(2) * Mp::pi() / wd));
  } else {
    out.expected.push_back(absent("omega_d"));
    out.expected.push_back(absent("period_d"));
  }
  return out;
}

// y of a y'' + b y' + c y = p(t) by undetermined coefficients, with the
// particular polynomial's coefficients.
Case polynomial_forcing_case(const Coefficients& k, const std::vector<double>& p, double y0, double v0, double t) {
  const Mp a = typed(k.a), b = typed(k.b), c = typed(k.c);
  const int d = static_cast<int>(p.size()) - 1;
  std::vector<Mp> q(p.size() + 2, Mp(0));
  for (int i = d; i >= 0; --i) {
    const Mp B = b * Mp(i + 1) * q[i + 1], A = a * Mp((i + 2) * (i + 1)) * q[i + 2];
    q[i] = (typed(p[i]) - B - A) / c;
    // A difference that is exactly 0 in rationals is the reference's own
    // rounding here.
    if (abs(q[i]) < Mp(1e-60) * (abs(typed(p[i])) + abs(B) + abs(A)) / abs(c)) q[i] = Mp(0);
  }
  q.resize(p.size());
  Mp yp(0), scale(0);
  for (int i = 0; i <= d; ++i) {
    yp = yp + q[i] * pow(typed(t), i);
    scale = scale + abs(q[i] * pow(typed(t), i));
  }
  const Mp dyp0 = d >= 1 ? q[1] : Mp(0);
  const Solution h = homogeneous(a, b, c, typed(y0) - q[0], typed(v0) - dyp0, typed(t));
  Case out{{num("a", k.a), num("b", k.b), num("c", k.c), list("p", p), num("y0", y0), num("v0", v0), num("t", t)},
           {number("y", yp + h.y, scale.to_double() + h.scale), numbers("particular", q)}};
  out.unanswerable = !representable(yp + h.y);
  for (const Mp& x : q) out.unanswerable = out.unanswerable || !representable(x);
  return out;
}

Case exponential_forcing_case(const Coefficients& k, double F, double s_, double y0, double v0, double t) {
  const Mp a = typed(k.a), b = typed(k.b), c = typed(k.c), s = typed(s_), T = typed(t);
  const Rational A_ = exact_typed(k.a), B_ = exact_typed(k.b), C_ = exact_typed(k.c), S_ = exact_typed(s_);
  const Mp P = zero_where(a * s * s + b * s + c, A_ * S_ * S_ + B_ * S_ + C_);
  const Mp dP = zero_where(Mp(2) * a * s + b, Rational(2) * A_ * S_ + B_);
  int m = 0;
  Mp A;
  if (!P.is_zero()) {
    A = typed(F) / P;
  } else if (!dP.is_zero()) {
    m = 1;
    A = typed(F) / dP;
  } else {
    m = 2;
    A = typed(F) / (Mp(2) * a);
  }
  // No forcing is no particular part, however far e^(st) lies beyond the
  // reference's range.
  const Mp yp = A.is_zero() ? Mp(0) : A * pow(T, m) * exp(s * T);
  const Mp yp0 = m == 0 ? A : Mp(0);
  const Mp dyp0 = m == 0 ? A * s : m == 1 ? A : Mp(0);
  const Solution h = homogeneous(a, b, c, typed(y0) - yp0, typed(v0) - dyp0, T);
  Case out{{num("a", k.a), num("b", k.b), num("c", k.c), num("F", F), num("s", s_), num("y0", y0), num("v0", v0),
            num("t", t)},
           {number("y", yp + h.y, abs(yp).to_double() + h.scale), number("A", A),
            number("resonance_multiplicity", Mp(m))}};
  out.unanswerable = !representable(yp + h.y) || !representable(A) || !representable(yp);
  return out;
}

// The sinusoidally forced problem: resonance as the capability decides it
// (b exactly 0, c exactly a w^2), the value from the inputs as typed.
Case sinusoidal_forcing_case(const Coefficients& k, double F0, double w_, double y0, double v0, double t) {
  const Mp a = typed(k.a), b = typed(k.b), c = typed(k.c), w = typed(w_), T = typed(t);
  const Mp aw2 = a * w * w;
  const Rational W_ = exact_typed(w_);
  const bool resonant = b.is_zero() && (exact_typed(k.c) - exact_typed(k.a) * W_ * W_).is_zero();
  Mp yp, yp0, dyp0, scale;
  const Mp re = resonant ? Mp(0) : c - aw2, im = b * w;
  if (resonant) {
    yp = typed(F0) / (Mp(2) * a * w) * T * sin(w * T);
    scale = abs(yp);
  } else {
    const Mp den = re * re + im * im;
    const Mp Zr = typed(F0) * re / den, Zi = -typed(F0) * im / den;
    yp = Zr * cos(w * T) - Zi * sin(w * T);
    yp0 = Zr;
    dyp0 = -Zi * w;
    scale = abs(Zr) + abs(Zi);
  }
  const Solution h = homogeneous(a, b, c, typed(y0) - yp0, typed(v0) - dyp0, T);
  Case out{{num("a", k.a), num("b", k.b), num("c", k.c), num("F0", F0), num("w", w_), num("y0", y0), num("v0", v0),
            num("t", t)},
           {number("y", yp + h.y, scale.to_double() + h.scale), flag("resonant", resonant)}};
  out.unanswerable = !representable(yp + h.y);
  return out;
}

Case undamped_resonance_case(double m_, double k_, double F0, double t) {
  const Mp m = typed(m_), k = typed(k_), T = typed(t);
  const Mp w0 = sqrt(k / m);
  const Mp y = typed(F0) / (Mp(2) * m * w0) * T * sin(w0 * T);
  const Mp envelope = abs(typed(F0)) * T / (Mp(2) * m * w0);
  return Case{{num("m", m_), num("k", k_), num("F0", F0), num("t", t)},
              {number("y", y, abs(envelope).to_double()), number("envelope", envelope), number("omega0", w0)}};
}

Case steady_state_case(double a_, double b_, double c_, double F0, double w_) {
  const Mp a = typed(a_), b = typed(b_), c = typed(c_), w = typed(w_);
  const Mp re = c - a * w * w, im = b * w;
  const Mp D = hypot(re, im);
  return Case{{num("a", a_), num("b", b_), num("c", c_), num("F0", F0), num("w", w_)},
              {number("amplitude", abs(typed(F0)) / D), number("phase_lag", atan2(im, re)), number("gain", Mp(1) / D)}};
}

Case harmonic_case(double m_, double k_, double x0, double v0, double t) {
  const Mp m = typed(m_), k = typed(k_), T = typed(t);
  const Mp w = sqrt(k / m);
  const Mp X1 = typed(x0) * cos(w * T), X2 = typed(v0) / w * sin(w * T);
  return Case{{num("m", m_), num("k", k_), num("x0", x0), num("v0", v0), num("t", t)},
              {number("x", X1 + X2, (abs(X1) + abs(X2)).to_double()), number("amplitude", hypot(typed(x0), typed(v0) / w)),
               number("omega", w), number("period", Mp(2) * Mp::pi() / w)}};
}

Case practical_resonance_case(double m_, double c_, double k_, double F0) {
  const Mp m = typed(m_), c = typed(c_), k = typed(k_);
  const Rational M_ = exact_typed(m_), C_ = exact_typed(c_), K_ = exact_typed(k_);
  const Mp wr2 = zero_where(k / m - c * c / (Mp(2) * m * m), Rational(2) * M_ * K_ - C_ * C_);
  Case out{{num("m", m_), num("c", c_), num("k", k_), num("F0", F0)}, {}};
  if (wr2.sign() > 0) {
    out.expected = {number("omega_r", sqrt(wr2)),
                    number("amplitude_max", abs(typed(F0)) / (c * sqrt(k / m - c * c / (Mp(4) * m * m)))),
                    flag("has_peak", true)};
  } else {
    out.expected = {number("omega_r", Mp(0)), number("amplitude_max", abs(typed(F0)) / k), flag("has_peak", false)};
  }
  return out;
}

// The two-point problem y'' + p y' + q y = r, y(xa) = ya, y(xb) = yb, from
// two modes each taken from the end of the interval where it is largest (a
// growing one from xb, a decaying one from xa), so that neither leaves the
// range of the numbers over [xa, xb], however far apart the roots or long
// the interval (e^(-1e285) beside 1).
Case bvp_case(double p_, double q_, double r_, double xa_, double xb_, double ya, double yb, double x_) {
  const Mp p = typed(p_), q = typed(q_), r = typed(r_), xa = typed(xa_), xb = typed(xb_), x = typed(x_);
  auto yp = [&](const Mp& s) {
    if (!q.is_zero()) return r / q;
    if (!p.is_zero()) return r * s / p;
    return r * s * s / Mp(2);
  };
  auto dyp = [&](const Mp& s) {
    if (!q.is_zero()) return Mp(0);
    if (!p.is_zero()) return r / p;
    return r * s;
  };
  // A mode's value and slope at a point.
  struct Mode {
    Mp value, slope;
  };
  const Mp alpha = -p / Mp(2), D = alpha * alpha - q;
  const auto anchor = [&](const Mp& rate) { return rate.sign() >= 0 ? xb : xa; };
  std::function<Mode(const Mp&)> first, second;
  if (D.sign() > 0) {
    const Mp w = sqrt(D);
    const Mp big = alpha.sign() < 0 ? alpha - w : alpha + w;
    const Mp other = q / big;
    first = [=](const Mp& s) {
      const Mp e = exp(big * (s - anchor(big)));
      return Mode{e, big * e};
    };
    second = [=](const Mp& s) {
      const Mp e = exp(other * (s - anchor(other)));
      return Mode{e, other * e};
    };
  } else if (D.is_zero()) {
    first = [=](const Mp& s) {
      const Mp e = exp(alpha * (s - anchor(alpha)));
      return Mode{e, alpha * e};
    };
    second = [=](const Mp& s) {
      const Mp e = exp(alpha * (s - anchor(alpha)));
      return Mode{(s - xa) * e, e * (Mp(1) + alpha * (s - xa))};
    };
  } else {
    const Mp beta = sqrt(-D);
    first = [=](const Mp& s) {
      const Mp e = exp(alpha * (s - anchor(alpha))), c = cos(beta * (s - xa)), n = sin(beta * (s - xa));
      return Mode{e * c, e * (alpha * c - beta * n)};
    };
    second = [=](const Mp& s) {
      const Mp e = exp(alpha * (s - anchor(alpha))), c = cos(beta * (s - xa)), n = sin(beta * (s - xa));
      return Mode{e * n, e * (alpha * n + beta * c)};
    };
  }
  Case out{{num("p", p_), num("q", q_), num("r", r_), num("xa", xa_), num("xb", xb_), num("ya", ya), num("yb", yb),
            num("x", x_)},
           {}};
  const Mode f_a = first(xa), f_b = first(xb), s_a = second(xa), s_b = second(xb);
  const Mp det = f_a.value * s_b.value - s_a.value * f_b.value;
  if (det.is_zero()) {
    out.unanswerable = true;
    return out;
  }
  const Mp Ra = typed(ya) - yp(xa), Rb = typed(yb) - yp(xb);
  const Mp C = (Ra * s_b.value - Rb * s_a.value) / det, K = (f_a.value * Rb - f_b.value * Ra) / det;
  const Mode f_x = first(x), s_x = second(x);
  const Mp T1 = C * f_x.value, T2 = K * s_x.value;
  // At an end y is the boundary value itself, which the sum only nearly
  // gives back.
  const Mp y = x_ == xa_ ? typed(ya) : x_ == xb_ ? typed(yb) : yp(x) + T1 + T2;
  const Mp slope = dyp(xa) + C * f_a.slope + K * s_a.slope;
  out.expected = {number("y", y, (abs(yp(x)) + abs(T1) + abs(T2)).to_double()), number("slope_a", slope)};
  out.unanswerable = !representable(y) || !representable(slope);
  return out;
}

double value(Xorshift& rng) { return typed(rng, -10, 10); }

// ---- Inputs across the whole double range ----

// An input of any size the doubles hold in half the draws (subnormal, next
// to 1e-300 or 1e300, the largest double), a typed value in the others.
double wide_value(Xorshift& rng) { return chance(rng, 50) ? any_signed(rng) : value(rng); }
double wide_positive(Xorshift& rng) { return chance(rng, 50) ? any_size(rng) : size(rng); }

// What inputs at the edges of the doubles may be refused for besides the
// closed forms' overflow and cancellation: a basis function or a root beyond
// the range, a result below it.
Causes edge_causes() {
  return common_causes({"the solution overflows",
                        "a root is smaller than the smallest number this program can represent (about 1e-308)",
                        "the result is smaller than the smallest number this program can represent (about 1e-308)"});
}

// The generators over the whole double range, one per capability.
std::vector<Generator> edge_generators() {
  const Causes causes = edge_causes();
  return {
      {"second_order_homogeneous_ivp", "subnormal and huge inputs",
       [](Xorshift& rng) {
         const Coefficients k{wide_value(rng), wide_value(rng), wide_value(rng)};
         const double y0 = wide_value(rng), v0 = wide_value(rng), t = wide_value(rng);
         if (k.a == 0) return refused({num("a", 0.0), num("b", k.b), num("c", k.c), num("y0", y0), num("v0", v0), num("t", t)}, "a must not be 0");
         return edge([&] { return homogeneous_case(k, y0, v0, t); });
       },
       causes},
      {"cauchy_euler_ivp", "subnormal and huge inputs",
       [](Xorshift& rng) {
         Coefficients k{wide_value(rng), wide_value(rng), wide_value(rng)};
         if (k.a == 0) k.a = 1;
         const double y1 = wide_value(rng), v1 = wide_value(rng), t = wide_positive(rng);
         return edge([&] { return cauchy_euler_case(k, y1, v1, t); });
       },
       causes},
      {"characteristic_roots", "subnormal and huge inputs",
       [](Xorshift& rng) {
         double a = wide_value(rng);
         if (a == 0) a = any_signed(rng);
         const double b = wide_value(rng), c = wide_value(rng);
         return or_refused(roots_case(a, b, c));
       },
       causes},
      {"damped_oscillator_parameters", "subnormal and huge inputs",
       [](Xorshift& rng) {
         const double m = wide_positive(rng), k = wide_positive(rng);
         const double c = chance(rng, 10) ? 0.0 : wide_positive(rng);
         return or_refused(damped_parameters_case(m, c, k));
       },
       causes},
      {"undetermined_coefficients_polynomial", "subnormal and huge inputs",
       [](Xorshift& rng) {
         Coefficients k{wide_value(rng), wide_value(rng), wide_value(rng)};
         if (k.a == 0) k.a = 1;
         if (k.c == 0) k.c = -1;
         std::vector<double> p(1 + rng.below(5));
         for (double& x : p) x = wide_value(rng);
         const double y0 = wide_value(rng), v0 = wide_value(rng), t = wide_value(rng);
         return edge([&] { return polynomial_forcing_case(k, p, y0, v0, t); });
       },
       causes},
      {"undetermined_coefficients_exponential", "subnormal and huge inputs",
       [](Xorshift& rng) {
         Coefficients k{wide_value(rng), wide_value(rng), wide_value(rng)};
         if (k.a == 0) k.a = 1;
         const double F = wide_value(rng), s = wide_value(rng), y0 = wide_value(rng), v0 = wide_value(rng);
         const double t = wide_value(rng);
         return edge([&] { return exponential_forcing_case(k, F, s, y0, v0, t); });
       },
       causes},
      {"forced_oscillator_ivp", "subnormal and huge inputs",
       [](Xorshift& rng) {
         Coefficients k{wide_value(rng), wide_value(rng), wide_value(rng)};
         if (k.a == 0) k.a = 1;
         const double F0 = wide_value(rng), w = wide_positive(rng), y0 = wide_value(rng), v0 = wide_value(rng);
         const double t = wide_value(rng);
         return edge([&] { return sinusoidal_forcing_case(k, F0, w, y0, v0, t); });
       },
       causes},
      {"undamped_resonance", "subnormal and huge inputs",
       [](Xorshift& rng) {
         const double m = wide_positive(rng), k = wide_positive(rng), F0 = wide_value(rng), t = wide_value(rng);
         return edge([&] { return undamped_resonance_case(m, k, F0, t); });
       },
       causes},
      {"steady_state_amplitude", "subnormal and huge inputs",
       [](Xorshift& rng) {
         const double a = wide_positive(rng), b = wide_positive(rng), c = wide_positive(rng);
         const double F0 = wide_value(rng), w = wide_positive(rng);
         return edge([&] { return steady_state_case(a, b, c, F0, w); });
       },
       causes},
      {"simple_harmonic_motion", "subnormal and huge inputs",
       [](Xorshift& rng) {
         const double m = wide_positive(rng), k = wide_positive(rng), x0 = wide_value(rng), v0 = wide_value(rng);
         const double t = wide_value(rng);
         return edge([&] { return harmonic_case(m, k, x0, v0, t); });
       },
       causes},
      {"practical_resonance", "subnormal and huge inputs",
       [](Xorshift& rng) {
         const double m = wide_positive(rng), c = wide_positive(rng), k = wide_positive(rng), F0 = wide_value(rng);
         return edge([&] { return practical_resonance_case(m, c, k, F0); });
       },
       causes},
      {"boundary_value_problem", "subnormal and huge inputs",
       [](Xorshift& rng) {
         const double p = wide_value(rng), q = wide_value(rng), r = wide_value(rng);
         const double xa = wide_value(rng);
         double xb = xa + wide_positive(rng);
         if (!(xb > xa) || !std::isfinite(xb)) xb = std::nextafter(xa, INFINITY);
         const double x = std::min(xa + (xb - xa) * uniform(rng), xb);
         const double ya = wide_value(rng), yb = wide_value(rng);
         return edge([&] { return bvp_case(p, q, r, xa, xb, ya, yb, x); });
       },
       causes},
  };
}

const std::vector<Generator>& generators() {
  static const std::vector<Generator> table = {
      {"second_order_homogeneous_ivp", "nearly critical damping",
       [](Xorshift& rng) {
         const Coefficients k = near_critical(rng);
         return homogeneous_case(k, value(rng), value(rng), moderate_time(rng, k));
       }},
      {"second_order_homogeneous_ivp", "a time next to a zero of the solution",
       [](Xorshift& rng) {
         const Coefficients k = underdamped(rng);
         const double y0 = value(rng), v0 = value(rng);
         return homogeneous_case(k, y0, v0, near_zero_time(rng, k, y0, v0));
       }},
      {"second_order_homogeneous_ivp", "start on the decaying mode of a saddle pair",
       [](Xorshift& rng) {
         // a y'' = w^2 a y: y0 e^(-w t) when v0 = -w y0, from cosh and sinh.
         const double a = sign(rng) * size(rng), w = size(rng);
         const double y0 = value(rng);
         const double v0 = near(rng, -w * y0);
         return homogeneous_case({a, 0.0, -a * w * w}, y0, v0, log_uniform(rng, 0.1, 8) / w);
       }},
      {"cauchy_euler_ivp", "nearly repeated indicial root",
       [](Xorshift& rng) {
         Coefficients k = near_critical(rng);
         // The equation in x = ln t has b - a where the table has b.
         k.b = k.b + k.a;
         return cauchy_euler_case(k, value(rng), value(rng), log_uniform(rng, 0.01, 100));
       }},
      {"cauchy_euler_ivp", "a time next to a zero of the solution",
       [](Xorshift& rng) {
         Coefficients k = underdamped(rng);
         const double y1 = value(rng), v1 = value(rng);
         const double x = near_zero_time(rng, k, y1, v1);
         k.b = k.b + k.a;
         return cauchy_euler_case(k, y1, v1, nearest(exp(Mp(std::min(x, 600.0)))));
       }},
      {"characteristic_roots", "nearly repeated root",
       [](Xorshift& rng) {
         const Coefficients k = near_critical(rng);
         return roots_case(k.a, k.b, k.c);
       }},
      {"characteristic_roots", "one root far smaller than the other",
       [](Xorshift& rng) {
         const double a = sign(rng) * size(rng), b = sign(rng) * size(rng);
         return roots_case(a, b, sign(rng) * b * b / a * gap(rng));
       }},
      {"damped_oscillator_parameters", "nearly critical damping",
       [](Xorshift& rng) {
         const double m = size(rng), k = size(rng);
         const double c = chance(rng, 10) ? 0.0 : near(rng, 2 * std::sqrt(m * k));
         return damped_parameters_case(m, c, k);
       }},
      {"undetermined_coefficients_polynomial", "nearly critical damping",
       [](Xorshift& rng) {
         const Coefficients k = near_critical(rng);
         std::vector<double> p(1 + rng.below(5));
         for (double& x : p) x = value(rng);
         return polynomial_forcing_case(k, p, value(rng), value(rng), moderate_time(rng, k));
       }},
      {"undetermined_coefficients_polynomial", "a small c against a and b",
       [](Xorshift& rng) {
         const double a = sign(rng) * size(rng), b = sign(rng) * size(rng);
         const double c = sign(rng) * std::fabs(b) * log_uniform(rng, 1e-8, 1e-2);
         std::vector<double> p(1 + rng.below(3));
         for (double& x : p) x = value(rng);
         return polynomial_forcing_case({a, b, c}, p, value(rng), value(rng), log_uniform(rng, 0.01, 1));
       }},
      {"undetermined_coefficients_exponential", "s next to a characteristic root",
       [](Xorshift& rng) {
         // Real roots r1, r2 of a r^2 + b r + c.
         const double a = sign(rng) * size(rng);
         const double r1 = sign(rng) * size(rng), r2 = chance(rng, 30) ? near(rng, r1) : sign(rng) * size(rng);
         const Coefficients k{a, -a * (r1 + r2), a * r1 * r2};
         const Mp D = Mp(k.b) * Mp(k.b) - Mp(4) * Mp(k.a) * Mp(k.c);
         const Mp root = D.sign() >= 0 ? (-Mp(k.b) + sqrt(D)) / (Mp(2) * Mp(k.a)) : Mp(r1);
         const double s = chance(rng, 15) ? nearest(root) : nearest(root * (Mp(1) + Mp(sign(rng) * gap(rng))));
         const double scale = std::max(std::fabs(r1), std::fabs(r2));
         return exponential_forcing_case(k, value(rng), s, value(rng), value(rng), log_uniform(rng, 0.01, 5) / scale);
       }},
      {"forced_oscillator_ivp", "forcing near resonance",
       [](Xorshift& rng) {
         const double a = sign(rng) * size(rng), w0 = size(rng);
         const double b = chance(rng, 50) ? 0.0 : a * w0 * log_uniform(rng, 1e-12, 1e-2);
         const double w = chance(rng, 10) ? w0 : near(rng, w0);
         const double t = log_uniform(rng, 0.1, 300) / w0;
         return sinusoidal_forcing_case({a, b, a * w0 * w0}, value(rng), w, value(rng), value(rng), t);
       }},
      {"undamped_resonance", "a time next to a zero of the sine",
       [](Xorshift& rng) {
         const double m = size(rng), k = size(rng);
         const Mp w0 = sqrt(Mp(k) / Mp(m));
         const Mp t = Mp(1 + rng.below(chance(rng, 70) ? 5 : 300)) * Mp::pi() / w0;
         const double g = chance(rng, 25) ? 0.0 : sign(rng) * log_uniform(rng, 1e-16, 1e-4);
         return undamped_resonance_case(m, k, value(rng), nearest(t * (Mp(1) + Mp(g))));
       }},
      {"steady_state_amplitude", "light damping near resonance",
       [](Xorshift& rng) {
         const double a = size(rng), c = size(rng);
         const double w = near(rng, std::sqrt(c / a));
         const double b = std::sqrt(a * c) * log_uniform(rng, 1e-12, 1e-1);
         return steady_state_case(a, b, c, value(rng), w);
       }},
      {"simple_harmonic_motion", "a time next to a zero of the motion",
       [](Xorshift& rng) {
         const double m = size(rng), k = size(rng);
         const double x0 = value(rng), v0 = value(rng);
         const Mp w = sqrt(Mp(k) / Mp(m));
         // x = x0 cos(wt) + v0/w sin(wt) vanishes where tan(wt) = -x0 w/v0.
         Mp t = atan2(-Mp(x0) * w, Mp(v0)) / w + Mp(1 + rng.below(chance(rng, 70) ? 3 : 300)) * Mp::pi() / w;
         while (t.sign() <= 0) t = t + Mp::pi() / w;
         const double g = chance(rng, 25) ? 0.0 : sign(rng) * log_uniform(rng, 1e-16, 1e-4);
         return harmonic_case(m, k, x0, v0, nearest(t * (Mp(1) + Mp(g))));
       }},
      {"practical_resonance", "damping near the peak's border c^2 = 2mk",
       [](Xorshift& rng) {
         const double m = size(rng), k = size(rng);
         const double c = chance(rng, 10) ? std::sqrt(2 * m * k) : near(rng, std::sqrt(2 * m * k));
         return practical_resonance_case(m, c, k, value(rng));
       }},
      {"boundary_value_problem", "q near an eigenvalue",
       [](Xorshift& rng) {
         const double xa = typed(rng, -5, 5), L = size(rng) / 10 + 0.01;
         const double xb = xa + L;
         const double p = chance(rng, 50) ? 0.0 : typed(rng, -3, 3);
         // u2(L) = 0 where q = p^2/4 + (n pi/L)^2.
         const Mp Lx = Mp(xb) - Mp(xa);
         const Mp n = Mp(1 + rng.below(4));
         const Mp eigen = Mp(p) * Mp(p) / Mp(4) + pow(n * Mp::pi() / Lx, 2);
         const double q = nearest(eigen * (Mp(1) + Mp(sign(rng) * gap(rng))));
         const double x = xa + (xb - xa) * uniform(rng);
         return bvp_case(p, q, value(rng), xa, xb, value(rng), value(rng), std::min(x, xb));
       }},
      {"boundary_value_problem", "nearly critical damping of the homogeneous part",
       [](Xorshift& rng) {
         const double p = sign(rng) * size(rng);
         const double q = near(rng, p * p / 4);
         const double xa = typed(rng, -5, 5), xb = xa + log_uniform(rng, 0.01, 5) / std::fabs(p) * 2;
         const double x = xa + (xb - xa) * uniform(rng);
         return bvp_case(p, q, value(rng), xa, xb, value(rng), value(rng), std::min(x, xb));
       }},
  };
  return table;
}

TEST(NearlyDegenerateSecondOrder, EveryAnswerIsRightOrRefused) {
  expect_every_answer_right(generators(), 0x5ec0d0de);
}

TEST(NearlyDegenerateSecondOrder, EveryAnswerAtTheEdgesOfTheDoublesIsRightOrRefused) {
  expect_every_answer_right(edge_generators(), 0xed9e5);
}

// Requests at the edges of the doubles that met the internal error or wrong
// digits, each against its reference.
TEST(NearlyDegenerateSecondOrder, RequestsAtTheEdgesOfTheDoubles) {
  const std::string cancellation = "the result is lost to cancellation between large terms (ill-conditioned inputs)";
  expect_met_requests_right({
      // A root beyond 1e308 beside an ordinary one, and roots 1e200 and
      // 1e-250: the check's products left the doubles.
      {"characteristic_roots", edge([] { return roots_case(2.2250738585072014e-308, 3, 2); })},
      {"characteristic_roots", edge([] { return roots_case(-1e-50, -1e150, 1e-100); })},
      // Subnormal a and b: the roots' scaling left the doubles.
      {"characteristic_roots", edge([] { return roots_case(-5e-324, -1e-320, 3); })},
      {"characteristic_roots", edge([] { return roots_case(4.7747e-320, 0, 1.5); })},
      // c = 0: the roots 0 and 1e-200, whose discriminant underflows once
      // scaled; and 0 beside a root below the doubles.
      {"characteristic_roots", edge([] { return roots_case(1, -1e-200, 0); })},
      {"characteristic_roots", edge([] { return roots_case(3, 5e-324, 0); }),
       "a root is smaller than the smallest number this program can represent (about 1e-308)"},
      // k/m below the doubles: w0 = 1e-200 from the exact ratio.
      {"undamped_resonance",
       edge([] { return undamped_resonance_case(1e100, 1e-300, 1e-12, 1.5636806004009635e200); })},
      {"undamped_resonance",
       edge([] { return undamped_resonance_case(3.721, 5e-324, 0.5314718898081019, -5.458254230727821); })},
      // b/a beyond the doubles: the roots' own exponentials.
      {"second_order_homogeneous_ivp", edge([] {
         return homogeneous_case({-1e-320, 7.576e-320, 0}, -2, -1e-200, -2);
       })},
      {"second_order_homogeneous_ivp", edge([] {
         return homogeneous_case({9.790821466173e-312, -4.0, -1.002e-319}, 5, -9, -9.295);
       })},
      {"second_order_homogeneous_ivp", edge([] {
         return homogeneous_case({-2, 5e-324, 0}, 1.5e-323, 0.25, 3);
       })},
      // A phase of 2.6e154: the exact recompute reduces it at its own width.
      {"second_order_homogeneous_ivp", edge([] {
         return homogeneous_case({-3.0, 9.8, -1.565801185041998e308}, 5.68564098160196, -3.7, -3.652277937241058);
       })},
      {"cauchy_euler_ivp", edge([] {
         return cauchy_euler_case({-1e-320, 0, 0}, -1e-150, 8.4890428844222e-310, 1e-100);
       })},
      // c - a w^2 and b w below the doubles: Z from their exact values.
      {"forced_oscillator_ivp", edge([] {
         return sinusoidal_forcing_case({2, -1e-50, 0}, -1, 4.053081069214129e-300, -1e-50, 2, 3);
       }),
       cancellation},
      // b w below the doubles beside c = a w^2: the amplitude is beyond them.
      {"steady_state_amplitude", edge([] { return steady_state_case(4, 5e-324, 1, 4, 0.5); })},
      {"steady_state_amplitude", edge([] {
         return steady_state_case(0.018178626690028555, 8.540880726276919, 7.057, -1.1613363030467752e308,
                                  1.6278019672327417e296);
       })},
      // P(s) below the doubles: A beyond them.
      {"undetermined_coefficients_exponential", edge([] {
         return exponential_forcing_case({-2, 5.612429599788216e-308, 0}, 5, 5e-324, -1e150, 1.5, 2);
       }),
       cancellation},
      {"undetermined_coefficients_exponential", edge([] {
         return exponential_forcing_case({9.6, -1.7976931348623157e308, -5}, 2.081498403474221e307, -1.4469881215184373,
                                         9.794745483664183, -1.7976931348623157e308, -2.604848352567593e-299);
       })},
      {"practical_resonance",
       edge([] { return practical_resonance_case(0.6945, 1.582e-320, 0.0186, 3.384948531520477e-304); })},
      {"damped_oscillator_parameters",
       edge([] { return damped_parameters_case(5e-324, 2.09527592039655e-296, 1.497587e-318); })},
      // An interval of 1e-15 is no eigenvalue case.
      {"boundary_value_problem", edge([] {
         return bvp_case(0, -8, 3.294419669898975, -6, -5.999999999999999, 75.11596382243816, -2.56745493491963e141,
                         -6);
       })},
      // u1 and u2 whose e^(alpha L) is below the doubles are no eigenvalue
      // case either: u2 is 1e-147.
      {"boundary_value_problem", edge([] {
         return bvp_case(6, 6, 0.0013538264160415808, -9, 258.55848181699963, -1.6, -0.9981921737797617,
                         48.93279922835785);
       })},
      // A phase of 1.5e74 beside a y near 1e308: the size of its terms
      // times the phase is beyond the doubles.
      {"cauchy_euler_ivp", edge([] {
         return cauchy_euler_case({8.8, 0.6048113888948928, 1.2256568932071505e148}, -1.1903244662318738e307,
                                  -7.904560359151934e-160, 50.20655279742435);
       })},
      // 2 sqrt(mk) beyond the doubles: zeta = 1.26e-159.
      {"damped_oscillator_parameters",
       edge([] { return damped_parameters_case(1.7976931348623157e308, 3.0626222896757266e149, 8.278866643726928e307); })},
      // Terms that cancel into the digits 256 bits leave unsettled, worked
      // out wider: y = v0 t of a subnormal t beside a particular part of
      // 1e-100 (-1.45012366386e-172 was shown), b s of 1e200 beside 1/2, an
      // amplitude of 8e200 whose w is 1e-300, and a Cauchy-Euler y next to
      // the largest double (1.24004727049e308 was shown for 4.1e307; the
      // other overflows, and -1.04e308 was shown).
      {"forced_oscillator_ivp", edge([] {
         return sinusoidal_forcing_case({-1e100, -1, 5}, -1, 1, 0, -4.8918142077282545e150, 3e-323);
       })},
      {"forced_oscillator_ivp", edge([] {
         return sinusoidal_forcing_case({4, 1e-300, -1.637510824957798e-300}, -7.847241310659982e100, 1e-300, 0,
                                        1e-200, 0.5);
       })},
      {"undetermined_coefficients_polynomial", edge([] {
         return polynomial_forcing_case({0.25, 5.919815093890789e200, 0.5}, {-1e200}, 9.371797828076996, 0.5, 2);
       })},
      {"cauchy_euler_ivp",
       edge([] { return cauchy_euler_case({5, 0, 1e200}, -1.7976931348623157e308, -1e-320, 0.5); })},
      {"cauchy_euler_ivp", edge([] {
         return cauchy_euler_case({4.525112026713959e200, -2, 1.7976931348623157e308}, 1.7976931348623157e308,
                                  5.1061181818545975, 2);
       })},
      // cosh of a huge phase overflows where e^(alpha t) brings y back into
      // the doubles (was refused as an overflow of the solution).
      {"second_order_homogeneous_ivp",
       edge([] { return homogeneous_case({-5e-324, 1e-320, 0}, -2, 0.5, -3.9235992492969824); })},
      {"cauchy_euler_ivp",
       edge([] { return cauchy_euler_case({-5e-324, 2.5e-310, 0}, -1e50, 0.25, 7.456047230405396e-50); })},
      // q = 0 with both ends on one particular line: B is 0 exactly, not a
      // sum too small for the width (was refused).
      {"boundary_value_problem", edge([] { return bvp_case(2, 0, -1, 3, 6, 3, 1.5, 5.874555115835784); })},
      // 2 sqrt(mk) beyond the doubles with m = k: zeta = c/(2m) is
      // subnormal, not 0.
      {"damped_oscillator_parameters",
       edge([] { return damped_parameters_case(1.7976931348623157e308, 5, 1.7976931348623157e308); })},
  });
}

// Requests whose doubles overflow in a step (cosh or e^(alpha t) before what
// scales it back), whose terms cancel past the guard, or whose sum they take
// for the 0 of its rounding, where the exact inputs answer: each against
// its reference at widths far apart, every digit due (0 only for a value
// below the doubles). All were refused, or shown as 0, before.
TEST(NearlyDegenerateSecondOrder, RequestsTheExactInputsAnswer) {
  const auto exact = [](const std::function<Case()>& make) { return every_digit(edge(make)); };
  expect_met_requests_right({
      // Terms of 4e15 that cancel to 4e10; cosh 40 - sinh 40 = e^-40; e^1000
      // times a slope of 0; cosh(1000) times an e^(alpha t) below the doubles.
      {"second_order_homogeneous_ivp", exact([] {
         return homogeneous_case({0.002893520928317478, 4430.304498762239, 1.4259505602414837}, -924.895910209063,
                                 0.022364665231552127, -2.6124804105308305e-05);
       })},
      {"second_order_homogeneous_ivp", exact([] { return homogeneous_case({1, 0, -1}, 1, -1, 40); })},
      {"second_order_homogeneous_ivp", exact([] { return homogeneous_case({1, -2000, 0}, 1, 0, 1); })},
      {"second_order_homogeneous_ivp", exact([] { return homogeneous_case({1, 3, 2}, 1, 0, 2000); })},
      {"cauchy_euler_ivp",
       exact([] { return cauchy_euler_case({-0.008579654493139289, 4508071.136471162, 0}, -44, 0, 1644); })},
      // Initial values on one mode, y0 e^(r t) alone: e^(-21000), below every
      // double, where cosh and sinh of 21000 cancel beyond any width (refused
      // as lost to cancellation before), back in time too; t^(-30) of
      // Cauchy-Euler at t = 1e300; a forced problem whose homogeneous part
      // starts on the decaying mode, 1 + e^(-21000).
      {"second_order_homogeneous_ivp", exact([] { return homogeneous_case({1, 0, -49}, 1, -7, 3000); })},
      {"second_order_homogeneous_ivp", exact([] { return homogeneous_case({1, 0, -49}, 1, 7, -3000); })},
      {"cauchy_euler_ivp", exact([] { return cauchy_euler_case({1, 1, -900}, 1, -30, 1e300); })},
      {"undetermined_coefficients_exponential",
       exact([] { return exponential_forcing_case({1, 0, -49}, -49, 0, 2, -7, 3000); })},
      // Well-conditioned boundary values whose modes grow far apart over the
      // interval: cosh 30 and sinh 30 against a y of -0.9999985, q = -1e4
      // over 7, q = -100 over 50, modes of e^(70000) and 1 over 28, an
      // interval of 1e300.
      {"boundary_value_problem", exact([] { return bvp_case(0, -1, 1, 0, 30, 1, 2, 15); })},
      {"boundary_value_problem", exact([] { return bvp_case(0, -1e4, 1, 0, 7, 1, 2, 3.5); })},
      {"boundary_value_problem", exact([] { return bvp_case(0, -100, 1, 0, 50, 1, 2, 25); })},
      {"boundary_value_problem", exact([] {
         return bvp_case(-2540.0, 0.05057406639875849, -2.7119859212648434e-304, -0.03145622018803184,
                         27.89956547160215, 0.0, -0.05187563233541978, 24.46870431847907);
       })},
      {"boundary_value_problem", exact([] {
         return bvp_case(2067.9188698199687, -0.00010776452911402414, -1.8901742737026637e-06, -1e300,
                         0.035778069662500175, 0.0028020856227776256, -3.0, 0.027427626214953104);
       })},
      // Subnormal roots that keep twelve digits.
      {"characteristic_roots", exact([] { return roots_case(-0.06669102753968346, -1e-310, 0); })},
      {"characteristic_roots",
       exact([] { return roots_case(-4.2715609159449315, 1696.0, -5.234312622045613e-306); })},
      // A tiny c: particular parts of 1e10 and 1e13 that the homogeneous
      // part takes back.
      {"undetermined_coefficients_polynomial", exact([] {
         return polynomial_forcing_case({0.017408173205468565, -0.26707157094597206, -8.57060556797251e-08}, {-833.0},
                                        -727.0, 0.0, -0.0175);
       })},
      {"undetermined_coefficients_polynomial", exact([] {
         return polynomial_forcing_case({0.30586648242072656, -766.5617276499522, -4.75e-07},
                                        {-20.21353809801788, 0.00471, 1.21e-302}, 3.3872289797411444e-157, 534.0,
                                        0.0618);
       })},
      {"undetermined_coefficients_exponential", exact([] {
         return exponential_forcing_case({1.0, -3.38, 2.8560999999820376}, -0.00178, 1.6900042381688485, 10.0, -0.00186,
                                         -0.0833);
       })},
      // No forcing, and an e^(st) beyond every range.
      {"undetermined_coefficients_exponential", exact([] {
         return exponential_forcing_case({-85.0474927005023, 0.147, -1124.0}, 0.0, 7.69708380453079e148,
                                         0.002317447908531241, -3.69644328992826e295, 184.0);
       })},
      // Next to resonance, and a forcing of 1e295 at 5.6e146 per unit time.
      {"forced_oscillator_ivp", exact([] { return sinusoidal_forcing_case({1, 0, 4 * (1 + 1e-12)}, 1, 2, 0, 0, 3); })},
      {"forced_oscillator_ivp", exact([] {
         return sinusoidal_forcing_case({22.8, -3509.0, 0.0}, 2.61e295, 5.59e146, 2842.0, 3265.0, -25.72192519875451);
       })},
  });
}

// Requests of the sweeps as they first met them, with the answers they get
// now: every digit shown right, or the refusal that names its cause.
TEST(NearlyDegenerateSecondOrder, RequestsTheSweepsMet) {
  expect_answers("second_order_homogeneous_ivp", {
      {R"j({"a": -3.536, "b": 0.0, "c": -0.04232012096, "y0": -9.0, "v0": -2.0, "t": 53.25152331708302})j",
       R"j(SOLVED {"y":1.40815535788e-9,"damping":"undamped"})j"},
  });
  expect_answers("cauchy_euler_ivp", {
      {R"j({"a": 1.858, "b": 10.816, "c": 10.797332230713797, "y1": 9.0, "v1": -7.642831558905019, "t": 0.29691984120991194})j",
       R"j(SOLVED {"y":-150.614320326,"m1":{"re":-2.41065662002,"im":0.000813515200239},"m2":{"re":-2.41065662002,"im":-0.000813515200239}})j"},
  });
  expect_answers("undetermined_coefficients_polynomial", {
      {R"j({"a": 0.204, "b": 524.3, "c": -0.0007859044490091796, "p": [4.6], "y0": -5.7, "v0": 2.9, "t": 0.13090854750358283})j",
       R"j(SOLVED {"y":-5.69772762732,"particular":[-5853.12884512]})j"},
  });
  expect_answers("undetermined_coefficients_exponential", {
      {R"j({"a": -8.79, "b": 4053.069, "c": -453328.7796, "F": 8.775774553463283, "s": 190.8000001448029, "y0": -2.0, "v0": 4.795496275213406, "t": 0.0001419753076431215})j",
       R"j(SOLVED {"y":-1.99823398044,"A":86726.5749277,"resonance_multiplicity":0})j"},
  });
  expect_answers("forced_oscillator_ivp", {
      {R"j({"a": 15.25, "b": 0.00010428958139203719, "c": 0.37973781, "F0": 3.0, "w": 0.15779770435434604, "y0": 8.0, "v0": -4.78, "t": 27.004395486876195})j",
       R"j(SOLVED {"y":8.62350809664,"resonant":false})j"},
  });
  expect_answers("undamped_resonance", {
      {R"j({"m": 77.93, "k": 215.0, "F0": 5.120483383887681, "t": 368.82265703681026})j",
       R"j(SOLVED {"y":1.89643632859e-10,"envelope":7.29502844517,"omega0":1.6609895183})j"},
  });
  expect_answers("steady_state_amplitude", {
      {R"j({"a": 0.06522, "b": 2.8984383811534725e-13, "c": 0.002099, "F0": -1.0, "w": 0.17939726512434606})j",
       R"j(SOLVED {"amplitude":25665793401.6,"phase_lag":0.00133454958017,"gain":25665793401.6})j"},
  });
  expect_answers("simple_harmonic_motion", {
      {R"j({"m": 0.003792, "k": 0.003997458850588115, "x0": -8.689879898794832, "v0": -2.048, "t": 742.2195408324678})j",
       R"j(SOLVED {"x":-3.02423948959e-13,"amplitude":8.91587014727,"omega":1.02673374657,"period":6.11958584998})j"},
  });
  expect_answers("practical_resonance", {
      {R"j({"m": 2.3099401413281067, "c": 35.62313233715073, "k": 274.6840783459739, "F0": -0.8})j",
       R"j(SOLVED {"omega_r":7.07160259624e-7,"amplitude_max":0.00291243673393,"has_peak":true})j"},
  });
  expect_answers("boundary_value_problem", {
      {R"j({"p": 0.0, "q": 0.00735574937852528, "r": -7.0, "xa": -4.8611347408465395, "xb": 31.768865259153458, "ya": 9.350400955060149, "yb": 3.449446214964823, "x": 15.047478094333838})j",
       R"j(SOLVED {"y":-516709304.954,"slope_a":-44733007.1103})j"},
  });
}

}  // namespace nearly_degenerate_second_order_test
}  // namespace vq
