#pragma once
// The bridge between runtime values and the outside of a procedure: coerced
// inputs become values, and output values become the JSON of an answer.
// Both directions are total: whatever JSON cannot carry becomes null.
#include <span>
#include <vector>

#include "engine/coerce.h"
#include "base/json.h"
#include "py/py.h"

namespace vq {

// The value of a coerced input: a float, int, str, bool, a list of floats, a list
// of lists of floats, or a list of (u, v) / (u, v, weight) tuples. Never fails.
PyValue value_from_input(const CoercedInput& input);
// The JSON of a value: integers with their exact digits (null beyond 4300
// digits), floats in their shortest text (null when not finite; an output
// float that carries the digits of its value, float_with_digits, with
// them), complex as
// {"re", "im"}, Fraction and mpf as their nearest float, containers item by
// item, dict keys by str(); an expression as its float when it has no symbols
// and evaluates, else its printed form; a polynomial as its printed form; null
// for None, functions, patterns and matches. Never fails.
JsonValue value_to_json(const PyValue& v);
// value_to_json of each value, in order. Never fails.
std::vector<JsonValue> values_to_json(std::span<const PyValue> values);

}  // namespace vq
