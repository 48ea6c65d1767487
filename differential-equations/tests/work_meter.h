#pragma once
// Runs of a procedure measured in work steps, with or without a work limit,
// for the tests that hold a loop's steps in doubles to the runtime's
// operations: the same result, the same steps, the limit met at the same
// operation.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "py/py.h"
#include "py/text.h"

namespace worktest {

struct Metered {
  std::string result;  // the repr of the value, or the error's debug text
  uint64_t steps = 0;  // work steps counted during the run
  bool limit_reached = false;
  friend bool operator==(const Metered&, const Metered&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Metered& m) {
  return os << m.result << " after " << m.steps << " steps" << (m.limit_reached ? " (limit reached)" : "");
}

// The run, with a work limit `allowed` steps ahead when one is given.
inline Metered metered(const std::function<vq::PyResult()>& run, std::optional<uint64_t> allowed = std::nullopt) {
  const uint64_t start = vq::work_steps_taken();
  if (allowed) vq::set_work_limit(start + *allowed);
  (void)vq::take_work_limit_reached();
  const vq::PyResult r = run();
  vq::set_work_limit(vq::kNoWorkLimit);
  const bool reached = vq::take_work_limit_reached();
  return {r.ok() ? vq::py_repr(*r) : r.error().debug_text(), vq::work_steps_taken() - start, reached};
}

// Expects `fast` (inputs whose steps go in doubles) and `general` (the same
// numbers as inputs that keep every step on the runtime's operations) to
// give the same result after the same steps, and with every work limit from
// none at all to the whole run to fail at the same step, or to answer alike.
inline void expect_same_work(const std::string& label, const std::function<vq::PyResult()>& fast,
                             const std::function<vq::PyResult()>& general) {
  const Metered whole = metered(general);
  ASSERT_EQ(metered(fast), whole) << label;
  std::vector<uint64_t> limits = {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144};
  for (uint64_t k = 1; k < 8; ++k) limits.push_back(whole.steps * k / 8);
  limits.push_back(whole.steps - 1);
  limits.push_back(whole.steps);
  for (uint64_t allowed : limits) {
    if (allowed > whole.steps) continue;
    ASSERT_EQ(metered(fast, allowed), metered(general, allowed)) << label << " with " << allowed << " steps allowed";
  }
}

}  // namespace worktest
