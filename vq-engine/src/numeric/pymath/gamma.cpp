// The double-precision gamma and log-gamma functions: a Lanczos sum with
// g = 6.02468004077673 and thirteen terms, a table of exact factorials for the
// small integers, and reflection through sin(pi x) for negative arguments.
#include <cmath>
#include <array>
#include <numbers>

#include "numeric/pymath.h"

namespace vq {

namespace {

constexpr double kLanczosG = 6.024680040776729583740234375;
constexpr double kLanczosGMinusHalf = 5.524680040776729583740234375;
constexpr double kLogPi = 1.1447298858494002;

constexpr std::array<double, 13> kLanczosNum = {
    23531376880.41076,  42919803642.6491,   35711959237.35567,  17921034426.03721, 6039542586.352028,
    1439720407.3117216, 248874557.86205417, 31426415.585400194, 2876370.6289353725, 186056.26539522348,
    8071.672002365816,  210.82427775157936, 2.5066282746310002,
};
// The coefficients of x(x+1)(x+2)...(x+11), so the sum is a ratio of two
// polynomials of the same degree and never overflows for large x.
constexpr std::array<double, 13> kLanczosDen = {
    0.0,      39916800.0, 120543840.0, 150917976.0, 105258076.0, 45995730.0, 13339535.0,
    2637558.0, 357423.0,  32670.0,     1925.0,      66.0,        1.0,
};

// 0!, 1!, ..., 22!. Every one of them has an odd part below 2**53, so the
// running product is exact in doubles.
constexpr std::array<double, 23> make_factorials() {
  std::array<double, 23> t{};
  t[0] = 1.0;
  for (int i = 1; i < 23; ++i) t[i] = t[i - 1] * i;
  return t;
}
constexpr std::array<double, 23> kFactorials = make_factorials();
static_assert(kFactorials[22] == 1.1240007277776077e21);

// x > 0. Below 5 Horner in x; above it in 1/x, which keeps both sums finite.
double lanczos_sum(double x) {
  double num = 0.0;
  double den = 0.0;
  if (x < 5.0) {
    for (int k = 12; k >= 0; --k) {
      num = num * x + kLanczosNum[k];
      den = den * x + kLanczosDen[k];
    }
  } else {
    for (int k = 0; k <= 12; ++k) {
      num = num / x + kLanczosNum[k];
      den = den / x + kLanczosDen[k];
    }
  }
  return num / den;
}

// sin(pi x) for finite x, reduced to a quarter period first so that the
// zeros at the integers come out exact.
double sinpi(double x) {
  double y = std::fmod(std::fabs(x), 2.0);
  auto n = static_cast<int>(std::round(2.0 * y));
  double r;
  switch (n) {
    case 0: r = std::sin(std::numbers::pi * y); break;
    case 1: r = std::cos(std::numbers::pi * (y - 0.5)); break;
    case 2: r = std::sin(std::numbers::pi * (1.0 - y)); break;
    case 3: r = -std::cos(std::numbers::pi * (y - 1.5)); break;
    case 4: r = std::sin(std::numbers::pi * (y - 2.0)); break;
    default: r = std::nan(""); break;
  }
  return std::copysign(1.0, x) * r;
}

}  // namespace

GammaOutcome math_gamma(double x) {
  if (!std::isfinite(x)) {
    if (std::isnan(x) || x > 0) return x;
    return GammaFailure::Domain;
  }
  if (x == 0.0) return GammaFailure::Domain;
  if (x == std::trunc(x)) {
    if (x < 0.0) return GammaFailure::Domain;
    if (x <= 23.0) return kFactorials[static_cast<int>(x) - 1];
  }
  double a = std::fabs(x);
  if (a < 1e-20) {
    double r = 1.0 / x;
    if (std::isinf(r)) return GammaFailure::Overflow;
    return r;
  }
  if (a > 200.0) {
    // The sign of the underflowed result still follows the reflection.
    if (x < 0.0) return 0.0 / sinpi(x);
    return GammaFailure::Overflow;
  }
  double y = a + kLanczosGMinusHalf;
  // The rounding error of that sum, fed back as a relative correction.
  double z;
  if (a > kLanczosGMinusHalf) {
    z = (y - a) - kLanczosGMinusHalf;
  } else {
    z = (y - kLanczosGMinusHalf) - a;
  }
  z = z * kLanczosG / y;
  double r;
  if (x < 0.0) {
    r = -std::numbers::pi / sinpi(a) / a * std::exp(y) / lanczos_sum(a);
    r -= z * r;
    if (a < 140.0) {
      r = r / std::pow(y, a - 0.5);
    } else {
      // y**(a - 1/2) alone would overflow before the division brings it back.
      double s = std::pow(y, a / 2.0 - 0.25);
      r = r / s / s;
    }
  } else {
    r = lanczos_sum(a) / std::exp(y);
    r += z * r;
    if (a < 140.0) {
      r = r * std::pow(y, a - 0.5);
    } else {
      double s = std::pow(y, a / 2.0 - 0.25);
      r = r * s * s;
    }
  }
  if (std::isinf(r)) return GammaFailure::Overflow;
  return r;
}

GammaOutcome math_lgamma(double x) {
  if (!std::isfinite(x)) {
    if (std::isnan(x)) return x;
    return HUGE_VAL;
  }
  if (x == std::trunc(x) && x <= 2.0) {
    if (x <= 0.0) return GammaFailure::Domain;
    return 0.0;
  }
  double a = std::fabs(x);
  if (a < 1e-20) return -std::log(a);
  double r = std::log(lanczos_sum(a)) - kLanczosG;
  r += (a - 0.5) * (std::log((kLanczosG + a) - 0.5) - 1.0);
  if (x < 0.0) r = kLogPi - std::log(std::fabs(sinpi(a))) - std::log(a) - r;
  if (std::isinf(r)) return GammaFailure::Overflow;
  return r;
}

}  // namespace vq
