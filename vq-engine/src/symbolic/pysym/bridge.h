#pragma once
// Where expressions meet runtime values: the runtime's operators on
// expression and polynomial values, runtime values read as expressions,
// variables and polynomials, and the small expression helpers the symbolic
// module shares with them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "py/py.h"
#include "symbolic/poly.h"
#include "symbolic/pysym/subs.h"
#include "symbolic/sym.h"

namespace vq {

// The operators "+", "-", "*", "/" and "**" when an operand is an expression
// or a polynomial; nothing when neither is. Polynomials stay polynomials where
// the operation allows; Type "unsupported operand for {op}" for an expression
// with a non-number, Type "cannot use {type} as an expression" for a
// polynomial with one.
std::optional<PyResult> sym_binary_op(const PyValue& a, const PyValue& b, std::string_view op);
// A number (a float by its exact binary value), an expression or a polynomial
// as an expression; Type "cannot use {type} as an expression" otherwise.
PyResultOf<SymExpr> value_to_sym_expr(const PyValue& v);
// Expression values of the expressions, in order; never fails.
std::vector<PyValue> sym_vec_to_values(std::vector<SymExpr> exprs);
// The name of a str or of a symbol expression; Type "a variable is expected" otherwise.
PyResultOf<std::string> expect_variable_name(const PyValue& v);
// Bindings from (variable, value) pairs in order; the first failure of
// expect_variable_name or value_to_sym_expr.
PyResultOf<SymBindings> sym_bindings_from_values(std::span<const std::pair<PyValue, PyValue>> pairs);
// True when the symbol occurs anywhere in e. Never fails.
bool sym_has_symbol(const SymExpr& e, std::string_view name);
// a + b and a - b, canonical. Never fail.
SymExpr sym_add_pair(SymExpr a, SymExpr b);
SymExpr sym_sub(SymExpr a, SymExpr b);

// The coefficients of e as a polynomial in var, ascending and not trimmed;
// nothing when var sits inside a function or under an exponent that is not a
// whole number from 0 to 512.
std::optional<std::vector<SymExpr>> sym_poly_coeffs(const SymExpr& e, std::string_view var);
// The coefficient list of the product of two coefficient lists.
std::vector<SymExpr> coeff_lists_mul(const std::vector<SymExpr>& p, const std::vector<SymExpr>& q);
enum class PolyConversionError : uint8_t { NotRational, NotPolynomial };
// e as a polynomial in var with rational coefficients; NotPolynomial when
// sym_poly_coeffs gives nothing, NotRational when a coefficient is not a number.
BasicResult<Poly, PolyConversionError> sym_to_rational_poly(const SymExpr& e, const Rc<SharedText>& var);
// A polynomial value as it is, another number or expression as a polynomial in
// the generator; nothing when it is none.
std::optional<Poly> value_to_poly_in(const PyValue& v, const Rc<SharedText>& generator);

}  // namespace vq
