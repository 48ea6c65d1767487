#pragma once
// Test support: the kinds of entry a user may hold at a name the program
// writes, or beside it (a file of another user, a read-only file, a fifo, a
// device, a socket, a link), made at a path, and what is at a path as a test
// compares it before and after a run: kind, mode, owner and bytes.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "process.h"

namespace vq::testing {

// What is at a path: its kind, permission bits and owner; a file's bytes,
// a link's target.
struct EntryState {
  std::string kind;  // "file", "folder", "link", "fifo", "character device", "block device", "socket", "nothing"
  unsigned mode = 0;
  unsigned uid = 0;
  std::string bytes;
  friend bool operator==(const EntryState&, const EntryState&) = default;
};

inline EntryState entry_state(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return EntryState{"nothing", 0, 0, ""};
  EntryState state;
  state.mode = st.st_mode & 07777;
  state.uid = st.st_uid;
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
  return state;
}

inline std::ostream& operator<<(std::ostream& out, const EntryState& s) {
  return out << s.kind << " " << std::oct << s.mode << std::dec << " uid " << s.uid << " [" << s.bytes << "]";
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
  }
  return std::string("?");
}

}  // namespace vq::testing
