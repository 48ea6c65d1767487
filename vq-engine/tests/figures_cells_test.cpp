#include "figures/cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "figure_checks.h"
#include "figures/records.h"
#include "figures/theme.h"
#include "svg_render.h"

namespace vq {
namespace figures_cells_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::vector<std::vector<double>> filled(size_t rows, size_t columns, double v) {
  return std::vector<std::vector<double>>(rows, std::vector<double>(columns, v));
}

TEST(HeatCells, TwoByTwo) {
  const std::string body = heat_cells({{1, -2}, {0, 4}}, {"a", "b"}, {"x", "y"}, "M");
  EXPECT_EQ(body,
            "<text class=\"vqp-mt\" x=\"96\" y=\"20\">M</text>"
            "<rect class=\"vqp-hp\" x=\"237.0\" y=\"52.0\" width=\"69.0\" height=\"69.0\" fill-opacity=\"0.32\"/>"
            "<text class=\"vqp-ht\" style=\"fill:#19171f\" x=\"272.0\" y=\"91.9\" text-anchor=\"middle\" font-size=\"14\">1</text>"
            "<rect class=\"vqp-hn\" x=\"307.0\" y=\"52.0\" width=\"69.0\" height=\"69.0\" fill-opacity=\"0.51\"/>"
            "<text class=\"vqp-ht\" style=\"fill:#19171f\" x=\"342.0\" y=\"91.9\" text-anchor=\"middle\" font-size=\"14\">-2</text>"
            "<rect class=\"vqp-hp\" x=\"237.0\" y=\"122.0\" width=\"69.0\" height=\"69.0\" fill-opacity=\"0.12\"/>"
            "<text class=\"vqp-ht\" x=\"272.0\" y=\"161.9\" text-anchor=\"middle\" font-size=\"14\">0</text>"
            "<rect class=\"vqp-hp\" x=\"307.0\" y=\"122.0\" width=\"69.0\" height=\"69.0\" fill-opacity=\"0.90\"/>"
            "<text class=\"vqp-ht\" style=\"fill:#19171f\" x=\"342.0\" y=\"161.9\" text-anchor=\"middle\" font-size=\"14\">4</text>"
            "<text class=\"vqp-lt\" x=\"232.0\" y=\"91.0\" text-anchor=\"end\" font-size=\"12\">a</text>"
            "<text class=\"vqp-lt\" x=\"232.0\" y=\"161.0\" text-anchor=\"end\" font-size=\"12\">b</text>"
            "<text class=\"vqp-lt\" x=\"272.0\" y=\"207.0\" text-anchor=\"middle\" font-size=\"12\">x</text>"
            "<text class=\"vqp-lt\" x=\"342.0\" y=\"207.0\" text-anchor=\"middle\" font-size=\"12\">y</text>");
  const testsvg::SvgRender render = testsvg::render_svg(svg_frame("vqr-h", "t", "c", body, 340));
  EXPECT_TRUE(render.ok()) << render.error;
  EXPECT_GT(render.painted, 10000u);
}

// The value on a cell stands out from the cell by at least 3:1 in both
// themes, on cells of every strength and both signs: the most contrasting
// pixel of the cell's middle against its corner, the document drawn as the
// window draws it on its paper.
TEST(HeatCells, ValuesStandOutFromTheirCellsInBothThemes) {
  std::vector<std::vector<double>> rows(2);
  for (int k = 0; k <= 10; ++k) {
    rows[0].push_back(k);
    rows[1].push_back(-k);
  }
  const std::string svg = svg_frame("vqr-h", "t", "c", heat_cells(rows, {}, {}, ""), 340);
  const double cell = 394.0 / 11, x0 = 110;
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const FigureColour paper = *parse_figure_colour(theme_colour(kFigurePaper, dark));
    const testsvg::SvgPixels pixels = testsvg::render_pixels(
        dark ? dark_theme_document(svg) : svg,
        static_cast<unsigned>(paper.r) << 16 | static_cast<unsigned>(paper.g) << 8 | static_cast<unsigned>(paper.b), 3);
    ASSERT_TRUE(pixels.ok()) << pixels.error;
    auto colour = [&](double x, double y) {
      const std::array<int, 3> p = pixels.at(x, y);
      return FigureColour{static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])};
    };
    for (size_t i = 0; i < 2; ++i) {
      for (size_t j = 0; j <= 10; ++j) {
        const double left = x0 + static_cast<double>(j) * cell, top = 52 + static_cast<double>(i) * cell;
        const FigureColour ground = colour(left + 1, top + 1);
        double best = 1;
        for (double y = top + cell * 0.25; y < top + cell * 0.75; y += 1.0 / 3)
          for (double x = left + 2; x < left + cell - 3; x += 1.0 / 3) best = std::max(best, contrast_ratio(colour(x, y), ground));
        EXPECT_GE(best, 3) << rows[i][j];
      }
    }
  }
}

TEST(HeatCells, ValuesOnlyInSmallGrids) {
  EXPECT_EQ(count_of(heat_cells(filled(13, 12, 1), {}, {}, ""), "vqp-ht"), 0u);
  EXPECT_EQ(count_of(heat_cells(filled(12, 12, 1), {}, {}, ""), "vqp-ht"), 144u);
}

TEST(HeatCells, EmptyAndZeroCells) {
  // A NaN cell is a full-size frame without text; it does not enter the
  // opacity scale.
  const std::string body = heat_cells({{kNaN, 2}, {1, 0}}, {}, {}, "");
  EXPECT_NE(body.find("<rect class=\"vqp-f\" x=\"237.0\" y=\"52.0\" width=\"70.0\" height=\"70.0\"/>"
                      "<rect class=\"vqp-hp\" x=\"307.0\" y=\"52.0\" width=\"69.0\" height=\"69.0\" "
                      "fill-opacity=\"0.90\"/>"),
            std::string::npos);
  EXPECT_EQ(count_of(body, "vqp-ht"), 3u);
  const std::string zeros = heat_cells(filled(2, 3, 0), {}, {}, "");
  EXPECT_EQ(count_of(zeros, "class=\"vqp-hp\""), 6u);
  EXPECT_EQ(count_of(zeros, "fill-opacity=\"0.12\""), 6u);
}

TEST(HeatCells, LabelsAreThinned) {
  std::vector<std::string> rows, columns;
  for (int i = 0; i < 20; ++i) {
    rows.push_back("r" + std::to_string(i));
    columns.push_back("column label " + std::to_string(i));
  }
  const std::string body = heat_cells(filled(20, 20, 1), rows, columns, "");
  // Rows 0, 2, 4, ...: 10 row labels; columns likewise.
  EXPECT_EQ(count_of(body, "text-anchor=\"end\""), 10u);
  EXPECT_NE(body.find(">r0<"), std::string::npos);
  EXPECT_EQ(body.find(">r1<"), std::string::npos);
  EXPECT_NE(body.find(">r18<"), std::string::npos);
  // cell 12.7, two columns a label: m = floor(25.4 / 7.5) = 3 characters.
  EXPECT_NE(body.find(">..0<"), std::string::npos);
  // A long row label is cut to 10 characters.
  EXPECT_NE(heat_cells({{1}}, {"a long row label"}, {}, "").find(">a long...<"), std::string::npos);
  // Labels that their cuts would make one text are cut in the middle.
  const std::string alike = heat_cells(filled(2, 2, 1), {"temperature left", "temperature right"},
                                       {"left_end_x", "right_end_x"}, "");
  EXPECT_NE(alike.find(">temp...eft<"), std::string::npos) << alike;
  EXPECT_NE(alike.find(">temp...ght<"), std::string::npos);
  EXPECT_NE(alike.find(">lef..._x<"), std::string::npos);  // not "..._end_x" twice
  EXPECT_NE(alike.find(">rig..._x<"), std::string::npos);
}

// A value is written with fewer significant digits where three would come
// within 1.5 pixels of its cell's sides, and left out where not even one
// fits: neighbouring values never meet.
TEST(HeatCells, ValuesFitTheirCells) {
  auto values = [](const std::string& body) {
    return figcheck::texts_of_class(figcheck::figure_layout(body), "vqp-ht");
  };
  // Cells of 70 at 14 pixels: "-0.00552" is 67.4 wide, two digits fit.
  EXPECT_EQ(values(heat_cells({{-0.0055215985, 1}}, {}, {}, "")), (std::vector<std::string>{"-0.0055", "1"}));
  // Cells of 31.75 at 10.16 pixels (8 rows of 7): 28.75 pixels for a value.
  std::vector<std::vector<double>> rod(8, {0.013751594, -0.15595742, -0.0055215985, -0.56756665, -3.0237404,
                                           -0.01719093, -52.637899});
  const std::string body = heat_cells(rod, {}, {}, "");
  const std::vector<std::string> shown = values(body);
  EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 5),
            (std::vector<std::string>{"0.01", "-0.2", "-0.6", "-3", "-53"}));
  EXPECT_EQ(shown.size(), 40u);
  EXPECT_EQ(figcheck::layout_faults(svg_frame("vqr-h", "t", "c", body, 340)), std::vector<std::string>{});
}

TEST(HeatCells, TailText) {
  struct Case {
    const char* text;
    size_t n;
    const char* want;
  } cases[] = {
      {"abcdefghijklmn", 6, "..klmn"}, {"abcdef", 6, "abcdef"}, {"abc", 2, ".."}, {"\xc3\xa9t\xc3\xa9s", 3, "..s"},
      // Never the tail of a number: a number label loses digits, and a tail
      // that would start inside a number starts after it.
      {"1.2345e+05", 6, "1e+05"}, {"x = 0.123456", 8, "x = 0.12"}, {"node 12345", 6, ".."},
  };
  for (const Case& c : cases) EXPECT_EQ(tail_text(c.text, c.n), c.want) << c.text;
}

TEST(CategoryMap, PickEvenly) {
  EXPECT_EQ(pick_evenly({1, 2, 3, 4, 5, 6, 7}, 3), (std::vector<double>{1, 4, 7}));
  EXPECT_EQ(pick_evenly({1, 2, 3}, 5), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(pick_evenly({}, 2), std::vector<double>{});
}

TEST(CategoryMap, Cells) {
  const std::vector<CategoryCell> cells = {{0, 0, "no"}, {1, 0, "yes"}, {0, 1, "other"}, {1, 1, "yes"}};
  const std::string body = category_map({0, 1}, {0, 1}, cells, {"no", "yes"}, 0.5, 0.5, "x", "y", "T");
  // x axis -0.5 .. 1.5 widened by 6 %: a cell reaches halfway to its
  // neighbour and is clipped to the plot area. Each category in its own
  // colour ("no" grey, "yes" the first), a text outside the list in the
  // first.
  EXPECT_EQ(body.substr(0, body.find("<line")),
            "<rect class=\"vqp-b4\" x=\"96.0\" y=\"161.0\" width=\"204.0\" height=\"117.0\"/>"
            "<rect class=\"vqp-b\" x=\"300.0\" y=\"161.0\" width=\"204.0\" height=\"117.0\"/>"
            "<rect class=\"vqp-b\" x=\"96.0\" y=\"44.0\" width=\"204.0\" height=\"117.0\"/>"
            "<rect class=\"vqp-b\" x=\"300.0\" y=\"44.0\" width=\"204.0\" height=\"117.0\"/>");
  // The request's dot in the ink, which no category takes (in the
  // request's green it read as a cell of the green category).
  EXPECT_NE(body.find("<circle class=\"vqp-k\" cx=\"300.0\" cy=\"161.0\" r=\"8\"/><circle class=\"vqp-m\" "
                      "style=\"fill:#19171f\" cx=\"300.0\" cy=\"161.0\" r=\"4\"/>"),
            std::string::npos)
      << body;
  EXPECT_EQ(figcheck::request_dot_colour_faults(figcheck::figure_layout(svg_frame("vqr-m", "T", "C", body, 340))),
            std::vector<std::string>{});
  // The legend of the two categories.
  EXPECT_NE(body.find(">no</text>"), std::string::npos);
  EXPECT_NE(body.find(">yes</text>"), std::string::npos);
  // One x value: every cell has no width and none is drawn.
  const std::string narrow = category_map({2}, {0, 1}, {{0, 0, "a"}, {0, 1, "b"}}, {"a", "b"}, 2, 0, "", "", "");
  EXPECT_EQ(count_of(narrow, "<rect class=\"vqp-b"), 2u);  // the legend's swatches only
  EXPECT_EQ(count_of(narrow, "width=\"12\" height=\"10\""), 2u);
}

// The user's point is ringed only where the map's axes hold it: their values
// with 6 % added at both ends (-0.06 .. 1.06 over 0 and 1).
TEST(CategoryMap, RingOnlyOnTheMap) {
  struct Case {
    double x, y;
    bool ringed;
  } cases[] = {{0.5, 0.5, true}, {1.06, 0, true}, {-0.06, 1.06, true}, {1.07, 0.5, false},
               {0.5, -0.07, false}, {639162.8, 0.5, false}, {kNaN, 0.5, false}};
  const std::vector<CategoryCell> cells = {{0, 0, "a"}, {1, 1, "b"}};
  for (const Case& c : cases) {
    const std::string body = category_map({0, 1}, {0, 1}, cells, {"a", "b"}, c.x, c.y, "x", "y", "");
    EXPECT_EQ(body.find("class=\"vqp-k\"") != std::string::npos, c.ringed) << c.x << ", " << c.y;
    EXPECT_EQ(category_axis_holds({0, 1}, c.x) && category_axis_holds({0, 1}, c.y), c.ringed) << c.x << ", " << c.y;
  }
  EXPECT_FALSE(category_axis_holds({}, 0));
  // One value: widened by a tenth of it, then 6 %.
  EXPECT_TRUE(category_axis_holds({10}, 11.1));
  EXPECT_FALSE(category_axis_holds({10}, 11.2));
}

// Each cell is one run at its centre; the request's own point may give
// another category than the cell it lies in (a damping ratio a hair over 1
// in a cell of underdamped runs). The ring is then filled with the
// request's own category, which the legend lists, and a caption says why.
TEST(CategoryMap, RingShowsTheRequestsOwnCategory) {
  const std::vector<CategoryCell> cells = {{0, 0, "a"}, {1, 0, "b"}, {0, 1, "a"}};
  const std::vector<double> v = {0, 1};
  struct Under {
    double x, y;
    std::optional<std::string> want;
  } unders[] = {{0.4, 0.5, "a"}, {0.6, 0.2, "b"}, {0.6, 0.8, std::nullopt}, {1.6, 0.2, std::nullopt},
                {0.5, 0.2, "b"},  // on the edge of two cells: the one drawn last, over the other
                {kNaN, 0.2, std::nullopt}};
  for (const Under& u : unders) EXPECT_EQ(category_under(v, v, cells, u.x, u.y), u.want) << u.x << ", " << u.y;
  EXPECT_EQ(category_under({2}, v, {{0, 0, "a"}}, 2, 0), std::nullopt);  // a cell without width is not drawn

  const std::string disc = R"(<circle fill="#f7f5f1" cx="263.6" cy="161.0" r="12"/><circle class="vqp-b2" )"
                           R"(cx="263.6" cy="161.0" r="12"/><circle class="vqp-k" cx="263.6" cy="161.0" r="8"/>)";
  struct Case {
    std::string own;
    bool filled;
    size_t keys;
  } cases[] = {{"a", false, 2}, {"b", true, 2}, {"", false, 2}, {"c", true, 3}};
  for (const Case& c : cases) {
    const std::string body = category_map(v, v, cells, {"a", "b"}, 0.4, 0.5, "x", "y", "T", c.own);
    const std::string svg = svg_frame("vqm-c", "T", "C", body, 340);
    if (c.own == "c") {
      EXPECT_NE(body.find(R"(<circle class="vqp-b3" cx="263.6" cy="161.0" r="12"/><circle class="vqp-k")"),
                std::string::npos)
          << body;
      EXPECT_NE(body.find(">c</text>"), std::string::npos);
    } else {
      EXPECT_EQ(body.find(disc) != std::string::npos, c.filled) << c.own << ": " << body;
    }
    EXPECT_EQ(count_of(body, R"(width="12" height="10")"), c.keys) << c.own;
    EXPECT_EQ(figcheck::layout_faults(svg), std::vector<std::string>{}) << c.own;
    EXPECT_EQ(figcheck::legend_key_faults(svg), std::vector<std::string>{}) << c.own;
  }
  // Off the map nothing is ringed, and nothing filled.
  EXPECT_EQ(category_map(v, v, cells, {"a", "b"}, 5, 0.5, "x", "y", "T", "b").find("<circle"), std::string::npos);

  EXPECT_EQ(map_own_category_text(v, v, cells, 0.4, 0.5, "a"), "");
  EXPECT_EQ(map_own_category_text(v, v, cells, 0.4, 0.5, "b"),
            " The ring is filled in the colour of the request's own answer, b; the cell under it, one run at the "
            "cell's centre, gives a.");
  EXPECT_EQ(map_own_category_text(v, v, cells, 0.6, 0.8, "b"),
            " The ring is filled in the colour of the request's own answer, b; no cell under it has an answer.");
  EXPECT_EQ(map_own_category_text(v, v, cells, 5, 0.5, "b"), "");
  EXPECT_EQ(map_own_category_text(v, v, cells, 0.4, 0.5, ""), "");
}

// Beside y tick labels too wide for the usual room the map starts further
// right, its cells with it.
TEST(CategoryMap, WideTickLabelsMoveThePlotArea) {
  const std::string body = category_map({0, 1}, {12340, 12380}, {{0, 0, "a"}, {1, 1, "b"}}, {"a", "b"}, 0.5, 12360,
                                        "x", "Population", "T");
  EXPECT_NE(body.find(R"(<rect class="vqp-f" x="104" y="44" width="400" height="234"/>)"), std::string::npos) << body;
  EXPECT_EQ(body.find(R"(<rect class="vqp-b" x="104.0")"), 0u) << body;
  EXPECT_EQ(figcheck::layout_faults(svg_frame("vqr-c", "T", "C", body, 340)), std::vector<std::string>{});
}

}  // namespace figures_cells_test
}  // namespace vq
