#include "base/debug_text.h"

#include <gtest/gtest.h>

#include <string>

#include "symbolic/symmod/limit.h"

namespace vq {
namespace debug_text_test {

// The error texts of the limit engine and the finisher's debug lines both
// escape this way; a reason or message is shown on one line whatever it holds.
TEST(DebugTextTest, EscapesQuotesBackslashesAndControlCharacters) {
  struct Case {
    std::string text;
    const char* shown;
  } cases[] = {
      {"plain words", "plain words"},
      {"say \"hi\" \\ done", "say \\\"hi\\\" \\\\ done"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string("nul\0end", 7), "nul\\0end"},
      {"\x01\x1b\x1f\x7f", "\\u{1}\\u{1b}\\u{1f}\\u{7f}"},
      {"caf\xc3\xa9 \xe2\x88\x9e", "caf\xc3\xa9 \xe2\x88\x9e"},  // UTF-8 as it is
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string out = "<";
    append_debug_escaped(out, c.text);
    EXPECT_EQ(out, std::string("<") + c.shown) << c.shown;
  }
  EXPECT_EQ((NotModelled{"a \"b\"\n"}).debug_text(), "NotModelled(\"a \\\"b\\\"\\n\")");
}

}  // namespace debug_text_test
}  // namespace vq
