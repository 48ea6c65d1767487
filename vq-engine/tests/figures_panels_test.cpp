#include "figures/panels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vq {
namespace {

TEST(FigurePanels, SampleGrid) {
  struct Case {
    double lo, hi;
    size_t n;
    bool log;
    std::vector<double> want;
  } cases[] = {
      {0, 1, 5, false, {0, 0.25, 0.5, 0.75, 1}},
      {1, 100, 3, true, {1, 10, 100}},
      {0, 100, 3, true, {0, 50, 100}},  // a non-positive end falls back to even spacing
      {-2, 0, 3, false, {-2, -1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(sample_grid(c.lo, c.hi, c.n, c.log), c.want) << c.lo << ".." << c.hi;
  // The far end is exact whatever the steps round to.
  EXPECT_EQ(sample_grid(0.04, 5, 61, false).back(), 5);
  EXPECT_EQ(sample_grid(0.4, 40, 31, true).back(), 40);
}

}  // namespace
}  // namespace vq
