// Decision maps: a grid over two inputs in which every cell is one run of the
// model, coloured by the verdict that run returned.
#include <cmath>
#include <cstdint>
#include <fmt/format.h>

#include "base/saturate.h"
#include "figures/cells.h"
#include "figures/figures.h"
#include "figures/panels.h"

namespace vq {

namespace {

// Fewer answered cells than this make no map.
constexpr size_t kMinDecisionCells = 4;

void add_category(std::vector<std::string>& categories, const std::string& text) {
  for (const std::string& c : categories)
    if (c == text) return;
  categories.push_back(text);
}

}  // namespace

std::optional<std::string> output_verdict_text(const std::vector<AnswerValue>& values, std::string_view name) {
  const JsonValue* item = find_answer_item(values, name);
  if (item == nullptr) return std::nullopt;
  if (item->is_bool()) return std::string(item->as_bool() ? "yes" : "no");
  if (item->is_string()) return item->as_string();
  return std::nullopt;
}

std::string verdict_counts_text(const std::vector<CategoryCell>& cells, const std::vector<std::string>& categories) {
  std::vector<std::string> parts;
  for (const std::string& category : categories) {
    size_t n = 0;
    for (const CategoryCell& cell : cells)
      if (cell.category == category) ++n;
    parts.push_back(fmt::format("{}: {} cells", category, n));
  }
  return join_texts(parts, ", ");
}

std::optional<VerdictGrid> damping_case_grid(FigureContext& context, const std::vector<double>& cs,
                                             const std::vector<double>& ms) {
  if (cs.empty() || ms.empty()) return std::nullopt;
  VerdictGrid grid;
  for (size_t i = 0; i < cs.size(); ++i) {
    for (size_t j = 0; j < ms.size(); ++j) {
      std::optional<Outcome> run = resolve_with_inputs(context, {{"c", InputValue(cs[i])}, {"m", InputValue(ms[j])}});
      if (!run) continue;
      std::optional<std::string> verdict = output_verdict_text(run->values, "damping");
      if (!verdict) continue;
      add_category(grid.categories, *verdict);
      grid.cells.push_back(CategoryCell{i, j, std::move(*verdict)});
    }
  }
  if (grid.cells.size() < kMinDecisionCells) return std::nullopt;
  return grid;
}

std::string blank_cells_text(size_t blank) {
  if (blank == 0) return {};
  if (blank == 1) return " The blank cell is a run the model did not answer.";
  return fmt::format(" The {} blank cells are runs the model did not answer.", blank);
}

std::optional<FigureRecord> damping_case_map_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1.-2. The request.
  const std::optional<double> m = figure_number_input(context, "m");
  const std::optional<double> c = figure_number_input(context, "c");
  const std::optional<double> k = figure_number_input(context, "k");
  const std::optional<double> zeta = answer_number(context.answer, "zeta");
  const std::optional<std::string> damping = answer_output_text(context.answer.values, "damping");
  if (!m || !c || !k || !zeta || !damping) return std::nullopt;
  if (!(*m > 0)) return std::nullopt;

  // 3.-4. c reaches past critical damping (zeta = 1 at c / zeta), m from a
  // quarter to three times the request's. A request damped far past critical
  // would lie off that map: the map then reaches to its c.
  double c_max = *zeta > 0 ? 2.2 * *c / *zeta : 2 * std::max(*c, 1.0);
  std::vector<double> cs = sample_grid(0, c_max, 15, false);
  if (!category_axis_holds(cs, *c)) {
    c_max = *c;
    cs = sample_grid(0, c_max, 15, false);
  }
  const std::vector<double> ms = sample_grid(0.25 * *m, 3 * *m, 11, false);

  // 5. One run per cell.
  std::optional<VerdictGrid> grid = damping_case_grid(context, cs, ms);
  if (!grid) return std::nullopt;

  // 6.-7. The map.
  const std::string title = fmt::format("k = {}: {}", sig_text(*k, 4), *damping);
  const std::string body = category_map(cs, ms, grid->cells, grid->categories, *c, *m, "Damping coefficient c",
                                        "Mass m", title, *damping);

  // 8.-9. Caption and record: c and the damping ratio with the digits that
  // tell them from critical damping, c = 2 sqrt(mk) and a ratio of 1.
  const std::string caption = fmt::format(
      "The damping case over c from 0 to {} and m from {}: each of the {} x {} cells is one run of the model, "
      "coloured by the verdict it returned ({}). Other input: k = {}. Marked: the request, c = {}, m = {}: {} "
      "(damping ratio {}).{}{}",
      sig_text(c_max, 4), range_text(0.25 * *m, 3 * *m), cs.size(), ms.size(),
      verdict_counts_text(grid->cells, grid->categories), sig_text(*k, 4),
      text_told_apart(*c, {2 * std::sqrt(*m * *k)}, 4), sig_text(*m, 4), *damping,
      text_told_apart(*zeta, {1.0}, 4), map_own_category_text(cs, ms, grid->cells, *c, *m, *damping),
      blank_cells_text(cs.size() * ms.size() - grid->cells.size()));
  return finish_native_figure(context, "decision", "Where the damping case changes", caption, body, 340);
}

std::optional<FigureRecord> attractor_map_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1. The request and its answer.
  const std::optional<double> r = figure_number_input(context, "r");
  const std::optional<double> x0 = figure_number_input(context, "x0");
  const std::optional<std::string> attractor = answer_output_text(context.answer.values, "attractor");
  const std::optional<double> lyapunov = answer_number(context.answer, "lyapunov");
  const std::optional<double> n = figure_number_input(context, "n");
  if (!r || !x0 || !attractor || !lyapunov || !n) return std::nullopt;

  // 2. At most 150 iterations a run, so the 45 runs stay cheap.
  const double iterations = std::min(*n, 150.0);
  const int64_t run_iterations = saturating_trunc_i64(iterations);

  // 3. r clear of 1 and 3, where orbits settle slowly; a request off that
  // map adds its own r or x0 at the near end, so that the map holds it.
  std::vector<double> rs = {0.4, 0.75, 1.3, 1.7, 2.1, 2.5, 2.8, 3.2, 3.4};
  std::vector<double> starts = sample_grid(0.05, 0.95, 5, false);
  if (!category_axis_holds(rs, *r)) rs = extended_to(rs, *r);
  if (!category_axis_holds(starts, *x0)) starts = extended_to(starts, *x0);

  // 4. One run per cell.
  VerdictGrid grid;
  for (size_t i = 0; i < rs.size(); ++i) {
    for (size_t j = 0; j < starts.size(); ++j) {
      std::optional<Outcome> run = resolve_with_inputs(
          context, {{"r", InputValue(rs[i])}, {"x0", InputValue(starts[j])}, {"n", InputValue(run_iterations)}});
      if (!run) continue;
      std::optional<std::string> verdict = output_verdict_text(run->values, "attractor");
      if (!verdict) continue;
      add_category(grid.categories, *verdict);
      grid.cells.push_back(CategoryCell{i, j, std::move(*verdict)});
    }
  }
  if (grid.cells.size() < kMinDecisionCells) return std::nullopt;

  // 5.-6. The map.
  const std::string title = fmt::format("{} (Lyapunov exponent {})", *attractor, sig_text(*lyapunov, 4));
  const std::string body = category_map(rs, starts, grid.cells, grid.categories, *r, *x0, "Parameter r",
                                        "Initial value x0", title, *attractor);

  // 7.-8. Caption and record: the request's r with the digits that tell it
  // from 1 and 3, where the attractor changes.
  const std::string caption = fmt::format(
      "The attractor of the logistic map for r from {} (clear of r = 1 and r = 3, where the orbit settles "
      "slowly) and x0 from {}: each of the {} x {} cells is one run of the model with n = {} iterations, "
      "coloured by the verdict it returned ({}); a blank cell is one the model refuses (no settled orbit). Marked: "
      "the request, r = {}, x0 = {}: {}, Lyapunov exponent {}.{}",
      range_text(rs.front(), rs.back()), range_text(starts.front(), starts.back()),
      rs.size(), starts.size(), svg_plain(iterations), verdict_counts_text(grid.cells, grid.categories),
      text_told_apart(*r, {1.0, 3.0}, 4), sig_text(*x0, 4), *attractor, sig_text(*lyapunov, 4),
      map_own_category_text(rs, starts, grid.cells, *r, *x0, *attractor));
  return finish_native_figure(context, "decision", "Where the logistic map's attractor changes", caption, body, 340);
}

}  // namespace vq
