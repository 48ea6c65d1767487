// The navigation panel: the search box, and under it the list of search
// results, or, while the search text is blank, the model's overview row and
// its topics with their capabilities.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <fmt/format.h>

#include "app/keys.h"
#include "app/panel_widgets.h"
#include "app/panels.h"
#include "app/state.h"
#include "data/model_store.h"
#include "search/search.h"
#include "shell/product.h"
#include "shell/text.h"
#include "theme/theme.h"

namespace vq {
namespace {

constexpr size_t kSearchLimit = 60;
constexpr float kResultHeight = 46;
constexpr float kTopicHeaderHeight = 26;
constexpr const char* kSearchHint = "Search this model   Ctrl+K";

// The open state is 0 for a closed topic, 1 for an open one and 2 for rows that do not open. Items
// scrolled out of the clip are recorded too, with visible set to false.
void record_item(AppState& state, const char* kind, std::string_view label, std::optional<std::string> key,
                 uint8_t open_state, bool selected, const ScreenRect& rect) {
  ScreenItem item;
  item.label = std::string(label);
  item.key = std::move(key);
  item.kind = kind;
  item.rect = rect;
  item.selected = selected;
  item.visible = !intersect(rect, current_clip()).empty();
  item.open_state = open_state;
  state.screen_record.items.push_back(std::move(item));
}

// The magnifier in its 16 by 16 point cell: a ring and a handle.
void magnifier(Rgba colour) {
  ImVec2 at = ImGui::GetCursorScreenPos();
  // Reserves the cell as an item, from whose rectangle show_search_row then takes the field's left
  // edge.
  ImGui::Dummy(ImVec2(16, 16));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The ring sits 1.5 points up and left of the middle to leave room for the handle, which starts
  // about 5.1 points from the centre, just outside the radius of 5.
  ImVec2 centre(at.x + 8 - 1.5f, at.y + 8 - 1.5f);
  dl->AddCircle(centre, 5, packed(colour), 0, 1.6f);
  dl->AddLine(ImVec2(centre.x + 3.6f, centre.y + 3.6f), ImVec2(centre.x + 7, centre.y + 7), packed(colour), 1.8f);
}

// What the search field reports.
struct FieldResponse {
  bool changed = false;
  bool active = false;       // has the keyboard focus
  bool deactivated = false;  // gave it up in this frame
  // Enter and Escape end the editing in the frame they are pressed, when active is already false,
  // so key handling has to accept that frame as well.
  bool active_or_left = false;
};

// The row inside the search box: the icon and a frameless one-line field.
FieldResponse show_search_row(AppState& state, const Palette& palette, bool focus) {
  FieldResponse r;
  ScreenRect row = card_heading_row();
  ImGui::SetCursorScreenPos(ImVec2(row.left, row.top + (row.height() - 16) / 2));
  magnifier(palette.text_faint);
  float field_x = last_item_rect().right + 4;
  push_font(FontFamily::Proportional, 14.5f);
  // The 12 is the vertical frame padding of 6 pushed below, counted at top and bottom.
  float field_height = ImGui::GetFontSize() + 12;
  ImGui::SetCursorScreenPos(ImVec2(field_x, row.top + (row.height() - field_height) / 2));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2, 6));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, packed(palette.text_main));
  // ImGui draws the hint of an empty field in the disabled text colour.
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, packed(palette.text_faint));
  ImGui::SetNextItemWidth(std::max(row.right - field_x, 10.0f));
  // Gives the focus to the next widget submitted, so nothing may come between this and the field.
  if (focus) ImGui::SetKeyboardFocusHere();
  r.changed = ImGui::InputTextWithHint("##search", kSearchHint, &state.search_text);
  // These queries refer to the last submitted item and must stay directly after the field.
  r.active = ImGui::IsItemActive();
  r.deactivated = ImGui::IsItemDeactivated();
  ImGui::PopStyleColor(5);
  ImGui::PopStyleVar(2);
  pop_font();
  end_card_heading_row(row);
  r.active_or_left = r.active || r.deactivated;
  return r;
}

void show_results(AppState& state, const Palette& palette, const std::vector<SearchHit>& hits, bool moved) {
  if (hits.empty()) {
    wrapped_label("Nothing matches. Try fewer or shorter words.", FontFamily::Proportional, 14.5f,
                  palette.text_muted, ImGui::GetContentRegionAvail().x);
    return;
  }
  std::optional<size_t> clicked;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  for (size_t i = 0; i < hits.size(); ++i) {
    const SearchHit& hit = hits[i];
    float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::PushID(static_cast<int>(i));
    // The button is submitted even for rows out of view, which keeps the list's height and scroll
    // range right; only the painting below is skipped for them.
    bool pressed = ImGui::InvisibleButton("##result", ImVec2(width, kResultHeight));
    ImGui::PopID();
    bool hovered = ImGui::IsItemHovered();
    ScreenRect rect = last_item_rect();
    record_region(state.screen_record, fmt::format("result:{}", i + 1), rect, current_clip());
    bool selected = i == state.selected_result;
    if (ImGui::IsItemVisible()) {
      if (selected || hovered)
        paint_box(rect, selected ? palette.accent_pale : palette.hover, std::nullopt, 8);
      paint_line_text(rect.left + 10, rect.top + 6, hit.name, 14, selected ? palette.accent : palette.text_main,
                      rect.width() - 20, false);
      paint_line_text(rect.left + 10, rect.top + 26, fmt::format("{} · {}", hit.model_name, hit.topic), 12,
                      palette.text_faint, rect.width() - 20, false);
    }
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // Scrolls only in a frame with an arrow key press. Doing so in every frame would pull the list
    // back to the selection while the user scrolls with the wheel.
    if (selected && hits.size() > 1 && moved)
      ImGui::ScrollToRect(window, ImRect(rect.left, rect.top, rect.right, rect.bottom),
                          ImGuiScrollFlags_KeepVisibleEdgeY);
    if (pressed) clicked = i;
  }
  // Choose counts from 1, like the recorded region names: the row at index 0 queues Choose with 1.
  if (clicked) state.queued_actions.push_back(act::Choose{*clicked + 1});
}

// A topic's section header, open or closed as the toolkit remembers it.
bool topic_header(const Palette& palette, const IndexTopic& topic, bool force_open, ScreenRect& rect) {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  ImGuiID id = ImGui::GetID(topic.name.c_str());
  // Written before the state is read, so the topic opens in this same frame and stays open
  // afterwards until its header is clicked.
  if (force_open) storage->SetInt(id, 1);
  // A topic with no stored state starts closed.
  bool open = storage->GetInt(id, 0) != 0;
  float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::PushID(topic.name.c_str());
  if (ImGui::InvisibleButton("##topic", ImVec2(width, kTopicHeaderHeight))) {
    open = !open;
    storage->SetInt(id, open ? 1 : 0);
  }
  ImGui::PopID();
  rect = last_item_rect();
  if (ImGui::IsItemVisible()) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float size = 13.5f;
    ImGui::RenderArrow(dl, ImVec2(rect.left + 2, rect.top + (rect.height() - size * 0.8f) / 2),
                       packed(palette.text_faint), open ? ImGuiDir_Down : ImGuiDir_Right, 0.8f);
    paint_line_text(rect.left + 18, rect.top + (rect.height() - line_height(FontFamily::Proportional, size)) / 2,
                    topic.name, size, palette.text_muted, rect.width() - 18, false);
  }
  // Already includes a click of this frame, so the caller shows or hides the rows without a
  // frame's delay.
  return open;
}

void show_model_list(AppState& state, const Palette& palette) {
  // Takes the request out of the state, so it acts for one frame only. This comes before the
  // catalog lookup, so the request is used up even if the model is not found.
  std::optional<std::pair<std::string, std::string>> opened = std::exchange(state.open_path, std::nullopt);
  std::optional<std::pair<std::string_view, std::string_view>> selection;
  if (const auto* page = std::get_if<CapabilityPage>(&state.page))
    selection = std::pair<std::string_view, std::string_view>(page->model.id, page->id);
  const IndexModel* model = find_catalog_model(kModelId);
  if (model == nullptr) return;
  const std::string model_id(kModelId);

  std::optional<Action> pending;
  size_t count = 0;
  for (const IndexTopic& topic : model->topics) count += topic.caps.size();
  std::string overview = fmt::format("Overview · {} capabilities", count);
  WidgetResponse row = nav_row(palette, overview, false, true);
  record_item(state, "overview", overview, model_id, 2, false, row.rect);
  if (row.clicked) pending = act::Open{model_id, std::nullopt};

  for (const IndexTopic& topic : model->topics) {
    // A capability listed under several topics opens each of them.
    bool holds_opened = opened && opened->first == model_id &&
                        std::any_of(topic.caps.begin(), topic.caps.end(),
                                    [&](const IndexCapability& c) { return c.key == opened->second; });
    ScreenRect header;
    bool open = topic_header(palette, topic, holds_opened, header);
    if (open) {
      ImGui::Indent(8);
      for (const IndexCapability& cap : topic.caps) {
        bool selected = selection && selection->first == model_id && selection->second == cap.key;
        ImGui::PushID(cap.key.c_str());
        WidgetResponse r = nav_row(palette, cap.name, selected, false);
        ImGui::PopID();
        record_item(state, "capability", cap.name, fmt::format("{}/{}", model_id, cap.key), 2, selected, r.rect);
        // Scrolls once, in the frame that took an open request, and centres the row. Without the
        // check on the request the list would be held at the selected row in every frame.
        if (selected && opened) ImGui::SetScrollHereY(0.5f);
        if (r.clicked) pending = act::Open{model_id, cap.key};
      }
      ImGui::Unindent(8);
    }
    // Recorded after its capabilities, but with the header's own rectangle saved before they were
    // drawn.
    record_item(state, "topic", topic.name, std::nullopt, open ? 1 : 0, false, header);
  }
  if (pending) state.queued_actions.push_back(*pending);
}

}  // namespace

// The order matters: the field is drawn first, its text gives this frame's hits, the keys then
// move the selection within those hits, and the list is drawn last with the result.
void show_navigation(AppState& state, FrameContext&, const Palette& palette) {
  // Search box.
  bool focus = std::exchange(state.focus_search, false);
  FieldResponse field;
  {
    FrameBox box(BoxStyle{palette.box_fill, palette.border, 1, 10, 10, 10, 2, 2});
    field = show_search_row(state, palette, focus);
    record_region(state.screen_record, "search_box", box.end(), current_clip());
  }
  // New text gives a new list, so the selection returns to the first hit before any key is
  // applied.
  if (field.changed) state.selected_result = 0;
  std::vector<SearchHit> hits = search_capabilities(state.search_text, kSearchLimit);

  bool moved = false;
  if (field.active_or_left) {
    if (key_pressed(kKeyDown)) {
      // Adding on the left avoids the wrap of size minus one on an empty list. With 3 hits, index
      // 2 is the last and stays put.
      if (state.selected_result + 1 < hits.size()) ++state.selected_result;
      moved = true;
    }
    if (key_pressed(kKeyUp)) {
      if (state.selected_result > 0) --state.selected_result;
      moved = true;
    }
    if (key_pressed(kKeyEscape)) state.queued_actions.push_back(act::Search{""});
  }
  // Enter makes the one-line field give up the focus, so both conditions hold in the same frame;
  // leaving the field by a mouse click alone chooses nothing. The bounds check makes Enter do
  // nothing when there are no hits.
  if (field.deactivated && (key_pressed(kKeyEnter) || key_pressed(kKeyPadEnter)) &&
      state.selected_result < hits.size())
    state.queued_actions.push_back(act::Choose{state.selected_result + 1});

  gap(8);
  begin_scroll_area(state, "##navigation_list", "navigation", 0, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
  {
    ImVec2 at = ImGui::GetCursorScreenPos();
    AreaScope list(at.x, at.y, at.x + ImGui::GetContentRegionAvail().x - 4);
    // Text of white space alone counts as blank and shows the model list.
    if (!trim_white_space(state.search_text).empty())
      show_results(state, palette, hits, moved);
    else
      show_model_list(state, palette);
  }
  ImGui::PopStyleVar();
  end_scroll_area(state, "navigation");
}

}  // namespace vq
