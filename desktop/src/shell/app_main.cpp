#include "shell/app_main.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "automation/control.h"
#include "course/course.h"
#include "narrate/narration_settings.h"
#include "process/child.h"
#include "record/finish.h"
#include "selftest/selftest.h"
#include "shell/console.h"
#include "shell/crash.h"
#include "shell/datadir.h"
#include "shell/files.h"
#include "shell/launch.h"
#include "shell/signals.h"
#include "window/run_window.h"

namespace vq {
namespace {

void print(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// Ends a window run without tearing anything down: worker threads may still
// be running and must not see the program's objects destroyed under them.
[[noreturn]] void exit_now(int code) {
  remove_staged_voices();
  std::fflush(nullptr);
  std::_Exit(code);
}

// A run that a signal ended has ended its work in order; it says so and ends
// by that signal, never as a run that finished.
void end_if_signalled() {
  int sig = ending_signal();
  if (sig == 0) return;
  print_message_line(stderr, ended_by_signal_message(sig));
  remove_staged_voices();
  end_by_signal(sig);
}

// Whether this process's children would run in another pid namespace than
// its own: it was moved to a new one without a fork (`unshare -p` without
// --fork), where the system lets no thread start. (The namespace of the
// children is no namespace yet until the first of them starts.)
bool children_in_another_pid_namespace() {
  char own[64], children[64];
  const ssize_t a = ::readlink("/proc/self/ns/pid", own, sizeof own);
  if (a <= 0) return false;
  const ssize_t b = ::readlink("/proc/self/ns/pid_for_children", children, sizeof children);
  if (b < 0) return errno == ENOENT;
  return a != b || std::memcmp(own, children, static_cast<size_t>(a)) != 0;
}

// Why the program cannot run a window, a course or its self-test: it can
// start no thread, which each of them needs; none where it can.
std::optional<std::string> start_refusal() {
  pthread_t thread;
  const int error = ::pthread_create(&thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr);
  if (error == 0) {
    ::pthread_join(thread, nullptr);
    return std::nullopt;
  }
  if (children_in_another_pid_namespace())
    return std::string(
        "VELQOR cannot start: it runs in a pid namespace that it entered without a fork, where no thread can start "
        "(unshare -p needs --fork)");
  return "VELQOR cannot start: it cannot start a thread (" + std::string(std::strerror(error)) + ")";
}

int open_window(const LaunchOptions& options) {
  install_panic_hook();
  catch_ending_signals();
  end_with_course_process();
  take_lesson_staging_from_environment();
  // What an earlier run killed outright left running ends now.
  end_what_killed_runs_left();
  // Before the graphics library starts, which keeps its shader cache there.
  keep_out_of_refused_cache_dir();
  std::optional<std::string> error;
  bool finished = run_guarded([&] {
    BasicResult<Unit, std::string> result = run_window(options);
    if (!result.ok()) error = result.error();
  });
  // A panic on the main thread has been reported; it ends the process as a
  // failed run.
  if (!finished) exit_now(101);
  end_if_signalled();
  if (error) {
    append_log("the window could not open: " + *error);
    print_message_line(stderr, "VELQOR could not open its window: " + *error);
    exit_now(1);
  }
  exit_now(EXIT_CODE.load());
}

struct Runner {
  // Why standard input cannot give a control run its steps, as it stood
  // when the program started (before any file of the program's could take
  // its number); none where it can.
  std::optional<std::string> input_refused;

  int operator()(const launch::PrintVersion&) const {
    print(stdout, version_text());
    return 0;
  }
  int operator()(const launch::PrintUsage&) const {
    print(stdout, usage_text());
    return 0;
  }
  int operator()(const launch::RunSelftest&) const {
    fail_if_cannot_start();
    exit_now(run_selftest());
  }
  int operator()(const launch::RunCourse& c) const {
    fail_if_cannot_start();
    // The usage names --out: a course run without it says where it writes.
    if (!c.out_given) {
      std::error_code ec;
      std::filesystem::path out = std::filesystem::absolute(c.out, ec);
      print_message_line(stderr, "no --out given: the lessons and course.json are written into " +
                                     shown_name(ec ? c.out : out));
    }
    catch_ending_signals();
    end_what_killed_runs_left();
    int code = run_course(c.file, c.out, c.only, c.headless);
    end_if_signalled();
    exit_now(code);
  }
  int operator()(const launch::Fail& f) const {
    // The message may quote the script: a control character in it is shown
    // escaped, not sent to the terminal.
    print_message_line(stderr, f.message);
    exit_now(f.code);
  }
  int operator()(const launch::OpenWindow& w) const {
    // A control run whose steps cannot come would wait for ever.
    if (const ControlPlan* control = w.options.plan ? std::get_if<ControlPlan>(&*w.options.plan) : nullptr;
        control && control->input == 0 && input_refused)
      (*this)(launch::Fail{2, "--control reads its steps from standard input: " + *input_refused});
    fail_if_cannot_start();
    return open_window(w.options);
  }

  // A start that cannot be made is said in one sentence, never as a bug.
  void fail_if_cannot_start() const {
    if (std::optional<std::string> refused = start_refusal()) (*this)(launch::Fail{1, *refused});
  }
};

}  // namespace

int app_main(int argc, char** argv) {
  // A reader of our standard output that has gone away makes writes fail;
  // it must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  Runner runner{control_input_refusal(0)};
  return std::visit(runner, parse_launch(args));
}

}  // namespace vq
