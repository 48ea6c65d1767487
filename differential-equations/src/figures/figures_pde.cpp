// The heat and wave figures: heat-scheme steps as profiles and as a heat map
// of the rod, where the explicit scheme's stability verdict changes, profiles
// of the heat, string and d'Alembert solutions at four times, and the steady
// temperature of a plate. Every profile value and every cell is a run of the
// model.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "base/saturate.h"
#include "figures/bends.h"
#include "figures/cells.h"
#include "figures/figures.h"
#include "figures/panels.h"

namespace vq {

namespace {

constexpr size_t kMostProfileNodes = 200;
constexpr size_t kMostRodNodes = 40;
constexpr size_t kProfileTextValues = 9;
constexpr size_t kRodSteps = 7;

// How a profile after some steps compares with the initial one, to within
// rounding of the initial profile's size.
enum class ProfileChange {
  Unchanged,    // every node as it was: a steady state
  Smooth,       // within the initial values' range, no new turning points
  Zigzag,       // more turning points, still within the initial range
  Oscillating,  // past the initial range
};

// The turns of a profile: sign changes between neighbouring differences,
// differences within the tolerance skipped.
size_t profile_turns(const std::vector<double>& values, double tolerance) {
  size_t turns = 0;
  int last = 0;
  for (size_t i = 1; i < values.size(); ++i) {
    const double d = values[i] - values[i - 1];
    if (!(std::fabs(d) > tolerance)) continue;
    const int sign = d > 0 ? 1 : -1;
    if (last != 0 && sign != last) ++turns;
    last = sign;
  }
  return turns;
}

ProfileChange profile_change(const std::vector<double>& initial, const std::vector<double>& later) {
  double size = 0, lo = 0, hi = 0;
  for (size_t i = 0; i < initial.size(); ++i) {
    size = std::max(size, std::fabs(initial[i]));
    lo = i == 0 ? initial[i] : std::min(lo, initial[i]);
    hi = i == 0 ? initial[i] : std::max(hi, initial[i]);
  }
  const double tolerance = 1e-9 * size;
  double moved = 0;
  bool outside = false;
  for (size_t i = 0; i < later.size() && i < initial.size(); ++i) {
    moved = std::max(moved, std::fabs(later[i] - initial[i]));
    outside = outside || later[i] > hi + tolerance || later[i] < lo - tolerance;
  }
  if (!(moved > tolerance)) return ProfileChange::Unchanged;
  if (outside) return ProfileChange::Oscillating;
  if (profile_turns(later, tolerance) > profile_turns(initial, tolerance)) return ProfileChange::Zigzag;
  return ProfileChange::Smooth;
}

// "1 step", "3 steps".
std::string steps_text(int64_t n) { return n == 1 ? std::string("1 step") : fmt::format("{} steps", n); }

// What the explicit scheme's two drawn profiles show, one at a ratio within
// the stability limit 1/2 and one beyond it.
std::string explicit_steps_text(ProfileChange within, ProfileChange beyond, int64_t n) {
  if (within == ProfileChange::Unchanged && beyond == ProfileChange::Unchanged)
    return "the profile is a steady state (a straight line between the held ends), so neither ratio changes it";
  std::string_view below = within == ProfileChange::Smooth      ? "the peak spreads smoothly"
                           : within == ProfileChange::Unchanged ? "the profile stays as it is"
                                                                : "the profile oscillates";
  // A sawtooth grows only once it reaches past the values it started from;
  // after fewer steps the drawn profile shows its first wiggles.
  const std::string above = beyond == ProfileChange::Oscillating ? std::string("a sawtooth grows")
                            : beyond == ProfileChange::Zigzag
                                ? fmt::format("after {} a sawtooth starts, still within the initial values",
                                              steps_text(n))
                            : beyond == ProfileChange::Unchanged
                                ? std::string("the profile stays as it is")
                                : fmt::format("no sawtooth shows after {}", steps_text(n));
  return fmt::format("below it {}, above it {}", below, above);
}

// Whether the profiles stand: each is the first one scaled, at the same
// positions, to within a thousandth of the largest value drawn (a pixel of
// the plot's height), and the first one is not flat.
bool standing_profiles(const std::vector<NamedSeries>& series) {
  if (series.size() < 2) return false;
  const std::vector<PlotPoint>& first = series.front().points;
  double size = 0, first_size = 0;
  for (const NamedSeries& s : series)
    for (const PlotPoint& p : s.points) size = std::max(size, std::fabs(p.y));
  for (const PlotPoint& p : first) first_size = std::max(first_size, std::fabs(p.y));
  if (!(first_size > 1e-3 * size) || !std::isfinite(size)) return false;
  double first_squares = 0;
  for (const PlotPoint& p : first) first_squares += p.y * p.y;
  for (size_t k = 1; k < series.size(); ++k) {
    const std::vector<PlotPoint>& later = series[k].points;
    if (later.size() != first.size()) return false;
    double across = 0;
    for (size_t i = 0; i < first.size(); ++i) {
      if (later[i].x != first[i].x) return false;
      across += later[i].y * first[i].y;
    }
    const double scale = across / first_squares;
    for (size_t i = 0; i < first.size(); ++i)
      if (!(std::fabs(later[i].y - scale * first[i].y) <= 1e-3 * size)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<double>> run_heat_scheme(FigureContext& context, std::string_view key,
                                                   const std::vector<double>& profile, double r, int64_t n) {
  std::vector<std::string> values;
  for (double v : profile) values.push_back(svg_plain(v));
  const std::optional<Outcome> run = solve_other(
      context, key, {{"u", InputValue(join_texts(values, ", "))}, {"r", InputValue(r)}, {"n", InputValue(n)}});
  if (!run) return std::nullopt;
  std::optional<std::vector<double>> u = answer_number_list(run->values, "u");
  if (!u || u->size() != profile.size()) return std::nullopt;
  return u;
}

std::string profile_text(const std::vector<double>& values) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < values.size() && i < kProfileTextValues; ++i) texts.push_back(sig_text(values[i], 4));
  std::string out = join_texts(texts, ", ");
  if (values.size() > kProfileTextValues) out = append_ellipsis(out);
  return out;
}

std::vector<PlotPoint> indexed_points(const std::vector<double>& values) {
  std::vector<PlotPoint> out;
  for (size_t i = 0; i < values.size(); ++i) out.push_back({static_cast<double>(i), values[i]});
  return out;
}

std::optional<FigureRecord> heat_steps_figure(FigureContext& context, std::string_view variant) {
  const bool explicit_scheme = variant == "explicit";

  // 1. The request and its answer.
  const std::optional<std::vector<double>> u0 = context_input_numbers(context, "u");
  const std::optional<double> r = figure_number_input(context, "r");
  const std::optional<double> n_read = figure_number_input(context, "n");
  const std::optional<std::vector<double>> u_n = answer_number_list(context.answer.values, "u");
  if (!u0 || !r || !n_read || !u_n) return std::nullopt;
  const int64_t n = saturating_trunc_i64(*n_read);

  // 2. A profile of the capability's size, and an answer that still holds
  // its middle node (checked before any node is read).
  if (u0->size() < 3 || u0->size() > kMostProfileNodes || n < 1) return std::nullopt;
  const size_t nodes = u0->size();
  const size_t m = nodes / 2;
  if (u_n->size() <= m) return std::nullopt;
  const double middle = (*u_n)[m];

  // 3. The initial profile first.
  std::vector<NamedSeries> series = {{"initial", indexed_points(*u0)}};
  std::string title, caption;
  if (explicit_scheme) {
    // 4. The request's ratio beside one across the stability limit 1/2.
    // The request's r with the digits that tell it from the limit 1/2.
    const std::string r_text = text_told_apart(*r, {0.5}, 4);
    series.push_back({fmt::format("r = {}, n = {}", r_text, n), indexed_points(*u_n)});
    const double r2 = *r > 0.5 ? 0.25 : 0.6;
    const std::optional<std::vector<double>> w = run_heat_scheme(context, context.key, *u0, r2, n);
    if (!w) return std::nullopt;
    series.push_back({fmt::format("r = {}, n = {}", sig_text(r2, 4), n), indexed_points(*w)});
    const ProfileChange own = profile_change(*u0, *u_n), other = profile_change(*u0, *w);
    title = "Stable and unstable explicit heat steps";
    // The profile in brackets, so that the count of steps after it does
    // not read as one more of its values.
    caption = fmt::format(
        "The explicit heat-equation scheme on {} nodes (ends held) from the profile [{}] over {}, each computed by "
        "the model: with r = {} (the request) and with r = {} across the stability limit 1/2; {}. Middle node after "
        "the last step: {} and {}.",
        nodes, profile_text(*u0), steps_text(n), r_text, sig_text(r2, 4),
        *r > 0.5 ? explicit_steps_text(other, own, n) : explicit_steps_text(own, other, n), sig_text(middle, 4),
        sig_text((*w)[m], 4));
  } else {
    // 5. Twice and four times the steps while they stay within 60 (compared
    // on n itself, which may be as large as the 64-bit range allows).
    series.push_back({n == 1 ? std::string("1 step") : fmt::format("{} steps", n), indexed_points(*u_n)});
    for (int64_t factor : {2, 4}) {
      if (n > 60 / factor) continue;
      const int64_t steps = factor * n;
      if (const std::optional<std::vector<double>> w = run_heat_scheme(context, context.key, *u0, *r, steps))
        series.push_back({fmt::format("{} steps", steps), indexed_points(*w)});
    }
    const double last = series.back().points[m].y;
    // The scheme is stable at every ratio, but a large one makes the
    // profile swing from step to step instead of spreading.
    bool steady = true, oscillating = false;
    for (size_t k = 1; k < series.size(); ++k) {
      std::vector<double> values;
      for (const PlotPoint& p : series[k].points) values.push_back(p.y);
      const ProfileChange change = profile_change(*u0, values);
      steady = steady && change == ProfileChange::Unchanged;
      oscillating = oscillating || change == ProfileChange::Oscillating || change == ProfileChange::Zigzag;
    }
    std::string_view shown = "the peak spreads without oscillation";
    title = "Crank-Nicolson steps spreading heat";
    if (steady) {
      shown = "the profile is a steady state (a straight line between the held ends), so no step changes it";
      title = "Crank-Nicolson steps of a steady profile";
    } else if (oscillating) {
      shown =
          "the scheme is stable for every r, but at this ratio the profile oscillates instead of spreading smoothly";
      title = "Crank-Nicolson steps: stable but oscillating";
    }
    caption = fmt::format(
        "Crank-Nicolson steps of the heat equation on {} nodes (ends held) from [{}] with r = {}: the profile after {} "
        "(the request) and after more steps, each computed by the model; {} (middle node {} after the last). "
        "Request: u = {}.",
        nodes, profile_text(*u0), sig_text(*r, 4), steps_text(n), shown, sig_text(last, 4), profile_text(*u_n));
  }

  // 6.-8. The panel with the request's middle node marked, and what it
  // keeps from sight.
  ChartShown shown;
  const std::string body =
      series_panel(series, "Node", "u", fmt::format("middle node {}", sig_text(middle, 4)),
                   SeriesPoint{true, static_cast<double>(m), middle}, fmt::format("node {}: {}", m, sig_text(middle, 4)),
                   false, false, SeriesAxis{.x_counts = true, .profiles = true, .comparisons = true},
                   &shown);
  caption += hidden_series_text(series_names(series), shown);
  return finish_native_figure(context, "profiles", title, caption, body, 340);
}

std::optional<FigureRecord> ftcs_stability_map_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1. The request and its verdict.
  const std::optional<double> r = figure_number_input(context, "r");
  const std::optional<double> n = figure_number_input(context, "n");
  const std::optional<std::string> verdict = answer_output_text(context.answer.values, "stable_ratio");
  if (!r || !n || !verdict) return std::nullopt;

  // 2. Ratios from about 0.04 past the limit 1/2 (and past twice the
  // request's), step counts 1 to 9; a request of more steps than the map
  // shows gets nine whole counts from 1 to its own. Each cell is one run at
  // its centre, its edges halfway to its neighbours: 13 cells of a width
  // that 1/2 is a whole number of, from 0, put the limit on the edge of two
  // cells, where the colours change; where one cell would be wider than
  // 1/2 (a request past r = 3.25), the ratios run from 0.04 to the top and
  // the caption says where the colours change.
  const double top = std::max(2 * *r, 1.0);
  const double below = std::floor(6.5 / top);  // cells below the limit
  const bool on_limit = below >= 1;
  std::vector<double> ratios;
  for (int k = 0; k <= 12; ++k)
    ratios.push_back(on_limit ? (k + 0.5) * 0.5 / below : k == 12 ? top : 0.04 + (top - 0.04) * (k / 12.0));
  std::vector<double> counts;
  for (int j = 1; j <= 9; ++j) counts.push_back(j);
  if (!category_axis_holds(counts, *n)) {
    // Steps of more than one keep the rounded counts apart.
    counts = sample_grid(1, std::floor(*n), 9, false);
    for (double& count : counts) count = std::round(count);
  }

  // 3.-4. One run per cell.
  VerdictGrid grid;
  for (size_t i = 0; i < ratios.size(); ++i) {
    for (size_t j = 0; j < counts.size(); ++j) {
      const std::optional<Outcome> run = resolve_with_inputs(
          context, {{"r", InputValue(ratios[i])}, {"n", InputValue(saturating_trunc_i64(counts[j]))}});
      if (!run) continue;
      std::optional<std::string> cell = output_verdict_text(run->values, "stable_ratio");
      if (!cell) continue;
      if (std::find(grid.categories.begin(), grid.categories.end(), *cell) == grid.categories.end())
        grid.categories.push_back(*cell);
      grid.cells.push_back(CategoryCell{i, j, std::move(*cell)});
    }
  }
  if (grid.cells.size() < 4) return std::nullopt;

  // 5.-9. The map, caption and record.
  const std::string body = category_map(ratios, counts, grid.cells, grid.categories, *r, *n, "Mesh ratio r",
                                        "Number of steps n", fmt::format("r <= 1/2: {}", *verdict), *verdict);
  std::string off_limit;
  if (!on_limit) {
    const auto above = std::upper_bound(ratios.begin(), ratios.end(), 0.5);
    if (above != ratios.begin() && above != ratios.end())
      off_limit = fmt::format(" Each cell is one run at its centre: the colours change halfway between r = {} and "
                              "r = {}, not at 1/2.",
                              sig_text(*(above - 1), 4), sig_text(*above, 4));
  }
  const std::string caption = fmt::format(
      "Whether the mesh ratio is within the stability limit (r <= 1/2) over r from {} and n from 1 to {}: each "
      "of the {} x {} cells is one run of the model, coloured by the verdict it returned ({}).{} Marked: the "
      "request, r = {}, n = {}: {}.{}{}",
      range_text(ratios.front(), ratios.back()), svg_plain(counts.back()), ratios.size(), counts.size(),
      verdict_counts_text(grid.cells, grid.categories), off_limit, text_told_apart(*r, {0.5}, 4), svg_plain(*n), *verdict,
      map_own_category_text(ratios, counts, grid.cells, *r, *n, *verdict),
      blank_cells_text(ratios.size() * counts.size() - grid.cells.size()));
  return finish_native_figure(context, "decision", "Where the explicit scheme's stability verdict changes", caption,
                              body, 340);
}

std::optional<FigureRecord> rod_heat_map_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1.-2. A profile short enough to show node by node.
  const std::optional<std::vector<double>> u0 = context_input_numbers(context, "u");
  const std::optional<double> r = figure_number_input(context, "r");
  if (!u0 || !r) return std::nullopt;
  const size_t nodes = u0->size();
  if (nodes < 3 || nodes > kMostRodNodes) return std::nullopt;

  // 3.-4. Row k: a fresh run of k steps from the initial profile.
  std::vector<std::vector<double>> rows = {*u0};
  for (int64_t k = 1; k <= static_cast<int64_t>(kRodSteps); ++k) {
    std::optional<std::vector<double>> row = run_heat_scheme(context, context.key, *u0, *r, k);
    if (!row) break;
    rows.push_back(std::move(*row));
  }
  if (rows.size() < 3) return std::nullopt;

  // 5.-7. The cells.
  std::vector<std::string> row_labels, column_labels;
  for (size_t k = 0; k < rows.size(); ++k) row_labels.push_back(fmt::format("step {}", k));
  for (size_t i = 0; i < nodes; ++i) column_labels.push_back(fmt::format("{}", i));
  // r with the digits that tell it from the stability limit 1/2.
  const std::string r_text = text_told_apart(*r, {0.5}, 4);
  const std::string body = matrix_cells_panel(rows, row_labels, column_labels, fmt::format("r = {}", r_text));

  // 8.-9. Caption and record.
  const size_t m = nodes / 2;
  const std::string caption = fmt::format(
      "Temperatures along a rod ({} nodes, ends held) from the explicit heat-equation scheme with r = {}, starting "
      "from {}: row k is the state after k steps, each computed by the model (middle node {} -> {} after {} steps).",
      nodes, r_text, profile_text(*u0), sig_text((*u0)[m], 4), sig_text(rows.back()[m], 4), rows.size() - 1);
  return finish_native_figure(context, "heatmap", "Heat spreading along the rod, step by step", caption, body, 340);
}

std::optional<std::pair<double, double>> named_series_y_range(const std::vector<NamedSeries>& series) {
  std::vector<const std::vector<PlotPoint>*> lists;
  for (const NamedSeries& s : series) lists.push_back(&s.points);
  return finite_y_range_with(lists, std::numeric_limits<double>::quiet_NaN());
}

std::optional<FigureRecord> profiles_figure(FigureContext& context, std::string_view profile) {
  // 1. The request and its answer.
  const std::optional<double> x = figure_number_input(context, "x");
  const std::optional<double> t = figure_number_input(context, "t");
  const std::optional<double> u = answer_number(context.answer, "u");
  if (!x || !t || !u) return std::nullopt;

  // 2. Four times: the request's, half and twice it, and the start. At
  // t = 0 the start is the request's time, and half a unit, one and two
  // follow it.
  std::vector<double> times =
      *t != 0 ? std::vector<double>{0, *t / 2, *t, 2 * *t} : std::vector<double>{0, 0.5, 1, 2};
  // Half a time next to the smallest double is 0 again: each time once, so
  // that no two profiles share a key.
  times.erase(std::unique(times.begin(), times.end()), times.end());

  // 3. Positions: round x on the whole line, or along the rod or string.
  const bool heat = profile == "heat";
  const bool wave = profile == "wave";
  std::optional<double> c, length;
  double lo, hi;
  size_t count;
  if (!heat && !wave) {
    c = figure_number_input(context, "c");
    if (!c) return std::nullopt;
    double farthest = 0;
    for (double ti : times) farthest = std::max(farthest, std::fabs(ti));
    const double w = std::max(2.5 * std::fabs(*c) * farthest, 3.0);
    lo = *x - w;
    hi = *x + w;
    count = 41;
  } else {
    length = figure_number_input(context, "L");
    if (!length || !(*length > 0)) return std::nullopt;
    lo = 0;
    hi = *length;
    count = 31;
  }
  std::vector<double> positions;
  for (size_t i = 0; i < count; ++i)
    positions.push_back(i + 1 == count ? lo + (hi - lo) : lo + (hi - lo) * (static_cast<double>(i) / (count - 1)));

  // 4.-5. One run per position and time, the request's own position on the
  // profile of its time, then more positions wherever a drawn profile bends
  // by more than a pixel, on axes over all the values, over their bulk, and
  // as the panel draws them.
  auto sampler = [&context](double ti) -> BendSampler {
    return [&context, ti](double xi) -> std::optional<std::vector<std::optional<double>>> {
      if (context.runs >= context.limit) return std::nullopt;
      const std::optional<Outcome> run = resolve_with_numbers(context, {{"x", xi}, {"t", ti}});
      return std::vector<std::optional<double>>{run ? answer_number(*run, "u") : std::nullopt};
    };
  };
  // The panel joins its lines across positions without a value.
  BendFrame frame{BendAxis{lo, hi, false, kPlotWidth}, {BendAxis{*u, *u, false, kPlotHeight}}, {0}, true};
  std::vector<BendCurve> profiles;
  for (double ti : times) {
    BendCurve profile{{}, sampler(ti), count};
    std::vector<double> xs = positions;
    if (ti == *t && *x >= lo && *x <= hi) xs.push_back(*x);
    sample_curve_at(profile, xs, frame.y[0]);
    profiles.push_back(std::move(profile));
  }
  size_t bends = sample_curve_bends(profiles, {frame, bulk_frame(frame)}, kBendTolerance, kBendProbes);
  auto profile_series = [&] {
    std::vector<NamedSeries> series;
    for (size_t k = 0; k < times.size(); ++k) {
      std::vector<PlotPoint> points;
      for (const BendSample& s : profiles[k].samples)
        if (!s.values.empty() && s.values.front()) points.push_back({s.x, *s.values.front()});
      if (points.size() >= 3) series.push_back({fmt::format("t = {}", sig_text(times[k], 4)), std::move(points)});
    }
    return series;
  };
  if (profile_series().size() < 2) return std::nullopt;

  // 6.-7. The panel: the series, then more positions where they bend on
  // the axis it draws.
  if (!named_series_y_range(profile_series())) return std::nullopt;
  AxisScale drawn_y;
  ChartShown chart;
  auto panel = [&] {
    chart = ChartShown{};
    return series_panel(profile_series(), "Position x", "u(x, t)", fmt::format("u = {}", sig_text(*u, 4)),
                        SeriesPoint{true, *x, *u}, fmt::format("x = {}, t = {}", sig_text(*x, 4), sig_text(*t, 4)),
                        false, true, SeriesAxis{.profiles = true, .comparisons = true}, &chart, &drawn_y);
  };
  std::string body = panel();
  BendFrame shown = frame;
  shown.y = {drawn_bend_axis(drawn_y)};
  if (const size_t more = sample_curve_bends(profiles, {shown})) {
    bends += more;
    body = panel();
    shown.y = {drawn_bend_axis(drawn_y)};
  }
  const bool unresolved = !curves_resolved(profiles, {shown});

  // 8.-11. Title, caption and record by the profile.
  const std::string_view more = bends > 0 ? " and more where a profile bends" : "";
  const std::string coarse = unresolved ? " " + std::string(kUnresolvedSentence) : std::string();
  const std::string f = context_input_text(context, "f").value_or("");
  std::string title, caption;
  if (heat) {
    const std::optional<double> alpha = figure_number_input(context, "alpha");
    const std::optional<double> terms = figure_number_input(context, "N");
    if (!alpha || !terms) return std::nullopt;
    title = "A heated rod cooling: temperature profiles";
    caption = fmt::format(
        "Temperature profiles u(x, t) of the heat equation on 0 <= x <= {} with ends held at 0, initial profile f(x) "
        "= {}, alpha = {}, {} series terms: the model's series at {} evenly spaced positions for each time shown{}.{} "
        "Marked: u({}, {}) = {}.",
        sig_text(*length, 4), f, sig_text(*alpha, 4), svg_plain(*terms), count, more, coarse, sig_text(*x, 4),
        sig_text(*t, 4), sig_text(*u, 4));
  } else if (wave) {
    const std::optional<double> speed = figure_number_input(context, "c");
    const std::optional<double> terms = figure_number_input(context, "N");
    if (!speed || !terms) return std::nullopt;
    title = "A vibrating string, snapshot by snapshot";
    caption = fmt::format(
        "Snapshots of a plucked string u(x, t), fixed ends, length L = {}, wave speed c = {}, initial shape f(x) = {}, "
        "{} series terms: the model's series at {} evenly spaced positions for each time shown{}.{} Marked: u({}, {}) "
        "= {}.",
        sig_text(*length, 4), sig_text(*speed, 4), f, svg_plain(*terms), count, more, coarse, sig_text(*x, 4),
        sig_text(*t, 4), sig_text(*u, 4));
  } else {
    const std::string g = context_input_text(context, "g").value_or("");
    title = "D'Alembert's solution: the wave at four times";
    // The halves travel at +-c whatever the shape; where every drawn profile
    // is the first one scaled, they add up to a wave that stands.
    // Judged at the evenly spaced positions every profile shares (the
    // positions added where one bends are its own).
    std::vector<NamedSeries> evenly = profile_series();
    for (NamedSeries& one : evenly)
      std::erase_if(one.points, [&](const PlotPoint& p) {
        return !std::binary_search(positions.begin(), positions.end(), p.x);
      });
    const std::string_view motion = standing_profiles(evenly)
                                        ? "the two halves travelling at +-c add up to a standing wave: each profile "
                                          "is the first one scaled, its nodes in place"
                                        : "the two halves travelling at +-c";
    caption = fmt::format(
        "D'Alembert's solution of the wave equation with wave speed c = {}, initial shape f(x) = {} and initial "
        "velocity g(x) = {}: the model's solution at {} evenly spaced positions for each time shown{}, {}.{} Marked: "
        "u({}, {}) = {}.",
        sig_text(*c, 4), f, g, count, more, motion, coarse, sig_text(*x, 4), sig_text(*t, 4), sig_text(*u, 4));
  }
  caption += hidden_series_text(series_names(profile_series()), chart);
  return finish_native_figure(context, "profiles", title, caption, body, 340);
}

std::optional<FigureRecord> plate_temperature_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1. The request and its answer.
  const std::optional<double> a = figure_number_input(context, "a");
  const std::optional<double> b = figure_number_input(context, "b");
  const std::optional<double> x = figure_number_input(context, "x");
  const std::optional<double> y = figure_number_input(context, "y");
  const std::optional<double> u = answer_number(context.answer, "u");
  if (!a || !b || !x || !y || !u) return std::nullopt;
  if (!(*a > 0) || !(*b > 0)) return std::nullopt;

  // 2.-4. Interior points only: the edges are the boundary data. A request
  // nearer an edge than the field reaches adds its own x or y, so that the
  // field holds it.
  std::vector<double> xs, ys;
  for (int k = 1; k <= 13; ++k) xs.push_back(*a * k / 14);
  for (int j = 1; j <= 9; ++j) ys.push_back(*b * j / 10);
  xs = extended_to(xs, *x);
  ys = extended_to(ys, *y);
  std::vector<std::vector<std::optional<double>>> field;
  size_t filled = 0, on_edge = 0;
  for (double xk : xs) {
    std::vector<std::optional<double>> column;
    for (double yj : ys) {
      std::optional<double> value;
      if (const std::optional<Outcome> run = resolve_with_numbers(context, {{"x", xk}, {"y", yj}}))
        value = answer_number(*run, "u");
      if (value) {
        ++filled;
        // Only a request on the edge puts a row or column there.
        if (xk == 0 || xk == *a || yj == 0 || yj == *b) ++on_edge;
      }
      column.push_back(value);
    }
    field.push_back(std::move(column));
  }
  if (filled < 10) return std::nullopt;

  // 5.-7. The field.
  const std::string f = context_input_text(context, "f").value_or("");
  const std::string body =
      heat_map_panel(xs, ys, field, *x, *y, "x", "y",
                     fmt::format("u({}, {}) = {}", sig_text(*x, 4), sig_text(*y, 4), sig_text(*u, 4)), false);

  // 8.-10. Caption and record.
  const std::optional<double> terms = figure_number_input(context, "N");
  if (!terms) return std::nullopt;
  std::vector<std::string> edges;
  if (*x == 0 || *x == *a) edges.push_back(fmt::format("x = {}", sig_text(*x, 4)));
  if (*y == 0 || *y == *b) edges.push_back(fmt::format("y = {}", sig_text(*y, 4)));
  std::string points = fmt::format("{} interior points", filled - on_edge);
  if (on_edge > 0)
    points += edges.empty() ? fmt::format(" and {} on the plate's edge", on_edge)
                            : fmt::format(" and {} on the {} {}", on_edge, edges.size() == 1 ? "edge" : "edges",
                                          join_texts(edges, " and "));
  const std::string caption = fmt::format(
      "Steady temperature u(x, y) in the rectangle 0 <= x <= {}, 0 <= y <= {} with the edge y = {} held at f = {} and "
      "the others at 0 ({} series terms): the model's solution at {}, shaded by value. Marked: u({}, {}) = {}.",
      sig_text(*a, 4), sig_text(*b, 4), sig_text(*b, 4), f, svg_plain(*terms), points, sig_text(*x, 4),
      sig_text(*y, 4), sig_text(*u, 4));
  return finish_native_figure(context, "field", "Steady temperature in the plate", caption, body, 340);
}

}  // namespace vq
