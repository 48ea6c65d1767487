// quad and fsum of the mpmath work-alike. Integration runs in double
// precision on complex values whatever the working precision, which only sets
// the tolerance and the depth of the tanh-sinh rule: finite intervals go to
// tanh-sinh (endpoint singularities cost it nothing), infinite ends and any
// other method to adaptive Gauss-Kronrod 7/15. fsum adds in multiple precision.
#include <mpfr.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/compensated_sum.h"
#include "base/saturate.h"
#include "numeric/mpprec.h"
#include "py/convert.h"
#include "numeric/pymp.h"
#include "numeric/pympf.h"

namespace vq {
namespace {

constexpr double kHalfPi = 1.5707963267948966;

// ---- integrands --------------------------------------------------------------

// f(x) as a complex: a complex result as it is, anything else through as_f64.
PyResultOf<ComplexPair> eval_integrand(const PyValue& f, double x) {
  if (!f.is(PyKind::Function)) return py_type_error("object is not callable");
  const PyValue arg = make_float(x);
  const PyValue y = VQ_TRY(call_value(f, PyArgs(&arg, 1)));
  if (y.is(PyKind::Complex)) return ComplexPair{y.re(), y.im()};
  return ComplexPair{VQ_TRY(as_f64(y)), 0.0};
}

// For the tanh-sinh nodes: a node that rounds onto an end (or beyond it) is
// where an integrable singularity sits, so its failure or infinite value
// counts as 0. Inside the interval, whichever way round it was given, every
// failure and value counts as it is.
PyResultOf<ComplexPair> eval_integrand_tolerant(double a, double b, const PyValue& f, double x) {
  if (std::min(a, b) < x && x < std::max(a, b)) return eval_integrand(f, x);
  PyResultOf<ComplexPair> y = eval_integrand(f, x);
  if (!y.ok() || !std::isfinite(y->re) || !std::isfinite(y->im)) return ComplexPair{0.0, 0.0};
  return y;
}

// The integrand of the adaptive rule: f itself, or f over [end, +inf) or
// (-inf, end] mapped from t in (0, 1].
enum class EndMap { None, UpperInfinite, LowerInfinite };
struct Integrand {
  const PyValue& f;
  EndMap map = EndMap::None;
  double end = 0.0;
};

// f(a + (1 - t)/t) / t**2 and f(b - (1 - t)/t) / t**2.
PyResultOf<ComplexPair> eval_mapped(const Integrand& g, double t) {
  if (g.map == EndMap::None) return eval_integrand(g.f, t);
  const double s = (1.0 - t) / t;
  const ComplexPair y = VQ_TRY(eval_integrand(g.f, g.map == EndMap::UpperInfinite ? g.end + s : g.end - s));
  const double t2 = t * t;
  return ComplexPair{y.re / t2, y.im / t2};
}

// ---- Gauss-Kronrod 7/15 --------------------------------------------------------

// Outermost to innermost, the centre last (QUADPACK's values).
constexpr double kKronrodNodes[8] = {0.9914553711208126, 0.9491079123427585, 0.8648644233597691,
                                     0.7415311855993945, 0.5860872354676911, 0.4058451513773972,
                                     0.20778495500789848, 0.0};
constexpr double kKronrodWeights[8] = {0.022935322010529224, 0.06309209262997856, 0.10479001032225019,
                                       0.14065325971552592,  0.1690047266392679,  0.19035057806478542,
                                       0.20443294007529889,  0.20948214108472782};
// The Gauss rule sits on every second Kronrod node: weights for nodes 1, 3, 5
// and the centre.
constexpr double kGaussWeights[4] = {0.1294849661688697, 0.27970539148927664, 0.3818300505051189,
                                     0.4179591836734694};

struct Piece {
  double low;
  double high;
  ComplexPair value;
  double error;
};

PyResultOf<Piece> gauss_kronrod_15(const Integrand& g, double low, double high) {
  const double c = (low + high) / 2;
  const double e = (high - low) / 2;
  const ComplexPair fc = VQ_TRY(eval_mapped(g, c));
  ComplexPair k{kKronrodWeights[7] * fc.re, kKronrodWeights[7] * fc.im};
  ComplexPair gs{kGaussWeights[3] * fc.re, kGaussWeights[3] * fc.im};
  for (int i = 0; i < 7; ++i) {
    const double dx = e * kKronrodNodes[i];
    const ComplexPair f1 = VQ_TRY(eval_mapped(g, c - dx));
    const ComplexPair f2 = VQ_TRY(eval_mapped(g, c + dx));
    const double re = f1.re + f2.re;
    const double im = f1.im + f2.im;
    k.re += kKronrodWeights[i] * re;
    k.im += kKronrodWeights[i] * im;
    if (i % 2 == 1) {
      gs.re += kGaussWeights[i / 2] * re;
      gs.im += kGaussWeights[i / 2] * im;
    }
  }
  const double error = std::fabs(e * (k.re - gs.re)) + std::fabs(e * (k.im - gs.im));
  return Piece{low, high, ComplexPair{e * k.re, e * k.im}, error};
}

// Halving stops here: each subdivision costs 30 evaluations, so an integrand
// that never settles costs at most about 120000 calls.
constexpr int kMaxSubdivisions = 4000;

// Whether error a ranks at least as high as b; NaN ranks highest.
bool ranks_at_least(double a, double b) {
  if (std::isnan(a)) return true;
  if (std::isnan(b)) return false;
  return a >= b;
}

QuadEstimate totals(const std::vector<Piece>& pieces) {
  QuadEstimate t;
  for (const Piece& p : pieces) {
    t.value.re += p.value.re;
    t.value.im += p.value.im;
    t.error += p.error;
  }
  return t;
}

PyResultOf<QuadEstimate> adaptive_integrate(const Integrand& g, double low, double high) {
  std::vector<Piece> pieces;
  pieces.push_back(VQ_TRY(gauss_kronrod_15(g, low, high)));
  int subdivisions = 0;
  for (;;) {
    const QuadEstimate t = totals(pieces);
    double tol = 1e-14 * std::hypot(t.value.re, t.value.im);
    if (std::isnan(tol) || tol < 1e-300) tol = 1e-300;
    if (t.error <= tol) return t;

    size_t worst = 0;
    for (size_t i = 1; i < pieces.size(); ++i) {
      if (ranks_at_least(pieces[i].error, pieces[worst].error)) worst = i;
    }
    const Piece split = pieces[worst];
    pieces[worst] = pieces.back();
    pieces.pop_back();

    const double m = (split.low + split.high) / 2;
    if (!(split.low < m && m < split.high)) {
      // Too narrow to split in double precision: this is as good as it gets.
      pieces.push_back(VQ_TRY(gauss_kronrod_15(g, split.low, split.high)));
      return totals(pieces);
    }
    pieces.push_back(VQ_TRY(gauss_kronrod_15(g, split.low, m)));
    pieces.push_back(VQ_TRY(gauss_kronrod_15(g, m, split.high)));
    if (++subdivisions >= kMaxSubdivisions) return totals(pieces);
  }
}

// ---- tanh-sinh -------------------------------------------------------------

double modulus(const ComplexPair& z) { return std::hypot(z.re, z.im); }
ComplexPair difference(const ComplexPair& a, const ComplexPair& b) { return ComplexPair{a.re - b.re, a.im - b.im}; }

// How far the newest level is from the truth, judged by how fast the levels
// approach each other (each level should double the correct digits).
double level_error(const std::vector<ComplexPair>& r, double a_k, double eps, double p) {
  const size_t k = r.size();
  const ComplexPair& last = r[k - 1];
  double mag = modulus(last);
  if (a_k > mag) mag = a_k;  // false for a NaN a_k
  if (mag < DBL_MIN) mag = DBL_MIN;
  if (k == 2) return modulus(difference(last, r[0]));

  const ComplexPair& prev = r[k - 2];
  const ComplexPair& prev2 = r[k - 3];
  if (last.re == prev.re && last.im == prev.im && last.re == prev2.re && last.im == prev2.im) return 0.0;
  const double e1 = modulus(difference(last, prev));
  const double e2 = modulus(difference(last, prev2));
  const double d1 = std::log10(e1);
  const double d2 = std::log10(e2);
  double best = -p;
  for (const double candidate : {d1 * d1 / d2, 2 * d1}) {
    if (!std::isnan(candidate) && candidate > best) best = candidate;
  }
  const double d4 = std::min(0.0, best);
  double exponent = std::trunc(d4);
  if (std::isnan(exponent)) exponent = 0.0;
  exponent = std::clamp(exponent, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
  double err = std::pow(10.0, exponent);
  // Levels that agree to double precision are the best this rule can do,
  // however far below double precision eps lies.
  if (e1 <= 1e-14 * mag && e2 <= 1e-13 * mag) err = std::min(err, eps);
  return err;
}

// 20 * 2**k, saturated.
uint64_t level_node_limit(uint64_t k) {
  if (k >= 59) return UINT64_MAX;
  return uint64_t{20} << k;
}

PyResultOf<QuadEstimate> tanh_sinh(const PyValue& f, double a, double b, uint64_t bits, uint64_t maxdegree) {
  const int scale = static_cast<int>(std::min<uint64_t>(bits, INT_MAX - 16));
  const double eps = std::ldexp(1.0, -(scale + 2));
  const double cutoff = std::ldexp(1.0, -(scale + 10));
  const double p = static_cast<double>(bits);
  const double c = (a + b) / 2;
  const double half = (b - a) / 2;

  std::vector<ComplexPair> levels;
  ComplexPair estimate{0.0, 0.0};
  double a_prev = 0.0;
  double err = 0.0;
  for (uint64_t k = 1; k <= maxdegree; ++k) {
    // Past 2**-1100 h is 0 and no further level can add anything new.
    const double h = std::ldexp(1.0, -static_cast<int>(std::min<uint64_t>(k, 1100)));
    CompensatedSum s_re;
    CompensatedSum s_im;
    double abs_sum = 0.0;
    if (k == 1) {
      const ComplexPair y = VQ_TRY(eval_integrand(f, c));
      const double w0 = half * kHalfPi;
      s_re.add(w0 * y.re);
      s_im.add(w0 * y.im);
      abs_sum += std::fabs(w0) * modulus(y);
    }
    const double step = k == 1 ? h : 2 * h;
    const uint64_t nodes = level_node_limit(k);
    for (uint64_t j = 0; j <= nodes; ++j) {
      const double t = h + static_cast<double>(j) * step;
      const double u = kHalfPi * std::sinh(t);
      const double g = 2 / (std::exp(2 * u) + 1);
      if (g <= cutoff) break;
      const double cu = std::cosh(u);
      const double w = half * kHalfPi * std::cosh(t) / (cu * cu);
      const ComplexPair y1 = VQ_TRY(eval_integrand_tolerant(a, b, f, b - half * g));
      const ComplexPair y2 = VQ_TRY(eval_integrand_tolerant(a, b, f, a + half * g));
      s_re.add(w * (y1.re + y2.re));
      s_im.add(w * (y1.im + y2.im));
      abs_sum += std::fabs(w) * (modulus(y1) + modulus(y2));
    }
    double re = s_re.total();
    double im = s_im.total();
    double abs_k = abs_sum;
    if (k > 1) {
      re += estimate.re / (2 * h);
      im += estimate.im / (2 * h);
      abs_k += a_prev / (2 * h);
    }
    estimate = ComplexPair{h * re, h * im};
    a_prev = h * abs_k;
    levels.push_back(estimate);
    if (k >= 2) {
      err = level_error(levels, a_prev, eps, p);
      if (err <= eps) break;
    }
  }
  return QuadEstimate{estimate, err, std::fabs(a_prev)};
}

// trunc(4 + max(0, log2(p / 30))) + 2: 6 levels at 53 bits, 7 at 64 and 100.
uint64_t default_maxdegree(uint64_t bits) {
  const double levels = std::trunc(4 + std::max(0.0, std::log2(static_cast<double>(bits) / 30)));
  return static_cast<uint64_t>(levels) + 2;
}

}  // namespace

PyResultOf<QuadEstimate> quad_interval(const PyValue& f, double a, double b) {
  if (a == b) return QuadEstimate{};
  if (a > b) {
    QuadEstimate r = VQ_TRY(quad_interval(f, b, a));
    r.value = ComplexPair{-r.value.re, -r.value.im};
    return r;
  }
  const bool low_infinite = std::isinf(a);
  const bool high_infinite = std::isinf(b);
  if (!low_infinite && !high_infinite) return adaptive_integrate(Integrand{f}, a, b);
  if (!low_infinite) return adaptive_integrate(Integrand{f, EndMap::UpperInfinite, a}, 0.0, 1.0);
  if (!high_infinite) return adaptive_integrate(Integrand{f, EndMap::LowerInfinite, b}, 0.0, 1.0);
  const QuadEstimate lower = VQ_TRY(adaptive_integrate(Integrand{f, EndMap::LowerInfinite, 0.0}, 0.0, 1.0));
  const QuadEstimate upper = VQ_TRY(adaptive_integrate(Integrand{f, EndMap::UpperInfinite, 0.0}, 0.0, 1.0));
  return QuadEstimate{ComplexPair{lower.value.re + upper.value.re, lower.value.im + upper.value.im},
                      lower.error + upper.error};
}

namespace {

// The integral over each pair of neighbouring points, added, by the rule
// and the maxdegree of tanh-sinh; Type "quad needs at least two points".
PyResultOf<QuadEstimate> quad_over(const PyValue& f, const PyValue& points, bool tanh_sinh_rule, uint64_t bits,
                                   uint64_t maxdegree) {
  const std::vector<PyValue> items = VQ_TRY(iter_values(points));
  std::vector<double> xs;
  xs.reserve(items.size());
  for (const PyValue& item : items) xs.push_back(VQ_TRY(as_f64(item)));
  if (xs.size() < 2) return py_type_error("quad needs at least two points");
  QuadEstimate total;
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    const double a = xs[i];
    const double b = xs[i + 1];
    QuadEstimate piece;
    if (a == b) {
      // a repeated point adds nothing
    } else if (!tanh_sinh_rule || !std::isfinite(a) || !std::isfinite(b)) {
      piece = VQ_TRY(quad_interval(f, a, b));
    } else {
      piece = VQ_TRY(tanh_sinh(f, a, b, bits, maxdegree));
    }
    total.value.re += piece.value.re;
    total.value.im += piece.value.im;
    total.error += piece.error;
    total.size += piece.size;
  }
  return total;
}

}  // namespace

PyResultOf<QuadEstimate> mp_quad_estimate(const PyValue& f, const PyValue& points) {
  const uint64_t bits = current_mp_prec();
  return quad_over(f, points, true, bits, default_maxdegree(bits));
}

PyResult mp_quad(const PyValue& f, const PyValue& points, PyKwargs kwargs) {
  const std::optional<PyValue> method = kwarg_lookup(kwargs, "method");
  const bool tanh_sinh_rule = !method || (method->is(PyKind::Str) && method->as_str() == "tanh-sinh");
  const uint64_t bits = current_mp_prec();
  uint64_t maxdegree = default_maxdegree(bits);
  if (const std::optional<PyValue> given = kwarg_lookup(kwargs, "maxdegree"); given && py_truthy(*given)) {
    maxdegree = saturating_trunc_u64(VQ_TRY(as_f64(*given)));
  }
  if (maxdegree == 0) maxdegree = 1;
  const QuadEstimate total = VQ_TRY(quad_over(f, points, tanh_sinh_rule, bits, maxdegree));

  PyValue value = total.value.im == 0.0 ? make_float(total.value.re) : make_complex(total.value.re, total.value.im);
  if (const std::optional<PyValue> error = kwarg_lookup(kwargs, "error"); error && py_truthy(*error)) {
    return make_tuple({std::move(value), make_float(total.error)});
  }
  return value;
}

std::optional<PyResult> mp_fsum(std::span<const PyValue> values) {
  if (!mp_extended_mode()) return std::nullopt;
  const uint64_t bits = current_mp_prec();
  // 64 bits beyond the result absorb the roundings of any realistic number of
  // additions, so the final rounding is the only one that shows.
  MpFloat acc(bits + 64);
  mpfr_set_zero(acc.raw(), 1);
  for (const PyValue& v : values) {
    const std::optional<MpFloat> x = value_to_mpfloat(v);
    if (!x) return PyResult(py_type_error("fsum of a non-number"));
    mpfr_add(acc.raw(), acc.raw(), x->raw(), MPFR_RNDN);
  }
  return PyResult(mpf_result_value(mpfloat_round(std::move(acc), bits)));
}

PyError mp_gamma_error() { return py_value_error("gamma"); }

PyError mp_factorial_error() { return py_value_error("factorial"); }

}  // namespace vq
