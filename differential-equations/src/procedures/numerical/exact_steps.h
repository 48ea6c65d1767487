#pragma once
// The steps of a stepping method taken again in the wide numbers of
// wide_number.h, from the inputs as typed and the numbers of a typed f as
// written: the reference an answer's twelve digits are judged by where the
// run in doubles cannot vouch for them itself. Every step follows the
// method's formula as the run in doubles does, at the width; the widths are
// widened by the wide numbers' one rule. MPFR stays behind this header.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/bignum.h"
#include "procedures/numerical/numerical.h"
#include "procedures/numerical/step_rounding.h"

namespace vq {

class SymExpr;

// The values of a run at its width, with the largest size each value's run
// met: what two widths are compared by.
struct WideValues;

// What the exact steps give at one width: the nearest double of every final
// value (a subnormal with the digits it has, 0 below the smallest), or the
// refusal of a run that cannot go on; and the work the run took.
struct ExactRun {
  uint64_t bits = 0;
  std::vector<double> values;
  std::optional<std::string> refusal;
  // Some value is below 2**-50 of the largest its run met: its digits need
  // more of the width than the run's own rounding says.
  bool tiny = false;
  std::shared_ptr<const WideValues> wide;
  // The library functions (sines, exponentials, ...) and the other
  // operations the run evaluated, from which a wider run's cost is judged.
  uint64_t functions = 0, operations = 0;
  // Every value a sum of terms of the sizes given (a closed form, not
  // steps): it errs by their rounding at this width, whatever it shows.
  bool summed = false;
  // The run stopped where its work passed the most it was given.
  bool over_work = false;
};

// The most work a run is given by default: all it takes.
inline constexpr double kAllWork = 1e300;

// n steps of the rule on y' = f(t, y). Refusals: "the numerical solution
// overflows" past 1e100, kLostToRounding where f has no value at a stage;
// a run whose work passes most_work (the exact steps' cost model, in
// microseconds) stops there, over_work.
ExactRun exact_one_step_run(OneStepMethod method, const TrackedProgram& f, const Rational& t0, const Rational& y0,
                            const Rational& h, int64_t n, uint64_t bits, double most_work = kAllWork);

// n classical Runge-Kutta steps of the pair x' = f(t, x, y), y' = g(t, x,
// y); the values x_n, y_n. A value whose steps fall far below it is held
// wider than the run, to the run's width of its steps (a pendulum coming to
// rest at k pi, whose speed lies in the last digits of its angle). Refusals
// and most_work as exact_one_step_run.
ExactRun exact_pair_run(const TrackedProgram& f, const TrackedProgram& g, const Rational& t0, const Rational& x0,
                        const Rational& y0, const Rational& h, int64_t n, uint64_t bits, double most_work = kAllWork);

// The refusal of an implicit step of an f not linear in y whose h |df/dy|
// reaches 1, in doubles and in the exact steps alike: there Newton's method
// cannot tell whether the root it found is the step's only one. A run
// refused so in doubles next to that limit is decided by the exact steps.
inline constexpr const char* kUniquenessUnknown =
    "the step is too large for the method to tell whether the implicit step's solution is unique (it needs "
    "h*|df/dy| < 1)";
// The refusal of a step whose Newton iteration meets 1 - h df/dy = 0: for an
// f linear in y the implicit step then has no unique solution.
inline constexpr const char* kZeroDerivative = "Newton's method met a zero derivative";

// The refusal of a step whose equation Y = y + h f(t, Y) has no real root.
inline constexpr const char* kNoRealStep =
    "the implicit step has no real solution (y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) has no real root)";

// How an implicit step's f depends on y: where df/dy holds no y, f is
// linear in y and its step is unique wherever 1 - h df/dy is not 0, however
// large h |df/dy|; `slope` is df/dy where that is a number. Where df/dy is a
// polynomial in y alone that is nowhere positive, f is `monotone`: 1 - h
// df/dy >= 1 everywhere, so every step has exactly one solution, however
// large h |df/dy|.
//
// Any other f that is a polynomial in y at every time (its coefficients
// rational functions of t) is `polynomial`: a step whose Newton root is not
// shown on the branch that starts at y_k (1 - h df/dy above 0 from y_k to the
// root) is decided by the real roots of its equation (polynomial_step.h),
// and so is every first step, on the inputs as typed.
struct ImplicitShape {
  bool linear = false;
  bool monotone = false;
  bool polynomial = false;
  std::optional<Rational> slope;
};

// How far above 0 1 - h df/dy must stay from y_k to a step's root, at the
// bounds of df/dy over that stretch, for the root to count as the one on the
// branch that starts at y_k without the roots of its equation.
inline constexpr double kBranchMargin = 0x1p-20;

// n backward Euler steps, each solved by Newton's method with df/dy from
// the predictor to the width's last bits. Refusals as exact_one_step_run,
// kUniquenessUnknown for an f neither linear in y, nor monotone, nor
// polynomial, and kZeroDerivative where a constant df/dy makes 1 - h df/dy
// exactly 0. Where `f_expr`, f's expression, is a polynomial in y at a step's
// time, a step Newton's method cannot take is decided by the real roots of
// its equation, as the run in doubles decides it (polynomial_step.h), and so
// is a constant 1 - h df/dy of 0; for a `polynomial` f, so is the first step
// and every step whose root is not shown on the branch from y_k (an f that is
// not: one whose root has h |df/dy| >= 1).
ExactRun exact_backward_euler_run(const TrackedProgram& f, const TrackedProgram& df, const ImplicitShape& shape,
                                  const Rational& t0, const Rational& y0, const Rational& h, int64_t n, uint64_t bits,
                                  double most_work = kAllWork, const SymExpr* f_expr = nullptr);

// n explicit steps of the heat equation with both ends held; every value.
// Refusal: "the scheme blew up (unstable for r > 1/2)" where a value passes
// both 1e100 and the largest magnitude of the start (a held end never does).
ExactRun exact_ftcs_run(std::span<const Rational> u, const Rational& r, int64_t n, uint64_t bits,
                        double most_work = kAllWork);

// n Crank-Nicolson steps of the heat equation with both ends held; every
// value. In closed form: the steps' matrix is symmetric, with the grid's
// sines for its eigenvectors, so the exact steps are the line between the
// ends plus each sine mode of the start's difference from it, times its
// eigenvalue to the n-th power: work of the grid's size squared, whatever n.
ExactRun exact_crank_nicolson_run(std::span<const Rational> u, const Rational& r, int64_t n, uint64_t bits);
// The same in pairs of doubles (about 90 bits, at a small part of the
// cost), from the grid's and the ratio's doubles and their typed values'
// offsets from them; nothing where a number lies next to the doubles' ends
// or a mode's change next to 0 needs the wide form.
std::optional<ExactRun> paired_crank_nicolson_run(std::span<const double> u, std::span<const double> offsets,
                                                  double r, double r_offset, int64_t n);

// The verdict on a run's values that its own rounding could not vouch for,
// by the wide numbers' rule of widening (wide::widen, wide::settled_between):
// the exact steps at a first width, and again wider, until two widths agree
// on every value far below its twelfth digit (or on the same refusal). A
// value is then the wider width's, as the nearest double; it is 0 only
// where the exact steps are 0, or where both widths leave no more than their
// own rounding of 0 and the wider's lies below the smallest double.
//
// The first width is 128 bits, or where the run left first order the width
// its own rounding shows the steps need: `lost_bits` (lost_bits of
// step_rounding.h; NaN where the run does not know) and 16 more, to the
// nearest 64. A run that stayed within first order (its error a small part
// of the values it met, which 128 bits leave far below the twelfth digit),
// with no value tiny beside them, takes 128 bits alone. The next width is 64
// bits more where the first should settle every value (within first order,
// or where the run knows what its rounding lost), else twice as many; after
// that twice the wider, or the width a value of rounding alone needs. Two
// widths settle a value only where they agree all along the run too (at a
// few points), not at its end alone. The run's values stand where the exact
// steps show their digits; where no two widths settle them within the work
// of one request (half a second of a processor of today, as the cost model
// prices the widths), kLostToRounding. exact(bits, most_work) runs the steps
// at a width, stopping past most_work.
StepVerdict exact_steps_verdict(std::span<const double> run, bool first_order, double lost_bits,
                                const std::function<ExactRun(uint64_t bits, double most_work)>& exact);

}  // namespace vq
