// The central area: the banner of a question that was not read, then the
// home page, a model's page, or the open capability: its header, its
// reading panel, and its answer, inputs, figures and explanation cards in
// the narrow, wide or tabbed layout.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <fmt/format.h>

#include "app/page_panels.h"
#include "app/panel_layout.h"
#include "app/panel_widgets.h"
#include "app/panels.h"
#include "app/state.h"
#include "base/unicode.h"
#include "data/model_store.h"
#include "shell/product.h"

namespace vq {
namespace {

// An edit in show_capability_page stamps last_input_change and asks for a repaint this much later,
// so that a frame comes once the inputs have rested even if nothing else wakes the window.
constexpr auto kInputSettleDelay = std::chrono::milliseconds(350);
// Spinners turn while something runs.
constexpr auto kSpinnerFrame = std::chrono::milliseconds(33);

// Reduces an answer to what the height estimate needs. No answer gives the default shape, and an
// unsolved one only the length of its message. The first value is counted with utf8_count instead
// of size(), since a text such as "5 µm" has 4 characters but 5 bytes.
AnswerShape answer_shape(const std::optional<Answer>& answer) {
  AnswerShape shape;
  if (!answer) return shape;
  if (!answer->solved) {
    shape.state = AnswerShape::State::Unsolved;
    shape.message_bytes = answer->message.size();
    return shape;
  }
  shape.state = AnswerShape::State::Solved;
  shape.rows = answer->rows.size();
  if (!answer->rows.empty()) shape.first_value_chars = utf8_count(answer->rows.front().value_text);
  shape.assumptions = !answer->assumptions.empty();
  return shape;
}

// Whether the reading panel belongs over this page: the last reading opened
// it, and it is the reading's own capability or one of its alternatives.
bool reading_shown(const AppState& state, const CapabilityPage& page) {
  if (!state.read_path || !state.current_reading) return false;
  // The path must name this page too: a page that the reading merely lists as an alternative does
  // not get the panel until read_path points to it.
  if (state.read_path->first != page.model.id || state.read_path->second != page.id) return false;
  auto is_page = [&](const SearchHit& hit) { return hit.model == page.model.id && hit.key == page.id; };
  const Reading& reading = *state.current_reading;
  return is_page(reading.capability) ||
         std::any_of(reading.alternatives.begin(), reading.alternatives.end(), is_page);
}

// These words end up in the recorded region names, such as "tab:figures", so changing one renames
// the region. The empty string is reached only by a value outside the three cases.
const char* panel_word_of(Panel panel) {
  switch (panel) {
    case Panel::Inputs: return "inputs";
    case Panel::Figures: return "figures";
    case Panel::Explanation: return "explanation";
  }
  return "";
}

// A row of tabs in the rectangle; each records "tab:{panel}" and queues Tab.
void show_tabs(AppState& state, const Palette& palette, const ScreenRect& row,
               const std::vector<std::pair<Panel, std::string>>& tabs, Panel selected, ActionsOut& out) {
  float x = row.left;
  for (const auto& [panel, label] : tabs) {
    // Centres a height of 28 in the row: a row 40 high puts the tab 6 below its top. In a row
    // lower than 28 the max keeps the tab at the top edge instead of above it.
    ImGui::SetCursorScreenPos(ImVec2(x, row.top + std::max(row.height() - 28, 0.0f) / 2));
    WidgetResponse tab = tab_button(palette, label, panel == selected);
    record_region(state.screen_record, fmt::format("tab:{}", panel_word_of(panel)), tab.rect, current_clip());
    if (tab.clicked) out.actions.push_back(act::Tab{panel});
    x = tab.rect.right + ImGui::GetStyle().ItemSpacing.x;
  }
}

// Draws from top to bottom, while the panels only collect their edits and actions in `out`.
// Actions are queued and not carried out here, because `page` refers into state.page and would
// dangle if the page were replaced halfway through the drawing.
void show_capability_page(AppState& state, FrameContext& ctx, const Palette& palette, CapabilityPage& page,
                          const ScreenRect& area) {
  ActionsOut out;
  // Taken out of the state, so that a focus request lasts for one frame and does not pull the
  // focus back on the next.
  std::optional<std::string> focus = std::exchange(state.focus_request, std::nullopt);
  const ScreenRect clip = current_clip();
  ImVec2 at = ImGui::GetCursorScreenPos();
  const float height_at_top = area.bottom - at.y;

  // Header: breadcrumb, name, purpose.
  const IndexModel* model = find_catalog_model(page.model.id);
  std::string crumbs = fmt::format("{} · {}", model ? std::string_view(model->display) : std::string_view(),
                                   page.topic);
  section_label(palette.text_faint, crumbs);
  ScreenRect name = cut_label(page.title, FontFamily::Bold, 23, palette.text_main, area.width());
  record_region(state.screen_record, "capability_name", name, clip);
  bool with_reading = reading_shown(state, page);
  // The purpose gives way to the reading panel when height is short. The height is measured from
  // the cursor before the header, so a banner above counts against it: with 900 in all and 160
  // taken, 740 is left and the purpose is dropped if a reading is shown.
  if (page.data && !page.data->purpose.empty() && (height_at_top > 760 || !with_reading))
    cut_label(page.data->purpose, FontFamily::Proportional, 14.5f, palette.text_muted, area.width(), true);
  gap(6);

  // Reading panel.
  if (with_reading) {
    ScreenRect card;
    {
      FrameBox box(BoxStyle{palette.card, palette.border, 1, 12, 16, 16, 8, 8});
      show_reading_panel(state, palette, *state.current_reading, page, out);
      card = box.end();
    }
    record_region(state.screen_record, "reading", card, clip);
    gap(10);
  }

  // The cards.
  float top = ImGui::GetCursorScreenPos().y;
  // Height over width of the first figure, so 600 by 300 gives 0.5. Without figures it is 1, as
  // front() must not be called on an empty list.
  float aspect = page.figures.empty() ? 1.0f : page.figures.front().size.height / page.figures.front().size.width;
  // The plan has to exist before the answer is drawn, hence the estimated height. `top` is where
  // the header and the reading panel ended.
  CentralPlan plan =
      plan_central_layout(area, top, answer_height_estimate(answer_shape(page.answer)), page.figures.size(), aspect);
  state.screen_record.layout_name = central_layout_name(plan.layout);
  show_answer_panel(state, palette, plan.answer, page, out);
  std::string figures_tab = fmt::format("Figures ({})", page.figures.size());
  switch (plan.layout) {
    case CentralLayout::Narrow:
      show_tabs(state, palette, plan.tabs,
                {{Panel::Inputs, "Inputs"}, {Panel::Figures, figures_tab}, {Panel::Explanation, "What this means"}},
                page.narrow_tab, out);
      // A click on a tab is only queued, so this frame still shows the panel whose tab was drawn
      // as selected.
      switch (page.narrow_tab) {
        case Panel::Inputs: show_inputs_panel(state, palette, plan.content, page, focus, out); break;
        case Panel::Figures: show_figures_panel(state, ctx, palette, plan.content, page, out); break;
        case Panel::Explanation: show_details_panel(state, palette, plan.content, page); break;
      }
      break;
    case CentralLayout::Wide:
      show_inputs_panel(state, palette, plan.inputs, page, focus, out);
      show_figures_panel(state, ctx, palette, plan.figures, page, out);
      show_details_panel(state, palette, plan.details, page);
      break;
    case CentralLayout::WideTabs: {
      show_inputs_panel(state, palette, plan.inputs, page, focus, out);
      // The inputs have their own place in this layout, so a wide_tab of Inputs falls back to the
      // figures.
      Panel shown = page.wide_tab == Panel::Explanation ? Panel::Explanation : Panel::Figures;
      show_tabs(state, palette, plan.tabs, {{Panel::Figures, figures_tab}, {Panel::Explanation, "What this means"}},
                shown, out);
      if (shown == Panel::Explanation)
        show_details_panel(state, palette, plan.content, page);
      else
        show_figures_panel(state, ctx, palette, plan.content, page, out);
      break;
    }
  }
  // The panels were placed by the plan's rectangles, so the cursor is put at the bottom of the
  // area, wherever the last panel left it.
  ImGui::SetCursorScreenPos(ImVec2(area.left, area.bottom));

  // Each further edit moves the time stamp forward, so the settle delay counts from the last edit.
  if (out.input_edited) {
    page.edited = true;
    state.last_input_change = ctx.now;
    ctx.request_repaint_after(kInputSettleDelay);
  }
  for (Action& action : out.actions) state.queued_actions.push_back(std::move(action));
}

}  // namespace

void show_central_layout(AppState& state, FrameContext& ctx, const Palette& palette) {
  ImVec2 origin = ImGui::GetCursorScreenPos();
  ImVec2 avail = ImGui::GetContentRegionAvail();
  const ScreenRect area{origin.x, origin.y, origin.x + avail.x, origin.y + avail.y};
  auto* page = std::get_if<CapabilityPage>(&state.page);
  // Asked for again on each frame while something runs, so the repaints end by themselves once it
  // is done. `page` is null on the home page and on a model's page.
  if (state.reading_in_progress || (page && page->computing)) ctx.request_repaint_after(kSpinnerFrame);

  // The banner of a question that no capability read.
  if (state.unread_question) {
    // The banner only reports what was clicked through these two; the actions are queued after its
    // box has ended.
    bool close = false;
    std::optional<size_t> chosen;
    ScreenRect card;
    {
      FrameBox box(BoxStyle{palette.alert_pale, at_percent(palette.alert, 35), 1, 12, 16, 16, 12, 12});
      show_not_read_banner(state, palette, close, chosen);
      card = box.end();
    }
    record_region(state.screen_record, "not_read", card, current_clip());
    gap(10);
    if (close) state.queued_actions.push_back(act::CloseReading{});
    if (chosen) state.queued_actions.push_back(act::Reading{ScreenRef::numbered(*chosen)});
  }

  // Equals area.top unless a banner was drawn. A model's page gets the rectangle below the banner,
  // while a capability page gets the whole area and finds its own top from the cursor.
  float top = ImGui::GetCursorScreenPos().y;
  const ScreenRect page_rect{area.left, top, area.right, area.bottom};
  if (std::holds_alternative<HomePage>(state.page))
    show_model_page(state, palette, kModelId, page_rect);
  else if (const auto* model = std::get_if<ModelPage>(&state.page))
    show_model_page(state, palette, model->model_id, page_rect);
  else if (page)
    show_capability_page(state, ctx, palette, *page, area);
}

}  // namespace vq
