#include "math/constructions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "formula_test_util.h"

namespace vq {
namespace formula_constructions_test {

using formula_test::expect_extent;
using formula_test::expect_points;
using formula_test::fixed_fonts;
using formula_test::items_of;
using formula_test::kTolerance;
using formula_test::lay;
using formula_test::text_item;
using formula_test::tree;

// Extents of the constructions at size 20 with the fixed metrics, where an
// "x" is 10 wide, 10.8 high and 0.4 deep, a "y" 4.4 deep, a "T" or a digit
// 14.8 high, and ["s", w] is 20 w wide with no height.
TEST(FormulaConstructionsTest, Extents) {
  struct Case {
    const char* tree;
    bool display;
    float width, height, depth;
  } cases[] = {
      // Fractions: parts at full size in display style, a level down in text style.
      {R"(["f", ["s", 1], ["s", 0.5]])", true, 24.8, 9.75, 0},
      {R"(["f", ["s", 1], ["s", 0.5]])", false, 19, 8.55, 0},
      {R"(["f", ["i", "a"], ["i", "b"]])", true, 14.8, 20.95, 12.95},
      // Scripts.
      {R"(["^", ["s", 1], ["s", 0.5]])", true, 28.3, 8.4, 0},
      {R"(["_", ["s", 1], ["s", 0.5]])", true, 28.3, 0, 3.6},
      {R"(["^_", ["s", 1], ["s", 0.5], ["s", 0.5]])", true, 28.3, 8.4, 5},
      {R"(["^", ["i", "y"], ["r", "′"]])", true, 22.6, 11.136, 4.4},
      {R"(["^", ["i", "x"], ["g", [["i", "a"], ["o", "+"], ["i", "b"]]]])", true, 37.0488, 18.908, 0.4},
      // A tall superscript pushes the subscript down to keep 0.12 size between them.
      {R"(["^_", ["i", "x"], ["i", "T"], ["f", ["i", "a"], ["i", "b"]]])", true, 20.449, 22.14788, 8.192},
      // Big operators.
      {R"(["L", "∑", null, null])", true, 16.5, 20.79, 8.79},
      {R"(["L", "∑", null, null])", false, 13.4, 17.22, 5.22},
      {R"(["L", "max", null, null])", true, 32, 10.8, 0.4},
      {R"(["L", "max", null, null])", false, 32, 10.8, 0.4},
      {R"(["L", "∫", ["n", "0"], ["n", "1"]])", true, 27, 30.617, 18.363},
      {R"(["_", ["L", "∑", null, null], ["g", [["i", "k"]]]])", true, 16.5, 20.79, 21.982},
      {R"(["_", ["L", "∑", ["i", "ignored"], null], ["g", [["i", "k"]]]])", true, 16.5, 20.79, 21.982},
      // Accents grow the box 0.32 size upward.
      {R"(["a", "hat", ["s", 1]])", true, 20, 6.4, 0},
      {R"(["a", "dot", ["i", "P"]])", true, 10, 21.2, 0.4},
      {R"(["a", "bar", ["i", "y"]])", true, 10, 17.2, 4.4},
      // Roots.
      {R"(["q", ["s", 0.5]])", true, 25.6, 4.4, 0.8},
      // Delimited groups: glyphs up to 1.15 size, drawn strokes beyond.
      {R"j(["d", "(", ")", ["s", 1]])j", true, 41.6, 14.8, 4.4},
      {R"(["d", "", "", ["s", 1]])", true, 23.6, 0, 0},
      // Matrices.
      {R"(["m", [[["s", 1]], [["s", 1]]], "", ""])", true, 20, 26.8, 14.8},
      {R"(["d", "[", "]", ["m", [[["s", 1]], [["s", 1]]], "", ""]])", true, 42, 28.4, 16.4},
      {R"j(["m", [[["n", "1"], ["n", "2"]], [["n", "3"], ["n", "4"]]], "(", ")", "c"])j", true, 61.2, 28.8, 16.8},
      {R"j(["m", [], "(", ")"])j", true, 25.2, 7.2, 1.2},
      {R"(["m", [], "", ""])", true, 0, 6, 0},
  };
  for (const Case& c : cases) {
    std::string label = std::string(c.tree) + (c.display ? "" : " (text)");
    MathBox box = lay(c.tree, 20, c.display);
    expect_extent(box, c.width, c.height, c.depth, label);
    EXPECT_FALSE(box.single_glyph) << label;
  }
}

TEST(FormulaConstructionsTest, FractionBarUnlessTheThirdArgumentIsTheIntegerZero) {
  std::vector<MathRect> bar = items_of<MathRect>(lay(R"(["f", ["s", 1], ["s", 0.5]])"));
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_NEAR(bar[0].x0, 1.2, kTolerance);
  EXPECT_NEAR(bar[0].y0, -6.55, kTolerance);
  EXPECT_NEAR(bar[0].x1, 23.6, kTolerance);
  EXPECT_NEAR(bar[0].y1, -5.45, kTolerance);

  struct Case {
    const char* third;
    bool bar;
  } cases[] = {{"0", false}, {"-0", false}, {"1", true}, {"0.0", true}, {"0e0", true}, {R"("0")", true}, {"null", true}};
  for (const Case& c : cases) {
    std::string t = std::string(R"(["f", ["i", "a"], ["i", "b"], )") + c.third + "]";
    MathBox box = lay(t);
    EXPECT_EQ(items_of<MathRect>(box).size(), c.bar ? 1u : 0u) << t;
    expect_extent(box, 14.8, 20.95, 12.95, t);  // the gaps stay
  }
  // The bar never thins below one point; the parts stay full size in display.
  MathBox small = lay(R"(["f", ["i", "a"], ["i", "b"]])", 10);
  std::vector<MathRect> thin = items_of<MathRect>(small);
  ASSERT_EQ(thin.size(), 1u);
  EXPECT_NEAR(thin[0].y1 - thin[0].y0, 1.0, kTolerance);
  EXPECT_FLOAT_EQ(text_item(small, "a").run->size, 10);
  MathContext context{fixed_fonts(), Rgba{}, Rgba{}};
  MathBox text_style = layout_math(context, tree(R"(["f", ["i", "a"], ["i", "b"]])"), MathStyle{10, 20, false});
  EXPECT_FLOAT_EQ(text_item(text_style, "a").run->size, 10);  // half the base, above 0.71 × 10
}

TEST(FormulaConstructionsTest, ScriptsSitBesideTheBaseAndPrimesCloser) {
  EXPECT_NEAR(text_item(lay(R"(["^", ["i", "x"], ["n", "2"]])"), "2").x, 11.2, kTolerance);
  EXPECT_NEAR(text_item(lay(R"(["^", ["g", [["i", "x"]]], ["n", "2"]])"), "2").x, 10.4, kTolerance);
  EXPECT_NEAR(text_item(lay(R"(["_", ["i", "x"], ["n", "2"]])"), "2").x, 10.4, kTolerance);

  MathBox prime = lay(R"(["^", ["i", "y"], ["r", "′"]])");
  MathText p = text_item(prime, "′");
  EXPECT_NEAR(p.x, 13.4, kTolerance);
  EXPECT_NEAR(p.y + p.run->baseline, -1.2, kTolerance);  // raised 0.06 size
  EXPECT_FLOAT_EQ(p.run->size, 18.4f);
  EXPECT_EQ(prime.items.size(), 2u);

  // A prime after a row is 0.04 size away; "″" and "‴" are primes too.
  EXPECT_NEAR(text_item(lay(R"(["^", ["g", [["i", "y"]]], ["r", "″"]])"), "″").x, 10.8, kTolerance);
  EXPECT_NEAR(lay(R"(["^", ["i", "y"], ["r", "‴"]])").width, 22.6, kTolerance);
  // Not a prime: an apostrophe, or a prime that does not lead its row.
  EXPECT_FLOAT_EQ(text_item(lay(R"(["^", ["i", "y"], ["r", "'"]])"), "'").run->size, 14.2f);
  EXPECT_FLOAT_EQ(text_item(lay(R"(["^", ["i", "y"], ["g", [["n", "2"], ["r", "′"]]]])"), "′").run->size, 14.2f);

  // Prime, then the rest of the superscript after it, a level down.
  MathBox rest = lay(R"(["^", ["i", "y"], ["g", [["r", "′"], ["n", "2"]]]])");
  MathText two = text_item(rest, "2");
  EXPECT_NEAR(text_item(rest, "′").x, 13.4, kTolerance);
  EXPECT_NEAR(two.x, 22.6 + 0.4, kTolerance);  // after the prime, no longer a single glyph
  EXPECT_FLOAT_EQ(two.run->size, 14.2f);
  EXPECT_NEAR(rest.width, 22.6 + 0.4 + 7.1 + 0.8, kTolerance);

  // A prime with a subscript: the subscript follows the prime.
  MathBox with_sub = lay(R"(["^_", ["i", "y"], ["n", "0"], ["r", "′"]])");
  EXPECT_NEAR(text_item(with_sub, "0").x, 22.6 + 0.4, kTolerance);

  // Both scripts: the tall superscript stays, the subscript moves down.
  MathBox both = lay(R"(["^_", ["i", "x"], ["i", "T"], ["f", ["i", "a"], ["i", "b"]]])");
  MathText t = text_item(both, "T");
  float sub_baseline = t.y + t.run->baseline;
  EXPECT_NEAR(sub_baseline, 7.908, kTolerance);  // 5 at least, then 2.908 more for the clearance
  MathText a = text_item(both, "a");
  EXPECT_NEAR(a.y + a.run->baseline, -10.32228 - 6.3816, kTolerance);  // the fraction's own rise kept
}

TEST(FormulaConstructionsTest, BigOperatorLimits) {
  // Integral in display style: limits as scripts, the lower one 0.18 size further left.
  MathBox integral = lay(R"(["L", "∫", ["n", "0"], ["n", "1"]])");
  EXPECT_FLOAT_EQ(text_item(integral, "∫").run->size, 35);
  EXPECT_NEAR(text_item(integral, "1").x, 17.5, kTolerance);
  EXPECT_NEAR(text_item(integral, "0").x, 13.9, kTolerance);
  // Other operators set the upper limit 0.04 size off in text style.
  MathBox text_sum = lay(R"(["L", "∑", ["n", "0"], ["n", "1"]])", 20, false);
  EXPECT_NEAR(text_item(text_sum, "1").x, 11.8, kTolerance);
  EXPECT_NEAR(text_item(text_sum, "0").x, 11, kTolerance);
  // Stacked limits are centred over and under the operator.
  MathBox sum = lay(R"(["L", "∑", ["g", [["i", "k"], ["o", "="], ["n", "1"]]], ["i", "n"]])");
  MathText n = text_item(sum, "n");
  EXPECT_NEAR(text_item(sum, "∑").x, (sum.width - 2 - 14.5) / 2, kTolerance);
  EXPECT_NEAR(n.x, (sum.width - 2 - 7.1) / 2, kTolerance);
  EXPECT_NEAR(n.y + n.run->baseline, -(20.79 + 2.4 + 0.284), kTolerance);
  // A word operator with one character less is a glyph: "∑" is one character, three bytes.
  EXPECT_FLOAT_EQ(text_item(lay(R"(["L", "lim", ["i", "x"], null])"), "lim").run->size, 20);
  EXPECT_FLOAT_EQ(text_item(lay(R"(["L", "", null, null])"), "").run->size, 29);
}

TEST(FormulaConstructionsTest, AccentStrokes) {
  std::vector<MathPolyline> hat = items_of<MathPolyline>(lay(R"(["a", "hat", ["s", 1]])"));
  ASSERT_EQ(hat.size(), 1u);
  expect_points(hat[0], {{1, -2}, {10, -5.2}, {19, -2}}, "hat");
  EXPECT_NEAR(hat[0].stroke, 1, kTolerance);

  std::vector<MathDot> dot = items_of<MathDot>(lay(R"(["a", "dot", ["i", "P"]])"));
  ASSERT_EQ(dot.size(), 1u);
  EXPECT_NEAR(dot[0].x, 6.6, kTolerance);
  EXPECT_NEAR(dot[0].y, -18, kTolerance);
  EXPECT_NEAR(dot[0].radius, 1.1, kTolerance);
  // The dotted P of the model data wraps the P in a row: no skew.
  EXPECT_NEAR(items_of<MathDot>(lay(R"(["a", "dot", ["g", [["i", "P"]]]])"))[0].x, 5, kTolerance);

  std::vector<MathDot> ddot = items_of<MathDot>(lay(R"(["a", "ddot", ["s", 1]])"));
  ASSERT_EQ(ddot.size(), 2u);
  EXPECT_NEAR(ddot[0].x, 7.6, kTolerance);
  EXPECT_NEAR(ddot[1].x, 12.4, kTolerance);

  std::vector<MathRect> bar = items_of<MathRect>(lay(R"(["a", "bar", ["s", 1]])"));
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_NEAR(bar[0].x0, 1, kTolerance);
  EXPECT_NEAR(bar[0].y0, -3, kTolerance);
  EXPECT_NEAR(bar[0].x1, 19, kTolerance);
  EXPECT_NEAR(bar[0].y1, -2, kTolerance);

  std::vector<MathPolyline> vec = items_of<MathPolyline>(lay(R"(["a", "vec", ["s", 1]])"));
  ASSERT_EQ(vec.size(), 2u);
  expect_points(vec[0], {{1, -3.6}, {19, -3.6}}, "vec shaft");
  expect_points(vec[1], {{16.6, -5.2}, {19, -3.6}, {16.6, -2}}, "vec head");

  std::vector<MathRing> ring = items_of<MathRing>(lay(R"(["a", "ring", ["s", 1]])"));
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_NEAR(ring[0].y, -3.8, kTolerance);
  EXPECT_NEAR(ring[0].radius, 1.6, kTolerance);
  EXPECT_NEAR(ring[0].stroke, 0.8, kTolerance);

  // Any other name, the empty one included, draws the 13-point wave.
  for (const char* name : {"", "wave", "tilde", "Hat"}) {
    std::string t = std::string(R"(["a", ")") + name + R"(", ["s", 1]])";
    std::vector<MathPolyline> wave = items_of<MathPolyline>(lay(t));
    ASSERT_EQ(wave.size(), 1u) << t;
    ASSERT_EQ(wave[0].points.size(), 13u) << t;
    EXPECT_NEAR(wave[0].points[0].x, 1, kTolerance);
    EXPECT_NEAR(wave[0].points[3].y, -3.6 - 1.2, kTolerance);  // the crest, a quarter along
    EXPECT_NEAR(wave[0].points[12].x, 19, kTolerance);
  }
  // The half width stays between 0.18 and 2 sizes.
  expect_points(items_of<MathPolyline>(lay(R"(["a", "hat", ["s", 0]])"))[0], {{-3.6, -2}, {0, -5.2}, {3.6, -2}},
                "narrow hat");
  expect_points(items_of<MathPolyline>(lay(R"(["a", "hat", ["s", 10]])"))[0], {{60, -2}, {100, -5.2}, {140, -2}},
                "wide hat");
}

TEST(FormulaConstructionsTest, RootSignAndIndex) {
  MathBox root = lay(R"(["q", ["s", 0.5]])");
  std::vector<MathPolyline> sign = items_of<MathPolyline>(root);
  ASSERT_EQ(sign.size(), 1u);
  expect_points(sign[0], {{0, -0.96}, {2.232, -1.28}, {5.952, 0.8}, {12.4, -3.2}, {24.4, -3.2}}, "root");
  EXPECT_NEAR(sign[0].stroke, 1.2, kTolerance);

  // The index is two levels down and pushes the sign right once it is wider
  // than 0.35 of the sign.
  MathBox indexed = lay(R"(["q", ["i", "x"], ["n", "3"]])");
  MathText three = text_item(indexed, "3");
  EXPECT_FLOAT_EQ(three.run->size, 10.082f);
  EXPECT_NEAR(three.x, 0, kTolerance);
  const float o = 5.041f - 0.35f * 12.4f;
  EXPECT_NEAR(items_of<MathPolyline>(indexed)[0].points[0].x, o, kTolerance);
  EXPECT_NEAR(text_item(indexed, "x").x, o + 12.4 + 1, kTolerance);
  EXPECT_NEAR(indexed.width, o + 12.4 + 10 + 3.2, kTolerance);
  float top = 10.8f + 3.2f;
  EXPECT_NEAR(three.y + three.run->baseline, -(2 + 0.15 * top + 0.20164), kTolerance);
}

TEST(FormulaConstructionsTest, DelimitersStretchOnlyAroundTallContent) {
  // 1.0 size in total: glyphs with 0.04 size gaps.
  MathBox low = lay(R"j(["d", "(", ")", ["g", [["s", 1], ["i", "T"]]]])j");
  EXPECT_TRUE(items_of<MathPolyline>(low).empty());
  EXPECT_NEAR(text_item(low, ")").x, 10 + 0.8 + 30 + 0.8, kTolerance);

  // 1.2 size: drawn parentheses 0.45 size wide reaching at least 0.82 size up
  // and 0.3 size down, with 0.1 size gaps.
  MathBox tall_child;
  tall_child.width = 10;
  tall_child.height = 20;
  tall_child.depth = 4;
  MathBox tall = layout_delimited(fixed_fonts(), Rgba{}, "(", ")", tall_child, 20);
  std::vector<MathPolyline> parens = items_of<MathPolyline>(tall);
  ASSERT_EQ(parens.size(), 2u);
  EXPECT_EQ(parens[0].points.size(), 17u);
  EXPECT_NEAR(parens[0].points[0].y, -21.6, kTolerance);
  EXPECT_NEAR(parens[0].points[16].y, 6, kTolerance);  // 0.22 size + 0.08 size below
  EXPECT_NEAR(parens[0].points[8].x, 0.25 * 9, kTolerance);
  EXPECT_NEAR(parens[1].points[8].x, 9 + 2 + 10 + 2 + 0.75 * 9, kTolerance);
  EXPECT_NEAR(parens[0].stroke, 1.5, kTolerance);
  expect_extent(tall, 32, 21.6, 6, "tall parentheses");

  // An empty side keeps a 0.05 size box; both sides stretch or neither.
  MathBox bar = layout_delimited(fixed_fonts(), Rgba{}, "", "|", tall_child, 20);
  std::vector<MathPolyline> stroke = items_of<MathPolyline>(bar);
  ASSERT_EQ(stroke.size(), 1u);
  expect_points(stroke[0], {{1 + 2 + 10 + 2 + 4.5, -21.6}, {19.5, 6}}, "bar");
  EXPECT_NEAR(bar.width, 1 + 2 + 10 + 2 + 9, kTolerance);

  // Shapes without strokes stay glyphs at the size, tall or not.
  MathBox slashes = layout_delimited(fixed_fonts(), Rgba{}, "/", "/", tall_child, 20);
  EXPECT_TRUE(items_of<MathPolyline>(slashes).empty());
  EXPECT_NEAR(slashes.width, 10 + 2 + 10 + 2 + 10, kTolerance);
  EXPECT_NEAR(slashes.height, 20, kTolerance);

  struct Shape {
    const char* text;
    std::vector<std::vector<MathPoint>> lines;  // x as fractions of the 9-point width
  } shapes[] = {
      {"[", {{{0.8, -10}, {0.35, -10}, {0.35, 4}, {0.8, 4}}}},
      {"]", {{{0.2, -10}, {0.65, -10}, {0.65, 4}, {0.2, 4}}}},
      {"⌈", {{{0.8, -10}, {0.35, -10}, {0.35, 4}}}},
      {"⌊", {{{0.35, -10}, {0.35, 4}, {0.8, 4}}}},
      {"⌉", {{{0.2, -10}, {0.65, -10}, {0.65, 4}}}},
      {"⌋", {{{0.65, -10}, {0.65, 4}, {0.2, 4}}}},
      {"|", {{{0.5, -10}, {0.5, 4}}}},
      {"‖", {{{0.35, -10}, {0.35, 4}}, {{0.65, -10}, {0.65, 4}}}},
      {"⟨", {{{0.8, -10}, {0.25, -3}, {0.8, 4}}}},
      {"⟩", {{{0.2, -10}, {0.75, -3}, {0.2, 4}}}},
  };
  for (const Shape& shape : shapes) {
    MathBox d = stretched_delimiter(fixed_fonts(), Rgba{}, shape.text, 10, 4, 20);
    expect_extent(d, 9, 10, 4, shape.text);
    std::vector<MathPolyline> lines = items_of<MathPolyline>(d);
    ASSERT_EQ(lines.size(), shape.lines.size()) << shape.text;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::vector<MathPoint> expected = shape.lines[i];
      for (MathPoint& p : expected) p.x *= 9;
      expect_points(lines[i], expected, shape.text);
    }
  }

  // Braces: 49 points, tips out at 0.82 of the width, the cusp in at 0.08.
  for (const char* brace : {"{", "}"}) {
    std::vector<MathPolyline> lines = items_of<MathPolyline>(stretched_delimiter(fixed_fonts(), Rgba{}, brace, 10, 4, 20));
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].points.size(), 49u);
    bool open = std::string(brace) == "{";
    EXPECT_NEAR(lines[0].points[0].x, (open ? 0.82 : 0.18) * 9, kTolerance) << brace;
    EXPECT_NEAR(lines[0].points[48].x, (open ? 0.82 : 0.18) * 9, kTolerance) << brace;
    EXPECT_NEAR(lines[0].points[24].x, (open ? 0.08 : 0.92) * 9, kTolerance) << brace;
    EXPECT_NEAR(lines[0].points[12].x, (open ? 0.45 : 0.55) * 9, kTolerance) << brace;
  }
  // A matrix between brackets: the bracket 0.06 size beyond the grid.
  MathBox bracketed = lay(R"(["d", "[", "]", ["m", [[["s", 1]], [["s", 1]]], "", ""]])");
  std::vector<MathPolyline> brackets = items_of<MathPolyline>(bracketed);
  ASSERT_EQ(brackets.size(), 2u);
  expect_points(brackets[0], {{7.2, -28.4}, {3.15, -28.4}, {3.15, 16.4}, {7.2, 16.4}}, "[");
  EXPECT_NEAR(brackets[0].stroke, 1.5, kTolerance);
}

TEST(FormulaConstructionsTest, MatrixGridAlignment) {
  // Cells of widths 10 and 20 in two columns, the second row shorter.
  const char* rows = R"([[["n", "1"], ["n", "22"]], [["n", "333"]]])";
  struct Case {
    const char* alignment;
    float x_1, x_22, x_333, width;
  } cases[] = {
      {"c", 10, 46, 0, 66},    // centred, 0.8 size gaps: column widths 30 and 20
      {"", 10, 46, 0, 66},     // any other text centres
      {"r", 10, 46, 0, 66},
      {"l", 0, 50, 0, 70},     // left-aligned, 1 size gaps
      {"rl", 20, 50, 0, 70},   // even columns right-aligned, 1 size after them
  };
  for (const Case& c : cases) {
    std::string t = std::string(R"(["m", )") + rows + R"(, "", "", ")" + c.alignment + R"("])";
    MathBox grid = lay(t);
    EXPECT_NEAR(text_item(grid, "1").x, c.x_1, kTolerance) << t;
    EXPECT_NEAR(text_item(grid, "22").x, c.x_22, kTolerance) << t;
    EXPECT_NEAR(text_item(grid, "333").x, c.x_333, kTolerance) << t;
    EXPECT_NEAR(grid.width, c.width, kTolerance) << t;
  }
  // Without the fourth argument the cells are centred.
  EXPECT_NEAR(text_item(lay(std::string(R"(["m", )") + rows + R"(, "", ""])"), "1").x, 10, kTolerance);
  // "rl" puts no gap after an odd column.
  MathBox three = lay(R"(["m", [[["n", "1"], ["n", "2"], ["n", "3"]]], "", "", "rl"])");
  EXPECT_NEAR(text_item(three, "3").x, 40, kTolerance);
  EXPECT_NEAR(three.width, 50, kTolerance);

  // Rows 0.28 size apart, the grid centred on the axis 0.3 size up.
  MathBox digits = lay(R"j(["m", [[["n", "1"], ["n", "2"]], [["n", "3"], ["n", "4"]]], "(", ")", "c"])j");
  MathText one = text_item(digits, "1"), three_cell = text_item(digits, "3");
  EXPECT_NEAR(one.y + one.run->baseline, -12.8, kTolerance);
  EXPECT_NEAR(three_cell.y + three_cell.run->baseline, 11.6, kTolerance);
  EXPECT_NEAR(one.x, 9 + 3.6, kTolerance);
  // A row that is not an array is a row without cells; a cell that is not a node an empty box.
  expect_extent(lay(R"(["m", [5, [["s", 1]]], "", ""])"), 20, 26.8, 14.8, "row without cells");
  expect_extent(lay(R"(["m", [[5, ["s", 1]]], "", ""])"), 36, 15, 3, "cell that is not a node");
}

}  // namespace formula_constructions_test
}  // namespace vq
