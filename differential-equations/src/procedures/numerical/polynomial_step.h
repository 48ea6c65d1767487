#pragma once
// A backward Euler step of an f polynomial in y, decided by the real roots
// of its equation. With t a number, the step's equation Y = y + h f(t, Y) is
// a polynomial equation in Y with rational coefficients, whose real roots a
// Sturm chain counts exactly: one root is the step, whatever h; none leaves
// no step; and an equation whose terms in Y cancel (f = 2 y with h = 1/2)
// holds for every Y or for none.
//
// Where it has several real roots, the step is the one on the branch that
// meets y as the step shrinks to 0: the roots of Y - s f(t, Y) = y for s
// from 0 to h, t held at the step's end, start at Y = y and move with s
// while 1 - s df/dy(t, Y) stays above 0. Along it s = (Y - y) / f(t, Y),
// which rises from 0 as Y moves from y the way f(t, y) points; the branch
// reaches h at the first root beyond y that way unless s turns back first,
// at a zero of f - (Y - y) df/dy where 1 - s df/dy = 0 (a fold). A branch
// that turns back before h leaves the method no root to take.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/bignum.h"
#include "symbolic/sym.h"

namespace vq {

struct PolynomialStep {
  enum class Kind {
    OneRoot,      // the only real root
    NoRoot,       // no real root
    BranchRoot,   // several real roots; the branch from y reaches h at `root`
    BranchTurns,  // several real roots; the branch from y turns back before h
    EveryValue,   // the equation reads 0 = 0
    NoValue,      // the equation reads 0 = constant, not 0
  };
  Kind kind = Kind::NoRoot;
  // OneRoot and BranchRoot: the root taken, the double nearest it.
  double root = 0.0;
  // Every real root (OneRoot, BranchRoot, BranchTurns), ascending: the
  // double nearest each, or one within a few units of its last place.
  std::vector<double> roots;
  // BranchRoot: the root taken, by its place among `roots`.
  size_t taken = 0;
  // BranchTurns and NoRoot: where the branch from y turns back, the step
  // size there and the root it has reached.
  double turn_h = 0.0, turn_y = 0.0;
  // EveryValue and NoValue: the equation reads 0 = constant.
  Rational constant;
  // Whether a decision taken on a value next to these (y a few units of its
  // last place away) may come out otherwise: the branch turns back next to h,
  // or the root it takes lies next to another root, where a turn comes just
  // after h.
  bool near = false;
};

// What the real roots of the step's equation Y - y - h f(t, Y) = 0 say at
// the exact values t, h > 0 and y, for f an expression in t and y; nothing
// where f at that t is not a polynomial in y with rational coefficients
// (sin(y), y/t at t = 0, sin(t) y). Never fails.
std::optional<PolynomialStep> polynomial_step(const SymExpr& f, const Rational& t, const Rational& h,
                                              const Rational& y);

// Whether f is a polynomial in y at every time but for poles in t: its
// coefficients in y rational functions of t. Never fails.
bool polynomial_in_y_at_every_time(const SymExpr& f);

// The refusal of a step that is neither OneRoot nor BranchRoot, at step
// `number` (from 1) of a run with step h: kNoRealStep for none, the roots
// (or their count, past four) and where the branch turns back for several,
// and what the equation reads where it holds for every value or for none.
// Never fails.
std::string polynomial_step_refusal(const PolynomialStep& step, int64_t number, double h);

// The real roots of a BranchRoot step other than the one it takes,
// ascending; empty for every other kind. Never fails.
std::vector<double> other_roots(const PolynomialStep& step);

}  // namespace vq
