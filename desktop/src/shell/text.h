#pragma once
// Small text helpers of the shell that allocate nothing, so the native crash
// handler may use them too.
#include <string_view>

namespace vq {

// The text without the Unicode White_Space characters at both ends; invalid
// UTF-8 counts as no white space. Defined by the engine (ask/tokens.h
// declares it too), so the program has one rule for it.
std::string_view trim_white_space(std::string_view text);

// True when a and b are equal after lower-casing the ASCII letters of a.
bool equals_lowered_ascii(std::string_view a, std::string_view b);

}  // namespace vq
