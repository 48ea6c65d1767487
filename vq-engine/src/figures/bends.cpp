// Samples where a drawn curve bends: turns measured in pixels, the pairs of
// samples between which to look again, and the loop that looks.
#include "figures/bends.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vq {

namespace {

// Samples taken in one round before the turns are measured again: the axes
// widen as samples find larger values, and a turn that a sample has
// straightened needs no other.
constexpr size_t kBatch = 12;
// Where the probes between samples land, as shares of a pair's width
// (none at its middle, where a wave of twice the samples' spacing is at 0
// again), round after round while they find the lines off.
constexpr double kProbeFractions[] = {0.382, 0.618, 0.236, 0.764};
constexpr size_t kProbeRounds = 4;

// The value an axis places: its log10 on a log axis (none for a value that
// is not positive), else the value; none when not finite.
std::optional<double> axis_value(const BendAxis& axis, double v) {
  if (!std::isfinite(v)) return std::nullopt;
  if (!axis.log) return v;
  if (!(v > 0)) return std::nullopt;
  return std::log10(v);
}

// An axis's span in placed values, widened over `values` (already placed).
struct Span {
  double lo = 0;
  double hi = 0;
  bool any = false;
  void reach(double v) {
    if (!std::isfinite(v)) return;
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
  }
  // Pixels along the axis of a placed value; 0 on an axis without length.
  double pixel(double v, double pixels) const {
    const double width = hi - lo;
    if (std::isfinite(width)) return width > 0 ? (v - lo) / width * pixels : 0;
    // Halved, a span across the whole of the doubles stays finite (values
    // that small in halves would lose their last bits).
    const double half = hi / 2 - lo / 2;
    return half > 0 ? (v / 2 - lo / 2) / half * pixels : 0;
  }
};

Span axis_span(const BendAxis& axis) {
  Span s;
  for (double v : {axis.lo, axis.hi})
    if (const std::optional<double> placed = axis_value(axis, v)) s.reach(*placed);
  return s;
}

struct Pixel {
  double x = 0, y = 0;
};

double distance_to_segment(const Pixel& p, const Pixel& a, const Pixel& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The bulk of placed values: from the tenth to the ninetieth percentile
// widened by their spread either side, where that spans less than an eighth
// of them all; none where the values are too few or have no far ones.
std::optional<Span> bulk_span(std::vector<double> values) {
  const size_t n = values.size();
  if (n < 10) return std::nullopt;
  std::sort(values.begin(), values.end());
  const double q10 = values[n / 10], q90 = values[9 * n / 10];
  const double spread = q90 - q10;
  if (!(q10 < q90) || !(8 * spread < values.back() - values.front())) return std::nullopt;
  Span s;
  s.reach(q10 - spread);
  s.reach(q90 + spread);
  return s;
}

// One line's samples in pixels, sample by sample: none where the line has
// no value on its axes, or one beyond an axis that reaches only the bulk or
// its own ends (the pen lifts there); and the samples the line runs on
// across, giving it no value in a frame that joins gaps.
struct LinePoints {
  std::vector<std::optional<Pixel>> at;
  std::vector<bool> passed;
};

std::vector<LinePoints> line_pixels(const std::vector<BendSample>& samples, const BendFrame& frame) {
  const size_t lines = frame.line_axis.size();
  std::vector<Span> spans;
  std::vector<std::vector<double>> placed_values(frame.y.size());
  for (const BendAxis& axis : frame.y) spans.push_back(axis_span(axis));
  for (const BendSample& s : samples)
    for (size_t l = 0; l < lines && l < s.values.size(); ++l) {
      const size_t a = frame.line_axis[l];
      if (a >= frame.y.size() || !s.values[l]) continue;
      if (const std::optional<double> placed = axis_value(frame.y[a], *s.values[l])) {
        spans[a].reach(*placed);
        if (std::isfinite(*placed)) placed_values[a].push_back(*placed);
      }
    }
  std::vector<bool> bulk(frame.y.size(), false);
  for (size_t a = 0; a < frame.y.size(); ++a) {
    if (frame.y[a].reach == BendReach::Fixed) {
      spans[a] = axis_span(frame.y[a]);
      bulk[a] = true;
    } else if (frame.y[a].reach == BendReach::Bulk) {
      if (const std::optional<Span> b = bulk_span(placed_values[a])) {
        spans[a] = *b;
        bulk[a] = true;
      }
    }
  }
  Span x_span = axis_span(frame.x);
  for (const BendSample& s : samples)
    if (const std::optional<double> placed = axis_value(frame.x, s.x)) x_span.reach(*placed);

  std::vector<LinePoints> out(lines, LinePoints{std::vector<std::optional<Pixel>>(samples.size()),
                                                std::vector<bool>(samples.size(), false)});
  for (size_t i = 0; i < samples.size(); ++i) {
    const std::optional<double> x = axis_value(frame.x, samples[i].x);
    if (!x) continue;
    const double px = x_span.pixel(*x, frame.x.pixels);
    for (size_t l = 0; l < lines; ++l) {
      const size_t a = frame.line_axis[l];
      if (a >= frame.y.size()) continue;
      if (l >= samples[i].values.size() || !samples[i].values[l]) {
        out[l].passed[i] = frame.joins_gaps;
        continue;
      }
      const std::optional<double> y = axis_value(frame.y[a], *samples[i].values[l]);
      if (!y || (bulk[a] && (*y < spans[a].lo || *y > spans[a].hi))) continue;
      // As the line is written: to a tenth of a pixel.
      out[l].at[i] = Pixel{std::round(px * 10) / 10, std::round(spans[a].pixel(*y, frame.y[a].pixels) * 10) / 10};
    }
  }
  return out;
}

// The next sample of the line after i that it is drawn through, passing
// over those it runs on across; none at a gap or the end.
std::optional<size_t> next_point(const LinePoints& line, size_t i) {
  for (size_t j = i + 1; j < line.at.size(); ++j) {
    if (line.at[j]) return j;
    if (!line.passed[j]) return std::nullopt;
  }
  return std::nullopt;
}
std::optional<size_t> previous_point(const LinePoints& line, size_t i) {
  for (size_t j = i; j > 0; --j) {
    if (line.at[j - 1]) return j - 1;
    if (!line.passed[j - 1]) return std::nullopt;
  }
  return std::nullopt;
}

// How far each sample of a line lies from the line between its neighbours,
// as the line is written: to a tenth of a pixel, a point where the one
// before it already stands left out (a turn between samples closer than
// that is a corner of the drawn line); 0 at an end of the line or beside a
// gap.
std::vector<double> line_bends(const LinePoints& line) {
  const std::vector<std::optional<Pixel>>& points = line.at;
  std::vector<double> bends(points.size(), 0.0);
  auto same = [](const Pixel& a, const Pixel& b) { return a.x == b.x && a.y == b.y; };
  for (size_t i = 0; i < points.size(); ++i) {
    if (!points[i]) continue;
    const Pixel& here = *points[i];
    // The nearest points either side that stand elsewhere, within the line.
    std::optional<size_t> before = previous_point(line, i), after = next_point(line, i);
    while (before && same(*points[*before], here)) before = previous_point(line, *before);
    while (after && same(*points[*after], here)) after = next_point(line, *after);
    if (!before || !after) continue;
    bends[i] = distance_to_segment(here, *points[*before], *points[*after]);
  }
  return bends;
}

// The x between two samples where to look again; none where no double lies
// between them.
std::optional<double> middle(const BendAxis& x, double a, double b) {
  double m = a / 2 + b / 2;
  if (x.log && a > 0 && b > 0) m = std::exp(std::log(a) / 2 + std::log(b) / 2);
  if (!(m > a && m < b)) return std::nullopt;
  return m;
}

}  // namespace

double largest_bend(const std::vector<BendSample>& samples, const BendFrame& frame) {
  double largest = 0;
  for (const LinePoints& line : line_pixels(samples, frame))
    for (double b : line_bends(line)) largest = std::max(largest, b);
  return largest;
}

double largest_bend(const std::vector<BendSample>& samples, const std::vector<BendFrame>& frames) {
  double largest = 0;
  for (const BendFrame& frame : frames) largest = std::max(largest, largest_bend(samples, frame));
  return largest;
}

std::vector<double> bend_points(const std::vector<BendSample>& samples, const BendFrame& frame, size_t most,
                                double tolerance) {
  return bend_points(samples, std::vector<BendFrame>{frame}, most, tolerance);
}

std::vector<double> bend_points(const std::vector<BendSample>& samples, const std::vector<BendFrame>& frames,
                                size_t most, double tolerance) {
  if (samples.size() < 3 || most == 0 || frames.empty()) return {};
  // The turn beside each pair of neighbours, over every line drawn across
  // the pair, in every frame.
  std::vector<double> score(samples.size() - 1, 0.0);
  for (const BendFrame& frame : frames)
    for (const LinePoints& line : line_pixels(samples, frame)) {
      const std::vector<double> bends = line_bends(line);
      // Each stretch of the line between two of its points scores every
      // pair of samples it spans.
      for (size_t i = 0; i < samples.size(); ++i) {
        if (!line.at[i]) continue;
        const std::optional<size_t> j = next_point(line, i);
        if (!j) continue;
        for (size_t k = i; k < *j; ++k) score[k] = std::max(score[k], std::max(bends[i], bends[*j]));
      }
    }
  std::vector<size_t> pairs;
  for (size_t i = 0; i < score.size(); ++i)
    if (score[i] > tolerance) pairs.push_back(i);
  std::stable_sort(pairs.begin(), pairs.end(), [&](size_t a, size_t b) { return score[a] > score[b]; });
  std::vector<double> out;
  for (size_t i : pairs) {
    if (out.size() >= most) break;
    if (const std::optional<double> m = middle(frames.front().x, samples[i].x, samples[i + 1].x)) out.push_back(*m);
  }
  return out;
}

BendAxis drawn_bend_axis(const AxisScale& axis) {
  return BendAxis{axis.lo, axis.hi, axis.log, std::fabs(axis.px_to - axis.px_from), BendReach::Fixed};
}

size_t sample_curve_bends(std::vector<BendCurve>& curves, const std::vector<BendFrame>& frames, double tolerance,
                          size_t probes) {
  size_t taken = 0;
  for (BendCurve& curve : curves) {
    const size_t more = sample_bends(curve.samples, frames, curve.sample, curve.left, tolerance, probes);
    curve.left -= std::min(more, curve.left);
    taken += more;
  }
  return taken;
}

bool curves_resolved(const std::vector<BendCurve>& curves, const std::vector<BendFrame>& frames) {
  return std::all_of(curves.begin(), curves.end(),
                     [&](const BendCurve& c) { return largest_bend(c.samples, frames) <= kUnresolvedBend; });
}

bool insert_sample(std::vector<BendSample>& samples, BendSample sample) {
  if (std::isnan(sample.x)) return false;
  const auto at = std::lower_bound(samples.begin(), samples.end(), sample.x,
                                   [](const BendSample& s, double x) { return s.x < x; });
  if (at != samples.end() && at->x == sample.x) return false;
  samples.insert(at, std::move(sample));
  return true;
}

void sample_curve_at(BendCurve& curve, const std::vector<double>& xs, BendAxis& y) {
  for (double x : xs) {
    if (std::any_of(curve.samples.begin(), curve.samples.end(), [&](const BendSample& s) { return s.x == x; }))
      continue;
    std::optional<std::vector<std::optional<double>>> values = curve.sample(x);
    if (!values) continue;
    if (values->front()) {
      y.lo = std::min(y.lo, *values->front());
      y.hi = std::max(y.hi, *values->front());
    }
    insert_sample(curve.samples, BendSample{x, std::move(*values)});
  }
}

BendFrame bulk_frame(BendFrame frame) {
  for (BendAxis& axis : frame.y) axis.reach = BendReach::Bulk;
  return frame;
}

size_t sample_bends(std::vector<BendSample>& samples, const BendFrame& frame, const BendSampler& sample,
                    size_t most, double tolerance) {
  return sample_bends(samples, std::vector<BendFrame>{frame}, sample, most, tolerance);
}

size_t sample_bends(std::vector<BendSample>& samples, const std::vector<BendFrame>& frames,
                    const BendSampler& sample, size_t most, double tolerance, size_t probes) {
  size_t taken = 0;
  for (size_t round = 0;; ++round) {
    while (taken < most) {
      const std::vector<double> next = bend_points(samples, frames, std::min(kBatch, most - taken), tolerance);
      if (next.empty()) break;
      for (double x : next) {
        std::optional<std::vector<std::optional<double>>> values = sample(x);
        if (!values) return taken;
        ++taken;
        insert_sample(samples, BendSample{x, std::move(*values)});
      }
    }
    // The lines run straight between their samples: probe a few pairs
    // spread along them, off their middles, for what the samples stepped
    // over (a wave of many periods between two samples looks as smooth as
    // one of none).
    if (probes == 0 || taken >= most || round >= kProbeRounds) return taken;
    const double fraction = kProbeFractions[round % std::size(kProbeFractions)];
    // The pairs a line is drawn across.
    std::vector<size_t> drawn;
    for (size_t i = 0; i + 1 < samples.size(); ++i) {
      const std::vector<std::optional<double>>& u = samples[i].values;
      const std::vector<std::optional<double>>& v = samples[i + 1].values;
      for (size_t l = 0; l < u.size() && l < v.size(); ++l)
        if (u[l] && v[l]) {
          drawn.push_back(i);
          break;
        }
    }
    if (drawn.empty()) return taken;
    const size_t pairs = drawn.size();
    std::vector<double> at;
    for (size_t k = 0; k < probes && k < pairs; ++k) {
      const size_t i = drawn[std::min(pairs - 1, (2 * k + 1) * pairs / (2 * std::min(probes, pairs)))];
      const double a = samples[i].x, b = samples[i + 1].x;
      double x = a + fraction * (b - a);
      if (frames.front().x.log && a > 0 && b > 0) x = std::exp(std::log(a) + fraction * (std::log(b) - std::log(a)));
      if (x > a && x < b) at.push_back(x);
    }
    std::vector<double> probed;
    for (double x : at) {
      if (taken >= most) break;
      std::optional<std::vector<std::optional<double>>> values = sample(x);
      if (!values) return taken;
      ++taken;
      if (insert_sample(samples, BendSample{x, std::move(*values)})) probed.push_back(x);
    }
    // Samples where the probes find the lines straight enough end it.
    bool off = false;
    for (const BendFrame& frame : frames)
      for (const LinePoints& line : line_pixels(samples, frame)) {
        const std::vector<double> bends = line_bends(line);
        for (size_t i = 0; i < samples.size(); ++i)
          if (bends[i] > tolerance && std::find(probed.begin(), probed.end(), samples[i].x) != probed.end()) off = true;
      }
    if (!off) return taken;
  }
}

}  // namespace vq
