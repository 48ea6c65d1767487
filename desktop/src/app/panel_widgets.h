#pragma once
// Drawing pieces that the panels share beyond the theme's styled widgets:
// boxes that frame what they hold, areas of a given width, labels that wrap
// or cut, frameless text buttons, hover texts, the busy spinner, the card
// that every part of a capability page sits in, and the named scroll areas
// that automation scrolls by name. All draw at the toolkit's layout cursor
// in the current window, on the main thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/palette.h"
#include "app/screen_record.h"
#include "theme/fonts.h"
#include "theme/widgets.h"

struct ImDrawListSplitter;

namespace vq {

struct AppState;

// While a text field has the keyboard focus the toolkit edits a copy of its
// text of its own, and writes that copy back every frame it differs: a text
// replaced from outside (an earlier question recalled, the ask box emptied by
// asking, an input filled by a new reading or a set step) is put into that
// copy, cursor at its end, before the field `id` is drawn.
void reload_if_replaced(unsigned id, const std::string& text);

// Makes the space below the last item `points` high instead of the style's
// item spacing.
void gap(float points);

// The current window's clip rectangle, in window points.
ScreenRect current_clip();
// The last item's rectangle.
ScreenRect last_item_rect();

// Lays out what follows between x = left and x = right, starting at the
// given height: rows start at left, and the available width ends at right.
// The window's own bounds come back when the scope ends; the cursor is then
// below the lowest item drawn inside.
class AreaScope {
 public:
  AreaScope(float left, float top, float right);
  ~AreaScope();
  AreaScope(const AreaScope&) = delete;
  AreaScope& operator=(const AreaScope&) = delete;

 private:
  float saved_indent_, saved_content_right_, saved_work_right_;
  float left_;
};

// A box around what is drawn between begin and end, filled and outlined
// behind its content: the content is inset by the margins and the box is
// as wide as the available width when it began, as high as its content.
struct BoxStyle {
  Rgba fill;
  std::optional<Rgba> stroke;  // premultiplied colours are fine
  float stroke_width = 1;
  float radius = 0;
  float left = 0, right = 0, top = 0, bottom = 0;  // margins
  float shadow_alpha = 0;  // a soft black shadow below the box, 0 for none
};
class FrameBox {
 public:
  explicit FrameBox(const BoxStyle& style);
  ~FrameBox();
  FrameBox(const FrameBox&) = delete;
  FrameBox& operator=(const FrameBox&) = delete;
  // Closes the box and gives its rectangle (also done by the destructor).
  ScreenRect end();

 private:
  BoxStyle style_;
  ImDrawListSplitter* splitter_;
  std::optional<AreaScope> area_;
  float left_, top_, width_;
  bool open_ = true;
  ScreenRect rect_;
};

// A label on one line, cut with "…" to the width; the whole text shows as
// hover text when the label was cut or `always_hover` is set. Returns its
// rectangle.
ScreenRect cut_label(std::string_view text, FontFamily family, float size, Rgba colour, float max_width,
                     bool always_hover = false);
// A label that wraps at the width (words first, then anywhere).
ScreenRect wrapped_label(std::string_view text, FontFamily family, float size, Rgba colour, float wrap_width);
// The lines of wrapped_label: each line break of the text starts a line, and
// a line too wide for the width (at least 1) breaks at a space or after
// punctuation, or anywhere when one word is wider than the width. A number
// never breaks: a word holding a digit stays whole, with the unit that
// follows it ("0.0786939 s") and the rest of a complex value ("1 - 2i"), and
// moves to the next line whole unless it alone is wider than the width; such
// a word breaks after one of its commas where it has one (a list written
// without spaces), else anywhere. The lines are views into the text, without
// their trailing spaces.
std::vector<std::string_view> wrap_text_lines(std::string_view text, FontFamily family, float size, float wrap_width);
// The lines of a value that a unit `unit_width` wide (0 for none) follows on
// its last line: wrap_text_lines, and where the unit does not fit after the
// last line, the value's last number (or word) moves down to stand beside
// it. The unit goes below the value only when that number starts the last
// line, or it and the unit are wider than the width.
struct ValueLines {
  std::vector<std::string_view> lines;
  bool unit_below = false;
};
ValueLines wrap_value_lines(std::string_view value, FontFamily family, float size, float wrap_width,
                            float unit_width);
// The height of one line of text in the family at the size.
float line_height(FontFamily family, float size);

// A text that shows beside the pointer while the last item is hovered.
void hover_text(std::string_view text);

// A clickable text without a frame.
WidgetResponse text_button(std::string_view id, std::string_view text, FontFamily family, float size, Rgba colour);

// The busy spinner: an arc turning once a second, `size` points across.
void spinner(float size, Rgba colour);

// Paints a filled rounded rectangle with an outline inside its edge.
void paint_box(const ScreenRect& rect, Rgba fill, std::optional<Rgba> stroke, float radius, float stroke_width = 1);

// ---- Cards ----

// The card of a capability page's panel: a rounded rectangle over `rect`
// (fill card, 1-point border), its visible part recorded under `region`, and
// an area inside it (margins 18 left and right, 14 top and bottom) clipped to
// the card shrunk by 1 point. Draw the card's content between the two.
void begin_card(AppState& state, const char* id, const ScreenRect& rect, const Palette& palette, const char* region);
void end_card();
// The card shrunk by 1 point: what its content and its regions are clipped to.
ScreenRect card_clip(const ScreenRect& card);
// The heading row of a card: the style's interaction height, as wide as the
// card's area; followed by 4 points of space.
ScreenRect card_heading_row();
void end_card_heading_row(const ScreenRect& row);
// Records the rectangle clipped to the clip under the name (when not empty).
void record_clipped(AppState& state, const std::string& name, const ScreenRect& rect, const ScreenRect& clip);

// ---- Named scroll areas ----

// A vertical scroll area `width` by `height` (0 takes what is left) whose
// identity is `id` and whose automation name is `name`: a scroll request
// for that name is taken before the area is shown (points move from the
// offset of the last frame, never above the top; top and bottom go to the
// ends; an area shown for the first time takes it in its second frame), and
// the area's offset is kept under the name for the next frame.
void begin_scroll_area(AppState& state, const char* id, const char* name, float width, float height);
void end_scroll_area(AppState& state, const char* name);

// The offset a pending request gives an area last scrolled to `last`.
float scroll_request_offset(const struct ScrollRequest& request, float last);

}  // namespace vq
