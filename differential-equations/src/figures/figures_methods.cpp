// The one-step methods step by step: each point is one run of the model
// with n = 1, 2, 3, ...; Euler's error on y' = k y, and a method beside
// Euler's method and a fine fourth-order solution.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "base/saturate.h"
#include "base/unicode.h"
#include "figures/answer.h"
#include "figures/figures.h"

namespace vq {

std::optional<FigureRecord> euler_error_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1. The request and its answer.
  const std::optional<double> k = figure_number_input(context, "k");
  const std::optional<double> y0 = figure_number_input(context, "y0");
  const std::optional<double> h = figure_number_input(context, "h");
  const std::optional<double> n = figure_number_input(context, "n");
  const std::optional<double> y_euler = answer_number(context.answer, "y_euler");
  const std::optional<double> y_exact = answer_number(context.answer, "y_exact");
  const std::optional<double> error = answer_number(context.answer, "error");
  if (!k || !y0 || !h || !n || !y_euler || !y_exact || !error) return std::nullopt;

  // 2.-4. One run per step count until a run gives nothing.
  const int64_t steps = std::clamp<int64_t>(saturating_trunc_i64(*n), 4, 30);
  std::vector<PlotPoint> euler = {{0, *y0}};
  std::vector<PlotPoint> exact = {{0, *y0}};
  for (int64_t i = 1; i <= steps; ++i) {
    const std::optional<Outcome> run = resolve_with_inputs(context, {{"n", InputValue(i)}});
    if (!run) break;
    const std::optional<double> ye = answer_number(*run, "y_euler");
    const std::optional<double> yx = answer_number(*run, "y_exact");
    if (!ye || !yx) continue;
    const double t = static_cast<double>(i) * *h;
    euler.push_back({t, *ye});
    exact.push_back({t, *yx});
  }

  // 5.-6. At least two steps, and finite ranges.
  if (euler.size() < 3) return std::nullopt;
  const std::optional<std::pair<double, double>> x_range = finite_x_range(euler);
  const std::optional<std::pair<double, double>> y_range = finite_y_range(euler, exact);
  if (!x_range || !y_range) return std::nullopt;

  // 7.-9. The plot: exact curve, Euler's points, the request's error. A
  // request of more steps than are drawn widens the plot to its time while
  // the drawn steps keep half the plot; one further out is named in the
  // caption instead.
  const double t = *n * *h;
  const std::string plot_title = fmt::format("y' = {} y, y0 = {}", sig_text(*k, 4), sig_text(*y0, 4));
  Plot plot = plot_with_ranges(x_range->first, x_range->second, y_range->first, y_range->second, "t = n h", "y",
                               plot_title);
  if (!plot_holds(plot, t, *y_euler) || !plot_holds(plot, t, *y_exact)) {
    Plot wide = plot_with_ranges(std::min(x_range->first, t), std::max(x_range->second, t),
                                 std::min({y_range->first, *y_euler, *y_exact}),
                                 std::max({y_range->second, *y_euler, *y_exact}), "t = n h", "y", plot_title);
    if (widening_keeps_half(plot, wide)) plot = std::move(wide);
  }
  // Euler's values in sight beside an exact solution that reaches far past
  // them; the exact curve's key says where it lies under Euler's line.
  std::vector<PlotPoint> own = euler;
  own.push_back({t, *y_euler});
  std::vector<bool> cut;
  if (std::optional<Plot> kept = plot_keeping_own(plot, own, {&exact}, cut)) plot = std::move(*kept);
  const bool exact_hidden = curve_hidden_under(plot, exact, {&euler});
  plot_curve(plot, exact, 3);
  plot_legend_entry(plot, exact_hidden ? "exact (hidden)" : "exact", 3);
  plot_curve(plot, euler, 0);
  for (const PlotPoint& p : euler) plot_dot(plot, p.x, p.y, 0, 3.5);
  plot_legend_entry(plot, "Euler's method", 0);
  plot_curve(plot, {{t, *y_euler}, {t, *y_exact}}, 2);
  // The label gives the answer it marks, and its error.
  plot_user_marker(plot, t, *y_euler, fmt::format("Euler {}, error {}", sig_text(*y_euler, 4), sig_text(*error, 4)));

  // 10.-11. Caption and record: Euler's value against the exact one with
  // the digits that tell them apart.
  const std::pair<std::string, std::string> values = texts_told_apart(*y_euler, *y_exact, 4);
  std::string caption = fmt::format(
      "Euler's method on y' = k y with k = {}, y0 = {}, h = {}: the model's Euler value and exact value after n = 1 "
      "... {} steps. {}",
      sig_text(*k, 4), sig_text(*y0, 4), sig_text(*h, 4), euler.size() - 1,
      mark_sentence(plot, t, *y_euler,
                    fmt::format("after {} steps Euler gives {} against {} (error {})", svg_plain(*n), values.first,
                                values.second, sig_text(*error, 4)),
                    fmt::format("n = {}, y_euler = {} against y_exact = {} (error {}) at t = {}", svg_plain(*n),
                                values.first, values.second, sig_text(*error, 4), sig_text(t, 4))));
  if (plot.y_axis.log) caption += " The y axis is logarithmic, so that Euler's values show beside the exact ones.";
  caption += cut_comparisons_text(plot, {"the exact solution"}, {&exact}, cut);
  if (exact_hidden) caption += " The exact solution agrees with Euler's within a pixel here, and lies under its line.";
  return finish_plot_figure(context, "steps", "Euler's error accumulating step by step", caption, plot);
}

std::optional<PlotPoint> one_step_run(FigureContext& context, std::string_view key, std::string_view f, double t0,
                                      double y0, double h, int64_t n) {
  const std::optional<Outcome> run =
      solve_other(context, key,
                  {{"f", InputValue(std::string(f))}, {"t0", InputValue(t0)}, {"y0", InputValue(y0)},
                   {"h", InputValue(h)}, {"n", InputValue(n)}});
  if (!run) return std::nullopt;
  const std::optional<double> tn = answer_number(*run, "t_n");
  const std::optional<double> yn = answer_number(*run, "y_n");
  if (!tn || !yn) return std::nullopt;
  return PlotPoint{*tn, *yn};
}

std::optional<std::pair<double, double>> three_list_y_range(const std::vector<PlotPoint>& first,
                                                            const std::vector<PlotPoint>& second,
                                                            const std::vector<PlotPoint>& third) {
  return finite_y_range_with({&first, &second, &third}, std::numeric_limits<double>::quiet_NaN());
}

std::optional<FigureRecord> method_steps_figure(FigureContext& context, std::string_view method) {
  // 1.-2. The request and its answer.
  const std::optional<std::string> f = context_input_text(context, "f");
  if (!f) return std::nullopt;
  const std::optional<double> t0 = figure_number_input(context, "t0");
  const std::optional<double> y0 = figure_number_input(context, "y0");
  const std::optional<double> h = figure_number_input(context, "h");
  const std::optional<double> n = figure_number_input(context, "n");
  const std::optional<double> y_n = answer_number(context.answer, "y_n");
  const std::optional<double> t_n = answer_number(context.answer, "t_n");
  if (!t0 || !y0 || !h || !n || !y_n || !t_n) return std::nullopt;
  if (*h == 0) return std::nullopt;

  // 3.-5. For each step count: the method, Euler's method beside it, and a
  // reference with ten times the steps.
  const int64_t steps = std::clamp<int64_t>(saturating_trunc_i64(*n), 8, 20);
  const bool with_euler = context.key != "euler_method";
  std::vector<PlotPoint> points = {{*t0, *y0}}, euler = {{*t0, *y0}}, reference = {{*t0, *y0}};
  for (int64_t k = 1; k <= steps; ++k) {
    const std::optional<PlotPoint> p = one_step_run(context, context.key, *f, *t0, *y0, *h, k);
    if (!p) break;
    points.push_back(*p);
    if (with_euler)
      if (const std::optional<PlotPoint> e = one_step_run(context, "euler_method", *f, *t0, *y0, *h, k))
        euler.push_back(*e);
    if (const std::optional<PlotPoint> r = one_step_run(context, "runge_kutta_4", *f, *t0, *y0, *h / 10, 10 * k))
      reference.push_back(*r);
  }

  // 6.-7. Enough points and finite ranges.
  if (points.size() < 3 || reference.size() < 3) return std::nullopt;
  const std::optional<std::pair<double, double>> y_range = three_list_y_range(points, euler, reference);
  const std::optional<std::pair<double, double>> x_range = finite_x_range(points);
  if (!y_range || !x_range) return std::nullopt;

  // 8.-10. The plot; a request of more steps than are drawn widens it to
  // the request's last step while the drawn steps keep half the plot; one
  // further out is named in the caption instead.
  // Headed with the equation, or with y' = f(t, y) where it is too long
  // for the headline: the caption writes it whole.
  const std::string headline = formula_headline(fmt::format("y' = {}", *f), "y' = f(t, y)");
  Plot plot = plot_with_ranges(x_range->first, x_range->second, y_range->first, y_range->second, "t", "y", headline);
  if (!plot_holds(plot, *t_n, *y_n)) {
    Plot wide = plot_with_ranges(std::min(x_range->first, *t_n), std::max(x_range->second, *t_n),
                                 std::min(y_range->first, *y_n), std::max(y_range->second, *y_n), "t", "y", headline);
    if (widening_keeps_half(plot, wide)) plot = std::move(wide);
  }
  // The request's steps in sight beside a comparison that reaches far past
  // them: a log axis, or their own range with the comparison cut.
  const std::vector<const std::vector<PlotPoint>*> comparisons = {&reference, &euler};
  std::vector<PlotPoint> own = points;
  own.push_back({*t_n, *y_n});
  std::vector<bool> cut;
  if (std::optional<Plot> kept = plot_keeping_own(plot, own, comparisons, cut)) plot = std::move(*kept);
  // A comparison that agrees with the method within a pixel lies under its
  // line (and its dots under the method's): its key says so. A line that
  // draws no stretch (its points within a pixel of one another, or wholly
  // off the plot) has no key.
  const bool euler_drawn = euler.size() >= 3;
  const bool reference_hidden = curve_hidden_under(plot, reference, {&points, &euler});
  const bool euler_hidden = euler_drawn && curve_hidden_under(plot, euler, {&points});
  const bool reference_keyed = curve_drawn(plot, reference), euler_keyed = euler_drawn && curve_drawn(plot, euler);
  const bool steps_keyed = curve_drawn(plot, points);
  plot_curve(plot, reference, 3);
  if (reference_keyed) plot_legend_entry(plot, reference_hidden ? "4th order, h/10 (hidden)" : "fourth order, h/10", 3);
  if (euler_drawn) {
    plot_curve(plot, euler, 2);
    for (const PlotPoint& p : euler) plot_dot(plot, p.x, p.y, 2, 3);
    if (euler_keyed) plot_legend_entry(plot, euler_hidden ? "Euler's method (hidden)" : "Euler's method", 2);
  }
  plot_curve(plot, points, 0);
  for (const PlotPoint& p : points) plot_dot(plot, p.x, p.y, 0, 3.5);
  // The legend names the method whole: a name too long for a legend label
  // goes without the word "method" ("Fourth-order Runge-Kutta").
  std::string legend_name = capitalize_first(method);
  if (utf8_count(legend_name) > kLegendLabelChars && legend_name.ends_with(" method"))
    legend_name.resize(legend_name.size() - 7);
  if (steps_keyed) plot_legend_entry(plot, legend_name, 0);
  plot_user_marker(plot, *t_n, *y_n, fmt::format("y_n = {}", sig_text(*y_n, 4)));

  // 11. The reference at the method's last time, within rounding.
  const PlotPoint last = points.back();
  std::optional<double> reference_value;
  for (const PlotPoint& r : reference) {
    if (std::fabs(r.x - last.x) < std::max(std::fabs(last.x), 1.0) * 1e-9) {
      reference_value = r.y;
      break;
    }
  }

  // 12.-13. Caption and record.
  std::string caption = fmt::format(
      "Steps of the {} for y' = {}, y({}) = {} with step h = {}: each point one run of the model with n = 1 ... {}",
      method, *f, sig_text(*t0, 4), sig_text(*y0, 4), sig_text(*h, 4), points.size() - 1);
  if (euler_drawn) caption += ", beside Euler's method with the same step";
  caption += fmt::format(", and a fourth-order solution with steps h/10 (also the model). At t = {}: {} {}",
                         sig_text(last.x, 4), method, sig_text(last.y, 4));
  if (reference_value) caption += fmt::format(", fourth order with small steps {}", sig_text(*reference_value, 4));
  const std::string request = fmt::format("n = {}, y_n = {} at t = {}", svg_plain(*n), sig_text(*y_n, 4),
                                          sig_text(*t_n, 4));
  caption += ". " + mark_sentence(plot, *t_n, *y_n, "the request, " + request, request);
  if (plot.y_axis.log) caption += " The y axis is logarithmic, so that the steps show beside the comparisons.";
  caption += cut_comparisons_text(plot, {"the fourth-order solution with steps h/10", "Euler's method"}, comparisons,
                                  cut);
  if (reference_hidden || euler_hidden)
    caption += fmt::format(" {} within a pixel here, and {} under its line.",
                           reference_hidden && euler_hidden ? "The fourth-order solution with steps h/10 and Euler's "
                                                              "method agree with the method"
                           : reference_hidden ? "The fourth-order solution with steps h/10 agrees with the method"
                                              : "Euler's method agrees with the method",
                           reference_hidden && euler_hidden ? "lie" : "lies");
  std::vector<std::string> unkeyed;
  if (!steps_keyed) unkeyed.push_back("the " + std::string(method));
  if (!reference_keyed && !cut[0]) unkeyed.push_back("the fourth-order solution with steps h/10");
  if (euler_drawn && !euler_keyed && !cut[1]) unkeyed.push_back("Euler's method");
  for (const std::string& name : unkeyed)
    caption += fmt::format(" The points of {} lie within a pixel of one another at this scale and draw no line: it "
                           "has no key.",
                           name);
  return finish_plot_figure(context, "steps", fmt::format("Steps of the {} against a fine solution", method), caption,
                              plot);
}

}  // namespace vq
