/*
 * Turns PNG and BMP files into RGBA pixel maps through stb_image, and pixel maps back into PNG
 * files. Reading takes the whole file into memory, checks its format and size, then decodes it
 * into a buffer that is copied into the map and freed. Writing checks the map's size first,
 * encodes it in memory and only then touches the file.
 */
#include "course/picture.h"

#include <stb_image.h>

#include <limits>

#include "base/numtext.h"
#include "shell/files.h"
#include "shell/picture_bytes.h"

namespace vq {
namespace {

// The extension without its dot, in the case it is written in: "a.PNG" gives "PNG", which is why
// the callers compare with equals_ascii_lower. A name without one gives an empty text, which
// matches no format.
std::string extension_of(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  return ext.empty() ? ext : ext.substr(1);
}

bool starts_with(const std::string& bytes, std::string_view signature) {
  return bytes.size() >= signature.size() && bytes.compare(0, signature.size(), signature) == 0;
}

}  // namespace

BasicResult<PixelMap, std::string> read_picture(const std::filesystem::path& path) {
  auto fail = [&](const std::string& why) { return "could not read " + shown_name(path) + ": " + why; };
  BasicResult<FileBytes, std::string> file = read_whole_file(path);
  if (!file.ok()) return fail(file.error());
  const std::string& bytes = file->bytes;
  // The extension names the format; the content must then be of it (the
  // decoder itself would take any format it recognises).
  std::string ext = extension_of(path);
  bool png = equals_ascii_lower(ext, "png"), bmp = equals_ascii_lower(ext, "bmp");
  if (!png && !bmp) return fail("unknown image format");
  if (png && !starts_with(bytes, std::string_view("\x89PNG\r\n\x1a\n", 8))) return fail("not a PNG file");
  if (bmp && !starts_with(bytes, "BM")) return fail("not a BMP file");
  // The decoder takes the length as an int, which the cast below could not hold for a larger file.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return fail("file too large");
  int w = 0, h = 0, channels = 0;
  // The last argument asks for four channels whatever the file holds; the copy of w * h * 4 bytes
  // below relies on it.
  stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                        &w, &h, &channels, 4);
  if (!data) return fail(stbi_failure_reason() ? stbi_failure_reason() : "the picture could not be decoded");
  if (w <= 0 || h <= 0) {
    stbi_image_free(data);
    return std::string("empty picture");
  }
  PixelMap map{static_cast<uint32_t>(w), static_cast<uint32_t>(h), {}};
  map.data.assign(data, data + size_t(w) * size_t(h) * 4);
  stbi_image_free(data);
  return map;
}

BasicResult<Unit, std::string> write_picture(const std::filesystem::path& path, const PixelMap& map) {
  uint64_t need = 0;
  // The encoder gets a bare pointer, so the map must hold width * height * 4 bytes, computed
  // without wrapping; extra bytes are allowed. The width limit keeps a row of width * 4 bytes
  // within an int.
  if (__builtin_mul_overflow(uint64_t{map.width}, uint64_t{map.height}, &need) ||
      __builtin_mul_overflow(need, uint64_t{4}, &need) || map.data.size() < need ||
      map.width > static_cast<uint32_t>(std::numeric_limits<int>::max() / 4) ||
      map.height > static_cast<uint32_t>(std::numeric_limits<int>::max()))
    return std::string("picture size");
  auto fail = [&](const std::string& why) { return "could not write " + shown_name(path) + ": " + why; };
  if (!equals_ascii_lower(extension_of(path), "png")) return fail("unknown image format");
  std::optional<std::string> bytes = encode_picture(PictureFormat::Png, map.width, map.height, map.data.data());
  if (!bytes) return fail("the PNG encoder failed");
  // Written whole before it replaces an earlier picture of that name.
  BasicResult<Unit, std::string> written = replace_whole_file(path, *bytes);
  if (!written.ok()) return fail(written.error());
  return Unit{};
}

}  // namespace vq
