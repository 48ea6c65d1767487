// The logistic equation P' = r P (1 - P/K): the population at a time, the
// inflection point, and the equilibria under constant harvesting.
#include <string>

#include "numeric/pymath.h"
#include "procedures.h"
#include "procedures/extended.h"
#include "procedures/first_order/first_order.h"
#include "procedures/toolkit.h"
#include "py/pyfmt.h"

namespace vq {
namespace {

// P = K P0 / (P0 + (K - P0) e^(-r t)). With P0 > K and a negative t the
// denominator passes zero at the pole of the solution; an exact zero is the
// runtime's ZeroDivision, a failure rather than an input error.
PyResult logistic_value(PyValue P0_, PyValue r_, PyValue K_, PyValue t_) {
  VQ_TRY(require_finite_inputs({P0_, r_, K_, t_}));
  const Val P0 = P0_, r = r_, K = K_, t = t_;
  if (VQ_TRY(is_true(P0 <= 0)) || VQ_TRY(is_true(K <= 0)) || VQ_TRY(is_true(r <= 0))) {
    return py_value_error("needs P0 > 0, K > 0 and r > 0");
  }
  const Val n = K * P0;
  const Val d = K - P0;
  const Val e = checked_exp(-r * t);
  const Val q = P0 + d * e;
  // Next to the pole the two terms of the denominator cancel.
  if (cancels(q, abs_value(P0) + abs_value(d * e))) {
    return result_dict({{"P", finite_result(at_extended_precision([&] {
                          const Val P0_ = extended(P0), K_ = extended(K);
                          return K_ * P0_ / (P0_ + (K_ - P0_) * extended_fn("exp", -extended(r) * extended(t)));
                        }))}});
  }
  return result_dict({{"P", finite_result(n / q)}});
}

PyResult logistic_inflection(PyValue P0_, PyValue r_, PyValue K_) {
  VQ_TRY(require_finite_inputs({P0_, r_, K_}));
  const Val P0 = P0_, r = r_, K = K_;
  // 0 < P0 < K/2: K/2 is computed only once 0 < P0 holds.
  if (!VQ_TRY(is_true(Val(0) < r)) || !VQ_TRY(is_true(Val(0) < K)) || !VQ_TRY(is_true(Val(0) < P0)) ||
      !VQ_TRY(is_true(P0 < K / 2))) {
    return py_value_error("needs r > 0, K > 0 and 0 < P0 < K/2 (the inflection lies ahead)");
  }
  const Val a = K / P0;
  const Val b = a - 1;
  // P0 next to K/2 makes b round next to 1, whose logarithm keeps few
  // digits; there ln b is log1p of (K - 2 P0)/P0, whose difference is exact.
  const bool near_half = VQ_TRY(within_factor_two(b));
  const Val t_star = (near_half ? math_fn("log1p", (K - Val(2) * P0) / P0) : math_fn("log", b)) / r;
  return result_dict({{"t_inflection", finite_result(t_star)},
                      {"P_inflection", finite_result(K / 2)},
                      {"max_rate", finite_result(r * K / 4)}});
}

// Roots of r y (1 - y/K) = H below, at and above the maximum sustainable
// yield rK/4.
PyResult logistic_harvesting(PyValue r_, PyValue K_, PyValue H_) {
  VQ_TRY(require_finite_inputs({r_, K_, H_}));
  const Val r = r_, K = K_, H = H_;
  if (VQ_TRY(is_true(r <= 0)) || VQ_TRY(is_true(K <= 0)) || VQ_TRY(is_true(H < 0))) {
    return py_value_error("needs r > 0, K > 0 and H >= 0");
  }
  const Val Hc = r * K / 4;
  // The harvest is compared with the yield exactly: next to it the product
  // r K rounds by more than their distance, and the radicand 1 - 4H/(rK) is
  // formed exactly, so that two nearly equal roots keep their digits.
  const Val excess = exact_fraction(H) * 4 - exact_fraction(r) * exact_fraction(K);
  if (VQ_TRY(is_true(Val(0) < excess))) {
    const std::string yield = VQ_TRY(py_format(Hc.value(), "g"));
    return py_value_error("no equilibrium: the harvest exceeds the maximum sustainable yield rK/4 = " + yield +
                          " (collapse)");
  }
  if (VQ_TRY(is_true(excess == 0))) {
    return result_dict({{"y_high", finite_result(K / 2)},
                        {"y_low", finite_result(K / 2)},
                        {"H_critical", finite_result(Hc)},
                        {"stability_high", make_str("semi-stable")},
                        {"stability_low", make_str("semi-stable")}});
  }
  const Val m = K / 2;
  const Val s = exact_sqrt(-excess / (exact_fraction(r) * exact_fraction(K)));
  const Val y_hi = m * (Val(1) + s);
  // The lower root from the product of the roots, H K / r, with the unrounded
  // upper one: a small harvest keeps its digits instead of cancelling in
  // m (1 - s).
  const Val y_lo = H * K / (r * y_hi);
  return result_dict({{"y_high", finite_result(y_hi)},
                      {"y_low", finite_result(y_lo)},
                      {"H_critical", finite_result(Hc)},
                      {"stability_high", make_str("stable")},
                      {"stability_low", make_str("unstable")}});
}

}  // namespace

PyResult check_logistic_value(PyValue P0_, PyValue r_, PyValue K_, PyValue t_) {
  const Val P0 = P0_, r = r_, K = K_, t = t_;
  // K/P0 - 1 as (K - P0)/P0: with P0 next to K the quotient K/P0 rounds
  // next to 1 and the difference keeps few digits, which e^(-rt) then
  // magnifies (P0 = 999.9999999, K = 1000, t = -30 refused a right answer).
  const Val B = (K - P0) / P0;
  const Val E = checked_exp(-r * t);
  const Val S = Val(1) + B * E;
  if (cancels(S, Val(1) + abs_value(B * E))) {
    return result_dict({{"P", finite_result(at_extended_precision([&] {
                          const Val P0_ = extended(P0), K_ = extended(K);
                          return K_ / (Val(1) + (K_ - P0_) / P0_ * extended_fn("exp", -extended(r) * extended(t)));
                        }))}});
  }
  return result_dict({{"P", finite_result(K / S)}});
}

VQ_PROCEDURE_ROW(logistic_value){
    .key = "logistic_value",
    .inputs = {"P0", "r", "K", "t"},
    .run = call_procedure<logistic_value>,
    .check = CheckVariant::CheckDict,
    .check_dict = call_procedure<check_logistic_value>,
};

VQ_PROCEDURE_ROW(logistic_inflection){
    .key = "logistic_inflection",
    .inputs = {"P0", "r", "K"},
    .run = call_procedure<logistic_inflection>,
};

VQ_PROCEDURE_ROW(logistic_harvesting){
    .key = "logistic_harvesting",
    .inputs = {"r", "K", "H"},
    .run = call_procedure<logistic_harvesting>,
};

}  // namespace vq
