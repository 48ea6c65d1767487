#pragma once
// The names and the version that the window, the usage text, the log and the
// crash reports show.
#include <string>
#include <string_view>

#include "base/release.h"

namespace vq {

inline constexpr std::string_view kProductVersion = kReleaseVersion;
// The one model this program carries.
inline constexpr std::string_view kModelId = "differential_equations";

// "VELQOR {}" with the model's display name: the window title and the first
// word of the version line, the log's start line and the report header.
std::string product_title();

// The works the program carries, credited as their licences ask, the About
// box's lines and --version's after the version: the fonts, and WordNet,
// from which the question reader's word table is made (kWordNetCredit, which
// vq-ask prints too). NOTICES.md beside the README holds their notices and
// licences whole.
inline constexpr std::string_view kFontCredit =
    "Fonts: Liberation Sans and Noto Sans Mono (SIL Open Font License 1.1), DejaVu (Bitstream Vera licence).";

// "velqor-differential-equations": the program's name in the usage text and
// the window's application id.
std::string_view product_folder();

}  // namespace vq
