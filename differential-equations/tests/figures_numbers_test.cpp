// Numbers on the figures of whole requests, the subject's and the planner's:
// a heading, label or legend shortened to its room never shows a cut number,
// and the tick labels of one axis are all different.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "figure_harness.h"

namespace vq {
namespace figures_numbers_test {

using namespace figharness;

TEST(FigureNumbers, NeverCutAndTicksTellApart) {
  struct Case {
    const char* request;
    const char* slug;
    std::vector<std::string> texts;  // text elements the figure shows
    const char* what;
  };
  const Case cases[] = {
      {R"({"key": "logistic_inflection", "inputs": {"P0": 76237.22524281828, )"
       R"("r": 0.15276558671679016, "K": 589283.3119569061}, "clock": false})",
       "logistic-inflection-live-1", {"t_inflection = 12.48; ..."},
       "a heading drops the item whose number does not fit (once \"P_inflection = 2.946...\")"},
      {R"({"key": "robin_eigenvalues", "inputs": {"L": 0.0162501, "h": 5958680.0, "n": 2}, )"
       R"("clock": false})",
       "robin-eigenvalues-stems", {"h = 5.959e+06: lambda2 = 1.495e+05"},
       "the heading keeps the answer whole and leaves out the length (once \"lambda2 = 1.495...\", then \"lambda2 = "
       "1.5e+05\")"},
      {R"({"key": "sturm_liouville_eigenvalues", "inputs": {"bc": "dirichlet-neumann", "L": 0.006252, )"
       R"("n": 721}, "clock": false})",
       "sturm-liouville-eigenvalues-stems", {"L = 0.006252, D-N: lambda721 = 1.311e+11"},
       "a heading whole, its end conditions named as their key names them (once \"...: lambda721...\", then "
       "\"L = 0.006252, dirichlet-neumann: ...\")"},
      {R"({"key": "characteristic_roots", "inputs": {"a": 0.0183, "b": 0.0042, "c": 371448}, )"
       R"("clock": false})",
       "characteristic-roots-live-1", {"r1 = -0.1148 + 4505i; ...", "discriminant = -2.719e+04 at a = 0.0183"},
       "a complex value whole (once \"discriminant = -2.71...\")"},
      {R"({"key": "characteristic_roots", "inputs": {"a": 0.0183, "b": 0.0042, "c": 371448}, )"
       R"("clock": false})",
       "characteristic-roots-complex", {"b = 0.0042: r = -0.1148 + 4505i, ..."},
       "the second root left out whole"},
      {R"({"key": "steady_state_amplitude", "inputs": {"a": 4.3109794685889185, )"
       R"("b": 0.0013852928264913881, "c": 0.07818482093605704, "F0": -314.2183380429353, )"
       R"("w": 3.4377655759213277}, "clock": false})",
       "steady-state-amplitude-response", {"b = 0.005541", "b = 0.002771", "b = 0.001385", "b = 0.0006926"},
       "legend labels whole in two rows (once \"b...5541\", \"b...2771\", \"b = 0.001385\", \"b = 0.000...\")"},
      {R"({"key": "second_order_homogeneous_ivp", "inputs": {"a": 478.13638418504746, "b": 0.0, )"
       R"("c": -143.0934822021089, "y0": 30.936417784266517, "v0": -1.424818222259114, )"
       R"("t": 0.001109816835989877}, "clock": false})",
       "second-order-homogeneous-ivp-live-2", {"30.934", "30.9345", "30.935", "30.9355", "30.936"},
       "y ticks once 30.93, 30.93, 30.93, 30.94, 30.94"},
      {R"({"key": "backward_euler_method", "inputs": {"f": "(-1.283)*y + (-0.038)*t", "t0": 0.0, )"
       R"("y0": -0.27475, "h": 4.06607e-06, "n": 10000}, "clock": false})",
       "backward-euler-method-steps",
       {"-0.27475", "-0.274745", "-0.27474", "-0.274735", "-0.27473", "-0.274725", "-0.27472"},
       "y ticks once -0.2747 seven times"},
      {R"({"key": "euler_method", "inputs": {"f": "t + y", "t0": 3710.25, "y0": 1, "h": 0.0001, )"
       R"("n": 100}, "clock": false})",
       "euler-method-steps", {"3710.25", "3710.2505", "3710.251", "3710.2515", "3710.252"},
       "x ticks of the steps"},
      {R"({"key": "runge_kutta_4", "inputs": {"f": "t + y", "t0": -125.4, "y0": -0.3, )"
       R"("h": 0.0001, "n": 64}, "clock": false})",
       "runge-kutta-4-steps", {"-125.4", "-125.3995", "-125.399", "-125.3985", "-125.398"}, "x ticks of the steps"},
      {R"({"key": "euler_error_exponential", "inputs": {"k": -0.08, "y0": -158.6, "h": 0.0002, )"
       R"("n": 80}, "clock": false})",
       "euler-error-exponential-steps", {"-158.6", "-158.58", "-158.56", "-158.54", "-158.52"},
       "y ticks of the steps"},
      {R"({"key": "euler_error_exponential", "inputs": {"k": -0.08, "y0": -158.6, "h": 0.0002, )"
       R"("n": 80}, "clock": false})",
       "euler-error-exponential-live-2",
       {"-158.55", "-158.5", "-158.45", "-158.4", "-158.35", "-158.3", "-158.25"}, "y ticks of a live figure"},
      {R"({"key": "logistic_harvesting", "inputs": {"r": 9, "K": 374574, "H": 18}, "clock": false})",
       "logistic-harvesting-live-1", {"374566", "374568", "374570", "374572"},
       "y ticks once 3.746e+05 four times"},
  };
  for (const Case& c : cases) {
    const std::vector<FigureRecord> records = all_figures(c.request);
    const auto found = std::find_if(records.begin(), records.end(), [&](const FigureRecord& r) {
      return r.slug == c.slug;
    });
    ASSERT_NE(found, records.end()) << c.slug;
    std::vector<std::string> texts;
    for (const figcheck::DrawnText& t : figcheck::figure_layout(found->svg).texts) texts.push_back(t.text);
    for (const std::string& want : c.texts)
      EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << c.what << ": " << want;
    // Every figure of the request: no cut number, no tick label twice on an
    // axis.
    for (const FigureRecord& r : records) {
      const figcheck::FigureLayout layout = figcheck::figure_layout(r.svg);
      EXPECT_EQ(figcheck::cut_number_faults(layout), std::vector<std::string>{}) << r.slug;
      EXPECT_EQ(figcheck::repeated_tick_faults(layout), std::vector<std::string>{}) << r.slug;
    }
  }
}

}  // namespace figures_numbers_test
}  // namespace vq
