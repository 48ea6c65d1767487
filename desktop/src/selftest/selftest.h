#pragma once
// The self-test over every worked example (`--selftest`).

namespace vq {

// Runs the self-test and prints its report; 0 for PASS, 1 for FAIL.
int run_selftest();

}  // namespace vq
