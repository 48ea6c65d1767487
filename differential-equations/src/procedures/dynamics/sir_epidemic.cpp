// sir_epidemic: S' = -beta S I, I' = beta S I - gamma I with S and I
// fractions of the population. R0 = beta/gamma; the peak from the first
// integral I + S - ln(S)/R0, reached at S = 1/R0; the final susceptible
// fraction from ln(S/S0) = R0 (S - S0 - I0).
#include <cstdint>

#include "procedures.h"
#include "procedures/dynamics/dynamics.h"
#include "procedures/toolkit.h"

namespace vq {

namespace {

constexpr int64_t kMostBisectionSteps = 300;

// The final-size equation ln(S/S0) - R0 ((S - S0) - I0) in u = ln S. Its
// root can lie hundreds of orders of magnitude below 1/R0 (R0 S0 of a few
// hundred), where halving a bracket in S would need thousands of steps;
// halving it in ln S reaches full precision in about sixty.
Val sir_final_size_gap(const Val& u, const Val& S0, const Val& R0, const Val& I0, const Val& ln_S0) {
  return (u - ln_S0) - R0 * ((math_fn("exp", u) - S0) - I0);
}

// max(a, b): the left one on a tie, as the built-in keeps it.
Val larger(const Val& a, const Val& b) {
  const PyResultOf<bool> less = is_true(a < b);
  if (!less.ok()) return less.error();
  return less.value() ? b : a;
}

}  // namespace

PyResult sir_epidemic(PyValue beta_in, PyValue gamma_in, PyValue S0_in, PyValue I0_in) {
  VQ_TRY(require_finite_inputs({beta_in, gamma_in, S0_in, I0_in}));
  const Val beta = beta_in, gamma = gamma_in, S0 = S0_in, I0 = I0_in;
  if (VQ_TRY(is_true(beta <= 0)) || VQ_TRY(is_true(gamma <= 0)) ||
      !(VQ_TRY(is_true(0 < S0)) && VQ_TRY(is_true(0 < I0)) && VQ_TRY(is_true(S0 + I0 <= 1))))
    return py_value_error("needs beta, gamma > 0 and fractions S0, I0 > 0 with S0 + I0 <= 1");

  const Val R0 = beta / gamma;
  // Below R0 S0 = 1 the epidemic never grows, so its start is its peak.
  const Val I_max = VQ_TRY(is_true(1 < R0 * S0)) ? (S0 + I0) - (1 + math_fn("log", R0 * S0)) / R0 : I0;

  // The gap rises through its only root between these ends: below, S stays
  // above S0 e^(-R0 (S0 + I0)) because S - S0 - I0 > -(S0 + I0); above, it
  // is positive at S = 1/R0 since R0 S0 - 1 - ln(R0 S0) >= 0 and R0 I0 > 0.
  const Val ln_S0 = math_fn("log", S0);
  Val lo = VQ_TRY(ln_S0 - R0 * (S0 + I0));
  Val hi = VQ_TRY(-math_fn("log", R0));
  for (int64_t step = 0; step < kMostBisectionSteps; ++step) {
    const Val mid = VQ_TRY((lo + hi) / 2);
    if (VQ_TRY(is_true(sir_final_size_gap(mid, S0, R0, I0, ln_S0) < 0)))
      lo = mid;
    else
      hi = mid;
    if (VQ_TRY(is_true(hi - lo <= 4e-16 * larger(abs_value(lo), abs_value(hi)))))
      break;
  }
  const Val S_inf = math_fn("exp", (lo + hi) / 2);

  return result_dict({
      {"R0", finite_result(R0)},
      {"I_max", finite_result(I_max)},
      {"S_inf", finite_result(S_inf)},
      {"attack_rate", finite_result(S0 - S_inf)},
  });
}

VQ_PROCEDURE_ROW(sir_epidemic){
    .key = "sir_epidemic",
    .inputs = {"beta", "gamma", "S0", "I0"},
    .run = call_procedure<sir_epidemic>,
};

}  // namespace vq
