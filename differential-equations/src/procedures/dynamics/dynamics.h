#pragma once
// The dynamical-systems family: equilibria of planar systems and population
// models, the logistic map, the Lorenz system and the SIR epidemic. Every
// procedure takes its inputs in the model document's order, returns its
// outputs as a dict in the order it builds them (floats rounded to 12
// significant digits), refuses inputs outside its domain with a Value error
// whose message is one lower-case sentence, and passes any other runtime
// error through unchanged.
#include "py/py.h"

namespace vq {

// type, stability, jacobian, trace, det of the linearization of the planar
// system x' = f(x, y), y' = g(x, y) (texts in x and y) at the equilibrium
// (x0, y0), classified on the doubles of the exact Jacobian's trace and
// determinant, or on their exact values where the doubles lose a sign or
// part real eigenvalues from complex ones; the stability is "linearization
// inconclusive" for a center and every degenerate type. Value "the point is
// not an equilibrium (f and g do not both vanish there)" unless both
// residuals are at most 1e-12, the text reader's errors, "not a finite
// number" for a trace or determinant that is not finite, and the guards'
// errors.
PyResult nonlinear_equilibrium_type(PyValue f, PyValue g, PyValue x0, PyValue y0);

// x_eq, y_eq, type, stability of the coexistence equilibrium of
// x' = x(a1 - b11 x - b12 y), y' = y(a2 - b21 x - b22 y), solved and
// classified exactly on the inputs as typed. Value "the nullclines are parallel: no isolated
// coexistence equilibrium", "there is no coexistence equilibrium with both
// populations positive", and the guards' errors.
PyResult competing_species_equilibrium(PyValue a1, PyValue b11, PyValue b12, PyValue a2, PyValue b21, PyValue b22);

// x_eq, y_eq, b_critical, type, stability of the Brusselator's equilibrium
// (a, b/a) with the Hopf value 1 + a^2, classified on the inputs as typed.
// Value "needs a > 0 and b > 0", and the guards' errors.
PyResult brusselator_hopf(PyValue a, PyValue b);

// x_eq, y_eq, omega, period of the Lotka-Volterra coexistence equilibrium
// and its small oscillations. Value "all four parameters must be positive",
// and the guards' errors.
PyResult lotka_volterra_equilibrium(PyValue a, PyValue b, PyValue c, PyValue d);

// "stable" when |m| < 1, "unstable" when |m| > 1, else "neutral"; the
// runtime's error for a value that is no number.
PyResult multiplier_stability(const PyValue& m);

// fixed_points, multipliers, stability (lists of one or two), count of the
// logistic map x -> r x (1 - x). Value "the logistic map x -> r x (1 - x)
// needs 0 < r <= 4", and the guards' errors.
PyResult logistic_map_fixed_points(PyValue r);

// p, q, multiplier, stability of the logistic map's 2-cycle, the multiplier
// and its stability from r as typed. Value "a 2-cycle exists for 3 < r <=
// 4", and the guards' errors.
PyResult logistic_map_two_cycle(PyValue r);

// lyapunov, attractor of the logistic map's orbit from x0 once it has settled
// on a fixed point or a 2-cycle, averaged over n (even) iterates. Value
// "needs 0 < r <= 4 and 0 < x0 < 1", the evenness message, the "does not
// settle" message after 1,000,000 iterates, the superstable message, and the
// guards' errors.
PyResult logistic_map_lyapunov(PyValue r, PyValue x0, PyValue n);

// origin_stability, count and, for rho > 1, x_c and z_c of the Lorenz
// system's equilibria. Value "needs sigma, rho, beta > 0", and the guards'
// errors.
PyResult lorenz_equilibria(PyValue sigma, PyValue rho, PyValue beta);

// rho_H, the Lorenz system's Hopf threshold. Value "needs sigma > beta + 1
// (otherwise C+- never lose stability through a Hopf bifurcation)", and the
// guards' errors.
PyResult lorenz_hopf_threshold(PyValue sigma, PyValue beta);

// R0, I_max, S_inf, attack_rate of the SIR epidemic. Value "needs beta,
// gamma > 0 and fractions S0, I0 > 0 with S0 + I0 <= 1", and the guards'
// errors.
PyResult sir_epidemic(PyValue beta, PyValue gamma, PyValue S0, PyValue I0);

}  // namespace vq
