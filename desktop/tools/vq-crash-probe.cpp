// Test tool: installs the crash handlers as a window run does, then crashes
// in the way its first argument names, so that tests can read the report,
// the log, renderer.txt and the way the process ended.
//
//   vq-crash-probe KIND [--renderer NAME] [--reports FOLDER]
//
// KIND: panic (a panic with a built message on the main thread), opaque (a
// panic whose payload is no text), worker-panic (a panic caught at the guard
// of an unnamed thread; the probe then exits 0), named-worker-panic (the same
// on a thread named "figure-worker"), two-worker-panics (two in a row), native (a store to a bad address),
// intdiv (an integer division by zero), abort, stack (a stack overflow).
// --renderer puts a renderer in the slot of the renderer in use; --reports
// sends the reports to another folder than the data folder.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "shell/crash.h"
#include "shell/datadir.h"
#include "shell/renderer.h"

namespace {

int usage() {
  std::fputs("usage: vq-crash-probe panic|opaque|worker-panic|named-worker-panic|two-worker-panics|native|intdiv|abort|stack "
             "[--renderer NAME] [--reports FOLDER]\n",
             stderr);
  return 2;
}

// Each call keeps a page of its own on the stack until the stack runs out.
[[gnu::noinline]] int recurse(int depth) {
  volatile char pad[4096];
  pad[0] = static_cast<char>(depth);
  if (depth < 0) return pad[0];
  return recurse(depth + 1) + pad[0];
}

// An integer division that the processor itself traps. A build with the
// undefined-behaviour checks would stop at the check instead, before the
// signal this probe is for.
[[gnu::noinline]] __attribute__((no_sanitize("integer-divide-by-zero"))) int divide(int a, int b) { return a / b; }

void worker_panic(const char* name) {
  std::thread t([name] {
    if (name) pthread_setname_np(pthread_self(), name);
    vq::install_thread_crash_stack();
    vq::run_guarded([] { vq::panic("worker stopped at step " + std::to_string(7)); });
  });
  t.join();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string kind = argv[1];
  std::filesystem::path reports = vq::data_dir();
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--renderer") == 0) {
      if (auto r = vq::parse_renderer(argv[i + 1])) vq::set_current_renderer(*r);
    } else if (std::strcmp(argv[i], "--reports") == 0) {
      reports = argv[i + 1];
    } else {
      return usage();
    }
  }
  vq::install_panic_hook(reports, vq::data_dir());

  bool finished = vq::run_guarded([&] {
    if (kind == "panic") vq::panic("crash probe " + std::to_string(42));
    if (kind == "opaque") throw 42;
  });
  if (!finished) {
    std::fflush(nullptr);
    std::_Exit(101);
  }
  if (kind == "worker-panic" || kind == "named-worker-panic") {
    worker_panic(kind == "named-worker-panic" ? "figure-worker" : nullptr);
    return 0;
  }
  if (kind == "two-worker-panics") {
    worker_panic(nullptr);
    worker_panic(nullptr);
    return 0;
  }
  if (kind == "native") {
    // A store through a volatile pointer is kept as a store; a null one could
    // be turned into a trap instruction.
    volatile uintptr_t address = 0x10;
    *reinterpret_cast<volatile char*>(address) = 1;
  }
  if (kind == "intdiv") {
    volatile int zero = 0;
    volatile int one = 1;
    std::printf("%d\n", divide(one, zero));
  }
  if (kind == "abort") std::abort();
  if (kind == "stack") return recurse(0);
  return usage();
}
