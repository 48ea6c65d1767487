#pragma once
// The course runner (`--course`): every lesson of a course file as a child run
// of the program.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vq {

// Runs the lessons (all, or those whose ids are listed) into the output
// folder; the process exit code of the course.
int32_t run_course(const std::filesystem::path& course_file, const std::filesystem::path& out,
                   const std::vector<std::string>& only, bool headless);

}  // namespace vq
