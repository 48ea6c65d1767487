#pragma once
// The 14 colours of the dark or the light theme, handed to every panel by
// role. The panels' other names for the same roles: surface = bar, well =
// box_fill, text = text_main, muted = text_muted, faint = text_faint, error =
// alert, error_pale = alert_pale.
#include <array>

#include "math/box.h"

namespace vq {

struct Palette {
  bool dark = true;
  Rgba background;   // window background: central area and ask bar
  Rgba bar;          // top bar and navigation panel
  Rgba card;         // cards and modal windows
  Rgba box_fill;     // boxed content, picture wells, idle widgets
  Rgba hover;        // hovered rows and widgets
  Rgba border;       // 1-point borders
  Rgba text_main;
  Rgba text_muted;   // secondary text
  Rgba text_faint;   // hints, counts, placeholders
  Rgba accent;       // selection, links, focus
  Rgba accent_pale;  // selected fills
  Rgba success;      // a solved answer
  Rgba alert;        // errors and refusals
  Rgba alert_pale;   // fill behind them

  // The colours in their order (index 0 background ... 13 alert_pale).
  std::array<Rgba, 14> colours() const;
};

// The palette of the theme.
Palette palette_for(bool dark);

// The colour with every channel, alpha included, times percent / 100,
// rounded: a premultiplied colour at that opacity.
Rgba at_percent(Rgba colour, float percent);

// The colour (straight alpha) as the toolkit's packed 32-bit value.
unsigned int packed(Rgba colour);
// The straight-alpha form of a premultiplied colour such as at_percent
// gives: the toolkit blends straight alpha.
Rgba unpremultiplied(Rgba colour);
// packed(unpremultiplied(colour)).
unsigned int packed_premultiplied(Rgba colour);

}  // namespace vq
