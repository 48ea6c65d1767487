#include "selftest/selftest.h"

#include <cstdio>

namespace vq {

int run_selftest() {
  std::fputs("the self-test is not built yet\n", stderr);
  return 1;
}

}  // namespace vq
