#pragma once
// Values read from question text and compared with values stated in the model
// document: when two numbers agree, the unit written after a number, bracketed
// lists, and the JSON form of a read value. Pure functions; nothing is cached.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ask/tokens.h"
#include "base/json.h"
#include "engine/records.h"
#include "engine/units.h"

namespace vq {

// The unit written right after a number: its text (the tokens' texts joined),
// how many tokens it spans (1 to 7), and what it means.
struct UnitReading {
  std::string text;
  size_t tokens = 0;
  UnitValue unit;
};

// Whether two doubles agree: both finite and within 1e-9 of the larger
// magnitude (never below 1e-300). NaN agrees with nothing.
bool close(double a, double b);

// The longest run of up to 7 tokens after the number at `position` (of the
// first `count` tokens) that reads as a unit, written without spaces inside
// and ending before a word that names the next given ("t" in "v0 = 0 t = 2",
// but not "m" in "x = 0.2 m: find E"); absent when no prefix reads.
std::optional<UnitReading> read_unit_after(const QuestionToken* tokens, size_t count, size_t position);
inline std::optional<UnitReading> read_unit_after(const QuestionTokens& tokens, size_t position) {
  return read_unit_after(tokens.data(), tokens.size(), position);
}

// A bracketed (or parenthesised) list of numbers, or of lists of them, at most
// three levels and 2000 elements a level; absent for anything else.
std::optional<JsonValue> read_list_literal(std::string_view text);

// The bracket levels met by following first elements: 0 for a value that is
// no array, 1 for [] and [1, 2], 2 for [[1]] and [[]].
size_t list_depth(const JsonValue& value);

// Whether two read lists (or elements) are equal: numbers that agree (close),
// arrays of the same length whose elements agree. Anything else differs.
bool lists_agree(const JsonValue& a, const JsonValue& b);

// Whether two dimensions have the same eight exponents; whether all are zero.
bool same_dimension(const Dimension& a, const Dimension& b);
bool is_dimensionless(const Dimension& d);

// Whether a value read from a question (as JSON) equals a value stated in the
// model document: numbers within 1e-6, texts as lists or token by token, lists
// element by element; with `relation`, only the objects' "si" numbers count.
bool json_values_agree(const JsonValue& read, const JsonValue& stated, bool relation);

// The JSON form of a given input: integers as digits, floats as shortest
// round-trip decimals (null when not finite), texts as strings.
JsonValue input_value_to_json(const InputValue& value);

// The double a JSON number's text reads as; NaN when it is no number or does
// not read as a finite double.
double json_number_or_nan(const JsonValue& value);

// A number a question states for a number input, as a request carries the
// number typed: Float of x, the double its text reads as, unless the text
// says more than x (2.0000000000000000001, or the quotient 8/3), which is
// then kept whole, a decimal as a JSON number and a quotient as its text, so
// that the engine reads x and its exact sign tests the number typed.
InputValue stated_number(std::string_view text, double x);

// A percent as the number it names, as stated_number gives it: "99.9" % is
// 0.999 (the double 0.999 reads as, not the rounding of 99.9 / 100), and a
// percent of more digits than a double holds keeps its exact hundredth.
InputValue stated_percent(std::string_view text);

// The exact decimal of a hundredth of a plain decimal number text: "99.9"
// gives "0.999", "5" gives "0.05", "-150" gives "-1.50", "1e-3" gives "1e-5";
// nothing for any other text.
std::optional<std::string> hundredths_text(std::string_view text);

}  // namespace vq
