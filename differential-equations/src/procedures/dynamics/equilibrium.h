#pragma once
// The type and stability of the equilibrium of a planar linear system
// x' = A x by the trace-determinant plane, shared by every family that
// linearizes a planar system.
#include "py/py.h"

namespace vq {

// The tuple (type, stability) of two strs for the equilibrium of x' = A x
// from the trace T and the determinant D of A. Every test compares with the
// int 0 through the runtime, so exact T and D (ints, Fractions) are
// classified exactly, boundaries D = 0 and T^2 - 4D = 0 included.
// `scalar_matrix` (truthy when A is a multiple of the identity) is read only
// for a repeated eigenvalue with D > 0, where it tells a star from a
// degenerate node; `zero_matrix` (truthy when A is 0) only for T = D = 0,
// where it tells every point being an equilibrium from a shear. Type texts:
// "saddle", "center", "degenerate (line of equilibria)", "degenerate (every
// point an equilibrium)", "degenerate (shear)", and "stable " or "unstable "
// followed by "node", "spiral", "star (proper node)" or "degenerate node".
// Stability texts: "unstable", "asymptotically stable", "stable (not
// asymptotically)". Fails only with the runtime's error of T*T - 4*D or of a
// comparison (Type for values that are not numbers), before any test.
PyResult classify_equilibrium(const PyValue& T, const PyValue& D, const PyValue& scalar_matrix,
                              const PyValue& zero_matrix);

// The verdict of classify_equilibrium for the linearization of a nonlinear
// system: the same tuple, except that a center or a degenerate type has the
// stability "linearization inconclusive", since the terms the linearization
// drops decide it there (a Hopf point's weak focus may attract or repel).
// Fails only when `verdict` is not such a tuple.
PyResult nonlinear_verdict(const PyValue& verdict);

}  // namespace vq
