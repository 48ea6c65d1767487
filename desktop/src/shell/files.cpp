#include "shell/files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <linux/magic.h>
#include <poll.h>
#include <dirent.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <stdio.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <signal.h>

#include <limits.h>

#include <algorithm>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/unicode.h"
#include "shell/console.h"
#include "shell/programs.h"
#include "shell/signals.h"

namespace vq {
namespace {

// Names drawn before a free one is given up on: with 62^6 names, more than
// one clash in a folder is already a sign of something else.
constexpr int kStagingAttempts = 100;

std::string larger_than(uint64_t limit) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  if (limit != 0 && limit % kMiB == 0) return fmt::format("the file is larger than {} MiB", limit / kMiB);
  return fmt::format("the file is larger than {} bytes", limit);
}

// Writes all the bytes to the descriptor; the error number of the write that
// failed, or 0.
int write_all_bytes(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

namespace {

BasicResult<Unit, std::string> write_opened(int fd, std::string_view bytes) {
  if (fd < 0) return std::string(std::strerror(errno));
  int error = write_all_bytes(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return std::string(std::strerror(error));
  return Unit{};
}

}  // namespace

BasicResult<Unit, std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  return write_opened(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666), bytes);
}

int open_new_file(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

BasicResult<Unit, std::string> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd = open_new_file(path);
  if (fd < 0) return std::string(std::strerror(errno));
  // A file that could not be written whole is no file of the program's.
  BasicResult<Unit, std::string> wrote = write_opened(fd, bytes);
  if (!wrote.ok()) ::unlink(path.c_str());
  return wrote;
}

void shorten_name(std::string& name, size_t size) {
  if (name.size() <= size) return;
  while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80) --size;
  name.resize(size);
}

namespace {

constexpr std::string_view kStagingMark = ".part-";
constexpr size_t kStagingLetters = 6;

// The part of a staging name before its random letters.
std::string staging_prefix(const std::filesystem::path& path) {
  std::string name = path.has_filename() ? path.filename().string() : "file";
  shorten_name(name, kFileNameMax - kStagingMark.size() - kStagingLetters);
  return name + std::string(kStagingMark);
}

bool staging_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The owner record's name of a folder: its device and inode numbers, which a
// copy of the folder (cp -r, an archive unpacked) does not have.
std::string owner_record_name(const struct stat& folder) {
  return fmt::format(".owner-{}-{}", static_cast<uint64_t>(folder.st_dev), static_cast<uint64_t>(folder.st_ino));
}

// The names in the folder open at `dir` (not "." and ".."); none when it
// cannot be read. Read through a descriptor of its own, opened afresh:
// a copy (dup) would share the position of `dir` and drop its
// close-on-exec, so that a program another thread starts meanwhile would
// hold it.
std::vector<std::string> names_in_folder(int dir) {
  std::vector<std::string> names;
  int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return names;
  DIR* stream = ::fdopendir(listed);
  if (stream == nullptr) {
    ::close(listed);
    return names;
  }
  while (const dirent* e = ::readdir(stream)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(stream);
  return names;
}

// Removes everything in the folder open at `dir`, through that descriptor
// (a folder in it is opened without following a link at its name): only
// what is in that very folder goes, wherever it is now.
void empty_folder_at(int dir) {
  for (const std::string& name : names_in_folder(dir)) {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      int inner = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner >= 0) {
        empty_folder_at(inner);
        ::close(inner);
      }
      ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(dir, name.c_str(), 0);
    }
  }
}

// Removes the folder open at `dir` with what it holds: its entries through
// its descriptor, then its name in the folder open at `parent`, when that
// name is still the folder's (only an empty folder can go by a name).
void remove_folder_at(int parent, const std::string& name, int dir) {
  empty_folder_at(dir);
  struct stat held, named;
  if (::fstat(dir, &held) == 0 && ::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino)
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// Removes the staging folder of that name in the folder open at `parent` if
// it is the leftover of a run of the user's own that has ended: the folder
// is the user's, it holds its own owner record, the user's plain file, and
// that record is not locked. A run that keeps its folder removes the record
// while it holds its lock, so a record found once the lock is had must
// still be at its name. Everything is opened without waiting and without
// following a link, and told by what is open: another user may make a
// folder of that name in a folder both may write, with a fifo at the
// record's name (which an open that waits would wait on for good) or a link
// to a file of the user's, and that folder, theirs, is left alone.
void remove_if_left_over(int parent, const std::string& name) {
  const int opened = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int dir = ::openat(parent, name.c_str(), opened | O_DIRECTORY);
  if (dir < 0) return;
  const uid_t me = ::geteuid();
  struct stat st;
  if (::fstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me) {
    ::close(dir);
    return;
  }
  std::string record = owner_record_name(st);
  int owner = ::openat(dir, record.c_str(), opened);
  bool left_over = false;
  struct stat held;
  if (owner >= 0 && ::fstat(owner, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == me &&
      ::flock(owner, LOCK_EX | LOCK_NB) == 0) {
    struct stat named;
    left_over = ::fstatat(dir, record.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
                named.st_dev == held.st_dev;
  }
  if (left_over) remove_folder_at(parent, name, dir);
  if (owner >= 0) ::close(owner);
  ::close(dir);
}

// The leftovers of ended runs among the staging folders beside the path,
// in the folder open at `parent`.
void sweep_left_over_staging(int parent, const std::filesystem::path& beside) {
  const std::string prefix = staging_prefix(beside);
  for (const std::string& name : names_in_folder(parent)) {
    if (name.size() != prefix.size() + kStagingLetters || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), staging_letter)) continue;
    remove_if_left_over(parent, name);
  }
}

// The value of the entry's own attribute (a link at its name is not
// followed; `follow`: the entry the path leads to, as a folder reached
// through its descriptor is); none when it has none.
std::optional<std::string> attribute_of(const std::filesystem::path& entry, const char* name, bool follow = false) {
  auto get = [&](void* value, size_t size) {
    return follow ? ::getxattr(entry.c_str(), name, value, size) : ::lgetxattr(entry.c_str(), name, value, size);
  };
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t size = get(nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string value(static_cast<size_t>(size), '\0');
    size = size == 0 ? 0 : get(value.data(), value.size());
    if (size >= 0) {
      value.resize(static_cast<size_t>(size));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;
  }
  return std::nullopt;
}

// The extended attributes of the entry itself (a link is not followed), by
// name; none where the file system keeps none.
std::vector<std::pair<std::string, std::string>> extended_attributes(const std::filesystem::path& entry) {
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string names;
  // The list may grow between asking for its size and reading it: asked again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t size = ::llistxattr(entry.c_str(), nullptr, 0);
    if (size <= 0) return attributes;
    names.resize(static_cast<size_t>(size));
    size = ::llistxattr(entry.c_str(), names.data(), names.size());
    if (size >= 0) {
      names.resize(static_cast<size_t>(size));
      break;
    }
    if (errno != ERANGE) return attributes;
    names.clear();
  }
  for (size_t at = 0; at < names.size();) {
    size_t end = names.find('\0', at);
    if (end == std::string::npos) end = names.size();
    std::string name = names.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    if (std::optional<std::string> value = attribute_of(entry, name.c_str()))
      attributes.emplace_back(std::move(name), std::move(*value));
  }
  return attributes;
}

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDefaultAcl[] = "system.posix_acl_default";

// The attributes a new entry takes over from the one it replaces: the
// user's own ("user.*", but for this program's records of what it wrote,
// which belong to the entry they were written with) and the access lists
// (ACLs). Security labels and capabilities are not the user's to hand on:
// what this program writes is never a program to run with more rights.
bool carried_attribute(std::string_view name) {
  if (name == kAccessAcl || name == kDefaultAcl) return true;
  return name.starts_with("user.") && !name.starts_with("user.velqor.");
}

// An entry opened where it is, never through a link at its name, so that
// what is given it (owner, mode, access lists, attributes) reaches that
// entry alone, whatever takes its name meanwhile. An entry the user may not
// read (a file made under a umask that leaves the owner no reading) is held
// by its path alone, and changed through its descriptor's path.
class HeldEntry {
 public:
  explicit HeldEntry(const std::filesystem::path& entry) {
    fd_ = ::open(entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0 && errno == EACCES) {
      fd_ = ::open(entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      by_path_ = true;
    }
    struct stat st;
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || S_ISLNK(st.st_mode))) close();
    if (fd_ >= 0) status_ = st;
  }
  ~HeldEntry() { close(); }
  HeldEntry(const HeldEntry&) = delete;
  HeldEntry& operator=(const HeldEntry&) = delete;

  // Whether an entry that is no link is held; its status when it was opened.
  bool held() const { return fd_ >= 0; }
  const struct stat& status() const { return status_; }

  void change_owner(uid_t uid, gid_t gid, bool& done) const {
    done = by_path_ ? ::chown(via().c_str(), uid, gid) == 0 : ::fchown(fd_, uid, gid) == 0;
  }
  void change_mode(mode_t mode) const {
    (void)(by_path_ ? ::chmod(via().c_str(), mode) : ::fchmod(fd_, mode));
  }
  void set_attribute(const char* name, const std::string& value) const {
    (void)(by_path_ ? ::setxattr(via().c_str(), name, value.data(), value.size(), 0)
                    : ::fsetxattr(fd_, name, value.data(), value.size(), 0));
  }
  void remove_attribute(const char* name) const {
    (void)(by_path_ ? ::removexattr(via().c_str(), name) : ::fremovexattr(fd_, name));
  }

 private:
  std::string via() const { return descriptor_path(fd_).string(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  bool by_path_ = false;
  struct stat status_ {};
};

// Gives the new entry the access lists and the user's extended attributes
// of the one it replaces. An access list the new entry got from its folder
// and the earlier one did not have goes: the entry is to be as the earlier
// one was. Where the file system keeps none, or this process may not set
// them, nothing is carried.
void take_over_attributes(const HeldEntry& entry, const std::filesystem::path& earlier_path) {
  std::vector<std::pair<std::string, std::string>> earlier = extended_attributes(earlier_path);
  auto had = [&](std::string_view name) {
    return std::any_of(earlier.begin(), earlier.end(), [&](const auto& a) { return a.first == name; });
  };
  for (const char* acl : {kAccessAcl, kDefaultAcl})
    if (!had(acl)) entry.remove_attribute(acl);
  for (const auto& [name, value] : earlier)
    if (carried_attribute(name)) entry.set_attribute(name.c_str(), value);
}

// Gives the new entry the permissions, owner, access lists and extended
// attributes of the one it replaces. The set-user and set-group bits of a
// file are not carried over: what this program writes is never a program to
// run as another user. A folder keeps all its bits (the set-group bit makes
// what is made in it take the folder's group). The owner is set where this
// process may set it (as root, or a group it belongs to); a failure to set
// it is no failure of the write. The mode is set last: the attributes of a
// read-only file could not be set after it. All of it is given through the
// entry's descriptor (HeldEntry); the earlier entry is read where it is,
// never through a link at its name.
void take_over_mode(const std::filesystem::path& entry_path, const std::filesystem::path& earlier_path,
                    const struct stat& earlier) {
  HeldEntry entry(entry_path);
  if (!entry.held()) return;
  const struct stat& now = entry.status();
  if (now.st_uid != earlier.st_uid || now.st_gid != earlier.st_gid) {
    bool done = false;
    entry.change_owner(earlier.st_uid, earlier.st_gid, done);
    if (!done && now.st_gid != earlier.st_gid) entry.change_owner(static_cast<uid_t>(-1), earlier.st_gid, done);
  }
  take_over_attributes(entry, earlier_path);
  entry.change_mode(earlier.st_mode & (S_ISDIR(earlier.st_mode) ? 07777 : 01777));
}

// One entry of a POSIX access list as the file system keeps it in the
// attribute of the list: a tag, the permission bits (read 4, write 2,
// execute 1) and the id of a named user or group.
struct AclEntry {
  uint16_t tag;
  uint16_t perm;
  uint32_t id;
};
// Named users (0x02) and groups (0x08) are the entries without a name here.
constexpr uint16_t kAclUserObj = 0x01, kAclGroupObj = 0x04, kAclMask = 0x10, kAclOther = 0x20;
constexpr uint32_t kAclVersion = 2;

// The entries of a list's attribute; none for bytes that are not a list.
std::optional<std::vector<AclEntry>> acl_entries(std::string_view bytes) {
  auto get = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
  };
  if (bytes.size() < 4 || (bytes.size() - 4) % 8 != 0 || get(0, 4) != kAclVersion) return std::nullopt;
  std::vector<AclEntry> entries;
  for (size_t at = 4; at < bytes.size(); at += 8)
    entries.push_back({static_cast<uint16_t>(get(at, 2)), static_cast<uint16_t>(get(at + 2, 2)), get(at + 4, 4)});
  return entries;
}

std::string acl_attribute(const std::vector<AclEntry>& entries) {
  std::string out;
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  put(kAclVersion, 4);
  for (const AclEntry& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return out;
}

// The access list a folder's default list gives an entry made in it with
// the mode asked for (0666 for a file, 0777 for a folder), and the mode the
// entry gets, as the kernel makes them: the owner's, the others' and the
// mask's (or, without a mask, the group's) permissions are narrowed to the
// mode's, and the mode to theirs. Whether the list says more than the mode.
bool inherited_acl(std::vector<AclEntry>& entries, mode_t& mode) {
  AclEntry* group = nullptr;
  AclEntry* mask = nullptr;
  bool more = false;
  for (AclEntry& e : entries) {
    if (e.tag == kAclUserObj) {
      e.perm &= static_cast<uint16_t>((mode >> 6) & 7);
      mode &= static_cast<mode_t>((e.perm & 7) << 6) | ~mode_t{S_IRWXU};
    } else if (e.tag == kAclOther) {
      e.perm &= static_cast<uint16_t>(mode & 7);
      mode &= static_cast<mode_t>(e.perm & 7) | ~mode_t{S_IRWXO};
    } else if (e.tag == kAclGroupObj) {
      group = &e;
    } else if (e.tag == kAclMask) {
      mask = &e;
      more = true;
    } else {
      more = true;
    }
  }
  if (AclEntry* narrowed = mask ? mask : group) {
    narrowed->perm &= static_cast<uint16_t>((mode >> 3) & 7);
    mode &= static_cast<mode_t>((narrowed->perm & 7) << 3) | ~mode_t{S_IRWXG};
  }
  return more;
}

// Gives the entry, made in a private staging folder and now to go into the
// folder whose status is given, what that folder gives what is made in it,
// as `touch` or `mkdir` there would have made it: the folder's group when
// the folder has its set-group bit (a folder takes the bit too), and, when
// the folder has a default access list, the access list and mode that list
// gives an entry of a new file's mode (0666; a folder's 0777), and a folder
// that default list as its own. Without a default list the entry keeps the
// mode the umask gave it. What this process may not give (a group it is
// not in) is not given.
void take_folder_gifts(const std::filesystem::path& entry_path, const std::filesystem::path& folder) {
  HeldEntry entry(entry_path);
  struct stat in;
  // The folder is the one the path leads to (one reached through its
  // descriptor, say).
  if (!entry.held() || ::stat(folder.c_str(), &in) != 0) return;
  const struct stat& at = entry.status();
  if (!S_ISREG(at.st_mode) && !S_ISDIR(at.st_mode)) return;
  const bool is_folder = S_ISDIR(at.st_mode);
  gid_t group = (in.st_mode & S_ISGID) ? in.st_gid : ::getegid();
  bool done = false;
  if (at.st_gid != group) entry.change_owner(static_cast<uid_t>(-1), group, done);
  mode_t set_group = is_folder ? (in.st_mode & S_ISGID) : 0;
  std::optional<std::string> defaults = attribute_of(folder, kDefaultAcl, true);
  std::optional<std::vector<AclEntry>> entries = defaults ? acl_entries(*defaults) : std::nullopt;
  if (!entries) {
    if (is_folder && (at.st_mode & S_ISGID) != set_group) entry.change_mode((at.st_mode & 01777) | set_group);
    return;
  }
  mode_t mode = is_folder ? 0777 : 0666;
  if (inherited_acl(*entries, mode)) {
    entry.change_mode(mode | set_group);
    entry.set_attribute(kAccessAcl, acl_attribute(*entries));
  } else {
    entry.remove_attribute(kAccessAcl);
    entry.change_mode(mode | set_group);
  }
  if (is_folder) entry.set_attribute(kDefaultAcl, *defaults);
}

// take_folder_gifts for each entry inside the folder (and inside the
// folders in it), from the folder it is in.
void take_gifts_inside(const std::filesystem::path& folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> inside;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) inside.push_back(e.path());
  for (const std::filesystem::path& entry : inside) {
    take_folder_gifts(entry, folder);
    if (std::filesystem::is_directory(std::filesystem::symlink_status(entry, ec))) take_gifts_inside(entry);
  }
}

// The folder a path goes into.
std::filesystem::path folder_of(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// Why the running user may not replace the file at the path: it could not
// open it for writing (a file made read-only, another user's file), which a
// shell's redirection would refuse too. Root may write any file, as in a
// shell. None for anything else, or what cannot be told.
std::optional<std::string> not_writable_entry(const std::filesystem::path& path, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  // An immutable or append-only file can be neither replaced nor removed,
  // by root either: the rename onto it would fail only once all is written.
  if (int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); fd >= 0) {
    int flags = 0;
    bool read = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    if (read && (flags & FS_IMMUTABLE_FL)) return std::string(std::strerror(EPERM)) + " (the file is immutable)";
    if (read && (flags & FS_APPEND_FL)) return std::string(std::strerror(EPERM)) + " (the file is append-only)";
  }
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES) return std::nullopt;
  return fmt::format("{} (mode {:04o})", std::strerror(EACCES), st.st_mode & 07777);
}

// Makes the folder open at `dir`, just made by this process, private to the
// running user whatever the umask or the access lists of the folder it is
// in: its own, mode 0700, and no access list, inherited or default, that
// lets anyone else in, so that no one else can put a file or a link in it
// while the program writes there. Its set-group bit stays: it gives its
// group to nobody, and what is made in it takes the group the folder it is
// in gives. Why not otherwise. (With the access list gone, the group's bits
// of the mode are the group's own again: a mode without write for the group
// and others lets no one else write.)
std::optional<std::string> make_private(int dir) {
  struct stat st;
  if (::fstat(dir, &st) != 0) return std::string(std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return std::string(std::strerror(ENOTDIR));
  // The lists go first: a change of mode only narrows a list's mask.
  for (const char* acl : {kAccessAcl, kDefaultAcl}) (void)::fremovexattr(dir, acl);
  (void)::fchmod(dir, 0700 | (st.st_mode & S_ISGID));
  // What counts is what holds now. A file system that keeps its own idea of
  // modes and owners (vfat, some network shares) may leave the folder
  // readable by others, which lets no one put anything in it; one that
  // leaves it another's, or writable by others, is not used.
  if (::fstat(dir, &st) != 0) return std::string(std::strerror(errno));
  if (st.st_uid != ::geteuid()) return std::string("could not make it private: it is another user's");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || ::fgetxattr(dir, kDefaultAcl, nullptr, 0) >= 0)
    return fmt::format("could not make it private (mode {:04o})", st.st_mode & 07777);
  return std::nullopt;
}

std::optional<std::string> special_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return std::string("a fifo");
  if (S_ISCHR(mode)) return std::string("a character device");
  if (S_ISBLK(mode)) return std::string("a block device");
  if (S_ISSOCK(mode)) return std::string("a socket");
  return std::nullopt;
}

}  // namespace

namespace {

constexpr std::string_view kDescriptorFolder = "/proc/self/fd/";

// Where the descriptor's number ends in a path reached through one; 0 for
// any other path.
size_t descriptor_end(const std::string& text) {
  if (!text.starts_with(kDescriptorFolder)) return 0;
  size_t end = kDescriptorFolder.size();
  while (end < text.size() && end - kDescriptorFolder.size() < 9 && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == kDescriptorFolder.size() || (end < text.size() && text[end] != '/')) return 0;
  return end;
}

}  // namespace

std::filesystem::path descriptor_path(int fd) { return std::string(kDescriptorFolder) + std::to_string(fd); }

std::optional<int> reached_descriptor(const std::filesystem::path& path) {
  size_t end = descriptor_end(path.native());
  if (end == 0) return std::nullopt;
  return std::atoi(path.c_str() + kDescriptorFolder.size());
}

std::filesystem::path shown_path(const std::filesystem::path& path) {
  const std::string& text = path.native();
  size_t end = descriptor_end(text);
  if (end == 0) return path;
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::read_symlink(text.substr(0, end), ec);
  if (ec || !folder.is_absolute()) return path;
  return folder.string() + text.substr(end);
}

std::string shown_name(const std::filesystem::path& path) { return escape_name(shown_path(path).string()); }

std::string shown_text(std::string_view text) {
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(kDescriptorFolder); at != std::string_view::npos;
       at = text.find(kDescriptorFolder, at + 1)) {
    if (at < from) continue;
    // The descriptor's own part is named by its folder; the names after it
    // stay as they are.
    const size_t start = at + kDescriptorFolder.size();
    size_t end = start;
    while (end < text.size() && end - start < 10 && text[end] >= '0' && text[end] <= '9') ++end;
    const size_t digits = end - start;
    if (digits == 0 || digits > 9) continue;
    const std::string held(text.substr(at, end - at));
    std::filesystem::path shown = shown_path(held);
    if (shown.native() == held) continue;
    out.append(text.substr(from, at - from));
    out += escape_name(shown.string());
    from = end;
  }
  out.append(text.substr(from));
  return out;
}

namespace {

// A link the walk has followed: how messages name it, and what it holds.
struct WayLink {
  std::filesystem::path named;
  std::string target;
};

// A name still to walk, and the link whose target it comes from (an index
// into WayWalk::links; -1 for a name of the path itself).
struct WayName {
  std::string name;
  int link = -1;
};

// Where a walk along a folder's way is: the folder reached (held open by
// its own path, O_PATH), how it is named in messages, the names still to
// walk and the links followed on the way.
struct WayWalk {
  int fd = -1;
  std::filesystem::path at;
  std::deque<WayName> rest;
  std::vector<WayLink> links;
  ~WayWalk() {
    if (fd >= 0) ::close(fd);
  }
  void move_to(int next) {
    if (fd >= 0) ::close(fd);
    fd = next;
  }
};

// Puts the names of the path in front of those still to walk, as coming
// from the link (-1: from the path itself).
void walk_names_first(WayWalk& walk, const std::filesystem::path& path, int link) {
  std::vector<WayName> names;
  for (const std::filesystem::path& part : path.relative_path()) names.push_back({part.string(), link});
  walk.rest.insert(walk.rest.begin(), names.begin(), names.end());
}

// Walks the way to the folder a name at a time, every name opened where the
// walk is, without following a link: a link is read through what was
// opened, so that its owner and its target are of the same link, whatever
// takes its name meanwhile. A link of another user's is not followed. Ends
// at the first name that is not there (`missing`), or once all is walked
// (the folder is open at walk.fd). With `make`, a name that is not there is
// made instead, as a folder of that mode, in the folder the walk has reached
// (by its descriptor, so never through a link), and the walk goes on into
// it; a name of a link's target that is not there is a broken link, named
// as such ("{link} is a broken link to {target}"), and nothing is made
// where it leads. The refusal, or the system's error text.
std::optional<std::string> walk_way(WayWalk& walk, const std::filesystem::path& folder, bool& missing,
                                    std::optional<mode_t> make = std::nullopt) {
  missing = false;
  const uid_t me = ::geteuid();
  std::filesystem::path rest = folder;
  // A path reached through a descriptor starts where that descriptor is.
  if (std::optional<int> held = reached_descriptor(folder)) {
    walk.move_to(::openat(*held, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    walk.at = folder.string().substr(0, descriptor_end(folder.string()));
    rest = folder.string().substr(walk.at.string().size());
  } else {
    walk.move_to(::open(folder.is_absolute() ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    walk.at = folder.is_absolute() ? "/" : "";
  }
  if (walk.fd < 0) return std::string(std::strerror(errno));
  walk_names_first(walk, rest, -1);
  for (int links = 0, made = 0; !walk.rest.empty();) {
    WayName next_name = std::move(walk.rest.front());
    walk.rest.pop_front();
    const std::string& name = next_name.name;
    if (name.empty() || name == ".") {
      // Named as given ("./out"), for the messages.
      if (name == "." && walk.at.empty()) walk.at = ".";
      continue;
    }
    int next = ::openat(walk.fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      if (errno != ENOENT) return std::string(std::strerror(errno));
      if (next_name.link >= 0 && make) {
        const WayLink& broken = walk.links[static_cast<size_t>(next_name.link)];
        return shown_name(broken.named) + " is a broken link to " + escape_name(broken.target);
      }
      if (!make) {
        walk.rest.push_front(std::move(next_name));
        missing = true;
        return std::nullopt;
      }
      // Made where the walk is, and then walked into like any other name:
      // what took the name meanwhile is judged as what was there.
      if (::mkdirat(walk.fd, name.c_str(), *make) != 0 && errno != EEXIST) return std::string(std::strerror(errno));
      if (++made > 4096) return std::string(std::strerror(ELOOP));
      walk.rest.push_front(std::move(next_name));
      continue;
    }
    struct stat st;
    if (::fstat(next, &st) != 0) {
      int error = errno;
      ::close(next);
      return std::string(std::strerror(error));
    }
    const std::filesystem::path named = walk.at / name;
    if (S_ISLNK(st.st_mode)) {
      // Its owner may point it anywhere at any time (a link cannot be
      // changed, but its owner may put another at its name).
      if (st.st_uid != me && !system_owned(st)) {
        ::close(next);
        return shown_name(named) + " on the way to it is another user's link";
      }
      std::string target(PATH_MAX, '\0');
      ssize_t size = ::readlinkat(next, "", target.data(), target.size());
      int error = errno;
      ::close(next);
      if (size < 0) return std::string(std::strerror(error));
      if (++links > 40) return std::string(std::strerror(ELOOP));
      target.resize(static_cast<size_t>(size));
      walk.links.push_back({named, target});
      walk_names_first(walk, target, static_cast<int>(walk.links.size() - 1));
      if (!target.empty() && target[0] == '/') {
        walk.move_to(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (walk.fd < 0) return std::string(std::strerror(errno));
        walk.at = "/";
      }
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      ::close(next);
      return std::string(std::strerror(ENOTDIR));
    }
    walk.move_to(next);
    walk.at = named;
  }
  return std::nullopt;
}

// The descriptor of the folder the walk reached, opened for reading (close-
// on-exec, above the standard streams' numbers, which a program given the
// folder by its descriptor's path has for its own); the system's error text
// otherwise.
BasicResult<int, std::string> open_walked_folder(const WayWalk& walk) {
  int fd = ::openat(walk.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 && fd <= 2) {
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    fd = moved;
  }
  if (fd < 0) return std::string(std::strerror(errno));
  return fd;
}

}  // namespace

std::optional<std::string> others_link_on_way(const std::filesystem::path& folder) {
  WayWalk walk;
  bool missing = false;
  std::optional<std::string> stopped = walk_way(walk, folder, missing);
  if (stopped && stopped->ends_with(" on the way to it is another user's link")) return stopped;
  return std::nullopt;
}

BasicResult<int, std::string> open_folder_on_way(const std::filesystem::path& folder) {
  WayWalk walk;
  bool missing = false;
  if (std::optional<std::string> stopped = walk_way(walk, folder, missing)) return *stopped;
  if (missing) return std::string(std::strerror(ENOENT));
  return open_walked_folder(walk);
}

namespace {

// The user that a user namespace this process runs in shows the owners it
// maps nothing to as (the overflow user), where it maps nothing to that
// user itself; none otherwise (the first namespace maps every user).
std::optional<uid_t> unmapped_owner() {
  static const std::optional<uid_t> owner = []() -> std::optional<uid_t> {
    auto text_of = [](const char* path) {
      std::string text;
      const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
      if (fd < 0) return text;
      char buffer[4096];
      for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
      ::close(fd);
      return text;
    };
    const std::string overflow_text = text_of("/proc/sys/kernel/overflowuid");
    const std::string map = text_of("/proc/self/uid_map");
    unsigned long long overflow = 0;
    if (std::sscanf(overflow_text.c_str(), "%llu", &overflow) != 1 || map.empty()) return std::nullopt;
    // Each line maps `count` users from `inside` on.
    for (size_t at = 0; at < map.size();) {
      size_t end = map.find('\n', at);
      if (end == std::string::npos) end = map.size();
      unsigned long long inside = 0, outside = 0, count = 0;
      if (std::sscanf(map.substr(at, end - at).c_str(), "%llu %llu %llu", &inside, &outside, &count) == 3 &&
          overflow >= inside && overflow - inside < count)
        return std::nullopt;
      at = end + 1;
    }
    return static_cast<uid_t>(overflow);
  }();
  return owner;
}

}  // namespace

bool system_owned(const struct stat& entry) {
  if (entry.st_uid == 0) return true;
  const std::optional<uid_t> unmapped = unmapped_owner();
  if (!unmapped || entry.st_uid != *unmapped) return false;
  // Whoever that user stands for (root outside, or any user the namespace
  // does not map), a group or others that may write the entry could be
  // anyone. A link's own mode says nothing: no one writes a link.
  return S_ISLNK(entry.st_mode) || (entry.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string access_list_of(int fd, const std::filesystem::path& path) {
  std::string bytes(4096, '\0');
  auto get = [&] {
    return fd >= 0 ? ::fgetxattr(fd, kAccessAcl, bytes.data(), bytes.size())
                   : ::getxattr(path.c_str(), kAccessAcl, bytes.data(), bytes.size());
  };
  ssize_t got = get();
  if (got < 0 && errno == ERANGE) {
    bytes.assign(65536, '\0');
    got = get();
  }
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

bool group_or_others_may_write(const struct stat& folder, const std::filesystem::path& reach) {
  if (folder.st_mode & S_IWOTH) return true;
  // Without the group's write bit neither the group nor an entry of an
  // access list (whose mask those bits are) may write.
  if ((folder.st_mode & S_IWGRP) == 0) return false;
  return others_may_write_file(folder, access_list_of(-1, reach)).has_value();
}

std::optional<std::string> open_to_others(const struct stat& folder, const std::filesystem::path& reach) {
  if (folder.st_uid != ::geteuid() && !system_owned(folder)) return std::string("it belongs to another user");
  if ((folder.st_mode & S_ISVTX) == 0 && group_or_others_may_write(folder, reach))
    return fmt::format("other users may write in it (mode {:04o})", folder.st_mode & 07777);
  return std::nullopt;
}

std::filesystem::path staging_name(const std::filesystem::path& path) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[kStagingLetters];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    std::random_device device;
    for (unsigned char& r : random) r = static_cast<unsigned char>(device());
  }
  std::string name = staging_prefix(path);
  for (unsigned char r : random) name += kLetters[r % kLetters.size()];
  std::filesystem::path staged = path;
  if (path.has_filename())
    staged.replace_filename(name);
  else
    staged /= name;
  return staged;
}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept { *this = std::move(other); }

StagingFolder& StagingFolder::operator=(StagingFolder&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    folder_ = std::move(other.folder_);
    reach_ = std::move(other.reach_);
    folder_reach_ = std::move(other.folder_reach_);
    record_ = std::move(other.record_);
    owner_ = std::exchange(other.owner_, -1);
    dir_ = std::exchange(other.dir_, -1);
    parent_ = std::exchange(other.parent_, -1);
    other.path_.clear();
  }
  return *this;
}

StagingFolder::~StagingFolder() { remove(); }

void StagingFolder::close_all() {
  path_.clear();
  folder_.clear();
  reach_.clear();
  folder_reach_.clear();
  for (int* fd : {&owner_, &dir_, &parent_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void StagingFolder::remove() {
  // Removed while its record is locked, so that no other run takes it for
  // a leftover half way; through its descriptor, so that what goes is what
  // it holds, wherever another user has moved it.
  if (!path_.empty() && dir_ >= 0 && parent_ >= 0) remove_folder_at(parent_, path_.filename().string(), dir_);
  close_all();
}

std::filesystem::path StagingFolder::keep() {
  std::filesystem::path kept = where();
  if (!kept.empty() && dir_ >= 0) ::unlinkat(dir_, record_.c_str(), 0);
  close_all();
  return kept;
}

void StagingFolder::leave() { close_all(); }

namespace {

// A descriptor above the standard streams' numbers: a program started with
// it kept (descriptor_path) gets its own standard streams at 0 to 2, which
// must not take its place.
int above_standard_streams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

// Whether the path leads to what is open at the descriptor.
bool leads_to(const std::filesystem::path& path, int fd) {
  struct stat named, held;
  return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino;
}

}  // namespace

BasicResult<StagingFolder, std::string> make_staging_folder(const std::filesystem::path& beside) {
  std::filesystem::path in = beside.has_filename() ? beside.parent_path() : beside;
  if (in.empty()) in = ".";
  StagingFolder folder;
  // The folder it is made in is held from the start: what is made, swept
  // and, later, put in place there is in that folder, whatever takes its
  // name meanwhile.
  // Reached a name at a time, never through another user's link, which
  // could lead what is made there anywhere.
  folder.parent_ = above_standard_streams(VQ_TRY(open_folder_on_way(in)));
  if (folder.parent_ < 0) return std::string(std::strerror(errno));
  sweep_left_over_staging(folder.parent_, beside);
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path path = staging_name(beside);
    const std::string name = path.filename().string();
    if (::mkdirat(folder.parent_, name.c_str(), 0700) != 0) {
      if (errno != EEXIST || attempt == kStagingAttempts) return std::string(std::strerror(errno));
      continue;
    }
    // Opened without following a link, and checked to be the folder made
    // here before anything is put in it.
    folder.dir_ =
        above_standard_streams(::openat(folder.parent_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.dir_ < 0) return std::string(std::strerror(errno));
    if (std::optional<std::string> refused = make_private(folder.dir_)) {
      ::unlinkat(folder.parent_, name.c_str(), AT_REMOVEDIR);
      return *refused;
    }
    folder.path_ = path;
    folder.folder_ = in;
    // The record is locked before it takes its name: a record at its name is
    // never one whose owner has not locked it yet.
    struct stat st;
    int error = 0;
    if (::fstat(folder.dir_, &st) != 0) {
      error = errno;
    } else {
      folder.record_ = owner_record_name(st);
      folder.owner_ = ::openat(folder.dir_, ".owner", O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (folder.owner_ < 0 || ::flock(folder.owner_, LOCK_EX) != 0 ||
          ::renameat(folder.dir_, ".owner", folder.dir_, folder.record_.c_str()) != 0)
        error = errno;
    }
    if (error != 0) return std::string(std::strerror(error));
    folder.reach_ = descriptor_path(folder.dir_);
    folder.folder_reach_ = descriptor_path(folder.parent_);
    if (!leads_to(folder.reach_, folder.dir_) || !leads_to(folder.folder_reach_, folder.parent_)) {
      // No way to a folder by its descriptor here: the names serve where no
      // one else can change them, and nowhere else.
      struct stat at;
      std::optional<std::string> open =
          ::fstat(folder.parent_, &at) == 0 ? open_to_others(at, descriptor_path(folder.parent_))
                                            : std::string(std::strerror(errno));
      if (open)
        return shown_name(in) + ": " + *open +
               ", and this system reaches no folder by its descriptor (no /proc): what is made there could be "
               "swapped while it is made";
      folder.reach_ = path;
      folder.folder_reach_ = in;
    }
    return folder;
  }
}

namespace {

// Where the folder open at the descriptor is now, as a message names it: by
// its name while that still leads to it, else by the path the system gives
// the descriptor (where another user has moved it).
std::filesystem::path place_of(const std::filesystem::path& name, int fd) {
  if (fd < 0 || leads_to(name, fd)) return shown_path(name);
  std::error_code ec;
  std::filesystem::path now = std::filesystem::read_symlink(descriptor_path(fd), ec);
  if (ec || !now.is_absolute() || now.string().ends_with(" (deleted)")) return shown_path(name);
  return now;
}

}  // namespace

std::filesystem::path StagingFolder::where() const { return place_of(path_, dir_); }

std::filesystem::path StagingFolder::folder_where() const { return place_of(folder_, parent_); }

bool StagingFolder::folder_moved() const { return parent_ >= 0 && !folder_.empty() && !leads_to(folder_, parent_); }

std::filesystem::path staged_file_name(const std::filesystem::path& beside) {
  std::string name = "staged" + (beside.has_filename() ? beside.extension().string() : std::string());
  shorten_name(name, kFileNameMax);
  return name;
}

BasicResult<StagedFile, std::string> create_staged_file(const std::filesystem::path& beside) {
  StagingFolder folder = VQ_TRY(make_staging_folder(beside));
  std::filesystem::path path = folder.reach() / staged_file_name(beside);
  int fd = open_new_file(path);
  if (fd < 0) return std::string(std::strerror(errno));
  return StagedFile{std::move(folder), std::move(path), fd};
}

std::optional<std::string> special_file_kind(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return special_kind(st.st_mode);
}

std::string not_a_file_text(const std::string& kind) { return "it is " + kind + ", not a file"; }

std::optional<std::string> not_writable_file(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return not_writable_entry(path, st);
}

BasicResult<Unit, std::string> put_staged_file(StagedFile staged, const std::filesystem::path& path) {
  int error = 0;
  // A file system may report a failed write only when the file is closed.
  if (::close(staged.fd) != 0) error = errno;
  staged.fd = -1;
  if (error != 0) return std::string(std::strerror(error));
  // The name in the folder the staging folder was made in, reached through
  // that folder's descriptor.
  const std::filesystem::path to = path.has_filename() ? staged.folder.folder_reach() / path.filename() : path;
  struct stat earlier;
  bool replaces_file = false;
  if (::lstat(to.c_str(), &earlier) == 0) {
    if (std::optional<std::string> kind = special_kind(earlier.st_mode)) return not_a_file_text(*kind);
    if (std::optional<std::string> refused = not_writable_entry(to, earlier)) return *refused;
    replaces_file = S_ISREG(earlier.st_mode);
  }
  if (replaces_file)
    take_over_mode(staged.path, to, earlier);
  else
    take_folder_gifts(staged.path, folder_of(to));
  if (::rename(staged.path.c_str(), to.c_str()) != 0) return std::string(std::strerror(errno));
  return Unit{};
}

void discard_staged_file(StagedFile staged) {
  if (staged.fd >= 0) ::close(staged.fd);
  staged.fd = -1;
}

namespace {

// Writes the bytes into the fifo or character device at the path, as a
// stream (nothing there is replaced); none when the path holds something
// else by the time it is opened.
std::optional<BasicResult<Unit, std::string>> write_to_stream(const std::filesystem::path& path,
                                                              std::string_view bytes) {
  // Not blocking: a fifo that no program reads would hold the run for good.
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENXIO) return BasicResult<Unit, std::string>(std::string("it is a fifo that no program reads"));
    return BasicResult<Unit, std::string>(std::string(std::strerror(errno)));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    ::close(fd);
    return std::nullopt;
  }
  if (int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  BasicResult<Unit, std::string> wrote = write_until_ended(fd, bytes);
  if (::close(fd) != 0 && wrote.ok()) return BasicResult<Unit, std::string>(std::string(std::strerror(errno)));
  return wrote;
}

}  // namespace

BasicResult<Unit, std::string> replace_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  struct stat earlier;
  if (::lstat(path.c_str(), &earlier) == 0) {
    if (S_ISFIFO(earlier.st_mode) || S_ISCHR(earlier.st_mode)) {
      if (std::optional<BasicResult<Unit, std::string>> streamed = write_to_stream(path, bytes)) return *streamed;
    } else if (std::optional<std::string> kind = special_kind(earlier.st_mode)) {
      return not_a_file_text(*kind);
    }
  }
  StagedFile staged = VQ_TRY(create_staged_file(path));
  if (int error = write_all_bytes(staged.fd, bytes); error != 0) {
    discard_staged_file(std::move(staged));
    return std::string(std::strerror(error));
  }
  return put_staged_file(std::move(staged), path);
}

namespace {

struct Entry {
  bool exists = false;
  bool folder = false;
  bool link = false;
};

Entry entry_at(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Entry{};
  return Entry{true, S_ISDIR(st.st_mode), S_ISLNK(st.st_mode)};
}

// How one move was made, so that it can be undone.
enum class Moved { Renamed, Exchanged, SetAside };

// A name beside the path that nothing holds at the moment.
std::filesystem::path free_name_beside(const std::filesystem::path& path) {
  std::filesystem::path name = staging_name(path);
  for (int attempt = 0; attempt < kStagingAttempts && entry_at(name).exists; ++attempt) name = staging_name(path);
  return name;
}

// Moves one entry onto its name; the error number otherwise.
int move_one(const FileMove& move, Moved& how) {
  if (::renameat2(AT_FDCWD, move.from.c_str(), AT_FDCWD, move.to.c_str(), RENAME_NOREPLACE) == 0) {
    how = Moved::Renamed;
    return 0;
  }
  int error = errno;
  if (error == EEXIST) {
    if (::renameat2(AT_FDCWD, move.from.c_str(), AT_FDCWD, move.to.c_str(), RENAME_EXCHANGE) == 0) {
      how = Moved::Exchanged;
      return 0;
    }
    error = errno;
  }
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
  // A file system that cannot exchange two names in one step: the new entry
  // steps aside, the earlier one takes its name, and the new one the name
  // asked for; each step can be taken back.
  if (!entry_at(move.to).exists) {
    if (::rename(move.from.c_str(), move.to.c_str()) != 0) return errno;
    how = Moved::Renamed;
    return 0;
  }
  std::filesystem::path aside = free_name_beside(move.from);
  if (::rename(move.from.c_str(), aside.c_str()) != 0) return errno;
  if (::rename(move.to.c_str(), move.from.c_str()) != 0) {
    error = errno;
    ::rename(aside.c_str(), move.from.c_str());
    return error;
  }
  if (::rename(aside.c_str(), move.to.c_str()) != 0) {
    error = errno;
    ::rename(move.from.c_str(), move.to.c_str());
    ::rename(aside.c_str(), move.from.c_str());
    return error;
  }
  how = Moved::SetAside;
  return 0;
}

void undo_move(const FileMove& move, Moved how) {
  if (how == Moved::Renamed) {
    ::rename(move.to.c_str(), move.from.c_str());
  } else if (how == Moved::Exchanged) {
    ::renameat2(AT_FDCWD, move.from.c_str(), AT_FDCWD, move.to.c_str(), RENAME_EXCHANGE);
  } else {
    std::filesystem::path aside = free_name_beside(move.from);
    if (::rename(move.to.c_str(), aside.c_str()) != 0) return;
    ::rename(move.from.c_str(), move.to.c_str());
    ::rename(aside.c_str(), move.from.c_str());
  }
}

}  // namespace

BasicResult<Unit, MoveFailure> move_into_place(const std::vector<FileMove>& moves) {
  for (const FileMove& move : moves) {
    Entry from = entry_at(move.from), to = entry_at(move.to);
    if (!from.exists) return MoveFailure{shown_path(move.to), std::strerror(ENOENT)};
    if (!to.exists) continue;
    if (std::optional<std::string> kind = special_file_kind(move.to))
      return MoveFailure{shown_path(move.to), not_a_file_text(*kind)};
    if (!from.folder && to.folder) return MoveFailure{shown_path(move.to), std::strerror(EISDIR)};
    if (from.folder && !to.folder && !to.link) return MoveFailure{shown_path(move.to), std::strerror(EEXIST)};
    struct stat st;
    if (::lstat(move.to.c_str(), &st) == 0)
      if (std::optional<std::string> refused = not_writable_entry(move.to, st))
        return MoveFailure{shown_path(move.to), *refused};
  }
  // Each new entry takes the mode of the one it replaces, and one that
  // replaces nothing (or a link) what its folder gives what is made there;
  // what a folder holds takes what that folder gives. (A set that does not
  // move leaves only its own new entries changed.)
  for (const FileMove& move : moves) {
    struct stat earlier;
    bool folder = entry_at(move.from).folder;
    if (::lstat(move.to.c_str(), &earlier) == 0 && !S_ISLNK(earlier.st_mode)) {
      if (folder == S_ISDIR(earlier.st_mode)) take_over_mode(move.from, move.to, earlier);
    } else {
      take_folder_gifts(move.from, folder_of(move.to));
    }
    if (folder) take_gifts_inside(move.from);
  }
  std::vector<Moved> done;
  for (const FileMove& move : moves) {
    Moved how = Moved::Renamed;
    if (int error = move_one(move, how); error != 0) {
      for (size_t i = done.size(); i-- > 0;) undo_move(moves[i], done[i]);
      return MoveFailure{shown_path(move.to), std::strerror(error)};
    }
    done.push_back(how);
  }
  return Unit{};
}

OpenWriters open_writers(int fd) {
  // The holder of a lease is told by a signal when another would open the
  // file for writing: SIGIO unless asked otherwise, which would end this
  // program; SIGURG, which nothing here catches, is ignored.
  if (::fcntl(fd, F_SETSIG, SIGURG) != 0) return OpenWriters::Unknown;
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return errno == EAGAIN ? OpenWriters::Held : OpenWriters::Unknown;
  (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
  return OpenWriters::None;
}

BasicResult<Unit, std::string> make_folders(const std::filesystem::path& folder, mode_t mode) {
  // Folders made through another user's link would be made wherever that
  // user points it, and what goes into them after them: each is made in
  // the folder the walk has reached, never by a name.
  WayWalk walk;
  bool missing = false;
  if (std::optional<std::string> stopped = walk_way(walk, folder, missing, mode)) return *stopped;
  return Unit{};
}

BasicResult<Unit, std::string> make_parent_folder(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) return Unit{};
  BasicResult<Unit, std::string> made = make_folders(folder);
  if (!made.ok()) return "could not make " + shown_name(folder) + ": " + made.error();
  return Unit{};
}

bool file_system_full(const std::filesystem::path& path) {
  struct statvfs fs;
  if (::statvfs(path.c_str(), &fs) != 0) return false;
  // A file system that counts no blocks (ramfs, some network and
  // in-memory ones) says nothing of its room: it is not known to be full.
  if (fs.f_blocks == 0) return false;
  uint64_t blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
  return blocks * fs.f_frsize < fs.f_bsize;
}

bool is_utf8_text(std::string_view bytes) {
  return bytes.find('\0') == std::string_view::npos && utf8_valid(bytes);
}

namespace {

// The whole content of the file open at the descriptor, which is closed.
BasicResult<FileBytes, std::string> read_opened_file(int fd, uint64_t limit) {
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    // A plain file says its size: one that is too large is refused unread,
    // and one within the limit gets its room at once.
    if (static_cast<uint64_t>(st.st_size) > limit) {
      ::close(fd);
      return larger_than(limit);
    }
    bytes.reserve(static_cast<size_t>(st.st_size));
  }
  // One byte past the limit is asked for, so that a file of exactly the
  // limit is whole and one byte more is too large.
  const uint64_t most = limit + 1;
  char buf[65536];
  while (bytes.size() < most) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, most - bytes.size()));
    ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return std::string(std::strerror(err));
    }
    if (n == 0) break;
    // Room grows by doubling, but never past the limit: a stream that does
    // not end costs at most the limit's worth of memory.
    size_t need = bytes.size() + static_cast<size_t>(n);
    if (need > bytes.capacity()) {
      uint64_t room = std::max<uint64_t>(need, 2 * uint64_t{bytes.capacity()});
      bytes.reserve(static_cast<size_t>(std::min(room, most)));
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (bytes.size() > limit) return larger_than(limit);
  return FileBytes{std::move(bytes)};
}

}  // namespace

BasicResult<FileBytes, std::string> read_whole_file(const std::filesystem::path& path, uint64_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string(std::strerror(errno));
  return read_opened_file(fd, limit);
}

BasicResult<std::optional<FileBytes>, std::string> read_own_file(const std::filesystem::path& path, uint64_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<FileBytes>();
    if (errno == ELOOP) return not_a_file_text("a link");
    return std::string(std::strerror(errno));
  }
  struct stat st;
  std::optional<std::string> refused;
  if (::fstat(fd, &st) != 0)
    refused = std::strerror(errno);
  else if (S_ISDIR(st.st_mode))
    refused = std::strerror(EISDIR);
  else if (std::optional<std::string> kind = special_kind(st.st_mode))
    refused = not_a_file_text(*kind);
  else if (st.st_uid != ::geteuid())
    refused = "it belongs to another user";
  if (refused) {
    ::close(fd);
    return *refused;
  }
  // A plain file is read as any file is, waiting for each read.
  if (int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::optional<FileBytes>(VQ_TRY(read_opened_file(fd, limit)));
}

bool others_may_write(const struct stat& folder, const std::filesystem::path& reach) {
  if (folder.st_uid != ::geteuid() && !system_owned(folder)) return true;
  return group_or_others_may_write(folder, reach);
}

namespace {

// Reads the stream open at the descriptor (without waiting: O_NONBLOCK) to
// its end, waiting for what it brings until the program is asked to end;
// the descriptor is closed. A fifo that no program has opened for writing
// yet ends only once one has: poll() tells of its writer's first bytes, or
// of its end, and not before.
BasicResult<FileBytes, std::string> read_stream(int fd, uint64_t limit) {
  std::string bytes;
  const uint64_t most = limit + 1;
  char buf[65536];
  auto fail = [&](std::string why) {
    ::close(fd);
    return BasicResult<FileBytes, std::string>(std::move(why));
  };
  for (bool ready = false; bytes.size() < most;) {
    if (!ready) {
      pollfd polled[2] = {{fd, POLLIN, 0}, {ending_signal_fd(), POLLIN, 0}};
      int n = ::poll(polled, polled[1].fd >= 0 ? 2 : 1, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(std::strerror(errno));
      if (polled[1].fd >= 0 && polled[1].revents != 0) return fail(interrupted_message(ending_signal()));
      ready = true;
    }
    size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, most - bytes.size()));
    ssize_t got = ::read(fd, buf, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) {
      ready = false;
      continue;
    }
    if (got < 0) return fail(std::strerror(errno));
    if (got == 0) break;
    bytes.append(buf, static_cast<size_t>(got));
  }
  ::close(fd);
  if (bytes.size() > limit) return larger_than(limit);
  return FileBytes{std::move(bytes)};
}

// How deep links are followed from one to the next.
constexpr int kInputLinks = 40;

BasicResult<std::optional<FileBytes>, std::string> read_input_at(const std::filesystem::path& path, InputKind kind,
                                                                 uint64_t limit, int links) {
  using Read = BasicResult<std::optional<FileBytes>, std::string>;
  std::filesystem::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  const std::string name = path.has_filename() ? path.filename().string() : ".";
  // The folder is held by the walk's own descriptor (O_PATH): it need not
  // be readable, as the file in it is opened by its name all the same.
  WayWalk walk;
  bool missing = false;
  if (std::optional<std::string> stopped = walk_way(walk, parent, missing)) return *stopped;
  if (missing) return std::string(std::strerror(ENOENT));
  const int dir = std::exchange(walk.fd, -1);
  struct stat folder;
  if (::fstat(dir, &folder) != 0) {
    int error = errno;
    ::close(dir);
    return std::string(std::strerror(error));
  }
  const bool shared = others_may_write(folder, descriptor_path(dir));
  const uid_t me = ::geteuid();
  constexpr int kOpen = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  auto done = [&](Read read) {
    ::close(dir);
    return read;
  };
  int fd = ::openat(dir, name.c_str(), kOpen | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT) return done(std::optional<FileBytes>());
  if (fd < 0 && errno == ELOOP) {
    // A link at the name, read through what is opened.
    if (shared) return done(not_a_file_text("a link"));
    int link = ::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (link < 0 || ::fstat(link, &st) != 0 || !S_ISLNK(st.st_mode)) {
      int error = link < 0 ? errno : ELOOP;
      if (link >= 0) ::close(link);
      return done(std::string(std::strerror(error)));
    }
    if (st.st_uid != me && !system_owned(st)) {
      ::close(link);
      return done(std::string("it is another user's link"));
    }
    struct statfs fs;
    if (::fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
      // A descriptor's own link (/dev/stdin, a shell's <(...)): it leads
      // to what the descriptor holds, which no name names.
      ::close(link);
      fd = ::openat(dir, name.c_str(), kOpen);
    } else {
      std::string target(PATH_MAX, '\0');
      ssize_t size = ::readlinkat(link, "", target.data(), target.size());
      int error = errno;
      ::close(link);
      if (size < 0) return done(std::string(std::strerror(error)));
      if (links >= kInputLinks) return done(std::string(std::strerror(ELOOP)));
      target.resize(static_cast<size_t>(size));
      std::filesystem::path to = target;
      if (to.is_relative()) to = descriptor_path(dir) / to;
      return done(read_input_at(to, kind, limit, links + 1));
    }
  }
  if (fd < 0) return done(std::string(std::strerror(errno)));
  struct stat st;
  std::optional<std::string> refused;
  bool stream = false;
  if (::fstat(fd, &st) != 0) {
    refused = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    refused = std::strerror(EISDIR);
  } else if (S_ISREG(st.st_mode)) {
    if (shared && st.st_uid != me) refused = "it belongs to another user";
  } else {
    std::optional<std::string> special = special_kind(st.st_mode);
    bool own = st.st_uid == me || (!shared && system_owned(st));
    stream = kind == InputKind::FileOrStream && !S_ISSOCK(st.st_mode) &&
             (S_ISFIFO(st.st_mode) ? own : !shared);
    if (!stream)
      refused = S_ISFIFO(st.st_mode) && kind == InputKind::FileOrStream ? std::string("it belongs to another user")
                                                                         : not_a_file_text(special.value_or("?"));
  }
  if (refused) {
    ::close(fd);
    return done(*refused);
  }
  // A plain file is read as any file is, waiting for each read.
  if (!stream)
    if (int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::string access_list = access_list_of(fd);
  BasicResult<FileBytes, std::string> read = stream ? read_stream(fd, limit) : read_opened_file(fd, limit);
  if (!read.ok()) return done(read.error());
  FileBytes file = std::move(read).value();
  file.status = st;
  file.access_list = std::move(access_list);
  return done(std::optional<FileBytes>(std::move(file)));
}

}  // namespace

BasicResult<std::optional<FileBytes>, std::string> read_input_file(const std::filesystem::path& path, InputKind kind,
                                                                   uint64_t limit) {
  return read_input_at(path, kind, limit, 0);
}

BasicResult<FileBytes, std::string> read_text_file(const std::filesystem::path& path, uint64_t limit) {
  std::optional<FileBytes> read = VQ_TRY(read_input_file(path, InputKind::FileOrStream, limit));
  if (!read) return std::string(std::strerror(ENOENT));
  FileBytes file = std::move(*read);
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (std::string_view(file.bytes).substr(0, kByteOrderMark.size()) == kByteOrderMark)
    file.bytes.erase(0, kByteOrderMark.size());
  return file;
}

}  // namespace vq
