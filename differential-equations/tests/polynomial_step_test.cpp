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

bool near(double a, double b) { return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b)); }

// The step's equation Y = y + h f(t, Y), decided by its real roots and the
// branch of them that starts at y, against an independent reference: the
// roots by a Sturm chain and bisection on fractions, the branch by following
// Y - s f(t, Y) = y from s = 0 at 60 digits until it reaches s = h or turns
// back (tests/backward_euler_reference.py).
TEST(PolynomialStep, RootsAndTheBranchFromY) {
  using Kind = PolynomialStep::Kind;
  struct Case {
    const char* f;
    const char* t;
    const char* h;
    const char* y;
    Kind kind;
    double root;                // the root taken
    std::vector<double> roots;  // every real root
    double turn_h, turn_y;      // where the branch turns back
  };
  const Case cases[] = {
      // One root, whatever h, though the branch from 1 turns back at h =
      // 4/27: Y - Y^3/2 = 1.
      {"y**3", "0.5", "0.5", "1", Kind::OneRoot, -1.7692923542386314, {-1.7692923542386314}, 0, 0},
      {"y**3", "1", "1", "0.385", Kind::OneRoot, -1.154733810614354, {-1.154733810614354}, 0, 0},
      // Short of the top 2/(3 sqrt 3) of Y - Y^3: three roots, and the branch
      // from 0.3849 reaches the lower of the two next to it.
      {"y**3", "1", "1", "0.3849", Kind::BranchRoot, 0.5770283524366001,
       {-1.1547004785593307, 0.5770283524366001, 0.5776721261227304}, 0, 0},
      // A double root is one root: Y = 1 + Y^2/4 at 2, where the branch
      // turns back at h itself.
      {"y**2", "0.25", "0.25", "1", Kind::OneRoot, 2.0, {2.0}, 0, 0},
      {"y**2", "0.5", "0.5", "0.5", Kind::OneRoot, 1.0, {1.0}, 0, 0},
      {"y**2", "1", "1", "1", Kind::NoRoot, 0, {}, 0, 0},
      // Up from -2 (f > 0 there) to -1; 2 lies on the other branch.
      {"y**2", "1", "1", "-2", Kind::BranchRoot, -1.0, {-1.0, 2.0}, 0, 0},
      // Down from 3 (f < 0) to 2, where h |df/dy| = 1 but 1 - h df/dy = 2;
      // and from -0.2 down to the nearer root.
      {"-0.5*y**2", "0.5", "0.5", "3", Kind::BranchRoot, 2.0, {-6.0, 2.0}, 0, 0},
      {"-y**2", "1", "1", "-0.2", Kind::BranchRoot, -0.276393202250021, {-0.7236067977499789, -0.276393202250021},
       0, 0},
      // f(t, y) = 0: the branch stays at y for every s.
      {"y*(1 - y)", "2", "2", "1", Kind::BranchRoot, 1.0, {-0.5, 1.0}, 0, 0},
      // Five roots, the branch from 0.1 reaching the fourth.
      {"y**5 - 3*y**3 + y", "0", "3", "0.1", Kind::BranchRoot, 0.5172683386689042,
       {-1.6632030665246904, -0.46188426511603364, -0.05058187089919762, 0.5172683386689042, 1.6584008638710175}, 0,
       0},
      // y' = y^3 - 2 y from 2 with h = 1, y as typed: 2 + 1e-19 leaves one
      // root, 2 - 1e-19 three, 2 - 1e-12 three; the branch from near 2 turns
      // back at h = 0.049 in each, and alike below -2.
      {"y**3 - 2*y", "1", "1", "2.0000000000000000001", Kind::OneRoot, -2.0, {-2.0}, 0, 0},
      {"y**3 - 2*y", "1", "1", "1.9999999999999999999", Kind::BranchTurns, 0,
       {-2.0, 0.9999999998174258, 1.0000000001825742}, 0.049038105676658, 2.73205080756888},
      {"y**3 - 2*y", "1", "1", "1.999999999999", Kind::BranchTurns, 0,
       {-1.999999999999889, 0.9999994226496752, 1.0000005773502136}, 0.049038105676725, 2.73205080756718},
      {"y**3 - 2*y", "1", "1", "-1.999999999999", Kind::BranchTurns, 0,
       {-1.0000005773502136, -0.9999994226496752, 1.999999999999889}, 0.049038105676725, -2.73205080756718},
      // y^2 from just below 1/2 with h = 1/2: the branch reaches the lower
      // of two roots 9e-7 apart.
      {"y**2", "0.5", "0.5", "0.4999999999999", Kind::BranchRoot, 0.9999995527864045,
       {0.9999995527864045, 1.0000004472135955}, 0, 0},
      {"1.541*y**5 - 1.028*y**2 - 2.028", "1.0922", "0.469", "1.001", Kind::BranchRoot, 0.048723621299902535,
       {-0.9519183560368413, 0.048723621299902535, 1.208462106720238}, 0, 0},
      {"y**5 + 2*y**4 - y**3 - 3*y**2 + 2", "0", "1", "-1.9", Kind::BranchTurns, 0,
       {-1.8179209809189851, -0.8579275107981029, -0.6443561884777174, 0.08024951527171496, 1.2399551649230907},
       0.052167386903252873, -2.05141819074128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.f) + " y = " + c.y + " h = " + c.h);
    const std::optional<PolynomialStep> step = polynomial_step(f_of(c.f), q(c.t), q(c.h), q(c.y));
    ASSERT_TRUE(step);
    EXPECT_EQ(step->kind, c.kind);
    ASSERT_EQ(step->roots.size(), c.roots.size());
    for (size_t i = 0; i < c.roots.size(); ++i) EXPECT_TRUE(near(step->roots[i], c.roots[i])) << step->roots[i];
    if (c.kind == Kind::OneRoot || c.kind == Kind::BranchRoot) {
      EXPECT_TRUE(near(step->root, c.root)) << step->root;
      EXPECT_EQ(step->roots[step->taken], step->root);
    }
    if (c.kind == Kind::BranchTurns) {
      EXPECT_NEAR(step->turn_h, c.turn_h, 1e-12);
      EXPECT_NEAR(step->turn_y, c.turn_y, 1e-11);
    }
    EXPECT_FALSE(step->near);
  }
}

// What a run says of a step its roots decide: the roots it did not take,
// and the refusals, each with the cause that holds at that step.
TEST(PolynomialStep, TheTextSaysWhatHolds) {
  const std::optional<PolynomialStep> taken = polynomial_step(f_of("y**2"), q("0.5"), q("0.5"), q("0.4999999999999"));
  ASSERT_TRUE(taken);
  EXPECT_EQ(other_roots(*taken).size(), 1u);
  EXPECT_TRUE(near(other_roots(*taken)[0], 1.0000004472135955));
  const std::optional<PolynomialStep> one = polynomial_step(f_of("y**3"), q("0.5"), q("0.5"), q("1"));
  EXPECT_TRUE(other_roots(*one).empty());

  struct Case {
    const char* f;
    const char* t;
    const char* h;
    const char* y;
    int64_t number;
    const char* refusal;
  };
  const Case cases[] = {
      {"y**3 - 2*y", "1", "1", "1.999999999999", 1,
       "the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) has 3 real roots at step 1, -2, 0.999999 "
       "and 1, but none on the branch of roots that starts at y_k as h grows from 0, the one the method takes: that "
       "branch turns back at h = 0.0490381 (y = 2.73205, where 1 - h df/dy = 0) before it reaches h = 1"},
      // Roots a unit of the tenth digit apart, told apart.
      {"y**3 - 2*y", "1", "1", "1.9999999999999999999", 1,
       "the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) has 3 real roots at step 1, -2, "
       "0.9999999998 and 1, but none on the branch of roots that starts at y_k as h grows from 0, the one the method "
       "takes: that branch turns back at h = 0.0490381 (y = 2.73205, where 1 - h df/dy = 0) before it reaches h = 1"},
      {"1.541*y**5 - 1.028*y**2 - 2.028", "2.0302", "0.469", "1.33846200648", 3,
       "the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) has 3 real roots at step 3, -1.0462, "
       "0.335996 and 1.1369, but none on the branch of roots that starts at y_k as h grows from 0, the one the method "
       "takes: that branch turns back at h = 0.0228401 (y = 1.57168, where 1 - h df/dy = 0) before it reaches h = "
       "0.469"},
      // Past four roots, their count.
      {"y**5 + 2*y**4 - y**3 - 3*y**2 + 2", "0", "1", "-1.9", 2,
       "the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) has 5 real roots at step 2, but none on "
       "the branch of roots that starts at y_k as h grows from 0, the one the method takes: that branch turns back at "
       "h = 0.0521674 (y = -2.05142, where 1 - h df/dy = 0) before it reaches h = 1"},
      {"y**2", "1", "1", "1", 1,
       "the implicit step has no real solution (y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) has no real root)"},
      // t taken at the step's time: Y = 1 + t Y with t = 1 reads 0 = 1.
      {"t*y", "1", "1", "1", 1,
       "the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) reads 0 = 1 at this step: no value "
       "solves it"},
      {"2*y + 1", "0", "0.5", "-0.5", 1,
       "the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) reads 0 = 0 at this step: every value "
       "solves it, so the step is not determined"},
      {"y/3 + 0.1", "0", "3", "1", 1,
       "the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) reads 0 = 1.3 at this step: no value "
       "solves it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.f) + " y = " + c.y);
    const std::optional<PolynomialStep> step = polynomial_step(f_of(c.f), q(c.t), q(c.h), q(c.y));
    ASSERT_TRUE(step);
    EXPECT_EQ(polynomial_step_refusal(*step, c.number, q(c.h).to_double()), c.refusal);
  }
  // t at the step's time, y as typed: with t = 1/2, Y = 1 + t Y is Y = 2.
  const std::optional<PolynomialStep> linear = polynomial_step(f_of("t*y"), q("0.5"), q("1"), q("1"));
  ASSERT_TRUE(linear);
  EXPECT_EQ(linear->kind, PolynomialStep::Kind::OneRoot);
  EXPECT_EQ(linear->root, 2.0);
}

// A decision next to another, which a value a unit of its last place away
// may take otherwise: two roots 3e-9 apart on either side of the turn, or a
// branch that turns back within a part in 1e8 of h.
TEST(PolynomialStep, DecisionsNextToATurnAreMarked) {
  const std::optional<PolynomialStep> close =
      polynomial_step(f_of("y**2"), q("0.5"), q("0.5"), q("0.499999999999999999"));
  ASSERT_TRUE(close);
  EXPECT_EQ(close->kind, PolynomialStep::Kind::BranchRoot);
  EXPECT_TRUE(near(close->root, 0.9999999985857865));
  EXPECT_TRUE(close->near);
  const std::optional<PolynomialStep> none =
      polynomial_step(f_of("y**2"), q("0.5"), q("0.5"), q("0.500000000000000001"));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->kind, PolynomialStep::Kind::NoRoot);
  EXPECT_NEAR(none->turn_h, 0.5, 1e-15);
  EXPECT_TRUE(none->near);
}

// Only an f polynomial in y with rational coefficients at the step's time.
TEST(PolynomialStep, OtherFunctionsAreLeftToNewtonsMethod) {
  for (const char* f : {"sin(y)", "exp(y)", "sin(t)*y", "sqrt(y)", "1/y", "y**2/(y + 1)"})
    EXPECT_FALSE(polynomial_step(f_of(f), q("1"), q("0.5"), q("1"))) << f;
  EXPECT_FALSE(polynomial_step(f_of("y/t"), q("0"), q("0.5"), q("1")));
  // A t that makes the coefficients rational is read at that t.
  EXPECT_TRUE(polynomial_step(f_of("y/t"), q("2"), q("0.5"), q("1")));
  EXPECT_TRUE(polynomial_step(f_of("sin(t)*y"), q("0"), q("0.5"), q("1")));
  // At every time: coefficients that are rational functions of t.
  for (const char* f : {"y**2", "t*y**2 - y", "y**3/(t**2 + 1)", "-y**3 + t"})
    EXPECT_TRUE(polynomial_in_y_at_every_time(f_of(f))) << f;
  for (const char* f : {"sin(t)*y**2", "exp(y)", "y**2 + sin(y)", "1/y"})
    EXPECT_FALSE(polynomial_in_y_at_every_time(f_of(f))) << f;
}

}  // namespace polynomial_step_test
}  // namespace vq
