#include "handwritten/complex_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "numeric/mpprec.h"
#include "py/convert.h"
#include "test_values.h"

namespace vq {
namespace handwritten_complex_run_test {

using testval::PrecisionScope;

bool same_number(const PyValue& a, mpfr_srcptr b) {
  if (!a.is(PyKind::Mpf)) return false;
  mpfr_srcptr x = value_mpf(a).raw();
  if (mpfr_nan_p(x) || mpfr_nan_p(b)) return mpfr_nan_p(x) && mpfr_nan_p(b);
  return mpfr_equal_p(x, b) && mpfr_signbit(x) == mpfr_signbit(b);
}

std::string text(const MpPair& z) {
  char* s = nullptr;
  mpfr_asprintf(&s, "(%Ra, %Ra)", z.re.raw(), z.im.raw());
  std::string out(s);
  mpfr_free_str(s);
  return out;
}

// A part: mostly a random number near 1 at the working precision, sometimes
// zero of either sign, a small integer, a number whose square is below the
// smallest double, or one from a much wider computation.
MpCell part(std::mt19937_64& rng, gmp_randstate_t state, uint64_t bits) {
  const unsigned k = rng() % 16;
  MpCell x(bits);
  if (k == 0) {
    mpfr_set_zero(x.raw(), (rng() & 1) ? -1 : 1);
  } else if (k == 1) {
    mpfr_set_si(x.raw(), static_cast<long>(rng() % 7) - 3, MPFR_RNDN);
  } else if (k == 2) {
    mpfr_set_ui_2exp(x.raw(), 1, -600, MPFR_RNDN);
  } else {
    MpCell wide(k == 3 ? bits + 300 : bits);
    mpfr_urandomb(wide.raw(), state);
    mpfr_mul_2si(wide.raw(), wide.raw(), static_cast<long>(rng() % 9) - 4, MPFR_RNDN);
    if (rng() & 1) mpfr_neg(wide.raw(), wide.raw(), MPFR_RNDN);
    return wide;
  }
  return x;
}

// Each operation on working storage gives the parts, the no-quotient answers
// and the moduli of the complex arithmetic on runtime values, bit for bit, at
// the two precisions the inverse Laplace helper uses; results may be written
// over an operand.
TEST(ComplexRun, MatchesTheArithmeticOnRuntimeValues) {
  std::mt19937_64 rng(12107);
  gmp_randstate_t state;
  gmp_randinit_default(state);
  gmp_randseed_ui(state, 12107);
  for (uint64_t bits : {136u, 436u}) {
    PrecisionScope scope(bits);
    ComplexRun run(bits);
    for (int trial = 0; trial < 3000; ++trial) {
      const MpPair a{part(rng, state, bits), part(rng, state, bits)};
      const MpPair b{part(rng, state, bits), part(rng, state, bits)};
      const ComplexMp va = ComplexRun::value(a);
      const ComplexMp vb = ComplexRun::value(b);
      const std::string label = std::to_string(bits) + " bits: " + text(a) + " and " + text(b);

      MpPair r = a;
      run.add(r, r, b);
      const ComplexMp sum = complex_add(va, vb).value();
      ASSERT_TRUE(same_number(sum.re, r.re.raw()) && same_number(sum.im, r.im.raw())) << label << " +";
      r = a;
      run.sub(r, r, b);
      const ComplexMp difference = complex_sub(va, vb).value();
      ASSERT_TRUE(same_number(difference.re, r.re.raw()) && same_number(difference.im, r.im.raw())) << label << " -";
      r = b;
      run.mul(r, a, r);
      const ComplexMp product = complex_mul(va, vb).value();
      ASSERT_TRUE(same_number(product.re, r.re.raw()) && same_number(product.im, r.im.raw())) << label << " *";

      r = a;
      PyResultOf<bool> quotient = run.div(r, r, b);
      PyResultOf<std::optional<ComplexMp>> expected = complex_div(va, vb);
      ASSERT_EQ(quotient.ok(), expected.ok()) << label << " /";
      if (!quotient.ok()) {
        EXPECT_EQ(quotient.error(), expected.error()) << label;
        continue;
      }
      ASSERT_EQ(*quotient, expected->has_value()) << label << " /";
      if (*quotient) {
        ASSERT_TRUE(same_number((*expected)->re, r.re.raw()) && same_number((*expected)->im, r.im.raw())) << label << " /";
      } else {
        EXPECT_TRUE(mpfr_equal_p(r.re.raw(), a.re.raw()) || mpfr_nan_p(a.re.raw())) << label << ": no quotient leaves r";
      }
      const double modulus = ComplexRun::abs(a);
      const double expected_modulus = complex_abs(va).value();
      EXPECT_TRUE(testval::same_double(modulus, expected_modulus)) << label << " abs";
    }
  }
  gmp_randclear(state);
}

TEST(ComplexRun, NoQuotientForAZeroDivisorAndModulusPrefersInfinity) {
  PrecisionScope scope(136);
  ComplexRun run(136);
  MpPair r = ComplexRun::pair(1.0, 2.0);
  EXPECT_FALSE(run.div(r, r, ComplexRun::pair(0.0, -0.0)).value());
  EXPECT_EQ(mpfr_get_d(r.re.raw(), MPFR_RNDN), 1.0);
  // 2^-600 squared is a nonzero mpf but the double zero: still no quotient
  // only when both parts are the double zero too, which 2^-600 is not.
  EXPECT_TRUE(run.div(r, r, ComplexRun::pair(std::ldexp(1.0, -600), 0.0)).value());
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(ComplexRun::abs(ComplexRun::pair(inf, nan)), inf);
  EXPECT_EQ(ComplexRun::abs(ComplexRun::pair(3.0, -4.0)), 5.0);
}

}  // namespace handwritten_complex_run_test
}  // namespace vq
