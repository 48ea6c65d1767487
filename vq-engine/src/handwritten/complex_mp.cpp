// Complex arithmetic on runtime values and the poles of an exact denominator.
#include "handwritten/complex_mp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "base/num.h"
#include "numeric/mpelem.h"
#include "numeric/mpprec.h"
#include "numeric/pympf/arith.h"
#include "numeric/pympf/context.h"
#include "numeric/pympf/values.h"
#include "py/arith.h"
#include "py/convert.h"

namespace vq {

namespace {

constexpr int kMaxSweeps = 500;
constexpr int kExtraBits = 300;

// sqrt(x^2 + y^2) of two doubles without overflow, infinity winning over NaN.
double modulus(double x, double y) {
  if ((std::isinf(x) && std::isnan(y)) || (std::isnan(x) && std::isinf(y))) {
    return std::numeric_limits<double>::infinity();
  }
  double parts[2] = {std::fabs(x), std::fabs(y)};
  const bool any_nan = std::isnan(parts[0]) || std::isnan(parts[1]);
  double max = 0.0;
  for (double p : parts) {
    if (!std::isnan(p) && p > max) max = p;
  }
  return scaled_hypot(std::span<double>(parts, 2), max, any_nan);
}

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

// A part that does not convert sorts as 0.
double part_f64_or_zero(const PyValue& v) {
  PyResultOf<double> d = as_f64(v);
  return d.ok() ? d.value() : 0.0;
}

// The roots of one square-free factor of degree n >= 2 (its mpf coefficients,
// highest power first), cleaned and sorted, at the caller's precision.
PyResultOf<std::vector<ComplexMp>> factor_roots(const std::vector<PyValue>& c) {
  const size_t n = c.size() - 1;
  // The machine epsilon of the caller's precision decides convergence and
  // the cleanup, although the sweeps run 300 bits finer.
  const double tol = std::ldexp(1.0, 1 - static_cast<int>(current_mp_prec()));
  std::vector<ComplexMp> roots;
  {
    MpPrecisionGuard guard;
    VQ_TRY(mp_enter_precision("extraprec", make_int(kExtraBits)));
    const PyValue zero = mpf_zero();
    const PyValue& lead = c[0];
    std::vector<ComplexMp> monic;
    monic.reserve(n + 1);
    for (size_t i = 0; i <= n; ++i) monic.push_back({VQ_TRY(py_truediv(c[i], lead)), zero});

    std::vector<ComplexMp> z;
    z.reserve(n);
    for (size_t k = 0; k < n; ++k) {
      const DoubleComplex s = start_point(k);
      z.push_back({VQ_TRY(make_mpf(make_float(s.re))), VQ_TRY(make_mpf(make_float(s.im)))});
    }
    std::vector<double> err(n, 1.0);

    bool converged = false;
    for (int sweep = 0; sweep <= kMaxSweeps; ++sweep) {
      if (largest_error(err) < tol) {
        converged = true;
        break;
      }
      if (sweep == kMaxSweeps) break;
      for (size_t i = 0; i < n; ++i) {
        const ComplexMp p = z[i];
        ComplexMp x = monic[0];
        for (size_t k = 1; k <= n; ++k) x = VQ_TRY(complex_add(VQ_TRY(complex_mul(x, p)), monic[k]));
        for (size_t j = 0; j < n; ++j) {
          if (j == i) continue;
          std::optional<ComplexMp> q = VQ_TRY(complex_div(x, VQ_TRY(complex_sub(p, z[j]))));
          if (q) x = std::move(*q);
        }
        z[i] = VQ_TRY(complex_sub(p, x));
        err[i] = VQ_TRY(complex_abs(x));
      }
    }
    if (!converged) return py_other_error("NoConvergence");

    for (ComplexMp& r : z) {
      const double a = VQ_TRY(complex_abs(r));
      if (a < tol) {
        r = {zero, zero};
      } else if (std::fabs(VQ_TRY(as_f64(r.im))) < tol) {
        r.im = zero;
      } else if (std::fabs(VQ_TRY(as_f64(r.re))) < tol) {
        r.re = zero;
      }
    }

    struct Keyed {
      double abs_im, re;
      ComplexMp root;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(n);
    for (ComplexMp& r : z) {
      const double im = part_f64_or_zero(r.im);
      const double re = part_f64_or_zero(r.re);
      keyed.push_back({std::fabs(im), re, std::move(r)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
      if (a.abs_im != b.abs_im) return a.abs_im < b.abs_im;
      return a.re < b.re;
    });
    roots.reserve(n);
    for (Keyed& k : keyed) roots.push_back(std::move(k.root));
  }
  // Back at the caller's precision: round the roots to it.
  const PyValue zero = mpf_zero();
  for (ComplexMp& r : roots) {
    r.re = VQ_TRY(py_add(r.re, zero));
    r.im = VQ_TRY(py_add(r.im, zero));
  }
  return roots;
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
  return modulus(x, y);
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

PyResultOf<std::vector<Pole>> denominator_poles(const Poly& D) {
  const SqfList sqf = poly_sqf_list(D);
  std::vector<Pole> poles;
  for (const auto& [factor, multiplicity] : sqf.factors) {
    const std::vector<Rational> exact = coeffs_reversed(factor.coeffs);
    std::vector<PyValue> c;
    c.reserve(exact.size());
    for (const Rational& q : exact) c.push_back(VQ_TRY(rational_to_mpf(q)));
    if (c.size() < 2) continue;
    if (c.size() == 2) {
      PyValue root = VQ_TRY(py_truediv(VQ_TRY(py_neg(c[1])), c[0]));
      poles.push_back({real_to_complex(std::move(root)), multiplicity});
      continue;
    }
    std::vector<ComplexMp> roots = VQ_TRY(factor_roots(c));
    for (ComplexMp& r : roots) poles.push_back({std::move(r), multiplicity});
  }
  return poles;
}

}  // namespace vq
