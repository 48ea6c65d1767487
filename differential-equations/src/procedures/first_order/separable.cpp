// Separable equations in closed form: y' = a t^n y, and y' = k y^2 with the
// time at which its solution becomes infinite.
#include <string>

#include "procedures.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "procedures/wide_number.h"
#include "py/builtins.h"
#include "py/pyfmt.h"

namespace vq {
namespace {

// ln(y/y0) = a t^(n+1)/(n+1).
PyResult separable_power(PyValue a_, PyValue n_, PyValue y0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({a_, n_, y0_, t_}));
  const Val a = a_, n = n_, y0 = y0_, t = t_;
  if (VQ_TRY(is_true(n < 0)) || VQ_TRY(is_true(t < 0))) return py_value_error("needs n >= 0 and t >= 0");
  // y0 = 0 stays 0 at every time, however far the exponent lies beyond
  // the doubles.
  if (VQ_TRY(is_true(y0 == 0))) return result_dict({{"y", finite_result(Val(0.0))}});
  const Val power = pow(t, n + 1);
  // A power beyond the doubles (the runtime's Overflow) makes the exponent
  // infinite: for a < 0, y is then below every double, while for a > 0 its
  // overflow stands.
  if (!power.ok() && power.error().kind == PyErrorKind::Overflow && VQ_TRY(is_true(a < 0)))
    return result_dict({{"y", finite_result(Val(0.0))}});
  const Val e = a * power / (n + 1);
  const Val x = checked_exp(e);
  // An e^e below the normal doubles has lost digits that a large y0 brings
  // back into the answer, and one beyond them may be scaled back inside by
  // a small y0 (1e-300 e^800): the product is then taken in parts.
  if ((x.ok() && !normal_double(x)) || (!x.ok() && recomputable_refusal(x.error())))
    return result_dict({{"y", finite_result(exp_times(y0, e))}});
  return result_dict({{"y", finite_result(y0 * x)}});
}

// -1/y = k t - 1/y0: y = y0 / (1 - k y0 t), infinite at t = 1/(k y0).
PyResult quadratic_ode_blowup(PyValue k_, PyValue y0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({k_, y0_, t_}));
  const Val k = k_, y0 = y0_, t = t_;
  if (VQ_TRY(is_true(t < 0))) return py_value_error("needs t >= 0");
  const Val ky0 = k * y0;
  // Whether the solution has blown up by t is judged on 1 - k y0 t of the
  // inputs as typed, exactly, so that a t typed as the blow-up time is at it.
  // The same difference sharpens y next to the blow-up, where the rounding of
  // the product would be as large as the difference itself.
  const Val typed_ky0 = typed_fraction(k) * typed_fraction(y0);
  const Val typed_D = Val(1) - typed_ky0 * typed_fraction(t);
  if (VQ_TRY(is_true(typed_D <= 0))) {
    // The blow-up time is written with the digits that tell it from t, of
    // its exact value.
    std::string when;
    if (full_precision(ky0)) {
      when = text_apart_from_input(Rational(1) / VQ_TRY(typed_rational(typed_ky0)), t_);
    } else {
      when = wide::general_text(wide::Wide(Rational(1)) / wide::Wide(*typed_rational(typed_ky0)));
    }
    // 1 - k y0 t = 0 is a t typed as the blow-up time itself.
    const bool at = VQ_TRY(is_true(typed_D == 0));
    return py_value_error("the solution blows up at t = " + when + (at ? ", the requested time" : ", before the requested time"));
  }
  // A D or y beyond the normal doubles, or a subnormal y0 whose double has
  // lost digits of the typed value, takes the exact quotient.
  const Val D = float_value(typed_D);
  Val y = y0 / D;
  if (!full_precision(D) || !full_precision(y) || !full_precision(y0)) y = float_value(typed_fraction(y0) / typed_D);
  const PyValue result = VQ_TRY(result_dict({{"y", finite_result(y)}}));
  // Only a solution with k y0 > 0 blows up forward in time. A k y0 below the
  // doubles has a blow-up time beyond them.
  if (VQ_TRY(is_true(Val(0) < typed_ky0))) {
    const Val T = normal_double(ky0) && !any_subnormal({k_, y0_}) ? Val(1) / ky0 : float_value(Val(1) / typed_ky0);
    // After t, which 1 - k y0 t > 0 puts before it: with the digits that
    // tell the two apart (t = 0.142857142857 for k = 7, y0 = 1 comes before
    // 0.1428571428571).
    Val shown = finite_result(T);
    if (near_any(shown, {VQ_TRY(as_f64(t_))})) {
      const Rational blowup = Rational(1) / VQ_TRY(typed_rational(typed_ky0));
      shown = told_apart_output(shown, {VQ_TRY(typed_rational(t_))},
                                [&] { return std::optional<std::string>(rational_digits(blowup)); });
    }
    VQ_TRY(py_setitem(result, make_str("blowup_time"), VQ_TRY(shown.result())));
  }
  return result;
}

}  // namespace

VQ_PROCEDURE_ROW(separable_power){
    .key = "separable_power",
    .inputs = {"a", "n", "y0", "t"},
    .run = call_procedure<separable_power>,
};

VQ_PROCEDURE_ROW(quadratic_ode_blowup){
    .key = "quadratic_ode_blowup",
    .inputs = {"k", "y0", "t"},
    .run = call_procedure<quadratic_ode_blowup>,
};

}  // namespace vq
