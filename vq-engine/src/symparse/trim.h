#pragma once
// Trimming by the Unicode White_Space property, shared by the expression
// readers and the Fraction literal reader.
#include <string_view>

namespace vq {

// The text without the Unicode white space at both ends (a view into it).
// Ill-formed bytes are not white space and stop the trimming. Never fails.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace vq
