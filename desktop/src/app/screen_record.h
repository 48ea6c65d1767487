#pragma once
// What the panels record about the screen during one frame: the items they
// drew, their scroll areas, the central layout's name and the named regions
// that automation addresses.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vq {

// A rectangle in window points: left, top, right, bottom.
struct ScreenRect {
  float left = 0, top = 0, right = 0, bottom = 0;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
  bool empty() const { return !(right > left && bottom > top); }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The part of a that lies inside b (possibly empty).
ScreenRect intersect(const ScreenRect& a, const ScreenRect& b);

// One row, button or title that a panel drew.
struct ScreenItem {
  std::string label;
  std::optional<std::string> key;
  const char* kind = "";  // "overview", "topic", "capability", ...
  ScreenRect rect;
  bool selected = false;
  bool visible = false;     // at least partly inside the clip of the area that drew it
  uint8_t open_state = 2;   // a collapsible section: 1 open, 0 closed; 2 for other kinds
};

// The scroll state of a named scroll area.
struct ScrollAreaState {
  float offset = 0;
  float max_offset = 0;
  float visible_height = 0;
};

struct ScreenRecord {
  std::vector<ScreenItem> items;
  std::unordered_map<std::string, ScrollAreaState> scroll_areas;
  const char* layout_name = "";
  std::map<std::string, ScreenRect> regions;  // ordered by the names' bytes
  bool one_figure_at_a_time = false;
  bool drawn = false;  // the panels finished drawing this record's frame
};

// Records `rect` clipped to `clip` under the name when the clipped rectangle
// is not empty, replacing an earlier record of the name.
void record_region(ScreenRecord& record, const std::string& name, const ScreenRect& rect, const ScreenRect& clip);

}  // namespace vq
