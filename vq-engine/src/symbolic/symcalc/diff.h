#pragma once
// The symbolic derivative of canonical expressions, and "diff" of the
// symbolic module.
#include <cstdint>
#include <string_view>

#include "py/py.h"
#include "symbolic/sym.h"

namespace vq {

// The largest order of a derivative: per variable for "diff" of the symbolic
// module and mpmath, in total at a point. Each unit is one more symbolic
// derivative (and 1/x grows with every round) or one more Taylor coefficient
// in every series, so a huge order would only exhaust memory. "diff" still
// answers a larger order when the derivative is stationary (0, exp(x)) within
// this many rounds.
inline constexpr uint64_t kMaxDerivativeOrder = 1000;

// The derivative of e with respect to the symbol named `name` (byte for
// byte), built with the canonical constructors only; zoo and nan give nan.
// Never fails.
SymExpr sym_diff(const SymExpr& e, std::string_view name);
// "diff" of the symbolic module: args are the expression, then variables each
// optionally followed by an int or float order. An expression value; Type
// "sympy.diff() missing an argument" for no argument, Type "diff() needs a
// variable" for fewer than two, Type "a variable is expected", the Type error
// "cannot use {} as an expression" of the first argument, Unsupported
// "sympy.diff of an order above 1000" for an order beyond kMaxDerivativeOrder
// whose derivative is not stationary (0, exp(x)) by then, and Unsupported
// "work limit" when repeated derivatives run past the work budget.
PyResult sympy_diff(PyArgs args);

}  // namespace vq
