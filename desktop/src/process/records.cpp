#include "process/records.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "process/proc.h"
#include "shell/console.h"
#include "shell/datadir.h"
#include "shell/files.h"

namespace vq {
namespace {

// The bytes the two locks stand on (past the end of the empty file, which
// a lock may).
constexpr off_t kLifeByte = 0;
constexpr off_t kMarkByte = 1;
constexpr size_t kNameDigits = kRecordNameSize - 1;

// The exclusive lock of one byte.
struct flock byte_lock(off_t byte) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return lock;
}

// Takes the exclusive lock on the byte for the open file; false where
// another open file holds it, or the file system keeps no such locks.
bool lock_byte(int fd, off_t byte) {
  struct flock lock = byte_lock(byte);
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether an open file other than this one holds a lock on the byte; true
// where the system cannot tell.
bool byte_locked(int fd, off_t byte) {
  struct flock probe = byte_lock(byte);
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return true;
  return probe.l_type != F_UNLCK;
}

// A name for a record: 16 hexadecimal digits, random (a name taken is
// tried again), so that no two records share one, whatever pid namespace
// their watchdogs run in.
void random_name(char (&name)[kRecordNameSize]) {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    // Early in a boot, before the system has gathered randomness: the time
    // and the pid, mixed.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    bits = static_cast<uint64_t>(now.tv_sec) * 1000000007ULL + static_cast<uint64_t>(now.tv_nsec) +
           (static_cast<uint64_t>(::getpid()) << 40);
    bits ^= bits >> 31;
    bits *= 0x9e3779b97f4a7c15ULL;
    bits ^= bits >> 29;
  }
  for (size_t i = 0; i < kNameDigits; ++i) name[i] = "0123456789abcdef"[(bits >> (4 * i)) & 15];
  name[kNameDigits] = '\0';
}

// A record's name, or its name while its watchdog makes it ("." before it),
// or something else.
enum class NameKind { Other, Record, Unnamed };
NameKind name_kind(const char* name) {
  const char* digits = name[0] == '.' ? name + 1 : name;
  for (size_t i = 0; i < kNameDigits; ++i)
    if (!((digits[i] >= '0' && digits[i] <= '9') || (digits[i] >= 'a' && digits[i] <= 'f'))) return NameKind::Other;
  if (digits[kNameDigits] != '\0') return NameKind::Other;
  return name[0] == '.' ? NameKind::Unnamed : NameKind::Record;
}

// How old a record left unnamed must be before it is taken for one whose
// watchdog was killed as it made it (which takes it a moment).
constexpr time_t kUnnamedAgeSeconds = 60;

// A gone record, claimed by this process (it holds the record's life lock,
// which no other run can take now) and held open for as long as what its
// watchdog held is ended: an open file keeps its inode, so that no other
// file can take its number meanwhile.
struct Claimed {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  char name[kRecordNameSize] = {};
};

// The records whose holders one pass over /proc looks for: the descriptors
// this process may hold open at once are few (1,024 often).
constexpr int kClaimedAtOnce = 256;

// Opens the record of that name and claims it: its descriptor, or -1 where
// its watchdog lives, another run ends it, or it is gone; `full` where this
// process has no descriptor left to open it with.
int claim(int folder, const char* name, struct stat& st, bool& full) {
  const int fd = ::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  full = fd < 0 && (errno == EMFILE || errno == ENFILE);
  if (fd < 0) return -1;
  // Claimed only while it is still the file of that name: a run that ended
  // it before removed it.
  struct stat named;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !lock_byte(fd, kLifeByte) || ::fstat(fd, &st) != 0 ||
      st.st_nlink == 0 || ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != st.st_dev ||
      named.st_ino != st.st_ino) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether a lock line of an open file's /proc entry ("lock:\t1: OFDLCK
// ADVISORY  WRITE -1 fe:00:1234 1 1") is a record's mark: the exclusive
// lock of an open file on the record's second byte alone.
bool is_mark_line(const char* line, const char* end) {
  const char* words[12];
  size_t lengths[12];
  int count = 0;
  for (const char* c = line; c < end && count < 12;) {
    while (c < end && (*c == ' ' || *c == '\t')) ++c;
    if (c == end) break;
    words[count] = c;
    while (c < end && *c != ' ' && *c != '\t') ++c;
    lengths[count] = static_cast<size_t>(c - words[count]);
    ++count;
  }
  auto is = [&](int i, const char* word) {
    return i >= 0 && i < count && ::strlen(word) == lengths[i] && ::memcmp(words[i], word, lengths[i]) == 0;
  };
  if (!is(0, "lock:") || !is(count - 2, "1") || !is(count - 1, "1")) return false;
  bool open_file_lock = false, exclusive = false;
  for (int i = 1; i < count - 2; ++i) {
    open_file_lock = open_file_lock || is(i, "OFDLCK");
    exclusive = exclusive || is(i, "WRITE");
  }
  return open_file_lock && exclusive;
}

// Whether the open file of the process's descriptor (its name in /proc,
// `fd`) holds a record's mark, as /proc tells with the descriptor the locks
// its own open file holds.
bool holds_mark(int proc, pid_t pid, const char* fd) {
  char path[64];
  char* out = put_decimal(path, static_cast<unsigned long long>(pid));
  for (const char* c = "/fdinfo/"; *c != '\0';) *out++ = *c++;
  for (const char* c = fd; *c != '\0' && out < path + sizeof path - 1;) *out++ = *c++;
  *out = '\0';
  const int info = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
  if (info < 0) return false;
  char text[4096];
  size_t size = 0;
  for (ssize_t got; size < sizeof text && (got = ::read(info, text + size, sizeof text - size)) > 0;)
    size += static_cast<size_t>(got);
  ::close(info);
  for (size_t at = 0; at < size;) {
    size_t line_end = at;
    while (line_end < size && text[line_end] != '\n') ++line_end;
    if (is_mark_line(text + at, text + line_end)) return true;
    at = line_end + 1;
  }
  return false;
}

// Whether the process holds the marked open file of one of the records: a
// descriptor of it that is the record's file (which no other file can be
// while the record is held open), and whose open file holds the mark.
bool holds_a_claimed_record(int proc, pid_t pid, const Claimed* claimed, int count) {
  char path[40];
  char* out = put_decimal(path, static_cast<unsigned long long>(pid));
  for (const char* c = "/fd"; *c != '\0';) *out++ = *c++;
  *out = '\0';
  const int fds = ::openat(proc, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fds < 0) return false;
  bool holds = false;
  each_entry(fds, [&](const char* fd) {
    unsigned long long number;
    struct stat st;
    if (holds || !name_number(fd, number) || ::fstatat(fds, fd, &st, 0) != 0 || !S_ISREG(st.st_mode)) return;
    for (int i = 0; i < count; ++i)
      if (claimed[i].device == st.st_dev && claimed[i].inode == st.st_ino) {
        holds = holds_mark(proc, pid, fd);
        break;
      }
  });
  ::close(fds);
  return holds;
}

// A descriptor of the process (a pidfd), which names it and no other,
// whatever process takes its pid once it has ended; -1 where the system
// has none.
int process_descriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

bool kill_by_descriptor(int process) {
#ifdef SYS_pidfd_send_signal
  return ::syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0) == 0;
#else
  (void)process;
  return false;
#endif
}

// How many killed processes are waited for by their descriptors at once;
// past them, the marks are looked at again a while.
constexpr int kWaitedAtOnce = 256;
// How long the killed are given to end: a killed process needs the
// processor a moment to end, which a busy machine may give it only after
// seconds; one stuck in the kernel, on a file system that does not answer,
// may take longer still: its record is left for a later run.
constexpr int kEndWaitMs = 10000;

// Waits for the processes to end (their descriptors, which are closed);
// whether all have ended in time.
bool wait_for_ends(int* processes, int count) {
  int left = count;
  pollfd polled[kWaitedAtOnce];
  for (int i = 0; i < count; ++i) polled[i] = {processes[i], POLLIN, 0};
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  while (left > 0) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (spent >= kEndWaitMs) break;
    const int ready = ::poll(polled, static_cast<nfds_t>(count), static_cast<int>(kEndWaitMs - spent));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < count && ready > 0; ++i)
      if (polled[i].fd >= 0 && polled[i].revents != 0) {
        polled[i].fd = -1;
        --left;
      }
  }
  for (int i = 0; i < count; ++i) ::close(processes[i]);
  return left == 0;
}

// Removes the claimed records that no open file holds the mark of any
// more, and lets go of them; how many are left.
int remove_unheld(int folder, Claimed* claimed, int count) {
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (byte_locked(claimed[i].fd, kMarkByte)) {
      claimed[kept++] = claimed[i];
      continue;
    }
    ::unlinkat(folder, claimed[i].name, 0);
    ::close(claimed[i].fd);
  }
  return kept;
}

// Ends every process that holds the marked open file of one of the
// claimed records, round after round while any does (what one starts as
// it is found holds it too), each round one pass over /proc; removes the
// records once nothing holds their mark, and lets go of them all. A record
// still held once a round finds no holder it may signal is held where this
// process cannot see (another pid namespace) or cannot signal: it is left
// for a run that can; so is one whose killed holders take long to end.
void end_holders(int folder, Claimed* claimed, int count) {
  const pid_t me = proc_self();
  for (int round = 0; round < 64 && count > 0; ++round) {
    int killed[kWaitedAtOnce];
    int waiting = 0;
    bool signalled = false;
    each_process([&](pid_t pid, int proc) {
      if (pid == me || !holds_a_claimed_record(proc, pid, claimed, count)) return;
      // Looked at again once it is held by its descriptor: its pid may
      // have passed to another process since.
      const int process = process_descriptor(pid);
      if (process < 0) return;
      if (holds_a_claimed_record(proc, pid, claimed, count) && kill_by_descriptor(process)) {
        signalled = true;
        if (waiting < kWaitedAtOnce) {
          killed[waiting++] = process;
          return;
        }
      }
      ::close(process);
    });
    // A killed process lets go of its files as it ends; one that does not
    // end in time would hold every round up.
    const bool ended = wait_for_ends(killed, waiting);
    count = remove_unheld(folder, claimed, count);
    if (!signalled || !ended) break;
    if (waiting == kWaitedAtOnce) ::poll(nullptr, 0, 20);
  }
  for (int i = 0; i < count; ++i) ::close(claimed[i].fd);
}

// Seconds since 1970 now.
time_t now_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

}  // namespace

bool make_record(int folder, WatchdogRecord& record) {
  record = WatchdogRecord{};
  if (folder < 0) return false;
  char unnamed[kRecordNameSize + 1];
  int life = -1;
  for (int tries = 0; tries < 8 && life < 0; ++tries) {
    random_name(record.name);
    unnamed[0] = '.';
    ::memcpy(unnamed + 1, record.name, kRecordNameSize);
    life = ::openat(folder, unnamed, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (life < 0 && errno != EEXIST) break;
  }
  if (life < 0) {
    record = WatchdogRecord{};
    return false;
  }
  const int mark = ::openat(folder, unnamed, O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  // Both locks are taken before a run can see it by its name (a run passes
  // over a record being made for a minute).
  bool named = mark >= 0 && lock_byte(life, kLifeByte) && lock_byte(mark, kMarkByte);
  if (named && ::renameat2(folder, unnamed, folder, record.name, RENAME_NOREPLACE) != 0)
    named = errno == EINVAL && ::renameat(folder, unnamed, folder, record.name) == 0;
  if (!named) {
    ::unlinkat(folder, unnamed, 0);
    ::close(life);
    if (mark >= 0) ::close(mark);
    record = WatchdogRecord{};
    return false;
  }
  record.life = life;
  record.mark = mark;
  return true;
}

void remove_record(int folder, const char* name) {
  if (folder >= 0 && name != nullptr && name_kind(name) == NameKind::Record) ::unlinkat(folder, name, 0);
}

void end_what_gone_watchdogs_held(int folder) {
  if (folder < 0) return;
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  const time_t now = now_seconds();
  Claimed claimed[kClaimedAtOnce];
  int count = 0;
  each_entry(listing, [&](const char* name) {
    const NameKind kind = name_kind(name);
    if (kind == NameKind::Other) return;
    struct stat st;
    // One not named yet is its watchdog's while it makes it; one left so for
    // a minute is one whose watchdog was killed as it made it, and nothing
    // ever held it.
    if (kind == NameKind::Unnamed &&
        (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_ctime > now - kUnnamedAgeSeconds))
      return;
    bool full = false;
    int fd = claim(folder, name, st, full);
    if (fd < 0 && full && count > 0) {
      end_holders(folder, claimed, count);
      count = 0;
      fd = claim(folder, name, st, full);
    }
    if (fd < 0) return;
    if (kind == NameKind::Unnamed || !byte_locked(fd, kMarkByte)) {
      // Nothing holds what it marked: there is nothing to end.
      ::unlinkat(folder, name, 0);
      ::close(fd);
      return;
    }
    if (count == kClaimedAtOnce) {
      end_holders(folder, claimed, count);
      count = 0;
    }
    Claimed& c = claimed[count++];
    c.fd = fd;
    c.device = st.st_dev;
    c.inode = st.st_ino;
    ::memcpy(c.name, name, kRecordNameSize);
  });
  ::close(listing);
  if (count > 0) end_holders(folder, claimed, count);
}

int held_folder() {
  static const int folder = [] {
    const std::filesystem::path& data = data_dir();
    // Where there is no data folder (refused, not made, no home folder),
    // data_dir has said so, and what is lost with it.
    std::error_code ec;
    if (data.empty() || !std::filesystem::is_directory(data, ec)) return -1;
    const std::filesystem::path held = data / "held";
    std::optional<std::string> why;
    BasicResult<Unit, std::string> made = make_folders(held, 0700);
    if (!made.ok()) why = made.error();
    if (!why) why = data_dir_refusal(held);
    int fd = -1;
    if (!why) {
      BasicResult<int, std::string> opened = open_folder_on_way(held);
      if (opened.ok())
        fd = *opened;
      else
        why = opened.error();
    }
    if (why)
      print_message_line(stderr, "VELQOR keeps no records of its watchdogs in " + shown_name(held) + ": " + *why +
                                     "; " + kKilledRunsLeftoversNotEnded);
    return fd;
  }();
  return folder;
}

void end_what_killed_watchdogs_held() {
  static std::mutex ending;
  std::lock_guard<std::mutex> guard(ending);
  end_what_gone_watchdogs_held(held_folder());
}

}  // namespace vq
