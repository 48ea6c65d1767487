#pragma once
// Bounds of a typed f over a box of its arguments, for a stretch of a run
// whose every evaluation point lies in the box: an interval holding f's exact
// value there, intervals holding its partial derivatives, and a bound on how
// far f evaluated in doubles (the run's own operations, in their order) lies
// from its exact value at any point of the box whose coordinates are doubles.
// A run's error over many steps then follows from a few such bounds instead
// of from every evaluation tracked. Interval arithmetic in doubles, every end
// moved outward past the rounding of its own computation.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <optional>
#include <span>

#include "procedures/numerical/step_rounding.h"

namespace vq {

// The reals from lo to hi.
struct Span {
  double lo = 0.0, hi = 0.0;
};

// Ends moved outward past a rounding of each: two units in the last place,
// and below the normal doubles the smallest subnormal twice.
inline double round_down(double x) { return x - (std::fabs(x) * 0x1p-51 + 0x1p-1073); }
inline double round_up(double x) { return x + (std::fabs(x) * 0x1p-51 + 0x1p-1073); }
inline Span span_of(double lo, double hi) { return {round_down(lo), round_up(hi)}; }

inline double magnitude(Span a) { return std::max(std::fabs(a.lo), std::fabs(a.hi)); }
inline Span span_add(Span a, Span b) { return span_of(a.lo + b.lo, a.hi + b.hi); }
inline Span span_sub(Span a, Span b) { return span_of(a.lo - b.hi, a.hi - b.lo); }
inline Span span_mul(Span a, Span b) {
  const double p1 = a.lo * b.lo, p2 = a.lo * b.hi, p3 = a.hi * b.lo, p4 = a.hi * b.hi;
  return span_of(std::min({p1, p2, p3, p4}), std::max({p1, p2, p3, p4}));
}
// a times the double k.
inline Span span_scale(Span a, double k) { return k >= 0 ? span_of(k * a.lo, k * a.hi) : span_of(k * a.hi, k * a.lo); }
// The number k within e.
inline Span span_around(double k, double e) { return span_of(k - e, k + e); }
// The interval widened by e on both sides.
inline Span span_widen(Span a, double e) { return span_of(a.lo - e, a.hi + e); }

// What f does over a box of at most three arguments.
struct BoxBounds {
  Span value;                   // f's exact value
  std::array<Span, 3> slope{};  // d f / d argument, by the argument's place
  double error = 0.0;           // |f in doubles - f| at points with double coordinates
};

// The times of the steps first to last - 1 of a run: the run forms step k's
// time as t0 + k h in doubles, a half step's as that plus h / 2 and a step's
// end as t0 + (k + 1) h, where the exact steps take t0 and h as typed (the
// doubles and their offsets). `error` bounds the distance of each time the
// run forms from the exact one; the box holds both.
struct StepTimes {
  Span box;
  double error = 0.0;
};
StepTimes step_times(double t0, double t0_offset, double h, double h_offset, int64_t first, int64_t last);

// A scalar run's error carried chunk by chunk: d, its known part, step by
// step by a factor G fixed over the chunk, with its own rounding bounded;
// `bound`, a bound on the rest, once per chunk: each step's true factor lies
// within G_error of G and its error beyond its known part within
// step_bound.
struct ChunkedError {
  double d = 0.0;
  double bound = 0.0;
  double size = 0.0;    // the largest |value| met
  double growth = 1.0;  // how much the last chunk could grow the rest
  // Carries d and the bound over the steps whose known errors are `known`,
  // and returns the largest reach |d| + bound at any step's start or at the
  // end of the chunk.
  double carry(std::span<const double> known, double G, double G_error, double step_bound);
  // The next chunk's length after one of `length` steps, at most `longest`:
  // halved where the last chunk could more than double the rest, doubled
  // where it grew it little.
  int next_length(int length, int longest) const {
    if (growth > 2 && length > 2) return length / 2;
    if (growth < 1.25 && length < longest) return length * 2;
    return length;
  }
};

// Nothing where f may be undefined, not smooth or not finite somewhere in the
// box (a pole, a kink, a root of a negative number next to the box), or has a
// step these bounds do not follow (a real power, an inverse sine or cosine, a
// secant, cosecant or cotangent): the run is then judged otherwise.
std::optional<BoxBounds> box_bounds(const TrackedProgram& p, std::span<const Span> box);

}  // namespace vq
