#pragma once
// Integration of the symbolic module: antiderivatives of polynomials and of
// constant multiples of sin, cos and exp of a linear argument, and definite
// integrals from them.
#include <string_view>
#include <vector>

#include "py/py.h"
#include "symbolic/sym.h"

namespace vq {

// e integrated over each argument in turn (a variable, or a 3-tuple (variable,
// lower, upper) for a definite integral), expanded, as an expression value.
// Fails with Unsupported "integrate without a variable", Type "a variable is
// expected", the Type error of a bound that is no expression, and the errors
// of sym_integrate.
PyResult sympy_integrate(const SymExpr& e, PyArgs args);
// An antiderivative of e in the variable v (no constant): polynomials in v and
// constant multiples of sin, cos and exp of a linear argument, term by term
// after expansion. Unsupported "integrate of a non-polynomial" otherwise.
PyResultOf<SymExpr> sym_integrate(const SymExpr& e, std::string_view v);
// The antiderivative of the polynomial with these ascending coefficients in v;
// the empty list gives 0. Never fails.
SymExpr integrate_coeffs(const std::vector<SymExpr>& coeffs, std::string_view v);

}  // namespace vq
