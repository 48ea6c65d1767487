// The regularized incomplete gamma ratios P(a, x) and Q(a, x) in double
// precision: the power series below x = a + 1 and Legendre's continued
// fraction (evaluated by the modified Lentz method) above it.
#include <cmath>

#include "numeric/pymath.h"

namespace vq {

namespace {

constexpr double kRelativeStop = 1e-17;
constexpr int kSeriesTerms = 100000;
constexpr int kFractionSteps = 99999;
constexpr double kTiny = 1e-300;
// One unit below 1e300: the reciprocal of kTiny as the division rounds it.
constexpr double kHuge = 1.0 / kTiny;

}  // namespace

GammaRatios incomplete_gamma_pq(double a, double x) {
  if (x <= 0.0) return {0.0, 1.0};
  if (x == HUGE_VAL) return {1.0, 0.0};
  // A pole or an overflow of ln Gamma(a) only happens where the ratio's
  // prefactor is zero, which an infinite logarithm gives.
  GammaOutcome lg = math_lgamma(a);
  double l = lg.ok() ? lg.value() : HUGE_VAL;
  double f = std::exp(a * std::log(x) - x - l);
  if (x < a + 1.0) {
    double s = 1.0 / a;
    double t = 1.0 / a;
    double b = a;
    for (int n = 0; n < kSeriesTerms; ++n) {
      b = b + 1.0;
      t = t * (x / b);
      s = s + t;
      if (std::fabs(s) * kRelativeStop > std::fabs(t)) break;
    }
    return {f * s, 1.0 - f * s};
  }
  double b = x + 1.0 - a;
  double d = 1.0 / b;
  double h = d;
  double c = kHuge;
  for (int i = 1; i <= kFractionSteps; ++i) {
    double an = -i * (i - a);
    b = b + 2.0;
    d = an * d + b;
    d = std::fabs(d) < kTiny ? kHuge : 1.0 / d;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    double delta = d * c;
    h = h * delta;
    if (std::fabs(delta - 1.0) < kRelativeStop) break;
  }
  return {1.0 - f * h, f * h};
}

}  // namespace vq
