// The damping-case map, the resonance curve, the frequency response and the
// initial value problem against c.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
  EXPECT_TRUE(has(flat[0].caption,
                  "at 61 frequencies from 0.04 to 5 (natural frequency 2 from the model). The damping is too large "
                  "for a peak: the amplitude only falls from its largest, 0.25, at w = 0. Marked: w = 0, largest "
                  "amplitude 0.25."));
  // The whole label beside the ring would have its leader along the curve
  // that starts there: the shorter form stands below, its leader clear.
  EXPECT_TRUE(has(flat[0].svg, ">largest 0.25</text>"));
  EXPECT_EQ(count_of(flat[0].svg, "stroke-dasharray"), 0u);
}

// The pixel of a value on a panel's axis, and the request's mark.
struct Drawn {
  figcheck::PlotInk ink;
  explicit Drawn(const std::string& svg) : ink(figcheck::plot_ink(svg)) {}
  double pixel(int panel, bool x, double v) const {
    for (const figcheck::PlotAxis& a : ink.axes)
      if (a.panel == panel && a.x == x)
        if (const std::optional<double> px = figcheck::axis_pixel_of(a, v)) return *px;
    ADD_FAILURE() << "no axis to place " << v;
    return 0;
  }
  const figcheck::InkElement& mark(int panel) const {
    for (const figcheck::InkElement& e : ink.elements)
      if (e.tag == "circle" && e.cls == "vqp-m" && e.panel == panel) return e;
    static const figcheck::InkElement none;
    ADD_FAILURE() << "no mark";
    return none;
  }
  // The highest pixel of the curve of a class in a panel, inside its frame.
  double top(int panel, std::string_view cls) const {
    double top = 1e9;
    for (const auto& [p, frame] : ink.frames) {
      if (p != panel) continue;
      for (const figcheck::InkElement& e : ink.elements)
        if (e.panel == panel && e.tag == "path" && e.cls == cls && !e.dashed)
          for (const auto& sub : e.subpaths)
            if (sub.size() > 2)
              for (const auto& [x, y] : sub)
                if (figcheck::box_holds(figcheck::grown(frame, 0.5), x, y)) top = std::min(top, y);
    }
    return top;
  }
};

TEST(Resonance, ANarrowPeakIsDrawnToItsTop) {
  // Q = 100: the peak at w_r = 10 is a pixel and a half wide, and 61 even
  // frequencies once stepped over it, drawing a curve that rose to 0.38
  // under the mark of the peak 1.
  const std::vector<FigureRecord> r =
      subject_figures(request("practical_resonance", R"({"m":1,"c":0.1,"k":100,"F0":1})"));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(has(r[0].svg, ">w_r = 10, peak 1</text>"));
  const figcheck::FigureLayout layout = figcheck::figure_layout(r[0].svg);
  EXPECT_EQ(figcheck::curve_mark_faults(layout), std::vector<std::string>{});
  EXPECT_EQ(figcheck::unresolved_curve_faults(layout), std::vector<std::string>{});
  const Drawn drawn(r[0].svg);
  const int panel = drawn.ink.frames.front().first;
  EXPECT_NEAR(drawn.top(panel, "vqp-c"), drawn.mark(panel).cy, 1);
  EXPECT_NEAR(drawn.mark(panel).cy, drawn.pixel(panel, false, 1.0000125), 1);
}

TEST(Resonance, WithoutAPeakTheLargestIsMarkedAtZero) {
  // The amplitude falls from its largest, |F0| / k = 23.3 at w = 0, where
  // the steady-state capability takes no frequency: the answer starts the
  // curve, and the mark stands there, not at the first frequency run
  // (0.0113, where the amplitude is 20.25).
  const std::vector<FigureRecord> r = subject_figures(request(
      "practical_resonance", R"({"m":0.0968479733049964,"c":1.5520914084912587,"k":0.030630908935122138,)"
                             R"("F0":-0.7137455106033449})"));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(has(r[0].svg, ">no peak: largest 23.3</text>"));
  EXPECT_TRUE(has(r[0].caption, "Marked: w = 0, largest amplitude 23.3."));
  const Drawn drawn(r[0].svg);
  const int panel = drawn.ink.frames.front().first;
  EXPECT_NEAR(drawn.mark(panel).cx, drawn.pixel(panel, true, 0), 0.5);
  EXPECT_NEAR(drawn.mark(panel).cy, drawn.pixel(panel, false, 23.3014799566), 0.5);
  EXPECT_EQ(figcheck::curve_mark_faults(figcheck::figure_layout(r[0].svg)), std::vector<std::string>{});

  // Heavy damping: the amplitude falls from F0 / k = 155 at w = 0 to 0.28
  // by the grid's first frequency. On a linear axis up to 155 the curve
  // would run flat along its bottom; on a logarithmic one it shows the fall
  // from the marked largest value.
  const std::vector<FigureRecord> heavy = subject_figures(request(
      "practical_resonance", R"({"m":0.006212912518674993,"c":129.4544663884964,"k":0.0023353697156051362,)"
                             R"("F0":0.36189040412738654})"));
  ASSERT_EQ(heavy.size(), 1u);
  EXPECT_TRUE(has(heavy[0].svg, ">no peak: largest 155</text>"));
  EXPECT_TRUE(has(heavy[0].caption, "the amplitude only falls from its largest, 155, at w = 0 (a logarithmic axis "
                                    "shows the fall). Marked: w = 0, largest amplitude 155."));
  for (const char* tick : {">0.01</text>", ">1</text>", ">100</text>"}) EXPECT_TRUE(has(heavy[0].svg, tick)) << tick;
  const figcheck::FigureLayout layout = figcheck::figure_layout(heavy[0].svg);
  EXPECT_EQ(figcheck::narrow_data_faults(layout), std::vector<std::string>{});
  EXPECT_EQ(figcheck::log_tick_faults(layout), std::vector<std::string>{});
  EXPECT_EQ(figcheck::curve_mark_faults(layout), std::vector<std::string>{});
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
                  "at 41 evenly spaced forcing frequencies, and more where a curve bends, for 4 damping coefficients. "
                  "Marked: the request w = 1.5, amplitude 0.5252, phase lag 0.4049 rad, gain 0.5252."));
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
  // starts a fifth below w and spans five decades on a log axis (its ticks
  // in one notation), where the curves fall from the request's amplitude
  // instead of running flat far right of it.
  const std::vector<FigureRecord> records =
      subject_figures(request("steady_state_amplitude", R"({"a":1e-9,"b":0.5,"c":4,"F0":2,"w":1.5})"));
  ASSERT_EQ(records.size(), 1u);
  const FigureRecord& r = records[0];
  for (const char* tick : {">10</text>", ">100</text>", ">1000</text>", ">10000</text>", ">100000</text>"})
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

TEST(FrequencyResponse, NarrowPeaksDrawnToTheirTops) {
  // Light damping (Q of 3300 at b): 41 even frequencies once drew the four
  // damping values as one curve peaking at 0.11. Each curve now rises to its
  // own peak |F0| / (d sqrt(c/a - d^2 / (4 a^2))), 46 down to 5.7, on the
  // plot; the request's point lies on its own curve in both panels.
  const double a = 38.96597590349777, b = 0.017832706468199667, c = 90.9214149508384, f0 = -0.6220897399219186;
  const std::vector<FigureRecord> records = subject_figures(request(
      "steady_state_amplitude", R"({"a":38.96597590349777,"b":0.017832706468199667,"c":90.9214149508384,)"
                                R"("F0":-0.6220897399219186,"w":0.12681980417366306})"));
  ASSERT_EQ(records.size(), 1u);
  const figcheck::FigureLayout layout = figcheck::figure_layout(records[0].svg);
  EXPECT_EQ(figcheck::curve_mark_faults(layout), std::vector<std::string>{});
  EXPECT_EQ(figcheck::unresolved_curve_faults(layout), std::vector<std::string>{});
  const Drawn drawn(records[0].svg);
  const int top_panel = drawn.ink.frames.front().first;
  const double frame_top = drawn.ink.frames.front().second.top;
  const char* classes[] = {"vqp-c", "vqp-c2", "vqp-c3", "vqp-c4"};
  const double dampings[] = {0.5 * b, b, 2 * b, 4 * b};
  for (size_t i = 0; i < 4; ++i) {
    const double d = dampings[i];
    const double peak = std::fabs(f0) / (d * std::sqrt(c / a - d * d / (4 * a * a)));
    const double px = drawn.pixel(top_panel, false, peak);
    // The amplitudes span four decades: a logarithmic axis holds every peak
    // and the request's value beside them.
    EXPECT_GT(px, frame_top) << "b = " << d << ", peak " << peak;
    EXPECT_NEAR(drawn.top(top_panel, classes[i]), std::max(px, frame_top), 1) << "b = " << d << ", peak " << peak;
  }
}

TEST(IvpFamily, ThroughTheFiguresEntry) {
  const std::vector<FigureRecord> records =
      subject_figures(request("second_order_homogeneous_ivp", R"({"a":1,"b":0,"c":4,"y0":1,"v0":0,"t":1})"));
  ASSERT_EQ(records.size(), 1u);
  const FigureRecord& r = records[0];
  EXPECT_EQ(r.slug, "second-order-homogeneous-ivp-curve-2");
  EXPECT_TRUE(has(r.caption,
                  "y(t) against c from 0.4 to 40 on a logarithmic axis, one curve for each initial value y0 (1, 0.5, "
                  "2), 31 evenly spaced points per curve and more where it bends, computed by the model, other inputs "
                  "as entered. Marked: the request, c = 4, y = -0.4161."));
  EXPECT_EQ(figcheck::curve_mark_faults(figcheck::figure_layout(r.svg)), std::vector<std::string>{});
  EXPECT_EQ(figcheck::unresolved_curve_faults(figcheck::figure_layout(r.svg)), std::vector<std::string>{});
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
