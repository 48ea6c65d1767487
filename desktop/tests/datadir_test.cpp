#include "shell/datadir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>

#include "shell/files.h"
#include "support/process.h"
#include "support/user_files.h"

namespace vq {
namespace datadir_test {

using testing::read_text;
using testing::TempFolder;
using testing::write_text;

EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(DataDir, ChosenFromTheEnvironment) {
  struct Case { std::map<std::string, std::string> env; std::string dir; };
  const Case cases[] = {
      {{{"LOCALAPPDATA", "/l"}, {"APPDATA", "/a"}, {"HOME", "/h"}}, "/l/VELQOR"},
      {{{"LOCALAPPDATA", ""}, {"APPDATA", "/a"}}, "VELQOR"},  // set though empty
      {{{"APPDATA", "/a"}, {"XDG_STATE_HOME", "/s"}}, "/a/VELQOR"},
      {{{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}}, "/s/velqor"},
      {{{"XDG_STATE_HOME", "relative"}, {"HOME", "/h"}}, "/h/.local/state/velqor"},
      {{{"XDG_STATE_HOME", ""}, {"HOME", "/h"}}, "/h/.local/state/velqor"},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_data_dir(env_of(c.env)), c.dir);
  // Without HOME the user database gives the home folder; never /tmp.
  std::filesystem::path fallback = choose_data_dir(env_of({}));
  EXPECT_EQ(fallback.filename(), "velqor");
  EXPECT_NE(fallback.string().rfind("/tmp", 0), 0u);
  // The cache folder likewise.
  const Case caches[] = {
      {{{"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}}, "/c"},
      {{{"XDG_CACHE_HOME", "relative"}, {"HOME", "/h"}}, "/h/.cache"},
      {{{"HOME", "/h"}}, "/h/.cache"},
  };
  for (const Case& c : caches) EXPECT_EQ(choose_cache_dir(env_of(c.env)), c.dir);
  EXPECT_EQ(choose_cache_dir(env_of({})).filename(), ".cache");
}

TEST(DataDir, CreatedPrivate) {
  TempFolder tmp;
  std::filesystem::path dir = tmp.path() / "state" / "velqor";
  ASSERT_TRUE(make_private_dirs(dir));
  for (const std::filesystem::path& p : {tmp.path() / "state", dir}) {
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
  }
  EXPECT_TRUE(make_private_dirs(dir));  // already there
  write_text(tmp.path() / "file", "x");
  EXPECT_FALSE(make_private_dirs(tmp.path() / "file" / "sub"));
}

// The data folder is used only when no one else can put a file or a link in
// it: the user's own folder (or the user's own link to one), that no other
// user may write in, by its mode or by an access list.
TEST(DataDir, OnlyTheUsersOwnFolderIsUsed) {
  TempFolder tmp;
  const std::filesystem::path d = tmp.path();
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* label;
    std::function<void(const std::filesystem::path&)> make;
    std::optional<std::string> refusal;
    bool root_only = false;
  } cases[] = {
      {"the user's 0700 folder", [](const auto& p) { make_private_dirs(p); }, std::nullopt},
      {"nothing there yet", [](const auto&) {}, std::nullopt},
      {"the user's 0777 folder", [](const auto& p) { std::filesystem::create_directory(p); ::chmod(p.c_str(), 0777); },
       "other users may write in it (mode 0777)"},
      {"the user's 0700 folder with an access list that lets user 1000 write",
       [](const auto& p) {
         make_private_dirs(p);
         testing::add_acl_entry(p, 1000);
       },
       "other users may write in it (mode 0760)"},
      {"another user's 0700 folder",
       [](const auto& p) {
         make_private_dirs(p);
         ::chown(p.c_str(), 1000, 1000);
       },
       "it belongs to another user", true},
      {"another user's link to the user's folder",
       [&](const auto& p) {
         make_private_dirs(d / "mine");
         std::filesystem::create_symlink(d / "mine", p);
         ::lchown(p.c_str(), 1000, 1000);
       },
       "it is another user's link", true},
      {"the user's own link to the user's folder",
       [&](const auto& p) {
         make_private_dirs(d / "own");
         std::filesystem::create_symlink(d / "own", p);
       },
       std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    if (c.root_only && !root) continue;
    const std::filesystem::path folder = d / ("velqor" + std::to_string(n++));
    c.make(folder);
    EXPECT_EQ(data_dir_refusal(folder), c.refusal) << c.label;
  }
}

// The data folder is used by its name for as long as the program runs: the
// way to it must be the user's (or root's) alone, or another user could
// move it away and put a folder of theirs at its name. A folder on the way
// that is another user's, or that others may write in without the sticky
// bit, is refused, as is another user's link on the way; a link of the
// user's is followed and its way is checked in turn. Folders not there yet
// are the user's to make. The cache folder's way is checked the same, and
// the folder itself as the data folder is. A step that writes a file takes
// a way through folders others may write in (its files are staged in a
// private folder of its own), but never another user's link on it.
TEST(DataDir, OnlyAWayOfTheUsersOwnLeadsToIt) {
  TempFolder tmp;
  const std::filesystem::path d = tmp.path();
  auto folder = [&](const std::string& name, mode_t mode, uid_t owner = ::geteuid()) {
    std::filesystem::create_directories(d / name);
    ::chmod((d / name).c_str(), mode);
    ::lchown((d / name).c_str(), owner, owner);
  };
  folder("mine", 0700);
  folder("open", 0777);
  folder("sticky", 01777);
  folder("sticky/mine", 0700);
  const bool root = ::geteuid() == 0;
  if (root) {
    folder("theirs", 0755, 1000);
    folder("sticky/theirs", 0755, 1000);
    std::filesystem::create_symlink(d / "mine", d / "sticky" / "their-link");
    ::lchown((d / "sticky" / "their-link").c_str(), 1000, 1000);
  }
  std::filesystem::create_symlink(d / "open", d / "mine" / "to-open");
  std::filesystem::create_symlink("../mine", d / "sticky" / "my-link");
  if (root) {
    std::filesystem::create_symlink(d / "mine", d / "open" / "their-link");
    ::lchown((d / "open" / "their-link").c_str(), 1000, 1000);
  }
  const std::string open = "the folder " + (d / "open").string() + " on the way to it: other users may write in it (mode 0777)";
  const std::string their_link = (d / "sticky" / "their-link").string() + " on the way to it is another user's link";
  const std::string their_open_link = (d / "open" / "their-link").string() + " on the way to it is another user's link";
  struct Case {
    std::string way;  // below the test's folder
    std::optional<std::string> refusal;
    std::optional<std::string> step_refusal;  // others_link_on_way
    std::optional<std::string> cache_refusal;  // cache_dir_refusal of the way's folder
    bool root_only = false;
  } cases[] = {
      {"mine/velqor", std::nullopt, std::nullopt, std::nullopt},
      {"mine/not/yet/velqor", std::nullopt, std::nullopt, std::nullopt},
      {"sticky/mine/velqor", std::nullopt, std::nullopt, std::nullopt},
      {"sticky/my-link/velqor", std::nullopt, std::nullopt, std::nullopt},
      {"open/velqor", open, std::nullopt, "other users may write in it (mode 0777)"},
      {"open/sub/velqor", open, std::nullopt, open},
      {"mine/to-open/velqor", open, std::nullopt, "other users may write in it (mode 0777)"},
      {"sticky/velqor", std::nullopt, std::nullopt, "other users may write in it (mode 1777)"},
      {"theirs/velqor", "the folder " + (d / "theirs").string() + " on the way to it: it belongs to another user",
       std::nullopt, "it belongs to another user", true},
      {"sticky/theirs/velqor",
       "the folder " + (d / "sticky" / "theirs").string() + " on the way to it: it belongs to another user",
       std::nullopt, "it belongs to another user", true},
      {"sticky/their-link/velqor", their_link, their_link, their_link, true},
      {"open/their-link/velqor", open, their_open_link, open, true},
  };
  for (const Case& c : cases) {
    if (c.root_only && !root) continue;
    const std::filesystem::path way = d / c.way;
    EXPECT_EQ(way_refusal(way), c.refusal) << c.way;
    EXPECT_EQ(others_link_on_way(way.parent_path()), c.step_refusal) << c.way;
    EXPECT_EQ(cache_dir_refusal(way.parent_path()), c.cache_refusal) << c.way;
  }
}

// The log is never written through a link at its name (to a file the user
// holds dear, or root's own), nor into a fifo that no one reads.
TEST(DataDir, TheLogIsWrittenOnlyIntoAFileOfItsOwn) {
  TempFolder tmp;
  const std::filesystem::path log = tmp.path() / "velqor.log";
  write_text(tmp.path() / "precious", "precious");
  std::filesystem::create_symlink(tmp.path() / "precious", log);
  append_log_to(log, "line", 0);
  EXPECT_EQ(read_text(tmp.path() / "precious"), "precious");
  EXPECT_TRUE(std::filesystem::is_symlink(log));
  std::filesystem::remove(log);
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  append_log_to(log, "line", 0);  // returns, writing nothing
  EXPECT_TRUE(std::filesystem::is_fifo(log));
  append_log_line_raw("", "line\n", 5);  // no data folder: no log
}

TEST(DataDir, CivilDates) {
  struct Case { int64_t days; int64_t year; unsigned month, day; };
  const Case cases[] = {{0, 1970, 1, 1},      {11016, 2000, 2, 29}, {11017, 2000, 3, 1},
                        {19782, 2024, 2, 29}, {-1, 1969, 12, 31},   {2932896, 9999, 12, 31},
                        {2932897, 10000, 1, 1}};
  for (const Case& c : cases) {
    CivilDate d = civil_from_days(c.days);
    EXPECT_EQ(d.year, c.year) << c.days;
    EXPECT_EQ(d.month, c.month) << c.days;
    EXPECT_EQ(d.day, c.day) << c.days;
  }
}

TEST(DataDir, Timestamps) {
  EXPECT_EQ(utc_timestamp(0), "1970-01-01 00:00:00 UTC");
  EXPECT_EQ(utc_timestamp(-5), "1970-01-01 00:00:00 UTC");
  EXPECT_EQ(utc_timestamp(86399), "1970-01-01 23:59:59 UTC");
  EXPECT_EQ(utc_timestamp(1741356309), "2025-03-07 14:05:09 UTC");
  EXPECT_EQ(utc_timestamp(253402300800), "10000-01-01 00:00:00 UTC");
  std::string now = utc_timestamp();
  EXPECT_EQ(now.size(), 23u);
  EXPECT_EQ(now.substr(19), " UTC");
}

TEST(DataDir, LogStartsAfreshPastItsLimit) {
  TempFolder tmp;
  std::filesystem::path log = tmp.path() / "velqor.log";
  append_log_to(log, "first", 0);
  append_log_to(log, "two\nlines", 86399);
  EXPECT_EQ(read_text(log), "1970-01-01 00:00:00 UTC first\n1970-01-01 23:59:59 UTC two\nlines\n");
  struct stat st;
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Exactly at the limit the file is kept; one byte more and it starts afresh.
  write_text(log, std::string(kLogLimitBytes, 'x'));
  append_log_to(log, "kept", 0);
  EXPECT_EQ(std::filesystem::file_size(log), static_cast<uintmax_t>(kLogLimitBytes) + 29);
  write_text(log, std::string(kLogLimitBytes + 1, 'x'));
  append_log_to(log, "new", 0);
  EXPECT_EQ(read_text(log), "1970-01-01 00:00:00 UTC new\n");

  // A log that cannot be opened is skipped without a word.
  append_log_to(tmp.path() / "missing" / "velqor.log", "lost", 0);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "missing"));
}

}  // namespace datadir_test
}  // namespace vq
