// The logistic map x -> r x (1 - x): its fixed points and 2-cycle in closed
// form, and the Lyapunov exponent of an orbit that settles on one of them.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "procedures.h"
#include "procedures/dynamics/dynamics.h"
#include "procedures/toolkit.h"

namespace vq {

namespace {

constexpr int64_t kMostSettlingIterates = 1000000;

// One step of the map, always in this order: r x first, then 1 - x, then
// their product. A chaotic orbit only reproduces with the same roundings.
// The iterates are floats, so 1 - x rounds exactly as 1.0 - x, which takes
// the runtime's float fast path: the orbit runs up to two million steps.
Val logistic_step(const Val& r, const Val& x) { return (r * x) * (1.0 - x); }

// The orbit in plain doubles. The runtime multiplies a float by a float, or
// by an int within 2**53, as doubles, so every iterate and every term is the
// double the operators give; the loops below charge the work steps the
// operators would have counted, and hand over to them once the thread's work
// limit is near, so that a limit stops a run exactly where it stopped before.
// r is read this way; none for any other kind.
std::optional<double> double_operand(const PyValue& v) {
  constexpr int64_t kExact = int64_t{1} << 53;
  if (v.is(PyKind::Float)) return v.as_float();
  if (v.is(PyKind::Int) && v.as_int() >= -kExact && v.as_int() <= kExact) return static_cast<double>(v.as_int());
  return std::nullopt;
}

double logistic_step(double r, double x) { return (r * x) * (1.0 - x); }

// Steps of one settling iterate: the map (r x, 1 - x, their product), then,
// from the third iterate on, x - x_{k-2} and the comparison with 1e-14.
constexpr uint64_t kMapSteps = 3;
constexpr uint64_t kSettlingTestSteps = 2;
// Steps of one averaged iterate: 2 x, 1 - 2 x, r (1 - 2 x), the sum and the map.
constexpr uint64_t kAveragingSteps = 4 + kMapSteps;

}  // namespace

PyResult multiplier_stability(const PyValue& m) {
  const Val size = abs_value(m);
  if (VQ_TRY(is_true(size < 1))) return make_str("stable");
  if (VQ_TRY(is_true(1 < size))) return make_str("unstable");
  return make_str("neutral");
}

PyResult logistic_map_fixed_points(PyValue r_in) {
  VQ_TRY(require_finite_inputs({r_in}));
  const Val r = r_in;
  if (!(VQ_TRY(is_true(0 < r)) && VQ_TRY(is_true(r <= 4))))
    return py_value_error("the logistic map x -> r x (1 - x) needs 0 < r <= 4");

  std::vector<PyValue> points{make_float(0.0)};
  std::vector<PyValue> multipliers{r_in};
  // At r = 1 the two fixed points coincide at 0 and are listed once.
  if (VQ_TRY(is_true(1 < r))) {
    points.push_back(VQ_TRY(1 - 1 / r));
    multipliers.push_back(VQ_TRY(2 - r));
  }

  std::vector<PyValue> shown_points, shown_multipliers, stability;
  for (const PyValue& p : points) shown_points.push_back(VQ_TRY(finite_result(p)));
  for (const PyValue& m : multipliers) shown_multipliers.push_back(VQ_TRY(finite_result(m)));
  // Judged on the unrounded multipliers.
  for (const PyValue& m : multipliers) stability.push_back(VQ_TRY(multiplier_stability(m)));
  const int64_t count = static_cast<int64_t>(points.size());
  return result_dict({
      {"fixed_points", make_list(std::move(shown_points))},
      {"multipliers", make_list(std::move(shown_multipliers))},
      {"stability", make_list(std::move(stability))},
      {"count", count},
  });
}

PyResult logistic_map_two_cycle(PyValue r_in) {
  VQ_TRY(require_finite_inputs({r_in}));
  const Val r = r_in;
  if (!(VQ_TRY(is_true(3 < r)) && VQ_TRY(is_true(r <= 4)))) return py_value_error("a 2-cycle exists for 3 < r <= 4");

  // p and q are the roots of r^2 x^2 - r (r + 1) x + (r + 1), the factor of
  // f(f(x)) - x left after the fixed points are divided out.
  const Val s = math_fn("sqrt", (r - 3) * (r + 1));
  const Val p = ((r + 1) - s) / (2 * r);
  const Val q = ((r + 1) + s) / (2 * r);
  // f'(p) f'(q) reduced with p + q = (r + 1)/r and pq = (r + 1)/r^2, rather
  // than formed from the rounded points.
  const PyValue m = VQ_TRY((4 + 2 * r) - r * r);
  return result_dict({
      {"p", finite_result(p)},
      {"q", finite_result(q)},
      {"multiplier", finite_result(m)},
      {"stability", multiplier_stability(m)},
  });
}

PyResult logistic_map_lyapunov(PyValue r_in, PyValue x0_in, PyValue n_in) {
  VQ_TRY(require_finite_inputs({r_in, x0_in}));
  const Val n = VQ_TRY(to_int(n_in));
  const Val r = r_in, x0 = x0_in;
  if (!(VQ_TRY(is_true(0 < r)) && VQ_TRY(is_true(r <= 4)) && VQ_TRY(is_true(0 < x0)) && VQ_TRY(is_true(x0 < 1))))
    return py_value_error("needs 0 < r <= 4 and 0 < x0 < 1");
  if (VQ_TRY(is_true(n < 2)) || VQ_TRY(is_true(1000000 < n)) || VQ_TRY(is_true(n % 2)))
    return py_value_error("n must be an even number of iterations between 2 and 1000000 (whole cycles are averaged)");

  // Settling: stop once x_{k+2} is within 1e-14 of x_k, which both a fixed
  // point and a 2-cycle pass. Only the last three iterates are ever read, so
  // only they are kept.
  Val x = x0;
  std::array<Val, 3> last;
  int64_t length = 0;
  bool settled = false;
  int64_t i = 0;
  const std::optional<double> r_double = double_operand(r_in);
  const bool in_doubles = r_double && x0_in.is(PyKind::Float);
  if (in_doubles) {
    const double rd = *r_double;
    double xd = x0_in.as_float();
    std::array<double, 3> last_d{};
    const uint64_t left = work_steps_left();
    uint64_t charged = 0;
    for (; i < kMostSettlingIterates && !settled; ++i) {
      const uint64_t cost = length >= 2 ? kMapSteps + kSettlingTestSteps : kMapSteps;
      if (left - charged < cost) break;
      charged += cost;
      xd = logistic_step(rd, xd);
      last_d[length % 3] = xd;
      ++length;
      if (length > 2) settled = std::fabs(xd - last_d[(length - 3) % 3]) < 1e-14;
    }
    count_work_steps(charged);
    x = xd;
    for (size_t j = 0; j < last.size(); ++j) last[j] = last_d[j];
  }
  for (; i < kMostSettlingIterates && !settled; ++i) {
    x = VQ_TRY(logistic_step(r, x));
    last[length % 3] = x;
    ++length;
    if (length > 2) settled = VQ_TRY(is_true(abs_value(x - last[(length - 3) % 3]) < 1e-14));
  }
  if (!settled)
    return py_value_error(
        "the orbit does not settle on a fixed point or a 2-cycle (chaotic or slowly converging regime): a "
        "finite-time exponent there depends on rounding, so it is not reported");

  // Averaging from the iterate the settling stopped on; with n even the sum
  // covers whole periods of a 2-cycle.
  Val s = 0.0;
  const int64_t count = VQ_TRY(py_index(n.value()));
  int64_t k = 0;
  if (in_doubles) {
    const double rd = *r_double;
    double xd = x.value().as_float();
    double sd = 0.0;
    const uint64_t left = work_steps_left();
    uint64_t charged = 0;
    for (; k < count && left - charged >= kAveragingSteps; ++k) {
      const double d = std::fabs(rd * (1.0 - 2.0 * xd));
      // The superstable orbit's refusal is left to the operators below.
      if (d == 0) break;
      charged += kAveragingSteps;
      sd = sd + std::log(d);
      xd = logistic_step(rd, xd);
    }
    count_work_steps(charged);
    s = sd;
    x = xd;
  }
  for (; k < count; ++k) {
    const Val d = abs_value(r * (1.0 - 2.0 * x));
    if (VQ_TRY(is_true(d == 0))) return py_value_error("the orbit is superstable (f'(x) = 0): the exponent is minus infinity");
    s = VQ_TRY(s + math_fn("log", d));
    x = VQ_TRY(logistic_step(r, x));
  }

  const Val y = logistic_step(r, x);
  const bool fixed = VQ_TRY(is_true(abs_value(y - x) < 1e-12));
  const char* attractor = !fixed ? "2-cycle" : VQ_TRY(is_true(abs_value(x) < 1e-12)) ? "fixed point 0" : "fixed point";
  return result_dict({
      {"lyapunov", finite_result(s / n)},
      {"attractor", make_str(attractor)},
  });
}

VQ_PROCEDURE_ROW(logistic_map_fixed_points){
    .key = "logistic_map_fixed_points",
    .inputs = {"r"},
    .run = call_procedure<logistic_map_fixed_points>,
};

VQ_PROCEDURE_ROW(logistic_map_two_cycle){
    .key = "logistic_map_two_cycle",
    .inputs = {"r"},
    .run = call_procedure<logistic_map_two_cycle>,
};

VQ_PROCEDURE_ROW(logistic_map_lyapunov){
    .key = "logistic_map_lyapunov",
    .inputs = {"r", "x0", "n"},
    .run = call_procedure<logistic_map_lyapunov>,
};

}  // namespace vq
