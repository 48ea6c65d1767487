#pragma once
// A backward Euler step of an f polynomial in y, decided by the real roots
// of its equation. With t a number, the step's equation Y = y + h f(t, Y) is
// a polynomial equation in Y with rational coefficients, whose real roots a
// Sturm chain counts exactly: one root is the step, whatever h; none leaves
// no step; several leave the method no way to tell which is the step; and
// an equation whose terms in Y cancel (f = 2 y with h = 1/2) holds for every
// Y or for none.
#include <optional>
#include <string>
#include <vector>

#include "base/bignum.h"
#include "symbolic/sym.h"

namespace vq {

struct PolynomialStep {
  enum class Kind { OneRoot, NoRoot, SeveralRoots, EveryValue, NoValue };
  Kind kind = Kind::NoRoot;
  // OneRoot: the double nearest the root.
  double root = 0.0;
  // SeveralRoots: the doubles nearest them, ascending.
  std::vector<double> roots;
  // EveryValue and NoValue: the equation reads 0 = constant.
  Rational constant;
};

// What the real roots of the step's equation Y - y - h f(t, Y) = 0 say at
// the exact values t, h and y, for f an expression in t and y; nothing
// where f at that t is not a polynomial in y with rational coefficients
// (sin(y), y/t at t = 0, sin(t) y). Never fails.
std::optional<PolynomialStep> polynomial_step(const SymExpr& f, const Rational& t, const Rational& h,
                                              const Rational& y);

// The refusal of a step that is not OneRoot: kNoRealStep for none, the
// roots (or their count, past four) for several, and what the equation reads
// where it holds for every value or for none. Never fails.
std::string polynomial_step_refusal(const PolynomialStep& step);

}  // namespace vq
