#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/bignum.h"
#include "procedures/exact_sign.h"
#include "py/pyfrac.h"
#include "py/text.h"
#include "xorshift.h"

namespace vq {
namespace exact_sign_test {

PyValue f(double x) { return make_float(x); }

const auto kDiscriminant = [](const auto& a, const auto& b, const auto& c) { return b * b - 4 * a * c; };

// The sign of b^2 - 4ac at the decimals as typed, beside the doubles' own
// sign where they differ: boundaries typed as decimals, their neighbours a
// unit in the last typed digit away, and values a rounding off a boundary.
TEST(TypedSign, DiscriminantsAtAndNextToBoundaries) {
  struct Case {
    double a, b, c;
    int sign;
    bool exact;
    const char* label;
  };
  const Case cases[] = {
      {1, 0.2, 0.01, 0, true, "repeated root -0.1 (the doubles say 3.6e-18 > 0)"},
      {1, 0.2, 0.011, -1, false, "c a unit of its last digit above"},
      {1, 0.2, 0.009, 1, false, "c a unit of its last digit below"},
      {1, 0.6, 0.09, 0, true, "repeated root -0.3 (the doubles say < 0)"},
      {1, 0.61, 0.09, 1, false, "b a unit above"},
      {1, 0.59, 0.09, -1, false, "b a unit below"},
      {0.1, 2, 10, 0, true, "c^2 = 4mk: critically damped"},
      {0.1, 2.000000000000001, 10, 1, false, "1e-15 off the boundary is on its own side"},
      {0.1, 1.999999999999999, 10, -1, false, "and below it"},
      {2, 8, 8, 0, true, "integers on the boundary"},
      {1, 3, 1, 1, false, "far from it: the doubles decide"},
      {1e-200, 2e-100, 1e-200, 1, false, "tiny coefficients: 4e-200 - 4e-400"},
      {1e150, 2e150, 1e150, 0, true, "huge ones whose products leave the doubles"},
  };
  for (const Case& c : cases) {
    const PyResultOf<TypedSign> s = typed_sign(kDiscriminant, f(c.a), f(c.b), f(c.c));
    ASSERT_TRUE(s.ok()) << c.label;
    EXPECT_EQ(s->sign, c.sign) << c.label;
    EXPECT_EQ(s->exact, c.exact) << c.label;
  }
}

// Wherever the doubles decide, they decide as the typed values do: random
// decimals of one to three digits, many of them next to a boundary, and a
// quotient, against the exact polynomial.
TEST(TypedSign, DoublesNeverOverruleTheTypedValues) {
  Xorshift random{12345};
  const auto quotient = [](const auto& m, const auto& c, const auto& k) { return (c * c) / (m * k) - 4; };
  int decided_exactly = 0;
  for (int i = 0; i < 4000; ++i) {
    const auto decimal = [&](int places) {
      const int64_t digits = 1 + random.below(999);
      double scale = 1;
      for (int p = 0; p < places; ++p) scale *= 10;
      return static_cast<double>(digits) / scale;
    };
    const double a = decimal(1), b = decimal(2);
    // Half the time c is b^2/(4a) rounded to the typed digits: on or next to
    // the boundary.
    const double c = i % 2 == 0 ? decimal(3) : std::max(1.0, std::round(b * b / (4 * a) * 1e4)) / 1e4;
    for (const bool with_quotient : {false, true}) {
      const PyResultOf<TypedSign> s = with_quotient ? typed_sign(quotient, f(a), f(b), f(c))
                                                    : typed_sign(kDiscriminant, f(a), f(b), f(c));
      ASSERT_TRUE(s.ok());
      const Rational A = *rational_from_float_repr(a), B = *rational_from_float_repr(b),
                     C = *rational_from_float_repr(c);
      const Rational exact = with_quotient ? (B * B) / (A * C) - 4 : B * B - 4 * A * C;
      EXPECT_EQ(s->sign, exact.sign()) << a << " " << b << " " << c << (with_quotient ? " quotient" : "");
      decided_exactly += s->exact;
    }
  }
  // The draws reach the boundary, and most are still decided in doubles.
  EXPECT_GT(decided_exactly, 20);
  EXPECT_LT(decided_exactly, 4000);
}

TEST(TypedSign, InputsThatAreNoNumbers) {
  EXPECT_FALSE(typed_sign(kDiscriminant, f(1), f(NAN), f(1)).ok());
  EXPECT_FALSE(typed_sign(kDiscriminant, f(1), make_str("x"), f(1)).ok());
  // An int and a Fraction are their own typed values.
  const PyResultOf<TypedSign> s =
      typed_sign(kDiscriminant, make_int(3), make_fraction(Rational(6)), make_fraction(Rational(BigInt(3), BigInt(1))));
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->sign, 0);
}

}  // namespace exact_sign_test
}  // namespace vq
