#include "record/svg.h"

#include <gtest/gtest.h>

#include <thread>

namespace vq {
namespace svg_test {

TEST(CardSvg, MeasureText) {
  EXPECT_EQ(measure_text("", 20, false), 0);
  EXPECT_EQ(measure_text(" \t", 20, false), 0);
  // The carried Liberation Sans, whatever the machine has installed.
  EXPECT_NEAR(measure_text("Hello", 34, false), 76.06, 0.05);
  EXPECT_GT(measure_text("Hello", 34, true), measure_text("Hello", 34, false));
  // Escaping protects the document, not the measure: "a<b" is narrower than
  // the five characters of its entity.
  EXPECT_LT(measure_text("a<b", 20, false), measure_text("a&lt;b", 20, false));
  // A character XML forbids is dropped, not a reason to guess.
  EXPECT_EQ(measure_text("abcdefghi\x01", 20, false), measure_text("abcdefghi", 20, false));
}

TEST(CardSvg, MeasuresTheSameOnAnyThread) {
  float here = measure_text("Chapter one", 27, false);
  float there = 0;
  std::thread([&] { there = measure_text("Chapter one", 27, false); }).join();
  EXPECT_EQ(here, there);
}

TEST(CardSvg, XmlEscape) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"&lt;", "&amp;lt;"}, {"'", "'"}, {"\"", "&quot;"}, {"a\x01" "b", "ab"},
      {"x < 0 & y > 2", "x &lt; 0 &amp; y &gt; 2"}, {"tab\tnl\n", "tab\tnl\n"}, {"\xef\xbf\xbe", ""},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const Case& c : cases) EXPECT_EQ(xml_escape(c.in), c.out) << c.in;
}

TEST(CardSvg, WrapLines) {
  EXPECT_EQ(wrap_lines("  a   b  ", 20, false, 1000), (std::vector<std::string>{"a b"}));
  EXPECT_EQ(wrap_lines("", 20, false, 1000), std::vector<std::string>{});
  EXPECT_EQ(wrap_lines(" \n ", 20, false, 1000), std::vector<std::string>{});
  float wide = measure_text("Extraordinarily", 20, false);
  EXPECT_EQ(wrap_lines("Extraordinarily a b c", 20, false, wide - 1),
            (std::vector<std::string>{"Extraordinarily", "a b c"}));
  // A line exactly as wide as the limit fits.
  float both = measure_text("ab cd", 20, false);
  EXPECT_EQ(wrap_lines("ab cd", 20, false, both), (std::vector<std::string>{"ab cd"}));
}

TEST(CardSvg, RenderSvg) {
  EXPECT_FALSE(render_svg("<svg", 5, 4));
  EXPECT_FALSE(render_svg("<svg xmlns=\"http://www.w3.org/2000/svg\"><text>\x01</text></svg>", 5, 4));
  std::optional<PixelMap> empty = render_svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"5\" height=\"4\"/>", 5, 4);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->width, 5u);
  EXPECT_EQ(empty->data, std::vector<uint8_t>(80, 0));
  std::optional<PixelMap> thin = render_svg("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", 0, 3);
  ASSERT_TRUE(thin);
  EXPECT_EQ(thin->width, 1u);
  // Unscaled, premultiplied RGBA: a half-transparent red square at (2, 1).
  std::optional<PixelMap> red = render_svg(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect x=\"2\" y=\"1\" width=\"2\" "
      "height=\"2\" fill=\"#ff0000\" fill-opacity=\"0.5\"/></svg>",
      4, 4);
  ASSERT_TRUE(red);
  const uint8_t* p = &red->data[(1 * 4 + 2) * 4];
  EXPECT_NEAR(p[0], 128, 1);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 0);
  EXPECT_NEAR(p[3], 128, 1);
  EXPECT_EQ(red->data[(1 * 4 + 1) * 4 + 3], 0);
}

}  // namespace svg_test
}  // namespace vq
