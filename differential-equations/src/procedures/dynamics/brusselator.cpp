// brusselator_hopf: the Brusselator's equilibrium (a, b/a), its type from
// the Jacobian [[b - 1, a^2], [-b, -a^2]], and the Hopf value b = 1 + a^2
// where the trace changes sign. The type is decided on the inputs as typed,
// so b = 1 + a^2 is a center exactly when it holds for the typed decimals
// (a = 0.3, b = 1.09 is one, whose doubles leave the trace a unit off 0);
// the numeric outputs come from the inputs themselves.
#include <optional>
#include <string>

#include "procedures.h"
#include "procedures/dynamics/dynamics.h"
#include "procedures/dynamics/equilibrium.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"

namespace vq {

namespace {

// 1 + a^2 in doubles to 12 digits, or where those would write it as b,
// which it is not, or across it, with the digits of 1 + A^2 of a as typed
// that tell it from b as typed.
Val hopf_value(const Val& a, const Val& A, const Val& B) {
  const Val shown = finite_result(1 + a * a);
  if (!B.ok()) return shown;
  const PyResultOf<double> b_value = as_f64(B.value());
  if (!b_value.ok() || !near_any(shown, {*b_value})) return shown;
  const PyResultOf<Rational> b_typed = typed_rational(B), hopf = typed_rational(1 + A * A);
  if (!b_typed.ok() || !hopf.ok()) return shown;
  return told_apart_output(shown, {b_typed.value()},
                           [&] { return std::optional<std::string>(rational_digits(hopf.value())); });
}

}  // namespace

PyResult brusselator_hopf(PyValue a_in, PyValue b_in) {
  VQ_TRY(require_finite_inputs({a_in, b_in}));
  const Val a = a_in, b = b_in;
  if (VQ_TRY(is_true(a <= 0)) || VQ_TRY(is_true(b <= 0))) return py_value_error("needs a > 0 and b > 0");

  const Val A = typed_fraction(a), B = typed_fraction(b);
  const PyValue T = VQ_TRY((B - 1) - A * A);
  // (b - 1)(-a^2) + a^2 b reduces to a^2.
  const PyValue D = VQ_TRY(A * A);
  const PyValue verdict =
      VQ_TRY(nonlinear_verdict(VQ_TRY(classify_equilibrium(T, D, make_bool(false), make_bool(false)))));

  return result_dict({
      {"x_eq", finite_result(a)},
      // A subnormal input's double is short of the digits typed.
      {"y_eq", finite_result(any_subnormal({a_in, b_in}) ? float_value(B / A) : b / a)},
      // Beside b, which the type is judged on, b = 1 + a^2 keeps the digits
      // that tell it from b, on the side the typed trace puts it (a =
      // 1.0000001 gives 2.00000020000001, beyond b = 2.0000002).
      {"b_critical", hopf_value(a, A, B)},
      {"type", item(verdict, 0)},
      {"stability", item(verdict, 1)},
  });
}

VQ_PROCEDURE_ROW(brusselator_hopf){
    .key = "brusselator_hopf",
    .inputs = {"a", "b"},
    .run = call_procedure<brusselator_hopf>,
};

}  // namespace vq
