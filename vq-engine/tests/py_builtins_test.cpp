/*
 * Table tests for the built-in operations on interpreter values: indexing, slicing, length,
 * membership, sums, iteration helpers, Fraction construction, attribute reads and float
 * conversions. Most tests fill a vector of Case rows with results that are already computed, and
 * check() turns each result into text and compares it with the expected text, so values and errors
 * take the same path. The text of a value begins with its kind, which keeps int 1 and float 1.0
 * apart. Item assignment and the nodes inside expressions are checked step by step instead,
 * because there one call's effect is seen through a later call.
 */
#include "py/builtins.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "symbolic/poly.h"
#include "py/pyre.h"
#include "py/text.h"
#include "symbolic/sym.h"
#include "test_values.h"

namespace py_builtins_test {

using vq::PyKind;
using vq::PyResult;
using vq::PyValue;
using vq::testval::typed::show;
using namespace vq::testval;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// The two ends of the 64-bit range, used where a sum has to widen past them and where a slice step
// added or negated carelessly would overflow.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

vq::SymExpr x_sym() { return vq::sym_symbol("x"); }

// Overload for calls that return only a status, such as item assignment. There is no value to
// print, so success becomes the fixed text ok; the using declaration above supplies the overload
// that check() needs for a PyResult.
std::string show(const vq::PyStatus& r) { return r.ok() ? "ok" : r.error().debug_text(); }

// One row of a table. got is evaluated while the table is being built, so all calls of a table
// have run before the first comparison is made.
struct Case {
  PyResult got;
  std::string want;
  const char* label;
};
// A mismatch does not stop the loop, so one run reports all the wrong rows. The failure location
// is the same for every row, which leaves the label as the way to find the one that failed.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(show(c.got), c.want) << c.label;
}

// Searches for a run of l followed by o and finds "llo". Group 1, also named word, holds that
// text; group 2 is an optional digit and stays unset because "!" comes next. The é before the
// match takes two bytes in UTF-8, so byte offsets and character offsets differ from there on.
PyValue a_match() {
  auto p = vq::re_compile("(?P<word>l+o)(\\d)?");
  EXPECT_TRUE(p.ok());
  PyResult m = vq::re_match(**p, vq::ReMode::Search, s("héllo!"), 0);
  EXPECT_TRUE(m.ok() && m->is(PyKind::Match));
  return *m;
}

// Sequences take an int or a bool as index and refuse even a whole float such as 1.0, while a dict
// looks its key up by equality, so there 1.0 does find the key 1. A match accepts a group number
// or a group name, and a group that took no part gives None, unlike a number beyond the last
// group, which is an error.
TEST(Builtins, Subscripts) {
  const PyValue m = a_match();
  // A negative index has the length added once: -3 on two items gives -1, still outside, hence
  // Index. The malformed string is written as two adjacent literals because a hex escape takes in
  // every hex digit that follows, and the letter a is one. Its two bytes count as a single
  // character, so index 1 is already past the end.
  check({
      {get_item(s("héllo"), i(1)), "str 'é'", "characters, not bytes"},
      {get_item(s("abc"), i(-1)), "str 'c'", "negative str index"},
      {get_item(s("abc"), i(3)), "Index", "str index past the end"},
      {get_item(s("\xe0" "a"), i(1)), "Index", "malformed text: one character, two lead bytes"},
      {get_item(list({i(1), i(2)}), i(-3)), "Index", "negative index before the start"},
      {get_item(list({i(1), i(2)}), b(true)), "int 2", "a bool counts as 1"},
      {get_item(list({i(1), i(2)}), f(1.0)), "Type(\"an integer is required\")", "float index"},
      {get_item(list({i(1), i(2)}), pow2(70)), "Unsupported(\"an integer beyond 64 bits\")", "big index"},
      {get_item(tuple({i(1), i(2), i(3)}), i(-1)), "int 3", "tuple"},
      {get_item(dict({{i(1), s("a")}}), f(1.0)), "str 'a'", "1.0 finds the key 1"},
      {get_item(dict({}), s("x")), "Key(\"'x'\")", "missing key: its repr"},
      {get_item(i(5), i(0)), "Type(\"object is not subscriptable\")", "int"},
      {get_item(set({i(1)}), i(0)), "Type(\"object is not subscriptable\")", "set"},
      {get_item(m, i(1)), "str 'llo'", "match group by number (after the non-ASCII letter)"},
      {get_item(m, s("word")), "str 'llo'", "match group by name"},
      {get_item(m, i(2)), "NoneType None", "group that took no part"},
      {get_item(m, i(3)), "Index", "group number out of range"},
  });
}

TEST(Builtins, ItemAssignment) {
  PyValue d = dict({{i(1), s("a")}});
  // 1.0 equals the key 1, so this overwrites the existing entry instead of adding a second one.
  // Had the key been replaced along with the value, the repr would start with 1.0.
  EXPECT_EQ(show(vq::py_setitem(d, f(1.0), s("b"))), "ok");
  EXPECT_EQ(vq::py_repr(d), "{1: 'b'}") << "the stored key is kept";
  EXPECT_EQ(show(vq::py_setitem(d, s("k"), i(2))), "ok");
  EXPECT_EQ(vq::py_repr(d), "{1: 'b', 'k': 2}") << "a new key goes last";

  PyValue l = list({i(1), i(2), i(3)});
  PyValue holder = l;  // a second holder sees the change
  EXPECT_EQ(show(vq::py_setitem(l, i(-1), s("z"))), "ok");
  EXPECT_EQ(vq::py_repr(holder), "[1, 2, 'z']");
  // Index 3 is one past the last item, and assignment does not extend a list. The float 0.0 is
  // refused as a list index although a float was accepted as a dict key above.
  EXPECT_EQ(show(vq::py_setitem(l, i(3), i(0))), "Index");
  EXPECT_EQ(show(vq::py_setitem(l, f(0.0), i(0))), "Type(\"an integer is required\")");
  EXPECT_EQ(vq::py_repr(l), "[1, 2, 'z']") << "failed assignments change nothing";

  // A tuple, a str, a set and an int all give the same message, so the repr is added to show which
  // of them failed.
  for (const PyValue& v : {tuple({i(1)}), s("ab"), set({i(1)}), i(3)}) {
    EXPECT_EQ(show(vq::py_setitem(v, i(0), i(9))), "Type(\"object does not support item assignment\")")
        << vq::py_repr(v);
  }
}

// A str or tuple slice keeps its kind, whereas a set or a dict is sliced as a list of its items or
// keys. A value with no items fails as not iterable, not as not subscriptable.
TEST(Builtins, Slices) {
  const PyValue digits = list({i(0), i(1), i(2), i(3)});
  using O = std::optional<int64_t>;
  // Marks a bound or step that is left out, as in a[::-1]. It is different from none(), which
  // builds a None value.
  const O none_ = std::nullopt;
  // Bounds are clamped according to direction. Going backwards over four items, stop -10 becomes
  // -6 and then -1, so item 0 is still included; start -10 on three items also ends at -1, before
  // the front, and nothing is taken. The extreme steps leave just the first item visited. kMin has
  // no positive counterpart in int64_t, so counting items by negating the step would overflow.
  check({
      {get_slice(list({i(1), i(2), i(3), i(4)}), none_, none_, -1), "list [4, 3, 2, 1]", "reversed"},
      {get_slice(list({i(1), i(2), i(3)}), -10, none_, -1), "list []", "start before the front, going back"},
      {get_slice(s("hello"), 1, 4, none_), "str 'ell'", "str"},
      {get_slice(s("héllo"), none_, none_, -2), "str 'olh'", "str by characters, backwards"},
      {get_slice(tuple({i(1), i(2), i(3)}), 1, none_, none_), "tuple (2, 3)", "tuple stays a tuple"},
      {get_slice(set({i(1), i(2), i(3)}), 1, none_, none_), "list [2, 3]", "set gives a list"},
      {get_slice(dict({{s("a"), i(1)}, {s("b"), i(2)}}), none_, none_, -1), "list ['b', 'a']", "dict keys"},
      {get_slice(digits, 3, -10, -1), "list [3, 2, 1, 0]", "stop clamped to -1"},
      {get_slice(digits, 10, 0, -1), "list [3, 2, 1]", "start clamped to n-1"},
      {get_slice(digits, -2, none_, none_), "list [2, 3]", "negative start"},
      {get_slice(digits, 5, none_, none_), "list []", "start past the end"},
      {get_slice(digits, 1, 3, 5), "list [1]", "step past the stop"},
      {get_slice(digits, none_, none_, kMax), "list [0]", "huge step does not wrap"},
      {get_slice(digits, none_, none_, kMin), "list [3]", "huge negative step does not wrap"},
      {get_slice(digits, none_, none_, 0), "Value(\"slice step cannot be zero\")", "zero step"},
      {get_slice(i(5), 1, none_, none_), "Type(\"object is not iterable\")", "not iterable"},
  });
}

// For a str, membership means substring, so an int on the right is a type error and not False. For
// lists and dict keys it means equality, so 2.0 is found among ints. Length counts characters:
// "héllo" is 5, though it takes 6 bytes in UTF-8.
TEST(Builtins, LenAndContains) {
  check({
      {py_len(s("héllo")), "int 5", "characters"},
      {py_len(list({i(1), i(2)})), "int 2", "list"},
      {py_len(dict({{i(1), i(2)}})), "int 1", "dict"},
      {py_len(set({})), "int 0", "empty set"},
      {py_len(i(5)), "Type(\"object has no len()\")", "int"},
      {py_contains(s("abc"), s("b")), "bool True", "substring"},
      {py_contains(s("abc"), s("")), "bool True", "empty str"},
      {py_contains(s("héllo"), s("él")), "bool True", "non-ASCII substring"},
      {py_contains(s("abc"), i(1)), "Type(\"a str is required\")", "int in str"},
      {py_contains(list({i(1), i(2)}), f(2.0)), "bool True", "2.0 equals 2"},
      {py_contains(list({i(1), i(2)}), s("1")), "bool False", "no cross-kind str match"},
      {py_contains(dict({{i(1), s("a")}}), f(1.0)), "bool True", "dict keys"},
      {py_contains(dict({{i(1), s("a")}}), s("a")), "bool False", "dict values are not searched"},
      {py_contains(i(5), i(3)), "Type(\"object is not iterable\")", "not iterable"},
  });
}

TEST(Builtins, Sum) {
  // Adding 0.1 ten times with plain double arithmetic gives 0.9999999999999999, and 0.1 + 0.2 +
  // 0.3 gives 0.6000000000000001. The expected 1.0 and 0.6 therefore hold only if the rounding
  // errors are carried along and added back.
  std::vector<PyValue> tenths(10, f(0.1));
  // Two values of 1e308 overflow to infinity, and a correction term worked out from infinity would
  // be NaN, so it must not reach the result. 2**1100 is exact as an int but has no double, which
  // is why the float after it causes Overflow. Without a start value the sum begins at int 0; the
  // row that adds lists passes an empty list to start from.
  check({
      {py_sum(list({i(1), i(2), i(3)})), "int 6", "ints stay exact"},
      {py_sum(list(tenths)), "float 1.0", "compensated"},
      {py_sum(list({f(0.1), f(0.2), f(0.3)})), "float 0.6", "compensated, three items"},
      {py_sum(list({i(1), f(2.5)})), "float 3.5", "int then float"},
      {py_sum(list({i(kMax), i(1)})), "int 9223372036854775808", "widens to a big int"},
      {py_sum(list({f(1e308), f(1e308)})), "float inf", "overflow stays infinite, not NaN"},
      {py_sum(list({pow2(1100), f(1.0)})), "Overflow", "big total beyond the double range"},
      {py_sum(list({list({i(1)}), list({i(2)})}), list({})), "list [1, 2]", "lists through +"},
      {py_sum(list({frac(1, 2), frac(1, 3)})), "Fraction Fraction(5, 6)", "Fractions through +"},
      {py_sum(list({i(1), s("a")})), "Type(\"unsupported operand for +\")", "error of +"},
      {py_sum(list({})), "int 0", "empty"},
      {py_sum(list({}), s("start")), "str 'start'", "empty returns start"},
      {py_sum(i(3)), "Type(\"object is not iterable\")", "not iterable"},
  });
}

TEST(Builtins, MapZipEnumerateReversed) {
  // Doubles its argument but fails on 3, so that the rows below can place an error in the middle
  // of a list.
  const PyValue twice = vq::make_function([](vq::PyArgs a) -> PyResult {
    if (a[0].as_int() == 3) return vq::py_value_error("three");
    return vq::make_int(a[0].as_int() * 2);
  });
  // The results are complete lists, not lazy iterators. An error on the second item drops the
  // result already made for the first. The callable is looked at only when there is an item to
  // pass, so 5 is accepted with an empty list, but zip rejects a second argument that is not
  // iterable even when the first is empty and no pair could be formed.
  check({
      {py_map(twice, list({i(1), i(2)})), "list [2, 4]", "map"},
      {py_map(twice, list({i(1), i(3), i(4)})), "Value(\"three\")", "first error of f"},
      {py_map(i(5), list({})), "list []", "no item, no call"},
      {py_map(i(5), list({i(1)})), "Type(\"object is not callable\")", "not callable"},
      {py_zip(list({i(1), i(2), i(3)}), s("ab")), "list [(1, 'a'), (2, 'b')]", "zip to the shorter"},
      {py_zip(list({}), i(5)), "Type(\"object is not iterable\")", "zip checks both"},
      {py_enumerate(s("ab")), "list [(0, 'a'), (1, 'b')]", "enumerate"},
      {py_reversed(tuple({i(1), i(2), i(3)})), "list [3, 2, 1]", "reversed"},
  });
}

TEST(Builtins, Fraction) {
  // Lets each row pass its own number of arguments, since none, one, two and three are all
  // accepted here and lead to different outcomes.
  auto fr = [](std::vector<PyValue> args) { return vq::make_fraction(vq::PyArgs(args)); };
  // A float alone converts to the exact ratio it stores: 0.1 has the denominator 2**55, not 10.
  // Next to a second argument a float is refused, even the whole value 2.0. A Fraction may be the
  // numerator: 2/4 is 1/2, and over 3 that gives 1/6. In the text form, outer spaces are dropped
  // and the result is reduced.
  check({
      {fr({i(3), i(6)}), "Fraction Fraction(1, 2)", "lowest terms"},
      {fr({i(1), i(0)}), "ZeroDivision", "zero denominator"},
      {fr({f(0.5)}), "Fraction Fraction(1, 2)", "float exactly"},
      {fr({f(0.1)}), "Fraction Fraction(3602879701896397, 36028797018963968)", "float's binary value"},
      {fr({f(kNan)}), "Value(\"cannot convert NaN to integer ratio\")", "NaN"},
      {fr({f(kInf)}), "Overflow", "infinity"},
      {fr({f(1.5), i(2)}), "Type(\"unsupported operand for Fraction\")", "float numerator"},
      {fr({i(1), f(2.0)}), "Type(\"unsupported operand for Fraction\")", "float denominator"},
      {fr({none()}), "Type(\"argument should be a string or a Rational instance\")", "None"},
      {fr({s(" -3/6 ")}), "Fraction Fraction(-1, 2)", "literal"},
      {fr({s("x")}), "Value(\"Invalid literal for Fraction: 'x'\")", "bad literal"},
      {fr({b(true)}), "Fraction Fraction(1, 1)", "bool"},
      {fr({frac(2, 4), i(3)}), "Fraction Fraction(1, 6)", "Fraction over int"},
      {fr({i(2), i(4), s("ignored")}), "Fraction Fraction(1, 2)", "later arguments ignored"},
      {fr({}), "Type(\"Fraction() missing an argument\")", "no argument"},
  });
}

TEST(Builtins, AttributesOfExpressions) {
  // The samples are x**2, x + 1 and 3/4: a power, a sum and a plain rational, so that each
  // attribute meets a node that has it and one that does not.
  const PyValue square = sym(vq::sym_pow(x_sym(), vq::sym_int(2)));
  const PyValue x_plus_1 = sym(vq::sym_add({x_sym(), vq::sym_int(1)}));
  const PyValue three_quarters = sym(vq::sym_number(vq::Rational(vq::BigInt(3), vq::BigInt(4))));

  PyResult base = get_attr(square, "base");
  // ASSERT ends the test here on an error, because the next line dereferences the result.
  ASSERT_TRUE(base.ok());
  EXPECT_TRUE(vq::sym_eq(vq::value_sym(*base), x_sym()));
  PyResult exp = get_attr(square, "exp");
  ASSERT_TRUE(exp.ok());
  EXPECT_TRUE(vq::sym_eq(vq::value_sym(*exp), vq::sym_int(2)));
  PyResult args = get_attr(square, "args");
  ASSERT_TRUE(args.ok() && args->is(PyKind::Tuple));
  ASSERT_EQ(args->tuple().items.size(), 2u);
  EXPECT_TRUE(vq::sym_eq(vq::value_sym(args->tuple().items[0]), x_sym()));
  // An expression that is not a power counts as its own first power, so exp of x + 1 is 1 and not
  // an error.
  PyResult exp_of_sum = get_attr(x_plus_1, "exp");
  ASSERT_TRUE(exp_of_sum.ok());
  EXPECT_TRUE(vq::sym_eq(vq::value_sym(*exp_of_sum), vq::sym_int(1)));

  vq::Poly p;
  // Two of the three coefficients are zero, yet is_zero has to answer False, so a zero among the
  // coefficients must not decide it.
  p.coeffs = {vq::Rational(0), vq::Rational(0), vq::Rational(1)};
  p.generator = vq::poly_generator("x");
  const PyValue poly = vq::poly_value(std::move(p));
  // The zero polynomial has an empty coefficient list but still carries a generator.
  vq::Poly zero;
  zero.generator = vq::poly_generator("t");
  const PyValue zero_poly = vq::poly_value(std::move(zero));

  // is_zero has three answers: x + 1 vanishes at x = -1 but not elsewhere, so it gives None, while
  // pi gives False. p and q exist only for rational numbers and give a type error on a power; a
  // name that expressions or polynomials do not know at all gives Unsupported. The numerator 2**80
  // does not fit in 64 bits and must come back whole.
  check({
      {get_attr(square, "is_Pow"), "bool True", "power"},
      {get_attr(square, "is_Add"), "bool False", "not a sum"},
      {get_attr(x_plus_1, "is_Add"), "bool True", "sum"},
      {get_attr(sym(x_sym()), "is_Symbol"), "bool True", "symbol"},
      {get_attr(x_plus_1, "is_zero"), "NoneType None", "unknown with a free symbol"},
      {get_attr(sym(vq::sym_int(0)), "is_zero"), "bool True", "number zero"},
      {get_attr(sym(vq::sym_pi()), "is_zero"), "bool False", "pi is not zero"},
      {get_attr(sym(vq::sym_pi()), "is_number"), "bool True", "no free symbols"},
      {get_attr(x_plus_1, "is_number"), "bool False", "free symbol"},
      {get_attr(three_quarters, "p"), "int 3", "numerator"},
      {get_attr(three_quarters, "q"), "int 4", "denominator"},
      {get_attr(sym(vq::sym_number(vq::Rational(vq::BigInt::pow2(80)))), "p"), "int 1208925819614629174706176",
       "big numerator"},
      {get_attr(square, "p"), "Type(\"no attribute p\")", "p of a power"},
      {get_attr(square, "q"), "Type(\"no attribute q\")", "q of a power"},
      {get_attr(three_quarters, "is_Rational"), "bool True", "rational"},
      {get_attr(three_quarters, "is_integer"), "bool False", "not an integer"},
      {get_attr(sym(vq::sym_int(7)), "is_Integer"), "bool True", "integer"},
      {get_attr(three_quarters, "is_Float"), "bool False", "never a Float"},
      {get_attr(sym(x_sym()), "args"), "tuple ()", "a leaf has no args"},
      {get_attr(square, "free"), "Unsupported(\"expression attribute .free\")", "unknown name"},
      {get_attr(poly, "gen"), "str 'x'", "generator"},
      {get_attr(poly, "is_zero"), "bool False", "nonzero polynomial"},
      {get_attr(zero_poly, "is_zero"), "bool True", "zero polynomial"},
      {get_attr(poly, "degree"), "Unsupported(\"polynomial attribute .degree\")", "unknown poly name"},
      {get_attr(i(3), "foo"), "Type(\"'int' object has no attribute 'foo'\")", "int"},
      {get_attr(a_match(), "x"), "Type(\"'re.Match' object has no attribute 'x'\")", "match"},
      {get_attr(none(), "real"), "Type(\"'NoneType' object has no attribute 'real'\")", "None"},
  });
}

TEST(Builtins, RealImagAtan2Copysign) {
  // The kind of the answer follows the argument: imag is int 0 for an int and float 0.0 for a
  // float. The sign of a zero matters, since atan2 with x = -1 gives pi for 0.0 and -pi for -0.0.
  // The rows with two bad arguments fix the order of conversion: the error of the first argument
  // is the one returned.
  check({
      {get_real(b(true)), "int 1", "bool real"},
      {get_real(pow2(70)), "int 1180591620717411303424", "big int real"},
      {get_real(f(-2.5)), "float -2.5", "float real"},
      {get_real(vq::make_complex(1.0, 2.0)), "float 1.0", "complex real"},
      {get_real(frac(1, 2)), "Type(\"object has no attribute 'real'\")", "Fraction has none"},
      {get_imag(i(4)), "int 0", "int imag"},
      {get_imag(f(4.0)), "float 0.0", "float imag"},
      {get_imag(vq::make_complex(1.0, -2.0)), "float -2.0", "complex imag"},
      {get_imag(s("a")), "Type(\"object has no attribute 'imag'\")", "str"},
      {value_atan2(f(0.0), i(-1)), "float 3.141592653589793", "quadrant"},
      {value_atan2(f(-0.0), i(-1)), "float -3.141592653589793", "signed zero"},
      {value_atan2(s("a"), pow2(1100)), "Type(\"a number is required\")", "y converted first"},
      {value_copysign(i(1), f(-0.0)), "float -1.0", "negative zero counts"},
      {value_copysign(f(-3.0), i(2)), "float 3.0", "positive sign"},
      {value_copysign(pow2(1100), s("a")), "Overflow", "x converted first"},
  });
}

TEST(Builtins, ExactFloatSum) {
  std::vector<PyValue> tenths(10, f(0.1));
  // The sum is rounded once, at the end. Doubles near 1e16 are 2 apart, so 1e16 + 1 is a tie that
  // would round down to the even 1e16; the extra 1e-16 tips it up to 1e16 + 2. Likewise the 1.0
  // between 1e100 and -1e100 survives. Two values of 1e308 give Overflow here, where py_sum gives
  // infinity, but the largest doubles may cancel on the way. Items convert in order, so the str
  // fails before 2**1100 is reached.
  check({
      {values_to_floats(list({f(1e100), f(1.0), f(-1e100)})), "float 1.0", "cancellation"},
      {values_to_floats(list(tenths)), "float 1.0", "tenths"},
      {values_to_floats(list({f(1e-16), i(1), f(1e16)})), "float 1.0000000000000002e+16", "half-way rule"},
      {values_to_floats(list({})), "float 0.0", "empty"},
      {values_to_floats(list({f(kInf), f(1.0)})), "float inf", "an infinity wins"},
      {values_to_floats(list({i(5), f(-kInf)})), "float -inf", "negative infinity wins"},
      {values_to_floats(list({f(kInf), f(-kInf)})), "float nan", "opposite infinities"},
      {values_to_floats(list({f(kNan), f(1.0)})), "float nan", "NaN"},
      {values_to_floats(list({f(kInf), f(kNan)})), "float nan", "NaN beats an infinity"},
      {values_to_floats(list({f(1e308), f(1e308)})), "Overflow", "finite sum beyond the range"},
      {values_to_floats(list({f(1.7976931348623157e308), f(-1.7976931348623157e308), f(5.0)})), "float 5.0",
       "largest values cancel"},
      {values_to_floats(list({i(1), s("a"), pow2(1100)})), "Type(\"a number is required\")", "first error"},
      {values_to_floats(i(3)), "Type(\"object is not iterable\")", "not iterable"},
  });
}

TEST(Builtins, IntValueAsBigint) {
  EXPECT_EQ(vq::int_value_as_bigint(b(true)), vq::BigInt(1));
  EXPECT_EQ(vq::int_value_as_bigint(i(-7)), vq::BigInt(-7));
  EXPECT_EQ(vq::int_value_as_bigint(pow2(70)), vq::BigInt::pow2(70));
  // The kind decides, not the value: 1.0 and 2/1 are whole numbers, yet they give no BigInt.
  EXPECT_EQ(vq::int_value_as_bigint(f(1.0)), std::nullopt);
  EXPECT_EQ(vq::int_value_as_bigint(frac(2, 1)), std::nullopt);
}

}  // namespace py_builtins_test
