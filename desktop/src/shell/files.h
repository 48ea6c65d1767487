#pragma once
// Whole files read and written in one call, with the system's error text on
// failure rather than an exception: the recorder's side files, narration,
// courses and the renderer notes all go through these.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vq {

// Writes the whole text to the file (created or truncated); the system's
// error text otherwise.
BasicResult<Unit, std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// The most a whole-file read takes in. Scripts, courses and narration files
// are at most tens of megabytes, so this leaves ample room; what it stops is
// a device or pipe that never ends (/dev/zero, a FIFO fed forever) taking all
// the memory of the machine.
inline constexpr uint64_t kWholeFileLimit = uint64_t{256} << 20;

// The whole content of a file.
struct FileBytes {
  std::string bytes;
};
// The whole content of the file; the system's error text otherwise (a
// folder, say, gives "Is a directory" rather than an exception). More than
// `limit` bytes, from any kind of file, give "the file is larger than 256 MiB"
// (the limit in MiB when it is whole MiB, else "... than {} bytes").
BasicResult<FileBytes, std::string> read_whole_file(const std::filesystem::path& path,
                                                    uint64_t limit = kWholeFileLimit);

// The whole text of a file the modes read as JSON (scripts, courses,
// pronunciation lists): read_whole_file, with a leading UTF-8 byte order mark,
// which some editors write, read as nothing.
BasicResult<FileBytes, std::string> read_text_file(const std::filesystem::path& path,
                                                   uint64_t limit = kWholeFileLimit);

}  // namespace vq
