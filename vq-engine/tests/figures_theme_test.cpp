#include "figures/theme.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "figures/records.h"

namespace vq {
namespace figures_theme_test {

TEST(FigureTheme, TheDarkThemeReplacesItsTableAlone) {
  // The paper, the ink and the kit's greys, also with alpha digits after
  // them; a series colour stays.
  EXPECT_EQ(dark_theme_document(R"(<rect fill="#f7f5f1"/><text style="fill:#19171f">a</text>)"
                                R"(<style>.g{stroke:#8a879455}.t{fill:#85828f}.l{fill:#7f7c8a}.c{fill:#e0306f}</style>)"),
            R"(<rect fill="#1c1c26"/><text style="fill:#eeedf3">a</text>)"
            R"(<style>.g{stroke:#a19eac55}.t{fill:#b4b1bf}.l{fill:#b9b6c4}.c{fill:#e0306f}</style>)");
  for (const ThemeColour& c : dark_theme_colours()) {
    EXPECT_EQ(theme_colour(c.light, false), c.light);
    EXPECT_EQ(theme_colour(c.light, true), c.dark);
    EXPECT_TRUE(parse_figure_colour(c.light) && parse_figure_colour(c.dark)) << c.light;
  }
  EXPECT_EQ(theme_colour("#e0306f", true), "#e0306f");
  // The style sheet's colours that look the same in both themes are the
  // three series colours; every other one (the greys) has a dark one.
  const std::string_view sheet = figure_style_sheet();
  for (size_t at = sheet.find('#'); at != std::string_view::npos; at = sheet.find('#', at + 1)) {
    const std::string_view colour = sheet.substr(at, 7);
    const bool kept = theme_colour(colour, true) == colour;
    EXPECT_TRUE(!kept || colour == "#e0306f" || colour == "#18a874" || colour == "#7a5cf0") << colour;
  }
}

TEST(FigureTheme, ColoursAndClassFills) {
  const std::optional<FigureColour> translucent = parse_figure_colour("#18a87440");
  ASSERT_TRUE(translucent);
  EXPECT_EQ(translucent->r, 0x18);
  EXPECT_EQ(translucent->b, 0x74);
  EXPECT_DOUBLE_EQ(translucent->alpha, 64.0 / 255);
  for (const char* bad : {"", "#fff", "18a874", "#18a87", "#18a8744", "#18a87g"})
    EXPECT_FALSE(parse_figure_colour(bad)) << bad;

  struct Case {
    const char* cls;
    std::optional<std::string_view> fill;
  } cases[] = {
      {"vqp-hp", "#e0306f"},   {"vqp-hn", "#7a5cf0"},   {"vqp-ht", "#7f7c8a"},  {"vqp-s2", "#18a87440"},
      {"vqp-b4", "#8a879473"}, {"vqp-c4", std::nullopt},  // strokes only, also in a list of selectors
      {"vqp-f", std::nullopt},  // fills with nothing
      {"vqp-x", std::nullopt},   {"hp", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(class_fill(c.cls), c.fill) << c.cls;
}

TEST(FigureTheme, ContrastRatio) {
  const FigureColour white{255, 255, 255}, black{0, 0, 0}, grey{0x7f, 0x7c, 0x8a};
  EXPECT_DOUBLE_EQ(contrast_ratio(white, black), 21);
  EXPECT_DOUBLE_EQ(contrast_ratio(black, white), 21);
  EXPECT_DOUBLE_EQ(contrast_ratio(grey, grey), 1);
  EXPECT_NEAR(contrast_ratio(grey, white), 4.08, 0.01);
}

// The grey of plain text stays where it stands out from a cell in both
// themes; on every stronger cell the value takes the ink, which each theme
// shows against its own paper.
TEST(FigureTheme, TextOnShadedCells) {
  struct Case {
    const char* shape;
    double opacity;
    std::optional<std::string_view> fill;
  } cases[] = {
      {"vqp-hp", 0.12, std::nullopt}, {"vqp-hn", 0.12, std::nullopt}, {"vqp-hp", 0.2, kFigureInk},
      {"vqp-hp", 0.51, kFigureInk},   {"vqp-hn", 0.51, kFigureInk},   {"vqp-hp", 0.9, kFigureInk},
      {"vqp-hn", 1, kFigureInk},      {"vqp-f", 1, std::nullopt},  // no fill: the paper itself
  };
  for (const Case& c : cases)
    EXPECT_EQ(contrasting_text_fill("vqp-ht", c.shape, c.opacity), c.fill) << c.shape << " " << c.opacity;
}

}  // namespace figures_theme_test
}  // namespace vq
