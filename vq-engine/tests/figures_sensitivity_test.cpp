#include "figures/sensitivity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "figure_checks.h"
#include "figure_test_engine.h"
#include "figures/figkit.h"
#include "figures/planner.h"
#include "svg_render.h"

namespace vq {
namespace figures_sensitivity_test {

using namespace figtest;

const char* kProcedures = R"json(
  {"key": "motion", "name": "Motion", "primary": "v", "native": true,
   "inputs": [{"symbol": "m", "kind": "mass", "meaning": "Mass of the body"},
              {"symbol": "n", "kind": "number", "type": "integer", "meaning": "number of steps", "required": false}],
   "outputs": [{"symbol": "v", "kind": "speed", "meaning": "Velocity"},
               {"symbol": "ok", "kind": "boolean", "meaning": "Within the limit"}]})json";

// What the procedure answers at (m, n); none refuses the inputs.
std::function<std::optional<double>(double, double)> g_velocity;
std::function<std::optional<std::string>(double, double)> g_verdict;
std::function<uint64_t(double)> g_cost;
std::vector<double> g_masses;
// Whether v is written as a whole number, as a count is.
bool g_whole = false;

class SensitivityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    procedures().clear();
    procedures()["motion"] = [](const CoercedInputs& in) -> NativeResult {
      const double m = num(in, "m"), n = in.contains("n") ? num(in, "n") : 0;
      g_masses.push_back(m);
      if (!spend_steps(g_cost(m))) return NativeFailure{};
      std::optional<double> v = g_velocity(m, n);
      if (!v) return NativeInputError{"no motion"};
      std::optional<std::string> verdict = g_verdict(m, n);
      JsonValue ok = verdict ? JsonValue(*verdict) : JsonValue(true);
      if (verdict && (*verdict == "yes" || *verdict == "no")) ok = JsonValue(*verdict == "yes");
      return answer({{"v", g_whole ? integer(static_cast<int64_t>(*v)) : number(*v)}, {"ok", ok}});
    };
    g_velocity = [](double m, double) { return 10 / m; };
    g_verdict = [](double, double) { return std::optional<std::string>("yes"); };
    g_cost = [](double) { return uint64_t{0}; };
    g_whole = false;
    engine = make_engine(model_with(kProcedures));
  }
  struct Run {
    std::optional<BuiltFigure> figure;
    size_t solves = 0;
  };
  // The figure of the first ranked knob of these inputs with n samples.
  Run figure_for(const GivenInputs& given, size_t n = 9, uint64_t runs = 120) {
    Outcome answer = solve(engine, "motion", given, std::nullopt);
    EXPECT_EQ(answer.outcome, "SOLVED") << answer.message;
    AnswerView view = read_answer_view(engine, "motion", answer, answer_outputs(engine, "motion", answer), given);
    SampleBudget budget = make_sample_budget(engine, "motion", std::nullopt, runs, std::nullopt, false);
    calibrate_sample_budget(budget, 2000);
    std::vector<Knob> knobs = find_knobs(budget, view);
    Run run;
    if (knobs.empty()) return run;
    g_masses.clear();
    run.figure = sensitivity_figure(budget, view, knobs.front(), n);
    run.solves = g_masses.size();
    return run;
  }
  Engine engine;
};

TEST_F(SensitivityTest, CurveWithTitleMarkerAndCaption) {
  Run run = figure_for({{"m", in_text("2 kg")}});
  ASSERT_TRUE(run.figure);
  EXPECT_EQ(run.figure->title, "Velocity as mass of the body varies");
  // Nine even samples, the user's own the answer shown, and a quarter as
  // many again where 10 / m turns steeply near 0.5, which they do not
  // resolve.
  EXPECT_EQ(run.figure->caption,
            "Velocity as m runs from 0.5 to 3.5 kg, every other input as you entered it (11 solutions). In places "
            "the curves turn faster than their samples resolve, and the lines there only join the samples. Marked: "
            "your m = 2 kg gives v = 5.");
  EXPECT_EQ(run.solves, 10u);
  for (size_t i = 8; i < g_masses.size(); ++i) EXPECT_LT(g_masses[i], 2) << "a sample where the curve turns least";
  EXPECT_NE(run.figure->body.find(">Velocity (m/s)</text>"), std::string::npos);
  EXPECT_NE(run.figure->body.find(">v = 5 at m = 2</text>"), std::string::npos);
  EXPECT_NE(run.figure->body.find(">Mass of the body (kg)</text>"), std::string::npos);
  testsvg::SvgRender r = testsvg::render_svg(svg_frame("vqr-motion-1", run.figure->title, run.figure->caption,
                                                       run.figure->body, 340));
  EXPECT_TRUE(r.ok()) << r.error;
}

TEST_F(SensitivityTest, CountsJumpWhereTheyChange) {
  // A count of 1, 3 and 2 over m from 0.5 to 3.5: nine even samples put
  // each jump somewhere in a gap of 51 pixels; halving the gaps round the
  // jumps brackets each change within a pixel, where its step rises or
  // falls.
  const double rises = 1.2345, falls = 2.7182;
  g_velocity = [&](double m, double) { return m < rises ? 1.0 : m < falls ? 3.0 : 2.0; };
  g_whole = true;
  Run run = figure_for({{"m", in_text("2 kg")}});
  ASSERT_TRUE(run.figure);
  const double pixel = 3.0 / kPlotWidth;
  for (const double jump : {rises, falls}) {
    double below = 0.5, above = 3.5;
    for (double m : g_masses) {
      if (m < jump) below = std::max(below, m);
      if (m >= jump) above = std::min(above, m);
    }
    EXPECT_LE(above - below, pixel) << jump;
  }
}

TEST_F(SensitivityTest, NothingMovesNoFigure) {
  g_velocity = [](double, double) { return 3.0; };
  EXPECT_FALSE(figure_for({{"m", in_text("2 kg")}}).figure);
  // Five categories do not shade, and the numbers are flat: nothing.
  g_verdict = [](double m, double) { return std::optional<std::string>("c" + std::to_string(static_cast<int>(m * 4))); };
  EXPECT_FALSE(figure_for({{"m", in_float(2)}}).figure);
}

TEST_F(SensitivityTest, VerdictWithoutCurveIsNoFigure) {
  // The verdict changes and the value does not: bands alone would be a
  // plot with nothing drawn in it.
  g_velocity = [](double, double) { return 3.0; };
  g_verdict = [](double m, double) { return std::optional<std::string>(m > 2.2 ? "no" : "yes"); };
  EXPECT_FALSE(figure_for({{"m", in_float(2)}}).figure);
}

TEST_F(SensitivityTest, TinyValuesDrawTheirCurve) {
  // Values of 1e-12 change by less than 1e-9 while the verdict changes:
  // their curve is drawn over the bands, with the request's point.
  g_velocity = [](double m, double) { return 1e-12 / m; };
  g_verdict = [](double m, double) { return std::optional<std::string>(m > 2.2 ? "no" : "yes"); };
  Run run = figure_for({{"m", in_float(2)}});
  ASSERT_TRUE(run.figure);
  EXPECT_EQ(run.figure->title, "Velocity as mass of the body varies");
  EXPECT_NE(run.figure->body.find("<path class=\"vqp-c\""), std::string::npos);
  EXPECT_NE(run.figure->body.find("class=\"vqp-m\""), std::string::npos);
  EXPECT_NE(run.figure->caption.find("Marked: your m = 2 kg gives v = 5e-13."), std::string::npos)
      << run.figure->caption;
  EXPECT_TRUE(run.figure->caption.ends_with(" Shaded by within the limit: yes, no.")) << run.figure->caption;
  // "yes" in the first colour and "no" grey, as every figure draws them, and
  // keys that say what the bands answer.
  EXPECT_NE(run.figure->body.find("<rect class=\"vqp-s\" "), std::string::npos) << run.figure->body;
  EXPECT_NE(run.figure->body.find("<rect class=\"vqp-s4\" "), std::string::npos);
  EXPECT_NE(run.figure->body.find(">Within the limit: yes</text>"), std::string::npos);
  EXPECT_NE(run.figure->body.find(">Within the limit: no</text>"), std::string::npos);
  // A tiny value next to zero may be what a cancellation leaves: values
  // that touch or cross zero draw no curve, and bands alone no figure.
  g_velocity = [](double m, double) { return 1e-15 * (m - 2); };
  EXPECT_FALSE(figure_for({{"m", in_float(2)}}).figure);
}

TEST_F(SensitivityTest, CountsTickWholeNumbers) {
  // The integer input n answers only from 1 to 3: its axis runs from 0.88
  // to 3.12, where a plain axis would tick every half.
  g_velocity = [](double, double n) { return n >= 1 && n <= 3 ? std::optional<double>(10 * n + 0.5) : std::nullopt; };
  Run run = figure_for({{"m", in_float(2)}, {"n", in_int(2)}});
  ASSERT_TRUE(run.figure);
  EXPECT_EQ(run.figure->title, "Velocity as number of steps varies");
  for (const char* tick : {">1</text>", ">2</text>", ">3</text>"})
    EXPECT_NE(run.figure->body.find(tick), std::string::npos) << tick;
  for (const char* tick : {">1.5</text>", ">2.5</text>"}) EXPECT_EQ(run.figure->body.find(tick), std::string::npos) << tick;
}

TEST_F(SensitivityTest, TwoGoodSamplesDrawOnlyWholeNumbers) {
  // Answers only at the user's value and one neighbour.
  g_velocity = [](double m, double n) -> std::optional<double> {
    if (m != 2 && m != 1.4) return std::nullopt;
    return n + m;
  };
  EXPECT_FALSE(figure_for({{"m", in_float(2)}}).figure);
  g_velocity = [](double, double n) -> std::optional<double> {
    if (n != 5 && n != 4) return std::nullopt;
    return n;
  };
  Run run = figure_for({{"n", in_int(5)}, {"m", in_float(2)}});
  ASSERT_TRUE(run.figure);
  // The unanswered values beyond the two answers are not drawn and not
  // counted; the two are dots, and the caption says why.
  EXPECT_EQ(run.figure->caption,
            "Velocity as n runs from 4 to 5, every other input as you entered it (2 solutions). Each dot is the "
            "answer at a whole value of n, which takes no values in between, so no line joins them. Marked: your n "
            "= 5 gives v = 5.");
}

// Answers off the plot, where the range keeps to the request's (the others
// dwarf it), are counted in the caption however few: a line cut at the
// plot's edge would read as data that ends there. Those of a whole-number
// input are dots, no line joining them; one off the plot is left out, and
// said so.
TEST_F(SensitivityTest, AnswersOffThePlotAreCounted) {
  g_velocity = [](double m, double) -> std::optional<double> { return m < 0.7 ? -5 : m > 3 ? 1e6 : 10 / m; };
  Run run = figure_for({{"m", in_float(2)}});
  ASSERT_TRUE(run.figure);
  const std::string& caption = run.figure->caption;
  EXPECT_NE(caption.find(" of them v lies off the plot, its line cut at the plot's edge."), std::string::npos)
      << caption;
  const figcheck::FigureLayout layout = figcheck::figure_layout(svg_frame("vqr-s", "T", caption, run.figure->body, 340));
  EXPECT_EQ(figcheck::uncounted_cut_line_faults(layout), std::vector<std::string>{});

  g_velocity = [](double, double n) -> std::optional<double> { return n == 6 ? -1e9 : n + 0.5; };
  run = figure_for({{"n", in_int(2)}, {"m", in_float(2)}});
  ASSERT_TRUE(run.figure);
  EXPECT_NE(run.figure->caption.find(" For one of them v lies off the plot, and it is left out."), std::string::npos)
      << run.figure->caption;
  const figcheck::FigureLayout dots =
      figcheck::figure_layout(svg_frame("vqr-s", "T", run.figure->caption, run.figure->body, 340));
  EXPECT_EQ(figcheck::joined_whole_number_faults(dots, [](std::string_view l) { return l == "number of steps"; }),
            std::vector<std::string>{});
  EXPECT_EQ(run.figure->body.find(R"(<path class="vqp-c" d=")"), std::string::npos) << run.figure->body;
}

TEST_F(SensitivityTest, TooLongValues) {
  // Samples at 0.5, 0.875, ..., 3.5: 2.75 alone, or 2.375 and 2.75, run past their step cap.
  struct Case {
    double slow_from;
    const char* sentence;
  } cases[] = {
      {2.6, " 1 value that would take too long to compute here is left out."},
      {2.3, " 2 values that would take too long to compute here are left out."},
  };
  for (const Case& c : cases) {
    g_cost = [&](double m) { return m > c.slow_from && m < 2.8 ? uint64_t{10000000} : uint64_t{0}; };
    Run run = figure_for({{"m", in_float(2)}});
    ASSERT_TRUE(run.figure);
    EXPECT_NE(run.figure->caption.find(c.sentence), std::string::npos) << run.figure->caption;
  }
}

TEST_F(SensitivityTest, NarrowingFillsTheAnsweringRegion) {
  g_velocity = [](double m, double) -> std::optional<double> {
    if (m < 1.7 || m > 2.3) return std::nullopt;
    return 10 / m;
  };
  Run run = figure_for({{"m", in_float(2)}});
  ASSERT_TRUE(run.figure);
  // 8 first samples, then between 7 and 24 new values between the neighbours of the answers, and at most
  // 2 more where the curve through them bends.
  EXPECT_GE(run.solves, 8u + 7u);
  EXPECT_LE(run.solves, 8u + 24u + 2u);
  for (size_t i = 8; i < g_masses.size(); ++i) {
    EXPECT_GT(g_masses[i], 1.625);
    EXPECT_LT(g_masses[i], 2.375);
  }
}

TEST_F(SensitivityTest, StepsWalkOutFromTheUserValue) {
  g_velocity = [](double, double n) -> std::optional<double> { return n * n; };
  Outcome answer = solve(engine, "motion", {{"n", in_int(100)}, {"m", in_float(2)}}, std::nullopt);
  GivenInputs given = {{"n", in_int(100)}, {"m", in_float(2)}};
  AnswerView view = read_answer_view(engine, "motion", answer, answer_outputs(engine, "motion", answer), given);
  Knob k = knob_candidates(view).front();
  k.scale = ScaleClass::Steps;
  k.series = view.main_series;
  SampleBudget budget = make_sample_budget(engine, "motion", std::nullopt, 120, std::nullopt, false);
  calibrate_sample_budget(budget, 2000);
  g_masses.clear();
  std::optional<BuiltFigure> f = sensitivity_figure(budget, view, k, 9);
  ASSERT_TRUE(f);
  EXPECT_EQ(g_masses.size(), 15u);  // 16 good samples with the user's, then the walk ends
  EXPECT_TRUE(f->caption.starts_with("Velocity as n runs from 92 to 107, every other input as you entered it (16 "
                                     "solutions)."))
      << f->caption;
}

TEST_F(SensitivityTest, ANumberInsideATextReadsAsASentence) {
  // f is "{k}*x": the answer is k times 2.
  const char* text_model = R"json(
    {"key": "scaled", "name": "Scaled", "primary": "s", "native": true,
     "inputs": [{"symbol": "f", "kind": "number", "type": "text", "meaning": "right-hand side"}],
     "outputs": [{"symbol": "s", "kind": "number", "meaning": "value at x = 2"}]})json";
  procedures()["scaled"] = [](const CoercedInputs& in) -> NativeResult {
    return answer({{"s", number(2 * std::stod(text(in, "f")))}});
  };
  Engine scaled = make_engine(model_with(text_model));
  std::vector<FigureRecord> records =
      build_figures(scaled, "scaled", {{"f", in_text("3*x")}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                    false);
  ASSERT_GE(records.size(), 1u);
  EXPECT_EQ(records[0].title, "Value at x = 2 as the number 3 in f (3*x) varies");
  EXPECT_NE(records[0].caption.find(" Marked: the number 3 in f, as you wrote it, gives s = 6."), std::string::npos)
      << records[0].caption;
}

// A number the text writes twice ("2*x^2", a coefficient and an exponent)
// gives two figures, each saying which of the two it varies.
TEST_F(SensitivityTest, EachOfANumberWrittenTwiceSaysWhichItIs) {
  const char* text_model = R"json(
    {"key": "power", "name": "Power", "primary": "s", "native": true,
     "inputs": [{"symbol": "f", "kind": "number", "type": "text", "meaning": "right-hand side"}],
     "outputs": [{"symbol": "s", "kind": "number", "meaning": "value at x = 2"}]})json";
  procedures()["power"] = [](const CoercedInputs& in) -> NativeResult {
    double a = 0, b = 0;
    if (std::sscanf(text(in, "f").c_str(), "%lf*x^%lf", &a, &b) != 2) return NativeInputError{"no power"};
    return answer({{"s", number(a * std::pow(2.0, b))}});
  };
  Engine power = make_engine(model_with(text_model));
  std::vector<FigureRecord> records =
      build_figures(power, "power", {{"f", in_text("2*x^2")}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                    false);
  std::vector<std::string> titles;
  for (const FigureRecord& r : records) titles.push_back(r.title);
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Value at x = 2 as the first 2 in f (2*x^2) varies"), titles.end())
      << ::testing::PrintToString(titles);
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Value at x = 2 as the power 2 in f (2*x^2) varies"),
            titles.end());
  for (const FigureRecord& r : records) {
    // The power is whole, its answers dots, and the caption says why; the
    // coefficient is a real number, swept as one.
    if (r.title.find("power") != std::string::npos) {
      EXPECT_NE(r.caption.find(" Each dot is the answer at a whole value of the power 2 in f, which takes no values "
                               "in between, so no line joins them. Marked: the power 2 in f, as you wrote it, gives "
                               "s = 8."),
                std::string::npos)
          << r.caption;
    }
    if (r.title.find("first") != std::string::npos) {
      EXPECT_EQ(r.caption.find("Each dot"), std::string::npos) << r.caption;
      EXPECT_NE(r.caption.find(" as the first 2 in f runs from 0.5 to 3.5,"), std::string::npos) << r.caption;
    }
  }
}

TEST_F(SensitivityTest, PlannerKinds) {
  const char* vector_model = R"json(
    {"key": "vec", "name": "Vec", "primary": "s", "native": true,
     "inputs": [{"symbol": "u", "kind": "number", "type": "vector", "meaning": "weights"}],
     "outputs": [{"symbol": "s", "kind": "number", "meaning": "sum"}]})json";
  procedures()["vec"] = [](const CoercedInputs& in) -> NativeResult {
    const auto& u = std::get<std::vector<double>>(in.at("u"));
    return answer({{"s", number(u[0] + 2 * u[1])}});
  };
  Engine vec = make_engine(model_with(vector_model));
  std::vector<FigureRecord> records =
      build_figures(vec, "vec", {{"u", in_text("1, 2")}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[0].kind, "sensitivity");
  EXPECT_EQ(records[0].title, "Sum as weights, entry 2 varies");
  EXPECT_EQ(records[1].kind, "sensitivity");
  EXPECT_EQ(records[1].title, "Sum as weights, entry 1 varies");
}

}  // namespace figures_sensitivity_test
}  // namespace vq
