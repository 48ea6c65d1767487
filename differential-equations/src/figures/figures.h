#pragma once
// The subject's own figures: the dispatcher behind the engine's figure hook,
// the table of builders by capability key, and the routines the builders
// share. Every builder reads the request and its answer through the figure
// context, runs the model again through it for every further point, draws
// with the plot kit and finishes one record, or gives nothing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/told_apart.h"
#include "figures/categories.h"
#include "figures/cells.h"
#include "figures/context.h"
#include "figures/figkit.h"
#include "figures/ink.h"
#include "figures/panels.h"
#include "figures/paths.h"
#include "figures/records.h"

namespace vq {

// ---- The dispatcher ----

// The figure hook: the figures of the context's capability key (compared
// byte for byte) in table order; nothing for any other key. Never fails.
void build_native_figures(std::vector<FigureRecord>& out, FigureContext& context);

// One builder: the context and the variant word of its table row (a method
// name, a profile name or a flag word; empty for most). Gives one finished
// record or nothing.
using FigureBuilder = std::optional<FigureRecord> (*)(FigureContext& context, std::string_view variant);

struct FigureCall {
  std::string_view key;
  FigureBuilder build;
  std::string_view variant;
};

// The table: per capability key, its builder calls in drawing order.
std::span<const FigureCall> figure_calls();

// ---- Shared reading and drawing ----

// A headline that writes a formula (`written`, "y' = t + y") where it fits
// the headline's line whole, else `general` ("y' = f(t, y)"): the caption
// writes the formula whole. Never fails.
std::string formula_headline(std::string written, std::string_view general);

// finish_native_figure of a finished plot, at the height it needs (340, or
// taller where its legend stands under it), the caption saying which labels
// of marks are left out (left_out_labels_text).
FigureRecord finish_plot_figure(const FigureContext& context, std::string_view kind, std::string_view title,
                                std::string_view caption, const Plot& plot);

// A number input as the figures read it: the answer's SI value of that name
// when the first such entry is finite, else the user's input when it is
// exactly one finite number; none otherwise.
std::optional<double> figure_number_input(const FigureContext& context, std::string_view name);

// The smallest and largest finite y over both lists; none without one.
std::optional<std::pair<double, double>> finite_y_range(const std::vector<PlotPoint>& first,
                                                        const std::vector<PlotPoint>& second);
// The smallest and largest finite x of one list; none without one.
std::optional<std::pair<double, double>> finite_x_range(const std::vector<PlotPoint>& points);
// A stem from the axis to every point, with a dot of radius 4 on top.
void draw_stems(Plot& plot, const std::vector<PlotPoint>& points);
// The y of the first `limit` points with 4 significant digits.
std::vector<std::string> leading_value_texts(const std::vector<PlotPoint>& points, size_t limit);
// The text followed by ", ...".
std::string append_ellipsis(std::string_view text);
// The texts joined by the separator.
std::string join_texts(const std::vector<std::string>& texts, std::string_view separator);
// The increasing values with v put before the first or after the last when
// it lies beyond them; unchanged otherwise.
std::vector<double> extended_to(const std::vector<double>& values, double v);
// Whether a plot widened to reach the request still gives what the drawn
// plot shows at least half its width and half its height: the request lies
// within one drawn span beyond the drawing. A request further out would
// crowd the drawing into a sliver. Never fails.
bool widening_keeps_half(const Plot& drawn, const Plot& widened);
// A plot over the near points (fitted: one data unit as long across as up,
// else plot_with_ranges), widened to take in each group of far points in
// turn while the near points keep half of it (widening_keeps_half against
// their own plot); a group further out stays off the plot, so that one far
// point does not crush the drawing. None when the near points have no
// finite x or no finite y.
std::optional<Plot> plot_keeping_near(const std::vector<PlotPoint>& near,
                                      const std::vector<std::vector<PlotPoint>>& far, bool fitted,
                                      std::string_view x_label, std::string_view y_label, std::string_view title);
// The points up to the first one outside the plot's visible range, that one
// moved back along its segment to just past the range's edge, so that the
// plot's clip cuts the curve at its edge; the points as they are when the
// range holds them all. A point that is not finite ends the list.
std::vector<PlotPoint> cut_at_plot_edge(const Plot& plot, const std::vector<PlotPoint>& points);
// Whether the curve through the points runs off the plot: the drawing cuts
// it at the plot's edge (plot_draws_whole does not hold), or its first or
// last point stands within 0.6 pixels of the edge, where it reads as cut.
// A curve drawn whole that only comes near the edge does not.
bool leaves_plot(const Plot& plot, const std::vector<PlotPoint>& points);
// A plot that keeps the request's own points in sight beside comparisons
// (other methods, a finer solution): none where the plot already shows
// them. Where the own points inside the plot's x range, not all 0, all lie
// within two pixels of its zero line, the comparisons stretching it, the y
// axis is logarithmic over every value when all are positive, and else
// spans the own points alone, each comparison that reaches past it marked
// in `cut` (one flag per comparison, in order), whose line runs off the
// plot, cut at its edge. The x axis stays as it was. Never fails.
std::optional<Plot> plot_keeping_own(const Plot& plot, const std::vector<PlotPoint>& own,
                                     const std::vector<const std::vector<PlotPoint>*>& comparisons,
                                     std::vector<bool>& cut);
// Whether a curve through the points puts a stretch of line inside the
// plot (a single point inside draws none). Never fails.
bool curve_drawn(const Plot& plot, const std::vector<PlotPoint>& points);
// Whether the drawn line of `lower` lies within a pixel of the drawn line
// of one of `upper` all along, so that `upper`, drawn over it, hides it;
// false where `lower` draws nothing. Never fails.
bool curve_hidden_under(const Plot& plot, const std::vector<PlotPoint>& lower,
                        const std::vector<const std::vector<PlotPoint>*>& upper);
// The same two questions of curves whose drawn pieces are read once
// (curve_pieces), for a figure that asks them of one curve several times.
std::vector<InkSegment> curve_pieces(const Plot& plot, const std::vector<PlotPoint>& points);
bool pieces_drawn(const std::vector<InkSegment>& pieces);
bool pieces_hidden_under(const std::vector<InkSegment>& lower,
                         const std::vector<const std::vector<InkSegment>*>& upper);
// The caption's sentences on comparisons cut at the plot's edge, each named
// as its key names it, with the value of it farthest from the plot and how
// many of its values lie off it: " The fine solution reaches 3.7e+84 and
// runs off the plot at 4 of its 11 points, cut at its edge."; empty for
// none cut. Never fails.
std::string cut_comparisons_text(const Plot& plot, const std::vector<std::string>& names,
                                 const std::vector<const std::vector<PlotPoint>*>& comparisons,
                                 const std::vector<bool>& cut);
// The caption's sentence on the request's ring: "Marked: {marked}." where
// the plot holds (x, y); else "The request, {request}, lies {where} (not
// ringed)." with where as plot_outside_text says it.
std::string mark_sentence(const Plot& plot, double x, double y, std::string_view marked, std::string_view request);

// ---- Complex values of outputs ----

struct ComplexValue {
  double re = 0;
  double im = 0;
};

// A marked point of a complex-plane panel; the first of a list is the user's.
struct PlaneMarker {
  std::string label;
  double re = 0;
  double im = 0;
  // The short name that stands beside the mark where the whole label finds
  // no room there, the label then read from a key ("r1", "p3").
  std::string tag;
  // Whether the tag is a stem numbered among the marks that take a tag
  // ("p" of "p1", "p2"), so that the tags drawn run from 1 whichever marks
  // need them; else it is the mark's own name ("r2", which its label
  // "r2 = ..." names).
  bool numbered_tag = false;
};

// A JSON number, or an object whose "re" and "im" are JSON numbers, with
// every part finite; none otherwise.
std::optional<ComplexValue> complex_output_value(const JsonValue& value);
// The elements that read as complex values, in order.
std::vector<ComplexValue> complex_output_list(const JsonArray& items);
// The real part alone when |im| < max(|re|, 1) * 1e-12, else "re + im i"
// ("3 - 2i"), each part with 4 significant digits.
std::string plane_complex_text(double re, double im);
// One marker per pole labelled "{pole} (residue {residue})", tagged "p"
// and a number where it needs a tag; both lists of one length.
std::vector<PlaneMarker> pole_markers(const std::vector<ComplexValue>& poles,
                                      const std::vector<ComplexValue>& residues);
// The markers' labels in order.
std::vector<std::string> marker_labels(const std::vector<PlaneMarker>& markers);
// The complex plane at one scale across and up, with dashed axes through
// the origin, up to two root paths, the user's marker and the other markers,
// each with its label beside it where that covers no mark and stands nearer
// it than any other, else with its tag there and its label in a key. Never
// fails.
struct PlanePanel {
  std::string body;
  double height = 340;  // taller where a key stands under the plot
};
PlanePanel complex_plane_panel(const std::vector<std::vector<ComplexValue>>& paths,
                               const std::vector<PlaneMarker>& markers, std::string_view title);

// ---- Verdicts (decision maps) ----

// The cells of a decision map and its categories in order of first answer.
struct VerdictGrid {
  std::vector<CategoryCell> cells;
  std::vector<std::string> categories;
};

// The first item of that name as a category: a boolean as "yes"/"no", a
// string as it is; none for any other value or no item.
std::optional<std::string> output_verdict_text(const std::vector<AnswerValue>& values, std::string_view name);
// "{category}: {n} cells" for each category in order, joined by ", ".
std::string verdict_counts_text(const std::vector<CategoryCell>& cells, const std::vector<std::string>& categories);
// The sentence a map's caption ends with when `blank` of its cells got no
// answer: " The 3 blank cells are runs the model did not answer." (" The
// blank cell is ..." for one); empty for none.
std::string blank_cells_text(size_t blank);
// The "damping" verdict of one run per (c, m) cell, c outer; none when a list
// is empty or fewer than 4 cells answered.
std::optional<VerdictGrid> damping_case_grid(FigureContext& context, const std::vector<double>& cs,
                                             const std::vector<double>& ms);

// ---- Oscillators ----

// omega0 of one run of damped_oscillator_parameters with m, c, k; none unless
// it solved with a finite positive omega0.
std::optional<double> natural_frequency_run(FigureContext& context, double m, double c, double k);
// The finite extent of the points' y and the extra numbers together.
std::optional<std::pair<double, double>> finite_y_range_with_extras(const std::vector<PlotPoint>& points,
                                                                    const std::vector<double>& extras);

// ---- Functions evaluated by the model ----

// f(t, y) by one run of slope_field (f as text, t and y as floats); none
// unless it solved with a finite slope.
std::optional<double> model_slope(FigureContext& context, std::string_view f, double t, double y);
// The smallest and largest finite entry; none without one.
std::optional<std::pair<double, double>> finite_value_range(const std::vector<double>& values);
// The finite extent of the y of all the lists' points and the extra value.
std::optional<std::pair<double, double>> finite_y_range_with(const std::vector<const std::vector<PlotPoint>*>& lists,
                                                             double extra);
// A number as written into a right-hand side for the model: the shortest
// plain text, in parentheses when negative ("3.2", "1000", "(-0.5)").
std::string number_term(double x);
// "y = {value} ({stability})" for the paired entries.
std::vector<std::string> equilibrium_labels(const std::vector<double>& values,
                                            const std::vector<std::string>& stability);
// One text per element: a string as it is, anything else empty.
std::vector<std::string> json_texts(const JsonArray& items);
// "{x} ({stability}, multiplier {m})" per fixed point; a missing stability
// or multiplier is empty.
std::vector<std::string> fixed_point_items(const std::vector<double>& fixed_points,
                                           const std::vector<std::string>& stability,
                                           const std::vector<double>& multipliers);
// The population's growth rate r y (1 - y/K) - h at every grid value, by the
// model; the points that answered.
std::vector<PlotPoint> harvest_curve(double r, double k, const std::vector<double>& populations,
                                     FigureContext& context, double h);

// ---- Trajectories and steps, one run of the model each ----

// An orbit of the model's steps: the start and the state after every run
// of runge_kutta_4_system, the steps it took, and why it ended early.
struct SteppedOrbit {
  std::vector<PlotPoint> states;
  int64_t steps = 0;
  enum class End { Whole, Refused, Left } end = End::Whole;
};
// `total` steps of h from (x0, y0) at t0 in at most `runs` runs of
// runge_kutta_4_system, each run taking on from the state and time the one
// before reached, the steps shared evenly among them (steps_of_run), so that
// every step is taken and every run's state drawn. Ends early at a failed
// run or a missing output (Refused), or just after a state beyond the bound
// (Left), which it keeps. Never fails.
SteppedOrbit system_trajectory(FigureContext& context, std::string_view f, std::string_view g, double t0, double x0,
                               double y0, double h, int64_t total, int64_t runs, double bound);
// The steps run i (from 0) takes of `total` shared among min(runs, total)
// runs: floor((i + 1) total / r) - floor(i total / r), so that they differ
// by one at most; 0 for none. Never fails.
int64_t steps_of_run(int64_t total, int64_t runs, int64_t i);
// Curves in series 0, 2, 1 by position, an arrow a third of the way along
// where it is long enough for one, and a grey dot at every start.
void draw_trajectories(Plot& plot, const std::vector<std::vector<PlotPoint>>& trajectories);
// The rates of x' = f, y' = g for the texts f and g in t, x and y, read and
// compiled as the model reads and compiles them; none where a text does not
// read.
std::optional<PathRates> system_rates(std::string_view f, std::string_view g);
// The rates of the solutions of y' = f(t, y) through the (t, y) plane, t
// running at rate 1, for the text f in t and y read and compiled as the
// model reads and compiles it; none where it does not read.
std::optional<PathRates> solution_rates(std::string_view f);
// The trajectories of a portrait, one per start, each from t = 0 for `span`
// (a path not back at its start by then runs on for at most `closing` more
// to see whether it closes), ending once |x| or |y| passes the bound; the
// tolerance a fraction of the pixel of a plot that holds the starts and the
// marked point; with `closes` off none runs on or closes; `relative` and
// the invariant curves, which no path crosses, as PathSettings has them.
// Never fails.
std::vector<SystemPath> portrait_paths(const PathRates& rates, const std::vector<PlotPoint>& starts, double span,
                                       double closing, double bound, PlotPoint marked, bool closes,
                                       double relative = 0, const std::vector<PathCurve>& invariant = {});
// An invariant curve of a system with the name a caption gives it ("y =
// x^2 - 0.01557").
struct NamedCurve {
  PathCurve curve;
  std::string name;
};
// The invariant curves of x' = f, y' = g for texts that read as
// polynomials of x and y with rational coefficients: the graphs y = a x^2 +
// b x + c and x = a y^2 + b y + c (lines among them) whose coefficients
// make g - q' f vanish along them identically, found exactly, each rational.
// None for other texts (t, a sine, a quotient), where a family of such
// curves is invariant (x' = 0), or where the equations for the coefficients
// hold no unknown alone or one to a degree past 2. Never fails.
std::vector<NamedCurve> invariant_curves(std::string_view f, std::string_view g);
// The curves alone, in order.
std::vector<PathCurve> curves_of(const std::vector<NamedCurve>& named);
// "y = x^2 - 0.01557", "x = 0": a curve as a caption writes it, its
// coefficients with 4 significant digits. Never fails.
std::string curve_name(const PathCurve& curve);
// A singular line of y' = f(t, y) with the name a caption gives it ("t =
// 0, where f has no value").
struct NamedLevel {
  PathLevel level;
  std::string name;
};
// The lines where f has no value or its solutions part: where a
// denominator, the cosine under a tangent, the argument of a logarithm or
// the base of a root (a power below 1 that is no whole number) vanishes,
// each once. Never fails.
std::vector<NamedLevel> singular_lines(std::string_view f);
// Whether the paths round an equilibrium of the model's type may come back
// to their starts: not round a spiral, a node or a saddle, whose paths wind
// or run away from where they started. Never fails.
bool paths_may_close(std::string_view type);
// A portrait's caption, given which of the trajectories passed the plot
// draws (one flag each, in their order) and how they were integrated, as
// portrait_time_text says it of those drawn.
using PortraitCaption = std::function<std::string(const std::vector<bool>& drawn, const std::string& integrated)>;
// What the model's linearization leaves open at a portrait's equilibrium:
// nothing, whether the paths round its centre close, or what the paths near
// it do ("linearization inconclusive" of another type).
enum class Inconclusive { No, Centre, Other };
// The trajectories that move on the plot and the equilibrium, which is
// marked; kind "phase". The plot holds the equilibrium and every state
// within the bound (the trajectories' escape bound), and the states beyond it
// while those keep half the plot (plot_keeping_near), as far as the starts
// and the equilibrium still span an eighth of it across or up; a trajectory
// that escapes further is cut at the plot's edge and the caption says so, as it
// says which trajectories close and which end early (path_ends_text). A
// plot whose pixels are finer than those the paths were integrated for has
// them integrated again with the rates for its own. With
// `inconclusive` set (the model's linearization cannot decide), the caption
// says what the paths drawn do over their first turn round the equilibrium,
// as measured on the plot: spiral in or out (by how many pixels), or make no
// whole turn. Axes drawn to different scales are said with their ratio
// (scales_text). With `cycles` (a system whose every path is a closed
// orbit), paths drawn whole that do not come back to their starts are said
// to be drawn open. None when no trajectory moves or an axis has no finite
// value.
// How a portrait says its paths run round the equilibrium: the words
// before the time they run ("for one turn of the linearization round the
// equilibrium, "), whether it states the turns the paths drawn make where
// any strays from one, and the model's type of the equilibrium, with which
// it says that the paths drawn wind to a cycle where every one winds the
// other way than the type's paths near it (winding inwards round an
// unstable spiral).
struct PortraitTurns {
  std::string_view lead;
  bool state = false;
  std::string_view type;
};
std::optional<FigureRecord> phase_portrait_plot(FigureContext& context, const PathRates& rates,
                                                std::vector<SystemPath> paths, double bound, double eq_x, double eq_y,
                                                std::string_view marker_label,
                                                std::string_view x_label, std::string_view y_label,
                                                std::string_view plot_title, std::string_view figure_title,
                                                const PortraitCaption& caption,
                                                Inconclusive inconclusive = Inconclusive::No, bool cycles = false,
                                                const PortraitTurns& turns = {});
// A spiral that grows or shrinks by less than this factor a turn reads as
// the centre it nearly is.
inline constexpr double kNearCentreFactor = 1.2;
// The period of the linearization of trace and determinant where it is a
// centre or a near centre (complex eigenvalues whose spiral changes by a
// factor of at most kNearCentreFactor a turn); none otherwise. Never fails.
std::optional<double> near_centre_period(double trace, double det);
// How a caption says that paths were made: "each integrated from t = 0 to
// 14.4 with control of its error to well within a pixel" (without "each"
// for one path, without the times where `until` is none); `lead` stands
// before the times ("for one period, ").
std::string integrated_text(size_t count, std::optional<double> until, std::string_view lead = "");
// integrated_text of the paths drawn (all integrated from t = 0 for one
// span): to the end of their span where none comes back to its start,
// "from t = 0 until it comes back to its start" where all do, and "from t =
// 0 to 5.6, or until it comes back to its start" where some do, with ",
// at most t = 8.2" where one ran on past the span to come back (the latest
// of them); `lead` stands before the times where the span is said. Never
// fails.
std::string portrait_time_text(const std::vector<const SystemPath*>& drawn, std::string_view lead = "");
// The sentence that says a plot's axes are drawn to different scales, with
// the ratio of a unit of one to a unit of the other: " The axes are drawn to
// different scales: a unit of y is 2.5 times as long as a unit of x." (with
// `reason`, " {reason}, so x and y are drawn ..."); empty where a unit is
// as long across as up, to 2 %. Never fails.
std::string scales_text(const Plot& plot, std::string_view x, std::string_view y, std::string_view reason = "");
// How much longer a unit of one axis of the plot is drawn than a unit of
// the other (1 or more). Never fails.
double scale_ratio(const Plot& plot);
// The caption's sentences on paths drawn that do not run their whole time:
// " One trajectory comes back to its start, a closed orbit drawn once
// round.", " 2 trajectories end where x' or y' has no finite value.", " One
// trajectory ends early, where the system changes faster than its steps
// can follow.", " One trajectory stops early, where it runs so near a
// curve that divides the paths that its integration cannot tell on which
// side it goes on.", " 4 trajectories stop early, where they leave the
// square |x|, |y| <= 6, beyond which their integration does not follow
// them." (`what` and `whats` name one and several of them, "trajectory" and
// "trajectories", `rates` the right-hand sides, "x' or y'" or "f", and
// `region` where the integration follows them; a path that leaves the
// region is counted where its end shows, `ends_shown`, one flag each, and
// is said to run off the plot otherwise, as is a closed orbit the plot's
// edge cuts); empty when every one runs its time. Paths that come back are
// said with the times they do so (" at t = 6.283", " at t = 3.1 to 9.4");
// those `line_loops` flags (one per drawn path, or none) are loops the plot
// draws narrower than their own line, said to be drawn as lines, not as
// closed orbits. Never fails.
struct LineLoops {
  std::vector<bool> flags;
  double widest = 0;  // the widest of them, in pixels
};
// The names of the invariant curves and singular lines of the paths'
// settings, by their places there, for the paths that end at one: "y =
// x^2 - 0.01557" (" One trajectory stops early, where it runs so near the
// curve y = x^2 - 0.01557, which no path crosses, that no step keeps it on
// its side."), "t = 0, where f has no value" (" One solution stops where it
// reaches t = 0, where f has no value: the equation does not decide how it
// goes on past it."). Each path is said once: one whose end the plot does
// not show (ends_shown) is left to the sentence on paths that run off it.
struct StopNames {
  std::vector<std::string> curves;
  std::vector<std::string> lines;
};
std::string path_ends_text(const std::vector<const SystemPath*>& drawn, const std::vector<bool>& ends_shown,
                           std::string_view what, std::string_view whats, std::string_view rates,
                           std::string_view region, const LineLoops& line_loops = {}, const StopNames& names = {});
// "the square |x|, |y| <= 6": where the paths of a portrait are followed.
std::string square_region(std::string_view x, std::string_view y, double bound);
// The sentence a portrait's caption ends with when `cut` of its
// trajectories leave the plot: " One trajectory runs off the plot and is cut
// at its edge.", " 3 trajectories run off ..."; empty when none does.
std::string trajectories_cut_text(size_t cut);
// Whether a trajectory leaves its start: one that starts on an equilibrium
// stays put, a point and no line.
bool trajectory_moves(const std::vector<PlotPoint>& trajectory);
// Whether a line through the points moves on the plot: two points in a row
// that the drawing writes (to a tenth of a pixel) at different places.
bool moves_on_plot(const Plot& plot, const std::vector<PlotPoint>& line);
// How many of the flags are set: the trajectories a portrait draws.
size_t drawn_count(const std::vector<bool>& drawn);
// Where the portraits' trajectories start, in drawing order: next to the
// Brusselator's equilibrium and further in; six points of the competing
// species' box; eight on a circle round the user's equilibrium.
std::vector<PlotPoint> brusselator_starts(double x_eq, double y_eq);
std::vector<PlotPoint> competing_species_starts(double x_eq, double y_eq);
std::vector<PlotPoint> portrait_starts(double x0, double y0);
// The unit vector of a pixel offset (dx, dy), also for a steep slope whose
// offset overflows as it is squared or is itself infinite; none for a zero
// or NaN offset.
std::optional<PlotPoint> pixel_direction(double dx, double dy);
// The next name's number input, consuming the name; a missing input sets
// `missing`. None at the end of the names.
std::optional<double> next_number_input(std::span<const std::string_view>& names, const FigureContext& context,
                                        bool& missing);
// The points of the first list, then the second's.
std::vector<PlotPoint> join_point_lists(const std::vector<PlotPoint>& first, const std::vector<PlotPoint>& second);
// (t_n, y_n) of one run of a one-step method's capability with exactly f,
// t0, y0, h, n; none unless it solved with both finite.
std::optional<PlotPoint> one_step_run(FigureContext& context, std::string_view key, std::string_view f, double t0,
                                      double y0, double h, int64_t n);
// The finite extent of the y over three lists.
std::optional<std::pair<double, double>> three_list_y_range(const std::vector<PlotPoint>& first,
                                                            const std::vector<PlotPoint>& second,
                                                            const std::vector<PlotPoint>& third);

// The paints of the trace-determinant plane's types, in order: each type in
// its colour of the answer (category_colours).
std::vector<CategoryPaint> type_paints(const std::vector<std::string>& categories);
// The legend of every type in rows below the plot from (96, 352), each key
// in its type's paint, a new row when an entry would pass x 512; the
// document height, 12 below the last row's baseline.
std::pair<std::string, double> type_legend(const std::vector<std::string>& categories);
// The unit circle as a dotted guide of 73 points, told apart from the
// dashed guides.
void dotted_unit_circle(Plot& plot);

// ---- Heat schemes and stems ----

// The grid values after n steps of the scheme of `key` (one run with "u" as
// the values' plain texts joined by ", ", "r", "n"); none unless it solved
// with as many values as the profile.
std::optional<std::vector<double>> run_heat_scheme(FigureContext& context, std::string_view key,
                                                   const std::vector<double>& profile, double r, int64_t n);
// The first 9 values with 4 significant digits joined by ", ", then ", ..."
// when there are more.
std::string profile_text(const std::vector<double>& values);
// (i, value i) for every value.
std::vector<PlotPoint> indexed_points(const std::vector<double>& values);
// The finite extent of the y of all the series' points.
std::optional<std::pair<double, double>> named_series_y_range(const std::vector<NamedSeries>& series);
// The initial of every "-"-separated part (a lower-case ASCII letter
// upper-cased), "?" for an empty part.
std::vector<std::string> dash_initials(std::string_view name);

// Whether the Lorenz origin's verdict counts as stable: "stable", or any
// text holding "asymptotically stable".
bool lorenz_origin_stable(const std::optional<std::string>& verdict);

// ---- Builders (each gives one finished record or nothing) ----

std::optional<FigureRecord> root_locus_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> damping_case_map_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> attractor_map_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> resonance_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> frequency_response_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> ivp_family_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> hopf_threshold_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> phase_line_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> harvesting_figure(FigureContext& context, std::string_view variant);
// Variant "two-cycle" for the 2-cycle cobweb, anything else the fixed points.
std::optional<FigureRecord> cobweb_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> logistic_bifurcation_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> lorenz_equilibria_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> brusselator_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> competing_species_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> predator_prey_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> equilibrium_portrait_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> rk4_orbits_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> slope_field_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> euler_error_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> robin_eigenvalues_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> eigenvalue_ladders_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> fourier_coefficients_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> ftcs_stability_map_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> rod_heat_map_figure(FigureContext& context, std::string_view variant);
// Variant "explicit" for the explicit scheme, anything else Crank-Nicolson.
std::optional<FigureRecord> heat_steps_figure(FigureContext& context, std::string_view variant);
// Variant "heat", "wave", or any other word for d'Alembert's solution.
std::optional<FigureRecord> profiles_figure(FigureContext& context, std::string_view profile);
std::optional<FigureRecord> plate_temperature_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> poles_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> linear_portrait_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> trace_determinant_figure(FigureContext& context, std::string_view variant);
std::optional<FigureRecord> system_matrix_figure(FigureContext& context, std::string_view variant);
// The variant is the method's display name ("Euler's method", ...).
std::optional<FigureRecord> method_steps_figure(FigureContext& context, std::string_view method);

}  // namespace vq
