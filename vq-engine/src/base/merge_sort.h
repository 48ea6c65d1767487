#pragma once
// The stable sort of the runtime's orderings (sorted(), the natural order of
// texts), whose comparisons may fail or contradict each other.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace vq {

// Sorts v stably by `before(a, b)` (a goes strictly before b), bottom-up. It
// stays well defined when `before` is inconsistent (NaN, failing comparisons),
// where std::stable_sort would not be: every element is moved exactly once per
// level, whatever the answers. An element of the right run goes first only
// when `before(right, left)` holds, which keeps equal elements in order.
template <class T, class Before>
void merge_sort(std::vector<T>& v, Before before) {
  const size_t n = v.size();
  if (n < 2) return;
  std::vector<T> buf(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n);
      const size_t hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        if (before(v[j], v[i]))
          buf[k++] = std::move(v[j++]);
        else
          buf[k++] = std::move(v[i++]);
      }
      while (i < mid) buf[k++] = std::move(v[i++]);
      while (j < hi) buf[k++] = std::move(v[j++]);
    }
    v.swap(buf);
  }
}

}  // namespace vq
