// Quadrature of a function value: the tanh-sinh rule at a working precision
// of 20 digits over finite intervals (the double-precision adaptive rule
// over infinite ones), and composite 32-point Gauss-Legendre panels in
// double precision.
#include <mpfr.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "handwritten/tharnisk.h"
#include "handwritten/tharnisk/scope.h"
#include "numeric/mpelem.h"
#include "numeric/mpprec.h"
#include "numeric/pymp.h"
#include "numeric/pympf.h"
#include "numeric/pympf/arith.h"
#include "numeric/pympf/context.h"
#include "py/convert.h"

namespace vq {
namespace {

PyError err_not_converged() { return py_value_error("the integral did not converge numerically"); }
PyError err_integral_not_finite() { return py_value_error("the integral is not finite"); }
PyError err_not_real() { return py_value_error("the expression is not real there"); }

// ---- multiple-precision steps, each rounded to `bits` ----

using MpfrBinary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

MpFloat binary(MpfrBinary op, const MpFloat& a, const MpFloat& b, uint64_t bits) {
  MpFloat r(bits);
  op(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
  return mpfloat_round(std::move(r), bits);
}
MpFloat add(const MpFloat& a, const MpFloat& b, uint64_t bits) { return binary(mpfr_add, a, b, bits); }
MpFloat sub(const MpFloat& a, const MpFloat& b, uint64_t bits) { return binary(mpfr_sub, a, b, bits); }
MpFloat mul(const MpFloat& a, const MpFloat& b, uint64_t bits) { return binary(mpfr_mul, a, b, bits); }
MpFloat div(const MpFloat& a, const MpFloat& b, uint64_t bits) { return binary(mpfr_div, a, b, bits); }
// x * 2**k, exact.
MpFloat scale2(const MpFloat& x, long k) {
  MpFloat r = x;
  mpfr_mul_2si(r.raw(), r.raw(), k, MPFR_RNDN);
  return r;
}
MpFloat from_double(double x) {
  MpFloat r(64);
  mpfr_set_d(r.raw(), x, MPFR_RNDN);
  return r;
}
PyValue mpf_value(MpFloat x) { return PyValue::from_box(PyKind::Mpf, new MpfBox(std::move(x))); }

// ---- tanh-sinh nodes ----

// x in (0, 1) and its weight, for the nodes x and -x.
struct Node {
  MpFloat x;
  MpFloat w;
};
using NodeList = std::shared_ptr<const std::vector<Node>>;

// Each list is computed once per degree, precision and thread.
thread_local std::map<std::pair<uint64_t, uint64_t>, NodeList> node_cache;

// The nodes of degree d new to that degree (t at the odd multiples of
// 2**-d, every multiple for d = 1), for precision p.
NodeList tanh_sinh_nodes(uint64_t d, uint64_t p) {
  const auto key = std::make_pair(d, p);
  if (auto it = node_cache.find(key); it != node_cache.end()) return it->second;
  const uint64_t bits = p + 40;
  const PrecisionRestore restore(mp_set_precision(bits));
  const double tol = std::ldexp(1.0, -static_cast<int>(p) - 10);
  const MpFloat t0 = scale2(from_double(1.0), -static_cast<long>(d));
  const MpFloat h = d == 1 ? t0 : scale2(t0, 1);
  const MpFloat pi4 = scale2(mpfloat_round(mp_pi_at(bits), bits), -2);
  const MpFloat one = from_double(1.0);
  const MpFloat expt0 = mp_exp_fixed(t0, bits);
  MpFloat a = mul(pi4, expt0, bits);
  MpFloat b = div(pi4, expt0, bits);
  const MpFloat u = mp_exp_fixed(h, bits);
  const MpFloat ur = div(one, u, bits);
  auto nodes = std::make_shared<std::vector<Node>>();
  const uint64_t last = 20 * (uint64_t{1} << d);
  for (uint64_t k = 0; k <= last; ++k) {
    // x = tanh(pi/2 sinh t), w = pi/2 cosh t / cosh(pi/2 sinh t)**2.
    const MpFloat c = mp_exp_fixed(sub(a, b, bits), bits);
    const MpFloat e = div(one, c, bits);
    const MpFloat co = scale2(add(c, e, bits), -1);
    const MpFloat si = scale2(sub(c, e, bits), -1);
    MpFloat x = div(si, co, bits);
    MpFloat w = div(add(a, b, bits), mul(co, co, bits), bits);
    if (std::fabs(mpf_to_f64(sub(x, one, bits))) <= tol) break;
    nodes->push_back(Node{std::move(x), std::move(w)});
    a = mul(a, u, bits);
    b = mul(b, ur, bits);
  }
  NodeList list = std::move(nodes);
  node_cache.emplace(key, list);
  return list;
}

// ---- tanh-sinh summation ----

// f at the point, which must be a real number.
PyResultOf<MpFloat> quad_call(const PyValue& f, const MpFloat& x) {
  if (!f.is(PyKind::Function)) return py_type_error("object is not callable");
  const PyValue point = mpf_value(x);
  const PyValue y = VQ_TRY(call_value(f, PyArgs(&point, 1)));
  if (y.is(PyKind::Complex)) return err_not_real();
  std::optional<MpFloat> v = value_to_mpfloat(y);
  if (!v) return py_type_error("unsupported operand type(s) for *");
  return std::move(*v);
}

// The error estimate of a degree from the results so far, as mpmath's
// tanh-sinh rule makes it.
double estimate_error(const std::vector<MpFloat>& r, uint64_t p, uint64_t bits) {
  const size_t n = r.size();
  const double d12 = std::fabs(mpf_to_f64(sub(r[n - 1], r[n - 2], bits)));
  if (n == 2) return d12;
  const double d13 = std::fabs(mpf_to_f64(sub(r[n - 1], r[n - 3], bits)));
  if (d12 == 0.0 && d13 == 0.0) return 0.0;
  const double D1 = std::log10(d12);
  const double D2 = std::log10(d13);
  const double D3 = -static_cast<double>(p);
  // A NaN candidate takes no part in the max.
  double top = -INFINITY;
  for (double v : {D1 * D1 / D2, 2.0 * D1, D3}) {
    if (!std::isnan(v)) top = std::max(top, v);
  }
  const double D4 = std::min(0.0, top);
  double k = 0.0;
  if (!std::isnan(D4)) k = std::clamp(std::trunc(D4), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
  return std::pow(10.0, k);
}

struct Summation {
  MpFloat integral;
  double error = 0.0;
};

// The tanh-sinh integral of f over consecutive break points with degrees
// 1..max_degree, at the working precision plus 20 bits.
PyResultOf<Summation> tanh_sinh_summation(const PyValue& f, const std::vector<MpFloat>& points,
                                          uint64_t max_degree) {
  const uint64_t p = current_mp_prec();
  const double epsilon = std::ldexp(1.0, 1 - static_cast<int>(p)) / 8.0;
  const uint64_t bits = p + 20;
  const PrecisionRestore restore(mp_set_precision(bits));
  const MpFloat half_pi = mpfloat_round(scale2(mp_pi_at(p + 40), -1), p + 40);
  MpFloat total(bits);
  mpfr_set_zero(total.raw(), 1);
  double total_error = 0.0;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const MpFloat& a = points[i];
    const MpFloat& b = points[i + 1];
    const MpFloat width = sub(b, a, bits);
    if (mpf_to_f64(width) == 0.0) continue;
    const MpFloat C = scale2(width, -1);
    const MpFloat D = scale2(add(b, a, bits), -1);
    std::vector<MpFloat> results;
    double err = 0.0;
    for (uint64_t d = 1; d <= max_degree; ++d) {
      const NodeList nodes = tanh_sinh_nodes(d, p);
      // Products of two numbers of these widths are exact, so the sum below
      // is rounded once.
      std::vector<MpFloat> terms;
      terms.reserve(2 * nodes->size() + 1);
      auto add_term = [&](const MpFloat& weight, const MpFloat& value) {
        MpFloat product(weight.precision() + value.precision());
        mpfr_mul(product.raw(), weight.raw(), value.raw(), MPFR_RNDN);
        terms.push_back(std::move(product));
      };
      if (d == 1) add_term(mul(C, half_pi, bits), VQ_TRY(quad_call(f, D)));
      for (const Node& node : *nodes) {
        const MpFloat cw = mul(C, node.w, bits);
        const MpFloat cx = mul(C, node.x, bits);
        add_term(cw, VQ_TRY(quad_call(f, add(D, cx, bits))));
        add_term(cw, VQ_TRY(quad_call(f, sub(D, cx, bits))));
      }
      std::vector<mpfr_ptr> pointers;
      pointers.reserve(terms.size());
      for (MpFloat& t : terms) pointers.push_back(t.raw());
      MpFloat sum(bits);
      mpfr_sum(sum.raw(), pointers.data(), pointers.size(), MPFR_RNDN);
      MpFloat S = mpfloat_round(std::move(sum), bits);
      // The nodes of earlier degrees are every second node of this one.
      if (!results.empty()) S = add(S, scale2(results.back(), static_cast<long>(d) - 1), bits);
      results.push_back(scale2(S, -static_cast<long>(d)));
      if (d >= 2) {
        err = estimate_error(results, p, bits);
        if (err <= epsilon) break;
      }
    }
    total = add(total, results.back(), bits);
    total_error += err;
  }
  return Summation{std::move(total), total_error};
}

// The integral over the break points by the double-precision adaptive rule.
PyResult quad_in_doubles(const PyValue& f, const std::vector<double>& points) {
  double integral = 0.0;
  double error = 0.0;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const QuadEstimate q = VQ_TRY(quad_interval(f, points[i], points[i + 1]));
    // The adaptive rule's imaginary part turns NaN when the integral
    // diverges; only a true imaginary part means complex values.
    if (q.value.im != 0.0 && !std::isnan(q.value.im)) return err_not_real();
    integral += q.value.re;
    error += q.error;
  }
  if (!(error <= std::max(std::fabs(integral), 1.0) * 1e-12)) return err_not_converged();
  if (!std::isfinite(integral)) return err_integral_not_finite();
  return make_float(integral);
}

}  // namespace

PyResult quad_of_function(const PyValue& f, double a, double b, std::span<const double> interior) {
  std::vector<double> points{a};
  points.insert(points.end(), interior.begin(), interior.end());
  points.push_back(b);
  if (!std::all_of(points.begin(), points.end(), [](double x) { return std::isfinite(x); })) {
    return quad_in_doubles(f, points);
  }
  const PrecisionRestore restore(VQ_TRY(mp_enter_precision("workdps", make_int(20))));
  const uint64_t P = current_mp_prec();
  std::vector<MpFloat> breaks;
  for (double x : points) breaks.push_back(mpfloat_round(from_double(x), P));
  const uint64_t degree =
      static_cast<uint64_t>(std::trunc(4.0 + std::max(0.0, std::log2(static_cast<double>(P) / 30.0)))) + 2;
  Summation s = VQ_TRY(tanh_sinh_summation(f, breaks, degree));
  double integral = mpf_to_f64(s.integral);
  if (s.error > std::max(std::fabs(integral), 1.0) * 1e-15) {
    // A second pass, deeper, and on 16 parts when no break points were
    // given, so that a feature inside the interval sits near a part's end.
    if (interior.empty()) {
      std::vector<MpFloat> parts;
      const MpFloat width = sub(breaks.back(), breaks.front(), P);
      for (int k = 0; k < 16; ++k) {
        parts.push_back(add(breaks.front(), div(mul(from_double(k), width, P), from_double(16), P), P));
      }
      parts.push_back(breaks.back());
      breaks = std::move(parts);
    }
    s = VQ_TRY(tanh_sinh_summation(f, breaks, 10));
    integral = mpf_to_f64(s.integral);
  }
  if (s.error > std::max(std::fabs(integral), 1.0) * 1e-12) return err_not_converged();
  if (!std::isfinite(integral)) return err_integral_not_finite();
  return make_float(integral);
}

// ---- Gauss-Legendre ----

namespace {

struct GaussRule {
  double x[32];
  double w[32];
};

// The roots of P_32 by Newton's method from Chebyshev-like guesses, and their weights.
GaussRule gauss_legendre_rule() {
  GaussRule rule{};
  for (int i = 0; i < 32; ++i) {
    double x = std::cos((i + 0.75) * std::numbers::pi / 32.5);
    double d = 0.0;
    for (int step = 0; step < 100; ++step) {
      double p0 = 1.0;
      double p1 = x;
      for (int k = 2; k <= 32; ++k) {
        const double pk = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = pk;
      }
      d = 32.0 * (x * p1 - p0) / (x * x - 1.0);
      const double delta = p1 / d;
      x = x - delta;
      if (std::fabs(delta) < 1e-16) break;
    }
    rule.x[i] = x;
    rule.w[i] = 2.0 / ((1.0 - x * x) * d * d);
  }
  return rule;
}

struct PanelResult {
  double value = 0.0;
  double magnitude = 0.0;  // the sum of |term|: the scale of the rounding noise
};

PyResultOf<PanelResult> gauss_legendre_panels(const GaussRule& rule, const PyValue& f, double a, double b,
                                              uint64_t panels) {
  const double h = (b - a) / static_cast<double>(panels);
  double s = 0.0;
  double c = 0.0;
  double magnitude = 0.0;
  for (uint64_t j = 0; j < panels; ++j) {
    const double l = static_cast<double>(j) * h + a;
    const double r = static_cast<double>(j + 1) * h + a;
    const double half = (r - l) * 0.5;
    const double mid = (l + r) * 0.5;
    for (int i = 0; i < 32; ++i) {
      const PyValue x = make_float(rule.x[i] * half + mid);
      const double y = VQ_TRY(as_f64(VQ_TRY(call_value(f, PyArgs(&x, 1)))));
      const double u = rule.w[i] * half * y;
      const double t = s + u;
      // Once the sum is infinite the correction would only turn it into NaN.
      if (std::isfinite(t)) c += std::fabs(s) >= std::fabs(u) ? (s - t) + u : (u - t) + s;
      s = t;
      magnitude += std::fabs(u);
    }
  }
  return PanelResult{std::isfinite(s) ? s + c : s, magnitude};
}

}  // namespace

PyResultOf<double> gauss_legendre_32(const PyValue& f, double a, double b, uint64_t panels) {
  if (panels == 0) panels = 1;
  const GaussRule rule = gauss_legendre_rule();
  PanelResult previous = VQ_TRY(gauss_legendre_panels(rule, f, a, b, panels));
  for (int j = 2; j <= 7; ++j) {
    const PanelResult next = VQ_TRY(gauss_legendre_panels(rule, f, a, b, panels << (j - 1)));
    const double change = std::fabs(next.value - previous.value);
    double scale = -INFINITY;
    for (double t : {previous.magnitude, next.magnitude}) {
      if (!std::isnan(t)) scale = std::max(scale, t);
    }
    if (change <= std::max(std::fabs(next.value), 1.0) * 1e-15 || change <= scale * 0x1p-49) return next.value;
    previous = next;
  }
  return previous.value;
}

}  // namespace vq
