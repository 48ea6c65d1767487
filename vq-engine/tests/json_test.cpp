/*
 * Checks that JSON text survives the way through json_parse into a JsonValue and back out through
 * json_write, and that bad text and unwritable values are refused with the exact message. The
 * small helpers at the top do one step each, record a failure and still return a value, so the
 * tests can chain them. Numbers are held as text throughout, which is why most comparisons are on
 * exact strings and not on doubles. The tests share no state and can run in any order. The last
 * one feeds randomly damaged documents to the reader, from a fixed seed so that a failure can be
 * repeated.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace vq {
namespace json_test {

// EXPECT and not ASSERT, because the fatal GoogleTest macros can only be used in functions that
// return void.
std::string compact(const JsonValue& v) {
  JsonWriteResult w = json_write(v, JsonStyle::Compact);
  EXPECT_TRUE(w.ok()) << w.error;
  return w.text;
}

std::string pretty(const JsonValue& v) {
  JsonWriteResult w = json_write(v, JsonStyle::Pretty);
  EXPECT_TRUE(w.ok()) << w.error;
  return w.text;
}

// After a failure the returned value is null. Some callers pass a temporary string and use the
// value once that string is gone, so a JsonValue has to own its text and must not point into the
// input.
JsonValue parse_ok(std::string_view text) {
  JsonParseResult r = json_parse(text);
  EXPECT_TRUE(r.ok()) << text << ": " << r.error();
  return r.value;
}

TEST(JsonParseTest, NumbersKeepTheirTextExactly) {
  // Spellings that a conversion to double or to a 64-bit integer would lose: the sign of -0, the
  // capital E, the trailing zero of 1.50, 1e400 beyond the range of double, and an integer one
  // below the lowest int64.
  const char* texts[] = {
      "0",  "-0", "-0.0", "1e2", "1E2", "1e+2", "1e-2", "1e400", "-1e-400", "1.0", "1.50", "0.000",
      "1606938044258990275541962092341162602522202993782792835301376",
      "-9223372036854775809", "2.2250738585072011e-308", "12345678901234567890.12345678901234567890e-0",
  };
  for (const char* t : texts) {
    JsonValue v = parse_ok(t);
    EXPECT_TRUE(v.is_number()) << t;
    EXPECT_EQ(v.number_text(), t);
    EXPECT_EQ(compact(v), t);
    // Inside containers and with surrounding white space too.
    JsonValue a = parse_ok(std::string(" [ ") + t + " ,{\"n\" : " + t + "} ]\r\n");
    // Writing drops the white space around the tokens but leaves the number text as it was.
    EXPECT_EQ(compact(a), std::string("[") + t + ",{\"n\":" + t + "}]");
  }
}

TEST(JsonParseTest, ScalarsAndStrings) {
  // Hex digits of an escape may be upper or lower case. The row with the NUL passes a length of 2,
  // since a plain literal would end at the NUL and be empty. The pair d83d de00 decodes as 0x10000
  // + 0x3d * 0x400 + 0x200 = 0x1F600. The byte 0x7f may stand unescaped in a string.
  struct Case {
    const char* input;
    JsonValue expected;
  } cases[] = {
      {"null", JsonValue()},
      {"true", JsonValue(true)},
      {" false ", JsonValue(false)},
      {R"("")", JsonValue("")},
      {R"("a\"b\\c\/d")", JsonValue("a\"b\\c/d")},
      {R"("\b\f\n\r\t")", JsonValue("\b\f\n\r\t")},
      {R"("\u0041\u00e9\u20AC")", JsonValue("A\u00e9\u20ac")},
      {R"("\u0000x")", JsonValue(std::string("\0x", 2))},
      {R"("\ud83d\ude00")", JsonValue("\U0001F600")},  // surrogate pair
      {R"("\uDBFF\uDFFF")", JsonValue("\U0010FFFF")},
      {"\"h\u00e9llo \u4e16\u754c \U0001F600\"", JsonValue("h\u00e9llo \u4e16\u754c \U0001F600")},
      {"\"\x7f\"", JsonValue("\x7f")},
  };
  for (const auto& c : cases) {
    JsonValue v = parse_ok(c.input);
    EXPECT_EQ(v, c.expected) << c.input;
  }
}

TEST(JsonParseTest, MembersKeepDocumentOrderAndRepeatedNames) {
  JsonValue v = parse_ok(R"({"z": 1, "a": 2, "m": {"y": [], "b": {}}, "a": 3})");
  // Fatal, like the size check below, because the lines after it index into the members.
  ASSERT_TRUE(v.is_object());
  const JsonObject& m = v.members();
  // Both members named a count; a map keyed by name would hold three.
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].name, "z");
  EXPECT_EQ(m[1].name, "a");
  EXPECT_EQ(m[2].name, "m");
  EXPECT_EQ(m[3].name, "a");
  EXPECT_EQ(m[3].value.number_text(), "3");
  // find gives the first member of a name.
  ASSERT_NE(v.find("a"), nullptr);
  EXPECT_EQ(v.find("a")->number_text(), "2");
  EXPECT_EQ(v.find("absent"), nullptr);
  EXPECT_EQ(v.find("m")->members()[0].name, "y");
  // find on a value that is no object gives a null pointer, so callers need not check the kind
  // first.
  EXPECT_EQ(parse_ok("[1]").find("a"), nullptr);
  // The writer repeats both members named a, so reading and writing do not merge duplicates.
  EXPECT_EQ(compact(v), R"({"z":1,"a":2,"m":{"y":[],"b":{}},"a":3})");
}

TEST(JsonParseTest, ErrorsGiveMessageLineAndColumn) {
  // The place depends on the kind of error. Literals and unterminated strings are reported at
  // their first character, escapes at the backslash, numbers at the character that does not fit:
  // 01 fails at column 2, [1e+] at column 5. A half surrogate pair points to its first escape. NaN
  // is no value at all because no literal starts with N, but -Infinity is a bad number because the
  // minus sign starts one. In the row with the accented text, x is the 9th character but the 15th
  // byte.
  struct Case {
    std::string input;
    const char* expected;
  } cases[] = {
      {"", "unexpected end of input at line 1 column 1"},
      {"   ", "unexpected end of input at line 1 column 4"},
      {"[1,", "unexpected end of input at line 1 column 4"},
      {"[1 2]", "expected ',' or ']' at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected ',' or '}' at line 1 column 8"},
      {"{\"a\" 1}", "expected ':' at line 1 column 6"},
      {"{1:2}", "expected member name at line 1 column 2"},
      {"{\"a\":1,}", "expected member name at line 1 column 8"},
      {"[1,]", "expected value at line 1 column 4"},
      {"[\n  1,\n  x\n]", "expected value at line 3 column 3"},
      {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},  // byte order mark
      {"{} {}", "trailing characters at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"nul", "invalid literal at line 1 column 1"},
      {"[tru]", "invalid literal at line 1 column 2"},
      {"NaN", "expected value at line 1 column 1"},
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "invalid number at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "invalid number at line 1 column 3"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "invalid number at line 1 column 3"},
      {"[1e+]", "invalid number at line 1 column 5"},
      {"-Infinity", "invalid number at line 1 column 2"},
      // Columns count characters, not bytes.
      {"[\"\u00e9\u4e16\U0001F600\", x]", "expected value at line 1 column 9"},
      {"\"abc", "unterminated string at line 1 column 1"},
      {"[\n \"ab\\", "unterminated string at line 2 column 2"},
      {"\"a\nb\"", "control character in string at line 1 column 3"},
      {"\"a\tb\"", "control character in string at line 1 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 2"},
      {"\"\\U0041\"", "invalid escape at line 1 column 2"},
      {"\"ab\\u12G4\"", "invalid \\u escape at line 1 column 4"},
      {"\"\\u12\"", "invalid \\u escape at line 1 column 2"},
      {"\"\\ud800\"", "lone surrogate in \\u escape at line 1 column 2"},
      {"\"\\ud800\\u0041\"", "lone surrogate in \\u escape at line 1 column 2"},
      {"\"\\ud800\\ud800\"", "lone surrogate in \\u escape at line 1 column 2"},
      {"\"x\\udc00\"", "lone surrogate in \\u escape at line 1 column 3"},
      {"\"a\xff\"", "invalid UTF-8 in string at line 1 column 3"},
      {"\"a\xc0\x80\"", "invalid UTF-8 in string at line 1 column 3"},        // overlong NUL
      {"\"\xed\xa0\x80\"", "invalid UTF-8 in string at line 1 column 2"},     // encoded surrogate
      {"\"\xf4\x90\x80\x80\"", "invalid UTF-8 in string at line 1 column 2"}, // above U+10FFFF
      {"\"\xe4\xb8\"", "invalid UTF-8 in string at line 1 column 2"},         // truncated
  };
  for (const auto& c : cases) {
    JsonParseResult r = json_parse(c.input);
    EXPECT_FALSE(r.ok()) << c.input;
    EXPECT_EQ(r.error(), c.expected) << c.input;
    // A failed parse hands out no partial value.
    EXPECT_TRUE(r.value.is_null());
  }
  JsonParseResult r = json_parse("[1,\n  }");
  // The parts that error() joins into one text can also be read separately; after a success that
  // text is empty.
  EXPECT_EQ(r.message, "expected value");
  EXPECT_EQ(r.line, 2u);
  EXPECT_EQ(r.column, 3u);
  EXPECT_EQ(json_parse("[]").error(), "");
}

TEST(JsonParseTest, NestingIsLimited) {
  // Builds depth opening characters, the inner text and as many closing ones. With depth 2, braces
  // and inner 1 it gives {"k":{"k":1}}.
  auto nested = [](int depth, char open, char close, std::string_view inner) {
    std::string s;
    for (int i = 0; i < depth; ++i) {
      s += open;
      // An object needs a member name before the next level; an array does not.
      if (open == '{') s += "\"k\":";
    }
    s += inner;
    s.append(static_cast<size_t>(depth), close);
    return s;
  };
  JsonValue deepest = parse_ok(nested(kJsonMaxDepth, '[', ']', ""));
  EXPECT_TRUE(deepest.is_array());
  EXPECT_TRUE(json_write(deepest).ok());
  // A scalar inside the deepest container adds no level, so 1 is accepted here, while the {} used
  // further down is one level too many.
  EXPECT_TRUE(json_parse(nested(kJsonMaxDepth, '{', '}', "1")).ok());

  JsonParseResult r = json_parse(nested(kJsonMaxDepth + 1, '[', ']', ""));
  // Each level is one character, so column 513 is the first bracket over a limit of 512. The 513
  // is written out, and a change of kJsonMaxDepth needs it changed here and below.
  EXPECT_EQ(r.error(), "nesting too deep at line 1 column 513");
  r = json_parse(nested(kJsonMaxDepth, '{', '}', "{}"));
  EXPECT_EQ(r.message, "nesting too deep");
  // Far deeper input fails the same way instead of exhausting the stack.
  r = json_parse(std::string(1000000, '['));
  EXPECT_EQ(r.error(), "nesting too deep at line 1 column 513");

  // A value built in code deeper than the reader accepts is not written.
  JsonValue v = JsonArray{};
  // The empty array is level one and each pass wraps one more around it, which ends one level
  // above the limit.
  for (int i = 0; i < kJsonMaxDepth; ++i) v = JsonArray{std::move(v)};
  // The writer keeps the reader's limit, so what it writes can be read again.
  EXPECT_EQ(json_write(v).error, "nesting too deep");
}

TEST(JsonWriteTest, CompactAndPrettyForms) {
  JsonValue v = parse_ok(R"({"a":1,"b":[1,2],"c":{},"d":[],"e":{"f":null,"g":[true,false,"s"]},"h":[[]]})");
  EXPECT_EQ(compact(v), R"({"a":1,"b":[1,2],"c":{},"d":[],"e":{"f":null,"g":[true,false,"s"]},"h":[[]]})");
  // The pretty form indents by two spaces, puts a space after the colon and ends without a
  // newline. Empty containers stay on one line, also inside others: h breaks its line, the empty
  // array in it does not.
  EXPECT_EQ(pretty(v),
            "{\n"
            "  \"a\": 1,\n"
            "  \"b\": [\n"
            "    1,\n"
            "    2\n"
            "  ],\n"
            "  \"c\": {},\n"
            "  \"d\": [],\n"
            "  \"e\": {\n"
            "    \"f\": null,\n"
            "    \"g\": [\n"
            "      true,\n"
            "      false,\n"
            "      \"s\"\n"
            "    ]\n"
            "  },\n"
            "  \"h\": [\n"
            "    []\n"
            "  ]\n"
            "}");
  EXPECT_EQ(pretty(JsonValue(JsonArray{})), "[]");
  EXPECT_EQ(pretty(JsonValue(JsonObject{})), "{}");
  EXPECT_EQ(pretty(JsonValue("x")), "\"x\"");
}

TEST(JsonWriteTest, StringsAreEscapedAsJsonRequires) {
  struct Case {
    std::string text;
    const char* expected;
  } cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\u00e9\u4e16\U0001F600", "\"\u00e9\u4e16\U0001F600\""},  // non-ASCII as is
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compact(JsonValue(c.text)), c.expected);
    // Member names are written the same way.
    EXPECT_EQ(compact(JsonValue(JsonObject{{c.text, JsonValue()}})), std::string("{") + c.expected + ":null}");
    // Reading the expected text back must give the original bytes, which ties the table to the
    // reader as well.
    EXPECT_EQ(parse_ok(c.expected).as_string(), c.text);
  }
}

TEST(JsonWriteTest, ValuesJsonCannotCarryAreRefused) {
  // A JsonValue can be built from text that is not UTF-8, and a JsonNumber from text that is no
  // number, so the writer has to check both itself. The rows cover a string, a member name and a
  // number inside an array.
  EXPECT_EQ(json_write(JsonValue("a\xff")).error, "invalid UTF-8 in string");
  EXPECT_EQ(json_write(JsonValue(JsonObject{{"\xed\xa0\x80", JsonValue()}})).error, "invalid UTF-8 in string");
  EXPECT_EQ(json_write(JsonValue(JsonArray{JsonNumber{"NaN"}})).error, "invalid number text");
  EXPECT_EQ(json_write(JsonValue(JsonNumber{""})).error, "invalid number text");
}

TEST(JsonWriteTest, TheLossyFormWritesEachByteThatIsNotUtf8AsAReplacementCharacter) {
  // U+FFFD in UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string expected;  // inside the quotes
  } cases[] = {
      {"ctl\xff/a.png", "ctl" + r + "/a.png"},
      {"\xfe\xff", r + r},
      {"a\xc0\x80", "a" + r + r},                   // overlong NUL: two bytes, two characters
      {"\xed\xa0\x80", r + r + r},                  // encoded surrogate
      {"\xe4\xb8", r + r},                          // cut off
      {"caf\xc3\xa9 \"q\"\n", "caf\xc3\xa9 \\\"q\\\"\\n"},  // well-formed text as json_write writes it
  };
  for (const auto& c : cases) {
    // The text serves as a member name and as a string in a nested array, so one call covers both
    // places.
    JsonWriteResult lossy = json_write_lossy(JsonValue(JsonObject{{c.text, JsonValue(JsonArray{JsonValue(c.text)})}}));
    ASSERT_TRUE(lossy.ok()) << lossy.error;
    EXPECT_EQ(lossy.text, "{\"" + c.expected + "\":[\"" + c.expected + "\"]}");
    // The replaced text must be valid for the strict reader, which refuses bad UTF-8.
    EXPECT_TRUE(json_parse(lossy.text).ok()) << lossy.text;
  }
  // The strict form is unchanged, and the lossy one still refuses what is
  // not about the text.
  EXPECT_EQ(json_write(JsonValue("a\xff")).error, "invalid UTF-8 in string");
  EXPECT_EQ(json_write_lossy(JsonValue(JsonNumber{"NaN"})).error, "invalid number text");
  // The lossy writer takes a style as well; a lone string looks the same in both.
  EXPECT_EQ(json_write_lossy(JsonValue("a\xff"), JsonStyle::Pretty).text, "\"a" + r + "\"");
}

TEST(JsonBuildTest, NumbersFromTextIntegersAndDoubles) {
  for (const char* good : {"0", "-0", "1e400", "-12.5E-3", "123456789012345678901234567890"}) {
    auto n = json_number(good);
    ASSERT_TRUE(n) << good;
    EXPECT_EQ(n->number_text(), good);
  }
  // The whole text must be a number. A space at either end is refused here, although the reader
  // skips white space around a value.
  for (const char* bad : {"", "+1", "01", ".5", "1.", "1e", "NaN", "inf", "1 ", " 1", "0x10", "--1"}) {
    EXPECT_FALSE(json_number(bad)) << bad;
  }

  EXPECT_EQ(json_number_from_i64(0).number_text(), "0");
  EXPECT_EQ(json_number_from_i64(-12).number_text(), "-12");
  // The lowest int64 has no positive counterpart, so a conversion that negated first would
  // overflow here.
  EXPECT_EQ(json_number_from_i64(std::numeric_limits<int64_t>::min()).number_text(), "-9223372036854775808");
  EXPECT_EQ(json_number_from_i64(std::numeric_limits<int64_t>::max()).number_text(), "9223372036854775807");

  // The text has a fraction or an exponent, so 2.0 does not turn into the integer 2. Large values
  // switch to an exponent at 1e16, written with a plus sign. Small ones are still written out at
  // 1e-5, as 0.00001, and switch by 1e-6, where the exponent has no leading zero. The digits are
  // just enough to read back the same double: 0.1 stays 0.1.
  struct Case {
    double d;
    const char* expected;
  } cases[] = {
      {2.0, "2.0"},
      {-2.0, "-2.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {12.5, "12.5"},
      {100.0, "100.0"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e15, "1000000000000000.0"},
      {123456789012345.6, "123456789012345.6"},
      {9007199254740993.0, "9007199254740992.0"},  // 2**53 + 1 is not a double
      {1e16, "1e+16"},
      {2.5e20, "2.5e+20"},
      {1e-5, "0.00001"},
      {1.5e-5, "0.000015"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {-1.5e-7, "-1.5e-7"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {3.141592653589793, "3.141592653589793"},
  };
  for (const auto& c : cases) {
    JsonValue v = json_number_from_double(c.d);
    EXPECT_EQ(v.number_text(), c.expected) << c.expected;
    // The text must read back as the same double. 0.0 and -0.0 compare equal here, so the sign of
    // zero is checked only by the text comparison above.
    EXPECT_EQ(std::strtod(v.number_text().c_str(), nullptr), c.d) << c.expected;
    EXPECT_TRUE(json_number(v.number_text())) << c.expected;
  }
  // JSON has no spelling for infinity or NaN, so these become null instead of a number the writer
  // would refuse.
  EXPECT_TRUE(json_number_from_double(std::numeric_limits<double>::infinity()).is_null());
  EXPECT_TRUE(json_number_from_double(-std::numeric_limits<double>::infinity()).is_null());
  EXPECT_TRUE(json_number_from_double(std::nan("")).is_null());
}

TEST(JsonBuildTest, ValuesBuiltInCodeAreWritten) {
  JsonObject o;
  // A string literal has to turn into a string value. A pointer also converts to bool, so a change
  // to the constructors of JsonValue could make this true without a compile error.
  o.push_back({"key", "k"});
  o.push_back({"inputs", JsonArray{JsonArray{"a", json_number_from_i64(2)}, JsonArray{"b", JsonValue()}}});
  o.push_back({"ok", true});
  o.push_back({"x", json_number_from_double(0.5)});
  JsonValue v(std::move(o));
  EXPECT_EQ(compact(v), R"({"key":"k","inputs":[["a",2],["b",null]],"ok":true,"x":0.5})");
  ASSERT_NE(v.object_mut(), nullptr);
  // Adding a name that is already there does not replace the old member: find still returns the
  // first one, so key stays k.
  v.object_mut()->push_back({"key", JsonValue(false)});
  EXPECT_EQ(v.find("key")->as_string(), "k");
  EXPECT_EQ(v.array_mut(), nullptr);
  // Accessors of another kind give empty results rather than failing.
  EXPECT_EQ(v.items().size(), 0u);
  EXPECT_EQ(v.as_string(), "");
  EXPECT_EQ(v.number_text(), "");
  EXPECT_FALSE(v.as_bool());
  EXPECT_EQ(v.kind(), JsonKind::Object);
  // Numbers compare by their text.
  EXPECT_NE(parse_ok("1"), parse_ok("1.0"));
  // White space and the choice between an escape and the character itself do not affect equality.
  EXPECT_EQ(parse_ok("[1, {\"a\": \"\\u00e9\"}]"), parse_ok("[1,{\"a\":\"\u00e9\"}]"));
}

// Feeds mutated documents to the reader: it must never crash or accept garbage
// silently, every failure must name a place inside the input, and every value it
// accepts must survive a write and a second read unchanged in both forms.
TEST(JsonFuzzTest, MutatedInputsNeverCrashAndAcceptedOnesRoundTrip) {
  // The seeds include repeated names, empty names, an escaped NUL in a name and deep nesting, so
  // that damaged copies start close to these cases.
  const std::vector<std::string> seeds = {
      R"({"key":"k","inputs":{"a":2,"b":-0.0,"c":1e400},"target":null})",
      R"([1,-2.5e-3,true,false,null,"s\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00",[],{}])",
      "{\n  \"\u00e9\u4e16\": [\n    {\"a\": [1, 2, {\"b\": \"\U0001F600\"}]},\n    0\n  ]\n}",
      R"([[[[[[["deep"]]]]]],{"a":{"a":{"a":{}}}},"a","a"])",
      R"({"dup":1,"dup":2,"":"","\u0000":"\u001f"})",
      "1606938044258990275541962092341162602522202993782792835301376",
  };
  // Pieces that are valid only together, such as the two halves of a surrogate pair or the bytes
  // c3 and a9, are inserted separately and can meet by chance.
  const std::vector<std::string> fragments = {
      "{", "}", "[", "]", ",", ":", "\"", "\\", "\\u", "\\ud83d", "\\ude00", "0", "-", ".", "e", "E+",
      "true", "null", "false", "\xc3", "\xa9", "\xf0\x9f", "\xff", "\n", " ", "\t", "\r", "1e400", "\x01", "u",
      "\xed\xa0\x80", "\\/", "\\x", "NaN", "1.", "01", "+",
  };
  // The standard fixes the output of mt19937_64 for a given seed, so the same inputs come up on
  // each platform. Adding or moving a draw changes the inputs that follow.
  std::mt19937_64 rng(20240611);
  // Uses the remainder and not a standard distribution, whose results differ between libraries. n
  // must not be zero.
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const std::regex error_form(R"(^.+ at line [1-9][0-9]* column [1-9][0-9]*$)");

  int accepted = 0;
  const int runs = 30000;
  for (int run = 0; run < runs; ++run) {
    std::string s = seeds[pick(seeds.size())];
    int mutations = 1 + static_cast<int>(pick(4));
    for (int m = 0; m < mutations; ++m) {
      // The position may equal the size, which means the end: an insert then appends and a cut
      // changes nothing. The cases that read from the position check for this themselves.
      size_t at = s.empty() ? 0 : pick(s.size() + 1);
      switch (pick(5)) {
        case 0:  // replace one byte by any byte
          if (!s.empty() && at < s.size()) s[at] = static_cast<char>(rng() & 0xFF);
          break;
        case 1:  // insert a fragment
          s.insert(at, fragments[pick(fragments.size())]);
          break;
        case 2:  // delete a short range
          // A count that runs past the end is clipped by erase, as it is by substr in the next
          // case.
          if (at < s.size()) s.erase(at, 1 + pick(4));
          break;
        case 3: {  // repeat a short range
          // substr makes a copy first, so the text is not read while it is being changed.
          if (at < s.size()) s.insert(at, s.substr(at, 1 + pick(8)));
          break;
        }
        default:  // cut the text short
          s.resize(at);
      }
    }
    JsonParseResult r = json_parse(s);
    if (!r.ok()) {
      ASSERT_TRUE(r.value.is_null()) << s;
      ASSERT_TRUE(std::regex_match(r.error(), error_form)) << s << " -> " << r.error();
      // The end of the input may lie after the last newline, hence one line more than there are
      // newlines.
      ASSERT_LE(r.line, static_cast<size_t>(std::count(s.begin(), s.end(), '\n')) + 1) << s;
      continue;
    }
    ++accepted;
    for (JsonStyle style : {JsonStyle::Compact, JsonStyle::Pretty}) {
      JsonWriteResult w = json_write(r.value, style);
      ASSERT_TRUE(w.ok()) << s << ": " << w.error;
      JsonParseResult again = json_parse(w.text);
      ASSERT_TRUE(again.ok()) << s << " -> " << w.text << ": " << again.error();
      // Equality compares numbers by their text, so 1.0 read back as 1 would fail here.
      ASSERT_EQ(again.value, r.value) << s << " -> " << w.text;
      // A second write must give the same bytes, which would also show a difference that the
      // comparison of values does not see.
      ASSERT_EQ(json_write(again.value, style).text, w.text) << s;
    }
  }
  // The mutations must leave enough valid documents for the round trip to mean something.
  EXPECT_GT(accepted, runs / 20);
}

}  // namespace json_test
}  // namespace vq
