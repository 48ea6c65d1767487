// Heat cells and category maps.
#include "figures/cells.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "base/unicode.h"
#include "figures/categories.h"
#include "figures/figkit.h"
#include "figures/records.h"
#include "figures/series.h"
#include "figures/shorten.h"
#include "figures/text_extent.h"
#include "figures/theme.h"

namespace vq {

namespace {

// Value texts only fit while cells stay large enough to hold them.
constexpr size_t kMostCellsWithValues = 144;
constexpr size_t kRowLabelChars = 10;

std::string f1(double x) { return svg_fixed1(x); }

// A cell's value as it fits the cell: 3 significant digits, or fewer where
// those would come within 1.5 pixels of the cell's sides (so neighbours'
// values never meet); empty where not even one digit fits.
std::string cell_value_text(double v, double font, double cell) {
  for (int digits = 3; digits >= 1; --digits) {
    std::string text = sig_text(v, digits);
    if (figure_text_width(text, class_font("vqp-ht", font)) <= cell - 3) return text;
  }
  return {};
}

// Where a category map's axis runs: its values widened when degenerate, then
// 6 % added at both ends.
void padded_range(double& lo, double& hi) {
  if (lo >= hi || !std::isfinite(hi - lo)) {
    const double w = lo == 0 ? 1.0 : 0.1 * std::fabs(lo);
    lo -= w;
    hi += w;
  }
  const double margin = 0.06 * (hi - lo);
  lo -= margin;
  hi += margin;
}

// The lower and upper edge of the cell around value i: halfway to each
// neighbour, half a step beyond the first and last values, the value itself
// when it is alone.
std::pair<double, double> cell_edges(const std::vector<double>& v, size_t i) {
  const size_t n = v.size();
  double lower, upper;
  if (i > 0) {
    lower = (v[i - 1] + v[i]) / 2;
  } else {
    lower = n > 1 ? v[0] - 0.5 * (v[1] - v[0]) : v[0];
  }
  if (i + 1 < n) {
    upper = (v[i] + v[i + 1]) / 2;
  } else {
    upper = n > 1 ? v[i] + 0.5 * (v[i] - v[i - 1]) : v[i];
  }
  return {lower, upper};
}

// The answered cell category_under finds; null where none holds the point.
const CategoryCell* cell_under(const std::vector<double>& xs, const std::vector<double>& ys,
                               const std::vector<CategoryCell>& cells, double x, double y) {
  const CategoryCell* under = nullptr;
  for (const CategoryCell& cell : cells) {
    if (cell.x_index >= xs.size() || cell.y_index >= ys.size()) continue;
    const auto [x_lower, x_upper] = cell_edges(xs, cell.x_index);
    const auto [y_lower, y_upper] = cell_edges(ys, cell.y_index);
    // A cell without width or height is not drawn.
    if (!(x_upper > x_lower && y_upper > y_lower)) continue;
    if (x >= x_lower && x <= x_upper && y >= y_lower && y <= y_upper) under = &cell;
  }
  return under;
}

}  // namespace

std::string tail_text(std::string_view text, size_t n) {
  const size_t count = utf8_count(text);
  if (count <= n) return std::string(text);
  // A number label keeps its number whole with fewer digits where they fit.
  for (int digits = number_label_digits(text) - 1; digits >= 1; --digits) {
    std::optional<std::string> fewer = number_label_with_digits(text, digits);
    if (fewer && utf8_count(*fewer) <= n) return *fewer;
  }
  // The tail starts after any number the cut would fall in.
  const std::vector<TextNumber> numbers = text_numbers(text);
  const size_t keep = n >= 2 ? n - 2 : 0;
  for (size_t first = count - keep; first < count; ++first) {
    const size_t at = utf8_byte_offset(text, first);
    if (!cuts_a_number(numbers, at)) return ".." + std::string(text.substr(at));
  }
  return "..";
}

std::string heat_cells(const std::vector<std::vector<double>>& rows, const std::vector<std::string>& row_labels,
                       const std::vector<std::string>& column_labels, std::string_view title) {
  std::string out;
  // 1. The title.
  plot_title(out, title);

  // 2. Sizes.
  const size_t r = rows.size();
  const size_t c = rows.empty() ? 0 : rows.front().size();
  const double columns_term =
      c == 0 ? std::numeric_limits<double>::infinity() : 394.0 / static_cast<double>(c);
  const double rows_term = r == 0 ? std::numeric_limits<double>::infinity() : 254.0 / static_cast<double>(r);
  const double cell = std::min({columns_term, rows_term, 70.0});
  double gmax = 0;
  for (const std::vector<double>& row : rows)
    for (double v : row)
      if (std::isfinite(v)) gmax = std::max(gmax, std::fabs(v));
  const double font = std::clamp(cell * 0.32, 8.0, 14.0);
  const double x0 = (394 - cell * static_cast<double>(c)) * 0.5 + 110;
  const bool with_values = r * c <= kMostCellsWithValues;

  // 3. The cells, each row over its own values.
  for (size_t i = 0; i < r; ++i) {
    const double top = 52 + static_cast<double>(i) * cell;
    for (size_t j = 0; j < rows[i].size(); ++j) {
      const double v = rows[i][j];
      const double left = x0 + static_cast<double>(j) * cell;
      if (!std::isfinite(v)) {
        out += fmt::format("<rect class=\"vqp-f\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"/>", f1(left), f1(top),
                           f1(cell), f1(cell));
        continue;
      }
      const double opacity = gmax > 0 ? 0.12 + 0.78 * std::fabs(v) / gmax : 0.12;
      const std::string_view cls = v < 0 ? "vqp-hn" : "vqp-hp";
      out += fmt::format("<rect class=\"{}\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill-opacity=\"{}\"/>", cls,
                         f1(left), f1(top), f1(cell - 1), f1(cell - 1), svg_fixed2(opacity));
      const std::string value = with_values ? cell_value_text(v, font, cell) : std::string();
      if (!value.empty()) {
        // The kit's grey stands out only from the faintest cells in both
        // themes; on the others the value takes the ink, which each theme
        // draws in its own text colour.
        const std::optional<std::string_view> fill = contrasting_text_fill("vqp-ht", cls, opacity);
        out += fmt::format(
            "<text class=\"vqp-ht\"{} x=\"{}\" y=\"{}\" text-anchor=\"middle\" font-size=\"{}\">{}</text>",
            fill ? fmt::format(" style=\"fill:{}\"", *fill) : std::string(), f1(left + cell / 2),
            f1(top + cell / 2 + 0.35 * font), svg_plain(font), escape_svg_text(value));
      }
    }
  }

  // 4. Label sizes and steps, about 16 labels a side at most.
  const double lf = std::clamp(0.6 * cell, 8.0, 12.0);
  const size_t rs = std::max<size_t>((r + 15) / 16, 1);
  const size_t cs = std::max<size_t>((c + 15) / 16, 1);

  // 5. Row labels.
  const std::vector<std::string> row_texts = shorten_labels_apart(row_labels, kRowLabelChars);
  for (size_t i = 0; i < row_labels.size(); i += rs)
    out += fmt::format("<text class=\"vqp-lt\" x=\"{}\" y=\"{}\" text-anchor=\"end\" font-size=\"{}\">{}</text>",
                       f1(x0 - 5), f1(52 + (static_cast<double>(i) + 0.5) * cell + 4), svg_plain(lf),
                       escape_svg_text(row_texts[i]));

  // 6. Column labels, by their ends, as many characters as the cells allow;
  // labels whose ends are alike are cut in the middle instead.
  double m = std::floor(cell * static_cast<double>(cs) / 7.5);
  if (m < 3) m = 2;
  m = std::min(m, 8.0);
  std::vector<std::string> column_texts;
  for (const std::string& label : column_labels) column_texts.push_back(tail_text(label, static_cast<size_t>(m)));
  column_texts = keep_labels_apart(column_labels, std::move(column_texts), FigureFont{FigureFace::Mono, 1});
  for (size_t j = 0; j < column_labels.size(); j += cs)
    out += fmt::format("<text class=\"vqp-lt\" x=\"{}\" y=\"{}\" text-anchor=\"middle\" font-size=\"{}\">{}</text>",
                       f1(x0 + (static_cast<double>(j) + 0.5) * cell), f1(52 + static_cast<double>(r) * cell + 15),
                       svg_plain(lf), escape_svg_text(column_texts[j]));
  return out;
}

std::vector<double> pick_evenly(const std::vector<double>& values, size_t n) {
  const size_t count = values.size();
  if (n >= count || n < 2) return values;
  std::vector<double> out;
  out.reserve(n);
  for (size_t k = 0; k < n; ++k) out.push_back(values[k * (count - 1) / (n - 1)]);
  return out;
}

bool category_axis_holds(const std::vector<double>& values, double v) {
  if (values.empty() || !std::isfinite(v)) return false;
  double lo = values.front(), hi = values.back();
  padded_range(lo, hi);
  return v >= lo && v <= hi;
}

std::optional<std::string> category_under(const std::vector<double>& xs, const std::vector<double>& ys,
                                          const std::vector<CategoryCell>& cells, double x, double y) {
  const CategoryCell* under = cell_under(xs, ys, cells, x, y);
  if (under == nullptr) return std::nullopt;
  return under->category;
}

std::string own_category_disc(double px, double py, std::string_view paint_attributes) {
  // The paper first, so that the category's paint shows as its key does
  // and not mixed with the cell beneath.
  return fmt::format("<circle fill=\"{2}\" cx=\"{0}\" cy=\"{1}\" r=\"12\"/><circle{3} cx=\"{0}\" cy=\"{1}\" r=\"12\"/>",
                     f1(px), f1(py), kFigurePaper, paint_attributes);
}

std::string own_category_text(std::string_view own, const std::optional<std::string>& under) {
  if (under && *under == own) return {};
  if (!under)
    return fmt::format(" The ring is filled in the colour of the request's own answer, {}; no cell under it has an "
                       "answer.",
                       own);
  return fmt::format(" The ring is filled in the colour of the request's own answer, {}; the cell under it, one run "
                     "at the cell's centre, gives {}.",
                     own, *under);
}

std::string map_own_category_text(const std::vector<double>& xs, const std::vector<double>& ys,
                                  const std::vector<CategoryCell>& cells, double x, double y, std::string_view own) {
  if (own.empty() || !category_axis_holds(xs, x) || !category_axis_holds(ys, y)) return {};
  return own_category_text(own, category_under(xs, ys, cells, x, y));
}

std::string category_map(const std::vector<double>& xs, const std::vector<double>& ys,
                         const std::vector<CategoryCell>& cells, const std::vector<std::string>& categories,
                         double user_x, double user_y, std::string_view x_label, std::string_view y_label,
                         std::string_view title, std::string_view own) {
  std::string out;
  if (xs.empty() || ys.empty()) return out;
  // The user's point is ringed only inside the plot area: a ring off the
  // map would mark nothing the reader can see. The ring shows the user's
  // own category where the cell under it, a run elsewhere, shows another;
  // the legend then lists it too.
  const bool ringed = category_axis_holds(xs, user_x) && category_axis_holds(ys, user_y);
  const CategoryCell* under = ringed ? cell_under(xs, ys, cells, user_x, user_y) : nullptr;
  const bool own_fill = ringed && !own.empty() && (under == nullptr || under->category != own);
  std::vector<std::string> shown = categories;
  if (own_fill && std::find(shown.begin(), shown.end(), own) == shown.end()) shown.emplace_back(own);

  // 1.-2. The scales.
  double x_lo = xs.front(), x_hi = xs.back();
  double y_lo = ys.front(), y_hi = ys.back();
  padded_range(x_lo, x_hi);
  padded_range(y_lo, y_hi);
  const AxisScale y_axis = y_axis_scale(y_lo, y_hi);
  const double plot_left = plot_left_edge(y_axis, y_label);
  const AxisScale x_axis = x_axis_scale(x_lo, x_hi, false, plot_left);
  auto px = [&](double v) { return plot_left + (kPlotRight - plot_left) * (v - x_lo) / (x_hi - x_lo); };
  auto py = [&](double v) { return 278 - 234 * (v - y_lo) / (y_hi - y_lo); };

  // 3. The cells, clipped to the plot area, each in its category's colour
  // of the answer.
  const std::vector<size_t> colours = category_colours(shown);
  auto paint = [&](size_t k) { return category_paint(k < colours.size() ? colours[k] : 0); };
  // The cell under the request's point is drawn last: on the edge of two
  // cells (a ratio a hair under a limit that is an edge) the ring then
  // stands on the colour of the cell its point lies in.
  std::vector<const CategoryCell*> order;
  for (const CategoryCell& cell : cells)
    if (cell.x_index < xs.size() && cell.y_index < ys.size()) order.push_back(&cell);
  // Off the cell's edges by a pixel the order shows nothing.
  const CategoryCell* last = under;
  if (last != nullptr) {
    const auto [x_lower, x_upper] = cell_edges(xs, last->x_index);
    const auto [y_lower, y_upper] = cell_edges(ys, last->y_index);
    const double ux = px(user_x), uy = py(user_y);
    if (std::min({std::fabs(ux - px(x_lower)), std::fabs(ux - px(x_upper)), std::fabs(uy - py(y_lower)),
                  std::fabs(uy - py(y_upper))}) > 1)
      last = nullptr;
  }
  if (last != nullptr) {
    order.erase(std::find(order.begin(), order.end(), last));
    order.push_back(last);
  }
  for (const CategoryCell* drawn : order) {
    const CategoryCell& cell = *drawn;
    const auto found = std::find(categories.begin(), categories.end(), cell.category);
    const CategoryPaint cell_paint = found == categories.end()
                                         ? category_paint(0)
                                         : paint(static_cast<size_t>(found - categories.begin()));
    const auto [x_lower, x_upper] = cell_edges(xs, cell.x_index);
    const auto [y_lower, y_upper] = cell_edges(ys, cell.y_index);
    const double left = std::max(px(x_lower), plot_left);
    const double right = std::min(px(x_upper), 504.0);
    const double top = std::max(py(y_upper), 44.0);
    const double bottom = std::min(py(y_lower), 278.0);
    if (!(right > left && bottom > top)) continue;
    out += fmt::format("<rect{} x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"/>", cell_paint.attributes(), f1(left),
                       f1(top), f1(right - left), f1(bottom - top));
  }

  // 4. Axes over the cells.
  draw_axes(out, x_axis, y_axis, x_label, y_label, title, plot_left);

  // 5. The user's point, its ring filled with its own category's colour
  // where the cell under it shows another.
  std::vector<MarkDisc> marks;
  if (ringed) {
    // The ring, with its stroke (or its fill), which the legend's row keeps
    // off.
    marks.push_back({px(user_x), py(user_y), own_fill ? 12.0 : 9.0});
    if (own_fill) {
      const auto found = std::find(shown.begin(), shown.end(), own);
      out += own_category_disc(px(user_x), py(user_y),
                               paint(static_cast<size_t>(found - shown.begin())).attributes());
    }
    out += map_request_mark(px(user_x), py(user_y));
  }

  // 6. The legend of the categories.
  std::vector<SwatchItem> items;
  for (size_t k = 0; k < shown.size(); ++k) {
    const CategoryPaint p = paint(k);
    items.push_back(SwatchItem{shown[k], p.cls, SwatchShape::Square, p.fill});
  }
  legend_swatch(out, items, title, plot_left, marks);
  return out;
}

}  // namespace vq
