#pragma once
// The colours of categorical answers. One answer draws its categories
// ("yes", "stable node", "underdamped") in several figures: as shaded bands
// along an axis, as the cells of a map, as keys beside them. A category keeps
// one colour in all the figures of an answer, whatever order they meet it in,
// so that the request's ring sits on one colour for one answer; and a
// category whose words have one meaning everywhere (stable and unstable, real
// and complex roots, the types of an equilibrium, yes and no) has one colour
// in every answer. Thirteen colours: the style sheet's four families, then
// nine of their own that read on the paper of both themes, so that each of
// the thirteen types of an equilibrium of a plane system has its own.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vq {

inline constexpr size_t kCategoryColours = 13;

// The colour a category of these words has in every answer, where it has
// one: "yes", "stable" and "stable node" the first colour, "no", "unstable"
// and "unstable node" the grey, and so on. None for any other text.
std::optional<size_t> fixed_category_colour(std::string_view category);

// The colours of a figure's categories, in the list's order (0 to 12). A
// category the answer being drawn has met before keeps the colour it took
// then (CategoryColoursScope); a new one takes its fixed colour, else the
// first colour the answer has not given yet. No two categories of one
// figure share a colour while colours last; two of one fixed colour
// ("overdamped", "two distinct real roots") share it in different figures.
// Without a scope, the figure's categories alone decide. Never fails.
std::vector<size_t> category_colours(const std::vector<std::string>& categories);

// How a category's colour paints a shape: a style sheet class of the four
// families, or a fill of its own; one of the two is empty.
struct CategoryPaint {
  std::string cls;
  std::string fill;
  // ' class="vqp-b2"' or ' fill="#e8900c99"', with its leading blank.
  std::string attributes() const;
};

// The paint of colour k for a filled shape (a cell, a bar, its key): the
// families' "vqp-b" .. "vqp-b4", or the colour at 60 %. Never fails.
CategoryPaint category_paint(size_t colour);
// The paint of colour k for a band under a chart's lines: "vqp-s" ..
// "vqp-s4", or the colour at 25 %. Never fails.
CategoryPaint category_band_paint(size_t colour);

// While it lives, the figures drawn on this thread are one answer's: they
// share the colours of its categories. Nested scopes keep the outer one's.
class CategoryColoursScope {
 public:
  CategoryColoursScope();
  ~CategoryColoursScope();
  CategoryColoursScope(const CategoryColoursScope&) = delete;
  CategoryColoursScope& operator=(const CategoryColoursScope&) = delete;

 private:
  // Each category met and its colour, in the order the answer met them.
  std::vector<std::pair<std::string, size_t>> colours_;
  bool outer_ = false;
};

}  // namespace vq
