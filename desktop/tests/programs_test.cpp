#include "shell/programs.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "process/child.h"
#include "shell/datadir.h"
#include "shell/files.h"
#include "support/process.h"
#include "support/record_support.h"
#include "support/user_files.h"

namespace vq {
namespace programs_test {

using testing::AclEntry;
using testing::read_text;
using testing::write_text;
using testing::ScopedEnv;
using testing::TempFolder;

// A bare name is found in the PATH's folders in order, as a start finds it:
// an executable file only (a folder or a file that is not executable of that
// name is passed over). An empty entry, "." or any relative entry (the
// working folder, wherever the run was started) is passed over.
TEST(Programs, FindOnPath) {
  TempFolder dir;
  const std::filesystem::path a = dir.path() / "a", b = dir.path() / "b";
  testing::write_script(b / "tool", "exit 0\n");
  std::filesystem::create_directories(a / "dir");
  testing::write_text(a / "tool", "not executable");
  ASSERT_EQ(::chmod((a / "tool").c_str(), 0644), 0);
  testing::write_script(b / "dir", "exit 0\n");
  ScopedEnv path("PATH", a.string() + ":" + b.string());
  auto found = [](std::string_view name) -> std::optional<std::filesystem::path> {
    std::optional<PathProgram> program = find_on_path(name);
    if (!program) return std::nullopt;
    EXPECT_EQ(program->refusal, std::nullopt) << name;
    return program->path;
  };
  EXPECT_EQ(found("tool"), b / "tool");
  EXPECT_EQ(found("dir"), b / "dir");
  EXPECT_EQ(found("none"), std::nullopt);
  EXPECT_EQ(found("b/tool"), std::nullopt) << "a name with a folder is no bare name";
  EXPECT_TRUE(is_bare_program_name("piper"));
  EXPECT_FALSE(is_bare_program_name("./piper"));
  testing::write_script(dir.path() / "here", "exit 0\n");
  const std::filesystem::path working = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  for (const char* entries : {"", ".", "./", "b", "./b"}) {
    ScopedEnv relative("PATH", std::string(entries) + ":" + a.string());
    EXPECT_EQ(found("here"), std::nullopt) << '"' << entries << '"';
    EXPECT_EQ(found("tool"), std::nullopt) << '"' << entries << '"';
  }
  std::filesystem::current_path(working);
}

// A program the run starts searches the same folders for what it runs by a
// bare name: the PATH it is given holds the PATH's folders that the run's
// own lookups take, in their order, and nothing else; where none is taken
// it names none (an empty PATH would name the working folder).
TEST(Programs, AStartedProgramsPathHoldsTheFoldersTheRunSearches) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives a folder another group";
  TempFolder dir;
  const std::filesystem::path d = dir.path(), a = d / "a", open = d / "open", group = d / "group";
  ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
  for (const std::filesystem::path& folder : {a, open, group}) std::filesystem::create_directories(folder);
  ASSERT_EQ(::chmod(open.c_str(), 01777), 0);
  // A group that holds another user (nogroup, the ordinary user's).
  ASSERT_EQ(::chown(group.c_str(), 0, testing::kOrdinaryGroup), 0);
  ASSERT_EQ(::chmod(group.c_str(), 0775), 0);
  const std::string A = a.string(), O = open.string(), G = group.string();
  const struct {
    std::optional<std::string> path;
    std::string given;
  } rows[] = {
      {A + ":/usr/bin:/bin", A + ":/usr/bin:/bin"},
      {".:" + A + "::rel:./b:/usr/bin", A + ":/usr/bin"},
      {O + ":" + G + ":" + A, A},
      {A + "/none:" + A, A},
      {".::rel", "/dev/null"},
      {"", "/dev/null"},
      {std::nullopt, "/bin:/usr/bin"},
  };
  for (const auto& row : rows) {
    ScopedEnv path("PATH", row.path);
    EXPECT_EQ(program_search_path(), row.given) << row.path.value_or("(not set)");
  }
}

// Who besides its owner may write a file: other users by its mode; its
// group, unless that is the owner's own group of the owner alone (root's
// "root"); a user or group its access list names, as far as the list's mask
// lets them (root may write anything, whatever the list says). A group is
// the owner's alone only while the user database holds no other user whose
// first group it is (the group's member list does not name them): where
// the ordinary user's first group is root's, root's group may not write.
TEST(Programs, WhoElseMayWriteAFile) {
  const testing::AclEntry owner{testing::kAclUserObj, 7, testing::kAclNoId},
      group{testing::kAclGroupObj, 5, testing::kAclNoId}, others{testing::kAclOther, 5, testing::kAclNoId};
  auto mask = [](uint16_t perm) { return AclEntry{testing::kAclMask, perm, testing::kAclNoId}; };
  struct Row {
    const char* label;
    mode_t mode;
    gid_t gid;
    std::vector<AclEntry> acl;  // empty: none
    std::optional<std::string> refusal;
  } rows[] = {
      {"0755", 0755, 0, {}, std::nullopt},
      {"0777", 0777, 0, {}, "other users may write it (mode 0777)"},
      {"0666", 0666, 0, {}, "other users may write it (mode 0666)"},
      {"0775, root's own group", 0775, 0, {}, std::nullopt},
      {"0775, group nogroup", 0775, testing::kOrdinaryGroup, {},
       "the users of its group nogroup (gid 65534) may write it (mode 0775)"},
      {"a user's entry", 0775, 0, {owner, {testing::kAclUser, 6, testing::kOrdinaryUser}, group, mask(7), others},
       "another user, nobody (uid 65534), may write it (its access list)"},
      {"a user's entry the mask keeps from writing", 0755, 0,
       {owner, {testing::kAclUser, 6, testing::kOrdinaryUser}, group, mask(5), others}, std::nullopt},
      {"a group's entry", 0775, 0, {owner, group, {testing::kAclGroup, 7, testing::kOrdinaryGroup}, mask(7), others},
       "the users of the group nogroup (gid 65534) may write it (its access list)"},
      {"root's entry", 0775, 0, {owner, {testing::kAclUser, 7, 0}, group, mask(7), others}, std::nullopt},
      {"the owner's group by the list", 0775, testing::kOrdinaryGroup,
       {owner, {testing::kAclGroupObj, 7, testing::kAclNoId}, mask(7), others},
       "the users of its group nogroup (gid 65534) may write it (its access list)"},
  };
  auto refusal = [](const Row& row) {
    struct stat st {};
    st.st_mode = S_IFREG | row.mode;
    st.st_uid = 0;
    st.st_gid = row.gid;
    return others_may_write_file(st, row.acl.empty() ? std::string() : testing::acl_bytes(row.acl));
  };
  for (const Row& row : rows) EXPECT_EQ(refusal(row), row.refusal) << row.label;

  if (std::optional<std::string> skip = testing::no_private_user_database()) GTEST_SKIP() << *skip;
  const Row shared[] = {
      {"0775, root's group, another user's first group", 0775, 0, {},
       "the users of its group root (gid 0) may write it (mode 0775)"},
      {"root's group by the list, another user's first group", 0775, 0,
       {owner, {testing::kAclGroupObj, 7, testing::kAclNoId}, mask(7), others},
       "the users of its group root (gid 0) may write it (its access list)"},
      {"a list's entry for root's group, another user's first group", 0775, testing::kOrdinaryGroup,
       {owner, {testing::kAclGroupObj, 5, testing::kAclNoId}, {testing::kAclGroup, 7, 0}, mask(7), others},
       "the users of the group root (gid 0) may write it (its access list)"},
      {"0755, root's group, another user's first group", 0755, 0, {}, std::nullopt},
  };
  TempFolder dir;
  for (const Row& row : shared) {
    std::string seen = testing::with_user_database(dir.path(), testing::passwd_with_root_first_group_of_ordinary_user(),
                                                   [&] { return refusal(row).value_or("none"); });
    EXPECT_EQ(seen, row.refusal.value_or("none")) << row.label;
  }
  // The system's own database is as it was.
  EXPECT_EQ(refusal(shared[0]), std::nullopt);
}

// A folder's group may write in it as the owner may where it holds only
// the owner (root's own group "root" here), as a file's may: a program in
// such a folder is run, and the folder is searched for programs, used as a
// data folder or a cache. A group that holds another user (nogroup), an
// access list that lets another user or group write, or a user database
// in which another user has the owner's group as their first group, make
// it a folder others may write in, and each of those refuses it.
TEST(Programs, AFoldersGroupOfItsOwnerAloneIsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives a folder root's own group and another's";
  TempFolder dir;
  const std::filesystem::path d = dir.path();
  ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
  const AclEntry owner{testing::kAclUserObj, 7, testing::kAclNoId}, group{testing::kAclGroupObj, 7, testing::kAclNoId},
      mask{testing::kAclMask, 7, testing::kAclNoId}, others{testing::kAclOther, 5, testing::kAclNoId};
  struct Row {
    const char* name;
    mode_t mode;
    gid_t gid;
    std::vector<AclEntry> acl;  // empty: none
    bool open;                  // other users may write in it
  } rows[] = {
      {"own", 0775, 0, {}, false},
      {"own-sgid", 02770, 0, {}, false},
      {"nogroup", 0775, testing::kOrdinaryGroup, {}, true},
      {"listed-user", 0775, 0, {owner, {testing::kAclUser, 7, testing::kOrdinaryUser}, group, mask, others}, true},
      {"listed-group", 0775, 0, {owner, group, {testing::kAclGroup, 7, testing::kOrdinaryGroup}, mask, others}, true},
      {"listed-root", 0775, 0, {owner, {testing::kAclUser, 7, 0}, group, mask, others}, false},
      {"others", 0777, 0, {}, true},
  };
  auto judged = [&](const Row& row) {
    const std::filesystem::path folder = d / row.name, program = folder / "prog";
    const std::string open = fmt::format("other users may write in it (mode {:04o})", row.mode);
    std::string seen;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return std::string("no folder");
    auto said = [&](const char* what, const std::optional<std::string>& refusal) {
      seen += std::string(what) + "=" + refusal.value_or("none") + "; ";
    };
    said("folder", open_to_others(st, folder));
    said("others", others_may_write(st, folder) ? std::optional<std::string>("yes") : std::nullopt);
    said("program", program_file_refusal(program));
    said("data", data_dir_refusal(folder));
    ScopedEnv path("PATH", folder.string());
    said("path", program_search_path() == folder.string() ? std::nullopt : std::optional<std::string>("not taken"));
    return seen;
  };
  auto expected = [&](const Row& row) {
    const std::filesystem::path folder = d / row.name;
    const std::string open = fmt::format("other users may write in it (mode {:04o})", row.mode);
    if (!row.open) return std::string("folder=none; others=none; program=none; data=none; path=none; ");
    return "folder=" + open + "; others=yes; program=the folder " + folder.string() + " on the way to it: " + open +
           "; data=" + open + "; path=not taken; ";
  };
  for (const Row& row : rows) {
    const std::filesystem::path folder = d / row.name;
    std::filesystem::create_directories(folder);
    testing::write_script(folder / "prog", "exit 0\n");
    ASSERT_EQ(::chown(folder.c_str(), 0, row.gid), 0) << row.name;
    ASSERT_EQ(::chmod(folder.c_str(), row.mode), 0) << row.name;
    if (!row.acl.empty()) {
      const std::string bytes = testing::acl_bytes(row.acl);
      if (::setxattr(folder.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) != 0)
        GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
    }
    EXPECT_EQ(judged(row), expected(row)) << row.name;
  }

  // Where another user has root's group as their first group, it is no
  // longer root's alone.
  if (std::optional<std::string> skip = testing::no_private_user_database()) GTEST_SKIP() << *skip;
  std::string seen = testing::with_user_database(d, testing::passwd_with_root_first_group_of_ordinary_user(),
                                                 [&] { return judged(rows[0]); });
  EXPECT_EQ(seen, expected(Row{rows[0].name, 0775, 0, {}, true}));
  EXPECT_EQ(judged(rows[0]), expected(rows[0]));
}

// A program (or a file it loads) is refused where another user can have
// put it, or can still put theirs in its place, and used elsewhere: in a
// folder others may write in only the user's own file, not a link there; in
// a folder without the sticky bit, or another user's, not even that; never
// through another user's link on the way, nor where the user's own link
// leads to such a place. Another user's file is refused wherever it stands,
// also in a folder of root's alone, and by the user's link to it.
TEST(Programs, AProgramFileAnotherUserCanHavePutIsRefused) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  TempFolder dir;
  const std::filesystem::path d = dir.path();
  ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
  auto folder = [&](const std::string& name, mode_t mode, bool theirs = false) {
    std::filesystem::create_directories(d / name);
    ::chmod((d / name).c_str(), mode);
    if (theirs) testing::give_to_ordinary_user(d / name);
  };
  auto file = [&](const std::string& name, bool theirs = false) {
    testing::write_script(d / name, "exit 0\n");
    if (theirs) testing::give_to_ordinary_user(d / name);
  };
  auto link = [&](const std::string& name, const std::filesystem::path& to, bool theirs = false) {
    std::filesystem::create_symlink(to, d / name);
    if (theirs) testing::give_to_ordinary_user(d / name);
  };
  folder("sticky", 01777);
  folder("open", 0777);
  folder("private", 0700);
  folder("theirs", 0755, true);
  file("sticky/mine");
  file("sticky/their-file", true);
  link("sticky/my-link", d / "private" / "mine");
  file("open/mine");
  file("private/mine");
  file("private/their-file", true);
  file("theirs/mine");
  link("private/to-theirs", d / "sticky" / "their-file");
  link("private/their-link", d / "private" / "mine", true);
  link("private/to-open", d / "open" / "mine");
  link("private/to-their-file", d / "private" / "their-file");
  const std::string other = other_owner_text(testing::kOrdinaryUser);
  struct Row {
    std::string path;
    std::optional<std::string> refusal;
  } rows[] = {
      {"sticky/mine", std::nullopt},
      {"sticky/their-file", "it belongs to " + other},
      {"sticky/my-link", "it is a link, not a file"},
      {"sticky/nothing", std::nullopt},
      {"open/mine", "the folder " + (d / "open").string() + " on the way to it: other users may write in it (mode 0777)"},
      {"private/mine", std::nullopt},
      // Only the user and root could have put it there, but its owner may
      // make it what they like.
      {"private/their-file", "it belongs to " + other},
      {"private/to-their-file", "it belongs to " + other},
      {"theirs/mine", "the folder " + (d / "theirs").string() + " on the way to it: it belongs to another user"},
      {"private/to-theirs", "it belongs to " + other},
      {"private/to-open",
       "the folder " + (d / "open").string() + " on the way to it: other users may write in it (mode 0777)"},
      {"private/their-link/x", (d / "private" / "their-link").string() + " on the way to it is another user's link"},
  };
  for (const Row& row : rows) EXPECT_EQ(program_file_refusal(d / row.path), row.refusal) << row.path;
  EXPECT_EQ(other_owner_text(0), "another user, root (uid 0)");
}

// Run as a program of its own by the test below, in a user namespace:
// says what the owner checks say of the entries VQ_TEST_OWNER_CHECKS names
// ("{check} {path}" lines, apart by "|"), a line each ("checked {check}
// {path}: {refusal, or taken}").
TEST(Programs, OwnerChecksForAnotherTest) {
  const char* asked = std::getenv("VQ_TEST_OWNER_CHECKS");
  if (asked == nullptr) return;
  std::string all = asked;
  for (size_t at = 0; at <= all.size();) {
    size_t end = all.find('|', at);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(at, end - at);
    at = end + 1;
    const std::string check = line.substr(0, line.find(' ')), path = line.substr(line.find(' ') + 1);
    std::optional<std::string> refusal;
    struct stat st {};
    if (check == "way") {
      refusal = way_refusal(path);
    } else if (check == "program") {
      refusal = program_file_refusal(path);
    } else if (check == "owner") {
      refusal = ::lstat(path.c_str(), &st) == 0 ? owner_refusal(st) : std::string("not there");
    } else if (check == "folder") {
      refusal = ::stat(path.c_str(), &st) == 0 ? open_to_others(st, path) : std::string("not there");
    } else if (check == "data") {
      refusal = data_dir_refusal(path);
    } else if (check == "path") {
      std::optional<PathProgram> found = find_on_path(path);
      refusal = !found ? std::optional<std::string>("not found") : found->refusal;
    } else if (check == "names") {
      BasicResult<std::optional<FileBytes>, std::string> read = read_input_file(path, InputKind::File);
      refusal = !read.ok()   ? read.error()
                : !*read     ? std::string("not there")
                             : read_file_refusal(**read, kNamesAProgram);
    }
    std::printf("checked %s: %s\n", line.c_str(), refusal.value_or("taken").c_str());
  }
  std::fflush(stdout);
}

// A script of root's in /usr/bin that no one else may write whose first
// line is `first` and a word at most; none where there is none.
std::optional<std::filesystem::path> system_script_starting(const std::string& first) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/bin", ec)) {
    struct stat st;
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (st.st_mode & S_IXUSR) == 0)
      continue;
    std::FILE* file = std::fopen(entry.path().c_str(), "rb");
    if (file == nullptr) continue;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    std::string text = read ? line : "";
    if (!text.ends_with('\n') || !text.starts_with(first)) continue;
    text.pop_back();
    const std::string rest = text.substr(first.size());
    if (rest.find_first_of(" \t") == std::string::npos && (first.back() != ' ' || !rest.empty())) return entry.path();
  }
  return std::nullopt;
}

// In a user namespace (a rootless container, `unshare -U -r` run by an
// ordinary user) the system's files, root's outside it, show as the
// overflow user's, whom the namespace maps nothing to: where no group and no
// other user may write them, they are taken as the system's, as root's are
// outside: the way to the system's folders, its programs (a shell, ffmpeg
// where there is one), and the user's own folders (theirs in the namespace
// too), the system's scripts with their interpreters, and a script that
// names a program. What others may write (/tmp, with its sticky bit, a file
// of mode 0777) is not: the overflow user could be anyone outside. Outside
// a user namespace that user's files are theirs alone.
TEST(Programs, TheSystemsOwnFilesInAUserNamespace) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  struct stat nobodys {};
  nobodys.st_uid = testing::kOrdinaryUser;
  nobodys.st_mode = S_IFREG | 0755;
  EXPECT_FALSE(system_owned(nobodys)) << "outside a user namespace, the overflow user's file is another user's";
  TempFolder dir;
  const std::filesystem::path d = dir.path(), home = d / "home", shared = d / "shared", system = d / "system";
  ::chmod(d.c_str(), 0755);
  std::filesystem::create_directories(home);
  ::chmod(home.c_str(), 0700);
  testing::write_script(shared, "exit 0\n");
  ::chmod(shared.c_str(), 0777);
  testing::write_script(system, "exit 0\n");
  testing::give_to_ordinary_user(home);
  const std::string nobodys_text = "it belongs to " + other_owner_text(testing::kOrdinaryUser);
  struct Row {
    std::string asked;
    std::string said;
  } rows[] = {
      {"way /usr/bin", "taken"},
      {"program /bin/sh", "taken"},
      {"path sh", "taken"},
      {"folder /", "taken"},
      {"folder /tmp", "it belongs to another user"},
      {"owner " + system.string(), "taken"},
      {"owner " + shared.string(), nobodys_text},
      {"data " + home.string(), "taken"},
      {"names " + system.string(), "taken"},
      {"names " + shared.string(), nobodys_text + ", and " + kNamesAProgram + ": copy it to use it"},
  };
  std::string asked, expected;
  for (const Row& row : rows) {
    asked += (asked.empty() ? "" : "|") + row.asked;
    expected += row.asked + ": " + row.said + "\n";
  }
  if (std::filesystem::exists("/usr/bin/ffmpeg")) {
    asked += "|program /usr/bin/ffmpeg";
    expected += "program /usr/bin/ffmpeg: taken\n";
  }
  // The system's own scripts: their interpreters, and env and what it finds
  // on the PATH, are the system's too. (A script of the user's under the
  // test's folder would be refused for /tmp on its way, which every user
  // may write in.)
  for (const std::string& first : {std::string("#!/bin/sh"), std::string("#!/usr/bin/env ")})
    if (std::optional<std::filesystem::path> script = system_script_starting(first)) {
      asked += "|program " + script->string();
      expected += "program " + script->string() + ": taken\n";
    }
  testing::ProcessOptions options;
  options.env["VQ_TEST_OWNER_CHECKS"] = asked;
  // The test it runs is the whole of its run, whatever share of this
  // program's tests this run takes.
  options.env["GTEST_TOTAL_SHARDS"] = std::nullopt;
  options.env["GTEST_SHARD_INDEX"] = std::nullopt;
  testing::ProcessResult run = testing::run_process(
      "/usr/bin/setpriv", {"--reuid=" + std::to_string(testing::kOrdinaryUser),
                           "--regid=" + std::to_string(testing::kOrdinaryGroup), "--clear-groups", "/usr/bin/unshare",
                           "-U", "-r", std::filesystem::canonical("/proc/self/exe").string(),
                           "--gtest_filter=Programs.OwnerChecksForAnotherTest"},
      options);
  if (run.exit_code != 0 && run.err.find("unshare") != std::string::npos)
    GTEST_SKIP() << "no user namespace for an ordinary user here: " << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::string said;
  for (size_t at = 0; at < run.out.size();) {
    size_t end = run.out.find('\n', at);
    if (end == std::string::npos) end = run.out.size();
    const std::string line = run.out.substr(at, end - at);
    if (line.starts_with("checked ")) said += line.substr(8) + "\n";
    at = end + 1;
  }
  EXPECT_EQ(said, expected) << run.out;
}

// A program's "#!" line is read as the system reads it, and its
// interpreter judged as the program is, down to the interpreter's own
// interpreter: a refusal names each on the way. "#!/usr/bin/env NAME" is
// found on the PATH as a started program's env would find it, and then the
// run starts the last interpreter itself, with the words the system would
// give it; otherwise the program is started as it is.
TEST(Programs, AProgramsInterpretersAreJudgedAndStartedAsTheSystemWould) {
  TempFolder dir;
  const std::filesystem::path d = dir.path(), i = d / "i", pb = d / "pb";
  ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
  testing::write_script(pb / "myint", "exec /bin/sh \"$@\"\n");
  write_text(pb / "myint", "#!/bin/sh -e\nexec /bin/sh \"$@\"\n");
  testing::write_script(i / "chain", "exec /bin/sh \"$@\"\n");
  write_text(i / "chain", "#!/usr/bin/env myint\nexec /bin/sh \"$@\"\n");
  // Interpreters, each the one before's: deep1 leads through six (the
  // last /bin/sh), one more than the system follows.
  for (int n = 1; n <= 5; ++n) {
    const std::filesystem::path deep = i / ("deep" + std::to_string(n));
    testing::write_script(deep, "exec /bin/sh \"$@\"\n");
    if (n < 5) write_text(deep, "#!" + (i / ("deep" + std::to_string(n + 1))).string() + "\nexec /bin/sh \"$@\"\n");
  }
  for (const std::filesystem::path& folder : {pb, i}) ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ScopedEnv path("PATH", pb.string() + ":/usr/bin:/bin");
  const std::string sh = find_on_path("sh")->path.string();
  const std::filesystem::path prog = d / "prog";
  struct Row {
    std::string line;  // the program's first line
    std::optional<std::string> refusal;
    std::string file;                // what the system is given; empty: the program
    std::vector<std::string> words;  // before the program's own arguments ({p}: the program)
  } rows[] = {
      {"#!/bin/sh", std::nullopt, "", {"name"}},
      {"#! \t/bin/sh -e -u  ", std::nullopt, "", {"name"}},
      {"echo no interpreter", std::nullopt, "", {"name"}},
      {"#!", std::nullopt, "", {"name"}},
      {"#!/usr/bin/env sh", std::nullopt, sh, {sh, "{p}"}},
      {"#!/usr/bin/env myint", std::nullopt, "/bin/sh", {"/bin/sh", "-e", (pb / "myint").string(), "{p}"}},
      {"#!" + (i / "chain").string() + " -x", std::nullopt, "/bin/sh",
       {"/bin/sh", "-e", (pb / "myint").string(), (i / "chain").string(), "-x", "{p}"}},
      {"#!" + (i / "deep2").string(), std::nullopt, "", {"name"}},
      {"#!" + (i / "deep1").string(),
       "its interpreter " + (i / "deep1").string() + ": its interpreter " + (i / "deep2").string() +
           ": its interpreter " + (i / "deep3").string() + ": its interpreter " + (i / "deep4").string() +
           ": its interpreter " + (i / "deep5").string() +
           ": its \"#!/bin/sh\" makes more than 5 interpreters on the way, which the system does not start",
       "", {}},
      {"#!/usr/bin/env nonesuch", "its interpreter nonesuch (\"#!/usr/bin/env nonesuch\") is not on the PATH", "", {}},
      {"#!/usr/bin/env -S sh -e",
       "its \"#!/usr/bin/env -S sh -e\" gives env more than a program's name, which the run does not follow (name the "
       "interpreter by its path)",
       "", {}},
      {"#!/usr/bin/env A=1 sh",
       "its \"#!/usr/bin/env A=1 sh\" gives env more than a program's name, which the run does not follow (name the "
       "interpreter by its path)",
       "", {}},
      {"#!bin/sh", "its interpreter bin/sh (\"#!bin/sh\") is named by a path from the folder it is started in", "", {}},
  };
  for (const Row& row : rows) {
    write_text(prog, row.line + "\necho \"$0\" \"$@\"\n");
    ASSERT_EQ(::chmod(prog.c_str(), 0755), 0);
    EXPECT_EQ(program_file_refusal(prog), row.refusal) << row.line;
    BasicResult<ProgramStart, std::string> start = program_start(prog, "name");
    if (row.refusal) {
      EXPECT_EQ(start.ok() ? std::string("started") : start.error(), *row.refusal) << row.line;
      continue;
    }
    ASSERT_TRUE(start.ok()) << row.line << ": " << start.error();
    EXPECT_EQ(start->file, row.file.empty() ? prog : std::filesystem::path(row.file)) << row.line;
    std::vector<std::string> words;
    for (const std::string& w : row.words) words.push_back(w == "{p}" ? prog.string() : w);
    EXPECT_EQ(start->words, words) << row.line;
  }
  // What the run starts through env runs as the system would run it: the
  // program's path and its arguments reach it after the interpreters'.
  write_text(prog, "#!" + (i / "chain").string() + "\necho \"$0\" \"$@\"\n");
  ChildOptions piped;
  piped.out = ChildStream::Pipe;
  BasicResult<ChildOutput, RunError> ran = run_child({prog.string(), "a b", "c"}, piped);
  ASSERT_TRUE(ran.ok()) << ran.error().message;
  EXPECT_EQ(ran->out, prog.string() + " a b c\n");
}

// A program, or an interpreter on its way, that another process holds open
// for writing (through which it could change it after it was judged, or
// while its interpreter reads it) is refused, naming which; once no
// process holds it so, it is run. A voice is not refused so: it is staged
// from what was judged (narration settings).
TEST(Programs, AProgramHeldOpenForWritingIsRefused) {
  TempFolder dir;
  const std::filesystem::path d = dir.path(), prog = d / "prog", interpreter = d / "sh";
  testing::write_script(interpreter, "exec /bin/sh \"$@\"\n");
  testing::write_script(prog, "echo mine\n");
  const int probe = ::open(prog.c_str(), O_RDONLY | O_CLOEXEC);
  const bool leases = ::fcntl(probe, F_SETLEASE, F_RDLCK) == 0;
  ::close(probe);
  if (!leases) GTEST_SKIP() << "no leases here: a writer cannot be known";
  const std::string held = "another process holds it open for writing, and may change it at any time";
  for (const std::filesystem::path& written : {prog, interpreter}) {
    write_text(prog, "#!" + interpreter.string() + "\necho mine\n");
    const int writer = ::open(written.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string why = written == prog ? held : "its interpreter " + interpreter.string() + ": " + held;
    EXPECT_EQ(program_file_refusal(prog), why) << written;
    EXPECT_EQ(loaded_file_refusal(written), std::nullopt) << written;
    BasicResult<ProgramStart, std::string> start = program_start(prog, "prog");
    EXPECT_EQ(start.ok() ? std::string("started") : start.error(), why) << written;
    BasicResult<ChildOutput, RunError> ran = run_child({prog.string()}, ChildOptions{});
    EXPECT_EQ(ran.ok() ? std::string("ran") : ran.error().message, prog.string() + " is not run: " + why) << written;
    ::close(writer);
    EXPECT_EQ(program_file_refusal(prog), std::nullopt) << written;
    ChildOptions piped;
    piped.out = ChildStream::Pipe;
    ran = run_child({prog.string()}, piped);
    ASSERT_TRUE(ran.ok()) << written << ": " << ran.error().message;
    EXPECT_EQ(ran->out, "mine\n") << written;
  }
}

}  // namespace programs_test
}  // namespace vq
