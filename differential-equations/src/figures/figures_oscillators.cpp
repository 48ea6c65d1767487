// Forced and free oscillators: the resonance curve, the frequency response
// in amplitude and phase, and the value of an initial value problem against
// its coefficient c.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "figures/bends.h"
#include "figures/figures.h"
#include "figures/panels.h"

namespace vq {

namespace {

constexpr size_t kResonanceFrequencies = 61;
// Frequencies a response curve may take beyond its even grid, where it
// bends: a lightly damped peak a pixel wide needs a dozen on each side.
constexpr size_t kResonanceBends = 60;
constexpr size_t kResponseFrequencies = 41;
constexpr size_t kResponseBends = 40;
constexpr size_t kFamilyBends = 31;
// The end of an axis that reaches no value of its own, only its lines'.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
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

  // 3.-4. One steady-state run per frequency: the even grid, and with a
  // peak the answer's peak itself and a point half its width either side,
  // so that a peak narrower than the grid's step is drawn to its top.
  // Without a peak the answer's largest amplitude, at w = 0 where the
  // steady-state capability takes no frequency, starts the curve.
  const double lo = 0.02 * *omega0;
  const double hi = 2.5 * *omega0;
  auto amplitude_at = [&](double w) -> std::optional<std::vector<std::optional<double>>> {
    if (context.runs >= context.limit) return std::nullopt;
    const std::optional<Outcome> run =
        solve_other(context, "steady_state_amplitude",
                    {{"a", InputValue(*m)}, {"b", InputValue(*c)}, {"c", InputValue(*k)}, {"F0", InputValue(*f0)},
                     {"w", InputValue(w)}});
    return std::vector<std::optional<double>>{run_number(run, "amplitude")};
  };
  std::vector<BendSample> samples;
  auto take = [&](double w) {
    if (!(w > 0) || std::any_of(samples.begin(), samples.end(), [&](const BendSample& s) { return s.x == w; })) return;
    if (std::optional<std::vector<std::optional<double>>> values = amplitude_at(w))
      insert_sample(samples, BendSample{w, std::move(*values)});
  };
  for (size_t i = 0; i < kResonanceFrequencies; ++i)
    take(i + 1 == kResonanceFrequencies ? hi : lo + (hi - lo) * static_cast<double>(i) / 60);
  if (peak && *omega_r > 0 && *omega_r < hi) {
    // The answer's own peak, which the steady-state capability, summing a
    // difference that vanishes there, may round below at extreme inputs.
    insert_sample(samples, BendSample{*omega_r, {*amplitude_max}});
    // A peak wider than two steps of the grid shows on it, and the bends
    // find its flanks.
    const double half_width = *c / (2 * *m);
    if (half_width < 2 * (hi - lo) / 60)
      for (double w : {*omega_r - half_width, *omega_r + half_width})
        if (w > lo && w < hi) take(w);
  }
  const bool answer_starts = !peak && std::isfinite(*amplitude_max);
  if (answer_starts) insert_sample(samples, BendSample{0, {*amplitude_max}});

  // 5.-6. Enough points, and an axis that reaches 0 and the reported peak.
  // Without a peak, where the amplitude has fallen to less than half its
  // largest by the grid's first frequency, a linear axis up to the largest
  // would leave the curve flat along its bottom: the axis is logarithmic,
  // over the values from the largest down.
  auto amplitude_points = [&] {
    std::vector<PlotPoint> points;
    for (const BendSample& s : samples)
      if (!s.values.empty() && s.values.front()) points.push_back({s.x, *s.values.front()});
    return points;
  };
  if (amplitude_points().size() < 5 + (answer_starts ? 1 : 0)) return std::nullopt;
  bool log_y = false;
  if (answer_starts) {
    std::vector<PlotPoint> runs;
    for (const PlotPoint& p : amplitude_points())
      if (p.x > 0) runs.push_back(p);
    const std::optional<std::pair<double, double>> drawn = finite_y_range_with_extras(runs, {0});
    const bool positive = std::all_of(runs.begin(), runs.end(), [](const PlotPoint& p) { return p.y > 0; });
    log_y = drawn && positive && *amplitude_max > 0 && *amplitude_max - 0 > 2 * (drawn->second - drawn->first);
  }

  // 7. More frequencies where the drawn curve bends by more than a pixel.
  BendFrame frame{BendAxis{0, hi, false, kPlotWidth},
                  {BendAxis{log_y ? *amplitude_max : 0, *amplitude_max, log_y, kPlotHeight}},
                  {0},
                  true};
  // A damped oscillator's response has one peak at most, which the samples
  // hold: no probes between them.
  const size_t bends = sample_bends(samples, {frame}, amplitude_at, kResonanceBends);
  const std::vector<PlotPoint> points = amplitude_points();
  // The frequencies run, without the answer's own points.
  std::vector<double> ws;
  for (const PlotPoint& p : points)
    if (p.x > 0 && !(peak && p.x == *omega_r)) ws.push_back(p.x);
  const std::optional<std::pair<double, double>> range = finite_y_range_with_extras(points, {*amplitude_max});
  if (!range || ws.empty()) return std::nullopt;

  // 8.-10. The plot.
  // The coefficients, or where they do not fit the headline's line those
  // that shape the curve (F0 only scales it), else what it draws: the
  // caption gives them all, and the headline is never cut.
  std::string title = fmt::format("m = {}, c = {}, k = {}, F0 = {}", sig_text(*m, 4), sig_text(*c, 4),
                                  sig_text(*k, 4), sig_text(*f0, 4));
  if (!title_fits(title))
    title = fmt::format("m = {}, c = {}, k = {}", sig_text(*m, 4), sig_text(*c, 4), sig_text(*k, 4));
  if (!title_fits(title)) title = "Steady-state amplitude against w";
  Plot plot = [&] {
    if (!log_y)
      return plot_with_ranges(0, hi, std::min(range->first, 0.0), range->second, "Forcing frequency w (rad/s)",
                              "Steady-state amplitude", title);
    const Plot linear = plot_with_ranges(0, hi, 0, 1, "Forcing frequency w (rad/s)", "Steady-state amplitude", title);
    // Past 1.38e308 the axis's top would be infinite.
    return plot_new(x_axis_scale(linear.x_axis.lo, linear.x_axis.hi),
                    y_axis_scale(range->first / 1.3, std::min(range->second * 1.3, std::numeric_limits<double>::max()),
                                 true),
                    "Forcing frequency w (rad/s)", "Steady-state amplitude", title);
  }();
  plot_curve(plot, points, 0);
  const bool unresolved =
      largest_bend(samples, BendFrame{BendAxis{plot.x_axis.lo, plot.x_axis.hi, false, kPlotWidth},
                                      {drawn_bend_axis(plot.y_axis)}, {0}, true}) > kUnresolvedBend;
  if (peak) {
    plot_vline(plot, *omega_r);
    plot_user_marker(plot, *omega_r, *amplitude_max,
                     fmt::format("w_r = {}, peak {}", sig_text(*omega_r, 4), sig_text(*amplitude_max, 4)));
  } else {
    plot_user_marker(plot, 0, *amplitude_max, fmt::format("no peak: largest {}", sig_text(*amplitude_max, 4)));
  }

  // 11.-12. Caption and record.
  const std::string closing =
      peak ? fmt::format("Marked: the practical-resonance frequency w_r = {} and peak amplitude {}.",
                         sig_text(*omega_r, 4), sig_text(*amplitude_max, 4))
           : fmt::format("The damping is too large for a peak: the amplitude only falls from its largest, {}, at w "
                         "= 0{}. Marked: w = 0, largest amplitude {}.",
                         sig_text(*amplitude_max, 4), log_y ? " (a logarithmic axis shows the fall)" : "",
                         sig_text(*amplitude_max, 4));
  const std::string caption = fmt::format(
      "Steady-state amplitude of m y'' + c y' + k y = F0 cos(w t) with m = {}, c = {}, k = {}, F0 = {}: amplitudes "
      "from the model's steady-state capability at {} frequencies from {}{} (natural frequency {} from the "
      "model).{} {}",
      sig_text(*m, 4), sig_text(*c, 4), sig_text(*k, 4), sig_text(*f0, 4), ws.size(), range_text(ws.front(), ws.back()),
      bends > 0 ? ", closer together where the curve bends" : "", sig_text(*omega0, 4),
      unresolved ? " " + std::string(kUnresolvedSentence) : std::string(), closing);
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
  // The grid's step near the natural frequency.
  const double grid_step =
      log_axis ? *omega0 * (std::pow(hi / lo, 1.0 / static_cast<double>(kResponseFrequencies - 1)) - 1)
               : (hi - lo) / static_cast<double>(kResponseFrequencies - 1);

  // 5. One run per damping value and frequency: the grid, the request's
  // own frequency, and where a damping's curves turn most (the amplitude's
  // peak, the natural frequency where the phase lag passes a quarter turn,
  // and half the resonance's width either side of it, which a lightly damped
  // peak narrower than the grid's step needs); then, once the axes are known
  // from every damping value, more wherever a drawn curve bends by more than
  // a pixel, on axes over all the values and over their bulk, which the
  // chart shows where a few lie far out.
  auto sampler = [&context](double d) -> BendSampler {
    return [&context, d](double v) -> std::optional<std::vector<std::optional<double>>> {
      if (context.runs >= context.limit) return std::nullopt;
      const std::optional<Outcome> run = resolve_with_numbers(context, {{"b", d}, {"w", v}});
      std::optional<double> amp = run_number(run, "amplitude");
      std::optional<double> lag = run_number(run, "phase_lag");
      // A frequency that gives one without the other draws neither.
      if (!amp || !lag) amp = lag = std::nullopt;
      return std::vector<std::optional<double>>{amp, lag};
    };
  };
  std::vector<BendCurve> curves;
  for (double d : dampings) {
    BendCurve curve{{}, sampler(d), kResponseBends};
    std::vector<double> xs = ws;
    xs.push_back(*w);
    // A resonance wider than two steps of the grid shows on it, and the
    // bends find its top.
    const double half_width = d / (2 * *a);
    const double squared = *omega0 * *omega0 - 2 * half_width * half_width;
    if (half_width < 2 * grid_step)
      for (double v : {*omega0, *omega0 - half_width, *omega0 + half_width, squared > 0 ? std::sqrt(squared) : 0.0})
        if (v >= lo && v <= hi) xs.push_back(v);
    for (double v : xs) {
      if (std::any_of(curve.samples.begin(), curve.samples.end(), [&](const BendSample& s) { return s.x == v; }))
        continue;
      if (std::optional<std::vector<std::optional<double>>> values = curve.sample(v))
        insert_sample(curve.samples, BendSample{v, std::move(*values)});
    }
    curves.push_back(std::move(curve));
  }
  BendFrame frame{BendAxis{lo, hi, log_axis, kPlotWidth},
                  {BendAxis{kNoValue, kNoValue, false, kPlotHeight}, BendAxis{kNoValue, kNoValue, false, kPlotHeight}},
                  {0, 1},
                  true};
  for (const BendCurve& curve : curves)
    for (const BendSample& s : curve.samples)
      for (size_t i = 0; i < 2 && i < s.values.size(); ++i)
        if (s.values[i] && std::isfinite(*s.values[i])) {
          BendAxis& axis = frame.y[i];
          axis.lo = std::isnan(axis.lo) ? *s.values[i] : std::min(axis.lo, *s.values[i]);
          axis.hi = std::isnan(axis.hi) ? *s.values[i] : std::max(axis.hi, *s.values[i]);
        }
  // Each response has one peak at most, which the samples hold: no probes
  // between them.
  size_t bends = sample_curve_bends(curves, {frame, bulk_frame(frame)});

  // 6.-9. Two panels, one above the other, each with a series per damping
  // value that keeps more than two points; nothing drawn, no figure.
  // Over frequencies of many decades the amplitudes fall over many decades
  // too, and a sharp resonance rises over decades above its flanks: a
  // logarithmic amplitude axis shows them all where they are positive over
  // decades, as a linear one would not beside the peak.
  const std::string marker = fmt::format("w = {}", sig_text(*w, 4));
  AxisScale top_y, bottom_y;
  ChartShown shown_top, shown_bottom;
  std::vector<std::string> top_names, bottom_names;
  size_t drawn = 0;
  auto panels = [&] {
    std::vector<NamedSeries> top, bottom;
    for (size_t i = 0; i < curves.size(); ++i) {
      std::vector<PlotPoint> amplitudes, phases;
      for (const BendSample& s : curves[i].samples) {
        if (s.values.size() < 2 || !s.values[0] || !s.values[1]) continue;
        amplitudes.push_back({s.x, *s.values[0]});
        phases.push_back({s.x, *s.values[1]});
      }
      if (amplitudes.size() <= 2) continue;
      const std::string name = fmt::format("b = {}", sig_text(dampings[i], 4));
      top.push_back(NamedSeries{name, std::move(amplitudes)});
      bottom.push_back(NamedSeries{name, std::move(phases)});
    }
    drawn = top.size();
    top_names = series_names(top);
    bottom_names = series_names(bottom);
    shown_top = ChartShown{};
    shown_bottom = ChartShown{};
    const std::string upper = series_panel(
        top, "Forcing frequency w (rad/s)", "Amplitude", fmt::format("amplitude {}", sig_text(*amplitude, 4)),
        SeriesPoint{true, *w, *amplitude}, marker, log_axis, false, {.comparisons = true}, &shown_top, &top_y);
    const std::string lower = series_panel(bottom, "Forcing frequency w (rad/s)", "Phase lag (rad)",
                                           fmt::format("phase lag {} rad", sig_text(*phase_lag, 4)),
                                           SeriesPoint{true, *w, *phase_lag}, marker, log_axis, true,
                                           {.comparisons = true}, &shown_bottom, &bottom_y);
    return stack_panels(upper, lower);
  };
  std::pair<std::string, double> stack = panels();
  if (drawn == 0) return std::nullopt;
  // The panels may zoom in further (on the request's value, where the
  // others dwarf it): the curves bend on the axes drawn as well.
  BendFrame shown = frame;
  shown.y = {drawn_bend_axis(top_y), drawn_bend_axis(bottom_y)};
  if (const size_t more = sample_curve_bends(curves, {shown})) {
    bends += more;
    stack = panels();
    shown.y = {drawn_bend_axis(top_y), drawn_bend_axis(bottom_y)};
  }
  const bool unresolved = !curves_resolved(curves, {shown});
  const auto& [body, height] = stack;

  // 10.-11. Caption and record.
  std::string caption = fmt::format(
      "Steady-state response of a y'' + b y' + c y = F0 cos(w t) with a = {}, c = {}, F0 = {}: amplitude (top) and "
      "phase lag (bottom) from the model at {} evenly spaced forcing frequencies{} for {} damping coefficients.{} "
      "Marked: the request w = {}, amplitude {}, phase lag {} rad, gain {}.",
      sig_text(*a, 4), sig_text(*c, 4), sig_text(*f0, 4), ws.size(),
      bends > 0 ? ", and more where a curve bends," : "", drawn,
      unresolved ? " " + std::string(kUnresolvedSentence) : std::string(), sig_text(*w, 4),
      sig_text(*amplitude, 4), sig_text(*phase_lag, 4), sig_text(*gain, 4));
  const std::string hidden_top = hidden_series_text(top_names, shown_top);
  const std::string hidden_bottom = hidden_series_text(bottom_names, shown_bottom);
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

  // 4.-6. One run per initial value and c, the request's own c on its own
  // curve, then more values of c wherever a drawn curve bends by more than
  // a pixel, on axes over all the values, over their bulk, and as the panel
  // draws them.
  auto sampler = [&context](double v) -> BendSampler {
    return [&context, v](double cv) -> std::optional<std::vector<std::optional<double>>> {
      if (context.runs >= context.limit) return std::nullopt;
      if (!std::isfinite(v) || !std::isfinite(cv)) return std::vector<std::optional<double>>{std::nullopt};
      const std::optional<Outcome> run = resolve_with_inputs(context, {{"y0", InputValue(v)}, {"c", InputValue(cv)}});
      return std::vector<std::optional<double>>{run_number(run, "y")};
    };
  };
  std::vector<BendCurve> family;
  BendFrame frame{BendAxis{cs.front(), cs.back(), log_c, kPlotWidth}, {BendAxis{*y, *y, false, kPlotHeight}}, {0}, true};
  for (double v : starts) {
    BendCurve curve{{}, sampler(v), kFamilyBends};
    std::vector<double> xs = cs;
    if (v == *y0) xs.push_back(*c);
    sample_curve_at(curve, xs, frame.y[0]);
    family.push_back(std::move(curve));
  }
  size_t bends = sample_curve_bends(family, {frame, bulk_frame(frame)}, kBendTolerance, kBendProbes);

  // 7. The panel.
  AxisScale drawn_y;
  ChartShown chart;
  std::vector<std::string> names;
  auto panel = [&]() -> std::optional<std::string> {
    std::vector<NamedSeries> curves;
    for (size_t i = 0; i < family.size(); ++i) {
      std::vector<PlotPoint> points;
      for (const BendSample& s : family[i].samples)
        if (!s.values.empty() && s.values.front()) points.push_back({s.x, *s.values.front()});
      if (points.size() < 2) continue;
      curves.push_back(NamedSeries{fmt::format("y0 = {}", sig_text(starts[i], 4)), std::move(points)});
    }
    if (curves.empty()) return std::nullopt;
    names = series_names(curves);
    chart = ChartShown{};
    return series_panel(curves, "Coefficient of y, c", "y(t)", fmt::format("y = {}", sig_text(*y, 4)),
                        SeriesPoint{true, *c, *y}, fmt::format("y0 = {}, c = {}", sig_text(*y0, 4), sig_text(*c, 4)),
                        log_c, false, {.comparisons = true}, &chart, &drawn_y);
  };
  std::optional<std::string> body = panel();
  if (!body) return std::nullopt;
  BendFrame shown = frame;
  shown.y = {drawn_bend_axis(drawn_y)};
  if (const size_t more = sample_curve_bends(family, {shown})) {
    bends += more;
    body = panel();
    if (!body) return std::nullopt;
    shown.y = {drawn_bend_axis(drawn_y)};
  }
  const bool unresolved = !curves_resolved(family, {shown});

  // 8.-9. Caption and record.
  std::vector<std::string> start_texts;
  for (double v : starts) start_texts.push_back(sig_text(v, 4));
  const std::string caption = fmt::format(
      "y(t) against c from {}{}, one curve for each initial value y0 ({}), {} evenly spaced points per curve{} "
      "computed by the model, other inputs as entered.{} Marked: the request, c = {}, y = {}.",
      range_text(cs.front(), cs.back()), log_c ? " on a logarithmic axis" : "",
      join_texts(start_texts, ", "), kFamilyPoints, bends > 0 ? " and more where it bends," : "",
      unresolved ? " " + std::string(kUnresolvedSentence) : std::string(), sig_text(*c, 4), sig_text(*y, 4)) +
      hidden_series_text(names, chart);
  return finish_native_figure(context, "curve-2", "Value at time t against the coefficient c, for three initial values",
                              caption, *body, 340);
}

}  // namespace vq
