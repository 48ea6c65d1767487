#include "fonts/font_data.h"

namespace vq {

std::span<const unsigned char> font_data(std::string_view name) {
  for (const FontFile& font : carried_fonts())
    if (font.name == name) return font.bytes;
  return {};
}

}  // namespace vq
