/*
 * Stops the program before a result's dead union member is read.
 */
#include "base/result.h"

#include <cstdio>
#include <cstdlib>

namespace vq::result_detail {

void wrong_access(const char* what) {
  std::fprintf(stderr, "fatal: %s\n", what);
  std::abort();
}

}  // namespace vq::result_detail
