/*
 * Compares whole answers of the solver with exact JSON strings, using the small model in kModel.
 * ask turns a request line into a SolveRequest, runs solve on the shared engine and writes the
 * outcome as JSON, so a change of wording, field order or number format shows up here. Native
 * procedures are answered by test_hook, which returns g_next_answer and stores what it was given;
 * a test therefore sets the answer before it asks and reads the stored values afterwards. The last
 * tests call finish_solve and insert_coerced_input directly.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/json.h"
#include "engine/records.h"
#include "engine/pack.h"

namespace vq {
namespace engine_test {

// A small model: quantities with units, plain numbers, conditions, output
// expressions with equations, and native procedures computed by the test hook.
const char* kModel = R"json({
  "kinds": {
    "number": {"dim": ["0"], "unit": "1"},
    "length": {"dim": ["0", "1"], "unit": "m"},
    "temperature": {"dim": ["0", "0", "0", "0", "1"], "unit": "K"},
    "temperature_step": {"dim": ["0", "0", "0", "0", "1"], "unit": "K", "difference": true}
  },
  "relations": [{"key": "ohm", "name": "Ohm's law", "symbols": {}, "order": [], "forms": {},
                 "residual_terms": [], "residual_bounded": []}],
  "procedures": [
    {"key": "sum", "name": "Sum", "method": "s = a + b", "primary": "s",
     "structured_example": "solve('sum', a=1, b=2)",
     "inputs": [{"symbol": "a", "kind": "number", "meaning": "first"},
                {"symbol": "b", "kind": "number", "meaning": "second"}],
     "outputs": [{"symbol": "s", "kind": "number", "meaning": "the sum", "expr": {"+": [{"s": "a"}, {"s": "b"}]}}],
     "equations": [{"lhs": {"s": "s"}, "rhs": {"+": [{"s": "a"}, {"s": "b"}]}}]},
    {"key": "none", "name": "Nothing", "primary": "y", "outputs": [{"symbol": "y", "expr": {"n": 1}}]},
    {"key": "units", "name": "Units", "primary": "y",
     "inputs": [{"symbol": "d", "kind": "length", "meaning": "distance", "required": false},
                {"symbol": "T", "kind": "temperature", "meaning": "temperature", "required": false},
                {"symbol": "dT", "kind": "temperature_step", "meaning": "step", "required": false},
                {"symbol": "k", "kind": "integer", "meaning": "count", "required": false},
                {"symbol": "v", "kind": "number", "type": "vector", "meaning": "list", "required": false},
                {"symbol": "c", "kind": "number", "type": "choice", "choices": ["Up", "down"], "meaning": "way",
                 "required": false}],
     "outputs": [{"symbol": "y", "kind": "number", "meaning": "one", "expr": {"n": 1}}]},
    {"key": "conds", "name": "Conditions", "primary": "y",
     "inputs": [{"symbol": "x", "kind": "number", "meaning": "x"}],
     "conditions": [{"text": "x > 0", "diff": {"s": "x"}, "op": ">"},
                    {"text": "x != 3", "diff": {"+": [{"s": "x"}, {"n": -3}]}, "op": "!="},
                    {"text": "nearly real", "diff": {"+": [{"s": "x"}, {"c": [0, 1e-13]}]}, "op": ">="}],
     "outputs": [{"symbol": "y", "kind": "number", "meaning": "x", "expr": {"s": "x"}}]},
    {"key": "closed", "name": "Closed interval", "primary": "y",
     "inputs": [{"symbol": "x", "kind": "number", "meaning": "x"}],
     "conditions": [{"text": "x >= 0", "diff": {"s": "x"}, "op": ">="},
                    {"text": "x <= 1", "diff": {"+": [{"s": "x"}, {"n": -1}]}, "op": "<="}],
     "outputs": [{"symbol": "y", "kind": "number", "meaning": "x", "expr": {"s": "x"}}]},
    {"key": "eqeq", "name": "Equal signs", "primary": "y",
     "conditions": [{"text": "0 == 0", "diff": {"n": 0}, "op": "=="}],
     "outputs": [{"symbol": "y", "expr": {"n": 1}}]},
    {"key": "outs", "name": "Outputs", "primary": "y",
     "inputs": [{"symbol": "w", "kind": "number", "meaning": "which"}],
     "outputs": [{"symbol": "y", "kind": "number", "meaning": "y", "expr": {"s": "pick"}}]},
    {"key": "nan_check", "name": "NaN check", "primary": "y",
     "inputs": [{"symbol": "a", "kind": "number", "meaning": "a"}],
     "outputs": [{"symbol": "y", "kind": "number", "meaning": "two", "expr": {"n": 2}}],
     "equations": [{"lhs": {"s": "y"}, "rhs": {"+": [{"n": 2}, {"*": [{"n": 0}, {"s": "a"}]}]}}]},
    {"key": "tiny", "name": "Tiny", "primary": "y",
     "outputs": [{"symbol": "y", "expr": {"^": [{"n": 10}, {"n": -320}]}}]},
    {"key": "zero", "name": "Zero", "primary": "y", "outputs": [{"symbol": "y", "expr": {"n": 0}}]},
    {"key": "complex", "name": "Complex", "primary": "y", "outputs": [{"symbol": "y", "expr": {"c": [1, 1]}}]},
    {"key": "no_expr", "name": "No expression", "primary": "y", "outputs": [{"symbol": "y"}]},
    {"key": "hooked", "name": "Hooked", "method": "by the hook", "primary": "r", "native": true,
     "structured_example": "solve('hooked', m=1, method='rk4', n=3)",
     "assumptions": ["first", "second"],
     "inputs": [{"symbol": "m", "kind": "number", "meaning": "mass"},
                {"symbol": "method", "kind": "number", "type": "choice", "meaning": "method",
                 "choices": ["euler", "heun", "midpoint", "rk4", "backward euler", "trapezoidal"]},
                {"symbol": "n", "kind": "number", "type": "integer", "meaning": "steps", "min": 1},
                {"symbol": "f", "kind": "number", "type": "text", "meaning": "function", "required": false}],
     "outputs": [{"symbol": "flag", "kind": "boolean", "meaning": "a flag"},
                 {"symbol": "r", "kind": "length", "meaning": "the result"}]}
  ]
})json";

// What the test hook answers next, and what it was given last.
NativeResult g_next_answer;
// This and the key below are overwritten by each call of test_hook, so they tell only of the
// latest one.
CoercedInputs g_seen_inputs;
std::string g_seen_key;

// The key and inputs are copied because they are looked at after solve has returned, when the
// caller's own may be gone. The answer is copied out as well, so it stays in place for a further
// call.
NativeResult test_hook(std::string_view key, const CoercedInputs& inputs) {
  g_seen_key = std::string(key);
  g_seen_inputs = inputs;
  return g_next_answer;
}

// The text must be a valid JSON number, as the result of json_number is dereferenced at once.
JsonValue number(std::string_view text) { return *json_number(text); }

// The values stay the same and only the residual varies, since it decides between SOLVED and a
// failed check. The model declares flag and r as outputs but not extra, which still comes back
// among the values, with an empty unit.
NativeResult answered(double residual) {
  return NativeAnswered{{{"flag", true}, {"r", number("2.5")}, {"extra", "x"}}, residual};
}

// The model is loaded once, on the first call, and the engine then lives until the program ends.
// The tests can share it because it is const; what changes between native answers is kept in the
// globals above.
const Engine& test_engine() {
  static const Engine engine = [] {
    PackResult pack = load_pack(kModel);
    EXPECT_TRUE(pack.ok()) << (pack.ok() ? "" : pack.error());
    return Engine{std::move(pack).value(), &test_hook, nullptr};
  }();
  return engine;
}

// The answer to one request line, as vq-solve would write it.
std::string ask(std::string_view request_json) {
  JsonParseResult request = json_parse(request_json);
  // Without this a malformed request would show up only as a puzzling difference between two
  // answers.
  EXPECT_TRUE(request.ok()) << request_json;
  SolveRequest r = solve_request_from_json(request.value);
  return json_write(outcome_to_json(solve(test_engine(), r.key, r.inputs, r.target))).text;
}

// The message goes in without JSON escaping, so it must hold no double quote or backslash.
std::string invalid(std::string_view message) {
  return R"({"outcome":"INVALID_INPUT","message":")" + std::string(message) + R"(","value":null,"unit":null})";
}

struct Case {
  const char* request;
  std::string expected;
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(ask(c.request), c.expected) << c.request;
}

// The procedure none declares no inputs, so the list in its message is empty and reads "It takes:
// .". With nothing given, sum names both missing inputs, their meanings and the structured_example
// of the model.
TEST(Solve, UnknownKeyAndUndeclaredInputs) {
  run_cases({
      {R"({"key": "no_such_key", "inputs": {"a": 1}})",
       R"({"outcome":"INVALID_INPUT","message":"unknown capability 'no_such_key'","value":null,"unit":null})"},
      {R"({"key": "none", "inputs": {"z": 1}})", invalid("'z' is not an input of none. It takes: .")},
      {R"({"key": "sum", "inputs": {"a": 1, "z": 1}})",
       invalid("'z' is not an input of sum. It takes: a (first), b (second).")},
      // An undeclared name is reported before a missing input.
      {R"({"key": "sum", "inputs": {"z": 1}})", invalid("'z' is not an input of sum. It takes: a (first), b (second).")},
      {R"({"key": "sum", "inputs": {}})",
       R"({"outcome":"NEEDS_INPUT","message":"sum needs a, b (first; second). Example: solve('sum', a=1, b=2).","value":null,"unit":null})"},
  });
}

TEST(Solve, PlainNumbers) {
  // In these rows b is 1, so s is a + 1: for 3/4 the row passes 1.75 and the text 0.75. The text
  // of a is passed separately, so that each row states what its input was read as.
  auto sum_of = [](double s, const std::string& a) {
    return R"({"outcome":"SOLVED","message":"","value":)" + json_number_from_double(s).number_text() +
           R"(,"unit":"","solved_for":"s","si":[["a",)" + a + R"(],["b",1.0]],"values":[["s",)" +
           json_number_from_double(s).number_text() +
           R"(,""]],"target":"s","phrase":"the sum","name":"Sum","equation":"s = a + b"})";
  };
  // A text may be a quotient or hold spaces around its exponent: 2 e 3 is 2000. The bare words inf
  // and nan are refused, as are a division by zero, a list, an object and null, while true counts
  // as 1.
  run_cases({
      {R"({"key": "sum", "inputs": {"a": "3/4", "b": 1}})", sum_of(1.75, "0.75")},
      {R"({"key": "sum", "inputs": {"a": "2 e 3", "b": 1}})", sum_of(2001, "2000.0")},
      {R"({"key": "sum", "inputs": {"a": "1e3", "b": 1}})", sum_of(1001, "1000.0")},
      {R"({"key": "sum", "inputs": {"a": " -1.5 ", "b": 1}})", sum_of(-0.5, "-1.5")},
      // A side of a quotient may be a word: inf/2 reads, and the infinite sum is then refused.
      {R"({"key": "sum", "inputs": {"a": "inf/2", "b": 1}})",
       R"({"outcome":"INTERNAL_ERROR","message":"Internal error: this is a defect in the engine, not a property of your question. Please report it with the question.","value":null,"unit":null})"},
      {R"({"key": "sum", "inputs": {"a": true, "b": 1}})", sum_of(2, "1.0")},
      {R"({"key": "sum", "inputs": {"a": 7.0, "b": 1}})", sum_of(8, "7.0")},
      {R"({"key": "sum", "inputs": {"a": "abc", "b": 1}})", invalid("a='abc' is not a number.")},
      {R"({"key": "sum", "inputs": {"a": "1/0", "b": 1}})", invalid("a='1/0' is not a number.")},
      {R"({"key": "sum", "inputs": {"a": "inf", "b": 1}})", invalid("a='inf' is not a number.")},
      {R"({"key": "sum", "inputs": {"a": "nan", "b": 1}})", invalid("a='nan' is not a number.")},
      {R"({"key": "sum", "inputs": {"a": "", "b": 1}})", invalid("a='' is not a number.")},
      {R"({"key": "sum", "inputs": {"a": [1], "b": 1}})", invalid("a=[1] is not a number.")},
      {R"({"key": "sum", "inputs": {"a": null, "b": 1}})", invalid("a=None is not a number.")},
      {R"({"key": "sum", "inputs": {"a": {"x": 1}, "b": 1}})", invalid("a={'x': 1} is not a number.")},
  });
}

TEST(Solve, RepeatedNameKeepsTheLaterValueAtItsFirstPlace) {
  // In si, a stands first, where it was first given, but holds the 3 of the later pair, so s is 3
  // + 1 = 4.
  EXPECT_EQ(ask(R"({"key": "sum", "inputs": [["a", 2], ["b", 1], ["a", 3]]})"),
            R"({"outcome":"SOLVED","message":"","value":4.0,"unit":"","solved_for":"s","si":[["a",3.0],["b",1.0]],)"
            R"("values":[["s",4.0,""]],"target":"s","phrase":"the sum","name":"Sum","equation":"s = a + b"})");
}

TEST(Solve, QuantitiesWithUnits) {
  const Engine& e = test_engine();
  // Goes through run_procedure and not ask, so that the converted value is compared as a double,
  // with no JSON text in between.
  auto si_of = [&](std::string name, InputValue v) {
    Outcome o = run_procedure(e, "units", {{name, std::move(v)}});
    EXPECT_EQ(o.outcome, "SOLVED") << o.message;
    // NaN equals nothing, so a missing si entry fails the comparison instead of reading past the
    // end of an empty list.
    return o.si.empty() ? std::nan("") : o.si[0].second;
  };
  // The si value is in the unit of the input's kind: 2 km is 2000 m, 2e3 cm is 20 m, and a bare 4
  // is taken as metres.
  EXPECT_EQ(si_of("d", std::string("2 km")), 2000.0);
  EXPECT_EQ(si_of("d", std::string("2e3 cm")), 20.0);
  EXPECT_EQ(si_of("d", int64_t{4}), 4.0);
  // Both kinds have the unit K, but only that of dT is marked as a difference. So 20 degC as a
  // temperature gains the offset, 20 + 273.15 = 293.15, while a step of 5 degC is simply 5 K.
  EXPECT_EQ(si_of("T", std::string("20 degC")), 293.15);
  EXPECT_EQ(si_of("dT", std::string("5 degC")), 5.0);
  EXPECT_EQ(si_of("k", std::string("3")), 3.0);
  // A known unit of the wrong dimension, such as s for a length, gets another message than a text
  // with no number or with an unknown unit. The 2.5 for k is read first and refused afterwards, so
  // its answer has solved_for and si, which the other rows lack.
  run_cases({
      {R"({"key": "units", "inputs": {"d": "2 s"}})", invalid("d is a length: its unit must be like m, not 's'.")},
      {R"({"key": "units", "inputs": {"d": "kg"}})",
       invalid("cannot read d='kg': give a number and a unit of length (e.g. '3 m').")},
      {R"({"key": "units", "inputs": {"dT": "3 furlongs"}})",
       invalid("cannot read dT='3 furlongs': give a number and a unit of temperature step (e.g. '3 K').")},
      {R"({"key": "units", "inputs": {"d": true}})",
       invalid("cannot read d=True: give a number and a unit of length (e.g. '3 m').")},
      {R"({"key": "units", "inputs": {"k": 2.5}})",
       R"({"outcome":"INVALID_INPUT","message":"Units: k must be a whole number.","value":null,"unit":null,"solved_for":"y","si":[["k",2.5]]})"},
      {R"({"key": "units", "inputs": {"v": "1 2 3"}})", invalid("v: a vector input is not supported by this build.")},
      {R"({"key": "units", "inputs": {"c": "sideways"}})", invalid("c: one of Up, down; got 'sideways'.")},
  });
  // A choice is matched in any case but kept as the model spells it, so UP becomes Up. Being no
  // number, it is looked up in used_inputs.
  Outcome up = run_procedure(e, "units", {{"c", std::string("UP")}});
  ASSERT_EQ(up.used_inputs.size(), 1u);
  EXPECT_EQ(up.used_inputs[0].text, "Up");
}

TEST(Solve, Conditions) {
  // For x = 5 the condition "nearly real" compares 5 + 1e-13i with zero, so this answer also shows
  // that such a small imaginary part does not stop a comparison.
  const std::string holds =
      R"({"outcome":"SOLVED","message":"","value":5.0,"unit":"","solved_for":"y","si":[["x",5.0]],"values":[["y",5.0,""]],"target":"y","phrase":"x","name":"Conditions"})";
  auto refused = [](const std::string& si, const std::string& text) {
    return R"({"outcome":"INVALID_INPUT","message":"Conditions: the condition )" + text +
           R"( does not hold for these inputs.","value":null,"unit":null,"solved_for":"y","si":[["x",)" + si + "]]}";
  };
  // The first failing condition in the model's order is the one named: -1 breaks both "x > 0" and
  // "nearly real", and "x > 0" is reported. For x = 3 the difference 3 - 3 is 0, which the op !=
  // refuses. 1e400 is beyond the range of a double, so si shows null. The op == is refused even
  // for 0 == 0.
  run_cases({
      {R"({"key": "conds", "inputs": {"x": 5}})", holds},
      {R"({"key": "conds", "inputs": {"x": -1}})", refused("-1.0", "x > 0")},
      {R"({"key": "conds", "inputs": {"x": 3}})", refused("3.0", "x != 3")},
      {R"({"key": "conds", "inputs": {"x": 1e400}})", refused("null", "x > 0")},
      {R"({"key": "eqeq"})",
       R"({"outcome":"INVALID_INPUT","message":"Equal signs: the condition 0 == 0 does not hold for these inputs.","value":null,"unit":null,"solved_for":"y"})"},
  });
  // The ends of a closed interval hold exactly; just outside them does not.
  auto closed = [](const std::string& x) {
    // The output y is x itself, so the same text stands in value, si and values.
    return R"({"outcome":"SOLVED","message":"","value":)" + x + R"(,"unit":"","solved_for":"y","si":[["x",)" + x +
           R"(]],"values":[["y",)" + x + R"(,""]],"target":"y","phrase":"x","name":"Closed interval"})";
  };
  auto outside = [](const std::string& x, const std::string& text) {
    return R"({"outcome":"INVALID_INPUT","message":"Closed interval: the condition )" + text +
           R"( does not hold for these inputs.","value":null,"unit":null,"solved_for":"y","si":[["x",)" + x + "]]}";
  };
  // The comparison has no tolerance. 1.0000000000000002 is the next double above 1, and its
  // distance of about 2.2e-16 is already enough to break x <= 1; -1e-300 does the same at the
  // lower end.
  run_cases({
      {R"({"key": "closed", "inputs": {"x": 0}})", closed("0.0")},
      {R"({"key": "closed", "inputs": {"x": 1}})", closed("1.0")},
      {R"({"key": "closed", "inputs": {"x": -1e-300}})", outside("-1e-300", "x >= 0")},
      {R"({"key": "closed", "inputs": {"x": 1.0000000000000002}})", outside("1.0000000000000002", "x <= 1")},
  });
}

TEST(Solve, OutputExpressionsAndTheirChecks) {
  // The two internal errors differ in shape: this one carries nothing but the message, while an
  // answer that fails its check keeps its unit, si, target and name and only loses the value.
  const std::string internal = R"({"outcome":"INTERNAL_ERROR","message":"Internal error: this is a defect in the engine, not a property of your question. Please report it with the question.","value":null,"unit":null})";
  const std::string failed_check = "I computed a value but it did not pass the checks, so I am not showing it.";
  // 10^-320 is not zero but lies below the normal range of a double, so it is refused with its
  // size, while an exact 0 is a good answer. no_expr has neither an expression nor the native
  // mark, and outs uses pick, which is not one of its inputs; both are defects of the model and
  // not of the question, hence the internal error. ohm is a relation without symbols, so V is
  // undeclared.
  run_cases({
      {R"({"key": "tiny"})",
       R"({"outcome":"INVALID_INPUT","message":"Tiny: with these inputs, y comes out at about 1e-320, smaller than the smallest number this program can represent (about 1e-308): it is effectively zero.","value":null,"unit":null,"solved_for":"y"})"},
      {R"({"key": "zero"})",
       R"({"outcome":"SOLVED","message":"","value":0.0,"unit":"","solved_for":"y","values":[["y",0.0,""]],"target":"y","name":"Zero"})"},
      {R"({"key": "complex"})",
       R"({"outcome":"INVALID_INPUT","message":"Complex: y has no real value for these inputs.","value":null,"unit":null,"solved_for":"y"})"},
      {R"({"key": "no_expr"})", internal},
      {R"({"key": "outs", "inputs": {"w": 1}})", internal},
      // 0 * a is NaN for an infinite a: the equation checks nothing and must not pass.
      {R"({"key": "nan_check", "inputs": {"a": "inf/1"}})",
       R"({"outcome":"INTERNAL_ERROR","message":")" + failed_check +
           R"(","value":null,"unit":"","solved_for":"y","si":[["a",null]],"target":"y","phrase":"two","name":"NaN check"})"},
      {R"({"key": "nan_check", "inputs": {"a": 1}})",
       R"({"outcome":"SOLVED","message":"","value":2.0,"unit":"","solved_for":"y","si":[["a",1.0]],"values":[["y",2.0,""]],"target":"y","phrase":"two","name":"NaN check"})"},
      {R"({"key": "ohm", "inputs": {"V": 1}, "target": "I"})",
       R"({"outcome":"INVALID_INPUT","message":"'V' is not an input of ohm. It takes: .","value":null,"unit":null})"},
  });
}

TEST(Solve, NativeProceduresThroughTheHook) {
  // One request covers several input rules: m comes twice and the later 3 counts, the method has
  // spaces and capitals, n is a whole number given as text, and the target zzz names no output, so
  // the answer keeps the primary r as its target.
  const char* request = R"({"key": "hooked", "inputs": [["m", 1], ["method", " RK4 "], ["n", "3"], ["m", 3], ["f", "t"]], "target": "zzz"})";
  // The part after the unit, shared by the two accepted residuals. Only m appears in si; the
  // choice, the integer and the text reach the hook but are not listed there. The phrase is the
  // meaning of flag, the first declared output, although the target is r.
  const std::string solved_tail =
      R"(,"solved_for":"r","si":[["m",3.0]],"values":[["flag",true,""],["r",2.5,"m"],["extra","x",""]],"target":"r","phrase":"a flag","assumptions":["first","second"],"name":"Hooked","equation":"by the hook"})";
  const std::string failed =
      R"({"outcome":"INTERNAL_ERROR","message":"I computed a value but it did not pass the checks, so I am not showing it.","value":null,"unit":"m","solved_for":"r","si":[["m",3.0]],"target":"r","phrase":"a flag","assumptions":["first","second"],"name":"Hooked","equation":"by the hook"})";
  struct HookCase {
    NativeResult answer;
    std::string expected;
    const char* label;
  };
  // The largest residual accepted is 1e-9 itself, and the next double above it fails, which pins
  // the bound as inclusive. NaN compares false with everything, so a check written as residual >
  // 1e-9 would let it through; the NaN case guards against that. The text of an input error gets
  // the procedure's name in front and a full stop behind.
  const std::vector<HookCase> cases = {
      {answered(1e-9), R"({"outcome":"SOLVED","message":"","value":2.5,"unit":"m")" + solved_tail, "residual 1e-9"},
      {answered(0.0), R"({"outcome":"SOLVED","message":"","value":2.5,"unit":"m")" + solved_tail, "residual 0"},
      {answered(2e-9), failed, "residual 2e-9"},
      {answered(std::nextafter(1e-9, 1.0)), failed, "next double above 1e-9"},
      {answered(std::numeric_limits<double>::quiet_NaN()), failed, "NaN residual"},
      {NativeInputError{"m must not be 3"},
       R"({"outcome":"INVALID_INPUT","message":"Hooked: m must not be 3.","value":null,"unit":null,"solved_for":"r","si":[["m",3.0]]})",
       "input error"},
      {NativeFailure{},
       R"({"outcome":"INTERNAL_ERROR","message":"Internal error: this is a defect in the engine, not a property of your question. Please report it with the question.","value":null,"unit":null})",
       "failure"},
  };
  for (const HookCase& c : cases) {
    // Must come before ask, since the hook returns whatever stands here when it is called.
    g_next_answer = c.answer;
    EXPECT_EQ(ask(request), c.expected) << c.label;
  }
  // The cases above all sent the same request, so what the last call stored stands for each of
  // them. The hook sees coerced values: m as the double 3.0, the method trimmed and in lower case,
  // and the text "3" as an int64_t.
  EXPECT_EQ(g_seen_key, "hooked");
  // Fatal, so that a wrong count ends the test before the lookups by name below.
  ASSERT_EQ(g_seen_inputs.size(), 4u);
  EXPECT_EQ(std::get<double>(g_seen_inputs.at("m")), 3.0);
  EXPECT_EQ(std::get<std::string>(g_seen_inputs.at("method")), "rk4");
  EXPECT_EQ(std::get<int64_t>(g_seen_inputs.at("n")), 3);
  EXPECT_EQ(std::get<std::string>(g_seen_inputs.at("f")), "t");

  // g_next_answer still holds the NativeFailure of the last case. An answer taken from the hook
  // would be an internal error, so these messages show that bad inputs are refused without it.
  run_cases({
      {R"({"key": "hooked", "inputs": {"m": 1, "method": "rk5", "n": 3}})",
       invalid("method: one of euler, heun, midpoint, rk4, backward euler, trapezoidal; got 'rk5'.")},
      {R"({"key": "hooked", "inputs": {"m": 1, "method": "rk4", "n": 0}})", invalid("n: must be at least 1, got 0.")},
      {R"({"key": "hooked", "inputs": {"m": 1, "method": "rk4", "n": "2.5"}})",
       invalid("n: expected a whole number written exactly, got '2.5'.")},
      {R"({"key": "hooked", "inputs": {"m": 1, "method": "rk4", "n": 3, "f": 5}})", invalid("f: expected text, got 5.")},
  });

  // With the same pack but no hook, nothing can compute a native procedure. That is an internal
  // error, not a bad input, since the request itself is complete.
  Engine hookless{test_engine().pack, nullptr, nullptr};
  Outcome o = solve(hookless, "hooked", {{"m", int64_t{1}}, {"method", std::string("rk4")}, {"n", int64_t{3}}}, {});
  EXPECT_EQ(o.outcome, "INTERNAL_ERROR");
  // 116 is the length of the internal error's message. The message for a failed check has 74
  // characters, so the count tells the two apart.
  EXPECT_EQ(o.message.size(), 116u);
}

TEST(FinishSolve, FieldsAndInputsAsUsed) {
  const Engine& e = test_engine();
  const ProcedureSpec& p = *find_capability(e.pack.procedures, "hooked");
  // z, zeta and alpha are not inputs of hooked; they are here to show where undeclared names end
  // up in the order.
  NumberInputs numbers{{"m", 3.0}, {"z", 1.0}};
  TextInputs texts{{"zeta", "last"}, {"f", "t"}, {"alpha", "x"}};
  // Only flag is returned, with a residual of 0, so the outcome is SOLVED although the primary r
  // is missing. The unit m still comes from the declaration of r.
  Outcome o = finish_solve(p, {{"flag", true, ""}}, 0.0, {{"m", 3.0}}, {"z", "m"}, numbers, texts, e);
  EXPECT_EQ(o.outcome, "SOLVED");
  EXPECT_FALSE(o.value);  // the primary output was not returned
  EXPECT_EQ(o.unit, "m");
  std::vector<std::string> used;
  for (const InputUse& u : o.used_inputs) used.push_back(u.name + "|" + u.unit + "|" + u.text);
  // Numbers come first, in the order passed in, z before m. The texts follow, with the declared f
  // ahead of the undeclared alpha and zeta, which stand in alphabetical order.
  EXPECT_EQ(used, (std::vector<std::string>{"z||", "m||", "f||t", "alpha||x", "zeta||last"}));

  // A primary that is not a finite number is not the main value, but stays among the values.
  Outcome b = finish_solve(p, {{"r", "text", "m"}}, 0.0, {}, {}, {}, {}, e);
  // The text "text" cannot be the main value of r, yet its entry is still counted in values below.
  EXPECT_FALSE(b.value);
  ASSERT_EQ(b.values.size(), 1u);
  // A residual of 1.0 is far above the bound of 1e-9, so this is the failed-check message with its
  // 74 characters.
  EXPECT_EQ(finish_solve(p, {}, 1.0, {}, {}, {}, {}, e).message.size(), 74u);
}

// The call hands back what stood under the name before: nothing for the first insert, 2 for the
// second, which leaves 3 in place. A plain insert into a standard map would keep the 2.
TEST(InsertCoercedInput, LaterValueReplacesEarlier) {
  CoercedInputs inputs;
  EXPECT_FALSE(insert_coerced_input(inputs, "m", CoercedInput(2.0)));
  std::optional<CoercedInput> before = insert_coerced_input(inputs, "m", CoercedInput(3.0));
  // Fatal, because the next line dereferences the earlier value.
  ASSERT_TRUE(before);
  EXPECT_EQ(std::get<double>(*before), 2.0);
  EXPECT_EQ(std::get<double>(inputs.at("m")), 3.0);
}

}  // namespace engine_test
}  // namespace vq
