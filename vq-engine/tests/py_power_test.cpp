/*
 * Pins down the power operator over its numeric kinds, and which kind each result has. The main
 * table sends pairs of operands through py_pow and compares text that names the kind, so 2 ** 62
 * as "int" and 2 ** 63 as "bigint" are told apart. Smaller tests then compare actual values where
 * that text is too coarse, and call complex_pow and float_pow directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "py/arith.h"
#include "py/text.h"
#include "numeric/pympf.h"
#include "symbolic/sym.h"
#include "test_values.h"

namespace py_power_test {

using vq::BigInt;
using vq::ComplexPair;
using vq::PyKind;
using vq::PyResult;
using vq::PyValue;
using vq::testval::sized::show;
using namespace vq::testval;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// A Fraction with denominator 1, for rows where a whole number must still take the Fraction route.
PyValue frac_big(const BigInt& n) { return vq::make_fraction(vq::Rational(n)); }

// Expected both for an exponent that doesn't fit 64 bits and for a result judged too large to
// compute, despite its wording.
const char* const kTooLong = "Unsupported(\"an integer beyond 64 bits\")";

// Results near the 64-bit edge change representation: (-2) ** 63 is exactly INT64_MIN and stays an
// int, while 2 ** 63 is one past INT64_MAX and widens.
TEST(Pow, Table) {
  struct Case {
    const char* label;
    PyValue a, b;
    // Kind name, a space, then the value; very large integers appear only as a bit count. An
    // expression has no kind name, which leaves the leading space in " x**2".
    std::string want;
  };
  // The integer size rows agree with a limit on bit length of the base times exponent: for 2 that
  // is 2 * 4194304 = 8388608, accepted, and one more is refused; for 3 it is 8000000 at exponent
  // 4000000 and 10000000 at 5000000. Bases 1 and -1 escape the limit, since only the exponent's
  // parity matters. A whole Fraction exponent keeps the result exact, so 2 ** Fraction(-1) is
  // Fraction(1, 2) while 2 ** -1 is 0.5. A negative finite float with a fractional exponent turns
  // complex, but -inf stays real.
  const std::vector<Case> cases = {
      // integers
      {"2 ** 10", i(2), i(10), "int 1024"},
      {"negative base", i(-3), i(3), "int -27"},
      {"2 ** -1 is a float", i(2), i(-1), "float 0.5"},
      {"0 ** 0", i(0), i(0), "int 1"},
      {"0 ** 5", i(0), i(5), "int 0"},
      {"0 ** -1", i(0), i(-1), "ZeroDivision"},
      {"(-1) ** (2**40)", i(-1), i(int64_t{1} << 40), "int 1"},
      {"(-1) ** odd big exponent", i(-1), big(BigInt::pow2(80) + BigInt(1)), "int -1"},
      {"1 ** huge", i(1), pow2(100), "int 1"},
      {"2 ** 62 is an int", i(2), i(62), "int 4611686018427387904"},
      {"-2 ** 63 fits", i(-2), i(63), "int -9223372036854775808"},
      {"2 ** 63 widens", i(2), i(63), "bigint 9223372036854775808"},
      {"2 ** 64 widens", i(2), i(64), "bigint 18446744073709551616"},
      {"bool base", vq::make_bool(true), i(5), "int 1"},
      {"2 ** (2**32)", i(2), i(int64_t{1} << 32), kTooLong},
      {"2 ** 4194304 is computed", i(2), i(4194304), "bigint <int of 4194305 bits>"},
      {"2 ** 4194305 refused", i(2), i(4194305), kTooLong},
      {"3 ** 4000000 is computed", i(3), i(4000000), "bigint <int of 6339851 bits>"},
      {"3 ** 5000000 refused", i(3), i(5000000), kTooLong},
      {"big base", big(BigInt::pow2(64)), i(2), "bigint 340282366920938463463374607431768211456"},
      {"big exponent beyond 64 bits", i(2), pow2(64), kTooLong},
      {"big base, negative exponent", big(BigInt::pow2(64)), i(-1), "float 5.421010862427522e-20"},
      {"big base beyond double, negative exponent", big(BigInt::pow(BigInt(10), 400)), i(-1), "Overflow"},
      {"negative big exponent", i(2), big(-BigInt::pow2(70)), "float 0.0"},
      // floats
      {"(-8.0) ** (1/3) is complex", f(-8.0), f(1.0 / 3.0), "complex (1.0000000000000002+1.7320508075688772j)"},
      {"10.0 ** 400", f(10.0), i(400), "Overflow"},
      {"0.0 ** -1.0", f(0.0), f(-1.0), "ZeroDivision"},
      {"-0.0 ** -inf is inf", f(-0.0), f(-kInf), "float inf"},
      {"nan ** 0", f(kNan), i(0), "float 1.0"},
      {"1.0 ** nan", f(1.0), f(kNan), "float 1.0"},
      {"2.0 ** nan", f(2.0), f(kNan), "float nan"},
      {"(-2.0) ** inf no Overflow", f(-2.0), f(kInf), "float inf"},
      {"-inf ** 0.5 is inf, not complex", f(-kInf), f(0.5), "float inf"},
      {"-inf ** -0.5 is 0.0", f(-kInf), f(-0.5), "float 0.0"},
      {"-inf ** 3.0 keeps the sign", f(-kInf), f(3.0), "float -inf"},
      {"inf ** 0.5", f(kInf), f(0.5), "float inf"},
      {"int ** float", i(4), f(0.5), "float 2.0"},
      {"negative float, integer exponent", f(-2.0), f(3.0), "float -8.0"},
      {"big int beyond double with float", big(BigInt::pow(BigInt(10), 400)), f(0.5), "Overflow"},
      // Fractions
      {"2 ** Fraction(-1)", i(2), frac(-1, 1), "Fraction Fraction(1, 2)"},
      {"2 ** Fraction(3)", i(2), frac(3, 1), "int 8"},
      {"Fraction(1, 2) ** 2", frac(1, 2), i(2), "Fraction Fraction(1, 4)"},
      {"Fraction(-2, 3) ** -3", frac(-2, 3), i(-3), "Fraction Fraction(-27, 8)"},
      {"Fraction ** 0", frac(5, 7), i(0), "Fraction Fraction(1, 1)"},
      {"Fraction(0) ** -1", frac(0, 1), i(-1), "ZeroDivision"},
      {"Fraction(2) ** 100001", frac(2, 1), i(100001), "Unsupported(\"an exact power beyond 100000\")"},
      {"Fraction(2) ** -100001", frac(2, 1), i(-100001), "Unsupported(\"an exact power beyond 100000\")"},
      {"Fraction exponent beyond 64 bits", i(2), frac_big(BigInt::pow2(64)), kTooLong},
      {"huge Fraction base", frac_big(BigInt::pow2(4000000)), i(2), kTooLong},
      {"4 ** Fraction(1, 2)", i(4), frac(1, 2), "float 2.0"},
      {"Fraction ** float", frac(1, 4), f(0.5), "float 0.5"},
      {"float ** Fraction(2)", f(1.5), frac(2, 1), "float 2.25"},
      {"Fraction ** str", frac(1, 2), vq::make_str("a"), "Type(\"a number is required\")"},
      {"str ** Fraction(2)", vq::make_str("a"), frac(2, 1), "Type(\"unsupported operand for **\")"},
      // complex
      {"(1+2j) ** 2", c(1, 2), i(2), "complex (-3+4j)"},
      {"(1+2j) ** -1", c(1, 2), i(-1), "complex (0.2-0.4j)"},
      {"0j ** -1", c(0, 0), i(-1), "ZeroDivision"},
      {"0j ** 1j", c(0, 0), c(0, 1), "ZeroDivision"},
      {"0j ** 0.5", c(0, 0), f(0.5), "complex 0j"},
      {"1j ** 0.5 through the polar form", c(0, 1), f(0.5), "complex (0.7071067811865476+0.7071067811865475j)"},
      {"1j ** 1j", c(0, 1), c(0, 1), "complex (0.20787957635076193+0j)"},
      {"complex overflow", c(1e300, 1e300), i(2), "Overflow"},
      // other stages and kinds
      {"mpf in double mode", mpf_of(2.0), i(3), "float 8.0"},
      {"mpf negative base to a float", mpf_of(-8.0), f(0.5), "Unsupported(\"a complex power (mpc) of a negative mpf\")"},
      {"expression", vq::sym_expr_value(vq::sym_symbol("x")), i(2), " x**2"},
      {"str", vq::make_str("a"), i(2), "Type(\"unsupported operand for **\")"},
      {"list", vq::make_list({}), i(2), "Type(\"unsupported operand for **\")"},
  };
  // Expectations don't stop the loop, so one run reports each failing row by its label.
  for (const Case& k : cases) EXPECT_EQ(show(vq::py_pow(k.a, k.b)), k.want) << k.label;
}

// Compares whole values, because the table sees only the bit count of such large results. Both
// exponents are the largest accepted ones in the table's terms: 4194304 for base 2 and 100000 for
// an exact Fraction power.
TEST(Pow, ExactAtTheGuard) {
  PyResult r = vq::py_pow(i(2), i(4194304));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->as_bigint(), BigInt::pow2(4194304));
  PyResult p = vq::py_pow(frac(2, 1), i(100000));
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->as_fraction(), vq::Rational(BigInt::pow2(100000)));
  // A negative exponent swaps numerator and denominator before cubing: (3/2) ** -3 = (2/3) ** 3 =
  // 8/27.
  PyResult q = vq::py_pow(frac(3, 2), i(-3));
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(q->as_fraction(), vq::Rational(BigInt(8), BigInt(27)));
}

TEST(ComplexPow, IntegerPowersMatchRepeatedProducts) {
  // (1+1j)**8 = 16 exactly by squaring; the polar form would leave rounding in
  // the imaginary part.
  vq::PyResultOf<ComplexPair> r = vq::complex_pow({1.0, 1.0}, {8.0, 0.0});
  ASSERT_TRUE(r.ok());
  // Exact equality is justified here: the squares run 2j, -4, 16, and each is representable
  // without rounding.
  EXPECT_EQ(r->re, 16.0);
  EXPECT_EQ(r->im, 0.0);
  // An exponent beyond 100 takes the polar form.
  r = vq::complex_pow({1.0, 0.0}, {101.0, 0.0});
  ASSERT_TRUE(r.ok());
  // Base 1 has modulus 1 and angle 0, so even the polar form gives exact parts and no tolerance is
  // needed.
  EXPECT_EQ(r->re, 1.0);
  EXPECT_EQ(r->im, 0.0);
}

// Overflow is reserved for finite operands with an infinite result. 2.0 ** 1024 is just past the
// largest double and reports it, while an infinity that comes from an infinite operand is a normal
// value.
TEST(FloatPow, NonFiniteInputsNeverOverflow) {
  EXPECT_EQ(show(vq::float_pow(kInf, 2.0)), "float inf");
  EXPECT_EQ(show(vq::float_pow(2.0, kInf)), "float inf");
  EXPECT_EQ(show(vq::float_pow(0.5, -kInf)), "float inf");
  EXPECT_EQ(show(vq::float_pow(-kInf, 3.0)), "float -inf");
  EXPECT_EQ(show(vq::float_pow(2.0, 1024.0)), "Overflow");
}

}  // namespace py_power_test
