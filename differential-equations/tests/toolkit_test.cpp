#include "procedures/toolkit.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/numtext.h"
#include "engine/typed_numbers.h"
#include "procedures/typed_inputs.h"
#include "py/text.h"

namespace vq {
namespace toolkit_test {

std::string show(const Val& v) { return v.ok() ? py_repr(v.value()) : v.error().debug_text(); }

Val failing(const char* message) { return py_value_error(message); }

TEST(ProcedureToolkit, OperatorsAreTheRuntimesOperations) {
  const Val a = 7, b = 2, x = 0.5;
  const struct {
    Val got;
    const char* expected;
  } rows[] = {
      {a + b, "9"},
      {a - b * 3, "1"},
      {a / b, "3.5"},
      {a % b, "1"},
      {-a % b, "1"},
      {pow(b, 10), "1024"},
      {pow(b, -1), "0.5"},
      {x * a, "3.5"},
      {-x, "-0.5"},
      {a < b, "False"},
      {a > b, "True"},
      {b <= 2, "True"},
      {b >= 3, "False"},
      {a == 7.0, "True"},
      {a != 7, "False"},
      {math_fn("sqrt", 16), "4.0"},
      {abs_value(-a), "7"},
      {float_value(a), "7.0"},
      {a / 0, "ZeroDivision"},
      {pow(Val(10), 400) * 1.0, "Overflow"},
  };
  for (const auto& row : rows) EXPECT_EQ(show(row.got), row.expected);
}

TEST(ProcedureToolkit, TheLeftOperandsErrorIsReported) {
  const Val left = failing("left"), right = failing("right");
  EXPECT_EQ(show(left + right), show(left));
  EXPECT_EQ(show(Val(1) - right), show(right));
  EXPECT_EQ(show(left / 0), show(left));
  EXPECT_EQ(show(-left), show(left));
  EXPECT_EQ(show(pow(left, right)), show(left));
  EXPECT_EQ(show(math_fn("log", Val(0))), "Value(\"math domain error\")");
  EXPECT_FALSE(is_true(left < 1).ok());
}

TEST(ProcedureToolkit, AFormulaReadsAsWritten) {
  // q = (p - b*(k + 1)*r - a*(k + 2)*(k + 1)*s) / c with Python's int and float rules.
  const Val p = 10, b = 2, r = 0.5, a = 1, s = 3, c = 4;
  const int k = 1;
  EXPECT_EQ(show((p - b * (k + 1) * r - a * (k + 2) * (k + 1) * s) / c), "-2.5");
}

TEST(ProcedureToolkit, ResultDictKeepsOrderOrGivesTheFirstError) {
  PyResult d = result_dict({{"y", Val(1) + 1}, {"kind", make_str("stable")}});
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(py_repr(*d), "{'y': 2, 'kind': 'stable'}");
  PyResult e = result_dict({{"y", failing("first")}, {"z", failing("second")}});
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().debug_text(), show(failing("first")));
}

TEST(ProcedureToolkit, GuardsAtTheEdgesOfFloatingPoint) {
  EXPECT_TRUE(require_finite_inputs({make_int(1), make_float(2.5)}).ok());
  PyResult bad = require_finite_inputs({make_int(1), make_float(1.0 / 0.0)});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().debug_text(), "Value(\"every input must be a finite number\")");
  EXPECT_EQ(show(finite_result(Val(2) / 3)), "0.666666666667");
  EXPECT_EQ(show(checked_exp(Val(1000))), "Value(\"the result overflows (exponent too large)\")");
  EXPECT_EQ(show(checked_exp(Val(-1000))), "0.0");
}

// A result's 12 digits are those of its exact binary value correctly
// rounded to 12 significant digits (ties to even) and read back: held to that
// text for halfway cases, values next to a power of ten, the ends of the
// range and random doubles of every size.
TEST(ProcedureToolkit, ResultsShowTwelveDigitsOfTheirExactValue) {
  auto by_text = [](double x) {
    if (x == 0) return 0.0;
    return *parse_decimal_double(*double_to_scientific(x, 12));
  };
  auto expect_twelve_digits = [&](double x) {
    const PyResult r = finite_result(make_float(x));
    ASSERT_TRUE(r.ok()) << x;
    EXPECT_EQ(std::bit_cast<uint64_t>(r->as_float()), std::bit_cast<uint64_t>(by_text(x))) << double_to_shortest(x);
  };
  // Exactly halfway between two 12-digit numbers, and a step either side.
  for (const double x : {12345678901.25, 12345678901.75, 98765432109.5, 1234567890.125, 1234567890.375,
                         123456789.0625, 0.5000000000005, 999999999999.5, 99999999999.95, 1e-11, 1e12, 1e11,
                         0.1, 0.3, 2.0 / 3.0, 9.999999999995e-7, 9.9999999999950e5}) {
    for (const double y : {x, std::nextafter(x, 0.0), std::nextafter(x, HUGE_VAL)}) {
      expect_twelve_digits(y);
      expect_twelve_digits(-y);
    }
  }
  // Next to every power of ten the doubles hold, and to the 12-digit
  // numbers' halfway points there.
  for (int k = -30; k <= 30; ++k) {
    const double ten = std::pow(10.0, k);
    for (const double x : {ten, ten * (1 + 5e-12), ten * (1 - 5e-13), ten * 9.999999999995}) {
      double y = x;
      for (int i = 0; i < 4; ++i) y = std::nextafter(y, 0.0);
      for (int i = 0; i < 8; ++i, y = std::nextafter(y, HUGE_VAL)) expect_twelve_digits(y);
    }
  }
  std::mt19937_64 rng(12);
  // Next to the halfway points of random 12-digit numbers at every scale
  // the doubles' powers of ten reach.
  for (int i = 0; i < 20000; ++i) {
    const double N = 1e11 + static_cast<double>(rng() % 900000000000);
    double y = (N + 0.5) / std::pow(10.0, static_cast<int>(rng() % 23));
    for (int k = 0; k < 2; ++k) y = std::nextafter(y, 0.0);
    for (int k = 0; k < 5; ++k, y = std::nextafter(y, HUGE_VAL)) expect_twelve_digits(y);
  }
  for (int i = 0; i < 200000; ++i) {
    // Random bits, and random doubles from 1e-13 to 1e14.
    double x = std::bit_cast<double>(rng());
    if (i % 2 == 0)
      x = std::ldexp(static_cast<double>(rng() >> 11), -53) * std::pow(10.0, static_cast<int>(rng() % 27) - 13);
    if (std::isfinite(x)) expect_twelve_digits(x);
  }
}

// A result judged against a number keeps the digits that tell it from that
// number where twelve would write it alike or across, on the side the
// procedure decided, up to the digits its double is trusted for.
TEST(ProcedureToolkit, ResultsKeepTheDigitsThatTellThemFromWhatTheyAreJudgedAgainst) {
  struct Case {
    double x;
    JudgedAgainst against;
    int most;
    const char* shown;
  };
  const Case cases[] = {
      {1.000000000001, {1.0, 1}, 15, "1.000000000001"},
      {0.999999999999, {1.0, -1}, 15, "0.999999999999"},
      {1.0000000000001, {1.0}, 15, "1.0000000000001"},
      {1.0, {1.0, 1}, 15, "1.0"},                          // on it, though decided above: the double holds no more
      {1.000000000001, {1.0, -1}, 15, "1.0"},              // on the other side than decided: twelve digits stand
      {1.000000000001, {1.0, 0}, 15, "1.0"},               // decided equal
      {1.0000000000000002, {1.0}, 15, "1.0"},              // more digits than a double of a few roundings is trusted for
      {1.0000000000000002, {1.0}, 17, "1.0000000000000002"},
      {0.49999999999999994, {0.5}, 17, "0.49999999999999994"},  // the double itself, not 0.4999999999999999
      {0.5, {0.6, -1}, 15, "0.5"},                         // apart at twelve digits already
      // Twelve digits across the number: 1000.0000000024596 would read 1000.0, below y0.
      {1000.0000000024596, {1000.000000001, 1}, 15, "1000.000000002"},
      {-1.000000000003, {-1.0}, 15, "-1.000000000003"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(show(finite_result_apart(make_float(c.x), {c.against}, c.most)), c.shown) << c.x;
  // Each number judged against asks for its own digits; the most stand.
  EXPECT_EQ(show(finite_result_apart(make_float(1.00000000000123), {{1.0}, {1.0000000000012}})), "1.00000000000123");
  // The exact value is asked for only where twelve digits meet the number.
  int asked = 0;
  const auto nearest = [&] {
    ++asked;
    return Val(0.49999999999999994);
  };
  EXPECT_EQ(show(finite_result_apart(Val(0.4999999999999999), {{0.5, -1}}, nearest)), "0.49999999999999994");
  EXPECT_EQ(show(finite_result_apart(Val(0.25), {{0.5, -1}}, nearest)), "0.25");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(show(finite_result_apart(failing("no"), {{0.5}}, nearest)), "Value(\"no\")");
  EXPECT_EQ(asked, 1);
}

// The digits that tell a value from the numbers beside it, decided on the
// doubles where their errors settle the sides and the digits, and left to
// the exact values (nothing) where they do not; and where the doubles do
// decide, the digits the exact values would give.
TEST(ProcedureToolkit, ValuesToldApartOnTheDoublesWhereTheySettleIt) {
  struct Case {
    double x;
    std::vector<Beside> against;
    const char* shown;  // nullptr: the doubles do not settle it
  };
  const Case cases[] = {
      {0.25, {{0.5}}, "0.25"},                             // clear of it
      {1.000000000001, {{1.0, false, 0, true}}, "1.000000000001"},  // a side the doubles tell, one more digit
      {0.999999999999, {{1.0, false, 0, true}}, "0.999999999999"},
      {1.000000000001, {{1.0}}, nullptr},                  // twelve digits write 1.0, which 1's exact value may not be
      {24.49999999999, {{24.5, false, 0, true}, {0.0}}, "24.49999999999"},  // twelve would write 24.5
      {24.49999999999, {{24.5}}, nullptr},                 // which a 24.5 known to its double's errors may not be
      {1.0000000000000002, {{1.0}}, nullptr},              // within their errors of one another
      {1.0000000000000002, {{1.0, false, 1}}, nullptr},    // the side known, but no digits of the doubles' say it
      {1.0000000000000002, {{1.0, true}}, "1.0"},          // beyond the 45th digit: alike
      {1.0000000000015, {{1.000000000001}}, nullptr},      // on a rounding of its own twelfth digit
      {-3.000000000007, {{-3.0}, {-3.0000000000069}}, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<Val> shown = told_apart_by_doubles(Val(c.x), std::span<const Beside>(c.against));
    if (c.shown == nullptr) {
      EXPECT_FALSE(shown) << c.x << " " << (shown ? show(*shown) : "");
    } else {
      ASSERT_TRUE(shown) << c.x;
      EXPECT_EQ(show(*shown), c.shown) << c.x;
    }
  }
  // Values a few units of the twelfth digit from a number its double holds,
  // and their doubles the values themselves: where the doubles settle it,
  // the exact digits give the same.
  std::mt19937_64 rng(171);
  int settled = 0;
  for (int i = 0; i < 2000; ++i) {
    const double a = std::ldexp(std::uniform_real_distribution<double>(1, 2)(rng),
                                std::uniform_int_distribution<int>(-30, 30)(rng));
    const double x = a * (1 + std::uniform_int_distribution<int>(-40, 40)(rng) * 1e-13);
    const std::optional<Val> fast = told_apart_by_doubles(Val(x), {{a, false, 0, true}});
    if (!fast) continue;
    ++settled;
    const Val exact = told_apart_output(finite_result(Val(x)), {Rational::from_double(a)}, [&] {
      return std::optional<std::string>(rational_digits(Rational::from_double(x)));
    });
    EXPECT_EQ(show(*fast), show(exact)) << x << " beside " << a;
  }
  EXPECT_GT(settled, 1000);
}

// A rational's digits: every one of a decimal's, over as many places as
// its denominator's larger count of 2s or 5s asks for, and the first 45 of
// any other.
TEST(ProcedureToolkit, RationalDigitsWriteADecimalWhole) {
  const struct {
    Rational q;
    const char* digits;
  } rows[] = {
      {Rational(3) / Rational(8), "375e-3"},
      {Rational(7) / Rational(250), "28e-3"},
      {Rational(-9) / Rational(20), "-45e-2"},
      {Rational(1) / Rational(625000), "16e-7"},
      {Rational(12), "12e-0"},
      {Rational(0), "0"},
      {Rational(1) / Rational(7), "142857142857142857142857142857142857142857142e-45"},
      {Rational(1) / Rational(6), "166666666666666666666666666666666666666666666e-45"},
  };
  for (const auto& row : rows) EXPECT_EQ(rational_digits(row.q), row.digits);
  // The smallest double: 1074 places, its digits those of 5^1074.
  const std::string tiny = rational_digits(Rational::from_double(0x1p-1074));
  EXPECT_EQ(tiny.substr(0, 18), "494065645841246544");
  EXPECT_EQ(tiny.substr(tiny.size() - 6), "e-1074");
}

// A value and the limit it nears, each with the digits that tell it from
// the other: the value's exact digits tell the limit from it alike however
// they are written (wide's "d.ddde-N", whole digits over a power of ten, a
// typed "0.333..."), and a value alike with the limit to 40 digits leaves
// both at twelve.
TEST(ProcedureToolkit, AValueAndItsLimitAreToldApartByEitherWritingOfTheValuesDigits) {
  const Rational third = Rational(1) / Rational(3);
  const struct {
    std::vector<std::string> writings;  // one value, written in turn each way
    Rational limit;
    const char *value, *limit_shown;
  } rows[] = {
      {{"3.33333333333333283333333333333333333333333333e-1", "333333333333333283333333333333333333333333333e-45",
        "0.333333333333333283333333333333333333333333333"},
       third, "0.333333333333", "0.3333333333333333"},
      {{"1.99999999999999870000000000000000000000000000e-1", "19999999999999987e-17", "0.19999999999999987"},
       Rational(1) / Rational(5), "0.1999999999999999", "0.2"},
      // Equal to the limit to 40 digits: alike, twelve digits each.
      {{"3.33333333333333333333333333333333333333333333e-1"}, third, "0.333333333333", "0.333333333333"},
  };
  for (const auto& row : rows) {
    for (const std::string& digits : row.writings) {
      const Val value = finite_result(Val(*parse_decimal_double(digits)));
      const Val limit = finite_result(Val(row.limit.to_double()));
      const ValueAndLimit shown = value_and_limit_shown(value, limit, row.limit, {Rational(7)}, [&] {
        return std::optional<std::string>(digits);
      });
      EXPECT_EQ(show(shown.value), row.value) << digits;
      EXPECT_EQ(show(shown.limit), row.limit_shown) << digits;
    }
  }
}

// Exact digits as wide and rational_digits write them are read at once, to
// the value the reading of typed text gives them; other texts are read as
// typed.
TEST(ProcedureToolkit, ExactDigitsReadAsTypedTextReadsThem) {
  for (const char* text : {"3.33333333333333283333333333333333333333333333e-1", "-1.25e-3", "125e-5", "-7e0", "0",
                           "1.00000000000000000001250000000000000000000000e0", "9.5e307", "2.5e-330", "12e-0",
                           "0.333333333333333283", "1_000", "1e+5", "-0.0", " 2.5"}) {
    const std::optional<Rational> typed = typed_text_value(text), read = exact_digits_value(text);
    ASSERT_EQ(typed.has_value(), read.has_value()) << text;
    if (typed) {
      EXPECT_EQ(mpq_equal(typed->raw(), read->raw()), 1) << text;
    }
  }
}

// Values next to a rounding of their own twelfth or thirteenth digit (a
// last digit 5 after them), beside a number some units of the twelfth
// digit below whose double is the number itself: where the doubles decide,
// every exact value within their error of the value (2^-46 of it) gets the
// same digits from its own exact digits, on both sides of the rounding and
// at both ends of the error; and a value whose error reaches across the
// rounding is left to the exact values.
TEST(ProcedureToolkit, ValuesNextToARoundingOfTheirDigitsAreDecidedOnlyWhereTheirErrorStaysOnOneSide) {
  std::mt19937_64 rng(1716);
  int settled = 0, left = 0;
  for (int i = 0; i < 300; ++i) {
    const int count = 12 + i % 2, power = std::uniform_int_distribution<int>(-20, 20)(rng);
    // A decimal of count + 1 digits ending in 5, between 1 and 10, scaled.
    const int64_t unit = std::uniform_int_distribution<int64_t>(100000000000, 999999999999)(rng);
    const double scale = std::pow(10.0, power);
    const double middle = (static_cast<double>(unit) * (count == 12 ? 10 : 100) + 5) *
                          std::pow(10.0, -(count == 12 ? 12 : 13)) * scale;
    const double error = 0x1p-46 * std::fabs(middle);
    const double a = middle * (1 - 5e-12);
    for (const double offset : {-2.5, -1.2, -0.9, -0.5, 0.0, 0.5, 0.9, 1.2, 2.5, 40.0, -40.0}) {
      const double x = middle + offset * error;
      const std::optional<Val> fast = told_apart_by_doubles(Val(x), {{a, false, 0, true}});
      // Across a rounding of the twelfth digit the doubles do not say which
      // twelve digits the exact value has.
      if (count == 12 && std::fabs(offset) < 1) {
        EXPECT_FALSE(fast) << x << " next to " << middle;
      }
      if (!fast) {
        ++left;
        continue;
      }
      ++settled;
      for (const double exact : {x - error, x, x + error}) {
        const Val shown = told_apart_output(finite_result(Val(exact)), {Rational::from_double(a)}, [&] {
          return std::optional<std::string>(rational_digits(Rational::from_double(exact)));
        });
        EXPECT_EQ(show(*fast), show(shown)) << exact << " within the error of " << x << " beside " << a;
      }
    }
  }
  EXPECT_GT(settled, 600);
  EXPECT_GT(left, 600);
}

// The helpers that keep a result whose intermediate values leave the doubles
// while the result itself does not.
// Numbers next to a power of ten show it where each lies within its own
// half unit of the twelfth digit: a unit below 1 is 1e-12, above it 1e-11.
TEST(ProcedureToolkit, AnIntervalAcrossAPowerOfTenShowsItWhereItsEndsRoundToIt) {
  const struct {
    double lo, hi;
    bool alike;
    const char* label;
  } rows[] = {
      {1 - 4e-13, 1 + 4e-12, true, "both ends show 1.0"},
      {1 - 6e-13, 1 + 1e-14, false, "0.9999999999994 shows 0.999999999999"},
      {1 - 1e-14, 1 + 6e-12, false, "1.000000000006 shows 1.00000000001"},
      {1 - 5e-14, 1 - 3e-14, true, "both ends below 1, both showing 1.0"},
      {1 + 1e-16, 1 + 4e-12, true, "both ends above 1, both showing 1.0"},
      {-1 - 4e-12, -1 + 4e-13, true, "the same below 0"},
      {1e-5 - 4e-18, 1e-5 + 4e-17, true, "a power below 1"},
      {1e20 - 4e7, 1e20 + 4e8, true, "a power above 1"},
      {0.12345678901, 0.12345678902, false, "no power between, and digits apart"},
      {0.5 - 1e-15, 0.5 + 1e-15, true, "no power between, and digits alike"},
      {-1e-14, 1e-14, false, "ends of two signs"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(shown_alike_across_decades(row.lo, row.hi), row.alike);
  }
}

TEST(ProcedureToolkit, ResultsInsideTheDoublesThroughIntermediatesOutsideThem) {
  const Val tenth = exact_fraction(Val(0.1));
  const struct {
    Val got;
    const char* expected;
    const char* label;
  } rows[] = {
      // The root of the exact value, rounded once.
      {exact_sqrt(Val(16)), "4.0", "a square"},
      {exact_sqrt(exact_fraction(Val(1e-300)) * exact_fraction(Val(1e-300))), "1e-300", "radicand 1e-600"},
      {exact_sqrt(exact_fraction(Val(1e300)) * exact_fraction(Val(1e300))), "1e+300", "radicand 1e600"},
      {exact_sqrt(Val(4) * tenth * tenth - Val(3) * tenth * tenth - tenth * tenth +
                  exact_fraction(Val(1)) / exact_fraction(Val(10000000000))),
       "1e-05", "a difference that cancels to 1e-10"},
      {exact_sqrt(Val(-1)), "Value(\"math domain error\")", "negative"},
      {exact_sqrt(Val(2.0)), "Type(\"an exact number is required\")", "a float"},
      // y e^x: the product while e^x is a double, else of three exponentials
      // of parts of x, within a unit of the last place of the exact value.
      {exp_times(Val(2.0), Val(1.0)), "5.43656365691809", "moderate"},
      {exp_times(Val(1e-300), Val(1000.0)), "1.9700711140170467e+134", "e^1000 beyond the doubles"},
      {exp_times(Val(-1e300), Val(-1000.0)), "-5.0759588975494566e-135", "e^-1000 below them"},
      {exp_times(Val(0.0), Val(1000.0)), "0.0", "y = 0"},
      {exp_times(Val(1e300), Val(1000.0)), "Value(\"the result overflows (exponent too large)\")", "product beyond"},
      {exp_times(Val(5e-324), Val(2000.0)), "Value(\"the result overflows (exponent too large)\")", "x beyond 1460"},
      {exp_times(Val(1.7e308), Val(-2000.0)), "0.0", "x below -1460"},
      // ln(a/b) by the quotient, or by two logarithms where it leaves them.
      {log_ratio(Val(300.0), Val(100.0)), "1.0986122886681098", "moderate"},
      {log_ratio(Val(1e-300), Val(1e300)), "-1381.5510557964274", "quotient 1e-600"},
      {log_ratio(Val(-1e300), Val(-1e-300)), "1381.5510557964274", "negative pair, quotient 1e600"},
      {log_ratio(Val(-1e300), Val(1e-300)), "Value(\"math domain error\")", "two signs"},
      // Whole turns taken away: 2 pi times the rest in [-1/2, 1/2].
      {turns_angle(exact_fraction(Val(1e30))), "0.0", "whole turns"},
      {turns_angle(exact_fraction(Val(1)) / 4 + exact_fraction(Val(1e20))), "1.5707963267948966", "a quarter turn beyond 1e20"},
      {turns_angle(exact_fraction(Val(-3)) / 4), "1.5707963267948966", "-3/4 is 1/4"},
  };
  for (const auto& row : rows) EXPECT_EQ(show(row.got), row.expected) << row.label;
  EXPECT_TRUE(moderate_magnitude(Val(1e-300)));
  EXPECT_FALSE(moderate_magnitude(Val(1e-301)));
  EXPECT_FALSE(moderate_magnitude(Val(0.0)));
  EXPECT_FALSE(moderate_magnitude(Val(2e300)));
  EXPECT_TRUE(is_real_number(make_int(3)));
  EXPECT_FALSE(is_real_number(make_float(std::nan(""))));
  EXPECT_FALSE(is_real_number(make_complex(1.0, 0.0)));
  EXPECT_EQ(show(Val(not_finite_error())), "Value(\"the result is not finite (it overflows)\")");
}

// Terms added in turn give, bit for bit, the sum of one addition at a time:
// for terms of one sign and of both, small beside the sum and large, exactly
// halfway between two units of a binade, zero, subnormal, and sums from zero
// through many binades, of either sign.
TEST(ProcedureToolkit, TermsAddedInTurnAreAddedOneAtATime) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  auto random_term = [&](int kind) {
    switch (kind) {
      case 0: return -std::fabs(unit(rng));                              // one sign, as logarithms below 1
      case 1: return unit(rng) * 40.0;                                   // both signs
      case 2: return std::ldexp(std::round(unit(rng) * 64.0) + 0.5, -30);  // halfway in the binades of 2^22
      case 3: return std::ldexp(unit(rng), -1060);                       // subnormal
      case 4: return 0.0;
      default: return std::ldexp(unit(rng), static_cast<int>(rng() % 80) - 40);
    }
  };
  int jumped = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::array<double, 4> terms;
    for (double& t : terms) t = random_term(static_cast<int>(rng() % (trial % 3 == 0 ? 6 : 2)));
    const double start = trial % 4 == 0 ? 0.0 : std::ldexp(unit(rng), static_cast<int>(rng() % 60) - 10);
    const size_t phase = rng() % 4;
    const uint64_t n = trial % 5 == 0 ? 1000000 : rng() % 20000;
    double expected = start;
    for (uint64_t k = 0; k < n; ++k) expected = expected + terms[(phase + k) % 4];
    const double got = add_in_turn(start, terms, phase, n);
    ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(expected))
        << "start " << start << ", phase " << phase << ", " << n << " terms " << terms[0] << " " << terms[1] << " "
        << terms[2] << " " << terms[3] << ": " << got << " against " << expected;
    jumped += n > 0 && got != start ? 1 : 0;
  }
  EXPECT_GT(jumped, 300);

  // Sums that cross the ends of their binades, upwards and downwards, of
  // either sign, by moves of a few units of the binade and less than one.
  for (double sign : {1.0, -1.0}) {
    for (int away = -6; away <= 6; ++away) {
      for (double towards : {1.0, -1.0}) {
        const double unit_at = std::ldexp(1.0, -52);  // the unit of [1, 2)
        const double start = sign * (1.0 + away * unit_at * (away < 0 ? 0.5 : 1.0));
        const std::array<double, 4> terms = {towards * sign * 0.3 * unit_at, towards * sign * 1.7 * unit_at,
                                             towards * sign * 2.6 * unit_at, -towards * sign * 0.8 * unit_at};
        for (uint64_t n : {40u, 4001u, 30000u}) {
          double expected = start;
          for (uint64_t k = 0; k < n; ++k) expected = expected + terms[k % 4];
          EXPECT_EQ(std::bit_cast<uint64_t>(add_in_turn(start, terms, 0, n)), std::bit_cast<uint64_t>(expected))
              << sign << " " << away << " " << towards << " " << n;
        }
      }
    }
  }
}

}  // namespace toolkit_test
}  // namespace vq
