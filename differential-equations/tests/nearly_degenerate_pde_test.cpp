// The partial differential equation capabilities at their nearly degenerate
// inputs: a sine coefficient that nearly vanishes, a point next to an end of
// the rod or string or to the edge of the plate, a wave after a time too
// short for its ends to separate, a Robin coefficient near 0 or very large.
// Every series and root is worked out again in multiple precision.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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

// sin(n pi x / L), from the distance to the nearer end, so that a point at
// an end gives 0 exactly.
Mp mode_sine(long n, double x, const Mp& L) {
  const Mp d = L - Mp(x);
  if (d < L / Mp(2)) return (n % 2 == 0 ? Mp(-1) : Mp(1)) * sin(Mp(n) * Mp::pi() * d / L);
  return sin(Mp(n) * Mp::pi() * Mp(x) / L);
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
    const Mp term = sine_coefficient(c, L, n).b * exp(-Mp(alpha) * k * k * Mp(t)) * mode_sine(n, x, L);
    u = u + term;
    size = size + abs(term);
  }
  return {u, size.to_double()};
}

Series wave_series(const std::vector<double>& f, const std::vector<double>& g, double L_, double c, int N, double x,
                   double t) {
  const Mp L(L_);
  Mp u(0), size(0);
  for (int n = 1; n <= N; ++n) {
    const Mp k = Mp(n) * Mp::pi() / L;
    const Mp phase = k * Mp(c) * Mp(t);
    const Mp term = (sine_coefficient(f, L, n).b * cos(phase) + sine_coefficient(g, L, n).b / (k * Mp(c)) * sin(phase)) *
                    mode_sine(n, x, L);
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
    const Mp term = sine_coefficient(f, a, n).b * sinh(k * Mp(y)) / sinh(k * Mp(b)) * mode_sine(n, x, a);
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

// The root of mu cos(mu L) + h sin(mu L) in ((n - 1/2) pi/L, n pi/L).
Mp robin_root(double L_, double h_, long n) {
  const Mp L(L_), h(h_);
  Mp lo = (Mp(n) - Mp(0.5)) * Mp::pi() / L, hi = Mp(n) * Mp::pi() / L;
  auto f = [&](const Mp& mu) { return mu * cos(mu * L) + h * sin(mu * L); };
  const int lo_sign = f(lo).sign();
  for (int i = 0; i < 400; ++i) {
    const Mp mid = (lo + hi) / Mp(2);
    if (f(mid).sign() == lo_sign)
      lo = mid;
    else
      hi = mid;
  }
  return (lo + hi) / Mp(2);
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
  };
  return table;
}

TEST(NearlyDegeneratePde, EveryAnswerIsRightOrRefused) { expect_every_answer_right(generators(), 0x9dec0ffee); }

// Requests of the sweeps as they first met them, with the answers they get
// now: every digit shown right, or the refusal that names its cause.
TEST(NearlyDegeneratePde, RequestsTheSweepsMet) {
  expect_answers("fourier_sine_coefficient", {
      {R"j({"f": "3.413764521909032*x + (-6.773)*x^2", "L": 0.5040254729249414, "n": 6})j",
       R"j(SOLVED {"b_n":3.3218846186e-10})j"},
  });
  expect_answers("heat_equation_series", {
      {R"j({"f": "9.0 + 8.431127731760519*x + (-10.0)*x^2", "L": 8.74, "alpha": 215.1, "N": 5, "x": 8.739999999999966, "t": 0.004393615431834936})j",
       R"j(SOLVED {"u":-8.38698271443e-12,"b_1":-230.838750725})j"},
  });
  expect_answers("wave_equation_string_series", {
      {R"j({"f": "(-2.8000286503394722)*x", "L": 123.5, "c": 0.2026, "N": 12, "x": 123.49999997625387, "t": 1219.1510365251727, "g": "(-10.0)*x + 8.6*x^2 + 4.0*x^4"})j",
       R"j(SOLVED {"u":-1.59575614112e-6})j"},
  });
  expect_answers("laplace_equation_rectangle", {
      {R"j({"f": "5.26*x + 8.0*x^2 + 5.0*x^3", "a": 645.1, "b": 0.006209, "N": 16, "x": 645.0999999741573, "y": 0.0026407620588260222})j",
       R"j(SOLVED {"u":0.68955248124})j"},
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

}  // namespace nearly_degenerate_pde_test
}  // namespace vq
