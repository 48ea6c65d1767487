// The control channel's reader: lines of a file descriptor sent one by one,
// the end of the input as a closed channel, a window that went away.
#include "automation/control.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace vq {
namespace control_test {

struct Read {
  std::vector<std::string> lines;
  bool closed = false;
  int repaints = 0;
};

// Feeds the bytes to the reader through a pipe, in the given pieces.
Read read_pieces(const std::vector<std::string>& pieces) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  auto [sender, receiver] = Channel<std::string>::make();
  auto repaints = std::make_shared<std::atomic<int>>(0);
  RepaintHandle repaint([repaints] { repaints->fetch_add(1); });
  std::thread reader([&, sender = sender] { control_stdin_reader(sender, repaint, fds[0]); });
  for (const std::string& piece : pieces) {
    EXPECT_EQ(::write(fds[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  Read r;
  while (std::optional<std::string> line = receiver.try_receive()) r.lines.push_back(*line);
  r.closed = receiver.finished();
  r.repaints = repaints->load();
  return r;
}

TEST(Control, LinesOfTheInput) {
  Read r = read_pieces({"home\n\n  \r\ncompute\r\n{\"action\": ", "\"home\"}\nlast"});
  EXPECT_EQ(r.lines, (std::vector<std::string>{"home", "", "  ", "compute", "{\"action\": \"home\"}", "last"}));
  EXPECT_TRUE(r.closed);
  EXPECT_EQ(r.repaints, 7);  // one a line, one at the end

  // Only one "\r" goes with the line's end.
  EXPECT_EQ(read_pieces({"a\r\r\n"}).lines, std::vector<std::string>{"a\r"});
  Read empty = read_pieces({});
  EXPECT_TRUE(empty.lines.empty());
  EXPECT_TRUE(empty.closed);
}

TEST(Control, BytesThatAreNotUtf8EndTheInput) {
  Read r = read_pieces({"home\nab\xff\ncompute\n"});
  EXPECT_EQ(r.lines, std::vector<std::string>{"home"});
  EXPECT_TRUE(r.closed);
  EXPECT_EQ(read_pieces({"caf\xc3\xa9\n"}).lines, std::vector<std::string>{"caf\xc3\xa9"});
}

TEST(Control, AWindowThatHasGoneEndsTheReader) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto [sender, receiver] = Channel<std::string>::make();
  { auto dropped = std::move(receiver); }
  ASSERT_EQ(::write(fds[1], "home\nmore\n", 10), 10);
  // Returns without waiting for the end of the input.
  control_stdin_reader(sender, RepaintHandle(), fds[0]);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace control_test
}  // namespace vq
