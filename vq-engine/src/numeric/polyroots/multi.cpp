// The multiple-precision polynomial solver: the same simultaneous iteration
// as the double one, carried out at the working precision plus `extraprec`
// bits, with a tolerance of 2**(1-P) that it must reach within maxsteps
// sweeps, and the roots rounded back to the working precision.
#include <mpfr.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "numeric/mpprec.h"
#include "numeric/polyroots.h"
#include "numeric/polyroots/mpcomplex.h"
#include "py/arith.h"
#include "numeric/pympf.h"

namespace vq {
namespace {

// Beyond these the solve would run for too long: the double solver answers.
constexpr uint64_t kMaxExtraPrec = 4096;
constexpr uint64_t kMaxSteps = 100000;
// Tested against the precision of the context alone, before extraprec is added, and only after the
// empty and one-coefficient inputs have been answered, so those get their result at any precision.
constexpr uint64_t kMaxWorkingBits = 1000;
// Root k starts at this number raised to k. Its modulus is sqrt(0.97), about 0.985, so the
// starting points differ from one another, and being off the real axis they let real coefficients
// lead to complex roots.
constexpr ComplexPair kStartBase{0.4, 0.9};

// One polynomial coefficient, highest degree first. The flag records the kind of the input, not
// its value: a complex input with a zero imaginary part still counts as complex and selects the
// complex division in normalise.
struct Coefficient {
  MpFloat re;
  MpFloat im;
  bool complex = false;  // given as a complex value
};

// An approximation during the iteration, then a cleaned root. The flag decides the kind of the
// output value: multiple precision when set, a double complex when not.
struct Root {
  MpComplex z;
  bool real = false;  // set by the cleaning only
};

PyError zero_polynomial() { return py_value_error("Input to polyroots must not be the zero polynomial"); }
PyError no_convergence() { return py_other_error("NoConvergence"); }

MpFloat exact_double(double d) {
  MpFloat r(64);
  mpfr_set_d(r.raw(), d, MPFR_RNDN);  // exact: 53 bits fit
  return r;
}

MpFloat zero() {
  MpFloat r(64);
  mpfr_set_zero(r.raw(), 1);
  return r;
}

// The number test comes first because mpfr_cmp_ui returns 0 for a NaN, which would otherwise pass
// as equal to one.
bool is_exactly_one(const MpFloat& x) { return mpfr_number_p(x.raw()) && mpfr_cmp_ui(x.raw(), 1) == 0; }
bool is_finite(const MpFloat& x) { return mpfr_number_p(x.raw()) != 0; }
// |x| < t, false when x is NaN.
bool abs_below(const MpFloat& x, const MpFloat& t) { return !mpfr_nan_p(x.raw()) && mpfr_cmpabs(x.raw(), t.raw()) < 0; }

// Applies one MPFR operation with a single rounding to nearest at `bits`. The precision of the
// result is independent of the operands, so exact products wider than `bits` can be passed in.
MpFloat op_at(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t), const MpFloat& a, const MpFloat& b,
              uint64_t bits) {
  MpFloat r(bits);
  f(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
  return r;
}

MpComplex complex_sub(const MpComplex& a, const MpComplex& b, uint64_t bits) {
  return {op_at(mpfr_sub, a.re, b.re, bits), op_at(mpfr_sub, a.im, b.im, bits)};
}

// x * p + c: the four products exact, each part of the product rounded once,
// then each addition rounded.
MpComplex horner_step(const MpComplex& x, const MpComplex& p, const Coefficient& c, uint64_t bits) {
  auto exact = [](const MpFloat& a, const MpFloat& b) {
    // With the two precisions added the product always fits, so the rounding mode has no effect
    // here.
    MpFloat r(a.precision() + b.precision());
    mpfr_mul(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
    return r;
  };
  const MpFloat re = op_at(mpfr_sub, exact(x.re, p.re), exact(x.im, p.im), bits);
  const MpFloat im = op_at(mpfr_add, exact(x.re, p.im), exact(x.im, p.re), bits);
  return {op_at(mpfr_add, re, c.re, bits), op_at(mpfr_add, im, c.im, bits)};
}

// Divides the whole polynomial by its leading coefficient, because the correction in the sweep
// assumes a monic polynomial: 2, -6, 4 becomes 1, -3, 2. A leading one is left untouched and a
// leading zero is a ZeroDivision.
PyStatus normalise(std::vector<Coefficient>& c, uint64_t w) {
  const Coefficient& lead = c[0];
  if (is_exactly_one(lead.re) && mpfr_zero_p(lead.im.raw())) return Unit{};
  if (!lead.complex) {
    if (mpfr_zero_p(lead.re.raw())) return py_zero_division();
    // A copy, since the first pass of the loop overwrites c[0], which `lead` refers to.
    const MpFloat divisor = lead.re;
    for (Coefficient& ck : c) {
      ck.re = op_at(mpfr_div, ck.re, divisor, w);
      if (ck.complex) ck.im = op_at(mpfr_div, ck.im, divisor, w);
    }
    return Unit{};
  }
  const MpComplex divisor{lead.re, lead.im};
  // Every coefficient takes the complex path here, so real ones can gain an imaginary part.
  for (Coefficient& ck : c) {
    MpComplex q = VQ_TRY(mp_complex_div(MpComplex{ck.re, ck.im}, divisor, w));
    ck.re = std::move(q.re);
    ck.im = std::move(q.im);
  }
  return Unit{};
}

// Solves at w bits and reports at p bits. The list must hold at least two coefficients: n is then
// at least 1, as mp_max needs a non-empty sequence.
PyResult mpf_polyroots(uint64_t p, std::vector<Coefficient> c, uint64_t w, uint64_t maxsteps, bool error) {
  VQ_TRY(normalise(c, w));
  MpFloat tol(64);
  // For p = 100 this is 2**-99. A power of two is exact at any precision.
  mpfr_set_ui_2exp(tol.raw(), 1, 1 - static_cast<long>(p), MPFR_RNDN);

  const size_t n = c.size() - 1;
  std::vector<Root> roots;
  std::vector<MpFloat> err;
  roots.reserve(n);
  err.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    // The first three points are 1, 0.4+0.9i and -0.65+0.72i.
    const ComplexPair s = VQ_TRY(complex_pow(kStartBase, ComplexPair{static_cast<double>(k), 0.0}));
    roots.push_back(Root{MpComplex{exact_double(s.re), exact_double(s.im)}});
    MpFloat one(64);
    // An initial error of one is not below the tolerance for p >= 1, so maxsteps = 0 ends in
    // NoConvergence instead of returning the starting points.
    mpfr_set_ui(one.raw(), 1, MPFR_RNDN);
    err.push_back(std::move(one));
  }

  for (uint64_t step = 0; step < maxsteps; ++step) {
    if (mpfr_less_p(mp_max(err).raw(), tol.raw())) break;
    // Roots are replaced in place, so root i already uses the new values of the roots before it in
    // the same sweep.
    for (size_t i = 0; i < n; ++i) {
      const MpComplex p_i = roots[i].z;
      MpComplex x{c[0].re, c[0].im};
      // Horner's rule from the leading coefficient leaves the value of the polynomial at p_i in x.
      // The loop below divides it by the differences to the other roots, which gives the
      // correction.
      for (size_t k = 1; k <= n; ++k) x = horner_step(x, p_i, c[k], w);
      for (size_t j = 0; j < n; ++j) {
        if (j == i) continue;
        PyResultOf<MpComplex> q = mp_complex_div(x, complex_sub(p_i, roots[j].z, w), w);
        if (q.ok()) x = std::move(q).value();  // two equal roots: that factor is skipped
      }
      roots[i].z = complex_sub(p_i, x, w);
      // The size of the last correction, not a measured distance from the true root.
      err[i] = mp_complex_abs(x, w);
    }
  }

  // A NaN never wins mp_max, so NaN corrections or roots (from NaN or
  // infinite coefficients) could otherwise pass as converged.
  for (size_t i = 0; i < n; ++i) {
    if (!is_finite(err[i]) || !is_finite(roots[i].z.re) || !is_finite(roots[i].z.im)) return no_convergence();
  }
  // The test in the loop runs before a sweep, so the result of the last permitted sweep is judged
  // only here.
  if (!mpfr_less_p(mp_max(err).raw(), tol.raw())) return no_convergence();

  for (Root& r : roots) {
    // The order matters: a root tiny as a whole becomes a real zero before its parts are looked at
    // singly. Dropping only the real part leaves the root complex.
    if (mpfr_less_p(mp_complex_abs(r.z, w).raw(), tol.raw())) {
      r.z = MpComplex{zero(), zero()};
      r.real = true;
    } else if (abs_below(r.z.im, tol)) {
      r.z.im = zero();
      r.real = true;
    } else if (abs_below(r.z.re, tol)) {
      r.z.re = zero();
    }
  }
  // Unordered comparisons (NaN) count as equal and pass to the next key.
  std::stable_sort(roots.begin(), roots.end(), [](const Root& a, const Root& b) {
    // Sorts by |im|, then by re. Cleaned real roots have im = 0 and lead in ascending order: 3,
    // 2+i, 1, 2-i becomes 1, 3, 2+i, 2-i. A conjugate pair with equal keys keeps its order from
    // the iteration.
    const int by_im = mpfr_unordered_p(a.z.im.raw(), b.z.im.raw()) ? 0 : mpfr_cmpabs(a.z.im.raw(), b.z.im.raw());
    if (by_im != 0) return by_im < 0;
    return mpfr_less_p(a.z.re.raw(), b.z.re.raw()) != 0;
  });

  std::vector<PyValue> values;
  values.reserve(n);
  for (Root& r : roots) {
    if (r.real) {
      values.push_back(mpf_result_value(mpfloat_round(std::move(r.z.re), p)));
    } else {
      // Each part is rounded to p bits first and then to a double, so non-real roots carry double
      // precision whatever p is.
      const double re = mpf_to_f64(mpfloat_round(std::move(r.z.re), p));
      const double im = mpf_to_f64(mpfloat_round(std::move(r.z.im), p));
      values.push_back(make_complex(re, im));
    }
  }
  PyValue list = make_list(std::move(values));
  if (!error) return list;
  MpFloat estimate = mp_max(err);
  // The reported error is never smaller than the tolerance.
  if (mpfr_greater_p(tol.raw(), estimate.raw())) estimate = tol;
  return make_tuple({std::move(list), mpf_result_value(mpfloat_round(std::move(estimate), p))});
}

}  // namespace

// An empty optional means this solver declines and the caller should use the double one. A filled
// one is final, even when it holds an error.
std::optional<PyResult> mp_polyroots_ext(std::span<const PyValue> coefficients, uint64_t maxsteps, uint64_t extraprec,
                                         bool error) {
  const uint64_t p = current_mp_prec();
  if (extraprec > kMaxExtraPrec || maxsteps > kMaxSteps) return std::nullopt;
  // Keeps p + extraprec, the working precision formed below, from wrapping around.
  if (p > UINT64_MAX - extraprec) return std::nullopt;

  std::vector<Coefficient> c;
  c.reserve(coefficients.size());
  for (const PyValue& v : coefficients) {
    switch (v.kind()) {
      case PyKind::Bool:
      case PyKind::Int:
      case PyKind::BigInt:
      case PyKind::Float:
      case PyKind::Fraction:
      case PyKind::Mpf: {
        std::optional<MpFloat> x = value_to_mpfloat(v);
        // One coefficient that cannot be converted declines the whole call, not just that entry.
        if (!x) return std::nullopt;
        c.push_back(Coefficient{std::move(*x), zero(), false});
        break;
      }
      case PyKind::Complex:
        c.push_back(Coefficient{exact_double(v.re()), exact_double(v.im()), true});
        break;
      default:
        return std::nullopt;
    }
  }

  if (c.empty()) return PyResult(zero_polynomial());
  // A constant has no roots, so a nonzero one gives an empty list. Longer inputs with a leading
  // zero, such as 0, 1, pass this point and fail in normalise.
  if (c.size() == 1) {
    if (mpfr_zero_p(c[0].re.raw()) && mpfr_zero_p(c[0].im.raw())) return PyResult(zero_polynomial());
    return PyResult(make_list({}));
  }
  if (p > kMaxWorkingBits) return std::nullopt;
  return mpf_polyroots(p, std::move(c), p + extraprec, maxsteps, error);
}

}  // namespace vq
