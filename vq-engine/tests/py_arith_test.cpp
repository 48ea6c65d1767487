/*
 * Checks the arithmetic operators on runtime values: which kind a result has, when integers widen
 * or narrow, and which error is given for operands that don't fit. Rows of operands go through one
 * operator, and the result, success or failure, is turned into a line of text that must match
 * exactly, kind included. Further tests cover what text can't show, such as whether a list was
 * extended in place. The work-step tests rely on a counter and a limit shared by all operator
 * calls, so they measure differences and take the limit off again before they end. The last test
 * covers products over integer ranges.
 */
#include "py/arith.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "symbolic/poly.h"
#include "numeric/pympf.h"
#include "py/text.h"
#include "symbolic/sym.h"
#include "test_values.h"

namespace py_arith_test {

using vq::BigInt;
using vq::PyKind;
using vq::PyResult;
using vq::PyValue;
using vq::testval::sized::show;
using namespace vq::testval;

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// An exponent such as 400 gives an integer beyond the largest double, about 1.8e308, which is what
// the overflow rows need.
PyValue pow10(uint64_t k) { return big(BigInt::pow(BigInt(10), k)); }
PyValue dict() { return vq::make_dict({{i(1), i(2)}}); }
PyValue sym_x() { return vq::sym_expr_value(vq::sym_symbol("x")); }
// Coefficients are stored constant term first, so 0 then 1 is the polynomial x.
PyValue poly_x() {
  vq::Poly p;
  p.coeffs.emplace_back(0);
  p.coeffs.emplace_back(1);
  p.generator = vq::make_rc<vq::SharedText>("x");
  return vq::poly_value(std::move(p));
}

using BinaryOp = PyResult (*)(const PyValue&, const PyValue&);

// want holds the kind followed by the printed value, such as "int 5", or the error alone. The kind
// tells int from bigint, which would otherwise print alike. Expressions and polynomials are shown
// without a kind name, hence the leading space in their rows.
struct BinaryCase {
  const char* label;
  PyValue a, b;
  const char* want;
};

// EXPECT rather than ASSERT lets the rest of the table run after a mismatch, and the label says
// which row failed.
void run_table(BinaryOp op, const std::vector<BinaryCase>& cases) {
  for (const BinaryCase& k : cases) EXPECT_EQ(show(op(k.a, k.b)), k.want) << k.label;
}

// An integer result is an int whenever it fits 64 bits, whatever the operands were: 2^62 + 2^62 =
// 2^63 is one too large and widens, while 2^64 + (5 - 2^64) narrows back to 5. Fractions stay
// exact with integers and give way to floats. A big integer that has no double is an overflow
// error, yet two finite floats that exceed the range just give inf.
TEST(Add, Table) {
  run_table(vq::py_add, {
      {"64-bit sum", i(2), i(3), "int 5"},
      {"2**62 + 2**62 widens", i(int64_t{1} << 62), i(int64_t{1} << 62), "bigint 9223372036854775808"},
      {"min + -1 widens", i(kMin), i(-1), "bigint -9223372036854775809"},
      {"big sum narrows back", pow2(64), big(-BigInt::pow2(64) + BigInt(5)), "int 5"},
      {"bools are ints", b(true), b(true), "int 2"},
      {"int and float", i(1), f(2.5), "float 3.5"},
      {"Fraction and int", frac(1, 2), i(1), "Fraction Fraction(3, 2)"},
      {"Fraction and float is a float", frac(1, 2), f(0.5), "float 1.0"},
      {"Fraction and complex", frac(1, 2), c(1, 1), "complex (1.5+1j)"},
      {"complex parts", c(1, 2), i(1), "complex (2+2j)"},
      {"big int beyond double with a float", pow10(400), f(1.0), "Overflow"},
      {"float overflow is inf", f(1e308), f(1e308), "float inf"},
      {"mpf in double mode", mpf_of(1.0), i(1), "float 2.0"},
      {"mpf with a str", mpf_of(1.0), s("a"), "Type(\"unsupported operand type(s) for +\")"},
      {"str", s("ab"), s("cd"), "str 'abcd'"},
      {"list", list({i(1)}), list({i(2), s("x")}), "list [1, 2, 'x']"},
      {"tuple", tuple({i(1)}), tuple({i(2)}), "tuple (1, 2)"},
      {"list and tuple", list({i(1)}), tuple({i(1)}), "Type(\"unsupported operand for +\")"},
      {"str and int", s("a"), i(1), "Type(\"unsupported operand for +\")"},
      {"none", vq::make_none(), vq::make_none(), "Type(\"unsupported operand for +\")"},
      {"expression", sym_x(), i(1), " x + 1"},
      {"polynomial on the right", i(1), poly_x(), " Poly(x + 1, x, domain='QQ')"},
  });
}

// Lists and sets subtract to a set, so duplicates and order are lost: [1, 2, 1] - [2] is {1}.
// Members match by value across kinds, which is why 1 is removed by 1.0 and 2.0 by 2.
TEST(Sub, Table) {
  run_table(vq::py_sub, {
      {"64-bit difference", i(2), i(5), "int -3"},
      {"min - 1 widens", i(kMin), i(1), "bigint -9223372036854775809"},
      {"max - -1 widens", i(kMax), i(-1), "bigint 9223372036854775808"},
      {"2**63 - 1 narrows", pow2(63), i(1), "int 9223372036854775807"},
      {"float", f(1.5), i(1), "float 0.5"},
      {"Fractions", frac(1, 2), frac(1, 3), "Fraction Fraction(1, 6)"},
      {"complex", c(1, 2), c(3, 5), "complex (-2-3j)"},
      {"list minus list is a set", list({i(1), i(2), i(1)}), list({i(2)}), "set {1}"},
      {"set minus list", set({i(1), i(2)}), list({i(1)}), "set {2}"},
      {"equal across kinds", list({i(1), f(2.0), s("a")}), set({f(1.0), i(2)}), "set {'a'}"},
      {"nothing left", list({i(1)}), list({i(1)}), "set set()"},
      {"dict minus dict", dict(), dict(), "Type(\"unsupported operand for -\")"},
      {"str", s("a"), s("a"), "Type(\"unsupported operand for -\")"},
      {"expression", i(1), sym_x(), " -x + 1"},
  });
}

// Size limits are tested on both sides: 2^4194302 times 2 is 2^4194303, which has exactly the
// 4194304 bits allowed, and one more doubling is refused. Repeating a str or list is limited too,
// where the count alone may overflow 64 bits when multiplied by the length. Empty ones accept the
// largest count because the result stays empty.
TEST(Mul, Table) {
  run_table(vq::py_mul, {
      {"64-bit product", i(-4), i(5), "int -20"},
      {"max * 2 widens", i(kMax), i(2), "bigint 18446744073709551614"},
      {"min * -1 widens", i(kMin), i(-1), "bigint 9223372036854775808"},
      {"big product narrows", pow2(64), i(0), "int 0"},
      {"product of exactly 4194304 bits", pow2(4194302), i(2), "bigint <int of 4194304 bits>"},
      {"product over 4194304 bits", pow2(4194303), i(2), "Unsupported(\"an integer beyond 64 bits\")"},
      {"two huge factors refused", pow2(3000000), pow2(3000000), "Unsupported(\"an integer beyond 64 bits\")"},
      {"complex", c(1, 2), c(3, 4), "complex (-5+10j)"},
      {"Fraction stays a Fraction", frac(1, 3), i(3), "Fraction Fraction(1, 1)"},
      {"Fraction and float", frac(1, 4), f(2.0), "float 0.5"},
      {"int and float", i(2), f(1.5), "float 3.0"},
      {"int zero times a negative float", i(0), f(-1.0), "float -0.0"},
      {"int of 53 bits with a float", i(9007199254740992), f(0.5), "float 4503599627370496.0"},
      {"int beyond 53 bits rounded first", f(1.0), i(9007199254740993), "float 9007199254740992.0"},
      {"str * int", s("ab"), i(3), "str 'ababab'"},
      {"int * str", i(2), s("é"), "str 'éé'"},
      {"str * 0", s("ab"), i(0), "str ''"},
      {"str * bool", s("ab"), b(true), "Type(\"unsupported operand for *\")"},
      {"str * float", s("ab"), f(2.0), "Type(\"unsupported operand for *\")"},
      {"str * big int", s("ab"), pow2(70), "Unsupported(\"an integer beyond 64 bits\")"},
      {"str too long", s("ab"), i(int64_t{1} << 40), "Unsupported(\"a str beyond 268435456 bytes\")"},
      {"str product overflows 64 bits", s("ab"), i(kMax), "Unsupported(\"a str beyond 268435456 bytes\")"},
      {"empty str any count", s(""), i(kMax), "str ''"},
      {"list * int", list({i(1), i(2)}), i(2), "list [1, 2, 1, 2]"},
      {"int * list", i(2), list({i(0)}), "list [0, 0]"},
      {"list * negative", list({i(0)}), i(-1), "list []"},
      {"list too long", list({i(0)}), i(int64_t{1} << 25), "Unsupported(\"a list beyond 16777216 items\")"},
      {"empty list any count", list({}), i(kMax), "list []"},
      {"tuple is never repeated", tuple({i(1)}), i(2), "Type(\"unsupported operand for *\")"},
      {"polynomial", poly_x(), i(2), " Poly(2*x, x, domain='QQ')"},
  });
}

// Small integers are turned into doubles before dividing, so 2^53 + 1 over 1 loses its last unit.
// Big integers are divided exactly first: 10^400 / 10^399 is 10.0 although neither operand fits a
// double. The order of checks shows in two rows: a zero divisor is reported before an oversized
// dividend, and an oversized divisor overflows even when the dividend is 0.0. A zero quotient
// keeps the sign the operands imply, also for integers.
TEST(TrueDiv, Table) {
  run_table(vq::py_truediv, {
      {"ints give a float", i(7), i(2), "float 3.5"},
      {"ints rounded to doubles first", i(9007199254740993), i(1), "float 9007199254740992.0"},
      {"int zero divisor", i(1), i(0), "ZeroDivision"},
      {"float by int zero", f(1.0), i(0), "ZeroDivision"},
      {"int by float zero", i(1), f(0.0), "ZeroDivision"},
      {"int by float", i(-3), f(2.0), "float -1.5"},
      {"float zero divisor", f(1.0), f(-0.0), "ZeroDivision"},
      {"Fraction zero divisor", frac(1, 2), i(0), "ZeroDivision"},
      {"int by Fraction", i(1), frac(2, 1), "Fraction Fraction(1, 2)"},
      {"Fraction by float", frac(1, 2), f(0.25), "float 2.0"},
      {"Fraction by float zero", frac(1, 2), f(0.0), "ZeroDivision"},
      {"big ints exactly", pow10(400), pow10(399), "float 10.0"},
      {"big quotient overflows", pow10(400), i(3), "Overflow"},
      {"tiny big quotient", i(1), pow10(400), "float 0.0"},
      {"zero by a negative big int keeps the sign", i(0), big(-BigInt::pow(BigInt(10), 30)), "float -0.0"},
      {"zero by a negative small int", i(0), i(-5), "float -0.0"},
      {"tiny negative big quotient", i(-1), pow10(400), "float -0.0"},
      {"big int by zero", pow10(400), i(0), "ZeroDivision"},
      {"divisor zero wins over dividend", pow10(400), f(0.0), "ZeroDivision"},
      {"divisor converted first", f(0.0), pow10(400), "Overflow"},
      {"complex", c(1, 2), c(3, 4), "complex (0.44+0.08j)"},
      {"complex by zero", c(1, 2), i(0), "ZeroDivision"},
      {"complex by nan part", c(1, 1), c(kNan, 1), "complex (nan+nanj)"},
      {"mpf by zero", mpf_of(1.0), i(0), "ZeroDivision"},
      {"str", s("a"), i(1), "Type(\"unsupported operand for /\")"},
      {"expression", sym_x(), i(2), " x/2"},
  });
}

// The remainder takes the sign of the divisor, since the quotient is rounded down: 7 / -2 goes to
// -4, and 7 - 8 = -1. For Fraction(7, 2) by -1/3 the quotient -10.5 goes to -11, which leaves 7/2
// - 11/3 = -1/6. The smallest int by -1 has a row because that division overflows in C++ even
// though the remainder is 0.
TEST(Mod, Table) {
  run_table(vq::py_mod, {
      {"7 % -2", i(7), i(-2), "int -1"},
      {"-7 % 2", i(-7), i(2), "int 1"},
      {"-7 % -2", i(-7), i(-2), "int -1"},
      {"smallest int % -1", i(kMin), i(-1), "int 0"},
      {"smallest int % max", i(kMin), i(kMax), "int 9223372036854775806"},
      {"int % 0", i(1), i(0), "ZeroDivision"},
      {"bool", b(true), i(2), "int 1"},
      {"big int floored", big(-BigInt::pow(BigInt(10), 20)), i(7), "int 5"},
      {"big int by zero", pow10(20), b(false), "ZeroDivision"},
      {"5.5 % -2.0", f(5.5), f(-2.0), "float -0.5"},
      {"0.0 % -1.0 keeps the divisor's sign", f(0.0), f(-1.0), "float -0.0"},
      {"-0.0 % 1.0", f(-0.0), f(1.0), "float 0.0"},
      {"float % 0.0", f(1.0), f(0.0), "ZeroDivision"},
      {"int and float", i(-1), f(3.0), "float 2.0"},
      {"Fraction(7, 2) % 1", frac(7, 2), i(1), "Fraction Fraction(1, 2)"},
      {"negative Fraction", frac(-7, 2), i(1), "Fraction Fraction(1, 2)"},
      {"Fraction by negative", frac(7, 2), frac(-1, 3), "Fraction Fraction(-1, 6)"},
      {"Fraction zero divisor", frac(7, 2), frac(0, 1), "ZeroDivision"},
      {"Fraction and float", frac(3, 4), f(0.5), "float 0.25"},
      {"mpf reduced to a float", mpf_of(7.5), i(2), "float 1.5"},
      {"complex", c(1, 0), i(2), "Type(\"unsupported operand for %\")"},
      {"str", s("%d"), i(2), "Type(\"unsupported operand for %\")"},
      {"expression", sym_x(), i(2), "Type(\"unsupported operand for %\")"},
  });
}

// Negation crosses the 64-bit edge in both directions: the smallest int has no 64-bit negative and
// widens, while 2^63 becomes the smallest int and narrows. Floats flip the sign of zero, which an
// integer can't hold.
TEST(Neg, Table) {
  struct Case {
    const char* label;
    PyValue a;
    const char* want;
  };
  const Case cases[] = {
      {"true", b(true), "int -1"},
      {"false", b(false), "int 0"},
      {"int", i(5), "int -5"},
      {"smallest int widens", i(kMin), "bigint 9223372036854775808"},
      {"2**63 narrows", pow2(63), "int -9223372036854775808"},
      {"zero float", f(0.0), "float -0.0"},
      {"complex", c(1, -0.0), "complex (-1+0j)"},
      {"Fraction", frac(1, 2), "Fraction Fraction(-1, 2)"},
      {"mpf in double mode", mpf_of(2.5), "float -2.5"},
      {"str", s("a"), "Type(\"unsupported operand for unary -\")"},
      {"list", list({}), "Type(\"unsupported operand for unary -\")"},
  };
  for (const Case& k : cases) EXPECT_EQ(show(vq::py_neg(k.a)), k.want) << k.label;

  // Looks at the expression's structure and the polynomial's coefficient directly, so these two
  // checks don't depend on how either is printed.
  PyResult e = vq::py_neg(sym_x());
  ASSERT_TRUE(e.ok());
  ASSERT_TRUE(e->is(PyKind::Sym));
  EXPECT_TRUE(vq::sym_eq(vq::value_sym(*e), vq::sym_neg(vq::sym_symbol("x"))));
  PyResult p = vq::py_neg(poly_x());
  ASSERT_TRUE(p.ok());
  ASSERT_TRUE(p->is(PyKind::Poly));
  EXPECT_EQ(vq::value_poly(*p).coeffs.at(1), vq::Rational(-1));
}

// holder is a second reference to the same list, so growth seen through it proves that the list
// was changed in place. Adding a list to itself must stop after the original items: [1] becomes
// [1, 1] and doesn't keep growing as it reads its own new tail.
TEST(InPlaceAdd, ListExtendedByItselfIsSeenByEveryHolder) {
  PyValue x = list({i(1)});
  PyValue holder = x;
  PyResult r = vq::py_iadd(x, x);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(vq::py_is(*r, x));
  EXPECT_EQ(vq::py_repr(holder), "[1, 1]");

  // A tuple may extend a list in place, although plain + refuses that pair.
  r = vq::py_iadd(x, tuple({s("a")}));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(vq::py_repr(holder), "[1, 1, 'a']");
}

// A tuple can't change in place, so += returns a new one and leaves the old as it was. A str or a
// set on the right of a list is refused, and the list must be unchanged after the failure.
TEST(InPlaceAdd, OtherPairsMakeNewValues) {
  PyValue t = tuple({i(1)});
  PyResult r = vq::py_iadd(t, tuple({i(2)}));
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(vq::py_is(*r, t));
  EXPECT_EQ(vq::py_repr(*r), "(1, 2)");
  EXPECT_EQ(vq::py_repr(t), "(1,)");

  PyValue l = list({i(1)});
  EXPECT_EQ(show(vq::py_iadd(l, s("ab"))), "Type(\"unsupported operand for +\")");
  EXPECT_EQ(show(vq::py_iadd(l, set({i(2)}))), "Type(\"unsupported operand for +\")");
  EXPECT_EQ(vq::py_repr(l), "[1]");
  EXPECT_EQ(show(vq::py_iadd(i(1), i(2))), "int 3");
}

// A step is counted even when the operator fails. Mixing a Fraction with a float counts two, while
// %, **, negation and in-place list growth count none here. A change to these numbers moves the
// point at which a work limit stops a program.
TEST(WorkSteps, CountedPerOperatorCall) {
  struct Case {
    const char* label;
    PyResult (*run)();
    uint64_t steps;
  };
  const Case cases[] = {
      {"1 + 2", [] { return vq::py_add(i(1), i(2)); }, 1},
      {"failed 1 + None", [] { return vq::py_add(i(1), vq::make_none()); }, 1},
      {"Fraction(1, 2) + 0.5", [] { return vq::py_add(frac(1, 2), f(0.5)); }, 2},
      {"Fraction(1, 2) / 0.5", [] { return vq::py_truediv(frac(1, 2), f(0.5)); }, 2},
      {"mpf * 2", [] { return vq::py_mul(mpf_of(1.0), i(2)); }, 1},
      {"1 % 2", [] { return vq::py_mod(i(1), i(2)); }, 0},
      {"2 ** 3", [] { return vq::py_pow(i(2), i(3)); }, 0},
      {"-x", [] { return vq::py_neg(i(2)); }, 0},
      {"list += list", [] { return vq::py_iadd(list({}), list({i(1)})); }, 0},
  };
  for (const Case& k : cases) {
    // The counter keeps running from one test to the next, so just the difference around the call
    // means anything.
    const uint64_t before = vq::work_steps_taken();
    (void)k.run();
    EXPECT_EQ(vq::work_steps_taken() - before, k.steps) << k.label;
  }
}

TEST(WorkSteps, LimitStopsOperatorsBeforeTheyLookAtOperands) {
  // Leaves room for two counted steps from wherever the counter stands. The flag is then read once
  // and dropped, so that an earlier hit can't be mistaken for one made here.
  vq::set_work_limit(vq::work_steps_taken() + 2);
  (void)vq::take_work_limit_reached();
  EXPECT_EQ(show(vq::py_sub(i(3), i(1))), "int 2");
  EXPECT_EQ(show(vq::py_mul(i(3), i(1))), "int 3");
  // Without the limit this would be a type error, and the next line a division by zero. Getting
  // the limit error for both shows that the operands weren't examined. The % after them counts no
  // step and still works.
  EXPECT_EQ(show(vq::py_add(vq::make_none(), i(1))), "Unsupported(\"work limit\")");
  EXPECT_EQ(show(vq::py_truediv(i(1), i(0))), "Unsupported(\"work limit\")");
  EXPECT_EQ(show(vq::py_mod(i(7), i(2))), "int 1");
  vq::set_work_limit(vq::kNoWorkLimit);
  // The flag outlasts the removal of the limit, so a caller can ask afterwards whether it was hit.
  EXPECT_TRUE(vq::take_work_limit_reached());
  EXPECT_EQ(show(vq::py_add(i(1), i(1))), "int 2");
}

// A limit further away than one countdown reaches (or none) is reached in
// several countdowns; the end of each is counted as a step like any other.
TEST(WorkSteps, CountdownEndShortOfTheLimitIsAPlainStep) {
  namespace cells = vq::work_budget_cells;
  for (bool far_limit : {false, true}) {
    vq::set_work_limit(far_limit ? vq::work_steps_taken() + cells::kMaxCountdown + 10 : vq::kNoWorkLimit);
    // The countdown as it stands once it has run down, with the count unchanged.
    cells::budget.end -= cells::budget.left;
    cells::budget.left = 0;
    const uint64_t before = vq::work_steps_taken();
    // The first addition meets the exhausted countdown and has to start another, and the second
    // runs on the new one. Together they must count exactly 2, so restarting neither loses nor
    // adds a step.
    EXPECT_EQ(show(vq::py_add(i(1), i(2))), "int 3") << far_limit;
    EXPECT_EQ(show(vq::py_add(i(2), i(2))), "int 4") << far_limit;
    EXPECT_EQ(vq::work_steps_taken() - before, 2u) << far_limit;
    EXPECT_FALSE(vq::take_work_limit_reached()) << far_limit;
  }
  vq::set_work_limit(vq::kNoWorkLimit);
}

// Steps counted at once land where as many single steps would: the limit
// then stops the very next operator. Where the countdown cannot take them
// all, none is counted, and the caller takes them one by one.
TEST(WorkSteps, StepsLeftAndStepsCountedAtOnce) {
  namespace cells = vq::work_budget_cells;
  // Of the five steps four are taken at once, which leaves one. Asking for two more is refused and
  // takes nothing, so the one left still serves a single addition. After that the count of steps
  // left stays at 0 even when a further operator is turned away.
  vq::set_work_limit(vq::work_steps_taken() + 5);
  EXPECT_EQ(vq::work_steps_left(), 5u);
  const uint64_t before = vq::work_steps_taken();
  EXPECT_TRUE(vq::count_work_steps(4));
  EXPECT_EQ(vq::work_steps_taken() - before, 4u);
  EXPECT_EQ(vq::work_steps_left(), 1u);
  EXPECT_FALSE(vq::count_work_steps(2));
  EXPECT_EQ(vq::work_steps_left(), 1u);
  EXPECT_EQ(show(vq::py_add(i(1), i(2))), "int 3");
  EXPECT_EQ(vq::work_steps_left(), 0u);
  EXPECT_EQ(show(vq::py_add(i(1), i(2))), "Unsupported(\"work limit\")");
  EXPECT_EQ(vq::work_steps_left(), 0u);
  EXPECT_TRUE(vq::take_work_limit_reached());

  vq::set_work_limit(vq::kNoWorkLimit);
  EXPECT_GT(vq::work_steps_left(), cells::kMaxCountdown);
  cells::budget.end -= cells::budget.left - 3;  // three steps before the countdown ends
  cells::budget.left = 3;
  const uint64_t start = vq::work_steps_taken();
  // Refused although no limit is set, because 10 is more than the 3 left in this countdown. The
  // ten single additions below then run past its end and must add up to the same 10 steps.
  EXPECT_FALSE(vq::count_work_steps(10));
  EXPECT_EQ(vq::work_steps_taken() - start, 0u);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(show(vq::py_add(i(2), i(2))), "int 4");
  EXPECT_EQ(vq::work_steps_taken() - start, 10u);
  EXPECT_FALSE(vq::take_work_limit_reached());
}

// Both ends are included, and a range whose end lies below its start gives 1, the empty product. A
// range across zero gives 0, and one of negatives takes its sign from the number of factors: 25
// make it negative, 20 positive. 20! still fits 64 bits and 25! doesn't. The last row ends at the
// largest int64_t, where a loop counter stepping past the end would overflow.
TEST(RangeProduct, Table) {
  struct Case {
    int64_t a, b;
    const char* want;
  };
  const Case cases[] = {
      {1, 5, "120"},
      {5, 4, "1"},
      {-3, -1, "-6"},
      {-2, 2, "0"},
      {1, 20, "2432902008176640000"},
      {1, 25, "15511210043330985984000000"},
      {-25, -1, "-15511210043330985984000000"},
      {-20, -1, "2432902008176640000"},
      {-17, -1, "-355687428096000"},
      {kMax - 1, kMax, "85070591730234615838173535747377725442"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(vq::bigint_range_product(k.a, k.b).to_decimal(), k.want) << k.a << ".." << k.b;
  }
}

}  // namespace py_arith_test
