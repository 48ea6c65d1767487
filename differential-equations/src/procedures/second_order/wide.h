#pragma once
// Second-order answers worked out again in 256-bit arithmetic from the
// values of their inputs as typed (typed_fraction's: 0.1 is 1/10), for the
// inputs whose answer the doubles cannot give to its last digit: a value
// that is a small difference of large terms (next to a zero of the solution,
// at resonance, a forced response near a characteristic root), whose
// phase's rounding moves a zero, or whose steps leave the doubles. Each function gives the double nearest the wide value,
// an infinity for a value beyond the doubles, NaN for terms that cancel
// beyond even this width (wide_result makes it the cancellation guard's
// refusal), or nothing for an input that is not an exact number or a
// forcing the function does not know.
#include <optional>
#include <string>
#include <vector>

#include "procedures/toolkit.h"

namespace vq {

// A value of these functions as a procedure shows it: the double, or for
// NaN the Value error "the result is lost to cancellation between large
// terms (ill-conditioned inputs)".
Val wide_result(double x);

// How the time of a homogeneous solution is given: t itself, or a t > 0
// whose logarithm is the time (the x = ln t of a Cauchy-Euler equation).
enum class WideTime { Plain, Logarithm };

// y(t) of a y'' + b y' + c y = 0 with y(0) = y0, y'(0) = v0 (a != 0).
std::optional<double> wide_homogeneous(const Val& a, const Val& b, const Val& c, const Val& y0, const Val& v0,
                                       const Val& t, WideTime time = WideTime::Plain);

// The forcing f of a y'' + b y' + c y = f as each forced capability has it:
// the polynomial p0 + p1 t + ..., F e^(st) with the particular solution of
// undetermined coefficients, or F0 cos(wt), resonant as the capability has
// decided (its particular solution F0 t sin(wt)/(2aw)).
struct WideForcing {
  enum class Kind { Polynomial, Exponential, Cosine };
  Kind kind = Kind::Polynomial;
  std::vector<Val> p;
  Val amplitude, rate;  // F and s, or F0 and w
  bool resonant = false;
};

// y(t) of a y'' + b y' + c y = f with y(0) = y0, y'(0) = v0: the particular
// solution the capability uses plus the homogeneous solution fitted to the
// initial values.
std::optional<double> wide_forced(const Val& a, const Val& b, const Val& c, const WideForcing& f, const Val& y0,
                                  const Val& v0, const Val& t);

// The digits (wide_digits, 45) of that y(t), at a width that settles them:
// for a y beside a value it approaches (1/c of a step response), which its
// double may write alike with it. Nothing as wide_forced, or for digits no
// width settles.
std::optional<std::string> wide_forced_digits(const Val& a, const Val& b, const Val& c, const WideForcing& f,
                                              const Val& y0, const Val& v0, const Val& t);

// x(t) = x0 cos(wt) + (v0/w) sin(wt), w = sqrt(k/m).
std::optional<double> wide_harmonic(const Val& m, const Val& k, const Val& x0, const Val& v0, const Val& t);
// y(t) = F0 t sin(w0 t)/(2 m w0) and the envelope |F0| t/(2 m w0), w0 =
// sqrt(k/m).
struct WideResonance {
  double y = 0.0, envelope = 0.0;
};
std::optional<WideResonance> wide_resonance(const Val& m, const Val& k, const Val& F0, const Val& t);

// y(x) and y'(xa) of y'' + p y' + q y = r with y(xa) = ya, y(xb) = yb, the
// particular solution chosen as the capability chooses it; nothing also
// where the homogeneous solution through (xa, 0) vanishes at xb exactly.
struct WideBoundaryValue {
  double y = 0.0, slope_a = 0.0;
};
std::optional<WideBoundaryValue> wide_boundary_value(const Val& p, const Val& q, const Val& r, const Val& xa,
                                                     const Val& xb, const Val& ya, const Val& yb, const Val& x);

}  // namespace vq
