#pragma once
// Text metrics from Dear ImGui fonts, for layouts that the window paints.
// ImGui stays inside imgui_metrics.cpp: callers see only the TextMeasurer.
#include <memory>
#include <string>

#include "base/result.h"
#include "math/box.h"

struct ImFont;

namespace vq {

// The fonts behind the typesetter's family names: "math" (upright serif),
// "math-it", "math-bf" and "prose" (the proportional family).
struct FormulaFonts {
  ImFont* math = nullptr;
  ImFont* math_it = nullptr;
  ImFont* math_bf = nullptr;
  ImFont* prose = nullptr;
};

// Measures with fonts of a built atlas that the caller keeps alive and does
// not rebuild while layouts run; every pointer must be set. Widths are the
// sums of the glyph advances scaled from the baked size; the baseline is the
// font's ascent at the baked size scaled the same way.
std::unique_ptr<TextMeasurer> imgui_text_measurer(const FormulaFonts& fonts);

// A measurer that owns a font atlas of its own, built without a window from
// the fonts the program carries, in the window's families: "math" is DejaVu
// Serif Book, "math-it" its Italic and "math-bf" its Bold (each falling back
// to the Book face), then the proportional faces (Liberation Sans, DejaVu
// Sans), which alone make up "prose". Fails with "cannot build the formula
// fonts" when a carried font is missing or unreadable.
BasicResult<std::unique_ptr<TextMeasurer>, std::string> load_formula_fonts();

}  // namespace vq
