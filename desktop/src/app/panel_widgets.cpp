/*
 * Draws boxes, labels, cards and scroll areas on top of Dear ImGui, partly through its internal
 * window fields. Text passes through wrap_text_lines, which moves ImGui's break positions so that
 * a number stays together with its unit; labels, value rows and tooltips build on it. FrameBox
 * lays out its content first and paints the box behind it once the height is known. Cards and
 * scroll areas are child windows, so each begin call needs its matching end call; they also write
 * their places and offsets into the AppState screen record, which begin_scroll_area reads back
 * from the previous record to carry out scroll requests.
 */
#include "app/panel_widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/state.h"
#include "engine/units.h"
#include "theme/theme.h"

namespace vq {
namespace {

ImVec2 min_of(const ScreenRect& r) { return ImVec2(r.left, r.top); }
ImVec2 max_of(const ScreenRect& r) { return ImVec2(r.right, r.bottom); }

ScreenRect shrunk(const ScreenRect& r, float by) { return {r.left + by, r.top + by, r.right - by, r.bottom - by}; }

constexpr ImGuiWindowFlags kAreaFlags = ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings;

}  // namespace

// ImGui has already added its item spacing after the last item, so that is taken off again and
// points is the whole distance: with a spacing of 4, gap(10) moves the cursor by 6.
void gap(float points) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->DC.CursorPos.y += points - ImGui::GetStyle().ItemSpacing.y;
  // The furthest point reached is what ImGui sizes the content by, so a gap at the end counts too.
  window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, window->DC.CursorPos.y);
}

ScreenRect current_clip() {
  const ImRect& clip = ImGui::GetCurrentWindow()->ClipRect;
  return {clip.Min.x, clip.Min.y, clip.Max.x, clip.Max.y};
}

// Refers to the item submitted last, so call it before anything else is submitted.
ScreenRect last_item_rect() {
  ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  return {min.x, min.y, max.x, max.y};
}

// ---- Areas and boxes ----

AreaScope::AreaScope(float left, float top, float right) : left_(left) {
  // Narrows the current window to a column: a group fixes the left edge where new lines start, and
  // the two region rectangles fix the right edge that widgets measure against. The old values are
  // kept for the destructor.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  saved_indent_ = window->DC.Indent.x;
  saved_content_right_ = window->ContentRegionRect.Max.x;
  saved_work_right_ = window->WorkRect.Max.x;
  // The cursor must be placed before the group begins, because the group takes its left edge from
  // it.
  ImGui::SetCursorScreenPos(ImVec2(left, top));
  ImGui::BeginGroup();
  window->ContentRegionRect.Max.x = std::max(right, left);
  window->WorkRect.Max.x = std::max(right, left);
}

AreaScope::~AreaScope() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->ContentRegionRect.Max.x = saved_content_right_;
  window->WorkRect.Max.x = saved_work_right_;
  // Ending the group makes all its content the last item, which is how FrameBox::end finds the
  // bottom of the content.
  ImGui::EndGroup();
  window->DC.Indent.x = saved_indent_;
}

// The box's height is unknown until its content is laid out, yet the box must lie behind it. So
// the draw list is split: the content goes to channel 1, and end() paints the box into channel 0,
// which is merged first.
FrameBox::FrameBox(const BoxStyle& style) : style_(style), splitter_(new ImDrawListSplitter) {
  ImVec2 at = ImGui::GetCursorScreenPos();
  left_ = at.x;
  top_ = at.y;
  width_ = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  splitter_->Split(ImGui::GetWindowDrawList(), 2);
  splitter_->SetCurrentChannel(ImGui::GetWindowDrawList(), 1);
  area_.emplace(left_ + style.left, top_ + style.top, left_ + width_ - style.right);
}

// May be called early to get the rectangle; the destructor calls it again, and that second call
// just returns the stored result.
ScreenRect FrameBox::end() {
  if (!open_) return rect_;
  open_ = false;
  // Closes the group, so that the item rectangle read below is the whole content's.
  area_.reset();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  float content_bottom = ImGui::GetItemRectMax().y;
  // Content that is empty or ends above the top margin still gives a box as high as its two
  // margins.
  rect_ = {left_, top_, left_ + width_, std::max(content_bottom, top_ + style_.top) + style_.bottom};
  // The layout goes on below the box's bottom margin.
  window->DC.CursorPos.y += style_.bottom;
  // The cursor moved without an item, so the window's content extent has to be raised by hand to
  // include the bottom margin.
  window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, rect_.bottom);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  splitter_->SetCurrentChannel(dl, 0);
  if (style_.shadow_alpha > 0) {
    // A soft shadow: rings of black fading out below the box.
    for (int i = 4; i >= 1; --i) {
      float grow = 4.0f * static_cast<float>(i);
      // The outer rings are fainter: a shadow_alpha of 80 gives 5, 7, 10 and 20 from the widest
      // ring inwards. They overlap, so the shadow is darkest next to the box.
      auto alpha = static_cast<uint8_t>(std::lround(style_.shadow_alpha / 4.0f / static_cast<float>(i)));
      dl->AddRectFilled(ImVec2(rect_.left - grow / 2, rect_.top + 4 - grow / 4),
                        ImVec2(rect_.right + grow / 2, rect_.bottom + 4 + grow / 2), packed(Rgba{0, 0, 0, alpha}),
                        style_.radius + grow / 2);
    }
  }
  paint_box(rect_, style_.fill, style_.stroke, style_.radius, style_.stroke_width);
  // Puts the box under the content in the draw list; this has to happen before the destructor
  // deletes the splitter.
  splitter_->Merge(dl);
  return rect_;
}

FrameBox::~FrameBox() {
  end();
  delete splitter_;
}

// Fill and stroke are taken as premultiplied colours, unlike the colours of the text functions
// here. A stroke is centred on its path, so the path moves in by half the width and the radius
// shrinks with it, which keeps the border inside the rectangle.
void paint_box(const ScreenRect& rect, Rgba fill, std::optional<Rgba> stroke, float radius, float stroke_width) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (fill.a != 0) dl->AddRectFilled(min_of(rect), max_of(rect), packed_premultiplied(fill), radius);
  if (stroke && stroke->a != 0 && stroke_width > 0) {
    float in = stroke_width / 2;
    dl->AddRect(ImVec2(rect.left + in, rect.top + in), ImVec2(rect.right - in, rect.bottom - in),
                packed_premultiplied(*stroke), std::max(radius - in, 0.0f), 0, stroke_width);
  }
}

// ---- Labels ----

float line_height(FontFamily family, float size) {
  ImFont* font = family_font(family);
  // Descent is negative in ImGui, so the subtraction adds it: a font of size 16 with ascent 15 and
  // descent -4 gives 20 * 19 / 16 = 23.75 at size 20.
  return font ? size * (font->Ascent - font->Descent) / font->FontSize : size;
}

// A changed byte length is taken as the sign that the text was cut; hovering then shows the whole
// text. With always_hover the tooltip comes for uncut text as well.
ScreenRect cut_label(std::string_view text, FontFamily family, float size, Rgba colour, float max_width,
                     bool always_hover) {
  std::string shown = fit_with_ellipsis(text, family, size, std::max(max_width, 10.0f));
  text_label(shown, family, size, colour);
  if ((always_hover || shown.size() != text.size()) && ImGui::IsItemHovered()) hover_text(text);
  return last_item_rect();
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The word (a run of bytes without spaces or line breaks) that starts at `at`.
std::string_view word_at(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && !is_space(text[end]) && text[end] != '\n') ++end;
  return text.substr(at, end - at);
}

// A unit after a number: a short word that the unit reader takes ("s",
// "kg/s", "°C"). Punctuation that ends a sentence is no part of it.
bool is_unit_word(std::string_view word) {
  while (!word.empty() && (word.back() == '.' || word.back() == ',' || word.back() == ';' || word.back() == ')'))
    word.remove_suffix(1);
  // A word that starts with a digit is taken as the next number and not as a unit, with "1/s" as
  // the one exception.
  if (word.empty() || word.size() > 16 || is_digit(word.front())) return word == "1/s";
  return read_unit(word).ok();
}

bool is_sign_word(std::string_view word) { return word == "+" || word == "-" || word == "\u2212"; }

// The imaginary part of a complex value: a number ending in "i" ("2i",
// "0.5i", "i"), perhaps followed by punctuation.
bool is_imaginary_word(std::string_view word) {
  while (!word.empty() && (word.back() == '.' || word.back() == ',' || word.back() == ';' || word.back() == ')'))
    word.remove_suffix(1);
  if (word.empty() || word.back() != 'i') return false;
  word.remove_suffix(1);
  // For a bare "i" nothing is left to check and all_of is true, so it counts as imaginary. The
  // letter e and the minus admit exponents such as "2e-3i".
  return std::all_of(word.begin(), word.end(), [](char c) { return is_digit(c) || c == '.' || c == 'e' || c == '-'; });
}

// Byte offsets into one line, with end just past the last byte.
struct Span {
  size_t begin = 0;
  size_t end = 0;
};

// The stretches of a line (no line breaks in it) that hold a number: each
// word with a digit in it, with a unit word or the rest of a complex value
// after it.
std::vector<Span> number_spans(std::string_view line) {
  // Spans come out in ascending order without overlap, and wrap_text_lines relies on that. "v =
  // 2.5 kg/s" gives the one span [4, 12), and "1 + 2i" gives [0, 6).
  std::vector<Span> spans;
  size_t i = 0;
  while (i < line.size()) {
    if (is_space(line[i])) {
      ++i;
      continue;
    }
    std::string_view word = word_at(line, i);
    Span span{i, i + word.size()};
    i = span.end;
    // A word without a digit can't start a span; units and signs are picked up only from the
    // number before them.
    if (std::none_of(word.begin(), word.end(), is_digit)) continue;
    // The words that belong to the number: " + 2i" of a complex value, or its unit.
    auto next_word = [&](size_t from) {
      size_t at = from;
      while (at < line.size() && line[at] == ' ') ++at;
      return std::pair<size_t, std::string_view>{at, word_at(line, at)};
    };
    auto [sign_at, sign] = next_word(span.end);
    if (is_sign_word(sign)) {
      auto [imag_at, imag] = next_word(sign_at + sign.size());
      if (is_imaginary_word(imag)) span.end = imag_at + imag.size();
    }
    auto [unit_at, unit] = next_word(span.end);
    // The unit must follow after exactly one space; a wider gap leaves it outside the span.
    if (!unit.empty() && unit_at == span.end + 1 && is_unit_word(unit)) span.end = unit_at + unit.size();
    spans.push_back(span);
    i = span.end;
  }
  return spans;
}

}  // namespace

// The lines are views into text, which must outlive them. Each stretch between line breaks is
// wrapped on its own: ImGui proposes a cut, the number spans correct it, and the spaces around the
// cut are dropped.
std::vector<std::string_view> wrap_text_lines(std::string_view text, FontFamily family, float size, float wrap_width) {
  ImFont* font = family_font(family);
  const float scale = size / font->FontSize;
  wrap_width = std::max(wrap_width, 1.0f);
  std::vector<std::string_view> lines;
  size_t s = 0;
  while (s < text.size()) {
    size_t eol = text.find('\n', s);
    if (eol == std::string_view::npos) eol = text.size();
    const std::string_view whole = text.substr(s, eol - s);
    const std::vector<Span> spans = number_spans(whole);
    size_t line = 0;
    // An empty line in the text still takes up a row.
    if (whole.empty()) lines.emplace_back();
    while (line < whole.size()) {
      const char* start = whole.data() + line;
      size_t cut = static_cast<size_t>(font->CalcWordWrapPositionA(scale, start, whole.data() + whole.size(), wrap_width) -
                                       whole.data());
      if (cut <= line) {  // always move on, by one whole character
        // Without this step a width too small for one character would loop forever. Bytes of the
        // form 10xxxxxx continue a UTF-8 character, so they are kept with its first byte.
        cut = line + 1;
        while (cut < whole.size() && (static_cast<unsigned char>(whole[cut]) & 0xC0) == 0x80) ++cut;
      }
      cut = std::min(cut, whole.size());
      // A cut inside a number moves before it, or past it when the number
      // starts the line; only a number wider than the whole line breaks, and
      // a list written without spaces ("[0.5,1.25,2.0]") breaks after one of
      // its commas rather than inside a number.
      for (const Span& span : spans) {
        // Spans are in order, so once one begins at or after the cut, neither it nor a later one
        // can be split.
        if (span.begin >= cut) break;
        if (cut >= span.end) continue;
        if (span.begin > line) {
          cut = span.begin;
        } else if (text_width(family, size, whole.substr(span.begin, span.end - span.begin)) <= wrap_width) {
          // ImGui may break at the space before the unit or after a decimal point although the
          // whole span fits; the cut then moves out to the span's end.
          cut = span.end;
        } else if (size_t comma = whole.find_last_of(",;", cut - 1); comma != std::string_view::npos && comma > line) {
          // With a cut at byte 8 of "[0.5,1.25,2.0]", the last comma before it is at 4, so the
          // line becomes "[0.5,". The comma must lie beyond the line's start, so the cut still
          // moves on.
          cut = comma + 1;
        }
        break;
      }
      std::string_view piece = whole.substr(line, cut - line);
      while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
      lines.push_back(piece);
      line = cut;
      while (line < whole.size() && whole[line] == ' ') ++line;
    }
    // Steps over the line break. A single break at the very end adds no empty line after it.
    s = eol < text.size() ? eol + 1 : text.size();
  }
  // Empty text gives one empty line, so the result has a last line that wrap_value_lines can take.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

// Wraps the value, then makes room for a unit of unit_width after its last line. If it doesn't
// fit, the last number moves down to join it on a new line; if that can't work either, unit_below
// tells the caller to put the unit on its own line.
ValueLines wrap_value_lines(std::string_view value, FontFamily family, float size, float wrap_width,
                            float unit_width) {
  wrap_width = std::max(wrap_width, 1.0f);
  ValueLines wrapped{wrap_text_lines(value, family, size, wrap_width), false};
  if (unit_width <= 0) return wrapped;
  std::string_view& last = wrapped.lines.back();
  if (text_width(family, size, last) + unit_width <= wrap_width) return wrapped;
  // The unit belongs to the last number: it moves down with the unit, unless
  // it starts the line, when even the two alone are wider than the line.
  size_t start = last.rfind(' ') == std::string_view::npos ? 0 : last.rfind(' ') + 1;
  // Widens the moved part from the last word to the whole number: for "1 + 2i" the start goes from
  // 4 back to 0, so a complex value isn't torn apart.
  for (const Span& span : number_spans(last))
    if (span.end == last.size()) start = span.begin;
  std::string_view moved = last.substr(start);
  if (start == 0 || text_width(family, size, moved) + unit_width > wrap_width) {
    wrapped.unit_below = true;
    return wrapped;
  }
  std::string_view kept = last.substr(0, start);
  while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
  // Must be written before push_back, which may reallocate the lines and leave this reference
  // dangling.
  last = kept;
  wrapped.lines.push_back(moved);
  return wrapped;
}

ScreenRect wrapped_label(std::string_view text, FontFamily family, float size, Rgba colour, float wrap_width) {
  const float lh = line_height(family, size);
  wrap_width = std::max(wrap_width, 1.0f);
  const std::vector<std::string_view> lines = wrap_text_lines(text, family, size, wrap_width);
  float widest = 0;
  for (std::string_view l : lines) widest = std::max(widest, text_width(family, size, l));
  ImVec2 at = ImGui::GetCursorScreenPos();
  // Reserves the space as one item before painting, so layout and hovering work even when the text
  // is scrolled out of view and not painted. A line that can't be broken to fit doesn't widen the
  // item beyond wrap_width.
  ImGui::Dummy(ImVec2(std::min(widest, wrap_width), lh * static_cast<float>(lines.size())));
  if (ImGui::IsItemVisible()) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (size_t i = 0; i < lines.size(); ++i)
      paint_text_run(dl, family, size, at.x, at.y + lh * static_cast<float>(i), colour, lines[i]);
  }
  return last_item_rect();
}

void hover_text(std::string_view text) {
  ImGui::BeginTooltip();
  // Painted as the toolkit paints a text wrapped at 30 em, one run of lines,
  // but wrapped here: the toolkit breaks a number after its decimal point.
  const float size = ImGui::GetFontSize();
  std::string shown;
  for (std::string_view line : wrap_text_lines(text, FontFamily::Proportional, size,
                                               ImGui::CalcWrapWidthForPos(ImGui::GetCursorScreenPos(), size * 30))) {
    if (!shown.empty()) shown += '\n';
    shown += line;
  }
  ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImGui::CalcTextSize(shown.data(), shown.data() + shown.size()));
  const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
  // Unpacks ImGui's default colour layout, with red in the lowest byte and alpha in the highest.
  const Rgba colour{static_cast<uint8_t>(ink), static_cast<uint8_t>(ink >> 8), static_cast<uint8_t>(ink >> 16),
                    static_cast<uint8_t>(ink >> 24)};
  paint_text_run(ImGui::GetWindowDrawList(), FontFamily::Proportional, size, at.x, at.y, colour, shown);
  ImGui::EndTooltip();
}

// An invisible button takes the clicks and the text is painted over its place. The inner label is
// the same for every button, so id must be unique within the window or ID scope.
WidgetResponse text_button(std::string_view id, std::string_view text, FontFamily family, float size, Rgba colour) {
  WidgetResponse r;
  ImVec2 at = ImGui::GetCursorScreenPos();
  float w = text_width(family, size, text), h = line_height(family, size);
  ImGui::PushID(id.data(), id.data() + id.size());
  // ImGui doesn't accept a button without extent, so empty text still gets one point each way.
  r.clicked = ImGui::InvisibleButton("##text_button", ImVec2(std::max(w, 1.0f), std::max(h, 1.0f)));
  ImGui::PopID();
  r.hovered = ImGui::IsItemHovered();
  r.rect = last_item_rect();
  if (ImGui::IsItemVisible()) paint_text_run(ImGui::GetWindowDrawList(), family, size, at.x, at.y, colour, text);
  return r;
}

void spinner(float size, Rgba colour) {
  ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(size, size));
  if (!ImGui::IsItemVisible()) return;
  // Half of the 2-point stroke lies outside the radius, so taking off 1.5 keeps the arc within the
  // item's square.
  float radius = size / 2 - 1.5f;
  ImVec2 centre(at.x + size / 2, at.y + size / 2);
  // One turn a second, taken from ImGui's clock, so it needs no state but moves only while frames
  // are being drawn.
  float start = static_cast<float>(std::fmod(ImGui::GetTime(), 1.0)) * 2 * IM_PI;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PathClear();
  dl->PathArcTo(centre, radius, start, start + 1.5f * IM_PI, 24);
  dl->PathStroke(packed(colour), 0, 2.0f);
}

// ---- Cards ----

ScreenRect card_clip(const ScreenRect& card) { return shrunk(card, 1); }

void record_clipped(AppState& state, const std::string& name, const ScreenRect& rect, const ScreenRect& clip) {
  record_region(state.screen_record, name, rect, clip);
}

// Paints the card into the surrounding window and opens a child window over it for the content;
// end_card must follow. The surrounding clip is read first, because after BeginChild the current
// window is the child.
void begin_card(AppState& state, const char* id, const ScreenRect& rect, const Palette& palette, const char* region) {
  ScreenRect clip = current_clip();
  record_clipped(state, region, rect, clip);
  paint_box(rect, palette.card, palette.border, 14);
  ImGui::SetCursorScreenPos(min_of(rect));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(18, 14));
  // ImGui reads a zero or negative child size as a request to fill the remaining space, hence the
  // minimum of 1. The padding flag is needed because a child without a border otherwise ignores
  // the padding, which is popped right afterwards so that nested windows don't inherit it.
  ImGui::BeginChild(id, ImVec2(std::max(rect.width(), 1.0f), std::max(rect.height(), 1.0f)), false,
                    kAreaFlags | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                        ImGuiWindowFlags_AlwaysUseWindowPadding);
  ImGui::PopStyleVar();
  ScreenRect inner = intersect(card_clip(rect), clip);
  // Keeps content off the 1-point border and inside what was visible around the card. The last
  // argument replaces the child's clip instead of intersecting with it, which is why the
  // surrounding clip was included above.
  ImGui::PushClipRect(min_of(inner), ImVec2(std::max(inner.right, inner.left), std::max(inner.bottom, inner.top)),
                      false);
}

void end_card() {
  // The clip belongs to the child window, so it is popped while that is still current.
  ImGui::PopClipRect();
  ImGui::EndChild();
}

// Measures the row without moving the cursor, so the caller can place items in it freely and then
// pass it to end_card_heading_row.
ScreenRect card_heading_row() {
  ImVec2 at = ImGui::GetCursorScreenPos();
  return {at.x, at.y, at.x + ImGui::GetContentRegionAvail().x, at.y + kInteractHeight};
}

void end_card_heading_row(const ScreenRect& row) {
  ImGui::SetCursorScreenPos(ImVec2(row.left, row.top));
  // Items placed freely may end anywhere, so the whole row is submitted once as an item to count
  // in the layout. The cursor is then set 4 points below it, whatever the item spacing.
  ImGui::Dummy(ImVec2(std::max(row.width(), 1.0f), row.height()));
  ImGui::SetCursorScreenPos(ImVec2(row.left, row.bottom + 4));
}

// ---- Named scroll areas ----

float scroll_request_offset(const ScrollRequest& request, float last) {
  switch (request.amount) {
    // Relative to the last offset and stopped at the top: -50 from an offset of 30 gives 0.
    case ScrollRequest::Amount::Points: return std::max(last + request.points, 0.0f);
    case ScrollRequest::Amount::Top: return 0;
    case ScrollRequest::Amount::Bottom: return 10'000'000.0f;  // the toolkit stops at the end
  }
  return last;
}

void begin_scroll_area(AppState& state, const char* id, const char* name, float width, float height) {
  const auto& previous = state.previous_screen_record.scroll_areas;
  auto drawn = previous.find(name);
  // An area shown for the first time does not know how far it scrolls yet:
  // its request waits one more frame.
  if (state.scroll_request && state.scroll_request->area == name && drawn != previous.end()) {
    // Has to come before BeginChild, as it applies to the next window; the -1 leaves the
    // horizontal scroll alone. The request is cleared afterwards so that it acts once.
    ImGui::SetNextWindowScroll(ImVec2(-1.0f, scroll_request_offset(*state.scroll_request, drawn->second.offset)));
    state.scroll_request.reset();
  }
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild(id, ImVec2(width, height), false, kAreaFlags);
  ImGui::PopStyleVar();
}

void end_scroll_area(AppState& state, const char* name) {
  ScrollAreaState area;
  // The scroll values are those of the current window, so they are read before EndChild. The name
  // must match the one given to begin_scroll_area, since later requests look the area up by it.
  area.offset = ImGui::GetScrollY();
  area.max_offset = ImGui::GetScrollMaxY();
  area.visible_height = ImGui::GetWindowHeight();
  state.screen_record.scroll_areas[name] = area;
  ImGui::EndChild();
}

// While a text field is active ImGui edits its own copy and ignores changes to the caller's
// string. This puts the new text into that copy when the two differ.
void reload_if_replaced(unsigned id, const std::string& text) {
  ImGuiInputTextState* edit = ImGui::GetInputTextState(id);
  // ImGui can keep the state of a field that is no longer active; such a field reads the caller's
  // string again by itself.
  if (edit == nullptr || GImGui->ActiveId != id) return;
  // Room for up to four UTF-8 bytes per stored character and the closing zero.
  std::string shown(static_cast<size_t>(edit->CurLenW) * 4 + 1, '\0');
  int n = ImTextStrToUtf8(shown.data(), static_cast<int>(shown.size()), edit->TextW.Data,
                          edit->TextW.Data + edit->CurLenW);
  shown.resize(static_cast<size_t>(n));
  // Equal text is left alone, so the cursor and selection survive normal typing.
  if (shown == text) return;
  // A UTF-8 byte yields at most one wide character, so the byte count plus the closing zero is
  // enough room.
  edit->TextW.resize(static_cast<int>(text.size()) + 1);
  edit->CurLenW = ImTextStrFromUtf8(edit->TextW.Data, edit->TextW.Size, text.c_str(), nullptr);
  edit->CurLenA = static_cast<int>(text.size());
  // Marks ImGui's UTF-8 copy as stale, so that it is rebuilt from the wide text.
  edit->TextAIsValid = false;
  // The old positions may lie beyond the new text, so the cursor goes to its end with nothing
  // selected.
  edit->Stb.cursor = edit->Stb.select_start = edit->Stb.select_end = edit->CurLenW;
}

}  // namespace vq
