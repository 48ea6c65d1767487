#pragma once
// The sample budget of the generic figures. Every point of a generic figure
// is a fresh solve ("sample"); before each one the budget decides whether it
// may run, and it bounds the solve itself. Three limits act together: a run
// count, an allowance of work steps calibrated on the first solve (or on the
// cached answer) so that expensive capabilities get fewer samples, and, with
// the clock on, a window of time (a quarter of a second, or what the
// planner leaves its generic figures of the time all the figures of an
// answer may take), which no sample is started to run past at the pace of
// those before it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "engine/records.h"

namespace vq {

struct SampleBudget {
  std::optional<double> ms;     // milliseconds one solve takes, when the request says so
  std::optional<uint64_t> base; // calibrated work steps of one solve
  std::chrono::steady_clock::time_point start;
  const Engine* engine = nullptr;
  std::string key;
  std::optional<std::string> target;
  uint64_t runs = 0;
  uint64_t limit = 400;   // 1 to 400
  uint64_t total = 0;     // steps of all measured solves (saturating)
  uint64_t measured = 0;  // solves made after calibration
  uint64_t used = 0;      // steps charged so far (saturating)
  bool tripped = false;   // the last measured solve reached its step cap
  bool clock = true;
  int64_t window_micros = 250000;  // the window of time, from `start`
  uint64_t clock_runs = 0;         // runs since `start`
};

// The run limit of a request: the budget, else 400 with the clock and 120
// without, then 0 as 1 and at most 400.
uint64_t sample_run_limit(std::optional<uint64_t> budget, bool clock);
// A fresh budget for one answer; the clock starts now.
SampleBudget make_sample_budget(const Engine& engine, std::string key, std::optional<std::string> target,
                                std::optional<uint64_t> budget, std::optional<double> ms, bool clock);
// Calibrates from a cached solve of `steps` work steps (at least 2000); the
// cached solve is charged nothing.
void calibrate_sample_budget(SampleBudget& budget, uint64_t steps);
// Starts the window of time afresh, `micros` long.
void restart_sample_clock(SampleBudget& budget, int64_t micros = 250000);

// The run gate: 400 when ms is given and a solve costs at least 20000 steps,
// else the run limit.
uint64_t sample_run_gate(const SampleBudget& budget);
// The step allowance of a calibrated budget (0 before calibration).
uint64_t sample_step_allowance(const SampleBudget& budget);

// Whether next_sample would run a solve now: the run gate, the step
// allowance (once calibrated) and, with the clock on, the window of time,
// which a sample taking as long as those run in it so far on average would
// not pass.
bool sample_gates_open(const SampleBudget& budget);
// One budgeted solve at these inputs: none when a gate refuses (charging
// nothing), when the solve reaches its step cap, or when it does not answer
// SOLVED. Leaves the thread's step limit unlimited and its flag cleared.
std::optional<Outcome> next_sample(SampleBudget& budget, const GivenInputs& inputs);
// How many more next_sample calls the budget is expected to allow.
uint64_t samples_left(const SampleBudget& budget);

}  // namespace vq
