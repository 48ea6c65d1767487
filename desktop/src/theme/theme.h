#pragma once
// The toolkit's look in the dark and the light theme.

struct ImGuiStyle;

namespace vq {

// The height of interactive controls; rows of controls start at it.
inline constexpr float kInteractHeight = 30.0f;

// Rewrites the current context's style for the theme: the palette's colours
// on every widget state, the accent as the selection colour, the corner
// radii, and heading_style. The same theme always gives the same style.
void apply_theme(bool dark);

// The text styles' spacing in the style: item spacing, frame padding, the
// scroll bar and the small spacings.
void heading_style(ImGuiStyle& style);

// Turns off what makes the window repaint by itself (the blinking text
// cursor), so that an automated window settles and stops drawing.
void disable_ui_animations();

}  // namespace vq
