#pragma once
// A figure of an answer as the window keeps it: its texts, its SVG document
// and the picture drawn of it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vq {

// A drawn picture: straight-alpha RGBA, rows from the top.
struct FigureImage {
  std::vector<uint8_t> pixels;  // 4 bytes a pixel: red, green, blue, alpha
  struct Size {
    float width = 0;
    float height = 0;
  } size;                 // the document's size in its own units (520 by 340 for the figure kit)
  uint32_t width = 0;     // pixels, 1 to 4096
  uint32_t height = 0;
};

// One figure of an answer.
struct DrawnFigure {
  std::string slug;
  std::string title;
  std::string caption;
  std::string svg;                            // the whole document
  std::shared_ptr<const FigureImage> image;  // none when it was not drawn
};

}  // namespace vq
