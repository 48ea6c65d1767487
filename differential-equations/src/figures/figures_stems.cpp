// Values indexed by n drawn as stems: Robin eigenvalues for three end
// coefficients, eigenvalue ladders for four pairs of end conditions, and
// Fourier sine coefficients; each value one run of the model with n replaced.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "base/saturate.h"
#include "figures/figures.h"

namespace vq {

namespace {

// One series of stems: its label value, its points (k, value), and whether
// it is the request's own (its coefficient, its end conditions).
struct StemSeries {
  std::string label;
  std::vector<PlotPoint> points;
  bool request = false;
};

// Where the request's own stem stands across: n moved by the offset of the
// first series among those kept that is the request's, so that the ring
// sits on that stem's mark; n itself when none is.
double request_stem_x(const std::vector<StemSeries>& kept, double n, double middle, double step) {
  for (size_t i = 0; i < kept.size(); ++i)
    if (kept[i].request) return n + (static_cast<double>(i) - middle) * step;
  return n;
}

// The largest finite y over the series' points; none without one.
std::optional<double> largest_value(const std::vector<StemSeries>& series) {
  std::optional<double> top;
  for (const StemSeries& s : series)
    for (const PlotPoint& p : s.points)
      if (std::isfinite(p.y)) top = top ? std::max(*top, p.y) : p.y;
  return top;
}

// Stems of one series at x = k + offset, in one class.
void draw_offset_stems(Plot& plot, const std::vector<PlotPoint>& points, double offset, uint64_t series) {
  for (const PlotPoint& p : points) {
    const double x = p.x + offset;
    plot_curve(plot, {{x, 0}, {x, p.y}}, series);
    plot_dot(plot, x, p.y, series, 4);
  }
}

// The stems' plot over n = 1 ... count and the values from lo to hi; a
// request beyond the stems, or beyond their values, widens it to hold the
// request's (n, value) while the stems keep half the plot. One further out
// leaves the plot as the stems need it: a thousand stems' room for a dozen
// would squeeze them into a sliver.
Plot stems_plot(int64_t count, double lo, double hi, double n, double value, std::string_view y_label,
                std::string_view title) {
  Plot plot = plot_with_ranges(0.5, static_cast<double>(count) + 0.5, lo, hi, "n", y_label, title);
  if (plot_holds(plot, n, value)) return plot;
  Plot wide = plot_with_ranges(0.5, std::max(static_cast<double>(count), n) + 0.5, std::min(lo, value),
                               std::max(hi, value), "n", y_label, title);
  return widening_keeps_half(plot, wide) ? wide : plot;
}

}  // namespace

std::vector<std::string> dash_initials(std::string_view name) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t end = name.find('-', start);
    const std::string_view part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty()) {
      out.push_back("?");
    } else {
      char c = part.front();
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      // A first byte of a longer UTF-8 character is kept with its
      // continuation bytes, so the initial stays one character.
      size_t len = 1;
      const unsigned char lead = static_cast<unsigned char>(part.front());
      if (lead >= 0xC0) len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      out.push_back(std::string(1, c) + std::string(part.substr(1, std::min(len, part.size()) - 1)));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

std::optional<FigureRecord> robin_eigenvalues_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1.-2. The request and its answer.
  const std::optional<double> length = figure_number_input(context, "L");
  const std::optional<double> h = figure_number_input(context, "h");
  const std::optional<double> n = figure_number_input(context, "n");
  const std::optional<double> lambda = answer_number(context.answer, "lambda_n");
  if (!length || !h || !n || !lambda) return std::nullopt;
  const int64_t count = std::clamp<int64_t>(saturating_trunc_i64(*n), 6, 12);

  // 3.-4. A tenth of the end coefficient, the request's, and ten times it.
  std::vector<StemSeries> kept;
  for (double coefficient : {*h / 10, *h, 10 * *h}) {
    StemSeries s{sig_text(coefficient, 4), {}, coefficient == *h};
    for (int64_t k = 1; k <= count; ++k) {
      const std::optional<Outcome> run =
          resolve_with_inputs(context, {{"h", InputValue(coefficient)}, {"n", InputValue(k)}});
      if (!run) continue;
      if (const std::optional<double> v = answer_number(*run, "lambda_n"))
        s.points.push_back({static_cast<double>(k), *v});
    }
    if (s.points.size() >= 2) kept.push_back(std::move(s));
  }
  if (kept.empty()) return std::nullopt;

  // 5.-7. The stems, side by side per coefficient.
  const std::optional<double> top = largest_value(kept);
  if (!top) return std::nullopt;
  // The headline keeps the answer whole: without the length where the line
  // has no room for it (the caption gives it).
  const std::string answer = fmt::format("lambda{} = {}", svg_plain(*n), sig_text(*lambda, 4));
  std::string headline = fmt::format("L = {}, h = {}: {}", sig_text(*length, 4), sig_text(*h, 4), answer);
  if (!title_fits(headline)) headline = fmt::format("h = {}: {}", sig_text(*h, 4), answer);
  Plot plot = stems_plot(count, 0, *top, *n, *lambda, "lambda_n", headline);
  static constexpr uint64_t kClasses[] = {2, 0, 1};
  std::vector<std::string> labels;
  for (size_t i = 0; i < kept.size(); ++i) {
    const uint64_t series = kClasses[i % 3];
    draw_offset_stems(plot, kept[i].points, (static_cast<double>(i) - 1) * 0.22, series);
    plot_legend_entry(plot, fmt::format("h = {}", kept[i].label), series);
    labels.push_back(fmt::format("h = {}: lambda_1 = {}", kept[i].label, sig_text(kept[i].points.front().y, 4)));
  }
  // The ring on the request's own stem (at h = 0 all three coefficients
  // are the request's, and the first is taken).
  const double ring_x = request_stem_x(kept, *n, 1, 0.22);
  plot_user_marker(plot, ring_x, *lambda, "");

  // 8.-9. Caption and record.
  const std::string request = fmt::format("lambda{} = {}", svg_plain(*n), sig_text(*lambda, 4));
  const std::string caption = fmt::format(
      "Eigenvalues lambda_n of y'' + lambda y = 0 on 0 <= x <= {} with a fixed end and a Robin end, n = 1 ... {}, "
      "from the model for three end coefficients ({}); a larger h moves them up. {}",
      sig_text(*length, 4), count, join_texts(labels, "; "),
      mark_sentence(plot, ring_x, *lambda, "the request, " + request, request));
  return finish_plot_figure(context, "stems", "Robin eigenvalues for three end coefficients", caption,
                              plot);
}

std::optional<FigureRecord> eigenvalue_ladders_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1.-2. The request and its answer.
  const std::optional<std::string> bc = context_input_text(context, "bc");
  const std::optional<double> length = figure_number_input(context, "L");
  const std::optional<double> n = figure_number_input(context, "n");
  const std::optional<double> lambda = answer_number(context.answer, "lambda_n");
  if (!bc || !length || !n || !lambda) return std::nullopt;
  const int64_t count = std::clamp<int64_t>(saturating_trunc_i64(*n), 6, 12);

  // 3.-4. The four pairs of end conditions.
  std::vector<StemSeries> kept;
  for (std::string_view pair : {"dirichlet-dirichlet", "dirichlet-neumann", "neumann-dirichlet", "neumann-neumann"}) {
    StemSeries s{std::string(pair), {}, pair == *bc};
    for (int64_t k = 1; k <= count; ++k) {
      const std::optional<Outcome> run =
          resolve_with_inputs(context, {{"bc", InputValue(std::string(pair))}, {"n", InputValue(k)}});
      if (!run) continue;
      if (const std::optional<double> v = answer_number(*run, "lambda_n"))
        s.points.push_back({static_cast<double>(k), *v});
    }
    if (s.points.size() >= 2) kept.push_back(std::move(s));
  }
  if (kept.size() < 2) return std::nullopt;

  // 5.-7. The ladders side by side.
  const std::optional<double> top = largest_value(kept);
  if (!top) return std::nullopt;
  // The headline names the request's end conditions as its key does ("D-D"):
  // the ring it stands for is green, and so is another pair's key. It keeps
  // the answer whole, without the length where the line leaves no room for
  // both (the caption gives it).
  const std::string answer = fmt::format("lambda{} = {}", svg_plain(*n), sig_text(*lambda, 4));
  const std::string initials = join_texts(dash_initials(*bc), "-");
  std::string headline = fmt::format("L = {}, {}: {}", sig_text(*length, 4), initials, answer);
  if (!title_fits(headline)) headline = fmt::format("{}: {}", initials, answer);
  Plot plot = stems_plot(count, 0, *top, *n, *lambda, "lambda_n", headline);
  std::vector<std::string> labels;
  for (size_t i = 0; i < kept.size(); ++i) {
    draw_offset_stems(plot, kept[i].points, (static_cast<double>(i) - 1.5) * 0.17, i);
    plot_legend_entry(plot, join_texts(dash_initials(kept[i].label), "-"), i);
    labels.push_back(fmt::format("{}: lambda_1 = {}", kept[i].label, sig_text(kept[i].points.front().y, 4)));
  }
  // The ring on the stem of the request's end conditions.
  const double ring_x = request_stem_x(kept, *n, 1.5, 0.17);
  plot_user_marker(plot, ring_x, *lambda, "");

  // 8.-9. Caption and record.
  const std::string request =
      fmt::format("bc = {}, n = {}, lambda = {}", *bc, svg_plain(*n), sig_text(*lambda, 4));
  const std::string caption = fmt::format(
      "Eigenvalues lambda_n of y'' + lambda y = 0 on 0 <= x <= {} for n = 1 ... {} under four pairs of end conditions "
      "(D Dirichlet, N Neumann), each from the model ({}). {}",
      sig_text(*length, 4), count, join_texts(labels, "; "),
      mark_sentence(plot, ring_x, *lambda, "the request, " + request, request));
  return finish_plot_figure(context, "stems", "Eigenvalue ladders for four end conditions", caption,
                              plot);
}

std::optional<FigureRecord> fourier_coefficients_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1.-3. The request and its answer.
  const std::optional<std::string> f = context_input_text(context, "f");
  const std::optional<double> length = figure_number_input(context, "L");
  const std::optional<double> n = figure_number_input(context, "n");
  const std::optional<double> b_n = answer_number(context.answer, "b_n");
  if (!f || !length || !n || !b_n) return std::nullopt;
  const int64_t count = std::clamp<int64_t>(saturating_trunc_i64(*n), 12, 30);
  // Coefficients this far below the request's are rounding noise of zero.
  const double threshold = std::max(std::fabs(*b_n), 1e-300) * 1e-12;

  // 4.-5. One run per index.
  std::vector<PlotPoint> points;
  for (int64_t k = 1; k <= count; ++k) {
    const std::optional<Outcome> run = resolve_with_inputs(context, {{"n", InputValue(k)}});
    if (!run) continue;
    if (const std::optional<double> v = answer_number(*run, "b_n"))
      points.push_back({static_cast<double>(k), std::fabs(*v) < threshold ? 0.0 : *v});
  }
  if (points.size() < 3) return std::nullopt;

  // 6.-8. The stems.
  const std::optional<std::pair<double, double>> range = finite_y_range(points, {});
  if (!range) return std::nullopt;
  Plot plot = stems_plot(count, range->first, range->second, *n, *b_n, "b_n",
                         formula_headline(fmt::format("f(x) = {} on 0 <= x <= {}", *f, sig_text(*length, 4)),
                                          fmt::format("f(x) on 0 <= x <= {}", sig_text(*length, 4))));
  plot_zero_line(plot);
  draw_stems(plot, points);
  plot_user_marker(plot, *n, *b_n, fmt::format("b{} = {}", svg_plain(*n), sig_text(*b_n, 4)));

  // 9.-10. Caption and record.
  const std::string request = fmt::format("b{} = {}", svg_plain(*n), sig_text(*b_n, 4));
  const std::string caption = fmt::format(
      "Fourier sine coefficients b_n of f(x) = {} on 0 <= x <= {}, n = 1 ... {}, each computed by the model: {}. {}",
      *f, sig_text(*length, 4), count, append_ellipsis(join_texts(leading_value_texts(points, 6), ", ")),
      mark_sentence(plot, *n, *b_n, request, request));
  return finish_plot_figure(context, "stems", "Fourier sine coefficients of the function", caption,
                              plot);
}

}  // namespace vq
