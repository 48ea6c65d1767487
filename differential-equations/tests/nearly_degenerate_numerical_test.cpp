// The numerical-methods capabilities at their nearly degenerate inputs: a
// start next to an equilibrium, a run whose result is far smaller than the
// values it passed through, a step at the edge of a method's stability, an
// implicit step next to singular, a mesh ratio or Courant number at its
// bound, nearly flat grids. Every method is run again in multiple precision
// from the exact inputs, by the same formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "answer_text.h"
#include "nearly_degenerate.h"

namespace vq {
namespace nearly_degenerate_numerical_test {

using namespace neardeg;
using answertest::expect_answers;

// ---- One-step methods ----

// A right-hand side f(t, y) as typed and as a function of exact values: the
// numbers of the text as written.
struct Rhs {
  std::string text;
  std::function<Mp(const Mp&, const Mp&)> f;
};

enum class Method { Euler, Heun, Midpoint, Rk4 };

const char* method_key(Method m) {
  switch (m) {
    case Method::Euler:
      return "euler_method";
    case Method::Heun:
      return "improved_euler_method";
    case Method::Midpoint:
      return "midpoint_method";
    case Method::Rk4:
      return "runge_kutta_4";
  }
  return "";
}

// y_n of n steps of the method in exact arithmetic (to kBits) from the
// inputs as typed, with the sum of the sizes of y0 and of every increment:
// the terms y_n is formed from.
struct Run {
  Mp y;
  double scale = 0.0;
};

Run one_step_run(Method m, const Rhs& rhs, double t0_, double y0, double h_, int n) {
  const Mp t0 = typed(t0_), h = typed(h_);
  Mp y = typed(y0), scale = abs(typed(y0));
  const auto& f = rhs.f;
  for (int i = 0; i < n; ++i) {
    const Mp t = t0 + Mp(i) * h, t1 = t0 + Mp(i + 1) * h, half = t + h / Mp(2);
    Mp dy;
    switch (m) {
      case Method::Euler:
        dy = h * f(t, y);
        break;
      case Method::Heun: {
        const Mp k1 = f(t, y), k2 = f(t1, y + h * k1);
        dy = h * (k1 + k2) / Mp(2);
        break;
      }
      case Method::Midpoint: {
        const Mp k1 = f(t, y), k2 = f(half, y + h * k1 / Mp(2));
        dy = h * k2;
        break;
      }
      case Method::Rk4: {
        const Mp k1 = f(t, y), k2 = f(half, y + h * k1 / Mp(2)), k3 = f(half, y + h * k2 / Mp(2)),
                 k4 = f(t1, y + h * k3);
        dy = h * (k1 + Mp(2) * k2 + Mp(2) * k3 + k4) / Mp(6);
        break;
      }
    }
    y = y + dy;
    scale = scale + abs(dy);
  }
  return {y, scale.to_double()};
}

Case one_step_case(Method m, const Rhs& rhs, double t0, double y0, double h, int n) {
  const Run r = one_step_run(m, rhs, t0, y0, h, n);
  Case c{{str("f", rhs.text), num("t0", t0), num("y0", y0), num("h", h), integer("n", n)},
         {number("y_n", r.y, r.scale), number("t_n", typed(t0) + Mp(n) * typed(h))}};
  c.unanswerable = !(abs(r.y) <= Mp(1e100));
  return c;
}

// f = k (y - c).
Rhs relaxation(double k, double c) {
  return {number_text(k) + "*(y - " + number_text(c) + ")",
          [k, c](const Mp&, const Mp& y) { return typed(k) * (y - typed(c)); }};
}

// The rate k of a relaxation with h k at a relative gap from z, or at z.
double rate_near(Xorshift& rng, double h, double z) { return chance(rng, 15) ? z / h : near(rng, z) / h; }

// A step size as typed, 1e-3 to 1.
double step(Xorshift& rng) { return chance(rng, 50) ? log_uniform(rng, 1e-3, 1) : 1.0 / (1 << rng.below(10)); }

// The edge of each method's stability interval on the negative real axis.
double stability_edge(Method m) { return m == Method::Rk4 ? -2.785293563405282 : -2.0; }

std::vector<Generator> one_step_generators() {
  std::vector<Generator> out;
  for (Method m : {Method::Euler, Method::Heun, Method::Midpoint, Method::Rk4}) {
    out.push_back({method_key(m), "a start next to an equilibrium", [m](Xorshift& rng) {
                     const double h = step(rng), c = typed(rng, -10, 10);
                     const double k = -log_uniform(rng, 1e-2, 2) / h * (chance(rng, 20) ? -0.1 : 1.0);
                     return one_step_case(m, relaxation(k, c), typed(rng, -2, 2), near(rng, c), h, 1 + rng.below(400));
                   }});
    out.push_back({method_key(m), "a step at the edge of stability", [m](Xorshift& rng) {
                     const double h = step(rng);
                     const double k = rate_near(rng, h, stability_edge(m));
                     return one_step_case(m, relaxation(k, 0.0), 0.0, typed(rng, -10, 10), h, 1 + rng.below(1000));
                   }});
    out.push_back({method_key(m), "a result far smaller than the values before it", [m](Xorshift& rng) {
                     // y' = c from y0 = -n h c (1 + gap): y_n = -n h c gap.
                     const double h = step(rng), c = typed(rng, -10, 10) + 0.5;
                     const int n = 1 + rng.below(200);
                     const double y0 = nearest(-Mp(n) * Mp(h) * Mp(c) * (Mp(1) + Mp(sign(rng) * gap(rng))));
                     const Rhs rhs{number_text(c), [c](const Mp&, const Mp&) { return typed(c); }};
                     return one_step_case(m, rhs, 0.0, y0, h, n);
                   }});
  }
  return out;
}

// ---- The Runge-Kutta method on a pair ----

Case rk4_system_case(double w, double t0_, double x0, double y0, double h_, int n) {
  // x' = y, y' = -w^2 x, from the inputs as typed.
  const Mp t0 = typed(t0_), h = typed(h_), w2 = typed(w * w);
  auto F = [](const Mp&, const Mp&, const Mp& y) { return y; };
  auto G = [&](const Mp&, const Mp& x, const Mp&) { return -w2 * x; };
  Mp x = typed(x0), y = typed(y0), sx = abs(x), sy = abs(y);
  for (int i = 0; i < n; ++i) {
    const Mp t = t0 + Mp(i) * h, half = t + h / Mp(2), t1 = t0 + Mp(i + 1) * h;
    const Mp k1x = F(t, x, y), k1y = G(t, x, y);
    const Mp k2x = F(half, x + h * k1x / Mp(2), y + h * k1y / Mp(2)), k2y = G(half, x + h * k1x / Mp(2), y + h * k1y / Mp(2));
    const Mp k3x = F(half, x + h * k2x / Mp(2), y + h * k2y / Mp(2)), k3y = G(half, x + h * k2x / Mp(2), y + h * k2y / Mp(2));
    const Mp k4x = F(t1, x + h * k3x, y + h * k3y), k4y = G(t1, x + h * k3x, y + h * k3y);
    const Mp dx = h * (k1x + Mp(2) * k2x + Mp(2) * k3x + k4x) / Mp(6);
    const Mp dy = h * (k1y + Mp(2) * k2y + Mp(2) * k3y + k4y) / Mp(6);
    x = x + dx;
    y = y + dy;
    sx = max(sx, abs(x));
    sy = max(sy, abs(y));
  }
  const double scale = std::max(sx.to_double(), sy.to_double() / std::max(w, 1e-300));
  return Case{{str("f", "y"), str("g", "-" + number_text(w * w) + "*x"), num("t0", t0_), num("x0", x0), num("y0", y0),
               num("h", h_), integer("n", n)},
              {number("x_n", x, scale), number("y_n", y, scale * w), number("t_n", t0 + Mp(n) * h)}};
}

// ---- Euler's error on y' = k y ----

Case euler_error_case(double k_, double y0_, double h_, int n) {
  const Mp k(k_), y0(y0_), h(h_);
  // Euler's factor 1 + u with u = hk of h and k as typed; its error against
  // the exact value y0 e^(nu) of that u, whose ratio to Euler's is
  // e^(n (u - log1p(u))).
  const Mp u = typed(h_) * typed(k_);
  // From y0 = 0 both values are 0, whatever the size of their factors.
  const Mp euler = y0.is_zero() ? Mp(0) : y0 * pow(Mp(1) + u, n);
  const Mp exact = y0.is_zero() ? Mp(0) : y0 * exp(k * Mp(n) * h);
  const Mp relative = u > Mp(-1) ? -expm1(Mp(n) * (log1p(u) - u)) : (exact - euler) / exact;
  const Mp error = exact.is_zero() ? exact - euler : exact * relative;
  Case c{{num("k", k_), num("y0", y0_), num("h", h_), integer("n", n)},
         {number("y_euler", euler), number("y_exact", exact),
          number("error", error, (abs(exact) + abs(euler)).to_double()),
          number("relative_error", exact.is_zero() ? Mp(0) : relative)}};
  c.unanswerable = !representable_all({euler, exact});
  return c;
}

// ---- Backward Euler ----

// y_n of n backward Euler steps on y' = k (y - c) + s t + q, each step's
// equation solved exactly, from the inputs as typed.
Case backward_euler_case(double k_, double c_, double s_, double t0_, double y0, double h_, int n, double q_ = 0) {
  const Mp k = typed(k_), c = typed(c_), s = typed(s_), q = typed(q_), t0 = typed(t0_), h = typed(h_);
  Mp y = typed(y0), scale = abs(y);
  for (int i = 0; i < n; ++i) {
    // Y = y + h (k (Y - c) + s t1 + q).
    const Mp t1 = t0 + Mp(i + 1) * h;
    const Mp Y = (y - h * k * c + h * s * t1 + h * q) / (Mp(1) - h * k);
    scale = scale + abs(Y - y);
    y = Y;
  }
  std::string text = k_ != 0 ? number_text(k_) + "*(y - " + number_text(c_) + ")" : "";
  if (s_ != 0) text += (text.empty() ? "" : " + ") + number_text(s_) + "*t";
  if (q_ != 0) text += (text.empty() ? "" : " + ") + number_text(q_);
  Case out{{str("f", text), num("t0", t0_), num("y0", y0), num("h", h_), integer("n", n)},
           {number("y_n", y, scale.to_double()), number("t_n", t0 + Mp(n) * h)}};
  out.unanswerable = !(abs(y) <= Mp(1e100));
  return out;
}

// ---- Stability functions ----

const char* const kMethods[] = {"euler", "heun", "midpoint", "rk4", "backward euler", "trapezoidal"};

Mp stability_function(const std::string& method, const Mp& z) {
  if (method == "euler") return Mp(1) + z;
  if (method == "heun" || method == "midpoint") return Mp(1) + z + z * z / Mp(2);
  if (method == "rk4") return Mp(1) + z + z * z / Mp(2) + pow(z, 3) / Mp(6) + pow(z, 4) / Mp(24);
  if (method == "backward euler") return Mp(1) / (Mp(1) - z);
  return (Mp(1) + z / Mp(2)) / (Mp(1) - z / Mp(2));
}

Case amplification_case(const std::string& method, double lam, double h) {
  // z of lambda and h as typed.
  const Mp z = typed(lam) * typed(h);
  Case c{{str("method", method), num("lam", lam), num("h", h)}, {}};
  if ((method == "backward euler" && z == Mp(1)) || (method == "trapezoidal" && z == Mp(2))) {
    c.unanswerable = true;
    return c;
  }
  const Mp R = stability_function(method, z);
  // Next to z = 0 every |R| is 1 + z to first order, beyond the reference's
  // width for a z below the doubles' normal range; the trapezoidal rule's
  // |R| tends to 1 from above as z grows, and from below as -z does.
  bool stable = abs(R) <= Mp(1);
  if (abs(z) < Mp(1e-80)) stable = z <= Mp(0);
  if (method == "trapezoidal" && abs(z) > Mp(1e80)) stable = z < Mp(0);
  c.expected = {number("R", R), number("abs_R", abs(R)), flag("stable", stable), number("z", Mp(lam) * Mp(h))};
  c.unanswerable = !representable_all({R, z});
  return c;
}

// The points where each method's R(z) is 0 or |R(z)| = 1, or singular.
std::vector<double> critical_points(const std::string& method) {
  if (method == "euler") return {-2, -1, 0};
  if (method == "heun" || method == "midpoint") return {-2, 0};
  if (method == "rk4") return {-2.785293563405282, 0};
  if (method == "backward euler") return {0, 1, 2};
  return {-2, 0, 2};
}

// The end of the stability interval of an explicit method, by bisection
// in exact arithmetic.
Mp stability_end(const std::string& method) {
  Mp lo(1), hi(4);
  for (int i = 0; i < 400; ++i) {
    const Mp mid = (lo + hi) / Mp(2);
    if (abs(stability_function(method, -mid)) <= Mp(1))
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

// ---- Heat equation steps ----

std::vector<Mp> ftcs(std::vector<Mp> u, const Mp& r, int n) {
  for (int s = 0; s < n; ++s) {
    std::vector<Mp> next = u;
    for (size_t i = 1; i + 1 < u.size(); ++i) next[i] = u[i] + r * (u[i + 1] - Mp(2) * u[i] + u[i - 1]);
    u = std::move(next);
  }
  return u;
}

std::vector<Mp> crank_nicolson(std::vector<Mp> u, const Mp& r, int n) {
  const size_t N = u.size(), m = N - 2;
  for (int s = 0; s < n; ++s) {
    std::vector<Mp> d(m), cs(m), ds(m), x(m);
    for (size_t i = 1; i <= m; ++i) d[i - 1] = r / Mp(2) * u[i - 1] + (Mp(1) - r) * u[i] + r / Mp(2) * u[i + 1];
    d[0] = d[0] + r / Mp(2) * u[0];
    d[m - 1] = d[m - 1] + r / Mp(2) * u[N - 1];
    const Mp a = -r / Mp(2), c = -r / Mp(2), b = Mp(1) + r;
    cs[0] = c / b;
    ds[0] = d[0] / b;
    for (size_t j = 1; j < m; ++j) {
      const Mp w = b - a * cs[j - 1];
      cs[j] = c / w;
      ds[j] = (d[j] - a * ds[j - 1]) / w;
    }
    x[m - 1] = ds[m - 1];
    for (size_t j = m - 1; j-- > 0;) x[j] = ds[j] - cs[j] * x[j + 1];
    for (size_t i = 0; i < m; ++i) u[i + 1] = x[i];
  }
  return u;
}

// A grid of 3 to 12 values: nearly flat (one level, each value moved by a
// tiny amount) or a smooth bump.
std::vector<double> grid(Xorshift& rng, bool flat) {
  const int N = 3 + rng.below(10);
  std::vector<double> u(N);
  const double level = typed(rng, -100, 100);
  for (int i = 0; i < N; ++i) {
    if (flat)
      u[i] = chance(rng, 50) ? level : near(rng, level == 0 ? 1.0 : level);
    else
      u[i] = typed(rng, 0, 1) * 100 * std::sin(M_PI * i / (N - 1));
  }
  return u;
}

double grid_scale(const std::vector<double>& u) {
  double s = 0;
  for (double v : u) s = std::max(s, std::fabs(v));
  return s;
}

// Either scheme's steps from the grid and ratio as typed.
Case heat_case(const char* key, const std::vector<double>& u, double r, int n) {
  const bool explicit_steps = std::string(key) == "heat_ftcs_steps";
  std::vector<Mp> start;
  for (double v : u) start.push_back(typed(v));
  const std::vector<Mp> end = explicit_steps ? ftcs(start, typed(r), n) : crank_nicolson(start, typed(r), n);
  Case c{{list("u", u), num("r", r), integer("n", n)}, {numbers("u", end, grid_scale(u))}};
  if (std::string(key) == "heat_ftcs_steps") c.expected.push_back(flag("stable_ratio", Mp(r) <= Mp(0.5)));
  // The explicit steps blow up past 1e100 and past the largest value they
  // start with; Crank-Nicolson's run to the end.
  Mp largest(0);
  for (const Mp& v : start) largest = max(largest, abs(v));
  const Mp watch = max(Mp(1e100), largest * Mp(1 + 0x1p-40));
  for (const Mp& v : end) c.unanswerable = c.unanswerable || !(explicit_steps ? abs(v) <= watch : representable(v));
  return c;
}

// ---- General right-hand sides ----

// A pair x' = f(t, x, y), y' = g(t, x, y) as typed and as functions of exact
// values.
struct PairRhs {
  std::string f, g;
  std::function<Mp(const Mp&, const Mp&, const Mp&)> F, G;
};

// x_n, y_n of n classical Runge-Kutta steps from the inputs as typed.
Case pair_case(const PairRhs& rhs, double t0_, double x0, double y0, double h_, int n) {
  const Mp t0 = typed(t0_), h = typed(h_);
  Mp x = typed(x0), y = typed(y0), sx = abs(x), sy = abs(y);
  bool beyond = false;
  for (int i = 0; i < n && !beyond; ++i) {
    const Mp t = t0 + Mp(i) * h, half = t + h / Mp(2), t1 = t0 + Mp(i + 1) * h;
    const Mp k1x = rhs.F(t, x, y), k1y = rhs.G(t, x, y);
    const Mp a2 = x + h * k1x / Mp(2), b2 = y + h * k1y / Mp(2);
    const Mp k2x = rhs.F(half, a2, b2), k2y = rhs.G(half, a2, b2);
    const Mp a3 = x + h * k2x / Mp(2), b3 = y + h * k2y / Mp(2);
    const Mp k3x = rhs.F(half, a3, b3), k3y = rhs.G(half, a3, b3);
    const Mp a4 = x + h * k3x, b4 = y + h * k3y;
    const Mp k4x = rhs.F(t1, a4, b4), k4y = rhs.G(t1, a4, b4);
    x = x + h * (k1x + Mp(2) * k2x + Mp(2) * k3x + k4x) / Mp(6);
    y = y + h * (k1y + Mp(2) * k2y + Mp(2) * k3y + k4y) / Mp(6);
    sx = max(sx, abs(x));
    sy = max(sy, abs(y));
    beyond = abs(x) > Mp(1e100) || abs(y) > Mp(1e100);
  }
  Case c{{str("f", rhs.f), str("g", rhs.g), num("t0", t0_), num("x0", x0), num("y0", y0), num("h", h_), integer("n", n)},
         {number("x_n", x, sx.to_double()), number("y_n", y, sy.to_double()), number("t_n", t0 + Mp(n) * h)}};
  c.unanswerable = beyond;
  return c;
}

// y_n of n backward Euler steps on y' = f(t, y) from the inputs as typed,
// each step's equation solved by Newton's method to the reference's width.
Case backward_euler_general(const Rhs& rhs, const std::function<Mp(const Mp&, const Mp&)>& dfdy, double t0_,
                            double y0, double h_, int n) {
  const Mp t0 = typed(t0_), h = typed(h_);
  Mp y = typed(y0), scale = abs(y);
  for (int i = 0; i < n; ++i) {
    const Mp t1 = t0 + Mp(i + 1) * h;
    Mp Y = y + h * rhs.f(t0 + Mp(i) * h, y);
    for (int iteration = 0; iteration < 200; ++iteration) {
      const Mp step = ((Y - y) - h * rhs.f(t1, Y)) / (Mp(1) - h * dfdy(t1, Y));
      Y = Y - step;
      if (abs(step) <= abs(Y) * Mp(1e-90) + Mp(1e-300) * Mp(1e-300)) break;
    }
    scale = scale + abs(Y - y);
    y = Y;
  }
  return Case{{str("f", rhs.text), num("t0", t0_), num("y0", y0), num("h", h_), integer("n", n)},
              {number("y_n", y, scale.to_double()), number("t_n", t0 + Mp(n) * h)}};
}

// ---- Inputs at the edges of the doubles ----

// A number of the size the draw picks: a subnormal, a normal number next to
// the smallest, one near 1e300, or a moderate one; of either sign.
double extreme(Xorshift& rng) {
  switch (rng.below(4)) {
    case 0:
      return sign(rng) * std::ldexp(1.0 + uniform(rng), -1074 + static_cast<int>(rng.below(40)));
    case 1:
      return sign(rng) * log_uniform(rng, 2.2250738585072014e-308, 1e-300);
    case 2:
      return sign(rng) * log_uniform(rng, 1e299, 1.7e300);
    default:
      return sign(rng) * size(rng);
  }
}

const std::vector<Generator>& generators() {
  static const std::vector<Generator> table = [] {
    std::vector<Generator> t = one_step_generators();
    t.push_back({"runge_kutta_4_system", "an oscillator stopped next to a zero", [](Xorshift& rng) {
                   const double w = size(rng) / 10 + 0.1;
                   const int n = 1 + rng.below(300);
                   // About a half turn per 40 steps, ending near x = 0.
                   const double h = near(rng, M_PI / w / 40);
                   return rk4_system_case(w, 0.0, chance(rng, 50) ? 1.0 : typed(rng, -5, 5), 0.0, h, n);
                 }});
    t.push_back({"euler_error_exponential", "Euler factor 1 + hk next to 0 or -1", [](Xorshift& rng) {
                   const double h = step(rng);
                   const double k = rate_near(rng, h, chance(rng, 50) ? -1.0 : -2.0);
                   return euler_error_case(k, typed(rng, -10, 10), h, 1 + rng.below(200));
                 }});
    t.push_back({"euler_error_exponential", "Euler nearly equal to the exact value", [](Xorshift& rng) {
                   const double h = step(rng);
                   const double k = sign(rng) * log_uniform(rng, 1e-12, 1e-3) / h;
                   return euler_error_case(k, typed(rng, -10, 10), h, 1 + rng.below(10000));
                 }});
    t.push_back({"backward_euler_method", "a start next to an equilibrium", [](Xorshift& rng) {
                   const double h = step(rng), c = typed(rng, -10, 10);
                   const double k = (chance(rng, 80) ? -1 : 1) * log_uniform(rng, 1e-2, 0.99) / h;
                   return backward_euler_case(k, c, 0.0, 0.0, near(rng, c), h, 1 + rng.below(300));
                 }});
    t.push_back({"backward_euler_method", "a step next to singular (h k near 1)", [](Xorshift& rng) {
                   const double h = step(rng);
                   const double k = near(rng, 0.999) / h;
                   return backward_euler_case(k, typed(rng, -3, 3), typed(rng, -1, 1), 0.0, typed(rng, -5, 5), h,
                                              1 + rng.below(20));
                 }});
    t.push_back({"backward_euler_method", "a result far smaller than the values before it", [](Xorshift& rng) {
                   // y' = c from y0 = -n h c (1 + gap).
                   const double h = step(rng), c = typed(rng, -10, 10) + 0.5;
                   const int n = 1 + rng.below(200);
                   const double y0 = nearest(-Mp(n) * Mp(h) * Mp(c) * (Mp(1) + Mp(sign(rng) * gap(rng))));
                   return backward_euler_case(0.0, 0.0, 0.0, 0.0, y0, h, n, c);
                 }});
    t.push_back({"amplification_factor", "h lambda next to a zero, a bound or a pole of R", [](Xorshift& rng) {
                   const std::string method = kMethods[rng.below(6)];
                   const std::vector<double> points = critical_points(method);
                   const double z = points[rng.below(static_cast<int>(points.size()))];
                   const double h = step(rng);
                   const double lam = z == 0 ? sign(rng) * gap(rng) / h : rate_near(rng, h, z);
                   return amplification_case(method, lam, h);
                 }});
    t.push_back({"explicit_step_limit", "lambda of any size", [](Xorshift& rng) {
                   const std::string method = kMethods[rng.below(4)];
                   const double lam = -std::pow(10.0, -300 + 600 * uniform(rng));
                   const Mp end = stability_end(method);
                   Case c{{str("method", method), num("lam", lam)},
                          {number("h_max", end / abs(Mp(lam))), number("z_boundary", -end)}};
                   c.unanswerable = !representable_all({end / abs(Mp(lam))});
                   return c;
                 }});
    for (const char* key : {"heat_ftcs_steps", "crank_nicolson_steps"}) {
      t.push_back({key, "a nearly flat grid", [key](Xorshift& rng) {
                     const double r = std::string(key) == "heat_ftcs_steps" ? log_uniform(rng, 0.01, 0.5)
                                                                          : log_uniform(rng, 0.01, 100);
                     return heat_case(key, grid(rng, true), r, 1 + rng.below(200));
                   }});
      t.push_back({key, "a nearly flat grid, the mesh ratio just past 1/2", [key](Xorshift& rng) {
                     const double r = 0.5 * (1 + log_uniform(rng, 1e-3, 0.2));
                     return heat_case(key, grid(rng, true), r, 1 + rng.below(300));
                   }});
      t.push_back({key, "a mesh ratio next to 1/2", [key](Xorshift& rng) {
                     const double r = chance(rng, 10) ? 0.5 : near(rng, 0.5);
                     return heat_case(key, grid(rng, chance(rng, 50)), r, 1 + rng.below(300));
                   }});
    }
    // The verdict is on the ratio of the inputs as typed: next to 1/2 the
    // doubles' ratio may lie on the other side of it.
    t.push_back({"explicit_heat_stability", "a mesh ratio next to 1/2", [](Xorshift& rng) {
                   const double alpha = size(rng), dx = size(rng) / 100;
                   const double dt = nearest(Mp(dx) * Mp(dx) / (Mp(2) * Mp(alpha)) * (Mp(1) + Mp(sign(rng) * gap(rng))));
                   const Mp r = typed(alpha) * typed(dt) / (typed(dx) * typed(dx));
                   return Case{{num("alpha", alpha), num("dt", dt), num("dx", dx)},
                               {number("r", r), flag("stable", r <= Mp(0.5)),
                                number("dt_max", typed(dx) * typed(dx) / (Mp(2) * typed(alpha)))}};
                 }});
    t.push_back({"cfl_condition", "a Courant number next to 1", [](Xorshift& rng) {
                   const double c = sign(rng) * size(rng), dx = size(rng) / 100;
                   const double dt = nearest(Mp(dx) / abs(Mp(c)) * (Mp(1) + Mp(sign(rng) * gap(rng))));
                   const Mp C = abs(typed(c)) * typed(dt) / typed(dx);
                   return Case{{num("c", c), num("dt", dt), num("dx", dx)},
                               {number("courant", C), flag("stable", C <= Mp(1)),
                                number("dt_max", typed(dx) / abs(typed(c)))}};
                 }});
    // Subnormal and huge numbers: a start, a rate, a step or a time at
    // the edges of the doubles.
    const Causes blow_up = {"the numerical solution overflows", "the result is not finite (it overflows)"};
    for (Method m : {Method::Euler, Method::Heun, Method::Midpoint, Method::Rk4}) {
      t.push_back({method_key(m), "subnormal and huge starts, rates, steps and times", [m](Xorshift& rng) {
                     const int which = rng.below(4);
                     const double y0 = which == 0 ? extreme(rng) : typed(rng, -10, 10);
                     const double k = which == 1 ? extreme(rng) : -size(rng);
                     const double h = which == 2 ? std::fabs(extreme(rng)) : step(rng);
                     const double t0 = which == 3 ? extreme(rng) : typed(rng, -2, 2);
                     const int n = 1 + rng.below(50);
                     // f = k y + k t 1e-300 reads the time without its size
                     // mattering, unless t itself is near 1e300.
                     const Rhs rhs{number_text(k) + "*y + 1e-300*t", [k](const Mp& time, const Mp& y) {
                                     return typed(k) * y + Mp::decimal("1e-300") * time;
                                   }};
                     return one_step_case(m, rhs, t0, y0, h, n);
                   },
                   blow_up});
    }
    t.push_back({"runge_kutta_4_system", "subnormal and huge starts and steps", [](Xorshift& rng) {
                   const int which = rng.below(3);
                   const double x0 = which == 0 ? extreme(rng) : typed(rng, -5, 5);
                   const double y0 = which == 1 ? extreme(rng) : typed(rng, -5, 5);
                   const double h = which == 2 ? std::fabs(extreme(rng)) : step(rng);
                   const PairRhs rhs{"y", "-x - 0.5*y", [](const Mp&, const Mp&, const Mp& y) { return y; },
                                     [](const Mp&, const Mp& x, const Mp& y) { return -x - Mp::decimal("0.5") * y; }};
                   return pair_case(rhs, 0.0, x0, y0, h, 1 + rng.below(50));
                 },
                 blow_up});
    t.push_back({"backward_euler_method", "subnormal and huge starts, rates and steps", [](Xorshift& rng) {
                   const int which = rng.below(3);
                   const double y0 = which == 0 ? extreme(rng) : typed(rng, -10, 10);
                   const double k = which == 1 ? -std::fabs(extreme(rng)) : -size(rng);
                   const double h = which == 2 ? std::fabs(extreme(rng)) : step(rng);
                   return backward_euler_case(k, 0.0, 0.0, 0.0, y0, h, 1 + rng.below(50));
                 },
                 // A rate near 1e300 takes the predictor beyond the doubles,
                 // where f has no value.
                 common_causes({"the numerical solution overflows", "Newton's method did not converge for the implicit step",
                                "the step is too large for a unique implicit solution (needs h*|df/dy| < 1)",
                                "the expression is not finite there"})});
    t.push_back({"euler_error_exponential", "subnormal and huge rates, starts and steps", [](Xorshift& rng) {
                   const int which = rng.below(3);
                   const double k = which == 0 ? extreme(rng) : sign(rng) * size(rng);
                   const double y0 = which == 1 ? extreme(rng) : typed(rng, -10, 10);
                   const double h = which == 2 ? std::fabs(extreme(rng)) : step(rng);
                   return euler_error_case(k, y0, h, 1 + rng.below(1000));
                 },
                 common_causes()});
    t.push_back({"amplification_factor", "subnormal and huge lambda and h", [](Xorshift& rng) {
                   const std::string method = kMethods[rng.below(6)];
                   const double lam = extreme(rng), h = std::fabs(extreme(rng));
                   return amplification_case(method, lam, h);
                 },
                 common_causes()});
    for (const char* key : {"heat_ftcs_steps", "crank_nicolson_steps"}) {
      t.push_back({key, "subnormal and huge grid values and ratios", [key](Xorshift& rng) {
                     std::vector<double> u(3 + rng.below(6));
                     for (double& v : u) v = chance(rng, 50) ? extreme(rng) : typed(rng, -100, 100);
                     const double r = chance(rng, 20) ? std::fabs(extreme(rng)) : log_uniform(rng, 0.01, 0.5);
                     const int n = 1 + rng.below(50);
                     // A ratio next to 1e300 takes the steps' terms as far
                     // beyond the values as the reference's first width.
                     return settled_case([&] { return heat_case(key, u, r, n); });
                   },
                   // Crank-Nicolson's terms of a ratio next to 1e300 cancel
                   // beyond any width.
                   common_causes({"the scheme blew up (unstable for r > 1/2)",
                                  "the result is lost to the rounding errors of the steps (ill-conditioned inputs)"})});
    }
    t.push_back({"explicit_heat_stability", "subnormal and huge alpha, dt and dx", [](Xorshift& rng) {
                   const double alpha = std::fabs(extreme(rng)), dt = std::fabs(extreme(rng)), dx = std::fabs(extreme(rng));
                   const Mp r = typed(alpha) * typed(dt) / (typed(dx) * typed(dx));
                   const Mp dt_max = typed(dx) * typed(dx) / (Mp(2) * typed(alpha));
                   Case c{{num("alpha", alpha), num("dt", dt), num("dx", dx)},
                          {number("r", r), flag("stable", r <= Mp(0.5)), number("dt_max", dt_max)}};
                   c.unanswerable = !representable_all({r, dt_max});
                   return c;
                 },
                 common_causes()});
    t.push_back({"cfl_condition", "subnormal and huge c, dt and dx", [](Xorshift& rng) {
                   const double c = extreme(rng), dt = std::fabs(extreme(rng)), dx = std::fabs(extreme(rng));
                   const Mp C = abs(typed(c)) * typed(dt) / typed(dx), dt_max = typed(dx) / abs(typed(c));
                   Case out{{num("c", c), num("dt", dt), num("dx", dx)},
                            {number("courant", C), flag("stable", C <= Mp(1)), number("dt_max", dt_max)}};
                   out.unanswerable = !representable_all({C, dt_max});
                   return out;
                 },
                 common_causes()});
    return t;
  }();
  return table;
}

TEST(NearlyDegenerateNumerical, EveryAnswerIsRightOrRefused) { expect_every_answer_right(generators(), 0x4e0e41ca1); }

// Requests where the double steps meet exact arithmetic, or an edge of the
// doubles: starts on an equilibrium (stable or not, over long runs), grids
// flat or rough past the explicit scheme's bound, long runs whose increments
// are next to a unit in the last place of the value, ratios typed on a
// stability bound, values below the doubles and next to 1e300. Each is
// answered right to its last digit against the method's exact steps from
// the inputs as typed.
TEST(NearlyDegenerateNumerical, EquilibriaFlatGridsBoundsAndEdgesOfTheDoubles) {
  const Rhs identity{"y", [](const Mp&, const Mp& y) { return y; }};
  const Rhs logistic{"y*(1 - y)", [](const Mp&, const Mp& y) { return y * (Mp(1) - y); }};
  const Rhs slow{"1e-9*y", [](const Mp&, const Mp& y) { return Mp::decimal("1e-9") * y; }};
  const Rhs cubic{"-y^3", [](const Mp&, const Mp& y) { return -(y * y * y); }};
  const Rhs decay{"-y", [](const Mp&, const Mp& y) { return -y; }};
  const PairRhs predator{"x - x*y", "-y + x*y", [](const Mp&, const Mp& x, const Mp& y) { return x - x * y; },
                         [](const Mp&, const Mp& x, const Mp& y) { return -y + x * y; }};
  const PairRhs pendulum{"y", "-(-2.713)*sin(x) - (1.591)*y", [](const Mp&, const Mp&, const Mp& y) { return y; },
                         [](const Mp&, const Mp& x, const Mp& y) {
                           return Mp::decimal("2.713") * sin(x) - Mp::decimal("1.591") * y;
                         }};
  std::vector<double> flat(50, 5.0), ends(50, 0.0);
  ends.front() = ends.back() = 100.0;
  // A mesh ratio typed a little below the bound and shown as 0.5, and
  // Courant numbers typed at 1: the verdicts of the typed ratios.
  const double alpha = 0.00396803, dt = 0.14450294499285538, dx = 0.0338642;
  const Case typed_bound{{num("alpha", alpha), num("dt", dt), num("dx", dx)},
                         {number("r", typed(alpha) * typed(dt) / (typed(dx) * typed(dx))), flag("stable", true),
                          number("dt_max", typed(dx) * typed(dx) / (Mp(2) * typed(alpha)))}};
  const std::vector<std::pair<const char*, Case>> table = {
      {"euler_method", one_step_case(Method::Euler, identity, 0, 0, 0.1, 1000)},
      {"euler_method", one_step_case(Method::Euler, logistic, 0, 0, 0.1, 1000)},
      {"improved_euler_method", one_step_case(Method::Heun, identity, 0, 0, 0.1, 1000)},
      {"improved_euler_method", one_step_case(Method::Heun, logistic, 0, 1, 0.1, 1000)},
      {"midpoint_method", one_step_case(Method::Midpoint, logistic, 0, 0, 0.1, 1000)},
      {"runge_kutta_4", one_step_case(Method::Rk4, logistic, 0, 0, 0.1, 1000)},
      {"runge_kutta_4", one_step_case(Method::Rk4, identity, 0, 0, 0.1, 1000)},
      {"backward_euler_method",
       backward_euler_general(identity, [](const Mp&, const Mp&) { return Mp(1); }, 0, 0, 0.1, 1000)},
      {"backward_euler_method",
       backward_euler_general(logistic, [](const Mp&, const Mp& y) { return Mp(1) - Mp(2) * y; }, 0, 0, 0.1, 500)},
      {"heat_ftcs_steps", heat_case("heat_ftcs_steps", flat, 0.51, 1000)},
      {"heat_ftcs_steps", heat_case("heat_ftcs_steps", ends, 0.51, 1000)},
      {"runge_kutta_4_system", pair_case(predator, 0, 793.2, 0, 0.001, 10000)},
      {"runge_kutta_4_system", pair_case(pendulum, 0, -0.272124, 0.53179, 0.36704, 50)},
      // Increments next to a unit in the last place of the value.
      {"euler_method", one_step_case(Method::Euler, slow, -391.9, 6.888e-06, 0.02213, 9999)},
      {"backward_euler_method",
       backward_euler_general(cubic, [](const Mp&, const Mp& y) { return Mp(-3) * y * y; }, 1.749, 6.073e-06, 1e-06,
                              10000)},
      {"explicit_heat_stability", typed_bound},
      {"cfl_condition", Case{{num("c", 3), num("dt", 0.1), num("dx", 0.3)},
                             {number("courant", Mp(1)), flag("stable", true), number("dt_max", typed(0.3) / Mp(3))}}},
      {"cfl_condition", Case{{num("c", 2), num("dt", 0.025), num("dx", 0.05)},
                             {number("courant", Mp(1)), flag("stable", true), number("dt_max", Mp(0.025))}}},
      // An exact value below the doubles, its Euler value too: the relative
      // error is the ratio of the two.
      {"euler_error_exponential", euler_error_case(-356.79269862042946, -4.178922114923762, 0.0028027479370138293, 1000)},
      // Starts below the normal doubles and next to 1e300.
      {"euler_method", one_step_case(Method::Euler, identity, 0, 5e-324, 0.1, 1000)},
      {"runge_kutta_4", one_step_case(Method::Rk4, decay, 1.5e300, 2, 0.1, 100)},
      {"euler_error_exponential", euler_error_case(-1, 1e300, 0.01, 100)},
      // Steps hk so small that log1p(hk) - hk falls below the normal doubles:
      // the error is a normal double, due to every digit (shown with the
      // few digits of a subnormal relative error, or as 0, before).
      {"euler_error_exponential", every_digit(settled_case([] {
         return euler_error_case(2.6302437860767958, 4.680598968698817e62, 5.861983818227574e-161, 1000);
       }))},
      {"euler_error_exponential", every_digit(settled_case([] {
         return euler_error_case(-57.862214408702634, -1.825940271885194e75, 1.1505380903939988e-194, 1000);
       }))},
      {"runge_kutta_4", one_step_case(Method::Rk4, decay, 0, 2.5e-310, 0.01, 1000)},
      {"heat_ftcs_steps", heat_case("heat_ftcs_steps", {0, 3e-320, 1e-310, 4e-321, 0}, 0.25, 100)},
      // Grids that start beyond 1e100 with r <= 1/2, whose values never pass
      // the largest they start with (once refused as blown up).
      {"heat_ftcs_steps", heat_case("heat_ftcs_steps", {0, 1e300, 0}, 0.25, 1)},
      {"heat_ftcs_steps", heat_case("heat_ftcs_steps", {0, 1e300, 3e299, 0}, 0.4, 50)},
      {"heat_ftcs_steps", heat_case("heat_ftcs_steps", {-2e250, 7e249, 1e-300, 4.5e250, 0.1}, 0.5, 400)},
      // Next to the largest double, where 2 u[i] and the differences pass it.
      {"heat_ftcs_steps", heat_case("heat_ftcs_steps", {0, 1e308, 1e308, 0}, 0.5, 3)},
      {"heat_ftcs_steps", heat_case("heat_ftcs_steps", {0, 1.7e308, 1.7e308, 1.7e308, 0}, 0.25, 2)},
      {"heat_ftcs_steps", heat_case("heat_ftcs_steps", {-1.7e308, 1.7e308, -1.7e308, 0.5, 1.7e308}, 0.3, 20)},
  };
  for (const auto& [key, c] : table) {
    const Judgement j = judge(key, c, kNoCause);
    EXPECT_EQ(j.verdict, Verdict::Right) << request_text(key, c) << ": " << j.detail;
  }
}

// Explicit heat grids whose run is first judged by bounds of its rounding
// alone and, where those leave a value in doubt, tracked step by step: tiny
// values beside large ones, values that diffusion takes through 0, rough
// grids at the bound r = 1/2 and past it, ratios typed with many digits,
// steady lines whose middle the run leaves a rounding error away from 0.
// Each is answered right to its last digit against the exact steps.
TEST(NearlyDegenerateNumerical, HeatGridsJudgedByBoundsFirst) {
  const std::vector<std::pair<std::vector<double>, std::pair<double, int>>> table = {
      {{0, 1e-8, 500, -3e-9, 0.001, 700, 1e-12, 0}, {0.25, 300}},
      {{0, 1e-8, 500, -3e-9, 0.001, 700, 1e-12, 0}, {0.1, 1}},
      {{1, -1, 1, -1, 1, -1, 1, -1, 1}, {0.5, 1000}},
      {{0, 3.3, -3.3000000001, 3.3, -3.3, 0}, {0.499999999999, 200}},
      {{-46.201859, 107.97505, 6.1557127, -9.660564, -0.01264903, -0.13061436, 0.060158479}, {0.351439, 300}},
      {{5, 5, 5, 5.000000000001, 5, 5, 5}, {0.51, 1000}},
      {{0, 0.1, 0.2, 0.3, 0.2, 0.1, 0}, {0.3333333333333333, 1000}},
      // Runs to an odd steady line whose middle is 0: the run keeps a
      // rounding error there that the exact steps do not.
      {{1, 0.3, 0.7, 0.1, 0.9, 0.2, -1}, {0.5, 1000}},
      {{1e-3, 0.3, 0.7, 0.1, 0.9, 0.2, -1e-3}, {0.4999, 1000}},
  };
  for (const auto& [u, run] : table) {
    const Case c = heat_case("heat_ftcs_steps", u, run.first, run.second);
    const Judgement j = judge("heat_ftcs_steps", c, kNoCause);
    EXPECT_EQ(j.verdict, Verdict::Right) << request_text("heat_ftcs_steps", c) << ": " << j.detail;
  }
}

// Pairs whose run grows so far that its step-by-step bound leaves first
// order part way (a pendulum driven by negative damping to some 1e13
// radians, a predator-prey cycle pushed far out): the rest of that run goes
// as the answer's own steps, and the answer is judged by every stage
// tracked or by the exact steps.
TEST(NearlyDegenerateNumerical, PairRunsThatLeaveFirstOrder) {
  const PairRhs driven{"y", "-(0.776)*sin(x) - (-1.504)*y", [](const Mp&, const Mp&, const Mp& y) { return y; },
                       [](const Mp&, const Mp& x, const Mp& y) {
                         return -(Mp::decimal("0.776") * sin(x)) + Mp::decimal("1.504") * y;
                       }};
  const PairRhs predator{"x - x*y", "-y + x*y", [](const Mp&, const Mp& x, const Mp& y) { return x - x * y; },
                         [](const Mp&, const Mp& x, const Mp& y) { return -y + x * y; }};
  const std::vector<Case> table = {
      pair_case(driven, -0.00137438, 1.1235, -0.0997555, 0.00215293, 10000),
      pair_case(driven, 0, 0.3, 0, 0.01, 3000),
      pair_case(predator, 0, 40, 0.2, 0.001, 5000),
  };
  for (const Case& c : table) {
    const Judgement j = judge("runge_kutta_4_system", c, kNoCause);
    EXPECT_EQ(j.verdict, Verdict::Right) << request_text("runge_kutta_4_system", c) << ": " << j.detail;
  }
}

// The case with every number judged to its own digits: a 0 is shown right
// only for a true 0 or one below the doubles, however far below the sizes
// its run met.
Case to_own_digits(Case c) {
  for (Expected& e : c.expected) e.scale = 0.0;
  return c;
}

// Runs that decay far below their start (to 1e-95 .. 1e-294), for every
// one-step method and the pair, and starts below the normal doubles that
// grow: each value is the exact steps' nearest double, not 0.0 and not the
// start, against the steps from the inputs as typed at two widths far apart.
TEST(NearlyDegenerateNumerical, RunsThatDecayFarAndTinyStartsThatGrow) {
  auto rhs = [](const char* text, double k, double wobble) {
    return Rhs{text, [k, wobble](const Mp& t, const Mp& y) {
                 return typed(k) * y * (Mp(1) + typed(wobble) * sin(t));
               }};
  };
  const Rhs cubic{"-5048.0*(y + y^3)", [](const Mp&, const Mp& y) { return Mp(-5048) * (y + y * y * y); }};
  const Rhs fast{"-3730.0*y", [](const Mp&, const Mp& y) { return Mp(-3730) * y; }};
  const Rhs slow_growth{"(0.1904)*y", [](const Mp&, const Mp& y) { return Mp::decimal("0.1904") * y; }};
  const Rhs growth{"(0.4297)*y", [](const Mp&, const Mp& y) { return Mp::decimal("0.4297") * y; }};
  struct OneStep {
    Method method;
    Rhs rhs;
    double t0, y0, h;
    int n;
  };
  const std::vector<OneStep> one_step = {
      {Method::Euler, rhs("-1.37*y*(1 + 0.5*sin(t))", -1.37, 0.5), 6344.58, -0.124661, 0.258466, 1077},
      {Method::Euler, rhs("-0.4141*y", -0.4141, 0.0), 147939.0, -4.4147, 2.50118, 203},
      {Method::Heun, rhs("-6.212*y*(1 + 0.5*sin(t))", -6.212, 0.5), 0.0, -20.9915, 0.132652, 522},
      {Method::Midpoint, cubic, 9.50064, 0.00325237, 0.000267355, 870},
      {Method::Rk4, fast, 0.0, -0.0266485, 0.000550152, 500},
      {Method::Heun, slow_growth, 0.0, 5e-324, 0.2, 2000},
      {Method::Rk4, growth, 0.0, 5e-324, 0.05, 1000},
  };
  for (const OneStep& r : one_step) {
    const char* key = method_key(r.method);
    const Case c = settled_case([&] { return to_own_digits(one_step_case(r.method, r.rhs, r.t0, r.y0, r.h, r.n)); });
    const Judgement j = judge(key, c, kNoCause);
    EXPECT_EQ(j.verdict, Verdict::Right) << request_text(key, c) << ": " << j.detail;
  }
  const PairRhs pendulum{"y", "-(0.3342)*sin(x) - (0.2198)*y", [](const Mp&, const Mp&, const Mp& y) { return y; },
                         [](const Mp&, const Mp& x, const Mp& y) {
                           return -(Mp::decimal("0.3342") * sin(x)) - Mp::decimal("0.2198") * y;
                         }};
  // One component decays far faster than the other.
  const PairRhs cascade{"-(1.148)*x", "-(0.2009)*y + x",
                        [](const Mp&, const Mp& x, const Mp&) { return -(Mp::decimal("1.148") * x); },
                        [](const Mp&, const Mp& x, const Mp& y) { return -(Mp::decimal("0.2009") * y) + x; }};
  const std::vector<std::function<Case()>> pairs = {
      [&] { return to_own_digits(pair_case(pendulum, -0.141012, -0.0528302, 0.447199, 0.366454, 9999)); },
      [&] { return to_own_digits(pair_case(cascade, 0.0, -0.387751, 0.234281, 0.0939934, 2000)); },
  };
  for (const auto& make : pairs) {
    const Case c = settled_case(make);
    const Judgement j = judge("runge_kutta_4_system", c, kNoCause);
    EXPECT_EQ(j.verdict, Verdict::Right) << request_text("runge_kutta_4_system", c) << ": " << j.detail;
  }
}

// Runs whose doubles lose their digits but whose exact steps settle: a
// damped pendulum that comes to rest far below its start; a midpoint run
// whose first two widths differ; backward Euler steps whose Newton
// iteration cannot meet its relative test in doubles (h df/dy next to 1);
// states so large that a step's change is below their last place. Each is
// answered with the exact steps' digits.
TEST(NearlyDegenerateNumerical, RunsTheExactStepsSettle) {
  auto damped = [](const char* g, double w, double k) {
    return PairRhs{"y", g, [](const Mp&, const Mp&, const Mp& y) { return y; },
                   [w, k](const Mp&, const Mp& x, const Mp& y) {
                     return -(typed(w) * sin(x)) - typed(k) * y;
                   }};
  };
  const PairRhs resting = damped("-(2.261)*sin(x) - (1.118)*y", 2.261, 1.118);
  const Rhs wobbly{"(0.01127)*t*y*sin(y)",
                   [](const Mp& t, const Mp& y) { return Mp::decimal("0.01127") * t * y * sin(y); }};
  const std::vector<std::pair<const char*, std::function<Case()>>> settled = {
      {"runge_kutta_4_system",
       [&] { return to_own_digits(pair_case(resting, 0.0, 0.510058, 1.20785, 0.175794, 2000)); }},
      {"midpoint_method",
       [&] { return one_step_case(Method::Midpoint, wobbly, 0.0128805, -46.0282, 0.789997, 9999); }},
  };
  for (const auto& [key, make] : settled) {
    const Case c = settled_case(make);
    const Judgement j = judge(key, c, kNoCause);
    EXPECT_EQ(j.verdict, Verdict::Right) << request_text(key, c) << ": " << j.detail;
  }
  auto linear = [](const char* text, double k) {
    return std::pair{Rhs{text, [k](const Mp&, const Mp& y) { return typed(k) * y; }},
                     [k](const Mp&, const Mp&) { return typed(k); }};
  };
  const std::vector<std::tuple<double, double, double, int>> newton = {
      {1.455, 0.00191309, 0.608505, 20}, {2.802, 0.00191309, 0.28749, 20}, {3.911, 0.00191309, 0.201481, 20}};
  for (const auto& [k, y0, h, n] : newton) {
    const std::string text = number_text(k) + "*y";
    const auto [f, dfdy] = linear(text.c_str(), k);
    const Case c = settled_case([&f = f, &dfdy = dfdy, y0 = y0, h = h, n = n] {
      return backward_euler_general(f, dfdy, 0.0, y0, h, n);
    });
    const Judgement j = judge("backward_euler_method", c, kNoCause);
    EXPECT_EQ(j.verdict, Verdict::Right) << request_text("backward_euler_method", c) << ": " << j.detail;
  }
  // States the whole run changes by far less than their twelfth digit (a
  // few thousand in 2.2e20): the start, to twelve digits. The exact steps
  // of such states cost the most; one width is enough for the reference.
  const Rhs forced{"sin(y) + 0.5*cos(t)",
                   [](const Mp& t, const Mp& y) { return sin(y) + Mp::decimal("0.5") * cos(t); }};
  const Rhs swing{"sin(y)", [](const Mp&, const Mp& y) { return sin(y); }};
  const std::vector<std::pair<const char*, Case>> huge = {
      {"backward_euler_method",
       backward_euler_general(forced, [](const Mp&, const Mp& y) { return cos(y); }, 0.0, 2.2e20, 0.3, 10000)},
      {"runge_kutta_4", one_step_case(Method::Rk4, swing, 0.0, 1e15, 1.0, 10000)},
      {"improved_euler_method", one_step_case(Method::Heun, swing, 0.0, 3.91e21, 1.0, 10000)},
  };
  for (const auto& [key, c] : huge) {
    const Judgement j = judge(key, c, kNoCause);
    EXPECT_EQ(j.verdict, Verdict::Right) << request_text(key, c) << ": " << j.detail;
  }
}

// A case whose reference is worked out at two widths far apart, which must
// agree: for runs whose exact steps need more than kBits but whose
// references at settled_case's widths (20480 bits) would take minutes.
Case case_at_widths(const std::function<Case()>& make, mpfr_prec_t narrow, mpfr_prec_t wide) {
  Case a, b;
  {
    ReferenceBits width(narrow);
    a = make();
  }
  {
    ReferenceBits width(wide);
    b = make();
  }
  EXPECT_TRUE(same_reference(a, b)) << "the references at " << narrow << " and " << wide << " bits differ";
  return b;
}

// Runs whose exact steps settle only past the widths that the run's own
// rounding would first try, each answered with their digits: a forced
// pendulum whose steps lose some 180 bits (256 bits settle it, 128 do not);
// a midpoint run at a large step that loses some 480; damped pendulums whose
// speed decays below the doubles' noise (1e-245, 1e-206), whose angle's
// digits far below its own carry it.
TEST(NearlyDegenerateNumerical, RunsWhoseExactStepsSettleWide) {
  const PairRhs forced{"y", "((-1)*sin(x) - 0.5*y) + 1.15*cos(0.6667*t)",
                       [](const Mp&, const Mp&, const Mp& y) { return y; },
                       [](const Mp& t, const Mp& x, const Mp& y) {
                         return (Mp(-1) * sin(x) - Mp::decimal("0.5") * y) +
                                Mp::decimal("1.15") * cos(Mp::decimal("0.6667") * t);
                       }};
  const Rhs swing{"sin(t)*cos(y)*3.423",
                  [](const Mp& t, const Mp& y) { return sin(t) * cos(y) * Mp::decimal("3.423"); }};
  auto damped = [](const char* g, const char* w, const char* k) {
    return PairRhs{"y", g, [](const Mp&, const Mp&, const Mp& y) { return y; },
                   [w, k](const Mp&, const Mp& x, const Mp& y) {
                     return Mp::decimal(w) * sin(x) - Mp::decimal(k) * y;
                   }};
  };
  const PairRhs hanging = damped("-(-2.103)*sin(x) - (1.604)*y", "2.103", "1.604");
  const PairRhs upright = damped("3.778*sin(x) - 1.681*y", "3.778", "1.681");
  // Each reference at two widths far apart, both past the bits the run
  // loses.
  const std::vector<std::tuple<const char*, std::function<Case()>, mpfr_prec_t, mpfr_prec_t>> table = {
      {"runge_kutta_4_system", [&] { return pair_case(forced, 0.0, -0.421876, -0.520468, 0.130232, 10000); }, 512,
       2048},
      {"midpoint_method", [&] { return one_step_case(Method::Midpoint, swing, 0.0189, -0.3587, 0.605, 10000); },
       1024, 4096},
      {"runge_kutta_4_system",
       [&] { return to_own_digits(pair_case(hanging, 0.0, -6.26708, -2.51089, 0.0704711, 10000)); }, 1024, 2048},
      {"runge_kutta_4_system",
       [&] { return to_own_digits(pair_case(upright, 0.0, -5.321, 0.131726, 0.05662, 10000)); }, 1024, 2048},
  };
  for (const auto& [key, make, narrow, wide] : table) {
    const Case c = case_at_widths(make, narrow, wide);
    const Judgement j = judge(key, c, kNoCause);
    EXPECT_EQ(j.verdict, Verdict::Right) << request_text(key, c) << ": " << j.detail;
  }
}

// Crank-Nicolson at large mesh ratios, where the high modes turn over
// nearly undamped each step and the doubles' rounding reaches the shown
// digits: the answer shows the exact steps' digits from the grid and ratio
// as typed, at two widths far apart.
TEST(NearlyDegenerateNumerical, CrankNicolsonAtLargeRatios) {
  const std::vector<std::tuple<std::vector<double>, double, int>> table = {
      {{0, 0.7071067812, 1, 0.7071067812, 0}, 42.3296, 999},
      {{0.676706, -0.0677148, 6744.79}, 29156700, 2},
      {{1, -2.5, 3.75, 0.001, -4, 0}, 9e7, 1000},
      {{0, 1e-9, 300, -1e-9, 0.5, 0, 7}, 0.88, 500},
  };
  for (const auto& [u, r, n] : table) {
    const Case c = settled_case([&u = u, r = r, n = n] {
      return to_own_digits(heat_case("crank_nicolson_steps", u, r, n));
    });
    const Judgement j = judge("crank_nicolson_steps", c, kNoCause);
    EXPECT_EQ(j.verdict, Verdict::Right) << request_text("crank_nicolson_steps", c) << ": " << j.detail;
  }
}

// Requests of the sweeps as they first met them, with the answers they get
// now: every digit shown right (the exact steps' from the inputs as typed,
// where the double steps' rounding reaches the twelfth digit), or the
// refusal that names its cause; the mesh ratio shown as 0.5 is stable.
TEST(NearlyDegenerateNumerical, RequestsTheSweepsMet) {
  expect_answers("euler_method", {
      {R"j({"f": "7.1", "t0": 0.0, "y0": -680.9805364191611, "h": 0.4795155226873214, "n": 200})j",
       R"j(SOLVED {"y_n":-0.0684942031647,"t_n":95.9031045375})j"},
  });
  expect_answers("improved_euler_method", {
      {R"j({"f": "28.50660616871987*(y - (-8.31))", "t0": 0.9, "y0": -8.31000000000086, "h": 0.00390625, "n": 308})j",
       R"j(SOLVED {"y_n":-640.977272684,"t_n":2.103125})j"},
  });
  expect_answers("midpoint_method", {
      {R"j({"f": "(-8.2)", "t0": 0.0, "y0": 2.978906249999988, "h": 0.001953125, "n": 186})j",
       R"j(SOLVED {"y_n":-1.2e-14,"t_n":0.36328125})j"},
  });
  expect_answers("runge_kutta_4", {
      {R"j({"f": "5.78", "t0": 0.0, "y0": -8.265644140827423, "h": 0.015053076198920823, "n": 95})j",
       R"j(SOLVED {"y_n":9.093e-16,"t_n":1.4300422389})j"},
  });
  expect_answers("runge_kutta_4_system", {
      {R"j({"f": "y", "g": "-0.0193460281*x", "t0": 0.0, "x0": 1.0, "y0": 0.0, "h": 0.5646690365419481, "n": 40})j",
       R"j(SOLVED {"x_n":-0.999999934851,"y_n":-1.38512648209e-7,"t_n":22.5867614617})j"},
  });
  expect_answers("euler_error_exponential", {
      {R"j({"k": -11.36662481620102, "y0": -7.7, "h": 0.08797686350817555, "n": 17})j",
       R"j(SOLVED {"y_euler":1.80830256989e-194,"y_exact":-3.18775204327e-7,"error":-3.18775204327e-7,"relative_error":1.0})j"},
  });
  expect_answers("backward_euler_method", {
      {R"j({"f": "0.17069086053298738*(y - 7.632)", "t0": 0.0, "y0": 7.631999999998607, "h": 1.0, "n": 106})j",
       R"j(SOLVED {"y_n":7.63142455046,"t_n":106.0})j"},
  });
  expect_answers("amplification_factor", {
      {R"j({"method": "euler", "lam": -2.936181084864767, "h": 0.3405784491601866})j",
       R"j(SOLVED {"R":-3.36716584575e-10,"abs_R":3.36716584575e-10,"stable":true,"z":-1.00000000034})j"},
  });
  expect_answers("heat_ftcs_steps", {
      {R"j({"u": [51.60291364647128, 51.60291364647128, 51.60291364647128, 51.602913646472125, 51.60291364647128, 51.60291364638942, 51.60291364647128, 51.60291364647128], "r": 0.5917385147710443, "n": 261})j",
       R"j(SOLVED {"u":[51.6029136465,146209561783000.0,-263460526712000.0,328529903194000.0,-328529903194000.0,263460526712000.0,-146209561783000.0,51.6029136465],"stable_ratio":false})j"},
  });
  // r = 0.50000000000000015864... exactly: unstable, and shown with the
  // digits that tell it from 1/2, rounded from its own.
  expect_answers("explicit_heat_stability", {
      {R"j({"alpha": 239.8, "dt": 1.5094829559596648e-10, "dx": 0.0002690628227158585})j",
       R"j(SOLVED {"r":0.5000000000000002,"stable":false,"dt_max":1.50948295596e-10})j"},
  });
}

}  // namespace nearly_degenerate_numerical_test
}  // namespace vq
