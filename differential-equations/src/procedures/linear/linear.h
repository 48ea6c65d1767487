#pragma once
// The linear-system and Laplace-transform family: its shared routines and its
// procedure functions. Every function works on the runtime's values with its
// operations, consumes nothing it is handed by reference, and returns the
// first runtime error it meets unchanged.
#include <string_view>

#include "py/py.h"

namespace vq {

// ---- Shared routines ----

// The coefficients [1, c1, ..., cn] of det(lambda I - A) as exact Fractions,
// highest power first, by the Faddeev-LeVerrier recurrence on the exact
// values of the entries. Fails with the errors of len, iteration, the exact
// conversion (Value for NaN, Overflow for an infinity) and indexing (Index for
// a row shorter than the matrix).
PyResult characteristic_polynomial(const PyValue& A);

// The tuple (first column of the Routh array as Fractions, number of sign
// changes in it) of a0 s^n + ... + an, coefficients highest power first, in
// exact arithmetic; leading zeros are dropped and a negative leading
// coefficient negates the polynomial. Fails with Value "the polynomial needs
// degree >= 1"; for a zero that starts a row of the array before the last,
// where roots lie on or mirrored across the imaginary axis "the Routh array
// has a zero in its first column (a root on or symmetric about the imaginary
// axis): this version decides regular cases only", else "the polynomial's
// coefficient of s^2 is 0, a zero in the first column of the Routh array:
// the polynomial is not stable, but this version counts right-half-plane
// roots in regular cases only" where the zero is that coefficient, or "the
// Routh array has a zero at the start of its row of s^2, in its first
// column: ..." (the same ending), the power written in `variable`; for a
// zero at the start of the last row, the constant coefficient, "the Routh
// array has a zero in its first column: this version decides regular cases
// only; it is the polynomial's constant coefficient, so s = 0 is a root: the
// polynomial is not stable" (for a `variable` other than "s", a matrix's
// characteristic polynomial, "...; it is the characteristic polynomial's
// constant coefficient, so λ = 0 is an eigenvalue: the system is not
// asymptotically stable"); and the exact conversion's errors.
PyResult routh_array(const PyValue& coeffs, std::string_view variable = "s");

// The real value at s of the Laplace transform of the sum of the terms (c, n,
// a), each c t^n e^(a t): sum of c n!/(s - a)^(n + offset), through the
// cancellation guard; the int 0 for no terms. Fails with Value "unpack",
// Type "factorial() only accepts integral values", Value "factorial() not
// defined for negative values", Unsupported "an integer beyond 64 bits",
// Value "the function is not real", the guard's message, and the operators'
// errors (ZeroDivision when s equals an exponent).
PyResult laplace_power_terms(const PyValue& terms, const PyValue& s, const PyValue& offset);

// The tuple (P, Q) of Poly values in s read from the text of F(s), reduced,
// with P != 0, deg P < deg Q <= 10. Fails with the reader's message, Value
// "F(s) must be a rational function of s", "F(s) needs rational
// coefficients", "F(s) is zero", "F(s) must be strictly proper (degree of
// numerator < degree of denominator)", "denominators up to degree 10 are
// supported", and the symbolic library's errors.
PyResult rational_function_of_s(const PyValue& F);

// sum of c_i x^(n-1-i) over the coefficient list (highest power first), each
// power raised on its own, in the arithmetic of the values given; the int 0
// for an empty list. The operators' errors.
PyResult polynomial_value(const PyValue& coefficients, const PyValue& x);

// This thread's symbol s as an expression value, made on the first request on
// the thread. Never fails.
PyValue module_symbol_s();

// The residual of a partial_fraction_residues result: the largest relative
// mismatch of the partial-fraction sum against F at three fixed complex points
// (0 up to 5e-11; a NaN or infinite mismatch counts as 1), and the agreement
// of the count with the poles and of the poles with the degree of Q. Fails
// with Key for a missing key, the reader's errors and the operators' errors.
PyResult check_partial_fractions(const PyValue& inputs, const PyValue& outputs);

// ---- Procedures ----

PyResult routh_hurwitz(PyValue coeffs);
PyResult linear_system_stability(PyValue A);
PyResult phase_portrait_2x2(PyValue A);
PyResult ode_step_response(PyValue a, PyValue b, PyValue c, PyValue t);
PyResult ode_impulse_response(PyValue a, PyValue b, PyValue c, PyValue t);
PyResult laplace_transform(PyValue f, PyValue s);
PyResult laplace_time_shift(PyValue f, PyValue c, PyValue s);
PyResult inverse_laplace_transform(PyValue F, PyValue t);
PyResult linear_system_solution(PyValue A, PyValue x0, PyValue t);
PyResult partial_fraction_residues(PyValue F);
PyResult convolution_integral(PyValue f, PyValue g, PyValue t);

}  // namespace vq
