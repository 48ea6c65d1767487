#pragma once
// Neumaier's compensated summation of doubles: the rounding error of each
// addition is kept apart and added back once at the end, so that the sum of
// many terms is as good as the exact sum of the terms, rounded.
#include <cmath>

namespace vq {

struct CompensatedSum {
  double sum = 0.0;           // the plain running sum
  double compensation = 0.0;  // the rounding errors of its additions

  void add(double x) {
    const double t = sum + x;
    // The smaller addend is the one whose low bits the addition lost.
    if (std::fabs(sum) >= std::fabs(x)) {
      compensation += (sum - t) + x;
    } else {
      compensation += (x - t) + sum;
    }
    sum = t;
  }

  // sum + compensation: NaN once an overflowing sum made the compensation
  // infinite or NaN.
  double total() const { return sum + compensation; }

  // The total as sum() reports it: the compensation is added only when it is
  // finite and not zero, so that an overflow leaves the infinite sum infinite
  // (not NaN) and a sum of -0.0 stays -0.0.
  double kept_total() const {
    if (compensation != 0.0 && std::isfinite(compensation)) return sum + compensation;
    return sum;
  }
};

}  // namespace vq
