/*
 * Checks complex arithmetic on multiple-precision numbers and the search for the poles of a
 * denominator polynomial. The working precision is shared state that a scope object sets, and the
 * results depend on it, so each test opens such a scope before it computes. Poles are compared by
 * value, multiplicity and order, and also bit by bit and by their cost in work steps when the
 * search is repeated. The remaining tests cover division, absolute value, exponential and
 * polynomial evaluation, including zero, infinite and NaN parts.
 */
#include "handwritten/complex_mp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "numeric/mpprec.h"
#include "numeric/pympf.h"
#include "numeric/pympf/arith.h"
#include "py/arith.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/kept.h"
#include "py/text.h"
#include "test_values.h"

namespace vq {
namespace handwritten_complex_mp_test {

using testval::PrecisionScope;

// In bits: forty decimal digits need 40 * log2(10) = 132.9, so 136 leaves a few to spare.
constexpr uint64_t kFortyDigits = 136;

// The constant term comes first: {-2, 1, 1} is s^2 + s - 2.
Poly in_s(std::vector<int64_t> ascending) {
  std::vector<Rational> c;
  for (int64_t x : ascending) c.emplace_back(x);
  return poly_from_coeffs(poly_generator("s"), std::move(c));
}

// Rounds to a double, so it shows about 16 digits; checks of the full precision go through
// exact_text or mpfr.
double f64(const PyValue& v) { return as_f64(v).value(); }

// Each pole as "re im xm" with the parts to 12 digits, in the order given.
std::string poles_text(const std::vector<Pole>& poles) {
  std::string out;
  for (const Pole& p : poles) {
    if (!out.empty()) out += ", ";
    char buf[96];
    // Adding 0.0 turns a negative zero into a positive one, which would otherwise print as "-0"
    // and break the comparison.
    std::snprintf(buf, sizeof buf, "%.12g %.12g x%u", f64(p.root.re) + 0.0, f64(p.root.im) + 0.0, p.multiplicity);
    out += buf;
  }
  return out;
}

TEST(DenominatorPoles, ExactFactorsGiveMultiplicitiesAndOrder) {
  PrecisionScope scope(kFortyDigits);
  // Poles are ordered by |im| and then by re, so real poles precede complex pairs. The two members
  // of a conjugate pair tie on both keys.
  const struct {
    std::vector<int64_t> D;  // ascending coefficients
    const char* poles;
    const char* label;
  } cases[] = {
      {{1, 0, 1}, "0 -1 x1, 0 1 x1", "s^2 + 1: equal keys keep the order the iteration left them in"},
      {{1, 2, 1}, "-1 0 x2", "(s + 1)^2: a double pole from its linear square-free factor"},
      {{0, 0, 0, 1}, "0 0 x3", "s^3: one triple pole at 0"},
      {{-2, 1, 1}, "-2 0 x1, 1 0 x1", "(s - 1)(s + 2): equal |im|, smaller re first"},
      {{2, 3, 1, 0, 0}, "-2 0 x1, -1 0 x1", "trailing zeros of the list do not count"},
      {{1, 0, 2, 0, 1}, "0 -1 x2, 0 1 x2", "(s^2 + 1)^2"},
      {{-2, 0, 0, 1}, "1.25992104989 0 x1, -0.629960524947 -1.09112363597 x1, -0.629960524947 1.09112363597 x1",
       "s^3 - 2: the real root first"},
  };
  for (const auto& c : cases) {
    PyResultOf<std::vector<Pole>> r = denominator_poles(in_s(c.D));
    ASSERT_TRUE(r.ok()) << c.label << ": " << r.error().debug_text();
    EXPECT_EQ(poles_text(r.value()), c.poles) << c.label;
    // The search must leave the working precision as it found it, or later arithmetic of the
    // caller would round differently.
    EXPECT_EQ(current_mp_prec(), kFortyDigits) << c.label;
  }
}

TEST(DenominatorPoles, CleanedPartsAreExactZerosAtTheCallersPrecision) {
  PrecisionScope scope(kFortyDigits);
  const std::vector<Pole> poles = denominator_poles(in_s({1, 0, 1})).value();
  ASSERT_EQ(poles.size(), 2u);
  for (const Pole& p : poles) {
    ASSERT_TRUE(p.root.re.is(PyKind::Mpf));
    // Tests the mpf itself: a tiny remainder such as 1e-400 would also read as 0 once converted to
    // a double.
    EXPECT_TRUE(mpfr_zero_p(value_mpf(p.root.re).raw()));
    EXPECT_EQ(std::fabs(f64(p.root.im)), 1.0);
  }
  // The real root of s^3 - 2 is accurate to the working precision, not to a double.
  const std::vector<Pole> cube = denominator_poles(in_s({-2, 0, 0, 1})).value();
  ComplexMp cubed = complex_mul(complex_mul(cube[0].root, cube[0].root).value(), cube[0].root).value();
  const PyValue two = rational_to_mpf(Rational(2)).value();
  // A root good only to a double would miss 2 by about 1e-16; at 136 bits the rounding near 2 is
  // of the order of 1e-41.
  EXPECT_LT(std::fabs(f64(py_sub(cubed.re, two).value())), 1e-38);
}

// An mpf's every bit, in hexadecimal.
std::string exact_text(const PyValue& v) {
  char buf[512];
  // Hexadecimal output of a binary number needs no rounding, so equal texts mean equal values.
  mpfr_snprintf(buf, sizeof buf, "%Ra", value_mpf(v).raw());
  return buf;
}

// Every digit of every pole, and the work steps that found them.
struct PolesRun {
  std::string text;
  uint64_t steps = 0;
};

PolesRun poles_run(const Poly& D) {
  // The counter runs on across calls, so the cost of one search is the difference between two
  // readings.
  const uint64_t before = work_steps_taken();
  const std::vector<Pole> poles = denominator_poles(D).value();
  PolesRun run{"", work_steps_taken() - before};
  for (const Pole& p : poles)
    run.text += exact_text(p.root.re) + " " + exact_text(p.root.im) + " x" + std::to_string(p.multiplicity) + "; ";
  return run;
}

// While figures run the model a denominator's poles are found once: the
// same digits at the same cost in work steps as finding them afresh, and
// nothing shared across working precisions.
TEST(DenominatorPoles, FiguresFindTheSamePolesOnce) {
  const Poly D = in_s({19, 0, -7, 3, 2, 0, 1, 5, 1});
  PolesRun fresh, fresh_wider;
  {
    PrecisionScope scope(kFortyDigits);
    fresh = poles_run(D);
  }
  {
    PrecisionScope scope(200);
    fresh_wider = poles_run(D);
  }
  // Guards the test itself: if both precisions gave the same digits, poles shared between them
  // would go unnoticed.
  ASSERT_NE(fresh.text, fresh_wider.text);
  // Opened after the fresh runs, so those are computed without it; it stays open for all three
  // rounds below.
  const AnswersKeptScope figures;
  for (int k = 0; k < 3; ++k) {
    {
      // The inner block ends this scope before the wider one opens, so each round switches between
      // the two precisions.
      PrecisionScope scope(kFortyDigits);
      const PolesRun run = poles_run(D);
      EXPECT_EQ(run.text, fresh.text) << k;
      // Steps are charged in full even when the poles are already known, so the count does not
      // depend on what ran before.
      EXPECT_EQ(run.steps, fresh.steps) << k;
    }
    PrecisionScope scope(200);
    const PolesRun run = poles_run(D);
    EXPECT_EQ(run.text, fresh_wider.text) << k;
    EXPECT_EQ(run.steps, fresh_wider.steps) << k;
  }
}

TEST(ComplexMp, DivisionByZeroHasNoQuotientAndAbsPrefersInfinity) {
  PrecisionScope scope(kFortyDigits);
  const ComplexMp one = real_to_complex(rational_to_mpf(Rational(1)).value());
  const ComplexMp zero{mpf_zero(), mpf_zero()};
  // Two layers: the call itself succeeds, and the empty optional inside says that there is no
  // quotient.
  EXPECT_FALSE(complex_div(one, zero).value().has_value());
  // 1e-200 squared underflows no mpf, and its double is not zero.
  const ComplexMp tiny = real_to_complex(make_mpf(make_float(1e-200)).value());
  std::optional<ComplexMp> q = complex_div(one, tiny).value();
  ASSERT_TRUE(q.has_value());
  EXPECT_EQ(f64(q->re), 1e200);

  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // An infinite part outweighs a NaN in either position, as with hypot in C; a NaN beside a finite
  // part gives NaN.
  EXPECT_EQ(complex_abs({make_float(inf), make_float(nan)}).value(), inf);
  EXPECT_EQ(complex_abs({make_float(nan), make_float(-inf)}).value(), inf);
  EXPECT_TRUE(std::isnan(complex_abs({make_float(nan), make_float(1.0)}).value()));
  EXPECT_EQ(complex_abs({make_float(3.0), make_float(-4.0)}).value(), 5.0);
}

TEST(ComplexMp, ExpNeedsMultiplePrecision) {
  {
    PrecisionScope scope(kFortyDigits);
    const ComplexMp i_one{mpf_zero(), rational_to_mpf(Rational(1)).value()};
    const ComplexMp e = complex_exp(i_one).value();
    EXPECT_NEAR(f64(e.re), std::cos(1.0), 1e-16);
    EXPECT_NEAR(f64(e.im), std::sin(1.0), 1e-16);
  }
  PrecisionScope scope(53);
  // At 53 bits and with plain floats even exp(0) is answered with an error, not with a double
  // result.
  EXPECT_EQ(complex_exp({make_float(0.0), make_float(0.0)}).error(), py_unsupported("mp function"));
}

// Horner's rule on working storage gives the bits of the same steps taken
// with complex_mul and complex_add, at 40 digits and at 200, for values
// whose steps round (thirds, a huge and a tiny point, a complex one).
TEST(ComplexMp, PolynomialValueHasTheBitsOfItsSteps) {
  const std::vector<Rational> thirds{Rational(BigInt(1), BigInt(3)), Rational(-2), Rational(BigInt(5), BigInt(7)),
                                     Rational(BigInt(-11), BigInt(13))};
  const std::vector<Rational> wide{Rational(BigInt::pow(BigInt(10), 30)), Rational(0), Rational(BigInt(1), BigInt::pow(BigInt(10), 30)),
                                   Rational(1), Rational(BigInt(-3), BigInt(1024))};
  for (const uint64_t bits : {kFortyDigits, uint64_t{664}}) {
    PrecisionScope scope(bits);
    const ComplexMp points[] = {
        real_to_complex(rational_to_mpf(Rational(BigInt(2), BigInt(3))).value()),
        {rational_to_mpf(Rational(BigInt(-1), BigInt(7))).value(), rational_to_mpf(Rational(BigInt(5), BigInt(9))).value()},
        real_to_complex(make_mpf(make_float(1e150)).value()),
        {make_mpf(make_float(-1e-200)).value(), make_mpf(make_float(3e-201)).value()},
    };
    for (const std::vector<Rational>* coefficients : {&thirds, &wide}) {
      for (const ComplexMp& z : points) {
        // Coefficients are stored in ascending order, so the loop runs from the back: multiply by
        // z, then add the next lower coefficient, with a rounding at each step.
        ComplexMp steps = real_to_complex(mpf_zero());
        for (auto c = coefficients->rbegin(); c != coefficients->rend(); ++c) {
          steps = complex_mul(steps, z).value();
          steps = complex_add(steps, real_to_complex(rational_to_mpf(*c).value())).value();
        }
        const ComplexMp value = complex_polynomial_value(*coefficients, z).value();
        // Equality is exact; the doubles in the message are only a hint and may look alike when
        // the low bits differ.
        EXPECT_TRUE(py_eq(value.re, steps.re)) << bits << " bits, re " << f64(value.re) << " vs " << f64(steps.re);
        EXPECT_TRUE(py_eq(value.im, steps.im)) << bits << " bits, im " << f64(value.im) << " vs " << f64(steps.im);
      }
    }
  }
}

}  // namespace handwritten_complex_mp_test
}  // namespace vq
