#include "shell/files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <stdio.h>
#include <sys/random.h>

#include <algorithm>
#include <cstring>
#include <random>

#include <fmt/format.h>

#include "base/unicode.h"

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

BasicResult<Unit, std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::string(std::strerror(errno));
  int error = write_all_bytes(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return std::string(std::strerror(error));
  return Unit{};
}

void shorten_name(std::string& name, size_t size) {
  if (name.size() <= size) return;
  while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80) --size;
  name.resize(size);
}

std::filesystem::path staging_name(const std::filesystem::path& path, std::string_view extension) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    std::random_device device;
    for (unsigned char& r : random) r = static_cast<unsigned char>(device());
  }
  std::string suffix = ".part-";
  for (unsigned char r : random) suffix += kLetters[r % kLetters.size()];
  suffix += extension;
  std::string name = path.has_filename() ? path.filename().string() : "file";
  shorten_name(name, kFileNameMax > suffix.size() ? kFileNameMax - suffix.size() : 0);
  std::filesystem::path staged = path;
  if (path.has_filename())
    staged.replace_filename(name + suffix);
  else
    staged /= name + suffix;
  return staged;
}

BasicResult<StagedFile, std::string> create_staged_file(const std::filesystem::path& beside) {
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path path = staging_name(beside);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return StagedFile{std::move(path), fd};
    if (errno != EEXIST || attempt == kStagingAttempts) return std::string(std::strerror(errno));
  }
}

BasicResult<std::filesystem::path, std::string> make_staging_folder(const std::filesystem::path& beside) {
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path path = staging_name(beside);
    if (::mkdir(path.c_str(), 0777) == 0) return path;
    if (errno != EEXIST || attempt == kStagingAttempts) return std::string(std::strerror(errno));
  }
}

BasicResult<Unit, std::string> put_staged_file(StagedFile staged, const std::filesystem::path& path) {
  int error = 0;
  // A file system may report a failed write only when the file is closed.
  if (::close(staged.fd) != 0) error = errno;
  if (error == 0 && ::rename(staged.path.c_str(), path.c_str()) != 0) error = errno;
  if (error == 0) return Unit{};
  ::unlink(staged.path.c_str());
  return std::string(std::strerror(error));
}

void discard_staged_file(StagedFile staged) {
  ::close(staged.fd);
  ::unlink(staged.path.c_str());
}

BasicResult<Unit, std::string> replace_whole_file(const std::filesystem::path& path, std::string_view bytes) {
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
    if (!from.exists) return MoveFailure{move.to, std::strerror(ENOENT)};
    if (!to.exists) continue;
    if (!from.folder && to.folder) return MoveFailure{move.to, std::strerror(EISDIR)};
    if (from.folder && !to.folder && !to.link) return MoveFailure{move.to, std::strerror(EEXIST)};
  }
  std::vector<Moved> done;
  for (const FileMove& move : moves) {
    Moved how = Moved::Renamed;
    if (int error = move_one(move, how); error != 0) {
      for (size_t i = done.size(); i-- > 0;) undo_move(moves[i], done[i]);
      return MoveFailure{move.to, std::strerror(error)};
    }
    done.push_back(how);
  }
  return Unit{};
}

BasicResult<Unit, std::string> make_parent_folder(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) return Unit{};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return "could not make " + folder.string() + ": " + ec.message();
  return Unit{};
}

bool file_system_full(const std::filesystem::path& path) {
  struct statvfs fs;
  if (::statvfs(path.c_str(), &fs) != 0) return false;
  uint64_t blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
  return blocks * fs.f_frsize < fs.f_bsize;
}

bool is_utf8_text(std::string_view bytes) {
  return bytes.find('\0') == std::string_view::npos && utf8_valid(bytes);
}

BasicResult<FileBytes, std::string> read_whole_file(const std::filesystem::path& path, uint64_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string(std::strerror(errno));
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

BasicResult<FileBytes, std::string> read_text_file(const std::filesystem::path& path, uint64_t limit) {
  FileBytes file = VQ_TRY(read_whole_file(path, limit));
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (std::string_view(file.bytes).substr(0, kByteOrderMark.size()) == kByteOrderMark)
    file.bytes.erase(0, kByteOrderMark.size());
  return file;
}

}  // namespace vq
