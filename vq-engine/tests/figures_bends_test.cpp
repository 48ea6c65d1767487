#include "figures/bends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <limits>
#include <vector>

namespace vq {
namespace figures_bends_test {

using Function = std::function<double(double)>;

// A plot of 408 by 234 pixels: x over [lo, hi], y over the function's values.
BendFrame frame_of(double lo, double hi, bool log_x = false) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  return BendFrame{BendAxis{lo, hi, log_x, 408}, {BendAxis{none, none, false, 234}}, {0}};
}

std::vector<BendSample> grid(const Function& f, double lo, double hi, size_t n) {
  std::vector<BendSample> out;
  for (size_t i = 0; i < n; ++i) {
    const double x = lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(n - 1);
    out.push_back({x, {f(x)}});
  }
  return out;
}

BendSampler sampler_of(const Function& f, size_t* calls = nullptr, size_t allowance = 1000000) {
  return [f, calls, allowance, taken = size_t{0}](double x) mutable -> std::optional<std::vector<std::optional<double>>> {
    if (taken >= allowance) return std::nullopt;
    ++taken;
    if (calls != nullptr) ++*calls;
    return std::vector<std::optional<double>>{f(x)};
  };
}

// The largest distance in pixels, over a fine grid, from the function to the
// polyline through the samples, on the y axis over [y_lo, y_hi] and the x
// axis over the samples.
double polyline_error(const std::vector<BendSample>& samples, const Function& f, double y_lo, double y_hi) {
  const double x_lo = samples.front().x, x_hi = samples.back().x;
  auto pixel = [&](double x, double y) {
    return std::pair{(x - x_lo) / (x_hi - x_lo) * 408, (y - y_lo) / (y_hi - y_lo) * 234};
  };
  auto distance = [](std::pair<double, double> p, std::pair<double, double> a, std::pair<double, double> b) {
    const double dx = b.first - a.first, dy = b.second - a.second;
    const double t = std::clamp(((p.first - a.first) * dx + (p.second - a.second) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.first - a.first - t * dx, p.second - a.second - t * dy);
  };
  double worst = 0;
  for (size_t i = 0; i + 1 < samples.size(); ++i) {
    const double a = samples[i].x, b = samples[i + 1].x;
    for (int k = 1; k < 16; ++k) {
      const double x = a + (b - a) * k / 16.0;
      double nearest = std::numeric_limits<double>::infinity();
      for (size_t j = i > 0 ? i - 1 : 0; j <= i + 1 && j + 1 < samples.size(); ++j)
        nearest = std::min(nearest, distance(pixel(x, f(x)), pixel(samples[j].x, *samples[j].values[0]),
                                             pixel(samples[j + 1].x, *samples[j + 1].values[0])));
      worst = std::max(worst, nearest);
    }
  }
  return worst;
}

// A lightly damped resonance (Q = 100 at w = 10) stepped over by 61 even
// frequencies: with its peak among the samples, the bends are sampled until
// the line keeps within a pixel of the curve, within the allowance.
TEST(FigureBends, ANarrowPeakIsDrawnToItsTop) {
  const Function amplitude = [](double w) { return 1 / std::sqrt(std::pow(100 - w * w, 2) + std::pow(0.1 * w, 2)); };
  std::vector<BendSample> samples = grid(amplitude, 0.2, 25, 61);
  const double peak_w = std::sqrt(100 - 0.005);
  insert_sample(samples, {peak_w, {amplitude(peak_w)}});
  EXPECT_GT(largest_bend(samples, frame_of(0, 25)), 100);
  size_t calls = 0;
  const size_t taken = sample_bends(samples, frame_of(0, 25), sampler_of(amplitude, &calls), 60);
  EXPECT_EQ(taken, calls);
  EXPECT_LE(taken, 60u);
  EXPECT_LE(largest_bend(samples, frame_of(0, 25)), kBendTolerance);
  EXPECT_LE(polyline_error(samples, amplitude, 0, amplitude(peak_w)), 1.0);
}

// A curve that turns gently takes no samples; one that turns sharply takes
// them where it turns, not elsewhere.
TEST(FigureBends, SamplesOnlyWhereTheLineTurns) {
  const Function parabola = [](double x) { return x * x; };
  std::vector<BendSample> gentle = grid(parabola, -1, 1, 41);
  EXPECT_EQ(sample_bends(gentle, frame_of(-1, 1), sampler_of(parabola), 40), 0u);
  EXPECT_EQ(gentle.size(), 41u);

  const Function kink = [](double x) { return std::fabs(x - 0.013); };
  std::vector<BendSample> sharp = grid(kink, -1, 1, 41);
  const std::vector<BendSample> even = sharp;
  sample_bends(sharp, frame_of(-1, 1), sampler_of(kink), 40);
  EXPECT_GT(sharp.size(), even.size());
  EXPECT_LE(largest_bend(sharp, frame_of(-1, 1)), kBendTolerance);
  for (const BendSample& s : sharp)
    if (std::none_of(even.begin(), even.end(), [&](const BendSample& e) { return e.x == s.x; })) {
      EXPECT_NEAR(s.x, 0.013, 0.1) << "a sample away from the kink";
    }
}

// Samples an even step apart that step over whole periods of a wave look
// like a line at rest: a probe between two of them finds it, and the
// sampling goes on there until the allowance is spent.
TEST(FigureBends, ProbesFindAWaveTheSamplesSteppedOver) {
  const Function wave = [](double x) { return std::sin(2 * 3.141592653589793 * 40 * x); };
  // An axis from -1 to 1, which the samples at the wave's zeros do not
  // reach.
  BendFrame frame = frame_of(0, 1);
  frame.y[0].lo = -1;
  frame.y[0].hi = 1;
  std::vector<BendSample> samples = grid(wave, 0, 1, 41);
  EXPECT_LT(largest_bend(samples, frame), 1e-6);
  std::vector<BendSample> unprobed = samples;
  EXPECT_EQ(sample_bends(unprobed, {frame}, sampler_of(wave), 30), 0u);
  EXPECT_EQ(sample_bends(samples, {frame}, sampler_of(wave), 30, kBendTolerance, 3), 30u);
  EXPECT_GT(largest_bend(samples, frame), kUnresolvedBend);
  // A line at rest in truth takes its probes and no more.
  const Function flat = [](double) { return 1.0; };
  std::vector<BendSample> level = grid(flat, 0, 1, 41);
  EXPECT_EQ(sample_bends(level, {frame}, sampler_of(flat), 30, kBendTolerance, 3), 3u);
}

// The allowance, and a sampler that gives no more, stop the sampling; a
// sample without a value lifts the pen, and no turn is measured across it.
TEST(FigureBends, StopsAtTheAllowanceAndAcrossGaps) {
  const Function spike = [](double x) { return 1 / (1e-4 + x * x); };
  std::vector<BendSample> samples = grid(spike, -1, 1, 21);
  EXPECT_EQ(sample_bends(samples, frame_of(-1, 1), sampler_of(spike), 5), 5u);
  samples = grid(spike, -1, 1, 21);
  EXPECT_EQ(sample_bends(samples, frame_of(-1, 1), sampler_of(spike, nullptr, 3), 50), 3u);

  std::vector<BendSample> tent = {{0, {0.0}}, {1, {1.0}}, {2, {5.0}}, {3, {1.0}}, {4, {0.0}}};
  EXPECT_EQ(bend_points(tent, frame_of(0, 4), 10).size(), 4u);
  tent[2].values[0] = std::nullopt;
  EXPECT_EQ(bend_points(tent, frame_of(0, 4), 10), std::vector<double>{});
  // A chart that joins its line across the sample turns at 1 and 3.
  BendFrame joined = frame_of(0, 4);
  joined.joins_gaps = true;
  EXPECT_EQ(bend_points(tent, joined, 10), (std::vector<double>{0.5, 1.5, 2.5, 3.5}));
}

// On a log axis the sample between two others is their geometric middle;
// between two neighbouring doubles there is none.
TEST(FigureBends, MiddlesOnALogAxisAndAtTheEndOfTheDoubles) {
  const std::vector<BendSample> v = {{1, {0.0}}, {10, {1.0}}, {100, {0.0}}, {1000, {0.0}}};
  const std::vector<double> next = bend_points(v, frame_of(1, 1000, true), 4);
  ASSERT_EQ(next.size(), 3u);
  EXPECT_NEAR(next[0], std::sqrt(10.0), 1e-12);
  EXPECT_NEAR(next[1], std::sqrt(1000.0), 1e-9);
  EXPECT_NEAR(next[2], std::sqrt(1e5), 1e-8);

  const double a = 1.0, b = std::nextafter(1.0, 2.0), c = std::nextafter(b, 2.0);
  const std::vector<BendSample> tight = {{a, {0.0}}, {b, {1.0}}, {c, {0.0}}};
  EXPECT_EQ(bend_points(tight, frame_of(a, c), 4), std::vector<double>{});

  std::vector<BendSample> kept = {{1, {0.0}}, {3, {0.0}}};
  EXPECT_TRUE(insert_sample(kept, {2, {1.0}}));
  EXPECT_FALSE(insert_sample(kept, {2, {5.0}}));
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[1].values[0], 1.0);
}

}  // namespace figures_bends_test
}  // namespace vq
