#pragma once
// Recorded frames: the window picture through the zoom view with the
// overlays that explain what happens on screen (highlight ring, click ripple,
// pointer, the fade out of a title card, the caption box), and the operations
// that let time pass or move the overlay state between frames.
//
// Overlay sizes scale with s = frame height / 1080.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "record/recorder.h"

namespace vq {

// Composes one frame from the recorder's state and pushes it; the error of
// push_frame, or "frame size" when the picture or frame has no pixels.
BasicResult<Unit, std::string> record_frame(Recorder& recorder);

// The window's new picture (alpha forced to 255). A highlight set before this
// picture came is removed: the window changed under it.
void set_frame_picture(Recorder& recorder, PictureView picture);

// round(fps × max(seconds, 0)) frames; the first frame error ends them.
BasicResult<Unit, std::string> record_hold_seconds(Recorder& recorder, float seconds);
// round(fps × ms / 1000) frames.
BasicResult<Unit, std::string> record_hold_ms(Recorder& recorder, uint64_t ms);

// The view the zoom ends on: a square around the region (side at least 0.32,
// at most the whole window) kept inside the window; the whole window without
// a region.
NormRect zoom_target(const std::optional<NormRect>& region);
// Moves the view to zoom_target over max(1, round(fps × seconds)) frames.
BasicResult<Unit, std::string> animate_zoom(Recorder& recorder, const std::optional<NormRect>& region, float seconds);
// Rings the region for round(fps × seconds) frames (0 sets the ring only).
BasicResult<Unit, std::string> animate_highlight(Recorder& recorder, NormRect region, float seconds);

// Records frames until the running narration has ended, then marks a chapter.
BasicResult<Unit, std::string> mark_chapter(Recorder& recorder, std::string_view title);
// A chapter at the current frame; a blank title adds nothing.
void add_chapter_mark(Recorder& recorder, std::string_view title);

// The window through the view, without overlays: frame-size RGBA, opaque.
// A picture of another size than the frame is stretched to it.
PixelMap compose_base_frame(const Recorder& recorder);

struct PathPoint {
  double x = 0, y = 0;
};
// The pointer's outline (closed) with its tip at the frame-pixel position.
std::array<PathPoint, 7> pointer_arrow_path(PathPoint at, double scale, PathPoint offset);

// Whether the pointer's target box, in frame pixels through the view, comes
// within 12 s of a caption box at (x, y) of the given size.
bool pointer_target_overlaps(const Recorder& recorder, float x, float y, float width, float height);

// Accent colour of the theme: (240, 52, 122) dark, (200, 21, 90) light.
std::array<uint8_t, 3> accent_colour(bool dark);

// Draws a premultiplied RGBA picture over an opaque RGBA frame of the same
// width at (x, y) with the opacity (source-over, clipped).
void blend_over(std::vector<uint8_t>& frame, uint32_t width, uint32_t height, const PixelMap& picture, int32_t x,
                int32_t y, double opacity);

}  // namespace vq
