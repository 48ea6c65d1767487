// Heat-scheme steps, the stability map, the rod heat map, profiles, the
// plate and the stems of eigenvalues and Fourier coefficients.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "figure_harness.h"

namespace vq {
namespace figures_pde_test {

using namespace figharness;

GivenInputs heat_inputs(const char* u, double r, int64_t n) {
  return {{"u", text(u)}, {"r", num(r)}, {"n", integer(n)}};
}

std::string profile_of(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += (i ? ", " : "") + std::to_string(i == n / 2 ? 100 : 0);
  return out;
}

TEST(HeatSteps, ThroughTheFiguresEntry) {
  const std::vector<FigureRecord> records =
      subject_figures(request("heat_ftcs_steps", R"j({"u":"0, 50, 100, 50, 0","r":0.25,"n":1})j"));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].slug, "heat-ftcs-steps-decision");
  EXPECT_EQ(records[1].slug, "heat-ftcs-steps-heatmap");
  EXPECT_EQ(records[2].slug, "heat-ftcs-steps-profiles");
  EXPECT_TRUE(has(records[0].caption,
                  "over r from 0.04167 to 1.042 and n from 1 to 9: each of the 13 x 9 cells is one run of the model, "
                  "coloured by the verdict it returned (yes: 54 cells, no: 63 cells). Marked: the request, r = 0.25, "
                  "n = 1: yes."));
  EXPECT_TRUE(has(records[1].caption, "starting from 0, 50, 100, 50, 0: row k is the state after k steps, each computed "
                                      "by the model (middle node 100 -> 28.17 after 7 steps)."));
  EXPECT_TRUE(has(records[2].caption, "Middle node after the last step: 75 and 40."));
  for (const char* label : {">initial</text>", ">r = 0.25, n = 1</text>", ">r = 0.6, n = 1</text>",
                            ">node 2: 75</text>"})
    EXPECT_TRUE(has(records[2].svg, label)) << label;

  const std::vector<FigureRecord> cn =
      subject_figures(request("crank_nicolson_steps", R"j({"u":"0, 50, 100, 50, 0","r":0.5,"n":1})j"));
  ASSERT_EQ(cn.size(), 1u);
  EXPECT_TRUE(has(cn[0].caption, "(middle node 26.23 after the last). Request: u = 0, 44.12, 64.71, 44.12, 0."));
}

TEST(HeatSteps, ProfilesRunWholeOverWholeNodes) {
  // A profile swings from -22 to +20 between nodes 1 and 2: once broken
  // there as at a pole, it is one line from end to end; the nodes are
  // ticked at whole numbers only.
  const std::vector<FigureRecord> cn =
      subject_figures(request("crank_nicolson_steps", R"j({"u":"0, -22, -2, 0.2, 0","r":54,"n":2})j"));
  ASSERT_EQ(cn.size(), 1u);
  const figcheck::FigureLayout layout = figcheck::figure_layout(cn[0].svg);
  EXPECT_EQ(figcheck::broken_profile_faults(layout), std::vector<std::string>{});
  EXPECT_EQ(count_of(cn[0].svg, " M"), 0u);
  const std::vector<FigureRecord> ftcs =
      subject_figures(request("heat_ftcs_steps", R"j({"u":"0, 1000, 0, 0","r":0.5,"n":2})j"));
  ASSERT_FALSE(ftcs.empty());
  const FigureRecord& profiles = ftcs.back();
  EXPECT_EQ(profiles.slug, "heat-ftcs-steps-profiles");
  for (const char* tick : {">0</text>", ">1</text>", ">2</text>", ">3</text>"})
    EXPECT_TRUE(has(profiles.svg, tick)) << tick;
  for (const char* tick : {">0.5</text>", ">1.5</text>", ">2.5</text>"}) EXPECT_FALSE(has(profiles.svg, tick)) << tick;
}

TEST(HeatSteps, ContrastingRatio) {
  struct Case {
    double r;
    const char* contrast;
  } cases[] = {{0.5, "r = 0.6, n = 1"}, {0.51, "r = 0.25, n = 1"}, {2, "r = 0.25, n = 1"}};
  for (const Case& c : cases) {
    Fixture fx("heat_ftcs_steps", heat_inputs("0, 50, 100, 50, 0", c.r, 1));
    const std::optional<FigureRecord> r = heat_steps_figure(fx.context, "explicit");
    ASSERT_TRUE(r.has_value()) << c.r;
    EXPECT_TRUE(has(r->svg, std::string(">") + c.contrast + "</text>")) << c.r;
    EXPECT_EQ(fx.context.runs, 1u);
  }
}

TEST(HeatSteps, CrankNicolsonExtraSteps) {
  struct Case {
    int64_t n;
    std::vector<const char*> labels;
    uint64_t runs;
  } cases[] = {{1, {"1 step", "2 steps", "4 steps"}, 2}, {16, {"16 steps", "32 steps"}, 1}, {31, {"31 steps"}, 0}};
  for (const Case& c : cases) {
    Fixture fx("crank_nicolson_steps", heat_inputs("0, 50, 100, 50, 0", 0.5, c.n));
    const std::optional<FigureRecord> r = heat_steps_figure(fx.context, "crank-nicolson");
    ASSERT_TRUE(r.has_value()) << c.n;
    for (const char* label : c.labels) EXPECT_TRUE(has(r->svg, std::string(">") + label + "</text>")) << label;
    EXPECT_EQ(fx.context.runs, c.runs) << c.n;
    if (c.n == 31) {
      // The middle value of the caption is the request's own.
      const double middle = answer_number_list(fx.answer.values, "u")->at(2);
      EXPECT_TRUE(has(r->caption, "(middle node " + sig_text(middle, 4) + " after the last)")) << r->caption;
    }
  }
}

TEST(HeatSteps, CaptionsSayWhatTheDrawnProfilesDo) {
  // The explicit scheme at the request's ratio and one across the limit, and
  // Crank-Nicolson after n, 2 n and 4 n steps: each caption and title tells
  // the drawn profiles as they are.
  struct Case {
    const char* key;
    const char* inputs;
    const char* title;
    const char* says;
  } cases[] = {
      // One step past the limit starts a sawtooth within the initial values;
      // many steps grow it past them.
      {"heat_ftcs_steps", R"j({"u":"0, 50, 100, 50, 0","r":0.25,"n":1})j", "Stable and unstable explicit heat steps",
       "across the stability limit 1/2; below it the peak spreads smoothly, above it after 1 step a sawtooth "
       "starts, still within the initial values. Middle node"},
      {"heat_ftcs_steps", R"j({"u":"0, 50, 100, 50, 0","r":0.25,"n":60})j", "Stable and unstable explicit heat steps",
       "across the stability limit 1/2; below it the peak spreads smoothly, above it a sawtooth grows. Middle node"},
      // The count of steps apart from the profile's values.
      {"heat_ftcs_steps", R"j({"u":"0, 34, 98, 0","r":0.25,"n":3})j", "Stable and unstable explicit heat steps",
       "on 4 nodes (ends held) from the profile [0, 34, 98, 0] over 3 steps, each computed by the model: with r = "
       "0.25 (the request)"},
      {"heat_ftcs_steps", R"j({"u":[5, 5, 5, 5],"r":0.51,"n":1000})j", "Stable and unstable explicit heat steps",
       "across the stability limit 1/2; the profile is a steady state (a straight line between the held ends), so "
       "neither ratio changes it. Middle node after the last step: 5 and 5."},
      {"heat_ftcs_steps", R"j({"u":"0, 1, 2, 3","r":0.25,"n":4})j", "Stable and unstable explicit heat steps",
       "the profile is a steady state (a straight line between the held ends), so neither ratio changes it."},
      // A smooth arch one step past the limit: no sawtooth yet.
      {"heat_ftcs_steps", R"j({"u":"0, 38.27, 70.71, 92.39, 100, 92.39, 70.71, 38.27, 0","r":0.51,"n":1})j",
       "Stable and unstable explicit heat steps",
       "below it the peak spreads smoothly, above it no sawtooth shows after 1 step."},
      {"crank_nicolson_steps", R"j({"u":"0, 50, 100, 50, 0","r":1,"n":1})j", "Crank-Nicolson steps spreading heat",
       "from [0, 50, 100, 50, 0] with r = 1: the profile after 1 step (the request) and after more steps, each "
       "computed by the model; the peak spreads without oscillation (middle node"},
      {"crank_nicolson_steps", R"j({"u":[0, 1, 1.22464679914735e-16],"r":100,"n":1})j",
       "Crank-Nicolson steps: stable but oscillating",
       "each computed by the model; the scheme is stable for every r, but at this ratio the profile oscillates "
       "instead of spreading smoothly (middle node 0.9231 after the last). Request: u = 0, -0.9802, 1.225e-16."},
      {"crank_nicolson_steps", R"j({"u":"0, 50, 100, 50, 0","r":2,"n":1})j",
       "Crank-Nicolson steps: stable but oscillating", "but at this ratio the profile oscillates"},
      {"crank_nicolson_steps", R"j({"u":"5, 5, 5","r":100,"n":3})j", "Crank-Nicolson steps of a steady profile",
       "each computed by the model; the profile is a steady state (a straight line between the held ends), so no "
       "step changes it (middle node 5 after the last)."},
  };
  for (const Case& c : cases) {
    const std::vector<FigureRecord> records = subject_figures(request(c.key, c.inputs));
    ASSERT_FALSE(records.empty()) << c.inputs;
    const FigureRecord& r = records.back();
    EXPECT_TRUE(r.slug.ends_with("-profiles")) << r.slug;
    EXPECT_EQ(r.title, c.title) << c.inputs;
    EXPECT_TRUE(has(r.caption, c.says)) << c.inputs << "\n" << r.caption;
  }
}

TEST(HeatSteps, MiddleNodeAndProfileText) {
  struct Case {
    size_t nodes;
    size_t middle;
  } cases[] = {{4, 2}, {200, 100}};
  for (const Case& c : cases) {
    Fixture fx("heat_ftcs_steps", heat_inputs(profile_of(c.nodes).c_str(), 0.25, 1));
    const std::optional<FigureRecord> r = heat_steps_figure(fx.context, "explicit");
    ASSERT_TRUE(r.has_value()) << c.nodes;
    EXPECT_TRUE(has(r->svg, ">node " + std::to_string(c.middle) + ": ")) << c.nodes;
  }
  EXPECT_EQ(profile_text({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), "1, 2, 3, 4, 5, 6, 7, 8, 9, ...");
  EXPECT_EQ(profile_text({1.0 / 3}), "0.3333");
  EXPECT_EQ(profile_text({}), "");

  // The profile goes to the model as plain number texts.
  Fixture fx("heat_ftcs_steps", heat_inputs("0, 50, 100, 50, 0", 0.25, 1));
  const std::optional<std::vector<double>> small = run_heat_scheme(fx.context, "heat_ftcs_steps", {0, 1e-7, 0}, 0.25, 1);
  ASSERT_TRUE(small.has_value());
  EXPECT_DOUBLE_EQ(small->at(1), 0.5e-7);
  EXPECT_TRUE(run_heat_scheme(fx.context, "heat_ftcs_steps", {0, 0.5, 100}, 0.25, 1).has_value());
}

TEST(HeatSteps, ShortAnswerIsNotRead) {
  // An answer whose profile lost nodes: no figure, and no node read beyond it.
  Fixture fx("heat_ftcs_steps", heat_inputs("0, 50, 100, 50, 0", 0.25, 1));
  for (AnswerValue& v : fx.answer.values)
    if (v.name == "u") v.value = json_parse("[0, 50]").value;
  EXPECT_FALSE(heat_steps_figure(fx.context, "explicit").has_value());
  EXPECT_FALSE(heat_steps_figure(fx.context, "crank-nicolson").has_value());
  EXPECT_EQ(fx.context.runs, 0u);
  // A step count at the top of the 64-bit range makes no extra run.
  Fixture big("crank_nicolson_steps", heat_inputs("0, 50, 100, 50, 0", 0.5, 1));
  big.answer.si = {{"r", 0.5}, {"n", 1e300}};
  EXPECT_TRUE(heat_steps_figure(big.context, "crank-nicolson").has_value());
  EXPECT_EQ(big.context.runs, 0u);
}

// Each cell is a run at its centre, its edges halfway to its neighbours:
// cells of a width that 1/2 is a whole number of, from 0, change colour at
// the limit itself; where one cell would be wider than 1/2, the ratios run
// from 0.04 and the caption says where the colours change.
TEST(StabilityMap, Ranges) {
  struct Case {
    double r;
    int64_t n;
    const char* range;
    const char* edge;  // where the colours change, where it is not the limit
  } cases[] = {{0.25, 1, "over r from 0.04167 to 1.042 and n from 1 to 9:", ""},
               {3, 1, "over r from 0.25 to 6.25 and", ""},
               {0.5, 1, "over r from 0.04167 to 1.042 and", ""},
               {0.75, 1, "over r from 0.0625 to 1.562 and", ""},
               {4, 1, "over r from 0.04 to 8 and",
                " Each cell is one run at its centre: the colours change halfway between r = 0.04 and r = 0.7033, not "
                "at 1/2."},
               {0.25, 40, "and n from 1 to 40: each of the 13 x 9 cells", ""}};
  for (const Case& c : cases) {
    Fixture fx("heat_ftcs_steps", heat_inputs("0, 50, 100, 50, 0", c.r, c.n));
    const std::optional<FigureRecord> r = ftcs_stability_map_figure(fx.context, "");
    ASSERT_TRUE(r.has_value()) << c.r;
    EXPECT_TRUE(has(r->caption, c.range)) << r->caption;
    EXPECT_EQ(has(r->caption, "Each cell is one run at its centre"), *c.edge != '\0') << r->caption;
    EXPECT_TRUE(has(r->caption, c.edge)) << r->caption;
    EXPECT_EQ(fx.context.runs, 117u);
    EXPECT_EQ(layout_faults(r->svg), std::vector<std::string>{}) << c.n;
    if (c.n == 40) {
      // Past the nine counts the map runs over nine whole counts from 1 to
      // the request's (1, 6, 11, 16, 21, 25, 30, 35, 40), its row the top one.
      EXPECT_TRUE(has(r->caption, "Marked: the request, r = 0.25, n = 40: yes."));
      EXPECT_TRUE(has(r->svg, "<circle class=\"vqp-k\" cx=\"193.8\" cy=\"56.5\" r=\"8\"/>"));
      EXPECT_TRUE(has(r->svg, ">40</text>"));
    }
  }
  Fixture fx("heat_ftcs_steps", heat_inputs("0, 50, 100, 50, 0", 0.25, 1), 3);
  EXPECT_FALSE(ftcs_stability_map_figure(fx.context, "").has_value());
}

TEST(RodHeatMap, Rows) {
  {
    // The run of 4 steps refused: rows 0 to 3.
    Fixture fx("heat_ftcs_steps", heat_inputs("0, 50, 100, 50, 0", 0.25, 1), 3);
    const std::optional<FigureRecord> r = rod_heat_map_figure(fx.context, "");
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(has(r->caption, "after 3 steps)."));
    EXPECT_TRUE(has(r->svg, ">step 3</text>"));
    EXPECT_FALSE(has(r->svg, ">step 4</text>"));
    EXPECT_EQ(count_of(r->svg, "<rect class=\"vqp-f\""), 0u);
    EXPECT_EQ(count_of(r->svg, "<rect class=\"vqp-hp\""), 4u * 5u);
  }
  {
    Fixture fx("heat_ftcs_steps", heat_inputs("0, 50, 100, 50, 0", 0.25, 1), 1);
    EXPECT_FALSE(rod_heat_map_figure(fx.context, "").has_value());
  }
  // A profile of 41 nodes: no heat map, the other two figures stay.
  const std::string request41 =
      "{\"key\":\"heat_ftcs_steps\",\"inputs\":{\"u\":\"" + profile_of(41) + "\",\"r\":0.25,\"n\":1},\"clock\":false}";
  const std::vector<FigureRecord> records = subject_figures(request41);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, "decision");
  EXPECT_EQ(records[1].kind, "profiles");
}

TEST(Profiles, TimesAndPositions) {
  const std::vector<FigureRecord> heat = subject_figures(
      request("heat_equation_series", R"j({"f":"x*(1 - x)","L":1,"alpha":1,"N":10,"x":0.5,"t":0.1})j"));
  ASSERT_EQ(heat.size(), 1u);
  for (const char* t : {">t = 0</text>", ">t = 0.05</text>", ">t = 0.1</text>", ">t = 0.2</text>"})
    EXPECT_TRUE(has(heat[0].svg, t)) << t;
  EXPECT_TRUE(has(heat[0].caption,
                  "at 31 evenly spaced positions for each time shown and more where a profile bends. Marked: u(0.5, "
                  "0.1) = 0.09616."));

  Fixture fx("heat_equation_series",
             {{"f", text("x*(1 - x)")}, {"L", num(1)}, {"alpha", num(1)}, {"N", integer(10)}, {"x", num(0.5)},
              {"t", num(0.1)}});
  fx.answer.si = {{"L", 1}, {"alpha", 1}, {"N", 10}, {"x", 0.5}, {"t", 0}};
  const std::optional<FigureRecord> fixed = profiles_figure(fx.context, "heat");
  ASSERT_TRUE(fixed.has_value());
  // By t = 1 the profile has cooled to a sliver of the first: it lies
  // under that of t = 2, and its key says so.
  for (const char* t : {">t = 0</text>", ">t = 0.5</text>", ">t = 1 (hidden)</text>", ">t = 2</text>"})
    EXPECT_TRUE(has(fixed->svg, t)) << t;
  EXPECT_TRUE(has(fixed->caption, R"(The line keyed "t = 1" lies under the one keyed "t = 2".)")) << fixed->caption;

  // A pulse splits into halves that travel apart; a sine's halves add up
  // to a wave that stands, and the caption says which the profiles show.
  struct Case {
    const char* inputs;
    const char* first_tick;
    const char* last_tick;
    const char* motion;
  } cases[] = {{R"j({"f":"exp(-x^2)","g":"0","c":2,"x":1,"t":0.5})j", ">-4</text>", ">6</text>",
                "the two halves travelling at +-c. Marked"},
               {R"j({"f":"exp(-x^2)","g":"0","c":0.1,"x":1,"t":1})j", ">-2</text>", ">4</text>",
                "the two halves travelling at +-c. Marked"},
               {R"j({"f":"sin(x)","g":"0","c":2,"x":1,"t":0.5})j", ">-4</text>", ">6</text>",
                "the two halves travelling at +-c add up to a standing wave: each profile is the first one scaled, "
                "its nodes in place. Marked"}};
  for (const Case& c : cases) {
    const std::vector<FigureRecord> d = subject_figures(request("dalembert_solution", c.inputs));
    ASSERT_EQ(d.size(), 1u) << c.inputs;
    EXPECT_TRUE(has(d[0].svg, c.first_tick)) << c.inputs;
    EXPECT_TRUE(has(d[0].svg, c.last_tick)) << c.inputs;
    EXPECT_TRUE(has(d[0].caption, "at 41 evenly spaced positions for each time shown"));
    EXPECT_TRUE(has(d[0].caption, c.motion)) << d[0].caption;
    EXPECT_EQ(figcheck::curve_mark_faults(figcheck::figure_layout(d[0].svg)), std::vector<std::string>{});
    EXPECT_EQ(figcheck::unresolved_curve_faults(figcheck::figure_layout(d[0].svg)), std::vector<std::string>{});
  }

  // A time before the start: the request's time is drawn, with half and
  // twice it, so that the mark lies on its own profile (the times 0, 0.5, 1
  // and 2 once drawn left it on none).
  const std::vector<FigureRecord> before =
      subject_figures(request("dalembert_solution", R"j({"f":"exp(-x^2)","g":"0","c":2,"x":1,"t":-0.5})j"));
  ASSERT_EQ(before.size(), 1u);
  for (const char* t : {">t = 0</text>", ">t = -0.25</text>", ">t = -0.5</text>", ">t = -1</text>"})
    EXPECT_TRUE(has(before[0].svg, t)) << t;
  EXPECT_EQ(figcheck::curve_mark_faults(figcheck::figure_layout(before[0].svg)), std::vector<std::string>{});

  // Velocities over hundreds of their periods, whose profiles the pieces of
  // one quadrature do not settle: the request's profile is drawn through the
  // answer it marks, each key's line shown (the answers were refused before,
  // and their figures had no line at the request's time).
  for (const char* inputs : {R"j({"f":"sin(x)","g":"cos(0.67*x)","c":5.52,"x":1.96,"t":612.8})j",
                             R"j({"f":"sin(x)","g":"sin(2.06*x)","c":14.33,"x":-2.54,"t":238.9})j"}) {
    const std::vector<FigureRecord> d = subject_figures(request("dalembert_solution", inputs));
    ASSERT_FALSE(d.empty()) << inputs;
    const std::vector<FigureRecord>::const_iterator profiles = std::find_if(
        d.begin(), d.end(), [](const FigureRecord& r) { return r.slug == "dalembert-solution-profiles"; });
    ASSERT_NE(profiles, d.end()) << inputs;
    const figcheck::FigureLayout layout = figcheck::figure_layout(profiles->svg);
    EXPECT_EQ(figcheck::curve_mark_faults(layout), std::vector<std::string>{}) << inputs;
    EXPECT_EQ(figcheck::hidden_key_faults(layout), std::vector<std::string>{}) << inputs;
  }
}

TEST(Plate, Positions) {
  const std::vector<FigureRecord> plate = subject_figures(
      request("laplace_equation_rectangle", R"j({"f":"100","a":1,"b":1,"N":50,"x":0.5,"y":0.5})j"));
  ASSERT_EQ(plate.size(), 1u);
  EXPECT_EQ(plate[0].slug, "laplace-equation-rectangle-field");
  EXPECT_TRUE(has(plate[0].caption,
                  "(50 series terms): the model's solution at 117 interior points, shaded by value. Marked: u(0.5, "
                  "0.5) = 25."));

  // a = 2, b = 0.5: the field's axes run from 1/7 to 13/7 and 0.05 to 0.45.
  const std::vector<FigureRecord> wide = subject_figures(
      request("laplace_equation_rectangle", R"j({"f":"100","a":2,"b":0.5,"N":20,"x":1,"y":0.25})j"));
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(count_of(wide[0].svg, "<rect class=\"vqp-hp\""), 117u);
  EXPECT_TRUE(has(wide[0].svg, "<rect class=\"vqp-hp\" x=\"96.0\" y=\"263.4\" width=\"17.6\""));

  // A request on the plate's edge adds a row or column there: those points
  // are counted apart from the interior ones.
  struct Edge {
    const char* inputs;
    const char* points;
  } edges[] = {
      {R"j({"f":"100","a":1,"b":1,"N":50,"x":0.5,"y":1})j", "at 117 interior points and 13 on the edge y = 1,"},
      {R"j({"f":"100","a":1,"b":1,"N":50,"x":0,"y":0.5})j", "at 117 interior points and 9 on the edge x = 0,"},
      {R"j({"f":"100","a":2,"b":1,"N":50,"x":2,"y":0})j",
       "at 117 interior points and 23 on the edges x = 2 and y = 0,"},
  };
  for (const Edge& e : edges) {
    const std::vector<FigureRecord> records = subject_figures(request("laplace_equation_rectangle", e.inputs));
    ASSERT_EQ(records.size(), 1u) << e.inputs;
    EXPECT_TRUE(has(records[0].caption, e.points)) << records[0].caption;
  }

  Fixture fx("laplace_equation_rectangle",
             {{"f", text("100")}, {"a", num(1)}, {"b", num(1)}, {"N", integer(50)}, {"x", num(0.5)}, {"y", num(0.5)}},
             9);
  EXPECT_FALSE(plate_temperature_figure(fx.context, "").has_value());
}

TEST(Stems, EigenvaluesAndCoefficients) {
  EXPECT_EQ(dash_initials("dirichlet-neumann"), (std::vector<std::string>{"D", "N"}));
  EXPECT_EQ(dash_initials("a--b"), (std::vector<std::string>{"A", "?", "B"}));
  EXPECT_EQ(dash_initials("Z9"), (std::vector<std::string>{"Z"}));

  struct Case {
    int64_t n;
    uint64_t runs;
    bool marker;
  } cases[] = {{3, 18, true}, {40, 36, false}};
  for (const Case& c : cases) {
    Fixture fx("robin_eigenvalues", {{"L", num(1)}, {"h", num(1)}, {"n", integer(c.n)}});
    const std::optional<FigureRecord> r = robin_eigenvalues_figure(fx.context, "");
    ASSERT_TRUE(r.has_value()) << c.n;
    EXPECT_EQ(fx.context.runs, c.runs);
    EXPECT_EQ(has(r->svg, "class=\"vqp-k\""), c.marker) << c.n;
  }

  const std::vector<FigureRecord> ladders = subject_figures(
      request("sturm_liouville_eigenvalues", R"j({"bc":"dirichlet-neumann","L":1,"n":2})j"));
  ASSERT_EQ(ladders.size(), 1u);
  for (const char* key : {">D-D</text>", ">D-N</text>", ">N-D</text>", ">N-N</text>"})
    EXPECT_TRUE(has(ladders[0].svg, key)) << key;

  const std::vector<FigureRecord> fourier =
      subject_figures(request("fourier_sine_coefficient", R"j({"f":"x*(1 - x)","L":1,"n":1})j"));
  ASSERT_EQ(fourier.size(), 1u);
  EXPECT_EQ(fourier[0].slug, "fourier-sine-coefficient-stems");
  EXPECT_TRUE(has(fourier[0].caption,
                  "n = 1 ... 12, each computed by the model: 0.258, 0, 0.009556, 0, 0.002064, 0, .... Marked: b1 = "
                  "0.258."));

  // The threshold follows the request's coefficient: 1e-312 for b_n = 0 keeps
  // every value; a huge b_n stores every coefficient as 0.
  Fixture fx("fourier_sine_coefficient", {{"f", text("x^3")}, {"L", num(1)}, {"n", integer(1)}});
  for (AnswerValue& v : fx.answer.values)
    if (v.name == "b_n") v.value = json_parse("0").value;
  const std::optional<FigureRecord> kept = fourier_coefficients_figure(fx.context, "");
  ASSERT_TRUE(kept.has_value());
  EXPECT_TRUE(has(kept->caption, "each computed by the model: 0.2496, -0.2699,"));
  for (AnswerValue& v : fx.answer.values)
    if (v.name == "b_n") v.value = json_parse("1e300").value;
  const std::optional<FigureRecord> zeroed = fourier_coefficients_figure(fx.context, "");
  ASSERT_TRUE(zeroed.has_value());
  EXPECT_TRUE(has(zeroed->caption, "each computed by the model: 0, 0, 0, 0, 0, 0, ...."));
}

}  // namespace figures_pde_test
}  // namespace vq
