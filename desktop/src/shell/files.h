#pragma once
// Whole files read and written in one call, with the system's error text on
// failure rather than an exception: the recorder's side files, narration,
// courses and the renderer notes all go through these.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// A name beside the path that no one else holds, for what is written before
// it takes the path's name: "{name}.part-{six letters or digits}" (with
// `extension` after it when given, say ".wav" for a program that picks its
// format by the name), the name shortened at a character's start so that it
// keeps within a file name's 255 bytes. The letters are drawn at random, so
// the name cannot be foreseen; the callers below make it exclusively.
std::filesystem::path staging_name(const std::filesystem::path& path, std::string_view extension = {});

// A file made beside the path under a staging_name that was free (created
// exclusively: never an existing file, nor where a link points), open for
// writing; the system's error text otherwise.
struct StagedFile {
  std::filesystem::path path;
  int fd = -1;
};
BasicResult<StagedFile, std::string> create_staged_file(const std::filesystem::path& beside);

// A folder made beside the path under a staging_name that was free, for
// files made together and moved onto their names together; the system's
// error text otherwise.
BasicResult<std::filesystem::path, std::string> make_staging_folder(const std::filesystem::path& beside);

// Closes a staged file and renames it onto the path; when the close (a file
// system may report a failed write only then) or the rename fails, the
// staged file is removed and the path left as it was, with the system's
// error text.
BasicResult<Unit, std::string> put_staged_file(StagedFile staged, const std::filesystem::path& path);
// Closes and removes a staged file that is not to be kept.
void discard_staged_file(StagedFile staged);

// Replaces the file at the path with the bytes: they are written into a
// staged file beside it, every write and the close checked, and that file is
// then renamed over the path, so that a reader never sees half a file and a
// failure leaves the earlier file as it was (the staged file is removed).
// The system's error text otherwise.
BasicResult<Unit, std::string> replace_whole_file(const std::filesystem::path& path, std::string_view bytes);

// One entry to move onto its name: `from` (a file, or a folder) takes the
// name `to`.
struct FileMove {
  std::filesystem::path from;
  std::filesystem::path to;
};
// Why a set of moves did not happen: the name that could not be given, and
// the system's error text.
struct MoveFailure {
  std::filesystem::path to;
  std::string error;
};
// Moves every entry onto its name as one set: an entry already at a name is
// exchanged with the new one (it ends at the new one's old name, for the
// caller to remove), and when a move fails the moves before it are undone,
// so that either every new entry is in place or none is and every earlier
// entry is back. A folder where a file is to go ("Is a directory"), or
// anything but a folder or a link where a folder is to go ("File exists"),
// fails the set before anything moves; a link at a name is replaced, never
// followed.
BasicResult<Unit, MoveFailure> move_into_place(const std::vector<FileMove>& moves);

// Makes the folder of the path with all its missing parents: nothing to do
// for a bare name; "could not make {folder}: {cause}" otherwise.
BasicResult<Unit, std::string> make_parent_folder(const std::filesystem::path& path);

// Whether the file system that holds the path has less room left than one
// of its blocks (the room this process may use: root's reserve counts for
// root). A file that a program wrote there and reported whole may be cut
// short. False when the file system cannot be asked.
bool file_system_full(const std::filesystem::path& path);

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
