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

  // Data x at pixel x, data y 100 pixels down: both stems inside the plot.
  Plot plot = plot_new(AxisScale{0, 1, 0, 1, false}, AxisScale{0, 1, 100, 101, false}, "", "", "");
  draw_stems(plot, {{100, 0}, {200, 50}});
  EXPECT_EQ(plot.plot_layer,
            "<path class=\"vqp-c\" d=\"M100.0,100.0 L100.0,100.0\"/><circle class=\"vqp-d\" cx=\"100.0\" cy=\"100.0\" "
            "r=\"4.0\"/><path class=\"vqp-c\" d=\"M200.0,100.0 L200.0,150.0\"/><circle class=\"vqp-d\" cx=\"200.0\" "
            "cy=\"150.0\" r=\"4.0\"/>");

  EXPECT_EQ(leading_value_texts({{1, 1.0 / 3}, {2, 12345}, {3, 0}}, 6),
            (std::vector<std::string>{"0.3333", "1.234e+04", "0"}));
  EXPECT_EQ(leading_value_texts({{1, 1}, {2, 2}, {3, 3}}, 2), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(append_ellipsis("1, 2"), "1, 2, ...");
}

// The texts of one class in a document, in order: "vqp-ht" the values on
// its cells, "vqp-t" its tick labels (where its plot's ranges run).
std::vector<std::string> texts_of_class(const std::string& svg, std::string_view cls) {
  return figcheck::texts_of_class(figcheck::figure_layout(svg), cls);
}

// Requests at the far ends of their inputs. Every figure, the subject's and
// the generic ones, keeps its texts apart and within the figure and rings
// the request on the plot; a map or plot that did not reach the request
// reaches it now, and its caption says how far.
TEST(SubjectFigureLayout, ExtremeRequestsStayReadable) {
  struct Case {
    const char* label;
    std::string request;
    const char* slug;     // the figure looked at closer
    const char* caption;  // a text of its caption
    const char* svg;      // a text of its document
  } cases[] = {
      {"damping far past critical",
       request("damped_oscillator_parameters",
               R"j({"m": 0.004707973078437178, "c": 63.97883417977891, "k": 0.014593341416566803})j"),
       "damped-oscillator-parameters-decision",
       "The damping case over c from 0 to 63.98 and m from 0.001177 to 0.01412: each of the 15 x 11 cells",
       R"j(<circle class="vqp-k" cx="482.1" cy="208.5" r="8"/>)j"},
      {"explicit steps past the map's nine",
       request("heat_ftcs_steps", R"j({"u": [0.013751594, -0.15595742, -0.0055215985, -0.56756665, -3.0237404, )j"
                                  R"j(-0.01719093, -52.637899], "r": 0.0634128, "n": 100})j"),
       "heat-ftcs-steps-decision", "over r from 0.04167 to 1.042 and n from 1 to 100: each of the 13 x 9 cells",
       R"j(<circle class="vqp-k" cx="125.8" cy="56.5" r="8"/>)j"},
      {"close equilibria",
       request("autonomous_equilibria",
               R"j({"f": "(-3)*(y - (-8/3))*(y^2 - (7))*(y - (-3/2))*(y - (-1))*(y - (5))*(y^2 - (3/7))"})j"),
       "autonomous-equilibria-phase-line", "Marked: the model's equilibria y = -2.667 (unstable), y = -2.646 (stable)",
       ">y = -2.646 stable</text>"},
      {"close poles",
       request("partial_fraction_residues",
               R"j({"F": "(-3*s^4 + 9*s^3 + 7*s^2 + 4*s + 7)/((s - (10/1))*(s - (9/1))*(s - (-2/1))*(s^2 + (2)*s + 3))"})j"),
       "partial-fraction-residues-complex", "-2 (residue -0.2348); 9 (residue 11.15); 10 (residue -13.72);",
       ">9 (residue 11.15)</text>"},
      {"wide y tick labels",
       request("second_order_homogeneous_ivp",
               R"j({"a": -4.164093660025321, "b": -4613.51770478291, "c": 598.7225573952977, )j"
               R"j("y0": 0.008020634082460178, "v0": 0.004731261870135712, "t": 0.0003401680163866926})j"),
       "second-order-homogeneous-ivp-live-2", "", R"j(<rect class="vqp-f" x="104" y="44" width="400" height="234"/>)j"},
      {"r below the attractor map", request("logistic_map_lyapunov", R"j({"r": 0.1, "x0": 0.3, "n": 1000})j"),
       "logistic-map-lyapunov-decision", "for r from 0.1 to 3.4 (clear of r = 1 and r = 3, where the orbit settles "
       "slowly) and x0 from 0.05 to 0.95: each of the 10 x 5 cells",
       R"j(<circle class="vqp-k" cx="117.9" cy="207.4" r="8"/>)j"},
      {"a point near the plate's corner",
       request("laplace_equation_rectangle", R"j({"f": "100", "a": 1, "b": 1, "N": 50, "x": 0.02, "y": 0.03})j"),
       "laplace-equation-rectangle-field", "the model's solution at 140 interior points",
       R"j(<circle class="vqp-k" cx="96.0" cy="278.0" r="8"/>)j"},
      {"determinant below the plane", request("phase_portrait_2x2", R"j({"A": "[[0, 1], [10, 0]]"})j"),
       "phase-portrait-2x2-stability", "Marked: the request's matrix, trace 0, determinant -10: saddle.",
       R"j(<circle class="vqp-k" cx="300.0" cy="256.0" r="8"/>)j"},
  };
  for (const Case& c : cases) {
    const std::vector<FigureRecord> records = records_of(figures_json(model_engine(), c.request));
    size_t looked_at = 0;
    for (const FigureRecord& r : records) {
      EXPECT_EQ(layout_faults(r.svg), std::vector<std::string>{}) << c.label << ": " << r.slug;
      EXPECT_TRUE(testsvg::render_svg(r.svg).ok()) << c.label << ": " << r.slug;
      if (r.slug != c.slug) continue;
      ++looked_at;
      EXPECT_TRUE(has(r.caption, c.caption)) << c.label << ": " << r.caption;
      EXPECT_TRUE(has(r.svg, c.svg)) << c.label;
    }
    EXPECT_EQ(looked_at, 1u) << c.label;
  }

  // The rod's values written with fewer digits where three do not fit their
  // cells (31.75 pixels, "-0.00552" is 49), left out where one does not.
  const std::vector<FigureRecord> rod = subject_figures(cases[1].request);
  ASSERT_EQ(rod.size(), 3u);
  ASSERT_EQ(rod[1].slug, "heat-ftcs-steps-heatmap");
  const std::vector<std::string> values = texts_of_class(rod[1].svg, "vqp-ht");
  ASSERT_GE(values.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(values.begin(), values.begin() + 12),
            (std::vector<std::string>{"0.01", "-0.2", "-0.6", "-3", "-53", "0.01", "-0.1", "-0.7", "-2.7", "-3.5",
                                      "-53", "0.01"}));
}

// Steps and stems beyond the drawn ones: the plot reaches on to the request
// while the drawing keeps half its width and height (the request within one
// drawn span beyond it), and is ringed there; further out the plot keeps the
// ranges of the drawing alone, as at the largest n it draws, and the caption
// says where the request lies instead of claiming a ring.
TEST(SubjectFigureLayout, RequestsBeyondTheDrawnStepsAndStems) {
  struct Case {
    std::string request;
    std::string as_drawn;  // the request at the largest n the figure draws
    const char* slug;
    bool ringed;
    const char* sentence;  // the caption's sentence on the request
  } cases[] = {
      {request("euler_method", R"j({"f": "-y", "t0": 0, "y0": 1, "h": 0.1, "n": 40})j"),
       request("euler_method", R"j({"f": "-y", "t0": 0, "y0": 1, "h": 0.1, "n": 20})j"), "euler-method-steps", true,
       "Marked: the request, n = 40, y_n = 0.01478 at t = 4."},
      {request("euler_method", R"j({"f": "-y", "t0": 0, "y0": 1, "h": 0.1, "n": 41})j"),
       request("euler_method", R"j({"f": "-y", "t0": 0, "y0": 1, "h": 0.1, "n": 20})j"), "euler-method-steps", false,
       "The request, n = 41, y_n = 0.0133 at t = 4.1, lies below and beyond the right edge of the plot (not "
       "ringed)."},
      {request("euler_method", R"j({"f": "t + y", "t0": 0, "y0": 1, "h": 0.1, "n": 50})j"),
       request("euler_method", R"j({"f": "t + y", "t0": 0, "y0": 1, "h": 0.1, "n": 20})j"), "euler-method-steps",
       false, "The request, n = 50, y_n = 228.8 at t = 5, lies above and beyond the right edge of the plot (not "
       "ringed)."},
      {request("runge_kutta_4", R"j({"f": "-y", "t0": 0, "y0": 1, "h": 0.001, "n": 10000})j"),
       request("runge_kutta_4", R"j({"f": "-y", "t0": 0, "y0": 1, "h": 0.001, "n": 20})j"), "runge-kutta-4-steps",
       false, "The request, n = 10000, y_n = 4.54e-05 at t = 10, lies below and beyond the right edge of the plot "
       "(not ringed)."},
      {request("euler_error_exponential", R"j({"k": -1, "y0": 1, "h": 0.1, "n": 60})j"),
       request("euler_error_exponential", R"j({"k": -1, "y0": 1, "h": 0.1, "n": 30})j"),
       "euler-error-exponential-steps", true,
       "Marked: after 60 steps Euler gives 0.001797 against 0.002479 (error 0.0006817)."},
      {request("euler_error_exponential", R"j({"k": -1, "y0": 1, "h": 0.1, "n": 61})j"),
       request("euler_error_exponential", R"j({"k": -1, "y0": 1, "h": 0.1, "n": 30})j"),
       "euler-error-exponential-steps", false,
       "The request, n = 61, y_euler = 0.001617 against y_exact = 0.002243 (error 0.0006256) at t = 6.1, lies beyond "
       "the right edge of the plot (not ringed)."},
      {request("fourier_sine_coefficient", R"j({"f": "x*(1 - x)", "L": 1, "n": 60})j"),
       request("fourier_sine_coefficient", R"j({"f": "x*(1 - x)", "L": 1, "n": 30})j"),
       "fourier-sine-coefficient-stems", true, "Marked: b60 = 0."},
      {request("fourier_sine_coefficient", R"j({"f": "x*(1 - x)", "L": 1, "n": 61})j"),
       request("fourier_sine_coefficient", R"j({"f": "x*(1 - x)", "L": 1, "n": 30})j"),
       "fourier-sine-coefficient-stems", false,
       "The request, b61 = 1.137e-06, lies beyond the right edge of the plot (not ringed)."},
      {request("fourier_sine_coefficient", R"j({"f": "x*(1 - x)", "L": 1, "n": 2298})j"),
       request("fourier_sine_coefficient", R"j({"f": "x*(1 - x)", "L": 1, "n": 30})j"),
       "fourier-sine-coefficient-stems", false,
       "The request, b2298 = 0, lies beyond the right edge of the plot (not ringed)."},
      // Eigenvalues grow as n squared: the height runs out before the width.
      {request("robin_eigenvalues", R"j({"L": 1, "h": 1, "n": 16})j"),
       request("robin_eigenvalues", R"j({"L": 1, "h": 1, "n": 12})j"), "robin-eigenvalues-stems", true,
       "Marked: the request, lambda16 = 2373."},
      {request("robin_eigenvalues", R"j({"L": 1, "h": 1, "n": 17})j"),
       request("robin_eigenvalues", R"j({"L": 1, "h": 1, "n": 12})j"), "robin-eigenvalues-stems", false,
       "The request, lambda17 = 2689, lies above and beyond the right edge of the plot (not ringed)."},
      {request("robin_eigenvalues", R"j({"L": 1, "h": 1, "n": 1000})j"),
       request("robin_eigenvalues", R"j({"L": 1, "h": 1, "n": 12})j"), "robin-eigenvalues-stems", false,
       "The request, lambda1000 = 9.86e+06, lies above and beyond the right edge of the plot (not ringed)."},
      {request("sturm_liouville_eigenvalues", R"j({"bc": "dirichlet-neumann", "L": 1, "n": 17})j"),
       request("sturm_liouville_eigenvalues", R"j({"bc": "dirichlet-neumann", "L": 1, "n": 12})j"),
       "sturm-liouville-eigenvalues-stems", true,
       "Marked: the request, bc = dirichlet-neumann, n = 17, lambda = 2687."},
      {request("sturm_liouville_eigenvalues", R"j({"bc": "dirichlet-neumann", "L": 1, "n": 18})j"),
       request("sturm_liouville_eigenvalues", R"j({"bc": "dirichlet-neumann", "L": 1, "n": 12})j"),
       "sturm-liouville-eigenvalues-stems", false,
       "The request, bc = dirichlet-neumann, n = 18, lambda = 3023, lies above and beyond the right edge of the plot "
       "(not ringed)."},
  };
  auto figure = [](const std::string& request, const char* slug) {
    for (FigureRecord& r : records_of(figures_json(model_engine(), request)))
      if (r.slug == slug) return r;
    ADD_FAILURE() << "no " << slug << " for " << request;
    return FigureRecord{};
  };
  for (const Case& c : cases) {
    const FigureRecord r = figure(c.request, c.slug);
    EXPECT_TRUE(has(r.caption, c.sentence)) << c.request << "\n" << r.caption;
    EXPECT_EQ(has(r.caption, "Marked"), c.ringed) << c.request;
    EXPECT_EQ(count_of(r.svg, "class=\"vqp-k\""), c.ringed ? 1u : 0u) << c.request;
    EXPECT_EQ(layout_faults(r.svg), std::vector<std::string>{}) << c.request;
    EXPECT_EQ(texts_of_class(r.svg, "vqp-t") == texts_of_class(figure(c.as_drawn, c.slug).svg, "vqp-t"), !c.ringed) << c.request;
  }
}

// Where a plot cannot hold the request, its caption says on which side it
// lies instead of claiming a ring; a plot reaches on to a request only while
// what it draws keeps half its width and half its height.
TEST(SubjectFigureLayout, MarkSentenceAndWidening) {
  const Plot plot = plot_with_ranges(0, 1, 0, 1, "x", "y", "");
  EXPECT_EQ(mark_sentence(plot, 0.5, 0.5, "the request, x = 0.5", "x = 0.5"), "Marked: the request, x = 0.5.");
  EXPECT_EQ(mark_sentence(plot, 3, -2, "the request, x = 3", "x = 3"),
            "The request, x = 3, lies below and beyond the right edge of the plot (not ringed).");

  struct Widening {
    double x_lo, x_hi, y_lo, y_hi;
    bool keeps_half;
  } widenings[] = {
      {0, 2, 0, 1, true},       // one drawn span beyond, to the right
      {-1, 1, -1, 1, true},     // and down
      {0, 2.01, 0, 1, false},   // past it
      {0, 1, -1.5, 1, false},   // below it
      {0, kInf, 0, 1, false},   // no finite span
  };
  for (const Widening& w : widenings)
    EXPECT_EQ(widening_keeps_half(plot, plot_with_ranges(w.x_lo, w.x_hi, w.y_lo, w.y_hi, "x", "y", "")), w.keeps_half)
        << w.x_lo << " ... " << w.x_hi << ", " << w.y_lo << " ... " << w.y_hi;

  EXPECT_EQ(extended_to({1, 2, 3}, 0.5), (std::vector<double>{0.5, 1, 2, 3}));
  EXPECT_EQ(extended_to({1, 2, 3}, 4), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(extended_to({1, 2, 3}, 2.5), (std::vector<double>{1, 2, 3}));
}

// Figures a reader found hard to read, as whole requests. The figure named
// shows its legend labels, the labels under its bars, its axis label and its
// roots' labels whole (the caption explaining short forms), and the labels
// named as clear stand where no line crosses them, halo or not; every figure
// of each request holds every check of the sweep, so any label that a line
// still crosses has its halo.
TEST(SubjectFigureLayout, LabelsReadWholeAndClear) {
  struct Case {
    const char* was;  // what the reader saw
    std::string request;
    const char* slug;
    std::vector<std::string> whole;  // texts the figure draws
    std::vector<std::string> clear;  // labels no line crosses
    const char* caption;             // a text of its caption
  } cases[] = {
      {"\"two distinct real r...\", \"complex conjugate r...\"",
       request("characteristic_roots", R"j({"a": 1, "b": 3, "c": 2})j"), "characteristic-roots-live-2",
       {"two distinct real roots", "complex conjugate roots"}, {}, ""},
      {"\"stable fixe...\", \"stable 2-c...\", \"unstable 2-...\"",
       request("logistic_map_two_cycle", R"j({"r": 3.2})j"), "logistic-map-two-cycle-bifurcation",
       {"stable", "unstable"}, {}, ""},
      {"\"Improved Euler...\"",
       request("improved_euler_method", R"j({"f": "t + y", "t0": 0, "y0": 1, "h": 0.1, "n": 2})j"),
       "improved-euler-method-steps", {"Improved Euler method", "Euler's method", "4th order, h/10 (hidden)"}, {}, ""},
      {"\"Fourth-order Ru...\"; \"y_n = 1.243\" through the two steps curves",
       request("runge_kutta_4", R"j({"f": "t + y", "t0": 0, "y0": 1, "h": 0.1, "n": 2})j"), "runge-kutta-4-steps",
       {"Fourth-order Runge-Kutta"}, {"y_n = 1.243"}, ""},
      {"\"Backward Euler...\"",
       request("backward_euler_method", R"j({"f": "-2*y + t", "t0": 0, "y0": 1, "h": 0.1, "n": 2})j"),
       "backward-euler-method-steps", {"Backward Euler method"}, {}, ""},
      {"\"unstable...\" beside \"unstable sp...\"", request("brusselator_hopf", R"j({"a": 1, "b": 1.999998})j"),
       "brusselator-hopf-live-2", {"stable node", "stable spiral", "unstable spiral", "unstable node"}, {}, ""},
      {"bars labelled \"back...\" and \"trap...\"",
       request("amplification_factor", R"j({"method": "rk4", "lam": -10, "h": 0.2})j"), "amplification-factor-live-2",
       {"euler", "midpoint", "backward", "euler", "T"}, {}, "Under the bars: T = trapezoidal."},
      {"eight bars labelled \"un...\" and \"st...\"",
       request("autonomous_equilibria", R"j({"f": "y*(1 - y)*(2 - y)*(3 - y)*(4 - y)*(5 - y)*(6 - y)*(7 - y)"})j"),
       "autonomous-equilibria-live-2", {"U", "S"}, {}, "Under the bars: U = unstable, S = stable."},
      {"\"the 2x2 coefficient matrix of x' = A x, row 2 col...\", later \"A[2,2] (row 2, column 2 of the 2x2 "
       "coefficient...)\"",
       request("phase_portrait_2x2", R"j({"A": "[[0, 1], [-2, -3]]"})j"), "phase-portrait-2x2-live-1",
       {"A[2,2] (row 2, column 2 of the", "2x2 coefficient matrix of x' = A x)"}, {}, ""},
      {"\"y = 0.6004 at b = 3\" on its curve",
       request("second_order_homogeneous_ivp", R"j({"a": 1, "b": 3, "c": 2, "y0": 1, "v0": 0, "t": 1})j"),
       "second-order-homogeneous-ivp-live-3", {}, {"y = 0.6004 at b = 3 (overdamped)"}, ""},
      {"\"c = 2\" on the y0 = 2 curve",
       request("second_order_homogeneous_ivp", R"j({"a": 2, "b": 3, "c": 2, "y0": 1, "v0": 0, "t": 1})j"),
       "second-order-homogeneous-ivp-curve-2", {}, {"y0 = 1, c = 2"}, ""},
      {"\"y = 2.45 at t = 2\" on its curve",
       request("cauchy_euler_ivp", R"j({"a": 1, "b": 2, "c": -6, "y1": 1, "v1": 0, "t": 2})j"), "cauchy-euler-ivp-live-1",
       {}, {"y = 2.45 at t = 2"}, ""},
      {"\"q = 0.7995\" on the cobweb lines; \"p = 0.513\" on the square's edge",
       request("logistic_map_two_cycle", R"j({"r": 3.2})j"), "logistic-map-two-cycle-cobweb", {},
       {"q = 0.7995", "p = 0.513"}, ""},
      {"\"rho_H = 24.74\" crossed by the C- curve",
       request("lorenz_equilibria", R"j({"sigma": 10, "rho": 28, "beta": 2.6666666666666665})j"),
       "lorenz-equilibria-bifurcation", {}, {"rho_H = 24.74"}, ""},
      // Every spot for their whole labels is over a line or reached only
      // along or across their tracks: both are named alone, and said so.
      {"lambda2 marked without a label",
       request("phase_portrait_2x2", R"j({"A": [[-0.003211, 129.9], [-92.6, -0.006259]]})j"),
       "phase-portrait-2x2-live-2", {"lambda1", "lambda2"}, {},
       "lambda1 and lambda2 are labelled by their names alone"},
      {"the roots of the locus unlabelled", request("characteristic_roots", R"j({"a": 1, "b": 2, "c": 5})j"),
       "characteristic-roots-complex", {"r1 = -1 + 2i", "r2 = -1 - 2i"}, {}, ""},
      {"r2 marked without a label: r1's label went below the plot to keep off the tracks, its leader through "
       "every spot left for r2; later its whole label over its track",
       request("characteristic_roots", R"j({"a": -63.05, "b": 0.0194, "c": -3e-6})j"), "characteristic-roots-live-2",
       {"r1 = 0.0001538 + 0.0001546i", "r2"}, {"r1 = 0.0001538 + 0.0001546i", "r2"},
       "r2 is labelled by its name alone: every spot for its whole label lies over a line."},
  };
  for (const Case& c : cases) {
    size_t looked_at = 0;
    for (const FigureRecord& r : all_figures(c.request)) {
      const figcheck::FigureLayout layout = figcheck::figure_layout(r.svg);
      std::vector<std::string> faults = layout_faults(r.svg);
      for (auto check : {figcheck::cut_number_faults, figcheck::repeated_tick_faults, figcheck::legend_faults,
                         figcheck::bar_label_faults, figcheck::crossed_label_faults, figcheck::root_label_faults})
        for (std::string& f : check(layout)) faults.push_back(std::move(f));
      EXPECT_EQ(faults, std::vector<std::string>{}) << c.was << ": " << r.slug;
      if (r.slug != c.slug) continue;
      ++looked_at;
      const std::vector<std::string> drawn = [&] {
        std::vector<std::string> out;
        for (const figcheck::DrawnText& t : layout.texts) out.push_back(t.text);
        return out;
      }();
      for (const std::string& text : c.whole)
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), text), drawn.end()) << c.was << ": " << text;
      // Without their halos, the clear labels are still crossed by nothing.
      figcheck::FigureLayout bare = layout;
      for (figcheck::DrawnText& t : bare.texts) t.halo = false;
      const std::vector<std::string> crossed = figcheck::crossed_label_faults(bare);
      for (const std::string& label : c.clear) {
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), label), drawn.end()) << c.was << ": " << label;
        for (const std::string& f : crossed) EXPECT_FALSE(has(f, "\"" + label + "\"")) << c.was << ": " << f;
      }
      EXPECT_TRUE(has(r.caption, c.caption)) << c.was << ": " << r.caption;
    }
    EXPECT_EQ(looked_at, 1u) << c.was;
  }
}

// A headline that would write a formula too long for its line names it by
// its symbols instead, never cut short, and the caption writes it whole; a
// linear portrait's type and stability too long together keep the type.
TEST(SubjectFigureLayout, HeadlinesWholeWhereFormulasAreLong) {
  struct Case {
    std::string request;
    const char* slug;
    const char* headline;
    const char* caption;  // the formula as the caption writes it
  } cases[] = {
      {request("slope_field",
               R"j({"f": "(-5978)*y*t + (-9.654)*sin((4.089)*t) + (-346.1)*1", "t": 1257, "y": 15.16})j"),
       "slope-field-phase", "y' = f(t, y)", "Slope field of y' = (-5978)*y*t + (-9.654)*sin((4.089)*t) + (-346.1)*1:"},
      {request("runge_kutta_4_system",
               R"j({"f": "(9857)*y*exp((-0.003)*y) + (-0.2)*sin((-761.0)*t)", "g": "(0.5)*cos((0.008)*x)", "t0": 0,
                   "x0": 4, "y0": 4.4, "h": 0.01, "n": 30})j"),
       "runge-kutta-4-system-phase", "x' = f(t, x, y), y' = g(t, x, y)",
       "The system x' = (9857)*y*exp((-0.003)*y) + (-0.2)*sin((-761.0)*t), y' = (0.5)*cos((0.008)*x) stepped by"},
      {request("euler_method", R"j({"f": "(-336.4)*cos((-0.3)*t) + (2.786)*cos((755)*t) + (73.42)*cos((3844)*y)",
                                    "t0": 0, "y0": 1, "h": 0.001, "n": 20})j"),
       "euler-method-steps", "y' = f(t, y)",
       "y' = (-336.4)*cos((-0.3)*t) + (2.786)*cos((755)*t) + (73.42)*cos((3844)*y)"},
      {request("autonomous_equilibria", R"j({"f": "(0.04)*y^4 + (53.48)*y^3 + (0.05)*y^2 + (4.422)"})j"),
       "autonomous-equilibria-phase-line", "y' = f(y)",
       "Phase line of y' = (0.04)*y^4 + (53.48)*y^3 + (0.05)*y^2 + (4.422):"},
      {request("fourier_sine_coefficient",
               R"j({"f": "(-1)*(x - (5/7))*(x^2 + (3)*x + 11)*(x - (-6/1))", "L": 20.93777499890412, "n": 12})j"),
       "fourier-sine-coefficient-stems", "f(x) on 0 <= x <= 20.94",
       "f(x) = (-1)*(x - (5/7))*(x^2 + (3)*x + 11)*(x - (-6/1)) on 0 <= x <= 20.94"},
      {request("partial_fraction_residues",
               R"j({"F": "(-10*s - 2)/((s - (-6/1))*(s - (-8/7))*(s^2 - (5/1))*(s^2 - (3/7)))"})j"),
       "partial-fraction-residues-complex", "The poles of F(s)",
       "The poles of F(s) = (-10*s - 2)/((s - (-6/1))*(s - (-8/7))*(s^2 - (5/1))*(s^2 - (3/7))) returned"},
      {request("phase_portrait_2x2", R"j({"A": "[[-2, 0], [0, -2]]"})j"), "phase-portrait-2x2-phase",
       "stable star (proper node)", "as stable star (proper node) (asymptotically stable)"},
  };
  for (const Case& c : cases) {
    size_t looked_at = 0;
    for (const FigureRecord& r : subject_figures(c.request)) {
      if (r.slug != c.slug) continue;
      ++looked_at;
      const figcheck::FigureLayout layout = figcheck::figure_layout(r.svg);
      EXPECT_EQ(figcheck::cut_headline_faults(layout), std::vector<std::string>{}) << c.slug;
      EXPECT_TRUE(has(r.svg, std::string(R"(<text class="vqp-mt" x="96" y="20">)") + escape_svg_text(c.headline) +
                                 "</text>"))
          << c.slug;
      EXPECT_TRUE(has(r.caption, c.caption)) << r.caption;
    }
    EXPECT_EQ(looked_at, 1u) << c.slug;
  }
}

// The request's ring sits on its own stem: the worked ladder (dirichlet-
// dirichlet, n = 2) had it at the group's centre, between the D-N and N-D
// stems; each pair of end conditions and each end coefficient has its own.
TEST(SubjectFigureLayout, RingOnTheRequestsStem) {
  struct Case {
    std::string request;
    const char* stem;  // the class of the request's stems
  } cases[] = {
      {request("sturm_liouville_eigenvalues", R"j({"bc": "dirichlet-dirichlet", "L": 1, "n": 2})j"), "vqp-d"},
      {request("sturm_liouville_eigenvalues", R"j({"bc": "neumann-dirichlet", "L": 1, "n": 3})j"), "vqp-d3"},
      {request("sturm_liouville_eigenvalues", R"j({"bc": "neumann-neumann", "L": 2, "n": 7})j"), "vqp-d4"},
      {request("robin_eigenvalues", R"j({"L": 1, "h": 2, "n": 3})j"), "vqp-d"},
  };
  for (const Case& c : cases) {
    const std::vector<FigureRecord> records = subject_figures(c.request);
    ASSERT_EQ(records.size(), 1u) << c.request;
    const std::string& svg = records[0].svg;
    EXPECT_EQ(figcheck::ring_faults(figcheck::figure_layout(svg)), std::vector<std::string>{}) << c.request;
    // The ring's centre is a mark of the request's series.
    const size_t ring = svg.find("<circle class=\"vqp-k\" ");
    ASSERT_NE(ring, std::string::npos) << c.request;
    const size_t from = svg.find("cx=", ring);
    const std::string at = svg.substr(from, svg.find(" r=", ring) - from);
    EXPECT_TRUE(has(svg, std::string("<circle class=\"") + c.stem + "\" " + at)) << c.request << ": " << at;
  }
}

}  // namespace figures_test
}  // namespace vq
