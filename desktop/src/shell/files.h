#pragma once
// Whole files read and written in one call, with the system's error text on
// failure rather than an exception: the recorder's side files, narration,
// courses and the renderer notes all go through these.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vq {

// Writes the whole text to the file (created or truncated); the system's
// error text otherwise.
BasicResult<Unit, std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// The whole content of a file.
struct FileBytes {
  std::string bytes;
};
// The whole content of the file; the system's error text otherwise (a
// folder, say, gives "Is a directory" rather than an exception).
BasicResult<FileBytes, std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace vq
