#include "shell/picture_bytes.h"

#include <stb_image_write.h>

namespace vq {
namespace {

void append_bytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

std::optional<std::string> encode_picture(PictureFormat format, uint32_t width, uint32_t height,
                                          const uint8_t* rgba) {
  std::string bytes;
  int w = static_cast<int>(width), h = static_cast<int>(height);
  int ok = format == PictureFormat::Png ? stbi_write_png_to_func(append_bytes, &bytes, w, h, 4, rgba, w * 4)
                                        : stbi_write_bmp_to_func(append_bytes, &bytes, w, h, 4, rgba);
  if (!ok) return std::nullopt;
  return bytes;
}

}  // namespace vq
