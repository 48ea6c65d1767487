#pragma once
// Programs the run starts by a name it is given (a script's text-to-speech
// program, ffmpeg, a bare name looked up on the PATH), and the files such a
// program loads (its voice): found only where another user cannot have put
// them, nor change them, as what the run reads is (shell/files.h,
// read_input_file).
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vq {

// Whether the name is a bare program name (no "/" in it), which is looked
// up on the PATH, never beside the file that gives it.
bool is_bare_program_name(std::string_view name);

// A program found on the PATH, and why it may not be run where it may not
// (program_file_refusal: "other users may write it (mode 0777)", say).
struct PathProgram {
  std::filesystem::path path;
  std::optional<std::string> refusal;
};

// The first executable file of that bare name in the PATH's folders that
// no other user may change: an absolute folder whose way is the user's and
// root's alone (way_refusal, shell/datadir.h) and that only they may write
// in (others_may_write, shell/files.h: not another user's, no write bit for
// its group or others, with the sticky bit or without). A relative entry,
// an empty one or "." (the working folder, wherever the run was started)
// is passed over, and so is a folder others may change, with whatever of
// that name it holds: a start never runs what another user put there. The
// file found is judged as a program named by its path is (its links, and
// who may write it); none when there is none.
std::optional<PathProgram> find_on_path(std::string_view name);

// Who owns an entry, as a refusal says it: "another user, nobody (uid
// 65534)", or without the name where the user database has none.
std::string other_owner_text(uid_t uid);

// Why users other than its owner may write the file whose status is given,
// with its access list (the bytes of the attribute system.posix_acl_access;
// empty when it has none): "other users may write it (mode 0777)"; "the
// users of its group nogroup (gid 65534) may write it (mode 0775)", for a
// group that holds anyone but the owner (a group of the owner's alone, of
// the owner's name, counts as the owner); "another user, nobody (uid
// 65534), may write it (its access list)", "the users of the group staff
// (gid 50) may write it (its access list)". None when only the owner (and
// root) may.
std::optional<std::string> others_may_write_file(const struct stat& file, std::string_view access_list);

// The same of the file open at the descriptor (its status and access list
// read from it); the system's error text when they cannot be read.
std::optional<std::string> others_may_write_open_file(int fd);

// The same of the file at the path, links followed; none when nothing is
// there.
std::optional<std::string> others_may_write_file_at(const std::filesystem::path& path);

// Why the program or file at the path may not be run or loaded: another
// user may have put it there, or may still put theirs in its place, or may
// change it. A folder on the way that another user may change, or their
// link on the way (way_refusal, shell/datadir.h: "the folder /tmp/x on the
// way to it: it belongs to another user", "/tmp/l on the way to it is
// another user's link"); in a folder others may write in (with the sticky
// bit or without), a link at its name ("it is a link, not a file") or a
// file that is not the user's own ("it belongs to another user, nobody (uid
// 65534)"); a file other users may write (others_may_write_file). None
// otherwise, also when nothing is there.
std::optional<std::string> program_file_refusal(const std::filesystem::path& path);

}  // namespace vq
