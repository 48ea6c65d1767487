/*
 * Runs function objects on pthreads with a chosen stack size. Both starters go through one routine
 * that hands a heap copy of the body to the new thread, which runs and frees it. Two atomic
 * counters are shared: one makes starts fail while above zero, the other tracks threads from just
 * before creation until their body is destroyed.
 */
#include "shell/threads.h"

#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "shell/crash.h"

namespace vq {
namespace {

std::atomic<int> refusals{0};
std::atomic<size_t> running{0};

void* thread_entry(void* arg) {
  {
    // The inner block destroys the body, with all it captured, before the count drops, so a count
    // of 0 means no captures are still in use.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    install_thread_crash_stack();
    (*body)();
  }
  running.fetch_sub(1);
  return nullptr;
}

// Starts the thread; its handle, or the system's reason.
BasicResult<pthread_t, std::string> start_thread(std::function<void()> body, bool detached) {
  if (refusals.load() > 0) return std::string(std::strerror(EAGAIN));
  pthread_attr_t attr;
  int error = ::pthread_attr_init(&attr);
  if (error != 0) return std::string(std::strerror(error));
  error = ::pthread_attr_setstacksize(&attr, kWorkerStackBytes);
  if (error == 0 && detached) error = ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread{};
  auto* owned = new std::function<void()>(std::move(body));
  if (error == 0) {
    // Counted before creation: a short body could otherwise finish first and take the unsigned
    // count below 0, wrapping it to a huge value.
    running.fetch_add(1);
    error = ::pthread_create(&thread, &attr, thread_entry, owned);
    if (error != 0) running.fetch_sub(1);
  }
  ::pthread_attr_destroy(&attr);
  // No thread took the body over, so it is still owned here.
  if (error != 0) {
    delete owned;
    return std::string(std::strerror(error));
  }
  return thread;
}

}  // namespace

BasicResult<Unit, std::string> start_worker_thread(std::function<void()> body) {
  BasicResult<pthread_t, std::string> started = start_thread(std::move(body), true);
  if (!started.ok()) return std::move(started).error();
  return Unit{};
}

BasicResult<JoinableWorker, std::string> start_joinable_worker(std::function<void()> body) {
  BasicResult<pthread_t, std::string> started = start_thread(std::move(body), false);
  if (!started.ok()) return std::move(started).error();
  JoinableWorker worker;
  worker.thread_ = started.value();
  worker.running_ = true;
  return worker;
}

JoinableWorker::JoinableWorker(JoinableWorker&& other) noexcept
    : thread_(other.thread_), running_(std::exchange(other.running_, false)) {}

JoinableWorker& JoinableWorker::operator=(JoinableWorker&& other) noexcept {
  if (this != &other) {
    // Overwriting a running handle would leave its thread unjoinable, so assignment can block
    // until that body returns.
    join();
    thread_ = other.thread_;
    running_ = std::exchange(other.running_, false);
  }
  return *this;
}

JoinableWorker::~JoinableWorker() { join(); }

void JoinableWorker::join() {
  if (!running_) return;
  ::pthread_join(thread_, nullptr);
  running_ = false;
}

size_t running_worker_threads() { return running.load(); }

unsigned available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 0;
}

// A count rather than a flag, so overlapping instances keep refusing until the last is gone.
RefuseThreadStarts::RefuseThreadStarts() { refusals.fetch_add(1); }
RefuseThreadStarts::~RefuseThreadStarts() { refusals.fetch_sub(1); }

}  // namespace vq
