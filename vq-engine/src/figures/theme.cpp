// Figure colours in the window's two themes.
#include "figures/theme.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "figures/records.h"

namespace vq {

namespace {

// The greys are the kit's text, frame and guide colours; the paper and the
// ink are the window's figure well and main text in each theme.
constexpr std::array<ThemeColour, 5> kDarkTheme = {{
    {"#85828f", "#b4b1bf"},
    {"#7f7c8a", "#b9b6c4"},
    {"#8a8794", "#a19eac"},
    {kFigurePaper, "#1c1c26"},
    {kFigureInk, "#eeedf3"},
}};

// Text worth reading on a filled shape stands out from it by this ratio.
constexpr double kReadableContrast = 3;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The channel's share of light: the sRGB transfer function undone.
double linear_channel(double c) {
  const double s = c / 255;
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

double relative_luminance(const FigureColour& c) {
  return 0.2126 * linear_channel(c.r) + 0.7152 * linear_channel(c.g) + 0.0722 * linear_channel(c.b);
}

FigureColour over(const FigureColour& top, const FigureColour& below) {
  const double a = top.alpha;
  return {a * top.r + (1 - a) * below.r, a * top.g + (1 - a) * below.g, a * top.b + (1 - a) * below.b, 1};
}

FigureColour paper(bool dark) { return *parse_figure_colour(theme_colour(kFigurePaper, dark)); }

// A class's fill as the theme shows it, or `fallback` when it has none.
FigureColour class_colour(std::string_view cls, bool dark, std::string_view fallback) {
  const std::optional<std::string_view> fill = class_fill(cls);
  const std::string_view light = fill ? *fill : fallback;
  // The table holds opaque colours: a translucent grey keeps its alpha digits.
  const std::string shown = std::string(theme_colour(light.substr(0, 7), dark)) + std::string(light.substr(7));
  return parse_figure_colour(shown).value_or(FigureColour{});
}

}  // namespace

std::span<const ThemeColour> dark_theme_colours() { return kDarkTheme; }

std::string dark_theme_document(std::string svg) {
  for (const ThemeColour& c : kDarkTheme) {
    std::string out;
    out.reserve(svg.size());
    size_t pos = 0;
    for (size_t at; (at = svg.find(c.light, pos)) != std::string::npos; pos = at + c.light.size()) {
      out.append(svg, pos, at - pos);
      out += c.dark;
    }
    out.append(svg, pos, std::string::npos);
    svg = std::move(out);
  }
  return svg;
}

std::optional<FigureColour> parse_figure_colour(std::string_view text) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
  double channels[4] = {0, 0, 0, 255};
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int hi = hex_digit(text[i + 1]), lo = hex_digit(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    channels[i / 2] = hi * 16 + lo;
  }
  return FigureColour{channels[0], channels[1], channels[2], channels[3] / 255};
}

std::string_view theme_colour(std::string_view light, bool dark) {
  if (!dark) return light;
  for (const ThemeColour& c : kDarkTheme)
    if (c.light == light) return c.dark;
  return light;
}

std::optional<std::string_view> class_fill(std::string_view cls) {
  const std::string_view sheet = figure_style_sheet();
  const std::string selector = "." + std::string(cls) + "{";
  // The class's own rule, not a list of selectors that ends with it.
  size_t at = sheet.find(selector);
  while (at != std::string_view::npos && at > 0 && sheet[at - 1] != '}') at = sheet.find(selector, at + 1);
  if (at == std::string_view::npos) return std::nullopt;
  const size_t start = at + selector.size();
  const std::string_view rule = sheet.substr(start, sheet.find('}', start) - start);
  for (size_t pos = 0; pos <= rule.size();) {
    const size_t end = std::min(rule.find(';', pos), rule.size());
    const std::string_view declaration = rule.substr(pos, end - pos);
    if (declaration.starts_with("fill:#")) return declaration.substr(5);
    pos = end + 1;
  }
  return std::nullopt;
}

double contrast_ratio(const FigureColour& a, const FigureColour& b) {
  const double la = relative_luminance(a), lb = relative_luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::optional<std::string_view> contrasting_text_fill(std::string_view text_class, std::string_view shape_class,
                                                      double opacity) {
  // The worse of the two themes' contrasts of a text fill on the shape, both
  // as they come out on the paper.
  auto worse_contrast = [&](std::optional<std::string_view> text_fill) {
    double worst = 21;
    for (bool dark : {false, true}) {
      FigureColour shape = class_colour(shape_class, dark, kFigurePaper);
      shape.alpha *= std::clamp(opacity, 0.0, 1.0);
      const FigureColour ground = over(shape, paper(dark));
      const FigureColour text = text_fill ? *parse_figure_colour(theme_colour(*text_fill, dark))
                                          : class_colour(text_class, dark, kFigureInk);
      worst = std::min(worst, contrast_ratio(over(text, ground), ground));
    }
    return worst;
  };
  const double own = worse_contrast(std::nullopt);
  if (own >= kReadableContrast) return std::nullopt;
  const double ink = worse_contrast(kFigureInk);
  if (ink >= kReadableContrast || ink > own) return kFigureInk;
  return std::nullopt;
}

}  // namespace vq
