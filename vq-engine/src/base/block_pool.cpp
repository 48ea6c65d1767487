#include "base/block_pool.h"

#include <cstdint>
#include <new>

namespace vq {
namespace {

constexpr size_t kStep = 16;
constexpr size_t kClasses = kPooledBlockMax / kStep;
// The most blocks a thread keeps of each class: enough for the pieces of a
// long split, small enough (about 70 KiB in all) that an idle thread holds
// little. Beyond it, freed blocks go back to the allocator.
constexpr uint32_t kKeptPerClass = 128;
static_assert(kStep % alignof(std::max_align_t) == 0, "every class keeps operator new's alignment");

size_t class_of(size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kStep; }
size_t class_bytes(size_t c) { return (c + 1) * kStep; }

struct FreeBlock {
  FreeBlock* next;
};

enum class PoolState : uint8_t { Unused, Open, Drained };

// Plain data, so that reaching it is one thread-pointer offset with no guard
// of its initialisation; the end of the thread is handled by PoolDrain below.
struct Pool {
  FreeBlock* head[kClasses];
  uint32_t count[kClasses];
  PoolState state;
};
constinit thread_local Pool pool{};

void drain() noexcept {
  for (size_t c = 0; c < kClasses; ++c) {
    while (FreeBlock* b = pool.head[c]) {
      pool.head[c] = b->next;
      ::operator delete(b);
    }
    pool.count[c] = 0;
  }
}

// Registered on a thread's first pooled free: gives the lists back when the
// thread ends, and from then on frees go straight to the allocator.
struct PoolDrain {
  ~PoolDrain() {
    drain();
    pool.state = PoolState::Drained;
  }
};

void open_pool() {
  thread_local PoolDrain at_thread_end;
  (void)at_thread_end;
  pool.state = PoolState::Open;
}

}  // namespace

void* block_alloc(size_t bytes) {
  if (bytes > kPooledBlockMax) return ::operator new(bytes);
  const size_t c = class_of(bytes);
  if (FreeBlock* b = pool.head[c]) {
    pool.head[c] = b->next;
    --pool.count[c];
    return b;
  }
  return ::operator new(class_bytes(c));
}

void block_free(void* block, size_t bytes) noexcept {
  if (bytes <= kPooledBlockMax && pool.state != PoolState::Drained) {
    const size_t c = class_of(bytes);
    if (pool.count[c] < kKeptPerClass) {
      if (pool.state == PoolState::Unused) open_pool();
      pool.head[c] = new (block) FreeBlock{pool.head[c]};
      ++pool.count[c];
      return;
    }
  }
  ::operator delete(block);
}

}  // namespace vq
