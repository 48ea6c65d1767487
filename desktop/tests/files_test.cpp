// Whole-file reading: bounded for every kind of file, and text files read
// without a leading byte order mark.
#include "shell/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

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

}  // namespace files_test
}  // namespace vq
