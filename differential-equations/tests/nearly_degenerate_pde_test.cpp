// The partial differential equation capabilities at their nearly degenerate
// inputs: a sine coefficient that nearly vanishes, a point next to an end of
// the rod or string or to the edge of the plate, a wave after a time too
// short for its ends to separate, a Robin coefficient near 0 or very large.
// Every series and root is worked out again in multiple precision.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "answer_text.h"
#include "nearly_degenerate.h"

namespace vq {
namespace nearly_degenerate_pde_test {

using namespace neardeg;
using answertest::expect_answers;

// ---- Polynomial profiles ----

// c0 + c1 x + c2 x^2 + ... as typed, each coefficient the shortest decimal
// of its double (which reads back as that double).
std::string polynomial_text(const std::vector<double>& c) {
  std::string out;
  for (size_t j = 0; j < c.size(); ++j) {
    if (c[j] == 0 && !(out.empty() && j + 1 == c.size())) continue;
    if (!out.empty()) out += " + ";
    out += number_text(c[j]);
    if (j >= 1) out += "*x";
    if (j >= 2) out += "^" + std::to_string(j);
  }
  return out.empty() ? "0" : out;
}

Mp polynomial_at(const std::vector<double>& c, const Mp& x) {
  Mp v(0);
  for (size_t j = c.size(); j-- > 0;) v = v * x + Mp(c[j]);
  return v;
}

// b_n = (2/L) * integral of p(x) sin(n pi x/L) over [0, L], by the moments
// of x^j against sin and cos; with the sum of its terms' sizes.
struct Coefficient {
  Mp b;
  double scale = 0.0;
};

Coefficient sine_coefficient(const std::vector<double>& c, const Mp& L, long n) {
  const Mp k = Mp(n) * Mp::pi() / L;
  const Mp cos_kL(n % 2 == 0 ? 1 : -1);
  Mp S = (Mp(1) - cos_kL) / k, C(0), sum(0), size(0);
  for (size_t j = 0; j < c.size(); ++j) {
    if (j > 0) {
      const Mp J(static_cast<long>(j));
      const Mp next_S = -pow(L, static_cast<long>(j)) * cos_kL / k + J / k * C;
      C = -J / k * S;
      S = next_S;
    }
    sum = sum + Mp(c[j]) * S;
    size = size + abs(Mp(c[j]) * S);
  }
  return {Mp(2) / L * sum, (Mp(2) / L * size).to_double()};
}

// A profile of degree 1 to 4 with coefficients as typed.
std::vector<double> profile(Xorshift& rng) {
  std::vector<double> c(2 + rng.below(4));
  for (double& x : c) x = chance(rng, 20) ? 0.0 : typed(rng, -10, 10);
  return c;
}

// A profile symmetric about L/2 but for a tiny odd part: its even-indexed
// coefficients nearly vanish.
std::vector<double> nearly_symmetric(Xorshift& rng, double L) {
  // a (x^2 - L x) + e x, e a relative gap of a L.
  const double a = typed(rng, -10, 10) + 0.25;
  const double e = a * L * sign(rng) * gap(rng);
  return {0.0, nearest(-Mp(a) * Mp(L) + Mp(e)), a};
}

// ---- Series ----

// sin(n pi x / L) at the point as typed (x = 0.999999999999 lies 1e-12 from
// L = 1, 5e-324 is 5e-324), from the distance to the nearer end, so that a
// point at an end gives 0 exactly.
Mp mode_sine(long n, double x_, double L_) {
  const Mp x = typed(x_), L = typed(L_), d = L - x;
  if (d < L / Mp(2)) return (n % 2 == 0 ? Mp(-1) : Mp(1)) * sin(Mp(n) * Mp::pi() * d / L);
  return sin(Mp(n) * Mp::pi() * x / L);
}

// A sum of terms and the sum of their sizes.
struct Series {
  Mp u;
  double scale = 0.0;
};

Series heat_series(const std::vector<double>& c, double L_, double alpha, int N, double x, double t) {
  const Mp L(L_);
  Mp u(0), size(0);
  for (int n = 1; n <= N; ++n) {
    const Mp k = Mp(n) * Mp::pi() / L;
    const Mp term = sine_coefficient(c, L, n).b * exp(-Mp(alpha) * k * k * Mp(t)) * mode_sine(n, x, L_);
    u = u + term;
    size = size + abs(term);
  }
  return {u, size.to_double()};
}

// The phase n pi c t/L of a string's mode less its whole turns: its turns
// n c t/(2L) are formed wide enough to hold every bit of their whole part,
// which the products of doubles may take to some 2100 bits.
Mp phase_angle(long n, double c, double t, double L) {
  // Of c, t and L as typed: where the phase's rounding reaches the digits
  // of the sum, so does the reading of the decimals typed as doubles.
  mpfr_t turns, factor;
  mpfr_inits2(2600, turns, factor, static_cast<mpfr_ptr>(nullptr));
  const auto typed_into = [](mpfr_t into, double v) {
    mpfr_set_str(into, json_number_from_double(v).number_text().c_str(), 10, MPFR_RNDN);
  };
  typed_into(turns, c);
  typed_into(factor, t);
  mpfr_mul(turns, turns, factor, MPFR_RNDN);
  mpfr_mul_si(turns, turns, n, MPFR_RNDN);
  typed_into(factor, L);
  mpfr_mul_2ui(factor, factor, 1, MPFR_RNDN);
  mpfr_div(turns, turns, factor, MPFR_RNDN);
  mpfr_frac(turns, turns, MPFR_RNDN);
  Mp rest;
  mpfr_set(rest.raw(), turns, MPFR_RNDN);
  mpfr_clears(turns, factor, static_cast<mpfr_ptr>(nullptr));
  return Mp(2) * Mp::pi() * rest;
}

Series wave_series(const std::vector<double>& f, const std::vector<double>& g, double L_, double c, int N, double x,
                   double t) {
  const Mp L(L_);
  Mp u(0), size(0);
  for (int n = 1; n <= N; ++n) {
    const Mp k = Mp(n) * Mp::pi() / L;
    const Mp phase = phase_angle(n, c, t, L_);
    const Mp term = (sine_coefficient(f, L, n).b * cos(phase) + sine_coefficient(g, L, n).b / (k * Mp(c)) * sin(phase)) *
                    mode_sine(n, x, L_);
    u = u + term;
    size = size + abs(term);
  }
  return {u, size.to_double()};
}

Series plate_series(const std::vector<double>& f, double a_, double b, int N, double x, double y) {
  const Mp a(a_);
  Mp u(0), size(0);
  for (int n = 1; n <= N; ++n) {
    const Mp k = Mp(n) * Mp::pi() / a;
    // sinh(k y)/sinh(k b) with no exponential beyond the range of the reference.
    const Mp ratio = exp(k * (Mp(y) - Mp(b))) * expm1(-Mp(2) * k * Mp(y)) / expm1(-Mp(2) * k * Mp(b));
    const Mp term = sine_coefficient(f, a, n).b * ratio * mode_sine(n, x, a_);
    u = u + term;
    size = size + abs(term);
  }
  return {u, size.to_double()};
}

// A point at a relative gap inside the end L of [0, L], or at it.
double next_to_end(Xorshift& rng, double L) {
  if (chance(rng, 10)) return L;
  return nearest(Mp(L) * (Mp(1) - Mp(gap(rng))));
}

// ---- Robin eigenvalues ----

// The root of mu cos(mu L) + h sin(mu L) in ((n - 1/2) pi/L, n pi/L), as
// mu L = (n - 1/2) pi + theta: the condition is (-1)^n (mu sin theta - h cos
// theta), negative at theta = 0 and positive at pi/2, so that theta is found
// to its own last digits however close to 0 or pi/2 a tiny or huge h takes
// it.
Mp robin_root(double L_, double h_, long n) {
  const Mp L(L_), h(h_), base = (Mp(n) - Mp(0.5)) * Mp::pi();
  Mp lo(0), hi = Mp::pi() / Mp(2);
  auto g = [&](const Mp& theta) { return (base + theta) / L * sin(theta) - h * cos(theta); };
  for (int i = 0; i < 400; ++i) {
    const Mp mid = (lo + hi) / Mp(2);
    if (g(mid).sign() < 0)
      lo = mid;
    else
      hi = mid;
  }
  return (base + (lo + hi) / Mp(2)) / L;
}

// ---- Extreme inputs ----

// A number at an end of the doubles: subnormal, just above the smallest
// normal double, or of the size 1e300 up to the largest double.
double extreme(Xorshift& rng) {
  switch (rng.below(4)) {
    case 0:
      return log_uniform(rng, 4.9406564584124654e-324, 2.2250738585072014e-308);
    case 1:
      return log_uniform(rng, 2.2250738585072014e-308, 1e-290);
    case 2:
      return 1e300;
    default:
      return log_uniform(rng, 1e290, 1.7976931348623157e308);
  }
}
// An ordinary number, or at an end of the doubles.
double maybe_extreme(Xorshift& rng, bool extreme_one) { return extreme_one ? extreme(rng) : size(rng); }
// A point of [0, L]: an end, or a share of L that may leave the normal
// doubles with it.
double point_of(Xorshift& rng, double L) {
  switch (rng.below(5)) {
    case 0:
      return 0.0;
    case 1:
      return L;
    case 2:
      return std::min(L, chance(rng, 50) ? 4.9406564584124654e-324 : extreme(rng));
    default:
      return nearest(Mp(L) * Mp(uniform(rng)));
  }
}

// The answer a number is due: itself, or none beyond the doubles.
Case due(JsonObject inputs, std::vector<Expected> expected) {
  Case c{std::move(inputs), std::move(expected)};
  for (const Expected& e : c.expected)
    for (const Mp& v : e.numbers) c.unanswerable = c.unanswerable || !representable(v);
  return c;
}

// ---- d'Alembert's solution ----

// A displacement f as typed, and its value at an exact point.
struct Displacement {
  std::string text;
  std::function<Mp(const Mp&)> at;
};
Displacement line(Xorshift& rng) {
  const double k = typed(rng, -2, 2), m = typed(rng, -3, 3);
  return {number_text(k) + "*x + " + number_text(m), [k, m](const Mp& x) { return typed(k) * x + typed(m); }};
}
Displacement displacement(Xorshift& rng) {
  const double k = typed(rng, -2, 2) + 0.01, m = typed(rng, -3, 3);
  switch (rng.below(3)) {
    case 0:
      return {"sin(" + number_text(k) + "*x)", [k](const Mp& x) { return sin(typed(k) * x); }};
    case 1:
      return {"exp(" + number_text(-std::fabs(k)) + "*x^2)",
              [k](const Mp& x) { return exp(typed(-std::fabs(k)) * x * x); }};
    default:
      return {number_text(k) + "*x + " + number_text(m), [k, m](const Mp& x) { return typed(k) * x + typed(m); }};
  }
}

// d'Alembert's u for f, the velocity p0 + p1 x + p2 x^2 with typed
// coefficients, c, x and t: the velocity's integral in closed form, signed
// from the lower foot x - c t to the upper x + c t.
Case dalembert_case(const Displacement& f, const std::vector<double>& g, double c, double x, double t) {
  const Mp ct = Mp(c) * Mp(t), lo = Mp(x) - ct, hi = Mp(x) + ct;
  // The integral over [x - ct, x + ct] over 2c in closed form, whose terms
  // keep c t however large x is.
  const Mp X(x), T(t);
  const Mp p = f.at(lo) / Mp(2), q = f.at(hi) / Mp(2);
  const Mp w = typed(g[0]) * T + typed(g[1]) * X * T + typed(g[2]) * (X * X * T + ct * ct * T / Mp(3));
  return due({str("f", f.text), str("g", polynomial_text(g)), num("c", c), num("x", x), num("t", t)},
             {number("u", p + q + w, (abs(p) + abs(q) + abs(w)).to_double())});
}

// ---- d'Alembert's solution over wide intervals ----

// A velocity g as typed, and its integral between two exact points in
// closed form.
struct Velocity {
  std::string text;
  std::function<Mp(const Mp&, const Mp&)> integral;
};
Mp erf_of(const Mp& a) { return detail::apply(a, mpfr_erf); }
Mp erfc_of(const Mp& a) { return detail::apply(a, mpfr_erfc); }
Mp atan_of(const Mp& a) { return detail::apply(a, mpfr_atan); }
// The integral of G' from lo to hi, by an antiderivative G.
std::function<Mp(const Mp&, const Mp&)> by(std::function<Mp(const Mp&)> G) {
  return [G](const Mp& lo, const Mp& hi) { return G(hi) - G(lo); };
}
Velocity sine(double k) {
  return {"sin(" + number_text(k) + "*x)", by([k](const Mp& s) { return -cos(typed(k) * s) / typed(k); })};
}
// x sin(k x), x^2 cos(k x): a polynomial times an oscillation.
Velocity x_sine(double k) {
  return {"x*sin(" + number_text(k) + "*x)", by([k](const Mp& s) {
            const Mp K = typed(k);
            return -s * cos(K * s) / K + sin(K * s) / (K * K);
          })};
}
Velocity x2_cosine(double k) {
  return {"x^2*cos(" + number_text(k) + "*x)", by([k](const Mp& s) {
            const Mp K = typed(k);
            return s * s * sin(K * s) / K + Mp(2) * s * cos(K * s) / (K * K) - Mp(2) * sin(K * s) / (K * K * K);
          })};
}
// e^(a x) cos(k x): an oscillation whose amplitude grows across the interval.
Velocity growing_cosine(double a, double k) {
  return {"exp(" + number_text(a) + "*x)*cos(" + number_text(k) + "*x)", by([a, k](const Mp& s) {
            const Mp A = typed(a), K = typed(k);
            return exp(A * s) * (A * cos(K * s) + K * sin(K * s)) / (A * A + K * K);
          })};
}
// x e^(-k x^2): odd, its two halves cancelling between feet far apart.
Velocity odd_gaussian(double k) {
  return {"x*exp(" + number_text(-k) + "*x^2)",
          by([k](const Mp& s) { return -exp(-typed(k) * s * s) / (Mp(2) * typed(k)); })};
}
// e^(-k (x - m)^2): a peak, which may lie far from the interval's middle;
// erfc keeps the digits of a peak far beyond both feet.
Velocity gaussian(double k, double m) {
  const std::string centre = m == 0 ? "x" : "(x - " + number_text(m) + ")";
  return {"exp(" + number_text(-k) + "*" + centre + "^2)", [k, m](const Mp& lo, const Mp& hi) {
            const Mp r = sqrt(typed(k)), A = r * (lo - typed(m)), B = r * (hi - typed(m));
            const Mp half = sqrt(Mp::pi()) / (Mp(2) * r);
            if (A > Mp(0) && B > Mp(0)) return half * (erfc_of(A) - erfc_of(B));
            if (A < Mp(0) && B < Mp(0)) return half * (erfc_of(-B) - erfc_of(-A));
            return half * (erf_of(B) - erf_of(A));
          }};
}
Velocity lorentzian(double k) {
  const std::string factor = k == 1 ? "x^2" : number_text(k) + "*x^2";
  return {"1/(1 + " + factor + ")",
          by([k](const Mp& s) { return atan_of(sqrt(typed(k)) * s) / sqrt(typed(k)); })};
}
// A displacement of a constant, as typed.
Displacement constant(double v) {
  return {v == 0 ? "0" : number_text(v), [v](const Mp&) { return typed(v); }};
}
// A displacement that keeps its digits at far feet: 0, a constant, a line
// or a gaussian. (sin(k x) at a foot of 5000 is due the foot's exact value,
// which its double misses by 1e-13.)
Displacement quiet_displacement(Xorshift& rng) {
  const double k = 0.01 + typed(rng, 0, 2), m = typed(rng, -3, 3);
  switch (rng.below(4)) {
    case 0:
      return constant(0);
    case 1:
      return constant(m);
    case 2:
      return line(rng);
    default:
      return {"exp(" + number_text(-k) + "*x^2)", [k](const Mp& x) { return exp(-typed(k) * x * x); }};
  }
}

// d'Alembert's u for f, g, c, x and t, the feet exact from c, x and t as
// typed (far feet carry many digits of c t) and the velocity's integral
// between them in closed form.
Case wide_case(const Displacement& f, const Velocity& g, double c, double x, double t) {
  const Mp ct = typed(c) * typed(t), lo = typed(x) - ct, hi = typed(x) + ct;
  const Mp p = f.at(lo) / Mp(2), q = f.at(hi) / Mp(2), w = g.integral(lo, hi) / (Mp(2) * typed(c));
  return due({str("f", f.text), str("g", g.text), num("c", c), num("x", x), num("t", t)},
             {number("u", p + q + w, (abs(p) + abs(q) + abs(w)).to_double())});
}

// A time typed to four digits for an interval about `width` wide.
double time_for(Xorshift& rng, double width, double c) {
  return sign(rng) * std::stod(typed_text(width / (2 * c), 4));
}

const std::vector<Generator>& generators() {
  static const std::vector<Generator> table = {
      {"fourier_sine_coefficient", "a nearly vanishing coefficient of a nearly symmetric profile",
       [](Xorshift& rng) {
         const double L = size(rng);
         const std::vector<double> c = nearly_symmetric(rng, L);
         const long n = 2 * (1 + rng.below(chance(rng, 70) ? 3 : 500));
         const Coefficient b = sine_coefficient(c, L, n);
         return Case{{str("f", polynomial_text(c)), num("L", L), integer("n", n)}, {number("b_n", b.b, b.scale)}};
       }},
      {"heat_equation_series", "a point next to the far end of the rod",
       [](Xorshift& rng) {
         const double L = size(rng), alpha = size(rng);
         const std::vector<double> c = profile(rng);
         const int N = 1 + rng.below(chance(rng, 70) ? 20 : 500);
         const double x = next_to_end(rng, L);
         const double t = log_uniform(rng, 1e-4, 1) * L * L / alpha;
         const Series s = heat_series(c, L, alpha, N, x, t);
         const Coefficient b1 = sine_coefficient(c, L, 1);
         Case out{{str("f", polynomial_text(c)), num("L", L), num("alpha", alpha), integer("N", N), num("x", x),
                   num("t", t)},
                  {number("u", s.u, s.scale), number("b_1", b1.b, b1.scale)}};
         return out;
       }},
      {"wave_equation_string_series", "a point next to the far end of the string",
       [](Xorshift& rng) {
         const double L = size(rng), c = size(rng);
         const std::vector<double> f = profile(rng), g = profile(rng);
         const int N = 1 + rng.below(chance(rng, 70) ? 20 : 300);
         const double x = next_to_end(rng, L);
         const double t = typed(rng, -3, 3) * L / c;
         const Series s = wave_series(f, g, L, c, N, x, t);
         return Case{{str("f", polynomial_text(f)), num("L", L), num("c", c), integer("N", N), num("x", x), num("t", t),
                      str("g", polynomial_text(g))},
                     {number("u", s.u, s.scale)}};
       }},
      {"laplace_equation_rectangle", "a point next to the right edge of the plate",
       [](Xorshift& rng) {
         const double a = size(rng), b = size(rng);
         const std::vector<double> f = profile(rng);
         const int N = 1 + rng.below(chance(rng, 70) ? 20 : 300);
         const double x = next_to_end(rng, a);
         const double y = b * uniform(rng);
         const Series s = plate_series(f, a, b, N, x, y);
         return Case{{str("f", polynomial_text(f)), num("a", a), num("b", b), integer("N", N), num("x", x), num("y", y)},
                     {number("u", s.u, s.scale)}};
       }},
      {"dalembert_solution", "a time too short for the ends of the interval to separate",
       [](Xorshift& rng) {
         // f vanishes at x, so u is the velocity integral alone.
         const double x = typed(rng, -100, 100), c = size(rng);
         const double t = log_uniform(rng, 1e-20, 1e-3) * std::max(std::fabs(x), 1.0) / c;
         const double k = typed(rng, -5, 5) + 0.5;
         const std::vector<double> g = {typed(rng, 1, 5), typed(rng, -1, 1)};
         const std::string f_text = number_text(k) + "*(x - " + number_text(x) + ")";
         // u = [f(x - ct) + f(x + ct)]/2 + (G(x + ct) - G(x - ct))/(2c).
         const Mp ct = Mp(c) * Mp(t), lo = Mp(x) - ct, hi = Mp(x) + ct;
         auto G = [&](const Mp& s) { return Mp(g[0]) * s + Mp(g[1]) * s * s / Mp(2); };
         const Mp u = (Mp(k) * (lo - Mp(x)) + Mp(k) * (hi - Mp(x))) / Mp(2) + (G(hi) - G(lo)) / (Mp(2) * Mp(c));
         return Case{{str("f", f_text), str("g", polynomial_text(g)), num("c", c), num("x", x), num("t", t)},
                     {number("u", u)}};
       }},
      {"dalembert_solution", "a time before the start, its feet close beside a large x or far apart",
       [](Xorshift& rng) {
         const double c = size(rng);
         const bool close = chance(rng, 60);
         // Feet this close are taken at x as typed: a large x is drawn with a
         // decimal that is its double exactly.
         const double x = close ? sign(rng) * (std::floor(log_uniform(rng, 1, 1e4)) + rng.below(8) / 8.0)
                                : typed(rng, -100, 100);
         const double t = close ? -log_uniform(rng, 1e-12, 1e-3) * std::fabs(x) / c : -typed(rng, 0.001, 3) / c;
         const std::vector<double> g = {typed(rng, -5, 5), typed(rng, -1, 1), chance(rng, 50) ? 0.0 : typed(rng, -1, 1)};
         // f at a foot is its value at the foot's double, which a large x
         // rounds by some 1e-12: a straight line keeps every digit of it.
         const Displacement f = close ? line(rng) : displacement(rng);
         return dalembert_case(f, g, c, x, t);
       },
       common_causes({"the velocity integral did not converge"})},
      {"robin_eigenvalues", "a Robin coefficient near 0 or very large",
       [](Xorshift& rng) {
         const double L = size(rng);
         const double h = chance(rng, 50) ? log_uniform(rng, 1e-15, 1e-5) / L : log_uniform(rng, 1e5, 1e15) / L;
         const long n = 1 + rng.below(chance(rng, 70) ? 5 : 1000);
         const Mp mu = robin_root(L, h, n);
         return Case{{num("L", L), num("h", h), integer("n", n)},
                     {number("lambda_n", mu * mu), number("sqrt_lambda", mu)}};
       }},
      {"sturm_liouville_eigenvalues", "any length and index",
       [](Xorshift& rng) {
         const char* const bcs[] = {"dirichlet-dirichlet", "dirichlet-neumann", "neumann-dirichlet", "neumann-neumann"};
         const std::string bc = bcs[rng.below(4)];
         const double L = log_uniform(rng, 1e-6, 1e6);
         const long n = 1 + rng.below(1000);
         const bool mixed = bc == "dirichlet-neumann" || bc == "neumann-dirichlet";
         const Mp k = (mixed ? Mp(n) - Mp(0.5) : Mp(n)) * Mp::pi() / Mp(L);
         return Case{{str("bc", bc), num("L", L), integer("n", n)},
                     {number("lambda_n", k * k), number("sqrt_lambda", k)}};
       }},
      // Two hundred periods or more, which one quadrature over the interval
      // never settles: the integral is taken in pieces.
      {"dalembert_solution", "a velocity that oscillates hundreds of times between the feet, or grows across them",
       [](Xorshift& rng) {
         const double c = size(rng), x = typed(rng, -30, 30);
         const double k = 0.3 + typed(rng, 0, 2.7), a = 0.0005 + typed(rng, 0, 0.0045);
         const double t = time_for(rng, log_uniform(rng, 200, 2000) * 2 * std::numbers::pi / k, c);
         const Displacement f = quiet_displacement(rng);
         switch (rng.below(4)) {
           case 0:
             return settled_case([=] { return wide_case(f, sine(k), c, x, t); });
           case 1:
             return settled_case([=] { return wide_case(f, x_sine(k), c, x, t); });
           case 2:
             return settled_case([=] { return wide_case(f, x2_cosine(k), c, x, t); });
           default:
             return settled_case([=] { return wide_case(f, growing_cosine(a, k), c, x, t); });
         }
       },
       common_causes({"the velocity integral did not converge"}), 40},
      // The peak lies inside the interval: the tail of one beyond a foot is a
      // tiny integral whose quadrature's estimate, absolute, vouches for none
      // of its digits.
      {"dalembert_solution", "a peak of the velocity far from the interval's middle, or an odd one between far feet",
       [](Xorshift& rng) {
         const double c = size(rng), x = typed(rng, -30, 30);
         const double t = time_for(rng, log_uniform(rng, 200, 20000), c);
         const double k = 0.2 + typed(rng, 0, 2.8), m = typed(rng, -50, 50);
         const Displacement f = quiet_displacement(rng);
         switch (rng.below(3)) {
           case 0:
             return settled_case([=] { return wide_case(f, gaussian(k, 0), c, x, t); });
           case 1:
             return settled_case([=] { return wide_case(f, gaussian(k, m), c, x, t); });
           default:
             return settled_case([=] { return wide_case(f, odd_gaussian(k), c, x, t); });
         }
       },
       common_causes({"the velocity integral did not converge"}), 40},
  };
  return table;
}

// One or two inputs at the ends of the doubles, the rest ordinary: every
// answer right, or a refusal that names its cause, and never the internal
// error.
const std::vector<Generator>& extreme_generators() {
  static const std::vector<Generator> table = {
      {"fourier_sine_coefficient", "a length at an end of the doubles",
       [](Xorshift& rng) {
         const double L = extreme(rng);
         const std::vector<double> c = profile(rng);
         const long n = 1 + rng.below(chance(rng, 70) ? 5 : 10000);
         const Coefficient b = sine_coefficient(c, L, n);
         return due({str("f", polynomial_text(c)), num("L", L), integer("n", n)}, {number("b_n", b.b, b.scale)});
       },
       common_causes()},
      {"heat_equation_series", "a length, diffusivity, time or position at an end of the doubles",
       [](Xorshift& rng) {
         const int which = rng.below(4);
         const double L = maybe_extreme(rng, which == 0), alpha = maybe_extreme(rng, which == 1);
         const std::vector<double> c = profile(rng);
         const int N = 1 + rng.below(chance(rng, 70) ? 20 : 500);
         const double x = which == 3 ? std::min(L, chance(rng, 50) ? 4.9406564584124654e-324 : L * 1e-300)
                                     : point_of(rng, L);
         const double t = which == 2 ? extreme(rng) : (chance(rng, 20) ? 0.0 : log_uniform(rng, 1e-4, 1) * L * L / alpha);
         const Series s = heat_series(c, L, alpha, N, x, std::isfinite(t) ? t : 1e300);
         const Coefficient b1 = sine_coefficient(c, L, 1);
         return due({str("f", polynomial_text(c)), num("L", L), num("alpha", alpha), integer("N", N), num("x", x),
                     num("t", std::isfinite(t) ? t : 1e300)},
                    {number("u", s.u, s.scale), number("b_1", b1.b, b1.scale)});
       },
       common_causes()},
      {"wave_equation_string_series", "a length, speed, time or position at an end of the doubles",
       [](Xorshift& rng) {
         const int which = rng.below(4);
         const double L = maybe_extreme(rng, which == 0), c = maybe_extreme(rng, which == 1);
         const std::vector<double> f = profile(rng), g = profile(rng);
         const int N = 1 + rng.below(chance(rng, 70) ? 20 : 300);
         const double x = which == 3 ? std::min(L, chance(rng, 50) ? 4.9406564584124654e-324 : L * 1e-300)
                                     : point_of(rng, L);
         double t = which == 2 ? sign(rng) * extreme(rng) : typed(rng, -3, 3) * L / c;
         if (!std::isfinite(t)) t = 1e300;
         const Series s = wave_series(f, g, L, c, N, x, t);
         return due({str("f", polynomial_text(f)), num("L", L), num("c", c), integer("N", N), num("x", x), num("t", t),
                     str("g", polynomial_text(g))},
                    {number("u", s.u, s.scale)});
       },
       common_causes()},
      {"laplace_equation_rectangle", "a width, height or point at an end of the doubles",
       [](Xorshift& rng) {
         const int which = rng.below(4);
         const double a = maybe_extreme(rng, which == 0), b = maybe_extreme(rng, which == 1);
         const std::vector<double> f = profile(rng);
         const int N = 1 + rng.below(chance(rng, 70) ? 20 : 300);
         const double x = which == 2 ? std::min(a, extreme(rng)) : point_of(rng, a);
         const double y = which == 3 ? std::min(b, extreme(rng)) : point_of(rng, b);
         const Series s = plate_series(f, a, b, N, x, y);
         return due({str("f", polynomial_text(f)), num("a", a), num("b", b), integer("N", N), num("x", x), num("y", y)},
                    {number("u", s.u, s.scale)});
       },
       common_causes()},
      {"dalembert_solution", "a speed, position or time at an end of the doubles",
       [](Xorshift& rng) {
         const int which = rng.below(3);
         const double c = maybe_extreme(rng, which == 0);
         const double x = which == 1 ? sign(rng) * extreme(rng) : typed(rng, -10, 10);
         double t = which == 2 ? sign(rng) * extreme(rng) : sign(rng) * typed(rng, 0, 3) / c;
         if (!std::isfinite(t)) t = 1e300;
         // f a straight line, which the doubles take at any foot to its
         // last digit.
         const Displacement f = line(rng);
         const std::vector<double> g = {typed(rng, -5, 5), chance(rng, 50) ? 0.0 : typed(rng, -1, 1), 0.0};
         return dalembert_case(f, g, c, x, t);
       },
       common_causes({"the velocity integral did not converge"})},
      {"robin_eigenvalues", "a length or coefficient at an end of the doubles",
       [](Xorshift& rng) {
         const bool length = chance(rng, 50);
         const double L = maybe_extreme(rng, length), h = maybe_extreme(rng, !length);
         const long n = 1 + rng.below(chance(rng, 70) ? 5 : 1000);
         const Mp mu = robin_root(L, h, n);
         return due({num("L", L), num("h", h), integer("n", n)}, {number("lambda_n", mu * mu), number("sqrt_lambda", mu)});
       },
       common_causes()},
      {"sturm_liouville_eigenvalues", "a length at an end of the doubles",
       [](Xorshift& rng) {
         const char* const bcs[] = {"dirichlet-dirichlet", "dirichlet-neumann", "neumann-dirichlet", "neumann-neumann"};
         const std::string bc = bcs[rng.below(4)];
         const double L = extreme(rng);
         const long n = 1 + rng.below(1000);
         const bool mixed = bc == "dirichlet-neumann" || bc == "neumann-dirichlet";
         const Mp k = (mixed ? Mp(n) - Mp(0.5) : Mp(n)) * Mp::pi() / Mp(L);
         return due({str("bc", bc), num("L", L), integer("n", n)}, {number("lambda_n", k * k), number("sqrt_lambda", k)});
       },
       common_causes()},
  };
  return table;
}

TEST(NearlyDegeneratePde, EveryAnswerIsRightOrRefused) { expect_every_answer_right(generators(), 0x9dec0ffee); }

TEST(NearlyDegeneratePde, ExtremeInputsAnswerRightOrNameTheCause) {
  expect_every_answer_right(extreme_generators(), 0x5ca1ab1e);
}

// Points next to the lower edge of plates taller than 20 a/pi, where a mode
// is e^(k (y - b)) (1 - e^(-2ky))/(1 - e^(-2kb)): 1 - e^(-2ky) kept only the
// digits of 2ky that e^(-2ky) does not round away (1.80612880531e-273 for
// 1.8061285031e-273), or none (0.0). Each against the series at widths far
// apart, every digit due.
TEST(NearlyDegeneratePde, PlatePointsNextToTheLowerEdge) {
  const auto plate = [](double a, double b, int N, double x, double y) {
    return every_digit(settled_case([=] {
      const Series s = plate_series({100}, a, b, N, x, y);
      return Case{{str("f", "100"), num("a", a), num("b", b), integer("N", N), num("x", x), num("y", y)},
                  {number("u", s.u, s.scale)}};
    }));
  };
  expect_met_requests_right({
      {"laplace_equation_rectangle", plate(4.0554788240976505, 785.1891659893884, 5, 3.9200180786956653,
                                           1.2622466482240882e-10)},
      {"laplace_equation_rectangle", plate(0.012641058582175296, 1.529707477340771, 5, 0.008677882616395231,
                                           1.1893009957091734e-13)},
      {"laplace_equation_rectangle", plate(1.5742718347506652, 190.4737049925835, 5, 0.017106865409783633,
                                           4.864919176348349e-29)},
      {"laplace_equation_rectangle", plate(1.518825973101211, 145.5883335398657, 1, 0.8665580019264335,
                                           2.7987804710623994e-28)},
  });
}

// Points 1e-12 and 1e-15 from an end of the rod, the string and the plate,
// against the series at the point as typed, summed in 50 digits from the
// coefficients' integrals (shown to 30): every digit shown is due. The modes
// next to the far end are the sines of the distance L - x as typed; the
// doubles of x = 0.999999999999 and 0.999999999999999 lie 0.99998e-12 and
// 0.9992e-15 from 1.
TEST(NearlyDegeneratePde, PointsNextToAnEndAgainstTheSeriesAsTyped) {
  const auto heat = [](const char* f, double L, double alpha, int N, double t, double x, const char* u) {
    return every_digit(Case{{str("f", f), num("L", L), num("alpha", alpha), integer("N", N), num("x", x), num("t", t)},
                            {number("u", Mp::decimal(u))}});
  };
  const auto wave = [](const char* f, double L, double c, int N, double t, double x, const char* g, const char* u) {
    return every_digit(Case{{str("f", f), num("L", L), num("c", c), integer("N", N), num("x", x), num("t", t),
                             str("g", g)},
                            {number("u", Mp::decimal(u))}});
  };
  const auto plate = [](const char* f, double a, double b, int N, double x, double y, const char* u) {
    return every_digit(Case{{str("f", f), num("a", a), num("b", b), integer("N", N), num("x", x), num("y", y)},
                            {number("u", Mp::decimal(u))}});
  };
  expect_met_requests_right({
      {"heat_equation_series", heat("x*(1 - x)", 1, 1, 10, 0.1, 0.999999999999, "3.02118093773273169343645792268e-13")},
      {"heat_equation_series",
       heat("x*(1 - x)", 1, 1, 10, 0.1, 0.999999999999999, "3.02118093773273169343646289396e-16")},
      {"heat_equation_series", heat("x*(1 - x)", 1, 1, 10, 0.1, 1e-12, "3.02118093773273169343645792268e-13")},
      {"heat_equation_series", heat("x*(1 - x)", 1, 1, 10, 0.1, 1e-15, "3.02118093773273169343646289396e-16")},
      {"heat_equation_series",
       heat("x^3 - 2*x + 5", 3, 0.5, 25, 0.2, 2.999999999999, "2.72100738351034691045469413289e-11")},
      {"heat_equation_series",
       heat("x^3 - 2*x + 5", 3, 0.5, 25, 0.2, 2.999999999999999, "2.72100738351034691045469756325e-14")},
      {"wave_equation_string_series",
       wave("x*(1 - x)", 1, 2, 20, 0.3, 0.999999999999, "0", "-1.99966311110376277624356728323e-13")},
      {"wave_equation_string_series",
       wave("x*(1 - x)", 1, 2, 20, 0.3, 0.999999999999999, "0", "-1.99966311110376277624356728323e-16")},
      {"wave_equation_string_series",
       wave("x*(1 - x)", 1, 2, 20, 0.3, 1e-12, "0", "-1.99966311110376277624356728323e-13")},
      {"wave_equation_string_series",
       wave("x*(1 - x)", 1, 2, 20, 0.3, 0.999999999999, "1", "2.83348993040417632645854898739e-13")},
      {"wave_equation_string_series",
       wave("x^2*(2 - x)", 2, 1.5, 30, 0.7, 1.999999999999, "x", "-4.76800320014103876677569710957e-13")},
      {"wave_equation_string_series",
       wave("x^2*(2 - x)", 2, 1.5, 30, 0.7, 1.999999999999999, "x", "-4.76800320014103876677577423926e-16")},
      {"laplace_equation_rectangle",
       plate("x*(1 - x)", 1, 1, 20, 0.999999999999, 0.5, "1.623427583432161851990272666e-13")},
      {"laplace_equation_rectangle",
       plate("x*(1 - x)", 1, 1, 20, 0.999999999999999, 0.5, "1.62342758343216185199027544809e-16")},
  });
  // A point typed past the far end whose double is the end's lies off the
  // rod; the end itself is 0.
  expect_answers("heat_equation_series", {
      {R"j({"f": "x*(1 - x)", "L": 1, "alpha": 1, "N": 10, "x": 1.0000000000000000001, "t": 0.1})j",
       "INVALID_INPUT needs L > 0, alpha > 0, t >= 0, 0 <= x <= L and 1 <= N <= 500"},
      {R"j({"f": "x*(1 - x)", "L": 1, "alpha": 1, "N": 10, "x": 1, "t": 0.1})j",
       R"j(SOLVED {"u":0.0,"b_1":0.258012275466})j"},
  });
  expect_answers("wave_equation_string_series", {
      {R"j({"f": "x*(1 - x)", "L": 1, "c": 2, "N": 20, "x": 1.0000000000000000001, "t": 0.3})j",
       "INVALID_INPUT needs L > 0, c > 0, 0 <= x <= L and 1 <= N <= 500"},
  });
  expect_answers("laplace_equation_rectangle", {
      {R"j({"f": "x*(1 - x)", "a": 1, "b": 1, "N": 20, "x": 1.0000000000000000001, "y": 0.5})j",
       "INVALID_INPUT needs a, b > 0, (x, y) in the rectangle and 1 <= N <= 500"},
  });
}

// Requests of the sweeps as they first met them, with the answers they get
// now: every digit shown right, or the refusal that names its cause. A point
// next to the far end is where it was typed (x = 8.739999999999966 lies
// 3.4e-14 from L = 8.74, where the doubles lie 3.37e-14 apart).
TEST(NearlyDegeneratePde, RequestsTheSweepsMet) {
  expect_answers("fourier_sine_coefficient", {
      {R"j({"f": "3.413764521909032*x + (-6.773)*x^2", "L": 0.5040254729249414, "n": 6})j",
       R"j(SOLVED {"b_n":3.3218846186e-10})j"},
  });
  expect_answers("heat_equation_series", {
      {R"j({"f": "9.0 + 8.431127731760519*x + (-10.0)*x^2", "L": 8.74, "alpha": 215.1, "N": 5, "x": 8.739999999999966, "t": 0.004393615431834936})j",
       R"j(SOLVED {"u":-8.44891326141e-12,"b_1":-230.838750725})j"},
  });
  expect_answers("wave_equation_string_series", {
      {R"j({"f": "(-2.8000286503394722)*x", "L": 123.5, "c": 0.2026, "N": 12, "x": 123.49999997625387, "t": 1219.1510365251727, "g": "(-10.0)*x + 8.6*x^2 + 4.0*x^4"})j",
       R"j(SOLVED {"u":-1.59575647267e-6})j"},
  });
  expect_answers("laplace_equation_rectangle", {
      {R"j({"f": "5.26*x + 8.0*x^2 + 5.0*x^3", "a": 645.1, "b": 0.006209, "N": 16, "x": 645.0999999741573, "y": 0.0026407620588260222})j",
       R"j(SOLVED {"u":0.689551853753})j"},
  });
  expect_answers("dalembert_solution", {
      {R"j({"f": "(-1.5)*(x - (-22.9))", "g": "3.0 + 0.7164180003740166*x", "c": 0.13279762286603009, "x": -22.9, "t": 8.413082675602633e-18})j",
       R"j(SOLVED {"u":-1.12785552537e-16})j"},
  });
  expect_answers("robin_eigenvalues", {
      {R"j({"L": 15.16, "h": 8.244706724157136e-14, "n": 996})j",
       R"j(SOLVED {"lambda_n":42558.2607898,"sqrt_lambda":206.296536059})j"},
  });
}

// Requests once answered wrong, refused where their digits were right, or
// failing with the internal error, each with its answer now (the value of
// the series, root or integral worked out in multiple precision): backwards
// in time with feet closer than their rounding, sums their terms exceed
// thousands of times over, and inputs at the ends of the doubles.
TEST(NearlyDegeneratePde, RequestsOnceWrongRefusedOrFailing) {
  expect_answers("dalembert_solution", {
      {R"j({"f": "0", "g": "1", "c": 1, "x": 1, "t": -0.0001})j", R"j(SOLVED {"u":-0.0001})j"},
      {R"j({"f": "0", "g": "1", "c": 1, "x": 100, "t": -0.01})j", R"j(SOLVED {"u":-0.01})j"},
      {R"j({"f": "sin(0.13*x)", "g": "x^2 - 0.291*x", "c": 0.0105865, "x": 4.66782, "t": -0.120612})j",
       R"j(SOLVED {"u":-1.89387301827})j"},
      {R"j({"f": "exp(-0.941*x^2)", "g": "sin(1.333*x)", "c": 0.0122719, "x": -9.67906, "t": -0.739175})j",
       R"j(SOLVED {"u":0.243581826488})j"},
  });
  expect_answers("heat_equation_series", {
      {R"j({"f": "x*(1 - x)", "L": 417.1, "alpha": 8.086e-05, "N": 500, "x": 3.99712359030605, "t": 0})j",
       R"j(SOLVED {"u":53.9266350636,"b_1":-65601.7245731})j"},
      // A value below the normal doubles, of terms that are, at x = 5e-324 as
      // typed (the double 4.94e-324 is 1.2% short of it).
      {R"j({"f": "7.13 + (-2.563)*x^2 + 2.395*x^3", "L": 0.014084779208585035, "alpha": 7.194, "N": 14, "x": 5e-324, "t": 6.813394246220763e-07})j",
       R"j(SOLVED {"u":9.086e-321,"b_1":9.07800712112})j"},
      {R"j({"f": "x*(1 - x)", "L": 1.0, "alpha": 1.0, "N": 10, "x": 0.5, "t": 1e+300})j",
       R"j(SOLVED {"u":0.0,"b_1":0.258012275466})j"},
  });
  expect_answers("wave_equation_string_series", {
      {R"j({"f": "x^5", "L": 1, "c": 6.39e-06, "N": 500, "x": 0.215677457657944, "t": 0.0008366})j",
       R"j(SOLVED {"u":0.000579111085729})j"},
      {R"j({"f": "x*(1 - x)", "L": 1e+20, "c": 5e-324, "N": 500, "x": 3.333333333333333e+19, "t": -1e-320, "g": "x^2*(1 - x)^2"})j",
       R"j(SOLVED {"u":-1.10744292534e+39})j"},
      {R"j({"f": "x*(1 - x)", "L": 1e+150, "c": 1e-300, "N": 10, "x": 5e+149, "t": 3.1e+20, "g": "1"})j",
       R"j(SOLVED {"u":-2.81404917155e+299})j"},
      {R"j({"f": "x^2*(1 - x)^2", "L": 1e+20, "c": 1e-310, "N": 1, "x": 3.333333333333333e+19, "t": 1e-300, "g": "x"})j",
       R"j(SOLVED {"u":1.52670107828e+79})j"},
      // L = 1e-310 as typed, whose subnormal double is 5e-14 of it away: the
      // phases of the terms 1.9e310 n radians are those of the typed L.
      {R"j({"f": "x*(1 - x)", "L": 1e-310, "c": 2.0, "N": 20, "x": 3.333333333333e-311, "t": 0.3, "g": "1"})j",
       R"j(SOLVED {"u":3.24595221824e-311})j"},
      {R"j({"f": "7.879467358254164*x + (-2.6408445949863175)*x^2", "L": 3.615, "c": 14.347940269324592, "N": 24, "x": 5e-324, "t": -0.2261411567583231, "g": "(-4.025154215269689)*x"})j",
       R"j(SOLVED {"u":1e-323})j"},
      {R"j({"f": "x*(1 - x)", "L": 1.0, "c": 2.0, "N": 20, "x": 0.25, "t": -1e+300, "g": "x"})j",
       R"j(SOLVED {"u":0.187521880143})j"},
  });
  expect_answers("laplace_equation_rectangle", {
      {R"j({"f": "x^2*(1 - x)^2", "a": 342.2, "b": 8.712, "N": 500, "x": 32.1526980653436, "y": 4.356})j",
       R"j(SOLVED {"u":559571.978273})j"},
      {R"j({"f": "1", "a": 1e+200, "b": 5e-324, "N": 50, "x": 5e+199, "y": 0.0})j", R"j(SOLVED {"u":0.0})j"},
      {R"j({"f": "x", "a": 137000.0, "b": 1e-320, "N": 1, "x": 137000.0, "y": 1e-320})j", R"j(SOLVED {"u":0.0})j"},
      {R"j({"f": "x^2", "a": 1.0, "b": 1e-320, "N": 50, "x": 0.5, "y": 5e-321})j", R"j(SOLVED {"u":0.128181313364})j"},
      {R"j({"f": "x^2", "a": 1e-310, "b": 1.0, "N": 50, "x": 5e-311, "y": 0.5})j", R"j(SOLVED {"u":0.0})j"},
  });
  expect_answers("fourier_sine_coefficient", {
      {R"j({"f": "1.8980356807223657 + 8.575223260106409*x + 5.0*x^2", "L": 1.92132689e-314, "n": 1})j",
       R"j(SOLVED {"b_n":2.41665408601})j"},
      {R"j({"f": "9.0*x + (-4.19)*x^2", "L": 1.781461241900973e-293, "n": 1})j",
       R"j(SOLVED {"b_n":1.02070210527e-292})j"},
  });
  expect_answers("robin_eigenvalues", {
      {R"j({"L": 2.2250738585072014e-308, "h": 1.0, "n": 1})j",
       R"j(INVALID_INPUT the result is not finite (it overflows))j"},
  });
}

// Series whose doubles meet a cancellation they cannot form the value
// through (a sine coefficient's closed form at a high mode, terms far larger
// than their sum) but whose value is ordinary: the value of the series from
// the inputs' doubles, worked out wide; a point at an end, where every term
// carries sin 0, is 0.
TEST(NearlyDegeneratePde, CancellationsTheDoublesCannotForm) {
  expect_answers("heat_equation_series", {
      {R"j({"f": "(-2.226)*x^1*(533.153 - x)", "L": 533.153, "alpha": 3.20254, "N": 500, "x": 111.900077545166, "t": 10.7622})j",
       R"j(SOLVED {"u":-104776.266111,"b_1":-163256.034584})j"},
  });
  expect_answers("wave_equation_string_series", {
      {R"j({"f": "(-0.956)*x^2*(2636.88 - x)", "L": 2636.88, "c": 0.00194472, "N": 499, "x": 2162.57650839014, "t": 0.306655})j",
       R"j(SOLVED {"u":-2120592227.3})j"},
  });
  expect_answers("laplace_equation_rectangle", {
      {R"j({"f": "(0.02555)*x^2*(5521.88 - x)", "a": 5521.88, "b": 1.77245, "N": 499, "x": 0, "y": 1.01310909822601})j",
       R"j(SOLVED {"u":0.0})j"},
      {R"j({"f": "(-0.0582)*x^3*(26709.3 - x)", "a": 26709.3, "b": 2527.59, "N": 500, "x": 20129.0217573273, "y": 618.933795595824})j",
       R"j(SOLVED {"u":-741273252076000.0})j"},
  });
}

// d'Alembert's velocity integrals one quadrature over the interval does not
// settle, or settles on a value without a peak of g, each against its
// closed form at widths far apart: taken in pieces, an odd g from |a| to
// |b|, f at far feet worked out wide. All were refused, or answered wrong,
// before.
TEST(NearlyDegeneratePde, VelocityIntegralsInPieces) {
  const auto exact = [](const std::function<Case()>& make) { return every_digit(settled_case(make)); };
  const Displacement none = constant(0);
  expect_requests_right({
      {"dalembert_solution", exact([&] { return wide_case(none, sine(1.824), 5.661, -1.3545, -23.83); }),
       "a sine over 78 of its periods"},
      {"dalembert_solution", exact([&] { return wide_case(none, sine(1.364), 0.338, 3.2738, 12720); }),
       "a sine over 2,700 of its periods, from |a| to |b|"},
      {"dalembert_solution", exact([&] { return wide_case(none, growing_cosine(0.0022, 0.607), 4.224, 21.6, 121.2); }),
       "an oscillation growing across the interval"},
      {"dalembert_solution", exact([&] { return wide_case(none, x2_cosine(1.177), 0.14, -4.5084, -2112); }),
       "a polynomial times an oscillation"},
      {"dalembert_solution",
       exact([&] {
         const Displacement line{"x^2 - 1.389*x", [](const Mp& s) { return s * s - typed(1.389) * s; }};
         return wide_case(line, x_sine(2.17), 92.677, 1.6142, -33.84);
       }),
       "a polynomial times an oscillation under a large f"},
      // The two halves of an odd g cancel to its tails beyond the feet:
      // -3.388e-128, and -1.5e-39690 (u 0.0).
      {"dalembert_solution", exact([&] { return wide_case(none, odd_gaussian(0.1245), 21.862, 2.17437, -2.31135); }),
       "an odd velocity's tails"},
      {"dalembert_solution",
       exact([&] {
         const Displacement f{"exp(-2.906*x^2)", [](const Mp& s) { return exp(-typed(2.906) * s * s); }};
         return wide_case(f, odd_gaussian(1.063), 0.2987, 0.064671, -981.84);
       }),
       "an odd velocity's tails below every double"},
      {"dalembert_solution", exact([&] { return wide_case(none, odd_gaussian(1), 2, 0, 100); }),
       "an odd velocity between feet at -200 and 200"},
      // Peaks between the nodes of one quadrature, which had answered
      // 1.876 and 0.306: f alone.
      {"dalembert_solution",
       exact([&] { return wide_case(constant(1.876), gaussian(2.864, 0), 75.594, 13.1765, 17.52); }),
       "a peak 13 from the middle of an interval 2,650 wide"},
      {"dalembert_solution",
       exact([&] { return wide_case(constant(0.306), gaussian(0.791, 49.94), 0.248, -21.4, -4677); }),
       "a peak 71 from the middle of an interval 2,320 wide"},
      // Feet at 1.8e8, whose doubles keep eight digits of sin.
      {"dalembert_solution",
       exact([&] {
         const Displacement f{"sin(x)", [](const Mp& s) { return sin(s); }};
         return wide_case(f, lorentzian(1), 5000000.0, -6.0, -35.77742912506766);
       }),
       "far feet"},
  });
  // An odd sine between feet seven million periods apart, from |a| to |b|
  // (u 477947444019015.98), and an oscillation whose amplitude grows 1e15-fold
  // across the interval (once shown as -1.6e16 for -117467987011542.99, then
  // refused): both answered now; seven million periods of an even cosine take
  // more work than an answer may.
  expect_answers("dalembert_solution", {
      {R"j({"f": "x^2 - 0.9508*x", "g": "sin(x)", "c": 21.862, "x": -20000.0, "t": 1000000.0})j",
       R"j(SOLVED {"u":477947444019000.0})j"},
      {R"j({"f": "0", "g": "exp(0.0047*x)*cos(1.334*x)", "c": 1.963, "x": 21.1, "t": -3827.0})j",
       R"j(SOLVED {"u":-117467987012000.0})j"},
      {R"j({"f": "x^2 - 0.9508*x", "g": "cos(x)", "c": 21.862, "x": -20000.0, "t": 1000000.0})j",
       R"j(INVALID_INPUT the velocity integral takes more work than one answer allows)j"},
  });
}

// Velocity integrals that cancel far below the size of g (a gaussian's
// cosine, to 1e-9 of it), that run over hundreds or thousands of periods of
// g, whose feet lie at 1e294 (f = cos(0.3 x) there needs 0.3 to a thousand
// bits) or at 1e40, or whose f cancels next to a foot, each against
// its value worked out offline at 30 and at 60 digits (the two agree to 27
// digits): every digit due. They were shown with wrong digits, or refused
// as lost to cancellation or as not converging; an even cosine over 28,600
// periods takes more work than an answer may. An x typed with 25 digits
// next to pi, where u = sin(x) cos(1), is taken at those digits, not at its
// double's shortest decimal, whose u is 1.3e-16.
TEST(NearlyDegeneratePde, VelocityIntegralsThatCancelOrOscillate) {
  const auto row = [](const char* f, const char* g, double c, double x, double t, const char* u) {
    return every_digit(Case{{str("f", f), str("g", g), num("c", c), num("x", x), num("t", t)},
                            {number("u", Mp::decimal(u))}});
  };
  // The same with x typed as a text of more digits than a double holds.
  const auto typed_x = [](const char* f, const char* g, double c, const char* x, double t, const char* u) {
    return every_digit(Case{{str("f", f), str("g", g), num("c", c), str("x", x), num("t", t)},
                            {number("u", Mp::decimal(u))}});
  };
  expect_met_requests_right({
      {"dalembert_solution", row("0", "cos(3*x)*exp(-x^2/50)", 4.42, -0.46, 6.03, "2.251693541760041537031e-9")},
      {"dalembert_solution", row("0", "cos(3*x)*exp(-x^2/50)", 7.63, -0.59, 4.05, "1.040713580003852478959e-10")},
      {"dalembert_solution", row("0", "cos(3*x)*exp(-x^2/50)", 2.7, 0.31, -7.4, "-8.504570767055533258649e-6")},
      {"dalembert_solution", row("cos(x) - 1", "0", 1, 0, 1e-05, "-4.999999999958333333333e-11")},
      {"dalembert_solution", row("sin(x)", "cos(5*x)", 10, 0, 10, "-0.009355436106449522526414")},
      {"dalembert_solution", row("sin(x)", "cos(2.13*x)", 12.3, 0.7, 1100, "-0.4328726464257275508019")},
      {"dalembert_solution", row("sin(x)", "sin(0.77*x)", 3.1, -2.45, 860, "0.6132682479674604596962")},
      {"dalembert_solution", row("0", "x*exp(-0.5*x^2)", 3.3, 0.4, -11.2, "-8.593254243973318532093e-292")},
      {"dalembert_solution",
       row("sin(x)", "1/(1 + x^2)", 0.0001478477558631599, 0.05053618007241516, -1e300, "-10624.36807052333927382")},
      {"dalembert_solution", row("sin(x)", "exp(-(1.57)*x^2)", 1e300, 4e-05, 1e-150, "-0.00001239910194252625647824")},
      {"dalembert_solution", row("cos(0.3*x)", "1/(1 + x^2)", 2.5128116482873007e-06, -0.0001265520265876433, -1e300,
                                 "-625114.0830110462106865")},
      {"dalembert_solution", row("0", "cos(0.3*x)", 1, 1e40, 3, "-1.891424427777077232029")},
      {"dalembert_solution", row("x^2", "cos(x)", 1e-9, 7.5, 0.3, "56.35399059535050774338")},
      {"dalembert_solution", typed_x("sin(x)", "0", 1, "3.141592653589793238462643", 1,
                                     "2.070867992003260380204162332380868237e-25")},
  });
  expect_answers("dalembert_solution", {
      {R"j({"f": "sin(x)", "g": "cos(3*x)", "c": 15, "x": 0.3, "t": 2000})j",
       R"j(INVALID_INPUT the velocity integral takes more work than one answer allows)j"},
  });
}

}  // namespace nearly_degenerate_pde_test
}  // namespace vq
