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
