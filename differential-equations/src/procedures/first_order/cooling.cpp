// Exponential relaxation in closed form: Newton's law of cooling solved for
// the time, the temperature or the constant, and the age of a sample from its
// half-life and the fraction that remains.
#include <array>
#include <optional>
#include <utility>

#include "numeric/pymath.h"
#include "procedures.h"
#include "procedures/exact_sign.h"
#include "procedures/extended.h"
#include "procedures/first_order/relaxation.h"
#include "procedures/near_limit.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "py/compare.h"
#include "py/convert.h"

namespace vq {
namespace {

// T(t) = Ta + (T0 - Ta) e^(-k t) solved for t at T1.
PyResult newton_cooling_time(PyValue T0_, PyValue Ta_, PyValue k_, PyValue T1_) {
  VQ_TRY(require_finite_inputs({T0_, Ta_, k_, T1_}));
  const Val T0 = T0_, Ta = Ta_, k = k_, T1 = T1_;
  if (VQ_TRY(is_true(k <= 0))) return py_value_error("the cooling constant k must be positive");
  // Temperatures of opposite signs near the largest double have differences
  // beyond it: their halves, exact there, give the same ratios.
  const bool halved = !VQ_TRY(is_true(abs_value(T0 - Ta) <= 1.7976931348623157e308));
  const Val t0 = halved ? T0 / 2 : T0, ta = halved ? Ta / 2 : Ta, t1 = halved ? T1 / 2 : T1;
  // T1 = T0 is reached at t = 0 when cooling down to Ta, but never from
  // below; the ratio test also refuses a ratio that underflows to zero. The
  // temperatures are compared as typed: two that read as one double may have
  // been typed apart (20 and 20.0000000000000000001).
  const PyValue &start_in = T0_, &ambient_in = Ta_, &target_in = T1_;
  const int start = VQ_TRY(typed_order(start_in, ambient_in));
  const PyValue& lo = start < 0 ? start_in : ambient_in;
  const PyValue& hi = start < 0 ? ambient_in : start_in;
  if (start == 0 || VQ_TRY(typed_order(lo, target_in)) >= 0 || VQ_TRY(typed_order(target_in, hi)) > 0 ||
      VQ_TRY(typed_order(target_in, ambient_in)) != start ||
      (VQ_TRY(is_true(t0 != ta)) && VQ_TRY(is_true(t1 != ta)) && VQ_TRY(is_true((t1 - ta) / (t0 - ta) <= 0)))) {
    return py_value_error("T1 must lie between the ambient temperature and T0");
  }
  // The doubles of temperatures next to one another keep few digits of their
  // differences (T0 = 20.000001, Ta = 20, T1 = 20.0000005 read as doubles
  // moves the eighth digit of t): where what the doubles' reading may move
  // reaches the digits shown, or an input is no normal double, the time is
  // the logarithm of the typed ratio, worked out wide.
  const bool held = reading_holds(
      [](const auto& T0, const auto& Ta, const auto& k, const auto& T1) { return log1p_of((T0 - T1) / (T1 - Ta)) / k; },
      T0_, Ta_, k_, T1_);
  if (!held) {
    const auto [start_q, ambient, target, rate] = VQ_TRY(typed_values(start_in, ambient_in, target_in, k_));
    const wide::Wide t = wide::log_ratio(start_q - ambient, target - ambient) / wide::Wide(rate);
    return result_dict({{"t", finite_result(wide::float_result(t))}});
  }
  // ln((T0 - Ta)/(T1 - Ta)) as log1p of the ratio less 1, (T0 - T1)/(T1 - Ta):
  // with T1 next to T0 the ratio rounds to 1 and its logarithm to 0, while
  // T0 - T1 is exact there and keeps the time's digits.
  const Val excess = (t0 - t1) / (t1 - ta);
  return result_dict({{"t", finite_result(math_fn("log1p", excess) / k)}});
}

PyResult newton_cooling_temperature(PyValue T0_, PyValue Ta_, PyValue k_, PyValue t_) {
  VQ_TRY(require_finite_inputs({T0_, Ta_, k_, t_}));
  const Val T0 = T0_, Ta = Ta_, k = k_, t = t_;
  // A negative t reaches back in time.
  if (VQ_TRY(is_true(k <= 0))) return py_value_error("the cooling constant k must be positive");
  const Val d = T0 - Ta;
  // An e^(-kt) beyond the doubles is no answer yet: T0 next to Ta (or equal
  // to it) keeps T inside them.
  const Val E = checked_exp(-k * t);
  const Val T = Ta + d * E;
  // T0 = Ta is the equilibrium: T stays Ta at every time, also where e^(-kt)
  // lies beyond the doubles.
  const bool excess = VQ_TRY(is_true(d != 0));
  if (!excess && !E.ok()) return result_dict({{"T", finite_result(Ta)}});
  // Where the doubles say nothing of T, it is T0 e^(-x) + Ta (1 - e^(-x)) of
  // the inputs as typed, as wide as its terms' cancellation needs: a T next to
  // 0 from an ambient and an excess of opposite signs (with an e^(-kt)
  // within rounding of 1 and a T0 far below Ta, Ta + (T0 - Ta) is 0 or the
  // rounding of Ta, while the x = k t that e^(-x) rounds away holds T), a
  // difference T0 - Ta or a product (T0 - Ta) e^(-kt) beyond the doubles
  // (Ta may bring it back inside them), or an e^(-kt) beyond them or below
  // the normal doubles that a nonzero T0 - Ta still weighs.
  // So, too, where T0 next to Ta leaves d the digits the two do not share,
  // whose reading (the decimals typed, not their doubles) e^(-kt) carries
  // into T: they weigh only where a growing e^(-kt) (a negative t) makes
  // them, as in the linear equation.
  const bool difference_weighs = cancels(d, abs_value(T0) + abs_value(Ta)) &&
                                 cancels(T, abs_value(Ta) + (abs_value(T0) + abs_value(Ta)) * abs_value(E));
  const bool lost = !E.ok() ? recomputable_refusal(E.error())
                            : cancels(T, abs_value(Ta) + abs_value(d * E)) || !full_precision(d) ||
                                  !full_precision(T) || (excess && !normal_double(E)) || difference_weighs;
  if (lost) {
    // An excess of a normal size that e^(-kt) takes beyond the doubles is
    // beyond them whatever Ta: the doubles tell it at once.
    const Val y = -k * t;
    if (!E.ok() && wide::surely_beyond(VQ_TRY(as_f64(VQ_TRY(d.result()))), VQ_TRY(as_f64(VQ_TRY(y.result())))))
      return E.error();
    const PyResultOf<Rational> start = typed_rational(T0), limit = typed_rational(Ta);
    const PyResultOf<Rational> K = typed_rational(k), time = typed_rational(t);
    if (!start || !limit || !K || !time) return not_finite_error();
    const Rational x = *K * *time;
    const std::optional<double> wide =
        wide::settled_sum([&] { return std::optional<wide::Sum>(wide::relaxation(*start, *limit, x)); });
    return result_dict({{"T", at_start(told_apart_output(finite_result(recomputed_answer(wide, E.ok() ? T : E)),
                                                         {*limit, *start},
                                                         [&] { return wide::relaxation_digits(*start, *limit, x); }),
                                      t_, T0_)}});
  }
  // T beside the ambient temperature and its start keeps the digits that
  // tell it from them, from the inputs as typed.
  // T lies on its start's side of Ta, and (k > 0) for t > 0 on Ta's side of
  // its start.
  const double ambient = VQ_TRY(as_f64(Ta_)), start_value = VQ_TRY(as_f64(T0_)), time = VQ_TRY(as_f64(t_));
  const bool alike = transient_bound(d, T0, Ta, E) <= 1e-45 * std::fabs(ambient);
  const int from_start = side_of(start_value, ambient);
  const int moved = time > 0 ? -from_start : time < 0 ? from_start : 0;
  if (const std::optional<Val> shown =
          told_apart_by_doubles(T, {{ambient, alike, from_start}, {start_value, false, moved}}))
    return result_dict({{"T", at_start(*shown, t_, T0_)}});
  // Then from the typed inputs in 128-bit quotients beside bounded doubles,
  // and where those leave a digit open, wide.
  if (const std::optional<Val> shown = near_limit_value(T, SmallQuotient::of(T0_), SmallQuotient::of(Ta_),
                                                        (SmallQuotient::of(k_) * SmallQuotient::of(t_)).bounded()))
    return result_dict({{"T", at_start(*shown, t_, T0_)}});
  const std::array<Rational, 4> typed = VQ_TRY(typed_values(T0_, Ta_, k_, t_));
  const Rational &start = typed[0], &limit = typed[1], x = typed[2] * typed[3];
  return result_dict({{"T", at_start(told_apart_output(finite_result(T), {limit, start},
                                                       [&] { return wide::relaxation_digits(start, limit, x); }),
                                    t_, T0_)}});
}

PyResult newton_cooling_constant(PyValue T0_, PyValue Ta_, PyValue T1_, PyValue t1_) {
  VQ_TRY(require_finite_inputs({T0_, Ta_, T1_, t1_}));
  const Val T0 = T0_, Ta = Ta_, T1 = T1_, t1 = t1_;
  // The temperatures are compared as typed, as for the time.
  if (VQ_TRY(is_true(t1 <= 0))) return py_value_error("needs t1 > 0 and T1 strictly between Ta and T0");
  const PyValue &start_in = T0_, &ambient_in = Ta_, &measured_in = T1_;
  const int start = VQ_TRY(typed_order(start_in, ambient_in));
  const PyValue& lo = start < 0 ? start_in : ambient_in;
  const PyValue& hi = start < 0 ? ambient_in : start_in;
  if (start == 0 || VQ_TRY(typed_order(lo, measured_in)) >= 0 || VQ_TRY(typed_order(measured_in, hi)) >= 0)
    return py_value_error("needs t1 > 0 and T1 strictly between Ta and T0");
  // T1 next to T0 or to Ta, read as doubles, moves the constant's digits as
  // it moves the time's: there it is the logarithm of the typed ratio.
  const bool held = reading_holds(
      [](const auto& T0, const auto& Ta, const auto& T1, const auto& t1) {
        const Bounded ratio = (T0 - Ta) / (T1 - Ta);
        const bool near_one = ratio.value >= 0.5 && ratio.value <= 2.0;
        return (near_one ? log1p_of((T0 - T1) / (T1 - Ta)) : log_of(ratio)) / t1;
      },
      T0_, Ta_, T1_, t1_);
  if (!held) {
    const auto [start_q, ambient, measured, time] =
        VQ_TRY(typed_values(start_in, ambient_in, measured_in, t1_));
    const wide::Wide k = wide::log_ratio(start_q - ambient, measured - ambient) / wide::Wide(time);
    return result_dict({{"k", finite_result(wide::float_result(k))}});
  }
  // T1 next to T0 makes the ratio round next to 1, whose logarithm keeps few
  // digits; there it is log1p of (T0 - T1)/(T1 - Ta), as for the time.
  // Temperatures of opposite signs near the largest double have differences
  // beyond it: their halves, exact there, give the same ratios.
  const bool halved = !VQ_TRY(is_true(abs_value(T0 - Ta) <= 1.7976931348623157e308));
  const Val h0 = halved ? T0 / 2 : T0, ha = halved ? Ta / 2 : Ta, h1 = halved ? T1 / 2 : T1;
  const Val ratio = (h0 - ha) / (h1 - ha);
  if (VQ_TRY(within_factor_two(ratio))) {
    return result_dict({{"k", finite_result(math_fn("log1p", (h0 - h1) / (h1 - ha)) / t1)}});
  }
  return result_dict({{"k", finite_result(math_fn("log", ratio) / t1)}});
}

// Whether the age's doubles show what its typed inputs would: a fraction
// next to 1 read as a double keeps few digits of its distance from 1 (p =
// 0.999999999 moves the eighth digit of t), as does one among the
// subnormals of its size.
bool age_held(const PyValue& T, const PyValue& p) {
  return reading_holds(
      [](const auto& T, const auto& p) {
        const Bounded ln_inverse = p.value > 0.5 ? -log1p_of(p - 1) : p.value > 1e-300 ? log_of(1 / p) : -log_of(p);
        return T * ln_inverse / Bounded{std::log(2.0), 0x1p-52};
      },
      T, p);
}

PyResult radiometric_age(PyValue T_, PyValue p_) {
  VQ_TRY(require_finite_inputs({T_, p_}));
  const Val T = T_, p = p_;
  // p <= 1 as typed: 1.0000000000000001 reads as the double 1.
  if (VQ_TRY(is_true(T <= 0)) || !VQ_TRY(is_true(Val(0) < p)) ||
      VQ_TRY(typed_sign([](const auto& p) { return p - 1; }, p_)).sign > 0) {
    return py_value_error("needs a positive half-life T and a remaining fraction p in (0, 1]");
  }
  if (!age_held(T_, p_)) {
    const auto [half_life, fraction] = VQ_TRY(typed_values(T_, p_));
    const wide::Wide ln_inverse = -wide::log_ratio(fraction, Rational(1));
    const wide::Wide t = wide::Wide(half_life) * ln_inverse / wide::function(mpfr_log, wide::Wide(2L));
    return result_dict({{"t", finite_result(wide::float_result(t))}});
  }
  // ln(1/p) without rounding 1/p where that loses digits: next to 1 the
  // rounding of 1/p is as large as 1 - p itself, while from p = 0.5 up p - 1
  // is exact and log1p keeps every digit. Below 0.5 ln(1/p) keeps its digits
  // (the answers stay as they were) until 1/p leaves the double range, where
  // -ln p still has them.
  Val ln_inverse;
  if (VQ_TRY(is_true(Val(0.5) < p)))
    ln_inverse = -math_fn("log1p", p - 1);
  else if (VQ_TRY(is_true(Val(1e-300) < p)))
    ln_inverse = math_fn("log", Val(1) / p);
  else
    ln_inverse = -math_fn("log", p);
  return result_dict({{"t", finite_result(T * ln_inverse / math_fn("log", 2))}});
}

// The age by the other form of the law, -T log2(p), in place of a second run:
// of the typed inputs, wide, where the answer was worked out from them.
PyResult check_radiometric_age(PyValue T, PyValue p) {
  if (!age_held(T, p)) {
    const auto [half_life, fraction] = VQ_TRY(typed_values(T, p));
    const wide::Wide t = -(wide::Wide(half_life) * wide::function(mpfr_log2, wide::Wide(fraction)));
    return result_dict({{"t", finite_result(wide::float_result(t))}});
  }
  return result_dict({{"t", finite_result(-Val(T) * math_fn("log2", p))}});
}

}  // namespace

VQ_PROCEDURE_ROW(newton_cooling_time){
    .key = "newton_cooling_time",
    .inputs = {"T0", "Ta", "k", "T1"},
    .run = call_procedure<newton_cooling_time>,
};

VQ_PROCEDURE_ROW(newton_cooling_temperature){
    .key = "newton_cooling_temperature",
    .inputs = {"T0", "Ta", "k", "t"},
    .run = call_procedure<newton_cooling_temperature>,
};

VQ_PROCEDURE_ROW(newton_cooling_constant){
    .key = "newton_cooling_constant",
    .inputs = {"T0", "Ta", "T1", "t1"},
    .run = call_procedure<newton_cooling_constant>,
};

VQ_PROCEDURE_ROW(radiometric_age){
    .key = "radiometric_age",
    .inputs = {"T", "p"},
    .run = call_procedure<radiometric_age>,
    .check = CheckVariant::CheckDict,
    .check_dict = call_procedure<check_radiometric_age>,
};

}  // namespace vq
