#include "automation/control.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "base/unicode.h"
#include "shell/crash.h"

namespace vq {
namespace {

enum class LineOutcome { Sent, WindowGone };

LineOutcome send_line(const ControlSender& sender, const RepaintHandle& repaint, std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!sender.send(std::move(line))) return LineOutcome::WindowGone;
  repaint.request();
  return LineOutcome::Sent;
}

struct ReaderStart {
  ControlSender sender;
  RepaintHandle repaint;
};

void* reader_thread(void* arg) {
  std::unique_ptr<ReaderStart> start(static_cast<ReaderStart*>(arg));
  install_thread_crash_stack();
  // A reader that stopped on a panic has ended the input too.
  if (!run_guarded([&] { control_stdin_reader(start->sender, start->repaint); })) {
    start->sender.close();
    start->repaint.request();
  }
  return nullptr;
}

}  // namespace

void control_stdin_reader(const ControlSender& sender, const RepaintHandle& repaint, int fd) {
  // Sends the complete lines of `pending` and keeps the rest; false when the
  // input ends here (bytes that are not UTF-8 count as a read error) or the
  // window has gone.
  std::string pending;
  bool window_gone = false;
  auto send_complete_lines = [&]() {
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::string line = pending.substr(start, nl - start);
      if (!utf8_valid(line)) return false;
      if (send_line(sender, repaint, std::move(line)) == LineOutcome::WindowGone) {
        window_gone = true;
        return false;
      }
    }
    pending.erase(0, start);
    return true;
  };
  char buffer[4096];
  bool more = true;
  while (more) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // The end of input (or a read error): a last line without its "\n".
      if (!pending.empty() && utf8_valid(pending) &&
          send_line(sender, repaint, std::move(pending)) == LineOutcome::WindowGone)
        window_gone = true;
      break;
    }
    pending.append(buffer, static_cast<size_t>(got));
    more = send_complete_lines();
  }
  if (window_gone) return;
  sender.close();
  repaint.request();
}

void start_control_reader(ControlSender sender, RepaintHandle repaint) {
  auto* start = new ReaderStart{sender, repaint};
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
