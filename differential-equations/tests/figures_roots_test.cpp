#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "figure_harness.h"

namespace vq {
namespace figures_roots_test {

using namespace figharness;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ComplexValues, Texts) {
  struct Case {
    double re, im;
    const char* text;
  } cases[] = {
      {3, 1e-13, "3"},         {3, -2, "3 - 2i"},        {-1, 2, "-1 + 2i"}, {0, 0, "0"},
      {1e6, 1e-7, "1e+06"},    {0, 2e-12, "0 + 2e-12i"}, {3, kNaN, "3 + nani"}, {0.5, -1.0 / 3, "0.5 - 0.3333i"},
  };
  for (const Case& c : cases) EXPECT_EQ(plane_complex_text(c.re, c.im), c.text) << c.re << " " << c.im;
}

TEST(ComplexValues, OutputReading) {
  struct Case {
    const char* json;
    bool reads;
    double re, im;
  } cases[] = {
      {"2.5", true, 2.5, 0},
      {R"({"re": -1, "im": 2})", true, -1, 2},
      {R"({"im": 2, "re": 1e-3})", true, 1e-3, 2},
      {R"({"re": -1})", false, 0, 0},
      {R"({"re": "1", "im": 2})", false, 0, 0},
      {R"({"re": 1e400, "im": 0})", false, 0, 0},
      {"1e400", false, 0, 0},
      {R"("2")", false, 0, 0},
      {"true", false, 0, 0},
      {"[1, 2]", false, 0, 0},
  };
  for (const Case& c : cases) {
    const std::optional<ComplexValue> z = complex_output_value(json_parse(c.json).value);
    ASSERT_EQ(z.has_value(), c.reads) << c.json;
    if (z) {
      EXPECT_EQ(z->re, c.re) << c.json;
      EXPECT_EQ(z->im, c.im) << c.json;
    }
  }
  const std::vector<ComplexValue> list =
      complex_output_list(json_parse(R"([1, "x", {"re": 2, "im": -1}, null])").value.items());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].im, -1);
}

TEST(RootLocus, ThroughTheFiguresEntry) {
  const std::vector<FigureRecord> records =
      subject_figures(R"({"key":"characteristic_roots","inputs":{"a":1,"b":2,"c":5},"clock":false})");
  ASSERT_EQ(records.size(), 1u);
  const FigureRecord& r = records[0];
  EXPECT_EQ(r.slug, "characteristic-roots-complex");
  EXPECT_EQ(r.kind, "complex");
  EXPECT_EQ(r.title, "Root locus of the characteristic equation as b varies");
  // The answer has no main value, so no note in SI units.
  EXPECT_EQ(r.caption,
            "Roots of the characteristic equation a r^2 + b r + c = 0 with a = 1, c = 5 for 41 values of b from 0 to "
            "8.944, all from the model: complex pairs while b is small, meeting on the real axis and splitting. "
            "Marked: the request b = 2, roots -1 + 2i and -1 - 2i (complex conjugate roots). Your inputs: a = 1, "
            "b = 2, c = 5.");
  EXPECT_TRUE(has(r.svg, "<text class=\"vqp-mt\" x=\"96\" y=\"20\">b = 2: r = -1 + 2i, -1 - 2i</text>"));
  EXPECT_TRUE(has(r.svg, "<clipPath id=\"vqm-characteristic-roots-complex-k\">"));
  EXPECT_TRUE(has(r.svg, ">Real part</text>"));
  // Two paths, two dashed axes, the user's ring and the second root's dot.
  EXPECT_EQ(count_of(r.svg, "<path class=\"vqp-c\" d=\"M"), 1u);
  EXPECT_EQ(count_of(r.svg, "<path class=\"vqp-c3\" d=\"M"), 1u);
  EXPECT_EQ(count_of(r.svg, "stroke-dasharray"), 2u);
  EXPECT_EQ(count_of(r.svg, "class=\"vqp-k\""), 1u);
  EXPECT_EQ(count_of(r.svg, "<circle class=\"vqp-d2\""), 1u);
  // The double root at b = 2 sqrt(5) is already the middle sample.
  EXPECT_EQ(count_of(r.svg, " L"), 2u + 80u);  // the axes, then 41 points a path

  const std::vector<FigureRecord> real =
      subject_figures(R"({"key":"characteristic_roots","inputs":{"a":1,"b":-3,"c":2},"clock":false})");
  ASSERT_EQ(real.size(), 1u);
  EXPECT_TRUE(has(real[0].caption, " for 42 values of b from 0 to -6, all from the model:"));
  EXPECT_TRUE(has(real[0].caption, "Marked: the request b = -3, roots 1 and 2 (two distinct real roots)."));
}

// The complex pair meets the real axis at the double root -b/(2a), where
// b = 2 sqrt(ac): both paths pass through that one point (-sqrt 2 for a = 1,
// c = 2), rather than each joining its last complex sample to a real root
// of its own.
TEST(RootLocus, PathsMeetAtTheDoubleRoot) {
  for (const char* inputs : {R"({"a":1,"b":3,"c":2})", R"({"a":1,"b":-3,"c":2})", R"({"a":2,"b":1,"c":5})"}) {
    const std::vector<FigureRecord> records = subject_figures(
        std::string(R"({"key":"characteristic_roots","inputs":)") + inputs + R"(,"clock":false})");
    ASSERT_EQ(records.size(), 1u) << inputs;
    const figcheck::PlotInk ink = figcheck::plot_ink(records[0].svg);
    std::vector<std::pair<double, double>> red, violet;
    double zero = -1;
    for (const figcheck::InkElement& e : ink.elements) {
      if (e.tag != "path" || e.subpaths.empty()) continue;
      const auto& points = e.subpaths.front();
      if (e.dashed && points.front().second == points.back().second) zero = points.front().second;
      if (e.cls == "vqp-c" && !e.dashed) red = points;
      if (e.cls == "vqp-c3" && !e.dashed) violet = points;
    }
    bool met = false;
    for (const auto& p : red)
      for (const auto& q : violet)
        met = met || (std::hypot(p.first - q.first, p.second - q.second) < 0.2 && std::fabs(p.second - zero) < 0.2);
    EXPECT_TRUE(met) << inputs;
  }
}

TEST(RootLocus, RangeOfB) {
  struct Case {
    const char* inputs;
    const char* range;
  } cases[] = {
      // J = max(0.2, 0.04) is raised to 1.
      {R"({"a":1,"b":0.1,"c":0.0001})", "from 0 to 1,"},
      {R"({"a":1,"b":0,"c":5})", "from 0 to 8.944,"},
      {R"({"a":1,"b":-1,"c":5})", "from 0 to -8.944,"},
      {R"({"a":1,"b":10,"c":5})", "from 0 to 20,"},
  };
  for (const Case& c : cases) {
    const std::vector<FigureRecord> records = subject_figures(
        std::string(R"({"key":"characteristic_roots","inputs":)") + c.inputs + R"(,"clock":false})");
    ASSERT_EQ(records.size(), 1u) << c.inputs;
    EXPECT_TRUE(has(records[0].caption, c.range)) << records[0].caption;
  }
}

TEST(RootLocus, TooFewRuns) {
  const GivenInputs inputs = {{"a", num(1)}, {"b", num(2)}, {"c", num(5)}};
  const Outcome answer = solved("characteristic_roots", inputs);
  struct Case {
    uint64_t limit;
    bool drawn;
  } cases[] = {{0, false}, {2, false}, {3, true}};
  for (const Case& c : cases) {
    FigureContext context{model_engine(), "characteristic_roots", inputs, answer, std::nullopt, 0, c.limit};
    const std::optional<FigureRecord> record = root_locus_figure(context, "");
    EXPECT_EQ(record.has_value(), c.drawn) << c.limit;
    EXPECT_EQ(context.runs, c.limit);
    // The caption counts the samples, solved or not.
    if (record) {
      EXPECT_TRUE(has(record->caption, "for 41 values of b"));
    }
  }
  // A root that does not read as a complex number: no figure, no run.
  Outcome broken = answer;
  for (AnswerValue& v : broken.values)
    if (v.name == "r2") v.value = JsonValue("two");
  FigureContext context{model_engine(), "characteristic_roots", inputs, broken, std::nullopt, 0, 400};
  EXPECT_FALSE(root_locus_figure(context, "").has_value());
  EXPECT_EQ(context.runs, 0u);
}

// Each root or pole keeps its label beside it, off every mark and line and
// nearer it than any other; where poles stand closer than their labels are
// wide, or the axes and paths leave a label no clear spot, each has its tag
// beside it, numbered from 1 among them, and a key gives the whole labels,
// inside the plot where that covers nothing, else under the plot in a
// taller figure.
TEST(ComplexPlane, LabelsBesideTheirOwnMarks) {
  struct Case {
    const char* was;
    std::string request;
    std::vector<std::string> texts;  // drawn whole
    const char* height;
  } cases[] = {
      {"\"r2 = -1\" under the ring of r1 = -2",
       R"j({"key":"characteristic_roots","inputs":{"a":1,"b":3,"c":2},"clock":false})j", {"r1 = -2", "r2 = -1"}, "340"},
      {"six real poles: labels over other poles' dots, leaders through labels",
       R"j({"key":"partial_fraction_residues","inputs":{"F":"1/((s - 11)*(s - 3.5)*(s - 1)*(s + 2)*(s - 6)*(s + 4))"},"clock":false})j",
       {"p1", "p6", "p1: -4 (residue -8.889e-05)", "p4: 3.5 (residue 0.0005172)", "p6: 11 (residue 1.368e-05)"}, "340"},
      {"1/(s^4 + 1): a label out of the plot over the ring, the ring's own cut",
       R"j({"key":"partial_fraction_residues","inputs":{"F":"1/(s^4 + 1)"},"clock":false})j",
       {"p1", "p1: -0.7071 + 0.7071i (residue 0.1768 - 0.1768i)", "p4: 0.7071 - 0.7071i (residue -0.1768 + 0.1768i)"},
       "406"},
      {"a pole between the ring and the labels of a conjugate pair: its tag found no spot and was left out",
       R"j({"key":"partial_fraction_residues","inputs":{"F":"(-5*s + 8)/((s^2 - 4*s + 5)*(s - 2)*(s + 7)*(s + 8))"},"clock":false})j",
       {"p1", "p2", "p3", "p1: -7 (residue -0.05827)"}, "406"},
      // Poles a few pixels apart read as one mark; a label beside one of
      // them stood as near the next pole, or as near a mark outside the
      // cluster as the cluster's other pole.
      {"\"p3\" of -3.75 beside -4 stood as near the pole at -1.75",
       R"j({"key":"partial_fraction_residues","inputs":{"F":"(-7*s^1 + 3)/((s - (-7/4))*(s - (5/1))*(s - (-4/1))*(s - (0/1))*(s - (-15/4))*(s - (-5/1)))"},"clock":false})j",
       {"p2", "p3", "p2: -3.75 (residue -1.426)", "p3: -1.75 (residue 0.08827)"}, "406"},
      {"the label of 1 - 2.646i, beside 0.5 - 2.784i, stood as near the ring at -7",
       R"j({"key":"partial_fraction_residues","inputs":{"F":"(7*s^4 + 3*s^3 + -5*s^2 + -1*s^1 + 7)/((s - (-7/1))*(s^2 + (-2)*s + 8)*(s - (11/1))*(s^2 + (-1)*s + 8))"},"clock":false})j",
       {"p1", "p5", "p5: 1 - 2.646i (residue 0.1381 + 0.3627i)"}, "422"},
      {"\"p2\" of -6.5, between the ring at -7 and the pole at -6, stood nearer -6",
       R"j({"key":"partial_fraction_residues","inputs":{"F":"(2*s^1 + 6)/((s - (-13/2))*(s - (-12/2))*(s^2 + (0)*s + 9)*(s - (12/1))*(s - (-28/4)))"},"clock":false})j",
       {"p1: -7 (residue 0.01452)", "p2: -6.5 (residue -0.02953)", "p3: -6 (residue 0.01481)"}, "422"},
      // Tags are numbered among the marks that take one: the conjugate
      // pair, whose labels would cross the imaginary axis, and the ring.
      {"the only tag \"p2\" (no \"p1\"), its key one line inside the plot",
       R"j({"key":"partial_fraction_residues","inputs":{"F":"(-8*s^3 - 7*s^2 - 3*s + 7)/((s - (7/4))*(s^2 + (-3)*s + 10)*(s - (-1/2)))"},"clock":false})j",
       {"1.75 (residue -3.559)", "p1: -0.5 (residue -0.2931)", "p2", "p3"}, "390"},
  };
  for (const Case& c : cases) {
    const std::vector<FigureRecord> records = subject_figures(c.request);
    ASSERT_EQ(records.size(), 1u) << c.was;
    const std::string& svg = records[0].svg;
    EXPECT_EQ(figcheck::mark_and_key_faults(svg), std::vector<std::string>{}) << c.was;
    EXPECT_EQ(layout_faults(svg), std::vector<std::string>{}) << c.was;
    const figcheck::FigureLayout layout = figcheck::figure_layout(svg);
    EXPECT_EQ(figcheck::root_label_faults(layout), std::vector<std::string>{}) << c.was;
    EXPECT_EQ(figcheck::label_over_line_faults(layout), std::vector<std::string>{}) << c.was;
    for (const std::string& t : c.texts) EXPECT_TRUE(has(svg, ">" + t + "</text>")) << c.was << ": " << t;
    EXPECT_TRUE(has(svg, std::string("height=\"") + c.height + "\">")) << c.was;
  }
}

}  // namespace figures_roots_test
}  // namespace vq
