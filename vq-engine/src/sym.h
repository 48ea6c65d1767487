#pragma once
// Symbolic expressions: immutable trees in canonical form with shared
// subtrees. Leaves are built directly; sums, products, powers and function
// applications are built only through the canonical constructors, so that
// structural equality is enough to compare two expressions.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bignum.h"
#include "py.h"
#include "rc.h"

namespace vq {

// Variant tags; their order is the first key of the canonical order.
enum class SymTag : uint8_t { Number, Pi, E, Symbol, Add, Mul, Pow, Func, Zoo, Nan };

// The fifteen functions of a Func node; the numbers order Func nodes.
enum class SymFunc : uint8_t { Sin, Cos, Tan, Sec, Csc, Cot, Asin, Acos, Atan, Sinh, Cosh, Tanh, Exp, Log, Abs };
inline constexpr int kSymFuncCount = 15;

class SymExpr;

// One immutable node. Only the fields of its tag are meaningful.
struct SymNode : RcCounted {
  SymTag tag = SymTag::Number;
  SymFunc func = SymFunc::Sin;  // Func
  Rational number;              // Number
  std::string name;             // Symbol
  std::vector<SymExpr> args;    // Add terms, Mul factors, Pow {base, exponent}, Func {argument}
};

class SymExpr {
 public:
  // The number 0.
  SymExpr();
  explicit SymExpr(Rc<SymNode> node) : node_(std::move(node)) {}

  SymTag tag() const { return node_->tag; }
  bool is(SymTag t) const { return node_->tag == t; }
  const Rational& number() const { return node_->number; }
  const std::string& name() const { return node_->name; }
  SymFunc func() const { return node_->func; }
  // Terms of an Add, factors of a Mul.
  const std::vector<SymExpr>& args() const { return node_->args; }
  const SymExpr& base() const { return node_->args[0]; }
  const SymExpr& exponent() const { return node_->args[1]; }
  const SymExpr& arg() const { return node_->args[0]; }
  const SymNode* node() const { return node_.get(); }

 private:
  Rc<SymNode> node_;
};

// Leaf constructors.
SymExpr sym_number(Rational q);
SymExpr sym_int(int64_t n);
SymExpr sym_pi();
SymExpr sym_e();
SymExpr sym_symbol(std::string_view name);
SymExpr sym_zoo();
SymExpr sym_nan();
// Builds a node of a compound tag from parts already in canonical form. Only
// the canonical constructors call this.
SymExpr sym_raw_node(SymTag tag, std::vector<SymExpr> args, SymFunc func = SymFunc::Sin);

// The payload of an expression value.
struct SymBox : PyBox {
  explicit SymBox(SymExpr e) : expr(std::move(e)) {}
  SymExpr expr;
};
inline const SymExpr& value_sym(const PyValue& v) { return v.box<SymBox>().expr; }
// Wraps an expression as a runtime value; cannot fail.
PyValue sym_expr_value(SymExpr e);

}  // namespace vq
