#pragma once
// Crash reports. A panic is a bug caught at a guard (a worker's edge, main,
// or the terminate handler): it is written as a report "crash-{stamp}.log" in
// the data folder, announced in the log, and printed to standard error. A
// native crash (a bad memory access, an illegal instruction, an integer
// division by zero, an abort) is written from a signal handler on an alternate
// stack, puts the renderer in use on the list of renderers to try last, and
// then ends the process by the signal's default action.
#include <cstdint>
#include <exception>
#include <filesystem>
#if !defined(__clang__)
#include <source_location>
#endif
#include <string>
#include <string_view>
#include <vector>

namespace vq {

// Where a panic was raised.
struct PanicLocation {
  const char* file = "unknown";
  uint32_t line = 0;
  uint32_t column = 0;
#if defined(__clang__)
  // clang 14 has no usable std::source_location, but the builtins.
  static constexpr PanicLocation here(const char* file = __builtin_FILE(),
                                      uint32_t line = __builtin_LINE(),
                                      uint32_t column = __builtin_COLUMN()) {
    return {file, line, column};
  }
#else
  static constexpr PanicLocation here(std::source_location at = std::source_location::current()) {
    return {at.file_name(), at.line(), at.column()};
  }
#endif
};

// The exception that a panic throws: a message, where it was raised, and the
// call stack at that point.
class Panic : public std::exception {
 public:
  explicit Panic(std::string message, PanicLocation at = PanicLocation::here());
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  const PanicLocation& location() const { return location_; }
  const std::vector<void*>& frames() const { return frames_; }

 private:
  std::string message_;
  PanicLocation location_;
  std::vector<void*> frames_;
};

// Throws a Panic with the message, raised at the caller's place.
[[noreturn]] void panic(std::string message, PanicLocation at = PanicLocation::here());

// What a report says of a caught panic.
struct PanicInfo {
  std::string thread;    // "main", the thread's name, or "unnamed"
  std::string message;   // the Panic's message or what(); "(no message)" otherwise
  std::string location;  // "file:line:column"; "unknown:0:0" when not known
  std::string backtrace;
};
PanicInfo panic_info(const std::exception_ptr& error);

// Installs the panic hook and the native crash handler, once, before the
// window opens: reports go to the data folder. The second form sends reports
// to their own folder while the log and renderer.txt stay in data_folder.
void install_panic_hook();
void install_panic_hook(const std::filesystem::path& report_folder,
                        const std::filesystem::path& data_folder);

// The panic hook: writes the report of a caught panic (and, only when it was
// written, the log line "panic in thread {}: {} ({}); report {}"), then prints
// "thread '{}' panicked at {}:\n{}\n" to standard error. Callable from any
// thread; before install_panic_hook it only prints.
void report_panic(const std::exception_ptr& error);

// While one of these exists, the panic hook does nothing at all: no report,
// no log line, nothing printed (the self-test's quiet runs).
class SilencePanics {
 public:
  SilencePanics();
  ~SilencePanics();
  SilencePanics(const SilencePanics&) = delete;
  SilencePanics& operator=(const SilencePanics&) = delete;
};

// Runs body and reports any exception that escapes it as a panic; false when
// one did. The guard of every thread the program starts.
template <class F>
bool run_guarded(F&& body) {
  try {
    body();
    return true;
  } catch (...) {
    report_panic(std::current_exception());
    return false;
  }
}

// Gives the calling thread an alternate signal stack and records its stack
// bounds, so that a stack overflow on it is reported as one. Every thread the
// program starts calls it first; install_panic_hook does it for main.
void install_thread_crash_stack();

// The report header: "{} {} (linux {})\nrenderer: {}\ntime: {}\n" with the
// product title, the version, the processor, the renderer in use or
// "none yet", and the time.
std::string version_line();
// data folder / "crash-{14 digits of the timestamp}.log"; a report that finds
// this name taken adds "-2", "-3", ... before ".log".
std::filesystem::path crash_report_path();
// "{module path} (offset 0x{})" for the mapped file that holds the address,
// "unknown module" when none does.
std::string module_offset(uintptr_t address);

// The text of a native exception code: "access violation" (0xC0000005), "stack
// overflow" (0xC00000FD), "illegal instruction" (0xC000001D), "fast fail
// (stack buffer overrun or abort)" (0xC0000409), "exception" for any other.
std::string_view exception_kind(uint32_t code);

}  // namespace vq
