#pragma once
// Test support: the test program run again as a run of an ordinary user
// (uid 65534) that starts child processes under their watchdogs, as a shell
// starts a program (nothing of the test's is its watchdog), with its data
// folder, where the watchdogs keep their records, in the test's own folder;
// and what the tests look at of such a run: its watchdogs, the processes
// that hold a pipe, the states of processes.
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

#include "process.h"
#include "process/child.h"
#include "user_files.h"

namespace vq::testing {

// The body of a test run as a program of its own by other tests: starts
// the children that VQ_TEST_WATCHDOGS names ("{hold|wait|collect}|{count}|
// {word}|{word}...": that many of the command made of the words), each
// under its watchdog, says "started", and then waits to be killed ("hold"),
// or waits for each child and says how it ended ("ended: exit code: 3"):
// "wait" with its streams on the null device, "collect" reading its output
// and error pipes as it waits. Nothing without the variable.
inline void run_children_for_another_test() {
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
inline char state_of(pid_t pid) {
  std::string stat = proc_text("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// The watchdogs the process started (its children of that name), in the
// order of their pids. (A watchdog takes its name as it starts afresh,
// which may be a moment after its run has gone on.)
inline std::vector<pid_t> watchdogs_of(pid_t parent) {
  std::vector<pid_t> found;
  for (const RunningProcess& process : running_processes())
    if (process.parent == parent && process.command == "velqor-watchdog") found.push_back(process.pid);
  std::sort(found.begin(), found.end());
  return found;
}

// The processes named `name` that hold the open file of the descriptor
// (the write end of a pipe, say), by their pids.
inline std::vector<pid_t> holders(int fd, const std::string& name = "sleep") {
  std::vector<pid_t> found;
  struct stat held;
  if (::fstat(fd, &held) != 0) return found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    if (proc_text(it->path() / "comm") != name + "\n") continue;
    std::error_code fd_ec;
    for (std::filesystem::directory_iterator entry(it->path() / "fd", fd_ec), fd_end; !fd_ec && entry != fd_end;
         entry.increment(fd_ec)) {
      struct stat st;
      if (::stat(entry->path().c_str(), &st) == 0 && st.st_dev == held.st_dev && st.st_ino == held.st_ino) {
        found.push_back(static_cast<pid_t>(std::atol(it->path().filename().c_str())));
        break;
      }
    }
  }
  return found;
}

// How many processes named `name` hold the open file of the descriptor.
inline size_t holding(int fd, const std::string& name = "sleep") { return holders(fd, name).size(); }

// How many sleepers (processes named "sleep") hold the pipe open.
inline size_t sleepers_holding(int pipe_end) { return holding(pipe_end, "sleep"); }

// Whether the process has gone within a minute.
inline bool gone_in_time(pid_t pid) {
  return wait_until([&] { return state_of(pid) == 0 || state_of(pid) == 'Z'; });
}

// The run's watchdogs, once it has that many (a minute at most).
inline std::vector<pid_t> all_watchdogs_of(pid_t run, size_t count) {
  std::vector<pid_t> found;
  wait_until([&] {
    found = watchdogs_of(run);
    return found.size() >= count;
  });
  return found;
}

// A run of the test program as an ordinary user (run_children_for_another_
// test), with pipes to its standard input and output.
struct OrdinaryRun {
  pid_t pid = -1;     // the process started: the run, or what `before` names
  int in = -1, out = -1;
  std::string said;
};

// Starts the test `test` of this program ("Suite.Name", which calls
// run_children_for_another_test) as the ordinary user, as a shell starts a
// program, with VQ_TEST_WATCHDOGS `spec` and its data folder in `home`;
// `before` is the command it is run under (an argument vector, whose last
// word runs the rest: `unshare ...`), if any.
inline OrdinaryRun start_run(const std::filesystem::path& home, const std::string& spec, const std::string& test,
                             const std::vector<std::string>& before = {}) {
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
  std::vector<std::string> words(before);
  for (std::string word : {std::string("/usr/bin/setpriv"), "--reuid=" + std::to_string(kOrdinaryUser),
                           "--regid=" + std::to_string(kOrdinaryGroup), std::string("--clear-groups"),
                           std::filesystem::canonical("/proc/self/exe").string(), "--gtest_filter=" + test})
    words.push_back(word);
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
inline bool wait_for_words(OrdinaryRun& run, const std::string& text) {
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
inline void end_run(OrdinaryRun& run) {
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
inline std::filesystem::path ordinary_home(const TempFolder& folder) {
  const std::filesystem::path home = folder.path() / "home";
  std::filesystem::create_directories(home);
  ::chmod(folder.path().c_str(), 0755);
  give_to_ordinary_user(home);
  return home;
}

// What a speech program leaves: four sleepers, in the background, in a
// session of their own, by a double fork in a session of their own, and in
// a session of their own with an empty environment; it then waits. (Each
// holds the write end of the test's pipe.) "{n}" is how many such programs
// the run starts.
inline const std::string kLeavesFour =
    "hold|{n}|sh|-c|sleep 600 & setsid sleep 600 & ( (setsid sleep 600 &) & ); setsid env -i /bin/sleep 600 & wait";

}  // namespace vq::testing
