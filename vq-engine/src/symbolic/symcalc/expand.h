#pragma once
// Expansion of canonical expressions, and expressions as reduced quotients of
// polynomials.
#include <optional>
#include <string_view>
#include <utility>

#include "py/py.h"
#include "symbolic/poly.h"
#include "symbolic/sym.h"

namespace vq {

// Products distributed over sums, powers of sums with a whole exponent from 1
// to 64 multiplied out, function arguments expanded; every product formed is
// a work step. Unsupported "an expansion of more than 20000 terms" when one
// multiplication would form more, and the work budget's error.
PyResultOf<SymExpr> sym_expand(const SymExpr& e);
// The product a*b multiplied out over the terms of a and of b; the errors of
// sym_expand.
PyResultOf<SymExpr> sym_distribute(const SymExpr& a, const SymExpr& b);
// e as an unreduced quotient (numerator, denominator) of polynomials in v with
// rational coefficients; nothing for another symbol, pi, E, a function, a
// power whose exponent is not a whole number of size at most 64, a negative
// power of zero, zoo or nan.
std::optional<std::pair<Poly, Poly>> to_rational_function(const SymExpr& e, std::string_view v);
// The quotient of to_rational_function reduced: no common factor, integer
// coefficients without a common divisor, the denominator's leading
// coefficient positive; nothing where to_rational_function gives nothing or
// the denominator is zero.
std::optional<std::pair<Poly, Poly>> rational_function_of(const SymExpr& e, std::string_view v);
// True when t occurs in e as a whole node (structurally; x + y is not inside
// x + y + z). Never fails.
bool sym_has_subexpr(const SymExpr& e, const SymExpr& t);

}  // namespace vq
