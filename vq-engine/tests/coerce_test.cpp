/*
 * Checks how a value given for an input becomes a typed one, or the exact error text the user
 * reads. For coerce_input, a table row pairs an InputSpec with an InputValue; run_cases passes
 * both on, describe flattens the result into one line, and that line is compared with the expected
 * string. The helpers that split list text, write a given value back in Python's manner and parse
 * 64-bit integers are tested directly. The tests share no state, so they can run in any order.
 */
#include "engine/coerce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/json.h"
#include "engine/pack.h"
#include "py/text.h"

namespace vq {
namespace coerce_test {

// The variant alternative is picked by position, not by type: 0 is text, 1 a whole number, 2 a
// double, 3 a parsed JSON value. Another order of alternatives in InputValue would break these
// four helpers.
InputValue text(std::string s) { return InputValue(std::in_place_index<0>, std::move(s)); }
InputValue whole(int64_t n) { return InputValue(std::in_place_index<1>, n); }
InputValue real(double x) { return InputValue(std::in_place_index<2>, x); }
InputValue json(std::string_view s) {
  JsonParseResult r = json_parse(s);
  // Not fatal: a text that fails to parse marks the test as failed, and the row still runs with
  // whatever r.value holds.
  EXPECT_TRUE(r.ok()) << s;
  return InputValue(std::in_place_index<3>, r.value);
}

std::string join_numbers(const std::vector<double>& xs) {
  std::string out = "[";
  for (size_t i = 0; i < xs.size(); ++i) out += (i ? ", " : "") + float_repr(xs[i]);
  return out + "]";
}

// A coercion result as one line, so a table can state what the user gets.
std::string describe(const CoerceResult& r) {
  // A failed result may carry no message. It gets a wording of its own, so that a row can tell it
  // from an error whose text is empty.
  if (!r.ok()) return r.error().message ? "error " + *r.error().message : "error without message";
  const CoercedInput& c = r.value();
  switch (coerced_tag(c)) {
    case CoercedTag::Number:
      return "number " + float_repr(std::get<double>(c));
    case CoercedTag::Integer:
      return "integer " + std::to_string(std::get<int64_t>(c));
    case CoercedTag::Text:
      return "text " + str_repr(std::get<std::string>(c));
    case CoercedTag::Boolean:
      return std::get<bool>(c) ? "boolean true" : "boolean false";
    case CoercedTag::Vector:
      return "vector " + join_numbers(std::get<std::vector<double>>(c));
    case CoercedTag::Matrix: {
      std::string out = "matrix";
      for (const auto& row : std::get<std::vector<std::vector<double>>>(c)) out += " " + join_numbers(row);
      return out;
    }
    case CoercedTag::Edges: {
      std::string out = "edges";
      // The weight is tested for presence, not for being nonzero: an edge of weight 0 would read
      // A-B:0.0, one without a weight A-B.
      for (const Edge& e : std::get<std::vector<Edge>>(c))
        out += " " + e.u + "-" + e.v + (e.weight ? ":" + float_repr(*e.weight) : "");
      return out;
    }
  }
  // No expected string is a lone question mark, so a tag that matches none of the cases fails its
  // row.
  return "?";
}

InputSpec spec_of(std::string symbol, std::string type) {
  InputSpec s;
  s.symbol = std::move(symbol);
  s.kind = "number";
  s.type = std::move(type);
  return s;
}

// The order matters, since the error message lists the choices as they stand here.
InputSpec method_spec() {
  InputSpec s = spec_of("method", "choice");
  s.choices = {"euler", "heun", "midpoint", "rk4", "backward euler", "trapezoidal"};
  return s;
}
// Both ends are allowed values: 1 passes, while 0 and 1001 are refused.
InputSpec steps_spec() {
  InputSpec s = spec_of("n", "integer");
  s.min = InputBound{1, "1"};
  s.max = InputBound{1000, "1000"};
  return s;
}
InputSpec vector_spec() {
  InputSpec s = spec_of("u", "vector");
  s.min_length = 3;
  s.max_length = 5;
  return s;
}
InputSpec text_spec() {
  InputSpec s = spec_of("f", "text");
  s.max_length = 4;
  return s;
}

struct Case {
  InputSpec spec;
  InputValue value;
  std::string expected;
  const char* label;
};

// EXPECT_EQ lets the table run on after a failing row, so one run shows them all, each under its
// label.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(describe(coerce_input(c.spec, c.value)), c.expected) << c.label;
}

// A choice is matched after trimming and in any case, but as a whole word, so rk is refused. For a
// boolean the type of the number counts: the integer 1 is true, while the float 1.0 and the
// integer 2 are errors.
TEST(CoerceInput, ChoiceAndBoolean) {
  InputSpec flag = spec_of("b", "boolean");
  run_cases({
      {method_spec(), text("rk5"), "error method: one of euler, heun, midpoint, rk4, backward euler, trapezoidal; got 'rk5'",
       "unknown choice"},
      {method_spec(), text(" RK4 "), "text 'rk4'", "trimmed, any case"},
      {method_spec(), text("Backward Euler"), "text 'backward euler'", "choice as the document writes it"},
      {method_spec(), text("rk"), "error method: one of euler, heun, midpoint, rk4, backward euler, trapezoidal; got 'rk'",
       "no abbreviations"},
      {method_spec(), whole(4), "error method: one of euler, heun, midpoint, rk4, backward euler, trapezoidal; got 4",
       "a number is not a choice"},
      {flag, text(" YES "), "boolean true", "yes"},
      {flag, text("False"), "boolean false", "false"},
      {flag, whole(1), "boolean true", "integer 1"},
      {flag, json("false"), "boolean false", "JSON false"},
      {flag, whole(2), "error b: expected true or false, got 2", "integer 2"},
      {flag, real(1.0), "error b: expected true or false, got 1.0", "float 1.0"},
      {flag, json("null"), "error b: expected true or false, got None", "null"},
  });
}

// Text may carry spaces, digit groups, a sign or an exponent as long as the value is whole: 1e3
// gives 1000, 2.5 is refused. A double is taken up to 2**53 inclusive; above it neighbouring whole
// numbers share one double, so the digits meant cannot be known, and 1e20 is refused although it
// is whole. JSON true is not read as 1.
TEST(CoerceInput, Integer) {
  InputSpec n = steps_spec();
  InputSpec free = spec_of("k", "integer");
  run_cases({
      {n, whole(0), "error n: must be at least 1, got 0", "below min"},
      {n, whole(1), "integer 1", "at min"},
      {n, whole(1001), "error n: must be at most 1000, got 1001", "above max"},
      {n, text("2.5"), "error n: expected a whole number written exactly, got '2.5'", "fraction text"},
      {n, text("1e3"), "integer 1000", "exponent text"},
      {n, text(" 1,000 "), "integer 1000", "grouped digits"},
      {n, text("+5"), "integer 5", "plus sign"},
      {free, text("\u22125"), "integer -5", "minus sign U+2212"},
      {free, text("99999999999999999999"), "error k: expected a whole number written exactly, got '99999999999999999999'",
       "overflowing text"},
      {free, real(1e20), "error k: expected a whole number written exactly, got 1e+20", "float above 2**53"},
      {free, real(9007199254740992.0), "integer 9007199254740992", "2**53 itself"},
      {free, real(3.0), "integer 3", "whole float"},
      {free, json("true"), "error k: expected a whole number, got True", "JSON true"},
      {free, json("12345678901234567890123"), "error k: expected a whole number written exactly, got 1.2345678901234568e+22",
       "JSON number beyond 64 bits"},
      {free, text("abc"), "error k: 'abc' is not a number", "word"},
      {free, text("inf"), "error k: 'inf' is not a finite number", "infinity"},
  });
}

// A whole number outside its bounds is written by its digits in the message,
// however many: six significant digits would turn 1000001 into 1e+06, a value
// that reads as inside the bound it broke.
TEST(CoerceInput, IntegerBoundsQuoteEveryDigit) {
  InputSpec big = spec_of("n", "integer");
  big.min = InputBound{-1000000, "-1000000"};
  big.max = InputBound{1000000, "1000000"};
  // The digits come from the parsed value and not from the typed text, so 1,000,001 is quoted as
  // 1000001. The largest int64_t ends in 807, which no double can hold: a detour through double
  // would end in 808.
  run_cases({
      {big, whole(1000001), "error n: must be at most 1000000, got 1000001", "just above"},
      {big, text("1,000,001"), "error n: must be at most 1000000, got 1000001", "grouped digits"},
      {big, real(1234567.0), "error n: must be at most 1000000, got 1234567", "whole float"},
      {big, json("99999999999"), "error n: must be at most 1000000, got 99999999999", "JSON number"},
      {big, whole(-1000001), "error n: must be at least -1000000, got -1000001", "just below"},
      {big, whole(std::numeric_limits<int64_t>::max()),
       "error n: must be at most 1000000, got 9223372036854775807", "largest 64-bit value"},
      {big, whole(1000000), "integer 1000000", "the bound itself"},
  });
}

// A comma in a vector separates entries, so 1,5 is two of them, whereas the integer type reads
// 1,000 as one number. A matrix takes its rows from brackets or semicolons and needs at least one
// entry and rows of equal length. In JSON a text row is read character by character, so "12" is
// the row 1, 2.
TEST(CoerceInput, TextVectorMatrix) {
  InputSpec m = spec_of("A", "matrix");
  InputSpec v = vector_spec();
  InputSpec open = spec_of("w", "vector");
  run_cases({
      {text_spec(), text(" ab "), "text ' ab '", "spaces kept, length 4 allowed"},
      {text_spec(), text("\u00e9\u00e9\u00e9\u00e9"), "text '\u00e9\u00e9\u00e9\u00e9'", "characters, not bytes"},
      {text_spec(), text("abcde"), "error f: allows at most 4 entries, got 5", "too long"},
      {text_spec(), whole(3), "error f: expected text, got 3", "a number"},
      {text_spec(), json("[1, 2]"), "error f: expected text, got [1, 2]", "a list"},
      {v, text("1, 2"), "error u: needs at least 3 entries, got 2", "too short"},
      {v, text("1, 2, 3"), "vector [1.0, 2.0, 3.0]", "commas"},
      {v, text("[1 2 3]"), "vector [1.0, 2.0, 3.0]", "brackets and spaces"},
      {v, text("1;2;3"), "vector [1.0, 2.0, 3.0]", "semicolons"},
      {v, text("1,2,3,4,5,6"), "error u: allows at most 5 entries, got 6", "too long"},
      {v, json("[1, 2.5, \"3\"]"), "vector [1.0, 2.5, 3.0]", "JSON list"},
      {v, text("[1, x, 3]"), "error u: 'x' is not a number", "bad item"},
      {v, json("[1, true, 3]"), "error u: expected a number, got True", "boolean item"},
      {v, json("[1, null, 3]"), "error u: None is not a number", "null item"},
      {v, whole(3), "error without message", "not a list"},
      {open, text("1,,2"), "vector [1.0, 2.0]", "empty pieces dropped"},
      {open, text(""), "vector []", "empty text without a minimum"},
      {open, text("1_000, \u22122, 1,5"), "vector [1000.0, -2.0, 1.0, 5.0]", "underscores and minus sign"},
      {open, text("1__000"), "error w: '1__000' is not a number", "double underscore"},
      {open, text("1e400"), "error w: '1e400' is not a finite number", "overflow"},
      {m, text("[[0, 1], [-2, -3]]"), "matrix [0.0, 1.0] [-2.0, -3.0]", "bracket rows"},
      {m, text("[[0 1] [-2 -3]]"), "matrix [0.0, 1.0] [-2.0, -3.0]", "bracket rows with spaces"},
      {m, text("0 1; -2 -3"), "matrix [0.0, 1.0] [-2.0, -3.0]", "semicolon rows"},
      {m, json("[[0, 1], [-2, -3]]"), "matrix [0.0, 1.0] [-2.0, -3.0]", "JSON rows"},
      {m, json("[\"12\", \"34\"]"), "matrix [1.0, 2.0] [3.0, 4.0]", "text rows are characters"},
      {m, text("1 2; 3"), "error A: expected a rectangular matrix (rows of equal length)", "ragged"},
      {m, text(""), "error A: expected a rectangular matrix (rows of equal length)", "empty"},
      {m, text("[[]]"), "error A: expected a rectangular matrix (rows of equal length)", "empty row"},
      {m, json("[[1, 2], 3]"), "error without message", "row that is no list"},
  });
}

// The entries of a typed vector, as the window shows them and the reader
// reads them.
TEST(ListTextItems, PiecesOfAVectorText) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  };
  // Only square brackets around the whole text are removed; round ones stay in the pieces. The
  // pieces are not checked for being numbers, so x is kept here and it is coerce_input that
  // refuses it.
  const Case cases[] = {
      {"1, 0", {"1", "0"}},   {"[1, 0]", {"1", "0"}},        {"1 0", {"1", "0"}},  {" [1;-2.5 , x] ", {"1", "-2.5", "x"}},
      {"1,,2", {"1", "2"}},   {"[]", {}},                    {"", {}},             {"(1, 0)", {"(1", "0)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(list_text_items(c.text), c.items) << c.text;
}

// Weights must be given for all edges or for none. In the JSON list the text "AB" stands for an
// edge from A to B without a weight, so the 2 of the next row makes the list mixed. min_length
// counts edges: one is fewer than three.
TEST(CoerceInput, Edges) {
  InputSpec e = spec_of("E", "edges");
  InputSpec few = spec_of("E", "edges");
  few.min_length = 3;
  run_cases({
      {e, text("A-B 4, B-C 2"), "edges A-B:4.0 B-C:2.0", "weighted dash form"},
      {e, text("A B; B C"), "edges A-B B-C", "space form"},
      {e, text("A\u2013B"), "edges A-B", "en dash"},
      {e, text("A-B, , B-C"), "edges A-B B-C", "blank piece skipped"},
      {e, text("A-B \u22121.5"), "edges A-B:-1.5", "minus sign weight"},
      {e, text("A-B 4, B-C"), "error E: give a weight for every edge or for none", "mixed weights"},
      {e, text("A"), "error E: cannot read the edge 'A'; write 'A-B 4' or 'A B 4'", "one node"},
      {e, text("A B C"), "error E: cannot read the edge 'A B C'; write 'A-B 4' or 'A B 4'", "three names"},
      {e, json("[\"AB\", [\"B\", \"C\", 2]]"), "error E: give a weight for every edge or for none", "JSON rows"},
      {e, json("[[\"A\", \"B\", 1, 2]]"), "error E: each edge is (u, v) or (u, v, weight); got ['A', 'B', 1, 2]",
       "row of four"},
      {e, json("[[\"\", \"B\"]]"), "error E: an edge needs two node names; got ['', 'B']", "empty name"},
      {e, json("[[\"A\", \"B\", \"x\"]]"), "error E: 'x' is not a number", "bad weight"},
      {few, text("A-B"), "error E: needs at least 3 entries, got 1", "too few edges"},
      {e, whole(1), "error without message", "not a list"},
  });
}

// The word number serves as a kind in these specs but is no type, so it is refused just as the
// empty word is.
TEST(CoerceInput, UnknownTypeWord) {
  EXPECT_EQ(describe(coerce_input(spec_of("x", "number"), whole(1))), "error x: unknown input type 'number'");
  EXPECT_EQ(describe(coerce_input(spec_of("x", ""), whole(1))), "error x: unknown input type ''");
}

// Values are written as Python does it: null is None, and a text with an apostrophe gets double
// quotes. given_value_text leaves the quotes out.
TEST(GivenValueTexts, PythonLiterals) {
  EXPECT_EQ(json_as_python_literal(std::get<3>(json(R"({"a": [1, 2.5, null, true, "x"]})"))),
            "{'a': [1, 2.5, None, True, 'x']}");
  // A JSON number too large for a double still parses, and is then written as nan; -0 loses its
  // sign.
  EXPECT_EQ(json_as_python_literal(std::get<3>(json("1e400"))), "nan");
  EXPECT_EQ(json_as_python_literal(std::get<3>(json("-0"))), "0");
  EXPECT_EQ(given_value_repr(text("it's")), "\"it's\"");
  EXPECT_EQ(given_value_text(text("it's")), "it's");
  EXPECT_EQ(given_value_repr(real(std::numeric_limits<double>::infinity())), "inf");
  EXPECT_EQ(given_value_repr(whole(-7)), "-7");
}

// A lone sign is a wrong digit, not an empty text, and a leading space is refused because nothing
// is trimmed at this level. The range is exact at both ends: the smallest int64_t is read, one
// below it is TooSmall, and its digits without the minus sign are TooLarge.
TEST(ParseI64, Reasons) {
  EXPECT_EQ(parse_i64("-9223372036854775808").value(), INT64_MIN);
  EXPECT_EQ(parse_i64("+12").value(), 12);
  EXPECT_EQ(parse_i64("").error(), IntParseError::Empty);
  EXPECT_EQ(parse_i64("-").error(), IntParseError::InvalidDigit);
  EXPECT_EQ(parse_i64(" 1").error(), IntParseError::InvalidDigit);
  EXPECT_EQ(parse_i64("9223372036854775808").error(), IntParseError::TooLarge);
  EXPECT_EQ(parse_i64("-9223372036854775809").error(), IntParseError::TooSmall);
}

}  // namespace coerce_test
}  // namespace vq
