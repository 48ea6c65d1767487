/*
 * Builds the toolkit's whole look for the dark or the light theme and puts it in force with one
 * assignment. apply_theme fills a local style with radii, borders and palette colours, has
 * heading_style add the spacings, and copies the result over the current context's style, so a
 * context must exist first. The text cursor's blinking lives in the context's input settings
 * instead, so a change of theme leaves it alone.
 */
#include "theme/theme.h"

#include <imgui.h>

#include "app/palette.h"

namespace vq {
namespace {

ImVec4 colour(Rgba c) { return ImGui::ColorConvertU32ToFloat4(packed(c)); }
// Each at_percent result in the colour table takes this route, while palette entries used
// unchanged go through colour.
ImVec4 premultiplied(Rgba c) { return ImGui::ColorConvertU32ToFloat4(packed_premultiplied(c)); }
ImVec4 transparent() { return ImVec4(0, 0, 0, 0); }

}  // namespace

// Writes only to the style it is given. The frame padding set here also feeds the shared widgets'
// sizes: a 13-point label needs 13 + 2 * 6 = 25 points of height and gets 24 points added to its
// width.
void heading_style(ImGuiStyle& style) {
  style.ItemSpacing = ImVec2(8, 8);
  style.FramePadding = ImVec2(12, 6);
  // Controls are kInteractHeight high; the widgets size themselves to it.
  style.ScrollbarSize = 10;
  style.GrabMinSize = 12;
  style.ScrollbarRounding = 4;
  style.TabBorderSize = 0;
  style.CellPadding = ImVec2(6, 2);
  style.Alpha = 1.0f;
  style.MouseCursorScale = 1.0f;
  style.DisabledAlpha = 0.6f;
}

void apply_theme(bool dark) {
  Palette p = palette_for(dark);
  ImGuiStyle style;  // the toolkit's defaults, so that applying twice gives the same
  style.WindowRounding = 14;
  style.ChildRounding = 8;
  style.FrameRounding = 8;
  style.PopupRounding = 10;
  style.GrabRounding = 8;
  style.TabRounding = 8;
  style.WindowBorderSize = 1;
  style.ChildBorderSize = 1;
  style.PopupBorderSize = 1;
  style.FrameBorderSize = 1;
  style.WindowPadding = ImVec2(8, 8);
  // The toolkit's own minimum of 32 by 32 would stretch smaller windows; 1 is the least it
  // accepts.
  style.WindowMinSize = ImVec2(1, 1);

  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = colour(p.text_main);
  c[ImGuiCol_TextDisabled] = colour(p.text_faint);
  c[ImGuiCol_WindowBg] = colour(p.card);
  c[ImGuiCol_ChildBg] = transparent();
  c[ImGuiCol_PopupBg] = colour(p.card);
  c[ImGuiCol_Border] = colour(p.border);
  c[ImGuiCol_BorderShadow] = transparent();
  // Text fields take the "extreme background"; other widgets their state's fill.
  c[ImGuiCol_FrameBg] = colour(p.box_fill);
  c[ImGuiCol_FrameBgHovered] = colour(p.hover);
  c[ImGuiCol_FrameBgActive] = colour(p.hover);
  c[ImGuiCol_TitleBg] = colour(p.card);
  c[ImGuiCol_TitleBgActive] = colour(p.card);
  c[ImGuiCol_TitleBgCollapsed] = colour(p.card);
  c[ImGuiCol_MenuBarBg] = colour(p.bar);
  c[ImGuiCol_ScrollbarBg] = transparent();
  c[ImGuiCol_ScrollbarGrab] = colour(p.border);
  c[ImGuiCol_ScrollbarGrabHovered] = colour(p.hover);
  c[ImGuiCol_ScrollbarGrabActive] = premultiplied(at_percent(p.accent, 60));
  c[ImGuiCol_CheckMark] = colour(p.accent);
  c[ImGuiCol_SliderGrab] = colour(p.accent);
  c[ImGuiCol_SliderGrabActive] = colour(p.accent);
  c[ImGuiCol_Button] = colour(p.box_fill);
  c[ImGuiCol_ButtonHovered] = colour(p.hover);
  c[ImGuiCol_ButtonActive] = colour(p.hover);
  c[ImGuiCol_Header] = colour(p.hover);
  c[ImGuiCol_HeaderHovered] = colour(p.hover);
  c[ImGuiCol_HeaderActive] = colour(p.hover);
  c[ImGuiCol_Separator] = colour(p.border);
  c[ImGuiCol_SeparatorHovered] = premultiplied(at_percent(p.accent, 60));
  c[ImGuiCol_SeparatorActive] = colour(p.accent);
  c[ImGuiCol_ResizeGrip] = transparent();
  c[ImGuiCol_ResizeGripHovered] = premultiplied(at_percent(p.accent, 60));
  c[ImGuiCol_ResizeGripActive] = colour(p.accent);
  c[ImGuiCol_Tab] = colour(p.box_fill);
  c[ImGuiCol_TabHovered] = colour(p.hover);
  c[ImGuiCol_TabActive] = colour(p.accent_pale);
  c[ImGuiCol_TabUnfocused] = colour(p.box_fill);
  c[ImGuiCol_TabUnfocusedActive] = colour(p.accent_pale);
  c[ImGuiCol_PlotLines] = colour(p.accent);
  c[ImGuiCol_PlotLinesHovered] = colour(p.accent);
  c[ImGuiCol_PlotHistogram] = colour(p.accent);
  c[ImGuiCol_PlotHistogramHovered] = colour(p.accent);
  c[ImGuiCol_TableHeaderBg] = colour(p.bar);
  c[ImGuiCol_TableBorderStrong] = colour(p.border);
  c[ImGuiCol_TableBorderLight] = colour(p.border);
  c[ImGuiCol_TableRowBg] = transparent();
  c[ImGuiCol_TableRowBgAlt] = transparent();  // no striping
  c[ImGuiCol_TextSelectedBg] = premultiplied(at_percent(p.accent, dark ? 40.0f : 22.0f));
  c[ImGuiCol_DragDropTarget] = colour(p.accent);
  c[ImGuiCol_NavHighlight] = colour(p.accent);
  c[ImGuiCol_NavWindowingHighlight] = colour(p.accent);
  // Black at 190/255, about 75 percent, over a dark window and 120/255, about 47 percent, over a
  // light one.
  c[ImGuiCol_NavWindowingDimBg] = ImVec4(0, 0, 0, dark ? 190 / 255.0f : 120 / 255.0f);
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, dark ? 190 / 255.0f : 120 / 255.0f);

  heading_style(style);
  // Replaces every field, including changes made elsewhere to the live style. Call it with no
  // style push open, since the matching pop would write the old value back over the new one.
  ImGui::GetStyle() = style;
}

void disable_ui_animations() { ImGui::GetIO().ConfigInputTextCursorBlink = false; }

}  // namespace vq
