#include "process/proc.h"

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

bool read_proc_stat(pid_t pid, ProcStat& stat) {
  char path[40] = "/proc/";
  char* end = put_decimal(path + 6, static_cast<unsigned long long>(pid));
  for (const char* tail = "/stat"; *tail != '\0';) *end++ = *tail++;
  *end = '\0';
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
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

}  // namespace vq
