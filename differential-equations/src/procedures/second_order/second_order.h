#pragma once
// The second-order family's shared pieces, which other families call too,
// and its procedure functions. Every function works on the runtime's values
// with its operations, consumes nothing it is handed by reference, and
// returns the first runtime error it meets unchanged.
#include "py/py.h"

namespace vq {

// The roots of a r^2 + b r + c = 0 for finite real a != 0 as the tuple (r1,
// r2, D), D = b^2 - 4ac exact as a Fraction: two floats in ascending order
// when D > 0, the repeated float -b/(2a) twice when D = 0, the complex pair
// alpha + beta i, alpha - beta i with beta > 0 when D < 0. The case is decided
// on the inputs as typed (typed_fraction: a float is its shortest decimal);
// D is the typed values' where its digits depend on the reading, next to a
// repeated root, and the doubles' elsewhere. Fails with make_fraction's error
// for a non-finite input and ZeroDivision for a = 0 (callers reject both
// first).
PyResult quadratic_roots(const PyValue& a, const PyValue& b, const PyValue& c);

// The damping case of a y'' + b y' + c y = 0 from its coefficients and its
// discriminant D, as one of "overdamped", "critically damped", "underdamped",
// "undamped" or "not a damped oscillator (needs a, c of one sign and b of
// that sign or 0)"; decided by exact comparisons with 0. Fails only with a
// comparison's error, which real numbers never give.
PyResult damping_class(const PyValue& a, const PyValue& b, const PyValue& c, const PyValue& D);

// characteristic_roots(a, b, c): the dict r1, r2, discriminant, roots_type,
// damping, solution_form of a y'' + b y' + c y = 0; Value "a must not be 0
// (the equation would be first order)", the guards' errors, or the errors of
// quadratic_roots on extreme inputs.
PyResult characteristic_roots(PyValue a, PyValue b, PyValue c);
// The residual of a characteristic_roots result: the roots put back into the
// equation and Vieta's relations, and the damping text against a second run.
// Fails with Key for a missing root, and the runtime's errors.
PyResult check_characteristic_roots(const PyValue& inputs, const PyValue& outputs);

}  // namespace vq
