// Closed forms of y' = k y: the value at a time, the time to reach a value,
// decay from a half-life, the doubling time or half-life of a rate, and the
// exponential through two measurements. Each is checked by another route to
// the same outputs (a power of two for the exponential, logarithms of the two
// magnitudes, or atanh of the relative difference of nearly equal ones, for
// the logarithm of their quotient, log1p(1) for ln 2), so that an answer lost
// to rounding is caught rather than repeated.
#include <cmath>
#include <optional>

#include "procedures.h"
#include "procedures/exact_sign.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "procedures/wide_number.h"
#include "py/builtins.h"
#include "py/convert.h"

namespace vq {
namespace {

// ln 2 is computed at each use, as the formulas are written.
Val ln2() { return math_fn("log", 2); }

PyResult exponential_growth_value(PyValue y0_, PyValue k_, PyValue t_) {
  VQ_TRY(require_finite_inputs({y0_, k_, t_}));
  const Val y0 = y0_, k = k_, t = t_;
  const Val e = checked_exp(k * t);
  // An e^(kt) below the normal doubles has lost digits that a large y0
  // brings back into the answer, and one beyond them may be scaled back
  // inside by a small y0 (5e-324 e^934) or be nothing at all (y0 = 0): the
  // product is then taken in parts.
  if ((e.ok() && !normal_double(e)) || (!e.ok() && recomputable_refusal(e.error())))
    return result_dict({{"y", finite_result(exp_times(y0, k * t))}});
  return result_dict({{"y", finite_result(y0 * e)}});
}

// y 2^q. A power of two beyond the normal doubles whose product with y may
// be inside them (y = 0.01, 2^1024.0001; y = 1e307, 2^-1050) is taken in
// three parts, each partial product between y and the result; one beyond
// any such product is 0 or too large.
Val times_power_of_two(const Val& y, const Val& q) {
  if (!q.ok()) return q;
  const double qv = VQ_TRY(as_f64(q.value()));
  if (-1022.0 <= qv && qv < 1024.0) return y * pow(2.0, q);
  if (VQ_TRY(is_true(y == 0)) || qv <= -3300.0) return 0.0;
  if (!(qv < 3300.0)) return not_finite_error();
  const double a = qv / 3.0, b = qv - 2.0 * a;
  return ((y * pow(2.0, Val(a))) * pow(2.0, Val(a))) * pow(2.0, Val(b));
}

// y0 2^(k t / ln 2).
PyResult check_exponential_growth_value(PyValue y0, PyValue k, PyValue t) {
  return result_dict({{"y", finite_result(times_power_of_two(y0, Val(k) * t / ln2()))}});
}

constexpr const char* kNotReached = "the target is not reached for t >= 0 with this rate";

// Whether the time's doubles show what its typed inputs would: two values
// next to one another read as doubles keep few digits of their distance
// (y0 = 100, y1 = 100.000001 moves the ninth digit of t).
bool time_to_reach_held(const PyValue& y0, const PyValue& y1, const PyValue& k) {
  return reading_holds([](const auto& y0, const auto& y1, const auto& k) { return log_ratio_of(y1, y0) / k; }, y0,
                       y1, k);
}

PyResult exponential_time_to_reach(PyValue y0_, PyValue y1_, PyValue k_) {
  VQ_TRY(require_finite_inputs({y0_, y1_, k_}));
  const Val y0 = y0_, y1 = y1_, k = k_;
  // The signs are compared as signs: a quotient y1/y0 that underflows to 0
  // would refuse two values of one sign.
  if (VQ_TRY(is_true(k == 0)) || VQ_TRY(is_true(y0 == 0)) || VQ_TRY(is_true(y1 == 0)) ||
      VQ_TRY(is_true(y1 < 0)) != VQ_TRY(is_true(y0 < 0))) {
    return py_value_error("needs k != 0 and y1, y0 of the same sign");
  }
  if (!time_to_reach_held(y0_, y1_, k_)) {
    const auto [start, target, rate] = VQ_TRY(typed_values(y0_, y1_, k_));
    const wide::Wide t = wide::log_ratio(target, start) / wide::Wide(rate);
    if (t.sign() < 0) return py_value_error(kNotReached);
    return result_dict({{"t", finite_result(wide::float_result(t))}});
  }
  // The quotient of two nearly equal values rounds next to 1 and its
  // logarithm keeps few digits; log_ratio takes it from their exact difference.
  const Val t = log_ratio(y1, y0) / k;
  if (VQ_TRY(is_true(t < 0))) return py_value_error(kNotReached);
  return result_dict({{"t", finite_result(t)}});
}

// The logarithm of a/b for two exact numbers of one sign by another route
// than wide::log_ratio's, as log_ratio_by_atanh takes it in doubles: 2
// atanh((a - b)/(a + b)) for a quotient within a factor two of 1, else the
// difference of the logarithms of the magnitudes.
wide::Wide log_ratio_by_atanh(const Rational& a, const Rational& b) {
  const Rational ratio = a / b;
  if (Rational(2) * ratio >= Rational(1) && ratio <= Rational(2))
    return wide::Wide(2L) * wide::function(mpfr_atanh, wide::Wide((a - b) / (a + b)));
  return wide::function(mpfr_log, wide::Wide(a.abs())) - wide::function(mpfr_log, wide::Wide(b.abs()));
}

// (ln|y1| - ln|y0|) / k, or 2 atanh((y1 - y0)/(y1 + y0)) / k for values
// within a factor of two, where the difference of the logarithms cancels;
// the latter of the typed inputs, wide, where the answer was worked out from
// them.
PyResult check_exponential_time_to_reach(PyValue y0, PyValue y1, PyValue k) {
  if (!time_to_reach_held(y0, y1, k)) {
    const auto [start, target, rate] = VQ_TRY(typed_values(y0, y1, k));
    const wide::Wide t = log_ratio_by_atanh(target, start) / wide::Wide(rate);
    return result_dict({{"t", finite_result(wide::float_result(t))}});
  }
  return result_dict({{"t", finite_result(log_ratio_by_atanh(y1, y0) / k)}});
}

PyResult half_life_decay(PyValue N0_, PyValue T_, PyValue t_) {
  VQ_TRY(require_finite_inputs({N0_, T_, t_}));
  const Val N0 = N0_, T = T_, t = t_;
  if (VQ_TRY(is_true(T <= 0))) return py_value_error("the half-life T must be positive");
  // A power beyond the normal doubles whose product with N0 is inside them
  // is taken in parts.
  return result_dict({{"N", finite_result(times_power_of_two(N0, -t / T))}, {"k", finite_result(ln2() / T)}});
}

// N0 e^(-(ln 2) t / T) and ln 2 / T.
PyResult check_half_life_decay(PyValue N0, PyValue T, PyValue t) {
  const Val q = -ln2() * t / T;
  return result_dict({{"N", finite_result(exp_times(N0, q))}, {"k", finite_result(ln2() / T)}});
}

Val characteristic_kind(const Val& k) {
  if (!k.ok()) return k;
  PyResultOf<bool> growing = is_true(Val(0) < k);
  if (!growing.ok()) return std::move(growing).error();
  return make_str(*growing ? "doubling time" : "half-life");
}

PyResult doubling_time(PyValue k_) {
  VQ_TRY(require_finite_inputs({k_}));
  const Val k = k_;
  if (VQ_TRY(is_true(k == 0))) return py_value_error("k must not be 0 (no growth or decay)");
  return result_dict({{"t_char", finite_result(ln2() / abs_value(k))}, {"kind", characteristic_kind(k)}});
}

PyResult check_doubling_time(PyValue k) {
  return result_dict(
      {{"t_char", finite_result(math_fn("log1p", 1) / abs_value(k))}, {"kind", characteristic_kind(k)}});
}

// A logarithmic difference over t2 - t1: the rate of the two measurements.
// Two times of opposite signs near the ends of the doubles have a
// difference beyond them; the quotient is then taken over the exact one.
Val rate(const Val& log_difference, const Val& t1, const Val& t2) {
  const Val span = t2 - t1;
  if (full_precision(span)) return log_difference / span;
  return float_value(exact_fraction(log_difference) / (typed_fraction(t2) - typed_fraction(t1)));
}

// Whether the rate's and the intercept's doubles show what the typed inputs
// would: two measurements next to one another read as doubles keep few
// digits of their distance (y1 = 100, y2 = 100.000001 moves the ninth digit
// of k), which e^(-k t1) carries into y0. An intercept that is no normal
// double is left to the doubles' parts.
bool two_points_held(const PyValue& t1, const PyValue& y1, const PyValue& t2, const PyValue& y2) {
  const auto rate_of = [](const auto& t1, const auto& y1, const auto& t2, const auto& y2) {
    return log_ratio_of(y2, y1) / (t2 - t1);
  };
  if (!reading_holds(rate_of, t1, y1, t2, y2)) return false;
  const std::optional<Bounded> y0 = bounded_value(
      [&](const auto& t1, const auto& y1, const auto& t2, const auto& y2) {
        return y1 * exp_of(-(rate_of(t1, y1, t2, y2) * t1));
      },
      t1, y1, t2, y2);
  return !y0 || !(std::fabs(y0->value) >= 0x1p-1022 && std::fabs(y0->value) <= 1.7976931348623157e308) ||
         reading_settled(y0);
}

// y e^(-k t) wide, as the float nearest it (an infinity beyond the doubles),
// for recomputed_answer.
std::optional<double> intercept(const Rational& y, const wide::Wide& k, const Rational& t) {
  const wide::Wide y0 = wide::Wide(y) * wide::function(mpfr_exp, -(k * wide::Wide(t)));
  return mpfr_get_d(y0.raw(), MPFR_RNDN);
}

PyResult exponential_from_two_points(PyValue t1_, PyValue y1_, PyValue t2_, PyValue y2_) {
  VQ_TRY(require_finite_inputs({t1_, y1_, t2_, y2_}));
  const Val t1 = t1_, y1 = y1_, t2 = t2_, y2 = y2_;
  // The signs are compared as signs: a quotient y2/y1 that underflows to 0
  // would refuse two values of one sign. The times are compared as typed.
  if (VQ_TRY(typed_order(t1_, t2_)) == 0 || VQ_TRY(is_true(y1 == 0)) || VQ_TRY(is_true(y2 == 0)) ||
      VQ_TRY(is_true(y1 < 0)) != VQ_TRY(is_true(y2 < 0))) {
    return py_value_error("needs two different times and two nonzero values of the same sign");
  }
  if (!two_points_held(t1_, y1_, t2_, y2_)) {
    const auto [T1, Y1, T2, Y2] =
        VQ_TRY(typed_values(t1_, y1_, t2_, y2_));
    const wide::Wide k = wide::log_ratio(Y2, Y1) / wide::Wide(T2 - T1);
    const Val k_float = wide::float_result(k);
    // Beyond the doubles the intercept is refused as the doubles' parts refuse it.
    const Val y0 = recomputed_answer(intercept(Y1, k, T1), exp_times(y1, -k_float * t1));
    return result_dict({{"k", finite_result(k_float)}, {"y0", finite_result(y0)}});
  }
  const Val k = rate(log_ratio(y2, y1), t1, t2);
  // The intercept comes from the unrounded rate.
  const Val y0 = exp_times(y1, -k * t1);
  return result_dict({{"k", finite_result(k)}, {"y0", finite_result(y0)}});
}

// The exponential through the second measurement for a given rate: the dict
// {"k", "y0"} with y0 anchored on (t2, y2).
PyValue exponential_model(PyValue y2, PyValue t2) {
  return make_function([y2 = std::move(y2), t2 = std::move(t2)](PyArgs args) -> PyResult {
    const Val k = args.empty() ? Val(make_none()) : Val(args[0]);
    const Val y0 = exp_times(y2, -k * t2);
    return result_dict({{"k", finite_result(k)}, {"y0", finite_result(y0)}});
  });
}

// The rate from the logarithms of the two magnitudes (from atanh of their
// relative difference when they are nearly equal), the intercept from the
// second measurement; from the first where the second's product, within
// the rounding of the largest double, passes it.
PyResult check_exponential_from_two_points(PyValue t1, PyValue y1, PyValue t2, PyValue y2) {
  if (!two_points_held(t1, y1, t2, y2)) {
    const auto [T1, Y1, T2, Y2] =
        VQ_TRY(typed_values(t1, y1, t2, y2));
    const wide::Wide k = log_ratio_by_atanh(Y2, Y1) / wide::Wide(T2 - T1);
    const Val k_float = wide::float_result(k);
    std::optional<double> y0 = intercept(Y2, k, T2);
    if (!std::isfinite(*y0)) y0 = intercept(Y1, k, T1);
    return result_dict({{"k", finite_result(k_float)},
                        {"y0", finite_result(recomputed_answer(y0, exp_times(y2, -k_float * t2)))}});
  }
  const Val k = rate(log_ratio_by_atanh(y2, y1), t1, t2);
  const PyValue rates[] = {VQ_TRY(k.result())};
  PyResult checked = call_value(exponential_model(y2, t2), rates);
  if (!checked.ok() && checked.error().kind == PyErrorKind::Value)
    checked = call_value(exponential_model(y1, t1), rates);
  return checked;
}

}  // namespace

VQ_PROCEDURE_ROW(exponential_growth_value){
    .key = "exponential_growth_value",
    .inputs = {"y0", "k", "t"},
    .run = call_procedure<exponential_growth_value>,
    .check = CheckVariant::CheckDict,
    .check_dict = call_procedure<check_exponential_growth_value>,
};

VQ_PROCEDURE_ROW(exponential_time_to_reach){
    .key = "exponential_time_to_reach",
    .inputs = {"y0", "y1", "k"},
    .run = call_procedure<exponential_time_to_reach>,
    .check = CheckVariant::CheckDict,
    .check_dict = call_procedure<check_exponential_time_to_reach>,
};

VQ_PROCEDURE_ROW(half_life_decay){
    .key = "half_life_decay",
    .inputs = {"N0", "T", "t"},
    .run = call_procedure<half_life_decay>,
    .check = CheckVariant::CheckDict,
    .check_dict = call_procedure<check_half_life_decay>,
};

VQ_PROCEDURE_ROW(doubling_time){
    .key = "doubling_time",
    .inputs = {"k"},
    .run = call_procedure<doubling_time>,
    .check = CheckVariant::CheckDict,
    .check_dict = call_procedure<check_doubling_time>,
};

VQ_PROCEDURE_ROW(exponential_from_two_points){
    .key = "exponential_from_two_points",
    .inputs = {"t1", "y1", "t2", "y2"},
    .run = call_procedure<exponential_from_two_points>,
    .check = CheckVariant::CheckDict,
    .check_dict = call_procedure<check_exponential_from_two_points>,
};

}  // namespace vq
