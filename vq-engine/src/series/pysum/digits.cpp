// The constants that the closed forms know only numerically enter a sum as
// the exact rationals of their doubles. Where the sum cancels (partial
// fractions with large coefficients of opposite signs, a constant against
// the exact first terms taken from it or against pi and log terms, or a
// difference inside the double's own formula) their rounding fills the
// answer. Here each constant is evaluated again in multiple precision, at a
// precision that leaves the sum known to 72 bits, and the answer either
// stands or takes the constants to as many decimal digits as the
// cancellation needs.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "numeric/mpelem.h"
#include "numeric/pymp.h"
#include "numeric/pympf.h"
#include "series/pysum.h"

namespace vq {

namespace {

constexpr uint64_t kFirstBits = 128;
// The sums of short terms from starts up to 100,000 need some hundreds of
// bits; beyond this the cost grows fast and the sum is refused.
constexpr uint64_t kMaxBits = 2048;
// Bits the multiple-precision values carry beyond the nominal precision.
constexpr uint64_t kGuardBits = 32;
// Every value below is within 2**(kSlackBits - W) of its magnitude at W
// bits, the additions of the sum included.
constexpr double kSlackBits = 16;
// The sum is known to 2**-72 of itself before anything is decided.
constexpr double kSumBits = 72;
// An answer within 2**-50 of the sum is right to double precision.
constexpr long kKeptBits = 50;
// New digits put the answer within 2**-60 of the sum.
constexpr double kTargetBits = 60;
// Euler-Maclaurin starts from an argument of twice the precision plus the
// order: each of its terms then gains five bits or more (ten and more for
// the low orders of partial fractions), and the Bernoulli numbers it takes
// stay few.
constexpr int64_t kShiftPerBit = 2;
// x**(-u/v) is taken as a v-th root up to this v.
constexpr unsigned long kMaxRootDegree = 64;

MpFloat mp_of(const Rational& q, uint64_t bits) {
  MpFloat r(bits);
  mpfr_set_q(r.raw(), q.raw(), MPFR_RNDN);
  return r;
}

MpFloat mp_zero(uint64_t bits) {
  MpFloat r(bits);
  mpfr_set_zero(r.raw(), 1);
  return r;
}

// log2 |x|, -infinity for 0 (NaN for NaN).
double log2_abs(const MpFloat& x) {
  if (mpfr_zero_p(x.raw())) return -INFINITY;
  long e = 0;
  const double m = mpfr_get_d_2exp(&e, x.raw(), MPFR_RNDN);
  return std::log2(std::fabs(m)) + static_cast<double>(e);
}

// r += |x|.
void add_abs(MpFloat& r, const MpFloat& x) {
  if (mpfr_sgn(x.raw()) < 0) {
    mpfr_sub(r.raw(), r.raw(), x.raw(), MPFR_RNDN);
  } else {
    mpfr_add(r.raw(), r.raw(), x.raw(), MPFR_RNDN);
  }
}

// B_2k / (2k)! for k = 1 .. count, exact; the thread keeps the longest list
// asked for.
const std::vector<Rational>& euler_maclaurin_coefficients(size_t count) {
  thread_local std::vector<Rational> coefficients;
  if (coefficients.size() < count) {
    const size_t want = std::max(count, 2 * coefficients.size());
    const std::vector<Rational> B = bernoulli_numbers(static_cast<uint32_t>(2 * want));
    coefficients.clear();
    BigInt factorial(1);
    for (size_t k = 1; k <= want; ++k) {
      factorial *= BigInt(static_cast<int64_t>((2 * k - 1) * (2 * k)));
      coefficients.push_back(B[2 * k] / Rational(factorial));
    }
  }
  return coefficients;
}

// x**-s at w bits for a rational x > 0: an integer power, and a root for
// s = u/v with a small v (square roots for the common halves), else the
// general power.
MpFloat inverse_power(const Rational& x, const Rational& s, const MpFloat& minus_s, uint64_t w) {
  MpFloat r = mp_of(x, w);
  if (!mpz_fits_ulong_p(s.num_raw()) || mpz_cmp_ui(s.den_raw(), kMaxRootDegree) > 0) return mp_pow_at(r, minus_s, w);
  mpfr_pow_ui(r.raw(), r.raw(), mpz_get_ui(s.num_raw()), MPFR_RNDN);
  if (!s.is_integer()) mpfr_rootn_ui(r.raw(), r.raw(), mpz_get_ui(s.den_raw()), MPFR_RNDN);
  mpfr_ui_div(r.raw(), 1, r.raw(), MPFR_RNDN);
  return r;
}

// zeta(s, a), the sum over k >= 0 of (a + k)**-s, for s > 1 and a > 0, to a
// few units in the last place of p bits: the first terms directly, smallest
// first, up to the argument 2p + s, then Euler-Maclaurin, whose terms fall
// from there on. NaN should they stop falling before they are negligible.
MpFloat hurwitz_zeta_mp(const Rational& s, const Rational& a, uint64_t p) {
  const uint64_t w = p + kGuardBits;
  MpFloat minus_s = mp_of(-s, w);
  const Rational reach = Rational(static_cast<int64_t>(kShiftPerBit * p)) + s;
  int64_t n = 0;
  if (a < reach) n = mpz_get_si(floor_div((reach - a).num(), (reach - a).den()).raw()) + 1;
  MpFloat value = mp_zero(w);
  for (int64_t k = n - 1; k >= 0; --k) {
    const MpFloat term = inverse_power(a + Rational(k), s, minus_s, w);
    mpfr_add(value.raw(), value.raw(), term.raw(), MPFR_RNDN);
  }
  const Rational x = a + Rational(n);
  const MpFloat xw = mp_of(x, w);
  const MpFloat x_s = inverse_power(x, s, minus_s, w);
  // x**(1 - s) / (s - 1) + x**-s / 2
  MpFloat t(w);
  mpfr_mul(t.raw(), x_s.raw(), xw.raw(), MPFR_RNDN);
  const MpFloat s_less_one = mp_of(s - Rational(1), w);
  mpfr_div(t.raw(), t.raw(), s_less_one.raw(), MPFR_RNDN);
  mpfr_add(value.raw(), value.raw(), t.raw(), MPFR_RNDN);
  mpfr_div_2ui(t.raw(), x_s.raw(), 1, MPFR_RNDN);
  mpfr_add(value.raw(), value.raw(), t.raw(), MPFR_RNDN);
  // + the sum over k of B_2k / (2k)! * s (s + 1) ... (s + 2k - 2) * x**(-s - 2k + 1)
  MpFloat rising = mp_of(s, w);
  MpFloat power(w), inverse_square(w), factor(w), term(w);
  mpfr_div(power.raw(), x_s.raw(), xw.raw(), MPFR_RNDN);
  mpfr_sqr(inverse_square.raw(), xw.raw(), MPFR_RNDN);
  mpfr_ui_div(inverse_square.raw(), 1, inverse_square.raw(), MPFR_RNDN);
  double previous = INFINITY;
  for (size_t k = 1;; ++k) {
    const Rational& weight = euler_maclaurin_coefficients(k)[k - 1];
    mpfr_mul(term.raw(), rising.raw(), power.raw(), MPFR_RNDN);
    mpfr_mul_q(term.raw(), term.raw(), weight.raw(), MPFR_RNDN);
    mpfr_add(value.raw(), value.raw(), term.raw(), MPFR_RNDN);
    const double size = log2_abs(term);
    if (size < log2_abs(value) - static_cast<double>(w)) break;
    if (!(size < previous)) return MpFloat(w);
    previous = size;
    for (int64_t i : {2 * static_cast<int64_t>(k) - 1, 2 * static_cast<int64_t>(k)}) {
      factor = mp_of(s + Rational(i), w);
      mpfr_mul(rising.raw(), rising.raw(), factor.raw(), MPFR_RNDN);
    }
    mpfr_mul(power.raw(), power.raw(), inverse_square.raw(), MPFR_RNDN);
  }
  return value;
}

// A numeric constant's series at p bits, and the magnitude of what it was
// formed from: the value is within 2**(kSlackBits - p) of it.
struct Evaluated {
  MpFloat value;
  MpFloat magnitude;
};

Evaluated evaluate(const NumericConstant& k, uint64_t p) {
  const uint64_t w = p + kGuardBits;
  if (k.series == NumericSeries::Plain) {
    MpFloat value = hurwitz_zeta_mp(k.s, k.a, p);
    return Evaluated{value, value};
  }
  // (psi((a + 1)/2) - psi(a/2)) / 2 for s = 1, and
  // 2**-s (zeta(s, a/2) - zeta(s, (a + 1)/2)) beyond.
  const Rational half(1, 2);
  const Rational lower = k.a * half, upper = (k.a + Rational(1)) * half;
  MpFloat first(w), second(w);
  unsigned long scale = 1;
  if (k.s.is_one()) {
    first = mp_library_unary(mpfr_digamma, mp_of(upper, w), w);
    second = mp_library_unary(mpfr_digamma, mp_of(lower, w), w);
  } else {
    first = hurwitz_zeta_mp(k.s, lower, p);
    second = hurwitz_zeta_mp(k.s, upper, p);
    scale = mpz_get_ui(k.s.num_raw());
  }
  Evaluated out{mp_zero(w), mp_zero(w)};
  mpfr_sub(out.value.raw(), first.raw(), second.raw(), MPFR_RNDN);
  mpfr_div_2ui(out.value.raw(), out.value.raw(), scale, MPFR_RNDN);
  add_abs(out.magnitude, first);
  add_abs(out.magnitude, second);
  mpfr_div_2ui(out.magnitude.raw(), out.magnitude.raw(), scale, MPFR_RNDN);
  return out;
}

// The records with equal series and doubles merged, those whose
// coefficients cancel dropped.
std::vector<NumericConstant> merged(const std::vector<NumericConstant>& records) {
  std::vector<NumericConstant> out;
  for (const NumericConstant& k : records) {
    auto same = [&k](const NumericConstant& o) {
      return o.series == k.series && o.s == k.s && o.a == k.a && o.entered == k.entered;
    };
    auto found = std::find_if(out.begin(), out.end(), same);
    if (found == out.end()) {
      out.push_back(k);
    } else {
      found->coefficient += k.coefficient;
    }
  }
  std::erase_if(out, [](const NumericConstant& k) { return k.coefficient.is_zero(); });
  return out;
}

// The exact rational of x rounded to `digits` significant decimal digits.
Rational decimal_of(const MpFloat& x, size_t digits) {
  mpfr_exp_t exponent = 0;
  char* text = mpfr_get_str(nullptr, &exponent, 10, digits, x.raw(), MPFR_RNDN);
  const std::string_view s(text);
  const bool negative = s.front() == '-';
  const BigInt mantissa = *BigInt::from_decimal(negative ? s.substr(1) : s);
  mpfr_free_str(text);
  // x = 0.d1 d2 ... dn * 10**exponent
  const int64_t scale = static_cast<int64_t>(exponent) - static_cast<int64_t>(digits);
  const BigInt power = BigInt::pow(BigInt(10), static_cast<uint64_t>(scale < 0 ? -scale : scale));
  const Rational q = scale < 0 ? Rational(mantissa, power) : Rational(mantissa * power);
  return negative ? -q : q;
}

// The sum at p bits with what it is made of.
struct SumAt {
  std::vector<Evaluated> constants;
  MpFloat today_error;  // the sum of c (entered - value): the answer less the sum
  MpFloat sum;
  MpFloat bound;  // the values and the exact parts are within 2**(kSlackBits - p) of it
};

SumAt sum_at(const SumAccumulator& acc, const std::vector<NumericConstant>& constants, uint64_t p) {
  const uint64_t w = p + kGuardBits;
  SumAt out{{}, mp_zero(w), mp_zero(w), mp_zero(w)};
  MpFloat answer = mp_of(acc.constant, w), term(w);
  add_abs(out.bound, answer);
  if (!acc.pi_terms.empty()) {
    const MpFloat pi = mp_pi_at(w);
    for (const auto& [k, c] : acc.pi_terms) {
      mpfr_pow_ui(term.raw(), pi.raw(), static_cast<unsigned long>(k), MPFR_RNDN);
      mpfr_mul_q(term.raw(), term.raw(), c.raw(), MPFR_RNDN);
      mpfr_add(answer.raw(), answer.raw(), term.raw(), MPFR_RNDN);
      add_abs(out.bound, term);
    }
  }
  for (const auto& [c, x] : acc.log_terms) {
    // log1p of the exact x - 1 keeps its digits for x near 1.
    term = mp_library_unary(mpfr_log1p, mp_of(x - Rational(1), w), w);
    mpfr_mul_q(term.raw(), term.raw(), c.raw(), MPFR_RNDN);
    mpfr_add(answer.raw(), answer.raw(), term.raw(), MPFR_RNDN);
    add_abs(out.bound, term);
  }
  for (const NumericConstant& k : constants) {
    Evaluated e = evaluate(k, p);
    const MpFloat entered = mp_of(k.entered, w);
    mpfr_sub(term.raw(), entered.raw(), e.value.raw(), MPFR_RNDN);
    mpfr_mul_q(term.raw(), term.raw(), k.coefficient.raw(), MPFR_RNDN);
    mpfr_add(out.today_error.raw(), out.today_error.raw(), term.raw(), MPFR_RNDN);
    MpFloat c = mp_of(k.coefficient.abs(), w);
    mpfr_mul(term.raw(), c.raw(), e.magnitude.raw(), MPFR_RNDN);
    mpfr_add(out.bound.raw(), out.bound.raw(), term.raw(), MPFR_RNDN);
    mpfr_mul(term.raw(), c.raw(), entered.raw(), MPFR_RNDN);
    add_abs(out.bound, term);
    out.constants.push_back(std::move(e));
  }
  mpfr_sub(out.sum.raw(), answer.raw(), out.today_error.raw(), MPFR_RNDN);
  return out;
}

}  // namespace

PyStatus refine_numeric_constants(SumAccumulator& acc) {
  const std::vector<NumericConstant> constants = merged(acc.numeric);
  acc.numeric.clear();
  if (constants.empty()) return Unit{};
  uint64_t p = kFirstBits;
  SumAt at = sum_at(acc, constants, p);
  for (;;) {
    if (mpfr_nan_p(at.sum.raw())) return summation_unsupported("a value that is not finite");
    const double needed = kSlackBits + kSumBits + log2_abs(at.bound) - log2_abs(at.sum);
    if (static_cast<double>(p) >= needed) break;
    if (p == kMaxBits) return summation_unsupported("a sum whose constants cancel beyond 2048 bits");
    // A sum lost in the rounding looks about 2**-p of the bound: at least
    // double the precision so that a deep cancellation is found soon.
    const double next = std::max(2.0 * static_cast<double>(p), std::ceil(needed) + 32);
    p = next >= static_cast<double>(kMaxBits) ? kMaxBits : static_cast<uint64_t>(next);
    at = sum_at(acc, constants, p);
  }
  // The answer stands when its exact value is within 2**-50 of the sum
  // (some four units in the last place of a double): nothing that cancels
  // has magnified the doubles' rounding beyond double precision, and a sum
  // that does not cancel keeps its text, its doubles being right to a unit
  // or two. Otherwise every constant is rounded to decimal digits enough
  // that the answer comes within 2**-60 of the sum.
  MpFloat allowed(64);
  mpfr_div_2ui(allowed.raw(), at.sum.raw(), kKeptBits, MPFR_RNDN);
  if (mpfr_cmpabs(at.today_error.raw(), allowed.raw()) <= 0) return Unit{};
  const double share = log2_abs(at.sum) - kTargetBits - std::log2(static_cast<double>(constants.size()));
  for (size_t i = 0; i < constants.size(); ++i) {
    const NumericConstant& k = constants[i];
    const MpFloat& value = at.constants[i].value;
    // Rounded to d significant digits, a value below 10**e errs by less
    // than 10**(e - d); times |c|, that stays within the constant's share
    // of 2**-60 of the sum. e is taken a digit high, for a value near a
    // power of 10.
    const double tolerance = share - log2_abs(mp_of(k.coefficient, 64));
    const double e = std::floor(log2_abs(value) * std::log10(2.0)) + 2;
    const double d = std::ceil(e - tolerance * std::log10(2.0));
    const size_t digits = static_cast<size_t>(std::max(17.0, d));
    acc.constant += k.coefficient * (decimal_of(value, digits) - k.entered);
  }
  return Unit{};
}

}  // namespace vq
