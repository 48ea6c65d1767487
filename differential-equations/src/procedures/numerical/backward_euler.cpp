// backward_euler_method: y_{k+1} = y_k + h f(t_{k+1}, y_{k+1}), each step's
// equation solved by Newton's method from the explicit Euler predictor, with
// df/dy differentiated exactly once per call. A step is kept only where
// h |df/dy| < 1, the condition under which its solution is unique.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "handwritten/handwritten.h"
#include "handwritten/text_function.h"
#include "procedures.h"
#include "procedures/kept_answer.h"
#include "procedures/numerical/numerical.h"
#include "procedures/toolkit.h"
#include "py/kept.h"
#include "subject.h"
#include "symbolic/symmod/call.h"

namespace vq {

namespace {

constexpr int64_t kMostNewtonIterations = 100;

// F(t, y) through the runtime's call, or the first operand's error.
Val call_f(const PyValue& F, const Val& t, const Val& y) {
  if (!t.ok()) return t;
  if (!y.ok()) return y;
  const PyValue args[] = {t.value(), y.value()};
  return call_value(F, args);
}

// max(a, b): the left one on a tie, as the built-in keeps it.
Val larger(const Val& a, const Val& b) {
  const PyResultOf<bool> less = is_true(a < b);
  if (!less.ok()) return less.error();
  return less.value() ? b : a;
}

// Step i from y through the runtime's operations: the new y, or the first
// error or refusal of the step.
Val general_step(const PyValue& F, const PyValue& DF, const Val& t0, const Val& h, int64_t i, const Val& y) {
  const Val k = i;
  const Val t_next = VQ_TRY(t0 + (k + 1) * h);
  Val Y = VQ_TRY(y + h * call_f(F, t0 + k * h, y));

  // Newton's method on g(Y) = (Y - y) - h F(t_next, Y).
  bool converged = false;
  for (int64_t iteration = 0; iteration < kMostNewtonIterations && !converged; ++iteration) {
    const Val g = VQ_TRY((Y - y) - h * call_f(F, t_next, Y));
    const Val g_slope = VQ_TRY(1 - h * call_f(DF, t_next, Y));
    if (VQ_TRY(is_true(g_slope == 0))) return py_value_error("Newton's method met a zero derivative");
    const Val d = g / g_slope;
    Y = VQ_TRY(Y - d);
    // An absolute floor for iterates near 0, a relative test elsewhere.
    converged = VQ_TRY(is_true(abs_value(d) <= larger(1e-15, 4e-16 * abs_value(Y))));
  }
  if (!converged) return py_value_error("Newton's method did not converge for the implicit step");
  // Judged at the converged value, after Newton's method.
  if (VQ_TRY(is_true(1 <= h * abs_value(call_f(DF, t_next, Y)))))
    return py_value_error("the step is too large for a unique implicit solution (needs h*|df/dy| < 1)");
  if (!VQ_TRY(is_true(math_fn("isfinite", Y))) || VQ_TRY(is_true(1e100 < abs_value(Y))))
    return py_value_error("the numerical solution overflows");
  return Y;
}

// Work steps of general_step's operations: 3 for t_next, 4 for the
// predictor, 10 for each Newton iteration (3 for g, 2 for its slope, the
// quotient, the new iterate, and 3 for the convergence test), 2 for the
// uniqueness test and 1 for the size test.
constexpr uint64_t kStepWork = 10;
constexpr uint64_t kNewtonIterationWork = 10;

// general_step for float t0, h and y and F and DF made from text, in
// doubles: the same operations in the same order, so the same roundings,
// the same Newton iterates, and the same count of work steps. False, with
// nothing counted and y unchanged, for a step that is anything but ordinary
// (F or DF fails or is not finite, a zero slope, no convergence, a step too
// large, a new y outside the watched range) or that the work budget might
// not allow: general_step then takes it again and meets the same thing at
// the same operation.
bool float_step_value(const FloatFunction& F, FloatMemo& f_memo, const FloatFunction& DF, FloatMemo& df_memo,
                      double t0, double h, int64_t i, double y, double& y_new, double& predicted, uint64_t& work);

bool float_step(const FloatFunction& F, FloatMemo& f_memo, const FloatFunction& DF, FloatMemo& df_memo, double t0,
                double h, int64_t i, double& y) {
  double Y = 0.0, predicted = 0.0;
  uint64_t work = 0;
  if (!float_step_value(F, f_memo, DF, df_memo, t0, h, i, y, Y, predicted, work) || !count_work_steps(work))
    return false;
  y = Y;
  return true;
}

// The value after step i from y, in doubles, the increment of its explicit
// predictor and the work steps it takes, counting nothing: false for a step
// that is anything but ordinary.
bool float_step_value(const FloatFunction& F, FloatMemo& f_memo, const FloatFunction& DF, FloatMemo& df_memo,
                      double t0, double h, int64_t i, double y, double& y_new, double& predicted, uint64_t& work) {
  auto call = [](const FloatFunction& f, FloatMemo& memo, double t, double v, double& out) {
    const double args[] = {t, v};
    return float_function_value(f, args, out, memo);
  };
  const double k = static_cast<double>(i);
  const double t_next = t0 + (k + 1) * h;
  double slope;
  if (!call(F, f_memo, t0 + k * h, y, slope)) return false;
  predicted = h * slope;
  double Y = y + predicted;
  work = kStepWork;
  bool converged = false;
  for (int64_t iteration = 0; iteration < kMostNewtonIterations && !converged; ++iteration) {
    double f, df;
    if (!call(F, f_memo, t_next, Y, f) || !call(DF, df_memo, t_next, Y, df)) return false;
    const double g = (Y - y) - h * f;
    const double g_slope = 1 - h * df;
    if (g_slope == 0) return false;
    const double d = g / g_slope;
    Y = Y - d;
    const double relative = 4e-16 * std::fabs(Y);
    converged = std::fabs(d) <= (1e-15 < relative ? relative : 1e-15);
    work += kNewtonIterationWork;
  }
  double df;
  if (!converged || !call(DF, df_memo, t_next, Y, df) || 1 <= h * std::fabs(df) || !(std::fabs(Y) <= 1e100))
    return false;
  y_new = Y;
  return true;
}

// Whether the run from y0 to its answer y is lost to its rounding, as
// rounding_reaches_digits judges it by the same steps in doubles with every
// new value moved by a unit in the last place of the values it was added
// from. A moved step that is anything but ordinary where the run's was is as
// far from the answer as can be. Counts no work steps.
bool lost_to_rounding(const FloatFunction& F, const FloatFunction& DF, double t0, double h, double y0, int64_t steps,
                      double y) {
  FloatMemo f_memo(F.program), df_memo(DF.program);
  double run = y0, moved = y0, size = std::fabs(y0);
  for (int64_t i = 0; i < steps; ++i) {
    // The run's own step again, for its rounding error where the step is
    // its predictor's addition, Newton's method having left it as it was.
    double next = 0.0, predicted = 0.0;
    uint64_t work = 0;
    if (!float_step_value(F, f_memo, DF, df_memo, t0, h, i, run, next, predicted, work)) return true;
    const double rounding = addition_error(run, predicted, next);
    run = next;
    if (!float_step_value(F, f_memo, DF, df_memo, t0, h, i, moved, next, predicted, work)) return true;
    moved = moved_by_rounding(moved, predicted, next, static_cast<uint64_t>(i), rounding);
    size = std::max(size, std::fabs(moved));
  }
  return rounding_reaches_digits(y, moved, size);
}

PyResult backward_euler_steps(PyValue f, PyValue t0_in, PyValue y0_in, PyValue h_in, PyValue n_in) {
  VQ_TRY(require_finite_inputs({t0_in, y0_in, h_in}));
  const Val n = VQ_TRY(to_int(n_in));
  const Val t0 = t0_in, h = h_in;
  if (VQ_TRY(is_true(h <= 0)) || !(VQ_TRY(is_true(1 <= n)) && VQ_TRY(is_true(n <= 10000))))
    return py_value_error("needs h > 0 and 1 <= n <= 10000");

  // Read, differentiated and compiled once, after the numbers passed.
  const PyValue names = make_tuple({make_str("t"), make_str("y")});
  const PyValue expr = VQ_TRY(call_handwritten("differential_equations:parse_text", {f}));
  const PyValue F = VQ_TRY(call_handwritten("differential_equations:compile_float", {expr, names}));
  const PyValue diff_args[] = {expr, module_symbol_y()};
  const PyValue dexpr = VQ_TRY(sympy_call("diff", diff_args));
  const PyValue DF = VQ_TRY(call_handwritten("differential_equations:compile_float", {dexpr, names}));

  // The steps go in doubles while the times and the value are floats and F
  // and DF were made from text; any other step through the runtime's
  // operations.
  const bool float_times = t0_in.is(PyKind::Float) && h_in.is(PyKind::Float);
  const FloatFunction* fast_f = float_times ? float_function_of(F) : nullptr;
  const FloatFunction* fast_df = float_times ? float_function_of(DF) : nullptr;
  // The parts of F and DF in t alone are evaluated once at each time: every
  // Newton iteration of a step, and the next step's predictor, meet the
  // same time again.
  std::optional<FloatMemo> f_memo, df_memo;
  if (fast_f != nullptr && fast_df != nullptr) {
    f_memo.emplace(fast_f->program);
    df_memo.emplace(fast_df->program);
  }
  Val y = y0_in;
  bool y_is_float = y0_in.is(PyKind::Float);
  double y_float = y_is_float ? y0_in.as_float() : 0.0;
  const int64_t steps = VQ_TRY(py_index(n.value()));
  for (int64_t i = 0; i < steps; ++i) {
    if (fast_f != nullptr && fast_df != nullptr && y_is_float &&
        float_step(*fast_f, *f_memo, *fast_df, *df_memo, t0_in.as_float(), h_in.as_float(), i, y_float))
      continue;
    if (y_is_float) y = y_float;
    y = VQ_TRY(general_step(F, DF, t0, h, i, y));
    y_is_float = y.value().is(PyKind::Float);
    if (y_is_float) y_float = y.value().as_float();
  }
  if (y_is_float) y = y_float;
  // The answer is checked for rounding errors that reach its digits, where
  // the numbers are doubles: every step then goes as in doubles. The runs
  // behind a figure are drawn, not shown to twelve digits, and go without it.
  const FloatFunction* compiled_f = float_function_of(F);
  const FloatFunction* compiled_df = float_function_of(DF);
  const std::optional<double> t0_d = exact_double(t0_in), h_d = exact_double(h_in), y0_d = exact_double(y0_in);
  if (!answers_may_be_kept() && compiled_f != nullptr && compiled_df != nullptr && t0_d && h_d && y0_d && y_is_float &&
      lost_to_rounding(*compiled_f, *compiled_df, *t0_d, *h_d, *y0_d, steps, y_float))
    return py_value_error(kLostToRounding);
  return result_dict({
      {"y_n", finite_result(y)},
      {"t_n", finite_result(t0 + n * h)},
  });
}

}  // namespace

PyResult backward_euler_method(PyValue f, PyValue t0_in, PyValue y0_in, PyValue h_in, PyValue n_in) {
  // The check's run takes the answer kept.
  const PyValue inputs[] = {f, t0_in, y0_in, h_in, n_in};
  return kept_answer("backward_euler_method", inputs,
                     [&] { return backward_euler_steps(f, t0_in, y0_in, h_in, n_in); });
}

VQ_PROCEDURE_ROW(backward_euler_method){
    .key = "backward_euler_method",
    .inputs = {"f", "t0", "y0", "h", "n"},
    .run = call_procedure<backward_euler_method>,
};

}  // namespace vq
