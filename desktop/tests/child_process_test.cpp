#include "process/child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"

namespace vq {
namespace child_process_test {

TEST(ChildProcess, CapturesBothStreamsAndTheExitCode) {
  ChildOptions options;
  options.out = ChildStream::Pipe;
  options.err = ChildStream::Pipe;
  BasicResult<ChildOutput, RunError> run =
      run_child({"sh", "-c", "printf out; printf 'one\\ntwo\\r\\n\\n' >&2; exit 3"}, options);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->out, "out");
  EXPECT_EQ(exit_status_text(run->status), "exit code: 3");
  EXPECT_EQ(last_error_line(run->err), "two");
}

TEST(ChildProcess, ArgumentsAreNeverReadByAShell) {
  ChildOptions options;
  options.out = ChildStream::Pipe;
  BasicResult<ChildOutput, RunError> run = run_child({"printf", "%s|", "$(echo no) ; `x` > f", "*"}, options);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->out, "$(echo no) ; `x` > f|*|");
}

TEST(ChildProcess, AMissingProgramIsAStartError) {
  BasicResult<ChildOutput, RunError> run = run_child({"velqor-no-such-program"}, ChildOptions{});
  ASSERT_FALSE(run.ok());
  EXPECT_FALSE(run.error().started);
  EXPECT_EQ(run.error().message, "No such file or directory");
}

TEST(ChildProcess, ASignalIsNamed) {
  BasicResult<ChildOutput, RunError> run = run_child({"sh", "-c", "kill -SEGV $$"}, ChildOptions{});
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(exit_status_text(run->status), "signal: 11 (SIGSEGV)");
  EXPECT_FALSE(run->status.success());
}

TEST(ChildProcess, WritingToADeadChildIsAnErrorNotTheEnd) {
  ChildOptions options;
  options.in = ChildStream::Pipe;
  BasicResult<Child, std::string> child = start_child({"true"}, options);
  ASSERT_TRUE(child.ok());
  // Far more than a pipe holds, written once the child has ended.
  std::string big(1 << 20, 'x');
  EXPECT_TRUE(testing::wait_until([&] { return !testing::process_runs(child->pid()); }));
  BasicResult<Unit, std::string> wrote = write_all(child->in_fd(), big);
  ASSERT_FALSE(wrote.ok());
  EXPECT_EQ(wrote.error(), "Broken pipe");
  EXPECT_TRUE(wait_child(*child)->success());
}

// A second child must not inherit the first child's input pipe: if it did,
// the first would never see the end of its input while the second runs.
TEST(ChildProcess, PipeEndsStayWithThisProcess) {
  ChildOptions first_options;
  first_options.in = ChildStream::Pipe;
  first_options.out = ChildStream::Pipe;
  BasicResult<Child, std::string> first = start_child({"cat"}, first_options);
  ASSERT_TRUE(first.ok());
  ChildOptions second_options;
  second_options.out = ChildStream::Pipe;
  BasicResult<Child, std::string> second = start_child({"sleep", "600"}, second_options);
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(write_all(first->in_fd(), "abc").ok());
  first->close_in();
  // The first ends while the second runs on: the last writer of its output
  // pipe is gone (a minute at most, far less than the second runs).
  pollfd output{first->out_fd(), 0, 0};
  EXPECT_EQ(::poll(&output, 1, 60000), 1) << "the first child never saw the end of its input";
  ::kill(second->pid(), SIGKILL);
  BasicResult<ChildOutput, std::string> out = collect_child(*first);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->out, "abc");
}

TEST(ChildProcess, NullStreamsReadNothingAndSwallowOutput) {
  ChildOptions options;
  options.out = ChildStream::Pipe;
  BasicResult<ChildOutput, RunError> run = run_child({"sh", "-c", "cat; echo done; echo lost >&2"}, options);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->out, "done\n");
}

TEST(ChildProcess, TheChildRunsInTheFolderAsked) {
  testing::TempFolder dir;
  ChildOptions options;
  options.out = ChildStream::Pipe;
  options.cwd = dir.path();
  BasicResult<ChildOutput, RunError> run = run_child({"pwd"}, options);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->out, std::filesystem::canonical(dir.path()).string() + "\n");
}

// Run as a program of its own (by ChildProcess.NothingItStartedOutlivesIt):
// starts the command in VQ_TEST_HOLD_CHILD (its words apart by "|"), says
// so, and waits to be killed.
TEST(ChildProcess, HeldForAnotherTest) {
  const char* command = std::getenv("VQ_TEST_HOLD_CHILD");
  if (command == nullptr) return;
  std::vector<std::string> argv;
  std::string word;
  for (const char* c = command;; ++c) {
    if (*c == '|' || *c == '\0') {
      argv.push_back(word);
      word.clear();
      if (*c == '\0') break;
    } else {
      word += *c;
    }
  }
  BasicResult<Child, std::string> child = start_child(argv, ChildOptions{});
  ASSERT_TRUE(child.ok()) << child.error();
  std::printf("started\n");
  std::fflush(stdout);
  char byte;
  while (::read(0, &byte, 1) != 0) {
  }
}

// The watchdog the process started (its child of that name); 0 when none.
pid_t watchdog_of(pid_t process) {
  for (const testing::RunningProcess& running : testing::running_processes())
    if (running.parent == process && running.command == "velqor-watchdog") return running.pid;
  return 0;
}

// This test program run as HeldForAnotherTest, started as a shell starts a
// program (not through start_child, so that nothing of ours is its
// watchdog), with pipes to its standard input and output.
struct Holder {
  pid_t pid = -1;
  int in = -1, out = -1;
};
Holder start_holder(const std::string& command) {
  Holder holder;
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return holder;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string entry = "VQ_TEST_HOLD_CHILD=" + command;
  std::vector<char*> env{entry.data()};
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(nullptr);
  std::string program = std::filesystem::canonical("/proc/self/exe").string(),
              filter = "--gtest_filter=ChildProcess.HeldForAnotherTest";
  char* argv[] = {program.data(), filter.data(), nullptr};
  if (::posix_spawn(&holder.pid, program.c_str(), &actions, nullptr, argv, env.data()) != 0) holder.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  holder.in = in[1];
  holder.out = out[0];
  return holder;
}

// Nothing a child started runs on once this process has ended, however it
// ended (here it is killed outright: SIGKILL, which leaves it no chance to
// end anything in order): not the child, nor what the child started itself,
// whether it waits for it, runs it in the background, has ended and left it
// running, or left it, by a child of its that has ended (a double fork),
// in a session of its own. Nor once the child has ended and been waited
// for: what it left running in its group ends with it, and so does what it
// left running outside its group (setsid), and what that started, whatever
// environment it has. Nor when this process is killed with everything
// whose command line names it (pkill -f): its watchdogs have a name of
// their own. Nor when a child's watchdog was killed first: the child ends
// with it, and this process ends what the watchdog held, of itself, with
// nothing waiting for the child. (Each program holds the write end of a
// pipe.) The end comes once the wrapper has done what it does at its
// start, whatever time that takes: its programs run, or it has ended.
TEST(ChildProcess, NothingItStartedOutlivesIt) {
  enum class End { Killed, KilledByName, WatchdogKilledFirst, ChildEnds };
  struct Case {
    const char* label;
    std::vector<std::string> command;
    End end;
    // Once it has done what it does at its start: how many programs
    // (`sleep 600`) run below its watchdog, and whether the wrapper itself
    // runs (the watchdog and all it held end as the wrapper ends).
    int programs = 0;
    bool wrapper_runs = false;
  } cases[] = {
      {"a program", {"sleep", "600"}, End::Killed, 1},
      {"a wrapper that execs", {"sh", "-c", "exec sleep 600"}, End::Killed, 1},
      {"a wrapper that does not exec", {"sh", "-c", "sleep 600; :"}, End::Killed, 1, true},
      {"a wrapper that waits for a program in the background", {"sh", "-c", "sleep 600 & wait"}, End::Killed, 1,
       true},
      {"a wrapper that has ended, its program running on", {"sh", "-c", "sleep 600 &"}, End::Killed},
      {"a wrapper that left a program in a session of its own by a child that has ended (a double fork)",
       {"sh", "-c", "( (setsid sleep 600 &) & ); sleep 600; :"}, End::Killed, 2, true},
      {"a wrapper that has ended, its double-forked program in a session of its own with an empty environment",
       {"sh", "-c", "(setsid env -i /bin/sleep 600 &)"}, End::Killed},
      {"a wrapper that ends, its program running on", {"sh", "-c", "sleep 600 &"}, End::ChildEnds},
      {"a wrapper that ends, its program running on outside its group", {"sh", "-c", "setsid sleep 600 &"},
       End::ChildEnds},
      {"a wrapper that ends, a wrapper of its own running on outside its group with its program",
       {"sh", "-c", "setsid sh -c 'sleep 600; :' &"}, End::ChildEnds},
      // Nothing of what it was started with tells it: it came to this
      // process all the same.
      {"a wrapper that ends, its program running on outside its group with an empty environment",
       {"sh", "-c", "setsid env -i /bin/sleep 600 &"}, End::ChildEnds},
      {"a wrapper whose own child ends first, leaving a program with an empty environment to this process",
       {"sh", "-c", "(setsid env -i /bin/sleep 600 &); sleep 1"}, End::ChildEnds},
      {"a wrapper that does not exec, killed by its command line", {"sh", "-c", "sleep 600; :"}, End::KilledByName,
       1, true},
      {"a double fork, killed by its command line", {"sh", "-c", "( (setsid sleep 600 &) & ); sleep 600; :"},
       End::KilledByName, 2, true},
      {"a wrapper that does not exec, its watchdog killed first", {"sh", "-c", "sleep 600; :"},
       End::WatchdogKilledFirst, 1, true},
      {"a double fork, its watchdog killed first", {"sh", "-c", "( (setsid sleep 600 &) & ); sleep 600; :"},
       End::WatchdogKilledFirst, 2, true},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    if (c.end == End::ChildEnds) {
      BasicResult<ChildOutput, RunError> run = run_child(c.command, ChildOptions{});
      ASSERT_TRUE(run.ok()) << c.label;
      EXPECT_TRUE(testing::all_writers_gone(fds)) << c.label << ": something runs on";
      continue;
    }
    testing::NoSubreaper as_a_shell;
    std::string command;
    for (const std::string& word : c.command) command += (command.empty() ? "" : "|") + word;
    Holder holder = start_holder(command);
    ASSERT_GT(holder.pid, 0) << c.label;
    std::string said;
    char buf[4096];
    for (ssize_t n; said.find("started\n") == std::string::npos && (n = ::read(holder.out, buf, sizeof buf)) > 0;)
      said.append(buf, static_cast<size_t>(n));
    EXPECT_NE(said.find("started\n"), std::string::npos) << c.label << ": " << said;
    std::vector<std::string> settled;
    if (c.programs > 0 || c.wrapper_runs) settled.push_back("velqor-watchdog");
    if (c.wrapper_runs) {
      settled.push_back("");
      for (const std::string& word : c.command) settled.back() += (settled.back().empty() ? "" : " ") + word;
    }
    settled.insert(settled.end(), static_cast<size_t>(c.programs), "sleep 600");
    std::sort(settled.begin(), settled.end());
    std::vector<std::string> below;
    EXPECT_TRUE(testing::wait_until([&] {
      below = testing::commands_of(testing::running_below(holder.pid));
      return below == settled;
    })) << c.label << ": " << ::testing::PrintToString(below);
    if (c.end == End::WatchdogKilledFirst) {
      pid_t watchdog = watchdog_of(holder.pid);
      EXPECT_GT(watchdog, 0) << c.label;
      if (watchdog > 0) ::kill(watchdog, SIGKILL);
      // The holder ends what the watchdog held, the watchdog's child, which
      // its death signal ends, and what that left, of itself: nothing
      // waits for the child, and nothing of it runs once it is done. (Seen
      // twice, so that a look that came while a process passed from one
      // parent to another does not count.)
      int seen_empty = 0;
      EXPECT_TRUE(testing::wait_until([&] {
        below = testing::commands_of(testing::running_below(holder.pid));
        seen_empty = below.empty() ? seen_empty + 1 : 0;
        return seen_empty == 2;
      })) << c.label << ": what the watchdog held runs on: " << ::testing::PrintToString(below);
    }
    if (c.end == End::KilledByName) {
      // As `pkill -9 -f` would, among the holder and what it started.
      for (const testing::RunningProcess& running : testing::running_below(holder.pid))
        if (running.command.find("ChildProcess.HeldForAnotherTest") != std::string::npos)
          ::kill(running.pid, SIGKILL);
    }
    ::kill(holder.pid, SIGKILL);
    int status = 0;
    EXPECT_EQ(::waitpid(holder.pid, &status, 0), holder.pid) << c.label;
    ::close(holder.in);
    ::close(holder.out);
    EXPECT_TRUE(testing::all_writers_gone(fds)) << c.label << ": something runs on";
  }
}

// A wait for a child ends when the child ends: a program it left running in
// the background, holding a copy of its output or error pipe for minutes
// (or for good), holds up neither the wait nor the caller, and ends with
// it. What the child itself wrote is all there.
TEST(ChildProcess, TheChildsOwnEndEndsTheWait) {
  struct Case {
    const char* label;
    std::vector<std::string> command;
    bool collect;  // collect_child; else wait_child, standard error handed on
    std::string out, err;
    int code;
  } cases[] = {
      {"its error pipe held", {"sh", "-c", "sleep 600 & echo said >&2; exit 3"}, true, "", "said\n", 3},
      {"its output pipe held for good", {"sh", "-c", "sleep infinity & echo told; exec sh -c 'echo said >&2'"}, true,
       "told\n", "said\n", 0},
      {"waited for, its error pipe held", {"sh", "-c", "sleep 600 & echo said >&2"}, false, "", "said\n", 0},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ChildOptions options;
    options.out = ChildStream::Pipe;
    options.err = ChildStream::Pipe;
    auto started = std::chrono::steady_clock::now();
    BasicResult<Child, std::string> child = start_child(c.command, options);
    ASSERT_TRUE(child.ok()) << c.label;
    std::string out, err;
    int code = -1;
    if (c.collect) {
      BasicResult<ChildOutput, std::string> done = collect_child(*child);
      ASSERT_TRUE(done.ok()) << c.label << ": " << done.error();
      out = done->out;
      err = done->err;
      code = done->status.code;
    } else {
      BasicResult<ExitStatus, std::string> done =
          wait_child(*child, [&](std::string_view piece) { err.append(piece); });
      ASSERT_TRUE(done.ok()) << c.label << ": " << done.error();
      code = done->code;
    }
    // Far sooner than the ten minutes the program it left would take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)) << c.label;
    EXPECT_EQ(out, c.out) << c.label;
    EXPECT_EQ(err, c.err) << c.label;
    EXPECT_EQ(code, c.code) << c.label;
    EXPECT_TRUE(testing::all_writers_gone(fds)) << c.label << ": the program it left runs on";
  }
}

TEST(ChildProcess, LastErrorLine) {
  struct Case {
    std::string err, line;
  } cases[] = {
      {"", ""},
      {"  \n\n", ""},
      {"only", "only"},
      {"first\nbad seek\n", "bad seek"},
      {"a\r\nb\r\n", "b"},
      {"x\nbroken \xff byte\n  ", "broken \xef\xbf\xbd byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(last_error_line(c.err), c.line) << c.err;
}

}  // namespace child_process_test
}  // namespace vq
