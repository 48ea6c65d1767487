#pragma once
// Symbols of an expression replaced by other expressions, all at once.
#include <string>
#include <vector>

#include "symbolic/sym.h"

namespace vq {

struct SymBinding {
  std::string name;
  SymExpr value;
};
// Symbol replacements in order; the first pair of a name wins.
using SymBindings = std::vector<SymBinding>;

// e with every bound symbol replaced at once (inserted values are not searched
// again), rebuilt through the canonical constructors. Never fails.
SymExpr sym_subs(const SymExpr& e, const SymBindings& bindings);

}  // namespace vq
