// The subject figure dispatcher and the routines its builders share.
#include "figures/figures.h"
#include "base/saturate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <limits>
#include <optional>

#include "figures/answer.h"
#include "figures/ink.h"

namespace vq {

namespace {

// Per capability key, the builders in the order their figures appear. Keys
// are compared byte for byte.
constexpr FigureCall kFigureCalls[] = {
    {"slope_field", slope_field_figure, ""},
    {"euler_method", method_steps_figure, "Euler's method"},
    {"midpoint_method", method_steps_figure, "midpoint method"},
    {"improved_euler_method", method_steps_figure, "improved Euler method"},
    {"backward_euler_method", method_steps_figure, "backward Euler method"},
    {"runge_kutta_4", method_steps_figure, "fourth-order Runge-Kutta method"},
    {"euler_error_exponential", euler_error_figure, ""},
    {"robin_eigenvalues", robin_eigenvalues_figure, ""},
    {"sturm_liouville_eigenvalues", eigenvalue_ladders_figure, ""},
    {"fourier_sine_coefficient", fourier_coefficients_figure, ""},
    {"damped_oscillator_parameters", damping_case_map_figure, ""},
    {"logistic_map_lyapunov", attractor_map_figure, ""},
    {"lorenz_hopf_threshold", hopf_threshold_figure, ""},
    {"characteristic_roots", root_locus_figure, ""},
    {"partial_fraction_residues", poles_figure, ""},
    {"linear_system_stability", system_matrix_figure, ""},
    {"practical_resonance", resonance_figure, ""},
    {"steady_state_amplitude", frequency_response_figure, ""},
    {"second_order_homogeneous_ivp", ivp_family_figure, ""},
    {"autonomous_equilibria", phase_line_figure, ""},
    {"logistic_harvesting", harvesting_figure, ""},
    {"logistic_map_fixed_points", cobweb_figure, "fixed-points"},
    {"logistic_map_two_cycle", logistic_bifurcation_figure, ""},
    {"logistic_map_two_cycle", cobweb_figure, "two-cycle"},
    {"lorenz_equilibria", lorenz_equilibria_figure, ""},
    {"brusselator_hopf", brusselator_figure, ""},
    {"competing_species_equilibrium", competing_species_figure, ""},
    {"lotka_volterra_equilibrium", predator_prey_figure, ""},
    {"nonlinear_equilibrium_type", equilibrium_portrait_figure, ""},
    {"runge_kutta_4_system", rk4_orbits_figure, ""},
    {"phase_portrait_2x2", linear_portrait_figure, ""},
    {"phase_portrait_2x2", trace_determinant_figure, ""},
    {"heat_ftcs_steps", ftcs_stability_map_figure, ""},
    {"heat_ftcs_steps", rod_heat_map_figure, ""},
    {"heat_ftcs_steps", heat_steps_figure, "explicit"},
    {"crank_nicolson_steps", heat_steps_figure, "crank-nicolson"},
    {"dalembert_solution", profiles_figure, "dalembert"},
    {"wave_equation_string_series", profiles_figure, "wave"},
    {"heat_equation_series", profiles_figure, "heat"},
    {"laplace_equation_rectangle", plate_temperature_figure, ""},
};

}  // namespace

// The span views a constant table that lives for the whole run, so callers may keep it. Keys can
// repeat in it, so a lookup that stops at the first match would miss figures.
std::span<const FigureCall> figure_calls() { return kFigureCalls; }

// Walks the whole table without stopping at a match, because one key can own several rows:
// "heat_ftcs_steps" has three, and their figures are appended in table order. Records already in
// out stay, and a key with no row adds nothing.
void build_native_figures(std::vector<FigureRecord>& out, FigureContext& context) {
  for (const FigureCall& call : kFigureCalls) {
    if (call.key != context.key) continue;
    // A builder that returns no record is skipped, and the later rows of the same key still run.
    if (std::optional<FigureRecord> record = call.build(context, call.variant)) out.push_back(std::move(*record));
  }
}

// The general wording is returned as it is, without a fit test of its own, so callers must pass
// one that is short enough.
std::string formula_headline(std::string written, std::string_view general) {
  return title_fits(written) ? written : std::string(general);
}

// Body and height come from the finished plot, while the sentence on left-out labels comes from
// the plot's own list and is joined straight onto the caption.
FigureRecord finish_plot_figure(const FigureContext& context, std::string_view kind, std::string_view title,
                                std::string_view caption, const Plot& plot) {
  const FinishedPlot finished = plot_finish_sized(plot);
  return finish_native_figure(context, kind, title, std::string(caption) + left_out_labels_text(plot.left_out_labels),
                              finished.body, finished.height);
}

// Looks at the answer's SI values first and then at the request's inputs. An input that holds
// several numbers, or none, gives no result, so a caller never gets the first element of a list by
// mistake.
std::optional<double> figure_number_input(const FigureContext& context, std::string_view name) {
  // Only the first SI entry of the name counts; a later one is not consulted.
  for (const auto& [si_name, value] : context.answer.si) {
    if (si_name != name) continue;
    if (std::isfinite(value)) return value;
    // A non-finite SI value ends only this search; the request's own input below is still tried.
    break;
  }
  std::optional<std::vector<double>> given = context_input_numbers(context, name);
  if (given && given->size() == 1) return given->front();
  return std::nullopt;
}

// One range over both lists, or nothing when neither holds a finite y. Skipping non-finite values
// matters most for the first one: a NaN stored as the starting range would survive each later min
// and max. With y values 3, NaN and -1 in one list and 5 in the other, the result is (-1, 5).
std::optional<std::pair<double, double>> finite_y_range(const std::vector<PlotPoint>& first,
                                                        const std::vector<PlotPoint>& second) {
  std::optional<std::pair<double, double>> range;
  for (const std::vector<PlotPoint>* list : {&first, &second}) {
    for (const PlotPoint& p : *list) {
      if (!std::isfinite(p.y)) continue;
      if (!range) {
        range = std::pair{p.y, p.y};
      } else {
        range->first = std::min(range->first, p.y);
        range->second = std::max(range->second, p.y);
      }
    }
  }
  return range;
}

// A single finite x gives a range of zero width, so callers that divide by the span must handle
// equal ends.
std::optional<std::pair<double, double>> finite_x_range(const std::vector<PlotPoint>& points) {
  std::optional<std::pair<double, double>> range;
  for (const PlotPoint& p : points) {
    if (!std::isfinite(p.x)) continue;
    if (!range) {
      range = std::pair{p.x, p.x};
    } else {
      range->first = std::min(range->first, p.x);
      range->second = std::max(range->second, p.x);
    }
  }
  return range;
}

// Each stem is a curve of its own with two points, starting at y = 0, so neighbouring stems are
// not joined to each other.
void draw_stems(Plot& plot, const std::vector<PlotPoint>& points) {
  for (const PlotPoint& p : points) {
    plot_curve(plot, {{p.x, 0}, {p.x, p.y}}, 0);
    plot_dot(plot, p.x, p.y, 0, 4);
  }
}

// A list shorter than the limit gives just the texts it has. Nothing in the result tells whether
// values were dropped, so the caller must compare the sizes itself.
std::vector<std::string> leading_value_texts(const std::vector<PlotPoint>& points, size_t limit) {
  std::vector<std::string> out;
  for (size_t i = 0; i < points.size() && i < limit; ++i) out.push_back(sig_text(points[i].y, 4));
  return out;
}

// The ellipsis is added whatever the text is, even an empty one, so callers decide whether the
// list really goes on.
std::string append_ellipsis(std::string_view text) { return std::string(text) + ", ..."; }

std::string join_texts(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
  return out;
}

// Expects ascending values, since only the two ends are compared. From {1, 3}, the value 0 gives
// {0, 1, 3} and 4 gives {1, 3, 4}, but 2 leaves the list as it is: the aim is to cover v, not to
// contain it.
std::vector<double> extended_to(const std::vector<double>& values, double v) {
  std::vector<double> out = values;
  if (out.empty() || v < out.front()) {
    out.insert(out.begin(), v);
  } else if (v > out.back()) {
    out.push_back(v);
  }
  return out;
}

// Both axes must pass. Against a drawn axis of 0 to 10, a widened one of 0 to 20 passes and one of
// 0 to 21 fails. A span that is not finite fails as well, so an overflowing range is never
// accepted.
bool widening_keeps_half(const Plot& drawn, const Plot& widened) {
  // A widening to exactly twice the span keeps half: the few ulps of a
  // request's time summed step by step do not count against it.
  auto within = [](const AxisScale& from, const AxisScale& to) {
    const double span = from.hi - from.lo, wide = to.hi - to.lo;
    return std::isfinite(span) && std::isfinite(wide) && wide <= 2 * span * (1 + 1e-9);
  };
  return within(drawn.x_axis, widened.x_axis) && within(drawn.y_axis, widened.y_axis);
}

// The near points set the plot, and each far group is then taken whole or not at all, in the order
// given. An accepted group uses up room that later groups might have needed, so the order of the
// groups can change the result.
std::optional<Plot> plot_keeping_near(const std::vector<PlotPoint>& near,
                                      const std::vector<std::vector<PlotPoint>>& far, bool fitted,
                                      std::string_view x_label, std::string_view y_label, std::string_view title) {
  struct Extent {
    std::optional<std::pair<double, double>> x, y;
    void add(const PlotPoint& p) {
      // The pairs hold pointers to the members, so the assignment below changes the extent itself.
      // Each coordinate is judged alone: a point with a finite x and an infinite y still widens x.
      for (auto [range, v] : {std::pair{&x, p.x}, std::pair{&y, p.y}}) {
        if (!std::isfinite(v)) continue;
        *range = *range ? std::pair{std::min((*range)->first, v), std::max((*range)->second, v)} : std::pair{v, v};
      }
    }
  };
  auto plot_over = [&](const Extent& e) {
    return fitted ? plot_fitted({e.x->first, e.x->second}, {e.y->first, e.y->second}, x_label, y_label, title)
                  : plot_with_ranges(e.x->first, e.x->second, e.y->first, e.y->second, x_label, y_label, title);
  };
  Extent near_extent;
  for (const PlotPoint& p : near) near_extent.add(p);
  // This must come before the first call of plot_over, which dereferences both ranges unchecked.
  if (!near_extent.x || !near_extent.y) return std::nullopt;
  const Plot drawn = plot_over(near_extent);
  Plot plot = drawn;
  Extent wide = near_extent;
  for (const std::vector<PlotPoint>& group : far) {
    // Widening a copy means that a refused group leaves no trace in the extent the next group
    // starts from.
    Extent trial = wide;
    for (const PlotPoint& p : group) trial.add(p);
    Plot widened = plot_over(trial);
    // The comparison is with the plot of the near points, not with the last accepted one;
    // otherwise each group could double the span again. If the axes follow the extents exactly and
    // the near points span 0 to 10, a group reaching 18 is taken and a later one reaching 25 is
    // refused.
    if (!widening_keeps_half(drawn, widened)) continue;
    wide = trial;
    plot = std::move(widened);
  }
  return plot;
}

// Keeps the line only up to its first exit or first non-finite point; a part that comes back into
// view later is dropped.
std::vector<PlotPoint> cut_at_plot_edge(const Plot& plot, const std::vector<PlotPoint>& points) {
  // The cut lies a little past the visible range, which the clip then trims
  // to the edge itself.
  const VisibleRange r = plot_visible_range(plot);
  const double mx = 0.02 * (r.x_right - r.x_left), my = 0.02 * (r.y_top - r.y_bottom);
  const double x_lo = r.x_left - mx, x_hi = r.x_right + mx, y_lo = r.y_bottom - my, y_hi = r.y_top + my;
  auto inside = [&](const PlotPoint& p) { return p.x >= x_lo && p.x <= x_hi && p.y >= y_lo && p.y <= y_hi; };
  std::vector<PlotPoint> out;
  for (const PlotPoint& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) break;
    if (inside(p)) {
      out.push_back(p);
      continue;
    }
    // With no point kept yet there is nothing to interpolate from, so a line that starts outside
    // gives an empty result.
    if (out.empty()) break;
    // The fraction of the segment from the last point kept to this one that
    // stays within the range, by the first bound it crosses.
    const PlotPoint q = out.back();
    // The smallest fraction wins, since a segment may pass two bounds near a corner. The last kept
    // point is inside, so no divisor is zero. With x_hi = 10.2, going from (9, 5) to (12, 8) gives
    // t = 1.2 / 3 = 0.4 and ends the line at (10.2, 6.2), provided y stays in bounds.
    double t = 1;
    if (p.x > x_hi) t = std::min(t, (x_hi - q.x) / (p.x - q.x));
    if (p.x < x_lo) t = std::min(t, (x_lo - q.x) / (p.x - q.x));
    if (p.y > y_hi) t = std::min(t, (y_hi - q.y) / (p.y - q.y));
    if (p.y < y_lo) t = std::min(t, (y_lo - q.y) / (p.y - q.y));
    out.push_back({q.x + t * (p.x - q.x), q.y + t * (p.y - q.y)});
    break;
  }
  return out;
}

bool leaves_plot(const Plot& plot, const std::vector<PlotPoint>& points) {
  // A line the drawing cuts at the frame runs off the plot. One drawn whole
  // that only comes near the frame does not, but one that starts or ends on
  // the frame's line (within 0.6 pixels of it as the document writes its
  // places, to a tenth) reads as cut there, and is counted with the lines
  // that are.
  if (!plot_draws_whole(plot, points)) return true;
  if (points.empty()) return false;
  // Min and max are needed because an axis may run either way in pixels, as a y axis does when
  // larger values are drawn higher up.
  const double left = std::min(plot.x_axis.px_from, plot.x_axis.px_to) + 0.6;
  const double right = std::max(plot.x_axis.px_from, plot.x_axis.px_to) - 0.6;
  const double top = std::min(plot.y_axis.px_from, plot.y_axis.px_to) + 0.6;
  const double bottom = std::max(plot.y_axis.px_from, plot.y_axis.px_to) - 0.6;
  auto on_frame = [&](const PlotPoint& p) {
    const auto [px, py] = plot_to_px(plot, p.x, p.y);
    const double x = std::strtod(svg_fixed1(px).c_str(), nullptr), y = std::strtod(svg_fixed1(py).c_str(), nullptr);
    // Because the inside test is negated, a point beyond the frame counts too, and so does a
    // coordinate that reads back as NaN.
    return !(x >= left && x <= right && y >= top && y <= bottom);
  };
  return on_frame(points.front()) || on_frame(points.back());
}

// Offers a replacement when the own points are squashed onto the zero line of the given plot. No
// result means the given plot should stay, and the cut flags are then all false.
std::optional<Plot> plot_keeping_own(const Plot& plot, const std::vector<PlotPoint>& own,
                                     const std::vector<const std::vector<PlotPoint>*>& comparisons,
                                     std::vector<bool>& cut) {
  // Set before the first return, so the flags match the comparisons in number on each path,
  // including the logarithmic one, which cuts nothing.
  cut.assign(comparisons.size(), false);
  const VisibleRange seen = plot_visible_range(plot);
  const double x_lo = std::min(seen.x_left, seen.x_right), x_hi = std::max(seen.x_left, seen.x_right);
  auto in_x = [&](const PlotPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= x_lo && p.x <= x_hi;
  };
  // The own points' extent, and whether they all lie within two pixels of
  // the zero line (points close together far from zero are as flat as
  // they look).
  const double zero = plot_to_px(plot, 0, 0).second;
  // If no own point lies in the visible x range, lo stays above hi, and the negated test below
  // returns without a plot.
  double lo = INFINITY, hi = -INFINITY;
  bool flat = true;
  for (const PlotPoint& p : own) {
    if (!in_x(p)) continue;
    lo = std::min(lo, p.y);
    hi = std::max(hi, p.y);
    flat = flat && std::fabs(plot_to_px(plot, p.x, p.y).second - zero) < 2;
  }
  // Own points all 0 are as flat as they look.
  if (!(lo <= hi) || (lo == 0 && hi == 0) || plot.y_axis.log || !flat) return std::nullopt;
  // A logarithmic axis over every value where all are positive.
  bool positive = lo > 0;
  double all_lo = lo, all_hi = hi;
  for (const std::vector<PlotPoint>* list : comparisons)
    for (const PlotPoint& p : *list)
      if (in_x(p)) {
        // One value of zero or less anywhere in view rules out the logarithmic axis, which cannot
        // show it.
        positive = positive && p.y > 0;
        all_lo = std::min(all_lo, p.y);
        all_hi = std::max(all_hi, p.y);
      }
  const AxisScale x = x_axis_scale(plot.x_axis.lo, plot.x_axis.hi, plot.x_axis.log);
  // Own values from 0.001 to 0.002 beside a comparison reaching 500 give an axis from about
  // 0.00077 to 650. The cap keeps the upper end finite when the product overflows.
  if (positive)
    return plot_new(x, y_axis_scale(all_lo / 1.3, std::min(all_hi * 1.3, std::numeric_limits<double>::max()), true),
                    plot.x_label, plot.y_label, plot.title);
  // Else the own points' range, and the comparisons that reach past it cut.
  // Points of one value take a tenth of it either side.
  const double margin = !std::isfinite(hi - lo) ? 0.0
                        : lo < hi                ? 0.06 * (hi - lo)
                                                 : 0.1 * std::max(std::fabs(lo), std::fabs(hi));
  // Values from -0.01 to 0.02 take a margin of 0.0018 on each side. A single value cannot be zero
  // here, so its margin is not zero either unless it underflows.
  Plot own_plot = plot_new(x, y_axis_scale(lo - margin, hi + margin), plot.x_label, plot.y_label, plot.title);
  const VisibleRange kept = plot_visible_range(own_plot);
  for (size_t k = 0; k < comparisons.size(); ++k)
    cut[k] = std::any_of(comparisons[k]->begin(), comparisons[k]->end(), [&](const PlotPoint& p) {
      // Tested against the new plot's visible range rather than lo and hi, so a comparison that
      // stays within the margin is not marked as cut.
      return in_x(p) && (p.y < kept.y_bottom || p.y > kept.y_top);
    });
  return own_plot;
}

std::vector<InkSegment> curve_pieces(const Plot& plot, const std::vector<PlotPoint>& points) {
  return path_data_pieces(path_data(plot, points));
}

// Pieces of zero length do not count, so a curve that collapses to one spot is reported as not
// drawn, as is an empty list.
bool pieces_drawn(const std::vector<InkSegment>& pieces) {
  return std::any_of(pieces.begin(), pieces.end(), [](const InkSegment& s) { return s.x1 != s.x2 || s.y1 != s.y2; });
}

// Each upper line is tested alone: two lines that hide one half each do not count as hiding the
// lower one. A lower line without pieces is not hidden.
bool pieces_hidden_under(const std::vector<InkSegment>& lower,
                         const std::vector<const std::vector<InkSegment>*>& upper) {
  if (lower.empty()) return false;
  return std::any_of(upper.begin(), upper.end(),
                     [&](const std::vector<InkSegment>* line) { return line_lies_under(lower, *line); });
}

bool curve_drawn(const Plot& plot, const std::vector<PlotPoint>& points) {
  return pieces_drawn(curve_pieces(plot, points));
}

// The same test as pieces_hidden_under, starting from points. It works out the upper pieces anew
// on each call, so a caller with many pairs to test does better to keep the pieces and use the
// other form.
bool curve_hidden_under(const Plot& plot, const std::vector<PlotPoint>& lower,
                        const std::vector<const std::vector<PlotPoint>*>& upper) {
  const std::vector<InkSegment> below = curve_pieces(plot, lower);
  if (below.empty()) return false;
  return std::any_of(upper.begin(), upper.end(), [&](const std::vector<PlotPoint>* line) {
    return line_lies_under(below, curve_pieces(plot, *line));
  });
}

// Each sentence starts with a space so that it can be appended to a caption. The loop stops at the
// shortest of the three lists.
std::string cut_comparisons_text(const Plot& plot, const std::vector<std::string>& names,
                                 const std::vector<const std::vector<PlotPoint>*>& comparisons,
                                 const std::vector<bool>& cut) {
  const VisibleRange kept = plot_visible_range(plot);
  std::string out;
  for (size_t k = 0; k < comparisons.size() && k < names.size() && k < cut.size(); ++k) {
    if (!cut[k]) continue;
    std::optional<double> farthest;
    double gap = -1;
    size_t points = 0, off = 0;
    for (const PlotPoint& p : *comparisons[k]) {
      if (!std::isfinite(p.y)) continue;
      ++points;
      // The gap is positive outside the visible range and zero or negative inside. With 0 to 10
      // visible, the values 5, 12 and 30 give -5, 2 and 20, so the text names 30 and counts 2 of 3
      // points off the plot.
      const double g = p.y > kept.y_top ? p.y - kept.y_top : kept.y_bottom - p.y;
      off += g > 0;
      if (g > gap) {
        gap = g;
        farthest = p.y;
      }
    }
    // How many of its values the plot leaves off, as for the values left
    // out: the lines to them run to its edge and no further.
    if (farthest)
      out += fmt::format(" {} reaches {} and runs off the plot at {} of its {} points, cut at its edge.",
                         capitalize_first(names[k]), sig_text(*farthest, 4), off, points);
  }
  return out;
}

// An empty text from plot_outside_text means that the point is in view. The marked wording is used
// only then, and the request wording only otherwise.
std::string mark_sentence(const Plot& plot, double x, double y, std::string_view marked, std::string_view request) {
  const std::string where = plot_outside_text(plot, x, y);
  if (where.empty()) return fmt::format("Marked: {}.", marked);
  return fmt::format("The request, {}, lies {} (not ringed).", request, where);
}

}  // namespace vq
