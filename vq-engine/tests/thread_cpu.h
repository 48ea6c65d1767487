#pragma once
// Time bounds for tests of calls that must finish quickly. A call is timed by
// the CPU time of the calling thread, which other work on a loaded machine
// hardly changes, and the bound is scaled by the environment variable
// VQ_TEST_TIME_SCALE (a positive number, 1 when unset) and by 8 under
// AddressSanitizer, where everything runs several times slower.
#include <time.h>

#include <cstdlib>

namespace vq {

inline double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double scaled_time_bound(double seconds) {
  double scale = 1.0;
  if (const char* given = std::getenv("VQ_TEST_TIME_SCALE")) {
    const double s = std::atof(given);
    if (s > 0) scale = s;
  }
#if defined(__SANITIZE_ADDRESS__)
  scale *= 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  scale *= 8;
#endif
#endif
  return seconds * scale;
}

}  // namespace vq
