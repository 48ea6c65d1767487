#include "figures/paths.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace vq {

namespace {

// Dormand and Prince's pair: the nodes, the stages' weights, the weights of
// the fifth-order solution (the seventh stage is the slope at its end, which
// the next step takes as its first) and of the error against the fourth.
constexpr double kC2 = 1.0 / 5, kC3 = 3.0 / 10, kC4 = 4.0 / 5, kC5 = 8.0 / 9;
constexpr double kA21 = 1.0 / 5;
constexpr double kA31 = 3.0 / 40, kA32 = 9.0 / 40;
constexpr double kA41 = 44.0 / 45, kA42 = -56.0 / 15, kA43 = 32.0 / 9;
constexpr double kA51 = 19372.0 / 6561, kA52 = -25360.0 / 2187, kA53 = 64448.0 / 6561, kA54 = -212.0 / 729;
constexpr double kA61 = 9017.0 / 3168, kA62 = -355.0 / 33, kA63 = 46732.0 / 5247, kA64 = 49.0 / 176,
                 kA65 = -5103.0 / 18656;
constexpr double kB1 = 35.0 / 384, kB3 = 500.0 / 1113, kB4 = 125.0 / 192, kB5 = -2187.0 / 6784, kB6 = 11.0 / 84;
constexpr double kE1 = 71.0 / 57600, kE3 = -71.0 / 16695, kE4 = 71.0 / 1920, kE5 = -17253.0 / 339200,
                 kE6 = 22.0 / 525, kE7 = -1.0 / 40;
// The weights of the continuous extension's last term.
constexpr double kD1 = -12715105075.0 / 11282082432, kD3 = 87487479700.0 / 32700410799,
                 kD4 = -10690763975.0 / 1880347072, kD5 = 701980252875.0 / 199316789632,
                 kD6 = -1453857185.0 / 822651844, kD7 = 69997945.0 / 29380423;

// The local error allowed per step, in pixels: summed over the few thousand
// steps of a long path it stays far within a pixel.
constexpr double kStepError = 1e-4;
// Beside it, a share of the state's own size: the doubles resolve no finer.
constexpr double kRelativeFloor = 1e-12;
// How near its start a path must come back, in pixels of the plot it is
// drawn on, to be closed: a closed orbit integrated to the tolerance comes
// back far nearer, and a miss within it draws as a closed line.
constexpr double kClosing = 0.25;
// How far from its start a path must have been, in pixels, before coming
// back counts: a path that barely moves has not gone round.
constexpr double kGoneRound = 2;
// Sampling for the plot: the line between the fine samples keeps within
// the first of the path, the drawn line within the second of them.
constexpr double kFineChord = 0.05;
constexpr double kDrawnChord = 0.2;
constexpr int kDeepestSplit = 12;

struct State {
  double x = 0, y = 0;
};

State operator+(State a, State b) { return {a.x + b.x, a.y + b.y}; }
State operator*(double s, State a) { return {s * a.x, s * a.y}; }

bool finite_state(State s) { return std::isfinite(s.x) && std::isfinite(s.y); }

// The rates at (t, s), or false.
bool rates_at(const PathRates& rates, double t, State s, State& out) {
  if (!finite_state(s)) return false;
  return rates(t, s.x, s.y, out.x, out.y) && finite_state(out);
}

// One trial step of h from (t, s) whose slope there is k1: the new state,
// the slope at it, the error estimate and the extension's coefficients;
// false where a stage has no finite value.
struct Trial {
  State next, k7, error;
  std::array<PlotPoint, 5> c{};
};

bool trial_step(const PathRates& rates, double t, State s, State k1, double h, Trial& out) {
  State k2, k3, k4, k5, k6, k7;
  if (!rates_at(rates, t + kC2 * h, s + (h * kA21) * k1, k2)) return false;
  if (!rates_at(rates, t + kC3 * h, s + h * (kA31 * k1 + kA32 * k2), k3)) return false;
  if (!rates_at(rates, t + kC4 * h, s + h * (kA41 * k1 + kA42 * k2 + kA43 * k3), k4)) return false;
  if (!rates_at(rates, t + kC5 * h, s + h * (kA51 * k1 + kA52 * k2 + kA53 * k3 + kA54 * k4), k5)) return false;
  if (!rates_at(rates, t + h, s + h * (kA61 * k1 + kA62 * k2 + kA63 * k3 + kA64 * k4 + kA65 * k5), k6))
    return false;
  const State next = s + h * (kB1 * k1 + kB3 * k3 + kB4 * k4 + kB5 * k5 + kB6 * k6);
  if (!rates_at(rates, t + h, next, k7)) return false;
  const State error = h * (kE1 * k1 + kE3 * k3 + kE4 * k4 + kE5 * k5 + kE6 * k6 + kE7 * k7);
  if (!finite_state(error)) return false;
  const State diff = next + (-1.0) * s;
  const State bspl = h * k1 + (-1.0) * diff;
  const State c4 = diff + (-h) * k7 + (-1.0) * bspl;
  const State c5 = h * (kD1 * k1 + kD3 * k3 + kD4 * k4 + kD5 * k5 + kD6 * k6 + kD7 * k7);
  out.next = next;
  out.k7 = k7;
  out.error = error;
  out.c = {PlotPoint{s.x, s.y}, PlotPoint{diff.x, diff.y}, PlotPoint{bspl.x, bspl.y}, PlotPoint{c4.x, c4.y},
           PlotPoint{c5.x, c5.y}};
  return true;
}

// The error as a share of what a step may make, on either axis.
double error_share(const Trial& trial, State s, const PathSettings& settings) {
  const double step_error = kStepError * std::pow(kTighterError, settings.tightness);
  auto share = [&](double e, double a, double b, double pixel) {
    const double size = std::min(std::fabs(a), std::fabs(b));
    double allowed = step_error * pixel + kRelativeFloor * std::max(std::fabs(a), std::fabs(b));
    if (settings.relative > 0 && size > 0) allowed = std::min(allowed, settings.relative * size);
    return std::fabs(e) / allowed;
  };
  return std::max(share(trial.error.x, s.x, trial.next.x, settings.pixel_x),
                  share(trial.error.y, s.y, trial.next.y, settings.pixel_y));
}

// A path near an invariant curve of its system runs along it, its distance
// from it shrinking and growing by orders of magnitude (towards it on one
// stretch, away again on the next): the local error of a step across the
// curve stays within this share of that distance, so that the path comes
// away from the curve where the system takes it, not where an error of a
// fraction of a pixel would.
constexpr double kInvariantShare = 1e-5;
// A path whose distance from such a curve is within this share of the size
// of the curve's terms there can no longer be told from it: the error a
// step may make across the curve would be below the doubles' rounding, and
// the steps would crawl. It is held there and ends.
constexpr double kHeldLevel = 1e-11;
bool held_at(const PathCurve& c, double x, double y) {
  const double u = c.across ? y : x, v = c.across ? x : y;
  const double size = std::fabs(v) + std::fabs(c.a * u * u) + std::fabs(c.b * u) + std::fabs(c.c);
  return std::fabs(c.level(x, y)) <= kHeldLevel * size;
}

// The error of a trial step across the invariant curves the path keeps to a
// side of (`sides`, 0 for one it runs along), as a share of what it may
// make there, and the curve that share is of; 0 without such a curve.
std::pair<double, size_t> invariant_share(const Trial& trial, State s, const PathSettings& settings,
                                          const std::vector<int>& sides) {
  std::pair<double, size_t> most{0, 0};
  for (size_t c = 0; c < sides.size(); ++c) {
    if (sides[c] == 0) continue;
    const PathCurve& curve = settings.invariant[c];
    const double u = curve.across ? s.y : s.x;
    const double du = curve.across ? trial.error.y : trial.error.x, dv = curve.across ? trial.error.x : trial.error.y;
    // The error along the curve's level: its gradient (-q'(u), 1) against
    // the error.
    const double across = std::fabs(dv - (2 * curve.a * u + curve.b) * du);
    const double distance = std::min(std::fabs(curve.level(s.x, s.y)), std::fabs(curve.level(trial.next.x, trial.next.y)));
    const double share = across / (kInvariantShare * distance);
    if (share > most.first) most = {share, c};
  }
  return most;
}

bool inside_bound(State s, const PathSettings& settings) {
  return s.x >= settings.x_lo && s.x <= settings.x_hi && s.y >= settings.y_lo && s.y <= settings.y_hi;
}

// Where the path crosses, along a step, the line through its start across
// its first direction of motion (in pixels), coming round from behind it:
// the step's fraction there, where the path passes within kClosing pixels
// of the start; none otherwise.
struct Section {
  PlotPoint start;
  double ux = 0, uy = 0;  // the first direction, in pixels
  double pixel_x = 1, pixel_y = 1;
  double side(PlotPoint p) const { return (p.x - start.x) / pixel_x * ux + (p.y - start.y) / pixel_y * uy; }
  double gap(PlotPoint p) const { return std::hypot((p.x - start.x) / pixel_x, (p.y - start.y) / pixel_y); }
};

std::optional<double> closing_fraction(const PathStep& step, const Section& section) {
  double lo = 0, hi = 1;
  if (!(section.side(path_state_at(step, lo)) < 0 && section.side(path_state_at(step, hi)) >= 0)) return std::nullopt;
  for (int i = 0; i < 60; ++i) {
    const double mid = 0.5 * (lo + hi);
    (section.side(path_state_at(step, mid)) < 0 ? lo : hi) = mid;
  }
  if (section.gap(path_state_at(step, hi)) > kClosing) return std::nullopt;
  return hi;
}

// The next step's share of a rejected one, whose error took `share` (more
// than 1) of what it may: 0.9 share^-0.2, at least 0.2. The power is taken
// only where the bound does not decide, so the result is the same.
double shrink_factor(double share) {
  if (share > 1846) return 0.2;  // 0.9 share^-0.2 < 0.2 from about 1845.3
  return std::clamp(0.9 * std::pow(share, -0.2), 0.2, 1.0);
}

// The next step's share of an accepted one, whose error took `share` (at
// most 1) of what it may: 0.9 share^-0.2, at most 5.
double growth_factor(double share) {
  if (!(share >= 1.889e-4)) return 5.0;  // 0.9 share^-0.2 > 5 below about 1.8896e-4, and at 0
  return std::clamp(0.9 * std::pow(share, -0.2), 0.2, 5.0);
}

// Whether a path's last kCrawlWindow steps crawled: their time together is
// less than kCrawlShare of what as many steps would take at the pace that
// ends its span within kMostPathSteps, and its states over them lie within
// a pixel across and up. Such steps (a path at a singularity it cannot step
// past, stepping back and forth across it, or held to tiny steps on a stiff
// stretch where it barely moves) would spend the steps left on the same
// pixel, and at that pace would need ten times the steps a path may take:
// the path has stalled there. Looked at every kCrawlCheck steps.
constexpr size_t kCrawlWindow = 512;
constexpr size_t kCrawlCheck = 64;
constexpr double kCrawlShare = 0.1;
bool crawls(const std::vector<PathStep>& steps, double t, const PathSettings& settings, double t_end) {
  const size_t n = steps.size();
  if (n < kCrawlWindow || n % kCrawlCheck != 0) return false;
  const PathStep& first = steps[n - kCrawlWindow];
  const double pace = (t_end - settings.t0) / static_cast<double>(kMostPathSteps);
  if (!(t - first.t < kCrawlShare * pace * static_cast<double>(kCrawlWindow))) return false;
  double x_lo = first.c[0].x, x_hi = x_lo, y_lo = first.c[0].y, y_hi = y_lo;
  for (size_t i = n - kCrawlWindow; i < n; ++i) {
    const PlotPoint& p = steps[i].c[0];
    x_lo = std::min(x_lo, p.x);
    x_hi = std::max(x_hi, p.x);
    y_lo = std::min(y_lo, p.y);
    y_hi = std::max(y_hi, p.y);
  }
  return x_hi - x_lo < settings.pixel_x && y_hi - y_lo < settings.pixel_y;
}

// The fraction of a step that starts inside the box and ends outside it at
// which it reaches the box's edge (the last fraction found inside it).
double leaving_fraction(const PathStep& step, const PathSettings& settings) {
  auto inside = [&](double theta) {
    const PlotPoint p = path_state_at(step, theta);
    return inside_bound(State{p.x, p.y}, settings);
  };
  double lo = 0, hi = 1;
  for (int i = 0; i < 60 && hi - lo > 0; ++i) {
    const double mid = 0.5 * (lo + hi);
    (inside(mid) ? lo : hi) = mid;
  }
  return lo;
}

// The fractions of a trial step at which its curve is looked at for a
// crossing of an invariant curve or a singular line: its states between
// them lie within a small share of a pixel of the chords through them.
constexpr int kCrossingLooks = 8;
// How near a singular line a path comes, in pixels, before it stops there.
constexpr double kSingularReach = 0.2;
// How many steps after a step had to be taken again to keep to its side of
// an invariant curve a path that stalls counts as held there.
constexpr size_t kHeldSteps = 4;

}  // namespace

PlotPoint path_state_at(const PathStep& step, double theta) {
  const double u = 1 - theta;
  auto at = [&](double c0, double c1, double c2, double c3, double c4) {
    return c0 + theta * (c1 + u * (c2 + theta * (c3 + u * c4)));
  };
  return {at(step.c[0].x, step.c[1].x, step.c[2].x, step.c[3].x, step.c[4].x),
          at(step.c[0].y, step.c[1].y, step.c[2].y, step.c[3].y, step.c[4].y)};
}

namespace {

// The path integrated once, at its settings' tightness.
SystemPath integrate_once(const PathRates& rates, PlotPoint start, const PathSettings& settings) {
  SystemPath path;
  path.start = start;
  path.settings = settings;
  State s{start.x, start.y};
  State k1;
  const bool runs = settings.span > 0 && std::isfinite(settings.span) && std::isfinite(settings.t0);
  if (!runs || !rates_at(rates, settings.t0, s, k1)) {
    path.end = runs ? PathEnd::NotFinite : PathEnd::Span;
    return path;
  }
  const double span_end = settings.t0 + settings.span;
  const double t_end = span_end + (settings.closes ? std::max(settings.closing_span, 0.0) : 0);
  const double h_least = 1e-12 * std::max(std::fabs(settings.t0), settings.span);
  // The first direction of motion, for the section a closed orbit crosses
  // as it comes round, in the pixels its closing is judged in.
  const double close_x = settings.closing_x > 0 ? settings.closing_x : settings.pixel_x;
  const double close_y = settings.closing_y > 0 ? settings.closing_y : settings.pixel_y;
  Section section{start, k1.x / close_x, k1.y / close_y, close_x, close_y};
  const bool closes = settings.closes && std::isfinite(std::hypot(section.ux, section.uy)) &&
                      std::hypot(section.ux, section.uy) > 0;
  double farthest = 0;
  // The step at which the span ends, where a path that runs on and does not
  // close is cut back to.
  std::optional<size_t> span_steps;
  double t = settings.t0;
  double h = std::min(settings.span / 64, settings.span);
  bool grow = true;
  bool unfinite = false;
  PathEnd end = PathEnd::Span;
  // The side of each invariant curve the path starts on (0 on the curve,
  // which it runs along and is not held to a side of); the sign of each
  // singular line's level at its start.
  std::vector<int> sides;
  for (const PathCurve& c : settings.invariant) {
    const double v = c.level(start.x, start.y);
    sides.push_back(v > 0 ? 1 : v < 0 ? -1 : 0);
  }
  std::vector<int> signs;
  for (const PathLevel& level : settings.singular) {
    double v = 0;
    signs.push_back(level(settings.t0, start.x, start.y, v) && std::isfinite(v) ? (v > 0) - (v < 0) : 0);
  }
  // The step count at which a step last had to be taken again to keep the
  // path on its side of an invariant curve, and which curve.
  std::optional<std::pair<size_t, size_t>> held;
  auto stalled = [&] {
    if (held && path.steps.size() <= held->first + kHeldSteps) {
      path.reached = held->second;
      return PathEnd::Invariant;
    }
    return PathEnd::Stalled;
  };
  for (;;) {
    if (!span_steps && t >= span_end) span_steps = path.steps.size();
    if (t >= t_end) break;
    if (path.steps.size() >= kMostPathSteps) {
      end = stalled();
      break;
    }
    // Steps end on the span's end, where the path is cut back to.
    const double stop = t < span_end ? span_end : t_end;
    const double step = std::min(h, stop - t);
    Trial trial;
    if (!trial_step(rates, t, s, k1, step, trial)) {
      unfinite = true;
      h = 0.25 * step;
      grow = false;
      if (!(h >= h_least)) {
        end = PathEnd::NotFinite;
        break;
      }
      continue;
    }
    // A step that would take the path across an invariant curve, at its
    // end or on the way, is taken again smaller; where no step is small
    // enough the path is held there and ends.
    const PathStep tried{t, step, 1, trial.c};
    std::optional<size_t> across;
    for (size_t c = 0; c < sides.size() && !across; ++c) {
      if (sides[c] == 0) continue;
      for (int k = 1; k <= kCrossingLooks && !across; ++k) {
        const PlotPoint p = path_state_at(tried, static_cast<double>(k) / kCrossingLooks);
        if (settings.invariant[c].level(p.x, p.y) * sides[c] < 0) across = c;
      }
    }
    if (across) {
      held = std::pair{path.steps.size(), *across};
      h = 0.25 * step;
      grow = false;
      if (!(h >= h_least)) {
        end = stalled();
        break;
      }
      continue;
    }
    // A step that reaches a singular line is taken again to end short of
    // it, until the path stands within kSingularReach pixels of it: there
    // it stops.
    std::optional<std::pair<size_t, double>> reaching;
    for (size_t l = 0; l < signs.size(); ++l) {
      if (signs[l] == 0) continue;
      auto side = [&](double theta) {
        const PlotPoint p = path_state_at(tried, theta);
        double v = 0;
        return settings.singular[l](t + theta * step, p.x, p.y, v) && std::isfinite(v) ? (v > 0) - (v < 0) : 0;
      };
      double before = 0;
      for (int k = 1; k <= kCrossingLooks; ++k) {
        const double theta = static_cast<double>(k) / kCrossingLooks;
        if (side(theta) == signs[l]) {
          before = theta;
          continue;
        }
        double lo = before, hi = theta;
        for (int i = 0; i < 50; ++i) {
          const double mid = 0.5 * (lo + hi);
          (side(mid) == signs[l] ? lo : hi) = mid;
        }
        if (!reaching || lo < reaching->second) reaching = std::pair{l, lo};
        break;
      }
    }
    if (reaching) {
      const PlotPoint at = path_state_at(tried, reaching->second);
      if (std::hypot((at.x - s.x) / settings.pixel_x, (at.y - s.y) / settings.pixel_y) <= kSingularReach ||
          !(0.9 * reaching->second * step >= h_least)) {
        path.reached = reaching->first;
        end = PathEnd::Singular;
        break;
      }
      h = 0.9 * reaching->second * step;
      grow = false;
      continue;
    }
    const std::pair<double, size_t> near_curve = invariant_share(trial, s, settings, sides);
    const double share = std::max(error_share(trial, s, settings), near_curve.first);
    if (!(share <= 1)) {
      // Held to its side of a curve it runs ever nearer: where no step is
      // small enough, it ends there.
      if (near_curve.first == share) held = std::pair{path.steps.size(), near_curve.second};
      h = step * shrink_factor(share);
      grow = false;
      if (!(h >= h_least)) {
        end = unfinite ? PathEnd::NotFinite : stalled();
        break;
      }
      continue;
    }
    unfinite = false;
    // A step held small by a curve the path runs along.
    if (near_curve.first > 0 && near_curve.first >= error_share(trial, s, settings))
      held = std::pair{path.steps.size(), near_curve.second};
    path.steps.push_back(PathStep{t, step, 1, trial.c});
    const PlotPoint reached{trial.next.x, trial.next.y};
    // A closed orbit, once it has gone round, crosses its start's section
    // on its start.
    if (closes && farthest >= kGoneRound)
      if (const std::optional<double> at = closing_fraction(path.steps.back(), section)) {
        path.steps.back().until = *at;
        end = PathEnd::Closed;
        break;
      }
    if (closes) farthest = std::max(farthest, section.gap(reached));
    if (!inside_bound(trial.next, settings)) {
      // The path stops where it leaves the box: its last step is drawn up to
      // the box's edge, not to the state beyond it.
      path.steps.back().until = leaving_fraction(path.steps.back(), settings);
      end = PathEnd::Bound;
      break;
    }
    t = step == stop - t ? stop : t + step;
    s = trial.next;
    k1 = trial.k7;
    std::optional<size_t> at_curve;
    for (size_t c = 0; c < sides.size() && !at_curve; ++c)
      if (sides[c] != 0 && held_at(settings.invariant[c], s.x, s.y)) at_curve = c;
    if (at_curve) {
      path.reached = *at_curve;
      end = PathEnd::Invariant;
      break;
    }
    const double factor = growth_factor(share);
    h = step * (grow ? factor : std::min(factor, 1.0));
    grow = true;
    if (crawls(path.steps, t, settings, t_end)) {
      end = stalled();
      break;
    }
  }
  // A path that ran on past its span without closing is cut back to it.
  if (end != PathEnd::Closed && span_steps && path.steps.size() > *span_steps) {
    path.steps.resize(*span_steps);
    end = PathEnd::Span;
  }
  path.end = end;
  return path;
}

// Where a path ends: its last step's state where it is drawn to.
PlotPoint end_state(const SystemPath& path) {
  return path.steps.empty() ? path.start : path_state_at(path.steps.back(), path.steps.back().until);
}

// How far apart two states lie, in the pixels a path is integrated for.
double pixels_apart(PlotPoint a, PlotPoint b, const PathSettings& settings) {
  return std::hypot((a.x - b.x) / settings.pixel_x, (a.y - b.y) / settings.pixel_y);
}

// The state of a path at time t within its steps; none past its end.
std::optional<PlotPoint> state_at_time(const SystemPath& path, double t) {
  const auto after = std::upper_bound(path.steps.begin(), path.steps.end(), t,
                                      [](double time, const PathStep& step) { return time < step.t; });
  if (after == path.steps.begin()) return path.start;
  const PathStep& step = *(after - 1);
  const double theta = step.h > 0 ? (t - step.t) / step.h : 0;
  if (theta > step.until) return std::nullopt;
  return path_state_at(step, theta);
}

// Two integrations of a path agree where they end alike (both run their
// time, both leave, ...) within a pixel of each other: their errors, far
// within a pixel, moved the end no further than that. One that ran along a
// curve that divides the paths leaves wherever its error took it across, a
// place that moves with the error allowed.
constexpr double kSameEnd = 1;

bool ends_agree(const SystemPath& a, const SystemPath& b) {
  return a.end == b.end && pixels_apart(end_state(a), end_state(b), a.settings) <= kSameEnd;
}

// The tighter of two integrations that end apart, cut where they part by
// more than kSameEnd: up to there both vouch for the path.
SystemPath cut_where_parted(SystemPath tighter, const SystemPath& looser) {
  size_t kept = 0;
  for (const PathStep& step : tighter.steps) {
    const double t = step.t + step.until * step.h;
    const std::optional<PlotPoint> other = state_at_time(looser, t);
    if (!other || !(pixels_apart(path_state_at(step, step.until), *other, tighter.settings) <= kSameEnd)) break;
    ++kept;
  }
  tighter.steps.resize(kept);
  tighter.end = PathEnd::Undecided;
  return tighter;
}

}  // namespace

SystemPath integrate_path(const PathRates& rates, PlotPoint start, const PathSettings& settings) {
  SystemPath path = integrate_once(rates, start, settings);
  // A path that leaves, or one a check put at a tighter error before, is
  // checked against the next tighter integration: where the two end alike
  // it ends so (a closed orbit with the time the tighter comes back at);
  // else the next tighter one is checked in turn, and where the two
  // tightest still end apart, the path is drawn as far as they agree.
  if ((path.end != PathEnd::Bound && settings.tightness == 0) || settings.tightness >= kTightestPath) return path;
  PathSettings tighter = settings;
  while (true) {
    ++tighter.tightness;
    SystemPath checked = integrate_once(rates, start, tighter);
    if (ends_agree(path, checked)) return path.end == PathEnd::Closed ? checked : path;
    if (tighter.tightness == kTightestPath) {
      checked = cut_where_parted(std::move(checked), path);
      // A refit checks it again from the looser of the two.
      checked.settings.tightness = tighter.tightness - 1;
      return checked;
    }
    path = std::move(checked);
  }
}

std::pair<double, double> plot_pixels(const Plot& plot) {
  const VisibleRange r = plot_visible_range(plot);
  return {std::fabs(r.x_right - r.x_left) / kPlotWidth, std::fabs(r.y_top - r.y_bottom) / kPlotHeight};
}

bool path_fits(const SystemPath& path, const Plot& plot) {
  const auto [px, py] = plot_pixels(plot);
  const PathSettings& s = path.settings;
  const bool judged = !s.closes || (s.closing_x == px && s.closing_y == py) || !(px > 0 && py > 0);
  return !(s.pixel_x > px) && !(s.pixel_y > py) && judged;
}

void fit_path(SystemPath& path, const PathRates& rates, const Plot& plot) {
  if (path_fits(path, plot)) return;
  const auto [px, py] = plot_pixels(plot);
  PathSettings settings = path.settings;
  if (px > 0) settings.pixel_x = std::min(settings.pixel_x, px);
  if (py > 0) settings.pixel_y = std::min(settings.pixel_y, py);
  if (px > 0 && py > 0) {
    settings.closing_x = px;
    settings.closing_y = py;
  }
  path = integrate_path(rates, path.start, settings);
}

double path_end_time(const SystemPath& path) {
  if (path.steps.empty()) return path.settings.t0;
  const PathStep& last = path.steps.back();
  return last.t + last.until * last.h;
}

PathWinding line_winding(const std::vector<PlotPoint>& line, PlotPoint centre) {
  PathWinding out;
  if (line.empty()) return out;
  const double sx = line.front().x - centre.x, sy = line.front().y - centre.y;
  double angle = 0;
  for (size_t i = 1; i < line.size(); ++i) {
    const double ax = line[i - 1].x - centre.x, ay = line[i - 1].y - centre.y;
    const double bx = line[i].x - centre.x, by = line[i].y - centre.y;
    if ((ax == 0 && ay == 0) || (bx == 0 && by == 0)) return PathWinding{};
    const double d = std::atan2(ax * by - ay * bx, ax * bx + ay * by);
    if (!std::isfinite(d)) return PathWinding{};
    // The first whole turn: where this piece crosses the ray through the
    // start, on the start's side of the centre.
    if (!out.after_turn && std::fabs(angle + d) >= 2 * std::numbers::pi) {
      // The piece a + f (b - a) on the ray: its cross product with the
      // start's direction vanishes there.
      const double ca = sx * ay - sy * ax, cb = sx * by - sy * bx;
      const double f = ca != cb ? std::clamp(ca / (ca - cb), 0.0, 1.0) : 1.0;
      out.after_turn = PlotPoint{line[i - 1].x + f * (line[i].x - line[i - 1].x),
                                 line[i - 1].y + f * (line[i].y - line[i - 1].y)};
    }
    angle += d;
  }
  out.turns = angle / (2 * std::numbers::pi);
  return out;
}

std::vector<PlotPoint> path_states(const SystemPath& path) {
  std::vector<PlotPoint> out = {path.start};
  for (const PathStep& step : path.steps) out.push_back(path_state_at(step, step.until));
  if (path.end == PathEnd::Closed && !path.steps.empty()) out.back() = path.start;
  return out;
}

namespace {

// How far a pixel point lies from the piece between two others.
double chord_distance(std::pair<double, double> p, std::pair<double, double> a, std::pair<double, double> b) {
  const double dx = b.first - a.first, dy = b.second - a.second;
  const double length2 = dx * dx + dy * dy;
  double f = length2 > 0 ? ((p.first - a.first) * dx + (p.second - a.second) * dy) / length2 : 0;
  f = std::clamp(f, 0.0, 1.0);
  return std::hypot(p.first - (a.first + f * dx), p.second - (a.second + f * dy));
}

bool finite_pixel(std::pair<double, double> p) { return std::isfinite(p.first) && std::isfinite(p.second); }

// The step's states from fraction a to b, b's added, split where the line
// between them strays from the path by more than kFineChord pixels.
void fine_samples(const PathStep& step, const Plot& plot, double a, double b, int depth,
                  std::vector<PlotPoint>& points, std::vector<std::pair<double, double>>& pixels) {
  const PlotPoint pb = path_state_at(step, b);
  const std::pair<double, double> xb = plot_to_px(plot, pb.x, pb.y);
  const std::pair<double, double> xa = pixels.back();
  bool split = false;
  if (depth < kDeepestSplit && finite_pixel(xa) && finite_pixel(xb)) {
    for (const double f : {0.25, 0.5, 0.75}) {
      const PlotPoint pm = path_state_at(step, a + f * (b - a));
      const std::pair<double, double> xm = plot_to_px(plot, pm.x, pm.y);
      if (!finite_pixel(xm) || chord_distance(xm, xa, xb) > kFineChord) {
        split = true;
        break;
      }
    }
  }
  if (split) {
    const double mid = 0.5 * (a + b);
    fine_samples(step, plot, a, mid, depth + 1, points, pixels);
    fine_samples(step, plot, mid, b, depth + 1, points, pixels);
    return;
  }
  points.push_back(pb);
  pixels.push_back(xb);
}

}  // namespace

std::vector<PlotPoint> path_points(const SystemPath& path, const Plot& plot) {
  std::vector<PlotPoint> fine = {path.start};
  std::vector<std::pair<double, double>> pixels = {plot_to_px(plot, path.start.x, path.start.y)};
  for (const PathStep& step : path.steps) fine_samples(step, plot, 0, step.until, 0, fine, pixels);
  if (path.end == PathEnd::Closed && fine.size() > 1) {
    fine.back() = path.start;
    pixels.back() = pixels.front();
  }
  // Of the fine samples, those the drawn line needs: each piece keeps the
  // samples it passes within kDrawnChord pixels (a piece through a point
  // off the pixels keeps its ends), split at the farthest one until it does.
  const size_t n = fine.size();
  if (n <= 2) return fine;
  std::vector<bool> keep(n, false);
  keep.front() = keep.back() = true;
  std::vector<std::pair<size_t, size_t>> pieces = {{0, n - 1}};
  while (!pieces.empty()) {
    const auto [a, b] = pieces.back();
    pieces.pop_back();
    if (b <= a + 1) continue;
    size_t farthest = a + 1;
    double most = -1;
    for (size_t i = a + 1; i < b; ++i) {
      const double d = finite_pixel(pixels[i]) && finite_pixel(pixels[a]) && finite_pixel(pixels[b])
                           ? chord_distance(pixels[i], pixels[a], pixels[b])
                           : std::numeric_limits<double>::infinity();
      if (d > most) {
        most = d;
        farthest = i;
      }
    }
    if (most <= kDrawnChord) continue;
    keep[farthest] = true;
    pieces.push_back({a, farthest});
    pieces.push_back({farthest, b});
  }
  std::vector<PlotPoint> out;
  for (size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(fine[i]);
  return out;
}

std::pair<double, double> path_pixels(const std::vector<PlotPoint>& points) {
  double x_lo = std::numeric_limits<double>::infinity(), x_hi = -x_lo, y_lo = x_lo, y_hi = -x_lo;
  double x_size = 0, y_size = 0;
  for (const PlotPoint& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    x_lo = std::min(x_lo, p.x);
    x_hi = std::max(x_hi, p.x);
    y_lo = std::min(y_lo, p.y);
    y_hi = std::max(y_hi, p.y);
    x_size = std::max(x_size, std::fabs(p.x));
    y_size = std::max(y_size, std::fabs(p.y));
  }
  const double ex = x_hi > x_lo ? x_hi - x_lo : 0, ey = y_hi > y_lo ? y_hi - y_lo : 0;
  // An axis the points do not spread over is widened round their value by
  // a share of it, or takes the other's extent.
  auto spread = [](double extent, double size, double other) {
    if (extent > 0) return extent;
    if (size > 0) return 1e-3 * size;
    return other > 0 ? 1e-3 * other : 1e-3;
  };
  return {spread(ex, x_size, ey) / kPlotWidth, spread(ey, y_size, ex) / kPlotHeight};
}

}  // namespace vq
