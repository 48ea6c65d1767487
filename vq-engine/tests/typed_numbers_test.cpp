#include "engine/typed_numbers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/json.h"
#include "base/numtext.h"
#include "engine/records.h"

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
  typed.note(0.1, "0.1");
  typed.note(2.0, "2.00");
  EXPECT_TRUE(typed.empty());
  typed.note(2.0, "2.0000000000000000001");
  EXPECT_EQ(text_of(typed.find(2.0)), "20000000000000000001/10000000000000000000");
  // A text whose value rounds elsewhere is not the double's.
  typed.note(3.0, "2.0000000000000000001");
  EXPECT_EQ(text_of(typed.find(3.0)), "none");
  // A quotient as number fields read it.
  typed.note(8.0 / 3.0, "8/3", true);
  EXPECT_EQ(text_of(typed.find(8.0 / 3.0)), "8/3");
  // Two texts of one double and two values leave it to its shortest decimal.
  typed.note(2.0, "1.9999999999999999999");
  EXPECT_EQ(text_of(typed.find(2.0)), "none");
}

// Two numbers typed apart that read as one double: by the double neither is
// known, by their names each is its own; a name is read only for its own
// double.
TEST(TypedNumbers, NumbersTypedApartAreToldByTheirNames) {
  TypedNumbers typed;
  typed.note_input("a1", 0.3, "0.30000000000000001");
  typed.note_input("a2", 0.3, "0.3");
  typed.note_input("b", 0.7);
  typed.note_input("c", 2.0, "2.0000000000000000001");
  typed.note_input("q", 8.0 / 3.0, "8/3", true);
  EXPECT_EQ(text_of(typed.find(0.3)), "none");
  EXPECT_EQ(text_of(typed.find_input("a1", 0.3)), "30000000000000001/100000000000000000");
  EXPECT_EQ(text_of(typed.find_input("a2", 0.3)), "3/10");
  EXPECT_EQ(text_of(typed.find_input("b", 0.7)), "7/10");
  EXPECT_EQ(text_of(typed.find_input("a1", 0.7)), "none");
  EXPECT_EQ(text_of(typed.find_input("d", 0.3)), "none");
  // A double given once keeps its text by the double too.
  EXPECT_EQ(text_of(typed.find(2.0)), "20000000000000000001/10000000000000000000");
  EXPECT_EQ(text_of(typed.find_input("c", 2.0)), "20000000000000000001/10000000000000000000");
  EXPECT_EQ(text_of(typed.find_input("q", 8.0 / 3.0)), "8/3");
  {
    const TypedNumbersScope scope(typed);
    EXPECT_EQ(text_of(typed_input_reading("a2", 0.3)), "3/10");
    EXPECT_EQ(text_of(typed_reading(0.3)), "none");
  }
  EXPECT_EQ(text_of(typed_input_reading("a2", 0.3)), "none");
}

TEST(TypedNumbers, ItemsOfListsAndMatrices) {
  TypedNumbers typed;
  typed.note_items(InputValue(std::in_place_index<0>, "[[0.30000000000000001, 1], [2; 0.1]]"));
  typed.note_items(InputValue(std::in_place_index<3>, json("[1, [0.70000000000000001, \"0.90000000000000001\"]]")));
  EXPECT_EQ(text_of(typed.find(0.3)), "30000000000000001/100000000000000000");
  EXPECT_EQ(text_of(typed.find(0.7)), "70000000000000001/100000000000000000");
  EXPECT_EQ(text_of(typed.find(0.9)), "90000000000000001/100000000000000000");
  EXPECT_EQ(text_of(typed.find(0.1)), "none");
}

TEST(TypedNumbers, ReadingHoldsWithinItsScope) {
  TypedNumbers outer, inner;
  outer.note(2.0, "2.0000000000000000001");
  EXPECT_EQ(text_of(typed_reading(2.0)), "none");
  {
    const TypedNumbersScope scope(outer);
    EXPECT_EQ(text_of(typed_reading(2.0)), "20000000000000000001/10000000000000000000");
    {
      // A solve inside another (a figure's run) reads its own numbers.
      const TypedNumbersScope nested(inner);
      EXPECT_EQ(text_of(typed_reading(2.0)), "none");
    }
    EXPECT_EQ(text_of(typed_reading(2.0)), "20000000000000000001/10000000000000000000");
  }
  EXPECT_EQ(text_of(typed_reading(2.0)), "none");
}

}  // namespace typed_numbers_test
}  // namespace vq
