// The About box: the product, what the model holds, that everything is
// computed on this computer, the keys, the renderer and the data folder,
// the credits of the fonts and of WordNet, and its Close button.
#include <imgui.h>

#include <fmt/format.h>

#include "app/panel_widgets.h"
#include "app/panels.h"
#include "app/state.h"
#include "data/model_store.h"
#include "shell/datadir.h"
#include "shell/product.h"

namespace vq {
namespace {

// Both the wrapping of the text and the right edge of the Close button are measured from this
// width.
constexpr float kColumnWidth = 460;

std::string_view renderer_display_name(std::optional<Renderer> renderer) {
  // No renderer may be set, so the optional is tested before it is read.
  if (!renderer) return "none";
  switch (*renderer) {
    case Renderer::Dx12: return "Direct3D 12";
    case Renderer::Vulkan: return "Vulkan";
    case Renderer::Gl: return "OpenGL ES";
    case Renderer::GlNative: return "OpenGL";
  }
  // Every named case returns above; this return covers a value outside the enumeration and gives
  // the function a result on every path.
  return "none";
}

std::string counts_line() {
  const std::vector<IndexModel>& catalog = catalog_models();
  size_t capabilities = 0;
  for (const IndexModel& model : catalog)
    for (const IndexTopic& topic : model.topics) capabilities += topic.caps.size();
  // front() is used only when there is exactly one model, so an empty catalog takes the last line
  // and reads "0 models, 0 capabilities."
  if (catalog.size() == 1)
    return fmt::format("{} capabilities in {} topics (model version {}). The maker offers its other models "
                       "separately.",
                       capabilities, catalog.front().topics.size(), catalog.front().version);
  return fmt::format("{} models, {} capabilities.", catalog.size(), capabilities);
}

bool show_about_box(const AppState& state, const Palette& palette) {
  const float w = kColumnWidth;
  auto line = [&](std::string_view text, float size, Rgba colour) {
    wrapped_label(text, FontFamily::Proportional, size, colour, w);
  };
  text_label(product_title(), FontFamily::Bold, 24, palette.accent);
  line(fmt::format("Version {}", kProductVersion), 14.5f, palette.text_muted);
  gap(8);
  line(counts_line(), 14.5f, palette.text_main);
  line("Everything is computed on this computer. The app makes no network connection.", 14.5f, palette.text_main);
  gap(8);
  section_label(palette.text_faint, "Keyboard");
  line("Enter ask · Shift+Enter new line · ↑ ↓ earlier questions · Ctrl+K search · Ctrl+L ask box · Ctrl+Enter "
       "compute · Esc close",
       12.5f, palette.text_muted);
  gap(8);
  section_label(palette.text_faint, "This computer");
  // The spelled-out name comes from current_renderer, the one in brackets from state.renderer.
  line(fmt::format("Drawn with {} ({}).", renderer_display_name(current_renderer()), renderer_name(state.renderer)),
       12.5f, palette.text_muted);
  line(fmt::format("Crash reports and the log: {}", data_dir().string()), 12.5f, palette.text_muted);
  gap(8);
  line("This model needs nothing else to run.", 12.5f, palette.text_muted);
  line("This program carries its own fonts and English words.", 11.5f, palette.text_faint);
  line(kFontCredit, 11.5f, palette.text_faint);
  line(kWordNetCredit, 11.5f, palette.text_faint);
  gap(8);
  // The Close button at the right end of its row.
  ImVec2 at = ImGui::GetCursorScreenPos();
  // ImGui places an item by its left edge, so the button's width, its text and the padding on both
  // sides, must be known before it is drawn. If it came to 51, the button would start 409 from the
  // left of the 460 wide column.
  float bw = text_width(FontFamily::Proportional, 13, "Close") + 2 * ImGui::GetStyle().FramePadding.x;
  ImGui::SetCursorScreenPos(ImVec2(at.x + w - bw, at.y));
  return plain_button(palette.border, palette.text_muted, "Close").clicked;
}

}  // namespace

// True only in a frame in which Close was clicked; nothing here closes the window, so the caller
// has to act on the result.
bool about_window_body(AppState& state, const Palette& palette) { return show_about_box(state, palette); }

}  // namespace vq
