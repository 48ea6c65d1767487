#pragma once
// A fixed pseudo-random generator for tests that draw many inputs, so that
// every machine and library sees the same cases.
#include <cstdint>

namespace vq {

struct Xorshift {
  uint64_t state;
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

}  // namespace vq
