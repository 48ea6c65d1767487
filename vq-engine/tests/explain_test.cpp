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
               "L": {"value": 2, "unit": "m"}, "I0": {"value": 0.01, "unit": ""}, "b": {"value": 2.0000000000000000001},
               "beta": {"value": 0.4000001}, "S0": {"value": 0.5}, "gamma": {"value": 0.2}, "half": {"value": 0.5},
               "four": {"value": 4}, "coeffs": {"value": [-4.89, 2, 0.5]}},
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
      // Numbers compare exactly, as their texts say.
      {R"([["{in:b}", ">", 2]])", true},
      {R"([["{in:b}", "==", 2.0]])", false},
      {R"([["{in:b}", ">", "{in:Ta}"]])", false},
      // A product of entries without units: R0 S0 against 1 as beta S0
      // against gamma, 0.4000001 * 0.5 > 0.2.
      {R"([["{in:beta} * {in:S0}", ">", "{in:gamma}"]])", true},
      {R"([["{in:beta}*{in:S0}", "<=", "{in:gamma}"]])", false},
      {R"([["{in:beta} * {in:half}", "==", "{in:gamma}"]])", false},
      {R"([["{in:gamma} * {in:half} * {in:four}", "==", "{in:gamma} * 2"]])", false},
      {R"([["{in:half} * {in:four}", "==", 2]])", true},
      {R"([["{in:gamma} * {in:L}", ">", 0]])", false},
      {R"([["{in:gamma} * {in:x0}", ">", 0]])", false},
      {R"([["{in:gamma} * {out:gone}", ">", 0]])", false},
      {R"([["{in:gamma} * 2", ">", 0]])", false},
      {R"([["{in:gamma} *", "==", "{in:gamma} *"]])", true},
      // An item of a list entry, from 0; past its end, or of no list, it
      // decides nothing.
      {R"([["{in:coeffs}[0]", "<", 0]])", true},
      {R"([["{in:coeffs}[1]", "==", 2]])", true},
      {R"([["{in:coeffs}[2]", ">", "{in:half}"]])", false},
      {R"([["{in:coeffs}[3]", "<", 0]])", false},
      {R"([["{in:coeffs}[3]", "!=", 0]])", false},
      {R"([["{in:T0}[0]", "==", 5]])", false},
      {R"([["{in:coeffs}[]", "<", 0]])", false},
      {R"([["{in:coeffs}[x]", "<", 0]])", false},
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

// An input is echoed with every digit it was typed with; an output keeps 6
// digits unless they would round it onto a number of 4 digits or fewer,
// where a threshold may lie.
TEST(FillExplanation, DigitsThatTellAValueFromAThreshold) {
  const JsonValue answer = parse(R"({
    "inputs": {"c": {"value": 1.999999}, "b": {"value": 2.0000000000000000001}, "x": {"value": 3.141592653589793},
               "big": {"value": 1234567.5}, "e": {"value": 1000.0}, "tiny": {"value": 1.25e-7},
               "v": {"value": [0.1234567, 2]}, "h": {"value": 124.99999, "unit": "kg"}},
    "outputs": {"zeta": {"value": 0.9999995}, "w": {"value": 1.97989898732}, "third": {"value": 0.333333333333},
                "near": {"value": 1.0100004}, "large": {"value": 2548.87000001}, "same": {"value": 2.5},
                "k": {"value": 0.000999999875}, "list": {"value": [0.9999995, 0.5]}, "tie": {"value": 0.1234565},
                "tie_above": {"value": 5.678905}}})");
  struct Case {
    const char* tmpl;
    const char* expected;
  };
  const Case cases[] = {
      {"c = {in:c}", "c = 1.999999"},
      {"b = {in:b}", "b = 2.0000000000000000001"},
      {"x0 = {in:x}", "x0 = 3.141592653589793"},
      {"{in:big}", "1234567.5"},
      {"{in:e}", "1000"},
      {"{in:tiny}", "1.25e-07"},
      {"{in:v}", "[0.1234567, 2]"},
      {"H = {in:h}", "H = 124.99999 kg"},
      {"{val:c}", "1.999999"},
      {"ζ = {out:zeta}", "ζ = 0.9999995"},
      {"ω = {out:w}", "ω = 1.9799"},
      {"{out:third}", "0.333333"},
      {"{out:near}", "1.0100004"},
      {"{out:large}", "2548.87"},
      {"{out:same}", "2.5"},
      {"{out:k}", "0.000999999875"},
      {"{out:list}", "[0.9999995, 0.5]"},
      // Seven digits that end in a 5 are a tie of six, whichever side of it
      // their exact value lies: all seven are written.
      {"{out:tie}", "0.1234565"},
      {"{out:tie_above}", "5.678905"},
  };
  for (const Case& c : cases) EXPECT_EQ(fill_explanation(c.tmpl, answer), c.expected) << c.tmpl;
  // The value alone, as an answer's row shows it, keeps 6 digits.
  EXPECT_EQ(format_explain_value(parse("0.9999995")), "1");
}

// The numbers a template compares are written with the digits that tell
// each from the other, alike where they are equal; a number in words
// ("above 1") is a side too, a list is compared item by item, and a number
// in two pairs takes the most digits either asks.
TEST(FillExplanation, ComparedPairsAreToldApart) {
  const JsonValue answer = parse(R"({
    "inputs": {"t": {"value": 0.142857}, "H": {"value": 0.5250073}, "n": {"value": 3}, "f": {"value": "y^2"},
               "y0": {"value": 1000.000000001}, "K": {"value": 1000}},
    "outputs": {"T": {"value": 0.142857142857}, "Hc": {"value": 0.525007497}, "same": {"value": 0.525007497},
                "zeta": {"value": 1.000000000001}, "m": {"value": [3.0, -1.000000000003, 0.5]},
                "y": {"value": 1000.000000002}, "word": {"value": "stable"}, "gone": {"value": null},
                "exact": {"value": 1.0000000000000000000125}, "v": {"value": 24.49999999999999999997},
                "vt": {"value": 24.5}, "tie": {"value": 992.704318985}, "near": {"value": 992.704318992},
                "above": {"value": 1.00000000015}, "below": {"value": 1.00000000011}}})");
  struct Case {
    const char* tmpl;
    const char* compared;
    const char* expected;
  };
  const Case cases[] = {
      {"at t = {out:T}, after t = {in:t}", R"([["{out:T}", "{in:t}"]])", "at t = 0.1428571, after t = 0.142857"},
      {"at t = {out:T}", "null", "at t = 0.142857"},
      {"H = {in:H} below {out:Hc}", R"([["{out:Hc}", "{in:H}"]])", "H = 0.5250073 below 0.5250075"},
      {"{out:Hc} and {out:same}", R"([["{out:Hc}", "{out:same}"]])", "0.525007497 and 0.525007497"},
      {"ζ = {out:zeta}, above 1", R"([["{out:zeta}", 1]])", "ζ = 1.000000000001, above 1"},
      {"ζ = {out:zeta}", R"([[1, "{out:zeta}"]])", "ζ = 1.000000000001"},
      {"multipliers {out:m}", R"([["{out:m}", 1], ["{out:m}", -1]])", "multipliers [3, -1.000000000003, 0.5]"},
      // y beside K, and beside y0 typed with 13 digits; T beside H, far
      // from it.
      {"{out:y}", R"([["{out:y}", "{in:K}"]])", "1000.000000002"},
      {"{out:y} from {in:y0}", R"([["{out:y}", "{in:K}"], ["{out:y}", "{in:y0}"]])", "1000.000000002 from 1000.000000001"},
      {"{out:T} {in:H}", R"([["{out:T}", "{in:H}"]])", "0.142857 0.5250073"},
      // Pairs of no numbers of this answer are passed over.
      {"{out:T} {out:word}", R"([["{out:word}", "{out:T}"], ["{out:gone}", "{out:T}"], ["{in:f}", 1],
                                  ["{out:missing}", "{out:T}"]])",
       "0.142857 stable"},
      {"{in:n} steps, T = {out:T}", R"([["{in:n}", "{out:T}"]])", "3 steps, T = 0.142857"},
      // An output written with more digits than its double holds is shown
      // by them: 1.0000000000000000000125 reads as the double 1.0.
      {"ζ = {out:exact}, above 1", R"([["{out:exact}", 1]])", "ζ = 1.00000000000000000001, above 1"},
      {"ζ = {out:exact}", "null", "ζ = 1.0000000000000000000125"},
      {"v = {out:v} below v_t = {out:vt}", R"([["{out:v}", "{out:vt}"]])",
       "v = 24.49999999999999999997 below v_t = 24.5"},
      // Eleven digits would round a tie of 992.704318985's twelve, whose
      // exact value may lie either side of it (992.704318985378 rounds up,
      // while the double 992.704318985 lies below the tie): the pair takes
      // twelve.
      {"m g/c = {out:tie}, v = {out:near}", R"([["{out:near}", "{out:tie}"]])",
       "m g/c = 992.704318985, v = 992.704318992"},
      // The same where the double lies above the tie: eleven digits would
      // write 1.00000000015 as 1.0000000002, apart from 1.0000000001.
      {"{out:above} beside {out:below}", R"([["{out:above}", "{out:below}"]])",
       "1.00000000015 beside 1.00000000011"},
  };
  for (const Case& c : cases) EXPECT_EQ(fill_explanation(c.tmpl, answer, parse(c.compared)), c.expected) << c.tmpl;

  struct Fault {
    const char* compared;
    std::optional<std::string> fault;
  };
  const std::string shape = "\"compare\" must be a list of pairs [side, side], a side a placeholder or a number";
  const Fault faults[] = {
      {"null", std::nullopt},
      {R"([["{out:T}", "{in:t}"], ["{out:zeta}", 1]])", std::nullopt},
      {"[]", shape},
      {R"([["{out:T}"]])", shape},
      {R"([["{out:T}", "t"]])", shape},
      {R"([["{out:T}", true]])", shape},
      {R"([["{out:T}", 1e200000]])", "a number of a compared pair must be a decimal"},
  };
  for (const Fault& f : faults) EXPECT_EQ(compared_pairs_fault(parse(f.compared)), f.fault) << f.compared;
}

// A list of one value is that value, and a list of words is written as
// words; other lists keep their brackets.
TEST(FillExplanation, ListsInSentences) {
  const JsonValue answer = parse(R"({"outputs": {
    "one": {"value": [2]}, "pole": {"value": [{"re": -1, "im": 2}]}, "word": {"value": ["semi-stable"]},
    "two": {"value": ["unstable", "stable"]}, "three": {"value": ["stable", "unstable", "stable"]},
    "numbers": {"value": [0, 1]}, "matrix": {"value": [[2]]}, "empty": {"value": []},
    "mixed": {"value": ["a", 1]}}})");
  struct Case {
    const char* tmpl;
    const char* expected;
  };
  const Case cases[] = {
      {"the one pole is {out:one}", "the one pole is 2"},
      {"at {out:pole}", "at -1 + 2i"},
      {"it is {out:word}", "it is semi-stable"},
      {"they are {out:two}", "they are unstable and stable"},
      {"they are {out:three}", "they are stable, unstable and stable"},
      {"they are {out:numbers}", "they are [0, 1]"},
      {"A = {out:matrix}", "A = [[2]]"},
      {"{out:empty}", "[]"},
      {"{out:mixed}", "[a, 1]"},
  };
  for (const Case& c : cases) EXPECT_EQ(fill_explanation(c.tmpl, answer), c.expected) << c.tmpl;
}

// {percent:name} writes a plain number as a percentage; a number with a
// unit, or no number, fails the template, and a percentage is no side of a
// condition.
TEST(FillExplanation, Percentages) {
  const JsonValue answer = parse(R"({
    "inputs": {"share": {"value": 0.25, "unit": ""}},
    "outputs": {"relative": {"value": 0.0458155}, "whole": {"value": 1.0}, "tiny": {"value": 1e-15},
                "length": {"value": 0.5, "unit": "m"}, "word": {"value": "half"}, "tie": {"value": 0.01234565}}
  })");
  struct Case {
    const char* tmpl;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"or {percent:relative} of the exact value", "or 4.58155% of the exact value"},
      {"or {percent:whole} of it", "or 100% of it"},
      {"{percent:tiny}", "1e-13%"},
      // Its digits moved two places; six would round a tie of them.
      {"{percent:tie}", "1.234565%"},
      {"{percent:share} of the input", "25% of the input"},
      {"{percent:length}", std::nullopt},
      {"{percent:word}", std::nullopt},
      {"{percent:nobody}", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(fill_explanation(c.tmpl, answer), c.expected) << c.tmpl;
  EXPECT_FALSE(explanation_case_applies(parse(R"([["{percent:whole}", "==", 100]])"), answer));
  EXPECT_FALSE(explanation_case_applies(parse(R"([["{percent:whole}", "==", 1]])"), answer));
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
