// The damping-case map, the resonance curve, the frequency response and the
// initial value problem against c.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "figure_harness.h"

namespace vq {
namespace figures_oscillators_test {

using namespace figharness;

// The cells of a category map: its rects that are not legend swatches.
size_t map_cells(const std::string& svg) {
  const std::regex cell(
      "<rect (?:class=\"vqp-b[234]?\"|fill=\"#[0-9a-f]{8}\") x=\"[^\"]*\" y=\"[^\"]*\" "
      "width=\"([^\"]*)\" height=\"([^\"]*)\"/>");
  size_t n = 0;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), cell); it != std::sregex_iterator(); ++it)
    if ((*it)[1] != "12" || (*it)[2] != "10") ++n;
  return n;
}

TEST(Verdicts, TextsAndCounts) {
  const std::vector<AnswerValue> values = {{"a", JsonValue(true), ""},   {"b", JsonValue("overdamped"), ""},
                                           {"c", json_parse("2").value, ""}, {"a", JsonValue(false), ""}};
  EXPECT_EQ(output_verdict_text(values, "a"), "yes");
  EXPECT_EQ(output_verdict_text(values, "b"), "overdamped");
  EXPECT_EQ(output_verdict_text(values, "c"), std::nullopt);
  EXPECT_EQ(output_verdict_text(values, "d"), std::nullopt);

  std::vector<CategoryCell> cells;
  for (size_t i = 0; i < 150; ++i) cells.push_back({i, 0, "underdamped"});
  for (size_t i = 0; i < 15; ++i) cells.push_back({i, 1, "overdamped"});
  EXPECT_EQ(verdict_counts_text(cells, {"underdamped", "overdamped"}), "underdamped: 150 cells, overdamped: 15 cells");
}

TEST(DampingCaseMap, ThroughTheFiguresEntry) {
  const std::vector<FigureRecord> records =
      subject_figures(request("damped_oscillator_parameters", R"({"m":1,"c":3,"k":4})"));
  ASSERT_EQ(records.size(), 1u);
  const FigureRecord& r = records[0];
  EXPECT_EQ(r.slug, "damped-oscillator-parameters-decision");
  EXPECT_EQ(r.title, "Where the damping case changes");
  EXPECT_EQ(r.caption,
            "The damping case over c from 0 to 8.8 and m from 0.25 to 3: each of the 15 x 11 cells is one run of the "
            "model, coloured by the verdict it returned (undamped: 11 cells, underdamped: 80 cells, overdamped: 74 "
            "cells). Other input: k = 4. Marked: the request, c = 3, m = 1: underdamped (damping ratio 0.75). Your "
            "inputs: m = 1, c = 3, k = 4.");
  EXPECT_EQ(map_cells(r.svg), 165u);
  EXPECT_TRUE(has(r.svg, ">k = 4: underdamped</text>"));
}

TEST(DampingCaseMap, RangeOfC) {
  struct Case {
    const char* inputs;
    const char* range;
  } cases[] = {
      {R"({"m":1,"c":0,"k":4})", "over c from 0 to 2 and m"},     // zeta 0
      {R"({"m":1,"c":3,"k":9})", "over c from 0 to 13.2 and m"},  // zeta 0.5
  };
  for (const Case& c : cases) {
    const std::vector<FigureRecord> records = subject_figures(request("damped_oscillator_parameters", c.inputs));
    ASSERT_EQ(records.size(), 1u) << c.inputs;
    EXPECT_TRUE(has(records[0].caption, c.range)) << records[0].caption;
  }
  // A mass that is not positive (here through the answer's SI value): no
  // figure, no run.
  const GivenInputs inputs = {{"m", num(1)}, {"c", num(3)}, {"k", num(4)}};
  Outcome answer = solved("damped_oscillator_parameters", inputs);
  for (double m : {0.0, -1.0}) {
    answer.si = {{"m", m}, {"c", 3}, {"k", 4}};
    FigureContext context{model_engine(), "damped_oscillator_parameters", inputs, answer, std::nullopt, 0, 400};
    EXPECT_FALSE(damping_case_map_figure(context, "").has_value());
    EXPECT_EQ(context.runs, 0u);
  }
}

TEST(Resonance, ThroughTheFiguresEntry) {
  const std::vector<FigureRecord> peak =
      subject_figures(request("practical_resonance", R"({"m":1,"c":0.5,"k":4,"F0":1})"));
  ASSERT_EQ(peak.size(), 1u);
  EXPECT_EQ(peak[0].slug, "practical-resonance-response");
  EXPECT_TRUE(has(peak[0].caption,
                  "at 61 frequencies from 0.04 to 5 (natural frequency 2 from the model). Marked: the "
                  "practical-resonance frequency w_r = 1.969 and peak amplitude 1.008. Your inputs:"));
  EXPECT_EQ(count_of(peak[0].svg, "stroke-dasharray"), 1u);
  EXPECT_TRUE(has(peak[0].svg, ">w_r = 1.969, peak 1.008</text>"));

  const std::vector<FigureRecord> flat =
      subject_figures(request("practical_resonance", R"({"m":1,"c":4,"k":4,"F0":1})"));
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_TRUE(has(flat[0].caption, "The damping is too large for a peak: the amplitude only falls (largest 0.25)."));
  EXPECT_TRUE(has(flat[0].svg, ">no peak: largest 0.25</text>"));
  EXPECT_EQ(count_of(flat[0].svg, "stroke-dasharray"), 0u);
}

TEST(Resonance, WithoutAPeakTheAxisKeepsTheCurve) {
  // Heavy damping: the amplitude falls from F0 / k = 155 at w = 0 to 0.28
  // at the lowest frequency drawn. The axis ends over the curve, which would
  // otherwise run flat along the bottom of an axis up to 155; the largest
  // amplitude stays named in the label.
  const std::vector<FigureRecord> r = subject_figures(request(
      "practical_resonance", R"({"m":0.006212912518674993,"c":129.4544663884964,"k":0.0023353697156051362,)"
                             R"("F0":0.36189040412738654})"));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(has(r[0].svg, ">no peak: largest 155</text>"));
  EXPECT_TRUE(has(r[0].caption, "the amplitude only falls (largest 155)."));
  EXPECT_FALSE(has(r[0].svg, ">150</text>"));
  EXPECT_EQ(figcheck::narrow_data_faults(figcheck::figure_layout(r[0].svg)), std::vector<std::string>{});
}

TEST(Resonance, NoNaturalFrequencyNoRuns) {
  // omega0 comes from a run of damped_oscillator_parameters; with m refused
  // there the figure stops after that one run.
  const GivenInputs inputs = {{"m", num(1)}, {"c", num(0.5)}, {"k", num(4)}, {"F0", num(1)}};
  Outcome answer = solved("practical_resonance", inputs);
  answer.si = {{"m", -1}, {"c", 0.5}, {"k", 4}, {"F0", 1}};
  FigureContext context{model_engine(), "practical_resonance", inputs, answer, std::nullopt, 0, 400};
  EXPECT_FALSE(resonance_figure(context, "").has_value());
  EXPECT_EQ(context.runs, 1u);
}

TEST(FrequencyResponse, ThroughTheFiguresEntry) {
  const std::vector<FigureRecord> records =
      subject_figures(request("steady_state_amplitude", R"({"a":1,"b":0.5,"c":4,"F0":1,"w":1.5})"));
  ASSERT_EQ(records.size(), 1u);
  const FigureRecord& r = records[0];
  EXPECT_EQ(r.slug, "steady-state-amplitude-response");
  EXPECT_TRUE(has(r.svg, "viewBox=\"0 0 520 680\""));
  for (const char* b : {">b = 0.25</text>", ">b = 0.5</text>", ">b = 1</text>", ">b = 2</text>"})
    EXPECT_EQ(count_of(r.svg, b), 2u) << b;
  EXPECT_TRUE(has(r.caption,
                  "for 4 damping coefficients. Marked: the request w = 1.5, amplitude 0.5252, phase lag 0.4049 rad, "
                  "gain 0.5252."));
  EXPECT_TRUE(has(r.svg, "clip-path=\"url(#vqm-steady-state-amplitude-response-k0)\""));
  EXPECT_TRUE(has(r.svg, "clip-path=\"url(#vqm-steady-state-amplitude-response-k1)\""));

  // Above 2.5 omega0 the range ends at 1.2 w.
  const std::vector<FigureRecord> high =
      subject_figures(request("steady_state_amplitude", R"({"a":1,"b":0.5,"c":4,"F0":1,"w":10})"));
  ASSERT_EQ(high.size(), 1u);
  EXPECT_TRUE(has(high[0].svg, ">12</text>"));
}

TEST(FrequencyResponse, RequestFarFromTheNaturalFrequency) {
  // a = 1e-9: omega0 = 6.3e4, far above the request's w = 1.5. The range
  // starts a fifth below w and spans five decades on a log axis, where the
  // curves fall from the request's amplitude instead of running flat far
  // right of it.
  const std::vector<FigureRecord> records =
      subject_figures(request("steady_state_amplitude", R"({"a":1e-9,"b":0.5,"c":4,"F0":2,"w":1.5})"));
  ASSERT_EQ(records.size(), 1u);
  const FigureRecord& r = records[0];
  for (const char* tick : {">10</text>", ">100</text>", ">1000</text>", ">1e+04</text>", ">1e+05</text>"})
    EXPECT_EQ(count_of(r.svg, tick), 2u) << tick;
  // Each panel's curves start at w / 1.2, just left of the request's point.
  const figcheck::PlotInk ink = figcheck::plot_ink(r.svg);
  std::vector<double> marks, starts;
  for (const figcheck::InkElement& e : ink.elements) {
    if (e.tag == "circle" && e.cls == "vqp-m") marks.push_back(e.cx);
    // A curve, not the short line of its legend key.
    if (e.tag == "path" && e.cls == "vqp-c" && !e.subpaths.empty() && e.subpaths.front().size() > 2)
      starts.push_back(e.subpaths.front().front().first);
  }
  ASSERT_EQ(marks.size(), 2u);
  ASSERT_EQ(starts.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_LT(starts[i], marks[i]);
    EXPECT_GT(starts[i], marks[i] - 10);
  }
  EXPECT_EQ(figcheck::log_tick_faults(figcheck::figure_layout(r.svg)), std::vector<std::string>{});
}

TEST(IvpFamily, ThroughTheFiguresEntry) {
  const std::vector<FigureRecord> records =
      subject_figures(request("second_order_homogeneous_ivp", R"({"a":1,"b":0,"c":4,"y0":1,"v0":0,"t":1})"));
  ASSERT_EQ(records.size(), 1u);
  const FigureRecord& r = records[0];
  EXPECT_EQ(r.slug, "second-order-homogeneous-ivp-curve-2");
  EXPECT_TRUE(has(r.caption,
                  "y(t) against c from 0.4 to 40 on a logarithmic axis, one curve for each initial value y0 (1, 0.5, "
                  "2), 31 points per curve computed by the model, other inputs as entered. Marked: the request, c = "
                  "4, y = -0.4161."));
  EXPECT_TRUE(has(r.svg, "text-anchor=\"middle\">1</text>"));
  EXPECT_TRUE(has(r.svg, "text-anchor=\"middle\">10</text>"));
  for (const char* name : {">y0 = 1</text>", ">y0 = 0.5</text>", ">y0 = 2</text>"}) EXPECT_TRUE(has(r.svg, name));

  // c <= 0: an even range of 5 either side, no remark on the axis; y0 = 0
  // takes 0, 0.5 and 1.
  const std::vector<FigureRecord> even =
      subject_figures(request("second_order_homogeneous_ivp", R"({"a":1,"b":0,"c":-1,"y0":0,"v0":1,"t":1})"));
  ASSERT_EQ(even.size(), 1u);
  EXPECT_TRUE(has(even[0].caption, "y(t) against c from -6 to 4, one curve for each initial value y0 (0, 0.5, 1),"));
}

}  // namespace figures_oscillators_test
}  // namespace vq
