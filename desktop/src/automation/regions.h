#pragma once
// Places on the screen that automation steps name: a region that the window
// drew in the last frame ("content", "ask_box", "input:r1") or a box given as
// x,y,w,h in pixels, turned into a box of pixels inside the window or a
// picture of it; the element a window action works on (its widget id); and
// the window's picture as an image.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/frame_context.h"
#include "app/screen_record.h"
#include "automation/action.h"
#include "base/result.h"

namespace vq {

struct AppState;

// A box of physical pixels, origin at the top left.
struct PixelBox {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

// The box of a region text inside a W x H picture at `pixels_per_point`: a
// region name of the map (compared byte for byte), else exactly four numbers
// separated by commas (pieces that are no number are skipped), clamped into
// the picture. Fails with "no region \"{}\" on screen: give x,y,w,h in pixels
// or a region's name (nearest on screen: {})" (the five names of the map
// nearest to the text by edit distance, the case of A to Z aside; "... in
// pixels (no region is on screen now)" for an empty map) or "the region
// \"{}\" is outside the window".
BasicResult<PixelBox, std::string> resolve_region(std::string_view text, const std::map<std::string, ScreenRect>& regions,
                                                  float pixels_per_point, uint32_t width, uint32_t height);

// The region's box in the window as it is now (x, y, width, height in
// pixels), or the sentence of resolve_region.
BasicResult<std::array<float, 4>, std::string> find_region(const AppState& state, const FrameContext& ctx,
                                                            std::string_view text);

// A copy of the picture's pixels, or "the picture has no pixels" when there
// are fewer bytes than its size says.
BasicResult<WindowPicture, std::string> picture_to_image(const WindowPicture& picture);

// The part of the image inside the box (which lies inside the image).
WindowPicture crop_picture(const WindowPicture& image, const PixelBox& box);

// The name of the region that the action works on, when the last frame drew
// it; none for actions without an element.
std::optional<std::string> widget_id(const AppState& state, const Action& action);

// The figure of the open capability that the reference names, counted from
// 1; none when there is no such figure.
std::optional<uint64_t> figure_number_for(const AppState& state, const ScreenRef& reference);

// The key of the capability that the name finds in the model; none when it
// finds none.
std::optional<std::string> capability_key_for(std::string_view name, std::string_view model_id);

}  // namespace vq
