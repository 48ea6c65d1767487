// runge_kutta_4_system: the classical Runge-Kutta method on the pair
// x' = f(t, x, y), y' = g(t, x, y), both texts compiled once into functions
// of (t, x, y). At every stage f is evaluated before g, on the same three
// values; only the current state is held.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "handwritten/handwritten.h"
#include "handwritten/text_function.h"
#include "procedures.h"
#include "procedures/kept_answer.h"
#include "procedures/numerical/kept_steps.h"
#include "procedures/numerical/numerical.h"
#include "procedures/toolkit.h"
#include "py/compare.h"

namespace vq {

namespace {

// F(t, x, y) through the runtime's call, or the first operand's error.
Val call_f(const PyValue& F, const Val& t, const Val& x, const Val& y) {
  for (const Val* v : {&t, &x, &y})
    if (!v->ok()) return *v;
  const PyValue args[] = {t.value(), x.value(), y.value()};
  return call_value(F, args);
}

constexpr const char* kOverflow = "the numerical solution overflows";

// The state of the pair between steps.
struct Pair {
  Val x, y;
};

// Step i from (x, y) through the runtime's operations: the new pair, or the
// first error of the step.
PyResultOf<Pair> general_step(const PyValue& F, const PyValue& G, const Val& t0, const Val& h, int64_t i, const Val& x,
                              const Val& y) {
  const Val k = i;
  const Val t = t0 + k * h;
  const Val k1x = VQ_TRY(call_f(F, t, x, y));
  const Val k1y = VQ_TRY(call_f(G, t, x, y));
  const Val t_half = t + h / 2;
  const Val x2 = x + (h * k1x) / 2, y2 = y + (h * k1y) / 2;
  const Val k2x = VQ_TRY(call_f(F, t_half, x2, y2));
  const Val k2y = VQ_TRY(call_f(G, t_half, x2, y2));
  const Val x3 = x + (h * k2x) / 2, y3 = y + (h * k2y) / 2;
  const Val k3x = VQ_TRY(call_f(F, t_half, x3, y3));
  const Val k3y = VQ_TRY(call_f(G, t_half, x3, y3));
  // The fourth stage's time from the counter, not t + h.
  const Val t1 = t0 + (k + 1) * h;
  const Val x4 = x + h * k3x, y4 = y + h * k3y;
  const Val k4x = VQ_TRY(call_f(F, t1, x4, y4));
  const Val k4y = VQ_TRY(call_f(G, t1, x4, y4));
  const Val x_next = x + (h * (((k1x + 2 * k2x) + 2 * k3x) + k4x)) / 6;
  const Val y_next = y + (h * (((k1y + 2 * k2y) + 2 * k3y) + k4y)) / 6;
  const Val x_new = VQ_TRY(x_next);
  const Val y_new = VQ_TRY(y_next);

  const bool finite = VQ_TRY(is_true(math_fn("isfinite", x_new))) && VQ_TRY(is_true(math_fn("isfinite", y_new)));
  if (!finite) return py_value_error(kOverflow);
  const PyValue sizes[] = {VQ_TRY(abs_value(x_new)), VQ_TRY(abs_value(y_new))};
  if (VQ_TRY(is_true(1e100 < Val(py_min_max(sizes, true))))) return py_value_error(kOverflow);
  return Pair{x_new, y_new};
}

// Work steps of general_step's operations: 2 for t, 2 for the half time, 3
// for each of the six midpoint arguments, 3 for t1, 2 for each fourth-stage
// argument, 8 for each new value, 1 for the larger size and 1 for its test.
constexpr uint64_t kStepWork = 41;

// general_step for float t0, h, x and y and F and G made from text, in
// doubles: the same operations in the same order, so the same roundings, and
// the same count of work steps. False, with nothing counted and x, y
// unchanged, for a step that is anything but ordinary (F or G fails or is not
// finite at a stage, the new pair leaves the watched range) or that the work
// budget might not allow: general_step then takes it again and meets the
// same thing at the same operation.
bool float_step_values(const FloatFunction& F, FloatMemo& f_memo, const FloatFunction& G, FloatMemo& g_memo, double t0,
                       double h, int64_t i, double x, double y, double& x_new, double& y_new, double& dx, double& dy);

bool float_step(const FloatFunction& F, FloatMemo& f_memo, const FloatFunction& G, FloatMemo& g_memo, double t0,
                double h, int64_t i, double& x, double& y, double& x_rounding, double& y_rounding) {
  double x_new = 0.0, y_new = 0.0, dx = 0.0, dy = 0.0;
  if (!float_step_values(F, f_memo, G, g_memo, t0, h, i, x, y, x_new, y_new, dx, dy)) return false;
  if (!(std::fabs(x_new) <= 1e100) || !(std::fabs(y_new) <= 1e100) || !count_work_steps(kStepWork)) return false;
  x_rounding = addition_error(x, dx, x_new);
  y_rounding = addition_error(y, dy, y_new);
  x = x_new;
  y = y_new;
  return true;
}

// The pair after step i from (x, y), in doubles, and the increments added
// to form it, counting nothing: false where F or G fails or is not finite
// at a stage.
bool float_step_values(const FloatFunction& F, FloatMemo& f_memo, const FloatFunction& G, FloatMemo& g_memo, double t0,
                       double h, int64_t i, double x, double y, double& x_new, double& y_new, double& dx, double& dy) {
  // F then G at one point, as the stages call them.
  auto FG = [&](double t, double a, double b, double& fa, double& gb) {
    const double args[] = {t, a, b};
    return float_function_value(F, args, fa, f_memo) && float_function_value(G, args, gb, g_memo);
  };
  const double k = static_cast<double>(i);
  const double t = t0 + k * h;
  double k1x, k1y, k2x, k2y, k3x, k3y, k4x, k4y;
  if (!FG(t, x, y, k1x, k1y)) return false;
  const double t_half = t + h / 2;
  if (!FG(t_half, x + (h * k1x) / 2, y + (h * k1y) / 2, k2x, k2y)) return false;
  if (!FG(t_half, x + (h * k2x) / 2, y + (h * k2y) / 2, k3x, k3y)) return false;
  if (!FG(t0 + (k + 1) * h, x + h * k3x, y + h * k3y, k4x, k4y)) return false;
  dx = (h * (((k1x + 2 * k2x) + 2 * k3x) + k4x)) / 6;
  dy = (h * (((k1y + 2 * k2y) + 2 * k3y) + k4y)) / 6;
  x_new = x + dx;
  y_new = y + dy;
  return true;
}

// The moved run beside a run: its pair (NaN once a step fails) and the
// largest sizes each of its values met.
struct MovedRun {
  double x = 0.0, y = 0.0, x_size = 0.0, y_size = 0.0;
};

// Step i of the moved run: both values stepped in doubles and moved by
// moved_by_rounding with the run's rounding errors at that step, the largest
// sizes updated; NaN once a step fails.
void moved_step(const FloatFunction& F, FloatMemo& f_memo, const FloatFunction& G, FloatMemo& g_memo, double t0,
                double h, int64_t i, MovedRun& m, double x_rounding, double y_rounding) {
  double xn = 0.0, yn = 0.0, dx = 0.0, dy = 0.0;
  if (std::isnan(m.x) || std::isnan(m.y) ||
      !float_step_values(F, f_memo, G, g_memo, t0, h, i, m.x, m.y, xn, yn, dx, dy) || !std::isfinite(xn) ||
      !std::isfinite(yn)) {
    m.x = m.y = std::nan("");
    return;
  }
  m.x = moved_by_rounding(m.x, dx, xn, 2 * static_cast<uint64_t>(i), x_rounding);
  m.y = moved_by_rounding(m.y, dy, yn, 2 * static_cast<uint64_t>(i) + 1, y_rounding);
  m.x_size = std::max(m.x_size, std::fabs(m.x));
  m.y_size = std::max(m.y_size, std::fabs(m.y));
}

PyResult rk4_system_steps(PyValue f, PyValue g, PyValue t0_in, PyValue x0_in, PyValue y0_in, PyValue h_in,
                          PyValue n_in) {
  VQ_TRY(require_finite_inputs({t0_in, x0_in, y0_in, h_in}));
  const Val n = VQ_TRY(to_int(n_in));
  const Val t0 = t0_in, h = h_in;
  if (VQ_TRY(is_true(h <= 0)) || !(VQ_TRY(is_true(1 <= n)) && VQ_TRY(is_true(n <= 10000))))
    return py_value_error("needs h > 0 and 1 <= n <= 10000");

  const PyValue names = make_tuple({make_str("t"), make_str("x"), make_str("y")});
  const PyValue F = VQ_TRY(call_handwritten("differential_equations:_fn", {f, names}));
  const PyValue G = VQ_TRY(call_handwritten("differential_equations:_fn", {g, names}));

  // The steps go in doubles while the times and the state are floats and F
  // and G were made from text; any other step through the runtime's
  // operations.
  const bool float_times = t0_in.is(PyKind::Float) && h_in.is(PyKind::Float);
  const FloatFunction* fast_f = float_times ? float_function_of(F) : nullptr;
  const FloatFunction* fast_g = float_times ? float_function_of(G) : nullptr;
  // Beside the run, where f and g were made from text and the numbers are
  // doubles, the same steps in doubles with every new value moved by a unit
  // in the last place of the values it was added from, as a rounding error
  // moves it: where the answer's digits depend on the run's rounding the
  // moved run lands far from it. The runs behind a figure are drawn, not
  // shown to twelve digits, and go without it.
  const FloatFunction* compiled_f = float_function_of(F);
  const FloatFunction* compiled_g = float_function_of(G);
  const std::optional<double> t0_d = exact_double(t0_in), h_d = exact_double(h_in);
  const std::optional<double> x0_d = exact_double(x0_in), y0_d = exact_double(y0_in);
  const bool watched =
      !answers_may_be_kept() && compiled_f != nullptr && compiled_g != nullptr && t0_d && h_d && x0_d && y0_d;
  // The parts of F and G in t alone are evaluated once at each time: the
  // middle stages, and the next step, meet the same times again.
  std::optional<FloatMemo> f_memo, g_memo;
  if (compiled_f != nullptr && compiled_g != nullptr) {
    f_memo.emplace(compiled_f->program);
    g_memo.emplace(compiled_g->program);
  }
  Val x = x0_in, y = y0_in;
  bool floats = x0_in.is(PyKind::Float) && y0_in.is(PyKind::Float);
  double xf = floats ? x0_in.as_float() : 0.0, yf = floats ? y0_in.as_float() : 0.0;
  // Only an answer's run has a moved run beside it, and such a run keeps no
  // states.
  const double xm = x0_d.value_or(0.0), ym = y0_d.value_or(0.0);
  MovedRun moved{xm, ym, std::fabs(xm), std::fabs(ym)};
  const int64_t steps = VQ_TRY(py_index(n.value()));
  // While figures run the model, from the latest state kept of a run of the
  // same pair, start and step (and t0, where f or g reads t).
  thread_local KeptStates<std::array<double, 2>> kept;
  KeptRun<std::array<double, 2>> run;
  if (fast_f != nullptr && fast_g != nullptr && floats) {
    auto key = [&] {
      return kept_states_key("rk4_system", {&fast_f->program, &fast_g->program}, t0_in.as_float(), {xf, yf},
                             h_in.as_float());
    };
    std::array<double, 2> state = {xf, yf};
    run = KeptRun<std::array<double, 2>>(kept, key, state, steps, kStepWork);
    xf = state[0];
    yf = state[1];
  }
  for (int64_t i = run.start(); i < steps; ++i) {
    double x_rounding = 0.0, y_rounding = 0.0;
    if (fast_f != nullptr && fast_g != nullptr && floats &&
        float_step(*fast_f, *f_memo, *fast_g, *g_memo, t0_in.as_float(), h_in.as_float(), i, xf, yf, x_rounding,
                   y_rounding)) {
      if (watched)
        moved_step(*compiled_f, *f_memo, *compiled_g, *g_memo, *t0_d, *h_d, i, moved, x_rounding, y_rounding);
      run.passed(i + 1, {xf, yf});
      continue;
    }
    run.stop();
    if (watched) moved_step(*compiled_f, *f_memo, *compiled_g, *g_memo, *t0_d, *h_d, i, moved, 0.0, 0.0);
    if (floats) {
      x = xf;
      y = yf;
    }
    const Pair next = VQ_TRY(general_step(F, G, t0, h, i, x, y));
    x = next.x;
    y = next.y;
    floats = x.value().is(PyKind::Float) && y.value().is(PyKind::Float);
    if (floats) {
      xf = x.value().as_float();
      yf = y.value().as_float();
    }
  }
  if (floats) {
    x = xf;
    y = yf;
  }
  if (watched && floats &&
      (rounding_reaches_digits(xf, moved.x, moved.x_size) || rounding_reaches_digits(yf, moved.y, moved.y_size)))
    return py_value_error(kLostToRounding);
  return result_dict({
      {"x_n", finite_result(x)},
      {"y_n", finite_result(y)},
      {"t_n", finite_result(t0 + n * h)},
  });
}

}  // namespace

PyResult runge_kutta_4_system(PyValue f, PyValue g, PyValue t0_in, PyValue x0_in, PyValue y0_in, PyValue h_in,
                              PyValue n_in) {
  // The check's run takes the answer kept.
  const PyValue inputs[] = {f, g, t0_in, x0_in, y0_in, h_in, n_in};
  return kept_answer("runge_kutta_4_system", inputs,
                     [&] { return rk4_system_steps(f, g, t0_in, x0_in, y0_in, h_in, n_in); });
}

VQ_PROCEDURE_ROW(runge_kutta_4_system){
    .key = "runge_kutta_4_system",
    .inputs = {"f", "g", "t0", "x0", "y0", "h", "n"},
    .run = call_procedure<runge_kutta_4_system>,
};

}  // namespace vq
