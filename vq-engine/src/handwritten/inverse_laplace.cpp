// The inverse Laplace helper: the exact form of F(s), then residues at the
// poles in multiple precision.
#include "handwritten/inverse_laplace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handwritten/complex_mp.h"
#include "handwritten/de_frame.h"
#include "numeric/pympf/arith.h"
#include "numeric/mpprec.h"
#include "numeric/pympf/context.h"
#include "py/arith.h"
#include "py/convert.h"
#include "py/kept.h"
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

ComplexMp complex_zero() { return {mpf_zero(), mpf_zero()}; }

// The partial values of Horner's rule from zero over the list at z: the last
// is the value there, the others the quotient by (s - z).
PyResultOf<std::vector<ComplexMp>> horner_partials(const std::vector<ComplexMp>& coefficients, const ComplexMp& z) {
  std::vector<ComplexMp> partials;
  partials.reserve(coefficients.size());
  ComplexMp acc = complex_zero();
  for (const ComplexMp& c : coefficients) {
    acc = VQ_TRY(complex_add(VQ_TRY(complex_mul(acc, z)), c));
    partials.push_back(acc);
  }
  return partials;
}

// The Taylor coefficients of orders 0 to m-1 of the polynomial at z.
PyResultOf<std::vector<ComplexMp>> taylor_coefficients_at(const std::vector<ComplexMp>& coefficients, const ComplexMp& z,
                                                          uint32_t m) {
  std::vector<ComplexMp> out;
  out.reserve(m);
  std::vector<ComplexMp> current = coefficients;
  for (uint32_t k = 0; k < m; ++k) {
    if (current.empty()) {
      out.push_back(complex_zero());
      continue;
    }
    std::vector<ComplexMp> partials = VQ_TRY(horner_partials(current, z));
    out.push_back(partials.back());
    partials.pop_back();
    current = std::move(partials);
  }
  return out;
}

PyResultOf<ComplexMp> divide_or_zero_division(const ComplexMp& a, const ComplexMp& b) {
  std::optional<ComplexMp> q = VQ_TRY(complex_div(a, b));
  if (!q) return py_zero_division();
  return std::move(*q);
}

// The contribution e^(pt) sum_k g_k t^(m-1-k)/(m-1-k)! of one pole of order m.
PyResultOf<ComplexMp> residue_term(const std::vector<ComplexMp>& Nc, const std::vector<ComplexMp>& Dc, const Pole& pole,
                                   const ComplexMp& tc) {
  const ComplexMp& p = pole.root;
  const uint32_t m = pole.multiplicity;
  std::vector<ComplexMp> Dp = clone_complex_list(Dc);
  for (uint32_t i = 0; i < m; ++i) {
    std::vector<ComplexMp> partials = VQ_TRY(horner_partials(Dp, p));
    if (!partials.empty()) partials.pop_back();
    Dp = std::move(partials);
  }
  const std::vector<ComplexMp> a = VQ_TRY(taylor_coefficients_at(Nc, p, m));
  const std::vector<ComplexMp> b = VQ_TRY(taylor_coefficients_at(Dp, p, m));
  std::vector<ComplexMp> g;
  g.reserve(m);
  for (uint32_t k = 0; k < m; ++k) {
    ComplexMp sum = complex_zero();
    for (uint32_t i = 1; i <= k; ++i) sum = VQ_TRY(complex_add(sum, VQ_TRY(complex_mul(b[i], g[k - i]))));
    g.push_back(VQ_TRY(divide_or_zero_division(VQ_TRY(complex_sub(a[k], sum)), b[0])));
  }
  ComplexMp acc = complex_zero();
  const PyValue one = VQ_TRY(make_mpf(make_int(1)));
  for (uint32_t k = 0; k < m; ++k) {
    const uint32_t n = m - 1 - k;
    ComplexMp tn = real_to_complex(one);
    for (uint32_t i = 0; i < n; ++i) tn = VQ_TRY(complex_mul(tn, tc));
    double fact = 1.0;
    for (uint32_t i = 2; i <= n; ++i) fact *= static_cast<double>(i);
    const ComplexMp f = real_to_complex(VQ_TRY(make_mpf(make_float(fact))));
    acc = VQ_TRY(complex_add(acc, VQ_TRY(divide_or_zero_division(VQ_TRY(complex_mul(g[k], tn)), f))));
  }
  return complex_mul(VQ_TRY(complex_exp(VQ_TRY(complex_mul(p, tc)))), acc);
}

// The poles as the result lists them: real ones ascending as floats, then the
// others as complex values in display order, every part rounded to 12 digits.
PyResult pole_list(const std::vector<Pole>& poles) {
  std::vector<double> reals;
  std::vector<DisplayPair> others;
  for (const Pole& pole : poles) {
    const double re = VQ_TRY(as_f64(pole.root.re));
    double im = VQ_TRY(as_f64(pole.root.im));
    // hypot is infinite when one part is, NaN or not.
    const double h = std::hypot(re, im);
    if (std::fabs(im) <= std::max(h, 1.0) * 1e-25) im = 0.0;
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

// The poles of this thread's last denominators, which depend on the
// denominator and the working precision alone: a figure samples the inverse
// at many times t for one F(s), and each answer's check computes it again.
using KeptPoles = KeptResults<std::pair<std::vector<Rational>, uint64_t>, std::vector<Pole>, 8>;

PyResultOf<std::vector<Pole>> poles_of(const Poly& D) {
  thread_local KeptPoles kept;
  std::pair<std::vector<Rational>, uint64_t> key{D.coeffs, current_mp_prec()};
  if (std::optional<std::vector<Pole>> poles = kept.take(key)) return std::move(*poles);
  const uint64_t before = work_steps_taken();
  std::vector<Pole> poles = VQ_TRY(denominator_poles(D));
  kept.keep(std::move(key), poles, work_steps_taken() - before);
  return poles;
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
      RationalParts acc{constant(0), constant(1)};
      for (const SymExpr& term : e.args()) {
        Split part = split_rational_in_s(term, const_flag, depth + 1);
        if (!part.ok()) return part;
        const Poly& n = part->N;
        const Poly& d = part->D;
        if (len(acc.D) + len(d) > kMaxLength) return size_failure();
        if (std::max(len(acc.N) + len(d), len(n) + len(acc.D)) - 2 > kMaxDegree) return size_failure();
        Poly Nd = poly_mul_coeffs(acc.N, d.coeffs);
        Poly nD = poly_mul_coeffs(n, acc.D.coeffs);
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
  const std::vector<ComplexMp> Nc = VQ_TRY(rationals_to_complex(coeffs_reversed(N.coeffs)));
  const std::vector<ComplexMp> Dc = VQ_TRY(rationals_to_complex(coeffs_reversed(D.coeffs)));
  const ComplexMp tc = real_to_complex(VQ_TRY(make_mpf(make_float(tv))));
  ComplexMp sum = complex_zero();

  const std::vector<Pole> poles = VQ_TRY(poles_of(D));
  double scale = 0.0;
  for (const Pole& pole : poles) {
    const ComplexMp contribution = VQ_TRY(residue_term(Nc, Dc, pole, tc));
    scale += VQ_TRY(complex_abs(contribution));
    sum = VQ_TRY(complex_add(sum, contribution));
  }

  const double im = VQ_TRY(as_f64(sum.im));
  if (std::fabs(im) > std::max(scale, 1.0) * 1e-25) return py_value_error("internal: the inverse is not real");
  const double re = VQ_TRY(as_f64(sum.re));
  if (scale > std::max(std::fabs(re), 1e-300) * 1e20) return py_value_error("the result is lost to cancellation");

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
