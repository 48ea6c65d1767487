#pragma once
// The frame around the panels: the window-wide keys, and the top bar,
// navigation panel, ask bar, central area and the two modal windows with
// their sizes, fills, borders, visibility and named regions.
#include "app/palette.h"
#include "app/screen_record.h"

namespace vq {

struct AppState;
struct FrameContext;

// What the frame reads of the toolkit before any widget is drawn.
struct FrameStart {
  bool ask_box_had_focus = false;
  bool widget_has_focus = false;
};
FrameStart read_frame_start();

// Ctrl+K, Ctrl+L, Ctrl+Enter and Enter.
void handle_window_keys(AppState& state, FrameContext& ctx, const FrameStart& start);

// The panels in drawing order, with the ask box's keys before the ask bar.
void draw_frame(AppState& state, FrameContext& ctx, const Palette& palette, const FrameStart& start);

// Whether the navigation panel is to be shown in a window of that width.
bool navigation_shown(const AppState& state, float width_points);

// Where the frame puts its panels in a window of that size (points), with
// the navigation panel slid in by `slide` (0 hidden, 1 shown): the top bar
// across the top, the navigation from under it to the bottom, the ask bar
// along the bottom right of the navigation, the central area in what is
// left. A panel pushed off the window has an empty rectangle.
struct FrameLayout {
  bool navigation_shown = false;
  bool compact = false;  // the ask bar in its compact form
  ScreenRect screen, top_bar, navigation, ask_bar, content;
};
FrameLayout frame_layout(const AppState& state, float width, float height, float slide);

}  // namespace vq
