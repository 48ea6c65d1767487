#include "figures/figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "figure_harness.h"

namespace vq {
namespace figures_test {

using namespace figharness;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SubjectFigureDispatcher, KeysAreMatchedExactly) {
  const GivenInputs inputs = {{"a", num(1)}, {"b", num(2)}, {"c", num(5)}};
  const Outcome answer = solved("characteristic_roots", inputs);
  for (const char* key : {"mixing_tank", "Characteristic_roots", "characteristic_roots ", "", "Slope_field", "slope_field "}) {
    FigureContext context{model_engine(), key, inputs, answer, std::nullopt, 0, kSubjectFigureRuns};
    std::vector<FigureRecord> out;
    build_native_figures(out, context);
    EXPECT_TRUE(out.empty()) << key;
    EXPECT_EQ(context.runs, 0u) << key;
  }
  EXPECT_TRUE(subject_figures(R"({"key":"mixing_tank","inputs":{"V":100,"Q":5,"c_in":2,"x0":0,"t":10},"clock":false})")
                  .empty());
}

TEST(SubjectFigureDispatcher, FiguresInTableOrder) {
  // heat_ftcs_steps: stability map, heat map, steps; without a verdict for
  // the map the list starts with the heat map.
  const GivenInputs inputs = {{"u", text("0, 50, 100, 50, 0")}, {"r", num(0.25)}, {"n", integer(1)}};
  Outcome answer = solved("heat_ftcs_steps", inputs);
  auto kinds = [&]() {
    FigureContext context{model_engine(), "heat_ftcs_steps", inputs, answer, std::nullopt, 0, kSubjectFigureRuns};
    std::vector<FigureRecord> out;
    build_native_figures(out, context);
    std::vector<std::string> k;
    for (const FigureRecord& r : out) k.push_back(r.kind);
    return k;
  };
  EXPECT_EQ(kinds(), (std::vector<std::string>{"decision", "heatmap", "profiles"}));
  answer.values.erase(std::remove_if(answer.values.begin(), answer.values.end(),
                                     [](const AnswerValue& v) { return v.name == "stable_ratio"; }),
                      answer.values.end());
  EXPECT_EQ(kinds(), (std::vector<std::string>{"heatmap", "profiles"}));
}

TEST(SubjectFigureDispatcher, TableKeysAreCapabilities) {
  for (const FigureCall& call : figure_calls()) EXPECT_TRUE(is_capability_key(call.key)) << call.key;
}

TEST(SubjectFigureDispatcher, NumberInputsPreferTheAnswersSiValue) {
  const GivenInputs inputs = {{"a", text("1")}, {"b", num(2)}, {"c", num(5)}};
  Outcome answer = solved("characteristic_roots", inputs);
  FigureContext context{model_engine(), "characteristic_roots", inputs, answer, std::nullopt, 0, 400};
  EXPECT_EQ(figure_number_input(context, "a"), 1.0);
  // Only the first SI entry of a name counts; when it is not finite the
  // user's value is read instead.
  answer.si = {{"b", kNaN}, {"b", 7}};
  EXPECT_EQ(figure_number_input(context, "b"), 2.0);
  answer.si = {{"b", 7}};
  EXPECT_EQ(figure_number_input(context, "b"), 7.0);
  EXPECT_EQ(figure_number_input(context, "zz"), std::nullopt);
}

TEST(SubjectFigureRoutines, RangesStemsAndTexts) {
  EXPECT_EQ(finite_y_range({{0, kNaN}, {1, kInf}}, {{2, -kInf}}), std::nullopt);
  EXPECT_EQ(finite_y_range({{0, kNaN}, {1, 3}}, {}), (std::pair{3.0, 3.0}));
  EXPECT_EQ(finite_y_range({{0, 2}}, {{5, -1}, {6, kNaN}}), (std::pair{-1.0, 2.0}));
  EXPECT_EQ(finite_x_range({{kNaN, 1}, {4, 1}, {-2, kNaN}}), (std::pair{-2.0, 4.0}));
  EXPECT_EQ(finite_x_range({{kInf, 1}}), std::nullopt);

  Plot plot = plot_new(AxisScale{0, 1, 0, 1, false}, AxisScale{0, 1, 0, 1, false}, "", "", "");
  draw_stems(plot, {{100, 0}, {200, 50}});
  EXPECT_EQ(plot.plot_layer,
            "<path class=\"vqp-c\" d=\"M100.0,0.0 L100.0,0.0\"/><circle class=\"vqp-d\" cx=\"100.0\" cy=\"0.0\" "
            "r=\"4.0\"/><path class=\"vqp-c\" d=\"M200.0,0.0 L200.0,50.0\"/><circle class=\"vqp-d\" cx=\"200.0\" "
            "cy=\"50.0\" r=\"4.0\"/>");

  EXPECT_EQ(leading_value_texts({{1, 1.0 / 3}, {2, 12345}, {3, 0}}, 6),
            (std::vector<std::string>{"0.3333", "1.234e+04", "0"}));
  EXPECT_EQ(leading_value_texts({{1, 1}, {2, 2}, {3, 3}}, 2), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(append_ellipsis("1, 2"), "1, 2, ...");
}

}  // namespace figures_test
}  // namespace vq
