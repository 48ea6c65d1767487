#include "figures/series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "figure_checks.h"
#include "figures/records.h"
#include "figures/theme.h"
#include "svg_render.h"

namespace vq {
namespace figures_series_test {

// The halo of every label inside a plot: a stroke of the paper under its fill.
const std::string kHalo = R"( stroke="#f7f5f1" stroke-width="3" stroke-linejoin="round" paint-order="stroke")";

PlotSeries line(std::vector<double> ys, double x0 = 1, std::string name = "s") {
  PlotSeries s{std::move(name), {}};
  for (size_t i = 0; i < ys.size(); ++i) s.points.push_back(SeriesPoint{true, x0 + static_cast<double>(i), ys[i]});
  return s;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string chart(const std::vector<PlotSeries>& series, bool mark = false, SeriesPoint user = {},
                  std::vector<BandMark> bands = {}, double lo = 1, double hi = 10, bool linear_y = false) {
  return series_figure(series, bands, lo, hi, "x", "y", user, "you", "T", mark, false, linear_y);
}

// The pixel a y value takes on a linear axis from lo to hi after 6 % margins.
std::string pixel_of(double y, double lo, double hi) {
  const double m = 0.06 * (hi - lo);
  return svg_fixed1((y - (lo - m)) / ((hi + m) - (lo - m)) * (44.0 - 278.0) + 278.0);
}

TEST(SeriesFigure, WithoutValuesOnlyAxes) {
  const std::string body = chart({PlotSeries{"s", {SeriesPoint{false, 1, 2}}}});
  EXPECT_EQ(body.find("clipPath"), std::string::npos);
  EXPECT_EQ(body.find("<circle"), std::string::npos);
  EXPECT_NE(body.find("text-anchor=\"middle\""), std::string::npos);  // x ticks
  EXPECT_EQ(body.find("text-anchor=\"end\""), std::string::npos);     // no y ticks
}

// Dots on every point of a short series, or of one of at most 64 with mark
// points; none on a longer one, which reads as its line (dots on its first
// 64 alone would say the rest are missing), and none off the plot.
TEST(SeriesFigure, Dots) {
  std::vector<double> twelve(12, 1.0), thirteen(13, 1.0), sixty_four(64), hundred(100);
  for (size_t i = 0; i < 64; ++i) sixty_four[i] = static_cast<double>(i);
  for (size_t i = 0; i < 100; ++i) hundred[i] = static_cast<double>(i);
  EXPECT_EQ(count(chart({line(twelve)}, false, {}, {}, 1, 12), "<circle class=\"vqp-d\""), 12u);
  EXPECT_EQ(count(chart({line(twelve)}), "<circle class=\"vqp-d\""), 10u);  // 11 and 12 lie past x 10
  EXPECT_EQ(count(chart({line(thirteen)}), "<circle"), 0u);
  EXPECT_EQ(count(chart({line(sixty_four)}, true, {}, {}, 1, 64), "<circle class=\"vqp-d\""), 64u);
  EXPECT_EQ(count(chart({line(hundred)}, true, {}, {}, 1, 100), "<circle class=\"vqp-d\""), 0u);
  const std::string two = chart({line({1, 2}), line({3, 4}, 1, "t")});
  EXPECT_NE(two.find("<circle class=\"vqp-d2\""), std::string::npos);
  EXPECT_NE(two.find("<path class=\"vqp-c2\""), std::string::npos);
}

TEST(SeriesFigure, OutliersAreTrimmed) {
  std::vector<double> ys;
  for (int i = -10; i <= 10; ++i) ys.push_back(i / 10.0);
  ys.push_back(500);
  const std::string body = chart({line(ys)}, true, {}, {}, 1, 22);
  // The range -1 .. 2.6 before its margins.
  EXPECT_NE(body.find("cy=\"" + pixel_of(0, -1, 2.6) + "\""), std::string::npos) << body;
}

TEST(SeriesFigure, LogAxisOnlyForWidePositiveValues) {
  EXPECT_NE(chart({line({1, 5000})}).find(">1000<"), std::string::npos);
  EXPECT_EQ(chart({line({0, 1, 5000})}).find(">1000<"), chart({line({0, 1, 5000})}).find(">1000<"));
  EXPECT_EQ(chart({line({1, 5000})}, false, {}, {}, 1, 10, true).find(">100<"), std::string::npos);
  // Past 1.38e308 the axis end stays finite, so the largest point is drawn
  // inside the plot instead of at its bottom.
  const std::string huge = chart({line({1, 1.5e308})});
  EXPECT_EQ(huge.find("inf"), std::string::npos);
  EXPECT_EQ(huge.find("NaN"), std::string::npos);
  EXPECT_EQ(count(huge, "cy=\"278.0\""), 0u) << huge;
}

// Values near the top of the doubles: a linear axis whose margins would
// pass the largest double keeps its end there and at least three ticks; a
// range too wide for a double to span keeps the part around the request's
// value where that lies far out, so that its mark is drawn.
TEST(SeriesFigure, ValuesAtTheTopOfTheDoubles) {
  const std::string near_top = chart({line({6e307, 1.79e308, 9e307})});
  EXPECT_EQ(near_top.find("inf"), std::string::npos) << near_top;
  EXPECT_GE(count(near_top, R"(text-anchor="end")"), 3u) << near_top;
  const std::string wide = chart({line({1.7e308, -1.79e308, 1e308, -1.2e308})}, false, {true, 2, -1.76e308});
  EXPECT_EQ(wide.find("inf"), std::string::npos) << wide;
  EXPECT_NE(wide.find(R"(<circle class="vqp-m")"), std::string::npos) << wide;
  // A request's value within reach of zero keeps the part around zero.
  const std::string around_zero = chart({line({1.7e308, -1.79e308, 1e308, -1.2e308})}, false, {true, 2, 1e307});
  EXPECT_NE(around_zero.find(R"(<circle class="vqp-m")"), std::string::npos) << around_zero;
  EXPECT_NE(around_zero.find(">0<"), std::string::npos) << around_zero;
}

TEST(SeriesFigure, PathBreaksAtPoles) {
  const AxisScale x = x_axis_scale(0, 4);
  const AxisScale y = y_axis_scale(-10, 10);
  auto pts = [](std::vector<double> ys) {
    std::vector<SeriesPoint> out;
    for (size_t i = 0; i < ys.size(); ++i) out.push_back({true, static_cast<double>(i), ys[i]});
    return out;
  };
  EXPECT_EQ(series_path_data(pts({9, -9}), x, y), "M96.0,55.7 M198.0,266.3");
  EXPECT_EQ(series_path_data(pts({1, -1}), x, y), "M96.0,149.3 L198.0,172.7");
  EXPECT_EQ(series_path_data(pts({9.5, -0.5, 9.5}), x, y), "M96.0,49.8 L198.0,166.9 L300.0,49.8");
  std::vector<SeriesPoint> gap = pts({1, 2, 3});
  gap[1].valid = false;
  EXPECT_EQ(series_path_data(gap, x, y), "M96.0,149.3 M300.0,125.9");
  EXPECT_EQ(series_path_data({}, x, y), "");
  const AxisScale log_y = y_axis_scale(1, 100, true);
  EXPECT_EQ(series_path_data(pts({10, 0, 10}), x, log_y), "M96.0,161.0 M300.0,161.0");
  // A profile's jump across zero is no pole: joined; a gap still lifts the pen.
  EXPECT_EQ(series_path_data(pts({9, -9}), x, y, false), "M96.0,55.7 L198.0,266.3");
  EXPECT_EQ(series_path_data(gap, x, y, false), "M96.0,149.3 M300.0,125.9");

  // A point off the plot that no line runs in from (beyond a pole or a gap
  // on both sides) is shown nowhere; one joined to a neighbour runs its line
  // to the edge.
  std::vector<SeriesPoint> far_gap = pts({50, 2, 3});
  far_gap[1].valid = false;
  struct Nowhere {
    std::vector<SeriesPoint> points;
    bool at_poles;
    size_t want;
  } nowhere[] = {
      {pts({0.5, -9e9}), true, 1}, {pts({0.5, -9e9}), false, 0}, {pts({1, 2, 50}), true, 0},
      {far_gap, true, 1},          {pts({1, -1}), true, 0},      {pts({-9e9, 0.5, 9e9}), true, 1},
      // Two answers past the same edge joined to each other, their line off
      // the plot too, and cut from the rest at a pole: both shown nowhere;
      // a line that runs off the plot past two answers is cut at its edge.
      {pts({0.5, -9e9, -9e9}), true, 2}, {pts({0.5, 50, 60}), true, 0}, {pts({60, 50, 0.5}), true, 0},
  };
  for (const Nowhere& c : nowhere)
    EXPECT_EQ(points_shown_nowhere(c.points, x, y, c.at_poles), c.want)
        << c.points.front().y << ", " << c.points.back().y << (c.at_poles ? "" : " (no poles)");
}

TEST(SeriesFigure, ProfilesWholeOverCountedNodes) {
  // Nodes 0 to 3 of a profile that swings across zero: one line, and
  // ticks at the nodes only.
  PlotSeries profile = line({0, -22, 20, 0}, 0);
  const std::string plain = series_figure({profile}, {}, 0, 3, "Node", "u", {}, "", "T", false, false, false);
  const std::string counted = series_figure({profile}, {}, 0, 3, "Node", "u", {}, "", "T", false, false, false,
                                            SeriesAxis{.x_counts = true, .profiles = true});
  EXPECT_EQ(count(plain, " M"), 1u);
  EXPECT_EQ(count(counted, " M"), 0u);
  EXPECT_NE(plain.find(">0.5</text>"), std::string::npos);
  for (const char* tick : {">0</text>", ">1</text>", ">2</text>", ">3</text>"})
    EXPECT_NE(counted.find(tick), std::string::npos) << tick;
  EXPECT_EQ(counted.find(">0.5</text>"), std::string::npos);
  // Counts up the y axis tick whole numbers too.
  const std::string counts_up = series_figure({line({1, 3, 3, 1})}, {}, 1, 4, "x", "Number of equilibria", {}, "", "T",
                                              false, false, false, SeriesAxis{.y_counts = true});
  EXPECT_EQ(counts_up.find("text-anchor=\"end\">1.5</text>"), std::string::npos);
  EXPECT_NE(counts_up.find("text-anchor=\"end\">2</text>"), std::string::npos);
}

TEST(SeriesFigure, ProfilesNeverBreakAtSignChanges) {
  // Grid values (nodes 1 to 4) that flip sign with a jump: a profile is
  // continuous from node to node, so one line; a node without a value
  // still lifts the pen. A function of a continuous variable breaks there.
  const PlotSeries flips = line({30, -30, 30, -30});
  const SeriesAxis nodes{.x_counts = true, .profiles = true};
  const std::string continuous = series_figure({flips}, {}, 1, 4, "k", "y", {}, "", "T", true, false, false);
  const std::string profile = series_figure({flips}, {}, 1, 4, "Node", "u", {}, "", "T", true, false, false, nodes);
  EXPECT_GT(count(continuous, " M"), 0u);
  EXPECT_EQ(count(profile, " M"), 0u);
  PlotSeries gap = flips;
  gap.points[2].valid = false;
  EXPECT_EQ(count(series_figure({gap}, {}, 1, 4, "Node", "u", {}, "", "T", true, false, false, nodes), " M"), 1u);
}

// The answers of a whole-number input (n = 1 to 6) are their dots alone,
// keyed as dots: a line from one to the next would read values between two
// whole numbers that the answer does not have (a step method at n = 2.5),
// and a value far off the plot would draw an upright line across it. A
// dot off the plot is shown nowhere, and counted so.
TEST(SeriesFigure, WholeNumberSweepsAreDots) {
  const SeriesAxis whole{.x_counts = true};
  std::vector<size_t> nowhere;
  ChartShown shown;
  const std::string one =
      series_figure({line({1, 4, 2, 5, 3, -1e14})}, {}, 1, 6, "n", "y", SeriesPoint{true, 2, 4}, "y = 4 at n = 2", "T",
                    true, false, false, whole, nullptr, &nowhere, &shown);
  const std::string two = series_figure({line({1, 4, 2, 5}), line({2, 2, 3, 3}, 1, "t")}, {}, 1, 4, "n", "y", {}, "",
                                        "T", true, false, false, whole);
  for (const std::string& body : {one, two}) {
    const figcheck::FigureLayout layout = figcheck::figure_layout(svg_frame("vqr-w", "T", "C", body, 340));
    EXPECT_EQ(figcheck::joined_whole_number_faults(layout, [](std::string_view l) { return l == "n"; }),
              std::vector<std::string>{});
    EXPECT_EQ(count(body, R"(<path class="vqp-c" d="M)"), 0u) << body;
  }
  EXPECT_EQ(count(one, R"(<circle class="vqp-d")"), 5u);
  EXPECT_EQ(nowhere, std::vector<size_t>{1});
  ASSERT_EQ(shown.series.size(), 1u);
  EXPECT_TRUE(shown.series[0].dots);
  // Two series keyed by dots of their own colours.
  EXPECT_NE(two.find(R"(<circle class="vqp-d2" cx=")"), std::string::npos);
  EXPECT_EQ(figcheck::legend_key_faults(svg_frame("vqr-w", "T", "C", two, 340)), std::vector<std::string>{});
}

bool counts_roots(std::string_view label) { return label == "Number of roots"; }

// A count up the y axis is drawn as steps: each sample's count level half
// way to the next, joined upright there; along an axis of counts as well,
// as its dots alone. No line runs on a slope between two counts.
TEST(SeriesFigure, CountsAsStepsOrDots) {
  const PlotSeries counts = line({1, 1, 2, 2, 0});
  auto sloped = [](const std::string& body) {
    return figcheck::sloped_count_faults(figcheck::figure_layout(svg_frame("vqr-c", "T", "C", body, 340)),
                                         counts_roots);
  };
  const std::string plain =
      series_figure({counts}, {}, 1, 5, "r", "Number of roots", {true, 3, 2}, "you", "T", false, false, false);
  EXPECT_EQ(sloped(plain).size(), 1u);
  const std::string steps = series_figure({counts}, {}, 1, 5, "r", "Number of roots", {true, 3, 2}, "you", "T", false,
                                          false, false, SeriesAxis{.y_counts = true});
  EXPECT_EQ(sloped(steps), std::vector<std::string>{});
  // Risers half way between samples 2 and 3 (x 2.5) and 4 and 5 (x 4.5).
  EXPECT_EQ(count(steps, "<path class=\"vqp-c\""), 1u);
  const figcheck::PlotInk ink = figcheck::plot_ink(svg_frame("vqr-c", "T", "C", steps, 340));
  size_t risers = 0;
  for (const figcheck::InkElement& e : ink.elements)
    if (e.tag == "path" && e.cls == "vqp-c")
      for (const auto& sub : e.subpaths)
        for (size_t i = 1; i < sub.size(); ++i) risers += sub[i].first == sub[i - 1].first;
  EXPECT_EQ(risers, 2u);
  const std::string dots = series_figure({counts}, {}, 1, 5, "n", "Number of roots", {true, 3, 2}, "you", "T", true,
                                         false, false, SeriesAxis{.x_counts = true, .y_counts = true});
  EXPECT_EQ(count(dots, "<path class=\"vqp-c\""), 0u);
  EXPECT_EQ(count(dots, "<circle class=\"vqp-d\""), 5u);
  EXPECT_EQ(sloped(dots), std::vector<std::string>{});
  // Two such series keep keys of dots, as they are drawn.
  const std::string two = series_figure({counts, line({0, 1, 1, 0, 0}, 1, "t")}, {}, 1, 5, "n", "Number of roots", {},
                                        "", "T", true, false, false, SeriesAxis{.x_counts = true, .y_counts = true});
  EXPECT_EQ(figcheck::legend_key_faults(svg_frame("vqr-c", "T", "C", two, 340)), std::vector<std::string>{});
}

// The request's label keeps clear of the frame's sides, where the line
// would read as the edge that cuts it.
TEST(SeriesFigure, MarkerLabelClearOfTheFrame) {
  for (double x : {1.0, 5.0, 9.0, 10.0})
    for (const char* label : {"you", "v = 39.45 at c = 0.25", "count = 2 at the number in f = 1"}) {
      const std::string body = series_figure({line({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}, {}, 1, 10, "x", "y",
                                             {true, x, x}, label, "T", false, false, false);
      EXPECT_EQ(figcheck::frame_touch_faults(figcheck::figure_layout(svg_frame("vqr-f", "T", "C", body, 340))),
                std::vector<std::string>{})
          << x << " " << label;
    }
}

// Beside a band in the request's green, a label on a band of another
// colour names its own band.
TEST(SeriesFigure, MarkerLabelNamesItsBandBesideAGreenOne) {
  const std::vector<BandMark> bands = {{1, "overdamped"}, {2, "overdamped"}, {3, "underdamped"}, {4, "underdamped"}};
  const std::string on_pink = series_figure({line({1, 2, 3, 4})}, bands, 1, 4, "c", "y", {true, 2, 2},
                                            "y = 2 at c = 2", "T", false, false, false);
  EXPECT_NE(on_pink.find(">y = 2 at c = 2 (overdamped)</text>"), std::string::npos) << on_pink;
  EXPECT_EQ(figcheck::request_colour_faults(figcheck::figure_layout(svg_frame("vqr-b", "T", "C", on_pink, 340))),
            std::vector<std::string>{});
  const std::string on_green = series_figure({line({1, 2, 3, 4})}, bands, 1, 4, "c", "y", {true, 4, 4},
                                             "y = 4 at c = 4", "T", false, false, false);
  EXPECT_NE(on_green.find(">y = 4 at c = 4</text>"), std::string::npos);
}

TEST(SeriesFigure, LegendSwatch) {
  std::string out;
  legend_swatch(out, {{"a", "vqp-b"}, {"b", "vqp-b2"}, {"", "vqp-b3"}, {"c", "vqp-b4"}, {"d", "vqp-b"}, {"ee", "vqp-b2"}}, "T");
  EXPECT_EQ(out.find(">a<"), std::string::npos);
  EXPECT_EQ(count(out, "<rect"), 4u);
  // The last item ends at the right edge: 504 - (16.0 + 22), two "e" of 13
  // pixels, the swatch and the gaps.
  EXPECT_EQ(out.rfind(R"(<rect class="vqp-b2" x="466.0" y="28" width="12" height="10"/><text class="vqp-lt" x="482.0" y="37">ee</text>)", 0), 0u);
  EXPECT_EQ(output_item_label({"x", 0}), "x[1]");
  EXPECT_EQ(output_item_label({"x", std::nullopt}), "x");
}

// A key is drawn as what it stands for: a square of a fill, its own colour
// in place of the class's where it has one, a line of a series' class (with
// its dashes), a dot of its dot class, each 4 pixels above the baseline.
TEST(SeriesFigure, LegendKeysLookLikeTheirMarks) {
  std::string out;
  legend_swatch(out,
                {{"cells", "", SwatchShape::Square, "#e8900c99"},
                 {"curve", "vqp-c2", SwatchShape::Line},
                 {"guide", "vqp-c4", SwatchShape::Line, "", "6 4"},
                 {"dots", "vqp-d3", SwatchShape::Dot}},
                "T");
  for (const char* key : {R"(<rect fill="#e8900c99" x=")", R"(<path class="vqp-c2" d="M)",
                          R"(<path class="vqp-c4" stroke-dasharray="6 4" d="M)", R"(<circle class="vqp-d3" cx=")"})
    EXPECT_NE(out.find(key), std::string::npos) << key;
  EXPECT_NE(out.find(R"(,33.0"/><text class="vqp-lt")"), std::string::npos) << out;
  EXPECT_EQ(figcheck::legend_key_faults(svg_frame("vqr-k", "T", "", out, 340)).size(), 4u);  // nothing drawn yet
  // A chart's series legend keys its lines with lines.
  PlotSeries a{"a", {{true, 0, 0}, {true, 1, 1}}}, b{"b", {{true, 0, 1}, {true, 1, 0}}};
  const std::string body =
      series_figure({a, b}, {}, 0, 1, "x", "y", SeriesPoint{}, "", "T", false, false, false);
  EXPECT_EQ(figcheck::legend_key_faults(svg_frame("vqr-k", "T", "", body, 340)), std::vector<std::string>{});
  EXPECT_EQ(count(body, "width=\"12\" height=\"10\""), 0u);
}

// Swatch labels are whole up to 24 characters (once "two distinct real
// r..." and "complex conjugate r..." at 22); where they do not fit one row,
// the older ones stand beside the title, and beside a title too long for
// that, stacked in the plot's clearest corner on a backing of the paper.
TEST(SeriesFigure, LegendSwatchLabelsWhole) {
  std::string out;
  legend_swatch(out, {{"complex conjugate roots", "vqp-b"}, {"two distinct real roots", "vqp-b2"}}, "r1 = -2; r2 = -1");
  EXPECT_NE(out.find(">complex conjugate roots</text>"), std::string::npos) << out;
  EXPECT_NE(out.find(">two distinct real roots</text>"), std::string::npos);

  const std::vector<SwatchItem> four = {{"stable node", "vqp-b"},
                                        {"stable spiral", "vqp-b2"},
                                        {"unstable spiral", "vqp-b3"},
                                        {"unstable node", "vqp-b4"}};
  out.clear();
  legend_swatch(out, four, "b_critical = 2; x_eq = 1");
  EXPECT_NE(out.find(R"(<rect class="vqp-b" x="405.7" y="11" width="12" height="10"/><text class="vqp-lt" x="421.7" y="20">stable node</text>)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(R"(y="37">unstable spiral</text>)"), std::string::npos);

  // A long title: inside the plot, away from the line through the top right.
  out = R"(<path class="vqp-c" d="M300.0,44.0 L504.0,161.0"/>)";
  legend_swatch(out, four, std::string(40, 'T'));
  EXPECT_NE(out.find(R"(<rect x="102.0" y="50.0" width=")"), std::string::npos) << out;
  EXPECT_LT(out.find(">stable node</text>"), out.find(">unstable node</text>"));
  const std::string svg = svg_frame("vqr-k-1", "T", "C", R"(<rect class="vqp-f" x="96" y="44" width="408" height="234"/>)" + out, 340);
  EXPECT_EQ(figcheck::layout_faults(svg), std::vector<std::string>{});
  EXPECT_EQ(figcheck::legend_faults(figcheck::figure_layout(svg)), std::vector<std::string>{});
}

// The user's label stands where the series' lines leave it clear, next to
// its point: here the line rises through the spot above and right of the
// point, so the label stands below it.
TEST(SeriesFigure, MarkerLabelClearOfTheLines) {
  const std::string body = chart({line({1, 2, 3, 4, 5})}, false, {true, 3, 3});
  EXPECT_EQ(figcheck::crossed_label_faults(figcheck::figure_layout(svg_frame("vqr-k-1", "T", "C", body, 340))),
            std::vector<std::string>{});
  const figcheck::FigureLayout layout = figcheck::figure_layout(svg_frame("vqr-k-1", "T", "C", body, 340));
  for (const figcheck::DrawnText& t : layout.texts) {
    if (t.text == "you") {
      EXPECT_GT(t.y, 161) << "below the point";
    }
  }
}

TEST(SeriesFigure, Bands) {
  std::vector<BandMark> marks = {{1, "A"}, {2, "A"}, {3, std::nullopt}, {4, "B"}};
  const std::string body = chart({}, false, {}, marks, 1, 4);
  EXPECT_EQ(count(body, "<rect class=\"vqp-s\""), 2u);  // A's band and its legend swatch
  EXPECT_EQ(count(body, "<rect class=\"vqp-s2\""), 2u);
  // A runs from 1 to 2.5; B from 3.5 to 4.
  EXPECT_NE(body.find(R"(<rect class="vqp-s" x="96.0" y="44" width="204.0" height="234"/>)"), std::string::npos) << body;
  EXPECT_NE(body.find(R"(<rect class="vqp-s2" x="436.0" y="44" width="68.0" height="234"/>)"), std::string::npos);
  std::vector<BandMark> three = {{1, "A"}, {2, "B"}, {3, "C"}};
  const std::string legend = chart({}, false, {}, three, 1, 3);
  EXPECT_NE(legend.find(R"(<rect class="vqp-s3" x="104" y="261.0" width="12" height="10"/><text class="vqp-lt" x="120" y="270.0">C</text>)"),
            std::string::npos);
  EXPECT_NE(legend.find(R"(<text class="vqp-lt" x="120" y="238.0">A</text>)"), std::string::npos);
}

// The band legend covers nothing drawn: at the bottom left, else the top
// left, where the lines, their dots, the user's point and its label are
// elsewhere; else in the first corner of the plot that is clear of them;
// else, with one series, in a row of swatches above the plot.
TEST(SeriesFigure, BandLegendCoversNothing) {
  const std::vector<BandMark> bands = {{0, "yes"}, {0.5, "no"}, {1, "no"}};
  auto figure = [&](const PlotSeries& s, SeriesPoint user, const std::string& label) {
    return series_figure({s}, bands, 0, 1, "x", "y", user, label, "T", false, false, false);
  };
  // Flat along the top: the bottom left is clear and the legend stays.
  PlotSeries high{"y", {}};
  for (int k = 0; k <= 20; ++k) high.points.push_back({true, k * 0.05, 1});
  high.points.front().y = 0;
  std::string body = figure(high, {true, 0.5, 1}, "you");
  EXPECT_NE(body.find(R"(<text class="vqp-lt" x="120" y="254.0">yes</text>)"), std::string::npos) << body;
  // Flat along the bottom, rising at the right end: the line runs under the
  // bottom left, and the legend goes to the top left, which is clear.
  PlotSeries low{"y", {}};
  for (int k = 0; k <= 19; ++k) low.points.push_back({true, k * 0.05, 0});
  low.points.push_back({true, 1, 1});
  body = figure(low, {true, 0.5, 0}, "unstable_eigenvalues = 0 at A[1,1] = -1");
  EXPECT_NE(body.find(R"(<rect x="100" y="45.0" width="46.5" height="36.0" rx="3" fill="#f7f5f1"/>)"), std::string::npos)
      << body;
  EXPECT_NE(body.find(R"(<text class="vqp-lt" x="120" y="60.0">yes</text>)"), std::string::npos);
  // Rising at the left and level along the top there, the line runs under
  // both left corners: the legend goes to the top right.
  PlotSeries arch{"y", {{true, 0, 0}, {true, 0.1, 1}, {true, 0.4, 1}, {true, 0.5, 0.5}, {true, 1, 0.5}}};
  body = figure(arch, {}, "");
  // A zigzag through every corner: no corner is clear, and the legend stands
  // above the plot as swatches, on no backing.
  PlotSeries zigzag{"y", {}};
  for (int k = 0; k <= 20; ++k) zigzag.points.push_back({true, k * 0.05, static_cast<double>(k % 2)});
  const std::string arched = body;
  body = figure(zigzag, {}, "");
  EXPECT_EQ(body.find(R"(fill="#f7f5f1")"), std::string::npos) << body;
  EXPECT_NE(body.find(R"(y="28" width="12" height="10"/><text class="vqp-lt")"), std::string::npos) << body;
  EXPECT_NE(arched.find(R"(<text class="vqp-lt" x="471.5" y="65.0">yes</text>)"), std::string::npos) << arched;
  for (const std::string& b : {figure(high, {true, 0.5, 1}, "you"), figure(low, {true, 0.5, 0}, "you"), arched, body})
    EXPECT_EQ(figcheck::key_faults(figcheck::figure_layout(svg_frame("vqr-t-1", "t", "c", b, 340))),
              std::vector<std::string>{});
}

// Where every place in the plot would hide some of the data (zigzags of two
// series through every corner, so no row of swatches above either), the
// band legend goes under the x label of a figure taller by its rows, when
// the caller can make the figure taller.
TEST(SeriesFigure, BandLegendUnderThePlotWhereNoPlaceIsClear) {
  const std::vector<BandMark> bands = {{0, "yes"}, {0.5, "no"}, {1, "no"}};
  PlotSeries up{"up", {}}, down{"down", {}};
  for (int k = 0; k <= 40; ++k) {
    up.points.push_back({true, k * 0.025, static_cast<double>(k % 2)});
    down.points.push_back({true, k * 0.025, static_cast<double>((k + 1) % 2)});
  }
  double height = 340;
  const std::string under = series_figure({up, down}, bands, 0, 1, "x", "y", {}, "", "T", false, false, false, {}, &height);
  EXPECT_EQ(height, 374);
  EXPECT_NE(under.find(R"(<text class="vqp-lt" x="112.0" y="350.0">yes</text>)"), std::string::npos) << under;
  EXPECT_EQ(figcheck::key_faults(figcheck::figure_layout(svg_frame("vqr-t-1", "t", "c", under, height))),
            std::vector<std::string>{});
  EXPECT_EQ(figcheck::overlap_faults(figcheck::figure_layout(svg_frame("vqr-t-1", "t", "c", under, height))),
            std::vector<std::string>{});
}

// A range that swamps the request's value draws its mark on the zero line,
// where it reads as 0: the range then holds the values within a few times
// the request's, the rest leaving the plot at its edge. Where only other
// series swamp it, or narrowing would leave a series wholly off the plot,
// the range stays.
TEST(SeriesFigure, ARangeThatSwampsTheRequestNarrowsRoundIt) {
  auto curve = [](double scale, double at_request, std::string name) {
    PlotSeries s{std::move(name), {}};
    // Near the request's value up to c = 5, then growing either way.
    for (int k = 0; k <= 10; ++k)
      s.points.push_back({true, static_cast<double>(k),
                          k == 3 ? at_request : k < 6 ? 0.5 * at_request : (k % 2 == 0 ? 1 : -1) * scale * k});
    return s;
  };
  const SeriesPoint request{true, 3, 1.297e10};
  auto mark_height = [](const std::string& body) {
    const size_t at = body.find(R"(<circle class="vqp-m")");
    return at == std::string::npos ? std::string() : figcheck::attribute(body.substr(at, 80), "cy");
  };
  auto zero_height = [](const std::string& body) {
    const size_t at = body.find(R"(text-anchor="end">0</text>)");
    if (at == std::string::npos) return std::string();
    const size_t y = body.rfind(R"(y=")", at);
    return body.substr(y + 3, body.find('"', y + 3) - y - 3);
  };
  // The request's own curve runs to 1e22.
  const std::string own = series_figure({curve(1e21, 1.297e10, "y")}, {}, 0, 10, "c", "y", request, "c = 3", "T", false,
                                        false, false);
  EXPECT_NE(own.find(">1.2e+10</text>"), std::string::npos) << own;
  EXPECT_NE(mark_height(own), "") << own;
  EXPECT_GT(std::stod(zero_height(own)) - std::stod(mark_height(own)), 20) << own;
  EXPECT_EQ(figcheck::swamped_mark_faults(figcheck::figure_layout(
                svg_frame("vqr-t-1", "t", "Marked: your c = 3 gives y = 1.297e+10.", own, 340))),
            std::vector<std::string>{});
  EXPECT_EQ(figcheck::far_coordinate_faults(figcheck::figure_layout(svg_frame("vqr-t-1", "t", "c", own, 340))),
            std::vector<std::string>{});
  // Its own curve flat, another's running to 1e22: as near 0 as it looks.
  PlotSeries flat{"u[1]", {}};
  for (int k = 0; k <= 10; ++k) flat.points.push_back({true, static_cast<double>(k), 1.297e10});
  const std::string beside =
      series_figure({flat, curve(1e21, 1, "u[2]")}, {}, 0, 10, "c", "y", request, "c = 3", "T", false, false, false);
  EXPECT_NE(beside.find(">1e+22</text>"), std::string::npos) << beside;
  // A second curve nowhere near the request would be left off the plot.
  PlotSeries far{"far", {}};
  for (int k = 0; k <= 10; ++k) far.points.push_back({true, static_cast<double>(k), -5e21});
  const std::string kept =
      series_figure({curve(1e21, 1.297e10, "y"), far}, {}, 0, 10, "c", "y", request, "c = 3", "T", false, false, false);
  EXPECT_EQ(kept.find(">1.2e+10</text>"), std::string::npos) << kept;
  // Values near the request that lie close together far from zero (steps
  // from y0 = -300000) take a range of their own: a range from zero would
  // draw them in a sliver of a pixel.
  PlotSeries close{"y", {{true, 0, -300000}, {false, 1, 0}, {true, 2, -299892}, {false, 3, 0}, {true, 4, 1e12}}};
  const std::string apart =
      series_figure({close}, {}, 0, 4, "c", "y", {true, 2, -299892}, "c = 2", "T", false, false, false);
  EXPECT_EQ(zero_height(apart), "") << apart;
  const figcheck::FigureLayout layout = figcheck::figure_layout(svg_frame("vqr-t-1", "t", "c", apart, 340));
  EXPECT_EQ(figcheck::narrow_data_faults(layout), std::vector<std::string>{}) << apart;
  // So do values near 1e-195, whose product underflows to 0.
  PlotSeries tiny{"y_n", {{true, 0, -1}, {true, 1, 3.96e25}, {true, 2, 1.74087e-195}}};
  for (int k = 3; k <= 7; ++k) tiny.points.push_back({true, static_cast<double>(k), 1.7393e-195});
  const std::string tiny_apart =
      series_figure({tiny}, {}, 0, 7, "n", "y", {true, 3, 1.7393e-195}, "n = 3", "T", false, false, false);
  EXPECT_EQ(zero_height(tiny_apart), "") << tiny_apart;
}

// Values within a billionth of one another are that one value as the
// answers round it: drawn level, with an axis a tenth of it either side,
// not zoomed into their last digits ("0.708499999999" to "0.7085").
TEST(SeriesFigure, ValuesWithinTheirRoundingDrawLevel) {
  AxisScale y;
  const std::string level = series_figure({line({0.7084999999999, 0.7085, 0.70849999999995})}, {}, 1, 3, "t", "v", {},
                                          "", "T", false, false, false, {}, nullptr, nullptr, nullptr, &y);
  EXPECT_LT(y.lo, 0.65);
  EXPECT_GT(y.hi, 0.77);
  EXPECT_EQ(figcheck::rounding_axis_faults(figcheck::figure_layout(svg_frame("vqr-t-1", "t", "c", level, 340))),
            std::vector<std::string>{});
  // A millionth apart is a change the axis shows.
  series_figure({line({0.7084993, 0.7085, 0.7084996})}, {}, 1, 3, "t", "v", {}, "", "T", false, false, false, {},
                nullptr, nullptr, nullptr, &y);
  EXPECT_LT(y.hi - y.lo, 1e-5);
}

// A narrowed range that would leave most of a line off the plot hides its
// shape: the range keeps the data, and the mark's label gives the value.
// A determinant falling from 3 to -3 through -4e-12 at the request, and a
// value of 1 at the end of values in the thousands, both keep their
// lines whole.
TEST(SeriesFigure, ANarrowedRangeKeepsMostOfEachLine) {
  PlotSeries det{"det", {}};
  for (int k = 0; k <= 40; ++k) det.points.push_back({true, 0.5 + 0.075 * k, k == 20 ? -4e-12 : 3 - 0.15 * k});
  const std::string body = series_figure({det}, {}, 0.5, 3.5, "A[1,2]", "Determinant", {true, 2, -4e-12},
                                         "det = -4e-12 at A[1,2] = 2", "T", false, false, false);
  EXPECT_NE(body.find(">-3</text>"), std::string::npos) << body;
  EXPECT_NE(body.find(">3</text>"), std::string::npos) << body;
  const figcheck::FigureLayout layout = figcheck::figure_layout(
      svg_frame("vqr-t-1", "t", "Determinant as A[1,2] runs from 0.5 to 3.5 (41 solutions). Marked: your A[1,2] = 2 "
                "gives det = -4e-12.", body, 340));
  EXPECT_EQ(figcheck::off_plot_data_faults(layout), std::vector<std::string>{}) << body;
  EXPECT_EQ(figcheck::swamped_mark_faults(layout), std::vector<std::string>{}) << body;
  PlotSeries rising{"y", {{true, 2, 1}}};
  for (int k = 1; k <= 20; ++k) rising.points.push_back({true, 2 + 0.07 * k, 400.0 * k * (k % 3 == 0 ? -1 : 1)});
  const std::string wide = series_figure({rising}, {}, 2, 3.4, "xb", "y", {true, 2, 1}, "y = 1 at xb = 2", "T", false,
                                         false, false);
  const figcheck::FigureLayout shown = figcheck::figure_layout(svg_frame(
      "vqr-t-1", "t", "Value as xb runs from 2 to 3.4 (21 solutions). Marked: your xb = 2 gives y = 1.", wide, 340));
  EXPECT_EQ(figcheck::off_plot_data_faults(shown), std::vector<std::string>{}) << wide;
}

// Where the request's own line would lie flat on the zero line beside a
// comparison that reaches far from it (an unstable run growing to 1.5e16
// beside the request's stable profile), the range is the own line's and of
// the series near its size; the comparison runs off the plot, cut at its
// edge, and the caption says so.
TEST(SeriesFigure, AComparisonDoesNotFlattenTheRequestsLine) {
  const PlotSeries start = line({0, 0.8, -0.5, 0.9, 0}, 0, "initial");
  const PlotSeries own = line({0, 0.6, -1.123, 0.6, 0}, 0, "r = 0.25");
  const PlotSeries grown = line({0, 1.5e16, -1.4e16, 1.5e16, 0}, 0, "r = 0.6");
  ChartShown shown;
  const std::string body = series_figure(
      {start, own, grown}, {}, 0, 4, "Node", "u", {true, 2, -1.123}, "node 2: -1.123", "T", false, false, false,
      SeriesAxis{.x_counts = true, .profiles = true, .comparisons = true}, nullptr, nullptr, &shown);
  ASSERT_EQ(shown.series.size(), 3u);
  EXPECT_FALSE(shown.series[0].cut);
  EXPECT_FALSE(shown.series[1].cut);
  EXPECT_TRUE(shown.series[2].cut);
  EXPECT_EQ(shown.series[2].farthest, 1.5e16);
  EXPECT_FALSE(shown.mark_on_zero);
  EXPECT_EQ(body.find("e+16</text>"), std::string::npos) << body;
  const std::string said = hidden_series_text({"initial", "r = 0.25", "r = 0.6"}, shown);
  // The mark at the foot of its own line's dip, between the comparison's
  // lines: every spot beside it lies over a line or is reached only across
  // one, and its label stands in the plot's free space without a leader.
  EXPECT_EQ(said, " The line keyed \"r = 0.6\" reaches 1.5e+16 and runs off the plot at 3 of its 5 points, cut at its "
                  "edge.");
  EXPECT_NE(body.find(">node 2: -1.123</text>"), std::string::npos) << body;
  const figcheck::FigureLayout layout = figcheck::figure_layout(svg_frame("vqr-t-1", "t", "Profiles." + said, body, 340));
  EXPECT_EQ(figcheck::flattened_request_faults(layout), std::vector<std::string>{}) << body;
  EXPECT_EQ(figcheck::swamped_mark_faults(layout), std::vector<std::string>{}) << body;
  // A profile of 60 beside one grown to 4300 (a pixel and a half from the
  // zero line, its shape lost): the comparison is cut too.
  ChartShown swamped;
  const std::string readable = series_figure(
      {line({0, 90, 40, 95, 0}, 0, "initial"), line({0, 30, 60, 30, 0}, 0, "r = 0.297"),
       line({0, 4300, -4300, 4300, 0}, 0, "r = 0.6")},
      {}, 0, 4, "Node", "u", {true, 2, 60}, "node 2: 60", "T", false, false, false,
      SeriesAxis{.x_counts = true, .profiles = true, .comparisons = true}, nullptr, nullptr, &swamped);
  ASSERT_EQ(swamped.series.size(), 3u);
  EXPECT_FALSE(swamped.series[0].cut);
  EXPECT_TRUE(swamped.series[2].cut);
  EXPECT_EQ(figcheck::swamped_own_line_faults(figcheck::figure_layout(svg_frame(
                "vqr-t-1", "t", "Profiles." + hidden_series_text({"initial", "r = 0.297", "r = 0.6"}, swamped),
                readable, 340))),
            std::vector<std::string>{})
      << readable;
  // A line of zeros beside the comparison, relabelled as the flattened
  // profile was: the check finds the request's line flat.
  const std::string flat = series_figure({start, line({0, 0, 0, 0, 0}, 0, "r = 0.25"), grown}, {}, 0, 4, "Node", "u",
                                         {true, 2, 0}, "node 2", "T", false, false, false,
                                         SeriesAxis{.x_counts = true, .profiles = true, .comparisons = true});
  ASSERT_NE(flat.find(">node 2</text>"), std::string::npos) << flat;
  std::string relabelled = flat;
  relabelled.replace(flat.find(">node 2</text>"), 14, ">node 2: -1.123</text>");
  EXPECT_EQ(figcheck::flattened_request_faults(figcheck::figure_layout(svg_frame("vqr-t-1", "t", "Profiles.",
                                                                                  relabelled, 340))).size(), 1u)
      << relabelled;
}

// Every line cut at the plot's edge toward values off it is counted, however
// few: drawn to the edge, it would read as data that ends there. Dots alone
// off the plot are left out, and said so.
TEST(SeriesFigure, EveryLineCutAtTheEdgeIsCounted) {
  auto series = [](size_t points, size_t off_plot) {
    SeriesShown s;
    s.points = points;
    s.off_plot = off_plot;
    return s;
  };
  ChartShown one;
  one.series = {series(20, 1)};
  EXPECT_EQ(hidden_series_text({"y"}, one), " The line lies off the plot at 1 of its 20 points, cut at its edge.");
  one.series[0].dots = true;
  EXPECT_EQ(hidden_series_text({"y"}, one), " The points lie off the plot at 1 of 20, which are left out.");
  ChartShown two;
  two.series = {series(9, 0), series(9, 2)};
  EXPECT_EQ(hidden_series_text({"u", "w"}, two), " The line keyed \"w\" lies off the plot at 2 of its 9 points, cut at its edge.");
  EXPECT_EQ(hidden_series_text({"u", "w"}, two, false), "");
}

// A line drawn wholly under a later one (four snapshots of a string that
// barely moves) is named under it in its key and the caption; a line that
// lies nowhere on the plot says so too.
TEST(SeriesFigure, KeysOfHiddenLinesSaySo) {
  std::vector<PlotSeries> snapshots;
  for (const char* t : {"t = 0", "t = 0.15", "t = 0.3", "t = 0.6"}) {
    PlotSeries s{t, {}};
    for (int k = 0; k <= 30; ++k) s.points.push_back({true, k / 30.0, (k / 30.0) * (1 - k / 30.0)});
    snapshots.push_back(std::move(s));
  }
  ChartShown shown;
  const std::string body = series_figure(snapshots, {}, 0, 1, "x", "u", {true, 0.25, 0.1875}, "x = 0.25", "T", false,
                                         false, true, SeriesAxis{.profiles = true}, nullptr, nullptr, &shown);
  ASSERT_EQ(shown.series.size(), 4u);
  EXPECT_EQ(shown.series[0].under, std::optional<size_t>(3));
  EXPECT_EQ(shown.series[2].under, std::optional<size_t>(3));
  EXPECT_EQ(shown.series[3].under, std::nullopt);
  EXPECT_NE(body.find(">t = 0.15 (hidden)</text>"), std::string::npos) << body;
  EXPECT_NE(body.find(">t = 0.6</text>"), std::string::npos) << body;
  EXPECT_EQ(hidden_series_text({"t = 0", "t = 0.15", "t = 0.3", "t = 0.6"}, shown),
            " The lines keyed \"t = 0\", \"t = 0.15\" and \"t = 0.3\" lie under the one keyed \"t = 0.6\".");
  const figcheck::FigureLayout layout = figcheck::figure_layout(svg_frame("vqr-t-1", "t", "c", body, 340));
  EXPECT_EQ(figcheck::hidden_key_faults(layout), std::vector<std::string>{}) << body;
  EXPECT_EQ(figcheck::legend_faults(layout), std::vector<std::string>{}) << body;
  // The keys as they were, naming lines the plot does not show.
  std::string unsaid = body;
  for (const char* t : {"t = 0", "t = 0.15", "t = 0.3"}) {
    const std::string said = std::string(">") + t + " (hidden)</text>";
    unsaid.replace(unsaid.find(said), said.size(), std::string(">") + t + "</text>");
  }
  EXPECT_EQ(figcheck::hidden_key_faults(figcheck::figure_layout(svg_frame("vqr-t-1", "t", "c", unsaid, 340))).size(), 3u)
      << unsaid;
}

// A line that no one later line hides, but two together do, each along a
// half of it (a profile flat at 0 under one that leaves it on the right and
// one that leaves it on the left), says so in its key and the caption.
TEST(SeriesFigure, KeysOfLinesHiddenUnderSeveralSaySo) {
  PlotSeries flat{"t = 0", {}}, left{"t = 1", {}}, right{"t = 2", {}};
  for (int k = 0; k <= 30; ++k) {
    const double x = k / 30.0;
    flat.points.push_back({true, x, 0});
    left.points.push_back({true, x, x <= 0.5 ? 0 : x - 0.5});
    right.points.push_back({true, x, x >= 0.5 ? 0 : 0.5 - x});
  }
  ChartShown shown;
  const std::string body = series_figure({flat, left, right}, {}, 0, 1, "x", "u", {true, 0.75, 0.25}, "x = 0.75", "T",
                                         false, false, true, SeriesAxis{.profiles = true}, nullptr, nullptr, &shown);
  ASSERT_EQ(shown.series.size(), 3u);
  EXPECT_EQ(shown.series[0].under, std::nullopt);
  EXPECT_EQ(shown.series[0].under_together, (std::vector<size_t>{1, 2}));
  EXPECT_TRUE(shown.series[1].under_together.empty());
  EXPECT_NE(body.find(">t = 0 (hidden)</text>"), std::string::npos) << body;
  EXPECT_EQ(hidden_series_text({"t = 0", "t = 1", "t = 2"}, shown),
            " The line keyed \"t = 0\" lies under the ones keyed \"t = 1\" and \"t = 2\" together.");
  EXPECT_EQ(figcheck::hidden_key_faults(figcheck::figure_layout(svg_frame("vqr-t-1", "t", "c", body, 340))),
            std::vector<std::string>{})
      << body;
}

// A swatch of the band legend shows its band's colour as the band shows on
// the figure's paper, in both themes: the legend stands on a backing of the
// paper, over the bands and over the lines. Here the legend lies on the
// first band, and the first series runs through the second swatch.
TEST(SeriesFigure, BandLegendShowsTheBandsColours) {
  PlotSeries low{"low", {{true, 0, 0}, {true, 1, 0}}}, high{"high", {{true, 0, 1}, {true, 1, 1}}};
  const std::vector<BandMark> bands = {{0, "first"}, {0.4, "second"}, {1, "second"}};
  const std::string body =
      series_figure({low, high}, bands, 0, 1, "x", "y", {}, "", "T", false, false, false);
  const std::string backing = R"(<rect x="100" y="239.0" width="70.4" height="36.0" rx="3" fill="#f7f5f1"/>)";
  const size_t at = body.find(backing);
  ASSERT_NE(at, std::string::npos) << body;
  EXPECT_GT(at, body.find("</g>"));  // after the lines
  EXPECT_EQ(body.compare(at + backing.size(), 37, R"(<rect class="vqp-s" x="104" y="245.0")"), 0) << body;

  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const std::optional<FigureColour> paper = parse_figure_colour(theme_colour(kFigurePaper, dark));
    ASSERT_TRUE(paper);
    const unsigned ground = static_cast<unsigned>(paper->r) << 16 | static_cast<unsigned>(paper->g) << 8 |
                            static_cast<unsigned>(paper->b);
    auto drawn = [&](const std::string& inner) {
      const std::string svg = svg_frame("vqr-k-1", "T", "C", inner, 340);
      return testsvg::render_pixels(dark ? dark_theme_document(svg) : svg, ground);
    };
    const testsvg::SvgPixels figure = drawn(body);
    ASSERT_TRUE(figure.ok()) << figure.error;
    // The first swatch at (110, 250), the second, under the low line, at
    // (110, 266): each as its band alone on the paper.
    for (auto [cls, y] : {std::pair{"vqp-s", 250.0}, std::pair{"vqp-s2", 266.0}}) {
      const testsvg::SvgPixels band =
          drawn(std::string("<rect class=\"") + cls + R"(" x="0" y="0" width="520" height="340"/>)");
      const std::array<int, 3> want = band.at(260, 170), got = figure.at(110, y);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1) << cls << " channel " << c;
    }
  }
}

TEST(SeriesFigure, UserPoint) {
  // Only the user's point: an empty clip group and the marker.
  const std::string alone = chart({}, false, {true, 5, 0});
  EXPECT_NE(alone.find(R"svg(<g clip-path="url(#CLIPID)"></g>)svg"), std::string::npos);
  EXPECT_NE(alone.find(R"(<circle class="vqp-m")"), std::string::npos);
  struct Case {
    double x;
    const char* anchor;
  } cases[] = {{1, "start"}, {10, "end"}};
  for (const Case& c : cases) {
    const std::string body = chart({line({1, 2, 3})}, false, {true, c.x, 2});
    EXPECT_NE(body.find(std::string("text-anchor=\"") + c.anchor + "\"" + kHalo + ">you</text>"), std::string::npos)
        << c.x;
  }
  // Too wide for either side, the label would stand centred over the point
  // at 300, across the line; cut to the plot's width short of the frame on
  // both sides and slid to end 3 short of the plot's right edge, under the
  // point, it is clear of the line and of the frame.
  const std::string wide = series_figure({line({1, 2, 3})}, {}, 1, 10, "x", "y", {true, 5, 2}, std::string(41, 'w'),
                                         "T", false, false, false);
  EXPECT_NE(wide.find(R"(<text class="vqp-mt" x="501.0" y="183.0" text-anchor="end")" + kHalo + ">" +
                      std::string(37, 'w') + "...</text>"),
            std::string::npos)
      << wide;
}

// Beside y tick labels too wide for the usual room ("1.234e+04") the plot
// area, its frame, clip path and series start further right.
TEST(SeriesFigure, WideTickLabelsMoveThePlotArea) {
  const std::string body =
      series_figure({line({12340, 12360, 12380})}, {}, 1, 3, "x", "Population P(t)", SeriesPoint{true, 2, 12360},
                    "P = 1.236e+04 at r = 5.71", "T", false, false, false);
  EXPECT_NE(body.find(R"(<rect class="vqp-f" x="104" y="44" width="400" height="234"/>)"), std::string::npos) << body;
  EXPECT_NE(body.find(R"(<clipPath id="CLIPID"><rect x="104" y="44" width="400" height="234"/>)"), std::string::npos);
  EXPECT_NE(body.find(R"(<path class="vqp-c" d="M104.0,)"), std::string::npos);
  EXPECT_EQ(figcheck::layout_faults(svg_frame("vqr-s", "T", "C", body, 340)), std::vector<std::string>{});
}

// Beside tick labels of twelve characters the plot is narrower than a marker
// label of 40 characters: the label, centred over the point, ran across the
// frame's right edge. It says its value without where it stands, whole,
// beside the point.
TEST(SeriesFigure, MarkerLabelWithinANarrowPlot) {
  const std::string body = series_figure({line({-932710452.76, -932710451.76, -932710452.26})}, {}, 1, 3, "x", "Slope f(t, y)",
                                         SeriesPoint{true, 2, -932710451.76},
                                         "slope = -9.327e+08 at the number in f = 3", "T", false, false, false);
  const std::string svg = svg_frame("vqr-s", "T", "C", body, 340);
  const figcheck::FigureLayout layout = figcheck::figure_layout(svg);
  EXPECT_EQ(figcheck::frame_faults(layout), std::vector<std::string>{}) << body;
  EXPECT_EQ(figcheck::cut_number_faults(layout), std::vector<std::string>{});
  EXPECT_EQ(figcheck::layout_faults(svg), std::vector<std::string>{});
  EXPECT_NE(body.find(">slope = -9.327e+08</text>"), std::string::npos) << body;
  EXPECT_EQ(figcheck::far_label_faults(layout), std::vector<std::string>{});
}

// A profile that swings across the whole plot leaves no spot inside it
// clear for the request's label, and every leader to a spot beside the plot
// would cross it: the label is left out (the caller's caption says it), not
// put over the curve, over the plot where it would read as part of the
// title, or further than a leader's reach from its point.
TEST(SeriesFigure, MarkerLabelLeftOutOffACurveEverywhere) {
  PlotSeries wave{"t = 6.492", {}};
  for (int i = 0; i <= 60; ++i) {
    const double x = -11 + 0.1 * i;
    wave.points.push_back(SeriesPoint{true, x, 350 * std::sin(8 * x)});
  }
  const double x = -8.2;
  const std::string body = series_figure({wave}, {}, -11, -5, "Position x", "u(x, t)",
                                         SeriesPoint{true, x, 350 * std::sin(8 * x)}, "x = -8.2, t = 6.492", "T",
                                         false, false, false);
  const figcheck::FigureLayout layout = figcheck::figure_layout(svg_frame("vqr-p", "T", "C", body, 340));
  EXPECT_EQ(figcheck::hidden_curve_faults(layout), std::vector<std::string>{}) << body;
  EXPECT_EQ(figcheck::layout_faults(svg_frame("vqr-p", "T", "C", body, 340)), std::vector<std::string>{});
  EXPECT_EQ(figcheck::far_label_faults(layout), std::vector<std::string>{});
  EXPECT_EQ(figcheck::label_over_line_faults(layout), std::vector<std::string>{});
  EXPECT_EQ(body.find("x = -8.2, t = 6.492</text>"), std::string::npos) << body;
  EXPECT_NE(body.find(R"(<circle class="vqp-m")"), std::string::npos) << "the request's point";
}

TEST(SeriesFigure, Renders) {
  const std::string body = chart({line({1, 3, 2, 5}), line({2, 2, 4, 1}, 1, "t")}, true, {true, 2, 3},
                                 {{1, "yes"}, {2, "yes"}, {3, "no"}, {4, "no"}}, 1, 4);
  testsvg::SvgRender r = testsvg::render_svg(svg_frame("vqr-k-1", "T", "C", body, 340));
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_GT(r.painted, 10000u);
}

// The request's label where lines run through every spot for it and its
// shorter forms, in the plot and beside it: left out, the request's point
// alone, and said in the caption's sentences on what the chart keeps from
// sight, whole.
TEST(SeriesFigure, LabelsWithNoClearSpotAreLeftOutAndSaid) {
  std::vector<PlotSeries> lines;
  for (int k = 0; k < 29; ++k)
    lines.push_back(line(std::vector<double>(10, static_cast<double>(k)), 1, "y0 = " + std::to_string(k)));
  ChartShown shown;
  const std::string label = "y0 = 13.25, c = 2.125";
  const std::string body = series_figure(lines, {}, 1, 10, "c", "y", SeriesPoint{true, 5.5, 13.25}, label, "T", false,
                                         false, true, {}, nullptr, nullptr, &shown);
  EXPECT_EQ(shown.left_out_label, label);
  EXPECT_NE(body.find(R"(<circle class="vqp-m" cx=")"), std::string::npos) << body;
  EXPECT_EQ(body.find(">y0 = 13.25"), std::string::npos) << body;
  std::vector<std::string> names;
  for (const PlotSeries& s : lines) names.push_back(s.name);
  EXPECT_NE(hidden_series_text(names, shown).find(" The label \"y0 = 13.25, c = 2.125\" is left out: every spot for "
                                                  "it lies over a line of the plot or is reached only across one."),
            std::string::npos);
  EXPECT_EQ(figcheck::label_over_line_faults(figcheck::figure_layout(svg_frame("vqr-w", "T", "C", body, 340))),
            std::vector<std::string>{});
  // With room beside its point, it stands whole, and nothing is said.
  ChartShown clear;
  const std::string roomy = series_figure({line({1, 2, 3, 4})}, {}, 1, 4, "c", "y", SeriesPoint{true, 2, 2}, "y = 2",
                                          "T", false, false, true, {}, nullptr, nullptr, &clear);
  EXPECT_TRUE(clear.left_out_label.empty());
  EXPECT_NE(roomy.find(">y = 2</text>"), std::string::npos) << roomy;
}

}  // namespace figures_series_test
}  // namespace vq
