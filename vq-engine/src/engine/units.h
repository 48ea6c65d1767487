#pragma once
// Unit texts: which unit symbols the engine knows and what each means in SI
// terms, how a unit expression ("km/h", "kg*m^2/s^2", "m^(1/2)", "degC") is
// read into a dimension, a scale and an offset, and how a given quantity
// ("2e3 kg") is split into its number and its unit text.
//
// Every reader returns its failure as the message text the user may see; no
// state survives a call.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records.h"
#include "base/result.h"

namespace vq {

// One exact exponent of a base dimension, always in lowest terms with a
// positive denominator, so that equal exponents compare equal field by field.
struct Exponent {
  int64_t num = 0;
  int64_t den = 1;
  friend bool operator==(const Exponent&, const Exponent&) = default;
};

// The base dimensions in the order of a Dimension's exponents (and of the
// model document's dim lists). Angle is a dimension of its own.
enum class BaseDim : uint8_t { Mass, Length, Time, Current, Temperature, Amount, Luminous, Angle };
inline constexpr size_t kBaseDimCount = 8;

struct Dimension {
  std::array<Exponent, kBaseDimCount> exps{};
  Exponent& operator[](BaseDim d) { return exps[static_cast<size_t>(d)]; }
  const Exponent& operator[](BaseDim d) const { return exps[static_cast<size_t>(d)]; }
  friend bool operator==(const Dimension&, const Dimension&) = default;
};

// The meaning of a unit text: a number x in the unit is x * scale + offset in
// base units. The offset is non-zero only for the Celsius names.
struct UnitValue {
  Dimension dims;
  double scale = 1.0;
  double offset = 0.0;
  friend bool operator==(const UnitValue&, const UnitValue&) = default;
};
// The name the model document's loader and the question reader use for it.
using ParsedUnit = UnitValue;

// One row of the fixed unit table: whole exponents, the SI value of one unit,
// and whether an SI prefix may stand in front of the symbol.
struct UnitRow {
  std::string_view symbol;
  std::array<int8_t, kBaseDimCount> exps;
  double scale;
  bool prefix;
};

using UnitResult = BasicResult<UnitValue, std::string>;

// What the expression reader made of a token list: the unit and the number of
// tokens it used from the start.
struct UnitTokensRead {
  UnitValue unit;
  size_t used = 0;
};

// A number given with its unit text.
struct Quantity {
  double number = 0.0;
  std::string unit;
};

// The text that stands for character c in a unit text: "^2" and "^3" for the
// superscripts two and three, "*" for the middle dot and the dot operator, "-"
// for the minus sign, c itself otherwise. Never fails.
std::string normalize_unit_text(char32_t c);

// The table row whose symbol is exactly `symbol` (case-sensitive, byte for
// byte); nullptr when there is none.
const UnitRow* unit_symbol(std::string_view symbol);

// An exponent text ("2", "-1", "1/2", " 0.5 ", "1.", ".5") as a reduced
// rational; absent for anything else, a zero denominator, more than 18 digits
// after the point, or a value outside 64 bits.
std::optional<Exponent> parse_rational_text(std::string_view text);

// d with every exponent multiplied by p and reduced; absent when an exponent
// leaves the 64-bit range.
std::optional<Dimension> scale_dim(const Dimension& d, Exponent p);

// Reads a product and quotient of factors from tokens[pos] on and leaves pos
// after the last token used; `text` (the unit text as the user gave it) only
// fills messages. Fails with "not a unit: {}", "unknown unit: {}",
// "unbalanced parenthesis", "an offset unit cannot be raised to a power" or
// "an offset unit cannot be combined with another unit".
UnitResult parse_unit_expr(const std::vector<std::string>& tokens, size_t& pos, std::string_view text);

// Reads one factor ("1", a unit name, or a parenthesised expression) with its
// optional power; fails as parse_unit_expr.
UnitResult parse_unit(const std::vector<std::string>& tokens, size_t& pos, std::string_view text);

// parse_unit_expr from the first token, with the count of tokens it used;
// fails with parse_unit_expr's messages.
BasicResult<UnitTokensRead, std::string> parse_unit_tokens(const std::vector<std::string>& tokens,
                                                           std::string_view text);

// The meaning of a unit text such as "m/s²", "m·s^-2" or "m * s**-2". Fails
// with "empty or oversized unit" (nothing, or more than 60 characters after
// normalising and trimming), "not a unit: {}" (the text as given) when it
// cannot be cut into unit tokens or tokens are left over, or the expression
// reader's own message.
UnitResult read_unit(std::string_view text);
// The same reader under the name the model document's loader and the question
// reader use.
inline UnitResult read_quantity(std::string_view text) { return read_unit(text); }

// A given quantity as its number and unit text: an Int or Float with the
// default unit; a Text as a leading decimal number (an exponent only when
// complete: "3e" is 3 in the unit "e") and the trimmed rest, the default unit
// when the rest is empty. Absent for a Json value, a text without a leading
// number, or a number the decimal reader refuses.
std::optional<Quantity> split_quantity(const InputValue& value, std::string_view default_unit);

// A number given in `unit` in base units: number * scale + offset, the offset
// left out for a kind of differences (a temperature step of 5 degC is 5 K).
double to_base_units(double number, const UnitValue& unit, bool difference);

}  // namespace vq
