#include "base/block_pool.h"

namespace vq {
namespace block_pool_detail {

constinit thread_local Pool pool{};

namespace {

size_t class_bytes(size_t c) { return (c + 1) * kStep; }

// Registered on a thread's first pooled free: gives the lists back when the
// thread ends, and from then on frees go straight to the allocator.
struct PoolDrain {
  ~PoolDrain() {
    for (size_t c = 0; c < kClasses; ++c) {
      while (FreeBlock* b = pool.head[c]) {
        pool.head[c] = b->next;
        ::operator delete(b);
      }
      pool.count[c] = 0;
    }
    pool.state = PoolState::Drained;
  }
};

void open_pool() {
  thread_local PoolDrain at_thread_end;
  (void)at_thread_end;
  pool.state = PoolState::Open;
}

}  // namespace

void* new_block(size_t bytes) {
  // A pooled class is always allocated whole, so that any of its blocks can
  // serve any size of the class.
  return ::operator new(bytes <= kPooledBlockMax ? class_bytes(class_of(bytes)) : bytes);
}

void free_unkept(void* block, size_t bytes) noexcept {
  if (bytes <= kPooledBlockMax && pool.state == PoolState::Unused) {
    open_pool();
    block_free(block, bytes);
    return;
  }
  ::operator delete(block);
}

}  // namespace block_pool_detail
}  // namespace vq
