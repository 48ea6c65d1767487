// The planner's generic figures of the subject's answers, asked for the way
// the window asks: a request text in, the figure list out, every document
// rendering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "figure_checks.h"
#include "figures/entry.h"
#include "py/py.h"
#include "subject.h"
#include "svg_render.h"

namespace vq {
namespace generic_figures_test {

struct Record {
  std::string slug, kind, title, svg, caption;
};

// The generic records of a request after its computation, as the window asks
// for them; every document of the list renders.
std::vector<Record> generic_records(const std::string& request) {
  JsonParseResult asked = json_parse(request);
  SolveRequest r = solve_request_from_json(asked.value);
  const uint64_t before = work_steps_taken();
  Outcome answer = solve(model_engine(), r.key, r.inputs, r.target);
  remember_solved_request(asked.value, answer, work_steps_taken() - before);
  std::vector<Record> out;
  JsonParseResult parsed = json_parse(figures_json(model_engine(), request));
  EXPECT_TRUE(parsed.ok());
  for (const JsonValue& item : parsed.value.items()) {
    auto text = [&](const char* name) { return item.find(name)->as_string(); };
    Record r{text("slug"), text("kind"), text("title"), text("svg"), text("caption")};
    testsvg::SvgRender render = testsvg::render_svg(r.svg);
    EXPECT_TRUE(render.ok()) << r.slug << ": " << render.error;
    EXPECT_GT(render.painted, 1000u) << r.slug;
    if (r.slug.find("-live-") != std::string::npos) out.push_back(std::move(r));
  }
  return out;
}

std::string plot_title_of(const std::string& svg) {
  const std::string head = R"(<text class="vqp-mt" x="96" y="20">)";
  const size_t at = svg.find(head);
  if (at == std::string::npos) return {};
  return svg.substr(at + head.size(), svg.find("</text>", at) - at - head.size());
}

TEST(GenericFigures, AnswersOfOneUnitSideBySide) {
  std::vector<Record> records =
      generic_records(R"({"key":"damped_oscillator_parameters","inputs":{"m":1,"c":3,"k":4},"clock":false,"budget":1})");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].slug, "damped-oscillator-parameters-live-1");
  EXPECT_EQ(records[0].kind, "bars");
  EXPECT_EQ(records[0].title, "The computed values side by side");
  EXPECT_EQ(records[0].caption,
            "Every answer of one unit for your inputs: omega0 (natural frequency sqrt(k/m)) = 2; zeta (damping ratio "
            "c/(2 sqrt(mk))) = 0.75; omega_d (damped frequency (underdamped)) = 1.323; period_d (damped period "
            "(underdamped)) = 4.75. Your inputs: m = 1, c = 3, k = 4.");
  EXPECT_EQ(plot_title_of(records[0].svg), "zeta = 0.75;  omega0 = 2");
}

TEST(GenericFigures, RootsInTheComplexPlane) {
  std::vector<Record> records =
      generic_records(R"({"key":"characteristic_roots","inputs":{"a":1,"b":2,"c":5},"clock":false,"budget":1})");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].slug, "characteristic-roots-live-1");
  EXPECT_EQ(records[0].kind, "complex");
  // A budget of one sample leaves none to the roots: no root is traced, and
  // the title and caption say none is.
  EXPECT_EQ(records[0].title, "The roots in the complex plane");
  EXPECT_EQ(records[0].caption, "Your inputs give r1 = -1 + 2i, r2 = -1 - 2i. Your inputs: a = 1, b = 2, c = 5.");
}

TEST(GenericFigures, CurvesOfAFirstOrderAnswer) {
  std::vector<Record> records =
      generic_records(R"({"key":"half_life_decay","inputs":{"N0":100,"T":5,"t":10},"clock":false})");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, "curve");
  EXPECT_EQ(records[0].title, "Amount remaining N(t) as elapsed time varies");
  EXPECT_EQ(records[0].caption,
            "Amount remaining N(t) as t runs from 2.5 to 17.5, every other input as you entered it (43 solutions). "
            "Marked: your t = 10 gives N = 25. Your inputs: N0 = 100, T = 5, t = 10.");
}

// The record of that slug, or an empty one.
Record record_of(const std::vector<Record>& records, const std::string& slug) {
  for (const Record& r : records)
    if (r.slug == slug) return r;
  return {};
}

TEST(GenericFigures, TinyAnswersDrawTheirCurves) {
  // Doubling times of 1e-11 and values of 6e-10 change by less than 1e-9
  // as the input varies; the damping case or the kind changes. Each figure
  // draws the answer's curve and the request's point over the bands.
  struct Case {
    const char* request;
    std::vector<const char*> slugs;
    const char* marked;
  } cases[] = {
      {R"({"key":"doubling_time","inputs":{"k":7e10},"clock":false})", {"doubling-time-live-1"},
       "Marked: your k = 7e+10 gives t_char = 9.902e-12."},
      {R"({"key":"doubling_time","inputs":{"k":7e148},"clock":false})", {"doubling-time-live-1"},
       "Marked: your k = 7e+148 gives t_char = 9.902e-150."},
      {R"({"key":"second_order_homogeneous_ivp","inputs":{"a":1,"b":3,"c":2,"y0":1e-9,"v0":0,"t":1},"clock":false})",
       {"second-order-homogeneous-ivp-live-1", "second-order-homogeneous-ivp-live-3"}, "gives y = 6.004e-10."},
  };
  for (const Case& c : cases) {
    const std::vector<Record> records = generic_records(c.request);
    for (const char* slug : c.slugs) {
      const Record r = record_of(records, slug);
      ASSERT_EQ(r.slug, slug) << c.request;
      EXPECT_NE(r.svg.find("<path class=\"vqp-c\" d=\"M"), std::string::npos) << slug;
      EXPECT_NE(r.svg.find("<circle class=\"vqp-m\""), std::string::npos) << slug;
      EXPECT_NE(r.caption.find(c.marked), std::string::npos) << r.caption;
      EXPECT_EQ(figcheck::empty_plot_faults(figcheck::figure_layout(r.svg)), std::vector<std::string>{}) << slug;
    }
  }
}

TEST(GenericFigures, BandsAloneAreNoFigure) {
  // The rod of 19 nodes has no value to plot against r, only whether r is
  // within the limit: bands without a line are no figure, and the values
  // of the grid take the first place.
  const std::vector<Record> records = generic_records(
      R"({"key":"heat_ftcs_steps","inputs":{"u":"0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 40, 35, 30, 25, 20, 15, )"
      R"(10, 5, 0","r":0.49,"n":5},"clock":false})");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].caption.starts_with("Every entry of u as computed for your inputs (19 entries:"))
      << records[0].caption;
}

TEST(GenericFigures, TitlesKeepTheCaseOfALeadingSymbol) {
  struct Case {
    const char* request;
    const char* slug;
    const char* title;
  } cases[] = {
      {R"j({"key":"heat_ftcs_steps","inputs":{"u":[0, 50, 100, 50, 0],"r":0.443,"n":1},"clock":false})j",
       "heat-ftcs-steps-live-3", "r <= 1/2 over n and r"},
      {R"j({"key":"laplace_equation_rectangle","inputs":{"f":"100","a":1,"b":1,"N":50,"x":0.5,"y":0.5},)j"
       R"j("clock":false})j",
       "laplace-equation-rectangle-live-2", "u(x, y) from N terms as y in [0, b] varies"},
      {R"j({"key":"competing_species_equilibrium","inputs":{"a1":3,"b11":1,"b12":1,"a2":2,"b21":0.5,"b22":1},)j"
       R"j("clock":false})j",
       "competing-species-equilibrium-live-1", "x at coexistence as growth rate of y varies"},
      {R"j({"key":"characteristic_roots","inputs":{"a":1,"b":3,"c":3},"clock":false})j", "characteristic-roots-live-1",
       "b^2 - 4ac as coefficient of y' varies"},
      {R"j({"key":"lorenz_equilibria","inputs":{"sigma":10,"rho":28,"beta":2.6666666666666665},"clock":false})j",
       "lorenz-equilibria-live-1", "z of C+- as rayleigh parameter (> 0) varies"},
  };
  for (const Case& c : cases) {
    const Record r = record_of(generic_records(c.request), c.slug);
    EXPECT_EQ(r.title, c.title) << c.slug;
    // The caption starts with the same label, in the same case.
    const std::string label = std::string(c.title).substr(0, std::string(c.title).find(" as "));
    EXPECT_TRUE(r.caption.starts_with(label.substr(0, label.find(" over ")))) << r.caption;
  }
  // An axis labelled by a symbol's meaning keeps it too.
  const Record map = record_of(
      generic_records(R"j({"key":"amplification_factor","inputs":{"method":"rk4","lam":-10,"h":0.2},"clock":false})j"),
      "amplification-factor-live-3");
  EXPECT_EQ(map.title, "|R| <= 1 over lam and h");
  EXPECT_NE(map.svg.find(">lambda (real)</text>"), std::string::npos);
}

TEST(GenericFigures, RootsTracedByAnInputThatMovesThem) {
  // t, the first input the planner varies, leaves the roots of the
  // characteristic equation where they are: c traces them instead.
  const Record r = record_of(
      generic_records(R"j({"key":"cauchy_euler_ivp","inputs":{"a":-2,"b":-0.278310664874416,"c":-17.194,"y1":1,)j"
                      R"j("v1":2.504e-07,"t":2},"clock":false})j"),
      "cauchy-euler-ivp-live-2");
  EXPECT_EQ(r.kind, "complex");
  EXPECT_EQ(r.title, "The roots in the complex plane as c varies");
  EXPECT_TRUE(r.caption.starts_with("Your inputs give m1 = 0.4304 + 2.9i, m2 = 0.4304 - 2.9i. The lines trace each "
                                    "root as c runs from -30.09 to -4.298 (the other inputs as entered)."))
      << r.caption;
}

TEST(GenericFigures, CategoryMapsDrawLongCategories) {
  // b < 0 is answered with a verdict longer than a legend takes: its cells
  // are drawn, named in the legend by the words before the parenthesis.
  const Record r = record_of(
      generic_records(
          R"j({"key":"second_order_homogeneous_ivp","inputs":{"a":1,"b":0,"c":4,"y0":1,"v0":0,"t":1},"clock":false})j"),
      "second-order-homogeneous-ivp-live-2");
  EXPECT_EQ(r.title, "Damping case over b and t");
  EXPECT_EQ(r.caption,
            "Damping case for 25 of the 5 x 5 combinations of b and t around your inputs (the other inputs as "
            "entered); the "
            "ring marks your inputs, which give undamped. In the legend, \"not a damped oscillator\" is short for "
            "\"not a damped oscillator (needs a, c of one sign and b of that sign or 0)\". Blank cells admit no "
            "answer. Your inputs: a = 1, b = 0, c = 4, y0 = 1, v0 = 0, t = 1.");
  // 25 cells and three swatches, each case in its colour ("undamped" its
  // own blue).
  size_t cells = 0;
  for (const std::string cell : {"<rect class=\"vqp-b", "<rect fill=\"#2b8bd699\""})
    for (size_t at = r.svg.find(cell); at != std::string::npos; at = r.svg.find(cell, at + 1)) ++cells;
  EXPECT_EQ(cells, 25u + 3u);
}

TEST(GenericFigures, NumbersInsideTexts) {
  // A number in scientific form is one number: none of its digits is varied.
  for (const char* request :
       {R"j({"key":"runge_kutta_4_system","inputs":{"f":"-1e-9*x - 1e-9*y","g":"x - y","t0":0,"x0":1,"y0":1,"h":0.1,)j"
        R"j("n":10},"clock":false})j",
        R"j({"key":"laplace_transform","inputs":{"f":"exp(-1e9*t)","s":1},"clock":false})j"}) {
    for (const Record& r : generic_records(request)) {
      EXPECT_EQ(r.title.find("the number"), std::string::npos) << r.title;
      EXPECT_EQ(r.caption.find("the number"), std::string::npos) << r.caption;
    }
  }
  // A number inside a text is named by its digits, a power as a power,
  // beside the other numbers of the text; a power is whole, its answers
  // dots, and the caption says why.
  const Record r = record_of(
      generic_records(R"j({"key":"laplace_transform","inputs":{"f":"t^2 e^(4t)","s":5},"clock":false})j"),
      "laplace-transform-live-1");
  EXPECT_EQ(r.title, "Transform value F(s) as the power 2 in f (t^2 e^(4t)) varies");
  EXPECT_EQ(r.caption,
            "Transform value F(s) as the power 2 in f runs from 0 to 6, every other input as you entered it (7 "
            "solutions). Each dot is the answer at a whole value of the power 2 in f, which takes no values in "
            "between, so no line joins them. Marked: the power 2 in f, as you wrote it, gives F = 2. Your inputs: f "
            "= t^2 e^(4t), s = 5.");
}

}  // namespace generic_figures_test
}  // namespace vq
