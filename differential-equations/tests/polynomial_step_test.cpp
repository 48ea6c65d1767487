#include "procedures/numerical/polynomial_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/typed_numbers.h"
#include "symbolic/symparse.h"

namespace vq {
namespace polynomial_step_test {

SymExpr f_of(const char* text) {
  const std::vector<std::string> names = {"t", "y"};
  const SymTextResult r = parse_expression_text(text, names);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? r.value() : SymExpr();
}

Rational q(const char* text) { return *typed_text_value(text); }

// The step's equation Y = y + h f(t, Y), decided by its real roots: what it
// is, and the refusal of each kind that is no step.
TEST(PolynomialStep, KindsOfTheStepsEquation) {
  using Kind = PolynomialStep::Kind;
  struct Case {
    const char* f;
    const char* t;
    const char* h;
    const char* y;
    Kind kind;
    std::vector<double> roots;  // the root, or the roots
    const char* refusal;        // where the step is none
  };
  const char* kSeveral2 =
      "the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) has 2 real roots at this step, -1 and 2: the "
      "method cannot tell which one is the step (it needs h*|df/dy| < 1 at the root it takes)";
  const Case cases[] = {
      // One root, whatever h: Y - Y^3/2 = 1.
      {"y**3", "0.5", "0.5", "1", Kind::OneRoot, {-1.7692923542386314}, ""},
      // Past and short of the top 2/(3 sqrt 3) of Y - Y^3: one root, three.
      {"y**3", "1", "1", "0.385", Kind::OneRoot, {-1.1547338106139}, ""},
      {"y**3", "1", "1", "0.3849", Kind::SeveralRoots, {-1.1547004785586, 0.5770283524366, 0.5776721261227}, ""},
      // A double root is one root: Y = 1 + Y^2/4 at 2.
      {"y**2", "0.25", "0.25", "1", Kind::OneRoot, {2.0}, ""},
      {"y**2", "1", "1", "1", Kind::NoRoot, {}, "the implicit step has no real solution (y_(k+1) = y_k + h "
                                                  "f(t_(k+1), y_(k+1)) has no real root)"},
      {"y**2", "1", "1", "-2", Kind::SeveralRoots, {-1.0, 2.0}, kSeveral2},
      // t taken at the step's time: Y = 1 + t Y with t = 1 reads 0 = 1;
      // with t = 1/2 it is Y = 2.
      {"t*y", "1", "1", "1", Kind::NoValue, {},
       "the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) reads 0 = 1 at this step: no value "
       "solves it"},
      {"t*y", "0.5", "1", "1", Kind::OneRoot, {2.0}, ""},
      {"2*y + 1", "0", "0.5", "-0.5", Kind::EveryValue, {},
       "the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) reads 0 = 0 at this step: every value "
       "solves it, so the step is not determined"},
      {"y/3 + 0.1", "0", "3", "1", Kind::NoValue, {},
       "the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) reads 0 = 1.3 at this step: no value "
       "solves it"},
      // Past four roots, their count.
      {"y**5 - 3*y**3 + y", "0", "3", "0.1", Kind::SeveralRoots, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.f) + " y = " + c.y + " h = " + c.h);
    const std::optional<PolynomialStep> step = polynomial_step(f_of(c.f), q(c.t), q(c.h), q(c.y));
    ASSERT_TRUE(step);
    EXPECT_EQ(step->kind, c.kind);
    if (c.kind == Kind::OneRoot) {
      ASSERT_EQ(c.roots.size(), 1u);
      EXPECT_NEAR(step->root, c.roots[0], 1e-12 * std::fabs(c.roots[0]));
    }
    if (c.kind == Kind::SeveralRoots && !c.roots.empty()) {
      ASSERT_EQ(step->roots.size(), c.roots.size());
      for (size_t i = 0; i < c.roots.size(); ++i) EXPECT_NEAR(step->roots[i], c.roots[i], 1e-12);
    }
    if (*c.refusal != '\0') {
      EXPECT_EQ(polynomial_step_refusal(*step), c.refusal);
    }
  }
  // Five roots are counted, not named.
  const std::optional<PolynomialStep> five = polynomial_step(f_of("y**5 - 3*y**3 + y"), q("0"), q("3"), q("0.1"));
  ASSERT_TRUE(five);
  EXPECT_EQ(five->roots.size(), 5u);
  EXPECT_EQ(polynomial_step_refusal(*five),
            "the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) has 5 real roots at this step: the "
            "method cannot tell which one is the step (it needs h*|df/dy| < 1 at the root it takes)");
  // Two roots closer than six digits tell apart are named with more.
  PolynomialStep close;
  close.kind = Kind::SeveralRoots;
  close.roots = {0.5770283524366, 0.5770284524366};
  EXPECT_NE(polynomial_step_refusal(close).find("2 real roots at this step, 0.5770284 and 0.5770285:"),
            std::string::npos);
}

// Only an f polynomial in y with rational coefficients at the step's time.
TEST(PolynomialStep, OtherFunctionsAreLeftToNewtonsMethod) {
  for (const char* f : {"sin(y)", "exp(y)", "sin(t)*y", "sqrt(y)", "1/y", "y**2/(y + 1)"})
    EXPECT_FALSE(polynomial_step(f_of(f), q("1"), q("0.5"), q("1"))) << f;
  EXPECT_FALSE(polynomial_step(f_of("y/t"), q("0"), q("0.5"), q("1")));
  // A t that makes the coefficients rational is read at that t.
  EXPECT_TRUE(polynomial_step(f_of("y/t"), q("2"), q("0.5"), q("1")));
  EXPECT_TRUE(polynomial_step(f_of("sin(t)*y"), q("0"), q("0.5"), q("1")));
}

}  // namespace polynomial_step_test
}  // namespace vq
