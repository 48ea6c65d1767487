// The watchdogs of child processes as a run of an ordinary user meets them:
// the run (this test program, run as the ordinary user, uid 65534, with its
// data folder, where the watchdogs keep their records, in the test's own
// folder) killed together with its watchdogs, and a watchdog stopped while
// the program it watches ends.
#include "process/child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/user_files.h"

namespace vq {
namespace watchdog_test {

using testing::all_writers_gone;
using testing::proc_text;
using testing::TempFolder;

// Run as a program of its own by the tests below: starts the children that
// VQ_TEST_WATCHDOGS names ("{hold|wait|collect}|{count}|{word}|{word}...":
// that many of the command made of the words), each under its watchdog,
// says "started", and then waits to be killed ("hold"), or waits for each
// child and says how it ended ("ended: exit code: 3"): "wait" with its
// streams on the null device, "collect" reading its output and error pipes
// as it waits.
TEST(Watchdog, RunForAnotherTest) {
  const char* spec = std::getenv("VQ_TEST_WATCHDOGS");
  if (spec == nullptr) return;
  std::vector<std::string> words(1);
  for (const char* c = spec; *c != '\0'; ++c) {
    if (*c == '|')
      words.emplace_back();
    else
      words.back() += *c;
  }
  ASSERT_GE(words.size(), 3u) << spec;
  const bool hold = words[0] == "hold", collect = words[0] == "collect";
  const int count = std::atoi(words[1].c_str());
  const std::vector<std::string> command(words.begin() + 2, words.end());
  ChildOptions options;
  if (collect) options.out = options.err = ChildStream::Pipe;
  std::vector<Child> children;
  for (int i = 0; i < count; ++i) {
    BasicResult<Child, std::string> child = start_child(command, options);
    ASSERT_TRUE(child.ok()) << child.error();
    children.push_back(std::move(child).value());
  }
  std::printf("started\n");
  std::fflush(stdout);
  if (hold) {
    char byte;
    while (::read(0, &byte, 1) != 0) {
    }
    return;
  }
  for (Child& child : children) {
    std::string ended;
    if (collect) {
      BasicResult<ChildOutput, std::string> output = collect_child(child);
      ended = output.ok() ? exit_status_text(output->status) : output.error();
    } else {
      BasicResult<ExitStatus, std::string> status = wait_child(child);
      ended = status.ok() ? exit_status_text(*status) : status.error();
    }
    std::printf("ended: %s\n", ended.c_str());
    std::fflush(stdout);
  }
}

// The state letter of a process ('T' when stopped); 0 once it has gone.
char state_of(pid_t pid) {
  std::string stat = proc_text("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// The watchdogs the process started (its children of that name), in the
// order of their pids. (A watchdog takes its name as it starts afresh,
// which may be a moment after its run has gone on.)
std::vector<pid_t> watchdogs_of(pid_t parent) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    std::string stat = proc_text(it->path() / "stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) continue;
    if (static_cast<pid_t>(std::atol(stat.c_str() + close + 4)) != parent || stat[close + 2] == 'Z') continue;
    std::string cmdline = proc_text(it->path() / "cmdline");
    if (cmdline == std::string("velqor-watchdog", sizeof "velqor-watchdog"))
      found.push_back(static_cast<pid_t>(std::atol(it->path().filename().c_str())));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// How many sleepers (processes named "sleep") hold the pipe open.
size_t sleepers_holding(int pipe_end) {
  struct stat pipe_stat;
  if (::fstat(pipe_end, &pipe_stat) != 0) return 0;
  size_t count = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    if (proc_text(it->path() / "comm") != "sleep\n") continue;
    std::error_code fd_ec;
    for (std::filesystem::directory_iterator fd(it->path() / "fd", fd_ec), fd_end; !fd_ec && fd != fd_end;
         fd.increment(fd_ec)) {
      struct stat st;
      if (::stat(fd->path().c_str(), &st) == 0 && st.st_dev == pipe_stat.st_dev && st.st_ino == pipe_stat.st_ino) {
        ++count;
        break;
      }
    }
  }
  return count;
}

// Whether the process has gone within a minute.
bool gone_in_time(pid_t pid) {
  const auto given_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (state_of(pid) != 0 && state_of(pid) != 'Z' && std::chrono::steady_clock::now() < given_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return state_of(pid) == 0 || state_of(pid) == 'Z';
}

// The run's watchdogs, once it has that many (a minute at most).
std::vector<pid_t> all_watchdogs_of(pid_t run, size_t count) {
  const auto given_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::vector<pid_t> found = watchdogs_of(run);
  while (found.size() < count && std::chrono::steady_clock::now() < given_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    found = watchdogs_of(run);
  }
  return found;
}

// This test program run as RunForAnotherTest by the ordinary user, as a
// shell starts a program (nothing of ours is its watchdog), its data folder
// in `home`; with pipes to its standard input and output.
struct OrdinaryRun {
  pid_t pid = -1;
  int in = -1, out = -1;
  std::string said;
};
OrdinaryRun start_run(const std::filesystem::path& home, const std::string& spec) {
  OrdinaryRun run;
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> entries{"VQ_TEST_WATCHDOGS=" + spec, "LOCALAPPDATA=" + home.string(),
                                   "HOME=" + home.string()};
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (!entry.starts_with("LOCALAPPDATA=") && !entry.starts_with("HOME=") &&
        !entry.starts_with("VQ_TEST_WATCHDOGS="))
      entries.push_back(entry);
  }
  std::vector<char*> env;
  for (std::string& entry : entries) env.push_back(entry.data());
  env.push_back(nullptr);
  std::vector<std::string> words{"/usr/bin/setpriv",
                                 "--reuid=" + std::to_string(testing::kOrdinaryUser),
                                 "--regid=" + std::to_string(testing::kOrdinaryGroup),
                                 "--clear-groups",
                                 std::filesystem::canonical("/proc/self/exe").string(),
                                 "--gtest_filter=Watchdog.RunForAnotherTest"};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (::posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) run.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  run.in = in[1];
  run.out = out[0];
  return run;
}

// Reads what the run says until it has said the text (true), or has ended,
// or a minute has gone by.
bool wait_for_words(OrdinaryRun& run, const std::string& text) {
  const auto given_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (run.said.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(given_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd polled{run.out, POLLIN, 0};
    if (::poll(&polled, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(run.out, buf, sizeof buf);
    if (n <= 0) return false;
    run.said.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// Ends the run (if it still runs) and reaps it.
void end_run(OrdinaryRun& run) {
  if (run.pid > 0) {
    ::kill(run.pid, SIGKILL);
    ::waitpid(run.pid, nullptr, 0);
  }
  ::close(run.in);
  ::close(run.out);
  run.pid = -1;
}

// A folder of the test's own where the ordinary user keeps their data
// folder (and so the watchdogs' records).
std::filesystem::path ordinary_home(const TempFolder& folder) {
  const std::filesystem::path home = folder.path() / "home";
  std::filesystem::create_directories(home);
  ::chmod(folder.path().c_str(), 0755);
  testing::give_to_ordinary_user(home);
  return home;
}

// What a speech program leaves: four sleepers, in the background, in a
// session of their own, by a double fork in a session of their own, and in
// a session of their own with an empty environment; it then waits. (Each
// holds the write end of the test's pipe.)
const std::string kLeaves =
    "hold|{n}|sh|-c|sleep 600 & setsid sleep 600 & ( (setsid sleep 600 &) & ); setsid env -i /bin/sleep 600 & wait";

// The run and its watchdogs killed together leave nothing running: a
// watchdog killed in the same moment as its run (in one call, as `kill -9
// $RUN $WATCHDOG` or `pkill -9 velqor` kill them, or 20 ms after it) has no
// time to end what it holds, which the kernel gives to init; the next run
// of the user ends it, known by the record the watchdog kept in the user's
// data folder. A watchdog of the run that was not killed ends, as its run
// ends, what the killed ones held as well as its own, with no next run.
TEST(Watchdog, WhatWatchdogsKilledWithTheirRunHeldEnds) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  struct Case {
    const char* label;
    int children;
    int killed;                     // how many of its watchdogs are killed with the run
    std::chrono::milliseconds gap;  // between the run's kill and its watchdogs'
    bool next_run;                  // whether what was left waits for the next run
  } cases[] = {
      {"the run and its watchdog in one call", 1, 1, std::chrono::milliseconds(0), true},
      {"the run, then its watchdog 20 ms later", 1, 1, std::chrono::milliseconds(20), true},
      {"the run and both its watchdogs in one call", 2, 2, std::chrono::milliseconds(0), true},
      {"the run and one of its two watchdogs in one call", 2, 1, std::chrono::milliseconds(0), false},
  };
  for (const Case& c : cases) {
    testing::NoSubreaper as_a_shell;
    TempFolder folder;
    const std::filesystem::path home = ordinary_home(folder);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    OrdinaryRun run = start_run(home, testing::filled_in(kLeaves, "{n}", std::to_string(c.children)));
    ASSERT_GT(run.pid, 0) << c.label;
    ASSERT_TRUE(wait_for_words(run, "started\n")) << c.label << ": " << run.said;
    std::vector<pid_t> watchdogs = all_watchdogs_of(run.pid, static_cast<size_t>(c.children));
    ASSERT_EQ(watchdogs.size(), static_cast<size_t>(c.children)) << c.label;
    const size_t sleepers = 4 * static_cast<size_t>(c.children);
    const auto given_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sleepers_holding(fds[1]) < sleepers && std::chrono::steady_clock::now() < given_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(sleepers_holding(fds[1]), sleepers) << c.label;
    ::kill(run.pid, SIGKILL);
    if (c.gap.count() > 0) std::this_thread::sleep_for(c.gap);
    for (int i = 0; i < c.killed; ++i) ::kill(watchdogs[static_cast<size_t>(i)], SIGKILL);
    end_run(run);
    if (c.next_run) {
      OrdinaryRun next = start_run(home, "wait|1|true");
      EXPECT_TRUE(wait_for_words(next, "ended: exit code: 0\n")) << c.label << ": " << next.said;
      end_run(next);
    }
    EXPECT_TRUE(all_writers_gone(fds)) << c.label << ": something runs on";
    // Every record has gone with what it named, once the watchdogs that
    // were not killed have ended their work.
    for (pid_t watchdog : watchdogs) EXPECT_TRUE(gone_in_time(watchdog)) << c.label;
    EXPECT_EQ(testing::entry_names(home / "VELQOR" / "held"), std::vector<std::string>{}) << c.label;
  }
}

// A watchdog stopped (SIGSTOP) does not hold a run whose program has ended:
// the run sees the program's own end, ends the watchdog and all it held
// (here a sleeper in the program's group, which holds the program's output
// pipe), and goes on with the program's exit code; whether it waits with
// the program's streams on the null device or reads its pipes.
TEST(Watchdog, AStoppedWatchdogDoesNotHoldTheRun) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  for (const char* mode : {"wait", "collect"}) {
    testing::NoSubreaper as_a_shell;
    TempFolder folder;
    const std::filesystem::path home = ordinary_home(folder);
    const std::filesystem::path go = folder.path() / "go";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    OrdinaryRun run = start_run(home, std::string(mode) + "|1|sh|-c|while [ ! -e '" + go.string() +
                                          "' ]; do sleep 0.05; done; sleep 600 & echo said; exit 3");
    ASSERT_GT(run.pid, 0) << mode;
    ASSERT_TRUE(wait_for_words(run, "started\n")) << mode << ": " << run.said;
    std::vector<pid_t> watchdogs = all_watchdogs_of(run.pid, 1);
    ASSERT_EQ(watchdogs.size(), 1u) << mode;
    ::kill(watchdogs[0], SIGSTOP);
    const auto given_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (state_of(watchdogs[0]) != 'T' && std::chrono::steady_clock::now() < given_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(state_of(watchdogs[0]), 'T') << mode;
    testing::write_text(go, "");
    const bool ended = wait_for_words(run, "ended: ");
    // Should it not have ended, the watchdog is let go, so that the test ends.
    if (!ended) ::kill(watchdogs[0], SIGCONT);
    EXPECT_TRUE(ended) << mode << ": " << run.said;
    EXPECT_TRUE(wait_for_words(run, "ended: exit code: 3\n")) << mode << ": " << run.said;
    end_run(run);
    EXPECT_TRUE(all_writers_gone(fds)) << mode << ": something runs on";
    EXPECT_EQ(testing::entry_names(home / "VELQOR" / "held"), std::vector<std::string>{}) << mode;
  }
}

}  // namespace watchdog_test
}  // namespace vq
