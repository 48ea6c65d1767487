// Derivatives and values of expressions at a point, real roots of a
// polynomial between two ends, and the printed text of an expression.
#include <cmath>
#include <compare>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handwritten/tharnisk.h"
#include "handwritten/tharnisk/scope.h"
#include "numeric/pympf/context.h"
#include "py/convert.h"
#include "py/pyfrac.h"
#include "symbolic/realroots.h"
#include "symbolic/symcalc/args.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/pysym/compile.h"
#include "symbolic/symmod/derivatives.h"
#include "symbolic/symprint.h"
#include "symbolic/symread.h"

namespace vq {

// Does the work behind the `_mp_diff`, `at`, `real_roots_in` and `show` helpers, which convert
// their arguments before calling in here. Failures come back as values rather than exceptions:
// `derivative_at_point` returns a bare `EvalError`, which its caller turns into a message with
// `expression_undefined_error`. The functions keep no data between calls; only `evaluate_at_point`
// touches the working precision.
BasicResult<double, EvalError> derivative_at_point(const SymExpr& e, std::string_view variable, double x,
                                                   uint64_t n) {
  const std::string names[] = {std::string(variable)};
  const double point[] = {x};
  const double direction[] = {1.0};
  return derivative_along(e, names, point, direction, n);
}

PyResult evaluate_at_point(const SymExpr& e, const std::vector<std::string>& names,
                           std::span<const PyValue> coordinates) {
  if (sym_has_zoo_or_nan(e)) return py_value_error("the expression is undefined there");
  // Has to be a named local set before compiling and calling: it holds the 30-digit precision
  // until the function returns.
  const PrecisionRestore restore(VQ_TRY(mp_enter_precision("workdps", make_int(30))));
  const PyValue f = VQ_TRY(compile_expression(e, names, true));
  const PyValue value = VQ_TRY(call_value(f, PyArgs(coordinates.data(), coordinates.size())));
  const double x = VQ_TRY(as_f64(value));
  if (!std::isfinite(x)) return py_value_error("the result is not finite");
  return make_float(x);
}

PyResult real_roots_in_interval(const Poly& p, double a, double b, bool open) {
  if (p.coeffs.empty()) {
    // A polynomial whose coefficients are not all rational keeps them apart
    // and has no rational ones: it is not the zero polynomial.
    if (p.sym_coeffs) return py_value_error("the polynomial needs rational coefficients");
    return py_value_error("the polynomial is identically zero");
  }
  // A nonzero constant has no roots; the empty list of the zero polynomial was refused above.
  if (p.coeffs.size() == 1) return make_list({});
  const std::optional<Rational> lo = rational_from_float_repr(a);
  const std::optional<Rational> hi = rational_from_float_repr(b);
  if (!lo || !hi) return err_not_finite_number();
  // Reversed ends give an empty list and are not swapped, unlike in `continuous_on_interval`.
  if (*lo > *hi) return make_list({});
  // Same roots as p but each one simple, so the sign changes across every root and its interval
  // can be narrowed.
  const std::vector<Rational> square_free = poly_sqf_part(p).coeffs;
  std::vector<PyValue> kept;
  for (RealRoot root : isolate_real_roots(p)) {
    const std::strong_ordering above_lo = cmp_root_to_rational(root, square_free, *lo);
    const std::strong_ordering below_hi = cmp_root_to_rational(root, square_free, *hi);
    // For x^2 - x between 0 and 1, open drops both roots and closed keeps both.
    const bool inside = open ? (above_lo > 0 && below_hi < 0) : (above_lo >= 0 && below_hi <= 0);
    if (!inside) continue;
    if (root.is_exact()) {
      kept.push_back(sym_expr_value(sym_number(root.value)));
    } else {
      kept.push_back(make_float(real_root_to_f64(root, square_free)));
    }
  }
  return make_list(std::move(kept));
}

std::string show_expression_text(const SymExpr& e) {
  const std::string text = sym_display(e);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both stars are consumed at once, so 2*x**3 becomes 2*x^3 and a single star stays.
    if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      out += '^';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

PyError at_missing_names_error() { return py_type_error("at() missing names"); }

// Shared with the ratio test, which maps its `MpEvalError` to an `EvalError` first.
PyError expression_undefined_error(EvalError kind) {
  return py_value_error("the expression is not defined there (" + std::string(eval_error_name(kind)) + ")");
}

}  // namespace vq
