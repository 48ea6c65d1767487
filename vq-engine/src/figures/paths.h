#pragma once
// Paths of a planar system x' = f(t, x, y), y' = g(t, x, y) as a figure
// draws them. A fixed step cuts the corner where a path turns fast and, on
// a stiff stretch, goes unstable and draws the blow-up as if it were the
// path; here a path is integrated with control of its local error (the
// embedded pair of orders 5 and 4 of Dormand and Prince, with its
// continuous extension), the tolerance a small fraction of a pixel of the
// plot it is drawn on, and sampled on that plot where it turns, so that the
// drawn line lies within a fraction of a pixel of the path. A path that
// comes back to its start is a closed orbit and is drawn once round,
// closed; one whose system has no finite value ahead, or whose steps shrink
// to nothing, ends at the last state the integration vouches for and says
// why. A path that leaves is integrated again with a tighter error, so
// that one running along a curve that divides the paths (an invariant
// curve, a separatrix) is not drawn on its wrong side: a closed orbit that
// hugs such a curve is not drawn as leaving. Nothing here runs the model:
// the rates are the caller's.
#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "figures/figkit.h"

namespace vq {

// The rates (x', y') of the system at time t and state (x, y); false where
// the system has no finite value there.
using PathRates = std::function<bool(double t, double x, double y, double& dx, double& dy)>;

// Why a path ends.
enum class PathEnd {
  Span,       // it ran its whole time
  Closed,     // it came back to its start: a closed orbit, drawn once round
  Bound,      // it left the box; its last step ends where it leaves it
  NotFinite,  // the system has no finite value just ahead of its last state
  Stalled,    // its steps shrank to nothing, grew too many, or crawled on one pixel, before its time
  Undecided,  // it runs so near a curve that divides the paths that its tightest integrations part on
              // which side it goes on: it ends where they part
  Invariant,  // it runs so near an invariant curve of the system (PathCurve) that no step, however
              // small, keeps it on its side: it ends where it can no longer be followed
  Singular,   // it reaches a line where the rates have no value or the paths through it part
              // (PathLevel): the system does not decide how it goes on past it
};

// A curve no path of the system crosses, which a path's steps keep to one
// side of: y = a x^2 + b x + c, or with `across` x = a y^2 + b y + c. Its
// level is the signed distance along the axis it is solved for (y - a x^2 -
// b x - c), of one sign on either side of it.
struct PathCurve {
  bool across = false;
  double a = 0, b = 0, c = 0;
  double level(double x, double y) const {
    const double u = across ? y : x, v = across ? x : y;
    return v - (a * u * u + b * u + c);
  }
};

// A function of (t, x, y) whose zero set is a line where the system's
// rates have no value or its paths through it part (a denominator, the
// base of a root); false where it has no value itself. A path that reaches
// it stops there.
using PathLevel = std::function<bool(double t, double x, double y, double& value)>;

// What a path runs through and how closely: from (x0, y0) at t0 for `span`
// (positive), ending where it leaves the box; a path that has not come back
// to its start within its span runs on for at most `closing_span` more to
// see whether it closes (a closed orbit slower than the span), and is cut
// back to its span where it does not. The pixels are the data units of a
// pixel along each axis of the plot the path is drawn on, at most (a plot
// at least as large as the one they are taken from): the local error of a
// step stays within a ten-thousandth of them. Whether a path comes back to
// its start is judged in the pixels of the plot it is drawn on (`closing_x`
// and `closing_y`, the integration's own where they are 0): a miss is then
// judged alike whichever way it points and whichever start it is of. A path
// of a system whose equilibrium is of a kind whose paths never close
// (`closes` off) runs its span. A system whose coordinates never change
// sign and whose paths come back from near zero at a rate set by their
// logarithm (populations) has `relative` set: the local error of a step
// then also stays within that share of each coordinate's own size, which an
// error in pixels alone would lose where a coordinate sinks far below one.
// `tightness` counts how many times the local error allowed is cut by
// kTighterError from that ten-thousandth of a pixel: a path that leaves the
// box is integrated again one tightness up (to kTightestPath), and where
// the two leave it at one place it leaves; where they do not, the tighter
// one is checked against the next in turn (two that come back to the start
// make a closed orbit), and where the two tightest still end apart the path
// is Undecided from where they part.
struct PathSettings {
  double t0 = 0;
  double span = 0;
  double closing_span = 0;
  bool closes = true;
  double x_lo = -std::numeric_limits<double>::infinity();
  double x_hi = std::numeric_limits<double>::infinity();
  double y_lo = -std::numeric_limits<double>::infinity();
  double y_hi = std::numeric_limits<double>::infinity();
  double pixel_x = 1;
  double pixel_y = 1;
  double closing_x = 0;
  double closing_y = 0;
  double relative = 0;
  int tightness = 0;
  // The system's invariant curves, which a step that would cross is taken
  // again smaller, and its singular lines, at which a path stops.
  std::vector<PathCurve> invariant;
  std::vector<PathLevel> singular;
};

// The cut of the local error allowed from one tightness to the next, and the
// tightest integration a path that leaves gets.
inline constexpr double kTighterError = 1e-2;
inline constexpr int kTightestPath = 4;

// One accepted step: from time t over h, with the coefficients of its
// continuous extension (a quartic in the step's fraction), drawn up to the
// fraction `until` of it (less than 1 only for the last step of a closed
// path, where it meets its start, or of one that leaves the box, where it
// reaches the box's edge).
struct PathStep {
  double t = 0;
  double h = 0;
  double until = 1;
  std::array<PlotPoint, 5> c{};
};

struct SystemPath {
  PlotPoint start;
  PathSettings settings;
  std::vector<PathStep> steps;
  PathEnd end = PathEnd::Span;
  // The invariant curve or the singular line it ends at (Invariant,
  // Singular), by its place in the settings' list.
  size_t reached = 0;
};

// The most steps a path takes before it counts as stalled: a path that
// needs more changes too fast for a figure to follow it.
inline constexpr size_t kMostPathSteps = 20000;

// The path from `start` (a state at which the rates give nothing is a path
// of no step that ends NotFinite), a path that leaves the box checked
// against tighter integrations as PathSettings tells; the settings of the
// path returned carry the tightness its checks start from. Never fails.
SystemPath integrate_path(const PathRates& rates, PlotPoint start, const PathSettings& settings);

// The state at the fraction theta (0 to 1) of a step. Never fails.
PlotPoint path_state_at(const PathStep& step, double theta);

// The time at which the path ends: where its last step is drawn to (a
// closed path's where it comes back to its start), or its start's time for
// a path of no step. Never fails.
double path_end_time(const SystemPath& path);

// How a line (a path's points, as drawn) winds round a point: the turns it
// makes about it (signed, counter-clockwise in the data's own axes
// positive), and, where it makes a whole turn, the point at which it first
// comes round to the ray from the point through its start, between the two
// points of the line either side. No turn for a line that passes through the
// point. Never fails.
struct PathWinding {
  double turns = 0;
  std::optional<PlotPoint> after_turn;
};
PathWinding line_winding(const std::vector<PlotPoint>& line, PlotPoint centre);

// The start and the state at the end of every step (the last step's
// `until`; the start again for a closed path): the states the integration
// vouches for, by which a plot is fitted to the path. Never fails.
std::vector<PlotPoint> path_states(const SystemPath& path);

// The data units of a pixel along each axis of the plot. Never fails.
std::pair<double, double> plot_pixels(const Plot& plot);
// Whether the path was integrated for pixels no larger than the plot's, so
// that path_points draws it within a fraction of the plot's pixel, and, for
// a path that may close, judged its closing in the plot's own pixels. Never
// fails.
bool path_fits(const SystemPath& path, const Plot& plot);
// The path integrated again for the plot's pixels where they are smaller
// than those it was integrated for (a plot that zooms in on where the paths
// go), and where it may close, with its closing judged in the plot's
// pixels. Never fails.
void fit_path(SystemPath& path, const PathRates& rates, const Plot& plot);

// The path as a line for the plot: the states of path_states with more
// taken inside each step where the line between them would stray from the
// path by more than a fifth of a pixel on the plot's axes. Never fails.
std::vector<PlotPoint> path_points(const SystemPath& path, const Plot& plot);

// The data units of a pixel along each axis of a plot that holds the
// points (the starts and the marks it is to show), at most: their extent
// over the plot's width and height; an axis over which they do not spread
// takes a thousandth of their size along it, or of the other's extent.
// Never fails.
std::pair<double, double> path_pixels(const std::vector<PlotPoint>& points);

}  // namespace vq
