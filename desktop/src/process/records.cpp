#include "process/records.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "process/proc.h"
#include "shell/console.h"
#include "shell/crash.h"
#include "shell/datadir.h"
#include "shell/files.h"
#include "shell/threads.h"

namespace vq {
namespace {

// The steps a sweep of gone records has taken (an entry of the folder, a
// process looked at, a moment of waiting for the killed to end): a sweep
// that takes none for a while is held by a file system that does not
// answer. Lock-free, so that a watchdog may count too.
std::atomic<uint64_t> sweep_steps{0};
void step() { sweep_steps.fetch_add(1, std::memory_order_relaxed); }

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
  // The file as /proc names it in a lock's line: its file system's device
  // numbers and its inode number.
  unsigned long dev_major = 0, dev_minor = 0;
  unsigned long long inode = 0;
  char name[kRecordNameSize] = {};
};

// The records whose holders one pass over /proc looks for: the descriptors
// this process may hold open at once are few (1,024 often).
constexpr int kClaimedAtOnce = 256;

// Whether the file is one a watchdog of this user made: a plain file of
// the user's own, under one name (its record's). A file another process
// put there under a record's name (a hard link to a file of theirs, which
// a process of the user may hold locked) is no record: nothing is ended
// for it.
bool made_by_a_watchdog(const struct stat& st, uid_t me) {
  return S_ISREG(st.st_mode) && st.st_uid == me && st.st_nlink == 1;
}

// Takes the lock on the byte for the open file, exclusive where the file
// is open for writing, shared where it could only be opened for reading
// (a records folder that cannot be written): either is had only where no
// other open file holds the byte exclusively.
bool claim_byte(int fd, off_t byte, bool writable) {
  struct flock lock = byte_lock(byte);
  if (!writable) lock.l_type = F_RDLCK;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Opens the record of that name and claims it: its descriptor, or -1 where
// its watchdog lives, another run ends it, it is gone, or it is no record;
// `full` where this process has no descriptor left to open it with.
int claim(int folder, const char* name, struct stat& st, bool& full) {
  int fd = ::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  bool writable = fd >= 0;
  // In a folder that cannot be written, a record is still claimed, to end
  // what its watchdog held; it cannot be removed.
  if (fd < 0 && (errno == EROFS || errno == EACCES))
    fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  full = fd < 0 && (errno == EMFILE || errno == ENFILE);
  if (fd < 0) return -1;
  // Claimed only while it is still the file of that name: a run that ended
  // it before removed it.
  struct stat named;
  const uid_t me = ::geteuid();
  if (::fstat(fd, &st) != 0 || !made_by_a_watchdog(st, me) || !claim_byte(fd, kLifeByte, writable) ||
      ::fstat(fd, &st) != 0 || !made_by_a_watchdog(st, me) ||
      ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != st.st_dev ||
      named.st_ino != st.st_ino) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What a lock line of an open file's /proc entry ("lock:\t1: OFDLCK
// ADVISORY  WRITE -1 fe:00:1234 1 1") tells of the lock: whose it is, what
// it locks (the file's device and inode numbers) and which bytes.
struct LockLine {
  bool open_file_lock = false;  // held by an open file (OFDLCK), not a process
  bool exclusive = false;       // WRITE
  unsigned long dev_major = 0, dev_minor = 0;
  unsigned long long inode = 0;
  bool one_byte_at_1 = false;   // the second byte alone
};

// Reads a number in the base from the text up to `end`, which it must
// reach or stop at `stop`; false for anything else.
bool read_in_base(const char*& c, const char* end, unsigned base, char stop, unsigned long long& value) {
  const char* start = c;
  value = 0;
  for (; c < end && *c != stop; ++c) {
    unsigned digit;
    if (*c >= '0' && *c <= '9')
      digit = static_cast<unsigned>(*c - '0');
    else if (base == 16 && *c >= 'a' && *c <= 'f')
      digit = static_cast<unsigned>(*c - 'a' + 10);
    else
      return false;
    value = value * base + digit;
  }
  return c > start;
}

bool read_lock_line(const char* line, const char* end, LockLine& lock) {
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
  if (!is(0, "lock:") || count < 5) return false;
  lock = LockLine{};
  for (int i = 1; i < count - 3; ++i) {
    lock.open_file_lock = lock.open_file_lock || is(i, "OFDLCK");
    lock.exclusive = lock.exclusive || is(i, "WRITE");
  }
  lock.one_byte_at_1 = is(count - 2, "1") && is(count - 1, "1");
  // "{major}:{minor}:{inode}", the first two in hexadecimal.
  const char* c = words[count - 3];
  const char* word_end = c + lengths[count - 3];
  unsigned long long dev_major, dev_minor;
  if (!read_in_base(c, word_end, 16, ':', dev_major) || c++ == word_end ||
      !read_in_base(c, word_end, 16, ':', dev_minor) ||
      c++ == word_end || !read_in_base(c, word_end, 10, '\0', lock.inode))
    return false;
  lock.dev_major = static_cast<unsigned long>(dev_major);
  lock.dev_minor = static_cast<unsigned long>(dev_minor);
  return true;
}

// Calls `visit` with each lock line of the open file's /proc entry (its
// "fdinfo", open at `info`, which it closes), as /proc lists with each
// descriptor the locks of its own open file, never another's.
template <typename Visit>
void each_lock_line(int info, Visit visit) {
  if (info < 0) return;
  char text[4096];
  size_t size = 0;
  for (ssize_t got; size < sizeof text && (got = ::read(info, text + size, sizeof text - size)) > 0;)
    size += static_cast<size_t>(got);
  ::close(info);
  for (size_t at = 0; at < size;) {
    size_t line_end = at;
    while (line_end < size && text[line_end] != '\n') ++line_end;
    LockLine lock;
    if (read_lock_line(text + at, text + line_end, lock)) visit(lock);
    at = line_end + 1;
  }
}

// Whether the open file of the process's descriptor (its name in /proc,
// `fd`) holds the mark of one of the claimed records: the exclusive lock of
// an open file on the second byte alone, of a file that is the record's.
// /proc tells it without a look at the file itself, which may stand on a
// file system that does not answer.
bool holds_mark(int proc, pid_t pid, const char* fd, const Claimed* claimed, int count) {
  char path[64];
  char* out = put_decimal(path, static_cast<unsigned long long>(pid));
  for (const char* c = "/fdinfo/"; *c != '\0';) *out++ = *c++;
  for (const char* c = fd; *c != '\0' && out < path + sizeof path - 1;) *out++ = *c++;
  *out = '\0';
  bool holds = false;
  each_lock_line(::openat(proc, path, O_RDONLY | O_CLOEXEC), [&](const LockLine& lock) {
    if (!lock.open_file_lock || !lock.exclusive || !lock.one_byte_at_1) return;
    for (int i = 0; i < count; ++i)
      if (claimed[i].dev_major == lock.dev_major && claimed[i].dev_minor == lock.dev_minor &&
          claimed[i].inode == lock.inode)
        holds = true;
  });
  return holds;
}

// Whether the link of a descriptor (what /proc gives as its path) ends in
// the name of one of the claimed records: the only descriptors whose locks
// are looked at. Reading the link looks at no file system but /proc.
bool named_as_claimed(const char* link, const Claimed* claimed, int count) {
  const char* name = link;
  for (const char* c = link; *c != '\0'; ++c)
    if (*c == '/') name = c + 1;
  for (int i = 0; i < count; ++i)
    if (::strcmp(name, claimed[i].name) == 0) return true;
  return false;
}

// Whether the process holds the marked open file of one of the records: a
// descriptor of it named as the record (the record is held open, so its
// inode number is no other file's meanwhile) whose open file holds the
// record's mark. Nothing but /proc is looked at: no file a descriptor
// leads to (on a file system that may not answer).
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
    char link[512];
    if (holds || !name_number(fd, number)) return;
    const ssize_t got = ::readlinkat(fds, fd, link, sizeof link - 1);
    if (got <= 0) return;
    link[got] = '\0';
    if (named_as_claimed(link, claimed, count)) holds = holds_mark(proc, pid, fd, claimed, count);
  });
  ::close(fds);
  return holds;
}

// The claimed record's file as a lock's line names it: from the line of
// the claim's own lock on it, else from its status.
void identify(Claimed& c, const struct stat& st) {
  char path[48] = "/proc/self/fdinfo/";
  *put_decimal(path + 18, static_cast<unsigned long long>(c.fd)) = '\0';
  bool found = false;
  each_lock_line(::open(path, O_RDONLY | O_CLOEXEC), [&](const LockLine& lock) {
    if (found) return;
    c.dev_major = lock.dev_major;
    c.dev_minor = lock.dev_minor;
    c.inode = lock.inode;
    found = true;
  });
  if (found) return;
  c.dev_major = gnu_dev_major(st.st_dev);
  c.dev_minor = gnu_dev_minor(st.st_dev);
  c.inode = st.st_ino;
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
constexpr long kEndWaitMs = 10000;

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
    // Waiting for the killed is no file system that does not answer.
    step();
    const long slice = std::min(kEndWaitMs - spent, 250L);
    const int ready = ::poll(polled, static_cast<nfds_t>(count), static_cast<int>(slice));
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
      step();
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
  // Processes are signalled by what /proc says of them: only where its
  // numbers are this namespace's own.
  if (folder < 0 || !proc_view().own()) return;
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  const time_t now = now_seconds();
  Claimed claimed[kClaimedAtOnce];
  int count = 0;
  each_entry(listing, [&](const char* name) {
    step();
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
    ::memcpy(c.name, name, kRecordNameSize);
    identify(c, st);
  });
  ::close(listing);
  if (count > 0) end_holders(folder, claimed, count);
}

namespace {

// How long a sweep of the records, or the opening of their folder, may go
// without a step before the folder's file system is taken for one that
// does not answer (a network server that has gone, a FUSE server held
// still): the run goes on without it.
constexpr auto kSilentAfter = std::chrono::seconds(5);

// Runs the work on a thread of its own and waits for it for as long as it
// takes steps; false where it took none for kSilentAfter: it is left where
// it is held, and may end some time.
bool done_in_time(std::function<void()> work) {
  struct Shared {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
  };
  auto shared = std::make_shared<Shared>();
  BasicResult<Unit, std::string> started = start_worker_thread([shared, work] {
    run_guarded(work);
    std::lock_guard<std::mutex> guard(shared->lock);
    shared->done = true;
    shared->ended.notify_all();
  });
  if (!started.ok()) {
    // No thread to spare: the work is done here, however long it takes.
    run_guarded(work);
    return true;
  }
  uint64_t seen = sweep_steps.load(std::memory_order_relaxed);
  auto last_step = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> guard(shared->lock);
  while (!shared->done) {
    shared->ended.wait_for(guard, std::chrono::milliseconds(100));
    const uint64_t steps = sweep_steps.load(std::memory_order_relaxed);
    const auto now = std::chrono::steady_clock::now();
    if (steps != seen) {
      seen = steps;
      last_step = now;
    } else if (!shared->done && now - last_step >= kSilentAfter) {
      return false;
    }
  }
  return true;
}

// The records folder of this run: looked for once, and given up on once
// its file system does not answer.
struct RecordsFolder {
  std::mutex lock;  // one opening or sweep at a time
  bool looked = false;
  bool silent = false;
  int fd = -1;
  std::filesystem::path path;
};
RecordsFolder& records_folder() {
  static auto* records = new RecordsFolder();
  return *records;
}

// What opening the records folder found.
struct Opened {
  int fd = -1;
  std::optional<std::string> why;           // why no records are kept there, where none are
  std::optional<std::string> not_writable;  // why none are made there, where it is read all the same
};

// Makes and opens the folder of the records ("held" in the data folder).
void open_records_folder(const std::filesystem::path& held, Opened& opened) {
  BasicResult<Unit, std::string> made = make_folders(held, 0700);
  if (!made.ok()) opened.why = made.error();
  if (!opened.why) opened.why = data_dir_refusal(held);
  if (opened.why) return;
  BasicResult<int, std::string> folder = open_folder_on_way(held);
  if (!folder.ok()) {
    opened.why = folder.error();
    return;
  }
  opened.fd = *folder;
  // A folder that cannot be written (a read-only mount over it) keeps no
  // records of this run's watchdogs; the records there are ended all the
  // same where their locks can be taken.
  if (::faccessat(opened.fd, ".", W_OK, AT_EACCESS) != 0) opened.not_writable = std::strerror(errno);
}

// Gives the records folder up for the rest of the run: its file system
// does not answer. Standard error says so once.
void give_up_silent(RecordsFolder& records) {
  records.silent = true;
  print_message_line(stderr, "VELQOR skipped ending what runs killed outright (kill -9) left running: the folder " +
                                 shown_name(records.path) +
                                 " does not answer, and this run keeps no records of its watchdogs there");
}

int held_folder_locked(RecordsFolder& records) {
  if (records.silent) return -1;
  if (records.looked) return records.fd;
  records.looked = true;
  const std::filesystem::path& data = data_dir();
  // Where there is no data folder (refused, not made, no home folder),
  // data_dir has said so, and what is lost with it.
  std::error_code ec;
  if (data.empty() || !std::filesystem::is_directory(data, ec)) return -1;
  records.path = data / "held";
  auto opened = std::make_shared<Opened>();
  if (!done_in_time([opened, held = records.path] { open_records_folder(held, *opened); })) {
    give_up_silent(records);
    return -1;
  }
  if (std::optional<std::string> why = opened->why ? opened->why : opened->not_writable)
    print_message_line(stderr, "VELQOR keeps no records of its watchdogs in " + shown_name(records.path) + ": " +
                                   *why + "; " + kKilledRunsLeftoversNotEnded);
  records.fd = opened->fd;
  return records.fd;
}

}  // namespace

int held_folder() {
  RecordsFolder& records = records_folder();
  std::lock_guard<std::mutex> guard(records.lock);
  return held_folder_locked(records);
}

void end_what_killed_watchdogs_held() {
  RecordsFolder& records = records_folder();
  std::lock_guard<std::mutex> guard(records.lock);
  const int folder = held_folder_locked(records);
  if (folder < 0) return;
  // A number read from a /proc of another pid namespace names another
  // process here, or none: nothing is signalled by it.
  if (!proc_view().own()) {
    static std::once_flag said;
    std::call_once(said, [] {
      print_message_line(stderr,
                         "VELQOR leaves what runs killed outright (kill -9) left running to a run that sees its own "
                         "/proc: the /proc here belongs to another pid namespace");
    });
    return;
  }
  if (!done_in_time([folder] { end_what_gone_watchdogs_held(folder); })) give_up_silent(records);
}

}  // namespace vq
