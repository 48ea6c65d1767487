// The logistic map's cobwebs and bifurcation, the Lorenz pitchfork, the Hopf
// threshold field and the attractor map.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "figure_harness.h"

namespace vq {
namespace figures_maps_test {

using namespace figharness;

void set_value(Outcome& answer, const char* name, const char* json) {
  for (AnswerValue& v : answer.values)
    if (v.name == name) v.value = json_parse(json).value;
}

TEST(Cobweb, FixedPoints) {
  const std::vector<FigureRecord> records = subject_figures(request("logistic_map_fixed_points", R"({"r":2.5})"));
  ASSERT_EQ(records.size(), 1u);
  const FigureRecord& r = records[0];
  EXPECT_EQ(r.slug, "logistic-map-fixed-points-cobweb");
  EXPECT_EQ(r.title, "Cobweb: iterates and fixed points");
  EXPECT_TRUE(has(r.caption,
                  "(41 points and one value per iterate) and 14 iterates from x0 = 0.08. Marked: the model's fixed "
                  "points 0 (unstable, multiplier 2.5), 0.6 (stable, multiplier -0.5)."));
  // The unstable fixed point grey, the stable one in the first colour, as
  // every figure draws stability; the ring on the last one.
  EXPECT_EQ(count_of(r.svg, "<circle class=\"vqp-d4\""), 1u);
  EXPECT_EQ(count_of(r.svg, "<circle class=\"vqp-d\""), 1u);
  EXPECT_TRUE(has(r.svg, ">0.6 stable</text>"));
  EXPECT_TRUE(has(r.svg, ">x -&gt; 2.5 x (1 - x)</text>"));
}

TEST(Cobweb, StabilityTextsAndItems) {
  const GivenInputs inputs = {{"r", num(2.5)}};
  Outcome answer = solved("logistic_map_fixed_points", inputs);
  set_value(answer, "stability", R"(["unstable", "stable fixed point"])");
  FigureContext context{model_engine(), "logistic_map_fixed_points", inputs, answer, std::nullopt, 0, 400};
  const std::optional<FigureRecord> r = cobweb_figure(context, "fixed-points");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(count_of(r->svg, "<circle class=\"vqp-d4\""), 2u);  // "stable fixed point" is not "stable"
  EXPECT_EQ(fixed_point_items({0, 0.6}, {"unstable"}, {2.5}),
            (std::vector<std::string>{"0 (unstable, multiplier 2.5)", "0.6 (, multiplier )"}));
  // A map with a negative r is written for the model in parentheses.
  EXPECT_EQ(number_term(-0.5) + "*y*(1 - y)", "(-0.5)*y*(1 - y)");
  // One iterate only (3 path points): no figure.
  FigureContext short_context{model_engine(), "logistic_map_fixed_points", inputs, answer, std::nullopt, 0, 42};
  EXPECT_FALSE(cobweb_figure(short_context, "fixed-points").has_value());
}

TEST(Cobweb, TwoCycleAfterTheBifurcation) {
  const std::vector<FigureRecord> records = subject_figures(request("logistic_map_two_cycle", R"({"r":3.2})"));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].slug, "logistic-map-two-cycle-bifurcation");
  EXPECT_TRUE(has(records[0].caption,
                  "for 56 values of r from 0.05 to 3.45, with their stability, all from the model; the fixed point "
                  "loses stability at r = 3 where the 2-cycle appears. Marked: r = 3.2, cycle 0.513 <-> 0.7995 "
                  "(multiplier 0.16)."));
  // The branches by their stability, as every figure draws it: stable in
  // the first colour, unstable grey, fixed points and cycles alike, each
  // keyed by a dot.
  EXPECT_EQ(count_of(records[0].svg, "<circle class=\"vqp-d2\" cx"), 1u);  // the request's other cycle point
  EXPECT_EQ(count_of(records[0].svg, "<circle class=\"vqp-d3\""), 0u);
  EXPECT_TRUE(has(records[0].svg, "r=\"3.5\"/><text class=\"vqp-lt\" x=\"")) << records[0].svg;
  EXPECT_TRUE(has(records[0].svg, ">stable</text>"));
  EXPECT_TRUE(has(records[0].svg, ">unstable</text>"));
  EXPECT_EQ(records[1].slug, "logistic-map-two-cycle-cobweb");
  EXPECT_TRUE(has(records[1].caption,
                  "24 iterates from x0 = 0.3 settling onto the square p -> q -> p. Marked: the model's 2-cycle p = "
                  "0.513, q = 0.7995 (stable, multiplier 0.16)."));
  EXPECT_TRUE(has(records[1].svg, ">p = 0.513</text>"));
  EXPECT_EQ(count_of(records[1].svg, "Z\"/>"), 1u);  // the cycle's square
}

TEST(Cobweb, TwoCycleSaysWhatTheIteratesDo) {
  // Only a stable cycle draws the iterates in; past the second doubling
  // (r above 1 + sqrt(6)) they leave it, for a 4-cycle or chaos.
  struct Case {
    const char* r;
    const char* title;
    const char* iterates;  // what follows "24 iterates from x0 = 0.3"
    const char* cycle;
  } cases[] = {
      {"3.2", "Cobweb: iterates settling on a 2-cycle", " settling onto the square p -> q -> p.",
       "p = 0.513, q = 0.7995 (stable, multiplier 0.16)"},
      {"3.5", "Cobweb: iterates moving away from an unstable 2-cycle",
       ", which move away from the unstable 2-cycle p -> q -> p instead of settling onto it.",
       "p = 0.4286, q = 0.8571 (unstable, multiplier -1.25)"},
      {"3.6", "Cobweb: iterates moving away from an unstable 2-cycle",
       ", which move away from the unstable 2-cycle p -> q -> p instead of settling onto it.",
       "p = 0.4081, q = 0.8696 (unstable, multiplier -1.76)"},
      {"3.9", "Cobweb: iterates moving away from an unstable 2-cycle",
       ", which move away from the unstable 2-cycle p -> q -> p instead of settling onto it.",
       "p = 0.359, q = 0.8974 (unstable, multiplier -3.41)"},
      {"4", "Cobweb: iterates moving away from an unstable 2-cycle",
       ", which move away from the unstable 2-cycle p -> q -> p instead of settling onto it.",
       "p = 0.3455, q = 0.9045 (unstable, multiplier -4)"},
  };
  for (const Case& c : cases) {
    const std::vector<FigureRecord> records =
        subject_figures(request("logistic_map_two_cycle", (std::string(R"({"r":)") + c.r + "}").c_str()));
    ASSERT_EQ(records.size(), 2u) << c.r;
    const FigureRecord& r = records[1];
    EXPECT_EQ(r.title, c.title) << c.r;
    EXPECT_TRUE(has(r.caption, std::string("24 iterates from x0 = 0.3") + c.iterates)) << r.caption;
    EXPECT_TRUE(has(r.caption, std::string("Marked: the model's 2-cycle ") + c.cycle + ".")) << r.caption;
    EXPECT_EQ(has(r.caption, "settling onto the square"), c.r == std::string("3.2")) << r.caption;
  }

  // A neutral cycle (multiplier -1), and a stability the figure cannot read.
  struct Verdict {
    const char* stability;
    const char* title;
    const char* iterates;
  } verdicts[] = {
      {R"("neutral")", "Cobweb: iterates near a neutral 2-cycle",
       ", which approach the neutral 2-cycle p -> q -> p only very slowly."},
      {"null", "Cobweb: iterates and a 2-cycle", ". Marked:"},
  };
  const GivenInputs inputs = {{"r", num(3.2)}};
  for (const Verdict& v : verdicts) {
    Outcome answer = solved("logistic_map_two_cycle", inputs);
    set_value(answer, "stability", v.stability);
    FigureContext context{model_engine(), "logistic_map_two_cycle", inputs, answer, std::nullopt, 0, 400};
    const std::optional<FigureRecord> r = cobweb_figure(context, "two-cycle");
    ASSERT_TRUE(r.has_value()) << v.stability;
    EXPECT_EQ(r->title, v.title);
    EXPECT_TRUE(has(r->caption, std::string("24 iterates from x0 = 0.3") + v.iterates)) << r->caption;
  }
}

TEST(Bifurcation, RangeAndRuns) {
  struct Case {
    double r;
    const char* r_hi;
    uint64_t runs;
  } cases[] = {{3.2, "3.45", 56 + 8}, {3.9, "4", 56 + 14}, {3.1, "3.45", 56 + 8}};
  for (const Case& c : cases) {
    const GivenInputs inputs = {{"r", num(c.r)}};
    const Outcome answer = solved("logistic_map_two_cycle", inputs);
    FigureContext context{model_engine(), "logistic_map_two_cycle", inputs, answer, std::nullopt, 0, 400};
    const std::optional<FigureRecord> r = logistic_bifurcation_figure(context, "");
    ASSERT_TRUE(r.has_value()) << c.r;
    EXPECT_TRUE(has(r->caption, std::string("from 0.05 to ") + c.r_hi + ",")) << r->caption;
    EXPECT_EQ(context.runs, c.runs) << c.r;
  }
}

TEST(Lorenz, Pitchfork) {
  const std::vector<FigureRecord> records =
      subject_figures(request("lorenz_equilibria", R"({"sigma":10,"rho":28,"beta":2.6666666666666665})"));
  ASSERT_EQ(records.size(), 1u);
  const FigureRecord& r = records[0];
  EXPECT_EQ(r.slug, "lorenz-equilibria-bifurcation");
  EXPECT_TRUE(has(r.caption,
                  "for 67 values of rho from 0.05 to 40, from the model: the origin and the pair C+ and C- at x = "
                  "+-x_c that appears at rho = 1, each solid where stable and dashed where unstable; the model's Hopf "
                  "threshold rho_H = 24.74 (dashed) is where C+ and C- lose stability. Marked: the request rho = 28: "
                  "3 equilibria, origin unstable, x_c = 8.485 (C+ and C- unstable, past rho_H)."))
      << r.caption;
  EXPECT_TRUE(has(r.svg, ">rho_H = 24.74</text>"));
  // The unstable origin, its key, the threshold, C+ and C- past it and
  // their key.
  EXPECT_EQ(count_of(r.svg, "stroke-dasharray"), 6u);
  EXPECT_TRUE(has(r.svg, "<path class=\"vqp-c4\" stroke-dasharray=\"6 4\" d=\"M"));
  // Solid where the key and the caption say stable, dashed past rho_H, and
  // the pair leaving the origin at rho = 1; the green is the request's alone.
  const figcheck::FigureLayout layout = figcheck::figure_layout(r.svg);
  EXPECT_EQ(figcheck::stability_key_faults(layout), std::vector<std::string>{});
  EXPECT_EQ(figcheck::request_colour_faults(layout), std::vector<std::string>{});
  EXPECT_FALSE(has(r.svg, "class=\"vqp-c2\""));
  // The origin's solid line ends where its dashed line starts, at rho = 1.
  const figcheck::PlotInk ink = figcheck::plot_ink(r.svg);
  std::optional<double> stable_end, unstable_start, pair_start;
  for (const figcheck::InkElement& e : ink.elements) {
    if (e.tag != "path" || e.subpaths.empty() || e.subpaths.front().size() < 2) continue;
    const auto& points = e.subpaths.front();
    if (e.cls == "vqp-c" && !e.dashed && !stable_end) stable_end = points.back().first;
    if (e.cls == "vqp-c4" && e.dashed && points.front().second == points.back().second && !unstable_start)
      unstable_start = points.front().first;
    if (e.cls == "vqp-c3" && !e.dashed && !pair_start) pair_start = points.front().first;
  }
  ASSERT_TRUE(stable_end && unstable_start && pair_start);
  EXPECT_DOUBLE_EQ(*stable_end, *unstable_start);
  EXPECT_DOUBLE_EQ(*pair_start, *stable_end);

  const std::vector<FigureRecord> far =
      subject_figures(request("lorenz_equilibria", R"({"sigma":10,"rho":50,"beta":2.6666666666666665})"));
  ASSERT_EQ(far.size(), 1u);
  EXPECT_TRUE(has(far[0].caption, "for 67 values of rho from 0.05 to 70,")) << far[0].caption;

  // Without a Hopf threshold (sigma <= beta + 1) C+ and C- stay stable,
  // solid all the way, and the caption says nothing of losing stability.
  const std::vector<FigureRecord> never =
      subject_figures(request("lorenz_equilibria", R"({"sigma":2,"rho":28,"beta":2.6666666666666665})"));
  ASSERT_EQ(never.size(), 1u);
  EXPECT_FALSE(has(never[0].caption, "lose stability"));
  EXPECT_TRUE(has(never[0].caption, "(C+ and C- stable)")) << never[0].caption;
  EXPECT_FALSE(has(never[0].svg, "C+, C- unstable"));

  // The request's place against rho_H is that of the numbers as typed:
  // with sigma = 10, beta = 2 the threshold 150/7 shows as 21.4285714286,
  // and a rho typed as those digits lies past it (the shown threshold, a
  // double, had put it at it); with beta = 1 it is 17.5, and rho = 17.5 is at
  // it, and a unit of its last digit either side on that side.
  const struct {
    const char* inputs;
    const char* state;
  } sides[] = {
      {R"({"sigma":10,"rho":21.4285714286,"beta":2})", "(C+ and C- unstable, past rho_H)"},
      {R"({"sigma":10,"rho":17.4,"beta":1})", "(C+ and C- stable)"},
      {R"({"sigma":10,"rho":17.5,"beta":1})", "(C+ and C- at rho_H)"},
      {R"({"sigma":10,"rho":17.6,"beta":1})", "(C+ and C- unstable, past rho_H)"},
  };
  for (const auto& side : sides) {
    const std::vector<FigureRecord> at = subject_figures(request("lorenz_equilibria", side.inputs));
    ASSERT_EQ(at.size(), 1u);
    EXPECT_TRUE(has(at[0].caption, side.state)) << side.inputs << ": " << at[0].caption;
  }

  struct Case {
    std::optional<std::string> verdict;
    bool stable;
  } cases[] = {{"marginal (rho = 1)", false},
               {"asymptotically stable", true},
               {"globally asymptotically stable", true},
               {"stable", true},
               {"unstable", false},
               {std::nullopt, false}};
  for (const Case& c : cases) EXPECT_EQ(lorenz_origin_stable(c.verdict), c.stable) << c.verdict.value_or("none");
}

TEST(HopfThreshold, Field) {
  const std::vector<FigureRecord> records =
      subject_figures(request("lorenz_hopf_threshold", R"({"sigma":10,"beta":2.6666666666666665})"));
  ASSERT_EQ(records.size(), 1u);
  const FigureRecord& r = records[0];
  EXPECT_EQ(r.slug, "lorenz-hopf-threshold-field");
  EXPECT_TRUE(has(r.caption,
                  "over beta from 0.4444 to 4.8 (logarithmic axis) and sigma from 8 to 16: each of the 13 x 9 cells "
                  "is one run of the model, shaded by its value;"));
  EXPECT_EQ(count_of(r.svg, "<rect class=\"vqp-hp\""), 117u);
  EXPECT_TRUE(has(r.svg, ">faint 13.97 to strong 57.45</text>"));

  // A non-positive parameter: no figure, no run.
  const GivenInputs inputs = {{"sigma", num(10)}, {"beta", num(2.6666666666666665)}};
  Outcome answer = solved("lorenz_hopf_threshold", inputs);
  answer.si = {{"sigma", 10}, {"beta", 0}};
  FigureContext context{model_engine(), "lorenz_hopf_threshold", inputs, answer, std::nullopt, 0, 400};
  EXPECT_FALSE(hopf_threshold_figure(context, "").has_value());
  EXPECT_EQ(context.runs, 0u);
}

TEST(AttractorMap, IterationsAreCapped) {
  const std::vector<FigureRecord> records =
      subject_figures(request("logistic_map_lyapunov", R"({"r":2.5,"x0":0.2,"n":1000})"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].slug, "logistic-map-lyapunov-decision");
  EXPECT_TRUE(has(records[0].caption, "each of the 9 x 5 cells is one run of the model with n = 150 iterations,"));
  EXPECT_TRUE(has(records[0].caption, "Marked: the request, r = 2.5, x0 = 0.2: fixed point, Lyapunov exponent -0.6931."));

  // A count that is not whole (through the answer's SI list): the runs take
  // its whole part, the caption shows it as it is.
  const GivenInputs inputs = {{"r", num(2.5)}, {"x0", num(0.2)}, {"n", integer(60)}};
  Outcome answer = solved("logistic_map_lyapunov", inputs);
  answer.si = {{"r", 2.5}, {"x0", 0.2}, {"n", 60.5}};
  FigureContext context{model_engine(), "logistic_map_lyapunov", inputs, answer, std::nullopt, 0, 400};
  const std::optional<FigureRecord> r = attractor_map_figure(context, "");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(has(r->caption, "with n = 60.5 iterations,"));
  EXPECT_EQ(context.runs, 45u);

  // Three answered cells of 45: no figure.
  FigureContext starved{model_engine(), "logistic_map_lyapunov", inputs, answer, std::nullopt, 0, 3};
  EXPECT_FALSE(attractor_map_figure(starved, "").has_value());
}

}  // namespace figures_maps_test
}  // namespace vq
