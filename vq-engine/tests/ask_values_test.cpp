// Values read from question text: agreement of numbers, units after numbers,
// bracketed lists, agreement with stated values, and their JSON form.
#include "ask/values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vq {
namespace ask_values_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string written(const std::optional<JsonValue>& v) {
  if (!v) return "none";
  JsonWriteResult w = json_write(*v);
  return w.ok() ? w.text : w.error;
}

JsonValue parse(const char* text) {
  JsonParseResult p = json_parse(text);
  EXPECT_TRUE(p.ok()) << text;
  return p.value;
}

TEST(AskValues, Close) {
  struct Case {
    double a, b;
    bool agree;
  };
  const Case cases[] = {
      {0.0, 0.0, true},       {5e-324, 0.0, true},  {1.0, 1.0 + 1e-10, true}, {1.0, 1.0 + 1e-8, false},
      {1e20, 1e20 + 1e10, true}, {kNaN, kNaN, false}, {kInf, kInf, false},      {-2.0, 2.0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(close(c.a, c.b), c.agree) << c.a << " " << c.b;
}

TEST(AskValues, UnitAfterNumber) {
  struct Case {
    const char* text;
    size_t position;
    const char* unit;  // nullptr: none
    size_t tokens;
  };
  const Case cases[] = {
      {"g = 9.8 m/s^2 here", 2, "m/s^2", 5},
      {"5 kg m", 0, "kg", 1},
      {"5 kg /s", 0, "kg", 1},
      {"5 km/", 0, "km", 1},
      {"5 / s", 0, nullptr, 0},
      {"3 %", 0, "%", 1},
      {"3 m^2", 0, "m^2", 3},
      {"3 2 m", 0, nullptr, 0},
      {"3 apples", 0, nullptr, 0},
      {"3", 0, nullptr, 0},
      // A word that names the next given is no unit, whatever it spells.
      {"v0 = 0 t = 2", 2, nullptr, 0},
      {"F=2 s=-1", 2, nullptr, 0},
      {"r=0.1 K=500 t=30", 2, nullptr, 0},
      {"r=0.1 K=500 t=30", 5, nullptr, 0},
      {"L=1 h=2 n=1", 2, nullptr, 0},
      {"r = 0.1 K: 500", 2, nullptr, 0},
      {"N0 = 5 T is 3", 2, nullptr, 0},
      {"x = 5 km/h=3", 2, "km", 1},
      {"t = 2 s is the time", 2, "s", 1},
      {"t = 2 s, x = 3", 2, "s", 1},
      {"t = 2 s. Find x", 2, "s", 1},
      // A colon with no value after it ends a clause: the unit before it stays.
      {"x = 0.2 m: find E", 2, "m", 1},
      {"x = 0.2 m: k = 40", 2, "m", 1},
      {"x=0.2m: k=40", 2, "m", 1},
      {"m = 2 kg: h = 5", 2, "kg", 1},
      {"v = 3 m/s: t = 2", 2, "m/s", 3},
      {"t = 2 s:", 2, "s", 1},
      {"r = 0.1 K: -500", 2, nullptr, 0},
      {"r = 0.1 K: [1, 2]", 2, nullptr, 0},
      {"x = 2 m=", 2, nullptr, 0},
  };
  for (const Case& c : cases) {
    std::optional<UnitReading> u = read_unit_after(tokenize_question(c.text), c.position);
    if (c.unit == nullptr) {
      EXPECT_FALSE(u.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(u.has_value()) << c.text;
    EXPECT_EQ(u->text, c.unit) << c.text;
    EXPECT_EQ(u->tokens, c.tokens) << c.text;
  }
  std::optional<UnitReading> km = read_unit_after(tokenize_question("2 km"), 0);
  ASSERT_TRUE(km.has_value());
  EXPECT_EQ(km->unit.scale, 1000.0);
}

TEST(AskValues, ReadListLiteral) {
  std::string many = "[";
  for (int i = 0; i < 2001; ++i) many += (i ? ",1" : "1");
  many += "]";
  const std::pair<std::string, const char*> cases[] = {
      {"[1, 2, 3]", "[1,2,3]"},
      {" (1, 2.5) ", "[1,2.5]"},
      {"[1, 2,]", "[1.0,2.0]"},
      {"[.5, 1.]", "[0.5,1.0]"},
      {"[]", "[]"},
      {"[[1, 0], [0, 1]]", "[[1,0],[0,1]]"},
      {"[[[1]]]", "[[[1]]]"},
      {"[[[[1]]]]", "none"},
      {"[1, \"a\"]", "none"},
      {"[1, true]", "none"},
      {"{\"a\": 1}", "none"},
      {"3", "none"},
      {"[1, 2", "none"},
      {"[1e999]", "[1e999]"},
      {"[1e999,]", "none"},
      {"[1 2]", "none"},
      {many, "none"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(written(read_list_literal(text)), expected) << text;
}

TEST(AskValues, ListsAgreeAndDepth) {
  EXPECT_TRUE(lists_agree(parse("[1, [2, 3]]"), parse("[1.0, [2, 3.0000000000001]]")));
  EXPECT_FALSE(lists_agree(parse("[1, 2]"), parse("[1, 2, 3]")));
  EXPECT_FALSE(lists_agree(parse("[1]"), parse("[[1]]")));
  EXPECT_FALSE(lists_agree(parse("[1e999]"), parse("[1e999]")));
  EXPECT_EQ(list_depth(parse("3")), 0u);
  EXPECT_EQ(list_depth(parse("[]")), 1u);
  EXPECT_EQ(list_depth(parse("[[1, 2], [3, 4]]")), 2u);
  EXPECT_EQ(list_depth(parse("[[]]")), 2u);
  EXPECT_EQ(list_depth(parse("[[[1]]]")), 3u);
}

TEST(AskValues, JsonValuesAgree) {
  struct Case {
    const char* read;
    const char* stated;
    bool relation;
    bool agree;
  };
  const Case cases[] = {
      {"2", "2.0", false, true},
      {"2.0000001", "2", false, true},
      {"2.00001", "2", false, false},
      {"2", "\"2\"", false, false},
      {"\"y*(1 - y)\"", "\"y*(1 - y)\"", false, true},
      {"\"y*(1-y)\"", "\"y * ( 1 - y )\"", false, true},
      {"\"y*(1 - z)\"", "\"y*(1 - y)\"", false, false},
      {"\"0.1 m\"", "\"0.10 m\"", false, true},
      {"[0, 50, 100]", "\"[0, 50, 100]\"", false, true},
      {"\"0, 50, 100\"", "[0, 50, 100]", false, true},
      {"[0, 50]", "\"[0, 50, 100]\"", false, false},
      {"[1, 2]", "[1.0000000001, 2]", false, true},
      {"\"rk4\"", "\"rk4\"", false, true},
      {"\"RK4\"", "\"rk4\"", false, false},
      {"true", "true", false, true},
      {"null", "false", false, false},
      {"{\"si\": 2}", "{\"si\": 2.0000001, \"unit\": \"m\"}", true, true},
      {"{\"si\": 2}", "{\"si\": 3}", true, false},
      {"2", "2", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(json_values_agree(parse(c.read), parse(c.stated), c.relation), c.agree) << c.read << " vs " << c.stated;
}

TEST(AskValues, InputValueToJson) {
  EXPECT_EQ(written(input_value_to_json(InputValue(int64_t{-12}))), "-12");
  EXPECT_EQ(written(input_value_to_json(InputValue(0.0))), "0.0");
  EXPECT_EQ(written(input_value_to_json(InputValue(2.5))), "2.5");
  EXPECT_EQ(written(input_value_to_json(InputValue(kNaN))), "null");
  EXPECT_EQ(written(input_value_to_json(InputValue(std::string("20 cm")))), "\"20 cm\"");
  EXPECT_EQ(written(input_value_to_json(InputValue(parse("[1,2]")))), "[1,2]");
}

// A stated number reaches the capability as the number typed: its double
// where that double's shortest decimal is the number, and the number kept
// whole where it says more (a JSON number of its digits, or the quotient's
// text), so that the engine's double and the exact sign tests agree with it.
TEST(AskValues, StatedNumbersKeepWhatTheirDoublesCannot) {
  struct Case {
    const char* text;
    double x;
    const char* json;
    InputTag tag;
  };
  const Case cases[] = {
      {"0.5", 0.5, "0.5", InputTag::Float},
      {"0.999", 0.999, "0.999", InputTag::Float},
      {"2.0000000000000000001", 2.0, "2.0000000000000000001", InputTag::Json},
      {"1.9999999999999999999", 2.0, "1.9999999999999999999", InputTag::Json},
      // Written in the JSON number grammar: no "+", a 0 before the point.
      {"+.30000000000000001", 0.3, "0.30000000000000001", InputTag::Json},
      {"-007.30000000000000001", -7.3, "-7.30000000000000001", InputTag::Json},
      {"1/8", 0.125, "0.125", InputTag::Float},
      {"8/3", 8.0 / 3.0, "\"8/3\"", InputTag::Text},
      {"-3/-4", 0.75, "0.75", InputTag::Float},
      {"0.1/0.3", 1.0 / 3.0, "\"0.1/0.3\"", InputTag::Text},
      // What reads as 0 stays 0, as every check of the doubles takes it.
      {"1e-400", 0.0, "0.0", InputTag::Float},
      {"1e999", kInf, "null", InputTag::Float},
  };
  for (const Case& c : cases) {
    const InputValue v = stated_number(c.text, c.x);
    EXPECT_EQ(input_tag(v), c.tag) << c.text;
    EXPECT_EQ(written(input_value_to_json(v)), c.json) << c.text;
  }
}

// A percent is the number it names, its hundredth's double: 99.9 % is the
// double of 0.999, never 99.9 / 100 in doubles (0.9990000000000001), and a
// hundredth that says more than its double keeps its digits.
TEST(AskValues, PercentsAreTheirHundredths) {
  struct Case {
    const char* text;
    const char* hundredth;  // "none": no decimal
    const char* json;
  };
  const Case cases[] = {
      {"99.9", "0.999", "0.999"},
      {"0.1", "0.001", "0.001"},
      {"5", "0.05", "0.05"},
      {"12.5", "0.125", "0.125"},
      {"100", "1.00", "1.0"},
      {"-150", "-1.50", "-1.5"},
      {".5", "0.005", "0.005"},
      {"007", "0.07", "0.07"},
      {"1e-3", "1e-5", "0.00001"},
      {"2.5E+4", "2.5e2", "250.0"},
      {"99.9000000000000000001", "0.999000000000000000001", "0.999000000000000000001"},
      {"99.8999999999999999999", "0.998999999999999999999", "0.998999999999999999999"},
      {"x", "none", "null"},
      {"1e", "none", "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hundredths_text(c.text).value_or("none"), c.hundredth) << c.text;
    EXPECT_EQ(written(input_value_to_json(stated_percent(c.text))), c.json) << c.text;
  }
  EXPECT_EQ(input_value_to_json(stated_percent("99.9")), input_value_to_json(InputValue(0.999)));
  EXPECT_NE(0.999, 99.9 / 100);
}

}  // namespace ask_values_test
}  // namespace vq
