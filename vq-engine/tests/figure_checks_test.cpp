// The figure checks of the sweep and the figure tests, on small documents
// written by hand: each fault found where it is drawn, and nothing found
// where the figure is sound.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "figure_checks.h"
#include "figures/bends.h"
#include "figures/figkit.h"
#include "figures/records.h"

namespace vq {
namespace figure_checks_test {

using namespace figcheck;
using Faults = std::vector<std::string>;

FigureLayout layout_of(const std::string& body, const std::string& caption = "A figure.", double height = 340) {
  return figure_layout(svg_frame("vqm-check", "Check", caption, body, height));
}

std::string text(const std::string& attributes, const std::string& content) {
  return "<text " + attributes + ">" + escape_svg_text(content) + "</text>";
}

const std::string kFrame = "<rect class=\"vqp-f\" x=\"96\" y=\"44\" width=\"408\" height=\"234\"/>";

TEST(FigureChecks, LaysOutTextsPanelsAndMarks) {
  const FigureLayout l = layout_of(
      "<g transform=\"translate(0,340)\">" + kFrame +
      text("class=\"vqp-t\" x=\"90\" y=\"61.5\" text-anchor=\"end\"", "-0.25") +
      text("class=\"vqp-l\" transform=\"translate(16,161.0) rotate(-90)\" text-anchor=\"middle\"", "x < 1") +
      "<circle class=\"vqp-m\" cx=\"300.0\" cy=\"161.0\" r=\"4\"/></g>" +
      text("class=\"vqp-ht\" x=\"100\" y=\"20\" font-size=\"10\"", "7"));
  ASSERT_EQ(l.texts.size(), 3u);
  // Five characters of the monospace face at 14 pixels, ending at x 90.
  const DrawnText& tick = l.texts[0];
  EXPECT_EQ(tick.panel, 1);
  EXPECT_NEAR(tick.box.left, 90 - 5 * 1233.0 / 2048 * 14, 1e-9);
  EXPECT_DOUBLE_EQ(tick.box.top, 401.5 - 0.76 * 14);
  EXPECT_DOUBLE_EQ(tick.box.bottom, 401.5 + 0.24 * 14);
  // The turned label stands across x 16, centred on y 161 of its panel.
  const DrawnText& label = l.texts[1];
  EXPECT_EQ(label.text, "x < 1");
  EXPECT_TRUE(label.rotated);
  EXPECT_DOUBLE_EQ(label.box.left, 16 - 0.76 * 15);
  EXPECT_DOUBLE_EQ(label.box.right, 16 + 0.24 * 15);
  EXPECT_DOUBLE_EQ(label.box.top + label.box.bottom, 2 * 501);
  // Outside any group; the cell value's own font size.
  EXPECT_EQ(l.texts[2].panel, 0);
  EXPECT_DOUBLE_EQ(l.texts[2].box.right - l.texts[2].box.left, 1233.0 / 2048 * 10);
  ASSERT_EQ(l.frames.size(), 1u);
  EXPECT_DOUBLE_EQ(l.frames[0].top, 384);
  ASSERT_EQ(l.marks.size(), 1u);
  EXPECT_DOUBLE_EQ(l.marks[0].second, 501);
  EXPECT_EQ(l.caption, "A figure.");
}

TEST(FigureChecks, FindsNumbersCutByAnEllipsis) {
  struct Case {
    const char* shown;
    bool cut;
  };
  const Case cases[] = {
      {"t_inflection = 12.48;  P_inflection = 2.946...", true},  // the head of 294641.66
      {"b...5541", true},                                          // cut in the middle
      {"b = 0.000...", true},
      {"discriminant = -2.71...", true},
      {"lambda2...", true},
      {"x = 1.5e-...", true},
      {"x = 2.1e...", true},
      {"y = -...", true},
      {"f(x) = x on 0 <= x <= 5....", true},
      {"r = 0.1818 + 19.35i, 0.1818 - 1\xE2\x80\xA6", true},
      {"t_inflection = 12.48", false},
      {"u = [0, 50, 75, 50, ...]", false},  // a list that goes on
      {"Coefficients q0, q1, ... of the...", false},
      {"unstable 2-...", false},
      {"y' = (3)*(y^2 - (2/3))*(y^2 +...", false},  // an operator, not a sign
      {"stable fixe...", false},
  };
  for (const Case& c : cases) {
    const Faults faults = cut_number_faults(layout_of(text("class=\"vqp-mt\" x=\"96\" y=\"20\"", c.shown)));
    EXPECT_EQ(faults, c.cut ? Faults{std::string("number cut: \"") + c.shown + "\""} : Faults{}) << c.shown;
  }
}

// Tick labels of one axis at the kit's places: x labels centred on y 298, y
// labels ending at x 90.
std::string y_ticks(const std::vector<const char*>& labels) {
  std::string out;
  double y = 270.5;
  for (const char* label : labels) {
    out += text("class=\"vqp-t\" x=\"90\" y=\"" + std::to_string(y) + "\" text-anchor=\"end\"", label);
    y -= 40;
  }
  return out;
}

TEST(FigureChecks, FindsRepeatedTickLabelsOfOneAxis) {
  const std::string x_ticks = text("class=\"vqp-t\" x=\"164.0\" y=\"298\" text-anchor=\"middle\"", "0.5") +
                              text("class=\"vqp-t\" x=\"300.0\" y=\"298\" text-anchor=\"middle\"", "1");
  EXPECT_EQ(repeated_tick_faults(layout_of(x_ticks + y_ticks({"30.93", "30.93", "30.94", "30.94"}))),
            Faults{"y tick labels repeat: 30.93, 30.93, 30.94, 30.94"});
  EXPECT_EQ(repeated_tick_faults(layout_of(
                text("class=\"vqp-t\" x=\"164.0\" y=\"298\" text-anchor=\"middle\"", "-2.677e+05") +
                text("class=\"vqp-t\" x=\"300.0\" y=\"298\" text-anchor=\"middle\"", "-2.677e+05"))),
            Faults{"x tick labels repeat: -2.677e+05, -2.677e+05"});
  EXPECT_EQ(repeated_tick_faults(layout_of(x_ticks + y_ticks({"30.93", "30.935", "30.94"}))), Faults{});
  // Stacked panels each have their own y axis at x 90.
  EXPECT_EQ(repeated_tick_faults(layout_of("<g transform=\"translate(0,0)\">" + y_ticks({"0", "1"}) +
                                           "</g><g transform=\"translate(0,340)\">" + y_ticks({"0", "1"}) + "</g>")),
            Faults{});
  // Words under bars name their entries; two may be alike.
  EXPECT_EQ(repeated_tick_faults(layout_of(
                text("class=\"vqp-t\" x=\"198.0\" y=\"298\" text-anchor=\"middle\"", "unstable") +
                text("class=\"vqp-t\" x=\"402.0\" y=\"298\" text-anchor=\"middle\"", "unstable"))),
            Faults{});
}

TEST(FigureChecks, FindsTheRequestsMarkOffThePlot) {
  auto mark = [](const char* cx, const char* cy) {
    return std::string("<circle class=\"vqp-m\" cx=\"") + cx + "\" cy=\"" + cy + "\" r=\"4\"/>";
  };
  EXPECT_EQ(mark_faults(layout_of(kFrame + mark("504.5", "44.0"), "Marked: the request.")), Faults{});
  EXPECT_EQ(mark_faults(layout_of(kFrame + mark("639162.8", "208.5"), "Marked: the request, c = 63.98.")),
            Faults{"mark at (639162.8, 208.5) outside the plot area"});
  EXPECT_EQ(mark_faults(layout_of(kFrame + mark("300.0", "-2320.0"))),
            Faults{"mark at (300.0, -2320.0) outside the plot area"});
  // A caption that promises a mark the figure does not draw.
  EXPECT_EQ(mark_faults(layout_of(kFrame, "Cells by type. Marked: the request's matrix, trace 1: saddle. Your "
                                          "inputs: A = [[1, 2], [3, 0]].")),
            Faults{"no mark drawn, the caption says \"Marked: the request's matrix, trace 1: saddle\""});
  EXPECT_EQ(mark_faults(layout_of(kFrame, "Cells by verdict; the ring marks your inputs, which give yes.")),
            Faults{"no mark drawn, the caption says \"ring marks your inputs, which give yes\""});
  // The lower panel's mark on the lower panel's plot.
  EXPECT_EQ(mark_faults(layout_of("<g transform=\"translate(0,340)\">" + kFrame + mark("212.6", "238.4") + "</g>")),
            Faults{});
  EXPECT_EQ(mark_faults(layout_of("<g transform=\"translate(0,340)\">" + kFrame + "</g>" + mark("212.6", "20.0"))),
            Faults{"mark at (212.6, 20.0) outside the plot area"});
  // Beside wide y tick labels the plot area starts further right.
  const std::string narrower = "<rect class=\"vqp-f\" x=\"104\" y=\"44\" width=\"400\" height=\"234\"/>";
  EXPECT_EQ(mark_faults(layout_of(narrower + mark("103.0", "161.0"))), Faults{});
  EXPECT_EQ(mark_faults(layout_of(narrower + mark("100.0", "161.0"))),
            Faults{"mark at (100.0, 161.0) outside the plot area"});
}

TEST(FigureChecks, FindsTextOverText) {
  const std::string y_label =
      text("class=\"vqp-l\" transform=\"translate(16,161.0) rotate(-90)\" text-anchor=\"middle\"", "Value y(t)");
  // A long y tick label runs into the turned axis label; a short one stays clear.
  EXPECT_EQ(overlap_faults(layout_of(y_ticks({"0", "-0.0001787"}) + y_label)), Faults{});
  EXPECT_EQ(overlap_faults(layout_of(
                text("class=\"vqp-t\" x=\"90\" y=\"166.0\" text-anchor=\"end\"", "-0.0001787") + y_label)),
            Faults{"text over text: \"-0.0001787\" (vqp-t) and \"Value y(t)\" (vqp-l)"});
  // Cell values wider than their 31.75-pixel cells.
  auto cell = [](const char* x, const char* value) {
    return text(std::string("class=\"vqp-ht\" x=\"") + x + "\" y=\"71.4\" text-anchor=\"middle\" font-size=\"10.16\"",
                value);
  };
  EXPECT_EQ(overlap_faults(layout_of(cell("243.5", "-0.00552") + cell("275.2", "-0.156"))),
            Faults{"text over text: \"-0.00552\" (vqp-ht) and \"-0.156\" (vqp-ht)"});
  EXPECT_EQ(overlap_faults(layout_of(cell("243.5", "-0.01") + cell("275.2", "-0.16"))), Faults{});
  // Rows 13 pixels apart clear 13-pixel text; a pixel past the tolerance
  // side by side does not.
  EXPECT_EQ(overlap_faults(layout_of(text("class=\"vqp-lt\" x=\"100\" y=\"37\"", "saddle") +
                                     text("class=\"vqp-lt\" x=\"100\" y=\"50\"", "center"))),
            Faults{});
  EXPECT_EQ(overlap_faults(layout_of(text("class=\"vqp-bt\" x=\"200\" y=\"160\" text-anchor=\"end\"", "-1") +
                                     text("class=\"vqp-bt\" x=\"199\" y=\"160\"", "1"))),
            Faults{"text over text: \"-1\" (vqp-bt) and \"1\" (vqp-bt)"});
  EXPECT_EQ(overlap_faults(layout_of(text("class=\"vqp-bt\" x=\"200\" y=\"160\" text-anchor=\"end\"", "-1") +
                                     text("class=\"vqp-bt\" x=\"199.6\" y=\"160\"", "1"))),
            Faults{});
  // Texts beyond the figure's edges, its height its own.
  EXPECT_EQ(overlap_faults(layout_of(text("class=\"vqp-t\" x=\"20\" y=\"298\" text-anchor=\"end\"", "-0.25") +
                                     text("class=\"vqp-vt\" x=\"300\" y=\"420\"", "x = 1"),
                                     "A figure.", 420)),
            (Faults{"text beyond the figure: \"-0.25\" (vqp-t) at (-22.1, 287.4)-(20.0, 301.4)",
                    "text beyond the figure: \"x = 1\" (vqp-vt) at (300.0, 410.1)-(339.1, 423.1)"}));
  EXPECT_EQ(overlap_faults(layout_of(text("class=\"vqp-vt\" x=\"300\" y=\"420\"", "x = 1"), "A figure.", 680)),
            Faults{});
}

// Every layout fault of a document at once, as the figure tests ask.
TEST(FigureChecks, LayoutFaultsOfADocument) {
  const std::string over = text("class=\"vqp-bt\" x=\"200\" y=\"160\"", "saddle") +
                           text("class=\"vqp-bt\" x=\"210\" y=\"162\"", "node");
  EXPECT_EQ(layout_faults(svg_frame("vqm-check", "Check", "Marked: the request.", kFrame + over, 340)),
            (Faults{"text over text: \"saddle\" (vqp-bt) and \"node\" (vqp-bt)",
                    "no mark drawn, the caption says \"Marked: the request\""}));
  EXPECT_EQ(layout_faults(svg_frame("vqm-check", "Check", "Cells by verdict.", kFrame, 340)), Faults{});
}

TEST(FigureChecks, FindsLegendLabelsCutShortOrAlike) {
  auto legend = [](std::vector<std::string> labels) {
    std::string body = kFrame;
    double x = 100;
    for (const std::string& l : labels) {
      body += text("class=\"vqp-lt\" x=\"" + std::to_string(x) + "\" y=\"37\"", l);
      x += 100;
    }
    return legend_faults(layout_of(body));
  };
  struct Case {
    std::vector<std::string> labels;
    Faults want;
  } cases[] = {
      {{"stable fixed point", "unstable"}, {}},
      {{"stable fixe...", "unstable"}, {"legend label cut short: \"stable fixe...\""}},
      // Cut at 24 characters, past what a label may keep: no fault alone.
      {{"unstable spiral of th...", "stable"}, {}},
      {{"unstable spiral of th...", "unstable spiral of th..."},
       {"legend labels read alike: \"unstable spiral of th...\" and \"unstable spiral of th...\""}},
      {{"unstable...", "unstable sp..."},
       {"legend label cut short: \"unstable...\"", "legend labels read alike: \"unstable...\" and \"unstable sp...\"",
        "legend label cut short: \"unstable sp...\""}},
      // Cut in the middle, the tails tell them apart.
      {{"unstable s...first kind", "unstable...econd kind"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(legend(c.labels), c.want) << c.labels.front();
}

TEST(FigureChecks, FindsLabelsUnderBarsCut) {
  const std::string labels = text("class=\"vqp-t\" x=\"150\" y=\"298\" text-anchor=\"middle\"", "back...") +
                             text("class=\"vqp-t\" x=\"250\" y=\"298\" text-anchor=\"middle\"", "T") +
                             text("class=\"vqp-t\" x=\"350\" y=\"298\" text-anchor=\"middle\"", "1.5") +
                             text("class=\"vqp-mt\" x=\"350\" y=\"150\" text-anchor=\"middle\"", "over...");
  EXPECT_EQ(bar_label_faults(layout_of(kFrame + labels)), (Faults{"label under a bar cut: \"back...\""}));
}

TEST(FigureChecks, FindsLabelsCrossedByLinesWithoutAHalo) {
  const std::string halo = R"( stroke="#f7f5f1" stroke-width="3" stroke-linejoin="round" paint-order="stroke")";
  const std::string curve = R"(<path class="vqp-c" d="M96.0,278.0 L504.0,44.0"/>)";
  struct Case {
    std::string body;
    Faults want;
    const char* what;
  } cases[] = {
      {curve + text(R"(class="vqp-mt" x="300" y="166")", "y = 2.45 at t = 2"),
       {"label crossed by a line without a halo: \"y = 2.45 at t = 2\" (vqp-mt)"}, "crossed"},
      {curve + text(R"(class="vqp-mt" x="300" y="166")" + halo, "y = 2.45 at t = 2"), {}, "crossed, with a halo"},
      {curve + text(R"(class="vqp-mt" x="120" y="100")", "clear"), {}, "clear of the line"},
      {curve + text(R"(class="vqp-t" x="300" y="298" text-anchor="middle")", "2"), {}, "a tick label below the plot"},
      {R"(<line class="vqp-g" x1="96" y1="161" x2="504" y2="161"/>)" + text(R"(class="vqp-mt" x="300" y="166")", "grid"), {},
       "a grid line"},
      {R"svg(<g transform="translate(0,340)">)svg" + curve + "</g>" + text(R"(class="vqp-mt" x="300" y="166")", "other panel"),
       {}, "a line of another panel"},
      {curve + R"(<rect x="290" y="140" width="120" height="40" rx="3" fill="#f7f5f1"/>)" +
           text(R"(class="vqp-lt" x="300" y="166")", "on a backing"),
       {}, "on a backing of the paper"},
  };
  for (const Case& c : cases) EXPECT_EQ(crossed_label_faults(layout_of(kFrame + c.body)), c.want) << c.what;
}

TEST(FigureChecks, FindsRootsWithoutLabels) {
  const std::string axes = text(R"(class="vqp-l" x="300" y="326" text-anchor="middle")", "Real part") +
                           text(R"svg(class="vqp-l" transform="translate(16,161.0) rotate(-90)" text-anchor="middle")svg",
                                "Imaginary part") +
                           text(R"(class="vqp-mt" x="96" y="20")", "trace = -0.00947");
  const std::string roots = R"(<circle class="vqp-m" cx="300" cy="60" r="6"/><circle class="vqp-m" cx="300" cy="260" r="6"/>)";
  const std::string one = text(R"(class="vqp-mt" x="309" y="52")", "lambda1 = -0.004735 + 109.7i");
  const std::string two = text(R"(class="vqp-mt" x="309" y="252")", "lambda2 = -0.004735 - 109.7i");
  EXPECT_EQ(root_label_faults(layout_of(kFrame + axes + roots + one)),
            (Faults{"2 roots marked in the complex plane, 1 labelled"}));
  EXPECT_EQ(root_label_faults(layout_of(kFrame + axes + roots + one + two)), Faults{});
  // Not the complex plane: marks need no label.
  EXPECT_EQ(root_label_faults(layout_of(kFrame + roots)), Faults{});
  // Tags beside the marks and a key of whole labels: the key's lines count
  // as labels, so a tag left out shows only as one the key names in vain.
  const std::string key = text(R"(class="vqp-vt" x="106" y="65")", "p1: -7 (residue -0.05827)") +
                          text(R"(class="vqp-vt" x="106" y="81")", "p2: -8 (residue 0.04752)");
  const std::string tag1 = text(R"(class="vqp-vt" x="309" y="64")", "p1");
  const std::string tag2 = text(R"(class="vqp-vt" x="309" y="264")", "p2");
  EXPECT_EQ(root_label_faults(layout_of(kFrame + axes + roots + key + tag1)),
            (Faults{"the key lists p2, no mark is tagged p2"}));
  EXPECT_EQ(root_label_faults(layout_of(kFrame + axes + roots + key + tag1 + tag2)), Faults{});
}

// A key looks like what it stands for: a square of the fill of a drawn
// shape, a line of a drawn line's class and dashes, a dot of a drawn dot.
TEST(FigureChecks, FindsKeysThatLookLikeNothingDrawn) {
  const std::string curve = R"(<path class="vqp-c2" d="M100,100 L200,120"/>)";
  const std::string dashed = R"(<path class="vqp-c4" stroke-dasharray="6 4" d="M100,100 L200,120"/>)";
  const std::string dots = R"(<circle class="vqp-d3" cx="150" cy="150" r="2.6"/>)";
  const std::string band = R"(<rect class="vqp-s" x="96" y="44" width="30" height="234"/>)";
  const std::string cell = R"(<rect fill="#e8900c99" x="96" y="44" width="30" height="20"/>)";
  auto key = [](const std::string& element, const std::string& label) {
    return element + text(R"(class="vqp-lt" x="420" y="37")", label);
  };
  struct Case {
    const char* what;
    std::string body;
    Faults want;
  } cases[] = {
      {"a line key of a curve", curve + key(R"(<path class="vqp-c2" d="M400,33 L414,33"/>)", "a"), {}},
      {"a square key of a curve", curve + key(R"(<rect class="vqp-b2" x="400" y="28" width="12" height="10"/>)", "a"),
       {"the key of \"a\" (a square, class vqp-b2) looks like nothing drawn"}},
      {"a solid key of a dashed curve", dashed + key(R"(<path class="vqp-c4" d="M400,33 L414,33"/>)", "H = 0"),
       {"the key of \"H = 0\" (a line, class vqp-c4) looks like nothing drawn"}},
      {"a dashed key of a dashed curve",
       dashed + key(R"(<path class="vqp-c4" stroke-dasharray="6 4" d="M400,33 L414,33"/>)", "H = 0"), {}},
      {"a line key of dots", dots + key(R"(<path class="vqp-c3" d="M400,33 L414,33"/>)", "unstable"),
       {"the key of \"unstable\" (a line, class vqp-c3) looks like nothing drawn"}},
      {"a dot key of dots", dots + key(R"(<circle class="vqp-d3" cx="407" cy="33" r="3.5"/>)", "unstable"), {}},
      {"a band's key", band + key(R"(<rect class="vqp-s" x="104" y="245" width="12" height="10"/>)", "yes"), {}},
      {"a cell's key of its own fill", cell + key(R"(<rect fill="#e8900c99" x="104" y="245" width="12" height="10"/>)",
                                                 "unstable spiral"),
       {}},
      {"the request's marker beside a legend text is no key",
       key(R"(<circle class="vqp-m" cx="300" cy="161" r="4"/>)", "light 0 to dark 1"), {}},
      {"a square key of the request's ring filled with its category",
       R"(<circle fill="#e8900c99" cx="300" cy="161" r="12"/>)" +
           key(R"(<rect fill="#e8900c99" x="104" y="245" width="12" height="10"/>)", "unstable spiral"),
       {}},
  };
  for (const Case& k : cases)
    EXPECT_EQ(legend_key_faults(svg_frame("vqm-check", "Check", "", kFrame + k.body, 340)), k.want) << k.what;
}

TEST(FigureChecks, FindsLegendLabelsThatReadAlike) {
  const std::string keys = R"(<path class="vqp-c" d="M300,33 L314,33"/>)" +
                           text(R"(class="vqp-lt" x="318" y="37")", "H = 125") +
                           R"(<path class="vqp-c2" d="M400,33 L414,33"/>)" +
                           text(R"(class="vqp-lt" x="418" y="37")", "H = 125");
  EXPECT_EQ(alike_legend_faults(svg_frame("vqm-check", "Check", "", keys, 340)),
            Faults{"two legend labels read \"H = 125\""});
  // The same label in each of two stacked panels is no fault.
  const std::string one = keys.substr(0, keys.size() / 2);
  const std::string panels =
      "<g transform=\"translate(0,0)\">" + one + "</g><g transform=\"translate(0,340)\">" + one + "</g>";
  EXPECT_EQ(alike_legend_faults(svg_frame("vqm-check", "Check", "", panels, 680)), Faults{});
}

// One answer's figures: a category in two colours is a fault, whatever the
// opacity of its keys (a band's pale swatch and a cell's are one colour),
// and a band key names its category after what it answers.
TEST(FigureChecks, FindsACategoryInTwoColours) {
  auto figure = [](const std::string& cls, const std::string& label) {
    return svg_frame("vqr-check", "Check", "",
                     "<rect class=\"" + cls + "\" x=\"104\" y=\"245\" width=\"12\" height=\"10\"/>" +
                         text(R"(class="vqp-lt" x="120" y="254")", label),
                     340);
  };
  EXPECT_EQ(
      category_colour_faults({{"a-live-1", figure("vqp-s", "|R| <= 1: yes")}, {"a-live-3", figure("vqp-b", "yes")}}),
      Faults{});
  EXPECT_EQ(
      category_colour_faults({{"a-live-1", figure("vqp-s2", "|R| <= 1: yes")}, {"a-live-3", figure("vqp-b", "yes")}}),
      Faults{"\"yes\" shows 2 colours: #18a874 in a-live-1, #e0306f in a-live-3"});
}

TEST(FigureChecks, FindsTitlesCutInsideAWord) {
  const std::vector<std::string> words =
      words_of({"the 2x2 coefficient matrix of x' = A x", "first root (real ascending; complex: positive imaginary)"});
  struct Case {
    const char* title;
    Faults want;
  } cases[] = {
      {"Trace as A[1,1] varies", {}},
      {"Trace as the 2x2 coefficient matrix of x' = A x, row 1 c... varies",
       {"title cut inside a word: \"Trace as the 2x2 coefficient matrix of x' = A x, row 1 c... varies\""}},
      {"First root (real ascending; complex: positive... as b varies",
       {"title cut inside brackets: \"First root (real ascending; complex: positive... as b varies\""}},
      {"The computed coefficient matrix... (2 x 2)", {}},
      {"The computed coefficients q0, q1, ... of the polynomial", {}},
  };
  for (const Case& k : cases) EXPECT_EQ(title_cut_faults(k.title, words), k.want) << k.title;
}

// The labels of marks: the worked root locus's "r2 = -1" stood under the
// ring of r1 = -2, nearer it than its own dot; texts may not lie on any
// mark, but the axes' texts and a graph's node names written on their nodes
// are no labels of marks, and a label tied by a leader may stand further
// out.
TEST(FigureChecks, FindsLabelsOnOrBesideTheWrongMark) {
  const std::string ring = R"(<circle class="vqp-k" cx="329.4" cy="161.0" r="8"/><circle class="vqp-m" cx="329.4" cy="161.0" r="4"/>)";
  const std::string dot = R"(<circle class="vqp-d2" cx="365.1" cy="161.0" r="6.0"/>)";
  struct Case {
    std::string body;
    Faults want;
    const char* what;
  } cases[] = {
      {ring + dot + text(R"(class="vqp-vt" x="357.1" y="173.1" text-anchor="end")", "r2 = -1"),
       {"text on a mark: \"r2 = -1\" over the mark at (329.4, 161.0)",
        "label \"r2 = -1\" of the mark at (365.1, 161.0) stands as near the mark at (329.4, 161.0)"},
       "the worked locus: r2's label under r1's ring"},
      {ring + dot + text(R"(class="vqp-vt" x="375.1" y="165.6")", "r2 = -1"), {}, "right of its own dot"},
      {ring + dot + R"(<path class="vqp-f" d="M365.1,169.0 L365.1,210.0"/>)" +
           text(R"(class="vqp-vt" x="300" y="225" text-anchor="middle")", "r2 = -1"),
       {}, "further out with a leader"},
      {ring + text(R"(class="vqp-t" x="330" y="170" text-anchor="middle")", "-2"), {}, "a tick label"},
      {R"(<circle class="vqp-d" cx="200" cy="100" r="14"/>)" + text(R"(class="vqp-bt" x="200" y="104.5" text-anchor="middle")", "A"),
       {}, "a node's name on the node"},
      {R"(<circle class="vqp-d" cx="200" cy="100" r="3"/>)" + text(R"(class="vqp-bt" x="195" y="104")", "sample"), {},
       "a dot smaller than a mark"},
  };
  for (const Case& c : cases) EXPECT_EQ(mark_label_faults(layout_of(kFrame + c.body)), c.want) << c.what;
}

// Leaders: the six-pole figure's leaders from the poles at 11 and 3.5 ran
// through other labels.
TEST(FigureChecks, FindsLeadersOverLabelsMarksAndLeaders) {
  const std::string dots = R"(<circle class="vqp-d2" cx="300" cy="161" r="6"/><circle class="vqp-d2" cx="400" cy="161" r="6"/>)";
  const std::string label = text(R"(class="vqp-vt" x="330" y="120")", "3.5 (residue 0.0005172)");
  struct Case {
    std::string body;
    Faults want;
    const char* what;
  } cases[] = {
      {dots + R"(<path class="vqp-f" d="M400.0,153.0 L400.0,100.0"/>)" + label,
       {"leader crosses \"3.5 (residue 0.0005172)\""}, "through a label"},
      {dots + R"(<path class="vqp-f" d="M392.0,161.0 L200.0,161.0"/>)",
       {"leader from (392.0, 161.0) crosses the mark at (300.0, 161.0)"}, "through another mark"},
      {dots + R"(<path class="vqp-f" d="M300.0,169.0 L350.0,250.0"/><path class="vqp-f" d="M400.0,169.0 L320.0,250.0"/>)",
       {"leaders cross at (300.0, 169.0) and (400.0, 169.0)"}, "across each other"},
      {dots + R"(<path class="vqp-f" d="M300.0,153.0 L300.0,130.0"/>)" + label, {}, "to its own label"},
  };
  for (const Case& c : cases) EXPECT_EQ(leader_faults(layout_of(kFrame + c.body)), c.want) << c.what;
}

// The ring among stems: the worked ladder (dirichlet-dirichlet, n = 2) had
// its ring at the group's centre, between the D-N and N-D stems.
TEST(FigureChecks, FindsTheRingOffItsStem) {
  auto stem = [](const char* x, const char* top) {
    return std::string(R"(<path class="vqp-c" d="M)") + x + ",265.5 L" + x + "," + top + R"("/><circle class="vqp-d" cx=")" + x +
           R"(" cy=")" + top + R"(" r="4.0"/>)";
  };
  const std::string stems = stem("193.4", "242.2") + stem("203.8", "252.4") + stem("214.1", "252.4") + stem("224.4", "259.8");
  auto ring = [](const char* x, const char* y) {
    return std::string(R"(<circle class="vqp-k" cx=")") + x + R"(" cy=")" + y + R"(" r="8"/><circle class="vqp-m" cx=")" + x +
           R"(" cy=")" + y + R"(" r="4"/>)";
  };
  EXPECT_EQ(ring_faults(layout_of(kFrame + stems + ring("208.9", "242.2"))),
            (Faults{"the request's ring at (208.9, 242.2) sits on no stem; the nearest stem's mark is at (203.8, 252.4)"}));
  EXPECT_EQ(ring_faults(layout_of(kFrame + stems + ring("193.4", "242.2"))), Faults{});
  // A request beyond the stems drawn has no stem of its own.
  EXPECT_EQ(ring_faults(layout_of(kFrame + stems + ring("480.0", "60.0"))), Faults{});
  // A value next to zero: its stem is a single point.
  EXPECT_EQ(ring_faults(layout_of(kFrame + stems + stem("300.0", "265.5") + ring("300.0", "265.5"))), Faults{});
}

// Keys inside the plot: the band key at the bottom left hid the curve; a
// key's own strokes are not what it covers, and a key over lines is one
// wherever else they run (a figure with no clear place sets it under the
// plot).
TEST(FigureChecks, FindsKeysOverLines) {
  const std::string key = R"(<rect x="100" y="239" width="80" height="36" rx="3" fill="#f7f5f1"/>)"
                          R"(<path class="vqp-c" d="M104,250 L118,250"/>)" +
                          text(R"(class="vqp-lt" x="122" y="254")", "yes");
  const std::string low = R"(<path class="vqp-c" d="M96,265 L504,265"/>)";
  EXPECT_EQ(key_faults(layout_of(kFrame + low + key)), (Faults{"key at (100.0, 239.0) covers 1 lines and dots"}));
  EXPECT_EQ(key_faults(layout_of(kFrame + key)), Faults{});
  const std::string cross = R"(<path class="vqp-c" d="M96,44 L504,278"/><path class="vqp-c" d="M96,278 L504,44"/>)"
                            R"(<path class="vqp-c" d="M96,60 L504,60"/>)";
  EXPECT_EQ(key_faults(layout_of(kFrame + low + cross + key)), (Faults{"key at (100.0, 239.0) covers 2 lines and dots"}));
}

// The frame through a text: a negative bar's value under its bar, a label
// at the plot's edge; texts wholly inside or outside are not struck.
TEST(FigureChecks, FindsTextsStruckByTheFrame) {
  EXPECT_EQ(frame_faults(layout_of(kFrame + text(R"(class="vqp-bt" x="200" y="280" text-anchor="middle")", "-0.9597"))),
            (Faults{"text struck through by the frame: \"-0.9597\" (vqp-bt)"}));
  EXPECT_EQ(frame_faults(layout_of(kFrame + text(R"(class="vqp-mt" x="480" y="120")", "0 stable"))),
            (Faults{"text struck through by the frame: \"0 stable\" (vqp-mt)"}));
  EXPECT_EQ(frame_faults(layout_of(kFrame + text(R"(class="vqp-bt" x="200" y="274" text-anchor="middle")", "-0.9597") +
                                   text(R"(class="vqp-t" x="200" y="298" text-anchor="middle")", "0.5") +
                                   text(R"(class="vqp-lt" x="504" y="37" text-anchor="end")", "legend"))),
            Faults{});
}

// Arrowheads: a head of 1.5 pixels shows no direction.
TEST(FigureChecks, FindsArrowheadsTooSmallToSee) {
  EXPECT_EQ(arrow_faults(layout_of(kFrame + R"(<path class="vqp-d" d="M300.0,161.0 L298.5,160.3 L298.5,161.7 Z"/>)")),
            (Faults{"arrow of 1.5 px at (300.0, 161.0)"}));
  EXPECT_EQ(arrow_faults(layout_of(kFrame + R"(<path class="vqp-d" d="M300.0,161.0 L292.0,157.4 L292.0,164.6 Z"/>)")),
            Faults{});
  // Off the plot, clipped away: not seen at all.
  EXPECT_EQ(arrow_faults(layout_of(kFrame + R"(<path class="vqp-d" d="M600.0,161.0 L599.0,160.6 L599.0,161.4 Z"/>)")),
            Faults{});
}

// A document of `id` with this body and caption.
FigureLayout document_of(const std::string& id, const std::string& body, const std::string& caption = "A figure.") {
  return figure_layout(svg_frame(id, "Check", caption, body, 340));
}

TEST(FigureChecks, FindsPlotsWithNothingDrawn) {
  const std::string bands = R"(<rect class="vqp-s" x="96" y="44" width="200" height="234"/>)"
                            R"(<rect class="vqp-s2" x="296" y="44" width="208" height="234"/>)"
                            R"(<rect class="vqp-s" x="104" y="252" width="12" height="10"/>)";
  const std::string curve = R"(<path class="vqp-c" d="M96.0,278.0 L504.0,44.0"/>)";
  const std::string beyond = R"(<path class="vqp-c" d="M600.0,278.0 L700.0,44.0"/>)";
  struct Case {
    std::string body;
    size_t faults;
    const char* what;
  } cases[] = {
      {bands, 1, "bands and a swatch alone"},
      {bands + curve, 0, "a curve over the bands"},
      {bands + R"(<circle class="vqp-m" cx="300" cy="161" r="6"/>)", 0, "the request's mark"},
      {R"(<rect class="vqp-b2" x="150" y="100" width="30" height="178"/>)", 0, "a bar"},
      {R"(<path class="vqp-c4" stroke-dasharray="6 4" d="M96.0,161.0 L504.0,161.0"/>)", 1, "a dashed guide alone"},
      {beyond, 1, "a curve wholly off the plot"},
      {R"(<path class="vqp-c" d="M300.0,161.0"/>)", 1, "a path of one point"},
      {R"(<rect class="vqp-b" x="150" y="161" width="30" height="0.5"/><rect class="vqp-b" x="250" y="161" width="30" height="0.5"/>)",
       1, "bars of value 0"},
      {R"(<rect class="vqp-b" x="150" y="161" width="30" height="0.5"/><rect class="vqp-b" x="250" y="100" width="30" height="61"/>)",
       0, "a bar of 0 beside one of height"},
  };
  for (const Case& c : cases) EXPECT_EQ(empty_plot_faults(layout_of(kFrame + c.body)).size(), c.faults) << c.what;
}

TEST(FigureChecks, FindsCaptionsThatCountWhatIsNotDrawn) {
  const std::string segment = R"(<path class="vqp-c4" d="M291.0,161.0 L309.0,161.0"/>)";
  const std::string line1 = R"(<path class="vqp-c" d="M150.0,200.0 L250.0,150.0"/>)";
  const std::string line2 = R"(<path class="vqp-c3" d="M150.0,100.0 L250.0,120.0"/>)";
  const std::string leaving = R"(<path class="vqp-c2" d="M300.0,161.0 L520.0,120.0"/>)";
  const std::string arrow = R"(<path class="vqp-c" d="M200.0,175.0 L210.0,170.0"/><path class="vqp-d" d="M214,168 L208,166 L210,172 Z"/>)";
  struct Case {
    std::string body;
    std::string caption;
    Faults want;
    const char* what;
  } cases[] = {
      {segment + segment, "Slope field: the direction at 3 grid points, with 0 solutions stepped.",
       {"the caption counts 3 slope directions, the plot draws 2"}, "two of three segments"},
      {segment + segment + segment + line1, "Field: the direction at 3 grid points, with 1 solutions stepped.", {},
       "as counted"},
      {line1 + arrow, "The Brusselator (a = 1, b = 3): two trajectories, each point one run.",
       {"the caption counts 2 trajectories, the plot draws 1"}, "an arrow is no trajectory"},
      {line1 + line2, "Trajectories of x' = y from 2 starts round (0, 0).", {}, "two of two"},
      {line1 + leaving, "Trajectories of x' = y from 2 starts round (0, 0).",
       {"1 of 2 trajectories leave the plot, the caption says 0"}, "one leaves unsaid"},
      {line1 + leaving, "Trajectories from 2 starts. One trajectory runs off the plot and is cut at its edge.", {},
       "one leaves, said"},
      {line1 + line2, "Predator-prey cycles from four starting states, each point one run.",
       {"the caption counts 4 trajectories, the plot draws 2"}, "a number word"},
      // A line cut at the plot's edge has left it.
      {line1 + R"(<path class="vqp-c2" d="M300.0,161.0 L504.0,120.0"/>)", "Trajectories from 2 starts.",
       {"1 of 2 trajectories leave the plot, the caption says 0"}, "one cut at the edge, unsaid"},
      // A stable node's trajectories that all run off read as leaving it.
      {R"(<path class="vqp-c" d="M300.0,161.0 L504.0,150.0"/><path class="vqp-c2" d="M300.0,161.0 L96.0,170.0"/>)",
       "Trajectories from 2 starts. The model classifies the origin as stable node (asymptotically stable). Both "
       "trajectories run off the plot.",
       {"every trajectory of an asymptotically stable equilibrium leaves the plot, the caption says not that they "
        "return"},
       "a stable node left, unsaid"},
      {R"(<path class="vqp-c" d="M300.0,161.0 L504.0,150.0"/><path class="vqp-c2" d="M300.0,161.0 L96.0,170.0"/>)",
       "Trajectories from 2 starts (asymptotically stable). Both trajectories run off the plot. They return later.",
       {}, "a stable node left, and said to return"},
      // The answers of a varied input: each drawn but those said left out.
      {R"(<path class="vqp-c" d="M120.0,200.0 L200.0,150.0 L280.0,120.0"/>)", "r1 as b runs (5 solutions).",
       {"the caption counts 5 solutions, the plot draws 3"}, "two answers unsaid"},
      {R"(<path class="vqp-c" d="M120.0,200.0 L200.0,150.0 L280.0,120.0"/>)",
       "r1 as b runs (5 solutions). For 2 of them r1 has no finite real value, and they are left out.", {},
       "two answers said"},
      {R"(<path class="vqp-c" d="M120.0,200.0 L200.0,150.0 L280.0,44.0"/>)", "r1 as b runs (5 solutions).", {},
       "a line off the plot draws more than it shows"},
      // The cells of a map: blank ones said.
      {R"(<rect class="vqp-b" x="100" y="50" width="20" height="20"/><rect class="vqp-b" x="120" y="50" width="20" height="20"/>)",
       "Verdicts: each of the 2 x 2 cells is one run (yes: 2 cells).",
       {"the caption counts 4 cells, the plot fills 2 and leaves the blank ones unsaid"}, "blank cells unsaid"},
      {R"(<rect class="vqp-b" x="100" y="50" width="20" height="20"/><rect class="vqp-b" x="120" y="50" width="20" height="20"/>)",
       "Verdicts: each of the 2 x 2 cells is one run (yes: 2 cells). The 2 blank cells are runs the model did not "
       "answer.",
       {}, "blank cells said"},
  };
  for (const Case& c : cases) EXPECT_EQ(caption_count_faults(layout_of(kFrame + c.body, c.caption)), c.want) << c.what;
}

TEST(FigureChecks, FindsBrokenProfiles) {
  const std::string broken = R"(<path class="vqp-c3" d="M96.0,77.7 L198.0,228.2 M300.0,70.0 L402.0,64.8"/>)";
  const std::string whole = R"(<path class="vqp-c3" d="M96.0,77.7 L198.0,228.2 L300.0,70.0 L402.0,64.8"/>)";
  // Cut where it leaves the plot at its top and where it comes back: one
  // line.
  const std::string over_the_top = R"(<path class="vqp-c3" d="M96.0,77.7 L150.0,44.0 M250.0,44.0 L402.0,64.8"/>)";
  EXPECT_EQ(broken_profile_faults(document_of("vqm-heat-profiles", kFrame + over_the_top)), Faults{});
  const std::string entry_axis = text(R"(class="vqp-l" x="300.0" y="326" text-anchor="middle")", "Entry");
  EXPECT_EQ(broken_profile_faults(document_of("vqm-heat-profiles", kFrame + broken)),
            (Faults{"a profile (vqp-c3) drawn in 2 pieces: \"A figure.\""}));
  EXPECT_EQ(broken_profile_faults(document_of("vqm-heat-profiles", kFrame + whole)), Faults{});
  EXPECT_EQ(broken_profile_faults(document_of("vqr-values-1", kFrame + entry_axis + broken)).size(), 1u);
  // A function of the axis variable may break at a pole.
  EXPECT_EQ(broken_profile_faults(document_of("vqr-tan-1", kFrame + broken)), Faults{});
}

TEST(FigureChecks, FindsDataSqueezedOnItsAxis) {
  // Ticks 0 and 1 on both axes, a unit 408 pixels across and 234 up (not
  // one scale), or 234 both ways (one scale, as the complex plane).
  auto ticks = [](double x_unit) {
    return R"(<line class="vqp-g" x1="96" y1="44" x2="96" y2="278"/>)" +
           std::string(R"(<line class="vqp-g" x1=")") + svg_fixed1(96 + x_unit) + R"(" y1="44" x2=")" +
           svg_fixed1(96 + x_unit) + R"(" y2="278"/>)" + text(R"(class="vqp-t" x="96" y="298" text-anchor="middle")", "0") +
           text(R"(class="vqp-t" x=")" + svg_fixed1(96 + x_unit) + R"(" y="298" text-anchor="middle")", "1") +
           R"(<line class="vqp-g" x1="96" y1="278" x2="504" y2="278"/><line class="vqp-g" x1="96" y1="44" x2="504" y2="44"/>)" +
           text(R"(class="vqp-t" x="90" y="283" text-anchor="end")", "0") +
           text(R"(class="vqp-t" x="90" y="49" text-anchor="end")", "1");
  };
  const std::string flat = R"(<path class="vqp-c" d="M100.0,150.0 L300.0,151.0 L500.0,152.0"/>)";
  const std::string spread = R"(<path class="vqp-c" d="M100.0,150.0 L300.0,120.0 L500.0,152.0"/>)";
  const std::string level = R"(<path class="vqp-c" d="M100.0,150.0 L500.0,150.0"/>)";
  const std::string off = R"(<path class="vqp-c" d="M100.0,150.0 L300.0,151.0 L500.0,600.0"/>)";
  EXPECT_EQ(narrow_data_faults(layout_of(kFrame + ticks(408) + flat)).size(), 1u);
  EXPECT_EQ(narrow_data_faults(layout_of(kFrame + ticks(408) + spread)), Faults{});
  EXPECT_EQ(narrow_data_faults(layout_of(kFrame + ticks(408) + level)), Faults{}) << "one value: nothing to zoom";
  EXPECT_EQ(narrow_data_faults(layout_of(kFrame + ticks(408) + off)), Faults{}) << "data past the frame";
  EXPECT_EQ(narrow_data_faults(layout_of(kFrame + ticks(234) + flat)), Faults{}) << "one scale both ways";
}

TEST(FigureChecks, FindsLogAxesWithFewLabels) {
  auto axis = [](std::vector<std::pair<double, const char*>> ticks) {
    std::string out;
    for (const auto& [px, label] : ticks) {
      out += R"(<line class="vqp-g" x1=")" + svg_fixed1(px) + R"(" y1="44" x2=")" + svg_fixed1(px) + R"(" y2="278"/>)";
      if (*label) out += text(R"(class="vqp-t" x=")" + svg_fixed1(px) + R"(" y="298" text-anchor="middle")", label);
    }
    return out + text(R"(class="vqp-l" x="300.0" y="326" text-anchor="middle")", "beta");
  };
  struct Case {
    std::vector<std::pair<double, const char*>> ticks;
    size_t faults;
    const char* what;
  } cases[] = {
      {{{300, "1"}}, 1, "one decade in the range"},
      {{{150, "1"}, {450, "10"}}, 1, "two decades"},
      {{{150, "1"}, {300, ""}, {450, "100"}}, 1, "the middle label left out"},
      {{{150, "0.5"}, {250, "1"}, {350, "2"}}, 0, "1, 2 and 5 times the powers"},
      {{{150, "0"}, {450, "1"}}, 0, "counts over 0 and 1: linear"},
      {{{100, "0"}, {200, ""}, {300, "4"}, {400, ""}}, 0, "a linear axis thinned"},
  };
  for (const Case& c : cases) EXPECT_EQ(log_tick_faults(layout_of(kFrame + axis(c.ticks))).size(), c.faults) << c.what;
}

bool counts_nodes(std::string_view label) { return label == "Node"; }

TEST(FigureChecks, FindsFractionsOnAxesOfCounts) {
  auto axis = [](const char* label, std::vector<std::pair<double, const char*>> ticks) {
    std::string out;
    for (const auto& [px, tick] : ticks) {
      out += R"(<line class="vqp-g" x1=")" + svg_fixed1(px) + R"(" y1="44" x2=")" + svg_fixed1(px) + R"(" y2="278"/>)";
      if (*tick) out += text(R"(class="vqp-t" x=")" + svg_fixed1(px) + R"(" y="298" text-anchor="middle")", tick);
    }
    return out + text(R"(class="vqp-l" x="300.0" y="326" text-anchor="middle")", label);
  };
  EXPECT_EQ(integer_tick_faults(layout_of(kFrame + axis("Node", {{100, "0"}, {200, "0.5"}, {300, "1"}})), counts_nodes),
            (Faults{"x axis of counts \"Node\" has a tick at 0.5"}));
  // An unlabelled grid line between whole ticks stands at a half.
  EXPECT_EQ(integer_tick_faults(layout_of(kFrame + axis("Node", {{100, "0"}, {200, ""}, {300, "1"}})), counts_nodes)
                .size(),
            1u);
  EXPECT_EQ(integer_tick_faults(layout_of(kFrame + axis("Node", {{100, "0"}, {200, "1"}, {300, "2"}})), counts_nodes),
            Faults{});
  EXPECT_EQ(integer_tick_faults(layout_of(kFrame + axis("Position x", {{100, "0"}, {200, "0.5"}})), counts_nodes),
            Faults{});
}

bool counts_n(std::string_view label) { return label == "n"; }

TEST(FigureChecks, FindsLinesAlongCountsBrokenBetweenSamples) {
  auto dots = [](std::vector<double> xs) {
    std::string out;
    for (double x : xs) out += R"(<circle class="vqp-d" cx=")" + svg_fixed1(x) + R"(" cy="150.0" r="3"/>)";
    return out;
  };
  const std::string split = R"(<path class="vqp-c" d="M100.0,150.0 L200.0,60.0 M300.0,250.0 L400.0,150.0"/>)";
  const std::string gap = R"(<path class="vqp-c" d="M100.0,150.0 L200.0,60.0 M400.0,150.0"/>)";
  const std::string whole = R"(<path class="vqp-c" d="M100.0,150.0 L200.0,60.0 L300.0,250.0 L400.0,150.0"/>)";
  const std::string left_out = "Values in this range where the inputs admit no answer (1 of 4) are left out.";
  struct Case {
    const char* axis;
    std::string body;
    std::string caption;
    size_t faults;
    const char* what;
  } cases[] = {
      {"n", split + dots({100, 200, 300, 400}), "A figure.", 1, "a jump across zero between n = 2 and 3"},
      {"n", whole + dots({100, 200, 300, 400}), "A figure.", 0, "joined"},
      {"n", gap + dots({100, 200, 400}), left_out, 0, "a sample without a value, said"},
      {"n", gap + dots({100, 200, 400}), "A figure.", 1, "a sample missing, unsaid"},
      {"n", split + dots({100, 200, 250, 300, 400}), "A figure.", 0, "a sample of the other line in the gap"},
      {"k", split + dots({100, 200, 300, 400}), "A figure.", 0, "a continuous input may break at a pole"},
  };
  for (const Case& c : cases) {
    const std::string axis = text(R"(class="vqp-l" x="300.0" y="326" text-anchor="middle")", c.axis);
    EXPECT_EQ(unjoined_count_faults(layout_of(kFrame + axis + c.body, c.caption), counts_n).size(), c.faults)
        << c.what;
  }
}

// Coordinates far outside the figure: a line written to 1e31 pixels draws
// wrong in every renderer; one cut at the plot's edge stays near.
TEST(FigureChecks, FindsCoordinatesFarOutsideTheFigure) {
  EXPECT_EQ(far_coordinate_faults(layout_of(kFrame + R"(<path class="vqp-c" d="M96.0,278.0 L100.0,44.0"/>)")), Faults{});
  EXPECT_EQ(far_coordinate_faults(layout_of(kFrame + R"(<path class="vqp-c" d="M96.0,278.0 L100.0,-1e31"/>)")),
            (Faults{"a coordinate 1e+31 pixels beyond the figure"}));
  EXPECT_EQ(far_coordinate_faults(layout_of(kFrame + R"(<circle class="vqp-d" cx="900" cy="100" r="3"/>)")),
            (Faults{"a coordinate 380 pixels beyond the figure"}));
  // A translated panel's own coordinates count from its offset.
  EXPECT_EQ(far_coordinate_faults(layout_of(R"x(<g transform="translate(0,340)">)x" + kFrame +
                                                R"(<path class="vqp-c" d="M96.0,278.0 L100.0,44.0"/></g>)",
                                            "A figure.", 680)),
            Faults{});
}

// Two kinds in one colour, a kind drawn without a key, and a kind the
// caption counts cells of that has no key: the trace-determinant plane gave
// ten kinds eight keys, two of them in the colours of others.
TEST(FigureChecks, FindsCategoriesWithoutAColourAndAKeyOfTheirOwn) {
  auto key = [](const std::string& paint, const std::string& label) {
    return "<rect" + paint + R"( x="100" y="340" width="12" height="10"/>)" +
           text(R"(class="vqp-lt" x="116" y="349")", label);
  };
  auto cell = [](const std::string& paint) { return "<rect" + paint + R"( x="150" y="100" width="20" height="20"/>)"; };
  const std::string pink = R"( class="vqp-b")", green = R"( class="vqp-b2")", amber = R"( fill="#e8900c99")";
  auto faults = [&](const std::string& body, const std::string& caption) {
    return category_key_faults(svg_frame("vqm-check", "Check", caption, kFrame + body, 360));
  };
  EXPECT_EQ(faults(cell(pink) + cell(green) + key(pink, "stable node") + key(green, "stable spiral"), "Types."),
            Faults{});
  EXPECT_EQ(faults(cell(pink) + key(pink, "stable node") + key(pink, "unstable node"), "Types."),
            (Faults{"the keys of \"stable node\" and \"unstable node\" show one colour, #e0306f"}));
  EXPECT_EQ(faults(cell(pink) + cell(amber) + key(pink, "stable node"), "Types."),
            (Faults{"1 shapes in #e8900c that no key shows"}));
  EXPECT_EQ(faults(cell(pink) + key(pink, "stable node"),
                   "Types (stable node 3, degenerate (line of equilibria) 14 cells). Marked: the request."),
            (Faults{"the caption counts cells of 2 kinds, 1 of them without a key"}));
  EXPECT_EQ(faults(cell(pink) + cell(green) + key(pink, "yes") + key(green, "no"), "Verdicts (yes: 3 cells, no: 4 cells)."),
            Faults{});
  // Bars with no key at all name their categories under them.
  EXPECT_EQ(faults(cell(pink) + cell(amber), "Bars."), Faults{});
}

// The request's mark on the zero line of an axis to 1.5e22 while the caption
// gives it 1.297e10: the range swamps the value marked.
TEST(FigureChecks, FindsAMarkSwampedByTheRange) {
  // Ticks -1e22, 0 and 1e22 at 278, 161 and 44.
  const std::string axis = R"(<line class="vqp-g" x1="96" y1="278.0" x2="504" y2="278.0"/>)" +
                           text(R"(class="vqp-t" x="90" y="283.0" text-anchor="end")", "-1e+22") +
                           R"(<line class="vqp-g" x1="96" y1="161.0" x2="504" y2="161.0"/>)" +
                           text(R"(class="vqp-t" x="90" y="166.0" text-anchor="end")", "0") +
                           R"(<line class="vqp-g" x1="96" y1="44.0" x2="504" y2="44.0"/>)" +
                           text(R"(class="vqp-t" x="90" y="49.0" text-anchor="end")", "1e+22") +
                           text(R"x(class="vqp-l" transform="translate(16,161.0) rotate(-90)" text-anchor="middle")x",
                                "y(t)");
  const std::string mark = R"(<circle class="vqp-m" cx="300.0" cy="161.0" r="6"/>)";
  const std::string own = R"(<path class="vqp-c" d="M100.0,161.0 L300.0,161.0 L400.0,44.0"/>)";
  const std::string flat = R"(<path class="vqp-c" d="M100.0,161.0 L504.0,161.0"/>)";
  const std::string steep = R"(<path class="vqp-c2" d="M100.0,161.0 L400.0,44.0"/>)";
  const std::string far = R"(<path class="vqp-c3" d="M100.0,60.0 L504.0,50.0"/>)";
  struct Case {
    std::string body, caption;
    size_t faults;
    const char* what;
  } cases[] = {
      {own, "Marked: the request, c = 1.4, y = 1.297e+10.", 1, "its own curve swamps it"},
      {own, "Marked: your c = 1.4 gives y = 1.297e+10.", 1, "as the generic figures say it"},
      {own, "Marked: the request, c = 1.4, y = 0.", 0, "a value 0 stands at 0"},
      {flat + steep, "Marked: your c = 1.4 gives y = 1.297e+10.", 0, "its own line stays near 0, another swamps it"},
      {own + far, "Marked: your c = 1.4 gives y = 1.297e+10.", 0, "a range round it would leave a line off the plot"},
      {own, "Marked: the request, c = 1.4.", 0, "no value of the axis named"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(swamped_mark_faults(layout_of(kFrame + axis + c.body + mark, c.caption)).size(), c.faults) << c.what;
  EXPECT_EQ(numbers_in("c = 1.4, y0 = -2, lambda_1 = 1.297e+10, [-0.5]"), (std::vector<double>{1.4, -2, 1.297e10, -0.5}));
}

// A long series dotted at its first points alone says the rest are missing.
TEST(FigureChecks, FindsLinesDottedAtSomeOfTheirPoints) {
  const std::string line = R"(<path class="vqp-c" d="M100.0,150.0 L200.0,100.0 L300.0,120.0 L400.0,90.0"/>)";
  auto dots = [](std::vector<double> xs, const char* cls = "vqp-d") {
    std::string out;
    const std::map<double, double> ys = {{100, 150}, {200, 100}, {300, 120}, {400, 90}};
    for (double x : xs)
      out += std::string(R"(<circle class=")") + cls + R"(" cx=")" + svg_fixed1(x) + R"(" cy=")" + svg_fixed1(ys.at(x)) +
             R"(" r="3"/>)";
    return out;
  };
  EXPECT_EQ(partial_dot_faults(layout_of(kFrame + line + dots({100, 200}))),
            (Faults{"a line (vqp-c) dotted at 2 of its 4 points: \"A figure.\""}));
  EXPECT_EQ(partial_dot_faults(layout_of(kFrame + line + dots({100, 200, 300, 400}))), Faults{});
  EXPECT_EQ(partial_dot_faults(layout_of(kFrame + line)), Faults{});
  // The dots of another series, or a start dot, are no dots of this line.
  EXPECT_EQ(partial_dot_faults(layout_of(kFrame + line + dots({100, 200}, "vqp-d4"))), Faults{});
}

// Headlines and axis labels cut inside a word or a number; a cut between
// whole words (or whole terms of a formula) is sound.
TEST(FigureChecks, FindsHeadlinesCutInsideWords) {
  const std::vector<std::string> words =
      words_of({"Characteristic polynomial coefficients", "Equilibria (real roots of f), ascending", "stable star"});
  struct Case {
    std::string element;
    Faults want;
  } cases[] = {
      {text(R"x(class="vqp-l" transform="translate(16,161.0) rotate(-90)" text-anchor="middle")x",
            "Characteristic polynomial coeff..."),
       {"axis label: title cut inside a word: \"Characteristic polynomial coeff...\""}},
      {text(R"x(class="vqp-l" transform="translate(16,161.0) rotate(-90)" text-anchor="middle")x",
            "Characteristic polynomial..."),
       {}},
      {text(R"(class="vqp-mt" x="96" y="20")", "Equilibria (real roots of f), ..."), {}},
      {text(R"(class="vqp-mt" x="96" y="20")", "stable star (prop..."),
       {"headline: title cut inside a word: \"stable star (prop...\""}},
      {text(R"(class="vqp-mt" x="96" y="20")", "F(s) = 1/((s - (-1763/..."),
       {"headline: title cut inside a number: \"F(s) = 1/((s - (-1763/...\""}},
      {text(R"(class="vqp-mt" x="96" y="20")", "F(s) = 1/((s - 2)*(s ..."), {}},
      // A marker label is no headline.
      {text(R"(class="vqp-mt" x="300" y="120")", "stable star (prop..."), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(cut_word_faults(layout_of(kFrame + c.element), words), c.want) << c.element;
}

// A mark's label over a line or a dot beside it, while a spot beside its
// mark is clear; where none is, a label over a line (with its halo) is the
// best there is.
TEST(FigureChecks, FindsLabelsOverOtherMarksWhileASpotIsClear) {
  const std::string mark = R"(<circle class="vqp-m" cx="200.0" cy="200.0" r="6"/>)";
  const std::string label = text(R"(class="vqp-mt" x="210" y="190")", "y = 4.116 at n = 1");
  const std::string through = R"(<path class="vqp-c" d="M200.0,200.0 L300.0,180.0"/>)";
  const std::string dot = R"(<circle class="vqp-d" cx="260.0" cy="186.0" r="3"/>)";
  EXPECT_EQ(crowded_label_faults(layout_of(kFrame + through + mark + label)).size(), 1u);
  EXPECT_EQ(crowded_label_faults(layout_of(kFrame + dot + mark + label)).size(), 1u);
  EXPECT_EQ(crowded_label_faults(layout_of(kFrame + mark + label)), Faults{});
  // Lines every 8 pixels across the plot: no spot is clear.
  std::string hatch;
  for (int y = 48; y < 278; y += 8) hatch += R"(<path class="vqp-c4" d="M96,)" + std::to_string(y) + R"( L504,)" +
                                             std::to_string(y) + R"("/>)";
  EXPECT_EQ(crowded_label_faults(layout_of(kFrame + hatch + mark + label)), Faults{});
}

// A root's label along the dashed real axis, a dashed imaginary axis and
// the locus's branches leaving no spot beside it: a spot a leader away,
// above the axis, is clear, and the label may not strike the axis. Where
// that spot is further than a leader reaches, or its leader would run over
// another mark, the label over the axis is the best there is.
TEST(FigureChecks, FindsLabelsOverGuidesWhileASpotALeaderAwayIsClear) {
  const std::string real_axis = R"(<path class="vqp-c4" stroke-dasharray="6 4" d="M96.0,161.0 L504.0,161.0"/>)";
  const std::string imaginary_axis = R"(<path class="vqp-c4" stroke-dasharray="6 4" d="M400.9,278.0 L400.9,44.0"/>)";
  // Branches above and below the mark, 10 pixels off, from one edge to the
  // other but for a gap over and under the mark: no row beside the mark is
  // clear, and a leader reaches a spot above through the gap.
  std::string branches;
  for (const char* y : {"141.0", "181.0", "125.0", "197.0"})
    branches += std::string(R"(<path class="vqp-c" d="M96.0,)") + y + " L353.0," + y + R"("/><path class="vqp-c" d="M377.0,)" +
                y + " L504.0," + y + R"("/>)";
  const std::string dot = R"(<circle class="vqp-d2" cx="365.1" cy="161.0" r="6.0"/>)";
  const std::string label = text(R"(class="vqp-vt" x="375.1" y="165.5")", "r2 = -1");
  const Faults found = crowded_label_faults(layout_of(kFrame + real_axis + imaginary_axis + branches + dot + label));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].find("a leader away, is clear"), std::string::npos) << found[0];
  // Without the gap every leader out crosses a branch: no spot a leader away
  // counts.
  std::string whole;
  for (const char* y : {"141.0", "181.0", "125.0", "197.0"})
    whole += std::string(R"(<path class="vqp-c" d="M96.0,)") + y + " L504.0," + y + R"("/>)";
  EXPECT_EQ(crowded_label_faults(layout_of(kFrame + real_axis + imaginary_axis + whole + dot + label)), Faults{});
  // Lines every 8 pixels over the whole plot: nowhere is clear.
  std::string hatch;
  for (int y = 48; y < 278; y += 8)
    hatch += R"(<path class="vqp-c4" d="M96,)" + std::to_string(y) + R"( L504,)" + std::to_string(y) + R"("/>)";
  EXPECT_EQ(crowded_label_faults(layout_of(kFrame + hatch + dot + label)), Faults{});
  // Clear only far off: rows of lines every 8 pixels within 110 of the mark.
  std::string near;
  for (int y = 56; y < 272; y += 8)
    near += R"(<path class="vqp-c4" d="M255,)" + std::to_string(y) + R"( L475,)" + std::to_string(y) + R"("/>)";
  EXPECT_EQ(crowded_label_faults(layout_of(kFrame + near + dot + label)), Faults{});
  // The label with its leader through the gap to the clear spot holds.
  const std::string led = R"(<path class="vqp-f" d="M365.1,153.0 L365.1,112.0"/>)" +
                          text(R"(class="vqp-vt" x="340" y="106")", "r2 = -1");
  EXPECT_EQ(crowded_label_faults(layout_of(kFrame + real_axis + imaginary_axis +
                                           R"(<path class="vqp-c" d="M96.0,141.0 L353.0,141.0"/>)" +
                                           R"(<path class="vqp-c" d="M377.0,141.0 L504.0,141.0"/>)" + dot + led)),
            Faults{});
}

// A map of cells whose ring stands on a cell of another category than the
// request's own, which the caption's "Marked" sentence names: the cells are
// runs at their centres, and the ring shows the request's own category by
// its fill.
TEST(FigureChecks, FindsAMapRingOnAnotherCategory) {
  const std::string pink = R"( class="vqp-b")", green = R"( class="vqp-b2")", amber = R"( fill="#e8900c99")";
  auto key = [](const std::string& paint, const std::string& label, int x) {
    return "<rect" + paint + " x=\"" + std::to_string(x) + R"(" y="28" width="12" height="10"/>)" +
           text("class=\"vqp-lt\" x=\"" + std::to_string(x + 16) + "\" y=\"37\"", label);
  };
  const std::string keys = key(pink, "overdamped", 300) + key(green, "underdamped", 400);
  const std::string cells = "<rect" + pink + R"( x="96" y="44" width="204" height="234"/>)" + "<rect" + green +
                            R"( x="300" y="44" width="204" height="234"/>)";
  const std::string ring = R"(<circle class="vqp-k" cx="320.0" cy="161.0" r="8"/><circle class="vqp-m" cx="320.0" cy="161.0" r="4"/>)";
  const std::string disc = R"(<circle fill="#f7f5f1" cx="320.0" cy="161.0" r="12"/><circle class="vqp-b" cx="320.0" cy="161.0" r="12"/>)";
  const std::string caption = "The damping case: each of the 2 x 1 cells is one run. Marked: the request, c = 2, m = 1: "
                              "overdamped (damping ratio 1). Your inputs: c = 2.";
  auto faults = [&](const std::string& body, const std::string& said) {
    return own_category_faults(layout_of(kFrame + body, said));
  };
  EXPECT_EQ(faults(cells + ring + keys, caption),
            Faults{"the request's ring at (320.0, 161.0) shows underdamped, the caption marks overdamped"});
  EXPECT_EQ(faults(cells + disc + ring + keys, caption), Faults{});
  // On a blank: no category shows.
  EXPECT_EQ(faults("<rect" + pink + R"( x="96" y="44" width="204" height="234"/>)" + ring + keys, caption),
            Faults{"the request's ring at (320.0, 161.0) shows no category, the caption marks overdamped"});
  // The longest category the sentence names: "unstable spiral", not the
  // "stable spiral" within it.
  const std::string types = key(green, "stable spiral", 200) + key(amber, "unstable spiral", 350);
  const std::string type_cells = "<rect" + green + R"( x="96" y="44" width="204" height="234"/>)" + "<rect" + amber +
                                 R"( x="300" y="44" width="204" height="234"/>)";
  EXPECT_EQ(faults(type_cells + ring + types, "Types on the plane (cells). Marked: the request's matrix, trace 1, "
                                              "determinant 2: unstable spiral."),
            Faults{});
  EXPECT_EQ(faults(type_cells + ring + types, "Types on the plane (cells). Marked: the request's matrix, trace 1, "
                                              "determinant 2: stable spiral."),
            Faults{"the request's ring at (320.0, 161.0) shows unstable spiral, the caption marks stable spiral"});
  // A figure of no cells, or a caption that names no category, is left be.
  EXPECT_EQ(faults(cells + ring + keys, "A chart. Marked: the request, c = 2: overdamped."), Faults{});
  EXPECT_EQ(faults(cells + ring + keys, "The cells. Marked: the request, c = 2."), Faults{});
}

// Numbered tags beside marks run from 1: "p2" alone names a first pole
// nowhere.
TEST(FigureChecks, FindsTagsThatSkipANumber) {
  const std::string axes = text(R"(class="vqp-l" x="300.0" y="326" text-anchor="middle")", "Real part") +
                           text(R"x(class="vqp-l" transform="translate(16,161.0) rotate(-90)" text-anchor="middle")x",
                                "Imaginary part");
  auto tagged = [&](const std::string& tag) {
    return axes + R"(<circle class="vqp-d2" cx="300.0" cy="161.0" r="6"/>)" +
           text(R"(class="vqp-vt" x="310" y="165")", tag) + text(R"(class="vqp-vt" x="110" y="60")", tag + ": 1.75");
  };
  EXPECT_EQ(root_label_faults(layout_of(kFrame + tagged("p2"))), (Faults{"a mark is tagged p2, none p1"}));
  EXPECT_EQ(root_label_faults(layout_of(kFrame + tagged("p1"))), Faults{});
  // "r2" beside the label "r1 = -2" of the other root.
  EXPECT_EQ(root_label_faults(layout_of(kFrame + tagged("r2") + text(R"(class="vqp-mt" x="120" y="200")", "r1 = -2"))),
            Faults{});
}

// The y axis 0, 0.5 and 1 at pixels 278, 161 and 44.
std::string unit_y_axis() {
  std::string out;
  for (const auto& [y, v] : std::vector<std::pair<std::string, std::string>>{{"278.0", "0"}, {"161.0", "0.5"}, {"44.0", "1"}})
    out += R"(<line class="vqp-g" x1="96" y1=")" + y + R"(" x2="504" y2=")" + y + R"("/>)" +
           text(R"(class="vqp-t" x="90" y=")" + svg_fixed1(std::stod(y) + 5) + R"(" text-anchor="end")", v);
  return out;
}

// A mark on the curve sampled at its value lies on it; a marked peak stands
// at its value, on the curve, with nothing of the curve above it.
TEST(FigureChecks, FindsMarksOffTheirCurves) {
  // The mark at 0.7607 on the axis.
  const std::string mark = R"(<circle class="vqp-m" cx="300.0" cy="100.0" r="6"/>)";
  auto labelled = [&](const std::string& label) {
    return mark + text(R"(class="vqp-mt" x="310" y="116")", label);
  };
  const std::string through = R"(<path class="vqp-c" d="M100.0,270.0 L290.0,150.0 L300.0,100.0 L310.0,150.0 L500.0,270.0"/>)";
  const std::string below = R"(<path class="vqp-c" d="M100.0,270.0 L300.0,161.0 L500.0,270.0"/>)";
  const std::string stepped = R"(<path class="vqp-c" d="M100.0,270.0 L295.0,180.0 L305.0,180.0 L500.0,270.0"/>)";
  const std::string above = R"(<path class="vqp-c2" d="M100.0,270.0 L200.0,60.0 L300.0,100.0"/>)";
  const std::string falling = R"(<path class="vqp-c" d="M100.0,161.0 L150.0,250.0 L500.0,270.0"/>)";
  struct Case {
    std::string body;
    size_t faults;
    const char* what;
  } cases[] = {
      {through + mark, 0, "on its curve"},
      {below + mark, 1, "the curve sampled at the mark's x passes below it"},
      {through + below + mark, 0, "one of two curves sampled there passes through it"},
      {through + labelled("w_r = 10, peak 0.7607"), 0, "a peak drawn to its top"},
      {through + labelled("w_r = 10, peak 1"), 1, "a peak marked away from its value"},
      {stepped + labelled("w_r = 10, peak 0.7607"), 1, "the curve steps over the peak it marks"},
      {through + above + labelled("w_r = 10, peak 0.7607"), 1, "a curve rises above the marked peak"},
      {falling + R"(<circle class="vqp-m" cx="100.0" cy="161.0" r="6"/>)" +
           text(R"(class="vqp-mt" x="110" y="150")", "no peak: largest 1"),
       1, "the largest value marked at another"},
      {falling + R"(<circle class="vqp-m" cx="100.0" cy="161.0" r="6"/>)" +
           text(R"(class="vqp-mt" x="110" y="150")", "no peak: largest 0.5"),
       0, "the largest value marked at it"},
  };
  auto response = [](const std::string& body) {
    return figure_layout(svg_frame("vqm-x-response", "Check", "A response.", kFrame + unit_y_axis() + body, 340));
  };
  for (const Case& c : cases) EXPECT_EQ(curve_mark_faults(response(c.body)).size(), c.faults) << c.what;
  EXPECT_EQ(curve_mark_faults(response(below + mark)),
            (Faults{"the request's mark at (300.0, 100.0) lies on none of the 1 curves sampled at its x: \"A "
                    "response.\""}));
  // A trajectory of a phase plane may pass the mark's x anywhere.
  EXPECT_EQ(curve_mark_faults(layout_of(kFrame + unit_y_axis() + below + mark)), Faults{});
}

// A sampled function's line turns by at most two pixels at a sample; lines
// of data (steps of a method) and lines of whole steps (dotted) may turn as
// their data do.
TEST(FigureChecks, FindsSampledCurvesCoarserThanAPixel) {
  const std::string corner = R"(<path class="vqp-c" d="M100.0,200.0 L200.0,200.0 L210.0,50.0 L220.0,200.0 L300.0,200.0"/>)";
  std::string smooth = R"(<path class="vqp-c" d="M100.0,200.0)";
  for (int x = 101; x <= 300; ++x)
    smooth += " L" + std::to_string(x) + ".0," + svg_fixed1(200 - 150 * std::exp(-std::pow((x - 210) / 20.0, 2)));
  smooth += R"("/>)";
  const std::string varied = "Y as k runs from 0 to 1, every other input as you entered it (3 solutions).";
  const std::string dots = R"(<circle class="vqp-d" cx="200.0" cy="200.0" r="3"/>)";
  auto faults = [&](std::string_view id, const std::string& body, const std::string& caption) {
    return unresolved_curve_faults(figure_layout(svg_frame(id, "Check", caption, kFrame + body, 340))).size();
  };
  EXPECT_EQ(faults("vqm-x-response", corner, "A response."), 1u);
  EXPECT_EQ(faults("vqm-x-response", smooth, "A response."), 0u);
  EXPECT_EQ(faults("vqm-x-steps", corner, "Steps."), 0u);
  EXPECT_EQ(faults("vqr-x-1", corner, varied), 1u);
  EXPECT_EQ(faults("vqr-x-1", corner + dots, varied), 0u);
  // A count drawn as steps jumps where it changes.
  const std::string steps = R"(<path class="vqp-c" d="M100.0,200.0 L150.0,200.0 L200.0,200.0 L200.0,50.0 L250.0,50.0 L300.0,50.0"/>)";
  EXPECT_EQ(faults("vqr-x-1", steps, varied), 0u);
  EXPECT_EQ(faults("vqm-x-response", corner, "A response. " + std::string(kUnresolvedSentence)), 0u);
  EXPECT_EQ(unresolved_curve_faults(figure_layout(svg_frame("vqm-x-response", "Check", "A response.",
                                                            kFrame + corner, 340))),
            (Faults{"a curve (vqp-c) turns by 150.0 pixels at its sample (210.0, 50.0): \"A response.\""}));
}

// A figure that marks the answer writes it, in its headline or a label; a
// tick label is no answer, and a mark that stands at no answer's value
// needs none written.
TEST(FigureChecks, FindsAnAnswerTheFigureDoesNotWrite) {
  const std::string mark = R"(<circle class="vqp-m" cx="300.0" cy="161.0" r="6"/>)";
  const std::string caption = "Eigenvalues. Marked: the request, n = 2, lambda = 0.5.";
  auto headline = [](const std::string& t) { return text(R"(class="vqp-mt" x="96" y="20")", t); };
  const std::vector<double> answer = {0.5000001, 0.7071};
  struct Case {
    std::string body, caption;
    size_t faults;
    const char* what;
  } cases[] = {
      {mark + headline("L = 1e+100, dirichlet-dirichlet: ..."), caption, 1, "a headline cut before the answer"},
      {mark + headline("D-D: lambda2 = 0.5"), caption, 0, "the answer in the headline"},
      {mark + text(R"(class="vqp-mt" x="310" y="150")", "lambda = 0.5"), caption, 0, "the answer by its mark"},
      {mark + headline("D-D: lambda2 = ..."), caption, 1, "only the tick label 0.5 gives it"},
      {headline("L = 1e+100"), caption, 0, "no mark"},
      {mark, "Eigenvalues. Marked: the request, n = 2.", 0, "a caption that gives no answer"},
      {R"(<circle class="vqp-m" cx="300.0" cy="100.0" r="6"/>)", caption, 0, "a mark at another value"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(unwritten_answer_faults(layout_of(kFrame + unit_y_axis() + c.body, c.caption), answer).size(), c.faults)
        << c.what;
  // A label left out, no spot holding it clear of the lines, is given by
  // the caption that says so.
  EXPECT_EQ(unwritten_answer_faults(layout_of(kFrame + unit_y_axis() + mark,
                                              caption + " The label \"lambda = 0.5\" is left out: every spot for it "
                                                        "lies over a line of the plot."),
                                    answer),
            Faults{});
  // The answer's other value written by the mark that stands at this one.
  EXPECT_EQ(unwritten_answer_faults(layout_of(kFrame + unit_y_axis() + mark +
                                                  text(R"(class="vqp-mt" x="310" y="150")", "x = 0.7071"),
                                              "Marked: the request, lambda = 0.5 at x = 0.7071."),
                                    answer),
            Faults{});
}

// A label that ends on the frame's line reads as cut by it; a few pixels
// clear, or a line through it (frame_faults), it does not.
TEST(FigureChecks, FindsLabelsOnTheFramesLine) {
  struct Case {
    const char* what;
    std::string label;
    size_t faults;
  } cases[] = {
      {"ends on the right side", text(R"(class="vqp-mt" x="503" y="120" text-anchor="end")", "v = 39.45"), 1},
      {"starts on the left side", text(R"(class="vqp-mt" x="96.5" y="120")", "x_n = 0.5403"), 1},
      {"sits on the top line", text(R"(class="vqp-lt" x="300" y="55")", "rho_H"), 1},
      {"four pixels clear", text(R"(class="vqp-mt" x="500" y="120" text-anchor="end")", "v = 39.45"), 0},
      {"struck through, another fault", text(R"(class="vqp-mt" x="480" y="120")", "0 stable"), 0},
      {"a tick label beside the frame", text(R"(class="vqp-t" x="94" y="120" text-anchor="end")", "0.5"), 0},
      {"a legend row above the plot", text(R"(class="vqp-lt" x="504" y="37" text-anchor="end")", "legend"), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frame_touch_faults(layout_of(kFrame + c.label)).size(), c.faults) << c.what;
}

// Values over bars: on the frame's top or bottom line there is no
// headroom; a value's digits end on their baseline.
TEST(FigureChecks, FindsBarValuesWithoutHeadroom) {
  auto value = [](double y, const char* v) {
    return text(R"(class="vqp-bt" x="300" y=")" + svg_fixed1(y) + R"(" text-anchor="middle")", v);
  };
  EXPECT_EQ(bar_headroom_faults(layout_of(kFrame + value(55, "2"))), (Faults{"value \"2\" over a bar on the frame's top line"}));
  EXPECT_EQ(bar_headroom_faults(layout_of(kFrame + value(277, "-1"))),
            (Faults{"value \"-1\" over a bar on the frame's bottom line"}));
  EXPECT_EQ(bar_headroom_faults(layout_of(kFrame + value(62, "2") + value(274, "3.894e-18"))), Faults{});
}

// An axis label is wrapped, not cut; a list's own ellipsis is no cut.
TEST(FigureChecks, FindsAxisLabelsCut) {
  auto label = [](const char* t) { return text(R"(class="vqp-l" x="300.0" y="326" text-anchor="middle")", t); };
  EXPECT_EQ(cut_axis_label_faults(layout_of(kFrame + label("A[2,2] (row 2, column 2 of the 2x2 coefficient...)"))),
            (Faults{"axis label cut: \"A[2,2] (row 2, column 2 of the 2x2 coefficient...)\""}));
  // Read with its lines joined: a list's ellipsis at the end of the first
  // line goes on in the second.
  EXPECT_EQ(cut_axis_label_faults(layout_of(kFrame + label("Coefficients q0, q1, ...") +
                                            label("of the particular polynomial"))),
            Faults{});
  EXPECT_EQ(cut_axis_label_faults(layout_of(kFrame + label("p[3] (entry 3 of forcing coefficients p0, p1, ...)"))),
            Faults{});
  // After a comma but no list, an ellipsis is a cut all the same.
  EXPECT_EQ(cut_axis_label_faults(layout_of(kFrame + label("Equilibria (real roots of f), ..."))).size(), 1u);
}

bool counts_roots(std::string_view label) { return label == "Number of roots"; }

// A count up the y axis drawn from one whole number to the next on a slope
// reads the values between them; steps and level runs do not.
TEST(FigureChecks, FindsCountsDrawnOnASlope) {
  const std::string y_axis =
      text(R"x(class="vqp-l" transform="translate(16,161.0) rotate(-90)" text-anchor="middle")x", "Number of roots");
  const std::string sloped = R"(<path class="vqp-c" d="M100.0,250.0 L140.0,250.0 L150.0,60.0 L500.0,60.0"/>)";
  const std::string steps =
      R"(<path class="vqp-c" d="M100.0,250.0 L145.0,250.0 L145.0,60.0 L500.0,60.0"/>)";
  EXPECT_EQ(sloped_count_faults(layout_of(kFrame + y_axis + sloped), counts_roots).size(), 1u);
  EXPECT_EQ(sloped_count_faults(layout_of(kFrame + y_axis + steps), counts_roots), Faults{});
  // Up an axis of values, a slope is what the line means.
  const std::string values =
      text(R"x(class="vqp-l" transform="translate(16,161.0) rotate(-90)" text-anchor="middle")x", "Value y(t)");
  EXPECT_EQ(sloped_count_faults(layout_of(kFrame + values + sloped), counts_roots), Faults{});
}

// The request's mark is green: on a red line while another line's key is
// green, its label names the red line's key.
TEST(FigureChecks, FindsTheRequestsGreenNamingNothing) {
  const std::string lines = R"(<path class="vqp-c" d="M100.0,170.0 L500.0,170.0"/>)"
                            R"(<path class="vqp-c2" d="M100.0,220.0 L500.0,220.0"/>)"
                            R"(<path class="vqp-c" d="M360.0,33.0 L372.0,33.0"/>)" +
                            text(R"(class="vqp-lt" x="376" y="37")", "y0 = 1") +
                            R"(<path class="vqp-c2" d="M420.0,33.0 L432.0,33.0"/>)" +
                            text(R"(class="vqp-lt" x="436" y="37")", "y0 = 0.5");
  auto marked = [](const char* label) {
    return std::string(R"(<circle class="vqp-m" cx="300.0" cy="170.0" r="6"/>)") +
           text(R"(class="vqp-mt" x="310" y="150")", label);
  };
  EXPECT_EQ(request_colour_faults(layout_of(kFrame + lines + marked("c = 2"))).size(), 1u);
  EXPECT_EQ(request_colour_faults(layout_of(kFrame + lines + marked("y0 = 1, c = 2"))), Faults{});
  // "y0 = 1" is no whole name inside "cy0 = 1".
  EXPECT_EQ(request_colour_faults(layout_of(kFrame + lines + marked("cy0 = 1"))).size(), 1u);
  // A curve no key names ("y0 = 10" beside keys of y0 = 1 and 0.5) is not
  // drawn: another fault than the colour.
  EXPECT_EQ(request_colour_faults(layout_of(kFrame + lines + marked("y0 = 10"))), Faults{});
  // On the green line itself, the green means what its key says.
  EXPECT_EQ(request_colour_faults(layout_of(kFrame + lines +
                                            R"(<circle class="vqp-m" cx="300.0" cy="220.0" r="6"/>)" +
                                            text(R"(class="vqp-mt" x="310" y="200")", "c = 2"))),
            Faults{});
  // A key shortened to fit is named by the whole name it was cut from.
  const std::string cut_keys = R"(<path class="vqp-c" d="M100.0,170.0 L500.0,170.0"/>)"
                               R"(<path class="vqp-c2" d="M100.0,220.0 L500.0,220.0"/>)"
                               R"(<path class="vqp-c" d="M200.0,33.0 L212.0,33.0"/>)" +
                               text(R"(class="vqp-lt" x="216" y="37")", "degenerate (line of e...") +
                               R"(<path class="vqp-c2" d="M420.0,33.0 L432.0,33.0"/>)" +
                               text(R"(class="vqp-lt" x="436" y="37")", "stable spiral");
  EXPECT_EQ(request_colour_faults(layout_of(kFrame + cut_keys + marked("det = 0: degenerate (line of equilibria)"))),
            Faults{});
  EXPECT_EQ(request_colour_faults(layout_of(kFrame + cut_keys + marked("det = 0: degenerate"))).size(), 1u);
  // A mark whose label the caption says is left out is named by it there.
  const std::string bare = R"(<circle class="vqp-m" cx="300.0" cy="170.0" r="6"/>)";
  EXPECT_EQ(request_colour_faults(layout_of(kFrame + lines + bare)).size(), 1u);
  EXPECT_EQ(request_colour_faults(layout_of(
                kFrame + lines + bare, "Curves. The label \"y0 = 1, c = 2\" is left out: every spot for it lies over a "
                                       "line of the plot.")),
            Faults{});
}

// Labels of marks and values that a line runs through, a curve or a
// guide, a slope's segment or another's leader, whatever halo they have;
// a headline, a tick label and a label beside the lines are no faults.
TEST(FigureChecks, FindsLabelsOverLines) {
  const std::string lines = R"(<path class="vqp-c" d="M100.0,150.0 L500.0,150.0"/>)"
                            R"(<path class="vqp-c4" stroke-dasharray="6 4" d="M250.0,44.0 L250.0,278.0"/>)";
  auto label = [](const char* cls, double x, double y, const char* t) {
    return text(std::string("class=\"") + cls + "\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                    "\" stroke=\"#f7f5f1\" stroke-width=\"3\" paint-order=\"stroke\"",
                t);
  };
  struct Case {
    std::string body;
    size_t faults;
    const char* what;
  } cases[] = {
      {label("vqp-mt", 120, 155, "r1 = -1"), 1, "a curve through the label, halo or not"},
      {label("vqp-vt", 230, 100, "p = 0.5"), 1, "a dashed guide through a value's label"},
      {label("vqp-mt", 120, 120, "r1 = -1"), 0, "above the curve, left of the guide"},
      {text(R"(class="vqp-mt" x="96" y="20")", "a headline"), 0, "the headline over no line"},
      {label("vqp-lt", 120, 155, "key"), 0, "a legend's text is a key's"},
      // A phase line's equilibria are labelled in bold inside the plot;
      // bold texts outside it are values beside bars and in tables.
      {label("vqp-bt", 300, 155, "y = 1.483 unstable"), 1, "a phase line's label under its curve"},
      {label("vqp-bt", 300, 120, "y = 1.483 unstable"), 0, "a phase line's label clear of the lines"},
      {label("vqp-bt", 20, 155, "b") + R"(<path class="vqp-c" d="M10.0,150.0 L60.0,150.0"/>)", 0,
       "a bold text outside the plot"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(label_over_line_faults(layout_of(kFrame + lines + c.body)).size(), c.faults) << c.what;
}

// A headline cut with an ellipsis, between words or not; a list's own
// ellipsis is no cut.
TEST(FigureChecks, FindsHeadlinesCutShort) {
  auto headline = [](const std::string& t) { return text(R"(class="vqp-mt" x="96" y="20")", t); };
  EXPECT_EQ(cut_headline_faults(layout_of(kFrame + headline("stable star (proper node): asymptotically..."))).size(),
            1u);
  EXPECT_EQ(cut_headline_faults(layout_of(kFrame + headline("y' = (7)*1 + (936.2)*t*y \u2026"))).size(), 1u);
  EXPECT_EQ(cut_headline_faults(layout_of(kFrame + headline("stable star (proper node)"))), Faults{});
  EXPECT_EQ(cut_headline_faults(layout_of(kFrame + headline("m = 1, c = 2, k = 3, ..."))), Faults{});
  // A marker's label is no headline.
  EXPECT_EQ(cut_headline_faults(layout_of(kFrame + text(R"(class="vqp-mt" x="300" y="120")", "stable star..."))),
            Faults{});
}

// A caption that says a branch loses stability at a value, over solid
// lines keyed stable: the solid line stops there, and the branches that
// appear at a value start there.
TEST(FigureChecks, FindsAStabilityKeyTheCaptionContradicts) {
  const std::string axis = R"(<line class="vqp-g" x1="100" y1="44" x2="100" y2="278"/>)" +
                           text(R"(class="vqp-t" x="100" y="298" text-anchor="middle")", "0") +
                           R"(<line class="vqp-g" x1="500" y1="44" x2="500" y2="278"/>)" +
                           text(R"(class="vqp-t" x="500" y="298" text-anchor="middle")", "40");
  const std::string keys = R"(<path class="vqp-c3" d="M300.0,33.0 L314.0,33.0"/>)" +
                           text(R"(class="vqp-lt" x="318" y="37")", "C+, C- stable") +
                           R"(<path class="vqp-c3" stroke-dasharray="6 4" d="M400.0,33.0 L414.0,33.0"/>)" +
                           text(R"(class="vqp-lt" x="418" y="37")", "C+, C- unstable");
  const std::string caption =
      "Equilibria: the pair C+ and C- that appears at rho = 1, each solid where stable and dashed where unstable; "
      "the threshold rho_H = 20 (dashed) is where C+ and C- lose stability.";
  // From rho = 1 (pixel 110) to rho_H = 20 (pixel 300) solid, on dashed.
  const std::string kept = R"(<path class="vqp-c3" d="M110.0,161.0 L300.0,100.0"/>)"
                           R"(<path class="vqp-c3" stroke-dasharray="6 4" d="M300.0,100.0 L500.0,60.0"/>)";
  const std::string solid_on = R"(<path class="vqp-c3" d="M110.0,161.0 L300.0,100.0 L500.0,60.0"/>)";
  const std::string late = R"(<path class="vqp-c3" d="M130.0,140.0 L300.0,100.0"/>)"
                           R"(<path class="vqp-c3" stroke-dasharray="6 4" d="M300.0,100.0 L500.0,60.0"/>)";
  EXPECT_EQ(stability_key_faults(layout_of(kFrame + axis + keys + kept, caption)), Faults{});
  // A legend in a corner of the plot draws its keys there, past the
  // threshold: they are no branch.
  const std::string keys_inside = R"(<path class="vqp-c3" d="M400.0,93.0 L414.0,93.0"/>)" +
                                  text(R"(class="vqp-lt" x="418" y="97")", "C+, C- stable") +
                                  R"(<path class="vqp-c3" stroke-dasharray="6 4" d="M400.0,109.0 L414.0,109.0"/>)" +
                                  text(R"(class="vqp-lt" x="418" y="113")", "C+, C- unstable");
  EXPECT_EQ(stability_key_faults(layout_of(kFrame + axis + keys_inside + kept, caption)), Faults{});
  EXPECT_EQ(stability_key_faults(layout_of(kFrame + axis + keys_inside + solid_on, caption)).size(), 1u);
  EXPECT_EQ(stability_key_faults(layout_of(kFrame + axis + keys + solid_on, caption)),
            (Faults{"a solid line (vqp-c3) of a branch keyed stable runs past 20, where the caption says it loses "
                    "stability"}));
  EXPECT_EQ(stability_key_faults(layout_of(kFrame + axis + keys + late, caption)),
            (Faults{"the branches the caption says appear at 1 start 20.0 px from it"}));
}

// Most of a figure's data off the plot while the caption says not how
// much: the answers of a varied input of which the lines show fewer than
// half (a point on the top or bottom edge is where a line was cut), and
// lines along x that run off the plot for more of its width than they show.
TEST(FigureChecks, FindsDataMostlyOffThePlotUnsaid) {
  const std::string one_shown = R"(<path class="vqp-c" d="M300.0,278.0 L320.0,161.0 L340.0,44.0"/>)";
  const std::string all_shown = R"(<path class="vqp-c" d="M96.0,200.0 L200.0,150.0 L300.0,120.0 L400.0,100.0 L504.0,90.0"/>)";
  // Leaves the top at x 150 and never comes back.
  const std::string leaving = R"(<path class="vqp-c" d="M96.0,200.0 L130.0,120.0 L150.0,44.0"/>)";
  // Leaves at x 150, comes back at x 480.
  const std::string returning =
      R"(<path class="vqp-c" d="M96.0,200.0 L150.0,44.0 M480.0,44.0 L504.0,150.0"/>)";
  struct Case {
    std::string body;
    std::string caption;
    size_t faults;
    const char* what;
  } cases[] = {
      {one_shown, "det as a runs (5 solutions).", 1, "one of five answers shown, unsaid"},
      {one_shown, "det as a runs (5 solutions). For 4 of them det lies off the plot, its line cut at the plot's edge.",
       0, "four of five said off the plot"},
      {one_shown, "det as a runs (5 solutions). For 3 of them det has no finite real value, and they are left out.", 0,
       "the rest left out, said"},
      {all_shown, "det as a runs (5 solutions).", 0, "every answer shown"},
      {leaving, "Phase lag against w.", 1, "a line off the plot for most of its width"},
      {leaving, "Phase lag against w. The line keyed \"b = 1\" reaches 3.1 and runs off the plot, cut at its edge.", 0,
       "said so"},
      {returning, "Phase lag against w.", 1, "off the plot between leaving and coming back"},
      {all_shown, "Phase lag against w.", 0, "a whole line"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(off_plot_data_faults(layout_of(kFrame + c.body, c.caption)).size(), c.faults) << c.what;
}

// The request's line drawn flat on the zero line beside a comparison
// reaching far from it, while its mark's label gives it a value the axis
// cannot show.
TEST(FigureChecks, FindsTheRequestsLineFlattenedByAComparison) {
  // Ticks -1e16, 0 and 1e16 at 278, 161 and 44; x ticks 0 to 4 every 102 pixels.
  std::string axis = R"(<line class="vqp-g" x1="96" y1="278.0" x2="504" y2="278.0"/>)" +
                     text(R"(class="vqp-t" x="90" y="283.0" text-anchor="end")", "-1e+16") +
                     R"(<line class="vqp-g" x1="96" y1="161.0" x2="504" y2="161.0"/>)" +
                     text(R"(class="vqp-t" x="90" y="166.0" text-anchor="end")", "0") +
                     R"(<line class="vqp-g" x1="96" y1="44.0" x2="504" y2="44.0"/>)" +
                     text(R"(class="vqp-t" x="90" y="49.0" text-anchor="end")", "1e+16");
  for (int k = 0; k <= 4; ++k) {
    const std::string x = std::to_string(96 + 102 * k);
    axis += "<line class=\"vqp-g\" x1=\"" + x + "\" y1=\"44\" x2=\"" + x + "\" y2=\"278\"/>" +
            text("class=\"vqp-t\" x=\"" + x + "\" y=\"296\" text-anchor=\"middle\"", std::to_string(k));
  }
  const std::string own = R"(<path class="vqp-c" d="M96.0,161.0 L300.0,161.0 L504.0,161.0"/>)";
  const std::string other = R"(<path class="vqp-c2" d="M96.0,161.0 L300.0,50.0 L504.0,161.0"/>)";
  // At node 2.
  const std::string mark = R"(<circle class="vqp-m" cx="300.0" cy="161.0" r="6"/>)";
  auto label = [](const std::string& t) { return text(R"(class="vqp-mt" x="310" y="151")", t); };
  const std::string keys = R"(<path class="vqp-c" d="M300,33 L312,33"/>)" +
                           text(R"(class="vqp-lt" x="316" y="37")", "r = 0.25") +
                           R"(<path class="vqp-c2" d="M400,33 L412,33"/>)" +
                           text(R"(class="vqp-lt" x="416" y="37")", "r = 0.6");
  EXPECT_EQ(
      flattened_request_faults(layout_of(kFrame + axis + own + other + keys + mark + label("node 2: -1.123"))).size(),
      1u);
  // The value 0, the mark's own x, or an input alone: nothing hidden.
  EXPECT_EQ(flattened_request_faults(layout_of(kFrame + axis + own + other + keys + mark + label("node 2: 0"))),
            Faults{});
  EXPECT_EQ(flattened_request_faults(layout_of(kFrame + axis + own + other + keys + mark + label("node 2, t = 0.5"),
                                               "Profiles. Your inputs: t = 0.5.")),
            Faults{});
  // No comparison reaching far: the line is as flat as the data.
  EXPECT_EQ(flattened_request_faults(layout_of(kFrame + axis + own + keys + mark + label("node 2: -1.123"))), Faults{});
  // Lines without keys (solutions through a slope field) are no comparisons.
  EXPECT_EQ(flattened_request_faults(layout_of(kFrame + axis + own + other + mark + label("node 2: -1.123"))), Faults{});
}

// Keys of lines the plot does not show: under a solid line drawn after
// them, or nowhere inside the plot; a dashed line over a solid one hides
// nothing.
TEST(FigureChecks, FindsKeysOfHiddenLinesUnsaid) {
  const std::string lower = R"(<path class="vqp-c3" stroke-dasharray="6 4" d="M96.0,200.0 L504.0,100.5"/>)";
  const std::string upper = R"(<path class="vqp-c" d="M96.0,200.5 L504.0,100.0"/>)";
  const std::string away = R"(<path class="vqp-c3" stroke-dasharray="6 4" d="M96.0,250.0 L504.0,150.0"/>)";
  auto key = [](const std::string& cls, const std::string& dash, double x, const std::string& label) {
    return "<path class=\"" + cls + "\"" + (dash.empty() ? "" : " stroke-dasharray=\"" + dash + "\"") + " d=\"M" +
           std::to_string(x) + ",33 L" + std::to_string(x + 14) + ",33\"/>" +
           text("class=\"vqp-lt\" x=\"" + std::to_string(x + 18) + "\" y=\"37\"", label);
  };
  const std::string keys = key("vqp-c3", "6 4", 300, "critical H = 250") + key("vqp-c", "", 420, "H = 249.8");
  EXPECT_EQ(hidden_key_faults(layout_of(kFrame + lower + upper + keys)),
            (Faults{"the key of \"critical H = 250\" names a line drawn wholly under another, and says not so"}));
  EXPECT_EQ(hidden_key_faults(layout_of(kFrame + upper + lower + keys)), Faults{});
  EXPECT_EQ(hidden_key_faults(layout_of(kFrame + away + upper + keys)), Faults{});
  EXPECT_EQ(hidden_key_faults(layout_of(kFrame + lower + upper + key("vqp-c3", "6 4", 300, "critical (hidden)") +
                                        key("vqp-c", "", 420, "H = 249.8"))),
            Faults{});
  // A key whose line lies wholly off the plot.
  EXPECT_EQ(hidden_key_faults(layout_of(kFrame + upper + key("vqp-c2", "", 300, "b = 4") + key("vqp-c", "", 420, "b = 1"))),
            (Faults{"the key of \"b = 4\" names a line the plot does not show, and says not so"}));
}

// ---- What a sweep over one input reads as ----

bool whole_n(std::string_view label) { return label == "n"; }

// Whole numbers along x: a line on a slope from one to the next reads values
// between them; dots alone, or steps, do not. Along a continuous x the
// slope is the line.
TEST(FigureChecks, FindsWholeNumbersJoinedOnASlope) {
  const std::string n_axis = text(R"(class="vqp-l" x="300.0" y="326" text-anchor="middle")", "n");
  const std::string k_axis = text(R"(class="vqp-l" x="300.0" y="326" text-anchor="middle")", "k");
  const std::string sloped = R"(<path class="vqp-c" d="M100.0,250.0 L200.0,150.0 L300.0,200.0"/>)";
  const std::string steps = R"(<path class="vqp-c" d="M100.0,250.0 L150.0,250.0 L150.0,150.0 L300.0,150.0"/>)";
  const std::string dots = R"(<circle class="vqp-d" cx="100.0" cy="250.0" r="3"/>)"
                           R"(<circle class="vqp-d" cx="200.0" cy="150.0" r="3"/>)";
  EXPECT_EQ(joined_whole_number_faults(layout_of(kFrame + n_axis + sloped), whole_n).size(), 1u);
  EXPECT_EQ(joined_whole_number_faults(layout_of(kFrame + n_axis + steps), whole_n), Faults{});
  EXPECT_EQ(joined_whole_number_faults(layout_of(kFrame + n_axis + dots), whole_n), Faults{});
  EXPECT_EQ(joined_whole_number_faults(layout_of(kFrame + k_axis + sloped), whole_n), Faults{});
}

TEST(FigureChecks, FindsFiguresOfOneAnswerTitledAlike) {
  EXPECT_EQ(alike_title_faults({{"a-1", "y as the number 2 in f varies"}, {"a-2", "y as the number 2 in f varies"}}).size(),
            1u);
  EXPECT_EQ(alike_title_faults({{"a-1", "y as the first 2 in f varies"}, {"a-2", "y as the second 2 in f varies"}}),
            Faults{});
}

// A line cut at the top edge (written at 44.0 exactly) toward a value off
// the plot, which the caption must count; a sample near the edge is no cut.
TEST(FigureChecks, FindsLinesCutTowardValuesOffThePlotUncounted) {
  const std::string cut = R"(<path class="vqp-c" d="M96.0,200.0 L300.0,150.0 L320.0,44.0"/>)";
  const std::string near_edge = R"(<path class="vqp-c" d="M96.0,200.0 L300.0,150.0 L320.0,44.4"/>)";
  struct Case {
    std::string body;
    std::string caption;
    size_t faults;
    const char* what;
  } cases[] = {
      {cut, "v as m runs (9 solutions).", 1, "an answer off the plot, unsaid"},
      {cut, "v as m runs (9 solutions). For one of them v lies off the plot, its line cut at the plot's edge.", 0,
       "counted"},
      {cut, "v as m runs (9 solutions). For 2 of them v lies off the plot with no line to it, and they are left out.",
       1, "others counted, not the one a line runs to"},
      {cut, "Steps of a method.", 1, "a subject figure, unsaid"},
      {cut, "Steps of a method. The line lies off the plot at 2 of its 11 points, cut at its edge.", 0, "said"},
      {near_edge, "v as m runs (9 solutions).", 0, "a sample at the edge"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(uncounted_cut_line_faults(layout_of(kFrame + c.body, c.caption)).size(), c.faults) << c.what;
}

// Ticks 0.7084999999 to 0.7085 over the plot: the rounding of one value
// drawn as a range. A range of a millionth of its values is data.
TEST(FigureChecks, FindsAxesZoomedIntoRounding) {
  auto y_ticks = [](const std::vector<std::string>& labels) {
    std::string out;
    for (size_t i = 0; i < labels.size(); ++i) {
      const std::string y = std::to_string(278 - 58.5 * static_cast<double>(i));
      out += "<line class=\"vqp-g\" x1=\"96\" y1=\"" + y + "\" x2=\"504\" y2=\"" + y + "\"/>" +
             text("class=\"vqp-t\" x=\"90\" y=\"" + std::to_string(283 - 58.5 * static_cast<double>(i)) +
                      "\" text-anchor=\"end\"",
                  labels[i]);
    }
    return out;
  };
  EXPECT_EQ(rounding_axis_faults(layout_of(kFrame + y_ticks({"0.70849999998", "0.70849999999", "0.7085"}))).size(), 1u);
  EXPECT_EQ(rounding_axis_faults(layout_of(kFrame + y_ticks({"0.7084998", "0.7084999", "0.7085"}))), Faults{});
  EXPECT_EQ(rounding_axis_faults(layout_of(kFrame + y_ticks({"-3e-308", "-2e-308", "-1e-308"}))), Faults{});
}

TEST(FigureChecks, FindsCountsRunningOnFromLists) {
  EXPECT_EQ(listed_count_faults("from the profile 0, 34, 98, 0, 3 step(s) each computed").size(), 1u);
  EXPECT_EQ(listed_count_faults("from the profile 1, 2, 3, 4, 5, 6, 7, 8, 9, ..., 19 step(s) each").size(), 1u);
  EXPECT_EQ(listed_count_faults("from the profile [0, 34, 98, 0] over 3 steps, each computed"), Faults{});
  EXPECT_EQ(listed_count_faults("system solver (step 0.02, 8 steps per point)"), Faults{});
}

// The request's dot on a map of cells in the green of a category's key.
TEST(FigureChecks, FindsTheRequestsDotInACategorysColour) {
  const std::string cells = R"(<rect class="vqp-b2" x="96.0" y="44.0" width="204.0" height="117.0"/>)"
                            R"(<rect class="vqp-b" x="300.0" y="44.0" width="204.0" height="117.0"/>)"
                            R"(<rect class="vqp-b2" x="400" y="20" width="12" height="10"/>)" +
                            text(R"(class="vqp-lt" x="416" y="29")", "underdamped");
  const std::string ring = R"(<circle class="vqp-k" cx="200.0" cy="100.0" r="8"/>)";
  EXPECT_EQ(request_dot_colour_faults(layout_of(kFrame + cells + ring +
                                                R"(<circle class="vqp-m" cx="200.0" cy="100.0" r="4"/>)"))
                .size(),
            1u);
  EXPECT_EQ(request_dot_colour_faults(layout_of(
                kFrame + cells + ring + R"(<circle class="vqp-m" style="fill:#19171f" cx="200.0" cy="100.0" r="4"/>)")),
            Faults{});
}

TEST(FigureChecks, FindsLabelsOfMarksCutInsideAWord) {
  const std::vector<std::string> words = words_of({"degenerate (line of equilibria)"});
  auto labelled = [](const char* label) {
    return std::string(R"(<circle class="vqp-m" cx="300.0" cy="170.0" r="4"/>)") +
           text(R"(class="vqp-mt" x="310" y="150")", label);
  };
  EXPECT_EQ(cut_mark_label_faults(layout_of(kFrame + labelled("(1, 1) degenerate (line of equi...")), words).size(), 1u);
  EXPECT_EQ(cut_mark_label_faults(layout_of(kFrame + labelled("(1, 1) degenerate (line of...")), words), Faults{});
}

// The request's own profile a pixel or two from the zero line beside a
// comparison reaching the plot's edge: readable neither as a shape nor as
// values.
TEST(FigureChecks, FindsTheRequestsLineSwampedByAComparison) {
  const std::string axis = R"(<line class="vqp-g" x1="96" y1="278.0" x2="504" y2="278.0"/>)" +
                           text(R"(class="vqp-t" x="90" y="283.0" text-anchor="end")", "-5000") +
                           R"(<line class="vqp-g" x1="96" y1="161.0" x2="504" y2="161.0"/>)" +
                           text(R"(class="vqp-t" x="90" y="166.0" text-anchor="end")", "0") +
                           R"(<line class="vqp-g" x1="96" y1="44.0" x2="504" y2="44.0"/>)" +
                           text(R"(class="vqp-t" x="90" y="49.0" text-anchor="end")", "5000");
  const std::string keys = R"(<path class="vqp-c" d="M300,33 L312,33"/>)" +
                           text(R"(class="vqp-lt" x="316" y="37")", "r = 0.297") +
                           R"(<path class="vqp-c2" d="M400,33 L412,33"/>)" +
                           text(R"(class="vqp-lt" x="416" y="37")", "r = 0.6");
  const std::string other = R"(<path class="vqp-c2" d="M96.0,161.0 L200.0,50.0 L300.0,270.0 L504.0,161.0"/>)";
  const std::string mark = R"(<circle class="vqp-m" cx="300.0" cy="159.4" r="6"/>)";
  const std::string flat = R"(<path class="vqp-c" d="M96.0,161.0 L300.0,159.4 L504.0,161.0"/>)";
  const std::string shown = R"(<path class="vqp-c" d="M96.0,161.0 L300.0,120.0 L504.0,161.0"/>)";
  EXPECT_EQ(swamped_own_line_faults(layout_of(kFrame + axis + flat + other + keys + mark)).size(), 1u);
  EXPECT_EQ(swamped_own_line_faults(layout_of(kFrame + axis + shown + other + keys +
                                               R"(<circle class="vqp-m" cx="300.0" cy="120.0" r="6"/>)")),
            Faults{});
  EXPECT_EQ(swamped_own_line_faults(layout_of(kFrame + axis + flat + keys + mark)), Faults{});
}

// The request's label, beside its green dot or its ring, over a curve while
// the figure has room elsewhere: the length it hides is named. A curve a
// line's half width beside the letters, as the charts place a label clear
// of it, hides nothing, nor does a label over a curve where lines lie
// everywhere else.
TEST(FigureChecks, FindsRequestLabelsOverCurves) {
  const std::string dot = R"(<circle class="vqp-m" cx="200.0" cy="150.0" r="6"/>)";
  const std::string ring =
      R"(<circle class="vqp-k" cx="200.0" cy="150.0" r="8"/><circle class="vqp-m" cx="200.0" cy="150.0" r="4"/>)";
  const std::string label = text("class=\"vqp-mt\" x=\"210.0\" y=\"140.0\" text-anchor=\"start\"", "u = 1 at c = 2");
  auto upright = [](double x) {
    return "<path class=\"vqp-c\" d=\"M" + std::to_string(x) + ",44.0 L" + std::to_string(x) + ",278.0\"/>";
  };
  for (const std::string& mark : {dot, ring}) {
    const Faults through = hidden_curve_faults(layout_of(kFrame + upright(240) + mark + label));
    ASSERT_EQ(through.size(), 1u) << mark;
    // The letters' box, 15 pixels high, and a line's half width either side
    // less the tenth of a pixel places are written to.
    EXPECT_TRUE(through[0].starts_with("the request's label \"u = 1 at c = 2\" hides 16.8 px of curves while a spot"))
        << through[0];
    EXPECT_EQ(hidden_curve_faults(layout_of(kFrame + upright(209) + mark + label)), Faults{}) << mark;
    EXPECT_EQ(hidden_curve_faults(layout_of(kFrame + upright(400) + mark + label)), Faults{}) << mark;
  }
  // Upright lines every 6 pixels across the whole figure: nowhere is clear.
  std::string everywhere;
  for (double x = 2; x < 520; x += 6) everywhere += "<path class=\"vqp-c\" d=\"M" + std::to_string(x) + ",0 L" +
                                                    std::to_string(x) + ",340\"/>";
  EXPECT_EQ(hidden_curve_faults(layout_of(kFrame + everywhere + dot + label)), Faults{});
}

// X ticks at the values from `first` on, one every 100 pixels from 100.
std::string x_ticks(double first, double step, const std::string& label) {
  std::string out;
  for (int i = 0; i < 5; ++i) {
    const std::string x = std::to_string(100 + 100 * i);
    char value[32];
    std::snprintf(value, sizeof value, "%g", first + step * i);
    out += "<line class=\"vqp-g\" x1=\"" + x + "\" y1=\"44\" x2=\"" + x + "\" y2=\"278\"/>" +
           text("class=\"vqp-t\" x=\"" + x + "\" y=\"298\" text-anchor=\"middle\"", value);
  }
  return out + text(R"(class="vqp-l" x="300.0" y="326" text-anchor="middle")", label);
}

// Paths drawn against their systems on the axes of x_ticks(0, 0.25) and
// unit_y_axis (400 pixels a unit across, 234 up): a loop thinner than a
// pixel, its way back nearer a sample than the way out, and spikes cut at
// the plot's edge whose feet stand a pixel and a half apart, each drawn
// true and with a fault.
TEST(FigureChecks, FindsPathsOffTheirSystems) {
  auto px = [](double x) { return 100 + 400 * x; };
  auto py = [](double y) { return 278 - 234 * y; };
  // The line through pixel points, cut where it leaves the frame and begun
  // again where it comes back.
  auto drawn = [](const std::vector<std::pair<double, double>>& points) {
    auto inside = [](std::pair<double, double> p) {
      return p.first >= 96 && p.first <= 504 && p.second >= 44 && p.second <= 278;
    };
    auto edge = [](std::pair<double, double> in, std::pair<double, double> out) {
      const double at = out.second < 44 ? 44 : 278;
      const double f = (at - in.second) / (out.second - in.second);
      return std::pair{in.first + f * (out.first - in.first), at};
    };
    std::string d;
    for (size_t i = 0; i < points.size(); ++i) {
      const bool in = inside(points[i]), was = i > 0 && inside(points[i - 1]);
      auto add = [&](char op, std::pair<double, double> p) {
        d += std::string(d.empty() ? "" : " ") + op + svg_fixed1(p.first) + "," + svg_fixed1(p.second);
      };
      if (in && i > 0 && !was) add('M', edge(points[i], points[i - 1]));
      if (in) add(i == 0 ? 'M' : 'L', points[i]);
      if (!in && was) add('L', edge(points[i - 1], points[i]));
    }
    return R"(<path class="vqp-c" d=")" + d + R"("/>)";
  };
  // Rates of the time alone, so that a start moved by its rounding moves the
  // whole path alike: a loop round (0.5, 0.5), 100 pixels across each way
  // and 10 up, x = 0.5 + a cos t, y = 0.5 + b sin^3 t, one and a half times
  // round from its right tip. Its tips are sharp: over the last 4 pixels
  // before one its ways out and back lie less than half a pixel apart.
  const double a = 0.25, b = 10.0 / 234;
  const PathSystem loop = [&](double t, double, double, double& dx, double& dy) {
    dx = -a * std::sin(t);
    dy = 3 * b * std::sin(t) * std::sin(t) * std::cos(t);
    return true;
  };
  std::vector<std::pair<double, double>> round;
  for (int k = 0; k <= 270; ++k) {
    const double t = k * std::numbers::pi / 90;
    round.push_back({px(0.5 + a * std::cos(t)), py(0.5 + b * std::pow(std::sin(t), 3))});
  }
  std::vector<std::pair<double, double>> overshot = round;
  overshot[90].first -= 5;
  // y = 0.5 + c sin(w x) from x = t = 0: a spike every 10 pixels, 130
  // pixels up each way, 13 past the frame's edges, its feet there 1.4
  // pixels apart.
  const double c = 130.0 / 234, w = 2 * std::numbers::pi * 400 / 10;
  const PathSystem spikes = [&](double t, double, double, double& dx, double& dy) {
    dx = 1;
    dy = c * w * std::cos(w * t);
    return true;
  };
  std::vector<std::pair<double, double>> wave;
  for (int k = 0; k <= 2000; ++k) {
    const double x = 0.25 * k / 2000;
    wave.push_back({px(x), py(0.5 + c * std::sin(w * x))});
  }
  // From the top of the third spike above the frame to the foot of the one
  // below, the line drawn half as wide again: it comes back where the
  // path does and leaves the plot further on than the path.
  std::vector<std::pair<double, double>> widened = wave;
  const double top = 100 + 2.25 * 10, bottom = 100 + 2.75 * 10;
  for (auto& [x, y] : widened)
    if (x > top && x < bottom) x = top + 1.5 * (x - top);
  struct Case {
    const PathSystem* system;
    std::vector<std::pair<double, double>> points;
    Faults faults;
    const char* what;
  } cases[] = {
      {&loop, round, {}, "a loop drawn round its sharp tips"},
      {&loop, overshot, {"a path drawn 5 px from the system's own at (195.0, 161.0): \"A figure.\""},
       "the loop drawn 5 pixels past a tip"},
      {&spikes, wave, {}, "spikes cut at the edge, the line coming back 1.4 pixels on"},
      {&spikes, widened, {"a path drawn 8.5 px from the system's own at (128.9, 278.0): \"A figure.\""},
       "one piece drawn away from the path after it comes back"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(untrue_path_faults(layout_of(kFrame + x_ticks(0, 0.25, "x") + unit_y_axis() + drawn(k.points)), *k.system),
              k.faults)
        << k.what;
}

TEST(FigureChecks, CountsWhatCaptionsSayOfPaths) {
  const std::vector<std::string_view> stops = {" stop early", " stops early", " end where"};
  struct Case {
    const char* caption;
    long count;
  } cases[] = {
      {"Paths. One trajectory stops early, where it leaves the square. Your inputs.", 1},
      {"Paths. All 8 trajectories stop early, where they leave it. 2 trajectories end where f has no value.", 10},
      {"Paths. Both trajectories stop early, where they leave it.", 2},
      {"Paths. 4 trajectories come back to their starts.", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(said_count(c.caption, stops), c.count) << c.caption;
}

// Two paths drawn back on their starts: said so round a centre, a fault
// round a spiral, and a fault where the caption counts other than drawn.
TEST(FigureChecks, FindsPathsSaidToCloseWhereTheyCannot) {
  const std::string loops = R"(<path class="vqp-c" d="M200.0,150.0 L250.0,100.0 L300.0,150.0 L200.0,150.0"/>)"
                            R"(<path class="vqp-c3" d="M220.0,150.0 L250.0,120.0 L280.0,150.0 L220.0,150.0"/>)";
  const std::string closing = " Both trajectories come back to their starts, closed orbits drawn once round.";
  EXPECT_EQ(closed_path_faults(layout_of(kFrame + loops, "Trajectories classified as center." + closing)), Faults{});
  EXPECT_EQ(closed_path_faults(layout_of(kFrame + loops, "Trajectories classified as unstable spiral." + closing)).size(),
            1u);
  EXPECT_EQ(closed_path_faults(layout_of(kFrame + loops, "Trajectories classified as center.")).size(), 1u);
}

// Five starts within two pixels of each other and the equilibrium, the
// plot spread by one escaping path; the same starts spread over a fifth.
TEST(FigureChecks, FindsStartsHuddledByOnePath) {
  const std::string ring =
      R"(<circle class="vqp-k" cx="110.0" cy="260.0" r="8"/><circle class="vqp-m" cx="110.0" cy="260.0" r="4"/>)";
  auto starts = [](double spread) {
    std::string out;
    for (int i = 0; i < 5; ++i)
      out += "<circle class=\"vqp-d4\" cx=\"" + std::to_string(100 + spread * i) + "\" cy=\"" +
             std::to_string(270 - spread * i) + "\" r=\"3\"/>";
    return out;
  };
  const std::string caption = "Trajectories from 5 starts.";
  EXPECT_EQ(huddled_start_faults(layout_of(kFrame + starts(2) + ring, caption)).size(), 1u);
  EXPECT_EQ(huddled_start_faults(layout_of(kFrame + starts(20) + ring, caption)), Faults{});
}

TEST(FigureChecks, FindsDotsOfWholeNumbersUnsaid) {
  std::string dots;
  for (int i = 0; i < 5; ++i) dots += "<circle class=\"vqp-d\" cx=\"" + std::to_string(100 + 100 * i) + "\" cy=\"150.0\" r=\"3\"/>";
  const std::string ticks = x_ticks(1, 1, "n");
  const std::string head = "v as n runs from 1 to 5, every other input as you entered it (5 solutions).";
  const std::string why = " Each dot is the answer at a whole value of n, which takes no values in between, so no line "
                          "joins them.";
  EXPECT_EQ(unsaid_dot_faults(layout_of(kFrame + ticks + dots, head)).size(), 1u);
  EXPECT_EQ(unsaid_dot_faults(layout_of(kFrame + ticks + dots, head + why)), Faults{});
  EXPECT_EQ(unsaid_dot_faults(layout_of(kFrame + ticks + dots, head + why + " u[2] and u[4] share one line.")).size(), 1u);
  // Values between whole numbers: a real sweep.
  EXPECT_EQ(unsaid_dot_faults(layout_of(kFrame + x_ticks(1, 0.5, "c") + dots, head)), Faults{});
}

// Cells that change colour at r = 0.48 under a caption of r <= 1/2, and at
// 0.5 itself; the first said where the colours change.
TEST(FigureChecks, FindsAMapsLimitDrawnElsewhere) {
  auto cells = [](double edge) {
    const std::string e = std::to_string(edge);
    return "<rect class=\"vqp-b\" x=\"100.0\" y=\"44.0\" width=\"" + std::to_string(edge - 100) +
           "\" height=\"234.0\"/><rect class=\"vqp-b4\" x=\"" + e + "\" y=\"44.0\" width=\"" +
           std::to_string(500 - edge) + "\" height=\"234.0\"/>";
  };
  const std::string ticks = x_ticks(0, 0.25, "Mesh ratio r");
  const std::string caption = "Whether r is within the limit (r <= 1/2): each of the 2 x 1 cells is one run.";
  EXPECT_EQ(map_limit_faults(layout_of(kFrame + ticks + cells(292), caption)).size(), 1u);
  EXPECT_EQ(map_limit_faults(layout_of(kFrame + ticks + cells(300), caption)), Faults{});
  EXPECT_EQ(map_limit_faults(layout_of(kFrame + ticks + cells(292),
                                       caption + " Each cell is one run at its centre: the colours change halfway.")),
            Faults{});
}

TEST(FigureChecks, FindsTheRequestsLabelOnTheTitlesBand) {
  const std::string ring =
      R"(<circle class="vqp-k" cx="300.0" cy="161.0" r="8"/><circle class="vqp-m" cx="300.0" cy="161.0" r="4"/>)";
  auto label = [](double y) {
    return text("class=\"vqp-mt\" x=\"312.0\" y=\"" + std::to_string(y) + "\" text-anchor=\"start\"", "saddle");
  };
  EXPECT_EQ(title_band_label_faults(layout_of(kFrame + ring + label(38))).size(), 1u);
  EXPECT_EQ(title_band_label_faults(layout_of(kFrame + ring + label(320))).size(), 1u);
  EXPECT_EQ(title_band_label_faults(layout_of(kFrame + ring + label(151))), Faults{});
}

// A circle of 50 pixels round (300, 161) on the axes of x_ticks(0, 0.25)
// and unit_y_axis (400 pixels a unit across, 234 up), from its right end
// counter-clockwise on the page, `turns` times round, with the request's
// mark at its centre.
std::string circle_path(double turns) {
  std::string d;
  const int steps = static_cast<int>(std::lround(360 * turns));
  for (int k = 0; k <= steps; ++k) {
    const double t = k * std::numbers::pi / 180;
    d += std::string(k == 0 ? "M" : " L") + svg_fixed1(300 + 50 * std::cos(t)) + "," +
         svg_fixed1(161 - 50 * std::sin(t));
  }
  return R"(<circle class="vqp-m" cx="300.0" cy="161.0" r="4"/><path class="vqp-c" d=")" + d + R"("/>)";
}

// The axes' labels, x below the plot and y turned beside it.
std::string axis_labels(const std::string& x, const std::string& y) {
  return text(R"(class="vqp-l" x="300.0" y="326" text-anchor="middle")", x) +
         text(R"j(class="vqp-l" transform="translate(40,161) rotate(-90)" x="0" y="0" text-anchor="middle")j", y);
}

// 400 pixels a unit of x against 234 a unit of y: drawn to different
// scales, which the caption says with the ratio and the axis drawn longer;
// 234 pixels a unit each way: one scale, which it does not.
TEST(FigureChecks, FindsAxesDrawnToDifferentScalesUnsaid) {
  const std::string apart = kFrame + x_ticks(0, 0.25, "") + unit_y_axis() + axis_labels("x", "y") + circle_path(1);
  const std::string alike =
      kFrame + x_ticks(0, 100.0 / 234, "") + unit_y_axis() + axis_labels("x", "y") + circle_path(1);
  const std::string head = "Trajectories of a system.";
  struct Case {
    const std::string* body;
    const char* says;
    size_t faults;
  } cases[] = {
      {&apart, "", 1},
      {&apart, " The axes are drawn to different scales: a unit of x is 1.71 times as long as a unit of y.", 0},
      {&apart, " The axes are drawn to different scales: a unit of y is 1.71 times as long as a unit of x.", 1},
      {&apart, " The axes are drawn to different scales: a unit of x is 2.5 times as long as a unit of y.", 1},
      {&alike, "", 0},
      {&alike, " The axes are drawn to different scales: a unit of x is 1.71 times as long as a unit of y.", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(unsaid_scale_faults(layout_of(*c.body, head + c.says)).size(), c.faults) << c.says;
}

// The circle of circle_path as the system draws it, once round in 2 pi: a
// path drawn longer than the time said, and one said to come back at
// another time than it does, are faults.
TEST(FigureChecks, FindsPathsRunLongerOrBackLaterThanSaid) {
  const PathSystem circle = [](double t, double, double, double& dx, double& dy) {
    dx = -50.0 / 400 * std::sin(t);
    dy = 50.0 / 234 * std::cos(t);
    return true;
  };
  const std::string axes = kFrame + x_ticks(0, 0.25, "x") + unit_y_axis();
  struct Case {
    double turns;
    const char* caption;
    size_t faults;
  } cases[] = {
      {0.5, "Trajectories, each integrated from t = 0 to 3.142.", 0},
      {0.75, "Trajectories, each integrated from t = 0 to 3.142.", 1},
      {1, "Trajectories, each integrated for one period, from t = 0 to 6.283. One trajectory comes back to its "
          "start at t = 6.283, a closed orbit drawn once round.",
       0},
      {1, "Trajectories, each integrated from t = 0 to 4.", 1},
      {1, "Trajectories, each integrated from t = 0 until it comes back to its start. One trajectory comes back to "
          "its start at t = 4, a closed orbit drawn once round.",
       1},
      // A path that ran on past the span given to come back: the span holds
      // it where the caption says so.
      {1, "Trajectories, each integrated from t = 0 to 4, or until it comes back to its start. One trajectory comes "
          "back to its start at t = 6.283, a closed orbit drawn once round.",
       1},
      {1, "Trajectories, each integrated from t = 0 to 4, or until it comes back to its start, at most t = 6.283. "
          "One trajectory comes back to its start at t = 6.283, a closed orbit drawn once round.",
       0},
      {1, "Trajectories, each integrated from t = 0 to 4, or until it comes back to its start. 2 trajectories come "
          "back to their starts at t = 3.9 to 6.283, closed orbits drawn once round.",
       1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(caption_time_faults(layout_of(axes + circle_path(c.turns), c.caption), circle).size(), c.faults)
        << c.turns << ": " << c.caption;
}

// A path said to run for one period or one turn winds once round the mark.
TEST(FigureChecks, FindsPathsDrawnOtherThanTheTurnSaid) {
  const std::string axes = kFrame + x_ticks(0, 0.25, "x") + unit_y_axis();
  const std::string period = "Trajectories, each integrated for one period, from t = 0 to 6.283.";
  const std::string turn = "Trajectories, each integrated for one turn round the origin, from t = 0 to 6.283.";
  EXPECT_EQ(stated_turn_faults(layout_of(axes + circle_path(1), period)), Faults{});
  EXPECT_EQ(stated_turn_faults(layout_of(axes + circle_path(1), turn)), Faults{});
  EXPECT_EQ(stated_turn_faults(layout_of(axes + circle_path(0.6), period)).size(), 1u);
  EXPECT_EQ(stated_turn_faults(layout_of(axes + circle_path(1.5), turn)).size(), 1u);
  // A caption that says no turns asks for none.
  EXPECT_EQ(stated_turn_faults(layout_of(axes + circle_path(0.6), "Trajectories, each integrated from t = 0 to 3.")),
            Faults{});
}

// Directions on the rows y = 0, 0.125, 0.5, 0.625 and 1 of the axes of
// x_ticks and unit_y_axis, none on the rows from 0.25 to 0.375 and from
// 0.75 to 0.875: the caption names those four, and a range that takes in a
// row drawn between them is a fault, as is a blank row left unnamed.
TEST(FigureChecks, FindsBlankRowsMisnamed) {
  std::string field;
  for (int i = 0; i < 9; ++i)
    for (const int k : {0, 1, 4, 5, 8}) {
      const double x = 100 + 50 * i, y = 278 - 234.0 * k / 8;
      field += "<path class=\"vqp-c4\" d=\"M" + svg_fixed1(x - 9) + "," + svg_fixed1(y) + " L" + svg_fixed1(x + 9) +
               "," + svg_fixed1(y) + "\"/>";
    }
  const std::string body = kFrame + x_ticks(0, 0.25, "t") + unit_y_axis() + field;
  const std::string head = "Slope field of y' = f: the direction at 45 grid points. f has no finite real value at 36 "
                           "grid points, ";
  struct Case {
    const char* where;
    size_t faults;
  } cases[] = {
      {"the 4 rows from y = 0.25 to y = 0.375 and from y = 0.75 to y = 0.875, where no direction is drawn.", 0},
      // The rows y = 0.5 and 0.625 drawn inside the range, and six named.
      {"the 4 rows from y = 0.25 to y = 0.875, where no direction is drawn.", 3},
      // The rows from 0.75 to 0.875 unnamed, and two named of four counted.
      {"the 4 rows from y = 0.25 to y = 0.375, where no direction is drawn.", 3},
      {"the 3 rows from y = 0.25 to y = 0.375 and from y = 0.75 to y = 0.875, where no direction is drawn.", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(blank_row_faults(layout_of(body, head + c.where)).size(), c.faults) << c.where;
}

// A grid of 9 columns and 9 rows with no direction on the rows y = 0 and
// 0.125, on the columns x = 0 to 0.25 and at one point besides, (1, 1):
// the caption names the rows and the columns as ranges and counts the point
// left, and the points in all.
TEST(FigureChecks, FindsBlankColumnsAndPointsMiscounted) {
  std::string field;
  for (int i = 0; i < 9; ++i)
    for (int k = 0; k < 9; ++k) {
      if (k < 2 || i < 3 || (i == 8 && k == 8)) continue;
      const double x = 100 + 50 * i, y = 278 - 234.0 * k / 8;
      field += "<path class=\"vqp-c4\" d=\"M" + svg_fixed1(x - 9) + "," + svg_fixed1(y) + " L" + svg_fixed1(x + 9) +
               "," + svg_fixed1(y) + "\"/>";
    }
  const std::string body = kFrame + x_ticks(0, 0.25, "t") + unit_y_axis() + field;
  const std::string head = "Slope field of y' = f: the direction at 41 grid points. f has no finite real value at ";
  struct Case {
    const char* where;
    size_t faults;
  } cases[] = {
      {"40 grid points, the 2 rows from y = 0 to y = 0.125, the 3 columns from t = 0 to t = 0.25 and 1 other grid "
       "point, where no direction is drawn.",
       0},
      // The columns unnamed, and the point besides not counted.
      {"40 grid points, the 2 rows from y = 0 to y = 0.125, where no direction is drawn.", 4},
      {"40 grid points, where no direction is drawn.", 5},
      {"39 grid points, the 2 rows from y = 0 to y = 0.125 and the 3 columns from t = 0 to t = 0.25, where no "
       "direction is drawn.",
       2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(blank_row_faults(layout_of(body, head + c.where)).size(), c.faults) << c.where;
}

// ---- What a figure claims of its drawing, read back ----

// Axes at one scale, from -10 to 10 up, drawn by the kit, and a path
// through data points on them in the first series.
constexpr double kClaimWidth = 10 * kPlotWidth / kPlotHeight;
std::string claim_axes() {
  std::string out;
  draw_axes(out, x_axis_scale(-kClaimWidth, kClaimWidth), y_axis_scale(-10, 10), "x", "y", "");
  return out;
}
std::pair<double, double> px_of(double x, double y) {
  return {axis_pixel(x_axis_scale(-kClaimWidth, kClaimWidth), x), axis_pixel(y_axis_scale(-10, 10), y)};
}
std::string data_path(const std::vector<std::pair<double, double>>& points, const char* cls = "vqp-c") {
  std::string d;
  for (const auto& [x, y] : points) {
    const auto [px, py] = px_of(x, y);
    d += (d.empty() ? "M" : " L") + svg_fixed1(px) + "," + svg_fixed1(py);
  }
  return std::string("<path class=\"") + cls + "\" d=\"" + d + "\"/>";
}
// A circle of radius r round the origin from angle 0 over `turns` turns,
// its radius changing by `grow` a turn, with the start's grey dot.
std::string loop(double r, double turns, double grow = 0) {
  std::vector<std::pair<double, double>> points;
  for (int k = 0; k <= 200; ++k) {
    const double a = turns * 2 * std::numbers::pi * k / 200, radius = r + grow * turns * k / 200;
    points.push_back({radius * std::cos(a), radius * std::sin(a)});
  }
  const auto [sx, sy] = px_of(r, 0);
  return data_path(points) + "<circle class=\"vqp-d4\" cx=\"" + svg_fixed1(sx) + "\" cy=\"" + svg_fixed1(sy) +
         "\" r=\"3.0\"/>";
}
std::string origin_mark() {
  const auto [mx, my] = px_of(0, 0);
  return "<circle class=\"vqp-k\" cx=\"" + svg_fixed1(mx) + "\" cy=\"" + svg_fixed1(my) +
         "\" r=\"8\"/><circle class=\"vqp-m\" cx=\"" + svg_fixed1(mx) + "\" cy=\"" + svg_fixed1(my) + "\" r=\"4\"/>";
}

TEST(FigureChecks, FindsPathsPastTheRegionTheyStopAt) {
  const std::string square =
      "Trajectories of x' = y. All 8 trajectories stop early, where they leave the square |x|, |y| <= 6, beyond "
      "which their integration does not follow them.";
  const std::string band = "Solutions of y' = y^2. The solution through (0, 1) stops early, where it leaves the band "
                           "-2 <= y <= 5.";
  struct Case {
    std::vector<std::pair<double, double>> path;
    std::string caption;
    size_t faults;
    const char* what;
  } cases[] = {
      {{{1, 1}, {1, 9}}, square, 1, "up past the square's top"},
      {{{1, 1}, {-8, 1}}, square, 1, "out past its left side"},
      {{{1, 1}, {1, 6}}, square, 0, "cut at its edge"},
      {{{1, 1}, {1, 6.1}}, square, 0, "within a pixel of it"},
      {{{1, 1}, {1, 9}}, "Trajectories.", 0, "a caption that names no square says nothing of where paths stop"},
      {{{1, 1}, {1, 7}}, band, 1, "up past the band"},
      {{{1, 1}, {1, -3}}, band, 1, "down past the band"},
      {{{1, 1}, {12, 5}}, band, 0, "along the band's edge: a band bounds y alone"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(past_region_faults(layout_of(claim_axes() + data_path(c.path), c.caption)).size(), c.faults) << c.what;
}

TEST(FigureChecks, FindsANearCentresTurnsUnsaid) {
  const std::string centre =
      "Trajectories of x' = y from 8 starts, each integrated for one turn of the linearization round the "
      "equilibrium. The model classifies the equilibrium (0, 0) from its Jacobian (trace 0.001, determinant 1) as "
      "stable spiral.";
  struct Case {
    std::string body, caption;
    size_t faults;
    const char* what;
  } cases[] = {
      {loop(5, 0.89), centre, 1, "0.89 of a turn, said to be one"},
      {loop(5, 1), centre, 0, "one turn"},
      {loop(5, 0.89), centre + " Over that time the trajectories wind 0.88 to 0.9 turns round it.", 0,
       "the turns said"},
      {loop(5, 13.6), centre + " Over that time the trajectories wind 0.88 to 0.9 turns round it.", 1,
       "more turns than said"},
      // A spiral losing half its size a turn is no near centre.
      {loop(5, 0.89), "Trajectories. Jacobian (trace -0.2, determinant 1) as stable spiral.", 0, "no near centre"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(near_centre_turn_faults(layout_of(claim_axes() + c.body + origin_mark(), c.caption)).size(), c.faults)
        << c.what;
}

TEST(FigureChecks, FindsPathsWindingAgainstTheirTypeUnsaid) {
  auto classified = [](const char* type) {
    return std::string("Trajectories of x' = y. The model classifies the equilibrium (0, 0) from its Jacobian (trace "
                       "0.01, determinant 1) as ") +
           type + ".";
  };
  const std::string unstable = classified("unstable spiral"), stable = classified("stable spiral");
  const std::string inwards = loop(6, 1.2, -2), outwards = loop(6, 1.2, 2);
  struct Case {
    std::string paths, caption;
    size_t faults;
    const char* what;
  } cases[] = {
      {inwards, unstable, 1, "an unstable spiral's paths all winding in"},
      {outwards, unstable, 0, "winding out, as its type says"},
      {inwards, unstable + " The paths drawn wind inwards, towards a cycle round it.", 0, "said"},
      {outwards, stable, 1, "a stable spiral's paths all winding out"},
      {outwards, stable + " The paths drawn wind outwards, away from a cycle round it.", 0, "said"},
      {inwards + outwards, unstable, 0, "one each way: the paths do not speak against the type"},
      {inwards, classified("stable node"), 0, "no spiral"},
      // Less than a turn round the mark measures nothing.
      {loop(6, 0.5, -4), unstable, 0, "half a turn"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(contrary_winding_faults(layout_of(claim_axes() + c.paths + origin_mark(), c.caption)).size(), c.faults)
        << c.what;
}

TEST(FigureChecks, FindsPathsEndingOnTheirStartsDotUnsaid) {
  // A turn that ends 0.1 units (2 pixels) inside its start, on its dot.
  const std::string near_closed = loop(5, 1, -0.1);
  EXPECT_EQ(start_dot_faults(layout_of(claim_axes() + near_closed, "Trajectories.")).size(), 1u);
  EXPECT_EQ(start_dot_faults(layout_of(claim_axes() + near_closed,
                                       "Trajectories. They read as closed curves round it, but they spiral in.")),
            Faults{});
  // Further off than the dot, or back on the start itself.
  EXPECT_EQ(start_dot_faults(layout_of(claim_axes() + loop(5, 1, -1), "Trajectories.")), Faults{});
  EXPECT_EQ(start_dot_faults(layout_of(claim_axes() + loop(5, 1), "Trajectories.")), Faults{});
}

TEST(FigureChecks, FindsAnOrbitShortOfTheStepsAskedOrItsMarkOffIt) {
  auto orbit = [](const std::string& steps, double mark_x) {
    std::string body = claim_axes() + data_path({{0, 0}, {1, 1}, {2, 1}});
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {1, 1}, {2, 1}}) {
      const auto [px, py] = px_of(x, y);
      body += "<circle class=\"vqp-d\" cx=\"" + svg_fixed1(px) + "\" cy=\"" + svg_fixed1(py) + "\" r=\"1.8\"/>";
    }
    const auto [mx, my] = px_of(mark_x, 1);
    body += "<circle class=\"vqp-m\" cx=\"" + svg_fixed1(mx) + "\" cy=\"" + svg_fixed1(my) + "\" r=\"4\"/>";
    return layout_of(body, "The system stepped by the model's fourth-order system solver, each run taking on from "
                           "the last: with h = 0.06 (" +
                               steps + ", last state (2, 1)). Your inputs: h = 0.06, n = 127.");
  };
  EXPECT_EQ(stepped_orbit_faults(orbit("127 steps", 2)), Faults{});
  EXPECT_EQ(stepped_orbit_faults(orbit("the first 80 of the 127 steps, where the model gives no next state", 2)),
            Faults{});
  EXPECT_EQ(stepped_orbit_faults(orbit("120 steps", 2)).size(), 1u) << "fewer steps than asked, unsaid";
  EXPECT_EQ(stepped_orbit_faults(orbit("127 steps", 4)).size(), 1u) << "the mark off every state drawn";
}

TEST(FigureChecks, FindsLabelsFarFromTheirMarks) {
  const std::string curve = R"(<path class="vqp-c" d="M100.0,250.0 L500.0,250.0"/>)";
  auto led = [&](double lx, double ly, double ex, double ey) {
    return kFrame + curve + R"(<circle class="vqp-m" cx="300.0" cy="200.0" r="6"/>)" +
           "<path class=\"vqp-f\" d=\"M300.0,200.0 L" + svg_fixed1(ex) + "," + svg_fixed1(ey) + "\"/>" +
           text("class=\"vqp-mt\" x=\"" + svg_fixed1(lx) + "\" y=\"" + svg_fixed1(ly) + "\"", "y = 2");
  };
  EXPECT_EQ(far_label_faults(layout_of(led(310, 150, 310, 152))), Faults{}) << "within reach";
  EXPECT_EQ(far_label_faults(layout_of(led(430, 80, 430, 82))).size(), 1u) << "over 96 px away inside the plot";
  // Beside the plot, its leader down across the curve.
  EXPECT_EQ(far_label_faults(layout_of(led(40, 300, 60, 296))).size(), 1u) << "a leader across a line";
}

TEST(FigureChecks, FindsGridLinesThroughLabels) {
  const std::string label = text(R"(class="vqp-mt" x="200" y="150")", "y = 2.729 at a = 2");
  EXPECT_EQ(grid_label_faults(layout_of(kFrame + R"(<line class="vqp-g" x1="250" y1="44" x2="250" y2="278"/>)" + label))
                .size(),
            1u);
  EXPECT_EQ(grid_label_faults(layout_of(kFrame + R"(<line class="vqp-g" x1="250" y1="44" x2="250" y2="130"/>)" +
                                        R"(<line class="vqp-g" x1="250" y1="156" x2="250" y2="278"/>)" + label)),
            Faults{});
}

TEST(FigureChecks, FindsNumbersInTwoNotations) {
  auto x_ticks = [](std::vector<std::string> labels) {
    std::string body = kFrame;
    double x = 96;
    for (const std::string& l : labels) {
      body += text("class=\"vqp-t\" x=\"" + svg_fixed1(x) + "\" y=\"298\" text-anchor=\"middle\"", l);
      x += 100;
    }
    return layout_of(body);
  };
  EXPECT_EQ(mixed_tick_notation_faults(x_ticks({"0", "5000", "1e+04", "1.5e+04"})).size(), 1u);
  EXPECT_EQ(mixed_tick_notation_faults(x_ticks({"0", "5000", "10000", "15000"})), Faults{});
  EXPECT_EQ(mixed_tick_notation_faults(x_ticks({"0", "5e+05", "1e+06"})), Faults{});
  EXPECT_EQ(mixed_caption_notation_faults("T runs from 1432 to 1.003e+04. Your inputs: T = 5000.").size(), 1u);
  EXPECT_EQ(mixed_caption_notation_faults("T runs from 1432 to 10030. Your inputs: T = 5e+03 to 1e+04."), Faults{});
  EXPECT_EQ(mixed_caption_notation_faults("c from 0 to 1e+04, at t = 3.1 to 9.4."), Faults{});
}

TEST(FigureChecks, FindsAnyHeadlineCutShort) {
  auto headline = [](const std::string& t) { return text(R"(class="vqp-mt" x="96" y="20")", t); };
  // A list cut to its own ellipsis is a cut too where headlines are whole.
  EXPECT_EQ(any_cut_headline_faults(layout_of(kFrame + headline("b = 0.82: r = -3.15 + 0.001066i, ..."))).size(), 1u);
  EXPECT_EQ(any_cut_headline_faults(layout_of(kFrame + headline("b = 0.82: r = -3.15 \u00b1 0.001066i"))), Faults{});
}

TEST(FigureChecks, FindsACircleOfStartsDrawnAsTheLineOfEquilibria) {
  std::vector<std::pair<double, double>> circle;
  for (int k = 0; k <= 72; ++k) circle.push_back({std::cos(k * std::numbers::pi / 36), std::sin(k * std::numbers::pi / 36)});
  auto guide = [](const std::string& path, const char* dashes) {
    return path.substr(0, path.size() - 2) + " stroke-dasharray=\"" + dashes + "\"/>";
  };
  const std::string line = guide(data_path({{-5, 5}, {5, -5}}, "vqp-c4"), "6 4");
  EXPECT_EQ(alike_guide_faults(layout_of(claim_axes() + line + guide(data_path(circle, "vqp-c4"), "6 4"))).size(), 1u);
  EXPECT_EQ(alike_guide_faults(layout_of(claim_axes() + line + guide(data_path(circle, "vqp-c4"), "0.1 5"))),
            Faults{});
}

TEST(FigureChecks, FindsTurnCountsThatLeaveOutPaths) {
  const std::string said =
      "Trajectories of x' = y from 8 starts round (0, 0). Over that time the trajectories wind 0.12 to 0.2 turns "
      "round it.";
  // A quarter turn round the origin from (5, 0) out past the frame's right
  // edge: 0.15 of a turn on the plot, more beyond it.
  std::vector<std::pair<double, double>> out;
  for (int k = 0; k <= 60; ++k) {
    const double a = 0.15 * 2 * std::numbers::pi * k / 60;
    out.push_back({5 * std::cos(a) + 0.5 * k, 5 * std::sin(a)});
  }
  struct Case {
    std::string body, caption;
    size_t faults;
    const char* what;
  } cases[] = {
      {loop(5, 0.15), said, 0, "a path within the turns said"},
      {loop(5, 0.15) + loop(3, 1), said, 1, "a closed orbit left out of the count"},
      {loop(5, 0.15) + loop(3, 1),
       "Trajectories of x' = y. Over that time the trajectories wind 0.15 to 1 turns round it.", 0,
       "the closed orbit counted once round"},
      {loop(5, 0.15) + loop(3, 0.5), said, 1, "a path drawn whole past the turns said"},
      {data_path({{5, 0}, {5, 4}, {-4, 4}, {-4, 12}}), said, 1, "a path cut at the frame, half a turn on the plot"},
      // A tight spiral round the mark, a pixel or two from it: its turns
      // show, and count.
      {loop(5, 0.15) + loop(0.15, 2.5), said, 1, "a path two turns round the mark, a pixel or two from it"},
      {loop(5, 0.15) + loop(3, 1), "Trajectories of x' = y.", 0, "a caption that says no turns"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(uncounted_turn_faults(layout_of(claim_axes() + c.body + origin_mark(), c.caption)).size(), c.faults)
        << c.what;
}

TEST(FigureChecks, FindsLeadersAcrossCurves) {
  // A mark at (0, 0) whose label stands over it, its leader straight up.
  const auto [mx, my] = px_of(0, 0);
  const std::string led = origin_mark() + "<path class=\"vqp-f\" d=\"M" + svg_fixed1(mx) + "," + svg_fixed1(my - 10) +
                          " L" + svg_fixed1(mx) + "," + svg_fixed1(my - 70) + "\"/>" +
                          text("class=\"vqp-mt\" x=\"" + svg_fixed1(mx) + "\" y=\"" + svg_fixed1(my - 74) + "\"",
                               "degenerate (line of equilibria)");
  auto dashed = [](const std::string& path) { return path.substr(0, path.size() - 2) + " stroke-dasharray=\"6 4\"/>"; };
  struct Case {
    std::string lines;
    size_t faults;
    const char* what;
  } cases[] = {
      {data_path({{-3, 2}, {3, 2}}), 1, "a trajectory across the leader"},
      {data_path({{-3, 2}, {3, 2}}, "vqp-c3"), 1, "one in the third series"},
      {data_path({{-3, 2}, {0.5, 3}, {3, 2}}, "vqp-c4"), 1, "a profile in the fourth series' grey"},
      {data_path({{-3, -2}, {3, -2}}), 0, "a trajectory under the mark, clear of the leader"},
      {dashed(data_path({{-3, 2}, {3, 2}}, "vqp-c4")), 0, "a dashed guide"},
      {data_path({{-0.3, 2}, {0.3, 2.1}}, "vqp-c4"), 0, "a field's direction"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(leader_across_curve_faults(layout_of(claim_axes() + c.lines + led)).size(), c.faults) << c.what;
}

TEST(FigureChecks, FindsPathsAcrossACurve) {
  // The parabola y = x^2 - 0.01557 of x' = 27 (y - x^2), y' = -0.841 x,
  // which no path crosses; and the line t = 0, where y' = 2.8 y/t has no
  // value and a solution stops.
  const PlaneLevel parabola = [](double x, double y) { return y - x * x + 0.01557; };
  const PlaneLevel column = [](double t, double) { return t; };
  struct Case {
    std::vector<std::pair<double, double>> path;
    bool singular;  // the line t = 0, else the parabola
    size_t faults;
    const char* what;
  } cases[] = {
      {{{1.718, 0.533}, {0.5, 0.2}, {-0.44, 0.19}, {-0.2, 1.2}, {0.2, 0.9}}, false, 1,
       "a path from below drawn across the parabola into the closed orbits"},
      {{{1.718, 0.533}, {0.5, 0.2}, {0, -0.05}, {-1.5, 2.2}}, false, 0, "a path kept below it"},
      {{{0.3, 1.5}, {1, 1}, {0, 0.05}, {-1, 1.1}}, false, 0, "a path kept above it, within a pixel of it"},
      {{{-0.953, 0.5}, {-0.5, 0.1}, {0, 0}, {0.01, -1}, {0.02, -5}}, true, 1,
       "a solution run on at t = 0, down its column"},
      {{{-0.953, 0.5}, {-0.5, 0.1}, {0, 0}, {1.5, 0.3}}, true, 1, "a solution run on past t = 0"},
      {{{-0.953, 0.5}, {-0.5, 0.1}, {-0.01, 0}}, true, 0, "a solution stopped at t = 0"},
  };
  for (const Case& c : cases) {
    const FigureLayout layout = layout_of(claim_axes() + data_path(c.path), "Trajectories of x' = f.");
    const size_t found = c.singular ? singular_crossing_faults(layout, {column}).size()
                                    : invariant_crossing_faults(layout, {parabola}).size();
    EXPECT_EQ(found, c.faults) << c.what;
  }
}

TEST(FigureChecks, FindsPathsSaidTwice) {
  struct Case {
    std::string caption;
    size_t faults;
  } cases[] = {
      {"Slope field of y' = f: the direction at 135 grid points, with 3 solutions, each integrated. One solution stops "
       "early, where it runs so near a curve that divides the paths. All of the solutions run off the plot and are "
       "cut at its edge.",
       1},
      {"Slope field of y' = f: the direction at 135 grid points, with 3 solutions, each integrated. All of the "
       "solutions run off the plot and are cut at its edge.",
       0},
      {"Slope field of y' = f: with 3 solutions, each integrated. All 3 solutions stop where they reach t = 0, where "
       "f has no value: the equation does not decide how they go on past it.",
       0},
      {"Trajectories of x' = f from 8 starts round (0, 0). 3 trajectories stop early, where they run so near the "
       "curve y = x^2, which no path crosses, that no step keeps them on their side. 5 trajectories stop early, "
       "where they leave the square |x|, |y| <= 6. One trajectory runs off the plot and is cut at its edge.",
       1},
      {"Trajectories of x' = f from 8 starts round (0, 0). 2 trajectories stop early, where they run so near the "
       "curve y = x^2, which no path crosses, that no step keeps them on their side. 5 trajectories stop early, "
       "where they leave the square |x|, |y| <= 6. One trajectory runs off the plot and is cut at its edge.",
       0},
  };
  for (const Case& c : cases) EXPECT_EQ(contradicting_path_sentence_faults(c.caption).size(), c.faults) << c.caption;
}

TEST(FigureChecks, FindsClosedOrbitsDrawnLeaving) {
  // x' = 7.26 (y - x^2), y' = -x: the parabola y = x^2 - 1/14.52 is a path,
  // every path above it closed and every one below it leaving along it. A
  // path from (0.84, 1.59) comes within 1e-10 of it near its vertex: an
  // integration to a pixel's share drew it across, leaving along the
  // parabola's left arm.
  const PathSystem parabola = [](double, double x, double y, double& dx, double& dy) {
    dx = 7.26 * (y - x * x);
    dy = -x;
    return true;
  };
  const std::string caption =
      "Trajectories of x' = 7.26*(y - x^2), y' = -x. 2 trajectories stop early, where they leave the square |x|, "
      "|y| <= 6, beyond which their integration does not follow them.";
  struct Case {
    std::vector<std::pair<double, double>> path;
    std::string caption;
    size_t faults;
    const char* what;
  } cases[] = {
      {{{0.8398, 1.5921}, {1.2, 1.4}, {0, 0}, {-2, 4}, {-2.5, 6}}, caption, 1, "a closed orbit drawn leaving"},
      {{{1.7196, 0.5319}, {0.5, 0}, {-1, 1}, {-2.5, 6}}, caption, 0, "a path below the parabola, which leaves"},
      {{{0.8398, 1.5921}, {1.2, 1.4}, {0, 0}, {-1, 1}}, caption, 0, "drawn short of the square"},
      {{{0.8398, 1.5921}, {1.2, 1.4}, {0, 0}, {-2, 4}, {-2.5, 6}}, "Trajectories of x' = 7.26*(y - x^2), y' = -x.", 0,
       "a caption that names no square"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(closed_leaving_faults(layout_of(claim_axes() + data_path(c.path), c.caption), parabola).size(),
              c.faults)
        << c.what;
}

}  // namespace figure_checks_test
}  // namespace vq
