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

// The most bytes a file name may have on most file systems.
inline constexpr size_t kFileNameMax = 255;

// Shortens the name to at most `size` bytes, cut before a character's first
// byte, never inside a character; a shorter name stays as it is.
void shorten_name(std::string& name, size_t size);

// The name a file is written under before it replaces the file at the path:
// "{name}.part" beside it, the name shortened (at a character's start) so
// that it keeps within the 255 bytes a file name may have.
std::filesystem::path temporary_file_path(const std::filesystem::path& path);

// Replaces the file at the path with the bytes: they are written under the
// temporary name beside it, every write and the close checked, and that file
// is then renamed over the path, so that a reader never sees half a file and
// a failure leaves the earlier file as it was (the temporary file is
// removed). The system's error text otherwise.
BasicResult<Unit, std::string> replace_whole_file(const std::filesystem::path& path, std::string_view bytes);

// Makes the folder of the path with all its missing parents: nothing to do
// for a bare name; "could not make {folder}: {cause}" otherwise.
BasicResult<Unit, std::string> make_parent_folder(const std::filesystem::path& path);

// Whether the bytes are UTF-8 text: valid UTF-8 without a NUL byte (a file in
// UTF-16 is neither).
bool is_utf8_text(std::string_view bytes);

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
