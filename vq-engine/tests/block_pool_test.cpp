#include "base/block_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "py/py.h"

namespace vq {
namespace block_pool_test {

// Sizes on both sides of every class boundary, and past the pooled range.
std::vector<size_t> sizes_to_try() {
  std::vector<size_t> sizes = {0, 1};
  for (size_t edge = 16; edge <= kPooledBlockMax + 16; edge += 16)
    for (size_t s : {edge - 1, edge, edge + 1}) sizes.push_back(s);
  sizes.push_back(1000);
  return sizes;
}

// A byte that differs between neighbouring blocks, so that an overlap shows.
char fill_byte(size_t k) { return static_cast<char>('a' + k % 26); }

TEST(BlockPool, BlocksOfEverySizeKeepTheirBytesWhileOthersAreInUse) {
  const std::vector<size_t> sizes = sizes_to_try();
  std::vector<void*> blocks;
  // Three rounds, so that the later ones are served from the blocks the
  // earlier ones gave back.
  for (int round = 0; round < 3; ++round) {
    for (size_t k = 0; k < sizes.size(); ++k) {
      blocks.push_back(block_alloc(sizes[k]));
      std::memset(blocks.back(), fill_byte(k), sizes[k]);
    }
    for (size_t k = 0; k < sizes.size(); ++k)
      EXPECT_EQ(std::string(static_cast<char*>(blocks[k]), sizes[k]), std::string(sizes[k], fill_byte(k)))
          << "size " << sizes[k] << " round " << round;
    for (size_t k = 0; k < sizes.size(); ++k) block_free(blocks[k], sizes[k]);
    blocks.clear();
  }
}

TEST(BlockPool, AFreedSmallBlockIsTheNextOneOfItsClass) {
  // On a thread of its own, whose lists are sure to have room.
  std::thread([] {
    void* first = block_alloc(40);
    block_free(first, 40);
    // 33 to 48 bytes share a class.
    void* again = block_alloc(48);
    EXPECT_EQ(again, first);
    block_free(again, 48);
  }).join();
}

TEST(BlockPool, FarMoreBlocksThanTheListsKeep) {
  for (size_t size : {size_t{24}, kPooledBlockMax}) {
    std::vector<void*> blocks;
    for (int k = 0; k < 5000; ++k) {
      blocks.push_back(block_alloc(size));
      std::memset(blocks.back(), fill_byte(k), size);
    }
    for (int k = 0; k < 5000; ++k)
      ASSERT_EQ(static_cast<char*>(blocks[k])[size - 1], fill_byte(k)) << "size " << size << " block " << k;
    for (void* b : blocks) block_free(b, size);
  }
}

// The texts of the strs below: every length across the pooled classes.
std::vector<std::string> texts() {
  std::vector<std::string> out;
  for (size_t n = 0; n <= kPooledBlockMax + 8; ++n) out.push_back(std::string(n, fill_byte(n)));
  return out;
}

TEST(BlockPool, StrsAndListsMadeOnOneThreadAndDroppedOnAnother) {
  const std::vector<std::string> want = texts();
  std::vector<PyValue> made_here;
  for (const std::string& t : want) made_here.push_back(make_str(t));
  // Lists come from the pool too.
  PyValue list_here = make_list(made_here);
  // The worker drops the strs made here, makes its own for this thread to
  // drop, and ends, giving back its lists, while this thread goes on.
  std::vector<PyValue> made_there;
  std::thread worker([&] {
    for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(made_here[k].as_str(), want[k]);
    made_here.clear();
    list_here = PyValue();
    for (const std::string& t : want) made_there.push_back(make_str(t));
    // Reused blocks of the ones just dropped keep their own texts.
    for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(made_there[k].as_str(), want[k]);
  });
  worker.join();
  for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(made_there[k].as_str(), want[k]);
  made_there.clear();
  for (const std::string& t : want) EXPECT_EQ(make_str(t).as_str(), t);
}

// Made before the thread's first pooled free, so destroyed after the thread's
// lists are given back: its str must then go straight to the allocator.
struct HeldToTheEnd {
  PyValue text;
};

TEST(BlockPool, AStrDroppedAfterItsThreadGaveBackItsLists) {
  std::thread worker([] {
    thread_local HeldToTheEnd held;
    held.text = make_str("dropped after the lists");
    make_str("opens the lists");  // dropped at once
    EXPECT_EQ(held.text.as_str(), "dropped after the lists");
  });
  worker.join();
}

// Dropped during the program's exit, after the main thread's lists.
const PyValue kDroppedAtExit = make_str("dropped at exit");

TEST(BlockPool, AStrDroppedAtExit) { EXPECT_EQ(kDroppedAtExit.as_str(), "dropped at exit"); }

}  // namespace block_pool_test
}  // namespace vq
