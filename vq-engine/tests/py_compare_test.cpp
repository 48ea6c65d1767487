/*
 * Tests equality, ordering, sorting, min and max, and set building across mixed kinds: numbers,
 * text, containers, symbolic expressions, polynomials and floats of higher precision. Most tests
 * walk a local Case table and compare a bool or a printed result, and the printed form includes
 * the error text, so failures are checked as closely as values. The work step counter and its
 * limit outlive a single test, so the test that sets the limit also lifts it. The last test
 * compares a large set of boundary numbers pairwise with the order of exact rationals.
 */
#include "py/compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "symbolic/poly.h"
#include "numeric/pympf.h"
#include "py/convert.h"
#include "py/text.h"
#include "test_values.h"

namespace py_compare_test {

using vq::Ordering;
using vq::PyKind;
using vq::PyResult;
using vq::PyValue;
using vq::testval::typed::show;
using namespace vq::testval;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The generator text is created on each call, so two polynomials in x do not share it and must be
// matched by the name itself.
PyValue poly(std::vector<int64_t> coeffs, const char* gen) {
  vq::Poly p;
  for (int64_t c : coeffs) p.coeffs.emplace_back(c);
  p.generator = vq::make_rc<vq::SharedText>(gen);
  return vq::poly_value(std::move(p));
}
// 1 + 2**-80 at 128 bits: equal to 1.0 as a double.
PyValue one_plus_tiny() {
  vq::MpFloat x(128);
  mpfr_set_ui(x.raw(), 1, MPFR_RNDN);
  // Goes up to 2**80, adds 1 and scales back down. 2**80 + 1 needs 81 significant bits, so at 128
  // bits no step rounds; a double has 53 and would lose the added 1.
  mpfr_mul_2si(x.raw(), x.raw(), 80, MPFR_RNDN);
  mpfr_add_ui(x.raw(), x.raw(), 1, MPFR_RNDN);
  mpfr_mul_2si(x.raw(), x.raw(), -80, MPFR_RNDN);
  return mpf_value(std::move(x));
}

// Overload for comparisons, which give a bool or an error. Success prints in lower case with no
// kind in front, so the tables below expect true and not bool True.
std::string show(const vq::PyResultOf<bool>& r) {
  if (!r.ok()) return r.error().debug_text();
  return *r ? "true" : "false";
}

TEST(Equality, Table) {
  struct Case {
    PyValue a, b;
    bool want;
    const char* label;
  };
  // The same list stands on both sides of its row and still has to compare unequal, so equality
  // may not take a shortcut when both sides are one object. The function below is used in the same
  // way.
  PyValue nan_list = list({f(kNan)});
  PyValue fn = vq::make_function([](vq::PyArgs) -> PyResult { return vq::make_none(); });
  // 2**64 is the first value above the unsigned 64-bit range and is exactly a double; 2**64 + 1 is
  // not. The pair shows whether a big int gets rounded on its way to the comparison.
  const vq::BigInt two64 = vq::BigInt::pow2(64);
  // An int meets a float as a double: 2**53 + 1 rounds to 2**53 and counts as equal. Big ints,
  // Fractions and mpf values are compared exactly, so 1/3 differs from the double nearest to it.
  // The str with a zero byte is given its length of 3, because a plain literal would end at that
  // byte and equal "a". Symbolic nan equals itself, unlike float nan, and an infinite float is not
  // turned into an expression.
  const Case cases[] = {
      {i(1), f(1.0), true, "int and float"},
      {vq::make_bool(true), i(1), true, "bool and int"},
      {i(1), vq::make_complex(1, 0), true, "int and complex"},
      {vq::make_complex(1, 2), vq::make_complex(1, 2), true, "complex"},
      {vq::make_complex(1, 2), s("x"), false, "complex and str"},
      {i(9007199254740993), f(9007199254740992.0), true, "int meets float as its nearest double"},
      {big(two64 + vq::BigInt(1)), f(18446744073709551616.0), false, "big int compares exactly"},
      {big(two64), f(18446744073709551616.0), true, "big int equal to float"},
      {big(two64), vq::make_fraction(vq::Rational(two64)), true, "big int and fraction"},
      {frac(1, 2), f(0.5), true, "fraction and float"},
      {frac(1, 3), f(1.0 / 3.0), false, "fraction exactly"},
      {frac(1, 2), f(kNan), false, "fraction and nan"},
      {big(two64), s("x"), false, "big int and str"},
      {f(kNan), f(kNan), false, "nan"},
      {nan_list, nan_list, false, "list holding nan"},
      {s("ab"), s("ab"), true, "str"},
      {s("a"), vq::make_str(std::string_view("a\0b", 3)), false, "str lengths"},
      {vq::make_none(), vq::make_none(), true, "None"},
      {vq::make_none(), i(0), false, "None and 0"},
      {i(0), vq::make_none(), false, "0 and None"},
      {list({i(1), i(2)}), tuple({i(1), i(2)}), false, "list and tuple"},
      {tuple({i(1), f(2.0)}), tuple({vq::make_bool(true), i(2)}), true, "tuples by items"},
      {vq::make_dict({{i(1), i(2)}, {i(3), i(4)}}), vq::make_dict({{i(3), i(4)}, {i(1), i(2)}}), true, "dict order"},
      {vq::make_dict({{i(1), i(2)}}), vq::make_dict({{i(1), i(3)}}), false, "dict values"},
      {set({i(1), i(2)}), set({i(2), i(1)}), true, "set order"},
      {set({i(1), i(2)}), set({i(1), i(3)}), false, "set members"},
      {fn, fn, false, "function never equal"},
      {sym(vq::sym_nan()), sym(vq::sym_nan()), true, "symbolic nan"},
      {sym(vq::sym_number(vq::Rational(vq::BigInt(1), vq::BigInt(2)))), f(0.5), true, "expression and float"},
      {f(kInf), sym(vq::sym_zoo()), false, "infinity never lifts"},
      {sym(vq::sym_symbol("x")), s("x"), false, "expression and str"},
      {poly({1, 2}, "x"), poly({1, 2}, "x"), true, "poly"},
      {poly({1, 2}, "x"), poly({1, 2}, "y"), false, "poly generators"},
      {poly({1}, "x"), i(1), false, "poly and number"},
      {one_plus_tiny(), f(1.0), false, "mpf at full precision"},
      {mpf_of(1.5), f(1.5), true, "mpf and float"},
      {mpf_of(2.0), frac(4, 2), true, "mpf and fraction"},
      {mpf_of(1.0), s("1"), false, "mpf and str"},
  };
  // Equality gives a plain bool and has no way to report an error, so unrelated kinds are simply
  // unequal.
  for (const Case& c : cases) {
    EXPECT_EQ(vq::py_eq(c.a, c.b), c.want) << c.label;
  }
}

TEST(Equality, Expressions) {
  // Builds the power node directly from its parts. Two separate calls with the same name must
  // compare equal, and a different symbol in the base must be noticed.
  auto square = [](const char* name) {
    return vq::sym_raw_node(vq::SymTag::Pow, {vq::sym_symbol(name), vq::sym_int(2)});
  };
  EXPECT_TRUE(vq::sym_eq(square("x"), square("x")));
  EXPECT_FALSE(vq::sym_eq(square("x"), square("y")));
  // The two nodes have the same tag and the same child and differ only in the function, so that
  // field has to take part in the comparison.
  auto sin_x = vq::sym_raw_node(vq::SymTag::Func, {vq::sym_symbol("x")}, vq::SymFunc::Sin);
  auto cos_x = vq::sym_raw_node(vq::SymTag::Func, {vq::sym_symbol("x")}, vq::SymFunc::Cos);
  EXPECT_FALSE(vq::sym_eq(sin_x, cos_x));
  EXPECT_FALSE(vq::sym_eq(vq::sym_pi(), vq::sym_e()));
}

TEST(Equality, ContainerHoldingItself) {
  PyValue a = list({i(1)});
  // The list now contains itself, so following its items would never come to an end.
  a.list().items.push_back(a);
  // With only a bool to return, py_eq answers false when the nesting goes too deep, even for one
  // and the same list. py_cmp has an error channel and reports the recursion instead.
  EXPECT_FALSE(vq::py_eq(a, a));
  EXPECT_EQ(vq::py_cmp(a, a).error().debug_text(),
            "Unsupported(\"maximum recursion depth exceeded in comparison\")");
  a.list().items.clear();  // break the cycle so the list is freed
}

TEST(Order, LessAndLessOrEqual) {
  struct Case {
    PyValue a, b;
    std::string lt, le;
    const char* label;
  };
  // Both operators give this text, with '<' in it, when two kinds have no order. Sets are
  // different: set against non-set names the operator that was used.
  const std::string not_supported = "Type(\"'<' not supported\")";
  // Between sets, < means proper subset. Sequences are decided by their first unequal pair, and if
  // there is none the shorter one is less; a pair without an order passes its error on. NaN
  // against a float is just false, but against a Fraction it is an error, since an exact
  // comparison has no rational for it. 10**400 is beyond any finite double and must still come out
  // below infinity.
  const Case cases[] = {
      {set({i(1)}), set({i(1), i(2)}), "true", "true", "proper subset"},
      {set({i(1)}), set({i(1)}), "false", "true", "same set"},
      {set({i(1)}), list({i(1)}), "Type(\"unsupported operand for <\")", "Type(\"unsupported operand for <=\")",
       "set and list"},
      {i(1), set({}), "Type(\"unsupported operand for <\")", "Type(\"unsupported operand for <=\")", "int and set"},
      {f(kNan), f(1.0), "false", "false", "nan as doubles"},
      {f(kNan), frac(1, 2), "Unsupported(\"nan\")", "Unsupported(\"nan\")", "nan against a fraction"},
      {frac(1, 3), f(0.3333333333333333), "false", "false", "fraction exactly above the float"},
      {f(0.3333333333333333), frac(1, 3), "true", "true", "float below the fraction"},
      {i(9007199254740993), f(9007199254740992.0), "false", "true", "int as nearest double"},
      {big(vq::BigInt::pow2(64) + vq::BigInt(1)), f(18446744073709551616.0), "false", "false", "big int exactly"},
      {big(vq::BigInt::pow(10, 400)), f(kInf), "true", "true", "big int below infinity"},
      {f(-kInf), big(vq::BigInt::pow(10, 400)), "true", "true", "minus infinity below big int"},
      {s("a"), s("b"), "true", "true", "strs"},
      {s("ab"), s("a"), "false", "false", "prefix first"},
      {s("a"), i(1), not_supported, not_supported, "str and int"},
      {list({i(1), i(2)}), list({i(1), i(2), i(0)}), "true", "true", "list prefix"},
      {list({i(1), s("a")}), list({i(1), i(2)}), not_supported, not_supported, "second items decide"},
      {list({i(1)}), tuple({i(1)}), not_supported, not_supported, "list and tuple"},
      {tuple({i(2)}), tuple({i(1), i(5)}), "false", "false", "tuples"},
      {vq::make_complex(1, 0), vq::make_complex(2, 0), not_supported, not_supported, "complex has no order"},
      {vq::make_none(), vq::make_none(), not_supported, not_supported, "None"},
      {sym(vq::sym_pi()), i(4), "true", "true", "expression value"},
      {sym(vq::sym_symbol("x")), i(4), "Type(\"Cannot convert expression to float\")",
       "Type(\"Cannot convert expression to float\")", "expression with a symbol"},
      {mpf_of(kNan), f(1.0), "false", "false", "mpf nan"},
      {f(1.0), one_plus_tiny(), "true", "true", "mpf beyond double precision"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(vq::py_lt(c.a, c.b)), c.lt) << "< " << c.label;
    EXPECT_EQ(show(vq::py_le(c.a, c.b)), c.le) << "<= " << c.label;
  }
  // Two mpf values apart only beyond double precision: < sees the difference,
  // <= compares doubles and holds both ways.
  PyValue one = mpf_of(1.0);
  PyValue more = one_plus_tiny();
  EXPECT_EQ(show(vq::py_lt(one, more)), "true");
  EXPECT_EQ(show(vq::py_lt(more, one)), "false");
  // For this pair a <= b is not the opposite of b < a: more <= one and one < more are both true.
  // Neither operator can be rewritten in terms of the other.
  EXPECT_EQ(show(vq::py_le(more, one)), "true");
  EXPECT_EQ(show(vq::py_le(one, more)), "true");
  // py_cmp has to name an order, so NaN is an error here, while py_lt on an mpf nan answers false.
  EXPECT_EQ(vq::py_cmp(mpf_of(kNan), i(1)).error().debug_text(), "Unsupported(\"nan or not a number\")");
}

TEST(Sorting, Table) {
  struct Case {
    PyValue items;
    bool reverse;
    std::string want;
    const char* label;
  };
  PyValue fn_key = vq::make_function([](vq::PyArgs) -> PyResult { return vq::make_none(); });
  // A NaN anywhere makes the whole sort fail, although < on two floats would just answer false.
  // Without a key, reverse turns ties around as well: 1 and 1.0 come back as 1.0 and 1. Mixed
  // numbers sort by value and keep their kind, so True stays True and takes the place of 1.
  const Case cases[] = {
      {list({f(1.0), f(kNan)}), false, "Unsupported(\"nan\")", "nan"},
      {list({f(kNan), i(3), i(1)}), false, "Unsupported(\"nan\")", "nan first"},
      {list({i(1), f(1.0)}), true, "list [1.0, 1]", "reverse puts equal items backwards"},
      {list({i(3), frac(1, 2), f(2.5), vq::make_bool(true), big(vq::BigInt::pow2(70)), f(-kInf)}), false,
       "list [-inf, Fraction(1, 2), True, 2.5, 3, 1180591620717411303424]", "mixed numbers"},
      {list({s("b"), s("a"), s("ab")}), false, "list ['a', 'ab', 'b']", "strs"},
      {list({list({i(2)}), list({i(1), i(9)}), list({i(1)})}), false, "list [[1], [1, 9], [2]]", "lists"},
      {list({i(1), s("a")}), false, "Type(\"'<' not supported\")", "str and int"},
      {s("cab"), false, "list ['a', 'b', 'c']", "a str's characters"},
      {i(3), false, "Type(\"object is not iterable\")", "not iterable"},
      {list({}), false, "list []", "empty"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(vq::py_sorted(c.items, c.reverse)), c.want) << c.label;

  // A long run with NaNs scattered through it: no crash, the error comes back.
  std::vector<PyValue> many;
  // Each seventh entry is NaN, 29 of the 200, and the others are scattered by the multiplication
  // modulo 101. A standard sort needs a strict weak order, which NaN breaks when it is compared
  // with plain <, and the behaviour is then undefined.
  for (int k = 0; k < 200; ++k) many.push_back(k % 7 == 0 ? f(kNan) : f(static_cast<double>((k * 37) % 101)));
  EXPECT_EQ(show(vq::py_sorted(list(many), false)), "Unsupported(\"nan\")");
  // Stability across many equal keys of mixed kinds.
  std::vector<PyValue> mixed;
  // Keys run through 0, 1, 2 while the kind alternates, so each key occurs both as int and as
  // float: 0.0 at k = 0, 0 at k = 3, 0.0 at k = 6. The printed kind then shows whether equal items
  // have swapped places.
  for (int k = 0; k < 50; ++k) mixed.push_back(k % 2 ? i(k % 3) : f(static_cast<double>(k % 3)));
  std::vector<PyValue> expect;
  // Collecting the items of one key after another in their original order gives what a stable sort
  // must return.
  for (int key = 0; key < 3; ++key)
    for (const PyValue& v : mixed)
      if (*vq::as_f64(v) == key) expect.push_back(v);
  EXPECT_EQ(show(vq::py_sorted(list(mixed), false)), show(list(expect)));
}

TEST(Sorting, ByKey) {
  // Leaves the order to the items themselves, so a difference from the table above comes from the
  // path with a key and not from the key's values.
  PyValue identity = vq::make_function([](vq::PyArgs a) -> PyResult { return a[0]; });
  PyValue negate = vq::make_function([](vq::PyArgs a) -> PyResult { return i(-a[0].as_int()); });
  PyValue failing = vq::make_function([](vq::PyArgs a) -> PyResult {
    if (a[0].as_int() == 2) return vq::py_value_error("key failed");
    return a[0];
  });
  PyValue nan_key = vq::make_function([](vq::PyArgs) -> PyResult { return f(kNan); });
  struct Case {
    PyValue items, key;
    bool reverse;
    std::string want;
    const char* label;
  };
  // With a key, ties keep their original order even when reversed, so 1 and 1.0 stay as they were,
  // unlike py_sorted with reverse. The key is applied even to a single item that needs no
  // comparison, which is why 5 as key fails there but passes with an empty list. An error from the
  // key function becomes the result of the sort.
  const Case cases[] = {
      {list({i(1), f(1.0)}), identity, true, "list [1, 1.0]", "equal keys keep their order reversed too"},
      {list({i(1), i(3), i(2)}), negate, false, "list [3, 2, 1]", "by key"},
      {list({i(1), i(3), i(2)}), negate, true, "list [1, 2, 3]", "by key reversed"},
      {list({i(1), i(2), i(3)}), failing, false, "Value(\"key failed\")", "key error"},
      {list({i(1), i(2)}), nan_key, false, "Unsupported(\"nan\")", "nan keys"},
      {list({i(1)}), i(5), false, "Type(\"object is not callable\")", "key not callable"},
      {list({}), i(5), false, "list []", "no items, no check"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(vq::py_sorted_by_key(c.items, c.key, c.reverse)), c.want) << c.label;
}

TEST(MinMax, Table) {
  struct Case {
    std::vector<PyValue> args;
    bool max;
    std::string want;
    const char* label;
  };
  // A single argument is iterated, while two or more are themselves the candidates, so a lone int
  // fails as not iterable. A later candidate wins only if it is strictly better, which leaves the
  // first of equal values in place: 1 before 1.0 for max, 1.0 before 1 for min.
  const Case cases[] = {
      {{i(1), f(1.0)}, true, "int 1", "max keeps the earliest of ties"},
      {{f(1.0), i(1)}, false, "float 1.0", "min keeps the earliest of ties"},
      {{list({i(3), frac(7, 2), i(2)})}, true, "Fraction Fraction(7, 2)", "one iterable"},
      {{s("b"), s("c"), s("a")}, false, "str 'a'", "strs"},
      {{list({})}, true, "Value(\"min() arg is an empty sequence\")", "empty max"},
      {{list({})}, false, "Value(\"min() arg is an empty sequence\")", "empty min"},
      {{i(1)}, true, "Type(\"object is not iterable\")", "one non-iterable"},
      {{i(1), s("a")}, true, "Type(\"'<' not supported\")", "no order"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(vq::py_min_max(c.args, c.max)), c.want) << c.label;
}

TEST(MinMax, CountsWorkStepsWhileSortingDoesNot) {
  PyValue items = list({i(4), i(2), i(9), i(1)});
  // The counter may already hold steps from earlier tests, so the checks compare with this
  // starting value and not with zero.
  const uint64_t before = vq::work_steps_taken();
  ASSERT_TRUE(vq::py_sorted(items, false).ok());
  EXPECT_EQ(vq::work_steps_taken(), before);
  std::vector<PyValue> args{items};
  ASSERT_TRUE(vq::py_min_max(args, true).ok());
  // Four items take three comparisons to find the largest, and each of them counts as one step.
  EXPECT_EQ(vq::work_steps_taken(), before + 3);

  // With the limit set to the count already reached, the next counted step is refused. py_min_max
  // fails at once, and py_sorted still finishes because it counts none.
  vq::set_work_limit(vq::work_steps_taken());
  EXPECT_EQ(show(vq::py_min_max(args, true)), "Unsupported(\"work limit\")");
  EXPECT_EQ(show(vq::py_sorted(items, false)), "list [1, 2, 4, 9]");
  // The limit stays in force after the test ends, so later tests that count steps would fail if it
  // were not lifted here.
  vq::set_work_limit(vq::kNoWorkLimit);
  vq::take_work_limit_reached();
}

TEST(Sets, ByEquality) {
  // 1, 1.0 and True are equal, so one entry remains, and it is the first one met: the int 1.
  EXPECT_EQ(show(vq::make_set(list({i(1), f(1.0), vq::make_bool(true), i(2)}))), "set {1, 2}");
  EXPECT_EQ(show(vq::make_set(s("aba"))), "set {'a', 'b'}");
  // The Fraction comes first and stands for the int 1 as well. NaN equals nothing, not even
  // another NaN, so both are kept.
  EXPECT_EQ(show(vq::make_set(list({frac(1, 1), i(1), f(kNan), f(kNan)}))), "set {Fraction(1, 1), nan, nan}");
  EXPECT_EQ(show(vq::make_set(list({}))), "set set()");
  EXPECT_EQ(show(vq::make_set(i(1))), "Type(\"object is not iterable\")");
}

// Ints, Fractions and floats compare through 128-bit shortcuts while every
// word fits in 64 bits; at the limits and past them the answers must be the
// rationals' own order.
TEST(Order, ExactShortcutsAgreeWithRationals) {
  const vq::BigInt two64 = vq::BigInt::pow2(64);
  // Used both as numerators and as denominators. The values around 2**64 lie on both sides of what
  // fits in one 64-bit word, so that the shortcut and the general path both get used.
  const vq::BigInt words[] = {vq::BigInt(1), vq::BigInt(2), vq::BigInt(3), vq::BigInt(7), vq::BigInt(INT64_MAX),
                              two64 - vq::BigInt(1), two64 - vq::BigInt(3), two64, two64 + vq::BigInt(1),
                              vq::BigInt(4294967296), vq::BigInt(6700417)};
  // values and exact run in parallel: the same index holds the same number in both, so each push
  // to one needs its push to the other.
  std::vector<PyValue> values;
  std::vector<vq::Rational> exact;
  // The magnitude of INT64_MIN is 2**63, which int64_t cannot hold, so a shortcut that negates it
  // as a signed word would overflow; INT64_MIN + 1 is the lowest value that can be negated.
  for (int64_t n : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{3}, INT64_MAX, INT64_MIN, INT64_MIN + 1,
                    int64_t{4294967296}}) {
    values.push_back(i(n));
    exact.emplace_back(n);
  }
  for (const vq::BigInt& n : words) {
    // Eleven numerators, eleven denominators and two signs give 242 fractions. Some are equal in
    // value, such as 1/1 and 2/2, so equality is also tested between separate entries.
    for (const vq::BigInt& d : words) {
      for (const vq::BigInt& signed_n : {n, -n}) {
        vq::Rational q(signed_n, d);
        values.push_back(vq::make_fraction(q));
        // The Fraction is built from q first, because this line moves q away.
        exact.push_back(std::move(q));
      }
    }
  }
  // 2**63 as a float is one more than INT64_MAX, which would round to the same double;
  // 9223372036854774784 is the next double below it. 3.0000000000000004 is the double right after
  // 3, and 1e300 is far too large for 128-bit arithmetic.
  for (double x : {0.5, -0.5, 9223372036854775808.0, -9223372036854775808.0, 9223372036854774784.0, 1e300, -2.5,
                   3.0000000000000004, 18446744073709551616.0}) {
    values.push_back(f(x));
    exact.push_back(vq::Rational::from_double(x));
  }
  // Visits all 259 * 259 = 67081 ordered pairs, so each pair is tried both ways round and each
  // value also meets itself.
  for (size_t a = 0; a < values.size(); ++a) {
    for (size_t b = 0; b < values.size(); ++b) {
      const int c = mpq_cmp(exact[a].raw(), exact[b].raw());
      // Only the sign of the mpq_cmp result has a meaning, so it is mapped by sign and not
      // compared with 1 or -1.
      const Ordering want = c < 0 ? Ordering::Less : c > 0 ? Ordering::Greater : Ordering::Equal;
      const std::string label = vq::py_repr(values[a]) + " against " + vq::py_repr(values[b]);
      // ASSERT stops at the first wrong pair, since one mistake in a shortcut could otherwise be
      // reported thousands of times.
      ASSERT_EQ(vq::cmp_numbers_exact(values[a], values[b]).value(), want) << label;
      // Pairs with a Fraction are exact in every operator; ints with floats
      // meet as doubles there.
      if (!values[a].is(PyKind::Fraction) && !values[b].is(PyKind::Fraction)) continue;
      // A pair such as INT64_MAX and the float 2**63 has been skipped by now: it is Less in the
      // exact order but equal as doubles, so these checks would not hold for it.
      ASSERT_EQ(vq::py_eq(values[a], values[b]), c == 0) << label;
      ASSERT_EQ(vq::py_lt(values[a], values[b]).value(), c < 0) << label;
      ASSERT_EQ(vq::py_le(values[a], values[b]).value(), c <= 0) << label;
      ASSERT_EQ(vq::py_cmp(values[a], values[b]).value(), want) << label;
    }
  }
}

}  // namespace py_compare_test
