// Trajectories integrated to within a pixel and those made of model runs,
// the nonlinear portraits, the orbits of small and large steps, and the
// slope field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "figure_harness.h"

namespace vq {
namespace figures_phase_plane_test {

using namespace figharness;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(Trajectories, ChainOfRuns) {
  Fixture fx("runge_kutta_4_system", {{"f", text("1")}, {"g", text("0")}, {"t0", num(0)}, {"x0", num(0)},
                                      {"y0", num(0)}, {"h", num(1)}, {"n", integer(1)}});
  // x grows by 1 a step, a run a step: a state of magnitude equal to the
  // bound goes on, the first beyond it ends the trajectory and stays in it.
  const SteppedOrbit t = system_trajectory(fx.context, "1", "0", 0, 0, 0, 1, 10, 10, 2);
  ASSERT_EQ(t.states.size(), 4u);
  EXPECT_EQ(t.states[2].x, 2);
  EXPECT_EQ(t.states[3].x, 3);
  EXPECT_EQ(t.steps, 3);
  EXPECT_EQ(t.end, SteppedOrbit::End::Left);
  EXPECT_EQ(fx.context.runs, 3u);
  // A first run that does not solve: the start alone.
  const SteppedOrbit refused = system_trajectory(fx.context, "x +", "0", 0, 0, 0, 1, 10, 10, 100);
  EXPECT_EQ(refused.states.size(), 1u);
  EXPECT_EQ(refused.end, SteppedOrbit::End::Refused);
  // The run limit ends it too.
  fx.context.limit = fx.context.runs + 2;
  EXPECT_EQ(system_trajectory(fx.context, "1", "0", 0, 0, 0, 1, 10, 10, 100).states.size(), 3u);
}

TEST(Trajectories, EveryStepInFewerRuns) {
  // The steps shared evenly among the runs: 7 among 3 takes 2, 2, 3; fewer
  // steps than runs take one a run.
  std::vector<int64_t> shares;
  for (int64_t i = 0; i < 3; ++i) shares.push_back(steps_of_run(7, 3, i));
  EXPECT_EQ(shares, (std::vector<int64_t>{2, 2, 3}));
  EXPECT_EQ(steps_of_run(2, 5, 0), 1);
  EXPECT_EQ(steps_of_run(2, 5, 2), 0);
  // Shares of a count near the top of the integers add up to it.
  int64_t sum = 0;
  for (int64_t i = 0; i < 120; ++i) sum += steps_of_run(int64_t{1} << 62, 120, i);
  EXPECT_EQ(sum, int64_t{1} << 62);
  // 10 steps of x' = 1 from x = 0 at t0 = 3, in 4 runs: every step taken,
  // the last state x = 10 at the request's time; y' = t carries the time on
  // from run to run: y = ((3 + 10)^2 - 3^2) / 2 = 80.
  Fixture fx("runge_kutta_4_system", {{"f", text("1")}, {"g", text("t")}, {"t0", num(3)}, {"x0", num(0)},
                                      {"y0", num(0)}, {"h", num(1)}, {"n", integer(10)}});
  const SteppedOrbit orbit = system_trajectory(fx.context, "1", "t", 3, 0, 0, 1, 10, 4, 1e9);
  ASSERT_EQ(orbit.states.size(), 5u);
  EXPECT_EQ(orbit.steps, 10);
  EXPECT_EQ(orbit.end, SteppedOrbit::End::Whole);
  EXPECT_EQ(orbit.states.back().x, 10);
  EXPECT_NEAR(orbit.states.back().y, 80, 1e-9);
  EXPECT_EQ(fx.context.runs, 4u);
}

TEST(Trajectories, Drawing) {
  auto line = [](size_t n) {
    std::vector<PlotPoint> t;
    for (size_t i = 0; i < n; ++i) t.push_back({100.0 + 10 * static_cast<double>(i), 100});
    return t;
  };
  Plot plot = plot_new(AxisScale{0, 1, 0, 1, false}, AxisScale{0, 1, 0, 1, false}, "", "", "");
  draw_trajectories(plot, {line(3), line(4), line(91), line(2)});
  // Classes by position: vqp-c, vqp-c3, vqp-c2, vqp-c.
  EXPECT_EQ(count_of(plot.plot_layer, "<path class=\"vqp-c\" d=\"M100.0,100.0 L110.0"), 2u);
  EXPECT_EQ(count_of(plot.plot_layer, "<path class=\"vqp-c3\" d=\"M100.0,100.0 L110.0"), 1u);
  EXPECT_EQ(count_of(plot.plot_layer, "<path class=\"vqp-c2\" d=\"M100.0,100.0 L110.0"), 1u);
  // 4 points: from point 0 to 1; 91: from 29 to 30; 3 points, 20 pixels
  // long: 16 pixels along its length to the tip a third of the way along
  // (at least 16); 2 points 10 pixels apart are too short for an arrow.
  EXPECT_TRUE(has(plot.plot_layer, "<path class=\"vqp-c3\" d=\"M100.0,100.0 L105.0,100.0\"/>"));
  EXPECT_TRUE(has(plot.plot_layer, "<path class=\"vqp-c2\" d=\"M390.0,100.0 L395.0,100.0\"/>"));
  EXPECT_TRUE(has(plot.plot_layer, "<path class=\"vqp-c\" d=\"M100.0,100.0 L108.0,100.0\"/>"));
  EXPECT_EQ(count_of(plot.plot_layer, "Z\"/>"), 3u);
  // Every start a grey dot.
  EXPECT_EQ(count_of(plot.plot_layer, "<circle class=\"vqp-d4\" cx=\"100.0\" cy=\"100.0\" r=\"3.0\"/>"), 4u);
}

TEST(Portraits, Starts) {
  EXPECT_DOUBLE_EQ(brusselator_starts(0, 3)[0].x, 0.01);
  EXPECT_EQ(brusselator_starts(0, 3)[0].y, 3);
  EXPECT_EQ(brusselator_starts(0, 3)[1].x, 0);
  EXPECT_EQ(brusselator_starts(0, 3)[1].y, 0.25 * 3 + 0.1);
  const std::vector<PlotPoint> box = competing_species_starts(0, 0);
  ASSERT_EQ(box.size(), 6u);
  EXPECT_EQ(box[0].x, 0.05);
  EXPECT_EQ(box[0].y, 0.05);
  EXPECT_EQ(box[3].x, 0.5);
  const std::vector<PlotPoint> circle = portrait_starts(0, 0);
  ASSERT_EQ(circle.size(), 8u);
  EXPECT_DOUBLE_EQ(std::hypot(circle[0].x, circle[0].y), 1.8);
  EXPECT_DOUBLE_EQ(std::atan2(circle[0].y, circle[0].x), 0.3);
  EXPECT_DOUBLE_EQ(std::atan2(circle[2].y, circle[2].x), 0.3 + std::numbers::pi / 2);
}

TEST(Portraits, ThroughTheFiguresEntry) {
  const std::vector<FigureRecord> b = subject_figures(request("brusselator_hopf", R"({"a":1,"b":3})"));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].slug, "brusselator-hopf-phase");
  EXPECT_TRUE(has(b[0].caption, "The Brusselator x' = 1 - (3 + 1)*x + x^2*y, y' = 3*x - x^2*y (a = 1, b = 3):"));
  EXPECT_TRUE(has(b[0].svg, ">b = 3 against b_c = 2</text>"));

  const std::vector<FigureRecord> c = subject_figures(
      request("competing_species_equilibrium", R"({"a1":3,"b11":1,"b12":0.5,"a2":2,"b21":0.5,"b22":1})"));
  ASSERT_EQ(c.size(), 1u);
  EXPECT_TRUE(has(c[0].caption, "trajectories from 6 starts,"));
  EXPECT_EQ(count_of(c[0].svg, "<circle class=\"vqp-d4\""), 6u);

  const std::vector<FigureRecord> n =
      subject_figures(request("nonlinear_equilibrium_type", R"({"f":"y","g":"-x - y","x0":0,"y0":0})"));
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].slug, "nonlinear-equilibrium-type-phase");
  EXPECT_TRUE(has(n[0].svg, "<text class=\"vqp-mt\" x=\"96\" y=\"20\">stable spiral</text>"));
  EXPECT_TRUE(has(n[0].caption, "(trace -1, determinant 1) as stable spiral."));
}

// The invariant curves of polynomial systems, found exactly, and the
// lines where a slope field's f has no value or its solutions part.
TEST(Portraits, InvariantCurvesAndSingularLines) {
  const struct {
    const char *f, *g;
    std::vector<std::string> curves;
  } systems[] = {
      {"27*(y - x^2)", "-0.841*x", {"y = x^2 - 0.01557"}},
      {"7.26*(y - x^2)", "-x", {"y = x^2 - 0.06887"}},
      {"x*(2 - x - y)", "y*(3 - x - 2*y)", {"y = 0", "x = 0"}},
      {"0.5*x - 0.02*x*y", "-0.8*y + 0.01*x*y", {"y = 0", "x = 0"}},
      {"y", "-sin(x)", {}},
      {"y", "-x + t", {}},
  };
  for (const auto& s : systems) {
    std::vector<std::string> names;
    for (const NamedCurve& c : invariant_curves(s.f, s.g)) names.push_back(c.name);
    EXPECT_EQ(names, s.curves) << s.f << ", " << s.g;
  }
  const struct {
    const char* f;
    std::vector<std::string> lines;
  } fields[] = {
      {"2.8*y/t", {"t = 0, where f has no value"}},
      {"(y - 1)/(t - 2) + -0.019*y", {"t = 2, where f has no value"}},
      {"sqrt(y) + t", {"y = 0, where more than one solution of the equation passes through each point"}},
      {"t + y^2", {}},
  };
  for (const auto& field : fields) {
    std::vector<std::string> names;
    for (const NamedLevel& l : singular_lines(field.f)) names.push_back(l.name);
    EXPECT_EQ(names, field.lines) << field.f;
  }
}

TEST(Portraits, CaptionsCountTheTrajectoriesDrawn) {
  // At a = 1e-9 the start next to the equilibrium swings along x + y =
  // 3e9 in nanoseconds off the plot, onto a stretch too stiff to follow,
  // where it ends out of sight: the caption says it runs off the plot, once;
  // the start further out moves by less than a pixel beside it. The caption
  // speaks of the one trajectory drawn.
  const std::vector<FigureRecord> b = subject_figures(request("brusselator_hopf", R"({"a":1e-9,"b":3})"));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_TRUE(has(b[0].caption,
                  "(a = 1e-09, b = 3): one trajectory, integrated from t = 0 to 14.4 with control of its error to "
                  "well within a pixel, starting next to the equilibrium. The model classifies"))
      << b[0].caption;
  EXPECT_TRUE(has(b[0].caption, " One trajectory runs off the plot and is cut at its edge.")) << b[0].caption;
  EXPECT_FALSE(has(b[0].caption, "ends early")) << b[0].caption;
  EXPECT_EQ(count_of(b[0].svg, "<circle class=\"vqp-d4\""), 1u);
  EXPECT_EQ(figcheck::caption_count_faults(figcheck::figure_layout(b[0].svg)), std::vector<std::string>{});
  // Where every start is an equilibrium nothing moves: no trajectory to
  // draw, and no portrait of start dots alone.
  EXPECT_TRUE(subject_figures(request("nonlinear_equilibrium_type",
                                      R"j({"f":"0*(x - 0) + 0*(y - (1/2))","g":"0*(x - 0) + 0*(y - (1/2))","x0":0,)j"
                                      R"j("y0":0.5})j"))
                  .empty());
  // The two starts where the system has no finite value (sqrt of a
  // negative x) have no trajectory and are not counted; the two that reach
  // x = 0 end there, and the caption says so.
  const std::vector<FigureRecord> n = subject_figures(
      request("nonlinear_equilibrium_type", R"({"f":"sqrt(x) - 1","g":"y","x0":1,"y0":0})"));
  ASSERT_EQ(n.size(), 1u);
  EXPECT_TRUE(has(n[0].caption, "Trajectories of x' = sqrt(x) - 1, y' = y from 6 starts")) << n[0].caption;
  EXPECT_TRUE(has(n[0].caption, " 2 trajectories end where x' or y' has no finite value.")) << n[0].caption;
  EXPECT_EQ(figcheck::caption_count_faults(figcheck::figure_layout(n[0].svg)), std::vector<std::string>{});
}

// A trajectory that moves in the model's digits but by less than a tenth of
// a pixel on the plot is a line of no length: it is left out, the plot is
// made again over the others, and the caption counts those drawn.
TEST(Portraits, TrajectoriesStillOnThePlotAreNotCounted) {
  struct Case {
    const char* key;
    const char* inputs;
    const char* counted;  // the caption's count, one less than the starts
  } cases[] = {
      {"nonlinear_equilibrium_type",
       R"j({"f":"(41.63)*(x - (-9.0))*exp((-7.442)*(x - (-9.0))) + (0.002)*(x - (-9.0))*exp((-7011)*(x - (-9.0)))",)j"
       R"j("g":"(-0.002)*(y - (-6.0))*exp((-79.4)*(x - (-9.0)))","x0":-9.0,"y0":-6.0})j",
       "A trajectory of x' = "},
      {"competing_species_equilibrium",
       R"j({"a1":0.0,"b11":0.0007931149946030598,"b12":-0.00013659830686022626,"a2":-0.000051435934147782265,)j"
       R"j("b21":-0.0003970238134082674,"b22":-0.0009313817330487701})j",
       ": trajectories from 5 starts,"},
      {"brusselator_hopf", R"j({"a":1.9035142135343262e-6,"b":1.9682297014878454e-6})j",
       ": one trajectory, integrated from t = 0 to 14.4 with control of its error to well within a pixel, starting "
       "next to the equilibrium."},
  };
  for (const Case& c : cases) {
    const std::vector<FigureRecord> r = subject_figures(request(c.key, c.inputs));
    ASSERT_EQ(r.size(), 1u) << c.key;
    EXPECT_TRUE(has(r[0].caption, c.counted)) << c.key << ": " << r[0].caption;
    const figcheck::FigureLayout layout = figcheck::figure_layout(r[0].svg);
    EXPECT_EQ(figcheck::caption_count_faults(layout), std::vector<std::string>{}) << c.key;
    EXPECT_EQ(figcheck::narrow_data_faults(layout), std::vector<std::string>{}) << c.key;
    EXPECT_EQ(figcheck::empty_plot_faults(layout), std::vector<std::string>{}) << c.key;
  }
}

TEST(Portraits, MissingValuesMakeNoRun) {
  {
    // A negative a is written in parentheses.
    Fixture fx("brusselator_hopf", {{"a", num(1)}, {"b", num(3)}});
    fx.answer.si = {{"a", -2}, {"b", 3}};
    const std::optional<FigureRecord> r = brusselator_figure(fx.context, "");
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(has(r->caption, "x' = (-2) - (3 + 1)*x + x^2*y,"));
  }
  {
    // b12 neither given nor in the SI list: no figure, no run.
    Fixture fx("competing_species_equilibrium", {{"a1", num(3)}, {"b11", num(1)}, {"b12", num(0.5)}, {"a2", num(2)},
                                                  {"b21", num(0.5)}, {"b22", num(1)}});
    GivenInputs without = fx.inputs;
    without.erase(without.begin() + 2);
    fx.answer.si.erase(fx.answer.si.begin() + 2);
    FigureContext context{model_engine(), "competing_species_equilibrium", without, fx.answer, std::nullopt, 0, 400};
    EXPECT_FALSE(competing_species_figure(context, "").has_value());
    EXPECT_EQ(context.runs, 0u);
  }
  {
    Fixture fx("lotka_volterra_equilibrium", {{"a", num(1)}, {"b", num(0.5)}, {"c", num(0.75)}, {"d", num(0.25)}});
    for (AnswerValue& v : fx.answer.values)
      if (v.name == "period") v.value = json_parse("0").value;
    EXPECT_FALSE(predator_prey_figure(fx.context, "").has_value());
    EXPECT_EQ(fx.context.runs, 0u);
    for (AnswerValue& v : fx.answer.values)
      if (v.name == "period") v.value = json_number_from_double(2 * std::numbers::pi);
    const std::optional<FigureRecord> r = predator_prey_figure(fx.context, "");
    ASSERT_TRUE(r.has_value());
    // Every cycle closes, the wide ones too, slower than the small ones, at
    // the times of the system drawn whatever period the answer gives.
    EXPECT_TRUE(has(r->caption, "from four starting states, each integrated from t = 0 until it comes back to its "
                                "start, with control of its error to well within a pixel."))
        << r->caption;
    EXPECT_TRUE(has(r->caption, " All 4 trajectories come back to their starts at t = 7.274 to 7.885, closed orbits "
                                "drawn once round."))
        << r->caption;
    EXPECT_EQ(fx.context.runs, 0u);
  }
}

// The trajectories a phase figure draws, each as its points in pixels (its
// pieces joined), and the request's mark.
struct DrawnPaths {
  std::vector<std::vector<std::pair<double, double>>> lines;
  std::pair<double, double> mark{0, 0};
};

DrawnPaths drawn_paths(const std::string& svg) {
  DrawnPaths out;
  for (const figcheck::InkElement& e : figcheck::plot_ink(svg).elements) {
    if (e.tag != "path" || e.dashed || e.arrow_shaft || e.key ||
        (e.cls != "vqp-c" && e.cls != "vqp-c2" && e.cls != "vqp-c3"))
      continue;
    std::vector<std::pair<double, double>> line;
    for (const auto& sub : e.subpaths) line.insert(line.end(), sub.begin(), sub.end());
    if (line.size() > 3) out.lines.push_back(std::move(line));
  }
  const figcheck::FigureLayout layout = figcheck::figure_layout(svg);
  if (!layout.marks.empty()) out.mark = layout.marks.front();
  return out;
}

// How many pixels nearer the mark (negative) or further (positive) a drawn
// line comes round to the ray from the mark through its start, after its
// first whole turn; none where it makes none.
std::optional<double> first_turn_change(const std::vector<std::pair<double, double>>& line,
                                        std::pair<double, double> mark) {
  const double sx = line.front().first - mark.first, sy = line.front().second - mark.second;
  double angle = 0;
  for (size_t i = 1; i < line.size(); ++i) {
    const double ax = line[i - 1].first - mark.first, ay = line[i - 1].second - mark.second;
    const double bx = line[i].first - mark.first, by = line[i].second - mark.second;
    const double d = std::atan2(ax * by - ay * bx, ax * bx + ay * by);
    if (std::fabs(angle + d) >= 2 * std::numbers::pi) {
      const double ca = sx * ay - sy * ax, cb = sx * by - sy * bx;
      const double f = ca != cb ? ca / (ca - cb) : 1;
      return std::hypot(ax + f * (bx - ax), ay + f * (by - ay)) - std::hypot(sx, sy);
    }
    angle += d;
  }
  return std::nullopt;
}

// Where the model's linearization cannot decide, the headline and the
// caption say so, and the caption says what the paths drawn do over their
// first turn round the equilibrium as measured from the drawing: spiral in
// (nearer the mark once round), spiral out, close, or make no whole turn.
TEST(Portraits, InconclusiveEquilibriaSayWhatTheirPathsDo) {
  struct Case {
    const char* key;
    const char* inputs;
    const char* headline;
    const char* says;
    int spiral_in, spiral_out, no_turn;  // as measured from the drawing
  } cases[] = {
      // The Brusselator at its Hopf point.
      {"brusselator_hopf", R"j({"a":1,"b":2})j", "b = b_c = 2: linearization inconclusive",
       "each integrated for 2.29 turns of the linearization round the equilibrium, from t = 0 to 14.4, with control "
       "of its error to well within a pixel, one starting next to the equilibrium and one further out. The model "
       "classifies the equilibrium (1, 2) from its Jacobian (trace 0, determinant 1) as center (linearization "
       "inconclusive); its Hopf value is b_c = 2. Over that time the trajectories wind 1.82 to 2.15 turns round it. "
       "The linearization's centre cannot decide whether the paths close: measured over the first turn round it, "
       "both trajectories spiral in, by 1.3 to 189 pixels.",
       2, 0, 0},
      {"nonlinear_equilibrium_type", R"j({"f":"y","g":"-x - y^3","x0":0,"y0":0})j",
       "center: linearization inconclusive",
       "each integrated for 1.25 turns of the linearization round the equilibrium, from t = 0 to 7.854, with control "
       "of its error to well within a pixel. The model classifies the equilibrium (0, 0) from its Jacobian (trace 0, "
       "determinant 1) as center (linearization inconclusive). Over that time the trajectories wind 1.09 to 1.29 turns "
       "round it. The linearization's centre cannot decide whether the paths close: measured over the first turn "
       "round it, all 8 trajectories spiral in, by 89 to 135 pixels.",
       8, 0, 0},
      {"nonlinear_equilibrium_type", R"j({"f":"y","g":"-sin(x)","x0":0,"y0":0})j", "center: linearization inconclusive",
       "come back to their starts at t = 8.005 to 9.106, closed orbits drawn once round. The linearization's centre "
       "cannot decide whether the paths close; these close.",
       0, 0, 0},
      // The system has no line of equilibria, its linearization's shear
      // has: the headline says only what the answer says of the system.
      {"nonlinear_equilibrium_type", R"j({"f":"y","g":"x^2","x0":0,"y0":0})j", "linearization inconclusive",
       "The linearization cannot decide what the paths near the equilibrium do: measured over the first turn round "
       "it, all 8 trajectories make no whole turn round it.",
       0, 0, 8},
  };
  for (const Case& c : cases) {
    const std::vector<FigureRecord> r = subject_figures(request(c.key, c.inputs));
    ASSERT_EQ(r.size(), 1u) << c.inputs;
    EXPECT_TRUE(has(r[0].svg, std::string(">") + c.headline + "</text>")) << c.inputs;
    EXPECT_TRUE(has(r[0].caption, c.says)) << r[0].caption;
    // The marked equilibrium's label, where a spot holds it whole, says the
    // same; it never names a type the paths drawn may not have. Inside the
    // Brusselator's loops every leader out would cross one: it stands in
    // the plot's free space without one.
    if (std::string_view(c.key) == "brusselator_hopf") {
      EXPECT_TRUE(has(r[0].svg, ">(1, 2) inconclusive</text>")) << r[0].caption;
      EXPECT_FALSE(has(r[0].caption, "left out")) << r[0].caption;
    }
    EXPECT_FALSE(has(r[0].svg, ") center</text>") || has(r[0].svg, ") degenerate (shear)</text>")) << c.inputs;
    const DrawnPaths drawn = drawn_paths(r[0].svg);
    int in = 0, out = 0, none = 0;
    for (const auto& line : drawn.lines) {
      const std::optional<double> change = first_turn_change(line, drawn.mark);
      const bool back =
          std::hypot(line.back().first - line.front().first, line.back().second - line.front().second) <= 0.15;
      if (back) continue;
      if (!change) ++none;
      else if (*change < 0) ++in;
      else ++out;
    }
    EXPECT_EQ(in, c.spiral_in) << c.inputs;
    EXPECT_EQ(out, c.spiral_out) << c.inputs;
    EXPECT_EQ(none, c.no_turn) << c.inputs;
    EXPECT_EQ(layout_faults(r[0].svg), std::vector<std::string>{}) << c.inputs;
  }
}

// Predator-prey cycles run until they come back to their starts, the wide
// ones many small periods long and sunk many orders below a pixel; where
// the integration cannot follow one round it is said to be drawn open, and
// every open line drawn whole is counted so.
TEST(Portraits, PredatorPreyCyclesDrawnClosed) {
  struct Case {
    const char* inputs;
    const char* says;
    int closed, open;  // lines drawn back on their starts, and drawn whole but not
  } cases[] = {
      {R"j({"a":1,"b":0.5,"c":0.75,"d":0.25})j",
       "All 4 trajectories come back to their starts at t = 7.274 to 7.885, closed orbits drawn once round.", 4, 0},
      // Drawn open for 1.25 small periods before.
      {R"j({"a":0.0098296167472018,"b":10,"c":9,"d":768.4})j",
       "All 4 trajectories come back to their starts at t = 44.35 to 228.9, closed orbits drawn once round.", 4, 0},
      // The two widest sink below what a double holds.
      {R"j({"a":0.000023230518725676114,"b":7,"c":0.09,"d":1140.2837370046855})j",
       "2 trajectories come back to their starts at t = 1.698e+04 to 3.806e+04, closed orbits drawn once round. 2 "
       "trajectories are drawn open, from t = 0 to 5432 only: the integration does not follow them round to their "
       "starts.",
       2, 2},
  };
  for (const Case& c : cases) {
    const std::vector<FigureRecord> r = subject_figures(request("lotka_volterra_equilibrium", c.inputs));
    ASSERT_EQ(r.size(), 1u) << c.inputs;
    EXPECT_TRUE(has(r[0].caption, c.says)) << r[0].caption;
    const DrawnPaths drawn = drawn_paths(r[0].svg);
    int closed = 0, open = 0;
    for (const auto& line : drawn.lines)
      (std::hypot(line.back().first - line.front().first, line.back().second - line.front().second) <= 0.15 ? closed
                                                                                                              : open)++;
    EXPECT_EQ(closed, c.closed) << c.inputs;
    EXPECT_EQ(open, c.open) << c.inputs;
    const figcheck::FigureLayout layout = figcheck::figure_layout(r[0].svg);
    EXPECT_EQ(figcheck::closed_path_faults(layout), std::vector<std::string>{}) << c.inputs;
    EXPECT_EQ(figcheck::unsaid_scale_faults(layout), std::vector<std::string>{}) << c.inputs;
  }
}

// Paths that run on past their span until they come back to their starts
// are held by the span the caption gives: no time it says of them lies
// past it.
TEST(Portraits, SpansHoldThePathsThatComeBack) {
  struct Case {
    const char* key;
    const char* inputs;
    const char* says;
  } cases[] = {
      {"nonlinear_equilibrium_type", R"j({"f":"y","g":"-0.239*sin(x)","x0":0,"y0":0})j",
       "each integrated for 1.25 turns of the linearization round the equilibrium, from t = 0 to 16.07, or until it "
       "comes back to its start, at most t = 20.09, with control of its error"},
      {"nonlinear_equilibrium_type", R"j({"f":"y","g":"-0.275*sin(x)","x0":0,"y0":0})j",
       "from t = 0 to 14.98, or until it comes back to its start, at most t = 17.81,"},
      {"nonlinear_equilibrium_type", R"j({"f":"y","g":"-0.2*sin(x)","x0":0,"y0":0})j",
       "from t = 0 to 17.56, or until it comes back to its start, at most t = 24.44,"},
      {"lotka_volterra_equilibrium", R"j({"a":0.00166,"b":21.9,"c":2.94,"d":0.0772})j",
       "from t = 0 to 112.4, or until it comes back to its start, at most t = 886.5,"},
  };
  for (const Case& c : cases) {
    const std::vector<FigureRecord> r = subject_figures(request(c.key, c.inputs));
    ASSERT_EQ(r.size(), 1u) << c.inputs;
    EXPECT_TRUE(has(r[0].caption, c.says)) << r[0].caption;
    const JsonValue inputs = json_parse(c.inputs).value;
    auto number = [&](const char* name) { return std::strtod(inputs.find(name)->number_text().c_str(), nullptr); };
    const std::optional<PathRates> rates =
        std::string_view(c.key) == "lotka_volterra_equilibrium"
            ? system_rates(number_term(number("a")) + "*x - " + number_term(number("b")) + "*x*y",
                           "-" + number_term(number("c")) + "*y + " + number_term(number("d")) + "*x*y")
            : system_rates(inputs.find("f")->as_string(), inputs.find("g")->as_string());
    ASSERT_TRUE(rates.has_value()) << c.inputs;
    const double share = std::string_view(c.key) == "lotka_volterra_equilibrium" ? figcheck::kPopulationShare : 0;
    EXPECT_EQ(figcheck::caption_time_faults(figcheck::figure_layout(r[0].svg), *rates, share),
              std::vector<std::string>{})
        << c.inputs;
  }
}

TEST(RungeKuttaOrbits, ThroughTheFiguresEntry) {
  const std::vector<FigureRecord> r = subject_figures(
      request("runge_kutta_4_system", R"({"f":"y","g":"-x","t0":0,"x0":1,"y0":0,"h":0.1,"n":10})"));
  ASSERT_EQ(r.size(), 1u);
  // Every step asked for, the request's state the last one drawn and
  // marked.
  EXPECT_TRUE(has(r[0].caption,
                  "stepped by the model's fourth-order system solver, both orbits from (1, 0) at t = 0: with h = 0.1 "
                  "(10 steps, last state (0.5403, -0.8415)) and with h = 0.5 (2 steps, last state "
                  "(0.5406, -0.841)). Marked: the request's state at t = 1, (0.5403, -0.8415)."));
  EXPECT_EQ(figcheck::stepped_orbit_faults(figcheck::figure_layout(r[0].svg)), std::vector<std::string>{});
  // The small step's key is the rightmost of the legend, the large step's
  // beside it.
  EXPECT_TRUE(has(r[0].svg, "<text class=\"vqp-lt\" x=\"447.9\" y=\"37\">h = 0.1</text>"));
  EXPECT_TRUE(has(r[0].svg, "<text class=\"vqp-lt\" x=\"373.9\" y=\"37\">h = 0.5</text>"));
}

// The values of one axis's tick labels: x below the plot, y beside it.
std::vector<double> tick_values(const std::string& svg, bool x_axis) {
  const std::string open = R"(<text class="vqp-t" )";
  std::vector<double> out;
  for (size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    const size_t end = svg.find('>', at);
    const std::string tag = svg.substr(at, end - at);
    if (has(tag, R"(y="298")") != x_axis) continue;
    out.push_back(std::stod(svg.substr(end + 1, svg.find('<', end) - end - 1)));
  }
  return out;
}

TEST(PhasePlots, OneFarPointDoesNotCrushTheDrawing) {
  // The plot holds the drawing round the equilibrium or the orbits: an
  // orbit that escapes is cut at the plot's edge, and the request's state
  // far off is named in the caption instead of ringed.
  struct Case {
    const char* key;
    const char* inputs;
    double x_most, y_most;  // no tick label further from 0
    bool ringed;
    const char* says;
  } cases[] = {
      // Trajectories that leave the bound do so just past it, and the plot
      // takes them in.
      {"nonlinear_equilibrium_type", R"({"f":"x^2 - y","g":"x - 2","x0":2,"y0":4})", 20, 20, true,
       "from 8 starts round (2, 4), each integrated from t = 0 to 5.6 with control of its error to well within a "
       "pixel. The model classifies the equilibrium (2, 4) from its Jacobian (trace 4, determinant 1) as unstable "
       "node. All 8 trajectories stop early, where they leave the square |x|, |y| <= 12, beyond which their "
       "integration does not follow them. The axes are drawn to different scales: a unit of x is 1.19 times as long "
       "as a unit of y. Your inputs:"},
      // Orbits that leave for good long before the request's time: drawn to
      // where they leave, the request's state far beyond named.
      {"runge_kutta_4_system", R"({"f":"x","g":"-2*y","t0":0,"x0":1,"y0":-0.0001124,"h":0.01,"n":10000})", 2000,
       1000, false,
       "with h = 0.01 (the first 833 of the 10000 steps, a dot after every 83 or 84 steps, where the orbit leaves "
       "for good, last state (4146, -6.538e-12)) and with h = 0.05 (the first 166 of the 2000 steps, a dot after "
       "every 33 or 34 steps, where the orbit leaves for good, last state (4024, -6.942e-12)). An orbit is stepped "
       "in runs, each from the state the one before reached; where a run takes several steps, its dot marks the state "
       "it reaches and the line joins the dots. Both orbits run off the plot "
       "and are cut at its edge. The request, the state at t = 100, (2.688e+43, -1.556e-91), lies beyond the right "
       "edge of the plot (not ringed)."},
      {"runge_kutta_4_system", R"({"f":"x^2","g":"0","t0":0,"x0":1,"y0":1,"h":0.03,"n":34})", 4000, 4000, false,
       "The orbit with h = 0.03 runs off the plot and is cut at its edge. The request, the state at t = 1.02, "
       "(1.384e+06, 1), lies beyond the right edge of the plot (not ringed)."},
      // Escaping just past the bound: the plot still takes in the request's
      // state.
      {"runge_kutta_4_system", R"({"f":"x^2","g":"0","t0":0,"x0":1,"y0":1,"h":0.02,"n":50})", 1000, 1000, true,
       "Marked: the request's state at t = 1, (410, 1)."},
  };
  for (const Case& c : cases) {
    const std::vector<FigureRecord> records = subject_figures(request(c.key, c.inputs));
    ASSERT_EQ(records.size(), 1u) << c.inputs;
    const FigureRecord& r = records[0];
    EXPECT_TRUE(has(r.caption, c.says)) << c.inputs << "\n" << r.caption;
    for (double v : tick_values(r.svg, true)) EXPECT_LE(std::fabs(v), c.x_most) << c.inputs;
    for (double v : tick_values(r.svg, false)) EXPECT_LE(std::fabs(v), c.y_most) << c.inputs;
    EXPECT_EQ(has(r.svg, "<circle class=\"vqp-k\""), c.ringed) << c.inputs;
    EXPECT_EQ(layout_faults(r.svg), std::vector<std::string>{}) << c.inputs;
  }
}

TEST(PhasePlots, CutAtThePlotsEdge) {
  Plot plot = plot_with_ranges(0, 10, 0, 10, "x", "y", "");
  const VisibleRange v = plot_visible_range(plot);
  // Inside throughout: as it is.
  const std::vector<PlotPoint> inside = {{1, 1}, {5, 5}, {9, 2}};
  EXPECT_EQ(cut_at_plot_edge(plot, inside).size(), 3u);
  // A jump far out is moved back along its segment to just past the right
  // edge; nothing after it is kept.
  const std::vector<PlotPoint> cut = cut_at_plot_edge(plot, {{1, 5}, {5, 5}, {1e76, 5}, {6, 6}});
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_GT(cut[2].x, v.x_right);
  EXPECT_LT(cut[2].x, v.x_right + 0.05 * (v.x_right - v.x_left));
  EXPECT_EQ(cut[2].y, 5);
  // Out through the top on a slant: the crossing of the first bound.
  const std::vector<PlotPoint> up = cut_at_plot_edge(plot, {{5, 5}, {6, 1e9}});
  ASSERT_EQ(up.size(), 2u);
  EXPECT_GT(up[1].y, v.y_top);
  EXPECT_LT(up[1].y, v.y_top + 0.05 * (v.y_top - v.y_bottom));
  EXPECT_NEAR(up[1].x, 5, 1e-6);
  // A start off the plot, or a state that is not finite, ends the list.
  EXPECT_TRUE(cut_at_plot_edge(plot, {{1e9, 0}, {1, 1}}).empty());
  EXPECT_EQ(cut_at_plot_edge(plot, {{1, 1}, {std::nan(""), 1}, {2, 2}}).size(), 1u);

  // What runs off the plot, as the drawing cuts it: a line through a point
  // a third of a pixel under the top edge is drawn whole and does not; one
  // cut at an edge does, and so does one that ends there, which reads as
  // cut.
  const double below_top = v.y_top - 0.3 * plot_pixels(plot).second;
  struct Leaving {
    std::vector<PlotPoint> line;
    bool leaves;
    const char* what;
  } leaving[] = {
      {inside, false, "inside throughout"},
      {{{1, 5}, {5, below_top}, {9, 5}}, false, "a third of a pixel under the top edge"},
      {cut, true, "cut at the right edge"},
      {up, true, "cut at the top edge"},
      {{{1, 5}, {5, below_top}}, true, "ending a third of a pixel under the top edge"},
  };
  for (const Leaving& c : leaving) EXPECT_EQ(leaves_plot(plot, c.line), c.leaves) << c.what;

  // The near points keep the plot while the far ones would crowd them into
  // less than half of it; a far group within one span is taken in.
  const std::optional<Plot> near = plot_keeping_near({{0, 0}, {1, 1}}, {{{1e6, 0}}, {{1.5, 1.5}}}, false, "", "", "");
  ASSERT_TRUE(near.has_value());
  EXPECT_FALSE(plot_holds(*near, 1e6, 0));
  EXPECT_TRUE(plot_holds(*near, 1.5, 1.5));
  EXPECT_FALSE(plot_keeping_near({{std::nan(""), 1}}, {}, false, "", "", "").has_value());
}

TEST(RungeKuttaOrbits, StepCountsAndFailures) {
  // A run a step up to 120 small steps and 60 large ones; more steps shared
  // among as many runs.
  struct Case {
    int64_t n;
    uint64_t runs;
  } cases[] = {{10, 10 + 2}, {1000, 120 + 60}, {75, 75 + 15}, {4, 4}};
  for (const Case& c : cases) {
    Fixture fx("runge_kutta_4_system", {{"f", text("y")}, {"g", text("-x")}, {"t0", num(0)}, {"x0", num(1)},
                                        {"y0", num(0)}, {"h", num(0.01)}, {"n", integer(c.n)}});
    ASSERT_TRUE(rk4_orbits_figure(fx.context, "").has_value()) << c.n;
    EXPECT_EQ(fx.context.runs, c.runs) << c.n;
  }
  {
    // h = 0: no figure, no run.
    Fixture fx("runge_kutta_4_system", {{"f", text("y")}, {"g", text("-x")}, {"t0", num(0)}, {"x0", num(1)},
                                        {"y0", num(0)}, {"h", num(0.1)}, {"n", integer(10)}});
    fx.answer.si = {{"t0", 0}, {"x0", 1}, {"y0", 0}, {"h", 0}, {"n", 10}};
    EXPECT_FALSE(rk4_orbits_figure(fx.context, "").has_value());
    EXPECT_EQ(fx.context.runs, 0u);
  }
  {
    // The large steps get no run at all: nothing of them drawn, no legend
    // entry, and the caption says so.
    Fixture fx("runge_kutta_4_system",
               {{"f", text("y")}, {"g", text("-x")}, {"t0", num(0)}, {"x0", num(1)}, {"y0", num(0)}, {"h", num(0.1)},
                {"n", integer(10)}},
               10);
    const std::optional<FigureRecord> r = rk4_orbits_figure(fx.context, "");
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(has(r->caption, "and with h = 0.5 (none of the 2 steps: the model gives no first state)."))
        << r->caption;
    EXPECT_FALSE(has(r->svg, ">h = 0.5</text>"));
    EXPECT_EQ(count_of(r->svg, "<path class=\"vqp-c3\""), 0u);
  }
  {
    // Fewer than 5 steps: no step of 5 h within the request's time.
    Fixture fx("runge_kutta_4_system", {{"f", text("y")}, {"g", text("-x")}, {"t0", num(0)}, {"x0", num(1)},
                                        {"y0", num(0)}, {"h", num(0.1)}, {"n", integer(4)}});
    const std::optional<FigureRecord> r = rk4_orbits_figure(fx.context, "");
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(has(r->caption, "and with h = 0.5 (no step of it within the time of the request's)."))
        << r->caption;
  }
}

// The orbit of the request's h takes every step asked for, from the
// request's start and time, thinning the dots (a run of several steps) where
// there are more than the runs drawn, and marks the request's state on it;
// a time-dependent system's steps carry the time on from run to run.
TEST(RungeKuttaOrbits, EveryStepAskedForAndTheMarkOnIt) {
  struct Case {
    const char* inputs;
    const char* says;
  } cases[] = {
      {R"j({"f":"y","g":"-x - 0.156*y","t0":0,"x0":0.0969,"y0":-0.411,"h":0.06,"n":127})j",
       "with h = 0.06 (127 steps, a dot after every 1 or 2 steps, last state (-0.2024, -0.09242))"},
      {R"j({"f":"y","g":"-x + cos(t)","t0":2.5,"x0":0.3,"y0":-0.2,"h":0.05,"n":300})j",
       "stepped by the model's fourth-order system solver, both orbits from (0.3, -0.2) at t = 2.5: with h = 0.05 "
       "(300 steps, a dot after every 2 or 3 steps,"},
  };
  for (const Case& c : cases) {
    const std::vector<FigureRecord> r = subject_figures(request("runge_kutta_4_system", c.inputs));
    ASSERT_EQ(r.size(), 1u) << c.inputs;
    EXPECT_TRUE(has(r[0].caption, c.says)) << r[0].caption;
    EXPECT_TRUE(has(r[0].caption, "Marked: the request's state")) << r[0].caption;
    EXPECT_EQ(figcheck::stepped_orbit_faults(figcheck::figure_layout(r[0].svg)), std::vector<std::string>{})
        << c.inputs;
  }
}

TEST(SlopeField, ThroughTheFiguresEntry) {
  const std::vector<FigureRecord> r = subject_figures(request("slope_field", R"({"f":"t - y","t":0,"y":1})"));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].slug, "slope-field-phase");
  EXPECT_EQ(r[0].caption,
            "Slope field of y' = t - y: the direction at 135 grid points, each slope from the model, with 3 solutions, "
            "each integrated with control of its error to well within a pixel (the accent one through the request's "
            "point). Marked: the slope -1 at (t, y) = (0, 1). The label \"slope -1 at (0, 1)\" is left out: every "
            "spot for it lies over a line of the plot or is reached only across one. Your inputs: f = t - y, t = 0, "
            "y = 1.");
  EXPECT_EQ(count_of(r[0].svg, "<path class=\"vqp-c4\" d=\"M"), 135u);
  // The field's directions cross every spot for the label near its mark:
  // it is left out rather than struck through.
  EXPECT_EQ(figcheck::label_over_line_faults(figcheck::figure_layout(r[0].svg)), std::vector<std::string>{});
}

// A slope field names the rows (or columns) where f has no real value as
// they are: runs apart from one another as ranges of their own, the drawn
// rows between left out, and counts agree with their nouns.
TEST(SlopeField, BlankRowsNamedAsTheyAre) {
  struct Case {
    const char* inputs;
    const char* says;
  } cases[] = {
      {R"j({"f":"sqrt(1 - y^2)","t":0,"y":0})j",
       "the direction at 75 grid points, each slope from the model, with 1 solution, integrated with control of its "
       "error to well within a pixel (through the request's point). Marked: the slope 1 at (t, y) = (0, 0). f has no "
       "finite real value at 60 grid points, the 4 rows from y = -2 to y = -1.5 and from y = 1.5 to y = 2, where no "
       "direction is drawn."},
      {R"j({"f":"3*y^(2/3)","t":0,"y":1})j",
       "f has no finite real value at 30 grid points, the 2 rows from y = -1 to y = -0.5, where no direction is "
       "drawn."},
      {R"j({"f":"1/y","t":0,"y":1})j",
       "f has no finite real value at 15 grid points, the row y = 0, where no direction is drawn."},
      {R"j({"f":"sqrt(1 - t^2)","t":1,"y":1})j",
       "f has no finite real value at 63 grid points, the 7 columns from t = 1.286 to t = 3, where no direction is "
       "drawn."},
      // Whole rows and whole columns, each named as ranges.
      {R"j({"f":"sqrt(y) + sqrt(t)","t":0,"y":0})j",
       "f has no finite real value at 95 grid points, the 4 rows from y = -2 to y = -0.5 and the 7 columns from t = "
       "-2 to t = -0.2857, where no direction is drawn."},
      // Whole rows, then the points besides them.
      {R"j({"f":"sqrt(y) + 1/(t - y)","t":0.5,"y":1})j",
       "f has no finite real value at 32 grid points, the 2 rows from y = -1 to y = -0.5 and 2 other grid points, "
       "where no direction is drawn."},
  };
  for (const Case& c : cases) {
    const std::vector<FigureRecord> r = subject_figures(request("slope_field", c.inputs));
    ASSERT_EQ(r.size(), 1u) << c.inputs;
    EXPECT_TRUE(has(r[0].caption, c.says)) << r[0].caption;
    const figcheck::FigureLayout layout = figcheck::figure_layout(r[0].svg);
    EXPECT_EQ(figcheck::blank_row_faults(layout), std::vector<std::string>{}) << c.inputs;
    EXPECT_EQ(figcheck::caption_count_faults(layout), std::vector<std::string>{}) << c.inputs;
  }
}

TEST(SlopeField, SteepSlopesStandUprightAndAreCounted) {
  // At t = 1e150 every slope is about 1e150: the offset to a segment's far
  // end overflows as it is squared, and each segment stands upright.
  const std::vector<FigureRecord> r = subject_figures(request("slope_field", R"({"f":"t + y","t":1e150,"y":2})"));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(has(r[0].caption, "the direction at 135 grid points")) << r[0].caption;
  EXPECT_EQ(count_of(r[0].svg, "<path class=\"vqp-c4\" d=\"M"), 135u);
  EXPECT_EQ(figcheck::caption_count_faults(figcheck::figure_layout(r[0].svg)), std::vector<std::string>{});
  struct Case {
    double dx, dy;
    std::optional<std::pair<double, double>> u;
  } cases[] = {
      {3, 4, std::pair{0.6, 0.8}},
      {-1e300, 1e300, std::pair{-std::sqrt(0.5), std::sqrt(0.5)}},  // squares overflow
      {0.5, -kInfinity, std::pair{0.0, -1.0}},                     // the far end itself is infinite
      {0, 0, std::nullopt},
      {std::nan(""), 1, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<PlotPoint> u = pixel_direction(c.dx, c.dy);
    ASSERT_EQ(u.has_value(), c.u.has_value()) << c.dx << ", " << c.dy;
    if (!u) continue;
    EXPECT_NEAR(u->x, c.u->first, 1e-12) << c.dx << ", " << c.dy;
    EXPECT_NEAR(u->y, c.u->second, 1e-12) << c.dx << ", " << c.dy;
  }
}

TEST(SlopeField, Grids) {
  // f = 0: horizontal segments 18 pixels long centred on the grid points,
  // and the solution through the request's point level from it to the
  // window's right edge, one straight piece.
  struct Case {
    double t, y;
    double t_lo, t_hi, y_lo, y_hi;
  } cases[] = {{0, 0, -2, 2, -2, 2}, {10, -6, 5, 15, -9, -3}};
  for (const Case& c : cases) {
    Fixture fx("slope_field", {{"f", text("0")}, {"t", num(c.t)}, {"y", num(c.y)}});
    const std::optional<FigureRecord> r = slope_field_figure(fx.context, "");
    ASSERT_TRUE(r.has_value());
    const Plot plot = plot_with_ranges(c.t_lo, c.t_hi, c.y_lo, c.y_hi, "", "", "");
    const auto [sx, sy] = plot_to_px(plot, c.t, c.y);
    const auto [ex, ey] = plot_to_px(plot, c.t_hi, c.y);
    EXPECT_TRUE(has(r->svg, "<path class=\"vqp-c\" d=\"M" + svg_fixed1(sx) + "," + svg_fixed1(sy) + " L" +
                                svg_fixed1(ex) + "," + svg_fixed1(ey) + "\"/>"))
        << r->svg;
    for (int k : {0, 7, 14}) {
      for (int j : {0, 4, 8}) {
        const double ti = c.t_lo + (c.t_hi - c.t_lo) * k / 14;
        const double yj = c.y_lo + (c.y_hi - c.y_lo) * j / 8;
        const auto [px, py] = plot_to_px(plot, ti, yj);
        const std::string segment = "<path class=\"vqp-c4\" d=\"M" + svg_fixed1(px - 9) + "," + svg_fixed1(py) +
                                    " L" + svg_fixed1(px + 9) + "," + svg_fixed1(py) + "\"/>";
        EXPECT_TRUE(has(r->svg, segment)) << segment;
      }
    }
  }
  {
    // f = 1/y at (0, 1): the row y = 0 has no slope.
    Fixture fx("slope_field", {{"f", text("1/y")}, {"t", num(0)}, {"y", num(1)}});
    const std::optional<FigureRecord> r = slope_field_figure(fx.context, "");
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(has(r->caption, "the direction at 120 grid points,"));
  }
  {
    Fixture fx("slope_field", {{"f", text("1/3")}, {"t", num(1)}, {"y", num(2)}});
    const std::optional<FigureRecord> r = slope_field_figure(fx.context, "");
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(has(r->svg, ">slope 0.3333 at (1, 2)</text>"));
  }
  {
    // Fewer than 10 slopes: no figure and no curve runs.
    Fixture fx("slope_field", {{"f", text("0")}, {"t", num(0)}, {"y", num(0)}}, 9);
    EXPECT_FALSE(slope_field_figure(fx.context, "").has_value());
    EXPECT_EQ(fx.context.runs, 9u);
  }
}

}  // namespace figures_phase_plane_test
}  // namespace vq
