#pragma once
// The numerical-methods family: one-step methods for one equation and for a
// pair, Euler's error, backward Euler, stability functions and step limits,
// and explicit and Crank-Nicolson steps of the heat equation with the
// stability conditions of explicit schemes. Every procedure takes its inputs
// in the model document's order, returns its outputs as a dict (floats
// rounded to 12 significant digits), refuses inputs outside its domain with a
// Value error whose message is one lower-case sentence, and passes any other
// runtime error through unchanged. Every step runs in the order of the
// method's formula through the runtime's operations.
#include "py/py.h"

namespace vq {

// The rules of the fixed-step solver.
enum class OneStepMethod { Euler, Heun, Midpoint, Rk4 };

// y_n, t_n after n steps of size h of y' = f(t, y), y(t0) = y0, by one rule,
// f a function value of (t, y). Value "every input must be a finite number"
// (t0, y0, h), "the step h must be positive", "the number of steps n must be
// between 1 and 10000", "the numerical solution overflows" when y leaves the
// finite range or exceeds 1e100 in size after a step, the guards' errors, and
// every error of f unchanged.
PyResult one_step_solve(OneStepMethod method, const PyValue& f, const PyValue& t0, const PyValue& y0,
                        const PyValue& h, const PyValue& n);

// y_n, t_n of the explicit Euler, Heun (improved Euler), explicit midpoint
// and classical Runge-Kutta rules on y' = f(t, y) typed as text: the text
// reader's errors first, then those of one_step_solve.
PyResult euler_method(PyValue f, PyValue t0, PyValue y0, PyValue h, PyValue n);
PyResult improved_euler_method(PyValue f, PyValue t0, PyValue y0, PyValue h, PyValue n);
PyResult midpoint_method(PyValue f, PyValue t0, PyValue y0, PyValue h, PyValue n);
PyResult runge_kutta_4(PyValue f, PyValue t0, PyValue y0, PyValue h, PyValue n);

// x_n, y_n, t_n after n classical Runge-Kutta steps of the pair x' = f(t, x,
// y), y' = g(t, x, y) typed as texts. Value "needs h > 0 and 1 <= n <=
// 10000" before the texts are read, then the text reader's errors (f's
// first), the functions' errors, "the numerical solution overflows", and the
// guards' errors.
PyResult runge_kutta_4_system(PyValue f, PyValue g, PyValue t0, PyValue x0, PyValue y0, PyValue h, PyValue n);

// y_n, t_n after n backward Euler steps of y' = f(t, y) typed as text, each
// solved by Newton's method from the explicit Euler predictor. For an f
// polynomial in y (polynomial_step.h) a step is its equation's one real root,
// or of several the one on the branch that starts at y_k as h grows from 0,
// counted on the numbers as typed; where one step's equation had several
// real roots, roots_step and other_roots name that step and the roots it did
// not take. Value "needs h > 0 and 1 <= n <= 10000" before the text is read,
// then the reader's and the functions' errors; for an f polynomial in y the
// refusals of polynomial_step_refusal (no real root, a branch that turns back
// before h, an equation that holds for every value or none); for any other f
// "Newton's method met a zero derivative", "Newton's method did not converge
// for the implicit step" and, for an f neither linear in y nor of a df/dy
// polynomial in y alone and nowhere positive, "the step is too large for the
// method to tell whether the implicit step's solution is unique (it needs
// h*|df/dy| < 1)"; "the numerical solution overflows", and the guards'
// errors.
PyResult backward_euler_method(PyValue f, PyValue t0, PyValue y0, PyValue h, PyValue n);

// y_euler, y_exact, error, relative_error of Euler's method against the
// exact solution of y' = k y, y(0) = y0, after n steps of size h. Value
// "needs h > 0 and 1 <= n <= 10000", "the result is not finite (it
// overflows)" when (1 + h k)^n leaves the double range, and the guards'
// errors.
PyResult euler_error_exponential(PyValue k, PyValue y0, PyValue h, PyValue n);

// The thread's table from "euler", "heun", "midpoint", "rk4" to the
// coefficients c0, c1, ... of their stability polynomials, built on the
// thread's first request; the same dict every time. Never fails.
PyValue taylor_table();

// R, abs_R, stable, z of the stability function R(h lam) of a one-step
// method (the four explicit ones, "backward euler", "trapezoidal"). Value
// "the step h must be positive", the singular-step messages, the guards'
// errors, and the Overflow of a power of z.
PyResult amplification_factor(PyValue method, PyValue lam, PyValue h);

// h_max, z_boundary: the largest stable step of an explicit method on
// y' = lam y and its real stability boundary. Value "needs lambda < 0 (a
// decaying mode)", the guards' errors, and Key for a method outside the
// table.
PyResult explicit_step_limit(PyValue method, PyValue lam);

// u, stable_ratio after n explicit (FTCS) steps of the heat equation with
// both ends held. Value "give at least 3 grid values", "needs r > 0 and
// 1 <= n <= 1000", "the scheme blew up (unstable for r > 1/2)", and the
// guards' errors.
PyResult heat_ftcs_steps(PyValue u, PyValue r, PyValue n);

// u after n Crank-Nicolson steps of the heat equation with both ends held,
// each a tridiagonal solve. Value as heat_ftcs_steps, without the blow-up.
PyResult crank_nicolson_steps(PyValue u, PyValue r, PyValue n);

// r, stable, dt_max of the explicit scheme for u_t = alpha u_xx, stable
// for r <= 1/2 of the inputs as typed (r is then 0.5 at the limit). Value
// "needs alpha, dt, dx > 0", and the guards' errors.
PyResult explicit_heat_stability(PyValue alpha, PyValue dt, PyValue dx);

// courant, stable, dt_max of the upwind scheme for u_t + c u_x = 0, stable
// for a Courant number of at most 1 of the inputs as typed (1.0 at the
// limit). Value "needs c != 0, dt > 0 and dx > 0", and the guards' errors.
PyResult cfl_condition(PyValue c, PyValue dt, PyValue dx);

}  // namespace vq
