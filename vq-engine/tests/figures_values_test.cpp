#include "figures/values.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figure_test_engine.h"
#include "figure_checks.h"
#include "svg_render.h"

namespace vq {
namespace figures_values_test {

using namespace figtest;

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

JsonValue list(std::vector<double> xs) {
  JsonArray out;
  for (double x : xs) out.push_back(number(x));
  return out;
}

AnswerView view(std::vector<AnswerOutput> outputs) {
  AnswerView v;
  v.outputs = std::move(outputs);
  v.summary = "t = [0, 0.5, 1, 1.5]";
  return v;
}

TEST(ValuesFigure, AgainstAGrid) {
  std::optional<BuiltFigure> f = values_figure(view({{"t", "s", "time", list({0, 0.5, 1, 1.5})},
                                                     {"y", "m", "height", list({1, 0.8, 0.6, 0.5})}}));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->title, "Height against time");
  EXPECT_EQ(f->caption, "The computed y plotted against t (4 points, from your inputs).");
  EXPECT_EQ(count(f->body, "\"/><circle class=\"vqp-d\""), 4u);  // a stem before every dot
  EXPECT_EQ(count(f->body, "r=\"3.5\""), 4u);
  EXPECT_EQ(f->body.find("clipPath"), std::string::npos);
  // Whole values cannot be values of a grid; the grid is then the other way round.
  std::optional<BuiltFigure> g = values_figure(view({{"t", "", "", list({0, 0.5, 1, 1.5})}, {"y", "", "", list({1, 2, 3, 4})}}));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->caption, "The computed t plotted against y (4 points, from your inputs).");
  // Four value lists: three drawn, with a legend of three.
  std::optional<BuiltFigure> four = values_figure(view({{"x", "", "", list({0, 1, 2, 3})}, {"a", "", "", list({0.5, 1, 1, 1})},
                                                        {"b", "", "", list({1.5, 1, 1, 1})}, {"c", "", "", list({2.5, 1, 1, 1})},
                                                        {"d", "", "", list({3.5, 1, 1, 1})}}));
  ASSERT_TRUE(four);
  EXPECT_EQ(four->caption, "The computed a and b and c plotted against x (4 points, from your inputs).");
  // Each key a line, as its series is drawn.
  EXPECT_EQ(count(four->body, "width=\"12\" height=\"10\""), 0u);
  for (const char* cls : {"vqp-c", "vqp-c2", "vqp-c3"})
    EXPECT_EQ(count(four->body, fmt::format("<path class=\"{}\" d=\"M", cls)), 2u) << cls;  // the series and its key
}

TEST(ValuesFigure, Entries) {
  std::optional<BuiltFigure> bars = values_figure(view({{"t", "", "", list({0, 1, 2, 3})}, {"y", "", "", list({5, 5, 6, 7})}}));
  ASSERT_TRUE(bars);
  EXPECT_EQ(bars->title, "The computed t, y");
  EXPECT_EQ(bars->caption, "Every entry of t, y as computed for your inputs (4 entries, t first: 0, 1, 2, 3).");
  EXPECT_EQ(count(bars->body, "<rect class=\"vqp-b2\""), 5u);  // 4 bars and a swatch
  std::vector<double> twelve(12, 0.25), forty(40, 0.25), forty_one(41, 0.25);
  std::optional<BuiltFigure> long_list = values_figure(view({{"speed", "m/s", "the speed", list(twelve)}}));
  ASSERT_TRUE(long_list);
  EXPECT_EQ(long_list->title, "The speed, as computed");
  EXPECT_TRUE(long_list->caption.ends_with("(12 entries: 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, ...)."));
  EXPECT_NE(values_figure(view({{"v", "", "", list(forty)}}))->body.find("<rect class=\"vqp-b\""), std::string::npos);
  EXPECT_EQ(values_figure(view({{"v", "", "", list(forty_one)}}))->body.find("<rect class=\"vqp-b\""), std::string::npos);
  // Categories from a list of as many texts.
  JsonArray names = {"alpha", "beta", "gamma"};
  std::optional<BuiltFigure> named = values_figure(view({{"v", "", "", list({1, 2, 3})}, {"n", "", "", names}}));
  ASSERT_TRUE(named);
  EXPECT_NE(named->body.find(">gamma</text>"), std::string::npos);
  // Categories of fixed meaning keep their colours in the bars: stable the
  // first, unstable the grey, as every other figure of the answer draws them.
  JsonArray stability = {"stable", "unstable", "stable"};
  std::optional<BuiltFigure> verdicts = values_figure(view({{"y", "", "", list({-1.4, 1.4, 3})}, {"s", "", "", stability}}));
  ASSERT_TRUE(verdicts);
  EXPECT_EQ(count(verdicts->body, "<rect class=\"vqp-b\""), 2u);
  EXPECT_EQ(count(verdicts->body, "<rect class=\"vqp-b4\""), 1u);
  // Entries all 0: bars of no height, no figure.
  EXPECT_FALSE(values_figure(view({{"v", "", "", list({0, 0, 0})}})));
  // Not lists: 401 numbers, a null among them, a single entry.
  std::vector<double> many(401, 1.0);
  EXPECT_FALSE(values_figure(view({{"v", "", "", list(many)}})));
  EXPECT_FALSE(values_figure(view({{"v", "", "", JsonArray{number(1), JsonValue()}}})));
  EXPECT_FALSE(values_figure(view({{"v", "", "", list({1})}})));
  // speed and pressure share no three characters: one list alone.
  std::optional<BuiltFigure> apart = values_figure(view({{"speed", "", "", list({1, 2})}, {"pressure", "", "", list({3, 4})}}));
  ASSERT_TRUE(apart);
  EXPECT_TRUE(apart->caption.starts_with("Every entry of speed as computed"));
}

TEST(ComplexRoots, EqualScales) {
  // -1 +- 2i: y from -2.32 to 2.32, x from about -4.545 to 3.545. Beside
  // the upper root the plot's frame would run through its label: it stands
  // a row higher, above the plot, tied to its root by a leader.
  const std::string body = complex_roots_figure({}, {{"r1", -1, 2}, {"r2", -1, -2}}, false, "T");
  EXPECT_NE(body.find(R"(<circle class="vqp-m" cx="274.8" cy="60.1" r="6"/><path class="vqp-f" d="M278.0,52.8 L283.0,41.6"/><text class="vqp-mt" x="283.8" y="36.1" stroke="#f7f5f1" stroke-width="3" stroke-linejoin="round" paint-order="stroke">r1 = -1 + 2i</text>)"),
            std::string::npos) << body;
  EXPECT_NE(body.find(R"(cy="261.9" r="6"/><text class="vqp-mt" x="283.8" y="269.9" stroke="#f7f5f1" stroke-width="3" stroke-linejoin="round" paint-order="stroke">r2 = -1 - 2i</text>)"),
            std::string::npos);
  // One root at 0: the tiniest range, the marker in the middle.
  const std::string zero = complex_roots_figure({}, {{"r", 0, 0}}, false, "T");
  EXPECT_NE(zero.find(R"(cx="300.0" cy="161.0")"), std::string::npos) << zero;
  // Five tracks: the fifth takes the first class again; an empty track draws nothing.
  std::vector<RootTrack> tracks;
  for (int i = 0; i < 5; ++i) tracks.push_back({"r" + std::to_string(i), {{0, i}, {1, i}}});
  tracks.push_back({"empty", {}});
  const std::string five = complex_roots_figure(tracks, {}, true, "T");
  EXPECT_EQ(count(five, "<path class=\"vqp-c\""), 2u);
  EXPECT_EQ(count(five, "<path"), 5u);
  EXPECT_NE(five.find("stroke-dasharray=\"5 4\""), std::string::npos);
  const std::string escaped = complex_roots_figure({}, {{"a<b", 1, 0}}, false, "T");
  EXPECT_NE(escaped.find(">a&lt;b = 1</text>"), std::string::npos);
  testsvg::SvgRender r = testsvg::render_svg(svg_frame("vqr-k-1", "T", "C", five, 340));
  EXPECT_TRUE(r.ok()) << r.error;
}

// A root's label that would run past the figure's edge ends left of the
// root; where that would cover a tick label it takes another row.
TEST(ComplexRoots, LabelsKeepClearOfTheAxes) {
  const std::string body = complex_roots_figure({}, {{"r1", -0.002544, 12.44}, {"r2", -0.002544, -12.44}}, false, "T");
  const std::string svg = svg_frame("vqr-k-1", "T", "C", body, 340);
  EXPECT_EQ(figcheck::layout_faults(svg), std::vector<std::string>{});
  EXPECT_NE(body.find(">r1 = -0.002544 + 12.44i</text>"), std::string::npos);
  EXPECT_NE(body.find(">r2 = -0.002544 - 12.44i</text>"), std::string::npos);
}

// Roots whose labels fit beside them nowhere (too long for either side of
// a root in the middle, with tick labels on the left and tracks through
// every row above and below) and whose every spot further out a leader
// would reach along or across their tracks, which it would read as part
// of: each is labelled by its name, clear of every text and of the tracks,
// and named so.
TEST(ComplexRoots, EveryRootKeepsItsLabel) {
  std::vector<RootTrack> tracks = {{"lambda1", {}}, {"lambda2", {}}};
  for (int k = 0; k <= 20; ++k) {
    tracks[0].points.push_back({-0.004735, 55 + 4.5 * k});
    tracks[1].points.push_back({-0.004735, -55 - 4.5 * k});
  }
  std::vector<std::string> named;
  const std::string body = complex_roots_figure(
      tracks, {{"lambda1", -0.004735, 109.7}, {"lambda2", -0.004735, -109.7}}, false, "trace = -0.00947", &named);
  const std::string svg = svg_frame("vqr-k-1", "T", "C", body, 340);
  const figcheck::FigureLayout layout = figcheck::figure_layout(svg);
  EXPECT_EQ(figcheck::layout_faults(svg), std::vector<std::string>{});
  EXPECT_EQ(figcheck::root_label_faults(layout), std::vector<std::string>{});
  EXPECT_EQ(figcheck::crossed_label_faults(layout), std::vector<std::string>{});
  EXPECT_EQ(figcheck::leader_across_curve_faults(layout), std::vector<std::string>{});
  EXPECT_NE(body.find(">lambda1</text>"), std::string::npos) << body;
  EXPECT_NE(body.find(">lambda2</text>"), std::string::npos) << body;
  EXPECT_EQ(named, (std::vector<std::string>{"lambda1", "lambda2"}));
}

// A root whose whole label every spot would put over its track (a locus up
// the middle of the plot, too long a label for either side of it) is
// labelled by its name, which a spot beside it holds clear, and named so;
// one whose whole label finds a clear spot keeps it.
TEST(ComplexRoots, LabelsOverTheirTracksNameTheRootAlone) {
  std::vector<RootTrack> tracks = {{"lambda1", {}}, {"lambda2", {}}};
  for (int k = 0; k <= 20; ++k) {
    tracks[0].points.push_back({-0.00005, 7 + 2 * k});
    tracks[1].points.push_back({-0.00005, -7 - 2 * k});
  }
  std::vector<std::string> named;
  const std::string body = complex_roots_figure(
      tracks, {{"lambda1", -0.00005, 32.88}, {"lambda2", -0.00005, -32.88}}, false, "trace = -0.0001", &named);
  const std::string svg = svg_frame("vqr-k-1", "T", "C", body, 340);
  const figcheck::FigureLayout layout = figcheck::figure_layout(svg);
  EXPECT_EQ(figcheck::label_over_line_faults(layout), std::vector<std::string>{}) << body;
  EXPECT_EQ(figcheck::root_label_faults(layout), std::vector<std::string>{});
  EXPECT_FALSE(named.empty());
  for (const std::string& name : named) EXPECT_NE(body.find(">" + name + "</text>"), std::string::npos) << body;
  named.clear();
  complex_roots_figure({}, {{"r1", -1, 2}, {"r2", -1, -2}}, false, "T", &named);
  EXPECT_TRUE(named.empty());
}

}  // namespace figures_values_test
}  // namespace vq
