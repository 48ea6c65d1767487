#include "course/course.h"

#include <cstdio>

namespace vq {

int32_t run_course(const std::filesystem::path& course_file, const std::filesystem::path&,
                   const std::vector<std::string>&, bool) {
  std::fprintf(stderr, "%s: courses are not built yet\n", course_file.c_str());
  return 2;
}

}  // namespace vq
