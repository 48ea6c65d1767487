#pragma once
// Numeric expression trees of a model document: the formulas of relations,
// output expressions, conditions and equations, read from their JSON nodes.
// A tree is built once when the document loads and only read afterwards;
// evaluation over complex doubles and error bounds work on this tree.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace vq {

// The functions a tree may apply, numbered as the document's readers and the
// evaluators count them. The Lambert W branch is fixed in the function, so
// both LambertW values evaluate their first argument only.
enum class NumFunc : uint8_t {
  Sin = 0,
  Cos = 1,
  Tan = 2,
  Asin = 3,
  Acos = 4,
  Atan = 5,
  Exp = 6,
  Expm1 = 7,
  Log = 8,
  Log1p = 9,
  Abs = 10,
  Sinh = 11,
  Cosh = 12,
  Tanh = 13,
  LambertW = 14,       // principal branch
  LambertWLower = 15,  // branch -1
};

struct NumExpr;

// One owned child that copies deeply, so that a tree is a plain value.
class NumExprBox {
 public:
  explicit NumExprBox(NumExpr e);
  NumExprBox(const NumExprBox& other);
  NumExprBox(NumExprBox&&) noexcept = default;
  NumExprBox& operator=(const NumExprBox& other);
  NumExprBox& operator=(NumExprBox&&) noexcept = default;
  ~NumExprBox();
  const NumExpr& operator*() const { return *p_; }
  const NumExpr* operator->() const { return p_.get(); }

 private:
  std::unique_ptr<NumExpr> p_;
};

// The node kinds, in the order of NumExpr's variant.
enum class NumTag : uint8_t { Number, Fraction, Complex, Symbol, Sum, Product, Power, Function };

struct NumNumber {
  double value = 0;
};
// p / q, both as written in the document (q may be zero; the evaluator decides).
struct NumFraction {
  double p = 0;
  double q = 1;
};
struct NumComplex {
  double re = 0;
  double im = 0;
};
struct NumSymbol {
  std::string name;
};
struct NumSum {
  std::vector<NumExpr> terms;
};
struct NumProduct {
  std::vector<NumExpr> factors;
};
struct NumPower {
  NumExprBox base;
  NumExprBox exponent;
};
// A function and its arguments as the document lists them; a two-argument
// LambertW keeps its branch number as the second argument.
struct NumFunction {
  NumFunc func = NumFunc::Sin;
  std::vector<NumExpr> args;
};

// A numeric expression: the variant index is the NumTag. The constants e and
// pi are plain numbers.
struct NumExpr {
  std::variant<NumNumber, NumFraction, NumComplex, NumSymbol, NumSum, NumProduct, NumPower,
               NumFunction>
      node;
  NumTag tag() const { return static_cast<NumTag>(node.index()); }
};

using NumExprResult = BasicResult<NumExpr, std::string>;
using NumExprListResult = BasicResult<std::vector<NumExpr>, std::string>;

// The tree of one JSON expression node; fails with the reader's message:
// "an expression node must be an object", "bad number", "unknown constant {}",
// "bad fraction", "bad complex", "bad symbol", "bad list", "bad power",
// "unsupported function {}", "bad LambertW arguments", "bad LambertW branch",
// "unsupported LambertW branch {}" or "unknown expression node"; the first
// failure in document order wins.
NumExprResult numexpr_from_json(const JsonValue& node);
// The trees of a JSON list of nodes, in order; "bad list" when the value is not
// a list, else the message of the first node that fails.
NumExprListResult numexprs_from_json(const JsonValue& list);

}  // namespace vq
