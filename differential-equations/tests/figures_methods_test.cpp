// Euler's error and the steps of the one-step methods, one run per step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figure_harness.h"

namespace vq {
namespace figures_methods_test {

using namespace figharness;

GivenInputs method_inputs(double n) {
  return {{"f", text("y")}, {"t0", num(0)}, {"y0", num(1)}, {"h", num(0.1)}, {"n", integer(static_cast<int64_t>(n))}};
}

TEST(EulerError, StepCounts) {
  struct Case {
    int64_t n;
    uint64_t runs;
    const char* steps;
    const char* mark;
    bool marker;
  } cases[] = {{2, 4, "after n = 1 ... 4 steps.", "Marked: after 2 steps Euler gives", true},
               {100, 30, "after n = 1 ... 30 steps.", "The request, n = 100, y_euler = ", false}};
  for (const Case& c : cases) {
    const GivenInputs inputs = {{"k", num(-1)}, {"y0", num(1)}, {"h", num(0.1)}, {"n", integer(c.n)}};
    const Outcome answer = solved("euler_error_exponential", inputs);
    FigureContext context{model_engine(), "euler_error_exponential", inputs, answer, std::nullopt, 0, 400};
    const std::optional<FigureRecord> r = euler_error_figure(context, "");
    ASSERT_TRUE(r.has_value()) << c.n;
    EXPECT_EQ(context.runs, c.runs);
    EXPECT_TRUE(has(r->caption, c.steps)) << r->caption;
    EXPECT_TRUE(has(r->caption, c.mark)) << r->caption;
    // At n = 100 the request's point lies far beyond the plotted steps: no
    // marker, and the caption says so.
    EXPECT_EQ(has(r->svg, "class=\"vqp-k\""), c.marker) << c.n;
    EXPECT_EQ(layout_faults(r->svg), std::vector<std::string>{}) << c.n;
  }
  // The third run refused: the start and two steps.
  const GivenInputs inputs = {{"k", num(1)}, {"y0", num(1)}, {"h", num(0.1)}, {"n", integer(10)}};
  const Outcome answer = solved("euler_error_exponential", inputs);
  FigureContext context{model_engine(), "euler_error_exponential", inputs, answer, std::nullopt, 0, 2};
  const std::optional<FigureRecord> r = euler_error_figure(context, "");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(has(r->caption, "after n = 1 ... 2 steps."));
  FigureContext starved{model_engine(), "euler_error_exponential", inputs, answer, std::nullopt, 0, 1};
  EXPECT_FALSE(euler_error_figure(starved, "").has_value());

  const std::vector<FigureRecord> tool =
      subject_figures(request("euler_error_exponential", R"({"k":1,"y0":1,"h":0.1,"n":10})"));
  ASSERT_EQ(tool.size(), 1u);
  EXPECT_EQ(tool[0].slug, "euler-error-exponential-steps");
  EXPECT_TRUE(has(tool[0].caption, "Marked: after 10 steps Euler gives 2.594 against 2.718 (error 0.1245)."));
}

// At k = 0 every step keeps y0, which the model holds to twelve digits:
// typed with seventeen, the start stood one bit above the steps and the y
// axis spanned that bit with the single tick "0.3".
TEST(EulerError, StillValuesGetAReadableAxis) {
  const std::vector<FigureRecord> r = subject_figures(request(
      "euler_error_exponential", R"({"k":0.0,"y0":0.30000000000000004,"h":1098.0781089193056,"n":26})"));
  ASSERT_EQ(r.size(), 1u);
  const figcheck::FigureLayout layout = figcheck::figure_layout(r[0].svg);
  EXPECT_EQ(figcheck::log_tick_faults(layout), std::vector<std::string>{});
  EXPECT_EQ(figcheck::repeated_tick_faults(layout), std::vector<std::string>{});
  EXPECT_TRUE(has(r[0].svg, R"(text-anchor="end">0.3</text>)"));
}

TEST(MethodSteps, ThroughTheFiguresEntry) {
  const char* inputs = R"({"f":"y","t0":0,"y0":1,"h":0.1,"n":10})";
  const std::vector<FigureRecord> euler = subject_figures(request("euler_method", inputs));
  ASSERT_EQ(euler.size(), 1u);
  EXPECT_EQ(euler[0].title, "Steps of the Euler's method against a fine solution");
  EXPECT_TRUE(has(euler[0].caption,
                  "with n = 1 ... 10, and a fourth-order solution with steps h/10 (also the model). At t = 1: "
                  "Euler's method 2.594, fourth order with small steps 2.718. Marked: the request, n = 10, y_n = "
                  "2.594 at t = 1."));
  EXPECT_FALSE(has(euler[0].caption, "beside"));
  EXPECT_EQ(count_of(euler[0].svg, ">Euler's method</text>"), 1u);

  const std::vector<FigureRecord> midpoint = subject_figures(request("midpoint_method", inputs));
  ASSERT_EQ(midpoint.size(), 1u);
  EXPECT_TRUE(has(midpoint[0].caption,
                  ", beside Euler's method with the same step, and a fourth-order solution with steps h/10 (also the "
                  "model)."));
  EXPECT_TRUE(has(midpoint[0].caption, "At t = 1: midpoint method 2.714, fourth order with small steps 2.718."));
  EXPECT_TRUE(has(midpoint[0].svg, ">Midpoint method</text>"));

  const std::vector<FigureRecord> rk = subject_figures(request("runge_kutta_4", inputs));
  ASSERT_EQ(rk.size(), 1u);
  // The method's name with its first letter upper-cased, whole: too long for
  // a legend label with "method", it goes without; the legend's three
  // entries take two rows, the oldest beside the title. The fine solution
  // agrees with the method within a pixel and lies under its line: its key
  // says so, and the caption.
  EXPECT_TRUE(has(rk[0].svg, ">Fourth-order Runge-Kutta</text>"));
  EXPECT_TRUE(has(rk[0].svg, R"(<text class="vqp-lt" x="339.1" y="20">4th order, h/10 (hidden)</text>)"));
  EXPECT_TRUE(has(rk[0].caption, "The fourth-order solution with steps h/10 agrees with the method within a pixel "
                                 "here, and lies under its line."));
}

TEST(MethodSteps, StepCountsAndRuns) {
  struct Case {
    const char* key;
    double n;
    uint64_t steps;
    uint64_t runs;
  } cases[] = {{"midpoint_method", 3, 8, 24}, {"midpoint_method", 50, 20, 60}, {"euler_method", 10, 10, 20}};
  for (const Case& c : cases) {
    const GivenInputs inputs = method_inputs(c.n);
    const Outcome answer = solved(c.key, inputs);
    FigureContext context{model_engine(), c.key, inputs, answer, std::nullopt, 0, 400};
    const std::optional<FigureRecord> r = method_steps_figure(context, "some method");
    ASSERT_TRUE(r.has_value()) << c.key << c.n;
    EXPECT_TRUE(has(r->caption, "with n = 1 ... " + std::to_string(c.steps) + ",")) << r->caption;
    EXPECT_EQ(context.runs, c.runs) << c.key << c.n;
  }
  // The method's fifth run refused (runs 13 onwards): start and four steps,
  // the comparison at the fourth.
  const GivenInputs inputs = method_inputs(10);
  const Outcome answer = solved("midpoint_method", inputs);
  FigureContext context{model_engine(), "midpoint_method", inputs, answer, std::nullopt, 0, 12};
  const std::optional<FigureRecord> r = method_steps_figure(context, "midpoint method");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(has(r->caption, "with n = 1 ... 4, beside") && has(r->caption, "At t = 0.4: midpoint method"))
      << r->caption;
  // The last reference refused: no comparison clause.
  FigureContext edge{model_engine(), "midpoint_method", inputs, answer, std::nullopt, 0, 11};
  const std::optional<FigureRecord> q = method_steps_figure(edge, "midpoint method");
  ASSERT_TRUE(q.has_value());
  EXPECT_FALSE(has(q->caption, "fourth order with small steps")) << q->caption;
}

}  // namespace figures_methods_test
}  // namespace vq
