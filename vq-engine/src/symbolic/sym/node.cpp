// Leaves of expressions and the runtime wrapper.
#include <utility>

#include "symbolic/sym.h"

namespace vq {

namespace {

// Allocates the nodes that expressions point to and shares the commonest leaves. Integers and
// rationals all pass through sym_num, which returns a shared leaf from common() for 0, 1 and -1
// and a new node otherwise. sym_raw_node builds compound nodes exactly as given, so its callers
// must pass arguments already in canonical form and order.
SymExpr leaf(SymTag tag) {
  auto n = make_rc<SymNode>();
  n->tag = tag;
  return SymExpr(std::move(n));
}

SymExpr make_number(SymNum q) {
  auto n = make_rc<SymNode>();
  n->tag = SymTag::Number;
  n->num = std::move(q);
  return SymExpr(std::move(n));
}

// The leaves that every constructor reaches for are built once per thread;
// the counts are not atomic, so each thread keeps its own.
struct CommonLeaves {
  SymExpr zero = make_number(SymNum(0));
  SymExpr one = make_number(SymNum(1));
  SymExpr minus_one = make_number(SymNum(-1));
  SymExpr pi = leaf(SymTag::Pi);
  SymExpr e = leaf(SymTag::E);
  SymExpr zoo = leaf(SymTag::Zoo);
  SymExpr nan = leaf(SymTag::Nan);
};

CommonLeaves& common() {
  thread_local CommonLeaves leaves;
  return leaves;
}

}  // namespace

// A default expression is the number zero, not an empty handle. The initialisers in CommonLeaves
// avoid this constructor, which would otherwise enter common() again while the leaves are being
// built.
SymExpr::SymExpr() : SymExpr(common().zero) {}

SymExpr sym_num(SymNum q) {
  // Sharing lets comparisons stop at equal node pointers. Other values, such as 7 or 1/2, get a
  // new node per call and compare by value.
  if (q.is_small() && q.small_den() == 1) {
    int64_t v = q.small_num();
    if (v == 0) return common().zero;
    if (v == 1) return common().one;
    if (v == -1) return common().minus_one;
  }
  return make_number(std::move(q));
}
SymExpr sym_number(Rational q) { return sym_num(SymNum(std::move(q))); }
SymExpr sym_int(int64_t v) { return sym_num(SymNum(v)); }
SymExpr sym_pi() { return common().pi; }
SymExpr sym_e() { return common().e; }
SymExpr sym_zoo() { return common().zoo; }
SymExpr sym_nan() { return common().nan; }
SymExpr sym_symbol(std::string_view name) {
  auto n = make_rc<SymNode>();
  n->tag = SymTag::Symbol;
  n->name = std::string(name);
  return SymExpr(std::move(n));
}
namespace sym_detail {
thread_local uint64_t work_steps = 0;
}  // namespace sym_detail

SymExpr sym_raw_node(SymTag tag, std::vector<SymExpr> args, SymFunc func) {
  // The charge is one step plus one per argument, 4 for a sum of three terms; it is counted before
  // args is moved away.
  sym_detail::work_steps += 1 + args.size();
  auto n = make_rc<SymNode>();
  n->tag = tag;
  n->func = func;
  n->args = std::move(args);
  return SymExpr(std::move(n));
}

PyValue sym_expr_value(SymExpr e) { return PyValue::from_box(PyKind::Sym, new SymBox(std::move(e))); }

}  // namespace vq
