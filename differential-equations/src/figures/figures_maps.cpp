// The logistic map x -> r x (1 - x): the cobweb of its iterates, with every
// map value from the model's slope evaluator, and the period-doubling diagram
// of its fixed points and 2-cycles.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "figures/figures.h"
#include "figures/panels.h"

namespace vq {

namespace {

constexpr size_t kCobwebGrid = 41;
constexpr size_t kBifurcationValues = 56;
// The staircase stops once an iterate leaves this band around the unit
// square: the map has run away.
constexpr double kIterateLow = -0.5;
constexpr double kIterateHigh = 1.5;

struct CobwebVariant {
  double x0;
  size_t iterates;
  std::string_view title;
};

constexpr CobwebVariant kFixedPointCobweb{0.08, 14, "Cobweb: iterates and fixed points"};
constexpr CobwebVariant kTwoCycleCobweb{0.3, 24, "Cobweb: iterates settling on a 2-cycle"};

// What the iterates do near the model's 2-cycle, by its stability: only a
// stable cycle draws them in; past the second doubling they wander off it
// (onto a 4-cycle, or chaotically).
struct CycleBehaviour {
  std::string_view title;
  std::string_view iterates;  // follows "{n} iterates from x0 = {x0}"
};

CycleBehaviour cycle_behaviour(std::string_view stability) {
  if (stability == "stable") return {kTwoCycleCobweb.title, " settling onto the square p -> q -> p"};
  if (stability == "neutral")
    return {"Cobweb: iterates near a neutral 2-cycle",
            ", which approach the neutral 2-cycle p -> q -> p only very slowly"};
  if (stability == "unstable")
    return {"Cobweb: iterates moving away from an unstable 2-cycle",
            ", which move away from the unstable 2-cycle p -> q -> p instead of settling onto it"};
  return {"Cobweb: iterates and a 2-cycle", ""};
}

}  // namespace

std::vector<std::string> fixed_point_items(const std::vector<double>& fixed_points,
                                           const std::vector<std::string>& stability,
                                           const std::vector<double>& multipliers) {
  std::vector<std::string> out;
  // A multiplier with the digits that tell it from +-1, where stability
  // turns.
  for (size_t i = 0; i < fixed_points.size(); ++i)
    out.push_back(fmt::format("{} ({}, multiplier {})", sig_text(fixed_points[i], 4),
                              i < stability.size() ? stability[i] : std::string(),
                              i < multipliers.size() ? text_told_apart(multipliers[i], {1.0, -1.0}, 4) : std::string()));
  return out;
}

std::optional<FigureRecord> cobweb_figure(FigureContext& context, std::string_view variant) {
  const bool two_cycle = variant == "two-cycle";
  const CobwebVariant& v = two_cycle ? kTwoCycleCobweb : kFixedPointCobweb;

  // 1.-2. The map as a right-hand side the model evaluates.
  const std::optional<double> r = figure_number_input(context, "r");
  if (!r) return std::nullopt;
  const std::string f = fmt::format("{}*y*(1 - y)", number_term(*r));

  // 3. The graph of the map.
  std::vector<PlotPoint> curve;
  for (size_t k = 0; k < kCobwebGrid; ++k) {
    const double x = static_cast<double>(k) / 40;
    if (const std::optional<double> s = model_slope(context, f, 0, x)) curve.push_back({x, *s});
  }
  if (curve.size() < 10) return std::nullopt;

  // 4. The staircase from x0.
  std::vector<PlotPoint> path = {{v.x0, 0}};
  double x = v.x0;
  for (size_t i = 0; i < v.iterates; ++i) {
    const std::optional<double> y = model_slope(context, f, 0, x);
    if (!y || *y < kIterateLow || *y > kIterateHigh) break;
    path.push_back({x, *y});
    path.push_back({*y, *y});
    x = *y;
  }
  if (path.size() < 4) return std::nullopt;

  // 5.-7. One scale across and up; the diagonal, the map and the staircase.
  double ymax = 1;
  for (const PlotPoint& p : curve)
    if (std::isfinite(p.y)) ymax = std::max(ymax, p.y);
  // r with the digits that tell it from 1 and 3, where the fixed points'
  // stability turns and the 2-cycle appears.
  const std::string r_text = text_told_apart(*r, {1.0, 3.0}, 4);
  const std::string plot_title = fmt::format("x -> {} x (1 - x)", r_text);
  Plot plot = plot_fitted({0, 1}, {0, ymax}, "x_k", "x_k+1", plot_title);
  // A fixed point off the unit square (r below 1/2) widens the view to it,
  // so that the marked one stays in sight.
  const std::optional<std::vector<double>> fixed =
      two_cycle ? std::nullopt : answer_number_list(context.answer.values, "fixed_points");
  if (fixed && !fixed->empty() && !plot_holds(plot, fixed->back(), fixed->back()))
    plot = plot_fitted({0, 1, fixed->back()}, {0, ymax, fixed->back()}, "x_k", "x_k+1", plot_title);
  plot_dashed_curve(plot, {{0, 0}, {1, 1}}, 3);
  plot_curve(plot, curve, 2);
  plot_curve(plot, path, 0);

  const size_t n = curve.size();
  const size_t iterates = path.size() / 2;
  std::string title(v.title);
  std::string caption;
  if (!two_cycle) {
    // Fixed points on the diagonal, coloured by the model's stability as
    // every figure colours it: stable in the first colour, others grey.
    const std::optional<std::vector<double>> multipliers = answer_number_list(context.answer.values, "multipliers");
    if (!fixed || !multipliers) return std::nullopt;
    const JsonValue* stability_item = find_answer_item(context.answer.values, "stability");
    if (stability_item == nullptr || !stability_item->is_array()) return std::nullopt;
    const std::vector<std::string> texts = json_texts(stability_item->items());
    for (size_t i = 0; i < fixed->size(); ++i) {
      const double p = (*fixed)[i];
      plot_dot(plot, p, p, i < texts.size() && texts[i] == "stable" ? 0 : 3, 5.5);
    }
    if (!fixed->empty()) {
      const double last = fixed->back();
      plot_user_marker(plot, last, last,
                       fmt::format("{} {}", sig_text(last, 4), texts.empty() ? std::string() : texts.back()));
    }
    caption = fmt::format(
        "Cobweb diagram of the logistic map x -> r x (1 - x) at r = {}: the map's values from the model's slope "
        "evaluator ({} points and one value per iterate) and {} iterates from x0 = {}. Marked: the model's fixed "
        "points {}.",
        r_text, n, iterates, svg_plain(v.x0), join_texts(fixed_point_items(*fixed, texts, *multipliers), ", "));
  } else {
    // The model's 2-cycle as the square p -> q -> p.
    const std::optional<double> p = answer_number(context.answer, "p");
    const std::optional<double> q = answer_number(context.answer, "q");
    const std::optional<double> m = answer_number(context.answer, "multiplier");
    if (!p || !q || !m) return std::nullopt;
    const std::string stability = answer_output_text(context.answer.values, "stability").value_or("");
    plot_filled_region(plot, {{{*p, *p}, {*p, *q}, {*q, *q}, {*q, *p}}});
    plot_dot(plot, *p, *p, 1, 5);
    plot_dot(plot, *q, *q, 1, 5);
    // p and q close together, and the multiplier beside +-1, with the
    // digits that tell them apart.
    const std::pair<std::string, std::string> cycle = texts_told_apart(*p, *q, 4);
    // p's label beside its dot, nearest first, where it covers no mark (the
    // ring to come at q's included), stands nearer p's dot than q's and no
    // line of the cobweb crosses it; left out where none is clear (near the
    // doubling p and q lie close), as the caption says. Drawn before q's
    // ring and label, it stands by its own dot in the drawing too, whether
    // or not q's label finds a spot.
    const auto [ring_x, ring_y] = plot_to_px(plot, *q, *q);
    plot.marks_to_come.push_back({ring_x, ring_y, 8});
    const std::string p_label = fmt::format("p = {}", cycle.first);
    if (!plot_mark_label(plot, *p, *p, 5, spots_beside(plot, *p, *p, 5, p_label, "vqp-vt", 3), "vqp-vt", p_label,
                         false, false, true))
      plot.left_out_labels.push_back(p_label);
    plot.marks_to_come.clear();
    plot_user_marker(plot, *q, *q, fmt::format("q = {}", cycle.second));
    const CycleBehaviour behaviour = cycle_behaviour(stability);
    title = behaviour.title;
    caption = fmt::format(
        "Cobweb diagram of the logistic map at r = {}: map values from the model's slope evaluator ({} points and one "
        "value per iterate) and {} iterates from x0 = {}{}. Marked: the model's 2-cycle p = {}, q = {} ({}, "
        "multiplier {}).",
        r_text, n, iterates, svg_plain(v.x0), behaviour.iterates, cycle.first, cycle.second, stability,
        text_told_apart(*m, {1.0, -1.0}, 4));
  }
  return finish_plot_figure(context, "cobweb", title, caption, plot);
}

std::optional<FigureRecord> logistic_bifurcation_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1. The request and its cycle.
  const std::optional<double> r = figure_number_input(context, "r");
  const std::optional<double> p = answer_number(context.answer, "p");
  const std::optional<double> q = answer_number(context.answer, "q");
  const std::optional<double> m = answer_number(context.answer, "multiplier");
  if (!r || !p || !q || !m) return std::nullopt;

  // 2. r from 0.05 to a little past the request, at least past the second
  // doubling near 3.45, at most 4.
  const double r_hi = std::min(4.0, std::max(3.45, *r + 0.25));
  const std::vector<double> rs = sample_grid(0.05, r_hi, kBifurcationValues, false);

  // 3. Fixed points at every r, and the 2-cycle beyond r = 3.
  std::vector<PlotPoint> stable_fixed, other_fixed, stable_cycle, unstable_cycle;
  for (double ri : rs) {
    if (const std::optional<Outcome> run = solve_other(context, "logistic_map_fixed_points", {{"r", InputValue(ri)}})) {
      const JsonValue* stability = find_answer_item(run->values, "stability");
      const JsonArray* elements = stability != nullptr && stability->is_array() ? &stability->items() : nullptr;
      if (const std::optional<std::vector<double>> fixed = answer_number_list(run->values, "fixed_points")) {
        for (size_t j = 0; j < fixed->size(); ++j) {
          const bool stable = elements != nullptr && j < elements->size() && (*elements)[j].is_string() &&
                              (*elements)[j].as_string() == "stable";
          (stable ? stable_fixed : other_fixed).push_back({ri, (*fixed)[j]});
        }
      }
    }
    if (ri > 3) {
      if (const std::optional<Outcome> run = resolve_with_numbers(context, {{"r", ri}})) {
        const bool stable = output_verdict_text(run->values, "stability") == "stable";
        std::vector<PlotPoint>& cycle = stable ? stable_cycle : unstable_cycle;
        if (const std::optional<double> pi = answer_number(*run, "p")) cycle.push_back({ri, *pi});
        if (const std::optional<double> qi = answer_number(*run, "q")) cycle.push_back({ri, *qi});
      }
    }
  }

  // 4. Too few fixed points to show the branch.
  if (stable_fixed.size() + other_fixed.size() < 10) return std::nullopt;

  // 5.-7. The dots by stability, as every figure colours it (stable in the
  // first colour, unstable grey), fixed points and cycles alike; the
  // branches show which is which.
  Plot plot = plot_with_ranges(0, r_hi, 0, 1, "Parameter r", "x", "Fixed points and 2-cycles");
  for (const PlotPoint& pt : other_fixed) plot_dot(plot, pt.x, pt.y, 3, 2.2);
  for (const PlotPoint& pt : stable_fixed) plot_dot(plot, pt.x, pt.y, 0, 2.6);
  for (const PlotPoint& pt : unstable_cycle) plot_dot(plot, pt.x, pt.y, 3, 2.2);
  for (const PlotPoint& pt : stable_cycle) plot_dot(plot, pt.x, pt.y, 0, 2.6);
  plot_legend_entry(plot, "stable", 0, LegendKey::Dot);
  plot_legend_entry(plot, "unstable", 3, LegendKey::Dot);

  // 8.-9. The request: its r dashed, its cycle marked; r with the digits
  // that tell it from 3, where the cycle appears, p from q, and the
  // multiplier from +-1.
  const std::string r_text = text_told_apart(*r, {3.0}, 4);
  const std::pair<std::string, std::string> cycle = texts_told_apart(*p, *q, 4);
  plot_vline(plot, *r);
  plot_user_marker(plot, *r, *q, fmt::format("r = {}: {} <-> {}", r_text, cycle.first, cycle.second));
  plot_dot(plot, *r, *p, 1, 5);

  // 10.-11. Caption and record.
  const std::string caption = fmt::format(
      "Period doubling of the logistic map x -> r x (1 - x): its fixed points and 2-cycles for {} values of r from "
      "0.05 to {}, with their stability, all from the model; the fixed point loses stability at r = 3 where the "
      "2-cycle appears. Marked: r = {}, cycle {} <-> {} (multiplier {}).",
      kBifurcationValues, sig_text(r_hi, 4), r_text, cycle.first, cycle.second, text_told_apart(*m, {1.0, -1.0}, 4));
  return finish_plot_figure(context, "bifurcation", "Bifurcation of the logistic map: fixed points and 2-cycles",
                              caption, plot);
}

}  // namespace vq
