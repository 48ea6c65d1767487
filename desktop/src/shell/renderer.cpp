#include "shell/renderer.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "shell/datadir.h"
#include "shell/files.h"
#include "shell/text.h"

namespace vq {
namespace {

// The slot of the renderer in use: one byte, 255 while no attempt was made.
// An atomic byte needs no lock, so the crash handler can read it whatever
// state the crashing thread left behind.
constexpr uint8_t kNoRenderer = 255;
std::atomic<uint8_t> current_slot{kNoRenderer};

constexpr Renderer kPreferred[] = {Renderer::Dx12, Renderer::Vulkan, Renderer::GlNative};

void add_once(std::vector<Renderer>& list, Renderer r) {
  for (Renderer x : list)
    if (x == r) return;
  list.push_back(r);
}

}  // namespace

std::string_view renderer_name(Renderer r) {
  switch (r) {
    case Renderer::Dx12: return "dx12";
    case Renderer::Vulkan: return "vulkan";
    case Renderer::Gl: return "gl";
    case Renderer::GlNative: return "glnative";
  }
  return "glnative";
}

std::optional<Renderer> parse_renderer(std::string_view text) {
  struct Name { std::string_view name; Renderer renderer; };
  static constexpr Name names[] = {
      {"dx12", Renderer::Dx12},     {"d3d12", Renderer::Dx12},  {"directx", Renderer::Dx12},
      {"vulkan", Renderer::Vulkan}, {"vk", Renderer::Vulkan},   {"gl", Renderer::Gl},
      {"gles", Renderer::Gl},       {"glnative", Renderer::GlNative}, {"opengl", Renderer::GlNative},
  };
  std::string_view t = trim_white_space(text);
  for (const Name& n : names)
    if (equals_lowered_ascii(t, n.name)) return n.renderer;
  return std::nullopt;
}

std::vector<Renderer> parse_avoided_renderers(std::string_view text) {
  std::vector<Renderer> out;
  for_each_avoided_renderer(text, [&](Renderer r) { out.push_back(r); });
  return out;
}

std::string avoided_renderers_text(const std::vector<Renderer>& list) {
  std::string text = "avoid=";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += ',';
    text += renderer_name(list[i]);
  }
  text += '\n';
  return text;
}

std::vector<Renderer> read_avoided_renderers() {
  // Only a plain file holds notes: a pipe or a device at that path would hold
  // up the start or never end.
  const std::filesystem::path path = renderer_notes_path();
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {};
  BasicResult<FileBytes, std::string> notes = read_whole_file(path);
  if (!notes.ok()) return {};
  return parse_avoided_renderers(notes->bytes);
}

void write_avoided_renderers(const std::vector<Renderer>& list) {
  // Notes that cannot be written cost the next start no more than a renderer
  // tried again, so the failure is not reported.
  BasicResult<Unit, std::string> wrote = write_whole_file(renderer_notes_path(), avoided_renderers_text(list));
  static_cast<void>(wrote);
}

RendererOrder renderer_order(const std::optional<std::string>& chosen,
                             const std::optional<std::string>& environment,
                             const std::vector<Renderer>& avoided) {
  RendererOrder result;
  // A chosen text that names nothing is ignored, and the variable with it.
  const std::optional<std::string>& text = chosen ? chosen : environment;
  if (text)
    if (std::optional<Renderer> r = parse_renderer(*text)) result.order.push_back(*r);
  std::vector<Renderer> preferred;
  for (Renderer r : kPreferred) {
    bool is_avoided = false;
    for (Renderer a : avoided) is_avoided = is_avoided || a == r;
    if (!is_avoided) preferred.push_back(r);
  }
  if (preferred.empty()) {
    result.rewrite_notes = true;
    preferred.assign(std::begin(kPreferred), std::end(kPreferred));
  }
  for (Renderer r : preferred) add_once(result.order, r);
  for (Renderer r : kPreferred) add_once(result.order, r);
  return result;
}

std::vector<Renderer> renderer_order(const std::optional<std::string>& chosen) {
  std::optional<std::string> environment;
  if (const char* v = std::getenv("VELQOR_RENDERER")) environment = std::string(v);
  RendererOrder result = renderer_order(chosen, environment, read_avoided_renderers());
  if (result.rewrite_notes) write_avoided_renderers({});
  return result.order;
}

std::optional<Renderer> current_renderer() {
  uint8_t v = current_slot.load();
  if (v > static_cast<uint8_t>(Renderer::GlNative)) return std::nullopt;
  return static_cast<Renderer>(v);
}

void set_current_renderer(Renderer r) { current_slot.store(static_cast<uint8_t>(r)); }

}  // namespace vq
