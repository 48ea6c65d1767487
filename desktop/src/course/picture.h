#pragma once
// Picture files of the course runner: frames that ffmpeg extracts from a
// lesson video, and the thumbnail and contact sheet written from them.
#include <filesystem>
#include <string>

#include "base/result.h"
#include "record/pixel_map.h"

namespace vq {

// A PNG or BMP file (chosen by its extension, checked against its first
// bytes) as 8-bit RGBA. Errors: "could not read {}: {}", "empty picture".
BasicResult<PixelMap, std::string> read_picture(const std::filesystem::path& path);

// The map as an 8-bit RGBA PNG (the path must end in ".png"), written whole
// before it replaces an earlier file of that name (replace_whole_file).
// Errors: "picture size" when the map holds too few bytes, "could not write
// {}: {}" (an earlier file left as it was).
BasicResult<Unit, std::string> write_picture(const std::filesystem::path& path, const PixelMap& map);

}  // namespace vq
