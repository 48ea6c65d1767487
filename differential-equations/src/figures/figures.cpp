// The subject figure dispatcher and the routines its builders share.
#include "figures/figures.h"
#include "base/saturate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>

namespace vq {

namespace {

// Per capability key, the builders in the order their figures appear. Keys
// are compared byte for byte.
constexpr FigureCall kFigureCalls[] = {
    {"slope_field", slope_field_figure, ""},
    {"euler_method", method_steps_figure, "Euler's method"},
    {"midpoint_method", method_steps_figure, "midpoint method"},
    {"improved_euler_method", method_steps_figure, "improved Euler method"},
    {"backward_euler_method", method_steps_figure, "backward Euler method"},
    {"runge_kutta_4", method_steps_figure, "fourth-order Runge-Kutta method"},
    {"euler_error_exponential", euler_error_figure, ""},
    {"robin_eigenvalues", robin_eigenvalues_figure, ""},
    {"sturm_liouville_eigenvalues", eigenvalue_ladders_figure, ""},
    {"fourier_sine_coefficient", fourier_coefficients_figure, ""},
    {"damped_oscillator_parameters", damping_case_map_figure, ""},
    {"logistic_map_lyapunov", attractor_map_figure, ""},
    {"lorenz_hopf_threshold", hopf_threshold_figure, ""},
    {"characteristic_roots", root_locus_figure, ""},
    {"partial_fraction_residues", poles_figure, ""},
    {"linear_system_stability", system_matrix_figure, ""},
    {"practical_resonance", resonance_figure, ""},
    {"steady_state_amplitude", frequency_response_figure, ""},
    {"second_order_homogeneous_ivp", ivp_family_figure, ""},
    {"autonomous_equilibria", phase_line_figure, ""},
    {"logistic_harvesting", harvesting_figure, ""},
    {"logistic_map_fixed_points", cobweb_figure, "fixed-points"},
    {"logistic_map_two_cycle", logistic_bifurcation_figure, ""},
    {"logistic_map_two_cycle", cobweb_figure, "two-cycle"},
    {"lorenz_equilibria", lorenz_equilibria_figure, ""},
    {"brusselator_hopf", brusselator_figure, ""},
    {"competing_species_equilibrium", competing_species_figure, ""},
    {"lotka_volterra_equilibrium", predator_prey_figure, ""},
    {"nonlinear_equilibrium_type", equilibrium_portrait_figure, ""},
    {"runge_kutta_4_system", rk4_orbits_figure, ""},
    {"phase_portrait_2x2", linear_portrait_figure, ""},
    {"phase_portrait_2x2", trace_determinant_figure, ""},
    {"heat_ftcs_steps", ftcs_stability_map_figure, ""},
    {"heat_ftcs_steps", rod_heat_map_figure, ""},
    {"heat_ftcs_steps", heat_steps_figure, "explicit"},
    {"crank_nicolson_steps", heat_steps_figure, "crank-nicolson"},
    {"dalembert_solution", profiles_figure, "dalembert"},
    {"wave_equation_string_series", profiles_figure, "wave"},
    {"heat_equation_series", profiles_figure, "heat"},
    {"laplace_equation_rectangle", plate_temperature_figure, ""},
};

}  // namespace

std::span<const FigureCall> figure_calls() { return kFigureCalls; }

void build_native_figures(std::vector<FigureRecord>& out, FigureContext& context) {
  for (const FigureCall& call : kFigureCalls) {
    if (call.key != context.key) continue;
    if (std::optional<FigureRecord> record = call.build(context, call.variant)) out.push_back(std::move(*record));
  }
}

FigureRecord finish_plot_figure(const FigureContext& context, std::string_view kind, std::string_view title,
                                std::string_view caption, const Plot& plot) {
  const FinishedPlot finished = plot_finish_sized(plot);
  return finish_native_figure(context, kind, title, caption, finished.body, finished.height);
}

std::optional<double> figure_number_input(const FigureContext& context, std::string_view name) {
  // Only the first SI entry of the name counts; a later one is not consulted.
  for (const auto& [si_name, value] : context.answer.si) {
    if (si_name != name) continue;
    if (std::isfinite(value)) return value;
    break;
  }
  std::optional<std::vector<double>> given = context_input_numbers(context, name);
  if (given && given->size() == 1) return given->front();
  return std::nullopt;
}

std::optional<std::pair<double, double>> finite_y_range(const std::vector<PlotPoint>& first,
                                                        const std::vector<PlotPoint>& second) {
  std::optional<std::pair<double, double>> range;
  for (const std::vector<PlotPoint>* list : {&first, &second}) {
    for (const PlotPoint& p : *list) {
      if (!std::isfinite(p.y)) continue;
      if (!range) {
        range = std::pair{p.y, p.y};
      } else {
        range->first = std::min(range->first, p.y);
        range->second = std::max(range->second, p.y);
      }
    }
  }
  return range;
}

std::optional<std::pair<double, double>> finite_x_range(const std::vector<PlotPoint>& points) {
  std::optional<std::pair<double, double>> range;
  for (const PlotPoint& p : points) {
    if (!std::isfinite(p.x)) continue;
    if (!range) {
      range = std::pair{p.x, p.x};
    } else {
      range->first = std::min(range->first, p.x);
      range->second = std::max(range->second, p.x);
    }
  }
  return range;
}

void draw_stems(Plot& plot, const std::vector<PlotPoint>& points) {
  for (const PlotPoint& p : points) {
    plot_curve(plot, {{p.x, 0}, {p.x, p.y}}, 0);
    plot_dot(plot, p.x, p.y, 0, 4);
  }
}

std::vector<std::string> leading_value_texts(const std::vector<PlotPoint>& points, size_t limit) {
  std::vector<std::string> out;
  for (size_t i = 0; i < points.size() && i < limit; ++i) out.push_back(sig_text(points[i].y, 4));
  return out;
}

std::string append_ellipsis(std::string_view text) { return std::string(text) + ", ..."; }

std::string join_texts(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
  return out;
}

std::vector<double> extended_to(const std::vector<double>& values, double v) {
  std::vector<double> out = values;
  if (out.empty() || v < out.front()) {
    out.insert(out.begin(), v);
  } else if (v > out.back()) {
    out.push_back(v);
  }
  return out;
}

bool widening_keeps_half(const Plot& drawn, const Plot& widened) {
  // A widening to exactly twice the span keeps half: the few ulps of a
  // request's time summed step by step do not count against it.
  auto within = [](const AxisScale& from, const AxisScale& to) {
    const double span = from.hi - from.lo, wide = to.hi - to.lo;
    return std::isfinite(span) && std::isfinite(wide) && wide <= 2 * span * (1 + 1e-9);
  };
  return within(drawn.x_axis, widened.x_axis) && within(drawn.y_axis, widened.y_axis);
}

std::optional<Plot> plot_keeping_near(const std::vector<PlotPoint>& near,
                                      const std::vector<std::vector<PlotPoint>>& far, bool fitted,
                                      std::string_view x_label, std::string_view y_label, std::string_view title) {
  struct Extent {
    std::optional<std::pair<double, double>> x, y;
    void add(const PlotPoint& p) {
      for (auto [range, v] : {std::pair{&x, p.x}, std::pair{&y, p.y}}) {
        if (!std::isfinite(v)) continue;
        *range = *range ? std::pair{std::min((*range)->first, v), std::max((*range)->second, v)} : std::pair{v, v};
      }
    }
  };
  auto plot_over = [&](const Extent& e) {
    return fitted ? plot_fitted({e.x->first, e.x->second}, {e.y->first, e.y->second}, x_label, y_label, title)
                  : plot_with_ranges(e.x->first, e.x->second, e.y->first, e.y->second, x_label, y_label, title);
  };
  Extent near_extent;
  for (const PlotPoint& p : near) near_extent.add(p);
  if (!near_extent.x || !near_extent.y) return std::nullopt;
  const Plot drawn = plot_over(near_extent);
  Plot plot = drawn;
  Extent wide = near_extent;
  for (const std::vector<PlotPoint>& group : far) {
    Extent trial = wide;
    for (const PlotPoint& p : group) trial.add(p);
    Plot widened = plot_over(trial);
    if (!widening_keeps_half(drawn, widened)) continue;
    wide = trial;
    plot = std::move(widened);
  }
  return plot;
}

std::vector<PlotPoint> cut_at_plot_edge(const Plot& plot, const std::vector<PlotPoint>& points) {
  // The cut lies a little past the visible range, which the clip then trims
  // to the edge itself.
  const VisibleRange r = plot_visible_range(plot);
  const double mx = 0.02 * (r.x_right - r.x_left), my = 0.02 * (r.y_top - r.y_bottom);
  const double x_lo = r.x_left - mx, x_hi = r.x_right + mx, y_lo = r.y_bottom - my, y_hi = r.y_top + my;
  auto inside = [&](const PlotPoint& p) { return p.x >= x_lo && p.x <= x_hi && p.y >= y_lo && p.y <= y_hi; };
  std::vector<PlotPoint> out;
  for (const PlotPoint& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) break;
    if (inside(p)) {
      out.push_back(p);
      continue;
    }
    if (out.empty()) break;
    // The fraction of the segment from the last point kept to this one that
    // stays within the range, by the first bound it crosses.
    const PlotPoint q = out.back();
    double t = 1;
    if (p.x > x_hi) t = std::min(t, (x_hi - q.x) / (p.x - q.x));
    if (p.x < x_lo) t = std::min(t, (x_lo - q.x) / (p.x - q.x));
    if (p.y > y_hi) t = std::min(t, (y_hi - q.y) / (p.y - q.y));
    if (p.y < y_lo) t = std::min(t, (y_lo - q.y) / (p.y - q.y));
    out.push_back({q.x + t * (p.x - q.x), q.y + t * (p.y - q.y)});
    break;
  }
  return out;
}

bool leaves_plot(const Plot& plot, const std::vector<PlotPoint>& points) {
  // Judged on the pixels as the document writes them, to a tenth: a point
  // beyond the frame, or within 0.6 pixels of it, takes the line to the
  // plot's edge, where it is cut.
  const double left = std::min(plot.x_axis.px_from, plot.x_axis.px_to) + 0.6;
  const double right = std::max(plot.x_axis.px_from, plot.x_axis.px_to) - 0.6;
  const double top = std::min(plot.y_axis.px_from, plot.y_axis.px_to) + 0.6;
  const double bottom = std::max(plot.y_axis.px_from, plot.y_axis.px_to) - 0.6;
  return std::any_of(points.begin(), points.end(), [&](const PlotPoint& p) {
    const auto [px, py] = plot_to_px(plot, p.x, p.y);
    const double x = std::strtod(svg_fixed1(px).c_str(), nullptr), y = std::strtod(svg_fixed1(py).c_str(), nullptr);
    return !(x >= left && x <= right && y >= top && y <= bottom);
  });
}

std::string mark_sentence(const Plot& plot, double x, double y, std::string_view marked, std::string_view request) {
  const std::string where = plot_outside_text(plot, x, y);
  if (where.empty()) return fmt::format("Marked: {}.", marked);
  return fmt::format("The request, {}, lies {} (not ringed).", request, where);
}

}  // namespace vq
