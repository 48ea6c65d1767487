#pragma once
// The generic chart of values along one axis: named point series drawn as
// lines (with dots when short or asked for), shaded bands that mark which
// category an answer fell into, a swatch legend, and the user's own point.
// The sensitivity, values and prefix figures and the subject's series panels
// draw through it; the path builder and the swatch legend serve other charts
// too. Everything here is a pure function of its arguments.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figures/figkit.h"

namespace vq {

// One point of a series; an invalid point is a gap that lifts the pen. The
// same record carries the user's point, where valid means there is one.
struct SeriesPoint {
  bool valid = false;
  double x = 0;
  double y = 0;
};

struct PlotSeries {
  std::string name;  // may be empty
  std::vector<SeriesPoint> points;
};

// One mark along x; consecutive marks with equal labels form one band, a mark
// without a label is a gap in the bands.
struct BandMark {
  double x = 0;
  std::optional<std::string> label;
  // What the band's key says where the label alone would not tell what it
  // answers ("|R| <= 1: yes"); the label when empty.
  std::string key = {};
};

// What a legend's key draws: a filled square for bars, cells and bands, a
// short line for a series drawn as a line, a dot for one drawn as dots.
enum class SwatchShape { Square, Line, Dot };

// One legend swatch: its label and its key, drawn as what it stands for is
// drawn: the style sheet class, a fill of its own in place of the class
// (a square's), and the dashes of a dashed line ("6 4").
struct SwatchItem {
  std::string label;
  std::string cls;
  SwatchShape shape = SwatchShape::Square;
  std::string fill = {};
  std::string dash = {};
};

// A whole output by name, or one entry of a list output.
struct OutputItemRef {
  std::string name;
  std::optional<size_t> index;
};

// What a chart's axes hold. Counts (entries, nodes, steps along x; a
// number of roots or equilibria up the y axis) get whole ticks only.
// Profiles are values at the points of a grid, continuous from one to the
// next, and their lines never break; nor do lines along an x axis of counts,
// whose samples are whole numbers with no pole between two of them. The
// lines of a function of a continuous axis variable break at a pole.
struct SeriesAxis {
  bool x_counts = false;
  bool y_counts = false;
  bool profiles = false;
  // The series beside the request's own line (the one its point lies on)
  // are comparisons (other ratios, times, coefficients), which the range
  // may cut at the plot's edge rather than flatten the request's line.
  bool comparisons = false;
};

// What a chart shows of one of its series, for the caption and the key:
// how many of its points have a value and how many of those lie off the
// plot (cut at its edge, or shown nowhere); whether it puts a stretch of
// line or a dot inside the plot; whether it was cut at the plot's edge as a
// comparison that would flatten the request's own line, and its value
// farthest from the plot's range; the later series whose line, drawn
// over it, hides it wholly, or where no one does, the later series whose
// lines together hide it; whether the legend gives it a key; and whether
// it is drawn as its dots alone (the answers of whole numbers).
struct SeriesShown {
  size_t points = 0;
  size_t off_plot = 0;
  bool drawn = true;
  bool dots = false;
  bool cut = false;
  double farthest = 0;
  std::optional<size_t> under;
  std::vector<size_t> under_together;
  bool keyed = true;
};

// What a chart shows, for its caption: each series in order, and whether
// the request's mark, of a value other than 0 (`value`), stands within half
// a pixel of the zero line, where it reads as 0: a range narrowed round it
// would have left most of a line off the plot.
struct ChartShown {
  std::vector<SeriesShown> series;
  bool mark_on_zero = false;
  double value = 0;
  // The request's label, left out where no spot holds it (or a shorter
  // form) clear of the lines and dots; empty where it stands.
  std::string left_out_label;
};

// The body of one 520 x 340 chart (clip id "CLIPID"): bands, axes, a line
// (and dots) per series, the bands' legend over them on a backing of the
// paper where it covers no line, dot or the user's point (or above the plot
// where no such place is, or, given `height`, under the plot's x label in a
// figure taller by its rows, whose height is written there), a swatch
// legend for two or more series, and the user's point with its label. No y
// axis and no clip group when there is no y value at all. Given `nowhere`,
// it receives for each series in order the count of its points the plot
// shows nowhere (points_shown_nowhere).
// The y range narrows to the request's value where the range of the values
// would draw it on the zero line, but only where every series keeps most of
// its points in the narrowed range; else the mark's label gives the value.
// Where the request's own line (the one nearest its point) would lie flat
// on the zero line beside comparisons (axis.comparisons) reaching far from
// it, the range is that of the series within a few times its size, and the
// others run off the plot, cut at its edge. A legend key of a series drawn
// wholly under a later one ("(hidden)"), or nowhere on the plot ("(off the
// plot)"), says so; where those notes would push the legend off its rows
// above the plot, such series have no key, and the caption says why. Given
// `shown`, it receives what the chart shows (ChartShown); given `drawn_y`,
// the y axis drawn (left as it is without one). Never fails.
std::string series_figure(const std::vector<PlotSeries>& series, const std::vector<BandMark>& bands, double x_lo,
                          double x_hi, std::string_view x_label, std::string_view y_label,
                          const SeriesPoint& user_point, std::string_view marker_label, std::string_view title,
                          bool mark_points, bool log_x_allowed, bool linear_y_only, const SeriesAxis& axis = {},
                          double* height = nullptr, std::vector<size_t>* nowhere = nullptr,
                          ChartShown* shown = nullptr, AxisScale* drawn_y = nullptr);
// The sentences a caption adds for what a chart keeps from sight, the
// series named by their keys (with two names or more): lines drawn under
// another ("The lines keyed "t = 0" and "t = 0.15" lie under the one keyed
// "t = 0.3"."), comparisons cut at the plot's edge ("The line keyed "r =
// 0.6" reaches 1.5e+16 and runs off the plot at 3 of its 5 points, cut at
// its edge."), lines
// that lie wholly off the plot (which have no key), with `counts` lines
// with points off the plot, cut at its edge toward them, and how many, and
// the request's value
// drawn on the zero line ("At this scale the request's value, 2.5e-05,
// stands on the zero line."), and the request's label left out
// (left_out_labels_text); each sentence starts with a blank. Empty where
// everything shows. Never fails.
std::string hidden_series_text(const std::vector<std::string>& names, const ChartShown& shown, bool counts = true);
// The path data of a series on two scales, cut at the edges of the plot
// area the scales span (clip_to_plot, figkit.h): a gap or a point off an
// axis lifts the pen, and, unless `at_poles` is false, so does a jump of
// more than 140.4 pixels across a sign change (a pole); empty when nothing
// lies inside.
std::string series_path_data(const std::vector<SeriesPoint>& points, const AxisScale& x, const AxisScale& y,
                             bool at_poles = true);
// How many points of a series, on both axes, the plot area of the scales
// shows nowhere: off the plot, with no line to either neighbour that would
// run in to its edge (a gap or a jump at a pole on both sides), or joined
// only to such points, all past the plot, whose lines pass it by. Never
// fails.
size_t points_shown_nowhere(const std::vector<SeriesPoint>& points, const AxisScale& x, const AxisScale& y,
                            bool at_poles = true);
// Appends at most four labelled swatches (the last ones), reading in item
// order, each label whole up to 24 characters (a longer one cut, and labels
// cut to one text kept apart): along the top right in the rows legend_rows
// gives (figkit.h) beside the title, else stacked on a backing of the paper
// in the corner of the plot area from `left` to 504 that covers the least of
// what `out` already draws (clearest_corner); the rows keep off `marks`,
// and the corner off them and off `texts_to_come` (texts drawn after it).
// Never fails.
void legend_swatch(std::string& out, const std::vector<SwatchItem>& items, std::string_view title,
                   double left = kPlotLeft, const std::vector<MarkDisc>& marks = {},
                   const std::vector<TextExtent>& texts_to_come = {});
// "x", or "x[1]" for the first entry of x.
std::string output_item_label(const OutputItemRef& item);

// The class of position k in a family ("vqp-b", "vqp-b2", ... by k modulo 4).
std::string bar_class(size_t k);

}  // namespace vq
