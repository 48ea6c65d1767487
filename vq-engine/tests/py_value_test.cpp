/*
 * Exercises the basic behaviour of PyValue: truth, identity, indexing, calls, iteration, string
 * storage and sharing between copies. The last two tests cover the work counter, which refuses
 * steps beyond a limit and raises a flag. Its count carries over from one test to the next on the
 * same thread, so those tests measure from the count they find and remove the limit before they
 * end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "symbolic/poly.h"
#include "py/py.h"
#include "symbolic/sym.h"
#include "test_values.h"

namespace vq {
namespace py_value_test {

using testval::big;

// Nan counts as true and both zeros as false. A container is judged by its length alone, so a
// tuple holding only None is true, and a complex number is true if either part is.
TEST(PyValueTest, TruthTable) {
  Poly zero_poly{{}, make_rc<SharedText>("x"), {}};
  struct Case {
    PyValue v;
    bool truth;
    const char* label;
  } cases[] = {
      {make_none(), false, "None"},
      {make_bool(true), true, "True"},
      {make_int(0), false, "0"},
      {big("1180591620717411303424"), true, "big int"},
      {make_float(NAN), true, "nan"},
      {make_float(-0.0), false, "-0.0"},
      {make_complex(0.0, NAN), true, "complex(0, nan)"},
      {make_complex(0.0, 0.0), false, "0j"},
      {make_fraction(Rational(0)), false, "Fraction 0/1"},
      {make_str(""), false, "empty str"},
      {make_list({}), false, "empty list"},
      {make_tuple({make_none()}), true, "(None,)"},
      {make_dict({}), false, "{}"},
      {poly_value(zero_poly), false, "zero Poly"},
      {sym_expr_value(sym_int(0)), false, "expression 0"},
      {sym_expr_value(sym_symbol("x")), true, "symbol x"},
      {sym_expr_value(sym_zoo()), true, "zoo"},
  };
  for (const auto& c : cases) EXPECT_EQ(py_truthy(c.v), c.truth) << c.label;
}

// Ints from -5 to 256 are identical whenever they are equal, as in CPython; outside that range two
// equal ints are distinct. Cloning a str keeps its identity but cloning a float does not, and True
// is never the int 1.
TEST(PyValueTest, IdentityTable) {
  PyValue s = make_str("abc");
  PyValue f = make_float(1.5);
  struct Case {
    PyValue a, b;
    bool same;
    const char* label;
  } cases[] = {
      {make_int(256), make_int(256), true, "256 is 256"},
      {make_int(257), make_int(257), false, "257 is not 257"},
      {make_int(-5), make_int(-5), true, "-5 is -5"},
      {make_int(-6), make_int(-6), false, "-6 is not -6"},
      {f, clone_value(f), false, "float copy"},
      {s, clone_value(s), true, "str copy"},
      {make_str("abc"), make_str("abc"), false, "separate strs"},
      {make_bool(true), make_bool(true), true, "True is True"},
      {make_int(1), make_bool(true), false, "1 is not True"},
      {make_none(), make_none(), true, "None is None"},
  };
  for (const auto& c : cases) EXPECT_EQ(py_is(c.a, c.b), c.same) << c.label;
}

TEST(PyValueTest, IndexAndCallErrors) {
  // A bool works as an index, while a float is refused even when it is whole.
  EXPECT_EQ(*py_index(make_bool(true)), 1);
  EXPECT_EQ(py_index(make_float(2.0)).error(), py_type_error("an integer is required"));
  // An int too wide for 64 bits is a limit of this engine, not a type error, and the two must stay
  // distinguishable.
  EXPECT_EQ(py_index(make_integer(BigInt::pow2(70))).error(), py_unsupported("an integer beyond 64 bits"));
  EXPECT_EQ(call_value(make_str("f"), {}).error(), py_type_error("object is not callable"));
  PyValue twice = make_function([](PyArgs args) -> PyResult { return make_int(2 * args[0].as_int()); });
  PyValue arg = make_int(21);
  EXPECT_EQ(call_value(twice, std::span(&arg, 1))->as_int(), 42);
  EXPECT_EQ(py_iter(make_int(3)).error(), py_type_error("object is not iterable"));
  EXPECT_EQ(py_overflow().debug_text(), "Overflow");
  EXPECT_EQ(py_value_error("bad").debug_text(), "Value(\"bad\")");
}

TEST(PyValueTest, LiveListIterationSeesAppendsAndSnapshotsDoNot) {
  PyValue list = make_list({make_int(1), make_int(2)});
  auto it = *py_iter(list);
  int seen = 0;
  while (auto item = py_iter_next(it)) {
    // Appends during the first step only. The iterator reads the list as it stands and reaches the
    // new item; appending on each step would keep the loop going for ever.
    if (seen++ == 0) list.list().items.push_back(make_int(3));
  }
  EXPECT_EQ(seen, 3);

  PyValue dict = make_dict({{make_str("a"), make_int(1)}});
  auto dit = *py_iter(dict);
  seen = 0;
  while (auto key = py_iter_next(dit)) {
    ++seen;
    // Adds an entry on each step, yet the loop ends after one because the keys were fixed when
    // iteration began.
    dict.dict().items.emplace_back(make_str("b"), make_int(2));
  }
  EXPECT_EQ(seen, 1);
}

TEST(PyValueTest, TextIteratesByCharacter) {
  auto chars = *iter_values(make_str("h\xC3\xA9llo"));
  // Six bytes but five characters; the accented letter takes two bytes and must not be split.
  ASSERT_EQ(chars.size(), 5u);
  EXPECT_EQ(chars[1].as_str(), "\xC3\xA9");
}

// A str keeps its bytes beside its box or in the string it was given; either
// way a copy outlives the value it came from, bytes and length intact.
TEST(PyValueTest, StrTextOutlivesItsFirstHolder) {
  const std::string long_text(100, 'x');
  // The second text has a zero byte in the middle, so its length cannot be found by looking for a
  // terminator.
  for (const std::string& text : {std::string(), std::string("a\0b", 3), std::string(31, 'y'), long_text}) {
    // Declared outside the block so that made and owned are gone when the text is read again.
    PyValue copy;
    {
      PyValue made = make_str(text);
      PyValue owned = make_str_owned(text);
      EXPECT_EQ(owned.as_str(), text);
      copy = owned;
      EXPECT_EQ(made.as_str(), text);
    }
    EXPECT_EQ(copy.as_str(), text) << text.size();
  }
  char* bytes = nullptr;
  // The pointer leads into the bytes of the new str itself, so the three writes below become its
  // text.
  PyValue written = make_str_buffer(3, &bytes);
  bytes[0] = 'a';
  bytes[1] = 'b';
  bytes[2] = 'c';
  EXPECT_EQ(written.as_str(), "abc");
}

TEST(PyValueTest, SharedContainersChangeForEveryHolder) {
  PyValue a = make_list({});
  PyValue b = a;
  b.list().items.push_back(make_int(7));
  EXPECT_EQ(a.list().items.size(), 1u);
  // One box with two holders, a and b; a copy adds a reference and does not duplicate the list.
  EXPECT_EQ(a.box_ptr()->refs, 2u);
}

// Names are case-sensitive, and of two equal names the earlier one wins.
TEST(PyValueTest, KwargLookupTakesFirstExactName) {
  KwArg kws[] = {{"prec", make_int(1)}, {"prec", make_int(2)}, {"dps", make_int(3)}};
  EXPECT_EQ(kwarg_lookup(kws, "prec")->as_int(), 1);
  EXPECT_FALSE(kwarg_lookup(kws, "Prec"));
}

TEST(WorkBudgetTest, LimitStopsTheSixthStepAndSetsTheFlag) {
  // Clears a flag that an earlier test may have left set.
  take_work_limit_reached();
  uint64_t start = work_steps_taken();
  set_work_limit(start + 5);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(count_work_step().ok()) << i;
  auto sixth = count_work_step();
  ASSERT_FALSE(sixth.ok());
  EXPECT_EQ(sixth.error(), py_unsupported("work limit"));
  EXPECT_FALSE(count_work_step().ok());
  // Refused steps are counted too: five allowed and two refused make seven.
  EXPECT_EQ(work_steps_taken(), start + 7);
  set_work_limit(kNoWorkLimit);
  EXPECT_TRUE(count_work_step().ok());
  // The flag outlives the removal of the limit and the successful step after it. Reading it clears
  // it, so the second read is false.
  EXPECT_TRUE(take_work_limit_reached());
  EXPECT_FALSE(take_work_limit_reached());

  // Starts at 1 so that the 0 expected below can only have come from the new thread, whose count
  // is its own.
  uint64_t other = 1;
  std::thread([&] { other = work_steps_taken(); }).join();
  EXPECT_EQ(other, 0u);
}

// A new limit is measured from the count as it stands, whether the count is
// below the old limit, at it or already past it.
TEST(WorkBudgetTest, NewLimitCountsFromTheStepsTaken) {
  uint64_t start = work_steps_taken();
  // With the limit equal to the count, the very next step is refused.
  set_work_limit(start);
  EXPECT_FALSE(count_work_step().ok());
  EXPECT_FALSE(count_work_step().ok());
  // Two steps past the limit; a limit two steps on from there allows two more.
  set_work_limit(start + 4);
  EXPECT_TRUE(count_work_step().ok());
  EXPECT_TRUE(count_work_step().ok());
  EXPECT_FALSE(count_work_step().ok());
  // Lowered below the count, then raised to it: every step fails.
  set_work_limit(start);
  set_work_limit(start + 5);
  EXPECT_FALSE(count_work_step().ok());
  // Three steps had gone past or up to start + 5, and the refused one just above makes six.
  EXPECT_EQ(work_steps_taken(), start + 6);
  // Raised while steps remain: the remainder grows by the difference.
  set_work_limit(start + 8);
  EXPECT_TRUE(count_work_step().ok());
  // The count is start + 7 here, so the new limit leaves three steps, and the fourth is refused
  // but counted.
  set_work_limit(start + 10);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(count_work_step().ok()) << i;
  EXPECT_FALSE(count_work_step().ok());
  EXPECT_EQ(work_steps_taken(), start + 11);
  // Without this, later tests on the same thread would find their steps refused.
  set_work_limit(kNoWorkLimit);
  EXPECT_TRUE(take_work_limit_reached());
}

}  // namespace py_value_test
}  // namespace vq
