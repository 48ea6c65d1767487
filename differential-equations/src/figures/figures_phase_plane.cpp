// Planar systems in the phase plane: the portraits of four nonlinear
// systems, their trajectories integrated with control of the error to
// within a pixel; the orbits of the model's fourth-order system solver with
// small and large steps, one run a step; and the slope field with its
// solution curves.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <numbers>

#include "base/saturate.h"
#include "figures/figures.h"
#include "figures/panels.h"
#include "handwritten/text_function.h"
#include "procedures/exact_sign.h"

namespace vq {

namespace {

constexpr size_t kSlopeTimes = 15;
constexpr size_t kSlopeValues = 9;

// How long the portraits' trajectories run: the times their first drawings
// covered in fixed steps (90 runs of 8 steps of 0.02; 40 of 3 of 0.05; 28
// of 4 of 0.05).
constexpr double kBrusselatorSpan = 14.4;
constexpr double kCompetingSpan = 6;
constexpr double kPortraitSpan = 5.6;
// How long a predator-prey cycle may run on to come round, in periods of
// the small cycles (a wide cycle is many times slower), and the share of
// each population its steps are held to.
constexpr double kPredatorPreyPeriods = 40;
constexpr double kPopulationShare = 1e-6;
// What the model says of an equilibrium its linearization cannot decide.
constexpr std::string_view kLinearizationInconclusive = "linearization inconclusive";
// Round a centre of the linearization that it cannot decide, the paths run
// for at least this many of its periods: what they do over their first
// turn round the equilibrium is measured, and a nonlinear path near it
// takes somewhat longer or shorter to come round.
constexpr double kInconclusiveTurns = 1.25;

// The equilibrium readers of the portraits: every named value, or none.
struct Needed {
  bool missing = false;
  std::optional<double> number(const FigureContext& context, std::string_view name) {
    std::optional<double> v = figure_number_input(context, name);
    if (!v) missing = true;
    return v;
  }
};

}  // namespace

int64_t steps_of_run(int64_t total, int64_t runs, int64_t i) {
  if (total <= 0 || runs <= 0 || i < 0) return 0;
  const int64_t r = std::min(runs, total);
  if (i >= r) return 0;
  // floor((i + 1) total / r) - floor(i total / r), without overflow.
  auto share = [&](int64_t k) { return k / r * total + (k % r) * (total / r) + (k % r) * (total % r) / r; };
  return share(i + 1) - share(i);
}

SteppedOrbit system_trajectory(FigureContext& context, std::string_view f, std::string_view g, double t0, double x0,
                               double y0, double h, int64_t total, int64_t runs, double bound) {
  SteppedOrbit orbit;
  orbit.states = {{x0, y0}};
  double x = x0, y = y0;
  for (int64_t i = 0; orbit.steps < total; ++i) {
    const int64_t n = steps_of_run(total, runs, i);
    const std::optional<Outcome> run = solve_other(
        context, "runge_kutta_4_system",
        {{"f", InputValue(std::string(f))}, {"g", InputValue(std::string(g))},
         {"t0", InputValue(t0 + static_cast<double>(orbit.steps) * h)}, {"x0", InputValue(x)}, {"y0", InputValue(y)},
         {"h", InputValue(h)}, {"n", InputValue(n)}});
    const std::optional<double> xn = run ? answer_number(*run, "x_n") : std::nullopt;
    const std::optional<double> yn = run ? answer_number(*run, "y_n") : std::nullopt;
    if (!xn || !yn) {
      orbit.end = SteppedOrbit::End::Refused;
      break;
    }
    orbit.states.push_back({*xn, *yn});
    orbit.steps += n;
    // A state beyond the bound is kept as the last point: the orbit has left.
    if (std::fabs(*xn) > bound || std::fabs(*yn) > bound) {
      if (orbit.steps < total) orbit.end = SteppedOrbit::End::Left;
      break;
    }
    x = *xn;
    y = *yn;
  }
  return orbit;
}

namespace {

// How many times a portrait's paths are integrated again for the plot
// they make: its pixels settle once the paths that close are known.
constexpr int kMostRefits = 6;
// The plot spans at most this many times the extent of the trajectories'
// starts and the equilibrium, across and up: one path that escapes far
// would shrink the rest, their starts and the equilibrium to a huddle of
// dots. It is cut at the plot's edge instead, and the caption says so.
constexpr double kMostCoreSpan = 8;

// Where the states that set a portrait's range may lie: within kMostCoreSpan
// times the extent of the starts and the equilibrium on each axis they
// spread over (any value on an axis they do not).
struct ReadableBox {
  double x_lo, x_hi, y_lo, y_hi;
  bool holds(const PlotPoint& p) const { return p.x >= x_lo && p.x <= x_hi && p.y >= y_lo && p.y <= y_hi; }
};

ReadableBox readable_box(const std::vector<PlotPoint>& core) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double room = (kMostCoreSpan - 1) / 2;
  auto widened = [&](const std::optional<std::pair<double, double>>& range) {
    const double w = range ? range->second - range->first : 0;
    return w > 0 && std::isfinite(w) ? std::pair{range->first - room * w, range->second + room * w}
                                     : std::pair{-kInf, kInf};
  };
  const auto [xl, xh] = widened(finite_x_range(core));
  const auto [yl, yh] = widened(finite_y_range(core, {}));
  return {xl, xh, yl, yh};
}

// An arrow of fewer pixels has a head too small to see (plot_arrow makes
// the head half the arrow's length).
constexpr double kShortestArrow = 6.5;
// An arrow laid along a trajectory spans this much of its length.
constexpr double kArrowSpan = 16;

double pixel_distance(const Plot& plot, const PlotPoint& a, const PlotPoint& b) {
  const auto [ax, ay] = plot_to_px(plot, a.x, a.y);
  const auto [bx, by] = plot_to_px(plot, b.x, b.y);
  return std::hypot(bx - ax, by - ay);
}

// An arrow along the trajectory, from the point kArrowSpan pixels of its
// length before the tip to the tip: the tip a third of the way along the
// length, or the nearest such place after it, else before it, where the
// arrow lies within the plot and its ends stand far enough apart for a head
// a reader sees (a tight turn brings them closer). None on a trajectory too
// short for one.
std::optional<std::pair<PlotPoint, PlotPoint>> arrow_along(const Plot& plot, const std::vector<PlotPoint>& t) {
  std::vector<double> at = {0};
  for (size_t i = 1; i < t.size(); ++i) {
    const double d = pixel_distance(plot, t[i - 1], t[i]);
    at.push_back(at.back() + (std::isfinite(d) ? d : 0));
  }
  const double total = at.back();
  if (!(total >= kArrowSpan)) return std::nullopt;
  // The point `s` pixels along, between two of the trajectory's points.
  auto point_at = [&](double s) {
    const size_t i = static_cast<size_t>(std::upper_bound(at.begin(), at.end(), s) - at.begin());
    if (i >= at.size()) return t.back();
    const double f = at[i] > at[i - 1] ? (s - at[i - 1]) / (at[i] - at[i - 1]) : 0;
    return PlotPoint{t[i - 1].x + f * (t[i].x - t[i - 1].x), t[i - 1].y + f * (t[i].y - t[i - 1].y)};
  };
  const double third = std::max(total / 3, kArrowSpan);
  std::vector<double> tips;
  for (double s = third; s <= total; s += kArrowSpan / 2) tips.push_back(s);
  for (double s = third - kArrowSpan / 2; s >= kArrowSpan; s -= kArrowSpan / 2) tips.push_back(s);
  for (double s : tips) {
    const PlotPoint from = point_at(s - kArrowSpan), to = point_at(s);
    if (plot_holds(plot, from.x, from.y) && plot_holds(plot, to.x, to.y) &&
        pixel_distance(plot, from, to) >= kShortestArrow)
      return std::pair{from, to};
  }
  return std::nullopt;
}

// The text compiled as a float program of the names; none where it does not
// read as an expression of them or does not compile.
std::optional<PyValue> compiled_text(std::string_view text, const std::vector<std::string>& names) {
  PyResultOf<SymExpr> expr = text_to_expression(make_str(text), names);
  if (!expr.ok()) return std::nullopt;
  PyResult function = compile_f64_function(expr.value(), names);
  if (!function.ok() || float_function_of(function.value()) == nullptr) return std::nullopt;
  return function.value();
}

}  // namespace

void draw_trajectories(Plot& plot, const std::vector<std::vector<PlotPoint>>& trajectories) {
  static constexpr uint64_t kSeries[] = {0, 2, 1};
  for (size_t i = 0; i < trajectories.size(); ++i) {
    const std::vector<PlotPoint>& t = trajectories[i];
    if (t.empty()) continue;
    const uint64_t series = kSeries[i % 3];
    plot_curve(plot, t, series);
    // The direction of motion, a third of the way along: between the two
    // points there, or where they lie too close for a head to show (and on
    // a line of few points, sampled where it turns), along the trajectory's
    // length.
    const size_t k = t.size() / 3;
    if (t.size() > 3 && pixel_distance(plot, t[k - 1], t[k]) >= kShortestArrow) {
      plot_arrow(plot, t[k - 1].x, t[k - 1].y, t[k].x, t[k].y, series);
    } else if (const std::optional<std::pair<PlotPoint, PlotPoint>> arrow = arrow_along(plot, t)) {
      plot_arrow(plot, arrow->first.x, arrow->first.y, arrow->second.x, arrow->second.y, series);
    }
    plot_dot(plot, t.front().x, t.front().y, 3, 3);
  }
}

std::optional<PathRates> system_rates(std::string_view f, std::string_view g) {
  static const std::vector<std::string> kNames = {"t", "x", "y"};
  const std::optional<PyValue> F = compiled_text(f, kNames), G = compiled_text(g, kNames);
  if (!F || !G) return std::nullopt;
  // The values hold the compiled programs the rates evaluate.
  return PathRates([F = *F, G = *G, ff = float_function_of(*F), gf = float_function_of(*G)](
                       double t, double x, double y, double& dx, double& dy) {
    const double args[] = {t, x, y};
    return float_function_value(*ff, args, dx) && float_function_value(*gf, args, dy);
  });
}

std::optional<PathRates> solution_rates(std::string_view f) {
  static const std::vector<std::string> kNames = {"t", "y"};
  const std::optional<PyValue> F = compiled_text(f, kNames);
  if (!F) return std::nullopt;
  // The time is the path's x, running at rate 1; the value holds the
  // compiled program the rate evaluates.
  return PathRates([F = *F, ff = float_function_of(*F)](double, double t, double y, double& dt, double& dy) {
    const double args[] = {t, y};
    dt = 1;
    return float_function_value(*ff, args, dy);
  });
}

bool paths_may_close(std::string_view type) {
  // A spiral winds in or out, a node's and a saddle's paths run to or from
  // it: none comes back to where it started.
  for (std::string_view kind : {"spiral", "node", "saddle"})
    if (type.find(kind) != std::string_view::npos) return false;
  return true;
}

std::vector<SystemPath> portrait_paths(const PathRates& rates, const std::vector<PlotPoint>& starts, double span,
                                       double closing, double bound, PlotPoint marked, bool closes, double relative,
                                       const std::vector<PathCurve>& invariant) {
  std::vector<PlotPoint> held = starts;
  held.push_back(marked);
  const auto [pixel_x, pixel_y] = path_pixels(held);
  PathSettings settings{.t0 = 0,
                        .span = span,
                        .closing_span = closing,
                        .closes = closes,
                        .x_lo = -bound,
                        .x_hi = bound,
                        .y_lo = -bound,
                        .y_hi = bound,
                        .pixel_x = pixel_x,
                        .pixel_y = pixel_y,
                        .relative = relative,
                        .invariant = invariant,
                        .singular = {}};
  std::vector<SystemPath> out;
  for (const PlotPoint& start : starts) out.push_back(integrate_path(rates, start, settings));
  return out;
}

std::string integrated_text(size_t count, std::optional<double> until, std::string_view lead) {
  return fmt::format("{}integrated{} with control of its error to well within a pixel", count == 1 ? "" : "each ",
                     until ? fmt::format(" {}from t = 0 to {}{}", lead, sig_text(*until, 4), lead.empty() ? "" : ",")
                           : std::string());
}

std::string portrait_time_text(const std::vector<const SystemPath*>& drawn, std::string_view lead) {
  const size_t count = drawn.size();
  if (count == 0) return integrated_text(0, std::nullopt);
  const size_t closed = static_cast<size_t>(
      std::count_if(drawn.begin(), drawn.end(), [](const SystemPath* p) { return p->end == PathEnd::Closed; }));
  const std::string_view its = count == 1 ? "" : "each ";
  // A path that comes back to its start is integrated until it does: before
  // its span ends, or in the time it runs on to see whether it closes.
  if (closed == count)
    return fmt::format("{}integrated from t = 0 until it comes back to its start, with control of its error to well "
                       "within a pixel",
                       its);
  const double span = drawn.front()->settings.span;
  if (closed == 0) return integrated_text(count, span, lead);
  // One that comes back after the span ran on to do so: the time said holds
  // the latest of them, so that no time said of the paths lies past it.
  double latest = span;
  for (const SystemPath* p : drawn)
    if (p->end == PathEnd::Closed) latest = std::max(latest, path_end_time(*p));
  const std::string most =
      sig_text(latest, 4) == sig_text(span, 4) ? std::string() : fmt::format(", at most t = {}", sig_text(latest, 4));
  return fmt::format("{}integrated {}from t = 0 to {}, or until it comes back to its start{}, with control of its "
                     "error to well within a pixel",
                     its, lead, sig_text(span, 4), most);
}

namespace {

// The times at which the paths come back to their starts: " at t = 6.283",
// or " at t = 3.1 to 9.4" where they differ in the digits said.
std::string closing_times_text(const std::vector<const SystemPath*>& paths) {
  std::optional<double> lo, hi;
  for (const SystemPath* p : paths) {
    const double t = path_end_time(*p);
    lo = lo ? std::min(*lo, t) : t;
    hi = hi ? std::max(*hi, t) : t;
  }
  if (!lo) return {};
  const std::string first = sig_text(*lo, 4), last = sig_text(*hi, 4);
  return first == last ? fmt::format(" at t = {}", first) : fmt::format(" at t = {}", range_text(*lo, *hi));
}

}  // namespace

std::string path_ends_text(const std::vector<const SystemPath*>& drawn, const std::vector<bool>& ends_shown,
                           std::string_view what, std::string_view whats, std::string_view rates,
                           std::string_view region, const LineLoops& line_loops, const StopNames& names) {
  size_t unfinite = 0, stalled = 0, escaped = 0, undecided = 0;
  std::vector<const SystemPath*> closed, lines, held, singular;
  for (size_t k = 0; k < drawn.size(); ++k) {
    const SystemPath* p = drawn[k];
    // Each path is said once: one that runs off the plot, whatever ends it
    // out of sight, is counted with those that run off (a closed orbit cut
    // at the plot's edge is not seen to close), the others by how they end.
    // One drawn narrower than its own line is seen as a line, and said so.
    const bool shown = k < ends_shown.size() && ends_shown[k];
    if (!shown) continue;
    if (p->end == PathEnd::Closed)
      (k < line_loops.flags.size() && line_loops.flags[k] ? lines : closed).push_back(p);
    unfinite += p->end == PathEnd::NotFinite;
    stalled += p->end == PathEnd::Stalled;
    undecided += p->end == PathEnd::Undecided;
    escaped += p->end == PathEnd::Bound;
    if (p->end == PathEnd::Invariant) held.push_back(p);
    if (p->end == PathEnd::Singular) singular.push_back(p);
  }
  const std::string one = fmt::format("One {}", what);
  auto many = [&](size_t n) {
    return n == drawn.size() && n == 2 ? fmt::format("Both {}", whats)
           : n == drawn.size()         ? fmt::format("All {} {}", n, whats)
                                       : fmt::format("{} {}", n, whats);
  };
  std::string out;
  if (closed.size() == 1)
    out += fmt::format(" {} comes back to its start{}, a closed orbit drawn once round.", one,
                       closing_times_text(closed));
  if (closed.size() > 1)
    out += fmt::format(" {} come back to their starts{}, closed orbits drawn once round.", many(closed.size()),
                       closing_times_text(closed));
  if (!lines.empty()) {
    const std::string width = line_loops.widest < 1 ? std::string("a pixel")
                                                    : fmt::format("{} pixels", std::ceil(line_loops.widest));
    out += lines.size() == 1
               ? fmt::format(" {} comes back to its start{}, but at this scale its orbit is less than {} wide, a loop "
                             "drawn as a line.",
                             one, closing_times_text(lines), width)
               : fmt::format(" {} come back to their starts{}, but at this scale each of their orbits is less than {} "
                             "wide, a loop drawn as a line.",
                             many(lines.size()), closing_times_text(lines), width);
  }
  if (unfinite == 1) out += fmt::format(" {} ends where {} has no finite value.", one, rates);
  if (unfinite > 1) out += fmt::format(" {} end where {} has no finite value.", many(unfinite), rates);
  if (stalled == 1)
    out += fmt::format(" {} ends early, where the system changes faster than its steps can follow.", one);
  if (stalled > 1)
    out += fmt::format(" {} end early, where the system changes faster than their steps can follow.", many(stalled));
  if (undecided == 1)
    out += fmt::format(" {} stops early, where it runs so near a curve that divides the paths that its integration "
                       "cannot tell on which side it goes on.",
                       one);
  if (undecided > 1)
    out += fmt::format(" {} stop early, where they run so near a curve that divides the paths that their integration "
                       "cannot tell on which side they go on.",
                       many(undecided));
  // The curves and lines the paths stop at, each named once.
  auto named = [](const std::vector<const SystemPath*>& paths, const std::vector<std::string>& all) {
    std::vector<std::string> out;
    for (const SystemPath* p : paths)
      if (p->reached < all.size() && std::find(out.begin(), out.end(), all[p->reached]) == out.end())
        out.push_back(all[p->reached]);
    std::string joined;
    for (size_t i = 0; i < out.size(); ++i) joined += (i == 0 ? "" : i + 1 == out.size() ? " and " : ", ") + out[i];
    return std::pair{joined, out.size()};
  };
  if (!held.empty()) {
    const auto [curves, count] = named(held, names.curves);
    const std::string the = count > 1 ? fmt::format("the curves {}, which no path crosses", curves)
                                      : fmt::format("the curve {}, which no path crosses", curves);
    out += held.size() == 1
               ? fmt::format(" {} stops early, where it runs so near {}, that no step keeps it on its side.", one, the)
               : fmt::format(" {} stop early, where they run so near {}, that no step keeps them on their side.",
                             many(held.size()), the);
  }
  if (!singular.empty()) {
    const auto [where, count] = named(singular, names.lines);
    out += singular.size() == 1
               ? fmt::format(" {} stops where it reaches {}: the equation does not decide how it goes on past it.",
                             one, where)
               : fmt::format(" {} stop where they reach {}: the equation does not decide how they go on past it.",
                             many(singular.size()), where);
  }
  if (escaped == 1)
    out += fmt::format(" {} stops early, where it leaves {}, beyond which its integration does not follow it.", one,
                       region);
  if (escaped > 1)
    out += fmt::format(" {} stop early, where they leave {}, beyond which their integration does not follow them.",
                       many(escaped), region);
  return out;
}

namespace {

// The pixels a unit of each axis is drawn, across its visible range as the
// plot maps it.
std::pair<double, double> unit_pixels(const Plot& plot) {
  const VisibleRange r = plot_visible_range(plot);
  const auto [x0, y0] = plot_to_px(plot, r.x_left, r.y_bottom);
  const auto [x1, y1] = plot_to_px(plot, r.x_right, r.y_top);
  return {std::fabs((x1 - x0) / (r.x_right - r.x_left)), std::fabs((y1 - y0) / (r.y_top - r.y_bottom))};
}

}  // namespace

double scale_ratio(const Plot& plot) {
  const auto [px, py] = unit_pixels(plot);
  const double ratio = std::max(px, py) / std::min(px, py);
  return std::isfinite(ratio) ? ratio : 1;
}

std::string scales_text(const Plot& plot, std::string_view x, std::string_view y, std::string_view reason) {
  // Within 2 % a circle still reads as one.
  constexpr double kSameScale = 1.02;
  const double ratio = scale_ratio(plot);
  if (!(ratio > kSameScale)) return {};
  const auto [px, py] = unit_pixels(plot);
  const bool x_longer = px > py;
  return fmt::format(" {} drawn to different scales: a unit of {} is {} times as long as a unit of {}.",
                     reason.empty() ? std::string("The axes are") : fmt::format("{}, so {} and {} are", reason, x, y),
                     x_longer ? x : y, sig_text(ratio, 3), x_longer ? y : x);
}

std::string square_region(std::string_view x, std::string_view y, double bound) {
  return fmt::format("the square |{}|, |{}| <= {}", x, y, sig_text(bound, 4));
}

namespace {

// "one trajectory", "both trajectories", "all 5 trajectories": n of the
// `total` paths drawn, inside a sentence.
std::string trajectories_of(size_t n, size_t total) {
  if (n == 1) return total == 1 ? "the trajectory" : "one trajectory";
  if (n == total) return n == 2 ? "both trajectories" : fmt::format("all {} trajectories", n);
  return fmt::format("{} trajectories", n);
}

// "by 3.1 pixels", "by 0.6 to 85 pixels": how far the paths miss their
// starts after a turn.
std::string pixels_by_text(double lo, double hi) {
  // Two digits below ten pixels, whole pixels above.
  auto pixels = [](double v) { return v < 9.5 ? sig_text(v, 2) : fmt::format("{}", std::round(v)); };
  const std::string a = pixels(lo), b = pixels(hi);
  if (a == b) return fmt::format("by {} pixel{}", a, a == "1" ? "" : "s");
  return fmt::format("by {} to {} pixels", a, b);
}

// What the paths drawn round an equilibrium that the linearization cannot
// decide do, measured on the plot over their first turn round it: spiral
// in or out (by how many pixels nearer or further from the equilibrium
// they come round to the ray through their start), or make no whole turn.
// Those that come back to their starts close, as their own sentence says.
std::string inconclusive_text(const Plot& plot, const std::vector<std::vector<PlotPoint>>& shown,
                              const std::vector<const SystemPath*>& paths, PlotPoint eq, bool centre) {
  size_t in = 0, out = 0, no_turn = 0;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double in_lo = kInf, in_hi = 0, out_lo = kInf, out_hi = 0;
  for (size_t k = 0; k < shown.size() && k < paths.size(); ++k) {
    if (paths[k]->end == PathEnd::Closed || shown[k].empty()) continue;
    const PathWinding winding = line_winding(shown[k], eq);
    if (!winding.after_turn) {
      ++no_turn;
      continue;
    }
    const double change = pixel_distance(plot, eq, *winding.after_turn) - pixel_distance(plot, eq, shown[k].front());
    if (change <= 0) {
      ++in;
      in_lo = std::min(in_lo, -change);
      in_hi = std::max(in_hi, -change);
    } else {
      ++out;
      out_lo = std::min(out_lo, change);
      out_hi = std::max(out_hi, change);
    }
  }
  const size_t total = shown.size();
  std::vector<std::string> parts;
  if (in > 0)
    parts.push_back(fmt::format("{} spiral{} in, {}", trajectories_of(in, total), in == 1 ? "s" : "",
                                pixels_by_text(in_lo, in_hi)));
  if (out > 0)
    parts.push_back(fmt::format("{} spiral{} out, {}", trajectories_of(out, total), out == 1 ? "s" : "",
                                pixels_by_text(out_lo, out_hi)));
  if (no_turn > 0)
    parts.push_back(fmt::format("{} make{} no whole turn round it", trajectories_of(no_turn, total),
                                no_turn == 1 ? "s" : ""));
  const std::string_view lead = centre ? "The linearization's centre cannot decide whether the paths close"
                                       : "The linearization cannot decide what the paths near the equilibrium do";
  if (parts.empty()) return fmt::format(" {}; these close.", lead);
  std::string joined = parts.front();
  for (size_t i = 1; i < parts.size(); ++i) joined += (i + 1 == parts.size() ? "; and " : "; ") + parts[i];
  return fmt::format(" {}: measured over the first turn round it, {}.", lead, joined);
}

// Of a system whose every path is a closed orbit, the paths drawn whole
// that do not come back to their starts: the integration could not follow
// them round (a population sinking below what a double holds).
std::string open_cycles_text(const std::vector<const SystemPath*>& paths, const std::vector<bool>& ends_shown) {
  size_t open = 0;
  for (size_t k = 0; k < paths.size() && k < ends_shown.size(); ++k)
    open += paths[k]->end == PathEnd::Span && ends_shown[k];
  if (open == 0) return {};
  const std::string span = sig_text(paths.front()->settings.span, 4);
  if (open == 1)
    return fmt::format(" {} drawn open, from t = 0 to {} only: the integration does not follow it round to its start.",
                       paths.size() == 1 ? "The trajectory is" : "One trajectory is", span);
  const std::string which = open < paths.size() ? fmt::format("{} trajectories are", open)
                            : open == 2           ? std::string("Both trajectories are")
                                                  : fmt::format("All {} trajectories are", open);
  return fmt::format(
      " {} drawn open, from t = 0 to {} only: the integration does not follow them round to their starts.", which,
      span);
}

// A drawn path's winding round the equilibrium, on the plot's pixels (so
// that a turn is read as it is seen): the turns it makes, how near it comes
// to the equilibrium, and how much nearer (negative) or further it stands
// once it has come round by kTurnMeasured of a turn, where it has.
constexpr double kTurnMeasured = 0.98;
struct SeenWinding {
  double turns = 0;
  double closest = std::numeric_limits<double>::infinity();
  std::optional<double> change;
};
SeenWinding seen_winding(const Plot& plot, const std::vector<PlotPoint>& line, PlotPoint eq) {
  SeenWinding out;
  const auto [mx, my] = plot_to_px(plot, eq.x, eq.y);
  double angle = 0;
  std::optional<std::pair<double, double>> last, first;
  for (const PlotPoint& p : line) {
    const auto [px, py] = plot_to_px(plot, p.x, p.y);
    if (!std::isfinite(px) || !std::isfinite(py)) continue;
    out.closest = std::min(out.closest, std::hypot(px - mx, py - my));
    if (!first) first = std::pair{px, py};
    if (last) {
      const double ax = last->first - mx, ay = last->second - my, bx = px - mx, by = py - my;
      angle += std::atan2(ax * by - ay * bx, ax * bx + ay * by);
      if (!out.change && std::fabs(angle) >= 2 * std::numbers::pi * kTurnMeasured)
        out.change = std::hypot(px - mx, py - my) - std::hypot(first->first - mx, first->second - my);
    }
    last = std::pair{px, py};
  }
  out.turns = std::fabs(angle) / (2 * std::numbers::pi);
  return out;
}

// The radius of the grey dot at a trajectory's start (draw_trajectories).
constexpr double kStartDotRadius = 3;

// How near the equilibrium a path may pass, in pixels, before the turns it
// makes round it are what the rounding of its drawn places (to a tenth of a
// pixel) makes of them.
constexpr double kTurnsUntold = 0.5;

// How far from one whole turn a path may wind before its turns are said.
constexpr double kSaidTurnSlack = 0.01;

// The caption's sentences on how the paths drawn wind round the
// equilibrium: with `state_turns`, the turns they make where any strays from
// one (" Over that time the trajectories wind 0.83 to 1 turns round it."),
// every path drawn counted, a closed orbit once round and one cut at the
// plot's edge with the turns it makes on the plot; of the paths drawn whole
// that are not back on their starts, those that end on their start's dot,
// which read as closed though they do not close; and where the model's type
// is a spiral whose paths near the equilibrium leave it (approach it) while
// every path drawn winds inwards (outwards) over a turn, that they wind to a
// cycle round it.
std::string winding_text(const Plot& plot, const std::vector<std::vector<PlotPoint>>& shown,
                         const std::vector<const SystemPath*>& paths, const std::vector<bool>& ends_shown, PlotPoint eq,
                         std::string_view type, bool state_turns) {
  double lo = std::numeric_limits<double>::infinity(), hi = 0;
  size_t in = 0, out = 0, whole = 0, on_dot = 0, untold = 0;
  double farthest_end = 0;
  for (size_t k = 0; k < shown.size() && k < paths.size() && k < ends_shown.size(); ++k) {
    if (shown[k].size() < 2) continue;
    const SeenWinding w = seen_winding(plot, shown[k], eq);
    // The turns said hold every path drawn: a closed orbit once round, one
    // cut at the plot's edge as far as the plot shows it, one that passes a
    // pixel from the equilibrium as it winds round it there. Only a path
    // through the equilibrium's own half pixel winds by what the rounding of
    // its places makes of it: it is left out of the count, and said to be.
    if (w.closest < kTurnsUntold) {
      ++untold;
    } else {
      // A closed orbit drawn whole winds whole turns, whatever its pixels'
      // rounding makes of the last.
      const double turns = paths[k]->end == PathEnd::Closed && ends_shown[k] ? std::round(w.turns) : w.turns;
      lo = std::min(lo, turns);
      hi = std::max(hi, turns);
    }
    if (!ends_shown[k] || paths[k]->end == PathEnd::Closed) continue;
    // Where it ends beside its start, once it has been away: on the start's
    // dot it reads as closed.
    const auto [sx, sy] = plot_to_px(plot, shown[k].front().x, shown[k].front().y);
    double away = 0;
    for (const PlotPoint& p : shown[k]) {
      const auto [px, py] = plot_to_px(plot, p.x, p.y);
      away = std::max(away, std::hypot(px - sx, py - sy));
    }
    const auto [ex, ey] = plot_to_px(plot, shown[k].back().x, shown[k].back().y);
    const double end_gap = std::hypot(ex - sx, ey - sy);
    ++whole;
    if (away >= 4 * kStartDotRadius && end_gap <= kStartDotRadius) {
      ++on_dot;
      farthest_end = std::max(farthest_end, end_gap);
    }
    if (w.closest < 2) continue;
    if (w.change) {
      in += *w.change < -1;
      out += *w.change > 1;
    }
  }
  std::string text;
  if (state_turns && hi > 0 && (lo < 1 - kSaidTurnSlack || hi > 1 + kSaidTurnSlack)) {
    // To the hundredth of a turn, the range widened to hold every path.
    const std::string a = sig_text(std::floor(lo * 100) / 100, 3), b = sig_text(std::ceil(hi * 100) / 100, 3);
    const std::string but =
        untold == 0   ? std::string()
        : untold == 1 ? std::string(", all but one, which passes within half a pixel of it, where its turns cannot be "
                                    "told")
                      : fmt::format(", all but {}, which pass within half a pixel of it, where their turns cannot be "
                                    "told",
                                    untold);
    text += a == b ? fmt::format(" Over that time the trajectories wind {} turns round it{}.", a, but)
                   : fmt::format(" Over that time the trajectories wind {} to {} turns round it{}.", a, b, but);
  }
  if (on_dot > 0) {
    const std::string pixels =
        farthest_end < 1 ? std::string("a pixel") : fmt::format("{} pixels", std::ceil(farthest_end + 1e-9));
    text += on_dot == whole
                ? fmt::format(" At this scale the trajectories end within {} of their starts over the time drawn, on "
                              "their starts' dots: they read as closed curves round it, but they do not close.",
                              pixels)
            : on_dot == 1
                ? fmt::format(" At this scale one trajectory ends within {} of its start over the time drawn, on its "
                              "start's dot: it would read as closed, but it does not close.",
                              pixels)
                : fmt::format(" At this scale {} trajectories end within {} of their starts over the time drawn, on "
                              "their starts' dots: they would read as closed, but they do not close.",
                              on_dot, pixels);
  }
  const std::string at = fmt::format("({}, {})", sig_text(eq.x, 4), sig_text(eq.y, 4));
  if (type.starts_with("unstable spiral") && in > 0 && out == 0)
    text += fmt::format(" Near {} the paths leave it, as an unstable spiral's do; the paths drawn, further out, wind "
                        "inwards, towards a cycle round it.",
                        at);
  if (type.starts_with("stable spiral") && out > 0 && in == 0)
    text += fmt::format(" Near {} the paths approach it, as a stable spiral's do; the paths drawn, further out, wind "
                        "outwards, away from a cycle round it.",
                        at);
  return text;
}

}  // namespace

std::optional<double> near_centre_period(double trace, double det) {
  const double omega2 = det - trace * trace / 4;
  if (!(omega2 > 0) || !std::isfinite(omega2)) return std::nullopt;
  const double period = 2 * std::numbers::pi / std::sqrt(omega2);
  if (!std::isfinite(period) || !(std::exp(std::fabs(trace) / 2 * period) <= kNearCentreFactor)) return std::nullopt;
  return period;
}

std::optional<FigureRecord> phase_portrait_plot(FigureContext& context, const PathRates& rates,
                                                std::vector<SystemPath> paths, double bound, double eq_x, double eq_y,
                                                std::string_view marker_label,
                                                std::string_view x_label, std::string_view y_label,
                                                std::string_view plot_title, std::string_view figure_title,
                                                const PortraitCaption& caption, Inconclusive inconclusive,
                                                bool cycles, const PortraitTurns& turns) {
  // 1. Trajectories that move, and which of the given ones each is.
  std::vector<SystemPath> kept;
  std::vector<size_t> given;
  for (size_t i = 0; i < paths.size(); ++i)
    if (!paths[i].steps.empty() && trajectory_moves(path_states(paths[i]))) {
      kept.push_back(std::move(paths[i]));
      given.push_back(i);
    }
  if (kept.empty()) return std::nullopt;

  // 2.-6. The plot holds the equilibrium and the states within the bound,
  // then the states of the trajectories that escaped, as far as the starts
  // and the equilibrium keep their share of it (readable_box); each
  // trajectory, integrated again where the plot's pixels are finer than
  // those it was integrated for, or to judge in them whether it closes, and
  // sampled where it turns on that plot, is cut where it leaves it. One that
  // moves by less than the drawing's tenth of a pixel would be a line of no
  // length: it is left out and the plot made again without it (so the
  // others spread over the plot), and the caption counts the ones drawn.
  int refits = 0;
  for (;;) {
    std::vector<PlotPoint> core = {{eq_x, eq_y}};
    for (const SystemPath& t : kept) core.push_back(t.start);
    const ReadableBox box = readable_box(core);
    std::vector<PlotPoint> near = core;
    std::vector<PlotPoint> escaped;
    for (const SystemPath& t : kept)
      for (const PlotPoint& p : path_states(t)) {
        // A closed orbit is held whole, however far it reaches: cut at the
        // edge, it would not be seen to close.
        if (t.end == PathEnd::Closed) {
          near.push_back(p);
          continue;
        }
        if (!box.holds(p)) continue;
        (std::fabs(p.x) > bound || std::fabs(p.y) > bound ? escaped : near).push_back(p);
      }
    std::optional<Plot> made = plot_keeping_near(near, {escaped}, false, x_label, y_label, plot_title);
    if (!made) return std::nullopt;
    Plot plot = std::move(*made);
    if (refits < kMostRefits &&
        !std::all_of(kept.begin(), kept.end(), [&](const SystemPath& p) { return path_fits(p, plot); })) {
      for (SystemPath& p : kept) fit_path(p, rates, plot);
      ++refits;
      continue;
    }
    std::vector<std::vector<PlotPoint>> shown;
    std::vector<size_t> moving;
    for (size_t k = 0; k < kept.size(); ++k) {
      std::vector<PlotPoint> on_plot = cut_at_plot_edge(plot, path_points(kept[k], plot));
      if (!moves_on_plot(plot, on_plot)) continue;
      shown.push_back(std::move(on_plot));
      moving.push_back(k);
    }
    if (moving.empty()) return std::nullopt;
    if (moving.size() < kept.size()) {
      std::vector<SystemPath> still;
      std::vector<size_t> still_given;
      for (size_t k : moving) {
        still.push_back(std::move(kept[k]));
        still_given.push_back(given[k]);
      }
      kept = std::move(still);
      given = std::move(still_given);
      continue;
    }
    std::vector<bool> drawn(paths.size(), false);
    std::vector<const SystemPath*> drawn_paths;
    std::vector<bool> ends_shown;
    for (size_t k = 0; k < shown.size(); ++k) {
      ends_shown.push_back(!leaves_plot(plot, shown[k]));
      drawn[given[k]] = true;
      drawn_paths.push_back(&kept[k]);
    }
    const size_t cut = static_cast<size_t>(std::count(ends_shown.begin(), ends_shown.end(), false));
    draw_trajectories(plot, shown);
    plot_user_marker(plot, eq_x, eq_y, marker_label);
    StopNames names;
    for (const PathCurve& c : kept.front().settings.invariant) names.curves.push_back(curve_name(c));
    std::string text = caption(drawn, portrait_time_text(drawn_paths, turns.lead)) +
                       path_ends_text(drawn_paths, ends_shown, "trajectory", "trajectories", "x' or y'",
                                      square_region("x", "y", bound), {}, names);
    text += winding_text(plot, shown, drawn_paths, ends_shown, {eq_x, eq_y}, turns.type, turns.state);
    if (inconclusive != Inconclusive::No)
      text += inconclusive_text(plot, shown, drawn_paths, {eq_x, eq_y}, inconclusive == Inconclusive::Centre);
    if (cycles) text += open_cycles_text(drawn_paths, ends_shown);
    text += scales_text(plot, "x", "y");
    text += trajectories_cut_text(cut);
    return finish_plot_figure(context, "phase", figure_title, text, plot);
  }
}

std::string trajectories_cut_text(size_t cut) {
  if (cut == 0) return {};
  if (cut == 1) return " One trajectory runs off the plot and is cut at its edge.";
  return fmt::format(" {} trajectories run off the plot and are cut at its edge.", cut);
}

bool trajectory_moves(const std::vector<PlotPoint>& trajectory) {
  // The model's states keep twelve digits: a start written with more comes
  // back changed in its last digits while it stays put.
  const PlotPoint& s = trajectory.front();
  return std::any_of(trajectory.begin(), trajectory.end(), [&](const PlotPoint& p) {
    return std::fabs(p.x - s.x) > 1e-9 * std::fabs(s.x) || std::fabs(p.y - s.y) > 1e-9 * std::fabs(s.y);
  });
}

bool moves_on_plot(const Plot& plot, const std::vector<PlotPoint>& line) {
  // Where the drawing writes a point, in tenths of a pixel.
  auto written = [&](const PlotPoint& p) {
    const auto [x, y] = plot_to_px(plot, p.x, p.y);
    return std::pair{std::round(10 * x), std::round(10 * y)};
  };
  for (size_t i = 1; i < line.size(); ++i) {
    const auto a = written(line[i - 1]), b = written(line[i]);
    if (std::isfinite(a.first + a.second + b.first + b.second) && a != b) return true;
  }
  return false;
}

size_t drawn_count(const std::vector<bool>& drawn) {
  return static_cast<size_t>(std::count(drawn.begin(), drawn.end(), true));
}

std::optional<double> next_number_input(std::span<const std::string_view>& names, const FigureContext& context,
                                        bool& missing) {
  if (names.empty()) return std::nullopt;
  const std::string_view name = names.front();
  names = names.subspan(1);
  std::optional<double> v = figure_number_input(context, name);
  if (!v) missing = true;
  return v;
}

std::vector<PlotPoint> brusselator_starts(double x_eq, double y_eq) {
  return {{x_eq + 0.1 * std::max(std::fabs(x_eq), 0.1), y_eq}, {0.25 * x_eq, 0.25 * y_eq + 0.1}};
}

std::vector<PlotPoint> competing_species_starts(double x_eq, double y_eq) {
  // Corners and edges of the box of 1.6 times the equilibrium (at least 0.5).
  const double sx = std::max(1.6 * std::fabs(x_eq), 0.5);
  const double sy = std::max(1.6 * std::fabs(y_eq), 0.5);
  return {{0.1 * sx, 0.1 * sy}, {sx, 0.1 * sy},        {0.1 * sx, sy},
          {sx, sy},             {0.5 * sx, 0.04 * sy}, {0.04 * sx, 0.5 * sy}};
}

std::vector<PlotPoint> portrait_starts(double x0, double y0) {
  // Eight starts on a circle round the equilibrium, the first at 0.3 rad.
  const double s = std::max(0.5 * std::max(std::fabs(x0), std::fabs(y0)), 2.0);
  const double r = 0.9 * s;
  std::vector<PlotPoint> out;
  for (size_t k = 0; k < 8; ++k) {
    const double theta = 0.3 + static_cast<double>(k) * std::numbers::pi / 4;
    out.push_back({x0 + r * std::cos(theta), y0 + r * std::sin(theta)});
  }
  return out;
}

namespace {

// What a portrait says of its equilibrium where the model's linearization
// cannot decide ("linearization inconclusive").
Inconclusive inconclusive_of(std::string_view type, const std::optional<std::string>& stability) {
  if (!stability || *stability != kLinearizationInconclusive) return Inconclusive::No;
  return type == "center" ? Inconclusive::Centre : Inconclusive::Other;
}

// How long a portrait's paths run round a centre or near centre of the
// linearization of `period`, and how the caption leads into that time: one
// turn of it, as the linear ones run; round a centre it cannot decide, a
// turn and a quarter, or the portrait's usual span while that is at most
// kMostUndecidedTurns (a path far out, slower than the linearization, still
// comes round once), with the turns said.
constexpr double kMostUndecidedTurns = 3;
double linear_turns_span(double period, double usual, bool undecided, std::string& lead) {
  if (!undecided) {
    lead = "for one turn of the linearization round the equilibrium, ";
    return period;
  }
  const double span = std::max(kInconclusiveTurns * period, std::min(usual, kMostUndecidedTurns * period));
  lead = fmt::format("for {} turns of the linearization round the equilibrium, ", sig_text(span / period, 3));
  return span;
}

// The label beside the marked equilibrium: its place and type, or where the
// linearization cannot decide, that it cannot; a "center" there would name
// what the paths drawn beside it may well not do.
std::string marker_text(double x, double y, std::string_view type, Inconclusive inconclusive) {
  return fmt::format("({}, {}) {}", sig_text(x, 4), sig_text(y, 4),
                     inconclusive == Inconclusive::No ? type : std::string_view("inconclusive"));
}

}  // namespace

std::optional<FigureRecord> brusselator_figure(FigureContext& context, std::string_view /*variant*/) {
  Needed need;
  const std::optional<double> a = need.number(context, "a");
  const std::optional<double> b = need.number(context, "b");
  const std::optional<double> x_eq = answer_number(context.answer, "x_eq");
  const std::optional<double> y_eq = answer_number(context.answer, "y_eq");
  const std::optional<double> b_critical = answer_number(context.answer, "b_critical");
  const std::optional<std::string> type = answer_output_text(context.answer.values, "type");
  if (need.missing || !x_eq || !y_eq || !b_critical || !type) return std::nullopt;
  // At the Hopf value the linearization has a centre it cannot decide on:
  // the headline and the caption say so, beside what the paths drawn do.
  const std::optional<std::string> stability = answer_output_text(context.answer.values, "stability");
  const Inconclusive inconclusive = inconclusive_of(*type, stability);
  // b and b_c with the digits that tell them apart, wherever they are
  // written side by side.
  const std::pair<std::string, std::string> told = texts_told_apart(*b, *b_critical, 4);
  const std::string& b_text = told.first;
  const std::string& b_critical_text = told.second;
  const std::string headline = inconclusive == Inconclusive::No
                                   ? fmt::format("b = {} against b_c = {}", b_text, b_critical_text)
                                   : fmt::format("b = b_c = {}: {}", b_critical_text, *stability);

  const std::string f = fmt::format("{} - ({} + 1)*x + x^2*y", number_term(*a), number_term(*b));
  const std::string g = fmt::format("{}*x - x^2*y", number_term(*b));
  const double bound = (std::fabs(*x_eq) + std::fabs(*y_eq) + 1) * 50;
  const std::optional<PathRates> rates = system_rates(f, g);
  if (!rates) return std::nullopt;
  // The linearization at the equilibrium (a, b/a) has trace b - 1 - a^2
  // and determinant a^2. Near the Hopf value it is a near centre (a
  // centre it cannot decide at it): the paths run for one turn of it (a
  // turn and a quarter), and the caption says what they make of it.
  // The trace is 0 where b = 1 + a^2 on the numbers as typed, whatever the
  // doubles' rounding leaves of it.
  const PyResultOf<TypedSign> trace_sign = typed_sign(
      [](const auto& a_, const auto& b_) { return b_ - 1 - a_ * a_; }, make_float(*a), make_float(*b));
  const double trace = trace_sign.ok() && trace_sign->sign == 0 ? 0.0 : *b - 1 - *a * *a, det = *a * *a;
  double span = kBrusselatorSpan;
  std::string lead;
  const std::optional<double> period = near_centre_period(trace, det);
  if (period) span = linear_turns_span(*period, kBrusselatorSpan, inconclusive == Inconclusive::Centre, lead);
  std::vector<SystemPath> trajectories =
      portrait_paths(*rates, brusselator_starts(*x_eq, *y_eq), span, 0, bound, {*x_eq, *y_eq},
                     paths_may_close(*type), 0, curves_of(invariant_curves(f, g)));

  // The caption speaks of the trajectories drawn: one that escapes at once,
  // or that stays within a pixel, is left out.
  auto caption = [&](const std::vector<bool>& drawn, const std::string& integrated) {
    const bool near = drawn[0], far = drawn[1];
    const std::string which =
        near && far ? fmt::format("two trajectories, {}, one starting next to the equilibrium and one further out",
                                  integrated)
                    : fmt::format("one trajectory, {}, starting {}", integrated,
                                  near ? "next to the equilibrium" : "further out");
    return fmt::format(
        "The Brusselator x' = {}, y' = {} (a = {}, b = {}): {}. The model classifies the equilibrium ({}, {}) from "
        "its Jacobian (trace {}, determinant {}) as {}; its Hopf value is b_c = {}.",
        f, g, sig_text(*a, 4), b_text, which, sig_text(*x_eq, 4), sig_text(*y_eq, 4), sig_text(trace, 4),
        sig_text(det, 4), inconclusive == Inconclusive::No ? *type : fmt::format("{} ({})", *type, *stability),
        b_critical_text);
  };
  return phase_portrait_plot(context, *rates, std::move(trajectories), bound, *x_eq, *y_eq,
                             marker_text(*x_eq, *y_eq, *type, inconclusive), "x", "y",
                             headline, "Brusselator trajectories near its Hopf bifurcation", caption, inconclusive,
                             false, PortraitTurns{lead, period.has_value(), *type});
}

std::optional<FigureRecord> competing_species_figure(FigureContext& context, std::string_view /*variant*/) {
  static constexpr std::string_view kNames[] = {"a1", "b11", "b12", "a2", "b21", "b22"};
  std::span<const std::string_view> names(kNames);
  bool missing = false;
  double c[6];
  for (double& v : c) {
    const std::optional<double> read = next_number_input(names, context, missing);
    if (missing) return std::nullopt;
    v = *read;
  }
  const std::optional<double> x_eq = answer_number(context.answer, "x_eq");
  const std::optional<double> y_eq = answer_number(context.answer, "y_eq");
  const std::optional<std::string> type = answer_output_text(context.answer.values, "type");
  if (!x_eq || !y_eq || !type) return std::nullopt;

  const std::string f =
      fmt::format("x*({} - {}*x - {}*y)", number_term(c[0]), number_term(c[1]), number_term(c[2]));
  const std::string g =
      fmt::format("y*({} - {}*x - {}*y)", number_term(c[3]), number_term(c[4]), number_term(c[5]));
  const double sx = std::max(1.6 * std::fabs(*x_eq), 0.5);
  const double sy = std::max(1.6 * std::fabs(*y_eq), 0.5);
  const double bound = 20 * (sx + sy);
  const std::optional<PathRates> rates = system_rates(f, g);
  if (!rates) return std::nullopt;
  std::vector<SystemPath> trajectories =
      portrait_paths(*rates, competing_species_starts(*x_eq, *y_eq), kCompetingSpan, 0, bound, {*x_eq, *y_eq},
                     paths_may_close(*type), 0, curves_of(invariant_curves(f, g)));

  auto caption = [&](const std::vector<bool>& drawn, const std::string& integrated) {
    const size_t count = drawn_count(drawn);
    return fmt::format(
        "Competing species x' = {}, y' = {}: {}, {}. Marked: the model's coexistence equilibrium ({}, {}), {}.", f,
        g, count == 1 ? std::string("a trajectory from one start") : fmt::format("trajectories from {} starts", count),
        integrated, sig_text(*x_eq, 4), sig_text(*y_eq, 4), *type);
  };
  return phase_portrait_plot(context, *rates, std::move(trajectories), bound, *x_eq, *y_eq,
                             fmt::format("({}, {}) {}", sig_text(*x_eq, 4), sig_text(*y_eq, 4), *type), "Species x",
                             "Species y", "Competing species", "Competing species settling over time", caption);
}

std::optional<FigureRecord> predator_prey_figure(FigureContext& context, std::string_view /*variant*/) {
  Needed need;
  const std::optional<double> a = need.number(context, "a");
  const std::optional<double> b = need.number(context, "b");
  const std::optional<double> c = need.number(context, "c");
  const std::optional<double> d = need.number(context, "d");
  const std::optional<double> x_eq = answer_number(context.answer, "x_eq");
  const std::optional<double> y_eq = answer_number(context.answer, "y_eq");
  const std::optional<double> period = answer_number(context.answer, "period");
  if (need.missing || !x_eq || !y_eq || !period) return std::nullopt;
  if (!(*period > 0)) return std::nullopt;

  const std::string f = fmt::format("{}*x - {}*x*y", number_term(*a), number_term(*b));
  const std::string g = fmt::format("-{}*y + {}*x*y", number_term(*c), number_term(*d));
  const double bound = (std::fabs(*x_eq) + std::fabs(*y_eq) + 1) * 100;
  const std::optional<PathRates> rates = system_rates(f, g);
  if (!rates) return std::nullopt;
  // Every cycle is closed: each runs 1.25 periods of the small cycles, and
  // the wider ones, slower, on until they come round (closing_span). A wide
  // cycle sinks to populations many orders below the equilibrium's and
  // takes as long to climb back as their logarithm says: its steps are
  // held to a share of the populations themselves, or it would come back
  // too soon or not at all.
  std::vector<PlotPoint> starts;
  for (double s : {1.2, 1.5, 1.9, 2.5}) starts.push_back({s * *x_eq, *y_eq});
  const double span = 1.25 * *period;
  std::vector<SystemPath> trajectories =
      portrait_paths(*rates, starts, span, kPredatorPreyPeriods * *period, bound, {*x_eq, *y_eq}, true,
                     kPopulationShare, curves_of(invariant_curves(f, g)));

  static constexpr std::string_view kCounts[] = {"no starting states", "one starting state", "two starting states",
                                                 "three starting states", "four starting states"};
  auto caption = [&](const std::vector<bool>& drawn, const std::string& integrated) {
    const size_t count = drawn_count(drawn);
    return fmt::format(
        "Predator-prey cycles x' = {}, y' = {} from {}, {}. Marked: the coexistence equilibrium ({}, {}) the model "
        "returns, around which small cycles have period {}.",
        f, g, kCounts[std::min<size_t>(count, 4)], integrated, sig_text(*x_eq, 4), sig_text(*y_eq, 4),
        sig_text(*period, 4));
  };
  return phase_portrait_plot(context, *rates, std::move(trajectories), bound, *x_eq, *y_eq,
                             fmt::format("({}, {})", sig_text(*x_eq, 4), sig_text(*y_eq, 4)), "Prey x", "Predators y",
                             fmt::format("period of small cycles {}", sig_text(*period, 4)),
                             "Predator-prey cycles around their equilibrium", caption, Inconclusive::No, true);
}

std::optional<FigureRecord> equilibrium_portrait_figure(FigureContext& context, std::string_view /*variant*/) {
  const std::optional<std::string> f = context_input_text(context, "f");
  const std::optional<std::string> g = context_input_text(context, "g");
  const std::optional<double> x0 = figure_number_input(context, "x0");
  const std::optional<double> y0 = figure_number_input(context, "y0");
  const std::optional<std::string> type = answer_output_text(context.answer.values, "type");
  const std::optional<double> trace = answer_number(context.answer, "trace");
  const std::optional<double> det = answer_number(context.answer, "det");
  if (!f || !g || !x0 || !y0 || !type || !trace || !det) return std::nullopt;
  // An equilibrium the linearization cannot decide is headed with what the
  // model says of it ("linearization inconclusive"): round a centre the
  // nonlinear system's paths may close or spiral; any other type is the
  // linearization's alone (a line of equilibria of the linear part is no
  // line of the system's), which the caption names.
  const std::optional<std::string> stability = answer_output_text(context.answer.values, "stability");
  const Inconclusive inconclusive = inconclusive_of(*type, stability);
  const std::string headline = inconclusive == Inconclusive::No       ? *type
                               : inconclusive == Inconclusive::Centre ? fmt::format("{}: {}", *type, *stability)
                                                                      : *stability;

  const double s = std::max(0.5 * std::max(std::fabs(*x0), std::fabs(*y0)), 2.0);
  const double bound = 3 * s + std::fabs(*x0) + std::fabs(*y0);
  const std::optional<PathRates> rates = system_rates(*f, *g);
  if (!rates) return std::nullopt;
  // A centre's orbits slower than the span run on until they close. Round a
  // centre or near centre of the linearization the paths run for one turn
  // of it, as the linear ones do, and the caption says what they make of
  // it; round a centre it cannot decide, for a turn and a quarter, so that
  // what they do over their first turn shows.
  double span = kPortraitSpan;
  std::string lead;
  const std::optional<double> period = near_centre_period(*trace, *det);
  if (period) span = linear_turns_span(*period, kPortraitSpan, inconclusive == Inconclusive::Centre, lead);
  std::vector<SystemPath> trajectories =
      portrait_paths(*rates, portrait_starts(*x0, *y0), span, 2 * span, bound, {*x0, *y0}, paths_may_close(*type), 0,
                     curves_of(invariant_curves(*f, *g)));

  auto caption = [&](const std::vector<bool>& drawn, const std::string& integrated) {
    const size_t count = drawn_count(drawn);
    return fmt::format(
        "{} of x' = {}, y' = {} from {} round ({}, {}), {}. The model classifies the equilibrium ({}, {}) from its "
        "Jacobian (trace {}, determinant {}) as {}.",
        count == 1 ? "A trajectory" : "Trajectories", *f, *g,
        count == 1 ? std::string("one start") : fmt::format("{} starts", count), sig_text(*x0, 4), sig_text(*y0, 4),
        integrated, sig_text(*x0, 4), sig_text(*y0, 4), sig_text(*trace, 4), sig_text(*det, 4),
        inconclusive == Inconclusive::No ? *type : fmt::format("{} ({})", *type, *stability));
  };
  return phase_portrait_plot(context, *rates, std::move(trajectories), bound, *x0, *y0,
                             marker_text(*x0, *y0, *type, inconclusive), "x", "y", headline,
                             "Phase portrait round the equilibrium", caption, inconclusive, false,
                             PortraitTurns{lead, period.has_value(), *type});
}

std::vector<PlotPoint> join_point_lists(const std::vector<PlotPoint>& first, const std::vector<PlotPoint>& second) {
  std::vector<PlotPoint> out = first;
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

namespace {

// What the caption says of an orbit of `asked` steps of h in at most
// `runs` runs: "127 steps, a dot after every 1 or 2 steps, last state
// (x, y)", or, where it ended early, "the first 80 of the 127 steps, where
// the model gives no next state, ...".
std::string orbit_steps_text(const SteppedOrbit& orbit, int64_t asked, int64_t runs) {
  const PlotPoint& last = orbit.states.back();
  const int64_t shared = std::min(runs, asked);
  const int64_t fewest = asked / shared, most = fewest + (asked % shared != 0 ? 1 : 0);
  const std::string dots = most <= 1       ? std::string()
                           : fewest == most ? fmt::format(", a dot after every {} steps", most)
                                            : fmt::format(", a dot after every {} or {} steps", fewest, most);
  const std::string state = fmt::format("last state ({}, {})", sig_text(last.x, 4), sig_text(last.y, 4));
  if (orbit.end == SteppedOrbit::End::Whole)
    return fmt::format("{} step{}{}, {}", asked, asked == 1 ? "" : "s", dots, state);
  if (orbit.steps == 0)
    return fmt::format(
        "none of the {} steps: {}", asked,
        orbit.end == SteppedOrbit::End::Refused ? "the model gives no first state" : "it leaves at once");
  return fmt::format("the first {} of the {} steps{}, where {}, {}", orbit.steps, asked, dots,
                     orbit.end == SteppedOrbit::End::Refused ? "the model gives no next state"
                                                             : "the orbit leaves for good",
                     state);
}

// The most runs an orbit's drawing takes: the small steps' and the large
// steps'.
constexpr int64_t kSmallStepRuns = 120;
constexpr int64_t kLargeStepRuns = 60;

}  // namespace

std::optional<FigureRecord> rk4_orbits_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1. The request and its answer.
  const std::optional<std::string> f = context_input_text(context, "f");
  const std::optional<std::string> g = context_input_text(context, "g");
  const std::optional<double> t0 = figure_number_input(context, "t0");
  const std::optional<double> x0 = figure_number_input(context, "x0");
  const std::optional<double> y0 = figure_number_input(context, "y0");
  const std::optional<double> h = figure_number_input(context, "h");
  const std::optional<double> n = figure_number_input(context, "n");
  const std::optional<double> x_n = answer_number(context.answer, "x_n");
  const std::optional<double> y_n = answer_number(context.answer, "y_n");
  const std::optional<double> t_n = answer_number(context.answer, "t_n");
  if (!f || !g || !t0 || !x0 || !y0 || !h || !n || !x_n || !y_n || !t_n) return std::nullopt;
  if (*h == 0) return std::nullopt;

  // 2.-5. Two orbits from the request's start and time: every one of its n
  // steps of h, and the steps of 5 h within the same time, each in at most
  // a fixed count of runs (several steps a run where there are more steps),
  // a dot at every run's state.
  const double bound = (std::fabs(*x0) + std::fabs(*y0) + 1) * 1000;
  const int64_t steps = std::max<int64_t>(saturating_trunc_i64(*n), 1);
  const int64_t large_steps = steps / 5;
  const SteppedOrbit small_orbit = system_trajectory(context, *f, *g, *t0, *x0, *y0, *h, steps, kSmallStepRuns, bound);
  const SteppedOrbit large_orbit =
      system_trajectory(context, *f, *g, *t0, *x0, *y0, 5 * *h, large_steps, kLargeStepRuns, bound);
  const std::vector<PlotPoint>& small = small_orbit.states;
  const std::vector<PlotPoint>& large = large_orbit.states;
  if (small.size() < 3) return std::nullopt;

  // 6.-8. One scale over both orbits, widened to the states that left the
  // bound and then to the request's state while the orbits keep half the
  // plot; an orbit that escapes further is cut at the plot's edge, and a
  // request further out is named in the caption instead of ringed.
  std::vector<PlotPoint> near, escaped;
  for (const PlotPoint& p : join_point_lists(small, large))
    (std::fabs(p.x) > bound || std::fabs(p.y) > bound ? escaped : near).push_back(p);
  // A system too long for the headline is named there by its rates alone:
  // the caption writes it whole.
  std::optional<Plot> made =
      plot_keeping_near(near, {escaped, {{*x_n, *y_n}}}, true, "x", "y",
                        formula_headline(fmt::format("x' = {}, y' = {}", *f, *g), "x' = f(t, x, y), y' = g(t, x, y)"));
  if (!made) return std::nullopt;
  Plot plot = std::move(*made);
  const std::vector<PlotPoint> small_shown = cut_at_plot_edge(plot, small);
  const std::vector<PlotPoint> large_shown = cut_at_plot_edge(plot, large);

  // 9.-11. The large steps under the small ones; the request's state
  // marked. Each orbit has a key where its line shows (steps too small to
  // move a pixel draw none).
  if (large.size() >= 3) {
    plot_curve(plot, large_shown, 2);
    for (const PlotPoint& p : large_shown) plot_dot(plot, p.x, p.y, 2, 2.5);
    if (curve_drawn(plot, large_shown)) plot_legend_entry(plot, fmt::format("h = {}", sig_text(5 * *h, 4)), 2);
  }
  // Both orbits are the method's states, joined: dots show them, so that
  // the lines between read as joins, not as the system's path.
  plot_curve(plot, small_shown, 0);
  for (const PlotPoint& p : small_shown) plot_dot(plot, p.x, p.y, 0, 1.8);
  if (curve_drawn(plot, small_shown)) plot_legend_entry(plot, fmt::format("h = {}", sig_text(*h, 4)), 0);
  plot_user_marker(plot, *x_n, *y_n,
                   fmt::format("t = {}: ({}, {})", sig_text(*t_n, 4), sig_text(*x_n, 4), sig_text(*y_n, 4)));

  // 12.-13. Caption and record.
  const std::string state =
      fmt::format("state at t = {}, ({}, {})", sig_text(*t_n, 4), sig_text(*x_n, 4), sig_text(*y_n, 4));
  const std::string large_text =
      large_steps == 0
          ? fmt::format("with h = {} (no step of it within the time of the request's)", sig_text(5 * *h, 4))
                       : fmt::format("with h = {} ({})", sig_text(5 * *h, 4),
                                     orbit_steps_text(large_orbit, large_steps, kLargeStepRuns));
  // Both orbits start from the request's state: the runs an orbit is drawn
  // in take on from one another, never one orbit from the other.
  std::string caption = fmt::format(
      "The system x' = {}, y' = {} stepped by the model's fourth-order system solver, both orbits from ({}, {}) at "
      "t = {}: with h = {} ({}) and {}.",
      *f, *g, sig_text(*x0, 4), sig_text(*y0, 4), sig_text(*t0, 4), sig_text(*h, 4),
      orbit_steps_text(small_orbit, steps, kSmallStepRuns), large_text);
  if (steps > kSmallStepRuns || large_steps > kLargeStepRuns)
    caption += " An orbit is stepped in runs, each from the state the one before reached; where a run takes several "
               "steps, its dot marks the state it reaches and the line joins the dots.";
  const bool small_cut = small_shown.size() != small.size() || small_shown.back().x != small.back().x ||
                         small_shown.back().y != small.back().y;
  const bool large_cut = large.size() >= 3 && (large_shown.size() != large.size() ||
                                               large_shown.back().x != large.back().x ||
                                               large_shown.back().y != large.back().y);
  if (small_cut && large_cut) caption += " Both orbits run off the plot and are cut at its edge.";
  else if (small_cut || large_cut)
    caption += fmt::format(" The orbit with h = {} runs off the plot and is cut at its edge.",
                           sig_text(small_cut ? *h : 5 * *h, 4));
  caption += " " + mark_sentence(plot, *x_n, *y_n, "the request's " + state, "the " + state);
  return finish_plot_figure(context, "phase", "Fourth-order Runge-Kutta orbits: small and large steps", caption,
                              plot);
}

std::optional<PlotPoint> pixel_direction(double dx, double dy) {
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length * length > 0 && std::isfinite(length)) return PlotPoint{dx / length, dy / length};
  if (std::isnan(dx) || std::isnan(dy)) return std::nullopt;
  // A steep slope puts the second point so far off that its square
  // overflows, or the point itself: an infinite offset points along its
  // axis, finite ones are scaled down first.
  if (std::isinf(dx) || std::isinf(dy)) {
    const double ax = std::isinf(dx) ? std::copysign(1.0, dx) : 0, ay = std::isinf(dy) ? std::copysign(1.0, dy) : 0;
    const double l = std::hypot(ax, ay);
    return PlotPoint{ax / l, ay / l};
  }
  const double scale = std::max(std::fabs(dx), std::fabs(dy));
  if (!(scale > 0)) return std::nullopt;
  const double l = std::hypot(dx / scale, dy / scale);
  return PlotPoint{dx / scale / l, dy / scale / l};
}

namespace {

// Where a slope field draws no direction, f having no finite real value
// there: the whole rows and the whole columns of the grid it leaves blank,
// each as ranges, then how many other points; how many points in all.
// Empty where it draws one at every point.
std::string slope_gaps_text(const std::vector<double>& times, const std::vector<double>& values,
                            const std::vector<size_t>& row_gaps, const std::vector<size_t>& column_gaps) {
  size_t gaps = 0;
  for (size_t g : row_gaps) gaps += g;
  if (gaps == 0) return {};
  // The blank rows (columns): each run of neighbours as the range from its
  // first to its last, which holds no other row, or as the one row it is
  // ("the 4 rows from y = -2 to y = -1.5 and from y = 1.5 to y = 2").
  auto blank_lines = [](const std::vector<double>& at, const std::vector<size_t>& line_gaps, size_t full,
                        std::string_view name, std::string_view kind, size_t& count) -> std::optional<std::string> {
    std::vector<size_t> blank;
    for (size_t k = 0; k < at.size(); ++k)
      if (line_gaps[k] == full) blank.push_back(k);
    count = blank.size();
    if (blank.empty()) return std::nullopt;
    if (blank.size() == 1) return fmt::format("the {} {} = {}", kind, name, sig_text(at[blank.front()], 4));
    std::vector<std::string> runs;
    for (size_t i = 0; i < blank.size();) {
      size_t j = i;
      while (j + 1 < blank.size() && blank[j + 1] == blank[j] + 1) ++j;
      runs.push_back(j == i ? fmt::format("{} = {}", name, sig_text(at[blank[i]], 4))
                            : fmt::format("from {} = {} to {} = {}", name, sig_text(at[blank[i]], 4), name,
                                          sig_text(at[blank[j]], 4)));
      i = j + 1;
    }
    std::string joined = runs.front();
    for (size_t i = 1; i < runs.size(); ++i) joined += (i + 1 == runs.size() ? " and " : ", ") + runs[i];
    return fmt::format("the {} {}s {}", blank.size(), kind, joined);
  };
  size_t rows = 0, columns = 0;
  std::vector<std::string> parts;
  if (std::optional<std::string> r = blank_lines(values, row_gaps, times.size(), "y", "row", rows))
    parts.push_back(std::move(*r));
  if (std::optional<std::string> c = blank_lines(times, column_gaps, values.size(), "t", "column", columns))
    parts.push_back(std::move(*c));
  // The points outside the blank rows and columns, which cross at rows x
  // columns of them.
  const size_t in_lines = rows * times.size() + columns * values.size() - rows * columns;
  const size_t others = gaps - in_lines;
  if (!parts.empty() && others > 0)
    parts.push_back(fmt::format("{} other grid point{}", others, others == 1 ? "" : "s"));
  std::string where;
  for (size_t i = 0; i < parts.size(); ++i)
    where += (i == 0 ? ", " : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return fmt::format(" f has no finite real value at {} grid point{}{}, where no direction is drawn.", gaps,
                     gaps == 1 ? "" : "s", where);
}

}  // namespace

std::optional<FigureRecord> slope_field_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1. The request and its slope.
  const std::optional<std::string> f = context_input_text(context, "f");
  const std::optional<double> t = figure_number_input(context, "t");
  const std::optional<double> y = figure_number_input(context, "y");
  const std::optional<double> s = answer_number(context.answer, "slope");
  if (!f || !t || !y || !s) return std::nullopt;

  // 2. The window and its grid.
  const double wt = std::max(0.5 * std::fabs(*t), 2.0);
  const double wy = std::max(0.5 * std::fabs(*y), 2.0);
  const double t_lo = *t - wt, t_hi = *t + wt;
  const double y_lo = *y - wy, y_hi = *y + wy;
  const double width = t_hi - t_lo;
  const double height = y_hi - y_lo;
  std::vector<double> times, values;
  for (size_t k = 0; k < kSlopeTimes; ++k)
    times.push_back(k + 1 == kSlopeTimes ? t_lo + width : t_lo + static_cast<double>(k) / 14 * width);
  for (size_t k = 0; k < kSlopeValues; ++k)
    values.push_back(k + 1 == kSlopeValues ? y_lo + height : y_lo + static_cast<double>(k) / 8 * height);

  // 3. The plot, headed with the equation, or with y' = f(t, y) where the
  // equation is too long for the headline: the caption writes it whole.
  Plot plot =
      plot_with_ranges(t_lo, t_hi, y_lo, y_hi, "t", "y", formula_headline(fmt::format("y' = {}", *f), "y' = f(t, y)"));

  // 4.-5. An 18-pixel segment at every grid point, at the slope's angle on
  // the plot's own scales; the caption counts the segments drawn.
  size_t counted = 0;
  const double delta = 0.001 * wt;
  // The grid points where f has no finite real value, by row and column.
  std::vector<size_t> row_gaps(values.size(), 0), column_gaps(times.size(), 0);
  for (size_t i = 0; i < times.size(); ++i) {
    const double ti = times[i];
    for (size_t j = 0; j < values.size(); ++j) {
      const double yj = values[j];
      const std::optional<double> slope = model_slope(context, *f, ti, yj);
      if (!slope) {
        ++row_gaps[j];
        ++column_gaps[i];
        continue;
      }
      const auto [p0x, p0y] = plot_to_px(plot, ti, yj);
      const auto [p1x, p1y] = plot_to_px(plot, ti + delta, yj + *slope * delta);
      const std::optional<PlotPoint> u = pixel_direction(p1x - p0x, p1y - p0y);
      if (!u || !std::isfinite(p0x) || !std::isfinite(p0y)) continue;
      ++counted;
      plot_push_raw(plot, fmt::format("<path class=\"vqp-c4\" d=\"M{},{} L{},{}\"/>", svg_fixed1(p0x - 9 * u->x),
                                      svg_fixed1(p0y - 9 * u->y), svg_fixed1(p0x + 9 * u->x), svg_fixed1(p0y + 9 * u->y)));
    }
  }
  if (counted < 10) return std::nullopt;

  // 6. Three solutions, integrated with control of their error to a small
  // fraction of the plot's pixel, each ending where it leaves the window by
  // four half heights.
  struct Curve {
    double t0, y0, span;
    uint64_t series;
  };
  const Curve curves[] = {{t_lo, *y - 0.6 * wy, width, 2}, {*t, *y, wt, 0}, {t_lo, *y + 0.6 * wy, width, 1}};
  const std::optional<PathRates> rates = solution_rates(*f);
  std::vector<NamedLevel> singular = singular_lines(*f);
  StopNames line_names;
  size_t drawn = 0;
  bool through_request = false;
  std::vector<SystemPath> solutions;
  std::vector<bool> ends_shown;
  if (rates) {
    const auto [pixel_x, pixel_y] = plot_pixels(plot);
    PathSettings settings{.closes = false,
                          .y_lo = *y - 4 * wy,
                          .y_hi = *y + 4 * wy,
                          .pixel_x = pixel_x,
                          .pixel_y = pixel_y,
                          .invariant = {},
                          .singular = {}};
    // A solution stops at a line where f has no value or its solutions
    // part: past it the equation does not choose one.
    for (NamedLevel& line : singular) {
      settings.singular.push_back(std::move(line.level));
      line_names.lines.push_back(std::move(line.name));
    }
    for (const Curve& c : curves) {
      settings.t0 = c.t0;
      settings.span = c.span;
      SystemPath path = integrate_path(*rates, {c.t0, c.y0}, settings);
      const std::vector<PlotPoint> points = path_points(path, plot);
      if (path.steps.empty() || !moves_on_plot(plot, points)) continue;
      plot_curve(plot, points, c.series);
      ++drawn;
      through_request = through_request || c.series == 0;
      ends_shown.push_back(!leaves_plot(plot, points));
      solutions.push_back(std::move(path));
    }
  }
  const size_t leaving = static_cast<size_t>(std::count(ends_shown.begin(), ends_shown.end(), false));
  std::vector<const SystemPath*> drawn_solutions;
  for (const SystemPath& p : solutions) drawn_solutions.push_back(&p);

  // 7.-9. The request's point, caption and record.
  plot_user_marker(plot, *t, *y,
                   fmt::format("slope {} at ({}, {})", sig_text(*s, 4), sig_text(*t, 4), sig_text(*y, 4)));
  // The accent solution is the one through the request's point, where it is
  // drawn.
  const std::string accent = !through_request ? std::string()
                             : drawn == 1     ? std::string(" (through the request's point)")
                                              : std::string(" (the accent one through the request's point)");
  std::string caption = fmt::format(
      "Slope field of y' = {}: the direction at {} grid points, each slope from the model, with {} solution{}, {}{}. "
      "Marked: the slope {} at (t, y) = ({}, {}).",
      *f, counted, drawn, drawn == 1 ? "" : "s", integrated_text(drawn, std::nullopt), accent, sig_text(*s, 4),
      sig_text(*t, 4), sig_text(*y, 4));
  caption += slope_gaps_text(times, values, row_gaps, column_gaps);
  caption += path_ends_text(drawn_solutions, ends_shown, "solution", "solutions", "f",
                            fmt::format("the band {} <= y <= {}", sig_text(*y - 4 * wy, 4), sig_text(*y + 4 * wy, 4)),
                            {}, line_names);
  // Solutions that leave the window are cut at its edge.
  if (leaving == 1) caption += " One solution runs off the plot and is cut at its edge.";
  if (leaving > 1)
    caption += fmt::format(" {} of the solutions run off the plot and are cut at its edge.",
                           leaving == drawn ? std::string(leaving == 2 ? "Both" : "All") : std::to_string(leaving));
  return finish_plot_figure(context, "phase", "Slope field and solution curves", caption, plot);
}

}  // namespace vq
