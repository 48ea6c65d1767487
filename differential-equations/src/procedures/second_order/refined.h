#pragma once
// The double route of the second-order answers once more, finer: the steps
// whose rounding a long phase multiplies (alpha = -b/(2a), c/a, q = alpha^2 -
// c/a, sqrt|q|, and the phases w t and alpha t) in two doubles, a value and
// the rounding error of its step, and the rest in long double, whose 64 bits
// (on x86) leave eleven bits more than a double's against the cancellation
// of the terms. Every value comes with a bound of its error: an answer whose
// shown digits the bound settles is the one the exact recompute would show,
// at the cost of a few dozen operations instead of a recompute in 256 bits.
//
// Every function gives nothing where a step leaves the range in which the
// two parts hold (a part beyond 2^960, or a nonzero one below 2^-960).
#include <optional>

namespace vq {
class Rational;
}

namespace vq::refined {

using Real = long double;

// The unit of the bounds: half the spacing of long double at 1 (2^-64 on
// x86), or 2^-53 where long double arithmetic runs no wider than a double's
// (where long double is double, or under an emulator that rounds it so).
Real unit();

// The value hi + lo, |lo| at most about a unit in the last place of hi.
struct Two {
  double hi = 0.0, lo = 0.0;
};

// a + b and a b exactly, as two parts.
Two two_sum(double a, double b);
Two two_product(double a, double b);
// a b to about 2^-100 of its size.
Two times(const Two& a, const Two& b);
// a + b to about 2^-104 of |a| + |b|, a / b to about 2^-100 of its size.
Two plus(const Two& a, const Two& b);
Two negated(const Two& a);
Two divided(const Two& a, const Two& b);
// The double nearest every number within `error` of hi + lo (hi itself,
// the parts normalized): the correctly rounded double of a value known to
// that error. Nothing where a midpoint between doubles lies within reach,
// or hi is not a double of moderate size.
std::optional<double> rounded(const Two& x, double error);
// sqrt(k/m) to about 2^-100 of its size, for k, m > 0; nothing where a part
// leaves the range.
std::optional<Two> root_of_ratio(double k, double m);
// An exact rational as the nearest long double (within a unit of its size;
// an infinity or 0 beyond or below the long doubles).
Real real_of(const Rational& q);
// A long double in two parts.
Two split(Real x);
Real joined(const Two& x);

// cos and sin of hi + lo, each within three units of 1 plus the square of
// lo (the derivative carries lo).
struct CosSin {
  Real cos = 0.0L, sin = 0.0L;
};
CosSin cos_sin(const Two& x);
// e^(hi + lo) within four units of its size.
Real exp_of(const Two& x);

// y(t) of a y'' + b y' + c y = 0, y(0) = y0, y'(0) = v0 (a != 0), with b and
// t in two parts and t's own relative error in units (0 for an exact t).
// `error` bounds the error of `value`; `at_value` and `at_slope` are the
// sizes of e^(alpha t) C and e^(alpha t) S (an oscillation's amplitudes 1
// and 1/w for C and S), which carry an error of y0 and v0 into y, and
// `alpha` is |alpha|.
struct Solution {
  Real value = 0.0L, error = 0.0L, at_value = 0.0L, at_slope = 0.0L, alpha = 0.0L;
};
std::optional<Solution> solution(double a, const Two& b, double c, Real y0, Real v0, const Two& t,
                                 Real t_error = 0.0L);

// y(t) of a y'' + b y' + c y = f, y(0) = y0, y'(0) = v0, from the particular
// solution's yp(t), yp(0) and yp'(0) and the bounds of their errors.
struct Particular {
  Real at_t = 0.0L, at_0 = 0.0L, slope_0 = 0.0L;
  Real at_t_error = 0.0L, at_0_error = 0.0L, slope_0_error = 0.0L;
};
std::optional<Solution> forced(double a, double b, double c, double y0, double v0, double t, const Particular& p);

// The double nearest `value` where every number within `error` of it (times
// a margin for the constants of the bounds) shows the same 12 digits, nonzero
// and normal: the digits the exact recompute would show. Nothing otherwise.
std::optional<double> settled(Real value, Real error);

}  // namespace vq::refined
