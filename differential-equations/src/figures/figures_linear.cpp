// Linear systems x' = A x: the phase portrait of a 2 x 2 system, its
// trajectories integrated to within a pixel, the trace-determinant plane
// classified cell by cell by the model, and a system matrix with its
// stability verdict.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <numbers>
#include <optional>
#include <tuple>

#include "base/unicode.h"

#include "figures/figures.h"
#include "figures/panels.h"
#include "figures/text_extent.h"

namespace vq {

namespace {

constexpr size_t kPortraitStarts = 8;
constexpr size_t kTraceValues = 15;
constexpr size_t kDeterminantValues = 11;
constexpr size_t kMostMatrixRows = 12;
// A trajectory that leaves this box has left the view for good.
constexpr double kPortraitEscape = 50;
// A spiral is followed for at most this many turns: more rings would crowd
// one another.
constexpr double kMostTurns = 17.0 / 12;
// A stable node's portrait follows its slow mode over this many of its
// decay times (to e^-3 of where it started), and no longer than the end
// time here.
constexpr double kStableDecays = 3;
constexpr double kLongestStableEnd = 100;
// A centre's orbits drawn at one scale across and up read as closed loops
// while the longest is at most this many times as long as it is wide;
// longer ones are lines to the eye.
constexpr double kMostOrbitStretch = 6;
// A path that turns by less than this (radians) over the time drawn reads
// as straight.
constexpr double kLeastSeenTurn = 0.5;
// A spiral that grows or shrinks by less than kNearCentreFactor a turn
// reads as the centre it nearly is: it is drawn for one whole turn, round
// orbits its view holds whole.
// A loop drawn narrower than this, in pixels, is no wider than the line
// that draws it (2.6 pixels): it reads as a line.
constexpr double kLeastLoopWidth = 3;

// A centre's orbits: ellipses on which Q(x, y) = p x^2 + 2 q x y + s y^2
// stays constant, Q positive definite (for A's trace-free part [[a, b],
// [c, -a]], Q is c x^2 - 2 a x y - b y^2, or its negative).
struct CentreOrbits {
  double p = 0, q = 0, s = 0;
  double det = 0;  // p s - q^2
  double level(double x, double y) const { return p * x * x + 2 * q * x * y + s * y * y; }
  // The half extents, across and up, of the orbit through (x, y).
  std::pair<double, double> extent(double x, double y) const {
    const double k = level(x, y);
    return {std::sqrt(k * s / det), std::sqrt(k * p / det)};
  }
  // How many times longer than wide the orbits are, drawn with `ux` and
  // `uy` data units to a pixel across and up.
  double stretch(double ux, double uy) const {
    const double m11 = p * ux * ux, m12 = q * ux * uy, m22 = s * uy * uy;
    const double mean = (m11 + m22) / 2, spread = std::hypot((m11 - m22) / 2, m12);
    const double low = mean - spread;
    return low > 0 ? std::sqrt((mean + spread) / low) : std::numeric_limits<double>::infinity();
  }
  // How wide the orbit at `level` is drawn with `ux` and `uy` data units to
  // a pixel, across its long axis, in pixels.
  double drawn_width(double level, double ux, double uy) const {
    const double m11 = p * ux * ux, m12 = q * ux * uy, m22 = s * uy * uy;
    const double high = (m11 + m22) / 2 + std::hypot((m11 - m22) / 2, m12);
    return 2 * std::sqrt(level / high);
  }
  // The end of the long axis of the orbit at `level`, as drawn with `ux`
  // and `uy` data units to a pixel: the orbit's point farthest from the
  // origin on the plot.
  PlotPoint long_end(double level, double ux, double uy) const {
    const double m11 = p * ux * ux, m12 = q * ux * uy, m22 = s * uy * uy;
    const double low = (m11 + m22) / 2 - std::hypot((m11 - m22) / 2, m12);
    // The direction of the least eigenvalue, from whichever row gives it
    // the larger length.
    double u = m12, v = low - m11;
    if (std::hypot(low - m22, m12) > std::hypot(u, v)) {
      u = low - m22;
      v = m12;
    }
    if (u == 0 && v == 0) {
      u = m11 <= m22 ? 1 : 0;
      v = 1 - u;
    }
    const double length = std::hypot(u, v), t = std::sqrt(level / low);
    return {t * u / length * ux, t * v / length * uy};
  }
};

// The orbits of a centre of A; none where A's trace-free part has no
// closed orbits in doubles.
std::optional<CentreOrbits> centre_orbits(double a11, double a12, double a21, double a22) {
  const double a = (a11 - a22) / 2;
  const double sign = a21 > 0 ? 1 : -1;
  CentreOrbits o{sign * a21, -sign * a, -sign * a12, 0};
  o.det = o.p * o.s - o.q * o.q;
  if (!(o.p > 0 && o.s > 0 && o.det > 0) || !std::isfinite(o.det)) return std::nullopt;
  return o;
}

// The lower and upper edge of the cell around value i: halfway to each
// neighbour, half a step beyond the outer values.
std::pair<double, double> grid_edges(const std::vector<double>& v, size_t i) {
  const size_t n = v.size();
  const double lower = i > 0 ? (v[i - 1] + v[i]) / 2 : v[0] - (v[1] - v[0]) / 2;
  const double upper = i + 1 < n ? (v[i] + v[i + 1]) / 2 : v[i] + (v[i] - v[i - 1]) / 2;
  return {lower, upper};
}

// The trace-determinant plane from the outer edges of its cells.
Plot plane_plot(const std::vector<double>& traces, const std::vector<double>& dets, std::string_view title) {
  const double left = grid_edges(traces, 0).first;
  const double right = grid_edges(traces, traces.size() - 1).second;
  const double bottom = grid_edges(dets, 0).first;
  const double top = grid_edges(dets, dets.size() - 1).second;
  return plot_with_ranges(left, right, bottom, top, "Trace", "Determinant", title);
}

// The legend's own escaping: "&" and "<" are all a text node needs.
std::string legend_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else {
      out += c;
    }
  }
  return out;
}

// What a spiral's drawing cannot show at its scale: turns too small to see
// over the time drawn, or a drift in or out so small over that time (a
// whole turn at least) that the paths drawn whole end on their starts'
// dots (within kStartDotRadius pixels), which leaves them looking closed:
// all of them, or those that do. Empty for any other kind, or a spiral
// that shows both.
constexpr double kStartDotRadius = 3;
std::string spiral_scale_text(const ComplexValue& lambda, double end, const Plot& plot, std::string_view type,
                              bool loops_seen, const std::vector<std::vector<PlotPoint>>& shown,
                              const std::vector<bool>& ends_shown) {
  const double turning = std::fabs(lambda.im);
  if (type.find("spiral") == std::string_view::npos || !(turning > 0) || !std::isfinite(lambda.re)) return {};
  const double angle = turning * end;
  if (angle < kLeastSeenTurn)
    return fmt::format(
        " Over this time each trajectory turns by only {} rad ({} degrees), too little to see at this scale: the "
        "spiral's paths look straight.",
        sig_text(angle, 2), sig_text(angle * 180 / std::numbers::pi, 2));
  // Only paths drawn a whole turn round may read as closed (a turn drawn
  // for one period is one to the rounding of the period).
  if (angle < 2 * std::numbers::pi * (1 - 1e-9)) return {};
  // How far each path drawn whole ends from its start, in the plot's
  // pixels: those on their start's dot read as closed.
  size_t whole = 0, on_dot = 0;
  double farthest = 0;
  for (size_t k = 0; k < shown.size() && k < ends_shown.size(); ++k) {
    if (!ends_shown[k] || shown[k].size() < 2) continue;
    ++whole;
    const auto [sx, sy] = plot_to_px(plot, shown[k].front().x, shown[k].front().y);
    const auto [ex, ey] = plot_to_px(plot, shown[k].back().x, shown[k].back().y);
    const double d = std::hypot(ex - sx, ey - sy);
    if (!(d <= kStartDotRadius)) continue;
    ++on_dot;
    farthest = std::max(farthest, d);
  }
  if (on_dot == 0) return {};
  // After a whole turn a state is e^(re 2 pi / im) times what it was, in
  // every direction: the factor is written with the digits that tell it
  // from 1.
  const double period = 2 * std::numbers::pi / turning;
  const double factor = std::exp(lambda.re * period);
  const std::string pixels =
      farthest < 1 ? std::string("a pixel") : fmt::format("{} pixels", std::ceil(farthest + 1e-9));
  const std::string_view way = lambda.re > 0 ? "outwards" : "inwards";
  const std::string_view grows = lambda.re > 0 ? "grows" : "shrinks";
  const std::string_view spiral = lambda.re > 0 ? "out" : "in";
  if (on_dot == whole)
    return fmt::format(
        " At this scale the trajectories move less than {} {} over the time drawn (their distance from the origin {} "
        "by a factor of {} a turn): {}, but they spiral {}.",
        pixels, way, grows, text_told_apart(factor, {1.0}, 6),
        loops_seen ? "they read as closed curves round it" : "each turn is drawn over the last", spiral);
  return fmt::format(
      " At this scale {} end{} within {} of {} start{} over the time drawn, on {} start's dot (their distance from "
      "the origin {} by a factor of {} a turn): {} read as closed, but they spiral {}.",
      on_dot == 1 ? std::string("one trajectory") : fmt::format("{} trajectories", on_dot), on_dot == 1 ? "s" : "",
      pixels, on_dot == 1 ? "its" : "their", on_dot == 1 ? "" : "s", on_dot == 1 ? "its" : "each",
      grows, text_told_apart(factor, {1.0}, 6), on_dot == 1 ? "it would" : "they", spiral);
}

}  // namespace

std::vector<CategoryPaint> type_paints(const std::vector<std::string>& categories) {
  std::vector<CategoryPaint> paints;
  for (size_t colour : category_colours(categories)) paints.push_back(category_paint(colour));
  return paints;
}

std::pair<std::string, double> type_legend(const std::vector<std::string>& categories) {
  const std::vector<CategoryPaint> paints = type_paints(categories);
  std::string out;
  double x = 96, y = 352;
  // Every type drawn has its key: one left out would leave its cells
  // unnamed.
  for (size_t c = 0; c < categories.size(); ++c) {
    const std::string& name = categories[c];
    // A swatch of 12, a gap of 4, the name and 14 to the next entry.
    const double w = class_text_width(name, "vqp-lt") + 30;
    if (x + w > 512) {
      x = 96;
      y += 20;
    }
    out += fmt::format("<rect{} x=\"{}\" y=\"{}\" width=\"12\" height=\"10\"/><text class=\"vqp-lt\" "
                       "x=\"{}\" y=\"{}\">{}</text>",
                       paints[c].attributes(), svg_fixed1(x), svg_fixed1(y - 9), svg_fixed1(x + 16), svg_fixed1(y),
                       legend_escape(name));
    x += w;
  }
  return {std::move(out), y + 12};
}

void dotted_unit_circle(Plot& plot) {
  std::vector<PlotPoint> circle;
  for (int k = 0; k <= 72; ++k) {
    const double a = k * std::numbers::pi / 36;
    circle.push_back({std::cos(a), std::sin(a)});
  }
  plot_dotted_curve(plot, circle, 3);
}

std::optional<FigureRecord> linear_portrait_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1.-2. The matrix and the model's verdict, all before any run.
  const std::optional<std::vector<std::vector<double>>> a = context_matrix_a(context);
  if (!a || a->size() != 2 || (*a)[0].size() != 2 || (*a)[1].size() != 2) return std::nullopt;
  const std::optional<std::string> type = answer_output_text(context.answer.values, "type");
  if (!type) return std::nullopt;
  const std::string stability = answer_output_text(context.answer.values, "stability").value_or("");
  const JsonValue* l1_item = find_answer_item(context.answer.values, "lambda1");
  const JsonValue* l2_item = find_answer_item(context.answer.values, "lambda2");
  if (l1_item == nullptr || l2_item == nullptr) return std::nullopt;
  const std::optional<ComplexValue> l1 = complex_output_value(*l1_item);
  const std::optional<ComplexValue> l2 = complex_output_value(*l2_item);
  if (!l1 || !l2) return std::nullopt;

  // 3.-4. The matrix as the caption writes it, and the end time: short
  // enough that a growing mode stays in view, and that a spiral makes no
  // more than a turn and a half, whose rings would crowd one another. A
  // centre's orbits are drawn whole, each integrated for one period; a
  // spiral that nearly is one for one turn.
  const std::string matrix = fmt::format("[[{}, {}], [{}, {}]]", svg_plain((*a)[0][0]), svg_plain((*a)[0][1]),
                                         svg_plain((*a)[1][0]), svg_plain((*a)[1][1]));
  const double m = std::max(l1->re, l2->re);
  double end = m > 0 ? std::min(2 / m, 4.0) : 4.0;
  const double turning = std::max(std::fabs(l1->im), std::fabs(l2->im));
  if (turning > 0) end = std::min(end, kMostTurns * 2 * std::numbers::pi / turning);
  const double period = turning > 0 ? 2 * std::numbers::pi / turning : 0;
  const bool centre = paths_may_close(*type) && turning > 0 && std::isfinite(period);
  const bool near_centre = type->find("spiral") != std::string::npos && turning > 0 && std::isfinite(period) &&
                           std::exp(std::fabs(m) * period) <= kNearCentreFactor;
  if (centre) end = period;
  // A near centre is drawn for one turn, however fast or slow it turns,
  // which the caption says: more would draw each turn over the last.
  const bool one_turn = near_centre;
  if (one_turn) end = period;
  // A stable node whose slow mode decays slowly is followed until its
  // trajectories have come most of the way back to the origin: stopped at
  // t = 4 they would still be on their way out and read as leaving it.
  const bool stable = m < 0;
  if (stable && turning == 0 && kStableDecays / -m > end) end = std::min(kStableDecays / -m, kLongestStableEnd);

  // 5. Eight trajectories from the unit circle (a long centre's from its
  // orbits' long axis, below), integrated with control of their error to a
  // fraction of the pixel of the smallest view.
  const double a11 = (*a)[0][0], a12 = (*a)[0][1], a21 = (*a)[1][0], a22 = (*a)[1][1];
  const PathRates rates = [=](double, double x, double y, double& dx, double& dy) {
    dx = a11 * x + a12 * y;
    dy = a21 * x + a22 * y;
    return std::isfinite(dx) && std::isfinite(dy);
  };
  std::vector<PlotPoint> starts;
  for (size_t k = 0; k < kPortraitStarts; ++k) {
    const double theta = 0.2 + static_cast<double>(k) * std::numbers::pi / 4;
    starts.push_back({std::cos(theta), std::sin(theta)});
  }
  // Whether a trajectory has come back to its start is judged in the
  // pixels of the view, alike for every start; only a centre's do.
  // The type and its stability, or the type alone where both are too long
  // for the headline: the caption gives both.
  std::string plot_title = fmt::format("{}: {}", *type, stability);
  if (!title_fits(plot_title)) plot_title = *type;
  Plot plot = plot_fitted({-1.6, 1.6}, {-1.6, 1.6}, "x1", "x2", plot_title);
  auto [pixel_x, pixel_y] = path_pixels({{-1.6, -1.6}, {1.6, 1.6}});
  double escape_x = kPortraitEscape, escape_y = kPortraitEscape;
  // A centre's view holds every orbit whole, and so does a near centre's
  // for the turns drawn: the usual one where it does and they read as loops
  // there, else one round them. Where the orbits through the unit circle
  // read as loops at one scale across and up, they are drawn so. Longer and
  // narrower ones would shrink the smallest of them to a dot and draw the
  // others as lines: each axis takes its own scale where the loops read
  // better so, as the caption says, and the starts are spaced along the long
  // axis of the largest orbit through the circle, so that their orbits nest
  // evenly up to it.
  const std::optional<CentreOrbits> orbits =
      centre || near_centre ? centre_orbits(a11, a12, a21, a22) : std::nullopt;
  // How far a near centre's paths grow over the time drawn.
  const double growth = near_centre && m > 0 ? std::exp(m * end) : 1;
  bool on_circle = true, apart = false;
  if (orbits) {
    double largest = 0;
    for (const PlotPoint& start : starts) largest = std::max(largest, orbits->level(start.x, start.y));
    auto [reach_x, reach_y] = orbits->extent(std::sqrt(largest / orbits->p), 0);
    reach_x *= growth;
    reach_y *= growth;
    const VisibleRange usual = plot_visible_range(plot);
    const bool held = reach_x < 0.98 * usual.x_right && reach_y < 0.98 * usual.y_top;
    if (std::isfinite(reach_x) && std::isfinite(reach_y) && reach_x > 0 && reach_y > 0 &&
        !(held && orbits->stretch(1, 1) <= kMostOrbitStretch)) {
      Plot one_scale = plot_fitted({-reach_x, reach_x}, {-reach_y, reach_y}, "x1", "x2", plot_title);
      Plot two_scales = plot_with_ranges(-reach_x, reach_x, -reach_y, reach_y, "x1", "x2", plot_title);
      const auto [ux1, uy1] = plot_pixels(one_scale);
      const auto [ux2, uy2] = plot_pixels(two_scales);
      apart = orbits->stretch(ux1, uy1) > kMostOrbitStretch &&
              orbits->stretch(ux2, uy2) < orbits->stretch(ux1, uy1) / 2;
      plot = apart ? std::move(two_scales) : std::move(one_scale);
      std::tie(pixel_x, pixel_y) = plot_pixels(plot);
      if (orbits->stretch(1, 1) > kMostOrbitStretch) {
        const PlotPoint end_point = orbits->long_end(largest, pixel_x, pixel_y);
        if (std::isfinite(end_point.x) && std::isfinite(end_point.y)) {
          for (size_t k = 0; k < kPortraitStarts; ++k) {
            const double share = static_cast<double>(k + 1) / kPortraitStarts;
            starts[k] = {share * end_point.x, share * end_point.y};
          }
          on_circle = false;
        }
      }
      // Past twice its reach an orbit has left its ellipse.
      escape_x = std::max(escape_x, 2 * reach_x);
      escape_y = std::max(escape_y, 2 * reach_y);
    }
  }
  const auto [view_x, view_y] = plot_pixels(plot);
  // A centre's path that has not quite come round by the end of its period
  // runs on a little to meet its start.
  const PathSettings settings{.span = end,
                              .closing_span = centre ? end / 4 : 3 * end,
                              .closes = paths_may_close(*type),
                              .x_lo = -escape_x,
                              .x_hi = escape_x,
                              .y_lo = -escape_y,
                              .y_hi = escape_y,
                              .pixel_x = pixel_x,
                              .pixel_y = pixel_y,
                              .closing_x = view_x,
                              .closing_y = view_y,
                              .invariant = {},
                              .singular = {}};
  std::vector<SystemPath> paths;
  for (const PlotPoint& start : starts) paths.push_back(integrate_path(rates, start, settings));

  // 6.-8. One view for every matrix, with the unit circle dashed; for a
  // stable origin that the trajectories swing out from, a view widened to
  // hold their way out and back within the escape bound. A trajectory that
  // leaves the view is cut at its edge, where the caption says so: past it a
  // fast mode's next state may lie too far off to draw a line to. A start
  // whose first run failed, or that stays put, has no trajectory to draw,
  // and without any trajectory there is no portrait.
  bool widened = false;
  if (stable && !orbits) {
    std::vector<double> xs = {-1.6, 1.6}, ys = {-1.6, 1.6};
    // States past the escape bound stay off it: a view that held them
    // would shrink the rest to a point, and the caption says they return.
    for (const SystemPath& t : paths)
      for (const PlotPoint& p : path_states(t)) {
        if (!(std::fabs(p.x) <= kPortraitEscape && std::fabs(p.y) <= kPortraitEscape)) continue;
        widened = widened || !plot_holds(plot, p.x, p.y);
        xs.push_back(p.x);
        ys.push_back(p.y);
      }
    // Across and up each at its own scale: a fast mode that throws the
    // states far along one direction would leave the other a sliver.
    if (widened)
      plot = plot_with_ranges(*std::min_element(xs.begin(), xs.end()), *std::max_element(xs.begin(), xs.end()),
                              *std::min_element(ys.begin(), ys.end()), *std::max_element(ys.begin(), ys.end()), "x1",
                              "x2", plot_title);
  }
  std::vector<std::vector<PlotPoint>> shown;
  std::vector<const SystemPath*> drawn;
  std::vector<bool> ends_shown;
  for (const SystemPath& t : paths) {
    if (t.steps.empty() || !trajectory_moves(path_states(t))) continue;
    std::vector<PlotPoint> inside = cut_at_plot_edge(plot, path_points(t, plot));
    if (inside.size() < 2) continue;
    ends_shown.push_back(!leaves_plot(plot, inside));
    shown.push_back(std::move(inside));
    drawn.push_back(&t);
  }
  if (shown.empty()) return std::nullopt;
  const size_t cut = static_cast<size_t>(std::count(ends_shown.begin(), ends_shown.end(), false));
  // Loops drawn no wider than their own line read as lines: the caption
  // says so of a centre's, and of a near centre's turns.
  LineLoops line_loops;
  if (orbits) {
    const auto [ux, uy] = plot_pixels(plot);
    for (const SystemPath* t : drawn) {
      const double width = orbits->drawn_width(orbits->level(t->start.x, t->start.y), ux, uy);
      const bool thin = !(width >= kLeastLoopWidth);
      line_loops.flags.push_back(thin);
      if (thin && std::isfinite(width)) line_loops.widest = std::max(line_loops.widest, width);
    }
  }
  const size_t thin_loops = static_cast<size_t>(std::count(line_loops.flags.begin(), line_loops.flags.end(), true));
  if (on_circle) dotted_unit_circle(plot);
  // A line of equilibria, dashed through the origin along A's null
  // direction: where det A = 0 and A is not 0, A x = 0 all along it.
  const bool equilibria_line =
      type->find("line of equilibria") != std::string::npos || *type == "degenerate (shear)";
  if (equilibria_line) {
    PlotPoint along{a12, -a11};
    if (std::hypot(a22, a21) > std::hypot(along.x, along.y)) along = {a22, -a21};
    const double length = std::hypot(along.x, along.y);
    const VisibleRange seen = plot_visible_range(plot);
    const double reach = 2 * std::max({std::fabs(seen.x_left), std::fabs(seen.x_right), std::fabs(seen.y_bottom),
                                        std::fabs(seen.y_top)});
    if (length > 0 && std::isfinite(length) && std::isfinite(reach))
      for (double sign : {-1.0, 1.0}) {
        const std::vector<PlotPoint> half = cut_at_plot_edge(
            plot, {{0, 0}, {sign * reach * along.x / length, sign * reach * along.y / length}});
        if (half.size() >= 2) plot_dashed_curve(plot, half, 3);
      }
  }
  draw_trajectories(plot, shown);
  plot_user_marker(plot, 0, 0, *type);

  // 9.-10. Caption and record: how long the paths ran (a centre's one
  // period, a near centre's turns round the origin), how they end, what the
  // scales of the drawing show of them.
  std::string lead;
  if (centre) lead = "for one period, ";
  if (one_turn) lead = "for one turn round the origin, ";
  std::string caption = fmt::format(
      "Trajectories of x' = A x with A = {}, from {} starting points {}, {}. The model classifies the origin as {} "
      "({}), eigenvalues {} and {}.",
      matrix, shown.size(),
      on_circle ? "on the unit circle (dotted)" : "spaced evenly along the long axis of the orbits",
      integrated_text(shown.size(), end, lead), *type, stability, plane_complex_text(l1->re, l1->im),
      plane_complex_text(l2->re, l2->im));
  caption += path_ends_text(drawn, ends_shown, "trajectory", "trajectories", "x' or y'",
                            square_region("x1", "x2", kPortraitEscape), centre ? line_loops : LineLoops{});
  if (thin_loops > 0 && orbits) {
    const std::string width =
        line_loops.widest < 1 ? std::string("a pixel") : fmt::format("{} pixels", std::ceil(line_loops.widest));
    const std::string stretch = sig_text(orbits->stretch(1, 1), 3);
    if (near_centre)
      caption += thin_loops == drawn.size()
                     ? fmt::format(" At this scale each trajectory's turn is less than {} wide, a loop drawn as a "
                                   "line: the turns are {} times as long as they are wide.",
                                   width, stretch)
                 : thin_loops == 1
                     ? fmt::format(" At this scale the turn of one trajectory is less than {} wide, a loop drawn as a "
                                   "line: the turns are {} times as long as they are wide.",
                                   width, stretch)
                     : fmt::format(" At this scale the turns of {} trajectories are less than {} wide, loops drawn as "
                                   "lines: the turns are {} times as long as they are wide.",
                                   thin_loops, width, stretch);
    else
      caption += fmt::format(" Each orbit is {} times as long as it is wide.", stretch);
  }
  if (widened)
    caption += " The trajectories swing out past the unit circle before they return to the origin; the view is "
               "widened to hold them.";
  const std::string scales = scales_text(plot, "x1", "x2", apart ? "The orbits are long and narrow" : "");
  caption += scales;
  if (on_circle && !scales.empty()) caption += " At these scales the dotted unit circle is drawn as an ellipse.";
  if (equilibria_line)
    caption += " The dashed line through the origin is its line of equilibria, where A x = 0: every point on it stays "
               "put.";
  caption += spiral_scale_text(*l1, end, plot, *type, thin_loops < drawn.size(), shown, ends_shown);
  caption += trajectories_cut_text(cut);
  if (stable && cut > 0) caption += " The origin is stable: they return to it later.";
  return finish_plot_figure(context, "phase", "Phase portrait of the linear system", caption, plot);
}

std::optional<FigureRecord> trace_determinant_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1. The request's trace, determinant and type.
  const std::optional<double> t = answer_number(context.answer, "trace");
  const std::optional<double> d = answer_number(context.answer, "det");
  const std::optional<std::string> type = answer_output_text(context.answer.values, "type");
  if (!t || !d || !type) return std::nullopt;

  // 2. Traces symmetric about 0; determinants from below 0 to past the
  // parabola D = T^2/4 at the plot's edge.
  const double tm = std::max(1.5 * std::fabs(*t), 4.0);
  std::vector<double> traces;
  for (size_t k = 0; k < kTraceValues; ++k)
    traces.push_back(k == 7 ? 0.0 : 2 * tm * (static_cast<double>(k) / 14) - tm);
  const double dq = 1.3 * tm * tm / 4;
  const double d_hi = std::max({1.5 * std::fabs(*d), dq, 4.0});
  auto determinants = [&](double d_lo) {
    std::vector<double> dets;
    for (size_t j = 0; j < kDeterminantValues; ++j)
      dets.push_back(j + 1 == kDeterminantValues ? d_hi : d_lo + (d_hi - d_lo) * (static_cast<double>(j) / 10));
    return dets;
  };
  std::vector<double> dets = determinants(-0.4 * d_hi);
  // A determinant far below 0 would lie under the plane: the lowest row is
  // then the request's own.
  if (!plot_holds(plane_plot(traces, dets, ""), *t, *d)) dets = determinants(*d);

  // 3.-4. Every cell the model's type of the companion matrix.
  VerdictGrid grid;
  for (size_t k = 0; k < traces.size(); ++k) {
    for (size_t j = 0; j < dets.size(); ++j) {
      const std::string matrix = fmt::format("[[0, 1], [{}, {}]]", svg_plain(-dets[j]), svg_plain(traces[k]));
      const std::optional<Outcome> run = solve_other(context, "phase_portrait_2x2", {{"A", InputValue(matrix)}});
      if (!run) continue;
      std::optional<std::string> cell = output_verdict_text(run->values, "type");
      if (!cell) continue;
      if (std::find(grid.categories.begin(), grid.categories.end(), *cell) == grid.categories.end())
        grid.categories.push_back(*cell);
      grid.cells.push_back(CategoryCell{k, j, std::move(*cell)});
    }
  }
  if (grid.cells.size() < 10) return std::nullopt;

  // 5.-9. The plane: cells under the axes, the request's point ringed. Each
  // cell is the matrix at its centre; where the one under the request's
  // point gives another type, the ring is filled with the request's own,
  // which the legend then lists too.
  // Headed with the type, trace and determinant, or where those are too long
  // for the headline, the type and the trace, else the type alone: the
  // caption gives them all.
  std::string headline = fmt::format("{}: trace {}, det {}", *type, sig_text(*t, 4), sig_text(*d, 4));
  if (!title_fits(headline)) headline = fmt::format("{}: trace {}", *type, sig_text(*t, 4));
  if (!title_fits(headline)) headline = *type;
  Plot plot = plane_plot(traces, dets, headline);
  const std::optional<std::string> under = category_under(traces, dets, grid.cells, *t, *d);
  const bool own_fill = plot_holds(plot, *t, *d) && under != *type;
  std::vector<std::string> shown = grid.categories;
  if (own_fill && std::find(shown.begin(), shown.end(), *type) == shown.end()) shown.push_back(*type);
  const std::vector<CategoryPaint> paints = type_paints(shown);
  auto paint_of = [&](const std::string& category) {
    const auto found = std::find(shown.begin(), shown.end(), category);
    return paints[static_cast<size_t>(found - shown.begin())].attributes();
  };
  for (const CategoryCell& cell : grid.cells) {
    const auto [x0, x1] = grid_edges(traces, cell.x_index);
    const auto [y0, y1] = grid_edges(dets, cell.y_index);
    const auto [px, py] = plot_to_px(plot, x0, y1);
    const auto [qx, qy] = plot_to_px(plot, x1, y0);
    // The half pixel closes the seams between neighbouring cells.
    plot_push_raw(plot, fmt::format("<rect{} x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"/>",
                                    paint_of(cell.category), svg_fixed1(px), svg_fixed1(py),
                                    svg_fixed1(std::fabs(qx - px) + 0.5), svg_fixed1(std::fabs(qy - py) + 0.5)));
  }
  if (own_fill) {
    const auto [px, py] = plot_to_px(plot, *t, *d);
    plot_push_raw(plot, own_category_disc(px, py, paint_of(*type)));
  }
  plot_map_marker(plot, *t, *d);
  std::string body = plot_finish(plot);

  // 10.-11. The legend of the types in rows below the plot; the document
  // grows with it.
  const auto [legend, height] = type_legend(shown);
  body += legend;

  // 12.-14. Caption and record.
  std::vector<std::string> counts;
  for (const std::string& category : grid.categories) {
    size_t n = 0;
    for (const CategoryCell& cell : grid.cells)
      if (cell.category == category) ++n;
    counts.push_back(fmt::format("{} {}", category, n));
  }
  const std::string caption = fmt::format(
      "Equilibrium types on the trace-determinant plane: each of the {} x {} cells is a 2 x 2 system with that trace "
      "and determinant ([[0, 1], [-det, trace]]) classified by the model ({} cells). Marked: the request's matrix, "
      "trace {}, determinant {}: {}.{}{}",
      kTraceValues, kDeterminantValues, join_texts(counts, ", "), sig_text(*t, 4), sig_text(*d, 4), *type,
      own_fill ? own_category_text(*type, under) : std::string(),
      blank_cells_text(kTraceValues * kDeterminantValues - grid.cells.size()));
  return finish_native_figure(context, "stability", "Equilibrium types on the trace-determinant plane", caption, body,
                              height);
}

std::optional<FigureRecord> system_matrix_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1.-2. A square matrix of at most 12 rows and the model's verdict.
  const std::optional<std::vector<std::vector<double>>> a = context_matrix_a(context);
  if (!a || a->size() > kMostMatrixRows) return std::nullopt;
  for (const std::vector<double>& row : *a)
    if (row.size() != a->size()) return std::nullopt;
  const std::optional<std::string> stable = answer_output_text(context.answer.values, "stable");
  const std::optional<double> unstable = answer_number(context.answer, "unstable_eigenvalues");
  const std::optional<std::vector<double>> poly = answer_number_list(context.answer.values, "char_poly");
  if (!stable || !unstable || !poly) return std::nullopt;

  // 3.-4. The cells, rows and columns numbered.
  std::vector<std::string> labels;
  for (size_t i = 1; i <= a->size(); ++i) labels.push_back(fmt::format("{}", i));
  const std::string body = matrix_cells_panel(
      *a, labels, labels, fmt::format("stable: {}, unstable eigenvalues: {}", *stable, sig_text(*unstable, 4)));

  // 5.-6. Caption and record.
  std::vector<std::string> coefficients;
  for (double c : *poly) coefficients.push_back(sig_text(c, 4));
  const std::string caption = fmt::format(
      "The matrix A of x' = A x as a heat map (rows and columns numbered; each cell shaded by its size, negative "
      "entries in the second colour). Returned by the model: characteristic polynomial coefficients {}, stable: {}, "
      "eigenvalues with non-negative real part: {}.",
      join_texts(coefficients, ", "), *stable, sig_text(*unstable, 4));
  return finish_native_figure(context, "matrix", "The system matrix and its stability", caption, body, 340);
}

}  // namespace vq
