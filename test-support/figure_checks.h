#pragma once
// What a reader of any figure may count on, checked on the document's text:
// no shortened text cuts a number, the tick labels of one axis are distinct,
// the request's mark lies inside the plot area (and a caption that promises
// a mark has one), no text is drawn over another or beyond the figure,
// legend labels are whole (or cut only past 24 characters, and then not
// alike), labels under bars are whole, no line crosses a label inside a plot
// that has no halo of the paper, and every root marked in the complex plane
// has its label. Marks and what stands by them: no label on a mark or
// nearer another mark than its own, no leader over a label, a mark or
// another leader, the request's ring on its own stem, no key over lines or
// marks while a corner is clear, no text struck through by the frame, and
// arrowheads large enough to see. And of what the plots draw: something in
// every frame, as many things as the caption counts, profiles of grid
// values as whole lines, data over more than a sliver of its axes, three
// labelled ticks on a log axis and whole ones on an axis of counts. And of
// what the drawing holds: no coordinate far outside the figure, a colour
// and a key for every category, the request's mark visibly at its value,
// lines dotted at every point or none, labels clear of other marks and lines
// where a clear spot beside their own (or a leader away) lets them be, a
// map's ring on the request's own category, headlines shortened by whole
// words. And of what a plot keeps from sight: most data on the plot or the
// caption says how much is off, the request's line not flattened by a
// comparison, keys of hidden lines that say so. And of what the plot
// draws of a system: paths that follow it within a pixel or two, none
// across an invariant curve or on past a singular line, each said once by
// the caption, and the request's label over no curve while a clear spot is
// free.
// Texts are measured with the kit's own widths (text_extent.h), upright or
// turned a quarter, in translated panels, so a check passes or fails the
// same on every machine and is quick enough to run over many random
// requests. Compiled once into vq-test-figchecks, which links the engine.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vq::figcheck {

// The ink of DejaVu's glyphs above and below the baseline, in ems: the
// ascender of "l" and the descender of "y".
inline constexpr double kAscent = 0.76;
inline constexpr double kDescent = 0.24;
// How far a mark's centre may stray past the plot area's edge: the kit
// allows a pixel for rounding.
inline constexpr double kMarkSlack = 1;
// How far two texts may meet before one is over the other: less than a
// stroke of a glyph.
inline constexpr double kOverlapTolerance = 0.5;

struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// One text element as the document draws it.
struct DrawnText {
  std::string cls;
  std::string text;    // entities decoded
  std::string anchor;  // "start", "middle" or "end"
  double x = 0, y = 0;  // the anchor point in document pixels
  bool rotated = false;
  int panel = 0;  // the translated group it is drawn in; 0 outside any
  Box box;        // its ink, estimated from the kit's widths
  bool halo = false;  // stroked in the paper's colour under its fill
};

// A straight piece of a drawn line, in document pixels.
struct Segment {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int panel = 0;
};

// The figure's paper, as documents write it (the dark theme swaps it).
inline constexpr std::string_view kPaper = "#f7f5f1";

// One tag of the document in order, start or end, with the offset and panel
// of the group it is drawn in and, for a text, its decoded content.
struct Element {
  std::string tag;
  double dx = 0, dy = 0;
  int panel = 0;
  std::string text;
};

struct FigureLayout {
  double width = 520, height = 340;  // the document's own size
  std::vector<DrawnText> texts;
  std::vector<Box> frames;  // plot frames and clip rectangles, in document pixels
  std::vector<std::pair<double, double>> marks;  // centres of the request's marks ("vqp-m")
  std::vector<std::pair<double, double>> dots;   // centres of other dots of 6 pixels (marked roots and points)
  std::vector<Segment> lines;  // every path, line and outlined circle but the grid
  std::vector<Box> backings;   // rectangles filled with the paper (a legend's backing)
  std::string caption;
  std::vector<Element> elements;  // every tag in document order
  std::string svg;  // the document itself, for the checks of what its plots draw
};

// The points of a path's data, subpath by subpath: absolute M, L, H, V and
// Z, as the figures write them.
std::vector<std::vector<std::pair<double, double>>> path_subpaths(const std::string& d, double dx, double dy);

// The straight pieces of a path's data, each subpath's points joined in turn.
void path_segments(const std::string& d, double dx, double dy, int panel, std::vector<Segment>& out);

// The value of attribute `name` in a start tag, as written; empty when absent.
std::string attribute(std::string_view tag, std::string_view name);

double number_attribute(std::string_view tag, std::string_view name, double otherwise = 0);

// The character data of an element's content: inner tags dropped, the
// entities the documents write (&amp; &lt; &gt; &quot;) decoded.
std::string decoded_text(std::string_view content);

// "translate(a,b)" and "rotate(r)" of a transform attribute.
struct Transform {
  double dx = 0, dy = 0, rotate = 0;
};
Transform parse_transform(const std::string& text);

// The box of a text of `width` pixels drawn from its anchor point, upright
// or turned a quarter (the kit's y-axis label).
Box text_box(double x, double y, double width, double size, std::string_view anchor, double rotate);

// Where a walk over a figure's tags stands: the offsets and panel of the
// groups around the tag (a group that moves its contents starts a panel), and
// whether the tag lies inside a clip path.
struct TagScope {
  struct Group {
    double dx = 0, dy = 0;
    int panel = 0;
  };
  std::vector<Group> groups{{}};
  int panels = 0;
  bool in_clip = false;
  const Group& group() const { return groups.back(); }
  // Follows the start or end of a group or a clip path; false for any other
  // tag.
  bool follow(std::string_view tag) {
    if (tag.starts_with("<g ") || tag == "<g>") {
      const Group g = groups.back();
      const Transform t = parse_transform(attribute(tag, "transform"));
      const bool moved = t.dx != 0 || t.dy != 0;
      groups.push_back({g.dx + t.dx, g.dy + t.dy, moved ? ++panels : g.panel});
    } else if (tag.starts_with("</g")) {
      if (groups.size() > 1) groups.pop_back();
    } else if (tag.starts_with("<clipPath")) {
      in_clip = true;
    } else if (tag.starts_with("</clipPath")) {
      in_clip = false;
    } else {
      return false;
    }
    return true;
  }
};

// The texts, frames, marks and caption of a figure document.
FigureLayout figure_layout(std::string_view svg);

// The texts of one class ("vqp-t" tick labels, "vqp-ht" cell values), in
// document order.
std::vector<std::string> texts_of_class(const FigureLayout& layout, std::string_view cls);

// ---- Legend keys and the colours of categories ----

// One drawn element that paints: its panel (as figure_layout counts
// panels), its tag name, its paint as written (class, fill, dashes, fill
// opacity) and, for a legend key (a square of 12 by 10, a short level line
// or a small dot written directly before a legend text of class "vqp-lt"),
// the label beside it.
struct PaintedMark {
  int panel = 0;
  std::string tag;  // "rect", "path", "line", "circle", "polyline" or "polygon"
  std::string cls, fill, dash, opacity;
  bool key = false;
  std::string label;  // a key's legend text, entities decoded
};

// Whether a path's data is one level line of at most 16 pixels ("M x,y L x2,y").
bool short_level_line(const std::string& d);

// Every painted element of a document outside its clip paths, with the
// legend keys marked. The frame ("vqp-f"), the grid ("vqp-g") and the
// backings of the paper are no marks.
std::vector<PaintedMark> painted_marks(std::string_view svg);

// The keys of a legend that look like nothing drawn: a square key whose
// fill (class or colour, and opacity) fills no shape of its panel, a line
// key whose class and dashes draw no line there (a solid key of a dashed
// curve, a square of a curve), a dot key whose class draws no dot.
std::vector<std::string> legend_key_faults(std::string_view svg);

// Legend labels of one panel that read the same ("H = 125" twice).
std::vector<std::string> alike_legend_faults(std::string_view svg);

// The colour a key shows, whatever its opacity: its family's colour for a
// class of the style sheet's families ("vqp-b2", "vqp-s2", "vqp-c2" and
// "vqp-d2" are one green), else its own fill without alpha.
std::string key_colour(const PaintedMark& key);

// The category a key names: its label, or what follows the last ": " of a
// band key that says what it answers ("|R| <= 1: yes" names "yes").
std::string key_category(const std::string& label);

// One answer's figures (their documents in order, with their slugs): a
// category whose keys show different colours in them, as "yes" would that
// is pink in one figure and green in the next.
std::vector<std::string> category_colour_faults(
    const std::vector<std::pair<std::string, std::string>>& slug_and_svg);

// A title shortened inside a word or a bracket: the part before an
// ellipsis leaves a bracket open, or ends on letters that are no whole word
// of `words` (the words of the texts the title is made from). A list's own
// ellipsis (", ...") is no cut. Without `brackets` a cut inside brackets is
// allowed (a formula cut between its whole terms).
std::vector<std::string> title_cut_faults(const std::string& title, const std::vector<std::string>& words,
                                          bool brackets = true);

// The whole words of texts (letters, digits and "_"), for title_cut_faults.
std::vector<std::string> words_of(const std::vector<std::string>& texts);

// ---- The four properties; each fault is one line naming what a reader sees ----

bool is_digit(char c);

// Whether the text before an ellipsis ends inside a number: on a digit, on
// an exponent's "e", "e-" or "e+" after a digit, or on a sign that is not an
// operator (no operand before it: "= -", "(-").
bool ends_in_number(std::string_view head);

// Whether the text after an ellipsis starts inside a number: on a digit, or
// on a point and a digit.
bool starts_in_number(std::string_view tail);

// Texts shortened inside a number: an ellipsis ("..." or "…") that a number
// runs into or out of ("2.946...", "b...5541", "-1.5e-...").
std::vector<std::string> cut_number_faults(const FigureLayout& layout);

bool is_number_text(const std::string& text);

// Number tick labels (class "vqp-t") of one axis that repeat: an x axis's
// labels share their baseline and are centred, a y axis's share their x and
// end there; each panel has its own axes. Words under the bars of a chart
// ("unstable", "unstable") name their entries and may repeat.
std::vector<std::string> repeated_tick_faults(const FigureLayout& layout);

// A mark of the request outside every plot area, or a caption that says the
// request is marked ("Marked: ...", "the ring marks ...") over a figure
// without a mark.
std::vector<std::string> mark_faults(const FigureLayout& layout);

// Whether two boxes overlap by more than kOverlapTolerance both ways.
bool boxes_meet(const Box& a, const Box& b);

// Texts drawn over one another, or reaching beyond the figure's edges by
// more than kOverlapTolerance.
std::vector<std::string> overlap_faults(const FigureLayout& layout);

// ---- Legends, labels under bars, labels on lines, labels of roots ----

// Legend labels are whole up to this many characters.
inline constexpr size_t kLegendChars = 24;

size_t char_count(std::string_view text);

bool has_ellipsis(std::string_view text);

// The text before and after its ellipsis (the head alone for a text cut at
// its end; the whole text and no tail for one not cut).
std::pair<std::string, std::string> cut_parts(const std::string& text);

// Whether a cut label reads like another: what it shows of its head and its
// tail could both belong to the other ("unstable..." beside "unstable
// sp...", two labels cut to one text); a middle cut whose tail differs
// ("diri...hlet", "diri...mann") tells them apart.
bool reads_alike(const std::string& cut, const std::string& other);

// Legend labels ("vqp-lt") cut at their end though shorter than 24
// characters, and cut labels that read like another label of the same
// panel. (A label cut in the middle is one past that length, cut so that
// what tells it from another shows.)
std::vector<std::string> legend_faults(const FigureLayout& layout);

// Words under the bars of a chart ("vqp-t" texts below the plot that are no
// numbers) cut short: "back...", "un...".
std::vector<std::string> bar_label_faults(const FigureLayout& layout);

// Whether a piece of a line passes through the box shrunk by the tolerance.
bool segment_crosses(const Segment& s, const Box& box);

bool box_holds(const Box& outer, double x, double y);

// Labels inside a plot that a drawn line crosses while they have no halo
// of the paper (nor stand on a backing of it).
std::vector<std::string> crossed_label_faults(const FigureLayout& layout);

// In a figure of the complex plane (axes "Real part" and "Imaginary
// part"), fewer labels ("vqp-mt" and "vqp-vt" texts other than the title)
// than marked roots (the "vqp-m" marks and the dots of 6 pixels); or a key
// entry "p2: ..." whose tag "p2" is drawn nowhere, so that the whole label
// lists a root no mark is labelled as (the key's lines still count as
// labels above); or numbered tags that skip a number ("p2" with no "p1"
// drawn, as a tag or at the head of a label "p1 = ...").
std::vector<std::string> root_label_faults(const FigureLayout& layout);

// ---- What the plots draw: something, what the caption counts, profiles
// whole, data spread over its axes, log axes readable, counts on whole
// ticks ----

// One drawn element of a plot, in document pixels.
struct InkElement {
  std::string tag;  // "path", "circle" or "rect"
  std::string cls;
  std::string fill;  // a fill of its own, as written
  bool dashed = false;
  bool arrow_shaft = false;  // a path followed by its arrow head
  bool key = false;          // a legend's key: drawn just before a legend text ("vqp-lt")
  int panel = 0;
  std::vector<std::vector<std::pair<double, double>>> subpaths;  // a path's points, subpath by subpath
  double cx = 0, cy = 0, r = 0;                                   // a circle
  Box rect;                                                       // a rectangle
};

// One grid line of an axis, and the value its tick label shows, if any.
struct AxisTick {
  double px = 0;  // the grid line's pixel along the axis
  std::optional<double> value;
};

struct PlotAxis {
  int panel = 0;
  bool x = true;
  std::string label;  // the axis label as drawn, empty when none
  std::vector<AxisTick> ticks;  // in pixel order
};

struct PlotInk {
  std::string id;  // the document's id ("vqm-slope-field-phase")
  std::vector<std::pair<int, Box>> frames;  // the plot frames with their panels
  std::vector<InkElement> elements;
  std::vector<PlotAxis> axes;
};

// The frames, drawn elements and axes of a figure document.
PlotInk plot_ink(std::string_view svg);

// A box grown by `by` on every side.
Box grown(const Box& b, double by);

// Whether a drawn element puts data on the plot inside `frame`: a curve or
// arrow with a stretch of line inside it, a dot or the request's mark, a
// bar or a cell. Guides (dashed lines), the bands behind a curve (as tall as
// the plot) and legend swatches are no data.
bool draws_data(const InkElement& e, const Box& frame);

// The caption's first sentence, to name a figure in a fault.
std::string caption_head(const std::string& caption);

// A plot frame with nothing drawn in it: no curve, bar, cell, dot or mark
// (bars of value 0, without height, show nothing).
std::vector<std::string> empty_plot_faults(const FigureLayout& layout);

// The count a caption states in `text` right after `before` and before
// `after` ("the direction at 135 grid points"): digits or a number word.
std::optional<long> stated_count(const std::string& text, std::string_view before, std::string_view after);

// The curves drawn inside a frame's panel: solid lines of the first three
// series classes with a stretch inside the frame, arrow shafts apart.
std::vector<const InkElement*> drawn_curves(const PlotInk& ink, int panel, const Box& frame);

// Whether a point lies on the frame's edge, to 0.6 pixels.
bool on_frame_edge(const Box& frame, double x, double y);

// Whether a curve has a point beyond the frame's edge, or a piece that ends
// on the edge (cut there as it left): it leaves the plot.
bool leaves_frame(const InkElement& e, const Box& frame);

// A caption that counts more (or fewer) of what the plot draws than it
// draws: slope segments ("the direction at 135 grid points"), solution
// curves ("with 3 solutions stepped"), trajectories ("two trajectories",
// "from 8 starts", "from 8 starting points", "from four starting states",
// "from one start"), the answers of a varied input ("(41 solutions)",
// less those "13 of them" the caption leaves out), the cells of a map
// ("each of the 13 x 9 cells", where blank cells go unsaid);
// trajectories or orbits that run off the plot while the caption does
// not say so ("3 trajectories run off the plot", "Both orbits run off");
// and an asymptotically stable equilibrium whose every trajectory runs off
// the plot while the caption does not say that they return.
std::vector<std::string> caption_count_faults(const FigureLayout& layout);

// How many trajectories or orbits a caption says run off the plot ("One
// trajectory runs off the plot", "4 trajectories run off the plot", "Both
// orbits run off the plot"); 0 where it says none do.
long said_run_off(const std::string& caption);

// Whether the gap between a line's pieces, from the end of one to the start
// of the next, lies off the plot: both on the edge of a frame of the panel,
// where the line was cut as it left and came back.
bool edge_gap(const PlotInk& ink, int panel, const std::pair<double, double>& end,
              const std::pair<double, double>& start);

// Whether the figure is a profile of grid values: the subject's profiles
// ("...-profiles") and the entries of a list drawn against their index.
bool profile_figure(const PlotInk& ink);

// A profile of grid values drawn as more than one line: the data is
// continuous from node to node, and no line of it may break.
std::vector<std::string> broken_profile_faults(const FigureLayout& layout);

// Lines along an x axis of counts (the label names one, as `counts` tells)
// broken between two neighbouring samples: a value of a whole-number input
// has no pole between two whole numbers, so its line runs from sample to
// sample and lifts only where a sample has no value. The samples are the
// dots drawn along the lines; a break with no dot of any line between its
// ends skips no sample, unless the caption says values are left out.
std::vector<std::string> unjoined_count_faults(const FigureLayout& layout,
                                                      bool (*counts)(std::string_view axis_label));

// The share of an axis that the plot's data covers, where all of it lies
// inside the frame: data whose values differ but that covers less than 2 %
// of the axis would show on an axis zoomed to it. The data are the points
// of curves and the centres of dots and marks.
inline constexpr double kLeastDataShare = 0.02;

// Pixels per unit of an axis, from its first and last labelled ticks; none
// with fewer than two.
std::optional<double> pixels_per_unit(const PlotAxis& axis);

// Whether a panel's axes have one scale, a unit as long across as up (the
// complex plane, vectors, cobwebs): there neither axis is zoomed alone.
bool equal_scales(const PlotInk& ink, int panel);

std::vector<std::string> narrow_data_faults(const FigureLayout& layout);

// Whether the ticks of an axis read as a linear scale: two labelled ticks
// a whole number of steps of 1, 2 or 5 times a power of ten apart, each a
// multiple of the step.
bool reads_linear(const PlotAxis& axis);

// A logarithmic axis, or one whose ticks tell no scale, with fewer than
// three labelled ticks: an axis whose two labels are no whole number of
// steps of a linear scale apart (an axis of counts over 0 and 1 is one),
// or that has one label or none, is logarithmic or degenerate.
std::vector<std::string> log_tick_faults(const FigureLayout& layout);

// Ticks that are not whole numbers on an axis of counts (the label names
// one, as `counts` tells): the labelled ticks, and the grid lines between
// them by the scale they set.
std::vector<std::string> integer_tick_faults(const FigureLayout& layout,
                                                    bool (*counts)(std::string_view axis_label));

// ---- What the drawing holds: coordinates near the figure, a colour and a
// key for every category, the request's mark at its value, the approach to
// a stable equilibrium, what a caption counts, labels clear of other marks,
// texts shortened by whole words ----

// How far beyond the figure's edges a drawn coordinate may lie. Lines are
// cut at the plot's edge before they are written; renderers draw lines
// wrong past a few million pixels (cairo's 24.8 fixed point ends at 8.4e6).
inline constexpr double kFarCoordinate = 100;

// The coordinate of a drawn element (a path's points, a line's ends, a
// circle's centre, a rectangle's corners) farthest from the figure: how far
// beyond its edges it lies, 0 when all lie within.
double farthest_coordinate(const FigureLayout& layout);

// A drawn coordinate more than kFarCoordinate beyond the figure, named by
// the farthest one.
std::vector<std::string> far_coordinate_faults(const FigureLayout& layout);

// Keys of categories (the squares beside legend texts) of one panel that
// show one colour under two labels, shapes filled in a category's paint (a
// cell, a bar, a band) that no key of their panel shows, where the panel has
// square keys, and kinds whose cells the caption counts ("(saddle 60,
// center 6 cells)", "yes: 12 cells") that have no key: two kinds that read
// as one, or a kind the key leaves out.
std::vector<std::string> category_key_faults(std::string_view svg);

// The category each labelled bar of a bar chart shows: a word under its bar
// (a "vqp-t" text under the plot that is no number) and the colour of the
// bar, as key_colour gives it. For the fixed colours of categories.
std::vector<std::pair<std::string, std::string>> bar_label_colours(std::string_view svg);

// The numbers of a text ("c = 1.4, y = 1.297e+10" gives 1.4 and 1.297e10),
// not the digits inside a name ("y0", "lambda_1").
std::vector<double> numbers_in(std::string_view text);

// How near the zero line a value other than 0 may be drawn before it reads
// as 0: a range more than about 500 times the value swamps it.
inline constexpr double kSwampedPixels = 0.5;

// The request's mark drawn on the zero line of a linear y axis, within
// kSwampedPixels of it, while the caption's "Marked" sentence gives the
// axis a value ("gives y = 3", "y = 1.297e+10" on an axis "y(t)",
// "amplitude 2e-09" on one "Amplitude") that is not 0 but that the axis
// draws within those pixels of zero: a range that swamps the value marked.
// A mark on the cells of a map marks a cell, not a value, and is left be;
// so is a mark whose own line stays near zero while other lines swamp it
// (it is as near 0 as it looks beside them; flattened_request_faults asks
// whether that line is the request's own), or a mark that a range within
// eight times its value would leave most of a line off the plot beside,
// or one whose caption says that it stands on the zero line at this scale.
std::vector<std::string> swamped_mark_faults(const FigureLayout& layout);

// Dots of a line's own series at some of its points but not at all of
// those inside the plot (a long series dotted only at its first 64).
std::vector<std::string> partial_dot_faults(const FigureLayout& layout);

// Whether a text is the headline above a plot: the title line at (96, 20)
// of its panel.
bool headline(const FigureLayout& layout, const DrawnText& text);

// Headlines and axis labels shortened inside a word or a number: the word
// before the ellipsis is no whole word of `words`, or a number runs into it
// (a fraction's "1763/" included). A formula cut between its whole terms
// may leave a bracket open.
std::vector<std::string> cut_word_faults(const FigureLayout& layout, const std::vector<std::string>& words);

// Headlines cut short with an ellipsis ("stable star (proper node):
// asymptotically..."), whatever words they are cut between: a headline is
// shortened to whole words that say less, or says the rest in the caption.
// A list's own ellipsis (", ...") is no cut.
std::vector<std::string> cut_headline_faults(const FigureLayout& layout);

// How far a spot beside a mark must keep from every line, dot and text to
// count as clear.
inline constexpr double kClearSpotMargin = 4;

// How far from its mark a label may stand, tied to it by a leader, before a
// reader no longer finds it: a quarter of the plot's width; and how far a
// spot so far out must keep from every line, dot and text to count as
// clear.
inline constexpr double kLeaderReach = 96;
inline constexpr double kLedSpotMargin = 6;

// Labels of marks (the request's and a marker's) that lie over a line or a
// dot other than their own mark, whatever room the figure has elsewhere:
// the pieces of line through their box and the dots that meet it.
std::vector<std::string> covered_label_faults(const FigureLayout& layout);

// Labels of marks that lie over a line or a dot other than their own mark
// (a dashed guide through the plot and the other series included, halo or
// none) while a spot beside their mark (right or left of it, or over or
// under it, in rows 16 pixels apart up to two above and below, inside the
// plot of a mark inside one) is clear of every line, dot, mark and text by
// kClearSpotMargin and stands nearer their mark than any other; or, where
// none is, while a spot further out within kLeaderReach of the mark, on a
// grid of 8 pixels inside its plot, is clear so by kLedSpotMargin, stands
// nearer their mark than any other, and a leader from the mark to it would
// run over no text, no other leader, no other mark and no curve, path or
// profile.
std::vector<std::string> crowded_label_faults(const FigureLayout& layout);

// In a map of cells (a caption that speaks of cells), the request's ring
// whose centre shows another category than the one the caption's sentence
// of the mark ("Marked: ...", "the ring marks your inputs, which give ...")
// names: the colour of the last cell or disc in a category's paint drawn
// under it is not that of the named category's key. The cells are runs at
// their centres; the request's own point gives its own category, and the
// figure shows that one at its mark.
std::vector<std::string> own_category_faults(const FigureLayout& layout);

// What a figure's layout does wrong: texts over one another or beyond the
// figure, marks off the plot and captions that promise a mark not drawn,
// and what mark_and_key_faults finds; empty for a sound figure. The figure
// tests' check of every document.

std::vector<std::string> layout_faults(std::string_view svg);

// ---- Marks and their labels, keys inside a plot, the frame, arrows ----

// A mark of a plot: a dot of at least this radius, or the request's ring
// with its dot. Smaller dots are samples of a line (a series' points, the
// starts of orbits, a bifurcation diagram's points) and read as the line.
inline constexpr double kMarkRadius = 4;

struct Mark {
  double x = 0, y = 0, r = 0;
  int panel = 0;
  bool ring = false;             // the request's ring ("vqp-k")
  std::vector<size_t> elements;  // the circles that draw it, by element index
};

// The box of every text element with content (the text's entry in
// layout.texts), -1 for other elements.
std::vector<int> element_texts(const FigureLayout& layout);

// Whether each element is drawn inside a clipped group.
std::vector<bool> clipped_elements(const FigureLayout& layout);

// The marks the document shows: dots in the dot classes and the request's
// ring and dot ("vqp-m", "vqp-k"), concentric circles as one mark, left out
// where a clip path hides them.
std::vector<Mark> layout_marks(const FigureLayout& layout);

// How far a box keeps from a mark's edge; negative where it covers the mark.
double mark_gap(const Mark& m, const Box& b);

std::string point_text(double x, double y);

// The mark whose label a text is: the mark drawn just before it (a leader
// line between them), for the labels of marks ("vqp-mt", "vqp-vt"); none
// for other texts.
std::optional<size_t> labelled_mark(const FigureLayout& layout, const std::vector<Mark>& marks, size_t element);

// A graph's node name, written on its node: a text centred on the circle
// drawn just before it, its baseline within the circle.
bool node_name(const FigureLayout& layout, size_t element);

// Texts drawn over a mark (but the axes' texts), and labels of marks that
// stand nearer another mark than their own (so that they read as the
// other's) without a leader line to their own.
std::vector<std::string> mark_label_faults(const FigureLayout& layout);

// How far a point lies from a piece of a line.
double point_segment_distance(double x, double y, const Segment& s);

// Whether two pieces of lines cross.
bool segments_cross(const Segment& a, const Segment& b);

// Leader lines (the grey "vqp-f" paths from a mark to its label) that cross
// a text, another leader or a mark other than the one they start from.
std::vector<std::string> leader_faults(const FigureLayout& layout);

// In a figure of stems (a vertical line up to a mark, two or more), the
// request's ring among the stems that sits on none of their marks.
std::vector<std::string> ring_faults(const FigureLayout& layout);

// The dots a key must not cover: every filled circle, whatever its size.
std::vector<std::pair<Box, int>> layout_dots(const FigureLayout& layout);

// The stroke of a legend's key, a level line this long at most.
inline constexpr double kKeyStroke = 14.5;

// Keys inside a plot (a legend on a backing of the paper) that cover a
// line or a dot: a key hides the data under it, and a figure that finds no
// clear place for it inside the plot sets it under the plot.
std::vector<std::string> key_faults(const FigureLayout& layout);

// Texts that the plot's frame runs through.
std::vector<std::string> frame_faults(const FigureLayout& layout);

// The arrowheads a reader can see: at least this long from tip to base.
inline constexpr double kArrowLength = 3;

// Arrowheads (closed three-point paths in a dot class) shorter than
// kArrowLength inside the plot.
std::vector<std::string> arrow_faults(const FigureLayout& layout);

// What a figure does wrong by its marks, leaders, keys, frame and arrows;
// empty for a sound figure.
std::vector<std::string> mark_and_key_faults(std::string_view svg);


// ---- Curves that reach what they mark, and figures that write their
// answer ----

// How far a drawn line may turn at one of its samples, in pixels, before
// the function between its samples may lie further than a pixel from it (a
// smoothly turning curve lies within a quarter of the turn of the lines
// between samples): a figure samples on until its lines turn by three at
// most, and says so where they still turn by more once its samples are
// spent; the points are written to a tenth of a pixel.
inline constexpr double kLargestBend = 4;

// How far from its curve a mark that lies on it may stand: the pixel of
// rounding of the mark and of the line's points.
inline constexpr double kOnCurve = 1;

// The pixel of a value on a panel's axis, read from its labelled ticks:
// linear where they are evenly valued, logarithmic where their logarithms
// are; none where neither holds or fewer than two ticks are labelled.
std::optional<double> axis_pixel_of(const PlotAxis& axis, double value);

// The request's mark against the curves of its panel: in a figure of
// sampled functions (sampled_function_figure), where a curve has a sample at
// the mark's x (the request's own value sampled), the mark lies on one of
// the curves sampled there; where the mark's label names a peak
// or the largest value ("w_r = 10, peak 1", "no peak: largest 23.3"), the
// mark stands at that value, on a curve, and no curve of its panel rises
// above it.
std::vector<std::string> curve_mark_faults(const FigureLayout& layout);

// Whether a figure draws a function sampled along its x axis, which a
// figure may sample as finely as it bends: the responses of an oscillator,
// a value against a coefficient, the profiles of a solution against
// position, and the answer against a varied input (without dots at its
// samples, which a varied whole number draws).
bool sampled_function_figure(const FigureLayout& layout);

// In a figure of sampled functions, a line that turns at a sample by more
// than kLargestBend pixels from the straight line between its neighbours:
// the function between the samples is drawn coarser than a pixel (a peak
// stepped over shows as a corner, or not at all), while the caption does
// not say that the lines there only join the samples (a function that
// turns faster than any allowance of samples resolves).
// (A count drawn as steps, every run level or upright, jumps by design.)
std::vector<std::string> unresolved_curve_faults(const FigureLayout& layout);

// A mark of the request that stands at one of the answer's values, across
// or up, which the caption's "Marked" sentence gives (to 4 significant
// digits), while no text of the figure but its tick and axis labels gives
// any of the answer's values the sentence gives: a headline cut before the
// answer, a mark without a label. (A mark at an input's value, or on a cell
// of a map, marks no answer's value.) A label that no spot holds clear of
// the lines is left out, and the caption that says so and quotes it gives
// its values instead.
std::vector<std::string> unwritten_answer_faults(const FigureLayout& layout, const std::vector<double>& answer);
// ---- What a student checking an answer reads: labels clear of the frame,
// values over bars with headroom, axis labels whole, counts as steps or
// dots, the request's colour, a stability key the caption keeps ----

// How near a plot frame's line a label may come before the line reads as
// its edge and the label as cut by it.
inline constexpr double kFrameClearance = 2.5;

// Labels inside or beside a plot (not tick labels, axis labels, headlines or
// legend rows, and not values over bars) that end or start within
// kFrameClearance of a frame's line without the line running through them
// (frame_faults): they look cut by the frame.
std::vector<std::string> frame_touch_faults(const FigureLayout& layout);

// Values over or under bars ("vqp-bt" texts in a plot) that reach within
// kFrameClearance of the frame's top or bottom line, or run over it: the
// value axis leaves them no headroom.
std::vector<std::string> bar_headroom_faults(const FigureLayout& layout);

// Axis labels (their lines joined) shortened with an ellipsis (a list's
// own after two of its items, "q0, q1, ...", aside): an axis label is
// wrapped, not cut.
std::vector<std::string> cut_axis_label_faults(const FigureLayout& layout);

// Lines up a y axis of counts (the label names one, as `counts` tells)
// that run on a slope: a count is a whole number everywhere, and a line
// from one count to the next at a slant reads values between them. Counts
// are drawn as steps (level runs joined upright) or as dots.
std::vector<std::string> sloped_count_faults(const FigureLayout& layout,
                                             bool (*counts)(std::string_view axis_label));

// The request's mark and label are green, as is a series or category whose
// key is green: where the mark stands on something else (a line, a band, a
// cell or a bar of another colour, whose key names it), its label (or, for
// a mark without one, the label the caption says is left out, or the
// headline) names what it marks, or the request's
// own category among the keys, so that the green does not read as the
// green key's. Where lines meet at the mark (profiles at a held end), it
// stands on each of them. A label naming a series or category the figure
// does not draw ("t = -1" beside keys of other times, a type no cell takes)
// marks what is missing, a fault of another kind, and is left be.
std::vector<std::string> request_colour_faults(const FigureLayout& layout);

// A figure whose caption says a branch loses stability at a value ("... =
// V (dashed) is where C+ and C- lose stability") while solid lines are its
// stable ones: a solid line of that branch running past V contradicts it.
// And a branch the caption says appears at a value ("appears at rho = 1")
// starts there.
std::vector<std::string> stability_key_faults(const FigureLayout& layout);
// ---- What a plot keeps from sight ----

// Whether a caption says that some of the data lie off the plot ("lies off
// the plot", "cut at its edge", "run off").
bool says_off_plot(const std::string& caption);

// Most of a figure's data off the plot while its caption says not how much:
// a chart of the answers of a varied input ("(41 solutions)") whose lines
// show fewer than half of them inside the plot (a piece that ends on the
// top or bottom edge was cut there) while no "K of them ... off the
// plot" counts half the rest; or lines along x that run off the plot's top
// or bottom edge for more of its width than they show (off until they come
// back, or to the plot's end), the caption saying nothing of it.
std::vector<std::string> off_plot_data_faults(const FigureLayout& layout);

// The request's own line flattened by a comparison: the request's mark on
// the zero line of a linear axis, the keyed lines through it all within a
// pixel of zero all along, while another keyed line reaches a quarter of
// the plot from zero and the figure gives the mark a value (in the
// caption's "Marked" sentence or the mark's label, a number the x axis puts
// at the mark and the request's inputs aside) that is not 0 but that the
// axis draws within kSwampedPixels of zero. The lines of a chart of the
// answers of a varied input ("(41 solutions)") are entries of the request's
// own answer, and lines without keys (solutions through a slope field) a
// field round it: no comparisons. (A log axis draws no zero line.)
std::vector<std::string> flattened_request_faults(const FigureLayout& layout);

// Whether a key's label says its line is hidden ("hidden", "under ...",
// "off the plot").
bool says_hidden(const std::string& label);

// Legend keys of lines the plot does not show while their labels do not
// say so: no line of the key's class and dashes inside the plot, or every
// stretch of it inside the plot within a pixel of a solid line drawn after
// it (over it) and no dot of its series that a later dot does not cover.
std::vector<std::string> hidden_key_faults(const FigureLayout& layout);

// ---- What a sweep over one input reads as: whole numbers as dots, figures
// of one answer apart, values off the plot counted, axes wider than
// rounding, counts apart from lists, the request's dot apart from the
// categories, labels of marks whole, the request's own line readable ----

// Lines along an x axis of whole numbers (an input that takes whole values,
// varied over them, as `whole` tells from the axis label) that run on a
// slope from one sample to the next: the answer has no value between two
// whole numbers, and a line there reads values that are not. Dots alone,
// or steps (level runs joined upright), are the drawing.
std::vector<std::string> joined_whole_number_faults(const FigureLayout& layout,
                                                    bool (*whole)(std::string_view axis_label));

// One answer's figures, by slug and title: two with one title, which
// leave the reader to guess what tells them apart (the two occurrences of
// a number in a formula varied, each under "... as the number 2 in f
// varies").
std::vector<std::string> alike_title_faults(const std::vector<std::pair<std::string, std::string>>& slug_and_title);

// Lines of data cut at a plot's top or bottom edge, toward a value the plot
// does not show, while the caption counts no values off the plot: in a
// chart of the answers of a varied input ("(41 solutions)") no "K of them
// ... off the plot"; elsewhere no sentence that says lines run off the
// plot. A line drawn to the plot's edge reads as data that ends there.
std::vector<std::string> uncounted_cut_line_faults(const FigureLayout& layout);

// How narrow an axis's range may be beside its values before it shows no
// more than the rounding of one value: the answers carry 12 significant
// digits, and a range within a billionth of its values draws their last
// digits as if they were a curve.
inline constexpr double kLeastAxisShare = 1e-9;

// Axes whose labelled ticks span less than kLeastAxisShare of their size
// ("0.708499999999" to "0.7085"): an axis zoomed into rounding.
std::vector<std::string> rounding_axis_faults(const FigureLayout& layout);

// A caption where a count runs on from a list of numbers ("from the profile
// 0, 34, 98, 0, 3 step(s) each"): the count reads as one more entry.
std::vector<std::string> listed_count_faults(const std::string& caption);

// In a map of cells with a key of categories, the request's dot ("vqp-m")
// painted in the colour of one of the keys: it reads as a cell of that
// category, whatever the request's own is.
std::vector<std::string> request_dot_colour_faults(const FigureLayout& layout);

// Labels of marks ("vqp-mt" texts other than the headline, "vqp-vt")
// shortened inside a word, as title_cut_faults tells with `words` ("(1, 1)
// degenerate (line of equi..."): a label is shortened by whole words, or
// not at all.
std::vector<std::string> cut_mark_label_faults(const FigureLayout& layout, const std::vector<std::string>& words);

// How far from the zero line the request's own line may stay, all along,
// beside a comparison that reaches a quarter of the plot, before its shape
// cannot be read: a few pixels.
inline constexpr double kReadableLine = 4;

// The request's own line (a keyed line through its mark) within
// kReadableLine pixels of the zero line of a linear axis all along, while
// another keyed line reaches a quarter of the plot from zero: the
// comparison swamps it, where flattened_request_faults asks only that it
// stand off the zero line. A chart of the answers of a varied input has no
// comparisons, and orbits in a phase plane are trajectories, not lines.
std::vector<std::string> swamped_own_line_faults(const FigureLayout& layout);

// ---- Paths that follow their system ----

// The rates (x', y') of a planar system at time t and state (x, y); false
// where it has no finite value there. A first-order equation y' = f(t, y)
// drawn in the (t, y) plane is the system x' = 1, y' = f(x, y).
using PathSystem = std::function<bool(double t, double x, double y, double& dx, double& dy)>;

// Where a system's coordinates keep their sign and its paths come back
// from many orders below a pixel at a rate their logarithm sets
// (populations), the checks below follow its own path to this share of each
// coordinate's size as well (`relative` set to it): an error of a
// thousandth of a pixel alone would lose the time such a path takes to come
// back.
inline constexpr double kPopulationShare = 1e-7;

// How far a drawn path may stray from the system's own path through its
// start, in pixels, beside how far the rounding of its start to a tenth of
// a pixel carries that path along the way.
inline constexpr double kPathSlack = 1.5;

// The drawn paths of a plot of trajectories or solution curves (the solid
// lines of the first three series, arrows and keys aside, and lines dotted
// at each of their points, which join a method's states step by step; each
// read from its first point by the plot's axes) that stray from the system's own
// path through that point by more than kPathSlack pixels beside the spread
// of the paths from its rounded start: a corner cut where the path turns
// fast, a blow-up of too large a step drawn as a path, a closed orbit drawn
// open. The system's path comes from an integration of its own (fourth-
// order steps halved until two halves agree with the whole to a thousandth
// of a pixel, none longer than a pixel), the time starting at 0 on every
// path; a drawn path that runs on past a state where the system has no
// finite value strays from it too. Each sample is matched to the earliest
// of the system's points near it, so that a loop whose ways out and back
// lie within a pixel is followed round its tip, and a piece begun again
// at the plot's edge to where the path comes back once it has left the
// plot, not to its foot where it left. Where that integration cannot
// follow the system (its steps shrink to nothing) the rest of the path is
// left be. One fault per path, at its farthest stray.
std::vector<std::string> untrue_path_faults(const FigureLayout& layout, const PathSystem& system,
                                            double relative = 0);

// In a figure of trajectories whose caption says they stop where they leave
// a square ("... stop early, where they leave the square |x|, |y| <= 6"),
// paths drawn to the square's edge (not back on their starts) that the
// system brings back to their start: a closed orbit drawn as leaving, as
// an integration to a pixel's share draws one that runs along a curve that
// divides the paths (an invariant curve, a separatrix), an error across it
// enough to put it on the other side. The system's path from the drawn
// start is taken to 1e-11 of a pixel a step, each step's rounding carried
// on; a path it follows out of the square, or neither back nor out within
// its steps, is left be.
std::vector<std::string> closed_leaving_faults(const FigureLayout& layout, const PathSystem& system);

// A curve of the plane (level(x, y) = 0 on it, of one sign on either side)
// in the data's own units.
using PlaneLevel = std::function<double(double x, double y)>;

// In a figure of paths (trajectories or solution curves), paths drawn
// across one of the curves: points of one path more than kPathSlack pixels
// from the curve every way on both of its sides. An invariant curve of the
// system is crossed by no path; a path of a first-order equation stops at a
// singular line (where f has no value or its solutions part), as the
// equation does not decide how it goes on past it.
std::vector<std::string> curve_crossing_faults(const FigureLayout& layout, const std::vector<PlaneLevel>& curves,
                                               std::string_view what);
std::vector<std::string> invariant_crossing_faults(const FigureLayout& layout, const std::vector<PlaneLevel>& curves);
std::vector<std::string> singular_crossing_faults(const FigureLayout& layout, const std::vector<PlaneLevel>& lines);

// A caption of paths whose sentences count more paths than it draws ("with
// 3 solutions", "from 8 starts"): those said to run off the plot ("All of
// the solutions run off the plot") beside those said to end, stop or come
// back inside it ("One solution stops early, ..."); each path is said once.
std::vector<std::string> contradicting_path_sentence_faults(const std::string& caption);

// ---- The request's label over curves ----

// How much of a curve's length the request's label may cover before its
// letters hide the curve: a stroke's width.
inline constexpr double kHiddenCurveLength = 3;
// Places are written to a tenth of a pixel, and a label's place and a
// line's each move by up to half of that.
inline constexpr double kWrittenPlace = 0.1;
// The room a label led away from its mark keeps, as the kit lays labels
// out: the box of its line (its letters' box raised to kLineAscent of the
// font size) keeps kLabelRoom pixels from a curve's stroke (kStrokeHalfWidth
// each side of its line) and from a dot, and its letters keep
// kLabelFrameRoom from the frame's line.
inline constexpr double kLineAscent = 0.93;
inline constexpr double kLabelRoom = 2;
inline constexpr double kStrokeHalfWidth = 1;
inline constexpr double kLabelFrameRoom = 3;
// A spot counts as free only with a pixel to spare past that room, so that
// a fraction of a pixel in the estimate of a text's width does not decide.
inline constexpr double kFreeSpotSpare = 1;

// Where curves lie under every spot, how much more of them the request's
// label may hide than twice what the spot in the plot that hides least
// would: a label moved there for a few pixels would stand far from its mark.
inline constexpr double kHiddenCurveSpare = 10;

// How much of the solid lines of a panel's series (the curves of
// drawn_curves: not guides, arrows or keys) passes under a box.
double curve_length_under(const PlotInk& ink, int panel, const Box& frame, const Box& box);

// The request's label (the text of the request's ring or of its green
// dot, beside it or at the end of its leader) over more than
// kHiddenCurveLength pixels of the curves of its panel, its halo hiding
// them, while a spot somewhere in the figure (inside the plot or beside it
// in its rows, not over it where the title stands nor under it where the x
// axis's label does, on a grid of 8 pixels) would, with the room a led label keeps, cover no
// curve, dot, text or mark, stand clear of the frame's line and nearer the
// request's mark than any other mark, with no text, other mark or curve on
// the way of a leader to it; named with the length hidden and that spot. Where
// there is no such spot, the label hiding more than twice (and
// kHiddenCurveSpare pixels more than) the lines, grey ones included, that a
// spot inside the plot so placed but for the lines would hide.
std::vector<std::string> hidden_curve_faults(const FigureLayout& layout);

// ---- Labels over the lines drawn ----

// Labels of marks and of values ("vqp-mt" texts other than the headline,
// "vqp-vt" texts, and "vqp-bt" texts inside a plot, as a phase line labels
// its equilibria) that a drawn line crosses, whatever it draws: a curve, a
// locus, a guide, a slope's segment, another label's leader. A label stands
// where no line runs through it, or is left out and said in the caption.
std::vector<std::string> label_over_line_faults(const FigureLayout& layout);

// ---- What a figure says of its paths, its sweeps and its maps ----

// Counts a caption's sentence states before its verb: "One trajectory ...",
// "Both ...", "All 8 ...", "4 trajectories ..."; the sum over the
// sentences that hold one of `verbs` (" end where", " stop early").
long said_count(const std::string& caption, const std::vector<std::string_view>& verbs);

// A figure of trajectories whose caption says some come back to their
// starts ("closed orbits drawn once round") while the kind it names ("as
// unstable spiral", "saddle") is a spiral, a node or a saddle, whose paths
// never close; that draws more or fewer paths back on their starts, whole
// within the plot, than the caption says (a loop cut at the frame is not
// seen to close); or whose paths said to close and said to run off the plot
// outnumber the paths drawn.
std::vector<std::string> closed_path_faults(const FigureLayout& layout);

// How far a drawn path's end may lie from the system's own state at the
// caption's time before it counts as stopped before it.
inline constexpr double kStopSlack = 3;

// In a figure of trajectories integrated "from t = 0 to T", paths that end
// inside the plot (not back on their start, not cut at its edge) short of
// the system's own state at T, where that state lies more than kStopSlack
// pixels away or the system has no finite value before T, beyond the
// number the caption counts as ending early ("... end where x' or y' has no
// finite value", "... stop early, where they leave ..."): a path that stops
// mid-plot without a word reads as one that has run its time.
std::vector<std::string> unsaid_stop_faults(const FigureLayout& layout, const PathSystem& system,
                                            double relative = 0);

// The share of a plot the starts of its trajectories and the request's
// mark span at least, across or up: one path that runs far would shrink
// them to a huddle of dots.
inline constexpr double kLeastStartShare = 0.1;

// A figure of trajectories (its starts the grey dots of 3 pixels) whose
// starts and mark span less than kLeastStartShare of the plot both across
// and up.
std::vector<std::string> huddled_start_faults(const FigureLayout& layout);

// How many answers drawn at whole values make a sweep over whole numbers:
// fewer, the rest refused, may fall on them by chance.
inline constexpr size_t kLeastWholeDots = 4;

// In a chart of the answers of a varied input ("(41 solutions)") that
// draws them as dots alone, no line, at kLeastWholeDots or more whole
// values of its x axis (a whole-number input swept over them): those
// values; empty otherwise.
std::vector<double> whole_dot_values(const FigureLayout& layout);

// A chart of the answers of a varied input drawn as dots alone at whole
// values (whole_dot_values) while its caption does not say why ("Each dot
// is the answer at a whole value of n ..."), or that says entries "share
// one line" where no line is drawn.
std::vector<std::string> unsaid_dot_faults(const FigureLayout& layout);

// A map of cells whose caption states a limit along its x axis ("(r <=
// 1/2)", the axis "Mesh ratio r") while its cells change colour along that
// axis more than a pixel away from the limit, and the caption does not say
// that each cell is a run at its centre and where the colour changes.
std::vector<std::string> map_limit_faults(const FigureLayout& layout);

// The request's label drawn in the band above a plot (its bottom at or over
// the frame's top line), where the headline and the legend stand, or under
// it beside the x axis's label: it reads as part of the title or the axis.
std::vector<std::string> title_band_label_faults(const FigureLayout& layout);

// ---- What a phase figure's caption says of its drawing: the scales of its
// axes, the time and turns its paths run, the rows a slope field leaves
// blank ----

// How far the ratio of a unit across to a unit up, measured between the
// labelled ticks, may stray from 1 before the axes count as drawn to
// different scales, and from the ratio a caption states: the ticks' places
// are written to a tenth of a pixel.
inline constexpr double kScaleSlack = 0.03;

// In a figure of trajectories, axes drawn to different scales (a unit of one
// more than kScaleSlack longer than a unit of the other) while the caption
// does not say so ("... drawn to different scales: a unit of x2 is 28.7
// times as long as a unit of x1.") with the ratio (to kScaleSlack) and the
// axis drawn longer; or a caption that says so of axes drawn to one scale.
std::vector<std::string> unsaid_scale_faults(const FigureLayout& layout);

// How far past the span a caption gives a time it says may lie: both are
// written to 4 significant digits.
inline constexpr double kSaidTimeSlack = 1e-3;

// In a figure of trajectories integrated "from t = 0 to T" (not "or until it
// comes back to its start"), paths drawn whole (not cut at the plot's edge)
// longer than the system's own path through their start over that time, by
// more than kStopSlack pixels and 2 %: the drawing runs longer than the
// caption says. And paths drawn back on their starts where the caption says
// they come back "at t = A" (or "at t = A to B") that the system brings back
// to their start first at another time (to 1 %). And, where the caption
// gives a span ("from t = 0 to T", with ", at most t = M" for paths that run
// on until they come back), paths it says come back at a time past that
// span (by more than kSaidTimeSlack of it).
std::vector<std::string> caption_time_faults(const FigureLayout& layout, const PathSystem& system,
                                             double relative = 0);

// How far the turns a path is drawn round the request's mark may stray
// from those its caption states.
inline constexpr double kTurnSlack = 0.02;

// In a figure of trajectories integrated "for one period" or "for one turn
// round the origin", paths drawn whole that wind round the request's mark
// by other than one whole turn (to kTurnSlack of a turn).
std::vector<std::string> stated_turn_faults(const FigureLayout& layout);

// In a slope field, against the rows and columns of its grid where no
// direction is drawn, as its caption names them ("the 4 rows from y = -2 to
// y = -1.5 and from y = 1.5 to y = 2", "the row y = 0", "and the 7 columns
// from t = -2 to t = -0.2857"): a named row or column that holds a
// direction (its ranges take in every line of the grid between their ends),
// a row or column without one that goes unnamed, or a count that is not the
// number named; a count of the points without a direction ("at 95 grid
// points") that is not how many the grid has, or, where rows or columns are
// named, of those outside them ("and 3 other grid points") that is not how
// many lie there. The grid's rows and columns are read from the directions
// drawn, evenly spaced across the plot at the least distance between two
// drawn (two neighbouring lines of the grid are).
std::vector<std::string> blank_row_faults(const FigureLayout& layout);

// ---- What a figure claims of its drawing, read back from the drawing:
// paths within the square they stop at, a near centre's turns, paths that
// wind against their equilibrium's type, paths ending on their start's dot,
// an orbit of every step asked for, labels near their marks, grid lines
// short of labels, one notation on an axis and in a range, headlines
// whole, guides of one look for one thing ----

// Paths of a figure whose caption says they stop where they leave a square
// ("... stop early, where they leave the square |x|, |y| <= 6") or a band
// ("the band -2 <= y <= 5") drawn past it by more than kPathSlack pixels
// (the bound read to the 4 digits written): a path is cut where it leaves
// the region, or the caption names the one it is drawn in.
std::vector<std::string> past_region_faults(const FigureLayout& layout);

// A linearization whose spiral grows or shrinks by less than this factor a
// turn reads as the centre it nearly is.
inline constexpr double kNearCentreFactor = 1.2;

// In a figure of trajectories whose caption gives the Jacobian of a centre
// or a near centre ("Jacobian (trace 5e-05, determinant 1)": complex
// eigenvalues whose spiral changes by a factor of at most
// kNearCentreFactor a turn), paths drawn whole that do not come back to
// their starts and wind round the request's mark by other than the turns
// the caption states (" Over that time the trajectories wind 0.83 to 1.02
// turns round it"), or than one turn where it states none, beyond
// kTurnSlack: a near centre is drawn for one turn of its linearization, and
// its caption says what the paths make of it.
std::vector<std::string> near_centre_turn_faults(const FigureLayout& layout);

// How near the request's mark a path may pass before the turns it winds
// round it are what the rounding of its pixels (written to a tenth of one)
// makes of them: a path a pixel from the mark winds round it as plainly as
// one further out.
inline constexpr double kUncountedTurnsNear = 0.75;

// In a figure of trajectories whose caption states the turns its paths wind
// round the equilibrium (" Over that time the trajectories wind 0.12 to 1
// turns round it"), a path drawn that winds round the request's mark by
// more or less, beyond kTurnSlack: a closed orbit (once round), a path cut
// at the plot's edge (as far as it is drawn) and a path drawn whole alike.
// A turn count covers every path drawn.
std::vector<std::string> uncounted_turn_faults(const FigureLayout& layout);

// Leaders (the grey "vqp-f" lines from a mark to its label) that cross a
// drawn curve, path or profile (a solid line of a series class): a leader
// across a line reads as another line of the plot.
std::vector<std::string> leader_across_curve_faults(const FigureLayout& layout);

// In a figure of trajectories whose caption classifies the equilibrium as
// an unstable (stable) spiral, every path measured over a turn round the
// mark ending it nearer to (further from) the mark by more than a pixel,
// while the caption does not say that the paths drawn "wind inwards" ("wind
// outwards"): the paths seem to say the headline wrong (they wind to a
// cycle round it).
std::vector<std::string> contrary_winding_faults(const FigureLayout& layout);

// The radius of the grey dot at a trajectory's start.
inline constexpr double kStartDotRadius = 3;

// In a figure of trajectories, paths drawn whole that have been away from
// their start and end on its dot (within kStartDotRadius pixels of it) but
// not on the start itself, while the caption says neither that they come
// back nor that they read as closed ("read as closed", "each turn is drawn
// over the last"): they look closed and are not said to be.
std::vector<std::string> start_dot_faults(const FigureLayout& layout);

// In a figure of orbits stepped by the model's fourth-order system solver,
// an orbit of the request's h said to take fewer or more steps ("with h =
// 0.06 (120 steps") than the request's n (its inputs' "n = 127") unless the
// caption says "of the 127 steps"; and the request's mark more than
// kPathSlack pixels from every state drawn (the dots of the runs).
std::vector<std::string> stepped_orbit_faults(const FigureLayout& layout);

// Labels led away from their marks (a leader, "vqp-f", between the mark and
// the label) that stand inside the plot more than kLeaderReach pixels from
// their mark, or beside the plot with a leader that crosses a drawn line.
std::vector<std::string> far_label_faults(const FigureLayout& layout);

// Labels of marks and values ("vqp-mt" texts other than the headline,
// "vqp-vt" and "vqp-bt" texts) that a grid line runs through: the grid
// stops short of a label's box.
std::vector<std::string> grid_label_faults(const FigureLayout& layout);

// Axes whose number labels are written in two notations, plain and with an
// exponent ("5000" beside "1e+04"); a zero reads alike in both.
std::vector<std::string> mixed_tick_notation_faults(const FigureLayout& layout);

// Ranges of a caption ("from 1432 to 1.003e+04", "at t = 3.1 to 9.4")
// whose two numbers are written in two notations; a zero reads alike in
// both. The inputs summed up at its end are as typed, and left be.
std::vector<std::string> mixed_caption_notation_faults(const std::string& caption);

// Headlines shortened with an ellipsis, a list's own included: the
// subject's headlines are written whole.
std::vector<std::string> any_cut_headline_faults(const FigureLayout& layout);

// Dashed guides of one panel drawn in one class and one pattern of dashes
// that draw both a closed curve (a circle of starts) and an open line (a
// line of equilibria): two things that read as one.
std::vector<std::string> alike_guide_faults(const FigureLayout& layout);

}  // namespace vq::figcheck
