#pragma once
// Test support shared by every tree: renders an SVG document the way the
// window will (librsvg over cairo, no base URL) and reports whether it loaded,
// its size and how many pixels it painted, so a figure test can tell a
// document that draws from one that is refused or blank.
#include <cstddef>
#include <string>
#include <string_view>

namespace vq::testsvg {

struct SvgRender {
  std::string error;  // empty when the document loaded and rendered
  int width = 0;      // intrinsic size in pixels
  int height = 0;
  size_t painted = 0;  // pixels with any coverage
  bool ok() const { return error.empty(); }
};

// Renders the document at its intrinsic size onto a transparent surface.
SvgRender render_svg(std::string_view svg);

}  // namespace vq::testsvg
