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
#include <sys/syscall.h>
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
#include "support/runs.h"
#include "support/silent_disk.h"
#include "support/user_files.h"

namespace vq {
namespace watchdog_test {

using testing::all_watchdogs_of;
using testing::all_writers_gone;
using testing::end_run;
using testing::gone_in_time;
using testing::ordinary_home;
using testing::OrdinaryRun;
using testing::sleepers_holding;
using testing::state_of;
using testing::TempFolder;
using testing::wait_for_words;

// Run as a program of its own by the tests below
// (testing::run_children_for_another_test).
TEST(Watchdog, RunForAnotherTest) { testing::run_children_for_another_test(); }

OrdinaryRun start_run(const std::filesystem::path& home, const std::string& spec) {
  return testing::start_run(home, spec, "Watchdog.RunForAnotherTest");
}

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
    OrdinaryRun run = start_run(home, testing::filled_in(testing::kLeavesFour, "{n}", std::to_string(c.children)));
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

// The process the watchdog watches (its child); 0 when there is none.
pid_t program_of_watchdog(pid_t watchdog) {
  for (const testing::RunningProcess& process : testing::running_processes())
    if (process.parent == watchdog) return process.pid;
  return 0;
}

// A watchdog held still (SIGSTOP, as a loaded machine may hold it) when the
// program it watches ends, and let go again a while later, leaves the
// program's end as it was: the run goes on with the program's own exit
// code, whether the stop came as the program ended (before the watchdog
// took its end) or once the watchdog had reaped it (before it could end as
// the program did), and however long it lasted (the run takes a stopped
// watchdog over after a tenth of a second). So that a stop comes surely
// after the reaping, the program leaves a process that holds a file on a
// file system that stops answering as the program ends: killed, it cannot
// end before the file system answers again, and the watchdog, which waits
// for it, lingers.
TEST(Watchdog, AWatchdogHeldStillAsItsProgramEndsLeavesTheEndAsItWas) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  struct Row {
    const char* mode;
    bool once_reaped;  // the stop comes once the watchdog has reaped the program, else as it ends
    std::chrono::milliseconds held;
  } rows[] = {
      {"wait", false, std::chrono::milliseconds(20)},  {"collect", false, std::chrono::milliseconds(20)},
      {"wait", false, std::chrono::milliseconds(400)}, {"collect", false, std::chrono::milliseconds(400)},
      {"wait", true, std::chrono::milliseconds(0)},    {"collect", true, std::chrono::milliseconds(0)},
      {"wait", true, std::chrono::milliseconds(250)},  {"collect", true, std::chrono::milliseconds(250)},
      {"wait", true, std::chrono::milliseconds(600)},  {"collect", true, std::chrono::milliseconds(600)},
  };
  int whole = 0;
  TempFolder disk_folder;
  testing::SilentDisk disk(disk_folder.path(), true);
  for (const Row& row : rows) {
    if (row.once_reaped && !disk.mounted()) {
      ++whole;
      continue;
    }
    const std::string label = std::string(row.mode) + (row.once_reaped ? ", once reaped, " : ", as it ends, ") +
                              std::to_string(row.held.count()) + " ms";
    testing::NoSubreaper as_a_shell;
    TempFolder folder;
    const std::filesystem::path home = ordinary_home(folder);
    const std::filesystem::path go = folder.path() / "go";
    const std::string leaves =
        row.once_reaped ? "tail -f /dev/null 3<'" + disk.file().string() + "' & " : std::string();
    OrdinaryRun run = start_run(home, std::string(row.mode) + "|1|sh|-c|" + leaves + "while [ ! -e '" +
                                          go.string() + "' ]; do sleep 0.01; done; exit 0");
    ASSERT_GT(run.pid, 0) << label;
    ASSERT_TRUE(wait_for_words(run, "started\n")) << label << ": " << run.said;
    const std::vector<pid_t> watchdogs = all_watchdogs_of(run.pid, 1);
    ASSERT_EQ(watchdogs.size(), 1u) << label;
    pid_t program = 0;
    testing::wait_until([&] { return (program = program_of_watchdog(watchdogs[0])) > 0; });
    ASSERT_GT(program, 0) << label;
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
    ASSERT_GE(ended, 0) << label;
    if (row.once_reaped) {
      ASSERT_TRUE(testing::wait_until([&] { return !testing::running_below(watchdogs[0]).empty() &&
                                                   testing::commands_of(testing::running_below(program)) ==
                                                       std::vector<std::string>{"tail -f /dev/null"}; }))
          << label;
      disk.fall_silent();
    }
    testing::write_text(go, "");
    pollfd polled{ended, POLLIN, 0};
    ASSERT_EQ(::poll(&polled, 1, 60000), 1) << label;
    // Reaped, the program is gone from /proc.
    if (row.once_reaped)
      for (const auto given_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
           testing::state_of(program) != 0 && std::chrono::steady_clock::now() < given_up;) {
      }
    ::kill(watchdogs[0], SIGSTOP);
    std::this_thread::sleep_for(row.held);
    ::kill(watchdogs[0], SIGCONT);
    disk.answer_again();
    ::close(ended);
    const bool said = wait_for_words(run, "ended: ");
    end_run(run);
    EXPECT_TRUE(said) << label << ": " << run.said;
    EXPECT_NE(run.said.find("ended: exit code: 0\n"), std::string::npos) << label << ": " << run.said;
    if (run.said.find("ended: exit code: 0\n") != std::string::npos) ++whole;
    EXPECT_EQ(testing::entry_names(home / "VELQOR" / "held"), std::vector<std::string>{}) << label;
  }
  EXPECT_EQ(whole, 10);
  if (!disk.mounted()) GTEST_SKIP() << "the stops once reaped were not made: " << disk.skip_reason();
}

}  // namespace watchdog_test
}  // namespace vq
