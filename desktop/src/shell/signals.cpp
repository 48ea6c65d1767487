#include "shell/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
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

std::mutex wake_lock;
std::function<void()> wake_function;

void on_signal(int sig) {
  int saved = errno;
  int none = 0;
  caught.compare_exchange_strong(none, sig);
  if (pid_t pid = forward_to.load(); pid > 0) ::kill(pid, sig);
  char byte = 1;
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

constexpr char kCourseProcess[] = "VELQOR_COURSE_PROCESS";

std::string course_process_entry(pid_t course) { return fmt::format("{}={}", kCourseProcess, course); }

void end_with_course_process() {
  const char* named = std::getenv(kCourseProcess);
  if (named == nullptr) return;
  char* end = nullptr;
  long course = std::strtol(named, &end, 10);
  bool valid = end != named && *end == '\0' && course > 1;
  ::unsetenv(kCourseProcess);
  if (!valid) return;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The course may have ended before the line above took effect.
  if (::getppid() != static_cast<pid_t>(course)) ::raise(SIGTERM);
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
