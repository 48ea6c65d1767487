#pragma once
// What a run of a stepping method in doubles knows of its own rounding. An
// answer shows twelve digits; they are the method's own only where they are
// those of its exact steps from the inputs as typed (and the numbers of a
// typed f as written). The run itself says how far it is from those steps:
// every value it computes carries, beside the double,
//   - its derivatives along the state at the start of the step, from which
//     the step's factor G = d(new state)/d(state) comes,
//   - the first-order effect of the rounding it knows exactly: the typed
//     numbers' distance from their doubles and the rounding error of every
//     sum (Knuth's two sums),
//   - a bound on the effect of the rounding it knows only in size: products,
//     quotients and the library's functions.
// Along the run the error of the state is carried as d, its known part
// (d_{k+1} = G d_k + the step's known error), and B, a bound on the rest
// (B_{k+1} = |G| B_k + the step's bound). The exact steps end within B of
// the run's answer plus d: where the twelve digits of every point of that
// interval are the answer's, the answer is shown as the run gives it; where
// they are not, the steps are taken again in 256-bit numbers.
//
// A run whose error grows past a small part of its values, or that meets a
// point where first-order reasoning fails (a function next to a pole, |x| at
// its kink), is not judged by this: it is taken again in wide numbers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bignum.h"
#include "py/py.h"
#include "symbolic/sym.h"

namespace vq {

// ---- Values that carry their rounding ----

// Half a unit in the last place of a double, relative.
inline constexpr double kHalfUnit = 0x1p-53;
// The smallest subnormal: what a rounding may lose below the normal doubles.
inline constexpr double kSmallest = 0x1p-1074;

// A value of a run in doubles with what it knows of its rounding, for a
// state of L values.
template <size_t L>
struct Tracked {
  double v = 0.0;                 // the double the run computes
  std::array<double, L> g{};      // d v / d (state at the step's start)
  double c = 0.0;                 // the known error's first-order effect, signed
  double b = 0.0;                 // a bound on the rest of the error
};

// The rounding error (a + b) - fl(a + b) of a sum, exactly (Knuth).
inline double sum_error(double a, double b, double s) {
  const double bb = s - a;
  return (a - (s - bb)) + (b - bb);
}

// A bound on the rounding of a product or quotient that gave r from nonzero
// operands: half a unit of r, or of the smallest subnormal below the normal
// doubles (where an underflow to 0 also loses that much).
inline double product_rounding(double r) {
  const double m = std::fabs(r);
  return m >= 0x1p-1022 ? kHalfUnit * m : kSmallest;
}

// A double split into two halves of 26 bits each (Veltkamp), whose
// products with another split are exact.
struct Halves {
  double high = 0.0, low = 0.0;
};
inline Halves halves(double x) {
  const double c = 134217729.0 * x;  // 2**27 + 1
  const double high = c - (c - x);
  return {high, x - high};
}

// Whether the rounding error of a * b = p is a double that product_error
// finds exactly: no half overflows and the error is not below the normal
// doubles.
inline bool product_error_exact(double a, double b, double p) {
  return std::fabs(a) < 0x1p995 && std::fabs(b) < 0x1p995 && std::fabs(p) >= 0x1p-968;
}

// The rounding error a * b - fl(a * b) of the product p, exactly (Dekker),
// where product_error_exact holds.
inline double product_error(double a, double b, double p) {
  const Halves x = halves(a), y = halves(b);
  return ((x.high * y.high - p) + x.high * y.low + x.low * y.high) + x.low * y.low;
}

// The size of an error: its known part and its bound, and the accumulated
// error of the state through the derivatives (`reach`, a bound on the state's
// error per value).
template <size_t L>
[[gnu::always_inline]] inline double error_size(const Tracked<L>& x, const std::array<double, L>& reach) {
  double e = std::fabs(x.c) + x.b;
  for (size_t i = 0; i < L; ++i) e += std::fabs(x.g[i]) * reach[i];
  return e;
}

template <size_t L>
[[gnu::always_inline]] inline Tracked<L> tracked_add(const Tracked<L>& a, const Tracked<L>& b) {
  Tracked<L> r;
  r.v = a.v + b.v;
  for (size_t i = 0; i < L; ++i) r.g[i] = a.g[i] + b.g[i];
  r.c = a.c + b.c;
  r.b = a.b + b.b + kHalfUnit * std::fabs(r.v);
  return r;
}

template <size_t L>
[[gnu::always_inline]] inline Tracked<L> tracked_sub(const Tracked<L>& a, const Tracked<L>& b) {
  Tracked<L> r;
  r.v = a.v - b.v;
  for (size_t i = 0; i < L; ++i) r.g[i] = a.g[i] - b.g[i];
  r.c = (a.c - b.c) + sum_error(a.v, -b.v, r.v);
  r.b = a.b + b.b;
  return r;
}

// a * b; the second-order part of the two errors, with the state's
// accumulated error through the derivatives, goes into the bound.
template <size_t L>
[[gnu::always_inline]] inline Tracked<L> tracked_mul(const Tracked<L>& a, const Tracked<L>& b, const std::array<double, L>& reach) {
  Tracked<L> r;
  r.v = a.v * b.v;
  for (size_t i = 0; i < L; ++i) r.g[i] = a.v * b.g[i] + b.v * a.g[i];
  r.c = a.v * b.c + b.v * a.c;
  r.b = std::fabs(a.v) * b.b + std::fabs(b.v) * a.b + error_size(a, reach) * error_size(b, reach);
  if (a.v != 0 && b.v != 0) r.b += product_rounding(r.v);
  return r;
}

// tracked_add and tracked_mul with their own rounding known where it is
// found exactly (sum_error, product_error), for a run whose bound must be
// as tight as the roundings allow.
template <size_t L>
[[gnu::always_inline]] inline Tracked<L> tracked_add_known(const Tracked<L>& a, const Tracked<L>& b) {
  Tracked<L> r;
  r.v = a.v + b.v;
  for (size_t i = 0; i < L; ++i) r.g[i] = a.g[i] + b.g[i];
  r.c = (a.c + b.c) + sum_error(a.v, b.v, r.v);
  r.b = a.b + b.b;
  return r;
}

template <size_t L>
[[gnu::always_inline]] inline Tracked<L> tracked_mul_known(const Tracked<L>& a, const Tracked<L>& b,
                                                           const std::array<double, L>& reach) {
  Tracked<L> r;
  r.v = a.v * b.v;
  for (size_t i = 0; i < L; ++i) r.g[i] = a.v * b.g[i] + b.v * a.g[i];
  r.c = a.v * b.c + b.v * a.c;
  r.b = std::fabs(a.v) * b.b + std::fabs(b.v) * a.b + error_size(a, reach) * error_size(b, reach);
  if (a.v != 0 && b.v != 0) {
    if (product_error_exact(a.v, b.v, r.v))
      r.c += product_error(a.v, b.v, r.v);
    else
      r.b += product_rounding(r.v);
  }
  return r;
}

// Whether k times a normal double is exact.
inline bool exact_factor(double k) { return k == 2.0 || k == 1.0 || k == -1.0 || k == 0.5 || k == -2.0; }

// x times an exact number k (a whole number of the formula, or an exact
// double): exact but for the rounding of the product.
template <size_t L>
[[gnu::always_inline]] inline Tracked<L> tracked_scale(const Tracked<L>& x, double k) {
  Tracked<L> r;
  r.v = k * x.v;
  for (size_t i = 0; i < L; ++i) r.g[i] = k * x.g[i];
  r.c = k * x.c;
  r.b = std::fabs(k) * x.b;
  if (k != 0 && x.v != 0 && !(exact_factor(k) && std::fabs(r.v) >= 0x1p-1022)) {
    if (product_error_exact(k, x.v, r.v))
      r.c += product_error(k, x.v, r.v);
    else
      r.b += product_rounding(r.v);
  }
  return r;
}

// x / k for an exact whole number k.
template <size_t L>
[[gnu::always_inline]] inline Tracked<L> tracked_divide(const Tracked<L>& x, double k) {
  Tracked<L> r;
  r.v = x.v / k;
  for (size_t i = 0; i < L; ++i) r.g[i] = x.g[i] / k;
  r.c = x.c / k;
  r.b = x.b / std::fabs(k);
  if (x.v != 0 && !(exact_factor(k) && std::fabs(r.v) >= 0x1p-1022)) {
    // x - k q is exact beside x (Sterbenz): the quotient's error is that
    // remainder over k, to a unit of its own.
    if (product_error_exact(k, r.v, x.v)) {
      const double p = k * r.v;
      const double error = ((x.v - p) - product_error(k, r.v, p)) / k;
      r.c += error;
      r.b += kHalfUnit * std::fabs(error);
    } else {
      r.b += product_rounding(r.v);
    }
  }
  return r;
}

// A number of the run that is not a state value: its double, with the
// signed distance of its exact value from it.
template <size_t L>
[[gnu::always_inline]] inline Tracked<L> tracked_number(double v, double offset = 0.0) {
  Tracked<L> r;
  r.v = v;
  r.c = offset;
  return r;
}

// The i-th state value at the start of a step: its derivative along itself
// is 1, and its error is the run's, carried apart.
template <size_t L>
[[gnu::always_inline]] inline Tracked<L> tracked_state(double v, size_t i) {
  Tracked<L> r;
  r.v = v;
  r.g[i] = 1.0;
  return r;
}

// ---- Typed functions ----

// A typed f flattened for tracked runs and for runs in wide numbers: the
// operations of the double evaluation in its order (so the same doubles),
// with the exact value of every number in it.
struct TrackedProgram {
  // A sum's or product's operand that is a number or a name is folded into
  // the step that adds or multiplies it (AddConstant, ...).
  enum class Op : uint8_t {
    Constant,
    Argument,
    Add,
    Mul,
    AddConstant,
    AddArgument,
    MulConstant,
    MulArgument,
    ScaledArgument,            // an argument times a constant whose products are exact
    ConstantTimesArgument,     // a constant times an argument
    AddConstantTimesArgument,  // the last value plus a constant times an argument
    WholePower,
    HalfPower,
    RealPower,
    Function,
    KeepBegin,
    KeepEnd
  };
  // What a constant is exactly.
  enum class Exact : uint8_t { Rational, Pi, E };
  struct Step {
    Op op = Op::Constant;
    SymFunc func = SymFunc::Sin;
    Exact exact = Exact::Rational;
    bool negative = false;      // a whole exponent below 0
    bool odd = false;           // an odd whole exponent
    bool beyond_exact = false;  // a whole exponent beyond 2**53
    bool scale = false;         // a constant of an exact product (a power of two, exactly)
    uint32_t slot = 0;          // an argument's position, a kept part
    uint32_t number = 0;        // a constant's exact value, by its place in `exact`
    uint32_t skip = 0;          // the steps a kept part's value stands for
    double value = 0.0;         // a constant's double, a whole exponent as a double
    double offset = 0.0;        // a constant's exact value less its double, to a double
  };
  std::vector<Step> steps;
  std::vector<SymNum> exact;  // the exact constants, by slot
  uint32_t depth = 0;
  uint32_t kept_parts = 0;
  bool reads_time = false;      // whether any step reads the first argument
};

// The program of e over the names, evaluated as the runtime's float
// operations evaluate it; nothing for an expression with a name outside them,
// zoo or nan (whose every evaluation fails).
std::optional<TrackedProgram> tracked_program(const SymExpr& e, std::span<const std::string> names);

// The kept parts of a program (parts of the time alone) at their last time.
struct TrackedMemo {
  explicit TrackedMemo(const TrackedProgram& p) : parts(p.kept_parts) {}
  struct Part {
    double t = 0.0, t_c = 0.0, t_b = 0.0;  // the time it was worked out at
    double v = 0.0, c = 0.0, b = 0.0;
    bool known = false;
  };
  std::vector<Part> parts;
};

// What an evaluation met besides its value.
struct TrackedNotes {
  // A point where first-order reasoning may fail: an argument within 2**20
  // times its error of a pole or a kink of the function it enters.
  bool unreliable = false;
};

// The value of the program at tracked arguments, with the state's
// accumulated error bound `reach` per value; false where the double
// evaluation fails or is not finite (the runtime's evaluation then fails
// too, or must say why). Instantiated for L = 1 and 2.
template <size_t L>
bool tracked_value(const TrackedProgram& p, std::span<const Tracked<L>> args, const std::array<double, L>& reach,
                   TrackedMemo& memo, TrackedNotes& notes, Tracked<L>& out);

// tracked_value with the rounding of the program's own sums and products
// (but not of its functions and powers) known where it is found exactly:
// a tighter bound for a run that tracked_value's leaves unsettled.
// Instantiated for L = 1.
template <size_t L>
bool tracked_value_known(const TrackedProgram& p, std::span<const Tracked<L>> args, const std::array<double, L>& reach,
                         TrackedMemo& memo, TrackedNotes& notes, Tracked<L>& out);

// ---- Inputs as typed ----

// The exact value of a number input as typed: a float as its shortest
// decimal, or as its text where that said more (typed_reading), an int as
// itself; nothing for any other value.
std::optional<Rational> typed_value(const PyValue& x);
// typed_value(x) less the double of x, to the nearest double (0 for an int).
double typed_offset(const PyValue& x);
// Whether typed_offset(x) is that distance to a double's precision: false
// for a float next to the subnormals typed with digits its double does not
// hold (5e-324 is not 2**-1074), whose distance lies below the doubles, so
// that a run in doubles cannot carry it. True for every int.
bool typed_offset_held(const PyValue& x);

// t0 + n h of the inputs as typed, to the nearest double (an infinity
// beyond the doubles); nothing where an input is not a number.
std::optional<double> typed_final_time(const PyValue& t0, const PyValue& h, int64_t n);

// ---- Judging an answer ----

// The value an answer shows for a run's value `run`, whose exact steps' value
// lies within `bound` of run + d: the run's value where that is within half
// a unit of its twelfth significant digit of every such point (so that the
// digits shown are within one unit of the exact steps'); else run + d where
// that is; nothing where neither is, and the exact steps must be taken
// again. A run's 0 stands only for an exact value too small for any double.
// Never fails.
std::optional<double> shown_value(double run, double d, double bound);

// The relative size at which a run's error is no longer first order: d and
// the bound beyond it must stay below this part of the values met.
inline constexpr double kFirstOrder = 0x1p-26;

// The bits a run's rounding cost a value, as its error `reach` beside the
// value shows them: 53 and log2(reach / |value|), at least 0. The exact
// steps lose about as many of their width (their roundings are the run's,
// only smaller), so a run far out of first order tells the width its exact
// steps need. NaN where the run does not know (a value of 0, or an error
// that is not finite).
inline double lost_bits(double reach, double value) {
  if (!(reach >= 0) || !std::isfinite(reach) || value == 0 || !std::isfinite(value))
    return std::numeric_limits<double>::quiet_NaN();
  if (reach == 0) return 0.0;
  return std::max(0.0, 53.0 + std::log2(reach / std::fabs(value)));
}

// What forming G d + known in doubles may lose beyond its relative rounding:
// next to the subnormals each of its few roundings is a whole smallest
// double, however small d (a d that a decay takes to the smallest double
// stays there, where the true d goes on to 0).
inline double next_to_subnormal(double d, double known) {
  const bool small = (d != 0 && std::fabs(d) < 0x1p-1000) || (known != 0 && std::fabs(known) < 0x1p-1000);
  return small ? 4 * kSmallest : 0.0;
}

// A scalar run's error carried step by step: d_{k+1} = G d_k + known,
// B_{k+1} = |G| B_k + bound, and whether it stayed within first order.
struct ScalarRounding {
  double d = 0.0;
  double bound = 0.0;
  double size = 0.0;     // the largest |state| met
  double d_size = 0.0;   // a bound on the size of d, for its own rounding
  bool reliable = true;
  // The step to the state y_new with factor G (within G_error of the
  // step's own) and the step's known error and bound.
  void step(double G, double known, double step_bound, double y_new, double G_error = 0.0) {
    bound = std::fabs(G) * bound + step_bound + G_error * (std::fabs(d) + bound) + next_to_subnormal(d, known);
    d = G * d + known;
    d_size = std::fabs(G) * d_size + std::fabs(known);
    size = std::max(size, std::fabs(y_new));
    if (!(std::fabs(d) + bound <= kFirstOrder * size) && !(std::fabs(d) + bound == 0)) reliable = false;
  }
  // The reach of the state's error: a bound on |exact - run|.
  double reach() const { return std::fabs(d) + bound; }
  // The error's size as far as the run follows it: the reach, or past first
  // order (where the bound is no longer kept finite) d alone, which the
  // steps' factors still carry.
  double followed() const { return std::isfinite(reach()) ? reach() : std::fabs(d); }
  // The value the answer shows for the run's value y (shown_value), nothing
  // where the run left first order.
  std::optional<double> shown(double y) const;
};

// A pair's error: d carried forward by each step's 2x2 factor, the bound
// by the products of the factors from each step to the end (taken backward
// at the end, so that a rotation, whose factors are each a little above 1 in
// every entry-wise bound, stays a rotation).
struct PairRounding {
  std::array<double, 2> d{};
  std::array<double, 2> size{};
  double d_size = 0.0;
  bool reliable = true;
  // Each step's factor (row-major) and bound, for the backward pass.
  std::vector<std::array<double, 6>> steps;
  // Forward bounds of the error, for the reach of the first-order guards
  // and the second-order parts: the tighter of two.
  std::array<double, 2> forward{}, by_norm{}, by_entry{};
  void step(const std::array<double, 4>& G, const std::array<double, 2>& known, const std::array<double, 2>& bound,
            double x_new, double y_new, double G_error = 0.0);
  std::array<double, 2> reach() const { return {std::fabs(d[0]) + forward[0], std::fabs(d[1]) + forward[1]}; }
  // Past first order, where d and the bounds are no longer carried: the
  // error's growth, the reach where the run left first order carried on by
  // each step's factor, its scale kept apart as a power of two (a chaotic
  // run's error grows far past the doubles).
  std::array<double, 2> drift{};
  long drift_scale = 0;
  bool drifting = false;
  void drift_step(const std::array<double, 4>& G);
  // The error's size per value as far as the run follows it: the reach, or
  // past first order the drift (an infinity past the doubles).
  std::array<double, 2> followed() const;
  // The bound of each value's error beyond d at the end, by the backward pass.
  std::array<double, 2> bounds() const;
};


// ---- Verdicts kept for an answer's check ----

// What the checked run of a request found: its doubles, and the values the
// answer shows instead (the exact steps'), or the refusal, or nothing to
// change.
struct StepVerdict {
  std::vector<double> run;          // the run's doubles, bit for bit
  std::vector<double> shown;        // empty: show the run's values
  std::optional<std::string> refusal;
};

// A typed f as a tracked program, with its part of a verdict's key (every
// step and exact number of the program).
struct KeptProgram {
  TrackedProgram program;
  std::string key;
};

// tracked_program of e over the names, kept by the thread for the last few
// functions it was asked for: an answer's check runs the same f again, read
// from the same text. Nothing where tracked_program gives nothing.
std::shared_ptr<const KeptProgram> kept_tracked_program(const SymExpr& e, std::span<const std::string> names);

// The key of a request's verdict: the method, its programs' keys, and the
// bits of its numbers' doubles, with the typed value of one whose text said
// more.
std::string step_verdict_key(std::string_view method, std::initializer_list<const KeptProgram*> programs,
                             std::initializer_list<PyValue> numbers);

// The verdict this thread found for the key (the request's method, function
// and inputs) when its run gave these doubles; a check's second run of the
// same request takes it rather than judging the same run again.
std::optional<StepVerdict> kept_step_verdict(std::string_view key, std::span<const double> run);
// Whether this thread keeps a verdict for the key, whatever its run gave.
bool has_kept_step_verdict(std::string_view key);
void keep_step_verdict(std::string key, StepVerdict verdict);

// The refusal of a result that the steps' rounding leaves without twelve
// digits, even in 256-bit numbers: "the result is lost to the rounding
// errors of the steps (ill-conditioned inputs)".
extern const char* const kLostToRounding;

}  // namespace vq
