// The linear-system portrait, the trace-determinant plane, the system matrix
// and the poles with their residues.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "figure_harness.h"

namespace vq {
namespace figures_linear_test {

using namespace figharness;

void set_value(Outcome& answer, const char* name, const char* json) {
  for (AnswerValue& v : answer.values)
    if (v.name == name) v.value = json_parse(json).value;
}

// x' = A x for the matrix "[[a, b], [c, d]]".
figcheck::PathSystem matrix_system(std::string text) {
  for (char& ch : text)
    if (ch == '[' || ch == ']' || ch == ',') ch = ' ';
  double a[4] = {0, 0, 0, 0};
  std::istringstream in(text);
  for (double& v : a) in >> v;
  return [a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3]](double, double x, double y, double& dx, double& dy) {
    dx = a0 * x + a1 * y;
    dy = a2 * x + a3 * y;
    return true;
  };
}

TEST(LinearPortrait, ThroughTheFiguresEntry) {
  const std::vector<FigureRecord> records =
      subject_figures(request("phase_portrait_2x2", R"j({"A":"[[0, 1], [-2, -3]]"})j"));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].slug, "phase-portrait-2x2-phase");
  EXPECT_EQ(records[1].slug, "phase-portrait-2x2-stability");
  EXPECT_EQ(records[0].caption,
            "Trajectories of x' = A x with A = [[0, 1], [-2, -3]], from 8 starting points on the unit circle "
            "(dotted), each integrated from t = 0 to 4 with control of its error to well within a pixel. The model "
            "classifies the origin as stable node (asymptotically stable), eigenvalues -2 and -1. Your inputs: A = "
            "[[0, 1], [-2, -3]].");
  // The types' counts come straight after each type, as the plane's caption
  // lays them out ("({} cells)" around the list).
  EXPECT_TRUE(has(records[1].caption,
                  "classified by the model (saddle 45, stable node 17, stable spiral 39, center 8, unstable spiral "
                  "39, unstable node 17 cells). Marked: the request's matrix, trace -3, determinant 2: stable node."));
  EXPECT_TRUE(has(records[1].svg, "viewBox=\"0 0 520 384\""));
  EXPECT_EQ(count_of(records[0].svg, "<circle class=\"vqp-d4\""), 8u);
}

TEST(LinearPortrait, EndTimeAndView) {
  struct Case {
    const char* a;
    const char* end;
    const char* ends;  // what the caption says of how they end; empty for nothing
  } cases[] = {{"[[1, 0], [0, 0.25]]", "from t = 0 to 2 ", ""},
               {"[[0, 100], [0, 0]]", "from t = 0 to 4 ", ""},
               // A centre's orbits run one period and close.
               {"[[0, 2], [-2, 0]]", "for one period, from t = 0 to 3.142, ",
                " All 8 trajectories come back to their starts at t = 3.142, closed orbits drawn once round."},
               // A fast spiral (-1 +- 10i) is followed for 17/12 of a turn,
               // not 6 turns of rings that crowd one another; one that
               // nearly is a centre (-0.1 +- 10i) for one turn.
               {"[[-1, 10], [-10, -1]]", "from t = 0 to 0.8901 ", ""},
               {"[[-0.1, 10], [-10, -0.1]]", "for one turn round the origin, from t = 0 to 0.6283, ", ""}};
  // The view is the same for every matrix: x1 from about -3.2361, x2 from -1.856.
  const Plot view = plot_fitted({-1.6, 1.6}, {-1.6, 1.6}, "", "", "");
  EXPECT_NEAR(view.y_axis.lo, -1.856, 1e-12);
  EXPECT_NEAR(view.x_axis.lo, -3.2361, 1e-4);
  const auto [cx, cy] = plot_to_px(view, 1, 0);
  // The circle of starts dotted, told apart from the dashed guides.
  const std::string circle_start = "stroke-dasharray=\"0.1 5\" d=\"M" + svg_fixed1(cx) + "," + svg_fixed1(cy) + " ";
  for (const Case& c : cases) {
    Fixture fx("phase_portrait_2x2", {{"A", text(c.a)}});
    const std::optional<FigureRecord> r = linear_portrait_figure(fx.context, "");
    ASSERT_TRUE(r.has_value()) << c.a;
    EXPECT_TRUE(has(r->caption, c.end)) << r->caption;
    EXPECT_TRUE(has(r->svg, circle_start)) << c.a;
    if (*c.ends)
      EXPECT_TRUE(has(r->caption, c.ends)) << r->caption;
    else
      EXPECT_FALSE(has(r->caption, "come back")) << r->caption;
    // The trajectories are integrated here: the trace-determinant plane
    // after the portrait has every run of the request.
    EXPECT_EQ(fx.context.runs, 0u) << c.a;
  }
}

TEST(LinearPortrait, TrajectoriesThatLeaveAreCutAndSaid) {
  // Every orbit of [[4, 4], [0, 4]] leaves the view; those of [[-1, 1e6],
  // [0, -1]] swing out of the square |x1|, |x2| <= 50 at once, where their
  // integration stops them, at its edge, in a view widened to hold it. The
  // caption says how many run off or stop early.
  struct Case {
    const char* a;
    const char* says;  // empty: none runs off
  } cases[] = {{"[[4, 4], [0, 4]]", " 8 trajectories run off the plot and are cut at its edge."},
               {"[[-1, 1000000], [0, -1]]",
                " All 8 trajectories stop early, where they leave the square |x1|, |x2| <= 50, beyond which their "
                "integration does not follow them."},
               {"[[1, 2], [3, 0]]", " 6 trajectories run off the plot and are cut at its edge."},
               {"[[0, 1], [-2, -3]]", ""}};
  for (const Case& c : cases) {
    const std::vector<FigureRecord> records =
        subject_figures(request("phase_portrait_2x2", (std::string(R"({"A":")") + c.a + R"("})").c_str()));
    ASSERT_FALSE(records.empty()) << c.a;
    const FigureRecord& r = records[0];
    EXPECT_EQ(r.slug, "phase-portrait-2x2-phase");
    EXPECT_TRUE(has(r.caption, "from 8 starting points on the unit circle (dotted)")) << r.caption;
    if (*c.says)
      EXPECT_TRUE(has(r.caption, c.says)) << r.caption;
    else
      EXPECT_FALSE(has(r.caption, "run off")) << r.caption;
    // Eight lines drawn, and as many leaving as the caption says.
    EXPECT_EQ(figcheck::caption_count_faults(figcheck::figure_layout(r.svg)), std::vector<std::string>{}) << c.a;
  }
}

// A centre's orbits drawn whole: the view holds every one, long and narrow
// ones start along their long axis and nest evenly, each axis at its own
// scale where the loops read better so; every path closes in the drawing
// and none is said to run off. One whose loop is drawn narrower than its
// own line is said to be drawn as a line.
TEST(LinearPortrait, CentresDrawTheirOrbitsWhole) {
  struct Case {
    const char* a;
    const char* starts;  // where the caption says the starts lie
    const char* closing;  // the caption's sentences on the paths that come back
    const char* scales;  // the caption's sentence on the axes' scales; empty for one scale
  } cases[] = {
      // Reaching +-2 up, past the usual view's +-1.856.
      {"[[0, 2], [-8, 0]]", "on the unit circle (dotted)",
       " All 8 trajectories come back to their starts at t = 1.571, closed orbits drawn once round.", ""},
      // Held by the usual view: drawn in it as before.
      {"[[0, 1], [-1, 0]]", "on the unit circle (dotted)",
       " All 8 trajectories come back to their starts at t = 6.283, closed orbits drawn once round.", ""},
      // A hundred times longer than wide, tilted: the smallest loop is drawn
      // under 3 pixels wide.
      {"[[10, 101], [-1, -10]]", "spaced evenly along the long axis of the orbits",
       " 7 trajectories come back to their starts at t = 6.283, closed orbits drawn once round. One trajectory comes "
       "back to its start at t = 6.283, but at this scale its orbit is less than 3 pixels wide, a loop drawn as a "
       "line. Each orbit is 102 times as long as it is wide.",
       " The orbits are long and narrow, so x1 and x2 are drawn to different scales: a unit of x2 is 5.76 times as "
       "long as a unit of x1."},
      // Fifty times longer than wide along x1.
      {"[[0, 50], [-0.02, 0]]", "spaced evenly along the long axis of the orbits",
       " All 8 trajectories come back to their starts at t = 6.283, closed orbits drawn once round.",
       " The orbits are long and narrow, so x1 and x2 are drawn to different scales: a unit of x2 is 28.7 times as "
       "long as a unit of x1."},
      {"[[0, 0.01], [-100, 0]]", "spaced evenly along the long axis of the orbits",
       " All 8 trajectories come back to their starts at t = 6.283, closed orbits drawn once round.",
       " The orbits are long and narrow, so x1 and x2 are drawn to different scales: a unit of x1 is 174 times as "
       "long as a unit of x2."},
      // Six and a half times longer than wide: loops at one scale.
      {"[[-2.6, 0.98], [-9.56, 2.6]]", "spaced evenly along the long axis of the orbits",
       " All 8 trajectories come back to their starts at t = 3.89, closed orbits drawn once round.", ""},
      // Slow: a period of 62.83, drawn whole, not as arcs of the first 4.
      {"[[0, 0.1], [-0.1, 0]]", "on the unit circle (dotted)",
       " All 8 trajectories come back to their starts at t = 62.83, closed orbits drawn once round.", ""},
      // Thousands of times longer than wide and turned off the axes: no scale
      // of either axis makes a loop of them.
      {"[[-719.476695576, -472.983538851], [1094.42894872, 719.476695576]]",
       "spaced evenly along the long axis of the orbits",
       " All 8 trajectories come back to their starts at t = 15.62, but at this scale each of their orbits is less "
       "than a pixel wide, a loop drawn as a line. Each orbit is 3.9e+03 times as long as it is wide.",
       ""},
  };
  for (const Case& c : cases) {
    const std::vector<FigureRecord> records =
        subject_figures(request("phase_portrait_2x2", (std::string(R"({"A":")") + c.a + R"("})").c_str()));
    ASSERT_FALSE(records.empty()) << c.a;
    const FigureRecord& r = records[0];
    EXPECT_TRUE(has(r.caption, std::string("from 8 starting points ") + c.starts + ", each integrated for one period,"))
        << r.caption;
    // Nothing else said of the paths: at most that the label of the centre,
    // which every leader out would reach across its orbits, is left out.
    EXPECT_TRUE(has(r.caption, std::string(c.closing) + (*c.scales ? c.scales : " Your inputs")) ||
                (!*c.scales && has(r.caption, std::string(c.closing) + " The label \"center\" is left out")))
        << r.caption;
    EXPECT_FALSE(has(r.caption, "run off")) << r.caption;
    if (!*c.scales) {
      EXPECT_FALSE(has(r.caption, "different scales")) << r.caption;
    }
    const figcheck::FigureLayout layout = figcheck::figure_layout(r.svg);
    for (auto faults : {figcheck::closed_path_faults, figcheck::caption_count_faults, figcheck::huddled_start_faults,
                        figcheck::unsaid_scale_faults, figcheck::stated_turn_faults})
      EXPECT_EQ(faults(layout), std::vector<std::string>{}) << c.a;
    EXPECT_EQ(figcheck::caption_time_faults(layout, matrix_system(c.a)), std::vector<std::string>{}) << c.a;
  }
}

// A spiral that grows or shrinks by less than a fifth a turn is drawn for
// one turn round the origin, however fast or slow it turns, in a view that
// holds its turns whole, as the caption says; where it moves less than a
// pixel a turn it is said to read as closed.
TEST(LinearPortrait, NearCentresRunOneTurn) {
  struct Case {
    const char* a;
    const char* says;
  } cases[] = {
      {"[[-0.476862936116, 0.278121951215], [-1.60958091436, 0.476868586556]]",
       "each integrated for one turn round the origin, from t = 0 to 13.39, with control of its error to well within "
       "a pixel. The model classifies the origin as unstable spiral (unstable), eigenvalues 2.825e-06 + 0.4693i and "
       "2.825e-06 - 0.4693i. At this scale the trajectories move less than a pixel outwards over the time drawn "
       "(their distance from the origin grows by a factor of 1.00004 a turn): they read as closed curves round it, "
       "but they spiral out."},
      {"[[-0.002, 0.1], [-0.1, -0.002]]",
       "each integrated for one turn round the origin, from t = 0 to 62.83, with control of its error to well within "
       "a pixel. The model classifies the origin as stable spiral (asymptotically stable), eigenvalues -0.002 + 0.1i "
       "and -0.002 - 0.1i."},
      {"[[0.001, 50], [-0.02, 0.001]]",
       "each integrated for one turn round the origin, from t = 0 to 6.283, with control of its error to well within "
       "a pixel. The model classifies the origin as unstable spiral (unstable), eigenvalues 0.001 + 1i and 0.001 - "
       "1i. The orbits are long and narrow, so x1 and x2 are drawn to different scales: a unit of x2 is 28.7 times as "
       "long as a unit of x1."},
      // Fast ones, which come round long before t = 4.
      {"[[17.1696, 38.9722], [-35.2997, -17.1697]]",
       "each integrated for one turn round the origin, from t = 0 to 0.1911, with control of its error to well within "
       "a pixel."},
      {"[[-0.001, 5], [-5, -0.001]]",
       "each integrated for one turn round the origin, from t = 0 to 1.257, with control of its error to well within "
       "a pixel."},
  };
  for (const Case& c : cases) {
    const std::vector<FigureRecord> records =
        subject_figures(request("phase_portrait_2x2", (std::string(R"({"A":")") + c.a + R"("})").c_str()));
    ASSERT_FALSE(records.empty()) << c.a;
    const FigureRecord& r = records[0];
    EXPECT_TRUE(has(r.caption, c.says)) << r.caption;
    EXPECT_FALSE(has(r.caption, "run off")) << r.caption;
    const figcheck::FigureLayout layout = figcheck::figure_layout(r.svg);
    for (auto faults : {figcheck::closed_path_faults, figcheck::caption_count_faults, figcheck::unsaid_scale_faults,
                        figcheck::stated_turn_faults})
      EXPECT_EQ(faults(layout), std::vector<std::string>{}) << c.a;
    EXPECT_EQ(figcheck::caption_time_faults(layout, matrix_system(c.a)), std::vector<std::string>{}) << c.a;
  }
}

// A view widened to hold a stable node's swing out draws each axis to its
// own scale, which the caption says with the ratio, and the unit circle as
// an ellipse; the usual view draws both alike and says nothing of it.
TEST(LinearPortrait, ScalesSaidWhereTheyDiffer) {
  struct Case {
    const char* a;
    const char* says;  // empty: one scale
  } cases[] = {
      {"[[0.024309515584551245, -0.006825958804234175], [1.4679031378859142, -0.2741912019127966]]",
       " The axes are drawn to different scales: a unit of x1 is 5.54 times as long as a unit of x2. At these scales "
       "the dotted unit circle is drawn as an ellipse."},
      {"[[0, 1], [-2, -3]]", ""},
  };
  for (const Case& c : cases) {
    Fixture fx("phase_portrait_2x2", {{"A", text(c.a)}});
    const std::optional<FigureRecord> r = linear_portrait_figure(fx.context, "");
    ASSERT_TRUE(r.has_value()) << c.a;
    if (*c.says) {
      EXPECT_TRUE(has(r->caption, c.says)) << r->caption;
    } else {
      EXPECT_FALSE(has(r->caption, "different scales")) << r->caption;
    }
    EXPECT_EQ(figcheck::unsaid_scale_faults(figcheck::figure_layout(r->svg)), std::vector<std::string>{}) << c.a;
  }
}

// Where det A = 0 and A is not 0, the null direction of A is a line of
// equilibria, drawn dashed from edge to edge through the origin and said:
// the nilpotent shear's too.
TEST(LinearPortrait, LinesOfEquilibriaDrawnAndSaid) {
  struct Case {
    const char* a;
    double dx, dy;  // the line's direction
  } cases[] = {{"[[0, 1], [0, 0]]", 1, 0}, {"[[0, 0], [5, 0]]", 0, 1}, {"[[1, 2], [2, 4]]", 2, -1}};
  for (const Case& c : cases) {
    Fixture fx("phase_portrait_2x2", {{"A", text(c.a)}});
    const std::optional<FigureRecord> r = linear_portrait_figure(fx.context, "");
    ASSERT_TRUE(r.has_value()) << c.a;
    EXPECT_TRUE(has(r->caption, " The dashed line through the origin is its line of equilibria, where A x = 0: every "
                                "point on it stays put."))
        << r->caption;
    // The dashed pieces other than the unit circle run through the origin's
    // pixel along the null direction, out to the plot's edge.
    const figcheck::PlotInk ink = figcheck::plot_ink(r->svg);
    const auto [ox, oy] = plot_to_px(plot_fitted({-1.6, 1.6}, {-1.6, 1.6}, "", "", ""), 0, 0);
    size_t pieces = 0;
    for (const figcheck::InkElement& e : ink.elements) {
      if (!e.dashed || e.subpaths.empty() || e.subpaths.front().size() != 2) continue;
      const auto [ax, ay] = e.subpaths.front().front();
      const auto [bx, by] = e.subpaths.front().back();
      EXPECT_NEAR(ax, ox, 0.1) << c.a;
      EXPECT_NEAR(ay, oy, 0.1) << c.a;
      // Across the direction, the far end lies on the line (y up on the page).
      EXPECT_NEAR((bx - ax) * c.dy - (ay - by) * c.dx, 0, 0.5 * std::hypot(c.dx, c.dy)) << c.a;
      EXPECT_TRUE(figcheck::on_frame_edge(ink.frames.front().second, bx, by) ||
                  !figcheck::box_holds(ink.frames.front().second, bx, by))
          << c.a;
      ++pieces;
    }
    EXPECT_EQ(pieces, 2u) << c.a;
  }
}

TEST(LinearPortrait, MissingValues) {
  Fixture fx("phase_portrait_2x2", {{"A", text("[[0, 1], [-2, -3]]")}});
  Outcome without = fx.answer;
  without.values.erase(std::remove_if(without.values.begin(), without.values.end(),
                                      [](const AnswerValue& v) { return v.name == "stability"; }),
                       without.values.end());
  FigureContext context{model_engine(), "phase_portrait_2x2", fx.inputs, without, std::nullopt, 0, 400};
  const std::optional<FigureRecord> r = linear_portrait_figure(context, "");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(has(r->svg, "<text class=\"vqp-mt\" x=\"96\" y=\"20\">stable node: </text>"));
  EXPECT_TRUE(has(r->caption, "classifies the origin as stable node (), eigenvalues"));

  // An eigenvalue that does not read: no figure, no run.
  set_value(fx.answer, "lambda2", "\"two\"");
  EXPECT_FALSE(linear_portrait_figure(fx.context, "").has_value());
  EXPECT_EQ(fx.context.runs, 0u);
  // Every start an equilibrium: no trajectory moves, and there is no
  // portrait of start dots alone.
  Fixture none("phase_portrait_2x2", {{"A", text("[[0, 0], [0, 0]]")}});
  EXPECT_FALSE(linear_portrait_figure(none.context, "").has_value());
}

TEST(TraceDeterminant, Plane) {
  // T = -3, D = 2: Tm = 4.5, Dq = 6.58125, D from -2.6325; the marker at
  // (-3, 2) on the plot over the cells' outer edges.
  Fixture fx("phase_portrait_2x2", {{"A", text("[[0, 1], [-2, -3]]")}});
  const std::optional<FigureRecord> r = trace_determinant_figure(fx.context, "");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(fx.context.runs, 165u);
  const double t_step = 9.0 / 14, d_lo = -2.6325, d_hi = 6.58125, d_step = (d_hi - d_lo) / 10;
  const Plot plot = plot_with_ranges(-4.5 - t_step / 2, 4.5 + t_step / 2, d_lo - d_step / 2, d_hi + d_step / 2, "",
                                     "", "");
  const auto [mx, my] = plot_to_px(plot, -3, 2);
  EXPECT_TRUE(has(r->svg, "<circle class=\"vqp-k\" cx=\"" + svg_fixed1(mx) + "\" cy=\"" + svg_fixed1(my) + "\""));
  EXPECT_TRUE(has(r->svg, "<rect class=\"vqp-b\" x=\"117.9\""));
  EXPECT_TRUE(has(r->svg, ">stable node: trace -3, det 2</text>"));

  // T = 0, D = -10 would lie below the usual plane (Dhi = 15, Dlo = -6): the
  // lowest row moves down to the request's determinant, and it is ringed.
  set_value(fx.answer, "trace", "0");
  set_value(fx.answer, "det", "-10");
  fx.context.runs = 0;
  const std::optional<FigureRecord> low = trace_determinant_figure(fx.context, "");
  ASSERT_TRUE(low.has_value());
  EXPECT_EQ(fx.context.runs, 165u);
  const double low_step = 2.5;  // (15 - -10) / 10
  const Plot low_plot = plot_with_ranges(-4 - 4.0 / 14, 4 + 4.0 / 14, -10 - low_step / 2, 15 + low_step / 2, "", "", "");
  const auto [lx, ly] = plot_to_px(low_plot, 0, -10);
  EXPECT_TRUE(has(low->svg, "<circle class=\"vqp-k\" cx=\"" + svg_fixed1(lx) + "\" cy=\"" + svg_fixed1(ly) + "\""));
  EXPECT_EQ(layout_faults(low->svg), std::vector<std::string>{});

  struct Case {
    uint64_t limit;
    bool drawn;
  } cases[] = {{9, false}, {10, true}};
  for (const Case& c : cases) {
    Fixture f("phase_portrait_2x2", {{"A", text("[[0, 1], [-2, -3]]")}}, c.limit);
    EXPECT_EQ(trace_determinant_figure(f.context, "").has_value(), c.drawn) << c.limit;
  }
}

TEST(TraceDeterminant, Legend) {
  {
    const auto [text, height] = type_legend({"aaaaaa", "bbbbbb", "cccccc"});
    EXPECT_EQ(height, 364);
    // Each entry takes its name's width at 13 pixels and 30 for the swatch
    // and the gaps: six a of 7.97 and six b of 8.25.
    for (const char* x : {"x=\"96.0\" y=\"343.0\"", "x=\"173.8\" y=\"343.0\"", "x=\"253.3\" y=\"343.0\""})
      EXPECT_TRUE(has(text, x)) << x;
  }
  {
    const auto [text, height] = type_legend({std::string(60, 'z')});
    EXPECT_EQ(height, 384);
    EXPECT_TRUE(has(text, "<rect class=\"vqp-b\" x=\"96.0\" y=\"363.0\""));
  }
  {
    const auto [text, height] = type_legend({"a & b", "c < d"});
    EXPECT_TRUE(has(text, ">a &amp; b</text>"));
    EXPECT_TRUE(has(text, ">c &lt; d</text>"));
  }
  // Every type has its key: thirteen types, thirteen keys.
  std::vector<std::string> thirteen;
  for (int i = 0; i < 13; ++i) thirteen.push_back(std::string(1, static_cast<char>('a' + i)));
  EXPECT_EQ(count_of(type_legend(thirteen).first, "<text"), 13u);
}

// Each type keeps its own colour in every answer, the six of the plane
// apart: none of them as faint as a band.
TEST(TraceDeterminant, TypesKeepTheirColours) {
  const std::vector<CategoryPaint> paints =
      type_paints({"unstable node", "saddle", "stable node", "stable spiral", "center", "unstable spiral"});
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"vqp-b4", ""}, {"vqp-b3", ""}, {"vqp-b", ""}, {"vqp-b2", ""}, {"", "#2b8bd699"}, {"", "#e8900c99"}};
  ASSERT_EQ(paints.size(), expected.size());
  for (size_t i = 0; i < paints.size(); ++i) {
    EXPECT_EQ(paints[i].cls, expected[i].first) << i;
    EXPECT_EQ(paints[i].fill, expected[i].second) << i;
  }
  // The legend's keys in the same paints.
  const std::string legend = type_legend({"unstable spiral", "stable node"}).first;
  EXPECT_TRUE(has(legend, "<rect fill=\"#e8900c99\" x=\"96.0\""));
  EXPECT_TRUE(has(legend, "<rect class=\"vqp-b\" x="));
}

TEST(SystemMatrix, Cells) {
  const std::vector<FigureRecord> records =
      subject_figures(request("linear_system_stability", R"j({"A":"[[-1,2,0],[0,-3,1],[1,0,-2]]"})j"));
  ASSERT_EQ(records.size(), 1u);
  const FigureRecord& r = records[0];
  EXPECT_EQ(r.slug, "linear-system-stability-matrix");
  EXPECT_TRUE(has(r.svg, ">stable: yes, unstable eigenvalues: 0</text>"));
  EXPECT_TRUE(has(r.caption,
                  "characteristic polynomial coefficients 1, 6, 11, 4, stable: yes, eigenvalues with non-negative real "
                  "part: 0."));
  EXPECT_EQ(count_of(r.svg, "<rect class=\"vqp-hn\""), 3u);
  EXPECT_EQ(count_of(r.svg, "<rect class=\"vqp-hp\""), 6u);
  EXPECT_EQ(count_of(r.svg, "<rect class=\"vqp-f\""), 0u);

  Fixture fx("linear_system_stability", {{"A", text("[[-1,2,0],[0,-3,1],[1,0,-2]]")}});
  auto draw = [&](const std::string& matrix) {
    const GivenInputs inputs = {{"A", text(matrix)}};
    FigureContext context{model_engine(), "linear_system_stability", inputs, fx.answer, std::nullopt, 0, 400};
    return system_matrix_figure(context, "");
  };
  auto square = [](size_t n) {
    std::string m = "[";
    for (size_t i = 0; i < n; ++i) {
      m += i ? ", [" : "[";
      for (size_t j = 0; j < n; ++j) m += (j ? ", " : "") + std::string(i == j ? "-1" : "0");
      m += "]";
    }
    return m + "]";
  };
  const std::optional<FigureRecord> one = draw("[[-2]]");
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(count_of(one->svg, ">1</text>"), 2u);  // the row and the column label
  EXPECT_TRUE(draw(square(12)).has_value());
  EXPECT_FALSE(draw(square(13)).has_value());
  EXPECT_FALSE(draw("[[1, 2], [3]]").has_value());
  EXPECT_FALSE(draw("[[1, 2, 3], [4, 5, 6]]").has_value());
}

TEST(Poles, Residues) {
  const std::vector<FigureRecord> records =
      subject_figures(request("partial_fraction_residues", R"j({"F":"(s + 3)/(s^2 + 3*s + 2)"})j"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].title, "Poles of the rational function in the complex plane");
  EXPECT_TRUE(has(records[0].caption,
                  "The poles of F(s) = (s + 3)/(s^2 + 3*s + 2) returned by the model, drawn in the complex plane with "
                  "the residue of each: -2 (residue -1); -1 (residue 2)."));

  Fixture fx("partial_fraction_residues", {{"F", text("(s + 3)/(s^2 + 3*s + 2)")}});
  set_value(fx.answer, "residues", R"([-1, "two"])");
  EXPECT_FALSE(poles_figure(fx.context, "").has_value());
  set_value(fx.answer, "poles", R"([{"re": -1, "im": 2}])");
  set_value(fx.answer, "residues", R"([{"re": 0.5, "im": -0.25}])");
  const std::optional<FigureRecord> one = poles_figure(fx.context, "");
  ASSERT_TRUE(one.has_value());
  EXPECT_TRUE(has(one->caption, "with the residue of each: -1 + 2i (residue 0.5 - 0.25i)."));
  EXPECT_EQ(fx.context.runs, 0u);
  EXPECT_EQ(plane_complex_text(2, 0), "2");
  EXPECT_EQ(pole_markers({{1, 0}}, {{2, 0}})[0].label, "1 (residue 2)");
}

}  // namespace figures_linear_test
}  // namespace vq
