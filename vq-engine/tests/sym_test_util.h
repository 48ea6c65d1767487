#pragma once
// Structural text of an expression for the symbolic tests: shows the stored
// form (tags, order of elements) rather than the printed one.
#include <string>

#include "symbolic/pysym/eval.h"
#include "symbolic/sym.h"
#include "symbolic/symparse.h"
#include "symbolic/symprint.h"

namespace vq::symtest {

inline std::string dump(const SymExpr& e) {
  auto list = [](const char* head, const std::vector<SymExpr>& items) {
    std::string s = head;
    s += "[";
    for (size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + dump(items[i]);
    return s + "]";
  };
  switch (e.tag()) {
    case SymTag::Add:
      return list("Add", e.args());
    case SymTag::Mul:
      return list("Mul", e.args());
    case SymTag::Pow:
      return list("Pow", e.args());
    case SymTag::Func:
      return std::string(sym_func_name(e.func())) + "(" + dump(e.arg()) + ")";
    case SymTag::Number:
    case SymTag::Pi:
    case SymTag::E:
    case SymTag::Symbol:
    case SymTag::Zoo:
    case SymTag::Nan:
      // Atoms have no structure to show: their printed text is the stored one.
      return sym_display(e);
  }
  return "?";
}

inline SymExpr num(int64_t n, int64_t d = 1) { return sym_num(SymNum::ratio(n, d)); }
inline SymExpr sym(const char* name) { return sym_symbol(name); }
inline SymExpr add(std::vector<SymExpr> v) { return sym_add(std::move(v)); }
inline SymExpr mul(std::vector<SymExpr> v) { return sym_mul(std::move(v)); }
inline SymExpr pw(SymExpr b, SymExpr e) { return sym_pow(std::move(b), std::move(e)); }
inline SymExpr sqrt_of(SymExpr x) { return sym_sqrt(std::move(x)); }
inline SymExpr ap(SymFunc f, SymExpr x) { return sym_apply(f, std::move(x)); }

// e_0 = leaf, e_(k+1) = e_k*sin(1) + e_k*cos(1): each level holds the one
// below twice, so `depth` levels are a tree of 2**depth copies of the leaf
// in about 5 * depth distinct nodes, as the coefficients of a series are.
inline SymExpr shared_tower(SymExpr leaf, int depth) {
  SymExpr e = std::move(leaf);
  for (int k = 0; k < depth; ++k)
    e = sym_add({sym_mul2(e, sym_apply(SymFunc::Sin, sym_int(1))), sym_mul2(e, sym_apply(SymFunc::Cos, sym_int(1)))});
  return e;
}

// What reading a text gave: "= " and the stored form, or the refusal's text.
inline std::string outcome(const SymTextResult& r) { return r.ok() ? "= " + dump(*r) : r.error(); }

// The enumerator's own name of a numeric evaluation's failure: unlike the
// Python exception name, it tells NotReal from Value.
inline std::string eval_error_tag(EvalError e) {
  switch (e) {
    case EvalError::ZeroDivision:
      return "ZeroDivision";
    case EvalError::Overflow:
      return "Overflow";
    case EvalError::Value:
      return "Value";
    case EvalError::NotReal:
      return "NotReal";
  }
  return "?";
}

}  // namespace vq::symtest
