// One geometric group r**n N(n)/D(n) summed over n >= start in closed form:
// partial fractions over the rational roots of D, then the plain (r = 1),
// alternating (r = -1) and geometric (0 < |r| < 1) cases. Finitely many
// leading terms that the closed forms do not cover are added or taken away
// exactly, each such correction bounded in size.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "series/pysum.h"
#include "symbolic/realroots.h"

namespace vq {

namespace {

constexpr size_t kMaxCoefficients = 25;
constexpr int64_t kMaxPoleOffset = 100000;

// One rational root r of the denominator with c_1 .. c_m of the partial
// fractions c_j / (n - r)**j.
struct PartialFraction {
  Rational root;
  std::vector<Rational> c;  // c[j - 1] is c_j
};

// The largest integer not above q.
Rational rational_floor(const Rational& q) { return Rational(floor_div(q.num(), q.den())); }

Rational rational_max(const Rational& a, const Rational& b) { return a < b ? b : a; }

// q as an integer offset of at most 100,000; fails with the label when q is
// no integer and with "{label} too far" when it is too large.
PyResultOf<int64_t> integer_or_too_far(const Rational& q, std::string_view label) {
  if (!q.is_integer()) return summation_unsupported(label);
  const BigInt n = q.num();
  if (!n.fits_i64() || n.to_i64() > kMaxPoleOffset || n.to_i64() < -kMaxPoleOffset)
    return summation_unsupported(std::string(label) + " too far");
  return n.to_i64();
}

void add_log_term(SumAccumulator& acc, const Rational& x, const Rational& c) {
  for (auto& [coefficient, argument] : acc.log_terms) {
    if (argument == x) {
      coefficient += c;
      return;
    }
  }
  acc.log_terms.emplace_back(c, x);
}

const Rational& coefficient_or_zero(const std::vector<Rational>& coeffs, size_t i) {
  static const Rational zero;
  return i < coeffs.size() ? coeffs[i] : zero;
}

PyResultOf<std::vector<PartialFraction>> partial_fractions(const Poly& N, const Poly& den) {
  std::vector<PartialFraction> fractions;
  for (const auto& [factor, multiplicity] : poly_sqf_list(den).factors) {
    const std::vector<RealRoot> roots = isolate_real_roots(factor);
    if (roots.size() + 1 != factor.coeffs.size()) return summation_unsupported("a denominator with complex roots");
    for (const RealRoot& root : roots) {
      if (!root.is_exact()) return summation_unsupported("a denominator with irrational roots");
      const Rational& r = root.value;
      Poly Q = den;
      for (uint32_t i = 0; i < multiplicity; ++i) {
        auto [quotient, remainder] = poly_div_rem(Q, {-r, Rational(1)});
        if (!remainder.coeffs.empty()) return summation_unsupported("partial fractions");
        Q = std::move(quotient);
      }
      const Poly Ns = poly_shift(N, r);
      const Poly Qs = poly_shift(Q, r);
      if (Qs.coeffs.empty() || Qs.coeffs[0].is_zero()) return summation_unsupported("partial fractions");
      // N/Q as a power series in (n - r), up to the power below m.
      std::vector<Rational> t;
      for (uint32_t i = 0; i < multiplicity; ++i) {
        Rational ti = coefficient_or_zero(Ns.coeffs, i);
        for (uint32_t k = 1; k <= i; ++k) ti -= coefficient_or_zero(Qs.coeffs, k) * t[i - k];
        t.push_back(ti / Qs.coeffs[0]);
      }
      PartialFraction f{r, {}};
      for (uint32_t j = 1; j <= multiplicity; ++j) f.c.push_back(t[multiplicity - j]);
      fractions.push_back(std::move(f));
    }
  }
  return fractions;
}

bool has_integer_pole_from(const std::vector<PartialFraction>& fractions, int64_t start) {
  for (const PartialFraction& f : fractions)
    if (f.root.is_integer() && f.root >= Rational(start)) return true;
  return false;
}

// d**j times the j-th power of the denominator of d, for d = P/Q: the
// factor that turns c / d**j into c Q**j / (P + Q s)**j at s = 0.
Rational power_of_den(const Rational& d, size_t j) {
  return Rational(BigInt::pow(d.den(), static_cast<uint64_t>(j)));
}

// The run of offsets d, d + 1, ..., d + steps - 1, that is P/Q + s for s
// = 0 .. steps-1, written as (P + Q s)/Q.
CorrectionRun shifted_run(const Rational& d, int64_t steps) {
  CorrectionRun run;
  run.P = d.num();
  run.Q = d.den();
  run.first = 0;
  run.last = steps - 1;
  return run;
}

// How many of the steps 0 .. K take an offset d_0 + step <= 0.
int64_t leading_steps(const Rational& d0, int64_t K) {
  if (d0 > Rational(0)) return 0;
  const BigInt below = floor_div(-d0.num(), d0.den());
  return (below.fits_i64() && below.to_i64() < K ? below.to_i64() : K) + 1;
}

// ---- r = 1 ----

struct PoleRecord {
  Rational a;  // the first shifted pole offset, > 0
  const PartialFraction* fraction;
};

struct PoleClass {
  Rational fractional_part;
  Rational smallest;
  Rational residue_sum;
};

PyResultOf<SumStatus> plain_sum(const Poly& q, const std::vector<PartialFraction>& fractions, int64_t start,
                                SumAccumulator& acc) {
  if (!q.coeffs.empty()) return SumStatus::Divergent;
  Rational residues;
  for (const PartialFraction& f : fractions) residues += f.c[0];
  // Harmonic parts that do not cancel grow like a logarithm.
  if (!residues.is_zero()) return SumStatus::Divergent;

  std::vector<PoleRecord> records;
  for (const PartialFraction& f : fractions) {
    Rational d = Rational(start) - f.root;
    if (d <= Rational(0)) {
      // A pole above the start (never an integer here): its first terms are
      // added until the offset is positive.
      const int64_t K = VQ_TRY(integer_or_too_far(-rational_floor(d), "a pole"));
      const int64_t steps = leading_steps(d, K);
      CorrectionRun run = shifted_run(d, steps);
      for (size_t j = 1; j <= f.c.size(); ++j) run.parts.emplace_back(j, f.c[j - 1] * power_of_den(d, j));
      run.checked = false;
      run.check_offset_power = true;
      VQ_TRY(add_corrections(acc, run));
      d += Rational(steps);
    }
    records.push_back(PoleRecord{std::move(d), &f});
  }

  std::vector<PoleClass> classes;
  std::vector<size_t> class_of;
  for (const PoleRecord& rec : records) {
    const Rational frac = rec.a - rational_floor(rec.a);
    size_t found = classes.size();
    for (size_t i = 0; i < classes.size(); ++i)
      if (classes[i].fractional_part == frac) found = i;
    if (found == classes.size()) {
      classes.push_back(PoleClass{frac, rec.a, Rational(0)});
    } else if (rec.a < classes[found].smallest) {
      classes[found].smallest = rec.a;
    }
    classes[found].residue_sum += rec.fraction->c[0];
    class_of.push_back(found);
  }
  // 1/(n + a) - 1/(n + b) telescopes only when a - b is an integer.
  for (const PoleClass& cls : classes)
    if (!cls.residue_sum.is_zero()) return SumStatus::Undetermined;

  for (size_t i = 0; i < records.size(); ++i) {
    const Rational& a = records[i].a;
    const std::vector<Rational>& c = records[i].fraction->c;
    if (!c[0].is_zero()) {
      const Rational& A = classes[class_of[i]].smallest;
      const int64_t K = VQ_TRY(integer_or_too_far(a - A, "a pole"));
      // - c_1 / (A + k) for k = 0 .. K-1.
      CorrectionRun run = shifted_run(A, K);
      run.parts.emplace_back(1, -c[0] * power_of_den(A, 1));
      VQ_TRY(add_corrections(acc, run));
    }
    for (size_t j = 2; j <= c.size(); ++j) {
      const Rational& cj = c[j - 1];
      if (cj.is_zero()) continue;
      const int64_t jj = static_cast<int64_t>(j);
      const Rational half(1, 2);
      if (a.is_integer()) {
        VQ_TRY(add_zeta_value(acc, jj, cj));
        const int64_t K = VQ_TRY(integer_or_too_far(a, "a pole"));
        // - c_j / k**j for k = 1 .. K-1.
        CorrectionRun run;
        run.parts.emplace_back(jj, -cj);
        run.first = 1;
        run.last = K - 1;
        VQ_TRY(add_corrections(acc, run));
      } else if ((a - half).is_integer()) {
        // The sum over the half-integers is (2**j - 1) zeta(j).
        VQ_TRY(add_zeta_value(acc, jj, cj * (Rational(BigInt::pow2(j)) - Rational(1))));
        const int64_t K = VQ_TRY(integer_or_too_far(a - half, "a pole"));
        // - c_j / (k + 1/2)**j = - c_j 2**j / (2k + 1)**j for k = 0 .. K-1.
        CorrectionRun run = shifted_run(half, K);
        run.parts.emplace_back(jj, -cj * power_of_den(half, j));
        VQ_TRY(add_corrections(acc, run));
      } else {
        const double v = hurwitz_zeta_f64(static_cast<double>(j), quotient_f64(a));
        VQ_TRY(add_numeric_value(acc, NumericSeries::Plain, Rational(jj), a, cj, v));
      }
    }
  }
  return SumStatus::Converged;
}

// ---- r = -1 ----

Rational minus_one_to(int64_t k) { return Rational(k % 2 == 0 ? 1 : -1); }

PyResultOf<SumStatus> alternating_sum(const Poly& q, const std::vector<PartialFraction>& fractions, int64_t start,
                                      SumAccumulator& acc) {
  if (!q.coeffs.empty()) return SumStatus::Divergent;
  for (const PartialFraction& f : fractions) {
    const std::vector<Rational>& c = f.c;
    if (f.root.is_integer()) {
      const int64_t rho = VQ_TRY(integer_or_too_far(f.root, "a pole"));
      const Rational s = minus_one_to(rho);
      const int64_t K = start - rho;
      for (size_t j = 1; j <= c.size(); ++j) {
        if (c[j - 1].is_zero()) continue;
        const int64_t jj = static_cast<int64_t>(j);
        const Rational t = s * c[j - 1];
        if (j == 1) {
          // The sum of (-1)**k / k over k >= 1 is -log 2.
          add_log_term(acc, Rational(2), -t);
        } else {
          // ... and of (-1)**k / k**j the alternating zeta value.
          const Rational eta_factor = Rational(1) - VQ_TRY(rational_pow_i64(Rational(2), 1 - jj));
          VQ_TRY(add_zeta_value(acc, jj, -t * eta_factor));
        }
        // - t (-1)**u / u**j for u = 1 .. K-1.
        CorrectionRun run;
        run.parts.emplace_back(jj, -t);
        run.alternate = true;
        run.first = 1;
        run.last = K - 1;
        VQ_TRY(add_corrections(acc, run));
      }
      continue;
    }
    Rational d = Rational(start) - f.root;
    const int64_t K = VQ_TRY(integer_or_too_far(rational_max(-rational_floor(d), Rational(0)), "a pole"));
    // (-1)**n c_j / d**j with n = start + step and d = d_0 + step while d <= 0.
    const int64_t steps = leading_steps(d, K);
    CorrectionRun run = shifted_run(d, steps);
    for (size_t j = 1; j <= c.size(); ++j)
      run.parts.emplace_back(j, minus_one_to(start) * c[j - 1] * power_of_den(d, j));
    run.alternate = true;
    run.check_offset_power = true;
    VQ_TRY(add_corrections(acc, run));
    d += Rational(steps);
    int64_t n = start + steps;
    const double a = quotient_f64(d);
    // The sign (-1)**n goes to the coefficient: the rational of -v is minus
    // that of v.
    const Rational sigma = minus_one_to(n);
    if (!c[0].is_zero()) {
      const double v = (digamma_f64((a + 1.0) / 2.0) - digamma_f64(a / 2.0)) / 2.0;
      VQ_TRY(add_numeric_value(acc, NumericSeries::Alternating, Rational(1), d, sigma * c[0], v));
    }
    for (size_t j = 2; j <= c.size(); ++j) {
      if (c[j - 1].is_zero()) continue;
      const double s = static_cast<double>(j);
      const double v = std::pow(2.0, -s) * (hurwitz_zeta_f64(s, a / 2.0) - hurwitz_zeta_f64(s, (a + 1.0) / 2.0));
      VQ_TRY(add_numeric_value(acc, NumericSeries::Alternating, Rational(static_cast<int64_t>(j)), d,
                               sigma * c[j - 1], v));
    }
  }
  return SumStatus::Converged;
}

// ---- 0 < |r| < 1 ----

std::vector<Rational> poly_values_on_range(const Poly& p, int64_t lo, int64_t hi) {
  std::vector<Rational> v;
  for (int64_t x = lo; x <= hi; ++x) v.push_back(poly_eval_rational(p.coeffs, Rational(x)));
  return v;
}

std::vector<Rational> forward_differences(const std::vector<Rational>& v) {
  std::vector<Rational> d;
  for (size_t i = 0; i + 1 < v.size(); ++i) d.push_back(v[i + 1] - v[i]);
  return d;
}

PyResultOf<SumStatus> geometric_sum(const Rational& ratio, const Poly& q, const std::vector<PartialFraction>& fractions,
                                    int64_t start, SumAccumulator& acc) {
  const Rational w = Rational(1) - ratio;
  for (const PartialFraction& f : fractions) {
    for (size_t j = 2; j <= f.c.size(); ++j)
      if (!f.c[j - 1].is_zero()) return summation_unsupported("a geometric term over a squared factor (a polylogarithm)");
    const int64_t rho = VQ_TRY(integer_or_too_far(f.root, "a pole that is not an integer, under a geometric term"));
    const Rational g = f.c[0] * VQ_TRY(rational_pow_i64(ratio, rho));
    // The sum of ratio**k / k over k >= 1 is -log(1 - ratio).
    add_log_term(acc, w, -g);
    const int64_t K = start - rho;
    // - g ratio**i / i for i = 1 .. K-1, each power of the ratio held exactly.
    CorrectionRun run;
    run.parts.emplace_back(1, -g);
    run.ratio = ratio;
    run.first = 1;
    run.last = K - 1;
    run.check_power = true;
    VQ_TRY(add_corrections(acc, run));
  }
  if (q.coeffs.empty()) return SumStatus::Converged;
  // The sum over k of (k-th forward difference of P at 0) ratio**k /
  // (1 - ratio)**(k + 1), P the polynomial part shifted to start at 0.
  const Poly P = poly_shift(q, Rational(start));
  const int64_t degree = static_cast<int64_t>(P.coeffs.size()) - 1;
  std::vector<Rational> v = poly_values_on_range(P, 0, degree);
  Rational s, rk(1), dk = w;
  for (int64_t i = 0; i <= degree; ++i) {
    s += v[0] * rk / dk;
    v = forward_differences(v);
    rk *= ratio;
    dk *= w;
  }
  acc.constant += s * VQ_TRY(rational_pow_i64(ratio, start));
  return SumStatus::Converged;
}

}  // namespace

Poly poly_shift(const Poly& p, const Rational& h) {
  Poly out = poly_constant(p.generator, Rational(0));
  for (size_t i = p.coeffs.size(); i-- > 0;) {
    out = poly_mul_coeffs(out, {h, Rational(1)});
    out = poly_add_coeffs(out, {p.coeffs[i]});
  }
  return out;
}

PyResultOf<SumStatus> sum_closed_form(const Rational& ratio, const Poly& num, const Poly& den, int64_t start,
                                      SumAccumulator& acc) {
  if (num.coeffs.empty()) return SumStatus::Converged;
  if (num.coeffs.size() > kMaxCoefficients || den.coeffs.size() > kMaxCoefficients)
    return summation_unsupported("a term of too high a degree");
  if (ratio > Rational(1) || ratio < Rational(-1)) return SumStatus::Divergent;
  const auto [q, N] = poly_div_rem(num, den.coeffs);
  const std::vector<PartialFraction> fractions = VQ_TRY(partial_fractions(N, den));
  if (has_integer_pole_from(fractions, start)) return SumStatus::Divergent;
  if (ratio.is_one()) return plain_sum(q, fractions, start, acc);
  if (ratio == Rational(-1)) return alternating_sum(q, fractions, start, acc);
  return geometric_sum(ratio, q, fractions, start, acc);
}

}  // namespace vq
