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
#include <vector>

#include "base/result.h"
#include "shell/files.h"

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

// What a file the run reads may name for it: a program to start (a
// script's, a course's or a lesson's narration "piper" or "command"), or
// the words it speaks (a pronunciation list).
inline constexpr char kNamesAProgram[] = "it names a program to run";
inline constexpr char kGivesSpokenWords[] = "it gives the words that are spoken";

// Why a file the run has read (read_input_file, shell/files.h) may not name
// what the run starts or speaks (`names`, one of the texts above): another
// user may have chosen its bytes, as it was when it was opened. It is
// neither the user's own nor root's ("it belongs to another user, nobody
// (uid 65534)", owner_refusal) or users besides its owner may write it
// (others_may_write_file); a device (a terminal read as /dev/stdin), whose
// writers do not give what it reads, by its owner alone. The refusal says
// so and how to use it all the same: "{why}, and {names}: copy it to use
// it". None for a file of the user's own or root's that no one else may
// write, a pipe the user made, or bytes read without their status.
std::optional<std::string> read_file_refusal(const FileBytes& file, std::string_view names);

// Why the file at the path, which a program loads (a voice, its
// settings), may not be loaded: another user may have put it there, or may
// still put theirs in its place, or may change it. A folder on the way
// that another user may change, or their link on the way (way_refusal,
// shell/datadir.h: "the folder /tmp/x on the way to it: it belongs to
// another user", "/tmp/l on the way to it is another user's link"); in a
// folder others may write in (with the sticky bit or without), a link at
// its name ("it is a link, not a file") or a file that is not the user's
// own ("it belongs to another user, nobody (uid 65534)"); wherever it
// stands, a file that is neither the user's own nor root's
// (owner_refusal), or that other users may write (others_may_write_file).
// A link of the user's own or of root's is judged by where it leads. None otherwise, also when nothing is there. Every way
// a program or a file it loads is named (a path from the working folder or
// an absolute one, a bare name found on the PATH, the environment, a
// script, a course) is judged by this, and a program by
// program_file_refusal besides.
std::optional<std::string> loaded_file_refusal(const std::filesystem::path& path);

// Why the program at the path may not be run: as loaded_file_refusal
// judges a file, and also for what it is started through. Another process
// holds it open for writing ("another process holds it open for writing,
// and may change it at any time", where the system tells: it grants a read
// lease only where none does, and none to a user on root's file), which
// another user may have opened while they could still write it: what they
// write through it after this judgement would run, and what they wrote
// before is no more the owner's. Once it has passed, no other user may
// open it for writing.
//
// The interpreter a program's "#!" line names runs the program's words as
// the user, and is judged as the program is, and so is the interpreter an
// interpreter's line names, as deep as the system follows them (five):
// "its interpreter /opt/x/sh: it belongs to another user, nobody (uid
// 65534)", "its interpreter /a/i: its interpreter /b/j: ..." for one on
// the way. "#!/usr/bin/env NAME" names NAME on the PATH a started program
// is given (program_search_path), found as env finds it and judged as the
// file found ("its interpreter /srv/bin/bash (\"#!/usr/bin/env bash\"):
// ..."; "its interpreter bash (\"#!/usr/bin/env bash\") is not on the
// PATH"); a line that gives env more than a name ("#!/usr/bin/env -S sh
// -e"), an interpreter named by a path from the folder the program is
// started in, or more interpreters than the system follows, are refused.
std::optional<std::string> program_file_refusal(const std::filesystem::path& path);

// How a program file is started: the file the system is given, and the
// words that stand before the caller's own arguments (the program's name
// as it was given, or the interpreter's words and the program's path).
struct ProgramStart {
  std::filesystem::path file;
  std::vector<std::string> words;
};

// How the program at the path, given the name `name`, is started so that
// what runs is what was judged: its interpreters are judged (refused as
// program_file_refusal says); where one is named through env, the run
// starts the last interpreter itself, with the words the system gives it
// (the interpreters' arguments and the files each runs, the program's path
// last), so that env looks nothing up afresh. Otherwise it is started as it
// is.
BasicResult<ProgramStart, std::string> program_start(const std::filesystem::path& program, const std::string& name);

}  // namespace vq
