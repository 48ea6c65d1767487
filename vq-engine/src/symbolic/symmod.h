#pragma once
// The symbolic module as procedures reach it by name (a small work-alike of
// sympy), with the integrator and the limit front it routes to; and
// derivatives of expressions at a point, taken from truncated Taylor series in
// double precision instead of symbolic derivatives.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "py/py.h"
#include "symbolic/pysym.h"
#include "base/result.h"
#include "symbolic/sym.h"
#include "symbolic/symcalc.h"

namespace vq {

// --- The module by name -------------------------------------------------------

// sympy.<name>(*args) for N, S, sympify, Integer, Rational, nsimplify, the
// function names and sqrt, expand, cancel, together, simplify, fraction,
// sqf_part, sqf_list, Poly, real_roots, sign, prod, diff, integrate, limit and
// summation. Fails with Type "sympy.{name}() missing an argument" for no
// argument, Unsupported "sympy.{name}" for any other name, and the errors each
// name documents (argument conversions, sympy_diff's, "PolynomialError"
// (Other) of Poly, the integrator's and the limit front's errors).
PyResult sympy_call(std::string_view name, PyArgs args);

// --- Integration ----------------------------------------------------------------

// e integrated over each argument in turn (a variable, or a 3-tuple (variable,
// lower, upper) for a definite integral), expanded, as an expression value.
// Fails with Unsupported "integrate without a variable", Type "a variable is
// expected", the Type error of a bound that is no expression, and the errors
// of sym_integrate.
PyResult sympy_integrate(const SymExpr& e, PyArgs args);
// An antiderivative of e in the variable v (no constant): polynomials in v and
// constant multiples of sin, cos and exp of a linear argument, term by term
// after expansion. Unsupported "integrate of a non-polynomial" otherwise.
PyResultOf<SymExpr> sym_integrate(const SymExpr& e, std::string_view v);
// The antiderivative of the polynomial with these ascending coefficients in v;
// the empty list gives 0. Never fails.
SymExpr integrate_coeffs(const std::vector<SymExpr>& coeffs, std::string_view v);

// --- Limits ---------------------------------------------------------------------

// A reason why the summation and limit engine gave no answer.
struct NotModelled {
  std::string reason;
  // NotModelled("reason") with the reason quoted and escaped.
  std::string debug_text() const;
};

// One one-sided limit: a finite value, unbounded growth (sign not tracked),
// or no decision.
struct LimitOutcome {
  enum class Kind : uint8_t { Finite, ComplexInfinity, Undetermined };
  Kind kind = Kind::Undetermined;
  SymExpr value;  // Finite

  static LimitOutcome finite(SymExpr v) { return {Kind::Finite, std::move(v)}; }
  static LimitOutcome complex_infinity() { return {Kind::ComplexInfinity, SymExpr()}; }
  static LimitOutcome undetermined() { return {Kind::Undetermined, SymExpr()}; }
};

// limit(e, v, point, direction) of the module: float +-inf asks the engine at
// infinity (direction unread), "+" and "-" one side of a finite point, any
// other text both sides. Fails with Unsupported "limit at infinity: {}" (the
// engine's NotModelled), the engine's errors at a point, the Type error of a
// point that is no expression, and the errors of combine_limit_sides.
PyResult sympy_limit(const SymExpr& e, std::string_view v, const PyValue& point, std::string_view direction);
// The two-sided limit from its right and left sides: zoo when a side is
// unbounded, else Value "the limit does not exist or could not be determined"
// when a side is undetermined, the right side when both agree, Value "The
// limit does not exist since left hand limit = {} and right hand limit = {}"
// when they differ, else Unsupported "limit: one-sided values not decidably
// equal or different".
PyResult combine_limit_sides(const LimitOutcome& right, const LimitOutcome& left);
// A finite outcome as an expression value, unbounded growth as zoo; Value
// "the limit does not exist or could not be determined" when undetermined.
PyResult limit_result_to_value(const LimitOutcome& outcome);
// True when both evaluate (no variables) and |l - r| > 1e-12 * max(1, |l|, |r|).
bool limits_differ(const SymExpr& l, const SymExpr& r);
// Value "the limit does not exist or could not be determined".
PyError err_limit_undetermined();
// Type "summation() missing its limits".
PyError err_summation_missing_limits();

// Entries of the limit engine (series/pylimit.h). The limit of e as the named
// variable tends to side * infinity (side +1 or -1), or the NotModelled reason
// why the expansion gives none.
BasicResult<LimitOutcome, NotModelled> sym_asymptotic_series(const SymExpr& e, std::string_view name, int side);
// The one-sided limit at the point from the right (side +1) or the left (-1),
// by the expansion and else by the leading Taylor terms of a quotient; fails
// with Unsupported "limit at a point: {}" around the expansion's NotModelled.
PyResultOf<LimitOutcome> limit_at_point(const SymExpr& e, std::string_view name, const SymExpr& point, int side);

// The sum of e over the integers n >= start in closed form (series/pysum.h):
// an exact value, zoo when it diverges, nan when it cannot be determined.
// Fails with Unsupported "summation: {reason}" for what is not modelled
// ("a starting index too large" for |start| > 100,000, "a term that is not a
// rational function times a geometric factor", ...) and the zeta function's
// errors.
PyResultOf<SymExpr> sympy_summation(const SymExpr& e, std::string_view n, int64_t start);

// --- Taylor coefficients ----------------------------------------------------------

// The value and slope of a variable along the line of a Taylor expansion.
struct SeriesSeed {
  double value = 0.0;
  double slope = 0.0;
};

// The seed of a variable by its name, or nothing for a name it does not know.
// A non-owning reference to a callable that outlives the expansion.
class SeriesLookup {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, SeriesLookup> && !std::is_function_v<F>)
  SeriesLookup(const F& f)  // NOLINT: implicit from any callable is intended
      : ctx_(static_cast<const void*>(&f)), fn_([](const void* c, std::string_view n) -> std::optional<SeriesSeed> {
          return (*static_cast<const F*>(c))(n);
        }) {}
  std::optional<SeriesSeed> operator()(std::string_view name) const { return fn_(ctx_, name); }

 private:
  const void* ctx_;
  std::optional<SeriesSeed> (*fn_)(const void*, std::string_view);
};

// c_0..c_n of t -> e(x0 + t*d) at t = 0, every variable seeded by the lookup.
// Value for an unknown name, zoo, nan and Abs at 0; ZeroDivision where a
// divisor's value or the base of a fractional power or log is 0; NotReal for
// real functions outside their domain; Overflow for a whole exponent beyond
// 32 bits or too large to expand in turn at this n (its products would pass
// 2**28 multiply-adds), and for n above kMaxDerivativeOrder.
BasicResult<std::vector<double>, EvalError> taylor_coefficients(const SymExpr& e, SeriesLookup lookup, uint64_t n);

// --- Derivatives at a point ------------------------------------------------------

// The n-th derivative of t -> e(point + t*direction) at 0 as n! c_n, for n
// at most kMaxDerivativeOrder; where c_n leaves the normal double range the
// coefficient is taken again along a stretched direction, so that a tiny
// c_n does not read as a zero derivative. Fails with the kind of
// taylor_coefficients' failure, or Overflow when the stretched coefficients
// overflow.
BasicResult<double, EvalError> derivative_along(const SymExpr& e, std::span<const std::string> names,
                                                std::span<const double> point, std::span<const double> direction,
                                                uint64_t n);
// The n-th derivative of t -> e(point + t*direction) at 0 (names, point and
// direction of one length). Fails with the bare ZeroDivision error, Value "the
// expression is not defined there (OverflowError)" / "(ValueError)", Value
// "the expression is not real there", and Unsupported "a derivative of an
// order above 1000" for n above kMaxDerivativeOrder.
PyResultOf<double> directional_derivative(const SymExpr& e, std::span<const std::string> names,
                                          std::span<const double> point, std::span<const double> direction,
                                          uint64_t n);
// The mixed partial derivative of the given orders (one per name) at the
// point. Fails as directional_derivative, with Unsupported "a derivative of an
// order above 1000" for a total order beyond kMaxDerivativeOrder, Unsupported
// "a mixed derivative of order {} in {} variables" when more than 1000 terms of
// that order would have to be told apart, and Value "the mixed derivative is not
// determined by the sampled directions" when those directions leave the wanted
// term undetermined (two variables from total order 7 on) or the elimination
// meets a zero pivot.
PyResultOf<double> sym_derivatives_at(const SymExpr& e, std::span<const std::string> names,
                                      std::span<const double> point, std::span<const uint64_t> orders);
// Every k-tuple of non-negative integers with this sum, in lexicographic
// order; callers bound its size (it grows as total**(k-1)).
std::vector<std::vector<uint64_t>> weak_compositions(size_t k, uint64_t total);
// f'(x) estimated by Ridders' extrapolation of central differences, calling
// f with one float; the first failing call's error.
PyResultOf<double> numeric_derivative(const PyValue& f, double x);
// The order at values[*cursor] (as_f64 truncated toward zero; negative and NaN
// give 0, from 2**64 on 2**64 - 1), advancing the cursor; nothing past the
// end; the conversion's error for a value that is no number.
std::optional<PyResultOf<uint64_t>> u64_values_next(PyArgs values, size_t* cursor);

}  // namespace vq
