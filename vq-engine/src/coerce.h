#pragma once
// Given inputs of a capability after coercion by their declared types.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vq {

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

}  // namespace vq
