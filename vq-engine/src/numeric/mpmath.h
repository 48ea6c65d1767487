#pragma once
// The mpmath work-alike that compiled procedures call by name: the function
// table, which routes the large functions to the numeric modules that own
// them and computes the small ones in double precision, and the derivative
// and root-finding entries it routes "diff" and "findroot" to.
#include <string_view>

#include "py/py.h"

namespace vq {

// mpmath.<name>(*args, **kwargs) for the 47 names of the table. Above 53 bits
// a one-argument call of an elementary function answers in multiple
// precision first. Fails with Unsupported "mpmath.<name>" for a name the table
// lacks, Type "<name>() missing an argument" for too few arguments, the first
// failing conversion's error, and the errors each function lists below or in
// the module it routes to.
PyResult mpmath_call(std::string_view name, PyArgs args, PyKwargs kwargs);

// complex(a, b) = a + b*1j with a real part's sign kept; with one argument (or
// more than two) the first as a complex; 0j with none. Fails with Type
// "unsupported operand for complex" for an argument that is not a number.
PyResult make_complex(PyArgs args);

// Riemann zeta(s) for real s > 1 in double precision (NaN for NaN). Fails with
// Value "zeta(1) is a pole" at 1 and Unsupported "mpmath.zeta for s <= 1" below.
PyResultOf<double> mp_zeta(double s);

// mpmath.diff(f, point, n=orders): the derivative of the given orders (the
// first derivative in the first variable by default) at the point. Exact for
// compiled expressions (a float in double mode, the expression's value in
// extended mode); the value or a first derivative estimate otherwise. Fails
// with Type "diff() needs a point", Type "diff(): the orders do not match the
// point", Unsupported "mpmath.diff of an order above 1000" for a total order
// of an expression beyond kMaxDerivativeOrder (symcalc/diff.h), Unsupported
// "mpmath.diff of higher order of a function with no expression", and the
// errors of the conversions, of f and of the derivative routines.
PyResult mp_diff(PyArgs args, PyKwargs kwargs);

// A root of f inside the bracket [a, b] (either order) by bisection, as a
// float. Fails with iter_values' error for a bracket that is not iterable,
// Unsupported "mpmath.findroot without a bracket" unless it has two items,
// Value "mpmath.findroot: f is nan at an end of the bracket", Unsupported
// "mpmath.findroot: no sign change in the bracket", and the errors of as_f64
// and of f.
PyResult mp_findroot(const PyValue& f, const PyValue& bracket);

}  // namespace vq
