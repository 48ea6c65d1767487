#pragma once
// Where a figure's lines run, so that a label can stand where none crosses
// it, and the halo every label inside a plot is drawn with, so that a line
// that does run beneath it never cuts its letters. The lines are read back
// from the drawing's own text (the kit writes paths as absolute "M x,y L x,y"
// pieces), which holds every line however it was drawn, by a mark of the kit
// or pushed raw by a builder.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figures/figkit.h"

namespace vq {

// A straight piece of a drawn line, in document pixels.
struct InkSegment {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The straight pieces of the lines an SVG fragment draws: every path (curves,
// guides, arrows, outlines), every line element and every circle drawn as an
// outline in a line class, but not the grid, the frame, the clip path's
// rectangle or the ring of the request's marker. Only absolute M, L, H, V and
// Z commands are read (the only ones the figures write). Never fails.
std::vector<InkSegment> drawn_lines(std::string_view svg);

// The straight pieces of the curves alone: the solid paths in the line
// classes of the first three series (not the grey of guides and of a
// field's directions). Never fails.
std::vector<InkSegment> drawn_curves(std::string_view svg);

// The straight pieces of one path's data, as drawn_lines reads them. Never
// fails.
std::vector<InkSegment> path_data_pieces(std::string_view d);

// The straight pieces of the lines of data a leader must not cross: the
// solid paths of the series' line classes, the fourth's grey too where it
// is a line of three points or more (a curve or profile; a field's
// directions are pieces of two). Never fails.
std::vector<InkSegment> drawn_data_lines(std::string_view svg);

// Whether a leader crosses or touches one of the lines. Never fails.
bool leader_crosses(const InkSegment& leader, const std::vector<InkSegment>& lines);

// The boxes of the dots and rings an SVG fragment draws: every circle that
// is not an outline in a line class. Never fails.
std::vector<TextExtent> drawn_dots(std::string_view svg);

// The boxes of the upright texts an SVG fragment draws (text_extent of each
// element's class, position and anchor); turned texts are left out. Never
// fails.
std::vector<TextExtent> drawn_texts(std::string_view svg);

// The marks an SVG fragment draws: the circles that are no outline in a
// line class, of at least kMarkRadius, those that read as one (the
// request's ring round its dot, roots a pixel or two apart) as one. Never
// fails.
std::vector<MarkDisc> drawn_marks(std::string_view svg);
// Whether two marks read as one: the centre of each lies within the other.
// Never fails.
bool same_mark(const MarkDisc& a, const MarkDisc& b);

// How far a box keeps from a mark's edge; negative where it covers the mark.
// Never fails.
double mark_gap(const MarkDisc& mark, const TextExtent& box);
// The next three read a text's box (text_extent) for the ink of its
// letters, which rise 0.76 of the font size over the baseline, less than
// the line's ascent the box allows for.
// Whether the text keeps off every one of the marks. Never fails.
bool clear_of_marks(const TextExtent& box, const std::vector<MarkDisc>& marks);
// Whether the text stands nearer the mark `own` than any other of the marks
// (those that read as one with `own` aside), so that a reader takes it for
// `own`'s label. Never fails.
bool nearest_to(const TextExtent& box, const MarkDisc& own, const std::vector<MarkDisc>& marks);
// Whether the frame of the plot area from `left` to 504 runs through the
// text's letters or passes within 3 pixels of them, where it reads as the
// edge that cuts them. Never fails.
bool frame_strikes(const TextExtent& box, double left);

// Whether the piece passes through the box or touches it. Never fails.
bool segment_meets_box(const InkSegment& s, const TextExtent& box);
// Whether a piece of a line passes through the box, grown by a pixel on
// every side for the line's own width. Never fails.
bool box_crossed(const TextExtent& box, const std::vector<InkSegment>& lines);
// Whether a piece of a line passes through the box itself or touches it,
// the box not grown: a line that runs beside a label's line of text,
// however near, runs past its letters. Never fails.
bool box_run_through(const TextExtent& box, const std::vector<InkSegment>& lines);
// How many pieces pass through it so (box_crossed). Never fails.
size_t crossing_count(const TextExtent& box, const std::vector<InkSegment>& lines);
// The length of the lines' pieces inside the box. Never fails.
double length_under(const TextExtent& box, const std::vector<InkSegment>& lines);
// A label hides a line where more of it than this runs under the label's
// box: a line that only grazes a corner of the box runs past the letters.
inline constexpr double kHiddenLength = 1;
// Whether a label's box hides one of the lines (kHiddenLength of them under
// it) or meets one of the dots. Never fails.
bool label_hides(const TextExtent& box, const std::vector<InkSegment>& lines, const std::vector<TextExtent>& dots);

// Of the spots for a text of the class, the first where `clear` accepts the
// text's box and no line crosses it (box_crossed), else the first where
// `clear` accepts it; none where it accepts none. Never fails.
template <typename Clear>
std::optional<LabelSpot> first_clear_spot(const std::vector<LabelSpot>& spots, std::string_view text,
                                          std::string_view cls, const std::vector<InkSegment>& lines, Clear clear) {
  std::optional<LabelSpot> first;
  for (const LabelSpot& spot : spots) {
    const TextExtent box = text_extent(text, cls, spot.x, spot.y, spot.anchor);
    if (!clear(box)) continue;
    if (!box_crossed(box, lines)) return spot;
    if (!first) first = spot;
  }
  return first;
}

// The box of `width` by `height` pixels in a corner of the plot area from
// `left` to 504, 6 pixels inside its frame, that covers the least: in the
// order top right, top left, bottom right, bottom left, the first that meets
// no text, no dot and no line; else the one that meets the fewest texts, then
// the fewest dots and lines. Never fails.
TextExtent clearest_corner(double width, double height, double left, const std::vector<TextExtent>& texts,
                           const std::vector<TextExtent>& dots, const std::vector<InkSegment>& lines);

// A box of `width` by `height` pixels inside the plot area from `left` to
// 504, 6 pixels inside its frame, that meets no text, no dot and no line:
// the first clear corner as clearest_corner tries them, else the first clear
// place on a grid of 8 pixels from the top right; none where every place
// meets something. Never fails.
std::optional<TextExtent> clear_place(double width, double height, double left, const std::vector<TextExtent>& texts,
                                      const std::vector<TextExtent>& dots, const std::vector<InkSegment>& lines);

// The attributes that give a text a halo of the figure's paper: a stroke of
// the background colour painted under the fill (the window's dark theme
// swaps the colour for its own paper, as it does everywhere). Written after
// the text's other attributes: ` stroke="#f7f5f1" stroke-width="3"
// stroke-linejoin="round" paint-order="stroke"`. Never fails.
std::string_view label_halo();

// The leader from a mark at (px, py) to a label standing away from it: a
// thin grey line from two pixels outside the mark's radius to two pixels
// short of the label's box, towards the box's nearest point. Empty when the
// box is within `reach` pixels of the mark. Never fails.
std::string leader_line(double px, double py, double mark_radius, const TextExtent& box, double reach);
// Whether two pieces cross or touch. Never fails.
bool pieces_meet(const InkSegment& a, const InkSegment& b);
// Whether every stretch of the lower line lies within `within` pixels of
// the upper one, so that the upper, drawn over it, hides it (its points
// and points every two pixels along its pieces are looked at); false for
// a lower line of no piece. Never fails.
bool line_lies_under(const std::vector<InkSegment>& lower, const std::vector<InkSegment>& upper,
                     double within = 1);
// The upper lines that together hide the lower one, as line_lies_under
// looks at it: each of its points is taken by the first upper line within
// `within` pixels of it, and the result holds the positions in `uppers` of
// the lines that take one; empty where some point lies near none, or the
// lower line has no piece. Never fails.
std::vector<size_t> lines_covering(const std::vector<InkSegment>& lower,
                                   const std::vector<const std::vector<InkSegment>*>& uppers, double within = 1);
// Whether a leader from the mark `own` keeps off the texts, the leaders
// drawn before and every other mark. Never fails.
bool leader_clear(const InkSegment& leader, const MarkDisc& own, const std::vector<TextExtent>& texts,
                  const std::vector<InkSegment>& leaders, const std::vector<MarkDisc>& marks);
// That leader as a straight piece; none where leader_line draws none.
std::optional<InkSegment> leader_piece(double px, double py, double mark_radius, const TextExtent& box, double reach);

// Spots anywhere in the figure of 520 by 340 for a label of the text and
// class standing away from a mark at the pixel point (px, py): baselines 8
// pixels apart from 16, left ends 8 pixels apart from 4 (the text within 4
// of the figure's sides), nearest to the mark first. Never fails.
std::vector<LabelSpot> spots_around(double px, double py, std::string_view text, std::string_view cls);

// How far from its mark a label may stand, tied to it by a leader, where
// every spot beside the mark would put it on a line: a quarter of the
// plot's width, within which a reader follows the leader.
inline constexpr double kLeaderReach = 96;

// A spot for the label of the mark `own` (its pixel centre and radius)
// away from it, where every spot beside it lies on a line or a dot: the
// nearest of spots_around within kLeaderReach of the mark and inside the
// plot area from `left` to 504 that covers none of `texts` and none of
// `marks`, keeps 2 pixels beside box_crossed's from every line, leader and
// dot, stands out of the frame's way and nearer its mark than any other (a
// label under another mark reads as that one's, whatever its leader says),
// and whose leader (leader_piece with a reach of the radius and 6) runs
// over no text, no other mark and no leader (leader_clear) and crosses
// none of `lines` and of `across` (the lines of data, drawn_data_lines: a
// leader across a curve reads as another line of the plot). None where no
// spot is so clear. Never fails.
// How far led_label_spot looks: within kLeaderReach of the mark inside
// the plot (Near, and Plot alike: a label further off inside the plot no
// longer reads as its mark's); or there and then beside the plot in its
// rows at any distance (above it a label reads as part of the title, below
// it as part of the x axis's label), clear of the frame's line, where its
// leader crosses no line. Where no spot near the mark is clear of the
// lines, a label beside the plot with a leader hides none of them.
enum class LedReach { Near, Plot, Figure };
std::optional<LabelSpot> led_label_spot(const MarkDisc& own, std::string_view text, std::string_view cls, double left,
                                        const std::vector<TextExtent>& texts, const std::vector<InkSegment>& lines,
                                        const std::vector<InkSegment>& leaders, const std::vector<MarkDisc>& marks,
                                        const std::vector<TextExtent>& dots, const std::vector<InkSegment>& across,
                                        LedReach reach = LedReach::Near);
// Where neither a spot beside the mark nor one a leader away holds the
// request's label clear (a mark ringed by paths, which every leader from it
// would cross): the nearest spot inside the plot area from `left` to 504,
// within twice kLeaderReach of the mark, whose box, with the room a led label keeps, meets no line, dot, text or
// mark, stands out of the frame's way and nearer the mark `own` than any
// other mark, without a leader. The request's label alone stands so: its
// green, the ring's, ties it to the ring wherever it stands. None where the
// plot has no such spot. Never fails.
std::optional<LabelSpot> free_label_spot(const MarkDisc& own, std::string_view text, std::string_view cls,
                                         double left, const std::vector<TextExtent>& texts,
                                         const std::vector<InkSegment>& lines, const std::vector<InkSegment>& leaders,
                                         const std::vector<MarkDisc>& marks, const std::vector<TextExtent>& dots);
// Where no spot is clear of the lines: the spot inside the plot, as
// led_label_spot would take one but for the lines (and with the box itself,
// not the room round it, kept off the dots), under which they run the
// shortest way, nearest the mark of those alike, where that is a few pixels
// (kLessCovered) shorter than under the box `current`, where the label
// would stand otherwise, or whatever its length where `current` stands on
// one of `dots` or there is none (then only a spot whose leader, if it has
// one, does not run under the lines all the way), within kLeaderReach of
// the mark, its leader crossing none of the lines and of `across`. None
// where no spot covers less. Never fails.
std::optional<LabelSpot> least_covering_spot(const MarkDisc& own, std::string_view text, std::string_view cls,
                                             double left, const std::vector<TextExtent>& texts,
                                             const std::vector<InkSegment>& lines,
                                             const std::vector<InkSegment>& leaders,
                                             const std::vector<MarkDisc>& marks, const std::vector<TextExtent>& dots,
                                             const std::optional<TextExtent>& current,
                                             const std::vector<InkSegment>& across);

}  // namespace vq
