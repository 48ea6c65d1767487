#pragma once
// The threads the program starts for its work: a 64 MiB stack (the engine
// recurses deeply on some inputs, and std::thread cannot choose a stack size),
// an alternate signal stack so that a crash on the thread is reported, and
// never a name unless the caller gives one.
#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>

#include "base/result.h"

namespace vq {

inline constexpr size_t kWorkerStackBytes = size_t{64} << 20;

// Starts the body on a new detached thread with the worker stack; the body
// runs after the thread's crash stack is installed, unguarded (callers guard
// what they run). Fails with the system's reason when the thread cannot
// start; the body is then dropped without running.
BasicResult<Unit, std::string> start_worker_thread(std::function<void()> body);

// A thread with the worker stack that its starter waits for.
class JoinableWorker {
 public:
  JoinableWorker() = default;
  JoinableWorker(JoinableWorker&& other) noexcept;
  JoinableWorker& operator=(JoinableWorker&& other) noexcept;
  JoinableWorker(const JoinableWorker&) = delete;
  JoinableWorker& operator=(const JoinableWorker&) = delete;
  // Waits for the thread when it has not been waited for.
  ~JoinableWorker();
  // Waits until the body has returned; nothing when already waited for.
  void join();

 private:
  friend BasicResult<JoinableWorker, std::string> start_joinable_worker(std::function<void()> body);
  pthread_t thread_{};
  bool running_ = false;
};

// Starts the body on a new thread with the worker stack, to be joined. Fails
// with the system's reason when the thread cannot start.
BasicResult<JoinableWorker, std::string> start_joinable_worker(std::function<void()> body);

// The threads started here whose body has not returned yet (tests wait for
// them before the process ends).
size_t running_worker_threads();

// The number of processors this process may run on; 0 when the system does
// not say.
unsigned available_processors();

// While one of these exists, every thread start fails with "Resource
// temporarily unavailable", as when the system has no threads left; tests
// use it to reach the paths of a refused start.
class RefuseThreadStarts {
 public:
  RefuseThreadStarts();
  ~RefuseThreadStarts();
  RefuseThreadStarts(const RefuseThreadStarts&) = delete;
  RefuseThreadStarts& operator=(const RefuseThreadStarts&) = delete;
};

}  // namespace vq
