#include "compute/figure_fonts.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <string_view>

#include "fonts/font_data.h"

namespace vq {
namespace {

// The SVG reader asks for "Times New Roman" when a document names no family.
constexpr const char* kFigureAliases = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Times New Roman</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
</fontconfig>
)";

// Adds a carried face to the configuration. The layout engine opens font
// files by path, so each face lives in an anonymous memory file reached
// through /proc: nothing is written to disk or shared with other users. The
// descriptor stays open for the life of the process, since the path names it.
void add_carried_face(FcConfig* config, std::string_view name) {
  std::span<const unsigned char> bytes = font_data(name);
  if (bytes.empty()) return;
  int fd = ::memfd_create(std::string(name).c_str(), MFD_CLOEXEC);
  if (fd < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      return;
    }
    done += static_cast<size_t>(n);
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()));
}

FcConfig* build_config(std::initializer_list<std::string_view> faces, const char* aliases) {
  FcConfig* config = FcConfigCreate();
  for (std::string_view face : faces) add_carried_face(config, face);
  FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(aliases), FcFalse);
  return config;
}

FcConfig* figure_config() {
  static FcConfig* config = build_config({"sans", "bold", "mono"}, kFigureAliases);
  return config;
}

// A font map of this thread over a configuration; the layout engine's maps
// are not shared between threads. The thread's slot keeps one reference and
// the layout engine's default slot another, each released when the thread ends.
struct ThreadFontMap {
  PangoFontMap* map = nullptr;
  ~ThreadFontMap() {
    if (map != nullptr) g_object_unref(map);
  }
};

void use_config_on_this_thread(ThreadFontMap& slot, FcConfig* config) {
  if (slot.map == nullptr) {
    slot.map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (slot.map == nullptr) return;
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(slot.map), config);
  }
  pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(slot.map));
}

}  // namespace

void use_figure_fonts_on_this_thread() {
  thread_local ThreadFontMap slot;
  use_config_on_this_thread(slot, figure_config());
}

}  // namespace vq
