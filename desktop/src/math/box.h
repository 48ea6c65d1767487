#pragma once
// The formula typesetter's records: the style passed down a formula tree, the
// box every node is laid out into with its drawing items, and the text
// measurer that stands between the typesetter and the fonts.
//
// Lengths are points (the toolkit's logical pixels) in 32-bit floats; box
// coordinates run x to the right from the box's left edge and y downward from
// its baseline.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vq {

// An 8-bit RGBA colour, not premultiplied.
struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct MathStyle {
  float size = 0;          // font size of this level
  float base_size = 0;     // size of the whole formula; scripts never fall below half of it
  bool display = false;    // enlarged big operators, stacked limits, wider fraction gaps
};

// What the fonts say about one unwrapped run of text.
struct TextMetrics {
  float width = 0;                 // width of the run's bounding rectangle
  std::optional<float> baseline;   // first glyph's baseline below the run's top; none without a glyph
};

// Measures single-line text runs in a named font family ("math", "math-it",
// "math-bf", or "prose" for the proportional family). Implementations are
// safe to call from several threads at once.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual TextMetrics measure(std::string_view text, std::string_view family, float size) const = 0;
};

// One laid-out text run, shared by every box that places it.
struct TextRun {
  std::string text;
  std::string family;
  float size = 0;
  Rgba colour;
  float width = 0;
  float baseline = 0;  // from the run's top to the baseline its glyphs sit on
};

// The five kinds of drawing item, in box coordinates.
struct MathText {
  std::shared_ptr<const TextRun> run;
  float x = 0, y = 0;  // top-left corner of the run
};
struct MathRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // min and max corners, filled
};
struct MathPoint {
  float x = 0, y = 0;
};
struct MathPolyline {
  std::vector<MathPoint> points;  // an open path
  float stroke = 0;
};
struct MathDot {
  float x = 0, y = 0, radius = 0;  // a filled circle
};
struct MathRing {
  float x = 0, y = 0, radius = 0, stroke = 0;  // a stroked circle
};
using MathItem = std::variant<MathText, MathRect, MathPolyline, MathDot, MathRing>;

struct MathBox {
  std::vector<MathItem> items;  // in drawing order
  float width = 0;              // advance: the next box of a row starts here
  float height = 0;             // extent above the baseline
  float depth = 0;              // extent below the baseline
  bool single_glyph = false;    // only an identifier of exactly one character
};

// What a whole formula is laid out with.
struct MathContext {
  const TextMeasurer& fonts;
  Rgba formula_colour;  // every run except prose
  Rgba prose_colour;    // prose runs (node "t")
};

}  // namespace vq
