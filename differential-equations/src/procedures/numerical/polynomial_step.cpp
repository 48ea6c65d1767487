// The backward Euler step of an f polynomial in y, by the real roots of its
// equation.
#include "procedures/numerical/polynomial_step.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>

#include "base/told_apart.h"
#include "procedures/numerical/exact_steps.h"
#include "symbolic/poly.h"
#include "symbolic/pysym/subs.h"
#include "symbolic/realroots.h"
#include "symbolic/symcalc/expand.h"

namespace vq {

namespace {

// The most roots a refusal names; past them it gives their count.
constexpr size_t kMostRootsNamed = 4;

constexpr const char* kStepEquation = "the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1))";

// f at t as a polynomial P(y) / d with rational coefficients: nothing where
// it is none.
using PolynomialInY = std::optional<std::pair<Poly, Rational>>;

PolynomialInY polynomial_in_y(const SymExpr& f, const Rational& t) {
  const SymExpr at_t = sym_subs(f, {{"t", sym_number(t)}});
  std::optional<std::pair<Poly, Poly>> q = to_rational_function(at_t, "y");
  if (!q || q->second.coeffs.size() != 1) return std::nullopt;
  return std::pair{std::move(q->first), q->second.coeffs[0]};
}

// The same, kept by the thread for the f of the run in hand: every step of
// a run asks for it, at a new t only where f holds t.
const PolynomialInY& kept_polynomial_in_y(const SymExpr& f, const Rational& t) {
  struct Kept {
    SymExpr f;
    bool with_t = false;
    Rational t;
    PolynomialInY value;
  };
  thread_local std::optional<Kept> kept;
  if (!kept || kept->f.node() != f.node()) {
    std::vector<std::string> names;
    sym_free_symbols(f, names);
    kept = Kept{f, std::find(names.begin(), names.end(), "t") != names.end(), t, polynomial_in_y(f, t)};
  } else if (kept->with_t && kept->t != t) {
    kept->t = t;
    kept->value = polynomial_in_y(f, t);
  }
  return kept->value;
}

}  // namespace

std::optional<PolynomialStep> polynomial_step(const SymExpr& f, const Rational& t, const Rational& h,
                                              const Rational& y) {
  const PolynomialInY& p = kept_polynomial_in_y(f, t);
  if (!p) return std::nullopt;
  const Rational& d = p->second;
  // Y - y - (h/d) P(Y), coefficients from the constant term up.
  std::vector<Rational> g = poly_scale(p->first, -(h / d)).coeffs;
  if (g.size() < 2) g.resize(2);
  g[0] -= y;
  g[1] += Rational(1);
  const Poly equation = poly_from_coeffs(poly_generator("y"), std::move(g));
  PolynomialStep step;
  if (equation.coeffs.size() < 2) {
    // The terms in Y cancel: Y - y - h f(t, Y) is the constant -(y + h f(t, 0)).
    step.constant = equation.coeffs.empty() ? Rational(0) : -equation.coeffs[0];
    step.kind = step.constant.sign() == 0 ? PolynomialStep::Kind::EveryValue : PolynomialStep::Kind::NoValue;
    return step;
  }
  const Poly square_free = poly_sqf_part(equation);
  const std::vector<RealRoot> roots = isolate_real_roots(equation);
  if (roots.empty()) return step;
  if (roots.size() == 1) {
    step.kind = PolynomialStep::Kind::OneRoot;
    step.root = real_root_to_f64(roots[0], square_free.coeffs);
    return step;
  }
  step.kind = PolynomialStep::Kind::SeveralRoots;
  for (const RealRoot& r : roots) step.roots.push_back(real_root_to_f64(r, square_free.coeffs));
  return step;
}

std::string polynomial_step_refusal(const PolynomialStep& step) {
  switch (step.kind) {
    case PolynomialStep::Kind::NoRoot:
    case PolynomialStep::Kind::OneRoot:
      return kNoRealStep;
    case PolynomialStep::Kind::EveryValue:
      return fmt::format("{} reads 0 = 0 at this step: every value solves it, so the step is not determined",
                         kStepEquation);
    case PolynomialStep::Kind::NoValue:
      return fmt::format("{} reads 0 = {} at this step: no value solves it", kStepEquation,
                         shown_number_text(shown_double(step.constant.to_double()), 6));
    case PolynomialStep::Kind::SeveralRoots:
      break;
  }
  if (step.roots.size() > kMostRootsNamed)
    return fmt::format(
        "{} has {} real roots at this step: the method cannot tell which one is the step (it needs h*|df/dy| < 1 "
        "at the root it takes)",
        kStepEquation, step.roots.size());
  // Close roots with the digits that tell them apart.
  std::vector<ShownNumber> roots;
  for (double r : step.roots) roots.push_back(shown_double(r));
  const std::vector<std::string> texts = texts_told_apart(roots, 6);
  std::string list;
  for (size_t i = 0; i < texts.size(); ++i) list += (i == 0 ? "" : i + 1 == texts.size() ? " and " : ", ") + texts[i];
  return fmt::format(
      "{} has {} real roots at this step, {}: the method cannot tell which one is the step (it needs h*|df/dy| < 1 "
      "at the root it takes)",
      kStepEquation, texts.size(), list);
}

}  // namespace vq
