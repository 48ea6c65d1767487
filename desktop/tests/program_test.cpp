// The program as a user starts it: console modes, failures of the command
// line, and window runs under the offscreen video driver.
#include <gtest/gtest.h>

#include "support/process.h"

namespace vq {
namespace {

using testing::build_program;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::read_text;
using testing::run_process;
using testing::TempFolder;
using testing::write_text;

ProcessResult run_program(const TempFolder& data, const std::vector<std::string>& args, ProcessOptions options = {}) {
  options.env["LOCALAPPDATA"] = data.path().string();
  return run_process(build_program("velqor-differential-equations"), args, options);
}

TEST(Program, VersionAndUsage) {
  TempFolder data;
  ProcessResult version = run_program(data, {"-V", "--help"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "VELQOR Differential Equations 1.5.0 (model differential_equations)\n");
  EXPECT_EQ(version.err, "");
  ProcessResult usage = run_program(data, {"--help", "--selftest"});
  EXPECT_EQ(usage.exit_code, 0);
  EXPECT_EQ(usage.out.rfind("usage: velqor-differential-equations [--open", 0), 0u);
  EXPECT_NE(usage.out.find("       velqor-differential-equations --selftest | --version\n"), std::string::npos);
  // Console modes keep no log.
  EXPECT_FALSE(std::filesystem::exists(data.path() / "VELQOR" / "velqor.log"));
}

TEST(Program, ScriptsThatCannotRun) {
  TempFolder data;
  ProcessResult missing = run_program(data, {"--script", "/nonexistent"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "could not read the script /nonexistent: No such file or directory\n");
  ProcessResult folder = run_program(data, {"--script", data.path().string()});
  EXPECT_EQ(folder.exit_code, 2);
  EXPECT_EQ(folder.err, "could not read the script " + data.path().string() + ": Is a directory\n");
  std::filesystem::path script = data.path() / "tour.json";
  write_text(script, "[\"home\"]");
  ProcessResult unbuilt = run_program(data, {"--script", script.string()});
  EXPECT_EQ(unbuilt.exit_code, 2);
  EXPECT_EQ(unbuilt.err, script.string() + ": scripts are not built yet\n");
}

TEST(Program, CourseRuns) {
  TempFolder data;
  ProcessResult course = run_program(data, {"--course", "course.json"});
  EXPECT_EQ(course.exit_code, 2);
  EXPECT_NE(course.err.find("course.json"), std::string::npos);
}

}  // namespace
}  // namespace vq
