// The dynamical-systems capabilities through solve: the answers a user sees,
// exact boundaries, refusals and the order of the tests behind them.
#include "procedures/dynamics/dynamics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "answer_text.h"
#include "decimal_boundaries.h"
#include "procedures/toolkit.h"
#include "work_meter.h"
#include "py/builtins.h"
#include "py/text.h"

namespace vq {
namespace dynamics_test {

using answertest::expect_answers;


TEST(NonlinearEquilibrium, ExactJacobianAndClassification) {
  constexpr const char* kNotEquilibrium =
      "INVALID_INPUT the point is not an equilibrium (f and g do not both vanish there)";
  expect_answers("nonlinear_equilibrium_type", {
      {R"j({"f": "y", "g": "-sin(x) - 0.5*y", "x0": 0, "y0": 0})j",
       R"j(SOLVED {"type":"stable spiral","stability":"asymptotically stable","jacobian":[[0.0,1.0],[-1.0,-0.5]],"trace":-0.5,"det":1.0})j"},
      {R"j({"f": "y", "g": "-sin(x) - 0.79*y", "x0": 0, "y0": 0})j",
       R"j(SOLVED {"type":"stable spiral","stability":"asymptotically stable","jacobian":[[0.0,1.0],[-1.0,-0.79]],"trace":-0.79,"det":1.0})j"},
      {R"j({"f": "y", "g": "-sin(x)", "x0": 0, "y0": 0})j",
       R"j(SOLVED {"type":"center","stability":"linearization inconclusive","jacobian":[[0.0,1.0],[-1.0,0.0]],"trace":0.0,"det":1.0})j"},
      {R"j({"f": "y", "g": "sin(x)", "x0": 0, "y0": 0})j",
       R"j(SOLVED {"type":"saddle","stability":"unstable","jacobian":[[0.0,1.0],[1.0,0.0]],"trace":0.0,"det":-1.0})j"},
      {R"j({"f": "-x", "g": "-y", "x0": 0, "y0": 0})j",
       R"j(SOLVED {"type":"stable star (proper node)","stability":"asymptotically stable","jacobian":[[-1.0,0.0],[0.0,-1.0]],"trace":-2.0,"det":1.0})j"},
      // The same J = -I reached at pi as typed, whose exact cos differs from
      // -1 in the 33rd digit, is the same star; -I slightly stretched is a
      // node, and -sin(x) there makes a saddle.
      {R"j({"f": "sin(x)", "g": "-y", "x0": 3.141592653589793, "y0": 0})j",
       R"j(SOLVED {"type":"stable star (proper node)","stability":"asymptotically stable","jacobian":[[-1.0,0.0],[0.0,-1.0]],"trace":-2.0,"det":1.0})j"},
      {R"j({"f": "sin(x)", "g": "-1.0000001*y", "x0": 3.141592653589793, "y0": 0})j",
       R"j(SOLVED {"type":"stable node","stability":"asymptotically stable","jacobian":[[-1.0,0.0],[0.0,-1.0000001]],"trace":-2.0000001,"det":1.0000001})j"},
      {R"j({"f": "-sin(x)", "g": "-y", "x0": 3.141592653589793, "y0": 0})j",
       R"j(SOLVED {"type":"saddle","stability":"unstable","jacobian":[[1.0,0.0],[0.0,-1.0]],"trace":0.0,"det":-1.0})j"},
      {R"j({"f": "x**2", "g": "y", "x0": 0, "y0": 0})j",
       R"j(SOLVED {"type":"degenerate (line of equilibria)","stability":"linearization inconclusive","jacobian":[[0.0,0.0],[0.0,1.0]],"trace":1.0,"det":0.0})j"},
      {R"j({"f": "x**2", "g": "y**2", "x0": 0, "y0": 0})j",
       R"j(SOLVED {"type":"degenerate (every point an equilibrium)","stability":"linearization inconclusive","jacobian":[[0.0,0.0],[0.0,0.0]],"trace":0.0,"det":0.0})j"},
      // The doubles of the trace -1/5 and the determinant 1/100 part the
      // repeated eigenvalue -1/10 into two; the exact entries keep it one.
      {R"j({"f": "-0.1*x + y", "g": "-0.1*y", "x0": 0, "y0": 0})j",
       R"j(SOLVED {"type":"stable degenerate node","stability":"asymptotically stable","jacobian":[[-0.1,1.0],[0.0,-0.1]],"trace":-0.2,"det":0.01})j"},
      // (a - d)^2 + 4 b c = 4 - 4 exactly, and in doubles a node.
      {R"j({"f": "2.718281828*x - 0.000001*y", "g": "1000000*x + 0.718281828*y", "x0": 0, "y0": 0})j",
       R"j(SOLVED {"type":"unstable degenerate node","stability":"unstable","jacobian":[[2.718281828,-1e-6],[1000000.0,0.718281828]],"trace":3.436563656,"det":2.95249244044})j"},
      // Entries that are no rationals: a discriminant 0 as an exact
      // expression, and one of two terms of one sign, decide as well.
      {R"j({"f": "sin(1)*x", "g": "sin(1)*y", "x0": 0, "y0": 0})j",
       R"j(SOLVED {"type":"unstable star (proper node)","stability":"unstable","jacobian":[[0.841470984808,0.0],[0.0,0.841470984808]],"trace":1.68294196962,"det":0.708073418274})j"},
      {R"j({"f": "sqrt(3)*x + y", "g": "sqrt(3)*y", "x0": 0, "y0": 0})j",
       R"j(SOLVED {"type":"unstable degenerate node","stability":"unstable","jacobian":[[1.73205080757,1.0],[0.0,1.73205080757]],"trace":3.46410161514,"det":3.0})j"},
      {R"j({"f": "sqrt(3)*x + y", "g": "1e-40*x + sqrt(3)*y", "x0": 0, "y0": 0})j",
       R"j(SOLVED {"type":"unstable node","stability":"unstable","jacobian":[[1.73205080757,1.0],[1e-40,1.73205080757]],"trace":3.46410161514,"det":3.0})j"},
      // x0 = 0.1 enters as exactly 1/10.
      {R"j({"f": "x - 0.1", "g": "y", "x0": 0.1, "y0": 0})j",
       R"j(SOLVED {"type":"unstable star (proper node)","stability":"unstable","jacobian":[[1.0,0.0],[0.0,1.0]],"trace":2.0,"det":1.0})j"},
      {R"j({"f": "y", "g": "-sin(x) - 0.5*y", "x0": 3.141592653589793, "y0": 0})j",
       R"j(SOLVED {"type":"saddle","stability":"unstable","jacobian":[[0.0,1.0],[1.0,-0.5]],"trace":-0.5,"det":-1.0})j"},
      {R"j({"f": "y", "g": "-sin(x) - 0.5*y", "x0": 1, "y0": 0})j", kNotEquilibrium},
      // Undefined at the point: no residual to compare is no equilibrium.
      {R"j({"f": "1/x", "g": "y", "x0": 0, "y0": 0})j", kNotEquilibrium},
      {R"j({"f": "sqrt(x)", "g": "y", "x0": 0, "y0": 0})j", "INVALID_INPUT not a finite number"},
      {R"j({"f": "x*y", "g": "t", "x0": 0, "y0": 0})j", "INVALID_INPUT cannot read the expression 't': unknown name: t"},
  });
  const PyValue inf = make_float(std::numeric_limits<double>::infinity());
  const PyResult r = nonlinear_equilibrium_type(make_str("("), make_str("y"), inf, make_float(0));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), py_value_error("every input must be a finite number")) << "numbers before the texts";
}

TEST(CompetingSpecies, ExactEquilibriumAndClassification) {
  constexpr const char* kNoCoexistence = "INVALID_INPUT there is no coexistence equilibrium with both populations positive";
  expect_answers("competing_species_equilibrium", {
      {R"j({"a1": 3, "b11": 1, "b12": 1, "a2": 2, "b21": 0.5, "b22": 1})j",
       R"j(SOLVED {"x_eq":2.0,"y_eq":1.0,"type":"stable node","stability":"asymptotically stable"})j"},
      {R"j({"a1": 3, "b11": 1, "b12": 1, "a2": 2, "b21": 0.5, "b22": 2})j",
       R"j(SOLVED {"x_eq":2.66666666667,"y_eq":0.333333333333,"type":"stable node","stability":"asymptotically stable"})j"},
      {R"j({"a1": 2, "b11": 1, "b12": 2, "a2": 2, "b21": 2, "b22": 1})j",
       R"j(SOLVED {"x_eq":0.666666666667,"y_eq":0.666666666667,"type":"saddle","stability":"unstable"})j"},
      // Species that do not compete, settling at one rate: the Jacobian is a
      // multiple of the identity, a star; at two rates a node.
      {R"j({"a1": 1, "b11": 1, "b12": 0, "a2": 1, "b21": 0, "b22": 1})j",
       R"j(SOLVED {"x_eq":1.0,"y_eq":1.0,"type":"stable star (proper node)","stability":"asymptotically stable"})j"},
      {R"j({"a1": 1, "b11": 2, "b12": 0, "a2": 1, "b21": 0, "b22": 1})j",
       R"j(SOLVED {"x_eq":0.5,"y_eq":1.0,"type":"stable star (proper node)","stability":"asymptotically stable"})j"},
      {R"j({"a1": 0.3, "b11": 1, "b12": 0, "a2": 0.30000000000000001, "b21": 0, "b22": 1})j",
       R"j(SOLVED {"x_eq":0.3,"y_eq":0.3,"type":"stable node","stability":"asymptotically stable"})j"},
      // A repeated eigenvalue of a matrix that is not a multiple of the identity.
      {R"j({"a1": 1, "b11": 1, "b12": 0, "a2": 1.5, "b21": 0.5, "b22": 1})j",
       R"j(SOLVED {"x_eq":1.0,"y_eq":1.0,"type":"stable degenerate node","stability":"asymptotically stable"})j"},
      // Trace 0 with a positive determinant: the linearization is a center,
      // which leaves the stability of the nonlinear equilibrium undecided.
      {R"j({"a1": 2, "b11": 1, "b12": 1, "a2": -4, "b21": -3, "b22": -1})j",
       R"j(SOLVED {"x_eq":1.0,"y_eq":1.0,"type":"center","stability":"linearization inconclusive"})j"},
      {R"j({"a1": 1, "b11": 1, "b12": 2, "a2": 3, "b21": 1, "b22": 1})j", kNoCoexistence},
      {R"j({"a1": 3, "b11": 1, "b12": 2, "a2": 2, "b21": 0.5, "b22": 1})j",
       "INVALID_INPUT the nullclines are parallel: no isolated coexistence equilibrium"},
      {R"j({"a1": 3, "b11": 1, "b12": 1, "a2": 3, "b21": 0.5, "b22": 1})j", kNoCoexistence},  // x* = 0 exactly
      {R"j({"a1": 4, "b11": 1, "b12": 1, "a2": 2, "b21": 0.5, "b22": 1})j", kNoCoexistence},  // y* = 0 exactly
      // 0.79 enters as 79/100: y* = (2 - 3 b21)/det < 0.
      {R"j({"a1": 3, "b11": 1, "b12": 1, "a2": 2, "b21": 0.79, "b22": 1})j", kNoCoexistence},
  });
}

TEST(Brusselator, TypeOnTheExactInputs) {
  expect_answers("brusselator_hopf", {
      {R"j({"a": 1, "b": 3})j",
       R"j(SOLVED {"x_eq":1.0,"y_eq":3.0,"b_critical":2.0,"type":"unstable spiral","stability":"unstable"})j"},
      {R"j({"a": 2, "b": 3})j",
       R"j(SOLVED {"x_eq":2.0,"y_eq":1.5,"b_critical":5.0,"type":"stable spiral","stability":"asymptotically stable"})j"},
      {R"j({"a": 1, "b": 2})j",
       R"j(SOLVED {"x_eq":1.0,"y_eq":2.0,"b_critical":2.0,"type":"center","stability":"linearization inconclusive"})j"},
      {R"j({"a": 0.5, "b": 1.25})j",
       R"j(SOLVED {"x_eq":0.5,"y_eq":2.5,"b_critical":1.25,"type":"center","stability":"linearization inconclusive"})j"},
      // 1 + 0.1^2 = 1.01 as typed: the Hopf point, where the doubles of 0.1
      // and 1.01 leave the trace positive.
      {R"j({"a": 0.1, "b": 1.01})j",
       R"j(SOLVED {"x_eq":0.1,"y_eq":10.1,"b_critical":1.01,"type":"center","stability":"linearization inconclusive"})j"},
      {R"j({"a": 1, "b": 4})j",
       R"j(SOLVED {"x_eq":1.0,"y_eq":4.0,"b_critical":2.0,"type":"unstable degenerate node","stability":"unstable"})j"},
      {R"j({"a": 0.5, "b": 0.25})j",
       R"j(SOLVED {"x_eq":0.5,"y_eq":0.5,"b_critical":1.25,"type":"stable degenerate node","stability":"asymptotically stable"})j"},
      {R"j({"a": 1, "b": 5})j",
       R"j(SOLVED {"x_eq":1.0,"y_eq":5.0,"b_critical":2.0,"type":"unstable node","stability":"unstable"})j"},
      {R"j({"a": 0.1234567890123, "b": 1})j",
       R"j(SOLVED {"x_eq":0.123456789012,"y_eq":8.1000000729,"b_critical":1.01524157875,"type":"stable spiral","stability":"asymptotically stable"})j"},
      {R"j({"a": 1, "b": -3})j", "INVALID_INPUT needs a > 0 and b > 0"},
      {R"j({"a": 0, "b": 3})j", "INVALID_INPUT needs a > 0 and b > 0"},
  });
}

// Boundaries typed as decimals, each on its side as exact arithmetic puts
// it, with a unit of a typed digit either side: the Hopf value b = 1 + a^2
// (a = 0.3, b = 1.09 is a center, whose doubles had made an unstable spiral)
// and the repeated eigenvalue b = (1 -+ a)^2 of the Brusselator; the
// coexistence point on an axis, parallel nullclines and a repeated
// eigenvalue of competing species; the SIR threshold R0 S0 = 1 (the start
// is the peak) and a whole population S0 + I0 = 1.
TEST(DynamicsBoundaries, TypedAsDecimals) {
  using boundarytest::Exact;
  using boundarytest::expect_sides;
  const auto hopf = [](const Exact& v) { return (v.at("b") - Rational(1) - v.at("a") * v.at("a")).sign(); };
  expect_sides("brusselator_hopf",
               {{{{"a", "0.3"}, {"b", "1.09"}}, "b"},
                {{{"a", "0.1"}, {"b", "1.01"}}, "b"},
                {{{"a", "1.2"}, {"b", "2.44"}}, "a"},
                {{{"a", "0.5"}, {"b", "1.25"}}, "b"}},
               hopf, [](int side) -> std::vector<std::string> {
                 if (side == 0) return {R"j("type":"center","stability":"linearization inconclusive")j"};
                 return {side > 0 ? R"("stability":"unstable")" : R"("stability":"asymptotically stable")"};
               });
  // T^2 - 4 D = (b - 1 - a^2)^2 - 4 a^2 with T = b - 1 - a^2.
  expect_sides("brusselator_hopf",
               {{{{"a", "0.3"}, {"b", "0.49"}}, "b"}, {{{"a", "0.3"}, {"b", "1.69"}}, "b"}},
               [](const Exact& v) {
                 const Rational T = v.at("b") - Rational(1) - v.at("a") * v.at("a");
                 return (T * T - Rational(4) * v.at("a") * v.at("a")).sign();
               },
               [](int side) -> std::vector<std::string> {
                 return {side == 0 ? "degenerate node" : side > 0 ? R"( node")" : R"( spiral")",
                         side == 0 ? "!\"stable node\"" : "!degenerate"};
               });

  // The coexistence point (x*, y*) and T^2 - 4D = (b11 x - b22 y)^2 + 4 b12
  // b21 x y of the typed coefficients.
  struct Point {
    Rational det, x, y, disc;
  };
  const auto point = [](const Exact& v) {
    Point p;
    p.det = v.at("b11") * v.at("b22") - v.at("b12") * v.at("b21");
    if (p.det.is_zero()) return p;
    p.x = (v.at("a1") * v.at("b22") - v.at("b12") * v.at("a2")) / p.det;
    p.y = (v.at("b11") * v.at("a2") - v.at("b21") * v.at("a1")) / p.det;
    const Rational gap = v.at("b11") * p.x - v.at("b22") * p.y;
    p.disc = gap * gap + Rational(4) * v.at("b12") * v.at("b21") * p.x * p.y;
    return p;
  };
  const std::string none = "INVALID_INPUT there is no coexistence equilibrium with both populations positive";
  // a1 b22 = b12 a2: x* = 0, on the axis.
  expect_sides("competing_species_equilibrium",
               {{{{"a1", "0.7"}, {"b11", "1"}, {"b12", "0.35"}, {"a2", "0.6"}, {"b21", "0.2"}, {"b22", "0.3"}}, "a1"}},
               [&](const Exact& v) { return point(v).x.sign(); },
               [&](int side) -> std::vector<std::string> { return {side > 0 ? "SOLVED" : none}; });
  // b11 b22 = b12 b21: parallel nullclines; either side of them the point
  // lies outside the quadrant.
  expect_sides("competing_species_equilibrium",
               {{{{"a1", "1"}, {"b11", "0.3"}, {"b12", "0.35"}, {"a2", "2.1"}, {"b21", "0.6"}, {"b22", "0.70"}}, "b22"}},
               [&](const Exact& v) { return point(v).det.sign(); },
               [&](int side) -> std::vector<std::string> {
                 return {side == 0 ? "INVALID_INPUT the nullclines are parallel: no isolated coexistence equilibrium"
                                   : none};
               });
  expect_sides("competing_species_equilibrium",
               {{{{"a1", "0.20"}, {"b11", "0.1"}, {"b12", "0.1"}, {"a2", "0.2"}, {"b21", "-0.1"}, {"b22", "0.3"}}, "a1"}},
               [&](const Exact& v) { return point(v).disc.sign(); },
               [](int side) -> std::vector<std::string> {
                 return {side == 0 ? R"("type":"stable degenerate node")"
                         : side > 0 ? R"("type":"stable node")"
                                    : R"("type":"stable spiral")"};
               });

  // beta S0 = gamma: at and below the threshold the start is the peak.
  expect_sides("sir_epidemic",
               {{{{"beta", "0.2"}, {"gamma", "0.11"}, {"S0", "0.55"}, {"I0", "0.01"}}, "S0"},
                {{{"beta", "0.4"}, {"gamma", "0.31"}, {"S0", "0.775"}, {"I0", "0.01"}}, "gamma"},
                {{{"beta", "0.5"}, {"gamma", "0.2"}, {"S0", "0.4"}, {"I0", "0.01"}}, "beta"}},
               [](const Exact& v) { return (v.at("beta") * v.at("S0") - v.at("gamma")).sign(); },
               [](int side) -> std::vector<std::string> {
                 return {side > 0 ? R"(!"I_max":0.01,)" : R"("I_max":0.01)"};
               });
  expect_sides("sir_epidemic", {{{{"beta", "0.3"}, {"gamma", "0.1"}, {"S0", "0.990"}, {"I0", "0.010"}}, "I0"},
                                {{{"beta", "0.3"}, {"gamma", "0.1"}, {"S0", "0.7"}, {"I0", "0.3"}}, "S0"}},
               [](const Exact& v) { return (v.at("S0") + v.at("I0") - Rational(1)).sign(); },
               [](int side) -> std::vector<std::string> {
                 return {side <= 0 ? "SOLVED" : "INVALID_INPUT needs beta, gamma > 0 and fractions S0, I0 > 0 with S0 + I0 <= 1"};
               });
}

// Boundaries typed with more digits than a double holds, whose neighbours a
// unit in the last typed digit read as the boundary's own double: each is
// decided on its digits. r = 1, 3 and 4 of the logistic map (a second fixed
// point, 2 - r = -1, the map's range), rho = 1 of the Lorenz system, and a1
// b22 = b12 a2 of competing species with a1 and a2 both the double 0.3.
TEST(DynamicsBoundaries, TypedBeyondTheirDoubles) {
  using boundarytest::Exact;
  using boundarytest::expect_sides;
  const std::string no_map = "INVALID_INPUT the logistic map x -> r x (1 - x) needs 0 < r <= 4";
  const auto side_of = [](const char* name, int bound) {
    return [name, bound](const Exact& v) { return (v.at(name) - Rational(bound)).sign(); };
  };
  expect_sides("logistic_map_fixed_points", {{{{"r", "1.0000000000000000"}}, "r"}}, side_of("r", 1),
               [](int side) -> std::vector<std::string> {
                 if (side <= 0) return {R"("count":1)", side == 0 ? R"(["neutral"])" : R"(["stable"])"};
                 return {R"("fixed_points":[0.0,1e-16])", R"("stability":["unstable","stable"],"count":2)"};
               });
  expect_sides("logistic_map_fixed_points", {{{{"r", "3.0000000000000000"}}, "r"}}, side_of("r", 3),
               [](int side) -> std::vector<std::string> {
                 return {side < 0 ? R"(["unstable","stable"])" : side == 0 ? R"(["unstable","neutral"])"
                                                                          : R"(["unstable","unstable"])"};
               });
  expect_sides("logistic_map_fixed_points", {{{{"r", "4.0000000000000000"}}, "r"}}, side_of("r", 4),
               [&](int side) -> std::vector<std::string> { return {side <= 0 ? "SOLVED" : no_map}; });
  expect_sides("logistic_map_two_cycle", {{{{"r", "3.0000000000000000"}}, "r"}}, side_of("r", 3),
               [](int side) -> std::vector<std::string> {
                 if (side <= 0) return {"INVALID_INPUT a 2-cycle exists for 3 < r <= 4"};
                 // p, q = (4 -+ 2e-8)/6 about the fixed point 2/3; the
                 // multiplier 1 - 4e-16, below 1, with the digits that say so.
                 return {R"("p":0.666666663333,"q":0.66666667,"multiplier":0.9999999999999996,"stability":"stable")"};
               });
  expect_sides("lorenz_equilibria",
               {{{{"sigma", "10"}, {"rho", "1.0000000000000000"}, {"beta", "2.6666666666666665"}}, "rho"}},
               side_of("rho", 1), [](int side) -> std::vector<std::string> {
                 if (side < 0) return {R"j("origin_stability":"asymptotically stable","count":1})j"};
                 if (side == 0) return {R"j("origin_stability":"marginal (rho = 1)","count":1})j"};
                 // sqrt(beta (rho - 1)) of beta = 2.6666666666666665 and rho - 1 = 1e-16.
                 return {R"("origin_stability":"unstable","count":3,"x_c":1.63299316186e-8,"z_c":1e-16)"};
               });
  expect_sides("competing_species_equilibrium",
               {{{{"a1", "0.30000000000000000"}, {"b11", "1.1"}, {"b12", "0.7"}, {"a2", "0.3"}, {"b21", "0.2"},
                  {"b22", "0.7"}},
                 "a1"}},
               [](const Exact& v) { return (v.at("a1") * v.at("b22") - v.at("b12") * v.at("a2")).sign(); },
               [](int side) -> std::vector<std::string> {
                 // x* = 0.7e-17/0.63 past the axis.
                 if (side > 0) return {R"({"x_eq":1.11111111111e-17,"y_eq":0.428571428571,"type":"stable node")"};
                 return {"INVALID_INPUT there is no coexistence equilibrium with both populations positive"};
               });
}

TEST(LotkaVolterra, EquilibriumAndPeriod) {
  expect_answers("lotka_volterra_equilibrium", {
      {R"j({"a": 1, "b": 0.1, "c": 1.5, "d": 0.075})j",
       R"j(SOLVED {"x_eq":20.0,"y_eq":10.0,"omega":1.22474487139,"period":5.13019932065})j"},
      {R"j({"a": 2, "b": 0.1, "c": 1.5, "d": 0.075})j",
       R"j(SOLVED {"x_eq":20.0,"y_eq":20.0,"omega":1.73205080757,"period":3.62759872847})j"},
      // 2.16/0.075 is 28.800000000000004 before rounding.
      {R"j({"a": 1, "b": 0.1, "c": 2.16, "d": 0.075})j",
       R"j(SOLVED {"x_eq":28.8,"y_eq":10.0,"omega":1.46969384567,"period":4.27516610054})j"},
      {R"j({"a": 4, "b": 2, "c": 9, "d": 3})j", R"j(SOLVED {"x_eq":3.0,"y_eq":2.0,"omega":6.0,"period":1.0471975512})j"},
      {R"j({"a": 1, "b": 0.1, "c": -1.5, "d": 0.075})j", "INVALID_INPUT all four parameters must be positive"},
      {R"j({"a": 1, "b": 0.1, "c": 1.5, "d": 0})j", "INVALID_INPUT all four parameters must be positive"},
  });
}

TEST(LogisticMap, FixedPoints) {
  expect_answers("logistic_map_fixed_points", {
      {R"j({"r": 2.5})j",
       R"j(SOLVED {"fixed_points":[0.0,0.6],"multipliers":[2.5,-0.5],"stability":["unstable","stable"],"count":2})j"},
      {R"j({"r": 1})j", R"j(SOLVED {"fixed_points":[0.0],"multipliers":[1.0],"stability":["neutral"],"count":1})j"},
      {R"j({"r": 0.5})j", R"j(SOLVED {"fixed_points":[0.0],"multipliers":[0.5],"stability":["stable"],"count":1})j"},
      {R"j({"r": 2})j",
       R"j(SOLVED {"fixed_points":[0.0,0.5],"multipliers":[2.0,0.0],"stability":["unstable","stable"],"count":2})j"},
      {R"j({"r": 3})j",
       R"j(SOLVED {"fixed_points":[0.0,0.666666666667],"multipliers":[3.0,-1.0],"stability":["unstable","neutral"],"count":2})j"},
      {R"j({"r": 4})j",
       R"j(SOLVED {"fixed_points":[0.0,0.75],"multipliers":[4.0,-2.0],"stability":["unstable","unstable"],"count":2})j"},
      // (r - 1)/r: 1 - 1/r would keep only the digits 1/r does not share with 1.
      // (r - 1)/r of r as typed: 1e-7/1.0000001.
      {R"j({"r": 1.0000001})j",
       R"j(SOLVED {"fixed_points":[0.0,9.999999e-8],"multipliers":[1.0000001,0.9999999],"stability":["unstable","stable"],"count":2})j"},
      {R"j({"r": 5})j", "INVALID_INPUT the logistic map x -> r x (1 - x) needs 0 < r <= 4"},
      {R"j({"r": 0})j", "INVALID_INPUT the logistic map x -> r x (1 - x) needs 0 < r <= 4"},
  });
}

TEST(LogisticMap, TwoCycle) {
  expect_answers("logistic_map_two_cycle", {
      {R"j({"r": 3.2})j", R"j(SOLVED {"p":0.513044509533,"q":0.799455490467,"multiplier":0.16,"stability":"stable"})j"},
      {R"j({"r": 4})j", R"j(SOLVED {"p":0.345491502813,"q":0.904508497187,"multiplier":-4.0,"stability":"unstable"})j"},
      {R"j({"r": 3.4})j", R"j(SOLVED {"p":0.451963247626,"q":0.842154399433,"multiplier":-0.76,"stability":"stable"})j"},
      {R"j({"r": 3.5})j", R"j(SOLVED {"p":0.428571428571,"q":0.857142857143,"multiplier":-1.25,"stability":"unstable"})j"},
      // The multiplier of the r typed is -0.99999999999999952: stable, and
      // shown with the digits that tell it from -1, rounded from its own.
      {R"j({"r": 3.449489742783178})j",
       R"j(SOLVED {"p":0.439960169002,"q":0.849937779555,"multiplier":-0.9999999999999995,"stability":"stable"})j"},
      {R"j({"r": 3.0000001})j",
       R"j(SOLVED {"p":0.666561251858,"q":0.666772070364,"multiplier":0.9999996,"stability":"stable"})j"},
      {R"j({"r": 2.5})j", "INVALID_INPUT a 2-cycle exists for 3 < r <= 4"},
      {R"j({"r": 3})j", "INVALID_INPUT a 2-cycle exists for 3 < r <= 4"},
  });
}

// An orbit that does not settle on a fixed point or a 2-cycle is refused with
// what it does instead: it closes in slowly on an attractor whose |f'| is at
// or near 1, repeats a longer cycle, or repeats no short cycle at all.
constexpr const char* kNoCycle =
    "INVALID_INPUT the orbit repeats no cycle of period up to 256 within 1,000,000 iterates (as a chaotic orbit "
    "does): a finite-time exponent there depends on rounding, so it is not reported";
constexpr const char* kSlowToZero =
    "INVALID_INPUT the orbit is still closing in on the fixed point 0 after 1,000,000 iterates (|f'| over it is at "
    "or near 1, so it attracts slowly): its exponent is not reported before the orbit settles";
constexpr const char* kSlowToFixed =
    "INVALID_INPUT the orbit is still closing in on the fixed point 1 - 1/r after 1,000,000 iterates (|f'| over it "
    "is at or near 1, so it attracts slowly): its exponent is not reported before the orbit settles";
constexpr const char* kSlowToTwoCycle =
    "INVALID_INPUT the orbit is still closing in on the 2-cycle after 1,000,000 iterates (|f'| over it is at or "
    "near 1, so it attracts slowly): its exponent is not reported before the orbit settles";

std::string cycle_of_period(int p) {
  return "INVALID_INPUT the orbit settles on a cycle of period " + std::to_string(p) +
         ", and the exponent is reported only on a fixed point or a 2-cycle";
}

TEST(LogisticMap, LyapunovRefusalSaysWhatTheOrbitDoes) {
  const std::string period3 = cycle_of_period(3), period4 = cycle_of_period(4), period8 = cycle_of_period(8);
  expect_answers("logistic_map_lyapunov", {
      // The period-doubling cascade past r = 1 + sqrt(6), and the period-3
      // window.
      {R"j({"r": 3.5, "x0": 0.3, "n": 1000})j", period4.c_str()},
      {R"j({"r": 3.53, "x0": 0.3, "n": 1000})j", period4.c_str()},
      {R"j({"r": 3.56, "x0": 0.3, "n": 1000})j", period8.c_str()},
      {R"j({"r": 3.83, "x0": 0.3, "n": 1000})j", period3.c_str()},
      {R"j({"r": 3.9, "x0": 0.3, "n": 1000})j", kNoCycle},
      {R"j({"r": 4, "x0": 0.3, "n": 1000})j", kNoCycle},
      // At a bifurcation, and beside one, the approach is too slow to settle.
      {R"j({"r": 1, "x0": 0.3, "n": 1000})j", kSlowToZero},
      {R"j({"r": 0.999999, "x0": 0.3, "n": 1000})j", kSlowToZero},
      {R"j({"r": 3, "x0": 0.3, "n": 1000})j", kSlowToFixed},
      {R"j({"r": 2.999999, "x0": 0.3, "n": 1000})j", kSlowToFixed},
      {R"j({"r": 3.000001, "x0": 0.3, "n": 1000})j", kSlowToTwoCycle},
      {R"j({"r": 3.4494, "x0": 0.3, "n": 1000})j", kSlowToTwoCycle},
  });
}

TEST(LogisticMap, LyapunovExponent) {
  constexpr const char* kRange = "INVALID_INPUT needs 0 < r <= 4 and 0 < x0 < 1";
  constexpr const char* kUnstable =
      "INVALID_INPUT the orbit stays on an unstable fixed point or 2-cycle (|f'| > 1 over it), which attracts no "
      "orbit near it: the exponent of an attractor is not reported there";
  expect_answers("logistic_map_lyapunov", {
      {R"j({"r": 2.5, "x0": 0.3, "n": 1000})j", R"j(SOLVED {"lyapunov":-0.69314718056,"attractor":"fixed point"})j"},
      {R"j({"r": 2.5, "x0": 0.51, "n": 1000})j", R"j(SOLVED {"lyapunov":-0.69314718056,"attractor":"fixed point"})j"},
      {R"j({"r": 3.2, "x0": 0.3, "n": 1000})j", R"j(SOLVED {"lyapunov":-0.916290731874,"attractor":"2-cycle"})j"},
      {R"j({"r": 3.2, "x0": 0.3, "n": 2})j", R"j(SOLVED {"lyapunov":-0.916290731874,"attractor":"2-cycle"})j"},
      {R"j({"r": 3.3, "x0": 0.3, "n": 1000})j", R"j(SOLVED {"lyapunov":-0.618937178001,"attractor":"2-cycle"})j"},
      {R"j({"r": 3.1, "x0": 0.3, "n": 1000})j", R"j(SOLVED {"lyapunov":-0.263816371041,"attractor":"2-cycle"})j"},
      {R"j({"r": 2.9, "x0": 0.3, "n": 1000})j", R"j(SOLVED {"lyapunov":-0.105360515658,"attractor":"fixed point"})j"},
      {R"j({"r": 0.5, "x0": 0.3, "n": 1000})j", R"j(SOLVED {"lyapunov":-0.69314718056,"attractor":"fixed point 0"})j"},
      {R"j({"r": 0.9, "x0": 0.3, "n": 1000})j", R"j(SOLVED {"lyapunov":-0.105360515658,"attractor":"fixed point 0"})j"},
      // An orbit that stays on a repelling fixed point (0 and 3/4 of r = 4)
      // has met no attractor.
      {R"j({"r": 4, "x0": 0.5, "n": 1000})j", kUnstable},
      {R"j({"r": 4, "x0": 0.75, "n": 1000})j", kUnstable},
      // Within rounding of an unstable fixed point the orbit leaves it, for
      // the chaos of r = 3.9.
      {R"j({"r": 3.9, "x0": 0.7435897435897436, "n": 2})j", kNoCycle},
      {R"j({"r": 3.9, "x0": 0.7435897435897436, "n": 1000})j", kNoCycle},
      // The float orbit stops one unit in the last place below 0.5, where the
      // logarithms it would average are -52 ln 2, but the fixed point it
      // settles on is superstable.
      {R"j({"r": 2, "x0": 0.3, "n": 1000})j", "INVALID_INPUT the orbit is superstable (f'(x) = 0): the exponent is minus infinity"},
      // Next to a bifurcation and next to a superstable cycle the exponent of
      // the cycle itself: an average of the iterates in doubles keeps their
      // rounding and the rest of their approach.
      {R"j({"r": 2.999, "x0": 0.3, "n": 1000})j", R"j(SOLVED {"lyapunov":-0.00100050033358,"attractor":"fixed point"})j"},
      {R"j({"r": 3.2360679775, "x0": 0.3, "n": 1000})j", R"j(SOLVED {"lyapunov":-13.8461790504,"attractor":"2-cycle"})j"},
      {R"j({"r": 2, "x0": 0.5, "n": 1000})j", "INVALID_INPUT the orbit is superstable (f'(x) = 0): the exponent is minus infinity"},
      {R"j({"r": 2.5, "x0": 0.3, "n": 999})j",
       "INVALID_INPUT n must be an even number of iterations between 2 and 1000000 (whole cycles are averaged)"},
      {R"j({"r": 5, "x0": 0.3, "n": 1000})j", kRange},
      {R"j({"r": 2.5, "x0": 0, "n": 1000})j", kRange},
      {R"j({"r": 2.5, "x0": 1, "n": 1000})j", kRange},
      // The declared bounds of n, with the value written by its digits.
      {R"j({"r": 2.5, "x0": 0.3, "n": 1000001})j", "INVALID_INPUT n: must be at most 1000000, got 1000001"},
      {R"j({"r": 2.5, "x0": 0.3, "n": 1})j", "INVALID_INPUT n: must be at least 2, got 1"},
  });
}

// With a float r the iterates go in doubles; with an int r every one stays
// on the runtime's operations. Both give the same answers and refusals after
// the same work steps, and meet any work limit at the same operation.
TEST(LogisticMap, LyapunovIteratesInDoublesMatchTheRuntimesOperations) {
  struct Case {
    int r;
    double x0;
    int64_t n;
  };
  const Case cases[] = {
      {2, 0.3, 1000},  // settles one unit in the last place below 0.5
      {2, 0.5, 1000},  // superstable
      {4, 0.5, 100},   // 0.5, 1, 0, 0: stays on a repelling fixed point
      {4, 0.75, 1000},
      {1, 0.3, 2},     // r = 1 creeps towards 0 and is refused
      {2, 0.3, 20000},
      {3, 0.3, 2},     // r = 3 closes in on 2/3 as slowly, and is refused
  };
  for (const Case& c : cases) {
    auto run = [&](PyValue r) { return [=] { return logistic_map_lyapunov(r, make_float(c.x0), make_int(c.n)); }; };
    const std::string label = "r = " + std::to_string(c.r) + ", x0 = " + std::to_string(c.x0);
    // A refusal after a million iterates is compared without work limits.
    if (c.r == 1 || c.r == 3)
      ASSERT_EQ(worktest::metered(run(make_float(c.r))), worktest::metered(run(make_int(c.r)))) << label;
    else
      worktest::expect_same_work(label, run(make_float(c.r)), run(make_int(c.r)));
  }
}

// Starts on or within rounding of a fixed point or 2-cycle that repels: the
// orbit settles only on one that attracts (|f'| < 1 over it), and leaves the
// repelling one for it, however long it lingers; where it stays on the
// repelling one in doubles for good, the answer says so.
TEST(LogisticMap, LyapunovOnlyOfAttractingCycles) {
  constexpr const char* kUnstable =
      "INVALID_INPUT the orbit stays on an unstable fixed point or 2-cycle (|f'| > 1 over it), which attracts no "
      "orbit near it: the exponent of an attractor is not reported there";
  const std::string period4 = cycle_of_period(4);
  expect_answers("logistic_map_lyapunov", {
      // Past r = 3 the fixed point 1 - 1/r repels: a start on it in doubles
      // stays; one beside it leaves for the 2-cycle, whose own exponent
      // (ln|4 + 2r - r^2|)/2 is the answer, not an average of the two.
      {R"j({"r": 3.0909670360539483, "x0": 0.6764766533140905, "n": 128})j", kUnstable},
      {R"j({"r": 3.2815650612247724, "x0": 0.6952673552579902, "n": 706})j",
       R"j(SOLVED {"lyapunov":-0.791059428175,"attractor":"2-cycle"})j"},
      {R"j({"r": 3.2815650612247724, "x0": 0.6952673552579902, "n": 2})j",
       R"j(SOLVED {"lyapunov":-0.791059428175,"attractor":"2-cycle"})j"},
      // 0.6875 is 1 - 1/3.2, and the map in doubles keeps it.
      {R"j({"r": 3.2, "x0": 0.6875, "n": 1000})j", kUnstable},
      // Past r = 1 + sqrt(6) the 2-cycle repels too: the period-4 window.
      {R"j({"r": 3.5, "x0": 0.7142857142857143, "n": 1000})j", period4.c_str()},
      // A neutral fixed point (0 at r = 1, 2/3 at r = 3) that the doubles
      // keep is the slow approach the orbits near it make.
      {R"j({"r": 1, "x0": 1e-300, "n": 1000})j", kSlowToZero},
      {R"j({"r": 3, "x0": 0.6666666666666562, "n": 1000})j", kSlowToFixed},
      // Past r = 1 the fixed point 0 repels: a start next to it grows away.
      {R"j({"r": 2.5, "x0": 1e-300, "n": 1000})j", R"j(SOLVED {"lyapunov":-0.69314718056,"attractor":"fixed point"})j"},
      {R"j({"r": 3.2, "x0": 5e-324, "n": 2})j", R"j(SOLVED {"lyapunov":-0.916290731874,"attractor":"2-cycle"})j"},
  });
}

TEST(LogisticMap, LyapunovGuardsOrderAndBoundsOfDirectCalls) {
  const double inf = std::numeric_limits<double>::infinity();
  auto show = [](const PyResult& r) { return r.ok() ? py_repr(*r) : r.error().debug_text(); };
  EXPECT_EQ(show(logistic_map_lyapunov(make_float(inf), make_float(0.3), make_int(1001))),
            R"j(Value("every input must be a finite number"))j");
  EXPECT_EQ(show(logistic_map_lyapunov(make_float(5), make_float(0.3), make_int(1001))),
            R"j(Value("needs 0 < r <= 4 and 0 < x0 < 1"))j");
  for (int64_t n : {0, 1, 1000002})
    EXPECT_EQ(show(logistic_map_lyapunov(make_float(2.5), make_float(0.3), make_int(n))),
              R"j(Value("n must be an even number of iterations between 2 and 1000000 (whole cycles are averaged)"))j")
        << n;
  EXPECT_EQ(show(logistic_map_lyapunov(make_float(3.2), make_float(0.3), make_int(1000000))),
            "{'lyapunov': -0.916290731874, 'attractor': '2-cycle'}")
      << "the 2-cycle's own exponent, not a million rounded logarithms";
}

// The orbit runs in plain doubles but is charged as the runtime's operators
// would count it: seven steps per averaged iterate, five per settling one
// (three for the first two), plus the guards and, for an attracting cycle,
// its exponent. A work limit stops a run at the same step, with the same
// error, whether it falls in the settling or in the averaging, at their first
// or last iterate or between.
TEST(LogisticMap, LyapunovWorkStepsAndLimits) {
  struct Case {
    double r, x0;
    int64_t n;
    uint64_t steps;  // the whole run
    const char* label;
  };
  const Case cases[] = {
      {2.5, 0.3, 1000, 239, "fixed point"},
      {3.2, 0.3, 100, 256, "2-cycle"},
      {2.0, 0.3, 10, 52, "superstable fixed point reached in rounding"},
      {2.0, 0.5, 10, 27, "superstable"},
      {3.4, 0.95, 150, 1022, "slow 2-cycle"},
      {4.0, 0.75, 1000, 17, "repelling fixed point, refused"},
  };
  auto run = [](const Case& c, uint64_t limit, uint64_t* steps) {
    set_work_limit(work_steps_taken() + limit);
    (void)take_work_limit_reached();
    const uint64_t before = work_steps_taken();
    PyResult r = logistic_map_lyapunov(make_float(c.r), make_float(c.x0), make_int(c.n));
    *steps = work_steps_taken() - before;
    set_work_limit(kNoWorkLimit);
    const bool reached = take_work_limit_reached();
    return std::pair{r.ok() ? py_repr(*r) : r.error().debug_text(), reached};
  };
  for (const Case& c : cases) {
    uint64_t steps = 0;
    const auto [whole, reached] = run(c, kNoWorkLimit - work_steps_taken(), &steps);
    EXPECT_EQ(steps, c.steps) << c.label;
    EXPECT_FALSE(reached) << c.label;
    for (uint64_t limit : {uint64_t{0}, uint64_t{7}, uint64_t{12}, uint64_t{13}, uint64_t{14}, c.steps / 3,
                           c.steps / 2, c.steps - 8, c.steps - 7, c.steps - 3, c.steps - 1, c.steps}) {
      const auto [text, limited] = run(c, limit, &steps);
      if (limit >= c.steps) {
        EXPECT_EQ(text, whole) << c.label;
        EXPECT_FALSE(limited) << c.label;
        continue;
      }
      EXPECT_EQ(text, R"(Unsupported("work limit"))") << c.label << " at " << limit;
      EXPECT_TRUE(limited) << c.label << " at " << limit;
      // The step that went past the limit is counted too, and within one
      // iterate of the map both of its first operations are.
      EXPECT_GE(steps, limit + 1) << c.label << " at " << limit;
      EXPECT_LE(steps, limit + 2) << c.label << " at " << limit;
    }
  }
}

// Non-finite numbers and non-numbers never reach a range test: the engine
// refuses them first, and a direct call fails on the first guard.
TEST(DynamicsProcedures, FinitenessComesFirst) {
  const PyValue nan = make_float(std::numeric_limits<double>::quiet_NaN());
  const PyValue inf = make_float(std::numeric_limits<double>::infinity());
  const PyValue no = make_float(-1.0), yes = make_bool(true);
  const PyResult results[] = {
      competing_species_equilibrium(no, no, no, no, no, nan),
      brusselator_hopf(inf, no),
      lotka_volterra_equilibrium(no, no, no, yes),
      logistic_map_fixed_points(nan),
      logistic_map_two_cycle(inf),
      lorenz_equilibria(no, no, inf),
      lorenz_hopf_threshold(nan, no),
      sir_epidemic(no, no, no, make_str("0.5")),
  };
  for (const PyResult& r : results) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), py_value_error("every input must be a finite number"));
  }
}

TEST(Lorenz, EquilibriaAndHopfThreshold) {
  expect_answers("lorenz_equilibria", {
      {R"j({"sigma": 10, "rho": 28, "beta": 2.6666666666666665})j",
       R"j(SOLVED {"origin_stability":"unstable","count":3,"x_c":8.48528137424,"z_c":27.0})j"},
      {R"j({"sigma": 11, "rho": 28, "beta": 2.6666666666666665})j",
       R"j(SOLVED {"origin_stability":"unstable","count":3,"x_c":8.48528137424,"z_c":27.0})j"},
      {R"j({"sigma": 10, "rho": 29, "beta": 2.6666666666666665})j",
       R"j(SOLVED {"origin_stability":"unstable","count":3,"x_c":8.64098759788,"z_c":28.0})j"},
      {R"j({"sigma": 10, "rho": 28, "beta": 3})j", R"j(SOLVED {"origin_stability":"unstable","count":3,"x_c":9.0,"z_c":27.0})j"},
      {R"j({"sigma": 10, "rho": 0.5, "beta": 3})j", R"j(SOLVED {"origin_stability":"asymptotically stable","count":1})j"},
      {R"j({"sigma": 10, "rho": 1, "beta": 3})j", R"j(SOLVED {"origin_stability":"marginal (rho = 1)","count":1})j"},
      {R"j({"sigma": 10, "rho": 0, "beta": 3})j", "INVALID_INPUT needs sigma, rho, beta > 0"},
      {R"j({"sigma": 0, "rho": 28, "beta": 3})j", "INVALID_INPUT needs sigma, rho, beta > 0"},
      {R"j({"sigma": 10, "rho": 28, "beta": -1})j", "INVALID_INPUT needs sigma, rho, beta > 0"},
  });
  constexpr const char* kNoHopf =
      "INVALID_INPUT needs sigma > beta + 1 (otherwise C+- never lose stability through a Hopf bifurcation)";
  expect_answers("lorenz_hopf_threshold", {
      {R"j({"sigma": 10, "beta": 2.6666666666666665})j", R"j(SOLVED {"rho_H":24.7368421053})j"},
      {R"j({"sigma": 11, "beta": 2.6666666666666665})j", R"j(SOLVED {"rho_H":25.0})j"},
      {R"j({"sigma": 10, "beta": 3})j", R"j(SOLVED {"rho_H":26.6666666667})j"},
      {R"j({"sigma": 2, "beta": 2.6666666666666665})j", kNoHopf},
      {R"j({"sigma": 4, "beta": 3})j", kNoHopf},
      {R"j({"sigma": 5, "beta": -1})j", kNoHopf},
  });
}

TEST(SirEpidemic, PeakAndFinalSize) {
  constexpr const char* kFractions = "INVALID_INPUT needs beta, gamma > 0 and fractions S0, I0 > 0 with S0 + I0 <= 1";
  expect_answers("sir_epidemic", {
      {R"j({"beta": 0.3, "gamma": 0.1, "S0": 0.99, "I0": 0.01})j",
       R"j(SOLVED {"R0":3.0,"I_max":0.303812682395,"S_inf":0.0587973647968,"attack_rate":0.931202635203})j"},
      {R"j({"beta": 0.51, "gamma": 0.1, "S0": 0.99, "I0": 0.01})j",
       R"j(SOLVED {"R0":5.1,"I_max":0.486433293357,"S_inf":0.00623065384115,"attack_rate":0.983769346159})j"},
      {R"j({"beta": 0.3, "gamma": 0.24, "S0": 0.99, "I0": 0.01})j",
       R"j(SOLVED {"R0":1.25,"I_max":0.0295254276314,"S_inf":0.601872352414,"attack_rate":0.388127647586})j"},
      {R"j({"beta": 0.1, "gamma": 0.2, "S0": 0.5, "I0": 0.1})j",
       R"j(SOLVED {"R0":0.5,"I_max":0.1,"S_inf":0.468085424762,"attack_rate":0.0319145752382})j"},
      {R"j({"beta": 0.2, "gamma": 0.1, "S0": 0.5, "I0": 0.1})j",
       R"j(SOLVED {"R0":2.0,"I_max":0.1,"S_inf":0.246619711888,"attack_rate":0.253380288112})j"},
      // The final size sits near S0 e^(-R0 (S0 + I0)), far below 1/R0: found on ln S.
      {R"j({"beta": 300, "gamma": 1, "S0": 0.99, "I0": 0.01})j",
       R"j(SOLVED {"R0":300.0,"I_max":0.977687559537,"S_inf":5.09671822019e-131,"attack_rate":0.99})j"},
      {R"j({"beta": 0.3, "gamma": 0.1, "S0": 0.5, "I0": 0.5})j",
       R"j(SOLVED {"R0":3.0,"I_max":0.531511630631,"S_inf":0.0269932797734,"attack_rate":0.473006720227})j"},
      {R"j({"beta": 0.3, "gamma": 0.1, "S0": 0.99, "I0": 0.114})j", kFractions},
      {R"j({"beta": 0.3, "gamma": 0.1, "S0": 1.456, "I0": 0.01})j", kFractions},
      {R"j({"beta": 0.3, "gamma": 0.1, "S0": 0, "I0": 0.01})j", kFractions},
      {R"j({"beta": 0.3, "gamma": 0.1, "S0": 0.99, "I0": 0})j", kFractions},
      {R"j({"beta": 0, "gamma": 0.1, "S0": 0.99, "I0": 0.01})j", kFractions},
      {R"j({"beta": 0.3, "gamma": -0.1, "S0": 0.99, "I0": 0.01})j", kFractions},
  });
}

// The final size solves ln(S/S0) = R0 (S - S0 - I0): put back, the two sides
// agree to rounding across many orders of magnitude of S.
TEST(SirEpidemic, FinalSizeSolvesItsEquation) {
  for (double beta : {0.11, 0.3, 1.0, 3.0, 30.0, 100.0, 300.0, 700.0}) {
    const double gamma = 0.1 * (beta < 1 ? 1 : 10), S0 = 0.97, I0 = 0.03;
    PyResult r = sir_epidemic(make_float(beta), make_float(gamma), make_float(S0), make_float(I0));
    ASSERT_TRUE(r.ok()) << beta;
    const double R0 = beta / gamma;
    const double S = get_item(*r, make_str("S_inf"))->as_float();
    const double lhs = std::log(S / S0), rhs = R0 * ((S - S0) - I0);
    EXPECT_NEAR(lhs, rhs, 1e-9 * std::fabs(rhs)) << beta;
  }
}

}  // namespace dynamics_test
}  // namespace vq
