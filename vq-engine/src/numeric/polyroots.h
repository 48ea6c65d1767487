#pragma once
// All complex roots of a polynomial given by its coefficients (highest power
// first), as mpmath's polyroots: a Durand-Kerner iteration in Gauss-Seidel
// order, tiny parts cleaned, roots ordered by imaginary part then real part.
// In double precision at 53 bits; above, in multiple precision when the
// solver of that precision takes the call.
#include <cstdint>
#include <optional>
#include <span>

#include "py/py.h"

namespace vq {

// polyroots(coefficients, maxsteps=50, extraprec=10, error=False): a list of
// roots (float for a real root; complex, or an mpf for a real root above 53
// bits), or with `error` true the tuple (list, error estimate). Fails with
// Type "polyroots() missing an argument" without a positional argument, the
// errors of iter_values, py_index (maxsteps) and as_f64 (extraprec, and the
// coefficients in double precision), and the errors of the two solvers.
PyResult polyroots(PyArgs args, PyKwargs kwargs);

// The double-precision solver: at most 4 * max(maxsteps, 50) sweeps, then
// three Newton steps per root. Fails with the first coefficient's as_f64
// error, Value "Input to polyroots must not be the zero polynomial" for a zero
// leading coefficient of two or more, Unsupported "polyroots did not converge"
// for a root that is still infinite or NaN.
PyResult mp_polyroots(std::span<const PyValue> coefficients, int64_t maxsteps, bool error);

// The multiple-precision solver at working precision P plus `extraprec` bits.
// Declines (nothing) for extraprec >= 4097, maxsteps >= 100001, a coefficient
// that is not a number, or P above 1000 bits with two or more coefficients.
// Fails with Value "Input to polyroots must not be the zero polynomial" for no
// coefficients or a single zero, ZeroDivision for a zero leading coefficient,
// Other "NoConvergence" when the corrections are not below 2**(1-P) after
// maxsteps sweeps or any correction or root is NaN or infinite.
std::optional<PyResult> mp_polyroots_ext(std::span<const PyValue> coefficients, uint64_t maxsteps, uint64_t extraprec,
                                         bool error);

}  // namespace vq
