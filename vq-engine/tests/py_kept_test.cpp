// Kept results: a kept value comes back with its work steps counted again,
// never past the work limit, and a value computed up to the limit is not kept.
#include "py/kept.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vq {
namespace py_kept_test {

// A computation of `steps` work steps that says how often it ran.
struct Counted {
  int runs = 0;
  std::string operator()(const std::string& key, uint64_t steps) {
    ++runs;
    count_work_steps(std::min(steps, work_steps_left()));
    return key + "!";
  }
};

TEST(KeptResults, TakenAgainWithTheirStepsAndOldestOut) {
  KeptResults<std::string, std::string, 2> kept;
  Counted f;
  auto steps_of = [&](const std::string& key, uint64_t steps) {
    const uint64_t before = work_steps_taken();
    EXPECT_EQ(kept_or_computed(kept, key, [&] { return f(key, steps); }), key + "!");
    return work_steps_taken() - before;
  };
  EXPECT_FALSE(kept.take("a"));
  EXPECT_EQ(steps_of("a", 7), 7u);
  EXPECT_EQ(steps_of("a", 7), 7u);
  EXPECT_EQ(f.runs, 1);
  EXPECT_EQ(steps_of("b", 3), 3u);
  EXPECT_EQ(steps_of("c", 0), 0u);  // "a" makes room
  EXPECT_EQ(f.runs, 3);
  EXPECT_EQ(steps_of("b", 3), 3u);
  EXPECT_EQ(steps_of("a", 7), 7u);
  EXPECT_EQ(f.runs, 4);
}

TEST(KeptResults, TheWorkLimitDecides) {
  KeptResults<int, int, 4> kept;
  kept.keep(1, 10, 5);
  // Five steps left: taken, and every one of them counted.
  set_work_limit(work_steps_taken() + 5);
  (void)take_work_limit_reached();
  EXPECT_EQ(kept.take(1), 10);
  EXPECT_EQ(work_steps_left(), 0u);
  // Four left: not taken, nothing counted.
  set_work_limit(work_steps_taken() + 4);
  EXPECT_FALSE(kept.take(1));
  EXPECT_EQ(work_steps_left(), 4u);
  // Met on the way: the value is not the key's own and is not kept.
  count_work_steps(4);
  kept.keep(2, 20, 4);
  set_work_limit(kNoWorkLimit);
  EXPECT_FALSE(take_work_limit_reached());
  EXPECT_FALSE(kept.take(2));
  kept.keep(2, 21, 1);
  EXPECT_EQ(kept.take(2), 21);
}

}  // namespace py_kept_test
}  // namespace vq
