/*
 * Runs the first-order procedures through solve on the model engine and compares whole answers as
 * text. Small builders turn positional numbers into named inputs, each test lists its requests in
 * a table of Case rows, and expect_answers solves the rows and checks either the JSON of the
 * values or the refusal message. Two tests take typed decimals instead of doubles, to pin results
 * on an exact boundary and the agreement of different procedures on one equation. One more test
 * calls the check of the logistic value directly, without the engine. The tables also fix which
 * guard speaks first when several inputs are bad.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "answer_text.h"
#include "base/json.h"
#include "decimal_boundaries.h"
#include "engine/engine.h"
#include "procedures/first_order/first_order.h"
#include "py/text.h"
#include "subject.h"

namespace vq {
namespace first_order_test {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Infinity and NaN are passed as inputs to show that the finiteness guard refuses them before a
// procedure's own conditions are looked at.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Number inputs by symbol, in the given order.
GivenInputs numbers(std::initializer_list<std::pair<const char*, double>> items) {
  GivenInputs in;
  for (const auto& [name, value] : items) in.emplace_back(name, value);
  return in;
}
// A text input f followed by numbers.
GivenInputs text_and(const char* f, std::initializer_list<std::pair<const char*, double>> items) {
  // The expression comes first under the fixed name f. With an empty list of numbers it is the
  // sole input, as the equilibria requests need it.
  GivenInputs in{{"f", std::string(f)}};
  for (const auto& [name, value] : items) in.emplace_back(name, value);
  return in;
}

// The values of an answer as one JSON object: output name -> value.
std::string values_text(const Outcome& o) {
  // Because the result is compared as a string, a row pins the names, the order and the spelling
  // of the numbers as well as their values: 3.0 and 3 differ, and an output that is left out, such
  // as blowup_time when there is no blow-up, has to be missing from the expected text too.
  JsonObject members;
  for (const AnswerValue& v : o.values) members.push_back({v.name, v.value});
  return json_write(JsonValue(std::move(members))).text;
}

// Messages shared by several tables. They are stored without the procedure's name and without the
// final period, since expect_answers adds both; a period typed here would make the comparison
// fail.
constexpr const char* kNotFinite = "the result is not finite (it overflows)";
constexpr const char* kExpOverflow = "the result overflows (exponent too large)";
constexpr const char* kCancelled = "the result is lost to cancellation between large terms (ill-conditioned inputs)";
constexpr const char* kFiniteInputs = "every input must be a finite number";

struct Case {
  const char* key;
  GivenInputs in;
  std::string expected;  // SOLVED: the values as JSON; INVALID_INPUT: the message after the name
  const char* label;
  // Last and with a default, so that a solved row can stop after its label and a refused row adds
  // one more string.
  const char* outcome = "SOLVED";
};

// Takes a pair of pointers so that tables of any length can share it. An outcome other than SOLVED
// or INVALID_INPUT would be compared by its name alone, without values or message.
void expect_answers(const Case* begin, const Case* end) {
  const Engine& engine = model_engine();
  for (const Case* c = begin; c != end; ++c) {
    // Names the row in the failures below, which would otherwise all point at the same lines of
    // this helper.
    SCOPED_TRACE(std::string(c->key) + ": " + c->label);
    Outcome o = solve(engine, c->key, c->in, std::nullopt);
    // This stops the helper at the first row with the wrong outcome, so the rows after it are not
    // tried. A wrong value or message uses EXPECT instead and lets the loop go on. The message is
    // printed because it tells why a row that should be solved was refused.
    ASSERT_EQ(o.outcome, c->outcome) << o.message;
    if (o.outcome == "SOLVED") {
      EXPECT_EQ(values_text(o), c->expected);
    } else if (o.outcome == "INVALID_INPUT") {
      // The display name is looked up in the pack by the key instead of being repeated in the
      // tables. For the key linear_first_order and a = 0 the expected text is that name, then ": a
      // must not be 0 (then y = y0 + b t directly)", then a period.
      const ProcedureSpec* p = find_capability(engine.pack.procedures, c->key);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(o.message, p->name + ": " + c->expected + ".");
    }
  }
}

// The rows fit y' + a y = b, so y = b/a + (y0 - b/a) e^(-a t). For 2, 6, 1, 1 the steady value is
// 6/2 = 3 and y = 3 - 2 e^(-2) = 2.72932943353.
GivenInputs lin(double a, double b, double y0, double t) { return numbers({{"a", a}, {"b", b}, {"y0", y0}, {"t", t}}); }
// Here the right side is b e^(c t). For 1, 2, 0.5, 0, 2 the answer is 2/(1 + 0.5) (e^1 - e^(-2)) =
// 3.44392872696. The divisor a + c is 0 when c = -a, which is why that case needs a formula of its
// own.
GivenInputs expo(double a, double b, double c, double y0, double t) {
  return numbers({{"a", a}, {"b", b}, {"c", c}, {"y0", y0}, {"t", t}});
}
// The amount tends to c_in V and approaches it at the rate r/V. For 100, 5, 0.2, 0, 10 that gives
// a limit of 20 and A = 20 (1 - e^(-0.5)) = 7.86938680575; dividing by V gives the concentration.
GivenInputs tank(double V, double r, double c_in, double A0, double t) {
  return numbers({{"V", V}, {"r", r}, {"c_in", c_in}, {"A0", A0}, {"t", t}});
}

// The resonant rows use y = (y0 + b t) e^(-a t): for 1, 2, -1, 0, 2 this is 4 e^(-2) =
// 0.541341132946, and for a = c = 0 it is 1 + 6 = 7. The resonant flag is part of the answer, so
// taking the wrong formula shows even where the numbers would be close. With c = 0 and a = 2 the
// forcing is constant, and y has to agree with the first linear row, 2.72932943353.
TEST(FirstOrder, LinearEquationsAndTheMixingTank) {
  // The exponents 709 and 710 stand on the two sides of the double range: e^709 is about 8.2e307
  // and fits, e^710 does not. Two messages keep the causes apart. An exponential that overflows by
  // itself is reported as too large an exponent, while 1e300 e^700, where both factors fit and
  // their product does not, is reported as a result that is not finite. The same holds for
  // 1e10/1e-300 in the tank's concentration. Negative zeros count as zero in the guards, and an
  // answer of zero is written 0.0, without a sign.
  const Case cases[] = {
      {"linear_first_order", lin(2, 6, 1, 1), R"({"y":2.72932943353,"y_steady":3.0})", "worked example"},
      {"linear_first_order", lin(0.5, 3, 0, 4), R"({"y":5.18798830058,"y_steady":6.0})", "second form"},
      {"linear_first_order", lin(0, 6, 1, 1), "a must not be 0 (then y = y0 + b t directly)", "a = 0",
       "INVALID_INPUT"},
      {"linear_first_order", lin(-0.0, 6, 1, 1), "a must not be 0 (then y = y0 + b t directly)", "a = -0.0",
       "INVALID_INPUT"},
      {"linear_first_order", lin(2e-5, 6, 1, 1), R"({"y":6.9999200006,"y_steady":300000.0})", "tiny a survives"},
      {"linear_first_order", lin(1e-5, 6, 1, 1), R"({"y":6.99996000015,"y_steady":600000.0})",
       "tinier a cancels in doubles, not in the exact recompute"},
      {"linear_first_order", lin(2, 6, 3, 50), R"({"y":3.0,"y_steady":3.0})", "y0 at the steady value"},
      {"linear_first_order", lin(-1, 0, 1, 2), R"({"y":7.38905609893,"y_steady":0.0})", "b = 0, a < 0: no -0.0"},
      {"linear_first_order", lin(-1, 0, 1, 709), R"({"y":8.21840746155e+307,"y_steady":0.0})", "largest e^t"},
      {"linear_first_order", lin(-1, 0, 1, 710), kExpOverflow, "e^t overflows", "INVALID_INPUT"},
      // 1 - e^(-t) in doubles is below the rounding of its terms; from the
      // exact inputs it is 9.99999999999995e-15.
      {"linear_first_order", lin(1, 1, 0, 1e-14), R"({"y":1e-14,"y_steady":1.0})", "below 1e-13 of its terms"},
      {"linear_first_order", lin(1, 1, 0, 1e-12), R"({"y":9.99999999999e-13,"y_steady":1.0})", "just above"},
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

// The three cooling builders differ in their last two arguments: the time request takes k and the
// target T1, the temperature request k and t, and the constant request the measured T1 and its
// time t1. They are all plain doubles, so the compiler does not notice a swap.
GivenInputs cooling_time(double T0, double Ta, double k, double T1) {
  return numbers({{"T0", T0}, {"Ta", Ta}, {"k", k}, {"T1", T1}});
}
GivenInputs cooling_temperature(double T0, double Ta, double k, double t) {
  return numbers({{"T0", T0}, {"Ta", Ta}, {"k", k}, {"t", t}});
}
GivenInputs cooling_constant(double T0, double Ta, double T1, double t1) {
  return numbers({{"T0", T0}, {"Ta", Ta}, {"T1", T1}, {"t1", t1}});
}
// T is the half-life here, not a temperature as in the cooling requests above; p is the fraction
// that remains.
GivenInputs age(double T, double p) { return numbers({{"T", T}, {"p", p}}); }

// Boundaries typed as decimals, each on its side as exact arithmetic puts
// it, with a unit of a typed digit either side: a harvest at the maximum
// sustainable yield rK/4 (r = 1.1, K = 50, H = 13.75, whose doubles put the
// yield a unit above H), a time at the blow-up 1/(k y0), and one at which
// the tank empties, 2 sqrt(h0)/k (h0 = 0.0729, k = 0.03, t = 18, whose
// doubles left a film of 1e-34).
TEST(FirstOrder, BoundariesTypedAsDecimals) {
  using boundarytest::Exact;
  using boundarytest::expect_sides;
  // Each entry gives the typed inputs and then the one that is moved off the boundary. The side is
  // the sign of 4H - rK in exact rationals: 4 * 13.75 = 55 and 1.1 * 50 = 55 give 0. Since the
  // side follows that sign and not the direction of the move, raising H leads to the positive
  // side, while raising r or K leads to the negative one.
  expect_sides("logistic_harvesting",
               {{{{"r", "1.1"}, {"K", "50"}, {"H", "13.75"}}, "H"},
                {{{"r", "0.7"}, {"K", "90"}, {"H", "15.75"}}, "H"},
                {{{"r", "0.10"}, {"K", "30"}, {"H", "0.75"}}, "r"},
                {{{"r", "0.5"}, {"K", "100"}, {"H", "12.5"}}, "K"}},
               [](const Exact& v) { return (Rational(4) * v.at("H") - v.at("r") * v.at("K")).sign(); },
               [](int side) -> std::vector<std::string> {
                 // On the boundary the two equilibria fall together at K/2, so both carry the same
                 // label. On either side the label differs or there is no equilibrium at all,
                 // which makes these labels enough to tell the three sides apart.
                 if (side == 0) return {R"("stability_high":"semi-stable","stability_low":"semi-stable")"};
                 if (side > 0) return {"INVALID_INPUT no equilibrium: the harvest exceeds the maximum sustainable yield"};
                 return {R"("stability_high":"stable","stability_low":"unstable")"};
               });
  // The blow-up time is 1/(k y0), so the sign of k y0 t - 1 tells on which side t lies without a
  // division. In the first entry 0.2 * 0.5 * 10 is exactly 1.
  expect_sides("quadratic_ode_blowup",
               {{{{"k", "0.2"}, {"y0", "0.5"}, {"t", "10"}}, "t"},
                {{{"k", "0.1"}, {"y0", "0.8"}, {"t", "12.5"}}, "t"},
                {{{"k", "0.4"}, {"y0", "0.5"}, {"t", "5.0"}}, "y0"}},
               [](const Exact& v) { return (v.at("k") * v.at("y0") * v.at("t") - Rational(1)).sign(); },
               [](int side) -> std::vector<std::string> {
                 // The boundary belongs to the refused side. The text stops before the number
                 // because the blow-up time changes when y0 is the input that is moved; below the
                 // boundary y is huge and differs from entry to entry, so the outcome alone is
                 // asked for.
                 return {side >= 0 ? "INVALID_INPUT the solution blows up at t = " : "SOLVED"};
               });
  // P0 = K/2 typed with more digits than a double holds: its neighbours read
  // as the double 0.35 too.
  expect_sides("logistic_inflection", {{{{"P0", "0.35000000000000000"}, {"r", "0.3"}, {"K", "0.7"}}, "P0"}},
               [](const Exact& v) { return (v.at("K") - Rational(2) * v.at("P0")).sign(); },
               [](int side) -> std::vector<std::string> {
                 // ln(1 + 2e-17/0.34999999999999999)/0.3 below K/2.
                 if (side > 0) return {R"("t_inflection":1.90476190476e-16,"P_inflection":0.35)"};
                 // Covers both P0 = K/2 and P0 above it: the condition is strict, so only a
                 // positive K - 2 P0 is answered.
                 return {"INVALID_INPUT needs r > 0, K > 0 and 0 < P0 < K/2 (the inflection lies ahead)"};
               });
  // The tank is empty from t = 2 sqrt(h0)/k onwards, and at that time and later the height must be
  // exactly 0, not a small remainder.
  expect_sides("torricelli_draining",
               {{{{"h0", "0.0729"}, {"k", "0.03"}, {"t", "18"}}, "t"},
                {{{"h0", "0.09"}, {"k", "0.3"}, {"t", "2.0"}}, "t"},
                {{{"h0", "2.25"}, {"k", "0.6"}, {"t", "5"}}, "k"}},
               [](const Exact& v) {
                 // A square root would leave the rationals, so the condition is squared: with k
                 // and t positive, t >= 2 sqrt(h0)/k is the same as (k t)^2 >= 4 h0. In the first
                 // entry k t = 0.54, and 0.54^2 = 0.2916 = 4 * 0.0729 gives sign 0.
                 const Rational kt = v.at("k") * v.at("t");
                 return (kt * kt - Rational(4) * v.at("h0")).sign();
               },
               [](int side) -> std::vector<std::string> {
                 // The comma after 0.0 closes the number. Without it a thin film such as 0.0004
                 // would begin with the same characters and pass for an empty tank.
                 return {side >= 0 ? R"("h":0.0,)" : R"(!"h":0.0,)"};
               });
}

// One equation, y' = y - 10.3 from y(0) = 10.3000000001 (or its twin with
// 20), typed in every first-order family that holds it, answers alike: the
// closed form of the typed decimals, 10.3 + 1e-10 e^27.6. The doubles' y0 -
// 10.3 is 1.0000000036e-10, whose error e^27.6 carries into the fifth digit
// (107.245518213 had been shown).
TEST(FirstOrder, OneEquationAnswersAlikeInEveryFamily) {
  const char* kY = R"("y":107.245510192)";
  const char* kT = R"("T":107.245510192)";
  // Each row puts the growth rate 1 and the constant value 10.3 into the terms of its family. The
  // linear forms use a = -1 and b = -10.3, and the Bernoulli form does the same with n = 0.
  // Cooling, the tank and the drag decay towards their limit for positive times, so they take t =
  // -27.6 and run backwards, which gives the same factor e^27.6. The tank has r/V = 1 and c_in V =
  // 10.3, the drag m g/c = 10.3. Then 1e-10 e^27.6 is about 96.9455, and adding 10.3 gives
  // 107.2455.
  const std::pair<const char*, const char*> requests[][2] = {
      {{"linear_first_order", R"({"a": -1, "b": -10.3, "y0": 10.3000000001, "t": 27.6})"}, {kY, ""}},
      {{"linear_first_order_exponential_forcing", R"({"a": -1, "b": -10.3, "c": 0, "y0": 10.3000000001, "t": 27.6})"},
       {kY, ""}},
      {{"bernoulli_equation", R"({"p": -1, "q": -10.3, "n": 0, "y0": 10.3000000001, "t": 27.6})"}, {kY, ""}},
      {{"newton_cooling_temperature", R"({"T0": 10.3000000001, "Ta": 10.3, "k": 1, "t": -27.6})"}, {kT, ""}},
      {{"mixing_tank", R"({"V": 1, "r": 1, "c_in": 10.3, "A0": 10.3000000001, "t": -27.6})"},
       {R"("A":107.245510192)", ""}},
      {{"linear_drag_velocity", R"({"m": 1, "c": 1, "g": 10.3, "v0": 10.3000000001, "t": -27.6})"},
       {R"("v":107.245510192)", ""}},
  };
  // A row is an array of two pairs, and the binding splits it into the request, which is a key
  // with its JSON inputs, and the expectation. Of the expectation only the first member is read.
  for (const auto& [request, expected] : requests) {
    const std::string answer = answertest::answer_text(request.first, request.second);
    // Searches for a fragment instead of comparing whole answers, because the families return
    // different further outputs beside this value, such as a steady value or a concentration.
    EXPECT_NE(answer.find(expected.first), std::string::npos) << request.first << " " << request.second << ": " << answer;
  }
}

// The cooling time is ln((T0 - Ta)/(T1 - Ta))/k: for 90, 20, 0.1, 40 that is ln(70/20)/0.1 =
// 12.527629685. The constant is the same relation solved for k: ln(70/40)/5 = 0.111923157587. The
// age is T log2(1/p), so p = 0.25 gives two half-lives, 2 * 5730 = 11460.
TEST(FirstOrder, CoolingAndDating) {
  // The guards of the cooling time have an order that the rows fix. An infinite T0 together with k
  // = -1 is reported as an input that is not finite, and k = 0 together with the unreachable
  // target 500 is reported as a bad k. The target is therefore judged last.
  constexpr const char* kTarget = "T1 must lie between the ambient temperature and T0";
  constexpr const char* kPositiveK = "the cooling constant k must be positive";
  constexpr const char* kConstantGuard = "needs t1 > 0 and T1 strictly between Ta and T0";
  constexpr const char* kAgeGuard = "needs a positive half-life T and a remaining fraction p in (0, 1]";
  // With Ta = -1e300 the two differences T0 - Ta and T1 - Ta are the same double, and their
  // quotient is 1. The time still has to come out as (90 - 40)/1e300/0.1 = 5e-298, so the
  // difference T0 - T1 must be formed before it is set against Ta. At the other end, k = 1e-310
  // makes the quotient exceed the double range, which is refused. Going forward 800 time units,
  // e^(-800) vanishes and the temperature is Ta itself.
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
      {"newton_cooling_time", cooling_time(90, -1e300, 0.1, 40), R"({"t":5e-298})", "Ta far below (was 0.0)"},
      // T1 next to T0: the ratio (T0 - Ta)/(T1 - Ta) rounds to 1 (t was 0.0),
      // while log1p of (T0 - T1)/(T1 - Ta) keeps the time; T0 - T1 is 4e-15
      // as typed, where the doubles' difference read 3.55e-15 (3.87798804097e-17).
      {"newton_cooling_time",
       cooling_time(11.49791996287998, -115.4396728370912, 0.7217112654742358, 11.497919962879976),
       R"({"t":4.36622637407e-17})", "T1 next to T0"},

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
      // p next to 1: 1/p rounded first gave 1.44282329732e-12, and for T
      // above about 25 a value the check refused; 1 - p of the double gave
      // 1.44266312599e-12, of p as typed 1e-12.
      {"radiometric_age", age(1, 0.999999999999), R"({"t":1.44269504089e-12})", "p next to 1"},
      {"radiometric_age", age(30, 0.999999999999), R"({"t":4.32808512267e-11})", "p next to 1, T = 30"},
      {"radiometric_age", age(5730, 0.5), R"({"t":5730.0})", "one half-life, p = 0.5 at the switch"},
      {"radiometric_age", age(5730, 0.9), R"({"t":870.97772544})", "p above 0.5"},
      // 1/p beyond the double range (the result was "not finite"); ln p is
      // not. p is 5e-324 as typed (its double 4.94e-324 gave 6154020.0).
      {"radiometric_age", age(5730, 5e-324), R"({"t":6153921.29874})", "smallest p"},
      {"radiometric_age", age(10, 1.5), kAgeGuard, "p > 1", "INVALID_INPUT"},
      {"radiometric_age", age(10, 0), kAgeGuard, "p = 0", "INVALID_INPUT"},
      {"radiometric_age", age(0, 0.5), kAgeGuard, "T = 0", "INVALID_INPUT"},
  };
  expect_answers(std::begin(cases), std::end(cases));
}

// The rows fit P = K/(1 + (K/P0 - 1) e^(-r t)). For 10, 0.5, 1000, 8 the denominator is 1 + 99
// e^(-4) = 2.81324827, which gives 355.460987137.
GivenInputs logistic(double P0, double r, double K, double t) {
  return numbers({{"P0", P0}, {"r", r}, {"K", K}, {"t", t}});
}
// The inflection lies where P reaches K/2, at t = ln((K - P0)/P0)/r. For 10, 0.5, 1000 this is
// ln(99)/0.5 = 9.19023970027, with the largest rate r K/4 = 125.
GivenInputs inflection(double P0, double r, double K) { return numbers({{"P0", P0}, {"r", r}, {"K", K}}); }
// The equilibria solve r y (1 - y/K) = H. For 0.5, 1000, 100 they are 500 (1 +- sqrt(0.2)), that
// is 723.60679775 and 276.39320225.
GivenInputs harvest(double r, double K, double H) { return numbers({{"r", r}, {"K", K}, {"H", H}}); }

// Starting above K the solution has a pole in the past, where the denominator 1 + (K/P0 - 1) e^(-r
// t) reaches 0. For P0 = 2000, K = 1000 and r = 1 that is 1 - 0.5 e^(-t) = 0, so t = -ln 2 =
// -0.693147. At t = -0.5 the denominator is still 0.17563936 and P = 5693.48449872. At t = -1 it
// is negative, and the formula would give a negative P on the other branch, so the request has to
// be refused and not computed.
TEST(FirstOrder, LogisticGrowthAndHarvesting) {
  constexpr const char* kLogisticGuard = "needs P0 > 0, K > 0 and r > 0";
  constexpr const char* kInflectionGuard = "needs r > 0, K > 0 and 0 < P0 < K/2 (the inflection lies ahead)";
  constexpr const char* kHarvestGuard = "needs r > 0, K > 0 and H >= 0";
  // A std::string and not a const char*, so that the rows can append the yield with +. The yield
  // has six significant digits unless more are needed to tell it from H: r = 0.5 and K = 1000.5
  // give 125.0625, written as 125.062.
  const std::string collapse = "no equilibrium: the harvest exceeds the maximum sustainable yield rK/4 = ";
  // In the row with H = 1e-12 the lower equilibrium is itself about 1e-12. Computed as (1 - sqrt(1
  // - 4e-12))/2 it would lose most of its digits to the subtraction. The product of the two
  // equilibria is H K/r, so dividing that by the upper one, 1e-12/0.999999999999, keeps them. At
  // the maximum yield both equilibria are K/2 and both are listed, and with no harvest they are K
  // and 0.
  const Case cases[] = {
      {"logistic_value", logistic(10, 0.5, 1000, 8), R"({"P":355.460987137})", "worked example"},
      {"logistic_value", logistic(50, 0.2, 500, 10), R"({"P":225.42653019})", "second form"},
      {"logistic_value", logistic(10, 0.5, 1000, 0), R"({"P":10.0})", "t = 0"},
      {"logistic_value", logistic(10, 0.5, 1000, 1e6), R"({"P":1000.0})", "large t"},
      {"logistic_value", logistic(2000, 0.5, 1000, 8), R"({"P":1009.24246023})", "decay from above K"},
      {"logistic_value", logistic(1000, 0.5, 1000, 3), R"({"P":1000.0})", "P0 = K"},
      {"logistic_value", logistic(2000, 1, 1000, -0.5), R"({"P":5693.48449872})", "back in time before the pole"},
      {"logistic_value", logistic(2000, 1, 1000, -1),
       "the requested time lies before the pole of the solution at t = -0.693147, outside the solution's domain",
       "beyond the pole", "INVALID_INPUT"},
      // The pole 2 ln(1/2) = -1.386294361 with the digits that tell it from t.
      {"logistic_value", logistic(2000, 0.5, 1000, -1.3862944),
       "the requested time lies before the pole of the solution at t = -1.38629436, outside the solution's domain",
       "just before the pole", "INVALID_INPUT"},
      {"logistic_value", logistic(2000, 0.5, 1000, -1.3862943), R"({"P":32722572149.8})", "just after the pole"},
      // The denominator leaves the doubles while P does not.
      {"logistic_value", logistic(10, 1, 1000, -709), R"({"P":1.22907146528e-307})", "denominator overflows"},
      // e^(-rt) beyond the doubles while P is not: 4.5215012380557e-308.
      {"logistic_value", logistic(10, 1, 1000, -710), R"({"P":4.52150123806e-308})", "e^(-rt) overflows"},
      {"logistic_value", logistic(10, 0.5, -1000, 8), kLogisticGuard, "K < 0", "INVALID_INPUT"},
      {"logistic_value", logistic(0, 0.5, 1000, 8), kLogisticGuard, "P0 = 0", "INVALID_INPUT"},
      {"logistic_value", logistic(10, -0.0, 1000, 8), kLogisticGuard, "r = -0.0", "INVALID_INPUT"},
      // P0 next to K: the check's K/P0 - 1 lost the digits that e^(-rt)
      // magnifies and refused this right answer ("did not pass the checks");
      // P0 is 999.9999999 as typed (its double gives 0.934887785263).
      {"logistic_value", logistic(999.9999999, 1, 1000, -30), R"({"P":0.93488746435})", "P0 next to K, far back"},

      {"logistic_inflection", inflection(10, 0.5, 1000),
       R"({"t_inflection":9.19023970027,"P_inflection":500.0,"max_rate":125.0})", "worked example"},
      {"logistic_inflection", inflection(20, 0.3, 600),
       R"({"t_inflection":11.2243194333,"P_inflection":300.0,"max_rate":45.0})", "second form"},
      // ln(500.01/499.99)/0.5 = 8.00000000106667e-5 as typed (the doubles'
      // K - 2 P0 read ...106).
      {"logistic_inflection", inflection(499.99, 0.5, 1000),
       R"({"t_inflection":0.0000800000000107,"P_inflection":500.0,"max_rate":125.0})", "just below K/2"},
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
      // The largest harvest with the digits that tell it from H: either side
      // of r K/4 = 0.525007497.
      {"logistic_harvesting", harvest(0.3, 7.00009996, 0.5250076), collapse + "0.525007 (collapse)", "just above",
       "INVALID_INPUT"},
      {"logistic_harvesting", harvest(0.3, 7.00009996, 0.525007497000001), collapse + "0.525007497 (collapse)",
       "in the fifteenth digit above", "INVALID_INPUT"},
      {"logistic_harvesting", harvest(0.3, 7.00009996, 0.5250073),
       R"({"y_high":3.50219397914,"y_low":3.49790598086,"H_critical":0.525007497,"stability_high":"stable","stability_low":"unstable"})",
       "just below"},
      {"logistic_harvesting", harvest(0.3, 7.00009996, 0.525007496999999),
       R"({"y_high":3.50005013275,"y_low":3.50004982725,"H_critical":0.525007497,"stability_high":"stable","stability_low":"unstable"})",
       "in the fifteenth digit below"},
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

// Calls the recomputation by itself, so that an error in its own formula shows here and is not
// just seen as a failed comparison in solve. Several rows repeat requests from the table above and
// must give the same digits, among them t = -710, where e^(-r t) alone leaves the double range
// although P = 4.52150123806e-308 does not.
TEST(FirstOrder, LogisticCheckArrangement) {
  const struct {
    double P0, r, K, t;
    // The text of the returned dict, with quotes and floats as Python writes them, and not the
    // JSON used in the other tables.
    const char* expected;
  } rows[] = {
      {10, 0.5, 1000, 8, "{'P': 355.460987137}"},
      {50, 0.2, 500, 10, "{'P': 225.42653019}"},
      {10, 0.5, 1000, 0, "{'P': 10.0}"},
      {1000, 0.5, 1000, 7, "{'P': 1000.0}"},
      {2000, 0.5, 1000, 3, "{'P': 1125.57484805}"},
      {10, 0.5, 1000, 100, "{'P': 1000.0}"},
      {10, 1, 1000, -710, "{'P': 4.52150123806e-308}"},
  };
  for (const auto& row : rows) {
    PyResult r = check_logistic_value(make_float(row.P0), make_float(row.r), make_float(row.K), make_float(row.t));
    // If the check returns an error, its debug text takes the place of the dict. The comparison
    // then fails with the reason in view, and the result is not dereferenced without a value.
    EXPECT_EQ(r.ok() ? py_repr(*r) : r.error().debug_text(), row.expected);
  }
}

// The rows fit y = y0 e^(a t^(n+1)/(n+1)). For 2, 1, 3, 1 the exponent is 2 * 1/2 = 1, so y = 3e =
// 8.15484548538.
GivenInputs separable(double a, double n, double y0, double t) {
  return numbers({{"a", a}, {"n", n}, {"y0", y0}, {"t", t}});
}
// Fits y = y0/(1 - k y0 t). For 1, 0.5, 1 that is 0.5/0.5 = 1, with the blow-up at 1/(1 * 0.5) =
// 2.
GivenInputs blowup(double k, double y0, double t) { return numbers({{"k", k}, {"y0", y0}, {"t", t}}); }
// Shared by the quadratic drag here and the linear drag in a later table, with different meanings
// of c. The terminal velocity is sqrt(m g/c) in the first, sqrt(80 * 9.81/0.25) = 56.0285641437,
// and m g/c in the second, 2 * 9.81/0.5 = 39.24.
GivenInputs drag(double m, double c, double g, double v0, double t) {
  return numbers({{"m", m}, {"c", c}, {"g", g}, {"v0", v0}, {"t", t}});
}
GivenInputs draining(double h0, double k, double t) { return numbers({{"h0", h0}, {"k", k}, {"t", t}}); }

// Past t_empty the linear expression for sqrt(h) is negative, and squaring it would make the tank
// fill again: at t = 50 it is 2 - 5 = -3, which would give a height of 9. The rows at 20 and 50
// pin the height at 0 instead. Negative zeros satisfy conditions of the kind >= 0, as for n, v0
// and t, but fail those of the kind > 0, as for m and k.
TEST(FirstOrder, SeparableDragAndDraining) {
  constexpr const char* kSeparableGuard = "needs n >= 0 and t >= 0";
  constexpr const char* kDragGuard = "needs m, c, g > 0, v0 >= 0 and t >= 0";
  constexpr const char* kTankGuard = "needs h0 > 0, k > 0 and t >= 0";
  // Without a blow-up ahead, when k y0 is zero or negative, the answer has y alone, and the member
  // blowup_time is left out. For k = 1e-160 and y0 = 1e-150 the product is 1e-310 and its
  // reciprocal lies beyond the double range, so the request is refused although y itself would be
  // harmless. The drag rows start below, at and above the terminal velocity because the closed
  // form changes there: tanh below, coth above, and a constant at exactly v_t, where neither
  // applies.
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
      // t^(n+1) beyond the double range: the runtime's Overflow was an
      // internal error.
      {"separable_power", separable(1, 2, 1, 1e200), kNotFinite, "t^(n+1) beyond the double range", "INVALID_INPUT"},
      {"separable_power", separable(2, 1, 3, 1e300), kNotFinite, "t = 1e300", "INVALID_INPUT"},

      {"quadratic_ode_blowup", blowup(1, 0.5, 1), R"({"y":1.0,"blowup_time":2.0})", "worked example"},
      {"quadratic_ode_blowup", blowup(2, 1, 0.25), R"({"y":2.0,"blowup_time":0.5})", "second form"},
      {"quadratic_ode_blowup", blowup(1, 0.5, 3), "the solution blows up at t = 2, before the requested time",
       "past the blow-up", "INVALID_INPUT"},
      {"quadratic_ode_blowup", blowup(3, 1, 1), "the solution blows up at t = 0.333333, before the requested time",
       "six digits", "INVALID_INPUT"},
      // At the blow-up time itself the solution blows up at it, not before.
      {"quadratic_ode_blowup", blowup(1, 0.5, 2), "the solution blows up at t = 2, the requested time",
       "at the blow-up time", "INVALID_INPUT"},
      {"quadratic_ode_blowup", blowup(1, 0.5, 2.000001), "the solution blows up at t = 2, before the requested time",
       "just past the blow-up time", "INVALID_INPUT"},
      {"quadratic_ode_blowup", blowup(1, 0.5, 1.999999), R"({"y":1000000.0,"blowup_time":2.0})",
       "just before the blow-up time"},
      // The blow-up time with the digits that tell it from the t asked for,
      // 1/7 beside its neighbours; a t typed to twelve digits keeps the
      // blow-up time thirteen, after it.
      {"quadratic_ode_blowup", blowup(7, 1, 0.1428572), "the solution blows up at t = 0.1428571, before the requested time",
       "just past 1/7", "INVALID_INPUT"},
      {"quadratic_ode_blowup", blowup(7, 1, 0.1428575), "the solution blows up at t = 0.142857, before the requested time",
       "past 1/7 in the seventh digit", "INVALID_INPUT"},
      {"quadratic_ode_blowup", blowup(7, 1, 0.142857142857), R"({"y":1000000000000.0,"blowup_time":0.1428571428571})",
       "1/7 to twelve digits"},
      {"quadratic_ode_blowup", blowup(7, 1, 0.142857), R"({"y":1000000.0,"blowup_time":0.142857142857})",
       "1/7 to six digits"},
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
      // Nearly at the terminal velocity, v keeps the digits that tell it from
      // v_t, below it: v = 56.02856414365794..., v_t = 56.02856414365801...
      {"quadratic_drag_velocity", drag(80, 0.25, 9.81, 0, 100),
       R"({"v":56.028564143658,"v_terminal":56.0285641437})", "large t"},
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

// The angle is the arctangent of the slope in degrees, so slope 3 gives 71.5650511771 and slope
// 1e300 gives 90.0. At t = 0 the expression -t evaluates to negative zero, and both outputs must
// still be written as 0.0.
TEST(FirstOrder, SlopeFieldOfATypedFunction) {
  // The refused rows separate three stages: reading the text (an unknown name, quoted together
  // with the expression), evaluating it (the logarithm of a negative number, a division by zero)
  // and judging the value (1e308 + 1e308 is infinite). The last row combines an infinite t with
  // the unreadable text "(t" and expects the message about the numbers, so these are checked
  // before the text is parsed.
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

// The answer is y0 e^(k t): 100 e^0.3 = 134.985880758.
GivenInputs growth(double y0, double k, double t) { return numbers({{"y0", y0}, {"k", k}, {"t", t}}); }
// The rate comes last here, after the start and the target, unlike in the builder above. The time
// is ln(y1/y0)/k, for 100, 300, 0.05 that is ln(3)/0.05 = 21.9722457734.
GivenInputs reach(double y0, double y1, double k) { return numbers({{"y0", y0}, {"y1", y1}, {"k", k}}); }
// N is N0 2^(-t/T), so 80 after three half-lives of 3 is 80/8 = 10, and k is ln(2)/T =
// 0.231049060187.
GivenInputs half_life(double N0, double T, double t) { return numbers({{"N0", N0}, {"T", T}, {"t", t}}); }
GivenInputs rate(double k) { return numbers({{"k", k}}); }
// The points are given as time and value in turn. The rate is ln(y2/y1)/(t2 - t1): for (2, 100)
// and (5, 300) it is ln(3)/3 = 0.366204096223, and y0 = 100 e^(-2k) = 48.0749856769.
GivenInputs two_points(double t1, double y1, double t2, double y2) {
  return numbers({{"t1", t1}, {"y1", y1}, {"t2", t2}, {"y2", y2}});
}

// Values of one sign are accepted even if both are negative, since just their quotient enters the
// logarithm: -8/-2 = 4 gives the time ln(4)/0.5 = 2.77258872224. The two points may come in either
// order, because swapping them changes the sign of both the logarithm and the time difference.
TEST(FirstOrder, ExponentialModels) {
  constexpr const char* kSameSign = "needs k != 0 and y1, y0 of the same sign";
  // Meant for a time that would come out negative: from 80 to 100 at the rate -0.3 it is
  // ln(1.25)/(-0.3) < 0. If start and target are equal the time is 0, written 0.0 even for a
  // negative rate, where 0/(-3) is a negative zero.
  constexpr const char* kBehind = "the target is not reached for t >= 0 with this rate";
  constexpr const char* kHalfLife = "the half-life T must be positive";
  constexpr const char* kTwoPoints = "needs two different times and two nonzero values of the same sign";
  // The characteristic time uses the size of k, and the sign of k chooses the wording: 0.25 and
  // -0.25 both give ln(2)/0.25 = 2.77258872224, once as a doubling time and once as a half-life.
  // The smallest subnormal k passes the guard against zero, but the division then exceeds the
  // double range. In the two-point row with y1 = 1e300 and y2 = 1e-300 at t = 2 and 5, the rate is
  // about -460.5, and y0 = 1e300 e^921 is near 1e700, so the refusal names the exponent.
  const Case cases[] = {
      {"exponential_growth_value", growth(100, 0.03, 10), R"({"y":134.985880758})", "worked example"},
      {"exponential_growth_value", growth(50, -0.2, 4), R"({"y":22.4664482059})", "decay"},
      {"exponential_growth_value", growth(100, 0.141, 10), R"({"y":409.595540407})", "variant"},
      {"exponential_growth_value", growth(3, 0, 5), R"({"y":3.0})", "k = 0"},
      {"exponential_growth_value", growth(0, 0.5, 5), R"({"y":0.0})", "y0 = 0"},
      {"exponential_growth_value", growth(1, -1, 800), R"({"y":0.0})", "underflow"},
      {"exponential_growth_value", growth(1, 1, 710), kExpOverflow, "e^(kt) overflows", "INVALID_INPUT"},
      {"exponential_growth_value", growth(1e300, 1, 700), kNotFinite, "y overflows", "INVALID_INPUT"},
      {"exponential_growth_value", growth(kNan, 1, 1), kFiniteInputs, "NaN", "INVALID_INPUT"},

      {"exponential_time_to_reach", reach(100, 300, 0.05), R"({"t":21.9722457734})", "worked example"},
      {"exponential_time_to_reach", reach(80, 10, -0.3), R"({"t":6.9314718056})", "decay"},
      {"exponential_time_to_reach", reach(-2, -8, 0.5), R"({"t":2.77258872224})", "two negative values"},
      {"exponential_time_to_reach", reach(7, 7, -3), R"({"t":0.0})", "already there"},
      {"exponential_time_to_reach", reach(7, 7, 0), kSameSign, "k = 0", "INVALID_INPUT"},
      {"exponential_time_to_reach", reach(0, 7, 1), kSameSign, "y0 = 0", "INVALID_INPUT"},
      {"exponential_time_to_reach", reach(7, 0, 1), kSameSign, "y1 = 0", "INVALID_INPUT"},
      {"exponential_time_to_reach", reach(7, -7, 1), kSameSign, "opposite signs", "INVALID_INPUT"},
      // Two values of one sign whose quotient underflows to 0.
      {"exponential_time_to_reach", reach(1e300, 1e-300, 1), kBehind, "quotient underflows", "INVALID_INPUT"},
      {"exponential_time_to_reach", reach(80, 100, -0.3), kBehind, "growth needed, decay given", "INVALID_INPUT"},
      {"exponential_time_to_reach", reach(100, 300, -0.05), kBehind, "target behind", "INVALID_INPUT"},

      {"half_life_decay", half_life(80, 3, 9), R"({"N":10.0,"k":0.231049060187})", "worked example"},
      {"half_life_decay", half_life(100, 5730, 2000), R"({"N":78.5106274623,"k":0.000120968094339})", "carbon"},
      {"half_life_decay", half_life(80, 3, 0), R"({"N":80.0,"k":0.231049060187})", "t = 0"},
      {"half_life_decay", half_life(80, 3, -3), R"({"N":160.0,"k":0.231049060187})", "before the start"},
      {"half_life_decay", half_life(0, 3, 9), R"({"N":0.0,"k":0.231049060187})", "N0 = 0"},
      {"half_life_decay", half_life(-80, 3, 9), R"({"N":-10.0,"k":0.231049060187})", "negative N0"},
      {"half_life_decay", half_life(80, 0, 9), kHalfLife, "T = 0", "INVALID_INPUT"},
      {"half_life_decay", half_life(80, -3, 9), kHalfLife, "T < 0", "INVALID_INPUT"},
      // 2^2000 and 2^(1e300/3) leave the double range (the runtime's Overflow
      // was an internal error).
      {"half_life_decay", half_life(80, 1, -2000), kNotFinite, "2^2000", "INVALID_INPUT"},
      {"half_life_decay", half_life(80, 3, -1e300), kNotFinite, "t = -1e300", "INVALID_INPUT"},

      {"doubling_time", rate(0.07), R"({"t_char":9.90210257943,"kind":"doubling time"})", "worked example"},
      {"doubling_time", rate(0.25), R"({"t_char":2.77258872224,"kind":"doubling time"})", "growth"},
      {"doubling_time", rate(-0.25), R"({"t_char":2.77258872224,"kind":"half-life"})", "decay"},
      {"doubling_time", rate(0), "k must not be 0 (no growth or decay)", "k = 0", "INVALID_INPUT"},
      {"doubling_time", rate(-0.0), "k must not be 0 (no growth or decay)", "k = -0.0", "INVALID_INPUT"},
      {"doubling_time", rate(5e-324), kNotFinite, "subnormal k", "INVALID_INPUT"},

      {"exponential_from_two_points", two_points(2, 100, 5, 300), R"({"k":0.366204096223,"y0":48.0749856769})",
       "worked example"},
      {"exponential_from_two_points", two_points(0, 40, 3, 70), R"({"k":0.186538595978,"y0":40.0})", "from t = 0"},
      {"exponential_from_two_points", two_points(1, -2, 3, -8), R"({"k":0.69314718056,"y0":-1.0})",
       "two negative values"},
      {"exponential_from_two_points", two_points(5, 300, 2, 100), R"({"k":0.366204096223,"y0":48.0749856769})",
       "either order"},
      {"exponential_from_two_points", two_points(0, 8, 3, 1), R"({"k":-0.69314718056,"y0":8.0})", "decreasing"},
      {"exponential_from_two_points", two_points(2, 100, 2, 300), kTwoPoints, "equal times", "INVALID_INPUT"},
      {"exponential_from_two_points", two_points(2, 0, 5, 300), kTwoPoints, "y1 = 0", "INVALID_INPUT"},
      {"exponential_from_two_points", two_points(2, 100, 5, 0), kTwoPoints, "y2 = 0", "INVALID_INPUT"},
      {"exponential_from_two_points", two_points(2, 100, 5, -300), kTwoPoints, "opposite signs", "INVALID_INPUT"},
      // The quotient y2/y1 underflows: the signs are compared as signs and the
      // rate comes from the two logarithms (this was refused as if the values
      // had two signs).
      {"exponential_from_two_points", two_points(0, 1e300, 1, 1e-300), R"({"k":-1381.5510558,"y0":1e+300})",
       "quotient underflows"},
      // e^(-k t2) of the check overflowed while y0 is a double: the check
      // refused the answer ("did not pass the checks").
      {"exponential_from_two_points", two_points(2, 100, 5, 1e-300), R"({"k":-231.793566028,"y0":2.15443469003e+203})",
       "y2 = 1e-300"},
      {"exponential_from_two_points", two_points(2, 100, 5, 1e-200), R"({"k":-155.040729595,"y0":4.64158883361e+136})",
       "y2 = 1e-200"},
      {"exponential_from_two_points", two_points(2, 1e300, 5, 1e-300), kExpOverflow, "y0 beyond the doubles",
       "INVALID_INPUT"},
  };
  expect_answers(std::begin(cases), std::end(cases));
}

// Fits y = K e^(ln(y0/K) e^(-r t)). For 10, 0.3, 1000, 5 the inner part is -4.60517 * 0.22313 =
// -1.02755, and 1000 e^(-1.02755) is the expected 357.88.
GivenInputs gompertz(double y0, double r, double K, double t) {
  return numbers({{"y0", y0}, {"r", r}, {"K", K}, {"t", t}});
}
// The rows fit y' + p y = q y^n. With u = y^(1-n) this is linear: u = q/p + (u0 - q/p) e^(-(1-n) p
// t). For 1, 1, 2, 0.5, 1 that is u0 = 2 and u = 1 + e = 3.71828, so y = 1/u = 0.26894142137.
GivenInputs bernoulli(double p, double q, double n, double y0, double t) {
  return numbers({{"p", p}, {"q", q}, {"n", n}, {"y0", y0}, {"t", t}});
}

// For the linear drag v tends to m g/c from either side and stays there if it starts there: v0 =
// 39.24 is returned unchanged at t = 7. Negative times are accepted here, unlike in the quadratic
// drag, until the exponential overflows: t = -3000 with c/m = 0.25 needs e^750.
TEST(FirstOrder, GompertzLinearDragAndBernoulli) {
  constexpr const char* kGompertz = "needs y0 > 0 and K > 0";
  constexpr const char* kLinearDrag = "needs m > 0 and c > 0";
  constexpr const char* kBernoulli = "needs p != 0, n != 1, y0 > 0 and t >= 0";
  // Raised when u = y^(1-n) is no longer positive, since y cannot be recovered from it. For p =
  // -1, q = 1, n = 2 and y0 = 0.5, u = -1 + 3 e^(-t) is 0.10363832 at t = 1, so y = 9.64894033491;
  // it reaches 0 at t = ln 3 = 1.0986, and t = 2 is refused.
  constexpr const char* kReached = "the solution reaches zero or becomes unbounded before t";
  // The pair at t = 27 and t = 28 marks where a vanishing u stops being accepted. With q = 0 and n
  // = 0, u is y = e^(-t): e^(-27) = 1.88e-12 is still above 1e-12 of the start value 1, and
  // e^(-28) = 6.9e-13 is below it. With a huge n and y0 = 0.5, the term y^n is negligible, so y is
  // just 0.5 e^(-1) = 0.183939720586 whatever the sign of q.
  const Case cases[] = {
      {"gompertz_growth", gompertz(10, 0.3, 1000, 5), R"({"y":357.881854966})", "worked example"},
      {"gompertz_growth", gompertz(10, 0.3, 1000, 0), R"({"y":10.0})", "t = 0"},
      {"gompertz_growth", gompertz(10, 0, 1000, 9), R"({"y":10.0})", "r = 0"},
      {"gompertz_growth", gompertz(1000, 0.3, 1000, 9), R"({"y":1000.0})", "y0 = K"},
      {"gompertz_growth", gompertz(2000, 0.3, 1000, 5), R"({"y":1167.26340774})", "from above K"},
      {"gompertz_growth", gompertz(10, -0.3, 1000, 5), R"({"y":1.08798237337e-6})", "negative rate"},
      {"gompertz_growth", gompertz(-10, 0.3, 1000, 5), kGompertz, "y0 < 0", "INVALID_INPUT"},
      {"gompertz_growth", gompertz(10, 0.3, 0, 5), kGompertz, "K = 0", "INVALID_INPUT"},
      // y0/K underflows to 0: ln(y0/K) from the two logarithms (this was
      // "math domain error").
      {"gompertz_growth", gompertz(1e-300, 0.3, 1e300, 5), R"({"y":1.32404855276e+166})", "y0/K underflows"},
      // Of y0 = 5e-324 as typed; its double 4.94e-324 gave 1.55325196985e-70.
      {"gompertz_growth", gompertz(5e-324, 0.3, 1000, 5), R"({"y":1.55739551784e-70})", "smallest y0"},

      {"linear_drag_velocity", drag(2, 0.5, 9.81, 0, 3), R"({"v":20.7043364704,"v_terminal":39.24})",
       "worked example"},
      {"linear_drag_velocity", drag(2, 0.5, 9.81, 0, 0), R"({"v":0.0,"v_terminal":39.24})", "t = 0"},
      {"linear_drag_velocity", drag(2, 0.5, 9.81, 39.24, 7), R"({"v":39.24,"v_terminal":39.24})",
       "at terminal velocity"},
      {"linear_drag_velocity", drag(2, 0.5, 9.81, 50, 3), R"({"v":44.3226641075,"v_terminal":39.24})",
       "from above terminal velocity"},
      {"linear_drag_velocity", drag(2, 0.5, 0, 0, 3), R"({"v":0.0,"v_terminal":0.0})", "g = 0"},
      {"linear_drag_velocity", drag(0, 0.5, 9.81, 0, 3), kLinearDrag, "m = 0", "INVALID_INPUT"},
      {"linear_drag_velocity", drag(2, -0.5, 9.81, 0, 3), kLinearDrag, "c < 0", "INVALID_INPUT"},
      {"linear_drag_velocity", drag(2, 0.5, 9.81, 0, -3000), kExpOverflow, "far back in time", "INVALID_INPUT"},

      {"bernoulli_equation", bernoulli(1, 1, 2, 0.5, 1), R"({"y":0.26894142137})", "worked example, 1/(1 + e)"},
      {"bernoulli_equation", bernoulli(1, 1, 2, 0.5, 0), R"({"y":0.5})", "t = 0"},
      {"bernoulli_equation", bernoulli(-1, 1, 2, 0.5, 1), R"({"y":9.64894033491})", "growing towards blow-up"},
      {"bernoulli_equation", bernoulli(-1, 1, 2, 0.5, 2), kReached, "past the blow-up at ln 3", "INVALID_INPUT"},
      {"bernoulli_equation", bernoulli(1, 0, 0, 1, 27), R"({"y":1.87952881654e-12})", "e^-t"},
      {"bernoulli_equation", bernoulli(1, 0, 0, 1, 28), kReached, "below 1e-12 of its start", "INVALID_INPUT"},
      // e^1000 overflows where y = e^-1000/(1 + e^-1000) is below every double.
      {"bernoulli_equation", bernoulli(1, 1, 2, 0.5, 1000), R"({"y":0.0})", "exponent 1000"},
      {"bernoulli_equation", bernoulli(2, 3, 0.5, 4, 1), R"({"y":2.83565298257})", "n = 1/2"},
      {"bernoulli_equation", bernoulli(1, 1, 1, 0.5, 1), kBernoulli, "n = 1", "INVALID_INPUT"},
      {"bernoulli_equation", bernoulli(0, 1, 2, 0.5, 1), kBernoulli, "p = 0", "INVALID_INPUT"},
      {"bernoulli_equation", bernoulli(1, 1, 2, 0, 1), kBernoulli, "y0 = 0", "INVALID_INPUT"},
      {"bernoulli_equation", bernoulli(1, 1, 2, 0.5, -1), kBernoulli, "t < 0", "INVALID_INPUT"},
      // y0^(1-n) beyond the doubles (the runtime's Overflow, an internal
      // error): the same formula in logarithms, where y is a double or is
      // refused in words.
      {"bernoulli_equation", bernoulli(1, 1, 1e300, 0.5, 1), R"({"y":0.183939720586})", "n = 1e300, y0 e^(-t)"},
      {"bernoulli_equation", bernoulli(1, -1, 1e30, 0.5, 1), R"({"y":0.183939720586})", "n = 1e30, q < 0"},
      {"bernoulli_equation", bernoulli(-1, 1, 1e300, 0.5, 1), "the solution reaches zero or becomes unbounded before t",
       "n = 1e300, growing past 1", "INVALID_INPUT"},
      // y = y0/e, below half the smallest double.
      {"bernoulli_equation", bernoulli(1, 1, 2, 5e-324, 1), R"({"y":0.0})", "y0 = 5e-324"},
      {"bernoulli_equation", bernoulli(1, 1, 2, 1e-300, 1), R"({"y":3.67879441171e-301})", "y0 = 1e-300, direct"},
  };
  expect_answers(std::begin(cases), std::end(cases));
}

// The stability follows from the sign of f on both sides of a root. For y (1 - y), f is negative
// below 0 and positive between 0 and 1, so solutions leave 0 and move towards 1: unstable, then
// stable. At a double root f keeps its sign, so solutions approach from one side and leave on the
// other, which is semi-stable. Roots are listed in ascending order and once each, so (y - 1)^2 (y
// - 2) has count 2 and not 3. A polynomial without real roots is answered with empty lists, not
// refused.
TEST(FirstOrder, EquilibriaOnThePhaseLine) {
  // Covers both ends of the range: the constants 3 and 0 lie below degree 1, and y^3*y^3*y^3 has
  // degree 9. The same product with the factor pi gets the message about rational coefficients, so
  // the coefficients are judged before the degree.
  constexpr const char* kDegree = "polynomials of degree 1 to 8 are supported";
  // The roots 1 and 1 + 1e-20 are different as rationals but read as the same double, so listing
  // them would show one value twice with different labels; the request is refused. The name t is
  // unknown in these expressions, although the slope field accepts it, because f may depend on y
  // alone here.
  const Case cases[] = {
      {"autonomous_equilibria", text_and("y*(1 - y)", {}),
       R"({"equilibria":[0.0,1.0],"stability":["unstable","stable"],"count":2})", "worked example"},
      {"autonomous_equilibria", text_and("y^2", {}), R"({"equilibria":[0.0],"stability":["semi-stable"],"count":1})",
       "double root"},
      {"autonomous_equilibria", text_and("(y - 1)^2*(y - 2)", {}),
       R"({"equilibria":[1.0,2.0],"stability":["semi-stable","unstable"],"count":2})", "double and simple"},
      {"autonomous_equilibria", text_and("y^3 - y", {}),
       R"({"equilibria":[-1.0,0.0,1.0],"stability":["unstable","stable","unstable"],"count":3})", "three roots"},
      {"autonomous_equilibria", text_and("y^2 - 2", {}),
       R"({"equilibria":[-1.41421356237,1.41421356237],"stability":["stable","unstable"],"count":2})",
       "irrational roots"},
      {"autonomous_equilibria", text_and("y^2 + 1", {}), R"({"equilibria":[],"stability":[],"count":0})",
       "no real root"},
      {"autonomous_equilibria", text_and("3*y - 1", {}),
       R"({"equilibria":[0.333333333333],"stability":["unstable"],"count":1})", "one third"},
      {"autonomous_equilibria", text_and("y^8 - 1", {}),
       R"({"equilibria":[-1.0,1.0],"stability":["stable","unstable"],"count":2})", "degree 8"},
      {"autonomous_equilibria", text_and("sin(y)", {}), "f(y) must be a polynomial in y for this capability",
       "not a polynomial", "INVALID_INPUT"},
      {"autonomous_equilibria", text_and("3", {}), kDegree, "constant", "INVALID_INPUT"},
      {"autonomous_equilibria", text_and("0", {}), kDegree, "zero", "INVALID_INPUT"},
      {"autonomous_equilibria", text_and("y^3*y^3*y^3", {}), kDegree, "degree 9", "INVALID_INPUT"},
      {"autonomous_equilibria", text_and("pi*y^3*y^3*y^3", {}), "the polynomial needs rational coefficients",
       "irrational coefficient before the degree", "INVALID_INPUT"},
      {"autonomous_equilibria", text_and("(y - 1)*(y - 1 - 1/100000000000000000000)", {}), "two equilibria are too close to separate",
       "roots closer than a double", "INVALID_INPUT"},
      {"autonomous_equilibria", text_and("t*y", {}), "cannot read the expression 't*y': unknown name: t",
       "only y", "INVALID_INPUT"},
  };
  expect_answers(std::begin(cases), std::end(cases));
}

}  // namespace first_order_test
}  // namespace vq
