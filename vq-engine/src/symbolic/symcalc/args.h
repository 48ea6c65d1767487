#pragma once
// The small conversions between runtime values and symbolic objects that the
// symbolic module and the methods of expressions and polynomials share, and
// the fixed errors of the symbolic module.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "py/py.h"
#include "symbolic/poly.h"
#include "symbolic/sym.h"

namespace vq {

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
