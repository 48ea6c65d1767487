#pragma once
// The frame around the panels: the window-wide keys, and the top bar,
// navigation panel, ask bar, central area and the two modal windows with
// their sizes, fills, borders, visibility and named regions.
#include "app/palette.h"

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

}  // namespace vq
