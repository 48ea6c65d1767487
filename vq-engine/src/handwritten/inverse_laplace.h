#pragma once
// The inverse Laplace transform of a strictly proper rational function F(s)
// at one time t >= 0, by the residues of F(s) e^(st) at its poles: F is put
// into the exact form N/D first, then the poles and residues are computed at
// 40 decimal digits.
#include <utility>

#include "handwritten/handwritten.h"
#include "py/py.h"
#include "symbolic/poly.h"
#include "symbolic/sym.h"

namespace vq::handwritten {

// inverse_laplace(F, t): the dict {"f": float, "poles": [real poles as floats
// ascending, then complex poles as complex values]}, every number rounded to
// 12 significant digits. Fails with Value "every input must be a finite
// number", "t must be >= 0", "the expression is missing", the reader's
// message, "F(s) must be a rational function of s", "denominators up to
// degree 10 are supported", "F(s) needs rational coefficients", "F(s) is
// zero", "F(s) must be strictly proper (degree of numerator < degree of
// denominator)", "internal: the inverse is not real", "the result is lost to
// cancellation", "the result is not finite (it overflows)"; Other
// "NoConvergence"; ZeroDivision; and the runtime's errors. The working
// precision is the caller's again on every way out.
PyResult inverse_laplace(const PyValue& F, const PyValue& t);

// The exact numerator and denominator of an expression in s, without
// cancellation; `size` tells a failure by a size limit from a failure by form.
struct RationalParts {
  Poly N, D;
};
struct RationalSplitFailure {
  bool size = false;
};
// Sets *const_flag when a symbol-free part that is not rational was replaced
// by 1.
BasicResult<RationalParts, RationalSplitFailure> split_rational_in_s(const SymExpr& e, bool* const_flag, int depth);

}  // namespace vq::handwritten

namespace vq {
// The helper "inverse_laplace"(F, t): handwritten::inverse_laplace of the
// first argument and the second (None when either is not given).
PyResult inverse_laplace_helper(HelperArgs args);
}  // namespace vq
