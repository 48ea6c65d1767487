// The enlarged figure: a bar with the figure's title, its position and the
// Previous, Next and Close buttons, the picture scaled to the screen (drawn
// again at that size on a worker, the thumbnail shown meanwhile), and the
// caption.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <fmt/format.h>

#include "app/panel_layout.h"
#include "app/panel_widgets.h"
#include "app/panels.h"
#include "app/state.h"
#include "automation/lookup.h"
#include "compute/compute.h"
#include "compute/figure_draw.h"

namespace vq {
namespace {

float outline_button_width(std::string_view label) {
  return text_width(FontFamily::Proportional, 13, label) + 2 * ImGui::GetStyle().FramePadding.x;
}

// The bar, laid out from its right end: Close, then with more than one
// figure Next, Previous and the position; the title takes what is left.
void show_enlarged_bar(AppState& state, const Palette& palette, std::optional<Action>& pending, size_t count,
                       size_t index, std::string_view title, float width, const ScreenRect& screen, bool record) {
  ImVec2 origin = ImGui::GetCursorScreenPos();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float height = 30;
  auto centred = [&](float h) { return origin.y + (height - h) / 2; };
  auto button = [&](const char* label, const char* region, Action action, float& right) {
    float x = right - outline_button_width(label);
    ImGui::SetCursorScreenPos(ImVec2(x, centred(28)));
    WidgetResponse r = plain_button(palette.border, palette.text_muted, label);
    if (record) record_region(state.screen_record, region, r.rect, screen);
    if (r.clicked) pending = std::move(action);
    right = x - spacing;
  };
  float right = origin.x + width;
  button("Close", "close_button", act::Close{}, right);
  if (count > 1) {
    button("Next ›", "next_button", act::NextFigure{}, right);
    button("‹ Previous", "previous_button", act::PreviousFigure{}, right);
    std::string position = fmt::format("{} of {}", index + 1, count);
    float w = text_width(FontFamily::Proportional, 12, position);
    ImGui::SetCursorScreenPos(ImVec2(right - w, centred(line_height(FontFamily::Proportional, 12))));
    text_label(position, FontFamily::Proportional, 12, palette.text_faint);
    right -= w + spacing;
  }
  right -= 12;
  ImGui::SetCursorScreenPos(ImVec2(origin.x, centred(line_height(FontFamily::Bold, 17))));
  cut_label(title, FontFamily::Bold, 17, palette.text_main, right - origin.x);
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(width, height));
}

}  // namespace

void show_enlarged_figure(AppState& state, FrameContext& ctx, const Palette& palette, size_t index,
                          std::optional<Action>& pending, const ScreenRect& screen) {
  auto* page = std::get_if<CapabilityPage>(&state.page);
  if (page == nullptr || index >= page->figures.size()) return;
  FigureSlot& slot = page->figures[index];
  // The toolkit measures a new modal in a hidden first frame: nothing of it
  // is on screen yet.
  bool record = !ImGui::GetCurrentWindow()->Hidden;
  float s = enlarged_figure_scale(screen.width(), screen.height(), slot.size.width, slot.size.height);
  float w = s * slot.size.width, h = s * slot.size.height;

  show_enlarged_bar(state, palette, pending, page->figures.size(), index, slot.figure.title, w, screen, record);
  gap(6);

  unsigned wanted = figure_pixel_width(w, ctx.pixels_per_point);
  start_figure_worker(slot.enlarged, slot.figure.svg, slot.size.width, wanted, state.dark, state.compute_generation,
                      index, true, state.worker_sender, state.repaint);

  ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, h));
  ScreenRect picture = last_item_rect();
  const std::optional<TextureHandle>& texture = slot.enlarged.texture ? slot.enlarged.texture : slot.thumbnail.texture;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (texture) {
    if (uint64_t id = (*texture)->id(); id != 0)
      dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(id)), at, ImVec2(at.x + w, at.y + h));
  } else {
    const char* failed = "This figure could not be drawn.";
    float tw = text_width(FontFamily::Proportional, 13, failed);
    paint_text_run(dl, FontFamily::Proportional, 13, at.x + (w - tw) / 2,
                   at.y + (h - line_height(FontFamily::Proportional, 13)) / 2, palette.alert, failed);
  }
  if (record) record_region(state.screen_record, "enlarged_figure", picture, screen);
  if (!slot.figure.caption.empty()) {
    gap(4);
    wrapped_label(shown_caption(state, slot.figure.caption), FontFamily::Proportional, 13, palette.text_muted, w);
  }
}

}  // namespace vq
