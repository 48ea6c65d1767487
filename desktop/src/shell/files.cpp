#include "shell/files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "base/unicode.h"

namespace vq {
namespace {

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

std::filesystem::path temporary_file_path(const std::filesystem::path& path) {
  constexpr std::string_view kSuffix = ".part";
  std::string name = path.filename().string();
  shorten_name(name, kFileNameMax - kSuffix.size());
  std::filesystem::path temporary = path;
  temporary.replace_filename(name + std::string(kSuffix));
  return temporary;
}

BasicResult<Unit, std::string> replace_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temporary = temporary_file_path(path);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::string(std::strerror(errno));
  int error = write_all_bytes(fd, bytes);
  // A file system may report a failed write only when the file is closed.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return std::string(std::strerror(error));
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
