// The per-thread work budget that bounds how much arithmetic one run may do.
#include "py.h"

namespace vq {

namespace {
thread_local uint64_t t_steps = 0;
thread_local uint64_t t_limit = kNoWorkLimit;
thread_local bool t_limit_reached = false;
}  // namespace

PyStatus count_work_step() {
  ++t_steps;  // wraps after 2**64 steps; with no limit that never fails
  if (t_steps <= t_limit) return Unit{};
  t_limit_reached = true;
  return py_unsupported("work limit");
}

uint64_t work_steps_taken() { return t_steps; }
void set_work_limit(uint64_t limit) { t_limit = limit; }

bool take_work_limit_reached() {
  bool reached = t_limit_reached;
  t_limit_reached = false;
  return reached;
}

}  // namespace vq
