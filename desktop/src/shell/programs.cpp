#include "shell/programs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "shell/datadir.h"
#include "shell/files.h"

namespace vq {

bool is_bare_program_name(std::string_view name) { return name.find('/') == std::string_view::npos; }

std::optional<std::filesystem::path> find_on_path(std::string_view name) {
  if (name.empty() || !is_bare_program_name(name)) return std::nullopt;
  const char* path = std::getenv("PATH");
  // Where PATH is not set, the start searches the system's default folders.
  std::string_view folders = path ? path : "/bin:/usr/bin";
  for (size_t at = 0; at <= folders.size();) {
    size_t end = folders.find(':', at);
    if (end == std::string_view::npos) end = folders.size();
    std::string_view folder = folders.substr(at, end - at);
    std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : std::string(folder)) / name;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    at = end + 1;
  }
  return std::nullopt;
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
  ::close(fd);
  if (!looked) return std::nullopt;
  if (others_may_write(dir)) {
    // Another user may have put it there under the name the user chose, or
    // a link to anything.
    if (S_ISLNK(entry.st_mode)) return std::string("it is a link, not a file");
    if (entry.st_uid != ::geteuid()) return "it belongs to " + other_owner_text(entry.st_uid);
  }
  // Where another user may rename the user's own file (their folder, or one
  // without the sticky bit), they may put theirs in its place at any time.
  if (std::optional<std::string> open = open_to_others(dir)) {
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
  return std::nullopt;
}

}  // namespace

std::optional<std::string> program_file_refusal(const std::filesystem::path& path) { return refusal_at(path, 0); }

}  // namespace vq
