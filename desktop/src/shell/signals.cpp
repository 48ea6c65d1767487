#include "shell/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "process/child.h"

namespace vq {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> caught{0};
std::atomic<pid_t> forward_to{0};
// The handler writes a byte here; the waker thread reads it. A pipe is what
// a signal handler may safely write to.
int wake_pipe[2] = {-1, -1};
// Written once by the handler and never read: readable from the first
// signal on, for every wait that polls it.
int ended_pipe[2] = {-1, -1};

std::mutex wake_lock;
std::function<void()> wake_function;

void on_signal(int sig) {
  int saved = errno;
  int none = 0;
  bool first = caught.compare_exchange_strong(none, sig);
  if (pid_t pid = forward_to.load(); pid > 0) ::kill(pid, sig);
  char byte = 1;
  if (first && ended_pipe[1] >= 0) (void)!::write(ended_pipe[1], &byte, 1);
  if (wake_pipe[1] >= 0) (void)!::write(wake_pipe[1], &byte, 1);
  errno = saved;
}

void wake_loop() {
  for (;;) {
    char byte;
    ssize_t n = ::read(wake_pipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    std::lock_guard<std::mutex> guard(wake_lock);
    if (wake_function) wake_function();
  }
}

}  // namespace

void catch_ending_signals() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (::pipe2(wake_pipe, O_CLOEXEC) == 0) {
      ::fcntl(wake_pipe[1], F_SETFL, O_NONBLOCK);
      std::thread(wake_loop).detach();
    }
    if (::pipe2(ended_pipe, O_CLOEXEC) == 0) ::fcntl(ended_pipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = on_signal;
    // Interrupted reads and writes go on: the run ends between its steps.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : kEndingSignals) ::sigaction(sig, &action, nullptr);
  });
}

void on_ending_signal(std::function<void()> wake) {
  std::lock_guard<std::mutex> guard(wake_lock);
  wake_function = std::move(wake);
}

int ending_signal() { return caught.load(); }

int ending_signal_fd() { return ended_pipe[0]; }

std::string interrupted_message(int signal) { return "interrupted by " + signal_text(signal); }

namespace {

// How long, in all, the writes after an ending signal wait for their reader.
constexpr auto kEndingWriteGrace = std::chrono::milliseconds(500);
std::atomic<int64_t> ending_write_deadline{0};  // steady-clock nanoseconds; 0: not yet set

std::chrono::steady_clock::time_point ending_deadline() {
  using namespace std::chrono;
  int64_t none = 0;
  int64_t mine = duration_cast<nanoseconds>((steady_clock::now() + kEndingWriteGrace).time_since_epoch()).count();
  ending_write_deadline.compare_exchange_strong(none, mine);
  return steady_clock::time_point(nanoseconds(ending_write_deadline.load()));
}

}  // namespace

BasicResult<Unit, std::string> write_until_ended(int fd, std::string_view bytes) {
  using namespace std::chrono;
  // A write no larger than this into a pipe that polls writable never
  // blocks, so no write outlasts the wait before it.
  constexpr size_t kPiece = PIPE_BUF;
  while (!bytes.empty()) {
    int timeout = -1;
    if (ending_signal() != 0) {
      auto left = duration_cast<milliseconds>(ending_deadline() - steady_clock::now()).count();
      timeout = static_cast<int>(std::max<int64_t>(left, 0));
    }
    pollfd polled[2] = {{fd, POLLOUT, 0}, {ending_signal_fd(), POLLIN, 0}};
    // Before the signal, its descriptor ends the wait; after it, the time.
    int ready = ::poll(polled, timeout < 0 && polled[1].fd >= 0 ? 2 : 1, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::string(std::strerror(errno));
    }
    if (polled[0].revents == 0) {
      if (timeout >= 0) return interrupted_message(ending_signal());
      continue;  // the signal came: wait again, for a limited time
    }
    ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), kPiece));
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::string(std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Unit{};
}

constexpr char kCourseProcess[] = "VELQOR_COURSE_PROCESS";

// The course's process of a lesson run; 0 for any other run.
std::atomic<pid_t> course_process{0};

std::string course_process_entry(pid_t course) { return fmt::format("{}={}", kCourseProcess, course); }

void end_with_course_process() {
  const char* named = std::getenv(kCourseProcess);
  if (named == nullptr) return;
  char* end = nullptr;
  long course = std::strtol(named, &end, 10);
  bool valid = end != named && *end == '\0' && course > 1;
  ::unsetenv(kCourseProcess);
  if (!valid) return;
  course_process.store(static_cast<pid_t>(course));
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The course may have ended before the line above took effect.
  if (::getppid() != static_cast<pid_t>(course)) ::raise(SIGTERM);
}

bool course_process_ended() {
  pid_t course = course_process.load();
  return course > 0 && ::getppid() != course;
}

void forward_ending_signals(pid_t pid) {
  forward_to.store(pid);
  if (int sig = caught.load(); pid > 0 && sig != 0) ::kill(pid, sig);
}

std::string signal_text(int signal) {
  const char* name = signal_name(signal);
  return name ? std::string(name) : "signal " + std::to_string(signal);
}

std::string ended_by_signal_message(int signal) { return "VELQOR was ended by " + signal_text(signal); }

void end_by_signal(int signal) {
  std::fflush(nullptr);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace vq
