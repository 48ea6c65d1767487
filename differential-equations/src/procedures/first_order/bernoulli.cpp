// The Bernoulli equation y' + p y = q y^n through v = y^(1-n), which obeys
// the linear v' + (1-n) p v = (1-n) q: y^(1-n) = q/p + (y0^(1-n) - q/p)
// e^(-(1-n) p t).
#include <algorithm>
#include <cmath>

#include "procedures.h"
#include "procedures/extended.h"
#include "procedures/toolkit.h"
#include "py/convert.h"

namespace vq {
namespace {

constexpr const char* kUnreached = "the solution reaches zero or becomes unbounded before t";

// y from the logarithms of the two terms of v = y0^m e^x + r (1 - e^x),
// x = -m p t, for inputs whose y0^m leaves the double range while y need not
// (n = 1e300 with y0 = 0.5 gives y = 0.18394 at t = 1). Each term's
// logarithm is taken over m at once, ln(y0^m e^x)/m = ln y0 - p t and
// ln|r (1 - e^x)|/m, so that neither the terms nor their logarithms overflow;
// ln y is the larger one's plus log1p of the other's ratio to it, over m.
PyResult bernoulli_by_logarithms(double m, double p, double r, double y0, double t) {
  const double x = -m * p * t;
  const double first = std::log(y0) - p * t;  // ln(y0^m e^x) / m
  double ln_y = first;
  // ln v - ln(y0^m e^x): the second term's share of v.
  double share = 0.0;
  if (r != 0.0 && x != 0.0) {
    // r (1 - e^x) = -r expm1(x): its sign, and its logarithm over m.
    const bool positive = (r < 0) == (x > 0);
    const double second = x > 0 ? (std::log(std::fabs(r)) + std::log(-std::expm1(-x))) / m - p * t
                                : (std::log(std::fabs(r)) + std::log(-std::expm1(x))) / m;
    // The gap between the two logarithms, ln(y0^m e^x) - ln|r (1 - e^x)|.
    const double gap = m * (first - second);
    if (positive) {
      const double log1p_other = std::log1p(std::exp(-std::fabs(gap)));
      ln_y = (gap >= 0 ? first : second) + log1p_other / m;
      share = gap >= 0 ? log1p_other : log1p_other - gap;
    } else {
      // v = y0^m e^x - |r (1 - e^x)| is positive only while the first is larger.
      if (!(gap > 0)) return py_value_error(kUnreached);
      share = std::log1p(-std::exp(-gap));
      ln_y = first + share / m;
    }
  }
  // The test of the direct form, v <= 1e-12 y0^m when r <= 0: x + share is
  // ln(v / y0^m).
  if (r <= 0 && x + share <= std::log(1e-12)) return py_value_error(kUnreached);
  const Val y = checked_exp(Val(ln_y));
  const double value = VQ_TRY(as_f64(VQ_TRY(y.result())));
  // y > 0 exactly: below the normal doubles it keeps few of its digits.
  if (value < 2.2250738585072014e-308)
    return py_value_error("the result is smaller than the smallest number this program can represent (about 1e-308)");
  return result_dict({{"y", finite_result(y)}});
}

PyResult bernoulli_equation(PyValue p_, PyValue q_, PyValue n_, PyValue y0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({p_, q_, n_, y0_, t_}));
  const Val p = p_, q = q_, n = n_, y0 = y0_, t = t_;
  if (VQ_TRY(is_true(p == 0)) || VQ_TRY(is_true(n == 1)) || VQ_TRY(is_true(y0 <= 0)) || VQ_TRY(is_true(t < 0))) {
    return py_value_error("needs p != 0, n != 1, y0 > 0 and t >= 0");
  }
  const Val m = Val(1) - n;
  const Val r = q / p;
  const Val E = checked_exp(-m * p * t);
  const Val v = r + (pow(y0, m) - r) * E;
  const Val w = pow(y0, m);
  // y0^(1-n) beyond the double range (the runtime's Overflow): the same
  // formula in logarithms, where y itself may well lie inside it.
  if (!w.ok() && w.error().kind == PyErrorKind::Overflow) {
    return bernoulli_by_logarithms(VQ_TRY(as_f64(VQ_TRY(m.result()))), VQ_TRY(as_f64(p_)),
                                   VQ_TRY(as_f64(VQ_TRY(r.result()))), VQ_TRY(as_f64(y0_)), VQ_TRY(as_f64(t_)));
  }
  // v from two nearly opposite terms keeps few digits in doubles, and so does
  // y = v^(1/m) for n next to 1, where 1/m multiplies every rounding of v:
  // both are taken at 40 digits instead.
  auto v_extended = [&] {
    const Val M = extended(m), R = extended(q) / extended(p);
    return R + (extended_fn("exp", M * extended_fn("log", extended(y0))) - R) *
                   extended_fn("exp", -M * extended(p) * extended(t));
  };
  const bool delicate = cancels(v, abs_value(r) + abs_value((w - r) * E)) || VQ_TRY(is_true(abs_value(m) < 0.01));
  const Val v_tested = delicate ? at_extended_precision(v_extended) : v;
  // v tending to an equilibrium at or below zero counts as reaching it once
  // it has fallen to 1e-12 of its start: y has reached zero (n < 1) or blown
  // up (n > 1) for every purpose of the answer.
  if (VQ_TRY(is_true(v_tested <= 0)) || (VQ_TRY(is_true(r <= 0)) && VQ_TRY(is_true(v_tested <= 1e-12 * w)))) {
    return py_value_error(kUnreached);
  }
  if (delicate) {
    return result_dict({{"y", finite_result(at_extended_precision([&] {
                          return extended_fn("exp", extended_fn("log", v_extended()) / extended(m));
                        }))}});
  }
  return result_dict({{"y", finite_result(pow(v, Val(1) / m))}});
}

}  // namespace

VQ_PROCEDURE_ROW(bernoulli_equation){
    .key = "bernoulli_equation",
    .inputs = {"p", "q", "n", "y0", "t"},
    .run = call_procedure<bernoulli_equation>,
};

}  // namespace vq
