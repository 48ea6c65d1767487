#pragma once
// Shared by the formula tests: trees from JSON text, layouts with the fixed
// metrics (every character half the size wide, baseline at 0.8 size), and the
// items of a laid-out box by kind.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "math/box.h"
#include "math/fixed_metrics.h"
#include "math/layout.h"

namespace vq::formula_test {

// Extents compare within this: the float operations of a rule may round a
// last bit apart from the figures worked out by hand.
inline constexpr float kTolerance = 1e-3f;

inline JsonValue tree(std::string_view text) {
  JsonParseResult r = json_parse(text);
  EXPECT_TRUE(r.ok()) << text << ": " << r.error();
  return r.value;
}

inline const TextMeasurer& fixed_fonts() {
  static const FixedTextMeasurer fonts;
  return fonts;
}

inline MathBox lay(std::string_view text, float size = 20, bool display = true) {
  MathContext context{fixed_fonts(), Rgba{255, 255, 255, 255}, Rgba{200, 200, 200, 255}};
  return layout_math(context, tree(text), MathStyle{size, size, display});
}

template <class T>
std::vector<T> items_of(const MathBox& box) {
  std::vector<T> out;
  for (const MathItem& item : box.items)
    if (const T* it = std::get_if<T>(&item)) out.push_back(*it);
  return out;
}

// The first text item whose run reads `text`; fails the test when there is none.
inline MathText text_item(const MathBox& box, std::string_view text) {
  for (const MathText& t : items_of<MathText>(box))
    if (t.run->text == text) return t;
  ADD_FAILURE() << "no text item " << text;
  return MathText{std::make_shared<TextRun>(), 0, 0};
}

inline void expect_extent(const MathBox& box, float width, float height, float depth, const std::string& label) {
  EXPECT_NEAR(box.width, width, kTolerance) << label;
  EXPECT_NEAR(box.height, height, kTolerance) << label;
  EXPECT_NEAR(box.depth, depth, kTolerance) << label;
}

inline void expect_points(const MathPolyline& line, const std::vector<MathPoint>& points, const std::string& label) {
  ASSERT_EQ(line.points.size(), points.size()) << label;
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(line.points[i].x, points[i].x, kTolerance) << label << " point " << i;
    EXPECT_NEAR(line.points[i].y, points[i].y, kTolerance) << label << " point " << i;
  }
}

}  // namespace vq::formula_test
