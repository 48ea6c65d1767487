// The sample budget: gates, calibration and the per-solve step cap.
#include "figures/budget.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/saturate.h"
#include "py/py.h"

namespace vq {

namespace {

constexpr uint64_t kMaxRuns = 400;
// The floor keeps a very cheap calibrating solve from leaving later ones almost no room: after one
// of 100 steps, a run limit of 120 still allows 360000 steps in all.
constexpr uint64_t kMinBase = 2000;
// Above this cost of one solve, a caller that states its own timing may take
// up to the full 400 runs whatever its run limit, the step allowance still
// bounding the work.
constexpr uint64_t kExpensiveSolve = 20000;
constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

// Pins at the maximum instead of wrapping, since a wrapped charge would look small and open the
// step gate again.
uint64_t add_sat(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? kU64Max : r;
}

uint64_t mul_sat(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? kU64Max : r;
}

uint64_t sub_floor0(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

uint64_t elapsed_micros(const SampleBudget& budget) {
  auto d = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - budget.start);
  return d.count() > 0 ? static_cast<uint64_t>(d.count()) : 0;
}

}  // namespace

uint64_t sample_run_limit(std::optional<uint64_t> budget, bool clock) {
  uint64_t limit = budget ? *budget : (clock ? kMaxRuns : 120);
  return std::clamp<uint64_t>(limit, 1, kMaxRuns);
}

SampleBudget make_sample_budget(const Engine& engine, std::string key, std::optional<std::string> target,
                                std::optional<uint64_t> budget, std::optional<double> ms, bool clock) {
  SampleBudget b;
  b.ms = ms;
  b.start = std::chrono::steady_clock::now();
  b.engine = &engine;
  b.key = std::move(key);
  b.target = std::move(target);
  b.limit = sample_run_limit(budget, clock);
  b.clock = clock;
  return b;
}

void calibrate_sample_budget(SampleBudget& budget, uint64_t steps) { budget.base = std::max(steps, kMinBase); }

// Only the window and its own run count start over; the runs and steps already charged still count
// against their limits.
void restart_sample_clock(SampleBudget& budget, int64_t micros) {
  budget.start = std::chrono::steady_clock::now();
  budget.window_micros = micros;
  budget.clock_runs = 0;
}

uint64_t sample_run_gate(const SampleBudget& budget) {
  // Before calibration there is no cost to compare, so the first sample goes by the plain run
  // limit even when ms is given.
  if (budget.ms && budget.base && *budget.base >= kExpensiveSolve) return kMaxRuns;
  return budget.limit;
}

uint64_t sample_step_allowance(const SampleBudget& budget) {
  if (!budget.base) return 0;
  const uint64_t base = *budget.base;
  if (budget.ms) {
    // At 3 ms a solve this gives 150 solves' worth of steps; below 1.125 ms the cap of 400 takes
    // over.
    const double solves = std::min(450.0 / *budget.ms, 400.0);
    return saturating_trunc_u64(solves * static_cast<double>(base));
  }
  // One and a half times the base for each permitted run: base 2000 and limit 120 give 360000.
  return mul_sat(mul_sat(base, budget.limit), 3) / 2;
}

bool sample_gates_open(const SampleBudget& budget) {
  if (budget.runs >= sample_run_gate(budget)) return false;
  if (budget.base && budget.used >= sample_step_allowance(budget)) return false;
  if (budget.clock) {
    // With a window of 250000 and four runs done in 210000, the mean is 52500 and a fifth would
    // end near 262500, so it is refused.
    const uint64_t e = elapsed_micros(budget);
    const uint64_t window = static_cast<uint64_t>(std::max<int64_t>(budget.window_micros, 0));
    if (e >= window) return false;
    // A sample as long as those run in the window so far would pass it.
    if (budget.clock_runs > 0 && e + e / budget.clock_runs > window) return false;
  }
  return true;
}

std::optional<Outcome> next_sample(SampleBudget& budget, const GivenInputs& inputs) {
  // Cleared before the gates, so that a refusal does not show the previous solve's trip.
  budget.tripped = false;
  if (!sample_gates_open(budget)) return std::nullopt;
  const uint64_t allowance = sample_step_allowance(budget);

  ++budget.runs;
  ++budget.clock_runs;
  const uint64_t c0 = work_steps_taken();
  Outcome outcome;
  if (budget.base) {
    const uint64_t base = *budget.base;
    const uint64_t remaining = sub_floor0(allowance, budget.used);
    // With base 2000 and an allowance of 360000 the cap is 45000, the eighth; with an allowance of
    // 12000 it is 3000, half as much again as the base. What remains of the allowance can lower it
    // further.
    const uint64_t cap = std::max(add_sat(base, base / 2), allowance / 8);
    uint64_t per_solve = std::min(cap, remaining);
    if (per_solve == 0) per_solve = 1;
    // The limit is a point on the thread's running step count, hence the sum.
    set_work_limit(add_sat(work_steps_taken(), per_solve));
    (void)take_work_limit_reached();
    outcome = solve(*budget.engine, budget.key, inputs, budget.target);
    set_work_limit(kNoWorkLimit);
    budget.tripped = take_work_limit_reached();
    const uint64_t steps = work_steps_taken() - c0;
    budget.used = add_sat(budget.used, steps);
    budget.total = add_sat(budget.total, steps);
    ++budget.measured;
    if (budget.tripped) return std::nullopt;
  } else {
    // With no base yet this solve runs uncapped. Its cost becomes the base, even if it is not
    // SOLVED, and stays out of total and measured.
    outcome = solve(*budget.engine, budget.key, inputs, budget.target);
    const uint64_t steps = work_steps_taken() - c0;
    budget.base = std::max(steps, kMinBase);
    budget.used = *budget.base;
  }
  if (outcome.outcome != "SOLVED") return std::nullopt;
  return outcome;
}

uint64_t samples_left(const SampleBudget& budget) {
  uint64_t left = sub_floor0(sample_run_gate(budget), budget.runs);
  if (budget.base) {
    uint64_t mean = budget.measured > 0 ? std::max<uint64_t>(budget.total / budget.measured, 1) : *budget.base;
    // With 300000 steps unspent and a mean of 3000, at most 100 more.
    left = std::min(left, sub_floor0(sample_step_allowance(budget), budget.used) / mean);
  }
  if (budget.clock) {
    const uint64_t e = elapsed_micros(budget);
    const uint64_t window = static_cast<uint64_t>(std::max<int64_t>(budget.window_micros, 0));
    // Returning here also keeps the unsigned subtraction below from wrapping.
    if (e >= window) return 0;
    if (budget.runs > 0) {
      const uint64_t per_run = std::max<uint64_t>(e / budget.runs, 1);
      left = std::min(left, (window - e) / per_run);
    }
  }
  return left;
}

}  // namespace vq
