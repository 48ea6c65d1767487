// The figure checks of figure_checks.h that measure what a phase figure's
// caption says of its drawing: the scales of its axes, the time and turns its
// paths run, the rows a slope field leaves blank.
#include "figure_checks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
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

// ---- What a phase figure's caption says of its drawing ----

namespace {

// Whether a caption's name of an axis ("x", "x2") names the axis of that
// label ("x", "Prey x").
bool names_axis(const std::string& label, const std::string& name) {
  return label == name || (label.size() > name.size() && label.ends_with(" " + name));
}

// The text from `at` up to `end`, or to the text's end.
std::string text_until(const std::string& text, size_t at, std::string_view end) {
  const size_t stop = text.find(end, at);
  return text.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
}

}  // namespace

std::optional<double> number_after(const std::string& text, std::string_view before, size_t* past, size_t from) {
  const size_t at = text.find(before, from);
  if (at == std::string::npos) return std::nullopt;
  const char* start = text.c_str() + at + before.size();
  char* end = nullptr;
  const double v = std::strtod(start, &end);
  if (end == start || !std::isfinite(v)) return std::nullopt;
  if (past != nullptr) *past = static_cast<size_t>(end - text.c_str());
  return v;
}

namespace {

// The length of a drawn line along its pieces, in pixels.
double drawn_length(const InkElement& line) {
  double length = 0;
  for (const auto& sub : line.subpaths)
    for (size_t i = 1; i < sub.size(); ++i)
      length += std::hypot(sub[i].first - sub[i - 1].first, sub[i].second - sub[i - 1].second);
  return length;
}

// How much further than kStopSlack (and the spread of the paths from the
// start's nudged copies) the system's path from the start keeps from the
// pixel (sx, sy) over the times from `lo` to `hi`; 0 where it comes within
// that; none where the path ends before `hi` or its copies drift too far
// apart to tell.
std::optional<double> nearest_within(TruePath& path, double lo, double hi, double sx, double sy) {
  double nearest = std::numeric_limits<double>::infinity();
  while (!path.ended() && path.time() <= hi && path.extend()) {
    const TruePoint& p = path.points().back();
    if (!(p.spread <= kStopSlack)) return std::nullopt;
    if (path.time() >= lo) nearest = std::min(nearest, std::hypot(p.x - sx, p.y - sy) - kStopSlack - p.spread);
  }
  if (path.time() <= hi || !std::isfinite(nearest)) return std::nullopt;
  return std::max(nearest, 0.0);
}

// The value ranges a slope field's caption names after " rows " (or
// " columns "): "from y = -2 to y = -1.5 and y = 2" gives (-2, -1.5) and
// (2, 2).
std::vector<std::pair<double, double>> named_ranges(const std::string& list, const std::string& name) {
  std::vector<std::pair<double, double>> out;
  const std::string is = name + " = ", to = " to " + name + " = ";
  size_t pos = 0;
  while (pos < list.size()) {
    size_t past = 0;
    const std::optional<double> a = number_after(list.substr(pos), is, &past);
    if (!a) break;
    pos += past;
    double b = *a;
    if (list.compare(pos, to.size(), to) == 0)
      if (const std::optional<double> v = number_after(list.substr(pos), to, &past)) {
        b = *v;
        pos += past;
      }
    out.push_back({*a, b});
  }
  return out;
}

}  // namespace

std::vector<std::string> unsaid_scale_faults(const FigureLayout& layout) {
  const std::string& caption = layout.caption;
  if (!says_trajectories(caption)) return {};
  // What the caption says: the axis drawn longer, the ratio, the other.
  static const std::string kSaid = "drawn to different scales: a unit of ";
  static const std::string kOther = " times as long as a unit of ";
  std::optional<std::string> said_longer, said_other;
  std::optional<double> said_ratio;
  if (const size_t at = caption.find(kSaid); at != std::string::npos) {
    said_longer = text_until(caption, at + kSaid.size(), " is ");
    said_ratio = number_after(caption.substr(at), " is ");
    if (const size_t other = caption.find(kOther, at); other != std::string::npos)
      said_other = text_until(caption, other + kOther.size(), ".");
  }
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& panel_frame : ink.frames) {
    const int panel = panel_frame.first;
    const PlotAxis* x = nullptr;
    const PlotAxis* y = nullptr;
    for (const PlotAxis& axis : ink.axes)
      if (axis.panel == panel) (axis.x ? x : y) = &axis;
    if (x == nullptr || y == nullptr) continue;
    const std::optional<double> ux = pixels_per_unit(*x), uy = pixels_per_unit(*y);
    if (!ux || !uy) continue;
    const double ratio = std::max(*ux, *uy) / std::min(*ux, *uy);
    const PlotAxis& longer = *ux > *uy ? *x : *y;
    const PlotAxis& other = *ux > *uy ? *y : *x;
    const std::string measured = "a unit of " + longer.label + " is " + sig_text(ratio, 3) +
                                 " times as long as a unit of " + other.label;
    if (!said_ratio) {
      if (ratio > 1 + kScaleSlack)
        faults.push_back("axes drawn to different scales (" + measured + ") while the caption does not say so: \"" +
                         caption_head(caption) + "\"");
      continue;
    }
    if (ratio <= 1 + kScaleSlack / 3) {
      faults.push_back("the caption says the axes are drawn to different scales, drawn to one (" + measured + "): \"" +
                       caption_head(caption) + "\"");
      continue;
    }
    if (!said_longer || !said_other || !names_axis(longer.label, *said_longer) ||
        !names_axis(other.label, *said_other) || std::fabs(*said_ratio / ratio - 1) > kScaleSlack / 3)
      faults.push_back("the caption says a unit of " + said_longer.value_or("?") + " is " + sig_text(*said_ratio, 3) +
                       " times as long as a unit of " + said_other.value_or("?") + ", drawn: " + measured + ": \"" +
                       caption_head(caption) + "\"");
  }
  return faults;
}

std::vector<std::string> caption_time_faults(const FigureLayout& layout, const PathSystem& system,
                                             double relative) {
  const std::string& caption = layout.caption;
  if (!says_trajectories(caption)) return {};
  // The time the caption says the paths run, where it holds every path that
  // does not come back to its start.
  const std::optional<double> said_until = number_after(caption, "from t = 0 to ");
  const bool runs_until = said_until && caption.find("or until it comes back to its start") == std::string::npos;
  const double until = said_until.value_or(0);
  // The times at which it says paths come back to their starts.
  std::optional<double> back_lo, back_hi;
  for (std::string_view said : {" come back to their starts at t = ", " comes back to its start at t = "}) {
    size_t past = 0;
    if (const std::optional<double> lo = number_after(caption, said, &past)) {
      back_lo = back_hi = lo;
      if (caption.compare(past, 4, " to ") == 0) back_hi = number_after(caption.substr(past), " to ");
    }
  }
  std::vector<std::string> faults;
  // The span the caption gives, "from t = 0 to T" or, for paths that run on
  // to come back, "at most t = M": no time it says of a path lies past it.
  if (said_until) {
    const double span = std::max(until, number_after(caption, ", at most t = ").value_or(until));
    for (std::string_view said : {"come back to their starts at t = ", "comes back to its start at t = "})
      for (size_t at = caption.find(said); at != std::string::npos; at = caption.find(said, at + 1)) {
        size_t past = 0;
        std::optional<double> last = number_after(caption.substr(at), said, &past);
        if (last && caption.compare(at + past, 4, " to ") == 0) last = number_after(caption.substr(at + past), " to ");
        if (last && *last > span * (1 + kSaidTimeSlack))
          faults.push_back("the caption says a path comes back at t = " + sig_text(*last, 4) +
                           ", past the span it gives, t = " + sig_text(span, 4) + ": \"" + caption_head(caption) +
                           "\"");
      }
  }
  if (!runs_until && !back_lo) return faults;
  const PlotInk ink = plot_ink(layout.svg);
  for (const auto& [panel, frame] : ink.frames) {
    const auto [x, y] = linear_axes(ink, panel);
    if (!x || !y) continue;
    for (const InkElement* line : trajectory_lines(ink, panel, frame)) {
      if (leaves_frame(*line, frame)) continue;
      const auto [sx, sy] = first_point(*line);
      const auto [ex, ey] = last_point(*line);
      const bool back = std::hypot(ex - sx, ey - sy) <= 0.15;
      TruePath path(system, *x, *y, sx, sy, relative);
      if (!back) {
        if (!runs_until) continue;
        // The system's own path over the time said, against the line drawn.
        while (!path.ended() && path.time() < until && path.extend()) {
        }
        // Where paths from the start's nudged copies have drifted apart, its
        // pixel does not tell which path it is.
        if (path.time() < until || !(path.points().back().spread <= kStopSlack)) continue;
        const double length = drawn_length(*line);
        double own = path.points().back().arc;
        // Where the line runs longer, the system's path taken again far
        // closer (one along a curve that divides the paths crosses it at a
        // thousandth of a pixel).
        if (length > 1.02 * own + kStopSlack) {
          TruePath tight(system, *x, *y, sx, sy, relative, kTightTruePathError);
          while (!tight.ended() && tight.time() < until && tight.extend()) {
          }
          if (tight.time() >= until) own = tight.points().back().arc;
        }
        if (length > 1.02 * own + kStopSlack)
          faults.push_back("a path drawn " + sig_text(length, 3) + " px long from " + point_text(sx, sy) +
                           ", the system's own path to t = " + sig_text(until, 4) + " " + sig_text(own, 3) +
                           " px: \"" + caption_head(caption) + "\"");
        continue;
      }
      // Where the system's path stands at the times the caption says it
      // comes back (or at the end of its time, for a path drawn back on its
      // start): within a few pixels of the start at one of them.
      const double from = back_lo ? *back_lo : until, to = back_lo ? back_hi.value_or(*back_lo) : until;
      std::optional<double> nearest = nearest_within(path, 0.99 * from, 1.01 * to, sx, sy);
      if (nearest && *nearest > 0) {
        TruePath tight(system, *x, *y, sx, sy, relative, kTightTruePathError);
        nearest = nearest_within(tight, 0.99 * from, 1.01 * to, sx, sy);
      }
      if (nearest && *nearest > 0)
        faults.push_back("a path drawn closed from " + point_text(sx, sy) + " that the system brings no nearer than " +
                         sig_text(*nearest + kStopSlack, 3) + " px to its start at t = " + sig_text(from, 4) +
                         (to != from ? " to " + sig_text(to, 4) : std::string()) +
                         ", where the caption says it comes back: \"" + caption_head(caption) + "\"");
    }
  }
  return faults;
}

std::vector<std::string> stated_turn_faults(const FigureLayout& layout) {
  const std::string& caption = layout.caption;
  if (!says_trajectories(caption) || layout.marks.empty()) return {};
  if (caption.find("integrated for one period,") == std::string::npos &&
      caption.find("integrated for one turn round the origin,") == std::string::npos)
    return {};
  const auto [mx, my] = layout.marks.front();
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& [panel, frame] : ink.frames)
    for (const InkElement* line : trajectory_lines(ink, panel, frame)) {
      if (leaves_frame(*line, frame)) continue;
      double angle = 0, closest = std::numeric_limits<double>::infinity();
      std::optional<std::pair<double, double>> last;
      for (const auto& sub : line->subpaths)
        for (const auto& [px, py] : sub) {
          closest = std::min(closest, std::hypot(px - mx, py - my));
          if (last) {
            const double ax = last->first - mx, ay = last->second - my, bx = px - mx, by = py - my;
            angle += std::atan2(ax * by - ay * bx, ax * bx + ay * by);
          }
          last = std::pair{px, py};
        }
      // A line that passes within a pixel and a half of the mark winds
      // round it by what its rounding makes of it, and so does a loop drawn
      // as a line, all within a pixel and a half of one.
      if (closest < 1.5 || straight_within(*line, 1.5)) continue;
      const double turns = std::fabs(angle) / (2 * std::numbers::pi);
      if (std::fabs(turns - 1) > kTurnSlack)
        faults.push_back("a path from " + point_text(first_point(*line).first, first_point(*line).second) +
                         " drawn " + sig_text(turns, 3) + " turns round the mark, the caption says one: \"" +
                         caption_head(caption) + "\"");
    }
  return faults;
}

std::vector<std::string> blank_row_faults(const FigureLayout& layout) {
  const std::string& caption = layout.caption;
  if (!caption.starts_with("Slope field of")) return {};
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& [panel, frame] : ink.frames) {
    const auto [t_axis, y_axis] = linear_axes(ink, panel);
    if (!t_axis || !y_axis) continue;
    // The centres of the directions drawn: grey segments of 18 pixels.
    std::vector<std::pair<double, double>> centres;
    for (const InkElement& e : ink.elements) {
      if (e.panel != panel || e.tag != "path" || e.cls != "vqp-c4" || e.dashed || e.subpaths.size() != 1 ||
          e.subpaths.front().size() != 2)
        continue;
      const auto [ax, ay] = e.subpaths.front().front();
      const auto [bx, by] = e.subpaths.front().back();
      if (std::fabs(std::hypot(bx - ax, by - ay) - 18) > 0.5) continue;
      centres.push_back({(ax + bx) / 2, (ay + by) / 2});
    }
    // The lines of the grid across and up, and those the caption names
    // blank, by their places.
    std::vector<double> grids[2];
    std::vector<bool> blank_lines[2];
    long named_count[2] = {0, 0};
    for (const bool rows : {true, false}) {
      const std::string kind = rows ? "row" : "column", name = rows ? "y" : "t";
      const LinearAxis& axis = rows ? *y_axis : *t_axis;
      // The lines of the grid: the places of the directions drawn, evenly
      // spaced from edge to edge of the plot.
      std::vector<double> places;
      for (const auto& c : centres) places.push_back(rows ? c.second : c.first);
      std::sort(places.begin(), places.end());
      std::vector<double> lines;
      for (double p : places)
        if (lines.empty() || p - lines.back() > 0.6) lines.push_back(p);
      if (lines.size() < 2) continue;
      // The step, nearest neighbours apart, taken over the whole span of the
      // lines drawn, so that the rounding of their places to a tenth of a
      // pixel does not add up along the grid.
      double step = std::numeric_limits<double>::infinity();
      for (size_t i = 1; i < lines.size(); ++i) step = std::min(step, lines[i] - lines[i - 1]);
      step = (lines.back() - lines.front()) / std::round((lines.back() - lines.front()) / step);
      const double lo = rows ? frame.top : frame.left, hi = rows ? frame.bottom : frame.right;
      std::vector<double>& grid = grids[rows ? 0 : 1];
      for (long k = -static_cast<long>(std::floor((lines.front() - lo) / step)); lines.front() + k * step <= hi; ++k)
        grid.push_back(lines.front() + k * step);
      auto drawn_on = [&](double p) {
        return std::any_of(lines.begin(), lines.end(), [&](double l) { return std::fabs(l - p) <= 0.6; });
      };
      // The lines the caption names: "the row y = 0", "the 4 rows from y =
      // -2 to y = -1.5 and y = 2", up to the columns or the other points
      // named after them.
      const std::string one = "the " + kind + " " + name + " = ", many = " " + kind + "s ";
      std::vector<std::pair<double, double>> named;
      long count = 0;
      if (const std::optional<double> v = number_after(caption, one)) {
        named.push_back({*v, *v});
        count = 1;
      } else if (const size_t at = caption.find(many); at != std::string::npos) {
        const size_t head = caption.rfind("the ", at);
        count = head != std::string::npos ? std::atol(caption.c_str() + head + 4) : 0;
        std::string list = text_until(caption, at + many.size(), ", where");
        for (std::string_view next : {" and the ", ", the ", " other grid point"})
          if (const size_t stop = list.find(next); stop != std::string::npos) list = list.substr(0, stop);
        named = named_ranges(list, name);
      }
      // Values are said to 4 significant digits: a line lies in a range
      // where its value does to within a hundredth of a step.
      const double tolerance = 0.01 * std::fabs(axis.value(step) - axis.value(0));
      long named_lines = 0;
      for (double p : grid) {
        const double v = axis.value(p);
        const bool in = std::any_of(named.begin(), named.end(), [&](const std::pair<double, double>& r) {
          return v >= std::min(r.first, r.second) - tolerance && v <= std::max(r.first, r.second) + tolerance;
        });
        blank_lines[rows ? 0 : 1].push_back(!drawn_on(p));
        named_lines += in;
        if (in && drawn_on(p))
          faults.push_back("the caption names the " + kind + " " + name + " = " + sig_text(v, 4) +
                           " as blank, where directions are drawn: \"" + caption_head(caption) + "\"");
        if (!in && !drawn_on(p))
          faults.push_back("the " + kind + " " + name + " = " + sig_text(v, 4) +
                           " holds no direction, and the caption does not name it: \"" + caption_head(caption) + "\"");
      }
      named_count[rows ? 0 : 1] = count;
      if (named_lines != count)
        faults.push_back("the caption counts " + std::to_string(count) + " blank " + kind + "s and names " +
                         std::to_string(named_lines) + ": \"" + caption_head(caption) + "\"");
    }
    // The points of the grid without a direction: in all, as the caption
    // counts them ("at 95 grid points"), and outside the blank rows and
    // columns, as it counts those ("and 3 other grid points") where it
    // names any.
    if (grids[0].empty() || grids[1].empty()) continue;
    long blank = 0, others = 0;
    for (size_t i = 0; i < grids[0].size(); ++i)
      for (size_t j = 0; j < grids[1].size(); ++j) {
        const bool drawn = std::any_of(centres.begin(), centres.end(), [&](const std::pair<double, double>& c) {
          return std::fabs(c.second - grids[0][i]) <= 0.6 && std::fabs(c.first - grids[1][j]) <= 0.6;
        });
        if (drawn) continue;
        ++blank;
        others += !blank_lines[0][i] && !blank_lines[1][j];
      }
    const long said = caption.find("no finite real value at ") == std::string::npos
                          ? 0
                          : static_cast<long>(number_after(caption, "no finite real value at ").value_or(-1));
    if (said != blank)
      faults.push_back("the caption counts " + std::to_string(said) + " grid points without a direction, the plot has " +
                       std::to_string(blank) + ": \"" + caption_head(caption) + "\"");
    const bool lines_named = named_count[0] > 0 || named_count[1] > 0;
    std::optional<double> said_others;
    if (const size_t at = caption.find(" other grid point"); at != std::string::npos) {
      const size_t from = caption.rfind(' ', at - 1);
      said_others = std::strtod(caption.c_str() + from + 1, nullptr);
    }
    if (lines_named && static_cast<long>(said_others.value_or(0)) != others)
      faults.push_back("the caption counts " + std::to_string(static_cast<long>(said_others.value_or(0))) +
                       " other grid points without a direction, the plot has " + std::to_string(others) +
                       " outside its blank rows and columns: \"" + caption_head(caption) + "\"");
  }
  return faults;
}

}  // namespace vq::figcheck
