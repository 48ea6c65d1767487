#pragma once
// Calculus and algebra on canonical expressions beyond what the constructors
// do by themselves: the derivative, expansion, expressions as reduced
// quotients of polynomials; and the small conversions between runtime values
// and symbolic objects that the symbolic module and the methods of
// expressions and polynomials share.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bignum.h"
#include "symbolic/poly.h"
#include "py/py.h"
#include "symbolic/sym.h"

namespace vq {

// --- Derivative ------------------------------------------------------------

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

// --- Expansion and rational functions --------------------------------------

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

// --- Arguments and results of the symbolic module ---------------------------

// A copy of args[0]; Type "sympy.{}() missing an argument" filled with `name`
// for an empty list.
PyResult first_argument(std::string_view name, PyArgs args);
// A copy of a Poly value's polynomial (coefficients, generator, symbolic
// coefficients); Type "a polynomial is expected" for every other value.
PyResultOf<Poly> expect_poly(const PyValue& v);
// The first free symbol of e in canonical order, or "x" when it has none.
std::string default_variable(const SymExpr& e);
// The variable name of values[*cursor] (a str, or a symbol expression),
// advancing the cursor; nothing past the end; Type "a variable is expected"
// for any other value. A reading of a whole list stops at the first failure.
std::optional<PyResultOf<std::string>> variable_names_next(PyArgs values, size_t* cursor);
// The factors of poly_sqf_list as a list of 2-tuples (factor as an expression
// value, multiplicity as an int); cannot fail.
PyValue sqf_factors_to_expr_values(const std::vector<std::pair<Poly, uint32_t>>& factors);

// Errors of the symbolic module, each with its fixed text.
PyError err_eval_needs_point();          // Type "eval() needs a point"
PyError err_poly_without_generator();    // Unsupported "Poly without a generator"
PyError err_sqf_list_refused();          // Unsupported "sqf_list of a non-polynomial"
PyError err_sqf_part_refused();          // Unsupported "sqf_part of a non-polynomial"
PyError err_limit_needs_variable();      // Type "limit() needs a variable"
PyError err_limit_needs_point();         // Type "limit() needs a point"
PyError err_not_finite_number();         // Value "not a finite number"

}  // namespace vq
