#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/bignum.h"
#include "engine/typed_numbers.h"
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

// Inputs that read as one double while typed apart are ordered by what was
// typed for each; a 20 computed from them is the double's.
TEST(TypedSign, InputsTypedApartThatReadAsOneDouble) {
  TypedNumbers typed;
  typed.note("T0", 0, 20.0, "20.00000000000000002");
  typed.note("Ta", 0, 20.0, "20");
  typed.note("T1", 0, 20.0, "20.00000000000000001");
  const TypedNumbersScope scope(typed);
  const PyValue T0 = given_input_value("T0", CoercedInput(20.0));
  const PyValue Ta = given_input_value("Ta", CoercedInput(20.0));
  const PyValue T1 = given_input_value("T1", CoercedInput(20.0));
  EXPECT_EQ(*typed_order(T0, Ta), 1);
  EXPECT_EQ(*typed_order(T1, T0), -1);
  EXPECT_EQ(*typed_order(Ta, T1), -1);
  EXPECT_EQ(*typed_order(T1, T1), 0);
  const PyValue x = f(20.0);
  const PyResultOf<TypedSign> s = typed_sign(kDiscriminant, x, x, x);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->sign, -1);  // 20^2 - 4 * 20 * 20 of the double
  // 2 T1 - T0 - Ta = 0 of the typed values, 20 of the double's.
  const PyResultOf<TypedSign> mean =
      typed_sign([](const auto& a, const auto& b, const auto& c) { return 2 * b - a - c; }, T0, T1, Ta);
  ASSERT_TRUE(mean.ok());
  EXPECT_EQ(mean->sign, 0);
  EXPECT_TRUE(mean->exact);
  EXPECT_EQ(*typed_order(x, Ta), 0);
}

// ln(a/b) of two exact numbers in long double: log1p of the quotient's
// exact distance from 1 next to 1.
long double log_of_ratio(const Rational& a, const Rational& b) {
  const Rational ratio = a / b;
  const Rational rest = ratio - Rational(1);
  const auto long_double_of = [](const Rational& q) {
    const double high = q.to_double();
    return static_cast<long double>(high) + static_cast<long double>((q - Rational::from_double(high)).to_double());
  };
  if (rest.abs() * Rational(2) <= Rational(1)) return std::log1p(long_double_of(rest));
  return std::log(long_double_of(ratio));
}

// The library's logarithms and exponential, bounded: the function of the
// typed values lies within the bound of the doubles' value, for decimals of
// 3 to 17 digits typed next to one another (where the doubles keep few
// digits of their distance) and far apart, and every value the bound calls
// settled shows the typed value's twelve digits.
TEST(BoundedFunctions, BoundsHoldTheTypedValues) {
  Xorshift random{2718281828};
  const auto uniform = [&] { return static_cast<double>(random.next() >> 11) * 0x1p-53; };
  const auto decimal = [&](double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", 3 + random.below(15), x);
    return std::strtod(text, nullptr);
  };
  int settled = 0;
  for (int i = 0; i < 4000; ++i) {
    const double a = decimal(std::pow(10.0, 6 * uniform() - 3));
    const double gap = std::pow(10.0, -16 * uniform());
    const double b = decimal(i % 4 == 0 ? a * (1 + 8 * uniform()) : a * (1 + (random.below(2) ? gap : -gap)));
    if (!(b > 0)) continue;
    const Rational A = *rational_from_float_repr(a), B = *rational_from_float_repr(b);
    const long double log_ab = log_of_ratio(A, B);
    const std::optional<Bounded> l =
        bounded_value([](const auto& x, const auto& y) { return log_ratio_of(x, y); }, f(a), f(b));
    ASSERT_TRUE(l);
    EXPECT_LE(std::fabs(log_ab - l->value), l->error) << a << " " << b;
    // log1p of the relative difference, and e^(30 ln(a/b)).
    const std::optional<Bounded> l1 =
        bounded_value([](const auto& x, const auto& y) { return log1p_of((x - y) / y); }, f(a), f(b));
    EXPECT_LE(std::fabs(log_ab - l1->value), l1->error) << a << " " << b;
    const std::optional<Bounded> e =
        bounded_value([](const auto& x, const auto& y) { return exp_of(log_ratio_of(x, y) * 30); }, f(a), f(b));
    const long double power = std::exp(30 * log_ab);
    EXPECT_LE(std::fabs(power - e->value), e->error) << a << " " << b;
    if (reading_settled(l1)) {
      ++settled;
      char typed_text[32], double_text[32];
      std::snprintf(typed_text, sizeof typed_text, "%.11Le", log_ab);
      std::snprintf(double_text, sizeof double_text, "%.11e", l1->value);
      EXPECT_EQ(std::string(typed_text), std::string(double_text)) << a << " " << b;
    }
  }
  // Most pairs leave the doubles enough digits.
  EXPECT_GT(settled, 1000);
}

}  // namespace exact_sign_test
}  // namespace vq
