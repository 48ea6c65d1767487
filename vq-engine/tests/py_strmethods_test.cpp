/*
 * Checks the string methods by calling call_str_method directly with the text, the method name and
 * the arguments. Rows are grouped by family (searching, case, padding, splitting), and run
 * compares each result or error as text. Two further tests probe the name lookup itself, and the
 * last one examines resolve_start, which turns an optional start argument into a position and the
 * remaining text. Positions and widths count characters, not bytes, which is why accented letters
 * recur in the rows.
 */
#include "py/strmethods.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "py/text.h"
#include "test_values.h"

namespace py_strmethods_test {

using vq::PyResult;
using vq::PyValue;
using vq::testval::plain::show;
using namespace vq::testval;

// Needs 71 bits, so it can't be narrowed to a 64-bit position or width.
PyValue big_2_70() { return vq::make_integer(vq::BigInt::pow2(70)); }

// There is no column for the receiver afterwards, since the text is a plain C string that the
// methods can't change.
struct Case {
  const char* text;
  const char* method;
  std::vector<PyValue> args;
  const char* want;
};

// The failure message gives only the number of arguments, so rows that share text, method and
// argument count must be told apart by their expected value.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    PyResult r = vq::call_str_method(c.text, c.method, c.args);
    EXPECT_EQ(show(r), c.want) << "'" << c.text << "'." << c.method << " with " << c.args.size() << " args";
  }
}

// Results are character positions in the whole text, even when the search starts later: in
// "héllo", 'o' from -2 starts at 3 and is reported as 4, and 'l' is at 2 although é takes two
// bytes.
TEST(StrMethods, Searching) {
  // The empty string is found at any position up to and including the end: in "abc" at 3, but not
  // at 4. By the same rule it counts 4 times from the start and 3 times from 1. A negative start
  // counts from the end and stops at 0, which must hold even for INT64_MIN. Matches don't overlap,
  // so "aaaa" holds "aa" twice. None as start means 0 and True means 1.
  run({
      {"abc", "find", {s("c"), i(-1)}, "2"},
      {"abc", "find", {s("")}, "0"},
      {"abc", "find", {s(""), i(3)}, "3"},
      {"abc", "find", {s(""), i(4)}, "-1"},
      {"abc", "find", {s("a"), i(-100)}, "0"},
      {"abc", "find", {s("a"), none()}, "0"},
      {"abc", "find", {s("b"), b(true)}, "1"},
      {"abcabc", "find", {s("c"), i(0), i(2)}, "2"},
      {"abcabc", "find", {s("a"), i(1)}, "3"},
      {"héllo", "find", {s("l")}, "2"},
      {"héllo", "find", {s("o"), i(-2)}, "4"},
      {"abc", "find", {s("x")}, "-1"},
      {"abc", "index", {s("x")}, "Value(\"substring not found\")"},
      {"abc", "index", {s("a"), i(9)}, "Value(\"substring not found\")"},
      {"abc", "index", {s("c")}, "2"},
      {"abc", "count", {s("")}, "4"},
      {"abc", "count", {s(""), i(1)}, "3"},
      {"abc", "count", {s(""), i(9)}, "0"},
      {"aaaa", "count", {s("aa")}, "2"},
      {"ééé", "count", {s("é"), i(1)}, "2"},
      {"abc", "find", {}, "Type(\"missing argument\")"},
      {"abc", "count", {i(1)}, "Type(\"a str is required\")"},
      {"abc", "find", {s("a"), s("1")}, "Type(\"an integer is required\")"},
      {"abc", "find", {s("a"), big_2_70()}, "Unsupported(\"an integer beyond 64 bits\")"},
      {"abc", "find", {s("a"), i(INT64_MIN)}, "0"},
  });
}

// Choices in a tuple are tried in order and the first hit ends the search, so ("a", 1) is True
// without the 1 being checked, while ("x", 1) reaches it and fails.
TEST(StrMethods, PrefixAndSuffix) {
  // A list of choices is refused; an empty tuple is accepted and matches nothing. For endswith the
  // start limits how far back the suffix may reach: "" still fits at 3 in "abc", but nothing fits
  // from 5.
  run({
      {"abc", "startswith", {tuple({s("x"), s("a")})}, "True"},
      {"abc", "startswith", {tuple({s("a"), i(1)})}, "True"},
      {"abc", "startswith", {tuple({s("x"), i(1)})}, "Type(\"a str is required\")"},
      {"abc", "startswith", {list({s("a")})}, "Type(\"a str is required\")"},
      {"abc", "startswith", {}, "Type(\"missing argument\")"},
      {"abc", "startswith", {s("bc"), i(1)}, "True"},
      {"abc", "startswith", {s("abcd")}, "False"},
      {"abc", "startswith", {i(5), i(0)}, "Type(\"a str is required\")"},
      {"abc", "endswith", {s("bc"), i(1)}, "True"},
      {"abc", "endswith", {s("bc"), i(5)}, "False"},
      {"abc", "endswith", {s(""), i(3)}, "True"},
      {"abc", "endswith", {tuple({})}, "False"},
      {"héllo", "endswith", {s("llo"), i(-3)}, "True"},
  });
}

// The class tests need at least one character, except isascii, which holds for empty text. isupper
// and islower ignore uncased characters but need a cased one, so "ABC1" passes and "123" doesn't.
// The titlecase letter U+01C5 passes both.
TEST(StrMethods, ClassesAndCase) {
  // Case mapping may change the length: "ßa" capitalizes to "SSa". A capital sigma at the end of a
  // word lowers to its final form, which requires looking at the neighbouring letters. In title
  // only a space begins a new word, so the letter after a hyphen or a tab stays small, and runs of
  // spaces are preserved.
  run({
      {"123", "isdigit", {}, "True"},
      {"", "isdigit", {}, "False"},
      {"\u00b2", "isdigit", {}, "False"},
      {"é", "isalpha", {}, "True"},
      {"", "isalpha", {}, "False"},
      {"a1", "isalpha", {}, "False"},
      {"", "isspace", {}, "False"},
      {"\u00a0 \u3000", "isspace", {}, "True"},
      {"\x1c", "isspace", {}, "False"},
      {"", "isascii", {}, "True"},
      {"aé", "isascii", {}, "False"},
      {"ABC1", "isupper", {}, "True"},
      {"123", "isupper", {}, "False"},
      {"abc1", "islower", {}, "True"},
      {"aBc", "islower", {}, "False"},
      {"\u01c5", "isupper", {}, "True"},
      {"\u01c5", "islower", {}, "True"},
      {"straße", "upper", {s("ignored")}, "'STRASSE'"},
      {"ΟΔΟΣ", "lower", {}, "'οδος'"},
      {"ßa", "capitalize", {}, "'SSa'"},
      {"hELLO wORLD", "capitalize", {}, "'Hello world'"},
      {"", "capitalize", {}, "''"},
      {"ǆx", "capitalize", {}, "'Ǆx'"},
      // A two-letter word keeps its final sigma although the rest is one letter.
      {"ΑΣ", "capitalize", {}, "'Ας'"},
      {"hello  world", "title", {}, "'Hello  World'"},
      {"hello-world", "title", {}, "'Hello-world'"},
      {"hello\tworld", "title", {}, "'Hello\\tworld'"},
      {"it's ΟΔΟΣ", "title", {}, "\"It's Οδος\""},
      {" a ", "title", {}, "' A '"},
  });
}

// Where the padding is odd, center puts the extra character on the left if the width is odd and on
// the right if it is even: "ab" in 5 gets two and one, "abc" in 6 gets one and two.
TEST(StrMethods, Padding) {
  // Only the first character of the fill is used, and an empty fill means a space. A width no
  // larger than the text returns it unchanged, negative widths included. INT64_MAX must give
  // Overflow before any attempt to build such a string. zfill puts its zeros after a leading sign:
  // "-42" in 5 becomes "-0042".
  run({
      {"ab", "center", {i(5)}, "'  ab '"},
      {"abc", "center", {i(6)}, "' abc  '"},
      {"abc", "center", {i(7), s("xyz")}, "'xxabcxx'"},
      {"abc", "center", {i(5), s("")}, "' abc '"},
      {"abc", "center", {i(-3)}, "'abc'"},
      {"abc", "center", {i(2)}, "'abc'"},
      {"a", "center", {i(4), s("é")}, "'éaéé'"},
      {"abc", "center", {}, "Type(\"width\")"},
      {"abc", "ljust", {}, "Type(\"width\")"},
      {"abc", "rjust", {}, "Type(\"width\")"},
      {"abc", "center", {s("5")}, "Type(\"an integer is required\")"},
      {"abc", "ljust", {big_2_70()}, "Unsupported(\"an integer beyond 64 bits\")"},
      {"abc", "ljust", {i(5), none()}, "Type(\"a str is required\")"},
      {"é", "ljust", {i(3), s("*")}, "'é**'"},
      {"é", "rjust", {i(3), s("*")}, "'**é'"},
      {"x", "rjust", {b(true)}, "'x'"},
      {"x", "ljust", {i(INT64_MAX)}, "Overflow"},
      {"x", "zfill", {i(INT64_MAX)}, "Overflow"},
      {"-42", "zfill", {i(5)}, "'-0042'"},
      {"+7", "zfill", {i(3)}, "'+07'"},
      {"42", "zfill", {i(1)}, "'42'"},
      {"abc", "zfill", {i(5)}, "'00abc'"},
      {"", "zfill", {i(2)}, "'00'"},
      {"abc", "zfill", {}, "Type(\"zfill\")"},
  });
}

// split without an argument cuts at runs of whitespace and drops empty pieces; with a separator it
// keeps them, so "" gives [] in the first form and [''] in the second. None is not taken as a
// request for whitespace but refused.
TEST(StrMethods, SplitStripJoinReplace) {
  // The argument of strip is a set of characters and not a prefix: lstrip("yx") removes "xy" from
  // "xyhiyx". Line breaks are \n and \r\n, a lone \r stays in the text, and a final break adds no
  // empty line. replace scans left to right without overlap, and an empty pattern inserts around
  // each character: "ab" gives "-a-b-". For join the receiver is the separator.
  run({
      {" a  b ", "split", {}, "['a', 'b']"},
      {"", "split", {}, "[]"},
      {"a\u3000b\x1c", "split", {}, "['a', 'b\\x1c']"},
      {"a,,b", "split", {s(",")}, "['a', '', 'b']"},
      {"", "split", {s(",")}, "['']"},
      {"abc", "split", {s("")}, "['', 'a', 'b', 'c', '']"},
      {"aXYbXY", "split", {s("XY")}, "['a', 'b', '']"},
      {"a b", "split", {none()}, "Type(\"a str is required\")"},
      {"a\r\nb\n", "splitlines", {}, "['a', 'b']"},
      {"a\rb", "splitlines", {}, "['a\\rb']"},
      {"a\n\nb", "splitlines", {}, "['a', '', 'b']"},
      {"", "splitlines", {}, "[]"},
      {"\n", "splitlines", {}, "['']"},
      {"\u00a0 x \u3000", "strip", {}, "'x'"},
      {"xxhixx", "strip", {s("x")}, "'hi'"},
      {"xyhiyx", "lstrip", {s("yx")}, "'hiyx'"},
      {"xyhiyx", "rstrip", {s("xy")}, "'xyhi'"},
      {"  hi", "lstrip", {s("")}, "'  hi'"},
      {"hi\x1c", "rstrip", {}, "'hi\\x1c'"},
      {"ééé", "strip", {s("é")}, "''"},
      {"a", "strip", {none()}, "Type(\"a str is required\")"},
      {", ", "join", {list({s("a"), s("b")})}, "'a, b'"},
      {", ", "join", {s("xyz")}, "'x, y, z'"},
      {", ", "join", {list({})}, "''"},
      {", ", "join", {list({s("a")})}, "'a'"},
      {", ", "join", {list({i(1)})}, "Type(\"a str is required\")"},
      {", ", "join", {i(5)}, "Type(\"object is not iterable\")"},
      {", ", "join", {}, "Type(\"join\")"},
      {"aaaa", "replace", {s("aa"), s("b")}, "'bb'"},
      {"ab", "replace", {s(""), s("-")}, "'-a-b-'"},
      {"", "replace", {s(""), s("-")}, "'-'"},
      {"héllo", "replace", {s("l"), s("L")}, "'héLLo'"},
      {"ab", "replace", {s("a")}, "Type(\"missing argument\")"},
      {"ab", "replace", {s("a"), i(1)}, "Type(\"a str is required\")"},
  });
}

// ASCII text takes shortcuts; the cases mix it with other characters, with
// whitespace outside ASCII and with ill-formed bytes at the places where the
// shortcuts hand over.
TEST(StrMethods, AsciiBesideOtherCharacters) {
  // The characters @, [, ` and { sit directly outside A-Z and a-z, so a range test that is off by
  // one would alter them. A stray lead byte is neither a letter nor a space: lstrip stops at \xC2
  // instead of swallowing the space behind it. Offsets must still be in characters once the text
  // leaves ASCII: in "abcdefghé-x" the x is character 10 but byte 11.
  run({
      {"ab\u3000cd\u0085 \tx\u00e9 ", "split", {}, "['ab', 'cd', 'x\u00e9']"},
      {"ab\u00e9", "isalpha", {}, "True"},
      {"ab\u00e9!", "isalpha", {}, "False"},
      {"ab\xC3", "isalpha", {}, "False"},
      {" \t\u3000", "isspace", {}, "True"},
      {" \t\u00e9", "isspace", {}, "False"},
      {" \t\xC2", "isspace", {}, "False"},
      {"abc\u00e9", "islower", {}, "True"},
      {"abc\u00c9", "islower", {}, "False"},
      {"ABC\u00c9", "isupper", {}, "True"},
      {" \t\u3000x", "lstrip", {}, "'x'"},
      {" \t\xC2 x", "lstrip", {}, "'\xC2 x'"},
      {"\u3000", "split", {}, "[]"},
      {"a\xC3 b", "split", {}, "['a\xC3', 'b']"},
      {"@Az[`aZ{ \u00e9", "upper", {}, "'@AZ[`AZ{ \u00c9'"},
      {"@Az[`aZ{", "upper", {}, "'@AZ[`AZ{'"},
      {"@Az[`aZ{", "lower", {}, "'@az[`az{'"},
      {"@AZ[`az{ Hello, World! 09 ~\x7f", "upper", {}, "'@AZ[`AZ{ HELLO, WORLD! 09 ~\\x7f'"},
      {"@AZ[`az{ Hello, World! 09 ~\x7f", "lower", {}, "'@az[`az{ hello, world! 09 ~\\x7f'"},
      {"a b c d e f g h i j k l m n", "split", {s(" ")}, "['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n']"},
      {"aaa", "split", {s("aa")}, "['', 'a']"},
      {"  x\u3000 \t", "strip", {}, "'x'"},
      {" \u3000x\u3000", "rstrip", {}, "' \u3000x'"},
      {"\u3000 \u3000", "strip", {}, "''"},
      {"  \u00e9  ", "strip", {}, "'\u00e9'"},
      {"x\x80 ", "rstrip", {}, "'x\x80'"},
      {"x\xC3\xA9\xC3", "rstrip", {s("\xC3")}, "'x\u00e9'"},
      {"\u00e9a\u00e9 ", "strip", {s(" \u00e9")}, "'a'"},
      {"a-b-c", "replace", {s("-"), s("--")}, "'a--b--c'"},
      {"--a--", "replace", {s("--"), s("")}, "'a'"},
      {"abc", "replace", {s("x"), s("y")}, "'abc'"},
      {"ab", "replace", {s("abc"), s("x")}, "'ab'"},
      {"\u00e9x\u00e9", "replace", {s("\u00e9"), s("e")}, "'exe'"},
      {"", "join", {tuple({s("a"), s("\u00e9")})}, "'a\u00e9'"},
      {"-", "join", {tuple({s("a"), i(1)})}, "Type(\"a str is required\")"},
      {"-", "join", {list({s("a"), s("b"), i(1)})}, "Type(\"a str is required\")"},
      {"-", "join", {dict({{s("k"), i(1)}, {s("l"), i(2)}})}, "'k-l'"},
      {"abcdefgh\u00e9-x", "find", {s("x")}, "10"},
      {"\u00e9\u00e9x", "index", {s("x")}, "2"},
      {"abcdefghij\u00e9x", "count", {s("x"), i(-1)}, "1"},
  });
}

// The methods are called without arguments, so many of them fail, and that is fine: a Type error
// for a missing argument still proves that the name was recognised.
TEST(StrMethods, EveryNameInTheTableIsFound) {
  for (const char* name : {"capitalize", "center", "count", "endswith", "find", "index", "isalpha", "isascii",
                           "isdigit", "islower", "isspace", "isupper", "join", "ljust", "lower", "lstrip", "replace",
                           "rjust", "rstrip", "split", "splitlines", "startswith", "strip", "title", "translate", "upper",
                           "zfill"}) {
    const PyResult r = vq::call_str_method("abc", name, {});
    // Compares with the exact text an unknown name would produce, so a new method added to the
    // lookup should be added to the list above as well.
    EXPECT_NE(show(r), "Unsupported(\"str." + std::string(name) + "\")") << name;
  }
}

// Guards against a lookup that decides on length or a few letters alone. "fine" has the length and
// first three letters of "find", "up" is a prefix of "upper", and a known name written twice or
// with one letter appended must fail too. Names are case-sensitive, and the empty name is reported
// like the others.
TEST(StrMethods, NamesOutsideTheTable) {
  run({
      // One letter off at the start, in the middle or at the end of a known name.
      {"abc", "isspacE", {}, "Unsupported(\"str.isspacE\")"},
      {"abc", "isXpace", {}, "Unsupported(\"str.isXpace\")"},
      {"abc", "xsspace", {}, "Unsupported(\"str.xsspace\")"},
      {"abc", "splitlinez", {}, "Unsupported(\"str.splitlinez\")"},
      {"abc", "capitXlize", {}, "Unsupported(\"str.capitXlize\")"},
      {"abc", "fine", {}, "Unsupported(\"str.fine\")"},
      {"abc", "startswithstartswith", {}, "Unsupported(\"str.startswithstartswith\")"},
      {"abc", "", {}, "Unsupported(\"str.\")"},
      {"abc", "format", {}, "Unsupported(\"str.format\")"},
      {"abc", "up", {}, "Unsupported(\"str.up\")"},
      {"abc", "Upper", {}, "Unsupported(\"str.Upper\")"},
      {"abc", "casefold", {}, "Unsupported(\"str.casefold\")"},
      {"abc", "splitlinesx", {}, "Unsupported(\"str.splitlinesx\")"},
  });
}

TEST(StrMethods, ResolveStart) {
  // The start is read from the second argument; the first is the text to look for, as in a find
  // call.
  const std::vector<PyValue> from_two = {s("x"), i(2)};
  auto st = vq::resolve_start("héllo", from_two);
  ASSERT_TRUE(st.ok());
  EXPECT_FALSE(st->beyond_end);
  // Position 2 is in characters. The remaining text begins at byte 3, because é takes two bytes,
  // so start can't be used as an index into the raw string.
  EXPECT_EQ(st->start, 2u);
  EXPECT_EQ(st->rest, "llo");
  // The text has 5 characters but 6 bytes, so 6 is past the end only if characters are counted.
  const std::vector<PyValue> past_end = {s("x"), i(6)};
  auto beyond = vq::resolve_start("héllo", past_end);
  ASSERT_TRUE(beyond.ok());
  // Only the flag is checked, as a start past the end leaves no remaining text to compare.
  EXPECT_TRUE(beyond->beyond_end);
}

}  // namespace py_strmethods_test
