#pragma once
// The value of one given input of a computation request, as the request
// carried it: a string, a number that reads as a 64-bit integer, any other
// number, or any other JSON value kept whole.
#include <cstdint>
#include <string>
#include <variant>

#include "json.h"

namespace vq {

// The alternatives of InputValue, in the order of its variant.
enum class InputTag : uint8_t { Text, Int, Float, Json };

// A given input's value; the variant index is the InputTag.
using InputValue = std::variant<std::string, int64_t, double, JsonValue>;

inline InputTag input_tag(const InputValue& v) { return static_cast<InputTag>(v.index()); }

}  // namespace vq
