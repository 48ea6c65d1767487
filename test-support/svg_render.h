#pragma once
// Test support shared by every tree: renders an SVG document the way the
// window will (librsvg over cairo, no base URL) and reports whether it loaded,
// its size and how many pixels it painted, so a figure test can tell a
// document that draws from one that is refused or blank.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// A document drawn over an opaque background: straight RGB pixels, row by
// row, at `scale` pixels per document unit.
struct SvgPixels {
  std::string error;  // empty when the document loaded and rendered
  int width = 0;
  int height = 0;
  double scale = 1;
  std::vector<unsigned char> rgb;  // 3 bytes a pixel
  bool ok() const { return error.empty(); }
  // The pixel under the document point (x, y); black outside the picture.
  std::array<int, 3> at(double x, double y) const;
};

// Renders the document at its intrinsic size times `scale` over the colour
// `background` (0xRRGGBB), as the window lays a figure on its paper.
SvgPixels render_pixels(std::string_view svg, unsigned background, double scale = 1);

// The value of an attribute in an element's start tag, as written; empty
// when the tag has none.
std::string svg_attribute(std::string_view tag, std::string_view name);

// One drawn element of a document with the box of the ink it puts down, as
// the SVG reader lays it out (text through the calling thread's default font
// map, so a test that makes the window's figure fonts that map measures text
// as the window draws it).
struct SvgElementBox {
  std::string tag;      // "text", "rect", "path", "circle", "line", "polyline", "polygon" or "ellipse"
  std::string cls;      // the class attribute, empty when there is none
  std::string text;     // a text element's content, as written (entities not decoded)
  std::string element;  // the element's start tag, as written
  bool clipped = false;  // inside a group with a clip path
  double left = 0, top = 0, right = 0, bottom = 0;  // in document units; all 0 when nothing is drawn
                                                    // (or for a clipped element other than text)
};

// The boxes of the document's drawn elements in document order; empty when
// the document does not load.
std::vector<SvgElementBox> element_boxes(std::string_view svg);

}  // namespace vq::testsvg
