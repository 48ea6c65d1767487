#include "figures/figkit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "figure_checks.h"
#include "figures/records.h"
#include "svg_render.h"

namespace vq {
namespace figures_figkit_test {

// The halo of every label inside a plot: a stroke of the paper under its fill.
const std::string kHalo = R"( stroke="#f7f5f1" stroke-width="3" stroke-linejoin="round" paint-order="stroke")";

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A plot whose data square 0..1 by 0..1 fills the plot area exactly.
Plot unit_plot() { return plot_new(x_axis_scale(0, 1), y_axis_scale(0, 1), "", "", ""); }

// A plot whose data coordinates are the pixels themselves.
Plot pixel_plot() { return plot_new(AxisScale{0, 1, 0, 1, false}, AxisScale{0, 1, 0, 1, false}, "", "", ""); }

std::vector<std::string> tick_labels(const AxisScale& axis) {
  std::vector<std::string> out;
  for (double v : nice_ticks(axis)) out.push_back(sig_text(v, 4));
  return out;
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PlotKit, PaddedRanges) {
  struct Case {
    double lo, hi, want_lo, want_hi;
  } cases[] = {
      {0, 10, -0.6, 10.6}, {-0.35, 0.3, -0.389, 0.339}, {5, 5, 4.44, 5.56}, {0, 0, -1.12, 1.12}, {3, 1, 2.784, 1.216},
      // The value as typed against the model's twelve digits: a span of one
      // bit, which no tick can split, is widened as an empty one.
      {0.3, 0.30000000000000004, 0.2664, 0.3336},
  };
  for (const Case& c : cases) {
    const Plot p = plot_with_ranges(c.lo, c.hi, c.lo, c.hi, "", "", "");
    EXPECT_NEAR(p.x_axis.lo, c.want_lo, 1e-12) << c.lo << ".." << c.hi;
    EXPECT_NEAR(p.x_axis.hi, c.want_hi, 1e-12) << c.lo << ".." << c.hi;
    EXPECT_NEAR(p.y_axis.lo, c.want_lo, 1e-12);
    EXPECT_EQ(p.x_axis.px_from, 96);
    EXPECT_EQ(p.x_axis.px_to, 504);
    EXPECT_EQ(p.y_axis.px_from, 278);
    EXPECT_EQ(p.y_axis.px_to, 44);
    EXPECT_FALSE(p.x_axis.log);
  }
}

// A narrow range keeps its span while it is wider than the rounding of its
// values (the answers carry twelve significant digits); within a billionth
// of them it is one value, drawn level with an axis a tenth of it either
// side, and no tick reads its last digits as a change.
TEST(PlotKit, NarrowRangesKeptAboveTheRounding) {
  struct Case {
    double lo, hi;
    double want_span;
  } cases[] = {
      {9327104517.6, 9327104547.6, 30 * 1.12},                  // 3.2e-9 of the values: kept
      {9327104517.6, 9327104517.61, 0.2 * 9327104517.6 * 1.12},  // 1.1e-12: the rounding, widened
      {0.7084999999999, 0.7085, 0.2 * 0.7084999999999 * 1.12},
      {-657.59211918, -657.5921191, 0.2 * 657.59211918 * 1.12},
  };
  for (const Case& c : cases) {
    const Plot p = plot_with_ranges(0, 1, c.lo, c.hi, "", "", "");
    EXPECT_NEAR(p.y_axis.hi - p.y_axis.lo, c.want_span, 1e-6 * c.want_span) << c.lo << ".." << c.hi;
  }
}

TEST(PlotKit, LinearTicks) {
  const Plot p = plot_with_ranges(0, 10, -0.35, 0.3, "", "", "");
  EXPECT_EQ(nice_ticks(p.x_axis), (std::vector<double>{0, 2, 4, 6, 8, 10}));
  // ceil(-0.3) * 2 is a negative zero: written as "0".
  EXPECT_FALSE(std::signbit(nice_ticks(p.x_axis)[0]));
  EXPECT_EQ(tick_labels(p.y_axis), (std::vector<std::string>{"-0.3", "-0.2", "-0.1", "0", "0.1", "0.2", "0.3"}));
  EXPECT_EQ(nice_ticks(p.y_axis)[3], 0.0);

  struct Case {
    const char* label;
    AxisScale axis;
  } single[] = {{"lo = hi", x_axis_scale(5, 5)},
                {"hi < lo", x_axis_scale(5, 1)},
                {"infinite span", x_axis_scale(-1, kInf)},
                {"NaN end", x_axis_scale(2, kNaN)}};
  for (const Case& c : single) {
    const std::vector<double> ticks = nice_ticks(c.axis);
    ASSERT_EQ(ticks.size(), 1u) << c.label;
    EXPECT_EQ(ticks[0], c.axis.lo) << c.label;
  }
  // Step factors 1, 2, 5, 10 by strict bounds: a span of 7.5 gives raw 1.5
  // and the factor 2.
  EXPECT_EQ(nice_ticks(x_axis_scale(0, 7.5)), (std::vector<double>{0, 2, 4, 6}));
}

// The tick labels of one axis are all different: 4 significant digits
// where they tell the ticks apart, else the fewest that do (the y axis of
// a nearly flat answer once read 30.93 three times and 30.94 twice).
TEST(PlotKit, TickLabelsOfAnAxisDiffer) {
  auto y_labels = [](double lo, double hi) {
    std::string out;
    draw_axes(out, std::nullopt, y_axis_scale(lo, hi), "", "", "");
    std::vector<std::string> labels;
    for (size_t at = out.find("end\">"); at != std::string::npos; at = out.find("end\">", at + 1))
      labels.push_back(out.substr(at + 5, out.find('<', at) - at - 5));
    return labels;
  };
  using Labels = std::vector<std::string>;
  struct Case {
    double lo, hi;
    Labels want;
  };
  const Case cases[] = {
      {-0.35, 0.3, {"-0.3", "-0.2", "-0.1", "0", "0.1", "0.2", "0.3"}},
      {30.9338, 30.9362, {"30.934", "30.9345", "30.935", "30.9355", "30.936"}},
      {-0.274752, -0.274718, {"-0.27475", "-0.274745", "-0.27474", "-0.274735", "-0.27473", "-0.274725", "-0.27472"}},
      {374565, 374573, {"374566", "374568", "374570", "374572"}},
      {0.99, 1.01, {"0.99", "0.995", "1", "1.005", "1.01"}},
  };
  for (const Case& c : cases) EXPECT_EQ(y_labels(c.lo, c.hi), c.want) << c.lo << ".." << c.hi;
  // The x axis likewise, before every second label is left out for room.
  std::string out;
  draw_axes(out, x_axis_scale(100100, 100170), std::nullopt, "", "", "");
  for (const char* label : {">1.001e+05<", ">1.0012e+05<", ">1.0014e+05<", ">1.0016e+05<"})
    EXPECT_NE(out.find(label), std::string::npos) << label;
  // Where the step is too small to move a tick at its value, the ticks stop
  // instead of repeating one value twelve times.
  EXPECT_EQ(nice_ticks(x_axis_scale(1e17, 1e17 + 32)), std::vector<double>{1e17});
  EXPECT_EQ(y_labels(1e17, 1e17 + 32), Labels{"1e+17"});
}

// Ticks so close beside their size that their whole values are long
// numbers, of which fewer than three fit under the x axis (steps of 1e-16
// from t0 = 64575.6...), count on from the first tick, whose value the x
// label names; the texts' boxes are those of the texts drawn.
TEST(PlotKit, NarrowXTicksCountFromTheFirst) {
  auto x_texts = [](const AxisScale& x, std::string_view label) {
    std::string out;
    draw_axes(out, x, std::nullopt, label, "", "");
    std::vector<std::string> texts;
    for (size_t at = out.find("middle\">"); at != std::string::npos; at = out.find("middle\">", at + 1))
      texts.push_back(out.substr(at + 8, out.find('<', at) - at - 8));
    EXPECT_EQ(axes_text_extents(x, std::nullopt, label, "", "").size(), texts.size()) << label;
    return texts;
  };
  using Texts = std::vector<std::string>;
  struct Case {
    double lo, hi;
    const char* label;
    Texts want;  // the tick labels, then the x label
  } cases[] = {
      {64575.6236845595, 64575.6236845955, "t", {"0", "1e-08", "2e-08", "3e-08", "t - 64575.62368456"}},
      {-113242.13987125, -113242.13987089, "t", {"0", "1e-07", "2e-07", "3e-07", "t + 113242.1398712"}},
      {501.82267229195, 501.82267229231, "time", {"0", "1e-10", "2e-10", "3e-10", "time - 501.822672292"}},
      // Whole values of few digits stay whole, every second one labelled.
      {100100, 100170, "t", {"1.001e+05", "1.0012e+05", "1.0014e+05", "1.0016e+05", "t"}},
  };
  // The plot area from 163, beside wide y tick labels, as in the figure of
  // steps that showed two labels each reading 6.458e+04 to four digits.
  for (const Case& c : cases)
    EXPECT_EQ(x_texts(x_axis_scale(c.lo, c.hi, false, 163), c.label), c.want) << c.lo << ".." << c.hi;
}

// A range at the top of the doubles widens inward: its ends, ticks and
// labels are finite, and three ticks at least are labelled.
TEST(PlotKit, RangesAtTheTopOfTheDoubles) {
  constexpr double kMax = std::numeric_limits<double>::max();
  for (const double v : {kMax, -kMax}) {
    const Plot p = plot_with_ranges(v, v, v, v, "", "", "");
    for (const AxisScale& axis : {p.x_axis, p.y_axis}) {
      EXPECT_TRUE(std::isfinite(axis.lo) && std::isfinite(axis.hi) && axis.lo < axis.hi) << v;
      const std::vector<double> ticks = nice_ticks(axis);
      EXPECT_GE(ticks.size(), 3u) << v;
      for (const std::string& t : distinct_number_texts(ticks))
        EXPECT_TRUE(std::isfinite(std::strtod(t.c_str(), nullptr))) << t;
    }
  }
}

TEST(PlotKit, LogTicks) {
  // Three labelled ticks at least: powers of ten where the range holds
  // three, else 1, 2 and 5 times them, else the steps of a linear axis.
  struct Case {
    double lo, hi;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {0.5, 2000, {"1", "10", "100", "1000"}},
      {1e-3, 1e9, {"0.001", "1", "1000", "1e+06", "1e+09"}},
      {0.4444, 4.8, {"0.5", "1", "2"}},           // the Hopf map's beta over a factor of 10.8
      {0.0769, 13, {"0.1", "1", "10"}},
      {0.12, 13, {"0.2", "0.5", "1", "2", "5", "10"}},
      {1.667e-6, 1.8e-5, {"2e-06", "5e-06", "1e-05"}},
      {2, 8, {"2", "3", "4", "5", "6", "7", "8"}},  // no two of 1, 2, 5 fit
      {5, 5, {"5"}},                                // no range: its one value
  };
  for (const Case& c : cases) EXPECT_EQ(tick_labels(x_axis_scale(c.lo, c.hi, true)), c.labels) << c.lo << ".." << c.hi;
  // The labels drawn under the x axis keep three at least.
  std::string out;
  draw_axes(out, x_axis_scale(0.4444, 4.8, true), std::nullopt, "", "", "");
  for (const char* label : {">0.5<", ">1<", ">2<"}) EXPECT_NE(out.find(label), std::string::npos) << label;
  // An infinite end saturates its exponent; the count of decades must not
  // overflow with it, and the ticks stay at most six.
  const std::vector<double> open = nice_ticks(x_axis_scale(1, kInf, true));
  ASSERT_EQ(open.size(), 6u);
  EXPECT_EQ(open[0], 1);
  EXPECT_EQ(nice_ticks(x_axis_scale(0, 1e300, true)).size(), 6u);
}

TEST(PlotKit, CountsTickWholeNumbers) {
  // An axis of counts steps by 1 at least, where a plain one would step by
  // a half or a fifth; over many counts it steps as any axis does.
  auto counts = [](double lo, double hi) {
    AxisScale axis = x_axis_scale(lo, hi);
    axis.counts = true;
    return nice_ticks(axis);
  };
  EXPECT_EQ(nice_ticks(x_axis_scale(0.88, 3.12)), (std::vector<double>{1, 1.5, 2, 2.5, 3}));
  EXPECT_EQ(counts(0.88, 3.12), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(counts(-0.24, 4.24), (std::vector<double>{0, 1, 2, 3, 4}));
  EXPECT_EQ(counts(0.9, 1.1), std::vector<double>{1});
  EXPECT_EQ(counts(-12, 212), (std::vector<double>{0, 50, 100, 150, 200}));
}

TEST(PlotKit, FittedRanges) {
  const Plot p = plot_fitted({0, 1}, {0, 10}, "", "", "");
  EXPECT_NEAR(p.x_axis.lo, -9.6128, 5e-5);
  EXPECT_NEAR(p.x_axis.hi, 10.6128, 5e-5);
  EXPECT_NEAR(p.y_axis.lo, -0.8, 1e-12);
  EXPECT_NEAR(p.y_axis.hi, 10.8, 1e-12);
  // No finite x: the y values are ignored too.
  const Plot q = plot_fitted({kNaN, kInf}, {0, 10}, "", "", "");
  EXPECT_NEAR(q.x_axis.lo, -2.0226, 5e-5);
  EXPECT_NEAR(q.x_axis.hi, 2.0226, 5e-5);
  EXPECT_NEAR(q.y_axis.lo, -1.16, 1e-12);
  EXPECT_NEAR(q.y_axis.hi, 1.16, 1e-12);
  // One point: the span is raised to 1e-300 and the range widened.
  const Plot r = plot_fitted({0}, {0}, "", "", "");
  EXPECT_LT(r.x_axis.lo, r.x_axis.hi);
  EXPECT_LT(r.y_axis.lo, r.y_axis.hi);
}

TEST(PlotKit, VisibleRangeInvertsTheAxes) {
  const Plot p = plot_with_ranges(0, 10, -1, 1, "", "", "");
  const VisibleRange r = plot_visible_range(p);
  EXPECT_DOUBLE_EQ(r.x_left, -0.6);
  EXPECT_DOUBLE_EQ(r.x_right, 10.6);
  EXPECT_DOUBLE_EQ(r.y_bottom, -1.12);
  EXPECT_DOUBLE_EQ(r.y_top, 1.12);
  const Plot q = plot_new(x_axis_scale(1, 1000, true), y_axis_scale(0, 1), "", "", "");
  EXPECT_NEAR(plot_visible_range(q).x_right, 1000, 1e-9);
}

TEST(PlotKit, AxesText) {
  std::string out;
  draw_axes(out, x_axis_scale(0, 10), std::nullopt, "", "", "");
  EXPECT_EQ(out.substr(0, out.find("</text>") + 7),
            "<line class=\"vqp-g\" x1=\"96.0\" y1=\"44\" x2=\"96.0\" y2=\"278\"/>"
            "<text class=\"vqp-t\" x=\"96.0\" y=\"298\" text-anchor=\"middle\">0</text>");

  out.clear();
  draw_axes(out, std::nullopt, y_axis_scale(0, 1), "", "", "");
  EXPECT_EQ(out.substr(0, out.find("</text>") + 7),
            "<line class=\"vqp-g\" x1=\"96\" y1=\"278.0\" x2=\"504\" y2=\"278.0\"/>"
            "<text class=\"vqp-t\" x=\"90\" y=\"283.0\" text-anchor=\"end\">0</text>");

  out.clear();
  draw_axes(out, std::nullopt, std::nullopt, "", "", "");
  EXPECT_EQ(out, "<rect class=\"vqp-f\" x=\"96\" y=\"44\" width=\"408\" height=\"234\"/>");

  // 70 bold x of 9.675 pixels are wider than the 432 pixels that the line
  // holds centred at 300: the label keeps 42 of them and "...".
  out.clear();
  const std::string long_x(70, 'x');
  draw_axes(out, std::nullopt, std::nullopt, long_x, "y & <z>", "a < b & c");
  EXPECT_EQ(out, "<rect class=\"vqp-f\" x=\"96\" y=\"44\" width=\"408\" height=\"234\"/>"
                 "<text class=\"vqp-l\" x=\"300.0\" y=\"326\" text-anchor=\"middle\">" +
                     std::string(42, 'x') +
                     "...</text>"
                     "<text class=\"vqp-l\" transform=\"translate(16,161.0) rotate(-90)\" text-anchor=\"middle\">"
                     "y &amp; &lt;z&gt;</text>"
                     "<text class=\"vqp-mt\" x=\"96\" y=\"20\">a &lt; b &amp; c</text>");
  // A tick of 100000 is labelled in exponent form.
  out.clear();
  draw_axes(out, x_axis_scale(0, 500000), std::nullopt, "", "", "");
  EXPECT_NE(out.find(">1e+05</text>"), std::string::npos);
}

// An axis label that one line does not hold takes a second, split at the
// blank that leaves the wider line narrowest, whole: under the x axis at
// baselines 316 and 334, beside the y axis at 16 and 34; only where two
// lines do not hold it is the second cut by whole words.
TEST(PlotKit, AxisLabelsWrapOntoASecondLine) {
  const std::string x_label = "A[2,2] (row 2, column 2 of the 2x2 coefficient matrix of x' = A x)";
  const std::string y_label = "Coefficients q0, q1, ... of the particular polynomial";
  std::string out;
  draw_axes(out, std::nullopt, std::nullopt, x_label, y_label, "");
  EXPECT_EQ(out, "<rect class=\"vqp-f\" x=\"96\" y=\"44\" width=\"408\" height=\"234\"/>"
                 "<text class=\"vqp-l\" x=\"300.0\" y=\"316\" text-anchor=\"middle\">A[2,2] (row 2, column 2 of "
                 "the</text>"
                 "<text class=\"vqp-l\" x=\"300.0\" y=\"334\" text-anchor=\"middle\">2x2 coefficient matrix of "
                 "x' = A x)</text>"
                 "<text class=\"vqp-l\" transform=\"translate(16,161.0) rotate(-90)\" text-anchor=\"middle\">"
                 "Coefficients q0, q1, ... of</text>"
                 "<text class=\"vqp-l\" transform=\"translate(34,161.0) rotate(-90)\" text-anchor=\"middle\">"
                 "the particular polynomial</text>");
  EXPECT_EQ(shown_axis_label(x_label, false), x_label);
  EXPECT_EQ(shown_axis_label(y_label, true), y_label);
  // Both lines keep clear of the tick labels and of each other.
  const std::vector<TextExtent> boxes =
      axes_text_extents(x_axis_scale(0, 10), y_axis_scale(0, 1), x_label, y_label, "");
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(extents_meet(boxes[i], boxes[j])) << i << " " << j;
  // Under labels of bars in two lines the x label keeps to its one line.
  out.clear();
  draw_axes(out, std::nullopt, std::nullopt, x_label, "", "", kPlotLeft, 336);
  EXPECT_EQ(count_of(out, "class=\"vqp-l\""), 1u);
  // Three lines' worth: the second line is cut by whole words.
  const std::string longer = y_label + " of the forcing term and the complementary solution";
  EXPECT_TRUE(shown_axis_label(longer, true).ends_with("..."));
  EXPECT_TRUE(shown_axis_label(longer, true).starts_with("Coefficients q0, q1, ... of the particular polynomial"));
}

// Texts that would run past the figure's edge are cut or moved inward: the
// title at 96 holds 420 pixels, 46 characters of 9.03; a tick label centred
// on the right edge of the plot moves left until it ends 2 pixels inside the
// figure; tick labels that would meet show every second tick's label.
TEST(PlotKit, TextsKeepInsideTheFigure) {
  struct Case {
    std::string title;
    std::string shown;
  };
  const Case cases[] = {
      {std::string(46, 'a'), std::string(46, 'a')},
      {std::string(47, 'a'), std::string(43, 'a') + "..."},
      {std::string(100000, 'a'), std::string(43, 'a') + "..."},
      // Cut by whole words: no "mmmmmmm..." of a word that goes on.
      {"Where the damping case changes over " + std::string(20, 'm'), "Where the damping case changes over..."},
      {"Stable star (proper node) and unstable star (proper node)", "Stable star (proper node) and unstable star..."},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string out;
    plot_title(out, c.title);
    EXPECT_EQ(out, c.shown.empty() ? "" : "<text class=\"vqp-mt\" x=\"96\" y=\"20\">" + c.shown + "</text>")
        << c.title.size();
  }

  // Ticks 0, 2000, ..., 10000, in one notation: the last label, 42.15
  // wide, ends at 518.
  std::string out;
  draw_axes(out, x_axis_scale(0, 10000), std::nullopt, "", "", "");
  EXPECT_NE(out.find("<text class=\"vqp-t\" x=\"496.9\" y=\"298\" text-anchor=\"middle\">10000</text>"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("<line class=\"vqp-g\" x1=\"504.0\" y1=\"44\" x2=\"504.0\" y2=\"278\"/>"), std::string::npos);
  // Eight ticks 58.3 pixels apart whose labels ("1.0011e+05") are 84.3 wide:
  // every second label shows, every grid line stays.
  out.clear();
  draw_axes(out, x_axis_scale(100100, 100170), std::nullopt, "", "", "");
  size_t lines = 0, labels = 0;
  for (size_t at = out.find("<line"); at != std::string::npos; at = out.find("<line", at + 1)) ++lines;
  for (size_t at = out.find("<text"); at != std::string::npos; at = out.find("<text", at + 1)) ++labels;
  EXPECT_EQ(lines, 8u);
  EXPECT_EQ(labels, 4u);
  EXPECT_NE(out.find("<text class=\"vqp-t\" x=\"96.0\" y=\"298\" text-anchor=\"middle\">1.001e+05</text>"),
            std::string::npos)
      << out;
}

// The y tick labels end 6 left of the plot area and keep 2 from the turned
// y label beside them (its descent reaches x 19.6) and from the figure's
// edge: where they would come nearer, the plot area starts further right, a
// whole pixel, and the frame, the clip path, the grid and the marks with it.
TEST(PlotKit, WideYTickLabelsMoveThePlotArea) {
  struct Case {
    double lo, hi;
    std::string y_label;
    double left;
  } cases[] = {
      {0, 10, "y", 96},                                   // "10": plenty of room
      {12340, 12380, "Population P(t)", 104},             // "1.234e+04", 75.9 wide: 19.6 + 2 + 75.9 + 6
      {12340, 12380, "", 96},                             // no label: 2 + 75.9 + 6 is room enough
      {-12380, -12340, "Population P(t)", 112},           // "-1.238e+04", 84.3 wide
      {-1.238e104, -1.234e104, "", 101},                  // "-1.238e+104" would leave the figure
      {12340, 12380, std::string(40, 'W'), 104},          // a label cut to the figure's height
  };
  for (const Case& c : cases) {
    const Plot p = plot_with_ranges(0, 1, c.lo, c.hi, "x", c.y_label, "T");
    EXPECT_EQ(p.x_axis.px_from, c.left) << c.lo << " " << c.y_label;
    EXPECT_EQ(plot_left_edge(p.y_axis, c.y_label), c.left);
    EXPECT_EQ(plot_to_px(p, p.x_axis.lo, 0).first, c.left);
    const std::string body = plot_finish(p);
    const std::string left = svg_plain(c.left), width = svg_plain(504 - c.left);
    EXPECT_NE(body.find("<rect class=\"vqp-f\" x=\"" + left + "\" y=\"44\" width=\"" + width + "\" height=\"234\"/>"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("<clipPath id=\"CLIPID\"><rect x=\"" + left + "\" y=\"44\" width=\"" + width + "\""),
              std::string::npos);
    EXPECT_NE(body.find("<line class=\"vqp-g\" x1=\"" + left + "\""), std::string::npos);
    EXPECT_NE(body.find("<text class=\"vqp-t\" x=\"" + svg_plain(c.left - 6) + "\""), std::string::npos);
    EXPECT_EQ(figcheck::layout_faults(svg_frame("vqm-t-k", "t", "c", body, 340)), std::vector<std::string>{})
        << c.lo << " " << c.y_label;
  }
  // Without a y axis, the usual edge.
  EXPECT_EQ(plot_left_edge(std::nullopt, "y"), 96);
  // One scale across and up over the narrower area.
  const Plot f = plot_fitted({0, 1}, {12340, 12380}, "x", "Population P(t)", "");
  EXPECT_EQ(f.x_axis.px_from, 104);
  EXPECT_NEAR((f.x_axis.hi - f.x_axis.lo) / 400, (f.y_axis.hi - f.y_axis.lo) / 234, 1e-12);
  // Guides run across the narrower area.
  EXPECT_NEAR(plot_visible_range(f).x_left, f.x_axis.lo, 1e-12);
}

// Free labels placed at the first clear spot, and the user's marker label
// on the other side of its point where a text stands on the first.
TEST(PlotKit, LabelsKeepClearOfOneAnother) {
  Plot p = unit_plot();
  EXPECT_TRUE(plot_label_clear(p, {{0.5, 0.5}}, "middle", "vqp-bt", "first"));
  // 0.5 is taken; 0.3 (47 pixels lower) is clear.
  EXPECT_TRUE(plot_label_clear(p, {{0.5, 0.5}, {0.5, 0.3}}, "middle", "vqp-bt", "second"));
  EXPECT_FALSE(plot_label_clear(p, {{0.5, 0.5}, {0.51, 0.3}}, "middle", "vqp-bt", "third"));
  EXPECT_EQ(p.overlay_layer,
            "<text class=\"vqp-bt\" x=\"300.0\" y=\"161.0\" text-anchor=\"middle\" stroke=\"#f7f5f1\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\">first</text>"
            "<text class=\"vqp-bt\" x=\"300.0\" y=\"207.8\" text-anchor=\"middle\" stroke=\"#f7f5f1\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\">second</text>");
  // Over the x tick labels (baseline 298) a label is not clear.
  EXPECT_FALSE(plot_label_clear(p, {{0, -0.085}}, "middle", "vqp-bt", "low"));
  EXPECT_EQ(p.overlay_texts.size(), 2u);

  // The marker's label goes above its point (y 151); with a text there, below
  // it (y 183); with texts on both sides, in the next row up, over its ring;
  // with that taken too, at the nearest spot of the plot's free space,
  // without a leader.
  struct Case {
    std::vector<double> taken;  // baselines of labels over the point
    const char* want;
  } cases[] = {
      {{}, "y=\"151.0\" text-anchor=\"start\""},
      {{151}, "y=\"183.0\" text-anchor=\"start\""},
      {{151, 183}, "y=\"134.2\" text-anchor=\"middle\""},
      {{151, 183, 134}, "text-anchor=\"start\""},
  };
  for (const Case& c : cases) {
    Plot q = unit_plot();
    for (double y : c.taken) plot_label(q, 0.5, (278 - y) / 234, "middle", "vqp-vt", "taken here");
    const size_t before = q.overlay_layer.size();
    plot_user_marker(q, 0.5, 0.5, "mark");
    const std::string marker = q.overlay_layer.substr(before);
    EXPECT_NE(marker.find("class=\"vqp-k\""), std::string::npos);
    if (*c.want)
      EXPECT_NE(marker.find(std::string(c.want) + kHalo + ">mark</text>"), std::string::npos) << marker;
    else
      EXPECT_EQ(marker.find("mark</text>"), std::string::npos) << marker;
  }
}

TEST(PlotKit, PathData) {
  Plot p = unit_plot();
  EXPECT_EQ(path_data(p, {{0, 0}, {0.5, 0.5}, {kNaN, 0.5}, {1, 1}}), "M96.0,278.0 L300.0,161.0 M504.0,44.0");
  // A point far beyond the plot: the line runs to the plot's edge towards
  // it and comes back from the edge, and no coordinate lies beyond it.
  EXPECT_EQ(path_data(p, {{0, 0}, {0.5, 1e6}, {1, 1}}), "M96.0,278.0 L96.0,44.0 M504.0,44.0 L504.0,44.0");
  EXPECT_EQ(path_data(p, {{0, 0.5}, {1, 1e300}}), "M96.0,161.0 L96.0,44.0");
  EXPECT_EQ(path_data(p, {{0, 2}, {1, 3}}), "");
  // Across a pole, from far above to far below, the curve breaks.
  EXPECT_EQ(path_data(p, {{0, 0}, {0.4, 1e6}, {0.6, -1e6}, {1, 1}}), "M96.0,278.0 L96.0,44.0 M504.0,278.0 L504.0,44.0");
  // The crossing of a line from a value near the double range lies on the
  // edge where the line crosses it, not at its near end.
  EXPECT_EQ(path_data(p, {{0, -3.7e55}, {1, 0.5}}), "M504.0,278.0 L504.0,161.0");
  EXPECT_EQ(path_data(p, {{kNaN, 0}, {0, kInf}}), "");
  plot_curve(p, {{kNaN, 0}}, 0);
  plot_dashed_curve(p, {}, 3);
  EXPECT_EQ(p.plot_layer, "");
  plot_curve(p, {{0, 0}, {1, 1}}, 6);
  plot_dashed_curve(p, {{0, 0}, {1, 0}}, 3);
  EXPECT_EQ(p.plot_layer,
            "<path class=\"vqp-c3\" d=\"M96.0,278.0 L504.0,44.0\"/>"
            "<path class=\"vqp-c4\" stroke-dasharray=\"6 4\" d=\"M96.0,278.0 L504.0,278.0\"/>");
}

TEST(PlotKit, GuidesAcrossThePlot) {
  Plot p = plot_with_ranges(0, 10, -1, 1, "", "", "");
  plot_zero_line(p);
  plot_vline(p, 5);
  EXPECT_EQ(p.plot_layer,
            "<path class=\"vqp-c4\" stroke-dasharray=\"6 4\" d=\"M96.0,161.0 L504.0,161.0\"/>"
            "<path class=\"vqp-c4\" stroke-dasharray=\"6 4\" d=\"M300.0,278.0 L300.0,44.0\"/>");
  // On a log y axis the zero line has nothing to draw.
  Plot q = plot_new(x_axis_scale(0, 1), y_axis_scale(1, 100, true), "", "", "");
  plot_zero_line(q);
  EXPECT_EQ(q.plot_layer, "");
}

TEST(PlotKit, Dots) {
  Plot p = unit_plot();
  plot_dot(p, 0.5, 0.5, 6, 3.5);
  plot_dot(p, kNaN, 0.5, 0, 4);
  plot_dot(p, 0, 0, 1, 4);  // on the edge: drawn, the clip cuts it
  EXPECT_EQ(p.plot_layer,
            "<circle class=\"vqp-d3\" cx=\"300.0\" cy=\"161.0\" r=\"3.5\"/>"
            "<circle class=\"vqp-d2\" cx=\"96.0\" cy=\"278.0\" r=\"4.0\"/>");
}

TEST(PlotKit, Arrows) {
  {
    Plot p = pixel_plot();
    plot_arrow(p, 96, 161, 96.5, 161, 0);
    EXPECT_EQ(p.plot_layer, "");
  }
  {
    Plot p = pixel_plot();
    plot_arrow(p, 96, 161, 106, 161, 1);
    EXPECT_EQ(p.plot_layer,
              "<path class=\"vqp-c2\" d=\"M96.0,161.0 L101.0,161.0\"/>"
              "<path class=\"vqp-d2\" d=\"M106.0,161.0 L101.0,163.2 L101.0,158.8 Z\"/>");
  }
  {
    Plot p = pixel_plot();
    plot_arrow(p, 96, 161, 196, 161, 0);
    EXPECT_EQ(p.plot_layer,
              "<path class=\"vqp-c\" d=\"M96.0,161.0 L188.0,161.0\"/>"
              "<path class=\"vqp-d\" d=\"M196.0,161.0 L188.0,164.6 L188.0,157.4 Z\"/>");
  }
  {
    Plot p = unit_plot();
    plot_arrow(p, 0, 0, kInf, 0, 0);
    EXPECT_EQ(p.plot_layer, "");
  }
}

TEST(PlotKit, ClosedQuadrilateral) {
  Plot p = unit_plot();
  plot_filled_region(p, {{{0, 0}, {1, 0}, {kNaN, 1}, {0, 1}}});
  EXPECT_EQ(p.plot_layer, "");
  plot_filled_region(p, {{{kNaN, 0}, {1, 0}, {1, 1}, {0, 1}}});
  EXPECT_EQ(p.plot_layer, "<path class=\"vqp-c2\" d=\"M504.0,278.0 L504.0,44.0 L96.0,44.0 Z\"/>");
}

// Spots beside a mark on a log axis are the values at their pixels: rows
// above and below the mark stay on the axis, 16 pixels apart.
TEST(PlotKit, SpotsBesideAMarkOnALogAxis) {
  const Plot plot = plot_new(x_axis_scale(0, 1), y_axis_scale(1, 1e40, true), "t", "y", "");
  const std::vector<LabelAt> spots = spots_beside(plot, 0.5, 1e12, 8, "y_n = 1e+12", "vqp-mt", 2);
  ASSERT_FALSE(spots.empty());
  const double py = plot_to_px(plot, 0.5, 1e12).second;
  for (const LabelAt& spot : spots) {
    ASSERT_TRUE(std::isfinite(spot.at.y) && spot.at.y > 0) << spot.at.y;
    const double rows = (plot_to_px(plot, spot.at.x, spot.at.y).second - py - (kTextAscent - kTextDescent) / 2 * 15) / 16;
    EXPECT_NEAR(rows, std::round(rows), 1e-6);
    EXPECT_LE(std::fabs(rows), 2.0 + 1e-9);
  }
}

TEST(PlotKit, UserMarker) {
  struct Case {
    const char* label;
    double px, py;
    std::string text;
    std::string want;
  } cases[] = {
      {"right edge with a pixel to spare", 505, 161, "",
       "<circle class=\"vqp-k\" cx=\"505.0\" cy=\"161.0\" r=\"8\"/><circle class=\"vqp-m\" cx=\"505.0\" cy=\"161.0\" "
       "r=\"4\"/>"},
      {"beyond it", 505.1, 161, "a", ""},
      {"label below near the top", 200, 64, "ab",
       "<circle class=\"vqp-k\" cx=\"200.0\" cy=\"64.0\" r=\"8\"/><circle class=\"vqp-m\" cx=\"200.0\" cy=\"64.0\" "
       "r=\"4\"/><text class=\"vqp-mt\" x=\"212.0\" y=\"86.0\" text-anchor=\"start\" stroke=\"#f7f5f1\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\">ab</text>"},
      {"label above", 200, 70, "ab",
       "<circle class=\"vqp-k\" cx=\"200.0\" cy=\"70.0\" r=\"8\"/><circle class=\"vqp-m\" cx=\"200.0\" cy=\"70.0\" "
       "r=\"4\"/><text class=\"vqp-mt\" x=\"212.0\" y=\"60.0\" text-anchor=\"start\" stroke=\"#f7f5f1\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\">ab</text>"},
      {"ends left of the point near the right", 480, 161, "x < y",
       "<circle class=\"vqp-k\" cx=\"480.0\" cy=\"161.0\" r=\"8\"/><circle class=\"vqp-m\" cx=\"480.0\" "
       "cy=\"161.0\" r=\"4\"/><text class=\"vqp-mt\" x=\"468.0\" y=\"151.0\" text-anchor=\"end\" stroke=\"#f7f5f1\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\">x &lt; y</text>"},
      // 34 monospace characters take 307 pixels: 218 + 12 + 307 passes 512
      // and 218 - 12 - 307 would start left of the plot area, over the y
      // tick labels; over the point it moves right until it starts at 100,
      // 4 clear of the frame, and stands 12 over the point, clear of the ring.
      {"long label that fits on neither side", 218, 252, "t = 100: (-6.571e+25, -8.055e+25)!",
       "<circle class=\"vqp-k\" cx=\"218.0\" cy=\"252.0\" r=\"8\"/><circle class=\"vqp-m\" cx=\"218.0\" "
       "cy=\"252.0\" r=\"4\"/><text class=\"vqp-mt\" x=\"253.5\" y=\"240.0\" text-anchor=\"middle\" stroke=\"#f7f5f1\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\">t = 100: "
       "(-6.571e+25, -8.055e+25)!</text>"},
      {"long label over the point", 300, 252, "t = 100: (-6.571e+25, -8.055e+25)!",
       "<circle class=\"vqp-k\" cx=\"300.0\" cy=\"252.0\" r=\"8\"/><circle class=\"vqp-m\" cx=\"300.0\" "
       "cy=\"252.0\" r=\"4\"/><text class=\"vqp-mt\" x=\"300.0\" y=\"240.0\" text-anchor=\"middle\" stroke=\"#f7f5f1\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\">t = 100: "
       "(-6.571e+25, -8.055e+25)!</text>"},
      {"start anchor that just fits inside the frame", 180, 161, std::string(34, 'x'),
       "<circle class=\"vqp-k\" cx=\"180.0\" cy=\"161.0\" r=\"8\"/><circle class=\"vqp-m\" cx=\"180.0\" "
       "cy=\"161.0\" r=\"4\"/><text class=\"vqp-mt\" x=\"192.0\" y=\"151.0\" text-anchor=\"start\" stroke=\"#f7f5f1\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\">" +
           std::string(34, 'x') + "</text>"},
      // Up to the frame's right edge the frame would run through it, or read
      // as its edge: it stands over the point instead, slid to 4 inside the
      // plot's left edge.
      {"start anchor past the frame", 192, 161, std::string(34, 'x'),
       "<circle class=\"vqp-k\" cx=\"192.0\" cy=\"161.0\" r=\"8\"/><circle class=\"vqp-m\" cx=\"192.0\" "
       "cy=\"161.0\" r=\"4\"/><text class=\"vqp-mt\" x=\"100.0\" y=\"149.0\" text-anchor=\"start\" stroke=\"#f7f5f1\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\">" +
           std::string(34, 'x') + "</text>"},
      {"end anchor that just fits", 420, 161, std::string(34, 'x'),
       "<circle class=\"vqp-k\" cx=\"420.0\" cy=\"161.0\" r=\"8\"/><circle class=\"vqp-m\" cx=\"420.0\" "
       "cy=\"161.0\" r=\"4\"/><text class=\"vqp-mt\" x=\"408.0\" y=\"151.0\" text-anchor=\"end\" stroke=\"#f7f5f1\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\">" +
           std::string(34, 'x') + "</text>"},
  };
  for (const Case& c : cases) {
    Plot p = pixel_plot();
    plot_user_marker(p, c.px, c.py, c.text);
    EXPECT_EQ(p.overlay_layer, c.want) << c.label;
    EXPECT_EQ(p.plot_layer, "") << c.label;
  }
  Plot p = unit_plot();
  plot_user_marker(p, 0.1, 0.5, std::string(40, 'm'));
  EXPECT_NE(p.overlay_layer.find(">" + std::string(31, 'm') + "...</text>"), std::string::npos);
  // A long category's name is shortened between whole words: "equi..."
  // would read as another word.
  Plot named = unit_plot();
  plot_user_marker(named, 0.1, 0.5, "(1, 1) degenerate (line of equilibria)");
  EXPECT_NE(named.overlay_layer.find(">(1, 1) degenerate (line of...</text>"), std::string::npos)
      << named.overlay_layer;
}

// The request's mark on a map of categories: its dot in the ink, which no
// category takes; none off the plot.
TEST(PlotKit, MapMarker) {
  Plot p = pixel_plot();
  plot_map_marker(p, 300, 161);
  EXPECT_EQ(p.overlay_layer,
            "<circle class=\"vqp-k\" cx=\"300.0\" cy=\"161.0\" r=\"8\"/><circle class=\"vqp-m\" "
            "style=\"fill:#19171f\" cx=\"300.0\" cy=\"161.0\" r=\"4\"/>");
  Plot off = pixel_plot();
  plot_map_marker(off, 600, 161);
  EXPECT_EQ(off.overlay_layer, "");
}

// Where a point lies against the plot area, as the user's marker and a
// caption see it: held with a pixel to spare, else the side it lies beyond.
TEST(PlotKit, PointsTheAreaHolds) {
  struct Case {
    double px, py;
    const char* where;
  } cases[] = {
      {95, 43, ""},
      {505, 279, ""},
      {94.9, 161, "beyond the left edge of the plot"},
      {505.1, 161, "beyond the right edge of the plot"},
      {300, 42.9, "above the plot"},
      {300, -2320, "above the plot"},
      {300, 279.1, "below the plot"},
      {639162.8, 300, "below and beyond the right edge of the plot"},
      {0, 0, "above and beyond the left edge of the plot"},
      {kNaN, 161, "off the plot's scales"},
      {300, kInf, "off the plot's scales"},
  };
  for (const Case& c : cases) {
    const Plot p = pixel_plot();
    EXPECT_EQ(plot_holds(p, c.px, c.py), std::string(c.where).empty()) << c.px << ", " << c.py;
    EXPECT_EQ(plot_outside_text(p, c.px, c.py), c.where) << c.px << ", " << c.py;
  }
}

TEST(PlotKit, FreeLabels) {
  struct Case {
    const char* label;
    double x, y;
    const char* anchor;
    const char* cls;
    std::string text;
    std::string want;
  } cases[] = {
      // 2 characters of vqp-vt: 15.65 wide; "end" at x 96 puts its left edge
      // at 80.35, inside; at x 10 it moves right until the left edge is 4.
      {"end, inside", 96, 161, "end", "vqp-vt", "ab",
       "<text class=\"vqp-vt\" x=\"96.0\" y=\"161.0\" text-anchor=\"end\" stroke=\"#f7f5f1\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\">ab</text>"},
      {"end near the left edge", 10, 161, "end", "vqp-vt", "ab",
       "<text class=\"vqp-vt\" x=\"19.7\" y=\"161.0\" text-anchor=\"end\" stroke=\"#f7f5f1\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\">ab</text>"},
      {"above the plot area", 300, -190, "middle", "vqp-lt", "q",
       "<text class=\"vqp-lt\" x=\"300.0\" y=\"56.0\" text-anchor=\"middle\" stroke=\"#f7f5f1\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\">q</text>"},
      {"start at the right edge", 504, 161, "start", "vqp-mt", "abc",
       "<text class=\"vqp-mt\" x=\"488.9\" y=\"161.0\" text-anchor=\"start\" stroke=\"#f7f5f1\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\">abc</text>"},
      {"empty", 300, 161, "start", "vqp-vt", "", ""},
      {"not finite", kNaN, 161, "start", "vqp-vt", "a", ""},
  };
  for (const Case& c : cases) {
    Plot p = pixel_plot();
    plot_label(p, c.x, c.y, c.anchor, c.cls, c.text);
    EXPECT_EQ(p.overlay_layer, c.want) << c.label;
  }
}

TEST(PlotKit, FinishedBodyAndLegend) {
  Plot p = unit_plot();
  plot_legend_entry(p, "y", 0);
  std::string body = plot_finish(p);
  EXPECT_NE(body.find("<clipPath id=\"CLIPID\"><rect x=\"96\" y=\"44\" width=\"408\" height=\"234\"/></clipPath>"
                      "<g clip-path=\"url(#CLIPID)\"></g>"
                      "<path class=\"vqp-c\" d=\"M470.3,33 L484.3,33\"/><text class=\"vqp-lt\" x=\"488.3\" "
                      "y=\"37\">y</text>"),
            std::string::npos);

  Plot q = unit_plot();
  for (const char* name : {"A", "B", "C", "D", "E"}) plot_legend_entry(q, name, q.legend.size());
  body = plot_finish(q);
  EXPECT_EQ(body.find(">A</text>"), std::string::npos);
  for (const char* name : {">B</text>", ">C</text>", ">D</text>", ">E</text>"})
    EXPECT_NE(body.find(name), std::string::npos) << name;
  // E, added last, stands rightmost: its key starts at 504 - (8.21 + 26),
  // the width of an "E" of 13 pixels and the key's 26.
  EXPECT_NE(body.find("<path class=\"vqp-c\" d=\"M469.8,33 L483.8,33\"/><text class=\"vqp-lt\" x=\"487.8\" "
                      "y=\"37\">E</text>"),
            std::string::npos);
  EXPECT_LT(body.find(">E</text>"), body.find(">B</text>"));

  // Axes, then the clipped marks, then the overlay, then the legend; the
  // finished document renders.
  Plot r = plot_with_ranges(0, 10, 0, 5, "time (s)", "y", "A title");
  plot_curve(r, {{0, 0}, {5, 5}, {10, 1}}, 0);
  plot_user_marker(r, 5, 5, "the request");
  plot_legend_entry(r, "curve", 0);
  body = plot_finish(r);
  EXPECT_LT(body.find("vqp-f"), body.find("<clipPath"));
  EXPECT_LT(body.find("<clipPath"), body.find("class=\"vqp-k\""));
  EXPECT_LT(body.find("class=\"vqp-k\""), body.find(">curve</text>"));
  EXPECT_EQ(count_of(body, "<clipPath"), 1u);
  const testsvg::SvgRender render = testsvg::render_svg(svg_frame("vqm-t-k", "t", "c", body, 340));
  EXPECT_TRUE(render.ok()) << render.error;
  EXPECT_EQ(render.width, 520);
  EXPECT_GT(render.painted, 1000u);
}

// A legend whose labels do not fit one row takes a second on the title's
// line; beside a title too long for that, it stands inside the plot, in the
// corner no line crosses, on a backing of the paper. Its labels are whole up
// to 24 characters, and longer ones cut alike are kept apart.
// A legend entry's key is drawn as its series is: a line, a dashed line for
// a dashed curve, a dot for dots.
// A legend that finds no room above the plot (a long title) and covers a
// line wherever it stood inside the plot (lines every few pixels) stands
// under the x label, and the figure grows by its rows; with a clear place
// inside, it stands there and the figure keeps its height.
TEST(PlotKit, LegendUnderThePlotWhereNoPlaceIsClear) {
  auto legend_plot = [](int lines) {
    Plot p = plot_with_ranges(0, 1, 0, 1, "x", "y", std::string(40, 'T'));
    for (int k = 0; k < lines; ++k) plot_curve(p, {{0, k / (lines - 1.0)}, {1, k / (lines - 1.0)}}, 3);
    plot_legend_entry(p, "Fourth-order Runge-Kutta", 0);
    plot_legend_entry(p, "Euler's method", 1);
    plot_legend_entry(p, "fourth order, h/10", 2);
    return plot_finish_sized(p);
  };
  const FinishedPlot crowded = legend_plot(41);
  EXPECT_EQ(crowded.height, 390);
  EXPECT_NE(crowded.body.find(R"(y="350.0">Fourth-order Runge-Kutta</text>)"), std::string::npos) << crowded.body;
  const FinishedPlot roomy = legend_plot(2);
  EXPECT_EQ(roomy.height, 340);
  for (const FinishedPlot& f : {crowded, roomy}) {
    const std::string svg = svg_frame("vqm-t-k", "t", "c", f.body, f.height);
    EXPECT_EQ(figcheck::key_faults(figcheck::figure_layout(svg)), std::vector<std::string>{});
    EXPECT_EQ(figcheck::overlap_faults(figcheck::figure_layout(svg)), std::vector<std::string>{});
  }
}

TEST(PlotKit, LegendKeysLookLikeTheirSeries) {
  Plot p = unit_plot();
  plot_dashed_curve(p, {{0, 0}, {1, 1}}, 3);
  plot_legend_entry(p, "none", 3, LegendKey::Dashed);
  plot_dot(p, 0.5, 0.5, 1, 2.6);
  plot_legend_entry(p, "stable", 1, LegendKey::Dot);
  plot_curve(p, {{0, 1}, {1, 0}}, 0);
  plot_legend_entry(p, "H = 1", 0);
  const std::string body = plot_finish(p);
  EXPECT_NE(body.find("<path class=\"vqp-c4\" stroke-dasharray=\"6 4\" d=\"M"), std::string::npos);
  EXPECT_NE(body.find("r=\"3.5\"/><text class=\"vqp-lt\""), std::string::npos);
  EXPECT_EQ(figcheck::legend_key_faults(svg_frame("vqm-t-k", "t", "c", body, 340)), std::vector<std::string>{});
}

// Numbers written to tell every one apart: 4 significant digits, more only
// where two would read alike; equal numbers read alike.
TEST(PlotKit, DistinctNumberTexts) {
  using Texts = std::vector<std::string>;
  EXPECT_EQ(distinct_number_texts({125, 100, 0}), (Texts{"125", "100", "0"}));
  EXPECT_EQ(distinct_number_texts({125, 124.999999999}), (Texts{"125", "124.999999999"}));
  EXPECT_EQ(distinct_number_texts({125, 125}), (Texts{"125", "125"}));
  // The largest double is no "1.798e+308", which reads as infinite.
  EXPECT_EQ(distinct_number_texts({std::numeric_limits<double>::max(), 1e308}),
            (Texts{"1.79769e+308", "1e+308"}));
}

TEST(PlotKit, LegendsKeepTheirLabelsWhole) {
  // Newest first: two in the row above the plot, the third beside the title.
  const std::optional<std::vector<LegendSpot>> rows = legend_rows({150, 150, 150}, "short");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].x, 354);
  EXPECT_EQ((*rows)[1].x, 204);
  EXPECT_EQ((*rows)[1].baseline, 37);
  EXPECT_EQ((*rows)[2].x, 354);
  EXPECT_EQ((*rows)[2].baseline, 20);
  // A title of 30 monospace characters ends at 367, past 354 - 12.
  EXPECT_FALSE(legend_rows({150, 150, 150}, std::string(30, 'W')));
  EXPECT_EQ(legend_rows({200, 208}, std::string(30, 'W'))->size(), 2u);

  // The request's mark at the plot's top edge reaches up into the lower
  // row: the entry that would stand on it moves left past it, and one that
  // no longer fits goes up beside the title; a mark lower in the plot, or
  // past the row's entries, moves none.
  struct MarkCase {
    MarkDisc mark;
    std::vector<std::pair<double, double>> want;  // x and baseline of each entry
  } mark_cases[] = {
      {{300, 44, 7}, {{364, 37}, {153, 37}, {446, 20}}},
      {{300, 60, 7}, {{364, 37}, {224, 37}, {166, 37}}},
      {{120, 44, 7}, {{364, 37}, {224, 37}, {166, 37}}},
  };
  for (const MarkCase& c : mark_cases) {
    const std::optional<std::vector<LegendSpot>> spots = legend_rows({140, 140, 58}, "short", {c.mark});
    ASSERT_TRUE(spots) << c.mark.x << "," << c.mark.y;
    std::vector<std::pair<double, double>> got;
    for (const LegendSpot& at : *spots) got.push_back({at.x, at.baseline});
    EXPECT_EQ(got, c.want) << c.mark.x << "," << c.mark.y;
  }

  // The bifurcation diagram's four entries (once "stable fixe...", "stable
  // 2-c...", "unstable 2-..."): the oldest stands beside the title.
  Plot p = plot_new(x_axis_scale(0, 1), y_axis_scale(0, 1), "", "", "Fixed points and 2-cycles");
  for (const char* name : {"stable fixed point", "unstable", "stable 2-cycle", "unstable 2-cycle"})
    plot_legend_entry(p, name, p.legend.size());
  std::string body = plot_finish(p);
  EXPECT_NE(body.find(R"(<text class="vqp-lt" x="382.8" y="20">stable fixed point</text>)"), std::string::npos) << body;
  for (const char* name : {">unstable</text>", ">stable 2-cycle</text>", ">unstable 2-cycle</text>"})
    EXPECT_NE(body.find(std::string(R"(y="37")") + name), std::string::npos) << name;
  std::string svg = svg_frame("vqm-t-k", "t", "c", body, 340);
  EXPECT_EQ(figcheck::layout_faults(svg), std::vector<std::string>{});
  EXPECT_EQ(figcheck::legend_faults(figcheck::figure_layout(svg)), std::vector<std::string>{});

  // Under a long title, inside the plot: a curve runs through the top right,
  // so the legend takes the top left, on a backing of the paper.
  Plot q = plot_new(x_axis_scale(0, 1), y_axis_scale(0, 1), "", "", "Where the damping case changes");
  plot_curve(q, {{0.5, 1}, {1, 0.5}}, 0);
  for (const char* name : {"underdamped oscillation", "overdamped oscillation", "critically damped", "undamped"})
    plot_legend_entry(q, name, q.legend.size());
  body = plot_finish(q);
  EXPECT_NE(body.find(R"(<rect x="102.0" y="50.0" width=")"), std::string::npos) << body;
  EXPECT_NE(body.find(R"(rx="3" fill="#f7f5f1"/>)"), std::string::npos);
  // The oldest entry on top.
  EXPECT_LT(body.find(">underdamped oscillation</text>"), body.find(">undamped</text>"));
  svg = svg_frame("vqm-t-k", "t", "c", body, 340);
  EXPECT_EQ(figcheck::layout_faults(svg), std::vector<std::string>{});
  EXPECT_EQ(figcheck::legend_faults(figcheck::figure_layout(svg)), std::vector<std::string>{});

  // Past 24 characters a label is cut; two cut alike keep what tells them
  // apart.
  Plot r = unit_plot();
  plot_legend_entry(r, "unstable spiral of the first kind", 0);
  plot_legend_entry(r, "unstable spiral of the second kind", 1);
  body = plot_finish(r);
  const figcheck::FigureLayout layout = figcheck::figure_layout(svg_frame("vqm-t-k", "t", "c", body, 340));
  EXPECT_EQ(figcheck::legend_faults(layout), std::vector<std::string>{});
  const std::vector<std::string> shown = figcheck::texts_of_class(layout, "vqp-lt");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0], shown[1]);
  for (const std::string& label : shown) EXPECT_LE(label.size(), 24u) << label;
}

// A label stands where no line of the plot crosses it when such a spot lies
// next to its mark, and keeps a halo of the paper wherever it stands; a
// marked point's label that finds no clear spot beside it moves further out
// with a leader line.
TEST(PlotKit, LabelsStandClearOfLines) {
  // A line through the first spot: the second is taken.
  Plot p = unit_plot();
  plot_curve(p, {{0, 0.5}, {1, 0.5}}, 0);
  EXPECT_TRUE(plot_label_clear(p, {{0.5, 0.5}, {0.5, 0.3}}, "middle", "vqp-bt", "clear"));
  EXPECT_NE(p.overlay_layer.find(R"(y="207.8")"), std::string::npos) << p.overlay_layer;
  // Lines through every spot: the first clear of texts, with its halo.
  plot_curve(p, {{0, 0.7}, {1, 0.7}}, 0);
  EXPECT_TRUE(plot_label_clear(p, {{0.5, 0.7}, {0.5, 0.5}}, "middle", "vqp-bt", "crossed"));
  EXPECT_NE(p.overlay_layer.find(R"(y="114.2" text-anchor="middle")" + kHalo + ">crossed</text>"), std::string::npos)
      << p.overlay_layer;

  // The user's label above and right of its point would lie on the rising
  // line: it stands below it, where nothing crosses.
  Plot q = unit_plot();
  plot_curve(q, {{0.5, 0.5}, {1, 0.7}}, 0);
  plot_user_marker(q, 0.5, 0.5, "y = 1.243");
  EXPECT_NE(q.overlay_layer.find(R"(<text class="vqp-mt" x="312.0" y="183.0" text-anchor="start")"), std::string::npos)
      << q.overlay_layer;
  EXPECT_EQ(figcheck::crossed_label_faults(figcheck::figure_layout(svg_frame("vqm-t-k", "t", "c", plot_finish(q), 340))),
            std::vector<std::string>{});

  // Texts beside a mark on both sides and over and under it: its label
  // moves further out to the nearest clear spot, where a leader that
  // crosses no text ties it to the mark.
  Plot r = unit_plot();
  plot_mark_dot(r, 0.5, 0.5, 1, 6);
  plot_label(r, 0.53, 0.5, "start", "vqp-bt", std::string(12, 'x'));
  plot_label(r, 0.47, 0.5, "end", "vqp-bt", std::string(12, 'x'));
  plot_label(r, 0.5, 0.56, "middle", "vqp-bt", std::string(6, 'x'));
  plot_label(r, 0.5, 0.40, "middle", "vqp-bt", std::string(6, 'x'));
  EXPECT_TRUE(plot_mark_label(r, 0.5, 0.5, 6, {{{0.52, 0.5}, "start"}}, "vqp-vt", "lambda2 = -1 - 2i"));
  const std::string far = svg_frame("vqm-t-k", "t", "c", plot_finish(r), 340);
  EXPECT_NE(far.find(R"(<path class="vqp-f" d=")"), std::string::npos) << far;
  const figcheck::FigureLayout far_layout = figcheck::figure_layout(far);
  EXPECT_EQ(figcheck::leader_faults(far_layout), std::vector<std::string>{});
  EXPECT_EQ(figcheck::mark_label_faults(far_layout), std::vector<std::string>{});
  EXPECT_EQ(figcheck::layout_faults(svg_frame("vqm-t-k", "t", "c", plot_finish(r), 340)), std::vector<std::string>{});
}

// A mark whose every spot beside it lies on a line (a dashed axis through
// it, the branches of a locus above and below, parted over and under the
// mark, a dashed axis across its right) has its label a leader away, at the
// nearest spot that no line comes near and that a leader reaches across no
// curve, rather than over the axis. Where no spot within reach is clear, the
// label stays beside its mark over the line, with its halo. The request's
// ring among trajectories that fill every row beside it, and above and
// below, has none that a leader reaches across no trajectory: its label is
// left out, and the caption says so.
TEST(PlotKit, LabelsOverLinesMoveALeaderAway) {
  auto data_x = [](double px) { return (px - 96) / 408; };
  auto data_y = [](double py) { return (278 - py) / 234; };
  auto across = [&](Plot& p, double py, bool dashed) {
    if (dashed) {
      plot_dashed_curve(p, {{0, data_y(py)}, {1, data_y(py)}}, 3);
    } else {
      plot_curve(p, {{0, data_y(py)}, {1, data_y(py)}}, 0);
    }
  };
  auto lines_struck = [](const std::string& svg, const std::string& label) {
    const figcheck::FigureLayout layout = figcheck::figure_layout(svg);
    size_t n = 0;
    for (const figcheck::DrawnText& t : layout.texts)
      if (t.text == label)
        for (const figcheck::Segment& line : layout.lines) n += figcheck::segment_crosses(line, t.box);
    return n;
  };
  for (bool crowded : {false, true}) {
    Plot p = unit_plot();
    across(p, 161, true);
    plot_dashed_curve(p, {{data_x(400.9), 0}, {data_x(400.9), 1}}, 3);
    // The branches, parted for 24 pixels over and under the mark.
    for (double py : {141.0, 181.0, 125.0, 197.0}) {
      plot_curve(p, {{0, data_y(py)}, {data_x(288), data_y(py)}}, 0);
      plot_curve(p, {{data_x(312), data_y(py)}, {1, data_y(py)}}, 0);
    }
    // Lines every 8 pixels over the whole plot leave no spot clear.
    if (crowded)
      for (double py = 48; py < 278; py += 8) across(p, py, false);
    plot_mark_dot(p, 0.5, 0.5, 1, 6);
    EXPECT_TRUE(plot_mark_label(p, 0.5, 0.5, 6, {{{data_x(310), 0.5}, "start"}}, "vqp-vt", "r2 = -1", false));
    const std::string svg = svg_frame("vqm-t-k", "t", "c", plot_finish(p), 340);
    EXPECT_EQ(svg.find(R"(<path class="vqp-f" d=")") != std::string::npos, !crowded) << svg;
    if (!crowded) {
      EXPECT_EQ(lines_struck(svg, "r2 = -1"), 0u) << svg;
    }
    const figcheck::FigureLayout layout = figcheck::figure_layout(svg);
    EXPECT_EQ(figcheck::crowded_label_faults(layout), std::vector<std::string>{}) << crowded;
    EXPECT_EQ(figcheck::leader_faults(layout), std::vector<std::string>{}) << crowded;
    EXPECT_EQ(figcheck::mark_label_faults(layout), std::vector<std::string>{}) << crowded;
    // Kept clear of the lines, the label that finds no clear spot, in the
    // plot or beside it in its rows, is not placed at all, and the caller
    // says so.
    Plot strict = unit_plot();
    across(strict, 161, true);
    if (crowded)
      for (double py = 48; py < 278; py += 8) across(strict, py, false);
    plot_mark_dot(strict, 0.5, 0.5, 1, 6);
    const std::string before = strict.overlay_layer;
    EXPECT_EQ(plot_mark_label(strict, 0.5, 0.5, 6, {{{data_x(310), 0.5}, "start"}}, "vqp-vt", "r2 = -1 - 2.5i", false,
                              false, true),
              !crowded);
    if (crowded) {
      EXPECT_EQ(strict.overlay_layer, before);
    } else {
      EXPECT_EQ(figcheck::label_over_line_faults(
                    figcheck::figure_layout(svg_frame("vqm-t-k", "t", "c", plot_finish(strict), 340))),
                std::vector<std::string>{});
    }
  }

  // Trajectories in every row beside the ring, none above them: no leader
  // to the free space above crosses none of them, and the label stands
  // there without one, clear of every line.
  Plot q = unit_plot();
  for (double py = 121; py <= 201; py += 8)
    plot_curve(q, {{data_x(150), data_y(py)}, {data_x(450), data_y(py)}}, 2);
  plot_user_marker(q, 0.5, 0.5, "stable node");
  const std::string svg = svg_frame("vqm-t-k", "t", "c", plot_finish(q), 340);
  EXPECT_EQ(svg.find(R"(<path class="vqp-f" d=")"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">stable node</text>"), std::string::npos) << svg;
  EXPECT_EQ(q.left_out_labels, std::vector<std::string>{});
  EXPECT_EQ(figcheck::layout_faults(svg), std::vector<std::string>{});
  EXPECT_EQ(figcheck::crowded_label_faults(figcheck::figure_layout(svg)), std::vector<std::string>{});
  EXPECT_EQ(figcheck::label_over_line_faults(figcheck::figure_layout(svg)), std::vector<std::string>{});
  // With lines in every row of the plot, no spot holds it: left out.
  Plot full = unit_plot();
  for (double py = 48; py <= 276; py += 8)
    plot_curve(full, {{data_x(100), data_y(py)}, {data_x(500), data_y(py)}}, 2);
  plot_user_marker(full, 0.5, 0.5, "stable node");
  EXPECT_EQ(full.left_out_labels, std::vector<std::string>{"stable node"});
}

// The request's label too long for any spot between the curves round its
// mark stands in a shorter form that one holds: the value without where it
// stands, what a time gives or the time alone, the point without its kind;
// a label that fits stays whole.
TEST(PlotKit, LabelsWithNoClearSpotStandShorter) {
  struct Case {
    const char* label;
    const char* shown;
  } cases[] = {
      {"u = 0.98", "u = 0.98"},
      {"u = 0.98 at c = 2.5", "u = 0.98"},
      {"t = 2.4: (-0.7373, -0.6755)", "t = 2.4"},
      {"(0, 0) unstable node", "(0, 0)"},
      {"w_r = 0.226, peak 1.474e+09", "w_r = 0.226"},
      {"b12 = 1.474e+04", "1.474e+04"},
  };
  for (const Case& c : cases) {
    // Curves up the whole plot 130 pixels apart, the mark between them.
    Plot p = unit_plot();
    for (double px : {105.0, 235.0, 365.0, 495.0}) plot_curve(p, {{(px - 96) / 408, 0}, {(px - 96) / 408, 1}}, 0);
    plot_user_marker(p, 0.5, 0.5, c.label);
    const std::string svg = svg_frame("vqm-t-k", "t", "c", plot_finish(p), 340);
    EXPECT_NE(svg.find(std::string(">") + c.shown + "</text>"), std::string::npos) << c.label << ": " << svg;
    EXPECT_EQ(figcheck::covered_label_faults(figcheck::figure_layout(svg)), std::vector<std::string>{}) << c.label;
  }
  struct Place {
    const char* label;
    std::optional<std::string> without;
  } places[] = {
      {"u = 0.98 at c = 2", "u = 0.98"},
      {"lyapunov = -0.9163 at r = 3.2 (2-cycle)", "lyapunov = -0.9163 (2-cycle)"},
      {"slope 3 at (0, 1)", "slope 3"},
      {"y = 2", std::nullopt},
      {"(2-cycle) at r = 3", "(2-cycle)"},
  };
  for (const Place& c : places) EXPECT_EQ(label_without_place(c.label), c.without) << c.label;
  struct Values {
    const char* label;
    std::vector<std::string> values;
  } lists[] = {
      {"w_r = 0.226, peak 1.474e+09", {"w_r = 0.226", "peak 1.474e+09"}},
      {"x = -8, t = 6.492, u = 3", {"x = -8", "t = 6.492", "u = 3"}},
      // A point's coordinates are one value.
      {"(2.509e-05, 1.791e+04)", {}},
      {"(1, 2) stable node, y = 3", {"(1, 2) stable node", "y = 3"}},
      {"y = 2", {}},
  };
  for (const Values& c : lists) EXPECT_EQ(label_values(c.label), c.values) << c.label;
}

// Where lines cross every spot for the request's label and every shorter
// form of it (a field of directions all over the plot, no room beside it),
// it is left out: the ring stands alone, and the plot keeps the label for
// the caption. A shorter form that finds room beside the plot, within a
// leader's reach of its mark, stands there.
TEST(PlotKit, LabelsWithNoClearSpotAreLeftOut) {
  Plot p = unit_plot();
  for (double py = 48; py < 278; py += 8) plot_curve(p, {{0, (278 - py) / 234}, {1, (278 - py) / 234}}, 3);
  Plot led = p;
  plot_user_marker(p, 0.5, 0.5, "stable spiral");
  EXPECT_NE(p.overlay_layer.find(R"(<circle class="vqp-k")"), std::string::npos) << p.overlay_layer;
  EXPECT_EQ(p.overlay_layer.find("<text"), std::string::npos) << p.overlay_layer;
  EXPECT_EQ(p.left_out_labels, std::vector<std::string>{"stable spiral"});
  // Beside the plot a leader's length away from a mark near its edge, a
  // shorter form stands; from one in the middle, too far to be read as its.
  Plot far = led;
  plot_user_marker(led, 0.05, 0.5, "slope 3 at (0.05, 0.5)");
  EXPECT_NE(led.overlay_layer.find(">slope 3</text>"), std::string::npos) << led.overlay_layer;
  EXPECT_TRUE(led.left_out_labels.empty());
  plot_user_marker(far, 0.5, 0.5, "slope 3 at (0.5, 0.5)");
  EXPECT_EQ(far.overlay_layer.find("<text"), std::string::npos) << far.overlay_layer;
  EXPECT_EQ(far.left_out_labels, std::vector<std::string>{"slope 3 at (0.5, 0.5)"});
  EXPECT_EQ(figcheck::label_over_line_faults(
                figcheck::figure_layout(svg_frame("vqm-t-k", "t", "c", plot_finish(led), 340))),
            std::vector<std::string>{});
  // A label with a clear spot is kept, and nothing is said.
  Plot q = unit_plot();
  plot_user_marker(q, 0.5, 0.5, "slope 3 at (0.5, 0.5)");
  EXPECT_NE(q.overlay_layer.find(">slope 3 at (0.5, 0.5)</text>"), std::string::npos) << q.overlay_layer;
  EXPECT_TRUE(q.left_out_labels.empty());
  EXPECT_EQ(left_out_labels_text({}), "");
  EXPECT_EQ(left_out_labels_text({"slope 3 at (0.5, 0.5)"}),
            " The label \"slope 3 at (0.5, 0.5)\" is left out: every spot for it lies over a line of the plot or is "
            "reached only across one.");
  EXPECT_EQ(left_out_labels_text({"a", "b", "c"}),
            " The labels \"a\", \"b\" and \"c\" are left out: every spot for them lies over a line of the plot or "
            "is reached only across one.");
}

// A headline of several values too long for its room loses whole values
// from its end, never a value's name without its value.
TEST(PlotKit, HeadlinesLoseWholeValues) {
  const std::string title = "count = 1;  origin_stability = asymptotically stable";
  const Plot p = plot_new(x_axis_scale(0, 1), y_axis_scale(0, 1), "", "", title);
  const std::string svg = plot_finish(p);
  EXPECT_NE(svg.find(R"(<text class="vqp-mt" x="96" y="20">count = 1; ...</text>)"), std::string::npos) << svg;
}

TEST(PlotKit, SeriesClasses) {
  EXPECT_EQ(line_class(6), "vqp-c3");
  EXPECT_EQ(dot_class(6), "vqp-d3");
  EXPECT_EQ(line_class(5), "vqp-c2");
  EXPECT_EQ(dot_class(3), "vqp-d4");
}

// A grid line stops two pixels short of the box of a label across its way,
// drawn in the pieces beside it; one clear of every box is drawn whole.
TEST(PlotKit, GridLinesStopShortOfLabels) {
  std::string out;
  draw_axes(out, x_axis_scale(0, 10), y_axis_scale(0, 10), "", "", "", kPlotLeft, 326, {{190, 130, 260, 145}});
  // x = 2 (177.6) passes left of the box, x = 4 (259.2) through it.
  EXPECT_NE(out.find(R"(<line class="vqp-g" x1="177.6" y1="44" x2="177.6" y2="278"/>)"), std::string::npos) << out;
  EXPECT_NE(out.find(R"(<line class="vqp-g" x1="259.2" y1="44" x2="259.2" y2="128.0"/>)"), std::string::npos) << out;
  EXPECT_NE(out.find(R"(<line class="vqp-g" x1="259.2" y1="147.0" x2="259.2" y2="278"/>)"), std::string::npos);
  // y = 6 (137.6) runs through it too.
  EXPECT_NE(out.find(R"(<line class="vqp-g" x1="96" y1="137.6" x2="188.0" y2="137.6"/>)"), std::string::npos);
  EXPECT_NE(out.find(R"(<line class="vqp-g" x1="262.0" y1="137.6" x2="504" y2="137.6"/>)"), std::string::npos);
  // The checks read a grid line in pieces as one line of its axis.
  const figcheck::PlotInk ink = figcheck::plot_ink(svg_frame("vqm-g", "T", "C", out, 340));
  for (const figcheck::PlotAxis& axis : ink.axes) EXPECT_EQ(axis.ticks.size(), 6u) << axis.x;
}

}  // namespace figures_figkit_test
}  // namespace vq
