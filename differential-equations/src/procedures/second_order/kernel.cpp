// The solution kernel of a y'' + b y' + c y = 0 and the completion of forced
// initial value problems. The kernel never branches on the characteristic
// roots: it factors out e^(alpha t) and solves u'' = q u, whose basis pair it
// takes from a power series when |q t^2| < 1, so that the critically damped
// case and its neighbours need no formula of their own and never divide by a
// vanishing sqrt|q|.
#include "procedures/second_order/kernel.h"

#include <optional>
#include <string_view>
#include <utility>

#include "subject.h"
#include "procedures/toolkit.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "numeric/pymath.h"

namespace vq {
namespace {

using BasisPair = std::pair<PyValue, PyValue>;

PyValue int_value(int64_t i) { return PyValue::from_int(i); }

// cosh and sinh leave the double range long before the exponential factor
// could bring the product back, so their overflow is the solution's own.
PyResult hyperbolic_call(std::string_view name, const PyValue& x) {
  PyResult r = math_call(name, x);
  if (!r.ok() && r.error().kind == PyErrorKind::Overflow) return py_value_error("the solution overflows");
  return r;
}

// (cosh(w t), sinh(w t)/w) with w = sqrt(q); nothing when q is not above 0.
PyResultOf<std::optional<BasisPair>> hyperbolic_basis(const PyValue& q, const PyValue& t) {
  bool positive = VQ_TRY(py_lt(int_value(0), q));
  if (!positive) return std::optional<BasisPair>{};
  PyValue w = VQ_TRY(math_call("sqrt", q));
  PyValue wt = VQ_TRY(py_mul(w, t));
  PyValue C = VQ_TRY(hyperbolic_call("cosh", wt));
  PyValue sh = VQ_TRY(hyperbolic_call("sinh", wt));
  PyValue S = VQ_TRY(py_truediv(sh, w));
  return std::optional<BasisPair>{BasisPair{std::move(C), std::move(S)}};
}

// C = sum x^k/(2k)!, S = t sum x^k/(2k+1)! for |x| < 1, where the terms fall
// below 1e-18 within ten passes.
PyResultOf<BasisPair> series_basis(const PyValue& x, const PyValue& t) {
  PyValue C = PyValue::from_float(1.0);
  PyValue S = t;
  PyValue p = PyValue::from_float(1.0);
  PyValue r = t;
  PyValue k = int_value(1);
  PyValue tiny = PyValue::from_float(1e-18);
  PyValue abs_t = VQ_TRY(py_abs(t));
  const PyValue scale_args[] = {PyValue::from_float(1.0), abs_t};
  PyValue scale = VQ_TRY(py_min_max(scale_args, true));
  PyValue r_limit = VQ_TRY(py_mul(tiny, scale));
  for (;;) {
    PyValue two_k = VQ_TRY(py_mul(int_value(2), k));
    PyValue two_k_minus = VQ_TRY(py_sub(two_k, int_value(1)));
    PyValue d1 = VQ_TRY(py_mul(two_k_minus, two_k));
    PyValue f1 = VQ_TRY(py_truediv(x, d1));
    p = VQ_TRY(py_mul(p, f1));
    PyValue two_k_plus = VQ_TRY(py_add(two_k, int_value(1)));
    PyValue d2 = VQ_TRY(py_mul(two_k, two_k_plus));
    PyValue f2 = VQ_TRY(py_truediv(x, d2));
    r = VQ_TRY(py_mul(r, f2));
    C = VQ_TRY(py_add(C, p));
    S = VQ_TRY(py_add(S, r));
    k = VQ_TRY(py_add(k, int_value(1)));
    PyValue abs_p = VQ_TRY(py_abs(p));
    if (VQ_TRY(py_lt(abs_p, tiny))) {
      PyValue abs_r = VQ_TRY(py_abs(r));
      if (VQ_TRY(py_lt(abs_r, r_limit))) return BasisPair{std::move(C), std::move(S)};
    }
  }
}

// -q = c/a - (b/(2a))^2 from the exact values of the inputs, for the phase of
// a long oscillation.
Val exact_frequency_square(const PyValue& a, const PyValue& b, const PyValue& c) {
  auto exact = [](const PyValue& x) -> Val {
    PyValue args[] = {x};
    return make_fraction(args);
  };
  const Val half_b_over_a = exact(b) / (Val(2) * exact(a));
  return exact(c) / exact(a) - half_b_over_a * half_b_over_a;
}

// The pair (C, S) with C(0) = 1, C'(0) = 0, S(0) = 0, S'(0) = 1 of u'' = q u
// at t, q = (b/(2a))^2 - c/a.
PyResultOf<BasisPair> second_order_basis(const PyValue& q, const PyValue& t, const PyValue& a, const PyValue& b,
                                         const PyValue& c) {
  PyValue qt = VQ_TRY(py_mul(q, t));
  PyValue x = VQ_TRY(py_mul(qt, t));
  PyValue abs_x = VQ_TRY(py_abs(x));
  if (VQ_TRY(py_lt(abs_x, int_value(1)))) return series_basis(x, t);
  std::optional<BasisPair> hyperbolic = VQ_TRY(hyperbolic_basis(q, t));
  if (hyperbolic) return std::move(*hyperbolic);
  PyValue neg_q = VQ_TRY(py_neg(q));
  PyValue w = VQ_TRY(math_call("sqrt", neg_q));
  PyValue wt = VQ_TRY(py_mul(w, t));
  if (VQ_TRY(py_lt(make_float(1024.0), VQ_TRY(py_abs(wt)))))
    wt = VQ_TRY(oscillation_phase(exact_frequency_square(a, b, c), t, wt));
  PyValue C = VQ_TRY(math_call("cos", wt));
  PyValue sn = VQ_TRY(math_call("sin", wt));
  PyValue S = VQ_TRY(py_truediv(sn, w));
  return BasisPair{std::move(C), std::move(S)};
}

}  // namespace

PyResult second_order_solution(const PyValue& a, const PyValue& b, const PyValue& c, const PyValue& y0,
                               const PyValue& v0, const PyValue& t) {
  PyValue neg_b = VQ_TRY(py_neg(b));
  PyValue two_a = VQ_TRY(py_mul(int_value(2), a));
  PyValue alpha = VQ_TRY(py_truediv(neg_b, two_a));
  PyValue alpha_sq = VQ_TRY(py_mul(alpha, alpha));
  PyValue c_over_a = VQ_TRY(py_truediv(c, a));
  PyValue q = VQ_TRY(py_sub(alpha_sq, c_over_a));
  // The exponential is tested before the basis so that its overflow is the
  // message a user sees even when the basis would overflow too.
  PyValue alpha_t = VQ_TRY(py_mul(alpha, t));
  PyValue E = VQ_TRY(checked_exp(alpha_t));
  BasisPair basis = VQ_TRY(second_order_basis(q, t, a, b, c));
  PyValue T1 = VQ_TRY(py_mul(y0, basis.first));
  PyValue alpha_y0 = VQ_TRY(py_mul(alpha, y0));
  PyValue slope = VQ_TRY(py_sub(v0, alpha_y0));
  PyValue T2 = VQ_TRY(py_mul(slope, basis.second));
  PyValue s = VQ_TRY(py_add(T1, T2));
  PyValue g = VQ_TRY(cancellation_guard(s, make_tuple({std::move(T1), std::move(T2)})));
  return py_mul(E, g);
}

PyResult forced_ivp_solution(const PyValue& a, const PyValue& b, const PyValue& c, const PyValue& y0,
                             const PyValue& v0, const PyValue& t, const PyValue& yp_t, const PyValue& yp_0,
                             const PyValue& dyp_0) {
  PyValue d0 = VQ_TRY(py_sub(y0, yp_0));
  PyValue d1 = VQ_TRY(py_sub(v0, dyp_0));
  PyValue yh = VQ_TRY(second_order_solution(a, b, c, d0, d1, t));
  PyValue s = VQ_TRY(py_add(yp_t, yh));
  // A sum far below its terms is noise of their rounding, not a value.
  return cancellation_guard(s, make_tuple({yp_t, std::move(yh)}));
}

}  // namespace vq
