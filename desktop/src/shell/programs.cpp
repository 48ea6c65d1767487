#include "shell/programs.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "shell/console.h"
#include "shell/datadir.h"
#include "shell/files.h"

namespace vq {

bool is_bare_program_name(std::string_view name) { return name.find('/') == std::string_view::npos; }

namespace {

// Calls `visit(folder, status)` for each absolute folder of the PATH, in
// its order.
template <typename Visit>
void each_path_folder(Visit visit) {
  const char* path = std::getenv("PATH");
  // Where PATH is not set, the start searches the system's default folders.
  std::string_view entries = path ? path : "/bin:/usr/bin";
  for (size_t at = 0; at <= entries.size();) {
    size_t end = entries.find(':', at);
    if (end == std::string_view::npos) end = entries.size();
    const std::string_view entry = entries.substr(at, end - at);
    at = end + 1;
    // A relative entry (and an empty one, the working folder) names
    // whatever folder the run was started in: a shared one, it may be,
    // where another user put a program of that name.
    if (entry.empty() || entry.front() != '/') continue;
    std::filesystem::path folder{std::string(entry)};
    struct stat dir;
    if (::stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) continue;
    visit(folder, dir);
  }
}

// The PATH's folders that a program of any name may be run from: absolute
// folders whose way is the user's and root's alone and that only they may
// write in, in the PATH's order.
std::vector<std::filesystem::path> program_folders() {
  std::vector<std::filesystem::path> folders;
  each_path_folder([&](const std::filesystem::path& folder, const struct stat& dir) {
    // Another user could put a program of that name there, or in place of
    // the one that is there, at any time.
    if (others_may_write(dir, folder) || way_refusal(folder)) return;
    folders.push_back(folder);
  });
  return folders;
}

// The first executable file of that bare name in the PATH's folders that
// no other user may change, unjudged.
std::optional<std::filesystem::path> first_on_path(std::string_view name) {
  if (name.empty() || !is_bare_program_name(name) || name == "." || name == "..") return std::nullopt;
  for (const std::filesystem::path& folder : program_folders()) {
    const std::filesystem::path candidate = folder / std::string(name);
    struct stat st;
    if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(candidate.c_str(), X_OK) != 0)
      continue;
    return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PathProgram> find_on_path(std::string_view name) {
  std::optional<std::filesystem::path> found = first_on_path(name);
  if (!found) return std::nullopt;
  return PathProgram{*found, program_file_refusal(*found)};
}

std::optional<PathProgram> find_passed_over(std::string_view name) {
  if (name.empty() || !is_bare_program_name(name) || name == "." || name == "..") return std::nullopt;
  std::optional<PathProgram> passed;
  each_path_folder([&](const std::filesystem::path& folder, const struct stat& dir) {
    if (passed) return;
    std::optional<std::string> why = way_refusal(folder);
    if (!why && others_may_write(dir, folder))
      why = "the folder " + shown_name(folder) + " on the way to it: " +
            (dir.st_uid != ::geteuid() && !system_owned(dir)
                 ? std::string("it belongs to another user")
                 : fmt::format("other users may write in it (mode {:04o})", dir.st_mode & 07777));
    if (!why) return;
    const std::filesystem::path candidate = folder / std::string(name);
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      passed = PathProgram{candidate, why};
  });
  return passed;
}

std::string program_search_path() {
  std::string path;
  for (const std::filesystem::path& folder : program_folders()) {
    if (!path.empty()) path += ':';
    path += folder.string();
  }
  // An empty PATH, or an empty entry in it, names the working folder to
  // the programs that search it: where no folder is taken, the PATH names
  // one that cannot hold a program.
  return path.empty() ? std::string("/dev/null") : path;
}

std::string other_owner_text(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
      found->pw_name[0] != '\0')
    return fmt::format("another user, {} (uid {})", found->pw_name, uid);
  return fmt::format("another user (uid {})", uid);
}

std::optional<std::string> owner_refusal(const struct stat& file) {
  if (file.st_uid == ::geteuid() || system_owned(file)) return std::nullopt;
  return "it belongs to " + other_owner_text(file.st_uid);
}

namespace {

// The group as a refusal names it: "nogroup (gid 65534)", or "gid 65534"
// where the group database has no name for it.
std::string group_text(gid_t gid) {
  std::vector<char> buffer(65536);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name &&
      found->gr_name[0] != '\0')
    return fmt::format("{} (gid {})", found->gr_name, gid);
  return fmt::format("gid {}", gid);
}

// Whether a user other than the owner has the group as their first group
// in the user database, which makes them one of its users without the
// group's member list naming them. A database that cannot be read to its
// end may hold such a user.
bool first_group_of_another(gid_t gid, uid_t owner) {
  // The database is walked by one cursor for the whole process.
  static std::mutex walking;
  std::lock_guard<std::mutex> guard(walking);
  ::setpwent();
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  bool held = false;
  for (;;) {
    const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
    // The entry that did not fit is given again with more room.
    if (error == ERANGE && buffer.size() < (size_t{1} << 24)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error == ENOENT) break;
    if (error != 0 || !found) {
      held = true;
      break;
    }
    if (found->pw_gid == gid && found->pw_uid != owner) {
      held = true;
      break;
    }
  }
  ::endpwent();
  return held;
}

// Whether the group holds nobody but the owner: the owner's own group, of
// the owner's name and number (a user private group, as useradd makes
// them), that names no other member and that is no other user's first
// group. Any other group may hold other users.
bool group_of_owner_alone(gid_t gid, uid_t owner) {
  std::vector<char> users(16384), groups(65536);
  passwd user{};
  passwd* found_user = nullptr;
  group entry{};
  group* found_group = nullptr;
  if (::getpwuid_r(owner, &user, users.data(), users.size(), &found_user) != 0 || !found_user ||
      !found_user->pw_name || found_user->pw_gid != gid)
    return false;
  if (::getgrgid_r(gid, &entry, groups.data(), groups.size(), &found_group) != 0 || !found_group ||
      !found_group->gr_name || std::strcmp(found_group->gr_name, found_user->pw_name) != 0)
    return false;
  for (char** member = found_group->gr_mem; member && *member; ++member)
    if (std::strcmp(*member, found_user->pw_name) != 0) return false;
  return !first_group_of_another(gid, owner);
}

// The attribute's entries: tag, permissions, id.
constexpr uint16_t kAclUser = 0x02, kAclGroupObj = 0x04, kAclGroup = 0x08, kAclMask = 0x10;
constexpr uint16_t kWrite = 2;
struct AclEntry {
  uint16_t tag;
  uint16_t perm;
  uint32_t id;
};

std::vector<AclEntry> acl_entries(std::string_view bytes) {
  std::vector<AclEntry> entries;
  auto get = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
  };
  if (bytes.size() < 4 || get(0, 4) != 2) return entries;
  for (size_t at = 4; at + 8 <= bytes.size(); at += 8)
    entries.push_back({static_cast<uint16_t>(get(at, 2)), static_cast<uint16_t>(get(at + 2, 2)), get(at + 4, 4)});
  return entries;
}

}  // namespace

std::optional<std::string> others_may_write_file(const struct stat& file, std::string_view access_list) {
  const unsigned mode = file.st_mode & 07777;
  if (file.st_mode & S_IWOTH) return fmt::format("other users may write it (mode {:04o})", mode);
  std::vector<AclEntry> entries = acl_entries(access_list);
  if (entries.empty()) {
    if ((file.st_mode & S_IWGRP) && !group_of_owner_alone(file.st_gid, file.st_uid))
      return fmt::format("the users of its group {} may write it (mode {:04o})", group_text(file.st_gid), mode);
    return std::nullopt;
  }
  // Named users and groups, and the owning group, write only as far as
  // the mask lets them.
  uint16_t mask = 7;
  for (const AclEntry& e : entries)
    if (e.tag == kAclMask) mask = e.perm;
  for (const AclEntry& e : entries) {
    if ((e.perm & mask & kWrite) == 0) continue;
    // Root may write any file whatever its list says.
    if (e.tag == kAclUser && e.id != file.st_uid && e.id != 0)
      return other_owner_text(static_cast<uid_t>(e.id)) + ", may write it (its access list)";
    if (e.tag == kAclGroup && !group_of_owner_alone(static_cast<gid_t>(e.id), file.st_uid))
      return "the users of the group " + group_text(static_cast<gid_t>(e.id)) + " may write it (its access list)";
    if (e.tag == kAclGroupObj && !group_of_owner_alone(file.st_gid, file.st_uid))
      return "the users of its group " + group_text(file.st_gid) + " may write it (its access list)";
  }
  return std::nullopt;
}

std::optional<std::string> read_file_refusal(const FileBytes& file, std::string_view names) {
  if (!file.status) return std::nullopt;
  const struct stat& st = *file.status;
  std::optional<std::string> why = owner_refusal(st);
  // What is written to a device (a terminal's messages) is not what it
  // gives to read.
  if (!why && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode)) why = others_may_write_file(st, file.access_list);
  if (!why) return std::nullopt;
  return fmt::format("{}, and {}: copy it to use it", *why, names);
}

std::optional<std::string> others_may_write_open_file(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::string(std::strerror(errno));
  return others_may_write_file(st, access_list_of(fd, {}));
}

namespace {

// program_file_refusal, `links` links into the path.
std::optional<std::string> refusal_at(const std::filesystem::path& path, int links) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  if (std::optional<std::string> refused = way_refusal(folder)) return refused;
  BasicResult<int, std::string> opened = open_folder_on_way(folder);
  // A way that leads nowhere holds nothing to run.
  if (!opened.ok()) return std::nullopt;
  const int fd = *opened;
  struct stat dir, entry;
  const bool looked = ::fstat(fd, &dir) == 0 &&
                      ::fstatat(fd, path.filename().c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  std::string access_list;
  if (looked && S_ISREG(entry.st_mode)) {
    // Read through the folder walked to, never by the name again.
    int file = ::openat(fd, path.filename().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (file >= 0) {
      access_list = access_list_of(-1, descriptor_path(file));
      ::close(file);
    }
  }
  // The folder's access list is read through the folder walked to.
  const bool shared = looked && others_may_write(dir, descriptor_path(fd));
  const std::optional<std::string> open = looked ? open_to_others(dir, descriptor_path(fd)) : std::nullopt;
  ::close(fd);
  if (!looked) return std::nullopt;
  if (shared) {
    // Another user may have put it there under the name the user chose, or
    // a link to anything.
    if (S_ISLNK(entry.st_mode)) return std::string("it is a link, not a file");
    if (entry.st_uid != ::geteuid()) return "it belongs to " + other_owner_text(entry.st_uid);
  }
  // Where another user may rename the user's own file (their folder, or one
  // without the sticky bit), they may put theirs in its place at any time.
  if (open) {
    std::error_code ec;
    return "the folder " + shown_name(std::filesystem::absolute(folder, ec)) + " on the way to it: " + *open;
  }
  // A link of the user's own, or of root's, leads on: where it leads is
  // judged the same way.
  if (S_ISLNK(entry.st_mode)) {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return std::nullopt;
    if (links >= 40) return std::string(std::strerror(ELOOP));
    return refusal_at(target.is_absolute() ? target : folder / target, links + 1);
  }
  if (S_ISREG(entry.st_mode)) {
    // Whoever owns the file, or may write it, may make it do what they like
    // when it runs, wherever it stands: a folder of root's may hold another
    // user's file (as `tar x` run by root leaves a user's files).
    if (std::optional<std::string> theirs = owner_refusal(entry)) return theirs;
    return others_may_write_file(entry, access_list);
  }
  return std::nullopt;
}

// As much of a file's start as the system reads for its "#!" line.
constexpr size_t kInterpreterLineMax = 256;
// How many interpreters, each the one before's, the system follows from a
// program (it refuses to start one that leads through more).
constexpr size_t kInterpreterDepth = 5;

// What a file's "#!" line names: the interpreter and its one argument.
struct InterpreterLine {
  std::string interpreter;
  std::optional<std::string> argument;
};

bool space_or_tab(char c) { return c == ' ' || c == '\t'; }

// The "#!" line of the file open at the descriptor, read as the system
// reads it when it starts the file: the interpreter up to the first blank,
// and the rest of the line, trimmed of blanks, as one argument; none for a
// file that starts otherwise, or whose line names no interpreter (or one
// cut off at the end of what the system reads, which it does not start).
std::optional<InterpreterLine> interpreter_line(int fd) {
  char buffer[kInterpreterLineMax];
  ssize_t got;
  while ((got = ::pread(fd, buffer, sizeof buffer, 0)) < 0 && errno == EINTR) {
  }
  if (got < 2 || buffer[0] != '#' || buffer[1] != '!') return std::nullopt;
  std::string_view line(buffer + 2, static_cast<size_t>(got) - 2);
  const size_t newline = line.find('\n');
  if (newline != std::string_view::npos) {
    line = line.substr(0, newline);
  } else if (static_cast<size_t>(got) == sizeof buffer) {
    // A line longer than what the system reads: it starts the file only
    // where the interpreter's name ends within it.
    const size_t name = line.find_first_not_of(" \t");
    if (name == std::string_view::npos || line.find_first_of(std::string_view(" \t\0", 3), name) == line.npos)
      return std::nullopt;
  }
  while (!line.empty() && space_or_tab(line.back())) line.remove_suffix(1);
  while (!line.empty() && space_or_tab(line.front())) line.remove_prefix(1);
  if (line.empty()) return std::nullopt;
  const size_t end = line.find_first_of(std::string_view(" \t\0", 3));
  InterpreterLine found{std::string(line.substr(0, end)), std::nullopt};
  if (found.interpreter.empty()) return std::nullopt;
  if (end != std::string_view::npos && line[end] != '\0') {
    std::string_view argument = line.substr(end);
    while (!argument.empty() && space_or_tab(argument.front())) argument.remove_prefix(1);
    argument = argument.substr(0, argument.find('\0'));
    if (!argument.empty()) found.argument = std::string(argument);
  }
  return found;
}

// One interpreter a program is started through: the file the system (or
// the run, for one named through env) starts with the program's path, and
// the argument its line gives it.
struct InterpreterLink {
  std::filesystem::path interpreter;
  std::optional<std::string> argument;
  bool through_env = false;  // named "#!/usr/bin/env NAME", and found here as env would find it
};

// The interpreters the file's "#!" lines lead through, from the program's
// own to the last (a file with no such line), each judged as a program is
// (refusal_at): an interpreter runs the program's words as the user, and
// whoever may change it, or may have put it where it is, may make it do
// what they like. The program and each interpreter are refused while
// another process holds them open for writing (open_writers).
// "#!/usr/bin/env NAME" names NAME on the PATH that a program the run
// starts is given (program_search_path): it is found here, as env would
// find it, and judged as the file found. A file that cannot be read is run
// as it is (the system reads its line, and an interpreter could not read
// the file). The refusal names the interpreter and why
// ("its interpreter /opt/x/sh: it belongs to another user, ..."), and, for
// an interpreter of an interpreter, each one on the way.
BasicResult<std::vector<InterpreterLink>, std::string> interpreter_links(const std::filesystem::path& program) {
  std::vector<InterpreterLink> links;
  std::filesystem::path file = program;
  std::string way;  // "its interpreter {}: " for each interpreter on the way
  for (;;) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return links;
    struct stat st;
    std::optional<InterpreterLine> line;
    bool written_to = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      written_to = open_writers(fd) == OpenWriters::Held;
      line = interpreter_line(fd);
    }
    ::close(fd);
    auto refused = [&](const std::string& why) { return way + why; };
    if (written_to) return refused("another process holds it open for writing, and may change it at any time");
    if (!line) return links;
    const std::string written = "#!" + line->interpreter + (line->argument ? " " + *line->argument : "");
    if (links.size() == kInterpreterDepth)
      return refused(fmt::format("its \"{}\" makes more than {} interpreters on the way, which the system does not start",
                                 escape_name(written), kInterpreterDepth));
    InterpreterLink link{line->interpreter, line->argument};
    std::string named = shown_name(link.interpreter);
    const bool env = link.interpreter.is_absolute() && link.interpreter.filename() == "env" && link.argument;
    if (env) {
      // env runs the program its one argument names, found on the PATH
      // (or by its path), with the program's path.
      const std::string& name = *link.argument;
      if (name.empty() || name.front() == '-' || name.find_first_of(" \t=") != std::string::npos)
        return refused(fmt::format("its \"{}\" gives env more than a program's name, which the run does not follow "
                                   "(name the interpreter by its path)",
                                   escape_name(written)));
      if (is_bare_program_name(name)) {
        std::optional<std::filesystem::path> found = first_on_path(name);
        if (!found)
          return refused(fmt::format("its interpreter {} (\"{}\") is not on the PATH", escape_name(name),
                                     escape_name(written)));
        link.interpreter = *found;
      } else {
        link.interpreter = name;
      }
      link.argument.reset();
      link.through_env = true;
      named = fmt::format("{} (\"{}\")", shown_name(link.interpreter), escape_name(written));
    }
    // The system finds a relative interpreter from whatever folder the
    // program is started in.
    if (link.interpreter.is_relative())
      return refused(fmt::format("its interpreter {} (\"{}\") is named by a path from the folder it is started in",
                                 shown_name(link.interpreter), escape_name(written)));
    if (std::optional<std::string> why = refusal_at(link.interpreter, 0))
      return refused("its interpreter " + named + ": " + *why);
    way += "its interpreter " + named + ": ";
    file = link.interpreter;
    links.push_back(std::move(link));
  }
}

}  // namespace

std::optional<std::string> loaded_file_refusal(const std::filesystem::path& path) { return refusal_at(path, 0); }

std::optional<std::string> program_file_refusal(const std::filesystem::path& path) {
  if (std::optional<std::string> refused = refusal_at(path, 0)) return refused;
  BasicResult<std::vector<InterpreterLink>, std::string> links = interpreter_links(path);
  if (!links.ok()) return links.error();
  return std::nullopt;
}

BasicResult<ProgramStart, std::string> program_start(const std::filesystem::path& program, const std::string& name) {
  ProgramStart start;
  start.file = program;
  start.words = {name};
  std::vector<InterpreterLink> links = VQ_TRY(interpreter_links(start.file));
  if (std::none_of(links.begin(), links.end(), [](const InterpreterLink& l) { return l.through_env; })) return start;
  // env would look its program up afresh: the run starts the last
  // interpreter itself, with the words the system would give it (each
  // interpreter's argument and the file it runs, the program's path last).
  start.words = {links.back().interpreter.string()};
  for (size_t i = links.size(); i-- > 0;) {
    if (links[i].argument) start.words.push_back(*links[i].argument);
    start.words.push_back(i == 0 ? start.file.string() : links[i - 1].interpreter.string());
  }
  start.file = links.back().interpreter;
  return start;
}

}  // namespace vq
