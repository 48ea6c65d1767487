// Substitution of symbols. Every node is rebuilt through the canonical
// constructors, so the result collects like terms and takes special values
// (x + y with x -> y is 2*y, sin(x) with x -> 0 is 0).
#include <utility>
#include <vector>

#include "pysym.h"

namespace vq {
namespace {

std::vector<SymExpr> subs_each(const std::vector<SymExpr>& items, const SymBindings& b) {
  std::vector<SymExpr> out;
  out.reserve(items.size());
  for (const SymExpr& x : items) out.push_back(sym_subs(x, b));
  return out;
}

}  // namespace

SymExpr sym_subs(const SymExpr& e, const SymBindings& bindings) {
  switch (e.tag()) {
    case SymTag::Symbol:
      // The first binding of a name wins; later ones with that name are shadowed.
      for (const SymBinding& b : bindings) {
        if (b.name == e.name()) return b.value;
      }
      return e;
    case SymTag::Add:
      return sym_add(subs_each(e.args(), bindings));
    case SymTag::Mul:
      return sym_mul(subs_each(e.args(), bindings));
    case SymTag::Pow:
      return sym_pow(sym_subs(e.base(), bindings), sym_subs(e.exponent(), bindings));
    case SymTag::Func:
      return sym_apply(e.func(), sym_subs(e.arg(), bindings));
    case SymTag::Number:
    case SymTag::Pi:
    case SymTag::E:
    case SymTag::Zoo:
    case SymTag::Nan:
      break;
  }
  return e;
}

}  // namespace vq
