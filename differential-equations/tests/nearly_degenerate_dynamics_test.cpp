// The dynamical-systems capabilities at their nearly degenerate inputs: a
// Jacobian next to a repeated eigenvalue, to singular or to a center,
// nearly parallel nullclines, a parameter next to a bifurcation (the
// logistic map's r near 1, 2, 3 and 1 + sqrt 6, the Brusselator's Hopf
// value, the Lorenz threshold rho = 1 and sigma near beta + 1), an epidemic
// at its threshold R0 S0 = 1. Every answer is worked out again in multiple
// precision.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "answer_text.h"
#include "nearly_degenerate.h"

namespace vq {
namespace nearly_degenerate_dynamics_test {

using namespace neardeg;
using answertest::expect_answers;

// ---- Classification by trace and determinant ----

struct Verdict2 {
  std::string type, stability;
};

// The sign of x, with values below 1e-80 of the scale taken as 0: the
// reference's rounding of values that are exactly 0 in rationals.
int sign_of(const Mp& x, const Mp& scale) {
  if (abs(x) <= Mp(1e-80) * abs(scale)) return 0;
  return x.sign();
}

// The discriminant T^2 - 4D may be given in a form without cancellation.
Verdict2 classify(const Mp& T, const Mp& D, const Mp& scale, bool scalar, bool zero,
                  const std::optional<Mp>& discriminant = std::nullopt) {
  const int d = sign_of(D, scale * scale), t = sign_of(T, scale);
  const int disc = sign_of(discriminant ? *discriminant : T * T - Mp(4) * D, scale * scale);
  const std::string unstable = "unstable", asymptotic = "asymptotically stable", neutral = "stable (not asymptotically)";
  if (d < 0) return {"saddle", unstable};
  if (d == 0) {
    if (t < 0) return {"degenerate (line of equilibria)", neutral};
    if (t > 0) return {"degenerate (line of equilibria)", unstable};
    if (zero) return {"degenerate (every point an equilibrium)", neutral};
    return {"degenerate (shear)", unstable};
  }
  if (t == 0) return {"center", neutral};
  const std::string word = t < 0 ? "stable" : "unstable";
  const std::string stability = t < 0 ? asymptotic : unstable;
  if (disc > 0) return {word + " node", stability};
  if (disc < 0) return {word + " spiral", stability};
  if (scalar) return {word + " star (proper node)", stability};
  return {word + " degenerate node", stability};
}

// The verdict for the linearization of a nonlinear system: at a center or a
// degenerate type the terms it drops decide the stability.
Verdict2 nonlinear(Verdict2 v) {
  if (v.type == "center" || v.type.starts_with("degenerate")) v.stability = "linearization inconclusive";
  return v;
}

// A dyadic number m/2^k with a short exact decimal, so that a typed text,
// its double and its rational are one value.
double dyadic(Xorshift& rng, int bits) {
  const double m = static_cast<double>(rng.below(1 << bits) + 1) * sign(rng);
  return std::ldexp(m, -rng.below(bits));
}

// A Jacobian [[a, b], [c, d]] next to a degenerate one: a repeated
// eigenvalue, singular, or with trace 0.
struct Jacobian {
  double a, b, c, d;
};

Jacobian near_degenerate_jacobian(Xorshift& rng) {
  const double a = dyadic(rng, 6), d = dyadic(rng, 6), b = std::ldexp(1.0, rng.below(5) - 2) * sign(rng);
  // A small dyadic step: 2^-10 to 2^-40 of the entries, or none.
  const double step = chance(rng, 20) ? 0.0 : std::ldexp(sign(rng), -10 - rng.below(31));
  switch (rng.below(3)) {
    case 0:  // (a - d)^2 + 4 b c = 0: a repeated eigenvalue
      return {a, b, -(a - d) * (a - d) / (4 * b) + step, d};
    case 1:  // a d - b c = 0: singular
      return {a, b, a * d / b + step, d};
    default:  // a + d = 0 with a d - b c > 0: a center
      return {a, b, -(a * a) / b - std::fabs(b) / b + step, -a + step};
  }
}

std::string shifted(const std::string& v, double at) { return "(" + v + " - " + number_text(at) + ")"; }


// The linearization of x' = a x + b y, y' = c x + d y at the origin, the
// coefficients as typed texts, classified on their exact values.
Case linear_system_case(const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
  const Mp A = Mp::decimal(a), B = Mp::decimal(b), C = Mp::decimal(c), Dd = Mp::decimal(d);
  const Mp T = A + Dd, D = A * Dd - B * C;
  const bool scalar = B.is_zero() && C.is_zero() && A == Dd;
  const bool zero = A.is_zero() && B.is_zero() && C.is_zero() && Dd.is_zero();
  const Verdict2 v = nonlinear(classify(T, D, Mp(0), scalar, zero, (A - Dd) * (A - Dd) + Mp(4) * B * C));
  return answer_or_refusal(
      {str("f", a + "*x + " + b + "*y"), str("g", c + "*x + " + d + "*y"), num("x0", 0), num("y0", 0)},
      {text("type", v.type), text("stability", v.stability), number("jacobian[0][0]", A), number("jacobian[0][1]", B),
       number("jacobian[1][0]", C), number("jacobian[1][1]", Dd), number("trace", T), number("det", D)});
}

// The Lotka-Volterra equilibrium and its small oscillations.
Case lotka_volterra_case(double a, double b, double c, double d) {
  const Mp w = sqrt(typed(a) * typed(c));
  return answer_or_refusal({num("a", a), num("b", b), num("c", c), num("d", d)},
                           {number("x_eq", typed(c) / typed(d)), number("y_eq", typed(a) / typed(b)), number("omega", w),
                            number("period", Mp(2) * Mp::pi() / w)});
}

// The fixed points of the logistic map and their multipliers, from r as
// typed.
Case fixed_points_case(double r) {
  const Mp R = typed(r);
  std::vector<Mp> points{Mp(0)}, multipliers{R};
  std::vector<std::string> stability;
  if (R > Mp(1)) {
    points.push_back(Mp(1) - Mp(1) / R);
    multipliers.push_back(Mp(2) - R);
  }
  for (const Mp& m : multipliers)
    stability.push_back(abs(m) < Mp(1) ? "stable" : abs(m) > Mp(1) ? "unstable" : "neutral");
  return Case{{num("r", r)},
              {numbers("fixed_points", points), numbers("multipliers", multipliers), texts("stability", stability),
               number("count", Mp(static_cast<long>(points.size())))}};
}

// The Lyapunov exponent of the attracting fixed point or 2-cycle that an
// orbit from x0 in (0, 1) settles on, from r as typed.
Case lyapunov_case(double r, double x0, int64_t n) {
  const Mp R = typed(r);
  Case c{{num("r", r), num("x0", x0), integer("n", n)}, {}};
  if (R <= Mp(1)) {
    c.expected = {number("lyapunov", log(R)), text("attractor", "fixed point 0")};
  } else if (R <= Mp(3)) {
    c.expected = {number("lyapunov", log(abs(Mp(2) - R))), text("attractor", "fixed point")};
    c.unanswerable = (Mp(2) - R).is_zero();
  } else {
    c.expected = {number("lyapunov", log(abs(Mp(4) + Mp(2) * R - R * R)) / Mp(2)), text("attractor", "2-cycle")};
  }
  return c;
}

// The 2-cycle of the logistic map, its multiplier and its size against 1
// from r as typed.
Case two_cycle_case(double r) {
  const Mp R = typed(r);
  const Mp s = sqrt((R - Mp(3)) * (R + Mp(1)));
  const Mp m = Mp(4) + Mp(2) * R - R * R;
  const std::string stability = abs(m) < Mp(1) ? "stable" : abs(m) > Mp(1) ? "unstable" : "neutral";
  return Case{{num("r", r)},
              {number("p", (R + Mp(1) - s) / (Mp(2) * R)), number("q", (R + Mp(1) + s) / (Mp(2) * R)),
               number("multiplier", Mp(4) + Mp(2) * R - R * R), text("stability", stability)}};
}

// The final susceptible fraction and the attack rate: the root of ln(S/S0)
// = R0 (S - S0 - I0) below min(S0, 1/R0), by bisection in ln S over a
// bracket that may span hundreds of orders of magnitude, and the share x =
// (S0 - S)/S0 infected, the root of log1p(-x) + R0 S0 x + R0 I0 = 0, by
// bisection in x, which keeps the digits of a share far below 1.
std::pair<Mp, Mp> final_size(const Mp& R0, const Mp& s0, const Mp& i0) {
  // Each bisection stops once its bracket is within 2^-300 of its ends, a
  // few units of the last of the reference's 320 bits.
  const Mp tolerance = pow(Mp(2), -300L);
  Mp lo = log(s0) - R0 * (s0 + i0), hi = -log(R0);
  if (log(s0) < hi) hi = log(s0);
  while (hi - lo > tolerance * max(abs(lo), abs(hi))) {
    const Mp mid = (lo + hi) / Mp(2);
    if ((mid - log(s0)) - R0 * (exp(mid) - s0 - i0) < Mp(0))
      lo = mid;
    else
      hi = mid;
  }
  // The share's gap is R0 I0 > 0 at 0 and falls through its root: halved
  // by geometric means while the bracket spans a factor of four, from far
  // below R0 I0, then by arithmetic ones.
  const auto gap = [&](const Mp& x) { return log1p(-x) + R0 * s0 * x + R0 * i0; };
  Mp x_lo = (R0 * i0 < Mp(1) ? R0 * i0 : Mp(1)) * Mp(1e-10), x_hi(1);
  while (x_hi - x_lo > tolerance * x_hi) {
    const Mp mid = x_hi > Mp(4) * x_lo ? sqrt(x_lo * x_hi) : (x_lo + x_hi) / Mp(2);
    if (gap(mid) < Mp(0))
      x_hi = mid;
    else
      x_lo = mid;
  }
  return {exp((lo + hi) / Mp(2)), s0 * (x_lo + x_hi) / Mp(2)};
}

// The epidemic's answer, from the inputs as typed: the peak's two forms
// are chosen on R0 S0 against 1.
Case sir_case(double beta, double gamma, double S0, double I0) {
  const JsonObject in{num("beta", beta), num("gamma", gamma), num("S0", S0), num("I0", I0)};
  const Mp R0 = typed(beta) / typed(gamma), s0 = typed(S0), i0 = typed(I0);
  if (!representable(R0)) return Case{in, {}, true};
  if (s0 + i0 > Mp(1)) return refused(in, "needs beta, gamma > 0 and fractions S0, I0 > 0 with S0 + I0 <= 1");
  const Mp I_max = Mp(1) < R0 * s0 ? s0 + i0 - (Mp(1) + log(R0 * s0)) / R0 : i0;
  const auto [S_inf, attack_rate] = final_size(R0, s0, i0);
  return answer_or_refusal(in, {number("R0", R0), number("I_max", I_max, S0 + I0), number("S_inf", S_inf),
                                number("attack_rate", attack_rate, S0)});
}

const std::vector<Generator>& generators() {
  static const std::vector<Generator> table = {
      {"nonlinear_equilibrium_type", "a Jacobian next to a repeated eigenvalue, singular or a center",
       [](Xorshift& rng) {
         const Jacobian J = near_degenerate_jacobian(rng);
         const double x0 = dyadic(rng, 5), y0 = dyadic(rng, 5);
         const std::string X = shifted("x", x0), Y = shifted("y", y0);
         // Linear parts with J, nonlinear parts that vanish to second order.
         const std::string f = number_text(J.a) + "*" + X + " + " + number_text(J.b) + "*" + Y + " + " + X + "^2";
         const std::string g = number_text(J.c) + "*" + X + " + " + number_text(J.d) + "*" + Y + " - " + X + "*" + Y;
         const Mp T = typed(J.a) + typed(J.d), D = typed(J.a) * typed(J.d) - typed(J.b) * typed(J.c);
         const bool scalar = J.b == 0 && J.c == 0 && J.a == J.d;
         const bool zero = J.a == 0 && J.b == 0 && J.c == 0 && J.d == 0;
         const Verdict2 v =
             nonlinear(classify(T, D, Mp(std::fabs(J.a) + std::fabs(J.b) + std::fabs(J.c) + std::fabs(J.d)), scalar, zero));
         return Case{{str("f", f), str("g", g), num("x0", x0), num("y0", y0)},
                     {text("type", v.type), text("stability", v.stability), number("trace", T, 1.0),
                      number("det", D, 1.0)}};
       }},
      {"competing_species_equilibrium", "nearly parallel nullclines",
       [](Xorshift& rng) {
         // The coexistence point (x*, y*) on nullclines a relative gap from
         // parallel.
         const double b11 = size(rng), b12 = size(rng), b22 = size(rng);
         const double b21 = near(rng, b11 * b22 / b12);
         const double xs = size(rng), ys = size(rng);
         const double a1 = b11 * xs + b12 * ys, a2 = b21 * xs + b22 * ys;
         const Mp det = typed(b11) * typed(b22) - typed(b12) * typed(b21);
         Case c{{num("a1", a1), num("b11", b11), num("b12", b12), num("a2", a2), num("b21", b21), num("b22", b22)}, {}};
         if (det.is_zero()) {
           c.unanswerable = true;
           return c;
         }
         const Mp x = (typed(a1) * typed(b22) - typed(b12) * typed(a2)) / det, y = (typed(b11) * typed(a2) - typed(b21) * typed(a1)) / det;
         if (x.sign() <= 0 || y.sign() <= 0 || !representable_all({x, y})) {
           c.unanswerable = true;
           return c;
         }
         const Mp T = -typed(b11) * x - typed(b22) * y, D = det * x * y, gap = typed(b11) * x - typed(b22) * y;
         const Verdict2 v = nonlinear(
             classify(T, D, abs(T) + abs(x) + abs(y), false, false, gap * gap + Mp(4) * typed(b12) * typed(b21) * x * y));
         c.expected = {number("x_eq", x), number("y_eq", y), text("type", v.type), text("stability", v.stability)};
         return c;
       }},
      {"brusselator_hopf", "b next to the Hopf value 1 + a^2",
       [](Xorshift& rng) {
         const double a = chance(rng, 30) ? dyadic(rng, 4) * sign(rng) : size(rng);
         const double aa = std::fabs(a);
         const Mp hopf = Mp(1) + Mp(aa) * Mp(aa);
         const double b = chance(rng, 15) ? nearest(hopf) : nearest(hopf * (Mp(1) + Mp(sign(rng) * gap(rng))));
         const Mp A = typed(aa), B = typed(b);
         const Verdict2 v = nonlinear(classify(B - Mp(1) - A * A, A * A, B, false, false));
         return Case{{num("a", aa), num("b", b)},
                     {number("x_eq", A), number("y_eq", B / A), number("b_critical", hopf), text("type", v.type),
                      text("stability", v.stability)}};
       }},
      {"lotka_volterra_equilibrium", "rates of very different sizes",
       [](Xorshift& rng) {
         const double a = log_uniform(rng, 1e-8, 1e8), b = log_uniform(rng, 1e-8, 1e8), c = log_uniform(rng, 1e-8, 1e8);
         return lotka_volterra_case(a, b, c, log_uniform(rng, 1e-8, 1e8));
       }},
      {"logistic_map_fixed_points", "r next to 1, 2 or 3",
       [](Xorshift& rng) {
         const double at = 1 + rng.below(3);
         return fixed_points_case(chance(rng, 10) ? at : near(rng, at));
       }},
      {"logistic_map_two_cycle", "r next to 3, 1 + sqrt 5, 1 + sqrt 6 or 4",
       [](Xorshift& rng) {
         const Mp points[] = {Mp(3), Mp(1) + sqrt(Mp(5)), Mp(1) + sqrt(Mp(6)), Mp(4)};
         const Mp at = points[rng.below(4)];
         double r = nearest(at * (Mp(1) + Mp(sign(rng) * gap(rng))));
         if (r <= 3) r = std::nextafter(3.0, 4.0) + (chance(rng, 50) ? 0 : gap(rng));
         if (r > 4) r = 4;
         return two_cycle_case(r);
       }},
      {"logistic_map_lyapunov", "r next to a bifurcation or a superstable orbit",
       [](Xorshift& rng) {
         const Mp points[] = {Mp(1), Mp(2), Mp(3), Mp(1) + sqrt(Mp(5)), Mp(1) + sqrt(Mp(6))};
         const Mp at = points[rng.below(5)];
         const double g = log_uniform(rng, 1e-9, 1e-2);
         double r = nearest(at * (Mp(1) + Mp(sign(rng) * g)));
         r = std::min(r, 3.44);
         const double x0 = 0.05 + 0.9 * uniform(rng);
         return lyapunov_case(r, x0, 2 * (1 + rng.below(chance(rng, 50) ? 50 : 5000)));
       }},
      {"lorenz_equilibria", "rho next to 1",
       [](Xorshift& rng) {
         const double sigma = size(rng), beta = size(rng);
         const double rho = chance(rng, 10) ? 1.0 : near(rng, 1.0);
         const Mp R = typed(rho);
         Case c{{num("sigma", sigma), num("rho", rho), num("beta", beta)}, {}};
         const std::string origin = R < Mp(1) ? "asymptotically stable" : R > Mp(1) ? "unstable" : "marginal (rho = 1)";
         c.expected = {text("origin_stability", origin), number("count", Mp(R > Mp(1) ? 3 : 1))};
         if (R > Mp(1)) {
           c.expected.push_back(number("x_c", sqrt(typed(beta) * (R - Mp(1)))));
           c.expected.push_back(number("z_c", R - Mp(1)));
         } else {
           c.expected.push_back(absent("x_c"));
           c.expected.push_back(absent("z_c"));
         }
         return c;
       }},
      {"lorenz_hopf_threshold", "sigma next to beta + 1",
       [](Xorshift& rng) {
         const double beta = chance(rng, 50) ? size(rng) : log_uniform(rng, 1e-12, 1e-3);
         const double sigma = nearest((Mp(beta) + Mp(1)) * (Mp(1) + Mp(gap(rng))));
         const Mp S = typed(sigma), B = typed(beta);
         Case c{{num("sigma", sigma), num("beta", beta)}, {}};
         // The condition and the gap sigma - beta - 1 as typed.
         const Mp excess = typed(sigma) - typed(beta) - Mp(1);
         if (excess <= Mp(0)) {
           c.unanswerable = true;
           return c;
         }
         c.expected = {number("rho_H", S * (S + B + Mp(3)) / excess)};
         return c;
       }},
      {"sir_epidemic", "R0 S0 next to the threshold 1, with few infected",
       [](Xorshift& rng) {
         const double gamma = size(rng) / 10, S0 = 0.1 + 0.89 * uniform(rng);
         const double I0 = std::min(log_uniform(rng, 1e-12, 1e-3), 1 - S0);
         const double beta = nearest(Mp(gamma) / Mp(S0) * (Mp(1) + Mp(sign(rng) * gap(rng))));
         return sir_case(beta, gamma, S0, I0);
       }},
  };
  return table;
}

// ---- Inputs of every size ----
// Each capability with subnormal, tiny, ordinary, huge and largest inputs in
// every position its domain allows (any_size), each answer against its
// formula at 320 bits.

// A coefficient typed to six digits: of any size, or sometimes 0.
std::string any_coefficient(Xorshift& rng) { return chance(rng, 15) ? "0" : typed_text(any_signed(rng), 6); }

const std::vector<Generator>& any_size_generators() {
  const char* name = "inputs of every size, subnormal to the largest double";
  static const std::vector<Generator> table = {
      {"nonlinear_equilibrium_type", name,
       [](Xorshift& rng) {
         const std::string a = any_coefficient(rng), b = any_coefficient(rng), c = any_coefficient(rng);
         return linear_system_case(a, b, c, any_coefficient(rng));
       }},
      {"competing_species_equilibrium", name,
       [](Xorshift& rng) {
         const double b11 = any_size(rng), b12 = any_size(rng), b21 = any_size(rng), b22 = any_size(rng);
         // A coexistence point whose growth rates the doubles hold.
         double xs = any_size(rng), ys = any_size(rng);
         double a1 = nearest(Mp(b11) * Mp(xs) + Mp(b12) * Mp(ys)), a2 = nearest(Mp(b21) * Mp(xs) + Mp(b22) * Mp(ys));
         if (!std::isfinite(a1) || !std::isfinite(a2)) {
           xs = ys = 1e-300;
           a1 = nearest(Mp(b11) * Mp(xs) + Mp(b12) * Mp(ys));
           a2 = nearest(Mp(b21) * Mp(xs) + Mp(b22) * Mp(ys));
         }
         const JsonObject in{num("a1", a1), num("b11", b11), num("b12", b12),
                             num("a2", a2), num("b21", b21), num("b22", b22)};
         const Mp det = typed(b11) * typed(b22) - typed(b12) * typed(b21);
         if (det.is_zero()) return refused(in, "the nullclines are parallel: no isolated coexistence equilibrium");
         const Mp x = (typed(a1) * typed(b22) - typed(b12) * typed(a2)) / det, y = (typed(b11) * typed(a2) - typed(b21) * typed(a1)) / det;
         if (x.sign() <= 0 || y.sign() <= 0)
           return refused(in, "there is no coexistence equilibrium with both populations positive");
         // T^2 - 4D = (b11 x - b22 y)^2 + 4 b12 b21 x y.
         const Mp gap = typed(b11) * x - typed(b22) * y;
         const Verdict2 v = nonlinear(classify(-typed(b11) * x - typed(b22) * y, det * x * y, Mp(0), false, false,
                                               gap * gap + Mp(4) * typed(b12) * typed(b21) * x * y));
         return answer_or_refusal(
             in, {number("x_eq", x), number("y_eq", y), text("type", v.type), text("stability", v.stability)});
       }},
      {"brusselator_hopf", name,
       [](Xorshift& rng) {
         const double a = any_size(rng), b = chance(rng, 20) ? nearest(Mp(1) + Mp(a) * Mp(a)) : any_size(rng);
         const Mp A = typed(a), B = typed(b);
         const Verdict2 v = nonlinear(classify(B - Mp(1) - A * A, A * A, Mp(0), false, false));
         return answer_or_refusal({num("a", a), num("b", b)},
                                  {number("x_eq", A), number("y_eq", B / A), number("b_critical", Mp(1) + A * A),
                                   text("type", v.type), text("stability", v.stability)});
       }},
      {"lotka_volterra_equilibrium", name,
       [](Xorshift& rng) {
         const double a = any_size(rng), b = any_size(rng), c = any_size(rng);
         return lotka_volterra_case(a, b, c, any_size(rng));
       }},
      {"logistic_map_fixed_points", name,
       [](Xorshift& rng) {
         const double r = any_size(rng);
         return fixed_points_case(r > 4 ? between(rng, 0, 4) : r);
       }},
      {"logistic_map_lyapunov",
       name,
       [](Xorshift& rng) {
         double r = chance(rng, 30) ? any_size(rng) : between(rng, 0.05, 3.44);
         if (r > 3.44) r = between(rng, 0.05, 3.44);
         double x0 = any_size(rng);
         if (x0 >= 1) x0 = chance(rng, 50) ? uniform(rng) : nearest(Mp(1) - Mp(any_size(rng)));
         if (!(0 < x0 && x0 < 1)) x0 = 0.5;
         return lyapunov_case(r, x0, 2 * (1 + rng.below(chance(rng, 50) ? 50 : 5000)));
       },
       {"the orbit does not settle on a fixed point or a 2-cycle*"}},
      {"lorenz_equilibria", name,
       [](Xorshift& rng) {
         const double sigma = any_size(rng), beta = any_size(rng);
         const double rho = chance(rng, 20) ? near(rng, 1.0) : any_size(rng);
         const Mp R = typed(rho);
         const std::string origin = R < Mp(1) ? "asymptotically stable" : R > Mp(1) ? "unstable" : "marginal (rho = 1)";
         std::vector<Expected> e{text("origin_stability", origin), number("count", Mp(R > Mp(1) ? 3 : 1))};
         if (R > Mp(1)) {
           e.push_back(number("x_c", sqrt(typed(beta) * (R - Mp(1)))));
           e.push_back(number("z_c", R - Mp(1)));
         } else {
           e.push_back(absent("x_c"));
           e.push_back(absent("z_c"));
         }
         return answer_or_refusal({num("sigma", sigma), num("rho", rho), num("beta", beta)}, e);
       }},
      {"lorenz_hopf_threshold", name,
       [](Xorshift& rng) {
         const double beta = any_size(rng);
         double sigma = chance(rng, 70) ? any_size(rng) : nearest(Mp(beta) + Mp(1) + Mp(any_size(rng)));
         if (!std::isfinite(sigma)) sigma = any_size(rng);
         const JsonObject in{num("sigma", sigma), num("beta", beta)};
         const Mp excess = typed(sigma) - typed(beta) - Mp(1);
         if (excess.sign() <= 0) return refused(in, "needs sigma > beta + 1*");
         return answer_or_refusal(in, {number("rho_H", typed(sigma) * (typed(sigma) + typed(beta) + Mp(3)) / excess)});
       }},
      {"sir_epidemic", name,
       [](Xorshift& rng) {
         const double beta = any_size(rng), gamma = any_size(rng);
         double S0 = any_size(rng);
         if (S0 >= 1) S0 = between(rng, 0.01, 0.99);
         double I0 = any_size(rng);
         if (I0 > 1 - S0) I0 = (1 - S0) * uniform(rng);
         if (!(I0 > 0 && S0 + I0 <= 1)) I0 = (1 - S0) / 2;
         return sir_case(beta, gamma, S0, I0);
       }},
  };
  return table;
}

TEST(NearlyDegenerateDynamics, InputsOfEverySizeAreRightOrRefusedWithTheirCause) {
  expect_every_answer_right(any_size_generators(), 0x5eed0d1ca);
}

// Requests met with values typed on a boundary, of every size, and whose
// category the doubles had decided wrongly, each against its reference:
// right to the last digit, or refused as due.
TEST(NearlyDegenerateDynamics, RequestsOnBoundariesOfEverySizeAndCategories) {
  expect_requests_right({
      // Triangular Jacobians with nearly equal diagonals: real eigenvalues,
      // a node, which the rounded trace and determinant had made a spiral.
      {"nonlinear_equilibrium_type", linear_system_case("1.000000001", "1e-20", "0", "1.000000002"), "triangular"},
      {"nonlinear_equilibrium_type", linear_system_case("0.3000000001", "0.001", "0", "0.3"), "triangular"},
      {"nonlinear_equilibrium_type", linear_system_case("-1.000000003", "1e-20", "0", "-1.000000002"), "triangular"},
      // A repeated eigenvalue whose rounded trace and determinant part it,
      // or make it complex: a star or a degenerate node, never a spiral or
      // a node.
      {"nonlinear_equilibrium_type", settled_case([] { return linear_system_case("0.113", "0", "0", "0.113"); }),
       "a diagonal Jacobian"},
      {"nonlinear_equilibrium_type", settled_case([] { return linear_system_case("-0.41", "1", "0", "-0.41"); }),
       "an upper triangular Jacobian"},
      {"nonlinear_equilibrium_type", settled_case([] { return linear_system_case("0.113", "0", "1", "0.113"); }),
       "a lower triangular Jacobian"},
      {"nonlinear_equilibrium_type", settled_case([] { return linear_system_case("-0.1", "1", "0", "-0.1"); }),
       "an upper triangular Jacobian"},
      // A determinant below the doubles keeps its sign: a saddle, not a line
      // of equilibria; a star, not one.
      {"nonlinear_equilibrium_type", linear_system_case("0", "-2.22507e-308", "-3.25992e-302", "-1e-300"),
       "a determinant below the doubles"},
      {"nonlinear_equilibrium_type", linear_system_case("1e-300", "0", "0", "1e-300"), "a star below the doubles"},
      // a c below the doubles: omega divided by 0 (an engine defect), or
      // among the subnormals with few digits.
      {"lotka_volterra_equilibrium", lotka_volterra_case(5e-324, 0.30637446283217573, 1e-150, 1e-30),
       "a c below the doubles"},
      {"lotka_volterra_equilibrium",
       lotka_volterra_case(5e-324, 2.87594230773e-312, 22.22699880671631, 1.1758695131159689),
       "a c among the subnormals"},
      // An orbit from next to the repelling 0 leaves it for the attractor.
      {"logistic_map_lyapunov", lyapunov_case(1.6829942132539966, 1e-300, 2), "an orbit next to the repelling 0"},
      {"logistic_map_lyapunov", lyapunov_case(1.2, 5e-324, 2), "a subnormal start that r x rounds back to itself"},
      {"logistic_map_lyapunov", lyapunov_case(3.2, 1e-300, 100), "a 2-cycle from next to 0"},
      // Either side of 1 + sqrt 6 the multiplier's twelve digits are -1.0,
      // and its size lies on its own side of 1, which the digits shown tell:
      // r = 3.4494897427831783 is past the bifurcation (its double's
      // multiplier is -1.0 exactly, which had read as neutral),
      // 3.449489742783178 short of it.
      {"logistic_map_two_cycle", two_cycle_case(3.4494897427831783), "the multiplier -1.0 as shown, past 1 + sqrt 6"},
      {"logistic_map_two_cycle", two_cycle_case(3.449489742783178), "the double nearest 1 + sqrt 6"},
  });
  expect_answers("logistic_map_two_cycle", {
      {R"j({"r": 3.4494897427831783})j",
       R"j(SOLVED {"p":0.439960169002,"q":0.849937779555,"multiplier":-1.000000000000001,"stability":"unstable"})j"},
      {R"j({"r": 3.449489742783178})j",
       R"j(SOLVED {"p":0.439960169002,"q":0.849937779555,"multiplier":-0.9999999999999995,"stability":"stable"})j"},
  });
  expect_answers("logistic_map_lyapunov", {
      {R"j({"r": 1.6829942132539966, "x0": 1e-300, "n": 2})j",
       R"j(SOLVED {"lyapunov":-1.14883525055,"attractor":"fixed point"})j"},
  });
}

TEST(NearlyDegenerateDynamics, EveryAnswerIsRightOrRefused) { expect_every_answer_right(generators(), 0xd1ca05); }

// Requests of the sweeps as they first met them, with the answers they get
// now: every digit shown right, or the refusal that names its cause.
TEST(NearlyDegenerateDynamics, RequestsTheSweepsMet) {
  expect_answers("logistic_map_fixed_points", {
      {R"j({"r": 1.0000000001077947})j",
       R"j(SOLVED {"fixed_points":[0.0,1.07794699988e-10],"multipliers":[1.00000000011,0.999999999892],"stability":["unstable","stable"],"count":2})j"},
  });
  expect_answers("logistic_map_two_cycle", {
      {R"j({"r": 3.2360679775339505})j",
       R"j(SOLVED {"p":0.499999999988,"q":0.809016994383,"multiplier":-1.52771757991e-10,"stability":"stable"})j"},
  });
  expect_answers("logistic_map_lyapunov", {
      {R"j({"r": 3.236066639913379, "x0": 0.5412168212648022, "n": 34})j",
       R"j(SOLVED {"lyapunov":-6.01338895823,"attractor":"2-cycle"})j"},
      {R"j({"r": 2, "x0": 0.3, "n": 1000})j",
       R"j(INVALID_INPUT the orbit is superstable (f'(x) = 0): the exponent is minus infinity)j"},
  });
  expect_answers("lorenz_hopf_threshold", {
      {R"j({"sigma": 1.0000000122206776, "beta": 1.222055804353753e-08})j",
       R"j(SOLVED {"rho_H":33456995888700.0})j"},
  });
  expect_answers("sir_epidemic", {
      {R"j({"beta": 0.0014105312767740874, "gamma": 0.0001411, "S0": 0.1, "I0": 1.2442540410494084e-11})j",
       R"j(SOLVED {"R0":9.99667807778,"I_max":1.24425404105e-11,"S_inf":0.0999999625777,"attack_rate":3.74223238863e-8})j"},
  });
}

}  // namespace nearly_degenerate_dynamics_test
}  // namespace vq
