// Interval bounds of a typed f, its derivatives and its evaluation error
// over a box of arguments.
#include "procedures/numerical/box_bounds.h"

#include <cstdint>
#include <numbers>
#include <vector>

namespace vq {

namespace {

using Op = TrackedProgram::Op;
using Step = TrackedProgram::Step;

// A rounding of a double operation moves its result by at most this part
// of it (twice the half unit, for room), or below the normal doubles by the
// smallest subnormal.
constexpr double kRounding = 0x1p-52;
constexpr double kTiny = 0x1p-1074;
// The library's functions are within two units in the last place.
constexpr double kLibrary = 2 * 0x1p-52;
constexpr double kTwoPi = 2 * std::numbers::pi;

// A value of f's program over the box: the interval of its exact values, of
// its derivatives along the arguments, and the bound on the error of its
// double at points with double coordinates.
template <size_t N>
struct Bounded {
  Span v;
  std::array<Span, N> s{};
  double e = 0.0;
};

// Whether a + 2 pi k lies within [lo, hi] for a whole k, erring towards yes
// (the ends are within 2**30, where the quotients below are good to 1e-7).
bool meets(double lo, double hi, double a) {
  return std::ceil((lo - a) / kTwoPi - 1e-6) <= (hi - a) / kTwoPi + 1e-6;
}

Span sin_span(Span x) {
  if (!(x.hi - x.lo < kTwoPi) || magnitude(x) > 0x1p30) return {-1.0, 1.0};
  const double a = std::sin(x.lo), b = std::sin(x.hi);
  Span r = span_of(std::min(a, b), std::max(a, b));
  if (meets(x.lo, x.hi, std::numbers::pi / 2)) r.hi = 1.0;
  if (meets(x.lo, x.hi, -std::numbers::pi / 2)) r.lo = -1.0;
  return {std::max(r.lo, -1.0), std::min(r.hi, 1.0)};
}

Span cos_span(Span x) {
  if (!(x.hi - x.lo < kTwoPi) || magnitude(x) > 0x1p30) return {-1.0, 1.0};
  const double a = std::cos(x.lo), b = std::cos(x.hi);
  Span r = span_of(std::min(a, b), std::max(a, b));
  if (meets(x.lo, x.hi, 0.0)) r.hi = 1.0;
  if (meets(x.lo, x.hi, std::numbers::pi)) r.lo = -1.0;
  return {std::max(r.lo, -1.0), std::min(r.hi, 1.0)};
}

// The smallest size in the interval.
double least_magnitude(Span a) { return a.lo > 0 ? a.lo : a.hi < 0 ? -a.hi : 0.0; }

bool contains_zero(Span a) { return a.lo <= 0 && a.hi >= 0; }

// x**n for a whole n >= 2, multiplied out by squaring while n is small (each
// product rounds once, at most 2 log2(n) times in all); std::pow beyond.
double whole_pow(double x, double n) {
  if (n > 64) return std::pow(x, n);
  auto e = static_cast<uint32_t>(n);
  double r = 1.0, b = x;
  for (; e > 0; e >>= 1) {
    if (e & 1) r *= b;
    b *= b;
  }
  return r;
}

// The interval from lo to hi, each end moved outward past 16 roundings.
Span span_of_rounded(double lo, double hi) {
  constexpr double rel = 16 * 0x1p-52;
  return {lo - (std::fabs(lo) * rel + 0x1p-1070), hi + (std::fabs(hi) * rel + 0x1p-1070)};
}

// x**n for a whole n (as a double, |n| <= 2**53).
std::optional<Span> power_span(Span x, double n) {
  if (n == 0) return Span{1.0, 1.0};
  if (n < 0) {
    if (contains_zero(x)) return std::nullopt;
    const std::optional<Span> r = power_span(x, -n);
    if (!r) return std::nullopt;
    return span_of(1.0 / r->hi, 1.0 / r->lo);
  }
  if (n == 1) return x;
  const bool odd = std::fmod(n, 2.0) != 0;
  if (odd) return span_of_rounded(whole_pow(x.lo, n), whole_pow(x.hi, n));
  return span_of_rounded(whole_pow(least_magnitude(x), n), whole_pow(magnitude(x), n));
}

// The derivative interval of a function value g(a) with g' = D over a.
template <size_t N>
Bounded<N> through(const Bounded<N>& a, Span value, Span D, double error) {
  Bounded<N> r;
  r.v = value;
  for (size_t i = 0; i < N; ++i) r.s[i] = span_mul(D, a.s[i]);
  r.e = error;
  return r;
}

template <size_t N>
std::optional<Bounded<N>> function_of(SymFunc f, const Bounded<N>& a) {
  // The doubles the run may meet as arguments.
  const Span w = span_widen(a.v, a.e);
  switch (f) {
    case SymFunc::Sin:
    case SymFunc::Cos: {
      const bool sine = f == SymFunc::Sin;
      const Span value = sine ? sin_span(a.v) : cos_span(a.v);
      const Span other = sine ? cos_span(a.v) : sin_span(a.v);
      const Span D = sine ? other : Span{-other.hi, -other.lo};
      const double slope_most = magnitude(sine ? cos_span(w) : sin_span(w));
      const double size = magnitude(sine ? sin_span(w) : cos_span(w));
      return through(a, value, D, slope_most * a.e + kLibrary * size + 2 * kTiny);
    }
    case SymFunc::Tan: {
      // Within one branch: the cosine keeps its sign over the arguments.
      const Span c = cos_span(w);
      if (contains_zero(c) || !(w.hi - w.lo < std::numbers::pi)) return std::nullopt;
      const Span value = span_of(std::tan(a.v.lo), std::tan(a.v.hi));
      const Span around = span_of(std::tan(w.lo), std::tan(w.hi));
      const double m = magnitude(value), mw = magnitude(around);
      const Span D = span_of(1.0 + least_magnitude(value) * least_magnitude(value), 1.0 + m * m);
      return through(a, value, D, (1.0 + mw * mw) * a.e + kLibrary * mw + 2 * kTiny);
    }
    case SymFunc::Atan: {
      const Span value = span_of(std::atan(a.v.lo), std::atan(a.v.hi));
      const double m = magnitude(a.v), l = least_magnitude(a.v);
      const Span D = span_of(1.0 / (1.0 + m * m), 1.0 / (1.0 + l * l));
      return through(a, value, D, a.e + kLibrary * magnitude(span_of(std::atan(w.lo), std::atan(w.hi))) + 2 * kTiny);
    }
    case SymFunc::Tanh: {
      const Span value = span_of(std::tanh(a.v.lo), std::tanh(a.v.hi));
      const double m = std::min(1.0, magnitude(value)), l = least_magnitude(value);
      const Span D = span_of(std::max(0.0, 1.0 - m * m), 1.0 - l * l);
      return through(a, value, D, a.e + kLibrary * magnitude(span_of(std::tanh(w.lo), std::tanh(w.hi))) + 2 * kTiny);
    }
    case SymFunc::Sinh: {
      const Span value = span_of(std::sinh(a.v.lo), std::sinh(a.v.hi));
      const Span D = span_of(std::cosh(least_magnitude(a.v)), std::cosh(magnitude(a.v)));
      const double most = std::cosh(magnitude(w));
      return through(a, value, D, most * a.e + kLibrary * most + 2 * kTiny);
    }
    case SymFunc::Cosh: {
      const Span value = span_of(std::cosh(least_magnitude(a.v)), std::cosh(magnitude(a.v)));
      const Span D = span_of(std::sinh(a.v.lo), std::sinh(a.v.hi));
      const double most = std::cosh(magnitude(w));
      return through(a, value, D, most * a.e + kLibrary * most + 2 * kTiny);
    }
    case SymFunc::Exp: {
      const Span value = span_of(std::exp(a.v.lo), std::exp(a.v.hi));
      const double most = std::exp(w.hi);
      return through(a, value, value, most * a.e + kLibrary * most + 2 * kTiny);
    }
    case SymFunc::Log: {
      if (!(w.lo > 0)) return std::nullopt;
      const Span value = span_of(std::log(a.v.lo), std::log(a.v.hi));
      const Span D = span_of(1.0 / a.v.hi, 1.0 / a.v.lo);
      const double size = magnitude(span_of(std::log(w.lo), std::log(w.hi)));
      return through(a, value, D, a.e / w.lo + kLibrary * size + 2 * kTiny);
    }
    case SymFunc::Abs: {
      // Away from the kink |x| is x or -x, exactly.
      if (w.lo > 0) return a;
      if (w.hi < 0) {
        Bounded<N> r = a;
        r.v = {-a.v.hi, -a.v.lo};
        for (Span& s : r.s) s = {-s.hi, -s.lo};
        return r;
      }
      return std::nullopt;
    }
    case SymFunc::Sec:
    case SymFunc::Csc:
    case SymFunc::Cot:
    case SymFunc::Asin:
    case SymFunc::Acos:
      return std::nullopt;
  }
  return std::nullopt;
}

template <size_t N>
Bounded<N> add(const Bounded<N>& a, const Bounded<N>& b) {
  Bounded<N> r;
  r.v = span_add(a.v, b.v);
  for (size_t i = 0; i < N; ++i) r.s[i] = span_add(a.s[i], b.s[i]);
  r.e = a.e + b.e + kRounding * (magnitude(r.v) + a.e + b.e) + kTiny;
  return r;
}

template <size_t N>
Bounded<N> mul(const Bounded<N>& a, const Bounded<N>& b) {
  Bounded<N> r;
  r.v = span_mul(a.v, b.v);
  for (size_t i = 0; i < N; ++i) r.s[i] = span_add(span_mul(a.v, b.s[i]), span_mul(b.v, a.s[i]));
  const double ma = magnitude(a.v), mb = magnitude(b.v);
  r.e = ma * b.e + mb * a.e + a.e * b.e + kRounding * (ma + a.e) * (mb + b.e) + kTiny;
  return r;
}

// x times a power of two: exact but below the normal doubles.
template <size_t N>
Bounded<N> scaled(const Bounded<N>& x, double k) {
  Bounded<N> r;
  r.v = span_scale(x.v, k);
  for (size_t i = 0; i < N; ++i) r.s[i] = span_scale(x.s[i], k);
  r.e = std::fabs(k) * x.e + kTiny;
  return r;
}

// A constant of the program: its double, within its offset of the exact
// number (the offset is the nearest double to the difference).
template <size_t N>
Bounded<N> constant(const Step& s) {
  Bounded<N> r;
  const double off = std::fabs(s.offset) * (1 + 0x1p-50);
  r.v = span_around(s.value, off + kTiny);
  r.e = off;
  return r;
}

template <size_t N>
std::optional<Bounded<N>> argument(const Step& s, std::span<const Span> box) {
  if (s.slot >= box.size() || s.slot >= N) return std::nullopt;
  Bounded<N> r;
  r.v = box[s.slot];
  r.s[s.slot] = {1.0, 1.0};
  return r;
}

template <size_t N>
std::optional<Bounded<N>> whole_power(const Step& s, const Bounded<N>& a) {
  if (s.beyond_exact) return std::nullopt;
  const double n = s.value;
  if (n == 0) return Bounded<N>{{1.0, 1.0}, {}, 0.0};
  if (n == 1) return a;
  const Span w = span_widen(a.v, a.e);
  const std::optional<Span> value = power_span(a.v, n), lower = power_span(a.v, n - 1);
  const std::optional<Span> around = power_span(w, n), around_lower = power_span(w, n - 1);
  if (!value || !lower || !around || !around_lower) return std::nullopt;
  const Span D = span_scale(*lower, n);
  return through(a, *value, D,
                 std::fabs(n) * magnitude(*around_lower) * a.e + kLibrary * magnitude(*around) + 2 * kTiny);
}

template <size_t N>
std::optional<Bounded<N>> half_power(const Bounded<N>& a) {
  const Span w = span_widen(a.v, a.e);
  if (!(w.lo > 0)) return std::nullopt;
  const Span value = span_of(std::sqrt(a.v.lo), std::sqrt(a.v.hi));
  const Span D = span_of(0.5 / value.hi, 0.5 / value.lo);
  return through(a, value, D, 0.5 / std::sqrt(w.lo) * a.e + kRounding * std::sqrt(w.hi) + kTiny);
}

template <size_t N>
bool finite(const Bounded<N>& b) {
  double sum = b.v.lo + b.v.hi + b.e;
  for (const Span& s : b.s) sum += s.lo + s.hi;
  return std::isfinite(sum);
}

}  // namespace

StepTimes step_times(double t0, double t0_offset, double h, double h_offset, int64_t first, int64_t last) {
  const double a = t0 + static_cast<double>(first) * h, b = t0 + static_cast<double>(last) * h;
  const double far = std::fabs(static_cast<double>(last) * h);
  const double most = std::max(std::fabs(a), std::fabs(b)) + std::fabs(h);
  // k h and its sum with t0 round once each, a half step's sum once more;
  // the exact times differ by t0's offset and k times h's.
  StepTimes times;
  times.error = (kRounding * (far + 2 * most) + std::fabs(t0_offset) + static_cast<double>(last) * std::fabs(h_offset)) *
                    (1 + 0x1p-20) +
                4 * kTiny;
  times.box = span_of(std::min(a, b) - 2 * times.error, std::max(a, b) + 2 * times.error);
  return times;
}

double ChunkedError::carry(std::span<const double> known, double G, double G_error, double step_bound) {
  // The sum and the largest of |d| at the steps' starts (and the end).
  double sum = 0.0, most = std::fabs(d), subnormal = 0.0;
  for (double k : known) {
    const double a = std::fabs(d);
    sum += a;
    most = std::max(most, a);
    subnormal += next_to_subnormal(d, k);
    d = G * d + k;
  }
  most = std::max(most, std::fabs(d));
  // Over m steps the rest grows by at most a = |G| + G_error each, and takes
  // each step's bound (the sum of a**j over the steps), its factor's error on
  // d and d's own rounding (at most a**(m - 1) times their sum).
  const size_t m = known.size();
  const double a = std::fabs(G) + G_error;
  double grown = 1.0, grown_before = 1.0, series = 0.0;  // a**m, a**(m - 1), the sum of a**j, j < m
  for (size_t j = 0; j < m; ++j) {
    series += grown;
    grown_before = grown;
    grown *= a;
  }
  const double added = (series * step_bound + std::max(1.0, grown_before) *
                                                  (G_error * sum + kRounding * (std::fabs(G) + 1) * (sum + most) +
                                                   subnormal)) *
                       (1 + 0x1p-30);
  const double most_bound = std::max(1.0, grown) * bound + added;
  bound = grown * bound + added;
  growth = grown;
  return most + most_bound;
}

namespace {

template <size_t N>
std::optional<BoxBounds> bounds_over(const TrackedProgram& p, std::span<const Span> box) {
  // The values under the last, on the machine stack unless the program is
  // deep.
  using B = Bounded<N>;
  constexpr size_t kOnStack = 16;
  std::array<B, kOnStack> local;
  std::vector<B> heap;
  B* stack = local.data();
  if (p.depth + 1 > kOnStack) {
    heap.resize(p.depth + 1);
    stack = heap.data();
  }
  size_t held = 0;
  const size_t room = std::max<size_t>(kOnStack, p.depth + 1);
  B last;
  bool have_last = false;
  bool overflow = false;
  auto push = [&](const B& b) {
    if (have_last) {
      if (held >= room) {
        overflow = true;
        return;
      }
      stack[held++] = last;
    }
    last = b;
    have_last = true;
  };
  auto pop = [&]() { return stack[--held]; };
  for (const Step& s : p.steps) {
    switch (s.op) {
      case Op::Constant:
        push(constant<N>(s));
        continue;
      case Op::Argument: {
        const std::optional<B> a = argument<N>(s, box);
        if (!a) return std::nullopt;
        push(*a);
        continue;
      }
      case Op::Add:
        if (held == 0) return std::nullopt;
        last = add(pop(), last);
        break;
      case Op::Mul:
        if (held == 0) return std::nullopt;
        last = mul(pop(), last);
        break;
      case Op::AddConstant:
        last = add(last, constant<N>(s));
        break;
      case Op::AddArgument: {
        const std::optional<B> a = argument<N>(s, box);
        if (!a) return std::nullopt;
        last = add(last, *a);
        break;
      }
      case Op::MulConstant:
        last = s.scale ? scaled(last, s.value) : mul(last, constant<N>(s));
        break;
      case Op::MulArgument: {
        const std::optional<B> a = argument<N>(s, box);
        if (!a) return std::nullopt;
        last = mul(last, *a);
        break;
      }
      case Op::ScaledArgument: {
        const std::optional<B> a = argument<N>(s, box);
        if (!a) return std::nullopt;
        push(scaled(*a, s.value));
        break;
      }
      case Op::ConstantTimesArgument:
      case Op::AddConstantTimesArgument: {
        const std::optional<B> a = argument<N>(s, box);
        if (!a) return std::nullopt;
        const B product = mul(constant<N>(s), *a);
        if (s.op == Op::ConstantTimesArgument)
          push(product);
        else
          last = add(last, product);
        break;
      }
      case Op::WholePower: {
        const std::optional<B> r = whole_power(s, last);
        if (!r) return std::nullopt;
        last = *r;
        break;
      }
      case Op::HalfPower: {
        const std::optional<B> r = half_power(last);
        if (!r) return std::nullopt;
        last = *r;
        break;
      }
      case Op::Function: {
        const std::optional<B> r = function_of(s.func, last);
        if (!r) return std::nullopt;
        last = *r;
        break;
      }
      case Op::RealPower:
        return std::nullopt;
      case Op::KeepBegin:
      case Op::KeepEnd:
        // A part of the time alone, kept by the run between evaluations at
        // the same time: the same double as worked out afresh.
        continue;
    }
    if (overflow || !finite(last)) return std::nullopt;
  }
  if (overflow || !have_last || held != 0 || !finite(last)) return std::nullopt;
  // The bounds' own arithmetic rounds a few hundred times at most.
  BoxBounds out{last.v, {}, last.e * (1 + 0x1p-40)};
  for (size_t i = 0; i < N; ++i) out.slope[i] = last.s[i];
  return out;
}

}  // namespace

std::optional<BoxBounds> box_bounds(const TrackedProgram& p, std::span<const Span> box) {
  return box.size() <= 2 ? bounds_over<2>(p, box) : bounds_over<3>(p, box);
}



}  // namespace vq
