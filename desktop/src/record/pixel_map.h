#pragma once
// Pictures in memory: 4 bytes a pixel in the order red, green, blue, alpha,
// rows from the top.
#include <cstdint>
#include <span>
#include <vector>

namespace vq {

// A picture owned by whoever holds it. Maps drawn by the SVG rasteriser hold
// colour premultiplied by alpha; window pictures and video frames are opaque.
struct PixelMap {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> data;  // width × height × 4 bytes
};

// A picture someone else owns (the window's latest capture, a frame).
struct PictureView {
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const uint8_t> rgba;
};

inline PictureView view_of(const PixelMap& map) { return {map.width, map.height, map.data}; }

}  // namespace vq
