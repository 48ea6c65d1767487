/*
 * Clips rectangles and stores the visible parts by name.
 */
#include "app/screen_record.h"

#include <algorithm>

namespace vq {

ScreenRect intersect(const ScreenRect& a, const ScreenRect& b) {
  // Rectangles that do not overlap give crossed or touching edges, which empty() reports.
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

void record_region(ScreenRecord& record, const std::string& name, const ScreenRect& rect, const ScreenRect& clip) {
  ScreenRect clipped = intersect(rect, clip);
  if (clipped.empty()) return;
  record.regions[name] = clipped;
}

}  // namespace vq
