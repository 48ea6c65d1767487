#include "figures/paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace vq {
namespace figures_paths_test {

// x' = y, y' = -x: circles about the origin, one turn in 2 pi.
bool rotation(double, double x, double y, double& dx, double& dy) {
  dx = y;
  dy = -x;
  return true;
}

// Settings for a plot about [-1.5, 1.5] on both axes.
PathSettings round_origin(double span, double closing = 0) {
  PathSettings s;
  s.span = span;
  s.closing_span = closing;
  s.pixel_x = 3.0 / kPlotWidth;
  s.pixel_y = 3.0 / kPlotHeight;
  return s;
}

Plot plot_round_origin() { return plot_with_ranges(-1.5, 1.5, -1.5, 1.5, "x", "y", ""); }

TEST(Paths, FollowTheSystemBetweenTheirSteps) {
  // Half a turn: no closing, and the states and the continuous extension
  // between them lie on the circle, each at its own time.
  const SystemPath path = integrate_path(rotation, {1, 0}, round_origin(std::numbers::pi));
  ASSERT_FALSE(path.steps.empty());
  EXPECT_EQ(path.end, PathEnd::Span);
  const PlotPoint last = path_states(path).back();
  EXPECT_NEAR(last.x, -1, 1e-6);
  EXPECT_NEAR(last.y, 0, 1e-6);
  for (const PathStep& step : path.steps)
    for (double theta : {0.25, 0.5, 0.75}) {
      const PlotPoint p = path_state_at(step, theta);
      const double t = step.t + theta * step.h;
      EXPECT_NEAR(p.x, std::cos(t), 1e-6) << t;
      EXPECT_NEAR(p.y, -std::sin(t), 1e-6) << t;
    }
  // Drawn on the plot, every point on the circle and no piece straying
  // from it by more than a fifth of a pixel at its middle.
  const Plot plot = plot_round_origin();
  const std::vector<PlotPoint> drawn = path_points(path, plot);
  ASSERT_GE(drawn.size(), 10u);
  for (size_t i = 1; i < drawn.size(); ++i) {
    const PlotPoint mid{(drawn[i - 1].x + drawn[i].x) / 2, (drawn[i - 1].y + drawn[i].y) / 2};
    const double r = std::hypot(mid.x, mid.y);
    const auto [px, py] = plot_to_px(plot, mid.x, mid.y);
    const auto [qx, qy] = plot_to_px(plot, mid.x / r, mid.y / r);
    EXPECT_LT(std::hypot(px - qx, py - qy), 0.25) << i;
  }
}

TEST(Paths, ClosedOrbitsCloseOnceRound) {
  struct Case {
    double span, closing;
    PathEnd end;
    const char* label;
  } cases[] = {
      {10, 0, PathEnd::Closed, "a turn within the span"},
      {4, 10, PathEnd::Closed, "a turn slower than the span, run on"},
      {4, 1, PathEnd::Span, "not round within the time to close: cut back to the span"},
  };
  for (const Case& c : cases) {
    const SystemPath path = integrate_path(rotation, {1, 0}, round_origin(c.span, c.closing));
    EXPECT_EQ(path.end, c.end) << c.label;
    const std::vector<PlotPoint> states = path_states(path);
    if (c.end == PathEnd::Closed) {
      // Once round, back exactly on the start.
      EXPECT_EQ(states.back().x, 1) << c.label;
      EXPECT_EQ(states.back().y, 0) << c.label;
      EXPECT_NEAR(path.steps.back().t + path.steps.back().until * path.steps.back().h, 2 * std::numbers::pi, 1e-6)
          << c.label;
    } else {
      EXPECT_NEAR(path.steps.back().t + path.steps.back().h, c.span, 1e-12) << c.label;
    }
  }
  // A spiral comes round inside its start and does not close.
  const PathRates spiral = [](double, double x, double y, double& dx, double& dy) {
    dx = -0.05 * x + y;
    dy = -x - 0.05 * y;
    return true;
  };
  EXPECT_EQ(integrate_path(spiral, {1, 0}, round_origin(10, 10)).end, PathEnd::Span);
}

TEST(Paths, EndWhereTheyCannotBeFollowed) {
  // x' = x^2 from 1 blows up at t = 1: it leaves the bound, its last step
  // drawn up to the bound, where it leaves it.
  const PathRates square = [](double, double x, double, double& dx, double& dy) {
    dx = x * x;
    dy = 0;
    return true;
  };
  PathSettings s = round_origin(2);
  s.closes = false;
  s.x_hi = 100;
  SystemPath path = integrate_path(square, {1, 0}, s);
  EXPECT_EQ(path.end, PathEnd::Bound);
  EXPECT_LE(path_states(path).back().x, 100);
  EXPECT_GT(path_states(path).back().x, 100 - 1e-9);
  EXPECT_LT(path.steps.back().until, 1);
  EXPECT_LT(path.steps.back().t, 1);
  // x' = -1 where sqrt(x) has a value: the path ends at x = 0, not past it.
  const PathRates root = [](double, double x, double, double& dx, double& dy) {
    dx = -1 + 0 * std::sqrt(x);
    dy = 0;
    return std::isfinite(dx);
  };
  path = integrate_path(root, {1, 0}, s);
  EXPECT_EQ(path.end, PathEnd::NotFinite);
  EXPECT_GE(path_states(path).back().x, 0);
  EXPECT_LT(path_states(path).back().x, 1e-3);
  // A start with no value draws nothing.
  EXPECT_TRUE(integrate_path(root, {-1, 0}, s).steps.empty());
  // x' = -1e9 (x - cos t): stable, but far too stiff for explicit steps
  // over a whole unit of time: they crawl on one pixel, and the path stalls
  // there long before its steps run out.
  const PathRates stiff = [](double t, double x, double, double& dx, double& dy) {
    dx = -1e9 * (x - std::cos(t));
    dy = 0;
    return true;
  };
  path = integrate_path(stiff, {1, 0}, s);
  EXPECT_EQ(path.end, PathEnd::Stalled);
  EXPECT_LT(path.steps.size(), kMostPathSteps / 10);
  EXPECT_LT(path_end_time(path), 1e-3);
  // y' = 1/(t y) from (-2.533, -0.586) reaches y = 0 with an endless slope
  // at t = -2.1334 and steps back and forth across it: stalled there, on one
  // pixel, within a thousand steps.
  const PathRates pole = [](double t, double x, double y, double& dt, double& dy) {
    dt = 1;
    dy = 1 / (x * y) + 0 * t;
    return std::isfinite(dy);
  };
  PathSettings field;
  field.t0 = -2.533;
  field.span = 4;
  field.closes = false;
  field.pixel_x = 4.24 / kPlotWidth;
  field.pixel_y = 4.24 / kPlotHeight;
  path = integrate_path(pole, {-2.533, -0.586}, field);
  EXPECT_EQ(path.end, PathEnd::Stalled);
  EXPECT_LT(path.steps.size(), 1000u);
  EXPECT_NEAR(path_states(path).back().x, -2.1334, 1e-3);
  EXPECT_NEAR(path_states(path).back().y, 0, 1e-2);
  // y' = 3 t^2 - 9 t e^(27.31 t) + 0.003 e^(-5877 y) from (-2e-6, 8): down
  // onto y = -0.002, where the last term holds it on a stiff stretch its
  // steps of a millionth creep along, a pixel in thousands of them: stalled
  // within a few thousand steps, not after the twenty thousand it may take.
  const PathRates creeping = [](double, double t, double y, double& dt, double& dy) {
    dt = 1;
    dy = -9 * t * std::exp(27.31 * t) + 3 * t * t + 0.003 * std::exp(-5877 * y);
    return std::isfinite(dy);
  };
  field.t0 = -2e-6;
  field.span = 2;
  field.pixel_x = 4 / kPlotWidth;
  field.pixel_y = 8.96 / kPlotHeight;
  field.y_lo = -8;
  field.y_hi = 24;
  path = integrate_path(creeping, {-2e-6, 8}, field);
  EXPECT_EQ(path.end, PathEnd::Stalled);
  EXPECT_LT(path.steps.size(), 4000u);
  EXPECT_NEAR(path_states(path).back().y, -0.002, 1e-4);
}

TEST(Paths, PixelsOfThePlotThatHoldsThem) {
  struct Case {
    std::vector<PlotPoint> points;
    double x, y;
  } cases[] = {
      {{{0, 0}, {408, 234}}, 1, 1},
      // No spread across: a thousandth of the points' size there.
      {{{5, 0}, {5, 234}}, 5e-3 / kPlotWidth, 1},
      // No spread at all, at the origin: a thousandth.
      {{{0, 0}}, 1e-3 / kPlotWidth, 1e-3 / kPlotHeight},
  };
  for (const Case& c : cases) {
    const auto [x, y] = path_pixels(c.points);
    EXPECT_DOUBLE_EQ(x, c.x);
    EXPECT_DOUBLE_EQ(y, c.y);
  }
  // A plot finer than the pixels a path was integrated for has it
  // integrated again for its own.
  PathSettings open = round_origin(1);
  open.closes = false;
  SystemPath path = integrate_path(rotation, {1, 0}, open);
  const Plot fine = plot_with_ranges(0.5, 1, -1, 0, "x", "y", "");
  EXPECT_FALSE(path_fits(path, fine));
  fit_path(path, rotation, fine);
  EXPECT_TRUE(path_fits(path, fine));
  EXPECT_TRUE(path_fits(path, plot_round_origin()));
  // A path that may close is judged again in the pixels of each plot it is
  // drawn on, coarser ones too.
  path = integrate_path(rotation, {1, 0}, round_origin(1));
  EXPECT_FALSE(path_fits(path, plot_round_origin()));
  fit_path(path, rotation, plot_round_origin());
  EXPECT_TRUE(path_fits(path, plot_round_origin()));
  EXPECT_FALSE(path_fits(path, fine));
}

TEST(Paths, CloseWithinAQuarterOfThePlotsPixel) {
  // A spiral that grows by 0.1 % a turn misses its start on the unit circle
  // by 0.001: within a quarter pixel of a plot 3 units high (0.0128 a
  // pixel), beyond it on one a twelfth as high, whichever start it is of
  // and however finely it is integrated.
  const PathRates spiral = [](double, double x, double y, double& dx, double& dy) {
    dx = 1e-4 * 1.59155 * x + y;
    dy = -x + 1e-4 * 1.59155 * y;
    return true;
  };
  for (double angle : {0.0, 0.8, 1.6, 2.4}) {
    const PlotPoint start{std::cos(angle), std::sin(angle)};
    PathSettings s = round_origin(10, 10);
    s.pixel_x = s.pixel_y = 1e-4;
    s.closing_x = s.closing_y = 3.0 / kPlotHeight;
    EXPECT_EQ(integrate_path(spiral, start, s).end, PathEnd::Closed) << angle;
    s.closing_x = s.closing_y = 0.25 / kPlotHeight;
    EXPECT_EQ(integrate_path(spiral, start, s).end, PathEnd::Span) << angle;
    // A path of a kind that never closes runs its span.
    s.closing_x = s.closing_y = 3.0 / kPlotHeight;
    s.closes = false;
    EXPECT_EQ(integrate_path(spiral, start, s).end, PathEnd::Span) << angle;
  }
}

// x' = a (y - x^2), y' = -x: the parabola y = x^2 - 1/(2a) is a path, those
// above it closed, those below leaving along it. From (0.8398, 1.5921) a
// path comes within 1e-10 of the parabola near its vertex (for a = 7.26):
// integrated to the usual error it crosses and leaves, checked against
// tighter integrations it comes back to its start. Where even the tightest
// part on its side (a = 12, within 1e-16 of it), it ends where they part,
// short of the box; one below the parabola leaves, checked or not.
TEST(Paths, LeaveOnlyWhereTighterIntegrationsAgree) {
  auto parabola = [](double a) {
    return PathRates([a](double, double x, double y, double& dx, double& dy) {
      dx = a * (y - x * x);
      dy = -x;
      return true;
    });
  };
  PathSettings settings;
  settings.span = 5.6;
  settings.closing_span = 11.2;
  settings.x_lo = settings.y_lo = -6;
  settings.x_hi = settings.y_hi = 6;
  settings.pixel_x = 3.6 / kPlotWidth;
  settings.pixel_y = 3.6 / kPlotHeight;
  struct Case {
    double a;
    PlotPoint start;
    PathEnd end;
    const char* label;
  } cases[] = {
      {7.26, {0.8398, 1.5921}, PathEnd::Closed, "a closed orbit along the parabola"},
      {7.26, {-0.5319, 1.7196}, PathEnd::Closed, "another"},
      {12, {0.8398, 1.5921}, PathEnd::Undecided, "within a double's rounding of it"},
      {7.26, {1.7196, 0.5319}, PathEnd::Bound, "below the parabola, leaving"},
  };
  for (const Case& c : cases) {
    const SystemPath path = integrate_path(parabola(c.a), c.start, settings);
    EXPECT_EQ(path.end, c.end) << c.label;
    const PlotPoint last = path_states(path).back();
    if (c.end == PathEnd::Undecided) {
      // Up the parabola's left arm past its vertex, short of the box.
      EXPECT_LT(last.x, 0) << c.label;
      EXPECT_LT(std::max(std::fabs(last.x), std::fabs(last.y)), 5) << c.label;
    }
    if (c.end == PathEnd::Bound) {
      EXPECT_NEAR(std::max(std::fabs(last.x), std::fabs(last.y)), 6, 1e-9) << c.label;
    }
  }
}

// Given the system's invariant parabola y = x^2 - c/(2a), no step takes a
// path across it: a closed orbit along it still closes, one that runs
// nearer it than any step keeps to its side ends held there, and one below
// it leaves along its arm, however near it comes on the way.
TEST(Paths, KeepToTheirSideOfAnInvariantCurve) {
  auto parabola = [](double a, double c) {
    return PathRates([a, c](double, double x, double y, double& dx, double& dy) {
      dx = a * (y - x * x);
      dy = -c * x;
      return true;
    });
  };
  PathSettings settings;
  settings.span = 5.6;
  settings.closing_span = 11.2;
  settings.x_lo = settings.y_lo = -6;
  settings.x_hi = settings.y_hi = 6;
  settings.pixel_x = 3.6 / kPlotWidth;
  settings.pixel_y = 3.6 / kPlotHeight;
  struct Case {
    double a, c;
    PlotPoint start;
    PathEnd end;
    const char* label;
  } cases[] = {
      {7.26, 1, {0.8398, 1.5921}, PathEnd::Closed, "a closed orbit along the parabola"},
      {12, 1, {0.8398, 1.5921}, PathEnd::Invariant, "nearer it than a double tells"},
      {27, 0.841, {-0.5319, 1.7196}, PathEnd::Invariant, "another, of a steeper system"},
      {7.26, 1, {1.7196, 0.5319}, PathEnd::Bound, "below it, leaving along its left arm"},
      {27, 0.841, {1.718, 0.533}, PathEnd::Invariant, "below it, nearer it than a double tells"},
  };
  for (const Case& c : cases) {
    PathSettings held = settings;
    held.invariant = {PathCurve{false, 1, 0, -c.c / (2 * c.a)}};
    const SystemPath path = integrate_path(parabola(c.a, c.c), c.start, held);
    EXPECT_EQ(path.end, c.end) << c.label;
    const double side = held.invariant[0].level(c.start.x, c.start.y);
    for (const PathStep& step : path.steps)
      for (double theta = 0; theta <= step.until; theta += step.until / 16) {
        const PlotPoint p = path_state_at(step, theta);
        // Across it by no more than the rounding of its level.
        EXPECT_GE(held.invariant[0].level(p.x, p.y) * side, -1e-12) << c.label << " at " << p.x << ", " << p.y;
      }
    if (c.end == PathEnd::Bound) {
      // Out along the left arm, over the parabola's vertex.
      EXPECT_LT(path_states(path).back().x, -2) << c.label;
    }
  }
}

// A path stops where it reaches a line where the system has no value or
// its paths part: the solutions of y' = 2.8 y/t all meet at (0, 0), and
// past t = 0 the equation does not say which one goes on.
TEST(Paths, StopAtASingularLine) {
  const PathRates rates = [](double, double t, double y, double& dt, double& dy) {
    dt = 1;
    dy = 2.8 * y / t;
    return std::isfinite(dy);
  };
  PathSettings settings;
  settings.t0 = -0.953;
  settings.span = 2.5;
  settings.closes = false;
  settings.y_lo = -8;
  settings.y_hi = 8;
  settings.pixel_x = 4.0 / kPlotWidth;
  settings.pixel_y = 4.0 / kPlotHeight;
  settings.singular = {[](double, double t, double, double& v) {
    v = t;
    return true;
  }};
  const SystemPath path = integrate_path(rates, {-0.953, 0.5}, settings);
  EXPECT_EQ(path.end, PathEnd::Singular);
  EXPECT_EQ(path.reached, 0u);
  const PlotPoint last = path_states(path).back();
  EXPECT_LT(last.x, 0);
  EXPECT_LT(std::fabs(last.x) / settings.pixel_x, 0.25);
  EXPECT_LT(std::fabs(last.y), 1e-3);
}

}  // namespace figures_paths_test
}  // namespace vq
