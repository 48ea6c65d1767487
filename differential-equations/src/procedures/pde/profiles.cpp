// Polynomial profiles typed as text: read by the subject's expression reader
// and accepted only as polynomials in x with rational coefficients of a
// bounded degree, so that the sine coefficients can be taken in closed form.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "handwritten/handwritten.h"
#include "procedures/pde/pde.h"
#include "procedures/toolkit.h"
#include "py/builtins.h"
#include "py/convert.h"
#include "py/kept.h"
#include "py/methods.h"
#include "py/pyfmt.h"
#include "subject.h"
#include "symbolic/symmod/call.h"

namespace vq {

namespace {

bool is_polynomial_error(const PyError& e) { return e.kind == PyErrorKind::Other && e.message == "PolynomialError"; }

// The polynomial in x of an expression value, or Value "this capability needs
// f(x) to be a polynomial in x" for one that is not.
PyResult polynomial_in_x(const PyValue& expression) {
  const PyValue expand_args[] = {expression};
  PyResult expanded = sympy_call("expand", expand_args);
  PyResult p = expanded;
  if (expanded.ok()) {
    const PyValue poly_args[] = {expanded.value(), module_symbol_x()};
    p = sympy_call("Poly", poly_args);
  }
  if (!p.ok() && is_polynomial_error(p.error())) return py_value_error("this capability needs f(x) to be a polynomial in x");
  return p;
}

// The coefficients in ascending powers, as floats.
PyResultOf<std::vector<PyValue>> ascending_coefficients(const PyValue& f, const PyValue& cap) {
  const PyValue expression =
      VQ_TRY(call_handwritten("differential_equations:parse_text", {f, make_tuple({make_str("x")})}));
  const PyValue p = VQ_TRY(polynomial_in_x(expression));

  // Every coefficient's attribute is read before any is judged.
  const std::vector<PyValue> coeffs = VQ_TRY(iter_values(VQ_TRY(call_method(p, "all_coeffs", {}))));
  std::vector<bool> rational;
  rational.reserve(coeffs.size());
  for (const PyValue& c : coeffs) rational.push_back(py_truthy(VQ_TRY(get_attr(c, "is_rational"))));
  for (bool r : rational)
    if (!r) return py_value_error("the polynomial needs rational coefficients");

  const PyValue degree = VQ_TRY(call_method(p, "degree", {}));
  if (VQ_TRY(is_true(Val(cap) < degree)))
    return py_value_error("polynomials up to degree " + VQ_TRY(py_format(cap, "")) + " are supported");

  const std::vector<PyValue> descending = VQ_TRY(iter_values(VQ_TRY(call_method(p, "all_coeffs", {}))));
  std::vector<PyValue> ascending;
  ascending.reserve(descending.size());
  for (auto it = descending.rbegin(); it != descending.rend(); ++it) ascending.push_back(VQ_TRY(to_float(*it)));
  return ascending;
}

// The last profiles this thread read: a figure runs a series capability a
// hundred times over with the same profile, and each answer's check once more.
using KeptCoefficients = KeptResults<std::pair<std::string, int64_t>, PyResultOf<std::vector<PyValue>>, 8>;

}  // namespace

PyResult polynomial_coefficients(const PyValue& f, const PyValue& cap) {
  PyResultOf<std::vector<PyValue>> coefficients = [&] {
    if (!f.is(PyKind::Str) || !cap.is(PyKind::Int)) return ascending_coefficients(f, cap);
    thread_local KeptCoefficients kept;
    return kept_or_computed(kept, std::pair{std::string(f.as_str()), cap.as_int()},
                            [&] { return ascending_coefficients(f, cap); });
  }();
  if (!coefficients.ok()) return std::move(coefficients).error();
  // A fresh list each time: a list can be changed in place, a kept one must not be.
  return make_list(std::move(coefficients).value());
}

}  // namespace vq
