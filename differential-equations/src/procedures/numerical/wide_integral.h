#pragma once
// A typed function's values at exact points and the integral of a product of
// typed functions over an exact interval, summed and worked out in the wide
// numbers of wide_number.h, from the numbers as typed and the numbers of each
// function as written: the answers whose integrals cancel far below the
// sizes of their integrands (a velocity that oscillates hundreds of times
// between the feet, a convolution of t with cos 5t), or whose terms cancel
// one another, where the doubles of a quadrature cannot vouch for twelve
// digits.
//
// The integral is taken by Gauss-Legendre rules on panels: each panel by 40
// nodes at a first width and by 56 at 64 bits more. Where the two sums of
// the whole differ by more than a small part of the unit of the answer's
// twelfth digit, the panels whose two rules disagree beyond the rounding of
// the width are halved (a 40-node rule that has reached the twelve digits
// leaves the 56-node rule far past them), and where the rules agree but the
// widths do not, the widths grow. The first panels follow the functions'
// oscillations (some ten turns a panel), and are graded about their peaks
// and next to the ends for their exponentials, so that a peak far from the
// middle of a wide interval is not stepped over. MPFR stays behind this
// header.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bignum.h"
#include "procedures/numerical/step_rounding.h"
#include "py/py.h"
#include "symbolic/sym.h"

namespace vq {

// A typed function at an exact point (its arguments in the order of its
// names), with its weight in the sum.
struct WidePoint {
  const TrackedProgram* program = nullptr;
  std::vector<Rational> at;
  Rational weight;
};

// A factor of an integrand: a typed function of one variable at shift + x,
// or at shift - x where `reflected`.
struct WideFactor {
  const TrackedProgram* program = nullptr;
  Rational shift;
  bool reflected = false;
};

// A place where an integrand peaks or turns (the centre of exp(-k (x -
// m)^2)), in the variable of integration, with the width of the feature
// about it; a width of 0 for a place with no width of its own (a root).
struct WideLandmark {
  double at = 0.0;
  double width = 0.0;
};

// weight times the integral from `from` to `to` (from may lie above to) of
// the product of the factors.
struct WideIntegral {
  std::vector<WideFactor> factors;
  Rational from, to, weight;
  // The fastest an oscillation or exponential of the factors turns, per unit
  // of the variable (k of sin(k x) or e^(k x)), by which the first panels are
  // sized; 0 where none is known.
  double rate = 0.0;
  // The fastest an exponential of the factors grows or decays, per unit of
  // the variable (k of e^(k x), sinh(k x)): the panels next to both ends
  // start at 1/k wide and grow sixteenfold outwards, so that an integrand
  // that lives within 1/k of an end (e^(-1e140 u)) meets nodes there.
  double growth = 0.0;
  std::vector<WideLandmark> landmarks;
};

enum class WideSumOutcome : uint8_t {
  Settled,
  // A function has no real value at a point or node (a logarithm of a
  // negative number, a division by zero).
  Undefined,
  // A panel would have to be halved below the width's resolution: the
  // integral does not converge there (a pole inside the interval).
  NotConverged,
  // The terms cancel beyond the widest width.
  LostToRounding,
  // Settling the sum would take more than the work allowed.
  OverWork,
};

struct WideSum {
  WideSumOutcome outcome = WideSumOutcome::Settled;
  // Settled: the double nearest the sum; 0 below the doubles, an infinity
  // beyond them. (A sum settled in doubles, sum_in_doubles, is a double that
  // shows the same twelve digits.)
  double value = 0.0;
  // Undefined: which function failed (a factor's index, or -1 - a point's
  // index) and its argument there, to the nearest double (a point's first).
  int which = 0;
  double argument = 0.0;
};

// The most work the wide integral of one answer may take, in the cost
// model's microseconds (wide_function.h): some 0.3 s of a busy processor
// (the model prices MPFR's functions at about what an integrand's take with
// its reduction of arguments), the rest of half a second left to the
// request's other steps and to a machine busier still.
inline constexpr double kMostIntegralWork = 250000.0;

// The sum over the points of weight f(at) plus the integral, worked out at
// a first width of 128 bits and wider until it settles: until its error, as
// the sum by the 40-node rule at the narrower width shows it, lies within
// 2**-8 of a unit of the twelfth digit of the sum by the 56-node rule at
// the wider width, which then stands; or, where that sum and its error
// together lie below the smallest double, 0. The error is the gap of each
// panel whose rules disagree beyond the width's rounding, and how far the
// narrower width moved the rest of the sum (the points included), and no
// less than the narrower width's rounding of the terms' sizes. Each width's
// evaluations are priced by the exact steps' cost model (wide_function.h);
// most_work is in its microseconds. A failure of the integral (a node where
// a factor has no value, no convergence) comes before one of the points.
WideSum settled_wide_sum(std::span<const WidePoint> points, const WideIntegral& integral, double most_work);

// The sum settled_wide_sum settles, worked out first in doubles where that
// shows its digits: the same first panels by the same two rules, each
// function's value with a bound of its rounding from the numbers as typed
// and as written (step_rounding.h's tracked values), the points likewise. A
// double whose twelve digits, and those of every number within twice the
// bound and the rules' gap (and the wide sum's own allowance), are the
// same, which the wide sum therefore shows too; nothing where they are not
// (a sum that cancels far below its terms, a rule that has not settled, a
// node far from 0 for its oscillation), where a function has no value or
// no first-order error at a point or node, or where the first panels would
// take more than a small part of most_work. Never fails.
std::optional<double> sum_in_doubles(std::span<const WidePoint> points, const WideIntegral& integral,
                                    double most_work);

// The refusal of a sum that did not settle, in words that name the integral
// ("velocity", "convolution"): where a function has no value at a point,
// the message of `failed` (the function the sum's `which` names) at the
// point's double, as the quadrature of the doubles would have met it; "the
// {} integral did not converge"; "the {} integral takes more work than one
// answer allows"; or the refusal of a result lost to cancellation.
std::string wide_sum_refusal(const WideSum& sum, std::string_view integral, const PyValue& failed);

// The verdict on an answer's wide sum: the one a first run of the same
// request kept under `key`; or else, unless the run takes only a kept
// verdict (`kept_only`, which then finds none), the sum `settle()` works
// out, shown where it settled and refused otherwise (wide_sum_refusal, with
// the function `failed(which)` names), kept for the check's second run.
template <class Settle, class Failed>
std::optional<StepVerdict> wide_sum_verdict(const std::string& key, bool kept_only, std::string_view integral,
                                            const Settle& settle, const Failed& failed) {
  std::optional<StepVerdict> verdict = kept_step_verdict(key, {});
  if (verdict || kept_only) return verdict;
  const WideSum sum = settle();
  verdict = StepVerdict{};
  if (sum.outcome == WideSumOutcome::Settled)
    verdict->shown = {sum.value};
  else
    verdict->refusal = wide_sum_refusal(sum, integral, failed(sum.which));
  keep_step_verdict(key, *verdict);
  return verdict;
}

// The fastest rate |k| of an oscillation in e whose argument is linear in
// the variable, k times it plus a constant: of sin, cos, tan, sec, csc and
// cot; 0 where there is none.
double turning_rate(const SymExpr& e, std::string_view variable);

// The fastest rate |k| of an exponential in e whose argument is linear in
// the variable: of exp, sinh, cosh and tanh; 0 where there is none.
double growth_rate(const SymExpr& e, std::string_view variable);

// The landmarks of e in the variable: the vertex of each polynomial of
// degree 2 (a gaussian's centre, a denominator's 1 + k x^2), with the width
// 1/sqrt|k| of its square, and the root of each of degree 1, found in the
// argument of a function, the base of a power and the factors of a product.
std::vector<WideLandmark> landmarks_of(const SymExpr& e, std::string_view variable);

}  // namespace vq
