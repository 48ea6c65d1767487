#pragma once
// The colours a figure is seen in. A document is written in the light
// theme's colours; the window's dark theme replaces each colour of one table
// by its dark counterpart, by text, before it draws the document. The table
// holds the kit's three greys, the paper the window lays figures on (so that
// a shape filled with it is the figure's own background in either theme) and
// the ink of the window's main text. From the table, the style sheet and the
// paper, a figure can tell how its colours look in both themes and choose
// text colours that stay readable in each.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vq {

// One colour the dark theme replaces, both as "#rrggbb".
struct ThemeColour {
  std::string_view light;
  std::string_view dark;
};

// The paper under every figure, and the ink of plain text, as documents
// write them (the light theme's).
inline constexpr std::string_view kFigurePaper = "#f7f5f1";
inline constexpr std::string_view kFigureInk = "#19171f";

// The colours the dark theme replaces. Never fails.
std::span<const ThemeColour> dark_theme_colours();

// The document as the dark theme draws it: every light colour of the table
// replaced by its dark one. Never fails.
std::string dark_theme_document(std::string svg);

// A colour with straight alpha: channels 0 to 255, alpha 0 to 1.
struct FigureColour {
  double r = 0, g = 0, b = 0;
  double alpha = 1;
};

// "#rrggbb" (opaque) or "#rrggbbaa"; none for any other text.
std::optional<FigureColour> parse_figure_colour(std::string_view text);

// The colour as a theme shows it: its dark counterpart in the dark theme
// when the table has one, else the colour itself.
std::string_view theme_colour(std::string_view light, bool dark);

// The fill a style sheet class declares ("#e0306f" for "vqp-hp"); none when
// the class has no rule of its own or fills with nothing.
std::optional<std::string_view> class_fill(std::string_view cls);

// The contrast ratio of two opaque colours (alpha is not looked at):
// (L1 + 0.05) / (L2 + 0.05) of their relative luminances, the lighter
// above; 1 to 21. Never fails.
double contrast_ratio(const FigureColour& a, const FigureColour& b);

// The fill text of class `text_class` needs on a shape of class
// `shape_class` drawn at `opacity` for a contrast of at least 3:1 in both
// themes: none when the text class's own fill has it, else the ink (or, when
// neither has it in both, whichever does better in its worse theme). Classes
// without a fill count as the ink and the paper. Never fails.
std::optional<std::string_view> contrasting_text_fill(std::string_view text_class, std::string_view shape_class,
                                                      double opacity);

}  // namespace vq
