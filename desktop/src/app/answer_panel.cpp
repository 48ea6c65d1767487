// The answer card: a heading with the state of the computation, and a body
// with the computed values (a Copy button beside the main one), the answer's
// heading and assumptions, or the engine's sentence when nothing was
// computed.
#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "app/page_panels.h"
#include "app/panel_layout.h"
#include "app/panel_widgets.h"
#include "app/state.h"
#include "automation/lookup.h"
#include "base/unicode.h"
#include "compute/answer.h"

namespace vq {
namespace {

// A value followed by its unit in a smaller size, wrapped at the width
// without breaking a number: the unit goes after the value's last line, with
// the last number moved down to it when it does not fit there, else below.
// Hovering the value shows its exact text.
ScreenRect value_with_unit(std::string_view value, std::string_view unit_text, float value_size, float unit_size,
                           Rgba value_colour, Rgba unit_colour, float wrap_width, std::string_view exact) {
  // Taken before the Dummy below moves the cursor; all painting is placed from this corner.
  ImVec2 at = ImGui::GetCursorScreenPos();
  ImFont* font = family_font(FontFamily::Bold);
  const float lh = line_height(FontFamily::Bold, value_size);
  // Callers subtract room for other items from the width, which in a narrow card could leave
  // nothing or less.
  wrap_width = std::max(wrap_width, 10.0f);
  float unit_width = text_width(FontFamily::Proportional, unit_size, unit_text);
  // The unit's width goes in as well, because it decides whether the unit fits after the last line
  // or goes below. The use of lines.back() relies on at least one line coming back.
  auto [lines, unit_below] = wrap_value_lines(value, FontFamily::Bold, value_size, wrap_width, unit_width);
  float last_width = text_width(FontFamily::Bold, value_size, lines.back());
  float widest = 0;
  for (std::string_view l : lines) widest = std::max(widest, text_width(FontFamily::Bold, value_size, l));
  // A unit below takes a line of its own: two lines of value and a unit below make three line
  // heights.
  float height = lh * static_cast<float>(lines.size() + (unit_below ? 1 : 0));
  // With the unit beside it, the last line can be the widest even when its number is not.
  float width = std::max(widest, unit_below ? unit_width : last_width + unit_width);
  // Text painted into the draw list is no ImGui item. This Dummy reserves the space and is the
  // item that the rectangle, hover and visibility checks refer to, so no other item may come
  // between them.
  ImGui::Dummy(ImVec2(std::max(width, 1.0f), height));
  ScreenRect rect = last_item_rect();
  if (ImGui::IsItemHovered()) hover_text(exact);
  // Only the painting is skipped when scrolled out of view; the space is already reserved, so the
  // scroll height stays the same.
  if (ImGui::IsItemVisible()) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (size_t i = 0; i < lines.size(); ++i)
      paint_text_run(dl, FontFamily::Bold, value_size, at.x, at.y + lh * static_cast<float>(i), value_colour,
                     lines[i]);
    if (!unit_text.empty()) {
      // On the value's baseline.
      ImFont* unit_font = family_font(FontFamily::Proportional);
      // A font's Ascent belongs to its own FontSize and is scaled to the size drawn. With ascents
      // of 24 for the value and 12 for the unit, the unit starts 12 lower and both stand on one
      // baseline.
      float value_ascent = value_size * font->Ascent / font->FontSize;
      float unit_ascent = unit_size * unit_font->Ascent / unit_font->FontSize;
      // The line index is the last one for a unit beside the value, and one past it for a unit
      // below.
      float line_top = at.y + lh * static_cast<float>(lines.size() - (unit_below ? 0 : 1));
      float x = unit_below ? at.x : at.x + last_width;
      paint_text_run(dl, FontFamily::Proportional, unit_size, x, line_top + value_ascent - unit_ascent, unit_colour,
                     unit_text);
    }
  }
  return rect;
}

WidgetResponse copy_button(const Palette& palette, ActionsOut& out) {
  WidgetResponse copy = plain_button(palette.border, palette.text_muted, "Copy");
  if (copy.hovered) hover_text("Copy every digit");
  // The click only queues an action; the copying happens when the queued actions are carried out.
  if (copy.clicked) out.actions.push_back(act::CopyAnswer{});
  return copy;
}

// Places the next item at x on the row, centred on a line `height` high at `top`.
void place(float x, float top, float row_height, float item_height) {
  // In a row 28 high an item of 18 starts 5 below the top.
  ImGui::SetCursorScreenPos(ImVec2(x, top + (row_height - item_height) / 2));
}

void show_heading(const AppState& state, const Palette& palette, const CapabilityPage& page, bool for_question) {
  ScreenRect row = card_heading_row();
  Rgba colour = palette.text_muted;
  // This status and the muted colour stand for as long as the page has no answer.
  std::string status = "Computing";
  if (page.answer) {
    colour = page.answer->solved ? palette.success : palette.alert;
    status = answer_title(*page.answer, for_question);
    // The worked example computed in place of a question that was not read
    // is no answer to it, and its heading says so in its own words.
    if (page.answer->solved && for_question) colour = palette.text_muted;
  }
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float centre_y = (row.top + row.bottom) / 2;
  // The dot's centre is 5 from the left edge and its radius 4.5, so it fills the first 10 that the
  // text skips.
  dl->AddCircleFilled(ImVec2(row.left + 5, centre_y), 4.5f, packed(colour));
  float x = row.left + 10 + spacing;
  place(x, row.top, row.height(), line_height(FontFamily::Bold, 15));
  text_label(status, FontFamily::Bold, 15, colour);
  // Read straight after the label, because the next item drawn replaces the last item's rectangle.
  x = last_item_rect().right + spacing;
  // The tag is for untouched example values only. When the example stands in for a question, the
  // status text already tells so.
  if (!page.edited && !for_question) {
    place(x, row.top, row.height(), line_height(FontFamily::Proportional, 12));
    text_label("worked example", FontFamily::Proportional, 12, palette.text_faint);
  }
  // The spinner and the time share the right end of the row. Computing is tested first, so while a
  // new run goes on, an answer still on the page does not show its old time.
  if (page.computing) {
    place(row.right - 16, row.top, row.height(), 16);
    spinner(16, palette.text_muted);
  } else if (page.answer && page.answer->solved && !state.plan_present) {
    std::string time = compute_time_text(page.answer->elapsed);
    float w = text_width(FontFamily::Proportional, 12, time);
    place(row.right - w, row.top, row.height(), line_height(FontFamily::Proportional, 12));
    text_label(time, FontFamily::Proportional, 12, palette.text_faint);
  }
  end_card_heading_row(row);
}

void show_first_row_wide(const Palette& palette, const AnswerRow& row, std::string_view value, float available,
                         ActionsOut& out, ScreenRect& copy_rect) {
  ImVec2 at = ImGui::GetCursorScreenPos();
  text_label(row.name, FontFamily::Monospace, 14, palette.accent);
  if (!row.label.empty()) {
    float x = last_item_rect().right + ImGui::GetStyle().ItemSpacing.x;
    float name_bottom = last_item_rect().bottom;
    // Name and label have different sizes; counting the label's height back from the name's bottom
    // gives both the same lower edge.
    ImGui::SetCursorScreenPos(ImVec2(x, name_bottom - line_height(FontFamily::Proportional, 13)));
    cut_label(row.label, FontFamily::Proportional, 13, palette.text_muted, at.x + available - x);
    ImGui::SetCursorScreenPos(ImVec2(at.x, std::max(name_bottom, last_item_rect().bottom)));
    // ImGui counts items, not cursor moves, into the size of the content, so an empty item marks
    // the new position.
    ImGui::Dummy(ImVec2(0, 0));
    gap(ImGui::GetStyle().ItemSpacing.y);
  }
  // The size follows the number of characters, not bytes, so signs of several bytes do not count
  // more than once.
  float size = first_value_size(utf8_count(value), false);
  // The spaces belong to the unit's string, so they are measured with it and the gap is part of
  // the width.
  std::string unit = row.unit.empty() ? std::string() : "  " + row.unit;
  ImVec2 value_at = ImGui::GetCursorScreenPos();
  // The 70 held back is for the Copy button. With 400 available the value wraps at 330; one that
  // fills this puts the button at 342 and leaves it 58.
  ScreenRect shown = value_with_unit(value, unit, size, 0.62f * size, palette.text_main, palette.text_muted,
                                     available - 70, row.exact_text);
  // Kept before the cursor goes back up for the Copy button. The larger of this and the button's
  // end is where the next row starts, so neither is overlapped.
  float after = ImGui::GetCursorScreenPos().y;
  float first_line = line_height(FontFamily::Bold, size);
  ImGui::SetCursorScreenPos(ImVec2(shown.right + 12, value_at.y + (first_line - 28) / 2));
  copy_rect = copy_button(palette, out).rect;
  ImGui::SetCursorScreenPos(ImVec2(at.x, std::max(after, ImGui::GetCursorScreenPos().y)));
}

void show_first_row_compact(const Palette& palette, const AnswerRow& row, std::string_view value, float available,
                            ActionsOut& out, ScreenRect& copy_rect) {
  // In a low card the name, value, Copy button and label share one row, and each item's place
  // comes from the right edge of the one before. They must therefore be drawn in this order.
  ImVec2 at = ImGui::GetCursorScreenPos();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  float size = first_value_size(utf8_count(value), true);
  // At least 28, the height reserved for the Copy button, even when the value's text is smaller.
  float row_height = std::max(line_height(FontFamily::Bold, size), 28.0f);
  place(at.x, at.y, row_height, line_height(FontFamily::Monospace, 15));
  text_label(row.name, FontFamily::Monospace, 15, palette.accent);
  float x = last_item_rect().right + spacing;
  std::string unit = row.unit.empty() ? std::string() : "  " + row.unit;
  // A long name can use up the row; the floor of 10 keeps the wrap width positive.
  float value_width = std::max(at.x + available - x - 70, 10.0f);
  place(x, at.y, row_height, line_height(FontFamily::Bold, size));
  ScreenRect shown = value_with_unit(value, unit, size, 15, palette.text_main, palette.text_muted, value_width,
                                     row.exact_text);
  place(shown.right + spacing, at.y, row_height, 28);
  copy_rect = copy_button(palette, out).rect;
  // A wrapped value can reach below the row, so the next row starts under whichever part ends
  // lowest.
  float bottom = std::max({shown.bottom, copy_rect.bottom, at.y + row_height});
  if (!row.label.empty()) {
    // The label comes last and is cut to the width that is left over.
    place(copy_rect.right + spacing, at.y, row_height, line_height(FontFamily::Proportional, 12.5f));
    cut_label(row.label, FontFamily::Proportional, 12.5f, palette.text_muted, at.x + available - (copy_rect.right + spacing));
  }
  ImGui::SetCursorScreenPos(ImVec2(at.x, bottom));
  ImGui::Dummy(ImVec2(0, 0));
}

// The width of the column of the further rows' names: 70, or the widest
// name, so that every symbol is written whole; a name too wide for a column
// beside its value (past kMostNameShare of the width) stands on a line of
// its own instead.
constexpr float kNameColumn = 70;
// name_column measures with this size and show_further_row draws with it; with two different sizes
// names would not fit the column worked out for them.
constexpr float kNameSize = 13.5f;
constexpr float kMostNameShare = 0.4f;
float name_column(const std::vector<AnswerRow>& rows, float available) {
  float widest = kNameColumn;
  for (const AnswerRow& row : rows) {
    const float w = text_width(FontFamily::Proportional, kNameSize, row.name);
    // A name past the share is left out instead of widening the column for all rows. With 400
    // available the limit is 160: names of 90 and 200 give a column of 90, and the one of 200 goes
    // on its own line.
    if (w <= kMostNameShare * available) widest = std::max(widest, w);
  }
  return widest;
}

void show_further_row(const Palette& palette, const AnswerRow& row, std::string_view value, float available,
                      float column) {
  ImVec2 at = ImGui::GetCursorScreenPos();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float name_width = text_width(FontFamily::Proportional, kNameSize, row.name);
  if (name_width > column) {
    // A name wider than the column: whole, on its own line above its value.
    const float name_height = line_height(FontFamily::Proportional, kNameSize);
    ImGui::Dummy(ImVec2(std::min(name_width, available), name_height));
    if (ImGui::IsItemVisible())
      paint_line_text(at.x, at.y, row.name, kNameSize, palette.accent, std::max(name_width, available), false);
    // The Dummy has moved the cursor below the name, so the value's row is placed from there.
    at = ImGui::GetCursorScreenPos();
  }
  ImGui::SetCursorScreenPos(at);
  // The column is reserved even when the name stands above, so the values of all rows begin at the
  // same x.
  ImGui::Dummy(ImVec2(column, 20));
  if (ImGui::IsItemVisible() && name_width <= column)
    paint_line_text(at.x, at.y + (20 - line_height(FontFamily::Proportional, kNameSize)) / 2, row.name, kNameSize,
                    palette.accent, column, false);
  float x = at.x + column + spacing;
  ImGui::SetCursorScreenPos(ImVec2(x, at.y));
  std::string unit = row.unit.empty() ? std::string() : " " + row.unit;
  // The value gets half the width, but at least 120; what it does not use goes to the label.
  ScreenRect shown = value_with_unit(value, unit, 15.5f, 13.5f, palette.text_main, palette.text_muted,
                                     std::max(available / 2, 120.0f), row.exact_text);
  float bottom = std::max(shown.bottom, at.y + 20);
  if (!row.label.empty()) {
    float label_x = shown.right + spacing;
    // The label is centred on the value's first line, so it stays beside that line when the value
    // wraps.
    ImGui::SetCursorScreenPos(ImVec2(label_x, at.y + (line_height(FontFamily::Bold, 15.5f) -
                                                       line_height(FontFamily::Proportional, 12.5f)) /
                                                          2));
    cut_label(row.label, FontFamily::Proportional, 12.5f, palette.text_faint, at.x + available - label_x);
    bottom = std::max(bottom, last_item_rect().bottom);
  }
  ImGui::SetCursorScreenPos(ImVec2(at.x, bottom));
  ImGui::Dummy(ImVec2(0, 0));
}

void show_body(const Palette& palette, const ScreenRect& card, const CapabilityPage& page, bool for_question,
               ActionsOut& out, ScreenRect& copy_rect) {
  const float available = ImGui::GetContentRegionAvail().x;
  if (!page.answer) {
    wrapped_label("The answer appears here.", FontFamily::Proportional, 14.5f, palette.text_faint, available);
    return;
  }
  const Answer& answer = *page.answer;
  // An unsolved answer shows its message and nothing else. No Copy button is drawn, so copy_rect
  // stays empty.
  if (!answer.solved) {
    // The box is a named variable so that it lives until the return, after the message inside it
    // is drawn. The width is asked for again because the padding has narrowed it.
    FrameBox box(BoxStyle{palette.alert_pale, std::nullopt, 1, 10, 14, 14, 10, 10});
    wrapped_label(answer.message, FontFamily::Proportional, 15, palette.text_main, ImGui::GetContentRegionAvail().x);
    return;
  }
  if (for_question) {
    wrapped_label(kWorkedExampleNote, FontFamily::Proportional, 13.5f, palette.text_main, available);
    gap(4);
  }
  // The height of the whole card decides, not that of its contents, so the layout does not change
  // with the number of rows.
  bool compact = card.height() < kCompactAnswerHeight;
  // The worked example's yes or no would read, in large, as the answer to
  // the question asked: it stands among the other values instead.
  const bool lead = !(for_question && !answer.rows.empty() && answer.rows.front().verdict);
  const float column = name_column(answer.rows, available);
  for (size_t i = 0; i < answer.rows.size(); ++i) {
    const AnswerRow& row = answer.rows[i];
    // The shortened text is only for display; row.exact_text is what hovering shows. The string
    // must live through the calls below, which take it as a view.
    std::string value = shortened_value_text(row.value_text);
    // The rows draw the same kinds of widget, and the index keeps their ImGui IDs apart. Each
    // PushID needs the PopID at the end of the loop body.
    ImGui::PushID(static_cast<int>(i));
    // Without a leading value all rows look alike and none has a Copy button.
    if (!lead) {
      show_further_row(palette, row, value, available, column);
    } else if (i == 0 && compact) {
      show_first_row_compact(palette, row, value, available, out, copy_rect);
    } else if (i == 0) {
      show_first_row_wide(palette, row, value, available, out, copy_rect);
      // The dividing line is drawn only when there are rows below it to set apart.
      if (answer.rows.size() > 1) {
        gap(6);
        ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(available, 1));
        ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y), ImVec2(at.x + available, at.y), packed(palette.border));
      }
    } else {
      show_further_row(palette, row, value, available, column);
    }
    ImGui::PopID();
  }
  if (!answer.heading.empty()) {
    gap(4);
    wrapped_label(answer.heading, FontFamily::Proportional, 12.5f, palette.text_faint, available);
  }
  if (!answer.assumptions.empty()) {
    std::string joined;
    // The separator is left out while joined is still empty, so two assumptions read "Assumes: x;
    // y".
    for (const std::string& a : answer.assumptions) joined += (joined.empty() ? "" : "; ") + a;
    wrapped_label("Assumes: " + joined, FontFamily::Proportional, 12.5f, palette.text_faint, available);
  }
}

}  // namespace

void show_answer_panel(AppState& state, const Palette& palette, const ScreenRect& rect, const CapabilityPage& page,
                       ActionsOut& out) {
  const bool for_question = worked_example_for_question(state);
  begin_card(state, "##answer_card", rect, palette, "answer");
  // Drawn before the scroll area begins, so the heading stays in place while the body scrolls.
  show_heading(state, palette, page, for_question);
  // An empty copy_rect means that no Copy button was drawn; show_body fills it only for a leading
  // first row.
  ScreenRect copy_rect, visible;
  begin_scroll_area(state, "answer", "answer", 0, 0);
  show_body(palette, rect, page, for_question, out, copy_rect);
  // The clip has to be read before the scroll area ends, while it is still that of the area.
  visible = current_clip();
  end_scroll_area(state, "answer");
  end_card();
  // The button's place is recorded together with the visible part of the area, since it may be
  // scrolled partly or wholly out of view.
  if (!copy_rect.empty()) record_region(state.screen_record, "copy_button", copy_rect, visible);
}

}  // namespace vq
