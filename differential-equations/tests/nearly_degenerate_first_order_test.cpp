// The first-order closed forms at nearly degenerate inputs: nearly equal
// values, a state next to its equilibrium, a time next to a blow-up or an
// emptying, a rate next to zero and a harvest next to the maximum yield, each
// answer checked against its formula at 320 bits (nearly_degenerate.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "answer_text.h"
#include "nearly_degenerate.h"

namespace vq {
namespace nearly_degenerate_first_order_test {

using namespace neardeg;
using answertest::expect_answers;

// y' + a y = b: y0 next to the steady value b/a, a t next to 0, or y(t) next
// to 0.
Case linear_first_order(Xorshift& rng) {
  const double a = sign(rng) * (chance(rng, 30) ? magnitude(rng, -12, -4) : magnitude(rng, -2, 1));
  const double b = sign(rng) * magnitude(rng);
  const double t = magnitude(rng, -2, 1.3);
  const Mp s = Mp(b) / Mp(a);
  double y0 = sign(rng) * magnitude(rng);
  const int mode = rng.below(3);
  if (mode == 0) y0 = next_to(rng, s.to_double());
  if (mode == 1) y0 = next_to(rng, (-s * expm1(Mp(a) * Mp(t))).to_double());
  const Mp h = (Mp(y0) - s) * exp(-Mp(a) * Mp(t));
  const Mp y = s + h;
  const double terms = (abs(s) + abs(h)).to_double();
  return {{num("a", a), num("b", b), num("y0", y0), num("t", t)}, {number("y", y, terms), number("y_steady", s)}};
}

// y' + a y = b e^(c t): c next to -a (near resonance), or y(t) next to 0.
Case exponential_forcing(Xorshift& rng) {
  const double a = sign(rng) * magnitude(rng, -2, 0.5);
  const double c = chance(rng, 80) ? next_to(rng, -a, 4, 15.5) : sign(rng) * magnitude(rng, -2, 0.5);
  const double b = sign(rng) * magnitude(rng);
  const double t = magnitude(rng, -2, 1);
  const Mp E = exp(-Mp(a) * Mp(t));
  Mp p;
  double y0 = sign(rng) * magnitude(rng);
  if (a + c == 0) {
    p = Mp(b) * Mp(t) * E;
  } else {
    p = Mp(b) / (Mp(a) + Mp(c)) * (exp(Mp(c) * Mp(t)) - E);
  }
  if (chance(rng, 30)) y0 = next_to(rng, (-p / E).to_double());
  const Mp y = p + Mp(y0) * E;
  // The terms the answer is the sum of: k e^(ct) and (y0 - k) e^(-at).
  double terms = 0;
  if (a + c != 0) {
    const Mp k = Mp(b) / (Mp(a) + Mp(c));
    terms = (abs(k * exp(Mp(c) * Mp(t))) + abs((Mp(y0) - k) * E)).to_double();
  }
  return {{num("a", a), num("b", b), num("c", c), num("y0", y0), num("t", t)}, {number("y", y, terms)}};
}

// A0 next to the limit c_in V, or r t / V next to 0.
Case mixing_tank(Xorshift& rng) {
  const double V = magnitude(rng, -1, 4), r = magnitude(rng, -3, 2), c_in = magnitude(rng, -3, 2);
  const double t = chance(rng, 30) ? magnitude(rng, -9, -4) : magnitude(rng, -1, 2);
  const Mp L = Mp(c_in) * Mp(V);
  const double A0 = chance(rng, 70) ? next_to(rng, L.to_double()) : magnitude(rng);
  const Mp A = L + (Mp(A0) - L) * exp(-Mp(r) * Mp(t) / Mp(V));
  return {{num("V", V), num("r", r), num("c_in", c_in), num("A0", A0), num("t", t)},
          {number("A", A), number("A_limit", L), number("concentration", A / Mp(V))}};
}

// T0, Ta and T1 with T1 next to T0 or to Ta, or T0 next to Ta.
struct Temperatures {
  double T0, Ta, T1;
};
Temperatures temperatures(Xorshift& rng) {
  const double Ta = sign(rng) * magnitude(rng, -1, 3);
  const double T0 = chance(rng, 30) ? next_to(rng, Ta, 6, 12) : Ta + sign(rng) * magnitude(rng, -1, 3);
  for (int tries = 0; tries < 20; ++tries) {
    const double f = chance(rng, 50) ? std::pow(10.0, -between(rng, 3, 15)) : 1 - std::pow(10.0, -between(rng, 3, 15));
    const double T1 = Ta + (T0 - Ta) * f;
    if (std::min(T0, Ta) < T1 && T1 < std::max(T0, Ta)) return {T0, Ta, T1};
  }
  return {T0, Ta, Ta + (T0 - Ta) / 2};
}

Case newton_cooling_time(Xorshift& rng) {
  const Temperatures T = temperatures(rng);
  const double k = magnitude(rng, -3, 1);
  const Mp t = log((Mp(T.T0) - Mp(T.Ta)) / (Mp(T.T1) - Mp(T.Ta))) / Mp(k);
  return {{num("T0", T.T0), num("Ta", T.Ta), num("k", k), num("T1", T.T1)}, {number("t", t)}};
}

Case newton_cooling_constant(Xorshift& rng) {
  const Temperatures T = temperatures(rng);
  const double t1 = magnitude(rng, -2, 2);
  const Mp k = log((Mp(T.T0) - Mp(T.Ta)) / (Mp(T.T1) - Mp(T.Ta))) / Mp(t1);
  return {{num("T0", T.T0), num("Ta", T.Ta), num("T1", T.T1), num("t1", t1)}, {number("k", k)}};
}

// T(t) next to 0, or T0 next to Ta.
Case newton_cooling_temperature(Xorshift& rng) {
  const double k = magnitude(rng, -3, 0), t = magnitude(rng, -2, 1.5);
  const double T0 = sign(rng) * magnitude(rng, -1, 3);
  const Mp E = exp(-Mp(k) * Mp(t));
  double Ta = chance(rng, 50) ? next_to(rng, (-Mp(T0) * E / (Mp(1) - E)).to_double()) : next_to(rng, T0);
  const Mp T = Mp(Ta) + (Mp(T0) - Mp(Ta)) * E;
  return {{num("T0", T0), num("Ta", Ta), num("k", k), num("t", t)}, {number("T", T)}};
}

// p next to 1.
Case radiometric_age(Xorshift& rng) {
  const double T = magnitude(rng, -1, 9);
  const double p = 1 - std::pow(10.0, -between(rng, 1, 15.5));
  const Mp t = -Mp(T) * log(Mp(p)) / log(Mp(2));
  return {{num("T", T), num("p", p)}, {number("t", t)}};
}

// P0 next to K, or t just after the pole of a solution from above K.
Case logistic_value(Xorshift& rng) {
  const double K = magnitude(rng, -1, 6), r = magnitude(rng, -2, 0.5);
  double P0 = next_to(rng, K, 3, 15.5);
  double t = sign(rng) * magnitude(rng, -2, 1.5);
  if (chance(rng, 40)) {
    // The denominator P0 + (K - P0) e^(-r t) vanishes at t* < 0 for P0 > K.
    P0 = K * (1 + magnitude(rng, -6, 0));
    const double t_star = (-log(Mp(P0) / (Mp(P0) - Mp(K))) / Mp(r)).to_double();
    t = next_to(rng, t_star, 4, 15);
  }
  const Mp q = Mp(P0) + (Mp(K) - Mp(P0)) * exp(-Mp(r) * Mp(t));
  return {{num("P0", P0), num("r", r), num("K", K), num("t", t)}, {number("P", Mp(K) * Mp(P0) / q)}};
}

// P0 just below K/2.
Case logistic_inflection(Xorshift& rng) {
  const double K = magnitude(rng, -1, 6), r = magnitude(rng, -2, 1);
  double P0 = K / 2 * (1 - std::pow(10.0, -between(rng, 1, 15.5)));
  if (!(P0 < K / 2)) P0 = std::nextafter(K / 2, 0.0);
  const Mp t = log((Mp(K) - Mp(P0)) / Mp(P0)) / Mp(r);
  return {{num("P0", P0), num("r", r), num("K", K)},
          {number("t_inflection", t), number("P_inflection", Mp(K) / 2), number("max_rate", Mp(r) * Mp(K) / 4)}};
}

// H just below the maximum sustainable yield r K / 4: two nearly equal roots.
Case logistic_harvesting(Xorshift& rng) {
  const double r = magnitude(rng, -2, 1), K = magnitude(rng, -1, 6);
  const Mp Hc = Mp(r) * Mp(K) / 4;
  double H = Hc.to_double() * (1 - std::pow(10.0, -between(rng, 2, 15.5)));
  const Mp u = Mp(1) - Mp(4) * Mp(H) / (Mp(r) * Mp(K));
  if (u < Mp(0)) return refused({num("r", r), num("K", K), num("H", H)}, "no equilibrium: the harvest exceeds*");
  const Mp s = sqrt(u);
  const Mp m = Mp(K) / 2;
  return {{num("r", r), num("K", K), num("H", H)},
          {number("y_high", m * (Mp(1) + s)), number("y_low", m * (Mp(1) - s)), number("H_critical", Hc)}};
}

// a t^(n+1) next to 0.
Case separable_power(Xorshift& rng) {
  const double a = sign(rng) * magnitude(rng, -10, 0), n = between(rng, 0, 3), t = magnitude(rng, -2, 1);
  const double y0 = sign(rng) * magnitude(rng);
  const Mp e = Mp(a) * pow(Mp(t), Mp(n) + 1) / (Mp(n) + 1);
  return {{num("a", a), num("n", n), num("y0", y0), num("t", t)}, {number("y", Mp(y0) * exp(e))}};
}

// t just before the blow-up time 1/(k y0).
Case quadratic_ode_blowup(Xorshift& rng) {
  const double k = sign(rng) * magnitude(rng, -2, 1), y0 = sign(rng) * magnitude(rng, -2, 2);
  const Mp T = Mp(1) / (Mp(k) * Mp(y0));
  const double t = T < Mp(0) ? magnitude(rng, -2, 1) : T.to_double() * (1 - std::pow(10.0, -between(rng, 2, 15.5)));
  const Mp D = Mp(1) - Mp(k) * Mp(y0) * Mp(t);
  if (D <= Mp(0)) return refused({num("k", k), num("y0", y0), num("t", t)}, "the solution blows up at t = *");
  Case c{{num("k", k), num("y0", y0), num("t", t)}, {number("y", Mp(y0) / D)}};
  if (Mp(0) < T) c.expected.push_back(number("blowup_time", T));
  return c;
}

// v0 next to the terminal speed.
Case quadratic_drag_velocity(Xorshift& rng) {
  const double m = magnitude(rng, -1, 2), c = magnitude(rng, -2, 1), g = magnitude(rng, 0, 1.2);
  const Mp vt = sqrt(Mp(m) * Mp(g) / Mp(c));
  const double v0 = next_to(rng, vt.to_double(), 3, 15.5);
  const double t = magnitude(rng, -3, 0.5);
  const Mp x = Mp(g) * Mp(t) / vt;
  Mp v = vt;
  if (Mp(v0) < vt) v = vt * tanh(x + atanh(Mp(v0) / vt));
  if (vt < Mp(v0)) v = vt / tanh(x + atanh(vt / Mp(v0)));
  return {{num("m", m), num("c", c), num("g", g), num("v0", v0), num("t", t)}, {number("v", v), number("v_terminal", vt)}};
}

// t just before the tank is empty.
Case torricelli_draining(Xorshift& rng) {
  const double h0 = magnitude(rng, -2, 2), k = magnitude(rng, -2, 0.5);
  const Mp t_empty = Mp(2) * sqrt(Mp(h0)) / Mp(k);
  const double t = t_empty.to_double() * (1 - std::pow(10.0, -between(rng, 1, 15.5)));
  const Mp root = sqrt(Mp(h0)) - Mp(k) * Mp(t) / 2;
  const Mp h = Mp(0) < root ? root * root : Mp(0);
  return {{num("h0", h0), num("k", k), num("t", t)}, {number("h", h), number("t_empty", t_empty)}};
}

// f = y - c t with y next to c t, c typed in the text.
Case slope_field(Xorshift& rng) {
  const std::string c = typed_text(sign(rng) * magnitude(rng, -2, 2), 4);
  const double t = sign(rng) * magnitude(rng, -1, 2);
  const Mp ct = Mp::decimal(c) * Mp(t);
  const double y = next_to(rng, ct.to_double(), 3, 15.5);
  const Mp slope = Mp(y) - ct;
  return {{str("f", "y - (" + c + ")*t"), num("t", t), num("y", y)}, {number("slope", slope)}};
}

// k t next to 0.
Case exponential_growth_value(Xorshift& rng) {
  const double y0 = sign(rng) * magnitude(rng), k = sign(rng) * magnitude(rng, -12, 0), t = magnitude(rng, -2, 2);
  return {{num("y0", y0), num("k", k), num("t", t)}, {number("y", Mp(y0) * exp(Mp(k) * Mp(t)))}};
}

// y1 next to y0.
Case exponential_time_to_reach(Xorshift& rng) {
  const double y0 = sign(rng) * (chance(rng, 20) ? std::round(magnitude(rng, 0, 4)) : magnitude(rng));
  const double y1 = next_to(rng, y0);
  const Mp L = log(Mp(y1) / Mp(y0));
  const double k = (L < Mp(0) ? -1 : 1) * magnitude(rng, -7, 0);
  return {{num("y0", y0), num("y1", y1), num("k", k)}, {number("t", L / Mp(k))}};
}

// t / T next to 0.
Case half_life_decay(Xorshift& rng) {
  const double N0 = magnitude(rng), T = magnitude(rng, -1, 6), t = sign(rng) * magnitude(rng, -6, 1);
  const Mp ln2 = log(Mp(2));
  return {{num("N0", N0), num("T", T), num("t", t)},
          {number("N", Mp(N0) * exp(-ln2 * Mp(t) / Mp(T))), number("k", ln2 / Mp(T))}};
}

Case doubling_time(Xorshift& rng) {
  const double k = sign(rng) * magnitude(rng, -12, 3);
  return {{num("k", k)}, {number("t_char", log(Mp(2)) / abs(Mp(k)))}};
}

// y2 next to y1, and sometimes t2 next to t1.
Case exponential_from_two_points(Xorshift& rng) {
  const double t1 = sign(rng) * magnitude(rng, -2, 1.5);
  const double t2 = chance(rng, 30) ? next_to(rng, t1, 3, 12) : t1 + sign(rng) * magnitude(rng, -1, 1.5);
  const double y1 = sign(rng) * magnitude(rng);
  const double y2 = next_to(rng, y1);
  const Mp k = log(Mp(y2) / Mp(y1)) / (Mp(t2) - Mp(t1));
  return {{num("t1", t1), num("y1", y1), num("t2", t2), num("y2", y2)}, {number("k", k), number("y0", Mp(y1) * exp(-k * Mp(t1)))}};
}

// y0 next to K.
Case gompertz_growth(Xorshift& rng) {
  const double K = magnitude(rng, -1, 6), y0 = next_to(rng, K), r = sign(rng) * magnitude(rng, -2, 0), t = magnitude(rng, -1, 1);
  const Mp y = Mp(K) * exp(log(Mp(y0) / Mp(K)) * exp(-Mp(r) * Mp(t)));
  return {{num("y0", y0), num("r", r), num("K", K), num("t", t)}, {number("y", y)}};
}

// v0 next to the terminal velocity, or v(t) next to 0.
Case linear_drag_velocity(Xorshift& rng) {
  const double m = magnitude(rng, -1, 2), c = magnitude(rng, -2, 1), g = magnitude(rng, 0, 1.2), t = magnitude(rng, -2, 1);
  const Mp vt = Mp(m) * Mp(g) / Mp(c);
  const Mp E = exp(-Mp(c) * Mp(t) / Mp(m));
  const double v0 = chance(rng, 50) ? next_to(rng, vt.to_double()) : next_to(rng, (-vt * (Mp(1) - E) / E).to_double());
  const Mp v = vt + (Mp(v0) - vt) * E;
  return {{num("m", m), num("c", c), num("g", g), num("v0", v0), num("t", t)}, {number("v", v), number("v_terminal", vt)}};
}

// y0^(1-n) next to q/p, or n next to 1.
Case bernoulli_equation(Xorshift& rng) {
  const double p = sign(rng) * magnitude(rng, -1, 0.5), t = magnitude(rng, -2, 0.5);
  const double n = chance(rng, 30) ? next_to(rng, 1.0, 3, 9) : between(rng, -2, 4);
  const double y0 = magnitude(rng, -1, 1);
  const Mp m = Mp(1) - Mp(n);
  const double q = chance(rng, 50) ? next_to(rng, (Mp(p) * pow(Mp(y0), m)).to_double()) : sign(rng) * magnitude(rng, -1, 1);
  const Mp r = Mp(q) / Mp(p);
  const Mp w = pow(Mp(y0), m);
  const Mp v = r + (w - r) * exp(-m * Mp(p) * Mp(t));
  JsonObject in{num("p", p), num("q", q), num("n", n), num("y0", y0), num("t", t)};
  if (v <= Mp(0) || (r <= Mp(0) && v <= Mp(1e-12) * w)) return refused(in, "the solution reaches zero or becomes unbounded before t");
  return {in, {number("y", pow(v, Mp(1) / m))}};
}

// f = (y - p1)(y - p2) with p2 typed next to p1, sometimes times (y - p3).
Case autonomous_equilibria(Xorshift& rng) {
  const auto [p1, p2] = typed_pair(rng, sign(rng) * magnitude(rng, -1, 2), 3, 12);
  std::string f = "(y - (" + p1 + "))*(y - (" + p2 + "))";
  std::vector<Mp> roots{Mp::decimal(p1), Mp::decimal(p2)};
  if (chance(rng, 40)) {
    const std::string p3 = typed_text(sign(rng) * magnitude(rng, -1, 2), 3);
    f += "*(y - (" + p3 + "))";
    roots.push_back(Mp::decimal(p3));
  }
  std::sort(roots.begin(), roots.end());
  return {{str("f", f)}, {numbers("equilibria", roots)}};
}

// Every closed form may refuse a value beyond the doubles or lost to
// cancellation; the equilibria, two that its digits cannot separate.
const std::vector<Generator>& generators() {
  static const std::vector<Generator> table{
      {"linear_first_order", "y0 next to the steady value, t next to 0 or y(t) next to 0", linear_first_order,
       common_causes(), 300},
      {"linear_first_order_exponential_forcing", "c next to -a (near resonance) or y(t) next to 0",
       exponential_forcing, common_causes(), 300},
      {"mixing_tank", "A0 next to the limit c_in V, or r t / V next to 0", mixing_tank, common_causes(), 200},
      {"newton_cooling_time", "T1 next to T0 or to Ta, or T0 next to Ta", newton_cooling_time, common_causes(), 300},
      {"newton_cooling_temperature", "T(t) next to 0, or T0 next to Ta", newton_cooling_temperature, common_causes(),
       300},
      {"newton_cooling_constant", "T1 next to T0 or to Ta, or T0 next to Ta", newton_cooling_constant,
       common_causes(), 300},
      {"radiometric_age", "p next to 1", radiometric_age, common_causes(), 200},
      {"logistic_value", "P0 next to K, or t just after a pole", logistic_value, common_causes(), 300},
      {"logistic_inflection", "P0 just below K/2", logistic_inflection, common_causes(), 200},
      {"logistic_harvesting", "H just below the maximum sustainable yield", logistic_harvesting, common_causes(), 300},
      {"separable_power", "a t^(n+1) next to 0", separable_power, common_causes(), 200},
      {"quadratic_ode_blowup", "t just before the blow-up", quadratic_ode_blowup, common_causes(), 300},
      {"quadratic_drag_velocity", "v0 next to the terminal speed", quadratic_drag_velocity, common_causes(), 200},
      {"torricelli_draining", "t just before the tank is empty", torricelli_draining, common_causes(), 300},
      {"slope_field", "y next to c t", slope_field, common_causes(), 200},
      {"exponential_growth_value", "k t next to 0", exponential_growth_value, common_causes(), 200},
      {"exponential_time_to_reach", "y1 next to y0", exponential_time_to_reach, common_causes(), 300},
      {"half_life_decay", "t / T next to 0", half_life_decay, common_causes(), 200},
      {"doubling_time", "k of any size", doubling_time, common_causes(), 100},
      {"exponential_from_two_points", "y2 next to y1, and t2 at times next to t1", exponential_from_two_points,
       common_causes(), 300},
      {"gompertz_growth", "y0 next to K", gompertz_growth, common_causes(), 300},
      {"linear_drag_velocity", "v0 next to the terminal velocity, or v(t) next to 0", linear_drag_velocity,
       common_causes(), 300},
      {"bernoulli_equation", "y0^(1-n) next to q/p, or n next to 1", bernoulli_equation, common_causes(), 300},
      {"autonomous_equilibria", "two equilibria typed next to each other", autonomous_equilibria,
       {"two equilibria are too close to separate"}, 60},
  };
  return table;
}

// Nearly equal values in the exponential models: the quotient's rounding
// had left wrong digits, or a check by the logarithms of the two magnitudes
// that disagreed with them (INTERNAL_ERROR).
TEST(NearlyDegenerateFirstOrder, NearlyEqualValuesOfExponentialModels) {
  expect_answers("exponential_time_to_reach", {
      // 0.0999999950317417 exactly
      {R"j({"y0": 100.0, "y1": 100.00001, "k": 1e-6})j", R"j(SOLVED {"t":0.0999999950317})j"},
      // 9.99999500033530e-05 exactly
      {R"j({"y0": 100.0, "y1": 100.0001, "k": 0.01})j", R"j(SOLVED {"t":0.0000999999500034})j"},
      {R"j({"y0": -2.0, "y1": -2.0000000000000004, "k": 1.0})j", R"j(SOLVED {"t":2.22044604925e-16})j"},
      {R"j({"y0": 1.5e308, "y1": 1.6e308, "k": 1.0})j", R"j(SOLVED {"t":0.0645385211376})j"},
  });
  expect_answers("exponential_from_two_points", {
      // k = 2.16389477968e-16 exactly
      {R"j({"t1": 0.8749456809367031, "y1": 823.3438870744005, "t2": 15.551382112723493, "y2": 823.3438870744031})j",
       R"j(SOLVED {"k":2.16389477968e-16,"y0":823.343887074})j"},
  });
}

TEST(NearlyDegenerateFirstOrder, AnswersHaveRightDigitsOrNameTheCause) {
  // Every capability draws from the one seed.
  expect_every_answer_right(generators(), 0x9e3779b97f4a7c15ULL, Seeds::Shared);
}

}  // namespace nearly_degenerate_first_order_test
}  // namespace vq
