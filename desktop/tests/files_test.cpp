// Whole-file reading: bounded for every kind of file, and text files read
// without a leading byte order mark.
#include "shell/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "support/disk.h"
#include "support/process.h"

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

TEST(ReplaceWholeFile, TheTemporaryNameKeepsWithinAFileName) {
  std::string a250(250, 'a'), e125;
  for (int i = 0; i < 125; ++i) e125 += "\xc3\xa9";  // 250 bytes
  struct Case {
    std::filesystem::path path, temporary;
  } cases[] = {
      {"o/s.json", "o/s.json.part"},
      {"s", "s.part"},
      {"o/" + a250, "o/" + a250 + ".part"},
      {"o/" + a250 + "b", "o/" + a250 + ".part"},
      {"o/" + a250 + ".json", "o/" + a250 + ".part"},
      // Never inside a character: the last whole one before the limit.
      {"o/x" + e125, "o/x" + e125.substr(0, 248) + ".part"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(temporary_file_path(c.path), c.temporary) << c.path;
    EXPECT_LE(temporary_file_path(c.path).filename().string().size(), 255u);
  }
}

TEST(ReplaceWholeFile, AFileIsReplacedWholeOrNotAtAll) {
  TempFolder dir;
  std::filesystem::path file = dir.path() / "s.json";
  write_text(file, "earlier");
  ASSERT_TRUE(replace_whole_file(file, "later").ok());
  EXPECT_EQ(testing::read_text(file), "later");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "s.json.part"));
  std::filesystem::create_directory(dir.path() / "taken");
  EXPECT_EQ(replace_whole_file(dir.path() / "taken", "x").error(), "Is a directory");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "taken.part"));
  EXPECT_EQ(replace_whole_file(dir.path() / "none" / "s.json", "x").error(), "No such file or directory");

  testing::SmallDisk disk("size=256k");
  if (!disk.mounted()) GTEST_SKIP() << disk.skip_reason();
  std::filesystem::path kept = disk.path() / "kept.json";
  write_text(kept, "earlier");
  disk.fill_leaving(8 << 10);
  BasicResult<Unit, std::string> full = replace_whole_file(kept, std::string(64 << 10, 'x'));
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error(), "No space left on device");
  EXPECT_EQ(testing::read_text(kept), "earlier");
  EXPECT_FALSE(std::filesystem::exists(disk.path() / "kept.json.part"));
}

TEST(MakeParentFolder, SaysWhyAFolderCannotBeMade) {
  TempFolder dir;
  write_text(dir.path() / "file", "");
  EXPECT_TRUE(make_parent_folder("bare.png").ok());
  EXPECT_TRUE(make_parent_folder(dir.path() / "a" / "b" / "c.png").ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "b"));
  EXPECT_EQ(make_parent_folder(dir.path() / "file" / "c.png").error(),
            "could not make " + (dir.path() / "file").string() + ": Not a directory");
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
