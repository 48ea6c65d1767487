#pragma once
// Texts for the user's terminal and for the JSON the program writes. A text
// may quote what the user gave (a step of a script, a word, a file name); a
// character in it that a terminal acts on, or that reorders or breaks the
// lines around it where it is shown, is written as an escape, so that a NUL,
// an escape sequence or a right-to-left override typed into the input can
// neither garble, drive nor disguise what is shown.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vq {

// The characters that are never shown as they are: the controls U+0000 to
// U+001F and U+007F to U+009F (some terminals take U+009B as the start of a
// control sequence), the bidirectional controls U+061C, U+200E, U+200F,
// U+202A to U+202E and U+2066 to U+2069, and the line and paragraph
// separators U+2028 and U+2029.
bool unsafe_to_show(char32_t c);

// A name (a file's, a program's) as messages and reports show it: each
// backslash written as \\ and each byte that is no part of a UTF-8 character
// as \xNN, so that a name of another encoding can be typed back to find it,
// and a name holding the byte 0xFF is told from one holding the four
// characters \xff.
std::string escape_name(std::string_view name);

// The text as a terminal shows it, in one line: each byte that is no part of
// a UTF-8 character as \xNN, and each character unsafe_to_show as a Python
// repr writes it: \t, \n and \r, \xNN for the other controls, \uNNNN for the
// others (\u202e). Everything else, backslashes included, stays.
std::string escape_for_terminal(std::string_view text);

// The value as JSON text for what the program writes out (report lines,
// state files, course lines, course.json, lesson metadata): each byte of its
// texts (member names too) that is no part of a UTF-8 character as \xNN, as a
// message writes it, and every
// character unsafe_to_show as a \uNNNN escape of JSON, so that the text
// stays valid JSON and reads back to the same characters. Fails as
// json_write does for numbers and nesting.
JsonWriteResult json_write_shown(const JsonValue& value, JsonStyle style = JsonStyle::Compact);

// Writes the message as one line (escape_for_terminal; a line break that
// ends the message is the line's own), then a line break, and flushes.
void print_message_line(std::FILE* stream, std::string_view message);

}  // namespace vq
