// Reading the arguments of the symbolic module and building its results.
#include "symbolic/symcalc/args.h"

#include <string>
#include <vector>

#include "symbolic/pysym/bridge.h"
#include "symbolic/symprint.h"

namespace vq {

// The name only fills the error text: "diff" with an empty list gives "sympy.diff() missing an
// argument". sympy_diff leaves its empty case to this call and tests for a missing variable
// afterwards.
PyResult first_argument(std::string_view name, PyArgs args) {
  if (args.empty()) return py_type_error("sympy." + std::string(name) + "() missing an argument");
  return clone_value(args[0]);
}

PyResultOf<Poly> expect_poly(const PyValue& v) {
  if (!v.is(PyKind::Poly)) return py_type_error("a polynomial is expected");
  return value_poly(v);
}

std::string default_variable(const SymExpr& e) {
  std::vector<std::string> names;
  sym_free_symbols(e, names);
  // A constant expression leaves the list empty, and front() of an empty vector is undefined, so
  // the fallback has to come first.
  if (names.empty()) return "x";
  return names.front();
}

// The order of the factors is kept: {x, 1} and {x + 1, 2} become [(x, 1), (x + 1, 2)].
PyValue sqf_factors_to_expr_values(const std::vector<std::pair<Poly, uint32_t>>& factors) {
  std::vector<PyValue> items;
  items.reserve(factors.size());
  for (const auto& [factor, multiplicity] : factors)
    items.push_back(make_tuple({sym_expr_value(poly_to_sym(factor)), make_int(multiplicity)}));
  return make_list(std::move(items));
}

std::optional<PyResultOf<std::string>> variable_names_next(PyArgs values, size_t* cursor) {
  if (*cursor >= values.size()) return std::nullopt;
  // The cursor moves before the conversion is known to succeed, so a rejected value is consumed
  // too. Nothing means the end of the list; a failure arrives inside the optional.
  return expect_variable_name(values[(*cursor)++]);
}

PyError err_eval_needs_point() { return py_type_error("eval() needs a point"); }
PyError err_poly_without_generator() { return py_unsupported("Poly without a generator"); }
PyError err_sqf_list_refused() { return py_unsupported("sqf_list of a non-polynomial"); }
PyError err_sqf_part_refused() { return py_unsupported("sqf_part of a non-polynomial"); }
PyError err_limit_needs_variable() { return py_type_error("limit() needs a variable"); }
PyError err_limit_needs_point() { return py_type_error("limit() needs a point"); }
PyError err_not_finite_number() { return py_value_error("not a finite number"); }

}  // namespace vq
