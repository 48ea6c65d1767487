#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "base/json.h"
#include "engine/engine.h"
#include "procedures/first_order/first_order.h"
#include "py/text.h"
#include "subject.h"

namespace vq {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Number inputs by symbol, in the given order.
GivenInputs numbers(std::initializer_list<std::pair<const char*, double>> items) {
  GivenInputs in;
  for (const auto& [name, value] : items) in.emplace_back(name, value);
  return in;
}
// A text input f followed by numbers.
GivenInputs text_and(const char* f, std::initializer_list<std::pair<const char*, double>> items) {
  GivenInputs in{{"f", std::string(f)}};
  for (const auto& [name, value] : items) in.emplace_back(name, value);
  return in;
}

// The values of an answer as one JSON object: output name -> value.
std::string values_text(const Outcome& o) {
  JsonObject members;
  for (const AnswerValue& v : o.values) members.push_back({v.name, v.value});
  return json_write(JsonValue(std::move(members))).text;
}

constexpr const char* kNotFinite = "the result is not finite (it overflows)";
constexpr const char* kExpOverflow = "the result overflows (exponent too large)";
constexpr const char* kCancelled = "the result is lost to cancellation between large terms (ill-conditioned inputs)";
constexpr const char* kFiniteInputs = "every input must be a finite number";

struct Case {
  const char* key;
  GivenInputs in;
  std::string expected;  // SOLVED: the values as JSON; INVALID_INPUT: the message after the name
  const char* label;
  const char* outcome = "SOLVED";
};

void expect_answers(const Case* begin, const Case* end) {
  const Engine& engine = model_engine();
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(std::string(c->key) + ": " + c->label);
    Outcome o = solve(engine, c->key, c->in, std::nullopt);
    ASSERT_EQ(o.outcome, c->outcome) << o.message;
    if (o.outcome == "SOLVED") {
      EXPECT_EQ(values_text(o), c->expected);
    } else if (o.outcome == "INVALID_INPUT") {
      const ProcedureSpec* p = find_capability(engine.pack.procedures, c->key);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(o.message, p->name + ": " + c->expected + ".");
    }
  }
}

GivenInputs lin(double a, double b, double y0, double t) { return numbers({{"a", a}, {"b", b}, {"y0", y0}, {"t", t}}); }
GivenInputs expo(double a, double b, double c, double y0, double t) {
  return numbers({{"a", a}, {"b", b}, {"c", c}, {"y0", y0}, {"t", t}});
}
GivenInputs tank(double V, double r, double c_in, double A0, double t) {
  return numbers({{"V", V}, {"r", r}, {"c_in", c_in}, {"A0", A0}, {"t", t}});
}

TEST(FirstOrder, LinearEquationsAndTheMixingTank) {
  const Case cases[] = {
      {"linear_first_order", lin(2, 6, 1, 1), R"({"y":2.72932943353,"y_steady":3.0})", "worked example"},
      {"linear_first_order", lin(0.5, 3, 0, 4), R"({"y":5.18798830058,"y_steady":6.0})", "second form"},
      {"linear_first_order", lin(0, 6, 1, 1), "a must not be 0 (then y = y0 + b t directly)", "a = 0",
       "INVALID_INPUT"},
      {"linear_first_order", lin(-0.0, 6, 1, 1), "a must not be 0 (then y = y0 + b t directly)", "a = -0.0",
       "INVALID_INPUT"},
      {"linear_first_order", lin(2e-5, 6, 1, 1), R"({"y":6.99992000061,"y_steady":300000.0})", "tiny a survives"},
      {"linear_first_order", lin(1e-5, 6, 1, 1), kCancelled, "tinier a cancels", "INVALID_INPUT"},
      {"linear_first_order", lin(2, 6, 3, 50), R"({"y":3.0,"y_steady":3.0})", "y0 at the steady value"},
      {"linear_first_order", lin(-1, 0, 1, 2), R"({"y":7.38905609893,"y_steady":0.0})", "b = 0, a < 0: no -0.0"},
      {"linear_first_order", lin(-1, 0, 1, 709), R"({"y":8.21840746155e+307,"y_steady":0.0})", "largest e^t"},
      {"linear_first_order", lin(-1, 0, 1, 710), kExpOverflow, "e^t overflows", "INVALID_INPUT"},
      {"linear_first_order", lin(1, 1, 0, 1e-14), R"({"y":0.0,"y_steady":1.0})", "below 1e-13 of its terms"},
      {"linear_first_order", lin(1, 1, 0, 1e-12), R"({"y":9.9997787828e-13,"y_steady":1.0})", "just above"},
      {"linear_first_order", lin(1, 1, 0, -1), R"({"y":-1.71828182846,"y_steady":1.0})", "negative t"},
      {"linear_first_order", lin(-1, 0, 1e300, 700), kNotFinite, "the transient overflows", "INVALID_INPUT"},
      {"linear_first_order", lin(kNan, 0, 1, 1), kFiniteInputs, "NaN", "INVALID_INPUT"},

      {"linear_first_order_exponential_forcing", expo(1, 2, 0.5, 0, 2), R"({"y":3.44392872696,"resonant":false})",
       "worked example"},
      {"linear_first_order_exponential_forcing", expo(1, 2, -1, 0, 2), R"({"y":0.541341132946,"resonant":true})",
       "c = -a"},
      {"linear_first_order_exponential_forcing", expo(0, 6, 0, 1, 1), R"({"y":7.0,"resonant":true})",
       "a = c = 0 is resonant"},
      {"linear_first_order_exponential_forcing", expo(2, 6, 0, 1, 1), R"({"y":2.72932943353,"resonant":false})",
       "c = 0 is the constant forcing"},
      {"linear_first_order_exponential_forcing", expo(1, 2, 800, 0, 1), kExpOverflow, "e^(ct) overflows",
       "INVALID_INPUT"},
      {"linear_first_order_exponential_forcing", expo(1, 2, kInf, 0, 1), kFiniteInputs, "infinite c",
       "INVALID_INPUT"},

      {"mixing_tank", tank(100, 5, 0.2, 0, 10), R"({"A":7.86938680575,"A_limit":20.0,"concentration":0.0786938680575})",
       "worked example"},
      {"mixing_tank", tank(500, 10, 0, 50, 30), R"({"A":27.4405818047,"A_limit":0.0,"concentration":0.0548811636094})",
       "pure flushing"},
      {"mixing_tank", tank(0, 5, 0.2, 0, 10), "needs V > 0, r > 0, c_in >= 0, A0 >= 0", "V = 0", "INVALID_INPUT"},
      {"mixing_tank", tank(-0.0, 5, 0.2, 0, 10), "needs V > 0, r > 0, c_in >= 0, A0 >= 0", "V = -0.0",
       "INVALID_INPUT"},
      {"mixing_tank", tank(100, 0, 0.2, 0, 10), "needs V > 0, r > 0, c_in >= 0, A0 >= 0", "r = 0", "INVALID_INPUT"},
      {"mixing_tank", tank(100, 5, -0.1, 0, 10), "needs V > 0, r > 0, c_in >= 0, A0 >= 0", "c_in < 0",
       "INVALID_INPUT"},
      {"mixing_tank", tank(100, 5, -0.0, -0.0, 10), R"({"A":0.0,"A_limit":0.0,"concentration":0.0})",
       "-0.0 is accepted for c_in and A0"},
      {"mixing_tank", tank(100, 5, 0.2, 3, 0), R"({"A":3.0,"A_limit":20.0,"concentration":0.03})", "t = 0"},
      {"mixing_tank", tank(100, 5, 0.2, 0, 1e6), R"({"A":20.0,"A_limit":20.0,"concentration":0.2})", "large t"},
      {"mixing_tank", tank(1, 1, 0, 1, -709), R"({"A":8.21840746155e+307,"A_limit":0.0,"concentration":8.21840746155e+307})",
       "negative t"},
      {"mixing_tank", tank(1, 1, 0, 1, -710), kExpOverflow, "negative t overflows", "INVALID_INPUT"},
      {"mixing_tank", tank(1e-300, 1, 0, 1e10, 0), kNotFinite, "the concentration overflows", "INVALID_INPUT"},
  };
  expect_answers(std::begin(cases), std::end(cases));
}

GivenInputs cooling_time(double T0, double Ta, double k, double T1) {
  return numbers({{"T0", T0}, {"Ta", Ta}, {"k", k}, {"T1", T1}});
}
GivenInputs cooling_temperature(double T0, double Ta, double k, double t) {
  return numbers({{"T0", T0}, {"Ta", Ta}, {"k", k}, {"t", t}});
}
GivenInputs cooling_constant(double T0, double Ta, double T1, double t1) {
  return numbers({{"T0", T0}, {"Ta", Ta}, {"T1", T1}, {"t1", t1}});
}
GivenInputs age(double T, double p) { return numbers({{"T", T}, {"p", p}}); }

TEST(FirstOrder, CoolingAndDating) {
  constexpr const char* kTarget = "T1 must lie between the ambient temperature and T0";
  constexpr const char* kPositiveK = "the cooling constant k must be positive";
  constexpr const char* kConstantGuard = "needs t1 > 0 and T1 strictly between Ta and T0";
  constexpr const char* kAgeGuard = "needs a positive half-life T and a remaining fraction p in (0, 1]";
  const Case cases[] = {
      {"newton_cooling_time", cooling_time(90, 20, 0.1, 40), R"({"t":12.527629685})", "worked example"},
      {"newton_cooling_time", cooling_time(90, 20, 0.1, 10), kTarget, "beyond Ta", "INVALID_INPUT"},
      {"newton_cooling_time", cooling_time(90, 20, 0.1, 95), kTarget, "beyond T0", "INVALID_INPUT"},
      {"newton_cooling_time", cooling_time(90, 20, 0.3, 90), R"({"t":0.0})", "T1 = T0 cooling"},
      {"newton_cooling_time", cooling_time(20, 90, 0.1, 40), R"({"t":3.36472236621})", "warming"},
      {"newton_cooling_time", cooling_time(20, 90, 0.1, 20), kTarget, "warming, T1 = T0", "INVALID_INPUT"},
      {"newton_cooling_time", cooling_time(20, 90, 0.1, 90), kTarget, "warming, T1 = Ta", "INVALID_INPUT"},
      {"newton_cooling_time", cooling_time(50, 50, 0.1, 50), kTarget, "T0 = Ta", "INVALID_INPUT"},
      {"newton_cooling_time", cooling_time(90, 20, 0, 500), kPositiveK, "k = 0 before the target", "INVALID_INPUT"},
      {"newton_cooling_time", cooling_time(90, 20, -1, 40), kPositiveK, "k < 0", "INVALID_INPUT"},
      {"newton_cooling_time", cooling_time(90, 20, 1e-310, 40), kNotFinite, "t infinite", "INVALID_INPUT"},
      {"newton_cooling_time", cooling_time(kInf, 20, -1, 40), kFiniteInputs, "inputs before k", "INVALID_INPUT"},

      {"newton_cooling_temperature", cooling_temperature(90, 20, 0.1, 5), R"({"T":62.4571461799})", "worked example"},
      {"newton_cooling_temperature", cooling_temperature(50, 50, 0.1, 5), R"({"T":50.0})", "T0 = Ta"},
      {"newton_cooling_temperature", cooling_temperature(90, 20, 1, -710), kExpOverflow, "back in time overflows",
       "INVALID_INPUT"},
      {"newton_cooling_temperature", cooling_temperature(90, 20, 1, 800), R"({"T":20.0})", "underflow to Ta"},
      {"newton_cooling_temperature", cooling_temperature(90, 20, -0.1, 5), kPositiveK, "k < 0", "INVALID_INPUT"},

      {"newton_cooling_constant", cooling_constant(90, 20, 60, 5), R"({"k":0.111923157587})", "worked example"},
      {"newton_cooling_constant", cooling_constant(90, 20, 60, 0), kConstantGuard, "t1 = 0", "INVALID_INPUT"},
      {"newton_cooling_constant", cooling_constant(90, 20, 60, -1), kConstantGuard, "t1 < 0", "INVALID_INPUT"},
      {"newton_cooling_constant", cooling_constant(90, 20, 20, 5), kConstantGuard, "T1 = Ta", "INVALID_INPUT"},
      {"newton_cooling_constant", cooling_constant(90, 20, 90, 5), kConstantGuard, "T1 = T0", "INVALID_INPUT"},
      {"newton_cooling_constant", cooling_constant(50, 50, 50, 5), kConstantGuard, "T0 = Ta", "INVALID_INPUT"},

      {"radiometric_age", age(5730, 0.25), R"({"t":11460.0})", "two half-lives"},
      {"radiometric_age", age(10, 0.6), R"({"t":7.36965594166})", "second form"},
      {"radiometric_age", age(10, 1), R"({"t":0.0})", "nothing decayed"},
      {"radiometric_age", age(10, 1.5), kAgeGuard, "p > 1", "INVALID_INPUT"},
      {"radiometric_age", age(10, 0), kAgeGuard, "p = 0", "INVALID_INPUT"},
      {"radiometric_age", age(0, 0.5), kAgeGuard, "T = 0", "INVALID_INPUT"},
  };
  expect_answers(std::begin(cases), std::end(cases));
}

GivenInputs logistic(double P0, double r, double K, double t) {
  return numbers({{"P0", P0}, {"r", r}, {"K", K}, {"t", t}});
}
GivenInputs inflection(double P0, double r, double K) { return numbers({{"P0", P0}, {"r", r}, {"K", K}}); }
GivenInputs harvest(double r, double K, double H) { return numbers({{"r", r}, {"K", K}, {"H", H}}); }

TEST(FirstOrder, LogisticGrowthAndHarvesting) {
  constexpr const char* kLogisticGuard = "needs P0 > 0, K > 0 and r > 0";
  constexpr const char* kInflectionGuard = "needs r > 0, K > 0 and 0 < P0 < K/2 (the inflection lies ahead)";
  constexpr const char* kHarvestGuard = "needs r > 0, K > 0 and H >= 0";
  const std::string collapse = "no equilibrium: the harvest exceeds the maximum sustainable yield rK/4 = ";
  const Case cases[] = {
      {"logistic_value", logistic(10, 0.5, 1000, 8), R"({"P":355.460987137})", "worked example"},
      {"logistic_value", logistic(50, 0.2, 500, 10), R"({"P":225.42653019})", "second form"},
      {"logistic_value", logistic(10, 0.5, 1000, 0), R"({"P":10.0})", "t = 0"},
      {"logistic_value", logistic(10, 0.5, 1000, 1e6), R"({"P":1000.0})", "large t"},
      {"logistic_value", logistic(2000, 0.5, 1000, 8), R"({"P":1009.24246023})", "decay from above K"},
      {"logistic_value", logistic(1000, 0.5, 1000, 3), R"({"P":1000.0})", "P0 = K"},
      {"logistic_value", logistic(2000, 1, 1000, -0.5), R"({"P":5693.48449872})", "back in time before the pole"},
      {"logistic_value", logistic(2000, 1, 1000, -1), R"({"P":-2784.42238235})", "beyond the pole"},
      {"logistic_value", logistic(10, 1, 1000, -709), R"({"P":0.0})", "denominator overflows"},
      {"logistic_value", logistic(10, 1, 1000, -710), kExpOverflow, "e^(-rt) overflows", "INVALID_INPUT"},
      {"logistic_value", logistic(10, 0.5, -1000, 8), kLogisticGuard, "K < 0", "INVALID_INPUT"},
      {"logistic_value", logistic(0, 0.5, 1000, 8), kLogisticGuard, "P0 = 0", "INVALID_INPUT"},
      {"logistic_value", logistic(10, -0.0, 1000, 8), kLogisticGuard, "r = -0.0", "INVALID_INPUT"},
      {"logistic_value", logistic(999.9999999, 1, 1000, -30), "", "the check's form loses precision",
       "INTERNAL_ERROR"},

      {"logistic_inflection", inflection(10, 0.5, 1000),
       R"({"t_inflection":9.19023970027,"P_inflection":500.0,"max_rate":125.0})", "worked example"},
      {"logistic_inflection", inflection(20, 0.3, 600),
       R"({"t_inflection":11.2243194333,"P_inflection":300.0,"max_rate":45.0})", "second form"},
      {"logistic_inflection", inflection(499.99, 0.5, 1000),
       R"({"t_inflection":0.0000800000000104,"P_inflection":500.0,"max_rate":125.0})", "just below K/2"},
      {"logistic_inflection", inflection(700, 0.5, 1000), kInflectionGuard, "past the inflection", "INVALID_INPUT"},
      {"logistic_inflection", inflection(500, 0.5, 1000), kInflectionGuard, "P0 = K/2", "INVALID_INPUT"},
      {"logistic_inflection", inflection(10, 0, 1000), kInflectionGuard, "r = 0", "INVALID_INPUT"},
      {"logistic_inflection", inflection(10, 0.5, -4), kInflectionGuard, "K < 0", "INVALID_INPUT"},

      {"logistic_harvesting", harvest(0.5, 1000, 100),
       R"({"y_high":723.60679775,"y_low":276.39320225,"H_critical":125.0,"stability_high":"stable","stability_low":"unstable"})",
       "worked example"},
      {"logistic_harvesting", harvest(0.79, 1000, 100),
       R"({"y_high":851.308584465,"y_low":148.691415535,"H_critical":197.5,"stability_high":"stable","stability_low":"unstable"})",
       "variant"},
      {"logistic_harvesting", harvest(0.5, 1000, 125),
       R"({"y_high":500.0,"y_low":500.0,"H_critical":125.0,"stability_high":"semi-stable","stability_low":"semi-stable"})",
       "at the maximum sustainable yield"},
      {"logistic_harvesting", harvest(2, 3, 1.5),
       R"({"y_high":1.5,"y_low":1.5,"H_critical":1.5,"stability_high":"semi-stable","stability_low":"semi-stable"})",
       "semi-stable, small numbers"},
      {"logistic_harvesting", harvest(0.5, 1000, 124.99),
       R"({"y_high":504.472135955,"y_low":495.527864045,"H_critical":125.0,"stability_high":"stable","stability_low":"unstable"})",
       "just below"},
      {"logistic_harvesting", harvest(0.5, 1000, -0.0),
       R"({"y_high":1000.0,"y_low":0.0,"H_critical":125.0,"stability_high":"stable","stability_low":"unstable"})",
       "no harvest"},
      {"logistic_harvesting", harvest(1, 1, 1e-12),
       R"({"y_high":0.999999999999,"y_low":1e-12,"H_critical":0.25,"stability_high":"stable","stability_low":"unstable"})",
       "tiny harvest keeps its digits"},
      {"logistic_harvesting", harvest(0.5, 1000, 200), collapse + "125 (collapse)", "collapse", "INVALID_INPUT"},
      {"logistic_harvesting", harvest(0.5, 1000, 125.0000001), collapse + "125 (collapse)", "just above",
       "INVALID_INPUT"},
      {"logistic_harvesting", harvest(0.5, 1000.5, 200), collapse + "125.062 (collapse)", "six digits",
       "INVALID_INPUT"},
      {"logistic_harvesting", harvest(0.5, 1000, -1), kHarvestGuard, "H < 0", "INVALID_INPUT"},
      {"logistic_harvesting", harvest(0, 1000, 1), kHarvestGuard, "r = 0", "INVALID_INPUT"},
  };
  expect_answers(std::begin(cases), std::end(cases));
}

TEST(FirstOrder, LogisticCheckArrangement) {
  const struct {
    double P0, r, K, t;
    const char* expected;
  } rows[] = {
      {10, 0.5, 1000, 8, "{'P': 355.460987137}"},
      {50, 0.2, 500, 10, "{'P': 225.42653019}"},
      {10, 0.5, 1000, 0, "{'P': 10.0}"},
      {1000, 0.5, 1000, 7, "{'P': 1000.0}"},
      {2000, 0.5, 1000, 3, "{'P': 1125.57484805}"},
      {10, 0.5, 1000, 100, "{'P': 1000.0}"},
      {10, 1, 1000, -710, "Value(\"the result overflows (exponent too large)\")"},
  };
  for (const auto& row : rows) {
    PyResult r = check_logistic_value(make_float(row.P0), make_float(row.r), make_float(row.K), make_float(row.t));
    EXPECT_EQ(r.ok() ? py_repr(*r) : r.error().debug_text(), row.expected);
  }
}

GivenInputs separable(double a, double n, double y0, double t) {
  return numbers({{"a", a}, {"n", n}, {"y0", y0}, {"t", t}});
}
GivenInputs blowup(double k, double y0, double t) { return numbers({{"k", k}, {"y0", y0}, {"t", t}}); }
GivenInputs drag(double m, double c, double g, double v0, double t) {
  return numbers({{"m", m}, {"c", c}, {"g", g}, {"v0", v0}, {"t", t}});
}
GivenInputs draining(double h0, double k, double t) { return numbers({{"h0", h0}, {"k", k}, {"t", t}}); }

TEST(FirstOrder, SeparableDragAndDraining) {
  constexpr const char* kSeparableGuard = "needs n >= 0 and t >= 0";
  constexpr const char* kDragGuard = "needs m, c, g > 0, v0 >= 0 and t >= 0";
  constexpr const char* kTankGuard = "needs h0 > 0, k > 0 and t >= 0";
  const Case cases[] = {
      {"separable_power", separable(2, 1, 3, 1), R"({"y":8.15484548538})", "worked example, 3e"},
      {"separable_power", separable(2, 1, 3, 0), R"({"y":3.0})", "t = 0"},
      {"separable_power", separable(1, 0, 1, 2), R"({"y":7.38905609893})", "n = 0"},
      {"separable_power", separable(1, 0.5, 1, 1), R"({"y":1.94773404105})", "fractional n"},
      {"separable_power", separable(2, -1, 3, 1), kSeparableGuard, "n < 0", "INVALID_INPUT"},
      {"separable_power", separable(2, 1, 3, -1), kSeparableGuard, "t < 0", "INVALID_INPUT"},
      {"separable_power", separable(2, -0.0, 3, -0.0), R"({"y":3.0})", "negative zeros pass"},
      {"separable_power", separable(2, 1, 0, 1), R"({"y":0.0})", "y0 = 0"},
      {"separable_power", separable(-2000, 1, 3, 1), R"({"y":0.0})", "exponent underflows"},
      {"separable_power", separable(2000, 1, 3, 1), kExpOverflow, "exponent overflows", "INVALID_INPUT"},
      {"separable_power", separable(0, 2, 3, 5), R"({"y":3.0})", "a = 0"},
      {"separable_power", separable(1, 2, 1, 1e200), "", "t^(n+1) beyond the double range", "INTERNAL_ERROR"},

      {"quadratic_ode_blowup", blowup(1, 0.5, 1), R"({"y":1.0,"blowup_time":2.0})", "worked example"},
      {"quadratic_ode_blowup", blowup(2, 1, 0.25), R"({"y":2.0,"blowup_time":0.5})", "second form"},
      {"quadratic_ode_blowup", blowup(1, 0.5, 3), "the solution blows up at t = 2, before the requested time",
       "past the blow-up", "INVALID_INPUT"},
      {"quadratic_ode_blowup", blowup(3, 1, 1), "the solution blows up at t = 0.333333, before the requested time",
       "six digits", "INVALID_INPUT"},
      {"quadratic_ode_blowup", blowup(1, 0.5, 2), "the solution blows up at t = 2, before the requested time",
       "at the blow-up time", "INVALID_INPUT"},
      {"quadratic_ode_blowup", blowup(-1, 1, 1), R"({"y":0.5})", "k y0 < 0: no blow-up"},
      {"quadratic_ode_blowup", blowup(0, 2, 1), R"({"y":2.0})", "k = 0"},
      {"quadratic_ode_blowup", blowup(5, 0.7, 0), R"({"y":0.7,"blowup_time":0.285714285714})", "t = 0"},
      {"quadratic_ode_blowup", blowup(1e-160, 1e-150, 1), kNotFinite, "blow-up time beyond the range",
       "INVALID_INPUT"},
      {"quadratic_ode_blowup", blowup(1, 0.5, -1), "needs t >= 0", "t < 0", "INVALID_INPUT"},

      {"quadratic_drag_velocity", drag(80, 0.25, 9.81, 0, 5), R"({"v":39.4514324566,"v_terminal":56.0285641437})",
       "worked example"},
      {"quadratic_drag_velocity", drag(80, 0.25, 9.81, 100, 5), R"({"v":61.793439644,"v_terminal":56.0285641437})",
       "faster than terminal"},
      {"quadratic_drag_velocity", drag(80, 0.25, 9.81, 100, 0), R"({"v":100.0,"v_terminal":56.0285641437})",
       "coth branch at t = 0"},
      {"quadratic_drag_velocity", drag(80, 0.25, 9.81, 30, 0), R"({"v":30.0,"v_terminal":56.0285641437})",
       "tanh branch at t = 0"},
      {"quadratic_drag_velocity", drag(80, 0.25, 9.81, 0, 0), R"({"v":0.0,"v_terminal":56.0285641437})", "at rest"},
      {"quadratic_drag_velocity", drag(1, 1, 1, 1, 7), R"({"v":1.0,"v_terminal":1.0})", "at terminal velocity"},
      {"quadratic_drag_velocity", drag(80, 0.25, 9.81, 0, 100), R"({"v":56.0285641437,"v_terminal":56.0285641437})",
       "large t"},
      {"quadratic_drag_velocity", drag(80, 0, 9.81, 0, 5), kDragGuard, "c = 0", "INVALID_INPUT"},
      {"quadratic_drag_velocity", drag(80, 0.25, 9.81, -1, 5), kDragGuard, "v0 < 0", "INVALID_INPUT"},
      {"quadratic_drag_velocity", drag(-0.0, 0.25, 9.81, 0, 5), kDragGuard, "m = -0.0", "INVALID_INPUT"},
      {"quadratic_drag_velocity", drag(80, 0.25, 9.81, -0.0, -0.0), R"({"v":0.0,"v_terminal":56.0285641437})",
       "v0 and t of -0.0"},

      {"torricelli_draining", draining(4, 0.2, 5), R"({"h":2.25,"t_empty":20.0})", "worked example"},
      {"torricelli_draining", draining(5, 0.2, 5), R"({"h":3.0139320225,"t_empty":22.360679775})", "h0 = 5"},
      {"torricelli_draining", draining(4, 0.2, 20), R"({"h":0.0,"t_empty":20.0})", "empty at t_empty"},
      {"torricelli_draining", draining(4, 0.2, 50), R"({"h":0.0,"t_empty":20.0})", "stays empty"},
      {"torricelli_draining", draining(2, 0.2, 0), R"({"h":2.0,"t_empty":14.1421356237})", "t = 0"},
      {"torricelli_draining", draining(-4, 0.2, 5), kTankGuard, "h0 < 0", "INVALID_INPUT"},
      {"torricelli_draining", draining(4, -0.0, 5), kTankGuard, "k = -0.0", "INVALID_INPUT"},
      {"torricelli_draining", draining(4, 0.2, -1), kTankGuard, "t < 0", "INVALID_INPUT"},
  };
  expect_answers(std::begin(cases), std::end(cases));
}

TEST(FirstOrder, SlopeFieldOfATypedFunction) {
  const Case cases[] = {
      {"slope_field", text_and("t + y", {{"t", 1}, {"y", 2}}), R"({"slope":3.0,"angle_deg":71.5650511771})",
       "worked example"},
      {"slope_field", text_and("t + y", {{"t", 2}, {"y", 2}}), R"({"slope":4.0,"angle_deg":75.9637565321})",
       "variant"},
      {"slope_field", text_and("t*y - 1", {{"t", 2}, {"y", 0.5}}), R"({"slope":0.0,"angle_deg":0.0})", "flat"},
      {"slope_field", text_and("t*y - 2", {{"t", 2}, {"y", 0.5}}), R"({"slope":-1.0,"angle_deg":-45.0})", "falling"},
      {"slope_field", text_and("-t", {{"t", 0}, {"y", 0}}), R"({"slope":0.0,"angle_deg":0.0})", "negative zero"},
      {"slope_field", text_and("y", {{"t", 0}, {"y", 1e300}}), R"({"slope":1e+300,"angle_deg":90.0})", "steep"},
      {"slope_field", text_and("y/3", {{"t", 0}, {"y", 1}}), R"({"slope":0.333333333333,"angle_deg":18.4349488229})",
       "angle of the unrounded slope"},
      {"slope_field", text_and("log(y)", {{"t", 1}, {"y", 2}}), R"({"slope":0.69314718056,"angle_deg":34.7276557727})",
       "log"},
      {"slope_field", text_and("log(y)", {{"t", 1}, {"y", -2}}), "the expression is not defined there (ValueError)",
       "log of a negative number", "INVALID_INPUT"},
      {"slope_field", text_and("1/(t - 1)", {{"t", 1}, {"y", 0}}),
       "the expression is not defined there (ZeroDivisionError)", "pole", "INVALID_INPUT"},
      {"slope_field", text_and("x + y", {{"t", 1}, {"y", 2}}), "cannot read the expression 'x + y': unknown name: x",
       "unknown variable", "INVALID_INPUT"},
      {"slope_field", text_and("t + y", {{"t", 1e308}, {"y", 1e308}}), "the expression is not finite there",
       "infinite value", "INVALID_INPUT"},
      {"slope_field", text_and("(t", {{"t", kInf}, {"y", 2}}), kFiniteInputs, "inputs before the text",
       "INVALID_INPUT"},
  };
  expect_answers(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace vq
