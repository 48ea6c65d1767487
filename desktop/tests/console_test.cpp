/*
 * Checks how text is made fit to show on a terminal, by itself, in JSON and in one-line messages.
 * Names pass through two steps in a fixed order: escape_name first spells out bytes that are not
 * UTF-8 and doubles backslashes, then the code that shows the name escapes controls and reordering
 * characters. The expected strings are exact, so a change to any escape's spelling shows up here.
 */
#include "shell/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vq {
namespace console_test {

TEST(Console, TerminalTextShowsEveryControlAndReorderingCharacterEscaped) {
  // The NUL case gives its length, 7, because a std::string made from the bare literal would stop
  // at "go". Backslashes come back single, so this escaping alone cannot be undone.
  const std::pair<std::string, std::string> cases[] = {
      {"plain text, \"quoted\" and C:\\dir", "plain text, \"quoted\" and C:\\dir"},
      {std::string("go\0home", 7), "go\\x00home"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"\x1b[31mred\x07", "\\x1b[31mred\\x07"},
      {"del\x7f", "del\\x7f"},
      {"csi \xc2\x9b and nel \xc2\x85", "csi \\x9b and nel \\x85"},
      // Bidirectional controls, and the line and paragraph separators.
      {"abc\xe2\x80\xaegnp.exe", "abc\\u202egnp.exe"},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u202a\\u202b\\u202c\\u202d"},
      {"\xe2\x81\xa6x\xe2\x81\xa7y\xe2\x81\xa8z\xe2\x81\xa9", "\\u2066x\\u2067y\\u2068z\\u2069"},
      {"l\xe2\x80\x8er\xe2\x80\x8f \xd8\x9c", "l\\u200er\\u200f \\u061c"},
      {"one\xe2\x80\xa8two\xe2\x80\xa9three", "one\\u2028two\\u2029three"},
      // A byte that is no UTF-8 is shown as one; letters, U+00A0 and the
      // characters beside the escaped ones stay.
      {"caf\xc3\xa9 \xc2\xa0 \xce\xa9 \xff\xc2", "caf\xc3\xa9 \xc2\xa0 \xce\xa9 \\xff\\xc2"},
      {"\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(escape_for_terminal(text), expected) << expected;
}

// Doubling the backslash keeps two different files apart: the byte 0xff becomes \xff, while a name
// that spells out \xff becomes \\xff.
TEST(Console, NamesTellAnOddByteFromItsEscapeWrittenOut) {
  const std::pair<std::string, std::string> cases[] = {
      {"ctl\xff/a.png", "ctl\\xff/a.png"},
      {"ctl\\xff/a.png", "ctl\\\\xff/a.png"},
      {"a\\b", "a\\\\b"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      // Controls are left to where the name is shown.
      {"a\nb", "a\nb"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(escape_name(name), expected) << expected;
  // The difference has to survive the second step too, which it does because escape_for_terminal
  // leaves backslashes as they are.
  EXPECT_NE(escape_for_terminal(escape_name("\xff")), escape_for_terminal(escape_name("\\xff")));
}

TEST(Console, JsonTextEscapesWhatATerminalActsOnAndReadsBackTheSame) {
  // The literal is split after \x9b because the "b" that follows would otherwise be read as one
  // more hex digit.
  const JsonValue value = JsonObject{
      {"action", "screenshot a\xc2\x9b" "b\xe2\x80\xae.png"},
      {"note\xe2\x80\xa8", JsonArray{"x\xe2\x81\xa6y", "del\x7f", "tab\t"}},
      {"file", escape_name("odd\xff\\.png")},
      {"raw", "odd\xfe"},
      {"n", JsonValue(JsonNumber{"1.5"})},
  };
  JsonWriteResult shown = json_write_shown(value);
  ASSERT_TRUE(shown.ok()) << shown.error;
  // "file" is escaped twice: escape_name turns the odd byte into \xff and the backslash into two,
  // then JSON doubles each of those three backslashes. "raw" skipped escape_name, so the writer
  // itself spells its bad byte out as text.
  EXPECT_EQ(shown.text,
            R"({"action":"screenshot a\u009bb\u202e.png","note\u2028":["x\u2066y","del\u007f","tab\t"],)"
            R"("file":"odd\\xff\\\\.png","raw":"odd\\xfe","n":1.5})");
  JsonParseResult back = json_parse(shown.text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value.find("action")->as_string(), "screenshot a\xc2\x9b" "b\xe2\x80\xae.png");
  EXPECT_EQ(back.value.find("file")->as_string(), "odd\\xff\\\\.png");
  JsonWriteResult pretty = json_write_shown(JsonObject{{"a", "\xe2\x80\xa9"}}, JsonStyle::Pretty);
  EXPECT_EQ(pretty.text, "{\n  \"a\": \"\\u2029\"\n}");
}

TEST(Console, OneLinePerMessage) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // One line break at the end is taken as the message's own and not doubled; any other is escaped.
  // So "two\n\n" prints as two\n and a single real line end.
  print_message_line(file, "s.json: step 1: unknown action \"a\nb\"\n");
  print_message_line(file, "no line break");
  print_message_line(file, "two\n\n");
  // Here both steps meet: escape_name spells out 0xff but leaves U+202E, which the printing then
  // escapes.
  print_message_line(file, "could not read the script " + escape_name("s\xff\xe2\x80\xae.json"));
  // A stream that was written to must be repositioned before it is read.
  std::rewind(file);
  char buffer[256] = {};
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, n),
            "s.json: step 1: unknown action \"a\\nb\"\nno line break\ntwo\\n\n"
            "could not read the script s\\xff\\u202e.json\n");
}

}  // namespace console_test
}  // namespace vq
