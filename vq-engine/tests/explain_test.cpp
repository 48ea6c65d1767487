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
