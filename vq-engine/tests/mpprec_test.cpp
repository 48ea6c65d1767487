/*
 * Checks that the working precision belongs to each thread, starts at 53 bits and survives nested
 * changes. The tests end by putting 53 back, since a later test on the same thread may rely on it.
 */
#include "numeric/mpprec.h"

#include <gtest/gtest.h>

#include <thread>

namespace vq {
namespace mpprec_test {

TEST(MpPrecision, NewThreadStartsInDoubleMode) {
  uint64_t seen = 0;
  // Both variables start with wrong answers, so the checks fail if the thread never writes them.
  bool extended = true;
  mp_set_precision(200);
  std::thread([&] {
    seen = current_mp_prec();
    extended = mp_extended_mode();
  }).join();
  EXPECT_EQ(seen, 53u);
  EXPECT_FALSE(extended);
  EXPECT_EQ(current_mp_prec(), 200u);  // the other thread did not touch ours
  mp_restore_precision(53);
}

TEST(MpPrecision, SetAndRestore) {
  ASSERT_EQ(current_mp_prec(), 53u);
  EXPECT_EQ(mp_set_precision(0), 53u);
  EXPECT_EQ(current_mp_prec(), 1u);  // 0 bits is stored as 1
  EXPECT_EQ(mp_set_precision(54), 1u);
  EXPECT_TRUE(mp_extended_mode());
  mp_restore_precision(0);  // restoring stores the value as given
  EXPECT_EQ(current_mp_prec(), 0u);
  mp_restore_precision(53);
  EXPECT_FALSE(mp_extended_mode());
}

TEST(MpPrecision, ChangesNest) {
  uint64_t outer = mp_set_precision(100);
  uint64_t inner = mp_set_precision(300);
  // Each set returns the value it replaced, so restores must run in reverse order.
  EXPECT_EQ(inner, 100u);
  mp_restore_precision(inner);
  EXPECT_EQ(current_mp_prec(), 100u);
  mp_restore_precision(outer);
  EXPECT_EQ(current_mp_prec(), 53u);
}

}  // namespace mpprec_test
}  // namespace vq
