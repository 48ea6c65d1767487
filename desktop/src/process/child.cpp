#include "process/child.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "base/unicode.h"
#include "process/proc.h"
#include "process/records.h"
#include "shell/files.h"
#include "shell/programs.h"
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

// The watchdog: a process of its own between this process and each
// child of its own group. It starts the child, is its parent, and is the
// subreaper of all the child starts: whatever the child's programs leave
// running as they end (a program run in the background, with setsid, by a
// child of theirs that has ended: a double fork) comes to it, never to
// init, where nothing would tell it apart. When the child ends, it ends
// what the child left in its group and everything it holds, and ends as
// the child ended (its exit code, or the same signal), so that this process
// sees the child's own end. When this process ends, however it ends (also
// by SIGKILL), it gives the child's group its death signal and ends
// everything it holds, stubborn ones by SIGKILL. It knows this process's end
// by a descriptor of it (a pidfd), which reads as ended only once this
// process has wholly ended: nothing is held still before, so no group is
// left orphaned with a stopped member (which the system would send SIGHUP).
//
// It runs this program's file afresh under a name of its own
// ("velqor-watchdog", its whole command line), so that a search for this
// program by its command line (pkill -f) does not end it with this process,
// which it is there to outlive. A signal that asks it to end (SIGTERM,
// SIGINT, SIGHUP, SIGQUIT) goes on to the child's group. Should it be
// killed itself, the child gets its death signal, and what it held comes to
// this process, the subreaper of its watchdogs, which ends it at once.
// Each costs what a start of this program costs: about 15 MB resident, most
// of it the pages of the program's libraries, which it shares with this
// process.
constexpr char kWatchdogName[] = "velqor-watchdog";
// The environment entry that tells a watchdog what it watches:
// "{mark}{child},{death signal},{program},{descriptors},{record}", the last
// its record's name (process/records.h), empty where it keeps none.
constexpr char kWatchdogMark[] = "VELQOR_WATCHDOG=";
// The watchdog's descriptors of this process and of its child (pidfds),
// which read as ended once the process has ended; where none could be had
// (their bit of "descriptors" is not set), the ends are looked for now and
// then. And the write end of a pipe whose read end we hold, on which a
// watchdog says that it ends in order: one whose pipe ends without a word
// was killed (and what it held came to us). And the folder of the records,
// and its own open file of its record, which holds the record's life for
// as long as the watchdog lives. And the write end of a pipe whose read end
// we hold, on which it tells the child's own end (its wait status) before
// it reaps the child: the child's end is known from the child, whatever
// becomes of the watchdog after it (one stopped then, and killed, cannot
// pass it on).
constexpr int kProgramEnd = 3;
constexpr int kChildEnd = 4;
constexpr int kWatchdogLife = 5;
constexpr int kHeldFolder = 6;
constexpr int kRecordLife = 7;
constexpr int kChildStatus = 8;
// Room for the mark, its four numbers and the record's name.
constexpr size_t kWatchdogEntrySize = 96;
// How long a group given a death signal other than SIGKILL has to end in
// order before it is killed.
constexpr int kDeathGraceMs = 5000;

// The processes a watchdog holds at most: far more than a child of this
// program ever starts.
constexpr int kHeldProcesses = 4096;

// Sends the signal to the process /proc lists as `listed`, whose /proc
// folder is open at `folder`: by that folder, which names it whatever its
// number is here; by the number only on a system that cannot signal by a
// folder (before Linux 5.1), and only where /proc is this namespace's own.
bool signal_listed(int folder, pid_t listed, int sig, const ProcView& view) {
  if (signal_process_folder(folder, sig)) return true;
  return errno == ENOSYS && view.own() && ::kill(listed, sig) == 0;
}

// Every process below this one (whose parent is this one, or one of those
// found), found in /proc and held still (SIGSTOP) as it is found, so that
// none starts another unseen before all are ended; round after round until
// a round finds no more. A process whose parent ends comes to this one (its
// subreaper) and is found in a later round. The numbers are /proc's, which
// need not be this namespace's: a process is signalled through its /proc
// folder, never by its number here. Nothing is found where /proc does not
// list this process. System calls and the stack only.
int hold_still_all_below(const ProcView& view, pid_t* found, int most) {
  auto in = [](const pid_t* pids, int n, pid_t pid) {
    for (int i = 0; i < n; ++i)
      if (pids[i] == pid) return true;
    return false;
  };
  const pid_t me = view.self;
  if (me <= 0) return 0;
  int held = 0;
  for (int round = 0; round < 64; ++round) {
    bool more = false;
    if (!each_process([&](pid_t pid, int proc) {
          if (pid == me || held == most || in(found, held, pid)) return;
          // Its folder names the process whose parent is looked at, and
          // the one held still.
          const int folder = open_process_folder(proc, pid);
          if (folder < 0) return;
          ProcStat stat;
          if (read_proc_stat_at(folder, stat) && (stat.parent == me || in(found, held, stat.parent))) {
            found[held++] = pid;
            signal_listed(folder, pid, SIGSTOP, view);
            more = true;
          }
          ::close(folder);
        }))
      return held;
    if (!more) break;
  }
  return held;
}

// Kills every process below this one, held still first. One held still
// keeps its number until it is killed: it cannot end, and once killed it
// waits for a parent that is held still too, or for this process, to reap
// it.
void kill_all_below(const ProcView& view) {
  pid_t found[kHeldProcesses];
  int held = hold_still_all_below(view, found, kHeldProcesses);
  const int proc = held > 0 ? ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  for (int i = 0; i < held && proc >= 0; ++i) {
    const int folder = open_process_folder(proc, found[i]);
    if (folder < 0) continue;
    signal_listed(folder, found[i], SIGKILL, view);
    ::close(folder);
  }
  if (proc >= 0) ::close(proc);
}

// Reaps every child of this process, killing what still runs below it
// (one that began in the moment before it was held, say), until none is
// left; where /proc does not list this process, what it cannot see is not
// waited for.
void reap_all_below(const ProcView& view) {
  for (int round = 0; round < 4000; ++round) {
    pid_t reaped;
    while ((reaped = ::waitpid(-1, nullptr, WNOHANG)) > 0) {
    }
    if (reaped < 0 && errno != EINTR) return;  // no child is left
    if (view.self <= 0) return;
    kill_all_below(view);
    ::poll(nullptr, 0, 5);
  }
}

// Reaps what came to this process and has ended, but the child, whose end
// is taken apart (`ended`, the child left unreaped); whether the child has
// ended.
bool reap_ended_but(pid_t child, siginfo_t& ended) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
    if (info.si_pid == 0) return false;
    if (info.si_pid == child) {
      ended = info;
      return true;
    }
    ::waitpid(info.si_pid, nullptr, WNOHANG);
  }
}
bool reap_ended_but(pid_t child) {
  siginfo_t ended{};
  return reap_ended_but(child, ended);
}

// The wait status (as waitpid gives it) of an end that waitid told.
int wait_status_of(const siginfo_t& ended) {
  if (ended.si_code == CLD_EXITED) return (ended.si_status & 0xff) << 8;
  return (ended.si_status & 0x7f) | (ended.si_code == CLD_DUMPED ? 0x80 : 0);
}

// Ends this process as the wait status says its child ended: by the same
// exit code, or by the same signal (without a core file of its own).
[[noreturn]] void end_as(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    struct rlimit none {};
    ::setrlimit(RLIMIT_CORE, &none);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::kill(::getpid(), sig);
    ::_exit(128 + sig);
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// A watchdog's whole life, once its child has started; `record` is the
// name of its record in the folder `held` (empty: it keeps none), and it
// tells its child's end on `tell_end` (-1: nowhere). It may run in a copy
// of a process that had threads, so it calls only what is safe there:
// system calls, and memory on its own stack.
[[noreturn]] void keep_watch(pid_t child, int death_signal, pid_t program, int program_end, int child_end,
                             int life, int held, const char* record, int tell_end) {
  // How /proc names what runs below it: by its own numbers, or by those of
  // another pid namespace's /proc, through which it is reached all the same.
  const ProcView view = proc_view();
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, nullptr);
  sigset_t taken;
  sigemptyset(&taken);
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&taken, sig);
  const int signals = ::signalfd(-1, &taken, SFD_NONBLOCK | SFD_CLOEXEC);
  for (;;) {
    pollfd polled[3];
    int n = 0, at_program = -1, at_signals = -1;
    if (program_end >= 0) {
      at_program = n;
      polled[n++] = {program_end, POLLIN, 0};
    }
    if (child_end >= 0) polled[n++] = {child_end, POLLIN, 0};
    if (signals >= 0) {
      at_signals = n;
      polled[n++] = {signals, POLLIN, 0};
    }
    // An end that no descriptor tells is looked for now and then.
    const bool told = program_end >= 0 && (child_end >= 0 || signals >= 0);
    if (::poll(polled, static_cast<nfds_t>(n), told ? -1 : 100) < 0 && errno != EINTR) ::poll(nullptr, 0, 100);
    if (at_signals >= 0 && polled[at_signals].revents != 0) {
      signalfd_siginfo info;
      while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        // The child is not reaped before it has ended here: its group's
        // number is still its own.
        if (info.ssi_signo != SIGCHLD) ::kill(-child, static_cast<int>(info.ssi_signo));
    }
    if (siginfo_t ended{}; reap_ended_but(child, ended)) {
      // Its end is told first, while the child is not reaped: should this
      // watchdog be stopped from here on, and killed, the child's end is
      // known all the same (or, untold, the child comes to be reaped by
      // this process's parent).
      if (tell_end >= 0) {
        const int32_t status = wait_status_of(ended);
        (void)!::write(tell_end, &status, sizeof status);
      }
      // What it left in its group is ended while its pid, the group's
      // number, is still its own (it is not reaped yet); then what it left
      // outside it.
      ::kill(-child, SIGKILL);
      kill_all_below(view);
      int status = 0;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      reap_all_below(view);
      remove_record(held, record);
      if (life >= 0) (void)!::write(life, "", 1);
      end_as(status);
    }
    const bool program_ended =
        (at_program >= 0 && polled[at_program].revents != 0) || ::getppid() != program;
    if (!program_ended) continue;
    ::kill(-child, death_signal);
    if (death_signal != SIGKILL)
      for (int waited = 0; waited < kDeathGraceMs && !reap_ended_but(child); waited += 20) ::poll(nullptr, 0, 20);
    ::kill(-child, SIGKILL);
    kill_all_below(view);
    reap_all_below(view);
    remove_record(held, record);
    // The run's other watchdogs may have been killed with it: what they
    // held is ended too.
    end_what_gone_watchdogs_held(held);
    ::_exit(0);
  }
}

// Reads a decimal number from the text up to `end`; false for anything else.
bool read_number(const char*& text, char end, long& value) {
  value = 0;
  const char* start = text;
  while (*text >= '0' && *text <= '9') value = value * 10 + (*text++ - '0');
  if (text == start || *text != end) return false;
  if (end != '\0') ++text;
  return true;
}

// A program started under the watchdog's name, with its entry, is a
// watchdog: it watches its child and this process's end. Run before
// anything else of the program.
__attribute__((constructor(101))) void run_as_watchdog(int argc, char** argv, char** envp) {
  if (argc != 1 || argv == nullptr || argv[0] == nullptr || std::strcmp(argv[0], kWatchdogName) != 0) return;
  const size_t mark = std::strlen(kWatchdogMark);
  for (char** e = envp; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, kWatchdogMark, mark) != 0) continue;
    const char* text = *e + mark;
    long child, signal, program, ends;
    if (!read_number(text, ',', child) || !read_number(text, ',', signal) || !read_number(text, ',', program) ||
        !read_number(text, ',', ends) || child <= 0 || program <= 0)
      return;
    ::prctl(PR_SET_NAME, kWatchdogName);
    // What is left is its record's name.
    keep_watch(static_cast<pid_t>(child), static_cast<int>(signal), static_cast<pid_t>(program),
               (ends & 1) ? kProgramEnd : -1, (ends & 2) ? kChildEnd : -1, (ends & 4) ? kWatchdogLife : -1,
               (ends & 8) ? kHeldFolder : -1, text, (ends & 32) ? kChildStatus : -1);
  }
}

// A descriptor that becomes readable once the process has ended (a pidfd),
// closed on exec; -1 where the system has none. System calls only.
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
// it; see end_left_behind. A watchdog that is killed leaves what it held
// to this process so.
void become_subreaper_once() {
  static std::once_flag once;
  std::call_once(once, [] { ::prctl(PR_SET_CHILD_SUBREAPER, 1); });
}

// The children of this process that it did not start itself: what its
// children started and left running (or ended and left unreaped), which
// came to it when their parents ended, or when a watchdog that held them
// was killed. This process starts programs only through start_child, so
// every other child is such an orphan, whatever its environment holds (a
// program run with `setsid env -i` keeps nothing of what it was started
// with).
//
// /proc may name processes by the numbers of another pid namespace (a run
// in a namespace of its own without a /proc of its own): a child is known
// by its parent there, and taken by its pid here, which its NSpid line
// gives; one this namespace does not see is none of ours.
std::vector<pid_t> left_behind() {
  std::vector<pid_t> found;
  const ProcView view = proc_view();
  if (view.self <= 0) return found;
  each_process([&](pid_t listed, int proc) {
    pid_t here = 0;
    if (view.own()) {
      pid_t parent = 0;
      if (parent_of(listed, parent) && parent == view.self) here = listed;
    } else if (const int folder = open_process_folder(proc, listed); folder >= 0) {
      ProcStat stat;
      if (read_proc_stat_at(folder, stat) && stat.parent == view.self) here = pid_here(folder, listed, view);
      ::close(folder);
    }
    if (here <= 0) return;
    std::lock_guard<std::mutex> guard(started_lock);
    if (started_children().count(here) == 0) found.push_back(here);
  });
  return found;
}

// Kills the processes, children of this one, and reaps them.
void end_and_reap(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) ::kill(pid, SIGKILL);
  for (pid_t pid : pids)
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Held while orphans are found and reaped: two threads that reaped the same
// one could reap a child started since under its number.
std::mutex sweeping;

// Ends what the children left behind, and what that left in turn as it
// ended (it comes to this process then), until nothing is left.
void end_left_behind() {
  std::lock_guard<std::mutex> guard(sweeping);
  for (int round = 0; round < 64; ++round) {
    std::vector<pid_t> found = left_behind();
    if (found.empty()) return;
    end_and_reap(found);
  }
}

// The watchdogs running now, which a thread of this process watches: a
// watchdog that has been killed leaves its child (which its death signal
// ends) and all it held to this process, which ends them at once, whether
// or not anything waits for that child now.
struct WatchedWatchdog {
  // The read end of the pipe on which it says that it ends in order; -1
  // once it has closed without a word (the watchdog was killed).
  int life = -1;
  // Its descriptor (a pidfd), which reads as ended once it has wholly
  // ended; -1 where the system has none. Its pipe closes as it begins to
  // end, before what it held has come to this process: a killed watchdog's
  // processes are looked for once this reads as ended.
  int ended = -1;
};
std::mutex watched_lock;
std::vector<WatchedWatchdog>* watched = nullptr;
int watcher_wake = -1;  // written to when a watchdog is added

void watch_watchdogs(int wake) {
  for (;;) {
    std::vector<pollfd> polled{{wake, POLLIN, 0}};
    {
      std::lock_guard<std::mutex> guard(watched_lock);
      for (const WatchedWatchdog& w : *watched) polled.push_back({w.life >= 0 ? w.life : w.ended, POLLIN, 0});
    }
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (polled[0].revents != 0) {
      char bytes[64];
      if (::read(wake, bytes, sizeof bytes) == 0) return;
    }
    bool killed = false;
    for (size_t i = 1; i < polled.size(); ++i) {
      if (polled[i].revents == 0) continue;
      const int fd = polled[i].fd;
      std::lock_guard<std::mutex> guard(watched_lock);
      auto w = std::find_if(watched->begin(), watched->end(), [fd](const WatchedWatchdog& w) {
        return w.life >= 0 ? w.life == fd : w.ended == fd;
      });
      if (w == watched->end()) continue;
      if (w->life == fd) {
        char word;
        ssize_t got;
        while ((got = ::read(fd, &word, 1)) < 0 && errno == EINTR) {
        }
        ::close(fd);
        w->life = -1;
        // Killed: what it held is looked for once it has wholly ended.
        if (got == 0 && w->ended >= 0) continue;
        killed = killed || got == 0;
      } else {
        killed = true;
      }
      if (w->ended >= 0) ::close(w->ended);
      watched->erase(w);
    }
    if (killed) {
      end_left_behind();
      end_what_killed_watchdogs_held();
    }
  }
}

// Watches a watchdog by the read end of its pipe and its pidfd (or -1),
// which it takes.
void watch_watchdog(int life, int ended) {
  static std::once_flag once;
  std::call_once(once, [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    watched = new std::vector<WatchedWatchdog>();
    watcher_wake = fds[1];
    std::thread(watch_watchdogs, fds[0]).detach();
  });
  if (watcher_wake < 0) {
    ::close(life);
    if (ended >= 0) ::close(ended);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(watched_lock);
    watched->push_back({life, ended});
  }
  char byte = 1;
  (void)!::write(watcher_wake, &byte, 1);
}

// Whether the watchdog is stopped (SIGSTOP, as a loaded machine may hold
// it still, or a tracer's stop): its own stop, as waiting for it tells
// (left to be told again), whatever number /proc gives it; a tracer's stop
// shows only in /proc, looked at where its numbers are ours.
bool watchdog_stopped(pid_t watchdog) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(watchdog), &info, WSTOPPED | WNOHANG | WNOWAIT) == 0 &&
      info.si_pid == watchdog && info.si_code == CLD_STOPPED)
    return true;
  ProcStat stat;
  return proc_view().own() && read_proc_stat(watchdog, stat) && stat.state == 't';
}

// Whether the watchdog has told the child's end.
bool end_told(const ProgramWatch& watch) {
  int waiting = 0;
  return watch.told >= 0 && ::ioctl(watch.told, FIONREAD, &waiting) == 0 &&
         waiting >= static_cast<int>(sizeof(int32_t));
}

// Kills the watchdog when it is stopped once the child it watches has
// ended, which it would otherwise hold for as long as it stays stopped:
// what it held comes to this process (its subreaper) and is ended. A
// watchdog tells the child's end before it reaps the child: where it has
// not told it, the child, a zombie it did not reap, comes to be reaped
// here. Whether it was killed.
bool take_over_stopped_watchdog(pid_t watchdog, ProgramWatch& watch) {
  if (watch.taken_over || !watchdog_stopped(watchdog)) return false;
  if (!end_told(watch)) {
    // Not one of the orphans that are ended and reaped unseen.
    std::lock_guard<std::mutex> guard(started_lock);
    started_children().insert(watch.program);
    watch.reaped_here = true;
  }
  ::kill(watchdog, SIGKILL);
  watch.taken_over = true;
  return true;
}

// The child's end as its watchdog told it; none where it did not.
std::optional<int> told_end(const ProgramWatch& watch) {
  int32_t status = 0;
  if (watch.told < 0) return std::nullopt;
  ssize_t got;
  while ((got = ::read(watch.told, &status, sizeof status)) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof status)) return std::nullopt;
  return status;
}

// How often a stopped watchdog is looked for once its child has ended.
constexpr int kStoppedWatchdogLookMs = 100;

// Waits for the watchdog to end, killing it should it be stopped once its
// child has ended (take_over_stopped_watchdog).
void wait_for_watchdog(pid_t watchdog, ProgramWatch& watch) {
  if (watch.end < 0 || watch.taken_over) return;
  const int ended = process_end_fd(watchdog);
  if (ended < 0) return;
  bool program_ended = false;
  for (;;) {
    pollfd polled[2] = {{ended, POLLIN, 0}, {watch.end, POLLIN, 0}};
    int ready = ::poll(polled, program_ended ? 1 : 2, program_ended ? kStoppedWatchdogLookMs : -1);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && polled[0].revents != 0) break;
    if (ready > 0 && !program_ended && polled[1].revents != 0) program_ended = true;
    if (program_ended) take_over_stopped_watchdog(watchdog, watch);
  }
  ::close(ended);
}

// Reaps the child (retrying on EINTR); its wait status, or the error number.
// A child of its own group is its watchdog, which has ended what the child
// left in its group and outside it; should it have been killed first, what
// it held came to this process, and is ended now, while the watchdog's pid,
// its group's number, is still its own (it is not reaped yet). What came to
// this process from any child is ended too, as is what that left running.
// A watchdog that was killed because it was stopped (`watch`) gives the
// child's own end, which came to this process.
int reap(pid_t pid, bool own_group, int& status, ProgramWatch* watch = nullptr) {
  int program_status = 0;
  bool program_reaped = false;
  if (own_group) {
    if (watch != nullptr) wait_for_watchdog(pid, *watch);
    siginfo_t info{};
    int waited;
    while ((waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT)) != 0 && errno == EINTR) {
    }
    if (watch != nullptr && watch->reaped_here) {
      // Untold when it was stopped, the child is ours once it has ended
      // (unless, let go meanwhile, it told and reaped it after all).
      pid_t r;
      while ((r = ::waitpid(watch->program, &program_status, 0)) < 0 && errno == EINTR) {
      }
      program_reaped = r == watch->program;
      std::lock_guard<std::mutex> guard(started_lock);
      started_children().erase(watch->program);
    }
    std::lock_guard<std::mutex> guard(sweeping);
    std::vector<pid_t> behind = left_behind();
    if (waited == 0) ::kill(-pid, SIGKILL);
    end_and_reap(behind);
  }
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
  end_left_behind();
  if (watch != nullptr && watch->taken_over) end_what_killed_watchdogs_held();
  // The child's own end, as the watchdog told it, or as the child came to
  // be reaped here; the watchdog's only where neither tells it (one killed
  // before its child ended, which its death signal ended).
  if (std::optional<int> told = watch != nullptr ? told_end(*watch) : std::nullopt)
    status = *told;
  else if (program_reaped)
    status = program_status;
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
    : pid_(other.pid_),
      program_(other.program_),
      in_(other.in_),
      out_(other.out_),
      err_(other.err_),
      own_group_(other.own_group_),
      watch_(other.watch_) {
  other.pid_ = other.program_ = -1;
  other.in_ = other.out_ = other.err_ = -1;
  other.watch_ = ProgramWatch{};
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
  close_fd(watch_.end);
  close_fd(watch_.told);
}

void Child::close_in() { close_fd(in_); }

namespace {

// What the new processes do between fork and exec. Only calls that are safe
// in the child of a threaded process (no allocation, no locks) are made
// here; everything they need was made before the fork. What they have to
// say goes back through the report pipe, a record in one write (which a
// pipe never splits): the program's pid, from its watchdog, or the error
// number of a start that failed, after which the process ends.
struct StartRecord {
  int32_t kind;
  int32_t value;
};
constexpr int32_t kStartFailed = 0;
constexpr int32_t kProgramStarted = 1;

struct ExecPlan {
  char** argv;
  char** envp;
  // The file to run: found on the PATH (find_on_path) for a bare name, or
  // the interpreter the run starts (program_start).
  const char* program;
  // For a program file that is no binary and names no interpreter: the
  // shell, the file, then the arguments (as a start by the PATH runs it).
  char** script_argv;
  const char* cwd;     // null: stay
  int streams[3];      // the descriptor for each standard stream, or -1
  bool own_group;      // started in a group of its own, under a watchdog
  int death_signal;
  pid_t parent;
  const sigset_t* mask;  // the signal mask to run the program with
  int report;            // write end of the report pipe (close-on-exec)
  const int* kept;       // descriptors that stay open across exec
  size_t kept_count;
  char* watchdog_entry;  // room (kWatchdogEntrySize) for the watchdog's own environment entry
  char** watchdog_envp;  // the watchdog's environment: that entry, then ours
  int life;              // the write end of the watchdog's pipe (close-on-exec), or -1
  int held;              // the folder of the watchdogs' records (close-on-exec), or -1
  int told;              // the write end of the pipe of the child's end (close-on-exec), or -1
};

void report_record(int report, int32_t kind, int32_t value) {
  StartRecord record{kind, value};
  (void)!::write(report, &record, sizeof record);
}

[[noreturn]] void report_and_end(int report, int error) {
  report_record(report, kStartFailed, error);
  ::_exit(127);
}

// Our handlers are not the program's: every caught signal gets its default
// action back before signals are let in again (exec would do the same, but
// a signal may come before it). SIGPIPE, which we ignore, too.
void default_caught_signals() {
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
}

// The program itself: its streams, the descriptors it keeps, its folder and
// its signal mask, then exec.
[[noreturn]] void run_program(const ExecPlan& plan) {
  auto fail = [&](int error) { report_and_end(plan.report, error); };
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
  ::execve(plan.program, plan.argv, plan.envp);
  if (errno == ENOEXEC) ::execve(plan.script_argv[0], plan.script_argv, plan.envp);
  report_and_end(plan.report, errno);
}

// A child that stays in our group: it ends by its death signal, sent as we
// end.
[[noreturn]] void exec_child(const ExecPlan& plan) {
  default_caught_signals();
  if (::prctl(PR_SET_PDEATHSIG, plan.death_signal) != 0) report_and_end(plan.report, errno);
  // We may have ended before the line above took effect.
  if (::getppid() != plan.parent) ::_exit(127);
  run_program(plan);
}

// A child of its own group: this new process becomes its watchdog, starts
// it, tells us its pid, and then watches it (keep_watch), under the
// watchdog's name.
[[noreturn]] void start_under_watchdog(const ExecPlan& plan) {
  auto fail = [&](int error) { report_and_end(plan.report, error); };
  // A group of its own: a signal to our group (a terminal's Ctrl-C, a kill
  // of the whole job) reaches neither it nor the child, which we end in
  // order.
  if (::setpgid(0, 0) != 0) fail(errno);
  default_caught_signals();
  // What the child starts comes to it as it is orphaned, before anything
  // of the child's runs.
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) fail(errno);
  const int program_end = process_end_fd(plan.parent);
  // We may have ended before it was had.
  if (::getppid() != plan.parent) ::_exit(127);
  const pid_t me = ::getpid();
  // Its record (process/records.h): the child, and every program the child
  // starts, hold its marked open file, so that what it holds can be found
  // should it be killed with us.
  WatchdogRecord record;
  (void)make_record(plan.held, record);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setpgid(0, 0) != 0) fail(errno);
    // Should its watchdog be killed, the child ends with it (what it held
    // comes to us, who end it).
    if (::prctl(PR_SET_PDEATHSIG, plan.death_signal) != 0) fail(errno);
    if (::getppid() != me) ::_exit(127);
    // A copy that stays open across exec, above the standard streams.
    if (record.mark >= 0) (void)::fcntl(record.mark, F_DUPFD, 3);
    run_program(plan);
  }
  if (record.mark >= 0) ::close(record.mark);
  if (child < 0) {
    remove_record(plan.held, record.name);
    fail(errno);
  }
  // Made on both sides, so that it is there before either goes on.
  ::setpgid(child, child);
  const int child_end = process_end_fd(child);
  report_record(plan.report, kProgramStarted, child);
  // It keeps nothing of ours open but the two ends it watches (a reader of
  // a pipe the child was given must see its end when the child ends, and a
  // reader of our output when we end), its life's pipe, the folder of the
  // records, its own open file of its record and the pipe it tells the
  // child's end on.
  constexpr int kKept = 6;
  const int kept[kKept] = {program_end, child_end, plan.life, plan.held, record.life, plan.told};
  const int places[kKept] = {kProgramEnd, kChildEnd, kWatchdogLife, kHeldFolder, kRecordLife, kChildStatus};
  int moved[kKept];
  for (int i = 0; i < kKept; ++i) moved[i] = kept[i] >= 0 ? ::fcntl(kept[i], F_DUPFD, 10) : -1;
  if (int null = ::open("/dev/null", O_RDWR | O_CLOEXEC); null >= 0)
    for (int i = 0; i < 3; ++i) ::dup2(null, i);
  int ends = 0;
  // Placed by dup2, they stay open across exec.
  for (int i = 0; i < kKept; ++i) {
    if (moved[i] >= 0 && ::dup2(moved[i], places[i]) == places[i])
      ends |= 1 << i;
    else
      ::close(places[i]);
  }
  // A record whose life it could not keep would be taken for gone, and
  // what its child holds ended: it is removed (and so never seen again)
  // while its life is still held.
  if (record.life >= 0 && (ends & 16) == 0) {
    remove_record(plan.held, record.name);
    record.name[0] = '\0';
  }
  if (::close_range(kChildStatus + 1, ~0U, 0) != 0)
    for (int fd = kChildStatus + 1; fd < 65536; ++fd) ::close(fd);
  char* out = plan.watchdog_entry;
  for (const char* c = kWatchdogMark; *c != '\0';) *out++ = *c++;
  for (long number : {static_cast<long>(child), static_cast<long>(plan.death_signal),
                      static_cast<long>(plan.parent)}) {
    out = put_decimal(out, static_cast<unsigned long long>(number));
    *out++ = ',';
  }
  out = put_decimal(out, static_cast<unsigned long long>(ends));
  *out++ = ',';
  for (const char* c = record.name; *c != '\0';) *out++ = *c++;
  *out = '\0';
  // execve takes its strings as char*, and only reads them.
  static char* const argv[] = {const_cast<char*>(kWatchdogName), nullptr};
  ::execve("/proc/self/exe", argv, plan.watchdog_envp);
  // Without the program's file (no /proc), this copy watches all the same.
  ::prctl(PR_SET_NAME, kWatchdogName);
  keep_watch(child, plan.death_signal, plan.parent, (ends & 1) ? kProgramEnd : -1, (ends & 2) ? kChildEnd : -1,
             (ends & 4) ? kWatchdogLife : -1, (ends & 8) ? kHeldFolder : -1, record.name,
             (ends & 32) ? kChildStatus : -1);
}

}  // namespace

BasicResult<Child, std::string> start_child(const std::vector<std::string>& argv, const ChildOptions& options) {
  ignore_sigpipe_once();
  become_subreaper_once();
  if (argv.empty() || argv[0].empty()) return system_error(ENOENT);
  // A bare name is looked up here, only in the PATH's folders that no other
  // user may change: the start's own search would take a relative entry, or
  // a folder anyone may write in, as readily as any.
  std::filesystem::path named_program = argv[0];
  if (is_bare_program_name(argv[0])) {
    std::optional<PathProgram> found = find_on_path(argv[0]);
    if (!found) return system_error(ENOENT);
    if (found->refusal) return shown_name(found->path) + " is not run: " + *found->refusal;
    named_program = found->path;
  } else if (named_program.is_relative() && !options.cwd.empty()) {
    // The program judged is the one in this process's folder, wherever the
    // child works.
    std::error_code ec;
    named_program = std::filesystem::absolute(named_program, ec);
  }
  // Its interpreters are judged, and one named through env is found here,
  // as the run's own lookups find it.
  BasicResult<ProgramStart, std::string> started = program_start(named_program, argv[0]);
  if (!started.ok()) return shown_name(named_program) + " is not run: " + started.error();
  const std::string program_file = started->file.string();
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
  args.reserve(started->words.size() + argv.size());
  for (const std::string& w : started->words) args.push_back(const_cast<char*>(w.c_str()));
  for (size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<char*>(argv[i].c_str()));
  args.push_back(nullptr);
  static char shell[] = "/bin/sh";
  std::vector<char*> script_args{shell, const_cast<char*>(program_file.c_str())};
  script_args.insert(script_args.end(), args.begin() + 1, args.end());
  // The child searches only the folders this run's own lookups take: a
  // program it starts by a bare name (an interpreter named through `env`)
  // is one the run would start.
  std::string search_path = "PATH=" + program_search_path();
  auto names_path = [](std::string_view entry) { return entry.starts_with("PATH="); };
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (!names_path(*e)) env.push_back(*e);
  for (const std::string& e : options.env)
    if (!names_path(e)) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(search_path.data());
  env.push_back(nullptr);
  // A path reached through one of our descriptors reaches the same folder
  // in the child only with that descriptor kept open under its number.
  std::vector<std::string> named(argv);
  named.insert(named.end(), started->words.begin(), started->words.end());
  named.push_back(program_file);
  named.insert(named.end(), options.env.begin(), options.env.end());
  named.push_back(options.cwd.string());
  const std::vector<int> kept = named_descriptors(named);

  // The watchdog's environment: its own entry (written by it, once it
  // knows its child's pid), then ours, so that it loads as we do.
  std::vector<char> watchdog_entry(kWatchdogEntrySize, '\0');
  std::vector<char*> watchdog_env{watchdog_entry.data()};
  for (char** e = environ; *e != nullptr; ++e) watchdog_env.push_back(*e);
  watchdog_env.push_back(nullptr);
  // What the watchdogs of killed runs held is ended before another starts.
  int held = -1;
  if (options.own_group) {
    end_what_killed_watchdogs_held();
    held = held_folder();
  }
  int report[2], life[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0) {
    int error = errno;
    close_all();
    return system_error(error);
  }
  if (options.own_group && ::pipe2(life, O_CLOEXEC) != 0) life[0] = life[1] = -1;
  // The child's end, told by its watchdog: read only once the watchdog has
  // ended, without waiting.
  int told[2] = {-1, -1};
  if (options.own_group && ::pipe2(told, O_CLOEXEC | O_NONBLOCK) != 0) told[0] = told[1] = -1;
  sigset_t all, old;
  sigfillset(&all);
  // No handler of ours may run in the new process before it has put the
  // default actions back.
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  ExecPlan plan{args.data(),
                env.data(),
                program_file.c_str(),
                script_args.data(),
                options.cwd.empty() ? nullptr : options.cwd.c_str(),
                {ends[0].theirs, ends[1].theirs, ends[2].theirs},
                options.own_group,
                options.death_signal,
                ::getpid(),
                &old,
                report[1],
                kept.data(),
                kept.size(),
                watchdog_entry.data(),
                watchdog_env.data(),
                life[1],
                held,
                told[1]};
  pid_t pid;
  int fork_error = 0;
  {
    std::lock_guard<std::mutex> guard(started_lock);
    pid = ::fork();
    if (pid == 0) {
      if (plan.own_group) start_under_watchdog(plan);
      exec_child(plan);
    }
    if (pid < 0) fork_error = errno;
    if (pid > 0) started_children().insert(pid);
  }
  // Its group is made on both sides, so that it is there before either of
  // us goes on (a signal to our group must not reach it).
  if (pid > 0 && options.own_group) ::setpgid(pid, pid);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::close(report[1]);
  close_fd(life[1]);
  close_fd(told[1]);
  for (StreamEnds& e : ends) close_fd(e.theirs);
  if (pid < 0) {
    ::close(report[0]);
    close_fd(life[0]);
    close_fd(told[0]);
    close_all();
    return system_error(fork_error);
  }
  // A watchdog killed at any time from now on leaves what it held to us.
  // (Its pidfd is taken while it is surely ours: it is not reaped yet.)
  if (life[0] >= 0) watch_watchdog(life[0], process_end_fd(pid));
  // The report pipe closes at the program's exec (and its watchdog's); an
  // error number on it is a start that failed.
  int error = 0;
  pid_t program = options.own_group ? -1 : pid;
  for (;;) {
    StartRecord record;
    ssize_t got = ::read(report[0], &record, sizeof record);
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(sizeof record)) break;
    if (record.kind == kStartFailed) error = record.value;
    if (record.kind == kProgramStarted) program = record.value;
  }
  ::close(report[0]);
  // A watchdog that ended before it could start the program started none.
  if (error == 0 && program <= 0) error = ECHILD;
  if (error != 0) {
    int status;
    (void)reap(pid, options.own_group, status);
    close_all();
    close_fd(told[0]);
    return system_error(error);
  }
  Child child;
  child.pid_ = pid;
  child.program_ = program;
  child.in_ = ends[0].ours;
  child.out_ = ends[1].ours;
  child.err_ = ends[2].ours;
  child.own_group_ = options.own_group;
  if (options.own_group) {
    child.watch_.program = program;
    child.watch_.told = told[0];
    child.watch_.end = process_end_fd(program);
    // The pid is surely the child's while its watchdog is its parent (it
    // is not reaped yet); /proc says so where its numbers are ours.
    pid_t parent = 0;
    if (child.watch_.end >= 0 && proc_view().own() && (!parent_of(program, parent) || parent != pid))
      close_fd(child.watch_.end);
  }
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
// ended (the process waited for, `waited`: the child, or its watchdog,
// which ends as the child ends), then what they hold at that moment, and
// closes them: a program it left running (in the background, holding a
// copy of a pipe) may keep them open for good, and its writes are not the
// child's. With `watch_ending_signal`, once the program is asked to end
// the child is sent SIGTERM (through its watchdog, which passes it to the
// child's group) and SIGKILL a second later (a killed watchdog takes its
// child with it), and its pipes are read on until it has ended; the ending
// signal is returned then, else 0. Where the system cannot tell when the
// child ends, the pipes are read to their end. The system's error text of
// a failed poll goes to `failure`.
int read_until_ended(pid_t waited, bool own_group, ProgramWatch& watch, int* fds[2], const PipeSinks& sinks,
                     bool watch_ending_signal, std::string& failure) {
  const std::function<void(std::string_view)>* to[2] = {&sinks.out, &sinks.err};
  int ended_fd = process_end_fd(waited);
  int interrupted = 0;
  bool killed = false;
  bool ended = false;
  // The child's own end, which a stopped watchdog would not pass on.
  bool program_ended = watch.end < 0 || watch.taken_over;
  std::chrono::steady_clock::time_point kill_at;
  for (;;) {
    pollfd polled[5];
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
    int program_at = -1;
    if (!program_ended && ended_fd >= 0) {
      program_at = watched;
      polled[watched++] = {watch.end, POLLIN, 0};
    }
    pid_t group = own_group ? -waited : waited;
    // A child that outlives SIGTERM by a second is killed; once the child
    // has ended, its watchdog is looked at now and then.
    const bool looking = program_ended && !watch.taken_over && watch.end >= 0 && ended_fd >= 0;
    int wait_ms = -1;
    if (interrupted != 0 && !killed) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kill_at - std::chrono::steady_clock::now());
      wait_ms = static_cast<int>(std::max<int64_t>(0, left.count()));
    }
    if (looking) wait_ms = wait_ms < 0 ? kStoppedWatchdogLookMs : std::min(wait_ms, kStoppedWatchdogLookMs);
    int ready = ::poll(polled, static_cast<nfds_t>(watched), wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      failure = system_error(errno);
      break;
    }
    if (program_at >= 0 && polled[program_at].revents != 0) program_ended = true;
    if (looking) take_over_stopped_watchdog(waited, watch);
    if (interrupted != 0 && !killed && std::chrono::steady_clock::now() >= kill_at) {
      ::kill(group, SIGKILL);
      killed = true;
      continue;
    }
    if (ready == 0) continue;
    if (signal_at >= 0 && polled[signal_at].revents != 0) {
      // Its pipes are read on, so it cannot block on them while it ends.
      interrupted = ending_signal();
      kill_at = std::chrono::steady_clock::now() + std::chrono::seconds(1);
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
  int interrupted = read_until_ended(child.pid_, child.own_group_, child.watch_, fds, sinks, true, failure);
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
    (void)read_until_ended(child.pid_, child.own_group_, child.watch_, fds, sinks, false, failure);
  }
  close_fd(child.out_);
  close_fd(child.err_);
  if (child.pid_ <= 0) return system_error(ECHILD);
  int status = 0;
  int err = reap(child.pid_, child.own_group_, status, &child.watch_);
  child.pid_ = child.program_ = -1;
  close_fd(child.watch_.end);
  close_fd(child.watch_.told);
  child.watch_ = ProgramWatch{};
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

void end_what_killed_runs_left() { end_what_killed_watchdogs_held(); }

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
