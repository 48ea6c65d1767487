// Phase lines and harvesting: every function value a run of slope_field.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "figure_checks.h"
#include "figure_harness.h"

namespace vq {
namespace figures_phase_line_test {

using namespace figharness;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The answer of autonomous_equilibria for f with its equilibria and
// stability replaced.
Outcome equilibria_answer(const GivenInputs& inputs, const char* equilibria, const char* stability) {
  Outcome answer = solved("autonomous_equilibria", inputs);
  for (AnswerValue& v : answer.values) {
    if (v.name == "equilibria") v.value = json_parse(equilibria).value;
    if (v.name == "stability") v.value = json_parse(stability).value;
  }
  return answer;
}

TEST(ModelFunctions, TermsRangesAndTexts) {
  EXPECT_EQ(number_term(3.2), "3.2");
  EXPECT_EQ(number_term(1000), "1000");
  EXPECT_EQ(number_term(-0.5), "(-0.5)");
  EXPECT_EQ(number_term(1e-7), "0.0000001");
  EXPECT_EQ(finite_value_range({kNaN, 2, kInf, -1}), (std::pair{-1.0, 2.0}));
  EXPECT_EQ(finite_value_range({kNaN}), std::nullopt);
  const std::vector<PlotPoint> above = {{0, 2}, {1, 5}};
  EXPECT_EQ(finite_y_range_with({&above}, 0), (std::pair{0.0, 5.0}));
  EXPECT_EQ(json_texts(json_parse(R"(["stable", 2, null])").value.items()),
            (std::vector<std::string>{"stable", "", ""}));
  EXPECT_EQ(equilibrium_labels({0, 1, 2}, {"unstable", "stable"}),
            (std::vector<std::string>{"y = 0 (unstable)", "y = 1 (stable)"}));
}

TEST(ModelFunctions, SlopeIsOneRun) {
  const GivenInputs inputs = {{"f", text("y*(1 - y)")}};
  const Outcome answer = solved("autonomous_equilibria", inputs);
  FigureContext context{model_engine(), "autonomous_equilibria", inputs, answer, std::nullopt, 0, 2};
  EXPECT_EQ(model_slope(context, "t - y", 3, 1), 2.0);
  EXPECT_EQ(model_slope(context, "1/y", 0, 0), std::nullopt);  // refused by the model
  EXPECT_EQ(context.runs, 2u);
  EXPECT_EQ(model_slope(context, "t - y", 3, 1), std::nullopt);  // at the limit
  EXPECT_EQ(context.runs, 2u);
}

TEST(PhaseLine, ThroughTheFiguresEntry) {
  const std::vector<FigureRecord> records = subject_figures(request("autonomous_equilibria", R"j({"f":"y*(1 - y)"})j"));
  ASSERT_EQ(records.size(), 1u);
  const FigureRecord& r = records[0];
  EXPECT_EQ(r.slug, "autonomous-equilibria-phase-line");
  EXPECT_EQ(r.title, "Phase line: equilibria and their stability");
  EXPECT_EQ(r.caption,
            "Phase line of y' = y*(1 - y): f(y) evaluated by the model at 41 points (curve); arrows on the axis show "
            "where y moves between equilibria (y grows where f > 0). Marked: the model's equilibria y = 0 (unstable), "
            "y = 1 (stable). The model gives count = 2. Your inputs: f = y*(1 - y).");
  // Three arrows (shaft and head each), the unstable dot in series 3, the
  // stable one in series 0.
  EXPECT_EQ(count_of(r.svg, "<path class=\"vqp-d\" d=\"M"), 3u);
  EXPECT_EQ(count_of(r.svg, "<circle class=\"vqp-d4\""), 1u);
  EXPECT_EQ(count_of(r.svg, "<circle class=\"vqp-d\""), 1u);
  EXPECT_TRUE(has(r.svg, ">y = 0 unstable</text>"));
  EXPECT_TRUE(has(r.svg, ">y = 1 stable</text>"));
}

TEST(PhaseLine, FabricatedAnswers) {
  const GivenInputs inputs = {{"f", text("y*(1 - y)")}};
  {
    // Nine equilibria: no figure, no run.
    const Outcome answer = equilibria_answer(inputs, "[0,1,2,3,4,5,6,7,8]", "[]");
    FigureContext context{model_engine(), "autonomous_equilibria", inputs, answer, std::nullopt, 0, 400};
    EXPECT_FALSE(phase_line_figure(context, "").has_value());
    EXPECT_EQ(context.runs, 0u);
  }
  {
    // Equilibria 0 and 0.1: pad 1, the curve starts at -1 (axis -1.126..1.226).
    const Outcome answer = equilibria_answer(inputs, "[0, 0.1]", R"(["unstable", "stable"])");
    FigureContext context{model_engine(), "autonomous_equilibria", inputs, answer, std::nullopt, 0, 400};
    const std::optional<FigureRecord> r = phase_line_figure(context, "");
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(has(r->svg, "<path class=\"vqp-c3\" d=\"M117.9,"));
    EXPECT_EQ(context.runs, 41u + 3u);
  }
  {
    // A stability list shorter than the equilibria: the unpaired one is in
    // series 3 with an empty stability; the caption lists the pairs only.
    const Outcome answer = equilibria_answer(inputs, "[0, 1]", R"(["stable"])");
    FigureContext context{model_engine(), "autonomous_equilibria", inputs, answer, std::nullopt, 0, 400};
    const std::optional<FigureRecord> r = phase_line_figure(context, "");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(count_of(r->svg, "<circle class=\"vqp-d4\""), 1u);
    EXPECT_TRUE(has(r->svg, ">y = 1 </text>"));
    EXPECT_TRUE(has(r->caption, "Marked: the model's equilibria y = 0 (stable)."));
  }
  {
    // Stability that is not a list: no figure.
    const Outcome answer = equilibria_answer(inputs, "[0, 1]", R"("stable")");
    FigureContext context{model_engine(), "autonomous_equilibria", inputs, answer, std::nullopt, 0, 400};
    EXPECT_FALSE(phase_line_figure(context, "").has_value());
  }
}

// The labels of a phase line's equilibria keep off every line drawn, their
// own curve's included, and off the ring of the first: beside their dot, a
// leader away, or left out with the caption naming them.
TEST(PhaseLine, LabelsKeepOffTheCurve) {
  struct Case {
    const char* key;
    const char* inputs;
    std::vector<const char*> labels;
  } cases[] = {
      // The parabola runs steeply through the rows under y = 1.483.
      {"autonomous_equilibria", R"j({"f":"y^2 - 2.2"})j", {"y = -1.483 stable", "y = 1.483 unstable"}},
      {"autonomous_equilibria", R"j({"f":"y*(1 - y)"})j", {"y = 0 unstable", "y = 1 stable"}},
      {"autonomous_equilibria", R"j({"f":"y^3 - y"})j", {"y = -1 unstable", "y = 0 stable", "y = 1 unstable"}},
      {"logistic_harvesting", R"j({"r":1.8063654897683152,"K":172699.48810538356,"H":646.6})j",
       {"358.7 unstable", "1.723e+05 stable"}},
      {"logistic_harvesting", R"j({"r":0.5,"K":1000,"H":100})j", {"276.4 unstable", "723.6 stable"}},
  };
  for (const Case& c : cases) {
    const std::vector<FigureRecord> records = subject_figures(request(c.key, c.inputs));
    ASSERT_EQ(records.size(), 1u) << c.inputs;
    const FigureRecord& r = records[0];
    const figcheck::FigureLayout layout = figcheck::figure_layout(r.svg);
    EXPECT_EQ(figcheck::label_over_line_faults(layout), std::vector<std::string>{}) << c.inputs;
    EXPECT_EQ(figcheck::overlap_faults(layout), std::vector<std::string>{}) << c.inputs;
    EXPECT_EQ(figcheck::far_label_faults(layout), std::vector<std::string>{}) << c.inputs;
    for (const char* label : c.labels)
      EXPECT_TRUE(has(r.svg, std::string(">") + label + "</text>") ||
                  has(r.caption, std::string("\"") + label + "\""))
          << c.inputs << ": " << label << "\n" << r.caption;
  }
}

TEST(Harvesting, ThroughTheFiguresEntry) {
  const std::vector<FigureRecord> records =
      subject_figures(request("logistic_harvesting", R"({"r":0.5,"K":1000,"H":100})"));
  ASSERT_EQ(records.size(), 1u);
  const FigureRecord& r = records[0];
  EXPECT_EQ(r.slug, "logistic-harvesting-phase-line");
  EXPECT_EQ(r.caption.rfind("Logistic growth with constant harvesting, y' = r y (1 - y/K) - H, r = 0.5, K = 1000: the "
                            "growth rate evaluated by the model at 33 populations for H = 100 (solid, with arrows "
                            "showing where y moves), no harvest and the model's critical harvest 125 (dashed). "
                            "Marked: the equilibria y = 276.4 (unstable) and y = 723.6 (stable).",
                            0),
            0u);
  for (const char* legend : {">no harvest</text>", ">critical H = 125</text>", ">H = 100</text>"})
    EXPECT_TRUE(has(r.svg, legend)) << legend;
  // The curves of no harvest and of the critical one are dashed, and so
  // are their keys.
  EXPECT_EQ(count_of(r.svg, "stroke-dasharray=\"6 4\" d=\"M"), 5u);  // the zero line, two curves, two keys
}

// A harvest within a pixel of the critical one: the dashed critical curve
// would lie hidden under the request's; it is drawn over it, its dashes
// showing the request's line between them, and the caption says so. A
// harvest well below it keeps the drawing order.
TEST(Harvesting, ACurveAlongTheRequestsIsDrawnOverIt) {
  const std::vector<FigureRecord> near =
      subject_figures(request("logistic_harvesting", R"({"r":0.5,"K":2000,"H":249.8})"));
  ASSERT_EQ(near.size(), 1u);
  const std::string& svg = near[0].svg;
  const size_t request_curve = svg.find(R"(<path class="vqp-c" d="M)");
  const size_t critical_curve = svg.find(R"(<path class="vqp-c3" stroke-dasharray="6 4" d="M)");
  ASSERT_NE(request_curve, std::string::npos);
  ASSERT_NE(critical_curve, std::string::npos);
  EXPECT_GT(critical_curve, request_curve);
  EXPECT_TRUE(has(near[0].caption, "The critical harvest's curve runs along the request's, within a pixel, dashed "
                                   "over it."));
  EXPECT_EQ(figcheck::hidden_key_faults(figcheck::figure_layout(svg)), std::vector<std::string>{});
  const std::vector<FigureRecord> apart =
      subject_figures(request("logistic_harvesting", R"({"r":0.5,"K":1000,"H":100})"));
  ASSERT_EQ(apart.size(), 1u);
  EXPECT_LT(apart[0].svg.find(R"(<path class="vqp-c3" stroke-dasharray="6 4" d="M)"),
            apart[0].svg.find(R"(<path class="vqp-c" d="M)"));
  EXPECT_FALSE(has(apart[0].caption, "dashed over it"));
}

TEST(Harvesting, CurveAndArrows) {
  const GivenInputs inputs = {{"r", num(0.5)}, {"K", num(1000)}, {"H", num(100)}};
  const Outcome answer = solved("logistic_harvesting", inputs);
  FigureContext context{model_engine(), "logistic_harvesting", inputs, answer, std::nullopt, 0, 400};
  // The right-hand side as the model reads it: at y = 0 the growth rate is -H.
  const std::vector<PlotPoint> curve = harvest_curve(0.5, 1000, {0, 500}, context, 100);
  ASSERT_EQ(curve.size(), 2u);
  EXPECT_EQ(curve[0].y, -100);
  EXPECT_EQ(curve[1].y, 25);

  const std::optional<FigureRecord> r = harvesting_figure(context, "");
  ASSERT_TRUE(r.has_value());
  // Arrows at 138.2 (left), 500 (right, from the point at 515.625) and 911.8
  // (left), each 50 long: the x axis is -66..1166 over 408 pixels.
  const auto px = [](double x) { return svg_fixed1(96 + 408 * (x + 66) / 1232); };
  const double y_low = 500 - std::sqrt(250000 - 200000);
  const double y_high = 500 + std::sqrt(250000 - 200000);
  struct Arrow {
    double m, d;
  } arrows[] = {{y_low / 2, -25}, {500, 25}, {(y_high + 1100) / 2, -25}};
  for (const Arrow& a : arrows)
    EXPECT_TRUE(has(r->svg, "d=\"M" + px(a.m - a.d) + ",")) << a.m;
  EXPECT_EQ(context.runs, 2u + 99u);  // the two above, then three curves of 33
}

}  // namespace figures_phase_line_test
}  // namespace vq
