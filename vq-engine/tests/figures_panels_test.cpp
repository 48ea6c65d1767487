#include "figures/panels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "figures/cells.h"
#include "figures/records.h"
#include "figures/theme.h"
#include "figure_checks.h"
#include "svg_render.h"

namespace vq {
namespace figures_panels_test {

TEST(FigurePanels, SampleGrid) {
  struct Case {
    double lo, hi;
    size_t n;
    bool log;
    std::vector<double> want;
  } cases[] = {
      {0, 1, 5, false, {0, 0.25, 0.5, 0.75, 1}},
      {1, 100, 3, true, {1, 10, 100}},
      {0, 100, 3, true, {0, 50, 100}},  // a non-positive end falls back to even spacing
      {-2, 0, 3, false, {-2, -1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(sample_grid(c.lo, c.hi, c.n, c.log), c.want) << c.lo << ".." << c.hi;
  // The far end is exact whatever the steps round to.
  EXPECT_EQ(sample_grid(0.04, 5, 61, false).back(), 5);
  EXPECT_EQ(sample_grid(0.4, 40, 31, true).back(), 40);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

using Column = std::vector<std::optional<double>>;

TEST(FigurePanels, HeatMap) {
  // Two by two, all equal: every cell at half opacity, the value at both ends.
  const std::string equal =
      heat_map_panel({0, 1}, {0, 1}, {Column{3, 3}, Column{3, 3}}, 0.5, 0.5, "x", "y", "T", false);
  EXPECT_EQ(count_of(equal, "fill-opacity=\"0.50\""), 4u);
  EXPECT_NE(equal.find(">faint 3 to strong 3</text>"), std::string::npos);
  // The outer cells end at the first and last positions; neighbours overlap
  // by 0.6 pixel.
  EXPECT_EQ(equal.substr(0, equal.find("/>") + 2),
            "<rect class=\"vqp-hp\" x=\"96.0\" y=\"161.0\" width=\"204.6\" height=\"117.6\" "
            "fill-opacity=\"0.50\"/>");
  EXPECT_NE(equal.find("<circle class=\"vqp-k\" cx=\"300.0\" cy=\"161.0\" r=\"8\"/>"), std::string::npos);
  // A point off the field is not ringed: the field ends at the first and
  // last positions, a pixel to spare.
  for (double x : {-0.01, 1.01, std::nan("")})
    EXPECT_EQ(heat_map_panel({0, 1}, {0, 1}, {Column{3, 3}, Column{3, 3}}, x, 0.5, "x", "y", "T", false)
                  .find("vqp-k"),
              std::string::npos)
        << x;
  EXPECT_NE(heat_map_panel({0, 1}, {0, 1}, {Column{3, 3}, Column{3, 3}}, 1.002, 1.004, "x", "y", "T", false)
                .find("<circle class=\"vqp-k\" cx=\"504.8\" cy=\"43.1\" r=\"8\"/>"),
            std::string::npos);

  // A faint end within rounding of zero is written 0; a missing value is a
  // blank cell.
  const std::string shaded =
      heat_map_panel({1, 2, 3}, {0, 1}, {Column{1e-15, 2}, Column{1, std::nullopt}, Column{0.5, 1.5}}, 2, 0, "", "",
                     "", false);
  EXPECT_NE(shaded.find(">faint 0 to strong 2</text>"), std::string::npos);
  EXPECT_EQ(count_of(shaded, "class=\"vqp-hp\""), 5u);
  EXPECT_NE(shaded.find("fill-opacity=\"0.90\""), std::string::npos);
  EXPECT_NE(shaded.find("fill-opacity=\"0.08\""), std::string::npos);

  EXPECT_EQ(heat_map_panel({1}, {0, 1}, {Column{1, 2}}, 1, 0, "", "", "", false), "");
  EXPECT_EQ(heat_map_panel({1, 2}, {0, 1}, {Column{std::nullopt}, Column{}}, 1, 0, "", "", "", false), "");

  // A log x axis with geometric midpoints: 1, 10, 100 split at sqrt(10) and
  // sqrt(1000), a third of the way and two thirds.
  const std::string log_x =
      heat_map_panel({1, 10, 100}, {0, 1}, {Column{1, 1}, Column{2, 2}, Column{3, 3}}, 10, 0.5, "", "", "", true);
  EXPECT_NE(log_x.find("<rect class=\"vqp-hp\" x=\"198.0\" y=\"161.0\" width=\"204.6\""), std::string::npos);
  const testsvg::SvgRender render = testsvg::render_svg(svg_frame("vqm-h", "t", "c", log_x, 340));
  EXPECT_TRUE(render.ok()) << render.error;
}

// One document serves both themes, so the shading legend's words must hold
// in each: the cell of the "strong" end stands out further from the paper
// than the cell of the "faint" end, whichever way the theme turns the
// lightness (darker than the paper in the light theme, brighter in the dark).
// Beside y tick labels too wide for the usual room the field starts further
// right.
TEST(FigurePanels, WideTickLabelsMoveTheField) {
  const std::string body = heat_map_panel({0, 1}, {12340, 12380}, {Column{3, 3}, Column{3, 3}}, 0.5, 12360, "x",
                                          "Population", "T", false);
  EXPECT_EQ(body.find(R"(<rect class="vqp-hp" x="104.0" y="161.0" width="200.6")"), 0u) << body;
  EXPECT_NE(body.find(R"(<circle class="vqp-k" cx="304.0" cy="161.0" r="8"/>)"), std::string::npos);
  EXPECT_EQ(figcheck::layout_faults(svg_frame("vqr-f", "T", "C", body, 340)), std::vector<std::string>{});
}

// The ring of a point on the field's top edge, under the middle of a wide
// legend: the legend moves where it covers neither the ring nor a label;
// at the top, beside the ring and at the end of the x label's line it would
// meet one, so it starts at the figure's left edge on that line.
TEST(FigurePanels, ShadingLegendClearOfTheRing) {
  const std::string body = heat_map_panel({0, 1}, {0, 1}, {Column{-4.586e7, 1.348e5}, Column{1e3, -2e7}}, 0.4, 1, "x",
                                          "y", "u(21.58, 0.283) = -1.962e+06", false);
  ASSERT_NE(body.find("<circle class=\"vqp-k\" cx=\"259.2\" cy=\"44.0\" r=\"8\"/>"), std::string::npos) << body;
  EXPECT_NE(body.find(R"(<text class="vqp-lt" x="4" y="326" text-anchor="start">faint -4.586e+07 to strong 1.348e+05)"),
            std::string::npos)
      << body;
  EXPECT_EQ(figcheck::layout_faults(svg_frame("vqm-f", "T", "C", body, 340)), std::vector<std::string>{});
}

TEST(FigurePanels, ShadingLegendHoldsInBothThemes) {
  const std::string body = heat_map_panel({0, 1}, {0, 1}, {Column{0, 10}, Column{10, 0}}, 9, 9, "", "", "", false);
  ASSERT_NE(body.find(">faint 0 to strong 10</text>"), std::string::npos) << body;
  const std::string svg = svg_frame("vqm-k-field", "T", "C", body, 340);
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const FigureColour paper = *parse_figure_colour(theme_colour(kFigurePaper, dark));
    const testsvg::SvgPixels pixels = testsvg::render_pixels(
        dark ? dark_theme_document(svg) : svg,
        static_cast<unsigned>(paper.r) << 16 | static_cast<unsigned>(paper.g) << 8 | static_cast<unsigned>(paper.b));
    ASSERT_TRUE(pixels.ok()) << pixels.error;
    auto standing_out = [&](double x, double y) {
      const std::array<int, 3> p = pixels.at(x, y);
      return contrast_ratio(FigureColour{static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])},
                            paper);
    };
    // The faint cell (0) at the bottom left, the strong one (10) above it.
    EXPECT_GT(standing_out(150, 60), standing_out(150, 260) + 1);
  }
}

TEST(FigurePanels, StackKeepsEachClipPath) {
  const std::string panel = "<clipPath id=\"CLIPID\"/><g clip-path=\"url(#CLIPID)\"></g>";
  const auto [body, height] = stack_panels(panel, panel);
  EXPECT_EQ(height, 680);
  EXPECT_EQ(body,
            "<g transform=\"translate(0,0)\"><clipPath id=\"CLIPID0\"/><g clip-path=\"url(#CLIPID0)\"></g></g>"
            "<g transform=\"translate(0,340)\"><clipPath id=\"CLIPID1\"/><g clip-path=\"url(#CLIPID1)\"></g></g>");
  const std::string svg = svg_frame("vqm-x", "t", "c", body, height);
  EXPECT_NE(svg.find("id=\"vqm-x-k0\""), std::string::npos);
  EXPECT_NE(svg.find("id=\"vqm-x-k1\""), std::string::npos);
  EXPECT_NE(svg.find("viewBox=\"0 0 520 680\""), std::string::npos);
}

TEST(FigurePanels, MatrixCellsWithoutFrames) {
  const std::vector<std::vector<double>> rows = {{1, kNaN}, {-1, 2}};
  const std::string cells = heat_cells(rows, {"a", "b"}, {"c", "d"}, "M");
  const std::string panel = matrix_cells_panel(rows, {"a", "b"}, {"c", "d"}, "M");
  EXPECT_EQ(count_of(cells, "vqp-f"), 1u);
  EXPECT_EQ(count_of(panel, "vqp-f"), 0u);
  EXPECT_EQ(panel.size(), cells.size() - std::string("<rect class=\"vqp-f\" x=\"307.0\" y=\"52.0\" "
                                                      "width=\"70.0\" height=\"70.0\"/>").size());
  EXPECT_EQ(matrix_cells_panel({}, {}, {}, "M"), "");
  EXPECT_EQ(matrix_cells_panel({{}}, {}, {}, "M"), "");
}

TEST(FigurePanels, SeriesPanel) {
  // No finite x anywhere: nothing.
  EXPECT_EQ(series_panel({{"a", {{kNaN, 1}}}}, "x", "y", "", SeriesPoint{}, "", false, false), "");
  // Finite x with no finite y: axes over the x range, no y axis, no line.
  const std::string flat = series_panel({{"a", {{1, kNaN}, {3, kNaN}}}}, "x", "y", "", SeriesPoint{}, "", false, false);
  EXPECT_NE(flat.find(">1</text>"), std::string::npos);
  EXPECT_EQ(flat.find("text-anchor=\"end\""), std::string::npos);
  EXPECT_EQ(flat.find("<path"), std::string::npos);
  // Only the user's point: the marker over a range widened around it.
  const std::string lone = series_panel({}, "x", "y", "", SeriesPoint{true, 2, 5}, "me", false, false);
  EXPECT_NE(lone.find("<circle class=\"vqp-m\""), std::string::npos);
  EXPECT_NE(lone.find(">me</text>"), std::string::npos);
}

}  // namespace figures_panels_test
}  // namespace vq
