// Complex arithmetic on runtime values and the poles of an exact denominator.
#include "handwritten/complex_mp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "handwritten/complex_run.h"
#include "numeric/mpelem.h"
#include "numeric/mpprec.h"
#include "numeric/pympf/arith.h"
#include "numeric/pympf/context.h"
#include "numeric/pympf/values.h"
#include "py/arith.h"
#include "py/convert.h"
#include "py/kept.h"

namespace vq {

namespace {

constexpr int kMaxSweeps = 500;
constexpr int kExtraBits = 300;

// The larger estimate of the sweep, NaN estimates passed over.
double largest_error(const std::vector<double>& errors) {
  double m = std::numeric_limits<double>::lowest();
  for (double e : errors) {
    if (e > m) m = e;
  }
  return m;
}

struct DoubleComplex {
  double re, im;
};

DoubleComplex times(DoubleComplex a, DoubleComplex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// (0.4 + 0.9i)^k by squaring and multiplying over the bits of k. The start
// points only steer the iteration, so double precision is enough.
DoubleComplex start_point(uint64_t k) {
  DoubleComplex result{1.0, 0.0};
  DoubleComplex base{0.4, 0.9};
  while (k != 0) {
    if (k & 1) result = times(result, base);
    base = times(base, base);
    k >>= 1;
  }
  return result;
}

// The coefficients of one square-free factor (highest power first) as
// rational_to_mpf makes them at the working precision: as cells computed
// directly in extended mode, as runtime values (floats) in double mode.
struct FactorCoefficients {
  std::vector<MpCell> cells;
  std::vector<PyValue> values;
};

PyResultOf<FactorCoefficients> factor_coefficients(const std::vector<Rational>& exact) {
  FactorCoefficients c;
  if (mp_extended_mode()) {
    MpRun run(current_mp_prec());
    c.cells.reserve(exact.size());
    for (const Rational& q : exact) {
      c.cells.emplace_back(run.bits());
      run.rational(c.cells.back(), q);
    }
  } else {
    c.values.reserve(exact.size());
    for (const Rational& q : exact) c.values.push_back(VQ_TRY(rational_to_mpf(q)));
  }
  return c;
}

// The cell's value rounded to the working precision as py_add(x, mpf(0))
// rounds it: by the run at that precision in extended mode, by the runtime's
// operator in double mode (where `run` is null and the answer a float).
PyResultOf<PyValue> rounded_value(MpRun* run, const MpCell& x) {
  if (run != nullptr) {
    MpCell r(run->bits());
    run->add(r, x, mp_cell_zero());
    return mp_cell_value(r);
  }
  return py_add(mp_cell_value(x), mpf_zero());
}

// The monic coefficients c_i / c_0 at the run's precision, with zero
// imaginary parts, as the runtime's division rounds them.
PyResultOf<std::vector<MpPair>> monic_pairs(ComplexRun& run, const FactorCoefficients& c, size_t n) {
  std::vector<MpPair> monic;
  monic.reserve(n + 1);
  for (size_t i = 0; i <= n; ++i) {
    if (c.values.empty()) {
      MpPair m{MpCell(run.real().bits()), mp_cell_zero()};
      if (!run.real().div(m.re, c.cells[i], c.cells[0])) return py_zero_division();
      monic.push_back(std::move(m));
    } else {
      monic.push_back(VQ_TRY(run.pair({VQ_TRY(py_truediv(c.values[i], c.values[0])), mpf_zero()})));
    }
  }
  return monic;
}

// The same sweeps in doubles from the start points, until every correction
// is below 2^-40 of its estimate: the estimates the wide sweeps start from,
// which then need a few sweeps instead of dozens. Nothing when the doubles
// do not get there (coefficients or estimates beyond them, estimates that
// meet, roots too close together for doubles): the wide sweeps then start
// from the start points themselves.
std::optional<std::vector<DoubleComplex>> double_sweeps(const std::vector<MpPair>& monic, size_t n) {
  std::vector<DoubleComplex> c(n + 1);
  for (size_t k = 0; k <= n; ++k) {
    c[k] = {mpf_to_f64(monic[k].re.raw()), mpf_to_f64(monic[k].im.raw())};
    if (!std::isfinite(c[k].re) || !std::isfinite(c[k].im)) return std::nullopt;
  }
  std::vector<DoubleComplex> z(n);
  for (size_t k = 0; k < n; ++k) z[k] = start_point(k);
  constexpr double kDoubleTolerance = 0x1p-40;
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    double largest = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const DoubleComplex p = z[i];
      DoubleComplex x = c[0];
      for (size_t k = 1; k <= n; ++k) {
        x = times(x, p);
        x.re += c[k].re;
        x.im += c[k].im;
      }
      DoubleComplex product{1.0, 0.0};
      for (size_t j = 0; j < n; ++j) {
        if (j == i) continue;
        const DoubleComplex d{p.re - z[j].re, p.im - z[j].im};
        if (d.re == 0.0 && d.im == 0.0) return std::nullopt;
        product = times(product, d);
      }
      const double q = product.re * product.re + product.im * product.im;
      if (!(q > 0.0) || !std::isfinite(q)) return std::nullopt;
      const DoubleComplex step{(x.re * product.re + x.im * product.im) / q, (x.im * product.re - x.re * product.im) / q};
      z[i] = {p.re - step.re, p.im - step.im};
      const double size = complex_modulus(z[i].re, z[i].im);
      const double correction = complex_modulus(step.re, step.im);
      if (!std::isfinite(size) || !std::isfinite(correction)) return std::nullopt;
      largest = std::max(largest, size > 0.0 ? correction / size : correction);
    }
    if (largest < kDoubleTolerance) return z;
  }
  return std::nullopt;
}

// The Durand-Kerner sweeps over the monic coefficients of degree n, each
// estimate written back at once, until every correction is below tol (times
// the size of its estimate when `relative`); Other "NoConvergence" after the
// last sweep. They start from the estimates of the double sweeps where those
// converge, from the start points otherwise.
PyResultOf<std::vector<MpPair>> sweep_roots(ComplexRun& run, const std::vector<MpPair>& monic, size_t n,
                                            double tol, bool relative = false) {
  std::vector<MpPair> z;
  z.reserve(n);
  const std::optional<std::vector<DoubleComplex>> near = double_sweeps(monic, n);
  for (size_t k = 0; k < n; ++k) {
    const DoubleComplex s = near ? (*near)[k] : start_point(k);
    z.push_back(ComplexRun::pair(s.re, s.im));
  }
  std::vector<double> err(n, 1.0);

  MpPair x = ComplexRun::pair(0.0, 0.0);
  MpPair difference = ComplexRun::pair(0.0, 0.0);
  MpPair product = ComplexRun::pair(0.0, 0.0);
  for (int sweep = 0; sweep <= kMaxSweeps; ++sweep) {
    if (largest_error(err) < tol) return z;
    if (sweep == kMaxSweeps) break;
    for (size_t i = 0; i < n; ++i) {
      // p is z[i] itself: it is read until the new z[i] is written last.
      const MpPair& p = z[i];
      mp_cell_copy(x.re, monic[0].re);
      mp_cell_copy(x.im, monic[0].im);
      for (size_t k = 1; k <= n; ++k) {
        run.mul(x, x, p);
        run.add(x, x, monic[k]);
      }
      // x / prod (p - z[j]) over j != i: one division by the product of
      // the differences. A difference that complex division would refuse
      // (zero as doubles: two roots met) is left out, as dividing by it
      // would leave x as it is.
      bool any = false;
      for (size_t j = 0; j < n; ++j) {
        if (j == i) continue;
        run.sub(difference, p, z[j]);
        if (ComplexRun::no_quotient(difference)) continue;
        if (any) {
          run.mul(product, product, difference);
        } else {
          std::swap(product, difference);
          any = true;
        }
      }
      if (any) VQ_TRY(run.quotient(x, x, product));
      run.sub(z[i], p, x);
      err[i] = ComplexRun::abs(x);
      if (relative) err[i] /= ComplexRun::abs(z[i]);
    }
  }
  return py_other_error("NoConvergence");
}

// The roots stably by (|im|, re) as doubles.
void sort_roots(std::vector<MpPair>& z) {
  const size_t n = z.size();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::vector<std::pair<double, double>> keys(n);
  for (size_t i = 0; i < n; ++i) keys[i] = {std::fabs(mpf_to_f64(z[i].im.raw())), mpf_to_f64(z[i].re.raw())};
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (keys[a].first != keys[b].first) return keys[a].first < keys[b].first;
    return keys[a].second < keys[b].second;
  });
  std::vector<MpPair> sorted;
  sorted.reserve(n);
  for (size_t i : order) sorted.push_back(std::move(z[i]));
  z = std::move(sorted);
}

// The roots rounded to the caller's precision (run at the caller's
// precision again).
PyResultOf<std::vector<ComplexMp>> rounded_roots(const std::vector<MpPair>& z) {
  std::optional<MpRun> back;
  if (mp_extended_mode()) back.emplace(current_mp_prec());
  MpRun* run = back ? &*back : nullptr;
  std::vector<ComplexMp> roots;
  roots.reserve(z.size());
  for (const MpPair& r : z) {
    roots.push_back({VQ_TRY(rounded_value(run, r.re)), VQ_TRY(rounded_value(run, r.im))});
  }
  return roots;
}

// The machine epsilon of the caller's precision: it decides convergence and
// the cleanup, although the sweeps run 300 bits finer.
double caller_epsilon() { return std::ldexp(1.0, 1 - static_cast<int>(current_mp_prec())); }

// The roots of one square-free factor of degree n >= 2, cleaned and sorted,
// at the caller's precision. The sweeps run on working storage: thousands of
// complex operations, each rounded as the runtime's operators round it.
PyResultOf<std::vector<ComplexMp>> factor_roots(const FactorCoefficients& c, size_t n) {
  const double tol = caller_epsilon();
  std::vector<MpPair> z;
  {
    MpPrecisionGuard guard;
    VQ_TRY(mp_enter_precision("extraprec", make_int(kExtraBits)));
    ComplexRun run(current_mp_prec());
    const std::vector<MpPair> monic = VQ_TRY(monic_pairs(run, c, n));
    z = VQ_TRY(sweep_roots(run, monic, n, tol));
    for (MpPair& r : z) {
      const double a = ComplexRun::abs(r);
      if (a < tol) {
        r = {mp_cell_zero(), mp_cell_zero()};
      } else if (std::fabs(mpf_to_f64(r.im.raw())) < tol) {
        r.im = mp_cell_zero();
      } else if (std::fabs(mpf_to_f64(r.re.raw())) < tol) {
        r.re = mp_cell_zero();
      }
    }
    sort_roots(z);
  }
  return rounded_roots(z);
}

// Factors whose roots may lie beyond 2^64 or below 2^-64 in size take the
// scaled path: the iteration's absolute tolerance leaves a root below 2^-64
// too few digits, or none.
constexpr long kOrdinaryScale = 64;

// log2 |q| to within one, for q != 0.
long log2_size(const Rational& q) {
  return static_cast<long>(mpz_sizeinbase(q.num_raw(), 2)) - static_cast<long>(mpz_sizeinbase(q.den_raw(), 2));
}

// k for which 2^k is near the geometric mean of the roots' moduli,
// |c_n / c_0|^(1/n), of a factor (highest power first) without the root 0.
long root_scale(const std::vector<Rational>& exact) {
  const double n = static_cast<double>(exact.size() - 1);
  return std::lround(static_cast<double>(log2_size(exact.back()) - log2_size(exact.front())) / n);
}

// log2 of Fujiwara's bound on the moduli of the roots, 2 max |c_i/c_0|^(1/i),
// to within a few; for the coefficients reversed, minus that of a bound
// below them.
double log2_root_bound(const std::vector<Rational>& exact) {
  double most = -1e300;
  for (size_t i = 1; i < exact.size(); ++i) {
    if (exact[i].is_zero()) continue;
    most = std::max(most, static_cast<double>(log2_size(exact[i]) - log2_size(exact[0])) / static_cast<double>(i));
  }
  return most + 1;
}

// Whether the roots of a factor without the root 0 may lie beyond 2^±64.
bool roots_may_lie_far(const std::vector<Rational>& exact) {
  const std::vector<Rational> reversed(exact.rbegin(), exact.rend());
  return log2_root_bound(exact) > kOrdinaryScale || log2_root_bound(reversed) > kOrdinaryScale;
}

// The roots of z^2 + p z + q (p, q exact, p^2 != 4q) at the run's
// precision: two real roots without cancellation, the larger -(p +
// sign(p) sqrt(D))/2 and the other q over it, or the pair -p/2 +- i sqrt(-D)/2.
std::vector<MpPair> quadratic_roots_of(const Rational& p, const Rational& q, mpfr_prec_t bits) {
  const Rational D = p * p - Rational(4) * q;
  MpCell root(bits), re(bits), im(bits);
  mpfr_set_q(root.raw(), D.abs().raw(), MPFR_RNDN);
  mpfr_sqrt(root.raw(), root.raw(), MPFR_RNDN);
  if (D.sign() < 0) {
    mpfr_set_q(re.raw(), p.raw(), MPFR_RNDN);
    mpfr_div_si(re.raw(), re.raw(), -2, MPFR_RNDN);
    mpfr_div_2ui(im.raw(), root.raw(), 1, MPFR_RNDN);
    MpPair lower{re, im};
    mpfr_neg(lower.im.raw(), lower.im.raw(), MPFR_RNDN);
    return {MpPair{re, im}, std::move(lower)};
  }
  MpCell large(bits), small(bits), qc(bits);
  mpfr_set_q(large.raw(), p.raw(), MPFR_RNDN);
  if (p.sign() < 0) mpfr_neg(root.raw(), root.raw(), MPFR_RNDN);
  mpfr_add(large.raw(), large.raw(), root.raw(), MPFR_RNDN);
  mpfr_div_si(large.raw(), large.raw(), -2, MPFR_RNDN);
  mpfr_set_q(qc.raw(), q.raw(), MPFR_RNDN);
  mpfr_div(small.raw(), qc.raw(), large.raw(), MPFR_RNDN);
  return {MpPair{large, mp_cell_zero()}, MpPair{small, mp_cell_zero()}};
}

// The roots of a square-free factor (highest power first, degree 2 or more)
// whose roots may lie far from 1 in size, or nothing when they cannot. The
// iteration starts near 1 and its tolerance and cleanup are absolute, so
// such roots are found for z = s / 2^k instead, with 2^k near their
// geometric mean: a root 0 is taken out exactly first, a quadratic is solved
// in closed form, the iteration stops on corrections small against each
// root, parts are cleaned relative to their root's size, and the roots are
// scaled back exactly.
PyResultOf<std::optional<std::vector<ComplexMp>>> far_factor_roots(std::vector<Rational> exact) {
  const bool zero_root = exact.back().is_zero();
  if (zero_root) exact.pop_back();
  if (!roots_may_lie_far(exact)) return std::optional<std::vector<ComplexMp>>{};
  const long k = root_scale(exact);
  const size_t n = exact.size() - 1;
  // s = 2^k z: the coefficient of z^(n-i) is c_i 2^(-k i), made monic.
  std::vector<Rational> scaled(exact.size());
  for (size_t i = 0; i <= n; ++i) {
    scaled[i] = exact[i] / exact[0];
    const long shift = -k * static_cast<long>(i);
    if (shift >= 0) {
      mpq_mul_2exp(scaled[i].raw(), scaled[i].raw(), static_cast<mp_bitcnt_t>(shift));
    } else {
      mpq_div_2exp(scaled[i].raw(), scaled[i].raw(), static_cast<mp_bitcnt_t>(-shift));
    }
  }
  const double tol = caller_epsilon();
  std::vector<MpPair> z;
  {
    MpPrecisionGuard guard;
    VQ_TRY(mp_enter_precision("extraprec", make_int(kExtraBits)));
    const mpfr_prec_t bits = static_cast<mpfr_prec_t>(current_mp_prec());
    if (n == 1) {
      MpCell r(bits);
      mpfr_set_q(r.raw(), (-scaled[1]).raw(), MPFR_RNDN);
      z.push_back({r, mp_cell_zero()});
    } else if (n == 2) {
      z = quadratic_roots_of(scaled[1], scaled[2], bits);
    } else {
      ComplexRun run(current_mp_prec());
      FactorCoefficients c;
      MpRun real(current_mp_prec());
      for (const Rational& q : scaled) {
        c.cells.emplace_back(real.bits());
        real.rational(c.cells.back(), q);
      }
      const std::vector<MpPair> monic = VQ_TRY(monic_pairs(run, c, n));
      z = VQ_TRY(sweep_roots(run, monic, n, tol, true));
      for (MpPair& r : z) {
        const double a = ComplexRun::abs(r);
        if (std::fabs(mpf_to_f64(r.im.raw())) < tol * a) {
          r.im = mp_cell_zero();
        } else if (std::fabs(mpf_to_f64(r.re.raw())) < tol * a) {
          r.re = mp_cell_zero();
        }
      }
    }
    for (MpPair& r : z) {
      mpfr_mul_2si(r.re.raw(), r.re.raw(), k, MPFR_RNDN);
      mpfr_mul_2si(r.im.raw(), r.im.raw(), k, MPFR_RNDN);
    }
    if (zero_root) z.push_back({mp_cell_zero(), mp_cell_zero()});
    sort_roots(z);
  }
  return std::optional<std::vector<ComplexMp>>{VQ_TRY(rounded_roots(z))};
}

}  // namespace

MpPrecisionGuard::MpPrecisionGuard() : saved_(current_mp_prec()) {}
MpPrecisionGuard::~MpPrecisionGuard() { mp_restore_precision(saved_); }

PyValue mpf_zero() {
  PyResult z = make_mpf(make_int(0));
  return z.ok() ? std::move(z).value() : make_float(0.0);
}

ComplexMp real_to_complex(PyValue x) { return {std::move(x), mpf_zero()}; }

PyResult rational_to_mpf(const Rational& c) {
  const PyValue num = VQ_TRY(make_mpf(value_from_bigint_ref(c.num())));
  return py_truediv(num, value_from_bigint_ref(c.den()));
}

PyResultOf<std::vector<ComplexMp>> rationals_to_complex(const std::vector<Rational>& coefficients) {
  std::vector<ComplexMp> out;
  out.reserve(coefficients.size());
  for (const Rational& c : coefficients) out.push_back({VQ_TRY(rational_to_mpf(c)), mpf_zero()});
  return out;
}

std::vector<ComplexMp> clone_complex_list(const std::vector<ComplexMp>& list) { return list; }

PyResultOf<ComplexMp> complex_add(const ComplexMp& a, const ComplexMp& b) {
  return ComplexMp{VQ_TRY(py_add(a.re, b.re)), VQ_TRY(py_add(a.im, b.im))};
}

PyResultOf<ComplexMp> complex_sub(const ComplexMp& a, const ComplexMp& b) {
  return ComplexMp{VQ_TRY(py_sub(a.re, b.re)), VQ_TRY(py_sub(a.im, b.im))};
}

PyResultOf<ComplexMp> complex_mul(const ComplexMp& a, const ComplexMp& b) {
  PyValue re = VQ_TRY(py_sub(VQ_TRY(py_mul(a.re, b.re)), VQ_TRY(py_mul(a.im, b.im))));
  PyValue im = VQ_TRY(py_add(VQ_TRY(py_mul(a.re, b.im)), VQ_TRY(py_mul(a.im, b.re))));
  return ComplexMp{std::move(re), std::move(im)};
}

PyResultOf<ComplexMp> complex_polynomial_value(const std::vector<Rational>& ascending, const ComplexMp& z) {
  if (!mp_extended_mode()) {
    ComplexMp acc = real_to_complex(mpf_zero());
    for (auto c = ascending.rbegin(); c != ascending.rend(); ++c) {
      acc = VQ_TRY(complex_mul(acc, z));
      acc = VQ_TRY(complex_add(acc, real_to_complex(VQ_TRY(rational_to_mpf(*c)))));
    }
    return acc;
  }
  // The same steps on working storage: a new value per step costs far more
  // than the step.
  ComplexRun run(current_mp_prec());
  const MpPair at = VQ_TRY(run.pair(z));
  MpPair acc{mp_cell_zero(), mp_cell_zero()};
  MpPair term{MpCell(run.real().bits()), mp_cell_zero()};
  for (auto c = ascending.rbegin(); c != ascending.rend(); ++c) {
    run.mul(acc, acc, at);
    run.real().rational(term.re, *c);
    run.add(acc, acc, term);
  }
  return ComplexRun::value(acc);
}

PyResultOf<std::optional<ComplexMp>> complex_div(const ComplexMp& a, const ComplexMp& b) {
  const PyValue d = VQ_TRY(py_add(VQ_TRY(py_mul(b.re, b.re)), VQ_TRY(py_mul(b.im, b.im))));
  if (VQ_TRY(as_f64(d)) == 0.0 && VQ_TRY(as_f64(b.re)) == 0.0 && VQ_TRY(as_f64(b.im)) == 0.0) {
    return std::optional<ComplexMp>{};
  }
  PyValue re_num = VQ_TRY(py_add(VQ_TRY(py_mul(a.re, b.re)), VQ_TRY(py_mul(a.im, b.im))));
  PyValue im_num = VQ_TRY(py_sub(VQ_TRY(py_mul(a.im, b.re)), VQ_TRY(py_mul(a.re, b.im))));
  return std::optional<ComplexMp>{ComplexMp{VQ_TRY(py_truediv(re_num, d)), VQ_TRY(py_truediv(im_num, d))}};
}

PyResultOf<double> complex_abs(const ComplexMp& a) {
  const double x = VQ_TRY(as_f64(a.re));
  const double y = VQ_TRY(as_f64(a.im));
  return complex_modulus(x, y);
}

PyResultOf<ComplexMp> complex_exp(const ComplexMp& a) {
  auto elementary = [](const char* name, const PyValue& x) -> PyResult {
    std::optional<PyResult> r = mp_elementary(name, x);
    if (!r) return py_unsupported("mp function");
    return std::move(*r);
  };
  const PyValue E = VQ_TRY(elementary("exp", a.re));
  const PyValue C = VQ_TRY(elementary("cos", a.im));
  const PyValue S = VQ_TRY(elementary("sin", a.im));
  return ComplexMp{VQ_TRY(py_mul(E, C)), VQ_TRY(py_mul(E, S))};
}

namespace {

// The denominator as the poles depend on it: its exact coefficients and the
// working precision.
struct PolesKey {
  std::vector<Rational> coefficients;
  uint64_t precision = 0;
  bool extended = false;
  friend bool operator==(const PolesKey&, const PolesKey&) = default;
};

// A figure asks for the inverse transform at many times, and at many
// numerators, over one denominator: while figures run the model its poles
// are found once. The few last denominators are enough.
constexpr size_t kKeptDenominators = 4;

PyResultOf<std::vector<Pole>> poles_of(const Poly& D) {
  const SqfList sqf = poly_sqf_list(D);
  std::vector<Pole> poles;
  for (const auto& [factor, multiplicity] : sqf.factors) {
    const std::vector<Rational> exact = coeffs_reversed(factor.coeffs);
    const FactorCoefficients c = VQ_TRY(factor_coefficients(exact));
    if (exact.size() < 2) continue;
    if (exact.size() == 2) {
      // -c1 / c0.
      PyValue root;
      if (c.values.empty()) {
        MpRun run(current_mp_prec());
        MpCell negated = c.cells[1];
        mpfr_neg(negated.raw(), negated.raw(), MPFR_RNDN);
        MpCell quotient(run.bits());
        if (!run.div(quotient, negated, c.cells[0])) return py_zero_division();
        root = mp_cell_value(quotient);
      } else {
        root = VQ_TRY(py_truediv(VQ_TRY(py_neg(c.values[1])), c.values[0]));
      }
      poles.push_back({real_to_complex(std::move(root)), multiplicity});
      continue;
    }
    std::optional<std::vector<ComplexMp>> far = VQ_TRY(far_factor_roots(exact));
    std::vector<ComplexMp> roots = far ? std::move(*far) : VQ_TRY(factor_roots(c, exact.size() - 1));
    for (ComplexMp& r : roots) poles.push_back({std::move(r), multiplicity});
  }
  return poles;
}

}  // namespace

PyResultOf<std::vector<Pole>> denominator_poles(const Poly& D) {
  // Only the figures' runs share poles: an answer given to the user, and its
  // check, find their own.
  if (!answers_may_be_kept() || D.sym_coeffs) return poles_of(D);
  thread_local KeptResults<PolesKey, std::vector<Pole>, kKeptDenominators> kept;
  PolesKey key{D.coeffs, current_mp_prec(), mp_extended_mode()};
  if (std::optional<std::vector<Pole>> poles = kept.take(key)) return std::move(*poles);
  const uint64_t before = work_steps_taken();
  PyResultOf<std::vector<Pole>> poles = poles_of(D);
  if (poles.ok()) kept.keep(std::move(key), *poles, work_steps_taken() - before);
  return poles;
}

}  // namespace vq
