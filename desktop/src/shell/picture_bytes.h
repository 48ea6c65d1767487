#pragma once
// Pictures encoded in memory as the bytes of a PNG or BMP file, for the
// writers that put a file in place whole (screenshots, recorded frames,
// course thumbnails and contact sheets).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vq {

enum class PictureFormat { Png, Bmp };

// The format a picture's file name asks for by its extension, in any case:
// ".png" or ".bmp"; none for any other extension and for none.
std::optional<PictureFormat> picture_format_named(const std::filesystem::path& path);

// The 8-bit RGBA picture (rows of width × 4 bytes, top row first) as the
// bytes of a file of the format; none when the encoder fails.
std::optional<std::string> encode_picture(PictureFormat format, uint32_t width, uint32_t height,
                                          const uint8_t* rgba);

}  // namespace vq
