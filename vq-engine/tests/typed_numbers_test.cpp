#include "engine/typed_numbers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/json.h"
#include "base/numtext.h"
#include "engine/records.h"
#include "py/arith.h"
#include "py/jsonval.h"

namespace vq {
namespace typed_numbers_test {

std::string text_of(const std::optional<Rational>& q) { return q ? q->to_string() : "none"; }

JsonValue json(std::string_view s) {
  JsonParseResult r = json_parse(s);
  EXPECT_TRUE(r.ok()) << s;
  return r.value;
}

TEST(TypedTextValue, ReadsWhatWasTyped) {
  struct Case {
    const char* text;
    bool quotient;
    const char* value;
  };
  const Case cases[] = {
      {"0.1", false, "1/10"},
      {" 2.5e-3 ", false, "1/400"},
      {"\xE2\x88\x92" "0.25", false, "-1/4"},
      {"+1_000.5", false, "2001/2"},
      {"2.0000000000000000001", false, "20000000000000000001/10000000000000000000"},
      {"8/3", true, "8/3"},
      {"0.5 / 0.25", true, "2"},
      {"8/3", false, "none"},
      {"1/0", true, "none"},
      {"1__0", false, "none"},
      {"_1", false, "none"},
      {"0x10", false, "none"},
      {"inf", false, "none"},
      {"1e", false, "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(typed_text_value(c.text, c.quotient)), c.value) << c.text;
}

TEST(TypedTextValue, JsonNumbersBeyondTheirDouble) {
  struct Case {
    const char* text;
    bool beyond;
  };
  const Case cases[] = {
      {"0.1", false},
      {"2.5e-3", false},
      {"0.1000000000000000", false},  // 16 digits, the value of 0.1
      {"2.0000000000000000001", true},
      {"0.30000000000000001", true},   // the double of 0.3, typed otherwise
      {"12345678901234567890", true},  // past the 64-bit integers
      {"1e400", false},
      {"1.2345678901234567e-320", true},  // a subnormal keeps few digits
  };
  for (const Case& c : cases) {
    const std::optional<double> x = parse_decimal_double(c.text);
    EXPECT_EQ(x && json_number_beyond_double(c.text, *x), c.beyond) << c.text;
  }
  // Such a number reaches the solve with its text; any other as a double.
  EXPECT_EQ(input_tag(input_value_from_json(json("2.0000000000000000001"))), InputTag::Json);
  EXPECT_EQ(input_tag(input_value_from_json(json("0.1"))), InputTag::Float);
}

TEST(TypedNumbers, KeepsOnlyTextsThatSayMore) {
  TypedNumbers typed;
  typed.note("a", 0, 0.1, "0.1");
  typed.note("b", 0, 2.0, "2.00");
  EXPECT_TRUE(typed.empty());
  typed.note("c", 0, 2.0, "2.0000000000000000001");
  EXPECT_EQ(text_of(typed.find("c", 0, 2.0)), "20000000000000000001/10000000000000000000");
  // Kept for its place and its double only.
  EXPECT_EQ(text_of(typed.find("b", 0, 2.0)), "none");
  EXPECT_EQ(text_of(typed.find("c", 1, 2.0)), "none");
  EXPECT_EQ(text_of(typed.find("c", 0, 3.0)), "none");
  // A text whose value rounds elsewhere is not the double's.
  typed.note("d", 0, 3.0, "2.0000000000000000001");
  EXPECT_EQ(text_of(typed.find("d", 0, 3.0)), "none");
  // A quotient as number fields read it.
  typed.note("q", 0, 8.0 / 3.0, "8/3", true);
  EXPECT_EQ(text_of(typed.find("q", 0, 8.0 / 3.0)), "8/3");
}

// The float handed to a procedure for an input carries its place, and reads
// as what was typed for that input whatever another input of the same
// double was typed as; a copy keeps it, a value computed from it has none.
TEST(TypedNumbers, GivenValuesReadAsTypedForTheirPlace) {
  TypedNumbers typed;
  typed.note("a1", 0, 0.3, "0.30000000000000001");
  typed.note("a2", 0, 0.3, "0.3");
  typed.note("c", 0, 1.0, "1.00000000000000000001");
  typed.note("A", 3, 0.3, "0.30000000000000001");
  const PyValue outside = given_input_value("a1", CoercedInput(0.3));
  EXPECT_EQ(text_of(typed_reading(outside)), "none");
  const TypedNumbersScope scope(typed);
  const PyValue a1 = given_input_value("a1", CoercedInput(0.3));
  const PyValue a2 = given_input_value("a2", CoercedInput(0.3));
  const PyValue a = given_input_value("a", CoercedInput(1.0));
  const PyValue c = given_input_value("c", CoercedInput(1.0));
  EXPECT_EQ(text_of(typed_reading(a1)), "30000000000000001/100000000000000000");
  EXPECT_EQ(text_of(typed_reading(a2)), "none");
  EXPECT_EQ(text_of(typed_reading(a)), "none");
  EXPECT_EQ(text_of(typed_reading(c)), "100000000000000000001/100000000000000000000");
  const PyValue copy = c;
  EXPECT_EQ(text_of(typed_reading(copy)), "100000000000000000001/100000000000000000000");
  EXPECT_EQ(text_of(typed_reading(make_float(1.0))), "none");
  EXPECT_EQ(text_of(typed_reading(outside)), "none");
  // A matrix's items by their positions, row by row: [[0.3, 0], [1, 0.30000000000000001]].
  const PyValue A = given_input_value("A", CoercedInput(std::vector<std::vector<double>>{{0.3, 0.0}, {1.0, 0.3}}));
  const std::vector<PyValue> rows = A.list().items;
  EXPECT_EQ(text_of(typed_reading(rows[0].list().items[0])), "none");
  EXPECT_EQ(text_of(typed_reading(rows[1].list().items[1])), "30000000000000001/100000000000000000");
  {
    // A solve inside another (a figure's run) reads its own numbers.
    const TypedNumbers inner;
    const TypedNumbersScope nested(inner);
    EXPECT_EQ(text_of(typed_reading(c)), "none");
  }
  EXPECT_EQ(text_of(typed_reading(c)), "100000000000000000001/100000000000000000000");
}

// An output that carries the digits of its value: the answer's JSON writes
// them where they say more than its double, within the solve that kept
// them; anywhere else, and for digits that are its double's own or read as
// another double, the float is plain.
TEST(TypedNumbers, OutputsCarryTheDigitsOfTheirValue) {
  const auto written = [](const PyValue& v) { return json_write(value_to_json(v)).text; };
  const PyValue outside = float_with_digits(1.0, "1.0000000000000000000125");
  EXPECT_EQ(written(outside), "1.0");
  TypedNumbers typed;
  typed.note("c", 0, 8.0, "8.0000000000000000001");
  const TypedNumbersScope scope(typed);
  const PyValue zeta = float_with_digits(1.0, "1.0000000000000000000125");
  EXPECT_EQ(written(zeta), "1.0000000000000000000125");
  EXPECT_EQ(carried_digits(zeta), "1.0000000000000000000125");
  EXPECT_EQ(written(make_list({zeta, make_float(2.5)})), "[1.0000000000000000000125,2.5]");
  // The digits of 0.9999999999999995, which the double 0.9999999999999994 holds only to 15.
  EXPECT_EQ(written(float_with_digits(0.9999999999999995, "0.9999999999999995")), "0.9999999999999995");
  EXPECT_EQ(written(float_with_digits(19.999999999994, "19.999999999994")), "19.999999999994");
  EXPECT_EQ(written(float_with_digits(1.0, "1.5")), "1.0");
  EXPECT_EQ(written(float_with_digits(1.0, "one")), "1.0");
  // Arithmetic makes a plain float; a typed input is no output's digits.
  EXPECT_EQ(written(*py_add(zeta, make_float(0.0))), "1.0");
  EXPECT_EQ(carried_digits(given_input_value("c", CoercedInput(8.0))), std::nullopt);
  EXPECT_EQ(text_of(typed_reading(zeta)), "none");
  {
    const TypedNumbers inner;
    const TypedNumbersScope nested(inner);
    EXPECT_EQ(written(zeta), "1.0");
  }
  EXPECT_EQ(written(zeta), "1.0000000000000000000125");
}

}  // namespace typed_numbers_test
}  // namespace vq
