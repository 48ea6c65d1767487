// The page of a model: a header card with its field, name, summary and
// counts, and a card that lists every capability by topic in one to three
// columns of topic cards, in a scroll area of its own.
#include <imgui.h>

#include <algorithm>
#include <fmt/format.h>

#include "app/page_panels.h"
#include "app/panel_layout.h"
#include "app/panel_widgets.h"
#include "app/state.h"
#include "data/model_store.h"

namespace vq {
namespace {

constexpr float kHeaderHeight = 122;
constexpr float kColumnGap = 8;

ImVec2 min_of(const ScreenRect& r) { return ImVec2(r.left, r.top); }
// Keeps the corner from falling before the minimum: left 50 and right 30 give a maximum x of 50,
// an empty clip instead of an inverted one.
ImVec2 max_of(const ScreenRect& r) { return ImVec2(std::max(r.right, r.left), std::max(r.bottom, r.top)); }

// Only notes the clicked key in the caller's variable; show_model_page queues the action once the
// whole page is drawn.
void show_topic_card(AppState& state, const Palette& palette, const IndexTopic& topic,
                     std::optional<std::string>& clicked) {
  text_label(topic.name, FontFamily::Bold, 14.5f, palette.text_main);
  gap(2);
  // Tightens the vertical gap between rows to 2 and keeps the horizontal one; the pop after the
  // loop must match.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
  for (const IndexCapability& cap : topic.caps) {
    ImGui::PushID(cap.key.c_str());
    WidgetResponse row = nav_row(palette, cap.name, false, false);
    ImGui::PopID();
    record_region(state.screen_record, "capability:" + cap.key, row.rect, current_clip());
    if (row.clicked) clicked = cap.key;
  }
  ImGui::PopStyleVar();
}

// Deals the topics out in turn: with 3 columns and 7 topics, the first column gets topics 0, 3 and
// 6, the second 1 and 4, the third 2 and 5. Each column stacks its cards independently from the
// same top edge.
void show_model_columns(AppState& state, const Palette& palette, const IndexModel& model,
                        std::optional<std::string>& clicked) {
  ImVec2 origin = ImGui::GetCursorScreenPos();
  float width = ImGui::GetContentRegionAvail().x - 6;
  // Chosen from the full available width, before the 6 points are taken off. The count is a
  // divisor below, so it must be at least 1.
  size_t columns = model_page_columns(width + 6);
  // A width of 616 with 3 columns loses two gaps of 8, which leaves 200 for each column.
  float column_width = (width - kColumnGap * static_cast<float>(columns - 1)) / static_cast<float>(columns);
  float bottom = origin.y;
  for (size_t c = 0; c < columns; ++c) {
    float left = origin.x + static_cast<float>(c) * (column_width + kColumnGap);
    {
      AreaScope column(left, origin.y, left + column_width);
      for (size_t i = c; i < model.topics.size(); i += columns) {
        // The topic's index separates the widget IDs of a capability that is listed under two
        // topics.
        ImGui::PushID(static_cast<int>(i));
        {
          FrameBox card(BoxStyle{palette.box_fill, std::nullopt, 1, 10, 14, 14, 10, 10});
          show_topic_card(state, palette, model.topics[i], clicked);
        }
        ImGui::PopID();
        gap(6);
      }
    }
    bottom = std::max(bottom, last_item_rect().bottom);
  }
  // Moves below the tallest column, not merely the last one, and submits an empty item there so
  // that the scroll area's content reaches that far.
  ImGui::SetCursorScreenPos(ImVec2(origin.x, bottom));
  ImGui::Dummy(ImVec2(std::max(width, 1.0f), 0));
}

}  // namespace

void show_model_page(AppState& state, const Palette& palette, std::string_view model_id, const ScreenRect& page) {
  const IndexModel* model = find_catalog_model(model_id);
  if (model == nullptr) return;
  size_t capabilities = 0;
  // A capability listed under two topics counts twice here.
  for (const IndexTopic& topic : model->topics) capabilities += topic.caps.size();
  const ScreenRect clip = current_clip();

  // Header card.
  ScreenRect header{page.left, page.top, page.right, page.top + kHeaderHeight};
  paint_box(header, palette.card, palette.border, 14);
  {
    // The push below passes false, so ImGui does not intersect with the clip already in force;
    // that has to be done here.
    ScreenRect inner = intersect(card_clip(header), clip);
    ImGui::PushClipRect(min_of(inner), max_of(inner), false);
    float right = page.right - 18;
    AreaScope area(page.left + 18, page.top + 14, right);
    section_label(palette.text_faint, model->field);
    gap(2);
    text_label(model->display, FontFamily::Bold, 26, palette.text_main);
    gap(2);
    cut_label(model->summary, FontFamily::Proportional, 14.5f, palette.text_muted, right - (page.left + 18), true);
    gap(2);
    text_label(fmt::format("{} capabilities in {} topics · version {}", capabilities, model->topics.size(),
                           model->version),
               FontFamily::Proportional, 12.5f, palette.accent);
  }
  ImGui::PopClipRect();
  record_region(state.screen_record, "model_header", header, clip);

  // Body card with the topics.
  ScreenRect body{page.left, page.top + kHeaderHeight + 14, page.right, page.bottom};
  record_region(state.screen_record, "model", body, clip);
  paint_box(body, palette.card, palette.border, 14);
  std::optional<std::string> clicked;
  ScreenRect inner = intersect(card_clip(body), clip);
  ImGui::PushClipRect(min_of(inner), max_of(inner), false);
  ImGui::SetCursorScreenPos(ImVec2(page.left + 18, body.top + 14));
  // Widget IDs inside depend on the model, so state kept by ID is not shared between two models'
  // pages.
  ImGui::PushID(std::string(model_id).c_str());
  // Takes off 18 points on each side and 14 above and below. The floor of 1 matters on a tiny
  // page, as ImGui child windows read zero or negative sizes as relative to the space left.
  begin_scroll_area(state, "##model", "model", std::max(page.width() - 36, 1.0f),
                    std::max(body.height() - 28, 1.0f));
  show_model_columns(state, palette, *model, clicked);
  end_scroll_area(state, "model");
  ImGui::PopID();
  ImGui::PopClipRect();
  if (clicked) state.queued_actions.push_back(act::Open{std::string(model_id), *clicked});
}

}  // namespace vq
