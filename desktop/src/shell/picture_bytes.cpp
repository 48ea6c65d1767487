#include "shell/picture_bytes.h"

#include <stb_image_write.h>

namespace vq {
namespace {

void append_bytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

std::optional<PictureFormat> picture_format_named(const std::filesystem::path& path) {
  std::string ext = path.has_filename() ? path.extension().string() : std::string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext == ".png") return PictureFormat::Png;
  if (ext == ".bmp") return PictureFormat::Bmp;
  return std::nullopt;
}

std::optional<std::string> encode_picture(PictureFormat format, uint32_t width, uint32_t height,
                                          const uint8_t* rgba) {
  // The pictures are the window's own: wide areas of one colour, which
  // compress best unfiltered. Unfiltered rows at a low level are written in
  // about a third of the time stb's per-row filter choice takes, and the
  // files come out about a tenth smaller (a 1320 x 860 frame: 42 ms and 250
  // kB against 120 ms and 295 kB; bench/desktop_picture_bench compares the
  // two on drawn figures). The settings are stb's globals, set once.
  static const bool png_settings = [] {
    stbi_write_force_png_filter = 0;
    stbi_write_png_compression_level = 2;
    return true;
  }();
  (void)png_settings;
  std::string bytes;
  int w = static_cast<int>(width), h = static_cast<int>(height);
  int ok = format == PictureFormat::Png ? stbi_write_png_to_func(append_bytes, &bytes, w, h, 4, rgba, w * 4)
                                        : stbi_write_bmp_to_func(append_bytes, &bytes, w, h, 4, rgba);
  if (!ok) return std::nullopt;
  return bytes;
}

}  // namespace vq
