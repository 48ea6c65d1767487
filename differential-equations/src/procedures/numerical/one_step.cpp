// The fixed-step solver of y' = f(t, y) by the explicit Euler, Heun,
// midpoint and classical Runge-Kutta rules, and the four capabilities that
// hand it a typed f. Every time is rebuilt from t0 and the step index, never
// accumulated, and every stage follows its formula's grouping, so the last
// digits of an answer are fixed by the formula alone.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "handwritten/handwritten.h"
#include "handwritten/text_function.h"
#include "procedures.h"
#include "procedures/kept_answer.h"
#include "procedures/numerical/kept_steps.h"
#include "procedures/numerical/numerical.h"
#include "procedures/toolkit.h"

namespace vq {

namespace {

// f(a, b) through the runtime's call, or the first operand's error.
Val call_f(const PyValue& f, const Val& a, const Val& b) {
  if (!a.ok()) return a;
  if (!b.ok()) return b;
  const PyValue args[] = {a.value(), b.value()};
  return call_value(f, args);
}

constexpr const char* kOverflow = "the numerical solution overflows";

// Step i of the rule from y through the runtime's operations: the new y, or
// the first error of the step.
Val general_step(OneStepMethod method, const PyValue& f, const Val& t0, const Val& h, int64_t i, const Val& y_in) {
  const Val k = i;
  const Val t = t0 + k * h;
  Val y;
  switch (method) {
    case OneStepMethod::Euler: {
      const Val f1 = call_f(f, t, y_in);
      y = VQ_TRY(y_in + h * f1);
      break;
    }
    case OneStepMethod::Heun: {
      const Val k1 = VQ_TRY(call_f(f, t, y_in));
      const Val k2 = VQ_TRY(call_f(f, t0 + (k + 1) * h, y_in + h * k1));
      y = VQ_TRY(y_in + (h * (k1 + k2)) / 2);
      break;
    }
    case OneStepMethod::Midpoint: {
      const Val k1 = VQ_TRY(call_f(f, t, y_in));
      const Val k2 = VQ_TRY(call_f(f, t + h / 2, y_in + (h * k1) / 2));
      y = VQ_TRY(y_in + h * k2);
      break;
    }
    case OneStepMethod::Rk4: {
      const Val k1 = VQ_TRY(call_f(f, t, y_in));
      const Val k2 = VQ_TRY(call_f(f, t + h / 2, y_in + (h * k1) / 2));
      const Val k3 = VQ_TRY(call_f(f, t + h / 2, y_in + (h * k2) / 2));
      const Val k4 = VQ_TRY(call_f(f, t0 + (k + 1) * h, y_in + h * k3));
      y = VQ_TRY(y_in + (h * (((k1 + 2 * k2) + 2 * k3) + k4)) / 6);
      break;
    }
  }
  // Only y is watched; a size of exactly 1e100 still passes.
  if (!VQ_TRY(is_true(math_fn("isfinite", y))) || VQ_TRY(is_true(1e100 < abs_value(y)))) return py_value_error(kOverflow);
  return y;
}

// The work steps of a step of the rule, as general_step counts them: 2 for
// t, one for each product, quotient and sum of its stages and of the new y
// (k + 1 included), and 1 for the size test.
constexpr uint64_t step_work(OneStepMethod method) {
  switch (method) {
    case OneStepMethod::Euler:
      return 5;
    case OneStepMethod::Heun:
      return 12;
    case OneStepMethod::Midpoint:
      return 10;
    case OneStepMethod::Rk4:
      return 26;
  }
  return 0;
}

// The rule's name in the key of its kept states.
std::string_view method_name(OneStepMethod method) {
  switch (method) {
    case OneStepMethod::Euler:
      return "euler";
    case OneStepMethod::Heun:
      return "heun";
    case OneStepMethod::Midpoint:
      return "midpoint";
    case OneStepMethod::Rk4:
      return "rk4";
  }
  return "";
}

// general_step for float t0, h and y and an f made from text, in doubles,
// with the rounding error of its last addition:
// the same operations in the same order, so the same roundings, and the
// same count of work steps. False, with nothing counted and y unchanged, for
// a step that is anything but ordinary (f fails or is not finite at a stage,
// the new y leaves the watched range) or that the work budget might not
// allow: general_step then takes it again and meets the same thing at the
// same operation. Ints of the formula are exact doubles here (k <= 10000).
bool float_step_value(OneStepMethod method, const FloatFunction& f, FloatMemo& memo, double t0, double h, int64_t i,
                      double y, double& y_new, double& increment);

bool float_step(OneStepMethod method, const FloatFunction& f, FloatMemo& memo, double t0, double h, int64_t i,
                double& y, double& rounding) {
  double y_new = 0.0, increment = 0.0;
  if (!float_step_value(method, f, memo, t0, h, i, y, y_new, increment)) return false;
  if (!(std::fabs(y_new) <= 1e100) || !count_work_steps(step_work(method))) return false;
  rounding = addition_error(y, increment, y_new);
  y = y_new;
  return true;
}

// The value after step i of the rule from y, in doubles, and the increment
// added to y to form it, counting nothing: false where f fails or is not
// finite at a stage.
bool float_step_value(OneStepMethod method, const FloatFunction& f, FloatMemo& memo, double t0, double h, int64_t i,
                      double y, double& y_new, double& increment) {
  auto F = [&](double a, double b, double& out) {
    const double args[] = {a, b};
    return float_function_value(f, args, out, memo);
  };
  const double k = static_cast<double>(i);
  const double t = t0 + k * h;
  switch (method) {
    case OneStepMethod::Euler: {
      double f1;
      if (!F(t, y, f1)) return false;
      increment = h * f1;
      break;
    }
    case OneStepMethod::Heun: {
      double k1, k2;
      if (!F(t, y, k1) || !F(t0 + (k + 1) * h, y + h * k1, k2)) return false;
      increment = (h * (k1 + k2)) / 2;
      break;
    }
    case OneStepMethod::Midpoint: {
      double k1, k2;
      if (!F(t, y, k1) || !F(t + h / 2, y + (h * k1) / 2, k2)) return false;
      increment = h * k2;
      break;
    }
    case OneStepMethod::Rk4: {
      double k1, k2, k3, k4;
      if (!F(t, y, k1) || !F(t + h / 2, y + (h * k1) / 2, k2) || !F(t + h / 2, y + (h * k2) / 2, k3) ||
          !F(t0 + (k + 1) * h, y + h * k3, k4))
        return false;
      increment = (h * (((k1 + 2 * k2) + 2 * k3) + k4)) / 6;
      break;
    }
  }
  y_new = y + increment;
  return true;
}

// Step i of the moved run beside a run: its value `moved` stepped in doubles
// and moved by moved_by_rounding with the run's rounding error at that step,
// and `size`, the largest size it has met; NaN once a step fails.
void moved_step(OneStepMethod method, const FloatFunction& f, FloatMemo& memo, double t0, double h, int64_t i,
                double& moved, double& size, double run_error) {
  double next = 0.0, increment = 0.0;
  if (std::isnan(moved) || !float_step_value(method, f, memo, t0, h, i, moved, next, increment) ||
      !std::isfinite(next)) {
    moved = std::nan("");
    return;
  }
  moved = moved_by_rounding(moved, increment, next, static_cast<uint64_t>(i), run_error);
  size = std::max(size, std::fabs(moved));
}

}  // namespace

const char* const kLostToRounding = "the result is lost to the rounding errors of the steps (ill-conditioned inputs)";

double moved_by_rounding(double before, double increment, double after, uint64_t index, double run_error) {
  // A bit of the index mixed by splitmix64's finalizer: up or down with no
  // pattern in the index, and the same for every run that meets it.
  uint64_t z = index + 0x9e3779b97f4a7c15;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  z ^= z >> 31;
  const double terms = std::max({std::fabs(before), std::fabs(increment), std::fabs(after)});
  const double unit = std::nextafter(terms, HUGE_VAL) - terms;
  return ((z & 1) != 0 ? after + kMovedUnits * unit : after - kMovedUnits * unit) + kMovedUnits * run_error;
}

double addition_error(double before, double increment, double after) {
  if (before + increment != after) return 0.0;
  const double b = after - before;
  return (before - (after - b)) + (increment - b);
}

bool rounding_reaches_digits(double y, double moved, double size) {
  if (!std::isfinite(moved)) return true;
  // The moved run's distance, scaled back to one unit moved at each step.
  const double distance = std::fabs(moved - y) / kMovedUnits;
  // An answer of 0 stands where the moved run stays within the rounding of
  // the sizes the run met, as a sum below its terms' rounding is 0 (or
  // within the units below the normal doubles, where a run of zeros moves).
  if (y == 0) return !(distance <= 1e-13 * size || distance < 1e-300);
  // A tenth of a unit of the twelfth significant digit of y: a margin for
  // the moved run's own roundings, which may fall either way of the run's.
  const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(y))) - 11);
  return !(distance <= 0.1 * unit);
}

std::optional<double> exact_double(const PyValue& v) {
  if (v.is(PyKind::Float)) return v.as_float();
  if (v.is(PyKind::Int) && v.as_int() >= -(int64_t{1} << 53) && v.as_int() <= (int64_t{1} << 53))
    return static_cast<double>(v.as_int());
  return std::nullopt;
}

PyResult one_step_solve(OneStepMethod method, const PyValue& f, const PyValue& t0_in, const PyValue& y0_in,
                        const PyValue& h_in, const PyValue& n_in) {
  VQ_TRY(require_finite_inputs({t0_in, y0_in, h_in}));
  const Val t0 = t0_in, h = h_in, n = n_in;
  if (VQ_TRY(is_true(h <= 0))) return py_value_error("the step h must be positive");
  if (!(VQ_TRY(is_true(1 <= n)) && VQ_TRY(is_true(n <= 10000))))
    return py_value_error("the number of steps n must be between 1 and 10000");
  const int64_t steps = VQ_TRY(py_index(n_in));

  // The steps go in doubles while the times and the value are floats and f
  // was made from text; any other step through the runtime's operations.
  const FloatFunction* fast = t0_in.is(PyKind::Float) && h_in.is(PyKind::Float) ? float_function_of(f) : nullptr;
  // Beside the run, where f was made from text and the numbers are doubles,
  // the same steps in doubles with every new value moved by a unit in the
  // last place of the values it was added from, as a rounding error moves
  // it: where the answer's digits depend on the run's rounding (a start next
  // to an unstable equilibrium, an answer far smaller than the values it is
  // the sum of) the moved run lands far from the answer. The runs behind a
  // figure are drawn, not shown to twelve digits, and go without it: the
  // figures of an answer come only after the answer itself has passed.
  const FloatFunction* compiled = float_function_of(f);
  const std::optional<double> t0_d = exact_double(t0_in), h_d = exact_double(h_in), y0_d = exact_double(y0_in);
  const bool watched = !answers_may_be_kept() && compiled != nullptr && t0_d && h_d && y0_d;
  // The parts of f in t alone are evaluated once at each time: the stages
  // of a step, and the next step, meet the same times again.
  std::optional<FloatMemo> memo;
  if (compiled != nullptr) memo.emplace(compiled->program);
  Val y = y0_in;
  bool y_is_float = y0_in.is(PyKind::Float);
  double y_float = y_is_float ? y0_in.as_float() : 0.0;
  // The moved run's value (NaN once a moved step fails) and the largest size
  // it met. Only an answer's run has one, and such a run keeps no states.
  double moved = y0_d.value_or(0.0), moved_size = std::fabs(moved);
  // While figures run the model, from the latest state kept of a run of the
  // same rule, f, start and step (and t0, where f reads t).
  thread_local KeptStates<double> kept;
  KeptRun<double> run;
  if (fast != nullptr && y_is_float) {
    auto key = [&] {
      return kept_states_key(method_name(method), {&fast->program}, t0_in.as_float(), {y_float}, h_in.as_float());
    };
    run = KeptRun<double>(kept, key, y_float, steps, step_work(method));
  }
  for (int64_t i = run.start(); i < steps; ++i) {
    double rounding = 0.0;
    if (fast != nullptr && y_is_float &&
        float_step(method, *fast, *memo, t0_in.as_float(), h_in.as_float(), i, y_float, rounding)) {
      if (watched) moved_step(method, *compiled, *memo, *t0_d, *h_d, i, moved, moved_size, rounding);
      run.passed(i + 1, y_float);
      continue;
    }
    run.stop();
    if (watched) moved_step(method, *compiled, *memo, *t0_d, *h_d, i, moved, moved_size, 0.0);
    if (y_is_float) y = y_float;
    y = VQ_TRY(general_step(method, f, t0, h, i, y));
    y_is_float = y.value().is(PyKind::Float);
    if (y_is_float) y_float = y.value().as_float();
  }
  if (y_is_float) y = y_float;
  if (watched && y_is_float && rounding_reaches_digits(y_float, moved, moved_size))
    return py_value_error(kLostToRounding);
  // The final time formed once from t0, not taken from the last step.
  return result_dict({
      {"y_n", finite_result(y)},
      {"t_n", finite_result(t0 + n * h)},
  });
}

namespace {

// A capability of one rule: f compiled in t and y before any number is
// looked at, then the solver; its check's run takes the answer kept.
PyResult solve_typed(std::string_view key, OneStepMethod method, const PyValue& f, const PyValue& t0,
                     const PyValue& y0, const PyValue& h, const PyValue& n) {
  const PyValue inputs[] = {f, t0, y0, h, n};
  return kept_answer(key, inputs, [&]() -> PyResult {
    const PyValue F = VQ_TRY(call_handwritten("differential_equations:_fn", {f}));
    const PyValue steps = VQ_TRY(to_int(n));
    return one_step_solve(method, F, t0, y0, h, steps);
  });
}

}  // namespace

PyResult euler_method(PyValue f, PyValue t0, PyValue y0, PyValue h, PyValue n) {
  return solve_typed("euler_method", OneStepMethod::Euler, f, t0, y0, h, n);
}

PyResult improved_euler_method(PyValue f, PyValue t0, PyValue y0, PyValue h, PyValue n) {
  return solve_typed("improved_euler_method", OneStepMethod::Heun, f, t0, y0, h, n);
}

PyResult midpoint_method(PyValue f, PyValue t0, PyValue y0, PyValue h, PyValue n) {
  return solve_typed("midpoint_method", OneStepMethod::Midpoint, f, t0, y0, h, n);
}

PyResult runge_kutta_4(PyValue f, PyValue t0, PyValue y0, PyValue h, PyValue n) {
  return solve_typed("runge_kutta_4", OneStepMethod::Rk4, f, t0, y0, h, n);
}

VQ_PROCEDURE_ROW(euler_method){
    .key = "euler_method",
    .inputs = {"f", "t0", "y0", "h", "n"},
    .run = call_procedure<euler_method>,
};

VQ_PROCEDURE_ROW(improved_euler_method){
    .key = "improved_euler_method",
    .inputs = {"f", "t0", "y0", "h", "n"},
    .run = call_procedure<improved_euler_method>,
};

VQ_PROCEDURE_ROW(midpoint_method){
    .key = "midpoint_method",
    .inputs = {"f", "t0", "y0", "h", "n"},
    .run = call_procedure<midpoint_method>,
};

VQ_PROCEDURE_ROW(runge_kutta_4){
    .key = "runge_kutta_4",
    .inputs = {"f", "t0", "y0", "h", "n"},
    .run = call_procedure<runge_kutta_4>,
};

}  // namespace vq
