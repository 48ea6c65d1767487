// The per-thread work budget that bounds how much arithmetic one run may do.
#include "py/py.h"

namespace vq {

using namespace work_budget_cells;

PyError work_limit_exceeded() {
  limit_reached = true;
  return py_unsupported("work limit");
}

uint64_t work_steps_taken() { return steps; }
void set_work_limit(uint64_t new_limit) { limit = new_limit; }

bool take_work_limit_reached() {
  bool reached = limit_reached;
  limit_reached = false;
  return reached;
}

}  // namespace vq
