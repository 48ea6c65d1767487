#pragma once
// Whole files read and written in one call, with the system's error text on
// failure rather than an exception: the recorder's side files, narration,
// courses and the renderer notes all go through these.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vq {

// Writes the whole text to the file (created or truncated, never through a
// link at its name: "Too many levels of symbolic links"); the system's
// error text otherwise.
BasicResult<Unit, std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// Opens a new file of that name for writing (created exclusively: never an
// entry that is there, nor where a link points), closed on exec; the
// descriptor, or -1 with errno set.
int open_new_file(const std::filesystem::path& path);

// Writes the whole text to a new file of that name (created exclusively:
// never an entry that is there, nor where a link points, "File exists"),
// as what the program writes in its staging folders is; the system's error
// text otherwise, and a file it made but could not write whole is removed.
BasicResult<Unit, std::string> write_new_file(const std::filesystem::path& path, std::string_view bytes);

// The most bytes a file name may have on most file systems.
inline constexpr size_t kFileNameMax = 255;

// Shortens the name to at most `size` bytes, cut before a character's first
// byte, never inside a character; a shorter name stays as it is.
void shorten_name(std::string& name, size_t size);

// A name beside the path that no one else holds, for what is written before
// it takes the path's name: "{name}.part-{six letters or digits}", the name
// shortened at a character's start so that it keeps within a file name's
// 255 bytes. The letters are drawn at random, so the name cannot be
// foreseen; the callers below make it exclusively.
std::filesystem::path staging_name(const std::filesystem::path& path);

// The path by which this process reaches what is open at the descriptor
// ("/proc/self/fd/{fd}"), wherever it is now and whatever another user has
// put at its name meanwhile; a name after it reaches that entry of the
// folder open there. A program started with such a path in an argument, an
// environment entry or as its working folder keeps the descriptor under the
// same number (process/child.h), so that the path reaches the same folder
// there.
std::filesystem::path descriptor_path(int fd);

// The descriptor that a path reached through one (descriptor_path, with or
// without a name after it) names; none for any other path.
std::optional<int> reached_descriptor(const std::filesystem::path& path);

// The path as a message names it: one reached through a descriptor
// (descriptor_path) by where that folder is now, any other as it is.
std::filesystem::path shown_path(const std::filesystem::path& path);

// The text of shown_path as reports and messages write it (escape_name,
// shell/console.h): a byte of the name that is no part of a UTF-8 character
// written as \xNN, so that the name can be found from what is shown, and a
// backslash as \\, so that \xNN always stands for such a byte.
std::string shown_name(const std::filesystem::path& path);

// The text (a program's message that quotes a path it was given, say) with
// every path reached through one of this process's descriptors
// ("/proc/self/fd/{N}", and what follows it) named as shown_name names it.
// For texts made while those descriptors are held: a descriptor closed
// since is named as it is written.
std::string shown_text(std::string_view text);

// Why the way to the folder may not be taken by what the program writes: a
// link on it that belongs to another user ("{link} on the way to it is
// another user's link"), who may put another link at its name at any time
// and so lead the program's writes wherever they like. Links of the user's
// own and of root's are followed. None otherwise, also where the way ends
// at a name that is not there (what the program makes from there on is the
// user's). A path reached through a descriptor (descriptor_path) is walked
// from that descriptor.
std::optional<std::string> others_link_on_way(const std::filesystem::path& folder);

// Opens the folder the path leads to (closed on exec), walking its way a
// name at a time, each link read through what was opened: never through
// another user's link (others_link_on_way's refusal), whatever takes a name
// on the way while it is walked. The descriptor (above the standard
// streams' numbers), or the refusal or the system's error text.
BasicResult<int, std::string> open_folder_on_way(const std::filesystem::path& folder);

// Whether the entry whose status is given counts as the system's, as
// root's own do: root's; or, in a user namespace (a rootless container,
// `unshare -U -r`), the overflow user's, whom the namespace maps nothing to
// (/proc/sys/kernel/overflowuid: root's files outside it, the system's
// own, show as that user's there), where no group and no other user may
// write it. The owner checks of folders, links and programs take such an
// entry as they take root's.
bool system_owned(const struct stat& entry);

// The access list of the entry open at the descriptor, or (fd -1) of the
// entry the path leads to: the bytes of its attribute
// system.posix_acl_access; empty when it has none.
std::string access_list_of(int fd, const std::filesystem::path& path = {});

// Whether users besides the folder's owner and root may write in it, from
// its status and, where its group's bits let a group write (they stand for
// an access list's mask), its access list, read from `reach` (a path that
// leads to the folder: its name, or its descriptor's path): its mode lets
// other users write, or its group holds anyone but its owner, or its
// access list lets another user or such a group write. The owner's private
// group (of the owner's name, naming no other member, no other user's
// first group) counts as the owner, as it does for a file
// (others_may_write_file, shell/programs.h).
bool group_or_others_may_write(const struct stat& folder, const std::filesystem::path& reach);

// Why other users could change what the folder holds (rename, replace or
// remove an entry of the running user's in it), from its status (and its
// access list, read from `reach` as group_or_others_may_write reads it):
// "it belongs to another user" (neither the user's nor the system's,
// system_owned: who may change its mode), "other users may
// write in it (mode 0777)" (its group's or others' bits, or its access
// list, let them); none when only the user and root can (a group of the
// owner's alone may), also for a folder that others may write but whose
// sticky bit keeps them from the user's entries (/tmp).
std::optional<std::string> open_to_others(const struct stat& folder, const std::filesystem::path& reach);

// A folder made beside a path under a staging_name that was free, for what
// is written before it takes the path's name (or the names beside it). It
// holds an empty owner record, ".owner-{device}-{inode}" with the folder's
// own device and inode numbers (which no copy of the folder has), locked for
// as long as the folder is held: a folder whose record is unlocked is the
// leftover of a run that ended without cleaning up (killed, say), and the
// next folder made beside the same path removes it. A folder without its own
// record (the user's, a copy, one that was kept) is never removed.
//
// The folder is private to the running user, whatever the umask or the
// access lists of the folder it is made in: the user's own, mode 0700, with
// no access list of its own nor a default one for what is made in it, so
// that no other user can put a file or a link in it while the program
// writes there. What leaves it for its name takes what the folder there
// gives (move_into_place).
//
// Its name is no way to it: another user who may write in the folder it is
// made in may rename it and put a link to a folder of theirs at its name.
// The folder, and the folder it is made in, are held open, and everything
// in it is reached through their descriptors (reach(), folder_reach()):
// written and read there, given to the programs that write there, moved out
// of it onto its names, and removed. Where no folder can be reached by its
// descriptor (no /proc), the folder is not made in a folder that others may
// change.
//
// The folder is removed when the object goes, unless it was kept.
class StagingFolder {
 public:
  StagingFolder() = default;
  StagingFolder(StagingFolder&& other) noexcept;
  StagingFolder& operator=(StagingFolder&& other) noexcept;
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  ~StagingFolder();

  // The folder's name, as messages show it; empty when none is held.
  const std::filesystem::path& path() const { return path_; }
  // The folder reached through its descriptor (descriptor_path): what is
  // written in it, read from it or moved out of it goes by this path.
  const std::filesystem::path& reach() const { return reach_; }
  // The folder it was made in, reached through its descriptor: where what
  // leaves the staging folder takes its names.
  const std::filesystem::path& folder_reach() const { return folder_reach_; }
  bool held() const { return !path_.empty(); }
  // Where the folder is now, as messages name it: its name while that
  // still leads to it, else where another user who may write in the folder
  // it was made in has moved it (the path the system knows its descriptor
  // by); a path reached through a descriptor as shown_path names it.
  std::filesystem::path where() const;
  // The same of the folder it was made in.
  std::filesystem::path folder_where() const;
  // Whether the name of the folder it was made in no longer leads to that
  // folder (another user has moved it, or put something else at its name).
  bool folder_moved() const;
  // Removes the folder and everything in it.
  void remove();
  // Leaves the folder where it is, with what it holds, as a folder of the
  // user's: its owner record goes, so no later run removes it. Where it is
  // (where()).
  std::filesystem::path keep();
  // Lets the folder go with what it holds and its owner record, unlocked:
  // a leftover of this run, which the next staging folder made beside the
  // same path removes (as the leftover of a run that was killed).
  void leave();

 private:
  friend BasicResult<StagingFolder, std::string> make_staging_folder(const std::filesystem::path&);
  void close_all();
  std::filesystem::path path_;
  std::filesystem::path folder_;  // the name of the folder it was made in
  std::filesystem::path reach_;
  std::filesystem::path folder_reach_;
  std::string record_;  // the owner record's name in the folder
  int owner_ = -1;      // the owner record, open and locked
  int dir_ = -1;        // the folder
  int parent_ = -1;     // the folder it is in
};

// Makes a staging folder beside the path (first removing the leftovers of
// ended runs beside it, as StagingFolder says); the system's error text
// otherwise, or "could not make it private ..." where the file system keeps
// it open to others (it is not left there), or, where no folder can be
// reached by its descriptor, "{why the folder is open to others}: ..." for
// a folder that others may change.
BasicResult<StagingFolder, std::string> make_staging_folder(const std::filesystem::path& beside);

// A file made in a staging folder of its own beside the path (created
// exclusively: never an existing file, nor where a link points), open for
// writing: "staged" and the path's extension, so that a program that picks
// its format by the name reads it as the path's; the system's error text
// otherwise.
struct StagedFile {
  StagingFolder folder;
  std::filesystem::path path;  // reached through the folder's descriptor
  int fd = -1;
};
BasicResult<StagedFile, std::string> create_staged_file(const std::filesystem::path& beside);
// The name a staged file has in its staging folder, for a program that
// writes it itself (create_staged_file makes it).
std::filesystem::path staged_file_name(const std::filesystem::path& beside);

// Closes a staged file and renames it onto the path (its name in the folder
// the staging folder was made in, reached through that folder's
// descriptor), where it takes the
// mode, the access lists (ACLs) and the user's extended attributes (and,
// where this process may give it, the owner) of a file it replaces, and
// otherwise what the folder gives a file made there (its group where the
// folder has its set-group bit, the access list its default list gives, as
// `touch` there would make it); when the
// close (a file system may report a failed write only then) or the rename
// fails, the staged file is removed and the path left as it was, with the
// system's error text. A fifo, a device or a socket at the path is not
// replaced ("it is a fifo, not a file", ...), nor a file that the running
// user could not open for writing (not_writable_file).
BasicResult<Unit, std::string> put_staged_file(StagedFile staged, const std::filesystem::path& path);
// Closes and removes a staged file that is not to be kept.
void discard_staged_file(StagedFile staged);

// What is at the path when it is a fifo, a device or a socket: "a fifo",
// "a character device", "a block device", "a socket"; none for anything
// else (a file, a folder, a link, nothing).
std::optional<std::string> special_file_kind(const std::filesystem::path& path);
// "it is {kind}, not a file": why such an entry is not replaced.
std::string not_a_file_text(const std::string& kind);

// Why the file at the path is not replaced: the running user could not open
// it for writing (a file made read-only, another user's file), as a shell's
// redirection could not: "Permission denied (mode 0444)". Root may write any
// file, as in a shell, but for an immutable or append-only one, which no
// one may replace: "Operation not permitted (the file is immutable)", "...
// (the file is append-only)". None for anything but a file, or nothing there.
std::optional<std::string> not_writable_file(const std::filesystem::path& path);

// Replaces the file at the path with the bytes: they are written into a
// staged file beside it, every write and the close checked, and that file is
// then renamed over the path, so that a reader never sees half a file and a
// failure leaves the earlier file as it was (the staged file is removed).
// The new file keeps the mode, access lists and the user's extended
// attributes (and, where it may, the owner) of the file it replaces, and a
// file the running user could not write is refused as put_staged_file says.
// A fifo or a character device at the path is written to as it is
// (a fifo that no program reads is refused: "it is a fifo that no program
// reads"); a block device or a socket is refused ("it is a block device, not
// a file"). The system's error text otherwise.
BasicResult<Unit, std::string> replace_whole_file(const std::filesystem::path& path, std::string_view bytes);

// One entry to move onto its name: `from` (a file, or a folder) takes the
// name `to`. Either may be reached through its folder's descriptor
// (descriptor_path), as what is staged and the names it takes are.
struct FileMove {
  std::filesystem::path from;
  std::filesystem::path to;
};
// Why a set of moves did not happen: the name that could not be given (as
// shown_path names it), and the system's error text.
struct MoveFailure {
  std::filesystem::path to;
  std::string error;
};
// Moves every entry onto its name as one set: an entry already at a name is
// exchanged with the new one (it ends at the new one's old name, for the
// caller to remove), and when a move fails the moves before it are undone,
// so that either every new entry is in place or none is and every earlier
// entry is back. A new entry takes the mode, access lists and the user's
// extended attributes (and, where this process may give it, the owner) of
// the entry of its kind that it replaces; a folder keeps its set-group bit
// too. A folder where a file is to go ("Is a directory"), anything but a
// folder or a link where a folder is to go ("File exists"), a fifo, a
// device or a socket at a name ("it is a fifo, not a file"), or a file the
// running user could not write ("Permission denied (mode 0444)",
// "Operation not permitted (the file is immutable)" or "... append-only)"),
// fails the set before anything moves; a link at a name is replaced, never
// followed. A new entry that replaces nothing (or a link) takes what the
// folder it goes into gives what is made there, as put_staged_file says,
// and what a folder holds takes what that folder gives.
BasicResult<Unit, MoveFailure> move_into_place(const std::vector<FileMove>& moves);

// Whether a process holds the file open at the descriptor (open for
// reading) open for writing, through which it may change what the file
// holds at any time: the system grants a read lease only where none does
// (the lease is given back at once). Unknown where the system grants this
// process none at all (a file of root's to a user, a file system without
// leases).
enum class OpenWriters { None, Held, Unknown };
OpenWriters open_writers(int fd);

// Makes the folder of the path with all its missing parents: nothing to do
// for a bare name; "could not make {folder}: {cause}" otherwise, where a
// link on the way that leads nowhere is named as the cause ("{link} is a
// broken link to {target}"), and another user's link on the way is not
// taken (others_link_on_way).
BasicResult<Unit, std::string> make_parent_folder(const std::filesystem::path& path);
// Makes the folder with all its missing parents, each of the mode given (as
// the umask leaves it); the cause otherwise: the system's error text,
// "{link} is a broken link to {target}", or "{link} on the way to it is
// another user's link". The way is walked a name at a time as
// open_folder_on_way walks it, and each missing folder is made in the
// folder walked to, by that folder's descriptor: nothing is made before the
// way to it is found free of another user's links, nor where one leads.
BasicResult<Unit, std::string> make_folders(const std::filesystem::path& folder, mode_t mode = 0777);

// Whether the file system that holds the path has less room left than one
// of its blocks (the room this process may use: root's reserve counts for
// root). A file that a program wrote there and reported whole may be cut
// short. False when the file system cannot be asked, or counts no blocks at
// all (a ramfs): its room is not known.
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
  // What was read, as it was when it was opened (read_input_file): its
  // status and its access list (empty when it has none), which say who
  // else could have chosen its bytes; none where they were not taken.
  std::optional<struct stat> status{};
  std::string access_list{};
};
// The whole content of the file; the system's error text otherwise (a
// folder, say, gives "Is a directory" rather than an exception). More than
// `limit` bytes, from any kind of file, give "the file is larger than 256 MiB"
// (the limit in MiB when it is whole MiB, else "... than {} bytes").
BasicResult<FileBytes, std::string> read_whole_file(const std::filesystem::path& path,
                                                    uint64_t limit = kWholeFileLimit);

// The whole content of a plain file of the running user's own at the path,
// opened without following a link at its name and without waiting (a fifo
// there is never read): what another user may have put at a name in a
// folder that both may write is refused with why: "it is a link, not a
// file", "it is a fifo, not a file" (a device, a socket), "Is a directory",
// "it belongs to another user". None when nothing is there; the system's
// error text otherwise.
BasicResult<std::optional<FileBytes>, std::string> read_own_file(const std::filesystem::path& path,
                                                                 uint64_t limit = kWholeFileLimit);

// What a file the program is given to read may be besides a plain file: a
// stream (a fifo of the user's, a pipe, a terminal, a device) for a file
// the user names (a script, a course, a pronunciation list), which may be
// fed by another program; nothing else for a file the program reads back
// (a recording's side file).
enum class InputKind { File, FileOrStream };

// Whether other users could put an entry in the folder whose status is
// given: it is another user's (not the system's: system_owned), or users
// besides the user and root may write in it (group_or_others_may_write, its access list read
// from `reach`), with the sticky bit or without (which keeps them from the
// user's entries, not from a name that is free).
bool others_may_write(const struct stat& folder, const std::filesystem::path& reach);

// The whole content of a file the program reads, never waiting on what
// another user may have put at its name, nor reading what they may have led
// it to. The way to its folder is walked as open_folder_on_way walks it
// ("{link} on the way to it is another user's link"). In a folder others
// may write in (others_may_write), the file is opened without following a
// link at its name ("it is a link, not a file") and must be the user's own
// ("it belongs to another user"); elsewhere a link of the user's (or of
// root's, /dev/stdin) is followed, another user's is not ("it is another
// user's link"). Every open is made without waiting, and what was opened is
// then judged by its status: a folder gives "Is a directory"; a fifo, a
// device or a socket gives "it is a fifo, not a file" ... unless a stream is
// asked for, when a fifo of the user's (or root's) and a pipe or device in a
// folder only the user and root may write are read as they come, to their
// end; a wait for what they bring ends when the program is asked to end
// (interrupted_message). None when nothing is at the name; the system's
// error text otherwise, or "the file is larger than ..." (read_whole_file).
// What is read carries the status and access list of what was opened.
BasicResult<std::optional<FileBytes>, std::string> read_input_file(const std::filesystem::path& path, InputKind kind,
                                                                   uint64_t limit = kWholeFileLimit);

// The whole text of a file the modes read as JSON (scripts, courses,
// pronunciation lists): read_input_file with streams, nothing at the name
// being "No such file or directory", and a leading UTF-8 byte order mark,
// which some editors write, read as nothing.
BasicResult<FileBytes, std::string> read_text_file(const std::filesystem::path& path,
                                                   uint64_t limit = kWholeFileLimit);

}  // namespace vq
