#pragma once
// Test support: the kinds of entry a user may hold at a name the program
// writes, or beside it (a file of another user, a read-only file, a file
// with an access list and extended attributes, a fifo, a device, a socket,
// a link), made at a path; what is at a path as a test compares it before
// and after a run: kind, mode, owner, bytes, access lists and extended
// attributes; a scope in which the test acts as an ordinary user; and another
// user run as a process of its own.
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "process.h"

namespace vq::testing {

// One entry of a POSIX access list as the file system keeps it (the
// attribute "system.posix_acl_access" or "system.posix_acl_default").
struct AclEntry {
  uint16_t tag;   // one of the kAcl tags
  uint16_t perm;  // 4 read, 2 write, 1 execute
  uint32_t id;    // a user's or group's id; kAclNoId for the others
};
inline constexpr uint16_t kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04, kAclGroup = 0x08,
                          kAclMask = 0x10, kAclOther = 0x20;
inline constexpr uint32_t kAclNoId = 0xffffffffu;

// The attribute's bytes of the list (its entries in the order the file
// system asks: owner, users, group, groups, mask, others).
inline std::string acl_bytes(const std::vector<AclEntry>& entries) {
  std::string out;
  auto put = [&](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  put(2, 4);  // the version of the format
  for (const AclEntry& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return out;
}

// The list as getfacl shows it, on one line: "user::rw-,user:1000:rw-,...".
inline std::string acl_text(const std::string& bytes) {
  auto get = [&](size_t at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
  };
  std::string out;
  for (size_t at = 4; at + 8 <= bytes.size(); at += 8) {
    uint64_t tag = get(at, 2), perm = get(at + 2, 2), id = get(at + 4, 4);
    const char* name = tag == kAclUserObj || tag == kAclUser    ? "user"
                       : tag == kAclGroupObj || tag == kAclGroup ? "group"
                       : tag == kAclMask                         ? "mask"
                                                                 : "other";
    if (!out.empty()) out += ",";
    out += std::string(name) + ":" + (tag == kAclUser || tag == kAclGroup ? std::to_string(id) : "") + ":";
    out += (perm & 4) ? 'r' : '-';
    out += (perm & 2) ? 'w' : '-';
    out += (perm & 1) ? 'x' : '-';
  }
  return out;
}

// Gives the entry an access list with a named user's read and write, as
// `setfacl -m u:{uid}:rw` does (the group's bits become the mask's), and a
// folder the same as its default list; why not otherwise (a file system
// without access lists).
inline std::optional<std::string> add_acl_entry(const std::filesystem::path& path, uint32_t uid) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::string(std::strerror(errno));
  auto bits = [&](int shift) { return static_cast<uint16_t>((st.st_mode >> shift) & 7); };
  std::string acl = acl_bytes({{kAclUserObj, bits(6), kAclNoId},
                               {kAclUser, 6, uid},
                               {kAclGroupObj, bits(3), kAclNoId},
                               {kAclMask, static_cast<uint16_t>(bits(3) | 6), kAclNoId},
                               {kAclOther, bits(0), kAclNoId}});
  if (::lsetxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    return "no access lists here (" + std::string(std::strerror(errno)) + ")";
  if (S_ISDIR(st.st_mode) && ::lsetxattr(path.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
    return "no default access lists here (" + std::string(std::strerror(errno)) + ")";
  return std::nullopt;
}

// Gives the entry the user's extended attribute, as `setfattr -n {name} -v
// {value}` does; why not otherwise.
inline std::optional<std::string> add_user_attribute(const std::filesystem::path& path, const std::string& name,
                                                     const std::string& value) {
  if (::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
    return "no extended attributes here (" + std::string(std::strerror(errno)) + ")";
  return std::nullopt;
}

// What is at a path: its kind, permission bits, owner and group; a file's bytes,
// a link's target; its access lists and its other extended attributes
// ("name=value" each, in name order, security labels left out).
struct EntryState {
  std::string kind;  // "file", "folder", "link", "fifo", "character device", "block device", "socket", "nothing"
  unsigned mode = 0;
  unsigned uid = 0;
  unsigned gid = 0;
  std::string bytes;
  std::string acl{};          // acl_text of the access list; empty when none
  std::string default_acl{};  // a folder's default list
  std::string attributes{};
  friend bool operator==(const EntryState&, const EntryState&) = default;
};

// The extended attributes of the entry itself, by name.
inline std::vector<std::pair<std::string, std::string>> entry_attributes(const std::filesystem::path& path) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string names(65536, '\0');
  ssize_t n = ::llistxattr(path.c_str(), names.data(), names.size());
  if (n <= 0) return out;
  names.resize(static_cast<size_t>(n));
  for (size_t at = 0; at < names.size();) {
    std::string name = names.c_str() + at;
    at += name.size() + 1;
    std::string value(65536, '\0');
    ssize_t got = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (got < 0) continue;
    value.resize(static_cast<size_t>(got));
    out.emplace_back(std::move(name), std::move(value));
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline EntryState entry_state(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return EntryState{"nothing", 0, 0, 0, ""};
  EntryState state;
  state.mode = st.st_mode & 07777;
  state.uid = st.st_uid;
  state.gid = st.st_gid;
  if (S_ISREG(st.st_mode)) {
    state.kind = "file";
    state.bytes = read_text(path);
  } else if (S_ISDIR(st.st_mode)) {
    state.kind = "folder";
  } else if (S_ISLNK(st.st_mode)) {
    state.kind = "link";
    state.mode = 0;  // a link's own bits mean nothing
    state.bytes = std::filesystem::read_symlink(path).string();
  } else if (S_ISFIFO(st.st_mode)) {
    state.kind = "fifo";
  } else if (S_ISCHR(st.st_mode)) {
    state.kind = "character device";
  } else if (S_ISBLK(st.st_mode)) {
    state.kind = "block device";
  } else {
    state.kind = "socket";
  }
  for (const auto& [name, value] : entry_attributes(path)) {
    if (name == "system.posix_acl_access")
      state.acl = acl_text(value);
    else if (name == "system.posix_acl_default")
      state.default_acl = acl_text(value);
    else if (!name.starts_with("security."))
      state.attributes += name + "=" + value + "\n";
  }
  return state;
}

inline std::ostream& operator<<(std::ostream& out, const EntryState& s) {
  out << s.kind << " " << std::oct << s.mode << std::dec << " uid " << s.uid << " gid " << s.gid << " [" << s.bytes
      << "]";
  if (!s.acl.empty()) out << " acl " << s.acl;
  if (!s.default_acl.empty()) out << " default " << s.default_acl;
  if (!s.attributes.empty()) out << " attributes [" << s.attributes << "]";
  return out;
}

// Sets the umask until the scope ends.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// The ordinary user a test acts as ("nobody" when the test runs as root).
inline constexpr uid_t kOrdinaryUser = 65534;
inline constexpr gid_t kOrdinaryGroup = 65534;

// Acts as an ordinary user until the scope ends: a test run as root takes
// the ids of "nobody" (effective ids only, and no other groups, so that it
// can take root's back); a test run by another user is one already. What
// the user is to write must be theirs (chown it to ordinary_user_id()).
class AsOrdinaryUser {
 public:
  AsOrdinaryUser() {
    if (::geteuid() != 0) return;
    int n = ::getgroups(0, nullptr);
    groups_.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (n > 0) ::getgroups(n, groups_.data());
    gid_ = ::getegid();
    saved_ = true;
    if (::setgroups(0, nullptr) != 0 || ::setegid(kOrdinaryGroup) != 0 || ::seteuid(kOrdinaryUser) != 0) restore();
  }
  ~AsOrdinaryUser() { restore(); }
  AsOrdinaryUser(const AsOrdinaryUser&) = delete;
  AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
  // Whether the test acts as a user who is not root.
  bool ordinary() const { return ::geteuid() != 0; }

 private:
  void restore() {
    if (!saved_) return;
    (void)!::seteuid(0);
    (void)!::setegid(gid_);
    (void)!::setgroups(groups_.size(), groups_.data());
    saved_ = false;
  }
  std::vector<gid_t> groups_;
  gid_t gid_ = 0;
  bool saved_ = false;
};

// The user id of the user AsOrdinaryUser acts as.
inline uid_t ordinary_user_id() { return ::geteuid() == 0 ? kOrdinaryUser : ::geteuid(); }
inline gid_t ordinary_group_id() { return ::geteuid() == 0 ? kOrdinaryGroup : ::getegid(); }

// Another user who shares a folder with the program's user: the ordinary
// user, run as a process of its own with real and effective ids and no
// other groups (as `setpriv --reuid --regid --clear-groups` sets them), so
// that what it does is what such a user may do. Only root can start it:
// why it cannot be had here, or none.
inline std::optional<std::string> no_other_user() {
  if (::geteuid() != 0) return std::string("only root can act as another user");
  if (!std::filesystem::exists("/usr/bin/setpriv")) return std::string("no setpriv to act as another user");
  return std::nullopt;
}

// The shell text that runs the script file as that other user (for a
// stand-in program to run while the program waits on it).
inline std::string as_other_user_text(const std::filesystem::path& script) {
  return "/usr/bin/setpriv --reuid=" + std::to_string(kOrdinaryUser) + " --regid=" +
         std::to_string(kOrdinaryGroup) + " --clear-groups /bin/sh '" + script.string() + "'";
}

// Runs the script file as that other user and waits for it; whether it
// ended well.
inline bool run_as_other_user(const std::filesystem::path& script) {
  ProcessResult r = run_process("/usr/bin/setpriv",
                                {"--reuid=" + std::to_string(kOrdinaryUser), "--regid=" + std::to_string(kOrdinaryGroup),
                                 "--clear-groups", "/bin/sh", script.string()});
  return r.exit_code == 0;
}

// The user database (/etc/passwd) as a process of a private one sees it
// (with_user_database): the system's, with the ordinary user's first group
// (the group field of its line) made root's, as a second user of a machine
// may have it (a user made with `useradd -g 0`, say).
inline std::string passwd_with_root_first_group_of_ordinary_user() {
  std::string text = read_text("/etc/passwd"), out;
  const std::string mark = ":" + std::to_string(kOrdinaryUser) + ":";
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // name:password:uid:gid:...
    size_t uid = line.find(':', line.find(':') + 1);
    if (uid != std::string::npos && line.compare(uid, mark.size(), mark) == 0) {
      size_t gid_end = line.find(':', uid + mark.size());
      line = line.substr(0, uid + mark.size()) + "0" + (gid_end == std::string::npos ? "" : line.substr(gid_end));
    }
    out += line + "\n";
  }
  return out;
}

// Why a test cannot give what it runs a user database of its own, or none:
// only root may mount, and only where a mount namespace may be made (a
// container may forbid it), with unshare(1) and mount(8) for a program.
inline std::optional<std::string> no_private_user_database() {
  if (::geteuid() != 0) return std::string("only root can mount a user database of its own");
  for (const char* tool : {"/usr/bin/unshare", "/usr/bin/mount"})
    if (!std::filesystem::exists(tool)) return std::string("no ") + tool + " to mount a user database of its own";
  ProcessResult r = run_process("/usr/bin/unshare", {"--mount", "--propagation", "private", "/bin/true"});
  if (r.exit_code != 0) return "no mount namespace can be made here (" + r.err + ")";
  return std::nullopt;
}

// Runs `what` in a process of its own that sees the text as the user
// database (/etc/passwd): a file in `folder` mounted over the system's in a
// mount namespace of that process's alone, so that the system's file, and
// what every other process sees, stay as they were. What `what` returns;
// "could not ...: {why}" where the namespace cannot be had
// (no_private_user_database says why beforehand).
inline std::string with_user_database(const std::filesystem::path& folder, const std::string& passwd,
                                      const std::function<std::string()>& what) {
  const std::filesystem::path file = folder / "passwd";
  write_text(file, passwd);
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return std::string("could not make a pipe: ") + std::strerror(errno);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe[0]);
    std::string said;
    if (::unshare(CLONE_NEWNS) != 0)
      said = std::string("could not unshare: ") + std::strerror(errno);
    else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      said = std::string("could not make the mounts private: ") + std::strerror(errno);
    else if (::mount(file.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
      said = std::string("could not mount the user database: ") + std::strerror(errno);
    else
      said = what();
    (void)!::write(pipe[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    said.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return said;
}

// The command that runs the program with its arguments seeing the file as
// the user database (/etc/passwd), in a mount namespace of its own (and of
// what it starts), as with_user_database does: for run_process, whose
// program is its first word.
inline std::vector<std::string> with_user_database_command(const std::filesystem::path& passwd,
                                                           const std::filesystem::path& program,
                                                           const std::vector<std::string>& args) {
  std::vector<std::string> command{"/usr/bin/unshare", "--mount",  "--propagation", "private", "/bin/sh", "-c",
                                   "/usr/bin/mount --bind \"$0\" /etc/passwd && exec \"$@\"",
                                   passwd.string(), program.string()};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// The text with every `mark` in it replaced by `with` (a test's folder, in a
// shell line written before the folder was made).
inline std::string filled_in(std::string text, const std::string& mark, const std::string& with) {
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size()))
    text.replace(at, mark.size(), with);
  return text;
}

// Makes the test's folder what another user finds there: readable by all
// (0755), holding "shared", a folder every user may write in without the
// sticky bit (so that another user may move or replace what is in it), and
// "mine", the running user's private folder (0700) holding "secret". False
// when the modes cannot be given.
inline bool make_shared_area(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "shared");
  std::filesystem::create_directories(folder / "mine");
  write_text(folder / "mine" / "secret", "secret");
  return ::chmod(folder.c_str(), 0755) == 0 && ::chmod((folder / "shared").c_str(), 0777) == 0 &&
         ::chmod((folder / "mine").c_str(), 0700) == 0;
}

// What is at each path under the folder (its own entries, and theirs in
// the folders among them, links not followed), by the path relative to it.
inline std::map<std::string, EntryState> tree_state(const std::filesystem::path& folder) {
  std::map<std::string, EntryState> states;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    states[it->path().lexically_relative(folder).string()] = entry_state(it->path());
  return states;
}

// Gives the entry (not where a link points), and what a folder holds, to
// the ordinary user.
inline void give_to_ordinary_user(const std::filesystem::path& path) {
  if (::geteuid() != 0) return;
  (void)!::lchown(path.c_str(), kOrdinaryUser, kOrdinaryGroup);
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)))
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec))
      (void)!::lchown(entry.path().c_str(), kOrdinaryUser, kOrdinaryGroup);
}

// Makes a file holding "mine" with the attribute `chattr +{attribute}`
// gives it: 'i' (immutable) or 'a' (append-only); why it cannot be made
// here otherwise (only root may give them, on a file system that keeps
// them). clear_attributes takes them off again, so that the file can go.
inline std::optional<std::string> make_attributed_file(const std::filesystem::path& path, char attribute) {
  write_text(path, "mine");
  if (::geteuid() != 0) return std::string("only root gives a file the attribute ") + attribute;
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  int flags = 0;
  bool read = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags |= attribute == 'i' ? FS_IMMUTABLE_FL : FS_APPEND_FL;
  bool set = read && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  std::string error = std::strerror(errno);
  if (fd >= 0) ::close(fd);
  if (!set) return std::string("no file attributes here (") + error + ")";
  return std::nullopt;
}

inline void clear_attributes(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL))) {
    flags &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
    (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  ::close(fd);
}

// The kinds of entry a user may hold at a name.
enum class UserEntry {
  OthersPrivateFile,  // 0600, of uid 1000 (root only: the owner cannot be given otherwise)
  ReadOnlyFile,       // 0444
  GroupReadableFile,  // 0640
  Fifo,               // 0640
  NullDevice,         // the character device 1:3, 0620 (root only)
  BlockDevice,        // the block device 7:0, 0600 (root only)
  Socket,
  Link,               // to "precious.txt" beside it, which holds "precious"
  // 0640, with the access list entry of user 1000 (rw) and user.note
  // "keep me" (where the file system keeps them)
  FileWithAclAndNote,
};

inline const char* user_entry_name(UserEntry kind) {
  switch (kind) {
    case UserEntry::OthersPrivateFile: return "another user's 0600 file";
    case UserEntry::ReadOnlyFile: return "a read-only file";
    case UserEntry::GroupReadableFile: return "a 0640 file";
    case UserEntry::Fifo: return "a fifo";
    case UserEntry::NullDevice: return "a character device";
    case UserEntry::BlockDevice: return "a block device";
    case UserEntry::Socket: return "a socket";
    case UserEntry::Link: return "a link";
    case UserEntry::FileWithAclAndNote: return "a file with an access list and a note";
  }
  return "?";
}

// Makes the entry at the path (a file's bytes are "mine"); why it cannot be
// made here otherwise (a device or another owner needs root).
inline std::optional<std::string> make_user_entry(const std::filesystem::path& path, UserEntry kind) {
  auto file = [&](mode_t mode) -> std::optional<std::string> {
    write_text(path, "mine");
    if (::chmod(path.c_str(), mode) != 0) return std::string(std::strerror(errno));
    return std::nullopt;
  };
  auto node = [&](mode_t type, dev_t device, mode_t mode) -> std::optional<std::string> {
    if (::mknod(path.c_str(), type | mode, device) != 0)
      return "cannot make " + std::string(user_entry_name(kind)) + " here (" + std::strerror(errno) + ")";
    ::chmod(path.c_str(), mode);
    return std::nullopt;
  };
  switch (kind) {
    case UserEntry::OthersPrivateFile:
      if (::geteuid() != 0) return std::string("only root gives a file another owner");
      if (auto failed = file(0600)) return failed;
      if (::chown(path.c_str(), 1000, 1000) != 0) return std::string(std::strerror(errno));
      return std::nullopt;
    case UserEntry::ReadOnlyFile: return file(0444);
    case UserEntry::GroupReadableFile: return file(0640);
    case UserEntry::Fifo: return node(S_IFIFO, 0, 0640);
    case UserEntry::NullDevice: return node(S_IFCHR, makedev(1, 3), 0620);
    case UserEntry::BlockDevice: return node(S_IFBLK, makedev(7, 0), 0600);
    case UserEntry::Socket: {
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path.string().size() >= sizeof address.sun_path) return std::string("the path is too long for a socket");
      std::strcpy(address.sun_path, path.c_str());
      bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (!bound) return std::string(std::strerror(errno));
      return std::nullopt;
    }
    case UserEntry::Link:
      write_text(path.parent_path() / "precious.txt", "precious");
      std::filesystem::create_symlink("precious.txt", path);
      return std::nullopt;
    case UserEntry::FileWithAclAndNote:
      if (auto failed = file(0640)) return failed;
      if (auto failed = add_acl_entry(path, 1000)) return failed;
      return add_user_attribute(path, "user.note", "keep me");
  }
  return std::string("?");
}

}  // namespace vq::testing
