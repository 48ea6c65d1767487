// The logistic map x -> r x (1 - x): its fixed points and 2-cycle in closed
// form, and the Lyapunov exponent of an orbit that settles on one of them.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "procedures.h"
#include "procedures/kept_answer.h"
#include "procedures/dynamics/dynamics.h"
#include "procedures/toolkit.h"
#include "py/convert.h"

namespace vq {

namespace {

constexpr int64_t kMostSettlingIterates = 1000000;
// Work steps of the runtime's operations: an iterate (r x, 1 - x, their
// product), the settled test (a difference and a comparison), and an
// averaged iterate (2 x, 1 - 2 x, r times it, the sum of logarithms, and the
// iterate).
constexpr uint64_t kSettlingWork = 3;
constexpr uint64_t kSettledTestWork = 2;
constexpr uint64_t kAveragingWork = 7;
// The repeated iterates of a settled orbit whose work steps are counted at once.
constexpr int64_t kRepeatedBlock = 4096;

// One step of the map, always in this order: r x first, then 1 - x, then
// their product. A chaotic orbit only reproduces with the same roundings.
// The iterates are floats, so 1 - x rounds exactly as 1.0 - x, which takes
// the runtime's float fast path: the orbit runs up to two million steps.
Val logistic_step(const Val& r, const Val& x) { return (r * x) * (1.0 - x); }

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
    // (r - 1)/r rather than 1 - 1/r: next to r = 1 the difference r - 1 is
    // exact, where 1 - 1/r keeps only the digits 1/r does not share with 1.
    points.push_back(VQ_TRY((r - 1) / r));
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
  // than formed from the rounded points, and from the exact r: next to the
  // superstable r = 1 + sqrt 5 the multiplier is a difference of nearly
  // equal numbers. Its size is judged against 1 in doubles, as the answer
  // shows it: next to r = 1 + sqrt 6 a multiplier of -1.0 is neutral, where
  // the exact one may lie a unit of the sixteenth digit beyond.
  const Val R = exact_fraction(r);
  const PyValue m = VQ_TRY((4 + 2 * R) - R * R);
  const PyValue shown_m = VQ_TRY((4 + 2 * r) - r * r);
  return result_dict({
      {"p", finite_result(p)},
      {"q", finite_result(q)},
      {"multiplier", finite_result(float_value(m))},
      {"stability", multiplier_stability(shown_m)},
  });
}

namespace {

// ln|m| of a multiplier m given exactly, rounded once: log1p of |m| - 1
// where |m| is near 1, so that an exponent next to a bifurcation keeps its
// digits.
Val log_of_size(const Val& m) {
  const Val size = abs_value(m);
  if (VQ_TRY(is_true(size <= 0.5))) return math_fn("log", float_value(size));
  return math_fn("log1p", float_value(size - 1));
}

// The answer of an orbit that settled at x on an attracting fixed point or
// 2-cycle: the exponent ln|m|/period of the cycle with the multiplier m of
// the exact r (r for 0, 2 - r for 1 - 1/r, 4 + 2r - r^2 for the 2-cycle),
// and the cycle's name. Which cycle the orbit is on follows from x, and from
// r where x cannot tell: next to r = 3 an orbit still closing in on 1 - 1/r
// from both sides looks like a 2-cycle, and next to r = 1 one creeping to 0
// like a fixed point off 0, but neither cycle exists there. Nothing for a
// cycle that is not attracting (|m| >= 1: an orbit that met a repelling
// cycle exactly, which the average over the iterates answers); Value for a
// superstable cycle (m = 0), whose exponent is minus infinity. The average
// of ln|r (1 - 2 x_k)| in doubles would carry the iterates' rounding and
// what is left of their approach, which swamp the exponent next to a
// bifurcation (|m| near 1) and next to a superstable cycle (m near 0).
PyResultOf<std::optional<PyResult>> attracting_cycle_exponent(const PyValue& r_in, const Val& x) {
  const Val r = r_in;
  const Val R = VQ_TRY(exact_fraction(r));
  const bool fixed = VQ_TRY(is_true(abs_value(logistic_step(r, x) - x) < 1e-12));
  const bool at_zero = fixed && VQ_TRY(is_true(abs_value(x) < 1e-12));
  const char* attractor = !fixed ? "2-cycle" : at_zero ? "fixed point 0" : "fixed point";
  if (VQ_TRY(is_true(R <= 1)))
    attractor = "fixed point 0";
  else if (VQ_TRY(is_true(R <= 3)) && !at_zero)
    attractor = "fixed point";
  const std::string_view name = attractor;
  const Val m = name == "fixed point 0" ? R : name == "fixed point" ? 2 - R : (4 + 2 * R) - R * R;
  if (!VQ_TRY(is_true(abs_value(m) < 1))) return std::optional<PyResult>{};
  if (VQ_TRY(is_true(m == 0)))
    return py_value_error("the orbit is superstable (f'(x) = 0): the exponent is minus infinity");
  const Val lyapunov = log_of_size(m) / (name == "2-cycle" ? 2 : 1);
  return std::optional<PyResult>{
      result_dict({{"lyapunov", finite_result(lyapunov)}, {"attractor", make_str(attractor)}})};
}

PyResult lyapunov_average(PyValue r_in, PyValue x0_in, PyValue n_in) {
  VQ_TRY(require_finite_inputs({r_in, x0_in}));
  const Val n = VQ_TRY(to_int(n_in));
  const Val r = r_in, x0 = x0_in;
  if (!(VQ_TRY(is_true(0 < r)) && VQ_TRY(is_true(r <= 4)) && VQ_TRY(is_true(0 < x0)) && VQ_TRY(is_true(x0 < 1))))
    return py_value_error("needs 0 < r <= 4 and 0 < x0 < 1");
  if (VQ_TRY(is_true(n < 2)) || VQ_TRY(is_true(1000000 < n)) || VQ_TRY(is_true(n % 2)))
    return py_value_error("n must be an even number of iterations between 2 and 1000000 (whole cycles are averaged)");

  // Settling: stop once x_{k+2} is within 1e-14 of x_k, which both a fixed
  // point and a 2-cycle pass. Only the last three iterates are ever read, so
  // only they are kept. For r > 1 the fixed point 0 repels: an orbit within
  // 1e-12 of it but not on it (x0 = 1e-300, which grows by about r a step)
  // passes the absolute test long before it leaves, and has not settled. A
  // subnormal iterate that r x (1 - x) rounds back to itself would never
  // leave; it takes the next double up, as the exact map moves it up.
  const bool repelling_zero = VQ_TRY(as_f64(r_in)) > 1;
  Val x = x0;
  std::array<Val, 3> last;
  int64_t length = 0;
  bool settled = false;
  // With float r and x0 the iterates go in doubles, by the same operations in
  // the same order, each counting its work steps at once, until the orbit
  // settles or the work budget nears its end; the runtime's operations take
  // any iterate left, so that a work limit falls on the same operation.
  const bool floats = r_in.is(PyKind::Float) && x0_in.is(PyKind::Float);
  if (floats) {
    const double rf = r_in.as_float();
    double xf = x0_in.as_float(), before = 0.0, two_before = 0.0;
    while (length < kMostSettlingIterates && !settled) {
      if (!count_work_steps(length >= 2 ? kSettlingWork + kSettledTestWork : kSettlingWork)) break;
      two_before = before;
      before = xf;
      xf = (rf * xf) * (1.0 - xf);
      if (repelling_zero && xf == before && xf > 0 && xf < 2.2250738585072014e-308) xf = std::nextafter(xf, 1.0);
      ++length;
      if (length > 2) settled = std::fabs(xf - two_before) < 1e-14 && !(repelling_zero && xf > 0 && xf < 1e-12);
    }
    x = xf;
    last[(length + 2) % 3] = xf;
    last[(length + 1) % 3] = before;
    last[length % 3] = two_before;
  }
  // The tests near 0 are taken on the iterates' doubles, outside the
  // runtime's counted operations, so that both ways count the same work.
  for (int64_t i = length; i < kMostSettlingIterates && !settled; ++i) {
    const double before = VQ_TRY(as_f64(x.value()));
    x = VQ_TRY(logistic_step(r, x));
    const double now = VQ_TRY(as_f64(x.value()));
    if (repelling_zero && now == before && now > 0 && now < 2.2250738585072014e-308) x = std::nextafter(now, 1.0);
    last[length % 3] = x;
    ++length;
    if (length > 2) {
      const bool near_zero = repelling_zero && now > 0 && now < 1e-12;
      settled = VQ_TRY(is_true(abs_value(x - last[(length - 3) % 3]) < 1e-14)) && !near_zero;
    }
  }
  if (!settled)
    return py_value_error(
        "the orbit does not settle on a fixed point or a 2-cycle (chaotic or slowly converging regime): a "
        "finite-time exponent there depends on rounding, so it is not reported");

  // An orbit settled on an attracting fixed point or 2-cycle stays on it: its
  // exponent is the cycle's own, from the exact r.
  if (std::optional<PyResult> attracting = VQ_TRY(attracting_cycle_exponent(r_in, x))) return std::move(*attracting);

  // Averaging from the iterate the settling stopped on; with n even the sum
  // covers whole periods of a 2-cycle.
  Val s = 0.0;
  const int64_t count = VQ_TRY(py_index(n.value()));
  int64_t k = 0;
  if (floats) {
    // In doubles as the settling was, while f'(x) is neither 0 nor NaN: the
    // runtime's operations take an iterate where it is, to refuse or carry it.
    const double rf = r_in.as_float();
    double xf = x.value().as_float(), sf = 0.0;
    // The last four iterates averaged and their logarithms, the earliest first.
    std::array<double, 4> seen_x{}, seen_log{};
    for (; k < count; ++k) {
      // An iterate equal, bit for bit, to the one four before it starts an
      // exact repetition of the last four: the orbit in doubles has reached
      // its fixed point or a cycle of two or four for good, and only the sum
      // goes on.
      if (k >= 4 && std::bit_cast<uint64_t>(xf) == std::bit_cast<uint64_t>(seen_x[0])) break;
      const double d = std::fabs(rf * (1.0 - 2.0 * xf));
      if (!(d > 0.0) || !count_work_steps(kAveragingWork)) break;
      const double log_d = std::log(d);
      sf = sf + log_d;
      seen_x = {seen_x[1], seen_x[2], seen_x[3], xf};
      seen_log = {seen_log[1], seen_log[2], seen_log[3], log_d};
      xf = (rf * xf) * (1.0 - xf);
    }
    if (k >= 4 && k < count && std::bit_cast<uint64_t>(xf) == std::bit_cast<uint64_t>(seen_x[0])) {
      // The four repeat: iterate k + j is seen_x[j % 4], with the logarithm
      // it had. The work steps are counted a block at a time while the
      // budget allows a whole block, then one iterate at a time, so that the
      // runtime's operations take over at the same iterate as above.
      size_t phase = 0;
      while (k < count) {
        const int64_t block = std::min<int64_t>(count - k, kRepeatedBlock);
        if (count_work_steps(static_cast<uint64_t>(block) * kAveragingWork)) {
          sf = add_in_turn(sf, seen_log, phase, static_cast<uint64_t>(block));
          phase = (phase + static_cast<size_t>(block)) % 4;
          k += block;
          continue;
        }
        if (!count_work_steps(kAveragingWork)) break;
        sf = sf + seen_log[phase];
        phase = (phase + 1) % 4;
        ++k;
      }
      xf = seen_x[phase];
    }
    s = sf;
    x = xf;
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

}  // namespace

PyResult logistic_map_lyapunov(PyValue r_in, PyValue x0_in, PyValue n_in) {
  // The check's run takes the answer kept.
  const PyValue inputs[] = {r_in, x0_in, n_in};
  return kept_answer("logistic_map_lyapunov", inputs, [&] { return lyapunov_average(r_in, x0_in, n_in); });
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
