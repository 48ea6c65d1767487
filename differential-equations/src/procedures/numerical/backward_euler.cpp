// backward_euler_method: y_{k+1} = y_k + h f(t_{k+1}, y_{k+1}), each step's
// equation solved by Newton's method from the explicit Euler predictor, with
// df/dy differentiated exactly once per call. For an f linear in y the step
// is unique wherever 1 - h df/dy is not 0, and is kept however large h
// |df/dy| (the stiff problems the method is for); so is the step of an f
// whose df/dy is a polynomial in y alone that is nowhere positive (-y^3),
// since Y - h f(t, Y) then rises through every value once. For any other f
// polynomial in y the step is the root of its equation on the branch that
// starts at y_k as h grows from 0 (polynomial_step.h): Newton's root where
// 1 - h df/dy stays above 0 from y_k to it, shown by df/dy's bounds, else
// the one its equation's real roots decide, on the numbers as typed, as is
// every first step: the one real root, whatever h (y' = y^3 from 1 with h =
// 1/2 steps to -1.76929); of several, the one on the branch; no root, or a
// branch that turns back before h, is refused as such, and so is an
// equation that holds for every value or none (y' = 2 y with h = 1/2 reads
// 0 = y_k). For any other f the root is kept where h |df/dy| < 1 there, the
// condition under which it is the step's only one near y.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handwritten/handwritten.h"
#include "handwritten/text_function.h"
#include "procedures.h"
#include "procedures/kept_answer.h"
#include "procedures/numerical/box_bounds.h"
#include "procedures/numerical/exact_steps.h"
#include "procedures/numerical/numerical.h"
#include "procedures/numerical/polynomial_step.h"
#include "procedures/numerical/step_rounding.h"
#include "procedures/toolkit.h"
#include "py/convert.h"
#include "py/kept.h"
#include "subject.h"
#include "symbolic/poly.h"
#include "symbolic/realroots.h"
#include "symbolic/sym.h"
#include "symbolic/symcalc/expand.h"
#include "symbolic/symmod/call.h"
#include "symbolic/pysym/subs.h"

namespace vq {

namespace {

constexpr int64_t kMostNewtonIterations = 100;

// F(t, y) through the runtime's call, or the first operand's error.
Val call_f(const PyValue& F, const Val& t, const Val& y) {
  if (!t.ok()) return t;
  if (!y.ok()) return y;
  const PyValue args[] = {t.value(), y.value()};
  return call_value(F, args);
}

// max(a, b): the left one on a tie, as the built-in keeps it.
Val larger(const Val& a, const Val& b) {
  const PyResultOf<bool> less = is_true(a < b);
  if (!less.ok()) return less.error();
  return less.value() ? b : a;
}

// Whether Newton's step d, from the iterate Y of the step from y with h F
// at Y, no smaller than the step before, lies within the rounding of the
// residual (Y - y) - h F that it divides by the slope: the iterates then
// only move about the double nearest the root, which is where they stop.
// The relative test alone asks for a step of 4e-16 |Y|, which a slope far
// below 1 (h df/dy next to 1) multiplies past any the doubles can take.
// The test is on the doubles, outside the runtime's counted operations, so
// that the steps in doubles and the runtime's count the same work.
bool newton_stalled(double d, double previous, double slope, double Y, double y, double hF) {
  const double scale = std::max({std::fabs(Y), std::fabs(y), std::fabs(hF)});
  return std::fabs(d) >= previous && std::fabs(d) * std::fabs(slope) <= 0x1p-48 * scale;
}

// How near 1 h |df/dy| may lie, in doubles, before the step's uniqueness is
// left to the inputs as typed: their doubles' product may lie a few units
// in its last place either side of the typed one (h = 3.3333333333333333
// and f = -0.3 y make 1.0 in doubles, 0.99999999999999999 as typed).
constexpr double kNearUniquenessLimit = 0x1p-40;

bool near_uniqueness_limit(double h_slope) { return std::fabs(h_slope - 1) <= kNearUniquenessLimit; }

// f as a polynomial in y with rational coefficients, over its constant
// denominator: nothing where it is none (t or a function of y in it).
std::optional<std::pair<Poly, Rational>> polynomial_in_y(const SymExpr& e) {
  std::optional<std::pair<Poly, Poly>> q = to_rational_function(e, "y");
  if (!q || q->second.coeffs.size() != 1) return std::nullopt;
  return std::pair{std::move(q->first), q->second.coeffs[0]};
}

// Whether df/dy, a polynomial in y alone of degree 1 or more, is nowhere
// positive: its square-free factors are monic, so it is their product times
// a negative number where those of odd multiplicity have no real root.
bool slope_never_positive(const SymExpr& df) {
  const std::optional<std::pair<Poly, Rational>> p = polynomial_in_y(df);
  if (!p || p->first.coeffs.size() < 2) return false;
  const SqfList factors = poly_sqf_list(p->first);
  if (factors.coeff.sign() * p->second.sign() >= 0) return false;
  for (const auto& [factor, multiplicity] : factors.factors)
    if (multiplicity % 2 == 1 && !isolate_real_roots(factor).empty()) return false;
  return true;
}

// How f depends on y, as df/dy was differentiated: linear where df/dy holds
// no y, with df/dy itself where that is a number; monotone where df/dy is a
// polynomial in y alone that is nowhere positive; polynomial where f is
// neither but a polynomial in y at every time. Kept by the thread for the
// functions of its last few runs: an answer's check runs the same f again.
ImplicitShape implicit_shape(const PyValue& F, const PyValue& DF) {
  const FloatFunction* f = float_function_of(F);
  const FloatFunction* df = float_function_of(DF);
  if (f == nullptr || df == nullptr) return ImplicitShape();
  // Made from the expressions alone, it counts no work steps.
  struct Functions {
    SymExpr f, df;
    bool operator==(const Functions& o) const { return f.node() == o.f.node() && df.node() == o.df.node(); }
  };
  thread_local KeptResults<Functions, ImplicitShape, 8> kept;
  const Functions key{f->expr, df->expr};
  if (std::optional<ImplicitShape> shape = kept.take(key)) return *shape;
  ImplicitShape shape;
  std::vector<std::string> names;
  sym_free_symbols(df->expr, names);
  shape.linear = std::find(names.begin(), names.end(), "y") == names.end();
  if (shape.linear && df->expr.is(SymTag::Number)) shape.slope = df->expr.number();
  shape.monotone = !shape.linear && slope_never_positive(df->expr);
  shape.polynomial = !shape.linear && !shape.monotone && polynomial_in_y_at_every_time(f->expr);
  kept.keep(key, shape, 0);
  return shape;
}

// Whether the root Y of the step from y is shown to be the one on the
// branch of roots that starts at y (polynomial_step.h): 1 - h df/dy stays
// above kBranchMargin from y to Y at the step's end time, by df/dy's bounds
// over that stretch. Then Y - h f(t, Y) rises from y to Y, so no root lies
// between, and s = (Y - y) / f rises all the way: the branch reaches h there.
bool shown_on_branch(const TrackedProgram& df, Span t, double h, double y, double Y) {
  const Span box[] = {t, span_of(std::min(y, Y), std::max(y, Y))};
  const std::optional<BoxBounds> b = box_bounds(df, box);
  return b && 1 - h * b->value.hi > kBranchMargin;
}

// A box of times and values over which 1 - h df/dy was shown above
// kBranchMargin: a run's steps that stay in it need no bounds of their own.
// A step that leaves it asks for one ahead of it, from its time over the
// next steps and its stretch widened by many times its length, before its
// own stretch alone.
struct BranchRegion {
  bool held = false;
  Span t, y;
  bool shown(const TrackedProgram& df, double t_next, double h, double y_from, double Y) {
    const double lo = std::min(y_from, Y), hi = std::max(y_from, Y);
    if (held && t.lo <= t_next && t_next <= t.hi && y.lo <= lo && hi <= y.hi) return true;
    const double reach = 16 * (hi - lo) + 0x1p-20 * std::max(std::fabs(lo), std::fabs(hi));
    const Span ahead_t = span_of(t_next, t_next + 16 * h), ahead_y = span_of(lo - reach, hi + reach);
    if (std::isfinite(ahead_t.hi) && std::isfinite(ahead_y.lo) && std::isfinite(ahead_y.hi) &&
        shown_on_branch(df, ahead_t, h, ahead_y.lo, ahead_y.hi)) {
      held = true;
      t = ahead_t;
      y = ahead_y;
      return true;
    }
    held = false;
    return shown_on_branch(df, span_of(t_next, t_next), h, lo, hi);
  }
};

// The real roots of the steps' equations of a run, for an f polynomial in y
// at the step's time, at the times and the step as typed: the first step's
// from y0 as typed, kept; a later step's from the value the run holds. Which
// step's other roots an answer names: the first step's where its equation
// has several, else those of the first step that several decided.
class StepRoots {
 public:
  StepRoots(const PyValue& F, const PyValue& t0, const PyValue& h, const PyValue& y0)
      : f_(float_function_of(F)), t0_(typed_value(t0)), h_(typed_value(h)), y0_(typed_value(y0)) {}

  // Step i (from 0) from y; nothing where f at its time is no polynomial in
  // y or a number is none.
  const std::optional<PolynomialStep>& at(int64_t i, const Val& y) {
    if (i == 0 && y0_) return first();
    later_.reset();
    const PyResultOf<Rational> from = y.ok() ? exact_value(y) : PyResultOf<Rational>(y.error());
    if (f_ != nullptr && t0_ && h_ && from.ok())
      later_ = polynomial_step(f_->expr, *t0_ + Rational(i + 1) * *h_, *h_, from.value());
    return later_;
  }
  // Step i (from 0) taken as the root its equation's roots decide: the
  // first step's, from y0 as typed, is within a few units of its last place
  // of the exact step.
  void taken(int64_t i, const PolynomialStep& step) {
    if (i == 0 && y0_) first_exact_ = true;
    if (!named_ && step.kind == PolynomialStep::Kind::BranchRoot) named_ = Named{i + 1, other_roots(step)};
  }
  bool first_exact() const { return first_exact_; }
  struct Named {
    int64_t step = 0;
    std::vector<double> roots;
  };
  // Whether a step was decided by several roots.
  bool noted() const { return named_.has_value(); }
  // The other roots an answer names, and their step (from 1).
  std::optional<Named> named() {
    const std::optional<PolynomialStep>& step = first();
    if (step && step->kind == PolynomialStep::Kind::BranchRoot) return Named{1, other_roots(*step)};
    return named_;
  }

 private:
  const std::optional<PolynomialStep>& first() {
    if (!first_) {
      first_.emplace();
      if (f_ != nullptr && t0_ && h_ && y0_) *first_ = polynomial_step(f_->expr, *t0_ + *h_, *h_, *y0_);
    }
    return *first_;
  }
  const FloatFunction* f_;
  std::optional<Rational> t0_, h_, y0_;
  std::optional<std::optional<PolynomialStep>> first_;
  std::optional<PolynomialStep> later_;
  std::optional<Named> named_;
  bool first_exact_ = false;
};

// How many times a bracket of a step's root may be halved: from the widest
// doubles to neighbouring subnormal ones, with room to spare.
constexpr int64_t kMostHalvings = 2200;

// The root of g(Y) = (Y - y) - h F(t_next, Y) for an f whose df/dy is
// nowhere positive, where Newton's method from the predictor `a` is too slow
// to reach it (y' = -y^9 with h = 1000 creeps down by 8/9 an iteration from
// -512000): g rises, so a bracket of its root is halved until its ends are
// neighbouring doubles, and the end where |g| is smaller is taken. The
// bracket is [y, a] where g changes sign there, as it does for an f of y
// alone (g(y) = -h f(y), g(a) = h (f(y) - f(a))); else, since g rises with
// slope at least 1, a and a - g(a).
Val bracketed_step(const PyValue& F, const Val& t_next, const Val& h, const Val& y, const Val& a) {
  const auto g = [&](const Val& Y) { return (Y - y) - h * call_f(F, t_next, Y); };
  const Val ga = VQ_TRY(g(a)), gy = VQ_TRY(g(y));
  if (VQ_TRY(is_true(ga == 0))) return a;
  if (VQ_TRY(is_true(gy == 0))) return y;
  const bool a_above = VQ_TRY(is_true(0 < ga));
  Val other = y, g_other = gy;
  if (VQ_TRY(is_true(0 < gy)) == a_above) {
    other = VQ_TRY(a - ga);
    g_other = a_above ? Val(-1.0) : Val(1.0);  // its sign, as the slope bound gives it
  }
  Val lo = a_above ? other : a, hi = a_above ? a : other;
  Val g_lo = a_above ? g_other : ga, g_hi = a_above ? ga : g_other;
  for (int64_t halving = 0; halving < kMostHalvings; ++halving) {
    const Val mid = VQ_TRY(lo + (hi - lo) / 2);
    if (VQ_TRY(is_true(mid == lo)) || VQ_TRY(is_true(mid == hi))) break;
    const Val g_mid = VQ_TRY(g(mid));
    if (VQ_TRY(is_true(g_mid == 0))) return mid;
    if (VQ_TRY(is_true(g_mid < 0))) {
      lo = mid;
      g_lo = g_mid;
    } else {
      hi = mid;
      g_hi = g_mid;
    }
  }
  return VQ_TRY(is_true(abs_value(g_lo) <= abs_value(g_hi))) ? lo : hi;
}

// Step i from y through the runtime's operations: the new y, or the first
// error or refusal of the step. `undecided` is set where the doubles may
// take or refuse the step otherwise than the inputs as typed: where h
// |df/dy| at the new y lies next to 1 (near_uniqueness_limit), or for an f
// linear in y where 1 - h df/dy lies next to 0, or for a polynomial f where
// the roots of a later step, from the run's value, lie next to another
// decision, whether or not the step was refused for it; `at_limit` where the
// step was refused there. For a polynomial f (ImplicitShape), the first
// step, and a step whose Newton root is not shown on the branch from y
// (shown_on_branch over `df`), are decided by the real roots of its equation
// (polynomial_step.h): one root is the step, whatever h; of several, the one
// on the branch from y, where it reaches h; no root, or a branch that turns
// back, is refused as such. For any other f polynomial in y at the step's
// time, so is a step that Newton's method cannot take (a zero slope, no
// convergence), or whose root has h |df/dy| >= 1.
// The new y of a step, or its refusal where it overflows.
Val sized_step(const Val& Y) {
  if (!VQ_TRY(is_true(math_fn("isfinite", Y))) || VQ_TRY(is_true(1e100 < abs_value(Y))))
    return py_value_error("the numerical solution overflows");
  return Y;
}

Val newton_step(const PyValue& F, const PyValue& DF, const ImplicitShape& shape, const TrackedProgram* df,
                StepRoots& step_roots, const Val& t0, const Val& h, int64_t i, const Val& y, bool& undecided,
                bool& at_limit) {
  const bool linear = shape.linear;
  const auto by_roots = [&]() -> const std::optional<PolynomialStep>& { return step_roots.at(i, y); };
  const auto refusal = [&](const PolynomialStep& step) -> Val {
    const double step_h = h.ok() && h.value().is(PyKind::Float) ? h.value().as_float() : VQ_TRY(as_f64(h.value()));
    return py_value_error(polynomial_step_refusal(step, i + 1, step_h));
  };
  const Val k = i;
  const Val t_next = VQ_TRY(t0 + (k + 1) * h);
  Val Y = VQ_TRY(y + h * call_f(F, t0 + k * h, y));
  const Val predictor = Y;

  // Newton's method on g(Y) = (Y - y) - h F(t_next, Y).
  bool converged = false, zero_slope = false;
  double previous = INFINITY;
  for (int64_t iteration = 0; iteration < kMostNewtonIterations && !converged && !zero_slope; ++iteration) {
    const Val hF = VQ_TRY(h * call_f(F, t_next, Y));
    const Val g = VQ_TRY((Y - y) - hF);
    const Val g_slope = VQ_TRY(1 - h * call_f(DF, t_next, Y));
    // The doubles' 1 - h df/dy next to 0 may be 0 where the typed one is
    // not (h = 2.4999999999999999999 for f = 0.4 y), or not where it is.
    if (linear && g_slope.value().is(PyKind::Float) && std::fabs(g_slope.value().as_float()) <= kNearUniquenessLimit)
      undecided = true;
    if (VQ_TRY(is_true(g_slope == 0))) {
      zero_slope = true;
      break;
    }
    const Val d = g / g_slope;
    const Val before = Y;
    Y = VQ_TRY(Y - d);
    // An absolute floor for iterates near 0, a relative test elsewhere.
    converged = VQ_TRY(is_true(abs_value(d) <= larger(1e-15, 4e-16 * abs_value(Y))));
    if (!converged) {
      const double step = VQ_TRY(as_f64(VQ_TRY(d.result())));
      converged = newton_stalled(step, previous, VQ_TRY(as_f64(VQ_TRY(g_slope.result()))),
                                 VQ_TRY(as_f64(VQ_TRY(before.result()))), VQ_TRY(as_f64(VQ_TRY(y.result()))),
                                 VQ_TRY(as_f64(VQ_TRY(hF.result()))));
      previous = std::fabs(step);
    }
  }
  if (!converged && !zero_slope && shape.monotone) {
    Y = VQ_TRY(bracketed_step(F, t_next, h, y, predictor));
    converged = true;
  }
  // A polynomial f: the Newton root where it is shown on the branch from y,
  // else the step its equation's roots decide. The first step is always
  // decided by them, on the inputs as typed. The uniqueness test's
  // operations are counted as for any other f.
  bool decided = false;
  if (shape.polynomial) {
    bool shown = false;
    if (converged) {
      const Val h_slope = h * abs_value(call_f(DF, t_next, Y));
      VQ_TRY(is_true(1 <= h_slope));
      const double time = VQ_TRY(as_f64(VQ_TRY(t_next.result())));
      shown = i > 0 && df != nullptr &&
              shown_on_branch(*df, span_of(time, time), VQ_TRY(as_f64(VQ_TRY(h.result()))),
                              VQ_TRY(as_f64(VQ_TRY(y.result()))), VQ_TRY(as_f64(VQ_TRY(Y.result()))));
    }
    decided = shown;
    if (!shown) {
      if (const std::optional<PolynomialStep>& step = by_roots()) {
        decided = true;
        if (step->kind != PolynomialStep::Kind::OneRoot && step->kind != PolynomialStep::Kind::BranchRoot) {
          at_limit = true;
          // A later step's roots are those of the run's value, which the
          // inputs as typed may decide otherwise next to a turn.
          if (i > 0 && step->near) undecided = true;
          return refusal(*step);
        }
        if (i > 0 && step->near) undecided = true;
        step_roots.taken(i, *step);
        Y = step->root;
      }
    }
  }
  // The one real root of the step's equation is the step, or of several
  // the one on the branch from y.
  bool one_root = false;
  if (!converged && !decided) {
    const std::optional<PolynomialStep>& step = by_roots();
    if (step && (step->kind == PolynomialStep::Kind::OneRoot || step->kind == PolynomialStep::Kind::BranchRoot)) {
      step_roots.taken(i, *step);
      Y = step->root;
      one_root = true;
    } else if (step) {
      at_limit = zero_slope && linear;
      return refusal(*step);
    } else if (zero_slope) {
      at_limit = linear;
      return py_value_error(kZeroDerivative);
    } else {
      return py_value_error("Newton's method did not converge for the implicit step");
    }
  }
  // Judged at the converged value, after Newton's method: for an f linear in
  // y, or one whose df/dy is nowhere positive, the root is the step's only
  // one; for any other but a polynomial f, where h |df/dy| reaches 1 there,
  // the roots of an f polynomial in y at the step's time decide.
  if (!linear && !shape.monotone && !one_root && !decided) {
    const Val h_slope = h * abs_value(call_f(DF, t_next, Y));
    const bool near = h_slope.ok() && h_slope.value().is(PyKind::Float) && near_uniqueness_limit(h_slope.value().as_float());
    if (near || VQ_TRY(is_true(1 <= h_slope))) {
      const std::optional<PolynomialStep>& step = by_roots();
      const bool taken =
          step && (step->kind == PolynomialStep::Kind::OneRoot || step->kind == PolynomialStep::Kind::BranchRoot);
      if (near && !taken) undecided = true;
      if (taken && step->kind == PolynomialStep::Kind::BranchRoot) {
        step_roots.taken(i, *step);
        Y = step->root;
      } else if (!taken && VQ_TRY(is_true(1 <= h_slope))) {
        at_limit = true;
        if (step) return refusal(*step);
        return py_value_error(kUniquenessUnknown);
      }
    }
  }
  return sized_step(Y);
}

// A step of the run (newton_step). A polynomial f's first step is its
// equation's roots' on the inputs as typed, wherever Newton's method would
// land: refused as they refuse it without Newton's method, else taken after
// it, which counts its work as every other step's does (and as float_step's
// does), and whose iterates' overflow is none of the step's.
Val general_step(const PyValue& F, const PyValue& DF, const ImplicitShape& shape, const TrackedProgram* df,
                 StepRoots& step_roots, const Val& t0, const Val& h, int64_t i, const Val& y, bool& undecided,
                 bool& at_limit) {
  if (shape.polynomial && i == 0) {
    if (const std::optional<PolynomialStep> step = step_roots.at(i, y)) {
      if (step->kind != PolynomialStep::Kind::OneRoot && step->kind != PolynomialStep::Kind::BranchRoot) {
        at_limit = true;
        const double step_h = h.ok() && h.value().is(PyKind::Float) ? h.value().as_float() : VQ_TRY(as_f64(h.value()));
        return py_value_error(polynomial_step_refusal(*step, i + 1, step_h));
      }
      Val next = newton_step(F, DF, shape, df, step_roots, t0, h, i, y, undecided, at_limit);
      if (next.ok()) return next;
      const PyError& error = next.error();
      const bool overflow = error.kind == PyErrorKind::Overflow ||
                            (error.kind == PyErrorKind::Value && error.message.ends_with("(OverflowError)"));
      if (!overflow) return next;
      step_roots.taken(i, *step);
      return sized_step(step->root);
    }
  }
  return newton_step(F, DF, shape, df, step_roots, t0, h, i, y, undecided, at_limit);
}

// Work steps of general_step's operations: 3 for t_next, 4 for the
// predictor, 10 for each Newton iteration (3 for g, 2 for its slope, the
// quotient, the new iterate, and 3 for the convergence test), 2 for the
// uniqueness test (which an f linear in y goes without) and 1 for the size
// test.
constexpr uint64_t kStepWork = 10;
constexpr uint64_t kUniquenessTestWork = 2;
constexpr uint64_t kNewtonIterationWork = 10;

// general_step for float t0, h and y and F and DF made from text, in
// doubles: the same operations in the same order, so the same roundings,
// the same Newton iterates, and the same count of work steps. False, with
// nothing counted and y unchanged, for a step that is anything but ordinary
// (F or DF fails or is not finite, a zero slope or for an f linear in y one
// next to 0, no convergence, a step too large or next to too large for an f
// not linear in y, for a polynomial f a root not shown on the branch from y
// within `region` (without one, as screened_steps takes them, the branch is
// left to its chunks' bounds), a new y outside the watched range) or that
// the work budget might not allow: general_step then takes it again and
// meets the same thing at the same operation. `slope` is DF at the new y,
// as the uniqueness test found it. A step taken again, counted the first
// time, is not counted again (`count`).
bool float_step(const FloatFunction& F, FloatMemo& f_memo, const FloatFunction& DF, FloatMemo& df_memo,
                const ImplicitShape& shape, const TrackedProgram* df, BranchRegion* region, double t0, double h,
                int64_t i, double& y, double& slope, bool count = true) {
  const bool linear = shape.linear, tested = !linear && !shape.monotone;
  auto call = [](const FloatFunction& f, FloatMemo& memo, double t, double v, double& out) {
    const double args[] = {t, v};
    return float_function_value(f, args, out, memo);
  };
  const double k = static_cast<double>(i);
  const double t_next = t0 + (k + 1) * h;
  double f0;
  if (!call(F, f_memo, t0 + k * h, y, f0)) return false;
  double Y = y + h * f0;
  uint64_t work = tested ? kStepWork : kStepWork - kUniquenessTestWork;
  bool converged = false;
  double previous = INFINITY;
  for (int64_t iteration = 0; iteration < kMostNewtonIterations && !converged; ++iteration) {
    double f, df;
    if (!call(F, f_memo, t_next, Y, f) || !call(DF, df_memo, t_next, Y, df)) return false;
    const double hF = h * f;
    const double g = (Y - y) - hF;
    const double g_slope = 1 - h * df;
    if (g_slope == 0 || (linear && std::fabs(g_slope) <= kNearUniquenessLimit)) return false;
    const double d = g / g_slope;
    const double before = Y;
    Y = Y - d;
    const double relative = 4e-16 * std::fabs(Y);
    converged = std::fabs(d) <= (1e-15 < relative ? relative : 1e-15);
    if (!converged) {
      converged = newton_stalled(d, previous, g_slope, before, y, hF);
      previous = std::fabs(d);
    }
    work += kNewtonIterationWork;
  }
  // A polynomial f's root on the branch from y has 1 - h df/dy above the
  // margin at both ends of the stretch, which a step that fails it needs no
  // bounds to be left to general_step.
  double slope_at_y = 0.0;
  if (!converged || !call(DF, df_memo, t_next, Y, slope) ||
      (tested && !shape.polynomial && (1 <= h * std::fabs(slope) || near_uniqueness_limit(h * std::fabs(slope)))) ||
      (shape.polynomial && (!(1 - h * slope > kBranchMargin) || !call(DF, df_memo, t_next, y, slope_at_y) ||
                            !(1 - h * slope_at_y > kBranchMargin))) ||
      (shape.polynomial && region != nullptr && (df == nullptr || !region->shown(*df, t_next, h, y, Y))) ||
      !(std::fabs(Y) <= 1e100) || (count && !count_work_steps(work)))
    return false;
  y = Y;
  return true;
}

using T1 = Tracked<1>;

// What a step of the run from y to Y leaves of the exact step's: the exact
// step solves R(Y) = y_exact - y for R(Y) = (Y - y) - h f(t_next, Y), so
// to first order it ends (d - R(Y)) / R'(Y) from Y, d being y_exact - y. R at
// the run's Y is formed with its rounding tracked; `slope` is f_y there.
void track_step(const TrackedProgram& p, TrackedMemo& memo, TrackedNotes& notes, const T1& T0, const T1& H,
                int64_t i, double y, double Y, double slope, ScalarRounding& rounding) {
  const double h = H.v;
  const double R_slope = 1 - h * slope;
  // The reach of the new value's error, for the second-order parts.
  const std::array<double, 1> reach = {(rounding.reach() + std::fabs(Y - y) * 0x1p-40) / std::fabs(R_slope)};
  const T1 t_next = tracked_add(T0, tracked_scale(H, static_cast<double>(i) + 1));
  const T1 args[] = {t_next, tracked_state<1>(Y, 0)};
  T1 f;
  if (!tracked_value<1>(p, args, reach, memo, notes, f) || !std::isfinite(R_slope) || R_slope == 0) {
    rounding.reliable = false;
    return;
  }
  const T1 q = tracked_mul(H, f, reach);
  const double a = Y - y;
  const double a_error = sum_error(Y, -y, a);
  const double r = a - q.v;
  // R(Y) = r + known, within q.b.
  const double known = (a_error - q.c) + sum_error(a, -q.v, r);
  // R' from the tracked derivative of f along Y.
  const double G = 1 / (1 - q.g[0]);
  rounding.step(G, -(r + known) * G, q.b * std::fabs(G) + 0x1p-50 * std::fabs(r + known) * std::fabs(G), Y);
  if (notes.unreliable) rounding.reliable = false;
}

// ---- The run's error bounded chunk by chunk ----
//
// As for the explicit rules (one_step.cpp), an ordinary run is judged without
// tracking any evaluation: its steps go in chunks, and over each chunk one
// bound of f over a box holding the chunk's new values and the exact steps'
// (box_bounds.h) bounds each step's error. The exact step from y solves R(Y)
// = 0 for R(Y) = (Y - y) - h f(t_next, Y); at the run's Y, R is the residual
// the run leaves, formed in doubles with its sums' rounding known exactly,
// and the exact step ends -R(Y) / R'(eta) from Y, R' = 1 - h f_y somewhere
// between. Two exact steps from y and y + e end G e apart, G = 1 / R' at a
// point between: both lie within the chunk's interval of 1 / (1 - h f_y).

constexpr int kChunk = 64;

// The bounds of one chunk of steps: the factor G at the middle of the
// chunk's interval, within G_error; each step's error bound beyond its known
// part, but for its residual's share |R| G_error; and the largest reach of
// the error at a step's start for which these hold.
struct ChunkBounds {
  double G = 1.0, G_error = 0.0, step_bound = 0.0, allowed = 0.0, G_most = 1.0;
};

// The bounds of the steps first to last - 1, whose new values lie within
// [y_lo, y_hi] and whose residuals are at most residual_most in size;
// nothing where f's bounds over the box fail or leave the implicit step
// without a unique solution somewhere in the box.
std::optional<ChunkBounds> chunk_bounds(const TrackedProgram& p, double t0, double t0_offset, double h,
                                        double h_offset, int64_t first, int64_t last, double y_lo, double y_hi,
                                        double residual_most) {
  constexpr double u = 0x1p-52, tiny = 0x1p-1074;
  const double H = std::fabs(h), Ho = std::fabs(h_offset);
  // The ends of the steps: times first + 1 to last.
  const StepTimes times = step_times(t0, t0_offset, h, h_offset, first + 1, last);
  const double y_most = std::max(std::fabs(y_lo), std::fabs(y_hi));
  const double margin = 0x1p-24 * y_most + 0x1p-1000;
  const Span box[] = {times.box, span_of(y_lo - margin, y_hi + margin)};
  const std::optional<BoxBounds> f = box_bounds(p, box);
  if (!f) return std::nullopt;
  const Span J = f->slope[1];
  const Span Hs = span_around(h, Ho + u * H);
  // R' = 1 - h f_y, kept away from 0 over the box.
  const Span slope = span_sub(Span{1.0, 1.0}, span_mul(Hs, J));
  if (!(slope.lo > 0x1p-20)) return std::nullopt;
  ChunkBounds b;
  b.G = 1 / (1 - h * (0.5 * (J.lo + J.hi)));
  const double G_lo = round_down(1 / slope.hi), G_hi = round_up(1 / slope.lo);
  b.G_most = G_hi;
  b.G_error = std::max(G_hi - b.G, b.G - G_lo) * (1 + 0x1p-30) + tiny;
  // R at the run's Y beyond its known part: the rounding of h f, f's own
  // error and its time's, and h's offset on that.
  const double K = magnitude(f->value) + f->error;
  const double residual = u * H * K + (H + Ho) * (f->error + magnitude(f->slope[0]) * times.error) + u * Ho * K;
  b.step_bound = (residual * G_hi + 4 * u * residual_most * G_hi) * (1 + 0x1p-30) + 8 * tiny;
  // An exact step from within e of the run's start ends within G e of the
  // exact step from the run's start, which is within |R| G of the run's Y.
  b.allowed = (margin - (residual_most + residual) * G_hi * 2) / G_hi * (1 - 0x1p-20);
  if (!(b.allowed > 0) || !std::isfinite(b.G) || !std::isfinite(b.step_bound)) return std::nullopt;
  return b;
}

// The steps of float_step from step 0, in chunks, with the run's error
// bounded chunk by chunk into `error`: the same doubles, counted the same;
// the number of steps taken, fewer where a step is not ordinary. `holds`
// says whether every chunk's bounds held; the steps stop at the first chunk
// whose bounds fail.
int64_t screened_steps(const TrackedProgram& p, const FloatFunction& F, FloatMemo& f_memo, const FloatFunction& DF,
                       FloatMemo& df_memo, const ImplicitShape& shape, double t0, double t0_offset, double h, double h_offset,
                       int64_t steps, double& y, ChunkedError& error, bool& holds) {
  std::array<double, kChunk> residuals;
  holds = true;
  int64_t i = 0;
  int length = 8;
  while (i < steps) {
    const int64_t first = i;
    double y_lo = y, y_hi = y, residual_most = 0.0;
    int m = 0;
    for (; m < length && i < steps; ++m, ++i) {
      double slope = 0.0;
      const double before = y;
      // A polynomial f's steps are shown on the branch from their start by
      // the chunk's bounds (1 - h df/dy above kBranchMargin over them all); a
      // chunk left part way is taken again step by step.
      if (!float_step(F, f_memo, DF, df_memo, shape, nullptr, nullptr, t0, h, i, y, slope)) {
        if (shape.polynomial && i > first) holds = false;
        return i;
      }
      // The residual R(Y) = (Y - y) - h f(t_next, Y) the step leaves, with
      // the rounding of its sums and h's offset on h f.
      const double t_next = t0 + (static_cast<double>(i) + 1) * h;
      double f = 0.0;
      const double args[] = {t_next, y};
      if (!float_function_value(F, args, f, f_memo)) {
        holds = false;
        return i + 1;
      }
      const double a = y - before, q = h * f, r = a - q;
      const double R = ((r + sum_error(a, -q, r)) + sum_error(y, -before, a)) - h_offset * f;
      residuals[m] = R;
      residual_most = std::max(residual_most, std::fabs(R));
      y_lo = std::min(y_lo, y);
      y_hi = std::max(y_hi, y);
    }
    const std::optional<ChunkBounds> b = chunk_bounds(p, t0, t0_offset, h, h_offset, first, i, y_lo, y_hi, residual_most);
    const double y_most = std::max(std::fabs(y_lo), std::fabs(y_hi));
    error.size = std::max(error.size, y_most);
    if (!b) {
      holds = false;
      return i;
    }
    // Each step's known error -R G.
    for (int j = 0; j < m; ++j) residuals[j] = -residuals[j] * b->G;
    const double reach = error.carry(std::span<const double>(residuals.data(), static_cast<size_t>(m)), b->G,
                                     b->G_error, b->step_bound + residual_most * b->G_error);
    if (!(reach <= b->allowed) || !(y_most + reach <= 1e100)) {
      holds = false;
      return i;
    }
    length = error.next_length(length, kChunk);
  }
  return i;
}

// What an answer's run needs for its check: f and df/dy as tracked
// programs, the inputs as typed, and the key of the verdict.
struct AnswerCheck {
  std::shared_ptr<const KeptProgram> f_kept, df_kept;
  PyValue t0, y0, h;
  double t0_offset = 0.0, y0_offset = 0.0, h_offset = 0.0;
  // Whether the run in doubles carries those offsets; where it does not,
  // only the exact steps judge the run.
  bool offsets_held = true;
  std::string key;
};

// The check of an answer's run, where f was made from text and the numbers
// are ints or floats; nothing for the runs behind a figure, which are drawn,
// not shown to twelve digits.
std::optional<AnswerCheck> answer_check(const PyValue& F, const PyValue& DF, const PyValue& t0, const PyValue& y0,
                                        const PyValue& h, int64_t steps) {
  if (answers_may_be_kept()) return std::nullopt;
  const FloatFunction* f = float_function_of(F);
  const FloatFunction* df = float_function_of(DF);
  if (f == nullptr || df == nullptr) return std::nullopt;
  std::shared_ptr<const KeptProgram> fp = kept_tracked_program(f->expr, f->names), dp = kept_tracked_program(df->expr, df->names);
  auto typed_number = [](const PyValue& x) {
    return x.is(PyKind::Int) || (x.is(PyKind::Float) && std::isfinite(x.as_float()));
  };
  if (!fp || !dp || !typed_number(t0) || !typed_number(y0) || !typed_number(h)) return std::nullopt;
  AnswerCheck check{std::move(fp), std::move(dp), t0, y0, h, 0.0, 0.0, 0.0, true, {}};
  check.offsets_held = typed_offset_held(t0) && typed_offset_held(y0) && typed_offset_held(h);
  check.t0_offset = typed_offset(t0);
  check.y0_offset = typed_offset(y0);
  check.h_offset = typed_offset(h);
  check.key =
      step_verdict_key("backward_euler", {check.f_kept.get(), check.df_kept.get()}, {t0, y0, h, make_int(steps)});
  return check;
}

// f and df/dy read, differentiated and compiled in t and y. What a text
// makes is kept by the thread for its next use, with the work steps of
// making it counted again (py/kept.h): an answer's check runs the same
// request once more.
PyResultOf<std::pair<PyValue, PyValue>> typed_functions(const PyValue& f) {
  auto make = [&]() -> PyResultOf<std::pair<PyValue, PyValue>> {
    const PyValue names = make_tuple({make_str("t"), make_str("y")});
    const PyValue expr = VQ_TRY(call_handwritten("differential_equations:parse_text", {f}));
    const PyValue F = VQ_TRY(call_handwritten("differential_equations:compile_float", {expr, names}));
    const PyValue diff_args[] = {expr, module_symbol_y()};
    const PyValue dexpr = VQ_TRY(sympy_call("diff", diff_args));
    const PyValue DF = VQ_TRY(call_handwritten("differential_equations:compile_float", {dexpr, names}));
    return std::pair{F, DF};
  };
  if (!f.is(PyKind::Str)) return make();
  thread_local KeptResults<std::string, std::pair<PyValue, PyValue>, 8> kept;
  std::string text(f.as_str());
  if (std::optional<std::pair<PyValue, PyValue>> functions = kept.take(text)) return *std::move(functions);
  const uint64_t before = work_steps_taken();
  PyResultOf<std::pair<PyValue, PyValue>> functions = make();
  if (functions.ok()) kept.keep(std::move(text), functions.value(), work_steps_taken() - before);
  return functions;
}

PyResult backward_euler_steps(PyValue f, PyValue t0_in, PyValue y0_in, PyValue h_in, PyValue n_in) {
  VQ_TRY(require_finite_inputs({t0_in, y0_in, h_in}));
  const Val n = VQ_TRY(to_int(n_in));
  const Val t0 = t0_in, h = h_in;
  if (VQ_TRY(is_true(h <= 0)) || !(VQ_TRY(is_true(1 <= n)) && VQ_TRY(is_true(n <= 10000))))
    return py_value_error("needs h > 0 and 1 <= n <= 10000");

  // Read, differentiated and compiled once, after the numbers passed.
  const std::pair<PyValue, PyValue> functions = VQ_TRY(typed_functions(f));
  const PyValue& F = functions.first;
  const PyValue& DF = functions.second;
  const ImplicitShape shape = implicit_shape(F, DF);
  const int64_t steps = VQ_TRY(py_index(n.value()));

  // The steps go in doubles while the times and the value are floats and F
  // and DF were made from text; any other step through the runtime's
  // operations.
  const bool float_times = t0_in.is(PyKind::Float) && h_in.is(PyKind::Float);
  const FloatFunction* fast_f = float_times ? float_function_of(F) : nullptr;
  const FloatFunction* fast_df = float_times ? float_function_of(DF) : nullptr;
  // An answer's run is checked for rounding that reaches its twelve digits.
  const std::optional<AnswerCheck> check = answer_check(F, DF, t0_in, y0_in, h_in, steps);
  // The parts of F and DF in t alone are evaluated once at each time: every
  // Newton iteration of a step, and the next step's predictor, meet the
  // same time again.
  std::optional<FloatMemo> f_memo, df_memo;
  if (fast_f != nullptr && fast_df != nullptr) {
    f_memo.emplace(fast_f->program);
    df_memo.emplace(fast_df->program);
  }
  // A polynomial f's steps: df/dy as a tracked program, whose bounds show a
  // root on the branch from its step's start, and the roots of the steps'
  // equations.
  std::shared_ptr<const KeptProgram> df_kept;
  if (shape.polynomial) {
    if (check)
      df_kept = check->df_kept;
    else if (const FloatFunction* df = float_function_of(DF))
      df_kept = kept_tracked_program(df->expr, df->names);
  }
  const TrackedProgram* df_program = df_kept ? &df_kept->program : nullptr;
  StepRoots step_roots(F, t0_in, h_in, y0_in);
  BranchRegion branch_region;
  Val y = y0_in;
  bool y_is_float = y0_in.is(PyKind::Float);
  double y_float = y_is_float ? y0_in.as_float() : 0.0;
  // The first run of an answer tracks its rounding as it goes; a check's
  // second run of the same request takes the verdict the first one found.
  ScalarRounding rounding;
  rounding.d = check ? check->y0_offset : 0.0;
  rounding.size = std::fabs(y_float);
  const bool tracking = check && check->offsets_held && fast_f != nullptr && fast_df != nullptr && y_is_float &&
                        !has_kept_step_verdict(check->key);
  bool tracked = tracking;
  std::optional<TrackedMemo> tracked_memo;
  TrackedNotes notes;
  if (tracking) tracked_memo.emplace(check->f_kept->program);
  int64_t i = 0;
  // The steps counted by the run bounded chunk by chunk, where a run
  // tracked step by step takes them again; and whether those bounds settle
  // the answer's digits as the run gives them.
  int64_t counted = 0;
  bool settled = false;
  if (tracking) {
    const double y0 = y_float;
    ChunkedError error;
    error.d = check->y0_offset;
    error.size = std::fabs(y0);
    bool holds = false;
    i = screened_steps(check->f_kept->program, *fast_f, *f_memo, *fast_df, *df_memo, shape, t0_in.as_float(),
                       check->t0_offset, h_in.as_float(), check->h_offset, steps, y_float, error, holds);
    if (holds && i == steps) {
      const std::optional<double> shown = shown_value(y_float, error.d, error.bound);
      settled = shown && *shown == y_float;
    }
    if (holds && i < steps) {
      // A step that is not ordinary: the tracked run stops tracking there too.
      tracked = false;
    } else if (!settled) {
      counted = i;
      i = 0;
      y_float = y0;
    }
  }
  // Whether the doubles may have taken or refused a step otherwise than the
  // inputs as typed (general_step's `undecided`): the exact steps then give
  // the answer or the refusal.
  bool undecided = false;
  // The verdict on a run that the doubles refused undecided.
  std::optional<StepVerdict> decided;
  // The exact steps of the inputs as typed, and their verdict on a run
  // whose rounding is not known, kept for the check's run.
  const auto exact_run = [&](uint64_t bits, double most_work) {
    return exact_backward_euler_run(check->f_kept->program, check->df_kept->program, shape, *typed_value(check->t0),
                                    *typed_value(check->y0), *typed_value(check->h), steps, bits, most_work,
                                    &float_function_of(F)->expr);
  };
  const auto exact_verdict = [&](std::span<const double> answer) {
    StepVerdict verdict = exact_steps_verdict(answer, false, std::numeric_limits<double>::quiet_NaN(), exact_run);
    keep_step_verdict(check->key, verdict);
    return verdict;
  };
  for (; i < steps; ++i) {
    double slope = 0.0;
    const double before = y_float;
    if (fast_f != nullptr && fast_df != nullptr && y_is_float &&
        float_step(*fast_f, *f_memo, *fast_df, *df_memo, shape, df_program, &branch_region, t0_in.as_float(),
                   h_in.as_float(), i, y_float, slope, i >= counted)) {
      if (tracked)
        track_step(check->f_kept->program, *tracked_memo, notes, tracked_number<1>(t0_in.as_float(), check->t0_offset),
                   tracked_number<1>(h_in.as_float(), check->h_offset), i, before, y_float, slope, rounding);
      continue;
    }
    tracked = false;
    if (y_is_float) y = y_float;
    bool at_limit = false;
    Val next = general_step(F, DF, shape, df_program, step_roots, t0, h, i, y, undecided, at_limit);
    if (!next.ok() && undecided && at_limit && check && next.error().kind == PyErrorKind::Value) {
      // Refused undecided in doubles: the exact steps of the typed inputs
      // decide, for this run and its check's alike.
      const double unfinished[] = {std::numeric_limits<double>::quiet_NaN()};
      decided = kept_step_verdict(check->key, unfinished);
      if (!decided) decided = exact_verdict(unfinished);
      break;
    }
    y = VQ_TRY(std::move(next));
    y_is_float = y.value().is(PyKind::Float);
    if (y_is_float) y_float = y.value().as_float();
  }
  if (y_is_float) y = y_float;
  Val t_n = t0 + n * h;
  if (check && (y_is_float || decided)) {
    const double answer[] = {y_float};
    std::optional<StepVerdict> verdict = decided ? decided : kept_step_verdict(check->key, answer);
    // One step, the root of its equation on the inputs as typed: its digits
    // need no steps taken again.
    if (!verdict && steps == 1 && step_roots.first_exact() && y_is_float) {
      const std::optional<double> shown = shown_value(y_float, 0.0, std::fabs(y_float) * 0x1p-49 + 0x1p-1070);
      if (shown && *shown == y_float) {
        verdict = StepVerdict{{y_float}, {}, std::nullopt};
        keep_step_verdict(check->key, *verdict);
      }
    }
    if (!verdict && undecided) verdict = exact_verdict(answer);
    if (!verdict && settled) {
      verdict = StepVerdict{{y_float}, {}, std::nullopt};
      keep_step_verdict(check->key, *verdict);
    }
    if (!verdict) {
      const std::optional<double> shown = tracked ? rounding.shown(y_float) : std::nullopt;
      if (shown) {
        verdict = StepVerdict{{y_float}, {}, std::nullopt};
        if (*shown != y_float) verdict->shown = {*shown};
      } else {
        const double lost = tracked ? lost_bits(rounding.followed(), y_float) : std::numeric_limits<double>::quiet_NaN();
        verdict = exact_steps_verdict(answer, tracked && rounding.reliable, lost, exact_run);
      }
      keep_step_verdict(check->key, *verdict);
    }
    if (verdict->refusal) return py_value_error(*verdict->refusal);
    if (!verdict->shown.empty()) y = verdict->shown[0];
    // The final time of the inputs as typed.
    if (const std::optional<double> t = typed_final_time(t0_in, h_in, steps)) t_n = *t;
  }
  // Where a step's equation had several real roots, the answer names those
  // the branch from its start did not take.
  if (std::optional<StepRoots::Named> named = shape.polynomial || step_roots.noted() ? step_roots.named() : std::nullopt) {
    std::vector<PyValue> others;
    for (double r : named->roots) others.push_back(VQ_TRY(finite_result(make_float(r))));
    return result_dict({
        {"y_n", finite_result(y)},
        {"t_n", finite_result(t_n)},
        {"roots_step", make_int(named->step)},
        {"other_roots", make_list(std::move(others))},
    });
  }
  return result_dict({
      {"y_n", finite_result(y)},
      {"t_n", finite_result(t_n)},
  });
}

}  // namespace

PyResult backward_euler_method(PyValue f, PyValue t0_in, PyValue y0_in, PyValue h_in, PyValue n_in) {
  // The check's run takes the answer kept.
  const PyValue inputs[] = {f, t0_in, y0_in, h_in, n_in};
  return kept_answer("backward_euler_method", inputs,
                     [&] { return backward_euler_steps(f, t0_in, y0_in, h_in, n_in); });
}

VQ_PROCEDURE_ROW(backward_euler_method){
    .key = "backward_euler_method",
    .inputs = {"f", "t0", "y0", "h", "n"},
    .run = call_procedure<backward_euler_method>,
};

}  // namespace vq
