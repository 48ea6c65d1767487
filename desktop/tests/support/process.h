#pragma once
// Test support: runs a program of the build as a child process with its own
// environment, and reads back what it printed and how it ended.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace vq::testing {

// A program of the build (build/bin/NAME), found beside the test binaries
// (build/tests/).
inline std::filesystem::path build_program(const std::string& name) {
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / name;
}

// This process's standard error written into a file while the object
// lives; finish() gives it back and reads what was written.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = ::dup(2);
    ::dup2(::fileno(file_), 2);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  ~StderrCapture() {
    restore();
    if (file_) std::fclose(file_);
  }
  std::string finish() {
    restore();
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }

  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

// A fresh private folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vq-test-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_text(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The names of the entries of a folder, sorted.
inline std::vector<std::string> entry_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct ProcessResult {
  int exit_code = -1;  // when the process exited
  int signal = 0;      // when a signal ended it
  bool timed_out = false;
  // From the signal sent (ProcessOptions::signal) to the end of the process.
  std::chrono::milliseconds ended_after_signal{-1};
  std::string out;
  std::string err;
};

struct ProcessOptions {
  // Variables to set (a value) or remove (none) on top of this process's
  // environment.
  std::map<std::string, std::optional<std::string>> env;
  std::filesystem::path cwd;
  std::string input;  // written to the child's standard input, then closed
  // Standard input reads this file instead (a shell's "< file"); `input` is
  // not written then.
  std::filesystem::path input_file;
  // How `input_file` is opened: for reading, as a shell's "<" opens it, or
  // as its "0>" opens it, for writing.
  int input_file_flags = O_RDONLY;
  // Standard input is closed (a shell's "<&-"); `input` is not written.
  bool close_input = false;
  bool keep_input_open = false;  // the input is not closed after it (until the child ends)
  std::chrono::seconds timeout{120};
  // For a child whose work is a row of steps of its own (the programs it
  // starts, say): a count of the steps taken so far, looked at while it runs.
  // Each time the count grows the timeout starts again, so that a busy
  // machine slows the run down without failing it, while a child that stops
  // making progress is still killed `timeout` after its last step.
  std::function<uint64_t()> progress;
  // A signal sent to the child once, as soon as `signal_when` holds of what
  // it has printed so far (checked at least every 100 ms), and `signal_delay`
  // after that.
  int signal = 0;
  std::function<bool(const std::string& out)> signal_when;
  std::chrono::milliseconds signal_delay{0};
  // The child is started in a process group of its own, as a shell starts a
  // job, and the signal goes to the whole group, as Ctrl-C or a closed
  // terminal sends it.
  bool signal_group = false;
  // Its standard output is not read while it runs (a reader that takes
  // nothing); what the pipe holds is read once it has ended.
  bool hold_output = false;
};

// Options for the window program run with no display: SDL draws offscreen,
// in the folder `cwd`.
inline ProcessOptions offscreen_options(const std::filesystem::path& cwd) {
  ProcessOptions options;
  options.env["SDL_VIDEODRIVER"] = "offscreen";
  // Offscreen, the window is drawn by Mesa's software rasterizer, which by
  // default starts a thread per processor for every program. Several
  // programs run at once in a test run: drawn on the program's own thread
  // they take about a sixth less processor time in all, and a screen comes
  // out the same pixel for pixel from one run to the next (with a thread per
  // processor, a few edge pixels may differ).
  options.env["LP_NUM_THREADS"] = "0";
  options.env["DISPLAY"] = std::nullopt;
  options.env["WAYLAND_DISPLAY"] = std::nullopt;
  options.cwd = cwd;
  return options;
}

// This process's search path with a folder of stand-in programs first.
inline std::string path_with(const std::filesystem::path& bin) {
  const char* path = std::getenv("PATH");
  return bin.string() + ":" + (path ? path : "");
}

// A file of /proc, which may be gone (its process ended) half way through.
inline std::string proc_text(const std::filesystem::path& file) {
  std::string text;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

// Whether every process that holds the write end of the pipe has ended
// within a minute, which a process that runs on for ten minutes does not:
// its read end sees the end once the test's own write end is closed too.
inline bool all_writers_gone(int fds[2]) {
  ::close(fds[1]);
  pollfd polled{fds[0], POLLIN, 0};
  char byte;
  bool ended = ::poll(&polled, 1, 60000) == 1 && ::read(fds[0], &byte, 1) == 0;
  ::close(fds[0]);
  return ended;
}

// While it lives, this process is no subreaper (as a shell that starts a
// program is not): what a program it started leaves running when it is
// killed goes to init, where it would run on, unless that program's own
// watchdogs end it. (A test process that started a child of its own through
// start_child is a subreaper from then on.)
class NoSubreaper {
 public:
  NoSubreaper() {
    ::prctl(PR_GET_CHILD_SUBREAPER, &was_);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  ~NoSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, was_); }
  NoSubreaper(const NoSubreaper&) = delete;
  NoSubreaper& operator=(const NoSubreaper&) = delete;

 private:
  int was_ = 0;
};

// Runs the program with the arguments (an argument vector, never a shell) and
// waits for it; a child still running at the timeout is killed.
inline ProcessResult run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 const ProcessOptions& options = {}) {
  // A child that stops reading its input must fail our write, not end us.
  ::signal(SIGPIPE, SIG_IGN);
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : options.env) {
    if (v)
      env[k] = *v;
    else
      env.erase(k);
  }
  std::vector<std::string> env_text;
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (std::string& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_text) argv.push_back(s.data());
  argv.push_back(nullptr);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  ProcessResult result;
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
    return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.close_input)
    posix_spawn_file_actions_addclose(&actions, 0);
  else if (options.input_file.empty())
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, options.input_file.c_str(), options.input_file_flags, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (options.signal_group) {
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  }
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc != 0) {
    ::close(in_pipe[1]);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return result;
  }
  size_t written = 0;
  int in_fd = in_pipe[1];
  int held_input = -1;  // kept open, never written to again
  if (options.input.empty() || !options.input_file.empty()) {
    if (options.keep_input_open && options.input_file.empty())
      held_input = in_fd;
    else
      ::close(in_fd);
    in_fd = -1;
  }
  bool signalled = options.signal == 0;
  std::optional<std::chrono::steady_clock::time_point> signal_at, signal_sent;
  auto deadline = std::chrono::steady_clock::now() + options.timeout;
  uint64_t steps = options.progress ? options.progress() : 0;
  int open_streams = options.hold_output ? 1 : 2;
  bool out_open = !options.hold_output, err_open = true;
  while (open_streams > 0) {
    if (options.progress)
      if (uint64_t now_steps = options.progress(); now_steps != steps) {
        steps = now_steps;
        deadline = std::chrono::steady_clock::now() + options.timeout;
      }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
    if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (!signalled && !signal_at && (!options.signal_when || options.signal_when(result.out)))
      signal_at = std::chrono::steady_clock::now() + options.signal_delay;
    if (!signalled && signal_at && std::chrono::steady_clock::now() >= *signal_at) {
      ::kill(options.signal_group ? -pid : pid, options.signal);
      signalled = true;
      signal_sent = std::chrono::steady_clock::now();
    }
    long long wait = std::min<long long>(left.count(), signalled ? 1000 : 100);
    if (::poll(fds, n, static_cast<int>(wait)) < 0) continue;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        ssize_t w = ::write(in_fd, options.input.data() + written, options.input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 || written == options.input.size()) {
          if (options.keep_input_open && w >= 0)
            held_input = in_fd;
          else
            ::close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
      std::string& target = fds[i].fd == out_pipe[0] ? result.out : result.err;
      if (r > 0) {
        target.append(buf, static_cast<size_t>(r));
      } else {
        (fds[i].fd == out_pipe[0] ? out_open : err_open) = false;
        --open_streams;
      }
    }
  }
  if (in_fd >= 0) ::close(in_fd);
  if (held_input >= 0) ::close(held_input);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (signal_sent)
    result.ended_after_signal =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *signal_sent);
  if (options.hold_output) {
    char buf[65536];
    for (ssize_t r; (r = ::read(out_pipe[0], buf, sizeof buf)) > 0;) result.out.append(buf, static_cast<size_t>(r));
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// Looks at the condition again and again until it holds: for what another
// process or thread does in its own time, however slowly a busy machine
// lets it. False only once `limit` has passed without it, a time far beyond
// what the awaited event takes (and within what a fault would take: a
// program that runs on for ten minutes).
inline bool wait_until(const std::function<bool()>& holds, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto given_up = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (holds()) return true;
    if (std::chrono::steady_clock::now() > given_up) return false;
    ::usleep(10000);
  }
}

// A process that runs (one that has ended and is not yet reaped, a zombie,
// runs no more), with its parent and its command line, the words joined by
// blanks.
struct RunningProcess {
  pid_t pid = 0;
  pid_t parent = 0;
  std::string command;
};

// The processes that run now; one that ends while the list is read is left
// out.
inline std::vector<RunningProcess> running_processes() {
  std::vector<RunningProcess> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = proc_text(it->path() / "stat");
    // After the name, which may hold anything: the state, then the parent.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size() || stat[close + 2] == 'Z') continue;
    RunningProcess process;
    process.pid = static_cast<pid_t>(std::atol(name.c_str()));
    process.parent = static_cast<pid_t>(std::atol(stat.c_str() + close + 4));
    process.command = proc_text(it->path() / "cmdline");
    while (!process.command.empty() && process.command.back() == '\0') process.command.pop_back();
    std::replace(process.command.begin(), process.command.end(), '\0', ' ');
    found.push_back(std::move(process));
  }
  return found;
}

// The processes that run below the process: its children, theirs, and so on.
inline std::vector<RunningProcess> running_below(pid_t ancestor) {
  std::vector<RunningProcess> all = running_processes(), below;
  std::set<pid_t> inside{ancestor};
  for (bool more = true; more;) {
    more = false;
    for (const RunningProcess& process : all)
      if (inside.count(process.parent) != 0 && inside.insert(process.pid).second) {
        below.push_back(process);
        more = true;
      }
  }
  return below;
}

// Their command lines, sorted.
inline std::vector<std::string> commands_of(const std::vector<RunningProcess>& processes) {
  std::vector<std::string> commands;
  for (const RunningProcess& process : processes) commands.push_back(process.command);
  std::sort(commands.begin(), commands.end());
  return commands;
}

// Whether a process that runs below this one holds the file open.
inline bool held_open_below(const std::filesystem::path& file) {
  std::error_code ec;
  const std::filesystem::path wanted = std::filesystem::canonical(file, ec);
  if (ec) return false;
  for (const RunningProcess& process : running_below(::getpid())) {
    const std::filesystem::path fds = "/proc/" + std::to_string(process.pid) + "/fd";
    for (std::filesystem::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec))
      if (std::error_code link; std::filesystem::read_symlink(it->path(), link) == wanted && !link) return true;
  }
  return false;
}

// Whether the process runs: it is there and has not ended.
inline bool process_runs(pid_t pid) {
  const std::string stat = proc_text("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

}  // namespace vq::testing
