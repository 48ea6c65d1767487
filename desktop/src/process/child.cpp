#include "process/child.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/unicode.h"
#include "shell/files.h"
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
// It runs this program's file afresh under a name of its own
// ("velqor-watchdog", its whole command line), so that a search for this
// program by its command line (pkill -f) does not end it with this process,
// which it is there to outlive. It holds the write end of a second pipe,
// whose read end a thread of ours watches: should the watchdog end before
// this process, a new one is started and told every group still running
// (or, when none can be started, the groups are ended then and there).
//
// Each record is one write of a few bytes, which a pipe never splits: a
// group that starts (its pid, and the signal that ends it) or, as a
// negative pid, one that has ended.
struct GroupRecord {
  int32_t group;
  int32_t signal;
};

constexpr char kWatchdogName[] = "velqor-watchdog";
// The watchdog's descriptor of this process (a pidfd), which reads as ended
// once this process has wholly ended; closed where none could be had.
constexpr int kProgramEnd = 5;
constexpr char kWatchdogMark[] = "VELQOR_WATCHDOG=1";

std::mutex watchdog_lock;
int watchdog_fd = -1;    // the groups pipe's write end: the same number for every watchdog
bool watchdog_started = false;
std::vector<GroupRecord>* watched_groups = nullptr;  // the groups running now, for a new watchdog
int watchdog_restarts = 0;
pid_t watchdog_pid = -1;
bool watchdog_alive = false;

// Watchdogs started again at most: one that keeps ending at once is not
// worth starting a thousand times.
constexpr int kWatchdogRestarts = 64;

// The groups the watchdog keeps at most: far more children than this
// program ever has at once.
constexpr int kWatchedGroups = 4096;

// The parent and the group of the process, from its /proc stat line; false
// once it has gone. System calls and the stack only (watch_groups).
bool parent_and_group(pid_t pid, pid_t& parent, pid_t& group) {
  char path[32] = "/proc/";
  char digits[16];
  int n = 0;
  for (pid_t v = pid; v > 0 && n < 15; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  size_t at = 6;
  while (n > 0) path[at++] = digits[--n];
  for (const char* tail = "/stat"; *tail != '\0';) path[at++] = *tail++;
  path[at] = '\0';
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The name (at most 16 bytes, in brackets) comes early: the state, the
  // parent and the group follow it.
  char line[256];
  ssize_t got = ::read(fd, line, sizeof line - 1);
  ::close(fd);
  if (got <= 0) return false;
  line[got] = '\0';
  char* close = nullptr;
  for (char* c = line; *c != '\0'; ++c)
    if (*c == ')') close = c;
  if (close == nullptr || close[1] == '\0' || close[2] == '\0') return false;
  char* c = close + 3;  // past ") " and the state
  long fields[2] = {0, 0};
  for (long& field : fields) {
    while (*c == ' ') ++c;
    if (*c < '0' || *c > '9') return false;
    while (*c >= '0' && *c <= '9') field = field * 10 + (*c++ - '0');
  }
  parent = static_cast<pid_t>(fields[0]);
  group = static_cast<pid_t>(fields[1]);
  return true;
}

// The processes the watchdog ends besides its groups, at most.
constexpr int kEndedProcesses = 4096;

// What the watched groups hold and what they started, held still: every
// process of a group, and every process whose parent is one of those or of
// these (a program run with setsid, which left the group, with none of its
// environment), found in /proc and stopped (SIGSTOP) as it is found, so
// that none starts another, or ends and leaves its own to no one, before
// all are ended. Round after round until a round finds no more. The
// processes found, and whether each is in a group (`grouped`); system calls
// and the stack only (watch_groups).
int stop_what_groups_hold(const GroupRecord* groups, int count, pid_t* found, bool* grouped, int most) {
  auto in = [](const pid_t* pids, int n, pid_t pid) {
    for (int i = 0; i < n; ++i)
      if (pids[i] == pid) return true;
    return false;
  };
  auto watched = [&](pid_t group) {
    for (int i = 0; i < count; ++i)
      if (groups[i].group == group) return true;
    return false;
  };
  for (int i = 0; i < count; ++i) ::kill(-groups[i].group, SIGSTOP);
  const pid_t me = ::getpid();
  int held = 0;
  for (int round = 0; round < 64; ++round) {
    int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) return held;
    bool more = false;
    alignas(8) char entries[8192];
    for (;;) {
      long got = ::syscall(SYS_getdents64, proc, entries, sizeof entries);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        // struct linux_dirent64: inode, offset, record length, type, name.
        unsigned short length;
        std::memcpy(&length, entries + at + 16, sizeof length);
        const char* name = entries + at + 19;
        at += length;
        pid_t pid = 0;
        bool number = *name != '\0';
        for (const char* c = name; *c != '\0' && number; ++c) {
          number = *c >= '0' && *c <= '9';
          pid = pid * 10 + (*c - '0');
        }
        pid_t parent = 0, group = 0;
        if (!number || pid == me || in(found, held, pid) || !parent_and_group(pid, parent, group)) continue;
        if (!watched(group) && !in(found, held, parent)) continue;
        if (held == most) continue;
        grouped[held] = watched(group);
        found[held++] = pid;
        ::kill(pid, SIGSTOP);
        more = true;
      }
    }
    ::close(proc);
    if (!more) break;
  }
  return held;
}

// The watchdog's whole life. It may run in a copy of a process that had
// threads, so it calls only what is safe there: system calls, and memory
// on its own stack.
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
        // A group is told both by the child and by us: kept once.
        bool known = false;
        for (int i = 0; i < count && !known; ++i) known = groups[i].group == record.group;
        if (!known && count < kWatchedGroups) groups[count++] = record;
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
  // The pipe ends as this process's files close, which comes before its
  // children are handed on to whoever takes them (init). A group stopped in
  // between becomes, as its parent goes, an orphaned group with a stopped
  // member, which the kernel sends SIGHUP: a shell in it ends then, and
  // what it started in a session of its own goes to init before it can be
  // found through the shell. So nothing is stopped until this process has
  // wholly ended (its descriptor, kProgramEnd, reads as ended), or, should
  // it not (a thread held in the kernel), after a while all the same.
  pollfd program{kProgramEnd, POLLIN, 0};
  while (::poll(&program, 1, 5000) < 0 && errno == EINTR) {
  }
  // This process has ended. What the groups started outside them (setsid)
  // is found through them, before anything of theirs ends: an orphan goes
  // to init, where nothing tells it apart. Then all of it is ended.
  pid_t found[kEndedProcesses];
  bool grouped[kEndedProcesses];
  int stopped = stop_what_groups_hold(groups, count, found, grouped, kEndedProcesses);
  for (int i = 0; i < stopped; ++i)
    if (!grouped[i]) ::kill(found[i], SIGKILL);
  // A group takes its own signal, which may be one it handles (SIGTERM)
  // and which a stopped process takes only once it runs again.
  for (int i = 0; i < count; ++i) {
    ::kill(-groups[i].group, groups[i].signal);
    ::kill(-groups[i].group, SIGCONT);
  }
  ::_exit(0);
}

// A program started under the watchdog's name, with its mark, is the
// watchdog: it watches from its descriptor 3 and ends (holding 4, which
// tells us when it has gone; and 5, kProgramEnd, which tells it when we
// have). Run before anything else of the program.
__attribute__((constructor(101))) void run_as_watchdog(int argc, char** argv, char** envp) {
  if (argc != 1 || argv == nullptr || argv[0] == nullptr || std::strcmp(argv[0], kWatchdogName) != 0) return;
  bool marked = false;
  for (char** e = envp; e != nullptr && *e != nullptr && !marked; ++e) marked = std::strcmp(*e, kWatchdogMark) == 0;
  if (!marked) return;
  ::prctl(PR_SET_NAME, kWatchdogName);
  watch_groups(3);
}

// A started watchdog: its pid, the write end of its groups pipe and the
// read end of the pipe that tells its end.
struct WatchdogProcess {
  pid_t pid = -1;
  int groups = -1;
  int life = -1;
};

// Starts a watchdog process; pid -1 when it could not be started.
WatchdogProcess start_watchdog_process() {
  WatchdogProcess started;
  int fds[2], life[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return started;
  if (::pipe2(life, O_CLOEXEC) != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return started;
  }
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  // execve takes its strings as char*, and only reads them.
  static char* const argv[] = {const_cast<char*>(kWatchdogName), nullptr};
  static char* const envp[] = {const_cast<char*>(kWatchdogMark), nullptr};
  const pid_t program = ::getpid();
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
    ::prctl(PR_SET_NAME, kWatchdogName);
    // It keeps nothing of ours open but its pipes: a reader of our output
    // must see its end when we end, not when the watchdog does.
    int in = ::fcntl(fds[0], F_DUPFD, 10);
    int out = ::fcntl(life[1], F_DUPFD, 10);
    if (null >= 0)
      for (int i = 0; i < 3; ++i) ::dup2(null, i);
    bool placed = in >= 0 && out >= 0 && ::dup2(in, 3) == 3 && ::dup2(out, 4) == 4;
    if (!placed) ::_exit(127);
    if (::close_range(kProgramEnd, ~0U, 0) != 0)
      for (int fd = kProgramEnd; fd < 65536; ++fd) ::close(fd);
    // Made close-on-exec, like every pidfd; it must stay open across exec.
    int end = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
    if (end >= 0 && end != kProgramEnd) {
      ::dup2(end, kProgramEnd);
      ::close(end);
    } else if (end == kProgramEnd) {
      ::fcntl(kProgramEnd, F_SETFD, 0);
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    ::execve("/proc/self/exe", argv, envp);
    // Without the program's file (no /proc), this copy watches all the same.
    watch_groups(3);
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid > 0) ::setpgid(pid, pid);
  ::close(fds[0]);
  ::close(life[1]);
  if (null >= 0) ::close(null);
  if (pid < 0) {
    ::close(fds[1]);
    ::close(life[0]);
    return started;
  }
  started.pid = pid;
  started.groups = fds[1];
  started.life = life[0];
  return started;
}

void write_record(int fd, GroupRecord record) {
  if (fd < 0) return;
  ssize_t n;
  do {
    n = ::write(fd, &record, sizeof record);
  } while (n < 0 && errno == EINTR);
}

// Waits for each watchdog's end and starts the next; runs for the life of
// the process. `life` is the read end that tells the first one's end.
void keep_a_watchdog(int life) {
  for (;;) {
    char byte;
    ssize_t got = ::read(life, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) continue;
    ::close(life);
    life = -1;
    std::lock_guard<std::mutex> guard(watchdog_lock);
    WatchdogProcess next;
    if (watchdog_restarts < kWatchdogRestarts) {
      ++watchdog_restarts;
      next = start_watchdog_process();
    }
    // The one that ended is reaped (it is our child); the new one takes its
    // pipe's number, which a child being started may be about to write to.
    if (watchdog_pid > 0)
      while (::waitpid(watchdog_pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    watchdog_pid = next.pid;
    if (next.pid > 0 && ::dup3(next.groups, watchdog_fd, O_CLOEXEC) == watchdog_fd) {
      ::close(next.groups);
      for (const GroupRecord& record : *watched_groups) write_record(watchdog_fd, record);
      life = next.life;
    } else {
      // No one is left to end the children's groups should this process
      // end: they are ended now, as the children of a program that ends.
      if (next.pid > 0) {
        ::close(next.groups);
        ::close(next.life);
      }
      // Its pipe's write end stays open (writes to it fail), so that its
      // number, which a child being started may hold, is never another file.
      for (const GroupRecord& record : *watched_groups) ::kill(-record.group, record.signal);
      watched_groups->clear();
      watchdog_alive = false;
    }
    if (life < 0) return;
  }
}

// Starts the watchdog once; the write end of its pipe, or -1 when it could
// not be started (children then end by their death signal alone).
int watchdog() {
  std::lock_guard<std::mutex> guard(watchdog_lock);
  if (watchdog_started) return watchdog_alive ? watchdog_fd : -1;
  watchdog_started = true;
  WatchdogProcess first = start_watchdog_process();
  if (first.pid < 0) return -1;
  watched_groups = new std::vector<GroupRecord>();
  watchdog_fd = first.groups;
  watchdog_pid = first.pid;
  watchdog_alive = true;
  std::thread(keep_a_watchdog, first.life).detach();
  return watchdog_fd;
}

// Whether the process is the watchdog now: a child of this process that
// keep_a_watchdog alone reaps, by its pid, once it has ended.
bool is_watchdog(pid_t pid) {
  std::lock_guard<std::mutex> guard(watchdog_lock);
  return watchdog_pid > 0 && pid == watchdog_pid;
}

// Tells the watchdog that a group has started (its signal) or, with
// signal 0, ended; it is kept for a new watchdog until it ends.
void tell_watchdog(pid_t group, int signal) {
  std::lock_guard<std::mutex> guard(watchdog_lock);
  if (!watchdog_alive) return;
  if (signal != 0) {
    watched_groups->push_back({static_cast<int32_t>(group), signal});
    write_record(watchdog_fd, {static_cast<int32_t>(group), signal});
    return;
  }
  std::erase_if(*watched_groups, [&](const GroupRecord& r) { return r.group == group; });
  write_record(watchdog_fd, {-static_cast<int32_t>(group), 0});
}

// The children this process started (start_child) and has not reaped yet.
// A child is entered while the lock is held from before its fork, so that
// one just started is never taken for a process left behind.
std::mutex started_lock;
std::set<pid_t>& started_children() {
  static auto* started = new std::set<pid_t>();
  return *started;
}

// This process takes what its children leave running when they end (it is
// their subreaper: an orphan goes to it, not to init), so that it can end
// it; see end_left_behind.
void become_subreaper_once() {
  static std::once_flag once;
  std::call_once(once, [] { ::prctl(PR_SET_CHILD_SUBREAPER, 1); });
}

// A file of /proc, whole; empty when it is gone (its process ended).
std::string proc_file(const std::string& path) {
  BasicResult<FileBytes, std::string> file = read_whole_file(path);
  return file.ok() ? std::move(file->bytes) : std::string();
}

// The children of this process that it did not start itself: what its
// children started and left running (or ended and left unreaped), which
// came to it when their parents ended. This process starts programs only
// through start_child (and its watchdog), so every other child is such an
// orphan, whatever its environment holds (a program run with `setsid env
// -i` keeps nothing of what it was started with); the watchdog alone is not.
std::vector<pid_t> left_behind() {
  std::vector<pid_t> found;
  const pid_t me = ::getpid();
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    long number = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || number <= 0) continue;
    const pid_t pid = static_cast<pid_t>(number);
    std::string stat = proc_file("/proc/" + std::to_string(pid) + "/stat");
    // After the name, which may hold anything: the state, then the parent.
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) continue;
    if (static_cast<pid_t>(std::atol(stat.c_str() + close + 4)) != me) continue;
    {
      std::lock_guard<std::mutex> guard(started_lock);
      if (started_children().count(pid) != 0) continue;
    }
    // A watchdog that has ended is not reaped here: reaped twice, its pid
    // could be another child's by then.
    if (is_watchdog(pid)) continue;
    found.push_back(pid);
  }
  ::closedir(proc);
  return found;
}

// Kills the processes, children of this one, and reaps them.
void end_and_reap(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) ::kill(pid, SIGKILL);
  for (pid_t pid : pids)
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Ends what the children left behind, and what that left in turn as it
// ended (it comes to this process then), until nothing is left.
void end_left_behind() {
  static std::mutex sweeping;
  std::lock_guard<std::mutex> guard(sweeping);
  for (int round = 0; round < 64; ++round) {
    std::vector<pid_t> found = left_behind();
    if (found.empty()) return;
    end_and_reap(found);
  }
}

// Reaps the child (retrying on EINTR); its wait status, or the error number.
// A child that leads a group of its own takes the group with it: what it
// started and left running is ended while its pid, the group's number, is
// still its own (it is not reaped yet), so that no other group of that
// number is ever signalled. The watchdog then forgets the group. What the
// child started and that left its group (a program run with setsid) came
// to this process when the child ended: it is ended too, as is what that
// left running.
int reap(pid_t pid, bool own_group, int& status) {
  std::vector<pid_t> behind;
  if (own_group) {
    siginfo_t info{};
    int waited;
    while ((waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT)) != 0 && errno == EINTR) {
    }
    // Found while the child is not yet reaped: what its group holds is
    // ended by the group's number, which is still the child's.
    behind = left_behind();
    if (waited == 0) ::kill(-pid, SIGKILL);
  }
  end_and_reap(behind);
  int error = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid) break;
    if (r < 0 && errno == EINTR) continue;
    error = r < 0 ? errno : ECHILD;
    break;
  }
  {
    std::lock_guard<std::mutex> guard(started_lock);
    started_children().erase(pid);
  }
  if (own_group) tell_watchdog(pid, 0);
  end_left_behind();
  return error;
}

// The descriptors that paths reached through a descriptor of this process
// name in the texts ("/proc/self/fd/{N}", shell/files.h), when they are
// open: a child given such a path must hold the same descriptor.
std::vector<int> named_descriptors(const std::vector<std::string>& texts) {
  constexpr std::string_view kFolder = "/proc/self/fd/";
  std::vector<int> found;
  for (const std::string& text : texts)
    for (size_t at = text.find(kFolder); at != std::string::npos; at = text.find(kFolder, at + 1)) {
      // A path may stand anywhere in the text ("--out=/proc/self/fd/5/x"):
      // read from where it starts.
      std::optional<int> fd = reached_descriptor(text.substr(at));
      if (fd && *fd > 2 && ::fcntl(*fd, F_GETFD) != -1 && std::find(found.begin(), found.end(), *fd) == found.end())
        found.push_back(*fd);
    }
  return found;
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
  const int* kept;       // descriptors that stay open across exec
  size_t kept_count;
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
    write_record(plan.watchdog, GroupRecord{static_cast<int32_t>(::getpid()), plan.death_signal});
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
  // A group the watchdog watches is ended by it, with what the group
  // started outside it (setsid), which it finds through the group: were
  // the child itself ended as we end, what it started would go to init
  // first, where nothing tells it apart. Any other child ends by its death
  // signal, sent as we end.
  const bool by_watchdog = plan.own_group && plan.watchdog >= 0;
  if (!by_watchdog && ::prctl(PR_SET_PDEATHSIG, plan.death_signal) != 0) fail(errno);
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
  for (size_t i = 0; i < plan.kept_count; ++i)
    if (::fcntl(plan.kept[i], F_SETFD, 0) != 0) fail(errno);
  if (plan.cwd && ::chdir(plan.cwd) != 0) fail(errno);
  ::sigprocmask(SIG_SETMASK, plan.mask, nullptr);
  ::execvpe(plan.argv[0], plan.argv, plan.envp);
  report_and_end(plan.report, errno);
}

}  // namespace

BasicResult<Child, std::string> start_child(const std::vector<std::string>& argv, const ChildOptions& options) {
  ignore_sigpipe_once();
  become_subreaper_once();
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
  // A path reached through one of our descriptors reaches the same folder
  // in the child only with that descriptor kept open under its number.
  std::vector<std::string> named(argv);
  named.insert(named.end(), options.env.begin(), options.env.end());
  named.push_back(options.cwd.string());
  const std::vector<int> kept = named_descriptors(named);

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
                report[1],
                kept.data(),
                kept.size()};
  pid_t pid;
  int fork_error = 0;
  {
    std::lock_guard<std::mutex> guard(started_lock);
    pid = ::fork();
    if (pid == 0) exec_child(plan);
    if (pid < 0) fork_error = errno;
    if (pid > 0) started_children().insert(pid);
  }
  // Its group is made on both sides, so that it is there before either of
  // us goes on (a signal to our group must not reach it).
  if (pid > 0 && options.own_group) ::setpgid(pid, pid);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // Told from here too: a watchdog started afresh since the fork has not
  // heard it from the child.
  if (pid > 0 && watched >= 0) tell_watchdog(pid, options.death_signal);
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

namespace {

// A descriptor that becomes readable once the process has ended (a pidfd);
// -1 where the system has none.
int process_end_fd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  return -1;
}

// Reads the descriptor into the sink: what it holds now, without waiting
// for more (`wait` false), or to its end.
void read_pipe(int fd, const std::function<void(std::string_view)>& sink, bool wait) {
  int flags = ::fcntl(fd, F_GETFL);
  int wanted = wait ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  if (flags >= 0 && flags != wanted) ::fcntl(fd, F_SETFL, wanted);
  char buf[16384];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got > 0) {
      if (sink) sink(std::string_view(buf, static_cast<size_t>(got)));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return;
  }
}

// What the waits do with the child's output and error pipes: each piece
// read goes to its sink (none: dropped).
struct PipeSinks {
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> err;
};

// Reads the child's output and error pipes until the child itself has
// ended, then what they hold at that moment, and closes them: a program it
// left running (in the background, holding a copy of a pipe) may keep them
// open for good, and its writes are not the child's. With
// `watch_ending_signal`, once the program is asked to end the child is sent
// SIGTERM (and SIGKILL a second later), and its pipes are read on until it
// has ended; the ending signal is returned then, else 0. Where the system
// cannot tell when the child ends, the pipes are read to their end. The
// system's error text of a failed poll goes to `failure`.
int read_until_ended(Child& child, int* fds[2], const PipeSinks& sinks, bool watch_ending_signal,
                     std::string& failure) {
  const std::function<void(std::string_view)>* to[2] = {&sinks.out, &sinks.err};
  int ended_fd = process_end_fd(child.pid());
  int interrupted = 0;
  bool killed = false;
  bool ended = false;
  for (;;) {
    pollfd polled[4];
    int which[2];
    int n = 0;
    for (int i = 0; i < 2; ++i)
      if (*fds[i] >= 0) {
        polled[n] = {*fds[i], POLLIN, 0};
        which[n++] = i;
      }
    int watched = n;
    int end_at = -1, signal_at = -1;
    if (ended_fd >= 0) {
      end_at = watched;
      polled[watched++] = {ended_fd, POLLIN, 0};
    } else if (n == 0) {
      break;
    }
    if (watch_ending_signal && interrupted == 0 && ending_signal_fd() >= 0) {
      signal_at = watched;
      polled[watched++] = {ending_signal_fd(), POLLIN, 0};
    }
    pid_t group = child.own_group() ? -child.pid() : child.pid();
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
    if (signal_at >= 0 && polled[signal_at].revents != 0) {
      // Its pipes are read on, so it cannot block on them while it ends.
      interrupted = ending_signal();
      ::kill(group, SIGTERM);
    }
    for (int k = 0; k < n; ++k) {
      if (polled[k].revents == 0) continue;
      char buf[16384];
      ssize_t got = ::read(polled[k].fd, buf, sizeof buf);
      if (got > 0) {
        if (*to[which[k]]) (*to[which[k]])(std::string_view(buf, static_cast<size_t>(got)));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        close_fd(*fds[which[k]]);
      }
    }
    if (end_at >= 0 && polled[end_at].revents != 0) {
      ended = true;
      break;
    }
  }
  if (ended_fd >= 0) ::close(ended_fd);
  // What the child wrote before it ended is in the pipes by now; without a
  // pidfd they are read to their end.
  for (int i = 0; i < 2; ++i) {
    if (*fds[i] < 0) continue;
    read_pipe(*fds[i], *to[i], !ended);
    close_fd(*fds[i]);
  }
  return interrupted;
}

}  // namespace

BasicResult<ChildOutput, std::string> collect_child(Child& child) {
  child.close_in();
  ChildOutput output;
  int* fds[2] = {&child.out_, &child.err_};
  std::string failure;
  PipeSinks sinks{[&](std::string_view piece) { output.out.append(piece); },
                  [&](std::string_view piece) { output.err.append(piece); }};
  int interrupted = read_until_ended(child, fds, sinks, true, failure);
  BasicResult<ExitStatus, std::string> status = wait_child(child);
  if (interrupted != 0) return interrupted_message(interrupted);
  if (!failure.empty()) return failure;
  if (!status.ok()) return status.error();
  output.status = *status;
  return output;
}

BasicResult<ExitStatus, std::string> wait_child(Child& child, const ErrorPieces& on_error) {
  child.close_in();
  // What the child still writes into our pipes is taken, so it never
  // blocks; its standard error goes to `on_error`.
  if (child.pid_ > 0 && (child.out_ >= 0 || child.err_ >= 0)) {
    int* fds[2] = {&child.out_, &child.err_};
    std::string failure;
    PipeSinks sinks{{}, on_error ? std::function<void(std::string_view)>(on_error) : nullptr};
    (void)read_until_ended(child, fds, sinks, false, failure);
  }
  close_fd(child.out_);
  close_fd(child.err_);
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
  // The program was given its files by our descriptors' paths: the line
  // names them where they are.
  return shown_text(line);
}

}  // namespace vq
