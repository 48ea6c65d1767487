// The per-thread work budget that bounds how much arithmetic one run may do.
#include <algorithm>

#include "py/py.h"

namespace vq {

using namespace work_budget_cells;

namespace {

// Sets the countdown for a count of `steps` under the current limit.
void rearm(WorkBudget& b, uint64_t steps) {
  if (steps <= b.limit) {
    b.left = std::min(b.limit - steps, kMaxCountdown);
    b.end = steps + b.left;
  } else {
    b.end = steps;
    b.left = 0;
  }
}

}  // namespace

namespace work_budget_cells {

PyStatus count_work_step_past_countdown() {
  const uint64_t steps = budget.end - budget.left;
  rearm(budget, steps);
  if (steps <= budget.limit) return Unit{};
  return work_limit_exceeded();
}

}  // namespace work_budget_cells

PyError work_limit_exceeded() {
  budget.limit_reached = true;
  return py_unsupported("work limit");
}

uint64_t work_steps_taken() { return budget.end - budget.left; }

void set_work_limit(uint64_t new_limit) {
  const uint64_t steps = work_steps_taken();
  budget.limit = new_limit;
  rearm(budget, steps);
}

uint64_t work_steps_left() {
  const uint64_t steps = work_steps_taken();
  return steps <= budget.limit ? budget.limit - steps : 0;
}

bool take_work_limit_reached() {
  bool reached = budget.limit_reached;
  budget.limit_reached = false;
  return reached;
}

}  // namespace vq
