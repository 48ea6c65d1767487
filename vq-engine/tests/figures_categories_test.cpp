// The colours of categories: one per category across the figures of an
// answer, the fixed ones of well-known verdicts, and their paints.
#include "figures/categories.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vq {
namespace figures_categories_test {

using Colours = std::vector<size_t>;

// Verdicts of one meaning keep one colour in every answer, whatever order a
// figure meets them in.
TEST(CategoryColours, FixedMeaningsKeepTheirColours) {
  struct Case {
    std::vector<std::string> categories;
    Colours want;
  } cases[] = {
      {{"yes", "no"}, {0, 3}},
      {{"no", "yes"}, {3, 0}},
      {{"unstable", "asymptotically stable", "marginal (rho = 1)"}, {3, 0, 1}},
      {{"two distinct real roots", "complex conjugate roots", "one repeated real root"}, {0, 1, 2}},
      {{"underdamped", "overdamped", "undamped", "critically damped"}, {1, 0, 5, 2}},
      {{"saddle", "stable node", "stable spiral", "center", "unstable spiral", "unstable node"}, {2, 0, 1, 5, 4, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(category_colours(c.categories), c.want) << c.categories.front();
  EXPECT_EQ(fixed_category_colour("2-cycle"), std::nullopt);
}

// Within one answer a category keeps the colour it first took, in every
// figure and whatever else the figure shows; other texts take the first
// colour the answer has not given. Without an answer each figure decides
// alone.
TEST(CategoryColours, OneColourPerCategoryInAnAnswer) {
  EXPECT_EQ(category_colours({"fixed point 0", "2-cycle"}), (Colours{0, 1}));
  EXPECT_EQ(category_colours({"2-cycle", "fixed point"}), (Colours{0, 1}));
  {
    const CategoryColoursScope answer;
    EXPECT_EQ(category_colours({"fixed point 0", "2-cycle"}), (Colours{0, 1}));
    EXPECT_EQ(category_colours({"2-cycle", "fixed point"}), (Colours{1, 2}));
    EXPECT_EQ(category_colours({"fixed point", "fixed point 0"}), (Colours{2, 0}));
    {
      // A nested scope is the same answer.
      const CategoryColoursScope inner;
      EXPECT_EQ(category_colours({"2-cycle"}), (Colours{1}));
    }
    EXPECT_EQ(category_colours({"2-cycle"}), (Colours{1}));
  }
  EXPECT_EQ(category_colours({"2-cycle"}), (Colours{0}));
}

// Two categories of one meaning share their colour across the figures of
// an answer; within one figure no two categories share one.
TEST(CategoryColours, SharedAndSpareColours) {
  const CategoryColoursScope answer;
  EXPECT_EQ(category_colours({"overdamped", "underdamped"}), (Colours{0, 1}));
  EXPECT_EQ(category_colours({"two distinct real roots", "complex conjugate roots"}), (Colours{0, 1}));
  EXPECT_EQ(category_colours({"overdamped", "two distinct real roots"}), (Colours{0, 6}));
}

// The thirteen types of an equilibrium of a plane system, as a plane of
// traces and determinants meets them: each its own colour, in any order,
// so that no two of them read as one in its cells and key.
TEST(CategoryColours, EveryTypeOfEquilibriumItsOwnColour) {
  const std::vector<std::string> types = {"saddle",
                                          "degenerate (line of equilibria)",
                                          "stable node",
                                          "stable degenerate node",
                                          "stable spiral",
                                          "degenerate (shear)",
                                          "center",
                                          "unstable spiral",
                                          "unstable node",
                                          "unstable degenerate node",
                                          "stable star (proper node)",
                                          "unstable star (proper node)",
                                          "degenerate (every point an equilibrium)"};
  const Colours want = {2, 6, 0, 8, 1, 7, 5, 4, 3, 11, 10, 12, 9};
  EXPECT_EQ(category_colours(types), want);
  std::vector<std::string> reversed(types.rbegin(), types.rend());
  EXPECT_EQ(category_colours(reversed), Colours(want.rbegin(), want.rend()));
  const CategoryColoursScope answer;
  EXPECT_EQ(category_colours({"unstable node", "unstable degenerate node"}), (Colours{3, 11}));
  EXPECT_EQ(category_colours(types), want);
}

// A category of no fixed colour met before one of fixed colour in the same
// figure leaves it that colour: "semi-stable" first takes no pink from
// "stable" after it, in an answer or alone.
TEST(CategoryColours, NewCategoriesLeaveFixedColoursToThoseAfter) {
  EXPECT_EQ(category_colours({"semi-stable", "stable"}), (Colours{1, 0}));
  EXPECT_EQ(category_colours({"semi-stable", "unstable", "stable"}), (Colours{1, 3, 0}));
  // Where no category of fixed colour follows, the first colour as before.
  EXPECT_EQ(category_colours({"2-cycle", "unstable"}), (Colours{0, 3}));
  const CategoryColoursScope answer;
  EXPECT_EQ(category_colours({"semi-stable", "stable"}), (Colours{1, 0}));
  EXPECT_EQ(category_colours({"stable", "semi-stable", "unstable"}), (Colours{0, 1, 3}));
}

// More categories than colours: the figure's own colours run out and
// repeat, and the answer keeps none for the categories past them, so that a
// figure of fewer categories gives them one.
TEST(CategoryColours, MoreCategoriesThanColours) {
  const CategoryColoursScope answer;
  std::vector<std::string> fourteen;
  for (char c = 'a'; c < 'a' + 14; ++c) fourteen.push_back(std::string(1, c));
  const Colours colours = category_colours(fourteen);
  EXPECT_EQ(colours, (Colours{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}));
  EXPECT_EQ(category_colours({"stable", "n"}), (Colours{0, 1}));
}

TEST(CategoryColours, Paints) {
  struct Case {
    size_t colour;
    const char* cell_class;
    const char* cell_fill;
    const char* band_class;
    const char* band_fill;
  } cases[] = {
      {0, "vqp-b", "", "vqp-s", ""},           {3, "vqp-b4", "", "vqp-s4", ""},
      {4, "", "#e8900c99", "", "#e8900c40"},   {7, "", "#8e5a3c99", "", "#8e5a3c40"},
      {12, "", "#b03fa899", "", "#b03fa840"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(category_paint(c.colour).cls, c.cell_class) << c.colour;
    EXPECT_EQ(category_paint(c.colour).fill, c.cell_fill) << c.colour;
    EXPECT_EQ(category_band_paint(c.colour).cls, c.band_class) << c.colour;
    EXPECT_EQ(category_band_paint(c.colour).fill, c.band_fill) << c.colour;
  }
  EXPECT_EQ(category_paint(1).attributes(), " class=\"vqp-b2\"");
  EXPECT_EQ(category_band_paint(5).attributes(), " fill=\"#2b8bd640\"");
}

}  // namespace figures_categories_test
}  // namespace vq
