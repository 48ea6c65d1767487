#pragma once
// The names and the version that the window, the usage text, the log and the
// crash reports show.
#include <string>
#include <string_view>

namespace vq {

inline constexpr std::string_view kProductVersion = "1.5.0";
// The one model this program carries.
inline constexpr std::string_view kModelId = "differential_equations";

// "VELQOR {}" with the model's display name: the window title and the first
// word of the version line, the log's start line and the report header.
std::string product_title();

// "velqor-differential-equations": the program's name in the usage text and
// the window's application id.
std::string_view product_folder();

}  // namespace vq
