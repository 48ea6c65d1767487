#include "figures/ink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "figures/text_extent.h"

namespace vq {
namespace figures_ink_test {

// The lines of a drawing read back from its text: curves, guides, arrow
// heads, outlines, leaders; not the grid, the clip rectangle or the dots.
TEST(FigureInk, DrawnLines) {
  struct Case {
    const char* svg;
    size_t pieces;
    const char* what;
  } cases[] = {
      {R"(<path class="vqp-c" d="M96.0,278.0 L300.0,161.0 L504.0,44.0"/>)", 2, "a curve"},
      {R"(<path class="vqp-c" d="M96.0,278.0 L300.0,161.0 M400.0,10.0 L410.0,10.0"/>)", 2, "a curve broken at a pole"},
      {R"(<path class="vqp-d" d="M10.0,10.0 L20.0,10.0 L15.0,20.0 Z"/>)", 3, "an arrow head, closed"},
      {R"(<path class="vqp-c4" stroke-dasharray="6 4" d="M0,5 H100 V50"/>)", 2, "a dashed guide"},
      {R"(<line class="vqp-c2" x1="0" y1="0" x2="5" y2="5"/><line class="vqp-g" x1="0" y1="0" x2="5" y2="5"/>)", 1,
       "a line, but not a grid line"},
      {R"(<circle class="vqp-c4" stroke-dasharray="5 4" cx="300" cy="161" r="50"/>)", 32, "an outlined circle"},
      {R"(<circle class="vqp-d" cx="300" cy="161" r="4"/><circle class="vqp-k" cx="300" cy="161" r="8"/>)", 0,
       "dots and rings"},
      {R"svg(<clipPath id="CLIPID"><rect x="96" y="44" width="408" height="234"/></clipPath><g clip-path="url(#CLIPID)"></g>)svg",
       0, "the clip path"},
      {R"(<path class="vqp-c" d="M1,1 C2,2 3,3 4,4"/>)", 0, "a command the figures never write ends the reading"},
  };
  for (const Case& c : cases) EXPECT_EQ(drawn_lines(c.svg).size(), c.pieces) << c.what;
  const std::vector<InkSegment> arrow = drawn_lines(R"(<path class="vqp-d" d="M10.0,10.0 L20.0,10.0 L15.0,20.0 Z"/>)");
  ASSERT_EQ(arrow.size(), 3u);
  EXPECT_EQ(arrow[2].x2, 10);
  EXPECT_EQ(arrow[2].y2, 10);
  EXPECT_EQ(drawn_dots(R"(<circle class="vqp-d" cx="300" cy="161" r="4"/><circle class="vqp-c4" cx="0" cy="0" r="9"/>)")
                .size(),
            1u);
  const std::vector<TextExtent> texts = drawn_texts(
      R"svg(<text class="vqp-mt" x="100" y="50" text-anchor="end">x &lt; y</text><text class="vqp-l" transform="rotate(-90)">y</text>)svg");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_DOUBLE_EQ(texts[0].right, 100);
}

TEST(FigureInk, CrossingsAndCorners) {
  const TextExtent box{100, 100, 200, 120};
  struct Case {
    InkSegment line;
    bool crossed;
    const char* what;
  } cases[] = {
      {{50, 50, 250, 170}, true, "through the middle"},
      {{150, 0, 150, 99.5}, true, "ending within a pixel of the box (the line's own width)"},
      {{150, 0, 150, 98}, false, "ending two pixels short"},
      {{0, 130, 300, 130}, false, "passing below"},
      {{120, 110, 130, 112}, true, "inside it"},
  };
  for (const Case& c : cases) EXPECT_EQ(box_crossed(box, {c.line}), c.crossed) << c.what;
  EXPECT_EQ(crossing_count(box, {cases[0].line, cases[1].line, cases[3].line}), 2u);

  // A block of 100 by 40: the top right is taken by a line, the top left by
  // a text, so it goes to the bottom right; where every corner meets a text,
  // the one that meets fewest texts, then fewest lines.
  const std::vector<InkSegment> diagonal = {{504, 44, 380, 120}};
  const std::vector<TextExtent> label = {{110, 60, 150, 70}};
  const TextExtent corner = clearest_corner(100, 40, 96, label, {}, diagonal);
  EXPECT_DOUBLE_EQ(corner.left, 398);
  EXPECT_DOUBLE_EQ(corner.top, 232);
  const TextExtent top_right = clearest_corner(100, 40, 96, {}, {}, {});
  EXPECT_DOUBLE_EQ(top_right.left, 398);
  EXPECT_DOUBLE_EQ(top_right.top, 50);
  const std::vector<TextExtent> everywhere = {{96, 44, 504, 100}, {96, 222, 504, 278}, {96, 222, 504, 278}};
  EXPECT_DOUBLE_EQ(clearest_corner(100, 40, 96, everywhere, {}, {}).top, 50);
}

TEST(FigureInk, HaloAndLeader) {
  EXPECT_EQ(label_halo(), R"( stroke="#f7f5f1" stroke-width="3" stroke-linejoin="round" paint-order="stroke")");
  // A label 40 pixels above a mark of radius 6: the leader runs from 8 above
  // the mark to 2 below the label's box.
  EXPECT_EQ(leader_line(300, 200, 6, {250, 140, 350, 160}, 12), R"(<path class="vqp-f" d="M300.0,192.0 L300.0,162.0"/>)");
  // Beside the mark it needs none.
  EXPECT_EQ(leader_line(300, 200, 6, {309, 188, 400, 205}, 12), "");
}

// Marks read back from a drawing: dots of at least 4 pixels and the
// request's ring, circles that read as one as one mark; a label's ink
// keeps off them and stands nearer its own.
TEST(FigureInk, MarksAndTheirLabels) {
  const std::vector<MarkDisc> marks = drawn_marks(
      R"(<circle class="vqp-k" cx="300" cy="161" r="8"/><circle class="vqp-m" cx="300" cy="161" r="4"/>)"
      R"(<circle class="vqp-d2" cx="340" cy="161" r="6"/><circle class="vqp-d2" cx="342" cy="163" r="6"/>)"
      R"(<circle class="vqp-d4" cx="100" cy="100" r="3"/><circle class="vqp-c4" cx="300" cy="161" r="50"/>)");
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].r, 8);
  EXPECT_EQ(marks[1].x, 340);
  // A label of 13-pixel text right of the dot at 340: its ink box runs
  // from 13 pixels over its baseline to 3.1 under it.
  const MarkDisc ring = marks[0], dot = marks[1];
  const TextExtent right_of_dot{350, 152, 420, 167.2};
  EXPECT_TRUE(clear_of_marks(right_of_dot, marks));
  EXPECT_TRUE(nearest_to(right_of_dot, dot, marks));
  EXPECT_FALSE(nearest_to(right_of_dot, ring, marks));
  // Left of the dot, between it and the ring: on the ring.
  const TextExtent between{305, 152, 335, 167.2};
  EXPECT_FALSE(clear_of_marks(between, marks));
  // A 15-pixel text over the ring whose ink reaches 2 pixels into the ring
  // covers it; one under the ring whose box (the line's ascent) reaches 2
  // pixels into it but whose letters do not, keeps off it.
  EXPECT_FALSE(clear_of_marks({280, 137.5, 320, 155.1}, {ring}));
  EXPECT_TRUE(clear_of_marks({280, 167, 320, 184.6}, {ring}));
}

// Marks a few pixels apart read as one mark where the first of them stands,
// and a chain of them as more than one: the request's ring at 300, a pole
// 5 pixels right of it (read as the ring) and one 5.5 further (read apart).
// A label of the middle pole beside the last one reads as the last one's.
TEST(FigureInk, LabelsInAClusterOfMarks) {
  const MarkDisc a{300, 161, 8}, b{305, 161, 6}, c{310.5, 161, 6}, far{400, 161, 6};
  const MarkDisc dot{300, 161, 4};
  struct Case {
    const char* what;
    TextExtent box;
    MarkDisc own;
    std::vector<MarkDisc> marks;
    bool nearest;
  } cases[] = {
      {"the middle pole's label right of the last", {320, 152, 340, 167.2}, b, {a, b, c, far}, false},
      {"the middle pole's label left of the ring", {260, 152, 285, 167.2}, b, {a, b, c, far}, true},
      {"the last pole's label right of it", {320, 152, 340, 167.2}, c, {a, b, c, far}, true},
      {"beside a ring round the dot", {310, 152, 340, 167.2}, dot, {a, dot, far}, true},
      {"nearer the far mark", {330, 152, 392, 167.2}, c, {a, b, c, far}, false},
  };
  for (const Case& k : cases) EXPECT_EQ(nearest_to(k.box, k.own, k.marks), k.nearest) << k.what;
}

TEST(FigureInk, FrameAndLeaders) {
  // A 13-pixel text: box 15.2 pixels tall, ink 13. The frame's line within
  // 3 pixels of the letters reads as their edge, on either side.
  EXPECT_TRUE(frame_strikes({200, 266, 240, 281.2}, 96));    // the bottom edge through its letters
  EXPECT_TRUE(frame_strikes({200, 262, 240, 277.2}, 96));    // inside, by a hair: on the line
  EXPECT_FALSE(frame_strikes({200, 258, 240, 273.2}, 96));   // inside, 4.8 clear
  EXPECT_TRUE(frame_strikes({200, 278.3, 240, 293.5}, 96));  // below, its ink 2.5 under the line
  EXPECT_FALSE(frame_strikes({200, 282, 240, 297.2}, 96));   // below, 6.2 clear
  EXPECT_TRUE(frame_strikes({480, 150, 520, 165.2}, 96));   // the right edge
  EXPECT_FALSE(frame_strikes({40, 30, 90, 45.2}, 96));      // above and left of the plot
  // Leaders keep off texts, other leaders and other marks.
  const MarkDisc own{300, 161, 6}, other{340, 161, 6};
  const InkSegment up{300, 153, 300, 120};
  EXPECT_TRUE(leader_clear(up, own, {}, {}, {own, other}));
  EXPECT_FALSE(leader_clear(up, own, {{280, 130, 330, 140}}, {}, {own, other}));
  EXPECT_FALSE(leader_clear(up, own, {}, {{280, 130, 320, 130}}, {own, other}));
  EXPECT_FALSE(leader_clear({300, 153, 400, 161}, own, {}, {}, {own, other}));
  // Leaders on one line meet only where they overlap.
  EXPECT_FALSE(pieces_meet({300, 68, 300, 81}, {300, 240, 300, 254}));
  EXPECT_TRUE(pieces_meet({300, 68, 300, 81}, {300, 80, 300, 90}));
}

// A line within a pixel of a later one all along lies under it; one that
// strays further, reaches past the other's end, or draws nothing does not.
TEST(FigureInk, LinesUnderOthers) {
  const std::vector<InkSegment> upper = {{100, 100, 200, 150}, {200, 150, 300, 120}};
  EXPECT_TRUE(line_lies_under(upper, upper));
  EXPECT_TRUE(line_lies_under({{100, 100.8, 200, 150.8}, {200, 150.8, 300, 120.8}}, upper));
  EXPECT_FALSE(line_lies_under({{100, 103, 200, 153}, {200, 153, 300, 123}}, upper));
  EXPECT_FALSE(line_lies_under({{100, 100, 200, 150}, {200, 150, 320, 114}}, upper));
  EXPECT_FALSE(line_lies_under({}, upper));
  EXPECT_FALSE(line_lies_under(upper, {}));
  EXPECT_EQ(path_data_pieces("M100.0,100.0 L200.0,150.0 M300.0,120.0 L310.0,120.0").size(), 2u);
}

// Where every spot beside a mark would cover a line, the label stands where
// the lines run the shortest way under it; where it would stand on a dot,
// it stands off the dots, whatever lines it covers there, while a leader a
// reader sees ties it to its mark.
TEST(FigureInk, LabelsOffADotWhereLinesLieEverywhere) {
  const MarkDisc ring{300, 161, 8};
  const std::vector<MarkDisc> marks = {ring};
  const std::string text = "(0, 0) unstable node";
  const double w = class_text_width(text, "vqp-mt");
  const double above = kTextAscent * 15, below = kTextDescent * 15;
  // Right of the ring, its end over a start's dot, no line under it.
  const TextExtent current{312, 151 - above, 312 + w, 151 + below};
  const std::vector<TextExtent> dots = {{479, 149.3, 485, 155.3}};
  const std::vector<InkSegment> lines = {{150, 60, 150, 250}, {250, 60, 250, 250}};
  EXPECT_FALSE(least_covering_spot(ring, text, "vqp-mt", 96, {}, lines, {}, marks, {}, current, {}).has_value());
  const std::optional<LabelSpot> off = least_covering_spot(ring, text, "vqp-mt", 96, {}, lines, {}, marks, dots, current, {});
  ASSERT_TRUE(off.has_value());
  const TextExtent off_box{off->x, off->y - above, off->x + w, off->y + below};
  EXPECT_FALSE(meets_any(off_box, dots));
  // Where another mark's leader runs through that spot, the label stands
  // clear of it, as a label a leader away does wherever it stands.
  const double middle = (off_box.top + off_box.bottom) / 2;
  const std::vector<InkSegment> leaders = {{off_box.left - 4, middle, off_box.right + 4, middle}};
  const std::optional<LabelSpot> past =
      least_covering_spot(ring, text, "vqp-mt", 96, {}, lines, leaders, marks, dots, current, {});
  ASSERT_TRUE(past.has_value());
  EXPECT_FALSE(box_crossed({past->x - 2, past->y - above - 2, past->x + w + 2, past->y + below + 2}, leaders));
  // A label wider than either side of a line through its mark, dotted
  // every 5 pixels but for a stretch far above: the one spot off the dots
  // crosses the line there, its leader under the line all the way, and the
  // label stays where it was.
  const std::string wide = "t = 0.5872: (-1.777e-263, 155.1)";
  const double wide_w = class_text_width(wide, "vqp-mt");
  const TextExtent over{300 - wide_w / 2, 149 - above, 300 + wide_w / 2, 149 + below};
  std::vector<TextExtent> steps;
  for (double y = 44; y <= 278; y += 5)
    if (y < 55 || y > 95) steps.push_back({298, y - 2, 302, y + 2});
  EXPECT_FALSE(least_covering_spot(ring, wide, "vqp-mt", 96, {}, {{300, 44, 300, 278}}, {}, marks, steps, over, {})
                   .has_value());
  // With no spot of its own, the label is led off as from a dot, only
  // where its leader shows, whether or not the figure has a dot anywhere:
  // lines through the ring and across it above and below leave the wide
  // label the spots far up or down the line, whose leaders the line hides,
  // and it stands beside the ring, over a line, instead.
  const std::vector<InkSegment> hatched = {{300, 44, 300, 278}, {96, 140, 504, 140}, {96, 182, 504, 182}};
  const std::vector<TextExtent> dot_elsewhere = {{480, 60, 486, 66}};
  std::vector<std::optional<LabelSpot>> led;
  for (const std::vector<TextExtent>& elsewhere : {std::vector<TextExtent>{}, dot_elsewhere}) {
    const std::optional<LabelSpot> spot =
        least_covering_spot(ring, wide, "vqp-mt", 96, {}, hatched, {}, marks, elsewhere, std::nullopt, {});
    ASSERT_TRUE(spot.has_value());
    const std::optional<InkSegment> leader =
        leader_piece(ring.x, ring.y, ring.r, text_extent(wide, "vqp-mt", spot->x, spot->y, "start"), ring.r + 6);
    EXPECT_FALSE(leader && line_lies_under({*leader}, hatched, 1)) << spot->x << ", " << spot->y;
    led.push_back(spot);
  }
  EXPECT_EQ(led[0]->x, led[1]->x);
  EXPECT_EQ(led[0]->y, led[1]->y);
}

// A leader runs across no line of data: the series' solid lines, a grey
// profile of three points or more, but not a field's grey directions of two
// points or a dashed guide. Round a mark ringed by a closed orbit no spot
// outside it is tied across it; a gap in the orbit lets a leader out.
TEST(FigureInk, LeadersAcrossNoLineOfData) {
  const std::string drawn = R"(<path class="vqp-c3" d="M100.0,100.0 L200.0,100.0"/>)"
                            R"(<path class="vqp-c4" d="M100.0,120.0 L110.0,125.0"/>)"
                            R"(<path class="vqp-c4" d="M100.0,140.0 L150.0,150.0 L200.0,140.0"/>)"
                            R"(<path class="vqp-c4" stroke-dasharray="6 4" d="M100.0,160.0 L200.0,160.0"/>)";
  EXPECT_EQ(drawn_data_lines(drawn).size(), 3u);
  EXPECT_TRUE(leader_crosses({150, 90, 150, 130}, drawn_data_lines(drawn)));
  EXPECT_FALSE(leader_crosses({105, 110, 105, 130}, drawn_data_lines(drawn)));

  const MarkDisc ring{300, 161, 8};
  const std::string text = "(0, 0) center";
  // A box round the ring, 60 pixels out on every side.
  const std::vector<InkSegment> orbit = {{240, 101, 360, 101}, {360, 101, 360, 221}, {360, 221, 240, 221},
                                         {240, 221, 240, 101}};
  // The orbit's lines under the label's spots, as a label beside the ring
  // would find: every spot inside the box would cover the ring's own
  // lines, here one through it.
  const std::vector<InkSegment> through = {{240, 161, 360, 161}, {300, 101, 300, 221}};
  std::vector<InkSegment> lines = orbit;
  lines.insert(lines.end(), through.begin(), through.end());
  for (const LedReach reach : {LedReach::Near, LedReach::Plot, LedReach::Figure}) {
    const std::optional<LabelSpot> spot =
        led_label_spot(ring, text, "vqp-mt", 96, {}, lines, {}, {ring}, {}, orbit, reach);
    if (!spot) continue;
    const std::optional<InkSegment> leader =
        leader_piece(ring.x, ring.y, ring.r, text_extent(text, "vqp-mt", spot->x, spot->y, "start"), ring.r + 6);
    EXPECT_FALSE(leader && leader_crosses(*leader, orbit)) << spot->x << ", " << spot->y;
  }
  EXPECT_FALSE(led_label_spot(ring, text, "vqp-mt", 96, {}, lines, {}, {ring}, {}, orbit, LedReach::Near).has_value());
  // Without its top side the orbit lets a leader out upwards.
  const std::vector<InkSegment> open(orbit.begin() + 1, orbit.end());
  std::vector<InkSegment> open_lines = open;
  open_lines.insert(open_lines.end(), through.begin(), through.end());
  const std::optional<LabelSpot> up =
      led_label_spot(ring, text, "vqp-mt", 96, {}, open_lines, {}, {ring}, {}, open, LedReach::Near);
  ASSERT_TRUE(up.has_value());
  EXPECT_LT(up->y, 101);
}

}  // namespace figures_ink_test
}  // namespace vq
