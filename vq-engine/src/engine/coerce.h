#pragma once
// Given inputs of a capability after coercion by their declared types, the
// readers that coerce them, and the texts that messages show given values by.
// Every message begins with the input's symbol and a colon and has no final
// full stop: the caller adds it when it answers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/json.h"
#include "engine/records.h"
#include "base/result.h"

namespace vq {

struct InputSpec;

// One edge of a graph input; either every edge of an input has a weight or none has.
struct Edge {
  std::string u;
  std::string v;
  std::optional<double> weight;
};

// The alternatives of CoercedInput, in the order of its tags.
enum class CoercedTag : uint8_t { Number, Integer, Text, Boolean, Vector, Matrix, Edges };

// A coerced input: a number, a whole number, a text (choices arrive as text
// too), a boolean, a vector, a matrix (rows of equal, non-zero length) or a
// list of edges. The variant index is the CoercedTag.
using CoercedInput = std::variant<double, int64_t, std::string, bool, std::vector<double>,
                                  std::vector<std::vector<double>>, std::vector<Edge>>;

inline CoercedTag coerced_tag(const CoercedInput& c) { return static_cast<CoercedTag>(c.index()); }

// The coerced inputs of one solve by symbol: what the procedure hook receives.
using CoercedInputs = std::unordered_map<std::string, CoercedInput>;

// Why a coercion failed: the user's message, or nothing when the caller is to
// word the generic "expected a {type}" message itself.
struct CoerceFailure {
  std::optional<std::string> message;
};
using CoerceResult = BasicResult<CoercedInput, CoerceFailure>;

// The given value read as the declared input's type ("integer", "boolean",
// "choice", "text", "vector", "matrix", "edges") with its bounds. Fails with
// a message such as "n: must be at least 1, got 0" or "u: needs at least 3
// entries, got 2", with "{symbol}: unknown input type {'word'}" for any other
// type word, and without a message when a vector, matrix or edges input is
// not given a list. Pure.
CoerceResult coerce_input(const InputSpec& spec, const InputValue& value);
// The items of a vector or matrix input as given, in the order coerce_input
// reads them (a matrix's row by row), so that the n-th is the number at the
// n-th place of what it gives; nothing for another type or a value that is
// no list.
std::optional<std::vector<InputValue>> list_input_items(const InputSpec& spec, const InputValue& value);

// A finite double from a given value: a number text (commas dropped, U+2212 as
// "-"), an Int, a Float or a JSON number. Fails with "{symbol}: {v} is not a
// number", "{symbol}: {v} is not a finite number" or "{symbol}: expected a
// number, got True/False".
BasicResult<double, std::string> read_number_input(const InputValue& value, std::string_view symbol);

// The entries of a vector typed as text, as coerce_input reads them: one pair
// of enclosing brackets dropped, cut at ",", ";" and white space, empty
// pieces dropped. Never fails.
std::vector<std::string> list_text_items(std::string_view text);

// Why an integer text did not read.
enum class IntParseError : uint8_t { Empty, InvalidDigit, TooLarge, TooSmall };
// A decimal integer text: an optional "+" or "-" and ASCII digits, nothing
// else (no spaces; a lone sign is an invalid digit); fails with the reason.
BasicResult<int64_t, IntParseError> parse_i64(std::string_view text);

// A JSON value in Python literal syntax: None, True, False, integers by their
// digits, other numbers by float repr ("nan" when not finite), strings
// quoted, lists and dicts. Never fails.
std::string json_as_python_literal(const JsonValue& v);
// A given value as plain text: a Text unchanged, an Int in decimal, a Float
// by float repr, Json as a Python literal. Never fails.
std::string given_value_text(const InputValue& value);
// A given value as messages quote it: as given_value_text, a Text quoted as
// Python's repr quotes it. Never fails.
std::string given_value_repr(const InputValue& value);
// The name solve's messages use for given_value_repr.
inline std::string input_value_repr(const InputValue& value) { return given_value_repr(value); }

}  // namespace vq
