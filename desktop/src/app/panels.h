#pragma once
// The panel functions that the frame calls, each drawing inside the area the
// frame gives it (the current toolkit window, at its layout cursor). The
// frame owns the panels' rectangles, fills, borders and regions; these own
// what is inside.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/palette.h"
#include "app/screen_record.h"
#include "automation/action.h"

namespace vq {

struct AppState;
struct FrameContext;

// The widget id of the ask box, the same every frame. The ask bar draws its
// editor as "##ask_box" inside ImGui::PushOverrideID(kAskBoxScope), which
// gives it this id.
inline constexpr unsigned kAskBoxScope = 0x41534B42u;
unsigned ask_box_widget_id();

// What the frame hands to the ask bar, and what the ask bar hands back.
struct AskBarFrame {
  bool had_focus = false;  // the ask box had the keyboard focus at frame start
  bool compact = false;    // the window is less than 800 points high
  std::string placeholder;
  unsigned ask_box_id = 0;
  std::vector<std::pair<std::string, ScreenRect>> regions;  // filled by the ask bar
  bool submit = false;                                      // the ask bar may set it
};

// The top bar's row: navigation button, brand, model name, crumbs, About and
// theme buttons.
void show_top_bar(AppState& state, const Palette& palette, bool navigation_shown, const ScreenRect& screen);
// The search box and the navigation list.
void show_navigation(AppState& state, FrameContext& ctx, const Palette& palette);
// The ask box, its button and the help line.
void show_ask_bar(AppState& state, const Palette& palette, AskBarFrame& bar);
// The home page, the model page or the open capability's cards.
void show_central_layout(AppState& state, FrameContext& ctx, const Palette& palette);
// The enlarged figure's bar, picture and caption; its buttons may set the
// pending figure action.
void show_enlarged_figure(AppState& state, FrameContext& ctx, const Palette& palette, size_t index,
                          std::optional<Action>& pending, const ScreenRect& screen);
// The About box's contents; true when its Close button was used.
bool about_window_body(AppState& state, const Palette& palette);

}  // namespace vq
