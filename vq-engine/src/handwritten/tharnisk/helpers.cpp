// The helpers of the tharnisk model, the default model of a key without
// ':': each reads its positional arguments, converts them and hands them to
// its worker (handwritten/tharnisk.h); the reading of numbers and
// polynomials is answered here.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/saturate.h"
#include "handwritten/expression_text.h"
#include "handwritten/models.h"
#include "handwritten/tharnisk.h"
#include "py/convert.h"
#include "py/text.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/pysym/bridge.h"
#include "symbolic/pysym/compile.h"
#include "symbolic/symcalc/diff.h"
#include "symbolic/symcalc/args.h"
#include "symbolic/symread.h"

namespace vq {
namespace {

// Argument `index` converted to a double; the missing-argument error first.
PyResultOf<double> float_arg(HelperArgs args, size_t index, std::string_view name, std::string_view helper) {
  const PyValue v = VQ_TRY(fetch_helper_arg(args, index, name, helper));
  return as_f64(v);
}

// The expression of argument `index` (value_to_sym_expr).
PyResultOf<SymExpr> expression_arg(HelperArgs args, size_t index, std::string_view name, std::string_view helper) {
  const PyValue v = VQ_TRY(fetch_helper_arg(args, index, name, helper));
  return value_to_sym_expr(v);
}

// The optional argument at `index`, empty when it is not given.
HelperArg optional_arg(HelperArgs args, size_t index) {
  return helper_arg_given(args, index) ? HelperArg(clone_value(*args[index])) : HelperArg();
}

// parse_expr(text[, names]) and its two other names: the text as an expression value.
PyResult parse_expr(std::string_view helper, HelperArgs args) {
  const PyValue text = VQ_TRY(fetch_helper_arg(args, 0, "text", helper));
  return parse_expression_value(text, optional_arg(args, 1));
}

// fx(text[, names]): the text as a function of the names (x by default),
// evaluated at the working precision.
PyResult fx(HelperArgs args) {
  const PyValue text = VQ_TRY(fetch_helper_arg(args, 0, "text", "fx"));
  const HelperArg names = optional_arg(args, 1);
  const PyValue expression = VQ_TRY(parse_expression_value(text, names));
  const SymExpr e = VQ_TRY(value_to_sym_expr(expression));
  std::vector<std::string> variables{"x"};
  if (names) variables = VQ_TRY(variable_names_from_value(*names));
  return compile_expression(e, std::move(variables), true);
}

// _compile(e, names[, mp]): the expression as a function of the names, at the
// working precision unless mp is false.
PyResult compile_helper(HelperArgs args) {
  const SymExpr e = VQ_TRY(expression_arg(args, 0, "e", "_compile"));
  const PyValue names_value = VQ_TRY(fetch_helper_arg(args, 1, "names", "_compile"));
  std::vector<std::string> names = VQ_TRY(variable_names_from_value(names_value));
  const bool mp = helper_arg_given(args, 2) ? py_truthy(*args[2]) : true;
  return compile_expression(e, std::move(names), mp);
}

// _mp_diff(text, a[, n]): the n-th derivative in x at a (n = 1 by default).
PyResult mp_diff_helper(HelperArgs args) {
  const PyValue text = VQ_TRY(fetch_helper_arg(args, 0, "text", "_mp_diff"));
  const PyValue expression = VQ_TRY(parse_expression_value(text, HelperArg()));
  const SymExpr e = VQ_TRY(value_to_sym_expr(expression));
  const double a = VQ_TRY(float_arg(args, 1, "a", "_mp_diff"));
  uint64_t n = 1;
  if (helper_arg_given(args, 2)) n = saturating_trunc_u64(VQ_TRY(as_f64(*args[2])));
  // The expansion keeps n + 1 coefficients in every node.
  if (n > kMaxDerivativeOrder) return py_unsupported("a derivative of an order above 1000");
  const BasicResult<double, EvalError> d = derivative_at_point(e, "x", a, n);
  if (!d.ok()) return expression_undefined_error(d.error());
  return make_float(*d);
}

// at(e, names, *coordinates): e at the point, as a float.
PyResult at(HelperArgs args) {
  const SymExpr e = VQ_TRY(expression_arg(args, 0, "e", "at"));
  if (!helper_arg_given(args, 1)) return at_missing_names_error();
  const std::vector<std::string> names = VQ_TRY(variable_names_from_value(*args[1]));
  std::vector<PyValue> coordinates;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i]) coordinates.push_back(clone_value(*args[i]));
  }
  return evaluate_at_point(e, names, coordinates);
}

// real_roots_in(p, a, b): the real roots of the polynomial strictly between a and b.
PyResult real_roots_in(HelperArgs args) {
  const PyValue p = VQ_TRY(fetch_helper_arg(args, 0, "p", "real_roots_in"));
  const Poly poly = VQ_TRY(expect_poly(p));
  const double a = VQ_TRY(float_arg(args, 1, "a", "real_roots_in"));
  const double b = VQ_TRY(float_arg(args, 2, "b", "real_roots_in"));
  return real_roots_in_interval(poly, a, b, true);
}

// show(e): the printed text with ^ for powers.
PyResult show(HelperArgs args) {
  const SymExpr e = VQ_TRY(expression_arg(args, 0, "e", "show"));
  return make_str_owned(show_expression_text(e));
}

// _nsum(a, k): the sum of the term a (text in n) from n = k on.
PyResult nsum(HelperArgs args) {
  const PyValue term = VQ_TRY(fetch_helper_arg(args, 0, "a", "_nsum"));
  const PyValue start = VQ_TRY(fetch_helper_arg(args, 1, "k", "_nsum"));
  return numeric_series_sum(term, start);
}

// quad(f, a, b): the integral of the function value over [a, b].
PyResult quad(HelperArgs args) {
  const PyValue f = VQ_TRY(fetch_helper_arg(args, 0, "f", "quad"));
  const double a = VQ_TRY(float_arg(args, 1, "a", "quad"));
  const double b = VQ_TRY(float_arg(args, 2, "b", "quad"));
  return quad_of_function(f, a, b);
}

// _gl(F, a, b): the integral by Gauss-Legendre panels, from 8 panels.
PyResult gauss_legendre(HelperArgs args) {
  const PyValue f = VQ_TRY(fetch_helper_arg(args, 0, "F", "_gl"));
  const double a = VQ_TRY(float_arg(args, 1, "a", "_gl"));
  const double b = VQ_TRY(float_arg(args, 2, "b", "_gl"));
  return make_float(VQ_TRY(gauss_legendre_32(f, a, b, 8)));
}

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

// continuous_on(e, var, a, b): None when e is continuous and real on [a, b].
PyResult continuous_on(HelperArgs args) {
  const SymExpr e = VQ_TRY(expression_arg(args, 0, "e", "continuous_on"));
  const PyValue var_value = VQ_TRY(fetch_helper_arg(args, 1, "var", "continuous_on"));
  const std::string var = VQ_TRY(expect_variable_name(var_value));
  const double a = VQ_TRY(float_arg(args, 2, "a", "continuous_on"));
  const double b = VQ_TRY(float_arg(args, 3, "b", "continuous_on"));
  VQ_TRY(continuous_on_interval(e, var, a, b));
  return make_none();
}

// _verify_ratio(i, o): the residual of a claimed ratio test.
PyResult verify_ratio(HelperArgs args) {
  const PyValue inputs = VQ_TRY(fetch_helper_arg(args, 0, "i", "_verify_ratio"));
  const PyValue outputs = VQ_TRY(fetch_helper_arg(args, 1, "o", "_verify_ratio"));
  return ratio_test_verdict(inputs, outputs);
}

// improper_integral(f, a): the integral of f from a to infinity.
PyResult improper_integral(HelperArgs args) {
  const PyValue f = VQ_TRY(fetch_helper_arg(args, 0, "f", "improper_integral"));
  const double a = VQ_TRY(float_arg(args, 1, "a", "improper_integral"));
  return improper_integral_verdict(f, a);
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
  if (helper == "parse_expr" || helper == "_parse_expr" || helper == "_parse_cached") return parse_expr(helper, args);
  if (helper == "fx") return fx(args);
  if (helper == "_compile") return compile_helper(args);
  if (helper == "_mp_diff") return mp_diff_helper(args);
  if (helper == "at") return at(args);
  if (helper == "real_roots_in") return real_roots_in(args);
  if (helper == "show") return show(args);
  if (helper == "_nsum") return nsum(args);
  if (helper == "quad") return quad(args);
  if (helper == "_gl") return gauss_legendre(args);
  if (helper == "continuous_on") return continuous_on(args);
  if (helper == "_verify_ratio") return verify_ratio(args);
  if (helper == "improper_integral") return improper_integral(args);
  return py_unsupported("helper " + std::string(helper));
}

}  // namespace vq
