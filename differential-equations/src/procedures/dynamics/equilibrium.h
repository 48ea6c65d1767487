#pragma once
// The type and stability of the equilibrium of a planar linear system
// x' = A x by the trace-determinant plane, shared by every family that
// linearizes a planar system.
#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "base/bignum.h"
#include "procedures/toolkit.h"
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

// The trace and the determinant of a planar system's matrix as an answer
// shows them beside the boundary T^2 = 4D between nodes and spirals that the
// classification turns on: `trace` and `det` (finite_result's twelve digits)
// where those lie clear of it, or where `side`, the sign of T^2 - 4D the
// classification found, is 0; next to it, with the digits of the exact T
// and D that give T^2 - 4D of the numbers written that sign: T =
// -2.00000000000000000001 beside D = 1 is a node's, which -2 and 1 would
// write on the boundary. `exact` gives T and D exactly (or to some 50
// digits), asked for only next to the boundary; nothing from it, or digits
// that 40 do not settle, leave `trace` and `det`. Never fails.
struct TraceAndDet {
  Val trace, det;
  bool told = false;  // either written with more than twelve digits
};
TraceAndDet trace_and_det_shown(const Val& trace, const Val& det, int side,
                                const std::function<std::optional<std::array<Rational, 2>>()>& exact);
// The sign of T^2 - 4D that a type of classify_equilibrium says: 0 for a
// repeated eigenvalue (a degenerate node, a star, a shear, every point an
// equilibrium), -1 for a complex pair (a spiral, a center), 1 for a real
// pair (a node, a saddle, a line of equilibria). Never fails.
int discriminant_sign(std::string_view type);

// The verdict of classify_equilibrium for the linearization of a nonlinear
// system: the same tuple, except that a center or a degenerate type has the
// stability "linearization inconclusive", since the terms the linearization
// drops decide it there (a Hopf point's weak focus may attract or repel).
// Fails only when `verdict` is not such a tuple.
PyResult nonlinear_verdict(const PyValue& verdict);

}  // namespace vq
