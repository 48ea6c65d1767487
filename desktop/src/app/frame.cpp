/*
 * Lays out and draws one frame of the window and turns window-wide keys into queued actions.
 * read_frame_start has to run before any widget is drawn, because drawing can change which widget
 * is active; its result then steers both handle_window_keys and draw_frame. The sizes in
 * state.frame carry over between frames: the ask bar's measured height and the dragged navigation
 * width are stored while drawing and take effect when frame_layout next runs. Compute, ask, figure
 * and close requests are pushed to state.queued_actions and not carried out here.
 */
#include "app/frame.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>

#include "app/keys.h"
#include "app/panels.h"
#include "app/state.h"
#include "compute/compute.h"
#include "shell/text.h"

namespace vq {
namespace {

constexpr float kTopBarHeight = 52;
constexpr float kNavigationMin = 230;
constexpr float kNavigationMax = 440;
constexpr float kNavigationAutomaticWidth = 900;
constexpr float kCompactHeight = 800;
constexpr float kAskBarMinHeight = 20;
constexpr float kSlideSeconds = 0.18f;

constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                         ImGuiWindowFlags_NoScrollWithMouse;

struct Margins {
  float left, right, top, bottom;
};

ScreenRect screen_rect() {
  ImVec2 size = ImGui::GetIO().DisplaySize;
  return {0, 0, size.x, size.y};
}

ScreenRect window_rect() {
  ImVec2 min = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  return {min.x, min.y, min.x + size.x, min.y + size.y};
}

// A panel: a window filling `rect` with its fill and border, and inside it a
// body region inset by the margins. False (and nothing open) when the panel
// has no area.
bool begin_panel(const char* name, const ScreenRect& rect, Rgba fill, const Rgba* stroke, Margins m) {
  // Nothing has been pushed or begun at this point, so a caller calls end_panel only after a true
  // result.
  if (rect.empty()) return false;
  ImGui::SetNextWindowPos(ImVec2(rect.left, rect.top));
  ImGui::SetNextWindowSize(ImVec2(rect.width(), rect.height()));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  // The toolkit's default minimum window size would widen a navigation panel that has only begun
  // to slide in, so the minimum drops to one point.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, packed(fill));
  ImGui::Begin(name, nullptr, kPanelFlags);
  ImGui::PopStyleColor();
  if (stroke)
    ImGui::GetWindowDrawList()->AddRect(ImVec2(rect.left + 0.5f, rect.top + 0.5f),
                                        ImVec2(rect.right - 0.5f, rect.bottom - 0.5f), packed(*stroke), 0, 0, 1.0f);
  ImGui::SetCursorPos(ImVec2(m.left, m.top));
  // A child size of zero or less means "the space that remains" to the toolkit, so each side is
  // held to at least one point when the margins use up the panel.
  ImGui::BeginChild("##body", ImVec2(std::max(rect.width() - m.left - m.right, 1.0f),
                                     std::max(rect.height() - m.top - m.bottom, 1.0f)),
                    false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                               ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav);
  ImGui::PopStyleVar(4);
  return true;
}

// The height of what the body holds so far.
float body_content_height() {
  float y = ImGui::GetCursorPosY();
  // The cursor stands one item spacing below the last item: with a spacing of 8, a cursor at 68
  // means 60 points of content. An empty body gives 0.
  return y > 0 ? y - ImGui::GetStyle().ItemSpacing.y : 0;
}

void end_panel() {
  ImGui::EndChild();
  ImGui::End();
}

// A modal window over a full-window backdrop. The toolkit's own modal popups
// report no click on their backdrop, so the backdrop is a window of its own
// that takes every click outside the frame.
struct Modal {
  bool backdrop_clicked = false;
  ScreenRect frame;
};

// Begins two windows and leaves the second open, so end_modal must follow every call. Both are
// raised to the front on each frame, backdrop first, which puts the card above its own backdrop
// and a modal drawn later above an earlier one.
void begin_modal(const char* name, Rgba dim, Rgba card, Rgba border, float margin, Modal& modal) {
  ScreenRect screen = screen_rect();
  std::string backdrop = std::string(name) + "_backdrop";
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(std::max(screen.width(), 1.0f), std::max(screen.height(), 1.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, packed(dim));
  ImGui::Begin(backdrop.c_str(), nullptr, kPanelFlags & ~ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  // The toolkit does not accept an invisible button of zero size, hence the lower bound of one
  // point when the window has no area.
  modal.backdrop_clicked = ImGui::InvisibleButton("##dim", ImVec2(std::max(screen.width(), 1.0f),
                                                                  std::max(screen.height(), 1.0f)));
  ImGui::End();

  ImGui::SetNextWindowPos(ImVec2(screen.width() / 2, screen.height() / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 16);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, packed(card));
  ImGui::PushStyleColor(ImGuiCol_Border, packed(border));
  ImGui::Begin(name, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoNav);
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGui::BringWindowToDisplayFront(window);
  // A modal that is measuring itself in its first frame shows nothing yet.
  modal.frame = window->Hidden ? ScreenRect{} : window_rect();
}

void end_modal() { ImGui::End(); }

bool popup_open() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId); }

// Leaves Escape alone while a popup is open, so the key can close a choice list without also
// closing the modal beneath it. A true result means the key has been consumed.
bool escape_for_modal() {
  if (popup_open() || ImGui::GetIO().KeyCtrl || !key_pressed(kKeyEscape)) return false;
  consume_key(kKeyEscape);
  return true;
}

void record(AppState& state, const char* name, const ScreenRect& rect) {
  record_region(state.screen_record, name, rect, screen_rect());
}

// Ask box keys: taken only while the ask box has the keyboard focus.
void handle_ask_box_keys(AppState& state, AskBarFrame& bar) {
  if (!bar.had_focus) return;
  const ImGuiIO& io = ImGui::GetIO();
  // Shift+Enter reaches the box as a line break.
  if (!io.KeyCtrl && !io.KeyShift && (key_pressed(kKeyEnter) || key_pressed(kKeyPadEnter))) {
    consume_key(kKeyEnter);
    consume_key(kKeyPadEnter);
    bar.submit = true;
  }
  const auto& history = state.question_history;
  // Up starts browsing only from an empty box and goes on while history_cursor is set; in a text
  // with line breaks the key is left to the box. With three questions, repeated presses select 2,
  // 1, 0 and then stay at 0.
  if (!io.KeyCtrl && key_pressed(kKeyUp, true) && state.ask_text.find('\n') == std::string::npos &&
      !history.empty() && (state.ask_text.empty() || state.history_cursor)) {
    consume_key(kKeyUp);
    size_t cursor = state.history_cursor ? (*state.history_cursor == 0 ? 0 : *state.history_cursor - 1)
                                         : history.size() - 1;
    // Keeps a remembered cursor inside the history if the list has become shorter since it was
    // set.
    cursor = std::min(cursor, history.size() - 1);
    state.history_cursor = cursor;
    state.ask_text = history[cursor];
  }
  if (!io.KeyCtrl && key_pressed(kKeyDown, true) && state.history_cursor) {
    consume_key(kKeyDown);
    // Stepping past the newest question ends the browsing: with three questions, Down at index 2
    // gives 3, which clears both the cursor and the text.
    size_t next = *state.history_cursor + 1;
    if (next < history.size()) {
      state.history_cursor = next;
      state.ask_text = history[next];
    } else {
      state.history_cursor.reset();
      state.ask_text.clear();
    }
  }
}

// The navigation panel's slide between hidden (0) and shown (1).
float navigation_slide(AppState& state, FrameContext& ctx, bool shown) {
  float target = shown ? 1.0f : 0.0f;
  float& slide = state.frame.navigation_slide;
  // A negative slide has not been set yet, so the first frame starts at its target without moving.
  // With plan_present the panel also jumps straight to its target.
  if (slide < 0 || state.plan_present) {
    slide = target;
  } else if (slide != target) {
    // At 0.018 s a frame the step is 0.1, so a full slide takes about ten frames. The min and max
    // below land exactly on the target, which lets the comparisons with != end the repaints.
    float step = ImGui::GetIO().DeltaTime / kSlideSeconds;
    slide = target > slide ? std::min(target, slide + step) : std::max(target, slide - step);
    if (slide != target) ctx.request_repaint();
  }
  return slide;
}

}  // namespace

FrameStart read_frame_start() {
  FrameStart start;
  ImGuiID active = GImGui->ActiveId;
  start.ask_box_had_focus = active != 0 && active == ask_box_widget_id();
  start.widget_has_focus = active != 0;
  return start;
}

bool navigation_shown(const AppState& state, float width_points) {
  switch (state.navigation_mode) {
    case NavigationMode::Hidden: return false;
    case NavigationMode::Shown: return true;
    case NavigationMode::Automatic: break;
  }
  return width_points >= kNavigationAutomaticWidth;
}

void handle_window_keys(AppState& state, FrameContext&, const FrameStart& start) {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl && key_pressed(kKeyK)) {
    consume_key(kKeyK);
    state.focus_search = true;
  }
  if (io.KeyCtrl && key_pressed(kKeyL)) {
    consume_key(kKeyL);
    state.focus_ask = true;
  }
  // Computing needs a capability page with no figure enlarged over it; otherwise Ctrl+Enter is
  // still consumed but queues nothing.
  bool can_compute = !state.enlarged_index && std::holds_alternative<CapabilityPage>(state.page);
  bool ctrl_enter = false;
  if (io.KeyCtrl && (key_pressed(kKeyEnter) || key_pressed(kKeyPadEnter))) {
    consume_key(kKeyEnter);
    consume_key(kKeyPadEnter);
    ctrl_enter = true;
    if (can_compute) state.queued_actions.push_back(act::Compute{});
  }
  bool enter = key_pressed(kKeyEnter) || key_pressed(kKeyPadEnter);
  // An input field that has the focus queues its own Compute when Enter ends the edit, so plain
  // Enter counts here only if no widget was active at the start of the frame. ctrl_enter keeps one
  // press from queueing two computations.
  if (enter && can_compute && !ctrl_enter && !start.widget_has_focus) state.queued_actions.push_back(act::Compute{});
}

// For a window of 1000 by 700 with slide 0.5, a stored navigation width of 300 and an ask bar of
// 90, the navigation spans x 0 to 150, the ask bar y 610 to 700 and the content y 52 to 610, both
// from x 150. The height is below 800, so compact is set.
FrameLayout frame_layout(const AppState& state, float width, float height, float slide) {
  FrameLayout l;
  l.screen = {0, 0, width, height};
  l.navigation_shown = navigation_shown(state, width);
  l.compact = height < kCompactHeight;
  l.top_bar = {0, 0, width, kTopBarHeight};
  float navigation_width = slide > 0 ? slide * state.frame.navigation_width : 0;
  l.navigation = {0, kTopBarHeight, navigation_width, height};
  float bar_height = std::max(kAskBarMinHeight, state.frame.ask_bar_height);
  l.ask_bar = {navigation_width, height - bar_height, width, height};
  l.content = {navigation_width, kTopBarHeight, width, height - bar_height};
  return l;
}

void draw_frame(AppState& state, FrameContext& ctx, const Palette& palette, const FrameStart& start) {
  // A click away from the field being edited ends the edit before any panel
  // is drawn: the toolkit would end it only when it draws the field, and a
  // button drawn before the field would lose the click.
  ImGuiContext& g = *GImGui;
  // A widget that became active only in this frame is left alone, and so is one the mouse was over
  // in the previous frame, so a click inside the edited field does not end its edit.
  if (g.IO.MouseClicked[0] && g.ActiveId != 0 && g.ActiveId == g.ActiveIdPreviousFrame &&
      g.HoveredIdPreviousFrame != g.ActiveId)
    ImGui::ClearActiveID();
  ScreenRect screen = screen_rect();
  bool shown = navigation_shown(state, screen.width());
  float slide = navigation_slide(state, ctx, shown);
  FrameLayout layout = frame_layout(state, screen.width(), screen.height(), slide);

  // Top bar.
  if (begin_panel("##top_bar", intersect(layout.top_bar, screen), palette.bar, &palette.border, {14, 14, 0, 0})) {
    show_top_bar(state, palette, shown, screen);
    end_panel();
  }
  record(state, "top_bar", layout.top_bar);

  // Navigation panel, sliding in and out.
  if (slide > 0) {
    FrameMemory& memory = state.frame;
    ScreenRect nav = layout.navigation;
    if (begin_panel("##navigation", nav, palette.bar, &palette.border, {12, 10, 14, 10})) {
      // While sliding, the panel is drawn as an empty surface; its content, drag edge and recorded
      // region appear once the slide has reached 1.
      if (slide >= 1) show_navigation(state, ctx, palette);
      end_panel();
      if (slide >= 1 && !state.plan_present && !nav.empty()) {
        // The right edge drags the width between its bounds.
        ImGui::SetNextWindowPos(ImVec2(nav.right - 3, nav.top));
        ImGui::SetNextWindowSize(ImVec2(6, std::max(nav.height(), 1.0f)));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
        ImGui::Begin("##navigation_edge", nullptr, kPanelFlags | ImGuiWindowFlags_NoBackground);
        ImGui::PopStyleVar(2);
        ImGui::InvisibleButton("##drag", ImVec2(6, std::max(nav.height(), 1.0f)));
        if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        // From 430, a drag of 25 points stops at 440. The layout of this frame is already fixed,
        // so the new width shows in the next one.
        if (ImGui::IsItemActive())
          memory.navigation_width =
              std::clamp(memory.navigation_width + ImGui::GetIO().MouseDelta.x, kNavigationMin, kNavigationMax);
        ImGui::End();
      }
    }
    if (slide >= 1) record(state, "navigation", nav);
  }

  // Ask box keys, then the ask bar along the bottom, right of the navigation.
  AskBarFrame bar;
  bar.had_focus = start.ask_box_had_focus;
  bar.compact = layout.compact;
  bar.ask_box_id = ask_box_widget_id();
  // Runs before the box is drawn, so that Enter is taken before the box could read it as a line
  // break and a recalled question shows in this same frame.
  handle_ask_box_keys(state, bar);
  bar.placeholder = ask_placeholder(state);
  if (begin_panel("##ask_bar", layout.ask_bar, palette.background, nullptr, {18, 18, 8, 10})) {
    show_ask_bar(state, palette, bar);
    // The 8 and 10 repeat the top and bottom margins passed to begin_panel above and must change
    // with them. The height is read before end_panel, while the body is still the current window.
    float measured = std::max(kAskBarMinHeight, body_content_height() + 8 + 10);
    end_panel();
    if (measured != state.frame.ask_bar_height) {
      // The bar takes its new height in the next frame.
      state.frame.ask_bar_height = measured;
      ctx.request_repaint();
    }
  }
  for (const auto& [name, rect] : bar.regions) record_region(state.screen_record, name, rect, screen);
  if (bar.submit && !trim_white_space(state.ask_text).empty()) state.queued_actions.push_back(act::Ask{state.ask_text});

  // Central area: everything left.
  if (begin_panel("##content", layout.content, palette.background, nullptr, {18, 18, 16, 6})) {
    show_central_layout(state, ctx, palette);
    end_panel();
  }
  record(state, "content", layout.content);

  // Enlarged figure.
  if (state.enlarged_index) {
    const auto* page = std::get_if<CapabilityPage>(&state.page);
    // The page or its figures may have changed since the index was set, so a stale index is
    // dropped before anything uses it.
    if (page == nullptr || *state.enlarged_index >= page->figures.size()) {
      state.enlarged_index.reset();
    } else {
      // At most one action leaves this block in a frame. Left overwrites Right if both are
      // pressed, and a close request gives way to an action that is already pending.
      std::optional<Action> pending;
      if (!ImGui::GetIO().KeyCtrl && key_pressed(kKeyRight, true)) {
        consume_key(kKeyRight);
        pending = act::NextFigure{};
      }
      if (!ImGui::GetIO().KeyCtrl && key_pressed(kKeyLeft, true)) {
        consume_key(kKeyLeft);
        pending = act::PreviousFigure{};
      }
      Modal modal;
      begin_modal("##enlarged", Rgba{0, 0, 0, static_cast<uint8_t>(palette.dark ? 190 : 120)}, palette.card,
                  palette.border, 20, modal);
      show_enlarged_figure(state, ctx, palette, *state.enlarged_index, pending, screen);
      end_modal();
      // With the About box open above the figure, Escape is not tested here, so it stays
      // unconsumed for the About box and closes that alone.
      bool topmost = !state.about_open;
      bool close = modal.backdrop_clicked || (topmost && escape_for_modal());
      if (close && !pending) pending = act::Close{};
      record(state, "enlarged", modal.frame);
      if (pending) state.queued_actions.push_back(*pending);
    }
  }

  // About box.
  if (state.about_open) {
    Modal modal;
    begin_modal("##about", Rgba{0, 0, 0, 100}, palette.card, palette.border, 24, modal);
    bool asked = about_window_body(state, palette);
    end_modal();
    record(state, "about", modal.frame);
    if (asked || modal.backdrop_clicked || escape_for_modal()) state.queued_actions.push_back(act::Close{});
  }
}

}  // namespace vq
