// How a typed question was read: the reading panel over the capability it
// opened (the question, "Read as" or "Closest match" with the stated values,
// the reader's message, the other readings), and the banner of a question
// that no capability read (the question, the message, the closest
// capabilities).
#include <imgui.h>

#include <algorithm>
#include <fmt/format.h>

#include "app/page_panels.h"
#include "app/panel_layout.h"
#include "app/panel_widgets.h"
#include "app/state.h"
#include "shell/text.h"

namespace vq {
namespace {

// chip_row moves down by this plus a gap of 6 for each new line, and reserves this much for the
// last one.
constexpr float kChipHeight = 28;

// A "✕" at the right end of the row that starts at `top`; true when clicked.
bool close_cross(const Palette& palette, float right, float top, float row_height) {
  const char* cross = "✕";
  float w = text_width(FontFamily::Proportional, 14.5f, cross);
  // Centres the cross in the row. The layout cursor stays at the cross afterwards, so both callers
  // go back to the row's start and reserve the row with a Dummy.
  ImGui::SetCursorScreenPos(
      ImVec2(right - w, top + (row_height - line_height(FontFamily::Proportional, 14.5f)) / 2));
  WidgetResponse r = text_button("close_reading", cross, FontFamily::Proportional, 14.5f, palette.text_muted);
  if (r.hovered) hover_text("Close");
  return r.clicked;
}

// Chips left to right, on as many lines as they need; each records its
// region under `name` with its number from 1. Returns the clicked number.
std::optional<size_t> chip_row(AppState& state, const Palette& palette, const std::vector<std::string>& labels,
                               const char* name, std::optional<size_t> selected = std::nullopt) {
  ImVec2 origin = ImGui::GetCursorScreenPos();
  // The right edge is taken once, before the loop moves the cursor, because the available width is
  // measured from the cursor.
  const float right = origin.x + ImGui::GetContentRegionAvail().x;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  float x = origin.x, y = origin.y;
  std::optional<size_t> clicked;
  const ScreenRect clip = current_clip();
  for (size_t i = 0; i < labels.size(); ++i) {
    float w = text_width(FontFamily::Proportional, 13, labels[i]) + 2 * ImGui::GetStyle().FramePadding.x;
    // The first chip of a line never wraps, so a chip wider than the row sits alone instead of
    // leaving an empty line above it. In a row 300 wide with spacing 8, chips 120 wide start at 0
    // and 128; the third would end at 256 + 120 = 376, so it starts the next line, 34 lower.
    if (x > origin.x && x + w > right) {
      x = origin.x;
      y += kChipHeight + 6;
    }
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    // The index in the id keeps two chips with the same label apart.
    ImGui::PushID(static_cast<int>(i));
    WidgetResponse chip = chip_button(palette, labels[i], selected && *selected == i);
    ImGui::PopID();
    record_region(state.screen_record, fmt::format("{}:{}", name, i + 1), chip.rect, clip);
    // The clicked number matches the one in the region's name, so it is 1 more than the index.
    if (chip.clicked) clicked = i + 1;
    x = chip.rect.right + spacing;
  }
  // The chips were placed by hand, so the cursor returns to the left of the last line and the
  // Dummy reserves that line; what follows then starts below it.
  ImGui::SetCursorScreenPos(ImVec2(origin.x, y));
  ImGui::Dummy(ImVec2(1, kChipHeight));
  return clicked;
}

// The parts are placed by absolute position within one row, the small label centred against the
// larger question text; a click on the cross only queues an action.
void show_question_row(AppState& state, const Palette& palette, ActionsOut& out) {
  ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float row_height = line_height(FontFamily::Proportional, 14.5f);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + (row_height - line_height(FontFamily::Proportional, 12.5f)) / 2));
  text_label("Your question", FontFamily::Proportional, 12.5f, palette.text_faint);
  float x = last_item_rect().right + spacing;
  // Keeps 34 points at the right for the cross, and at least 40 for the question in a narrow
  // panel. With the row from 0 to 400 and x at 98, the question gets 400 - 98 - 34 = 268.
  float area = std::max(at.x + width - x - 34, 40.0f);
  ImGui::SetCursorScreenPos(ImVec2(x, at.y));
  cut_label(state.last_question, FontFamily::Proportional, 14.5f, palette.text_main, area, true);
  if (close_cross(palette, at.x + width, at.y, row_height)) out.actions.push_back(act::CloseReading{});
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(width, row_height));
}

// Draws one row from left to right, each part starting where the one before ended: the first word,
// the page's title, then the stated values or a note.
void show_reading_status(const Palette& palette, const Reading& reading, bool is_read, const CapabilityPage& page,
                         const ReadingShown& shown) {
  ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float row_height = line_height(FontFamily::Bold, 14.5f);
  // Centres a text of height h in the bold title's row: in a row 18 high, a text 14 high starts 2
  // lower.
  auto place = [&](float x, float h) { ImGui::SetCursorScreenPos(ImVec2(x, at.y + (row_height - h) / 2)); };
  place(at.x, line_height(FontFamily::Proportional, 12.5f));
  text_label(shown.first_word, FontFamily::Proportional, 12.5f, palette.text_faint);
  float x = last_item_rect().right + spacing;
  place(x, row_height);
  cut_label(page.title, FontFamily::Bold, 14.5f, palette.accent, at.x + width - x);
  x = last_item_rect().right + spacing;
  std::string rest;
  // The stated values belong to the capability that the question was read as, so a page of another
  // capability shows this note instead.
  if (!is_read) {
    rest = "(your choice)";
  } else if (!reading.stated.empty()) {
    for (const StatedInput& v : reading.stated)
      rest += (rest.empty() ? "with " : ", ") + stated_value_text(v.name, v.value, v.unit, v.read_as);
  }
  if (!rest.empty()) {
    place(x, line_height(FontFamily::Proportional, 14.5f));
    cut_label(rest, FontFamily::Proportional, 14.5f, palette.text_muted, at.x + width - x, true);
  }
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(width, row_height));
}

void show_other_readings(AppState& state, const Palette& palette, const std::vector<std::string>& labels,
                         ActionsOut& out) {
  text_label("Other readings", FontFamily::Proportional, 12.5f, palette.text_faint);
  // Chips and menu both number the readings from 1 in the order of the labels, so either way of
  // choosing queues the same action.
  if (reading_chips_fit(labels, ImGui::GetContentRegionAvail().x)) {
    if (std::optional<size_t> n = chip_row(state, palette, labels, "reading"))
      out.actions.push_back(act::Reading{ScreenRef::numbered(*n)});
    return;
  }
  std::string more = fmt::format("{} more ▾", labels.size());
  // Taken before the button moves the cursor, so that the popup lines up with the button's left
  // edge.
  ImVec2 at = ImGui::GetCursorScreenPos();
  WidgetResponse menu = text_button("readings_menu", more, FontFamily::Proportional, 13, palette.accent);
  record_region(state.screen_record, "readings_menu", menu.rect, current_clip());
  if (menu.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // Opened at the same id level as the BeginPopup below; inside a PushID the name would give
  // another id and the popup would not show.
  if (menu.clicked) ImGui::OpenPopup("##other_readings");
  ImGui::SetNextWindowPos(ImVec2(at.x, menu.rect.bottom + 2));
  ImGui::SetNextWindowSizeConstraints(ImVec2(520, 0), ImVec2(FLT_MAX, FLT_MAX));
  if (ImGui::BeginPopup("##other_readings")) {
    for (size_t i = 0; i < labels.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Button(labels[i].c_str())) {
        out.actions.push_back(act::Reading{ScreenRef::numbered(i + 1)});
        // A plain button does not close the popup it sits in, so this does.
        ImGui::CloseCurrentPopup();
      }
      ImGui::PopID();
    }
    ImGui::EndPopup();
  }
}

}  // namespace

void show_reading_panel(AppState& state, const Palette& palette, const Reading& reading, const CapabilityPage& page,
                        ActionsOut& out) {
  // Tightens the rows to 4 points apart for the whole panel; every path must reach the PopStyleVar
  // at the end, so a return added in between would unbalance the style stack.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 4));
  const float width = ImGui::GetContentRegionAvail().x;
  // Both model and key must match, as the page may show one of the other readings instead.
  bool is_read = reading.capability.model == page.model.id && reading.capability.key == page.id;
  show_question_row(state, palette, out);
  const ReadingShown shown = reading_shown(reading, is_read, page.answer ? &*page.answer : nullptr);
  show_reading_status(palette, reading, is_read, page, shown);
  if (shown.message) wrapped_label(reading.message, FontFamily::Proportional, 14.5f, palette.alert, width);
  // The order of these labels fixes the numbers that the chosen reading is queued under.
  std::vector<std::string> labels;
  for (const SearchHit* hit : alternatives_except(reading, page.model.id, page.id))
    labels.push_back(other_reading_label(*hit, page.model.id));
  if (!labels.empty()) show_other_readings(state, palette, labels, out);
  ImGui::PopStyleVar();
}

// The caller must make sure that unread_question is set. `close` and `chosen` are written only on
// a click, so they must hold their defaults beforehand.
void show_not_read_banner(AppState& state, const Palette& palette, bool& close, std::optional<size_t>& chosen) {
  const UnreadQuestion& unread = *state.unread_question;
  ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float row_height = line_height(FontFamily::Bold, 15);
  text_label("This question was not read", FontFamily::Bold, 15, palette.alert);
  if (close_cross(palette, at.x + width, at.y, row_height)) close = true;
  // Returns from the cross to the row's start and reserves the full row, so the question is drawn
  // below the title.
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(width, row_height));
  cut_label(state.last_question, FontFamily::MathIt, 14.5f, palette.text_muted, width, true);
  wrapped_label(unread.message, FontFamily::Proportional, 14.5f, palette.text_main, width);
  if (unread.closest.empty()) return;
  gap(2);
  text_label("Closest capabilities:", FontFamily::Proportional, 12.5f, palette.text_muted);
  std::vector<std::string> names;
  std::optional<size_t> selected;
  // Null when the page is not a capability page, which leaves no chip marked.
  const auto* page = std::get_if<CapabilityPage>(&state.page);
  for (size_t i = 0; i < unread.closest.size(); ++i) {
    const SearchHit& hit = unread.closest[i];
    names.push_back(hit.name);
    if (page && hit.model == page->model.id && hit.key == page->id) selected = i;
  }
  // `selected` is an index from 0, while `chosen` gets a number from 1.
  if (std::optional<size_t> n = chip_row(state, palette, names, "closest", selected)) chosen = n;
  wrapped_label("The first one is open below with its worked example: edit the inputs, the answer follows.",
                FontFamily::Proportional, 12, palette.text_faint, width);
}

}  // namespace vq
