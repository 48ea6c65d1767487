// Powers (exact rational powers, perfect-power extraction, their limits),
// function application, and stability of the canonical form.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "sym_test_util.h"
#include "thread_cpu.h"

namespace vq {
namespace sym_power_test {

using namespace symtest;

// The constructors evaluate while the table is being built, so the loop at the end only compares
// texts. The texts pin the exact structure, not just the value: 8**(-1/2) is written 1/4 *
// 2**(1/2), while the equal number (1/8)**(1/2) is written 1/2 * 2**(-1/2).
TEST(SymPow, WorkedResults) {
  SymExpr x = sym("x"), y = sym("y");
  // Shared by three rows: an even integer exponent drops the Abs, whatever its sign, while an odd
  // one has to keep it because x may be negative. The same reasoning makes sqrt(x**2) come out as
  // Abs(x) but sqrt(x**4) as plain x**2.
  SymExpr absx = ap(SymFunc::Abs, x);
  // Just above 100000, the limit of the reference loop in SplitPerfectPower. The square p*p is
  // recognised as a whole square, but p*p*2 = 20001200018 is not a square, so its root stays in
  // one piece.
  const BigInt p = BigInt(100003);
  struct Case {
    SymExpr got;
    const char* expected;
    const char* label;
  };
  // Rational exponents are worked as a perfect power times a leftover. For 8**(3/2), 8**3 = 512 =
  // 16**2 * 2, which gives 16 * 2**(1/2); for 8**(2/3), 8**2 = 64 = 4**3 leaves nothing over, so
  // the result is the bare 4.
  const Case cases[] = {
      {pw(x, num(0)), "1", "x**0"},
      {pw(sym_zoo(), num(0)), "1", "zoo**0 (exponent 0 before zoo)"},
      {pw(sym_nan(), num(0)), "nan", "nan**0"},
      {pw(num(1), x), "1", "1**x"},
      {pw(num(1), sym_zoo()), "1", "1**zoo"},
      {pw(sym_e(), x), "exp(x)", "E**x"},
      {pw(sym_e(), num(2)), "exp(2)", "E**2"},
      {pw(sym_e(), num(0)), "1", "E**0"},
      {pw(sym_e(), num(1)), "E", "E**1"},
      {pw(sym_zoo(), num(2)), "zoo", "zoo**2"},
      {pw(sym_zoo(), num(-1)), "0", "zoo**-1"},
      {pw(sym_zoo(), x), "nan", "zoo**x"},
      {pw(absx, num(2)), "Pow[x, 2]", "Abs(x)**2"},
      {pw(absx, num(-2)), "Pow[x, -2]", "Abs(x)**-2"},
      {pw(absx, num(3)), "Pow[Abs(x), 3]", "Abs(x)**3"},
      {sqrt_of(pw(x, num(2))), "Abs(x)", "sqrt(x**2)"},
      {sqrt_of(pw(x, num(4))), "Pow[x, 2]", "sqrt(x**4)"},
      {sqrt_of(pw(x, num(6))), "Pow[Abs(x), 3]", "sqrt(x**6)"},
      {sqrt_of(pw(x, num(3))), "Pow[Pow[x, 3], 1/2]", "sqrt(x**3) stays"},
      {sqrt_of(pw(sym_pi(), num(2))), "Pow[Pow[pi, 2], 1/2]", "sqrt(pi**2) keeps its root"},
      {sqrt_of(num(4)), "2", "sqrt(4)"},
      {sqrt_of(num(8)), "Mul[2, Pow[2, 1/2]]", "sqrt(8)"},
      {sqrt_of(num(12)), "Mul[2, Pow[3, 1/2]]", "sqrt(12)"},
      {pw(num(8), num(3, 2)), "Mul[16, Pow[2, 1/2]]", "8**(3/2)"},
      {pw(num(8), num(2, 3)), "4", "8**(2/3)"},
      {pw(num(8), num(-1, 2)), "Mul[1/4, Pow[2, 1/2]]", "8**(-1/2)"},
      {pw(num(1, 8), num(1, 2)), "Mul[1/2, Pow[2, -1/2]]", "(1/8)**(1/2)"},
      // Both leftovers in base order, as any later product puts them.
      {pw(num(3, 2), num(1, 2)), "Mul[Pow[2, -1/2], Pow[3, 1/2]]", "(3/2)**(1/2)"},
      {pw(num(12, 5), num(1, 2)), "Mul[2, Pow[3, 1/2], Pow[5, -1/2]]", "(12/5)**(1/2)"},
      {pw(num(2), num(1, 2)), "Pow[2, 1/2]", "2**(1/2)"},
      {pw(num(-8), num(1, 3)), "Pow[-8, 1/3]", "(-8)**(1/3) stays"},
      {pw(num(2), num(-2)), "1/4", "2**-2"},
      {pw(num(2, 3), num(-2)), "9/4", "(2/3)**-2"},
      {pw(num(-2), num(3)), "-8", "(-2)**3"},
      {pw(num(-1), num(INT64_MAX)), "-1", "(-1)**(2**63-1)"},
      {pw(num(0), num(2)), "0", "0**2"},
      {pw(num(0), num(-1)), "zoo", "0**-1"},
      {pw(num(0), num(1, 2)), "0", "0**(1/2)"},
      {pw(num(0), num(-1, 2)), "zoo", "0**(-1/2)"},
      {pw(num(0), x), "Pow[0, x]", "0**x"},
      {pw(pw(x, num(2)), num(3)), "Pow[x, 6]", "(x**2)**3"},
      {pw(sqrt_of(x), num(2)), "x", "sqrt(x)**2"},
      {pw(mul({num(2), x}), num(2)), "Mul[4, Pow[x, 2]]", "(2*x)**2"},
      {pw(mul({x, y}), num(-1)), "Mul[Pow[x, -1], Pow[y, -1]]", "(x*y)**-1"},
      {pw(ap(SymFunc::Exp, x), num(2)), "exp(Mul[2, x])", "exp(x)**2"},
      {pw(add({x, num(1)}), num(2)), "Pow[Add[1, x], 2]", "(x + 1)**2 is not expanded"},
      {pw(num(2), num(64)), "18446744073709551616", "2**64 exact"},
      {pw(num(2), sym_num(SymNum(BigInt::pow2(64)))), "Pow[2, 18446744073709551616]", "2**(2**64) stays"},
      {sqrt_of(sym_num(SymNum(p * p))), "100003", "root of a prime square past the trial bound"},
      {sqrt_of(sym_num(SymNum(p * p * BigInt(2)))), "Pow[20001200018, 1/2]", "twice that square stays"},
      {pw(num(1000), num(1, 1000000007)), "Pow[1000, 1/1000000007]", "huge root degree"},
      {pw(num(2), sym_num(SymNum::ratio(BigInt(1), BigInt::pow2(32)))), "Pow[2, 1/4294967296]",
       "root degree of 2**32 stays"},
  };
  for (const Case& c : cases) EXPECT_EQ(dump(c.got), c.expected) << c.label;
}

// split_perfect_power(n, q) yields a pair (a, r) with n = a**q * r, where a takes as much as it
// can: 72 with q = 3 gives 2 and 9, since 2**3 * 9 = 72. Fixed cases come first, then a comparison
// with a slow reference.
TEST(SymPow, SplitPerfectPower) {
  struct Case {
    BigInt n;
    uint64_t q;
    // Expected root and leftover as decimal text, compared with to_decimal(), so that a large
    // value needs no integer literal.
    const char *a, *r;
  };
  const BigInt p(100003);
  // The high roots check that size alone can settle the answer: 1000 has 10 bits, far too few for
  // a power of degree 1000000007, so a is 1. In the row with 6**40 the root is 6**5 = 7776,
  // because 40 / 8 = 5.
  const Case cases[] = {
      {BigInt(12), 2, "2", "3"},
      {BigInt(1), 2, "1", "1"},
      {BigInt(72), 3, "2", "9"},
      {BigInt(2) * BigInt(2) * BigInt(2), 3, "2", "1"},
      {BigInt(27), 3, "3", "1"},  // 3**3 with few bits to spare
      {p * p, 2, "100003", "1"},
      {p * p * BigInt(2), 2, "1", "20001200018"},
      {BigInt::pow(BigInt(6), 40) * BigInt(5), 8, "7776", "5"},
      {BigInt(1000), 1000000007, "1", "1000"},
      {BigInt::pow2(4096), 4096, "2", "1"},
  };
  for (const Case& c : cases) {
    // Both halves are checked, since a wrong split could still have one of them right.
    auto [a, r] = split_perfect_power(c.n, c.q);
    EXPECT_EQ(a.to_decimal(), c.a) << c.n.to_decimal() << " q=" << c.q;
    EXPECT_EQ(r.to_decimal(), c.r) << c.n.to_decimal() << " q=" << c.q;
  }
  // Against trial division by every integer below the bound: numerators of
  // doubles (the grid of a figure, typed inputs), powers of small primes
  // and composites, a prime just below the bound squared, and products
  // with a large prime, for square, cube and high roots.
  auto by_every_integer = [](const BigInt& n, uint64_t q) {
    // a**q * r == n holds throughout: each step that divides r by d**q also multiplies a by d.
    BigInt a(1), r = n;
    // Composite values of d do no harm. By the time d = 6 is tried, the powers of 2 and 3 have
    // already been taken out, so 6**q can no longer divide r.
    for (uint64_t d = 2; d < 100000; ++d) {
      // Once d*d exceeds r, no d**q with q >= 2 can divide it, and larger d cannot either. The
      // roots tried below start at 2, which this shortcut relies on. It also ends the loop as soon
      // as r reaches 1.
      if (mpz_cmp_ui(r.raw(), d * d) < 0) break;
      // Bit length of d. The builtin is undefined for 0, but d starts at 2.
      const uint64_t dbits = 64 - static_cast<uint64_t>(__builtin_clzll(d));
      // d is at least 2**(dbits - 1), so d**q has more than (dbits - 1) * q bits and would exceed
      // r. With q = 64 and d = 2 that is 1 * 64, which stops at once for an r of up to 64 bits.
      // The product is widened to 128 bits so a large q cannot wrap it, and the test comes before
      // the power is computed.
      if (static_cast<unsigned __int128>(dbits - 1) * q >= r.bit_length()) break;
      const BigInt dq = BigInt::pow(BigInt(static_cast<int64_t>(d)), q);
      // Repeats because one d may come out several times: 2**9 with q = 3 gives up 2**3 three
      // times, adding 8 to the root.
      while (mpz_divisible_p(r.raw(), dq.raw())) {
        // mpz_divexact is only correct when the division leaves no remainder, which the loop
        // condition has just established.
        mpz_divexact(r.raw(), r.raw(), dq.raw());
        a *= BigInt(static_cast<int64_t>(d));
      }
    }
    // What is left may be the q-th power of a number past the trial bound. A root of 2 or more
    // needs r >= 2**q, which has q + 1 bits, so a shorter r is skipped.
    if (r > BigInt(1) && r.bit_length() > q) {
      BigInt s;
      // mpz_root returns nonzero only for an exact root. Otherwise s holds a truncated root and is
      // dropped, leaving r as it was.
      if (mpz_root(s.raw(), r.raw(), q) != 0) {
        a *= s;
        r = BigInt(1);
      }
    }
    return std::pair{a, r};
  };
  std::vector<BigInt> ns;
  for (double x : {3.03, 1.32, 0.35714285714285715, 2.35, 6.8e15, 1e-300, 12345.678}) {
    int exponent = 0;
    // frexp gives a fraction in [0.5, 1) and scaling by 2**53 turns it into a whole number below
    // 2**53, so the cast loses nothing. The exponent is discarded, as only the digits of the
    // mantissa matter for factoring.
    ns.push_back(BigInt(static_cast<int64_t>(std::ldexp(std::frexp(x, &exponent), 53))));
  }
  // 210**9 * 11 mixes four primes: with q = 2 the root is 210**4 and the leftover is 210 * 11 =
  // 2310.
  ns.push_back(BigInt::pow(BigInt(2 * 3 * 5 * 7), 9) * BigInt(11));
  // The prime 99991 has to be found by trial here. With q = 2 the factor 6**3 leaves a 6 behind,
  // so the remainder is not a whole square, and the split is 6 * 99991 = 599946 and 6.
  ns.push_back(BigInt::pow(BigInt(99991), 2) * BigInt::pow(BigInt(6), 3));
  // The opposite case: with q = 2, 12**7 gives 2**7 * 3**3 = 3456 and leaves a 3, so p*p stays
  // inside the leftover 3 * p*p.
  ns.push_back(BigInt::pow(BigInt(12), 7) * p * p);
  // With q = 5 this is 36 and the leftover 1000003; with q = 2 it is 6**5 = 7776 and the same
  // leftover.
  ns.push_back(BigInt::pow(BigInt(36), 5) * BigInt(1000003));
  for (const BigInt& n : ns)
    for (uint64_t q : {2u, 3u, 5u, 64u}) {
      const auto [a, r] = split_perfect_power(n, q);
      const auto [ea, er] = by_every_integer(n, q);
      EXPECT_EQ(a.to_decimal(), ea.to_decimal()) << n.to_decimal() << " q=" << q;
      EXPECT_EQ(r.to_decimal(), er.to_decimal()) << n.to_decimal() << " q=" << q;
    }
}

// Nested exact powers used to grow without bound; past the bit limit the
// power stays unevaluated, and quickly.
TEST(SymPow, ExactPowersAreBounded) {
  // Taken before the first power, so the limit at the end covers the huge exponents too, which
  // have to be refused without being computed.
  const double start = thread_cpu_seconds();
  // 2**k has k + 1 bits, hence the + 1. This is the largest exponent of 2 still worked out
  // exactly; the next line asks for one more and gets an unevaluated Pow.
  EXPECT_EQ(pw(num(2), num(static_cast<int64_t>(kSymMaxPowerBits))).num().num().bit_length(), kSymMaxPowerBits + 1);
  EXPECT_EQ(dump(pw(num(2), num(static_cast<int64_t>(kSymMaxPowerBits) + 1))), "Pow[2, 4194305]");
  // A negative exponent turns the fraction over, so working this out would mean
  // 3**1000000000000000.
  EXPECT_EQ(dump(pw(num(1, 3), num(-1000000000000000))), "Pow[1/3, -1000000000000000]");
  EXPECT_EQ(dump(pw(num(10), num(1000000000000000, 7))), "Pow[10, 1000000000000000/7]");
  SymExpr e = num(10);
  // Six passes reach 10**(8**6), about 870,000 bits. The seventh would need about 7 million, past
  // the limit of 4194304, so it leaves a Pow, and the later passes only multiply its exponent by
  // 8.
  for (int i = 0; i < 12; ++i) e = pw(e, num(8));
  // (10**8)**8 ... is exact while it fits; beyond, the exponents multiply.
  ASSERT_TRUE(e.is(SymTag::Pow));
  // The base is a plain number rather than another Pow, which shows that the later powers were
  // merged instead of nested.
  EXPECT_TRUE(e.base().is(SymTag::Number));
  EXPECT_LE(e.base().num().num().bit_length(), kSymMaxPowerBits);
  // An exponent of 0 gives 1 even when the base is a power too large to work out.
  EXPECT_EQ(pw(e, num(0)).num(), SymNum(1));
  EXPECT_LT(thread_cpu_seconds() - start, scaled_time_bound(20));
}

TEST(SymApply, ExactValuesAndSymmetry) {
  SymExpr x = sym("x"), y = sym("y");
  SymExpr pi = sym_pi();
  // Builds n/d * pi through mul, so the functions receive the same canonical product a caller
  // would pass: pik(1, 5) is Mul[1/5, pi].
  auto pik = [&](int64_t n, int64_t d) { return mul({num(n, d), pi}); };
  using F = SymFunc;
  struct Case {
    SymExpr got;
    const char* expected;
    const char* label;
  };
  // Angles are reduced by whole turns: -13/4 + 4 = 3/4, so sin(-13*pi/4) is sin(3*pi/4) = 2**(1/2)
  // / 2. For signs, just the second of 2*x - 3*y and -2*x + 3*y is negated, so both rows end with
  // the same inner sum and differ by a factor of -1.
  const Case cases[] = {
      {ap(F::Sin, pi), "0", "sin(pi)"},
      {ap(F::Cos, pi), "-1", "cos(pi)"},
      {ap(F::Sin, pik(1, 6)), "1/2", "sin(pi/6)"},
      {ap(F::Cos, pik(1, 3)), "1/2", "cos(pi/3)"},
      {ap(F::Sin, pik(1, 4)), "Mul[1/2, Pow[2, 1/2]]", "sin(pi/4)"},
      {ap(F::Cos, pik(1, 6)), "Mul[1/2, Pow[3, 1/2]]", "cos(pi/6)"},
      {ap(F::Tan, pik(1, 4)), "1", "tan(pi/4)"},
      {ap(F::Tan, pik(1, 3)), "Pow[3, 1/2]", "tan(pi/3)"},
      {ap(F::Tan, pik(1, 6)), "Mul[1/3, Pow[3, 1/2]]", "tan(pi/6)"},
      {ap(F::Tan, pik(1, 2)), "zoo", "tan(pi/2)"},
      {ap(F::Sec, pik(1, 2)), "zoo", "sec(pi/2)"},
      {ap(F::Sec, pik(1, 4)), "Pow[2, 1/2]", "sec(pi/4)"},
      {ap(F::Cot, num(0)), "zoo", "cot(0)"},
      {ap(F::Cot, pi), "zoo", "cot(pi)"},
      // cos over sin, not sin over cos: sqrt(3), where tan(pi/6) is sqrt(3)/3.
      {ap(F::Cot, pik(1, 6)), "Pow[3, 1/2]", "cot(pi/6)"},
      {ap(F::Csc, pik(1, 6)), "2", "csc(pi/6)"},
      {ap(F::Csc, pi), "zoo", "csc(pi)"},
      {ap(F::Csc, num(0)), "zoo", "csc(0)"},
      {ap(F::Sin, pik(7, 6)), "-1/2", "sin(7*pi/6)"},
      {ap(F::Cos, pik(2, 3)), "-1/2", "cos(2*pi/3)"},
      {ap(F::Sin, pik(11, 6)), "-1/2", "sin(11*pi/6)"},
      {ap(F::Sin, pik(-13, 4)), "Mul[1/2, Pow[2, 1/2]]", "sin(-13*pi/4)"},
      {ap(F::Cos, pik(1001, 1)), "-1", "cos(1001*pi)"},
      {ap(F::Sin, pik(1, 5)), "sin(Mul[1/5, pi])", "sin(pi/5) has no exact value"},
      {ap(F::Sin, pik(-1, 5)), "Mul[-1, sin(Mul[1/5, pi])]", "sin(-pi/5)"},
      {ap(F::Sin, sym_neg(x)), "Mul[-1, sin(x)]", "sin(-x)"},
      {ap(F::Cos, sym_neg(x)), "cos(x)", "cos(-x)"},
      {ap(F::Sec, sym_neg(x)), "sec(x)", "sec(-x)"},
      {ap(F::Sin, num(-2)), "Mul[-1, sin(2)]", "sin(-2)"},
      {ap(F::Sin, add({sym_neg(x), sym_neg(y)})), "Mul[-1, sin(Add[x, y])]", "sin(-x - y)"},
      {ap(F::Sin, add({x, sym_neg(y)})), "sin(Add[x, Mul[-1, y]])", "sin(x - y)"},
      {ap(F::Sin, add({sym_neg(x), y})), "sin(Add[y, Mul[-1, x]])", "sin(-x + y)"},
      {ap(F::Sin, add({mul({num(2), x}), mul({num(-3), y})})), "sin(Add[Mul[-3, y], Mul[2, x]])",
       "sin(2*x - 3*y) stays"},
      {ap(F::Sin, add({mul({num(-2), x}), mul({num(3), y})})), "Mul[-1, sin(Add[Mul[-3, y], Mul[2, x]])]",
       "sin(-2*x + 3*y)"},
      {ap(F::Asin, num(1)), "Mul[1/2, pi]", "asin(1)"},
      {ap(F::Asin, num(-1)), "Mul[-1/2, pi]", "asin(-1)"},
      {ap(F::Atan, num(1)), "Mul[1/4, pi]", "atan(1)"},
      {ap(F::Atan, num(-1)), "Mul[-1/4, pi]", "atan(-1)"},
      {ap(F::Acos, num(0)), "Mul[1/2, pi]", "acos(0)"},
      {ap(F::Acos, num(1)), "0", "acos(1)"},
      {ap(F::Acos, num(-1)), "pi", "acos(-1)"},
      {ap(F::Acos, sym_neg(x)), "acos(Mul[-1, x])", "acos(-x) has no symmetry"},
      {ap(F::Sinh, num(0)), "0", "sinh(0)"},
      {ap(F::Cosh, num(0)), "1", "cosh(0)"},
      {ap(F::Tanh, sym_neg(x)), "Mul[-1, tanh(x)]", "tanh(-x)"},
      {ap(F::Cosh, sym_neg(x)), "cosh(x)", "cosh(-x)"},
      {ap(F::Exp, num(0)), "1", "exp(0)"},
      {ap(F::Exp, num(1)), "E", "exp(1)"},
      {ap(F::Exp, ap(F::Log, x)), "x", "exp(log(x))"},
      {ap(F::Log, ap(F::Exp, x)), "x", "log(exp(x))"},
      {ap(F::Log, sym_e()), "1", "log(E)"},
      {ap(F::Log, num(1)), "0", "log(1)"},
      {ap(F::Log, num(0)), "zoo", "log(0)"},
      {ap(F::Log, num(-1)), "log(-1)", "log(-1) stays"},
      {ap(F::Exp, num(2)), "exp(2)", "exp(2) stays"},
      {ap(F::Abs, num(-3)), "3", "Abs(-3)"},
      {ap(F::Abs, sym_neg(x)), "Abs(x)", "Abs(-x)"},
      {ap(F::Abs, ap(F::Abs, x)), "Abs(x)", "Abs(Abs(x))"},
      {ap(F::Abs, pw(x, num(2))), "Pow[x, 2]", "Abs(x**2)"},
      {ap(F::Abs, pw(x, num(3))), "Abs(Pow[x, 3])", "Abs(x**3)"},
      {ap(F::Sin, sym_zoo()), "nan", "sin(zoo)"},
      {ap(F::Exp, sym_zoo()), "nan", "exp(zoo)"},
      {ap(F::Log, sym_zoo()), "zoo", "log(zoo)"},
      {ap(F::Abs, sym_zoo()), "zoo", "Abs(zoo)"},
      {ap(F::Sin, sym_nan()), "nan", "sin(nan)"},
  };
  for (const Case& c : cases) EXPECT_EQ(dump(c.got), c.expected) << c.label;
}

TEST(SymApply, NegationHelpers) {
  SymExpr x = sym("x"), y = sym("y");
  EXPECT_TRUE(has_leading_minus(sym_neg(x)));
  // The constant 5 is passed over: the sign of the term after it decides. In x - y the first term
  // is x, so the minus further on does not count.
  EXPECT_TRUE(has_leading_minus(add({num(5), sym_neg(x)})));
  EXPECT_FALSE(has_leading_minus(add({x, sym_neg(y)})));
  EXPECT_FALSE(has_leading_minus(num(3)));
  // try_negate returns an optional holding the negated expression, so -2 gives 2. It is
  // dereferenced without a check only for inputs that must have a value.
  EXPECT_EQ(dump(*try_negate(num(-2))), "2");
  EXPECT_EQ(dump(*try_negate(add({sym_neg(x), sym_neg(y)}))), "Add[x, y]");
  // With mixed signs there is nothing to gain, as negating x - y only moves the minus to the other
  // term, so the result is empty.
  EXPECT_FALSE(try_negate(add({x, sym_neg(y)})).has_value());
  // The argument is the multiple of pi, not the angle: -1/2 stands for sin(-pi/2) = -1. A multiple
  // without a listed value, such as 1/12, gives an empty optional.
  EXPECT_EQ(dump(*sin_of_pi_multiple(SymNum::ratio(-1, 2))), "-1");
  EXPECT_FALSE(sin_of_pi_multiple(SymNum::ratio(1, 12)).has_value());
  EXPECT_EQ(rational_abs(SymNum::ratio(-7, 3)), SymNum::ratio(7, 3));
}

// The canonical form is a fixed point of the constructors: rebuilding an
// expression from its parts gives the same structure, so e - e is 0. The
// leftover roots of rational powers used to be re-powered by any product
// ((1/8)**(1/2) = 2**(-1/2)/2 came back as 2**(1/2)/4).
TEST(SymStable, RebuildingGivesTheSameForm) {
  SymExpr x = sym("x"), y = sym("y");
  // The list mixes extracted factors, leftover roots and powers nested in products, sums and
  // functions. In (5/72)**(-2/3), for instance, 72**2 = 5184 = 12**3 * 3, so a factor 12 comes out
  // and a root of 3 remains.
  const SymExpr exprs[] = {
      pw(num(1, 8), num(1, 2)),
      pw(num(1, 2), num(1, 2)),
      pw(num(3, 2), num(1, 2)),
      pw(num(12, 5), num(1, 2)),
      pw(num(2, 3), num(1, 3)),
      pw(num(8), num(-1, 2)),
      pw(num(5, 72), num(-2, 3)),
      pw(num(-8), num(1, 3)),
      mul({pw(num(3, 2), num(1, 2)), x}),
      add({pw(num(1, 8), num(1, 2)), x, mul({pw(num(5), num(-3, 4)), y})}),
      ap(SymFunc::Sin, mul({pw(num(1, 8), num(1, 2)), sym_pi()})),
      pw(num(1, 8), mul({num(1, 2), x})),
      mul({pw(num(8), num(1, 4)), pw(num(8), num(1, 4)), pw(num(2), num(1, 3))}),
      mul({ap(SymFunc::Exp, x), pw(add({x, num(1)}), num(-1, 2)), sym_pi()}),
      sym_neg(add({x, num(1)})),
      ap(SymFunc::Tan, mul({num(1, 6), sym_pi()})),
  };
  for (const SymExpr& e : exprs) {
    // Terms cancel only if both have the same structure once their coefficients are split off, so
    // a factor rewritten by sym_neg would leave a nonzero sum. Both argument orders are tried
    // because the sum must not depend on them.
    EXPECT_EQ(dump(add({e, sym_neg(e)})), "0") << dump(e);
    EXPECT_EQ(dump(add({sym_neg(e), e})), "0") << dump(e);
    // For a sum, sym_neg spreads the -1 over the terms, -(x + 1) = -1 - x, so the second negation
    // has to restore each term.
    EXPECT_EQ(dump(sym_neg(sym_neg(e))), dump(e));
    // Multiplying by 1 or adding 0 changes no value but sends e through the constructor again.
    EXPECT_EQ(dump(mul({e, num(1)})), dump(e));
    EXPECT_EQ(dump(add({e, num(0)})), dump(e));
    // The stored factors are already canonical, so multiplying them again must neither merge nor
    // reorder them.
    if (e.is(SymTag::Mul)) {
      EXPECT_EQ(dump(mul(e.args())), dump(e)) << "factors rebuilt";
    }
    if (e.is(SymTag::Add)) {
      EXPECT_EQ(dump(add(e.args())), dump(e)) << "terms rebuilt";
    }
    // Coefficients are collected across three terms, 1 + 1 - 2 = 0. When e is a sum, the 2 is
    // spread over its terms, so they have to cancel one by one.
    EXPECT_EQ(dump(add({e, e, sym_neg(mul({num(2), e}))})), "0") << dump(e);
  }
}

}  // namespace sym_power_test
}  // namespace vq
