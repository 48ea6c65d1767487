/*
 * Turns native crashes and uncaught exceptions into report files, log lines and text on standard
 * error. install_panic_hook copies the paths and the title into the shared `setup`, then registers
 * on_terminate and on_crash_signal, both of which read `setup` later. The signal path builds its
 * text with Out in fixed buffers and reads /proc/self/maps to name the faulting module; the
 * exception path goes through report_panic and uses ordinary strings. Both take their report file
 * from open_new_report. Stack overflows are recognised only on threads that have run
 * install_thread_crash_stack.
 */
#include "shell/crash.h"

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "shell/datadir.h"
#include "shell/product.h"
#include "shell/renderer.h"

namespace vq {
namespace {

#if defined(__x86_64__)
constexpr const char* kProcessor = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kProcessor = "aarch64";
#else
constexpr const char* kProcessor = "unknown";
#endif

// The most return addresses a backtrace keeps; deeper callers are cut off.
constexpr int kMaxFrames = 64;
constexpr size_t kPathCapacity = 4096;

// Everything the signal handler needs is prepared here at install time, so
// that the handler itself only copies bytes and makes system calls.
struct CrashSetup {
  // Stored last by install_panic_hook, so once report_panic reads true the paths and the title are
  // already filled in.
  std::atomic<bool> installed{false};
  char report_prefix[kPathCapacity] = {};  // "{folder}/crash-"
  char log_file[kPathCapacity] = {};
  // Stays empty when there is no data folder, and mark_renderer_avoided then returns without
  // touching a file.
  char notes_file[kPathCapacity] = {};
  char title[256] = {};
  char process_name[16] = {};  // what unnamed threads inherit as their name
};
CrashSetup setup;

// ---- async-signal-safe text building ----

struct Out {
  char* p;
  char* end;
  void put(char c) {
    if (p < end) *p++ = c;
  }
  void put(const char* s) {
    while (*s) put(*s++);
  }
  void put(std::string_view s) {
    for (char c : s) put(c);
  }
  // Digits come out lowest first into tmp and are copied back in reverse. Sixteen places hold any
  // 64-bit value, and `width` only pads: 5 with width 8 gives 00000005, while a longer value is
  // never cut. The do loop makes zero print one digit.
  void hex(uint64_t v, int width, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[16];
    int n = 0;
    do {
      tmp[n++] = digits[v & 15];
      v >>= 4;
    } while (v != 0);
    for (int i = n; i < width; ++i) put('0');
    while (n > 0) put(tmp[--n]);
  }
  // Works like hex, in base ten; a 64-bit value has at most 20 digits, so 24 places are enough. 42
  // is stored as "24" and written out reversed.
  void decimal(uint64_t v) {
    char tmp[24];
    int n = 0;
    do {
      tmp[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) put(tmp[--n]);
  }
  size_t length(const char* start) const { return static_cast<size_t>(p - start); }
};

// Repeats because write may take only part of the data or be interrupted by a signal before taking
// any. False means that some of the data may already be in the file.
bool write_all(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Cuts the text to capacity - 1 bytes so that the terminator fits; capacity must therefore be at
// least 1.
void copy_text(char* dest, size_t capacity, std::string_view text) {
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

// The fourteen digits of a timestamp (year to second).
void stamp_digits(const char* timestamp, Out& out) {
  for (const char* c = timestamp; *c; ++c)
    if (*c >= '0' && *c <= '9') out.put(*c);
}

// Creates the report file, never replacing one: a second report in the same
// second takes the next free suffix. Returns the descriptor (-1 on failure)
// and leaves the path in `path`; on failure the path is the first name tried.
int open_new_report(const char* timestamp, char (&path)[kPathCapacity]) {
  path[0] = '\0';
  // An empty prefix means no report folder was given; the caller then gets -1 together with an
  // empty path.
  if (setup.report_prefix[0] == '\0') return -1;
  for (unsigned attempt = 1; attempt <= 100; ++attempt) {
    // The end is one byte short of the array, which leaves room for the terminator even when the
    // name is cut.
    Out out{path, path + sizeof path - 1};
    out.put(static_cast<const char*>(setup.report_prefix));
    stamp_digits(timestamp, out);
    // The first attempt has no suffix and the second adds "-2", so the names tried run from the
    // plain one to "-100".
    if (attempt > 1) {
      out.put('-');
      out.decimal(attempt);
    }
    out.put(".log");
    *out.p = '\0';
    // O_EXCL makes the check and the creation one step, so two threads or processes reporting at
    // once cannot get the same file. Mode 0600 lets only the owner read it.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // Only a taken name is worth another suffix; an error such as a missing folder would recur for
    // each of them.
    if (errno != EEXIST) break;
  }
  // The loop may have left a suffixed name in `path`, so the first name is built again for the log
  // line.
  Out out{path, path + sizeof path - 1};
  out.put(static_cast<const char*>(setup.report_prefix));
  stamp_digits(timestamp, out);
  out.put(".log");
  *out.p = '\0';
  return -1;
}

void put_header(Out& out, const char* timestamp) {
  out.put(static_cast<const char*>(setup.title));
  out.put(' ');
  out.put(kProductVersion);
  out.put(" (linux ");
  out.put(kProcessor);
  out.put(")\nrenderer: ");
  if (std::optional<Renderer> r = current_renderer())
    out.put(renderer_name(*r));
  else
    out.put("none yet");
  out.put("\ntime: ");
  out.put(timestamp);
  out.put('\n');
}

// ---- the module that holds an address, from /proc/self/maps ----

// Reads the maps file line by line into a fixed buffer; lines that do not fit
// are skipped.
class MapsReader {
 public:
  // When the open fails, fd_ is -1 and next() returns false at once, so put_module reports an
  // unknown module.
  MapsReader() : fd_(::open("/proc/self/maps", O_RDONLY | O_CLOEXEC)) {}
  ~MapsReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The next line without its "\n"; false at the end.
  bool next(std::string_view& line) {
    while (fd_ >= 0) {
      for (size_t i = start_; i < filled_; ++i) {
        if (buf_[i] == '\n') {
          // The view points into buf_, and the next call may move or overwrite those bytes; a
          // caller that keeps the text has to copy it first.
          line = std::string_view(buf_ + start_, i - start_);
          start_ = i + 1;
          return true;
        }
      }
      // Moves the unfinished line to the front so that the read below has room to complete it.
      // Without free room the read would ask for zero bytes, return 0 and look like the end of the
      // file.
      if (start_ > 0) {
        std::memmove(buf_, buf_ + start_, filled_ - start_);
        filled_ -= start_;
        start_ = 0;
      } else if (filled_ == sizeof buf_) {
        filled_ = 0;  // a line longer than the buffer: drop it
      }
      ssize_t n = ::read(fd_, buf_ + filled_, sizeof buf_ - filled_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      filled_ += static_cast<size_t>(n);
    }
    return false;
  }

 private:
  int fd_;
  char buf_[8192];
  size_t start_ = 0;
  size_t filled_ = 0;
};

// Consumes the leading hex digits from `s` and leaves the rest, so parse_maps_line finds the '-'
// next. Only lowercase letters count, as the kernel writes them; with no digit at the front the
// result is 0 and `s` is unchanged.
uint64_t read_hex(std::string_view& s) {
  uint64_t v = 0;
  while (!s.empty()) {
    char c = s.front();
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) break;
    v = v * 16 + static_cast<uint64_t>(d);
    s.remove_prefix(1);
  }
  return v;
}

struct MapsLine {
  uint64_t start = 0, end = 0;
  std::string_view path;  // empty for anonymous memory
};

// For "1000-2000 r-xp 00000000 08:01 42   /lib/a b.so" this gives start 0x1000, end 0x2000 and the
// path "/lib/a b.so": four fields are skipped, and whatever follows the blanks is the path, inner
// spaces included. The path is a view into `line` and lives no longer than it.
MapsLine parse_maps_line(std::string_view line) {
  MapsLine m;
  m.start = read_hex(line);
  if (!line.empty() && line.front() == '-') line.remove_prefix(1);
  m.end = read_hex(line);
  // perms, offset, device, inode, then the path after blanks
  for (int field = 0; field < 4; ++field) {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty() && line.front() != ' ') line.remove_prefix(1);
  }
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  m.path = line;
  return m;
}

// Writes "{path} (offset 0x{})" or "unknown module".
void put_module(Out& out, uintptr_t address) {
  char path[kPathCapacity];
  size_t path_length = 0;
  {
    MapsReader maps;
    std::string_view line;
    while (maps.next(line)) {
      MapsLine m = parse_maps_line(line);
      if (address >= m.start && address < m.end) {
        // Only paths that begin with '/' count as modules, which leaves out anonymous memory and
        // names such as [heap] or [stack]. The path is copied because the view dies with the
        // reader's buffer.
        if (!m.path.empty() && m.path.front() == '/' && m.path.size() < sizeof path) {
          std::memcpy(path, m.path.data(), m.path.size());
          path_length = m.path.size();
        }
        break;
      }
    }
  }
  if (path_length == 0) {
    out.put("unknown module");
    return;
  }
  // The module's load address is where its first mapping starts.
  std::string_view module(path, path_length);
  // Starting from the address itself makes the offset 0 if the second pass does not meet the path
  // again.
  uint64_t base = address;
  MapsReader maps;
  std::string_view line;
  while (maps.next(line)) {
    MapsLine m = parse_maps_line(line);
    if (m.path == module) {
      base = m.start;
      break;
    }
  }
  out.put(module);
  out.put(" (offset 0x");
  out.hex(address - base, 1, false);
  out.put(')');
}

// ---- renderer.txt from the handler ----

void mark_renderer_avoided(Renderer in_use) {
  static char text[16384];
  size_t length = 0;
  if (setup.notes_file[0] == '\0') return;
  // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting if the name is
  // a pipe. If the open fails, `length` stays 0 and the list starts out empty.
  int fd = ::open(setup.notes_file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    while (length < sizeof text) {
      ssize_t n = ::read(fd, text + length, sizeof text - length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      length += static_cast<size_t>(n);
    }
    ::close(fd);
  }
  Renderer list[64];
  size_t count = 0;
  bool listed = false;
  for_each_avoided_renderer(std::string_view(text, length), [&](Renderer r) {
    // Stops at 63 of the 64 places so that one is left for in_use below.
    if (count < 63) list[count++] = r;
    listed = listed || r == in_use;
  });
  if (!listed) list[count++] = in_use;
  char line[1024];
  Out out{line, line + sizeof line};
  out.put("avoid=");
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out.put(',');
    out.put(renderer_name(list[i]));
  }
  out.put('\n');
  fd = ::open(setup.notes_file, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return;
  write_all(fd, line, out.length(line));
  ::close(fd);
}

// ---- the native crash handler ----

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// The calling thread's stack, for telling a stack overflow from other bad
// accesses.
thread_local uintptr_t stack_low = 0;

// Guesses from the fault's distance to the stack's lowest address: up to 1 MiB below it or less
// than 64 KiB above it counts as an overflow. With stack_low at 0x7f0000200000, that is
// 0x7f0000100000 up to but not including 0x7f0000210000.
bool is_stack_overflow(uintptr_t fault) {
  // Zero means that this thread never recorded its bounds, so its overflows are reported as access
  // violations.
  if (stack_low == 0) return false;
  // The guard region lies just below the stack's lowest address.
  constexpr uintptr_t kBelow = uintptr_t{1} << 20;
  constexpr uintptr_t kAbove = uintptr_t{1} << 16;
  return fault + kBelow >= stack_low && fault < stack_low + kAbove;
}

// Maps the signal, and for SIGFPE its si_code, to the code printed in the report. For SIGSEGV,
// si_addr (the memory touched) decides between stack overflow and access violation, whereas the
// report's address line comes from fault_address.
uint32_t exception_code(int sig, const siginfo_t* info) {
  switch (sig) {
    case SIGSEGV:
      return is_stack_overflow(reinterpret_cast<uintptr_t>(info->si_addr)) ? 0xC00000FDu : 0xC0000005u;
    case SIGBUS: return 0xC0000006u;
    case SIGILL: return 0xC000001Du;
    case SIGABRT: return 0xC0000409u;
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTDIV: return 0xC0000094u;
        case FPE_INTOVF: return 0xC0000095u;
        case FPE_FLTDIV: return 0xC000008Eu;
        case FPE_FLTOVF: return 0xC0000091u;
        case FPE_FLTUND: return 0xC0000093u;
        case FPE_FLTRES: return 0xC000008Fu;
        default: return 0xC0000090u;
      }
  }
  return 0xC0000005u;
}

// The instruction that faulted, as the report's address.
uintptr_t fault_address(const siginfo_t* info, void* context) {
#if defined(__x86_64__)
  if (context) return static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  if (context) return static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#endif
  // Used when there is no context or the processor is neither of the two above. For a bad memory
  // access this is the address touched, not the instruction.
  return reinterpret_cast<uintptr_t>(info->si_addr);
}

// Writes the report, then the log line, then the renderer note, and finally restores the default
// action so that the process ends by the same signal. A failure to open the report stops none of
// the later steps.
void on_crash_signal(int sig, siginfo_t* info, void* context) {
  int saved_errno = errno;
  if (info != nullptr) {
    uint32_t code = exception_code(sig, info);
    uintptr_t address = fault_address(info, context);
    char timestamp[kTimestampCapacity];
    format_utc_timestamp(unix_seconds_now(), timestamp);

    // Static, like the report and log buffers below, so that these large texts take no room on the
    // 256 KiB alternate stack.
    static char module[kPathCapacity + 64];
    Out m{module, module + sizeof module - 1};
    put_module(m, address);
    *m.p = '\0';

    static char report[kPathCapacity + 1024];
    Out out{report, report + sizeof report};
    put_header(out, timestamp);
    out.put("kind: native crash\nexception: 0x");
    out.hex(code, 8, true);
    out.put(' ');
    out.put(exception_kind(code));
    out.put("\naddress: 0x");
    out.hex(address, 1, false);
    out.put("\nmodule: ");
    out.put(static_cast<const char*>(module));
    out.put('\n');

    char path[kPathCapacity];
    int fd = open_new_report(timestamp, path);
    if (fd >= 0) {
      write_all(fd, report, out.length(report));
      ::close(fd);
    }

    // The log line is written whether or not the report was.
    static char line[2 * kPathCapacity + 128];
    Out log{line, line + sizeof line};
    log.put(timestamp);
    log.put(" native crash 0x");
    log.hex(code, 8, true);
    log.put(" in ");
    log.put(static_cast<const char*>(module));
    log.put("; report ");
    log.put(static_cast<const char*>(path));
    log.put('\n');
    append_log_line_raw(setup.log_file, line, log.length(line));

    // Comes last, so the report and the log line have already been attempted if this step fails.
    // When no renderer has been chosen yet there is nothing to avoid.
    if (std::optional<Renderer> r = current_renderer()) mark_renderer_avoided(*r);
  }
  // Let the default action end the process: the signal stays blocked until
  // the handler returns, then arrives again (or the faulting instruction runs
  // again) with no handler in place.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  // A si_code of 0 or less means that a process or thread sent the signal, so returning would not
  // make it happen again; raise leaves it pending until the handler returns. A real fault recurs
  // by itself when its instruction runs again.
  if (info == nullptr || info->si_code <= 0 || sig == SIGABRT) ::raise(sig);
  errno = saved_errno;
}

// ---- panics ----

std::string frames_text(void* const* frames, int count) {
  std::string text;
  char** symbols = ::backtrace_symbols(frames, count);
  for (int i = 0; i < count; ++i) {
    char num[16];
    std::snprintf(num, sizeof num, "%4d: ", i);
    text += num;
    if (symbols)
      text += symbols[i];
    else {
      char addr[32];
      std::snprintf(addr, sizeof addr, "%p", frames[i]);
      text += addr;
    }
    if (i + 1 < count) text += '\n';
  }
  // The array and its strings are one allocation, so a single free releases them all; free accepts
  // null too.
  std::free(symbols);
  return text;
}

std::string location_text(const PanicLocation& at) {
  return std::string(at.file) + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

std::string current_thread_name() {
  // On Linux the main thread's id equals the process id.
  if (::gettid() == ::getpid()) return "main";
  char name[16] = {};
  if (::pthread_getname_np(::pthread_self(), name, sizeof name) != 0 || name[0] == '\0') return "unnamed";
  // A thread that was never named carries the process's name.
  if (setup.process_name[0] != '\0' && std::strcmp(name, setup.process_name) == 0) return "unnamed";
  return name;
}

// Runs when an exception escapes a thread or main without being caught. It reports the exception
// and ends the process with status 101; _Exit runs no destructors or exit handlers, so the open
// streams are flushed explicitly first.
void on_terminate() {
  std::exception_ptr error = std::current_exception();
  if (!error) std::abort();  // no exception: an abort, reported as a native crash
  report_panic(error);
  std::fflush(nullptr);
  std::_Exit(101);
}

// Owns the calling thread's signal stack. Being thread_local, it is released at thread exit, and
// the stack is disabled before its memory is unmapped so that no later signal can run on freed
// pages.
struct AltStack {
  void* memory = nullptr;
  size_t size = 0;
  ~AltStack() {
    if (!memory) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(memory, size);
  }
};
thread_local AltStack alt_stack;

}  // namespace

// Captures the stack here, before the throw unwinds it; by the time a handler catches the
// exception those frames are gone.
Panic::Panic(std::string message, PanicLocation at) : message_(std::move(message)), location_(at) {
  void* frames[kMaxFrames];
  int n = ::backtrace(frames, kMaxFrames);
  frames_.assign(frames, frames + (n > 0 ? n : 0));
}

void panic(std::string message, PanicLocation at) { throw Panic(std::move(message), at); }

// Rethrows the exception to find its type. Panic has to be caught ahead of std::exception, its
// base, or its location and frames would be lost. A null pointer or an unknown type keeps the
// default texts.
PanicInfo panic_info(const std::exception_ptr& error) {
  PanicInfo info;
  info.thread = current_thread_name();
  info.message = "(no message)";
  info.location = "unknown:0:0";
  bool have_frames = false;
  try {
    if (error) std::rethrow_exception(error);
  } catch (const Panic& p) {
    info.message = p.message();
    info.location = location_text(p.location());
    info.backtrace = frames_text(p.frames().data(), static_cast<int>(p.frames().size()));
    have_frames = true;
  } catch (const std::exception& e) {
    info.message = e.what();
  } catch (const std::string& s) {
    info.message = s;
  } catch (const char* s) {
    info.message = s ? s : "(no message)";
  } catch (...) {
  }
  // Only a Panic carries its own frames. For anything else this is the stack of the reporting
  // code, not of the place that threw.
  if (!have_frames) {
    void* frames[kMaxFrames];
    int n = ::backtrace(frames, kMaxFrames);
    info.backtrace = frames_text(frames, n > 0 ? n : 0);
  }
  return info;
}

namespace {
// A count rather than a flag, so that overlapping SilencePanics objects work: reports resume when
// the last one is destroyed. It is shared by the whole process, so one object silences every
// thread.
std::atomic<int> panics_silenced{0};
}  // namespace

SilencePanics::SilencePanics() { panics_silenced.fetch_add(1); }
SilencePanics::~SilencePanics() { panics_silenced.fetch_sub(1); }

// Builds its text in std::string, so unlike the signal handler it allocates and must not be called
// from one. Text on standard error comes last and does not depend on the file having been written.
void report_panic(const std::exception_ptr& error) {
  if (panics_silenced.load() > 0) return;
  PanicInfo info = panic_info(error);
  if (setup.installed.load()) {
    char timestamp[kTimestampCapacity];
    format_utc_timestamp(unix_seconds_now(), timestamp);
    char header[1024];
    Out h{header, header + sizeof header};
    put_header(h, timestamp);
    std::string report(header, h.length(header));
    report += "kind: panic\nthread: " + info.thread + "\nmessage: " + info.message + "\nat: " +
              info.location + "\n\nbacktrace:\n" + info.backtrace + "\n";
    char path[kPathCapacity];
    int fd = open_new_report(timestamp, path);
    if (fd >= 0) {
      bool written = write_all(fd, report.data(), report.size());
      ::close(fd);
      // The log line names the report file, so it is left out when that file could not be written
      // in full.
      if (written) {
        std::string line = std::string(timestamp) + " panic in thread " + info.thread + ": " + info.message +
                           " (" + info.location + "); report " + path + "\n";
        append_log_line_raw(setup.log_file, line.data(), line.size());
      }
    }
  }
  std::string printed = "thread '" + info.thread + "' panicked at " + info.location + ":\n" + info.message + "\n";
  std::fwrite(printed.data(), 1, printed.size(), stderr);
  std::fflush(stderr);
}

// May be called again on the same thread: the stack bound is recorded anew, but an alternate stack
// already in place is kept. If mapping or registering the memory fails, the thread simply goes on
// without one.
void install_thread_crash_stack() {
  pthread_attr_t attr;
  if (::pthread_getattr_np(::pthread_self(), &attr) == 0) {
    void* addr = nullptr;
    size_t size = 0;
    if (::pthread_attr_getstack(&attr, &addr, &size) == 0) stack_low = reinterpret_cast<uintptr_t>(addr);
    ::pthread_attr_destroy(&attr);
  }
  if (alt_stack.memory) return;
  size_t size = 256 * 1024;
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t ss{};
  ss.ss_sp = memory;
  ss.ss_size = size;
  if (::sigaltstack(&ss, nullptr) != 0) {
    ::munmap(memory, size);
    return;
  }
  alt_stack.memory = memory;
  alt_stack.size = size;
}

void install_panic_hook(const std::filesystem::path& report_folder, const std::filesystem::path& data_folder) {
  static std::once_flag once;
  // Only the first completed call takes effect; later calls with other folders change nothing.
  std::call_once(once, [&] {
    // Without a folder (one not the user's to use) nothing is written.
    if (!report_folder.empty())
      copy_text(setup.report_prefix, sizeof setup.report_prefix, (report_folder / "crash-").string());
    if (!data_folder.empty()) {
      copy_text(setup.log_file, sizeof setup.log_file, (data_folder / "velqor.log").string());
      copy_text(setup.notes_file, sizeof setup.notes_file, (data_folder / "renderer.txt").string());
    }
    copy_text(setup.title, sizeof setup.title, product_title());
    ::pthread_getname_np(::pthread_self(), setup.process_name, sizeof setup.process_name);
    // Load the unwinder now: its first use allocates, which a crashing thread
    // must not have to do.
    void* warm[2];
    ::backtrace(warm, 2);
    // A handler for a stack overflow cannot run on the exhausted stack. SA_ONSTACK below uses this
    // one, but only on threads that have set theirs up.
    install_thread_crash_stack();
    std::set_terminate(on_terminate);
    struct sigaction sa {};
    sa.sa_sigaction = on_crash_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kCrashSignals) ::sigaction(sig, &sa, nullptr);
    // Set after everything else; until then report_panic only prints.
    setup.installed.store(true);
  });
}

void install_panic_hook() { install_panic_hook(data_dir(), data_dir()); }

std::string version_line() {
  char header[1024];
  Out h{header, header + sizeof header};
  // Lets the header be produced before install_panic_hook has run, when the title is still empty.
  if (setup.title[0] == '\0') copy_text(setup.title, sizeof setup.title, product_title());
  put_header(h, utc_timestamp().c_str());
  return std::string(header, h.length(header));
}

// Keeps just the digits of the timestamp, as stamp_digits does. It only forms a name from the
// current time: nothing is created, and no suffix is added if the name is taken.
std::filesystem::path crash_report_path() {
  std::string digits;
  for (char c : utc_timestamp())
    if (c >= '0' && c <= '9') digits += c;
  return data_dir() / ("crash-" + digits + ".log");
}

std::string module_offset(uintptr_t address) {
  char text[kPathCapacity + 64];
  Out out{text, text + sizeof text};
  put_module(out, address);
  return std::string(text, out.length(text));
}

// Names only four of the codes that exception_code can return; the arithmetic and SIGBUS ones come
// out as "exception", so the number printed beside it is what tells them apart.
std::string_view exception_kind(uint32_t code) {
  switch (code) {
    case 0xC0000005u: return "access violation";
    case 0xC00000FDu: return "stack overflow";
    case 0xC000001Du: return "illegal instruction";
    case 0xC0000409u: return "fast fail (stack buffer overrun or abort)";
  }
  return "exception";
}

}  // namespace vq
