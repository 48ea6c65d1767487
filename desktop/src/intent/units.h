#pragma once
// Units of typed values: the unit word or words after a number ("120 ohm",
// "2.2 kilohms", "3 per cent") as one short symbol, and, for the electrical
// and time units, the base unit and factor that move a value between prefixes.
#include <cstddef>
#include <optional>
#include <string>

#include "intent/words.h"

namespace vq {

// A unit symbol and how many words it took (1, or 2 for "k ohm", "per cent").
struct UnitWord {
  std::string symbol;
  size_t words = 1;
  friend bool operator==(const UnitWord&, const UnitWord&) = default;
};

// The unit written at position p; none when the word there is no unit (or p
// is past the end). Symbols are fixed ("ohm", "kohm", "mV", "s", "%", "k",
// "M") or, for units such as "kPa" or "km/h", the word as typed.
std::optional<UnitWord> read_unit_word(const RequestWords& words, size_t p);

// A base unit symbol and the factor into it.
struct UnitBase {
  std::string base;
  double factor = 1;
  friend bool operator==(const UnitBase&, const UnitBase&) = default;
};

// The base and factor of a symbol ("kohm" is 1000 ohm, "ms" 0.001 s),
// compared with its case; none for the others ("%", "k", "rad/s", "kg").
std::optional<UnitBase> unit_base(std::string_view symbol);

}  // namespace vq
