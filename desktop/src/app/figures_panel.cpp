// The figures card: the answer's figures in a grid when they fit at a useful
// size, else behind tabs one at a time. Every picture shown is drawn again
// on a worker at the pixel width it is shown at, for the current theme.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <fmt/format.h>

#include "app/page_panels.h"
#include "app/panel_layout.h"
#include "app/panel_widgets.h"
#include "app/state.h"
#include "automation/lookup.h"
#include "compute/compute.h"
#include "compute/figure_draw.h"

namespace vq {
namespace {

constexpr float kGridGap = 12;
// Narrower grid cells than this make several figures go behind tabs.
constexpr float kSmallestUsefulWidth = 250;
// Strip at the top of a grid cell that holds the title; the picture gets the height below it.
constexpr float kTitleHeight = 24;

void show_heading(const Palette& palette, size_t figures) {
  ScreenRect row = card_heading_row();
  auto centred = [&](float h) { return row.top + (row.height() - h) / 2; };
  ImGui::SetCursorScreenPos(ImVec2(row.left, centred(line_height(FontFamily::Bold, 15))));
  text_label("Figures", FontFamily::Bold, 15, palette.text_main);
  // Without figures neither the count nor the hint appears, as there is nothing to click.
  if (figures > 0) {
    float x = last_item_rect().right + ImGui::GetStyle().ItemSpacing.x;
    ImGui::SetCursorScreenPos(ImVec2(x, centred(line_height(FontFamily::Proportional, 12))));
    text_label(fmt::format("{}", figures), FontFamily::Proportional, 12, palette.text_faint);
    const char* hint = "click a figure to enlarge";
    float w = text_width(FontFamily::Proportional, 12, hint);
    ImGui::SetCursorScreenPos(ImVec2(row.right - w, centred(line_height(FontFamily::Proportional, 12))));
    text_label(hint, FontFamily::Proportional, 12, palette.text_faint);
  }
  end_card_heading_row(row);
}

void show_message(const Palette& palette, bool computing, std::string_view message) {
  ScreenRect row = card_heading_row();
  float x = row.left;
  if (computing) {
    ImGui::SetCursorScreenPos(ImVec2(x, row.top + (row.height() - 16) / 2));
    spinner(16, palette.text_faint);
    x = last_item_rect().right + ImGui::GetStyle().ItemSpacing.x;
  }
  ImGui::SetCursorScreenPos(ImVec2(x, row.top + (row.height() - line_height(FontFamily::Proportional, 14.5f)) / 2));
  text_label(message, FontFamily::Proportional, 14.5f, palette.text_faint);
  end_card_heading_row(row);
}

// The order matters: a running computation is reported first, whatever answer is still held, and
// the missing answer is ruled out before the last line dereferences it.
std::string_view figures_message(const CapabilityPage& page) {
  if (page.computing) return "Drawing the figures";
  if (!page.answer) return "The figures appear with the answer.";
  return page.answer->solved ? "No figure is drawn for these inputs." : "No figure: these inputs were not computed.";
}

// What the cells of one frame share. It holds references, clip included, so it must not outlive
// the call that draws the card.
struct CellContext {
  AppState& state;
  FrameContext& ctx;
  const Palette& palette;
  const ScreenRect& clip;
  ActionsOut& out;
  bool grid;
};

void show_cell(CellContext& c, FigureSlot& slot, size_t index, ScreenRect cell) {
  const Palette& palette = c.palette;
  if (c.grid) {
    // Only the grid writes a title here; behind tabs, the tab already carries it. The cell is
    // passed by value, so moving its top does not affect the caller.
    paint_line_text(cell.left + 2, cell.top + 2, slot.figure.title, 13.5f, palette.text_muted, cell.width() - 4, true);
    cell.top += kTitleHeight;
  }
  float nw = slot.size.width, nh = slot.size.height;
  // The largest scale at which the whole figure fits: a 600 by 300 figure in a space 300 wide and
  // 200 high gets the smaller of 0.5 and 0.67, so it is shown at 300 by 150. The height counts as
  // at least 40 and the scale stays at 0.05 or more, so a tiny card never yields a zero or
  // negative size.
  float s = std::max(std::min(cell.width() / nw, (std::max(cell.bottom, cell.top + 40) - cell.top) / nh), 0.05f);
  float w = s * nw, h = s * nh;
  ScreenRect picture{cell.left + (cell.width() - w) / 2, cell.top, cell.left + (cell.width() + w) / 2, cell.top + h};

  // The picture answers clicks within the card.
  ScreenRect reacting = intersect(picture, c.clip);
  bool hovered = false, clicked = false;
  // A picture wholly outside the clip gets no button, since ImGui does not accept one of zero
  // size.
  if (!reacting.empty()) {
    ImGui::SetCursorScreenPos(ImVec2(reacting.left, reacting.top));
    ImGui::PushID(static_cast<int>(index));
    // With the generation in the ID, the figures of a new answer are new widgets, and a press
    // begun on an old figure cannot end as a click on its successor.
    ImGui::PushID(static_cast<int>(c.state.compute_generation));
    clicked = ImGui::InvisibleButton("##figure", ImVec2(reacting.width(), reacting.height()));
    hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    ImGui::PopID();
  }
  record_region(c.state.screen_record, fmt::format("figure:{}", index + 1), picture, c.clip);

  // The box spans the cell's full width but only the picture's height. It is painted first, so
  // that the picture lies on top.
  ScreenRect well{cell.left, cell.top, cell.right, cell.top + h};
  paint_box(well, palette.box_fill, hovered ? at_percent(palette.accent, 60) : palette.border, 10);

  // Runs in each frame that draws the cell, so a change of size, pixel density or theme reaches
  // the worker call without further notice.
  unsigned wanted = figure_pixel_width(w, c.ctx.pixels_per_point);
  start_figure_worker(slot.thumbnail, slot.figure.svg, nw, wanted, c.state.dark, c.state.compute_generation, index,
                      false, c.state.worker_sender, c.state.repaint);

  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (slot.thumbnail.texture) {
    // A texture whose id is 0 draws nothing; the failure message is kept for a slot without any
    // texture.
    if (uint64_t id = (*slot.thumbnail.texture)->id(); id != 0)
      dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(id)), ImVec2(picture.left, picture.top),
                   ImVec2(picture.right, picture.bottom));
  } else {
    const char* failed = "This figure could not be drawn.";
    float tw = text_width(FontFamily::Proportional, 13, failed);
    float th = line_height(FontFamily::Proportional, 13);
    paint_text_run(dl, FontFamily::Proportional, 13, picture.left + (picture.width() - tw) / 2,
                   picture.top + (picture.height() - th) / 2, palette.alert, failed);
  }
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (!slot.figure.caption.empty()) hover_text(shown_caption(c.state, slot.figure.caption));
  }
  // The click is only queued, so the list of figures does not change while the cells are being
  // drawn. Numbered references count from 1.
  if (clicked) c.out.actions.push_back(act::Enlarge{ScreenRef::numbered(index + 1)});
}

}  // namespace

void show_figures_panel(AppState& state, FrameContext& ctx, const Palette& palette, const ScreenRect& rect,
                        CapabilityPage& page, ActionsOut& out) {
  begin_card(state, "##figures_card", rect, palette, "figures");
  const ScreenRect clip = intersect(card_clip(rect), current_clip());
  const size_t n = page.figures.size();
  show_heading(palette, n);
  // Returns before front() is called on the empty list; the card has to be ended on this path too.
  if (n == 0) {
    show_message(palette, page.computing, figures_message(page));
    end_card();
    return;
  }
  ImVec2 origin = ImGui::GetCursorScreenPos();
  ImVec2 avail = ImGui::GetContentRegionAvail();
  const ScreenRect area{origin.x, origin.y, origin.x + avail.x, origin.y + avail.y};
  const FigureSlot& first = page.figures.front();
  // The first figure's proportions stand for all: 600 by 450 gives 0.75. Each cell still fits its
  // own figure.
  FigureGrid grid = best_figure_grid(n, first.size.height / first.size.width, area.width(), area.height());
  // A single figure is never put behind a tab, however narrow. Three figures go behind tabs at a
  // cell width of 240 and stay in the grid at 250.
  bool tabs = n > 1 && grid.width < kSmallestUsefulWidth;
  state.screen_record.one_figure_at_a_time = tabs;
  CellContext cells{state, ctx, palette, clip, out, !tabs};

  if (tabs) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float x = area.left, y = area.top, bottom = area.top;
    for (size_t k = 0; k < n; ++k) {
      std::string title = figure_tab_title(page.figures[k].figure.title);
      float w = text_width(FontFamily::Proportional, 13, title) + 2 * ImGui::GetStyle().FramePadding.x;
      // The first tab of a row stays even if it is too wide, which avoids empty rows. With 300
      // available, tabs of 120 and a spacing of 8, the third would end at 376 and so starts a new
      // row.
      if (x > area.left && x + w > area.right) {
        x = area.left;
        y = bottom + 6;
      }
      ImGui::SetCursorScreenPos(ImVec2(x, y));
      ImGui::PushID(static_cast<int>(k));
      WidgetResponse tab = tab_button(palette, title, k == page.selected_figure);
      ImGui::PopID();
      record_region(state.screen_record, fmt::format("figure_tab:{}", k + 1), tab.rect, clip);
      if (tab.clicked) out.actions.push_back(act::Figure{ScreenRef::numbered(k + 1)});
      x = tab.rect.right + spacing;
      // Keeps the lowest edge of the tabs so far; the next row and the picture are placed below
      // it.
      bottom = std::max(bottom, tab.rect.bottom);
    }
    // The selection may lie beyond the last figure, in which case the last one is shown. There are
    // at least two figures here, so n - 1 cannot wrap.
    size_t shown = std::min(n - 1, page.selected_figure);
    show_cell(cells, page.figures[shown], shown, {area.left, bottom + 10, area.right, area.bottom});
  } else {
    float columns = static_cast<float>(grid.columns), rows = static_cast<float>(grid.rows);
    // There is one gap fewer than there are columns: 812 across two columns gives cells 400 wide.
    float cell_w = (area.width() - kGridGap * (columns - 1)) / columns;
    float cell_h = (area.height() - kGridGap * (rows - 1)) / rows;
    for (size_t k = 0; k < n; ++k) {
      // Fills row by row: with 3 columns, the fifth figure (k = 4) lands in the second column of
      // the second row.
      float col = static_cast<float>(k % grid.columns), row = static_cast<float>(k / grid.columns);
      float x0 = area.left + col * (cell_w + kGridGap), y0 = area.top + row * (cell_h + kGridGap);
      show_cell(cells, page.figures[k], k, {x0, y0, x0 + cell_w, y0 + cell_h});
    }
  }
  // The cells were placed by moving the cursor freely. Going back and reserving the whole area
  // gives the card its content size; the minimum of 1 keeps the item from being empty.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(std::max(area.width(), 1.0f), std::max(area.height(), 1.0f)));
  end_card();
}

}  // namespace vq
