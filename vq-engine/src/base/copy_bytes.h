#pragma once
// Copying the bytes of short texts. The pieces that str methods put together
// (words, separators, replacements) are mostly a few bytes long, where a call
// to memcpy costs more than the bytes it moves.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vq {

// Copies the bytes of `from` to `out` and returns the end of the copy. Up to
// 16 bytes are moved as two fixed-size pieces that overlap in the middle,
// which the compiler turns into a few loads and stores.
inline char* copy_bytes(char* out, std::string_view from) {
  const size_t n = from.size();
  const char* in = from.data();
  auto two = [&](auto word) {
    std::memcpy(&word, in, sizeof word);
    auto last = word;
    std::memcpy(&last, in + n - sizeof word, sizeof word);
    std::memcpy(out, &word, sizeof word);
    std::memcpy(out + n - sizeof word, &last, sizeof last);
  };
  if (n > 16) {
    std::memcpy(out, in, n);
  } else if (n >= 8) {
    two(uint64_t{});
  } else if (n >= 4) {
    two(uint32_t{});
  } else if (n >= 2) {
    two(uint16_t{});
  } else if (n == 1) {
    *out = *in;
  }
  return out + n;
}

}  // namespace vq
