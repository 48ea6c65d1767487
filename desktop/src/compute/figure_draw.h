#pragma once
// Figures as the window shows them: the engine's figure records of an answer,
// each an SVG document, drawn into RGBA pixels at a given scale. Before the
// SVG reader sees a document, every coordinate is bounded, very long path
// segments are clipped to a margin around the figure, and in the dark theme
// the colours the figures' theme table names (the kit's greys, the paper and
// the ink) are replaced by their dark ones.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/frame_context.h"
#include "app/worker.h"
#include "compute/figure.h"

namespace vq {

struct Engine;

// The figures of a solved request, each drawn at the scale: the engine's
// figure list for the request text (reusing the solve this thread just made
// of the same request), in its order. Empty when the list does not read as
// a JSON array. Never fails.
std::vector<DrawnFigure> request_figures(const Engine& engine, std::string_view request, bool dark, float scale);

// The figures of a solved request as request_figures lists them, with no
// picture drawn (every `image` empty). Never fails.
std::vector<DrawnFigure> listed_figures(const Engine& engine, std::string_view request);

// The document drawn at the scale: the picture starts at the top-left corner
// and each side is ceil(scale x document side), from 1 to 4096 pixels (a
// capped side cuts the picture off). None for an empty text or a document
// that does not read as XML or SVG. Safe on any thread.
std::optional<FigureImage> rasterize_figure(std::string_view svg, bool dark, float scale);

// rasterize_figure drawing into `image`, whose pixel buffer is reused when it
// already has the size (a run of drawings that keeps no picture allocates
// nothing new); false where rasterize_figure gives none, with `image` then
// holding no meaningful picture. Safe on any thread.
bool rasterize_figure_into(std::string_view svg, bool dark, float scale, FigureImage& image);

// The document with its coordinates bounded and far path segments clipped:
// the values of the attributes d, x, y, r, cx, cy, x1, y1, x2, y2, rx, ry,
// width, height and points, each in double quotes after a space. One pass.
std::string rewrite_svg_attributes(std::string_view svg);

// x with two decimals, trailing zeros and a trailing point removed; "0" when
// nothing (or only "-") is left: 2.25, 1.5, 100000, -0.
std::string svg_number_text(double x);

// Writes the buffered number into the output and empties the buffer: as it
// is when it does not read as a number or is at most 100000 in size; "0" for
// an infinity; otherwise limited to -100000..100000 and written with
// svg_number_text.
void push_svg_number(std::string& buffer, std::string& out);

// The value with every number in it passed through push_svg_number.
std::string rewrite_attribute_numbers(std::string_view value);

// A path's "d" value with its far segments clipped: a path of absolute moves
// and lines only, with a coordinate beyond 3000, is redrawn clipped to the
// figure and 4000 units of margin on every side ("M0,0" when nothing is left);
// other paths have their numbers bounded; near ones stay as they are.
std::string clip_path_data(std::string_view d);

// The pixel width to draw a figure shown `points` wide: at least 64 pixels,
// rounded up to a multiple of 48 (so small changes of the shown width start
// no new drawing), at most 4096.
uint32_t figure_pixel_width(float points, float pixels_per_point);

// What a figure drawing thread gets.
struct FigureJob {
  WorkerSender sender;
  RepaintHandle repaint;
  std::string svg;
  uint64_t generation = 0;
  size_t index = 0;
  float scale = 1;
  uint32_t width = 0;  // the pixel width asked
  bool dark = false;
  bool enlarged = false;
};

// Thread body: draws the figure (a panic gives no picture), sends one
// FigureDrawn and asks the window for a repaint.
void figure_worker(FigureJob job);

}  // namespace vq
