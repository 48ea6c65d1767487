#pragma once
// Figures made of cells: a matrix of numbers as shaded square cells, and a
// map of categorical answers over two increasing value axes. Both are pure
// functions from their arguments to an SVG body.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

// A matrix as square cells: colour by sign ("vqp-hp", "vqp-hn"), opacity by
// size against the largest finite magnitude, values written with 3
// significant digits when there are at most 144 cells, or fewer where 3 are
// wider than the cell, left out where one is (in the ink where the grey
// would not stand out from the cell by 3:1 in both themes), a value
// that is not finite as an empty frame ("vqp-f"); row labels (shortened to
// 10 characters) at the left and column labels (by their ends) below, kept
// apart where cuts would make them one text and thinned to about 16 a side;
// the title above. Every row draws its own values; the
// column count is the first row's. `rows` holds at least one row.
// Never fails.
std::string heat_cells(const std::vector<std::vector<double>>& rows, const std::vector<std::string>& row_labels,
                       const std::vector<std::string>& column_labels, std::string_view title);

// The text, or ".." and its last n - 2 characters when it has more than n
// (n at least 2); never a part of a number: a number label is written with
// fewer significant digits where that fits, and a tail that would start
// inside a number starts after it. Never fails.
std::string tail_text(std::string_view text, size_t n);

// At most n values picked evenly from the list, the first and last always
// kept; the whole list when it has no more than n (n at least 2). Never fails.
std::vector<double> pick_evenly(const std::vector<double>& values, size_t n);

// One answered cell of a category map: indices into the x and y values and
// the answer's category.
struct CategoryCell {
  size_t x_index = 0;
  size_t y_index = 0;
  std::string category;
};

// The cells coloured by their category, as every figure of the answer
// colours it (category_colours, category_paint), each reaching halfway to
// its neighbours and clipped to the plot area,
// under the axes; the user's point ringed where the plot area holds it
// (category_axis_holds on both axes); a swatch legend of the categories.
// Each cell is one run at its centre, not at the user's point: where the
// user's own category `own` (as the categories name it; empty when not
// known) is not the category of the cell under the point
// (category_under), the ring is filled with its colour (own_category_disc)
// and the legend lists it. Both value lists are non-empty and increasing
// and every cell's indices lie inside them. Never fails.
std::string category_map(const std::vector<double>& xs, const std::vector<double>& ys,
                         const std::vector<CategoryCell>& cells, const std::vector<std::string>& categories,
                         double user_x, double user_y, std::string_view x_label, std::string_view y_label,
                         std::string_view title, std::string_view own = {});

// The category of the answered cell whose edges (halfway to the neighbours,
// half a step beyond the first and last values) hold the point (x, y); the
// last such cell where the edges of two meet at it. None where no answered
// cell holds it. Never fails.
std::optional<std::string> category_under(const std::vector<double>& xs, const std::vector<double>& ys,
                                          const std::vector<CategoryCell>& cells, double x, double y);

// The fill of the request's ring that shows its own category where the cell
// under it shows another: a disc of the paper, then one in the category's
// paint (`paint_attributes`, as CategoryPaint::attributes writes it), 12
// pixels round the pixel point (px, py), for the ring and its dot to be
// drawn over. Never fails.
std::string own_category_disc(double px, double py, std::string_view paint_attributes);

// What a caption says where the ring shows the request's own category
// apart from the cell under it: " The ring is filled in the colour of the
// request's own answer, OWN; the cell under it, one run at the cell's
// centre, gives UNDER." (or "...; no cell under it has an answer."); empty
// where `under` is `own`. Never fails.
std::string own_category_text(std::string_view own, const std::optional<std::string>& under);

// own_category_text for the user's point (x, y) of a category map over
// these values and cells: empty where the map does not ring the point or
// `own` is empty. Never fails.
std::string map_own_category_text(const std::vector<double>& xs, const std::vector<double>& ys,
                                  const std::vector<CategoryCell>& cells, double x, double y, std::string_view own);

// Whether a category map's axis over these values (their span with 6 %
// added at both ends) draws v inside the plot area. False for an empty list
// or a value that is not finite. Never fails.
bool category_axis_holds(const std::vector<double>& values, double v);

}  // namespace vq
