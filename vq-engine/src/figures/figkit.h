#pragma once
// The plot kit: one Cartesian geometry for every figure (a 520 by 340
// document whose plot area runs from x 96 to 504 and y 44 to 278), axis
// scales with their tick values, grid lines, labels and title, and a plot
// under construction with its clipped marks, unclipped overlay and legend.
// Builders pass data coordinates; every mark maps them to pixels through the
// plot's axes. Nothing here fails: what cannot be drawn is left out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vq {

// The plot area in document pixels.
inline constexpr double kPlotLeft = 96;
inline constexpr double kPlotRight = 504;
inline constexpr double kPlotTop = 44;
inline constexpr double kPlotBottom = 278;
inline constexpr double kPlotWidth = 408;
inline constexpr double kPlotHeight = 234;
// The plot area starts further right where wide y tick labels need the
// room (plot_left_edge), but never past this.
inline constexpr double kMostPlotLeft = 200;

// One axis: data `lo` drawn at pixel `px_from`, data `hi` at `px_to`,
// linearly or linearly in log10 of the value. An axis of counts (entries,
// nodes, steps) has ticks at whole numbers only.
struct AxisScale {
  double lo = 0;
  double hi = 1;
  double px_from = 0;
  double px_to = 1;
  bool log = false;
  bool counts = false;
};

// A linear x axis over the plot's width from `left` (the plot area's left
// edge) to 504, or a y axis over its height (larger values higher).
AxisScale x_axis_scale(double lo, double hi, bool log = false, double left = kPlotLeft);
AxisScale y_axis_scale(double lo, double hi, bool log = false);

// The pixel of a data value on an axis, unclamped; a non-positive value on a
// log axis, or a degenerate axis, gives a non-finite pixel. Never fails.
double axis_pixel(const AxisScale& axis, double v);

// The box of a drawn text in document pixels, for keeping texts apart.
struct TextExtent {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// DejaVu's ascent and descent, in font sizes: a text's box from its
// baseline (text_extent).
inline constexpr double kTextAscent = 0.93;
inline constexpr double kTextDescent = 0.24;

// Whether two boxes overlap (edges that touch do not). Never fails.
bool extents_meet(const TextExtent& a, const TextExtent& b);
// Whether the box overlaps any of the boxes. Never fails.
bool meets_any(const TextExtent& box, const std::vector<TextExtent>& boxes);
// The box of a text of the style sheet class at (x, y) with the anchor
// ("start", "middle" or "end"): its width in the class's font (text_extent.h)
// and DejaVu's ascent (0.93 of the font size) above the baseline and descent
// (0.24) below. Never fails.
TextExtent text_extent(std::string_view text, std::string_view cls, double x, double y, std::string_view anchor);

// A mark of a plot as a disc in document pixels: a dot of at least
// kMarkRadius, or the request's ring round its dot. Smaller dots are
// samples of a line (a series' points, the starts of orbits) and read as the
// line; a label keeps off marks and stands nearer its own than any other.
inline constexpr double kMarkRadius = 4;
struct MarkDisc {
  double x = 0, y = 0, r = 0;
};

// A point in data units.
struct PlotPoint {
  double x = 0;
  double y = 0;
};

// How a legend entry's key is drawn: as its series is, a line, a dashed
// line (plot_dashed_curve's dashes) or a dot.
enum class LegendKey { Line, Dashed, Dot };

struct LegendEntry {
  std::string label;
  uint64_t series_index = 0;
  LegendKey key = LegendKey::Line;
};

// A plot under construction. Marks go to the clipped layer in the order
// added; user markers and free labels to the overlay, drawn after the axes,
// with the boxes of the overlay's texts so far. The plot area runs from the
// x axis's first pixel (96, or further right beside wide y tick labels) to
// 504. A builder that labels marks before it has drawn them all names the
// marks still to come, so that the labels keep off them as well. The
// labels of marks that no spot holds clear of the lines are left out, and
// kept here for the caption to say so.
struct Plot {
  std::string plot_layer;
  std::string overlay_layer;
  std::string x_label;
  std::string y_label;
  std::string title;
  std::vector<LegendEntry> legend;
  AxisScale x_axis;
  AxisScale y_axis;
  std::vector<TextExtent> overlay_texts;
  std::vector<MarkDisc> marks_to_come;
  std::vector<std::string> left_out_labels;
};

// The caption's sentence on the labels of marks left out (Plot): " The
// label "slope 3 at (1, 2)" is left out: every spot for it lies over a line
// of the plot or is reached only across one." (" The labels "a" and "b" are
// left out: every spot for them ..." for several); empty for none. Never
// fails.
std::string left_out_labels_text(const std::vector<std::string>& labels);

// The data values at the plot area's edges: x at pixel 96 and 504, y at
// pixel 278 and 44.
struct VisibleRange {
  double x_left = 0;
  double x_right = 0;
  double y_bottom = 0;
  double y_top = 0;
};

// ---- Series classes (the index modulo 4) ----

// "vqp-c", "vqp-c2", "vqp-c3", "vqp-c4".
std::string_view line_class(uint64_t series_index);
// "vqp-d", "vqp-d2", "vqp-d3", "vqp-d4".
std::string_view dot_class(uint64_t series_index);

// ---- Plots and axes ----

// A plot over two given scales, both layers empty; an x axis over the usual
// plot width starts at plot_left_edge of the y axis and label instead.
// Never fails.
Plot plot_new(const AxisScale& x, const AxisScale& y, std::string_view x_label, std::string_view y_label,
              std::string_view title);
// Linear axes over the data ranges, an empty or non-finite range widened
// (by 0.1 |lo|, or 1 at lo = 0), then 6 % added at both ends. Never fails.
Plot plot_with_ranges(double x_lo, double x_hi, double y_lo, double y_hi, std::string_view x_label,
                      std::string_view y_label, std::string_view title);
// Linear axes around both point sets with one data unit as long across as
// up (over the plot area's width beside the y tick labels); with no finite x
// or no finite y, the square around [-1, 1]. Never fails.
Plot plot_fitted(const std::vector<double>& xs, const std::vector<double>& ys, std::string_view x_label,
                 std::string_view y_label, std::string_view title);
// The pixel point of a data point, unclamped. Never fails.
std::pair<double, double> plot_to_px(const Plot& plot, double x, double y);
// The data values at the plot area's edges (powers of ten on a log axis).
VisibleRange plot_visible_range(const Plot& plot);

// The tick values of an axis: at most 12 steps of 1, 2 or 5 times a power of
// ten on a linear axis (one tick at lo when the span is not positive and
// finite; they end where adding the step no longer moves a tick, so no two
// are equal), a step of 1 at least on an axis of counts; on a log axis at
// most 6 powers of ten where the range holds three, else 1, 2 and 5 times
// the powers of ten where it holds three of those, else the steps of a
// linear axis over the range (the geometric mean when none of these gives
// a tick). Never fails.
std::vector<double> nice_ticks(const AxisScale& axis);

// The numbers with 4 significant digits, or the fewest above that which
// tell every one apart (sig_text); equal numbers stay alike. Never fails.
std::vector<std::string> distinct_number_texts(const std::vector<double>& values);
// The left edge of the plot area beside the y axis's tick labels and its
// label: 96, or further right (at most 200) where a tick label would come
// nearer than 2 pixels to the turned y label beside it, or to the figure's
// edge. Never fails.
double plot_left_edge(const std::optional<AxisScale>& y, std::string_view y_label);
// An axis label as draw_axes writes it, its lines joined by a blank: under
// the x axis in lines of 62 characters and the width of the figure, beside
// the y axis in lines of 34 and the plot's height, in two lines where one
// does not hold it, and cut only where two do not. Never fails.
std::string shown_axis_label(std::string_view label, bool y_axis);
// Appends grid lines with tick labels for the present axes, the frame, the
// axis labels (in a second line where one does not hold them, shortened
// only where two do not) and the title, for a plot area from `left` to 504.
// The labels of one axis have 4 significant digits, or the fewest that make
// them all different. The x label's baseline is 326 (316 and 334 for two
// lines), or `x_label_baseline` where labels under the plot take two lines,
// where it keeps to one line. A grid line stops 2 pixels short of each box
// of `keep_clear` across its way (the labels of marks and values), drawn in
// the pieces beside them. Never fails.
void draw_axes(std::string& out, const std::optional<AxisScale>& x, const std::optional<AxisScale>& y,
               std::string_view x_label, std::string_view y_label, std::string_view title,
               double left = kPlotLeft, double x_label_baseline = 326, const std::vector<TextExtent>& keep_clear = {});
// The boxes of the texts draw_axes writes for the same arguments: tick
// labels, axis labels and title. Never fails.
std::vector<TextExtent> axes_text_extents(const std::optional<AxisScale>& x, const std::optional<AxisScale>& y,
                                          std::string_view x_label, std::string_view y_label, std::string_view title,
                                          double left = kPlotLeft);
// The clip path of the plot area from `left` to 504, under the placeholder id
// "CLIPID", and the opening of the group it clips. Never fails.
std::string plot_clip_open(double left = kPlotLeft);
// Appends the title line, escaped, unless the title is empty. Never fails.
void plot_title(std::string& out, std::string_view title);
// Whether plot_title writes the title whole, on the line from its start to
// the figure's edge. Never fails.
bool title_fits(std::string_view title);

// ---- Lines cut at the plot's edge ----

// A point of a line in pixels.
using PixelPoint = std::pair<double, double>;

// Whether a value lies on the axis: finite, and positive on a log axis.
// Never fails.
bool on_axis(const AxisScale& axis, double v);

// The pieces of a polyline inside the plot area from `left` to 504 and from
// 44 to 278, in pixels. Each segment between a point and the one before it
// is cut to the area in data space (in log10 of the values on a log axis)
// before it is mapped, so that a line leaving the plot ends at its edge and
// no point of it lies beyond; a point that starts a line inside the area
// and joins nothing stays a piece of one point. `joined[i]` says whether
// point i joins the point before it; every point must lie on both axes
// (on_axis). With `far_breaks`, a segment both of whose ends lie more than
// 100000 pixels off is left out, as at a pole. Never fails.
std::vector<std::vector<PixelPoint>> clip_to_plot(const AxisScale& x, const AxisScale& y, double left,
                                                  const std::vector<PlotPoint>& points,
                                                  const std::vector<bool>& joined, bool far_breaks = false);

// Path data of the pieces ("M96.0,278.0 L300.0,161.0 M..."); empty for
// none. Never fails.
std::string pieces_path_data(const std::vector<std::vector<PixelPoint>>& pieces);

// ---- Marks ----

// The polyline's path data ("M96.0,278.0 L300.0,161.0") cut at the plot's
// edge (clip_to_plot), a new subpath after every point that is not on the
// axes and across a segment both of whose ends lie more than 100000 pixels
// away, as at a pole; empty when nothing lies inside. Never fails.
std::string path_data(const Plot& plot, const std::vector<PlotPoint>& points);
// A curve in the series' line class; nothing when no point is drawable.
void plot_curve(Plot& plot, const std::vector<PlotPoint>& points, uint64_t series_index);
// A dashed curve in the line class of index 0 to 3 (the kit's guides use 3).
void plot_dashed_curve(Plot& plot, const std::vector<PlotPoint>& points, uint64_t class_index);
// A dotted curve in the line class of index 0 to 3, told apart from the
// dashed guides (a circle of starts beside a dashed line of equilibria).
void plot_dotted_curve(Plot& plot, const std::vector<PlotPoint>& points, uint64_t class_index);
// A dashed guide across the plot at y = 0.
void plot_zero_line(Plot& plot);
// A dashed guide from bottom to top at x.
void plot_vline(Plot& plot, double x);
// A dot of `radius` pixels in the series' dot class; nothing where the dot
// would lie wholly outside the plot area.
void plot_dot(Plot& plot, double x, double y, uint64_t series_index, double radius);
// An arrow with a head of at most 8 pixels, its shaft cut at the plot's
// edge; nothing for 0.5 pixels or less, nor where its tip lies outside the
// plot area.
void plot_arrow(Plot& plot, double x1, double y1, double x2, double y2, uint64_t series_index);
// A closed outline through four points (those of them on the axes where the
// others lead or trail them), cut to the plot area; nothing when a point
// off the axes lies between two on them, or nothing of it lies inside.
void plot_filled_region(Plot& plot, const std::array<PlotPoint, 4>& points);
// Whether the point falls inside the plot area with a pixel to spare, where
// the user's marker is drawn. Never fails.
bool plot_holds(const Plot& plot, double x, double y);
// Whether a curve drawn through the points (plot_curve) is drawn whole:
// every point lies on the axes and within the area the curve is cut to (the
// frame and a twentieth of a pixel beyond it), so that nothing of it is cut
// at the plot's edge. Never fails.
bool plot_draws_whole(const Plot& plot, const std::vector<PlotPoint>& points);
// Where a point lies that the plot area does not hold, as a caption says it:
// "beyond the right edge of the plot", "below the plot", "above and beyond
// the left edge of the plot", ..., "off the plot's scales" when a coordinate
// has no pixel; empty when the plot holds it. Never fails.
std::string plot_outside_text(const Plot& plot, double x, double y);
// The ringed marker of the user's point, only where the plot holds the
// point, with its label (shortened to 34 characters) to the right of the
// point, else to its left, else over it, within the plot area's width and
// above the point, or below it near the top; where that label would cover
// a text placed before, on the other side above or below, else left out.
// Where a line of the plot crosses the label there, it stands instead at
// the first of those two spots, or of the same two on the point's other
// side, or over and under it slid to either edge while it reaches within 12
// pixels of the point, that no line crosses and that keeps clear of texts
// and within the plot's height. Over the ring it stands clear of it; at
// every spot it keeps off the plot's marks, nearer the ring than any other
// mark, and out of the frame's way. Where a line or a dot lies under it at
// every one of those spots, it stands instead at the nearest spot within 96
// pixels of the point and inside the plot clear of all of them, tied to the
// point by a leader (as plot_mark_label places it so), where there is one,
// else at the nearest such spot anywhere in the plot, so that it hides no
// curve; where lines lie everywhere, a leader away beside the plot in its
// rows where a spot there is clear of them; and where no spot beside the
// point allows even a line under it, it stands further out as
// plot_mark_label places it, clear of the lines. The label has a halo of
// the paper (label_halo). With `keep_label`, a label that would be left out
// beside the point stands further out instead, as plot_mark_label places
// it.
// Where no spot so holds the label clear of every line and dot (a field of
// directions, guides and curves all over the plot), it stands instead in
// the first of its shorter forms that a spot clear of them holds: the value
// without where it stands (label_without_place), then what a time or an
// input gives ("t = 2.4: (-0.74, -0.68)" gives "(-0.74, -0.68)"), then the
// time or input alone ("t = 2.4"), which names the mark, each of the
// values a label of several gives ("w_r = 0.2, peak 3" gives "w_r = 0.2",
// then "peak 3"), a point named with its kind ("(0, 0) unstable node") the
// point alone, and a value named once ("b12 = 1.47e+04") the value alone,
// which its axis names; the caption gives it whole. Where none of them finds such a spot, the
// label is left out, and kept in the plot's left_out_labels for the caption
// to say so (finish_plot_figure does).
void plot_user_marker(Plot& plot, double x, double y, std::string_view label, bool keep_label = false);
// A mark's label without where its value stands, for a plot with no room
// for it whole: "u = 0.98 at c = 2 (2-cycle)" gives "u = 0.98 (2-cycle)",
// the band it names kept; none for a label without " at ". Never fails.
std::optional<std::string> label_without_place(std::string_view label);
// The values a label of several gives, parted by ", " outside brackets
// ("w_r = 0.2, peak 3" gives "w_r = 0.2" and "peak 3"); none for a label of
// one. Never fails.
std::vector<std::string> label_values(std::string_view label);
// The request's ring and dot on a map of categories, at pixel (px, py): the
// dot in the ink, which no category takes, so that it reads as the
// request's and not as a cell of the category drawn in the request's green.
std::string map_request_mark(double px, double py);
// The request's ring and dot (map_request_mark) at the data point (x, y) of
// a plot whose cells show categories, without a label; nothing where the
// point lies off the plot area.
void plot_map_marker(Plot& plot, double x, double y);
// Free text at a data point, moved to stay within x 4..516 and y 56..334,
// with a halo of the paper.
void plot_label(Plot& plot, double x, double y, std::string_view anchor, std::string_view cls,
                std::string_view text);
// Free text as plot_label places it, at the first of the data points `at`
// where it covers no text placed before (the overlay's texts, the tick and
// axis labels, the title, the legend) and no mark, the frame of the plot
// runs through none of its letters, and no line of the plot crosses it,
// else at the first where it covers no text or mark out of the frame's
// way; nothing when there is none. Whether it was placed. Never fails.
bool plot_label_clear(Plot& plot, const std::vector<PlotPoint>& at, std::string_view anchor, std::string_view cls,
                      std::string_view text);
// A data point where a label may stand, with the anchor of its text.
struct LabelAt {
  PlotPoint at;
  std::string_view anchor;
};
// plot_label_clear at spots of their own anchors.
bool plot_label_clear(Plot& plot, const std::vector<LabelAt>& spots, std::string_view cls, std::string_view text);
// The label of a mark of `radius` pixels at the data point (x, y), placed as
// plot_label_clear places it at the spots `beside` (then beside the mark in
// rows, spots_beside's two), where it also stands nearer its mark than any
// other mark. Where a line or a dot would lie under it at every spot beside
// that allows that (and, with `further_out`, where no spot does), it stands
// instead at the nearest spot on a grid of 8 pixels within 96 pixels of the
// mark and inside the plot that covers no text or mark, keeps 3 pixels from
// every line, leader and dot and stands nearer its mark than any other,
// tied to the mark by a leader line that runs over no text, no other mark
// and no leader drawn before, where there is one; else over the line beside
// the mark. Where no spot beside allows that, and with
// `further_out`, further out with a leader, at the nearest spot in the
// figure (on a grid of 8 pixels) clear of texts, marks and the frame whose
// leader runs over no text, no other mark and no leader drawn before, and
// through which none of those runs. Left out where no spot in the figure
// allows that. Whether it was placed. Never fails.
// With `clear_of_curves` (the request's label), where every spot beside
// the mark and near it lies on a line, it stands at the nearest spot in the
// plot clear of the lines a leader away, else at one clear of the curves
// at least (lines of a field of directions and guides under it): beside
// the mark, a leader away, or beside the plot, before it stands over a
// line beside the mark.
// With `clear_of_lines`, it stands only where no line crosses it and no dot
// lies under it: beside the mark, a leader away inside the plot or beside
// it in its rows, or further out; else it is left out (and the caller
// says so, or gives it a shorter form).
bool plot_mark_label(Plot& plot, double x, double y, double radius, const std::vector<LabelAt>& beside,
                     std::string_view cls, std::string_view text, bool further_out = true,
                     bool clear_of_curves = false, bool clear_of_lines = false);
// Spots for the label of a mark of `radius` pixels at the data point
// (x, y), nearest first: right of it, left of it and over or under it, in
// rows 16 pixels apart up to `rows` rows above and below the row through
// its centre. Never fails.
std::vector<LabelAt> spots_beside(const Plot& plot, double x, double y, double radius, std::string_view text,
                                  std::string_view cls, int rows);
// A dot of `radius` pixels in the series' dot class over the plot, unclipped
// (where the label of a mark follows it); nothing off the finite plane.
void plot_mark_dot(Plot& plot, double x, double y, uint64_t series_index, double radius);
// Lines of text in the class, stacked 16 pixels apart: on a backing of the
// paper inside the plot where the block covers no text, mark or line (a
// corner of the plot first, as clearest_corner tries them, else any place
// in the plot area), else under the plot's x label, in a figure taller than
// 340 by the key's rows. The figure's height: 340, or that taller one.
// Nothing, and 340, for no lines. Never fails.
double plot_key(Plot& plot, const std::vector<std::string>& lines, std::string_view cls);
// SVG text appended to the clipped layer as it is.
void plot_push_raw(Plot& plot, std::string_view text);
// A legend entry whose key looks like its series: a line in the series'
// line class, dashed for a dashed curve, or a dot in its dot class for a
// series of dots. The last four added are drawn, each label whole up to
// kLegendLabelChars characters.
inline constexpr size_t kLegendLabelChars = 24;
void plot_legend_entry(Plot& plot, std::string_view label, uint64_t series_index, LegendKey key = LegendKey::Line);
// The body: axes, the clipped marks under the placeholder clip id "CLIPID",
// the overlay, then the legend: its labels whole up to 24 characters (a
// longer one cut, and labels cut alike kept apart), standing as legend_rows
// places them, else stacked on a backing of the paper where it covers no
// line, dot or text in the plot (clear_place), else stacked under the
// plot's x label; and the height of the figure: 340, or taller by the rows
// of a legend under the plot. Never fails.
struct FinishedPlot {
  std::string body;
  double height = 340;
};
FinishedPlot plot_finish_sized(const Plot& plot);
// The body of plot_finish_sized, for a plot whose legend stands above it or
// inside it (no legend, or one that legend_rows places). Never fails.
std::string plot_finish(const Plot& plot);

// ---- Legends ----

// Where one entry of a legend stands: the left end of its key and the
// baseline of its text.
struct LegendSpot {
  double x = 0;
  double baseline = 0;
};
// The spots of a legend's entries above the plot, given newest first with
// the width of each (key, gaps and label): one row that ends at the plot's
// right edge (baseline 37) while the entries fit in the plot's width, the
// newest rightmost; the older entries that do not fit in a second row on
// the title's line (baseline 20), ending at the same edge. None when that
// row would come within 12 pixels of the title's end: the legend then
// stands inside the plot. An entry of the lower row that would stand on one
// of `marks` (a mark at the plot's top edge reaches up into that row) moves
// left past it. Never fails.
std::optional<std::vector<LegendSpot>> legend_rows(const std::vector<double>& widths, std::string_view title,
                                                  const std::vector<MarkDisc>& marks = {});

// Spots for the label of a mark at the pixel point (px, py) further out than
// beside it: rows 16 pixels apart above and below the mark, nearest first,
// from 24 pixels away to the figure's edges, in each the label `gap` pixels
// right of the mark, `gap` pixels left of it, and centred over it.
struct LabelSpot {
  double x = 0;
  double y = 0;
  std::string_view anchor;
};
std::vector<LabelSpot> outward_spots(double px, double py, double gap, double figure_height = 340);

}  // namespace vq
