// The inputs card: its heading with Compute and Reset, the Find row of a
// relation's form, and one editor per input (label, value field or choice
// box, unit field), edited in place; an edit raises the frame's flag, which
// starts a computation 350 ms later.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <functional>
#include <fmt/format.h>

#include "app/keys.h"
#include "app/page_panels.h"
#include "app/panel_layout.h"
#include "app/panel_widgets.h"
#include "app/state.h"

namespace vq {
namespace {

constexpr float kLabelHeight = 32;
constexpr float kUnitFieldWidth = 58;
constexpr float kEditorSpacing = 6;
constexpr float kColumnGap = 8;

// Gives the width before the button is drawn, which show_heading needs because it places Reset by
// its right edge.
float outline_button_width(std::string_view label) {
  return text_width(FontFamily::Proportional, 13, label) + 2 * ImGui::GetStyle().FramePadding.x;
}

bool enter_pressed() { return key_pressed(kKeyEnter) || key_pressed(kKeyPadEnter); }

void show_heading(AppState& state, const Palette& palette, const ScreenRect& clip, ActionsOut& out) {
  ScreenRect row = card_heading_row();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Gives the top at which an item of height h sits in the middle of the row: a row at 100 that is
  // 36 high puts an item of 28 at 104.
  auto centred = [&](float h) { return row.top + (row.height() - h) / 2; };
  ImGui::SetCursorScreenPos(ImVec2(row.left, centred(line_height(FontFamily::Bold, 15))));
  text_label("Inputs", FontFamily::Bold, 15, palette.text_main);
  float x = last_item_rect().right + spacing;
  if (row.width() > kInputsHintWidth) {
    ImGui::SetCursorScreenPos(ImVec2(x, centred(line_height(FontFamily::Proportional, 12))));
    text_label("the answer follows every change", FontFamily::Proportional, 12, palette.text_faint);
  }
  // From the right: Compute, then Reset.
  const float compute_width = std::max(96.0f, text_width(FontFamily::Bold, 14.5f, "Compute") +
                                                  2 * ImGui::GetStyle().FramePadding.x);
  float compute_x = row.right - compute_width;
  ImGui::SetCursorScreenPos(ImVec2(compute_x, centred(32)));
  WidgetResponse compute = accent_button(palette, "Compute", 96, 32, true);
  if (compute.hovered) hover_text("Ctrl+Enter");
  record_region(state.screen_record, "compute_button", compute.rect, clip);
  if (compute.clicked) out.actions.push_back(act::Compute{});

  float reset_x = compute_x - spacing - outline_button_width("Reset");
  ImGui::SetCursorScreenPos(ImVec2(reset_x, centred(28)));
  WidgetResponse reset = plain_button(palette.border, palette.text_muted, "Reset");
  if (reset.hovered) hover_text("Back to the worked example");
  record_region(state.screen_record, "reset_button", reset.rect, clip);
  if (reset.clicked) out.actions.push_back(act::Reset{});
  end_card_heading_row(row);
}

// A choice box whose shown text is painted like the window's other texts;
// `list` draws its entries while it is open. Returns the box's rectangle.
ScreenRect choice_box(const char* id, float width, std::string_view shown, Rgba colour,
                      const std::function<void()>& list) {
  ImGui::SetNextItemWidth(width);
  // The preview text is empty because the caller's text is painted by hand further down. EndCombo
  // belongs inside the branch, as the toolkit allows it only after BeginCombo has returned true.
  if (ImGui::BeginCombo(id, "", ImGuiComboFlags_CustomPreview)) {
    list();
    ImGui::EndCombo();
  }
  ScreenRect rect = last_item_rect();
  // The toolkit ties the preview to the item drawn last, so no other widget may come between the
  // combo and this call. When the box is scrolled out of view it returns false and nothing is
  // painted.
  if (ImGui::BeginComboPreview()) {
    ImVec2 at = ImGui::GetCursorScreenPos();
    paint_text_run(ImGui::GetWindowDrawList(), FontFamily::Proportional, 14.5f, at.x, at.y, colour, shown);
    ImGui::EndComboPreview();
  }
  return rect;
}

void show_find_row(AppState& state, const Palette& palette, CapabilityPage& page, const ScreenRect& clip,
                   ActionsOut& out) {
  ScreenRect row = card_heading_row();
  CapabilityForm& form = page.form;
  std::optional<std::string> before = form.target;
  ImGui::SetCursorScreenPos(ImVec2(row.left, row.top + (row.height() - line_height(FontFamily::Proportional, 14.5f)) / 2));
  text_label("Find", FontFamily::Proportional, 14.5f, palette.text_muted);
  float x = last_item_rect().right + ImGui::GetStyle().ItemSpacing.x;
  // With 600 points left after the label, 596 is cut to 420. The lower bound keeps the width
  // positive in a narrow card, since the toolkit gives zero and negative item widths meanings of
  // their own.
  float width = std::clamp(row.right - x - 4, 10.0f, 420.0f);
  ImGui::SetCursorScreenPos(ImVec2(x, row.top + (row.height() - ImGui::GetFrameHeight()) / 2));
  ImGui::PushID(page.id.c_str());
  ScreenRect box = choice_box("##find", width, find_box_text(form), palette.text_main, [&] {
    for (size_t i = 0; i < form.inputs.size(); ++i) {
      const CapabilityInput& input = form.inputs[i];
      bool selected = form.target && *form.target == input.name;
      // Identifying entries by index keeps two with the same text from sharing one widget id.
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(find_entry_text(input).c_str(), selected) && !selected) form.target = input.name;
      ImGui::PopID();
    }
  });
  ImGui::PopID();
  record_region(state.screen_record, "find", box, clip);
  // Comparing with the target from before the box was drawn raises the flag only for a real
  // change; choosing the selected entry again starts nothing.
  if (form.target != before) out.input_edited = true;
  end_card_heading_row(row);
  gap(2);
}

// Holds references to locals and parameters of show_inputs_panel, so it must not be kept beyond
// that call.
struct RowContext {
  const Palette& palette;
  ActionsOut& out;
  const std::optional<std::string>& focus;       // keyboard focus
  const std::optional<std::string>& focus_input;  // scroll into view
  std::vector<std::pair<std::string, ScreenRect>>& regions;
};

void show_input_label(const CapabilityInput& input, float width, const Palette& palette) {
  std::string label = input_label_text(input);
  ImVec2 at = ImGui::GetCursorScreenPos();
  // The empty item reserves the cell and gives the hover test something to act on; the texts are
  // then painted over it without becoming items themselves.
  ImGui::Dummy(ImVec2(width, kLabelHeight));
  ScreenRect cell = last_item_rect();
  if (ImGui::IsItemHovered()) hover_text(fmt::format("{}: {}", input.name, label));
  // A row scrolled out of view still takes up its place but skips the measuring and painting of
  // its texts.
  if (!ImGui::IsItemVisible()) return;
  ImGui::PushClipRect(ImVec2(cell.left, cell.top), ImVec2(cell.right, cell.bottom), true);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float name_h = line_height(FontFamily::Monospace, 13.5f);
  paint_text_run(dl, FontFamily::Monospace, 13.5f, at.x, at.y + (kLabelHeight - name_h) / 2, palette.accent,
                 input.name);
  float x = at.x + text_width(FontFamily::Monospace, 13.5f, input.name) + 6;
  float label_h = line_height(FontFamily::Proportional, 12.5f);
  // A meaning too long for the column ends in "…"; the hover text has it whole.
  paint_text_run(dl, FontFamily::Proportional, 12.5f, x, at.y + (kLabelHeight - label_h) / 2, palette.text_muted,
                 fit_with_ellipsis(label, FontFamily::Proportional, 12.5f, cell.right - x));
  ImGui::PopClipRect();
}

// Draws one row by absolute positions from its top left corner, so each part sets its own cursor.
// Edits go straight into input and raise input_edited.
void edit_input_value(CapabilityInput& input, size_t index, RowContext& row) {
  const Palette& palette = row.palette;
  ImVec2 at = ImGui::GetCursorScreenPos();
  float available = ImGui::GetContentRegionAvail().x;
  bool unit_field = input_has_unit_field(input.base_unit);
  InputEditorWidths widths = input_editor_widths(available, unit_field);
  // With both index and name in the id, a field does not take over the toolkit's editing state
  // from a different input that stood at the same index before.
  ImGui::PushID(static_cast<int>(index));
  ImGui::PushID(input.name.c_str());

  show_input_label(input, widths.label, palette);
  float x = at.x + widths.label + kEditorSpacing;
  float field_top = at.y + (kLabelHeight - ImGui::GetFrameHeight()) / 2;
  ImGui::SetCursorScreenPos(ImVec2(x, field_top));
  ImGui::PushStyleColor(ImGuiCol_Text, packed(palette.text_main));
  if (input.type == "choice" || input.type == "boolean") {
    std::vector<std::string> entries = choice_entries(input);
    // A choice box is 16 points wider than a value field, and x below advances by the same sum, so
    // the unit field keeps its distance from the box.
    choice_box("##value", widths.value + 16, choice_box_text(input), palette.text_main, [&] {
      for (size_t i = 0; i < entries.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        // choose_entry runs only on a click, and its result decides whether the click counts as an
        // edit.
        if (ImGui::Selectable(entries[i].c_str(), choice_entry_selected(input, i)) && choose_entry(input, i))
          row.out.input_edited = true;
        ImGui::PopID();
      }
    });
    x += widths.value + 16;
  } else {
    const char* hint = input.type == "vector"   ? "e.g. 1, 2, 3"
                       : input.type == "matrix" ? "e.g. [[1, 2], [3, 4]]"
                       : input.required         ? ""
                                                : "default";
    // Focus goes to the next item drawn, so no other widget may come between this call and the
    // value field.
    if (row.focus && *row.focus == input.name) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(widths.value);
    // An active text field works on the toolkit's own copy of the text, so this check comes before
    // the field is drawn. The id has to be taken here, under the same pushed ids and label as the
    // field.
    reload_if_replaced(ImGui::GetID("##value"), input.value);
    if (ImGui::InputTextWithHint("##value", hint, &input.value)) row.out.input_edited = true;
    // A click elsewhere or Tab also ends an edit, so Enter is tested as well. handle_window_keys
    // skips plain Enter while a widget is active, which leaves this as the one place that queues
    // Compute for it.
    if (ImGui::IsItemDeactivated() && enter_pressed()) row.out.actions.push_back(act::Compute{});
    x += widths.value;
  }
  ImGui::PopStyleColor();

  if (unit_field) {
    ImGui::SetCursorScreenPos(ImVec2(x + kEditorSpacing, field_top));
    ImGui::PushStyleColor(ImGuiCol_Text, packed(palette.text_muted));
    ImGui::SetNextItemWidth(kUnitFieldWidth);
    reload_if_replaced(ImGui::GetID("##unit"), input.unit);
    if (ImGui::InputTextWithHint("##unit", input.base_unit.c_str(), &input.unit)) row.out.input_edited = true;
    if (ImGui::IsItemHovered())
      hover_text(fmt::format("Unit (any unit of the same kind, e.g. {})", input.base_unit));
    ImGui::PopStyleColor();
  }
  ImGui::PopID();
  ImGui::PopID();
  // Goes back to the row's corner and covers its full width with one empty item, so that the row
  // ends at the same height and width whichever fields it held.
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
  ImGui::Dummy(ImVec2(std::max(available, 1.0f), kLabelHeight));
}

// Fills a grid row by row: five inputs in two columns give rows of two, two and one.
void show_input_rows(CapabilityForm& form, RowContext& row) {
  ImVec2 origin = ImGui::GetCursorScreenPos();
  float width = ImGui::GetContentRegionAvail().x - 6;
  std::vector<CapabilityInput*> shown = shown_inputs(form);
  if (shown.empty()) {
    wrapped_label("This capability needs no inputs.", FontFamily::Proportional, 14.5f, row.palette.text_faint,
                  width);
    return;
  }
  size_t columns = input_columns(width + 6);
  // A width of 408 in two columns leaves 400 after the gap of 8, so each column gets 200.
  float column_width = (width - kColumnGap * static_cast<float>(columns - 1)) / static_cast<float>(columns);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  float y = origin.y;
  for (size_t first = 0; first < shown.size(); first += columns) {
    float bottom = y;
    for (size_t c = 0; c < columns && first + c < shown.size(); ++c) {
      CapabilityInput& input = *shown[first + c];
      // The position in form.inputs, not among the shown rows, so a field keeps its id when rows
      // before it appear or disappear. This needs the pointers in shown to point into form.inputs
      // itself.
      size_t index = static_cast<size_t>(&input - form.inputs.data());
      float left = origin.x + static_cast<float>(c) * (column_width + kColumnGap);
      {
        AreaScope cell(left, y, left + column_width);
        edit_input_value(input, index, row);
      }
      ScreenRect rect = last_item_rect();
      if (row.focus_input && *row.focus_input == input.name) {
        ScreenRect visible = current_clip();
        bool inside = rect.top >= visible.top && rect.bottom <= visible.bottom;
        // An input that is already wholly in view does not move the list; otherwise it scrolls
        // just far enough to show the nearer edge.
        if (!inside)
          ImGui::ScrollToRect(window, ImRect(rect.left, rect.top, rect.right, rect.bottom),
                              ImGuiScrollFlags_KeepVisibleEdgeY);
      }
      row.regions.emplace_back("input:" + input.name, rect);
      bottom = std::max(bottom, rect.bottom);
    }
    // The next row starts below the tallest editor of this one.
    y = bottom + 2;
  }
  ImGui::SetCursorScreenPos(ImVec2(origin.x, y));
  // Moving the cursor alone does not extend the content, so an empty item marks its end and the
  // scroll area can reach the last row.
  ImGui::Dummy(ImVec2(std::max(width, 1.0f), 0));
}

}  // namespace

void show_inputs_panel(AppState& state, const Palette& palette, const ScreenRect& rect, CapabilityPage& page,
                       const std::optional<std::string>& focus, ActionsOut& out) {
  begin_card(state, "##inputs_card", rect, palette, "inputs");
  const ScreenRect clip = intersect(card_clip(rect), current_clip());
  show_heading(state, palette, clip, out);
  if (page.form.relation || page.find_open) show_find_row(state, palette, page, clip, out);
  // Taking the request out of the page makes the scroll happen in one frame only; left in place,
  // it would pull the list back whenever the user scrolled away.
  std::optional<std::string> focus_input = std::exchange(page.focus_input, std::nullopt);
  std::vector<std::pair<std::string, ScreenRect>> regions;
  RowContext row{palette, out, focus, focus_input, regions};
  ScreenRect visible;
  begin_scroll_area(state, "inputs", "inputs", 0, 0);
  show_input_rows(page.form, row);
  // Has to be read before end_scroll_area, while the clip is still that of the list. The row
  // regions are held back until the card is closed and then recorded against this rectangle.
  visible = current_clip();
  end_scroll_area(state, "inputs");
  end_card();
  for (const auto& [name, region] : regions) record_region(state.screen_record, name, region, visible);
}

}  // namespace vq
