// The methods of expression and polynomial values. Receivers never change;
// every result is a new value.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "symbolic/pysym/subs.h"
#include "symbolic/pysym/bridge.h"
#include "symbolic/symmod/call.h"
#include "symbolic/symmod/integrate.h"
#include "symbolic/symcalc/expand.h"
#include "symbolic/symcalc/args.h"
#include "symbolic/symprint.h"
#include "py/convert.h"
#include "py/methods/tables.h"

namespace vq::methods {

namespace {

// The symbolic module's functions by name: methods answer exactly as the
// module's functions of the same name do.
PyResult call_symbolic_module(std::string_view name, PyArgs args) { return sympy_call(name, args); }

PyResult integrate_expression(const SymExpr& e, PyArgs args) { return sympy_integrate(e, args); }

// The receiver followed by the arguments, as the module's functions take them.
std::vector<PyValue> with_receiver(const PyValue& receiver, PyArgs args) {
  std::vector<PyValue> all;
  all.reserve(args.size() + 1);
  all.push_back(receiver);
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

// One matching argument is enough, and a call with no arguments gives False.
PyResult expression_has(const SymExpr& e, PyArgs args) {
  for (const PyValue& a : args)
    if (a.is(PyKind::Sym) && sym_has_subexpr(e, value_sym(a))) return make_bool(true);
  return make_bool(false);
}

// Takes either one dict of replacements or a variable name followed by its value; arguments after
// the second are ignored. Both forms end as one list of bindings handed to a single substitution
// call.
PyResult expression_subs(const SymExpr& e, PyArgs args) {
  if (args.empty()) return py_type_error(".subs() missing an argument");
  SymBindings bindings;
  if (args.size() == 1) {
    if (!args[0].is(PyKind::Dict)) return py_type_error("subs() arguments");
    DictBox& d = args[0].dict();
    // Held until the bindings are built, because `d.items` is read in place and not copied.
    SharedBorrow reading(d.borrow);
    bindings = VQ_TRY(sym_bindings_from_values(d.items));
  } else {
    std::string name = VQ_TRY(expect_variable_name(args[0]));
    SymExpr value = VQ_TRY(value_to_sym_expr(args[1]));
    bindings.push_back({std::move(name), std::move(value)});
  }
  return sym_expr_value(sym_subs(e, bindings));
}

// Some methods work on the expression directly, while diff and evalf go through the symbolic
// module, which expects the receiver as its first argument.
PyResult expression_method(const PyValue& receiver, std::string_view name, PyArgs args) {
  const SymExpr& e = value_sym(receiver);
  if (name == "has") return expression_has(e, args);
  if (name == "subs") return expression_subs(e, args);
  if (name == "diff") {
    std::vector<PyValue> all = with_receiver(receiver, args);
    return call_symbolic_module("diff", all);
  }
  if (name == "evalf") {
    // A precision argument is ignored: the value is always a double.
    std::vector<PyValue> alone = with_receiver(receiver, {});
    return call_symbolic_module("N", alone);
  }
  if (name == "expand") return sym_expr_value(VQ_TRY(sym_expand(e)));
  if (name == "as_expr") return sym_expr_value(e);
  if (name == "integrate") return integrate_expression(e, args);
  return py_unsupported("expression method ." + std::string(name));
}

PyValue coefficient_list(std::vector<SymExpr> coefficients) {
  return make_list(sym_vec_to_values(std::move(coefficients)));
}

// A point that converts to an exact number gives an exact result; a float, or a point with no such
// form, is evaluated in doubles.
PyResult poly_eval(const Poly& p, PyArgs args) {
  if (args.empty()) return err_eval_needs_point();
  const PyValue& x = args[0];
  // A float skips the exact path so that a float point gives a float answer.
  if (!x.is(PyKind::Float)) {
    std::optional<SymExpr> exact = number_to_sym(x);
    if (exact && exact->is(SymTag::Number))
      return sym_expr_value(sym_number(poly_eval_rational(p.coeffs, exact->number())));
  }
  double xv = VQ_TRY(as_f64(x));
  double acc = 0.0;
  // Horner's rule from the highest power down, with coefficients stored lowest first. For x**2 +
  // 3, stored as [3, 0, 1], at 2.0 the accumulator goes 1, 2, 7. With no coefficients the loop
  // does not run and the result is 0.0. The decrement sits in the condition because the index is
  // unsigned and could not go below zero to end the loop.
  for (size_t i = p.coeffs.size(); i-- > 0;) {
    // A coefficient beyond the double range has no double value: it reads as NaN, not as an infinity.
    double c = p.coeffs[i].to_double();
    if (std::isinf(c)) c = std::numeric_limits<double>::quiet_NaN();
    acc = acc * xv + c;
  }
  return make_float(acc);
}

// Requires a polynomial without symbolic coefficients, as everything here reads `p.coeffs`. Only
// eval looks at the arguments.
PyResult rational_poly_method(const Poly& p, std::string_view name, PyArgs args) {
  if (name == "degree") {
    // The zero polynomial has no coefficients, and its degree is minus infinity, which only a
    // float can hold. Without this case the line below would give -1.
    if (p.coeffs.empty()) return make_float(-std::numeric_limits<double>::infinity());
    return make_int(static_cast<int64_t>(p.coeffs.size()) - 1);
  }
  if (name == "all_coeffs") {
    std::vector<SymExpr> items;
    // Reversed so that the highest power comes first: x**2 + 3 gives 1, 0, 3.
    for (Rational& c : coeffs_reversed(p.coeffs)) items.push_back(sym_number(std::move(c)));
    return coefficient_list(std::move(items));
  }
  if (name == "as_expr") return sym_expr_value(poly_to_sym(p));
  if (name == "diff") return poly_value(poly_derivative(p));
  if (name == "integrate") return poly_value(poly_integrate(p));
  if (name == "monic") return poly_value(poly_monic(p));
  if (name == "sqf_part") return poly_value(poly_sqf_part(p));
  if (name == "sqf_list") {
    SqfList s = poly_sqf_list(p);
    // A pair of the constant factor, as an expression, and the converted list of factors.
    return make_tuple({sym_expr_value(sym_number(std::move(s.coeff))), sqf_factors_to_values(s.factors)});
  }
  if (name == "eval") return poly_eval(p, args);
  return py_unsupported("polynomial method ." + std::string(name));
}

// A polynomial whose coefficients are not all rational answers only what its
// symbolic coefficients can tell.
PyResult symbolic_poly_method(const Poly& p, std::string_view name) {
  // The caller must have checked that `sym_coeffs` is set. The items run from the constant term
  // upward, so three of them mean degree 2.
  const std::vector<SymExpr>& cs = p.sym_coeffs->items;
  if (name == "degree") return make_int(static_cast<int64_t>(cs.size()) - 1);
  if (name == "as_expr") {
    const SymExpr g = sym_symbol(p.gen());
    std::vector<SymExpr> terms;
    terms.reserve(cs.size());
    for (size_t i = 0; i < cs.size(); ++i) {
      // The index is the exponent: items [a, b] give a term for a times g**0 and one for b times
      // g**1, which are then added together.
      SymExpr power = sym_pow(g, sym_int(static_cast<int64_t>(i)));
      terms.push_back(i == 0 ? sym_mul2(std::move(power), cs[i]) : sym_mul({std::move(power), cs[i]}));
    }
    return sym_expr_value(sym_add(std::move(terms)));
  }
  // The reverse iterators copy the items into a new vector, highest power first, and leave the
  // polynomial's own order alone.
  if (name == "all_coeffs") return coefficient_list(std::vector<SymExpr>(cs.rbegin(), cs.rend()));
  return py_unsupported("method ." + std::string(name) + " of a polynomial with irrational coefficients");
}

}  // namespace

// The receiver must be an expression or a polynomial, the two kinds that call_method sends here.
PyResult symbolic_method(const PyValue& receiver, std::string_view name, PyArgs args) {
  if (receiver.is(PyKind::Sym)) return expression_method(receiver, name, args);
  const Poly& p = value_poly(receiver);
  // Tested before the rational methods are tried, because those never look at symbolic
  // coefficients.
  if (p.sym_coeffs) return symbolic_poly_method(p, name);
  return rational_poly_method(p, name, args);
}

}  // namespace vq::methods
