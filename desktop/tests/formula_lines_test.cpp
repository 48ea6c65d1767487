// Breaking a capability's formula into lines for the explanation card, and
// shrinking conditions, measured with the fixed metrics (every character half
// its size wide).
#include "app/formula_lines.h"

#include <gtest/gtest.h>

#include "math/fixed_metrics.h"
#include "math/layout.h"

namespace vq {
namespace formula_lines_test {

JsonValue node(const char* tag, JsonValue arg) { return JsonValue(JsonArray{JsonValue(tag), std::move(arg)}); }
// An upright run of n digits: 10.5 points a digit at 21 points.
JsonValue digits(size_t n) { return node("n", std::string(n, '7')); }
JsonValue space(const char* em) { return node("s", *json_number(em)); }
JsonValue row(JsonArray children) { return node("g", JsonValue(std::move(children))); }

struct Fixture {
  FixedTextMeasurer fonts;
  MathContext context{fonts, Rgba{1, 2, 3, 255}, Rgba{1, 2, 3, 255}};
  float width_at(const JsonValue& tree, float size, bool display = true) {
    return layout_math(context, tree, MathStyle{size, size, display}).width;
  }
};

TEST(FormulaLines, AFormulaThatFitsIsOneLine) {
  Fixture f;
  auto lines = formula_lines(f.context, row({digits(10), space("1.0"), digits(10)}), 400);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FLOAT_EQ(lines[0].width, 105 + 21 + 105);
}

TEST(FormulaLines, WideSpacesBreakIntoGreedyLinesJoinedByOneEm) {
  Fixture f;
  // Parts of 168, 168 and 210 points: 588 with the two spaces, in 400.
  JsonValue tree = row({digits(16), space("1.0"), digits(16), space("1"), digits(20)});
  auto lines = formula_lines(f.context, tree, 400);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FLOAT_EQ(lines[0].width, 168 + 21 + 168);
  EXPECT_FLOAT_EQ(lines[1].width, 210);
  // A narrower space than 0.99 em does not break.
  EXPECT_EQ(formula_segments(row({digits(3), space("0.98"), digits(3)})).size(), 1u);
  EXPECT_EQ(formula_segments(row({digits(3), space("0.99"), digits(3)})).size(), 2u);
}

TEST(FormulaLines, APartWiderThanTheCardShrinksToSevenTenthsAtMost) {
  Fixture f;
  // 48 digits are 504 points: shrunk to 400 / 504 of 21.
  auto lines = formula_lines(f.context, row({digits(4), space("1.0"), digits(48)}), 400);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FLOAT_EQ(lines[0].width, 42);
  EXPECT_NEAR(lines[1].width, 400, 0.01);
  // 80 digits (840 points) would need 0.476: they stay at 0.7 and overflow.
  lines = formula_lines(f.context, row({digits(4), space("1.0"), digits(80)}), 400);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[1].width, 0.7f * 840, 0.01);
}

TEST(FormulaLines, WithoutWideSpacesTheWholeFormulaShrinks) {
  Fixture f;
  for (const JsonValue& tree : {row({digits(50)}), digits(50), row({digits(25), space("0.5"), digits(25)})}) {
    auto lines = formula_lines(f.context, tree, 400);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].width, 400, 0.01);
  }
  auto clipped = formula_lines(f.context, digits(100), 400);
  ASSERT_EQ(clipped.size(), 1u);
  EXPECT_NEAR(clipped[0].width, 0.7f * 1050, 0.01);
}

TEST(FormulaLines, ALeadingSpaceStaysInTheFirstPart) {
  JsonValue tree = row({space("1.0"), digits(30), space("1.0"), digits(30)});
  std::vector<JsonValue> parts = formula_segments(tree);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], row({space("1.0"), digits(30)}));
  EXPECT_EQ(parts[1], row({digits(30)}));
  Fixture f;
  auto lines = formula_lines(f.context, tree, 400);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FLOAT_EQ(lines[0].width, 21 + 315);
}

TEST(FormulaLines, ANarrowCardIsLaidOutForEightyPoints) {
  Fixture f;
  // Four digits (42 points) fit 80 though the card is 60 wide.
  auto lines = formula_lines(f.context, digits(4), 60);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FLOAT_EQ(lines[0].width, 42);
  // Ten (105) shrink to 80.
  lines = formula_lines(f.context, digits(10), 60);
  EXPECT_NEAR(lines[0].width, 80, 0.01);
}

TEST(FormulaLines, ConditionsShrinkToElevenPointSixAtMost) {
  Fixture f;
  JsonValue tree = digits(20);  // 155 points at 15.5
  EXPECT_FLOAT_EQ(condition_box(f.context, tree, 400).width, 155);
  EXPECT_NEAR(condition_box(f.context, tree, 124).width, 124, 0.01);
  // 80 would need 8 points: it stays at 11.625.
  EXPECT_NEAR(condition_box(f.context, tree, 10).width, 20 * 0.5f * 11.625f, 0.01);
}

}  // namespace formula_lines_test
}  // namespace vq
