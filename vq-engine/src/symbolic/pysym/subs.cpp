// Substitution of symbols. Every node whose parts changed is rebuilt through
// the canonical constructors, so the result collects like terms and takes
// special values (x + y with x -> y is 2*y, sin(x) with x -> 0 is 0). A node
// whose parts are all unchanged is kept as it is: rebuilding one can give
// another stored form of the same value (90*3**(-1/2) becomes 30*sqrt(3)),
// and e - e would then no longer cancel.
#include "symbolic/pysym/subs.h"

#include <utility>
#include <vector>

namespace vq {
namespace {

bool same_node(const SymExpr& a, const SymExpr& b) { return a.node() == b.node(); }

// The substituted items, and whether any of them changed.
std::vector<SymExpr> subs_each(const std::vector<SymExpr>& items, const SymBindings& b, bool* changed) {
  std::vector<SymExpr> out;
  out.reserve(items.size());
  for (const SymExpr& x : items) {
    out.push_back(sym_subs(x, b));
    if (!same_node(out.back(), x)) *changed = true;
  }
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
    case SymTag::Mul: {
      bool changed = false;
      std::vector<SymExpr> items = subs_each(e.args(), bindings, &changed);
      if (!changed) return e;
      return e.is(SymTag::Add) ? sym_add(std::move(items)) : sym_mul(std::move(items));
    }
    case SymTag::Pow: {
      SymExpr base = sym_subs(e.base(), bindings);
      SymExpr exponent = sym_subs(e.exponent(), bindings);
      if (same_node(base, e.base()) && same_node(exponent, e.exponent())) return e;
      return sym_pow(std::move(base), std::move(exponent));
    }
    case SymTag::Func: {
      SymExpr arg = sym_subs(e.arg(), bindings);
      if (same_node(arg, e.arg())) return e;
      return sym_apply(e.func(), std::move(arg));
    }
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
