// The ask bar: the ask box with its example question as hint, the Ask
// button and the help line, centred in a column of at most 1040 points.
// Enter and the history keys are the frame's; the bar only edits the text
// and reports the button.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "app/panel_layout.h"
#include "app/panel_widgets.h"
#include "app/panels.h"
#include "app/state.h"
#include "shell/text.h"

namespace vq {
namespace {

constexpr float kButtonWidth = 96;
constexpr float kButtonHeight = 42;
constexpr float kBoxTextSize = 15.5f;
constexpr float kMaxEditorHeight = 132;
constexpr const char* kHelpLine =
    "Enter to ask  ·  Shift+Enter for a new line  ·  ↑ ↓ earlier questions  ·  Ctrl+K search";

// The editing area: the multi-line box, as high as its lines (2, or 1 in the
// compact bar, to at most 132 points), with the hint while it is empty.
void show_ask_box(AppState& state, const Palette& palette, const AskBarFrame& bar, float width) {
  push_font(FontFamily::Proportional, kBoxTextSize);
  float lh = ImGui::GetFontSize();
  size_t lines = static_cast<size_t>(std::count(state.ask_text.begin(), state.ask_text.end(), '\n')) + 1;
  size_t rows = std::max<size_t>(lines, bar.compact ? 1 : 2);
  float height = std::min(static_cast<float>(rows) * lh + 8, kMaxEditorHeight);
  ImVec2 at = ImGui::GetCursorScreenPos();

  ImGui::PushOverrideID(kAskBoxScope);
  reload_if_replaced(bar.ask_box_id, state.ask_text);
  if (std::exchange(state.focus_ask, false)) ImGui::SetKeyboardFocusHere();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 4));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, packed(palette.text_main));
  bool changed = ImGui::InputTextMultiline("##ask_box", &state.ask_text, ImVec2(std::max(width, 10.0f), height),
                                           ImGuiInputTextFlags_NoHorizontalScroll);
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(2);
  ImGui::PopID();
  pop_font();
  if (changed) state.history_cursor.reset();

  if (state.ask_text.empty()) {
    std::string hint = ask_hint(bar.placeholder, width, bar.compact);
    std::string shown = fit_with_ellipsis(hint, FontFamily::Proportional, kBoxTextSize, width);
    paint_text_run(ImGui::GetWindowDrawList(), FontFamily::Proportional, kBoxTextSize, at.x, at.y + 4,
                   palette.text_faint, shown);
  }
}

void show_help_line(const AppState& state, const Palette& palette) {
  gap(4);
  ImVec2 at = ImGui::GetCursorScreenPos();
  float x = at.x + 6;
  if (state.reading_in_progress) {
    ImGui::SetCursorScreenPos(ImVec2(x, at.y));
    spinner(14, palette.text_muted);
    ImGui::SetCursorScreenPos(ImVec2(last_item_rect().right + 6, at.y));
    text_label("Reading the question", FontFamily::Proportional, 12, palette.text_muted);
  } else {
    ImGui::SetCursorScreenPos(ImVec2(x, at.y));
    cut_label(kHelpLine, FontFamily::Proportional, 12, palette.text_faint, ImGui::GetContentRegionAvail().x - 6);
  }
}

}  // namespace

void show_ask_bar(AppState& state, const Palette& palette, AskBarFrame& bar) {
  ImVec2 origin = ImGui::GetCursorScreenPos();
  AskColumn column = ask_bar_column(ImGui::GetContentRegionAvail().x);
  float left = origin.x + column.left;
  AreaScope area(left, origin.y, left + column.width);

  ScreenRect frame;
  {
    bool focused = bar.had_focus;
    BoxStyle style{palette.card, focused ? at_percent(palette.accent, 80) : palette.border, focused ? 1.5f : 1.0f, 16,
                   16, 10, 10, 10, palette.dark ? 90.0f : 18.0f};
    FrameBox box(style);
    ImVec2 row = ImGui::GetCursorScreenPos();
    float editing = ImGui::GetContentRegionAvail().x - kButtonWidth - 12;
    show_ask_box(state, palette, bar, editing);
    float box_bottom = last_item_rect().bottom;

    // The button, at the right end of the row.
    ImGui::SetCursorScreenPos(ImVec2(row.x + editing + 12, row.y));
    bool enabled = !trim_white_space(state.ask_text).empty();
    WidgetResponse ask = accent_button(palette, state.reading_in_progress ? "Reading" : "Ask", kButtonWidth,
                                       kButtonHeight, enabled);
    if (ask.hovered) hover_text("Enter");
    bar.regions.emplace_back("ask_button", ask.rect);
    if (ask.clicked) bar.submit = true;
    // Below the taller of the two.
    ImGui::SetCursorScreenPos(ImVec2(row.x, std::max(box_bottom, ask.rect.bottom)));
    ImGui::Dummy(ImVec2(0, 0));
    gap(0);
    frame = box.end();
  }
  bar.regions.emplace_back("ask_box", frame);
  if (!bar.compact || state.reading_in_progress) show_help_line(state, palette);
}

}  // namespace vq
