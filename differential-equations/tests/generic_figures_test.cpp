// The planner's generic figures of the subject's answers, asked for the way
// the window asks: a request text in, the figure list out, every document
// rendering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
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
  EXPECT_EQ(records[0].title, "The roots in the complex plane as a varies");
  EXPECT_EQ(records[0].caption,
            "Your inputs give r1 = -1 + 2i, r2 = -1 - 2i. The lines trace each root as a runs from 0.25 to 1.75 (the "
            "other inputs as entered). Your inputs: a = 1, b = 2, c = 5.");
}

TEST(GenericFigures, CurvesOfAFirstOrderAnswer) {
  std::vector<Record> records =
      generic_records(R"({"key":"half_life_decay","inputs":{"N0":100,"T":5,"t":10},"clock":false})");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, "curve");
  EXPECT_EQ(records[0].title, "Amount remaining N(t) as elapsed time varies");
  EXPECT_EQ(records[0].caption,
            "Amount remaining N(t) as t runs from 2.5 to 17.5, every other input as you entered it (41 solutions). "
            "Marked: your t = 10 gives N = 25. Your inputs: N0 = 100, T = 5, t = 10.");
}

}  // namespace generic_figures_test
}  // namespace vq
