/*
 * Checks the JSON side of solve requests and outcomes: how request values become typed inputs, how
 * a request is read when its members are malformed, which text serves as its cache key, and how an
 * outcome is written back. Each test parses a literal request or fills an Outcome, runs one
 * conversion and compares the result as a single line of text. Member order and number spelling
 * are therefore part of what is checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/json.h"
#include "engine/records.h"
#include "py/text.h"

namespace vq {
namespace records_test {

// A function that returns a value cannot use ASSERT_TRUE, so a parse error is recorded as a
// failure and the test goes on with whatever value the result holds.
JsonValue parse(const std::string& text) {
  JsonParseResult r = json_parse(text);
  EXPECT_TRUE(r.ok()) << text << ": " << r.error();
  return r.value;
}

std::string compact(const JsonValue& v) {
  JsonWriteResult w = json_write(v);
  EXPECT_TRUE(w.ok()) << w.error;
  return w.text;
}

// An input value as its variant and content, for one-line expectations.
std::string show(const InputValue& v) {
  // The tag goes into the text so that 7, 7.0 and "7" stay distinct. std::get throws if the tag
  // and the held alternative ever disagree.
  switch (input_tag(v)) {
    case InputTag::Text:
      return "Text " + str_repr(std::get<std::string>(v));
    case InputTag::Int:
      return "Int " + i64_to_string(std::get<int64_t>(v));
    case InputTag::Float:
      return "Float " + float_repr(std::get<double>(v));
    case InputTag::Json:
      return "Json " + compact(std::get<JsonValue>(v));
  }
  return "?";
}

std::string show(const GivenInputs& inputs) {
  std::string out;
  // Inputs are listed in stored order with repeated names kept, so a lost duplicate or a
  // reordering shows up in the text.
  for (const auto& [name, value] : inputs) out += (out.empty() ? "" : "; ") + name + "=" + show(value);
  return out;
}

TEST(SolveRecordsTest, InputValueFromRequestJson) {
  // The spelling decides the variant: 7 is an Int but 7.0 a Float, and -0 is an integer that loses
  // its sign while -0.0 keeps it. A number too large for a double becomes NaN rather than
  // infinity, and one too small becomes 0.0. 2.0000000000000000001 would round to 2.0 and lose
  // digits, so it stays Json.
  struct Case {
    const char* json;
    const char* expected;
  } cases[] = {
      {"7", "Int 7"},
      {"-0", "Int 0"},
      {"7.0", "Float 7.0"},
      {"1e3", "Float 1000.0"},
      {"1e400", "Float nan"},
      {"-1e400", "Float nan"},
      {"-0.0", "Float -0.0"},
      {"0.1", "Float 0.1"},
      {"9223372036854775807", "Int 9223372036854775807"},
      {"-9223372036854775808", "Int -9223372036854775808"},
      // 2^63 is past the 64-bit integers, and more than its double's shortest
      // decimal says: it keeps its text. Twenty digits likewise.
      {"9223372036854775808", "Json 9223372036854775808"},
      {"2.0000000000000000001", "Json 2.0000000000000000001"},
      {"0.30000000000000004", "Float 0.30000000000000004"},
      {"1e-400", "Float 0.0"},
      {R"("7")", "Text '7'"},
      {R"("")", "Text ''"},
      {"true", "Json true"},
      {"null", "Json null"},
      {"[1, 2.0]", "Json [1,2.0]"},
      {R"({"b": 1, "a": 2})", R"(Json {"b":1,"a":2})"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(input_value_from_json(parse(c.json))), c.expected) << c.json;
}

TEST(SolveRecordsTest, RequestMembers) {
  // Inputs may come as an object or as a list of pairs. In a list, a missing value becomes null, a
  // name that is not a string becomes empty, and elements after the second are ignored. A key or
  // target of the wrong type counts as not given instead of failing the request.
  struct Case {
    const char* request;
    const char* key;
    const char* inputs;
    const char* target;  // "<absent>" when there is none
  } cases[] = {
      {R"({"key": "k", "inputs": [["a", 2], ["b"]]})", "k", "a=Int 2; b=Json null", "<absent>"},
      {R"({"key": "k", "inputs": [[1, 2]]})", "k", "=Int 2", "<absent>"},
      {R"({"key": "k", "inputs": [5]})", "k", "=Json null", "<absent>"},
      {R"({"key": "k", "inputs": [["a", 1, 2], []]})", "k", "a=Int 1; =Json null", "<absent>"},
      {R"({"inputs": {"x": 1.5, "y": "2 m", "x": 3}, "target": "y"})", "",
       "x=Float 1.5; y=Text '2 m'; x=Int 3", "y"},
      {R"({"key": 5, "inputs": "a=1", "target": 3})", "", "", "<absent>"},
      {R"({"key": "k", "target": null})", "k", "", "<absent>"},
      {R"([1, 2])", "", "", "<absent>"},
  };
  for (const auto& c : cases) {
    SolveRequest r = solve_request_from_json(parse(c.request));
    EXPECT_EQ(r.key, c.key) << c.request;
    EXPECT_EQ(show(r.inputs), c.inputs) << c.request;
    // Both a missing target and a null one leave the optional empty; the marker text keeps that
    // apart from a target that is an empty string.
    EXPECT_EQ(r.target.value_or("<absent>"), c.target) << c.request;
  }
}

TEST(SolveRecordsTest, CacheKeyWritesMembersAsGiven) {
  // The key is an array in the fixed order key, inputs, target, whatever order the request used.
  // Numbers keep their spelling, so 1e3 is not rewritten as 1000.0 and -0 keeps its sign.
  EXPECT_EQ(request_cache_key(parse(R"({"target": null, "inputs": {"a": 1e3, "b": [1, -0]}, "key": "k"})")),
            R"(["k",{"a":1e3,"b":[1,-0]},null])");
  // Missing members hold their place as null, so a value cannot slide into another member's
  // position.
  EXPECT_EQ(request_cache_key(parse("{}")), "[null,null,null]");

  std::string absent = request_cache_key(parse(R"({"key": "k", "inputs": {"a": 1}})"));
  std::string null_target = request_cache_key(parse(R"({"key": "k", "inputs": {"a": 1}, "target": null})"));
  EXPECT_EQ(absent, null_target);
  EXPECT_TRUE(absent.ends_with(",null]")) << absent;

  // Any difference in any member gives a different key.
  const char* different[] = {
      R"({"key": "k", "inputs": {"a": 1.0}})",
      R"({"key": "k", "inputs": {"a": 1, "b": 1}})",
      R"({"key": "k", "inputs": [["a", 1]]})",
      R"({"key": "k2", "inputs": {"a": 1}})",
      R"({"key": "k", "inputs": {"a": 1}, "target": "a"})",
      R"({"key": "k", "inputs": {"a": "1"}})",
  };
  for (const char* d : different) EXPECT_NE(request_cache_key(parse(d)), absent) << d;
  // Order inside inputs is kept in the key, so the same inputs in another order get a separate
  // key.
  EXPECT_NE(request_cache_key(parse(R"({"inputs": {"a": 1, "b": 2}})")),
            request_cache_key(parse(R"({"inputs": {"b": 2, "a": 1}})")));
}

TEST(SolveRecordsTest, OutcomeWithMessageWritesFourMembers) {
  Outcome o = outcome_with_message("NEEDS_INPUT", "Damped oscillator: give m.");
  // Value and unit are written as null even when unset, while other unset members such as si,
  // values and name are left out.
  EXPECT_EQ(compact(outcome_to_json(o)),
            R"({"outcome":"NEEDS_INPUT","message":"Damped oscillator: give m.","value":null,"unit":null})");
  EXPECT_EQ(compact(outcome_to_json(outcome_with_message("SOLVED", ""))),
            R"({"outcome":"SOLVED","message":"","value":null,"unit":null})");
}

TEST(SolveRecordsTest, OutcomeJsonMemberOrderAndNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Outcome o;
  o.outcome = "SOLVED";
  o.value = 2;
  // An empty unit that has been set is written as "", unlike an unset one, which is null.
  o.unit = "";
  // Members are filled in a different order from the one expected below, which shows that the
  // writer fixes the order.
  o.equation = "m x'' + c x' + k x = 0";
  o.name = "Damped oscillator";
  o.assumptions = {"linear", "constant coefficients"};
  o.phrase = "the damping ratio";
  o.target = "zeta";
  // Each entry is a name, a JSON value and a unit; the value may be a number, a text or a list
  // with null in it.
  o.values = {{"zeta", json_number_from_double(0.25), ""},
              {"kind", JsonValue("underdamped"), ""},
              {"roots", JsonValue(JsonArray{json_number_from_double(0.0), JsonValue()}), "1/s"}};
  // A given -0.0 is written so that it reads back as the same double.
  o.si = {{"m", 1}, {"c", 0.1}, {"k", nan}, {"x", -inf}, {"big", 1e300}, {"z", -0.0}};
  o.solved_for = "zeta";
  // This is filled in, yet the expected text has no member for it: used inputs are not part of the
  // written outcome.
  o.used_inputs = {{"m", "", 1, ""}};
  EXPECT_EQ(compact(outcome_to_json(o)),
            R"({"outcome":"SOLVED","message":"","value":2.0,"unit":"","solved_for":"zeta",)"
            R"("si":[["m",1.0],["c",0.1],["k",null],["x",null],["big",1e+300],["z",-0.0]],)"
            R"("values":[["zeta",0.25,""],["kind","underdamped",""],["roots",[0.0,null],"1/s"]],)"
            R"("target":"zeta","phrase":"the damping ratio","assumptions":["linear","constant coefficients"],)"
            R"("name":"Damped oscillator","equation":"m x'' + c x' + k x = 0"})");

  // A value that is not finite is written as null, as an absent one is.
  for (double v : {nan, inf, -inf}) {
    // The unit is still written beside the null, so a reader can meet a unit without a value.
    Outcome bad = outcome_with_message("INTERNAL_ERROR", "x");
    bad.value = v;
    bad.unit = "m";
    EXPECT_EQ(compact(outcome_to_json(bad)),
              R"({"outcome":"INTERNAL_ERROR","message":"x","value":null,"unit":"m"})");
  }
}

}  // namespace records_test
}  // namespace vq
