// Planar systems in the phase plane: trajectories made of runs of the
// model's fourth-order system solver, the portraits of four nonlinear
// systems, the orbits of small and large steps, and the slope field.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <numbers>

#include "base/saturate.h"
#include "figures/figures.h"
#include "figures/panels.h"

namespace vq {

namespace {

constexpr size_t kSlopeTimes = 15;
constexpr size_t kSlopeValues = 9;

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

std::vector<PlotPoint> system_trajectory(FigureContext& context, std::string_view f, std::string_view g, double x0,
                                         double y0, double h, int64_t n, int64_t count, double bound) {
  std::vector<PlotPoint> trajectory = {{x0, y0}};
  double x = x0, y = y0;
  for (int64_t i = 0; i < count; ++i) {
    const std::optional<Outcome> run =
        solve_other(context, "runge_kutta_4_system",
                    {{"f", InputValue(std::string(f))}, {"g", InputValue(std::string(g))}, {"t0", InputValue(0.0)},
                     {"x0", InputValue(x)}, {"y0", InputValue(y)}, {"h", InputValue(h)}, {"n", InputValue(n)}});
    if (!run) break;
    const std::optional<double> xn = answer_number(*run, "x_n");
    const std::optional<double> yn = answer_number(*run, "y_n");
    if (!xn || !yn) break;
    trajectory.push_back({*xn, *yn});
    // A state beyond the bound is kept as the last point: the orbit has left.
    if (std::fabs(*xn) > bound || std::fabs(*yn) > bound) break;
    x = *xn;
    y = *yn;
  }
  return trajectory;
}

namespace {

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

}  // namespace

void draw_trajectories(Plot& plot, const std::vector<std::vector<PlotPoint>>& trajectories) {
  static constexpr uint64_t kSeries[] = {0, 2, 1};
  for (size_t i = 0; i < trajectories.size(); ++i) {
    const std::vector<PlotPoint>& t = trajectories[i];
    if (t.empty()) continue;
    const uint64_t series = kSeries[i % 3];
    plot_curve(plot, t, series);
    // The direction of motion, a third of the way along: between the two
    // points there, or where they lie too close for a head to show, along
    // the trajectory's length.
    if (t.size() > 3) {
      const size_t k = t.size() / 3;
      if (pixel_distance(plot, t[k - 1], t[k]) >= kShortestArrow) {
        plot_arrow(plot, t[k - 1].x, t[k - 1].y, t[k].x, t[k].y, series);
      } else if (const std::optional<std::pair<PlotPoint, PlotPoint>> arrow = arrow_along(plot, t)) {
        plot_arrow(plot, arrow->first.x, arrow->first.y, arrow->second.x, arrow->second.y, series);
      }
    }
    plot_dot(plot, t.front().x, t.front().y, 3, 3);
  }
}

std::optional<FigureRecord> phase_portrait_plot(FigureContext& context,
                                                std::vector<std::vector<PlotPoint>> trajectories, double bound,
                                                double eq_x, double eq_y, std::string_view marker_label,
                                                std::string_view x_label, std::string_view y_label,
                                                std::string_view plot_title, std::string_view figure_title,
                                                const PortraitCaption& caption) {
  // 1. Trajectories of at least three points that move, and which of the
  // given ones each is.
  std::vector<std::vector<PlotPoint>> kept;
  std::vector<size_t> given;
  for (size_t i = 0; i < trajectories.size(); ++i)
    if (portrait_trajectory(trajectories[i])) {
      kept.push_back(std::move(trajectories[i]));
      given.push_back(i);
    }
  if (kept.empty()) return std::nullopt;

  // 2.-6. The plot holds the equilibrium and the states within the bound,
  // then the states of the trajectories that escaped; each trajectory is cut
  // where it leaves the plot. One that moves by less than the drawing's
  // tenth of a pixel would be a line of no length: it is left out and the
  // plot made again without it (so the others spread over the plot), and the
  // caption counts the ones drawn.
  for (;;) {
    std::vector<PlotPoint> near = {{eq_x, eq_y}};
    std::vector<PlotPoint> escaped;
    for (const std::vector<PlotPoint>& t : kept)
      for (const PlotPoint& p : t) (std::fabs(p.x) > bound || std::fabs(p.y) > bound ? escaped : near).push_back(p);
    std::optional<Plot> made = plot_keeping_near(near, {escaped}, false, x_label, y_label, plot_title);
    if (!made) return std::nullopt;
    Plot plot = std::move(*made);
    std::vector<std::vector<PlotPoint>> shown;
    for (const std::vector<PlotPoint>& t : kept) {
      std::vector<PlotPoint> on_plot = cut_at_plot_edge(plot, t);
      if (moves_on_plot(plot, on_plot)) shown.push_back(std::move(on_plot));
    }
    if (shown.size() < kept.size()) {
      std::vector<std::vector<PlotPoint>> moving;
      std::vector<size_t> moving_given;
      for (size_t k = 0; k < kept.size(); ++k)
        if (moves_on_plot(plot, cut_at_plot_edge(plot, kept[k]))) {
          moving.push_back(std::move(kept[k]));
          moving_given.push_back(given[k]);
        }
      if (moving.empty()) return std::nullopt;
      kept = std::move(moving);
      given = std::move(moving_given);
      continue;
    }
    size_t cut = 0;
    std::vector<bool> drawn(trajectories.size(), false);
    for (size_t k = 0; k < shown.size(); ++k) {
      cut += leaves_plot(plot, shown[k]);
      drawn[given[k]] = true;
    }
    draw_trajectories(plot, shown);
    plot_user_marker(plot, eq_x, eq_y, marker_label);
    const std::string text = caption(drawn) + trajectories_cut_text(cut);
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

bool portrait_trajectory(const std::vector<PlotPoint>& trajectory) {
  return trajectory.size() >= 3 && trajectory_moves(trajectory);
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

std::vector<std::vector<PlotPoint>> scaled_start_trajectories(FigureContext& context, std::string_view f,
                                                              std::string_view g, const std::vector<double>& factors,
                                                              double x_eq, double y_eq, double h, double bound) {
  std::vector<std::vector<PlotPoint>> out;
  for (double s : factors) out.push_back(system_trajectory(context, f, g, s * x_eq, y_eq, h, 4, 60, bound));
  return out;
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

std::optional<FigureRecord> brusselator_figure(FigureContext& context, std::string_view /*variant*/) {
  Needed need;
  const std::optional<double> a = need.number(context, "a");
  const std::optional<double> b = need.number(context, "b");
  const std::optional<double> x_eq = answer_number(context.answer, "x_eq");
  const std::optional<double> y_eq = answer_number(context.answer, "y_eq");
  const std::optional<double> b_critical = answer_number(context.answer, "b_critical");
  const std::optional<std::string> type = answer_output_text(context.answer.values, "type");
  if (need.missing || !x_eq || !y_eq || !b_critical || !type) return std::nullopt;

  const std::string f = fmt::format("{} - ({} + 1)*x + x^2*y", number_term(*a), number_term(*b));
  const std::string g = fmt::format("{}*x - x^2*y", number_term(*b));
  const double bound = (std::fabs(*x_eq) + std::fabs(*y_eq) + 1) * 50;
  std::vector<std::vector<PlotPoint>> trajectories;
  for (const PlotPoint& start : brusselator_starts(*x_eq, *y_eq))
    trajectories.push_back(system_trajectory(context, f, g, start.x, start.y, 0.02, 8, 90, bound));

  // The caption speaks of the trajectories drawn: one whose first runs
  // fail (it escapes at once, or the model refuses it), or that stays within
  // a pixel, is left out.
  auto caption = [&](const std::vector<bool>& drawn) {
    const bool near = drawn[0], far = drawn[1];
    const std::string which =
        near && far ? "two trajectories, each point one run of the model's fourth-order system "
                      "solver (step 0.02, 8 steps per point), one starting next to the "
                      "equilibrium and one further out"
                    : fmt::format("one trajectory, each point one run of the model's fourth-order "
                                  "system solver (step 0.02, 8 steps per point), starting {}",
                                  near ? "next to the equilibrium" : "further out");
    return fmt::format(
        "The Brusselator x' = {}, y' = {} (a = {}, b = {}): {}. The model classifies the equilibrium ({}, {}) as {}; "
        "its Hopf value is b_c = {}.",
        f, g, sig_text(*a, 4), sig_text(*b, 4), which, sig_text(*x_eq, 4), sig_text(*y_eq, 4), *type,
        sig_text(*b_critical, 4));
  };
  return phase_portrait_plot(context, std::move(trajectories), bound, *x_eq, *y_eq,
                             fmt::format("({}, {}) {}", sig_text(*x_eq, 4), sig_text(*y_eq, 4), *type), "x", "y",
                             fmt::format("b = {} against b_c = {}", sig_text(*b, 4), sig_text(*b_critical, 4)),
                             "Brusselator trajectories near its Hopf bifurcation", caption);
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
  const std::vector<PlotPoint> starts = competing_species_starts(*x_eq, *y_eq);
  const double bound = 20 * (sx + sy);
  std::vector<std::vector<PlotPoint>> trajectories;
  for (const PlotPoint& s : starts) trajectories.push_back(system_trajectory(context, f, g, s.x, s.y, 0.05, 3, 40, bound));

  auto caption = [&](const std::vector<bool>& drawn) {
    const size_t count = drawn_count(drawn);
    return fmt::format(
        "Competing species x' = {}, y' = {}: {}, each point one run of the model's fourth-order system solver (step "
        "0.05, 3 steps per point). Marked: the model's coexistence equilibrium ({}, {}), {}.",
        f, g,
        count == 1 ? std::string("a trajectory from one start") : fmt::format("trajectories from {} starts", count),
        sig_text(*x_eq, 4), sig_text(*y_eq, 4), *type);
  };
  return phase_portrait_plot(context, std::move(trajectories), bound, *x_eq, *y_eq,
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
  // 60 runs of 4 steps cover 1.25 periods of the small cycles.
  const double h = 1.25 * *period / 240;
  const double bound = (std::fabs(*x_eq) + std::fabs(*y_eq) + 1) * 100;
  std::vector<std::vector<PlotPoint>> trajectories =
      scaled_start_trajectories(context, f, g, {1.2, 1.5, 1.9, 2.5}, *x_eq, *y_eq, h, bound);

  static constexpr std::string_view kCounts[] = {"no starting states", "one starting state", "two starting states",
                                                 "three starting states", "four starting states"};
  auto caption = [&](const std::vector<bool>& drawn) {
    return fmt::format(
        "Predator-prey cycles x' = {}, y' = {} from {}, each point one run of the model's fourth-order system solver "
        "(step {}, 4 steps per point). Marked: the coexistence equilibrium ({}, {}) the model returns, around which "
        "small cycles have period {}.",
        f, g, kCounts[std::min<size_t>(drawn_count(drawn), 4)], sig_text(h, 4), sig_text(*x_eq, 4),
        sig_text(*y_eq, 4), sig_text(*period, 4));
  };
  return phase_portrait_plot(context, std::move(trajectories), bound, *x_eq, *y_eq,
                             fmt::format("({}, {})", sig_text(*x_eq, 4), sig_text(*y_eq, 4)), "Prey x", "Predators y",
                             fmt::format("period of small cycles {}", sig_text(*period, 4)),
                             "Predator-prey cycles around their equilibrium", caption);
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

  const double s = std::max(0.5 * std::max(std::fabs(*x0), std::fabs(*y0)), 2.0);
  const double bound = 3 * s + std::fabs(*x0) + std::fabs(*y0);
  const std::vector<PlotPoint> starts = portrait_starts(*x0, *y0);
  std::vector<std::vector<PlotPoint>> trajectories;
  for (const PlotPoint& start : starts)
    trajectories.push_back(system_trajectory(context, *f, *g, start.x, start.y, 0.05, 4, 28, bound));

  auto caption = [&](const std::vector<bool>& drawn) {
    const size_t count = drawn_count(drawn);
    return fmt::format(
        "{} of x' = {}, y' = {} from {} round ({}, {}), each point one run of the model's fourth-order system solver "
        "(step 0.05, 4 steps per point). The model classifies the equilibrium ({}, {}) from its Jacobian (trace {}, "
        "determinant {}) as {}.",
        count == 1 ? "A trajectory" : "Trajectories", *f, *g,
        count == 1 ? std::string("one start") : fmt::format("{} starts", count), sig_text(*x0, 4), sig_text(*y0, 4),
        sig_text(*x0, 4), sig_text(*y0, 4), sig_text(*trace, 4), sig_text(*det, 4), *type);
  };
  return phase_portrait_plot(context, std::move(trajectories), bound, *x0, *y0,
                             fmt::format("({}, {}) {}", sig_text(*x0, 4), sig_text(*y0, 4), *type), "x", "y", *type,
                             "Phase portrait round the equilibrium", caption);
}

std::vector<PlotPoint> join_point_lists(const std::vector<PlotPoint>& first, const std::vector<PlotPoint>& second) {
  std::vector<PlotPoint> out = first;
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

std::string last_state_text(double x, double y) {
  return fmt::format(", last state ({}, {})", sig_text(x, 4), sig_text(y, 4));
}

std::optional<FigureRecord> rk4_orbits_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1. The request and its answer.
  const std::optional<std::string> f = context_input_text(context, "f");
  const std::optional<std::string> g = context_input_text(context, "g");
  const std::optional<double> x0 = figure_number_input(context, "x0");
  const std::optional<double> y0 = figure_number_input(context, "y0");
  const std::optional<double> h = figure_number_input(context, "h");
  const std::optional<double> n = figure_number_input(context, "n");
  const std::optional<double> x_n = answer_number(context.answer, "x_n");
  const std::optional<double> y_n = answer_number(context.answer, "y_n");
  const std::optional<double> t_n = answer_number(context.answer, "t_n");
  if (!f || !g || !x0 || !y0 || !h || !n || !x_n || !y_n || !t_n) return std::nullopt;
  if (*h == 0) return std::nullopt;

  // 2.-5. Two orbits, one run a step, with h and 5 h.
  const double bound = (std::fabs(*x0) + std::fabs(*y0) + 1) * 1000;
  const int64_t steps = std::clamp<int64_t>(saturating_trunc_i64(*n), 60, 120);
  const std::vector<PlotPoint> small = system_trajectory(context, *f, *g, *x0, *y0, *h, 1, steps, bound);
  const std::vector<PlotPoint> large = system_trajectory(context, *f, *g, *x0, *y0, 5 * *h, 1, steps / 5, bound);
  if (small.size() < 3) return std::nullopt;

  // 6.-8. One scale over both orbits, widened to the states that left the
  // bound and then to the request's state while the orbits keep half the
  // plot; an orbit that escapes further is cut at the plot's edge, and a
  // request further out is named in the caption instead of ringed.
  std::vector<PlotPoint> near, escaped;
  for (const PlotPoint& p : join_point_lists(small, large))
    (std::fabs(p.x) > bound || std::fabs(p.y) > bound ? escaped : near).push_back(p);
  std::optional<Plot> made = plot_keeping_near(near, {escaped, {{*x_n, *y_n}}}, true, "x", "y",
                                               fmt::format("x' = {}, y' = {}", *f, *g));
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
  plot_curve(plot, small_shown, 0);
  if (curve_drawn(plot, small_shown)) plot_legend_entry(plot, fmt::format("h = {}", sig_text(*h, 4)), 0);
  plot_user_marker(plot, *x_n, *y_n,
                   fmt::format("t = {}: ({}, {})", sig_text(*t_n, 4), sig_text(*x_n, 4), sig_text(*y_n, 4)));

  // 12.-13. Caption and record.
  const std::string large_last = large.empty() ? std::string() : last_state_text(large.back().x, large.back().y);
  const std::string state =
      fmt::format("state at t = {}, ({}, {})", sig_text(*t_n, 4), sig_text(*x_n, 4), sig_text(*y_n, 4));
  std::string caption = fmt::format(
      "The system x' = {}, y' = {} from ({}, {}) stepped by the model's fourth-order system solver, one run per step: "
      "with h = {} ({} steps, last state ({}, {})) and with h = {} ({} steps{}).",
      *f, *g, sig_text(*x0, 4), sig_text(*y0, 4), sig_text(*h, 4), small.size() - 1, sig_text(small.back().x, 4),
      sig_text(small.back().y, 4), sig_text(5 * *h, 4), large.empty() ? 0 : large.size() - 1, large_last);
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

  // 3. The plot.
  Plot plot = plot_with_ranges(t_lo, t_hi, y_lo, y_hi, "t", "y", fmt::format("y' = {}", *f));

  // 4.-5. An 18-pixel segment at every grid point, at the slope's angle on
  // the plot's own scales; the caption counts the segments drawn.
  size_t counted = 0;
  const double delta = 0.001 * wt;
  for (double ti : times) {
    for (double yj : values) {
      const std::optional<double> slope = model_slope(context, *f, ti, yj);
      if (!slope) continue;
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

  // 6. Three solutions by the model's fourth-order method, one run a step.
  const double h = (wt + wt) / 40;
  struct Curve {
    double t0, y0;
    int runs;
    uint64_t series;
  };
  const Curve curves[] = {{t_lo, *y - 0.6 * wy, 40, 2}, {*t, *y, 20, 0}, {t_lo, *y + 0.6 * wy, 40, 1}};
  size_t drawn = 0, leaving = 0;
  for (const Curve& c : curves) {
    std::vector<PlotPoint> points = {{c.t0, c.y0}};
    double ct = c.t0, cy = c.y0;
    for (int i = 0; i < c.runs; ++i) {
      const std::optional<Outcome> run = solve_other(
          context, "runge_kutta_4",
          {{"f", InputValue(*f)}, {"t0", InputValue(ct)}, {"y0", InputValue(cy)}, {"h", InputValue(h)},
           {"n", InputValue(int64_t{1})}});
      if (!run) break;
      const std::optional<double> tn = answer_number(*run, "t_n");
      const std::optional<double> yn = answer_number(*run, "y_n");
      if (!tn || !yn) break;
      points.push_back({*tn, *yn});
      if (std::fabs(*yn - *y) > 4 * wy) break;
      ct = *tn;
      cy = *yn;
    }
    if (points.size() >= 3) {
      plot_curve(plot, points, c.series);
      ++drawn;
      leaving += leaves_plot(plot, points);
    }
  }

  // 7.-9. The request's point, caption and record.
  plot_user_marker(plot, *t, *y,
                   fmt::format("slope {} at ({}, {})", sig_text(*s, 4), sig_text(*t, 4), sig_text(*y, 4)));
  std::string caption = fmt::format(
      "Slope field of y' = {}: the direction at {} grid points, each slope from the model, with {} solutions stepped "
      "by its fourth-order solver (step {}, one run per step; the accent one through the request's point). Marked: "
      "the slope {} at (t, y) = ({}, {}).",
      *f, counted, drawn, sig_text(h, 4), sig_text(*s, 4), sig_text(*t, 4), sig_text(*y, 4));
  // Solutions that leave the window are cut at its edge.
  if (leaving == 1) caption += " One solution runs off the plot and is cut at its edge.";
  if (leaving > 1)
    caption += fmt::format(" {} of the solutions run off the plot and are cut at its edge.",
                           leaving == drawn ? std::string(leaving == 2 ? "Both" : "All") : std::to_string(leaving));
  return finish_plot_figure(context, "phase", "Slope field and solution curves", caption, plot);
}

}  // namespace vq
