#pragma once
// The solution of a y'' + b y' + c y = 0 at one time, and the completion of
// a forced initial value problem from its particular solution: shared by the
// second-order procedures and by procedures of other families.
#include <optional>

#include "procedures/toolkit.h"

namespace vq {

// The sizes that tell how many digits a solution kept: `terms`, the sum of
// the sizes of the terms it was added from, and `phase`, the size of the
// phase its rounding moves (loses_shown_digits judges them); and whether a
// step left the normal doubles on the way (a ratio of the coefficients, the
// exponential or a term below or beyond them), which keeps few digits or
// none whatever the sizes say.
//
// `rounding` bounds the error of the double solution in units of a double's
// rounding (2^-53 of a value): the terms, each moved by its phase, and the
// parts of the slope v0 - alpha y0 before they cancel. `at_value` and
// `at_slope` are the sizes of e^(alpha t) C and e^(alpha t) S (an
// oscillation's amplitudes for C and S), which carry an error of y0 and v0
// into y, and `alpha` is |alpha|.
struct SolutionSizes {
  double terms = 0.0, phase = 0.0;
  bool range_left = false;
  double rounding = 0.0, at_value = 0.0, at_slope = 0.0, alpha = 0.0;
};

// loses_shown_digits for sizes near the top of the doubles: value and terms
// scaled down together where either is beyond 2^900, so that their product
// with the phase, or 100 times the value, cannot overflow to a comparison
// of infinities.
bool may_lose_shown_digits(double value, double terms, double phase);

// Whether every number within `rounding` units of a double's rounding
// (times a margin for the constants of the bounds) of the double `value`
// shows the 12 digits `value` shows: the answer worked out again would show
// them too, so that it need not be.
bool digits_settled(double value, double rounding);

// The double an input stands for exactly (a float, or an int that a double
// holds) when its value as typed is that double's own (an int, 0.5, 3e20):
// the routes that work from the inputs' doubles answer for what was typed
// only then. Nothing for any other (0.1 is typed as 1/10, which no double
// is), where an answer worked out again starts from the typed values
// instead.
std::optional<double> typed_double(const Val& v);

// Whether a solution of these sizes may show a wrong digit, so that it is
// worked out again from the exact inputs: a value that is no finite double,
// a step that left the doubles, or terms and phase that may cost shown
// digits where the rounding bound does not settle them.
bool needs_exact(double value, const SolutionSizes& sizes);

// y(t) of a y'' + b y' + c y = 0 with y(0) = y0, y'(0) = v0 (real inputs,
// a != 0) as a float, and its sizes into `sizes` when given; the first
// failed argument's error, Value "the result overflows (exponent too
// large)", "the solution overflows" or the cancellation guard's message,
// ZeroDivision for a = 0, and the errors of the runtime's operations.
PyResult second_order_solution(const Val& a, const Val& b, const Val& c, const Val& y0, const Val& v0,
                               const Val& t, SolutionSizes* sizes = nullptr);

// y(t) of a y'' + b y' + c y = f with y(0) = y0, y'(0) = v0, given the
// particular solution's yp(t), yp(0) and yp'(0): a float for float
// arguments, and into `sizes`, when given, those of the homogeneous part
// with |yp(t)| added to its terms; the first failed argument's error, the
// errors of second_order_solution and the cancellation guard.
PyResult forced_ivp_solution(const Val& a, const Val& b, const Val& c, const Val& y0, const Val& v0, const Val& t,
                             const Val& yp_t, const Val& yp_0, const Val& dyp_0, SolutionSizes* sizes = nullptr);

}  // namespace vq
