// The top bar's row: the navigation button, the brand that leads home, the
// model's name, the open capability's crumbs, and at the right end the
// About button and the theme switch.
#include <imgui.h>

#include <algorithm>

#include "app/panel_widgets.h"
#include "app/panels.h"
#include "app/state.h"
#include "data/model_store.h"
#include "shell/product.h"

namespace vq {
namespace {

// The width an outline button takes for its label.
float outline_button_width(std::string_view label) {
  // The right-end buttons are placed by this width before they are drawn, so a label drawn with
  // another font size or padding than measured here would leave a gap or pass the row's edge.
  return text_width(FontFamily::Proportional, 13, label) + 2 * ImGui::GetStyle().FramePadding.x;
}
// Used only for centring. plain_button is not given it, so a change here moves the two buttons
// without resizing them.
constexpr float kOutlineButtonHeight = 28;

}  // namespace

// Works with absolute cursor positions: x moves right past each drawn item, while the right end is
// laid out backwards from the row's width. A click only queues an action, which run_queued_actions
// applies after the panels are drawn.
void show_top_bar(AppState& state, const Palette& palette, bool navigation_shown, const ScreenRect& screen) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The floor of 1 keeps the height positive when the region has no room left.
  const float height = std::max(ImGui::GetContentRegionAvail().y, 1.0f);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // With a height of 48, an item 28 high starts 10 below origin.y; an item taller than the row
  // starts above it.
  auto centred = [&](float item_height) { return origin.y + (height - item_height) / 2; };
  auto record = [&](const char* name, const ScreenRect& rect) {
    record_region(state.screen_record, name, rect, screen);
  };
  float x = origin.x;

  // Navigation button.
  const char* nav_label = "☰";
  ImGui::SetCursorScreenPos(ImVec2(x, centred(line_height(FontFamily::Proportional, 16))));
  WidgetResponse nav = text_button("nav_button", nav_label, FontFamily::Proportional, 16, palette.text_muted);
  if (nav.hovered) hover_text(navigation_shown ? "Hide the navigation" : "Show the navigation");
  record("nav_button", nav.rect);
  // Names the target state instead of Toggle, so the click does what its hint said even if an
  // action queued earlier changes the navigation.
  if (nav.clicked) state.queued_actions.push_back(act::Nav{navigation_shown ? ShowHide::Hide : ShowHide::Show});
  x = nav.rect.right + spacing;

  // Brand.
  ImGui::SetCursorScreenPos(ImVec2(x, centred(line_height(FontFamily::Bold, 18))));
  WidgetResponse brand = text_button("home_button", "VELQOR", FontFamily::Bold, 18, palette.accent);
  if (brand.hovered) {
    hover_text("Home");
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  record("home_button", brand.rect);
  if (brand.clicked) state.queued_actions.push_back(act::Home{});
  x = brand.rect.right + spacing;

  // Model name.
  if (const IndexModel* model = find_catalog_model(kModelId)) {
    ImGui::SetCursorScreenPos(ImVec2(x, centred(line_height(FontFamily::Proportional, 15))));
    text_label(model->display, FontFamily::Proportional, 15, palette.text_main);
    x = last_item_rect().right + spacing;
  }
  // Added with or without a model name.
  x += 14;

  // Crumbs.
  float available = origin.x + width - x;
  // Keeps 210 back for the right end: 500 available gives 290, but 250 gives the floor of 60, not
  // 40.
  float crumbs_width = std::max(available - 210, 60.0f);
  if (const auto* page = std::get_if<CapabilityPage>(&state.page)) {
    ImGui::SetCursorScreenPos(ImVec2(x, centred(line_height(FontFamily::Proportional, 14.5f))));
    text_label("/", FontFamily::Proportional, 14.5f, palette.text_faint);
    float name_x = last_item_rect().right + spacing;
    ImGui::SetCursorScreenPos(ImVec2(name_x, centred(line_height(FontFamily::Proportional, 14))));
    // The slash has used part of the width, so the title gets only what is left up to x +
    // crumbs_width.
    cut_label(page->title, FontFamily::Proportional, 14, palette.text_main, x + crumbs_width - name_x);
  }

  // Right end, laid out from the right: About, then the theme switch.
  float right = origin.x + width;
  const char* about_label = "About";
  float about_x = right - outline_button_width(about_label);
  ImGui::SetCursorScreenPos(ImVec2(about_x, centred(kOutlineButtonHeight)));
  WidgetResponse about = plain_button(palette.border, palette.text_muted, about_label);
  record("about_button", about.rect);
  if (about.clicked) state.queued_actions.push_back(act::About{});

  // The label names the theme a click leads to, not the current one.
  const char* theme_label = state.dark ? "☀  Light" : "☾  Dark";
  float theme_x = about_x - spacing - outline_button_width(theme_label);
  ImGui::SetCursorScreenPos(ImVec2(theme_x, centred(kOutlineButtonHeight)));
  WidgetResponse theme = plain_button(palette.border, palette.text_muted, theme_label);
  if (theme.hovered) hover_text("Switch the theme");
  record("theme_button", theme.rect);
  if (theme.clicked) state.queued_actions.push_back(act::Theme{state.dark ? ThemeChoice::Light : ThemeChoice::Dark});
}

}  // namespace vq
