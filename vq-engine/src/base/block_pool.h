#pragma once
// Small blocks of memory kept for reuse by the thread that freed them. A
// method call makes and drops many short strs (the pieces of a split, a
// stripped word); the C library's per-thread cache holds only a few blocks of
// each size, so beyond those every piece would take the allocator's slow path.
//
// A block may be freed on another thread than the one that made it: it then
// joins the freeing thread's lists. Each thread touches only its own lists, so
// nothing is locked. A thread's lists are given back to the allocator when it
// ends; blocks freed after that (during the program's exit) go straight back.
#include <cstddef>
#include <cstdint>
#include <new>

namespace vq {

// Blocks of up to this many bytes are pooled, in classes of 16-byte steps.
inline constexpr size_t kPooledBlockMax = 128;

namespace block_pool_detail {

inline constexpr size_t kStep = 16;
inline constexpr size_t kClasses = kPooledBlockMax / kStep;
// The most blocks a thread keeps of each class: enough for the pieces of a
// long split, small enough (about 70 KiB in all) that an idle thread holds
// little. Beyond it, freed blocks go back to the allocator.
inline constexpr uint32_t kKeptPerClass = 128;
static_assert(kStep % alignof(std::max_align_t) == 0, "every class keeps operator new's alignment");

struct FreeBlock {
  FreeBlock* next;
};

enum class PoolState : uint8_t { Unused, Open, Drained };

// Plain data, so that reaching it is one offset from the thread pointer with
// no guard of its initialisation; the end of the thread is handled apart.
struct Pool {
  FreeBlock* head[kClasses];
  uint32_t count[kClasses];
  PoolState state;
};
extern constinit thread_local Pool pool;

inline size_t class_of(size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kStep; }

// The slow halves of block_alloc and block_free.
void* new_block(size_t bytes);
void free_unkept(void* block, size_t bytes) noexcept;

}  // namespace block_pool_detail

// A block of at least `bytes` bytes (suitably aligned for any object), from
// this thread's free list of its class when one is waiting. Throws
// std::bad_alloc when memory runs out, as operator new does.
inline void* block_alloc(size_t bytes) {
  using namespace block_pool_detail;
  if (bytes <= kPooledBlockMax) {
    const size_t c = class_of(bytes);
    if (FreeBlock* b = pool.head[c]) [[likely]] {
      pool.head[c] = b->next;
      --pool.count[c];
      return b;
    }
  }
  return new_block(bytes);
}

// Gives back a block that block_alloc(bytes) made, with the same `bytes`.
inline void block_free(void* block, size_t bytes) noexcept {
  using namespace block_pool_detail;
  if (bytes <= kPooledBlockMax && pool.state == PoolState::Open) [[likely]] {
    const size_t c = class_of(bytes);
    if (pool.count[c] < kKeptPerClass) [[likely]] {
      pool.head[c] = new (block) FreeBlock{pool.head[c]};
      ++pool.count[c];
      return;
    }
  }
  free_unkept(block, bytes);
}

}  // namespace vq
