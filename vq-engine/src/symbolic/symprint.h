#pragma once
// The one-line text of expressions that users, messages and results see, in
// the style of sympy's str output: 2*x + 3, sqrt(2)/2, 1/(x*y), -pi/4. The
// printer only reorders for reading (sums highest degree first, products as
// numerator over denominator); the expression itself is never changed.
#include <string>
#include <string_view>

#include "symbolic/poly.h"
#include "symbolic/sym.h"

namespace vq {

// The text of e; never fails.
std::string sym_display(const SymExpr& e);
// The name a function is printed and called by ("sin", ..., "log", "Abs");
// never fails.
std::string_view sym_func_name(SymFunc f);
// The canonical expression of the sum of c_i*x**i over p's rational
// coefficients; the zero polynomial gives 0. Never fails.
SymExpr poly_to_sym(const Poly& p);
// The same over the symbolic coefficients of a polynomial that has them,
// else poly_to_sym. Never fails.
SymExpr poly_as_expression(const Poly& p);

}  // namespace vq
