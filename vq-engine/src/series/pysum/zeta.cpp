// The special values of closed-form summation: zeta at integers (exact
// multiples of pi**k at even arguments), Bernoulli numbers, the
// Euler-Maclaurin weights, and digamma and the Hurwitz zeta function in
// double precision, both shifted up to 20 before their asymptotic series.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "base/numtext.h"
#include "numeric/mpmath.h"
#include "py/convert.h"
#include "series/pysum.h"

namespace vq {

namespace {

// The argument both asymptotic series start from.
constexpr double kShiftTo = 20.0;

// The count of unit steps that lifts x to at least 20: 0 for NaN or a value
// already there (a negative count is none at all).
uint64_t steps_to_shift(double x) {
  const double n = std::ceil(kShiftTo - x);
  if (!(n > 0.0)) return 0;
  return static_cast<uint64_t>(n);
}

BigInt factorial(uint64_t n) {
  BigInt f(1);
  for (uint64_t i = 2; i <= n; ++i) f *= BigInt(static_cast<int64_t>(i));
  return f;
}

}  // namespace

std::vector<Rational> bernoulli_numbers(uint32_t m) {
  std::vector<Rational> B;
  B.reserve(m + 1);
  B.emplace_back(1);
  for (uint32_t j = 1; j <= m; ++j) {
    // sum over i < j of C(j + 1, i) B_i, the binomials built up along i.
    Rational sum;
    BigInt binomial(1);
    for (uint32_t i = 0; i < j; ++i) {
      sum += Rational(binomial) * B[i];
      binomial = trunc_div(binomial * BigInt(static_cast<int64_t>(j + 1 - i)), BigInt(static_cast<int64_t>(i + 1)));
    }
    B.push_back(-sum / Rational(static_cast<int64_t>(j + 1)));
  }
  return B;
}

std::array<double, 6> euler_maclaurin_weights() {
  const std::vector<Rational> B = bernoulli_numbers(12);
  std::array<double, 6> w{};
  for (uint64_t k = 1; k <= 6; ++k) w[k - 1] = quotient_f64(B[2 * k] / Rational(factorial(2 * k)));
  return w;
}

PyResultOf<Rational> float_to_exact(double x) {
  const std::optional<DecimalDigits> d = shortest_double_digits(x);
  if (!d) return summation_unsupported("a value that is not finite");
  // |x| = d1.d2...dn * 10**exponent = D * 10**(exponent - n + 1).
  BigInt digits = *BigInt::from_decimal(d->digits);
  const int64_t scale = static_cast<int64_t>(d->exponent) - static_cast<int64_t>(d->digits.size()) + 1;
  const BigInt power = BigInt::pow(BigInt(10), static_cast<uint64_t>(scale < 0 ? -scale : scale));
  Rational q = scale < 0 ? Rational(digits, power) : Rational(digits * power);
  return d->negative ? -q : q;
}

PyStatus add_numeric_value(SumAccumulator& acc, NumericSeries series, const Rational& s, const Rational& a,
                           const Rational& c, double v) {
  const Rational exact = VQ_TRY(float_to_exact(v));
  acc.constant += c * exact;
  acc.numeric.push_back(NumericConstant{series, s, a, c, exact});
  return Unit{};
}

PyStatus add_zeta_value(SumAccumulator& acc, int64_t k, const Rational& c) {
  if (k % 2 != 0) {
    const PyValue s = make_float(static_cast<double>(k));
    const PyValue z = VQ_TRY(mpmath_call("zeta", PyArgs(&s, 1), {}));
    const double value = VQ_TRY(as_f64(z));
    return add_numeric_value(acc, NumericSeries::Plain, Rational(k), Rational(1), c, value);
  }
  // zeta(k) = (-1)**(k/2 + 1) B_k (2 pi)**k / (2 k!) for even k.
  const std::vector<Rational> B = bernoulli_numbers(static_cast<uint32_t>(k));
  const Rational sigma(k % 4 == 2 ? 1 : -1);
  const Rational z = sigma * B[static_cast<size_t>(k)] * Rational(BigInt::pow2(static_cast<uint64_t>(k))) /
                     (Rational(2) * Rational(factorial(static_cast<uint64_t>(k))));
  for (auto& [exponent, coefficient] : acc.pi_terms) {
    if (exponent == k) {
      coefficient += c * z;
      return Unit{};
    }
  }
  acc.pi_terms.emplace_back(k, c * z);
  return Unit{};
}

double digamma_f64(double x) {
  double sum = 0.0;
  if (x < kShiftTo) {
    const uint64_t n = steps_to_shift(x);
    double reciprocals = 0.0;
    for (uint64_t i = 0; i < n; ++i) reciprocals += 1.0 / (x + static_cast<double>(i));
    sum = -reciprocals;
    x = x + static_cast<double>(n);
  }
  const std::vector<Rational> exact = bernoulli_numbers(12);
  double B[13];
  for (size_t i = 0; i < 13; ++i) B[i] = quotient_f64(exact[i]);
  const double y = x * x;
  return std::log(x) - 1.0 / (2.0 * x) + sum - B[2] / (2.0 * y) - B[4] / (4.0 * std::pow(y, 2)) -
         B[6] / (6.0 * std::pow(y, 3)) - B[8] / (8.0 * std::pow(y, 4)) - B[10] / (10.0 * std::pow(y, 5)) -
         B[12] / (12.0 * std::pow(y, 6));
}

double hurwitz_zeta_f64(double s, double a) {
  double direct = 0.0;
  if (a < kShiftTo) {
    const uint64_t n = steps_to_shift(a);
    for (uint64_t i = 0; i < n; ++i) direct += std::pow(a + static_cast<double>(i), -s);
    a = a + static_cast<double>(n);
  }
  double value = std::pow(a, 1.0 - s) / (s - 1.0) + std::pow(a, -s) / 2.0 + direct;
  const std::array<double, 6> w = euler_maclaurin_weights();
  // p_1 = s, p_(k+1) = p_k (s + 2k - 1)(s + 2k): the rising factors of the
  // derivatives of a**-s.
  double p = s;
  for (int k = 1; k <= 6; ++k) {
    value += w[static_cast<size_t>(k - 1)] * p * std::pow(a, -s - 2.0 * k + 1.0);
    p = p * (s + 2.0 * k - 1.0) * (s + 2.0 * k);
  }
  return value;
}

}  // namespace vq
