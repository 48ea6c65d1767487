/*
 * Checks what vq::call_method returns and what it does to its receiver, for numbers, containers,
 * strings, symbolic values, compiled patterns and matches. Most tests are tables: a row holds a
 * fresh receiver, a method name and arguments, and run compares the shown result with one string
 * and the receiver's repr after the call with another. Errors are compared as text as well, so a
 * refused call is an ordinary row that can also prove the receiver was left alone. The tests on
 * sharing keep one container in a variable over several calls, so their statements depend on
 * order: each expectation builds on the mutations before it.
 */
#include "py/methods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "symbolic/poly.h"
#include "py/text.h"
#include "py/pyre.h"
#include "symbolic/sym.h"
#include "test_values.h"

namespace py_methods_test {

using vq::PyResult;
using vq::PyValue;
using vq::testval::plain::show;
using namespace vq::testval;

// The empty default lets a call without arguments be written short. The receiver comes in by const
// reference, yet a list or dict still changes through it, because a PyValue refers to shared
// contents; the callers rely on this when they look at the receiver after the call.
PyResult call(const PyValue& receiver, const char* name, std::vector<PyValue> args = {}) {
  return vq::call_method(receiver, name, args);
}

// One call on a fresh receiver: the result, and the receiver afterwards.
struct Case {
  // Built separately in each row, so a mutation made by one row can't reach the next.
  PyValue receiver;
  const char* method;
  std::vector<PyValue> args;
  // A repr for a value, or the error kind for a failure, with its message in parentheses where it
  // has one: "Index" stands alone, while a type error reads Type("an integer is required").
  const char* want;
  const char* after;  // the receiver's repr after the call
};

// The call must come before both comparisons, since the second one looks at what the call left
// behind. Although c is const, the container behind c.receiver does change.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    PyResult r = call(c.receiver, c.method, c.args);
    // The failure message prints the receiver as it is after the call: a failing row for [1, 2,
    // 3].pop() would be labelled [1, 2].
    EXPECT_EQ(show(r), c.want) << vq::py_repr(c.receiver) << "." << c.method;
    EXPECT_EQ(vq::py_repr(c.receiver), c.after) << "receiver after ." << c.method;
  }
}

// bit_length counts the bits of the magnitude: -8 gives 4, zero gives 0, and INT64_MIN gives 64,
// because its magnitude 2**63 doesn't fit a signed 64-bit integer and must be handled without
// negating in that type. The bool row shows conjugate returning the int 1 and not True.
TEST(Methods, Numbers) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Conjugating (3+0j) must give (3-0j): the imaginary part is negated even when it is zero, and
  // the repr makes the sign of that zero visible. Fraction(4, 2) counts as an integer because it
  // is reduced to 2/1, while nan and inf do not. A method that a kind lacks is reported by name as
  // Unsupported.
  run({
      {b(true), "conjugate", {}, "1", "True"},
      {i(-3), "conjugate", {}, "-3", "-3"},
      {frac(1, 2), "conjugate", {}, "Fraction(1, 2)", "Fraction(1, 2)"},
      {vq::make_complex(3, 0), "conjugate", {}, "(3-0j)", "(3+0j)"},
      {vq::make_complex(1, -2), "conjugate", {}, "(1+2j)", "(1-2j)"},
      {f(2.0), "is_integer", {}, "True", "2.0"},
      {f(2.5), "is_integer", {}, "False", "2.5"},
      {f(kNan), "is_integer", {}, "False", "nan"},
      {f(kInf), "is_integer", {}, "False", "inf"},
      {frac(4, 2), "is_integer", {}, "True", "Fraction(2, 1)"},
      {i(7), "is_integer", {}, "True", "7"},
      {b(true), "bit_length", {}, "1", "True"},
      {i(-8), "bit_length", {}, "4", "-8"},
      {i(0), "bit_length", {}, "0", "0"},
      {i(INT64_MIN), "bit_length", {}, "64", "-9223372036854775808"},
      {big(vq::BigInt::pow2(70)), "bit_length", {}, "71", "1180591620717411303424"},
      {f(2.0), "bit_length", {}, "Unsupported(\"method .bit_length\")", "2.0"},
      {vq::make_complex(1, 0), "is_integer", {}, "Unsupported(\"method .is_integer\")", "(1+0j)"},
      {i(1), "real", {}, "Unsupported(\"method .real\")", "1"},
      {none(), "append", {i(1)}, "Unsupported(\"method .append\")", "None"},
  });
}

// Lists also answer names that belong to deques and sets, such as popleft, appendleft, add and
// discard. For add and update this means an element is appended only if no equal one is present,
// so adding 1.0 to [1, 2] changes nothing.
TEST(Methods, Lists) {
  // insert clamps its position while pop refuses a bad one: on three elements, insert at -10 goes
  // to the front and at 10 to the end, but pop(3) and pop(-4) are Index errors. An empty list is
  // noticed before the argument is checked, so [].pop('x') is Index and not Type. Search is by
  // equality across number types: remove(2) on [1, 2.0, 2] takes out the 2.0, and count(1) finds
  // 1, 1.0 and True.
  run({
      {list({i(1), i(2), i(3)}), "pop", {i(-1)}, "3", "[1, 2]"},
      {list({i(1), i(2), i(3)}), "pop", {}, "3", "[1, 2]"},
      {list({i(1), i(2), i(3)}), "pop", {i(0)}, "1", "[2, 3]"},
      {list({i(1), i(2), i(3)}), "pop", {i(3)}, "Index", "[1, 2, 3]"},
      {list({i(1), i(2), i(3)}), "pop", {i(-4)}, "Index", "[1, 2, 3]"},
      {list({i(1), i(2), i(3)}), "pop", {s("0")}, "Type(\"an integer is required\")", "[1, 2, 3]"},
      {list({}), "pop", {s("x")}, "Index", "[]"},
      {list({}), "popleft", {}, "Index", "[]"},
      {list({i(1), i(2)}), "popleft", {}, "1", "[2]"},
      {list({i(1), i(2), i(3)}), "insert", {i(-10), i(0)}, "None", "[0, 1, 2, 3]"},
      {list({i(1), i(2), i(3)}), "insert", {i(10), i(4)}, "None", "[1, 2, 3, 4]"},
      {list({i(1), i(2), i(3)}), "insert", {i(-1), i(9)}, "None", "[1, 2, 9, 3]"},
      {list({i(1), i(2), i(3)}), "insert", {f(1.5), i(9)}, "Type(\"an integer is required\")", "[1, 2, 3]"},
      {list({i(1)}), "insert", {i(0)}, "Type(\"insert() missing an argument\")", "[1]"},
      {list({i(1)}), "append", {s("x")}, "None", "[1, 'x']"},
      {list({i(1)}), "appendleft", {s("x")}, "None", "['x', 1]"},
      {list({i(1)}), "append", {}, "Type(\"append() missing an argument\")", "[1]"},
      {list({i(1)}), "extend", {s("ab")}, "None", "[1, 'a', 'b']"},
      {list({i(1)}), "extend", {i(5)}, "Type(\"object is not iterable\")", "[1]"},
      {list({i(1), f(2.0), i(2)}), "remove", {i(2)}, "None", "[1, 2]"},
      {list({i(1)}), "remove", {i(2)}, "Value(\"list.remove(x): x not in list\")", "[1]"},
      {list({i(1)}), "discard", {i(2)}, "None", "[1]"},
      {list({i(1), i(2)}), "discard", {b(true)}, "None", "[2]"},
      {list({i(1), i(2)}), "add", {f(1.0)}, "None", "[1, 2]"},
      {list({i(1), i(2)}), "add", {i(3)}, "None", "[1, 2, 3]"},
      {list({i(1)}), "update", {list({i(2), i(2), i(3)})}, "None", "[1, 2, 3]"},
      {list({i(1)}), "update", {i(5)}, "Type(\"object is not iterable\")", "[1]"},
      {list({i(1), i(2)}), "index", {f(2.0)}, "1", "[1, 2]"},
      {list({i(1), i(2)}), "index", {s("a")}, "Value(\"'a' is not in list\")", "[1, 2]"},
      {list({i(1), i(2)}), "index", {i(2), i(0), i(1)}, "1", "[1, 2]"},
      {list({i(1), f(1.0), b(true), i(2)}), "count", {i(1)}, "3", "[1, 1.0, True, 2]"},
      {list({i(1), i(2), i(3)}), "reverse", {}, "None", "[3, 2, 1]"},
      {list({i(1), i(2)}), "clear", {}, "None", "[]"},
      {list({i(1)}), "sort", {}, "Unsupported(\"method .sort\")", "[1]"},
  });
}

// Here the argument is the receiver itself, so a method that reads its argument while changing the
// list would see its own additions.
TEST(Methods, ListsSharedWithThemselves) {
  PyValue l = list({i(1), i(2)});
  // The result must be exactly the old contents twice. Walking the live list while appending to it
  // would never reach the end.
  ASSERT_TRUE(call(l, "extend", {l}).ok());
  EXPECT_EQ(vq::py_repr(l), "[1, 2, 1, 2]");
  // Nothing is added, since each element already equals one in the list; the repeats that extend
  // made also stay, so update doesn't remove existing duplicates.
  ASSERT_TRUE(call(l, "update", {l}).ok());
  EXPECT_EQ(vq::py_repr(l), "[1, 2, 1, 2]");
  // The copy has its own storage, so the 3 appended to it must not show in l.
  PyValue copy = *call(l, "copy");
  ASSERT_TRUE(call(copy, "append", {i(3)}).ok());
  EXPECT_EQ(vq::py_repr(l), "[1, 2, 1, 2]");
  // An append through one holder shows in every holder.
  PyValue holder = l;
  // Puts the list inside itself through the second handle. The repr has to notice the cycle and
  // print [...] for the inner occurrence instead of recursing without end.
  ASSERT_TRUE(call(holder, "append", {l}).ok());
  EXPECT_EQ(vq::py_repr(l), "[1, 2, 1, 2, [...]]");
  // Compares 1 with the nested list too, and must finish and find it unequal: only the two ones
  // count.
  EXPECT_EQ(show(call(l, "count", {i(1)})), "2");
  // Breaks the cycle before the test ends. Otherwise the list would still be referenced from
  // inside itself after l and holder are gone.
  ASSERT_TRUE(call(l, "clear").ok());
}

// Tuples share the list's wording when a search fails, so the message for (1, 2) says "is not in
// list". A mutating name such as append is Unsupported, and the tuple stays as it was.
TEST(Methods, Tuples) {
  run({
      {tuple({i(1), i(2)}), "index", {i(5)}, "Value(\"5 is not in list\")", "(1, 2)"},
      {tuple({i(1), i(2)}), "index", {f(2.0)}, "1", "(1, 2)"},
      {tuple({i(1), i(1)}), "count", {i(1)}, "2", "(1, 1)"},
      {tuple({i(1)}), "count", {}, "Type(\"count() missing an argument\")", "(1,)"},
      {tuple({i(1)}), "append", {i(2)}, "Unsupported(\"method .append\")", "(1,)"},
  });
}

// Keys are found by equality, so 1.0 and True both reach the entry stored under 1. A missing key
// gives None from get but a Key error from pop, unless a default is passed. setdefault needs its
// second argument only when the key is absent: with {1: 'a'}, setdefault(1) returns 'a' while
// setdefault(2) is a Type error.
TEST(Methods, Dicts) {
  // update keeps the existing key and its place and replaces only the value: {1.0: 'x', 3: 'c'}
  // merged into {1: 'a', 2: 'b'} gives {1: 'x', 2: 'b', 3: 'c'}, with the int 1 still first and
  // the new key last. keys, values and items return plain lists in insertion order.
  run({
      {dict({{i(1), s("a")}}), "get", {f(1.0)}, "'a'", "{1: 'a'}"},
      {dict({{i(1), s("a")}}), "get", {i(2)}, "None", "{1: 'a'}"},
      {dict({{i(1), s("a")}}), "get", {i(2), s("d")}, "'d'", "{1: 'a'}"},
      {dict({{i(1), s("a")}}), "get", {}, "Type(\"get() missing an argument\")", "{1: 'a'}"},
      {dict({{i(1), s("a")}, {i(2), s("b")}}), "pop", {b(true)}, "'a'", "{2: 'b'}"},
      {dict({{i(1), s("a")}}), "pop", {s("k")}, "Key(\"'k'\")", "{1: 'a'}"},
      {dict({{i(1), s("a")}}), "pop", {s("k"), i(0)}, "0", "{1: 'a'}"},
      {dict({{i(1), s("a")}}), "setdefault", {i(2)}, "Type(\"setdefault() missing an argument\")", "{1: 'a'}"},
      {dict({{i(1), s("a")}}), "setdefault", {i(1)}, "'a'", "{1: 'a'}"},
      {dict({{i(1), s("a")}}), "setdefault", {i(2), s("b")}, "'b'", "{1: 'a', 2: 'b'}"},
      {dict({{i(1), s("a")}}), "update", {list({tuple({i(2), i(3)})})},
       "Unsupported(\"dict.update with a non-dict\")", "{1: 'a'}"},
      {dict({{i(1), s("a")}, {i(2), s("b")}}), "update", {dict({{f(1.0), s("x")}, {i(3), s("c")}})}, "None",
       "{1: 'x', 2: 'b', 3: 'c'}"},
      {dict({{i(1), s("a")}, {i(2), s("b")}}), "keys", {}, "[1, 2]", "{1: 'a', 2: 'b'}"},
      {dict({{i(1), s("a")}, {i(2), s("b")}}), "values", {}, "['a', 'b']", "{1: 'a', 2: 'b'}"},
      {dict({{i(1), s("a")}, {i(2), s("b")}}), "items", {}, "[(1, 'a'), (2, 'b')]", "{1: 'a', 2: 'b'}"},
      {dict({{i(1), s("a")}}), "clear", {}, "None", "{}"},
      {dict({{i(1), s("a")}}), "popitem", {}, "Unsupported(\"method .popitem\")", "{1: 'a'}"},
  });
}

TEST(Methods, DictsSharedWithThemselves) {
  PyValue d = dict({{i(1), s("a")}, {i(2), s("b")}});
  // Merging a dict into itself assigns each key its own value, so contents and order must survive
  // reading and writing the same storage.
  ASSERT_TRUE(call(d, "update", {d}).ok());
  EXPECT_EQ(vq::py_repr(d), "{1: 'a', 2: 'b'}");
  // Taken before the next insertion on purpose: keys is a snapshot and not a live view, so it must
  // still read [1, 2] once key 3 exists.
  PyValue keys = *call(d, "keys");
  PyValue copy = *call(d, "copy");
  // Stores the dict as a value in itself. The earlier key list and copy must be untouched by this,
  // and the clear at the end removes the self-reference.
  ASSERT_TRUE(call(d, "setdefault", {i(3), d}).ok());
  EXPECT_EQ(vq::py_repr(keys), "[1, 2]");
  EXPECT_EQ(vq::py_repr(copy), "{1: 'a', 2: 'b'}");
  ASSERT_TRUE(call(d, "clear").ok());
}

// Sets keep insertion order, which makes the expected strings predictable: pop on a set built from
// 3, 1, 2 returns 3. Results of intersection and difference follow the receiver's order, so {1, 2,
// 3} cut down with [3, 2] reads {2, 3}.
TEST(Methods, Sets) {
  // Arguments are all turned into elements before the set changes: update([3], 5) fails on the 5
  // and the 3 is not added either. The same step precedes the check of an unknown name, so
  // frobnicate(5) complains about the argument and only frobnicate() about the name.
  // symmetric_difference must ignore repeats in its argument, or the second 3 in [3, 2, 3, 4]
  // would cancel the first.
  run({
      {set({i(3), i(1), i(2)}), "pop", {}, "3", "{1, 2}"},
      {set({}), "pop", {}, "Key(\"'pop from an empty set'\")", "set()"},
      {set({i(1), i(2)}), "union", {list({i(2), i(3)}), tuple({i(4), i(1)})}, "{1, 2, 3, 4}", "{1, 2}"},
      {set({i(1), i(2)}), "update", {list({i(2), i(3)}), s("a")}, "None", "{1, 2, 3, 'a'}"},
      {set({i(1), i(2)}), "update", {list({i(3)}), i(5)}, "Type(\"object is not iterable\")", "{1, 2}"},
      {set({i(1), i(2)}), "intersection", {}, "{1, 2}", "{1, 2}"},
      {set({i(1), i(2), i(3)}), "intersection", {list({i(3), i(1)}), list({f(1.0)})}, "{1}", "{1, 2, 3}"},
      {set({i(1), i(2), i(3)}), "intersection_update", {list({i(3), i(2)})}, "None", "{2, 3}"},
      {set({i(1), i(2), i(3)}), "difference", {list({i(1)}), list({i(3)})}, "{2}", "{1, 2, 3}"},
      {set({i(1), i(2), i(3)}), "difference_update", {list({i(2)})}, "None", "{1, 3}"},
      {set({i(1), i(2)}), "symmetric_difference", {list({i(3), i(2), i(3), i(4)})}, "{1, 3, 4}", "{1, 2}"},
      {set({i(1), i(2)}), "symmetric_difference", {}, "Type(\"symmetric_difference() missing an argument\")",
       "{1, 2}"},
      {set({i(1), i(2)}), "issubset", {list({i(2), i(1), i(0)})}, "True", "{1, 2}"},
      {set({i(1), i(2)}), "issubset", {list({i(2)})}, "False", "{1, 2}"},
      {set({i(1), i(2)}), "issubset", {}, "Type(\"issubset() missing an argument\")", "{1, 2}"},
      {set({i(1), i(2)}), "isdisjoint", {list({i(3)})}, "True", "{1, 2}"},
      {set({i(1), i(2)}), "issuperset", {list({f(2.0)})}, "True", "{1, 2}"},
      {set({i(1)}), "add", {f(1.0)}, "None", "{1}"},
      {set({i(1)}), "add", {i(2)}, "None", "{1, 2}"},
      {set({i(1), i(2)}), "discard", {i(1)}, "None", "{2}"},
      {set({i(1)}), "remove", {i(2)}, "Key(\"2\")", "{1}"},
      {set({i(1)}), "remove", {}, "Type(\"remove() missing an argument\")", "{1}"},
      {set({i(1)}), "copy", {}, "{1}", "{1}"},
      {set({i(1)}), "clear", {}, "None", "set()"},
      {set({i(1)}), "frobnicate", {i(5)}, "Type(\"object is not iterable\")", "{1}"},
      {set({i(1)}), "frobnicate", {}, "Unsupported(\"method set.frobnicate\")", "{1}"},
  });
}

TEST(Methods, SetsSharedWithThemselves) {
  PyValue st = set({i(1), i(2)});
  ASSERT_TRUE(call(st, "update", {st}).ok());
  EXPECT_EQ(vq::py_repr(st), "{1, 2}");
  // Yields an empty result but leaves st alone, which the next call needs in order to have
  // elements to remove.
  EXPECT_EQ(show(call(st, "symmetric_difference", {st})), "set()");
  // Removes elements from the same set that supplies them, so the elements to drop must be fixed
  // before the first removal.
  ASSERT_TRUE(call(st, "difference_update", {st}).ok());
  EXPECT_EQ(vq::py_repr(st), "set()");
}

TEST(Methods, StrTranslate) {
  // Keys are code points: 97 ('a') becomes two characters, 98 ('b') maps to None and is deleted,
  // and 'c' has no entry and passes through, so "abc" turns into "xyc".
  PyValue table = dict({{i(97), s("xy")}, {i(98), none()}});
  // Lookup is by equality, so 65.0 and Fraction(65, 1) both match 'A'. An integer value becomes a
  // character and must be a valid one: 0x110000 is past the last code point, 0xD800 is a surrogate
  // and -1 is negative. True is refused here, although other methods take it as 1. Empty text
  // never consults the table, so even 5 is accepted for it.
  run({
      {s("abc"), "translate", {table}, "'xyc'", "'abc'"},
      {s("A"), "translate", {dict({{f(65.0), i(0x3b1)}})}, "'α'", "'A'"},
      {s("A"), "translate", {dict({{frac(65, 1), s("")}})}, "''", "'A'"},
      {s("a"), "translate", {dict({{i(97), i(0x110000)}})}, "Value(\"chr() arg not in range\")", "'a'"},
      {s("a"), "translate", {dict({{i(97), i(0xD800)}})}, "Value(\"chr() arg not in range\")", "'a'"},
      {s("a"), "translate", {dict({{i(97), i(-1)}})}, "Value(\"chr() arg not in range\")", "'a'"},
      {s("a"), "translate", {dict({{i(97), b(true)}})},
       "Type(\"character mapping must return integer, None or str\")", "'a'"},
      {s(""), "translate", {i(5)}, "''", "''"},
      {s("a"), "translate", {i(5)}, "Type(\"unsupported operand for translate\")", "'a'"},
      {s("a"), "translate", {}, "Type(\"translate() missing an argument\")", "'a'"},
      {s("straße"), "upper", {}, "'STRASSE'", "'straße'"},
      {s("abc"), "format", {}, "Unsupported(\"str.format\")", "'abc'"},
  });
}

// Each receiver kind has its own method set. The results print without quotes because they are a
// number and an expression, not strings.
TEST(Methods, SymbolicReceiversReachTheirTables) {
  vq::Poly p;
  // A single coefficient makes a constant polynomial, hence degree 0.
  p.coeffs.emplace_back(1);
  p.generator = vq::make_rc<vq::SharedText>("x");
  EXPECT_EQ(show(call(vq::poly_value(std::move(p)), "degree")), "0");
  EXPECT_EQ(show(call(vq::sym_expr_value(vq::sym_symbol("x")), "subs", {dict({})})), "x");
}

TEST(Methods, PatternsAndMatches) {
  // Two groups, the first named y, the second reachable only by number.
  auto compiled = vq::re_compile("(?P<y>\\d+)-(\\d+)");
  ASSERT_TRUE(compiled.ok());
  PyValue p = vq::pattern_value(*compiled);
  // The expected text comes from calling re_match directly, so this checks that the method adds
  // nothing of its own to a search from position 0.
  EXPECT_EQ(show(call(p, "search", {s("ab 12-34")})), show(vq::re_match(**compiled, vq::ReMode::Search, s("ab 12-34"), 0)));
  // With two groups in the pattern, findall returns a tuple of group texts per match instead of
  // the whole match.
  EXPECT_EQ(show(call(p, "findall", {s("1-2 3-4")})), "[('1', '2'), ('3', '4')]");
  EXPECT_EQ(show(call(p, "sub", {s("x"), s("1-2 3-4")})), "'x x'");
  EXPECT_EQ(show(call(p, "search")), "Type(\"search()\")");
  EXPECT_EQ(show(call(p, "search", {i(5)})), "Type(\"a str is required\")");
  // The position must fit 64 bits; a larger one is refused rather than clamped to the end of the
  // text.
  EXPECT_EQ(show(call(p, "search", {s("1-2"), big(vq::BigInt::pow2(70))})),
            "Unsupported(\"an integer beyond 64 bits\")");
  EXPECT_EQ(show(call(p, "scanner", {s("x")})), "Unsupported(\"re.scanner\")");
  // The match covers 12-34 from offset 3, so group 2 starts after "12-" at 6 and ends at 8.
  PyValue m = *call(p, "search", {s("ab 12-34")});
  EXPECT_EQ(show(call(m, "group", {s("y")})), "'12'");
  EXPECT_EQ(show(call(m, "span", {i(2)})), "(6, 8)");
}

}  // namespace py_methods_test
