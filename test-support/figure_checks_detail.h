#pragma once
// What the figure checks share across their files: readings of a plot's
// axes and lines, the system's own path that drawn paths are measured
// against, and small tests of captions and frames. Not for the tests
// themselves, which use figure_checks.h.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "figure_checks.h"

namespace vq::figcheck {

// A linear axis read from its first and last labelled ticks.
struct LinearAxis {
  double px0 = 0, v0 = 0, px1 = 1, v1 = 1;
  double pixel(double v) const { return px0 + (v - v0) * (px1 - px0) / (v1 - v0); }
  double value(double px) const { return v0 + (px - px0) * (v1 - v0) / (px1 - px0); }
};

// The most the system's path moves between two of its points, in pixels.
inline constexpr double kTruePointGap = 1;

// One point of the system's path in pixels, with how far apart the paths
// from the start's two nudged copies have drifted from it there, and the
// length of the path up to it.
struct TruePoint {
  double x = 0, y = 0, spread = 0, arc = 0;
};

// The error a step of the system's own path may make, in pixels: a
// thousandth; and where a path the drawing follows strays from it, the
// error it is taken again with before that counts: a path that runs along a
// curve dividing the paths (an invariant curve, a separatrix) passes so
// near it that an error of a thousandth of a pixel takes it across.
inline constexpr double kTruePathError = 1e-3;
inline constexpr double kTightTruePathError = 1e-11;

// The system's path from a start, taken step by step as the comparison
// needs it: the start and two copies of it nudged by a fraction of a pixel
// across and up, carried together, each step's error within `error` pixels.
class TruePath {
 public:
  TruePath(const PathSystem& system, const LinearAxis& x, const LinearAxis& y, double px, double py,
           double relative = 0, double error = kTruePathError)
      : system_(system), x_(x), y_(y), relative_(relative), error_(error) {
    state_ = {x.value(px), y.value(py), x.value(px + kNudge), y.value(py), x.value(px), y.value(py + kNudge)};
    points_.push_back(point_of(state_, 0));
    for (double v : state_) ended_ = ended_ || !std::isfinite(v);
    // A first step that moves a tenth of a pixel, whatever the system's
    // time scale.
    State rate{};
    if (!ended_ && rates(0, state_, rate)) {
      const double speed = std::hypot(x_.pixel(state_[0] + rate[0]) - x_.pixel(state_[0]),
                                      y_.pixel(state_[1] + rate[1]) - y_.pixel(state_[1]));
      if (speed > 0 && std::isfinite(speed)) h_ = std::min(h_, 0.1 / speed);
    }
    lost_ = false;
  }
  const std::vector<TruePoint>& points() const { return points_; }
  double time() const { return t_; }
  bool ended() const { return ended_; }
  bool unfinite() const { return unfinite_; }

  // One more step; false once the path has ended.
  bool extend() {
    while (!ended_) {
      if (++tries_ > (error_ < kTruePathError ? 40 : 1) * kMostTries || !(t_ + h_ > t_)) {
        ended_ = true;
        return false;
      }
      State whole, half, halves;
      if (!step(state_, t_, h_, whole) || !step(state_, t_, h_ / 2, half) || !step(half, t_ + h_ / 2, h_ / 2, halves)) {
        // A state with no finite value ahead: nearer steps find where.
        h_ /= 4;
        unfinite_ = true;
        continue;
      }
      const TruePoint a = points_.back();
      const TruePoint b = point_of(halves, 0);
      const TruePoint c = point_of(whole, 0);
      // The error in pixels, or as a share of a coordinate's own size where
      // that is asked for and the larger part of what is allowed.
      double error = std::hypot(b.x - c.x, b.y - c.y);
      if (relative_ > 0)
        for (size_t i = 0; i < 6; ++i)
          if (halves[i] != 0)
            error = std::max(error, error_ * std::fabs(whole[i] - halves[i]) / (relative_ * std::fabs(halves[i])));
      const double moved = std::hypot(b.x - a.x, b.y - a.y);
      if (!std::isfinite(error + moved)) {
        h_ /= 4;
        unfinite_ = true;
        continue;
      }
      if (error > error_ || moved > kTruePointGap) {
        h_ *= std::clamp(std::min(0.9 * std::pow(error_ / std::max(error, 1e-300), 0.2), 0.9 / std::max(moved, 1e-300)),
                         0.1, 0.9);
        continue;
      }
      unfinite_ = false;
      t_ += h_;
      state_ = halves;
      points_.push_back(point_of(state_, a.arc + moved));
      h_ *= std::clamp(std::min(0.9 * std::pow(error_ / std::max(error, 1e-300), 0.2), 0.9 / std::max(moved, 1e-300)),
                       0.2, 4.0);
      return true;
    }
    return false;
  }

 private:
  using State = std::array<double, 6>;
  static constexpr double kNudge = 0.06;
  static constexpr size_t kMostTries = 50000;

  // The rates of the start and its nudged copies; false where the start's
  // path has no finite value. A copy that has none drifts beyond measure:
  // from there on the spread is endless, and the copies are let go.
  bool rates(double t, const State& s, State& out) {
    if (!system_(t, s[0], s[1], out[0], out[1]) || !std::isfinite(out[0]) || !std::isfinite(out[1])) return false;
    for (size_t k = 2; k < 6; k += 2) {
      if (lost_ || !system_(t, s[k], s[k + 1], out[k], out[k + 1]) || !std::isfinite(out[k]) ||
          !std::isfinite(out[k + 1])) {
        lost_ = true;
        out[k] = out[k + 1] = 0;
      }
    }
    return true;
  }
  bool step(const State& s, double t, double h, State& out) {
    State k1, k2, k3, k4, a;
    if (!rates(t, s, k1)) return false;
    for (size_t i = 0; i < 6; ++i) a[i] = s[i] + h / 2 * k1[i];
    if (!rates(t + h / 2, a, k2)) return false;
    for (size_t i = 0; i < 6; ++i) a[i] = s[i] + h / 2 * k2[i];
    if (!rates(t + h / 2, a, k3)) return false;
    for (size_t i = 0; i < 6; ++i) a[i] = s[i] + h * k3[i];
    if (!rates(t + h, a, k4)) return false;
    for (size_t i = 0; i < 6; ++i) out[i] = s[i] + h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
    for (size_t i = 2; i < 6; ++i) lost_ = lost_ || !std::isfinite(out[i]);
    return std::isfinite(out[0]) && std::isfinite(out[1]);
  }
  TruePoint point_of(const State& s, double arc) const {
    const double px = x_.pixel(s[0]), py = y_.pixel(s[1]);
    if (lost_) return {px, py, std::numeric_limits<double>::infinity(), arc};
    const double spread = std::hypot(x_.pixel(s[2]) - px, y_.pixel(s[3]) - py) +
                          std::hypot(x_.pixel(s[4]) - px, y_.pixel(s[5]) - py) - 2 * kNudge;
    return {px, py, std::max(spread, 0.0), arc};
  }

  const PathSystem& system_;
  LinearAxis x_, y_;
  double relative_ = 0;
  double error_ = kTruePathError;
  State state_{};
  double t_ = 0;
  double h_ = 1e-3;
  size_t tries_ = 0;
  bool ended_ = false;
  bool unfinite_ = false;
  bool lost_ = false;
  std::vector<TruePoint> points_;
};

// The height of a plot area: a band under a chart's lines spans it.
inline constexpr double kPlotHeightPixels = 234;

std::optional<LinearAxis> linear_axis(const PlotAxis& axis);

// The linear axes of a panel, across and up; none for an axis that is not
// linear.
std::pair<std::optional<LinearAxis>, std::optional<LinearAxis>> linear_axes(const PlotInk& ink, int panel);

// Whether every point of a drawn line lies within `slack` pixels of the
// straight line through the two of its points farthest apart.
bool straight_within(const InkElement& line, double slack);

bool says_trajectories(const std::string& caption);

// The drawn lines of a panel's trajectories, each as its subpaths: solid
// curves of the first three series, not dotted at each point (a method's
// states joined step by step).
std::vector<const InkElement*> trajectory_lines(const PlotInk& ink, int panel, const Box& frame);

// The first and last points of a line.
std::pair<double, double> first_point(const InkElement& line);

std::pair<double, double> last_point(const InkElement& line);

// Whether the labelled ticks of an axis lie as their values lie: equal steps
// of value an equal number of pixels apart (a log axis's decades are not).
bool evenly_valued(const PlotAxis& axis);

// Whether the frame of a plot runs through a box.
bool struck_by_frame(const Box& b, const std::vector<Box>& frames);

// How far a box keeps from the lines of a frame it stands by (its extent
// along an edge overlapping the edge's), where no line runs through it: the
// least gap, negative where it reaches over a line by less than a stroke;
// none where it stands by no edge.
std::optional<double> frame_line_gap(const Box& b, const Box& f);

// The solid lines of data drawn in a panel: curves in a series class that
// put a stretch inside the frame, no arrow shafts and no legend keys.
std::vector<size_t> data_lines(const PlotInk& ink, int panel, const Box& frame);

// The pieces of the curves, paths and profiles drawn, which no leader
// crosses: solid lines of the series classes (a fourth series' grey too
// where it is a line of three points or more, not a field's direction of
// two), keys apart.
std::vector<Segment> data_curve_pieces(const PlotInk& ink);

// The axis of a panel, across or up; none where the panel has no grid.
const PlotAxis* panel_axis(const PlotInk& ink, int panel, bool x);

// The values a "Marked" sentence gives the y axis named `label`: after
// "gives NAME = ", and after the label's name ("y" of "y(t)", "phase lag"
// of "Phase lag (rad)") and " = " or a blank.
std::vector<double> marked_y_values(const std::string& sentence, const std::string& label);

// The labels of marks a caption says are left out, as it quotes them ("The
// label "slope 3 at (1, 2)" is left out", "The labels "a" and "b" are left
// out"): where no spot holds a label clear of the lines, the caption gives
// it in place of the figure.
std::vector<std::string> said_left_out_labels(const std::string& caption);

// The number a text writes right after the first `before` at or after
// `from`, and where it ends; none where it writes none there.
std::optional<double> number_after(const std::string& text, std::string_view before, size_t* past = nullptr,
                                   size_t from = 0);

}  // namespace vq::figcheck
