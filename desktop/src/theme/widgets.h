#pragma once
// The styled widgets and small painters that the panels share. Each draws in
// the current toolkit window at its layout cursor (or at the place given) and
// reports clicks back; none changes the window's state.
#include <string>
#include <string_view>
#include <vector>

#include "app/palette.h"
#include "app/screen_record.h"
#include "math/box.h"
#include "theme/fonts.h"

struct ImDrawList;

namespace vq {

// What a widget reports: clicked by the primary pointer button or by a
// simulated click (keyboard activation), hovered this frame, and its
// rectangle in window points.
struct WidgetResponse {
  bool clicked = false;
  bool hovered = false;
  ScreenRect rect;
};

// A pill-shaped choice: 13 points, at least 28 high, selected in the accent.
WidgetResponse tab_button(const Palette& palette, std::string_view text, bool selected);
// A framed button: 13 points in the text colour, a 1-point border, corners 8,
// at least 28 high, no fill.
WidgetResponse outline_button(std::string_view text, Rgba text_colour, Rgba border_colour);
// The accent button (Ask, Compute): bold 14.5 points, corners 10, at least
// the given size; a disabled one is pale and answers no click.
WidgetResponse action_button(const Palette& palette, std::string_view text, float width, float height, bool enabled);
// A small heading: the text in capitals, bold family, 11.5 points.
void section_label(Rgba colour, std::string_view text);
// A clickable row of the window's lists, the full available width and 27
// points high; selected rows are filled and marked, text cut with "…".
WidgetResponse draw_list_row(const Palette& palette, std::string_view text, bool selected, bool accented);
// Paints the text on one line with its top-left corner at (x, y), cut with
// "…" when wider than max_width (at least 10 points).
void paint_line_text(float x, float y, std::string_view text, float size, Rgba colour, float max_width, bool bold);
// Paints the items of a typeset formula, each moved by the origin (the
// baseline's left end): text runs in their own colours, rules, open paths,
// dots and rings in the given colour. Paths with no width, or in a
// transparent colour, leave nothing.
void paint_formula_items(ImDrawList* painter, float origin_x, float origin_y, const std::vector<MathItem>& items,
                         Rgba colour);
// A label of one line in the family at the size and colour, as a layout item.
void text_label(std::string_view text, FontFamily family, float size, Rgba colour);

// The text without a trailing ".0" when it writes a whole number ("12.0" gives
// "12", "-12.0" gives "-12"); any other text unchanged.
std::string trim_point_zero(std::string_view text);

// The text cut to fit the width at the size in the family, ending in "…"
// when it was cut.
std::string fit_with_ellipsis(std::string_view text, FontFamily family, float size, float max_width);

// The same helpers under the names that the panels' other descriptions use.
inline WidgetResponse accent_button(const Palette& p, std::string_view label, float min_width, float min_height,
                                    bool enabled) {
  return action_button(p, label, min_width, min_height, enabled);
}
inline WidgetResponse plain_button(Rgba outline, Rgba text_colour, std::string_view label) {
  return outline_button(label, text_colour, outline);
}
inline WidgetResponse chip_button(const Palette& p, std::string_view text, bool selected) {
  return tab_button(p, text, selected);
}
inline WidgetResponse nav_row(const Palette& p, std::string_view text, bool selected, bool accent) {
  return draw_list_row(p, text, selected, accent);
}
inline void paint_text(float x, float y, std::string_view text, float size, Rgba colour, float width, bool bold) {
  paint_line_text(x, y, text, size, colour, width, bold);
}
inline void section_title(Rgba colour, std::string_view text) { section_label(colour, text); }
inline void paint_math_items(ImDrawList* painter, float x, float y, const std::vector<MathItem>& items, Rgba colour) {
  paint_formula_items(painter, x, y, items, colour);
}

}  // namespace vq
