// Forced and free oscillators: the resonance curve, the frequency response
// in amplitude and phase, and the value of an initial value problem against
// its coefficient c.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "figures/figures.h"
#include "figures/panels.h"

namespace vq {

namespace {

constexpr size_t kResonanceFrequencies = 61;
constexpr size_t kResponseFrequencies = 41;
constexpr size_t kFamilyPoints = 31;
// A frequency range wider than this factor (twenty times the usual 0.05 to
// 2.5 times the natural frequency) is sampled and drawn on a log axis: on a
// linear one the curves run flat beside a request far below or above the
// natural frequency, and what they do near it is squeezed against an edge.
constexpr double kLinearFrequencySpan = 1000;

// The first run's output of that name when the run solved and it is finite.
std::optional<double> run_number(const std::optional<Outcome>& run, std::string_view name) {
  if (!run) return std::nullopt;
  return answer_number(*run, name);
}

}  // namespace

std::optional<double> natural_frequency_run(FigureContext& context, double m, double c, double k) {
  const std::optional<Outcome> run = solve_other(
      context, "damped_oscillator_parameters", {{"m", InputValue(m)}, {"c", InputValue(c)}, {"k", InputValue(k)}});
  const std::optional<double> omega0 = run_number(run, "omega0");
  if (!omega0 || !(*omega0 > 0)) return std::nullopt;
  return omega0;
}

std::optional<std::pair<double, double>> finite_y_range_with_extras(const std::vector<PlotPoint>& points,
                                                                    const std::vector<double>& extras) {
  std::vector<PlotPoint> extra_points;
  for (double v : extras) extra_points.push_back({0, v});
  return finite_y_range(points, extra_points);
}

std::optional<FigureRecord> resonance_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1. The request and its answer.
  const std::optional<double> m = figure_number_input(context, "m");
  const std::optional<double> c = figure_number_input(context, "c");
  const std::optional<double> k = figure_number_input(context, "k");
  const std::optional<double> f0 = figure_number_input(context, "F0");
  const std::optional<double> omega_r = answer_number(context.answer, "omega_r");
  const std::optional<double> amplitude_max = answer_number(context.answer, "amplitude_max");
  if (!m || !c || !k || !f0 || !omega_r || !amplitude_max) return std::nullopt;
  const bool peak = answer_output_text(context.answer.values, "has_peak") == "yes";

  // 2. The natural frequency sets the range.
  const std::optional<double> omega0 = natural_frequency_run(context, *m, *c, *k);
  if (!omega0) return std::nullopt;

  // 3.-4. One steady-state run per frequency.
  const double lo = 0.02 * *omega0;
  const double hi = 2.5 * *omega0;
  std::vector<double> ws;
  for (size_t i = 0; i < kResonanceFrequencies; ++i)
    ws.push_back(i + 1 == kResonanceFrequencies ? hi : lo + (hi - lo) * static_cast<double>(i) / 60);
  std::vector<PlotPoint> points;
  for (double w : ws) {
    const std::optional<Outcome> run =
        solve_other(context, "steady_state_amplitude",
                    {{"a", InputValue(*m)}, {"b", InputValue(*c)}, {"c", InputValue(*k)}, {"F0", InputValue(*f0)},
                     {"w", InputValue(w)}});
    if (const std::optional<double> amplitude = run_number(run, "amplitude")) points.push_back({w, *amplitude});
  }

  // 5.-6. Enough points, and an axis that reaches 0 and the reported peak.
  // Without a peak the largest amplitude, at w = 0, is only named: the axis
  // reaches it while the curve keeps half the height, never so far that the
  // curve runs flat along the bottom.
  if (points.size() < 5) return std::nullopt;
  std::optional<std::pair<double, double>> range = finite_y_range_with_extras(points, {0, *amplitude_max});
  if (!peak) {
    const std::optional<std::pair<double, double>> drawn = finite_y_range_with_extras(points, {0});
    if (drawn && range && range->second - range->first > 2 * (drawn->second - drawn->first)) range = drawn;
  }
  if (!range) return std::nullopt;

  // 7.-9. The plot.
  Plot plot = plot_with_ranges(
      0, ws.back(), range->first, range->second, "Forcing frequency w (rad/s)", "Steady-state amplitude",
      fmt::format("m = {}, c = {}, k = {}, F0 = {}", sig_text(*m, 4), sig_text(*c, 4), sig_text(*k, 4),
                  sig_text(*f0, 4)));
  plot_curve(plot, points, 0);
  if (peak) {
    plot_vline(plot, *omega_r);
    plot_user_marker(plot, *omega_r, *amplitude_max,
                     fmt::format("w_r = {}, peak {}", sig_text(*omega_r, 4), sig_text(*amplitude_max, 4)));
  } else {
    plot_user_marker(plot, points.front().x, points.front().y,
                     fmt::format("no peak: largest {}", sig_text(*amplitude_max, 4)));
  }

  // 10.-11. Caption and record.
  const std::string closing =
      peak ? fmt::format("Marked: the practical-resonance frequency w_r = {} and peak amplitude {}.",
                         sig_text(*omega_r, 4), sig_text(*amplitude_max, 4))
           : fmt::format("The damping is too large for a peak: the amplitude only falls (largest {}).",
                         sig_text(*amplitude_max, 4));
  const std::string caption = fmt::format(
      "Steady-state amplitude of m y'' + c y' + k y = F0 cos(w t) with m = {}, c = {}, k = {}, F0 = {}: amplitudes "
      "from the model's steady-state capability at {} frequencies from {} to {} (natural frequency {} from the "
      "model). {}",
      sig_text(*m, 4), sig_text(*c, 4), sig_text(*k, 4), sig_text(*f0, 4), points.size(), sig_text(ws.front(), 4),
      sig_text(ws.back(), 4), sig_text(*omega0, 4), closing);
  return finish_plot_figure(context, "response", "Practical resonance: the amplitude against the forcing frequency",
                              caption, plot);
}

std::optional<FigureRecord> frequency_response_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1. The request and its answer.
  const std::optional<double> a = figure_number_input(context, "a");
  const std::optional<double> b = figure_number_input(context, "b");
  const std::optional<double> c = figure_number_input(context, "c");
  const std::optional<double> f0 = figure_number_input(context, "F0");
  const std::optional<double> w = figure_number_input(context, "w");
  const std::optional<double> amplitude = answer_number(context.answer, "amplitude");
  const std::optional<double> phase_lag = answer_number(context.answer, "phase_lag");
  const std::optional<double> gain = answer_number(context.answer, "gain");
  if (!a || !b || !c || !f0 || !w || !amplitude || !phase_lag || !gain) return std::nullopt;

  // 2. The natural frequency sets the range.
  const std::optional<double> omega0 = natural_frequency_run(context, *a, std::max(*b, 0.0), *c);
  if (!omega0) return std::nullopt;

  // 3.-4. Damping values and frequencies; the request's frequency is always
  // inside the range, a fifth inside its end or its start.
  const std::vector<double> dampings =
      *b > 0 ? std::vector<double>{0.5 * *b, *b, 2 * *b, 4 * *b} : std::vector<double>{*b};
  const double past_request = 1.2 * *w;
  const double hi = std::isnan(past_request) ? 2.5 * *omega0 : std::max(2.5 * *omega0, past_request);
  const double before_request = *w / 1.2;
  const double lo = *w > 0 && before_request < 0.05 * *omega0 ? before_request : 0.05 * *omega0;
  const bool log_axis = hi / lo > kLinearFrequencySpan;
  const std::vector<double> ws = sample_grid(lo, hi, kResponseFrequencies, log_axis);

  // 5. One run per damping value and frequency.
  std::vector<NamedSeries> top, bottom;
  for (double d : dampings) {
    std::vector<PlotPoint> amplitudes, phases;
    for (double v : ws) {
      const std::optional<Outcome> run = resolve_with_numbers(context, {{"b", d}, {"w", v}});
      const std::optional<double> amp = run_number(run, "amplitude");
      const std::optional<double> lag = run_number(run, "phase_lag");
      if (!amp || !lag) continue;
      amplitudes.push_back({v, *amp});
      phases.push_back({v, *lag});
    }
    if (amplitudes.size() <= 2) continue;
    const std::string name = fmt::format("b = {}", sig_text(d, 4));
    top.push_back(NamedSeries{name, std::move(amplitudes)});
    bottom.push_back(NamedSeries{name, std::move(phases)});
  }

  // 6. Nothing drawn.
  if (top.empty()) return std::nullopt;

  // 7.-9. Two panels, one above the other.
  // Over frequencies of many decades the amplitudes fall over many decades
  // too: a logarithmic amplitude axis shows them all where they are
  // positive over decades, as a linear one would not beside the peak.
  const std::string marker = fmt::format("w = {}", sig_text(*w, 4));
  ChartShown shown_top, shown_bottom;
  const std::string upper =
      series_panel(top, "Forcing frequency w (rad/s)", "Amplitude", fmt::format("amplitude {}", sig_text(*amplitude, 4)),
                   SeriesPoint{true, *w, *amplitude}, marker, log_axis, !log_axis, {.comparisons = true},
                   &shown_top);
  const std::string lower = series_panel(bottom, "Forcing frequency w (rad/s)", "Phase lag (rad)",
                                         fmt::format("phase lag {} rad", sig_text(*phase_lag, 4)),
                                         SeriesPoint{true, *w, *phase_lag}, marker, log_axis, true,
                                         {.comparisons = true}, &shown_bottom);
  const auto [body, height] = stack_panels(upper, lower);

  // 10.-11. Caption and record.
  std::string caption = fmt::format(
      "Steady-state response of a y'' + b y' + c y = F0 cos(w t) with a = {}, c = {}, F0 = {}: amplitude (top) and "
      "phase lag (bottom) from the model at {} forcing frequencies for {} damping coefficients. Marked: the request "
      "w = {}, amplitude {}, phase lag {} rad, gain {}.",
      sig_text(*a, 4), sig_text(*c, 4), sig_text(*f0, 4), ws.size(), top.size(), sig_text(*w, 4),
      sig_text(*amplitude, 4), sig_text(*phase_lag, 4), sig_text(*gain, 4));
  const std::string hidden_top = hidden_series_text(series_names(top), shown_top);
  const std::string hidden_bottom = hidden_series_text(series_names(bottom), shown_bottom);
  if (!hidden_top.empty()) caption += " Amplitude:" + hidden_top;
  if (!hidden_bottom.empty()) caption += " Phase lag:" + hidden_bottom;
  return finish_native_figure(context, "response", "Frequency response of the forced oscillator", caption, body,
                              height);
}

std::optional<FigureRecord> ivp_family_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1. The request and its answer.
  const std::optional<double> c = figure_number_input(context, "c");
  const std::optional<double> y0 = figure_number_input(context, "y0");
  const std::optional<double> y = answer_number(context.answer, "y");
  if (!c || !y0 || !y) return std::nullopt;

  // 2.-3. Values of c a decade either side (geometric), or 5 either side;
  // three initial values.
  const bool log_c = *c > 0;
  const std::vector<double> cs =
      log_c ? sample_grid(*c / 10, 10 * *c, kFamilyPoints, true) : sample_grid(*c - 5, *c + 5, kFamilyPoints, false);
  const std::vector<double> starts =
      *y0 == 0 ? std::vector<double>{0, 0.5, 1} : std::vector<double>{*y0, 0.5 * *y0, 2 * *y0};

  // 4.-6. One run per initial value and c.
  std::vector<NamedSeries> curves;
  for (double v : starts) {
    std::vector<PlotPoint> points;
    for (double cv : cs) {
      if (!std::isfinite(v) || !std::isfinite(cv)) continue;
      const std::optional<Outcome> run = resolve_with_inputs(context, {{"y0", InputValue(v)}, {"c", InputValue(cv)}});
      if (const std::optional<double> value = run_number(run, "y")) points.push_back({cv, *value});
    }
    if (points.size() < 2) continue;
    curves.push_back(NamedSeries{fmt::format("y0 = {}", sig_text(v, 4)), std::move(points)});
  }
  if (curves.empty()) return std::nullopt;

  // 7. The panel.
  ChartShown shown;
  const std::string body = series_panel(curves, "Coefficient of y, c", "y(t)", fmt::format("y = {}", sig_text(*y, 4)),
                                        SeriesPoint{true, *c, *y},
                                        fmt::format("y0 = {}, c = {}", sig_text(*y0, 4), sig_text(*c, 4)), log_c,
                                        false, {.comparisons = true}, &shown);

  // 8.-9. Caption and record.
  std::vector<std::string> start_texts;
  for (double v : starts) start_texts.push_back(sig_text(v, 4));
  const std::string caption = fmt::format(
      "y(t) against c from {} to {}{}, one curve for each initial value y0 ({}), {} points per curve computed by the "
      "model, other inputs as entered. Marked: the request, c = {}, y = {}.",
      sig_text(cs.front(), 4), sig_text(cs.back(), 4), log_c ? " on a logarithmic axis" : "",
      join_texts(start_texts, ", "), kFamilyPoints, sig_text(*c, 4), sig_text(*y, 4)) +
      hidden_series_text(series_names(curves), shown);
  return finish_native_figure(context, "curve-2", "Value at time t against the coefficient c, for three initial values",
                              caption, body, 340);
}

}  // namespace vq
