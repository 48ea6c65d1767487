// The convolution (f * g)(t), the integral over [0, t] of f(u) g(t - u), by
// tanh-sinh quadrature at 20 digits over the two halves of the interval. The
// functions themselves are evaluated in double precision.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "handwritten/handwritten.h"
#include "handwritten/text_function.h"
#include "numeric/mpmath.h"
#include "numeric/mpprec.h"
#include "numeric/pympf/context.h"
#include "procedures.h"
#include "procedures/kept_answer.h"
#include "procedures/linear/linear.h"
#include "procedures/numerical/step_rounding.h"
#include "procedures/numerical/wide_integral.h"
#include "procedures/toolkit.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/kept.h"

namespace vq {

namespace {

// Puts the working precision found at construction back on every way out.
class SavedPrecision {
 public:
  SavedPrecision() : saved_(current_mp_prec()) {}
  ~SavedPrecision() { mp_restore_precision(saved_); }
  SavedPrecision(const SavedPrecision&) = delete;
  SavedPrecision& operator=(const SavedPrecision&) = delete;

 private:
  uint64_t saved_;
};

// f(u) g(t - u) with u taken as a float; f's error before g's.
PyValue convolution_integrand(PyValue fc, PyValue gc, PyValue t) {
  return make_function([fc = std::move(fc), gc = std::move(gc), t = std::move(t)](PyArgs args) -> PyResult {
    const PyValue u = args.empty() ? make_none() : args[0];
    const PyValue x = VQ_TRY(to_float(u));
    const PyValue a_args[] = {x};
    const Val a = VQ_TRY(call_value(fc, a_args));
    const PyValue b_args[] = {VQ_TRY((Val(t) - x).result())};
    const Val b = VQ_TRY(call_value(gc, b_args));
    return (a * b).result();
  });
}

// The quadrature's nodes are doubles: next to the end t a node keeps its
// distance from t only to the rounding of t, and f and g then move with
// that rounding where they change fast, by a factor e over less than 1e-3
// of the interval. Such integrals are taken as two halves that each start at
// their own 0, f(u) g(t - u) and g(v) f(t - v) over [0, t/2], whose nodes
// next to 0 keep every digit. A part that changes by e over less than 1e-12
// of the interval the quadrature steps over, and its estimate of its error
// does not see it.
constexpr double kFastAtTheEnds = 1e3;
constexpr double kFastestResolved = 1e12;

// The largest |a| of f as a sum of c t^n e^(a t) (sines and cosines as
// complex exponents), NaN where one is NaN, or 0 where the analysis of
// exponential terms does not read f as one. The analysis reads the text
// again, which costs more than the rest of an ordinary request: the last few
// texts' rates are kept (a request is answered twice, and its f and g meet
// again), the text being all they depend on.
PyResultOf<double> fastest_rate(const PyValue& text) {
  constexpr size_t kKept = 8;
  thread_local std::vector<std::pair<std::string, double>> kept;
  const bool keyed = text.is(PyKind::Str);
  if (keyed) {
    for (const auto& [key, rate] : kept) {
      if (key == text.as_str()) return rate;
    }
  }
  double fastest = 0.0;
  const PyResult terms = call_handwritten("differential_equations:_expo_terms", {text});
  if (terms.ok()) {
    for (const PyValue& term : VQ_TRY(iter_values(*terms))) {
      const std::vector<PyValue> cna = VQ_TRY(iter_values(term));
      if (cna.size() != 3) continue;
      const double rate = VQ_TRY(as_f64(VQ_TRY(py_abs(cna[2]))));
      if (std::isnan(rate) || std::isnan(fastest)) {
        fastest = std::numeric_limits<double>::quiet_NaN();
      } else {
        fastest = std::max(fastest, rate);
      }
    }
  }
  if (keyed) {
    if (kept.size() == kKept) kept.erase(kept.begin());
    kept.emplace_back(std::string(text.as_str()), fastest);
  }
  return fastest;
}

// The largest |a| t of f's exponential terms (t > 0: the largest rate
// times t, which rounds as the largest of the products), NaN where a rate is
// NaN, 0 where f is not read as a sum of them.
PyResultOf<double> fastest_rate_times(const PyValue& text, double t) { return VQ_TRY(fastest_rate(text)) * t; }

// K f(t s) g(t - t s) with s taken as a float: the half of the convolution
// next to the end where f is taken, over s in [0, 1/2], scaled by K; f's
// error before g's.
PyValue scaled_half_integrand(PyValue fc, PyValue gc, double t, double K) {
  return make_function([fc = std::move(fc), gc = std::move(gc), t, K](PyArgs args) -> PyResult {
    const PyValue u = args.empty() ? make_none() : args[0];
    const double s = VQ_TRY(as_f64(VQ_TRY(to_float(u))));
    const PyValue a_args[] = {make_float(t * s)};
    const Val a = VQ_TRY(call_value(fc, a_args));
    const PyValue b_args[] = {make_float(t - t * s)};
    const Val b = VQ_TRY(call_value(gc, b_args));
    return (Val(K) * a * b).result();
  });
}

// The largest size of f(u) g(t - u) at u = 0, t/2 and t, or nothing where
// none of the three is a finite number that is not 0.
std::optional<double> integrand_size(const PyValue& fc, const PyValue& gc, double t) {
  std::optional<double> largest;
  for (const double u : {0.0, t / 2, t}) {
    const PyValue a_args[] = {make_float(u)};
    const PyValue b_args[] = {make_float(t - u)};
    const Val product = abs_value(Val(call_value(fc, a_args)) * Val(call_value(gc, b_args)));
    if (!product.ok()) continue;
    const PyResultOf<double> m = as_f64(product.value());
    if (m.ok() && std::isfinite(*m) && *m != 0.0 && (!largest || *m > *largest)) largest = *m;
  }
  return largest;
}

// quad of the integrand over the points with error=True at the working
// precision in force: (value, error estimate).
PyResultOf<std::pair<PyValue, PyValue>> quad_with_error(PyValue integrand, PyValue points) {
  const PyValue args[] = {std::move(integrand), std::move(points)};
  const KwArg kwargs[] = {{"error", make_bool(true)}};
  const std::vector<PyValue> result = VQ_TRY(iter_values(VQ_TRY(mpmath_call("quad", args, kwargs))));
  if (result.size() != 2) return py_value_error("unpack");
  return std::pair<PyValue, PyValue>{result[0], result[1]};
}

// An answer's convolution worked out wide, from t as typed and f and g with
// their numbers as written: the integral of f(u) g(t - u) over [0, t] by the
// panels of wide_integral.h, held to the digits it shows relative to its
// own size, so that a small value of large integrands (t cos 5(20 - u), whose
// integral is (1 - cos 100)/25) or of integrands that cancel in doubles
// (1 - cos u next to 0) keeps its twelve digits. Nothing where f or g has no
// program (the doubles then answer); the check's second run of the same
// request takes the verdict the first one found.
std::optional<PyResult> wide_convolution(const PyValue& fc, const PyValue& gc, const PyValue& t_in) {
  const FloatFunction* f_compiled = float_function_of(fc);
  const FloatFunction* g_compiled = float_function_of(gc);
  if (f_compiled == nullptr || g_compiled == nullptr) return std::nullopt;
  const std::shared_ptr<const KeptProgram> fp = kept_tracked_program(f_compiled->expr, f_compiled->names);
  const std::shared_ptr<const KeptProgram> gp = kept_tracked_program(g_compiled->expr, g_compiled->names);
  const PyResultOf<Rational> t = typed_rational(t_in);
  if (!fp || !gp || !t) return std::nullopt;
  const double tv = VQ_TRY(as_f64(t_in));
  const std::string key = step_verdict_key("convolution_integral", {fp.get(), gp.get()}, {t_in});
  const auto settle = [&] {
    WideIntegral integral;
    integral.factors = {{&fp->program, Rational(0), false}, {&gp->program, *t, true}};
    integral.from = Rational(0);
    integral.to = *t;
    integral.weight = Rational(1);
    integral.rate = std::max(turning_rate(f_compiled->expr, "t"), turning_rate(g_compiled->expr, "t"));
    integral.growth = std::max(growth_rate(f_compiled->expr, "t"), growth_rate(g_compiled->expr, "t"));
    integral.landmarks = landmarks_of(f_compiled->expr, "t");
    for (const WideLandmark& l : landmarks_of(g_compiled->expr, "t")) integral.landmarks.push_back({tv - l.at, l.width});
    if (const std::optional<double> value = sum_in_doubles({}, integral, kMostIntegralWork))
      return WideSum{WideSumOutcome::Settled, *value};
    return settled_wide_sum({}, integral, kMostIntegralWork);
  };
  const auto failed = [&](int which) -> const PyValue& { return which == 0 ? fc : gc; };
  const std::optional<StepVerdict> verdict = wide_sum_verdict(key, false, "convolution", settle, failed);
  if (verdict->refusal) return PyResult(py_value_error(*verdict->refusal));
  return result_dict({{"value", finite_result(Val(verdict->shown[0]))}});
}

}  // namespace

PyResult convolution_integral(PyValue f, PyValue g, PyValue t) {
  VQ_TRY(require_finite_inputs({t}));
  if (VQ_TRY(is_true(Val(t) < 0))) return py_value_error("t must be >= 0");
  if (VQ_TRY(is_true(Val(t) == 0))) return result_dict({{"value", 0.0}});
  const PyValue names = make_tuple({make_str("t")});
  PyValue fc = VQ_TRY(call_handwritten("differential_equations:_fn", {f, names}));
  PyValue gc = VQ_TRY(call_handwritten("differential_equations:_fn", {g, names}));
  // An answer is shown to twelve digits, worked out wide; the runs behind a
  // figure are drawn to a pixel, in doubles.
  if (!answers_may_be_kept()) {
    if (std::optional<PyResult> answer = wide_convolution(fc, gc, t)) return *std::move(answer);
  }
  const double tv = VQ_TRY(as_f64(t));
  const double fastest = std::max(VQ_TRY(fastest_rate_times(f, tv)), VQ_TRY(fastest_rate_times(g, tv)));
  if (!(fastest <= kFastestResolved)) return py_value_error("the convolution integral did not converge");
  // The quadrature judges its error against 1 where its values are smaller:
  // an integral far below 1 (a t of 1e-100, a product of 1e-200) would pass
  // with an error as large as itself. Such integrals, and those with a part
  // that changes fast, are taken as two halves in s = u/t from their own 0,
  // scaled by K so that the integrand is near 1 where it is largest.
  const std::optional<double> peak = integrand_size(fc, gc, tv);
  const auto ordinary = [](double x) { return x >= 1e-30 && x <= 1e30; };
  bool scaled = fastest > kFastAtTheEnds || !ordinary(tv) || (peak && !ordinary(*peak * tv));
  PyValue I, E;
  int k = 0;
  {
    SavedPrecision saved;
    VQ_TRY(mp_enter_precision("workdps", make_int(20)));
    if (!scaled) {
      const PyValue half = VQ_TRY((Val(t) / 2).result());
      std::tie(I, E) = VQ_TRY(quad_with_error(convolution_integrand(fc, gc, t), make_list({make_int(0), half, t})));
      // The quadrature's tolerance is absolute, about 1e-22: an integral
      // below 1e-9 keeps fewer than twelve digits of it.
      scaled = is_real_number(I) && std::fabs(VQ_TRY(as_f64(I))) < 1e-9;
    }
    if (scaled) {
      if (peak) k = std::clamp(-std::ilogb(*peak), -1000, 1000);
      const double K = std::ldexp(1.0, k);
      const PyValue points = make_list({make_int(0), make_float(0.5)});
      const auto [I1, E1] = VQ_TRY(quad_with_error(scaled_half_integrand(fc, gc, tv, K), points));
      const auto [I2, E2] = VQ_TRY(quad_with_error(scaled_half_integrand(gc, fc, tv, K), points));
      I = VQ_TRY(py_add(I1, I2));
      E = VQ_TRY(py_add(E1, E2));
    }
  }
  // A quadrature that met values beyond the doubles (t = 1e308) ends in a NaN
  // that is no real number: it did not converge either.
  if (!is_real_number(I)) return py_value_error("the convolution integral did not converge");
  const PyValue bound_args[] = {make_float(1.0), VQ_TRY(py_abs(I))};
  const Val bound = Val(1e-13) * VQ_TRY(py_min_max(bound_args, true));
  if (VQ_TRY(is_true(bound < E))) return py_value_error("the convolution integral did not converge");
  if (!scaled) return result_dict({{"value", finite_result(float_value(I))}});
  // t I / K, the power of two in two steps a double holds.
  const double value = std::ldexp(std::ldexp(VQ_TRY(as_f64(I)) * tv, -k / 2), -(k - k / 2));
  return result_dict({{"value", finite_result(value)}});
}

VQ_PROCEDURE_ROW(convolution_integral){
    .key = "convolution_integral",
    .inputs = {"f", "g", "t"},
    .run = call_procedure<convolution_integral>,
};

}  // namespace vq
