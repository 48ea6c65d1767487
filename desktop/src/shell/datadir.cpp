#include "shell/datadir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <vector>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

#include "shell/console.h"
#include "shell/files.h"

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

namespace {

// The user's home folder: HOME from the environment, else the user
// database's; empty when neither has one.
std::filesystem::path home_folder(const EnvLookup& env) {
  std::optional<std::string> home = env("HOME");
  if (!home || home->empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0]) home = std::string(pw->pw_dir);
  }
  if (!home || home->empty()) return {};
  return *home;
}

// A folder chosen from the environment, and the user's folder that it is
// in (the home folder, or the XDG folder a variable names): the program
// makes what is missing below that one, never that one itself. (The
// folders LOCALAPPDATA and APPDATA name are made as they always were: they
// name the data folder's place itself.)
struct ChosenFolder {
  std::filesystem::path base;  // empty: none that must be there
  std::filesystem::path folder;
};

ChosenFolder choose_data_folder(const EnvLookup& env) {
  if (auto v = env("LOCALAPPDATA")) return {{}, std::filesystem::path(*v) / "VELQOR"};
  if (auto v = env("APPDATA")) return {{}, std::filesystem::path(*v) / "VELQOR"};
  // A relative XDG_STATE_HOME is invalid by the XDG rules and is skipped.
  if (auto v = env("XDG_STATE_HOME"); v && !v->empty() && (*v)[0] == '/')
    return {*v, std::filesystem::path(*v) / "velqor"};
  std::filesystem::path home = home_folder(env);
  if (home.empty()) return {};
  return {home, home / ".local" / "state" / "velqor"};
}

ChosenFolder choose_cache_folder(const EnvLookup& env) {
  // A relative XDG_CACHE_HOME is invalid by the XDG rules and is skipped.
  if (auto v = env("XDG_CACHE_HOME"); v && !v->empty() && (*v)[0] == '/') return {*v, *v};
  std::filesystem::path home = home_folder(env);
  if (home.empty()) return {};
  return {home, home / ".cache"};
}

// Whether the folder is not there (nor anything at its name, a link that
// leads nowhere aside): a home folder that is not there (the one the
// system gives users that have none) is not made.
bool not_there(const std::filesystem::path& folder) {
  struct stat st;
  return !folder.empty() && ::stat(folder.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

std::filesystem::path choose_data_dir(const EnvLookup& env) { return choose_data_folder(env).folder; }

std::filesystem::path choose_cache_dir(const EnvLookup& env) { return choose_cache_folder(env).folder; }

std::optional<std::string> cache_dir_refusal(const std::filesystem::path& dir) {
  if (dir.empty()) return std::nullopt;
  if (std::optional<std::string> refused = way_refusal(dir)) return refused;
  return data_dir_refusal(dir);
}

std::optional<std::filesystem::path> usable_cache_dir() {
  const ChosenFolder chosen = choose_cache_folder(real_env);
  if (chosen.folder.empty() || not_there(chosen.base) || cache_dir_refusal(chosen.folder)) return std::nullopt;
  return chosen.folder;
}

void keep_out_of_refused_cache_dir() {
  static std::once_flag once;
  std::call_once(once, [] {
    const ChosenFolder chosen = choose_cache_folder(real_env);
    const std::filesystem::path& dir = chosen.folder;
    // Where the home folder is not there, nothing is made under it (the
    // data folder's message has said so).
    const bool unmade = !dir.empty() && not_there(chosen.base);
    std::optional<std::string> refused = unmade ? std::nullopt : cache_dir_refusal(dir);
    if (!refused && !unmade) return;
    if (refused)
      print_message_line(stderr, "VELQOR does not use the cache folder " + shown_name(dir) + ": " + *refused +
                                     "; no speech or shader cache is kept there");
    // Mesa's shader cache (both of its names), and NVIDIA's.
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    ::setenv("MESA_GLSL_CACHE_DISABLE", "true", 1);
    ::setenv("__GL_SHADER_DISK_CACHE", "0", 1);
  });
}

bool make_private_dirs(const std::filesystem::path& dir) {
  if (dir.empty()) return false;
  // Each folder is made in the folder walked to, never through another
  // user's link.
  return make_folders(dir, 0700).ok();
}

std::optional<std::string> way_refusal(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(dir, ec);
  if (ec) return std::nullopt;
  // The names still to walk, from the root down; a link puts its target's
  // names in front of them. `at` is where the walk is, a folder reached
  // without a link.
  std::deque<std::string> rest;
  for (const std::filesystem::path& part : absolute.relative_path()) rest.push_back(part.string());
  std::filesystem::path at = "/";
  const uid_t me = ::geteuid();
  for (int links = 0; !rest.empty();) {
    std::string name = std::move(rest.front());
    rest.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      at = at.parent_path();
      continue;
    }
    struct stat folder, entry;
    if (::stat(at.c_str(), &folder) != 0) return std::nullopt;
    // Whoever may change the folder may change its entry on the way.
    if (std::optional<std::string> open = open_to_others(folder, at))
      return "the folder " + shown_name(at) + " on the way to it: " + *open;
    if (::lstat((at / name).c_str(), &entry) != 0) return std::nullopt;  // made by the user from here on
    if (S_ISLNK(entry.st_mode)) {
      if (entry.st_uid != me && !system_owned(entry))
        return shown_name(at / name) + " on the way to it is another user's link";
      if (++links > 40) return std::nullopt;
      std::filesystem::path target = std::filesystem::read_symlink(at / name, ec);
      if (ec) return std::nullopt;
      std::vector<std::string> parts;
      for (const std::filesystem::path& part : target.relative_path()) parts.push_back(part.string());
      rest.insert(rest.begin(), parts.begin(), parts.end());
      if (target.is_absolute()) at = "/";
      continue;
    }
    if (!S_ISDIR(entry.st_mode)) return std::nullopt;
    at /= name;
  }
  return std::nullopt;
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
  // A user or group its access list lets write shows in the group's bits
  // (the list's mask); the user's private group is the user.
  if (group_or_others_may_write(st, dir))
    return fmt::format("other users may write in it (mode {:04o})", st.st_mode & 07777);
  return std::nullopt;
}

namespace {

// What the user goes without where there is no usable data folder, said
// with each reason for it.
std::string without_data_folder() {
  return fmt::format("no log, crash report or renderer notes are kept, and {}", kKilledRunsLeftoversNotEnded);
}

}  // namespace

const std::filesystem::path& data_dir() {
  static const std::filesystem::path dir = [] {
    const ChosenFolder chosen = choose_data_folder(real_env);
    std::filesystem::path d = chosen.folder;
    if (d.empty()) {
      print_message_line(stderr, fmt::format("VELQOR has no data folder: no home folder is known; {}",
                                             without_data_folder()));
      return d;
    }
    // A home folder that is not there is not made (nor the folder a
    // variable names): nothing is kept.
    if (not_there(chosen.base)) {
      print_message_line(stderr, fmt::format("VELQOR cannot make the data folder {}: {} does not exist; {}",
                                             shown_name(d), shown_name(chosen.base), without_data_folder()));
      return std::filesystem::path();
    }
    // The folder is used by its name for as long as the program runs: a
    // way to it that another user may change (a folder of theirs on it, one
    // they may write in) could lead that name to a folder of theirs at any
    // time, so nothing is made there either.
    std::optional<std::string> refused = way_refusal(d);
    std::optional<std::string> not_made;
    if (!refused) {
      // Each folder is made in the folder walked to, never through another
      // user's link.
      BasicResult<Unit, std::string> made = make_folders(d, 0700);
      if (!made.ok()) not_made = made.error();
      // Another user could read the log, plant a link at its name to a file
      // of ours, or swap the crash reports: the folder is not used at all.
      refused = data_dir_refusal(d);
    }
    if (refused) {
      print_message_line(stderr, fmt::format("VELQOR does not use the data folder {}: {}; {}", shown_name(d),
                                             *refused, without_data_folder()));
      return std::filesystem::path();
    }
    if (not_made)
      print_message_line(stderr, fmt::format("VELQOR cannot make the data folder {}: {}; {}", shown_name(d),
                                             *not_made, without_data_folder()));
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
