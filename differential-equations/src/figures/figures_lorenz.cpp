// The Lorenz system: its equilibria against rho (a pitchfork with the Hopf
// threshold), and the Hopf threshold as a field over beta and sigma.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "figures/figures.h"
#include "figures/panels.h"

namespace vq {

namespace {

constexpr size_t kRhoValues = 60;
constexpr size_t kBetaValues = 13;
constexpr size_t kSigmaValues = 9;

}  // namespace

bool lorenz_origin_stable(const std::optional<std::string>& verdict) {
  return verdict && (*verdict == "stable" || verdict->find("asymptotically stable") != std::string::npos);
}

std::optional<FigureRecord> lorenz_equilibria_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1. The request and its answer.
  const std::optional<double> sigma = figure_number_input(context, "sigma");
  const std::optional<double> rho = figure_number_input(context, "rho");
  const std::optional<double> beta = figure_number_input(context, "beta");
  const std::optional<double> count = answer_number(context.answer, "count");
  const std::optional<std::string> origin = answer_output_text(context.answer.values, "origin_stability");
  if (!sigma || !rho || !beta || !count || !origin) return std::nullopt;
  const std::optional<double> x_c = answer_number(context.answer, "x_c");

  // 2.-3. One run per rho.
  const double rho_max = std::max(1.4 * *rho, 40.0);
  const std::vector<double> rhos = sample_grid(0.05, rho_max, kRhoValues, false);
  std::vector<PlotPoint> stable_origin, unstable_origin, c_plus, c_minus;
  for (double ri : rhos) {
    const std::optional<Outcome> run = resolve_with_numbers(context, {{"rho", ri}});
    if (!run) continue;
    (lorenz_origin_stable(output_verdict_text(run->values, "origin_stability")) ? stable_origin : unstable_origin)
        .push_back({ri, 0});
    if (const std::optional<double> x = answer_number(*run, "x_c")) {
      c_plus.push_back({ri, *x});
      c_minus.push_back({ri, -*x});
    }
  }

  // 4. Too few answers.
  if (stable_origin.size() + unstable_origin.size() < 10) return std::nullopt;

  // 5. The Hopf threshold from its own capability.
  std::optional<double> rho_h;
  if (const std::optional<Outcome> run =
          solve_other(context, "lorenz_hopf_threshold", {{"sigma", InputValue(*sigma)}, {"beta", InputValue(*beta)}}))
    rho_h = answer_number(*run, "rho_H");

  // 6.-9. The plot.
  double ymax = 1;
  for (const PlotPoint& p : c_plus)
    if (std::isfinite(p.y)) ymax = std::max(ymax, std::fabs(p.y));
  Plot plot = plot_with_ranges(0, rho_max, -ymax, ymax, "Rayleigh parameter rho", "Equilibrium x",
                               fmt::format("sigma = {}, beta = {}", sig_text(*sigma, 4), sig_text(*beta, 4)));
  plot_curve(plot, stable_origin, 0);
  plot_dashed_curve(plot, unstable_origin, 3);
  plot_curve(plot, c_plus, 1);
  plot_curve(plot, c_minus, 1);
  // A branch that draws no stretch of line (a single rho of it) has no key.
  if (curve_drawn(plot, stable_origin)) plot_legend_entry(plot, "origin stable", 0);
  // Where C+ and C- lie along the axis they hide the dashed origin.
  if (curve_drawn(plot, unstable_origin))
    plot_legend_entry(plot,
                      curve_hidden_under(plot, unstable_origin, {&c_plus, &c_minus}) ? "origin unstable (hidden)"
                                                                                     : "origin unstable",
                      3, LegendKey::Dashed);
  if (curve_drawn(plot, c_plus) || curve_drawn(plot, c_minus)) plot_legend_entry(plot, "C+ and C-", 1);

  // 10. The threshold, where it falls inside the range, with its label
  // beside the dashed line: low on its right first, then higher, then on
  // its left, where no curve crosses it if it can.
  if (rho_h && *rho_h > 0 && *rho_h < rho_max) {
    plot_vline(plot, *rho_h);
    const double gap = 4 * (plot.x_axis.hi - plot.x_axis.lo) / (plot.x_axis.px_to - plot.x_axis.px_from);
    std::vector<LabelAt> spots;
    for (double side : {gap, -gap})
      for (double height : {-0.8, -0.6, -0.4, -0.2, 0.2, 0.4, 0.6, 0.8})
        spots.push_back({{*rho_h + side, height * ymax}, side > 0 ? "start" : "end"});
    plot_label_clear(plot, spots, "vqp-lt", fmt::format("rho_H = {}", sig_text(*rho_h, 4)));
  }

  // 11. The request.
  if (x_c) {
    plot_user_marker(plot, *rho, *x_c, fmt::format("rho = {}: x_c = {}", sig_text(*rho, 4), sig_text(*x_c, 4)));
  } else {
    plot_user_marker(plot, *rho, 0, fmt::format("rho = {}", sig_text(*rho, 4)));
  }

  // 12.-13. Caption and record.
  const std::string hopf_clause =
      rho_h ? fmt::format("; the model's Hopf threshold rho_H = {} (dashed) is where C+ and C- lose stability",
                          sig_text(*rho_h, 4))
            : std::string();
  const std::string x_c_clause = x_c ? fmt::format(", x_c = {}", sig_text(*x_c, 4)) : std::string();
  const std::string caption = fmt::format(
      "Equilibria of the Lorenz system (sigma = {}, beta = {}) for {} values of rho from 0.05 to {}, from the model: "
      "the origin (solid where stable, dashed where unstable) and the pair C+ and C- at x = +-x_c that appears at "
      "rho = 1{}. Marked: the request rho = {}: {} equilibria, origin {}{}.",
      sig_text(*sigma, 4), sig_text(*beta, 4), kRhoValues, sig_text(rho_max, 4), hopf_clause, sig_text(*rho, 4),
      sig_text(*count, 4), *origin, x_c_clause);
  return finish_plot_figure(context, "bifurcation", "Lorenz equilibria as rho grows: a pitchfork", caption,
                              plot);
}

std::optional<FigureRecord> hopf_threshold_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1. The request and its answer.
  const std::optional<double> sigma = figure_number_input(context, "sigma");
  const std::optional<double> beta = figure_number_input(context, "beta");
  const std::optional<double> rho_h = answer_number(context.answer, "rho_H");
  if (!sigma || !beta || !rho_h) return std::nullopt;
  if (!(*sigma > 0) || !(*beta > 0)) return std::nullopt;

  // 2.-4. One run per cell, beta outer.
  const std::vector<double> betas = sample_grid(*beta / 6, 1.8 * *beta, kBetaValues, true);
  std::vector<double> sigmas;
  for (size_t k = 0; k < kSigmaValues; ++k) sigmas.push_back(0.8 * *sigma + 0.1 * *sigma * static_cast<double>(k));
  std::vector<std::vector<std::optional<double>>> field;
  size_t answered = 0;
  for (double b : betas) {
    std::vector<std::optional<double>> column;
    for (double s : sigmas) {
      std::optional<double> value;
      if (const std::optional<Outcome> run = resolve_with_numbers(context, {{"beta", b}, {"sigma", s}}))
        value = answer_number(*run, "rho_H");
      if (value) ++answered;
      column.push_back(value);
    }
    field.push_back(std::move(column));
  }

  // 5. Too few answered cells.
  if (answered < 4) return std::nullopt;

  // 6.-8. The field, caption and record.
  const std::string body =
      heat_map_panel(betas, sigmas, field, *beta, *sigma, "Geometric factor beta", "Prandtl number sigma",
                     fmt::format("rho_H = {}", sig_text(*rho_h, 4)), true);
  const std::string caption = fmt::format(
      "The Hopf threshold rho_H of the Lorenz system over beta from {} to {} (logarithmic axis) and sigma from {} to "
      "{}: each of the {} x {} cells is one run of the model, shaded by its value; blank cells are inputs the model "
      "refuses (sigma must exceed beta + 1). Marked: the request, beta = {}, sigma = {}, rho_H = {}.",
      sig_text(betas.front(), 4), sig_text(betas.back(), 4), sig_text(sigmas.front(), 4), sig_text(sigmas.back(), 4),
      kBetaValues, kSigmaValues, sig_text(*beta, 4), sig_text(*sigma, 4), sig_text(*rho_h, 4));
  return finish_native_figure(context, "field", "Hopf threshold over the two parameters", caption, body, 340);
}

}  // namespace vq
