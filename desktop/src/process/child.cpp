#include "process/child.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>

#include "base/unicode.h"
#include "shell/signals.h"
#include "shell/text.h"

extern char** environ;

namespace vq {
namespace {

std::string system_error(int err) { return std::strerror(err); }

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A dead reader must make our writes fail with EPIPE instead of ending us.
void ignore_sigpipe_once() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// The pipe ends of one stream: `ours` stays here, `theirs` goes to the child.
struct StreamEnds {
  int ours = -1;
  int theirs = -1;
};

// Makes the descriptor the child gets for one stream; ours is -1 unless piped.
BasicResult<StreamEnds, std::string> make_stream(ChildStream mode, bool child_reads) {
  StreamEnds ends;
  if (mode == ChildStream::Null) {
    ends.theirs = ::open("/dev/null", (child_reads ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    if (ends.theirs < 0) return system_error(errno);
  } else if (mode == ChildStream::Pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return system_error(errno);
    ends.ours = child_reads ? fds[1] : fds[0];
    ends.theirs = child_reads ? fds[0] : fds[1];
  }
  return ends;
}

// The watchdog: a small process of its own, started with the first child,
// that ends the process groups of this process's children once this
// process has ended, however it ended. A child's death signal reaches the
// child alone; what the child started itself (a wrapper script's programs)
// would run on. The watchdog holds the read end of a pipe whose only write
// end is ours (close-on-exec, so no child keeps it once it runs its
// program): it reads the groups from it and, at its end, which comes when
// this process has gone, sends each group still there its signal.
//
// Each record is one write of a few bytes, which a pipe never splits: a
// group that starts (its pid, and the signal that ends it) or, as a
// negative pid, one that has ended.
struct GroupRecord {
  int32_t group;
  int32_t signal;
};

std::mutex watchdog_lock;
int watchdog_fd = -1;
bool watchdog_started = false;

// The groups the watchdog keeps at most: far more children than this
// program ever has at once.
constexpr int kWatchedGroups = 4096;

// The watchdog's whole life. It runs in a copy of a process that may have
// had threads, so it calls only what is safe there: system calls, and
// memory on its own stack.
[[noreturn]] void watch_groups(int in) {
  GroupRecord groups[kWatchedGroups];
  int count = 0;
  char buf[sizeof(GroupRecord) * 64];
  size_t held = 0;
  for (;;) {
    ssize_t got = ::read(in, buf + held, sizeof buf - held);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    held += static_cast<size_t>(got);
    size_t at = 0;
    for (; at + sizeof(GroupRecord) <= held; at += sizeof(GroupRecord)) {
      GroupRecord record;
      std::memcpy(&record, buf + at, sizeof record);
      if (record.group > 0) {
        if (count < kWatchedGroups) groups[count++] = record;
      } else if (record.group < 0) {
        for (int i = 0; i < count; ++i)
          if (groups[i].group == -record.group) {
            groups[i] = groups[--count];
            break;
          }
      }
    }
    std::memmove(buf, buf + at, held - at);
    held -= at;
  }
  for (int i = 0; i < count; ++i) ::kill(-groups[i].group, groups[i].signal);
  ::_exit(0);
}

// Starts the watchdog once; the write end of its pipe, or -1 when it could
// not be started (children then end by their death signal alone).
int watchdog() {
  std::lock_guard<std::mutex> guard(watchdog_lock);
  if (watchdog_started) return watchdog_fd;
  watchdog_started = true;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t pid = ::fork();
  if (pid == 0) {
    // Signals this process catches get their default action; none may run
    // a handler of ours here.
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      ::sigaction(sig, &dfl, nullptr);
    }
    // A group of its own: a signal to this process's group (a terminal's
    // Ctrl-C, a kill of the whole job) must leave it to do its work.
    ::setpgid(0, 0);
    ::prctl(PR_SET_NAME, "velqor-watch");
    // It keeps nothing of ours open but its pipe: a reader of our output
    // must see its end when we end, not when the watchdog does.
    if (null >= 0)
      for (int i = 0; i < 3; ++i) ::dup2(null, i);
    int in = ::dup2(fds[0], 3) == 3 ? 3 : fds[0];
    if (in == 3 && ::close_range(4, ~0U, 0) != 0)
      for (int fd = 4; fd < 65536; ++fd) ::close(fd);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    watch_groups(in);
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid > 0) ::setpgid(pid, pid);
  ::close(fds[0]);
  if (null >= 0) ::close(null);
  if (pid < 0) {
    ::close(fds[1]);
    return -1;
  }
  watchdog_fd = fds[1];
  return watchdog_fd;
}

// Tells the watchdog that the group has ended (it is not to be signalled).
void forget_group(pid_t group) {
  int fd;
  {
    std::lock_guard<std::mutex> guard(watchdog_lock);
    fd = watchdog_fd;
  }
  if (fd < 0) return;
  GroupRecord record{-static_cast<int32_t>(group), 0};
  ssize_t n;
  do {
    n = ::write(fd, &record, sizeof record);
  } while (n < 0 && errno == EINTR);
}

// Reaps the child (retrying on EINTR); its wait status, or the error number.
// A child that leads a group of its own takes the group with it: what it
// started and left running is ended while its pid, the group's number, is
// still its own (it is not reaped yet), so that no other group of that
// number is ever signalled. The watchdog then forgets the group.
int reap(pid_t pid, bool own_group, int& status) {
  if (own_group) {
    siginfo_t info{};
    int waited;
    while ((waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT)) != 0 && errno == EINTR) {
    }
    if (waited == 0) ::kill(-pid, SIGKILL);
  }
  int error = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid) break;
    if (r < 0 && errno == EINTR) continue;
    error = r < 0 ? errno : ECHILD;
    break;
  }
  if (own_group) forget_group(pid);
  return error;
}

}  // namespace

const char* signal_name(int sig) {
  switch (sig) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    case SIGILL: return "SIGILL";
    case SIGTRAP: return "SIGTRAP";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGKILL: return "SIGKILL";
    case SIGUSR1: return "SIGUSR1";
    case SIGSEGV: return "SIGSEGV";
    case SIGUSR2: return "SIGUSR2";
    case SIGPIPE: return "SIGPIPE";
    case SIGALRM: return "SIGALRM";
    case SIGTERM: return "SIGTERM";
    case SIGXCPU: return "SIGXCPU";
    case SIGXFSZ: return "SIGXFSZ";
    case SIGSYS: return "SIGSYS";
    default: return nullptr;
  }
}

std::string exit_status_text(const ExitStatus& status) {
  if (status.exited) return "exit code: " + std::to_string(status.code);
  std::string text = "signal: " + std::to_string(status.signal);
  if (const char* name = signal_name(status.signal)) text += std::string(" (") + name + ")";
  return text;
}

Child::Child(Child&& other) noexcept
    : pid_(other.pid_), in_(other.in_), out_(other.out_), err_(other.err_), own_group_(other.own_group_) {
  other.pid_ = -1;
  other.in_ = other.out_ = other.err_ = -1;
}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    this->~Child();
    new (this) Child(std::move(other));
  }
  return *this;
}

Child::~Child() {
  if (pid_ > 0) (void)wait_child(*this);
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
}

void Child::close_in() { close_fd(in_); }

namespace {

// What the new process does between fork and exec. Only calls that are safe
// in the child of a threaded process (no allocation, no locks) are made
// here; everything they need was made before the fork. On failure the error
// number goes back through the report pipe and the process ends.
struct ExecPlan {
  char** argv;
  char** envp;
  const char* cwd;     // null: stay
  int streams[3];      // the descriptor for each standard stream, or -1
  bool own_group;
  int death_signal;
  int watchdog;  // the watchdog's pipe, or -1
  pid_t parent;
  const sigset_t* mask;  // the signal mask to run the program with
  int report;            // write end of the report pipe (close-on-exec)
};

[[noreturn]] void report_and_end(int report, int error) {
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

[[noreturn]] void exec_child(const ExecPlan& plan) {
  auto fail = [&](int error) { report_and_end(plan.report, error); };
  // The group is the watchdog's before the program runs (and before it can
  // start anything): should we end from here on, the group ends too. The
  // write comes while SIGPIPE is still ignored, so a watchdog that is gone
  // fails it rather than ending the child.
  if (plan.own_group) {
    if (::setpgid(0, 0) != 0) fail(errno);
    if (plan.watchdog >= 0) {
      GroupRecord record{static_cast<int32_t>(::getpid()), plan.death_signal};
      ssize_t n;
      do {
        n = ::write(plan.watchdog, &record, sizeof record);
      } while (n < 0 && errno == EINTR);
    }
  }
  // Our handlers are not the program's: every caught signal gets its default
  // action back before signals are let in again (exec would do the same, but
  // a signal may come before it). SIGPIPE, which we ignore, too.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    bool caught = (old.sa_flags & SA_SIGINFO) ? true : (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN);
    if (caught || sig == SIGPIPE) {
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      ::sigaction(sig, &dfl, nullptr);
    }
  }
  if (::prctl(PR_SET_PDEATHSIG, plan.death_signal) != 0) fail(errno);
  // We may have ended before the line above took effect.
  if (::getppid() != plan.parent) ::_exit(127);
  for (int i = 0; i < 3; ++i) {
    if (plan.streams[i] < 0) continue;
    if (plan.streams[i] == i) {
      // Already there: it must stay open across exec.
      if (::fcntl(i, F_SETFD, 0) != 0) fail(errno);
    } else if (::dup2(plan.streams[i], i) < 0) {
      fail(errno);
    }
  }
  if (plan.cwd && ::chdir(plan.cwd) != 0) fail(errno);
  ::sigprocmask(SIG_SETMASK, plan.mask, nullptr);
  ::execvpe(plan.argv[0], plan.argv, plan.envp);
  report_and_end(plan.report, errno);
}

}  // namespace

BasicResult<Child, std::string> start_child(const std::vector<std::string>& argv, const ChildOptions& options) {
  ignore_sigpipe_once();
  if (argv.empty() || argv[0].empty()) return system_error(ENOENT);
  StreamEnds ends[3];
  auto close_all = [&] {
    for (StreamEnds& e : ends) {
      close_fd(e.ours);
      close_fd(e.theirs);
    }
  };
  const ChildStream modes[3] = {options.in, options.out, options.err};
  for (int i = 0; i < 3; ++i) {
    BasicResult<StreamEnds, std::string> made = make_stream(modes[i], i == 0);
    if (!made.ok()) {
      close_all();
      return made.error();
    }
    ends[i] = *made;
  }
  // A stream the child inherits must not be moved over by another's dup2:
  // one that sits at another stream's number is copied out of the way.
  for (int i = 0; i < 3; ++i)
    if (ends[i].theirs >= 0 && ends[i].theirs <= 2 && ends[i].theirs != i) {
      int moved = ::fcntl(ends[i].theirs, F_DUPFD_CLOEXEC, 3);
      if (moved < 0) {
        int error = errno;
        close_all();
        return system_error(error);
      }
      ::close(ends[i].theirs);
      ends[i].theirs = moved;
    }

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  for (const std::string& e : options.env) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  const int watched = options.own_group ? watchdog() : -1;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    int error = errno;
    close_all();
    return system_error(error);
  }
  sigset_t all, old;
  sigfillset(&all);
  // No handler of ours may run in the new process before it has put the
  // default actions back.
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  ExecPlan plan{args.data(),
                env.data(),
                options.cwd.empty() ? nullptr : options.cwd.c_str(),
                {ends[0].theirs, ends[1].theirs, ends[2].theirs},
                options.own_group,
                options.death_signal,
                watched,
                ::getpid(),
                &old,
                report[1]};
  pid_t pid = ::fork();
  if (pid == 0) exec_child(plan);
  int fork_error = pid < 0 ? errno : 0;
  // Its group is made on both sides, so that it is there before either of
  // us goes on (a signal to our group must not reach it).
  if (pid > 0 && options.own_group) ::setpgid(pid, pid);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::close(report[1]);
  for (StreamEnds& e : ends) close_fd(e.theirs);
  if (pid < 0) {
    ::close(report[0]);
    close_all();
    return system_error(fork_error);
  }
  // The report pipe closes at exec; an error number on it is a start that
  // failed.
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    int status;
    (void)reap(pid, options.own_group, status);
    close_all();
    return system_error(error);
  }
  Child child;
  child.pid_ = pid;
  child.in_ = ends[0].ours;
  child.out_ = ends[1].ours;
  child.err_ = ends[2].ours;
  child.own_group_ = options.own_group;
  return child;
}

BasicResult<Unit, std::string> write_all(int fd, std::string_view bytes) {
  ignore_sigpipe_once();
  if (fd < 0) return system_error(EBADF);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    done += static_cast<size_t>(n);
  }
  return Unit{};
}

BasicResult<ChildOutput, std::string> collect_child(Child& child) {
  child.close_in();
  ChildOutput output;
  int* fds[2] = {&child.out_, &child.err_};
  std::string* sinks[2] = {&output.out, &output.err};
  std::string failure;
  int interrupted = 0;  // the ending signal the child was ended for
  bool killed = false;
  for (;;) {
    pollfd polled[3];
    int which[2];
    int n = 0;
    for (int i = 0; i < 2; ++i)
      if (*fds[i] >= 0) {
        polled[n] = {*fds[i], POLLIN, 0};
        which[n++] = i;
      }
    if (n == 0) break;
    int watched = n;
    if (interrupted == 0 && ending_signal_fd() >= 0) polled[watched++] = {ending_signal_fd(), POLLIN, 0};
    pid_t group = child.own_group_ ? -child.pid_ : child.pid_;
    // A child that outlives SIGTERM by a second is killed.
    int ready = ::poll(polled, static_cast<nfds_t>(watched), interrupted != 0 && !killed ? 1000 : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      failure = system_error(errno);
      break;
    }
    if (ready == 0) {
      ::kill(group, SIGKILL);
      killed = true;
      continue;
    }
    if (interrupted == 0 && watched > n && polled[n].revents != 0) {
      // Its pipes are read on to their end, so it cannot block on them while it ends.
      interrupted = ending_signal();
      ::kill(group, SIGTERM);
    }
    for (int k = 0; k < n; ++k) {
      if (polled[k].revents == 0) continue;
      char buf[16384];
      ssize_t got = ::read(polled[k].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[which[k]]->append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close_fd(*fds[which[k]]);
      }
    }
  }
  BasicResult<ExitStatus, std::string> status = wait_child(child);
  if (interrupted != 0) return interrupted_message(interrupted);
  if (!failure.empty()) return failure;
  if (!status.ok()) return status.error();
  output.status = *status;
  return output;
}

BasicResult<ExitStatus, std::string> wait_child(Child& child, const ErrorPieces& on_error) {
  child.close_in();
  // Drain what the child still writes into our pipes, so it never blocks.
  for (int* fd : {&child.out_, &child.err_}) {
    if (*fd < 0) continue;
    // A descriptor left non-blocking by feed_child is read to its end too.
    if (int flags = ::fcntl(*fd, F_GETFL); flags >= 0 && (flags & O_NONBLOCK))
      ::fcntl(*fd, F_SETFL, flags & ~O_NONBLOCK);
    bool errors = fd == &child.err_ && on_error;
    char buf[16384];
    for (;;) {
      ssize_t got = ::read(*fd, buf, sizeof buf);
      if (got > 0) {
        if (errors) on_error(std::string_view(buf, static_cast<size_t>(got)));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      break;
    }
    close_fd(*fd);
  }
  if (child.pid_ <= 0) return system_error(ECHILD);
  int status = 0;
  int err = reap(child.pid_, child.own_group_, status);
  child.pid_ = -1;
  if (err != 0) return system_error(err);
  ExitStatus result;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

BasicResult<Unit, std::string> feed_child(Child& child, std::string_view bytes, const ErrorPieces& on_error) {
  ignore_sigpipe_once();
  if (child.in_ < 0) return system_error(EBADF);
  // Our ends never block: a child that waits for us to take its messages
  // while we wait for it to take its input would wait for ever.
  for (int fd : {child.in_, child.err_})
    if (int flags = fd < 0 ? -1 : ::fcntl(fd, F_GETFL); flags >= 0 && !(flags & O_NONBLOCK))
      ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(child.in_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return system_error(errno);
    pollfd polled[2] = {{child.in_, POLLOUT, 0}, {child.err_, POLLIN, 0}};
    if (::poll(polled, child.err_ >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) return system_error(errno);
    if (child.err_ >= 0 && polled[1].revents != 0) {
      char buf[16384];
      ssize_t got = ::read(child.err_, buf, sizeof buf);
      if (got > 0 && on_error) on_error(std::string_view(buf, static_cast<size_t>(got)));
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) close_fd(child.err_);
    }
  }
  return Unit{};
}

BasicResult<ChildOutput, RunError> run_child(const std::vector<std::string>& argv, const ChildOptions& options) {
  BasicResult<Child, std::string> child = start_child(argv, options);
  if (!child.ok()) return RunError{false, child.error()};
  BasicResult<ChildOutput, std::string> output = collect_child(*child);
  if (!output.ok()) return RunError{true, output.error()};
  return std::move(output).value();
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    std::optional<Utf8Scalar> s = utf8_decode(bytes, pos);
    if (s) {
      out.append(bytes.substr(pos, s->len));
      pos += s->len;
    } else {
      utf8_append(out, 0xFFFD);
      ++pos;
    }
  }
  return out;
}

std::string last_error_line(std::string_view err) {
  std::string text = lossy_utf8(err);
  std::string_view trimmed = trim_white_space(text);
  size_t cut = trimmed.rfind('\n');
  std::string_view line = cut == std::string_view::npos ? trimmed : trimmed.substr(cut + 1);
  return std::string(line);
}

}  // namespace vq
