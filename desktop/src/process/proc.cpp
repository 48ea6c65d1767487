#include "process/proc.h"

#include <errno.h>

namespace vq {

char* put_decimal(char* out, unsigned long long value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

bool name_number(const char* name, unsigned long long& value) {
  value = 0;
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9') return false;
    value = value * 10 + static_cast<unsigned long long>(*name - '0');
  }
  return true;
}

namespace {

// Reads the stat line from the open file, which it closes.
bool read_stat_file(int fd, ProcStat& stat) {
  if (fd < 0) return false;
  // The name (at most 16 bytes, in brackets) comes early: 50 numbers
  // follow it.
  char line[1024];
  ssize_t got = ::read(fd, line, sizeof line - 1);
  ::close(fd);
  if (got <= 0) return false;
  line[got] = '\0';
  char* close = nullptr;
  for (char* c = line; *c != '\0'; ++c)
    if (*c == ')') close = c;
  if (close == nullptr || close[1] != ' ' || close[2] == '\0') return false;
  stat.state = close[2];
  // The fields after the state, from the parent (the 4th) on.
  char* c = close + 3;
  for (int field = 4; field <= 22; ++field) {
    while (*c == ' ') ++c;
    bool negative = *c == '-';
    if (negative) ++c;
    if (*c < '0' || *c > '9') return false;
    unsigned long long value = 0;
    while (*c >= '0' && *c <= '9') value = value * 10 + static_cast<unsigned long long>(*c++ - '0');
    if (field == 4) stat.parent = static_cast<pid_t>(value);
    if (field == 22) stat.start = value;
  }
  return true;
}

// The most pid namespaces a process can be nested in.
constexpr int kMostNamespaces = 33;

// The numbers of the NSpid line of the status file open at the descriptor
// (which it closes), from /proc's namespace down to the process's own;
// how many there are, 0 where the line is not there.
int read_namespace_pids(int fd, pid_t (&pids)[kMostNamespaces]) {
  if (fd < 0) return 0;
  char text[8192];
  size_t size = 0;
  for (ssize_t got; size < sizeof text - 1 && (got = ::read(fd, text + size, sizeof text - 1 - size)) > 0;)
    size += static_cast<size_t>(got);
  ::close(fd);
  text[size] = '\0';
  constexpr char kField[] = "NSpid:";
  for (char* line = text; *line != '\0';) {
    char* end = line;
    while (*end != '\0' && *end != '\n') ++end;
    if (::strncmp(line, kField, sizeof kField - 1) == 0) {
      int count = 0;
      for (char* c = line + sizeof kField - 1; c < end && count < kMostNamespaces;) {
        while (c < end && (*c == ' ' || *c == '\t')) ++c;
        if (c == end || *c < '0' || *c > '9') break;
        unsigned long long value = 0;
        while (c < end && *c >= '0' && *c <= '9') value = value * 10 + static_cast<unsigned long long>(*c++ - '0');
        pids[count++] = static_cast<pid_t>(value);
      }
      return count;
    }
    line = *end == '\0' ? end : end + 1;
  }
  return 0;
}

}  // namespace

bool read_proc_stat(pid_t pid, ProcStat& stat) {
  char path[40] = "/proc/";
  char* end = put_decimal(path + 6, static_cast<unsigned long long>(pid));
  for (const char* tail = "/stat"; *tail != '\0';) *end++ = *tail++;
  *end = '\0';
  return read_stat_file(::open(path, O_RDONLY | O_CLOEXEC), stat);
}

bool read_proc_stat_at(int folder, ProcStat& stat) {
  return read_stat_file(::openat(folder, "stat", O_RDONLY | O_CLOEXEC), stat);
}

bool parent_of(pid_t pid, pid_t& parent) {
  ProcStat stat;
  if (!read_proc_stat(pid, stat)) return false;
  parent = stat.parent;
  return true;
}

pid_t proc_self() {
  char link[32];
  const ssize_t got = ::readlink("/proc/self", link, sizeof link - 1);
  if (got <= 0) return ::getpid();
  link[got] = '\0';
  unsigned long long number;
  return name_number(link, number) && number > 0 ? static_cast<pid_t>(number) : ::getpid();
}

ProcView proc_view() {
  ProcView view;
  char link[32];
  const ssize_t got = ::readlink("/proc/self", link, sizeof link - 1);
  if (got <= 0) return view;
  link[got] = '\0';
  unsigned long long number;
  if (!name_number(link, number) || number == 0) return view;
  view.self = static_cast<pid_t>(number);
  pid_t pids[kMostNamespaces];
  const int count = read_namespace_pids(::open("/proc/self/status", O_RDONLY | O_CLOEXEC), pids);
  if (count > 0) {
    // The last is this process's pid in its own namespace.
    if (pids[count - 1] == ::getpid() && pids[0] == view.self) view.depth = count - 1;
  } else if (view.self == ::getpid()) {
    // A system too old to say: a /proc that names this process by its own
    // pid is taken for this namespace's own, as it always was.
    view.depth = 0;
  }
  return view;
}

pid_t pid_here(int folder, pid_t listed, const ProcView& view) {
  if (view.depth == 0) return listed;
  if (view.depth < 0) return 0;
  pid_t pids[kMostNamespaces];
  const int count = read_namespace_pids(::openat(folder, "status", O_RDONLY | O_CLOEXEC), pids);
  return count > view.depth && pids[0] == listed ? pids[view.depth] : 0;
}

int open_process_folder(int proc, pid_t listed) {
  char name[24];
  *put_decimal(name, static_cast<unsigned long long>(listed)) = '\0';
  return ::openat(proc, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool signal_process_folder(int folder, int sig) {
#ifdef SYS_pidfd_send_signal
  return ::syscall(SYS_pidfd_send_signal, folder, sig, nullptr, 0) == 0;
#else
  (void)folder;
  (void)sig;
  errno = ENOSYS;
  return false;
#endif
}

}  // namespace vq
