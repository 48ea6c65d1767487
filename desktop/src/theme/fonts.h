#pragma once
// The window's fonts and font families, built into the toolkit's font atlas
// from the carried TrueType files.
//
// A family is one toolkit font made of several TrueType files merged in
// order: a glyph comes from the first file that has it. Each family is baked
// once at 32 pixels per point-size unit times the pixels per point and drawn
// at any size, so text stays sharp at every size without an atlas per size.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "math/box.h"

struct ImFont;
struct ImFontAtlas;
struct ImDrawList;

namespace vq {

enum class FontFamily { Proportional, Monospace, Bold, Math, MathIt, MathBf };

// The family a name stands for: "proportional" (also "prose", the ui
// family), "monospace", "bold", "math" and "serif", "math-it" and "serif-it",
// "math-bf" and "serif-bf".
std::optional<FontFamily> font_family(std::string_view name);

// Builds the nine carried fonts and six families into the atlas (cleared
// first) for the given pixels per point; false when the atlas cannot be built.
bool build_font_atlas(ImFontAtlas& atlas, float pixels_per_point);

// Installs the fonts into the current toolkit context for its pixels per
// point, and makes the proportional family the default at the body size.
// Called once by create_app (and again by the window when the pixels per
// point change).
void install_fonts(float pixels_per_point = 1);
// The pixels per point the current context's fonts were baked for; 0 when
// they are not installed.
float installed_fonts_scale();

// The toolkit font of a family in the current context; the toolkit's default
// font when the fonts are not installed.
ImFont* family_font(FontFamily family);

// The text styles of the theme: heading 22 in "bold", body 14.5, button 14,
// small 12.5 in the proportional family, monospace 14.
enum class TextStyle { Heading, Body, Button, Small, Monospace };
float text_style_size(TextStyle style);
FontFamily text_style_family(TextStyle style);

// Makes the family at the size (points) the font of the toolkit's own
// widgets until the matching pop_font.
void push_font(FontFamily family, float size);
void pop_font();

// The width of one unwrapped run of text in the family at the size.
float text_width(FontFamily family, float size, std::string_view text);

// Every text run the window paints goes through paint_text_run, so that tests
// can read what was drawn where.
struct DrawnText {
  std::string text;
  FontFamily family = FontFamily::Proportional;
  float size = 0;
  float x = 0, y = 0;  // top-left corner, in points
  Rgba colour;
};
using TextHook = std::function<void(const DrawnText&)>;
// Installs (or, with an empty hook, removes) the observer of painted text.
void set_text_hook(TextHook hook);

// Paints a run with its top-left corner at (x, y) in the straight-alpha colour.
void paint_text_run(ImDrawList* painter, FontFamily family, float size, float x, float y, Rgba colour,
                    std::string_view text);

}  // namespace vq
