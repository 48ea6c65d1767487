#include "shell/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vq {
namespace console_test {

TEST(Console, ControlCharactersAreEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text, \"quoted\" and C:\\dir", "plain text, \"quoted\" and C:\\dir"},
      {std::string("go\0home", 7), "go\\x00home"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"\x1b[31mred\x07", "\\x1b[31mred\\x07"},
      {"del\x7f", "del\\x7f"},
      {"csi \xc2\x9b and nel \xc2\x85", "csi \\x9b and nel \\x85"},
      // Letters above U+009F and bytes that are no UTF-8 stay as they are.
      {"caf\xc3\xa9 \xc2\xa0 \xce\xa9 \xff\xc2", "caf\xc3\xa9 \xc2\xa0 \xce\xa9 \xff\xc2"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(escape_control_characters(text), expected) << expected;
}

TEST(Console, OneLinePerMessage) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  print_message_line(file, "s.json: step 1: unknown action \"a\nb\"\n");
  print_message_line(file, "no line break");
  print_message_line(file, "two\n\n");
  std::rewind(file);
  char buffer[256] = {};
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, n), "s.json: step 1: unknown action \"a\\nb\"\nno line break\ntwo\\n\n");
}

}  // namespace console_test
}  // namespace vq
