/*
 * Draws the shared buttons, list rows, labels and formula parts afresh in each frame. A clickable
 * widget measures its text, lets interact reserve the place with an invisible button, and then
 * paints over the rectangle that comes back, fill first and text last. The other painters only
 * draw, and of these only the labels take up room in the layout. Text reaches the screen through
 * paint_text_run, so the text hook sees it. No state is kept here between calls; a toolkit window
 * must be current for the widgets and labels.
 */
#include "theme/widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "theme/theme.h"

namespace vq {
namespace {

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kActionFill{0xe0, 0x2a, 0x6f, 255};

ScreenRect rect_of(ImVec2 min, ImVec2 max) { return {min.x, min.y, max.x, max.y}; }

// One clickable item of the given size at the cursor. A disabled item takes
// its place but answers nothing.
WidgetResponse interact(const char* id_text, ImVec2 size, bool enabled = true) {
  WidgetResponse r;
  // The widget's identity comes from its text and the enclosing IDs. Two widgets with the same
  // text in one ID scope would clash, so callers must push an ID of their own around them; a label
  // that changes between press and release loses the click.
  ImGui::PushID(id_text);
  if (!enabled) ImGui::BeginDisabled();
  r.clicked = ImGui::InvisibleButton("##widget", size);
  r.hovered = enabled && ImGui::IsItemHovered();
  if (!enabled) ImGui::EndDisabled();
  ImGui::PopID();
  r.rect = rect_of(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r;
}

// Needs i < s.size(). The lead byte gives the length: 0xE2 >> 4 is 14, so "…" counts 3 bytes. A
// stray byte counts as 1 and a sequence cut short ends with the text, so the result is at least 1
// and a loop over it advances.
size_t utf8_length_at(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  return std::min(n, s.size() - i);
}

}  // namespace

std::string trim_point_zero(std::string_view text) {
  if (text.size() > 2 && text.substr(text.size() - 2) == ".0") {
    std::string_view whole = text.substr(0, text.size() - 2);
    // The sign is dropped for the digit check only; the result keeps it. "-.0" leaves no digits
    // and stays unchanged, as does "1.0.0".
    if (!whole.empty() && whole.front() == '-') whole.remove_prefix(1);
    bool digits = !whole.empty() && std::all_of(whole.begin(), whole.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) return std::string(text.substr(0, text.size() - 2));
  }
  return std::string(text);
}

// Adds one character at a time while the start of the text plus "…" still fits. With letters 7
// wide, "…" 10 wide and a limit of 30, "hello" (35) keeps two letters (24), because three would
// need 31. The bare "…" is returned even where it is wider than the limit.
std::string fit_with_ellipsis(std::string_view text, FontFamily family, float size, float max_width) {
  if (text_width(family, size, text) <= max_width) return std::string(text);
  const std::string_view ellipsis = "…";
  std::string best(ellipsis);
  size_t end = 0;
  while (end < text.size()) {
    size_t next = end + utf8_length_at(text, end);
    std::string candidate = std::string(text.substr(0, next)) + std::string(ellipsis);
    if (text_width(family, size, candidate) > max_width) break;
    best = std::move(candidate);
    end = next;
  }
  return best;
}

void text_label(std::string_view text, FontFamily family, float size, Rgba colour) {
  ImFont* font = family_font(family);
  float width = text_width(family, size, text);
  // Descent is negative below the baseline, so subtracting it adds to the height, which is then
  // scaled from the baked size to the wanted one.
  float height = font ? size * (font->Ascent - font->Descent) / font->FontSize : size;
  ImVec2 at = ImGui::GetCursorScreenPos();
  // Dummy moves the cursor, hence the position is read before it. Room is taken even when the
  // label is scrolled out of sight and not painted, which keeps the scroll range steady.
  ImGui::Dummy(ImVec2(width, height));
  if (ImGui::IsItemVisible()) paint_text_run(ImGui::GetWindowDrawList(), family, size, at.x, at.y, colour, text);
}

void section_label(Rgba colour, std::string_view text) {
  std::string upper(text);
  // Only ASCII letters change; the bytes of multi-byte characters lie outside this range and stay
  // intact.
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  text_label(upper, FontFamily::Bold, 11.5f, colour);
}

void paint_line_text(float x, float y, std::string_view text, float size, Rgba colour, float max_width, bool bold) {
  FontFamily family = bold ? FontFamily::Bold : FontFamily::Proportional;
  std::string shown = fit_with_ellipsis(text, family, size, std::max(max_width, 10.0f));
  paint_text_run(ImGui::GetWindowDrawList(), family, size, x, y, colour, shown);
}

WidgetResponse tab_button(const Palette& p, std::string_view text, bool selected) {
  const float size = 13.0f;
  // With a frame padding of 6 the text needs 25 points, so the 28 wins and the rounding below
  // becomes 14, half the height.
  float height = std::max(28.0f, size + 2 * ImGui::GetStyle().FramePadding.y);
  float width = text_width(FontFamily::Proportional, size, text) + 2 * ImGui::GetStyle().FramePadding.x;
  WidgetResponse r = interact(std::string(text).c_str(), ImVec2(width, height));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 min(r.rect.left, r.rect.top), max(r.rect.right, r.rect.bottom);
  Rgba fill = selected ? p.accent_pale : p.box_fill;
  Rgba stroke = selected ? at_percent(p.accent, 50) : p.border;
  Rgba ink = selected ? p.accent : p.text_main;
  float rounding = std::min(255.0f, height / 2);
  dl->AddRectFilled(min, max, packed(fill), rounding);
  dl->AddRect(min, max, packed_premultiplied(stroke), rounding, 0, 1.0f);
  paint_text_run(dl, FontFamily::Proportional, size, min.x + ImGui::GetStyle().FramePadding.x,
                 min.y + (height - size) / 2, ink, text);
  return r;
}

WidgetResponse outline_button(std::string_view text, Rgba text_colour, Rgba border_colour) {
  const float size = 13.0f;
  float height = std::max(28.0f, size + 2 * ImGui::GetStyle().FramePadding.y);
  float width = text_width(FontFamily::Proportional, size, text) + 2 * ImGui::GetStyle().FramePadding.x;
  WidgetResponse r = interact(std::string(text).c_str(), ImVec2(width, height));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 min(r.rect.left, r.rect.top), max(r.rect.right, r.rect.bottom);
  // Inset by half a point so that the stroke stays inside the rectangle that answers the click.
  dl->AddRect(ImVec2(min.x + 0.5f, min.y + 0.5f), ImVec2(max.x - 0.5f, max.y - 0.5f), packed(border_colour), 8.0f, 0,
              1.0f);
  paint_text_run(dl, FontFamily::Proportional, size, min.x + ImGui::GetStyle().FramePadding.x,
                 min.y + (height - size) / 2, text_colour, text);
  return r;
}

WidgetResponse action_button(const Palette& p, std::string_view text, float width, float height, bool enabled) {
  const float size = 14.5f;
  ImVec2 pad = ImGui::GetStyle().FramePadding;
  float w = std::max(width, text_width(FontFamily::Bold, size, text) + 2 * pad.x);
  float h = std::max(height, size + 2 * pad.y);
  WidgetResponse r = interact(std::string(text).c_str(), ImVec2(w, h), enabled);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 min(r.rect.left, r.rect.top), max(r.rect.right, r.rect.bottom);
  // The disabled look is painted by hand: interact has already ended the toolkit's disabled state,
  // and the draw list takes colours as given.
  dl->AddRectFilled(min, max, packed(enabled ? kActionFill : p.accent_pale), 10.0f);
  Rgba ink = enabled ? kWhite : at_percent(p.accent, 75);
  float tw = text_width(FontFamily::Bold, size, text);
  ImFont* font = family_font(FontFamily::Bold);
  float th = font ? size * (font->Ascent - font->Descent) / font->FontSize : size;
  // paint_text_run expects straight alpha, so the thinned ink is converted back first; opaque
  // white is not altered by this.
  paint_text_run(dl, FontFamily::Bold, size, min.x + (w - tw) / 2, min.y + (h - th) / 2, unpremultiplied(ink), text);
  return r;
}

WidgetResponse draw_list_row(const Palette& p, std::string_view text, bool selected, bool accented) {
  // The toolkit's invisible button does not accept a width of zero, which a full or very narrow
  // window could give.
  float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  WidgetResponse r = interact(std::string(text).c_str(), ImVec2(width, 27.0f));
  // Asks about the item made by interact, so no other item may come in between. A row out of sight
  // still returns its response but skips measuring and painting.
  if (!ImGui::IsItemVisible()) return r;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 min(r.rect.left, r.rect.top), max(r.rect.right, r.rect.bottom);
  if (selected)
    dl->AddRectFilled(min, max, packed(p.accent_pale), 7.0f);
  else if (r.hovered)
    dl->AddRectFilled(min, max, packed(p.hover), 7.0f);
  // The marker runs from 6 to 21, leaving 6 points above and below in the 27-point row; it must
  // move if the row height changes.
  if (selected) dl->AddRectFilled(ImVec2(min.x, min.y + 6), ImVec2(min.x + 3, min.y + 21), packed(p.accent), 2.0f);
  float centre = (min.y + max.y) / 2;
  // Starting 10 points in and 18 points narrower than the row, the text ends at least 8 points
  // before the right edge. In a very narrow row the width goes negative and paint_line_text raises
  // it to 10.
  paint_line_text(min.x + 10, centre - 9, text, 13.5f, selected || accented ? p.accent : p.text_main,
                  r.rect.width() - 18, false);
  return r;
}

void paint_formula_items(ImDrawList* painter, float ox, float oy, const std::vector<MathItem>& items, Rgba colour) {
  ImU32 col = packed(colour);
  for (const MathItem& item : items) {
    if (const auto* t = std::get_if<MathText>(&item)) {
      if (!t->run || t->run->text.empty()) continue;
      FontFamily family = font_family(t->run->family).value_or(FontFamily::Math);
      // Alpha 0 in a run means it has no colour of its own and takes the formula's.
      Rgba ink = t->run->colour.a == 0 ? colour : t->run->colour;
      paint_text_run(painter, family, t->run->size, ox + t->x, oy + t->y, ink, t->run->text);
    } else if (const auto* r = std::get_if<MathRect>(&item)) {
      painter->AddRectFilled(ImVec2(ox + r->x0, oy + r->y0), ImVec2(ox + r->x1, oy + r->y1), col, 0.0f);
    } else if (const auto* l = std::get_if<MathPolyline>(&item)) {
      if (l->stroke <= 0 || colour.a == 0 || l->points.size() < 2) continue;
      std::vector<ImVec2> points;
      for (const MathPoint& pt : l->points) points.emplace_back(ox + pt.x, oy + pt.y);
      painter->AddPolyline(points.data(), static_cast<int>(points.size()), col, ImDrawFlags_None, l->stroke);
    } else if (const auto* d = std::get_if<MathDot>(&item)) {
      painter->AddCircleFilled(ImVec2(ox + d->x, oy + d->y), d->radius, col);
    } else if (const auto* g = std::get_if<MathRing>(&item)) {
      // Zero segments lets the toolkit choose the number from the radius.
      painter->AddCircle(ImVec2(ox + g->x, oy + g->y), g->radius, col, 0, g->stroke);
    }
  }
}

}  // namespace vq
