// The first-order closed forms at nearly degenerate inputs: nearly equal
// values, a state next to its equilibrium, a time next to a blow-up or an
// emptying, a rate next to zero and a harvest next to the maximum yield, each
// answer checked against its formula at 320 bits (nearly_degenerate.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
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
  const Mp s = typed(b) / typed(a);
  double y0 = sign(rng) * magnitude(rng);
  const int mode = rng.below(3);
  if (mode == 0) y0 = next_to(rng, s.to_double());
  if (mode == 1) y0 = next_to(rng, (-s * expm1(typed(a) * typed(t))).to_double());
  const Mp h = (typed(y0) - s) * exp(-typed(a) * typed(t));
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
  const Mp E = exp(-typed(a) * typed(t));
  Mp p;
  double y0 = sign(rng) * magnitude(rng);
  if (a + c == 0) {
    p = typed(b) * typed(t) * E;
  } else {
    p = typed(b) / (typed(a) + typed(c)) * (exp(typed(c) * typed(t)) - E);
  }
  if (chance(rng, 30)) y0 = next_to(rng, (-p / E).to_double());
  const Mp y = p + typed(y0) * E;
  // The terms the answer is the sum of: k e^(ct) and (y0 - k) e^(-at).
  double terms = 0;
  if (a + c != 0) {
    const Mp k = typed(b) / (typed(a) + typed(c));
    terms = (abs(k * exp(typed(c) * typed(t))) + abs((typed(y0) - k) * E)).to_double();
  }
  return {{num("a", a), num("b", b), num("c", c), num("y0", y0), num("t", t)}, {number("y", y, terms)}};
}

// A0 next to the limit c_in V, or r t / V next to 0.
Case mixing_tank(Xorshift& rng) {
  const double V = magnitude(rng, -1, 4), r = magnitude(rng, -3, 2), c_in = magnitude(rng, -3, 2);
  const double t = chance(rng, 30) ? magnitude(rng, -9, -4) : magnitude(rng, -1, 2);
  const Mp L = typed(c_in) * typed(V);
  const double A0 = chance(rng, 70) ? next_to(rng, L.to_double()) : magnitude(rng);
  const Mp A = L + (typed(A0) - L) * exp(-typed(r) * typed(t) / typed(V));
  return {{num("V", V), num("r", r), num("c_in", c_in), num("A0", A0), num("t", t)},
          {number("A", A), number("A_limit", L), number("concentration", A / typed(V))}};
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
  const Mp t = log((typed(T.T0) - typed(T.Ta)) / (typed(T.T1) - typed(T.Ta))) / typed(k);
  return {{num("T0", T.T0), num("Ta", T.Ta), num("k", k), num("T1", T.T1)}, {number("t", t)}};
}

Case newton_cooling_constant(Xorshift& rng) {
  const Temperatures T = temperatures(rng);
  const double t1 = magnitude(rng, -2, 2);
  const Mp k = log((typed(T.T0) - typed(T.Ta)) / (typed(T.T1) - typed(T.Ta))) / typed(t1);
  return {{num("T0", T.T0), num("Ta", T.Ta), num("T1", T.T1), num("t1", t1)}, {number("k", k)}};
}

// T(t) next to 0, or T0 next to Ta.
Case newton_cooling_temperature(Xorshift& rng) {
  const double k = magnitude(rng, -3, 0), t = magnitude(rng, -2, 1.5);
  const double T0 = sign(rng) * magnitude(rng, -1, 3);
  const Mp E = exp(-typed(k) * typed(t));
  double Ta = chance(rng, 50) ? next_to(rng, (-typed(T0) * E / (Mp(1) - E)).to_double()) : next_to(rng, T0);
  const Mp T = typed(Ta) + (typed(T0) - typed(Ta)) * E;
  return {{num("T0", T0), num("Ta", Ta), num("k", k), num("t", t)}, {number("T", T)}};
}

// p next to 1.
Case radiometric_age(Xorshift& rng) {
  const double T = magnitude(rng, -1, 9);
  const double p = 1 - std::pow(10.0, -between(rng, 1, 15.5));
  const Mp t = -typed(T) * log(typed(p)) / log(Mp(2));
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
    const double t_star = (-log(typed(P0) / (typed(P0) - typed(K))) / typed(r)).to_double();
    t = next_to(rng, t_star, 4, 15);
  }
  const Mp q = typed(P0) + (typed(K) - typed(P0)) * exp(-typed(r) * typed(t));
  const JsonObject in{num("P0", P0), num("r", r), num("K", K), num("t", t)};
  if (q.sign() <= 0) return refused(in, "the requested time lies before the pole of the solution at t = *");
  return {in, {number("P", typed(K) * typed(P0) / q)}};
}

// P0 just below K/2.
Case logistic_inflection(Xorshift& rng) {
  const double K = magnitude(rng, -1, 6), r = magnitude(rng, -2, 1);
  double P0 = K / 2 * (1 - std::pow(10.0, -between(rng, 1, 15.5)));
  if (!(P0 < K / 2)) P0 = std::nextafter(K / 2, 0.0);
  const Mp t = log((typed(K) - typed(P0)) / typed(P0)) / typed(r);
  return {{num("P0", P0), num("r", r), num("K", K)},
          {number("t_inflection", t), number("P_inflection", Mp(K) / 2), number("max_rate", Mp(r) * Mp(K) / 4)}};
}

// The answer of the harvested logistic equation, from the inputs as typed:
// whether H is below, at or above the yield r K/4, and the roots from the
// radicand 1 - 4H/(rK).
Case harvesting_case(double r, double K, double H) {
  const JsonObject in{num("r", r), num("K", K), num("H", H)};
  const Mp Hc = typed(r) * typed(K) / 4, u = Mp(1) - typed(H) / Hc;
  const int excess = -u.sign();
  if (excess > 0) return refused(in, "no equilibrium: the harvest exceeds the maximum sustainable yield*");
  const Mp m = typed(K) / 2;
  if (excess == 0)
    return answer_or_refusal(in, {number("y_high", m), number("y_low", m), number("H_critical", Hc),
                                  text("stability_high", "semi-stable"), text("stability_low", "semi-stable")});
  const Mp s = sqrt(u);
  // The lower root from the product of the roots, H K / r.
  return answer_or_refusal(in, {number("y_high", m * (Mp(1) + s)), number("y_low", typed(H) * typed(K) / (typed(r) * m * (Mp(1) + s))),
                                number("H_critical", Hc), text("stability_high", "stable"),
                                text("stability_low", "unstable")});
}

// H just below the maximum sustainable yield r K / 4: two nearly equal roots.
Case logistic_harvesting(Xorshift& rng) {
  const double r = magnitude(rng, -2, 1), K = magnitude(rng, -1, 6);
  const double H = (Mp(r) * Mp(K) / 4).to_double() * (1 - std::pow(10.0, -between(rng, 2, 15.5)));
  return harvesting_case(r, K, H);
}

// a t^(n+1) next to 0.
Case separable_power(Xorshift& rng) {
  const double a = sign(rng) * magnitude(rng, -10, 0), n = between(rng, 0, 3), t = magnitude(rng, -2, 1);
  const double y0 = sign(rng) * magnitude(rng);
  const Mp e = Mp(a) * pow(Mp(t), Mp(n) + 1) / (Mp(n) + 1);
  return {{num("a", a), num("n", n), num("y0", y0), num("t", t)}, {number("y", Mp(y0) * exp(e))}};
}

// The answer of y' = k y^2, from the inputs as typed: blown up where 1 - k
// y0 t <= 0, else y0 / (1 - k y0 t).
Case blowup_case(double k, double y0, double t) {
  const JsonObject in{num("k", k), num("y0", y0), num("t", t)};
  const Mp T = Mp(1) / (typed(k) * typed(y0));
  const Mp D = Mp(1) - typed(k) * typed(y0) * typed(t);
  if (D.sign() <= 0) return refused(in, "the solution blows up at t = *");
  Case c = answer_or_refusal(in, {number("y", typed(y0) / D)});
  if (!c.unanswerable && T.sign() > 0) c = answer_or_refusal(in, {c.expected[0], number("blowup_time", T)});
  if (!c.unanswerable && T.sign() < 0) c.expected.push_back(absent("blowup_time"));
  return c;
}

// t just before the blow-up time 1/(k y0).
Case quadratic_ode_blowup(Xorshift& rng) {
  const double k = sign(rng) * magnitude(rng, -2, 1), y0 = sign(rng) * magnitude(rng, -2, 2);
  const Mp T = Mp(1) / (Mp(k) * Mp(y0));
  const double t = T < Mp(0) ? magnitude(rng, -2, 1) : T.to_double() * (1 - std::pow(10.0, -between(rng, 2, 15.5)));
  return blowup_case(k, y0, t);
}

// v0 next to the terminal speed.
Case quadratic_drag_velocity(Xorshift& rng) {
  const double m = magnitude(rng, -1, 2), c = magnitude(rng, -2, 1), g = magnitude(rng, 0, 1.2);
  const Mp vt = sqrt(typed(m) * typed(g) / typed(c));
  const double v0 = next_to(rng, vt.to_double(), 3, 15.5);
  const double t = magnitude(rng, -3, 0.5);
  const Mp x = typed(g) * typed(t) / vt;
  Mp v = vt;
  if (typed(v0) < vt) v = vt * tanh(x + atanh(typed(v0) / vt));
  if (vt < typed(v0)) v = vt / tanh(x + atanh(vt / typed(v0)));
  return {{num("m", m), num("c", c), num("g", g), num("v0", v0), num("t", t)}, {number("v", v), number("v_terminal", vt)}};
}

// The answer of Torricelli's tank, from the inputs as typed: empty where
// t >= 2 sqrt(h0)/k, before that the root squared.
Case draining_case(double h0, double k, double t) {
  const Mp t_empty = Mp(2) * sqrt(typed(h0)) / typed(k);
  const Mp root = sqrt(typed(h0)) - typed(k) * typed(t) / 2;
  const Mp h = root.sign() > 0 ? root * root : Mp(0);
  return answer_or_refusal({num("h0", h0), num("k", k), num("t", t)}, {number("h", h), number("t_empty", t_empty)});
}

// t just before the tank is empty.
Case torricelli_draining(Xorshift& rng) {
  const double h0 = magnitude(rng, -2, 2), k = magnitude(rng, -2, 0.5);
  const Mp t_empty = Mp(2) * sqrt(Mp(h0)) / Mp(k);
  return draining_case(h0, k, t_empty.to_double() * (1 - std::pow(10.0, -between(rng, 1, 15.5))));
}

// f = y - c t with y next to c t, c typed in the text; the slope of t and y
// as typed.
Case slope_field(Xorshift& rng) {
  const std::string c = typed_text(sign(rng) * magnitude(rng, -2, 2), 4);
  const double t = sign(rng) * magnitude(rng, -1, 2);
  const Mp ct = Mp::decimal(c) * typed(t);
  const double y = next_to(rng, ct.to_double(), 3, 15.5);
  const Mp slope = typed(y) - ct;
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
  const Mp L = log(typed(y1) / typed(y0));
  const double k = (L < Mp(0) ? -1 : 1) * magnitude(rng, -7, 0);
  return {{num("y0", y0), num("y1", y1), num("k", k)}, {number("t", L / typed(k))}};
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
  const Mp k = log(typed(y2) / typed(y1)) / (typed(t2) - typed(t1));
  return {{num("t1", t1), num("y1", y1), num("t2", t2), num("y2", y2)},
          {number("k", k), number("y0", typed(y1) * exp(-k * typed(t1)))}};
}

// y0 next to K.
Case gompertz_growth(Xorshift& rng) {
  const double K = magnitude(rng, -1, 6), y0 = next_to(rng, K), r = sign(rng) * magnitude(rng, -2, 0), t = magnitude(rng, -1, 1);
  const Mp y = typed(K) * exp(log(typed(y0) / typed(K)) * exp(-typed(r) * typed(t)));
  return {{num("y0", y0), num("r", r), num("K", K), num("t", t)}, {number("y", y)}};
}

// v0 next to the terminal velocity, or v(t) next to 0.
Case linear_drag_velocity(Xorshift& rng) {
  const double m = magnitude(rng, -1, 2), c = magnitude(rng, -2, 1), g = magnitude(rng, 0, 1.2), t = magnitude(rng, -2, 1);
  const Mp vt = typed(m) * typed(g) / typed(c);
  const Mp E = exp(-typed(c) * typed(t) / typed(m));
  const double v0 = chance(rng, 50) ? next_to(rng, vt.to_double()) : next_to(rng, (-vt * (Mp(1) - E) / E).to_double());
  const Mp v = vt + (typed(v0) - vt) * E;
  return {{num("m", m), num("c", c), num("g", g), num("v0", v0), num("t", t)}, {number("v", v), number("v_terminal", vt)}};
}

// y^(1-n) = q/p + (y0^(1-n) - q/p) e^(-(1-n) p t), from the inputs as typed.
Case bernoulli_case(double p, double q, double n, double y0, double t) {
  const Mp m = Mp(1) - typed(n);
  const Mp r = typed(q) / typed(p);
  const Mp w = pow(typed(y0), m);
  const Mp v = r + (w - r) * exp(-m * typed(p) * typed(t));
  JsonObject in{num("p", p), num("q", q), num("n", n), num("y0", y0), num("t", t)};
  if (v <= Mp(0) || (r <= Mp(0) && v <= Mp(1e-12) * w)) return refused(in, "the solution reaches zero or becomes unbounded before t");
  return {in, {number("y", pow(v, Mp(1) / m))}};
}

// y0^(1-n) next to q/p, or n next to 1.
Case bernoulli_equation(Xorshift& rng) {
  const double p = sign(rng) * magnitude(rng, -1, 0.5), t = magnitude(rng, -2, 0.5);
  const double n = chance(rng, 30) ? next_to(rng, 1.0, 3, 9) : between(rng, -2, 4);
  const double y0 = magnitude(rng, -1, 1);
  const Mp m = Mp(1) - Mp(n);
  const double q = chance(rng, 50) ? next_to(rng, (Mp(p) * pow(Mp(y0), m)).to_double()) : sign(rng) * magnitude(rng, -1, 1);
  return bernoulli_case(p, q, n, y0, t);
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

// ---- Inputs of every size ----
// Each capability with subnormal, tiny, ordinary, huge and largest inputs in
// every position its domain allows (any_size), each answer against its
// formula at 320 bits: the right digits, 0 for a value below the doubles, or
// a refusal that names its cause.

// The value of start + (limit - start)(1 - e^-x): start e^-x - limit
// expm1(-x), which keeps its digits where e^-x is within rounding of 1, and
// for |x| >= 1 limit + (start - limit) e^-x, whose difference is 0 for a
// start at the limit however far e^-x lies beyond every range.
Mp relaxed(const Mp& start, const Mp& limit, const Mp& x) {
  if (abs(x) < Mp(1)) return start * exp(-x) - limit * expm1(-x);
  const Mp d = start - limit;
  return limit + (d.is_zero() ? Mp(0) : d * exp(-x));
}

// A steady value b/a beyond the doubles is left out of the answer, while y
// may still have a value.
Case linear_first_order_any(Xorshift& rng) {
  const double a = any_signed(rng), b = any_signed(rng), y0 = any_signed(rng), t = any_signed(rng);
  const Mp s = typed(b) / typed(a);
  const Mp h = (typed(y0) - s) * exp(-typed(a) * typed(t));
  const Expected y = number("y", relaxed(typed(y0), s, typed(a) * typed(t)), (abs(s) + abs(h)).to_double());
  const JsonObject in{num("a", a), num("b", b), num("y0", y0), num("t", t)};
  if (!representable(s)) {
    Case c = answer_or_refusal(in, {y});
    if (!c.unanswerable) c.expected.push_back(absent("y_steady"));
    return c;
  }
  return answer_or_refusal(in, {y, number("y_steady", s)});
}

Case exponential_forcing_any(Xorshift& rng) {
  const double a = any_signed(rng), b = any_signed(rng), y0 = any_signed(rng), t = any_signed(rng);
  const double c = chance(rng, 20) ? -a : any_signed(rng);
  const JsonObject in{num("a", a), num("b", b), num("c", c), num("y0", y0), num("t", t)};
  const Mp E = exp(-typed(a) * typed(t));
  if (a + c == 0) return answer_or_refusal(in, {number("y", (typed(y0) + typed(b) * typed(t)) * E), flag("resonant", true)});
  const Mp k = typed(b) / (typed(a) + typed(c));
  const Mp p = k * exp(typed(c) * typed(t)), h = (typed(y0) - k) * E;
  // k (e^(ct) - e^(-at)) + y0 e^(-at), the difference by expm1 where the
  // two exponents are close.
  const Mp act = (typed(a) + typed(c)) * typed(t);
  const Mp y = abs(act) < Mp(1) ? k * E * expm1(act) + typed(y0) * E : p + h;
  return answer_or_refusal(in, {number("y", y, (abs(p) + abs(h)).to_double()), flag("resonant", false)});
}

Case mixing_tank_any(Xorshift& rng) {
  const double V = any_size(rng), r = any_size(rng), t = any_signed(rng);
  const double c_in = chance(rng, 10) ? 0.0 : any_size(rng), A0 = chance(rng, 10) ? 0.0 : any_size(rng);
  const Mp L = typed(c_in) * typed(V);
  const Mp A = relaxed(typed(A0), L, typed(r) * typed(t) / typed(V));
  return answer_or_refusal({num("V", V), num("r", r), num("c_in", c_in), num("A0", A0), num("t", t)},
                           {number("A", A), number("A_limit", L), number("concentration", A / typed(V))});
}

// T1 strictly between Ta and T0, a share of the way of any size, or none
// where the doubles hold no such T1.
std::optional<double> between_any(Xorshift& rng, double T0, double Ta) {
  const double f = chance(rng, 30) ? uniform(rng) : std::min(any_size(rng), 0.999);
  const double T1 = nearest(Mp(Ta) + (Mp(T0) - Mp(Ta)) * Mp(f));
  if (std::min(T0, Ta) < T1 && T1 < std::max(T0, Ta)) return T1;
  return std::nullopt;
}

Case newton_cooling_time_any(Xorshift& rng) {
  const double T0 = any_signed(rng), Ta = any_signed(rng), k = any_size(rng);
  const double T1 = chance(rng, 10) ? T0 : between_any(rng, T0, Ta).value_or(T0);
  const JsonObject in{num("T0", T0), num("Ta", Ta), num("k", k), num("T1", T1)};
  // T1 = T0 is reached at t = 0 when cooling, never from below.
  if (T0 == Ta || (T1 == T0 && T0 < Ta)) return refused(in, "T1 must lie between the ambient temperature and T0");
  return answer_or_refusal(in, {number("t", log((typed(T0) - typed(Ta)) / (typed(T1) - typed(Ta))) / typed(k))});
}

Case newton_cooling_temperature_any(Xorshift& rng) {
  const double T0 = any_signed(rng), Ta = any_signed(rng), k = any_size(rng), t = any_signed(rng);
  const Mp d = (typed(T0) - typed(Ta)) * exp(-typed(k) * typed(t));
  return answer_or_refusal({num("T0", T0), num("Ta", Ta), num("k", k), num("t", t)},
                           {number("T", relaxed(typed(T0), typed(Ta), typed(k) * typed(t)), (abs(typed(Ta)) + abs(d)).to_double())});
}

Case newton_cooling_constant_any(Xorshift& rng) {
  const double T0 = any_signed(rng), Ta = any_signed(rng), t1 = any_size(rng);
  const std::optional<double> T1 = between_any(rng, T0, Ta);
  const JsonObject in{num("T0", T0), num("Ta", Ta), num("T1", T1.value_or(T0)), num("t1", t1)};
  if (!T1) return refused(in, "needs t1 > 0 and T1 strictly between Ta and T0");
  return answer_or_refusal(in, {number("k", log((typed(T0) - typed(Ta)) / (typed(*T1) - typed(Ta))) / typed(t1))});
}

Case radiometric_age_any(Xorshift& rng) {
  const double T = any_size(rng), p = chance(rng, 10) ? 1.0 : std::min(any_size(rng), 1.0);
  return answer_or_refusal({num("T", T), num("p", p)}, {number("t", -typed(T) * log(typed(p)) / log(Mp(2)))});
}

// The logistic population. A time before the pole of a solution from above
// K is outside its domain.
Case logistic_value_case(double P0, double r, double K, double t) {
  const JsonObject in{num("P0", P0), num("r", r), num("K", K), num("t", t)};
  // P0 + (K - P0) e^(-rt), by expm1 where e^(-rt) is next to 1; K = P0
  // leaves P0 however far e^(-rt) lies beyond every range.
  const Mp x = typed(r) * typed(t);
  const Mp q = abs(x) < Mp(1) ? relaxed(typed(K), typed(P0), x) : typed(P0) + (K == P0 ? Mp(0) : (typed(K) - typed(P0)) * exp(-x));
  // Also where e^(-r t) itself leaves the doubles.
  if (q.sign() <= 0) return refused(in, "the requested time lies before the pole of the solution at t = *");
  return answer_or_refusal(in, {number("P", typed(K) * typed(P0) / q)});
}

Case logistic_value_any(Xorshift& rng) {
  const double P0 = any_size(rng), r = any_size(rng), K = any_size(rng);
  return logistic_value_case(P0, r, K, any_signed(rng));
}

Case logistic_inflection_any(Xorshift& rng) {
  const double K = any_size(rng), r = any_size(rng), f = std::min(any_size(rng), 0.49);
  const double P0 = nearest(Mp(K) * Mp(f));
  const JsonObject in{num("P0", P0), num("r", r), num("K", K)};
  if (!(0 < P0 && P0 < K / 2)) return refused(in, "needs r > 0, K > 0 and 0 < P0 < K/2 (the inflection lies ahead)");
  return answer_or_refusal(in, {number("t_inflection", log((typed(K) - typed(P0)) / typed(P0)) / typed(r)),
                                number("P_inflection", Mp(K) / 2), number("max_rate", Mp(r) * Mp(K) / 4)});
}

Case logistic_harvesting_any(Xorshift& rng) {
  const double r = any_size(rng), K = any_size(rng);
  const int kind = rng.below(5);
  double H = kind == 0 ? 0.0 : kind == 1 ? r * K / 4 : nearest(Mp(r) * Mp(K) / 4 * Mp(std::min(any_size(rng), 1.5)));
  if (!std::isfinite(H)) H = any_size(rng);
  return harvesting_case(r, K, H);
}

Case separable_power_any(Xorshift& rng) {
  const double a = any_signed(rng), y0 = any_signed(rng), t = chance(rng, 10) ? 0.0 : any_size(rng);
  const double n = chance(rng, 30) ? 0.0 : chance(rng, 40) ? between(rng, 0, 3) : any_size(rng);
  const Mp e = Mp(a) * pow(Mp(t), Mp(n) + 1) / (Mp(n) + 1);
  return answer_or_refusal({num("a", a), num("n", n), num("y0", y0), num("t", t)}, {number("y", Mp(y0) * exp(e))});
}

Case quadratic_ode_blowup_any(Xorshift& rng) {
  const double k = any_signed(rng), y0 = any_signed(rng);
  const Mp T = Mp(1) / (Mp(k) * Mp(y0));
  double t = chance(rng, 10) ? 0.0 : any_size(rng);
  if (T.sign() > 0 && chance(rng, 30)) t = nearest(T * (Mp(1) + Mp(signed_gap(rng, 1, 16))));
  if (!std::isfinite(t)) t = any_size(rng);
  return blowup_case(k, y0, t);
}

Case quadratic_drag_case(double m, double c, double g, double v0, double t) {
  const Mp vt = sqrt(typed(m) * typed(g) / typed(c));
  const Mp x = typed(g) * typed(t) / vt;
  Mp v = vt;
  if (typed(v0) < vt) v = vt * tanh(x + atanh(typed(v0) / vt));
  if (vt < typed(v0)) v = vt / tanh(x + atanh(vt / typed(v0)));
  return answer_or_refusal({num("m", m), num("c", c), num("g", g), num("v0", v0), num("t", t)},
                           {number("v", v), number("v_terminal", vt)});
}

Case quadratic_drag_velocity_any(Xorshift& rng) {
  const double m = any_size(rng), c = any_size(rng), g = any_size(rng);
  const double v0 = chance(rng, 20) ? 0.0 : any_size(rng);
  return quadratic_drag_case(m, c, g, v0, chance(rng, 20) ? 0.0 : any_size(rng));
}

Case torricelli_draining_any(Xorshift& rng) {
  const double h0 = any_size(rng), k = any_size(rng);
  const Mp t_empty = Mp(2) * sqrt(Mp(h0)) / Mp(k);
  double t = chance(rng, 10)   ? 0.0
             : chance(rng, 30) ? nearest(t_empty * (Mp(1) + Mp(signed_gap(rng, 1, 16))))
                               : any_size(rng);
  if (!std::isfinite(t)) t = any_size(rng);
  return draining_case(h0, k, t);
}

Case slope_field_any(Xorshift& rng) {
  const double t = any_signed(rng), y = any_signed(rng);
  const Mp T = typed(t), Y = typed(y);
  const int form = rng.below(4);
  const char* f[] = {"t + y", "t*y - 1", "y - 2*t", "t/y"};
  const Mp slope = form == 0 ? T + Y : form == 1 ? T * Y - Mp(1) : form == 2 ? Y - Mp(2) * T : T / Y;
  Mp angle;
  mpfr_atan(angle.raw(), slope.raw(), MPFR_RNDN);
  return answer_or_refusal({str("f", f[form]), num("t", t), num("y", y)},
                           {number("slope", slope), number("angle_deg", angle * Mp(180) / Mp::pi())});
}

Case exponential_growth_case(double y0, double k, double t) {
  const Mp y = y0 == 0 ? Mp(0) : Mp(y0) * exp(Mp(k) * Mp(t));
  return answer_or_refusal({num("y0", y0), num("k", k), num("t", t)}, {number("y", y)});
}

Case exponential_growth_value_any(Xorshift& rng) {
  const double y0 = any_signed(rng), k = any_signed(rng);
  return exponential_growth_case(y0, k, any_signed(rng));
}

Case exponential_time_to_reach_any(Xorshift& rng) {
  const double y0 = any_signed(rng), y1 = (y0 < 0 ? -1 : 1) * any_size(rng), k = any_signed(rng);
  const JsonObject in{num("y0", y0), num("y1", y1), num("k", k)};
  const Mp t = log(typed(y1) / typed(y0)) / typed(k);
  if (t.sign() < 0) return refused(in, "the target is not reached for t >= 0 with this rate");
  return answer_or_refusal(in, {number("t", t)});
}

Case half_life_decay_any(Xorshift& rng) {
  const double N0 = any_signed(rng), T = any_size(rng), t = any_signed(rng);
  const Mp ln2 = log(Mp(2));
  return answer_or_refusal({num("N0", N0), num("T", T), num("t", t)},
                           {number("N", Mp(N0) * exp(-ln2 * Mp(t) / Mp(T))), number("k", ln2 / Mp(T))});
}

Case doubling_time_any(Xorshift& rng) {
  const double k = any_signed(rng);
  return answer_or_refusal(
      {num("k", k)}, {number("t_char", log(Mp(2)) / abs(Mp(k))), text("kind", k > 0 ? "doubling time" : "half-life")});
}

Case exponential_from_two_points_any(Xorshift& rng) {
  const double t1 = any_signed(rng), y1 = any_signed(rng), y2 = (y1 < 0 ? -1 : 1) * any_size(rng);
  double t2 = any_signed(rng);
  if (t2 == t1) t2 = -t1;
  const Mp k = log(typed(y2) / typed(y1)) / (typed(t2) - typed(t1));
  return answer_or_refusal({num("t1", t1), num("y1", y1), num("t2", t2), num("y2", y2)},
                           {number("k", k), number("y0", typed(y1) * exp(-k * typed(t1)))});
}

// y = K e^(ln(y0/K) e^(-rt)); y0 = K stays K however far e^(-rt) lies beyond
// every range.
Case gompertz_case(double y0, double r, double K, double t) {
  const Mp y = y0 == K ? typed(K) : typed(K) * exp(log(typed(y0) / typed(K)) * exp(-typed(r) * typed(t)));
  return answer_or_refusal({num("y0", y0), num("r", r), num("K", K), num("t", t)}, {number("y", y)});
}

Case gompertz_growth_any(Xorshift& rng) {
  const double y0 = any_size(rng), K = any_size(rng), r = any_signed(rng), t = any_signed(rng);
  return gompertz_case(y0, r, K, t);
}

Case linear_drag_case(double m, double c, double g, double v0, double t) {
  const Mp vt = typed(m) * typed(g) / typed(c);
  const Mp d = (typed(v0) - vt) * exp(-typed(c) * typed(t) / typed(m));
  return answer_or_refusal({num("m", m), num("c", c), num("g", g), num("v0", v0), num("t", t)},
                           {number("v", relaxed(typed(v0), vt, typed(c) * typed(t) / typed(m)), (abs(vt) + abs(d)).to_double()),
                            number("v_terminal", vt)});
}

Case linear_drag_velocity_any(Xorshift& rng) {
  const double m = any_size(rng), c = any_size(rng), g = any_signed(rng), v0 = any_signed(rng);
  return linear_drag_case(m, c, g, v0, any_signed(rng));
}

Case bernoulli_equation_any(Xorshift& rng) {
  const double p = any_signed(rng), y0 = any_size(rng), t = chance(rng, 10) ? 0.0 : any_size(rng);
  const double q = chance(rng, 10) ? 0.0 : any_signed(rng);
  double n = chance(rng, 70) ? between(rng, -3, 4) : sign(rng) * magnitude(rng, -3, 6);
  if (n == 1) n = 2;
  const JsonObject in{num("p", p), num("q", q), num("n", n), num("y0", y0), num("t", t)};
  const Mp m = Mp(1) - typed(n), r = typed(q) / typed(p), w = pow(typed(y0), m), x = m * typed(p) * typed(t);
  const std::string unreached = "the solution reaches zero or becomes unbounded before t";
  if (!w.finite()) return Case{in, {}, true};
  // Where e^(-x) itself leaves even the 320-bit range: for x far above 0,
  // v = r, and for x far below it v = w e^(-x) (1 - r/w), so y = y0 e^(-p t)
  // (1 - r/w)^(1/m).
  if (x > Mp(1e6)) {
    if (r.sign() <= 0) return refused(in, unreached);
    return answer_or_refusal(in, {number("y", pow(r, Mp(1) / m))});
  }
  // A growing e^(-x) beyond the doubles is refused first as such.
  if (x < Mp(-1e6)) {
    const Mp f = Mp(1) - r / w;
    if (f.sign() <= 0) return Case{in, {}, true};
    return answer_or_refusal(in, {number("y", typed(y0) * exp(-typed(p) * typed(t)) * pow(f, Mp(1) / m))});
  }
  const Mp v = relaxed(w, r, x);
  if (!v.finite()) return Case{in, {}, true};
  if (v.sign() <= 0 || (r.sign() <= 0 && v <= Mp(1e-12) * w))
    return x < Mp(-709.78) ? Case{in, {}, true} : refused(in, unreached);
  return answer_or_refusal(in, {number("y", pow(v, Mp(1) / m))});
}

// (y - p1)(y - p2) with two roots of any size typed to six digits: the lower
// stable, the upper unstable.
Case autonomous_equilibria_any(Xorshift& rng) {
  std::string p1 = typed_text(any_signed(rng), 6), p2 = typed_text(any_signed(rng), 6);
  while (p1 == p2) p2 = typed_text(any_signed(rng), 6);
  std::vector<Mp> roots{Mp::decimal(p1), Mp::decimal(p2)};
  std::sort(roots.begin(), roots.end());
  return {{str("f", "(y - (" + p1 + "))*(y - (" + p2 + "))")},
          {numbers("equilibria", roots), texts("stability", {"stable", "unstable"})}};
}

const std::vector<Generator>& any_size_generators() {
  const char* name = "inputs of every size, subnormal to the largest double";
  static const std::vector<Generator> table{
      {"linear_first_order", name, linear_first_order_any, common_causes()},
      {"linear_first_order_exponential_forcing", name, exponential_forcing_any, common_causes()},
      {"mixing_tank", name, mixing_tank_any, common_causes()},
      {"newton_cooling_time", name, newton_cooling_time_any, common_causes()},
      {"newton_cooling_temperature", name, newton_cooling_temperature_any, common_causes()},
      {"newton_cooling_constant", name, newton_cooling_constant_any, common_causes()},
      {"radiometric_age", name, radiometric_age_any, common_causes()},
      {"logistic_value", name, logistic_value_any, common_causes()},
      {"logistic_inflection", name, logistic_inflection_any, common_causes()},
      {"logistic_harvesting", name, logistic_harvesting_any, common_causes()},
      {"separable_power", name, separable_power_any, common_causes()},
      {"quadratic_ode_blowup", name, quadratic_ode_blowup_any, common_causes()},
      {"quadratic_drag_velocity", name, quadratic_drag_velocity_any, common_causes()},
      {"torricelli_draining", name, torricelli_draining_any, common_causes()},
      {"slope_field", name, slope_field_any, common_causes({"the expression is not finite there"})},
      {"exponential_growth_value", name, exponential_growth_value_any, common_causes()},
      {"exponential_time_to_reach", name, exponential_time_to_reach_any, common_causes()},
      {"half_life_decay", name, half_life_decay_any, common_causes()},
      {"doubling_time", name, doubling_time_any, common_causes()},
      {"exponential_from_two_points", name, exponential_from_two_points_any, common_causes()},
      {"gompertz_growth", name, gompertz_growth_any, common_causes()},
      {"linear_drag_velocity", name, linear_drag_velocity_any, common_causes()},
      {"bernoulli_equation", name, bernoulli_equation_any,
       common_causes({"the result is smaller than the smallest number this program can represent (about 1e-308)"})},
      // Each draw isolates roots whose sizes may differ by six hundred orders
      // of magnitude, a tenth of a second apiece.
      {"autonomous_equilibria", name, autonomous_equilibria_any, {"two equilibria are too close to separate"}, 15},
  };
  return table;
}

// Nearly equal values in the exponential models: the quotient's rounding
// had left wrong digits, or a check by the logarithms of the two magnitudes
// that disagreed with them (INTERNAL_ERROR).
TEST(NearlyDegenerateFirstOrder, NearlyEqualValuesOfExponentialModels) {
  expect_answers("exponential_time_to_reach", {
      // 0.0999999950000003 of the values as typed (their doubles give
      // 0.0999999950317417)
      {R"j({"y0": 100.0, "y1": 100.00001, "k": 1e-6})j", R"j(SOLVED {"t":0.099999995})j"},
      // 9.99999500000333e-05 as typed (9.99999500033530e-05 of the doubles)
      {R"j({"y0": 100.0, "y1": 100.0001, "k": 0.01})j", R"j(SOLVED {"t":0.00009999995})j"},
      // ln(1 + 2e-16) as typed; the doubles are a unit of their last place
      // apart, 2.22044604925e-16.
      {R"j({"y0": -2.0, "y1": -2.0000000000000004, "k": 1.0})j", R"j(SOLVED {"t":2e-16})j"},
      {R"j({"y0": 1.5e308, "y1": 1.6e308, "k": 1.0})j", R"j(SOLVED {"t":0.0645385211376})j"},
  });
  expect_answers("exponential_from_two_points", {
      // k = 2.15164919166e-16 as typed (2.16389477968e-16 of the doubles)
      {R"j({"t1": 0.8749456809367031, "y1": 823.3438870744005, "t2": 15.551382112723493, "y2": 823.3438870744031})j",
       R"j(SOLVED {"k":2.15164919166e-16,"y0":823.343887074})j"},
  });
}

TEST(NearlyDegenerateFirstOrder, AnswersHaveRightDigitsOrNameTheCause) {
  // Every capability draws from the one seed.
  expect_every_answer_right(generators(), 0x9e3779b97f4a7c15ULL, Seeds::Shared);
}

TEST(NearlyDegenerateFirstOrder, InputsOfEverySizeHaveRightDigitsOrNameTheCause) {
  expect_every_answer_right(any_size_generators(), 0x5eed0f5123ULL);
}

// Requests met with values typed on a boundary, of every size, and whose
// category the doubles had decided wrongly, each against its reference:
// right to the last digit, or refused as due.
TEST(NearlyDegenerateFirstOrder, RequestsOnBoundariesOfEverySizeAndCategories) {
  expect_requests_right({
      // H typed as r K/4: the typed yield is H, so the roots meet at K/2
      // (the doubles' r K is a little below 4 H, and was refused as a
      // collapse; or above it, with two roots 2.7e-3 apart).
      {"logistic_harvesting", harvesting_case(1.945e-06, 0.038, 1.84775e-08), "H typed as r K/4"},
      {"logistic_harvesting", harvesting_case(0.5633, 349800, 49260.585), "H typed as r K/4, exactly above it"},
      // r K below the doubles: the upper root is K (an engine defect).
      {"logistic_harvesting", harvesting_case(1e-300, 1e-100, 0), "r K below the doubles"},
      // t typed as the emptying time's double 2 sqrt(h0)/k: past it, the
      // tank is empty; and typed as the emptying time itself.
      {"torricelli_draining", draining_case(2, 0.3, 9.428090415820634), "t typed past t_empty"},
      {"torricelli_draining", draining_case(3, 0.3, 11.547005383792515), "t typed past t_empty"},
      {"torricelli_draining", draining_case(0.09, 0.3, 2), "t typed as t_empty"},
      // t typed as the double of 1/(k y0) lies a unit of its last digit
      // before it: a large y, not yet blown up; t typed as 1/(k y0) itself
      // has blown up.
      {"quadratic_ode_blowup", blowup_case(3, 1, 0.3333333333333333), "t typed just before 1/(k y0)"},
      {"quadratic_ode_blowup", blowup_case(0.2, 0.5, 10), "t typed as 1/(k y0)"},
      {"quadratic_ode_blowup", blowup_case(1.7976931348623157e308, -6.747656029152596e303, 1.2190731778676558e-301),
       "1 - k y0 t beyond the doubles"},
      // K P0 beyond the doubles, e^(-rt) within rounding of 1 (an engine
      // defect); a time before the pole (a negative population); a
      // denominator beyond the doubles (0 shown).
      {"logistic_value", logistic_value_case(7.34e191, 0.5, 1e150, 1.2e-211), "K P0 beyond the doubles"},
      {"logistic_value", logistic_value_case(157.40485547186816, 0.18291957890740349, 30.497982803465163,
                                             -39.99639442774062),
       "a time before the pole"},
      {"logistic_value", logistic_value_case(10, 1, 1000, -709), "the denominator beyond the doubles"},
      // e^(kt) near the largest double, whose check's power of two overflowed
      // (an engine defect).
      {"exponential_growth_value", exponential_growth_case(0.010169604191088326, -0.12069695088897482, -5880.701274270714),
       "e^(kt) next to the largest double"},
      // m g next to the largest double and c t/m far within rounding of 0.
      {"linear_drag_velocity", linear_drag_case(0.2889774918062006, 0.49619017495554735, -1.7976931348623157e308,
                                                0.21927409059620323, 1e-300),
       "v0 + (vt - v0)(1 - e^(-ct/m)) with vt near the largest double"},
      // m g / c below the doubles: the terminal speed divided by 0 (an
      // engine defect).
      {"quadratic_drag_velocity", quadratic_drag_case(2.3252826936553577e-303, 5e-324, 5.4940011589519e-159,
                                                      16.224744689814486, 0.0058199850581606045),
       "m g / c below the doubles"},
      // Two roots 6.6e-10 apart of a polynomial whose constant is typed with
      // 17 digits, more than a double holds: read as typed they are real.
      {"autonomous_equilibria",
       Case{{str("f", "(-1)*y^2 + (18.9800000006643)*y + (-90.060100006304207)")},
            {numbers("equilibria", {Mp::decimal("9.49"), Mp::decimal("9.4900000006643")}),
             texts("stability", {"unstable", "stable"}), number("count", Mp(2))}},
       "roots of a constant typed with 17 digits"},
      // Two roots near the largest double, whose sum leaves it.
      {"autonomous_equilibria",
       Case{{str("f", "(y - (1.79769e+308))*(y - (3.57534e+307))")},
            {numbers("equilibria", {Mp::decimal("3.57534e+307"), Mp::decimal("1.79769e+308")}),
             texts("stability", {"stable", "unstable"})}},
       "two roots whose sum leaves the doubles"},
      // A quotient y1/y0 that underflows: the signs agree, the target lies
      // behind.
      {"exponential_time_to_reach",
       refused({num("y0", 1e300), num("y1", 1e-300), num("k", 1)}, "the target is not reached for t >= 0 with this rate"),
       "a quotient below the doubles"},
  });
  // The texts as shown: the yield and the harvest agree, and the refusals
  // name their causes.
  expect_answers("logistic_harvesting", {
      {R"j({"r": 1.945e-06, "K": 0.038, "H": 1.84775e-08})j",
       R"j(SOLVED {"y_high":0.019,"y_low":0.019,"H_critical":1.84775e-8,"stability_high":"semi-stable","stability_low":"semi-stable"})j"},
      {R"j({"r": 0.5633, "K": 349800, "H": 49260.585})j",
       R"j(SOLVED {"y_high":174900.0,"y_low":174900.0,"H_critical":49260.585,"stability_high":"semi-stable","stability_low":"semi-stable"})j"},
  });
  expect_answers("logistic_value", {
      {R"j({"P0": 157.40485547186816, "r": 0.18291957890740349, "K": 30.497982803465163, "t": -39.99639442774062})j",
       "INVALID_INPUT the requested time lies before the pole of the solution at t = -1.17739, outside the solution's "
       "domain"},
  });
  expect_answers("quadratic_ode_blowup", {
      // The blow-up time 1/3 beside t = 0.3333333333333333 typed, whose double
      // is 1/3's: the digits that tell them apart, beyond the doubles.
      {R"j({"k": 3, "y0": 1, "t": 0.3333333333333333})j", R"j(SOLVED {"y":1e+16,"blowup_time":0.33333333333333333})j"},
      {R"j({"k": 0.2, "y0": 0.5, "t": 10})j", "INVALID_INPUT the solution blows up at t = 10, the requested time"},
  });
  expect_answers("torricelli_draining", {
      {R"j({"h0": 2, "k": 0.3, "t": 9.428090415820634})j", R"j(SOLVED {"h":0.0,"t_empty":9.42809041582})j"},
      {R"j({"h0": 0.09, "k": 0.3, "t": 2})j", R"j(SOLVED {"h":0.0,"t_empty":2.0})j"},
  });
}

// y' + a y = b, and y' + a y = b e^(c t), from the exact inputs.
Case linear_case(double a, double b, double y0, double t) {
  const Mp s = typed(b) / typed(a);
  return answer_or_refusal({num("a", a), num("b", b), num("y0", y0), num("t", t)},
                           {number("y", relaxed(typed(y0), s, typed(a) * typed(t))), number("y_steady", s)});
}
Case forcing_case(double a, double b, double c, double y0, double t) {
  const Mp E = exp(-typed(a) * typed(t)), k = typed(b) / (typed(a) + typed(c)), act = (typed(a) + typed(c)) * typed(t);
  // k (e^(ct) - e^(-at)) + y0 e^(-at), the difference by expm1 where the two
  // exponents are close.
  const Mp y = abs(act) < Mp(1) ? typed(y0) * E + k * E * expm1(act) : k * exp(typed(c) * typed(t)) + (typed(y0) - k) * E;
  return answer_or_refusal({num("a", a), num("b", b), num("c", c), num("y0", y0), num("t", t)},
                           {number("y", y), flag("resonant", false)});
}
// y' + a y = b with b/a beyond the doubles (a subnormal a): y alone, the
// steady value left out of the answer.
Case linear_beyond_steady_case(double a, double b, double y0, double t) {
  return Case{{num("a", a), num("b", b), num("y0", y0), num("t", t)},
              {number("y", relaxed(typed(y0), typed(b) / typed(a), typed(a) * typed(t))), absent("y_steady")}};
}
// y' + p y = q y^n from y0 = 1 where x = -(1 - n) p t lies beyond every
// range while y does not: v = r + (1 - r) e^x is (1 - r) e^x to every digit,
// so y = (1 - r)^(1/m) e^(-p t).
Case bernoulli_beyond_case(double p, double q, double n, double t) {
  const Mp m = Mp(1) - typed(n), r = typed(q) / typed(p);
  return Case{{num("p", p), num("q", q), num("n", n), num("y0", 1.0), num("t", t)},
              {number("y", pow(Mp(1) - r, Mp(1) / m) * exp(-typed(p) * typed(t)))}};
}
// The cooling, the tank and linear drag from the exact inputs.
Case cooling_case(double T0, double Ta, double k, double t) {
  return answer_or_refusal({num("T0", T0), num("Ta", Ta), num("k", k), num("t", t)},
                           {number("T", relaxed(typed(T0), typed(Ta), typed(k) * typed(t)))});
}
Case mixing_case(double V, double r, double c_in, double A0, double t) {
  const Mp L = typed(c_in) * typed(V), A = relaxed(typed(A0), L, typed(r) * typed(t) / typed(V));
  return answer_or_refusal({num("V", V), num("r", r), num("c_in", c_in), num("A0", A0), num("t", t)},
                           {number("A", A), number("A_limit", L), number("concentration", A / typed(V))});
}
Case separable_case(double a, double n, double y0, double t) {
  const Mp y = y0 == 0 ? Mp(0) : Mp(y0) * exp(Mp(a) * pow(Mp(t), Mp(n) + 1) / (Mp(n) + 1));
  return answer_or_refusal({num("a", a), num("n", n), num("y0", y0), num("t", t)}, {number("y", y)});
}
Case inflection_case(double P0, double r, double K) {
  return answer_or_refusal({num("P0", P0), num("r", r), num("K", K)},
                           {number("t_inflection", log((typed(K) - typed(P0)) / typed(P0)) / typed(r)),
                            number("P_inflection", Mp(K) / 2), number("max_rate", Mp(r) * Mp(K) / 4)});
}

// Requests whose doubles overflow in a step before what scales it back,
// whose terms cancel past the guard, or whose sum they take for the 0 of
// its rounding, where the exact inputs answer: each against its reference
// at widths far apart, every digit due (0 only for a value below the
// doubles). All were refused, or shown as 0, before.
TEST(NearlyDegenerateFirstOrder, RequestsTheExactInputsAnswer) {
  const auto exact = [](const std::function<Case()>& make) { return every_digit(settled_case(make)); };
  const std::string below = "the result is smaller than the smallest number this program can represent (about 1e-308)";
  expect_met_requests_right({
      // A c one unit from -a: terms of 4e15 that cancel to e^-1, and to
      // 1.7e-16 at t = 40.
      {"linear_first_order_exponential_forcing", exact([] { return forcing_case(1, 1, -1.0000000000000002, 0, 1); })},
      {"linear_first_order_exponential_forcing", exact([] { return forcing_case(1, 1, -1.0000000000000002, 0, 40); })},
      {"linear_first_order_exponential_forcing", exact([] {
         return forcing_case(3.356149505154685, 6.543863287243461, -3.356149505154686, -28.841258744472256,
                             10.857535390684689);
       })},
      // e^(-787) below the doubles under a y0 of -5e157.
      {"linear_first_order_exponential_forcing", exact([] {
         return forcing_case(97.20738048842588, -137.89099342179895, -97.20796503055324, -5.143842776328119e157,
                             8.098474806121642);
       })},
      // y0 + (b/a)(1 - e^(-at)) with e^(-at) within rounding of 1.
      {"linear_first_order",
       exact([] { return linear_case(-1e-50, -1e-300, 2.2250738585072014e-308, -0.010111420337042506); })},
      {"linear_first_order", exact([] { return linear_case(1e-5, 6, 1, 1); })},
      {"linear_first_order", exact([] { return linear_case(1, 1, 0, 1e-14); })},
      // K/P0 beyond the doubles, r K beyond them while r K/4 is not.
      {"logistic_inflection", exact([] { return inflection_case(1e-320, 1, 0.010740675535427353); })},
      {"logistic_inflection",
       exact([] { return inflection_case(8.686906378003536e298, 1214035621.0, 2.477177123622117e299); })},
      // e^((n - 1) p t) beyond the doubles: y is below every double, 0.0,
      // as where e^((n - 1) p t) stays inside them; in the subnormals it
      // keeps few digits and is refused.
      {"bernoulli_equation",
       exact([] { return bernoulli_case(1e150, 1e100, 1.001735551112974, 0.24063798782712684, 0.7989886998150572); })},
      {"bernoulli_equation", exact([] { return bernoulli_case(1, 1, 2, 0.5, 1000); })},
      {"bernoulli_equation", exact([] { return bernoulli_case(700, 1, 2, 1, 1.07); })},
      {"bernoulli_equation", refused({num("p", 1), num("q", 0), num("n", 3), num("y0", 1), num("t", 745)}, below)},
  });
}

// The closed forms T0 e^(-x) + Ta (1 - e^(-x)) and their kin where x is far
// within rounding of 0 and the terms far larger than the value, or cancel
// beyond 256 bits (powers of two whose products are exact), each against
// its reference at widths far apart: every digit due. Newton's cooling had
// shown 9.30353567098e+136 for 1e137 and 0.0 for 1e117 (its 40 digits lost
// k t = 1e-60 and T0 beside Ta), and the others 0.0 or a refusal where the
// cancellation went past 256 bits.
TEST(NearlyDegenerateFirstOrder, RelaxationsWhoseTermsCancelFarBelowTheirSize) {
  const auto exact = [](const std::function<Case()>& make) { return every_digit(settled_case(make)); };
  const double u = std::ldexp(1.0, -200);
  expect_met_requests_right({
      {"newton_cooling_temperature", exact([] { return cooling_case(0, -1e177, 1e-40, -1); })},
      {"newton_cooling_temperature", exact([] { return cooling_case(0, -1e177, 1e-60, -1); })},
      {"newton_cooling_temperature", exact([] { return cooling_case(1, -1e177, 1e-60, 1); })},
      {"newton_cooling_temperature", exact([] { return cooling_case(-1.224e-297, -1.011e177, 4.665e-84, -25.14); })},
      {"newton_cooling_temperature",
       exact([] { return cooling_case(41.84646193158242, -1.6424342513156873e54, 1.3051123752549817e-240,
                                      1.9518373336550007e187); })},
      {"newton_cooling_temperature", exact([&] { return cooling_case(-u, 1, 1, u); })},
      {"linear_first_order", exact([] { return linear_case(1, 1, -std::ldexp(1.0, -600), std::ldexp(1.0, -600)); })},
      {"mixing_tank", exact([] { return mixing_case(1, 1, 1, std::ldexp(1.0, -300), -std::ldexp(1.0, -300)); })},
      {"linear_drag_velocity",
       exact([] { return linear_drag_case(1, 1, 1e200, -1e200 * std::ldexp(1.0, -500), std::ldexp(1.0, -500)); })},
      {"logistic_value", exact([] {
         return logistic_value_case(std::ldexp(1.0, -300), 1, std::ldexp(1.0, -600), -std::ldexp(1.0, -300));
       })},
      {"linear_first_order_exponential_forcing", exact([] { return forcing_case(-1, -3, -2, 1, 5000); })},
      {"bernoulli_equation", exact([&] { return bernoulli_case(1, 1 / u, 2, 1, u); })},
  });
}

// Finite values the doubles refused as overflows, and values below every
// double refused: an e^x beyond the doubles before what scales it back
// inside (y0/K of Gompertz beyond them, a y0 of 5e-324), a start at its
// equilibrium that stays there however far e^x lies beyond them, a
// population below every double (0.0), a subnormal a whose b/a is beyond
// the doubles while y is y0 + b t (the steady value left out), and a
// transient beyond the doubles that the steady value brings back.
TEST(NearlyDegenerateFirstOrder, FiniteValuesAnExponentialBeyondTheDoublesLeaves) {
  const auto exact = [](const std::function<Case()>& make) { return every_digit(settled_case(make)); };
  expect_met_requests_right({
      {"gompertz_growth", exact([] { return gompertz_case(1.032e84, 4.433e-35, 1.166e-285, 0.001775); })},
      {"gompertz_growth", exact([] { return gompertz_case(2.5765676259267752e300, 0.0015284097033231496, 6.1976e-320,
                                                          0.024450289107179488); })},
      {"gompertz_growth", exact([] { return gompertz_case(7.058345823340522e148, -8.4e-323, 3.2709100430738777e-302,
                                                          -0.19088778601020753); })},
      {"gompertz_growth", exact([] { return gompertz_case(210.7706103455594, -0.023696197019916102, 3.5e-323,
                                                          9.62449488209886e-297); })},
      {"gompertz_growth", exact([] { return gompertz_case(1e300, 5.9066169826e-314, 5.4827e-319,
                                                          0.021334701555901798); })},
      {"gompertz_growth", exact([] { return gompertz_case(3.59660732464e-312, -1e-300, 14.33461441112829,
                                                          1.7976931348623157e308); })},
      {"gompertz_growth", exact([] { return gompertz_case(3, -1, 3, 800); })},
      {"exponential_growth_value", exact([] { return exponential_growth_case(5e-324, 1.46662, 636.952); })},
      {"exponential_growth_value", exact([] { return exponential_growth_case(0, 1, 800); })},
      {"separable_power", exact([] { return separable_case(1, 1, 0, 1e3); })},
      {"separable_power", exact([] { return separable_case(1, 1, 1e-300, 40); })},
      {"logistic_value", exact([] { return logistic_value_case(4.899e-269, 2.396e185, 4.468e-220, -34.27); })},
      {"logistic_value", exact([] { return logistic_value_case(1.0776261357380706e-153, 2.1102649342260108e306,
                                                               77.54949801371646, -1e300); })},
      {"logistic_value", exact([] { return logistic_value_case(3, 1, 3, -800); })},
      {"logistic_value", exact([] { return logistic_value_case(1e-300, 177.1400674677818, 1.3766920204600515e154,
                                                               -296.08899547046286); })},
      {"linear_first_order",
       linear_beyond_steady_case(5e-324, -6.4086113464826004, -0.0010113450047738806, 0.11497212161486592)},
      {"linear_first_order", exact([] { return linear_case(1, 1, 1, -1e6); })},
      {"newton_cooling_temperature", exact([] { return cooling_case(5, 5, 1, -800); })},
      {"newton_cooling_temperature", exact([] { return cooling_case(5, 5.000000000000001, 1, -740); })},
      {"mixing_tank", exact([] { return mixing_case(1, 1, 2, 2, -800); })},
      {"linear_drag_velocity", exact([] { return linear_drag_case(1, 1, 2, 2, -800); })},
      {"bernoulli_equation", exact([] { return bernoulli_case(1, 1, 2, 1, 1e6); })},
      // A v = y^(1-n) beyond the doubles whose root is inside them (160.7,
      // 531.6), a product (1 - n) p beyond them at t = 0 and next to it, and
      // an x = -(1 - n) p t beyond them where y is e^(-700): each had been
      // refused as not finite, or shown as 0.0.
      {"bernoulli_equation", exact([] { return bernoulli_case(-1, 1e-100, -200, 8, 3); })},
      {"bernoulli_equation", exact([] {
         return bernoulli_case(-37.06602742499569, 1.6989578679551775e-143, -123.18139319402302, 8.183243582631235,
                               0.11260432478529461);
       })},
      {"bernoulli_equation", exact([] {
         return bernoulli_case(1.7976931348623157e308, 2.792447902103663e144, 3.5721780272037567, 2.3532981099537524, 0);
       })},
      {"bernoulli_equation", exact([] {
         return bernoulli_case(1.7976931348623157e308, 2.792447902103663e144, 3.5721780272037567, 2.3532981099537524,
                               1e-310);
       })},
      {"bernoulli_equation", exact([] { return bernoulli_beyond_case(1, 0.5, 1e306, 700); })},
      // A transient beyond the doubles that the steady value brings back
      // inside them: 1.10282616019e+308.
      {"newton_cooling_temperature", exact([] { return cooling_case(0, -1.7e308, 1, -0.5); })},
      {"linear_first_order", exact([] { return linear_case(1, -1.7e308, 0, -0.5); })},
      {"linear_first_order_exponential_forcing", exact([] { return forcing_case(1, -1.7e308, 0, 0, -0.5); })},
  });
}

// Slopes whose terms cancel in doubles (e^t - 1 at t = 1e-12, where the
// doubles keep four digits) or whose steps leave them, at t and y as typed,
// each against its value worked out offline at 30 and at 60 digits: every
// digit due. A logistic time before the pole of a solution from above K,
// whose e^(-rt) lies beyond every double, is refused for the pole, as every
// such time is.
TEST(NearlyDegenerateFirstOrder, SlopesOfTheFunctionAsTyped) {
  const auto slope = [](const char* f, double t, double y, const char* value, const char* angle) {
    return every_digit(Case{{str("f", f), num("t", t), num("y", y)},
                            {number("slope", Mp::decimal(value)), number("angle_deg", Mp::decimal(angle))}});
  };
  expect_met_requests_right({
      {"slope_field", slope("exp(t) - 1", 1e-12, 0, "1.0000000000005e-12", "5.729577951311096876655e-11")},
      {"slope_field",
       slope("log(1 + t) - t", 0.001, 0, "-4.996669164668331906011e-7", "-0.00002862880547586301392845")},
      {"slope_field", slope("y - sin(y)", 0, 0.001, "1.66666658333333531746e-10", "9.549296108048902238569e-9")},
      {"slope_field", slope("(-0.08051)*y + (-3.04)*cos(3.843*t)", 1e150, 6, "-3.169548028786083913144",
                            "-72.48938961753023518204")},
      {"slope_field", slope("sqrt(1 + y^2)", 0, 1e300, "1e300", "90")},
      {"logistic_value", refused({num("P0", 7.863e177), num("r", 4.984e295), num("K", 1.153e-126), num("t", -3588)},
                                 "the requested time lies before the pole of the solution at t = -2.94214e-600, "
                                 "outside the solution's domain")},
  });
}

}  // namespace nearly_degenerate_first_order_test
}  // namespace vq
