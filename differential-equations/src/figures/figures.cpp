// The subject figure dispatcher and the routines its builders share.
#include "figures/figures.h"
#include "base/saturate.h"

#include <algorithm>
#include <cmath>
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

std::string mark_sentence(const Plot& plot, double x, double y, std::string_view marked, std::string_view request) {
  const std::string where = plot_outside_text(plot, x, y);
  if (where.empty()) return fmt::format("Marked: {}.", marked);
  return fmt::format("The request, {}, lies {} (not ringed).", request, where);
}

}  // namespace vq
