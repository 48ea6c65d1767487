#include "automation/control.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/unicode.h"
#include "shell/console.h"
#include "shell/crash.h"
#include "shell/launch.h"

namespace vq {
namespace {

constexpr size_t kReadSize = 64 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// How much of a refused line its report names.
constexpr size_t kRefusedLineShown = 64;

std::string longer_than(size_t limit) {
  constexpr size_t kMiB = size_t{1} << 20;
  if (limit != 0 && limit % kMiB == 0) return fmt::format("the line is longer than {} MiB", limit / kMiB);
  return fmt::format("the line is longer than {} bytes", limit);
}

// The first bytes of the line, cut where a character starts, and "...".
std::string line_start(std::string_view line) {
  size_t end = 0;
  while (end < line.size()) {
    std::optional<Utf8Scalar> scalar = utf8_decode(line, end);
    size_t length = scalar ? scalar->len : 1;
    if (end + length > kRefusedLineShown) break;
    end += length;
  }
  return std::string(line.substr(0, end)) + "...";
}

struct ReaderStart {
  ControlSender sender;
  RepaintHandle repaint;
  int fd = 0;
};

void* reader_thread(void* arg) {
  std::unique_ptr<ReaderStart> start(static_cast<ReaderStart*>(arg));
  install_thread_crash_stack();
  // A reader that stopped on a panic has ended the input too.
  if (!run_guarded([&] { control_stdin_reader(start->sender, start->repaint, start->fd); })) {
    start->sender.close();
    start->repaint.request();
  }
  return nullptr;
}

// What became of a line: the reader reads on, the input ends there, or the
// window has gone.
enum class LineOutcome { Sent, InputEnds, WindowGone };

class LineReader {
 public:
  LineReader(const ControlSender& sender, const RepaintHandle& repaint, size_t line_limit)
      : sender_(sender), repaint_(repaint), line_limit_(line_limit) {}

  // Takes one whole line (without its "\n"): sends it, or refuses it.
  // `owner`, when given, holds the line and nothing else, and hands it on
  // without a copy.
  LineOutcome take(std::string_view bytes, std::string* owner = nullptr) {
    ++line_number_;
    size_t mark = line_number_ == 1 && bytes.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    bytes.remove_prefix(mark);
    // The limit is the line's, whichever line end it came with.
    if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    if (bytes.size() > line_limit_) return refuse(bytes);
    if (!utf8_valid(bytes)) {
      print_message_line(stderr, fmt::format("the control input ends at line {}: it is not valid UTF-8", line_number_));
      return LineOutcome::InputEnds;
    }
    std::string line;
    if (owner) {
      owner->resize(mark + bytes.size());
      owner->erase(0, mark);
      line = std::move(*owner);
    } else {
      line = std::string(bytes);
    }
    return send(std::move(line)) ? LineOutcome::Sent : LineOutcome::WindowGone;
  }

  // A line that has grown past the limit before its end was read.
  LineOutcome refuse(std::string_view bytes) {
    // What was read of it may end in the "\r" of its line end.
    if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    if (!send(ControlRefusedLine{line_start(bytes), longer_than(line_limit_)})) return LineOutcome::WindowGone;
    return LineOutcome::InputEnds;
  }

  size_t line_limit() const { return line_limit_; }
  uint64_t lines_taken() const { return line_number_; }

 private:
  // Waits for room in the channel; false when the window has gone.
  bool send(ControlMessage message) {
    if (!sender_.send(std::move(message))) return false;
    repaint_.request();
    return true;
  }

  const ControlSender& sender_;
  const RepaintHandle& repaint_;
  size_t line_limit_;
  uint64_t line_number_ = 0;
};

}  // namespace

void control_stdin_reader(const ControlSender& sender, const RepaintHandle& repaint, int fd, size_t line_limit) {
  LineReader reader(sender, repaint, line_limit);
  // The bytes read and not yet sent: the rest of the last read, whose first
  // `searched` bytes hold no "\n", so that a long line is searched once.
  std::string pending;
  size_t searched = 0;
  LineOutcome outcome = LineOutcome::Sent;
  char buffer[kReadSize];
  while (outcome == LineOutcome::Sent) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // An input another program made non-blocking: wait for it.
      pollfd polled{fd, POLLIN, 0};
      ::poll(&polled, 1, -1);
      continue;
    }
    if (got < 0) {
      // The steps after what was read never came: the run did not do what
      // it was given.
      print_message_line(stderr, fmt::format("the control input ends at line {}: {}", reader.lines_taken() + 1,
                                             std::strerror(errno)));
      outcome = LineOutcome::InputEnds;
      break;
    }
    if (got == 0) {
      // The end of input: a last line without its "\n".
      if (!pending.empty()) outcome = reader.take(pending);
      break;
    }
    pending.append(buffer, static_cast<size_t>(got));
    // Each whole line is sent as soon as the channel has room for it: the
    // next read waits until the last of them is sent.
    size_t start = 0;
    for (size_t nl; outcome == LineOutcome::Sent && (nl = pending.find('\n', searched)) != std::string::npos;
         searched = start) {
      if (start == 0 && nl > kReadSize) {
        // A long line, read over many reads: the bytes after it are kept
        // apart and the line itself is handed on, not copied.
        std::string rest = pending.substr(nl + 1);
        pending.resize(nl);
        outcome = reader.take(pending, &pending);
        pending = std::move(rest);
        continue;
      }
      outcome = reader.take(std::string_view(pending).substr(start, nl - start));
      start = nl + 1;
    }
    if (outcome != LineOutcome::Sent) break;
    pending.erase(0, start);
    searched = pending.size();
    // A line at the limit may still have its "\r" to come before its "\n".
    if (pending.size() > reader.line_limit() + 1 ||
        (pending.size() == reader.line_limit() + 1 && pending.back() != '\r'))
      outcome = reader.refuse(pending);
  }
  if (outcome == LineOutcome::WindowGone) return;
  // Steps the input held after that line were never run: the run did not
  // do what it was given, whatever its steps did.
  if (outcome == LineOutcome::InputEnds) EXIT_CODE.store(1);
  sender.close();
  repaint.request();
}

std::optional<std::string> control_input_refusal(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return std::string("it is closed");
  if ((flags & O_ACCMODE) == O_WRONLY) return std::string("it is not open for reading");
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return std::string(std::strerror(EISDIR));
  return std::nullopt;
}

void start_control_reader(ControlSender sender, RepaintHandle repaint, int fd) {
  auto* start = new ReaderStart{sender, repaint, fd};
  pthread_t thread;
  if (pthread_create(&thread, nullptr, reader_thread, start) != 0) {
    delete start;
    sender.close();
    return;
  }
  pthread_setname_np(thread, "control-input");
  pthread_detach(thread);
}

}  // namespace vq
