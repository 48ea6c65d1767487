/*
 * Checks mp_e1, the exponential integral, against precomputed references in both precision modes.
 * In double mode results must be floats equal to the reference; at 100 and 200 bits they must be
 * Mpf values, measured in units of the last place against long decimal strings. The working
 * precision is shared state that a PrecisionScope changes for the rest of its block, so the scope
 * must be open before the call it should affect. The error table also fixes which check wins when
 * an argument breaks two rules.
 */
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "numeric/mpprec.h"
#include "numeric/pymp.h"
#include "numeric/pympf.h"
#include "test_values.h"

namespace vq {
namespace pymp_e1_test {

using testval::PrecisionScope;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// No PrecisionScope is opened here, so the test depends on double mode being in force when it
// starts; otherwise the Float kind checks fail.
TEST(MpE1, DoubleModeFloats) {
  // Reference values: E1 at 300 bits, rounded once to a double.
  struct Case {
    double x;
    double want;
    const char* label;
  };
  const std::vector<Case> cases = {
      {1.0, 0.21938393439552029, "series"},
      {0.5, 0.5597735947761608, "series"},
      {2.0, 0.04890051070806112, "series"},
      {1e-10, 22.448635265138925, "tiny argument"},
      {1e-300, 690.1983122333122, "tinier argument"},
      {19.99, 9.939125927593098e-11, "series, just below the switch"},
      {20.0, 9.835525290649882e-11, "continued fraction from 20 on"},
      {50.0, 3.783264029550459e-24, "continued fraction"},
      {700.0, 1.406518766234033e-307, "near the bottom of the double range"},
      {1e300, 0.0, "underflows to 0"},
      {0.0, kInf, "pole at 0"},
      {-0.0, kInf, "pole at -0"},
      {kInf, 0.0, "+inf"},
  };
  for (const Case& c : cases) {
    PyResult r = mp_e1(make_float(c.x));
    ASSERT_TRUE(r.ok()) << c.label << ": " << r.error().debug_text();
    ASSERT_TRUE(r->is(PyKind::Float)) << c.label;
    // The comparison has no tolerance, so mp_e1 must return the correctly rounded double. Since
    // 0.0 equals -0.0, the sign of a zero result is not checked.
    EXPECT_EQ(r->as_float(), c.want) << c.label << " at " << c.x;
  }
  // NaN differs from itself, so it cannot be a row of the table above, which compares with
  // EXPECT_EQ.
  PyResult nan = mp_e1(make_float(kNan));
  ASSERT_TRUE(nan.ok() && nan->is(PyKind::Float));
  EXPECT_TRUE(std::isnan(nan->as_float()));

  PyResult one = mp_e1(make_int(1));
  ASSERT_TRUE(one.ok() && one->is(PyKind::Float));
  EXPECT_EQ(one->as_float(), 0.21938393439552029) << "an int argument";
}

TEST(MpE1, Errors) {
  struct Case {
    PyValue x;
    uint64_t bits;
    PyError want;
    const char* label;
  };
  const std::vector<Case> cases = {
      {make_float(-1.0), 53, py_unsupported("mpmath.e1 of a negative argument (complex)"), "negative"},
      {make_float(-kInf), 53, py_unsupported("mpmath.e1 of a negative argument (complex)"), "-inf"},
      {make_complex(1.0, 1.0), 53, py_type_error("e1 of a non-number"), "complex"},
      {make_str("1"), 53, py_type_error("e1 of a non-number"), "str"},
      {make_none(), 53, py_type_error("e1 of a non-number"), "None"},
      {make_float(2.0), 301, py_unsupported("mpmath.e1 above 300 bits"), "above 300 bits"},
      {make_float(-2.0), 301, py_unsupported("mpmath.e1 of a negative argument (complex)"), "sign before size"},
  };
  for (const Case& c : cases) {
    PrecisionScope scope(c.bits);
    PyResult r = mp_e1(c.x);
    ASSERT_FALSE(r.ok()) << c.label;
    EXPECT_EQ(r.error(), c.want) << c.label;
  }
  // The special values come before the precision limit.
  PrecisionScope scope(301);
  PyResult pole = mp_e1(make_int(0));
  ASSERT_TRUE(pole.ok() && pole->is(PyKind::Mpf));
  // mpfr_inf_p accepts both infinities, so the sign is tested as well.
  EXPECT_TRUE(mpfr_inf_p(value_mpf(*pole).raw()) && !mpfr_signbit(value_mpf(*pole).raw()));
}

// Distance from the decimal reference in units of the last place at `bits`.
double ulps_from(const MpFloat& got, const char* reference, uint64_t bits) {
  mpfr_t want, diff;
  // The null mpfr_ptr ends the variadic list, and the cast gives it the pointer type MPFR reads.
  mpfr_inits2(1024, want, diff, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_str(want, reference, 10, MPFR_RNDN);
  mpfr_sub(diff, got.raw(), want, MPFR_RNDN);
  mpfr_abs(diff, diff, MPFR_RNDN);
  // MPFR scales a significand to [0.5, 1), so one unit in the last place is 2**(exponent - bits).
  // For 0.0489 the exponent is -4, and at 100 bits the difference is multiplied by 2**104. The
  // reference must not be zero, which has no exponent.
  mpfr_mul_2si(diff, diff, static_cast<long>(bits) - mpfr_get_exp(want), MPFR_RNDN);
  const double d = mpfr_get_d(diff, MPFR_RNDN);
  mpfr_clears(want, diff, static_cast<mpfr_ptr>(nullptr));
  return d;
}

TEST(MpE1, ExtendedModeMpfs) {
  // References: E1 at 800 bits.
  struct Case {
    PyValue x;
    const char* reference;
    const char* label;
  };
  // A double misses 1/3 by about 1.9e-17, far more than one unit at 100 bits, so the Fraction row
  // fails if its argument passes through a double.
  const std::vector<Case> cases = {
      {make_int(2), "0.04890051070806111956723983522804952231449218496302311632732287371169292871415219127926896100745164177", "series"},
      {make_fraction(Rational(BigInt(1), BigInt(3))), "0.8288877453485866361202069811634756826450010649093967332272735913382854921305272444761315598181019478",
       "a Fraction by its exact value"},
      {make_int(25), "0.0000000000005348899755340216640325471118085924168747214777846125505507047051827912924036214251541723589829377626",
       "continued fraction"},
  };
  for (uint64_t bits : {100u, 200u}) {
    PrecisionScope scope(bits);
    for (const Case& c : cases) {
      PyResult r = mp_e1(c.x);
      ASSERT_TRUE(r.ok()) << c.label;
      ASSERT_TRUE(r->is(PyKind::Mpf)) << c.label;
      // Rounding to nearest can be off by at most half a unit; the 1e-9 covers the finite length
      // of the references.
      EXPECT_LE(ulps_from(value_mpf(*r), c.reference, bits), 0.5 + 1e-9) << c.label << " at " << bits;
    }
  }
}

}  // namespace pymp_e1_test
}  // namespace vq
