#pragma once
// Texts as the debug lines and debug texts of errors show them.
#include <string>
#include <string_view>

namespace vq {

// Appends the text with double quotes, backslashes and control characters
// escaped: \" \\ \n \r \t \0, the other control characters and DEL as \u{hex}
// in lower case without leading zeros ("\u{1b}"); every other byte, UTF-8
// included, as it is. Never fails.
void append_debug_escaped(std::string& out, std::string_view text);

}  // namespace vq
