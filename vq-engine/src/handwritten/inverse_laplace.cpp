// The inverse Laplace helper: the exact form of F(s), then residues at the
// poles in multiple precision.
#include "handwritten/inverse_laplace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "handwritten/complex_mp.h"
#include "handwritten/complex_run.h"
#include "handwritten/de_frame.h"
#include "numeric/mpelem.h"
#include "numeric/mpprec.h"
#include "numeric/pympf.h"
#include "numeric/pympf/context.h"
#include "py/convert.h"
#include "symbolic/symread.h"

namespace vq::handwritten {

namespace {

constexpr int kMaxDepth = 64;
// Intermediate coefficient lists stay at degree 40 or below, so that nothing
// grows before the single reduction at the end.
constexpr size_t kMaxLength = 42;
constexpr size_t kMaxDegree = 40;
constexpr int64_t kMaxExponent = 40;
constexpr int kWorkDigits = 40;
// The digits a sum of residues must keep beyond its cancellation, and the
// most digits it is ever worked out at (the root finder's tolerance, an
// epsilon of that precision, must stay a double).
constexpr int kKeptDigits = 20;
constexpr int kMostDigits = 200;

using Split = BasicResult<RationalParts, RationalSplitFailure>;

// The length of a coefficient list as the size limits count it: the zero
// polynomial counts as one coefficient.
size_t len(const Poly& p) { return std::max<size_t>(p.coeffs.size(), 1); }

Poly constant(const Rational& c) { return poly_constant(poly_generator("s"), c); }

Split size_failure() { return RationalSplitFailure{true}; }
Split form_failure() { return RationalSplitFailure{false}; }

PyError rational_parts_error(bool size) {
  return py_value_error(size ? "denominators up to degree 10 are supported" : "F(s) must be a rational function of s");
}

// Another way of writing something that is not a rational function of s:
// fails when it depends on a symbol, else stands for 1 and is noted.
Split other_part(const SymExpr& e, bool* const_flag) {
  if (!sym_is_constant(e)) return form_failure();
  *const_flag = true;
  return RationalParts{constant(1), constant(1)};
}

MpPair pair_zero() { return MpPair{mp_cell_zero(), mp_cell_zero()}; }

// Each coefficient as (rational_to_mpf(c), mpf(0)) at the run's precision.
std::vector<MpPair> rational_pairs(ComplexRun& run, const std::vector<Rational>& coefficients) {
  std::vector<MpPair> out;
  out.reserve(coefficients.size());
  for (const Rational& c : coefficients) {
    out.push_back({MpCell(run.real().bits()), mp_cell_zero()});
    run.real().rational(out.back().re, c);
  }
  return out;
}

// Horner's rule from zero over the list at z, each coefficient replaced by
// the partial value there: the last is the value at z, the others the
// quotient by (s - z).
void horner_partials_in_place(ComplexRun& run, std::vector<MpPair>& coefficients, const MpPair& z) {
  MpPair acc = pair_zero();
  for (MpPair& c : coefficients) {
    run.mul(acc, acc, z);
    run.add(acc, acc, c);
    mp_cell_copy(c.re, acc.re);
    mp_cell_copy(c.im, acc.im);
  }
}

// The Taylor coefficients of orders 0 to m-1 of the polynomial at z.
std::vector<MpPair> taylor_coefficients_at(ComplexRun& run, const std::vector<MpPair>& coefficients, const MpPair& z,
                                           uint32_t m) {
  std::vector<MpPair> out;
  out.reserve(m);
  std::vector<MpPair> current = coefficients;
  for (uint32_t k = 0; k < m; ++k) {
    if (current.empty()) {
      out.push_back(pair_zero());
      continue;
    }
    horner_partials_in_place(run, current, z);
    out.push_back(std::move(current.back()));
    current.pop_back();
  }
  return out;
}

PyResultOf<bool> divide_or_zero_division(ComplexRun& run, MpPair& r, const MpPair& a, const MpPair& b) {
  if (!VQ_TRY(run.div(r, a, b))) return py_zero_division();
  return true;
}

// e^a as complex_exp gives it, through the runtime's elementary functions.
// On the real axis the cosine and sine of a zero are 1 and that zero
// exactly, so only the exponential is evaluated there.
PyResultOf<MpPair> exp_of(ComplexRun& run, const MpPair& a) {
  if (!mpfr_zero_p(a.im.raw())) return run.pair(VQ_TRY(complex_exp(ComplexRun::value(a))));
  std::optional<PyResult> e = mp_elementary("exp", mp_cell_value(a.re));
  if (!e) return py_unsupported("mp function");
  const MpCell E = VQ_TRY(mp_cell_of(VQ_TRY(std::move(*e))));
  MpPair r = pair_zero();
  run.real().mul(r.re, E, mp_cell(1.0));
  run.real().mul(r.im, E, a.im);
  return r;
}

// The Taylor coefficients of orders 0 to m-1, at pole i of order m, of D
// over (s - p_i)^m: lead times the product of (p_i - p_j + h)^(m_j) over the
// other poles, in powers of h = s - p_i. The denominator is taken as the
// product of its computed poles, not by its coefficients: every residue is
// then that of one and the same rational function, whose poles are those
// found, so that where two poles lie close their large residues cancel as
// the true ones do, instead of carrying the difference between the
// expanded denominator and the rounded poles (a relative 1e-41 of a pole
// 2.5e-12 from another moves each residue by a part in 1e-30 of its square).
std::vector<MpPair> divided_denominator_taylor(ComplexRun& run, const MpPair& lead, const std::vector<MpPair>& poles,
                                               const std::vector<uint32_t>& orders, size_t i) {
  const uint32_t m = orders[i];
  std::vector<MpPair> b(m, pair_zero());
  b[0] = lead;
  MpPair delta = pair_zero();
  MpPair product = pair_zero();
  for (size_t j = 0; j < poles.size(); ++j) {
    if (j == i) continue;
    run.sub(delta, poles[i], poles[j]);
    for (uint32_t r = 0; r < orders[j]; ++r) {
      // b(h) (delta + h), highest order first so that b[k - 1] is still the old one.
      for (uint32_t k = m; k-- > 0;) {
        run.mul(product, b[k], delta);
        if (k > 0) run.add(product, product, b[k - 1]);
        mp_cell_copy(b[k].re, product.re);
        mp_cell_copy(b[k].im, product.im);
      }
    }
  }
  return b;
}

// The contribution e^(pt) sum_k g_k t^(m-1-k)/(m-1-k)! of one pole of order m,
// with b the Taylor coefficients of D/(s - p)^m at p, computed on working
// storage.
PyResultOf<MpPair> residue_term(ComplexRun& run, const std::vector<MpPair>& Nc, const std::vector<MpPair>& b,
                                const MpPair& p, uint32_t m, const MpPair& tc) {
  const std::vector<MpPair> a = taylor_coefficients_at(run, Nc, p, m);
  std::vector<MpPair> g;
  g.reserve(m);
  MpPair sum = pair_zero();
  MpPair term = pair_zero();
  for (uint32_t k = 0; k < m; ++k) {
    sum = pair_zero();
    for (uint32_t i = 1; i <= k; ++i) {
      run.mul(term, b[i], g[k - i]);
      run.add(sum, sum, term);
    }
    run.sub(term, a[k], sum);
    MpPair gk = pair_zero();
    // b[0], the product of the distances to the other poles, is never 0,
    // but it may lie below the doubles (poles 2e-324 apart), where complex
    // division's test of the doubles would take it for 0.
    VQ_TRY(run.quotient(gk, term, b[0]));
    g.push_back(std::move(gk));
  }
  MpPair acc = pair_zero();
  MpPair tn = pair_zero();
  MpPair quotient = pair_zero();
  for (uint32_t k = 0; k < m; ++k) {
    const uint32_t n = m - 1 - k;
    tn = ComplexRun::pair(1.0, 0.0);
    for (uint32_t i = 0; i < n; ++i) run.mul(tn, tn, tc);
    double fact = 1.0;
    for (uint32_t i = 2; i <= n; ++i) fact *= static_cast<double>(i);
    const MpPair f = ComplexRun::pair(fact, 0.0);
    run.mul(term, g[k], tn);
    VQ_TRY(divide_or_zero_division(run, quotient, term, f));
    run.add(acc, acc, quotient);
  }
  run.mul(term, p, tc);
  const MpPair e = VQ_TRY(exp_of(run, term));
  MpPair contribution = pair_zero();
  run.mul(contribution, e, acc);
  return contribution;
}

// log10 of |x| for a cell, whatever its exponent (the doubles of a
// contribution may over- or underflow); minus infinity for 0.
double log10_size(const MpCell& x) {
  if (mpfr_zero_p(x.raw())) return -std::numeric_limits<double>::infinity();
  long exponent = 0;
  const double mantissa = mpfr_get_d_2exp(&exponent, x.raw(), MPFR_RNDN);
  return (std::log2(std::fabs(mantissa)) + static_cast<double>(exponent)) * std::log10(2.0);
}

// log10 of the larger part of a pair.
double log10_size(const MpPair& x) { return std::max(log10_size(x.re), log10_size(x.im)); }

// The sum of the residues of N/D e^(st) at the poles of D, at the working
// precision in force, with the poles found at it, the sum of the sizes of
// the contributions as a double (an infinity beyond the doubles) and, for
// the digits they cancel, log10 of the largest.
struct ResidueSum {
  std::vector<Pole> poles;
  MpPair sum;
  double scale = 0.0;
  double log10_largest = -std::numeric_limits<double>::infinity();
};

PyResultOf<ResidueSum> residue_sum(const Poly& N, const Poly& D, double t) {
  ComplexRun run(current_mp_prec());
  const std::vector<MpPair> Nc = rational_pairs(run, coeffs_reversed(N.coeffs));
  const std::vector<MpPair> Dc = rational_pairs(run, coeffs_reversed(D.coeffs));
  // mpf(t) holds the double exactly.
  const MpPair tc = ComplexRun::pair(t, 0.0);
  ResidueSum out{VQ_TRY(denominator_poles(D)), pair_zero()};
  std::vector<MpPair> roots;
  std::vector<uint32_t> orders;
  for (const Pole& pole : out.poles) {
    roots.push_back(VQ_TRY(run.pair(pole.root)));
    orders.push_back(pole.multiplicity);
  }
  for (size_t i = 0; i < roots.size(); ++i) {
    const std::vector<MpPair> b = divided_denominator_taylor(run, Dc.front(), roots, orders, i);
    const MpPair contribution = VQ_TRY(residue_term(run, Nc, b, roots[i], orders[i], tc));
    out.scale += ComplexRun::abs(contribution);
    out.log10_largest = std::max(out.log10_largest, log10_size(contribution));
    run.add(out.sum, out.sum, contribution);
  }
  return out;
}

// The digits a sum of residues lost to the cancellation of its
// contributions, as a power of ten: it keeps about the working digits less
// these. A sum of 0 against contributions that are not has lost them all.
double digits_lost(const ResidueSum& r) {
  const double largest = r.log10_largest + std::log10(static_cast<double>(std::max<size_t>(r.poles.size(), 1)));
  if (largest == -std::numeric_limits<double>::infinity()) return 0.0;
  return largest - log10_size(r.sum.re);
}

// f(t) from its Taylor series at 0, for a t so short that the residues at
// the poles cancel further than the most digits they are summed at (1/((s +
// 1e10)(s + 2)) at t = 1e-300 is 1e-300, from residues of 1e-10): f(t) = sum
// m_n t^n/n!, F(s) = sum m_n s^-(n+1) at infinity, the m_n by long division
// of N by D in exact rationals, and the partial sums exact. The tail after
// the n-th term is bounded through |m_n| <= M_n, the same recurrence in
// sizes, whose terms grow by at most B = max(1, sum |D_i/D_d|) a step: it is
// below W t^n/n! x/(1 - x), x = B t/(n + 1), W the largest of the last d
// sizes. The double nearest the sum once that bound is below 2^-80 of it;
// nothing where the series does not settle so within a few hundred terms.
std::optional<double> short_time_series(const Poly& N, const Poly& D, double t) {
  constexpr int kMostTerms = 300;
  const size_t d = D.coeffs.size() - 1;
  if (D.coeffs.empty() || d == 0) return std::nullopt;
  const Rational lead = D.coeffs.back();
  const Rational T = Rational::from_double(t);
  // The coefficient of s^k of N/lead, 0 beyond N.
  const auto numerator = [&](int64_t k) {
    return k >= 0 && static_cast<size_t>(k) < N.coeffs.size() ? N.coeffs[static_cast<size_t>(k)] / lead : Rational(0);
  };
  Rational B(1);
  {
    Rational total(0);
    for (size_t i = 0; i < d; ++i) total += (D.coeffs[i] / lead).abs();
    if (Rational(1) < total) B = total;
  }
  std::vector<Rational> m, size;
  Rational sum(0), power(1), factorial(1);
  for (int n = 0; n < kMostTerms; ++n) {
    Rational mn = numerator(static_cast<int64_t>(d) - 1 - n), Mn = mn.abs();
    for (size_t i = 1; i <= std::min<size_t>(static_cast<size_t>(n), d); ++i) {
      const Rational di = D.coeffs[d - i] / lead;
      mn -= di * m[static_cast<size_t>(n) - i];
      Mn += di.abs() * size[static_cast<size_t>(n) - i];
    }
    m.push_back(mn);
    size.push_back(Mn);
    if (n > 0) {
      power *= T;
      factorial *= Rational(n);
    }
    sum += mn * power / factorial;
    if (T.is_zero()) return sum.to_double();
    // Past the numerator's coefficients, with the next steps' ratio x below
    // 1/2, the tail is below twice its first bound.
    if (static_cast<size_t>(n) + 1 < d || sum.is_zero()) continue;
    const Rational x = B * T / Rational(n + 1);
    if (!(x < Rational(BigInt(1), BigInt(2)))) continue;
    Rational W(0);
    for (size_t i = 0; i < std::min<size_t>(d, size.size()); ++i) W = std::max(W, size[size.size() - 1 - i]);
    const Rational tail = W * power / factorial * x / (Rational(1) - x);
    if (tail < sum.abs() * Rational(BigInt(1), BigInt::pow(BigInt(2), 80))) return sum.to_double();
  }
  return std::nullopt;
}

// The poles as the result lists them: real ones ascending as floats, then the
// others as complex values in display order, every part rounded to 12 digits.
PyResult pole_list(const std::vector<Pole>& poles) {
  std::vector<double> reals;
  std::vector<DisplayPair> others;
  for (const Pole& pole : poles) {
    const double re = VQ_TRY(as_f64(pole.root.re));
    double im = VQ_TRY(as_f64(pole.root.im));
    // hypot is infinite when one part is, NaN or not. The imaginary part is
    // measured against the pole's own size: a pole of 1e-50 i is not real.
    const double h = std::hypot(re, im);
    if (std::fabs(im) <= h * 1e-25) im = 0.0;
    if (im == 0.0) {
      reals.push_back(re);
    } else {
      others.push_back({re, im});
    }
  }
  sort_doubles_total(reals);
  sort_display_rounded_pairs(others);
  std::vector<PyValue> items;
  items.reserve(reals.size() + others.size());
  for (double r : reals) items.push_back(make_float(VQ_TRY(round_result_text(r))));
  for (const DisplayPair& c : others) {
    const double re = VQ_TRY(round_result_text(c.first));
    const double im = VQ_TRY(round_result_text(c.second));
    items.push_back(make_complex(re, im));
  }
  return make_list(std::move(items));
}

}  // namespace

Split split_rational_in_s(const SymExpr& e, bool* const_flag, int depth) {
  if (depth > kMaxDepth) return size_failure();
  switch (e.tag()) {
    case SymTag::Number:
      return RationalParts{constant(e.number()), constant(1)};
    case SymTag::Symbol:
      if (e.name() == "s") return RationalParts{poly_from_coeffs(poly_generator("s"), {Rational(0), Rational(1)}), constant(1)};
      return other_part(e, const_flag);
    case SymTag::Add: {
      // Over the least common denominator: 1/s + 1/s^2 + ... + 1/s^10 has the
      // denominator s^10, where the product of the denominators (s^55) would
      // leave the size limits for a function well within the degree limit.
      RationalParts acc{constant(0), constant(1)};
      for (const SymExpr& term : e.args()) {
        Split part = split_rational_in_s(term, const_flag, depth + 1);
        if (!part.ok()) return part;
        const Poly& n = part->N;
        const Poly common = poly_gcd(acc.D, part->D);
        const Poly d = poly_div_rem(part->D, common.coeffs).first;
        const Poly D = poly_div_rem(acc.D, common.coeffs).first;
        if (len(acc.D) + len(d) > kMaxLength) return size_failure();
        if (std::max(len(acc.N) + len(d), len(n) + len(D)) - 2 > kMaxDegree) return size_failure();
        Poly Nd = poly_mul_coeffs(acc.N, d.coeffs);
        Poly nD = poly_mul_coeffs(n, D.coeffs);
        acc.N = poly_add_coeffs(Nd, nD.coeffs);
        acc.D = poly_mul_coeffs(acc.D, d.coeffs);
      }
      return acc;
    }
    case SymTag::Mul: {
      RationalParts acc{constant(1), constant(1)};
      for (const SymExpr& factor : e.args()) {
        Split part = split_rational_in_s(factor, const_flag, depth + 1);
        if (!part.ok()) return part;
        if (len(acc.N) + len(part->N) > kMaxLength || len(acc.D) + len(part->D) > kMaxLength) return size_failure();
        acc.N = poly_mul_coeffs(acc.N, part->N.coeffs);
        acc.D = poly_mul_coeffs(acc.D, part->D.coeffs);
      }
      return acc;
    }
    case SymTag::Pow: {
      const SymExpr& x = e.exponent();
      if (!x.is(SymTag::Number) || !x.num().is_integer() || sym_is_constant(e.base())) return other_part(e, const_flag);
      if (!x.num().is_small()) return size_failure();
      const int64_t k = x.num().small_num();
      if (k < -kMaxExponent || k > kMaxExponent) return size_failure();
      Split part = split_rational_in_s(e.base(), const_flag, depth + 1);
      if (!part.ok()) return part;
      const uint64_t m = static_cast<uint64_t>(k < 0 ? -k : k);
      if ((len(part->N) - 1) * m > kMaxDegree || (len(part->D) - 1) * m > kMaxDegree) return size_failure();
      Poly n = poly_pow(part->N, static_cast<uint32_t>(m));
      Poly d = poly_pow(part->D, static_cast<uint32_t>(m));
      if (k > 0) return RationalParts{std::move(n), std::move(d)};
      return RationalParts{std::move(d), std::move(n)};
    }
    default:
      return other_part(e, const_flag);
  }
}

PyResult inverse_laplace(const PyValue& F, const PyValue& t) {
  const double tv = VQ_TRY(require_finite_number(t));
  if (tv < 0.0) return py_value_error("t must be >= 0");
  if (!F.is(PyKind::Str)) return py_value_error("the expression is missing");
  const std::string names[] = {"s"};
  SymTextResult read = read_math_text(F.as_str(), names);
  if (!read.ok()) return py_value_error(std::move(read).error());

  bool const_flag = false;
  Split split = split_rational_in_s(read.value(), &const_flag, 0);
  if (!split.ok()) return rational_parts_error(split.error().size);
  if (const_flag) return py_value_error("F(s) needs rational coefficients");
  Poly N = std::move(split->N);
  Poly D = std::move(split->D);
  const Poly g = poly_gcd(N, D);
  if (!g.coeffs.empty()) {
    N = poly_div_rem(N, g.coeffs).first;
    D = poly_div_rem(D, g.coeffs).first;
  }
  if (N.coeffs.empty()) return py_value_error("F(s) is zero");
  if (len(N) >= len(D)) {
    return py_value_error("F(s) must be strictly proper (degree of numerator < degree of denominator)");
  }
  if (len(D) >= 12) return py_value_error("denominators up to degree 10 are supported");

  MpPrecisionGuard guard;
  VQ_TRY(mp_enter_precision("workdps", make_int(kWorkDigits)));
  ResidueSum result = VQ_TRY(residue_sum(N, D, tv));
  // Where fewer than kKeptDigits are left at 40 digits (poles close
  // together, whose large residues nearly cancel, or a time so short that
  // f(t) is far below them), the sum is taken again with as many more digits
  // as it lost, and at least twice as many, since a sum lost entirely shows
  // only its rounding; a sum that cancels even at the most digits (a value
  // of 0) is refused.
  // Contributions beyond even the multiple-precision range (e^(pt) of
  // 1e157) leave a sum that is no number: it is refused as not finite
  // below. A sum of exactly 0 has lost every digit.
  // A sum that cancels further than even the most digits would leave it
  // (a time so short that f(t) is far below the residues, t = 0 among them)
  // is taken from f's series at 0 instead, where that settles it.
  int digits = kWorkDigits;
  std::optional<double> series;
  if (!std::isnan(digits_lost(result)) && digits_lost(result) > kMostDigits - kKeptDigits)
    series = short_time_series(N, D, tv);
  while (!series && !std::isnan(digits_lost(result)) && digits_lost(result) > digits - kKeptDigits) {
    if (digits >= kMostDigits) {
      series = short_time_series(N, D, tv);
      if (series) break;
      return py_value_error("the result is lost to cancellation");
    }
    const double wanted = std::max(std::ceil(digits_lost(result)) + kKeptDigits + 10, 2.0 * digits);
    digits = static_cast<int>(std::min(wanted, static_cast<double>(kMostDigits)));
    VQ_TRY(mp_enter_precision("workdps", make_int(digits)));
    result = VQ_TRY(residue_sum(N, D, tv));
  }
  const std::vector<Pole>& poles = result.poles;
  const MpPair& sum = result.sum;
  const double scale = result.scale;

  const double im = series ? 0.0 : mpf_to_f64(sum.im.raw());
  if (std::fabs(im) > std::max(scale, 1.0) * 1e-25) return py_value_error("internal: the inverse is not real");
  const double re = series ? *series : mpf_to_f64(sum.re.raw());

  PyValue pole_values = VQ_TRY(pole_list(poles));
  const double f = VQ_TRY(round_result_text(re));
  std::vector<std::pair<PyValue, PyValue>> items;
  items.emplace_back(make_str("f"), make_float(f));
  items.emplace_back(make_str("poles"), std::move(pole_values));
  return make_dict(std::move(items));
}

}  // namespace vq::handwritten

namespace vq {

PyResult inverse_laplace_helper(HelperArgs args) {
  return handwritten::inverse_laplace(helper_arg_or_none(args, 0), helper_arg_or_none(args, 1));
}

}  // namespace vq
