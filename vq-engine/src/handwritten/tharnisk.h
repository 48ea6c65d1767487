#pragma once
// The workers behind the helpers of the tharnisk model: derivatives, values
// and real roots of expressions, their printed text, numeric sums of series,
// quadrature at a working precision and by Gauss-Legendre panels, continuity
// on an interval, the check of a claimed ratio test and improper integrals
// over a half line. The dispatcher (handwritten_tharnisk) converts the
// arguments and calls these; every failure is a runtime error with a fixed
// text, and a worker that changes the working precision puts it back on
// every way out.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bignum.h"
#include "py/py.h"
#include "symbolic/poly.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/sym.h"

namespace vq {

// ---- Derivatives, values, real roots and text ----

// The n-th derivative of e in `variable` at x (n at most
// kMaxDerivativeOrder, which callers check), or the kind of the Taylor
// expansion's failure.
BasicResult<double, EvalError> derivative_at_point(const SymExpr& e, std::string_view variable, double x,
                                                   uint64_t n);
// e at the point (coordinates bound to the names in order) evaluated at 30
// digits, as a float. Value "the expression is undefined there" for e with
// zoo or nan, Value "the result is not finite", and the errors of compiling,
// calling and converting.
PyResult evaluate_at_point(const SymExpr& e, const std::vector<std::string>& names,
                           std::span<const PyValue> coordinates);
// The distinct real roots of p between a and b (excluded when open) in
// ascending order: an expression value for a rational root, a float
// otherwise. Value "the polynomial is identically zero", "the polynomial
// needs rational coefficients", "not a finite number".
PyResult real_roots_in_interval(const Poly& p, double a, double b, bool open);
// sym_display with "^" for "**". Never fails.
std::string show_expression_text(const SymExpr& e);
// Value "the expression is not defined there ({kind})". Never fails.
PyError expression_undefined_error(EvalError kind);
// Type "at() missing names". Never fails.
PyError at_missing_names_error();

// ---- Numeric sums of series ----

// The sum over n = trunc(start), trunc(start) + 1, ... of the term (text in
// n), in double precision. Value "the expression must be text", the reader's
// message, "the starting index is out of range", "the series diverges", "the
// sum is not finite", "the expression is not defined there", "not finite",
// "the tail integral did not converge"; the errors of as_f64 and the
// tail's quadrature.
PyResult numeric_series_sum(const PyValue& term, const PyValue& start);

// ---- Quadrature ----

// The integral of the function value f over [a, b], split at the interior
// points: tanh-sinh at 20 digits for finite points, adaptive Gauss-Kronrod in
// double precision otherwise. A float; Value "the integral did not converge
// numerically", "the integral is not finite", "the expression is not real
// there", Type "object is not callable", Unsupported "mp pi", "mp exp", "mp
// fsum", and the errors of f.
PyResult quad_of_function(const PyValue& f, double a, double b, std::span<const double> interior = {});
// The integral of f over [a, b] by composite 32-point Gauss-Legendre panels,
// from `panels` panels doubling until two results agree (64 times as many at
// most). Type "object is not callable", and the errors of f and as_f64.
PyResultOf<double> gauss_legendre_32(const PyValue& f, double a, double b, uint64_t panels);

// ---- Continuity ----

// A condition on the domain: g != 0, g > 0, g >= 0 or -1 <= g <= 1.
struct DomainCondition {
  enum class Kind : uint8_t { NonZero, Positive, NonNegative, WithinUnit };
  Kind kind = Kind::NonZero;
  SymExpr g;
};
// What the walk of an expression found: a point where it cannot be
// continuous, conditions it cannot reduce, or the conditions to check.
struct DomainVerdict {
  enum class Kind : uint8_t { NotContinuous, Undetermined, Conditions };
  Kind kind = Kind::Conditions;
  std::vector<DomainCondition> conditions;
};
// The conditions under which e is defined, real and continuous in the
// variable. Never fails.
DomainVerdict collect_domain_conditions(const SymExpr& e, std::string_view variable);
// Whether a condition holds on [a, infinity): decided exactly for a
// polynomial with rational coefficients, NotPolynomial otherwise.
enum class HoldsFrom : uint8_t { Holds, Fails, NotPolynomial };
HoldsFrom condition_holds_from(const DomainCondition& c, std::string_view variable, const Rational& a);
// Nothing when e is defined, real and continuous on the closed interval
// between a and b. Value "not a finite number", Value "the function is not
// continuous (or not real) on the whole interval [{lo}, {hi}]", and in the
// undetermined case the errors of the compiled expression's calls.
PyStatus continuous_on_interval(const SymExpr& e, std::string_view variable, double a, double b);

// ---- Ratio test and improper integrals ----

// The residual of a claimed ratio test: inputs {"a": term text in n},
// outputs {"ratio_limit": number, "verdict": "converges" | "diverges"}; 0.0
// for a right claim. Value "the expression is not defined there ({kind})",
// and the errors of subscription, the reader and the comparison with 1.
PyResult ratio_test_verdict(const PyValue& inputs, const PyValue& outputs);
// {"integral": value} of the integral of f (text in x) from a to infinity
// once it is continuous there and decays faster than 1/x**1.01. Value "not a
// finite number", "the integrand is not continuous on the whole interval [a,
// infinity)", "convergence cannot be established (the integrand does not
// decay faster than 1/x^1.01)"; Unsupported "continuous_domain raises here",
// "continuous_domain on [a, oo) of a condition that is not polynomial",
// "limit at infinity: {}"; the reader's and the quadrature's errors.
PyResult improper_integral_verdict(const PyValue& f, double a);

}  // namespace vq
