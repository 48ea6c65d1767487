// Widths of figure text, and texts cut to the room they have.
#include "figures/text_extent.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vq {
namespace figures_text_extent_test {

TEST(FigureTextExtent, ClassesAndWidths) {
  struct Case {
    const char* text;
    const char* cls;
    double width;
    const char* label;
  };
  const Case cases[] = {
      {"", "vqp-lt", 0, "nothing"},
      {"underdamped", "vqp-lt", 14408.0 / 2048 * 13, "sans 13: the legend label that ran under the next swatch"},
      {"underdamped", "vqp-bt", 16084.0 / 2048 * 13, "bold 13"},
      {"1e+04", "vqp-t", 5 * 1233.0 / 2048 * 14, "monospace 14: every glyph alike"},
      {"k = 8: underdamped", "vqp-mt", 18 * 1233.0 / 2048 * 15, "monospace 15, whatever its weight"},
      {"Mass m", "vqp-l", 8705.0 / 2048 * 15, "bold 15"},
      {"abc", "vqp-vt", 3 * 1233.0 / 2048 * 13, "monospace 13"},
      {"W", "", 2025.0 / 2048 * 12, "no class: the document's sans 12"},
      {"\u03b6", "vqp-lt", 1.1 * 13, "Greek: its range's bound"},
      {"\u2264", "vqp-t", 1.5 * 13 * 14 / 13, "mathematical operators"},
      {"\u2030", "vqp-lt", 2 * 13, "per mille"},
      {"\u4e2d", "vqp-lt", 2.1 * 13, "anything else"},
  };
  for (const Case& c : cases) EXPECT_NEAR(class_text_width(c.text, c.cls), c.width, 0.001) << c.label;
  EXPECT_EQ(class_font("vqp-ht", 9).size, 9);
  EXPECT_EQ(class_font("vqp-lt", 9).size, 13);  // the class's own size wins over the element's
  EXPECT_EQ(class_font("vqp-ht").face, FigureFace::Mono);
  // A byte that is not UTF-8 counts at the widest bound.
  EXPECT_NEAR(figure_text_width("a\xff", {FigureFace::Sans, 10}), (1255.0 / 2048 + 2.1) * 10, 1e-9);
}

TEST(FigureTextExtent, TextsCutToTheirRoom) {
  const FigureFont mono{FigureFace::Mono, 10};  // 6.02 pixels a character
  struct Case {
    const char* text;
    double width;
    size_t max_chars;
    const char* want;
  };
  const Case cases[] = {
      {"abcdef", 100, 99, "abcdef"},
      {"abcdef", 36.2, 99, "abcdef"},
      {"abcdef", 36, 99, "ab..."},
      {"abcdef", 100, 5, "ab..."},
      {"ab cdefgh", 36, 99, "ab..."},   // the space before the dots goes
      {"abc defgh", 42.2, 99, "abc..."},
      {"abcdef", 18.1, 99, "..."},
      {"abcdef", 18, 99, ""},
      {"", 0, 99, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fit_text_width(c.text, mono, c.width, c.max_chars), c.want) << c.text << " in " << c.width;
}

// Different labels that their cuts make one text are cut in the middle
// instead, keeping the part that tells them apart, in no more characters and
// no more width than their cut.
TEST(FigureTextExtent, CutLabelsStayApart) {
  const FigureFont mono{FigureFace::Mono, 10};
  using Labels = std::vector<std::string>;
  struct Case {
    Labels labels, shown, want;
    const char* what;
  };
  const Case cases[] = {
      {{"dirichlet-dirichlet", "dirichlet-neumann", "neumann-dirichlet", "neumann-neumann"},
       {"dirichle...", "dirichle...", "neumann-...", "neumann-..."},
       {"diri...hlet", "diri...mann", "neum...hlet", "neum...mann"},
       "boundary conditions"},
      {{"temperature at left", "temperature at right", "pressure"},
       {"temper...", "temper...", "pressure"},
       {"tem...eft", "tem...ght", "pressure"},
       "ends told apart, an uncut label left"},
      {{"x1 first part", "x2 first part"}, {"x1 fir...", "x2 fir..."}, {"x1 fir...", "x2 fir..."}, "cuts that differ"},
      {{"same long label", "same long label"}, {"same...", "same..."}, {"same...", "same..."}, "one label twice"},
      {{"abc middle xyz", "abc centre xyz"}, {"abc...", "abc..."}, {"abc...", "abc..."}, "only the middle differs"},
      {{"ab x", "ab y"}, {"...", "..."}, {"...", "..."}, "no room for a head or a tail"},
      {{"label one", "label two", "", "label three"}, {"lab...", "lab...", "", ""}, {"la...e", "la...o", "", ""},
       "empty texts are not shown"},
      {{"alpha beta", "alpha bet2", "alpha...a"}, {"alpha...", "alpha...", "alpha...a"}, {"alp...ta", "alp...t2", "alpha...a"},
       "a new text meets no other shown one"},
      {{"node 1", "node 2", "node 3"}, {"n...", "n...", "n..."}, {"...1", "...2", "...3"}, "a tail alone"},
  };
  for (const Case& c : cases) EXPECT_EQ(keep_labels_apart(c.labels, c.shown, mono), c.want) << c.what;

  // In a proportional face a middle cut is no wider than the cut it replaces.
  const FigureFont sans{FigureFace::Sans, 13};
  const Labels legend = {"Mmmmm wide ending", "Mmmmm wide endinG"};
  const Labels cut = {"Mmmmm wi...", "Mmmmm wi..."};
  const Labels apart = keep_labels_apart(legend, cut, sans);
  EXPECT_NE(apart[0], apart[1]);
  for (const std::string& text : apart) EXPECT_LE(figure_text_width(text, sans), figure_text_width(cut[0], sans)) << text;

  EXPECT_EQ(shorten_labels_apart({"coefficient_a", "coefficient_b", "c"}, 10),
            (Labels{"coef...t_a", "coef...t_b", "c"}));
}

// Labels that hold numbers are never cut inside one by a cut in the
// middle: where no split keeps the numbers whole the labels stay as they
// were.
TEST(FigureTextExtent, NumbersInLabelsStayWhole) {
  using Labels = std::vector<std::string>;
  const FigureFont mono{FigureFace::Mono, 10};
  struct Case {
    Labels labels, shown, want;
    const char* what;
  };
  const Case cases[] = {
      {{"b = 0.0013852928", "b = 0.0027705856"}, {"b = 0.00...", "b = 0.00..."}, {"b = 0.00...", "b = 0.00..."},
       "no tail of a number"},
      {{"node 1", "node 2", "node 3"}, {"n...", "n...", "n..."}, {"...1", "...2", "...3"},
       "a whole number as the tail"},
      {{"case 10", "case 20"}, {"ca...", "ca..."}, {"...10", "...20"}, "the whole of 10, not its last digit"},
  };
  for (const Case& c : cases) EXPECT_EQ(keep_labels_apart(c.labels, c.shown, mono), c.want) << c.what;
}

}  // namespace figures_text_extent_test
}  // namespace vq
