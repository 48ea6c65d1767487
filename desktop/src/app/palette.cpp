/*
 * Supplies the dark and light colour tables and converts colours for drawing, turning
 * premultiplied ones back to straight alpha before they are packed for ImGui.
 */
#include "app/palette.h"

#include <cmath>

namespace vq {
namespace {

constexpr Rgba hex(unsigned v) {
  // Each cast keeps the low 8 bits: 0xf0347a gives f0, 34 and 7a, fully opaque.
  return Rgba{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), 255};
}

}  // namespace

std::array<Rgba, 14> Palette::colours() const {
  return {background, bar,    card,        box_fill, hover, border, text_main,
          text_muted, text_faint, accent, accent_pale, success, alert, alert_pale};
}

Palette palette_for(bool dark) {
  // Values are matched to fields by position, so a new field needs its value at the same place in
  // both tables.
  if (dark)
    return {true,           hex(0x0b0b10), hex(0x101017), hex(0x15151d), hex(0x1c1c26),
            hex(0x22222e),  hex(0x262631), hex(0xeeedf3), hex(0xa4a1ad), hex(0x6f6c7a),
            hex(0xf0347a),  hex(0x3a1628), hex(0x3ddc97), hex(0xff867a), hex(0x34181a)};
  return {false,          hex(0xf6f4ef), hex(0xefece5), hex(0xffffff), hex(0xf7f5f1),
          hex(0xece8e0),  hex(0xe2ded5), hex(0x19171f), hex(0x57545f), hex(0x8e8a95),
          hex(0xc8155a),  hex(0xfbe4ed), hex(0x0f8055), hex(0xb03528), hex(0xfcece9)};
}

// Scales alpha along with the colour; percentages outside 0 to 100 can overflow the byte.
Rgba at_percent(Rgba c, float percent) {
  auto scale = [&](uint8_t v) { return static_cast<uint8_t>(std::lround(v * percent / 100.0f)); };
  return {scale(c.r), scale(c.g), scale(c.b), scale(c.a)};
}

unsigned int packed(Rgba c) {
  // The toolkit packs colours as A8B8G8R8.
  return (static_cast<unsigned>(c.a) << 24) | (static_cast<unsigned>(c.b) << 16) | (static_cast<unsigned>(c.g) << 8) |
         c.r;
}

Rgba unpremultiplied(Rgba c) {
  if (c.a == 0) return Rgba{0, 0, 0, 0};
  auto straight = [&](uint8_t v) {
    // A channel of 64 at alpha 128 becomes 128; one above its alpha would pass 255 and is capped.
    long s = std::lround(v * 255.0 / c.a);
    return static_cast<uint8_t>(s > 255 ? 255 : s);
  };
  return Rgba{straight(c.r), straight(c.g), straight(c.b), c.a};
}

unsigned int packed_premultiplied(Rgba c) { return packed(unpremultiplied(c)); }

}  // namespace vq
