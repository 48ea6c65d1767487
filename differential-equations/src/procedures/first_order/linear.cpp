// Linear first-order equations with constant coefficients, solved by the
// integrating factor e^(a t): constant and exponential forcing, and the brine
// mixing tank. Each value is computed in the order its formula is written;
// the reported digits depend on it. A sum whose two terms cancel is computed
// again at 40 digits (extended.h).
#include "procedures.h"
#include "procedures/extended.h"
#include "procedures/toolkit.h"
#include "procedures/wide_number.h"

namespace vq {
namespace {

// Whether a guarded value is a number other than 0 (the guard gives 0.0 for
// a sum below 1e-13 of its terms).
bool nonzero(const Val& v) {
  const PyResultOf<bool> zero = is_true(v == 0);
  return zero.ok() && !*zero;
}

// y' + a y = b, y(0) = y0: y = b/a + (y0 - b/a) e^(-a t).
PyResult linear_first_order(PyValue a_, PyValue b_, PyValue y0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({a_, b_, y0_, t_}));
  const Val a = a_, b = b_, y0 = y0_, t = t_;
  if (VQ_TRY(is_true(a == 0))) return py_value_error("a must not be 0 (then y = y0 + b t directly)");
  const Val s = b / a;
  const Val d = y0 - s;
  const Val h = d * checked_exp(-a * t);
  const PyValue y = VQ_TRY((s + h).result());
  Val guarded = cancellation_guard(y, make_tuple({s.value(), h.value()}));
  // Recomputed where the sum cancels (unless the guard took it for 0), or
  // where y0 next to b/a left d few digits that a growing e^(-a t) magnifies.
  if (nonzero(guarded) && (cancels(guarded, abs_value(s) + abs_value(h)) || cancels(d, abs_value(y0) + abs_value(s)))) {
    guarded = at_extended_precision([&] {
      const Val A = extended(a), S = extended(b) / A;
      return S + (extended(y0) - S) * extended_fn("exp", -A * extended(t));
    });
  }
  return result_dict({{"y", finite_result(guarded)}, {"y_steady", finite_result(s)}});
}

// y' + a y = b e^(c t), y(0) = y0. The resonance c = -a is decided exactly:
// a sum that is merely tiny takes the ordinary formula.
PyResult linear_first_order_exponential_forcing(PyValue a_, PyValue b_, PyValue c_, PyValue y0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({a_, b_, c_, y0_, t_}));
  const Val a = a_, b = b_, c = c_, y0 = y0_, t = t_;
  if (VQ_TRY(is_true(a + c == 0))) {
    const Val y = (y0 + b * t) * checked_exp(-a * t);
    return result_dict({{"y", finite_result(y)}, {"resonant", make_bool(true)}});
  }
  const Val k = b / (a + c);
  // a + c beyond the doubles, or a quotient k outside the normal doubles
  // (its digits gone): the solution from the exact inputs in 256 bits, with
  // e^(ct) - e^(-at) as e^(-at) expm1((a + c) t) where the exponents are
  // close.
  if (!normal_double(a + c) || (VQ_TRY(is_true(b != 0)) && !normal_double(k))) {
    using namespace wide;
    const Wide A = *exact_wide(a), C = *exact_wide(c), T = *exact_wide(t), Y0 = *exact_wide(y0);
    const Wide K = *exact_wide(b) / (A + C), E = function(mpfr_exp, -(A * T)), S = (A + C) * T;
    const Wide y = mpfr_cmpabs_ui(S.raw(), 1) < 0 ? Y0 * E + K * E * function(mpfr_expm1, S)
                                                  : K * function(mpfr_exp, C * T) + (Y0 - K) * E;
    return result_dict({{"y", finite_result(float_result(y))}, {"resonant", make_bool(false)}});
  }
  // e^(c t) first, so that its overflow is the one reported.
  const Val p = k * checked_exp(c * t);
  const Val h = (y0 - k) * checked_exp(-a * t);
  const PyValue y = VQ_TRY((p + h).result());
  Val guarded = cancellation_guard(y, make_tuple({p.value(), h.value()}));
  if (nonzero(guarded) && (cancels(guarded, abs_value(p) + abs_value(h)) || cancels(y0 - k, abs_value(y0) + abs_value(k)))) {
    guarded = at_extended_precision([&] {
      const Val A = extended(a), C = extended(c), T = extended(t), K = extended(b) / (A + C);
      return K * extended_fn("exp", C * T) + (extended(y0) - K) * extended_fn("exp", -A * T);
    });
  }
  return result_dict({{"y", finite_result(guarded)}, {"resonant", make_bool(false)}});
}

// A' = r c_in - (r/V) A, A(0) = A0: A = c_in V + (A0 - c_in V) e^(-r t/V).
PyResult mixing_tank(PyValue V_, PyValue r_, PyValue c_in_, PyValue A0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({V_, r_, c_in_, A0_, t_}));
  const Val V = V_, r = r_, c_in = c_in_, A0 = A0_, t = t_;
  if (VQ_TRY(is_true(V <= 0)) || VQ_TRY(is_true(r <= 0)) || VQ_TRY(is_true(c_in < 0)) ||
      VQ_TRY(is_true(A0 < 0))) {
    return py_value_error("needs V > 0, r > 0, c_in >= 0, A0 >= 0");
  }
  const Val L = c_in * V;
  const Val d = A0 - L;
  const Val e = VQ_TRY(checked_exp(-r * t / V));
  const Val A = L + d * e;
  // The concentration comes from the unrounded amount.
  const Val concentration = A / V;
  // A sum of nearly opposite terms, or a value that left the normal doubles
  // (c_in V below them, an e^(-rt/V) below them that an A0 far above L still
  // weighs, a concentration of a subnormal volume, r t below them), is formed
  // from the exact inputs in 256 bits, as A0 e^(-x) + L (1 - e^(-x)), which
  // keeps the x = r t/V that e^(-x) rounds away.
  if (cancels(A, L + abs_value(d * e)) || !full_precision(L) || !normal_double(e) || !normal_double(A) ||
      !normal_double(concentration) || (VQ_TRY(is_true(t != 0)) && !normal_double(r * t))) {
    using namespace wide;
    const Wide Vw = *exact_wide(V), Lw = *exact_wide(c_in) * Vw;
    const Wide Aw = relaxed(*exact_wide(A0), Lw, *exact_wide(r) * *exact_wide(t) / Vw);
    return result_dict({{"A", finite_result(float_result(Aw))},
                        {"A_limit", finite_result(float_result(Lw))},
                        {"concentration", finite_result(float_result(Aw / Vw))}});
  }
  return result_dict(
      {{"A", finite_result(A)}, {"A_limit", finite_result(L)}, {"concentration", finite_result(concentration)}});
}

}  // namespace

VQ_PROCEDURE_ROW(linear_first_order){
    .key = "linear_first_order",
    .inputs = {"a", "b", "y0", "t"},
    .run = call_procedure<linear_first_order>,
};

VQ_PROCEDURE_ROW(linear_first_order_exponential_forcing){
    .key = "linear_first_order_exponential_forcing",
    .inputs = {"a", "b", "c", "y0", "t"},
    .run = call_procedure<linear_first_order_exponential_forcing>,
};

VQ_PROCEDURE_ROW(mixing_tank){
    .key = "mixing_tank",
    .inputs = {"V", "r", "c_in", "A0", "t"},
    .run = call_procedure<mixing_tank>,
};

}  // namespace vq
