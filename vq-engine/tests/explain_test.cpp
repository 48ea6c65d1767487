#include "engine/explain.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace vq {
namespace explain_test {

JsonValue parse(std::string_view s) {
  JsonParseResult r = json_parse(s);
  EXPECT_TRUE(r.ok()) << s << ": " << r.error();
  return r.value;
}

// One answer for every template case: y is an output in metres, k is both an
// input and an output, x only an input.
const char* kAnswer = R"({
  "inputs": {"x": {"value": 3, "unit": "s"}, "k": {"value": 1, "unit": ""}, "plain": {"value": 2, "unit": "1"}},
  "outputs": {
    "y": {"value": 2.5, "unit": "m"},
    "k": {"value": 7},
    "flag": {"value": true, "unit": null},
    "gone": {"value": null},
    "bare": 5,
    "roots": {"value": [{"re": 1, "im": -2}, {"re": 0.5, "im": 0}]}
  }
})";

TEST(FillExplanation, AllOrNothing) {
  const JsonValue answer = parse(kAnswer);
  struct Case {
    const char* tmpl;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"No placeholders here.", "No placeholders here."},
      {"The height is {out:y}.", "The height is 2.5 m."},
      {"{val:y} after {in:x}", "2.5 m after 3 s"},
      {"unit {unit:y}, input {in:plain}", "unit m, input 2"},
      {"{val:k}", "7"},
      {"{in:k}", "1"},
      {"Flag: {out:flag}.", "Flag: yes."},
      {"Roots {out:roots}.", "Roots [1 - 2i, 0.5 + 0i]."},
      {"{x} {out:} {out:2y} {foo:y} {out:y}", "{x} {out:} {out:2y} {foo:y} 2.5 m"},
      {"{ {out:y}", "{ 2.5 m"},
      {"{in:y}", std::nullopt},
      {"{unit:k}", std::nullopt},
      {"{unit:plain}", std::nullopt},
      {"{out:gone}", std::nullopt},
      {"{out:bare}", std::nullopt},
      {"{out:nobody}", std::nullopt},
      {"{out:y} and {out:nobody} and {in:x} and {out:none}", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(fill_explanation(c.tmpl, answer), c.expected) << c.tmpl;
}

// The article before a placeholder agrees with the text that fills it.
TEST(FillExplanation, ArticleAgreesWithTheValue) {
  const JsonValue answer = parse(R"({"outputs": {
    "spiral": {"value": "unstable spiral"}, "saddle": {"value": "saddle"}, "kind": {"value": "half-life"},
    "star": {"value": "asymptotically stable star"}, "unique": {"value": "unique root"}, "n": {"value": 8},
    "node": {"value": "improper node"}}})");
  struct Case {
    const char* tmpl;
    const char* expected;
  };
  const Case cases[] = {
      {"It is a {out:spiral}.", "It is an unstable spiral."},
      {"It is an {out:saddle}.", "It is a saddle."},
      {"It is a {out:saddle}.", "It is a saddle."},
      {"A {out:spiral} here", "An unstable spiral here"},
      {"An {out:saddle} here", "A saddle here"},
      {"{out:spiral}", "unstable spiral"},
      {"a {out:node} and a {out:star}", "an improper node and an asymptotically stable star"},
      {"this is a {out:kind}", "this is a half-life"},
      {"a {out:unique}", "a unique root"},
      // Only the word a or an: the end of another word, or a number, is left.
      {"Canada {out:spiral}", "Canada unstable spiral"},
      {"a {out:n} cycle", "a 8 cycle"},
      {"a ({out:spiral})", "a (unstable spiral)"},
  };
  for (const Case& c : cases) EXPECT_EQ(fill_explanation(c.tmpl, answer), c.expected) << c.tmpl;
}

// A case of an explanation applies when every condition of its `when` holds
// for the answer; one that cannot be decided does not apply.
TEST(ExplanationCase, ConditionsOnTheAnswer) {
  const JsonValue answer = parse(R"({
    "inputs": {"T0": {"value": 5, "unit": ""}, "Ta": {"value": 25, "unit": ""}, "x0": {"value": "1/2", "unit": ""},
               "L": {"value": 2, "unit": "m"}, "I0": {"value": 0.01, "unit": ""}},
    "outputs": {"I_max": {"value": 0.01, "unit": ""}, "type": {"value": "center", "unit": ""},
                "stable": {"value": true, "unit": ""}, "x": {"value": 2, "unit": "cm"},
                "gone": {"value": null}, "bad": 5}})");
  struct Case {
    const char* when;
    bool applies;
  };
  const Case cases[] = {
      {R"([["{in:T0}", "<", "{in:Ta}"]])", true},
      {R"([["{in:T0}", ">", "{in:Ta}"]])", false},
      {R"([["{in:T0}", "<=", 5], ["{in:Ta}", ">=", 25]])", true},
      {R"([["{in:T0}", "<", "{in:Ta}"], ["{in:T0}", "==", 6]])", false},
      {R"([["{out:I_max}", "==", "{in:I0}"]])", true},
      {R"([["{out:I_max}", "!=", "{in:I0}"]])", false},
      {R"([["{val:I0}", "==", 0.01]])", true},
      {R"([["{out:type}", "==", "center"]])", true},
      {R"([["{out:type}", "!=", "center"]])", false},
      {R"([["{out:type}", "<", "center"]])", false},
      {R"([["{out:stable}", "==", true]])", true},
      {R"([["{out:stable}", "==", false]])", false},
      // An output the answer lacks, or whose value is null, is null.
      {R"([["{out:blowup_time}", "==", null]])", true},
      {R"([["{out:gone}", "==", null]])", true},
      {R"([["{out:type}", "==", null]])", false},
      {R"([["{out:type}", "!=", null]])", true},
      // Values that cannot be compared decide nothing.
      {R"([["{in:x0}", "<", 1]])", false},
      {R"([["{in:L}", "==", "{out:x}"]])", false},
      {R"([["{in:L}", "!=", "{out:x}"]])", false},
      {R"([["{in:L}", ">", 1]])", true},
      {R"([["{out:bad}", "==", 5]])", false},
      {R"([["{unit:L}", "==", "m"]])", false},
      // Malformed conditions never apply.
      {R"([])", false},
      {R"([["{in:T0}", "=", 5]])", false},
      {R"([["{in:T0}", "<"]])", false},
      {R"({"T0": 5})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(explanation_case_applies(parse(c.when), answer), c.applies) << c.when;
}

TEST(ExplanationCase, FaultsOfMalformedConditions) {
  struct Case {
    const char* when;
    std::optional<std::string> fault;
  };
  const Case cases[] = {
      {R"([["{in:T0}", "<", "{in:Ta}"], ["{out:y}", "==", null]])", std::nullopt},
      {R"([])", "\"when\" must be a list of conditions"},
      {R"("T0 < Ta")", "\"when\" must be a list of conditions"},
      {R"([["{in:T0}", "<"]])", "a condition must be [left, operator, right]"},
      {R"([["{in:T0}", "=>", 1]])", "a condition's operator must be one of <, <=, ==, !=, >=, >"},
      {R"([["{in:T0}", "<", [1]]])", "a side of a condition must be a placeholder, number, text, boolean or null"},
  };
  for (const Case& c : cases) EXPECT_EQ(explanation_case_fault(parse(c.when)), c.fault) << c.when;
}

TEST(FillExplanation, MissingSectionsCountAsEmpty) {
  EXPECT_EQ(fill_explanation("{val:y}", parse(R"({"inputs": [1], "outputs": 3})")), std::nullopt);
  EXPECT_EQ(fill_explanation("plain", parse("{}")), "plain");
}

TEST(ParsePlaceholder, LengthAndRefusals) {
  std::optional<Placeholder> p = parse_placeholder("out:y_2} rest");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->prefix, "out");
  EXPECT_EQ(p->name, "y_2");
  EXPECT_EQ(p->length, 8u);
  for (const char* bad : {"x}", "out:}", "out:2y}", "foo:y}", "out:y", "out:a b}"})
    EXPECT_FALSE(parse_placeholder(bad)) << bad;
}

TEST(FormatExplainValue, Table) {
  struct Case {
    const char* json;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"3", "3"},
      {"-0", "0"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"0.30000000000000004", "0.3"},
      {"1.5e6", "1.5e+06"},
      {"0.000012", "1.2e-05"},
      {"2.0", "2"},
      {"true", "yes"},
      {"false", "no"},
      {"\"text\"", "text"},
      {"[1, 2.5, true]", "[1, 2.5, yes]"},
      {R"({"re": 1, "im": -2})", "1 - 2i"},
      {R"({"re": 0.5, "im": 0})", "0.5 + 0i"},
      {R"({"re": 1, "im": -0.0})", "1 - 0i"},
      {R"({"re": 1, "im": "x"})", std::nullopt},
      {R"({"a": 1, "b": [true]})", "{a: 1, b: [yes]}"},
      {"null", std::nullopt},
      {"[1, null]", std::nullopt},
      {R"({"a": null})", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(format_explain_value(parse(c.json)), c.expected) << c.json;
}

}  // namespace explain_test
}  // namespace vq
