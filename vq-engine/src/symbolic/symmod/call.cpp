// The symbolic module's functions by name. Each reads its positional
// arguments, converts them with the shared argument helpers and hands the
// work to the algebra; keyword arguments never reach this door.
#include "symbolic/symmod/call.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/saturate.h"
#include "symbolic/poly.h"
#include "py/arith.h"
#include "py/convert.h"
#include "py/pyfrac.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/pysym/bridge.h"
#include "symbolic/symmod/integrate.h"
#include "symbolic/symmod/limit.h"
#include "series/pysum/entry.h"
#include "symbolic/realroots.h"
#include "symbolic/symcalc/diff.h"
#include "symbolic/symcalc/expand.h"
#include "symbolic/symcalc/args.h"
#include "symbolic/symprint.h"
#include "symbolic/symread.h"
#include "base/unicode.h"

namespace vq {
namespace {

// Turns a function name and its positional arguments into a result: sympy_call looks the name up
// in kHandlers, then among the one-argument functions, then tries sqrt. A handler converts its
// arguments to a SymExpr or Poly, runs the algebra and wraps the outcome as a PyValue, and VQ_TRY
// hands the first error straight back to the caller. Handlers may read args[0] without a size
// check because sympy_call refuses an empty argument list before it dispatches; arguments after
// the first are each handler's own to check.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

PyValue expr_value(SymExpr e) { return sym_expr_value(std::move(e)); }

PyError err_summation_missing_limits() { return py_type_error("summation() missing its limits"); }

// --- Conversions -------------------------------------------------------------

PyResult call_n(PyArgs args) {
  const PyValue& x = args[0];
  // Plain numbers skip the symbolic route, which has no form for an infinite or NaN float.
  if (x.is(PyKind::Int) || x.is(PyKind::Float)) return make_float(VQ_TRY(as_f64(x)));
  SymExpr e = VQ_TRY(value_to_sym_expr(x));
  BasicResult<double, EvalError> v = sym_eval_f64(e, no_variables);
  if (v.ok()) return make_float(v.value());
  // Only a value that left the reals is complex; every other failure (a free
  // symbol, a division by zero) is simply no number.
  if (v.error() == EvalError::NotReal) return make_complex(kNaN, kNaN);
  return make_float(kNaN);
}

PyResult call_sympify(PyArgs args) {
  const PyValue& x = args[0];
  if (x.is(PyKind::Str)) {
    // These four names are the symbols offered to the reader. The list is built on the first call
    // and reused by later ones.
    static const std::vector<std::string> kNames = {"x", "y", "z", "t"};
    SymTextResult r = read_user_expression(x.as_str(), kNames);
    if (!r.ok()) return py_value_error(std::move(r).error());
    return expr_value(std::move(r).value());
  }
  // A Poly goes back as it is; the line below would wrap it as a plain expression and lose its
  // type and generator.
  if (x.is(PyKind::Poly)) return x;
  return expr_value(VQ_TRY(value_to_sym_expr(x)));
}

PyResult call_integer(PyArgs args) {
  const PyValue& x = args[0];
  // Only a Float is truncated, toward zero and held within the int64 range: 2.9 gives 2 and -2.9
  // gives -2.
  if (x.is(PyKind::Float)) return expr_value(sym_int(saturating_trunc_i64(x.as_float())));
  return expr_value(VQ_TRY(value_to_sym_expr(x)));
}

// The text without the white space around it, as Python's str.strip() gives it.
std::string_view strip_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    // Moves by whole decoded characters, so white space of several bytes is skipped in one piece;
    // a malformed byte ends the leading run.
    std::optional<Utf8Scalar> s = utf8_decode(text, begin);
    if (!s || !uchar_is_white_space(s->cp)) break;
    begin += s->len;
  }
  // UTF-8 is decoded forwards, so the trailing edge is found by a second forward scan in which end
  // stays just past the last character that is not white space. For " 1/2 " begin is 1 and end
  // stops at 4, leaving "1/2"; for text of white space alone the scan never runs and the result is
  // empty.
  size_t end = begin;
  for (size_t pos = begin; pos < text.size();) {
    std::optional<Utf8Scalar> s = utf8_decode(text, pos);
    if (!s) {  // not well-formed: keep the byte, it is not white space
      end = ++pos;
      continue;
    }
    pos += s->len;
    if (!uchar_is_white_space(s->cp)) end = pos;
  }
  // The result is a view into the caller's text and must not outlive it.
  return text.substr(begin, end - begin);
}

PyResult call_rational(PyArgs args) {
  if (args.size() < 2) {
    const PyValue& x = args[0];
    if (x.is(PyKind::Str)) return expr_value(sym_number(VQ_TRY(fraction_from_text(strip_white_space(x.as_str())))));
    std::optional<SymExpr> q = number_to_sym(x);
    if (!q || !q->is(SymTag::Number)) return py_type_error("Rational() of this value");
    return expr_value(std::move(*q));
  }
  std::optional<SymExpr> p = number_to_sym(args[0]);
  std::optional<SymExpr> q = number_to_sym(args[1]);
  // Both tags are checked before num() is read below; a symbolic constant that is not a plain
  // Number is refused here.
  if (!p || !q || !p->is(SymTag::Number) || !q->is(SymTag::Number))
    return py_type_error("Rational() of these values");
  // Must come before the division, since a zero denominator has no rational quotient.
  if (q->num().is_zero()) return expr_value(sym_zoo());
  return expr_value(sym_num(p->num() / q->num()));
}

PyResult call_nsimplify(PyArgs args) {
  const PyValue& x = args[0];
  // A float is taken at its exact binary value: no nearby simple fraction is
  // searched for.
  if (std::optional<SymExpr> e = number_to_sym(x)) return expr_value(std::move(*e));
  // Finite floats have already returned above, so a Float that gets here is infinite or NaN.
  if (x.is(PyKind::Float)) return err_not_finite_number();
  return py_unsupported("nsimplify");
}

// --- Functions of one argument -----------------------------------------------

std::optional<SymFunc> function_named(std::string_view name) {
  // Relies on the SymFunc values running from 0 to kSymFuncCount - 1 without gaps.
  for (int i = 0; i < kSymFuncCount; ++i) {
    const SymFunc f = static_cast<SymFunc>(i);
    if (sym_func_name(f) == name) return f;
  }
  return std::nullopt;
}

// --- Algebra -----------------------------------------------------------------

PyResult call_expand(PyArgs args) {
  const PyValue& x = args[0];
  if (x.is(PyKind::Poly)) return x;
  return expr_value(VQ_TRY(sym_expand(VQ_TRY(value_to_sym_expr(x)))));
}

// cancel, together and simplify: the canonical form is all the simplification
// these names give.
PyResult call_unchanged(PyArgs args) { return expr_value(VQ_TRY(value_to_sym_expr(args[0]))); }

size_t free_symbol_count(const SymExpr& e) {
  std::vector<std::string> names;
  sym_free_symbols(e, names);
  return names.size();
}

PyResult call_fraction(PyArgs args) {
  SymExpr e = VQ_TRY(value_to_sym_expr(args[0]));
  // Only an expression in at most one symbol is split, because a Poly has a single generator. A
  // constant also takes this path, with default_variable supplying the generator name.
  if (free_symbol_count(e) <= 1) {
    if (std::optional<std::pair<Poly, Poly>> nd = rational_function_of(e, default_variable(e)))
      return make_tuple({expr_value(poly_to_sym(nd->first)), expr_value(poly_to_sym(nd->second))});
  }
  // Whatever was not split is returned over 1, so numerator divided by denominator still equals
  // the argument.
  return make_tuple({expr_value(std::move(e)), expr_value(sym_int(1))});
}

// The argument as a polynomial with rational coefficients in its first free
// symbol; nothing when it is not one.
PyResultOf<std::optional<Poly>> rational_poly_argument(const PyValue& x) {
  SymExpr e = VQ_TRY(value_to_sym_expr(x));
  BasicResult<Poly, PolyConversionError> p = sym_to_rational_poly(e, poly_generator(default_variable(e)));
  // Two kinds of failure stay apart: a value that is no expression has already returned its error,
  // while an expression that is no rational polynomial gives an empty optional, so that each
  // caller can word its own refusal.
  if (!p.ok()) return std::optional<Poly>();
  return std::optional<Poly>(std::move(p).value());
}

PyResult call_sqf_part(PyArgs args) {
  std::optional<Poly> p = VQ_TRY(rational_poly_argument(args[0]));
  if (!p) return err_sqf_part_refused();
  return expr_value(poly_to_sym(poly_sqf_part(*p)));
}

PyResult call_sqf_list(PyArgs args) {
  std::optional<Poly> p = VQ_TRY(rational_poly_argument(args[0]));
  if (!p) return err_sqf_list_refused();
  SqfList s = poly_sqf_list(*p);
  // Moving the coefficient out leaves s.factors intact, so it can still be read here.
  return make_tuple({expr_value(sym_number(std::move(s.coeff))), sqf_factors_to_expr_values(s.factors)});
}

PyResult call_poly(PyArgs args) {
  if (args.size() < 2) return err_poly_without_generator();
  Rc<SharedText> generator = poly_generator(VQ_TRY(expect_variable_name(args[1])));
  const PyValue& x = args[0];
  if (x.is(PyKind::Poly)) {
    Poly p;
    p.coeffs = value_poly(x).coeffs;
    p.generator = std::move(generator);
    return poly_value(std::move(p));
  }
  SymExpr e = VQ_TRY(value_to_sym_expr(x));
  // The generator is not moved here, because the symbolic path below still needs it.
  BasicResult<Poly, PolyConversionError> p = sym_to_rational_poly(e, generator);
  if (p.ok()) return poly_value(std::move(p).value());
  // Procedures compare this text, so it is the exception's bare name.
  if (p.error() == PolyConversionError::NotPolynomial) return py_other_error("PolynomialError");
  // Reached only when the conversion failed for a reason other than NotPolynomial, and the
  // dereference relies on sym_poly_coeffs giving a list then. Coefficients run from the lowest
  // degree up, so a*x + 1 in x gives 1, a. Zeros are dropped from the back to keep the last entry
  // the leading one; if all are zero the list ends empty.
  std::vector<SymExpr> coeffs = std::move(*sym_poly_coeffs(e, generator->text));
  while (!coeffs.empty() && coeffs.back().is(SymTag::Number) && coeffs.back().num().is_zero()) coeffs.pop_back();
  Poly symbolic;
  // Moved only now, after generator->text was read above.
  symbolic.generator = std::move(generator);
  symbolic.sym_coeffs = make_rc<SymList>();
  symbolic.sym_coeffs->items = std::move(coeffs);
  return poly_value(std::move(symbolic));
}

// The key of a double under IEEE's total order, as an unsigned integer.
uint64_t total_order_key(double x) {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  // Inverting a negative number's bits makes larger magnitudes sort lower, and setting the top bit
  // of the others puts them above every negative. So -1.0 comes before -0.0, whose key 0x7FFF...
  // is just below the 0x8000... of +0.0.
  return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

PyResult call_real_roots(PyArgs args) {
  Poly p = VQ_TRY(expect_poly(args[0]));
  SqfList s = poly_sqf_list(p);
  std::vector<std::pair<double, PyValue>> roots;
  // Each root is listed as often as its factor's multiplicity: (x - 1)**2 * (x + 2) gives -2, 1,
  // 1.
  for (const auto& [factor, multiplicity] : s.factors) {
    const Poly q = poly_sqf_part(factor);
    for (const RealRoot& r : isolate_real_roots(factor)) {
      const double key = real_root_to_f64(r, q.coeffs);
      // A rational root is returned exactly, as 1/2 for 2*x - 1, and others as floats, as for x**2
      // - 2. The double key orders both kinds.
      PyValue value = r.is_exact() ? expr_value(sym_number(r.value)) : make_float(key);
      for (uint32_t m = 0; m < multiplicity; ++m) roots.emplace_back(key, value);
    }
  }
  // Roots arrive factor by factor, so they need sorting across factors. The integer keys give even
  // a NaN a fixed place, which a plain < on doubles would not, and the sort needs a consistent
  // order. Equal keys keep their order of arrival.
  std::stable_sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) {
    return total_order_key(a.first) < total_order_key(b.first);
  });
  std::vector<PyValue> values;
  values.reserve(roots.size());
  for (auto& root : roots) values.push_back(std::move(root.second));
  return make_list(std::move(values));
}

PyResult call_sign(PyArgs args) {
  std::optional<SymExpr> e = number_to_sym(args[0]);
  if (!e) return py_type_error("sign() of this value");
  int sign = 0;
  if (e->is(SymTag::Number)) {
    // Taken from the exact rational, so a tiny value cannot round to zero.
    sign = e->num().sign();
  } else {
    // A symbolic constant is judged by its double value; a free symbol makes the evaluation fail
    // and ends as unsupported.
    BasicResult<double, EvalError> v = sym_eval_f64(*e, no_variables);
    if (!v.ok()) return py_unsupported("sign");
    sign = v.value() > 0 ? 1 : v.value() < 0 ? -1 : 0;  // NaN counts as 0
  }
  return expr_value(sym_int(sign));
}

PyResult call_prod(PyArgs args) {
  std::vector<PyValue> items = VQ_TRY(iter_values(args[0]));
  // Starting from a symbolic 1 gives an empty iterable the product 1.
  PyValue product = expr_value(sym_int(1));
  // Multiplies from left to right with the runtime's own operator, stopping at the first pair that
  // fails.
  for (const PyValue& item : items) product = VQ_TRY(py_mul(product, item));
  return product;
}

// --- Derivatives, integrals, limits and sums -----------------------------------

PyResult call_integrate(PyArgs args) {
  SymExpr e = VQ_TRY(value_to_sym_expr(args[0]));
  // The rest of the arguments is an empty span when only the expression was given.
  return sympy_integrate(e, args.subspan(1));
}

PyResult call_limit(PyArgs args) {
  SymExpr e = VQ_TRY(value_to_sym_expr(args[0]));
  if (args.size() < 2) return err_limit_needs_variable();
  std::string v = VQ_TRY(expect_variable_name(args[1]));
  // Checked after the variable name, so an invalid variable is reported ahead of a missing point.
  if (args.size() == 2) return err_limit_needs_point();
  // Without a fourth argument the limit is taken from the right.
  std::string_view direction = "+";
  if (args.size() >= 4) {
    if (!args[3].is(PyKind::Str)) return py_type_error("limit() direction");
    direction = args[3].as_str();
  }
  return sympy_limit(e, v, args[2], direction);
}

PyResult call_summation(PyArgs args) {
  SymExpr e = VQ_TRY(value_to_sym_expr(args[0]));
  if (args.size() < 2) return err_summation_missing_limits();
  std::vector<PyValue> limits = VQ_TRY(iter_values(args[1]));
  // Only a limits triple ending in the float +infinity passes; the size test comes first so that
  // limits[2] exists, and it also covers the reads of limits[0] and limits[1] below.
  const bool to_infinity = limits.size() == 3 && limits[2].is(PyKind::Float) &&
                           limits[2].as_float() == std::numeric_limits<double>::infinity();
  if (!to_infinity) return py_unsupported("summation other than up to infinity");
  std::string n = VQ_TRY(expect_variable_name(limits[0]));
  if (!limits[1].is(PyKind::Int)) return py_unsupported("summation from a start that is not an int");
  return expr_value(VQ_TRY(sympy_summation(e, n, limits[1].as_int())));
}

using Handler = PyResult (*)(PyArgs);
struct NamedHandler {
  std::string_view name;
  Handler handler;
};
// Names found here take precedence over the one-argument functions. Several names may share a
// handler, which is not told the name it was called by.
constexpr NamedHandler kHandlers[] = {
    {"N", call_n},
    {"S", call_sympify},
    {"sympify", call_sympify},
    {"Integer", call_integer},
    {"Rational", call_rational},
    {"nsimplify", call_nsimplify},
    {"expand", call_expand},
    {"cancel", call_unchanged},
    {"together", call_unchanged},
    {"simplify", call_unchanged},
    {"fraction", call_fraction},
    {"sqf_part", call_sqf_part},
    {"sqf_list", call_sqf_list},
    {"Poly", call_poly},
    {"real_roots", call_real_roots},
    {"sign", call_sign},
    {"prod", call_prod},
    {"diff", sympy_diff},
    {"integrate", call_integrate},
    {"limit", call_limit},
    {"summation", call_summation},
};

}  // namespace

PyResult sympy_call(std::string_view name, PyArgs args) {
  Handler handler = nullptr;
  for (const NamedHandler& h : kHandlers)
    if (h.name == name) handler = h.handler;
  // The function names are searched only when no handler matched.
  std::optional<SymFunc> func = handler ? std::nullopt : function_named(name);
  const bool is_sqrt = !handler && !func && name == "sqrt";
  // An unknown name is refused before the arguments are looked at, so it is reported as
  // unsupported even when called with none.
  if (!handler && !func && !is_sqrt) return py_unsupported("sympy." + std::string(name));
  // A summation with nothing at all lacks its limits as much as one with only
  // its term, and says so in the same words.
  if (handler == call_summation && args.empty()) return err_summation_missing_limits();
  // Every name reads a first argument; those that go through first_argument
  // and those that do not report its absence alike.
  VQ_TRY(first_argument(name, args));
  if (handler) return handler(args);
  // The one-argument functions and sqrt read only args[0]; further arguments are ignored.
  SymExpr x = VQ_TRY(value_to_sym_expr(args[0]));
  if (is_sqrt) return expr_value(sym_sqrt(std::move(x)));
  // func holds a value here, since handlers, sqrt and unknown names have all returned by now.
  return expr_value(sym_apply(*func, std::move(x)));
}

}  // namespace vq
