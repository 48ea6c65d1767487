#pragma once
// Messages for the user's terminal. A message may quote what the user gave
// (a step of a script, a word, a file name); a control character in it is
// written as an escape, so that a NUL or an escape sequence typed into the
// input can neither garble nor drive the terminal.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vq {

// The text with its control characters (U+0000 to U+001F, U+007F and U+0080
// to U+009F) written as a Python repr writes them: \t, \n and \r, and \xNN
// for the others. Everything else, bytes that are not UTF-8 included, stays.
std::string escape_control_characters(std::string_view text);

// The text with each byte that is no part of a UTF-8 character written as
// \xNN (a file name of another encoding, say), so that what is shown can
// be typed back to find it; UTF-8 text, backslashes included, stays as it is.
std::string escape_invalid_utf8(std::string_view text);

// The value with each text in it (member names too) that is not all UTF-8
// written as escape_invalid_utf8 writes it, so that a report names a file as
// a message does; the value itself when all its texts are UTF-8.
JsonValue with_invalid_utf8_escaped(const JsonValue& value);

// Writes the message as one line (its control characters escaped, and each
// byte that is no part of a UTF-8 character as \xNN, then a line break; a
// line break that ends the message is that one) and flushes.
void print_message_line(std::FILE* stream, std::string_view message);

}  // namespace vq
