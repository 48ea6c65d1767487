// The equilibria of y' = f(y) for a polynomial f, on the phase line: every
// distinct real root in ascending order, classified by the sign of f at
// exact rational points just left and right of it, so that no
// classification depends on rounding.
#include <string>
#include <vector>

#include "handwritten/handwritten.h"
#include "numeric/pymath.h"
#include "procedures.h"
#include "procedures/kept_answer.h"
#include "procedures/toolkit.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/methods.h"
#include "py/text.h"
#include "subject.h"
#include "symbolic/symmod/call.h"

namespace vq {
namespace {

PyResult sympy(std::string_view name, std::initializer_list<PyValue> args) {
  return sympy_call(name, PyArgs(args.begin(), args.size()));
}

// float(N(root, 30)): the sort key of the roots and their approximations.
PyResult root_to_float(PyArgs args) {
  const PyValue root = args.empty() ? make_none() : args[0];
  return to_float(VQ_TRY(sympy("N", {root, make_int(30)})));
}

// Poly(expand(e), y); a text that is not a polynomial in y is the user's.
PyResult polynomial_in_y(const PyValue& expression) {
  PyResult p = [&]() -> PyResult {
    const PyValue expanded = VQ_TRY(sympy("expand", {expression}));
    return sympy("Poly", {expanded, module_symbol_y()});
  }();
  if (!p.ok() && p.error().kind == PyErrorKind::Other && p.error().message == "PolynomialError") {
    return py_value_error("f(y) must be a polynomial in y for this capability");
  }
  return p;
}

PyResult equilibria_of(PyValue f) {
  const PyValue expression =
      VQ_TRY(call_handwritten("differential_equations:parse_text", {f, make_tuple({make_str("y")})}));
  const PyValue P = VQ_TRY(polynomial_in_y(expression));

  // Every coefficient is looked at before any is judged.
  const PyValue coefficients = VQ_TRY(call_method(P, "all_coeffs", {}));
  std::vector<PyValue> rational;
  for (const PyValue& c : VQ_TRY(iter_values(coefficients))) rational.push_back(VQ_TRY(get_attr(c, "is_rational")));
  for (const PyValue& r : rational) {
    if (!py_truthy(r)) return py_value_error("the polynomial needs rational coefficients");
  }

  const Val d = call_method(P, "degree", {});
  if (VQ_TRY(is_true(d < 1)) || VQ_TRY(is_true(Val(8) < d))) {
    return py_value_error("polynomials of degree 1 to 8 are supported");
  }

  // real_roots lists a root once per multiplicity; the set keeps one.
  const PyValue distinct = VQ_TRY(make_set(VQ_TRY(sympy("real_roots", {P}))));
  const PyValue sorted = VQ_TRY(py_sorted_by_key(distinct, make_function(root_to_float), false));
  const std::vector<PyValue> roots = VQ_TRY(iter_values(sorted));
  std::vector<PyValue> vals;
  for (const PyValue& r : roots) vals.push_back(VQ_TRY(root_to_float(PyArgs(&r, 1))));
  const size_t count = vals.size();

  // One exact test point left of every root, between each pair and right of
  // the last. The outer ones lie a whole |floor| or |ceil| further out, since
  // a root beyond 2^53 in size is no nearer its float than a unit: the
  // point floor(v) - 1 may then lie right of a root just below its float v.
  std::vector<PyValue> points;
  if (count > 0) {
    const Val floor = math_fn("floor", vals[0]);
    points.push_back(VQ_TRY(sympy("Rational", {VQ_TRY((floor - 1 - abs_value(floor)).result())})));
  }
  for (size_t i = 0; i + 1 < count; ++i) {
    // Halves added where the sum of two roots near the largest double
    // passes it.
    const Val sum = Val(vals[i]) + vals[i + 1];
    const bool beyond = !VQ_TRY(is_true(abs_value(sum) <= 1.7976931348623157e308));
    const PyValue mid_float = VQ_TRY((beyond ? Val(vals[i]) / 2 + Val(vals[i + 1]) / 2 : sum / 2).result());
    const PyValue mid = VQ_TRY(sympy("Rational", {make_str(py_repr(mid_float))}));
    // Neighbouring roots whose doubles are equal or adjacent have no float
    // between them.
    if (!VQ_TRY(py_lt(roots[i], mid)) || !VQ_TRY(py_lt(mid, roots[i + 1]))) {
      return py_value_error("two equilibria are too close to separate");
    }
    points.push_back(mid);
  }
  if (count > 0) {
    const Val ceil = math_fn("ceil", vals[count - 1]);
    points.push_back(VQ_TRY(sympy("Rational", {VQ_TRY((ceil + 1 + abs_value(ceil)).result())})));
  }

  std::vector<PyValue> signs;
  for (const PyValue& p : points) {
    const PyValue value = VQ_TRY(call_method(P, "eval", PyArgs(&p, 1)));
    signs.push_back(VQ_TRY(to_int(VQ_TRY(sympy("sign", {value})))));
  }

  std::vector<PyValue> words;
  for (size_t i = 0; i < count; ++i) {
    const Val left = signs[i], right = signs[i + 1];
    const char* word = "semi-stable";
    if (VQ_TRY(is_true(left > 0)) && VQ_TRY(is_true(right < 0))) {
      word = "stable";
    } else if (VQ_TRY(is_true(left < 0)) && VQ_TRY(is_true(right > 0))) {
      word = "unstable";
    }
    words.push_back(make_str(word));
  }
  std::vector<PyValue> equilibria;
  for (const PyValue& v : vals) equilibria.push_back(VQ_TRY(finite_result(v)));
  return result_dict({{"equilibria", make_list(std::move(equilibria))},
                      {"stability", make_list(std::move(words))},
                      {"count", make_int(static_cast<int64_t>(count))}});
}

PyResult autonomous_equilibria(PyValue f) {
  // The check's run takes the answer kept.
  const PyValue inputs[] = {f};
  return kept_answer("autonomous_equilibria", inputs, [&] { return equilibria_of(f); });
}

}  // namespace

VQ_PROCEDURE_ROW(autonomous_equilibria){
    .key = "autonomous_equilibria",
    .inputs = {"f"},
    .run = call_procedure<autonomous_equilibria>,
};

}  // namespace vq
