/*
 * Checks the Python-style regular expression layer end to end: how a pattern is rewritten for the
 * engine, compiled and cached, how searches report their spans, and how results and errors read to
 * a user. Nearly all tests are tables whose rows run through one loop, and results are compared as
 * text, so a value and an error can sit in the same column. Patterns are compiled first and the
 * handle is then passed to a method call or straight to a search. The last test bounds the cost of
 * patterns that backtrack without end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "py/py.h"
#include "py/text.h"
#include "py/pyre.h"
#include "thread_cpu.h"

namespace vq {
namespace pyre_test {

// What a user sees: the repr of a result, or the error's kind and message.
std::string shown(const PyResult& r) { return r.ok() ? py_repr(r.value()) : r.error().debug_text(); }

// Compiles a pattern that the test expects to be valid. A failure is recorded without stopping the
// test, and an empty handle comes back, so callers that dereference the result at once must pass
// patterns known to compile.
Rc<CompiledPattern> compiled(std::string_view pattern) {
  auto p = re_compile(pattern);
  // The inner choice keeps error() from being asked of a successful result, since the message
  // operands are written with that result in hand.
  EXPECT_TRUE(p.ok()) << pattern << ": " << (p.ok() ? "" : p.error().message);
  return p.ok() ? p.value() : Rc<CompiledPattern>();
}

// Calls a pattern method through the same entry that method calls use.
std::string call(std::string_view pattern, std::string_view method, std::vector<PyValue> args) {
  auto p = re_compile(pattern);
  // A compile error is returned in the same text form as a method's error, so a table's expected
  // column need not say which of the two stages refused.
  if (!p.ok()) return p.error().debug_text();
  return shown(pattern_method(pattern_value(p.value()), method, args));
}

// Compares the rewritten text itself, without running it. Python's $ also matches before a final
// newline, so it becomes a choice of the very end or a lookahead for that newline; inside a class,
// $ and \Z stay as they are. A brace is kept only where it forms a quantifier: x{,5} gains its
// lower bound and becomes x{0,5}, while x{,} has no bound at all and is escaped as literal text.
TEST(PyreTranslate, RewritesOnlyWhatTheEngineReadsDifferently) {
  struct Case {
    const char* pattern;
    const char* translated;
  } cases[] = {
      {"^a$", "^a(?:\\z|(?=\\n\\z))"},
      {"a\\Z", "a\\z"},
      {"[\\Z$]", "[\\Z$]"},
      {"[]a]", "[\\]a]"},
      {"[^]]", "[^\\]]"},
      {"[a[]", "[a\\[]"},
      {"[\\]]", "[\\]]"},
      {"x{3}y{2,}z{2,5}", "x{3}y{2,}z{2,5}"},
      {"x{,5}", "x{0,5}"},
      {"x{}", "x\\{\\}"},
      {"x{,}", "x\\{,\\}"},
      {"x{ 2}", "x\\{ 2\\}"},
      {"x{1,2,3}", "x\\{1,2,3\\}"},
      {"x{a}", "x\\{a\\}"},
      {"x{", "x\\{"},
      {"a}", "a\\}"},
      {"\\{\\$", "\\{\\$"},
      {"(?P<y>\\d+)-(?P=y)\\b\\é", "(?P<y>\\d+)-(?P=y)\\b\\é"},
      // Characters by number or name: the engine reads \N as "not a newline".
      {"caf\\u00e9", "caf\\x{E9}"},
      {"[\\U000000e9\\u00C8]", "[\\x{E9}\\x{C8}]"},
      {"\\N{LATIN SMALL LETTER E WITH ACUTE}", "\\x{E9}"},
      {"\\N{latin small letter e with acute}x", "\\x{E9}x"},
      {"\\N{GREEK SMALL LETTER ALPHA}+", "\\x{3B1}+"},
  };
  for (const auto& c : cases) {
    // The translation can fail by itself, so success is asserted before value() is read.
    auto t = re_translate(c.pattern);
    ASSERT_TRUE(t.ok()) << c.pattern;
    EXPECT_EQ(t.value(), c.translated) << c.pattern;
  }
}

TEST(PyreCompile, FailuresAreReErrorsAndLeaveNoEntry) {
  struct Case {
    const char* pattern;
    const char* error;
  } cases[] = {
      {"ab\\", "Other(\"re.error: bad escape (end of pattern)\")"},
      {"[a\\", "Other(\"re.error: bad escape (end of pattern)\")"},
      {"(a", "Other(\"re.error: missing closing parenthesis\")"},
      {"\\u00e", "Other(\"re.error: incomplete escape \\u00e\")"},
      {"\\U0000e9", "Other(\"re.error: incomplete escape \\U0000e9\")"},
      {"\\U00110000", "Other(\"re.error: bad escape \\U00110000\")"},
      {"\\N{NO SUCH NAME}", "Other(\"re.error: undefined character name 'NO SUCH NAME'\")"},
      {"\\N", "Other(\"re.error: missing {\")"},
      {"\\N{}", "Other(\"re.error: missing character name\")"},
      {"\\N{LATIN", "Other(\"re.error: missing }, unterminated name\")"},
      // One byte of a character is no text a str may hold.
      {"a\\C", "Other(\"re.error: using \\C is disabled by the application\")"},
  };
  for (const auto& c : cases) {
    // The second attempt repeats the first in the same thread, whose cache would now answer if the
    // failed compile had stored anything. Both attempts must give the same error.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto p = re_compile(c.pattern);
      // Stops here if the pattern compiled after all, because error() on the next line needs a
      // failed result.
      ASSERT_FALSE(p.ok()) << c.pattern;
      EXPECT_EQ(p.error().debug_text(), c.error) << c.pattern << " attempt " << attempt;
    }
  }
}

// Python has no call of a group or of the whole pattern; the engine reads
// \g<0>, (?R) and the like as one, and a pattern that calls itself where it
// started ran for minutes. Each is refused with Python's own message, in
// every operation, while \g<...> in a replacement template still names a group.
TEST(PyreCompile, CallsOfGroupsAreRefusedAsPythonRefusesThem) {
  struct Case {
    const char* pattern;
    const char* error;
  } cases[] = {
      {"||\\g<0>", "bad escape \\g at position 2"},
      {"[\\g]", "bad escape \\g at position 1"},
      {"[a\\g]", "bad escape \\g at position 2"},
      {"a\\g", "bad escape \\g at position 1"},
      {"\\g'0'", "bad escape \\g at position 0"},
      {"\u00e9\\g<1>", "bad escape \\g at position 1"},
      {"(?R)", "unknown extension ?R at position 1"},
      {"||(?R)", "unknown extension ?R at position 3"},
      {"(?1)(a)", "unknown extension ?1 at position 1"},
      {"(?+1)(a)", "unknown extension ?+ at position 1"},
      {"(?-1)(a)", "missing flag at position 3"},
      {"(?&n)(?P<n>a)", "unknown extension ?& at position 1"},
      {"(?P>n)(?P<n>a)", "unknown extension ?P> at position 1"},
  };
  for (const auto& c : cases) {
    // Rows hold only the message, and the wrapper is added here. Positions count characters and
    // not bytes: in the row that starts with é the escape is expected at position 1, although é
    // takes two bytes in UTF-8.
    const std::string expected = std::string("Other(\"re.error: ") + c.error + "\")";
    auto p = re_compile(c.pattern);
    ASSERT_FALSE(p.ok()) << c.pattern;
    EXPECT_EQ(p.error().debug_text(), expected) << c.pattern;
    // The compile error comes back before the method is looked at, so one expected string serves
    // each of these names.
    for (const char* method : {"fullmatch", "search", "split", "findall"})
      EXPECT_EQ(call(c.pattern, method, {make_str("ab")}), expected) << c.pattern << " " << method;
    // Kept out of the loop because sub takes the replacement before the text.
    EXPECT_EQ(call(c.pattern, "sub", {make_str("x"), make_str("ab")}), expected) << c.pattern;
  }
  // What stays: an escaped backslash before g, groups Python has, and \g<...>
  // in a template.
  EXPECT_EQ(call("\\\\g<0>", "search", {make_str("\\g<0>")}), "<re.Match object; span=(0, 5), match='\\\\g<0>'>");
  // The named group takes the first a, the back-reference the second, and the plain group takes b.
  // The lookahead sees c without consuming it, so the span ends at 3 and not at 4.
  EXPECT_EQ(call("(?P<n>a)(?P=n)(?:b)(?=c)", "search", {make_str("aabc")}), "<re.Match object; span=(0, 3), match='aab'>");
  EXPECT_EQ(call("b", "sub", {make_str("[\\g<0>]"), make_str("ab")}), "'a[b]'");
}

TEST(PyreCompile, GroupsNamesAndTheThreadCache) {
  Rc<CompiledPattern> p = compiled("(?P<y>\\d+)-(\\d+)");
  // Unnamed groups count too: this pattern has two groups but only one name. In the next pattern
  // (?:b) captures nothing and is left out of the count.
  EXPECT_EQ(p->groups, 2u);
  EXPECT_EQ(p->group_names, (std::vector<ReGroupName>{{"y", 1}}));
  EXPECT_EQ(p->pattern, "(?P<y>\\d+)-(\\d+)");
  Rc<CompiledPattern> q = compiled("(a)(?:b)(c)");
  EXPECT_EQ(q->groups, 2u);
  EXPECT_TRUE(q->group_names.empty());
  // Names come in group-number order, not in the engine's name order.
  Rc<CompiledPattern> r = compiled("(?P<z>a)(?P<b>b)");
  EXPECT_EQ(r->group_names, (std::vector<ReGroupName>{{"z", 1}, {"b", 2}}));

  // Within one thread the same pattern text gives back the same object, so this compares addresses
  // and not contents.
  EXPECT_EQ(compiled("(?P<y>\\d+)-(\\d+)").get(), p.get());
  // Holds an address for comparison only. The handle that the other thread received is gone by the
  // time of the check, so this pointer must not be dereferenced.
  CompiledPattern* other = nullptr;
  // The join makes the write to other visible before it is read. As p is still held here, its
  // address cannot have been reused, and unequal pointers do mean two separate compilations.
  std::thread([&] { other = compiled("(?P<y>\\d+)-(\\d+)").get(); }).join();
  EXPECT_NE(other, p.get());
  // The repr doubles each backslash as Python does, and the C++ literal doubles them once more,
  // hence four for each one in the pattern.
  EXPECT_EQ(py_repr(pattern_value(p)), "re.compile('(?P<y>\\\\d+)-(\\\\d+)')");
}

// Each form's machine code is made on its first search. A compiled pattern
// handed to other threads may see those first searches at the same moment:
// every thread gets every mode's answer.
TEST(PyreMatch, FirstSearchesOfEveryFormFromSeveralThreadsAtOnce) {
  Rc<CompiledPattern> p = compiled("(\\w+)=(\\d+)");
  // The threads borrow the pattern through this reference and copy no handle; p keeps it alive
  // until they have all been joined.
  const CompiledPattern& shared = *p;
  struct Case {
    ReMode mode;
    const char* text;
    int64_t pos;
    const char* expected;
  };
  // Spans count from the start of the text even when the search begins later: Fullmatch from 2 in
  // "a x=12" gives (2, 6). Match from 1 fails because the space there is no word character.
  const Case cases[] = {
      {ReMode::Search, "let x=12", 0, "<re.Match object; span=(4, 8), match='x=12'>"},
      {ReMode::Match, "x=12 y", 0, "<re.Match object; span=(0, 4), match='x=12'>"},
      {ReMode::Fullmatch, "x=12 y", 0, "None"},
      {ReMode::Fullmatch, "a x=12", 2, "<re.Match object; span=(2, 6), match='x=12'>"},
      {ReMode::Match, "a x=12", 1, "None"},
  };
  constexpr int kThreads = 8;
  // A starting gate: each thread counts itself in and then waits for zero, so no search begins
  // until all eight are running. The initial value must equal the number of threads started, or
  // they would wait forever.
  std::atomic<int> waiting{kThreads};
  // Sized before any thread starts, so the outer vector never moves and each thread appends only
  // to its own element. That is why no lock is needed.
  std::vector<std::vector<std::string>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t; everything else
    // is captured by reference and outlives the joins.
    threads.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      // Each thread starts with another form, so that first searches of all of them overlap.
      for (size_t i = 0; i < std::size(cases); ++i) {
        // Rotates the table by the thread number: thread 3 runs cases 3, 4, 0, 1, 2. The check
        // after the joins uses the same formula to find the expected text, so the two must change
        // together.
        const Case& c = cases[(i + static_cast<size_t>(t)) % std::size(cases)];
        seen[static_cast<size_t>(t)].push_back(shown(re_match(shared, c.mode, make_str(c.text), c.pos)));
      }
    });
  }
  // All joins come before the results are read, as the threads write them without a lock.
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    for (size_t i = 0; i < std::size(cases); ++i)
      EXPECT_EQ(seen[static_cast<size_t>(t)][i], cases[(i + static_cast<size_t>(t)) % std::size(cases)].expected)
          << "thread " << t << ", case " << i;
}

TEST(PyreMatch, ModesPositionsAndTranslatedConstructs) {
  struct Case {
    const char* pattern;
    const char* method;
    const char* text;
    // Counted in characters, like the spans: l+ in "héllo" gives (2, 4) despite the two-byte é. A
    // negative start acts as 0, and one past the end finds nothing here.
    int64_t pos;
    const char* expected;  // the span of the whole match, or None
  } cases[] = {
      {"^a$", "search", "a", 0, "(0, 1)"},
      {"\\N{LATIN SMALL LETTER E WITH ACUTE}", "search", "caf\u00e9", 0, "(3, 4)"},
      {"\\N{LATIN SMALL LETTER E WITH ACUTE}", "search", "cafe\n", 0, "None"},
      {"\\u00e9", "fullmatch", "\u00e9", 0, "(0, 1)"},
      {"^a$", "search", "a\n", 0, "(0, 1)"},
      {"^a$", "search", "a\nb", 0, "None"},
      {"(?m)^a$", "search", "a\nb", 0, "None"},
      {"a\\Z", "search", "a\n", 0, "None"},
      {"[]a]+", "fullmatch", "]a", 0, "(0, 2)"},
      {"[^]]", "search", "]x", 0, "(1, 2)"},
      {"[a[]+", "fullmatch", "[a", 0, "(0, 2)"},
      {"[\\]]", "fullmatch", "]", 0, "(0, 1)"},
      {"x{,3}", "fullmatch", "xxx", 0, "(0, 3)"},
      {"x{,3}", "fullmatch", "xxxx", 0, "None"},
      {"x{a}", "fullmatch", "x{a}", 0, "(0, 4)"},
      {"x{", "fullmatch", "x{", 0, "(0, 2)"},
      {"a}", "fullmatch", "a}", 0, "(0, 2)"},
      {"x{1,2,3}", "fullmatch", "x{1,2,3}", 0, "(0, 8)"},
      {"b", "search", "abc", 0, "(1, 2)"},
      {"b", "match", "abc", 0, "None"},
      {"b", "match", "abc", 1, "(1, 2)"},
      {"b", "match", "abcb", 2, "None"},
      {"b", "search", "abc", -3, "(1, 2)"},
      {"b", "search", "abc", 99, "None"},
      {"a|ab", "fullmatch", "ab", 0, "(0, 2)"},
      {"a|ab", "match", "ab", 0, "(0, 1)"},
      {"b", "fullmatch", "ab", 1, "(1, 2)"},
      {"b", "fullmatch", "abb", 1, "None"},
      {"l+", "search", "héllo", 0, "(2, 4)"},
      {"o", "search", "héllo", 2, "(4, 5)"},
      // The text before the start position stays visible.
      {"(?<=a)b", "search", "ab", 1, "(1, 2)"},
      {"\\bb", "search", "ab", 1, "None"},
      {"\\Ab", "match", "ab", 1, "None"},
      {"\\w+", "search", "..élan", 0, "(2, 6)"},
      // An extended-mode comment runs to the end of the pattern.
      {"(?x) a b  # two letters", "match", "abc", 0, "(0, 2)"},
      {"(?x) a b  # two letters", "fullmatch", "xab", 1, "(1, 3)"},
      {"(?x) a b  # two letters", "fullmatch", "abc", 0, "None"},
  };
  for (const auto& c : cases) {
    // Every row passes its start position, even 0; the call after the loop covers the form that
    // leaves it out.
    std::vector<PyValue> args{make_str(c.text), make_int(c.pos)};
    auto p = re_compile(c.pattern);
    ASSERT_TRUE(p.ok()) << c.pattern;
    // Goes to the method directly instead of through call, because the match object itself is
    // needed to ask for its span.
    PyResult r = pattern_method(pattern_value(p.value()), c.method, args);
    ASSERT_TRUE(r.ok()) << c.pattern << " " << r.error().debug_text();
    // A failed search is a successful result holding None, which has no span to ask for.
    std::string got = r.value().is_none() ? "None" : shown(match_method(r.value(), "span", {}));
    EXPECT_EQ(got, c.expected) << c.pattern << " " << c.method << " on " << c.text << " from " << c.pos;
  }
  EXPECT_EQ(call("l+", "search", {make_str("héllo")}), "<re.Match object; span=(2, 4), match='ll'>");
}

TEST(PyreOperations, FindallSplitAndSub) {
  struct Case {
    const char* pattern;
    const char* method;
    std::vector<PyValue> args;
    const char* expected;
  };
  // Returns an int, not a str: the expected 'a5b5' shows that sub inserts the text of what the
  // function returns.
  PyValue five = make_function([](PyArgs) -> PyResult { return make_int(5); });
  // Receives the match as its only argument and asks it for group 2, so (a)(b) over "abab" leaves
  // 'bb'. The argument list is a view of the local g, which lives until the call returns.
  PyValue second_group = make_function([](PyArgs a) -> PyResult {
    PyValue g = make_int(2);
    return match_method(a[0], "group", PyArgs(&g, 1));
  });
  // An error from the function must come out of sub unchanged, with no partly replaced string.
  PyValue failing = make_function([](PyArgs) -> PyResult { return py_value_error("no"); });
  // A replacement is judged only once something matches: \q over "abc" returns the text unchanged,
  // but over "axc" it is an error, and an int replacement behaves alike. A group that took no part
  // is empty text in findall and in a template, but None in split.
  Case cases[] = {
      {"a*", "findall", {make_str("baa")}, "['', 'aa']"},
      {"a*", "findall", {make_str("baa"), make_int(1)}, "['aa', '']"},
      {"(a)(b)?", "findall", {make_str("a ab")}, "[('a', ''), ('a', 'b')]"},
      {"a(b)?", "findall", {make_str("a")}, "['']"},
      {"", "findall", {make_str("hé")}, "['', '', '']"},
      {"x*", "split", {make_str("axbc")}, "['', 'a', 'b', 'c', '']"},
      {"(-)|(\\+)", "split", {make_str("a-b")}, "['a', '-', None, 'b']"},
      {"-", "split", {make_str("a-b-c"), make_int(1)}, "['a', 'b-c']"},
      {"-", "split", {make_str("a-b-c"), make_int(-1)}, "['a', 'b', 'c']"},
      {"é", "split", {make_str("aébéc")}, "['a', 'b', 'c']"},
      {"x", "sub", {make_str("\\q"), make_str("abc")}, "'abc'"},
      {"x", "sub", {make_str("\\q"), make_str("axc")}, "Other(\"re.error: bad escape \\q\")"},
      {"b", "sub", {make_str("[\\0]"), make_str("ab")}, "'a[b]'"},
      {"(b)", "sub", {make_str("\\10"), make_str("ab")}, "Other(\"re.error: invalid group reference 10\")"},
      {"(b)", "sub", {make_str("<\\g<+1>>"), make_str("ab")}, "'a<b>'"},
      {"(b)", "sub", {make_str("\\g<2>"), make_str("ab")}, "Other(\"re.error: invalid group reference 2\")"},
      {"(b)", "sub", {make_str("\\g<-1>"), make_str("ab")}, "Other(\"re.error: unknown group name '-1'\")"},
      {"(?P<n>b)", "sub", {make_str("\\g<n>!"), make_str("ab")}, "'ab!'"},
      {"(?P<n>b)", "sub", {make_str("\\g<nope>"), make_str("ab")}, "Other(\"re.error: unknown group name 'nope'\")"},
      {"(b)", "sub", {make_str("\\g<1"), make_str("ab")}, "Other(\"re.error: missing >\")"},
      {"(b)", "sub", {make_str("\\g<>"), make_str("ab")}, "Other(\"re.error: missing group name\")"},
      {"b", "sub", {make_str("\\.\\t\\\\"), make_str("ab")}, "'a\\\\.\\t\\\\'"},
      {"b", "sub", {make_str("end\\"), make_str("ab")}, "'aend\\\\'"},
      {"(a)|(b)", "sub", {make_str("[\\2]"), make_str("ab")}, "'[][b]'"},
      {"x", "sub", {five, make_str("axbx")}, "'a5b5'"},
      {"(a)(b)", "sub", {second_group, make_str("abab")}, "'bb'"},
      {"x", "sub", {failing, make_str("axb")}, "Value(\"no\")"},
      {"x", "sub", {make_int(3), make_str("axb")}, "Type(\"repl must be a str or a function\")"},
      {"x", "sub", {make_int(3), make_str("ab")}, "'ab'"},
      {"", "sub", {make_str("-"), make_str("ab")}, "'-a-b-'"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call(c.pattern, c.method, c.args), c.expected) << c.pattern << " " << c.method;

  // These offsets are bytes, unlike the spans of match objects. In "é x1 yz" the é fills bytes 0
  // and 1 and the space byte 2, so x is {3, 4} and yz is {6, 8}; in characters they would be {2,
  // 3} and {5, 7}.
  auto spans = re_match_spans(*compiled("[A-Za-z_]+"), "é x1 yz");
  ASSERT_TRUE(spans.ok());
  EXPECT_EQ(spans.value(), (std::vector<std::pair<size_t, size_t>>{{3, 4}, {6, 8}}));
}

// The long decimal is 2**70, so it fits no 64-bit position and is refused instead of being cut
// short. A float is refused even when whole, while True counts as 1 and finds the b there.
TEST(PyreOperations, PatternMethodArguments) {
  struct Case {
    const char* method;
    std::vector<PyValue> args;
    const char* expected;
  } cases[] = {
      {"search", {}, "Type(\"search()\")"},
      {"sub", {make_str("x")}, "Type(\"sub()\")"},
      {"search", {make_int(5)}, "Type(\"a str is required\")"},
      {"sub", {make_str("x"), make_int(5)}, "Type(\"a str is required\")"},
      {"search", {make_str("ab"), make_integer(*BigInt::from_decimal("1180591620717411303424"))},
       "Unsupported(\"an integer beyond 64 bits\")"},
      {"match", {make_str("ab"), make_float(1.0)}, "Type(\"an integer is required\")"},
      {"match", {make_str("ab"), make_bool(true)}, "<re.Match object; span=(1, 2), match='b'>"},
      {"finditer", {make_str("ab")}, "Unsupported(\"re.finditer\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(call("b", c.method, c.args), c.expected) << c.method;
}

TEST(PyreMatchValue, Accessors) {
  // The match starts at 1, past the z, and the optional second group takes no part. The rows rely
  // on both: start gives 1, and group y gives None, or -1 where a position is asked for.
  PyResult m = re_match(*compiled("(?P<x>a)(?P<y>b)?"), ReMode::Search, make_str("za"), 0);
  ASSERT_TRUE(m.ok());
  // Unlike a start position, a group number may not be a bool. One bad group among several fails
  // the whole call, and a default given to groups or groupdict replaces only the groups that took
  // no part.
  struct Case {
    const char* method;
    std::vector<PyValue> args;
    const char* expected;
  } cases[] = {
      {"group", {}, "'a'"},
      {"group", {make_int(1)}, "'a'"},
      {"group", {make_str("y")}, "None"},
      {"group", {make_int(0), make_str("x"), make_int(2)}, "('a', 'a', None)"},
      {"group", {make_str("nope")}, "Index"},
      {"group", {make_bool(true)}, "Index"},
      {"group", {make_int(3)}, "Index"},
      {"group", {make_int(1), make_int(-1)}, "Index"},
      {"groups", {}, "('a', None)"},
      {"groups", {make_str("")}, "('a', '')"},
      {"groupdict", {}, "{'x': 'a', 'y': None}"},
      {"groupdict", {make_int(0)}, "{'x': 'a', 'y': 0}"},
      {"start", {}, "1"},
      {"end", {make_str("x")}, "2"},
      {"start", {make_int(2)}, "-1"},
      {"span", {make_int(2)}, "(-1, -1)"},
      {"span", {make_float(0.0)}, "Index"},
      {"expand", {}, "Unsupported(\"Match.expand\")"},
  };
  // An index error shows as the bare word Index, which cannot be mistaken for a returned string
  // because a repr carries quotes.
  for (const auto& c : cases) EXPECT_EQ(shown(match_method(m.value(), c.method, c.args)), c.expected) << c.method;
}

TEST(PyreLimits, RunawayBacktrackingEndsWithAnError) {
  // A run of 30 can be cut into non-empty pieces in 2**29 ways, about 537 million, and (a+)+ may
  // try them all before giving up. That is enough to reach the limit when the rest of the pattern
  // cannot match.
  const std::string a30 = std::string(30, 'a');
  const char* limit = "Other(\"re.error: match limit exceeded\")";
  struct Case {
    const char* pattern;
    std::string text;
    const char* expected;
  } cases[] = {
      // The engine sees that no "b" follows and answers at once.
      {"(a+)+b", a30, "None"},
      {"(a+)+b", a30 + "!b", limit},
      {"(a+)+$", a30 + "!", limit},
      // Compiled and interpreted searches count their steps apart: the text is
      // long enough for both to reach the limit.
      {"(a|aa)+b?$", a30 + a30 + "!", limit},
  };
  for (const auto& c : cases) {
    // CPU time of this thread, so that other load on the machine does not count. The compilation
    // falls inside the measured stretch as well.
    const double started = thread_cpu_seconds();
    PyResult r = re_match(*compiled(c.pattern), ReMode::Search, make_str(c.text), 0);
    const double seconds = thread_cpu_seconds() - started;
    EXPECT_EQ(shown(r), c.expected) << c.pattern;
    // The right message alone is not enough: a limit that is reached too late would still leave
    // the caller waiting.
    EXPECT_LT(seconds, scaled_time_bound(10)) << c.pattern;
  }
  // A search deeper than the compiled code's own stack is finished by the interpreter.
  std::string deep = std::string(300'000, 'a') + "!";
  // The group repeats once for each of the 300,000 letters, and the final ! lets the match
  // succeed, so the expected outcome is a match and not the limit error.
  PyResult r = re_match(*compiled("(?:(a)|b)*!"), ReMode::Search, make_str(deep), 0);
  // Compares just the first 16 characters, the length of "<re.Match object", and cuts the failure
  // message to 200 because the subject text is so long.
  EXPECT_EQ(shown(r).substr(0, 16), "<re.Match object") << shown(r).substr(0, 200);
  // A limit reached in the middle of an enumeration leaves no partial list.
  EXPECT_EQ(call("(a+)+b", "findall", {make_str("ab" + a30 + "!b")}), limit);
}

}  // namespace pyre_test
}  // namespace vq
