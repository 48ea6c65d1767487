#pragma once
// The renderers that can draw the window, the order in which they are tried,
// the list of renderers to try last (renderer.txt in the data folder) and the
// slot naming the renderer in use, which the About box and the crash reports
// read.
//
// Everything that the native crash handler calls here (parse_renderer,
// renderer_name, current_renderer, for_each_avoided_renderer) is
// async-signal-safe: no allocation, no lock.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

// In this order; the order is the value's number.
enum class Renderer : uint8_t { Dx12 = 0, Vulkan = 1, Gl = 2, GlNative = 3 };

// The written name: "dx12", "vulkan", "gl", "glnative".
std::string_view renderer_name(Renderer r);

// The renderer an accepted name stands for, after trimming white space and
// lower-casing ASCII letters: "dx12", "d3d12", "directx"; "vulkan", "vk";
// "gl", "gles"; "glnative", "opengl". Anything else, an empty text too, gives
// none.
std::optional<Renderer> parse_renderer(std::string_view text);

// Calls f(Renderer) for every renderer named on a line that starts with
// "avoid=" (exactly, at the very start of the line), in text order,
// duplicates included; pieces between "," that name no renderer are skipped.
// Lines end at "\n", and a "\r" before it is dropped.
template <class F>
void for_each_avoided_renderer(std::string_view text, F&& f);

// Every renderer named on an "avoid=" line of the text, in order.
std::vector<Renderer> parse_avoided_renderers(std::string_view text);
// "avoid=" + the written names joined by "," + "\n"; "avoid=\n" for none.
std::string avoided_renderers_text(const std::vector<Renderer>& list);

// The avoided list of renderer.txt in the data folder; an absent or
// unreadable file gives the empty list.
std::vector<Renderer> read_avoided_renderers();
// Rewrites renderer.txt with the list; a failure to write is ignored.
void write_avoided_renderers(const std::vector<Renderer>& list);

// The renderers to try, in order: the chosen one (the `--renderer` or script
// text; when that is absent, the environment's VELQOR_RENDERER), then dx12,
// vulkan, glnative less the avoided ones, then the avoided ones; gl only when
// chosen. A chosen text that names no renderer is ignored and the variable is
// then not read. When all three are avoided, `rewrite_notes` is set: the file
// is to be rewritten with the empty list.
struct RendererOrder {
  std::vector<Renderer> order;
  bool rewrite_notes = false;
};
RendererOrder renderer_order(const std::optional<std::string>& chosen,
                             const std::optional<std::string>& environment,
                             const std::vector<Renderer>& avoided);
// The same from the launch's renderer text, VELQOR_RENDERER and renderer.txt,
// rewriting the file when all three renderers are avoided.
std::vector<Renderer> renderer_order(const std::optional<std::string>& chosen);

// The renderer of the latest attempt to open the window; none before the first.
std::optional<Renderer> current_renderer();
void set_current_renderer(Renderer r);

// ---- implementation of the template ----

namespace renderer_detail {
// One "avoid=" piece: the renderer it names, or none.
inline std::optional<Renderer> piece(std::string_view p) { return parse_renderer(p); }
}  // namespace renderer_detail

template <class F>
void for_each_avoided_renderer(std::string_view text, F&& f) {
  constexpr std::string_view prefix = "avoid=";
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, prefix.size()) != prefix) continue;
    line.remove_prefix(prefix.size());
    while (true) {
      size_t comma = line.find(',');
      if (auto r = renderer_detail::piece(line.substr(0, comma))) f(*r);
      if (comma == std::string_view::npos) break;
      line.remove_prefix(comma + 1);
    }
  }
}

}  // namespace vq
