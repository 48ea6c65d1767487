/*
 * Sends requests through the formula path from end to end and compares the whole written outcome
 * with an expected JSON text, so field order, message wording and number format are all pinned. A
 * request text is parsed, turned into a solve request, matched to a relation of the pack and
 * solved, and the outcome is written back to JSON. Three tests are tables of request, expected
 * text and label, worked through by one loop on the model pack or on a small document defined
 * here. The other two read the record of used inputs and enter through the engine's general solve
 * call.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "engine/formula.h"
#include "formula_model.h"
#include "base/json.h"
#include "engine/records.h"
#include "engine/pack.h"

namespace vq {
namespace formula_path_test {

using formulatest::load_document;
using formulatest::model;

// The answer to a request {"key", "inputs", "target"} through the formula
// path, written as the caller writes it.
Outcome answer(const Pack& pack, const std::string& request_text) {
  JsonParseResult request = json_parse(request_text);
  // The ASSERT macros of gtest need a function that returns void, so this helper, which returns an
  // outcome, records failures with EXPECT and goes on.
  EXPECT_TRUE(request.ok()) << request_text;
  SolveRequest req = solve_request_from_json(request.value);
  // The lookup goes by the request's key alone; labels, kind words and descriptions are accepted
  // for quantities further on, in solve_formula.
  const RelationSpec* relation = find_capability(pack.relations, req.key);
  EXPECT_NE(relation, nullptr) << req.key;
  // A missing relation is already recorded as a failure above; the empty outcome keeps the null
  // pointer from being dereferenced and lets the remaining cases of the table run.
  if (relation == nullptr) return Outcome{};
  return solve_formula(pack, *relation, req.inputs, req.target);
}

// Comparing text is stricter than comparing fields: 2.0 and 2 differ here, and so do two outcomes
// whose "si" pairs come in another order.
std::string written(const Outcome& o) { return json_write(outcome_to_json(o)).text; }

// The three pointers refer to string literals, which live as long as the program, so a table of
// cases owns nothing.
struct Case {
  const char* request;
  // Must match byte for byte, including the absence of fields such as "equation" when the outcome
  // has none.
  const char* expected;
  const char* label;
};

void run_cases(const Pack& pack, const std::vector<Case>& cases) {
  // EXPECT_EQ lets the loop continue after a mismatch, and the label tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(written(answer(pack, c.request)), c.expected) << c.label;
}

// The relation is Q = m c dT, with defaults for c (4186, water) and dT (a rise of 10 degC). A
// default that is used adds its assumption to the outcome; a given value or the role of target
// removes it, which is why "a rise of 10 degC" appears in the first case only.
TEST(FormulaPathTest, HeatingWithDefaultsLabelsAndADifferenceKind) {
  const Pack pack = model();
  // In "si" the given inputs come first, in the order of the request, and the defaults follow.
  // Worked values: 2 * 4186 * 10 = 83720 J; 500 g is 0.5 kg, so 0.5 * 4186 * 5 = 10465 J; and
  // backwards 41860 / (2 * 4186) = 5 K. Inputs that cannot be read fail before any solving, so
  // those outcomes carry no "solved_for" or "si", while the broken sign rule, found later, carries
  // both.
  run_cases(pack, {
      {R"({"key": "heating", "inputs": {"m": "2 kg"}})",
       R"({"outcome":"SOLVED","message":"","value":83720.0,"unit":"J","solved_for":"Q",)"
       R"("si":[["m",2.0],["c",4186.0],["dT",10.0]],"target":"Q","phrase":"heat supplied",)"
       R"("assumptions":["no heat is lost","the body is water","a rise of 10 degC","the situation is: no phase change, closed vessel"],)"
       R"("name":"Heating a body","equation":"Q = m c dT"})",
       "a default rise of 10 degC is 10 K, not 283.15 K"},
      {R"({"key": "heating", "inputs": {"dT": "10 degC", "m": 2}})",
       R"({"outcome":"SOLVED","message":"","value":83720.0,"unit":"J","solved_for":"Q",)"
       R"("si":[["dT",10.0],["m",2.0],["c",4186.0]],"target":"Q","phrase":"heat supplied",)"
       R"("assumptions":["no heat is lost","the body is water","the situation is: no phase change, closed vessel"],)"
       R"("name":"Heating a body","equation":"Q = m c dT"})",
       "a given rise in degC leaves the offset out; a bare number is in the kind's unit"},
      {R"({"key": "heating", "inputs": {"warming": "5 K", "Mass": "500 g"}, "target": "heat supplied"})",
       R"({"outcome":"SOLVED","message":"","value":10465.0,"unit":"J","solved_for":"Q",)"
       R"("si":[["dT",5.0],["m",0.5],["c",4186.0]],"target":"Q","phrase":"heat supplied",)"
       R"("assumptions":["no heat is lost","the body is water","the situation is: no phase change, closed vessel"],)"
       R"("name":"Heating a body","equation":"Q = m c dT"})",
       "a label, kind words and a description as names"},
      {R"({"key": "heating", "inputs": {"Q": "41860 J", "m": "2 kg"}, "target": "dT"})",
       R"({"outcome":"SOLVED","message":"","value":5.0,"unit":"K","solved_for":"dT",)"
       R"("si":[["Q",41860.0],["m",2.0],["c",4186.0]],"target":"dT","phrase":"temperature rise",)"
       R"("assumptions":["no heat is lost","the body is water","the situation is: no phase change, closed vessel"],)"
       R"("name":"Heating a body","equation":"Q = m c dT"})",
       "the target's default is not applied"},
      {R"({"key": "heating", "inputs": {"Q": "41860 J", "m": "2 kg"}})",
       R"({"outcome":"INVALID_INPUT","message":"every quantity of heating is given; leave out the one to compute (or pass target=).","value":null,"unit":null})",
       "defaults fill everything"},
      {R"({"key": "heating", "inputs": {"m": "-2 kg"}})",
       R"({"outcome":"INVALID_INPUT","message":"Heating a body: mass (m) must be greater than zero, but it was given as -2 kg. Check this input.",)"
       R"("value":null,"unit":null,"solved_for":"Q","si":[["m",-2.0],["c",4186.0],["dT",10.0]]})",
       "a given value breaks its sign rule"},
      {R"({"key": "heating", "inputs": {"m": "2 lb"}})",
       R"({"outcome":"INVALID_INPUT","message":"cannot read m='2 lb': give a number and a unit of mass (e.g. '3 kg').","value":null,"unit":null})",
       "unknown unit"},
      {R"({"key": "heating", "inputs": {"m": [2]}})",
       R"({"outcome":"INVALID_INPUT","message":"cannot read m=[2]: give a number and a unit of mass (e.g. '3 kg').","value":null,"unit":null})",
       "not a number"},
      {R"({"key": "heating", "inputs": {"dT": "3 m"}})",
       R"({"outcome":"INVALID_INPUT","message":"dT is a temperature change: its unit must be like K, not 'm'.","value":null,"unit":null})",
       "unit of another dimension"},
      {R"({"key": "heating", "inputs": {"z": 1, "m": "2 lb"}})",
       R"({"outcome":"INVALID_INPUT","message":"'z' is not an input of heating. It takes: Q (energy, J), m (mass, kg), c (specific heat, J/(kg*K)), dT (temperature change, K).","value":null,"unit":null})",
       "the first failing input decides"},
      {R"({"key": "heating", "inputs": {"m": 2}, "target": "volume"})",
       R"({"outcome":"INVALID_INPUT","message":"target 'volume' is not a quantity of heating. It has: Q (energy, J), m (mass, kg), c (specific heat, J/(kg*K)), dT (temperature change, K).","value":null,"unit":null})",
       "unknown target"},
      {R"({"key": "heating", "inputs": {"m": 2}, "target": "mass"})",
       R"({"outcome":"INVALID_INPUT","message":"m is given as an input and asked for as the target.","value":null,"unit":null})",
       "target also given"},
  });
}

// Shows how the target is chosen when the request names none: the lhs if it is not given,
// otherwise the one quantity still missing. If the lhs is given and several are missing, no target
// is picked and all the missing ones are listed.
TEST(FormulaPathTest, TargetsAndMissingQuantities) {
  const Pack pack = model();
  // Inputs may also be a list of pairs, which can repeat a name in a definite order: v is first 3,
  // then 36 km/h = 10 m/s, and with t = 2 min = 120 s the distance is 1200 m. "Speed " with its
  // capital and trailing blank still finds v, and 10 / -2 gives the impossible time of -5 s. For
  // growth, exp(1000) is about 10^434.29, so the message names the size 1e434 instead of printing
  // an infinity.
  run_cases(pack, {
      {R"({"key": "uniform_motion", "inputs": {"v": 3}})",
       R"({"outcome":"NEEDS_INPUT","message":"uniform_motion needs t (elapsed time, s). Example: solve('uniform_motion', v='... m/s', t='... s').","value":null,"unit":null})",
       "the lhs is the target; one more quantity is needed"},
      {R"({"key": "uniform_motion", "inputs": {"d": 5}})",
       R"({"outcome":"NEEDS_INPUT","message":"uniform_motion needs v (speed, m/s), t (elapsed time, s). Example: solve('uniform_motion', v='... m/s', t='... s').","value":null,"unit":null})",
       "the lhs is given: no target"},
      {R"({"key": "uniform_motion", "inputs": {}, "target": "v"})",
       R"({"outcome":"NEEDS_INPUT","message":"uniform_motion needs d (distance travelled, m), t (elapsed time, s). Example: solve('uniform_motion', d='... m', t='... s').","value":null,"unit":null})",
       "a chosen target with nothing given"},
      {R"({"key": "uniform_motion", "inputs": {"d": 1, "v": 1, "t": 1}})",
       R"({"outcome":"INVALID_INPUT","message":"every quantity of uniform_motion is given; leave out the one to compute (or pass target=).","value":null,"unit":null})",
       "nothing to compute"},
      {R"({"key": "uniform_motion", "inputs": [["v", 3], ["t", "2 min"], ["v", "36 km/h"]]})",
       R"({"outcome":"SOLVED","message":"","value":1200.0,"unit":"m","solved_for":"d","si":[["v",10.0],["t",120.0]],)"
       R"("target":"d","phrase":"distance travelled","name":"Uniform motion","equation":"d = v t"})",
       "the later of two values wins and keeps the first place"},
      {R"({"key": "uniform_motion", "inputs": {"d": "10 m", "Speed ": "-2"}})",
       R"({"outcome":"INVALID_INPUT","message":"Uniform motion: with these inputs, elapsed time (t) would come out as -5 s, which is impossible: it must be greater than zero. These inputs cannot all hold at once: check each value and its unit.",)"
       R"("value":null,"unit":null,"solved_for":"t","si":[["d",10.0],["v",-2.0]]})",
       "the only missing quantity is the target; it breaks its sign rule"},
      {R"({"key": "square", "inputs": {"A": "4 m^2"}})",
       R"({"outcome":"AMBIGUOUS","message":"Square: these inputs allow 2 values of side (x): 2 m, -2 m. The formula alone cannot choose between them; use a capability or a condition that tells them apart.",)"
       R"("value":null,"unit":null,"solved_for":"x","si":[["A",4.0]]})",
       "two admissible values"},
      {R"({"key": "growth", "inputs": {"N0": 1, "k": "1 1/s", "t": "1000 s"}})",
       R"({"outcome":"OUT_OF_SCOPE","message":"Exponential growth: with these inputs, population (N) comes out at about 1e434, larger than the largest number this program can represent (about 1e308).",)"
       R"("value":null,"unit":null,"solved_for":"N","si":[["N0",1.0],["k",1.0],["t",1000.0]]})",
       "beyond the double range"},
  });
}

// Each used input keeps two views: the number in the unit of its kind, and the words it came from.
// A default has no words of the caller, so its text is "default: " followed by the assumption.
TEST(FormulaPathTest, InputsAsUsed) {
  const Pack pack = model();
  Outcome o = answer(pack, R"({"key": "heating", "inputs": {"m": "2.5 kg", "dT": "7 degC"}})");
  // The fatal checks come first because the loop below indexes three entries and would read past
  // the end of a shorter list.
  ASSERT_EQ(o.outcome, "SOLVED");
  ASSERT_EQ(o.used_inputs.size(), 3u);
  struct Use {
    const char* name;
    const char* unit;
    double value;
    const char* text;
  };
  // Given inputs stand in request order, m before dT, and the default c comes last. The 7 degC is
  // recorded as 7 K, since a temperature change takes no offset.
  const Use expected[] = {{"m", "kg", 2.5, "2.5 kg"},
                          {"dT", "K", 7, "7 degC"},
                          {"c", "J/(kg*K)", 4186, "default: the body is water"}};
  // The values are compared for exact equality; 2.5, 7 and 4186 all have exact doubles.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(o.used_inputs[i].name, expected[i].name);
    EXPECT_EQ(o.used_inputs[i].unit, expected[i].unit);
    EXPECT_EQ(o.used_inputs[i].value, expected[i].value);
    EXPECT_EQ(o.used_inputs[i].text, expected[i].text);
  }
}

// Enters one level higher than the tables do, with a relation key passed to solve, and expects the
// text the formula path itself would give.
TEST(FormulaPathTest, SolveRoutesRelationKeysHere) {
  // Solving a relation key works with the pack alone; the other two members of the engine stay
  // null in this test.
  Engine engine{model(), nullptr, nullptr};
  // Inputs arrive here as typed values instead of JSON: a text with its unit, and an integer that
  // is read in the unit of its kind, so 4 means 4 s and d = 3 * 4 = 12 m.
  Outcome o = solve(engine, "uniform_motion", {{"v", InputValue(std::string("3 m/s"))}, {"t", InputValue(int64_t{4})}},
                    std::nullopt);
  EXPECT_EQ(written(o),
            R"({"outcome":"SOLVED","message":"","value":12.0,"unit":"m","solved_for":"d","si":[["v",3.0],["t",4.0]],)"
            R"("target":"d","phrase":"distance travelled","name":"Uniform motion","equation":"d = v t"})");
  // The kind word "speed" is resolved to the target v, so the message is the same as for the
  // target "v" in the table above.
  EXPECT_EQ(written(solve(engine, "uniform_motion", {}, std::string("speed"))),
            R"({"outcome":"NEEDS_INPUT","message":"uniform_motion needs d (distance travelled, m), t (elapsed time, s). Example: solve('uniform_motion', d='... m', t='... s').","value":null,"unit":null})");
}

// A difference of two given lengths: a - b loses digits as a and b approach.
const char* kDifference = R"({"kinds": {"length": {"dim": ["0", "1"], "unit": "m"}}, "relations": [
  {"key": "gap", "name": "Gap", "equation": "x = a - b", "lhs": "x", "order": ["x", "a", "b"],
   "symbols": {"x": {"kind": "length", "desc": "gap"}, "a": {"kind": "length"}, "b": {"kind": "length"}},
   "forms": {"x": [{"form": {"+": [{"s": "a"}, {"*": [{"n": -1}, {"s": "b"}]}]}, "terms": [], "bounded_terms": []}]},
   "residual_terms": [{"s": "x"}, {"*": [{"n": -1}, {"s": "a"}]}, {"s": "b"}], "residual_bounded": [],
   "dimensions_consistent": true},
  {"key": "gap_unchecked", "name": "Gap", "lhs": "x", "order": ["x", "a"],
   "symbols": {"x": {"kind": "length"}, "a": {"kind": "length", "default": {"value": 2, "assumption": "no unit"}}},
   "forms": {"x": [{"form": {"s": "a"}, "terms": [], "bounded_terms": []}]},
   "residual_terms": [{"s": "x"}, {"*": [{"n": -1}, {"s": "a"}]}], "residual_bounded": []}]})";

// Follows one subtraction as its operands grow while the gap stays at 1 or 2, to see where an
// answer stops being given.
TEST(FormulaPathTest, LostDigitsAndUncheckedDimensions) {
  // The second relation leaves out "dimensions_consistent", "equation" and the "desc" texts. Its
  // answer therefore has no equation field, and the phrase falls back to the name of the kind,
  // "length".
  const Pack pack = load_document(kDifference);
  // A double holds about 16 digits. At 1e11 the operands share their first eleven, and 3 digits of
  // the gap are reported as certain; at 3e12 it is 2, and at 1e14 none, so that message gives no
  // value at all. Equal operands are a separate case: 5 - 5 is solved as 0. For gap_unchecked the
  // form yields a value for x, but the outcome is INTERNAL_ERROR and "value" stays null.
  run_cases(pack, {
      {R"({"key": "gap", "inputs": {"a": 3, "b": 1}})",
       R"({"outcome":"SOLVED","message":"","value":2.0,"unit":"m","solved_for":"x","si":[["a",3.0],["b",1.0]],)"
       R"("target":"x","phrase":"gap","name":"Gap","equation":"x = a - b"})",
       "all digits certain"},
      {R"({"key": "gap", "inputs": {"a": 100000000001, "b": 100000000000}})",
       R"({"outcome":"OUT_OF_SCOPE","message":"Gap: with these inputs only about 3 significant digits of gap (x) are certain (nearly equal quantities cancel in the formula): gap ≈ 1 m. Give the inputs with more significant digits, or check that they are not almost equal by mistake.",)"
       R"("value":null,"unit":null,"solved_for":"x","si":[["a",100000000001.0],["b",100000000000.0]]})",
       "three digits left"},
      {R"({"key": "gap", "inputs": {"a": "3000000000002 m", "b": "3e12 m"}})",
       R"({"outcome":"OUT_OF_SCOPE","message":"Gap: with these inputs only about 2 significant digits of gap (x) are certain (nearly equal quantities cancel in the formula): gap ≈ 2 m. Give the inputs with more significant digits, or check that they are not almost equal by mistake.",)"
       R"("value":null,"unit":null,"solved_for":"x","si":[["a",3000000000002.0],["b",3000000000000.0]]})",
       "two digits left"},
      {R"({"key": "gap", "inputs": {"a": 100000000000001, "b": 100000000000000}})",
       R"({"outcome":"OUT_OF_SCOPE","message":"Gap: with these inputs gap (x) cannot be computed reliably: nearly equal quantities cancel in the formula. Give the inputs with more significant digits, or check that they are not almost equal by mistake.",)"
       R"("value":null,"unit":null,"solved_for":"x","si":[["a",100000000000001.0],["b",100000000000000.0]]})",
       "no digit left"},
      {R"({"key": "gap", "inputs": {"a": 5, "b": 5}})",
       R"({"outcome":"SOLVED","message":"","value":0.0,"unit":"m","solved_for":"x","si":[["a",5.0],["b",5.0]],)"
       R"("target":"x","phrase":"gap","name":"Gap","equation":"x = a - b"})",
       "an exact zero is solved"},
      {R"({"key": "gap_unchecked", "inputs": {}})",
       R"({"outcome":"NEEDS_INPUT","message":"gap_unchecked needs a (length, m). Example: solve('gap_unchecked', a='... m').","value":null,"unit":null})",
       "a default without a unit text gives no value"},
      {R"({"key": "gap_unchecked", "inputs": {"a": 2}})",
       R"({"outcome":"INTERNAL_ERROR","message":"","value":null,"unit":"m","solved_for":"x","si":[["a",2.0]],)"
       R"("target":"x","phrase":"length","name":"Gap"})",
       "dimensions not known to be consistent: never SOLVED"},
  });
}

}  // namespace formula_path_test
}  // namespace vq
