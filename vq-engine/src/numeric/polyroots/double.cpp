// The double-precision polynomial solver. Its tolerances are its own: it
// stops on a correction below 1e-15 times the coefficients' scale, runs out of
// sweeps without complaint, and polishes each root with Newton steps, so only
// a root that ends infinite or NaN is an error.
//
// A tolerance relative to the coefficients' scale swallows the corrections
// once a normalised coefficient nears 1e15: no sweep would run and the
// starting points would come back as roots. Such a polynomial is solved in the
// variable y = x / s, s a power of two near the roots' magnitude bound, where
// its coefficients are at most 1; the roots are scaled back exactly.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "numeric/polyroots.h"
#include "py/arith.h"
#include "py/convert.h"

namespace vq {
namespace {

constexpr int64_t kMinSteps = 50;
constexpr uint64_t kSweepFactor = 4;
constexpr double kStopTolerance = 1e-15;
constexpr ComplexPair kStartBase{0.4, 0.9};
constexpr int kNewtonSteps = 3;
constexpr double kZeroThreshold = 1e-14;
constexpr double kPartThreshold = 1e-10;
constexpr double kErrorFloor = 0x1p-52;
// Below this scale the tolerance stays small beside roots of unit size and
// the polynomial is solved as given.
constexpr double kRescaleFrom = 0x1p30;

ComplexPair mul(ComplexPair a, ComplexPair b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
ComplexPair add(ComplexPair a, ComplexPair b) { return {a.re + b.re, a.im + b.im}; }
ComplexPair sub(ComplexPair a, ComplexPair b) { return {a.re - b.re, a.im - b.im}; }
bool is_zero(ComplexPair a) { return a.re == 0.0 && a.im == 0.0; }
bool is_finite(ComplexPair a) { return std::isfinite(a.re) && std::isfinite(a.im); }
double modulus(ComplexPair a) { return std::hypot(a.re, a.im); }

// Smith's scaled division; every caller has already skipped a zero divisor.
ComplexPair div(ComplexPair a, ComplexPair b) { return complex_div(a, b).value(); }

ComplexPair horner(std::span<const ComplexPair> c, ComplexPair z) {
  ComplexPair x{0.0, 0.0};
  for (const ComplexPair& ck : c) x = add(mul(x, z), ck);
  return x;
}

ComplexPair horner_derivative(std::span<const ComplexPair> c, ComplexPair z) {
  const size_t n = c.size() - 1;
  ComplexPair d{0.0, 0.0};
  for (size_t k = 0; k < n; ++k) {
    const double power = static_cast<double>(n - k);
    d = add(mul(d, z), ComplexPair{power * c[k].re, power * c[k].im});
  }
  return d;
}

// The largest of `floor` and the values, NaN values skipped.
double max_skipping_nan(std::span<const double> xs, double floor) {
  double m = floor;
  for (double x : xs) {
    if (x > m) m = x;
  }
  return m;
}

// IEEE total order: -0.0 before +0.0, for the sort key.
bool total_less(double a, double b) {
  int64_t ia = std::bit_cast<int64_t>(a);
  int64_t ib = std::bit_cast<int64_t>(b);
  ia ^= static_cast<int64_t>(static_cast<uint64_t>(ia >> 63) >> 1);
  ib ^= static_cast<int64_t>(static_cast<uint64_t>(ib >> 63) >> 1);
  return ia < ib;
}

void polish(std::span<const ComplexPair> c, ComplexPair& z) {
  for (int step = 0; step < kNewtonSteps; ++step) {
    const ComplexPair d = horner_derivative(c, z);
    const ComplexPair v = horner(c, z);
    if (is_zero(d)) continue;
    const ComplexPair q = div(v, d);
    if (!is_finite(q)) return;
    z = sub(z, q);
  }
}

void clean(ComplexPair& z) {
  const double m = modulus(z);
  if (m < kZeroThreshold) {
    z = {0.0, 0.0};
    return;
  }
  const double t = kPartThreshold * std::max(m, 1.0);
  if (std::fabs(z.im) < t) {
    z.im = 0.0;
  } else if (std::fabs(z.re) < t) {
    z.re = 0.0;
  }
}

// The power of two s = 2**e at or above max |c_k|**(1/k) over k >= 1 (a bound
// of the roots' moduli up to a factor of two), or 0 when some coefficient is
// not finite.
int root_scale_exponent(std::span<const ComplexPair> c) {
  double bound = 0.0;
  for (size_t k = 1; k < c.size(); ++k) {
    const double m = modulus(c[k]);
    if (!std::isfinite(m)) return 0;
    if (m == 0.0) continue;
    bound = std::max(bound, std::pow(m, 1.0 / static_cast<double>(k)));
  }
  if (!(bound > 1.0)) return 0;
  int e = 0;
  std::frexp(bound, &e);
  return e;
}

// c_k / s**k for s = 2**e, by exact halvings (a coefficient far below the
// others may lose bits to underflow, which cannot move a root).
void scale_variable(std::vector<ComplexPair>& c, int e) {
  for (size_t k = 1; k < c.size(); ++k) {
    const int shift = -e * static_cast<int>(k);
    c[k] = {std::ldexp(c[k].re, shift), std::ldexp(c[k].im, shift)};
  }
}

uint64_t sweep_limit(int64_t maxsteps) {
  const uint64_t steps = static_cast<uint64_t>(std::max(maxsteps, kMinSteps));
  if (steps > UINT64_MAX / kSweepFactor) return UINT64_MAX;
  return steps * kSweepFactor;
}

}  // namespace

PyResult mp_polyroots(std::span<const PyValue> coefficients, int64_t maxsteps, bool error) {
  std::vector<ComplexPair> c;
  c.reserve(coefficients.size());
  for (const PyValue& v : coefficients) {
    if (v.is(PyKind::Complex)) {
      c.push_back({v.re(), v.im()});
    } else {
      c.push_back({VQ_TRY(as_f64(v)), 0.0});
    }
  }

  if (c.empty()) return make_list({});
  if (is_zero(c[0])) {
    if (c.size() == 1) return make_list({});
    return py_value_error("Input to polyroots must not be the zero polynomial");
  }
  if (c.size() == 1) return make_list({});

  const ComplexPair lead = c[0];
  for (ComplexPair& ck : c) ck = div(ck, lead);
  double scale = 1.0;
  for (const ComplexPair& ck : c) {
    const double m = modulus(ck);
    if (m > scale) scale = m;
  }
  int root_exponent = 0;
  if (scale > kRescaleFrom) {
    root_exponent = root_scale_exponent(c);
    if (root_exponent != 0) {
      scale_variable(c, root_exponent);
      scale = 1.0;
      for (const ComplexPair& ck : c) scale = std::max(scale, modulus(ck));
    }
  }
  const double tol = kStopTolerance * scale;

  const size_t n = c.size() - 1;
  std::vector<ComplexPair> z(n);
  std::vector<double> err(n, 1.0);
  ComplexPair start{1.0, 0.0};
  for (size_t k = 0; k < n; ++k) {
    z[k] = start;
    start = mul(start, kStartBase);
  }

  // In the scaled variable the roots spread over many decades below 1, and a
  // root of 1e-32 takes corrections of 1e-47: each correction is measured
  // against its own root there, and running out of sweeps is a failure.
  auto converged = [&] {
    if (root_exponent == 0) return tol > max_skipping_nan(err, 0.0);
    for (size_t i = 0; i < err.size(); ++i)
      if (err[i] > kStopTolerance * modulus(z[i])) return false;
    return true;
  };
  const uint64_t sweeps = sweep_limit(maxsteps);
  bool stopped = false;
  for (uint64_t sweep = 0; sweep < sweeps; ++sweep) {
    if (converged()) {
      stopped = true;
      break;
    }
    for (size_t i = 0; i < n; ++i) {
      ComplexPair x = horner(c, z[i]);
      for (size_t j = 0; j < n; ++j) {
        if (j == i) continue;
        const ComplexPair d = sub(z[i], z[j]);
        if (!is_zero(d)) x = div(x, d);
      }
      z[i] = sub(z[i], x);
      err[i] = modulus(x);
    }
  }

  if (root_exponent != 0 && !stopped && !converged()) return py_unsupported("polyroots did not converge");
  for (ComplexPair& root : z) polish(c, root);
  if (root_exponent != 0) {
    for (ComplexPair& root : z) root = {std::ldexp(root.re, root_exponent), std::ldexp(root.im, root_exponent)};
    for (double& e : err) e = std::ldexp(e, root_exponent);
  }
  // An infinite normalised coefficient makes the tolerance infinite: the
  // iteration stops before its first sweep and the starting points would come
  // back as roots.
  if (!std::isfinite(tol)) return py_unsupported("polyroots did not converge");
  for (const ComplexPair& root : z) {
    if (!is_finite(root)) return py_unsupported("polyroots did not converge");
  }
  for (ComplexPair& root : z) clean(root);
  std::stable_sort(z.begin(), z.end(), [](const ComplexPair& a, const ComplexPair& b) {
    const double ia = std::fabs(a.im);
    const double ib = std::fabs(b.im);
    if (total_less(ia, ib)) return true;
    if (total_less(ib, ia)) return false;
    return total_less(a.re, b.re);
  });

  std::vector<PyValue> roots;
  roots.reserve(n);
  for (const ComplexPair& root : z) {
    roots.push_back(root.im == 0.0 ? make_float(root.re) : make_complex(root.re, root.im));
  }
  PyValue list = make_list(std::move(roots));
  if (!error) return list;
  return make_tuple({std::move(list), make_float(max_skipping_nan(err, kErrorFloor))});
}

}  // namespace vq
