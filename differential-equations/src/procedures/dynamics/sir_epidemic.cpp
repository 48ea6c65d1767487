// sir_epidemic: S' = -beta S I, I' = beta S I - gamma I with S and I
// fractions of the population. R0 = beta/gamma; the peak from the first
// integral I + S - ln(S)/R0, reached at S = 1/R0; the final susceptible
// fraction from ln(S/S0) = R0 (S - S0 - I0). Next to the threshold R0 S0 = 1
// the peak and the share infected are small differences of the inputs, each
// then formed from terms that keep its digits.
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "procedures.h"
#include "procedures/dynamics/dynamics.h"
#include "procedures/exact_sign.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "py/convert.h"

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

// The share x = (S0 - S_inf)/S0 of the susceptibles that the epidemic
// infects, when it is below 1/2: the root of ln(1 - x) + R0 S0 x + R0 I0 =
// [log1p(-x) + x] + w x + R0 I0, w = R0 S0 - 1, found by bisection. The
// left side is R0 I0 > 0 at 0 and negative past its only root in (0, 1);
// written with log1p(-x) + x, which keeps its digits near 0, it keeps those
// of a share far smaller than S0. Nothing when the root is not below 1/2.
std::optional<double> attacked_share(double w, double r0_i0) {
  const auto gap = [&](double x) { return (log1p_less_argument(-x) + w * x) + r0_i0; };
  double lo = 0.0, hi = 0.5;
  if (!(gap(hi) < 0)) return std::nullopt;
  for (int64_t step = 0; step < kMostBisectionSteps && hi - lo > 4e-16 * hi; ++step) {
    const double mid = (lo + hi) / 2;
    if (gap(mid) < 0)
      hi = mid;
    else
      lo = mid;
  }
  // A share below 2^-300 of S0 (a tiny R0 I0) is not reached by halving the
  // bracket's width: the bracket is halved in the order of the doubles
  // instead, whose bit patterns count them, which reaches neighbouring
  // doubles of any size, subnormal ones included, in some sixty steps.
  while (hi - lo > 4e-16 * hi) {
    const uint64_t a = std::bit_cast<uint64_t>(lo), b = std::bit_cast<uint64_t>(hi);
    if (b - a <= 1) break;
    const double mid = std::bit_cast<double>(a + (b - a) / 2);
    if (gap(mid) < 0)
      hi = mid;
    else
      lo = mid;
  }
  return (lo + hi) / 2;
}

// Whether S0 + I0 <= 1 for the fractions as typed, where their doubles' sum
// lies within its rounding of 1.
PyResultOf<bool> at_most_whole(const PyValue& S0, const PyValue& I0) {
  return VQ_TRY(typed_sign([](const auto& s, const auto& i) { return s + i - 1; }, S0, I0)).sign <= 0;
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
      !(VQ_TRY(is_true(0 < S0)) && VQ_TRY(is_true(0 < I0)) && VQ_TRY(at_most_whole(S0_in, I0_in))))
    return py_value_error("needs beta, gamma > 0 and fractions S0, I0 > 0 with S0 + I0 <= 1");

  // A subnormal rate's double is short of the digits typed: R0 is then the
  // quotient of the typed rates.
  const Val R0 =
      any_subnormal({beta_in, gamma_in}) ? float_value(typed_fraction(beta) / typed_fraction(gamma)) : beta / gamma;
  // w = R0 S0 - 1 of the inputs as typed, (beta S0 - gamma)/gamma: next to
  // the threshold the float product R0 S0 keeps few of w's digits, and its
  // side of the threshold is that of the typed decimals (beta = 0.2, gamma =
  // 0.11, S0 = 0.55 lies on it, whose doubles put R0 S0 a unit above 1).
  const Val Fgamma = typed_fraction(gamma);
  const Val W = (typed_fraction(beta) * typed_fraction(S0) - Fgamma) / Fgamma;
  const double w = VQ_TRY(as_f64(VQ_TRY(float_value(W).result())));
  const bool grows =
      VQ_TRY(typed_sign([](const auto& b, const auto& g, const auto& s) { return b * s - g; }, beta_in, gamma_in, S0_in))
          .sign > 0;
  // At or below R0 S0 = 1 the epidemic never grows, so its start is its
  // peak. Above it, I_max = I0 + (w - ln(1 + w))/R0; near the threshold that
  // difference is about w^2/2, which the sum S0 + I0 less (1 + ln(R0
  // S0))/R0 would lose to cancellation.
  Val I_max = I0;
  if (grows) {
    I_max = w < 0.5 ? I0 - log1p_less_argument(w) / R0 : (S0 + I0) - (1 + math_fn("log", R0 * S0)) / R0;
  }

  // The gap rises through its only root between these ends: below, S stays
  // above S0 e^(-R0 (S0 + I0)) because S - S0 - I0 > -(S0 + I0); above, it
  // is positive at S = 1/R0 since R0 S0 - 1 - ln(R0 S0) >= 0 and R0 I0 > 0.
  const Val ln_S0 = math_fn("log", S0);
  Val lo = VQ_TRY(ln_S0 - R0 * (S0 + I0));
  // ln R0 from the logarithms of the rates where their quotient left the
  // normal doubles.
  Val hi = VQ_TRY(-(normal_double(R0) ? math_fn("log", R0) : math_fn("log", beta) - math_fn("log", gamma)));
  for (int64_t step = 0; step < kMostBisectionSteps; ++step) {
    const Val mid = VQ_TRY((lo + hi) / 2);
    if (VQ_TRY(is_true(sir_final_size_gap(mid, S0, R0, I0, ln_S0) < 0)))
      lo = mid;
    else
      hi = mid;
    if (VQ_TRY(is_true(hi - lo <= 4e-16 * larger(abs_value(lo), abs_value(hi)))))
      break;
  }
  Val S_inf = math_fn("exp", (lo + hi) / 2);
  Val attack_rate = S0 - S_inf;
  // A final size of more than half of S0 leaves an attack rate that the
  // difference S0 - S_inf would lose to cancellation: it is found again as
  // its own root instead.
  if (VQ_TRY(is_true(S0 < 2 * S_inf))) {
    const double r0_i0 = VQ_TRY(as_f64(VQ_TRY((R0 * I0).result())));
    // R0 I0 below the normal doubles keeps few digits of the typed one. With
    // R0 S0 below 1 by more than 2^-400 the share is then R0 I0 / (1 - R0
    // S0) to every digit (the square it leaves out is smaller by far), and
    // it is taken from the typed values.
    const Val typed_r0_i0 = typed_fraction(beta) * typed_fraction(I0) / Fgamma;
    if (std::fabs(r0_i0) < 0x1p-1022 && w < -0x1p-400) {
      attack_rate = float_value(typed_fraction(S0) * typed_r0_i0 / -W);
      S_inf = S0 - attack_rate;
    } else if (std::optional<double> x = attacked_share(w, r0_i0)) {
      attack_rate = S0 * *x;
      S_inf = S0 - attack_rate;
    }
  }

  return result_dict({
      {"R0", finite_result(R0)},
      {"I_max", finite_result(I_max)},
      {"S_inf", finite_result(S_inf)},
      {"attack_rate", finite_result(attack_rate)},
  });
}

VQ_PROCEDURE_ROW(sir_epidemic){
    .key = "sir_epidemic",
    .inputs = {"beta", "gamma", "S0", "I0"},
    .run = call_procedure<sir_epidemic>,
};

}  // namespace vq
