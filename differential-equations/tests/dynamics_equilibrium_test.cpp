/*
 * Checks classify_equilibrium directly on a trace, a determinant and two flags, comparing the
 * printed (type, stability) pair. One test walks the regions of the trace-determinant plane and
 * their borders; the other pins which operation fails first on operands that are not numbers. Both
 * turn results into text through the same helper, so answers and errors compare alike.
 */
#include "procedures/dynamics/equilibrium.h"

#include <gtest/gtest.h>

#include <string>

#include "py/arith.h"
#include "py/text.h"

namespace vq {
namespace dynamics_equilibrium_test {

// Keeps n/d exact, so a tie such as T*T = 4*D is not lost to rounding.
PyValue frac(int64_t n, int64_t d) { return make_fraction(Rational(BigInt(n), BigInt(d))); }

std::string show(const PyResult& r) { return r.ok() ? py_repr(*r) : r.error().debug_text(); }

TEST(ClassifyEquilibrium, TraceDeterminantPlane) {
  const PyValue yes = make_bool(true), no = make_bool(false);
  struct Case {
    // The flags only break ties: scalar picks star over degenerate node when T*T = 4*D, and zero
    // picks "every point" over shear when T and D are both 0.
    PyValue T, D, scalar, zero;
    const char* expected;
  };
  // The sign of T*T - 4*D separates the shapes when D > 0: (-3, 2) gives 9 - 8 = 1, a node; (-1,
  // 1) gives 1 - 4 = -3, a spiral; (-2, 1) gives 0, where scalar decides.
  const Case cases[] = {
      {make_int(5), make_int(-1), no, no, "('saddle', 'unstable')"},
      {make_int(0), make_int(1), no, no, "('center', 'stable (not asymptotically)')"},
      {make_int(-3), make_int(2), no, no, "('stable node', 'asymptotically stable')"},
      {make_int(3), make_int(2), no, no, "('unstable node', 'unstable')"},
      {make_int(-1), make_int(1), no, no, "('stable spiral', 'asymptotically stable')"},
      {make_int(1), make_int(1), no, no, "('unstable spiral', 'unstable')"},
      {make_int(-2), make_int(1), yes, no, "('stable star (proper node)', 'asymptotically stable')"},
      {make_int(-2), make_int(1), no, yes, "('stable degenerate node', 'asymptotically stable')"},
      {make_int(2), make_int(1), yes, no, "('unstable star (proper node)', 'unstable')"},
      {make_int(2), make_int(1), no, no, "('unstable degenerate node', 'unstable')"},
      {make_int(-1), make_int(0), no, yes, "('degenerate (line of equilibria)', 'stable (not asymptotically)')"},
      {make_int(1), make_int(0), no, yes, "('degenerate (line of equilibria)', 'unstable')"},
      {make_int(0), make_int(0), no, yes, "('degenerate (every point an equilibrium)', 'stable (not asymptotically)')"},
      {make_int(0), make_int(0), yes, no, "('degenerate (shear)', 'unstable')"},
      {make_float(-0.0), make_float(0.0), no, make_int(1), "('degenerate (every point an equilibrium)', 'stable (not asymptotically)')"},
      // Exact values decide the boundary that their nearest doubles miss.
      {frac(-1, 5), frac(1, 100), no, no, "('stable degenerate node', 'asymptotically stable')"},
      {frac(-1, 5), frac(1, 100), yes, no, "('stable star (proper node)', 'asymptotically stable')"},
      {make_float(-0.2), make_float(0.01), yes, no, "('stable node', 'asymptotically stable')"},
  };
  for (const Case& c : cases) {
    // The failure message omits the flags; rows sharing T and D are told apart by their expected
    // text.
    EXPECT_EQ(show(classify_equilibrium(c.T, c.D, c.scalar, c.zero)), c.expected)
        << py_repr(c.T) << " " << py_repr(c.D);
  }
}

TEST(ClassifyEquilibrium, NonNumbersFailBeforeAnyTest) {
  // D = -1 alone would mean a saddle, yet the error must be that of T*T.
  EXPECT_EQ(show(classify_equilibrium(make_str("a"), make_int(-1), make_bool(false), make_bool(false))),
            show(py_mul(make_str("a"), make_str("a"))));
  // T is valid here, so the failure comes from 4*D, with the 4 on the left.
  EXPECT_EQ(show(classify_equilibrium(make_int(1), make_none(), make_bool(false), make_bool(false))),
            show(py_mul(make_int(4), make_none())));
}

}  // namespace dynamics_equilibrium_test
}  // namespace vq
