#include "math/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "formula_test_util.h"
#include "math/box_json.h"
#include "math/imgui_metrics.h"

namespace vq {
namespace formula_layout_test {

using formula_test::expect_extent;
using formula_test::fixed_fonts;
using formula_test::items_of;
using formula_test::kTolerance;
using formula_test::lay;
using formula_test::text_item;
using formula_test::tree;

TEST(FormulaLayoutTest, AtomsTakeTheirHeightAndDepthFromTheirCharacters) {
  struct Case {
    const char* tree;
    float width, height, depth;
    bool single_glyph;
  } cases[] = {
      {R"(["s", 1.0])", 20, 0, 0, false},
      {R"(["s", 0.17])", 3.4, 0, 0, false},
      {R"(["s", -0.5])", -10, 0, 0, false},
      {R"(["i", "x"])", 10, 10.8, 0.4, true},
      {R"(["i", "y"])", 10, 10.8, 4.4, true},
      {R"(["i", "T"])", 10, 14.8, 0.4, true},
      {R"(["i", "ω"])", 10, 10.8, 0.4, true},  // two bytes, one character
      {R"(["i", "λ"])", 10, 10.8, 0.4, true},  // neither tall nor descending
      {R"(["i", "β"])", 10, 10.8, 4.4, true},
      {R"(["i", "ab"])", 20, 14.8, 0.4, false},
      {R"(["i", ""])", 0, 10.8, 0.4, false},
      {R"(["k", "v"])", 10, 10.8, 0.4, false},
      {R"(["n", "1e-14"])", 50, 14.8, 0.4, false},
      {R"j(["r", "()"])j", 20, 14.8, 4.4, false},
      {R"(["r", "∂"])", 10, 14.8, 0.4, false},
      {R"(["p", ","])", 10, 10.8, 4.4, false},
      {R"(["o", "−"])", 10, 10.8, 0.4, false},
      {R"(["r", "Ω"])", 10, 14.8, 0.4, false},  // capital by the Unicode property
      {R"(["t", "gap"])", 28.2, 10.152, 4.136, false},  // prose at 0.94 of the size
  };
  for (const Case& c : cases) {
    MathBox box = lay(c.tree);
    expect_extent(box, c.width, c.height, c.depth, c.tree);
    EXPECT_EQ(box.single_glyph, c.single_glyph) << c.tree;
  }
  EXPECT_TRUE(lay(R"(["s", 1.0])").items.empty());
}

TEST(FormulaLayoutTest, TextRunsSitOnTheBaselineInTheirFamilyAndColour) {
  MathBox x = lay(R"(["i", "x"])");
  ASSERT_EQ(x.items.size(), 1u);
  MathText t = text_item(x, "x");
  EXPECT_EQ(t.run->family, "math-it");
  EXPECT_FLOAT_EQ(t.run->size, 20);
  EXPECT_FLOAT_EQ(t.y, -16);  // baseline 0.8 size below the run's top
  EXPECT_EQ(t.run->colour, (Rgba{255, 255, 255, 255}));

  // A run without a glyph keeps a baseline of 0.93 size.
  MathBox empty = lay(R"(["r", ""])");
  expect_extent(empty, 0, 10.8, 0.4, "empty run");
  EXPECT_NEAR(text_item(empty, "").y, -18.6, kTolerance);

  MathText prose = text_item(lay(R"(["t", "if"])"), "if");
  EXPECT_EQ(prose.run->family, "prose");
  EXPECT_FLOAT_EQ(prose.run->size, 18.8f);
  EXPECT_EQ(prose.run->colour, (Rgba{200, 200, 200, 255}));
  EXPECT_EQ(text_item(lay(R"(["k", "v"])"), "v").run->family, "math-bf");
  EXPECT_EQ(text_item(lay(R"(["n", "2"])"), "2").run->family, "math");
}

TEST(FormulaLayoutTest, RowsSpaceOperatorsPunctuationAndFunctionNames) {
  struct Case {
    const char* tree;
    float width;
  } cases[] = {
      {R"(["g", [["o", "−"], ["i", "x"]]])", 20},                       // unary at the start
      {R"(["g", [["i", "a"], ["o", "−"], ["i", "b"]]])", 38.8},         // binary: 0.22 size each side
      {R"(["g", [["i", "a"], ["o", "+"], ["o", "−"], ["i", "b"]]])", 48.8},  // unary after an operator
      {R"(["g", [["r", "("], ["o", "−"], ["i", "b"]]])", 30},           // unary after an opening bracket
      {R"j(["g", [["r", ")"], ["o", "−"], ["i", "b"]]])j", 38.8},         // binary after a closing one
      {R"(["g", [["p", ","], ["o", "+"], ["i", "b"]]])", 33.4},         // unary after punctuation
      {R"(["g", [["s", 1], ["o", "+"], ["i", "b"]]])", 40},             // unary after a space
      {R"(["g", [["o", "="], ["n", "1"]]])", 31.2},                     // relations always 0.28 size
      {R"(["g", [["i", "a"], ["o", "≤"], ["i", "b"]]])", 41.2},
      {R"(["g", [["i", "a"], ["o", "+-"], ["i", "b"]]])", 51.2},        // two characters: a relation
      {R"(["g", [["i", "a"], ["p", ","], ["i", "b"]]])", 33.4},         // thin space after punctuation
      {R"(["g", [["n", "2"], ["r", "sin"], ["i", "x"]]])", 58},
      {R"(["g", [["r", "sin"], ["r", "("]]])", 40},
      {R"j(["g", [["r", ")"], ["r", "ln"]]])j", 34},
      {R"(["g", [["r", "("], ["r", "ln"]]])", 30},                      // none after an opening bracket
      {R"(["g", [["r", "ln"], ["f", ["n", "1"], ["n", "2"]]]])", 38.8}, // 20 + 4 + fraction 14.8
      {R"(["g", [["r", "x2"], ["i", "x"]]])", 30},                      // not all letters: no spaces
      {R"(["g", [["r", "∞"], ["i", "x"]]])", 20},
      {R"(["g", [["r", "ln"], ["r", "ln"]]])", 40},                     // "r" is not spaced from a name
      {R"(["g", [["n", "2"], 5, "x", ["r", "sin"]]])", 44},             // a number or text is skipped
      {R"(["g", [["i", "x"], ["zz", 1], ["i", "y"]]])", 20},            // an unknown tag is an empty gap
      {R"(["g", [["i", "a"], ["o", "−"], ["o"]]])", 40},                // a missing text: an empty relation
  };
  for (const Case& c : cases) EXPECT_NEAR(lay(c.tree).width, c.width, kTolerance) << c.tree;

  // The operator is set as a text item between its spaces.
  MathBox row = lay(R"(["g", [["i", "a"], ["o", "−"], ["i", "b"]]])");
  EXPECT_NEAR(text_item(row, "−").x, 14.4, kTolerance);
  EXPECT_NEAR(text_item(row, "b").x, 28.8, kTolerance);
  EXPECT_FALSE(row.single_glyph);
  expect_extent(row, 38.8, 14.8, 0.4, "a − b");
}

TEST(FormulaLayoutTest, ScriptLevelRowsShrinkOperatorSpacesOnly) {
  MathContext context{fixed_fonts(), Rgba{}, Rgba{}};
  auto width_at = [&](const char* text, MathStyle style) { return layout_math(context, tree(text), style).width; };
  const char* sum = R"(["g", [["i", "a"], ["o", "+"], ["i", "b"]]])";
  EXPECT_NEAR(width_at(sum, {14.2f, 20, false}), 25.0488f, kTolerance);
  EXPECT_NEAR(width_at(sum, {14.2f, 20, true}), 27.548f, kTolerance);   // display rows stay full size
  EXPECT_NEAR(width_at(sum, {19.9f, 20, false}), 38.606f, kTolerance);  // within 0.99 of the base
  EXPECT_NEAR(width_at(R"(["g", [["i", "a"], ["o", "="], ["i", "b"]]])", {10, 20, false}), 18.36f, kTolerance);
  // Function-name and punctuation spaces keep their size.
  EXPECT_NEAR(width_at(R"(["g", [["n", "2"], ["r", "ln"], ["i", "x"]]])", {10, 20, false}), 24, kTolerance);
  EXPECT_NEAR(width_at(R"(["g", [["i", "a"], ["p", ","], ["i", "b"]]])", {10, 20, false}), 16.7f, kTolerance);
}

TEST(FormulaLayoutTest, ScriptSizeStopsAtHalfTheBase) {
  EXPECT_FLOAT_EQ(script_size({20, 20, true}), 14.2f);
  EXPECT_FLOAT_EQ(script_size({14.2f, 20, false}), 10.082f);
  EXPECT_FLOAT_EQ(script_size({10.082f, 20, false}), 10);
  EXPECT_FLOAT_EQ(script_size({10, std::numeric_limits<float>::quiet_NaN(), false}), 7.1f);
}

TEST(FormulaLayoutTest, PlaceBoxMovesItemsAndRaisesExtents) {
  MathBox parent;
  parent.width = 5;
  parent.height = 3;
  MathBox child = lay(R"(["i", "x"])");
  child.items.push_back(MathRect{0, -1, 2, 0});
  child.items.push_back(MathPolyline{{{1, 1}, {2, 2}}, 1});
  child.items.push_back(MathDot{1, 1, 0.5f});
  child.items.push_back(MathRing{1, 1, 0.5f, 0.2f});
  place_box(parent, std::move(child), 10, -2);
  EXPECT_FLOAT_EQ(parent.width, 5);  // the caller's to set
  EXPECT_FLOAT_EQ(parent.height, 12.8f);
  EXPECT_FLOAT_EQ(parent.depth, 0);
  ASSERT_EQ(parent.items.size(), 5u);
  EXPECT_FLOAT_EQ(std::get<MathText>(parent.items[0]).x, 10);
  EXPECT_FLOAT_EQ(std::get<MathText>(parent.items[0]).y, -18);
  const MathRect& r = std::get<MathRect>(parent.items[1]);
  EXPECT_EQ((std::vector<float>{r.x0, r.y0, r.x1, r.y1}), (std::vector<float>{10, -3, 12, -2}));
  EXPECT_FLOAT_EQ(std::get<MathPolyline>(parent.items[2]).points[1].y, 0);
  EXPECT_FLOAT_EQ(std::get<MathDot>(parent.items[3]).x, 11);
  EXPECT_FLOAT_EQ(std::get<MathRing>(parent.items[4]).y, -1);

  // A NaN extent loses to the other operand on either side.
  MathBox nan_child;
  nan_child.height = std::numeric_limits<float>::quiet_NaN();
  nan_child.depth = 4;
  place_box(parent, nan_child, 0, 1);
  EXPECT_FLOAT_EQ(parent.height, 12.8f);
  EXPECT_FLOAT_EQ(parent.depth, 5);
  MathBox nan_parent;
  nan_parent.height = std::numeric_limits<float>::quiet_NaN();
  place_box(nan_parent, MathBox{}, 0, -2);
  EXPECT_FLOAT_EQ(nan_parent.height, 2);
}

TEST(FormulaLayoutTest, LayoutCheckReportsTheTreeCheckThenEmptyOrUnboundedBoxes) {
  struct Case {
    const char* tree;
    const char* message;  // "" when the layout passes
  } cases[] = {
      {R"(["g", []])", "empty or not finite: 0 x 0+0"},
      {R"(["r", ""])", "empty or not finite: 0 x 11.34+0.42"},
      {R"(["s", -1])", "empty or not finite: -21 x 0+0"},
      {R"(["s", 1e38])", "empty or not finite: inf x 0+0"},
      {R"(["sqrt", ["i", "x"]])", "unknown node sqrt with 1 arguments"},
      {R"(["g", [["i", "x"], ["s"]]])", "s: em"},
      {R"(["i", "x"])", ""},
  };
  for (const Case& c : cases) {
    auto result = check_formula_layout(fixed_fonts(), tree(c.tree), 21);
    EXPECT_EQ(result.ok() ? std::string() : result.error(), c.message) << c.tree;
  }
  auto ok = check_formula_layout(fixed_fonts(), tree(R"(["f", ["i", "a"], ["i", "b"]])"), 20);
  ASSERT_TRUE(ok.ok());
  EXPECT_NEAR(ok->width, 14.8f, kTolerance);  // display style: parts at full size
  EXPECT_NEAR(ok->height, 20.95f, kTolerance);
  EXPECT_NEAR(ok->depth, 12.95f, kTolerance);
}

TEST(FormulaLayoutTest, FloatTextIsTheShortestRoundTrip) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float x;
    const char* text;
  } cases[] = {
      {0.0f, "0"}, {12.5f, "12.5"}, {0.4f, "0.4"}, {0.02f * 20, "0.39999998"}, {-0.0f, "-0"},
      {1e20f, "1e+20"}, {std::numeric_limits<float>::quiet_NaN(), "NaN"}, {inf, "inf"}, {-inf, "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(float_text(c.x), c.text) << c.text;
  EXPECT_TRUE(float_json(inf).is_null());
}

TEST(FormulaLayoutTest, UncheckedTreesGiveEmptyPiecesNotCrashes) {
  const char* trees[] = {
      "5", "[]", "[3]", R"(["f"])", R"(["f", 5, "x"])", R"(["^"])", R"(["^_", null, null, null])",
      R"(["_", ["L"], 5])", R"(["a"])", R"(["a", 5])", R"(["d"])", R"(["d", 1, 2, 3])", R"(["q"])",
      R"(["q", null, ["i"]])", R"(["L"])", R"(["L", 5, 6, 7])", R"(["m"])", R"(["m", 5, 6, 7, 8])",
      R"j(["m", [5, [6, ["i", "x"]]], "(", ")"])j", R"j(["g"])j", R"j(["g", {"a": 1}])j", R"j(["s", "wide"])j",
      R"(["^", ["i", "y"], ["g", "′"]])", R"(["^", ["i", "y"], ["g", [["r", "′"]]]])", R"(["i", ["i", "x"]])",
  };
  for (const char* t : trees) {
    MathBox box = lay(t);
    EXPECT_TRUE(std::isfinite(box.width) && std::isfinite(box.height) && std::isfinite(box.depth)) << t;
  }
  // The deepest tree the JSON reader gives.
  std::string deep;
  for (int i = 0; i < 511; ++i) deep += R"(["^", )";
  deep += R"(["i", "x"])";
  for (int i = 0; i < 511; ++i) deep += R"(, ["n", "2"]])";
  EXPECT_GT(lay(deep).width, 0);
}

TEST(FormulaLayoutTest, BoxJsonWritesEveryItemKind) {
  MathBox box = lay(R"(["i", "x"])");
  box.items.push_back(MathRect{0.5f, -1, 2, 0});
  box.items.push_back(MathPolyline{{{1, 1}, {2, 0.1f}}, 1});
  box.items.push_back(MathDot{1, 1, 0.5f});
  box.items.push_back(MathRing{1, 1, 0.5f, 0.25f});
  JsonWriteResult w = json_write(math_box_json(box));
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w.text,
            R"({"width":10,"height":10.8,"depth":0.39999998,"single_glyph":true,"items":[)"
            R"({"kind":"Text","text":"x","family":"math-it","size":20,"x":0,"y":-16,"width":10},)"
            R"({"kind":"Rect","min":[0.5,-1],"max":[2,0]},)"
            R"({"kind":"Polyline","points":[[1,1],[2,0.1]],"stroke":1},)"
            R"({"kind":"Dot","centre":[1,1],"radius":0.5},)"
            R"({"kind":"Ring","centre":[1,1],"radius":0.5,"stroke":0.25}]})");
}

// The fonts the window measures with: serif faces whose glyphs for the
// formulas' symbols are baked, not replaced by the fallback glyph.
TEST(FormulaLayoutTest, FontMetricsMeasureTheSerifFacesAndScaleWithSize) {
  auto loaded = load_formula_fonts();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  const TextMeasurer& fonts = *loaded.value();

  TextMetrics x20 = fonts.measure("x", "math-it", 20);
  TextMetrics x40 = fonts.measure("x", "math-it", 40);
  ASSERT_TRUE(x20.baseline && x40.baseline);
  EXPECT_GT(x20.width, 5);
  EXPECT_LT(x20.width, 15);
  EXPECT_NEAR(x40.width, 2 * x20.width, 1e-3);
  EXPECT_NEAR(*x40.baseline, 2 * *x20.baseline, 1e-3);
  EXPECT_GT(*x20.baseline, 14);  // the ascent of DejaVu Serif, about 0.8 size
  EXPECT_LT(*x20.baseline, 18);
  EXPECT_FALSE(fonts.measure("", "math", 20).baseline.has_value());
  EXPECT_EQ(fonts.measure("", "math", 20).width, 0);

  // Faces differ: bold and prose advance other widths than upright (the
  // italic face keeps the upright advances).
  float upright = fonts.measure("average", "math", 20).width;
  EXPECT_NE(fonts.measure("average", "math-bf", 20).width, upright);
  EXPECT_NE(fonts.measure("average", "prose", 20).width, upright);

  // Symbols beyond Latin-1 are baked: a string of each differs in width from
  // the same number of fallback glyphs in at least one case, and "∑∑" is
  // twice "∑" (a real glyph, measured).
  float fallback = fonts.measure("\xEF\xBF\xBF", "math", 20).width;  // U+FFFF, never baked
  for (const char* symbol : {"∑", "∫", "α", "ω", "′", "≤", "⇒", "⟨", "ℒ", "∞", "⌈"})
    EXPECT_NE(fonts.measure(symbol, "math", 20).width, fallback) << symbol;

  // Layouts on several threads at once measure alike.
  auto layout_width = [&] {
    MathContext context{fonts, Rgba{}, Rgba{}};
    return layout_math(context, tree(R"(["g", [["i", "t"], ["o", "="], ["f", ["n", "1"], ["r", "ln"]]]])"),
                       MathStyle{21, 21, true})
        .width;
  };
  float expected = layout_width();
  float widths[4] = {};
  std::vector<std::thread> threads;
  for (float& w : widths) threads.emplace_back([&w, &layout_width] { w = layout_width(); });
  for (std::thread& t : threads) t.join();
  for (float w : widths) EXPECT_EQ(w, expected);
}

}  // namespace formula_layout_test
}  // namespace vq
