#pragma once
// Closed-form summation of series over n >= start: a term is split into
// geometric groups r**n * f(n), each f a rational function summed exactly by
// partial fractions (plain, alternating and geometric cases), with zeta
// values, logarithms and powers of pi in the result. Constants known only
// numerically (odd zeta values, Hurwitz zeta and digamma values) enter as the
// exact rational of their double's shortest decimal text, or, where the sum
// cancels them beyond double precision, of as many decimal digits of their
// multiple-precision values as it takes.
//
// Every case that is not modelled is the error Unsupported "summation: {}"
// around a fixed reason; a divergent sum is zoo and an undetermined one nan.
// The entry sympy_summation is declared on its own in series/pysum/entry.h.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/bignum.h"
#include "py/py.h"
#include "symbolic/poly.h"
#include "symbolic/sym.h"

namespace vq {

// ---- Term decomposition and exact powers ----

// One geometric piece ratio**n * coefficient of a term; ratio is never zero.
struct GeometricGroup {
  Rational ratio;
  SymExpr coefficient;
};

// The closed forms leave finitely many leading terms to add or take away
// exactly. A run of such terms: for s = first .. last and, within each s,
// for each (j, C) of `parts` in order, the term
//   C * (-1)**s (when `alternate`) * ratio**s / (P + Q s)**j
// is added to the accumulator's constant; P + Q s is never 0 on the range.
struct CorrectionRun {
  std::vector<std::pair<int64_t, Rational>> parts;  // (j >= 1, C)
  bool alternate = false;
  Rational ratio = Rational(1);
  BigInt P = BigInt(0), Q = BigInt(1);  // Q > 0, P/Q in lowest terms
  int64_t first = 0, last = -1;        // an empty range when last < first
  // The size of the constant is checked after every term: "a finite
  // correction too large to hold exactly" beyond 1,000,000 bits.
  bool checked = true;
  // Before the terms of each s, the size of ratio**s is checked: "a power
  // too large to hold exactly" beyond 4,000,000 bits.
  bool check_power = false;
  // Each term's ((P + Q s)/Q)**j is held exactly, and fails likewise beyond
  // 4,000,000 bits (only offsets far beyond machine words come near).
  bool check_offset_power = false;
};

// What is known of the denominator of a summation's constant, pending runs
// included, so that the size of later corrections can be bounded before they
// are built: the denominator divides F * (product of p**e over
// `prime_powers`) * (product of v**e over `ratio_powers`), where F has at
// most `other_bits` bits. It was last brought up to date when the settled
// constant's denominator was `known_den`; a constant changed since is
// reconciled by its new factor (add_corrections).
struct DenominatorProfile {
  std::unordered_map<uint64_t, uint32_t> prime_powers;  // a prime (or a factor above the sieve) -> exponent
  std::vector<std::pair<BigInt, int64_t>> ratio_powers;  // the denominator v of a geometric ratio -> exponent
  double other_bits = 0.0;
  BigInt known_den = BigInt(1);
};

// The steps of a run with the factors of their denominators (corrections.cpp).
struct CorrectionSteps;

// Corrections added but not yet summed into the constant: the runs; their
// sum in extended precision with a bound on its error (not finite when
// unknown); and log2 of a bound on the sum of their magnitudes.
struct PendingCorrections {
  std::vector<CorrectionRun> runs;
  long double value = 0.0L;
  long double error = 0.0L;
  double log2_magnitude = -HUGE_VAL;
  // The steps factored last: runs over the same steps (one per order of a
  // pole) follow one another.
  std::shared_ptr<const CorrectionSteps> last_factored;
};

// The series behind a constant known only numerically: the sum over k >= 0
// of (a + k)**-s, or of (-1)**k (a + k)**-s.
enum class NumericSeries { Plain, Alternating };

// A constant known only numerically, c times the rational of a double of
// its series, that is part of the accumulator's constant.
struct NumericConstant {
  NumericSeries series = NumericSeries::Plain;
  Rational s;            // > 1, or a whole number >= 1 when alternating
  Rational a;            // > 0
  Rational coefficient;  // c
  Rational entered;      // the exact rational of the double
};

// The exact running value of one summation: constant + sum of c * pi**k +
// sum of c * log(x). Entries with an equal k (or x) are merged. The constant
// lacks the pending corrections until settle_corrections; it holds the
// numeric constants as their doubles gave them until
// refine_numeric_constants.
struct SumAccumulator {
  Rational constant;
  std::vector<std::pair<int64_t, Rational>> pi_terms;    // (k, c)
  std::vector<std::pair<Rational, Rational>> log_terms;  // (c, x)
  std::vector<NumericConstant> numeric;
  DenominatorProfile profile;
  PendingCorrections pending;
};

// The outcome of summing one group.
enum class SumStatus { Converged, Divergent, Undetermined };

// Unsupported "summation: {reason}". Never fails.
PyError summation_unsupported(std::string_view reason);

// The bits of |numerator| plus the bits of the denominator. Never fails.
uint64_t rational_size_bits(const Rational& q);

// The groups of a term in order of first appearance of their ratio (a summand
// without a geometric factor belongs to ratio 1). Fails with "too many terms"
// (more than 64 summands), "a power too large to hold exactly" and the
// failures of index_power_parts.
PyResultOf<std::vector<GeometricGroup>> geometric_groups(const SymExpr& term, std::string_view index);

// How one factor reads as constant * ratio**n.
struct PowerParts {
  enum class Kind { NotAPower, Parts };
  Kind kind = Kind::NotAPower;
  Rational constant;
  Rational ratio;
};
// The factor as constant * ratio**n when it is a power of a rational with the
// exponent a n + c (a, c integers), or such a power raised to an integer
// power >= -64; NotAPower when it is none. Fails with "a power of the index
// with a base that is not rational", "... with this base", "... whose exponent
// is not a n + c with integers a, c", "an exponent coefficient too large" and
// the failures of rational_pow_i64. Callers pass depth 0.
PyResultOf<PowerParts> index_power_parts(const SymExpr& factor, std::string_view index, unsigned depth);

// base**k exactly. Fails with "zero to a negative power" and "a power too
// large to hold exactly" (size(base) * |k| beyond 4,000,000 bits).
PyResultOf<Rational> rational_pow_i64(const Rational& base, int64_t k);
// True when every value is an integer (also for none).
bool all_integers(std::span<const Rational> values);
// numerator / denominator, each rounded to a double from its top 64 bits with
// a sticky bit; infinite beyond 1024 significant bits, so NaN when both are.
double quotient_f64(const Rational& q);

// ---- Zeta values, Bernoulli numbers, digamma and Hurwitz zeta ----

// B_0 .. B_m exactly, with B_1 = -1/2.
std::vector<Rational> bernoulli_numbers(uint32_t m);
// B_2k / (2k)! for k = 1..6 as doubles (1/12, -1/720, 1/30240, ...).
std::array<double, 6> euler_maclaurin_weights();
// Adds c * zeta(k) for k >= 2: c times an exact rational multiple of pi**k
// for even k, c times the double zeta(k) as an exact rational to the constant
// for odd k. Fails with the zeta function's errors and "a value that is not
// finite".
PyStatus add_zeta_value(SumAccumulator& acc, int64_t k, const Rational& c);
// psi(x) for x > 0 in double precision, by recurrence up to 20 and the
// asymptotic series.
double digamma_f64(double x);
// The sum over k >= 0 of (a + k)**-s for s > 1 and a > 0, in double
// precision, by a direct sum up to 20 and Euler-Maclaurin.
double hurwitz_zeta_f64(double s, double a);
// The exact rational of x's shortest decimal text (0.1 gives 1/10); fails with
// "a value that is not finite" for an infinity or NaN.
PyResultOf<Rational> float_to_exact(double x);
// Adds c times float_to_exact(v) to the constant, v being the double of the
// series with s and a, and keeps the constant's record for
// refine_numeric_constants. Fails with "a value that is not finite".
PyStatus add_numeric_value(SumAccumulator& acc, NumericSeries series, const Rational& s, const Rational& a,
                           const Rational& c, double v);
// Makes the numeric constants carry only right digits: the answer (the
// constant, the pi and log terms) is left as it is when it agrees with the
// sum to double precision; otherwise each numeric constant is replaced by a
// decimal of as many digits as the cancellation takes, from its value in
// multiple precision. Call after settle_corrections; the records are used
// up. Fails with "a sum whose constants cancel beyond 2048 bits" where that
// precision does not settle the sum's value, and with "a value that is not
// finite" should a constant have none.
PyStatus refine_numeric_constants(SumAccumulator& acc);

// ---- Exact corrections ----

// Adds the run to the accumulator with the outcome of adding and checking
// its terms one by one. Runs whose checks cannot fail are kept pending and
// summed together, over common denominators, when the constant is settled;
// the sizes the checks would see are bounded from the denominator profile
// beforehand, and only terms near the bound are added one by one. Fails with
// the two reasons of the checks.
PyStatus add_corrections(SumAccumulator& acc, const CorrectionRun& run);
// Adds the pending runs to the accumulator's constant; afterwards the
// constant holds every correction added so far. Never fails.
void settle_corrections(SumAccumulator& acc);
// Fails with "a finite correction too large to hold exactly" when the size of
// q exceeds 1,000,000 bits.
PyStatus check_correction_size(const Rational& q);

// ---- Closed-form summation of one group ----

// Adds the sum over n >= start of ratio**n * num(n)/den(n) to the
// accumulator, or tells that it diverges or cannot be determined. num and den
// are cancelled polynomials in the index with den not zero, |start| at most
// 100,000. Fails with the reasons "a term of too high a degree", "a
// denominator with complex roots", "a denominator with irrational roots",
// "partial fractions", "a geometric term over a squared factor (a
// polylogarithm)", "a pole that is not an integer, under a geometric term",
// "a pole too far", "a finite correction too large to hold exactly", "a power
// too large to hold exactly" and those of add_zeta_value.
PyResultOf<SumStatus> sum_closed_form(const Rational& ratio, const Poly& num, const Poly& den, int64_t start,
                                      SumAccumulator& acc);
// p(x + h) by Horner's scheme with x + h. Never fails.
Poly poly_shift(const Poly& p, const Rational& h);

}  // namespace vq
