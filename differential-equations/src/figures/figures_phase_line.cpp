// Phase lines: the graph of f(y) evaluated point by point by the model's
// slope evaluator, the equilibria marked by their stability, and arrows on the
// axis where y moves; the logistic population under harvesting.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "figures/figures.h"
#include "figures/ink.h"
#include "figures/panels.h"

namespace vq {

namespace {

constexpr size_t kPhaseLineSamples = 41;
constexpr size_t kMostEquilibria = 8;
constexpr size_t kHarvestPopulations = 33;

// An arrow on the axis centred on m, pointing the way y moves.
void flow_arrow(Plot& plot, double m, double slope, double half_length) {
  if (slope == 0) return;
  const double d = (slope > 0 ? 1.0 : -1.0) * half_length;
  plot_arrow(plot, m - d, 0, m + d, 0, 0);
}

}  // namespace

std::optional<double> model_slope(FigureContext& context, std::string_view f, double t, double y) {
  const std::optional<Outcome> run =
      solve_other(context, "slope_field", {{"f", InputValue(std::string(f))}, {"t", InputValue(t)}, {"y", InputValue(y)}});
  if (!run) return std::nullopt;
  return answer_number(*run, "slope");
}

std::optional<std::pair<double, double>> finite_value_range(const std::vector<double>& values) {
  std::optional<std::pair<double, double>> range;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    if (!range) {
      range = std::pair{v, v};
    } else {
      range->first = std::min(range->first, v);
      range->second = std::max(range->second, v);
    }
  }
  return range;
}

std::optional<std::pair<double, double>> finite_y_range_with(const std::vector<const std::vector<PlotPoint>*>& lists,
                                                             double extra) {
  std::vector<double> values;
  for (const std::vector<PlotPoint>* list : lists)
    for (const PlotPoint& p : *list) values.push_back(p.y);
  values.push_back(extra);
  return finite_value_range(values);
}

std::string number_term(double x) {
  const std::string text = svg_plain(x);
  return x < 0 ? "(" + text + ")" : text;
}

std::vector<std::string> equilibrium_labels(const std::vector<double>& values, const std::vector<std::string>& stability) {
  std::vector<std::string> out;
  for (size_t i = 0; i < values.size() && i < stability.size(); ++i)
    out.push_back(fmt::format("y = {} ({})", sig_text(values[i], 4), stability[i]));
  return out;
}

std::vector<std::string> json_texts(const JsonArray& items) {
  std::vector<std::string> out;
  for (const JsonValue& item : items) out.push_back(item.is_string() ? item.as_string() : std::string());
  return out;
}

std::optional<FigureRecord> phase_line_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1.-4. The function, the equilibria and their stability.
  const std::optional<std::string> f = context_input_text(context, "f");
  if (!f) return std::nullopt;
  const std::optional<std::vector<double>> equilibria = answer_number_list(context.answer.values, "equilibria");
  if (!equilibria) return std::nullopt;
  const JsonValue* stability_item = find_answer_item(context.answer.values, "stability");
  if (stability_item == nullptr || !stability_item->is_array()) return std::nullopt;
  const std::vector<std::string> stability = json_texts(stability_item->items());
  if (equilibria->empty() || equilibria->size() > kMostEquilibria) return std::nullopt;

  // 5. Samples around the equilibria.
  const std::optional<std::pair<double, double>> extent = finite_value_range(*equilibria);
  if (!extent) return std::nullopt;
  const double pad = std::max(0.4 * (extent->second - extent->first), 1.0);
  const std::vector<double> samples =
      sample_grid(extent->first - pad, extent->second + pad, kPhaseLineSamples, false);

  // 6. f at every sample, by the model.
  std::vector<PlotPoint> curve;
  for (double y : samples)
    if (const std::optional<double> s = model_slope(context, *f, 0, y)) curve.push_back({y, *s});
  if (curve.size() < 5) return std::nullopt;

  // 7.-9. The plot.
  const std::optional<std::pair<double, double>> y_range = finite_y_range_with({&curve}, 0);
  if (!y_range) return std::nullopt;
  const double x_lo = samples.front();
  const double x_hi = samples.back();
  Plot plot = plot_with_ranges(x_lo, x_hi, y_range->first, y_range->second, "y", "f(y) = y'",
                               formula_headline(fmt::format("y' = {}", *f), "y' = f(y)"));
  plot_zero_line(plot);
  plot_curve(plot, curve, 2);

  // 10. Where y moves between neighbouring stops.
  std::vector<double> stops = {x_lo};
  stops.insert(stops.end(), equilibria->begin(), equilibria->end());
  stops.push_back(x_hi);
  for (size_t i = 0; i + 1 < stops.size(); ++i) {
    const double m = (stops[i] + stops[i + 1]) * 0.5;
    if (const std::optional<double> s = model_slope(context, *f, 0, m))
      flow_arrow(plot, m, *s, 0.025 * (x_hi - x_lo));
  }

  // 11. The equilibria, and the ring of the first to come, which their
  // labels keep off.
  for (size_t i = 0; i < equilibria->size(); ++i) {
    const std::string label = i < stability.size() ? stability[i] : std::string();
    plot_dot(plot, (*equilibria)[i], 0, label.rfind("stable", 0) == 0 ? 0 : 3, 6);
  }
  const auto [ring_x, ring_y] = plot_to_px(plot, equilibria->front(), 0);
  plot.marks_to_come.push_back({ring_x, ring_y, 8});

  // 12. Each labelled in two alternating rows under the axis, then rows
  // further down, then above the axis, then beside its dot or a leader
  // away, where no line crosses the label and it covers no text or mark;
  // left out where none is clear, the caption naming it.
  const double y_extent = y_range->second - y_range->first;
  for (size_t i = 0; i < equilibria->size(); ++i) {
    const double v = (*equilibria)[i];
    const std::string label = i < stability.size() ? stability[i] : std::string();
    const double row = i % 2 == 0 ? -0.09 : -0.17;
    const double other = i % 2 == 0 ? -0.17 : -0.09;
    std::vector<LabelAt> rows;
    for (double k : {row, other, -0.25, -0.33, -0.41, -0.49, 0.13, 0.21}) rows.push_back({{v, k * y_extent}, "middle"});
    const std::string text = fmt::format("y = {} {}", sig_text(v, 4), label);
    if (!plot_mark_label(plot, v, 0, 6, rows, "vqp-bt", text, false, false, true)) plot.left_out_labels.push_back(text);
  }

  // 13. The first equilibrium ringed.
  plot.marks_to_come.clear();
  plot_user_marker(plot, equilibria->front(), 0, "");

  // 14.-15. Caption and record.
  const std::string caption = fmt::format(
      "Phase line of y' = {}: f(y) evaluated by the model at {} points (curve); arrows on the axis show where y moves "
      "between equilibria (y grows where f > 0). Marked: the model's equilibria {}.",
      *f, curve.size(), join_texts(equilibrium_labels(*equilibria, stability), ", "));
  return finish_plot_figure(context, "phase-line", "Phase line: equilibria and their stability", caption,
                              plot);
}

std::vector<PlotPoint> harvest_curve(double r, double k, const std::vector<double>& populations,
                                     FigureContext& context, double h) {
  const std::string rhs = fmt::format("{}*y*(1 - y/{}) - {}", number_term(r), number_term(k), number_term(h));
  std::vector<PlotPoint> curve;
  for (double y : populations)
    if (const std::optional<double> s = model_slope(context, rhs, 0, y)) curve.push_back({y, *s});
  return curve;
}

std::optional<FigureRecord> harvesting_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1.-2. The request and its answer.
  const std::optional<double> r = figure_number_input(context, "r");
  const std::optional<double> k = figure_number_input(context, "K");
  const std::optional<double> h = figure_number_input(context, "H");
  const std::optional<double> y_high = answer_number(context.answer, "y_high");
  const std::optional<double> y_low = answer_number(context.answer, "y_low");
  const std::optional<double> h_critical = answer_number(context.answer, "H_critical");
  if (!r || !k || !h || !y_high || !y_low || !h_critical) return std::nullopt;
  const std::string stability_high = answer_output_text(context.answer.values, "stability_high").value_or("");
  const std::string stability_low = answer_output_text(context.answer.values, "stability_low").value_or("");
  if (!(*k > 0)) return std::nullopt;

  // 3.-4. Three curves: the request's harvest, none, and the critical one.
  const std::vector<double> populations = sample_grid(0, 1.1 * *k, kHarvestPopulations, false);
  const std::vector<PlotPoint> request = harvest_curve(*r, *k, populations, context, *h);
  if (request.size() < 5) return std::nullopt;
  const std::vector<PlotPoint> none = harvest_curve(*r, *k, populations, context, 0);
  const std::vector<PlotPoint> critical = harvest_curve(*r, *k, populations, context, *h_critical);

  // 5.-7. The plot and the curves.
  const std::optional<std::pair<double, double>> y_range = finite_y_range_with({&request, &none, &critical}, 0);
  if (!y_range) return std::nullopt;
  Plot plot = plot_with_ranges(0, 1.1 * *k, y_range->first, y_range->second, "Population y", "Growth rate y'",
                               fmt::format("r = {}, K = {}, H = {}", sig_text(*r, 4), sig_text(*k, 4), sig_text(*h, 4)));
  // The legend names each curve by its part, so that a request of no harvest
  // or of the critical one reads apart from that curve's entry, and writes
  // the two harvests with the digits that tell them apart.
  // A curve that lies wholly off the plot has no entry.
  // A dashed curve within a pixel of the request's all along (a harvest of
  // nearly none, or nearly the critical one) would lie hidden under it: it
  // is drawn over it instead, the request's line showing between its
  // dashes.
  const std::vector<InkSegment> own_line = path_data_pieces(path_data(plot, request));
  const bool none_over = line_lies_under(path_data_pieces(path_data(plot, none)), own_line);
  const bool critical_over = line_lies_under(path_data_pieces(path_data(plot, critical)), own_line);
  plot_zero_line(plot);
  if (!none_over) plot_dashed_curve(plot, none, 3);
  if (!path_data(plot, none).empty()) plot_legend_entry(plot, "no harvest", 3, LegendKey::Dashed);
  const std::vector<std::string> harvests = distinct_number_texts({*h_critical, *h});
  if (!critical_over) plot_dashed_curve(plot, critical, 2);
  if (!path_data(plot, critical).empty())
    plot_legend_entry(plot, fmt::format("critical H = {}", harvests[0]), 2, LegendKey::Dashed);
  plot_curve(plot, request, 0);
  plot_legend_entry(plot, fmt::format("H = {}", harvests[1]), 0);
  if (none_over) plot_dashed_curve(plot, none, 3);
  if (critical_over) plot_dashed_curve(plot, critical, 2);

  // 8. Arrows from the request's curve at the point nearest each midpoint.
  for (double m : {*y_low / 2, (*y_low + *y_high) / 2, (*y_high + 1.1 * *k) / 2}) {
    const PlotPoint* nearest = nullptr;
    for (const PlotPoint& p : request)
      if (nearest == nullptr || std::fabs(p.x - m) < std::fabs(nearest->x - m)) nearest = &p;
    flow_arrow(plot, m, nearest->y, 0.025 * *k);
  }

  // 9.-11. The equilibria by their roles, labelled, the upper one ringed:
  // the labels keep off the ring to come.
  plot_dot(plot, *y_low, 0, 3, 6);
  plot_dot(plot, *y_high, 0, 0, 6);
  const auto [ring_x, ring_y] = plot_to_px(plot, *y_high, 0);
  plot.marks_to_come.push_back({ring_x, ring_y, 8});
  // Both labels under the axis; near the critical harvest, where the two
  // equilibria meet, the second moves a row down, or is left out.
  const double extent = y_range->second - y_range->first;
  auto rows = [&](double v) {
    std::vector<PlotPoint> out;
    for (double k : {-0.09, -0.17, -0.25, -0.33}) out.push_back({v, k * extent});
    return out;
  };
  // Where a line crosses every row, the label stands beside its
  // equilibrium or at the nearest clear spot, tied to it by a leader; where
  // none is clear of the lines, it is left out and the caption says so (it
  // names both equilibria).
  auto label = [&](double v, const std::string& text) {
    std::vector<LabelAt> spots;
    for (const PlotPoint& p : rows(v)) spots.push_back({p, "middle"});
    if (!plot_mark_label(plot, v, 0, 6, spots, "vqp-bt", text, false, false, true))
      plot.left_out_labels.push_back(text);
  };
  // The two equilibria, close together near the critical harvest, with the
  // digits that tell them apart, as the two harvests are.
  const std::pair<std::string, std::string> equilibria = texts_told_apart(*y_low, *y_high, 4);
  label(*y_low, fmt::format("{} {}", equilibria.first, stability_low));
  label(*y_high, fmt::format("{} {}", equilibria.second, stability_high));
  plot.marks_to_come.clear();
  plot_user_marker(plot, *y_high, 0, "");

  // 12.-13. Caption and record.
  const std::string caption = fmt::format(
      "Logistic growth with constant harvesting, y' = r y (1 - y/K) - H, r = {}, K = {}: the growth rate evaluated by "
      "the model at {} populations for H = {} (solid, with arrows showing where y moves), no harvest and the model's "
      "critical harvest {} (dashed). Marked: the equilibria y = {} ({}) and y = {} ({}).{}",
      sig_text(*r, 4), sig_text(*k, 4), request.size(), harvests[1], harvests[0], equilibria.first, stability_low,
      equilibria.second, stability_high,
      critical_over ? " The critical harvest's curve runs along the request's, within a pixel, dashed over it."
      : none_over   ? " The curve of no harvest runs along the request's, within a pixel, dashed over it."
                    : "");
  return finish_plot_figure(context, "phase-line", "Harvesting a logistic population: equilibria", caption,
                              plot);
}

}  // namespace vq
