#include "math/imgui_metrics.h"

#include <imgui.h>

#include <cfloat>
#include <span>

#include "fonts/font_data.h"

namespace vq {
namespace {

// The characters formulas use beyond Latin-1: Greek, general punctuation
// (primes, ‖, …), super- and subscripts, letterlike symbols (ℒ, ℓ), arrows,
// mathematical operators, ceilings and floors, angle brackets, long arrows.
// ImGui bakes only Latin-1 unless asked.
const ImWchar kFormulaRanges[] = {
    0x0020, 0x00FF, 0x0370, 0x03FF, 0x2010, 0x205E, 0x2070, 0x209F, 0x2100, 0x214F, 0x2190, 0x21FF,
    0x2200, 0x22FF, 0x2308, 0x230B, 0x27E8, 0x27E9, 0x27F5, 0x27FF, 0,
};

// Glyph advances come out of the atlas unrounded, so the bake size only
// matters for the rounded ascent; this keeps that rounding small.
constexpr float kBakeSize = 32.0f;

class ImGuiMeasurer final : public TextMeasurer {
 public:
  explicit ImGuiMeasurer(const FormulaFonts& fonts) : fonts_(fonts) {}

  TextMetrics measure(std::string_view text, std::string_view family, float size) const override {
    ImFont* font = family == "math-it"   ? fonts_.math_it
                   : family == "math-bf" ? fonts_.math_bf
                   : family == "prose"   ? fonts_.prose
                                         : fonts_.math;
    TextMetrics m;
    if (text.empty()) return m;
    const char* begin = text.data();
    ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, begin + text.size());
    m.width = extent.x;
    // Glyphs of merged fonts are placed on the first font's ascent too.
    m.baseline = font->Ascent * (size / font->FontSize);
    return m;
  }

 private:
  FormulaFonts fonts_;
};

// Owns its atlas, so the window's fonts and context are never touched.
class OwnedFontsMeasurer final : public TextMeasurer {
 public:
  OwnedFontsMeasurer() = default;
  OwnedFontsMeasurer(const OwnedFontsMeasurer&) = delete;
  OwnedFontsMeasurer& operator=(const OwnedFontsMeasurer&) = delete;

  TextMetrics measure(std::string_view text, std::string_view family, float size) const override {
    return measurer->measure(text, family, size);
  }

  ImFontAtlas atlas;
  std::unique_ptr<TextMeasurer> measurer;
};

}  // namespace

std::unique_ptr<TextMeasurer> imgui_text_measurer(const FormulaFonts& fonts) {
  return std::make_unique<ImGuiMeasurer>(fonts);
}

BasicResult<std::unique_ptr<TextMeasurer>, std::string> load_formula_fonts() {
  auto owned = std::make_unique<OwnedFontsMeasurer>();
  ImFontAtlas& atlas = owned->atlas;

  // One family: its carried fonts in order, each later one filling only the
  // glyphs the earlier ones lack.
  auto family = [&](std::initializer_list<std::string_view> names) -> ImFont* {
    ImFont* font = nullptr;
    bool merge = false;
    for (std::string_view name : names) {
      std::span<const unsigned char> bytes = font_data(name);
      if (bytes.empty()) return nullptr;
      ImFontConfig config;
      config.MergeMode = merge;
      config.OversampleH = 1;
      config.FontDataOwnedByAtlas = false;  // the carried bytes live for the whole process
      ImFont* added = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()),
                                                 static_cast<int>(bytes.size()), kBakeSize, &config,
                                                 kFormulaRanges);
      if (added == nullptr) return nullptr;
      if (font == nullptr) font = added;
      merge = true;
    }
    return font;
  };

  FormulaFonts fonts;
  fonts.math = family({"serif", "ui", "sans"});
  fonts.math_it = family({"serif-it", "serif", "ui", "sans"});
  fonts.math_bf = family({"serif-bf", "serif", "ui", "sans"});
  fonts.prose = family({"ui", "sans"});
  if (!fonts.math || !fonts.math_it || !fonts.math_bf || !fonts.prose || !atlas.Build())
    return std::string("cannot build the formula fonts");
  owned->measurer = imgui_text_measurer(fonts);
  return std::unique_ptr<TextMeasurer>(std::move(owned));
}

}  // namespace vq
