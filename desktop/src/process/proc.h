#pragma once
// What /proc tells of the processes that run: a process's stat line, and one
// walk over every process, which the watchdogs (what runs below them) and
// the records of what they hold (who holds a record) share. Everything here
// makes system calls and uses the stack only, so that a process forked from
// one with threads, where nothing else is safe, may call it.
#include <fcntl.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace vq {

// Writes the number's decimal digits at `out`; the end of what it wrote.
char* put_decimal(char* out, unsigned long long value);

// The number a name is made of; false for a name that is not one.
bool name_number(const char* name, unsigned long long& value);

// What the /proc stat line of a process tells of it.
struct ProcStat {
  char state = 0;                // 'R', 'S', 'T' (stopped), 't' (stopped by a tracer), 'Z', ...
  pid_t parent = 0;
  unsigned long long start = 0;  // when it started, in clock ticks since the boot
};

// Reads the process's /proc stat line; false once it has gone.
bool read_proc_stat(pid_t pid, ProcStat& stat);

// The parent of the process; false once it has gone.
bool parent_of(pid_t pid, pid_t& parent);

// This process's pid as /proc names it (/proc may be mounted for another
// pid namespace than this process's own); getpid() where /proc does not
// say.
pid_t proc_self();

// How the /proc mounted here names processes, beside this process's own
// pid namespace. A /proc mounted for another pid namespace (a process put
// in a namespace of its own without a /proc of its own: `unshare -pf`
// without --mount-proc) lists processes by their numbers there, which name
// other processes here, or none: a number read from it is never signalled
// here.
struct ProcView {
  // This process as /proc names it; 0 where /proc does not list it (a
  // /proc of a namespace below this one, or none at all).
  pid_t self = 0;
  // Where this namespace's number stands in a process's NSpid line (the
  // pids of a process from /proc's namespace down to its own): 0 where
  // /proc is this namespace's own, -1 where the system does not say.
  int depth = -1;
  // Whether /proc is this namespace's own: its numbers are this
  // namespace's.
  bool own() const { return self > 0 && depth == 0; }
};

// What /proc is to this process now. System calls and the stack only.
ProcView proc_view();

// The pid, in this process's namespace, of the process /proc lists as
// `listed` (its folder open at `folder`, "/proc/{listed}"); 0 where it
// runs in no namespace this one sees, or the system does not say.
pid_t pid_here(int folder, pid_t listed, const ProcView& view);

// Reads the stat line of the process whose /proc folder is open at the
// descriptor; false once it has gone.
bool read_proc_stat_at(int folder, ProcStat& stat);

// Opens the /proc folder of the process /proc lists as `listed`, which
// names that process and no other for as long as it is open, whatever
// number it has in this namespace (a descriptor the system signals it by);
// -1 once it has gone.
int open_process_folder(int proc, pid_t listed);

// Sends the signal to the process whose /proc folder is open at the
// descriptor (never by a number); false where it has gone, runs in a pid
// namespace this one does not see, or the system cannot signal by a
// descriptor.
bool signal_process_folder(int folder, int sig);

// Calls `visit` with the name of each entry of the folder open at the
// descriptor (read from its start).
template <typename Visit>
void each_entry(int folder, Visit visit) {
  ::lseek(folder, 0, SEEK_SET);
  alignas(8) char entries[8192];
  for (;;) {
    long got = ::syscall(SYS_getdents64, folder, entries, sizeof entries);
    if (got <= 0) return;
    for (long at = 0; at < got;) {
      // struct linux_dirent64: inode, offset, record length, type, name.
      unsigned short length;
      ::memcpy(&length, entries + at + 16, sizeof length);
      visit(static_cast<const char*>(entries + at + 19));
      at += length;
    }
  }
}

// Calls `visit(pid, proc)` for each process in /proc, with `proc` a
// descriptor of /proc for the paths below it ("{pid}/fd"); false where
// /proc cannot be read.
template <typename Visit>
bool each_process(Visit visit) {
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return false;
  each_entry(proc, [&](const char* name) {
    unsigned long long number;
    if (name_number(name, number) && number > 0) visit(static_cast<pid_t>(number), proc);
  });
  ::close(proc);
  return true;
}

}  // namespace vq
