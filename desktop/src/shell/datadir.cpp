#include "shell/datadir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

#include "shell/console.h"

namespace vq {
namespace {

std::optional<std::string> real_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// Writes the decimal digits of v (at least `width` of them, zero-padded) at p.
char* put_number(char* p, int64_t v, int width) {
  char digits[24];
  int n = 0;
  bool negative = v < 0;
  uint64_t u = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (negative) *p++ = '-';
  for (int i = n; i < width; ++i) *p++ = '0';
  while (n > 0) *p++ = digits[--n];
  return p;
}

}  // namespace

std::filesystem::path choose_data_dir(const EnvLookup& env) {
  if (auto v = env("LOCALAPPDATA")) return std::filesystem::path(*v) / "VELQOR";
  if (auto v = env("APPDATA")) return std::filesystem::path(*v) / "VELQOR";
  // A relative XDG_STATE_HOME is invalid by the XDG rules and is skipped.
  if (auto v = env("XDG_STATE_HOME"); v && !v->empty() && (*v)[0] == '/')
    return std::filesystem::path(*v) / "velqor";
  std::optional<std::string> home = env("HOME");
  if (!home || home->empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0])
      home = std::string(pw->pw_dir);
  }
  if (!home || home->empty()) return {};
  return std::filesystem::path(*home) / ".local" / "state" / "velqor";
}

bool make_private_dirs(const std::filesystem::path& dir) {
  if (dir.empty()) return false;
  std::filesystem::path so_far;
  for (const auto& part : dir) {
    so_far /= part;
    if (so_far == so_far.root_path()) continue;
    if (::mkdir(so_far.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> data_dir_refusal(const std::filesystem::path& dir) {
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) return std::nullopt;
  const uid_t me = ::geteuid();
  // A link of the user's own may lead the folder elsewhere; another's may
  // lead the user's files anywhere.
  if (S_ISLNK(st.st_mode) && st.st_uid != me) return std::string("it is another user's link");
  if (::stat(dir.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISDIR(st.st_mode)) return std::nullopt;
  if (st.st_uid != me) return std::string("it belongs to another user");
  // With an access list the group's bits are its mask: a user or group it
  // lets write shows there too.
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    return fmt::format("other users may write in it (mode {:04o})", st.st_mode & 07777);
  return std::nullopt;
}

const std::filesystem::path& data_dir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = choose_data_dir(real_env);
    make_private_dirs(d);
    // Another user could read the log, plant a link at its name to a file
    // of ours, or swap the crash reports: the folder is not used at all.
    if (std::optional<std::string> refused = data_dir_refusal(d)) {
      print_message_line(stderr, "VELQOR does not use the data folder " + d.string() + ": " + *refused +
                                     "; no log, crash report or renderer notes are kept");
      return std::filesystem::path();
    }
    return d;
  }();
  return dir;
}

std::filesystem::path renderer_notes_path() {
  return data_dir().empty() ? std::filesystem::path() : data_dir() / "renderer.txt";
}
std::filesystem::path log_path() { return data_dir().empty() ? std::filesystem::path() : data_dir() / "velqor.log"; }

void append_log_line_raw(const char* path, const char* line, size_t length) {
  if (path == nullptr || path[0] == '\0') return;
  struct stat st;
  if (::lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kLogLimitBytes) ::unlink(path);
  // Never through a link at the log's name, nor into a fifo or a device.
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  while (length > 0) {
    ssize_t n = ::write(fd, line, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    line += n;
    length -= static_cast<size_t>(n);
  }
  ::close(fd);
}

void append_log_to(const std::filesystem::path& file, std::string_view text, int64_t unix_seconds) {
  std::string line = utc_timestamp(unix_seconds);
  line += ' ';
  line += text;
  line += '\n';
  append_log_line_raw(file.c_str(), line.data(), line.size());
}

void append_log(std::string_view text) { append_log_to(log_path(), text, unix_seconds_now()); }

int64_t unix_seconds_now() {
  timespec ts{};
  if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
  return ts.tv_sec;
}

size_t format_utc_timestamp(int64_t unix_seconds, char (&out)[kTimestampCapacity]) {
  if (unix_seconds < 0) unix_seconds = 0;
  int64_t days = unix_seconds / 86400;
  int64_t second_of_day = unix_seconds % 86400;
  CivilDate date = civil_from_days(days);
  char* p = out;
  p = put_number(p, date.year, 4);
  *p++ = '-';
  p = put_number(p, date.month, 2);
  *p++ = '-';
  p = put_number(p, date.day, 2);
  *p++ = ' ';
  p = put_number(p, second_of_day / 3600, 2);
  *p++ = ':';
  p = put_number(p, second_of_day % 3600 / 60, 2);
  *p++ = ':';
  p = put_number(p, second_of_day % 60, 2);
  for (char c : {' ', 'U', 'T', 'C'}) *p++ = c;
  *p = '\0';
  return static_cast<size_t>(p - out);
}

std::string utc_timestamp(int64_t unix_seconds) {
  char buf[kTimestampCapacity];
  size_t n = format_utc_timestamp(unix_seconds, buf);
  return std::string(buf, n);
}

std::string utc_timestamp() { return utc_timestamp(unix_seconds_now()); }

}  // namespace vq
