#pragma once
// Shared by the tharnisk workers: the working precision put back on every
// way out of a worker that changes it.
#include <cstdint>

#include "numeric/mpprec.h"

namespace vq {

// Holds a precision saved earlier and restores it when the scope ends.
struct PrecisionRestore {
  explicit PrecisionRestore(uint64_t previous) : saved(previous) {}
  ~PrecisionRestore() { mp_restore_precision(saved); }
  PrecisionRestore(const PrecisionRestore&) = delete;
  PrecisionRestore& operator=(const PrecisionRestore&) = delete;
  uint64_t saved;
};

}  // namespace vq
