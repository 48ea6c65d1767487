// The convolution (f * g)(t), the integral over [0, t] of f(u) g(t - u), by
// tanh-sinh quadrature at 20 digits over the two halves of the interval. The
// functions themselves are evaluated in double precision.
#include <utility>

#include "handwritten/handwritten.h"
#include "numeric/mpmath.h"
#include "numeric/mpprec.h"
#include "numeric/pympf/context.h"
#include "procedures.h"
#include "procedures/linear/linear.h"
#include "procedures/toolkit.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"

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

}  // namespace

PyResult convolution_integral(PyValue f, PyValue g, PyValue t) {
  VQ_TRY(require_finite_inputs({t}));
  if (VQ_TRY(is_true(Val(t) < 0))) return py_value_error("t must be >= 0");
  if (VQ_TRY(is_true(Val(t) == 0))) return result_dict({{"value", 0.0}});
  const PyValue names = make_tuple({make_str("t")});
  PyValue fc = VQ_TRY(call_handwritten("differential_equations:_fn", {f, names}));
  PyValue gc = VQ_TRY(call_handwritten("differential_equations:_fn", {g, names}));
  PyValue I, E;
  {
    SavedPrecision saved;
    VQ_TRY(mp_enter_precision("workdps", make_int(20)));
    const PyValue points = make_list({make_int(0), VQ_TRY((Val(t) / 2).result()), t});
    const PyValue args[] = {convolution_integrand(std::move(fc), std::move(gc), t), points};
    const KwArg kwargs[] = {{"error", make_bool(true)}};
    const std::vector<PyValue> result = VQ_TRY(iter_values(VQ_TRY(mpmath_call("quad", args, kwargs))));
    if (result.size() != 2) return py_value_error("unpack");
    I = result[0];
    E = result[1];
  }
  // A quadrature that met values beyond the doubles (t = 1e308) ends in a NaN
  // that is no real number: it did not converge either.
  if (!is_real_number(I)) return py_value_error("the convolution integral did not converge");
  const PyValue bound_args[] = {make_float(1.0), VQ_TRY(py_abs(I))};
  const Val bound = Val(1e-13) * VQ_TRY(py_min_max(bound_args, true));
  if (VQ_TRY(is_true(bound < E))) return py_value_error("the convolution integral did not converge");
  return result_dict({{"value", finite_result(float_value(I))}});
}

VQ_PROCEDURE_ROW(convolution_integral){
    .key = "convolution_integral",
    .inputs = {"f", "g", "t"},
    .run = call_procedure<convolution_integral>,
};

}  // namespace vq
