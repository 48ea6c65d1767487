// Whole-file reading: bounded for every kind of file, and text files read
// without a leading byte order mark.
#include "shell/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <functional>
#include <regex>
#include <thread>

#include "process/child.h"
#include "support/disk.h"
#include "support/process.h"
#include "support/user_files.h"

namespace vq {
namespace files_test {

using testing::TempFolder;
using testing::write_text;

std::string outcome(const BasicResult<FileBytes, std::string>& read) {
  return read.ok() ? "bytes: " + read->bytes : "error: " + read.error();
}

TEST(ReadWholeFile, StopsAtItsLimit) {
  TempFolder dir;
  write_text(dir.path() / "ten", "0123456789");
  write_text(dir.path() / "eleven", "0123456789a");
  write_text(dir.path() / "empty", "");
  std::filesystem::create_directory(dir.path() / "folder");
  struct Case {
    std::filesystem::path path;
    uint64_t limit;
    std::string outcome;
  } cases[] = {
      {dir.path() / "ten", 10, "bytes: 0123456789"},
      {dir.path() / "eleven", 10, "error: the file is larger than 10 bytes"},
      {dir.path() / "empty", 0, "bytes: "},
      {dir.path() / "ten", 0, "error: the file is larger than 0 bytes"},
      {dir.path() / "ten", kWholeFileLimit, "bytes: 0123456789"},
      // A device says no size: it is read until the limit is passed.
      {"/dev/zero", 3 << 20, "error: the file is larger than 3 MiB"},
      {"/dev/zero", 100000, "error: the file is larger than 100000 bytes"},
      {"/dev/null", 10, "bytes: "},
      {dir.path() / "folder", 10, "error: Is a directory"},
      {dir.path() / "none", 10, "error: No such file or directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(read_whole_file(c.path, c.limit)), c.outcome) << c.path;
  // The limit that scripts, courses and narration files are read with.
  EXPECT_EQ(outcome(read_whole_file("/dev/zero")), "error: the file is larger than 256 MiB");
}

// A pipe whose writer never stops: the reader gives up at the limit, and the
// writer, its reader gone, ends.
TEST(ReadWholeFile, AnEndlessPipe) {
  TempFolder dir;
  std::filesystem::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  std::thread writer([&] {
    int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::string chunk(4096, 'x');
    while (::write(fd, chunk.data(), chunk.size()) > 0) {
    }
    ::close(fd);
  });
  EXPECT_EQ(outcome(read_whole_file(fifo, 1 << 20)), "error: the file is larger than 1 MiB");
  writer.join();
  ::sigaction(SIGPIPE, &old, nullptr);
}

TEST(ReadTextFile, ALeadingByteOrderMarkIsNothing) {
  TempFolder dir;
  struct Case {
    const char* label;
    std::string content, text;
  } cases[] = {
      {"a mark before the text", "\xEF\xBB\xBF[\"home\"]", "[\"home\"]"},
      {"a mark alone", "\xEF\xBB\xBF", ""},
      {"no mark", "[\"home\"]", "[\"home\"]"},
      {"only the first of two marks", "\xEF\xBB\xBF\xEF\xBB\xBF{}", "\xEF\xBB\xBF{}"},
      {"a mark later on", "[\"\xEF\xBB\xBF\"]", "[\"\xEF\xBB\xBF\"]"},
      {"part of a mark", "\xEF\xBB{}", "\xEF\xBB{}"},
  };
  for (const Case& c : cases) {
    write_text(dir.path() / "f.json", c.content);
    EXPECT_EQ(outcome(read_text_file(dir.path() / "f.json")), "bytes: " + c.text) << c.label;
  }
  EXPECT_EQ(outcome(read_text_file("/dev/zero", 16)), "error: the file is larger than 16 bytes");
}

std::string input_outcome(const BasicResult<std::optional<FileBytes>, std::string>& read) {
  if (!read.ok()) return "error: " + read.error();
  return *read ? "bytes: " + (*read)->bytes : "nothing";
}

// What a file the program is given, or reads back, may be: in a folder only
// the user may write, what the user's own links lead to; in a folder others
// may write in (with the sticky bit or without), only the user's own plain
// file at the name itself. Nothing waits: another user's fifo, a fifo where
// a file is read back, a link or a device where others may write are
// refused at once. (Entries of another user's need root to be made.)
TEST(ReadInputFile, WhatIsReadAndWhatIsRefused) {
  TempFolder dir;
  const std::filesystem::path d = dir.path(), open = d / "open", sticky = d / "sticky", mine = d / "mine";
  for (const auto& [folder, mode] : {std::pair{open, 0777}, {sticky, 01777}, {mine, 0700}}) {
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), static_cast<mode_t>(mode)), 0);
  }
  write_text(mine / "secret", "secret");
  for (const std::filesystem::path& folder : {d, open, sticky}) {
    write_text(folder / "f.json", "[1]");
    std::filesystem::create_symlink(mine / "secret", folder / "link");
    std::filesystem::create_directory(folder / "folder");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  }
  const bool root = ::geteuid() == 0;
  if (root) {
    for (const std::filesystem::path& folder : {d, open, sticky}) {
      write_text(folder / "theirs.json", "[2]");
      ASSERT_EQ(::chown((folder / "theirs.json").c_str(), 1000, 1000), 0);
      ASSERT_EQ(::mkfifo((folder / "their-fifo").c_str(), 0666), 0);
      ASSERT_EQ(::chown((folder / "their-fifo").c_str(), 1000, 1000), 0);
      std::filesystem::create_symlink(mine / "secret", folder / "their-link");
      ASSERT_EQ(::lchown((folder / "their-link").c_str(), 1000, 1000), 0);
      std::filesystem::create_symlink(mine, folder / "their-way");
      ASSERT_EQ(::lchown((folder / "their-way").c_str(), 1000, 1000), 0);
    }
    ASSERT_EQ(::mknod((open / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  struct Case {
    std::filesystem::path path;
    InputKind kind;
    std::string outcome;
    bool root_only = false;
  } cases[] = {
      {d / "f.json", InputKind::File, "bytes: [1]"},
      {d / "link", InputKind::File, "bytes: secret"},
      {d / "none", InputKind::File, "nothing"},
      {d / "folder", InputKind::FileOrStream, "error: Is a directory"},
      {d / "fifo", InputKind::File, "error: it is a fifo, not a file"},
      {d / "none" / "f.json", InputKind::File, "error: No such file or directory"},
      {d / "f.json" / "g", InputKind::File, "error: Not a directory"},
      {d / "theirs.json", InputKind::FileOrStream, "bytes: [2]", true},
      {d / "their-link", InputKind::File, "error: it is another user's link", true},
      {d / "their-fifo", InputKind::FileOrStream, "error: it belongs to another user", true},
      {d / "their-way" / "secret", InputKind::File,
       "error: " + (d / "their-way").string() + " on the way to it is another user's link", true},
      {"/dev/null", InputKind::FileOrStream, "bytes: "},
      {"/dev/null", InputKind::File, "error: it is a character device, not a file"},
  };
  for (const Case& c : cases) {
    if (c.root_only && !root) continue;
    EXPECT_EQ(input_outcome(read_input_file(c.path, c.kind)), c.outcome) << c.path;
  }
  for (const std::filesystem::path& folder : {open, sticky}) {
    struct Shared {
      std::string name;
      InputKind kind;
      std::string outcome;
      bool root_only = false;
    } shared[] = {
        {"f.json", InputKind::File, "bytes: [1]"},
        {"none", InputKind::File, "nothing"},
        {"link", InputKind::FileOrStream, "error: it is a link, not a file"},
        {"fifo", InputKind::File, "error: it is a fifo, not a file"},
        {"theirs.json", InputKind::FileOrStream, "error: it belongs to another user", true},
        {"their-fifo", InputKind::FileOrStream, "error: it belongs to another user", true},
        {"their-link", InputKind::File, "error: it is a link, not a file", true},
        {"their-way/secret", InputKind::File,
         "error: " + (folder / "their-way").string() + " on the way to it is another user's link", true},
    };
    for (const Shared& c : shared) {
      if (c.root_only && !root) continue;
      EXPECT_EQ(input_outcome(read_input_file(folder / c.name, c.kind)), c.outcome) << folder << " " << c.name;
    }
  }
  if (root) {
    EXPECT_EQ(input_outcome(read_input_file(open / "null", InputKind::FileOrStream)),
              "error: it is a character device, not a file");
  }
  // A stream that never ends is read to the limit only.
  EXPECT_EQ(input_outcome(read_input_file("/dev/zero", InputKind::FileOrStream, 1 << 20)),
            "error: the file is larger than 1 MiB");
  EXPECT_EQ(outcome(read_text_file(open / "none")), "error: No such file or directory");
  EXPECT_EQ(outcome(read_text_file(sticky / "link")), "error: it is a link, not a file");
}

// A stream the user gives is read as it comes: the user's own fifo once a
// program writes it (however late it starts), a pipe through its
// descriptor's own link (a shell's <(...), /dev/stdin).
TEST(ReadInputFile, AStreamIsReadAsItComes) {
  TempFolder dir;
  std::filesystem::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    for (const char* piece : {"[\"home\",", " \"about\"]"}) {
      (void)!::write(fd, piece, std::strlen(piece));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::close(fd);
  });
  EXPECT_EQ(outcome(read_text_file(fifo)), "bytes: [\"home\", \"about\"]");
  writer.join();

  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ASSERT_EQ(::write(fds[1], "piped", 5), 5);
  ::close(fds[1]);
  EXPECT_EQ(outcome(read_text_file(descriptor_path(fds[0]))), "bytes: piped");
  ::close(fds[0]);
}

TEST(StagedFiles, NamesKeepWithinAFileNameAndCannotBeForeseen) {
  std::string a250(250, 'a'), e125;
  for (int i = 0; i < 125; ++i) e125 += "\xc3\xa9";  // 250 bytes
  const std::string random = R"(\.part-[A-Za-z0-9]{6})";
  struct Case {
    std::filesystem::path path;
    std::string pattern;  // of the staging name
  } cases[] = {
      {"o/s.json", "o/s\\.json" + random},
      {"s", "s" + random},
      {"c/0123abcd.wav", "c/0123abcd\\.wav" + random},
      {"o/" + a250, "o/a{243}" + random},
      // Never inside a character: the last whole one before the limit.
      {"o/x" + e125, "o/x(\xc3\xa9){121}" + random},
  };
  for (const Case& c : cases) {
    std::filesystem::path name = staging_name(c.path);
    EXPECT_TRUE(std::regex_match(name.string(), std::regex(c.pattern))) << name;
    EXPECT_LE(name.filename().string().size(), 255u);
    EXPECT_NE(staging_name(c.path), name) << "the same name twice";
  }
}

// What is written before it replaces a file goes under a name made afresh,
// never one that is there: the user's file, link or folder at the old fixed
// name ("{name}.part") is left alone, a link at the file's own name is
// replaced rather than followed, and two staged files beside one name are
// two files.
TEST(StagedFiles, MadeExclusivelyBesideTheFile) {
  TempFolder dir;
  const std::filesystem::path d = dir.path();
  write_text(d / "precious.txt", "precious");
  write_text(d / "s.json.part", "the user's");
  std::filesystem::create_symlink("precious.txt", d / "a.png.part");
  std::filesystem::create_directory(d / "b.json.part");
  std::filesystem::create_symlink("precious.txt", d / "linked.json");
  for (const char* name : {"s.json", "a.png", "b.json", "linked.json"})
    ASSERT_TRUE(replace_whole_file(d / name, name).ok()) << name;
  EXPECT_EQ(testing::read_text(d / "precious.txt"), "precious");
  EXPECT_EQ(testing::read_text(d / "s.json.part"), "the user's");
  EXPECT_TRUE(std::filesystem::is_symlink(d / "a.png.part"));
  EXPECT_TRUE(std::filesystem::is_directory(d / "b.json.part"));
  EXPECT_FALSE(std::filesystem::is_symlink(d / "linked.json"));
  EXPECT_EQ(testing::read_text(d / "linked.json"), "linked.json");
  EXPECT_EQ(testing::entry_names(d), (std::vector<std::string>{"a.png", "a.png.part", "b.json", "b.json.part",
                                                                "linked.json", "precious.txt", "s.json", "s.json.part"}));

  BasicResult<StagedFile, std::string> one = create_staged_file(d / "v.mp4");
  BasicResult<StagedFile, std::string> two = create_staged_file(d / "v.mp4");
  ASSERT_TRUE(one.ok() && two.ok());
  EXPECT_NE(one->path, two->path);
  // In a staging folder of its own, under a name with the file's extension,
  // reached through the folder's descriptor.
  EXPECT_EQ(one->path.filename(), "staged.mp4");
  EXPECT_EQ(one->path.parent_path(), one->folder.reach());
  EXPECT_EQ(shown_path(one->path).parent_path(), one->folder.path());
  EXPECT_EQ(one->folder.path().parent_path(), d);
  struct stat st;
  ASSERT_EQ(::fstat(one->fd, &st), 0);
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "a staged file has the mode of any new file";
  ASSERT_TRUE(put_staged_file(std::move(one).value(), d / "v.mp4").ok());
  discard_staged_file(std::move(two).value());
  EXPECT_TRUE(std::filesystem::exists(d / "v.mp4"));
  EXPECT_EQ(testing::entry_names(d).size(), 9u) << "no staging folder stays";
}

TEST(ReplaceWholeFile, AFileIsReplacedWholeOrNotAtAll) {
  TempFolder dir;
  std::filesystem::path file = dir.path() / "s.json";
  write_text(file, "earlier");
  ASSERT_TRUE(replace_whole_file(file, "later").ok());
  EXPECT_EQ(testing::read_text(file), "later");
  std::filesystem::create_directory(dir.path() / "taken");
  EXPECT_EQ(replace_whole_file(dir.path() / "taken", "x").error(), "Is a directory");
  EXPECT_EQ(replace_whole_file(dir.path() / "none" / "s.json", "x").error(), "No such file or directory");
  EXPECT_EQ(testing::entry_names(dir.path()), (std::vector<std::string>{"s.json", "taken"}));

  testing::SmallDisk disk("size=256k");
  if (!disk.mounted()) GTEST_SKIP() << disk.skip_reason();
  std::filesystem::path kept = disk.path() / "kept.json";
  write_text(kept, "earlier");
  disk.fill_leaving(8 << 10);
  EXPECT_FALSE(file_system_full(disk.path()));
  BasicResult<Unit, std::string> full = replace_whole_file(kept, std::string(64 << 10, 'x'));
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error(), "No space left on device");
  EXPECT_EQ(testing::read_text(kept), "earlier");
  EXPECT_EQ(testing::entry_names(disk.path()), (std::vector<std::string>{".filler", "kept.json"}));
  disk.fill_leaving(0);
  EXPECT_TRUE(file_system_full(disk.path()));
}

// A set of files (and a folder) moved onto their names: all of them, each
// earlier entry left at the new one's old name, or none of them, each
// earlier entry back where it was.
TEST(MoveIntoPlace, AllOrNothing) {
  TempFolder dir;
  const std::filesystem::path d = dir.path();
  auto reset = [&] {
    std::filesystem::remove_all(d / "new");
    std::filesystem::remove_all(d / "out");
    std::filesystem::create_directories(d / "new" / "frames");
    std::filesystem::create_directories(d / "out");
    write_text(d / "new" / "v.mp4", "new video");
    write_text(d / "new" / "v.srt", "new subtitles");
    write_text(d / "new" / "frames" / "f000001.png", "new frame");
    write_text(d / "out" / "v.mp4", "old video");
    write_text(d / "precious.txt", "precious");
  };
  auto moves = [&](std::filesystem::path srt_to) {
    return std::vector<FileMove>{{d / "new" / "v.mp4", d / "out" / "v.mp4"},
                                 {d / "new" / "v.srt", std::move(srt_to)},
                                 {d / "new" / "frames", d / "out" / "frames"}};
  };

  // All in place; the earlier video and frames end at the new ones' names.
  reset();
  std::filesystem::create_directories(d / "out" / "frames");
  write_text(d / "out" / "frames" / "f000009.png", "old frame");
  std::filesystem::create_symlink("../precious.txt", d / "out" / "v.srt");
  ASSERT_TRUE(move_into_place(moves(d / "out" / "v.srt")).ok());
  EXPECT_EQ(testing::read_text(d / "out" / "v.mp4"), "new video");
  EXPECT_EQ(testing::read_text(d / "new" / "v.mp4"), "old video");
  EXPECT_EQ(testing::read_text(d / "out" / "v.srt"), "new subtitles");
  EXPECT_TRUE(std::filesystem::is_symlink(d / "new" / "v.srt")) << "the link is replaced, not followed";
  EXPECT_EQ(testing::read_text(d / "precious.txt"), "precious");
  EXPECT_EQ(testing::entry_names(d / "out" / "frames"), (std::vector<std::string>{"f000001.png"}));
  EXPECT_EQ(testing::entry_names(d / "new" / "frames"), (std::vector<std::string>{"f000009.png"}));

  struct Case {
    const char* label;
    std::function<void()> prepare;
    std::filesystem::path srt_to;
    std::string failure;  // "{to}: {error}"
  } cases[] = {
      {"a folder where a file goes", [&] { std::filesystem::create_directories(d / "out" / "v.srt"); },
       d / "out" / "v.srt", (d / "out" / "v.srt").string() + ": Is a directory"},
      {"a file where the folder goes", [&] { write_text(d / "out" / "frames", "a file"); }, d / "out" / "v.srt",
       (d / "out" / "frames").string() + ": File exists"},
      // The video has moved when the subtitles fail: it goes back.
      {"a name that cannot be given", [] {}, d / "missing" / "v.srt",
       (d / "missing" / "v.srt").string() + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    reset();
    c.prepare();
    BasicResult<Unit, MoveFailure> moved = move_into_place(moves(c.srt_to));
    ASSERT_FALSE(moved.ok()) << c.label;
    EXPECT_EQ(moved.error().to.string() + ": " + moved.error().error, c.failure) << c.label;
    EXPECT_EQ(testing::read_text(d / "out" / "v.mp4"), "old video") << c.label;
    EXPECT_EQ(testing::read_text(d / "new" / "v.mp4"), "new video") << c.label;
    EXPECT_EQ(testing::read_text(d / "new" / "v.srt"), "new subtitles") << c.label;
    EXPECT_TRUE(std::filesystem::exists(d / "new" / "frames" / "f000001.png")) << c.label;
  }
}

// What a user holds at a name that a file is written to, whole
// (replace_whole_file) or by moving a finished file onto it
// (move_into_place): a file keeps its kind, mode, owner, access list and
// extended attributes and takes the new bytes; a fifo or a character device
// is written to as it is, or, for a move, refused, as a block device and a
// socket always are; a link is replaced, never followed. Each kind is met by
// root (where the test runs as root) and by an ordinary user who owns the
// folder and the entry (but for another user's file): a file that user
// could not open for writing is refused, as a shell's redirection would
// refuse it; root writes it, as in a shell.
TEST(ReplaceWholeFile, WhatTheUserHoldsAtTheName) {
  using testing::UserEntry;
  enum Outcome { Replaced, Streamed, Refused };
  struct Case {
    UserEntry kind;
    Outcome replace;
    std::string replace_error;  // when refused
    Outcome move;
    std::string move_error;
    std::string user_refusal;  // of both, for the ordinary user; "" when as above
  } cases[] = {
      {UserEntry::OthersPrivateFile, Replaced, "", Replaced, "", "Permission denied (mode 0600)"},
      {UserEntry::ReadOnlyFile, Replaced, "", Replaced, "", "Permission denied (mode 0444)"},
      {UserEntry::GroupReadableFile, Replaced, "", Replaced, "", ""},
      {UserEntry::FileWithAclAndNote, Replaced, "", Replaced, "", ""},
      {UserEntry::Fifo, Streamed, "", Refused, "it is a fifo, not a file", ""},
      {UserEntry::NullDevice, Streamed, "", Refused, "it is a character device, not a file", ""},
      {UserEntry::BlockDevice, Refused, "it is a block device, not a file", Refused,
       "it is a block device, not a file", ""},
      {UserEntry::Socket, Refused, "it is a socket, not a file", Refused, "it is a socket, not a file", ""},
      {UserEntry::Link, Replaced, "", Replaced, "", ""},
  };
  mode_t mask = ::umask(0);
  ::umask(mask);
  std::vector<bool> users = {true};
  if (::geteuid() == 0) users.insert(users.begin(), false);
  for (const Case& c : cases) {
    for (bool as_user : users) {
      for (bool move : {false, true}) {
        TempFolder dir;
        const std::filesystem::path at = dir.path() / "shot.png";
        const std::string label = std::string(testing::user_entry_name(c.kind)) + (move ? " (moved onto)" : "") +
                                  (as_user ? " as an ordinary user" : " as root");
        if (std::optional<std::string> skip = testing::make_user_entry(at, c.kind)) {
          std::cout << "[ SKIPPED  ] " << label << ": " << *skip << "\n";
          continue;
        }
        if (as_user) {
          testing::give_to_ordinary_user(dir.path());
          if (c.kind == UserEntry::OthersPrivateFile) ::chown(at.c_str(), 1000, 1000);
        }
        testing::EntryState before = testing::entry_state(at);
        // A reader of the fifo, there before the write.
        int reader = c.kind == UserEntry::Fifo ? ::open(at.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        if (move) {
          write_text(dir.path() / "new.png", "new");
          if (as_user) testing::give_to_ordinary_user(dir.path() / "new.png");
        }
        std::string error;
        {
          std::optional<testing::AsOrdinaryUser> user;
          if (as_user) user.emplace();
          if (move) {
            BasicResult<Unit, MoveFailure> moved = move_into_place({{dir.path() / "new.png", at}});
            if (!moved.ok()) error = moved.error().to.string() + ": " + moved.error().error;
          } else {
            BasicResult<Unit, std::string> written = replace_whole_file(at, "new");
            if (!written.ok()) error = written.error();
          }
        }
        Outcome outcome = move ? c.move : c.replace;
        std::string refusal = move ? c.move_error : c.replace_error;
        if (as_user && !c.user_refusal.empty()) {
          outcome = Refused;
          refusal = c.user_refusal;
        }
        testing::EntryState after = testing::entry_state(at);
        if (outcome == Refused) {
          EXPECT_EQ(error, move ? at.string() + ": " + refusal : refusal) << label;
          EXPECT_EQ(after, before) << label;
        } else {
          EXPECT_EQ(error, "") << label;
          testing::EntryState expected = before;
          if (outcome == Replaced) {
            expected.kind = "file";
            expected.bytes = "new";
            // A link is replaced by a file of its own, with a new file's mode.
            if (c.kind == UserEntry::Link) expected.mode = 0666 & ~mask;
          }
          EXPECT_EQ(after, expected) << label;
        }
        if (reader >= 0) {
          char got[16] = {};
          ssize_t n = ::read(reader, got, sizeof got);
          EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), outcome == Streamed ? "new" : "")
              << label;
          ::close(reader);
        }
        if (c.kind == UserEntry::Link) {
          EXPECT_EQ(testing::read_text(dir.path() / "precious.txt"), "precious");
        }
        // Nothing of the write stays beside the name.
        std::vector<std::string> names = testing::entry_names(dir.path());
        for (const std::string& name : names) EXPECT_EQ(name.find(".part-"), std::string::npos) << label << name;
      }
    }
  }
  // A fifo that no program reads would hold the write for good: it is
  // refused, and stays.
  TempFolder dir;
  const std::filesystem::path fifo = dir.path() / "state.json";
  ASSERT_FALSE(testing::make_user_entry(fifo, UserEntry::Fifo));
  EXPECT_EQ(replace_whole_file(fifo, "new").error(), "it is a fifo that no program reads");
  EXPECT_EQ(testing::entry_state(fifo).kind, "fifo");
}

// A folder that replaces a folder takes its mode, owner, access lists
// (its own and the default one for what is made in it) and extended
// attributes; a folder keeps its set-group bit too, which makes what is
// made in it take the folder's group.
TEST(MoveIntoPlace, AFolderTakesWhatTheOneItReplacesHad) {
  struct Case {
    const char* label;
    mode_t mode;
    bool acl_and_note;
  } cases[] = {
      {"a 0750 folder", 0750, false},
      {"a 2775 folder with an access list and a note", 02775, true},
      {"a sticky 1777 folder", 01777, false},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    const std::filesystem::path d = dir.path();
    std::filesystem::create_directories(d / "new");
    std::filesystem::create_directories(d / "frames");
    ASSERT_EQ(::chmod((d / "frames").c_str(), c.mode), 0) << c.label;
    if (c.acl_and_note) {
      if (std::optional<std::string> skip = testing::add_acl_entry(d / "frames", 1000)) {
        std::cout << "[ SKIPPED  ] " << c.label << ": " << *skip << "\n";
        continue;
      }
      ASSERT_FALSE(testing::add_user_attribute(d / "frames", "user.note", "keep me")) << c.label;
    }
    testing::EntryState before = testing::entry_state(d / "frames");
    ASSERT_EQ(before.mode, static_cast<unsigned>(c.mode | (c.acl_and_note ? 0020 : 0))) << c.label;
    ASSERT_TRUE(move_into_place({{d / "new", d / "frames"}}).ok()) << c.label;
    EXPECT_EQ(testing::entry_state(d / "frames"), before) << c.label;
  }
}

// Run as a program of its own (by StagingFolders.ALeftoverGoesWithTheNextOfItsName):
// holds a staging folder beside the path in VQ_TEST_HOLD_STAGING, says
// where, and waits to be killed.
TEST(StagingFolders, HeldForAnotherTest) {
  const char* beside = std::getenv("VQ_TEST_HOLD_STAGING");
  if (beside == nullptr) return;
  BasicResult<StagingFolder, std::string> held = make_staging_folder(beside);
  ASSERT_TRUE(held.ok()) << held.error();
  std::printf("held: %s\n", held->path().c_str());
  std::fflush(stdout);
  char byte;
  while (::read(0, &byte, 1) != 0) {
  }
}

// A staging folder whose owner was killed goes with the next staging folder
// made beside the same name, and nothing else does: not one whose owner
// runs, nor one that was kept, nor a copy of one, nor the user's folder or
// file of such a name, nor one beside another name.
TEST(StagingFolders, ALeftoverGoesWithTheNextOfItsName) {
  TempFolder dir;
  const std::filesystem::path d = dir.path(), video = d / "v.mp4";
  ChildOptions options;
  options.in = ChildStream::Pipe;
  options.out = ChildStream::Pipe;
  options.env.push_back("VQ_TEST_HOLD_STAGING=" + video.string());
  BasicResult<Child, std::string> holder =
      start_child({"/proc/self/exe", "--gtest_filter=StagingFolders.HeldForAnotherTest"}, options);
  ASSERT_TRUE(holder.ok()) << holder.error();
  std::string said;
  char buf[4096];
  for (ssize_t n; said.find('\n', said.find("held: ")) == std::string::npos &&
                  (n = ::read(holder->out_fd(), buf, sizeof buf)) > 0;)
    said.append(buf, static_cast<size_t>(n));
  size_t at = said.find("held: ");
  ASSERT_NE(at, std::string::npos) << said;
  const std::filesystem::path held = said.substr(at + 6, said.find('\n', at) - at - 6);
  ASSERT_TRUE(std::filesystem::is_directory(held));

  // The user's entries of staging names, a copy of the held folder, a kept
  // one, and a leftover beside another name.
  std::filesystem::create_directories(d / "v.mp4.part-abc123");
  write_text(d / "v.mp4.part-abc123" / "mine", "mine");
  write_text(d / "v.mp4.part-xyz789", "mine");
  std::filesystem::copy(held, d / "v.mp4.part-copied", std::filesystem::copy_options::recursive);
  std::filesystem::rename(d / "v.mp4.part-copied", d / "v.mp4.part-Copied");
  std::filesystem::path kept = make_staging_folder(video)->keep();
  std::vector<std::string> others = testing::entry_names(d);

  // While its owner runs, the held folder stays.
  BasicResult<StagingFolder, std::string> next = make_staging_folder(video);
  ASSERT_TRUE(next.ok());
  EXPECT_TRUE(std::filesystem::is_directory(held));
  next->remove();
  ::kill(holder->pid(), SIGKILL);
  ASSERT_TRUE(wait_child(*holder).ok());
  EXPECT_TRUE(std::filesystem::is_directory(held)) << "a leftover stays until the next of its name";
  BasicResult<StagingFolder, std::string> other = make_staging_folder(d / "w.mp4");
  ASSERT_TRUE(other.ok());
  other->remove();
  EXPECT_TRUE(std::filesystem::is_directory(held)) << "another name's staging folder leaves it alone";

  next = make_staging_folder(video);
  ASSERT_TRUE(next.ok());
  EXPECT_FALSE(std::filesystem::exists(held));
  next->remove();
  std::erase(others, held.filename().string());
  EXPECT_EQ(testing::entry_names(d), others);
  EXPECT_EQ(testing::read_text(d / "v.mp4.part-abc123" / "mine"), "mine");
  EXPECT_EQ(testing::read_text(d / "v.mp4.part-xyz789"), "mine");
  EXPECT_TRUE(std::filesystem::is_directory(kept));
}

// A group no user of the test is in.
constexpr gid_t kOtherGroup = 5678;

// How the folder a run writes into may be set up: its mode, a group with
// its set-group bit, and a default access list that lets user 1000 in.
struct FolderSetUp {
  const char* label;
  mode_t mode;
  bool other_group;  // root only: the group kOtherGroup, whom new entries are to get
  bool default_acl;
};

// Makes the folder as set up; why it cannot be made here otherwise.
std::optional<std::string> set_up_folder(const std::filesystem::path& folder, const FolderSetUp& set_up) {
  std::filesystem::create_directories(folder);
  if (set_up.other_group) {
    if (::geteuid() != 0) return std::string("only root gives a folder another group");
    if (::chown(folder.c_str(), static_cast<uid_t>(-1), kOtherGroup) != 0) return std::string(std::strerror(errno));
  }
  if (::chmod(folder.c_str(), set_up.mode) != 0) return std::string(std::strerror(errno));
  if (set_up.default_acl) return testing::add_acl_entry(folder, 1000);
  return std::nullopt;
}

// A staging folder is the running user's alone, whatever the umask or the
// folder it is made in gives what is made there (a default access list that
// lets another user in, a shared 1777 folder, a group): mode 0700 (its
// set-group bit kept), no access list of its own nor a default one. Root's
// staging folder in such a folder is closed to another user, who can put no
// link in it for root to follow; an ordinary user's is closed the same.
TEST(StagingFolders, PrivateWhateverTheFolderItIsIn) {
  const FolderSetUp set_ups[] = {
      {"a 0777 folder under umask 000", 0777, false, false},
      {"a folder whose default access list lets another user in", 0755, false, true},
      {"a shared 1777 folder with such a list", 01777, false, true},
      {"a 2775 folder of another group", 02775, true, false},
  };
  std::vector<bool> users = {true};
  if (::geteuid() == 0) users.insert(users.begin(), false);
  for (const FolderSetUp& set_up : set_ups) {
    for (bool as_user : users) {
      const std::string label = std::string(set_up.label) + (as_user ? " as an ordinary user" : " as root");
      TempFolder dir;
      const std::filesystem::path out = dir.path() / "out";
      if (std::optional<std::string> skip = set_up_folder(out, set_up)) {
        std::cout << "[ SKIPPED  ] " << label << ": " << *skip << "\n";
        continue;
      }
      if (as_user) {
        testing::give_to_ordinary_user(dir.path());
        if (set_up.other_group) continue;  // the group is not the user's to give
      }
      std::optional<BasicResult<StagingFolder, std::string>> made;
      {
        std::optional<testing::AsOrdinaryUser> user;
        if (as_user) user.emplace();
        testing::ScopedUmask none(0);
        made.emplace(make_staging_folder(out / "v.mp4"));
        ASSERT_TRUE(made->ok()) << label << ": " << made->error();
        ASSERT_TRUE(write_new_file((*made)->path() / "v.srt", "subtitles").ok()) << label;
      }
      const std::filesystem::path staging = (*made)->path();
      testing::EntryState state = testing::entry_state(staging);
      EXPECT_EQ(state.mode, set_up.other_group ? 02700u : 0700u) << label;
      EXPECT_EQ(state.uid, testing::ordinary_user_id() * as_user) << label;
      EXPECT_EQ(state.acl, "") << label;
      EXPECT_EQ(state.default_acl, "") << label;
      EXPECT_EQ(testing::entry_state(staging / "v.srt").acl, "") << label;
      if (!as_user && ::geteuid() == 0) {
        // Another user, whom the folder around lets in, plants a link where
        // root is to write.
        testing::AsOrdinaryUser other;
        EXPECT_NE(::symlink((dir.path() / "precious").c_str(), (staging / "v.mp4").c_str()), 0) << label;
        EXPECT_EQ(errno, EACCES) << label;
      }
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(staging / "v.mp4"))) << label;
      // What was written in it goes with it.
      (*made)->remove();
      EXPECT_EQ(testing::entry_names(out), std::vector<std::string>{}) << label;
    }
  }
}

// A new entry that leaves a staging folder for its name takes what its
// folder gives what is made there, as `touch` or `mkdir` there would have
// made it: the folder's group where the folder has its set-group bit (a
// folder the bit too), and the access list and mode that the folder's
// default list gives (a folder that default list too); and what a frames
// folder holds takes what that folder gives, the one it replaces too. Each
// is compared with an entry made there by the system itself.
TEST(MoveIntoPlace, NewEntriesTakeWhatTheirFolderGives) {
  const FolderSetUp set_ups[] = {
      {"a plain 0755 folder", 0755, false, false},
      {"a folder with a default access list", 0755, false, true},
      {"a 2775 folder of another group", 02775, true, false},
      {"a 2775 folder of another group with a default access list", 02775, true, true},
  };
  std::vector<bool> users = {true};
  if (::geteuid() == 0) users.insert(users.begin(), false);
  // Only what the folder gives is compared: not the name, nor the bytes.
  auto given = [](testing::EntryState state) {
    state.bytes.clear();
    return state;
  };
  for (const FolderSetUp& set_up : set_ups) {
    for (bool as_user : users) {
      const std::string label = std::string(set_up.label) + (as_user ? " as an ordinary user" : " as root");
      TempFolder dir;
      const std::filesystem::path out = dir.path() / "out";
      if (std::optional<std::string> skip = set_up_folder(out, set_up)) {
        std::cout << "[ SKIPPED  ] " << label << ": " << *skip << "\n";
        continue;
      }
      // An earlier frames folder made as the folder gives, then given a
      // group and a default access list of its own.
      std::filesystem::create_directories(out / "w_frames");
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown((out / "w_frames").c_str(), static_cast<uid_t>(-1), kOtherGroup), 0);
        ASSERT_EQ(::chmod((out / "w_frames").c_str(), 02770), 0);
      }
      if (std::optional<std::string> skip = testing::add_acl_entry(out / "w_frames", 1001)) {
        std::cout << "[ SKIPPED  ] " << label << ": " << *skip << "\n";
        continue;
      }
      if (as_user) {
        testing::give_to_ordinary_user(dir.path());
        if (set_up.other_group) continue;  // the group is not the user's to give
        if (::geteuid() == 0) ::chown((out / "w_frames").c_str(), testing::kOrdinaryUser, testing::kOrdinaryGroup);
      }
      std::optional<testing::AsOrdinaryUser> user;
      if (as_user) user.emplace();
      // What the system gives an entry made there.
      write_text(out / "touched", "");
      std::filesystem::create_directory(out / "made");
      write_text(out / "made" / "touched", "");
      write_text(out / "w_frames" / "touched", "");

      BasicResult<StagingFolder, std::string> staging = make_staging_folder(out / "v.mp4");
      ASSERT_TRUE(staging.ok()) << label << ": " << staging.error();
      const std::filesystem::path s = staging->path();
      for (const char* name : {"v.mp4", "v.srt", "v_frames/f000001.png", "w_frames/f000001.png"}) {
        std::filesystem::create_directories((s / name).parent_path());
        ASSERT_TRUE(write_new_file(s / name, name).ok()) << label << name;
      }
      BasicResult<Unit, MoveFailure> moved =
          move_into_place({{s / "v.mp4", out / "v.mp4"}, {s / "v.srt", out / "v.srt"},
                           {s / "v_frames", out / "v_frames"}, {s / "w_frames", out / "w_frames"}});
      ASSERT_TRUE(moved.ok()) << label << ": " << moved.error().error;
      ASSERT_TRUE(replace_whole_file(out / "state.json", "{}").ok()) << label;
      user.reset();

      const testing::EntryState touched = given(testing::entry_state(out / "touched"));
      for (const char* name : {"v.mp4", "v.srt", "state.json"})
        EXPECT_EQ(given(testing::entry_state(out / name)), touched) << label << ": " << name;
      EXPECT_EQ(given(testing::entry_state(out / "v_frames")), given(testing::entry_state(out / "made"))) << label;
      EXPECT_EQ(given(testing::entry_state(out / "v_frames" / "f000001.png")),
                given(testing::entry_state(out / "made" / "touched")))
          << label;
      EXPECT_EQ(given(testing::entry_state(out / "w_frames" / "f000001.png")),
                given(testing::entry_state(s / "w_frames" / "touched")))
          << label << ": the frames of the folder that replaced the earlier one";
      staging->remove();
    }
  }
}

TEST(MakeParentFolder, SaysWhyAFolderCannotBeMade) {
  TempFolder dir;
  write_text(dir.path() / "file", "");
  EXPECT_TRUE(make_parent_folder("bare.png").ok());
  EXPECT_TRUE(make_parent_folder(dir.path() / "a" / "b" / "c.png").ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "b"));
  EXPECT_EQ(make_parent_folder(dir.path() / "file" / "c.png").error(),
            "could not make " + (dir.path() / "file").string() + ": Not a directory");
  // A link that leads nowhere is named as the cause, on the way or at the end.
  std::filesystem::create_symlink("nowhere", dir.path() / "o");
  EXPECT_EQ(make_parent_folder(dir.path() / "o" / "c.png").error(),
            "could not make " + (dir.path() / "o").string() + ": " + (dir.path() / "o").string() +
                " is a broken link to nowhere");
  EXPECT_EQ(make_folders(dir.path() / "o" / "a" / "b").error(),
            (dir.path() / "o").string() + " is a broken link to nowhere");
}

// No folder is made before the whole way to it is walked: another user's
// link on it (to a folder of the user's, or to nowhere) is refused before
// anything is made, where it leads or beside it; each missing folder takes
// the mode asked for.
TEST(MakeFolders, NothingIsMadeThroughAnotherUsersLink) {
  TempFolder dir;
  const std::filesystem::path d = dir.path(), shared = d / "shared", mine = d / "mine";
  std::filesystem::create_directories(shared);
  std::filesystem::create_directories(mine);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_TRUE(make_folders(d / "private" / "a", 0700).ok());
  for (const char* made : {"private", "private/a"}) {
    struct stat st;
    ASSERT_EQ(::stat((d / made).c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
  }
  if (::geteuid() != 0) GTEST_SKIP() << "only root makes a link of another user";
  std::filesystem::create_symlink(mine, shared / "cache");
  std::filesystem::create_symlink(d / "gone", shared / "cache2");
  for (const char* link : {"cache", "cache2"}) ASSERT_EQ(::lchown((shared / link).c_str(), 1000, 1000), 0);
  EXPECT_EQ(make_folders(shared / "cache" / "sub").error(),
            (shared / "cache").string() + " on the way to it is another user's link");
  EXPECT_EQ(make_folders(shared / "cache2" / "sub").error(),
            (shared / "cache2").string() + " on the way to it is another user's link");
  EXPECT_TRUE(std::filesystem::is_empty(mine));
  EXPECT_FALSE(std::filesystem::exists(d / "gone"));
}

// A message names a folder reached through a descriptor where it is, and a
// name that is not UTF-8 with its odd bytes written out.
TEST(ShownNames, WhereTheFolderIsAndWhatItIsCalled) {
  TempFolder dir;
  const std::filesystem::path odd = dir.path() / "caf\xe9";
  std::filesystem::create_directories(odd / "in");
  int fd = ::open((odd / "in").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string held = descriptor_path(fd).string();
  const std::string named = dir.path().string() + "/caf\\xe9/in";
  EXPECT_EQ(shown_name(odd / "v.mp4"), dir.path().string() + "/caf\\xe9/v.mp4");
  EXPECT_EQ(shown_name(descriptor_path(fd) / "v.mp4"), named + "/v.mp4");
  EXPECT_EQ(shown_text("Error closing file file:" + held + "/v.mp4: No space left on device"),
            "Error closing file file:" + named + "/v.mp4: No space left on device");
  // Each of several; another descriptor's number that only starts the same
  // is not this one, and text without one stays.
  EXPECT_EQ(shown_text(held + " and " + held + "/x"), named + " and " + named + "/x");
  EXPECT_EQ(shown_text("/proc/self/fd/999999/x"), "/proc/self/fd/999999/x");
  EXPECT_EQ(shown_text("no path"), "no path");
  // Moved away, it is named where it is now.
  std::filesystem::rename(odd, dir.path() / "moved");
  EXPECT_EQ(shown_name(descriptor_path(fd) / "v.mp4"), dir.path().string() + "/moved/in/v.mp4");
  ::close(fd);
}

TEST(Utf8Text, WhatIsText) {
  EXPECT_TRUE(is_utf8_text("[\"h\xc3\xa9\"]"));
  EXPECT_TRUE(is_utf8_text(""));
  EXPECT_FALSE(is_utf8_text(std::string("\xFF\xFE[\0]\0", 6)));  // UTF-16 with its mark
  EXPECT_FALSE(is_utf8_text(std::string("[\0]\0", 4)));             // and without
  EXPECT_FALSE(is_utf8_text("caf\xe9"));                            // Latin-1
}

}  // namespace files_test
}  // namespace vq
