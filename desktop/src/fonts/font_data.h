#pragma once
// The TrueType files that the window draws with, carried inside the program,
// so that text looks the same whatever fonts a machine has installed.
#include <cstddef>
#include <span>
#include <string_view>

namespace vq {

struct FontFile {
  std::string_view name;                // "ui", "serif-it", ...
  std::span<const unsigned char> bytes;  // the whole TrueType file
};

// Every carried font, in the order the window installs them: "ui" (Liberation
// Sans Regular), "ui-bold" (Liberation Sans Bold), "ui-mono" (Noto Sans Mono
// Regular), "sans" (DejaVu Sans Book), "bold" (DejaVu Sans Bold), "mono"
// (DejaVu Sans Mono Book), "serif" (DejaVu Serif Book), "serif-it" (DejaVu
// Serif Italic), "serif-bf" (DejaVu Serif Bold). The bytes live for the whole
// process.
std::span<const FontFile> carried_fonts();

// The bytes of the carried font of that name; empty for a name that is not
// carried (names compare byte for byte).
std::span<const unsigned char> font_data(std::string_view name);

}  // namespace vq
