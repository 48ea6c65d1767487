#pragma once
// The solution of a y'' + b y' + c y = 0 at one time, and the completion of
// a forced initial value problem from its particular solution: shared by the
// second-order procedures and by procedures of other families.
#include "procedures/toolkit.h"

namespace vq {

// The sizes that tell how many digits a solution kept: `terms`, the sum of
// the sizes of the terms it was added from, and `phase`, the size of the
// phase its rounding moves (loses_shown_digits judges them); and whether a
// step left the normal doubles on the way (a ratio of the coefficients, the
// exponential or a term below or beyond them), which keeps few digits or
// none whatever the sizes say.
struct SolutionSizes {
  double terms = 0.0, phase = 0.0;
  bool range_left = false;
};

// Whether a solution of these sizes may show a wrong digit, so that it is
// worked out again from the exact inputs.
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
