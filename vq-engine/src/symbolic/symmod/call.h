#pragma once
// The symbolic module as procedures reach it by name: a small work-alike of
// sympy whose entries are looked up by their text.
#include <string_view>

#include "py/py.h"

namespace vq {

// sympy.<name>(*args) for N, S, sympify, Integer, Rational, nsimplify, the
// function names and sqrt, expand, cancel, together, simplify, fraction,
// sqf_part, sqf_list, Poly, real_roots, sign, prod, diff, integrate, limit and
// summation. Fails with Type "sympy.{name}() missing an argument" for no
// argument, Unsupported "sympy.{name}" for any other name, and the errors each
// name documents (argument conversions, sympy_diff's, "PolynomialError"
// (Other) of Poly, the integrator's and the limit front's errors).
PyResult sympy_call(std::string_view name, PyArgs args);

}  // namespace vq
