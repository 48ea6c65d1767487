#pragma once
// The partial differential equation family: the reader of polynomial profiles
// and their closed-form Fourier sine coefficients, which the series
// capabilities share, and the family's procedure functions. Every function
// works on the runtime's values with its operations and returns the first
// runtime error it meets unchanged; input errors are Value errors in words.
#include <cstdint>
#include <memory>
#include <optional>

#include "py/py.h"

namespace vq {

// ---- Polynomial profiles ----

// The coefficients of the profile text f as a polynomial in x, as a list of
// floats in ascending powers ([0.0] for the zero polynomial). Fails with the
// reader's Value error for text it cannot read, Value "this capability needs
// f(x) to be a polynomial in x", Value "the polynomial needs rational
// coefficients" and Value "polynomials up to degree {cap} are supported", in
// that order, and with any other error of the symbolic calls unchanged.
PyResult polynomial_coefficients(const PyValue& f, const PyValue& cap);

// b_n = (2/L) * integral over [0, L] of p(x) sin(n pi x/L) dx as one float,
// for the ascending coefficient list of p, L > 0 and an int n >= 1, in closed
// form by integration by parts (cos(n pi) = (-1)^n, sin(n pi) = 0 exactly).
// 0.0 when every term is zero. Fails with Value "the result is lost to
// cancellation between large terms (ill-conditioned inputs)" when the terms
// swamp their sum, and with the arithmetic's errors.
PyResult fourier_sine_coefficients(const PyValue& coeffs, const PyValue& L, const PyValue& n);

// The coefficients b_n of one profile on one length, as this thread keeps
// them: a series asks for b_1 .. b_N on every run, and a figure runs it a
// hundred times over at other positions and times. Each b_n is the value or
// error of fourier_sine_coefficients, computed at its first request and
// charged again the work steps it took at every later one (computed afresh
// when the work limit is nearer than those steps). Holds the thread's table
// entry, which outlives the table's forgetting it.
class SineCoefficients {
 public:
  struct Kept;
  SineCoefficients(PyValue coeffs, PyValue L, std::shared_ptr<Kept> kept);
  // b_n for an int n >= 1.
  PyResult operator()(const PyValue& n) const;
  // b_n as a finite float with the work steps it takes: the kept one, or,
  // for a profile of floats on a float length, the one computed in doubles
  // by the same operations (and then kept); none otherwise. Counts nothing:
  // for the loops in doubles, which count the steps themselves.
  struct KeptFloat {
    double value = 0.0;
    uint64_t steps = 0;
  };
  std::optional<KeptFloat> kept_float(int64_t n) const;

 private:
  PyValue coeffs_, L_;
  std::shared_ptr<Kept> kept_;  // null: nothing kept for these values
};
// The coefficients of the profile and length; nothing is kept when they are
// not a list of floats and ints and a float or int.
SineCoefficients kept_sine_coefficients(const PyValue& coeffs, const PyValue& L);

// ---- Procedures ----

// The dict {"b_n"} of the sine coefficient of the profile f on [0, L].
PyResult fourier_sine_coefficient(PyValue f, PyValue L, PyValue n);
// The dict {"u", "b_1"} of the N-term heat series of the profile f on a rod
// with ends at zero, at (x, t).
PyResult heat_equation_series(PyValue f, PyValue L, PyValue alpha, PyValue N, PyValue x, PyValue t);
// The dict {"u"} of the N-term series of a string with fixed ends, initial
// displacement f and velocity g, at (x, t).
PyResult wave_equation_string_series(PyValue f, PyValue L, PyValue c, PyValue N, PyValue x, PyValue t, PyValue g);
// The dict {"u"} of the N-term series of Laplace's equation on [0, a] x [0, b]
// with u = f(x) on the top edge and 0 on the others, at (x, y).
PyResult laplace_equation_rectangle(PyValue f, PyValue a, PyValue b, PyValue N, PyValue x, PyValue y);
// The dict {"u"} of d'Alembert's solution on the whole line for displacement
// f and velocity g given as text in x, at (x, t); the velocity integral by
// tanh-sinh quadrature at 20 digits, the working precision restored on every
// way out.
PyResult dalembert_solution(PyValue f, PyValue g, PyValue c, PyValue x, PyValue t);
// The dict {"lambda_n", "sqrt_lambda"} of the n-th eigenvalue of y'' + lambda
// y = 0, y(0) = 0, y'(L) + h y(L) = 0, by bisection.
PyResult robin_eigenvalues(PyValue L, PyValue h, PyValue n);
// The dict {"lambda_n", "sqrt_lambda", "eigenfunction"} of the n-th
// eigenvalue of y'' + lambda y = 0 on [0, L] with the Dirichlet or Neumann
// ends that bc names; Key for a bc outside the four choices.
PyResult sturm_liouville_eigenvalues(PyValue bc, PyValue L, PyValue n);

}  // namespace vq
