#include "app/panels.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/state.h"

namespace vq {

unsigned ask_box_widget_id() { return ImHashStr("##ask_box", 0, kAskBoxScope); }

// The panels' contents come with the window interface; until then the frame
// draws them empty.
void show_top_bar(AppState&, const Palette&, bool, const ScreenRect&) {}
void show_navigation(AppState&, FrameContext&, const Palette&) {}
void show_ask_bar(AppState&, const Palette&, AskBarFrame&) {}
void show_central_layout(AppState&, FrameContext&, const Palette&) {}
void show_enlarged_figure(AppState&, FrameContext&, const Palette&, size_t, std::optional<Action>&,
                          const ScreenRect&) {}
bool about_window_body(AppState&, const Palette&) { return false; }

}  // namespace vq
