/*
 * Allocates the nodes behind symbolic expressions. Each builder fills a fresh reference-counted
 * node, sets the fields its tag uses and hands it to a SymExpr, whose accessors give out const
 * views only. Nothing is interned, so two calls of one builder give distinct nodes with equal
 * contents.
 */
#include "sym.h"

#include <utility>

namespace vq {

namespace {

SymExpr leaf(SymTag tag) {
  auto n = make_rc<SymNode>();
  n->tag = tag;
  return SymExpr(std::move(n));
}

}  // namespace

SymExpr::SymExpr() : SymExpr(sym_int(0)) {}

SymExpr sym_number(Rational q) {
  auto n = make_rc<SymNode>();
  n->tag = SymTag::Number;
  n->number = std::move(q);
  return SymExpr(std::move(n));
}
SymExpr sym_int(int64_t v) {
  auto n = make_rc<SymNode>();
  n->tag = SymTag::Number;
  n->number = Rational(v);
  return SymExpr(std::move(n));
}
SymExpr sym_pi() { return leaf(SymTag::Pi); }
SymExpr sym_e() { return leaf(SymTag::E); }
SymExpr sym_zoo() { return leaf(SymTag::Zoo); }
SymExpr sym_nan() { return leaf(SymTag::Nan); }
SymExpr sym_symbol(std::string_view name) {
  auto n = make_rc<SymNode>();
  n->tag = SymTag::Symbol;
  n->name = std::string(name);
  return SymExpr(std::move(n));
}
// Stores args in the order given, without sorting or folding; for a Pow the base must therefore
// come first.
SymExpr sym_raw_node(SymTag tag, std::vector<SymExpr> args, SymFunc func) {
  auto n = make_rc<SymNode>();
  n->tag = tag;
  n->func = func;
  n->args = std::move(args);
  return SymExpr(std::move(n));
}

PyValue sym_expr_value(SymExpr e) { return PyValue::from_box(PyKind::Sym, new SymBox(std::move(e))); }

}  // namespace vq
