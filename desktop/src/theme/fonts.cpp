#include "theme/fonts.h"

#include <imgui.h>

#include <cstring>
#include <span>
#include <vector>

#include "app/palette.h"
#include "fonts/font_data.h"

namespace vq {
namespace {

// Bake size of a family, in pixels per point of pixels-per-point.
constexpr float kBakePixels = 32.0f;
constexpr float kBodySize = 14.5f;

// Latin-1, Greek, general punctuation with super- and subscripts and
// currency, letterlike symbols, arrows, mathematical operators, technical
// symbols (ceilings and floors), geometric shapes to dingbats with the long
// arrows and angle brackets. The toolkit bakes only what it is asked for.
const ImWchar kGlyphRanges[] = {
    0x0020, 0x00FF, 0x0370, 0x03FF, 0x2000, 0x20CF, 0x2100, 0x214F, 0x2190, 0x21FF,
    0x2200, 0x22FF, 0x2300, 0x23FF, 0x25A0, 0x27FF, 0,
};

struct FamilySpec {
  FontFamily family;
  const char* name;
  std::vector<const char*> fonts;  // carried font names; "" is the toolkit's default font
};

const std::vector<FamilySpec>& family_specs() {
  static const std::vector<FamilySpec> specs = {
      {FontFamily::Proportional, "proportional", {"ui", "sans", ""}},
      {FontFamily::Monospace, "monospace", {"ui-mono", "mono", "", "sans"}},
      {FontFamily::Bold, "bold", {"ui-bold", "bold", "sans", "ui", ""}},
      {FontFamily::Math, "math", {"serif", "ui", "sans", ""}},
      {FontFamily::MathIt, "math-it", {"serif-it", "serif", "ui", "sans", ""}},
      {FontFamily::MathBf, "math-bf", {"serif-bf", "serif", "ui", "sans", ""}},
  };
  return specs;
}

struct PushedFont {
  ImFont* font;
  float size;
};
std::vector<PushedFont> font_stack;

TextHook text_hook;

// Sets the font's scale so that the toolkit takes `size` points as its size.
float scale_for(const ImFont* font, float size) {
  float global = ImGui::GetIO().FontGlobalScale;
  return size / (font->FontSize * (global > 0 ? global : 1.0f));
}

}  // namespace

std::optional<FontFamily> font_family(std::string_view name) {
  struct Name { std::string_view name; FontFamily family; };
  static constexpr Name names[] = {
      {"proportional", FontFamily::Proportional}, {"prose", FontFamily::Proportional},
      {"monospace", FontFamily::Monospace},       {"bold", FontFamily::Bold},
      {"math", FontFamily::Math},                 {"serif", FontFamily::Math},
      {"math-it", FontFamily::MathIt},            {"serif-it", FontFamily::MathIt},
      {"math-bf", FontFamily::MathBf},            {"serif-bf", FontFamily::MathBf},
  };
  for (const Name& n : names)
    if (n.name == name) return n.family;
  return std::nullopt;
}

bool build_font_atlas(ImFontAtlas& atlas, float pixels_per_point) {
  atlas.Clear();
  float pixels = kBakePixels * pixels_per_point;
  for (const FamilySpec& spec : family_specs()) {
    bool merge = false;
    for (const char* name : spec.fonts) {
      ImFontConfig config;
      config.MergeMode = merge;
      config.OversampleH = 1;
      config.OversampleV = 1;
      config.SizePixels = pixels;
      // The family's name, so the font can be found again in the atlas.
      if (!merge) std::strncpy(config.Name, spec.name, sizeof config.Name - 1);
      ImFont* added = nullptr;
      if (name[0] == '\0') {
        added = atlas.AddFontDefault(&config);
      } else {
        std::span<const unsigned char> bytes = font_data(name);
        if (bytes.empty()) return false;
        config.FontDataOwnedByAtlas = false;  // the carried bytes live for the whole process
        added = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                           pixels, &config, kGlyphRanges);
      }
      if (added == nullptr) return false;
      merge = true;
    }
  }
  if (!atlas.Build()) return false;
  for (ImFont* font : atlas.Fonts) font->Scale = kBodySize / font->FontSize;
  return true;
}

void install_fonts(float pixels_per_point) {
  ImGuiIO& io = ImGui::GetIO();
  io.FontGlobalScale = 1.0f;
  // An atlas that holds the families for this scale already (one shared by
  // several contexts) is kept as it is.
  if (installed_fonts_scale() == pixels_per_point) {
    io.FontDefault = family_font(FontFamily::Proportional);
    return;
  }
  if (!build_font_atlas(*io.Fonts, pixels_per_point)) {
    // Without the carried fonts the toolkit's own font still draws.
    io.Fonts->Clear();
    io.Fonts->AddFontDefault();
    io.Fonts->Build();
    io.FontDefault = nullptr;
    return;
  }
  io.FontDefault = family_font(FontFamily::Proportional);
}

float installed_fonts_scale() {
  const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (atlas->Fonts.empty() || atlas->ConfigData.empty()) return 0;
  const ImFontConfig& first = atlas->ConfigData[0];
  if (std::strcmp(first.Name, "proportional") != 0) return 0;
  return first.SizePixels / kBakePixels;
}

ImFont* family_font(FontFamily family) {
  const char* wanted = "proportional";
  for (const FamilySpec& spec : family_specs())
    if (spec.family == family) wanted = spec.name;
  for (ImFont* font : ImGui::GetIO().Fonts->Fonts)
    if (font->ConfigData && std::strcmp(font->ConfigData->Name, wanted) == 0) return font;
  return ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
}

float text_style_size(TextStyle style) {
  switch (style) {
    case TextStyle::Heading: return 22.0f;
    case TextStyle::Body: return kBodySize;
    case TextStyle::Button: return 14.0f;
    case TextStyle::Small: return 12.5f;
    case TextStyle::Monospace: return 14.0f;
  }
  return kBodySize;
}

FontFamily text_style_family(TextStyle style) {
  switch (style) {
    case TextStyle::Heading: return FontFamily::Bold;
    case TextStyle::Monospace: return FontFamily::Monospace;
    default: return FontFamily::Proportional;
  }
}

// The toolkit computes a pushed font's size from the font's scale when it is
// pushed and again when the font above it is popped, so the scale is set for
// exactly those two moments and put back at once: one baked font serves
// every size.
void push_font(FontFamily family, float size) {
  ImFont* font = family_font(family);
  float kept = font->Scale;
  font->Scale = scale_for(font, size);
  ImGui::PushFont(font);
  font->Scale = kept;
  font_stack.push_back({font, size});
}

void pop_font() {
  if (font_stack.empty()) return;
  font_stack.pop_back();
  if (font_stack.empty()) {
    ImGui::PopFont();
    return;
  }
  PushedFont below = font_stack.back();
  float kept = below.font->Scale;
  below.font->Scale = scale_for(below.font, below.size);
  ImGui::PopFont();
  below.font->Scale = kept;
}

float text_width(FontFamily family, float size, std::string_view text) {
  if (text.empty()) return 0;
  ImFont* font = family_font(family);
  return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

void set_text_hook(TextHook hook) { text_hook = std::move(hook); }

void paint_text_run(ImDrawList* painter, FontFamily family, float size, float x, float y, Rgba colour,
                    std::string_view text) {
  if (text.empty()) return;
  if (text_hook) text_hook(DrawnText{std::string(text), family, size, x, y, colour});
  if (painter == nullptr) return;
  painter->AddText(family_font(family), size, ImVec2(x, y), packed(colour), text.data(), text.data() + text.size());
}

}  // namespace vq
