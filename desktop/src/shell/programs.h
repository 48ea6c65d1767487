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
// file found is judged as a program named by its path is (its links, who
// owns it and who may write it); none when there is none.
std::optional<PathProgram> find_on_path(std::string_view name);

// Where find_on_path finds none: the first executable file of that bare
// name in an absolute folder of the PATH that it passes over, with why it
// does (way_refusal's refusal, or "the folder /opt/x on the way to it:
// other users may write in it (mode 1777)"), so that a program that is
// there is never said not to be; none where there is none.
std::optional<PathProgram> find_passed_over(std::string_view name);

// The PATH a program the run starts is given: the folders of this
// process's PATH that find_on_path looks in, in their order, so that a
// program it runs by a bare name (an interpreter named through `env`, say)
// is found where the run would find it; "/dev/null", which holds no
// program, where there is none (an empty PATH names the working folder).
std::string program_search_path();

// Who owns an entry, as a refusal says it: "another user, nobody (uid
// 65534)", or without the name where the user database has none.
std::string other_owner_text(uid_t uid);

// Why a program, or a file it loads, whose status is given is not used for
// who owns it: "it belongs to another user, nobody (uid 65534)" for a file
// that is neither the running user's own nor the system's (root's:
// system_owned, shell/files.h); none otherwise.
std::optional<std::string> owner_refusal(const struct stat& file);

// Why users other than its owner may write the file whose status is given,
// with its access list (the bytes of the attribute system.posix_acl_access;
// empty when it has none): "other users may write it (mode 0777)"; "the
// users of its group nogroup (gid 65534) may write it (mode 0775)", for a
// group that holds anyone but the owner (a group of the owner's name that
// lists no other member and is no other user's first group in the user
// database counts as the owner); "another user, nobody (uid 65534), may
// write it (its access list)", "the users of the group staff (gid 50) may
// write it (its access list)". None when only the owner (and root) may.
std::optional<std::string> others_may_write_file(const struct stat& file, std::string_view access_list);

// The same of the file open at the descriptor (its status and access list
// read from it); the system's error text when they cannot be read.
std::optional<std::string> others_may_write_open_file(int fd);

// Why the program or file at the path may not be run or loaded: another
// user may have put it there, or may still put theirs in its place, or may
// change it. A folder on the way that another user may change, or their
// link on the way (way_refusal, shell/datadir.h: "the folder /tmp/x on the
// way to it: it belongs to another user", "/tmp/l on the way to it is
// another user's link"); in a folder others may write in (with the sticky
// bit or without), a link at its name ("it is a link, not a file") or a
// file that is not the user's own ("it belongs to another user, nobody (uid
// 65534)"); wherever it stands, a file that is neither the user's own nor
// root's (owner_refusal), or that other users may write
// (others_may_write_file). A link of the user's own or of root's is judged
// by where it leads. None otherwise, also when nothing is there. Every way
// a program or a file it loads is named (a path from the working folder or
// an absolute one, a bare name found on the PATH, the environment, a
// script, a course) is judged by this.
std::optional<std::string> program_file_refusal(const std::filesystem::path& path);

}  // namespace vq
