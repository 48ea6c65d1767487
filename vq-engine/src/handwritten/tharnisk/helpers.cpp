// The helpers of the tharnisk model, the default model of a key without ':'.
// The helpers that forward to the summation, limit, quadrature and calculus
// workers answer Unsupported until those workers are part of the engine; the
// reading of numbers and polynomials is answered here.
#include <cmath>
#include <string>
#include <vector>

#include "handwritten/expression_text.h"
#include "handwritten/models.h"
#include "py/convert.h"
#include "py/text.h"
#include "symbolic/pysym.h"
#include "symbolic/symread.h"

namespace vq {
namespace {

// The helpers whose workers are not part of the engine yet.
constexpr std::string_view kAwaitingWorkers[] = {
    "fx",   "at",          "_gl",           "quad",          "show",          "_nsum",
    "_compile", "_mp_diff", "parse_expr", "_parse_expr", "_parse_cached", "continuous_on",
    "real_roots_in", "_verify_ratio", "improper_integral",
};

// number(text): a number as a float; any other value by its str() text read
// as a constant expression.
PyResult number(HelperArgs args) {
  const PyValue text = VQ_TRY(fetch_helper_arg(args, 0, "text", "number"));
  if (text.is(PyKind::Int) || text.is(PyKind::BigInt) || text.is(PyKind::Float)) {
    return make_float(VQ_TRY(as_f64(text)));
  }
  const std::string typed = py_str(text);
  SymTextResult read = read_user_expression(typed, {});
  if (!read.ok()) return py_value_error(std::move(read).error());
  const auto value = sym_eval_f64(read.value(), no_variables);
  if (!value.ok() || !std::isfinite(value.value())) {
    return py_value_error(py_repr(make_str(typed)) + " is not a finite real number");
  }
  return make_float(value.value());
}

// poly_of(text[, var]): the text as a polynomial in var (x by default) with
// rational coefficients.
PyResult poly_of(HelperArgs args) {
  std::string var = "x";
  if (helper_arg_given(args, 1)) var = VQ_TRY(expect_variable_name(*args[1]));
  const PyValue text = VQ_TRY(fetch_helper_arg(args, 0, "text", "poly_of"));
  const HelperArg names = make_tuple({make_str(var)});
  const PyValue expression = VQ_TRY(parse_expression_value(text, names));
  const SymExpr e = VQ_TRY(value_to_sym_expr(expression));
  auto poly = sym_to_rational_poly(e, poly_generator(var));
  if (!poly.ok()) {
    return py_value_error(poly.error() == PolyConversionError::NotPolynomial ? "this capability needs a polynomial"
                                                                             : "the polynomial needs rational coefficients");
  }
  return poly_value(std::move(poly).value());
}

}  // namespace

PyResult parse_expression_value(const PyValue& text, const HelperArg& names) {
  if (!text.is(PyKind::Str)) return py_value_error("the expression must be text");
  std::vector<std::string> variables{"x"};
  if (names) variables = VQ_TRY(variable_names_from_value(*names));
  SymTextResult read = read_user_expression(text.as_str(), variables);
  if (!read.ok()) return py_value_error(std::move(read).error());
  return sym_expr_value(std::move(read).value());
}

PyResult handwritten_tharnisk(std::string_view helper, HelperArgs args) {
  if (helper == "number") return number(args);
  if (helper == "poly_of") return poly_of(args);
  for (std::string_view name : kAwaitingWorkers) {
    if (helper == name) return py_unsupported("helper " + std::string(helper) + " is not available in this build");
  }
  return py_unsupported("helper " + std::string(helper));
}

}  // namespace vq
