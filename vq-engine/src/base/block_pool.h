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

namespace vq {

// Blocks of up to this many bytes are pooled, in classes of 16-byte steps.
inline constexpr size_t kPooledBlockMax = 128;

// A block of at least `bytes` bytes (suitably aligned for any object), from
// this thread's free list of its class when one is waiting. Throws
// std::bad_alloc when memory runs out, as operator new does.
void* block_alloc(size_t bytes);
// Gives back a block that block_alloc(bytes) made, with the same `bytes`.
void block_free(void* block, size_t bytes) noexcept;

}  // namespace vq
