// The explanation card: what the answer means in words, the capability's
// formula typeset from its formula tree (or written from its equation runs),
// its purpose, and the conditions under which it holds, each typeset when it
// has a valid tree. Everything is laid out afresh every frame with the fonts
// of the current pixel density.
#include <imgui.h>

#include <algorithm>

#include "app/formula_lines.h"
#include "app/page_panels.h"
#include "app/panel_widgets.h"
#include "app/state.h"
#include "automation/lookup.h"
#include "compute/answer.h"
#include "math/formula_tree.h"
#include "math/imgui_metrics.h"

namespace vq {
namespace {

// The line's size also sets the line height for the whole equation, so raised and lowered runs do
// not change the spacing.
constexpr float kRunSize = 20;
constexpr float kScriptRunSize = 13.2f;

void heading(std::string_view text, const Palette& palette) { text_label(text, FontFamily::Bold, 15, palette.text_main); }

// Paints the box's items with the baseline's left end at the origin, clipped
// to the rectangle grown by 2 points.
void paint_box_items(const MathBox& box, const ScreenRect& rect, float origin_x, float origin_y, Rgba colour) {
  // The last argument intersects this rectangle with the clip already in force, so the 2 extra
  // points for overhanging glyphs cannot reach outside the scroll area.
  ImGui::PushClipRect(ImVec2(rect.left - 2, rect.top - 2), ImVec2(rect.right + 2, rect.bottom + 2), true);
  paint_math_items(ImGui::GetWindowDrawList(), origin_x, origin_y, box.items, colour);
  ImGui::PopClipRect();
}

// The equation as text runs: superscripts at 13.2 against the line's top,
// subscripts at 13.2 against its bottom, the rest at 20; words wrap at the
// width.
void equation_runs(const std::vector<EquationRun>& runs, const Palette& palette, float width) {
  // A piece of one run on one line. All pieces are placed before any is painted, because the
  // item's height depends on the number of lines.
  struct Placed {
    std::string text;
    float size;
    float x;
    int line;
    uint8_t style;
  };
  std::vector<Placed> placed;
  ImFont* font = family_font(FontFamily::Proportional);
  float x = 0;
  int line = 0;
  for (const EquationRun& run : runs) {
    float size = run.style == 1 || run.style == 2 ? kScriptRunSize : kRunSize;
    // The wrap function takes a scale relative to the font's own size: for a font loaded at 20, a
    // script run gets 0.66.
    float scale = size / font->FontSize;
    const char* s = run.text.data();
    const char* end = s + run.text.size();
    while (s < end) {
      float room = width - x;
      const char* cut = font->CalcWordWrapPositionA(scale, s, end, std::max(room, 1.0f));
      // Without progress in the middle of a line, the run goes on at the start of the next one. At
      // the start of a line the cut is pushed forward instead, so the loop is sure to end.
      if (cut <= s) {
        if (x > 0) {  // nothing fits here: go on on the next line
          ++line;
          x = 0;
          continue;
        }
        cut = s + 1;
      }
      std::string piece(s, static_cast<size_t>(cut - s));
      float w = text_width(FontFamily::Proportional, size, piece);
      placed.push_back({piece, size, x, line, run.style});
      // x carries over to the next run, so a superscript follows its base on the same line.
      x += w;
      s = cut;
      // Text left after a cut means the line was full; the spaces at the break are dropped so that
      // the new line starts flush left.
      if (s < end) {
        ++line;
        x = 0;
        while (s < end && *s == ' ') ++s;
      }
    }
  }
  const float lh = line_height(FontFamily::Proportional, kRunSize);
  const float script_lh = line_height(FontFamily::Proportional, kScriptRunSize);
  ImVec2 at = ImGui::GetCursorScreenPos();
  // An empty equation still takes up one line.
  int lines = placed.empty() ? 1 : placed.back().line + 1;
  ImGui::Dummy(ImVec2(std::max(width, 1.0f), lh * static_cast<float>(lines)));
  // The space is already reserved, so leaving here saves the painting without shifting what
  // follows in the scroll area.
  if (!ImGui::IsItemVisible()) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (const Placed& p : placed) {
    float top = at.y + lh * static_cast<float>(p.line);
    // A subscript's bottom meets the line's bottom: with line heights of 24 and 16 it starts 8
    // below the top.
    float y = p.style == 1 ? top : p.style == 2 ? top + lh - script_lh : top;
    paint_text_run(dl, FontFamily::Proportional, p.size, at.x + p.x, y, palette.text_main, p.text);
  }
}

void formula_frame_body(const CapData& data, const Palette& palette, const MathContext& context) {
  const float available = ImGui::GetContentRegionAvail().x;
  // A result from check_formula_tree means the tree cannot be used, and the text runs take its
  // place. The presence of math is tested first because it is dereferenced next.
  if (!data.math || check_formula_tree(*data.math)) {
    equation_runs(data.eq, palette, available);
    return;
  }
  const float W = std::max(available, 80.0f);
  for (const MathBox& line : formula_lines(context, *data.math, available)) {
    ImVec2 at = ImGui::GetCursorScreenPos();
    // The item is never wider than W, and painting is clipped to it, so an overlong line cannot
    // widen the scroll area. Of the 4 extra points 2 lie above: with height 14 and depth 5 the
    // item is 23 high, its baseline 16 down, and 2 points remain below.
    ImGui::Dummy(ImVec2(std::max(std::min(line.width, W), 1.0f), line.height + line.depth + 4));
    if (ImGui::IsItemVisible())
      paint_box_items(line, last_item_rect(), at.x, at.y + 2 + line.height, palette.text_main);
  }
}

void condition_row(const JsonValue& condition, const JsonValue* tree, const Palette& palette,
                   const MathContext& context) {
  ImVec2 at = ImGui::GetCursorScreenPos();
  float available = ImGui::GetContentRegionAvail().x;
  text_label("•", FontFamily::Proportional, 14.5f, palette.accent);
  float x = last_item_rect().right + ImGui::GetStyle().ItemSpacing.x;
  // What remains of the row right of the bullet: with 300 available and the text starting 15 in,
  // 285.
  float width = at.x + available - x;
  ImGui::SetCursorScreenPos(ImVec2(x, at.y));
  if (tree != nullptr) {
    const float W = std::max(width, 80.0f);
    MathBox box = condition_box(context, *tree, width);
    ImVec2 top = ImGui::GetCursorScreenPos();
    // One extra point above and one below the box, matching the offset of the baseline in the
    // painting call.
    ImGui::Dummy(ImVec2(std::max(std::min(box.width, W), 1.0f), box.height + box.depth + 2));
    if (ImGui::IsItemVisible()) paint_box_items(box, last_item_rect(), top.x, top.y + 1 + box.height, palette.text_main);
  } else {
    // A condition that is not a string is shown as its JSON text.
    std::string text = condition.is_string() ? condition.as_string() : json_write(condition).text;
    wrapped_label(text, FontFamily::Proportional, 14.5f, palette.text_main, width);
  }
}

void details_panel_body(const CapabilityPage& page, const Palette& palette, bool for_question) {
  ImVec2 origin = ImGui::GetCursorScreenPos();
  AreaScope content(origin.x, origin.y, origin.x + ImGui::GetContentRegionAvail().x - 6);
  // Measured after the scope has narrowed the content by 6 points, so wrapped text uses the
  // reduced width.
  const float width = ImGui::GetContentRegionAvail().x;
  // Comes before the test for data, so a solved answer is explained even when the page has no
  // capability data.
  if (page.answer && page.answer->solved && page.answer->explanation) {
    heading("What this means", palette);
    gap(2);
    if (for_question)
      wrapped_label(kWorkedExampleExplanationNote, FontFamily::Proportional, 13.5f, palette.text_muted, width);
    wrapped_label(*page.answer->explanation, FontFamily::Proportional, 14.5f, palette.text_main, width);
    gap(12);
  }
  if (page.data == nullptr) return;
  const CapData& data = *page.data;
  // The context is built on this measurer, so it must live until the last condition has been
  // drawn.
  std::unique_ptr<TextMeasurer> fonts = imgui_text_measurer(
      FormulaFonts{family_font(FontFamily::Math), family_font(FontFamily::MathIt), family_font(FontFamily::MathBf),
                   family_font(FontFamily::Proportional)});
  MathContext context{*fonts, palette.text_main, palette.text_main};
  if (!data.eq.empty() || data.math) {
    heading("Formula", palette);
    gap(2);
    {
      // The inner block ends the frame before the gap is added, which keeps the gap outside the
      // box.
      FrameBox frame(BoxStyle{palette.box_fill, std::nullopt, 1, 10, 14, 14, 10, 10});
      formula_frame_body(data, palette, context);
    }
    gap(8);
  }
  if (!data.purpose.empty()) {
    wrapped_label(data.purpose, FontFamily::Proportional, 14.5f, palette.text_muted, width);
    gap(8);
  }
  if (!data.conditions.empty()) {
    section_label(palette.text_faint, "Holds when");
    for (size_t i = 0; i < data.conditions.size(); ++i) {
      const JsonValue* tree = nullptr;
      // cond_math may be shorter than the conditions or have empty or null entries; each of these,
      // like an invalid tree, leaves the pointer null, and the row falls back to text.
      if (i < data.cond_math.size() && data.cond_math[i] && !data.cond_math[i]->is_null() &&
          !check_formula_tree(*data.cond_math[i]))
        tree = &*data.cond_math[i];
      ImGui::PushID(static_cast<int>(i));
      condition_row(data.conditions[i], tree, palette, context);
      ImGui::PopID();
    }
  }
}

}  // namespace

void show_details_panel(AppState& state, const Palette& palette, const ScreenRect& rect, const CapabilityPage& page) {
  // The scroll area lies inside the card, so the two are closed in reverse order.
  begin_card(state, "##explanation_card", rect, palette, "explanation");
  begin_scroll_area(state, "details", "explanation", 0, 0);
  details_panel_body(page, palette, worked_example_for_question(state));
  end_scroll_area(state, "explanation");
  end_card();
}

}  // namespace vq
