#pragma once
// Programs the run starts by a name a file gives it (a script's
// text-to-speech program), and the files such a program loads (its voice):
// found only where another user cannot have put them, as what the run reads
// is (shell/files.h, read_input_file).
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vq {

// Whether the name is a bare program name (no "/" in it), which is looked
// up on the PATH, never beside the file that gives it.
bool is_bare_program_name(std::string_view name);

// The first executable file of that bare name in the folders of the PATH,
// as the program's start would find it (an empty entry is the working
// folder); none when there is none.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

// Who owns an entry, as a refusal says it: "another user, nobody (uid
// 65534)", or without the name where the user database has none.
std::string other_owner_text(uid_t uid);

// Why the program or file at the path may not be run or loaded: another
// user may have put it there, or may still put theirs in its place. A
// folder on the way that another user may change, or their link on the way
// (way_refusal, shell/datadir.h: "the folder /tmp/x on the way to it: it
// belongs to another user", "/tmp/l on the way to it is another user's
// link"); in a folder others may write in (with the sticky bit or without),
// a link at its name ("it is a link, not a file") or a file that is not the
// user's own ("it belongs to another user, nobody (uid 65534)"). None
// otherwise, also when nothing is there.
std::optional<std::string> program_file_refusal(const std::filesystem::path& path);

}  // namespace vq
