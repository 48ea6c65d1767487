#pragma once
// Samples where a drawn curve bends. A curve sampled at evenly spaced points
// steps over whatever happens between two of them: a resonance peak a pixel
// wide, a turn sharper than the spacing. From the samples a figure starts
// with (an even grid, and the points it knows matter, such as an extreme the
// answer reports and its neighbourhood), more are taken between neighbours
// where a drawn line turns, the sharpest turns first, until no line turns
// by more than three pixels at a sample (a smoothly turning curve then lies
// within a pixel of the lines between samples), or the figure's
// allowance of samples is spent; a few probes between samples then look for
// what they stepped over. The turns are measured in pixels on the axes the
// figure draws, which widen as the samples find larger values. Nothing here
// runs the model: the figure's sampler does.
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "figures/figkit.h"

namespace vq {

// How far a line may still turn at a sample, in pixels, once the samples
// are spent, before the figure says that its lines only join the samples
// there (a cosine of many periods across the plot, a chaotic answer).
inline constexpr double kUnresolvedBend = 3.5;
// How far a drawn line may turn at a sample, in pixels, before a figure
// samples on either side of it: a curve that turns smoothly then lies
// within three quarters of a pixel of the line between samples (a quarter
// of the turn).
inline constexpr double kBendTolerance = 3;
// Probes a figure takes along each line once it runs straight between its
// samples (sample_bends).
inline constexpr size_t kBendProbes = 2;
// What the caption then says.
inline constexpr std::string_view kUnresolvedSentence =
    "In places the curves turn faster than their samples resolve, and the lines there only join the samples.";

// How far a y axis reaches: over every value of its lines (and its own lo
// and hi); as a chart does where a few values lie far out, over the bulk of
// them: from the tenth to the ninetieth percentile widened by their spread
// either side, where that spans less than an eighth of all of them; or over
// its own lo and hi alone, as a chart drawn has set them. A line's samples
// beyond the axis are off the plot, and so are its turns there.
enum class BendReach { All, Bulk, Fixed };

// One axis in pixels: the values from lo to hi over `pixels`, linearly or
// linearly in log10 of the value. A y axis of a frame reaches the values of
// its lines as well (as `reach` says); a lo or hi that is not finite reaches
// nothing.
struct BendAxis {
  double lo = 0;
  double hi = 0;
  bool log = false;
  double pixels = 1;
  BendReach reach = BendReach::All;
};

// One sample: its x and the value of each line drawn through the samples
// (none where the sample gives that line no value: the pen lifts there).
struct BendSample {
  double x = 0;
  std::vector<std::optional<double>> values;
};

// What the lines are drawn on: the x axis, the y axes (a stack of panels
// has one each), and for each line the index of its y axis.
struct BendFrame {
  BendAxis x;
  std::vector<BendAxis> y;
  std::vector<size_t> line_axis;
  // Whether a line runs on across a sample that gives it no value, as the
  // subject's charts draw their lines, rather than lifting the pen there.
  bool joins_gaps = false;
};

// The values of the lines at x; none when no more samples may be taken.
using BendSampler = std::function<std::optional<std::vector<std::optional<double>>>(double x)>;

// The largest turn of any line at any sample, in pixels: how far a sample
// lies from the straight line between its two neighbours. 0 with fewer than
// three samples. Samples must be in order of x. Never fails.
double largest_bend(const std::vector<BendSample>& samples, const BendFrame& frame);
// The largest over the frames.
double largest_bend(const std::vector<BendSample>& samples, const std::vector<BendFrame>& frames);

// At most `most` x values to sample next, sharpest turns first: the middle
// (geometric on a log axis) of each pair of neighbouring samples of a line
// where it turns by more than `tolerance` pixels at either of them, in any
// of the frames. A pair too close for a double between them gives none.
// Never fails.
std::vector<double> bend_points(const std::vector<BendSample>& samples, const BendFrame& frame, size_t most,
                                double tolerance = kBendTolerance);
std::vector<double> bend_points(const std::vector<BendSample>& samples, const std::vector<BendFrame>& frames,
                                size_t most, double tolerance = kBendTolerance);

// Samples taken where the lines bend, a few at a time, added to `samples`
// in order of x, until no line turns by more than `tolerance` pixels at a
// sample, `most` samples have been taken, or the sampler gives none. The
// number taken. Never fails.
size_t sample_bends(std::vector<BendSample>& samples, const BendFrame& frame, const BendSampler& sample,
                    size_t most, double tolerance = kBendTolerance);
// The same, the turns measured in each of the frames (a chart's axes over
// all the values and over their bulk, which it may show instead); and once
// the lines turn by no more than `tolerance`, `probes` samples spread along
// them off the middles of their pairs, which go on where a probe finds its
// line turning by more (samples that stepped over a wave whole periods
// long), for a few rounds.
size_t sample_bends(std::vector<BendSample>& samples, const std::vector<BendFrame>& frames,
                    const BendSampler& sample, size_t most, double tolerance = kBendTolerance, size_t probes = 0);
// The frame with each y axis reaching only the bulk of its lines' values,
// where the chart may zoom to them. Never fails.
BendFrame bulk_frame(BendFrame frame);

// The y axis a chart has drawn, as a fixed axis of a frame. Never fails.
BendAxis drawn_bend_axis(const AxisScale& axis);

// One curve of a figure as it is sampled: its samples, the sampler of
// more, and how many more it may take.
struct BendCurve {
  std::vector<BendSample> samples;
  BendSampler sample;
  size_t left = 0;
};

// Samples taken where each curve bends in the frames (with `probes` as
// sample_bends takes them), each curve within what it has left (which drops
// by what it takes). The number taken. Never fails.
size_t sample_curve_bends(std::vector<BendCurve>& curves, const std::vector<BendFrame>& frames,
                          double tolerance = kBendTolerance, size_t probes = 0);
// Whether every curve turns by at most kUnresolvedBend pixels at each of
// its samples in every frame. Never fails.
bool curves_resolved(const std::vector<BendCurve>& curves, const std::vector<BendFrame>& frames);

// Samples the curve at each of `xs` it has no sample at yet (a sampler that
// gives none adds none), widening `y` over the first line's values. Never
// fails.
void sample_curve_at(BendCurve& curve, const std::vector<double>& xs, BendAxis& y);

// Adds the sample in order of x; a sample at an x already taken is left out.
// Whether it was added. Never fails.
bool insert_sample(std::vector<BendSample>& samples, BendSample sample);

}  // namespace vq
