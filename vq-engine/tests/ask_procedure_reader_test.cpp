// Reading a question against one procedure: stated assignments, lists,
// numbers placed by their context, choices, needs, the asked output, the
// words that tell capabilities apart, and the fit.
#include <gtest/gtest.h>

#include <string>

#include "ask/readers.h"
#include "ask/values.h"
#include "ask_model.h"

namespace vq {
namespace ask_procedure_reader_test {

using asktest::engine;
using asktest::written;

// inputs, then "needs=", "unread=", "target=", "fit=", how values were read
// ("read=t: 3 years in months;") and their unit of time ("in months") when the
// reading says, and each doubt on a line.
std::string describe(const QuestionReading& r) {
  JsonObject inputs;
  for (const auto& [name, value] : r.inputs) inputs.push_back({name, input_value_to_json(value)});
  std::string out = written(JsonValue(std::move(inputs)));
  out += " needs=";
  for (const std::string& n : r.needs) out += n + ",";
  out += " unread=" + std::to_string(r.unread);
  out += " target=" + r.target.value_or("-");
  std::string fit = std::to_string(r.fit);
  out += " fit=" + fit.substr(0, fit.find('.') + 2);
  if (!r.read_as.empty()) out += " read=";
  for (const auto& [name, note] : r.read_as) out += name + ": " + note + ";";
  if (r.time_unit != nullptr) out += " in " + std::string(r.time_unit->plural);
  for (const std::string& d : r.doubts) out += "\n" + d;
  return out;
}

std::string read(const Engine& e, const char* key, const char* question) {
  const ProcedureSpec* p = find_capability(e.pack.procedures, key);
  EXPECT_NE(p, nullptr) << key;
  if (p == nullptr) return "";
  return describe(read_question_for_capability(e.pack, *question_index(e), *p, tokenize_question(question)));
}

struct Case {
  const char* key;
  const char* question;
  const char* reading;
};

void run(const std::vector<Case>& cases, const Engine& e = engine()) {
  for (const Case& c : cases) EXPECT_EQ(read(e, c.key, c.question), c.reading) << c.key << ": " << c.question;
}

// Two capabilities whose inputs take units (a length, a mass) beside a pure number.
const Engine& units_engine() {
  static const Engine e = asktest::load_engine(R"j({
    "model": "units", "relations": [], "forms": [],
    "kinds": {"number": {"dim": ["0"], "unit": "1"}, "length": {"dim": ["0", "1"], "unit": "m"},
              "mass": {"dim": ["1"], "unit": "kg"}},
    "procedures": [
      {"key": "spring_energy", "name": "Energy stored in a stretched spring", "method": "E = k x^2 / 2", "primary": "E",
       "inputs": [{"symbol": "k", "kind": "number", "meaning": "spring stiffness"},
                  {"symbol": "x", "kind": "length", "meaning": "stretch of the spring"}],
       "outputs": [{"symbol": "E", "kind": "number", "meaning": "energy",
                    "expr": {"*": [{"n": 0.5}, {"s": "k"}, {"^": [{"s": "x"}, {"n": 2}]}]}}]},
      {"key": "falling_body", "name": "Energy of a falling body", "method": "K = m g h", "primary": "K",
       "inputs": [{"symbol": "m", "kind": "mass", "meaning": "mass of the body"},
                  {"symbol": "h", "kind": "length", "meaning": "height of the fall"}],
       "outputs": [{"symbol": "K", "kind": "number", "meaning": "energy at the ground",
                    "expr": {"*": [{"n": 9.8}, {"s": "m"}, {"s": "h"}]}}]}
    ]})j");
  return e;
}

TEST(AskProcedureReader, StatedAssignments) {
  run({
      {"spring_period", "Find the period with m = 2, k = 8.", R"j({"m":2.0,"k":8.0} needs= unread=0 target=T fit=2.5)j"},
      // A letter keeps its case: M is not the mass m.
      {"spring_period", "Find the period with M = 2, k = 8, k = 9.",
       "{\"k\":9.0} needs=m, unread=1 target=T fit=2.5\nk is given twice"},
      {"spring_period", "Find the period with m = 2 and x = 5.", R"j({"m":2.0} needs=k, unread=1 target=T fit=2.5)j"},
      {"rectangle_area", "Find the area with a = 20 cm, b = 3.",
       "{\"a\":\"20 cm\"} needs=b, unread=1 target=A fit=2.5\nb needs a unit of its kind"},
      {"compound_interest", "Find the final amount with P = 1000, r = 5 %, n = 10.",
       R"j({"P":1000.0,"r":0.05,"n":10.0} needs= unread=0 target=A fit=3.5)j"},
      // A symbol with its value after it states that value, as "=" does;
      // placed by its context the first number would go to the name after it.
      {"spring_period", "Find the period with m 2 k 8 c 0.5.",
       R"j({"m":2.0,"k":8.0,"c":0.5} needs= unread=0 target=T fit=2.5)j"},
      {"compound_interest", "Find the final amount with P 1000 r 5 % n 10.",
       R"j({"P":1000.0,"r":0.05,"n":10.0} needs= unread=0 target=A fit=3.5)j"},
      // A word that names the next given is not the unit of the number before it.
      {"spring_period", "Find the period with k = 8 m = 2.", R"j({"m":2.0,"k":8.0} needs= unread=0 target=T fit=2.5)j"},
      {"spring_period", "Find the period with k = 8 m is 2.", R"j({"m":2.0,"k":8.0} needs= unread=0 target=T fit=2.5)j"},
      {"compound_interest", "Find the final amount with P = 1000, r = 2 kg, n = 10.",
       "{\"P\":1000.0,\"n\":10.0} needs=r, unread=1 target=A fit=3.5\nr is a pure number, but a unit is written after it"},
      {"one_step", "Find the next value with method = rk4, h = 0.1.",
       R"j({"method":"rk4","h":0.1} needs= unread=0 target=y1 fit=2.5)j"},
      {"one_step", "Find the next value with method = backward euler, h = 0.1.",
       "{\"h\":0.1} needs=method, unread=0 target=y1 fit=2.5\nmethod is written as an expression this reader does not read\n"
       "several values of method are written"},
      {"one_step", "Find the next value with an rk4 step and h = 0.1.",
       "{\"method\":\"rk4\",\"h\":0.1} needs= unread=0 target=y1 fit=2.5"},
      // "for" opens the words the result is of, and a symbol names no result.
      {"compound_interest", "Find the final amount for P = 1000, r = 0.05, n = 10.",
       "{\"P\":1000.0,\"r\":0.05,\"n\":10.0} needs= unread=0 target=A fit=3.5\n"
       "the question asks about a result of 'p', which this capability does not name"},
  });
}

// A unit written after a number is that number's, also before a colon that
// ends a clause; only a colon that a value follows makes the word a name.
TEST(AskProcedureReader, UnitsBeforeAColon) {
  const char* spring = "{\"k\":40.0,\"x\":\"0.2 m\"} needs= unread=0 target=E fit=2.5\n"
                       "the asked quantity is written as the symbol 'e'";
  const char* body = R"j({"m":"2 kg","h":"5 m"} needs= unread=0 target=K fit=2.5)j";
  run(
      {
          {"spring_energy", "Spring with k = 40, x = 0.2 m: find E.", spring},
          {"spring_energy", "Spring with x = 0.2 m: k = 40. Find E.", spring},
          {"spring_energy", "Spring with x = 0.2 m; k = 40. Find E.", spring},
          {"spring_energy", "Spring with x=0.2m: k=40. Find E.", spring},
          {"spring_energy", "Find the energy with k = 40, x = 20 cm: a spring.",
           R"j({"k":40.0,"x":"20 cm"} needs= unread=0 target=E fit=2.5)j"},
          {"falling_body", "Find the energy with m = 2 kg: h = 5 m: a falling body.", body},
          {"falling_body", "A falling body of mass 2 kg: height 5 m. Find the energy.", body},
          {"falling_body", "Find the energy of a falling body, mass: 2 kg, height: 5 m.", body},
          // A word that spells a unit, with ":" and a value after it, is a name.
          {"falling_body", "Find the energy with h = 5 m m: 2 kg.", body},
          {"falling_body", "Find the energy with m = 2 h: 5 m.",
           "{\"h\":\"5 m\"} needs=m, unread=1 target=K fit=2.5\nm needs a unit of its kind"},
      },
      units_engine());
}

// A unit written after a pure number is said to be one; that it is a time
// the input is not follows, and the number is not read.
TEST(AskProcedureReader, APureNumberWithAUnit) {
  run(
      {
          {"spring_energy", "Find the energy with k = 40 s, x = 0.2 m.",
           "{\"x\":\"0.2 m\"} needs=k, unread=1 target=E fit=2.5\n"
           "k is a pure number, but a unit is written after it\n40 s is a time, which k is not"},
          {"spring_energy", "Find the energy with k = 40 years, x = 0.2 m.",
           "{\"x\":\"0.2 m\"} needs=k, unread=1 target=E fit=2.5\n40 years is a time, which k is not"},
          {"spring_energy", "Find the energy with k = 40 kg, x = 0.2 m.",
           "{\"x\":\"0.2 m\"} needs=k, unread=1 target=E fit=2.5\nk is a pure number, but a unit is written after it"},
      },
      units_engine());
}

// A number, "/" and a number after a name is one value, the exact quotient;
// a fraction that an expression goes on from is read no further than before.
TEST(AskProcedureReader, Fractions) {
  run({
      {"compound_interest", "Find the final amount with P = 1000, r = 1/20, n = 10.",
       R"j({"P":1000.0,"r":0.05,"n":10.0} needs= unread=0 target=A fit=3.5)j"},
      {"compound_interest", "Find the final amount with P = 1000, r = 1 / 20, n = 10.",
       R"j({"P":1000.0,"r":0.05,"n":10.0} needs= unread=0 target=A fit=3.5)j"},
      {"rectangle_area", "Find the area with a = 1/2 m, b = 3 m.", R"j({"a":"0.5 m","b":"3 m"} needs= unread=0 target=A fit=2.5)j"},
      {"square", "Find the square with v = -3/-4.", R"j({"v":0.75} needs= unread=0 target=s fit=1.5)j"},
      {"square", "Find the square with v = 3/ -4.", R"j({"v":-0.75} needs= unread=0 target=s fit=1.5)j"},
      // The quotient of the written numbers, which no double is (0.1/0.3 in
      // doubles is 0.33333333333333337, its nearest double
      // 0.3333333333333333): kept as written, for the engine to round once
      // and its exact sign tests to read as 1/3.
      {"square", "Find the square with v = 0.1/0.3.", R"j({"v":"0.1/0.3"} needs= unread=0 target=s fit=1.5)j"},
      // No single value: the numerator alone, as before.
      {"square", "Find the square with v = 1/2^2.",
       "{\"v\":1.0} needs= unread=1 target=s fit=1.5\nthe question asks about '/', which this capability does not mention"},
      {"square", "Find the square with v = 1/0.",
       "{\"v\":1.0} needs= unread=1 target=s fit=1.5\nthe question asks about '/', which this capability does not mention"},
      // A fraction for another capability's input is one unplaced value.
      {"spring_period", "Find the period with x = 1/2, m = 2, k = 8.", R"j({"m":2.0,"k":8.0} needs= unread=1 target=T fit=2.5)j"},
  });
}

TEST(AskProcedureReader, Lists) {
  run({
      {"list_mean", "Find the weighted mean of the numbers 3, 5, 8 and 13.",
       R"j({"x":[3.0,5.0,8.0,13.0]} needs= unread=0 target=mean fit=3.5)j"},
      {"list_mean", "Find the weighted mean of the numbers [1, 2] and the weights [3, 4].",
       R"j({"x":[1,2],"w":[3,4]} needs= unread=0 target=mean fit=3.5)j"},
      {"list_mean", "Find the weighted mean of [1, 2] with weights [3, 4].",
       "{\"x\":[1,2],\"w\":[3,4]} needs= unread=0 target=mean fit=3.5\nwhich list is which is not clear from the words before them"},
      {"list_mean", "Find the weighted mean of the matrix [[1, 0], [0, 1]].",
       "{} needs=x, unread=1 target=mean fit=3.5\nthe question mentions 'matrix' of the optional input C, which is not read"},
      {"list_mean", "Find the weighted mean of 3 and 5.", R"j({} needs=x, unread=2 target=mean fit=3.5)j"},
      {"spring_period", "Find the period for (0, 1), (1, 3) with m = 2, k = 8.",
       "{\"m\":2.0,\"k\":8.0} needs= unread=2 target=T fit=2.5\npoints written as pairs are read only by a documented form\n"
       "points written as pairs are read only by a documented form"},
      {"spring_period", "Find the period for [1, a] with m = 2, k = 8.",
       "{\"m\":2.0,\"k\":8.0} needs= unread=0 target=T fit=2.5\na list that is not a list of numbers"},
  });
}

TEST(AskProcedureReader, NumbersByTheirContext) {
  run({
      {"spring_period", "Find the period of a mass 2 on a spring of stiffness 8.",
       R"j({"m":2.0,"k":8.0} needs= unread=0 target=T fit=2.5)j"},
      {"square", "Find the square of 7.", R"j({"v":7.0} needs= unread=0 target=s fit=1.5)j"},
      {"square", "Find the square of 7 and 8.", R"j({} needs=v, unread=2 target=s fit=1.5)j"},
      // Words that describe a result better than the input leave the number unplaced.
      {"compound_interest", "Find the final amount for an amount 1000, r = 0.05, n = 3.",
       "{\"r\":0.05,\"n\":3.0} needs=P, unread=1 target=A fit=3.5\nthe words before 1000 describe a result, not P"},
      {"compound_interest", "Find the final amount for a principal 1000, a rate 0.05 and 3 years.",
       R"j({"P":1000.0,"r":0.05,"n":3} needs= unread=0 target=A fit=3.5)j"},
      {"compound_interest", "Find the final amount for a principal 1000, a rate 0.05 and 2.5 years.",
       R"j({"P":1000.0,"r":0.05} needs=n, unread=1 target=A fit=3.5)j"},
      {"compound_interest", "Find the final amount for a principal 1000, a rate 5 % and 3 years.",
       R"j({"P":1000.0,"r":0.05,"n":3} needs= unread=0 target=A fit=3.5)j"},
      {"rectangle_area", "Find the area of a rectangle with first side 2 m and second side 300 cm.",
       R"j({"a":"2 m","b":"300 cm"} needs= unread=0 target=A fit=3.5)j"},
      {"rectangle_area", "Find the area of a rectangle with first side 2 and second side 3.",
       R"j({} needs=a,b, unread=2 target=A fit=3.5)j"},
      {"spring_period", "Find the period with m = 2, k = x^2.", R"j({"m":2.0} needs=k, unread=0 target=T fit=2.5)j"},
  });
}

// A one-step method that starts where its input t0 says, an oscillator that
// starts at 0, a decay from a half-life, and a population model whose example
// question writes the others' symbols.
const Engine& points_engine() {
  static const Engine e = asktest::load_engine(R"j({
    "model": "points", "relations": [], "forms": [],
    "kinds": {"number": {"dim": ["0"], "unit": "1"}},
    "procedures": [
      {"key": "step_method", "name": "Forward Euler method", "method": "y_(k+1) = y_k + h f(t_k, y_k)", "primary": "y_n",
       "native": true,
       "inputs": [{"symbol": "f", "kind": "number", "meaning": "right-hand side f(t, y)", "type": "text"},
                  {"symbol": "t0", "kind": "number", "meaning": "initial time"},
                  {"symbol": "y0", "kind": "number", "meaning": "initial value y(t0)"},
                  {"symbol": "h", "kind": "number", "meaning": "step size"},
                  {"symbol": "n", "kind": "number", "meaning": "number of steps", "type": "integer"}],
       "outputs": [{"symbol": "y_n", "kind": "number", "meaning": "approximation of y(t0 + n h)", "expr": null}]},
      {"key": "oscillator_ivp", "name": "Undamped oscillator from an initial state", "method": "y'' + w^2 y = 0",
       "primary": "y", "native": true,
       "inputs": [{"symbol": "w", "kind": "number", "meaning": "angular frequency"},
                  {"symbol": "y0", "kind": "number", "meaning": "initial value y(0)"},
                  {"symbol": "v0", "kind": "number", "meaning": "initial slope y'(0)"},
                  {"symbol": "t", "kind": "number", "meaning": "time"}],
       "outputs": [{"symbol": "y", "kind": "number", "meaning": "displacement y(t)", "expr": null}]},
      {"key": "half_life_decay", "name": "Decay from a half-life", "method": "halves every T", "primary": "N",
       "native": true,
       "inputs": [{"symbol": "N0", "kind": "number", "meaning": "initial amount"},
                  {"symbol": "T", "kind": "number", "meaning": "half-life"},
                  {"symbol": "t", "kind": "number", "meaning": "elapsed time"}],
       "outputs": [{"symbol": "N", "kind": "number", "meaning": "amount remaining", "expr": null},
                   {"symbol": "k", "kind": "number", "meaning": "decay constant", "expr": null}]},
      {"key": "population", "name": "Population growth", "method": "P = N0 e^(r t)", "primary": "P", "native": true,
       "questions": ["Population growth from N0 = 100 and y0 = 1 at the rate r = 0.1."],
       "inputs": [{"symbol": "P0", "kind": "number", "meaning": "initial population"},
                  {"symbol": "r", "kind": "number", "meaning": "growth rate"}],
       "outputs": [{"symbol": "P", "kind": "number", "meaning": "population", "expr": null}]}
    ]})j");
  return e;
}

// y(t0) = v states v, at t0: the number in the parentheses is the point, never
// a value of y. The capability's own description of an input says which
// points it takes: y(t0) gives the point to the input t0, y(0) and y'(0) take
// a value only at 0, and y at another point is a value it cannot place.
TEST(AskProcedureReader, ValuesAtAPoint) {
  run(
      {
          {"step_method", "Find y_n for f = y, y(0) = 1, h = 0.1, n = 10.",
           R"j({"f":"y","t0":0.0,"y0":1.0,"h":0.1,"n":10.0} needs= unread=0 target=y_n fit=2.5)j"},
          {"step_method", "Find y_n for f = y, y(1) = 2, h = 0.1, n = 10.",
           R"j({"f":"y","t0":1.0,"y0":2.0,"h":0.1,"n":10.0} needs= unread=0 target=y_n fit=2.5)j"},
          {"step_method", "Find y_n for f = y, y(-0.5) = 3, h = 0.1, n = 10.",
           R"j({"f":"y","t0":-0.5,"y0":3.0,"h":0.1,"n":10.0} needs= unread=0 target=y_n fit=2.5)j"},
          {"step_method", "Find y_n for f = y, y(1/2) = 3, h = 0.1, n = 10.",
           R"j({"f":"y","t0":0.5,"y0":3.0,"h":0.1,"n":10.0} needs= unread=0 target=y_n fit=2.5)j"},
          {"step_method", "Find y_n for f = y, y(2) = 1/4, h = 0.1, n = 10.",
           R"j({"f":"y","t0":2.0,"y0":0.25,"h":0.1,"n":10.0} needs= unread=0 target=y_n fit=2.5)j"},
          {"step_method", "Find y_n for f = y, y(2): 1.5, h = 0.1 and n = 10.",
           R"j({"f":"y","t0":2.0,"y0":1.5,"h":0.1,"n":10.0} needs= unread=0 target=y_n fit=2.5)j"},
          {"step_method", "Find y_n for f = y, Y(2) = 1.5, h = 0.1, n = 10.",
           "{\"f\":\"y\",\"h\":0.1,\"n\":10.0} needs=t0,y0, unread=2 target=y_n fit=2.5\n"
           "Y(2) names the point 2, which no input of this capability holds"},
          {"step_method", "Find y_n for f = y, t0 = 0, y(0) = 1, h = 0.1, n = 10.",
           R"j({"f":"y","t0":0.0,"y0":1.0,"h":0.1,"n":10.0} needs= unread=0 target=y_n fit=2.5)j"},
          {"step_method", "Find y_n for f = y, y0 = 1, y(0) = 1, h = 0.1, n = 10.",
           R"j({"f":"y","t0":0.0,"y0":1.0,"h":0.1,"n":10.0} needs= unread=0 target=y_n fit=2.5)j"},
          {"step_method", "Find y_n for f = y, t0 = 0, y(1) = 1, h = 0.1, n = 10.",
           "{\"f\":\"y\",\"t0\":1.0,\"y0\":1.0,\"h\":0.1,\"n\":10.0} needs= unread=0 target=y_n fit=2.5\nt0 is given twice"},
          {"step_method", "Find y_n for f = y, y'(0) = 1, h = 0.1, n = 10.",
           R"j({"f":"y","h":0.1,"n":10.0} needs=t0,y0, unread=1 target=y_n fit=2.5)j"},
          // A point that no input holds is named, never placed by its context.
          {"step_method", "Find y_n for f = y, z(0) = 1, h = 0.1, n = 10.",
           "{\"f\":\"y\",\"h\":0.1,\"n\":10.0} needs=t0,y0, unread=2 target=y_n fit=2.5\n"
           "z(0) names the point 0, which no input of this capability holds"},
          {"step_method", "Find y_n for y(0) = 1 and z'(1/2) = 3, h = 0.1, n = 10.",
           "{\"t0\":0.0,\"y0\":1.0,\"h\":0.1,\"n\":10.0} needs=f, unread=2 target=y_n fit=3.5\n"
           "z'(0.5) names the point 0.5, which no input of this capability holds"},
          // The numbers of a written equation are its coefficients: "y" before
          // -20 names no initial value.
          {"step_method", "Find y_n for y' = -20y with h = 0.1, n = 10.",
           R"j({"h":0.1,"n":10.0} needs=f,t0,y0, unread=1 target=y_n fit=3.5)j"},
          {"step_method", "Find y_n for y'' + 3y' + 2y = 0, y(1) = 2, h = 0.1, n = 10.",
           "{\"t0\":1.0,\"y0\":2.0,\"h\":0.1,\"n\":10.0} needs=f, unread=3 target=y_n fit=3.5\n"
           "the question asks about '+', which this capability does not mention"},
          {"oscillator_ivp", "Find the displacement at t = 2 for w = 3, y(0) = 1, y'(0) = -2.",
           R"j({"w":3.0,"y0":1.0,"v0":-2.0,"t":2.0} needs= unread=0 target=y fit=2.5)j"},
          {"oscillator_ivp", "Find the displacement at t = 2 for w = 3, y(1) = 1, y'(1) = -2.",
           R"j({"w":3.0,"t":2.0} needs=y0,v0, unread=2 target=y fit=2.5)j"},
          {"oscillator_ivp", "Find the displacement at t = 2 for w = 3, y(0) = 1, y''(0) = -9.",
           R"j({"w":3.0,"y0":1.0,"t":2.0} needs=v0, unread=1 target=y fit=2.5)j"},
      },
      points_engine());
}

// A number written onto a word with a hyphen is part of a name (carbon-14),
// which states nothing; the ends of a range ("from 0 to 1") bound a quantity
// no input holds, and stay unplaced whatever the words around them.

// Capabilities whose symbols differ only in case (T and t, k and K, c and C,
// T1 and t1), with a documented question that writes an equation.
const Engine& symbols_engine() {
  static const Engine e = asktest::load_engine(R"j({
    "model": "symbols", "relations": [],
    "kinds": {"number": {"dim": ["0"], "unit": "1"}},
    "procedures": [
      {"key": "cooling_temperature", "name": "Newton cooling: temperature at a time", "method": "T = Ta + (T0 - Ta) e^(-k t)",
       "primary": "T", "native": true,
       "inputs": [{"symbol": "T0", "kind": "number", "meaning": "initial temperature"},
                  {"symbol": "Ta", "kind": "number", "meaning": "ambient temperature"},
                  {"symbol": "k", "kind": "number", "meaning": "cooling constant"},
                  {"symbol": "t", "kind": "number", "meaning": "time"}],
       "outputs": [{"symbol": "T", "kind": "number", "meaning": "temperature T(t)", "expr": null}]},
      {"key": "cooling_constant", "name": "Newton cooling: constant from a reading", "method": "k = ln((T0 - Ta)/(T1 - Ta))/t1",
       "primary": "k", "native": true,
       "inputs": [{"symbol": "T0", "kind": "number", "meaning": "initial temperature"},
                  {"symbol": "Ta", "kind": "number", "meaning": "ambient temperature"},
                  {"symbol": "T1", "kind": "number", "meaning": "temperature read"},
                  {"symbol": "t1", "kind": "number", "meaning": "time of the reading"}],
       "outputs": [{"symbol": "k", "kind": "number", "meaning": "cooling constant", "expr": null}]},
      {"key": "logistic", "name": "Logistic growth", "method": "P = K / (1 + (K/P0 - 1) e^(-r t))", "primary": "P",
       "native": true,
       "inputs": [{"symbol": "P0", "kind": "number", "meaning": "initial population"},
                  {"symbol": "r", "kind": "number", "meaning": "growth rate"},
                  {"symbol": "K", "kind": "number", "meaning": "carrying capacity"},
                  {"symbol": "t", "kind": "number", "meaning": "time"}],
       "outputs": [{"symbol": "P", "kind": "number", "meaning": "population P(t)", "expr": null}]},
      {"key": "courant", "name": "Courant condition", "method": "C = c dt / dx", "primary": "C", "native": true,
       "inputs": [{"symbol": "c", "kind": "number", "meaning": "wave speed"},
                  {"symbol": "dt", "kind": "number", "meaning": "time step"},
                  {"symbol": "dx", "kind": "number", "meaning": "grid spacing"}],
       "outputs": [{"symbol": "C", "kind": "number", "meaning": "Courant number", "expr": null}]},
      {"key": "dating", "name": "Radioactive dating", "method": "t = T ln(1/p) / ln 2", "primary": "t", "native": true,
       "inputs": [{"symbol": "T", "kind": "number", "meaning": "half-life"},
                  {"symbol": "p", "kind": "number", "meaning": "fraction remaining"}],
       "outputs": [{"symbol": "t", "kind": "number", "meaning": "age", "expr": null}]},
      {"key": "epidemic", "name": "SIR epidemic", "method": "R0 = beta / gamma", "primary": "R0", "native": true,
       "inputs": [{"symbol": "beta", "kind": "number", "meaning": "transmission rate"},
                  {"symbol": "gamma", "kind": "number", "meaning": "recovery rate"},
                  {"symbol": "S0", "kind": "number", "meaning": "initial susceptible fraction"},
                  {"symbol": "I0", "kind": "number", "meaning": "initial infected fraction"}],
       "outputs": [{"symbol": "R0", "kind": "number", "meaning": "basic reproduction number", "expr": null}]},
      {"key": "linear", "name": "Linear first-order equation", "method": "y = b/a + (y0 - b/a) e^(-a t)", "primary": "y",
       "native": true,
       "inputs": [{"symbol": "a", "kind": "number", "meaning": "coefficient a"},
                  {"symbol": "b", "kind": "number", "meaning": "right-hand side b"},
                  {"symbol": "y0", "kind": "number", "meaning": "initial value"},
                  {"symbol": "t", "kind": "number", "meaning": "time"}],
       "outputs": [{"symbol": "y", "kind": "number", "meaning": "value y(t)", "expr": null}]},
      {"key": "chemical_oscillator", "name": "Chemical oscillator equilibrium", "method": "x = a, y = b/a",
       "primary": "x_eq", "native": true,
       "inputs": [{"symbol": "a", "kind": "number", "meaning": "feed a"},
                  {"symbol": "b", "kind": "number", "meaning": "feed b"}],
       "outputs": [{"symbol": "x_eq", "kind": "number", "meaning": "equilibrium x", "expr": null}]}
    ],
    "forms": [
      {"q": "Solve y' + a y = b with a = 2, b = 6, y(0) = 1; find y(1).", "outcome": "SOLVED", "key": "linear",
       "inputs": {"a": 2, "b": 6, "y0": 1, "t": 1}}
    ]})j");
  return e;
}

TEST(AskProcedureReader, NamesAndRangesStateNoInput) {
  run(
      {
          {"half_life_decay", "Find the amount remaining of carbon-14 with initial amount 100 and half-life 5730.",
           "{\"N0\":100.0,\"T\":5730.0} needs=t, unread=0 target=N fit=3.5\n"
           "the question asks about a result of 'carbon', which this capability does not name"},
          // Spaced out, the 14 is a stated number like any other.
          {"half_life_decay", "Find the amount remaining of carbon - 14 with initial amount 100 and half-life 5730.",
           "{\"N0\":100.0,\"T\":5730.0} needs=t, unread=1 target=N fit=3.5\n"
           "the question asks about a result of 'carbon', which this capability does not name"},
          {"step_method", "Find y_n for f = y, from 0 to 1 with h = 0.1.",
           R"j({"f":"y","h":0.1} needs=t0,y0,n, unread=2 target=y_n fit=2.5)j"},
          {"step_method", "Find y_n for f = y, from 0 to t = 1 with h = 0.1.",
           R"j({"f":"y","h":0.1} needs=t0,y0,n, unread=2 target=y_n fit=2.5)j"},
      },
      points_engine());
}

// The words of the quantity a question verb asks for describe no number that
// the question states; a question that opens with its quantity may state it.
TEST(AskProcedureReader, TheAskedQuantityIsNoStatedValue) {
  run(
      {
          {"half_life_decay", "What is the half-life if the decay constant is 0.05 per year?",
           "{} needs=N0,T,t, unread=1 target=- fit=0.0\nthe question does not name a result this capability gives"},
          {"half_life_decay", "what is the half-life when 80 grams decay at 0.05 per year?",
           "{} needs=N0,T,t, unread=2 target=- fit=0.0\n80 grams could not be placed\n"
           "the question does not name a result this capability gives"},
          // 10 years is a time, no amount: it is the time t.
          {"half_life_decay", "What is the amount remaining after 10 years if the decay constant is 0.05 per year?",
           R"j({"t":10.0} needs=N0,T, unread=1 target=N fit=3.5 read=t: years; in years)j"},
          {"half_life_decay", "If the decay constant is 0.05 per year, what is the half-life?",
           "{} needs=N0,T,t, unread=1 target=- fit=0.0\nthe question does not name a result this capability gives"},
          {"half_life_decay", "Find the amount remaining after a half-life of 5 years, from an initial amount 80.",
           "{\"N0\":80.0,\"T\":5.0} needs=t, unread=0 target=N fit=3.5 read=T: years; in years"},
          {"half_life_decay", "the half-life is 5 years",
           "{\"T\":5.0} needs=N0,t, unread=0 target=- fit=0.0 read=T: years; in years\n"
           "the question does not name a result this capability gives"},
      },
      points_engine());
}

// An input's symbol is a word of its capability, in capitals or not, even
// where only another capability's text writes it.
TEST(AskProcedureReader, InputSymbolsAreTheCapabilitysWords) {
  run(
      {
          {"step_method", "Forward Euler method: f = y, t0 = 0, y0 = 1, h = 0.1, n = 10",
           R"j({"f":"y","t0":0.0,"y0":1.0,"h":0.1,"n":10.0} needs= unread=0 target=y_n fit=1.5)j"},
          {"half_life_decay", "Decay from a half-life: N0 = 80, T = 3, t = 9",
           R"j({"N0":80.0,"T":3.0,"t":9.0} needs= unread=0 target=k fit=1.0)j"},
          {"half_life_decay", "Decay from a half-life: P0 = 80, T = 3, t = 9",
           "{\"T\":3.0,\"t\":9.0} needs=N0, unread=1 target=k fit=1.0\n"
           "the question asks about 'p0', which this capability does not mention"},
      },
      points_engine());
}

TEST(AskProcedureReader, Doubts) {
  run({
      {"spring_period", "Find the period with m = 2, k = 8 and light damping.",
       "{\"m\":2.0,\"k\":8.0} needs= unread=0 target=T fit=2.5\n"
       "the question mentions 'damping' of the optional input c, which is not read"},
      {"one_step", "Find the error with method = rk4, h = 0.1.",
       "{\"method\":\"rk4\",\"h\":0.1} needs= unread=0 target=err fit=1.0\n"
       "the result is the 'maximum' one, which the question does not say"},
      {"spring_period", "Find the period with m = 2, k = 8 using RK4.",
       "{\"m\":2.0,\"k\":8.0} needs= unread=0 target=T fit=2.5\n"
       "the question asks about 'rk4', which this capability does not mention"},
      {"spring_period", "Find the period ratio with m = 2, k = 8.",
       "{\"m\":2.0,\"k\":8.0} needs= unread=0 target=- fit=0.0\n"
       "the question does not name a result this capability gives\n"
       "the question asks about 'ratio', which this capability does not mention\n"
       "the asked 'ratio' is not a word of this capability"},
      {"spring_period", "What is m + k with m = 2, k = 8?",
       "{\"m\":2.0,\"k\":8.0} needs= unread=0 target=- fit=0.0\n"
       "the question does not name a result this capability gives\n"
       "the question asks about '+', which this capability does not mention\n"
       "the question does not say 'mass', which tells this capability from Energy stored in a stretched spring\n"
       "the asked quantity is written as the symbol 'm'"},
      {"spring_energy", "Find the period with m = 2, k = 8.",
       "{\"k\":8.0} needs=x, unread=1 target=- fit=0.0\n"
       "the question does not name a result this capability gives\n"
       "the question asks about 'period', which this capability does not mention\n"
       "the question does not say 'energy', which tells this capability from Period of a mass on a spring\n"
       "the asked 'period' is not a word of this capability"},
      // The asked phrase ends at the first name of a stated value.
      {"spring_period", "period m=2 k=8", R"j({"m":2.0,"k":8.0} needs= unread=0 target=T fit=2.5)j"},
      {"spring_period", "Find the period m = 2, k = 8.", R"j({"m":2.0,"k":8.0} needs= unread=0 target=T fit=2.5)j"},
      {"spring_period", "m = 2, k = 8",
       "{\"m\":2.0,\"k\":8.0} needs= unread=0 target=- fit=0.0\n"
       "the question does not name a result this capability gives\n"
       "the question does not say 'mass', which tells this capability from Energy stored in a stretched spring\n"
       "the question does not say which quantity it asks for"},
      // k is stated, so it is not what is asked.
      {"spring_period", "Find the spring stiffness period with m = 2, k = 8.",
       "{\"m\":2.0,\"k\":8.0} needs= unread=0 target=T fit=2.5\n"
       "the asked 'stiffness' is not a word of this capability"},
      {"one_step", "Find y1 with method = rk4, h = 0.1.",
       "{\"method\":\"rk4\",\"h\":0.1} needs= unread=0 target=y1 fit=2.5\n"
       "the result is the 'next' one, which the question does not say\n"
       "the asked quantity is written as the symbol 'y1'"},
      {"spring_period", "Is the period 2 with m = 2, k = 8?",
       "{\"m\":2.0,\"k\":8.0} needs= unread=1 target=T fit=1.5\n"
       "the question does not say which quantity it asks for"},
      {"spring_period", "Find the period of the pendulum with m = 2, k = 8.",
       "{\"m\":2.0,\"k\":8.0} needs= unread=0 target=T fit=2.5\n"
       "the question asks about a result of 'pendulum', which this capability does not name"},
  });
}

// A symbol names the input of exactly that symbol: T is not t, k not K, c
// not C, t1 not T1. A name of two or more characters that no capability
// writes so is forgiven its case (s0 for S0), as is a longer word (Beta).
TEST(AskProcedureReader, SymbolsKeepTheirCase) {
  run(
      {
          {"cooling_temperature", "Newton cooling: T0 = 90, Ta = 20, k = 0.1; find the time when T = 50.",
           "{\"T0\":90.0,\"Ta\":20.0,\"k\":0.1} needs=t, unread=1 target=- fit=0.0\n"
           "the question does not name a result this capability gives"},
          {"cooling_temperature", "Newton cooling: T0 = 90, Ta = 20, k = 0.1, t = 5; find T.",
           "{\"T0\":90.0,\"Ta\":20.0,\"k\":0.1,\"t\":5.0} needs= unread=0 target=T fit=2.5\n"
           "the result is the 'temperature' one, which the question does not say\n"
           "the question does not say 'temperature', which tells this capability from Newton cooling: constant from a reading\n"
           "the asked quantity is written as the symbol 't'"},
          {"cooling_constant", "Newton cooling: T0 = 90, Ta = 20, T1 = 60, t1 = 5; find k.",
           "{\"T0\":90.0,\"Ta\":20.0,\"T1\":60.0,\"t1\":5.0} needs= unread=0 target=k fit=2.5\n"
           "the question does not say 'constant', which tells this capability from Newton cooling: temperature at a time\n"
           "the asked quantity is written as the symbol 'k'"},
          {"cooling_constant", "Newton cooling: T0 = 90, Ta = 20, t1 = 60, T1 = 5; find k.",
           "{\"T0\":90.0,\"Ta\":20.0,\"T1\":5.0,\"t1\":60.0} needs= unread=0 target=k fit=2.5\n"
           "the question does not say 'constant', which tells this capability from Newton cooling: temperature at a time\n"
           "the asked quantity is written as the symbol 'k'"},
          {"cooling_constant", "Newton cooling: T0 = 90, ta = 20, T1 = 60, t1 = 5; find k.",
           "{\"T0\":90.0,\"Ta\":20.0,\"T1\":60.0,\"t1\":5.0} needs= unread=0 target=k fit=2.5\n"
           "the question does not say 'constant', which tells this capability from Newton cooling: temperature at a time\n"
           "the asked quantity is written as the symbol 'k'"},
          {"logistic", "How long does it take a population to triple if k = 0.04?",
           "{} needs=P0,r,K,t, unread=1 target=- fit=0.0\n"
           "the question does not name a result this capability gives\n"
           "the question asks about 'triple', which this capability does not mention\n"
           "the question does not say 'growth', which tells this capability from Newton cooling: temperature at a time\n"
           "the asked 'long' is not a word of this capability"},
          {"logistic", "Logistic growth with P0 = 10, r = 0.5, K = 1000, t = 8; find P.",
           "{\"P0\":10.0,\"r\":0.5,\"K\":1000.0,\"t\":8.0} needs= unread=0 target=P fit=2.5\n"
           "the result is the 'population' one, which the question does not say\n"
           "the asked quantity is written as the symbol 'p'"},
          {"logistic", "Logistic growth with p0 = 10, r = 0.5, k = 1000, t = 8; find P.",
           "{\"P0\":10.0,\"r\":0.5,\"t\":8.0} needs=K, unread=1 target=P fit=2.5\n"
           "the result is the 'population' one, which the question does not say\n"
           "the asked quantity is written as the symbol 'p'"},
          {"courant", "Which dt gives Courant number C = 1 for dx = 0.1?",
           "{\"dx\":0.1} needs=c,dt, unread=1 target=C fit=2.5\n"
           "the asked quantity is written as the symbol 'dt'"},
          {"courant", "Find the Courant number for c = 2, dt = 0.01, dx = 0.05.",
           R"j({"c":2.0,"dt":0.01,"dx":0.05} needs= unread=0 target=C fit=3.5)j"},
          {"dating", "A sample is t = 3000 years old; find the half-life T.",
           "{} needs=T,p, unread=1 target=- fit=0.0\n"
           "the question does not name a result this capability gives\n"
           "the question does not say 'dating', which tells this capability from Chemical oscillator equilibrium\n"
           "the asked 'half-life' is not a word of this capability"},
          {"dating", "Half-life T = 5730 and age t = 2000: what fraction remains?",
           "{\"T\":5730.0} needs=p, unread=1 target=- fit=0.0\n"
           "the question does not name a result this capability gives\n"
           "the question does not say 'dating', which tells this capability from Chemical oscillator equilibrium\n"
           "the asked 'fraction' is not a word of this capability"},
          {"epidemic", "SIR model beta 0.5 gamma 0.25 s0 0.99 i0 0.01",
           "{\"beta\":0.5,\"gamma\":0.25,\"S0\":0.99,\"I0\":0.01} needs= unread=0 target=- fit=0.0\n"
           "the question does not name a result this capability gives\n"
           "the asked 'model' is not a word of this capability"},
          {"epidemic", "SIR model with Beta = 0.5, GAMMA = 0.25, S0 = 0.99, I0 = 0.01: find R0.",
           "{\"beta\":0.5,\"gamma\":0.25,\"S0\":0.99,\"I0\":0.01} needs= unread=0 target=R0 fit=2.5\n"
           "the result is the 'basic' one, which the question does not say\n"
           "the asked quantity is written as the symbol 'r0'"},
          // T(0) states the initial value T0.
          {"cooling_temperature", "Newton cooling: T(0) = 90, Ta = 20, k = 0.1; find the temperature at t = 5.",
           R"j({"T0":90.0,"Ta":20.0,"k":0.1,"t":5.0} needs= unread=0 target=T fit=2.5)j"},
      },
      symbols_engine());
}

// A number is read whole or not at all: a possible decimal comma, a list
// written without spaces and the base of a power state no input's value.
TEST(AskProcedureReader, NumbersAreReadWholeOrNotAtAll) {
  run(
      {
          {"logistic", "Logistic growth with P0 = 10, r = 0,5, K = 1000, t = 8; find P.",
           "{\"P0\":10.0,\"K\":1000.0,\"t\":8.0} needs=r, unread=1 target=P fit=2.5\n"
           "0,5 may be a number written with a decimal comma, which this reader does not read\n"
           "the result is the 'population' one, which the question does not say\n"
           "the asked quantity is written as the symbol 'p'"},
          {"logistic", "Logistic growth with P0 = 10, r = 1,5, K = 1,000, t = 8; find P.",
           "{\"P0\":10.0,\"K\":1000.0,\"t\":8.0} needs=r, unread=1 target=P fit=2.5\n"
           "1,5 may be a number written with a decimal comma, which this reader does not read\n"
           "the result is the 'population' one, which the question does not say\n"
           "the asked quantity is written as the symbol 'p'"},
          {"logistic", "Logistic growth with P0 = 1,2,3, r = 0.5, K = 1000, t = 8; find P.",
           "{\"r\":0.5,\"K\":1000.0,\"t\":8.0} needs=P0, unread=3 target=P fit=2.5\n"
           "the result is the 'population' one, which the question does not say\n"
           "the asked quantity is written as the symbol 'p'"},
          {"logistic", "Logistic growth with P0 = 10, r = 10^-1, K = 1000, t = 8; find P.",
           "{\"P0\":10.0,\"K\":1000.0,\"t\":8.0} needs=r, unread=2 target=P fit=2.5\n"
           "r is written as an expression this reader does not read\n"
           "the result is the 'population' one, which the question does not say\n"
           "the asked quantity is written as the symbol 'p'"},
          {"logistic", "Logistic growth with P0 = 10, r = 0.5, K = 10^3, t = 8; find P.",
           "{\"P0\":10.0,\"r\":0.5,\"t\":8.0} needs=K, unread=1 target=P fit=2.5\n"
           "K is written as an expression this reader does not read\n"
           "the result is the 'population' one, which the question does not say\n"
           "the asked quantity is written as the symbol 'p'"},
          {"logistic", "Logistic growth with P0 = 10, r = 0.5, carrying capacity 10^3, t = 8; find P.",
           "{\"P0\":10.0,\"r\":0.5,\"t\":8.0} needs=K, unread=1 target=P fit=2.5\n"
           "the result is the 'population' one, which the question does not say\n"
           "the asked quantity is written as the symbol 'p'"},
      },
      symbols_engine());
}

// Both ends of a range bound a quantity the question does not name.
TEST(AskProcedureReader, BothEndsOfARangeFillNoInput) {
  run(
      {
          {"logistic", "Logistic growth with P0 = 10, r = 0.5, K = 1000; find P between t = 1 and t = 3.",
           "{\"P0\":10.0,\"r\":0.5,\"K\":1000.0} needs=t, unread=2 target=P fit=2.5\n"
           "the result is the 'population' one, which the question does not say\n"
           "the asked quantity is written as the symbol 'p'"},
          {"logistic", "Logistic growth with P0 = 10, r = 0.5, K = 1000; find P for t from 1 to 3.",
           "{\"P0\":10.0,\"r\":0.5,\"K\":1000.0} needs=t, unread=2 target=P fit=3.5\n"
           "the result is the 'population' one, which the question does not say\n"
           "the asked quantity is written as the symbol 'p'"},
          {"logistic", "Logistic growth with P0 = 10, r = 0.5, K = 1000; find P from t = 1 to t = 3.",
           "{\"P0\":10.0,\"r\":0.5,\"K\":1000.0} needs=t, unread=2 target=P fit=2.5\n"
           "the result is the 'population' one, which the question does not say\n"
           "the asked quantity is written as the symbol 'p'"},
          {"logistic", "Logistic growth with P0 = 10, r = 0.5, K = 1000; find P between 1 and 3.",
           "{\"P0\":10.0,\"r\":0.5,\"K\":1000.0} needs=t, unread=2 target=P fit=2.5\n"
           "the result is the 'population' one, which the question does not say\n"
           "the asked quantity is written as the symbol 'p'"},
          {"logistic", "Logistic growth with P0 = 10, r = 0.5 and K = 1000 at t = 3; find P.",
           "{\"P0\":10.0,\"r\":0.5,\"K\":1000.0,\"t\":3.0} needs= unread=0 target=P fit=2.5\n"
           "the result is the 'population' one, which the question does not say\n"
           "the asked quantity is written as the symbol 'p'"},
      },
      symbols_engine());
}

// A value the question says has decayed or been lost is not what remains.
TEST(AskProcedureReader, WhatHasGoneIsNotWhatRemains) {
  run(
      {
          {"dating", "Dating: half-life T = 5730 and fraction decayed p = 0.75. What is the age?",
           "{\"T\":5730.0} needs=p, unread=1 target=t fit=2.5\n"
           "the word 'decayed' says 0.75 is what has gone, but p is the fraction remaining"},
          {"dating", "Dating: half-life T = 5730 and fraction lost p = 0.75. What is the age?",
           "{\"T\":5730.0} needs=p, unread=1 target=t fit=2.5\n"
           "the word 'lost' says 0.75 is what has gone, but p is the fraction remaining"},
          {"dating", "Dating: half-life 5730, and a fraction 0.75 has decayed. What is the age?",
           "{\"T\":5730.0} needs=p, unread=1 target=t fit=2.5\n"
           "the word 'decayed' says 0.75 is what has gone, but p is the fraction remaining"},
          {"dating", "Dating: half-life T = 5730 and fraction remaining p = 0.25. What is the age?",
           R"j({"T":5730.0,"p":0.25} needs= unread=0 target=t fit=2.5)j"},
      },
      symbols_engine());
}

// A question that writes the equation another capability documents, and
// this one does not, fills none of this one's inputs; an equation no
// capability documents says nothing of which one it is.
TEST(AskProcedureReader, AnotherCapabilitysEquationFillsNoInput) {
  run(
      {
          {"linear", "Solve y' + a y = b with a = 2, b = 6, y(0) = 1, t = 1; find y.",
           "{\"a\":2.0,\"b\":6.0,\"y0\":1.0,\"t\":1.0} needs= unread=0 target=y fit=2.5\n"
           "the question does not say 'equation', which tells this capability from Newton cooling: temperature at a time\n"
           "the asked quantity is written as the symbol 'y'"},
          {"chemical_oscillator", "Solve y' + a y = b with a = 2, b = 6, y(0) = 1; find y(1) approximately.",
           "{} needs=a,b, unread=5 target=- fit=0.0\n"
           "y(0) names the point 0, which no input of this capability holds\n"
           "y(1) names the point 1, which no input of this capability holds\n"
           "the equation y' + a y = b is not one this capability solves\n"
           "the question does not name a result this capability gives\n"
           "the question does not say 'chemical', which tells this capability from Radioactive dating\n"
           "the asked quantity is written as the symbol 'y'"},
          {"chemical_oscillator", "Chemical oscillator with a = 2, b = 6: find the equilibrium x.",
           "{\"a\":2.0,\"b\":6.0} needs= unread=0 target=x_eq fit=3.5\n"
           "the asked quantity is written as the symbol 'x'"},
          {"chemical_oscillator", "Solve y' + 3y = 6 with a = 2, b = 6: find the equilibrium x.",
           "{\"a\":2.0,\"b\":6.0} needs= unread=2 target=x_eq fit=3.5\n"
           "the asked quantity is written as the symbol 'x'"},
      },
      symbols_engine());
}

// "find T(5)" asks for the result T(t) at t = 5 where the capability
// describes its result so: the point is the value of t. A value stated at the
// point ("T(5) = 60"), or a function no result is, names a point no input holds.
TEST(AskProcedureReader, AResultAtAPointGivesItsVariable) {
  run(
      {
          {"cooling_temperature", "Newton cooling: T0 = 90, Ta = 20, k = 0.1; find T(5).",
           "{\"T0\":90.0,\"Ta\":20.0,\"k\":0.1,\"t\":5.0} needs= unread=0 target=T fit=2.5\n"
           "the result is the 'temperature' one, which the question does not say\n"
           "the question does not say 'temperature', which tells this capability from Newton cooling: constant from a reading\n"
           "the asked quantity is written as the symbol 't'"},
          {"cooling_constant", "Newton cooling: T0 = 90, Ta = 20, k = 0.1; find T(5).",
           "{\"T0\":90.0,\"Ta\":20.0} needs=T1,t1, unread=2 target=- fit=0.0\n"
           "T(5) names the point 5, which no input of this capability holds\n"
           "the question does not name a result this capability gives\n"
           "the question does not say 'constant', which tells this capability from Newton cooling: temperature at a time\n"
           "the asked quantity is written as the symbol 't'"},
          {"cooling_temperature", "Newton cooling: T0 = 90, Ta = 20, k = 0.1, t = 5; find T(7).",
           "{\"T0\":90.0,\"Ta\":20.0,\"k\":0.1,\"t\":7.0} needs= unread=0 target=T fit=2.5\n"
           "t is given twice\n"
           "the result is the 'temperature' one, which the question does not say\n"
           "the question does not say 'temperature', which tells this capability from Newton cooling: constant from a reading\n"
           "the asked quantity is written as the symbol 't'"},
          {"cooling_temperature", "Newton cooling: T0 = 90, Ta = 20, k = 0.1, T(5) = 60; find k.",
           "{\"T0\":90.0,\"Ta\":20.0,\"k\":0.1} needs=t, unread=2 target=- fit=0.0\n"
           "T(5) names the point 5, which no input of this capability holds\n"
           "the question does not name a result this capability gives\n"
           "the question does not say 'temperature', which tells this capability from Newton cooling: constant from a reading\n"
           "the asked quantity is written as the symbol 'k'"},
          {"logistic", "Logistic growth with P0 = 10, r = 0.5, K = 1000; find P(1/2).",
           "{\"P0\":10.0,\"r\":0.5,\"K\":1000.0,\"t\":0.5} needs= unread=0 target=P fit=2.5\n"
           "the result is the 'population' one, which the question does not say\n"
           "the asked quantity is written as the symbol 'p'"},
      },
      symbols_engine());
}

// Growth with a signed rate, decay from a half-life, dating and logistic
// growth with a rate that is positive whatever the question says.
constexpr const char* kRatesProcedures = R"j(
      {"key": "growth", "name": "Exponential growth or decay", "method": "y = y0 e^(k t)", "primary": "y", "native": true,
       "assumptions": ["k > 0 growth, k < 0 decay"],
       "inputs": [{"symbol": "y0", "kind": "number", "meaning": "initial value"},
                  {"symbol": "k", "kind": "number", "meaning": "growth rate (negative for decay)"},
                  {"symbol": "t", "kind": "number", "meaning": "time"}],
       "outputs": [{"symbol": "y", "kind": "number", "meaning": "quantity y(t)", "expr": null}]},
      {"key": "half_life", "name": "Decay from a half-life", "method": "N = N0 2^(-t/T)", "primary": "N", "native": true,
       "inputs": [{"symbol": "N0", "kind": "number", "meaning": "initial amount"},
                  {"symbol": "T", "kind": "number", "meaning": "half-life"},
                  {"symbol": "t", "kind": "number", "meaning": "elapsed time"}],
       "outputs": [{"symbol": "N", "kind": "number", "meaning": "amount remaining", "expr": null},
                   {"symbol": "k", "kind": "number", "meaning": "decay constant", "expr": null}]},
      {"key": "dating", "name": "Radioactive dating", "method": "t = T ln(1/p) / ln 2", "primary": "t", "native": true,
       "inputs": [{"symbol": "T", "kind": "number", "meaning": "half-life"},
                  {"symbol": "p", "kind": "number", "meaning": "fraction remaining"}],
       "outputs": [{"symbol": "t", "kind": "number", "meaning": "age", "expr": null}]},
      {"key": "logistic", "name": "Logistic growth", "method": "P = K / (1 + (K/P0 - 1) e^(-r t))", "primary": "P",
       "native": true, "assumptions": ["r > 0"],
       "inputs": [{"symbol": "P0", "kind": "number", "meaning": "initial population"},
                  {"symbol": "r", "kind": "number", "meaning": "growth rate"},
                  {"symbol": "K", "kind": "number", "meaning": "carrying capacity"},
                  {"symbol": "t", "kind": "number", "meaning": "time"}],
       "outputs": [{"symbol": "P", "kind": "number", "meaning": "population P(t)", "expr": null}]}
    )j";

const Engine& rates_engine() {
  static const Engine e = asktest::load_engine(std::string(R"j({
    "model": "rates", "relations": [], "forms": [],
    "kinds": {"number": {"dim": ["0"], "unit": "1"}},
    "procedures": [)j") + kRatesProcedures + "]}");
  return e;
}

// A number is read with the words that qualify it, or not at all: a
// multiplier makes one number with it, times and rates in units of time are
// brought to one unit, and the reading says how; a doubling time or a
// half-life is the input that holds it or the rate ln 2 / time, never the
// rate itself; a decay with a positive signed rate is a decay; a percent of a
// quantity that remains is the fraction remaining; what this reader cannot
// read leaves the number unread, with the words named.
TEST(AskProcedureReader, NumbersWithTheWordsThatQualifyThem) {
  run(
      {
          // Multiplier words, a power of ten, thousands grouped by spaces.
          {"logistic", "Logistic growth with P0 = 10, r = 0.5, K = 1 thousand, t = 8; find the population.",
           "{\"P0\":10.0,\"r\":0.5,\"K\":1000.0,\"t\":8.0} needs= unread=0 target=P fit=2.5"},
          {"growth", "Exponential growth with y0 = 2.5 million, k = 0.02, t = 10; find the quantity.",
           R"j({"y0":2500000.0,"k":0.02,"t":10.0} needs= unread=0 target=y fit=2.5)j"},
          {"growth", "Exponential growth with y0 = 3 \u00d7 10\u2074, k = 5\u00b710\u207b\u00b2, t = 10 000; find the quantity.",
           R"j({"y0":30000.0,"k":0.05,"t":10000.0} needs= unread=0 target=y fit=2.5)j"},
          {"dating", "Dating: half-life T = 4.5 billion years and fraction remaining p = 0.8. What is the age?",
           R"j({"T":4500000000.0,"p":0.8} needs= unread=0 target=t fit=2.5 read=T: years; in years)j"},
          // Times alike and mixed; a rate keeps its unit, times alone go to the smallest.
          {"half_life", "Find the amount remaining for N0 = 64, T = 90 minutes, t = 3 hours.",
           "{\"N0\":64.0,\"T\":90.0,\"t\":180.0} needs= unread=0 target=N fit=3.5 read=T: minutes;t: 3 hours in minutes; in minutes\n"
           "the question does not say 'half', which tells this capability from Exponential growth or decay\n"
           "the question asks about a result of 'n0', which this capability does not name"},
          {"half_life", "Find the amount remaining for N0 = 64, T = 1.5 h, t = 180 min.",
           "{\"N0\":64.0,\"T\":90.0,\"t\":180.0} needs= unread=0 target=N fit=3.5 read=T: 1.5 h in minutes;t: min; in minutes\n"
           "the question does not say 'half', which tells this capability from Exponential growth or decay\n"
           "the question asks about a result of 'n0', which this capability does not name"},
          {"half_life", "Find the amount remaining for N0 = 80, a half-life of 3 days and t = 2 weeks.",
           "{\"N0\":80.0,\"T\":3.0,\"t\":14.0} needs= unread=0 target=N fit=3.5 read=T: days;t: 2 weeks in days; in days\n"
           "the question asks about a result of 'n0', which this capability does not name"},
          {"growth", "Exponential growth with y0 = 100, k = 0.5 per month, t = 3 years; find the quantity.",
           R"j({"y0":100.0,"k":0.5,"t":36.0} needs= unread=0 target=y fit=2.5 read=k: per month;t: 3 years in months; in months)j"},
          {"growth", "Exponential growth with y0 = 100, k = 6% a year, t = 18 months; find the quantity.",
           R"j({"y0":100.0,"k":0.06,"t":1.5} needs= unread=0 target=y fit=2.5 read=k: 6% a year;t: 18 months in years; in years)j"},
          {"growth", "Exponential growth with y0 = 100, k = 0.02/day, t = 10 days; find the quantity.",
           R"j({"y0":100.0,"k":0.02,"t":10.0} needs= unread=0 target=y fit=2.5 read=k: 0.02/day;t: days; in days)j"},
          // The clock and the calendar do not mix; a time is no rate.
          {"half_life", "Find the amount remaining for N0 = 80, T = 3 days, t = 2 years.",
           "{\"N0\":80.0} needs=T,t, unread=2 target=N fit=3.5\n"
           "T is in days and t in years, which this reader does not bring to one unit\n"
           "the question does not say 'half', which tells this capability from Exponential growth or decay\n"
           "the question asks about a result of 'n0', which this capability does not name"},
          {"growth", "Exponential growth with y0 = 100, k = 5 years, t = 10; find the quantity.",
           "{\"y0\":100.0,\"t\":10.0} needs=k, unread=1 target=y fit=2.5\n"
           "5 years is a time, which k is not"},
          // Doubling times and half-lives.
          {"growth", "Exponential growth with y0 = 100 that doubles every 5 years; find the quantity at t = 12.",
           R"j({"y0":100.0,"k":0.13862943611198905,"t":12.0} needs= unread=0 target=y fit=2.5 read=k: doubles every 5 years: ln 2 / 5; in years)j"},
          {"growth", "Exponential decay from y0 = 100 that halves in mass every 90 minutes; find the quantity at t = 3 hours.",
           R"j({"y0":100.0,"k":-0.007701635339554948,"t":180.0} needs= unread=0 target=y fit=2.5 read=k: halves in mass every 90 minutes: -ln 2 / 90;t: 3 hours in minutes; in minutes)j"},
          {"growth", "Exponential growth with y0 = 100 and a doubling time of 5; find the quantity at t = 12.",
           R"j({"y0":100.0,"k":0.13862943611198905,"t":12.0} needs= unread=0 target=y fit=2.5 read=k: doubling time of 5: ln 2 / 5;)j"},
          {"half_life", "Find the amount remaining for N0 = 64 that halves every 90 minutes, t = 3 hours.",
           "{\"N0\":64.0,\"T\":90.0,\"t\":180.0} needs= unread=0 target=N fit=3.5 read=T: halves every 90 minutes;t: 3 hours in minutes; in minutes\n"
           "the question does not say 'half', which tells this capability from Exponential growth or decay\n"
           "the question asks about a result of 'n0', which this capability does not name"},
          {"logistic", "Logistic growth with P0 = 10, K = 1000 that doubles every 5 years, t = 8; find the population.",
           "{\"P0\":10.0,\"K\":1000.0,\"t\":8.0} needs=r, unread=1 target=P fit=2.5\n"
           "'doubles every 5 years' is a doubling time, which no input of this capability takes"},
          // A decay with a positive signed rate; a rate that is positive anyway stays.
          {"growth", "Exponential decay with y0 = 80, k = 0.25, t = 4; find the quantity.",
           R"j({"y0":80.0,"k":-0.25,"t":4.0} needs= unread=0 target=y fit=2.5 read=k: a decay;)j"},
          {"growth", "Exponential decay with y0 = 80, k = -0.25, t = 4; find the quantity.",
           R"j({"y0":80.0,"k":-0.25,"t":4.0} needs= unread=0 target=y fit=2.5)j"},
          {"growth", "Exponential decay at a rate of 4% per hour from y0 = 200; find the quantity at t = 6 hours.",
           R"j({"y0":200.0,"k":-0.04,"t":6.0} needs= unread=0 target=y fit=2.5 read=k: 4% per hour, a decay;t: hours; in hours)j"},
          {"growth", "Exponential growth or decay with y0 = 80, k = 0.25, t = 4; find the quantity.",
           R"j({"y0":80.0,"k":0.25,"t":4.0} needs= unread=0 target=y fit=2.5)j"},
          {"logistic", "A population decreases with P0 = 10, r = 0.5, K = 1000, t = 8; find the population.",
           "{\"P0\":10.0,\"r\":0.5,\"K\":1000.0,\"t\":8.0} needs= unread=0 target=P fit=2.5"},
          // Percents in words, and a percent of what remains.
          {"growth", "Exponential growth with y0 = 100, k = 5 percent, t = 10; find the quantity.",
           R"j({"y0":100.0,"k":0.05,"t":10.0} needs= unread=0 target=y fit=2.5)j"},
          {"dating", "Dating: 25% of N0 = 80 remains and the half-life is 5730 years. What is the age?",
           "{\"T\":5730.0,\"p\":0.25} needs= unread=1 target=t fit=2.5 read=T: years; in years\n"
           "the question asks about 'n0', which this capability does not mention"},
          {"half_life", "Find the amount remaining when 25% of N0 = 80 remains after t = 10.",
           "{\"N0\":80.0,\"t\":10.0} needs=T, unread=1 target=N fit=3.5\n"
           "the question does not say 'half', which tells this capability from Exponential growth or decay"},
          // Ranges without spaces, and words this reader does not read.
          {"logistic", "Logistic growth with P0 = 10, r = 0.5, K = 900\u20131100, t = 8; find the population.",
           "{\"P0\":10.0,\"r\":0.5,\"t\":8.0} needs=K, unread=2 target=P fit=2.5"},
          {"half_life", "Find the amount remaining for N0 = 100, a half-life of 3-4 days and t = 10.",
           "{\"N0\":100.0,\"t\":10.0} needs=T, unread=2 target=N fit=3.5\n"
           "the question asks about a result of 'n0', which this capability does not name"},
          {"growth", "Exponential growth with y0 = 100, k = 0.03, t = 3 decades; find the quantity.",
           "{\"y0\":100.0,\"k\":0.03} needs=t, unread=1 target=y fit=2.5\n"
           "'decades' after 3 is a unit this reader does not convert"},
          {"growth", "Exponential growth with y0 = 100, k = 0.03 per gram, t = 10; find the quantity.",
           "{\"y0\":100.0,\"t\":10.0} needs=k, unread=1 target=y fit=2.5\n"
           "'per gram' after 0.03 is not read"},
          // Words that say nothing of a unit.
          {"growth", "Exponential growth with y0 = 100, k = 0.03 per capita per year, t = 10; find the quantity.",
           R"j({"y0":100.0,"k":0.03,"t":10.0} needs= unread=0 target=y fit=2.5 read=k: per capita per year; in years)j"},
          {"growth", "Exponential growth with y0 = 100, k = 0.03 per unit time, t = 10; find the quantity.",
           R"j({"y0":100.0,"k":0.03,"t":10.0} needs= unread=0 target=y fit=2.5)j"},
      },
      rates_engine());
}

// The capabilities of rates beside those of mechanics, flows, epidemics and
// cooling, as the words students write with their numbers read against them.
const Engine& students_and_rates_engine() {
  static const Engine e = asktest::load_engine(std::string(R"j({
    "model": "students", "relations": [], "forms": [],
    "kinds": {"number": {"dim": ["0"], "unit": "1"}},
    "procedures": [)j") + kRatesProcedures + R"j(,
      {"key": "falling", "name": "Falling body with drag", "method": "v = (m g / c)(1 - e^(-c t / m))", "primary": "v",
       "native": true,
       "inputs": [{"symbol": "m", "kind": "number", "meaning": "mass (> 0)"},
                  {"symbol": "c", "kind": "number", "meaning": "linear drag coefficient"},
                  {"symbol": "g", "kind": "number", "meaning": "gravitational acceleration"},
                  {"symbol": "t", "kind": "number", "meaning": "time"}],
       "outputs": [{"symbol": "v", "kind": "number", "meaning": "velocity v(t)", "expr": null}]},
      {"key": "tank", "name": "Mixing tank", "method": "A' = r c - r A / V", "primary": "A", "native": true,
       "inputs": [{"symbol": "V", "kind": "number", "meaning": "volume"},
                  {"symbol": "r", "kind": "number", "meaning": "flow rate in = out"},
                  {"symbol": "c", "kind": "number", "meaning": "inflow concentration"},
                  {"symbol": "t", "kind": "number", "meaning": "time"}],
       "outputs": [{"symbol": "A", "kind": "number", "meaning": "amount of salt A(t)", "expr": null}]},
      {"key": "epidemic", "name": "SIR epidemic", "method": "R0 = beta / gamma", "primary": "R0", "native": true,
       "inputs": [{"symbol": "beta", "kind": "number", "meaning": "transmission rate"},
                  {"symbol": "gamma", "kind": "number", "meaning": "recovery rate"},
                  {"symbol": "S0", "kind": "number", "meaning": "initial susceptible fraction"},
                  {"symbol": "I0", "kind": "number", "meaning": "initial infected fraction"}],
       "outputs": [{"symbol": "R0", "kind": "number", "meaning": "basic reproduction number", "expr": null}]},
      {"key": "cooling", "name": "Newton cooling", "method": "T = Ta + (T0 - Ta) e^(-k t)", "primary": "T",
       "native": true,
       "inputs": [{"symbol": "T0", "kind": "number", "meaning": "initial temperature"},
                  {"symbol": "Ta", "kind": "number", "meaning": "ambient temperature"},
                  {"symbol": "k", "kind": "number", "meaning": "cooling constant"},
                  {"symbol": "t", "kind": "number", "meaning": "time"}],
       "outputs": [{"symbol": "T", "kind": "number", "meaning": "temperature T(t)", "expr": null}]},
      {"key": "two_times", "name": "Growth between two times", "method": "y2 / y1 = e^(k (t2 - t1))",
       "primary": "ratio", "native": true,
       "inputs": [{"symbol": "k", "kind": "number", "meaning": "rate constant"},
                  {"symbol": "t1", "kind": "number", "meaning": "first time"},
                  {"symbol": "t2", "kind": "number", "meaning": "second time"}],
       "outputs": [{"symbol": "ratio", "kind": "number", "meaning": "growth ratio", "expr": null}]}
    ]})j");
  return e;
}

// A number is placed only when every word written with it is read: a word
// after it that the reader does not know leaves it unread, named; a time or a
// rate is in the unit the capability counts in (seconds for mechanics), or
// the question's; times in several parts are one time; flows and hr^-1 are
// rates; thousands joined as "k", short units and multipliers are read; a
// decay's verb gives a positive signed rate a decay's sign, and a verb this
// reader does not know leaves it unread; counts are no fractions, but shares
// of a stated total; the half-life of a named isotope is its half-life.
TEST(AskProcedureReader, EveryWordWrittenWithANumberIsRead) {
  run(
      {
          // A verb the reader does not know ends the words of the number
          // before it, but may say a decay: the rate is not read. A word that
          // changes the amount leaves the number unread; what an initial
          // value counts is passed over.
          {"growth", "An exponential quantity y0 = 500 vanishes with k = 0.1 per year; find the quantity at t = 6.",
           "{\"y0\":500.0,\"t\":6.0} needs=k, unread=1 target=y fit=2.5 in years\n"
           "the word 'vanishes' may say what the quantity does, which this reader does not read"},
          {"growth", "Exponential growth with y0 = 100 widgets, k = 0.03, t = 10 more years; find the quantity.",
           "{\"y0\":100.0,\"k\":0.03} needs=t, unread=1 target=y fit=2.5\n'more' after 10 is not read"},
          {"growth", "Exponential growth with y0 = 10x, k = 0.03, t = 10; find the quantity.",
           "{\"k\":0.03,\"t\":10.0} needs=y0, unread=1 target=y fit=2.5\n'x' after 10 is not read"},
          {"growth", "Exponential growth with y0 = 500 bacteria and k = 0.3 per hour; find the quantity at t = 5.",
           R"j({"y0":500.0,"k":0.3,"t":5.0} needs= unread=0 target=y fit=2.5 read=k: per hour; in hours)j"},
          {"epidemic", "SIR epidemic with beta 0.3 gamma 0.1 and 99.9% susceptible, 0.1% infected; find the basic reproduction number.",
           R"j({"beta":0.3,"gamma":0.1,"S0":0.999,"I0":0.001} needs= unread=0 target=R0 fit=3.5)j"},
          // Times in the unit the capability counts in: seconds for mechanics.
          {"falling", "A falling body with m = 5, c = 2, g = 9.8; find the velocity after 2 minutes.",
           R"j({"m":5.0,"c":2.0,"g":9.8,"t":120.0} needs= unread=0 target=v fit=2.5 read=t: 2 minutes in seconds; in seconds)j"},
          {"falling", "A falling body with m = 5, c = 2, g = 9.8; find the velocity after 1 min 30 s.",
           R"j({"m":5.0,"c":2.0,"g":9.8,"t":90.0} needs= unread=0 target=v fit=2.5 read=t: 1 min 30 s in seconds; in seconds)j"},
          {"falling", "A falling body with m = 5, c = 2, g = 9.8; find the velocity after 2 years.",
           "{\"m\":5.0,\"c\":2.0,\"g\":9.8} needs=t, unread=1 target=v fit=2.5\n"
           "t is in years, which this reader does not bring to seconds"},
          // Flows are rates per their unit of time, and only flows take them.
          {"tank", "Mixing tank with V = 100, r = 5 litres per minute, c = 0.2; find the amount of salt after 2 hours.",
           "{\"V\":100.0,\"r\":5.0,\"c\":0.2,\"t\":120.0} needs= unread=0 target=A fit=3.5 "
           "read=r: litres per minute;t: 2 hours in minutes; in minutes"},
          {"tank", "Mixing tank with V = 1000, r = 300 L/h, c = 0.1; find the amount of salt at t = 2 hours.",
           "{\"V\":1000.0,\"r\":300.0,\"c\":0.1,\"t\":2.0} needs= unread=0 target=A fit=3.5 "
           "read=r: L/h;t: hours; in hours"},
          {"growth", "Exponential growth with y0 = 100, k = 5 L/min, t = 10; find the quantity.",
           "{\"y0\":100.0,\"t\":10.0} needs=k, unread=1 target=y fit=2.5\n"
           "k is a pure number, but a unit is written after it\n5 L/min is a flow, which k is not"},
          // Times in two units and a rate without one: which unit the rate
          // is in is not said.
          {"two_times", "Growth between two times with k = 0.03, t1 = 2 years, t2 = 18 months; find the ratio.",
           "{\"k\":0.03} needs=t1,t2, unread=2 target=ratio fit=2.5\n"
           "t1 is in years and t2 in months, and k is given without a unit of time"},
          {"two_times", "Growth between two times with k = 0.03 per year, t1 = 2 years, t2 = 18 months; find the ratio.",
           "{\"k\":0.03,\"t1\":2.0,\"t2\":1.5} needs= unread=0 target=ratio fit=2.5 "
           "read=k: per year;t1: years;t2: 18 months in years; in years"},
          // Times in several parts, rates to the power -1.
          {"half_life", "Find the amount remaining for N0 = 80, T = 3 days and t = 2 days 6 hours.",
           "{\"N0\":80.0,\"T\":72.0,\"t\":54.0} needs= unread=0 target=N fit=3.5 "
           "read=T: 3 days in hours;t: 2 days 6 hours in hours; in hours\n"
           "the question does not say 'half', which tells this capability from Exponential growth or decay\n"
           "the question asks about a result of 'n0', which this capability does not name"},
          {"half_life", "Find the amount remaining for N0 = 80, T = 3 years and t = 1 year 2 days.",
           "{\"N0\":80.0,\"T\":3.0} needs=t, unread=1 target=N fit=3.5 read=T: years; in years\n"
           "'year 2 days' after 1 is not read\n"
           "the question does not say 'half', which tells this capability from Exponential growth or decay\n"
           "the question asks about a result of 'n0', which this capability does not name"},
          {"growth", "Exponential growth with y0 = 100, k = 0.4 hr^-1, t = 3; find the quantity.",
           R"j({"y0":100.0,"k":0.4,"t":3.0} needs= unread=0 target=y fit=2.5 read=k: hr^-1; in hours)j"},
          // Short forms.
          {"logistic", "Logistic growth with P0 = 2K, r = 0.5, K = 10k, t = 6; find the population.",
           R"j({"P0":2000.0,"r":0.5,"K":10000.0,"t":6.0} needs= unread=0 target=P fit=2.5)j"},
          {"logistic", "Logistic growth with P0 = half a million, r = 0.2, K = 5 mil, t = 10; find the population.",
           R"j({"P0":500000.0,"r":0.2,"K":5000000.0,"t":10.0} needs= unread=0 target=P fit=2.5)j"},
          {"growth", "Exponential growth with y0 = 100, k = 0.03 per year, t = 18 mo; find the quantity.",
           R"j({"y0":100.0,"k":0.03,"t":1.5} needs= unread=0 target=y fit=2.5 read=k: per year;t: 18 mo in years; in years)j"},
          {"growth", "Exponential growth with y0 = 100, k = 0.02 per hour, t = 2 d; find the quantity.",
           R"j({"y0":100.0,"k":0.02,"t":48.0} needs= unread=0 target=y fit=2.5 read=k: per hour;t: 2 d in hours; in hours)j"},
          {"growth", "Exponential growth with y0 = 1000, k = 2% per quarter, t = 2 years; find the quantity.",
           R"j({"y0":1000.0,"k":0.02,"t":8.0} needs= unread=0 target=y fit=2.5 read=k: 2% per quarter;t: 2 years in quarters; in quarters)j"},
          {"half_life", "Find the amount remaining for N0 = 80, T = 8d and t = 2 weeks.",
           "{\"N0\":80.0,\"T\":8.0,\"t\":14.0} needs= unread=0 target=N fit=3.5 read=T: 8d;t: 2 weeks in days; in days\n"
           "the question does not say 'half', which tells this capability from Exponential growth or decay\n"
           "the question asks about a result of 'n0', which this capability does not name"},
          {"cooling", "Newton cooling with T0 = 350K, Ta = 20, k = 0.1, t = 5; find the temperature.",
           "{\"Ta\":20.0,\"k\":0.1,\"t\":5.0} needs=T0, unread=1 target=T fit=2.5\n"
           "T0 is a pure number, but a unit is written after it\n'K' after 350 is not read"},
          // Decay and its verbs.
          {"growth", "An exponential quantity y0 = 500 dies off with k = 0.1 per year; find the quantity at t = 6.",
           R"j({"y0":500.0,"k":-0.1,"t":6.0} needs= unread=0 target=y fit=2.5 read=k: per year, a decay; in years)j"},
          {"growth", "An exponential drug y0 = 100 is eliminated with k = 0.3 per hour; find the quantity at t = 4.",
           R"j({"y0":100.0,"k":-0.3,"t":4.0} needs= unread=0 target=y fit=2.5 read=k: per hour, a decay; in hours)j"},
          {"growth", "An exponential car value y0 = 20000 depreciates with k = 0.15; find the quantity at t = 5.",
           R"j({"y0":20000.0,"k":-0.15,"t":5.0} needs= unread=0 target=y fit=2.5 read=k: a decay;)j"},
          {"growth", "The exponential effect y0 = 40 wears off with k = 0.25; find the quantity at t = 2.",
           R"j({"y0":40.0,"k":-0.25,"t":2.0} needs= unread=0 target=y fit=2.5 read=k: a decay;)j"},
          {"growth", "An exponential quantity plummets with k = 0.1 from y0 = 500; find the quantity at t = 6.",
           "{\"y0\":500.0,\"t\":6.0} needs=k, unread=1 target=y fit=2.5\n"
           "the word 'plummets' may say what the quantity does, which this reader does not read"},
          {"growth", "An exponential quantity grows with k = 0.1 from y0 = 500; find the quantity at t = 6.",
           R"j({"y0":500.0,"k":0.1,"t":6.0} needs= unread=0 target=y fit=2.5)j"},
          // A number is what its noun says.
          {"epidemic", "SIR epidemic with beta = 0.3, gamma = 0.1, 9 990 susceptible and 10 infected; find the basic reproduction number.",
           "{\"beta\":0.3,\"gamma\":0.1} needs=S0,I0, unread=2 target=R0 fit=3.5\n"
           "9 990 is a count, but S0 is the initial susceptible fraction\n"
           "10 is a count, but I0 is the initial infected fraction"},
          {"epidemic",
           "SIR epidemic in a population of 10000 with beta = 0.3, gamma = 0.1, 9990 susceptible and 10 infected; find the basic reproduction number.",
           "{\"beta\":0.3,\"gamma\":0.1,\"S0\":0.999,\"I0\":0.001} needs= unread=0 target=R0 fit=3.5 "
           "read=S0: 9990 of 10000;I0: 10 of 10000;"},
          {"epidemic", "SIR epidemic with beta = 0.3, gamma = 0.1, S0 = 990 people, I0 = 10 people; find the basic reproduction number.",
           "{\"beta\":0.3,\"gamma\":0.1} needs=S0,I0, unread=2 target=R0 fit=3.5\n"
           "990 is a count, but S0 is the initial susceptible fraction\n"
           "10 is a count, but I0 is the initial infected fraction"},
          {"cooling", "Newton cooling with T0 = 90 degrees, Ta = 20 degrees, k = 0.1, t = 5; find the temperature.",
           R"j({"T0":90.0,"Ta":20.0,"k":0.1,"t":5.0} needs= unread=0 target=T fit=2.5)j"},
          {"cooling", "Newton cooling with T0 = 90, Ta = 20, k = 0.1 degrees, t = 5; find the temperature.",
           "{\"T0\":90.0,\"Ta\":20.0,\"t\":5.0} needs=k, unread=1 target=T fit=2.5\n"
           "0.1 degrees is a temperature, which k is not"},
          {"half_life", "Find the amount remaining for N0 = 200 grams, T = 12 and t = 30.",
           "{\"N0\":200.0,\"T\":12.0,\"t\":30.0} needs= unread=0 target=N fit=3.5\n"
           "the question does not say 'half', which tells this capability from Exponential growth or decay\n"
           "the question asks about a result of 'n0', which this capability does not name"},
          {"dating", "The half-life of carbon-14 is 5730 years and the fraction remaining is 25%. What is the age?",
           R"j({"T":5730.0,"p":0.25} needs= unread=0 target=t fit=2.5 read=T: years; in years)j"},
      },
      students_and_rates_engine());
}

// The word right after a number names what it counts or measures: a noun in
// the plural is that noun whatever else it may be, so a count fills only an
// input that counts ("0.5 seals", "3 laps"), a noun of another kind leaves
// the number unread ("6 moves"), and what is counted fills a count ("10
// individuals", "4000 head" after "500 head of cattle"). A mass or a length
// in a unit is said to be one however it is spelt; a unit of the unit table
// a pure-number input does not take, or one it has not, is named whole.
TEST(AskProcedureReader, ANounRightAfterANumberComesFirst) {
  run(
      {
          {"logistic", "Logistic growth with P0 = 10, r = 0.5 seals, K = 1000, t = 8; find the population.",
           "{\"P0\":10.0,\"K\":1000.0,\"t\":8.0} needs=r, unread=1 target=P fit=2.5\n"
           "0.5 seals is a count, which r is not"},
          {"growth", "Exponential growth with y0 = 10, k = 0.05 per year, t = 3 laps; find the quantity.",
           "{\"y0\":10.0,\"k\":0.05} needs=t, unread=1 target=y fit=2.5 read=k: per year; in years\n"
           "3 laps is a count, which t is not"},
          {"growth", "Exponential growth with y0 = 10, k = 0.05, t = 6 moves; find the quantity.",
           "{\"y0\":10.0,\"k\":0.05} needs=t, unread=1 target=y fit=2.5\n"
           "'moves' after 6 is not read"},
          {"cooling", "Newton cooling with T0 = 90, Ta = 20, k = 0.03 ducks, t = 5; find the temperature.",
           "{\"T0\":90.0,\"Ta\":20.0,\"t\":5.0} needs=k, unread=1 target=T fit=2.5\n"
           "0.03 ducks is a count, which k is not"},
          {"logistic", "Logistic growth with P0 = 10 individuals, r = 0.5, K = 1000 individuals, t = 8; find the population.",
           "{\"P0\":10.0,\"r\":0.5,\"K\":1000.0,\"t\":8.0} needs= unread=0 target=P fit=2.5"},
          {"logistic", "Logistic growth with P0 = 500 head of cattle, r = 0.1, K = 4000 head, t = 5; find the population.",
           "{\"P0\":500.0,\"r\":0.1,\"K\":4000.0,\"t\":5.0} needs= unread=0 target=P fit=2.5"},
          {"growth", "Exponential growth with y0 = 100 now and k = 0.05, t = 10; find the quantity.",
           "{\"y0\":100.0,\"k\":0.05,\"t\":10.0} needs= unread=0 target=y fit=2.5"},
          {"falling", "A falling body with m = 2 kilograms, c = 2, g = 9.8, t = 3; find the velocity.",
           "{\"c\":2.0,\"g\":9.8,\"t\":3.0} needs=m, unread=1 target=v fit=2.5\n"
           "m is a pure number, but a unit is written after it"},
          {"falling", "A falling body with m = 2 kg, c = 2, g = 9.8, t = 3; find the velocity.",
           "{\"c\":2.0,\"g\":9.8,\"t\":3.0} needs=m, unread=1 target=v fit=2.5\n"
           "m is a pure number, but a unit is written after it"},
          {"falling", "A falling body with m = 250 grams, c = 2, g = 9.8, t = 3; find the velocity.",
           "{\"c\":2.0,\"g\":9.8,\"t\":3.0} needs=m, unread=1 target=v fit=2.5\n"
           "m is a pure number, but a unit is written after it"},
          {"falling", "A falling body with m = 10 lb, c = 2, g = 9.8, t = 3; find the velocity.",
           "{\"c\":2.0,\"g\":9.8,\"t\":3.0} needs=m, unread=1 target=v fit=2.5\n"
           "'lb' after 10 is a unit this reader does not convert"},
          {"falling", "A falling body with m = 5, c = 2 metres, g = 9.8, t = 3; find the velocity.",
           "{\"m\":5.0,\"g\":9.8,\"t\":3.0} needs=c, unread=1 target=v fit=2.5\n"
           "c is a pure number, but a unit is written after it"},
          {"tank", "Mixing tank with V = 100, r = 5, c = 0.2 lb/gal, t = 10; find the amount of salt.",
           "{\"V\":100.0,\"r\":5.0,\"t\":10.0} needs=c, unread=1 target=A fit=3.5\n"
           "'lb/gal' after 0.2 is a unit this reader does not convert"},
      },
      students_and_rates_engine());
}

// A relation written in place of "=" ("K ≤ 1000", "t = >10", "K ≠ 0"), a
// word of a bound there ("m under 2", "y0 = well over 100"), and a word that
// makes the name a multiple or a part ("half of K = 1000", "twice k") leave
// the number unread, with a doubt that names them as typed.
TEST(AskProcedureReader, ARelationOrABoundInPlaceOfEquals) {
  run(
      {
          {"logistic", "Logistic growth with P0 = 10, r = 0.5, K \u2264 1000, t = 8; find the population.", "{\"P0\":10.0,\"r\":0.5,\"t\":8.0} needs=K, unread=1 target=P fit=2.5\n"
           "'\u2264' before 1000 says a bound, not a value"},
          {"logistic", "Logistic growth with P0 = 10, r = 0.5, K <= 1000, t = 8; find the population.", "{\"P0\":10.0,\"r\":0.5,\"t\":8.0} needs=K, unread=1 target=P fit=2.5\n"
           "'<=' before 1000 says a bound, not a value"},
          {"logistic", "Logistic growth with P0 = 10, r = 0.5, K = 1000, t = >8; find the population.", "{\"P0\":10.0,\"r\":0.5,\"K\":1000.0} needs=t, unread=1 target=P fit=2.5\n"
           "'= >' before 8 says a bound, not a value"},
          {"logistic", "Logistic growth with P0 = 10, r = 0.5, K \u2260 1000, t = 8; find the population.", "{\"P0\":10.0,\"r\":0.5,\"t\":8.0} needs=K, unread=1 target=P fit=2.5\n"
           "'\u2260' before 1000 says what the value is not"},
          {"growth", "Exponential growth with y0 \u2265 100, k = 0.05, t < 10; find the quantity.", "{\"k\":0.05} needs=y0,t, unread=2 target=y fit=2.5\n"
           "'\u2265' before 100 says a bound, not a value\n"
           "'<' before 10 says a bound, not a value"},
          {"growth", "Exponential growth with y0 = well over 100, k = 0.05, t = 10; find the quantity.", "{\"k\":0.05,\"t\":10.0} needs=y0, unread=1 target=y fit=2.5\n"
           "'well over' before 100 says a bound, not a value"},
          {"falling", "A falling body with m under 2, c = 2, g = 9.8, t = 3; find the velocity.", "{\"c\":2.0,\"g\":9.8,\"t\":3.0} needs=m, unread=1 target=v fit=2.5\n"
           "'under' before 2 says a bound, not a value"},
          {"growth", "Exponential growth with y0 = 100, k = 0.05; find the quantity over 10 years.", "{\"y0\":100.0,\"k\":0.05,\"t\":10.0} needs= unread=0 target=y fit=2.5 read=t: years; in years"},
          {"logistic", "Logistic growth with P0 = 10, r = 0.5 and half of K = 1000, t = 8; find the population.", "{\"P0\":10.0,\"r\":0.5,\"t\":8.0} needs=K, unread=1 target=P fit=2.5\n"
           "'half of' before K is not read"},
          {"growth", "Exponential growth with y0 = 100, twice k = 0.03, t = 10; find the quantity.", "{\"y0\":100.0,\"t\":10.0} needs=k, unread=1 target=y fit=2.5\n"
           "'twice' before k is not read"},
      },
      students_and_rates_engine());
}

// An oscillator that starts at x0 with the velocity v0, a second-order
// equation that starts at y0 with the slope v0, and a falling body whose v0
// is a velocity at the start of no position.
const Engine& starts_engine() {
  static const Engine e = asktest::load_engine(R"j({
    "model": "starts", "relations": [], "forms": [],
    "kinds": {"number": {"dim": ["0"], "unit": "1"}},
    "procedures": [
      {"key": "spring", "name": "Mass on a spring", "method": "m x'' + k x = 0", "primary": "x", "native": true,
       "inputs": [{"symbol": "m", "kind": "number", "meaning": "mass"},
                  {"symbol": "k", "kind": "number", "meaning": "spring constant"},
                  {"symbol": "x0", "kind": "number", "meaning": "initial position"},
                  {"symbol": "v0", "kind": "number", "meaning": "initial velocity"},
                  {"symbol": "t", "kind": "number", "meaning": "time"}],
       "outputs": [{"symbol": "x", "kind": "number", "meaning": "position x(t)", "expr": null}]},
      {"key": "second_order", "name": "Second-order equation with a forcing", "method": "a y'' + b y' + c y = F",
       "primary": "y", "native": true,
       "inputs": [{"symbol": "F", "kind": "number", "meaning": "forcing"},
                  {"symbol": "y0", "kind": "number", "meaning": "initial value"},
                  {"symbol": "v0", "kind": "number", "meaning": "initial slope"},
                  {"symbol": "t", "kind": "number", "meaning": "time"}],
       "outputs": [{"symbol": "y", "kind": "number", "meaning": "solution y(t)", "expr": null}]},
      {"key": "drag", "name": "Falling body with drag", "method": "m v' = m g - c v", "primary": "v", "native": true,
       "inputs": [{"symbol": "c", "kind": "number", "meaning": "drag coefficient"},
                  {"symbol": "v0", "kind": "number", "meaning": "initial velocity"},
                  {"symbol": "t", "kind": "number", "meaning": "time"}],
       "outputs": [{"symbol": "v", "kind": "number", "meaning": "velocity v(t)", "expr": null}]}
    ]})j");
  return e;
}

// x'(0) = v states the initial velocity or slope of what x(0) starts, as
// x(0) states x0; a derivative of a quantity with no initial value here
// (v'(0) of a falling body) states none.
TEST(AskProcedureReader, ADerivativeAtTheStart) {
  run(
      {
          {"spring", "A mass on a spring with m = 1, k = 4, x(0) = 1, x'(0) = 0; find x at t = 2.", "{\"m\":1.0,\"k\":4.0,\"x0\":1.0,\"v0\":0.0,\"t\":2.0} needs= unread=0 target=x fit=2.5\n"
           "the result is the 'position' one, which the question does not say\n"
           "the asked quantity is written as the symbol 'x'"},
          {"spring", "A mass on a spring with m = 1, k = 4, x(0) = 1, x'(0) = -0.5, t = 2; find the position.", "{\"m\":1.0,\"k\":4.0,\"x0\":1.0,\"v0\":-0.5,\"t\":2.0} needs= unread=0 target=x fit=2.5"},
          {"second_order", "Second-order equation with F = 1, y(0) = 2, y'(0) = 3, t = 1; find the solution.", "{\"F\":1.0,\"y0\":2.0,\"v0\":3.0,\"t\":1.0} needs= unread=0 target=y fit=2.5"},
          {"drag", "A falling body with drag c = 0.5, v(0) = 2, v'(0) = 9, t = 1; find the velocity.", "{\"c\":0.5,\"v0\":2.0,\"t\":1.0} needs= unread=2 target=v fit=2.5\n"
           "v'(0) names the point 0, which no input of this capability holds"},
          {"drag", "A falling body with drag c = 0.5, x'(0) = 2, t = 1; find the velocity.", "{\"c\":0.5,\"t\":1.0} needs=v0, unread=2 target=v fit=2.5\n"
           "x'(0) names the point 0, which no input of this capability holds"},
          // dx/dt(0) says what x'(0) says, with the function's own letter.
          {"spring", "A mass on a spring with m = 1, k = 4, x(0) = 1, dx/dt(0) = -0.5, t = 2; find the position.", "{\"m\":1.0,\"k\":4.0,\"x0\":1.0,\"v0\":-0.5,\"t\":2.0} needs= unread=0 target=x fit=2.5"},
          {"second_order", "Second-order equation with F = 1, y(0) = 2, dy/dt(0) = 3, t = 1; find the solution.", "{\"F\":1.0,\"y0\":2.0,\"v0\":3.0,\"t\":1.0} needs= unread=0 target=y fit=2.5"},
          {"drag", "A falling body with drag c = 0.5, dx/dt(0) = 2, t = 1; find the velocity.", "{\"c\":0.5,\"t\":1.0} needs=v0, unread=2 target=v fit=2.5\n"
           "dx/dt(0) names the point 0, which no input of this capability holds"},
      },
      starts_engine());
}

// A draining tank whose height counts nothing, a mixing tank whose volume
// counts nothing, a mass on a spring, logistic growth, and an inverse Laplace
// transform of a formula at a time.
const Engine& students_engine() {
  static const Engine e = asktest::load_engine(R"j({
    "model": "students", "relations": [], "forms": [],
    "kinds": {"number": {"dim": ["0"], "unit": "1"}},
    "procedures": [
      {"key": "draining", "name": "Draining tank", "method": "sqrt(h) = sqrt(h0) - k t / 2", "primary": "h",
       "native": true,
       "inputs": [{"symbol": "h0", "kind": "number", "meaning": "initial height"},
                  {"symbol": "k", "kind": "number", "meaning": "drain constant"},
                  {"symbol": "t", "kind": "number", "meaning": "time"}],
       "outputs": [{"symbol": "h", "kind": "number", "meaning": "height h(t)", "expr": null}]},
      {"key": "mixing", "name": "Mixing tank", "method": "A' = r c - r A / V", "primary": "A", "native": true,
       "inputs": [{"symbol": "V", "kind": "number", "meaning": "volume"},
                  {"symbol": "r", "kind": "number", "meaning": "flow rate in = out"},
                  {"symbol": "c", "kind": "number", "meaning": "inflow concentration"},
                  {"symbol": "t", "kind": "number", "meaning": "time"}],
       "outputs": [{"symbol": "A", "kind": "number", "meaning": "amount of salt A(t)", "expr": null}]},
      {"key": "spring", "name": "Mass on a spring", "method": "m x'' + k x = 0", "primary": "x", "native": true,
       "inputs": [{"symbol": "m", "kind": "number", "meaning": "mass"},
                  {"symbol": "k", "kind": "number", "meaning": "spring constant"},
                  {"symbol": "x0", "kind": "number", "meaning": "initial position"},
                  {"symbol": "v0", "kind": "number", "meaning": "initial velocity"},
                  {"symbol": "t", "kind": "number", "meaning": "time"}],
       "outputs": [{"symbol": "x", "kind": "number", "meaning": "position x(t)", "expr": null}]},
      {"key": "logistic", "name": "Logistic growth", "method": "P = K / (1 + (K/P0 - 1) e^(-r t))", "primary": "P",
       "native": true,
       "inputs": [{"symbol": "P0", "kind": "number", "meaning": "initial population"},
                  {"symbol": "r", "kind": "number", "meaning": "growth rate"},
                  {"symbol": "K", "kind": "number", "meaning": "carrying capacity"},
                  {"symbol": "t", "kind": "number", "meaning": "time"}],
       "outputs": [{"symbol": "P", "kind": "number", "meaning": "population P(t)", "expr": null}]},
      {"key": "laplace", "name": "Inverse Laplace transform", "method": "f(t) from F(s)", "primary": "f",
       "native": true,
       "inputs": [{"symbol": "F", "kind": "number", "type": "text", "meaning": "transform F(s)"},
                  {"symbol": "t", "kind": "number", "meaning": "time"}],
       "outputs": [{"symbol": "f", "kind": "number", "meaning": "function f(t)", "expr": null}]}
    ]})j");
  return e;
}

// A word after a number that is a noun and a verb is read as the one it most
// often is: a verb ends the number's words where its clause goes on ("m =
// 0.8 hangs on a spring", "r = 0.25 holds until"), a thing counted is a count
// ("r = 0.5 seals", "m = 2 ducks"), which only an input that counts takes,
// and so is a verb's word last in its clause ("t = 6 moves;") or before "of".
TEST(AskProcedureReader, AVerbOrANounAfterANumber) {
  run(
      {
          {"spring", "A mass m = 0.8 hangs on a spring k = 20 with x0 = 0.05, v0 = 0; find the position at t = 0.9.",
           "{\"m\":0.8,\"k\":20.0,\"x0\":0.05,\"v0\":0.0,\"t\":0.9} needs= unread=0 target=x fit=2.5"},
          {"spring", "A mass m = 2 hangs still on a spring k = 50 from x0 = 0.2, v0 = 0; find the position at t = 1.",
           "{\"m\":2.0,\"k\":50.0,\"x0\":0.2,\"v0\":0.0,\"t\":1.0} needs= unread=0 target=x fit=2.5"},
          {"spring", "A mass m = 1.2 bounces on a spring k = 30, x0 = 0.1, v0 = 0; find the position at t = 2.",
           "{\"m\":1.2,\"k\":30.0,\"x0\":0.1,\"v0\":0.0,\"t\":2.0} needs= unread=0 target=x fit=2.5"},
          {"spring", "A float m = 0.3 bobs on a spring k = 12, x0 = 0.05, v0 = 0; find the position at t = 0.5.",
           "{\"m\":0.3,\"k\":12.0,\"x0\":0.05,\"v0\":0.0,\"t\":0.5} needs= unread=0 target=x fit=2.5"},
          {"logistic", "Logistic growth with P0 = 18 and r = 0.25 holds until K = 540 is reached; find the population at t = 10.",
           "{\"P0\":18.0,\"r\":0.25,\"K\":540.0,\"t\":10.0} needs= unread=0 target=P fit=2.5"},
          {"logistic", "Logistic growth: P0 = 30 counts at the start, r = 0.2, K = 600; find the population at t = 10.",
           "{\"P0\":30.0,\"r\":0.2,\"K\":600.0,\"t\":10.0} needs= unread=0 target=P fit=2.5"},
          // Things counted: a count of an input that counts, no value of another.
          {"logistic", "Logistic growth with P0 = 12 bears, r = 0.2, K = 300 bears; find the population at t = 10.",
           "{\"P0\":12.0,\"r\":0.2,\"K\":300.0,\"t\":10.0} needs= unread=0 target=P fit=2.5"},
          {"logistic", "Logistic growth with P0 = 10, r = 0.5 seals, K = 1000; find the population at t = 8.",
           "{\"P0\":10.0,\"K\":1000.0,\"t\":8.0} needs=r, unread=1 target=P fit=2.5\n"
           "0.5 seals is a count, which r is not"},
          {"spring", "A mass m = 2 ducks on a spring k = 50, x0 = 0.2, v0 = 0; find the position at t = 1.",
           "{\"k\":50.0,\"x0\":0.2,\"v0\":0.0,\"t\":1.0} needs=m, unread=1 target=x fit=2.5\n"
           "2 ducks is a count, which m is not"},
          {"logistic", "Logistic growth with P0 = 10, r = 0.5, K = 1000, t = 6 moves; find the population.",
           "{\"P0\":10.0,\"r\":0.5,\"K\":1000.0} needs=t, unread=1 target=P fit=2.5\n"
           "'moves' after 6 is not read"},
          {"logistic", "Logistic growth with P0 = 10, r = 0.5, K = 1000, t = 3 swings of the pendulum; find the population.",
           "{\"P0\":10.0,\"r\":0.5,\"K\":1000.0} needs=t, unread=1 target=P fit=2.5\n"
           "3 swings is a count, which t is not"},
      },
      students_engine());
}

// Between a name's "=" (or ":") and its number only the number stands, or a
// word or mark that says it is about so much: any other word leaves the
// number unread, named as typed, and is no arithmetic ("twice 450" is not
// 900, nor 450). A quotient typed in numbers and a remark in parentheses
// after the number read as ever.
TEST(AskProcedureReader, OnlyTheNumberAfterEquals) {
  const char* const unread_k = "{\"P0\":40.0,\"r\":0.3,\"t\":7.0} needs=K, unread=1 target=P fit=2.5\n";
  run(
      {
          {"logistic", "Logistic growth: P0 = 40, r = 0.3, K = twice 450; find the population at t = 7.",
           (std::string(unread_k) + "'twice' before 450 is not read").c_str()},
          {"logistic", "Logistic growth: P0 = 40, r = 0.3, K = double 450; find the population at t = 7.",
           (std::string(unread_k) + "'double' before 450 is not read").c_str()},
          {"logistic", "Logistic growth: P0 = 40, r = 0.3, K = one half of 1200; find the population at t = 7.",
           (std::string(unread_k) + "'one half of' before 1200 is not read").c_str()},
          {"logistic", "Logistic growth: P0 = 40, r = 0.3, K: half of 1200; find the population at t = 7.",
           (std::string(unread_k) + "'half of' before 1200 is not read").c_str()},
          {"logistic", "Logistic growth: P0 = a tenth of 400, r = 0.3, K = 1000; find the population at t = 7.",
           "{\"r\":0.3,\"K\":1000.0,\"t\":7.0} needs=P0, unread=1 target=P fit=2.5\n"
           "'a tenth of' before 400 is not read"},
          {"logistic", "Logistic growth: P0 = 10% of 400, r = 0.3, K = 1000; find the population at t = 7.",
           "{\"r\":0.3,\"K\":1000.0,\"t\":7.0} needs=P0, unread=1 target=P fit=2.5\n"
           "'10% of' before 400 is not read"},
          {"spring", "A mass m = a quarter of 8 on a spring k = 50, x0 = 0.2, v0 = 0; find the position at t = 1.",
           "{\"k\":50.0,\"x0\":0.2,\"v0\":0.0,\"t\":1.0} needs=m, unread=1 target=x fit=2.5\n"
           "'a quarter of' before 8 is not read"},
          // About so much: read, and noted.
          {"logistic", "Logistic growth: P0 = 40, r = 0.3, K = about 1000; find the population at t = 7.",
           "{\"P0\":40.0,\"r\":0.3,\"K\":1000.0,\"t\":7.0} needs= unread=0 target=P fit=2.5 read=K: approximate (about 1000);"},
          {"logistic", "Logistic growth: P0 = 40, r = 0.3, K = 1000 or thereabouts; find the population at t = 7.",
           "{\"P0\":40.0,\"r\":0.3,\"K\":1000.0,\"t\":7.0} needs= unread=0 target=P fit=2.5 read=K: approximate (1000 or thereabouts);"},
          // Numbers alone, a quotient, a remark after the number.
          {"logistic", "Logistic growth: P0 = 40, r = 0.3, K = 1200/2; find the population at t = 7.",
           "{\"P0\":40.0,\"r\":0.3,\"K\":600.0,\"t\":7.0} needs= unread=0 target=P fit=2.5"},
          {"logistic", "Logistic growth: P0 = 40, r = 8 / 10, K = 1000; find the population at t = 7.",
           "{\"P0\":40.0,\"r\":0.8,\"K\":1000.0,\"t\":7.0} needs= unread=0 target=P fit=2.5"},
          {"logistic", "Logistic growth: P0 = 40, r = 0.3, K = 600 (twice the start); find the population at t = 7.",
           "{\"P0\":40.0,\"r\":0.3,\"K\":600.0,\"t\":7.0} needs= unread=0 target=P fit=2.5"},
      },
      students_engine());
}

// Only "=" and ":" state a value: any other relation or arrow between a name
// and a number ("r ⩾ 2.6", "K ~= 1000", "K := 1000", "K → 1000"), and a
// minus typed apart from the number, leave it unread, named as typed, and
// the input named there takes no other number of the question ("carrying
// capacity 1000" would be K's by its words). "≈", "~" and "=~" say it is
// about so much.
TEST(AskProcedureReader, OnlyEqualsStatesAValue) {
  const char* const unread_k = "{\"P0\":40.0,\"r\":0.3,\"t\":7.0} needs=K, unread=1 target=P fit=2.5\n";
  struct Mark {
    const char* typed;
    const char* named;
  };
  const Mark marks[] = {
      {"\u2a7e", "\u2a7e"}, {"\u2a7d", "\u2a7d"}, {"\u2266", "\u2266"}, {"\u2272", "\u2272"}, {"\u226b", "\u226b"},
      {"\u227a", "\u227a"}, {"\u2aaf", "\u2aaf"}, {"\u2192", "\u2192"}, {"\u223c", "\u223c"}, {"\u2243", "\u2243"},
      {"\u2245", "\u2245"}, {"\u2252", "\u2252"}, {"\u2250", "\u2250"}, {"\u224d", "\u224d"}, {"~=", "~="},
      {":=", ":="},         {"->", "->"},         {"= -", "= -"},
  };
  for (const Mark& m : marks) {
    const std::string question =
        std::string("Logistic growth: P0 = 40, r = 0.3, K ") + m.typed + " 1000; find the population at t = 7.";
    EXPECT_EQ(read(students_engine(), "logistic", question.c_str()),
              std::string(unread_k) + "'" + m.named + "' before 1000 is not read")
        << question;
  }
  run(
      {
          {"logistic", "Logistic growth: P0 = 40, r = 0.3, K \u2a7e 900, carrying capacity 1000; find the population at t = 7.",
           "{\"P0\":40.0,\"r\":0.3,\"t\":7.0} needs=K, unread=2 target=P fit=2.5\n'\u2a7e' before 900 is not read"},
          {"logistic", "Logistic growth: P0 = 40, r = 0.3, carrying capacity 1000; find the population at t = 7.",
           "{\"P0\":40.0,\"r\":0.3,\"K\":1000.0,\"t\":7.0} needs= unread=0 target=P fit=2.5"},
          {"logistic", "Logistic growth: P0 = 40, r = 0.3, K \u2248 1000; find the population at t = 7.",
           "{\"P0\":40.0,\"r\":0.3,\"K\":1000.0,\"t\":7.0} needs= unread=0 target=P fit=2.5 read=K: approximate (\u2248 1000);"},
          {"logistic", "Logistic growth: P0 = 40, r = 0.3, K =~ 1000; find the population at t = 7.",
           "{\"P0\":40.0,\"r\":0.3,\"K\":1000.0,\"t\":7.0} needs= unread=0 target=P fit=2.5 read=K: approximate (~ 1000);"},
          {"logistic", "Logistic growth: P0 = 40, r = 0.3, K: 1000; find the population at t = 7.",
           "{\"P0\":40.0,\"r\":0.3,\"K\":1000.0,\"t\":7.0} needs= unread=0 target=P fit=2.5"},
      },
      students_engine());
}

// A thing counted after a number fills only an input that counts: a height
// or a volume counts nothing, even where the capability names the thing
// ("h0 = 16 tanks" of a draining tank). A unit after a word this reader does
// not read with a number is one it does not know, named with that word.
TEST(AskProcedureReader, ACountFillsOnlyWhatCounts) {
  run(
      {
          {"draining", "Draining tank from h0 = 16 tanks with k = 0.4; find the height at t = 3.",
           "{\"k\":0.4,\"t\":3.0} needs=h0, unread=1 target=h fit=2.5\n16 tanks is a count, which h0 is not"},
          {"mixing", "Mixing tank with V = 200 ships, r = 5, c = 0.2; find the amount of salt at t = 10.",
           "{\"r\":5.0,\"c\":0.2,\"t\":10.0} needs=V, unread=1 target=A fit=3.5\n200 ships is a count, which V is not"},
          {"mixing", "Mixing tank with V = 150 tanks, r = 5, c = 0.2; find the amount of salt at t = 10.",
           "{\"r\":5.0,\"c\":0.2,\"t\":10.0} needs=V, unread=1 target=A fit=3.5\n150 tanks is a count, which V is not"},
          {"logistic", "Logistic growth with P0 = 16 tanks, r = 0.2, K = 300; find the population at t = 10.",
           "{\"P0\":16.0,\"r\":0.2,\"K\":300.0,\"t\":10.0} needs= unread=0 target=P fit=2.5"},
          {"draining", "Draining tank from h0 = 16, k = 0.4, t = 6 lunar months; find the height.",
           "{\"h0\":16.0,\"k\":0.4} needs=t, unread=1 target=h fit=2.5\n'lunar months' after 6 is a unit this reader does not convert"},
          {"draining", "Draining tank from h0 = 16, k = 0.4, t = 2 sidereal days; find the height.",
           "{\"h0\":16.0,\"k\":0.4} needs=t, unread=1 target=h fit=2.5\n'sidereal days' after 2 is a unit this reader does not convert"},
      },
      students_engine());
}

// A number written against a letter inside a formula ("4s" of "s^2 + 4s +
// 5", "3s" of "3s/(s^2 + 9)", "2t" of "cos(2t)") is part of the formula,
// never a time; "t = 4s" alone is four seconds.
TEST(AskProcedureReader, ANumberAgainstALetterInAFormula) {
  run(
      {
          {"laplace", "Find the inverse Laplace transform of 1/(s^2 + 4s + 5).",
           "{} needs=F,t, unread=3 target=f fit=1.5\n"
           "the result is the 'function' one, which the question does not say\n"
           "the question asks about '/', which this capability does not mention\n"
           "the asked quantity is the input F"},
          {"laplace", "Find the inverse Laplace transform of 3s/(s^2 + 9) at t = 2.",
           "{\"t\":2.0} needs=F, unread=2 target=f fit=1.5\n"
           "the result is the 'function' one, which the question does not say\n"
           "the question asks about '/', which this capability does not mention\n"
           "the asked quantity is the input F"},
          {"spring", "A mass m = 1 on a spring k = 4 driven by cos(2t), x0 = 0, v0 = 0; find the position at t = 3.",
           "{\"m\":1.0,\"k\":4.0,\"x0\":0.0,\"v0\":0.0,\"t\":3.0} needs= unread=1 target=x fit=2.5"},
          {"spring", "A mass m = 1 on a spring k = 4, x0 = 0.5, v0 = 0; find the position at t = 4s.",
           "{\"m\":1.0,\"k\":4.0,\"x0\":0.5,\"v0\":0.0,\"t\":4.0} needs= unread=0 target=x fit=2.5 read=t: 4s; in seconds"},
      },
      students_engine());
}

}  // namespace ask_procedure_reader_test
}  // namespace vq
