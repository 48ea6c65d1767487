#include "figures/bars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figure_checks.h"
#include "figures/ink.h"
#include "figures/records.h"
#include "figure_test_engine.h"
#include "svg_render.h"

namespace vq {
namespace figures_bars_test {

using namespace figtest;

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::vector<std::string> labels(size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) out.push_back("category" + std::to_string(i));
  return out;
}

BarSeries series(std::vector<double> values, std::string name = "s") {
  BarSeries s{std::move(name), {}};
  for (double v : values) s.values.push_back(v);
  return s;
}

// The pixel of v on a value axis from bottom to top.
std::string pixel(double v, double bottom, double top) { return svg_fixed1(278 - 234 * (v - bottom) / (top - bottom)); }

// The bars of a body, in order: each rectangle of a bar class, its top and
// height.
std::vector<std::pair<double, double>> bars_of(const std::string& body) {
  std::vector<std::pair<double, double>> out;
  for (const figcheck::InkElement& e : figcheck::plot_ink(svg_frame("vqr-b", "T", "C", body, 340)).elements)
    if (e.tag == "rect" && e.cls.starts_with("vqp-b")) out.emplace_back(e.rect.top, e.rect.bottom - e.rect.top);
  return out;
}

TEST(BarChart, ValueAxis) {
  // 1 and 50000: a log axis, its ticks in one notation ("1000", "10000",
  // not "1e+04"); the small bar rises from the plot's bottom.
  const std::string log = bar_chart({"a", "b"}, {series({1, 50000})}, {}, "", "y", "T").body;
  EXPECT_NE(log.find(">10000</text>"), std::string::npos);
  EXPECT_EQ(log.find(">1e+04</text>"), std::string::npos) << log;
  ASSERT_EQ(bars_of(log).size(), 2u);
  EXPECT_NEAR(bars_of(log)[0].first + bars_of(log)[0].second, 278, 0.1) << log;
  // -1 and 50000: linear, with zero on the axis, where the two bars meet.
  const std::string linear = bar_chart({"a", "b"}, {series({-1, 50000})}, {}, "", "y", "T").body;
  EXPECT_NE(linear.find("text-anchor=\"end\">0</text>"), std::string::npos);
  ASSERT_EQ(bars_of(linear).size(), 2u);
  EXPECT_NEAR(bars_of(linear)[1].first + bars_of(linear)[1].second, bars_of(linear)[0].first, 0.1) << linear;
  // All zero: bars 0.5 high at zero, in the middle of -1 .. 1.
  const std::string zeros = bar_chart({"a", "b"}, {series({0, 0})}, {}, "", "y", "T").body;
  EXPECT_EQ(count(zeros, "height=\"0.5\""), 2u);
  EXPECT_NE(zeros.find("text-anchor=\"end\">-1</text>"), std::string::npos);
  EXPECT_NE(zeros.find("text-anchor=\"end\">1</text>"), std::string::npos);
  // A negative bar hangs from zero, its value under it.
  const std::string negative = bar_chart({"a", "b"}, {series({-2, 2})}, {}, "", "y", "T").body;
  EXPECT_NE(negative.find(">-2</text>"), std::string::npos);
  // Past 1.38e308 the axis top stays finite and the bars keep their height.
  const std::string huge = bar_chart({"a", "b"}, {series({1, 1.5e308})}, {}, "", "y", "T").body;
  ASSERT_EQ(bars_of(huge).size(), 2u);
  EXPECT_GT(bars_of(huge)[1].second, 200) << huge;
  EXPECT_EQ(huge.find("inf"), std::string::npos);
  EXPECT_EQ(huge.find("NaN"), std::string::npos);
  EXPECT_EQ(bar_chart({}, {series({1})}, {}, "", "", "").body, "");
  EXPECT_EQ(bar_chart({"a"}, {BarSeries{"s", {std::nullopt}}}, {}, "", "", "").body, "");
}

// Beside y tick labels too wide for the usual room ("-1.5e+101") the bars
// share a narrower plot area.
TEST(BarChart, WideTickLabelsMoveThePlotArea) {
  const std::string body = bar_chart({"a", "b"}, {series({-1.55e101, 1e99})}, {}, "Entry", "Value of every entry, in units", "T").body;
  EXPECT_NE(body.find(R"(<rect class="vqp-f" x="104" y="44" width="400" height="234"/>)"), std::string::npos) << body;
  EXPECT_EQ(figcheck::layout_faults(svg_frame("vqr-b", "T", "C", body, 340)), std::vector<std::string>{});
}

// The labels under the bars, in order: each text below the plot, a second
// line joined to the first by " / ".
std::vector<std::string> labels_under(const std::string& body) {
  std::vector<std::string> out;
  for (const figcheck::DrawnText& t : figcheck::figure_layout(svg_frame("vqr-b", "T", "C", body, 340)).texts) {
    if (t.cls != "vqp-t" || t.anchor != "middle") continue;
    if (t.y == 298) out.push_back(t.text);
    if (t.y == 315 && !out.empty()) out.back() += " / " + t.text;
  }
  return out;
}

TEST(BarChart, LabelsUnderTheBarsAreWhole) {
  struct Case {
    std::vector<std::string> categories;
    std::vector<std::string> shown;
    std::string key;
    bool two_lines;  // the x label then stands lower
    const char* what;
  };
  const Case cases[] = {
      {{"euler", "heun", "midpoint", "rk4"}, {"euler", "heun", "midpoint", "rk4"}, "", false, "every label fits whole"},
      {{"euler", "heun", "midpoint", "rk4", "backward euler", "trapezoidal"},
       {"euler", "heun", "midpoint", "rk4", "backward / euler", "T"},
       " Under the bars: T = trapezoidal.", true,
       "a long label takes two lines, one word too wide for them a short form (once \"back...\", \"trap...\")"},
      {{"dirichlet-dirichlet", "dirichlet-neumann", "neumann-dirichlet", "neumann-neumann"},
       {"dirichlet- / dirichlet", "dirichlet- / neumann", "neumann- / dirichlet", "neumann- / neumann"}, "", true,
       "split after the hyphen (once \"diri...hlet\")"},
      {{"unstable", "stable", "unstable", "stable", "unstable", "stable", "unstable", "stable"},
       {"U", "S", "U", "S", "U", "S", "U", "S"}, " Under the bars: U = unstable, S = stable.", false,
       "repeated categories all take short forms (once \"un...\", \"st...\")"},
      {labels(8), {"A", "B", "C", "D", "E", "F", "G", "H"},
       " Under the bars: A = category0, B = category1, C = category2, D = category3, E = category4, F = category5, "
       "G = category6, H = category7.",
       false, "initials that do not tell the categories apart give way to letters"},
  };
  for (const Case& c : cases) {
    const BarChart chart = bar_chart(c.categories, {series(std::vector<double>(c.categories.size(), 1.0))}, {}, "Method",
                                     "", "");
    EXPECT_EQ(labels_under(chart.body), c.shown) << c.what;
    EXPECT_EQ(chart.key, c.key) << c.what;
    const std::string svg = svg_frame("vqr-b", "T", "C", chart.body, 340);
    EXPECT_EQ(figcheck::layout_faults(svg), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(figcheck::bar_label_faults(figcheck::figure_layout(svg)), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(chart.body.find(R"(y="336" text-anchor="middle">Method</text>)") != std::string::npos, c.two_lines)
        << c.what;
  }
  // Of 20 bars every second is labelled, in the room of two.
  EXPECT_EQ(labels_under(bar_chart(labels(20), {series(std::vector<double>(20, 1.0))}, {}, "", "", "").body),
            (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}));
}

TEST(BarChart, ValueTextsAndClasses) {
  const std::string two_by_eight = bar_chart(labels(8), {series(std::vector<double>(8, 1.0)), series(std::vector<double>(8, 2.0), "t")},
                                             {}, "", "", "").body;
  EXPECT_EQ(count(two_by_eight, "class=\"vqp-bt\""), 16u);
  // Value texts stand inside the plot with a halo of the paper.
  EXPECT_EQ(count(two_by_eight, R"(paint-order="stroke">)"), 16u);
  EXPECT_EQ(count(two_by_eight, "class=\"vqp-b2\""), 9u);  // 8 bars and the swatch
  const std::string two_by_nine = bar_chart(labels(9), {series(std::vector<double>(9, 1.0)), series(std::vector<double>(9, 2.0), "t")},
                                            {}, "", "", "").body;
  EXPECT_EQ(count(two_by_nine, "class=\"vqp-bt\""), 0u);
  // The value under the deepest bar below zero stands 13 under it, inside
  // the plot and clear of its frame, the axis leaving it the room; the
  // others keep their places 13 under and 4 over their bars.
  const std::string negative = bar_chart({"a", "b", "c"}, {series({-0.9597, -0.3, 1})}, {}, "", "", "").body;
  ASSERT_EQ(bars_of(negative).size(), 3u);
  const double deepest = bars_of(negative)[0].first + bars_of(negative)[0].second;
  EXPECT_NE(negative.find(R"(y=")" + svg_fixed1(deepest + 13) + R"(" text-anchor="middle")" +
                          std::string(label_halo()) + ">-0.9597</text>"),
            std::string::npos)
      << negative;
  EXPECT_EQ(figcheck::frame_faults(figcheck::figure_layout(svg_frame("vqr-t-1", "t", "c", negative, 340))),
            std::vector<std::string>{});
  const std::string emphasis = single_series_bar_chart({"a", "b", "c"}, series({1, 2, 3}), 1, "", "", "").body;
  EXPECT_EQ(count(emphasis, "class=\"vqp-b4\""), 2u);
  EXPECT_EQ(count(emphasis, "<rect class=\"vqp-b\""), 1u);
}

// The value over the tallest bar, and under the deepest, stands clear of
// the frame's line: the value axis leaves room for it.
TEST(BarChart, ValuesKeepHeadroom) {
  const std::vector<std::vector<double>> cases = {
      {0, 2}, {1, 6, 10, 6}, {-1, 1, 1, 0.3333, 0.3333, 0}, {-2, -1}, {0, 0}, {1, 50000}, {-0.5, 1}, {1e-18, 0.2}};
  for (const std::vector<double>& values : cases) {
    std::vector<std::string> names;
    for (size_t i = 0; i < values.size(); ++i) names.push_back(std::string(1, static_cast<char>('a' + i)));
    const std::string body = bar_chart(names, {series(values)}, {}, "", "y", "T").body;
    const figcheck::FigureLayout layout = figcheck::figure_layout(svg_frame("vqr-h", "T", "C", body, 340));
    EXPECT_EQ(figcheck::bar_headroom_faults(layout), std::vector<std::string>{}) << values.size() << " " << values[0];
    EXPECT_EQ(figcheck::frame_faults(layout), std::vector<std::string>{});
  }
}

class BarFiguresTest : public ::testing::Test {
 protected:
  AnswerView view(std::vector<AnswerOutput> outputs) {
    AnswerView v;
    v.outputs = std::move(outputs);
    v.summary = "x = 1";
    return v;
  }
};

TEST_F(BarFiguresTest, NamedValues) {
  JsonObject many;
  for (int i = 0; i < 31; ++i) many.push_back({"k" + std::to_string(i), integer(i)});
  EXPECT_FALSE(named_values_figure(view({{"z", "", "", JsonObject{{"re", integer(1)}, {"im", integer(2)}, {"x", integer(3)}}}}), 1));
  EXPECT_FALSE(named_values_figure(view({{"o", "", "", many}}), 1));
  const AnswerOutput mixed{"counts", "", "how many", JsonObject{{"apples", integer(3)}, {"note", "many"}}};
  EXPECT_FALSE(named_values_figure(view({mixed}), 2));
  std::optional<BuiltFigure> one = named_values_figure(view({mixed}), 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->title, "The computed how many");
  EXPECT_EQ(one->caption, "How many for your inputs: apples 3.");
  EXPECT_EQ(count(one->body, "<rect class=\"vqp-b\""), 1u);
}

TEST_F(BarFiguresTest, SideBySide) {
  std::vector<AnswerOutput> mixed = {{"a", "m", "length a", number(2)}, {"t", "s", "", number(3)},
                                     {"b", "m", "", number(5)}, {"label", "", "", "text"}};
  std::optional<BuiltFigure> two = side_by_side_figure(view(mixed), 2);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->title, "The computed values side by side");
  EXPECT_EQ(two->caption, "Every answer of one unit for your inputs: a (length a) = 2; b (b) = 5.");
  EXPECT_NE(two->body.find(">Value (m)</text>"), std::string::npos);
  EXPECT_EQ(count(two->body, "<rect class=\"vqp-b\""), 2u);

  // Answers that are all 0 show bars of no height: no figure.
  EXPECT_FALSE(side_by_side_figure(view({{"y_euler", "", "", number(0)}, {"y_exact", "", "", number(0)}}), 1));
  EXPECT_FALSE(named_values_figure(view({{"counts", "", "", JsonObject{{"a", integer(0)}, {"b", integer(0)}}}}), 1));
  // One answer at the largest double still has its bar, to the plot's top.
  std::optional<BuiltFigure> largest = side_by_side_figure(view({{"T", "", "", number(1.7976931348623157e308)}}), 1);
  ASSERT_TRUE(largest);
  EXPECT_NE(largest->body.find(R"(y="44.0")"), std::string::npos) << largest->body;

  std::vector<AnswerOutput> pair = {{"a", "m", "length a", number(2)}, {"t", "s", "", number(3)}};
  EXPECT_FALSE(side_by_side_figure(view(pair), 2));
  std::optional<BuiltFigure> one = side_by_side_figure(view(pair), 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->title, "The computed length a");
  EXPECT_EQ(one->caption, "The answer for your inputs: a (length a) = 2.");

  std::vector<AnswerOutput> fifteen;
  for (int i = 0; i < 15; ++i) fifteen.push_back({"x" + std::to_string(i), i % 2 ? "1" : "1", "", integer(i + 1)});
  std::optional<BuiltFigure> twelve = side_by_side_figure(view(fifteen), 2);
  ASSERT_TRUE(twelve);
  EXPECT_EQ(count(twelve->body, "<rect class=\"vqp-b\""), 12u);
  EXPECT_EQ(count(twelve->caption, ") = "), 12u);
  EXPECT_NE(twelve->body.find(">Value</text>"), std::string::npos);
  testsvg::SvgRender r = testsvg::render_svg(svg_frame("vqr-k-1", twelve->title, twelve->caption, twelve->body, 340));
  EXPECT_TRUE(r.ok()) << r.error;
}

}  // namespace figures_bars_test
}  // namespace vq
