// The control channel's reader: lines of a file descriptor sent one by one,
// the end of the input as a closed channel, a window that went away, input
// that is not UTF-8 or never ends its line, a writer faster than the window.
#include "automation/control.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "shell/launch.h"
#include "support/process.h"

namespace vq {
namespace control_test {

struct Read {
  std::vector<std::string> lines;
  std::vector<ControlRefusedLine> refused;
  bool closed = false;
  int repaints = 0;
  std::string err;  // what the reader wrote to standard error
  int32_t exit_code = 0;  // the run's exit code once the input has ended
};

// Feeds the bytes to the reader through a pipe, in the given pieces.
Read read_pieces(const std::vector<std::string>& pieces, size_t line_limit = kControlLineLimit) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  auto [sender, receiver] = Channel<ControlMessage>::make();
  auto repaints = std::make_shared<std::atomic<int>>(0);
  RepaintHandle repaint([repaints] { repaints->fetch_add(1); });
  testing::StderrCapture err;
  const int32_t earlier_code = EXIT_CODE.exchange(0);
  std::thread reader([&, sender = sender] { control_stdin_reader(sender, repaint, fds[0], line_limit); });
  for (const std::string& piece : pieces) {
    // A reader that has stopped early leaves the rest unread.
    if (::write(fds[1], piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  Read r;
  r.exit_code = EXIT_CODE.exchange(earlier_code);
  r.err = err.finish();
  while (std::optional<ControlMessage> message = receiver.try_receive()) {
    if (const auto* line = std::get_if<std::string>(&*message))
      r.lines.push_back(*line);
    else
      r.refused.push_back(std::get<ControlRefusedLine>(*message));
  }
  r.closed = receiver.finished();
  r.repaints = repaints->load();
  return r;
}

TEST(Control, LinesOfTheInput) {
  Read r = read_pieces({"home\n\n  \r\ncompute\r\n{\"action\": ", "\"home\"}\nlast"});
  EXPECT_EQ(r.lines, (std::vector<std::string>{"home", "", "  ", "compute", "{\"action\": \"home\"}", "last"}));
  EXPECT_TRUE(r.closed);
  EXPECT_EQ(r.repaints, 7);  // one a line, one at the end
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);

  // A line longer than one read, with more lines in its last read.
  const std::string long_line(200000, 'a');
  EXPECT_EQ(read_pieces({"\xEF\xBB\xBF" + long_line.substr(0, 100000), long_line.substr(100000) + "\r\nhome\nabout"})
                .lines,
            (std::vector<std::string>{long_line, "home", "about"}));

  // Only one "\r" goes with the line's end.
  EXPECT_EQ(read_pieces({"a\r\r\n"}).lines, std::vector<std::string>{"a\r"});
  Read empty = read_pieces({});
  EXPECT_TRUE(empty.lines.empty());
  EXPECT_TRUE(empty.closed);
}

TEST(Control, AByteOrderMarkStartingTheInputIsReadAsNothing) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
  } cases[] = {
      {{bom + "home\nabout\n"}, {"home", "about"}},
      {{"\xEF\xBB", "\xBFhome\n"}, {"home"}},  // the mark split between two reads
      {{bom}, {""}},                            // all there is: an empty last line
      {{bom + "\r\n" + "home\n"}, {"", "home"}},
      // Only at the start of the input; a mark in a later line is kept.
      {{"home\n" + bom + "about\n"}, {"home", bom + "about"}},
  };
  for (const Case& c : cases) {
    Read r = read_pieces(c.pieces);
    EXPECT_EQ(r.lines, c.lines) << c.pieces[0];
    EXPECT_TRUE(r.closed);
  }
}

TEST(Control, BytesThatAreNotUtf8EndTheInputWithAMessage) {
  Read r = read_pieces({"home\nab\xff\ncompute\n"});
  EXPECT_EQ(r.lines, std::vector<std::string>{"home"});
  EXPECT_TRUE(r.closed);
  EXPECT_EQ(r.err, "the control input ends at line 2: it is not valid UTF-8\n");
  // The steps after it never ran: the run did not do what it was given.
  EXPECT_EQ(r.exit_code, 1);
  // A last line without its end, and a sequence cut off by the end.
  EXPECT_EQ(read_pieces({"home\n\n\xe4\xb8"}).err, "the control input ends at line 3: it is not valid UTF-8\n");
  Read good = read_pieces({"caf\xc3", "\xa9\n"});  // a character split between two reads
  EXPECT_EQ(good.lines, std::vector<std::string>{"caf\xc3\xa9"});
  EXPECT_EQ(good.err, "");
  EXPECT_EQ(good.exit_code, 0);
}

// An input that cannot be read (a folder, here) ends with why, and the
// steps it should have given never ran; one that is read in turns without
// waiting (made so by the program that gave it) is waited for.
TEST(Control, AnInputThatCannotBeReadEndsWithAMessage) {
  testing::TempFolder folder;
  auto [sender, receiver] = Channel<ControlMessage>::make();
  RepaintHandle repaint([] {});
  testing::StderrCapture err;
  const int32_t earlier_code = EXIT_CODE.exchange(0);
  const int fd = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  control_stdin_reader(sender, repaint, fd);
  ::close(fd);
  EXPECT_EQ(EXIT_CODE.exchange(earlier_code), 1);
  EXPECT_EQ(err.finish(), "the control input ends at line 1: Is a directory\n");
  EXPECT_TRUE(receiver.finished());
  EXPECT_EQ(control_input_refusal(-1), "it is closed");

  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  auto [waiting_sender, waiting_receiver] = Channel<ControlMessage>::make();
  std::thread reader([&, s = waiting_sender] { control_stdin_reader(s, repaint, fds[0]); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(::write(fds[1], "home\n", 5), 5);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  std::optional<ControlMessage> line = waiting_receiver.try_receive();
  ASSERT_TRUE(line);
  EXPECT_EQ(std::get<std::string>(*line), "home");
}

TEST(Control, ALineLongerThanTheLimitIsRefusedAndEndsTheInput) {
  const std::string at_limit(16, 'a');
  // A line of the limit is taken whichever its line end, also when the end
  // comes in a later read than the line; one byte more is refused, whether
  // its end comes in the same read, a later one, or never.
  for (const std::vector<std::string>& pieces : std::vector<std::vector<std::string>>{
           {at_limit + "\r\n" + at_limit + "\n"},
           {at_limit, "\r", "\n" + at_limit + "\r\n"},
           {at_limit + "\r", "\n", at_limit},
       }) {
    Read fits = read_pieces(pieces, 16);
    EXPECT_EQ(fits.lines, (std::vector<std::string>{at_limit, at_limit}));
    EXPECT_TRUE(fits.refused.empty());
    EXPECT_EQ(fits.exit_code, 0);
  }
  for (const std::vector<std::string>& pieces : std::vector<std::vector<std::string>>{
           {"home\n" + at_limit + "b\nabout\n"},
           {"home\n", at_limit, "b", "\nabout\n"},
           {"home\n" + at_limit + "b"},
           {"home\n" + at_limit + "b\r\nabout\n"},
           {"home\n", at_limit + "b\r", "\nabout\n"},
       }) {
    Read r = read_pieces(pieces, 16);
    EXPECT_EQ(r.lines, std::vector<std::string>{"home"});
    ASSERT_EQ(r.refused.size(), 1u);
    EXPECT_EQ(r.refused[0].error, "the line is longer than 16 bytes");
    EXPECT_EQ(r.refused[0].action, at_limit + "b...");
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(r.exit_code, 1);
  }
  // The report names the line's first 64 bytes, cut where a character
  // starts; the limit is said in MiB when it is whole MiB.
  std::string long_line = std::string(63, 'a') + "\xc3\xa9" + std::string(100, 'b');
  Read cut = read_pieces({long_line + "\n"}, size_t{1} << 20);
  EXPECT_EQ(cut.lines, std::vector<std::string>{long_line});
  cut = read_pieces({long_line}, 100);
  ASSERT_EQ(cut.refused.size(), 1u);
  EXPECT_EQ(cut.refused[0].action, std::string(63, 'a') + "...");
  std::string mib(size_t{1} << 20, 'x');
  Read big = read_pieces({mib, "y\n"}, size_t{1} << 20);
  ASSERT_EQ(big.refused.size(), 1u);
  EXPECT_EQ(big.refused[0].error, "the line is longer than 1 MiB");
}

TEST(Control, TheReaderReadsOnlyWhatTheChannelHasRoomFor) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  auto [sender, receiver] = Channel<ControlMessage>::make(kControlQueueLines);
  std::thread reader([&, sender = sender] { control_stdin_reader(sender, RepaintHandle(), fds[0]); });
  // A producer that never stops: the pipe fills up and holds it back, for
  // the window has taken no line.
  const std::string lines = [] {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "home\n";
    return text;
  }();
  size_t written = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int full = 0;
  while (full < 50 && std::chrono::steady_clock::now() < deadline) {
    ssize_t n = ::write(fds[1], lines.data(), lines.size());
    if (n > 0) {
      written += static_cast<size_t>(n);
      full = 0;
    } else {
      ++full;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // What was written is the pipe's room, one read of the reader and one
  // line in the channel: far below what an endless reader takes in.
  EXPECT_LT(written, size_t{4} << 20);
  // The window takes the lines, and they come in order.
  for (int i = 0; i < 100; ++i) {
    std::optional<ControlMessage> message;
    while (!(message = receiver.try_receive())) std::this_thread::yield();
    ASSERT_EQ(std::get<std::string>(*message), "home");
  }
  { auto dropped = std::move(receiver); }
  reader.join();  // the window gone, the reader stops waiting for room
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(Control, AWindowThatHasGoneEndsTheReader) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto [sender, receiver] = Channel<ControlMessage>::make();
  { auto dropped = std::move(receiver); }
  ASSERT_EQ(::write(fds[1], "home\nmore\n", 10), 10);
  // Returns without waiting for the end of the input.
  control_stdin_reader(sender, RepaintHandle(), fds[0]);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace control_test
}  // namespace vq
