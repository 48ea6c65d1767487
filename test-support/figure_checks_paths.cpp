// The figure checks of figure_checks.h that measure paths that follow their
// system, what a caption says of the paths it draws (closed, stopped early),
// the starts spread over the plot, answers drawn as dots, a map's limits and
// the request's label off the title.
#include "figure_checks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <numbers>
#include <tuple>

#include "figures/bends.h"
#include "figures/ink.h"
#include "figures/records.h"
#include "figures/text_extent.h"
#include "figure_checks_detail.h"

namespace vq::figcheck {

// ---- Paths that follow their system ----

namespace {

// Whether a curve is dotted at each of its points inside the frame, off its
// edge, by a dot of its series (within half a pixel): a method's states
// joined step by step, not a path.
bool dotted_at_points(const PlotInk& ink, int panel, const Box& frame, const InkElement& curve) {
  const std::string dot_cls = "vqp-d" + curve.cls.substr(5);
  return std::all_of(curve.subpaths.begin(), curve.subpaths.end(), [&](const auto& sub) {
    return std::all_of(sub.begin(), sub.end(), [&](const std::pair<double, double>& p) {
      return !box_holds(frame, p.first, p.second) || on_frame_edge(frame, p.first, p.second) ||
             std::any_of(ink.elements.begin(), ink.elements.end(), [&](const InkElement& e) {
               return e.panel == panel && e.tag == "circle" && e.cls == dot_cls &&
                      std::hypot(e.cx - p.first, e.cy - p.second) <= 0.5;
             });
    });
  });
}

}  // namespace

// The linear axes of a panel, across and up; none for an axis that is not
// linear.
std::pair<std::optional<LinearAxis>, std::optional<LinearAxis>> linear_axes(const PlotInk& ink, int panel) {
  std::optional<LinearAxis> x, y;
  for (const PlotAxis& axis : ink.axes)
    if (axis.panel == panel) (axis.x ? x : y) = linear_axis(axis);
  return {x, y};
}

std::optional<LinearAxis> linear_axis(const PlotAxis& axis) {
  std::vector<const AxisTick*> labelled;
  for (const AxisTick& t : axis.ticks)
    if (t.value) labelled.push_back(&t);
  if (labelled.size() < 2 || !evenly_valued(axis)) return std::nullopt;
  const AxisTick& a = *labelled.front();
  const AxisTick& b = *labelled.back();
  if (a.px == b.px || *a.value == *b.value) return std::nullopt;
  return LinearAxis{a.px, *a.value, b.px, *b.value};
}

// Whether every point of a drawn line lies within `slack` pixels of the
// straight line through the two of its points farthest apart.
bool straight_within(const InkElement& line, double slack) {
  std::vector<std::pair<double, double>> points;
  for (const auto& sub : line.subpaths) points.insert(points.end(), sub.begin(), sub.end());
  if (points.size() < 3) return true;
  auto farthest_from = [&](const std::pair<double, double>& a) {
    return *std::max_element(points.begin(), points.end(), [&](const auto& p, const auto& q) {
      return std::hypot(p.first - a.first, p.second - a.second) < std::hypot(q.first - a.first, q.second - a.second);
    });
  };
  const std::pair<double, double> a = farthest_from(points.front()), b = farthest_from(a);
  const Segment chord{a.first, a.second, b.first, b.second};
  return std::all_of(points.begin(), points.end(),
                     [&](const auto& p) { return point_segment_distance(p.first, p.second, chord) <= slack; });
}

std::vector<std::string> untrue_path_faults(const FigureLayout& layout, const PathSystem& system,
                                            double relative) {
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& panel_frame : ink.frames) {
    const int panel = panel_frame.first;
    const Box& frame = panel_frame.second;
    const auto [x, y] = linear_axes(ink, panel);
    if (!x || !y) continue;
    for (const InkElement* curve : drawn_curves(ink, panel, frame)) {
      if (curve->subpaths.empty() || curve->subpaths.front().empty()) continue;
      // A method's states joined step by step, which its dots show: no path.
      if (dotted_at_points(ink, panel, frame, *curve)) continue;
      // A loop narrower than a pixel, which the caption says is drawn as a
      // line: the rounding of its start to a tenth of a pixel sets the
      // system's path through it on a loop many times wider.
      if (layout.caption.find(" drawn as a line") != std::string::npos && straight_within(*curve, 1.5)) continue;
      // The drawn line, sampled every pixel along its pieces, and where each
      // piece after the first starts (the line comes back onto the plot).
      std::vector<std::pair<double, double>> drawn;
      std::vector<bool> comes_back;
      for (const auto& sub : curve->subpaths)
        for (size_t i = 0; i < sub.size(); ++i) {
          comes_back.resize(drawn.size(), false);
          if (i == 0 && !drawn.empty()) comes_back.push_back(true);
          if (i > 0) {
            const double length = std::hypot(sub[i].first - sub[i - 1].first, sub[i].second - sub[i - 1].second);
            const int pieces = static_cast<int>(std::ceil(length));
            for (int k = 1; k < pieces; ++k) {
              const double f = static_cast<double>(k) / pieces;
              drawn.push_back({sub[i - 1].first + f * (sub[i].first - sub[i - 1].first),
                               sub[i - 1].second + f * (sub[i].second - sub[i - 1].second)});
            }
          }
          drawn.push_back(sub[i]);
        }
      // How far the drawn line strays from the system's path, its steps
      // within `error` pixels.
      struct Stray {
        double worst = 0;
        std::pair<double, double> at;
        bool past_end = false;
      };
      auto stray_from = [&, x_axis = *x, y_axis = *y](double error) -> Stray {
        TruePath path(system, x_axis, y_axis, drawn.front().first, drawn.front().second, relative, error);
        if (path.ended()) return {};
        // Each drawn sample against the system's path near where the one
        // before met it, no further along than the drawn line has gone (and
        // half again, and a few pixels).
        size_t matched = 0;
        std::vector<double> most_spread;
        double drawn_arc = 0, matched_drawn_arc = 0, worst = 0;
        std::pair<double, double> worst_at = drawn.front();
        bool past_end = false;
        for (size_t k = 1; k < drawn.size(); ++k) {
          drawn_arc += std::hypot(drawn[k].first - drawn[k - 1].first, drawn[k].second - drawn[k - 1].second);
          double reach = path.points()[matched].arc + 1.5 * (drawn_arc - matched_drawn_arc) + 10;
          // The earliest of the system's points the sample may be matched to.
          size_t earliest = matched;
          if (k < comes_back.size() && comes_back[k]) {
            // Off the plot between its pieces the path may run any length:
            // it comes back where, once off the plot and away from the next
            // piece's start, it first nears that start. Where it left, the
            // foot of a spike cut at the edge, may lie as near that start as
            // where it comes back.
            reach = path.points()[matched].arc + 1e5;
            size_t i = matched;
            bool left = false, away = false;
            for (;;) {
              for (; i < path.points().size(); ++i) {
                const double d = std::hypot(path.points()[i].x - drawn[k].first, path.points()[i].y - drawn[k].second);
                left = left || !box_holds(frame, path.points()[i].x, path.points()[i].y);
                away = away || (left && d > kPathSlack);
                if (away && d <= kPathSlack) break;
              }
              if (i < path.points().size() || path.points().back().arc > reach || !path.extend()) break;
            }
            if (i < path.points().size()) {
              reach = path.points()[i].arc + 10;
              earliest = i;
            }
          }
          while (path.points().back().arc < reach && path.extend()) {
          }
          double best = std::numeric_limits<double>::infinity();
          size_t best_i = matched;
          // The spread allowed: the largest along the system's path up to as
          // far as the drawn line may have come, for a sample that strays may
          // belong to any time up to there.
          while (most_spread.size() < path.points().size())
            most_spread.push_back(std::max(most_spread.empty() ? 0.0 : most_spread.back(),
                                           path.points()[most_spread.size()].spread));
          double spread = most_spread[matched];
          for (size_t i = matched; i < path.points().size() && path.points()[i].arc <= reach; ++i) {
            spread = most_spread[i];
            const double d = std::hypot(path.points()[i].x - drawn[k].first, path.points()[i].y - drawn[k].second);
            if (d < best) {
              best = d;
              best_i = i;
            }
          }
          const double stray = std::isfinite(spread) ? best - kPathSlack - spread : 0;
          if (path.ended() && (best_i + 1 == path.points().size() || !path.unfinite()) && stray > 0) {
            // The system's path ends here: where it has no finite value ahead
            // the drawn line runs on past it; where the integration could not
            // follow it (a stiff stretch its steps crawl over), the rest is
            // left be.
            past_end = path.unfinite();
            if (past_end && stray > worst) {
              worst = stray;
              worst_at = drawn[k];
            }
            break;
          }
          if (stray > worst) {
            worst = stray;
            worst_at = drawn[k];
          }
          if (best - path.points()[best_i].spread <= kPathSlack) {
            // The system's points stand up to a pixel apart, so a sample on
            // the path may lie half a pixel further from the nearest of them
            // than from the path: among the points that near, the earliest is
            // where the drawn line has come to. A later one may lie on the way
            // back of a loop thinner than that, and matching it would skip
            // the loop's tip, which the line then seems to overshoot. (A
            // sample off the path, let be for the spread of the paths there,
            // is matched where it is nearest.)
            if (best <= kPathSlack) {
              while (earliest < best_i && std::hypot(path.points()[earliest].x - drawn[k].first,
                                                     path.points()[earliest].y - drawn[k].second) > best + kTruePointGap / 2)
                ++earliest;
              matched = earliest;
            } else {
              matched = std::max(earliest, best_i);
            }
            matched_drawn_arc = drawn_arc;
          }
        }
        return {worst, worst_at, past_end};
      };
      // Where it strays, the system's path is taken again far closer: one
      // along a curve that divides the paths crosses it at a thousandth of
      // a pixel.
      Stray found = stray_from(kTruePathError);
      if (found.worst > 0) found = stray_from(kTightTruePathError);
      const double worst = found.worst;
      const std::pair<double, double> worst_at = found.at;
      const bool past_end = found.past_end;
      if (worst > 0)
        faults.push_back("a path drawn " + sig_text(worst + kPathSlack, 3) + " px from the system's own at " +
                         point_text(worst_at.first, worst_at.second) +
                         (past_end ? ", run on past where the system has no finite value" : "") + ": \"" +
                         caption_head(layout.caption) + "\"");
    }
  }
  return faults;
}

std::pair<double, double> last_point(const InkElement& line) {
  for (auto sub = line.subpaths.rbegin(); sub != line.subpaths.rend(); ++sub)
    if (!sub->empty()) return sub->back();
  return first_point(line);
}

// The first and last points of a line.
std::pair<double, double> first_point(const InkElement& line) { return line.subpaths.front().front(); }

// The drawn lines of a panel's trajectories, each as its subpaths: solid
// curves of the first three series, not dotted at each point (a method's
// states joined step by step).
std::vector<const InkElement*> trajectory_lines(const PlotInk& ink, int panel, const Box& frame) {
  std::vector<const InkElement*> out;
  for (const InkElement* curve : drawn_curves(ink, panel, frame))
    if (!curve->subpaths.empty() && !curve->subpaths.front().empty() && !dotted_at_points(ink, panel, frame, *curve))
      out.push_back(curve);
  return out;
}

bool says_trajectories(const std::string& caption) {
  // "Trajectories of ...", "two trajectories", "One trajectory ..."
  return caption.find("rajector") != std::string::npos;
}

long said_count(const std::string& caption, const std::vector<std::string_view>& verbs) {
  long total = 0;
  size_t start = 0;
  while (start < caption.size()) {
    size_t end = caption.find(". ", start);
    if (end == std::string::npos) end = caption.size();
    const std::string sentence = caption.substr(start, end - start);
    start = end + 2;
    if (std::none_of(verbs.begin(), verbs.end(), [&](std::string_view v) { return sentence.find(v) != std::string::npos; }))
      continue;
    std::string head = sentence;
    while (!head.empty() && head.front() == ' ') head.erase(head.begin());
    if (head.starts_with("One ")) {
      total += 1;
    } else if (head.starts_with("Both ")) {
      total += 2;
    } else if (head.starts_with("All ") && head.size() > 4 && is_digit(head[4])) {
      total += std::atol(head.c_str() + 4);
    } else if (!head.empty() && is_digit(head.front())) {
      total += std::atol(head.c_str());
    }
  }
  return total;
}

std::vector<std::string> closed_path_faults(const FigureLayout& layout) {
  const std::string& caption = layout.caption;
  if (!says_trajectories(caption)) return {};
  static const std::vector<std::string_view> kClosing = {" come back to their starts", " comes back to its start"};
  long said = said_count(caption, kClosing);
  // A spiral that moves by less than a pixel a turn is drawn back on its
  // starts, and its caption says that its paths read as closed.
  const bool read_as_closed = caption.find("they read as closed curves round it") != std::string::npos ||
                              caption.find("each turn is drawn over the last") != std::string::npos;
  std::vector<std::string> faults;
  // The kind the caption gives the equilibrium, and the headline's.
  std::string named = caption_head(caption);
  for (const DrawnText& t : layout.texts)
    if (headline(layout, t)) named += " " + t.text;
  for (std::string_view kind : {"spiral", "node", "saddle"})
    if (said > 0 && named.find(kind) != std::string::npos) {
      faults.push_back("the caption says " + std::to_string(said) + " paths close round a " + std::string(kind) + ": \"" +
                       caption_head(caption) + "\"");
      break;
    }
  const PlotInk ink = plot_ink(layout.svg);
  long drawn = 0, lines = 0;
  for (const auto& [panel, frame] : ink.frames)
    for (const InkElement* line : trajectory_lines(ink, panel, frame)) {
      ++lines;
      const auto [x0, y0] = first_point(*line);
      const auto [x1, y1] = last_point(*line);
      size_t points = 0;
      for (const auto& sub : line->subpaths) points += sub.size();
      // A loop cut at the frame is not seen to close, whatever its pieces'
      // ends: it counts with the lines that run off.
      if (points > 2 && std::hypot(x1 - x0, y1 - y0) <= 0.15 && !leaves_frame(*line, frame)) ++drawn;
    }
  if (read_as_closed) said = drawn;
  if (drawn != said)
    faults.push_back(std::to_string(drawn) + " paths drawn back on their starts, the caption says " +
                     std::to_string(said) + ": \"" + caption_head(caption) + "\"");
  // A path either closes in the drawing or is cut at its edge, not both.
  if (said + said_run_off(caption) > lines)
    faults.push_back("the caption says " + std::to_string(said) + " paths close and " +
                     std::to_string(said_run_off(caption)) + " run off, of " + std::to_string(lines) + " drawn: \"" +
                     caption_head(caption) + "\"");
  return faults;
}

std::vector<std::string> unsaid_stop_faults(const FigureLayout& layout, const PathSystem& system,
                                            double relative) {
  const std::string& caption = layout.caption;
  const size_t at = caption.find("from t = 0 to ");
  if (at == std::string::npos || !says_trajectories(caption)) return {};
  const double until = std::strtod(caption.c_str() + at + 14, nullptr);
  if (!(until > 0) || !std::isfinite(until)) return {};
  static const std::vector<std::string_view> kEarly = {" end where", " ends where", " end early", " ends early",
                                                       " stop early", " stops early"};
  const long said = said_count(caption, kEarly);
  const PlotInk ink = plot_ink(layout.svg);
  long stopped = 0;
  std::optional<std::pair<double, double>> example;
  for (const auto& [panel, frame] : ink.frames) {
    const auto [x, y] = linear_axes(ink, panel);
    if (!x || !y) continue;
    for (const InkElement* line : trajectory_lines(ink, panel, frame)) {
      const auto [sx, sy] = first_point(*line);
      const auto [ex, ey] = last_point(*line);
      // Back on its start, or cut where it leaves the plot: no end shows.
      if (std::hypot(ex - sx, ey - sy) <= 0.5 || !box_holds(frame, ex, ey) || on_frame_edge(frame, ex, ey)) continue;
      TruePath path(system, *x, *y, sx, sy, relative);
      while (!path.ended() && path.time() < until && path.extend()) {
      }
      bool early = false;
      if (path.time() < until) {
        // The system has no finite value ahead before the time: the path
        // must stop early; where the check's steps only crawl, no verdict.
        early = path.unfinite();
      } else {
        const TruePoint& end = path.points().back();
        early = std::isfinite(end.spread) && std::hypot(end.x - ex, end.y - ey) > kStopSlack + end.spread;
      }
      if (!early) continue;
      ++stopped;
      if (!example) example = std::pair{ex, ey};
    }
  }
  if (stopped <= said) return {};
  return {std::to_string(stopped) + " paths stop inside the plot before t = " + sig_text(until, 4) + " (one at " +
          point_text(example->first, example->second) + "), the caption counts " + std::to_string(said) + ": \"" +
          caption_head(caption) + "\""};
}

namespace {

// Where a path from `start` (data units) goes as the system takes it, to
// kLeavingError pixels a step: back to its start (having been kGoneAway
// pixels from it, it comes within kBackOnStart of it, crossing the line
// through it across its first direction), out of the square |x|, |y| <=
// bound, or neither within kMostLeavingSteps. Fourth-order steps halved
// until two halves agree with the whole, the difference of the halves
// added to them (fifth order), in doubles summed with their rounding kept:
// a path that runs along a curve that divides the paths stays on its side
// of it far closer than an integration to a pixel's share does.
enum class Fate { Back, Leaves, Unknown };
constexpr double kLeavingError = 1e-11;
constexpr double kGoneAway = 3;
constexpr double kBackOnStart = 0.5;
constexpr size_t kMostLeavingSteps = 400000;
Fate path_fate(const PathSystem& system, std::pair<double, double> start, double bound, double px, double py) {
  using State = std::array<double, 2>;
  auto rates = [&](double t, const State& s, State& out) {
    return system(t, s[0], s[1], out[0], out[1]) && std::isfinite(out[0]) && std::isfinite(out[1]);
  };
  auto rk4 = [&](double t, const State& s, double h, State& out) {
    State k1, k2, k3, k4;
    if (!rates(t, s, k1) || !rates(t + h / 2, {s[0] + h / 2 * k1[0], s[1] + h / 2 * k1[1]}, k2) ||
        !rates(t + h / 2, {s[0] + h / 2 * k2[0], s[1] + h / 2 * k2[1]}, k3) ||
        !rates(t + h, {s[0] + h * k3[0], s[1] + h * k3[1]}, k4))
      return false;
    for (size_t i = 0; i < 2; ++i) out[i] = h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
    return true;
  };
  State s{start.first, start.second}, carry{0, 0}, k0;
  if (!rates(0, s, k0)) return Fate::Unknown;
  // The first direction, in pixels: a closed path crosses the line through
  // the start across it on its way back.
  const double ux = k0[0] / px, uy = k0[1] / py;
  auto side = [&](const State& p) { return (p[0] - start.first) / px * ux + (p[1] - start.second) / py * uy; };
  auto gap = [&](const State& p) { return std::hypot((p[0] - start.first) / px, (p[1] - start.second) / py); };
  double t = 0, h = 1e-3 / std::max(std::hypot(ux, uy), 1e-300), farthest = 0;
  for (size_t steps = 0; steps < kMostLeavingSteps;) {
    State whole, half1, half2;
    if (!rk4(t, s, h, whole) || !rk4(t, s, h / 2, half1)) return Fate::Unknown;
    const State mid{s[0] + half1[0], s[1] + half1[1]};
    if (!rk4(t + h / 2, mid, h / 2, half2)) return Fate::Unknown;
    const State halves{half1[0] + half2[0], half1[1] + half2[1]};
    const double error = std::hypot((halves[0] - whole[0]) / px, (halves[1] - whole[1]) / py);
    if (!std::isfinite(error)) return Fate::Unknown;
    if (error > kLeavingError) {
      h *= std::max(0.1, 0.9 * std::pow(kLeavingError / error, 0.2));
      if (!(t + h > t)) return Fate::Unknown;
      continue;
    }
    ++steps;
    State next;
    for (size_t i = 0; i < 2; ++i) {
      // The step with its Richardson term, added to the state with the
      // rounding of the sum carried on (Kahan's summation).
      const double move = halves[i] + (halves[i] - whole[i]) / 15 - carry[i];
      next[i] = s[i] + move;
      carry[i] = (next[i] - s[i]) - move;
    }
    if (farthest >= kGoneAway && side(s) < 0 && side(next) >= 0 && std::min(gap(s), gap(next)) <= kBackOnStart)
      return Fate::Back;
    s = next;
    t += h;
    farthest = std::max(farthest, gap(s));
    if (std::fabs(s[0]) > bound || std::fabs(s[1]) > bound) return Fate::Leaves;
    h *= std::min(4.0, 0.9 * std::pow(kLeavingError / std::max(error, 1e-300), 0.2));
  }
  return Fate::Unknown;
}

}  // namespace

std::vector<std::string> closed_leaving_faults(const FigureLayout& layout, const PathSystem& system) {
  const std::string& caption = layout.caption;
  std::optional<double> square;
  for (std::string_view leave : {" leave the square |", " leaves the square |"})
    if (const size_t at = caption.find(leave); at != std::string::npos)
      square = number_after(caption, "| <= ", nullptr, at);
  if (!square || !says_trajectories(caption)) return {};
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& [panel, frame] : ink.frames) {
    const auto [x, y] = linear_axes(ink, panel);
    if (!x || !y) continue;
    const double px = std::fabs((x->v1 - x->v0) / (x->px1 - x->px0)), py = std::fabs((y->v1 - y->v0) / (y->px1 - y->px0));
    for (const InkElement* line : trajectory_lines(ink, panel, frame)) {
      // A path drawn to the square's edge (the bound read to the 4 digits
      // written, and the tenth of a pixel of the drawing).
      const auto [ex, ey] = last_point(*line);
      const double vx = x->value(ex), vy = y->value(ey);
      const double slack = 5e-4 * *square;
      const bool at_edge = std::fabs(std::fabs(vx) - *square) <= slack + kPathSlack * px ||
                           std::fabs(std::fabs(vy) - *square) <= slack + kPathSlack * py;
      if (!at_edge) continue;
      const auto [sx, sy] = first_point(*line);
      const std::pair<double, double> start{x->value(sx), y->value(sy)};
      if (path_fate(system, start, *square, px, py) == Fate::Back)
        faults.push_back("a path from " + point_text(sx, sy) + " drawn leaving the square |x|, |y| <= " +
                         sig_text(*square, 4) + " at " + point_text(ex, ey) +
                         " while the system brings it back to its start: \"" + caption_head(caption) + "\"");
    }
  }
  return faults;
}

std::vector<std::string> huddled_start_faults(const FigureLayout& layout) {
  if (!says_trajectories(layout.caption)) return {};
  const PlotInk ink = plot_ink(layout.svg);
  const std::vector<Mark> marks = layout_marks(layout);
  std::vector<std::string> faults;
  for (const auto& [panel, frame] : ink.frames) {
    std::vector<std::pair<double, double>> points;
    for (const InkElement& e : ink.elements)
      if (e.panel == panel && e.tag == "circle" && e.cls == "vqp-d4" && std::fabs(e.r - 3) < 0.05 &&
          box_holds(grown(frame, 1), e.cx, e.cy))
        points.emplace_back(e.cx, e.cy);
    if (points.size() < 2) continue;
    for (const Mark& m : marks)
      if (m.ring && m.panel == panel) points.emplace_back(m.x, m.y);
    double x_lo = INFINITY, x_hi = -INFINITY, y_lo = INFINITY, y_hi = -INFINITY;
    for (const auto& [x, y] : points) {
      x_lo = std::min(x_lo, x);
      x_hi = std::max(x_hi, x);
      y_lo = std::min(y_lo, y);
      y_hi = std::max(y_hi, y);
    }
    const double across = (x_hi - x_lo) / (frame.right - frame.left), up = (y_hi - y_lo) / (frame.bottom - frame.top);
    if (std::max(across, up) < kLeastStartShare)
      faults.push_back(std::to_string(points.size()) + " starts and marks span " + sig_text(100 * across, 2) +
                       " % of the plot across and " + sig_text(100 * up, 2) + " % up: \"" +
                       caption_head(layout.caption) + "\"");
  }
  return faults;
}

std::vector<double> whole_dot_values(const FigureLayout& layout) {
  if (!stated_count(layout.caption, "(", " solutions)")) return {};
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<double> values;
  for (const auto& [panel, frame] : ink.frames) {
    const PlotAxis* axis = panel_axis(ink, panel, true);
    const std::optional<LinearAxis> x = axis != nullptr ? linear_axis(*axis) : std::nullopt;
    if (!x || !data_lines(ink, panel, frame).empty()) continue;
    // The dots' values to the tenth of a pixel they are written to.
    const double slack = std::fabs(x->value(0.1) - x->value(0));
    for (const InkElement& e : ink.elements) {
      if (e.panel != panel || e.tag != "circle" || !e.cls.starts_with("vqp-d") || e.key ||
          !box_holds(grown(frame, 1), e.cx, e.cy))
        continue;
      const double v = x->value(e.cx);
      if (!(std::fabs(v - std::round(v)) <= slack)) return {};
      values.push_back(std::round(v));
    }
  }
  // Two or three answers of a real sweep, the rest refused, may fall on
  // whole values by chance.
  if (values.size() < kLeastWholeDots) return {};
  return values;
}

std::vector<std::string> unsaid_dot_faults(const FigureLayout& layout) {
  const std::string& caption = layout.caption;
  if (whole_dot_values(layout).empty()) return {};
  std::vector<std::string> faults;
  if (caption.find("Each dot is the answer at a whole value of ") == std::string::npos)
    faults.push_back("the answers drawn as dots alone at whole values, the caption not saying why: \"" +
                     caption_head(caption) + "\"");
  if (caption.find("share one line") != std::string::npos)
    faults.push_back("the caption says entries share one line where only dots are drawn: \"" + caption_head(caption) +
                     "\"");
  return faults;
}

std::vector<std::string> map_limit_faults(const FigureLayout& layout) {
  const std::string& caption = layout.caption;
  if (caption.find(" cells") == std::string::npos) return {};
  // "(r <= 1/2)": the name and the limit, a number or a fraction.
  const size_t le = caption.find(" <= ");
  if (le == std::string::npos) return {};
  size_t open = caption.rfind('(', le);
  if (open == std::string::npos) return {};
  const std::string name = caption.substr(open + 1, le - open - 1);
  const char* text = caption.c_str() + le + 4;
  char* end = nullptr;
  double limit = std::strtod(text, &end);
  if (end == text || name.empty() || name.find(' ') != std::string::npos) return {};
  if (*end == '/') limit /= std::strtod(end + 1, &end);
  if (*end != ')' || !std::isfinite(limit)) return {};
  if (caption.find("ach cell is one run at its centre") != std::string::npos) return {};
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& [panel, frame] : ink.frames) {
    const PlotAxis* x_axis = panel_axis(ink, panel, true);
    if (x_axis == nullptr || !x_axis->label.ends_with(" " + name)) continue;
    const std::optional<LinearAxis> x = linear_axis(*x_axis);
    if (!x) continue;
    const double at = x->pixel(limit);
    // Where neighbouring cells of one row change colour.
    std::vector<const InkElement*> cells;
    for (const InkElement& e : ink.elements)
      if (e.panel == panel && e.tag == "rect" && !e.key && (e.cls.starts_with("vqp-b") || !e.fill.empty()) &&
          e.rect.left >= frame.left - 1 && e.rect.right <= frame.right + 1)
        cells.push_back(&e);
    for (const InkElement* a : cells)
      for (const InkElement* b : cells) {
        if (std::fabs(a->rect.right - b->rect.left) > 1 || std::fabs(a->rect.top - b->rect.top) > 1 ||
            (a->cls == b->cls && a->fill == b->fill))
          continue;
        if (std::fabs(a->rect.right - at) > 1 && faults.empty())
          faults.push_back("the cells change colour at x = " + sig_text(x->value(a->rect.right), 4) + " where the caption "
                           "puts the limit at " + name + " = " + sig_text(limit, 4) + ": \"" + caption_head(caption) + "\"");
      }
  }
  return faults;
}

std::vector<std::string> title_band_label_faults(const FigureLayout& layout) {
  const std::vector<Mark> marks = layout_marks(layout);
  const std::vector<int> texts = element_texts(layout);
  std::vector<std::string> faults;
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    if (texts[i] < 0) continue;
    const std::optional<size_t> own = labelled_mark(layout, marks, i);
    if (!own || !marks[*own].ring) continue;
    const DrawnText& t = layout.texts[static_cast<size_t>(texts[i])];
    for (const Box& frame : layout.frames)
      if (marks[*own].x >= frame.left && marks[*own].x <= frame.right && marks[*own].y >= frame.top &&
          marks[*own].y <= frame.bottom && (t.box.bottom <= frame.top + 1 || t.box.top >= frame.bottom)) {
        faults.push_back("the request's label \"" + t.text + "\" stands " +
                         (t.box.bottom <= frame.top + 1 ? "above the plot, on the title's band"
                                                        : "under the plot, on the x axis's label's rows"));
        break;
      }
  }
  return faults;
}

}  // namespace vq::figcheck

namespace vq::figcheck {

namespace {

// The paths of a figure against the curves: `on` is told every path with,
// for each of its points in order, the side of the curve it lies on where
// it lies more than kPathSlack pixels from it every way (0 nearer it, or
// where the curve has no value there), and gives a fault or nothing.
using CurveSides = std::function<std::optional<std::string>(const InkElement& line,
                                                            const std::vector<std::pair<double, double>>& points,
                                                            const std::vector<int>& sides, size_t curve)>;
std::vector<std::string> per_curve_faults(const FigureLayout& layout, const std::vector<PlaneLevel>& curves,
                                          const CurveSides& on) {
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& [panel, frame] : ink.frames) {
    const auto [x, y] = linear_axes(ink, panel);
    if (!x || !y) continue;
    const double px = std::fabs((x->v1 - x->v0) / (x->px1 - x->px0)), py = std::fabs((y->v1 - y->v0) / (y->px1 - y->px0));
    for (const InkElement* line : trajectory_lines(ink, panel, frame))
      for (size_t c = 0; c < curves.size(); ++c) {
        std::vector<std::pair<double, double>> points;
        std::vector<int> sides;
        for (const auto& sub : line->subpaths)
          for (const auto& [sx, sy] : sub) {
            const double vx = x->value(sx), vy = y->value(sy);
            int found = 0;
            for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, std::pair{1.0, 0.0}, std::pair{-1.0, 0.0},
                                         std::pair{0.0, 1.0}, std::pair{0.0, -1.0}}) {
              const double v = curves[c](vx + dx * kPathSlack * px, vy + dy * kPathSlack * py);
              const int s = v > 0 ? 1 : v < 0 ? -1 : 0;
              if (s == 0 || !std::isfinite(v) || (found != 0 && s != found)) {
                found = 0;
                break;
              }
              found = s;
            }
            points.push_back({sx, sy});
            sides.push_back(found);
          }
        if (std::optional<std::string> fault = on(*line, points, sides, c)) faults.push_back(std::move(*fault));
      }
  }
  return faults;
}

}  // namespace

std::vector<std::string> curve_crossing_faults(const FigureLayout& layout, const std::vector<PlaneLevel>& curves,
                                               std::string_view what) {
  return per_curve_faults(layout, curves, [&](const InkElement& line, const std::vector<std::pair<double, double>>& points,
                                              const std::vector<int>& sides, size_t c) -> std::optional<std::string> {
    int first = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      if (sides[i] == 0) continue;
      if (first == 0) first = sides[i];
      if (sides[i] != first)
        return "a path from " + point_text(first_point(line).first, first_point(line).second) + " drawn across " +
               std::string(what) + " " + std::to_string(c + 1) + " at " + point_text(points[i].first, points[i].second) +
               ": \"" + caption_head(layout.caption) + "\"";
    }
    return std::nullopt;
  });
}

std::vector<std::string> invariant_crossing_faults(const FigureLayout& layout, const std::vector<PlaneLevel>& curves) {
  return curve_crossing_faults(layout, curves, "the invariant curve");
}

std::vector<std::string> singular_crossing_faults(const FigureLayout& layout, const std::vector<PlaneLevel>& lines) {
  return per_curve_faults(layout, lines, [&](const InkElement& line, const std::vector<std::pair<double, double>>& points,
                                             const std::vector<int>& sides, size_t c) -> std::optional<std::string> {
    // From where the path first comes within reach of the line, after it
    // stood clear of it: what it is drawn on for, across or along it.
    bool clear = false;
    for (size_t i = 0; i < points.size(); ++i) {
      clear = clear || sides[i] != 0;
      if (!clear || sides[i] != 0) continue;
      double on = 0;
      for (size_t j = i + 1; j < points.size(); ++j)
        on += std::hypot(points[j].first - points[j - 1].first, points[j].second - points[j - 1].second);
      if (on > kStopSlack + 2 * kPathSlack)
        return "a path from " + point_text(first_point(line).first, first_point(line).second) + " drawn " +
               sig_text(on, 3) + " px on from the singular line " + std::to_string(c + 1) + " at " +
               point_text(points[i].first, points[i].second) + ": \"" + caption_head(layout.caption) + "\"";
      break;
    }
    return std::nullopt;
  });
}

std::vector<std::string> contradicting_path_sentence_faults(const std::string& caption) {
  // The paths drawn, as the caption counts them.
  std::optional<long> drawn = stated_count(caption, "with ", " solution");
  if (!drawn) drawn = stated_count(caption, "from ", " start");
  if (!drawn) drawn = stated_count(caption, "from ", " starting");
  if (!drawn || *drawn <= 0) return {};
  // Every path is said at most once: those said to run off the plot beside
  // those said to end, stop, come back or be held.
  long all_off = said_run_off(caption);
  if (caption.find("All of the solutions run off") != std::string::npos) all_off = *drawn;
  if (caption.find("Both of the solutions run off") != std::string::npos) all_off = 2;
  if (const std::optional<long> n = stated_count(caption, " ", " of the solutions run off")) all_off = *n;
  const long ended = said_count(caption, {" end where", " ends where", " end early", " ends early", " stop early",
                                          " stops early", " stop where", " stops where", " come back to",
                                          " comes back to"});
  if (all_off + ended <= *drawn) return {};
  return {"the caption says " + std::to_string(ended) + " of " + std::to_string(*drawn) +
          " paths end inside the plot and " + std::to_string(all_off) + " run off it: \"" + caption_head(caption) +
          "\""};
}

}  // namespace vq::figcheck
