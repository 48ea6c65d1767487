#pragma once
// The solution x(t) = e^(At) x0 of x' = A x for a square A of size 1 to 6, by
// scaling and squaring the Taylor series of the matrix exponential at 133
// bits.
#include "handwritten/handwritten.h"
#include "py/py.h"

namespace vq::handwritten {

// linear_system_solution(A, x0, t): the dict {"x": [floats], "x1": float},
// every component rounded to 12 significant digits; where a component is
// tiny beside the others, or an input is subnormal, the components of the
// numbers as typed (typed_reading, else their shortest decimals), worked out
// wider until two widths settle them. Fails with Value "every
// input must be a finite number", "A must be square, of size 1 to 6", "x0
// needs one entry per row of A", "the result is not finite (it overflows)"
// (also when the norm of A t is too large to scale), "a component is lost to
// cancellation (it is near zero)" (no width settles it); Type "object is not iterable" and the
// conversions' errors for entries that are not numbers. The working precision
// is the caller's again on every way out.
PyResult linear_system_solution(const PyValue& A, const PyValue& x0, const PyValue& t);

}  // namespace vq::handwritten

namespace vq {
// The helper "linear_system_solution"(A, x0, t): handwritten::
// linear_system_solution of the three arguments, each None when not given; t
// is read only from a call of exactly three arguments.
PyResult linear_system_solution_helper(HelperArgs args);
}  // namespace vq
