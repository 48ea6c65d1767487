// The first-order closed forms at nearly degenerate inputs: nearly equal
// values, a state next to its equilibrium, a time next to a blow-up or an
// emptying, a rate next to zero and a harvest next to the maximum yield, each
// answer checked against its formula at 320 bits (nearly_degenerate.h).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "nearly_degenerate.h"

namespace vq {
namespace nearly_degenerate_first_order_test {

using namespace neardeg;


// y' + a y = b: y0 next to the steady value b/a, a t next to 0, or y(t) next
// to 0.
Draw linear_first_order(Xorshift& rng) {
  const double a = sign(rng) * (chance(rng, 30) ? magnitude(rng, -12, -4) : magnitude(rng, -2, 1));
  const double b = sign(rng) * magnitude(rng);
  const double t = magnitude(rng, -2, 1.3);
  const Mp s = Mp(b) / Mp(a);
  double y0 = sign(rng) * magnitude(rng);
  const int mode = rng.below(3);
  if (mode == 0) y0 = near(rng, s.to_double());
  if (mode == 1) y0 = near(rng, (-s * mexpm1(Mp(a) * Mp(t))).to_double());
  const Mp h = (Mp(y0) - s) * mexp(-Mp(a) * Mp(t));
  const Mp y = s + h;
  const double terms = (mabs(s) + mabs(h)).to_double();
  return {numbers({{"a", a}, {"b", b}, {"y0", y0}, {"t", t}}), {{"y", y, 1e-13 * terms}, {"y_steady", s}}, {}};
}

// y' + a y = b e^(c t): c next to -a (near resonance), or y(t) next to 0.
Draw exponential_forcing(Xorshift& rng) {
  const double a = sign(rng) * magnitude(rng, -2, 0.5);
  const double c = chance(rng, 80) ? near(rng, -a, 4, 15.5) : sign(rng) * magnitude(rng, -2, 0.5);
  const double b = sign(rng) * magnitude(rng);
  const double t = magnitude(rng, -2, 1);
  const Mp E = mexp(-Mp(a) * Mp(t));
  Mp p;
  double y0 = sign(rng) * magnitude(rng);
  if (a + c == 0) {
    p = Mp(b) * Mp(t) * E;
  } else {
    p = Mp(b) / (Mp(a) + Mp(c)) * (mexp(Mp(c) * Mp(t)) - E);
  }
  if (chance(rng, 30)) y0 = near(rng, (-p / E).to_double());
  const Mp y = p + Mp(y0) * E;
  // The terms the answer is the sum of: k e^(ct) and (y0 - k) e^(-at).
  double terms = 0;
  if (a + c != 0) {
    const Mp k = Mp(b) / (Mp(a) + Mp(c));
    terms = (mabs(k * mexp(Mp(c) * Mp(t))) + mabs((Mp(y0) - k) * E)).to_double();
  }
  return {numbers({{"a", a}, {"b", b}, {"c", c}, {"y0", y0}, {"t", t}}), {{"y", y, 1e-13 * terms}}, {}};
}

// A0 next to the limit c_in V, or r t / V next to 0.
Draw mixing_tank(Xorshift& rng) {
  const double V = magnitude(rng, -1, 4), r = magnitude(rng, -3, 2), c_in = magnitude(rng, -3, 2);
  const double t = chance(rng, 30) ? magnitude(rng, -9, -4) : magnitude(rng, -1, 2);
  const Mp L = Mp(c_in) * Mp(V);
  const double A0 = chance(rng, 70) ? near(rng, L.to_double()) : magnitude(rng);
  const Mp A = L + (Mp(A0) - L) * mexp(-Mp(r) * Mp(t) / Mp(V));
  return {numbers({{"V", V}, {"r", r}, {"c_in", c_in}, {"A0", A0}, {"t", t}}),
          {{"A", A}, {"A_limit", L}, {"concentration", A / Mp(V)}},
          {}};
}

// T0, Ta and T1 with T1 next to T0 or to Ta, or T0 next to Ta.
struct Temperatures {
  double T0, Ta, T1;
};
Temperatures temperatures(Xorshift& rng) {
  const double Ta = sign(rng) * magnitude(rng, -1, 3);
  const double T0 = chance(rng, 30) ? near(rng, Ta, 6, 12) : Ta + sign(rng) * magnitude(rng, -1, 3);
  for (int tries = 0; tries < 20; ++tries) {
    const double f = chance(rng, 50) ? std::pow(10.0, -between(rng, 3, 15)) : 1 - std::pow(10.0, -between(rng, 3, 15));
    const double T1 = Ta + (T0 - Ta) * f;
    if (std::min(T0, Ta) < T1 && T1 < std::max(T0, Ta)) return {T0, Ta, T1};
  }
  return {T0, Ta, Ta + (T0 - Ta) / 2};
}

Draw newton_cooling_time(Xorshift& rng) {
  const Temperatures T = temperatures(rng);
  const double k = magnitude(rng, -3, 1);
  const Mp t = mlog((Mp(T.T0) - Mp(T.Ta)) / (Mp(T.T1) - Mp(T.Ta))) / Mp(k);
  return {numbers({{"T0", T.T0}, {"Ta", T.Ta}, {"k", k}, {"T1", T.T1}}), {{"t", t}}, {}};
}

Draw newton_cooling_constant(Xorshift& rng) {
  const Temperatures T = temperatures(rng);
  const double t1 = magnitude(rng, -2, 2);
  const Mp k = mlog((Mp(T.T0) - Mp(T.Ta)) / (Mp(T.T1) - Mp(T.Ta))) / Mp(t1);
  return {numbers({{"T0", T.T0}, {"Ta", T.Ta}, {"T1", T.T1}, {"t1", t1}}), {{"k", k}}, {}};
}

// T(t) next to 0, or T0 next to Ta.
Draw newton_cooling_temperature(Xorshift& rng) {
  const double k = magnitude(rng, -3, 0), t = magnitude(rng, -2, 1.5);
  const double T0 = sign(rng) * magnitude(rng, -1, 3);
  const Mp E = mexp(-Mp(k) * Mp(t));
  double Ta = chance(rng, 50) ? near(rng, (-Mp(T0) * E / (Mp(1) - E)).to_double()) : near(rng, T0);
  const Mp T = Mp(Ta) + (Mp(T0) - Mp(Ta)) * E;
  return {numbers({{"T0", T0}, {"Ta", Ta}, {"k", k}, {"t", t}}), {{"T", T}}, {}};
}

// p next to 1.
Draw radiometric_age(Xorshift& rng) {
  const double T = magnitude(rng, -1, 9);
  const double p = 1 - std::pow(10.0, -between(rng, 1, 15.5));
  const Mp t = -Mp(T) * mlog(Mp(p)) / mlog(Mp(2));
  return {numbers({{"T", T}, {"p", p}}), {{"t", t}}, {}};
}

// P0 next to K, or t just after the pole of a solution from above K.
Draw logistic_value(Xorshift& rng) {
  const double K = magnitude(rng, -1, 6), r = magnitude(rng, -2, 0.5);
  double P0 = near(rng, K, 3, 15.5);
  double t = sign(rng) * magnitude(rng, -2, 1.5);
  if (chance(rng, 40)) {
    // The denominator P0 + (K - P0) e^(-r t) vanishes at t* < 0 for P0 > K.
    P0 = K * (1 + magnitude(rng, -6, 0));
    const double t_star = (-mlog(Mp(P0) / (Mp(P0) - Mp(K))) / Mp(r)).to_double();
    t = near(rng, t_star, 4, 15);
  }
  const Mp q = Mp(P0) + (Mp(K) - Mp(P0)) * mexp(-Mp(r) * Mp(t));
  return {numbers({{"P0", P0}, {"r", r}, {"K", K}, {"t", t}}), {{"P", Mp(K) * Mp(P0) / q}}, {}};
}

// P0 just below K/2.
Draw logistic_inflection(Xorshift& rng) {
  const double K = magnitude(rng, -1, 6), r = magnitude(rng, -2, 1);
  double P0 = K / 2 * (1 - std::pow(10.0, -between(rng, 1, 15.5)));
  if (!(P0 < K / 2)) P0 = std::nextafter(K / 2, 0.0);
  const Mp t = mlog((Mp(K) - Mp(P0)) / Mp(P0)) / Mp(r);
  return {numbers({{"P0", P0}, {"r", r}, {"K", K}}),
          {{"t_inflection", t}, {"P_inflection", Mp(K) / 2}, {"max_rate", Mp(r) * Mp(K) / 4}},
          {}};
}

// H just below the maximum sustainable yield r K / 4: two nearly equal roots.
Draw logistic_harvesting(Xorshift& rng) {
  const double r = magnitude(rng, -2, 1), K = magnitude(rng, -1, 6);
  const Mp Hc = Mp(r) * Mp(K) / 4;
  double H = Hc.to_double() * (1 - std::pow(10.0, -between(rng, 2, 15.5)));
  const Mp u = Mp(1) - Mp(4) * Mp(H) / (Mp(r) * Mp(K));
  if (u < Mp(0)) return {numbers({{"r", r}, {"K", K}, {"H", H}}), {}, "no equilibrium: the harvest exceeds*"};
  const Mp s = msqrt(u);
  const Mp m = Mp(K) / 2;
  std::vector<Expected> e{{"y_high", m * (Mp(1) + s)}, {"y_low", m * (Mp(1) - s)}, {"H_critical", Hc}};
  return {numbers({{"r", r}, {"K", K}, {"H", H}}), e, {}};
}

// a t^(n+1) next to 0.
Draw separable_power(Xorshift& rng) {
  const double a = sign(rng) * magnitude(rng, -10, 0), n = between(rng, 0, 3), t = magnitude(rng, -2, 1);
  const double y0 = sign(rng) * magnitude(rng);
  const Mp e = Mp(a) * mpow(Mp(t), Mp(n) + 1) / (Mp(n) + 1);
  return {numbers({{"a", a}, {"n", n}, {"y0", y0}, {"t", t}}), {{"y", Mp(y0) * mexp(e)}}, {}};
}

// t just before the blow-up time 1/(k y0).
Draw quadratic_ode_blowup(Xorshift& rng) {
  const double k = sign(rng) * magnitude(rng, -2, 1), y0 = sign(rng) * magnitude(rng, -2, 2);
  const Mp T = Mp(1) / (Mp(k) * Mp(y0));
  const double t = T < Mp(0) ? magnitude(rng, -2, 1) : T.to_double() * (1 - std::pow(10.0, -between(rng, 2, 15.5)));
  const Mp D = Mp(1) - Mp(k) * Mp(y0) * Mp(t);
  if (D <= Mp(0)) return {numbers({{"k", k}, {"y0", y0}, {"t", t}}), {}, "the solution blows up at t = *"};
  std::vector<Expected> e{{"y", Mp(y0) / D}};
  if (Mp(0) < T) e.push_back({"blowup_time", T});
  return {numbers({{"k", k}, {"y0", y0}, {"t", t}}), e, {}};
}

// v0 next to the terminal speed.
Draw quadratic_drag_velocity(Xorshift& rng) {
  const double m = magnitude(rng, -1, 2), c = magnitude(rng, -2, 1), g = magnitude(rng, 0, 1.2);
  const Mp vt = msqrt(Mp(m) * Mp(g) / Mp(c));
  const double v0 = near(rng, vt.to_double(), 3, 15.5);
  const double t = magnitude(rng, -3, 0.5);
  const Mp x = Mp(g) * Mp(t) / vt;
  Mp v = vt;
  if (Mp(v0) < vt) v = vt * mtanh(x + matanh(Mp(v0) / vt));
  if (vt < Mp(v0)) v = vt / mtanh(x + matanh(vt / Mp(v0)));
  return {numbers({{"m", m}, {"c", c}, {"g", g}, {"v0", v0}, {"t", t}}), {{"v", v}, {"v_terminal", vt}}, {}};
}

// t just before the tank is empty.
Draw torricelli_draining(Xorshift& rng) {
  const double h0 = magnitude(rng, -2, 2), k = magnitude(rng, -2, 0.5);
  const Mp t_empty = Mp(2) * msqrt(Mp(h0)) / Mp(k);
  const double t = t_empty.to_double() * (1 - std::pow(10.0, -between(rng, 1, 15.5)));
  const Mp root = msqrt(Mp(h0)) - Mp(k) * Mp(t) / 2;
  const Mp h = Mp(0) < root ? root * root : Mp(0);
  return {numbers({{"h0", h0}, {"k", k}, {"t", t}}), {{"h", h}, {"t_empty", t_empty}}, {}};
}

// f = y - c t with y next to c t, c typed in the text.
Draw slope_field(Xorshift& rng) {
  const std::string c = typed(sign(rng) * magnitude(rng, -2, 2), 4);
  const double t = sign(rng) * magnitude(rng, -1, 2);
  const Mp ct = Mp::decimal(c) * Mp(t);
  const double y = near(rng, ct.to_double(), 3, 15.5);
  const Mp slope = Mp(y) - ct;
  GivenInputs in{{"f", "y - (" + c + ")*t"}, {"t", t}, {"y", y}};
  return {in, {{"slope", slope}}, {}};
}

// k t next to 0.
Draw exponential_growth_value(Xorshift& rng) {
  const double y0 = sign(rng) * magnitude(rng), k = sign(rng) * magnitude(rng, -12, 0), t = magnitude(rng, -2, 2);
  return {numbers({{"y0", y0}, {"k", k}, {"t", t}}), {{"y", Mp(y0) * mexp(Mp(k) * Mp(t))}}, {}};
}

// y1 next to y0.
Draw exponential_time_to_reach(Xorshift& rng) {
  const double y0 = sign(rng) * (chance(rng, 20) ? std::round(magnitude(rng, 0, 4)) : magnitude(rng));
  const double y1 = near(rng, y0);
  const Mp L = mlog(Mp(y1) / Mp(y0));
  const double k = (L < Mp(0) ? -1 : 1) * magnitude(rng, -7, 0);
  return {numbers({{"y0", y0}, {"y1", y1}, {"k", k}}), {{"t", L / Mp(k)}}, {}};
}

// t / T next to 0.
Draw half_life_decay(Xorshift& rng) {
  const double N0 = magnitude(rng), T = magnitude(rng, -1, 6), t = sign(rng) * magnitude(rng, -6, 1);
  const Mp ln2 = mlog(Mp(2));
  return {numbers({{"N0", N0}, {"T", T}, {"t", t}}),
          {{"N", Mp(N0) * mexp(-ln2 * Mp(t) / Mp(T))}, {"k", ln2 / Mp(T)}},
          {}};
}

Draw doubling_time(Xorshift& rng) {
  const double k = sign(rng) * magnitude(rng, -12, 3);
  return {numbers({{"k", k}}), {{"t_char", mlog(Mp(2)) / mabs(Mp(k))}}, {}};
}

// y2 next to y1, and sometimes t2 next to t1.
Draw exponential_from_two_points(Xorshift& rng) {
  const double t1 = sign(rng) * magnitude(rng, -2, 1.5);
  const double t2 = chance(rng, 30) ? near(rng, t1, 3, 12) : t1 + sign(rng) * magnitude(rng, -1, 1.5);
  const double y1 = sign(rng) * magnitude(rng);
  const double y2 = near(rng, y1);
  const Mp k = mlog(Mp(y2) / Mp(y1)) / (Mp(t2) - Mp(t1));
  return {numbers({{"t1", t1}, {"y1", y1}, {"t2", t2}, {"y2", y2}}), {{"k", k}, {"y0", Mp(y1) * mexp(-k * Mp(t1))}}, {}};
}

// y0 next to K.
Draw gompertz_growth(Xorshift& rng) {
  const double K = magnitude(rng, -1, 6), y0 = near(rng, K), r = sign(rng) * magnitude(rng, -2, 0), t = magnitude(rng, -1, 1);
  const Mp y = Mp(K) * mexp(mlog(Mp(y0) / Mp(K)) * mexp(-Mp(r) * Mp(t)));
  return {numbers({{"y0", y0}, {"r", r}, {"K", K}, {"t", t}}), {{"y", y}}, {}};
}

// v0 next to the terminal velocity, or v(t) next to 0.
Draw linear_drag_velocity(Xorshift& rng) {
  const double m = magnitude(rng, -1, 2), c = magnitude(rng, -2, 1), g = magnitude(rng, 0, 1.2), t = magnitude(rng, -2, 1);
  const Mp vt = Mp(m) * Mp(g) / Mp(c);
  const Mp E = mexp(-Mp(c) * Mp(t) / Mp(m));
  const double v0 = chance(rng, 50) ? near(rng, vt.to_double()) : near(rng, (-vt * (Mp(1) - E) / E).to_double());
  const Mp v = vt + (Mp(v0) - vt) * E;
  return {numbers({{"m", m}, {"c", c}, {"g", g}, {"v0", v0}, {"t", t}}), {{"v", v}, {"v_terminal", vt}}, {}};
}

// y0^(1-n) next to q/p, or n next to 1.
Draw bernoulli_equation(Xorshift& rng) {
  const double p = sign(rng) * magnitude(rng, -1, 0.5), t = magnitude(rng, -2, 0.5);
  const double n = chance(rng, 30) ? near(rng, 1.0, 3, 9) : between(rng, -2, 4);
  const double y0 = magnitude(rng, -1, 1);
  const Mp m = Mp(1) - Mp(n);
  const double q = chance(rng, 50) ? near(rng, (Mp(p) * mpow(Mp(y0), m)).to_double()) : sign(rng) * magnitude(rng, -1, 1);
  const Mp r = Mp(q) / Mp(p);
  const Mp w = mpow(Mp(y0), m);
  const Mp v = r + (w - r) * mexp(-m * Mp(p) * Mp(t));
  GivenInputs in = numbers({{"p", p}, {"q", q}, {"n", n}, {"y0", y0}, {"t", t}});
  if (v <= Mp(0) || (r <= Mp(0) && v <= Mp(1e-12) * w)) return {in, {}, "the solution reaches zero or becomes unbounded before t"};
  return {in, {{"y", mpow(v, Mp(1) / m)}}, {}};
}

// f = (y - p1)(y - p2) with p2 typed next to p1, sometimes times (y - p3).
Draw autonomous_equilibria(Xorshift& rng) {
  const auto [p1, p2] = typed_pair(rng, sign(rng) * magnitude(rng, -1, 2), 3, 12);
  std::string f = "(y - (" + p1 + "))*(y - (" + p2 + "))";
  std::vector<std::pair<Mp, int>> roots{{Mp::decimal(p1), 1}, {Mp::decimal(p2), 1}};
  if (chance(rng, 40)) {
    const std::string p3 = typed(sign(rng) * magnitude(rng, -1, 2), 3);
    f += "*(y - (" + p3 + "))";
    roots.push_back({Mp::decimal(p3), 1});
  }
  std::sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Expected> e;
  for (size_t i = 0; i < roots.size(); ++i) e.push_back({"equilibria[" + std::to_string(i) + "]", roots[i].first});
  return {{{"f", f}}, e, {}};
}

const std::vector<Capability>& table() {
  static const std::vector<Capability> caps{
      {"linear_first_order", 300, linear_first_order, common_causes()},
      {"linear_first_order_exponential_forcing", 300, exponential_forcing, common_causes()},
      {"mixing_tank", 200, mixing_tank, common_causes()},
      {"newton_cooling_time", 300, newton_cooling_time, common_causes()},
      {"newton_cooling_temperature", 300, newton_cooling_temperature, common_causes()},
      {"newton_cooling_constant", 300, newton_cooling_constant, common_causes()},
      {"radiometric_age", 200, radiometric_age, common_causes()},
      {"logistic_value", 300, logistic_value, common_causes()},
      {"logistic_inflection", 200, logistic_inflection, common_causes()},
      {"logistic_harvesting", 300, logistic_harvesting, common_causes()},
      {"separable_power", 200, separable_power, common_causes()},
      {"quadratic_ode_blowup", 300, quadratic_ode_blowup, common_causes()},
      {"quadratic_drag_velocity", 200, quadratic_drag_velocity, common_causes()},
      {"torricelli_draining", 300, torricelli_draining, common_causes()},
      {"slope_field", 200, slope_field, common_causes()},
      {"exponential_growth_value", 200, exponential_growth_value, common_causes()},
      {"exponential_time_to_reach", 300, exponential_time_to_reach, common_causes()},
      {"half_life_decay", 200, half_life_decay, common_causes()},
      {"doubling_time", 100, doubling_time, common_causes()},
      {"exponential_from_two_points", 300, exponential_from_two_points, common_causes()},
      {"gompertz_growth", 300, gompertz_growth, common_causes()},
      {"linear_drag_velocity", 300, linear_drag_velocity, common_causes()},
      {"bernoulli_equation", 300, bernoulli_equation, common_causes()},
      {"autonomous_equilibria", 60, autonomous_equilibria, {"two equilibria are too close to separate"}},
  };
  return caps;
}

// Nearly equal values in the exponential models: the quotient's rounding
// had left wrong digits, or a check by the logarithms of the two magnitudes
// that disagreed with them (INTERNAL_ERROR).
TEST(NearlyDegenerateFirstOrder, NearlyEqualValuesOfExponentialModels) {
  expect_named_answers({
      {"exponential_time_to_reach", numbers({{"y0", 100}, {"y1", 100.00001}, {"k", 1e-6}}),
       R"(SOLVED {"t":0.0999999950317})"},  // 0.0999999950317417 exactly
      {"exponential_time_to_reach", numbers({{"y0", 100}, {"y1", 100.0001}, {"k", 0.01}}),
       R"(SOLVED {"t":0.0000999999500034})"},  // 9.99999500033530e-05 exactly
      {"exponential_time_to_reach", numbers({{"y0", -2}, {"y1", -2.0000000000000004}, {"k", 1}}),
       R"(SOLVED {"t":2.22044604925e-16})"},
      {"exponential_time_to_reach", numbers({{"y0", 1.5e308}, {"y1", 1.6e308}, {"k", 1}}),
       R"(SOLVED {"t":0.0645385211376})"},
      {"exponential_from_two_points",
       numbers({{"t1", 0.8749456809367031}, {"y1", 823.3438870744005}, {"t2", 15.551382112723493}, {"y2", 823.3438870744031}}),
       R"(SOLVED {"k":2.16389477968e-16,"y0":823.343887074})"},  // k = 2.16389477968e-16 exactly
  });
}

TEST(NearlyDegenerateFirstOrder, AnswersHaveRightDigitsOrNameTheCause) { sweep_all(table(), 0x9e3779b97f4a7c15ULL); }

}  // namespace nearly_degenerate_first_order_test
}  // namespace vq
