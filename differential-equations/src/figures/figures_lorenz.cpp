// The Lorenz system: its equilibria against rho (a pitchfork with the Hopf
// threshold), and the Hopf threshold as a field over beta and sigma.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "figures/figures.h"
#include "figures/panels.h"
#include "procedures/exact_sign.h"

namespace vq {

namespace {

constexpr size_t kRhoValues = 60;
constexpr size_t kBetaValues = 13;
constexpr size_t kSigmaValues = 9;

// The side of the Hopf threshold rho_H = sigma (sigma + beta + 3) / (sigma -
// beta - 1) that rho lies on, for sigma > beta + 1: the sign of rho (sigma -
// beta - 1) - sigma (sigma + beta + 3) on the numbers as typed, so that a rho
// typed as the threshold's shown digits lies past it where it does, and one
// typed as the threshold itself is at it.
int side_of_hopf(double rho, double sigma, double beta) {
  const PyResultOf<TypedSign> side = typed_sign(
      [](const auto& r, const auto& s, const auto& b) { return r * (s - b - 1) - s * (s + b + 3); }, make_float(rho),
      make_float(sigma), make_float(beta));
  return side.ok() ? side->sign : 0;
}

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

  // 2. The Hopf threshold from its own capability: where C+ and C- lose
  // stability (none where sigma <= beta + 1, and they never do).
  std::optional<double> rho_h;
  if (const std::optional<Outcome> run =
          solve_other(context, "lorenz_hopf_threshold", {{"sigma", InputValue(*sigma)}, {"beta", InputValue(*beta)}}))
    rho_h = answer_number(*run, "rho_H");

  // 3. One run per rho: the grid, with the pitchfork at rho = 1, the
  // threshold and the request among the samples, so that the branches meet
  // the origin where they appear and change their stroke where they lose
  // stability.
  const double rho_max = std::max(1.4 * *rho, 40.0);
  std::vector<double> rhos = sample_grid(0.05, rho_max, kRhoValues, false);
  for (const std::optional<double> extra : {std::optional<double>(1.0), rho_h, std::optional<double>(*rho)})
    if (extra && *extra > 0.05 && *extra < rho_max) rhos.push_back(*extra);
  // Just past rho = 1 the pair leaves the origin as sqrt(beta (rho - 1)),
  // upright at first: a few samples there draw the fork round, not pointed.
  const double step = (rho_max - 0.05) / static_cast<double>(kRhoValues - 1);
  for (double share : {0.01, 0.05, 0.2, 0.5}) rhos.push_back(1 + share * step);
  std::sort(rhos.begin(), rhos.end());
  rhos.erase(std::unique(rhos.begin(), rhos.end()), rhos.end());
  const bool hopf = rho_h && *rho_h > 1 && *rho_h < rho_max;
  std::vector<PlotPoint> stable_origin, unstable_origin, stable_pair, unstable_pair;
  size_t answered = 0;
  for (double ri : rhos) {
    const std::optional<Outcome> run = resolve_with_numbers(context, {{"rho", ri}});
    if (!run) continue;
    ++answered;
    const std::optional<std::string> verdict = output_verdict_text(run->values, "origin_stability");
    const bool stable = lorenz_origin_stable(verdict);
    // Where the origin turns (rho = 1, marginal) both strokes meet, and so
    // do C+ and C-, which leave it there.
    const bool turning = !stable && answer_number(*run, "x_c") == std::nullopt && ri <= 1;
    if (stable || turning) stable_origin.push_back({ri, 0});
    if (!stable) unstable_origin.push_back({ri, 0});
    std::optional<double> x = answer_number(*run, "x_c");
    if (turning) x = 0;
    if (!x) continue;
    const int side = hopf ? side_of_hopf(ri, *sigma, *beta) : -1;
    if (side <= 0) stable_pair.push_back({ri, *x});
    if (side >= 0) unstable_pair.push_back({ri, *x});
  }

  // 4. Too few answers.
  if (answered < 10) return std::nullopt;

  // 5.-9. The plot: the origin red where stable, C+ and C- violet, each solid
  // where stable and dashed where unstable.
  double ymax = 1;
  for (const std::vector<PlotPoint>* pair : {&stable_pair, &unstable_pair})
    for (const PlotPoint& p : *pair)
      if (std::isfinite(p.y)) ymax = std::max(ymax, std::fabs(p.y));
  Plot plot = plot_with_ranges(0, rho_max, -ymax, ymax, "Rayleigh parameter rho", "Equilibrium x",
                               fmt::format("sigma = {}, beta = {}", sig_text(*sigma, 4), sig_text(*beta, 4)));
  auto mirrored = [](const std::vector<PlotPoint>& points) {
    std::vector<PlotPoint> out;
    for (const PlotPoint& p : points) out.push_back({p.x, -p.y});
    return out;
  };
  plot_curve(plot, stable_origin, 0);
  plot_dashed_curve(plot, unstable_origin, 3);
  const std::vector<PlotPoint> stable_mirror = mirrored(stable_pair);
  const std::vector<PlotPoint> unstable_mirror = mirrored(unstable_pair);
  plot_curve(plot, stable_pair, 2);
  plot_curve(plot, stable_mirror, 2);
  plot_dashed_curve(plot, unstable_pair, 2);
  plot_dashed_curve(plot, unstable_mirror, 2);
  // A branch that draws no stretch of line (a single rho of it) has no key.
  // Each curve's drawn pieces are read once for the questions below.
  const std::vector<InkSegment> origin_on = curve_pieces(plot, stable_origin),
                                origin_off = curve_pieces(plot, unstable_origin),
                                pair_on = curve_pieces(plot, stable_pair), mirror_on = curve_pieces(plot, stable_mirror),
                                pair_off = curve_pieces(plot, unstable_pair),
                                mirror_off = curve_pieces(plot, unstable_mirror);
  if (pieces_drawn(origin_on))
    plot_legend_entry(plot,
                      pieces_hidden_under(origin_on, {&origin_off, &pair_on, &mirror_on, &pair_off, &mirror_off})
                          ? "origin stable (hidden)"
                          : "origin stable",
                      0);
  // Where C+ and C- lie along the axis they hide the dashed origin.
  if (pieces_drawn(origin_off))
    plot_legend_entry(plot,
                      pieces_hidden_under(origin_off, {&pair_on, &mirror_on, &pair_off, &mirror_off})
                          ? "origin unstable (hidden)"
                          : "origin unstable",
                      3, LegendKey::Dashed);
  if (pieces_drawn(pair_on) || pieces_drawn(mirror_on)) plot_legend_entry(plot, "C+, C- stable", 2);
  if (pieces_drawn(pair_off) || pieces_drawn(mirror_off))
    plot_legend_entry(plot, "C+, C- unstable", 2, LegendKey::Dashed);

  // The request's rho and the threshold rho_H, wherever they are written,
  // with the digits that tell them apart, and rho from 1, where the pair
  // appears.
  const std::string rho_text = rho_h ? text_told_apart(*rho, {*rho_h, 1.0}, 4) : text_told_apart(*rho, {1.0}, 4);
  const std::string rho_h_text = rho_h ? text_told_apart(*rho_h, {*rho}, 4) : std::string();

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
    plot_label_clear(plot, spots, "vqp-lt", fmt::format("rho_H = {}", rho_h_text));
  }

  // 11. The request.
  if (x_c) {
    plot_user_marker(plot, *rho, *x_c, fmt::format("rho = {}: x_c = {}", rho_text, sig_text(*x_c, 4)));
  } else {
    plot_user_marker(plot, *rho, 0, fmt::format("rho = {}", rho_text));
  }

  // 12.-13. Caption and record.
  const std::string hopf_clause =
      rho_h ? fmt::format("; the model's Hopf threshold rho_H = {} (dashed) is where C+ and C- lose stability",
                          rho_h_text)
            : std::string();
  // The request's pair is stable or not as its place on the branches shows.
  const int request_side = hopf ? side_of_hopf(*rho, *sigma, *beta) : -1;
  const std::string pair_state = !x_c                ? std::string()
                                 : request_side > 0  ? std::string(" (C+ and C- unstable, past rho_H)")
                                 : request_side == 0 ? std::string(" (C+ and C- at rho_H)")
                                                     : std::string(" (C+ and C- stable)");
  const std::string x_c_clause = x_c ? fmt::format(", x_c = {}{}", sig_text(*x_c, 4), pair_state) : std::string();
  const std::string caption = fmt::format(
      "Equilibria of the Lorenz system (sigma = {}, beta = {}) for {} values of rho from {}, from the model: "
      "the origin and the pair C+ and C- at x = +-x_c that appears at rho = 1, each solid where stable and dashed "
      "where unstable{}. Marked: the request rho = {}: {} equilibria, origin {}{}.",
      sig_text(*sigma, 4), sig_text(*beta, 4), rhos.size(), range_text(0.05, rho_max), hopf_clause, rho_text,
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
      "The Hopf threshold rho_H of the Lorenz system over beta from {} (logarithmic axis) and sigma from {}: each "
      "of the {} x {} cells is one run of the model, shaded by its value; blank cells are inputs the model "
      "refuses (sigma must exceed beta + 1). Marked: the request, beta = {}, sigma = {}, rho_H = {}.",
      range_text(betas.front(), betas.back()), range_text(sigmas.front(), sigmas.back()),
      kBetaValues, kSigmaValues, sig_text(*beta, 4), sig_text(*sigma, 4), sig_text(*rho_h, 4));
  return finish_native_figure(context, "field", "Hopf threshold over the two parameters", caption, body, 340);
}

}  // namespace vq
